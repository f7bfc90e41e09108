#pragma once

#include "generators/RandomChoice.h"
#include "music/ScoreData.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Four-part progression templates: short passages for soprano, alto, tenor and bass written
// in C major or C minor, transposed into the key signatures a user allows as far as every
// voice stays in its range.
//
// A template is a JSON object with "meter" ("4/4"), "key" ("CMajor" or "CMinor"), "satb"
// (the pitch lists of soprano, alto, tenor and bass) and "rhythm" (one duration in whole
// notes per chord; a minus sign anywhere makes the first duration a pick-up).

// Splits at spaces, line breaks, carriage returns and tabs and appends each token read as a
// pitch ("C4", "Ds4", "bb3", "c" for C4) or "R" for a rest; false at the first other token
// (the tokens before it stay appended).
bool parsePitchList (std::vector<PitchWord>& list, const juce::String& text);
// The same for durations: an optional minus sign, the numerator's digits and optionally "/"
// and the denominator's digits (not 0). Anything else, or a number beyond 64 bits, is false.
bool parseRhythmList (std::vector<Ratio>& list, const juce::String& text);

class FourPartTemplate
{
public:
    // Voice indexes of voicePitches and voiceRange.
    enum Voice { bass = 0, tenor = 1, alto = 2, soprano = 3 };

    // An empty template; its bag is seeded from the seed.
    explicit FourPartTemplate (juce::int64 bagSeed);
    // Reads the JSON template; a template that fails to read is reset (and invalid).
    FourPartTemplate (const juce::var& json, juce::int64 bagSeed);

    // Reads "meter", "key", "rhythm" and the four "satb" texts and builds. False for an
    // object without a "satb" array of at least four entries, and for anything not an object.
    bool readJson (const juce::var& json);
    // Reads the texts in this order: meter, key, the voice ranges, the four pitch lists, the
    // rhythm, the pick-up; true when all read and the five lists have the same, non-zero
    // number of entries, every duration is positive and a pick-up starts inside the first
    // measure.
    bool build (const juce::String& meter, const juce::String& key, const juce::String& sopranoText,
                const juce::String& altoText, const juce::String& tenorText, const juce::String& bassText,
                const juce::String& rhythmText);
    // Meter and key 0, every list emptied, start offset 0; the transpositions stay.
    void reset();
    void setVoiceRanges();

    // Fills the allowed keys and intervals for the allowed signature positions (1 to 15, 8
    // none, 8 + n sharps, 8 - n flats) and sizes the bag; true when a transposition exists.
    bool prepareTranspositions (const std::vector<int>& signatures);
    // Appends the keys of one shift in semitones whose signatures are allowed and into which
    // every note can be spelt.
    void addTranspositionKeys (int shift, bool major, const std::vector<int>& signatures);

    const std::vector<PitchWord>& voicePitches (int index) const noexcept;
    const std::vector<PitchWord>& voiceRange (int index) const noexcept;
    // The highest and lowest note of a list by written position; rests are skipped. The
    // empty pitch for a list without notes.
    static PitchWord highestPitch (const std::vector<PitchWord>& list);
    static PitchWord lowestPitch (const std::vector<PitchWord>& list);
    bool hasTranspositions() const noexcept { return ! allowedIntervals.empty(); }

    // The two-staff score of the template in allowed key i (-1: drawn from the bag without
    // an immediate repeat); null when the template has no transposition or i is out of range.
    std::unique_ptr<menc::Score> generate (int index);

    MeterKindCode meterKind = 0;
    KeyCodeValue keyCode = 0;
    std::vector<PitchWord> sopranoPitches, altoPitches, tenorPitches, bassPitches;
    std::vector<PitchWord> sopranoRange, altoRange, tenorRange, bassRange;
    std::vector<Ratio> rhythm;
    Ratio startOffset { 0 };
    std::vector<KeyCodeValue> allowedKeys;
    std::vector<IntervalWord> allowedIntervals;
    ShuffleBag bag;
    // Why the last readJson or build failed ("unknown meter \"5/4\"", ...); empty after success.
    juce::String problem;
};

// The interval of a transposition by a shift in semitones into a key: the row's interval
// (or a unison or octave for a whole number of octaves), with the shift's extra octaves,
// downward for a negative shift.
IntervalWord transpositionInterval (int shift, int quality, int number);

// The usable templates of one group, each drawn equally often.
class FourPartTemplateGroup
{
public:
    explicit FourPartTemplateGroup (juce::int64 bagSeed) : bag (0, bagSeed) {}

    // A score of a template drawn from the bag (no immediate repeat); null without templates.
    std::unique_ptr<menc::Score> generate();

    std::vector<std::unique_ptr<FourPartTemplate>> templates;
    ShuffleBag bag;
};

// One listed group: its parsed JSON, whether it is included and in which modes.
struct TemplateGroupRow
{
    // The modes the group's templates are in decide holdsMajor and holdsMinor; a mode the
    // group does not hold starts off.
    explicit TemplateGroupRow (const juce::var& groupJson);

    // 0 both modes (or neither), 1 major only, 2 minor only.
    int modeFilter() const noexcept;
    // The group's templates of the chosen modes that fit the signatures; none when the row
    // is not included or no template fits.
    std::unique_ptr<FourPartTemplateGroup> createGenerator (const std::vector<int>& signatures, RandomSource& random) const;

    juce::var group;
    int included = 0;
    bool major = true;
    bool minor = true;
    bool holdsMajor = false;
    bool holdsMinor = false;
};
