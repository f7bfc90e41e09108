/*
 * Builds small music graphs by hand and checks what the node types report about them: names and
 * labels, owned neighbours, named settings, key and pitch values, and the parents, order and ties
 * of notes. The graph tests share a fixture that links chord tokens under an island and notes
 * under chord tokens. A tie needs two kinds of link at once: both notes point at a shared span,
 * and their chord tokens are joined by a continuity link that gives the direction of time.
 */
#include "GraphFixtures.h"

#include <gtest/gtest.h>

using namespace graph;

namespace
{
// An island holding chord tokens; every node hangs from the graph's top and is freed with it.
struct ChordFixture : MusicGraph
{
    ChordFixture()
    {
        island = new Island;
        top = island;
    }

    // The link hangs the new token under the island, so the returned pointer is borrowed and tests
    // must not delete it. The default beat is a real zero, 0/1, which differs from the empty 0/0
    // of a token that was given none.
    ChordToken* chord (Ratio duration, Ratio beat = Ratio (0, 1))
    {
        auto* c = new ChordToken;
        c->duration = duration;
        c->beat = beat;
        island->addLink (c, TokenLink, forward);
        return c;
    }

    // The rest flag is set after the word is built, so a rest still carries the position it was
    // given. Notes are linked in call order, and noteNodes() returns them in that order.
    static NoteNode* note (ChordToken* chord, int position, AccidentalCode accidental = Accidental::natural,
                           bool rest = false)
    {
        auto* n = new NoteNode;
        n->pitch = StaffPitchWord (position, accidental);
        n->pitch.setRest (rest);
        chord->addLink (n, NoteLink, forward);
        return n;
    }

    // Which note starts the tie is not settled by the argument order: spanEnds() also needs a
    // ContinuityLink between the two chord tokens, so a test that expects a chain has to link
    // those as well.
    static TieSpan* tie (NoteNode* first, NoteNode* second)
    {
        auto* span = new TieSpan;
        first->addLink (span, FloatLink, forward);
        second->addLink (span, FloatLink, forward);
        return span;
    }

    Island* island;
};
} // namespace

TEST (MusicNodes, KindNames)
{
    // 999 and 1015 lie one step outside the named kinds at either end, so both must fall back to
    // the same text.
    const std::pair<int, const char*> cases[] = {
        { 1000, "Island" },     { 1001, "Note" },          { 1002, "Property" },
        { 1005, "ChordToken" }, { 1007, "KeySignatureToken" }, { 1011, "TieSpan" },
        { 1013, "ArticulationMarking" }, { 1014, "AnalysisToken" },
        { 1015, "unknown node" }, { 999, "unknown node" }, { 2000, "unknown node" },
    };
    for (const auto& [kind, name] : cases)
        EXPECT_EQ (nodeKindName (kind), name) << kind;
}

TEST (MusicNodes, Labels)
{
    ChordToken chord;
    KeySignatureToken key;
    NoteNode note;
    Float floating;
    // "Token" drops out of a label and "KeySignature" shrinks to "Key", so ChordToken reads
    // "Chord:". In this node's text the shortening removes "NodeToken" but keeps the space after
    // it, which gives ": Key".
    MusicNode custom (NodeKind::Token);
    custom.text = "NodeToken KeySignature";
    Island numbered;
    // Part and instant follow the colon when this record exists. A fresh node has none, so the
    // label of loose ends at the colon.
    numbered.typesettingInfo.reset (new MusicNode::TypesettingInfo);
    numbered.typesettingInfo->part = 1;
    numbered.typesettingInfo->instant = 2;
    Island loose;

    const std::pair<const MusicNode*, const char*> cases[] = {
        { &chord, "Chord:" }, { &key, "Key:" },        { &note, "Note:" },
        { &floating, "Float:" }, { &custom, ": Key" }, // the free text is shortened too
        { &numbered, "Island:1,2" }, { &loose, "Island:" },
    };
    for (const auto& [node, label] : cases)
        EXPECT_EQ (node->label(), label);
}

TEST (MusicNodes, Descriptions)
{
    ChordFixture f;
    // The text is duration @ beat, then one position:accidental entry per note in link order. A
    // natural prints nothing after its colon, as in "-2:", and for a rest the word Rest takes the
    // accidental's place.
    ChordToken* chord = f.chord (Ratio (1, 2), Ratio (1, 4));
    f.note (chord, -2);
    f.note (chord, 3, Accidental::sharp);
    EXPECT_EQ (chord->describe(), "1/2 @ 1/4 -2: 3:Sharp");
    ChordToken* rest = f.chord (Ratio (1, 4));
    f.note (rest, 0, Accidental::natural, true);
    EXPECT_EQ (rest->describe(), "1/4 @ 0/1 0:Rest");
    // An unset duration and beat print as 0/0, which tells them apart from the beat zero printed
    // as 0/1 above.
    EXPECT_EQ (ChordToken().describe(), "0/0 @ 0/0");

    BarlineToken barline;
    barline.barline = Barline::finalDouble;
    ClefToken clef;
    clef.clef = Clef::treble;
    MeterToken meter;
    meter.meter = 7;
    ArticulationMarking marking;
    marking.mark = 769;
    MarkFloat mark;
    mark.mark = 268;
    KeySignatureToken key;
    key.keySignature = 3;
    Island island;

    const std::pair<const MusicNode*, juce::String> cases[] = {
        { &barline, "final-double-barline" }, { &clef, "treble-clef" },
        { &meter, "three-four" },  { &marking, "fermata" }, { &mark, "sfz" },
        { &key, "Db-major" }, { &island, "Island" },
    };
    for (const auto& [node, text] : cases)
        EXPECT_EQ (node->describe(), text) << node->kind;

    // These nodes are temporaries that die with the initialiser, so the table stores finished
    // strings and not node pointers as above.
    const std::pair<juce::String, const char*> fixed[] = {
        { Property().describe(), "Value" }, { TieSpan().describe(), "Tie" },
        { Float().describe(), "(Float)" },  { Marking().describe(), "(Marking)" },
        { Token().describe(), "(Token)" },
    };
    for (const auto& [text, expected] : fixed)
        EXPECT_EQ (text, expected);
}

TEST (MusicNodes, OwnsNeighbourByExactKind)
{
    namespace K = NodeKind;
    const std::pair<int, int> owned[] = {
        { K::Float, K::Float }, { K::Island, K::Float }, { K::Island, K::Token },  { K::Token, K::Float },
        { K::Token, K::Note },  { K::Token, K::Marking }, { K::Note, K::Float },   { K::Note, K::Marking },
        { K::Marking, K::Float },
    };
    // Order counts: Token and Note is owned, Note and Token is not. So does the exact kind:
    // swapping Token for ChordToken, or Marking for ArticulationMarking, turns an owned pair into
    // one that is not.
    const std::pair<int, int> notOwned[] = {
        { K::Island, K::ChordToken }, { K::Island, K::Island }, { K::ChordToken, K::Note },
        { K::Note, K::Token },        { K::Token, K::ArticulationMarking }, { K::TieSpan, K::Float },
        { K::Marking, K::Marking },
    };
    const Island island;
    for (const auto& [a, b] : owned)
        EXPECT_TRUE (island.ownsNeighbour (a, b)) << a << " " << b;
    for (const auto& [a, b] : notOwned)
        EXPECT_FALSE (island.ownsNeighbour (a, b)) << a << " " << b;
    // An Island object answers true for this same pair, so the result hangs on the class of the
    // object asked and not on the kind it carries.
    EXPECT_FALSE (Node (K::Island).ownsNeighbour (K::Island, K::Token)); // a plain node owns nothing
}

// A node's named settings hold no map until the first name is added, and read as a map
// either way: a copy is a copy of the names (changing it leaves the original), a map may be
// given whole, and clearing forgets every name.
TEST (MusicNodes, NamedSettingsHoldAMapOnlyOnceANameIsAdded)
{
    // Lookups on an empty object must act as on an empty map: find() gives end(), count() and
    // erase() give 0, and none of them may add a name, which the map() check confirms at the end.
    graph::NodeProperties settings;
    EXPECT_TRUE (settings.empty());
    EXPECT_EQ (settings.find ("stem"), settings.end());
    EXPECT_EQ (settings.count ("stem"), 0u);
    EXPECT_EQ (settings.erase ("stem"), 0u);
    EXPECT_EQ (settings.begin(), settings.end());
    EXPECT_TRUE (settings.map().empty());

    settings["stem"] = "up";
    settings["Annotation"] = "pt";
    const graph::NodeProperties copy = settings;
    settings["stem"] = "down";
    EXPECT_EQ (copy.map(), (graph::NodeProperties::Map { { "stem", "up" }, { "Annotation", "pt" } }));
    EXPECT_EQ (settings.find ("stem")->second, "down");

    const graph::NodeProperties::Map given { { "Highlighted", "True" } };
    // Assigning a map replaces the names held before, so "stem" and "Annotation" are gone
    // afterwards.
    settings = given;
    EXPECT_EQ (settings.map(), given);
    // The implicit conversion lets the settings be passed where a plain const map is read.
    const graph::NodeProperties::Map& readBack = settings;
    EXPECT_EQ (readBack, given);
    // The checks inside the loop would pass unnoticed if it ran zero times, so the visits are
    // counted.
    std::size_t visited = 0;
    for (const auto& [key, value] : settings)
    {
        EXPECT_EQ (key, "Highlighted");
        EXPECT_EQ (value, "True");
        ++visited;
    }
    EXPECT_EQ (visited, 1u);
    EXPECT_EQ (settings.erase ("Highlighted"), 1u);
    EXPECT_TRUE (settings.empty());

    settings["stem"] = "up";
    settings.clear();
    EXPECT_TRUE (settings.empty());
    EXPECT_EQ (settings.find ("stem"), settings.end());
    EXPECT_EQ (copy.size(), 2u);
}

TEST (MusicNodes, PropertiesAndDefaults)
{
    Island island;
    EXPECT_TRUE (island.properties.empty());
    // property() returns a reference to the stored text, as the assignment to "stem" below needs,
    // so an absent name must first be added with empty text to give it something to refer to.
    EXPECT_EQ (island.property ("missing"), "");
    EXPECT_EQ (island.properties.size(), 1u); // a lookup adds the key
    island.property ("stem") = "up";
    EXPECT_EQ (island.property ("stem"), "up");
    EXPECT_EQ (island.colour, ColourRGBA (0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ (island.index, -1);
    EXPECT_EQ (island.magic, 12345);

    ChordToken chord;
    EXPECT_TRUE (chord.duration.isEmpty());
    EXPECT_TRUE (chord.beat.isEmpty());
    EXPECT_EQ (chord.engravingOffset, 0.0f);

    auto* owner = new Island;
    // The constructor makes the link itself: addLink() is not called, yet the property is the
    // owner's first forward PropertyLink neighbour.
    Property* property = new Property (owner, 7);
    EXPECT_EQ (property->value, 7);
    EXPECT_EQ (owner->next (PropertyLink, forward), property);
    delete property;
    delete owner;
}

TEST (MusicNodes, KeySignatureKeys)
{
    struct Case
    {
        KeyCodeValue key;
        std::int16_t signature;
        ModeCode mode;
        KeyCodeValue effective;
        int index;
    };
    // With key 0 the effective key is built from mode and signature. The rows fit 16 * mode +
    // signature: signature 3 gives 16 + 3 = 19 in mode 1 and 96 + 3 = 99 in mode 6. A non-zero key
    // is returned unchanged and also overrides the signature for the index: key 105 gives 9, its
    // remainder by 16, although the signature is 2.
    const Case cases[] = {
        { 0, 3, 1, 19, 3 }, { 0, 3, 6, 99, 3 }, { 0, 8, 1, 24, 8 }, { 35, 3, 1, 35, 3 }, { 105, 2, 1, 105, 9 },
    };
    for (const Case& c : cases)
    {
        KeySignatureToken token;
        token.key = c.key;
        token.keySignature = c.signature;
        EXPECT_EQ (token.effectiveKey (c.mode), c.effective);
        EXPECT_EQ (token.signatureIndex(), c.index);
    }
}

TEST (MusicNodes, NotePitchAccessors)
{
    NoteNode unset;
    unset.pitch = StaffPitchWord (MusicCode (0)); // a word that was never set
    NoteNode rest;
    // While the rest flag is set the stored flat must read as natural, but the position -3 is
    // kept. The next node holds the same word without the flag and does report the flat.
    rest.pitch = StaffPitchWord (-3, Accidental::flat);
    rest.pitch.setRest (true);
    NoteNode flat;
    flat.pitch = StaffPitchWord (-3, Accidental::flat);
    NoteNode fresh;

    struct Case
    {
        // Held by reference, so the nodes above must outlive the table.
        const NoteNode& note;
        int position;
        AccidentalCode accidental;
        bool isRest;
    };
    const Case cases[] = {
        { unset, 0, Accidental::natural, false }, { rest, -3, Accidental::natural, true },
        { flat, -3, Accidental::flat, false },    { fresh, 0, 0, false },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (c.note.staffPosition(), c.position);
        EXPECT_EQ (c.note.accidental(), c.accidental);
        EXPECT_EQ (c.note.isRest(), c.isRest);
    }
}

TEST (MusicNodes, NoteParentsAndTheirMessages)
{
    ChordFixture f;
    ChordToken* chord = f.chord (Ratio (1, 4));
    NoteNode* note = f.note (chord, 0);
    EXPECT_EQ (note->chordToken(), chord);
    // A note reaches its island by way of its chord token, so the search can fail at either step.
    // The two messages below tell which one it was.
    EXPECT_EQ (note->island(), f.island);
    EXPECT_EQ (chord->island(), f.island);

    // Made outside the fixture so that it has no parent at all; the test therefore has to delete
    // it.
    auto* orphan = new NoteNode;
    testing::internal::CaptureStdout();
    EXPECT_EQ (orphan->island(), nullptr);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Error: NoteNode has no parent");

    auto* looseChord = new ChordToken;
    // Now the first step succeeds and the second fails, so the message changes to name the island.
    looseChord->addLink (orphan, NoteLink, forward);
    testing::internal::CaptureStdout();
    EXPECT_EQ (orphan->island(), nullptr);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Error: NoteNode has no parent island");
    // Deleting the chord token leaves the linked note alive, so the note needs its own delete.
    delete looseChord;
    delete orphan;
}

TEST (MusicNodes, NotePositionsOfAChord)
{
    struct Case
    {
        std::vector<int> positions;
        std::vector<bool> rests;
        int lowest, highest;
        double middle, middleSkippingRests;
    };
    // Lowest and highest take a rest at its restPosition, while the middle uses the stored staff
    // positions. It is halfway between the extremes, not the mean: -2, 3 and 5 give (-2 + 5) / 2 =
    // 1.5. For 4 and a rest at 10 it is 14 / 2 = 7, and with rests skipped just 4 is left. A chord
    // of rests alone then gives 0, like an empty one.
    const Case cases[] = {
        { {}, {}, 0, 0, 0.0, 0.0 },
        { { 4 }, { false }, 4, 4, 4.0, 4.0 },
        { { 3, -2, 5 }, { false, false, false }, -2, 5, 1.5, 1.5 },
        { { 4, 10 }, { false, true }, 4, 7, 7.0, 4.0 }, // the rest is drawn at its rest position 7
        { { 6 }, { true }, 7, 7, 6.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        ChordFixture f;
        ChordToken* chord = f.chord (Ratio (1, 4));
        for (std::size_t i = 0; i < c.positions.size(); ++i)
        {
            NoteNode* n = f.note (chord, c.positions[i], Accidental::natural, c.rests[i]);
            // Set on sounding notes too, where it must have no effect: the single note at 4
            // reports 4 and not 7.
            n->restPosition = 7;
        }
        EXPECT_EQ (chord->lowestNotePosition(), c.lowest);
        EXPECT_EQ (chord->highestNotePosition(), c.highest);
        // 99 is no expected result, so an output left unwritten would show.
        int maximum = 99, minimum = 99;
        EXPECT_DOUBLE_EQ (chord->middlePosition (maximum, minimum, false), c.middle);
        EXPECT_DOUBLE_EQ (chord->middlePosition (maximum, minimum, true), c.middleSkippingRests);
        // The chord with a single rest also has 0.0 here, so the empty position list is what picks
        // out the chord without notes.
        if (c.middleSkippingRests == 0.0 && c.positions.empty())
        {
            EXPECT_EQ (maximum, 0);
            EXPECT_EQ (minimum, 0);
        }
    }
}

TEST (MusicNodes, NotesSortFromTheLowest)
{
    ChordFixture f;
    ChordToken* chord = f.chord (Ratio (1, 4));
    NoteNode* e = f.note (chord, 2);
    NoteNode* c = f.note (chord, 0);
    NoteNode* g = f.note (chord, 4);
    NoteNode* c2 = f.note (chord, 0);
    NoteNode* b = f.note (chord, -1);
    // c and c2 share position 0 and keep their link order. The next check shows that sorting works
    // on a separate list, because noteNodes() still gives the link order.
    EXPECT_EQ (chord->sortedNoteNodes(), (std::vector<NoteNode*> { b, c, c2, e, g }));
    EXPECT_EQ (chord->noteNodes(), (std::vector<NoteNode*> { e, c, g, c2, b }));

    // Across chord tokens: a higher staff sorts first, then a higher voice.
    ChordToken* upper = f.chord (Ratio (1, 4));
    upper->staffIndexId = 2;
    NoteNode* onUpper = f.note (upper, -5);
    EXPECT_EQ (ChordToken::compareNotes (onUpper, c), -1);
    EXPECT_EQ (ChordToken::compareNotes (c, onUpper), 1);
    ChordToken* otherVoice = f.chord (Ratio (1, 4));
    // Both notes compared lie at position 0 and the staff is left alone, so the voice decides.
    otherVoice->cachedVoiceId = 3;
    NoteNode* voiced = f.note (otherVoice, 0);
    EXPECT_EQ (ChordToken::compareNotes (voiced, c), -1);
    EXPECT_EQ (ChordToken::compareNotes (c, voiced), 1);
    EXPECT_EQ (ChordToken::compareNotes (c, c2), 0);
}

TEST (MusicNodes, TieChains)
{
    ChordFixture f;
    ChordToken* half = f.chord (Ratio (1, 2));
    ChordToken* quarter = f.chord (Ratio (1, 4));
    ChordToken* eighth = f.chord (Ratio (1, 8));
    NoteNode* first = f.note (half, 0);
    NoteNode* second = f.note (quarter, 0);
    NoteNode* third = f.note (eighth, 0);
    half->addLink (quarter, ContinuityLink, forward);
    quarter->addLink (eighth, ContinuityLink, forward);
    TieSpan* firstTie = f.tie (first, second);
    f.tie (third, second); // made from its end: the continuity decides the order
    auto addMark = [] (ChordToken* chord, MarkCode code)
    {
        auto* marking = new ArticulationMarking;
        marking->mark = code;
        chord->addLink (marking, MarkingLink, forward);
    };
    // The quarter gets no mark, so its note must collect the marks that lie ahead on the eighth.
    addMark (half, 769);
    addMark (eighth, 770);
    addMark (eighth, 771);

    NoteNode* start = nullptr;
    NoteNode* end = nullptr;
    EXPECT_TRUE (firstTie->spanEnds (start, end));
    EXPECT_EQ (start, first);
    EXPECT_EQ (end, second);

    struct Case
    {
        NoteNode* note;
        NoteNode* previous;
        NoteNode* next;
        // The sum from this note to the end of its chain, leaving out what comes before: first
        // gives 1/2 + 1/4 + 1/8 = 7/8, second gives 1/4 + 1/8 = 3/8.
        Ratio tied;
        std::vector<MarkCode> marks;
    };
    const Case cases[] = {
        { first, nullptr, second, Ratio (7, 8), { 769, 770, 771 } },
        { second, first, third, Ratio (3, 8), { 770, 771 } },
        { third, second, nullptr, Ratio (1, 8), { 770, 771 } },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (c.note->previousTiedNote(), c.previous);
        EXPECT_EQ (c.note->nextTiedNote(), c.next);
        EXPECT_EQ (c.note->tiedDuration(), c.tied);
        prim::Array<MarkCode> marks;
        // A stale entry that is in none of the expected lists: the call has to empty the array
        // before filling it.
        marks.add (1);
        c.note->collectTiedArticulations (marks);
        EXPECT_EQ (std::vector<MarkCode> (marks.begin(), marks.end()), c.marks);
    }

    // Without a continuity between the chord tokens a span has no ends.
    quarter->removeLinksTo (half);
    EXPECT_FALSE (firstTie->spanEnds (start, end));
    // Both pointers still held notes from the earlier call, so a failed lookup has to reset them
    // to null.
    EXPECT_EQ (start, nullptr);
    EXPECT_EQ (end, nullptr);
    // With the chain broken the note counts just its own 1/2, where it was 7/8 before.
    EXPECT_EQ (first->tiedDuration(), Ratio (1, 2));
}

TEST (MusicNodes, HalfTiedToQuarterLastsThreeQuarters)
{
    ChordFixture f;
    ChordToken* half = f.chord (Ratio (1, 2));
    ChordToken* quarter = f.chord (Ratio (1, 4));
    NoteNode* a = f.note (half, 1);
    NoteNode* b = f.note (quarter, 1);
    // Needed besides the tie: without it the span would have no ends and the first note would last
    // just 1/2.
    half->addLink (quarter, ContinuityLink, forward);
    f.tie (a, b);
    EXPECT_EQ (a->tiedDuration(), Ratio (3, 4));
}

TEST (MusicNodes, TieOntoItselfEnds)
{
    // A damaged file: a note tied to itself through a chord token that continues itself.
    ChordFixture f;
    ChordToken* chord = f.chord (Ratio (1, 2));
    NoteNode* note = f.note (chord, 0);
    chord->addLink (chord, ContinuityLink, forward);
    auto* span = new TieSpan;
    note->addLink (span, FloatLink, forward);
    note->addLink (span, FloatLink, forward);
    EXPECT_EQ (note->nextTiedNote(), note);
    // The next tied note is the note itself, so a walk that waits for a null successor would not
    // end. It has to stop on meeting the note again, and 1/2 is counted once.
    EXPECT_EQ (note->tiedDuration(), Ratio (1, 2));
    prim::Array<MarkCode> marks;
    note->collectTiedArticulations (marks);
    EXPECT_TRUE (marks.isEmpty());
}

TEST (MusicNodes, SpanOverOneChordOrThreeHasNoEnds)
{
    ChordFixture f;
    ChordToken* a = f.chord (Ratio (1, 4));
    ChordToken* b = f.chord (Ratio (1, 4));
    ChordToken* c = f.chord (Ratio (1, 4));
    // The chord tokens are properly joined, so the failure below comes from the number of notes on
    // the span and not from a missing continuity.
    a->addLink (b, ContinuityLink, forward);
    b->addLink (c, ContinuityLink, forward);
    auto* span = new TieSpan;
    for (ChordToken* chord : { a, b, c })
        f.note (chord, 0)->addLink (span, FloatLink, forward);
    NoteNode* start = nullptr;
    NoteNode* end = nullptr;
    EXPECT_FALSE (span->spanEnds (start, end));
    auto* lonely = new TieSpan;
    f.note (a, 2)->addLink (lonely, FloatLink, forward);
    EXPECT_FALSE (lonely->spanEnds (start, end));
}
