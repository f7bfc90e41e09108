/*
 * Renders short written scores to MIDI and compares the result with event lists and lengths worked
 * out by hand. The first test runs a table of scores through musicOf and render, and turns the
 * chosen kinds of events into lines of text. The tests after it look at what those lines do not
 * show: which note off a note on points at, the order of events at equal times, and the song
 * position numbers. Others build bare graphs without a score and call renderScoreToMidi directly,
 * to check how the walk over the columns starts, steps and ends. The last ones check the helpers
 * for clefs, key signatures, meters and accents with plain values.
 */
#include "PlaybackScores.h"

#include "music/graph/MusicGraph.h"

#include <gtest/gtest.h>

using namespace playbackscores;

namespace scoretomiditest
{
// One row of the table. The fields are filled by position in cases(), so their order here must
// match the order of the values there.
struct Case
{
    const char* name;
    juce::String text;
    std::vector<Mark> marks;
    // Events of other kinds are dropped from the comparison, so a row about notes need not list
    // the song position that each column also produces.
    std::vector<const char*> kinds; // the kinds of lines compared
    juce::StringArray expected;
    // The position in beats after the last column, with time added by fermatas: a 4/4 bar whose
    // dotted half gets a fermata ends at 5.0, not 4.0.
    double length;
};

// An expected line reads time in quarter beats, kind, then the values: "1.000 on 74 122" is key 74
// struck at beat 1 with velocity 122. A note off carries the velocity of its note on. Lines must
// stand in sequence order, since the lists are compared as they are, so a row also fixes the order
// of events at the same time.
std::vector<Case> cases()
{
    // In these rows a fermata adds one beat. In the unison row the soprano strikes at 0 and 2 and
    // the alto at 0, 1 and 3; the common end moves from 2 to 3 to 4, which leaves one note off.
    // The notes struck at 2 and 3 both end at 4, and the later one gives the off its velocity,
    // 122. The rows in 3/4 and 6/8 replace the whole rests of the other voices by rests of three
    // quarters, so that the bars stay equally long. A9 is key 129, beyond 127: it is not struck
    // but still takes its beat, so C0 sounds at 2.000.
    return {
        { "four quarters accent the downbeat, the half bar and the other beats",
          sopranoOnly ("C5 D5 E5 F5 |"), {}, { "on" },
          { "0.000 on 72 127", "1.000 on 74 122", "2.000 on 76 126", "3.000 on 77 122" }, 4.0 },
        { "a note off at a beat comes before the next note on",
          sopranoOnly ("C5 D5 C5/2 |"), {}, { "on", "off" },
          { "0.000 on 72 127", "1.000 off 72 127", "1.000 on 74 122", "2.000 off 74 122", "2.000 on 72 126",
            "4.000 off 72 126" }, 4.0 },
        { "eighths off the beat get 120",
          sopranoOnly ("C5/8 D5/8 E5/2. |"), {}, { "on" },
          { "0.000 on 72 127", "0.500 on 74 120", "1.000 on 76 122" }, 4.0 },
        { "two tied halves sound as one four-beat note",
          sopranoOnly ("C5/2~ C5/2 |"), {}, { "on", "off" },
          { "0.000 on 72 127", "4.000 off 72 127" }, 4.0 },
        { "a tie over the bar line holds into the next bar",
          sopranoOnly ("C5 D5 E5/2~ | E5 F5/2. |", 2), {}, { "on", "off" },
          { "0.000 on 72 127", "1.000 off 72 127", "1.000 on 74 122", "2.000 off 74 122", "2.000 on 76 126",
            "5.000 off 76 126", "5.000 on 77 122", "8.000 off 77 122" }, 8.0 },
        { "a fermata on the note that lasts the column lengthens the note and the column",
          sopranoOnly ("C5 D5/2. |"), { { 1, 0, fermata } }, { "on", "off" },
          { "0.000 on 72 127", "2.000 off 72 127", "2.000 on 74 122", "5.000 off 74 122" }, 5.0 },
        { "a fermata on a note longer than the column lengthens only the note",
          "S: C5/2 D5/2 |\nA: G4 G4 G4 G4 |\nT: r/1 |\nB: r/1 |\n", { { 1, 0, fermata } }, { "on", "off" },
          { "0.000 on 72 127", "0.000 on 67 127", "1.000 off 67 127", "1.000 on 67 122", "2.000 off 67 122",
            "2.000 on 74 126", "2.000 on 67 126", "3.000 off 72 127", "3.000 off 67 126", "3.000 on 67 122",
            "4.000 off 74 126", "4.000 off 67 122" }, 4.0 },
        { "a fermata on a rest lengthens its column",
          sopranoOnly ("C5 r D5/2 |"), { { 1, 1, fermata } }, { "on", "off" },
          { "0.000 on 72 127", "1.000 off 72 127", "3.000 on 74 126", "5.000 off 74 126" }, 5.0 },
        { "rests sound nothing and take their time",
          sopranoOnly ("r C5 r/2 |"), {}, { "on", "off" },
          { "1.000 on 72 122", "2.000 off 72 122" }, 4.0 },
        { "a key still sounding when struck again ends with its last note",
          "S: C5/2 C5/2 |\nA: C5 C5/2 C5 |\nT: r/1 |\nB: r/1 |\n", {}, { "on", "off" },
          { "0.000 on 72 127", "0.000 on 72 127", "1.000 on 72 122", "2.000 on 72 126", "3.000 on 72 122",
            "4.000 off 72 122" }, 4.0 },
        { "D minor gives one flat and the minor flag; 3/4 its meter",
          sopranoOnly ("D5/2. |", 1, "key: d minor\nmeter: 3/4\n").replace ("r/1", "r/2."), {}, { "key", "meter" },
          { "0.000 key -1 minor", "0.000 meter 3/4" }, 3.0 },
        { "A major in 6/8",
          sopranoOnly ("A4:3/4 |", 1, "key: A major\nmeter: 6/8\n").replace ("r/1", "r:3/4"), {}, { "key", "meter" },
          { "0.000 key 3 major", "0.000 meter 6/8" }, 3.0 },
        { "notes outside the MIDI range are left out",
          sopranoOnly ("G9 A9 C0 C-1 |").replace ("C-1", "B9"), {}, { "on" },
          { "0.000 on 127 127", "2.000 on 12 126" }, 4.0 },
    };
}

TEST (ScoreToMidi, RendersTheEventsOfEachScore)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE (c.name);
        auto music = musicOf (c.text, c.marks);
        const auto rendered = render (*music);
        const juce::StringArray got = rendered.only (c.kinds);
        // Joined into one string, so that a failure shows both complete lists and not just the
        // first line that differs.
        EXPECT_EQ (got.joinIntoString ("\n"), c.expected.joinIntoString ("\n"));
        EXPECT_DOUBLE_EQ (rendered.length, c.length);
    }
}

TEST (ScoreToMidi, EveryColumnGetsItsSongPositionAndNoteOnsLinkToTheirNoteOffs)
{
    auto music = musicOf (sopranoOnly ("C5 D5 E5 F5 |"));
    const auto rendered = render (*music);
    // Three opening columns (no key signature without a key line), four chords, the closing
    // barline.
    const auto positions = rendered.only ({ "spp" });
    ASSERT_EQ (positions.size(), 8);
    // The pointer holds the index of the column, 0 to 7 here, and not a count of sixteenths as
    // song positions usually do.
    for (int i = 0; i < positions.size(); ++i)
        EXPECT_TRUE (positions[i].endsWith ("spp " + juce::String (i))) << positions[i];
    int ons = 0;
    for (int i = 0; i < rendered.sequence.getNumEvents(); ++i)
    {
        const auto* event = rendered.sequence.getEventPointer (i);
        if (! event->message.isNoteOn())
            continue;
        ++ons;
        ASSERT_NE (event->noteOffObject, nullptr);
        EXPECT_TRUE (event->noteOffObject->message.isNoteOff());
        EXPECT_EQ (event->noteOffObject->message.getNoteNumber(), event->message.getNoteNumber());
        // All four notes are quarters, so each off lies exactly one beat after its on.
        EXPECT_DOUBLE_EQ (event->noteOffObject->message.getTimeStamp(), event->message.getTimeStamp() + 1.0);
        EXPECT_EQ (event->message.getChannel(), 1);
    }
    EXPECT_EQ (ons, 4);
}

TEST (ScoreToMidi, UnisonNoteOnsShareTheLastNoteOff)
{
    auto music = musicOf ("S: C5/2 C5/2 |\nA: C5 C5/2 C5 |\nT: r/1 |\nB: r/1 |\n");
    const auto rendered = render (*music);
    // These point at holders owned by the rendered sequence, so rendered must outlive them.
    std::vector<const juce::MidiMessageSequence::MidiEventHolder*> offs;
    for (int i = 0; i < rendered.sequence.getNumEvents(); ++i)
    {
        const auto* event = rendered.sequence.getEventPointer (i);
        if (event->message.isNoteOn())
            offs.push_back (event->noteOffObject);
    }
    // Two strokes of the soprano and three of the alto.
    ASSERT_EQ (offs.size(), 5u);
    for (const auto* off : offs)
    {
        ASSERT_NE (off, nullptr);
        EXPECT_DOUBLE_EQ (off->message.getTimeStamp(), 4.0);
        // The holder is looked up by its address, so an index of 0 or more shows that the link
        // leads to an off still in the sequence, not to one replaced when a later stroke prolonged
        // the key.
        EXPECT_EQ (rendered.sequence.getIndexOf (off) >= 0, true);
    }
}

// Triplets: a key struck again exactly where its previous note ends (the soprano's repeated
// triplet quarters over the alto's triplet eighths) gets that note's off first, whatever the
// rounding of the positions in beats; each note on keeps its own note off.
TEST (ScoreToMidi, AKeyStruckAgainWhereItsNoteEndsGetsItsNoteOffFirst)
{
    // The lengths are fractions of a whole note: 1/6 is two thirds of a beat and six of them fill
    // the bar. The alto's 1/12 is a third of a beat, so every second eighth starts together with a
    // soprano note.
    const juce::String triplets = "C5:1/6 C5 C5 C5 C5 C5 |";
    const juce::String eighths = "G4:1/12 G4 G4 G4 G4 G4 G4 G4 G4 G4 G4 G4 |";
    // The bars of rest move the triplets to beat 0, 12 or 16, where sums of thirds round
    // differently.
    for (const juce::String& before : { juce::String(), juce::String ("r/1 | r/1 | r/1 | "), juce::String ("r/1 | r/1 | r/1 | r/1 | ") })
    {
        SCOPED_TRACE (before.toStdString());
        // One bar of rest is written with six characters: 18 characters give 3 bars of rest and,
        // with the triplet bar, 4 bars in all.
        const int bars = 1 + before.length() / 6;
        auto music = musicOf ("S: " + before + triplets + "\nA: " + before + eighths + "\nT: " + juce::String::repeatedString ("r/1 | ", bars)
                              + "\nB: " + juce::String::repeatedString ("r/1 | ", bars) + "\n");
        const auto rendered = render (*music);
        const double start = 4.0 * (bars - 1);
        int ons = 0, offs = 0;
        // On and off of the key must alternate. If a new on came before the off at the same time,
        // this would still be true when the on is reached.
        bool sounding = false;
        for (int i = 0; i < rendered.sequence.getNumEvents(); ++i)
        {
            const auto* event = rendered.sequence.getEventPointer (i);
            // The note number means nothing for messages that are not notes, so the type is tested
            // as well; the alto's G4 is passed over by its key.
            if (event->message.getNoteNumber() != 72 || ! (event->message.isNoteOn() || event->message.isNoteOff()))
                continue;
            if (event->message.isNoteOn())
            {
                EXPECT_FALSE (sounding) << "note on " << ons << " struck while the key still sounds";
                // ons still counts the notes before this one: the third note has ons = 2 and
                // belongs at start + 4/3.
                EXPECT_NEAR (event->message.getTimeStamp(), start + ons * 2.0 / 3.0, 1e-9);
                ASSERT_NE (event->noteOffObject, nullptr);
                EXPECT_NEAR (event->noteOffObject->message.getTimeStamp(), event->message.getTimeStamp() + 2.0 / 3.0, 1e-9);
                sounding = true;
                ++ons;
            }
            else
            {
                EXPECT_TRUE (sounding) << "a note off without its note on";
                sounding = false;
                ++offs;
            }
        }
        EXPECT_EQ (ons, 6);
        EXPECT_EQ (offs, 6);
        EXPECT_FALSE (sounding);
        EXPECT_DOUBLE_EQ (rendered.length, start + 4.0);
    }
}

TEST (ScoreToMidi, AnEmptyGraphRendersNothing)
{
    menc::Music music (graph::analysisNodeFactory());
    juce::MidiMessageSequence sequence;
    graph::Node* cursor = music.getTop();
    double position = 0.0;
    // The cursor and the position are passed by reference. With no column to walk, the position
    // keeps its 0.0 and the cursor ends as null.
    renderScoreToMidi (sequence, cursor, position);
    EXPECT_EQ (sequence.getNumEvents(), 0);
    EXPECT_EQ (position, 0.0);
    EXPECT_EQ (cursor, nullptr);
}

TEST (ScoreToMidi, SongPositionsWrapAtFourteenBits)
{
    menc::Music music (graph::analysisNodeFactory());
    // One row and two columns more than the 16384 values that fourteen bits can hold, so the
    // pointer starts again at 0 in column 16384.
    music.makeIslandGrid (1, 16386);
    juce::MidiMessageSequence sequence;
    graph::Node* cursor = music.getTop();
    double position = 0.0;
    renderScoreToMidi (sequence, cursor, position);
    ASSERT_EQ (sequence.getNumEvents(), 16386);
    const struct { int column, pointer; } expected[] = { { 0, 0 }, { 1, 1 }, { 16383, 16383 }, { 16384, 0 }, { 16385, 1 } };
    for (const auto& e : expected)
    {
        // The bare columns take no time, so all events lie at 0.0. The event index can serve as
        // the column index because events at equal times keep the order in which they were added.
        const auto& message = sequence.getEventPointer (e.column)->message;
        ASSERT_TRUE (message.isSongPositionPointer());
        EXPECT_EQ (message.getSongPositionPointerMidiBeat(), e.pointer) << "column " << e.column;
    }
    EXPECT_EQ (position, 0.0);
}

TEST (ScoreToMidi, ColumnsRunningInACircleEndTheWalk)
{
    menc::Music music (graph::analysisNodeFactory());
    music.makeIslandGrid (2, 3);
    graph::Node* first = music.getTop();
    graph::Node* last = nextColumn (nextColumn (first));
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (nextColumn (last), nullptr);
    // Links the third column back to the first. The check before it shows that the row ended there
    // until now, so the circle comes from this link alone.
    last->addLink (first, graph::PartWiseLink, graph::forward);

    juce::MidiMessageSequence sequence;
    graph::Node* cursor = first;
    double position = 0.0;
    // The capture has to start before the rendering, because the error message is printed to
    // standard output during the walk.
    testing::internal::CaptureStdout();
    renderScoreToMidi (sequence, cursor, position);
    const auto said = testing::internal::GetCapturedStdout();
    // Each of the three columns is rendered once before the walk notices the circle and stops.
    EXPECT_EQ (sequence.getNumEvents(), 3);
    EXPECT_EQ (cursor, nullptr);
    EXPECT_NE (said.find ("Error: the columns of the music graph run in a circle"), std::string::npos) << said;
}

TEST (ScoreToMidi, ColumnsAreFoundFromAnyIslandOfTheirColumn)
{
    menc::Music music (graph::analysisNodeFactory());
    music.makeIslandGrid (3, 4);
    graph::Node* top = music.getTop();
    graph::Node* second = nextColumn (top);
    // Two steps down from the top row, to the third row of the second column. The column functions
    // must give the same answers from here as from the top island.
    graph::Node* below = second->next (graph::InstantWiseLink, graph::forward)->next (graph::InstantWiseLink, graph::forward);
    ASSERT_NE (below, nullptr);
    EXPECT_EQ (columnIndex (top), 0);
    EXPECT_EQ (columnIndex (below), 1);
    EXPECT_EQ (previousColumn (below), top);
    EXPECT_EQ (previousColumn (top), nullptr);
    EXPECT_EQ (nextColumn (below), nextColumn (second));
    EXPECT_EQ (columnIndex (nextColumn (nextColumn (below))), 3);
    EXPECT_EQ (nextColumn (nullptr), nullptr);
}

TEST (ScoreToMidi, InitialClefsAreTheRowsClefsInForce)
{
    auto music = musicOf (sopranoOnly ("C5 D5 E5 F5 |"));
    std::vector<ClefCode> clefs;
    collectInitialClefs (music->getTop(), clefs);
    ASSERT_GE (clefs.size(), 2u);
    EXPECT_EQ (clefs[0], 0); // the opening barline comes before the clefs
    graph::Node* chord = music->getTop();
    // Four steps from column 0 pass the three opening columns and reach the second chord, so the
    // clefs found there must have been carried on from an earlier column.
    for (int i = 0; i < 4; ++i)
        chord = nextColumn (chord);
    // The same vector is passed again: the results must replace the old entries from index 0, not
    // follow them.
    collectInitialClefs (chord, clefs);
    EXPECT_EQ (clefs[0], 1); // treble
    EXPECT_EQ (clefs[1], 2); // bass
}

TEST (ScoreToMidi, KeySignaturesByMode)
{
    // Modes with a minor third give 6 and those with a major third give 1; no mode and the
    // wildcard give 0.
    const struct { ModeCode mode; int family; } families[] = {
        { Mode::none, 0 }, { Mode::major, 1 }, { Mode::dorian, 6 }, { Mode::phrygian, 6 }, { Mode::lydian, 1 },
        { Mode::mixolydian, 1 }, { Mode::minor, 6 }, { Mode::locrian, 6 }, { Mode::wildcard, 0 } };
    for (const auto& f : families)
        EXPECT_EQ (keyModeFamily (f.mode), f.family) << "mode " << f.mode;

    // In these rows the number of sharps is the first argument of makeKeyCode less 8, with flats
    // negative: 7 gives -1 and 15 gives 7. It describes the signature and not the tonic, so D
    // dorian has 0. The mode decides only the minor flag.
    const struct { KeyCodeValue key; int sharps; bool minor; } keys[] = {
        { makeKeyCode (7, Mode::minor), -1, true },     // D minor
        { makeKeyCode (8, Mode::dorian), 0, true },     // D dorian
        { makeKeyCode (9, Mode::lydian), 1, false },    // C lydian
        { makeKeyCode (1, Mode::major), -7, false },
        { makeKeyCode (15, Mode::phrygian), 7, true } };
    for (const auto& k : keys)
    {
        const auto event = makeKeySignatureEvent (k.key);
        ASSERT_TRUE (event.isKeySignatureMetaEvent());
        EXPECT_EQ (event.getKeySignatureNumberOfSharpsOrFlats(), k.sharps) << "key " << k.key;
        EXPECT_EQ (! event.isKeySignatureMajorKey(), k.minor) << "key " << k.key;
    }
}

TEST (ScoreToMidi, TimeSignaturesOfMeterKinds)
{
    // A MIDI time signature stores its denominator as a power of two, so the rows reach from 1
    // (exponent 0) to 16 (exponent 4).
    const struct { MeterKindCode meter; int numerator, denominator; } meters[] = {
        { MeterKind::fourFour, 4, 4 }, { MeterKind::sixEight, 6, 8 }, { MeterKind::threeTwo, 3, 2 },
        { MeterKind::twelveSixteen, 12, 16 }, { MeterKind::fourOne, 4, 1 } };
    for (const auto& m : meters)
    {
        int n = 0, d = 0;
        makeTimeSignatureEvent (m.meter).getTimeSignatureInfo (n, d);
        EXPECT_EQ (n, m.numerator) << "meter " << m.meter;
        EXPECT_EQ (d, m.denominator) << "meter " << m.meter;
    }
}

TEST (ScoreToMidi, AccentsByBeat)
{
    // Beats are fractions of a whole note from the start of the bar: 1/2 is the half bar, other
    // multiples of a quarter get 122, and the rest 120. A default Ratio does not count as the
    // downbeat: it gets 120 where Ratio (0) gets 127.
    const struct { Ratio beat; int velocity; } beats[] = {
        { Ratio (0), 127 }, { Ratio (1, 2), 126 }, { Ratio (1, 4), 122 }, { Ratio (3, 4), 122 }, { Ratio (1), 122 },
        { Ratio (1, 8), 120 }, { Ratio (1, 3), 120 }, { Ratio(), 120 } };
    for (const auto& b : beats)
        EXPECT_EQ (accentVelocity (b.beat), b.velocity) << b.beat.numerator() << "/" << b.beat.denominator();
}
} // namespace scoretomiditest
