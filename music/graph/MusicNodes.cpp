/*
 * Implements the nodes of a music graph, where an island holds tokens, a chord token holds notes
 * and a tie joins two notes, all by labelled links rather than member pointers. Questions about
 * structure are answered by following links backward to a holder or forward to what is held, so an
 * answer lasts just as long as the links stay as they are. The tie queries rest on
 * TieSpan::spanEnds, which puts two notes in time order, and the chain walks step on through
 * nextTiedNote. The lowest and highest positions of a chord come from the order that compareNotes
 * defines.
 */
#include "music/graph/MusicNodes.h"

#include "music/Meter.h"

#include <iostream>

namespace graph
{
juce::String nodeKindName (std::int32_t kind)
{
    switch (kind)
    {
        case NodeKind::Island:              return "Island";
        case NodeKind::Note:                return "Note";
        case NodeKind::Property:            return "Property";
        case NodeKind::Token:               return "Token";
        case NodeKind::BarlineToken:        return "BarlineToken";
        case NodeKind::ChordToken:          return "ChordToken";
        case NodeKind::ClefToken:           return "ClefToken";
        case NodeKind::KeySignatureToken:   return "KeySignatureToken";
        case NodeKind::MeterToken:          return "MeterToken";
        case NodeKind::Float:               return "Float";
        case NodeKind::MarkFloat:           return "MarkFloat";
        case NodeKind::TieSpan:             return "TieSpan";
        case NodeKind::Marking:             return "Marking";
        case NodeKind::ArticulationMarking: return "ArticulationMarking";
        case NodeKind::AnalysisToken:       return "AnalysisToken";
        default:                            return "unknown node";
    }
}

//==============================================================================
MusicNode::~MusicNode()
{
    typesettingInfo.reset();
    properties.clear();
}

// Compares the codes as they stand, without regard to class inheritance: a ChordToken is a Token
// in C++, but its code 1005 as owner falls to the default and gives false.
bool MusicNode::ownsNeighbour (std::int32_t owner, std::int32_t neighbour) const
{
    namespace K = NodeKind;
    switch (owner)
    {
        case K::Float:   return neighbour == K::Float;
        case K::Island:  return neighbour == K::Float || neighbour == K::Token;
        case K::Token:   return neighbour == K::Float || neighbour == K::Note || neighbour == K::Marking;
        case K::Note:    return neighbour == K::Float || neighbour == K::Marking;
        case K::Marking: return neighbour == K::Float;
        default:         return false;
    }
}

// The replacements run over the joined string, so the text after the colon is shortened too.
// KeySignatureToken first loses "Token" and then becomes "Key".
juce::String MusicNode::label() const
{
    return (nodeKindName (kind) + ":" + text)
        .replace ("Token", "")
        .replace ("Node", "")
        .replace ("KeySignature", "Key");
}

juce::String MusicNode::describe() const
{
    return nodeKindName (kind);
}

//==============================================================================
juce::String Island::label() const
{
    if (typesettingInfo)
        return "Island:" + juce::String (typesettingInfo->part) + "," + juce::String (typesettingInfo->instant);
    return MusicNode::label();
}

// Changes the caller's pointer in place. The search asks for a MusicNode, so the walk can end on a
// music node that is not an island.
bool Island::topIsland (Node*& node)
{
    if (dynamic_cast<Island*> (node) == nullptr)
    {
        node = nullptr;
        return false;
    }
    // The starting node is recorded first, so a column whose links run in a circle ends the walk
    // instead of looping for ever.
    VisitedNodes visited;
    visited.firstVisit (node);
    MusicNode* above = nullptr;
    while (node->findFirst (above, InstantWiseLink, backward) && visited.firstVisit (above))
        node = above;
    return true;
}

//==============================================================================
Property::Property (Node* owner, std::int32_t v) : MusicNode (NodeKind::Property), value (v)
{
    // A null owner is allowed and leaves the property unlinked.
    if (owner != nullptr)
        owner->addLink (this, PropertyLink, forward);
}

juce::String Property::describe() const
{
    return "Value";
}

//==============================================================================
juce::String NoteNode::describe() const
{
    // An unset pitch word passes through here as position 0 with the natural accidental, since
    // both helpers have a fallback for it.
    juce::String result = juce::String (staffPosition()) + ":";
    if (isRest())
        return result + "Rest";
    return result + juce::String (accidentalToText (accidental(), TextStyles::words));
}

ChordToken* NoteNode::chordToken() const
{
    ChordToken* chord = nullptr;
    findFirst (chord, NoteLink, backward);
    return chord;
}

Island* NoteNode::island() const
{
    ChordToken* chord = chordToken();
    if (chord == nullptr)
    {
        std::cout << "Error: NoteNode has no parent" << std::flush;
        return nullptr;
    }
    Island* result = chord->island();
    if (result == nullptr)
        std::cout << "Error: NoteNode has no parent island" << std::flush;
    return result;
}

int NoteNode::staffPosition() const noexcept
{
    return pitch.isValid() ? pitch.position() : 0;
}

AccidentalCode NoteNode::accidental() const noexcept
{
    if (! pitch.isValid() || pitch.isRest())
        return Accidental::natural;
    return pitch.accidental();
}

// An unset word is not a rest, so a freshly made note does not count as incomplete either.
bool NoteNode::isRest() const noexcept
{
    return pitch.isValid() && pitch.isRest();
}

// A note in the middle of a chain links to two spans, as the end of one and the start of the
// other. Comparing the span's end with this note picks the span that leads back.
NoteNode* NoteNode::previousTiedNote() const
{
    std::vector<TieSpan*> spans;
    findAll (spans, FloatLink, forward, false);
    for (const TieSpan* span : spans)
    {
        NoteNode* start = nullptr;
        NoteNode* end = nullptr;
        if (span->spanEnds (start, end) && end == this)
            return start;
    }
    return nullptr;
}

NoteNode* NoteNode::nextTiedNote() const
{
    std::vector<TieSpan*> spans;
    findAll (spans, FloatLink, forward, false);
    for (const TieSpan* span : spans)
    {
        NoteNode* start = nullptr;
        NoteNode* end = nullptr;
        if (span->spanEnds (start, end) && start == this)
            return end;
    }
    return nullptr;
}

// Replaces what the caller had in marks. The walk starts at this note, so earlier notes of the
// chain add nothing, and a note without a chord token ends it with the marks gathered so far.
void NoteNode::collectTiedArticulations (prim::Array<MarkCode>& marks) const
{
    marks.clear();
    VisitedNodes visited; // a damaged file may tie a note back onto itself
    for (const NoteNode* note = this; note != nullptr && visited.firstVisit (note); note = note->nextTiedNote())
    {
        const ChordToken* chord = note->chordToken();
        if (chord == nullptr)
            break;
        std::vector<ArticulationMarking*> markings;
        chord->findAll (markings, MarkingLink, forward, false);
        for (const ArticulationMarking* marking : markings)
            marks.add (marking->mark);
    }
}

// Adds the durations of the chord tokens along the chain: a quarter tied to an eighth gives 1/4 +
// 1/8 = 3/8. A note without a chord token ends the sum early, and at the first note that leaves 0.
Ratio NoteNode::tiedDuration() const
{
    Ratio sum (0, 1);
    VisitedNodes visited;
    for (const NoteNode* note = this; note != nullptr && visited.firstVisit (note); note = note->nextTiedNote())
    {
        const ChordToken* chord = note->chordToken();
        if (chord == nullptr)
            break;
        sum += chord->duration;
    }
    return sum;
}

//==============================================================================
juce::String Token::describe() const
{
    return "(Token)";
}

Island* Token::island() const
{
    Island* result = nullptr;
    findFirst (result, TokenLink, backward);
    return result;
}

juce::String BarlineToken::describe() const
{
    return juce::String (barlineName (barline));
}

juce::String ClefToken::describe() const
{
    return juce::String (clefName (clef));
}

juce::String MeterToken::describe() const
{
    return juce::String (MeterKind::getName (meter, TextStyles::words));
}

juce::String KeySignatureToken::describe() const
{
    return juce::String (keyName (effectiveKey (1), TextStyles::words));
}

// A key of 0 means not set. The mode passed in matters just in that case, because a set key
// already carries its own.
KeyCodeValue KeySignatureToken::effectiveKey (ModeCode mode) const noexcept
{
    if (key != 0)
        return key;
    return makeKeyCode (keySignature, mode);
}

std::int32_t KeySignatureToken::signatureIndex() const noexcept
{
    return key != 0 ? keyTonicIndex (key) : keySignature;
}

//==============================================================================
juce::String ChordToken::describe() const
{
    juce::String result = juce::String (duration.toString()) + " @ " + juce::String (beat.toString());
    for (const NoteNode* note : noteNodes())
        result << " " << note->describe();
    return result;
}

std::vector<NoteNode*> ChordToken::noteNodes() const
{
    std::vector<NoteNode*> notes;
    findAll (notes, NoteLink, forward, false);
    return notes;
}

// Both notes must be non-null. A note without a chord token counts as staff 0 and voice 0. Rests
// compare by restPosition, since their pitch word gives no drawn place.
int ChordToken::compareNotes (const NoteNode* a, const NoteNode* b) noexcept
{
    const ChordToken* chordA = a->chordToken();
    const ChordToken* chordB = b->chordToken();
    const std::int32_t staffA = chordA != nullptr ? chordA->staffIndexId : 0;
    const std::int32_t staffB = chordB != nullptr ? chordB->staffIndexId : 0;
    if (staffA < staffB)
        return 1;
    if (staffA > staffB)
        return -1;
    const int positionA = a->isRest() ? a->restPosition : a->staffPosition();
    const int positionB = b->isRest() ? b->restPosition : b->staffPosition();
    if (positionA < positionB)
        return -1;
    if (positionA > positionB)
        return 1;
    const std::int32_t voiceA = chordA != nullptr ? chordA->cachedVoiceId : 0;
    const std::int32_t voiceB = chordB != nullptr ? chordB->cachedVoiceId : 0;
    if (voiceA > voiceB)
        return -1;
    if (voiceA < voiceB)
        return 1;
    return 0;
}

// Builds the order by binary insertion. With positions 2, 4, 7 and a new 5, the middle 4 moves lo
// to 1, the middle 7 moves hi to 2, and the note goes in at index 2.
std::vector<NoteNode*> ChordToken::sortedNoteNodes() const
{
    std::vector<NoteNode*> sorted;
    for (NoteNode* note : noteNodes())
    {
        std::size_t lo = 0;
        std::size_t hi = sorted.size();
        std::size_t place = 0;
        bool placed = false;
        while (lo < hi)
        {
            // A tie with the note at lo ends the search at once and puts the new note directly
            // after it.
            if (compareNotes (note, sorted[lo]) == 0)
            {
                place = lo + 1;
                placed = true;
                break;
            }
            const std::size_t mid = (lo + hi) / 2;
            const int comparison = compareNotes (note, sorted[mid]);
            // The middle equals lo when one candidate is left, and moving lo to it would no longer
            // shrink the range, so the place is settled here.
            if (mid == lo)
            {
                place = comparison >= 0 ? lo + 1 : lo;
                placed = true;
                break;
            }
            if (comparison < 0)
                hi = mid;
            else
                lo = mid;
        }
        // Reached without a place just for the first note, when the list is still empty and the
        // loop does not run.
        if (! placed)
            place = lo;
        sorted.insert (sorted.begin() + std::ptrdiff_t (place), note);
    }
    return sorted;
}

namespace
{
int drawnPosition (const NoteNode* note)
{
    return note->isRest() ? note->restPosition : note->staffPosition();
}
} // namespace

int ChordToken::lowestNotePosition() const
{
    const std::vector<NoteNode*> sorted = sortedNoteNodes();
    return sorted.empty() ? 0 : drawnPosition (sorted.front());
}

int ChordToken::highestNotePosition() const
{
    const std::vector<NoteNode*> sorted = sortedNoteNodes();
    return sorted.empty() ? 0 : drawnPosition (sorted.back());
}

// Uses staffPosition for rests as well, unlike the lowest and highest positions, which use
// restPosition. Positions 2 and 7 give 4.5.
double ChordToken::middlePosition (int& maximum, int& minimum, bool skipRests) const
{
    maximum = 0;
    minimum = 0;
    bool any = false;
    for (const NoteNode* note : noteNodes())
    {
        if (skipRests && note->isRest())
            continue;
        const int position = note->staffPosition();
        // The first note that counts sets both limits whatever its value; otherwise the initial 0
        // would stand as the maximum of a chord lying wholly below 0.
        if (! any || position > maximum)
            maximum = position;
        if (! any || position < minimum)
            minimum = position;
        any = true;
    }
    if (! any)
        return 0.0;
    return double (maximum + minimum) / 2.0;
}

//==============================================================================
juce::String Float::describe() const
{
    return "(Float)";
}

juce::String MarkFloat::describe() const
{
    return juce::String (markName (mark));
}

juce::String TieSpan::describe() const
{
    return "Tie";
}

// Notes without a chord token are left out before counting, so chords and notes stay parallel and
// index 0 of one belongs to index 0 of the other.
bool TieSpan::spanEnds (NoteNode*& start, NoteNode*& end) const
{
    start = nullptr;
    end = nullptr;
    std::vector<ChordToken*> chords;
    std::vector<NoteNode*> notes;
    std::vector<Node*> tied;
    findAll (tied, FloatLink, backward, false);
    for (Node* node : tied)
        if (auto* note = dynamic_cast<NoteNode*> (node))
            if (ChordToken* chord = note->chordToken())
            {
                chords.push_back (chord);
                notes.push_back (note);
            }
    if (chords.size() != 2)
        return false;

    const ChordToken* a = chords[0];
    const ChordToken* b = chords[1];
    for (const Link* entry : a->links)
    {
        const Link link (*entry); // a detached copy to inspect
        if (link.label != ContinuityLink)
            continue;
        // The direction of the link between the chord tokens gives the time order: from a to b
        // makes the first note found the start, from b to a the second.
        if (link.from == a && link.to == b)
        {
            start = notes[0];
            end = notes[1];
        }
        else if (link.from == b && link.to == a)
        {
            start = notes[1];
            end = notes[0];
        }
    }
    if (start != nullptr && end != nullptr)
        return true;
    start = nullptr;
    end = nullptr;
    return false;
}

//==============================================================================
juce::String Marking::describe() const
{
    return "(Marking)";
}

juce::String ArticulationMarking::describe() const
{
    return juce::String (markName (mark));
}
} // namespace graph
