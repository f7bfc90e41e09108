/*
 * Runs ScoreGenerator's pitch, interval and chord builders on seeded RandomSource objects and
 * checks the menc::Score each one returns. Item order, clefs, barlines and pitches are read back
 * from the voices, while titles, analyses and stem directions come from score.info. Later tests
 * pass a built score to insertIntoDocument, where RecordingWindow keeps the music it is given, and
 * send an alert to RecordingShell, which stores it. Because the seed fixes the outcome, several
 * tests repeat their checks over a range of seeds.
 */
#include "GeneratorTestSupport.h"

#include "analysis/graph/AnalysisToken.h"
#include "document/DocumentShell.h"
#include "document/NullDocumentShell.h"
#include "document/ViewBase.h"
#include "generators/ScoreGenerator.h"
#include "music/Music.h"

#include <gtest/gtest.h>

#include <set>

using namespace generatortest;

namespace
{
// Having more than one clef here matters to the test that forbids consecutive repeats: with a
// single clef and a new clef in each measure, a repeat could not be avoided.
const std::vector<ClefCode> builderTrebleBassAlto { Clef::treble, Clef::bass, Clef::alto };

// The types keep the order of the voice, so the last element belongs to the closing barline and a
// whole-vector comparison also fixes the number of measures.
std::vector<BarlineCode> barlineTypes (const menc::VoiceData& voice)
{
    std::vector<BarlineCode> types;
    for (const auto* b : itemsOf<menc::BarlineData> (voice))
        types.push_back (b->type);
    return types;
}

// The clef in force for each note of a one-staff voice.
std::vector<ClefCode> clefPerNote (const menc::VoiceData& voice)
{
    std::vector<ClefCode> clefs;
    // A note that comes before any clef is recorded with 0.
    ClefCode current = 0;
    for (int i = 0; i < voice.itemCount(); ++i)
    {
        // A clef counts from its own position onward, so the items must be walked in order. Notes
        // flagged as chord tones belong to the note before them and are skipped, which gives one
        // entry per chord rather than one per pitch. The clef's staff is not looked at, hence the
        // limit to one staff.
        if (auto* clef = dynamic_cast<const menc::ClefData*> (voice.itemAt (i)))
            current = clef->type;
        else if (auto* note = dynamic_cast<const menc::NoteData*> (voice.itemAt (i)); note != nullptr && ! note->chord)
            clefs.push_back (current);
    }
    return clefs;
}
} // namespace

TEST (ScoreSkeleton, FourItemsWithOneClefOpenWithClefKeyMeterAndCloseEachMeasure)
{
    RandomSource random (3);
    auto score = ScoreGenerator::generatePitches (0, 4, 1, builderTrebleBassAlto, false, random);
    // The builders return null when they have nothing to write, so the pointer is asserted before
    // it is dereferenced; an EXPECT would carry on and crash.
    ASSERT_NE (score, nullptr);
    ASSERT_EQ (score->parts.size(), 1u);
    const menc::PartData& part = *score->parts.front();
    EXPECT_EQ (part.number, 1);
    EXPECT_EQ (part.name, "Piano");
    EXPECT_EQ (part.instrument, 64);
    const auto& voice = firstVoice (*score);
    // Clef, key and meter appear once, followed by a note and a barline for each of the four
    // items.
    EXPECT_EQ (itemLetters (voice), "CKMNBNBNBNB");
    // Four measures give three inner barlines of type 1 and a single closing barline of type 8.
    EXPECT_EQ (barlineTypes (voice), (std::vector<BarlineCode> { 1, 1, 1, 8 }));
    EXPECT_EQ (itemsOf<menc::KeyData> (voice).front()->type, 24);
    EXPECT_EQ (itemsOf<menc::MeterData> (voice).front()->type, 8);
    for (const auto* note : notesOf (voice))
    {
        // Beats restart in each measure: a note of duration 1 fills its measure, so all four notes
        // sit at beat 0 instead of at 0, 1, 2 and 3.
        EXPECT_EQ (note->beat, Ratio (0));
        EXPECT_EQ (note->duration(), Ratio (1));
        // With 1 as the third argument, single accidentals may occur but double ones may not; the
        // range test below passes 0 and expects naturals throughout.
        EXPECT_NE (note->pitch().accidental(), Accidental::doubleFlat);
        EXPECT_NE (note->pitch().accidental(), Accidental::doubleSharp);
    }
    EXPECT_EQ (score->beamStyle, 2);
}

// When the first measure is also the last, its barline must be the closing type 8, with no type 1
// before it. This guards the boundary where a loop over inner measures runs zero times.
TEST (ScoreSkeleton, OneItemEndsWithTheFinalBarlineOnly)
{
    RandomSource random (4);
    auto score = ScoreGenerator::generatePitches (0, 1, 0, { Clef::bass }, true, random);
    ASSERT_NE (score, nullptr);
    EXPECT_EQ (itemLetters (firstVoice (*score)), "CKMNB");
    EXPECT_EQ (barlineTypes (firstVoice (*score)), (std::vector<BarlineCode> { 8 }));
}

// One seed could avoid a repeated clef by luck, so ten different deals are tried.
TEST (ScoreSkeleton, ClefsEachMeasureOpenEveryMeasureAndNeverRepeatConsecutively)
{
    for (juce::int64 seed = 1; seed <= 10; ++seed)
    {
        RandomSource random (seed);
        auto score = ScoreGenerator::generatePitches (0, 12, 2, builderTrebleBassAlto, true, random);
        ASSERT_NE (score, nullptr);
        const auto& voice = firstVoice (*score);
        // Twelve measures in all: the first also carries key and meter, and the other eleven are
        // clef, note, barline. The std::string in the middle is what makes + join the pieces,
        // since two plain literals cannot be added.
        EXPECT_EQ (itemLetters (voice), "CKMNB" + std::string ("CNB") + "CNBCNBCNBCNBCNBCNBCNBCNBCNBCNB");
        const auto clefs = clefPerNote (voice);
        ASSERT_EQ (clefs.size(), 12u);
        for (size_t i = 1; i < clefs.size(); ++i)
            EXPECT_NE (clefs[i], clefs[i - 1]) << "seed " << seed;
    }
}

TEST (ScoreSkeleton, EveryNoteLiesInItsClefsRangeBeforeItsAccidental)
{
    // The limits are natural pitches, inclusive at both ends. Each range spans sixteen letter
    // steps, eight on either side of the staff's middle line: A3 to C6 surrounds B4 in treble, and
    // C2 to E4 surrounds D3 in bass.
    struct Range { const char* low; const char* high; };
    const std::map<ClefCode, Range> ranges { { Clef::treble, { "A3", "C6" } }, { Clef::bass, { "C2", "E4" } },
                                             { Clef::alto, { "B2", "D5" } }, { Clef::tenor, { "G2", "B4" } } };
    RandomSource random (8);
    auto score = ScoreGenerator::generatePitches (0, 20, 0, { Clef::treble, Clef::bass, Clef::alto, Clef::tenor }, true, random);
    ASSERT_NE (score, nullptr);
    const auto& voice = firstVoice (*score);
    const auto clefs = clefPerNote (voice);
    const auto notes = notesOf (voice);
    // The loop pairs clefs and notes by index, so the two lists must have equal length before it
    // starts.
    ASSERT_EQ (clefs.size(), notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // at throws for a clef code that is not in the map, so an unexpected clef fails the test
        // instead of being measured against a made-up range.
        const Range& r = ranges.at (clefs[i]);
        EXPECT_GE (notes[i]->pitch(), PitchWord::parse (r.low));
        EXPECT_LE (notes[i]->pitch(), PitchWord::parse (r.high));
        EXPECT_EQ (notes[i]->pitch().accidental(), Accidental::natural);
    }
}

TEST (ScoreInformation, FinishScoreFillsTheRecordWhateverTheTempo)
{
    struct Case { int staffs; std::vector<std::int32_t> stems; };
    // Only a staff argument of 1 gives nonzero stem directions, 1 at voice index 1 and -1 at voice
    // index 2. The values 0, 2 and 3 leave all three entries at 0.
    const Case cases[] = { { 0, { 0, 0, 0 } }, { 1, { 0, 1, -1 } }, { 2, { 0, 0, 0 } }, { 3, { 0, 0, 0 } } };
    for (const Case& c : cases)
    {
        menc::Score score;
        score.addPart (std::make_unique<menc::PartData> (1, "Piano", std::int16_t (64), std::vector<std::int32_t> { 1 },
                                                         std::vector<std::int32_t> { 1 }));
        // The tempo passed in is 90, yet the record is expected to hold 120, which shows that the
        // argument does not reach info.tempo.
        ScoreGenerator::finishScore (score, "Intervals", c.staffs, 24, 8, 90, 3);
        EXPECT_EQ (score.info.title, "Intervals");
        EXPECT_EQ (score.info.number, "");
        EXPECT_EQ (score.info.composer, "");
        // The sign after the first word takes two bytes in UTF-8, so the literal must go through
        // CharPointer_UTF8 to be decoded as one character. That is why the length below is 33
        // although the text occupies 34 bytes.
        EXPECT_EQ (score.info.rights, juce::String (juce::CharPointer_UTF8 ("Copyright \xc2\xa9 Qorvex Software, Inc.")));
        EXPECT_EQ (score.info.rights.length(), 33);
        EXPECT_EQ (score.info.key, 24);
        EXPECT_EQ (score.info.meter, 8);
        EXPECT_EQ (score.info.tempo, 120);
        // Part names and instruments are not arguments of finishScore; they have to be gathered
        // from the part added above, so a part must be in place before the call.
        EXPECT_EQ (score.info.partNames, juce::StringArray ("Piano"));
        EXPECT_EQ (score.info.instruments, (std::vector<std::int32_t> { 64 }));
        EXPECT_EQ (score.info.analyses, (std::vector<std::int32_t> { 3 }));
        EXPECT_EQ (score.info.stemDirectionByVoiceIndex, c.stems) << "staffs " << c.staffs;
    }
}

// The stem directions tie the builders to finishScore: the pitch builder, called with 0, shows the
// all-zero row of the previous test, and the interval builder, called with 1, shows 0, 1, -1.
TEST (ScoreInformation, EachBuilderNamesItsLineAndAnalysisKind)
{
    RandomSource random (12);
    auto pitches = ScoreGenerator::generatePitches (0, 2, 1, { Clef::treble }, false, random);
    auto intervals = ScoreGenerator::generateIntervals (1, 2, 1, { Clef::treble }, false,
                                                        { IntervalWord (IntervalQuality::major, 3, 0, true) }, random);
    auto chords = ScoreGenerator::generateChords (0, 2, 1, { Clef::treble }, false,
                                                  { ChordCode (ChordType::majorTriad, 1, 0) }, random);
    ASSERT_NE (pitches, nullptr);
    ASSERT_NE (intervals, nullptr);
    ASSERT_NE (chords, nullptr);
    EXPECT_EQ (pitches->info.title, "Pitches");
    EXPECT_EQ (pitches->info.analyses, (std::vector<std::int32_t> { 5 }));
    EXPECT_EQ (pitches->info.stemDirectionByVoiceIndex, (std::vector<std::int32_t> { 0, 0, 0 }));
    EXPECT_EQ (intervals->info.title, "Intervals");
    EXPECT_EQ (intervals->info.analyses, (std::vector<std::int32_t> { 3 }));
    EXPECT_EQ (intervals->info.stemDirectionByVoiceIndex, (std::vector<std::int32_t> { 0, 1, -1 }));
    EXPECT_EQ (chords->info.title, "Chords");
    EXPECT_EQ (chords->info.analyses, (std::vector<std::int32_t> { 2 }));
}

TEST (IntervalBuilder, TwoStavesPutTheHigherClefAboveWhateverTheDealingOrder)
{
    for (juce::int64 seed = 1; seed <= 12; ++seed)
    {
        RandomSource random (seed);
        // Bass is listed before treble on purpose: the higher clef must reach staff 1 through the
        // builder's own ordering, not through the order of the list.
        auto score = ScoreGenerator::generateIntervals (2, 6, 1, { Clef::bass, Clef::treble }, true,
                                                        { IntervalWord (IntervalQuality::perfect, 5, 0, true),
                                                          IntervalWord (IntervalQuality::major, 2, 1, true) }, random);
        ASSERT_NE (score, nullptr);
        const menc::PartData& part = *score->parts.front();
        EXPECT_EQ (part.staffNumbers, (std::vector<std::int32_t> { 1, 2 }));
        EXPECT_EQ (part.voiceNumbers, (std::vector<std::int32_t> { 1, 2 }));
        const auto& upper = *part.voices[0];
        int clefs = 0;
        for (const auto* clef : itemsOf<menc::ClefData> (upper))
        {
            ++clefs;
            // Each clef item is tested against one staff only. For an item on the other staff the
            // conditional yields the expected value itself, so that line passes: a staff 2 clef
            // compares treble with treble here and is really checked on the next line.
            EXPECT_EQ (clef->staff == 1 ? clef->type : Clef::treble, Clef::treble);
            EXPECT_EQ (clef->staff == 2 ? clef->type : Clef::bass, Clef::bass);
        }
        // The upper voice carries the clefs of both staves, so six measures hold 6 x 2 = 12 clef
        // items.
        EXPECT_EQ (clefs, 12) << "both clef items open every measure";
        const auto tops = notesOf (*part.voices[0]);
        const auto bottoms = notesOf (*part.voices[1]);
        ASSERT_EQ (tops.size(), 6u);
        ASSERT_EQ (bottoms.size(), 6u);
        for (size_t i = 0; i < tops.size(); ++i)
        {
            EXPECT_EQ (tops[i]->staff, 1);
            EXPECT_EQ (bottoms[i]->staff, 2);
            // The interval is measured from the lower staff's note up to the upper one, which must
            // give back one of the two requested words unchanged.
            const IntervalWord between = IntervalWord::between (bottoms[i]->pitch(), tops[i]->pitch());
            EXPECT_TRUE (between == IntervalWord (IntervalQuality::perfect, 5, 0, true)
                         || between == IntervalWord (IntervalQuality::major, 2, 1, true))
                << between.describe (TextStyles::letters);
            // Only the outer edges are checked, the lower note's bottom limit in bass and the
            // upper note's top limit in treble. The inner edges, where the staves face each other,
            // are left open.
            EXPECT_GE (staffPositionOfPitch (Clef::bass, bottoms[i]->pitch()), -8);
            EXPECT_LE (staffPositionOfPitch (Clef::treble, tops[i]->pitch()), 8);
        }
        EXPECT_EQ (score->info.stemDirectionByVoiceIndex, (std::vector<std::int32_t> { 0, 0, 0 }));
    }
}

// Both staves share the treble range, so the upper note limits the lower one. A sixth is five
// letter steps, so the lower note can be written no higher than E5 if the upper one is to stay
// within C6.
TEST (IntervalBuilder, OneTrebleClefOnTwoStavesKeepsBothNotesInItsRange)
{
    RandomSource random (21);
    auto score = ScoreGenerator::generateIntervals (2, 10, 1, { Clef::treble }, false,
                                                    { IntervalWord (IntervalQuality::major, 6, 0, true) }, random);
    ASSERT_NE (score, nullptr);
    const menc::PartData& part = *score->parts.front();
    for (const auto* clef : itemsOf<menc::ClefData> (*part.voices[0]))
        EXPECT_EQ (clef->type, Clef::treble);
    for (int v = 0; v < 2; ++v)
        for (const auto* note : notesOf (*part.voices[static_cast<size_t> (v)]))
        {
            // The range applies to the written letter and octave. An A flat on the lowest position
            // is allowed, so the accidental is removed from a copy before comparing.
            PitchWord natural = note->pitch();
            natural.setAccidental (Accidental::natural);
            EXPECT_GE (natural, PitchWord::parse ("A3"));
            EXPECT_LE (natural, PitchWord::parse ("C6"));
        }
}

TEST (ChordBuilder, RootPositionMajorTriadsBassFirstWithChordTonesFlagged)
{
    RandomSource random (5);
    auto score = ScoreGenerator::generateChords (0, 5, 1, { Clef::treble, Clef::bass }, true,
                                                 { ChordCode (ChordType::majorTriad, 1, 0) }, random);
    ASSERT_NE (score, nullptr);
    const auto& voice = firstVoice (*score);
    const auto notes = notesOf (voice);
    // Five triads of three notes each. The loop below steps by 3 and reads i + 2, so the total
    // must be exact.
    ASSERT_EQ (notes.size(), 15u);
    for (size_t i = 0; i < notes.size(); i += 3)
    {
        EXPECT_FALSE (notes[i]->chord);
        EXPECT_TRUE (notes[i + 1]->chord);
        EXPECT_TRUE (notes[i + 2]->chord);
        // A major third with a minor third on top identifies a root-position major triad, as in
        // C-E-G. Measuring neighbouring notes also proves that they are stored from the bass
        // upward.
        EXPECT_EQ (IntervalWord::between (notes[i]->pitch(), notes[i + 1]->pitch()),
                   IntervalWord (IntervalQuality::major, 3, 0, true));
        EXPECT_EQ (IntervalWord::between (notes[i + 1]->pitch(), notes[i + 2]->pitch()),
                   IntervalWord (IntervalQuality::minor, 3, 0, true));
    }
    EXPECT_EQ (barlineTypes (voice), (std::vector<BarlineCode> { 1, 1, 1, 1, 8 }));
}

TEST (ChordBuilder, ThirdInversionSeventhKeepsItsTopOnTheStaff)
{
    RandomSource random (6);
    auto score = ScoreGenerator::generateChords (0, 20, 2, { Clef::treble }, false,
                                                 { ChordCode (ChordType::dominantSeventh, 4, 0) }, random);
    ASSERT_NE (score, nullptr);
    const auto notes = notesOf (firstVoice (*score));
    // Twenty seventh chords of four notes each, stored bass first, which puts the top note at i +
    // 3.
    ASSERT_EQ (notes.size(), 80u);
    for (size_t i = 0; i < notes.size(); i += 4)
    {
        // In third inversion the fifth is on top, as D is in F-G-B-D. The accidental is dropped so
        // that only the written position is held to the limit.
        PitchWord top = notes[i + 3]->pitch();
        top.setAccidental (Accidental::natural);
        EXPECT_LE (staffPositionOfPitch (Clef::treble, top), 8);
        // The bass is the seventh: a major second below the root.
        EXPECT_EQ (IntervalWord::between (notes[i]->pitch(), notes[i + 1]->pitch()),
                   IntervalWord (IntervalQuality::major, 2, 0, true));
    }
}

TEST (ChordBuilder, UnknownChordsWriteNothingAndTheLastWrittenMeasureEndsTheScore)
{
    // The augmented-major seventh is not in the recognition table.
    const ChordCode unknown (ChordType::augmentedMajorSeventh, 1, 0);
    RandomSource random (1);
    // If no round writes a measure, the builder gives null rather than a score holding only clef,
    // key and meter.
    EXPECT_EQ (ScoreGenerator::generateChords (0, 4, 1, { Clef::treble }, false, { unknown }, random), nullptr);

    // Known and unknown alternate (a bag of two with avoidRepeat): whichever the last round
    // deals, the last measure written carries the final barline.
    for (juce::int64 seed = 1; seed <= 8; ++seed)
    {
        RandomSource r (seed);
        auto score = ScoreGenerator::generateChords (0, 5, 1, { Clef::treble }, false,
                                                     { ChordCode (ChordType::minorTriad, 1, 0), unknown }, r);
        ASSERT_NE (score, nullptr);
        const auto types = barlineTypes (firstVoice (*score));
        ASSERT_FALSE (types.empty());
        EXPECT_EQ (types.back(), 8);
        // Exactly one closing barline means that no earlier measure was closed as if it were the
        // last. With strict alternation, five rounds write three measures or two, giving 1, 1, 8
        // or 1, 8.
        EXPECT_EQ (std::count (types.begin(), types.end(), BarlineCode (8)), 1);
        // Clef, key and meter must open the score even when the first round deals the unknown
        // chord and writes nothing.
        EXPECT_EQ (itemLetters (firstVoice (*score)).substr (0, 3), "CKM");
    }
}

TEST (ScoreBuilders, EmptyListsGiveNoScore)
{
    RandomSource random (2);
    EXPECT_EQ (ScoreGenerator::generatePitches (0, 3, 1, {}, false, random), nullptr);
    EXPECT_EQ (ScoreGenerator::generateIntervals (1, 3, 1, { Clef::treble }, false, {}, random), nullptr);
    EXPECT_EQ (ScoreGenerator::generateChords (0, 3, 1, { Clef::treble }, false, {}, random), nullptr);
    // An item count of zero has the same result as an empty list.
    EXPECT_EQ (ScoreGenerator::generatePitches (0, 0, 1, { Clef::treble }, false, random), nullptr);
}

TEST (ScoreBuilders, TheSameSeedBuildsTheSameScore)
{
    // Flattens the voices of the first part into text, one line per item, so that two separately
    // allocated scores can be compared by content.
    const auto describe = [] (const menc::Score& score)
    {
        std::string text;
        for (const auto& voice : score.parts.front()->voices)
            for (int i = 0; i < voice->itemCount(); ++i)
                text += voice->itemAt (i)->toString().toStdString() + "\n";
        return text;
    };
    // Each build gets its own source. Reusing one would continue its sequence, and the second
    // score would not start from the seed.
    RandomSource a (77), b (77), c (78);
    const std::vector<IntervalWord> intervals { IntervalWord (IntervalQuality::minor, 3, 0, true),
                                                IntervalWord (IntervalQuality::perfect, 4, 0, true) };
    auto sa = ScoreGenerator::generateIntervals (1, 8, 2, builderTrebleBassAlto, true, intervals, a);
    auto sb = ScoreGenerator::generateIntervals (1, 8, 2, builderTrebleBassAlto, true, intervals, b);
    auto sc = ScoreGenerator::generateIntervals (1, 8, 2, builderTrebleBassAlto, true, intervals, c);
    EXPECT_EQ (describe (*sa), describe (*sb));
    EXPECT_NE (describe (*sa), describe (*sc));
}

namespace
{
// Takes ownership of the music and keeps it, so the tests can inspect it after insertIntoDocument
// returns. The returned tree has a type and is therefore valid, unlike the one by which a plain
// window declines a score.
struct RecordingWindow : MainWindowBase
{
    std::pair<int, int> getViewportSize() override { return { 800, 600 }; }
    juce::ValueTree insertScore (std::unique_ptr<menc::Music> music) override
    {
        received.push_back (std::move (music));
        return juce::ValueTree ("vl2notation");
    }
    std::vector<std::unique_ptr<menc::Music>> received;
};

struct RecordingShell : NullDocumentShell
{
    void showAlert (AlertDialogRecord record, std::function<void (int)> onAnswer) override
    {
        // The callback itself is dropped and never run; only whether one was supplied is kept, as
        // waits.
        alerts.push_back ({ record.title, record.message, record.buttons, record.width, record.height, onAnswer != nullptr });
    }

    // The braces in showAlert fill these fields by position. Neighbours of the same type, such as
    // title and message or width and height, would swap without a compile error if the order
    // changed.
    struct Shown { juce::String title, message; std::vector<juce::String> buttons; int width, height; bool waits; };
    std::vector<Shown> alerts;
};
} // namespace

TEST (ScoreInsertion, TheWindowReceivesTheWalkedGraphWithBeamStyleTwo)
{
    RandomSource random (10);
    auto score = ScoreGenerator::generateIntervals (1, 3, 1, { Clef::treble }, false,
                                                    { IntervalWord (IntervalQuality::perfect, 5, 0, true) }, random);
    ASSERT_NE (score, nullptr);
    RecordingWindow window;
    EXPECT_TRUE (ScoreGenerator::insertIntoDocument (*score, &window, graph::analysisNodeFactory()));
    // Guards the front() call below, which is undefined on an empty vector.
    ASSERT_EQ (window.received.size(), 1u);
    const menc::Music& music = *window.received.front();
    EXPECT_EQ (music.beamStyle, 2);
    EXPECT_EQ (music.scoreInfo.title, "Intervals");
    EXPECT_EQ (music.staffCount, 1);
    EXPECT_NE (music.getTop(), nullptr);
    // The score is only read: it can be inserted again.
    EXPECT_TRUE (ScoreGenerator::insertIntoDocument (*score, &window, graph::analysisNodeFactory()));
    EXPECT_EQ (window.received.size(), 2u);
}

// A null window is an accepted argument: the call reports false instead of dereferencing it.
TEST (ScoreInsertion, WithoutAMainWindowNothingIsInserted)
{
    RandomSource random (11);
    auto score = ScoreGenerator::generatePitches (0, 2, 1, { Clef::treble }, false, random);
    ASSERT_NE (score, nullptr);
    EXPECT_FALSE (ScoreGenerator::insertIntoDocument (*score, nullptr, graph::analysisNodeFactory()));
}

TEST (ScoreInsertion, AWindowWithoutDocumentViewsDeclinesTheScore)
{
    // Only getViewportSize is overridden, so the call below runs the insertScore of
    // MainWindowBase, whose invalid tree signals that the score was not taken.
    struct PlainWindow : MainWindowBase
    {
        std::pair<int, int> getViewportSize() override { return { 0, 0 }; }
    } window;
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    EXPECT_FALSE (window.insertScore (std::move (music)).isValid());
}

TEST (GeneratorAlerts, OneOkButtonAndNothingWaitsForIt)
{
    RecordingShell shell;
    ScoreGenerator::showAlert (shell, "Pitch Generator", "Please select one or more clefs.");
    ASSERT_EQ (shell.alerts.size(), 1u);
    const auto& shown = shell.alerts.front();
    EXPECT_EQ (shown.title, "Pitch Generator");
    EXPECT_EQ (shown.message, "Please select one or more clefs.");
    EXPECT_EQ (shown.buttons, (std::vector<juce::String> { "Ok" }));
    EXPECT_EQ (shown.width, 400);
    EXPECT_EQ (shown.height, 200);
    // No callback was passed, so nothing in the caller depends on the button being pressed.
    EXPECT_FALSE (shown.waits);
}
