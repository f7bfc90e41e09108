/*
 * Undoable changes to a score's notes, display switches, analysis settings and point values. Each
 * action remembers what it replaces and makes its change inside locked, whose first argument tells
 * performing from undoing. The simple actions store an old and a new value and share one apply for
 * both directions. UndoRestSymbol takes part of the music graph out and keeps records to rebuild
 * it, while UndoScoreState swaps whole snapshots of settings and annotations made by ScoreState.
 */
#include "document/ScoreSettingActions.h"

#include <set>

#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "engraving/House.h"
#include "music/graph/MusicGraph.h"
#include "music/graph/NamedValues.h"

#include <algorithm>

//==============================================================================
UndoSetNoteAccidental::UndoSetNoteAccidental (Vl2NotationFlow* flow, graph::NoteNode* n, int accidental)
    : NotationUndoAction (flow), note (n), newAccidental (accidental) {}

// An accidental outside 0..4 or a missing note makes the action fail before anything is changed.
bool UndoSetNoteAccidental::perform()
{
    if (note == nullptr || newAccidental < 0 || newAccidental > 4)
        return false;
    return locked (true, [this] {
        element->setEditTarget (note);
        oldAccidental = std::int16_t (note->accidental());
        // The old word is read at each perform, not in the constructor, so undo brings back what
        // the note held just before the change, including parts that the new word is not built
        // from.
        oldWord = note->pitch;
        StaffPitchWord word (note->pitch.position(), AccidentalCode (newAccidental));
        // The new word is built from position and accidental alone, so the rest flag has to be
        // carried over separately.
        word.setRest (note->pitch.isRest());
        note->pitch = word;
        element->requestRelayout (true, nullptr);
        return true;
    });
}

bool UndoSetNoteAccidental::undo()
{
    if (note == nullptr)
        return false;
    return locked (false, [this] {
        note->pitch = oldWord;
        element->setEditTarget (note);
        element->requestRelayout (true, nullptr);
        return true;
    });
}

//==============================================================================
namespace
{
modern::House* houseOf (const Vl2NotationFlow& flow) { return flow.house.get(); }
} // namespace

// The old value is read here, so the action must be made before the switch is changed. flow must
// not be null.
ScoreButtonUndoAction::ScoreButtonUndoAction (Vl2NotationFlow* flow, int k, bool value)
    : NotationUndoAction (flow), kind (k), oldValue (false), newValue (value)
{
    ScopedObjectLock object (*flow);
    oldValue = read (*flow, kind);
}

// Kinds 1 and 2 live in the house and read as off while the flow has none; kind 3 lives in the
// flow itself.
bool ScoreButtonUndoAction::read (const Vl2NotationFlow& flow, int kind)
{
    auto* house = houseOf (flow);
    switch (kind)
    {
        case 1: return house != nullptr && house->engraveTimeSig;
        case 2: return house != nullptr && house->engraveClef;
        case 3: return flow.lockSystems;
        default: return false;
    }
}

// Without a house, kinds 1 and 2 change nothing, yet apply still asks for a relayout and succeeds.
void ScoreButtonUndoAction::write (Vl2NotationFlow& flow, int kind, bool value)
{
    auto* house = houseOf (flow);
    if (kind == 3)
        flow.lockSystems = value;
    else if (house != nullptr && kind == 1)
        house->engraveTimeSig = value;
    else if (house != nullptr && kind == 2)
        house->engraveClef = value;
}

bool ScoreButtonUndoAction::apply (bool value, bool performing)
{
    if (kind < 1 || kind > 3)
        return false;
    return locked (performing, [this, value] {
        write (*element, kind, value);
        element->requestRelayout (false, nullptr);
        return true;
    });
}

bool ScoreButtonUndoAction::perform() { return apply (newValue, true); }
bool ScoreButtonUndoAction::undo() { return apply (oldValue, false); }

//==============================================================================
std::vector<graph::AnalysisToken*> collectUserModifiedTokens (const Vl2NotationFlow& flow)
{
    using namespace graph;
    // At most one token comes from each column of simultaneous nodes: the first one found going
    // down from the column's head. If that token has no override, the column adds nothing, even
    // when a later token in it has one.
    std::vector<AnalysisToken*> tokens;
    const menc::Music* music = flow.getMusic();
    Node* start = music != nullptr ? music->getTop() : nullptr;
    if (start == nullptr)
        return tokens;

    const auto columnHead = [] (Node* node) {
        rewindInstantWise (node);
        return node;
    };

    // The visited sets end both walks if the links lead back to a node already seen.
    VisitedNodes columns;
    for (Node* column = columnHead (start); column != nullptr && columns.firstVisit (column);
         column = column->next (PartWiseLink, forward))
    {
        // A part-wise step may land anywhere in the next column, so each column is rewound to its
        // head before it is searched.
        Node* head = columnHead (column);
        AnalysisToken* token = nullptr;
        VisitedNodes visited;
        for (Node* node = head; node != nullptr && visited.firstVisit (node); node = node->next (InstantWiseLink, forward))
        {
            std::vector<AnalysisToken*> found;
            node->findAll (found, TokenLink, forward, false);
            // The search stops at the first node that has a token, whether or not that token was
            // modified.
            if (! found.empty())
            {
                token = found.front();
                break;
            }
        }
        if (token != nullptr && ! token->overrideAnalysis.isEmpty())
            tokens.push_back (token);
    }
    return tokens;
}

namespace
{
bool anyHighlighted (const Vl2NotationFlow& flow)
{
    std::vector<graph::AnalysisToken*> tokens;
    if (const menc::Music* music = flow.getMusic())
        graph::collectAnalysisTokens (music->getTop(), tokens);
    // An entry with an empty value does not count as a highlight, and one highlighted token is
    // enough for the switch to read as on.
    for (auto* token : tokens)
        if (auto it = token->properties.find ("Highlighted"); it != token->properties.end() && it->second.isNotEmpty())
            return true;
    return false;
}

// Takes "Highlighted" off every analysis token (the key itself, so that a score that never
// had a highlight is as it was).
void removeHighlights (Vl2NotationFlow& flow)
{
    std::vector<graph::AnalysisToken*> tokens;
    if (const menc::Music* music = flow.getMusic())
        graph::collectAnalysisTokens (music->getTop(), tokens);
    for (auto* token : tokens)
        token->properties.erase ("Highlighted");
}

// Hands out the flag's address so that reading and writing share one mapping from kind to flag.
// Null stands for the kinds kept elsewhere (7, 8 and 12) and for unknown ones.
bool* houseSwitch (modern::House& house, int kind)
{
    switch (kind)
    {
        case 1: return &house.showSonorityNumbers;
        case 2: return &house.showAllAnalysisEntries;
        case 3: return &house.showErrors;
        case 4: return &house.showWarnings;
        case 5: return &house.showRemarks;
        case 6: return &house.showComments;
        case 9: return &house.showNHTColor;
        case 10: return &house.showNHTLabels;
        case 11: return &house.showChordMembers;
        default: return nullptr;
    }
}
} // namespace

UndoRedoButton::UndoRedoButton (Vl2NotationFlow* flow, int k, bool value)
    : NotationUndoAction (flow), kind (k), oldValue (! value), newValue (value)
{
    // Highlighting (kind 12) is not read from the score; its old value stays the opposite of the
    // new one. Undoing a switch-on so clears the highlights even if some tokens had one before.
    if (kind != 12)
    {
        ScopedObjectLock object (*flow);
        oldValue = read (*flow, kind);
    }
}

bool UndoRedoButton::read (const Vl2NotationFlow& flow, int kind)
{
    if (kind == 7)
        return flow.analysisSettings.allowModulation;
    if (kind == 8)
        return flow.analysisSettings.checkUnresolvedLeadingTones;
    if (kind == 12)
        return anyHighlighted (flow);
    auto* house = houseOf (flow);
    auto* flag = house != nullptr ? houseSwitch (*house, kind) : nullptr;
    return flag != nullptr && *flag;
}

bool UndoRedoButton::apply (bool value, bool performing)
{
    if (kind < 1 || kind > 12)
        return false;
    return locked (performing, [this, value] {
        auto* house = houseOf (*element);
        if (kind == 7)
            element->analysisSettings.allowModulation = value;
        else if (kind == 8)
            element->analysisSettings.checkUnresolvedLeadingTones = value;
        else if (kind == 12)
        {
            // Switching on marks only the tokens with an override, while switching off clears
            // every analysis token, including those marked in another way.
            if (value)
                for (auto* token : collectUserModifiedTokens (*element))
                    graph::lookupNamedValue (*token, "Highlighted") = "True";
            else
                removeHighlights (*element);
        }
        else if (auto* flag = house != nullptr ? houseSwitch (*house, kind) : nullptr)
        {
            *flag = value;
            // Kinds 3 to 6 choose which error entries show, so that markup is rebuilt; kinds 9 to
            // 11 go through the annotation settings instead. Kinds 1 and 2 need only the relayout
            // below.
            if (kind >= 3 && kind <= 6)
                element->refreshErrorMarkup();
            else if (kind >= 9)
                element->applyAnnotationSettings (false);
        }
        // Only the two analysis settings, 7 and 8, pass true here; the other kinds change what is
        // displayed.
        element->requestRelayout (kind == 7 || kind == 8, nullptr);
        return true;
    });
}

bool UndoRedoButton::perform() { return apply (newValue, true); }
bool UndoRedoButton::undo() { return apply (oldValue, false); }

//==============================================================================
UndoRedoTLDisplayStyle::UndoRedoTLDisplayStyle (Vl2NotationFlow* flow, std::int16_t style)
    : NotationUndoAction (flow), oldStyle (0), newStyle (style)
{
    // Like the other switches, the old style is read at construction, so the action has to exist
    // before the style changes.
    ScopedObjectLock object (*flow);
    oldStyle = flow->theoryLineDisplayStyle;
}

bool UndoRedoTLDisplayStyle::apply (std::int16_t style, bool performing)
{
    return locked (performing, [this, style] {
        element->setTheoryLineDisplayStyle (style, false);
        element->requestRelayout (false, nullptr);
        return true;
    });
}

bool UndoRedoTLDisplayStyle::perform() { return apply (newStyle, true); }
bool UndoRedoTLDisplayStyle::undo() { return apply (oldStyle, false); }

//==============================================================================
UndoRestSymbol::UndoRestSymbol (Vl2NotationFlow* flow, graph::NoteNode* n) : NotationUndoAction (flow), note (n) {}

UndoRestSymbol::~UndoRestSymbol()
{
    // While in effect the score keeps the removed notes; undone, the graph holds them again.
}

namespace
{
// Whether other hangs only from node and node owns it (a float or marking of a note).
bool ownedOnlyBy (const graph::Node& node, const graph::Node& other)
{
    // A node also linked to anything else, such as a marking shared by two notes, is not owned
    // only by this one and stays in the graph.
    if (&other == &node || ! node.ownsNeighbour (node.kind, other.kind))
        return false;
    for (const graph::Link* link : other.links)
        if (link->from != &node && link->to != &node)
            return false;
    return true;
}

bool refersTo (const std::vector<graph::Node*>& removed, const graph::Node* node)
{
    return std::find (removed.begin(), removed.end(), node) != removed.end();
}

template <class T>
prim::Array<T> without (const prim::Array<T>& array, const std::vector<graph::Node*>& removed)
{
    // The remaining items keep their order, and every occurrence of a removed node is left out.
    prim::Array<T> result;
    for (const T& item : array)
        if (! refersTo (removed, item))
            result.add (item);
    return result;
}

template <class T>
bool mentions (const prim::Array<T>& array, const std::vector<graph::Node*>& removed)
{
    for (const T& item : array)
        if (refersTo (removed, item))
            return true;
    return false;
}

// Moves the last entry of the list to position.
void moveLastTo (graph::LinkList& list, std::int32_t position)
{
    const std::int32_t last = list.size() - 1;
    if (position < 0 || position >= last)
        return;
    graph::Link* link = list[last];
    // Entries from position on move up by one: with a, b, c, d and position 1 the list becomes a,
    // d, b, c. A negative position, or one at or past the end, leaves the list as it is.
    for (std::int32_t k = last; k > position; --k)
        list[k] = list[k - 1];
    list[position] = link;
}
} // namespace

// Turns the chord into a single rest: its first note stays and becomes the rest, and the other
// notes leave the graph. Everything restore needs is recorded on the way, in this order:
// references held by tokens, then links, then ownership of the nodes. Fails without changing the
// graph when the note has no chord or the chord has no notes.
bool UndoRestSymbol::change()
{
    using namespace graph;
    auto* chord = note != nullptr ? note->chordToken() : nullptr;
    if (chord == nullptr)
        return false;

    // The edit target may be one of the notes about to leave, so it is cleared first.
    element->setEditTarget (nullptr);
    const auto notes = chord->noteNodes();
    if (notes.empty())
        return false;
    // The note kept is the chord's first, which need not be the one the action was made for.
    kept = notes.front();
    keptWord = kept->pitch;
    removed.clear();
    links.clear();
    references.clear();

    // Each note is listed once, because every removed node is later handed to an owner and must
    // not be handed over twice.
    std::vector<Node*> others;
    for (std::size_t i = 1; i < notes.size(); ++i)
        if (std::find (others.begin(), others.end(), notes[i]) == others.end() && notes[i] != kept)
            others.push_back (notes[i]);

    // The nodes that leave: the notes and what hangs only from them.
    for (auto* other : others)
    {
        removed.push_back (other);
        for (const Link* link : other->links)
        {
            Node* neighbour = link->from == other ? link->to : link->from;
            // Looking one step from the note is enough: a neighbour that qualifies has no links
            // except to this note, so nothing further can hang from it.
            if (ownedOnlyBy (*other, *neighbour) && ! refersTo (removed, neighbour))
                removed.push_back (neighbour);
        }
    }

    // References of the analysis and markup tokens.
    std::vector<AnalysisToken*> tokens;
    if (const menc::Music* music = element->getMusic())
        collectAnalysisTokens (music->getTop(), tokens);
    for (auto* token : tokens)
    {
        // These arrays hold plain pointers, not links, so cutting the links would leave them
        // pointing at removed notes. The whole array is saved before filtering, so undo brings
        // back its exact order.
        if (mentions (token->noteNodes, others))
        {
            SavedReferences saved;
            saved.token = token;
            saved.notes = token->noteNodes;
            references.push_back (std::move (saved));
            token->noteNodes = without (token->noteNodes, others);
        }
        if (auto* container = token->markupContainer())
            for (auto* markup : container->markupTokens)
                if (markup != nullptr && (mentions (markup->notes, others) || mentions (markup->colorizedNotes, others)
                                          || mentions (markup->mirrorSelectionNodes, others)))
                {
                    // The three arrays of a markup token are saved together even if only one
                    // mentions a removed note, because restore writes all three back.
                    SavedReferences saved;
                    saved.markup = markup;
                    saved.notes = markup->notes;
                    saved.colorized = markup->colorizedNotes;
                    saved.mirrors = markup->mirrorSelectionNodes;
                    references.push_back (std::move (saved));
                    markup->notes = without (markup->notes, others);
                    markup->colorizedNotes = without (markup->colorizedNotes, others);
                    markup->mirrorSelectionNodes = without (markup->mirrorSelectionNodes, others);
                }
    }

    // Every link from a removed node to a node that stays, recorded before it goes.
    for (auto* node : removed)
        for (std::int32_t i = node->links.size() - 1; i >= 0; --i)
        {
            // Going from the last link to the first keeps the indexes still to come valid while
            // links are deleted.
            Link* link = node->links[i];
            Node* neighbour = link->from == node ? link->to : link->from;
            // Links among the removed nodes stay, so a note and its markings leave and return as
            // one piece.
            if (neighbour == node || refersTo (removed, neighbour))
                continue;
            // The positions are those at the moment of cutting, with earlier cuts already gone
            // from the lists; restore relies on this.
            links.push_back ({ link->label, link->from, link->to, link->from->linkIndex (link), link->to->linkIndex (link) });
            delete link;
        }

    // From here the score owns the nodes, which no longer hang in the graph, until restore takes
    // them back.
    for (auto* node : removed)
        element->detachedNodes.emplace_back (node);

    kept->pitch.setRest (true);
    element->requestRelayout (true, kept);
    return true;
}

// Reverses change: takes the nodes back from the score, rebuilds their links, then puts back the
// references and the kept note's pitch. The records are emptied at the end, so a redo records
// everything anew.
void UndoRestSymbol::restore()
{
    using namespace graph;
    for (auto* node : removed)
        for (auto& owned : element->detachedNodes)
            if (owned.get() == node)
            {
                // Released rather than reset, since the node returns to the graph and must not be
                // deleted; the empty entries are swept out below.
                owned.release();
                break;
            }
    auto& detached = element->detachedNodes;
    detached.erase (std::remove (detached.begin(), detached.end(), nullptr), detached.end());

    // Last cut, first restored, so each saved position fits the list again. If c (2) and then a
    // (0) were cut from a, b, c, a returns to 0 first and c then to 2.
    for (auto it = links.rbegin(); it != links.rend(); ++it)
    {
        auto* link = new Link (it->label, it->from, it->to);
        // A new link stands last in the lists of both its ends, so it is moved to its old place in
        // each.
        moveLastTo (it->to->links, it->toPosition);
        moveLastTo (it->from->links, it->fromPosition);
        (void) link;
    }
    for (auto it = references.rbegin(); it != references.rend(); ++it)
    {
        if (it->token != nullptr)
            it->token->noteNodes = it->notes;
        if (it->markup != nullptr)
        {
            it->markup->notes = it->notes;
            it->markup->colorizedNotes = it->colorized;
            it->markup->mirrorSelectionNodes = it->mirrors;
        }
    }
    kept->pitch = keptWord;
    removed.clear();
    links.clear();
    references.clear();
}

bool UndoRestSymbol::perform()
{
    return locked (true, [this] { return change(); });
}

bool UndoRestSymbol::undo()
{
    // kept is still null when no change got as far as choosing the note to keep, and then there is
    // nothing to undo.
    if (kept == nullptr)
        return false;
    return locked (false, [this] {
        restore();
        // The target returns to the note the action was made for, which is in the graph again only
        // after restore.
        element->setEditTarget (note);
        element->requestRelayout (true, nullptr);
        return true;
    });
}

//==============================================================================
UndoSetPointValue::UndoSetPointValue (Vl2NotationFlow* flow, int i, double value)
    : NotationUndoAction (flow), index (i), oldValue (0.0), newValue (value)
{
    // Read at construction, so the action must be made before the point value changes.
    ScopedObjectLock object (*flow);
    oldValue = flow->pointDistribution.getValue (index);
}

bool UndoSetPointValue::apply (double value, bool performing)
{
    // The index must lie in 0..15; otherwise nothing is set. Unlike the other actions here, this
    // one asks for no relayout.
    if (index < 0 || index > 15)
        return false;
    return locked (performing, [this, value] {
        element->pointDistribution.setValue (index, value);
        return true;
    });
}

bool UndoSetPointValue::perform() { return apply (newValue, true); }
bool UndoSetPointValue::undo() { return apply (oldValue, false); }

//==============================================================================
ScoreState ScoreState::capture (const Vl2NotationFlow& flow)
{
    // The snapshot holds values and the addresses of their nodes, not the nodes themselves. It so
    // fits only the flow it came from, and it does not cover the graph's structure or the notes'
    // pitches.
    ScoreState state;
    // The house is copied whole, so later changes to the flow's house do not reach the snapshot.
    // Without a house the snapshot has none either.
    if (flow.house != nullptr)
        state.house = std::make_unique<modern::House> (*flow.house);
    state.type = flow.Type;
    state.points = flow.pointDistribution;
    state.lockSystems = flow.lockSystems;
    state.analysisType = flow.analysisType;
    state.theoryLineDisplayStyle = flow.theoryLineDisplayStyle;
    state.systemWidths = flow.systemWidths;

    auto* music = flow.getMusic();
    if (music == nullptr)
        return state;
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    music->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    for (auto* node : nodes)
    {
        auto* musicNode = dynamic_cast<graph::MusicNode*> (node);
        // Nodes of other kinds carry none of the values saved here.
        if (musicNode == nullptr)
            continue;
        NodeState n;
        n.node = musicNode;
        n.properties = musicNode->properties;
        n.colour = musicNode->colour;
        if (auto* note = dynamic_cast<graph::NoteNode*> (musicNode))
            n.noteLocked = note->locked;
        state.nodes.push_back (std::move (n));

        // An analysis token gets two records: its general values above and its analysis fields
        // here.
        if (auto* token = dynamic_cast<graph::AnalysisToken*> (musicNode))
        {
            TokenState t;
            t.token = token;
            t.overrideAnalysis = token->overrideAnalysis;
            t.studentAnalysis = token->studentAnalysis;
            t.analysisLocked = token->analysisLocked;
            t.sonorityLocked = token->sonorityLocked;
            t.independent = token->independentStudentAnalysis;
            t.role = token->role;
            t.flags = token->flags;
            state.tokens.push_back (std::move (t));
        }
    }
    return state;
}

void ScoreState::restore (Vl2NotationFlow& flow) const
{
    // Assigned into the existing house, so pointers to it stay valid. If either side has no house,
    // the flow keeps what it has.
    if (house != nullptr && flow.house != nullptr)
        *flow.house = *house;
    flow.Type = type;
    flow.pointDistribution = points;
    flow.lockSystems = lockSystems;
    flow.analysisType = analysisType;
    flow.theoryLineDisplayStyle = theoryLineDisplayStyle;
    flow.systemWidths = systemWidths;

    // Only the nodes the score still holds: engraving replaces some (its property nodes)
    // between the capture and the restore, and a replaced node is gone.
    std::set<const graph::MusicNode*> live;
    if (auto* music = flow.getMusic())
    {
        std::vector<graph::Node*> present;
        std::vector<graph::Link*> links;
        music->collectNodesAndLinks (present, links, nullptr, 0, -1);
        for (auto* node : present)
            if (auto* musicNode = dynamic_cast<const graph::MusicNode*> (node))
                live.insert (musicNode);
    }
    // Saved addresses are only compared with the live ones. They must not be followed before this
    // test, because the node behind one may have been deleted.
    const auto stillThere = [&live] (const graph::MusicNode* node) { return live.count (node) > 0; };
    for (const auto& n : nodes)
    {
        // Nodes that joined the score after the capture have no record and keep their current
        // values.
        if (! stillThere (n.node))
            continue;
        n.node->properties = n.properties;
        n.node->colour = n.colour;
        if (auto* note = dynamic_cast<graph::NoteNode*> (n.node))
            note->locked = n.noteLocked;
    }
    for (const auto& t : tokens)
    {
        if (! stillThere (t.token))
            continue;
        t.token->overrideAnalysis = t.overrideAnalysis;
        t.token->studentAnalysis = t.studentAnalysis;
        t.token->analysisLocked = t.analysisLocked;
        t.token->sonorityLocked = t.sonorityLocked;
        t.token->independentStudentAnalysis = t.independent;
        t.token->role = t.role;
        t.token->flags = t.flags;
    }
}

// The caller captures previous before making its change, and this constructor captures the state
// after it. The action must therefore be made once the change is complete, or redo would bring
// back a half-made state.
UndoScoreState::UndoScoreState (Vl2NotationFlow* flow, ScoreState previous)
    : NotationUndoAction (flow), before (std::move (previous))
{
    if (flow != nullptr)
    {
        ScopedObjectLock object (*flow);
        after = ScoreState::capture (*flow);
    }
}

// A null state means that the score already holds the wanted values and only the relayout is due.
bool UndoScoreState::apply (const ScoreState* state, bool performing)
{
    if (element == nullptr)
        return false;
    return locked (performing, [this, state] {
        if (state != nullptr)
        {
            // restore writes the fields directly, without the calls that usually go with a changed
            // switch, so the annotation settings are applied afterwards.
            state->restore (*element);
            element->applyAnnotationSettings (false);
        }
        element->requestRelayout (false, nullptr);
        return true;
    });
}

// The change is in place when the action is first performed.
bool UndoScoreState::perform()
{
    const bool first = ! performedOnce;
    performedOnce = true;
    // The first perform passes null and leaves the score as it is; each later one is a redo and
    // restores the state captured at construction.
    return apply (first ? nullptr : &after, true);
}
bool UndoScoreState::undo() { return apply (&before, false); }
