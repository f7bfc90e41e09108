/*
 * Checks how a four-part chord exercise goes from text to a score. Pitch and rhythm tokens are
 * parsed first, then a whole template is validated, either from separate strings or from JSON. A
 * valid template must work out its allowed keys and intervals with prepareTranspositions before
 * generate can turn one of them into a score. Group rows sit above this: they filter templates by
 * mode and draw from those that fit the signatures. Most tests loop over tables of cases and print
 * the failing input. The expected key codes follow one pattern: signature 8 has no accidentals,
 * and the code is 16 plus the signature for major, 96 plus it for minor.
 */
#include "GeneratorTestSupport.h"

#include "generators/FourPartTemplate.h"
#include "generators/TemplateCollection.h"

#include <gtest/gtest.h>

using namespace generatortest;

namespace
{
// JUCE's one-argument parse reports no error; text that is not valid JSON comes back as a void
// var, which the readers under test then have to refuse.
juce::var templateJson (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// The arguments are pasted between quotes without escaping, so a quote or backslash in one of them
// would break the JSON. Rhythm is written as a JSON string, even for a single number such as "1".
juce::String templateText (const char* key, const char* meter, const char* s, const char* a, const char* t,
                           const char* b, const char* rhythm)
{
    return juce::String ("{\"gentype\":\"FourPart\",\"key\":\"") + key + "\",\"meter\":\"" + meter + "\",\"satb\":[\"" + s
           + "\",\"" + a + "\",\"" + t + "\",\"" + b + "\"],\"rhythm\":\"" + rhythm + "\"}";
}

// A plain I-V-I in C major or minor, well inside every range.
FourPartTemplate cadence (bool major, juce::int64 seed = 1)
{
    // The seed fixes the template's random draws, so a test that generates with index -1 gives the
    // same run each time.
    FourPartTemplate t (seed);
    const bool built = major ? t.build ("4/4", "CMajor", "E4 D4 E4", "C4 B3 C4", "G3 G3 G3", "C3 G2 C3", "1/4 1/4 1/2")
                             : t.build ("4/4", "CMinor", "Eb4 D4 Eb4", "C4 B3 C4", "G3 G3 G3", "C3 G2 C3", "1/4 1/4 1/2");
    // This is an EXPECT because gtest's ASSERT macros return void and cannot be used in a function
    // that returns a value. After a failure here the caller still receives the template.
    EXPECT_TRUE (built);
    return t;
}

// Writes each allowed key with its interval, for example "24:P1+ 24:P8+" for C major untransposed
// and an octave up. The two lists are parallel, so one index must serve both, and the text keeps
// their order so that tests can check it.
std::string keyList (const FourPartTemplate& t)
{
    std::string text;
    for (size_t i = 0; i < t.allowedKeys.size(); ++i)
        text += (text.empty() ? "" : " ") + std::to_string (t.allowedKeys[i]) + ":"
                + t.allowedIntervals[i].describe (TextStyles::letters | TextStyles::directionMarks);
    return text;
}
} // namespace

// Reading stops at the first bad token and keeps what came before it: "C4 X5 D4" fails but leaves
// C4 in the list. Letter case matters in accidentals, so "Ds4" is a sharp while "DS4" is refused.
// A missing octave means 4, as "c" and "An" show, and empty text succeeds with an empty list.
TEST (TemplatePitchText, TokensReadAsPitchesOrRestsOrFail)
{
    struct Case { const char* text; bool ok; std::vector<std::string> pitches; };
    const Case cases[] = {
        { "Ds4", true, { "Ds4" } },
        { "D#4", true, { "Ds4" } },
        { "DS4", false, {} },
        { "c", true, { "C4" } },
        { "C5  D5 \n E5\tF5\r\nG5", true, { "C5", "D5", "E5", "F5", "G5" } },
        { "R C4", true, { "R", "C4" } },
        { "BFlat3 EDoubleSharp2 Gff5 An", true, { "Bf3", "Ess2", "Gff5", "A4" } },
        { "C10", false, {} },
        { "4C", false, {} },
        { "H4", false, {} },
        { "C4 X5 D4", false, { "C4" } },
        { "", true, {} },
    };
    for (const Case& c : cases)
    {
        std::vector<PitchWord> list;
        EXPECT_EQ (parsePitchList (list, c.text), c.ok) << c.text;
        std::vector<std::string> texts;
        for (const PitchWord& p : list)
            texts.push_back (p.toString (TextStyles::letters));
        EXPECT_EQ (texts, c.pitches) << c.text;
    }
}

// A negative duration is accepted at this level, because only the whole template can tell whether
// it is a pick-up in the right place. Numbers too large for a 64-bit integer must fail rather than
// wrap round, and as with pitches the values before a bad token stay in the list.
TEST (TemplateRhythmText, DurationsReadAsRatiosOrFail)
{
    struct Case { const char* text; bool ok; std::vector<Ratio> values; };
    const Case cases[] = {
        { "1/4 1/4 1/2", true, { Ratio (1, 4), Ratio (1, 4), Ratio (1, 2) } },
        { "1 1/1  3/8", true, { Ratio (1), Ratio (1), Ratio (3, 8) } },
        { "-1/2 1/2", true, { Ratio (-1, 2), Ratio (1, 2) } },
        { "1/0", false, {} },
        { "1//4", false, {} },
        { "/4", false, {} },
        { "1/", false, {} },
        { "1/4/2", false, {} },
        { "1/4x", false, {} },
        { "99999999999999999999/4", false, {} },
        { "1/4 q", false, { Ratio (1, 4) } },
    };
    for (const Case& c : cases)
    {
        std::vector<Ratio> list;
        EXPECT_EQ (parseRhythmList (list, c.text), c.ok) << c.text;
        EXPECT_EQ (list, c.values) << c.text;
    }
}

TEST (TemplateReading, ValidityOfWholeTemplates)
{
    // The start value is the onset of the first chord, and is compared only for templates that
    // should build.
    struct Case { const char* key; const char* meter; const char* rhythm; const char* soprano; bool ok; Ratio start; };
    // A leading negative duration is a pick-up: it takes no chord, so three chords go with four
    // rhythm entries. Its size is what remains of the first measure, so -1/2 in 4/4 starts at 1 -
    // 1/2 = 1/2, and -1/4 in 3/4 at 3/4 - 1/4 = 1/2. With -2 in 4/4 the start would be -1, before
    // the measure, and the template is refused.
    const Case cases[] = {
        { "CMajor", "4/4", "1/4 1/4 1/2", "E5 D5 C5", true, Ratio (0) },
        { "c", "4/4", "1/4 1/4 1/2", "E5 D5 C5", true, Ratio (0) },
        { "C", "3/4", "1/4 1/4 1/4", "E5 D5 C5", true, Ratio (0) },
        { "GMajor", "4/4", "1/4 1/4 1/2", "E5 D5 C5", false, Ratio (0) },
        { "CMajor", "5/4", "1/4 1/4 1/2", "E5 D5 C5", false, Ratio (0) },
        { "CMajor", "4/4", "-1/2 1/2 1/2 1/2", "E5 D5 C5", true, Ratio (1, 2) },
        { "CMajor", "3/4", "-1/4 1/4 1/2 1/4", "E5 D5 C5", true, Ratio (1, 2) },
        // Pick-ups outside the first measure and durations that are not positive.
        { "CMajor", "4/4", "-2 1/2 1/2 1/2", "E5 D5 C5", false, Ratio (0) },
        { "CMajor", "4/4", "1/2 -1/4 1/2 1/2", "E5 D5 C5", false, Ratio (0) },
        { "CMajor", "4/4", "0 1/4 1/2", "E5 D5 C5", false, Ratio (0) },
        // Counts that differ, and no chords at all.
        { "CMajor", "4/4", "1/4 1/2", "E5 D5 C5", false, Ratio (0) },
        { "CMajor", "4/4", "", "", false, Ratio (0) },
    };
    for (const Case& c : cases)
    {
        // An empty soprano empties the other voices too. All the counts then agree at zero, so the
        // refusal has to come from the lack of chords and not from a mismatch.
        const bool empty = juce::String (c.soprano).isEmpty();
        FourPartTemplate t (1);
        const bool built = t.build (c.meter, c.key, c.soprano, empty ? "" : "G4 G4 G4", empty ? "" : "C4 B3 C4",
                                    empty ? "" : "C3 G2 C3", c.rhythm);
        EXPECT_EQ (built, c.ok) << c.key << " " << c.meter << " " << c.rhythm;
        if (c.ok)
        {
            EXPECT_EQ (t.startOffset, c.start) << c.rhythm;
        }
    }
    // A lower-case "c" means C minor, code 96 + 5 = 101, since C minor has the three flats of
    // signature 5. The meter code 8 for 4/4 appears again in the generated score's info.
    FourPartTemplate minor (1);
    ASSERT_TRUE (minor.build ("4/4", "c", "Eb5 D5 C5", "G4 G4 G4", "C4 B3 C4", "C3 G2 C3", "1/4 1/4 1/2"));
    EXPECT_EQ (minor.keyCode, 101);
    EXPECT_EQ (minor.meterKind, 8);
}

TEST (TemplateReading, MalformedObjectsAreInvalidTemplatesNotCrashes)
{
    // These cover a missing voice list, a string in its place, too few voices, and top-level
    // values that are not objects at all.
    const char* texts[] = {
        R"({"key":"CMajor","meter":"4/4","rhythm":"1"})",
        R"({"key":"CMajor","meter":"4/4","satb":"C5 G4 E4 C3","rhythm":"1"})",
        R"({"key":"CMajor","meter":"4/4","satb":["C5","G4","E4"],"rhythm":"1"})",
        R"("just a string")",
        R"(17)",
        R"([1, 2, 3, 4])",
    };
    for (const char* text : texts)
    {
        // The constructor already reads the JSON but cannot return a result, so readJson is called
        // again to see the verdict. A failed read must leave the voices and key code empty, and
        // the later steps must then refuse quietly: no transpositions, and a null score.
        FourPartTemplate t (templateJson (text), 1);
        EXPECT_FALSE (t.readJson (templateJson (text))) << text;
        EXPECT_TRUE (t.sopranoPitches.empty());
        EXPECT_EQ (t.keyCode, 0);
        EXPECT_FALSE (t.prepareTranspositions ({ 5, 8 })) << text;
        EXPECT_EQ (t.generate (-1), nullptr);
    }
    // Extra "satb" entries are ignored and numbers read as their text.
    FourPartTemplate t (templateJson (R"({"key":"CMajor","meter":"4/4","satb":["C5","G4","E4","C3","x"],"rhythm":1})"), 1);
    // The rhythm is the JSON number 1 here, not a string; it must still give one whole note.
    EXPECT_EQ (t.rhythm, (std::vector<Ratio> { Ratio (1) }));
}

// A group is accepted as a whole or not at all: one unreadable template among good ones rejects
// it, and so does an empty list. The name must be a real JSON string, so the number 12 is not
// converted.
TEST (TemplateGroups, GroupsNeedAStringNameAndTemplatesThatRead)
{
    const juce::String good = templateText ("CMajor", "4/4", "E5", "G4", "C4", "C3", "1");
    // Differs from the good template only in the soprano's "DS5", so the pitch alone makes it
    // unreadable.
    const juce::String bad = templateText ("CMajor", "4/4", "DS5", "G4", "C4", "C3", "1");
    struct Case { juce::String text; bool ok; };
    const Case cases[] = {
        { "{\"gengroup\":\"G\",\"gens\":[" + good + "]}", true },
        { "{\"gengroup\":\"G\",\"doc\":\"d\",\"gens\":[" + good + "," + good + "]}", true },
        { "{\"gengroup\":\"G\",\"gens\":[]}", false },
        { "{\"gengroup\":12,\"gens\":[" + good + "]}", false },
        { "{\"gens\":[" + good + "]}", false },
        { "{\"gengroup\":\"G\",\"gens\":[" + good + "," + bad + "]}", false },
        { "{\"gengroup\":\"G\",\"gens\":[" + good + ",3]}", false },
        { "{\"gengroup\":\"G\",\"gens\":{\"a\":1}}", false },
        { "[1]", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ (isTemplateGroupJson (parseTemplateJson (c.text)), c.ok) << c.text;
    EXPECT_FALSE (isTemplateGroupJson (juce::var()));
}

// The depth is measured on the raw text first, because a parser that recurses once per level could
// run out of stack on input like this. Text that is too deep gives a void var.
TEST (TemplateGroups, DeepNestingIsRefusedBeforeParsing)
{
    const juce::String deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_EQ (jsonNestingDepth (deep), 100000);
    EXPECT_TRUE (parseTemplateJson (deep).isVoid());
    // Brackets inside a JSON string must not count, and the escaped quote near the end must not be
    // taken for the end of the string. Only the outer brace remains, so the depth is 1.
    const juce::String quoted = "{\"gengroup\":\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\\\"\"}";
    EXPECT_EQ (jsonNestingDepth (quoted), 1);
    EXPECT_TRUE (parseTemplateJson (quoted).isObject());
    // The limit is inclusive: text nested exactly maxJsonDepth deep is still parsed.
    EXPECT_EQ (jsonNestingDepth (juce::String::repeatedString ("[", maxJsonDepth) + juce::String::repeatedString ("]", maxJsonDepth)),
               maxJsonDepth);
    EXPECT_TRUE (parseTemplateJson (juce::String::repeatedString ("[", maxJsonDepth) + juce::String::repeatedString ("]", maxJsonDepth)).isArray());
}

// Each allowed signature is matched against every shift the voices permit, so one signature may
// give two entries. For the major cadence, signature 1 is C flat major, code 17, reached by shift
// -1 or 11; signature 9 is G major, reached only by 7, since -5 lies below the limit of -2.
TEST (TemplateTranspositions, SignaturesToKeys)
{
    struct Case { bool major; std::vector<int> signatures; std::string keys; };
    // The cadence allows shifts from a diminished fifth down (bass C3 to E2... limited by the
    // tenor G3 to C3) up to the soprano's E4 to G5: wide on both sides.
    // The cadence may move from a major second down (the soprano's D4 to C4) to an octave up
    // (bass, alto and tenor each reach their top an octave higher): shifts -2 to 12.
    const Case cases[] = {
        { true, { 5 }, "21:m3+" },
        { false, { 5 }, "101:P1+ 101:P8+" },
        { true, { 8 }, "24:P1+ 24:P8+" },
        { false, { 8 }, "104:M6+" },
        { true, { 9 }, "25:P5+" },
        { false, { 9 }, "105:M3+" },
        { true, { 1 }, "17:A1- 17:d8+" },
        { true, { 13 }, "29:m2- 29:M7+" },
        { false, { 10 }, "106:m2- 106:M7+" },
        { true, { 4, 5, 8 }, "24:P1+ 21:m3+ 20:m6+ 24:P8+" },
        { true, { 2, 3 }, "19:m2+ 18:d5+" },
    };
    for (const Case& c : cases)
    {
        FourPartTemplate t = cadence (c.major);
        EXPECT_EQ (t.prepareTranspositions (c.signatures), ! c.keys.empty());
        EXPECT_EQ (keyList (t), c.keys) << (c.major ? "major " : "minor ") << c.signatures.front();
        // The bag holds one value for each entry of the key list, so a draw can reach every key,
        // including the same key in two octaves.
        EXPECT_EQ (t.bag.values.size(), t.allowedKeys.size());
    }
}

// One shift can lead to two keys that sound alike but are spelt differently. A semitone down from
// C is C flat by an augmented unison or B by a minor second, and the allowed signature decides
// which spelling is used.
TEST (TemplateTranspositions, ShiftMinusOneByRowAndMode)
{
    struct Case { bool major; int signature; const char* interval; KeyCodeValue key; };
    const Case cases[] = {
        { false, 10, "m2-", 106 },
        { true, 1, "A1-", 17 },
        { true, 13, "m2-", 29 },
    };
    for (const Case& c : cases)
    {
        FourPartTemplate t = cadence (c.major);
        // addTranspositionKeys appends, so both lists are emptied first; what they hold afterwards
        // comes from this single call.
        t.allowedKeys.clear();
        t.allowedIntervals.clear();
        t.addTranspositionKeys (-1, c.major, { c.signature });
        ASSERT_EQ (t.allowedKeys.size(), 1u);
        EXPECT_EQ (t.allowedKeys.front(), c.key);
        EXPECT_EQ (t.allowedIntervals.front().describe (TextStyles::letters | TextStyles::directionMarks), c.interval);
    }
    // Both keys of row 11 for a major template: C flat major first, then B major.
    FourPartTemplate both = cadence (true);
    both.allowedKeys.clear();
    both.allowedIntervals.clear();
    // Signature 13 is passed first, yet C flat (signature 1) is expected first, so the order does
    // not depend on the caller's list.
    both.addTranspositionKeys (-1, true, { 13, 1 });
    EXPECT_EQ (keyList (both), "17:A1- 29:m2-");
    // Shift 0 without the C signature: nothing.
    FourPartTemplate t = cadence (true);
    t.allowedKeys.clear();
    t.addTranspositionKeys (0, true, { 5, 9 });
    EXPECT_TRUE (t.allowedKeys.empty());
}

// The quality and number name the ascending interval within an octave, and the shift adds or
// removes octaves. Going down inverts it: a minor third up is 3 semitones, and 3 - 12 = -9 is a
// major sixth down, 6 steps. A major seventh up is 11, and 11 - 24 = -13 is a minor ninth down, 9
// steps. Steps count both ends, so a unison is 1 and an octave 8.
TEST (TemplateTranspositions, IntervalsOfShifts)
{
    struct Case { int shift, quality, number; int steps; bool upward; int semitones; };
    const Case cases[] = {
        { 0, 6, 1, 1, true, 0 }, { 12, 6, 1, 8, true, 12 }, { -12, 6, 1, 8, false, -12 }, { 24, 6, 1, 15, true, 24 },
        { 3, 5, 3, 3, true, 3 }, { -9, 5, 3, 6, false, -9 }, { 13, 8, 1, 8, true, 13 }, { -13, 7, 7, 9, false, -13 }, { -1, 4, 8, 1, false, -1 },
        { 23, 4, 8, 15, true, 23 },
    };
    for (const Case& c : cases)
    {
        const IntervalWord i = transpositionInterval (c.shift, c.quality, c.number);
        EXPECT_EQ (i.steps(), c.steps) << c.shift;
        EXPECT_EQ (i.isUpward(), c.upward) << c.shift;
        EXPECT_EQ (i.semitones(), c.semitones) << c.shift;
    }
}

TEST (TemplateTranspositions, RangeLimitsComeFromTheTightestVoice)
{
    // The soprano already above G5: it may only move down, and stays untransposed in C.
    FourPartTemplate high (1);
    ASSERT_TRUE (high.build ("4/4", "CMajor", "A5 G5", "C5 B4", "E4 D4", "C3 G2", "1/2 1/2"));
    ASSERT_TRUE (high.prepareTranspositions ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    for (const IntervalWord& i : high.allowedIntervals)
        EXPECT_TRUE (i.isPerfectUnison() || ! i.isUpward()) << i.describe (TextStyles::letters);
    // The home key must survive even though the soprano's A5 is already above its range, otherwise
    // such a template could never be used as written.
    EXPECT_NE (std::find (high.allowedKeys.begin(), high.allowedKeys.end(), 24), high.allowedKeys.end());

    // Every allowed transposition keeps each voice in its range or no further out than it was.
    FourPartTemplate t = cadence (true);
    ASSERT_TRUE (t.prepareTranspositions ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    // With every signature allowed, each of the fifteen shifts from -2 to 12 reaches at least one
    // major key, and some reach two spellings, so more than twelve entries must result.
    EXPECT_GT (t.allowedKeys.size(), 12u);
    for (size_t k = 0; k < t.allowedKeys.size(); ++k)
        for (int v = 0; v < 4; ++v)
            for (const PitchWord& p : t.voicePitches (v))
            {
                const PitchWord moved = transposePitch (p, t.allowedIntervals[k]);
                ASSERT_TRUE (moved.isValid());
                // The cadence starts inside all four ranges, so the plain bounds apply here
                // without the allowance for voices that were already outside.
                EXPECT_GE (moved, t.voiceRange (v)[0]) << v << " " << k;
                EXPECT_LE (moved, t.voiceRange (v)[1]) << v << " " << k;
            }
}

// Signature 15 is C sharp major, an augmented unison up, which would turn F double sharp into a
// triple sharp, so the key is dropped. C major appears once only: an octave up would take the bass
// from D3 to D4, above its top note C4.
TEST (TemplateTranspositions, KeysThatWouldNeedTripleAccidentalsAreNotOffered)
{
    // A double sharp moved up into C sharp major would need a triple sharp.
    FourPartTemplate t (1);
    ASSERT_TRUE (t.build ("4/4", "CMajor", "F##4 G4", "C4 B3", "A3 G3", "D3 G2", "1/2 1/2"));
    ASSERT_TRUE (t.prepareTranspositions ({ 8, 15 }));
    EXPECT_EQ (t.allowedKeys, (std::vector<KeyCodeValue> { 24 }));
}

// Rests are skipped when the lowest and highest notes are sought, so they set no limit on the
// shifts. A list with nothing but rests, or with nothing at all, has no extreme and gives an empty
// pitch.
TEST (TemplateTranspositions, RestsNeitherLimitNorMove)
{
    FourPartTemplate t (1);
    ASSERT_TRUE (t.build ("4/4", "CMajor", "R E4 D4", "R C4 B3", "R G3 G3", "R C3 G2", "1/4 1/4 1/2"));
    EXPECT_EQ (FourPartTemplate::lowestPitch (t.sopranoPitches).toString (TextStyles::letters), "D4");
    EXPECT_EQ (FourPartTemplate::highestPitch (t.bassPitches).toString (TextStyles::letters), "C3");
    EXPECT_TRUE (FourPartTemplate::highestPitch ({ PitchWord::rest() }).isEmpty());
    EXPECT_TRUE (FourPartTemplate::lowestPitch ({}).isEmpty());
    ASSERT_TRUE (t.prepareTranspositions ({ 9 }));
    auto score = t.generate (0);
    ASSERT_NE (score, nullptr);
    const auto items = itemsOf<menc::NoteData> (firstVoice (*score));
    ASSERT_FALSE (items.empty());
    // The opening rest must reach the score as a rest, even though the exercise is moved up a
    // fifth to G major.
    EXPECT_TRUE (items.front()->pitch().isRest());
}

TEST (TemplateScores, SkeletonOfATransposedExercise)
{
    FourPartTemplate t = cadence (true);
    // Signature 9 leaves exactly one entry for this cadence, a fifth up, so index 0 below is known
    // to be G major.
    ASSERT_TRUE (t.prepareTranspositions ({ 9 }));
    auto score = t.generate (0); // G major, up a fifth
    ASSERT_NE (score, nullptr);
    EXPECT_EQ (score->info.title, "Exercise");
    EXPECT_EQ (score->info.analyses, (std::vector<std::int32_t> { 1 }));
    EXPECT_EQ (score->info.key, 25);
    EXPECT_EQ (score->info.meter, 8);
    EXPECT_EQ (score->info.stemDirectionByVoiceIndex, (std::vector<std::int32_t> { 0, 0, 0 }));
    EXPECT_EQ (score->beamStyle, 2);
    const menc::PartData& part = *score->parts.front();
    EXPECT_EQ (part.staffNumbers, (std::vector<std::int32_t> { 1, 2 }));
    EXPECT_EQ (part.voiceNumbers, (std::vector<std::int32_t> { 1, 2, 3, 4 }));
    const auto& soprano = *part.voices[0];
    const auto clefs = itemsOf<menc::ClefData> (soprano);
    // The first voice carries the clefs of both staves, treble before bass.
    ASSERT_EQ (clefs.size(), 2u);
    EXPECT_EQ (clefs[0]->type, Clef::treble);
    EXPECT_EQ (clefs[1]->type, Clef::bass);
    for (const auto* key : itemsOf<menc::KeyData> (soprano))
        EXPECT_EQ (key->type, 25);
    std::vector<std::string> bass;
    for (const auto* note : notesOf (*part.voices[3]))
        bass.push_back (note->pitch().toString (TextStyles::letters));
    // The bass C3 G2 C3 raised by a fifth.
    EXPECT_EQ (bass, (std::vector<std::string> { "G3", "D3", "G3" }));
    EXPECT_EQ (notesOf (*part.voices[1]).front()->staff, 1);
    EXPECT_EQ (notesOf (*part.voices[2]).front()->staff, 2);
    // An index beyond the single allowed entry gives no score instead of reading past the list.
    EXPECT_EQ (t.generate (7), nullptr);
}

TEST (TemplateScores, BarlinesFollowTheMeasuresAndPickUps)
{
    struct Case { const char* meter; const char* rhythm; Ratio firstOnset; std::vector<BarlineCode> barlines; std::string letters; };
    // The closing barline is of type 8 and those between measures of type 1. In the last case the
    // first chord fills the measure from 1/2 to 1, two more halves fill the next one, and the
    // fourth chord is followed by the final barline although its measure is only half full.
    const Case cases[] = {
        // Four halves in 3/4: the second chord passes the bar: only the final barline.
        { "3/4", "1/2 1/2 1/2 1/2", Ratio (0), { 8 }, "NNNNB" },
        { "4/4", "1/2 1/2 1/2 1/2", Ratio (0), { 1, 8 }, "NNBNNB" },
        // A pick-up of a half in 4/4: the first chord at 1/2, then a barline.
        { "4/4", "-1/2 1/2 1/2 1/2 1/2", Ratio (1, 2), { 1, 1, 8 }, "NBNNBNB" },
    };
    for (const Case& c : cases)
    {
        FourPartTemplate t (1);
        ASSERT_TRUE (t.build (c.meter, "CMajor", "E4 D4 E4 D4", "C4 B3 C4 B3", "G3 G3 G3 G3", "C3 G2 C3 G2", c.rhythm)) << c.rhythm;
        // Signature 8 allows C major at pitch or an octave up. The draw below may take either,
        // which makes no difference to the barlines.
        ASSERT_TRUE (t.prepareTranspositions ({ 8 }));
        auto score = t.generate (-1);
        ASSERT_NE (score, nullptr);
        const auto& soprano = firstVoice (*score);
        std::vector<BarlineCode> types;
        for (const auto* b : itemsOf<menc::BarlineData> (soprano))
            types.push_back (b->type);
        EXPECT_EQ (types, c.barlines) << c.meter << " " << c.rhythm;
        EXPECT_EQ (notesOf (soprano).front()->beat, c.firstOnset) << c.rhythm;
        std::string letters = itemLetters (soprano);
        // What stands before the first note or rest, such as clefs, is cut off, and then the rests
        // are removed. Only the pattern of notes and barlines is compared.
        letters.erase (0, letters.find_first_of ("NR"));
        letters.erase (std::remove (letters.begin(), letters.end(), 'R'), letters.end());
        EXPECT_EQ (letters, c.letters) << c.rhythm;
    }
}

TEST (TemplateScores, DrawsCoverEveryKeyWithoutImmediateRepeats)
{
    FourPartTemplate t = cadence (false, 44);
    ASSERT_TRUE (t.prepareTranspositions ({ 4, 5, 6, 9 }));
    ASSERT_GT (t.allowedKeys.size(), 2u);
    std::set<int> keys;
    // No index is -1, so the first draw passes the comparison whatever it is.
    int previous = -1;
    for (int i = 0; i < 40; ++i)
    {
        auto score = t.generate (-1);
        ASSERT_NE (score, nullptr);
        keys.insert (score->info.key);
        // The check compares drawn indices, not keys: C minor is in the list twice, at pitch and
        // an octave up, so the same key may rightly come twice in a row.
        EXPECT_NE (t.bag.last, previous);
        previous = t.bag.last;
    }
    // Comparing sets removes the doubled C minor on both sides.
    EXPECT_EQ (keys, (std::set<int> (t.allowedKeys.begin(), t.allowedKeys.end())));
}

TEST (TemplateGroupRows, ModeFiltersAndGroupBuilding)
{
    const juce::String major = templateText ("CMajor", "4/4", "E4 D4 E4", "C4 B3 C4", "G3 G3 G3", "C3 G2 C3", "1/4 1/4 1/2");
    const juce::String minor = templateText ("CMinor", "4/4", "Eb4 D4 Eb4", "C4 B3 C4", "G3 G3 G3", "C3 G2 C3", "1/4 1/4 1/2");
    const juce::String plain = templateText ("c", "4/4", "Eb4 D4 Eb4", "C4 B3 C4", "G3 G3 G3", "C3 G2 C3", "1/4 1/4 1/2");
    TemplateGroupRow row (parseTemplateJson ("{\"gengroup\":\"G\",\"gens\":[" + major + "," + minor + "," + plain + "]}"));
    RandomSource random (3);
    // A new row is not included, and createGenerator gives nothing until it is, even when its
    // templates would fit.
    EXPECT_EQ (row.createGenerator ({ 5, 8 }, random), nullptr) << "not included";
    row.included = 1;
    struct Case { bool major, minor; int filter; size_t templates; };
    // Ticking both modes and ticking neither both mean no filter (0), so all three templates stay.
    // Major alone is filter 1 and keeps one template; minor alone is 2 and keeps two.
    const Case cases[] = { { true, true, 0, 3 }, { false, false, 0, 3 }, { true, false, 1, 1 }, { false, true, 2, 2 } };
    for (const Case& c : cases)
    {
        row.major = c.major;
        row.minor = c.minor;
        EXPECT_EQ (row.modeFilter(), c.filter);
        auto group = row.createGenerator ({ 5, 8 }, random);
        ASSERT_NE (group, nullptr);
        EXPECT_EQ (group->templates.size(), c.templates);
        EXPECT_EQ (group->bag.values.size(), c.templates);
        EXPECT_NE (group->generate(), nullptr);
    }
    // The filter goes by each template's parsed mode, whatever the key's spelling: major
    // only with signature {5} gives Eb major alone (the minor templates, "CMinor" and the
    // one written "c", are left out); minor only gives C minor from both minor templates.
    row.major = true;
    row.minor = false;
    auto group = row.createGenerator ({ 5 }, random);
    ASSERT_NE (group, nullptr);
    std::set<int> keys;
    // Signature 5 gives the major template a single entry, E flat major, code 16 + 5 = 21, so
    // every one of the ten draws must show that key.
    for (int i = 0; i < 10; ++i)
        keys.insert (group->generate()->info.key);
    EXPECT_EQ (keys, (std::set<int> { 21 }));
    row.major = false;
    row.minor = true;
    auto minorGroup = row.createGenerator ({ 5 }, random);
    ASSERT_NE (minorGroup, nullptr);
    EXPECT_EQ (minorGroup->templates.size(), 2u);
    for (const auto& t : minorGroup->templates)
        EXPECT_EQ (keyMode (t->keyCode), Mode::minor);
    // Signatures that fit no template give no group.
    row.major = false;
    row.minor = true;
    // Signatures run from 1 to 15, so 16 matches no key. The result must be null and not a group
    // without templates, from which nothing could be drawn.
    EXPECT_EQ (row.createGenerator ({ 16 }, random), nullptr);
}

// Each faulty case has one defect, so the message does not depend on the order of the checks.
// Messages quote only the offending token, such as "DS4" out of "G4 DS4", and durations are
// printed as ratios, so "0" appears as 0/1. A template that reads well leaves the problem text
// empty.
TEST (TemplateReading, ProblemsAreNamed)
{
    struct Case { const char* json; const char* problem; };
    const Case cases[] = {
        { R"({"key":"CMajor","meter":"4/4","satb":["E5","C5","G4","C3"],"rhythm":"1"})", "" },
        { R"({"key":"GMajor","meter":"4/4","satb":["E5","C5","G4","C3"],"rhythm":"1"})",
          "the key \"GMajor\" is not C major or C minor" },
        { R"({"key":"CMajor","meter":"5/4","satb":["E5","C5","G4","C3"],"rhythm":"1"})", "unknown meter \"5/4\"" },
        { R"({"key":"CMajor","meter":"4/4","satb":["E5","C5","G4 DS4","C3"],"rhythm":"1"})",
          "the tenor has \"DS4\", which is not a pitch" },
        { R"({"key":"CMajor","meter":"4/4","satb":["E5","C5","G4","C3"],"rhythm":"1//4"})", "\"1//4\" is not a duration" },
        { R"({"key":"CMajor","meter":"4/4","satb":["E5","C5","G4","C3"],"rhythm":"-2 1"})",
          "the pick-up does not start inside the first measure" },
        { R"({"key":"CMajor","meter":"4/4","satb":["E5","C5","G4","C3"],"rhythm":"0"})", "the duration 0/1 is not positive" },
        { R"({"key":"CMajor","meter":"4/4","satb":["E5 D5","C5","G4","C3"],"rhythm":"1"})",
          "soprano, alto, tenor, bass and rhythm have 2, 1, 1, 1 and 1 entries" },
        { R"({"key":"CMajor","meter":"4/4","satb":["","","",""],"rhythm":""})", "there are no chords" },
        { R"({"key":"CMajor","meter":"4/4","rhythm":"1"})", "\"satb\" is not an array of four pitch lists" },
        { R"([])", "not an object" },
    };
    for (const Case& c : cases)
    {
        // Built from a seed alone, so readJson below is the first reading and the problem text
        // comes from that call.
        FourPartTemplate t (1);
        EXPECT_EQ (t.readJson (templateJson (c.json)), juce::String (c.problem).isEmpty()) << c.json;
        EXPECT_EQ (t.problem, c.problem) << c.json;
    }
}
