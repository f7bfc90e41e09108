/*
 * Runs scores through the sonority parser, or feeds events straight to its builder, and checks the
 * records that result: which notes sound together, their onset, stress, key change, links and
 * chord. The parser tests go through Checked, which keeps the analysis and the captured output of
 * a walk. The builder tests follow a fixed order instead: init with the target list, begin with
 * the voice ids, then addEvent once per moment. The last tests cover the lifetime of shared notes
 * and what survives a reset.
 */
#include "WalkFixtures.h"

#include "analysis/GraphToSonorityParser.h"
#include "analysis/MetricStress.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace walktest;

namespace
{
// A harmony analysis with its tables, filled by one walk of the sonority parser.
struct Checked
{
    // Both tables must stay declared before the analysis: members are initialised in declaration
    // order, and the tables are filled while the analysis is being constructed.
    ChordDefinitionTable table;
    DegreeChordTable degrees;
    HarmonyAnalysis analysis;
    std::string printed;

    // Each comma expression first fills its table and then yields it as the argument, so the
    // analysis never receives an empty one.
    explicit Checked (AnalysisOptions options = {})
        : analysis ((buildChordRecognitionTable (table), table), (buildChordCodeTable (degrees), degrees), options)
    {
    }

    // Resets first, so a repeated walk does not add to earlier records. Standard output is
    // captured around the parser because its diagnostics are printed, not returned; Google Test
    // allows one capture at a time, so a caller must not have one open.
    void walk (const menc::Music& music)
    {
        analysis.reset();
        testing::internal::CaptureStdout();
        mtw::GraphToSonorityParser parser (music, analysis);
        parser.walk();
        printed = testing::internal::GetCapturedStdout();
    }

    const SonorityList& sonorities() const { return analysis.getSonorities(); }
};

// Keeps the stored order, so comparisons check the order of the notes as well as which voices are
// present.
std::vector<std::int32_t> voicesOf (const Sonority& s)
{
    std::vector<std::int32_t> ids;
    for (const auto& n : s.noteList())
        ids.push_back (n->voice);
    return ids;
}

menc::NoteData* noteRecord (std::int32_t voice, const char* pitch, Ratio beat, Ratio duration)
{
    auto* n = new menc::NoteData();
    n->voice = voice;
    n->beat = beat;
    n->setDuration (duration);
    n->setPitch (PitchWord::parse (pitch));
    return n;
}
} // namespace

TEST (SonorityParser, TextureDecidesChecksAndNonHarmonicToneClassification)
{
    struct Case { const char* upper; const char* lower; bool storedSwitch; bool expected; };
    // The first row stores the switch as off and still expects it on; the last two store it as on
    // and expect it off. The texture therefore overrides the stored value in both directions.
    const Case cases[] = {
        { "E5 D5", "C4 B3", false, true },      // one note per token: on whatever is stored
        { "E5 D5", "C4 B3", true, true },
        { "E5 D5+F5", "C4 B3", true, false },   // one token with two notes
        { "E5 D5", "C4+G4 B3", true, false },
    };
    for (const Case& c : cases)
    {
        auto m = oneStaff (2);
        line (m, 1, 1, Ratio (0), Ratio (1, 2), c.upper);
        line (m, 2, 1, Ratio (0), Ratio (1, 2), c.lower);
        BuiltScore built (m.score);
        AnalysisOptions options;
        options.classifyNonHarmonicTones = c.storedSwitch;
        Checked checked (options);
        checked.walk (built.music);
        EXPECT_EQ (hasChordWithSeveralNotes (built.music), ! c.expected) << c.upper << " / " << c.lower;
        EXPECT_EQ (checked.analysis.checksEnabled(), c.expected) << c.upper << " / " << c.lower;
        // The walk writes its decision back into the options, replacing what the caller stored.
        EXPECT_EQ (checked.analysis.getOptions().classifyNonHarmonicTones, c.expected);
        EXPECT_TRUE (checked.analysis.getOptions().allowModulation);
    }
}

// A staff row that runs in a circle (back to its start, into its middle, or back to the
// island before its last) still gets its answer, with one diagnostic, and the test ends.
TEST (SonorityParser, TextureTestEndsOnAStaffRowRunningInACircle)
{
    for (const char* upper : { "E5 D5 C5 B4 A4", "E5 D5 C5 B4+D5 A4" })
        for (int target : { 0, 2, -1 })
        {
            auto m = oneStaff (2);
            line (m, 1, 1, Ratio (0), Ratio (1, 4), upper);
            line (m, 2, 1, Ratio (0), Ratio (1, 4), "C4 B3 A3 G3 F3");
            BuiltScore built (m.score);
            std::vector<graph::Node*> row;
            // The row has to be collected before the extra link is added; afterwards this loop
            // would never reach a null node.
            for (graph::Node* node = built.music.getTop(); node != nullptr;
                 node = node->next (graph::PartWiseLink, graph::forward))
                row.push_back (node);
            // Makes sure that row[2] and the last but one entry exist before they are used as
            // targets.
            ASSERT_GE (row.size(), 4u);
            graph::Node* to = target < 0 ? row[row.size() - 2] : row[std::size_t (target)];
            // Closes the circle: from here on, following the links forward from the top does not
            // end by itself.
            row.back()->addLink (to, graph::PartWiseLink, graph::forward);

            testing::internal::CaptureStdout();
            const bool several = hasChordWithSeveralNotes (built.music);
            const std::string printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ (several, std::string (upper).find ('+') != std::string::npos) << upper << " " << target;
            // With a chord in the row the answer can be known before the circle is noticed, so the
            // message is demanded only when there is none.
            if (! several)
            {
                const std::string error = "Error: the islands of a staff row run in a circle";
                ASSERT_NE (printed.find (error), std::string::npos) << target;
                // The second search starts one character after the first match, so finding nothing
                // proves that the message was printed once, not once per round.
                EXPECT_EQ (printed.find (error, printed.find (error) + 1), std::string::npos) << target;
            }
        }
}

TEST (SonorityParser, AHeldNoteIsOneRecordSharedByEverySonorityItSpans)
{
    auto m = oneStaff (2);
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "E5 D5 C5 B4");
    line (m, 2, 1, Ratio (0), Ratio (1), "C4");
    BuiltScore built (m.score);
    Checked checked;
    checked.walk (built.music);

    const auto& s = checked.sonorities();
    ASSERT_EQ (s.size(), 4u);
    // The whole note C4 of voice 2. The first record's pointer serves as the reference for the
    // other three.
    const SonorityNote* whole = s[0]->note (0);
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole->voice, 2);
    EXPECT_EQ (whole->duration, Ratio (1));
    EXPECT_NE (whole->node, nullptr);
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        EXPECT_EQ (s[i]->index(), int (i));
        // Compares addresses, not values: an equal copy of the note in a later record would fail
        // here.
        EXPECT_EQ (s[i]->note (0), whole);
        // Onsets follow the quarter notes of the upper voice: 0, 1/4, 1/2 and 3/4, although C4
        // starts only at 0.
        EXPECT_EQ (s[i]->onset(), Ratio (int (i), 4));
        EXPECT_NE (s[i]->island(), nullptr);
        EXPECT_EQ (voicesOf (*s[i]), (std::vector<std::int32_t> { 2, 1 }));
        if (i > 0)
        {
            EXPECT_EQ (s[i]->previous(), s[i - 1].get());
            EXPECT_EQ (s[i - 1]->next(), s[i].get());
        }
    }
    EXPECT_EQ (s.front()->previous(), nullptr);
    EXPECT_EQ (s.back()->next(), nullptr);
    EXPECT_EQ (s[0]->metricStress(), 5);
    EXPECT_EQ (s[2]->metricStress(), 4);
    EXPECT_FALSE (s[0]->hasChord()); // the recognition table holds no bare thirds
    EXPECT_FALSE (s[0]->isRest());
}

TEST (SonorityParser, EveryRecordOfAFourVoiceChoraleHoldsFourNotesHighestVoiceFirst)
{
    BuiltScore built (scoretest::chorale (3));
    Checked checked;
    checked.walk (built.music);
    ASSERT_EQ (checked.sonorities().size(), 18u);
    for (const auto& s : checked.sonorities())
    {
        // The same four ids in each record mean that no voice is dropped, doubled or moved to
        // another position on the way.
        EXPECT_EQ (voicesOf (*s), (std::vector<std::int32_t> { 4, 3, 2, 1 }));
        EXPECT_FALSE (s->isRest());
        EXPECT_FALSE (s->isMotionBreak());
    }
    // The three-note chord C4 E4 G4 gives the same value in a later test, so the doubled C does
    // not change the code.
    EXPECT_EQ (checked.sonorities()[0]->chord().getBits0To11(), 1539u); // C E G C
    EXPECT_EQ (checked.analysis.getFirstMeter(), MeterKind::fourFour);
    EXPECT_EQ (checked.analysis.getFirstKey(), 24);
    // The word belongs to the error for a voice count mismatch, so its absence means that no
    // record had a note too many or too few.
    EXPECT_EQ (checked.printed.find ("monophonic"), std::string::npos);
}

TEST (SonorityParser, AVoiceWithNothingSoundingGetsAFilledInRest)
{
    auto m = oneStaff (2);
    line (m, 1, 1, Ratio (0), Ratio (1, 2), "E5 D5");
    // Voice 2 ends after a half note while voice 1 goes on, which leaves it with nothing at 1/2.
    line (m, 2, 1, Ratio (0), Ratio (1, 2), "C5");
    BuiltScore built (m.score);
    Checked checked;
    checked.walk (built.music);
    const auto& s = checked.sonorities();
    ASSERT_EQ (s.size(), 2u);
    const SonorityNote* filled = s[1]->note (0);
    ASSERT_NE (filled, nullptr);
    EXPECT_TRUE (filled->pitch.isRest());
    EXPECT_EQ (filled->voice, 2);
    // A filled-in rest has no counterpart in the score, hence no node; code that follows a note
    // back to the graph must expect null. Its onset and duration are those of the gap, 1/2 and
    // 1/2.
    EXPECT_EQ (filled->node, nullptr);
    EXPECT_EQ (filled->onset, Ratio (1, 2));
    EXPECT_EQ (filled->duration, Ratio (1, 2));
    // One silent voice is enough for hasRest, while isRest needs the whole record to be silent.
    EXPECT_TRUE (s[1]->hasRest());
    EXPECT_FALSE (s[1]->isRest()); // D5 still sounds
}

TEST (SonorityParser, AnUpbeatStartsAtItsFirstNote)
{
    auto m = oneStaff();
    // The single quarter sits on the last beat of a 4/4 measure, with nothing before it.
    line (m, 1, 1, Ratio (3, 4), Ratio (1, 4), "G4");
    m.barline (1, 1);
    line (m, 1, 1, Ratio (0), Ratio (1, 2), "C5 E5");
    BuiltScore built (m.score);
    Checked checked;
    checked.walk (built.music);
    const auto& s = checked.sonorities();
    ASSERT_EQ (s.size(), 3u);
    // The onset is the position in the measure, not 0. The next record then falls at 3/4 + 1/4 =
    // 1, on the downbeat, and gets the stress of one.
    EXPECT_EQ (s[0]->onset(), Ratio (3, 4));
    EXPECT_EQ (s[0]->metricStress(), metricStress (MeterKind::fourFour, Ratio (3, 4)));
    EXPECT_EQ (s[1]->onset(), Ratio (1));
    EXPECT_EQ (s[1]->metricStress(), 5);
}

TEST (SonorityParser, KeySignaturesGoToTheNextRecord)
{
    const KeyCodeValue gMajor = makeKeyCode (9, Mode::major), dMajor = makeKeyCode (10, Mode::major);
    auto m = oneStaff (1, gMajor);
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "G4 A4");
    // Entered between A4 and D5, so the change belongs to record 2, the first one that starts
    // after it.
    m.key (1, 1, dMajor);
    line (m, 1, 1, Ratio (1, 2), Ratio (1, 4), "D5 R");
    BuiltScore built (m.score);
    Checked checked;
    checked.walk (built.music);
    const auto& s = checked.sonorities();
    ASSERT_EQ (s.size(), 4u);
    EXPECT_EQ (s[0]->keyChange(), gMajor);
    // Zero means no change here, not the key in force; a reader has to carry the last nonzero
    // value forward.
    EXPECT_EQ (s[1]->keyChange(), 0);
    EXPECT_EQ (s[2]->keyChange(), dMajor);
    EXPECT_EQ (s[3]->keyChange(), 0);
    // The later change to D major does not replace the first key.
    EXPECT_EQ (checked.analysis.getFirstKey(), gMajor);
    EXPECT_TRUE (s[3]->isRest()); // only a rest sounds
}

TEST (SonorityBuilder, EventsWithoutNotesMoveTheOnsetUnlessTheirDurationIsEmpty)
{
    SonorityList list;
    SonorityBuilder builder;
    builder.init (list, SonorityBuilder::intervalMode, nullptr);
    builder.begin ({ 1 }, true);

    menc::ScoreDataList meterOnly (true);
    meterOnly.add (new menc::MeterData (MeterKind::threeFour, 0, 0));
    // The empty duration leaves the running onset at 0, while the 1/4 passed next moves it.
    // Neither event makes a record, as the list holds a meter and no note, but the meter is still
    // noted.
    builder.addEvent (Ratio(), meterOnly, nullptr);
    EXPECT_EQ (builder.runningOnset(), Ratio (0, 1));
    builder.addEvent (Ratio (1, 4), meterOnly, nullptr);
    EXPECT_EQ (builder.runningOnset(), Ratio (1, 4));
    EXPECT_TRUE (list.empty());
    EXPECT_EQ (builder.firstMeter(), MeterKind::threeFour);
}

TEST (SonorityBuilder, AVoiceCountMismatchIsReportedAndTheRecordKept)
{
    SonorityList list;
    SonorityBuilder builder;
    builder.init (list, SonorityBuilder::noteMode, nullptr);
    builder.begin ({ 1, 2, 3, 4 }, true);
    // Three regular events come first, so the faulty one gets index 3, the number expected in the
    // message.
    for (int i = 0; i < 3; ++i)
    {
        menc::ScoreDataList records (true);
        for (std::int32_t v = 1; v <= 4; ++v)
            records.add (noteRecord (v, "C4", Ratio (i, 4), Ratio (1, 4)));
        builder.addEvent (Ratio (1, 4), records, nullptr);
    }
    menc::ScoreDataList five (true);
    for (std::int32_t v = 1; v <= 5; ++v)
        five.add (noteRecord (v, "E4", Ratio (3, 4), Ratio (1, 4)));

    testing::internal::CaptureStdout();
    builder.addEvent (Ratio (1, 4), five, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The error is only a report: the fifth note stays in the record, and the list still grows to
    // four.
    EXPECT_EQ (printed, "Error: in sonority 3 the monophonic analysis has 4 voices but 5 notes\n");
    ASSERT_EQ (list.size(), 4u);
    // The records were added in rising voice order and come out falling.
    EXPECT_EQ (voicesOf (*list[3]), (std::vector<std::int32_t> { 5, 4, 3, 2, 1 }));
}

TEST (SonorityBuilder, APhraseEndsWhereEveryVoiceHoldsAFermataAndNeverWithoutVoices)
{
    struct Case { std::vector<std::int32_t> voices; std::vector<bool> fermatas; bool voiceMode; bool expected; };
    // The last row guards against an empty test: "each voice has a fermata" holds trivially for no
    // voices, yet must not end a phrase.
    const Case cases[] = {
        { { 1, 2 }, { true, true }, true, true },
        { { 1, 2 }, { true, false }, true, false },
        { { 1, 2 }, { true, true }, false, false }, // only voice mode tracks fermatas
        { {}, { true, true }, true, false },        // no voices, no phrase end
    };
    for (const Case& c : cases)
    {
        SonorityList list;
        SonorityBuilder builder;
        builder.init (list, SonorityBuilder::blankMode, nullptr);
        builder.begin (c.voices, c.voiceMode);
        menc::ScoreDataList records (true);
        // Notes are made from the fermata list, not from the voices, so the row without voices
        // still gets two sounding notes and therefore a record.
        for (std::size_t i = 0; i < c.fermatas.size(); ++i)
        {
            auto* n = noteRecord (std::int32_t (i + 1), "G4", Ratio (0), Ratio (1, 4));
            if (c.fermatas[i])
                n->marks.push_back (769);
            records.add (n);
        }
        // The output is dropped on purpose, as only the record matters here; the capture must
        // still be closed before the next round opens another.
        testing::internal::CaptureStdout();
        builder.addEvent (Ratio (1, 4), records, nullptr);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (list[0]->isMotionBreak(), c.expected) << c.voices.size() << " " << c.voiceMode;
    }
}

TEST (SonorityBuilder, AFinalDoubleBarlineEndsThePhraseOfTheLastSoundingRecord)
{
    SonorityList list;
    SonorityBuilder builder;
    builder.init (list, SonorityBuilder::blankMode, nullptr);
    builder.begin ({ 1 }, true);
    // A sounding record followed by a silent one, so that the last record and the last sounding
    // record differ.
    const char* pitches[] = { "C4", "R" };
    for (int i = 0; i < 2; ++i)
    {
        menc::ScoreDataList records (true);
        records.add (noteRecord (1, pitches[i], Ratio (i, 4), Ratio (1, 4)));
        builder.addEvent (Ratio (1, 4), records, nullptr);
    }
    menc::ScoreDataList plain (true), final (true);
    plain.add (new menc::BarlineData (Barline::standard, 0, 0));
    final.add (new menc::BarlineData (Barline::finalDouble, 0, 0));
    builder.addEvent (Ratio (0, 1), plain, nullptr);
    // A barline makes no record of its own, and a standard one ends no phrase.
    ASSERT_EQ (list.size(), 2u);
    EXPECT_FALSE (list[0]->isMotionBreak());
    builder.addEvent (Ratio (0, 1), final, nullptr);
    // The mark goes back past the silent record 1 to C4 in record 0.
    EXPECT_TRUE (list[0]->isMotionBreak());
    EXPECT_FALSE (list[1]->isMotionBreak()); // silent
}

TEST (SonorityBuilder, WithoutVoicesOnlySoundingNotesMakeRecordsLowestFirst)
{
    auto m = oneStaff();
    // Tokens with several notes give a texture without separate voices. The notes are written out
    // of order to show that the record sorts them: G4+C4+E4 becomes C4 E4 G4.
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "G4+C4+E4 R C4+E4+A4 R");
    BuiltScore built (m.score);
    Checked checked;
    checked.walk (built.music);
    const auto& s = checked.sonorities();
    ASSERT_EQ (s.size(), 2u); // the rests make no record
    EXPECT_FALSE (checked.analysis.checksEnabled());
    std::vector<PitchWord> pitches;
    s[0]->collectPitches (pitches);
    EXPECT_EQ (pitchListText (pitches), "C4 E4 G4");
    EXPECT_EQ (s[0]->chord().getBits0To11(), 1539u);
    EXPECT_EQ (s[0]->rootPitchClass(), PitchWord::parse ("C4").pitchClass());
    EXPECT_EQ (s[1]->chord().getBits0To11(), 1538u); // A minor in first inversion
    // The skipped rest still takes its time: 1/4 for the first chord plus 1/4 of rest.
    EXPECT_EQ (s[1]->onset(), Ratio (1, 2));
}

TEST (SonorityBuilder, SharedNotesAreFreedOnceWhateverOrderTheRecordsGoIn)
{
    auto m = oneStaff (2);
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "E5 D5 C5 B4");
    line (m, 2, 1, Ratio (0), Ratio (1), "C4");
    BuiltScore built (m.score);
    // The records are linked to their neighbours, so the shuffled orders also destroy records
    // whose previous or next one is already gone.
    const std::vector<std::vector<int>> orders = { { 0, 1, 2, 3 }, { 3, 2, 1, 0 }, { 1, 3, 0, 2 }, { 2, 0, 3, 1 } };
    for (const auto& order : orders)
    {
        Checked checked;
        checked.walk (built.music);
        auto& list = checked.analysis.getSonorities();
        ASSERT_EQ (list.size(), 4u);
        // A weak pointer watches the shared C4 without keeping it alive; a shared one would hide a
        // missing release.
        std::weak_ptr<SonorityNote> whole = list[0]->noteList()[0];
        std::vector<std::unique_ptr<Sonority>> held;
        // Moving the records out lets the test choose the order of destruction. What stays in the
        // list are null pointers, which clear removes without freeing a note.
        for (auto& s : list)
            held.push_back (std::move (s));
        list.clear();
        for (std::size_t k = 0; k < order.size(); ++k)
        {
            // Checked before each release: as long as one record is left, it must keep the note
            // alive. After the fourth release nothing may hold it.
            EXPECT_FALSE (whole.expired());
            held[std::size_t (order[k])].reset();
        }
        EXPECT_TRUE (whole.expired());
    }
}

TEST (SonorityParser, EachWalkNamesItsOwnVoices)
{
    BuiltScore built (scoretest::chorale (1));
    Checked checked;
    checked.walk (built.music);
    // A copy, so the second walk cannot change the value it is compared with.
    const auto first = checked.analysis.getVoiceIds();
    EXPECT_EQ (first.size(), 4u);
    checked.walk (built.music);
    // The ids are replaced, not appended; otherwise the second walk would leave eight.
    EXPECT_EQ (checked.analysis.getVoiceIds(), first);
    // Names count from the opposite end of the id list: index 0 gives the last id. An index past
    // the end, here 4, gives "0".
    EXPECT_EQ (checked.analysis.voiceName (0), juce::String (first.back()));
    EXPECT_EQ (checked.analysis.voiceName (4), "0");
}

TEST (HarmonyAnalysis, ResetEmptiesTheResultsButKeepsTheWalksFlags)
{
    auto m = oneStaff (2);
    line (m, 1, 1, Ratio (0), Ratio (1, 2), "E5 D5");
    line (m, 2, 1, Ratio (0), Ratio (1, 2), "C4 B3");
    m.score.info.title = "Two";
    // The number is stored as text in the score and read back as the integer 7.
    m.score.info.number = "7";
    BuiltScore built (m.score);
    Checked checked;
    checked.walk (built.music);
    // The assessment type and the two entries are set by hand, so that reset has something to
    // clear beyond what the walk filled in.
    checked.analysis.setAssessmentType (273);
    checked.analysis.getEntries().resize (2);
    EXPECT_EQ (checked.analysis.getTitle(), "Two");
    EXPECT_EQ (checked.analysis.getNumber(), 7);
    EXPECT_TRUE (checked.analysis.isAssessed());

    checked.analysis.reset();
    EXPECT_TRUE (checked.analysis.getSonorities().empty());
    EXPECT_TRUE (checked.analysis.getEntries().empty());
    EXPECT_EQ (checked.analysis.getTitle(), "");
    EXPECT_EQ (checked.analysis.getNumber(), 0);
    EXPECT_EQ (checked.analysis.getFirstKey(), 0);
    EXPECT_EQ (checked.analysis.getFirstMeter(), 0);
    EXPECT_FALSE (checked.analysis.isAssessed());
    // The result of the texture test and the voice ids outlive the reset, so after it they still
    // describe the last walk and do not show that the analysis is empty.
    EXPECT_TRUE (checked.analysis.checksEnabled());
    EXPECT_EQ (checked.analysis.getVoiceIds().size(), 2u);
}
