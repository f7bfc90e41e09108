/*
 * Builds one-part piano exercises from random choices and hands them to the open document. The
 * generators draw clefs and material from shuffle bags seeded by the given random source and
 * append clef, key, meter, note and barline items to a flat list in reading order. The complete
 * list goes to makeScore and the resulting score to finishScore. Pitches, intervals, chords and
 * scales share one score with a measure per written round, while romans give a separate
 * one-measure score per item. buildMusic turns a finished score into a music graph, which
 * insertIntoDocument moves into the main window.
 */
#include "generators/ScoreGenerator.h"

#include "analysis/ScaleSteps.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/DocumentManager.h"
#include "document/DocumentShell.h"
#include "music/Music.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace ScoreGenerator
{
namespace
{
constexpr KeyCodeValue cMajor = 24;
constexpr MeterKindCode fourFour = MeterKind::fourFour;
constexpr std::int16_t pianoInstrument = 64;

// The flat item list of one part, measure by measure.
struct ItemList
{
    menc::ScoreDataList items { true };
    // Points at an item already in the list, and stays null until the first barline is written.
    // Code that changes it afterwards must first know that measures is above zero.
    menc::BarlineData* lastBarline = nullptr;
    // Grows with each barline, so zero means that no measure has been completed and the opening
    // clef, key and meter are still due.
    int measures = 0;

    // The item joins the list before the caller fills it in, so the order of the calls is the
    // order of the items in the score. The returned pointer is for setting fields; the list
    // already holds the item.
    template <class Item, class... Args>
    Item* add (Args&&... args)
    {
        auto* item = new Item (std::forward<Args> (args)...);
        items.add (item);
        return item;
    }

    // Covers the usual case of a whole note starting at the beginning of its measure. The
    // chordTone flag is false for the first note of a chord and true for those that follow it.
    // buildRomanScore replaces the duration afterwards, and generateScales fills its notes itself
    // because their onsets differ.
    void note (const PitchWord& pitch, bool chordTone, std::int32_t staff, std::int32_t voice)
    {
        auto* n = add<menc::NoteData>();
        n->part = 1;
        n->staff = staff;
        n->voice = voice;
        n->beat = Ratio (0);
        n->setDuration (Ratio (1));
        n->setPitch (pitch);
        n->chord = chordTone;
    }

    void barline (bool last)
    {
        lastBarline = add<menc::BarlineData> (last ? Barline::finalDouble : Barline::standard, 1, 1);
        ++measures;
    }
};

// One piano part made of the items, in a new score.
std::unique_ptr<menc::Score> makeScore (ItemList& list, std::vector<std::int32_t> staves, std::vector<std::int32_t> voices)
{
    // The part number 1 matches the part written into the notes and passed to the other items. The
    // staves and voices must cover the numbers those items use.
    auto part = std::make_unique<menc::PartData> (1, "Piano", pianoInstrument, std::move (staves), std::move (voices));
    // The voices are split out of the flat list here, so the list has to be complete by now. A
    // failure gives a null score, which the generators pass on without calling finishScore.
    if (! part->createVoices (list.items))
        return nullptr;
    auto score = std::make_unique<menc::Score>();
    score->addPart (std::move (part));
    score->beamStyle = 2;
    return score;
}

ClefCode drawClef (const std::vector<ClefCode>& clefs, ShuffleBag& bag)
{
    // A drawn index outside the list falls back to the treble clef, so callers get a usable clef
    // without checking the draw themselves.
    const int index = bag.draw (true);
    return index >= 0 && index < static_cast<int> (clefs.size()) ? clefs[static_cast<size_t> (index)] : Clef::treble;
}

const IntervalWord unison (IntervalCode (97));
} // namespace

// Has to run after the part was added, because the part names are copied from the score. Names,
// instruments and analyses are appended, so a second call on the same score would list them twice.
void finishScore (menc::Score& score, const juce::String& lineName, int staffs, KeyCodeValue key,
                  MeterKindCode meter, int /*tempo*/, int analysisKind)
{
    auto& info = score.info;
    info.title = lineName;
    info.key = key;
    info.meter = meter;
    info.tempo = 120;
    info.rights = juce::String::fromUTF8 ("Copyright \xc2\xa9 Qorvex Software, Inc.");
    for (const auto& part : score.parts)
        if (part != nullptr)
            info.partNames.add (part->name);
    info.instruments.push_back (pianoInstrument);
    info.analyses.push_back (analysisKind);
    // On one staff the last two entries have opposite signs, which suits generateIntervals, where
    // voices 1 and 2 then share that staff.
    if (staffs == 1)
        info.stemDirectionByVoiceIndex = { 0, 1, -1 };
    else
        info.stemDirectionByVoiceIndex = { 0, 0, 0 };
}

std::unique_ptr<menc::Score> generatePitches (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                              bool clefsEachMeasure, RandomSource& random)
{
    if (clefs.empty() || items <= 0)
        return nullptr;
    // The bag takes its seed from the same source that later places the notes, so one source in a
    // given state repeats the whole exercise. Moving this draw or adding another before it changes
    // the outcome for a given seed.
    ShuffleBag clefBag (static_cast<int> (clefs.size()), random.nextSeed());
    ItemList list;
    ClefCode clef = Clef::treble;
    for (int i = 0; i < items; ++i)
    {
        if (i == 0 || clefsEachMeasure)
        {
            clef = drawClef (clefs, clefBag);
            list.add<menc::ClefData> (clef, 1, 1);
            if (i == 0)
            {
                list.add<menc::KeyData> (cMajor, 1, 1);
                list.add<menc::MeterData> (fourFour, 1, 1);
            }
        }
        // A single note has the unison as its span and the same clef as upper and lower limit. The
        // natural pitch is placed first and altered afterwards, so the range applies to its staff
        // position and not to the accidental.
        std::vector<PitchWord> pitches { randomPitchForClef (clef, clef, unison, random) };
        applyRandomAccidentals (mode, pitches, random);
        list.note (pitches.front(), false, 1, 1);
        // No round is skipped in this loop, so the last round is also the last measure and can
        // close the score directly.
        list.barline (i == items - 1);
    }
    auto score = makeScore (list, { 1 }, { 1 });
    if (score != nullptr)
        finishScore (*score, "Pitches", staffs, cMajor, fourFour, 120, 5);
    return score;
}

std::unique_ptr<menc::Score> generatePitches (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                              bool clefsEachMeasure)
{
    // A fresh source per call; callers who need a repeatable exercise use the overload that takes
    // their own source.
    RandomSource random;
    return generatePitches (staffs, items, mode, clefs, clefsEachMeasure, random);
}

std::unique_ptr<menc::Score> generateIntervals (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                                bool clefsEachMeasure, const std::vector<IntervalWord>& intervals,
                                                RandomSource& random)
{
    // An empty interval list must be refused here, because the drawn number later indexes the list
    // without a range check.
    if (clefs.empty() || intervals.empty() || items <= 0)
        return nullptr;
    ShuffleBag clefBag (static_cast<int> (clefs.size()), random.nextSeed());
    ShuffleBag intervalBag (static_cast<int> (intervals.size()), random.nextSeed());
    const bool twoStaves = staffs == 2;
    ItemList list;
    ClefCode upper = 0, lower = 0;
    for (int i = 0; i < items; ++i)
    {
        if (i == 0 || clefsEachMeasure)
        {
            if (twoStaves)
            {
                // Both clefs come from the same bag, and nothing yet says which of them is the
                // higher one.
                lower = drawClef (clefs, clefBag);
                upper = drawClef (clefs, clefBag);
            }
            else
                upper = lower = drawClef (clefs, clefBag);
            // Compares the middle lines so that the higher clef ends up on staff 1. If lower was
            // drawn as treble (B4) and upper as bass (D3), B4 is above D3 and the two change
            // places. Equal clefs stay as they are. randomPitchForClef relies on this order when
            // it fits the bottom note to the lower clef and the top note to the upper one.
            if (pitchAtStaffPosition (lower, 0, Accidental::natural) > pitchAtStaffPosition (upper, 0, Accidental::natural))
                std::swap (upper, lower);
            list.add<menc::ClefData> (upper, 1, 1);
            if (twoStaves)
                list.add<menc::ClefData> (lower, 1, 2);
            if (i == 0)
            {
                list.add<menc::KeyData> (cMajor, 1, 1);
                list.add<menc::MeterData> (fourFour, 1, 1);
            }
        }
        const IntervalWord interval = intervals[static_cast<size_t> (intervalBag.draw (true))];
        // The bottom note is chosen with the interval as its span, so the note transposed from it
        // also has room on its clef.
        const PitchWord bottom = randomPitchForClef (upper, lower, interval, random);
        std::vector<PitchWord> pitches { bottom, transposePitch (bottom, interval) };
        // Both notes go in as one item, so with a nonzero mode they move by the same alteration
        // and the interval stays as drawn.
        applyRandomAccidentals (mode, pitches, random);
        // The upper note is voice 1 and the lower one voice 2, also when they share a staff. They
        // start together as separate voices, hence neither is marked as a chord tone.
        list.note (pitches[1], false, 1, 1);
        list.note (pitches[0], false, twoStaves ? 2 : 1, 2);
        list.barline (i == items - 1);
    }
    auto score = makeScore (list, twoStaves ? std::vector<std::int32_t> { 1, 2 } : std::vector<std::int32_t> { 1 }, { 1, 2 });
    if (score != nullptr)
        finishScore (*score, "Intervals", staffs, cMajor, fourFour, 120, 3);
    return score;
}

std::unique_ptr<menc::Score> generateIntervals (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                                bool clefsEachMeasure, const std::vector<IntervalWord>& intervals)
{
    RandomSource random;
    return generateIntervals (staffs, items, mode, clefs, clefsEachMeasure, intervals, random);
}

std::unique_ptr<menc::Score> generateChords (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                             bool clefsEachMeasure, const std::vector<ChordCode>& chords,
                                             RandomSource& random)
{
    if (clefs.empty() || chords.empty() || items <= 0)
        return nullptr;
    ShuffleBag clefBag (static_cast<int> (clefs.size()), random.nextSeed());
    ShuffleBag chordBag (static_cast<int> (chords.size()), random.nextSeed());
    ChordPatternTable table;
    // Filled once for the whole call, before the first round looks up a chord.
    buildChordRecognitionTable (table);
    ItemList list;
    ClefCode clef = Clef::treble;
    for (int k = 0; k < items; ++k)
    {
        // The clef of the round is drawn first; a round whose chord the table does not know
        // writes nothing, so the opening clef, key and meter go with the first written measure.
        if (k == 0 || clefsEachMeasure)
            clef = drawClef (clefs, clefBag);
        const ChordCode word = chords[static_cast<size_t> (chordBag.draw (true))];
        const ChordPattern* pattern = table.findByChord (word);
        if (pattern == nullptr)
            continue;
        // Tests the written measures and not the round number. If rounds 0 and 1 are skipped,
        // round 2 still writes the clef, which without a change per measure is the one drawn in
        // round 0.
        if (list.measures == 0 || clefsEachMeasure)
            list.add<menc::ClefData> (clef, 1, 1);
        if (list.measures == 0)
        {
            list.add<menc::KeyData> (cMajor, 1, 1);
            list.add<menc::MeterData> (fourFour, 1, 1);
        }
        // The chord's whole span is given, so the lowest note is placed with room for the notes
        // built upward from it.
        const PitchWord bass = randomPitchForClef (clef, clef, chordPatternSpan (*pattern), random);
        std::vector<PitchWord> pitches;
        pattern->notesFromRoot (bass, pitches);
        applyRandomAccidentals (mode, pitches, random);
        for (size_t l = 0; l < pitches.size(); ++l)
            list.note (pitches[l], l > 0, 1, 1);
        list.barline (k == items - 1);
    }
    // This test must come before the barline is touched: with at least one measure written,
    // lastBarline is known to be set.
    if (list.measures == 0)
        return nullptr;
    // The last measure written ends the score, also when later rounds wrote nothing.
    list.lastBarline->type = Barline::finalDouble;
    auto score = makeScore (list, { 1 }, { 1 });
    if (score != nullptr)
        finishScore (*score, "Chords", staffs, cMajor, fourFour, 120, 2);
    return score;
}

std::unique_ptr<menc::Score> generateChords (int staffs, int items, int mode, const std::vector<ClefCode>& clefs,
                                             bool clefsEachMeasure, const std::vector<ChordCode>& chords)
{
    RandomSource random;
    return generateChords (staffs, items, mode, clefs, clefsEachMeasure, chords, random);
}

std::unique_ptr<menc::Score> buildRomanScore (ClefCode clef, KeyCodeValue key, MeterKindCode meter, Ratio duration,
                                              const std::vector<PitchWord>& pitches)
{
    ItemList list;
    list.add<menc::ClefData> (clef, 1, 1);
    list.add<menc::KeyData> (key, 1, 1);
    list.add<menc::MeterData> (meter, 1, 1);
    for (size_t l = 0; l < pitches.size(); ++l)
    {
        list.note (pitches[l], l > 0, 1, 1);
        // The note just added is the last item in the list, which is why the cast to a note holds.
        // It replaces the whole-note duration set by note(), so nothing may be added between these
        // two steps.
        static_cast<menc::NoteData*> (list.items.at (list.items.size() - 1))->setDuration (duration);
    }
    list.barline (true);
    auto score = makeScore (list, { 1 }, { 1 });
    if (score != nullptr)
        finishScore (*score, "Romans", 1, key, meter, 120, 1);
    return score;
}

std::vector<std::unique_ptr<menc::Score>> generateRomans (int items, const std::vector<ClefCode>& clefs,
                                                          const std::vector<int>& signaturePositions,
                                                          const std::vector<RomanChoice>& romans, RandomSource& random)
{
    // May end up shorter than the number of items asked for, since an item that fails a check is
    // dropped and not drawn again.
    std::vector<std::unique_ptr<menc::Score>> scores;
    if (clefs.empty() || signaturePositions.empty() || romans.empty() || items <= 0)
        return scores;
    ShuffleBag clefBag (static_cast<int> (clefs.size()), random.nextSeed());
    ShuffleBag signatureBag (static_cast<int> (signaturePositions.size()), random.nextSeed());
    ShuffleBag romanBag (static_cast<int> (romans.size()), random.nextSeed());
    ChordPatternTable table;
    buildChordRecognitionTable (table);
    for (int i = 0; i < items; ++i)
    {
        // Clef, roman and signature are drawn before any check, so a dropped item has still used
        // up its turn in all three bags.
        const ClefCode clef = drawClef (clefs, clefBag);
        const RomanChoice& choice = romans[static_cast<size_t> (romanBag.draw (true))];
        const int position = signaturePositions[static_cast<size_t> (signatureBag.draw (true))];
        // Signature positions run from seven flats at 1 through no accidentals at 8 to seven
        // sharps at 15. generateScales reaches the same numbers by adding 8 to a signed count.
        if (position < 1 || position > 15)
            continue;
        const KeyCodeValue key = makeKeyCode (position, choice.mode);
        const ChordPattern* pattern = table.findByChord (choice.chord);
        if (pattern == nullptr)
            continue;
        const PitchWord bass = randomChordPlacement (clef, key, choice.degree, *pattern, random);
        // The placement returns the empty pitch when no octave fits the clef, and building the
        // chord from it would make no sense.
        if (bass.isEmpty() || ! bass.isValid())
            continue;
        std::vector<PitchWord> pitches;
        pattern->notesFromRoot (bass, pitches);
        if (auto score = buildRomanScore (clef, key, fourFour, Ratio (1), pitches))
            scores.push_back (std::move (score));
    }
    return scores;
}

std::vector<std::unique_ptr<menc::Score>> generateRomans (int items, const std::vector<ClefCode>& clefs,
                                                          const std::vector<int>& signaturePositions,
                                                          const std::vector<RomanChoice>& romans)
{
    RandomSource random;
    return generateRomans (items, clefs, signaturePositions, romans, random);
}

ModeCode scaleKindToMode (int scaleCode) noexcept
{
    // The limits also guard the table below: 256 >> 8 is 1 and gives index 0, 2047 >> 8 is 7 and
    // gives index 6, the last of the seven modes. Code 513 gives 2, so index 1, minor.
    if (scaleCode < 256 || scaleCode > 2047)
        return Mode::none;
    static constexpr ModeCode modes[] = { Mode::major, Mode::minor, Mode::dorian, Mode::phrygian,
                                          Mode::lydian, Mode::mixolydian, Mode::locrian };
    return modes[(scaleCode >> 8) - 1];
}

int scaleKindVariant (int scaleCode) noexcept
{
    // The low eight bits, without a range check: 513 is 2 * 256 + 1, so its variant is 1.
    return scaleCode & 255;
}

std::unique_ptr<menc::Score> generateScales (int staffs, int items, bool clefsEachMeasure, bool includeOctave,
                                             bool hideKeySignatures, int directions, const std::vector<ClefCode>& clefs,
                                             const std::vector<int>& signatureCounts, const std::vector<int>& scaleCodes,
                                             RandomSource& random)
{
    if (clefs.empty() || signatureCounts.empty() || scaleCodes.empty() || items <= 0)
        return nullptr;
    ShuffleBag clefBag (static_cast<int> (clefs.size()), random.nextSeed());
    ShuffleBag kindBag (static_cast<int> (scaleCodes.size()), random.nextSeed());
    ShuffleBag countBag (static_cast<int> (signatureCounts.size()), random.nextSeed());
    // Onsets in whole notes within a 4/2 measure, which is two whole notes long. Eight quarters
    // start a quarter apart, the last at 7/4, and end at 2.
    static const Ratio withOctaveOnsets[] = { Ratio (0), Ratio (1, 4), Ratio (1, 2), Ratio (3, 4),
                                              Ratio (1), Ratio (5, 4), Ratio (3, 2), Ratio (7, 4) };
    // Without the octave the first note is a half, so the second starts at 1/2 and the six
    // quarters again end at 2. This table and the durations set below must change together.
    static const Ratio withoutOctaveOnsets[] = { Ratio (0), Ratio (1, 2), Ratio (3, 4), Ratio (1),
                                                 Ratio (5, 4), Ratio (3, 2), Ratio (7, 4) };
    const IntervalWord octave (IntervalQuality::perfect, 8, 0, true);
    ItemList list;
    ClefCode clef = Clef::treble;
    // The key of the first written measure stands for the whole score in its information record.
    // It is C major when the signatures are hidden.
    KeyCodeValue firstKey = 0;
    for (int i = 0; i < items; ++i)
    {
        if (i == 0 || clefsEachMeasure)
            clef = drawClef (clefs, clefBag);
        const int code = scaleCodes[static_cast<size_t> (kindBag.draw (true))];
        const ModeCode mode = scaleKindToMode (code);
        // Counts beyond seven are cut, so 9 becomes 7. Adding 8 then gives a position from 1 to
        // 15.
        const int count = juce::jlimit (-7, 7, signatureCounts[static_cast<size_t> (countBag.draw (true))]);
        const auto steps = getScaleStepSet (mode, scaleKindVariant (code));
        KeyCodeValue key = makeKeyCode (count + 8, mode);
        const PitchClass tonic = keyTonicPitchClass (key);
        // Checked before anything is written, so a skipped round leaves no stray clef or key, and
        // steps.back() below has an element to return.
        if (steps.empty() || tonic < 0)
            continue;
        // Replaced only after the tonic was taken from the real key. The pitches thus keep the
        // drawn scale while the signature shows C major.
        if (hideKeySignatures)
            key = cMajor;
        if (list.measures == 0)
            firstKey = key;
        if (list.measures == 0 || clefsEachMeasure)
            list.add<menc::ClefData> (clef, 1, 1);
        // Written in each measure, unlike the meter, because the next scale may be in another key.
        list.add<menc::KeyData> (key, 1, 1);
        if (list.measures == 0)
            list.add<menc::MeterData> (MeterKind::fourTwo, 1, 1);

        const PitchWord start = randomOctavePlacement (clef, tonic, steps.back(), random);
        std::vector<PitchWord> pitches;
        for (const auto& step : steps)
            pitches.push_back (transposePitch (start, step));
        if (includeOctave)
            pitches.push_back (transposePitch (pitches.front(), octave));
        // Directions 1 never reverses, 2 reverses each scale and other values reverse the odd
        // rounds: up in round 0, down in round 1, up in round 2. Code 513 stays ascending in all
        // cases. The round number counts skipped rounds too. The octave was added before, so a
        // descending scale starts on it.
        if (directions != 1 && code != 513 && (directions == 2 || i % 2 == 1))
            std::reverse (pitches.begin(), pitches.end());
        for (size_t n = 0; n < pitches.size(); ++n)
        {
            auto* note = list.add<menc::NoteData>();
            note->part = 1;
            note->staff = 1;
            note->voice = 1;
            // The remainder keeps the index inside the table whatever number of steps the scale
            // has.
            note->beat = includeOctave ? withOctaveOnsets[n % 8] : withoutOctaveOnsets[n % 7];
            note->setDuration (! includeOctave && n == 0 ? Ratio (1, 2) : Ratio (1, 4));
            note->setPitch (pitches[n]);
        }
        list.barline (i == items - 1);
    }
    if (list.measures == 0)
        return nullptr;
    list.lastBarline->type = Barline::finalDouble;
    auto score = makeScore (list, { 1 }, { 1 });
    if (score != nullptr)
        finishScore (*score, "Pitches", staffs, firstKey, MeterKind::fourTwo, 120, 5);
    return score;
}

std::unique_ptr<menc::Score> generateScales (int staffs, int items, bool clefsEachMeasure, bool includeOctave,
                                             bool hideKeySignatures, int directions, const std::vector<ClefCode>& clefs,
                                             const std::vector<int>& signatureCounts, const std::vector<int>& scaleCodes)
{
    RandomSource random;
    return generateScales (staffs, items, clefsEachMeasure, includeOctave, hideKeySignatures, directions, clefs,
                           signatureCounts, scaleCodes, random);
}

std::unique_ptr<menc::Music> buildMusic (const menc::Score& score, const graph::AnalysisNodeFactory& analysisNodes)
{
    auto music = std::make_unique<menc::Music> (analysisNodes);
    music->beamStyle = 2;
    // The builder reports what it stumbles over on standard output; keep it in a diagnostic.
    std::ostringstream diagnostics;
    // This redirects std::cout for the whole process while the walk runs. The old buffer must be
    // back before diagnostics goes out of scope, or std::cout would keep a pointer to a destroyed
    // buffer.
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    const bool built = music->walk (score, true);
    // Restored before the result is looked at, so a failed walk also leaves standard output as it
    // was.
    std::cout.rdbuf (standardOutput);
    if (! built)
        return nullptr;
    music->removeAnalysisTokens();
    // Set again after the walk, so the finished graph has this style whatever the walk did to it.
    music->beamStyle = 2;
    return music;
}

bool insertIntoDocument (const menc::Score& score, MainWindowBase* window, const graph::AnalysisNodeFactory& analysisNodes)
{
    auto music = buildMusic (score, analysisNodes);
    if (music == nullptr || window == nullptr)
        return false;
    // Ownership of the graph passes to the window. When the window is null, the graph built above
    // is simply discarded on return.
    window->insertScore (std::move (music));
    return true;
}

bool insertIntoDocument (const menc::Score& score, DocumentManager& manager)
{
    // The main window may be null here; the overload above checks for that and returns false.
    return insertIntoDocument (score, manager.getMainWindow(), graph::analysisNodeFactory());
}

void showAlert (DocumentShell& shell, const juce::String& title, const juce::String& message)
{
    shell.showAlert (AlertDialogRecord (title, message, "Ok"), nullptr);
}
} // namespace ScoreGenerator
