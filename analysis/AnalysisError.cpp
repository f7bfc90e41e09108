/*
 * Maps error ids to fixed labels and short codes, and implements the error value that an analysis
 * entry holds. There are two separate sources of text: getErrorLabel and getErrorShortCode read
 * the constant table by id, while an AnalysisError carries its own strings, given at construction
 * or loaded from an archive. Nothing here copies from the table into an error; a caller that wants
 * the standard texts has to pass them in.
 */
#include "analysis/AnalysisError.h"

#include "music/archive/TwoWayArchive.h"

namespace
{
struct ErrorConcept
{
    int id;
    const char* label;     // UTF-8, "\n" between the two lines
    const char* shortCode; // UTF-8
};

// U+21D5 UP DOWN DOUBLE ARROW and U+2192 RIGHTWARDS ARROW in UTF-8.
#define UP_DOWN_ARROW "\xe2\x87\x95"
// These are macros because only literals join with their neighbours into one string. Keeping the
// arrow a separate literal also matters: written together, the 8 in "\x95" "8" would be read as a
// further hex digit of the escape.
#define RIGHT_ARROW "\xe2\x86\x92"

// Each id occurs once, but texts repeat: 527 and 974 share "lt", and 1328 and 1330 share both
// label and code. An id can therefore not be recovered from its text.
constexpr ErrorConcept errorConcepts[] = {
    { 357, "Voice\nCrossing", "X!" },
    { 358, "Voice\nOverlap", "%!" },
    { 359, "Voice\nRange", "{!" },
    { 360, "Voice\nSpacing", UP_DOWN_ARROW "8" },
    { 513, "Parallel\nOctaves", "||8" },
    { 514, "Parallel\nFifths", "||5" },
    { 515, "Parallel\nUnisons", "||1" },
    { 516, "Direct\nOctaves", "//8" },
    { 517, "Direct\nFifths", "//5" },
    { 518, "Direct\nUnisons", "//1" },
    { 519, "Diminished\nInterval", "oI" },
    { 520, "Augmented\nInterval", "+I" },
    { 521, "Unresolved\nSeventh", "7!" },
    { 522, "N6 Motion", "N6" RIGHT_ARROW },
    { 523, "Aug6 Motion", "A6" RIGHT_ARROW },
    { 524, "Contrary\nOctaves", "<>8" },
    { 525, "Contrary\nFifths", "<>5" },
    { 526, "Contrary\nUnisons", "<>1" },
    { 527, "Unresolved\nLeading Tone", "lt" },
    { 969, "Unidentified\nChord", "?!" },
    { 970, "Missing\nRoot", "R?" },
    { 971, "Missing\nThird", "3?" },
    { 972, "Missing\nFifth", "5?" },
    { 973, "Missing\nSeventh", "7?" },
    { 974, "Doubled\nLeading Tone", "lt" },
    { 975, "Doubled\nSeventh", "7!" },
    { 976, "Atypical\nNeapolitan", "N6!" },
    { 977, "Atypical\nAugmented Sixth", "A6!" },
    { 978, "N6 Doubling", "N6!" },
    { 979, "Aug6 Doubling", "+6!" },
    { 1325, "Incorrect\nKey", "Key" },
    { 1326, "Incorrect\nChord Quality", "Qual" },
    { 1327, "Incorrect\nInversion", "Inv" },
    { 1328, "Incorrect\nRoot", "Root" },
    { 1329, "Incorrect\nTonicization", "Ton" },
    { 1330, "Incorrect\nRoot", "Root" },
    { 1331, "Incorrect\nChord Function", "Func" },
    { 1332, "Incorrect\nChord Usage", "Use" },
    { 1333, "Incorrect\nInterval Quality", UP_DOWN_ARROW "Q" },
    { 1334, "Incorrect\nInterval Distance", UP_DOWN_ARROW "D" },
    { 1335, "Unidentified\nInterval", UP_DOWN_ARROW "?" },
    { 1336, "Missing\nAnswer", "ans?" },
    { 1337, "Incorrect\nInterval", UP_DOWN_ARROW "!" },
    { 1338, "Incorrect\nNote", "!N" },
    { 1339, "Incorrect\nPitch Class", "!P" },
    { 1340, "Incorrect\nScale Degree", "!^" },
};

#undef UP_DOWN_ARROW
#undef RIGHT_ARROW

// A plain scan, so the table need not be sorted. The pointer refers to the constant table and
// stays valid; it is null for an unknown id, which both callers turn into a placeholder.
const ErrorConcept* findConcept (int id) noexcept
{
    for (const auto& c : errorConcepts)
        if (c.id == id)
            return &c;

    return nullptr;
}

juce::String withoutLineBreaks (const juce::String& text)
{
    return text.replaceCharacter ('\n', ' ');
}
} // namespace

juce::String getErrorLabel (int id, bool keepLineBreak)
{
    const auto* c = findConcept (id);

    if (c == nullptr)
        return "<<No Label>>";

    // The break becomes a space, so 357 reads "Voice Crossing" on one line.
    const auto label = juce::String::fromUTF8 (c->label);
    return keepLineBreak ? label : withoutLineBreaks (label);
}

juce::String getErrorShortCode (int id)
{
    const auto* c = findConcept (id);
    // Decoding as UTF-8 is required here: the code of 360 starts with an arrow that takes three
    // bytes.
    return c == nullptr ? juce::String ("<NoLbl>") : juce::String::fromUTF8 (c->shortCode);
}

//==============================================================================
AnalysisError::AnalysisError (std::uint16_t errorId, ErrorSeverity errorSeverity, std::int32_t a1, std::int32_t a2)
    : id (errorId), severity (errorSeverity), argument1 (a1), argument2 (a2)
{
}

// Stores the texts as passed, without checking them against the table for this id.
AnalysisError::AnalysisError (std::uint16_t errorId, ErrorSeverity errorSeverity, const juce::String& errorLabel,
                              const juce::String& errorExplanation, const juce::String& errorShortCode,
                              std::int32_t a1, std::int32_t a2, bool errorFlag)
    : id (errorId), severity (errorSeverity), argument1 (a1), argument2 (a2), flag (errorFlag),
      label (errorLabel), explanation (errorExplanation), shortCode (errorShortCode)
{
}

juce::String AnalysisError::getLabel (bool keepLineBreak) const
{
    // Reads the label held by this error, so the result can differ from getErrorLabel for the same
    // id.
    return keepLineBreak ? label : withoutLineBreaks (label);
}

bool AnalysisError::isEmpty() const noexcept
{
    // A flag or a single text is enough to make an error count as not empty, even with id 0.
    return id == 0 && severity == 0 && argument1 == 0 && argument2 == 0 && ! flag
        && label.isEmpty() && explanation.isEmpty() && shortCode.isEmpty();
}

bool AnalysisError::operator== (const AnalysisError& other) const noexcept
{
    // Flag and texts are left out, so an error can be found again from its id, severity and
    // arguments. This is not the same as a tie in AnalysisEntry::compareErrors, which looks at the
    // flag but not at the arguments.
    return id == other.id && severity == other.severity && argument1 == other.argument1
        && argument2 == other.argument2;
}

void AnalysisError::serialize (TwoWayArchive& archive)
{
    // The keys are the archived names and differ from most of the fields, such as "type" for the
    // id and "level" for the severity. Renaming a field must leave its key as it is.
    archive.bind ("type", id);
    archive.bind ("level", severity);
    archive.bind ("data1", argument1);
    archive.bind ("data2", argument2);
    archive.bind ("ignored", flag);
    archive.bind ("label", label);
    archive.bind ("explanation", explanation);
    archive.bind ("abbreviation", shortCode);
}
