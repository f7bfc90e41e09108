/*
 * Feeds short MusicXML measures to the reader and compares what comes out with exact text: one
 * line for each item of a voice, and the joined warnings and errors. Most tests go through read(),
 * which wraps the measures in a one-part score, reads it with a fresh document and keeps the parts
 * and messages in a Read. A warning leaves the part in place, while an error refuses it and leaves
 * the list of parts empty, so tests assert the number of parts before they look into one. Tests
 * that need the document itself, two parts or a static helper call MusicXmlDocument directly.
 * Where a measure sets no divisions, a duration of 1 is a quarter and 4 is 1/1.
 */
#include "MusicXmlFixtures.h"

#include <set>

using namespace menc;
using namespace mxltest;

namespace
{
// These strings give only the written type. The sounding length is the separate number passed to
// note(), so a test has to keep the two in step: 1 with quarter, 2 with half and 4 with whole when
// no divisions are set.
const std::string quarter = "<type>quarter</type>";
const std::string half = "<type>half</type>";
const std::string whole = "<type>whole</type>";

// Reads a one-part score and answers the text forms of its voices, "|" between voices,
// or the messages when the part was refused.
struct Read
{
    // Owned here, so the parts and the pointers taken from them stay valid after read() has
    // returned and its document is gone.
    std::vector<std::unique_ptr<PartData>> parts;
    std::string messages;

    // The index counts from 0 within the part, so voice (0) is the one printed as "voice: 1". A
    // voice that is not there gives a text instead of a null dereference, and the comparison then
    // fails with a readable message.
    std::string voice (int i) const
    {
        // The test for an empty list has to come first, since parts[0] does not exist for a
        // refused part.
        if (parts.empty() || parts[0]->voiceAt (i) == nullptr)
            return "(no voice " + std::to_string (i) + ")";
        return itemsText (*parts[0]->voiceAt (i));
    }
};

// Pass false for measures that lack required children, such as a pitch without an octave, so that
// they reach the reader's own checks.
Read read (const std::vector<std::string>& measures, bool validating = true)
{
    MusicXmlDocument doc;
    // Has to be set before readScore, which is given the text to load.
    doc.setValidating (validating);
    Read result;
    result.parts = readScore (doc, score (measures));
    // Copied out now because the document, which holds the messages, ends with this function.
    result.messages = messagesText (doc);
    return result;
}
} // namespace

TEST (MusicXmlReader, PitchesRhythmsAndNoteMarks)
{
    // With 2 divisions to the quarter a duration of 1 is 1/8, 2 is 1/4 and 3 is 3/8. The onsets
    // are the running sum: 0, 1/4, 3/8, 1/2 and 7/8, and the last eighth fills the measure to 1/1.
    const auto r = read ({ "<attributes><divisions>2</divisions></attributes>"
                           + note ("Bf4", 2, quarter + "<stem>up</stem><notations><fermata/></notations>")
                           + note ("Cs5", 1, "<tie type=\"start\"/><type>eighth</type><beam number=\"1\">begin</beam>"
                                             "<notations><tied type=\"start\"/></notations>")
                           + note ("C5", 1, "<tie type=\"stop\"/><type>eighth</type><beam number=\"1\">end</beam>"
                                            "<notations><tied type=\"stop\"/></notations>")
                           + note ("R", 3, quarter + "<dot/>") + note ("G4", 1, "<type>eighth</type>") });
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    EXPECT_EQ (r.messages, "");
    // The measure has no barline element, yet the voice ends in a standard barline: the reader
    // closes each of these measures itself. The stem direction is given in the input but has no
    // place in this text.
    EXPECT_EQ (r.voice (0),
               "<Note beat: 0/1 dur: 1/4 note: Bf4 marks: [fermata] part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/4 dur: 1/8 note: Cs5 beams: [8th-begin] slurs: [tie-begin] part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 3/8 dur: 1/8 note: C5 beams: [8th-end] slurs: [tie-end] part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/2 dur: 3/8 note: R part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 7/8 dur: 1/8 note: G4 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
    // The rhythm record travels with the note.
    const auto* dotted = dynamic_cast<NoteData*> (r.parts[0]->voiceAt (0)->itemAt (3));
    // The cast gives null if item 3 is not a note, so this stops the test before the fields are
    // read.
    ASSERT_NE (dotted, nullptr);
    // The record keeps the source's own numbers beside the reduced length: 3 units at 2 to the
    // quarter are 3/8, the same as a quarter with one dot.
    EXPECT_EQ (dotted->rhythm.divisions, 2);
    EXPECT_EQ (dotted->rhythm.sourceDuration, 3);
    EXPECT_EQ (dotted->rhythm.dots, 1);
    EXPECT_EQ (dotted->rhythm.type, "quarter");
}

TEST (MusicXmlReader, AlterationsOutsideTheWholeRangeDropTheNote)
{
    struct Case
    {
        const char* alter;
        const char* expected; // the note's text, or the warning
    };
    // Whole steps from -2 to 2 are taken, and "1.0" counts as whole. A fraction or a 3 gives a
    // warning that quotes the text as written, so the rows keep the alteration as a string and not
    // as a number.
    const Case cases[] = {
        { "-2", "Bff4" }, { "-1", "Bf4" }, { "0", "B4" }, { "1", "Bs4" }, { "2", "Bss4" }, { "1.0", "Bs4" },
        { "3", "Warning: MusicXML in part P1 measure 1: Failed to parse note alter element 3." },
        { "0.5", "Warning: MusicXML in part P1 measure 1: Failed to parse note alter element 0.5." },
        { "-0.5", "Warning: MusicXML in part P1 measure 1: Failed to parse note alter element -0.5." },
    };
    for (const auto& c : cases)
    {
        // Spelled out by hand because the raw text of the alter element is what varies here, while
        // note() takes a finished pitch name.
        const std::string pitched = std::string ("<note><pitch><step>B</step><alter>") + c.alter
                                    + "</alter><octave>4</octave></pitch><duration>4</duration>" + whole + "</note>";
        const auto r = read ({ pitched });
        // Holds for the bad rows too: a note that cannot be read is dropped with a warning and the
        // part survives.
        ASSERT_EQ (r.parts.size(), 1u) << c.alter << r.messages;
        const std::string expected = c.expected;
        // rfind with position 0 is a test for a prefix. It picks the branch: a row that expects a
        // warning also expects no note, and the other rows expect a note and no message.
        if (expected.rfind ("Warning:", 0) == 0)
        {
            EXPECT_EQ (r.messages, expected) << c.alter;
            // No item: the voice holds only the barline.
            EXPECT_EQ (r.voice (0), "<Barline type: standard-barline part: 1 staff: 1>\n") << c.alter;
        }
        else
        {
            EXPECT_EQ (r.messages, "") << c.alter;
            // The leading "note: " and the closing space make this match the whole name, not a
            // part of a longer one.
            EXPECT_NE (r.voice (0).find ("note: " + expected + " "), std::string::npos) << c.alter << r.voice (0);
        }
    }
}

TEST (MusicXmlReader, SecondVoiceEnteringLateStartsWithARest)
{
    // The four quarters bring the position to 1/1, backup (4) returns it to 0 and forward (2)
    // moves it to 1/2, where voice 2 has its first note.
    const auto r = read ({ note ("C4", 1, voice (1) + quarter) + note ("D4", 1, voice (1) + quarter)
                           + note ("E4", 1, voice (1) + quarter) + note ("F4", 1, voice (1) + quarter) + backup (4)
                           + forward (2) + note ("G3", 2, voice (2) + half) });
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    ASSERT_EQ (r.parts[0]->voiceCount(), 2);
    // The gap from 0 to 1/2 is filled with a rest so that the voice starts at the beginning of the
    // measure. That rest carries staff 0, unlike a rest read from a note element, which has its
    // real staff. The barline of this second voice has staff 0 as well.
    EXPECT_EQ (r.voice (1),
               "<Note beat: 0/1 dur: 1/2 note: R part: 1 staff: 0 voice: 2>\n"
               "<Note beat: 1/2 dur: 1/2 note: G3 part: 1 staff: 1 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n");
}

TEST (MusicXmlReader, VoicesOfAMeasureInterleaveByOnset)
{
    MusicXmlDocument doc;
    // Voice 1 has four quarters and voice 2, after the backup, two halves, so the file lists the
    // onsets out of time order: 0, 1/4, 1/2, 3/4 and then 0, 1/2.
    ASSERT_TRUE (doc.load (juce::String (score ({ note ("C5", 1, voice (1) + quarter) + note ("D5", 1, voice (1) + quarter)
                                                  + note ("E5", 1, voice (1) + quarter) + note ("F5", 1, voice (1) + quarter)
                                                  + backup (4) + note ("C4", 2, voice (2) + half)
                                                  + note ("D4", 2, voice (2) + half) }).c_str()), false));
    // The voices after reading; the order of the flat list is checked through insertItem
    // directly below.
    auto part = doc.readPart (findChildElement (doc.getRootElement(), "part"), 1, "P1", 64, 1, 1);
    ASSERT_NE (part, nullptr) << messagesText (doc);
    EXPECT_EQ (itemsText (*part->voiceAt (1)),
               "<Note beat: 0/1 dur: 1/2 note: C4 part: 1 staff: 1 voice: 2>\n"
               "<Note beat: 1/2 dur: 1/2 note: D4 part: 1 staff: 1 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n");

    // Builds a bare quarter note with just the fields that the ordering and the printed text use.
    // The raw pointer goes straight to insertItem and the test keeps none of them.
    auto makeNote = [] (int beatQuarters, int voiceNumber)
    {
        auto* n = new NoteData();
        n->beat = Ratio (beatQuarters, 4);
        n->setDuration (Ratio (1, 4));
        n->voice = voiceNumber;
        n->part = 1;
        n->staff = 1;
        return n;
    };
    MusicXmlMeasureItems measure;
    // Voice 1 arrives in time order and passes false. The notes of voice 2 below pass true,
    // because they lie earlier than items already in the measure, as notes after a backup do.
    for (int q = 0; q < 4; ++q)
        doc.insertItem (measure, makeNote (q, 1), false, Ratio (q, 4));
    doc.insertItem (measure, makeNote (0, 2), true, Ratio (0));
    doc.insertItem (measure, makeNote (2, 2), true, Ratio (1, 2));
    ScoreDataList items (true);
    // The order is read from the list that receives the items, after all of them have been
    // inserted.
    measure.takeInto (items);
    std::string order;
    // The casts need no check because only NoteData was inserted above. Each entry reads
    // voice@beat.
    for (auto* item : items)
        order += std::to_string (static_cast<NoteData*> (item)->voice) + "@" + static_cast<NoteData*> (item)->beat.toString() + " ";
    // Where two notes share an onset, the one inserted first stays first: voice 1 comes before
    // voice 2 at 0 and again at 1/2. The beat 2/4 prints as 1/2, since Ratio reduces its fraction.
    EXPECT_EQ (order, "1@0/1 2@0/1 1@1/4 1@1/2 2@1/2 1@3/4 ");
}

TEST (MusicXmlReader, BackupBeyondTheMeasureStartFails)
{
    // The half note leaves the position at 1/2 and backup (4) asks for 1/1, which would land
    // before the start of the measure. The whole part is refused, the valid first note included.
    const auto r = read ({ note ("C4", 2, half) + backup (4) + note ("E4", 2, half) });
    EXPECT_TRUE (r.parts.empty());
    EXPECT_EQ (r.messages, "Error: MusicXML in part P1 measure 1: Backup element rhythm 1/1 is larger than 1/2, the maximum "
                           "amount of rhythm available to backup in the measure. This should not happen!");
}

// Forwards and backups in three unrelated divisions (large primes) give a position whose
// denominator does not fit in 64 bits: the measure fails with a message, whichever element
// reaches it, and nothing is placed at a position that cannot be counted.
TEST (MusicXmlReader, APositionThatCannotBeCountedFailsTheMeasure)
{
    const auto divisions = [] (const char* value) { return std::string ("<attributes><divisions>") + value + "</divisions></attributes>"; };
    // A forward of 1 moves by 1 over 4 times the divisions. After two of them the denominator is
    // at most about 4 * 10^18, which still fits in 64 bits. The last divisions value changes
    // nothing yet: the next element counted in it multiplies the denominator by about 10^9.
    const std::string twoPrimes = divisions ("1000000007") + forward (1) + divisions ("999999937") + forward (1)
                                  + divisions ("999999929");
    const std::string tempo = "<direction><direction-type><words>Allegro</words></direction-type><sound tempo=\"120\"/></direction>";
    struct Row
    {
        const char* name;
        std::string measure;
    };
    // The backup rows stay inside the measure: the two forwards add up to about twice the length
    // of the single backup. They therefore fail on the size of the fraction and not with the
    // message about backing up too far.
    const Row rows[] = {
        { "a backup, then a tempo mark", twoPrimes + backup (1) + tempo },
        { "a backup at the measure's end", twoPrimes + backup (1) },
        { "a forward", twoPrimes + forward (1) },
        { "a note", twoPrimes + forward (1) + note ("C4", 1, quarter) },
    };
    for (const Row& row : rows)
    {
        // The trace puts the row's name into each failure, as the expected message is the same for
        // all rows.
        SCOPED_TRACE (row.name);
        const auto r = read ({ row.measure });
        EXPECT_TRUE (r.parts.empty());
        EXPECT_EQ (r.messages, "Error: MusicXML in part P1 measure 1: The notes of the measure are too long to be counted.");
    }
    // Two unrelated divisions still count.
    const auto r = read ({ divisions ("999999937") + forward (1) + divisions ("1000000007") + backup (1) + tempo });
    // The backup is a little shorter than the forward, since 1000000007 is the larger divisor, so
    // the position stays just above 0. Its denominator is at most 4 times the product of two
    // primes, and the tempo mark can be placed there.
    EXPECT_EQ (r.parts.size(), 1u) << r.messages;
}

TEST (MusicXmlReader, GraceNotesLeaveNothingAndInvisibleRestsOnlyTime)
{
    const auto r = read ({ std::string ("<note><grace/><pitch><step>D</step><octave>4</octave></pitch><type>eighth</type></note>")
                           + "<note print-object=\"no\"><rest/><duration>1</duration>" + quarter + "</note>"
                           + note ("C4", 3, half + "<dot/>") });
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    // The grace note adds neither an item nor time. The invisible rest adds no item but moves the
    // position, so C4 starts at 1/4. No visible rest is made for that gap, unlike the gap that a
    // forward leaves before a second voice.
    EXPECT_EQ (r.voice (0),
               "<Note beat: 1/4 dur: 3/4 note: C4 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
}

TEST (MusicXmlReader, ChordTonesFollowTheirNote)
{
    const auto r = read ({ note ("C4", 2, half) + note ("E4", 2, half, "<chord/>") + note ("G4", 2, half, "<chord/>")
                           + note ("C5", 2, half, "<chord/>") + note ("D4", 2, half) });
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    // A chord tone takes the onset of the note before it and does not move the position on. Four
    // tones of length 1/2 therefore advance it once, and D4 starts at 1/2, not at 2/1.
    EXPECT_EQ (r.voice (0),
               "<Note beat: 0/1 dur: 1/2 note: C4 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 0/1 dur: 1/2 chord: E4 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 0/1 dur: 1/2 chord: G4 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 0/1 dur: 1/2 chord: C5 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/2 dur: 1/2 note: D4 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
    EXPECT_TRUE (r.parts[0]->hasChordTones());
}

// A chord whose first tone is invisible keeps its place in time: its first visible tone
// starts it at the chord's onset, the later ones join it there.
TEST (MusicXmlReader, AChordWithAnInvisibleFirstToneKeepsItsOnset)
{
    const std::string invisibleD5 = "<note print-object=\"no\"><pitch><step>D</step><octave>5</octave></pitch>"
                                    "<duration>1</duration>" + quarter + "</note>";
    // The invisible tone is the one without a chord element, so it alone moves the position, from
    // 1/4 to 1/2. F5 and A5 have to go back to 1/4, where the chord began.
    const auto r = read ({ note ("C5", 1, quarter) + invisibleD5 + note ("F5", 1, quarter, "<chord/>")
                           + note ("A5", 1, quarter, "<chord/>") + note ("R", 2, half) });
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    EXPECT_EQ (r.messages, "");
    // F5 prints as "note:" although its element says chord, because it now leads the chord. A5
    // stays "chord:". The rest at 1/2 shows that the hidden tone's time was counted exactly once.
    EXPECT_EQ (r.voice (0),
               "<Note beat: 0/1 dur: 1/4 note: C5 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/4 dur: 1/4 note: F5 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/4 dur: 1/4 chord: A5 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/2 dur: 1/2 note: R part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
}

TEST (MusicXmlReader, ChordToneWithoutItsNoteInTheMeasureIsDropped)
{
    // The measure opens with a chord tone; it must not attach to the previous measure.
    const auto r = read ({ note ("C4", 4, whole), note ("F4", 4, whole, "<chord/>") }, false);
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    // The reader has the complete chord tone when it gives up on it, so the warning can print its
    // full text. The part itself is kept.
    EXPECT_EQ (r.messages, "Warning: MusicXML in part P1 measure 2: Can't find starting note for chord tone F4(voice 1 note "
                           "<Note beat: 0/1 dur: 1/1 chord: F4 part: 1 staff: 1 voice: 1>)");
    // The second measure has lost its one note and consists of a barline alone, hence two barlines
    // in a row. F4 has not joined the C4 of the measure before.
    EXPECT_EQ (r.voice (0),
               "<Note beat: 0/1 dur: 1/1 note: C4 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
}

// A song accompaniment: the right hand's chords give their lowest tone to the lower staff.
// Each chord goes onto its voice's own staff (the upper one, which holds most of the
// voice's notes in the measure) with every pitch; the left hand stays below.
TEST (MusicXmlReader, AChordSplitAcrossTheStavesStandsOnItsVoicesStaff)
{
    // Voice, type and staff stand in the order the MusicXML DTD asks for, which matters because
    // these scores are read with validation on.
    const auto on = [] (int voiceNumber, int staff, const std::string& type)
    { return voice (voiceNumber) + type + "<staff>" + std::to_string (staff) + "</staff>"; };
    // In this measure voice 1 has five notes on staff 1 (D5, G4, C5, A4, C5) and two on staff 2
    // (E4, F4). Staff 1 therefore wins, although the first tone of both chords names staff 2.
    const std::string upper = note ("D5", 1, on (1, 1, quarter)) + note ("E4", 1, on (1, 2, quarter))
                              + note ("G4", 1, on (1, 1, quarter), "<chord/>") + note ("C5", 1, on (1, 1, quarter), "<chord/>")
                              + note ("F4", 2, on (1, 2, half)) + note ("A4", 2, on (1, 1, half), "<chord/>")
                              + note ("C5", 2, on (1, 1, half), "<chord/>");
    const std::string lower = backup (4) + note ("C3", 4, on (2, 2, whole));
    // The same measure twice, to show that the choice holds in each and that the warning is not
    // repeated.
    const auto r = read ({ upper + lower, upper + lower });
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    // The two measures hold four split chords but bring a single warning, which names the first
    // place: measure 1, beat 1/4.
    EXPECT_EQ (r.messages, "Warning: MusicXML in part P1 measure 1: A chord has tones on two staves (the first at beat "
                           "1/4); each such chord is written on the staff of its voice, every tone at its own pitch.");
    // E4 and F4 have moved to staff 1 with their chords. Pitches, onsets and the order of the
    // tones are as in the input.
    const std::string measure = "<Note beat: 0/1 dur: 1/4 note: D5 part: 1 staff: 1 voice: 1>\n"
                                "<Note beat: 1/4 dur: 1/4 note: E4 part: 1 staff: 1 voice: 1>\n"
                                "<Note beat: 1/4 dur: 1/4 chord: G4 part: 1 staff: 1 voice: 1>\n"
                                "<Note beat: 1/4 dur: 1/4 chord: C5 part: 1 staff: 1 voice: 1>\n"
                                "<Note beat: 1/2 dur: 1/2 note: F4 part: 1 staff: 1 voice: 1>\n"
                                "<Note beat: 1/2 dur: 1/2 chord: A4 part: 1 staff: 1 voice: 1>\n"
                                "<Note beat: 1/2 dur: 1/2 chord: C5 part: 1 staff: 1 voice: 1>\n"
                                "<Barline type: standard-barline part: 1 staff: 1>\n";
    EXPECT_EQ (r.voice (0), measure + measure);
    EXPECT_EQ (r.voice (1), "<Note beat: 0/1 dur: 1/1 note: C3 part: 1 staff: 2 voice: 2>\n"
                            "<Barline type: standard-barline part: 1 staff: 0>\n"
                            "<Note beat: 0/1 dur: 1/1 note: C3 part: 1 staff: 2 voice: 2>\n"
                            "<Barline type: standard-barline part: 1 staff: 0>\n");
}

// A song accompaniment whose right-hand chords give two tones to each staff: in such a
// measure no staff holds most of the voice's notes, so the voice's other measures decide
// (the staff it holds there), whatever staff the chord's first tone names; every pitch is
// kept. Without other measures the chord stays on its first tone's staff.
TEST (MusicXmlReader, AChordSplitEvenlyStandsOnTheStaffItsVoiceHoldsInThePart)
{
    const auto on = [] (int voiceNumber, int staff, const std::string& type)
    { return voice (voiceNumber) + type + "<staff>" + std::to_string (staff) + "</staff>"; };
    // Two half-note chords, the lower two tones on staff 2 (the first tone's), the upper two on staff 1.
    const std::string even = note ("F3", 2, on (1, 2, half)) + note ("A3", 2, on (1, 2, half), "<chord/>")
                             + note ("C4", 2, on (1, 1, half), "<chord/>") + note ("F4", 2, on (1, 1, half), "<chord/>")
                             + note ("G3", 2, on (1, 2, half)) + note ("B3", 2, on (1, 2, half), "<chord/>")
                             + note ("D4", 2, on (1, 1, half), "<chord/>") + note ("G4", 2, on (1, 1, half), "<chord/>");
    // One whole note of voice 1 on the given staff. Such a measure has a clear majority, so it
    // tells the reader where the voice belongs when a split measure ends in a tie of four notes to
    // four.
    const auto held = [&] (int staff) { return note ("C5", 4, on (1, staff, whole)); };
    const std::string left = backup (4) + note ("C3", 4, on (2, 2, whole));

    // The staff of each of voice 1's notes, measure by measure ("|" between measures): "L"
    // the left hand's (voice 2's, whose whole notes all stand on one staff), "U" the other.
    // The part numbers its staves in the order the file first names them.
    const auto staves = [] (const Read& r)
    {
        // Staves are compared with the left hand's and not by number. In the "held below" row the
        // file names staff 2 first, so the part numbers it 1, and a fixed number would mean
        // different staves in different rows.
        std::set<std::int32_t> leftHand;
        for (int i = 0; i < r.parts[0]->voiceAt (1)->itemCount(); ++i)
            if (const auto* n = dynamic_cast<const NoteData*> (r.parts[0]->voiceAt (1)->itemAt (i)))
                leftHand.insert (n->staff);
        // Covers an empty set too, so begin() below has an element to point at. The returned text
        // matches no expected value and tells why the row failed.
        if (leftHand.size() != 1)
            return std::string ("the left hand is not on one staff");
        std::string text;
        for (int i = 0; i < r.parts[0]->voiceAt (0)->itemCount(); ++i)
        {
            const ScoreData* item = r.parts[0]->voiceAt (0)->itemAt (i);
            // Notes and barlines are the only items that leave text. Each entry ends in a space,
            // which is why the expected strings do too.
            if (const auto* n = dynamic_cast<const NoteData*> (item))
                text += n->pitch().toString (TextStyles::letters) + (n->staff == *leftHand.begin() ? ":L " : ":U ");
            else if (dynamic_cast<const BarlineData*> (item) != nullptr)
                text += "| ";
        }
        return text;
    };
    struct Case
    {
        const char* name;
        std::vector<std::string> measures;
        std::string expected;
    };
    const std::string upper = "F3:U A3:U C4:U F4:U G3:U B3:U D4:U G4:U | ";
    const std::string lower = "F3:L A3:L C4:L F4:L G3:L B3:L D4:L G4:L | ";
    // In the second row the deciding measure comes last, so the staff of a split chord depends on
    // measures further on. In the last row each measure is a tie and nothing else decides, so the
    // chords stay on staff 2, which their first tones name and the left hand uses.
    const Case cases[] = {
        { "held above in the opening measures", { held (1) + left, held (1) + left, even + left, even + left },
          "C5:U | C5:U | " + upper + upper },
        { "held above after the split measures", { even + left, even + left, held (1) + left }, upper + upper + "C5:U | " },
        { "held below", { held (2) + left, even + left }, "C5:L | " + lower },
        { "no other measure", { even + left, even + left }, lower + lower },
    };
    for (const Case& c : cases)
    {
        const auto r = read (c.measures);
        ASSERT_EQ (r.parts.size(), 1u) << c.name << ": " << r.messages;
        // staves() reads the voices at index 0 and 1 without a check, so both have to be there
        // before it is called.
        ASSERT_EQ (r.parts[0]->voiceCount(), 2) << c.name;
        EXPECT_EQ (staves (r), c.expected) << c.name;
    }
}

TEST (MusicXmlReader, AfterABackupItemsStayInTheirMeasure)
{
    // Measure 2: voice 1 only moves forward, voice 2 sounds; voice 2's notes belong to
    // measure 2. Measure 3: voice 2 ends early; the barline still closes the measure.
    const auto r = read ({ note ("C5", 4, voice (1) + whole) + backup (4) + note ("C4", 4, voice (2) + whole),
                           forward (4) + backup (4) + note ("D4", 2, voice (2) + half) + note ("E4", 2, voice (2) + half),
                           note ("F5", 4, voice (1) + whole) + backup (4) + note ("F4", 2, voice (2) + half) });
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    // In measure 3 the voice stops at 1/2 and its barline follows at once: time left over at the
    // end of a measure is not filled with a rest.
    EXPECT_EQ (r.voice (1),
               "<Note beat: 0/1 dur: 1/1 note: C4 part: 1 staff: 1 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n"
               "<Note beat: 0/1 dur: 1/2 note: D4 part: 1 staff: 1 voice: 2>\n"
               "<Note beat: 1/2 dur: 1/2 note: E4 part: 1 staff: 1 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n"
               "<Note beat: 0/1 dur: 1/2 note: F4 part: 1 staff: 1 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n");
    // In measure 2 voice 1 has no note, only the forward of 1/1. It gets a rest of that length
    // with staff 0, so the voice still has an item in that measure and stays in step with the
    // others.
    EXPECT_EQ (r.voice (0),
               "<Note beat: 0/1 dur: 1/1 note: C5 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n"
               "<Note beat: 0/1 dur: 1/1 note: R part: 1 staff: 0 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n"
               "<Note beat: 0/1 dur: 1/1 note: F5 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
}

TEST (MusicXmlReader, Barlines)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> measures;
        // One entry for each measure, because a barline on the left of a measure makes no item of
        // its own.
        std::vector<int> types; // barline types of voice 1, measure by measure; empty: refused
        const char* messages;
    };
    const std::string n = note ("C4", 4, whole);
    const std::string endRepeat = "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>";
    const std::string startRepeat = "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/></barline>";
    // A left barline is merged into the barline that closed the measure before. A plain one before
    // a forward repeat becomes 11, and a backward repeat before it becomes 13. In the first
    // measure there is nothing to merge with, and after light-light no combination is known, so
    // both are refused.
    const Case cases[] = {
        { "forward repeat after backward", { n + endRepeat, startRepeat + n }, { 13, 1 }, "" },
        { "left barline after a regular one", { n, startRepeat + n }, { 11, 1 }, "" },
        { "bar styles", { n + "<barline><bar-style>light-light</bar-style></barline>",
                          n + "<barline><bar-style>light-heavy</bar-style></barline>",
                          n + "<barline><bar-style>none</bar-style></barline>" }, { 7, 8, 1 }, "" },
        { "an ending drops the barline", { n + "<barline><bar-style>light-heavy</bar-style><ending number=\"1\" type=\"stop\">1.</ending></barline>" },
          { 1 }, "Warning: MusicXML in part P1 measure 1: Failed to parse barline ending 1.." },
        { "left barline in the first measure", { startRepeat + n }, {},
          "Error: MusicXML in part P1 measure 1: Explicit left-side barlines in first measures are unsupported." },
        { "left after another type", { n + "<barline><bar-style>light-light</bar-style></barline>", startRepeat + n }, {},
          "Error: MusicXML in part P1 measure 2: Unknown adjacent barline combination encountered." },
        { "middle barline", { "<barline location=\"middle\"/>" + n }, {},
          "Error: MusicXML in part P1 measure 1: Barlines inside measures (middle) are not supported." },
        { "dashed style", { n + "<barline><bar-style>dashed</bar-style></barline>" }, { 1 },
          "Warning: MusicXML in part P1 measure 1: Failed to parse barstyle dashed." },
    };
    for (const auto& c : cases)
    {
        const auto r = read (c.measures);
        // Checked before the branch, so a refused row has its error compared as well.
        EXPECT_EQ (r.messages, c.messages) << c.name;
        // An empty list marks a refused row. Going on from here would index an empty list of
        // parts.
        if (c.types.empty())
        {
            EXPECT_TRUE (r.parts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ (r.parts.size(), 1u) << c.name;
        std::vector<int> types;
        const VoiceData& v = *r.parts[0]->voiceAt (0);
        for (int i = 0; i < v.itemCount(); ++i)
            if (auto* b = dynamic_cast<BarlineData*> (v.itemAt (i)))
                types.push_back (b->type);
        // A barline that cannot be read leaves the plain type 1 that closes a measure anyway. The
        // row with an ending shows this: light-heavy alone gives 8, but with an ending the style
        // is lost too and the result is 1. The two periods in its message are the ending's text
        // "1." and the end of the sentence.
        EXPECT_EQ (types, c.types) << c.name;
    }
}

TEST (MusicXmlReader, RefusedNotations)
{
    struct Case
    {
        std::string notations;
        const char* message;
    };
    const std::string tuplet = "<tuplet type=\"start\"/>";
    // A second level is found in two ways: two tuplet elements on one note, even if they are a
    // start and a stop, or a number of 2 on a single element without any level 1 around it.
    const Case cases[] = {
        { tuplet + "<tuplet type=\"stop\"/>",
          "Error: MusicXML in part P1 measure 1: Found 2 levels of tuplet elements. Veltrana will not import scores that include nested tuplets." },
        { "<tuplet number=\"2\" type=\"start\"/>",
          "Error: MusicXML in part P1 measure 1: Found 2 levels of tuplet elements. Veltrana will not import scores that include nested tuplets." },
        { "<tuplet type=\"start\"><tuplet-actual><tuplet-number>3</tuplet-number><tuplet-dot/></tuplet-actual></tuplet>",
          "Error: MusicXML in part P1 measure 1: Found tuplet-dot element. Veltrana will not import scores tuplets with dotted types." },
    };
    for (const auto& c : cases)
    {
        // The note itself is valid, so the refusal comes from the notations alone.
        const auto r = read ({ note ("C4", 4, whole + "<notations>" + c.notations + "</notations>") });
        EXPECT_TRUE (r.parts.empty()) << c.notations;
        EXPECT_EQ (r.messages, c.message) << c.notations;
    }
}

TEST (MusicXmlReader, TupletsAndTimeModification)
{
    const std::string triplet = "<type>eighth</type><time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
    // With 3 divisions to the quarter each triplet eighth is 1/12, and three of them fill 1/4. The
    // dotted half of 9 units is 9/12, or 3/4, and completes the measure.
    const auto r = read ({ "<attributes><divisions>3</divisions></attributes>"
                           + note ("C4", 1, triplet + "<notations><tuplet type=\"start\" bracket=\"yes\"/></notations>")
                           + note ("D4", 1, triplet) + note ("E4", 1, triplet + "<notations><tuplet type=\"stop\"/></notations>")
                           + note ("F4", 9, "<type>half</type><dot/>") });
    ASSERT_EQ (r.parts.size(), 1u) << r.messages;
    EXPECT_EQ (r.voice (0),
               "<Note beat: 0/1 dur: 1/12 note: C4 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/12 dur: 1/12 note: D4 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/6 dur: 1/12 note: E4 part: 1 staff: 1 voice: 1>\n"
               "<Note beat: 1/4 dur: 3/4 note: F4 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
    const auto* first = dynamic_cast<NoteData*> (r.parts[0]->voiceAt (0)->itemAt (0));
    // The printed item shows only the resulting length, so the tuplet start and the 3 in 3:2 are
    // looked up in the rhythm record.
    EXPECT_TRUE (first->rhythm.tupletStart);
    EXPECT_EQ (first->rhythm.actualNotes, 3);

    const auto dotted = read ({ note ("C4", 4, whole + "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                                                       "<normal-type>half</normal-type><normal-dot/></time-modification>") });
    // A dotted normal type refuses the whole part, just as a tuplet-dot inside notations does.
    EXPECT_TRUE (dotted.parts.empty());
    EXPECT_EQ (dotted.messages, "Error: MusicXML in part P1 measure 1: Found normal-dot element. Veltrana will not import scores tuplets with dotted types.");
}

TEST (MusicXmlReader, TempoMarks)
{
    // Kept in the test instead of going through read(), because the tempo in its info is checked
    // after reading.
    MusicXmlDocument doc;
    const auto parts = readScore (doc, score ({ "<direction><direction-type><words>Allegro</words></direction-type>"
                                                "<direction-type><words>assai</words></direction-type><sound tempo=\"132\"/></direction>"
                                                + note ("C4", 4, whole),
                                                "<sound tempo=\"60\"/>" + note ("C4", 4, whole) }));
    ASSERT_EQ (parts.size(), 1u) << messagesText (doc);
    // The score's tempo is the first one met. The 60 of the second measure becomes an item but
    // does not replace it.
    EXPECT_EQ (doc.info.tempo, 132);
    // The two words elements are joined with a space into one marking. A sound element that stands
    // directly in the measure makes a tempo item too, with an empty marking. Both come before the
    // note they precede in the file.
    EXPECT_EQ (itemsText (*parts[0]->voiceAt (0)),
               "<Tempo type: 132 marking: 'Allegro assai' part: 1 staff: 1>\n"
               "<Note beat: 0/1 dur: 1/1 note: C4 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n"
               "<Tempo type: 60 marking: '' part: 1 staff: 1>\n"
               "<Note beat: 0/1 dur: 1/1 note: C4 part: 1 staff: 1 voice: 1>\n"
               "<Barline type: standard-barline part: 1 staff: 1>\n");
}

TEST (MusicXmlReader, StavesAndVoicesAreNumberedAcrossParts)
{
    // Built by hand because score() wraps measures into a single part and this needs two.
    std::string text = doctype();
    text += "<score-partwise><part-list><score-part id=\"A\"><part-name>A</part-name></score-part>"
            "<score-part id=\"B\"><part-name>B</part-name></score-part></part-list>"
            "<part id=\"A\"><measure number=\"1\">"
            + note ("C5", 4, voice (1) + whole + "<staff>1</staff>") + backup (4)
            + note ("C3", 4, voice (5) + whole + "<staff>2</staff>") + "</measure></part>"
            "<part id=\"B\"><measure number=\"1\">" + note ("C4", 4, whole) + "</measure></part></score-partwise>";
    MusicXmlDocument doc;
    const auto parts = readScore (doc, text);
    ASSERT_EQ (parts.size(), 2u) << messagesText (doc);
    // The file's own numbers are replaced by a running count: voices 1 and 5 of the first part
    // become 1 and 2. The second part goes on at 3 for both its staff and its voice instead of
    // starting again at 1.
    EXPECT_EQ (parts[0]->staffNumbers, (std::vector<std::int32_t> { 1, 2 }));
    EXPECT_EQ (parts[0]->voiceNumbers, (std::vector<std::int32_t> { 1, 2 }));
    EXPECT_EQ (parts[1]->staffNumbers, (std::vector<std::int32_t> { 3 }));
    EXPECT_EQ (parts[1]->voiceNumbers, (std::vector<std::int32_t> { 3 }));
    EXPECT_EQ (itemsText (*parts[0]->voiceAt (1)),
               "<Note beat: 0/1 dur: 1/1 note: C3 part: 1 staff: 2 voice: 2>\n"
               "<Barline type: standard-barline part: 1 staff: 0>\n");
    EXPECT_EQ (countVoices (parts), 3);
}

TEST (MusicXmlReader, MoreThanSixtyFourVoicesInAPartAreRefused)
{
    // The last count that is accepted and the first that is refused, so a limit that is off by one
    // shows up.
    for (const int voices : { 64, 65 })
    {
        std::string measure;
        // Each voice but the last is followed by a backup to 0, so all of them start together and
        // the measure stays 1/1 long.
        for (int v = 1; v <= voices; ++v)
            measure += note ("C4", 4, voice (v) + whole) + (v < voices ? backup (4) : "");
        const auto r = read ({ measure });
        if (voices == 64)
        {
            ASSERT_EQ (r.parts.size(), 1u) << r.messages;
            EXPECT_EQ (r.parts[0]->voiceCount(), 64);
        }
        else
        {
            EXPECT_TRUE (r.parts.empty());
            EXPECT_EQ (r.messages, "Error: MusicXML in part P1 measure 1: Found more than 64 voices in one part. "
                                   "Veltrana will not import parts with more voices.");
        }
    }
}

TEST (MusicXmlReader, MoreThanSixtyFourStavesInAPartAreRefused)
{
    for (const int staves : { 64, 65 })
    {
        std::string measure;
        // The notes name no voice, so they all fall into one while the staff changes. This keeps
        // the limit on voices out of play.
        for (int s = 1; s <= staves; ++s)
            measure += note ("C4", 4, whole + "<staff>" + std::to_string (s) + "</staff>") + (s < staves ? backup (4) : "");
        const auto r = read ({ measure });
        if (staves == 64)
        {
            ASSERT_EQ (r.parts.size(), 1u) << r.messages;
            EXPECT_EQ (r.parts[0]->staffCount(), 64);
            // The staves are counted apart from the voices: 64 staves with a single voice between
            // them.
            EXPECT_EQ (r.parts[0]->voiceCount(), 1);
        }
        else
        {
            EXPECT_TRUE (r.parts.empty());
            EXPECT_EQ (r.messages, "Error: MusicXML in part P1 measure 1: Found more than 64 staves in one part. "
                                   "Veltrana will not import parts with more staves.");
        }
    }
}

TEST (MusicXmlReader, NoteAndDurationWarningsAndErrors)
{
    struct Case
    {
        std::string measure;
        const char* message;
        bool refused;
    };
    // A fault in one note or beam is a warning and the part is kept. An unknown note type,
    // divisions of 0 or a backup of 0 refuse the part. A duration of 0 is therefore judged by its
    // element: a warning in a note, an error in a backup.
    const Case cases[] = {
        { note ("C4", 0, whole), "Warning: MusicXML in part P1 measure 1: Unrecognized note duration element 0.", false },
        { note ("C4", 4, "<type>crotchet</type>"), "Error: MusicXML in part P1 measure 1: Unrecognized note type element crotchet.", true },
        { note ("C4", 1, quarter + "<beam number=\"7\">begin</beam>"), "Warning: MusicXML in part P1 measure 1: Unrecognized beam number 7.", false },
        { note ("C4", 1, quarter + "<beam number=\"1\">sideways</beam>"), "Warning: MusicXML in part P1 measure 1: Failed to parse beam style sideways.", false },
        { "<note><pitch><step>C</step><octave>12</octave></pitch><duration>4</duration></note>",
          "Warning: MusicXML in part P1 measure 1: Unrecognized note name C12.", false },
        { "<attributes><divisions>0</divisions></attributes>", "Error: MusicXML in part P1 measure 1: Unrecognized divisions value 0.", true },
        { note ("C4", 4, whole) + backup (0), "Error: MusicXML in part P1 measure 1: Invalid duration inside a backup or forward element 0.", true },
    };
    for (const auto& c : cases)
    {
        const auto r = read ({ c.measure });
        EXPECT_EQ (r.messages, c.message) << c.measure;
        // Compared for each row besides the message, so that a warning which also drops the part
        // would be noticed.
        EXPECT_EQ (r.parts.empty(), c.refused) << c.measure;
    }
}

TEST (MusicXmlReader, UnvalidatedInputIsNeverReadThroughAnAbsentChild)
{
    struct Case
    {
        std::string measure;
        const char* message;
    };
    // What is absent reads as empty text: a pitch without children gives the name "", and the
    // message then shows just its closing period. The rows with an empty message have to pass in
    // silence: two rests with huge durations, and a tuplet and time modification without their
    // numbers. A tempo of "fast" brings no message either.
    const Case cases[] = {
        { "<note><pitch><step>C</step></pitch><duration>4</duration></note>", "Warning: MusicXML in part P1 measure 1: Unrecognized note name C." },
        { "<note><pitch/><duration>4</duration></note>", "Warning: MusicXML in part P1 measure 1: Unrecognized note name ." },
        { "<note><pitch><step>C</step><alter>1</alter></pitch><duration>4</duration></note>", "Warning: MusicXML in part P1 measure 1: Unrecognized note name Cs." },
        { "<note><rest/></note>", "Warning: MusicXML in part P1 measure 1: Note element without a duration or type element." },
        { "<note><duration>4</duration></note>", "Warning: MusicXML in part P1 measure 1: Note element without a pitch or rest element." },
        { "<backup/>", "Error: MusicXML in part P1 measure 1: Missing a duration element inside a backup or forward element. This should not happen!" },
        { "<forward><duration>x</duration></forward>", "Error: MusicXML in part P1 measure 1: Invalid duration inside a backup or forward element x." },
        { "<note><rest/><duration>99999999999999</duration></note><note><rest/><duration>2147483647</duration></note>", "" },
        { "<note><rest/><duration>4</duration><notations><tuplet><tuplet-actual/></tuplet></notations><time-modification/></note>", "" },
        { "<direction><sound/></direction><sound tempo=\"fast\"/><barline><repeat/></barline>",
          "Warning: MusicXML in part P1 measure 1: Failed to parse barline repeat ." },
    };
    // Only the messages are compared here, as the rows mix warnings with errors. Reaching the
    // comparison at all shows that the missing child was not followed.
    for (const auto& c : cases)
    {
        const auto r = read ({ c.measure }, false);
        EXPECT_EQ (r.messages, c.message) << c.measure;
    }
}

TEST (MusicXmlReader, MapToIndexAndIntegers)
{
    struct MapCase
    {
        std::vector<std::int32_t> list;
        std::int32_t number, expected;
    };
    // The first element is a base and the rest are the numbers seen so far. The answer is the base
    // plus the place of the number among them, counted from 0: in { 5, 1, 2 } the 2 is in place 1
    // and gives 6. A number that is not there gives the base, a repeated one counts at its first
    // place, and an empty list gives 0.
    const MapCase maps[] = {
        { { 5 }, 1, 5 }, { { 5, 1, 2 }, 1, 5 }, { { 5, 1, 2 }, 2, 6 }, { { 5, 1, 2 }, 3, 5 },
        { { 5, 0, 3 }, 3, 6 }, { { 5, 2, 2 }, 2, 5 }, { {}, 1, 0 },
    };
    for (const auto& m : maps)
        EXPECT_EQ (MusicXmlDocument::mapToIndex (m.list, m.number), m.expected) << m.number;

    struct IntCase
    {
        const char* text;
        std::int32_t expected;
    };
    // Leading spaces and a sign are accepted, and reading stops at the first character that is not
    // a digit, so "1.5" gives 1 and "abc" gives 0. Values out of range stop at the 32-bit limits
    // instead of wrapping. The lowest one is written as a subtraction because 2147483648 does not
    // fit in an int.
    const IntCase ints[] = {
        { "12", 12 }, { "  7", 7 }, { "+3", 3 }, { "-4", -4 }, { "", 0 }, { "abc", 0 }, { "12abc", 12 },
        { "99999999999999999999", 2147483647 }, { "-99999999999", -2147483647 - 1 }, { "1.5", 1 },
    };
    for (const auto& i : ints)
        EXPECT_EQ (MusicXmlDocument::readInteger (i.text), i.expected) << i.text;
}

TEST (MusicXmlReader, ReportsNameThePartAndMeasureOnlyInsideAPart)
{
    // No part has been read by this document, so the messages have no "in part P1 measure 1"
    // between the prefix and the text. They come out in the order they were reported, with a line
    // break between them and none at the end.
    MusicXmlDocument doc;
    doc.reportError ("outside");
    doc.reportWarning ("note");
    EXPECT_EQ (messagesText (doc), "Error: MusicXML: outside\nWarning: MusicXML: note");
}
