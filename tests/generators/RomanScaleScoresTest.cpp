/*
 * Checks what the score generator makes for two exercises, roman numeral chords and scales, by
 * reading finished scores rather than the generator's state. Grid cells become choices through
 * choiceFor, which go with clefs, key positions and a seeded random source into generateRomans;
 * generateScales takes scale codes and signature counts directly. Helpers then reduce the first
 * voice to pitch names, measures or letter strings, so that most expectations compare plain text.
 * Seeds are fixed, and where the outcome depends on a draw the tests check a property, such as
 * alternation or an even split, instead of one exact result.
 */
#include "GeneratorTestSupport.h"
#include "generators/RomanScalePanels.h"
#include "generators/ScoreGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace
{
// A pitch's letter and accidental, without octave ("Eb", "F#").
std::string romanScaleName (const PitchWord& p)
{
    // The symbol text ends in the octave, which may be negative, so digits and '-' are stripped
    // from the back until a letter or accidental is reached: "Eb4" gives "Eb" and "C-1" gives "C".
    auto text = std::string (p.toString (TextStyles::symbols));
    // The cast matters because std::isdigit is undefined for a negative char, and the empty check
    // keeps back() off an empty string.
    while (! text.empty() && (std::isdigit ((unsigned char) text.back()) || text.back() == '-'))
        text.pop_back();
    return text;
}

// Joins the names in the order given with single spaces and none at the ends, so a whole scale can
// be compared with one literal such as "C D E F G A B C". No notes give an empty string.
std::string romanScaleNames (const std::vector<const menc::NoteData*>& notes)
{
    std::string text;
    for (const auto* n : notes)
        text += (text.empty() ? "" : " ") + romanScaleName (n->pitch());
    return text;
}

// The notes of each measure of the first voice.
std::vector<std::vector<const menc::NoteData*>> romanScaleMeasures (const menc::Score& score)
{
    // Starts with one open measure; a barline closes it and opens the next, while clefs, keys and
    // meters are skipped.
    std::vector<std::vector<const menc::NoteData*>> measures (1);
    const auto& voice = generatortest::firstVoice (score);
    for (int i = 0; i < voice.itemCount(); ++i)
    {
        if (auto* note = dynamic_cast<const menc::NoteData*> (voice.itemAt (i)))
            measures.back().push_back (note);
        else if (dynamic_cast<const menc::BarlineData*> (voice.itemAt (i)) != nullptr)
            measures.emplace_back();
    }
    // The closing barline has opened a measure that holds nothing, so it is dropped. This relies
    // on the voice ending in a barline: notes after the last one would be lost here, and a voice
    // with no barline gives an empty list.
    measures.pop_back();
    return measures;
}

// Strict comparison of neighbours, so a repeated pitch counts as not rising. Lists of zero or one
// note pass, which is why callers check the number of notes separately where it matters.
bool romanScaleRises (const std::vector<const menc::NoteData*>& notes)
{
    for (size_t i = 1; i < notes.size(); ++i)
        if (! (notes[i - 1]->pitch() < notes[i]->pitch()))
            return false;
    return true;
}

// The mirror of romanScaleRises with the operands swapped, not its negation: a line that goes both
// up and down, or repeats a pitch, fails both.
bool romanScaleFalls (const std::vector<const menc::NoteData*>& notes)
{
    for (size_t i = 1; i < notes.size(); ++i)
        if (! (notes[i]->pitch() < notes[i - 1]->pitch()))
            return false;
    return true;
}

// A set drops octaves, doublings and voicing order, so a chord in any inversion compares equal to
// its spelled members. Spelling is kept: D# and Eb are different entries.
std::set<std::string> romanChordNames (const menc::Score& score)
{
    std::set<std::string> names;
    for (const auto* n : generatortest::notesOf (generatortest::firstVoice (score)))
        names.insert (romanScaleName (n->pitch()));
    return names;
}
} // namespace

//==============================================================================
TEST (RomanChoices, GridCellsAndModesGiveDegreesChordsAndInversions)
{
    // The first four fields are the input, the last three the expected result. Modes 1 and 6 are
    // major and minor. Lowering shows in the degree: bIII expects 49 where iii expects 50.
    struct Case
    {
        int row, column, mode;
        bool mixed;
        int degree, chord, inversion;
    };
    // Columns 0 to 2 give triad inversions 1 to 3, and columns 3 to 6 give four-note inversions 1
    // to 4. The Swiss sixth sits one inversion further on: column 3 gives 2, column 4 gives 3, and
    // column 6 would give 5 and so wraps to 1.
    const Case cases[] = {
        { 4, 3, 1, false, 82, ChordType::dominantSeventh, 1 },      // V7 major
        { 4, 3, 6, false, 82, ChordType::dominantSeventh, 1 },      // V7 minor
        { 9, 4, 1, false, 35, ChordType::swissSixth, 3 },           // Gr65 in major: Swiss
        { 9, 4, 6, false, 67, ChordType::germanSixth, 2 },          // Gr65 in minor
        { 9, 6, 1, true, 35, ChordType::swissSixth, 1 },            // Gr42 in major wraps to 1
        { 9, 3, 1, false, 35, ChordType::swissSixth, 2 },
        { 2, 0, 1, true, 49, ChordType::majorTriad, 1 },            // borrowed bIII
        { 2, 0, 1, false, 50, ChordType::minorTriad, 1 },           // iii
        { 2, 0, 6, false, 49, ChordType::majorTriad, 1 },           // III in minor
        { 0, 1, 6, true, 18, ChordType::majorTriad, 2 },            // mixed minor I6
        { 0, 1, 6, false, 18, ChordType::minorTriad, 2 },           // i6
        { 1, 5, 6, false, 34, ChordType::halfDiminishedSeventh, 3 }, // ii43 in minor
        { 1, 5, 6, true, 34, ChordType::minorSeventh, 3 },
        { 6, 6, 6, false, 114, ChordType::diminishedSeventh, 4 },   // vii42 in minor
        { 6, 6, 1, false, 114, ChordType::halfDiminishedSeventh, 4 },
        { 7, 1, 1, false, 33, ChordType::majorTriad, 2 },           // N6
        { 8, 1, 6, false, 67, ChordType::italianSixth, 2 },         // It6
        { 10, 4, 1, false, 34, ChordType::frenchSixth, 2 },         // Fr65
        { 5, 2, 6, false, 97, ChordType::majorTriad, 3 },           // VI64 in minor
        { 3, 0, 6, true, 66, ChordType::majorTriad, 1 },
    };
    for (const auto& c : cases)
    {
        const auto choice = RomanSelectionPanel::choiceFor (c.row, c.column, c.mode, c.mixed);
        SCOPED_TRACE (::testing::Message() << "row " << c.row << " column " << c.column << " mode " << c.mode);
        EXPECT_EQ (choice.mode, c.mode);
        EXPECT_EQ (choice.degree, c.degree);
        EXPECT_EQ (choice.chord.code(), c.chord);
        EXPECT_EQ (choice.chord.inversion(), c.inversion);
    }
}

// Both choices share position 9, the one-sharp signature, so the mode alone decides between G
// major and E minor. The D# in the second chord is not in that signature, which shows that the
// dominant takes the raised seventh step.
TEST (RomanScores, DominantSeventhsInGMajorAndEMinor)
{
    const std::vector<ScoreGenerator::RomanChoice> choices {
        RomanSelectionPanel::choiceFor (4, 3, 1, false), RomanSelectionPanel::choiceFor (4, 3, 6, false) };
    RandomSource random (17);
    const auto scores = ScoreGenerator::generateRomans (2, { Clef::treble }, { 9 }, choices, random);
    ASSERT_EQ (scores.size(), 2u);
    std::map<int, std::set<std::string>> chordsByKey;
    // A second score in the same key would overwrite the first entry, leaving a map of one.
    for (const auto& score : scores)
        chordsByKey[score->info.key] = romanChordNames (*score);
    const std::set<std::string> gMajorV7 { "D", "F#", "A", "C" }, eMinorV7 { "B", "D#", "F#", "A" };
    // The size is checked before the lookups below because operator[] on a map adds an empty set
    // for a missing key.
    ASSERT_EQ (chordsByKey.size(), 2u);
    EXPECT_EQ (chordsByKey[makeKeyCode (9, Mode::major)], gMajorV7);
    EXPECT_EQ (chordsByKey[makeKeyCode (9, Mode::minor)], eMinorV7);
}

TEST (RomanScores, EachItemIsAOneMeasureScoreWithItsOwnClefKeyAndMeter)
{
    RandomSource random (5);
    // Two positions are offered and either may be drawn for an item. In major they give key codes
    // 24 and 26, two apart just as 8 and 10 are.
    const auto scores = ScoreGenerator::generateRomans (
        4, { Clef::bass }, { 8, 10 }, { RomanSelectionPanel::choiceFor (0, 0, 1, false) }, random);
    ASSERT_EQ (scores.size(), 4u);
    for (const auto& score : scores)
    {
        const auto& voice = generatortest::firstVoice (*score);
        // One letter stands for one item in voice order: clef, key, meter, the three notes of the
        // triad, barline. Every item must carry the whole set, since it is a score on its own.
        EXPECT_EQ (generatortest::itemLetters (voice), "CKMNNNB");
        EXPECT_EQ (generatortest::itemsOf<menc::ClefData> (voice).front()->type, Clef::bass);
        EXPECT_EQ (generatortest::itemsOf<menc::KeyData> (voice).front()->type, score->info.key);
        EXPECT_EQ (generatortest::itemsOf<menc::MeterData> (voice).front()->type, MeterKind::fourFour);
        EXPECT_EQ (generatortest::itemsOf<menc::BarlineData> (voice).front()->type, Barline::finalDouble);
        const auto notes = generatortest::notesOf (voice);
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ (notes[i]->duration(), Ratio (1));
            // The first note starts the chord and the later ones are flagged as stacked on it, so
            // three whole notes share one onset and fill a single 4/4 measure. The rising check
            // after the loop fixes the order as bottom to top.
            EXPECT_EQ (notes[i]->chord, i > 0);
        }
        EXPECT_TRUE (romanScaleRises (notes));
        EXPECT_EQ (score->info.title, "Romans");
        EXPECT_EQ (score->info.analyses, (std::vector<std::int32_t> { 1 }));
        EXPECT_EQ (score->info.stemDirectionByVoiceIndex, (std::vector<std::int32_t> { 0, 1, -1 }));
        EXPECT_EQ (score->info.meter, MeterKind::fourFour);
        EXPECT_TRUE (score->info.key == 24 || score->info.key == 26);
    }
}

// Position 8 has no sharps or flats, so major cases are in C and minor ones in A. The sets test
// spelling, not sound: an Eb in place of the D# of the Swiss sixth would sound the same but fail.
TEST (RomanScores, SpecialChordsAreSpelledOnTheirDegrees)
{
    struct Case
    {
        int row, column, mode;
        bool mixed;
        int position;
        std::set<std::string> names;
    };
    const Case cases[] = {
        { 9, 4, 1, false, 8, { "Ab", "C", "D#", "F#" } },   // Swiss in C major
        { 9, 4, 6, false, 8, { "F", "A", "C", "D#" } },     // German in A minor
        { 2, 0, 1, true, 8, { "Eb", "G", "Bb" } },          // borrowed bIII in C major
        { 7, 1, 1, false, 8, { "Db", "F", "Ab" } },         // N6 in C
        { 10, 3, 6, false, 8, { "F", "A", "B", "D#" } },     // French in A minor
    };
    for (const auto& c : cases)
    {
        // A new source for each case keeps the result independent of the table's order, so rows
        // can be added without changing the draws of others.
        RandomSource random (3);
        const auto scores = ScoreGenerator::generateRomans (
            1, { Clef::treble }, { c.position }, { RomanSelectionPanel::choiceFor (c.row, c.column, c.mode, c.mixed) }, random);
        ASSERT_EQ (scores.size(), 1u);
        EXPECT_EQ (romanChordNames (*scores.front()), c.names) << "row " << c.row;
    }
}

// The choices differ only in mode, so the mode of the key tells which one an item came from. Six
// independent coin flips would alternate in 2 of 64 sequences, so several seeds are tried to rule
// out a lucky order.
TEST (RomanScores, TwoChoicesStrictlyAlternate)
{
    const std::vector<ScoreGenerator::RomanChoice> choices {
        RomanSelectionPanel::choiceFor (0, 0, 1, false), RomanSelectionPanel::choiceFor (0, 0, 6, false) };
    for (juce::int64 seed : { 1, 2, 3, 99 })
    {
        RandomSource random (seed);
        const auto scores = ScoreGenerator::generateRomans (6, { Clef::treble }, { 8 }, choices, random);
        ASSERT_EQ (scores.size(), 6u);
        for (size_t i = 1; i < scores.size(); ++i)
            EXPECT_NE (keyMode (scores[i]->info.key), keyMode (scores[i - 1]->info.key)) << "seed " << seed;
    }
}

TEST (RomanScores, SameSeedSameItems)
{
    // Two chords, two clefs and three positions leave real choices to the random source, so equal
    // results depend on the seed and not on a lack of options.
    const std::vector<ScoreGenerator::RomanChoice> choices {
        RomanSelectionPanel::choiceFor (4, 3, 1, false), RomanSelectionPanel::choiceFor (1, 0, 6, false) };
    RandomSource first (42), second (42);
    const auto a = ScoreGenerator::generateRomans (5, { Clef::treble, Clef::bass }, { 3, 8, 12 }, choices, first);
    const auto b = ScoreGenerator::generateRomans (5, { Clef::treble, Clef::bass }, { 3, 8, 12 }, choices, second);
    // Equal sizes must hold before the loop, which indexes b with a's range. The text compared
    // covers item kinds and pitch names, not octaves.
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ (generatortest::itemLetters (generatortest::firstVoice (*a[i])) + romanScaleNames (generatortest::notesOf (generatortest::firstVoice (*a[i]))),
                   generatortest::itemLetters (generatortest::firstVoice (*b[i])) + romanScaleNames (generatortest::notesOf (generatortest::firstVoice (*b[i]))));
}

//==============================================================================
TEST (ScaleKinds, CodesMapToModesAndVariants)
{
    struct Case
    {
        int code;
        ModeCode mode;
        int variant;
    };
    // The code is 256 times the kind plus a variant: 513 is 2 * 256 + 1, minor with variant 1.
    // Kinds run from 1 to 7, so 255 (kind 0) and 2048 (kind 8) lie just outside and give no mode,
    // yet their low byte is still returned as the variant.
    const Case cases[] = { { 256, Mode::major, 0 },   { 512, Mode::minor, 0 },      { 513, Mode::minor, 1 },
                           { 514, Mode::minor, 2 },   { 768, Mode::dorian, 0 },     { 1024, Mode::phrygian, 0 },
                           { 1280, Mode::lydian, 0 }, { 1536, Mode::mixolydian, 0 }, { 1792, Mode::locrian, 0 },
                           { 255, Mode::none, 255 },  { 2048, Mode::none, 0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ScoreGenerator::scaleKindToMode (c.code), c.mode) << c.code;
        EXPECT_EQ (ScoreGenerator::scaleKindVariant (c.code), c.variant) << c.code;
    }
}

TEST (ScaleScores, ScalesAsTextByFormAndSignature)
{
    // The count is the signature, negative for flats, and directions 1 and 2 ask for up and down.
    // The key item is position 8 plus the count in the scale's own mode, so one flat in Lydian
    // gives position 7.
    struct Case
    {
        int code, count;
        bool octave, hide;
        int directions;
        const char* names;
        KeyCodeValue keyItem;
    };
    // With the signature hidden, the E flat scale is written under key 24, that of C major, though
    // its pitches keep their flats. Without the octave a falling scale starts on the seventh step
    // and ends on the tonic, "G F E D C B A". Code 513 rises even when down is asked for.
    const Case cases[] = {
        { 256, 0, true, false, 1, "C D E F G A B C", 24 },
        { 256, -3, true, true, 1, "Eb F G Ab Bb C D Eb", 24 },
        { 768, 2, true, false, 1, "E F# G A B C# D E", makeKeyCode (10, Mode::dorian) },
        { 512, 0, false, false, 2, "G F E D C B A", makeKeyCode (8, Mode::minor) },
        { 513, 0, true, false, 2, "A B C D E F# G# A", makeKeyCode (8, Mode::minor) },
        { 514, 1, true, false, 1, "E F# G A B C D# E", makeKeyCode (9, Mode::minor) },
        { 1024, 0, true, false, 1, "E F G A B C D E", makeKeyCode (8, Mode::phrygian) },
        { 1280, -1, true, false, 2, "Bb A G F E D C Bb", makeKeyCode (7, Mode::lydian) },
        { 1536, 0, true, false, 1, "G A B C D E F G", makeKeyCode (8, Mode::mixolydian) },
        { 1792, 0, false, false, 1, "B C D E F G A", makeKeyCode (8, Mode::locrian) },
    };
    for (const auto& c : cases)
    {
        RandomSource random (7);
        // Single-entry lists leave the draw one clef, one signature and one scale, which is what
        // allows an exact string to be expected.
        const auto score = ScoreGenerator::generateScales (0, 1, false, c.octave, c.hide, c.directions, { Clef::treble },
                                                           { c.count }, { c.code }, random);
        ASSERT_NE (score, nullptr);
        const auto& voice = generatortest::firstVoice (*score);
        EXPECT_EQ (romanScaleNames (generatortest::notesOf (voice)), c.names) << c.code << " " << c.count;
        EXPECT_EQ (generatortest::itemsOf<menc::KeyData> (voice).front()->type, c.keyItem) << c.code;
        EXPECT_EQ (score->info.key, c.keyItem);
        EXPECT_EQ (score->info.meter, MeterKind::fourTwo);
        EXPECT_EQ (score->info.title, "Pitches");
        EXPECT_EQ (score->info.analyses, (std::vector<std::int32_t> { 5 }));
    }
}

// A 4/2 measure lasts 2 whole notes. Eight quarters fill it; seven notes would leave a quarter
// over, so the first becomes a half: 1/2 + 6 * 1/4 = 2.
TEST (ScaleScores, RhythmsWithAndWithoutTheOctave)
{
    for (bool octave : { true, false })
    {
        RandomSource random (11);
        const auto score = ScoreGenerator::generateScales (0, 2, false, octave, false, 1, { Clef::bass }, { -2, 4 },
                                                           { 256, 512, 513 }, random);
        ASSERT_NE (score, nullptr);
        for (const auto& measure : romanScaleMeasures (*score))
        {
            ASSERT_EQ (measure.size(), octave ? 8u : 7u);
            EXPECT_TRUE (romanScaleRises (measure));
            // The onset restarts with the measure, because a note's beat is counted from its own
            // barline.
            Ratio onset (0);
            for (size_t n = 0; n < measure.size(); ++n)
            {
                const Ratio expected = (! octave && n == 0) ? Ratio (1, 2) : Ratio (1, 4);
                EXPECT_EQ (measure[n]->duration(), expected);
                EXPECT_EQ (measure[n]->beat, onset);
                onset = onset + expected;
            }
            EXPECT_EQ (onset, Ratio (2));
            if (octave)
            {
                EXPECT_EQ (romanScaleName (measure.front()->pitch()), romanScaleName (measure.back()->pitch()));
            }
        }
    }
}

TEST (ScaleScores, DirectionsAlternateButMelodicMinorAlwaysRises)
{
    RandomSource random (23);
    // Direction value 3 means alternating, starting upwards: measures 0 and 2 rise, 1 and 3 fall.
    const auto both = ScoreGenerator::generateScales (0, 4, false, true, false, 3, { Clef::treble }, { 0, 1 }, { 256 }, random);
    ASSERT_NE (both, nullptr);
    const auto measures = romanScaleMeasures (*both);
    ASSERT_EQ (measures.size(), 4u);
    for (size_t i = 0; i < measures.size(); ++i)
        EXPECT_EQ (i % 2 == 0 ? romanScaleRises (measures[i]) : romanScaleFalls (measures[i]), true) << i;

    RandomSource random2 (24);
    const auto down = ScoreGenerator::generateScales (0, 6, false, false, false, 2, { Clef::treble }, { 0 }, { 512, 513 }, random2);
    ASSERT_NE (down, nullptr);
    const auto downMeasures = romanScaleMeasures (*down);
    ASSERT_EQ (downMeasures.size(), 6u);
    int melodic = 0;
    for (const auto& m : downMeasures)
    {
        // F# can mark the raised form only because the signature count is 0: natural A minor has
        // no F#, while with one sharp both forms would contain it.
        const bool isMelodic = romanScaleNames (m).find ("F#") != std::string::npos;
        melodic += isMelodic ? 1 : 0;
        EXPECT_TRUE (isMelodic ? romanScaleRises (m) : romanScaleFalls (m));
        EXPECT_EQ (m.front()->duration(), Ratio (1, 2));
    }
    // Six items over two scale kinds must split evenly, three of each, so the kinds are dealt out
    // in turn rather than drawn independently.
    EXPECT_EQ (melodic, 3);
}

TEST (ScaleScores, OneClefForAllItemsAndOneMeter)
{
    RandomSource random (31);
    const auto score = ScoreGenerator::generateScales (0, 3, false, true, false, 1, { Clef::treble, Clef::bass },
                                                       { 0, 2, -2 }, { 256, 512 }, random);
    ASSERT_NE (score, nullptr);
    const auto& voice = generatortest::firstVoice (*score);
    const std::string letters = generatortest::itemLetters (voice);
    // Clef and meter stand once at the front, while the key item comes back at the start of each
    // measure because every scale may have its own signature. Eight notes per measure follow from
    // asking for the octave.
    EXPECT_EQ (letters, "CKMNNNNNNNNBKNNNNNNNNBKNNNNNNNNB");
    const auto barlines = generatortest::itemsOf<menc::BarlineData> (voice);
    ASSERT_EQ (barlines.size(), 3u);
    EXPECT_EQ (barlines[0]->type, Barline::standard);
    EXPECT_EQ (barlines[2]->type, Barline::finalDouble);
}

// Each scale call empties a different input: clefs, signatures, kinds, then the number of items.
// The result is a null pointer rather than an empty score, so callers must test it before use;
// generateRomans reports the same situation with an empty list.
TEST (ScaleScores, EmptyChoicesGiveNoScore)
{
    RandomSource random (1);
    EXPECT_EQ (ScoreGenerator::generateScales (0, 3, false, true, false, 1, {}, { 0 }, { 256 }, random), nullptr);
    EXPECT_EQ (ScoreGenerator::generateScales (0, 3, false, true, false, 1, { Clef::treble }, {}, { 256 }, random), nullptr);
    EXPECT_EQ (ScoreGenerator::generateScales (0, 3, false, true, false, 1, { Clef::treble }, { 0 }, {}, random), nullptr);
    EXPECT_EQ (ScoreGenerator::generateScales (0, 0, false, true, false, 1, { Clef::treble }, { 0 }, { 256 }, random), nullptr);
    EXPECT_TRUE (ScoreGenerator::generateRomans (3, { Clef::treble }, { 8 }, {}, random).empty());
}
