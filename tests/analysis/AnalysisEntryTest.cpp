/*
 * Checks the AnalysisEntry record: its defaults, what counts as empty, copying, key and degree
 * logic, display texts and its archive form. Two builders supply the data: one fills an entry
 * through its setters, the other fills a separate struct that binds the same archive keys without
 * using AnalysisEntry. Saving that struct and loading it as an entry tests the stored format
 * independently of the entry's own writing. Copy, clear and round-trip tests share one
 * field-by-field comparison, which also covers the working fields that are not archived.
 */
#include "analysis/AnalysisEntry.h"

#include "ArchiveKeyListing.h"

#include <gtest/gtest.h>

namespace analysis_analysis_entry_test
{

using namespace archive_fixtures;

namespace pc
{
// Letters count from 0 for C to 6 for B. The resulting pitch class is a different number, since
// accidentals have codes of their own (C sharp is 3 further down), and -1 means no pitch.
constexpr PitchClass natural (LetterCode letter) { return PitchClasses::make (letter, Accidental::natural); }
constexpr PitchClass C = natural (0), D = natural (1), E = natural (2), F = natural (3), G = natural (4),
                     A = natural (5), B = natural (6);
} // namespace pc

namespace
{
// Every field through its getter, so that two entries can be compared field by field.
void expectSameFields (const AnalysisEntry& a, const AnalysisEntry& b)
{
    // Chord codes and intervals are compared by their raw numbers, the duration by numerator and
    // denominator. A field added to AnalysisEntry needs a line here, or the copy, clear and
    // round-trip tests will not notice when it is lost.
    EXPECT_EQ (a.getRedundant(), b.getRedundant());
    EXPECT_EQ (a.getTonicization(), b.getTonicization());
    EXPECT_EQ (a.getChordType().raw(), b.getChordType().raw());
    EXPECT_EQ (a.getKeyTonic(), b.getKeyTonic());
    EXPECT_EQ (a.getKeyMode(), b.getKeyMode());
    EXPECT_EQ (a.getKeySignature(), b.getKeySignature());
    EXPECT_EQ (a.getScaleDegree(), b.getScaleDegree());
    EXPECT_EQ (a.getPitch(), b.getPitch());
    EXPECT_EQ (a.getOctave(), b.getOctave());
    EXPECT_EQ (a.getChordType2().raw(), b.getChordType2().raw());
    EXPECT_EQ (a.getKeyTonic2(), b.getKeyTonic2());
    EXPECT_EQ (a.getKeyMode2(), b.getKeyMode2());
    EXPECT_EQ (a.getScaleDegree2(), b.getScaleDegree2());
    EXPECT_EQ (a.interval.raw(), b.interval.raw());
    EXPECT_EQ (a.getMeter(), b.getMeter());
    EXPECT_EQ (a.getDuration().numerator(), b.getDuration().numerator());
    EXPECT_EQ (a.getDuration().denominator(), b.getDuration().denominator());
    EXPECT_EQ (a.getText(), b.getText());
    EXPECT_EQ (a.getMetricStress(), b.getMetricStress());
    EXPECT_EQ (a.getChordFunction(), b.getChordFunction());
    EXPECT_EQ (a.getChordUsage(), b.getChordUsage());
    EXPECT_EQ (a.getFigure(), b.getFigure());
    EXPECT_EQ (a.getPitch2(), b.getPitch2());
    EXPECT_EQ (a.getOctave2(), b.getOctave2());
    EXPECT_EQ (a.getInactive(), b.getInactive());
    EXPECT_EQ (a.getSonorityNumber(), b.getSonorityNumber());
    EXPECT_EQ (a.getPivotFromRegion(), b.getPivotFromRegion());
    EXPECT_EQ (a.getPivotToRegion(), b.getPivotToRegion());
    EXPECT_EQ (a.getFigbass(), b.getFigbass());
    EXPECT_EQ (a.getSonorityTag(), b.getSonorityTag());
    EXPECT_EQ (a.getPointsAndErrors(), b.getPointsAndErrors());
    // The counts must agree before the loop, which reads both lists by the same index. A failed
    // ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ (a.getErrorCount(), b.getErrorCount());
    for (int i = 0; i < a.getErrorCount(); ++i)
    {
        // The texts and the flag are compared besides the errors themselves, so a difference that
        // their equality might leave out still shows.
        EXPECT_EQ (a.getError (i), b.getError (i));
        EXPECT_EQ (a.getError (i).getExplanation(), b.getError (i).getExplanation());
        EXPECT_EQ (a.getError (i).getLabel(), b.getError (i).getLabel());
        EXPECT_EQ (a.getError (i).getShortCode(), b.getError (i).getShortCode());
        EXPECT_EQ (a.getError (i).isFlagged(), b.getError (i).isFlagged());
    }
}

AnalysisEntry filledEntry()
{
    // Gives most fields a value other than the default, so a field that is not copied, cleared or
    // stored shows up. Key signature, meter, duration, figure, second pitch and second octave are
    // not set here; filledImage covers those.
    AnalysisEntry e;
    e.setRedundant (2);
    e.setTonicization (AnalysisEntry::secondary | AnalysisEntry::direct);
    e.setChordType (ChordCode (ChordType::dominantSeventh, ChordInversion::first, 0));
    e.setKeyParts (pc::D, Mode::major);
    e.setScaleDegree (0x52);
    e.setPitch (pc::A);
    e.setOctave (3);
    e.setChordType2 (ChordCode (ChordType::majorTriad, ChordInversion::rootPosition, 0));
    e.setSecondKey (pc::A, Mode::major);
    e.setScaleDegree2 (0x52);
    e.interval = IntervalWord (IntervalQuality::major, 3, 1, false);
    e.setText ("V65/V");
    e.setMetricStress (3);
    e.setChordFunction (HarmonicFunction::dominant);
    e.setChordUsage (1);
    e.setInactive (true);
    e.setFigbass ("6\n5");
    e.setSonorityNumber (7);
    e.setPivotFromRegion (1);
    e.setPivotToRegion (2);
    e.setSonorityTag (99);
    PointDistribution d;
    // The defaults for this number put 1.0 into slot 0, which the copy test relies on when it
    // checks that the original kept its points.
    d.setDefaultPointsAndErrors (274);
    e.setPointsAndErrors (d);
    // One error carries its label, explanation and short code, the next only numbers, so both
    // forms pass through copying and the archive.
    e.addError (AnalysisError (513, 4, getErrorLabel (513), "Octaves between soprano and bass.",
                               getErrorShortCode (513), 1, 4, false));
    e.addError (AnalysisError (1325, 4, 0, 0));
    return e;
}
} // namespace

TEST (AnalysisEntryBasics, NewAndClearedEntriesHoldTheDefaults)
{
    const AnalysisEntry fresh;
    EXPECT_TRUE (fresh.isEmpty());
    // -1 is the unset value for pitches, octaves, the sonority number and pivot regions, because 0
    // can be a real value there. Modes and degrees use 0 for unset.
    EXPECT_EQ (fresh.getKeyTonic(), -1);
    EXPECT_EQ (fresh.getPitch(), -1);
    EXPECT_EQ (fresh.getOctave(), -1);
    EXPECT_EQ (fresh.getPitch2(), -1);
    EXPECT_EQ (fresh.getOctave2(), -1);
    EXPECT_EQ (fresh.getKeyTonic2(), -1);
    EXPECT_EQ (fresh.getSonorityNumber(), -1);
    EXPECT_EQ (fresh.getPivotFromRegion(), -1);
    EXPECT_EQ (fresh.getPivotToRegion(), -1);
    EXPECT_FALSE (fresh.isPivotFromRegionSet());
    EXPECT_EQ (fresh.getChordType().raw(), ChordCode().raw());
    EXPECT_EQ (fresh.interval.raw(), IntervalWord (IntervalCode (0)).raw());
    EXPECT_TRUE (fresh.getDuration().isEmpty());
    EXPECT_EQ (fresh.getErrorCount(), 0);
    EXPECT_EQ (fresh.getPointsAndErrors(), PointDistribution());

    AnalysisEntry cleared = filledEntry();
    // Confirms first that there is something to clear. The comparison with a fresh entry then
    // includes the working fields, so clear must reset those as well.
    EXPECT_FALSE (cleared.isEmpty());
    cleared.clear();
    EXPECT_TRUE (cleared.isEmpty());
    expectSameFields (cleared, fresh);
}

TEST (AnalysisEntryBasics, WhatMakesAnEntryNonEmpty)
{
    // These values do not count as analysis: typed text, figured bass, points, sonority number and
    // tag, and a pivot region may all be set while the entry still reports itself empty. Region 0
    // is a set value, as unset is -1.
    AnalysisEntry textOnly;
    textOnly.setText ("V7");
    textOnly.setFigbass ("6");
    textOnly.getPointsAndErrors().setValue (0, 1.0);
    textOnly.setSonorityNumber (3);
    textOnly.setSonorityTag (4);
    textOnly.setPivotFromRegion (0);
    EXPECT_TRUE (textOnly.isEmpty());

    using Change = void (*) (AnalysisEntry&);
    // Each change is enough by itself to make an entry non-empty. A tonic without a mode and a
    // mode without a tonic are separate cases, since half a key counts too.
    const Change changes[] = {
        [] (AnalysisEntry& e) { e.setRedundant (1); },
        [] (AnalysisEntry& e) { e.setTonicization (AnalysisEntry::pivot); },
        [] (AnalysisEntry& e) { e.setChordType (ChordCode (ChordType::minorTriad, 0, 0)); },
        [] (AnalysisEntry& e) { e.setKeyParts (pc::C, 0); },
        [] (AnalysisEntry& e) { e.setKeyParts (-1, Mode::minor); },
        [] (AnalysisEntry& e) { e.setScaleDegree (0x12); },
        [] (AnalysisEntry& e) { e.setPitch (pc::C); },
        [] (AnalysisEntry& e) { e.setOctave (4); },
        [] (AnalysisEntry& e) { e.setChordType2 (ChordCode (ChordType::majorTriad, 0, 0)); },
        [] (AnalysisEntry& e) { e.setSecondKey (pc::G, 0); },
        [] (AnalysisEntry& e) { e.setScaleDegree2 (0x52); },
        [] (AnalysisEntry& e) { e.interval = IntervalWord (IntervalQuality::perfect, 5, 0, true); },
        [] (AnalysisEntry& e) { e.setMetricStress (1); },
        [] (AnalysisEntry& e) { e.setChordFunction (1); },
        [] (AnalysisEntry& e) { e.setChordUsage (1); },
        [] (AnalysisEntry& e) { e.setInactive (true); },
        [] (AnalysisEntry& e) { e.addError (AnalysisError (969, 4, 0, 0)); },
    };

    for (size_t i = 0; i < std::size (changes); ++i)
    {
        // A new entry for every change, so that no earlier change can hide one that has no effect.
        // The number in a failure message counts from 0: "change 3" is the tonic without a mode.
        AnalysisEntry e;
        changes[i] (e);
        EXPECT_FALSE (e.isEmpty()) << "change " << i;
    }
}

TEST (AnalysisEntryBasics, CopiesAreDeep)
{
    const AnalysisEntry original = filledEntry();
    AnalysisEntry copy (original);
    expectSameFields (copy, original);

    // Changes the copy's error list and points, then checks that the original still has its 2
    // errors and 1.0 in slot 0. Shared storage would show 3 and 5.0.
    copy.addError (AnalysisError (1340, 4, 0, 0));
    copy.getPointsAndErrors().setValue (0, 5.0);
    EXPECT_EQ (original.getErrorCount(), 2);
    EXPECT_EQ (original.getPointsAndErrors().getValue (0), 1.0);

    AnalysisEntry assigned;
    assigned.copyFields (original);
    expectSameFields (assigned, original);
    // Copying an entry onto itself must keep its contents; an implementation that emptied the
    // target before reading the source would lose the error list here.
    assigned.copyFields (assigned);
    expectSameFields (assigned, original);
}

TEST (AnalysisEntryKeys, KeyCodesAndTonicization)
{
    AnalysisEntry e;
    // A key code needs both halves: a tonic without a mode, or a mode without a tonic, gives 0,
    // the code for no key.
    e.setKeyParts (pc::D, 0);
    EXPECT_EQ (e.keyCode(), 0);
    e.setKeyParts (-1, Mode::major);
    EXPECT_EQ (e.keyCode(), 0);

    const KeyCodeValue dMajor = KeyCode::fromPitchClassAndMode (pc::D, Mode::major);
    // If this code were 0, setKey would clear the key and the checks below would say nothing about
    // splitting it into tonic and mode.
    ASSERT_NE (dMajor, 0);
    e.setKey (dMajor);
    EXPECT_EQ (e.getKeyTonic(), pc::D);
    EXPECT_EQ (e.getKeyMode(), Mode::major);
    EXPECT_EQ (e.keyCode(), dMajor);
    e.setKey (0);
    EXPECT_EQ (e.getKeyTonic(), -1);
    EXPECT_EQ (e.getKeyMode(), 0);

    e.setSecondKey (pc::A, Mode::minor);
    EXPECT_EQ (e.secondKeyCode(), KeyCode::fromPitchClassAndMode (pc::A, Mode::minor));

    e.setScaleDegree (0x12);
    e.setScaleDegree2 (0x52);
    // The second degree takes over once a tonicization is set. With 0x12 and 0x52 stored, no flag
    // gives 0x12, secondary gives 0x52, and pivot with direct still gives 0x52 after secondary is
    // cleared.
    EXPECT_EQ (e.effectiveScaleDegree(), 0x12);
    e.setTonicization (AnalysisEntry::secondary);
    EXPECT_TRUE (e.isSecondary());
    EXPECT_EQ (e.effectiveScaleDegree(), 0x52);
    // Adding keeps the flags already set: secondary joined by pivot and direct makes 7, so the
    // three are separate bits. Clearing removes just the named one.
    e.addTonicization (AnalysisEntry::pivot | AnalysisEntry::direct);
    EXPECT_EQ (e.getTonicization(), 7);
    e.clearTonicization (AnalysisEntry::secondary);
    EXPECT_TRUE (e.isPivot());
    EXPECT_TRUE (e.isDirect());
    EXPECT_FALSE (e.isSecondary());
    EXPECT_EQ (e.effectiveScaleDegree(), 0x52);

    // Setting it twice leaves 1, so the setter stores a state and does not count calls. The
    // archive can still bring in other numbers, as the 5 in filledImage shows.
    e.setInactive (true);
    e.setInactive (true);
    EXPECT_EQ (e.getInactive(), 1);
    EXPECT_TRUE (e.isSkipped());
    e.setInactive (false);
    EXPECT_FALSE (e.isSkipped());

    // The argument asks for the stricter reading: level 1 is redundant only for false, while level
    // 2 also satisfies true.
    e.setRedundant (1);
    EXPECT_TRUE (e.isRedundant (false));
    EXPECT_FALSE (e.isRedundant (true));
    e.setRedundant (2);
    EXPECT_TRUE (e.isRedundant (true));
}

TEST (AnalysisEntryKeys, UsableChordNeedsChordKeyAndDegree)
{
    AnalysisEntry e;
    e.setChordType (ChordCode (ChordType::majorTriad, 1, 0));
    e.setKeyParts (pc::C, Mode::major);
    EXPECT_FALSE (e.hasUsableChord());
    // The second degree alone completes the chord although no tonicization flag is set. Taking the
    // tonic away afterwards makes it unusable again, even though the mode stays.
    e.setScaleDegree2 (0x52);
    EXPECT_TRUE (e.hasUsableChord());
    e.setKeyParts (-1, Mode::major);
    EXPECT_FALSE (e.hasUsableChord());
}

TEST (AnalysisEntryTexts, ScaleDegreeAndPitchTexts)
{
    // The high four bits print as the digit and the low four as a sign before it: 3 is "+", 1 is
    // "-", 2 prints nothing. So 0x43 reads "+4", and a code without a digit, such as 3, prints its
    // sign alone.
    const std::pair<ScaleDegreeCode, const char*> degrees[] = {
        { 0x43, "+4" }, { 0x61, "-6" }, { 0x52, "5" }, { 3, "+" }, { 1, "-" }, { 0, "" },
    };
    for (const auto& [degree, text] : degrees)
    {
        AnalysisEntry e;
        e.setScaleDegree (degree);
        EXPECT_EQ (e.scaleDegreeText(), text) << degree;
    }

    AnalysisEntry p;
    p.setPitch (3); // C sharp
    p.setOctave (4);
    EXPECT_EQ (p.pitchText (true), "C#4");
    EXPECT_EQ (p.pitchText (false), "C#");
    p.setPitch (PitchClasses::make (Letter::B, Accidental::flat));
    p.setOctave (-1);
    EXPECT_EQ (p.pitchText (true), "Bb") << "no octave, no digit";
    // An octave without a pitch prints nothing at all, whether or not the octave is asked for.
    p.setPitch (-1);
    p.setOctave (4);
    EXPECT_EQ (p.pitchText (true), "");
    EXPECT_EQ (p.pitchText (false), "");
}

TEST (AnalysisEntryTexts, ChordAndIntervalTexts)
{
    AnalysisEntry e;
    EXPECT_EQ (e.chordSymbolText (true), "");
    EXPECT_EQ (e.chordTypeText (false), "");
    EXPECT_EQ (e.intervalText (TextStyles::letters), "");

    // F A C E in first inversion: a major-major seventh with the figures 6 5, the compact
    // name a single M.
    e.setChordType (ChordCode (ChordType::majorSeventh, ChordInversion::first, 0));
    e.setPitch (pc::F);
    EXPECT_EQ (e.chordSymbolText (false), "FMM65");
    EXPECT_EQ (e.chordSymbolText (true), "FM65");
    EXPECT_EQ (e.chordTypeText (false), "MM65");
    EXPECT_EQ (e.chordTypeText (true), "M65");

    // A sharp root in symbols; a root-position dominant seventh shows its 7.
    e.setChordType (ChordCode (ChordType::dominantSeventh, ChordInversion::rootPosition, 0));
    e.setPitch (PitchClasses::make (Letter::F, Accidental::sharp));
    EXPECT_EQ (e.chordSymbolText (true), "F#Mm7");

    // Without a pitch only the chord type remains. The compact form shortens MM to M, as above,
    // but leaves Mm as it is.
    e.setPitch (-1);
    EXPECT_EQ (e.chordSymbolText (true), "Mm7");

    e.interval = IntervalWord (IntervalQuality::minor, 6, 0, true);
    EXPECT_EQ (e.intervalText (TextStyles::letters), "m6");
    e.interval = IntervalWord (IntervalQuality::augmented, 4, 0, false);
    // In "+4-" the leading plus is the augmented quality and the trailing minus is the direction
    // mark, which appears because the style asks for it.
    EXPECT_EQ (e.intervalText (TextStyles::symbols | TextStyles::directionMarks), "+4-");
}

namespace
{
// The fields of an entry as the archive holds them, each bound with its own kind.
struct EntryImage
{
    // The integer widths and signs are part of the format being tested: the byte comparison below
    // expects the entry to write the same kinds. Changing a type here, for instance from 16 to 32
    // bits, changes what the test demands of AnalysisEntry.
    std::int32_t redundant = 0;
    std::int16_t tonicization = 0;
    std::int32_t chordType = 0;
    std::int16_t keyTonic = 0, keyMode = 0, keySignature = 0;
    std::uint16_t scaleDegree = 0;
    std::int16_t pitch = 0, octave = 0;
    std::int32_t chordType2 = 0;
    std::int16_t keyTonic2 = 0, keyMode2 = 0;
    std::uint16_t scaleDegree2 = 0;
    std::int32_t interval = 0;
    std::int16_t meter = 0;
    Ratio duration;
    juce::String text;
    std::int16_t metricStress = 0, chordFunction = 0, chordUsage = 0;
    std::int32_t figure = 0;
    std::int16_t pitch2 = 0, octave2 = 0;
    std::int32_t inactive = 0;
    juce::String figbass;
    PointDistribution points;
    std::vector<AnalysisError> annotations;

    void serialize (TwoWayArchive& a)
    {
        // The order of these calls is the order of keys in the archive and must match the key list
        // tested below. The key strings count exactly as written, including the capitals of the
        // last two.
        a.bind ("redundant", redundant);
        a.bind ("tonicization", tonicization);
        a.bind ("chordType", chordType);
        a.bind ("keyTonic", keyTonic);
        a.bind ("keyMode", keyMode);
        a.bind ("keySignature", keySignature);
        a.bind ("scaleDegree", scaleDegree);
        a.bind ("pitch", pitch);
        a.bind ("octave", octave);
        a.bind ("chordType2", chordType2);
        a.bind ("keyTonic2", keyTonic2);
        a.bind ("keyMode2", keyMode2);
        a.bind ("scaleDegree2", scaleDegree2);
        a.bind ("interval", interval);
        a.bind ("meter", meter);
        a.bind ("duration", duration);
        a.bind ("text", text);
        a.bind ("metricStress", metricStress);
        a.bind ("chordFunction", chordFunction);
        a.bind ("chordUsage", chordUsage);
        a.bind ("figure", figure);
        a.bind ("pitch2", pitch2);
        a.bind ("octave2", octave2);
        a.bind ("inactive", inactive);
        a.bind ("figbass", figbass);
        a.bind ("PointDistribution", points);
        a.bind ("Annotations", annotations);
    }
};

EntryImage filledImage()
{
    EntryImage image;
    image.redundant = 2;
    // 12 is 8 + 4, and 8 lies outside the three flags that add up to 7 in the key test, so loading
    // has to keep the number whole instead of masking it to those flags.
    image.tonicization = 12;
    image.chordType = std::int32_t (ChordCode (ChordType::germanSixth, ChordInversion::first, 0).raw());
    image.keyTonic = pc::E;
    image.keyMode = Mode::minor;
    image.keySignature = -3;
    image.scaleDegree = 0x61;
    image.pitch = pc::B;
    image.octave = 5;
    image.chordType2 = std::int32_t (ChordCode (ChordType::minorSeventh, ChordInversion::third, ChordMember::fifth).raw());
    image.keyTonic2 = pc::G;
    image.keyMode2 = Mode::major;
    image.scaleDegree2 = 0x43;
    image.interval = std::int32_t (IntervalWord (IntervalQuality::augmented, 4, 2, false).raw());
    image.meter = 34;
    image.duration = Ratio (3, 8);
    // The three escaped bytes are the UTF-8 form of the musical sharp sign, so the text also tests
    // non-ASCII storage. The literal is split because "65" right after \xaf would be read as more
    // hex digits of that escape.
    image.text = juce::String::fromUTF8 ("Ger\xe2\x99\xaf" "65");
    image.metricStress = 4;
    image.chordFunction = 4;
    image.chordUsage = 1;
    image.figure = 76543;
    image.pitch2 = pc::F;
    image.octave2 = 2;
    // Neither 0 nor 1, the values setInactive leaves, so a load that reduced the field to a yes or
    // no would be caught.
    image.inactive = 5;
    image.figbass = "6\n5";
    image.points.setDefaultPointsAndErrors (275);
    image.annotations = { AnalysisError (1325, 4, getErrorLabel (1325), "Expected E minor.", getErrorShortCode (1325), 0, 0, false),
                          AnalysisError (516, 3, getErrorLabel (516, false), "", getErrorShortCode (516), 1, 2, false) };
    return image;
}
} // namespace

TEST (AnalysisEntryArchive, TheTwentySevenKeysInOrder)
{
    AnalysisEntry entry = filledEntry();
    const Bytes saved = saveArchive (entry);

    // Compares the whole list in stored order, so a missing, extra, renamed or swapped key fails.
    EXPECT_EQ (archive_inspection::objectKeys (saved, 0),
               (std::vector<std::string> { "redundant", "tonicization", "chordType", "keyTonic", "keyMode",
                                           "keySignature", "scaleDegree", "pitch", "octave", "chordType2",
                                           "keyTonic2", "keyMode2", "scaleDegree2", "interval", "meter",
                                           "duration", "text", "metricStress", "chordFunction", "chordUsage",
                                           "figure", "pitch2", "octave2", "inactive", "figbass",
                                           "PointDistribution", "Annotations" }));
}

TEST (AnalysisEntryArchive, LoadsEveryFieldAndWritesTheSameBytesBack)
{
    EntryImage image = filledImage();
    const Bytes imageBytes = saveArchive (image);

    AnalysisEntry loaded;
    // The working fields get values first; on a fresh entry they would already hold their
    // defaults, and the checks that loading resets them would pass without any reset.
    loaded.setSonorityNumber (5);
    loaded.setPivotFromRegion (6);
    loaded.setPivotToRegion (7);
    loaded.setSonorityTag (8);
    ASSERT_TRUE (loadArchive (imageBytes, loaded));

    EXPECT_EQ (loaded.getRedundant(), 2);
    EXPECT_EQ (loaded.getTonicization(), 12);
    // The raw code is cast to the signed 32-bit kind the image uses, so both sides are compared in
    // the form in which it is stored.
    EXPECT_EQ (std::int32_t (loaded.getChordType().raw()), image.chordType);
    EXPECT_EQ (loaded.getKeyTonic(), pc::E);
    EXPECT_EQ (loaded.getKeyMode(), Mode::minor);
    EXPECT_EQ (loaded.getKeySignature(), -3);
    EXPECT_EQ (loaded.getScaleDegree(), 0x61);
    EXPECT_EQ (loaded.getPitch(), pc::B);
    EXPECT_EQ (loaded.getOctave(), 5);
    EXPECT_EQ (std::int32_t (loaded.getChordType2().raw()), image.chordType2);
    EXPECT_EQ (loaded.getKeyTonic2(), pc::G);
    EXPECT_EQ (loaded.getKeyMode2(), Mode::major);
    EXPECT_EQ (loaded.getScaleDegree2(), 0x43);
    EXPECT_EQ (std::int32_t (loaded.interval.raw()), image.interval);
    EXPECT_EQ (loaded.getMeter(), 34);
    EXPECT_EQ (loaded.getDuration().numerator(), 3);
    EXPECT_EQ (loaded.getDuration().denominator(), 8);
    EXPECT_EQ (loaded.getText(), image.text);
    EXPECT_EQ (loaded.getMetricStress(), 4);
    EXPECT_EQ (loaded.getChordFunction(), 4);
    EXPECT_EQ (loaded.getChordUsage(), 1);
    EXPECT_EQ (loaded.getFigure(), 76543);
    EXPECT_EQ (loaded.getPitch2(), pc::F);
    EXPECT_EQ (loaded.getOctave2(), 2);
    EXPECT_EQ (loaded.getInactive(), 5);
    EXPECT_EQ (loaded.getFigbass(), "6\n5");
    EXPECT_EQ (loaded.getPointsAndErrors(), image.points);
    ASSERT_EQ (loaded.getErrorCount(), 2);
    EXPECT_EQ (loaded.getError (0).getExplanation(), "Expected E minor.");
    // The expected error is built from numbers alone, without label or short code; the label is
    // checked separately on the next line.
    EXPECT_EQ (loaded.getError (1), AnalysisError (516, 3, 1, 2));
    EXPECT_EQ (loaded.getError (1).getLabel(), "Direct Octaves");

    // Working fields are not archived and start over on load.
    EXPECT_EQ (loaded.getSonorityNumber(), -1);
    EXPECT_EQ (loaded.getPivotFromRegion(), -1);
    EXPECT_EQ (loaded.getPivotToRegion(), -1);
    EXPECT_EQ (loaded.getSonorityTag(), 0);

    // Same keys, same kinds, same order: the entry writes exactly the image's bytes.
    EXPECT_EQ (saveArchive (loaded), imageBytes);
}

TEST (AnalysisEntryArchive, RoundTripKeepsEveryArchivedField)
{
    // The archive here is written by the entry itself, so this shows that saving and loading agree
    // with each other, while the image test above fixes the stored format.
    AnalysisEntry original = filledEntry();
    AnalysisEntry loaded;
    ASSERT_TRUE (loadArchive (saveArchive (original), loaded));

    // The working fields start over; everything else comes back.
    original.setSonorityNumber (-1);
    original.setPivotFromRegion (-1);
    original.setPivotToRegion (-1);
    original.setSonorityTag (0);
    expectSameFields (loaded, original);

    // An empty entry comes back empty, its error list included.
    AnalysisEntry emptyLoaded = filledEntry();
    // The target starts out filled, so every default must really be written and read back. Since
    // absent keys leave fields alone, an entry that skipped its default values when saving would
    // keep old data here. The cast is needed because saving takes a non-const object.
    const AnalysisEntry empty;
    ASSERT_TRUE (loadArchive (saveArchive (const_cast<AnalysisEntry&> (empty)), emptyLoaded));
    expectSameFields (emptyLoaded, empty);
}

namespace
{
// Makes an archive with a single key, in which the other 26 keys of an entry are absent.
struct TextOnlyImage
{
    juce::String text = "I";
    void serialize (TwoWayArchive& a) { a.bind ("text", text); }
};
} // namespace

TEST (AnalysisEntryArchive, AbsentKeysLeaveTheirFieldsButWorkingFieldsStartOver)
{
    TextOnlyImage image;
    AnalysisEntry loaded = filledEntry();
    // Taken before loading, as the reference for the fields that must survive. The working fields
    // have no keys, yet they still go back to their defaults, so the load itself resets them
    // whichever keys the archive holds.
    const AnalysisEntry before = loaded;
    ASSERT_TRUE (loadArchive (saveArchive (image), loaded));

    EXPECT_EQ (loaded.getText(), "I");
    EXPECT_EQ (loaded.getFigbass(), before.getFigbass());
    EXPECT_EQ (loaded.getChordType().raw(), before.getChordType().raw());
    EXPECT_EQ (loaded.getErrorCount(), before.getErrorCount());
    EXPECT_EQ (loaded.getSonorityNumber(), -1);
    EXPECT_EQ (loaded.getPivotFromRegion(), -1);
    EXPECT_EQ (loaded.getPivotToRegion(), -1);
    EXPECT_EQ (loaded.getSonorityTag(), 0);
}

} // namespace analysis_analysis_entry_test
