// check-progression --grade: grades a four-part exercise as a score element of a graded
// assignment would be graded, and prints its assessment record.

#include "GradeExercise.h"

#include "analysis/HarmonyChecker.h"
#include "analysis/NotationGrading.h"
#include "analysis/RomanNumeralGrammar.h"
#include "analysis/graph/AnalysisStorage.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <iostream>
#include <sstream>

namespace
{
// Errors and warnings are shown, as in a graded student's copy.
struct GradedMarkup : graph::MarkupSwitches
{
    bool showErrors() const override { return true; }
    bool showWarnings() const override { return true; }
    bool showRemarks() const override { return false; }
    bool showComments() const override { return false; }
};

// The exercise as grading sees it: the checker is its analysis run.
class Exercise : public GradedNotation
{
public:
    Exercise (menc::Music& m, AssessmentType t) : music (m), type (t)
    {
        distribution.setDefaultPointsAndErrors (t);
    }

    AssessmentType getAssessmentType() const override { return type; }
    const PointDistribution& getPointDistribution() const override { return distribution; }
    bool isIncrementalAssignment() const override { return false; }
    void applyGradingDisplay() override {}
    void runAnalysis() override
    {
        checker.run (music, static_cast<std::int16_t> (type));
        graph::storeAnalysisOnGraph (checker.getEntries(), checker.getSonorities(), &switches);
    }
    graph::Node* analysisStartNode() override { return music.getTop(); }
    const graph::MarkupSwitches* markupSwitches() const override { return &switches; }

    HarmonyChecker checker;

private:
    menc::Music& music;
    AssessmentType type;
    PointDistribution distribution;
    GradedMarkup switches;
};

struct TypedRow
{
    int line = 0; // 0: the file has no "R:" line
    juce::StringArray numerals;
};

// Takes the "R:" line out of the text (leaving an empty line, so that the reader's line
// numbers stay those of the file) and splits it into numerals; bar lines are skipped.
TypedRow takeTypedRow (juce::String& text)
{
    TypedRow row;
    auto lines = juce::StringArray::fromLines (text);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimStart().startsWith ("R:"))
        {
            auto content = lines[i].trimStart().substring (2).upToFirstOccurrenceOf ("#", false, false);
            row.numerals.addTokens (content, " \t", "");
            row.numerals.removeEmptyStrings();
            row.numerals.removeString ("|");
            row.line = i + 1;
            lines.set (i, {});
        }
    text = lines.joinIntoString ("\n");
    return row;
}

AssessmentType readType (const juce::String& code)
{
    if (code.containsOnly ("0123456789") && code.length() <= 5)
    {
        const int number = code.getIntValue();
        return number > 0 && number <= 0xFFFF && getAssessmentTypeName (static_cast<AssessmentType> (number)).isNotEmpty()
                   ? static_cast<AssessmentType> (number)
                   : AssessmentTypes::none;
    }
    return getAssessmentTypeFromName (code);
}
} // namespace

int gradeExercise (const juce::String& code, const juce::String& fileName)
{
    const AssessmentType type = readType (code);
    if (type == AssessmentTypes::none || (type & 3) == 0)
    {
        std::cerr << "check-progression: \"" << code << "\" is no assessment type of a score\n";
        return 2;
    }

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (fileName);
    if (! file.existsAsFile())
    {
        std::cerr << fileName << ":0: cannot read the file" << std::endl;
        return 2;
    }
    juce::String text = file.loadFileAsString();
    const TypedRow typed = takeTypedRow (text);

    menc::Score score;
    juce::String error;
    progression::Options options;
    options.barlinesByMeter = true;
    if (! progression::read (text, fileName, score, error, options))
    {
        std::cerr << error << std::endl;
        return 2;
    }

    // The builder, the checker and the grader report on standard output; those lines go to
    // standard error, apart from the record.
    std::ostringstream diagnostics;
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    const auto restore = [&] { std::cout.rdbuf (standardOutput); std::cerr << diagnostics.str(); };

    menc::Music music (graph::analysisNodeFactory());
    if (! music.walk (score, true))
    {
        restore();
        std::cerr << fileName << ":0: the score could not be built" << std::endl;
        return 2;
    }

    Exercise exercise (music, type);
    exercise.runAnalysis();

    // The assessment set-up: one typed numeral per sonority, in the key in effect.
    const auto& sonorities = exercise.checker.getSonorities();
    if (typed.line > 0 && typed.numerals.size() != static_cast<int> (sonorities.size()))
    {
        restore();
        std::cerr << fileName << ":" << typed.line << ": " << typed.numerals.size() << " numerals for "
                  << sonorities.size() << " sonorities" << std::endl;
        return 2;
    }
    const bool analysisOnly = (type & 15) == 1;
    KeyCodeValue keyInEffect = KeyCode::none;
    for (int i = 0; i < typed.numerals.size(); ++i)
    {
        graph::AnalysisToken* token = graph::columnAnalysisToken (sonorities[static_cast<std::size_t> (i)]->island());
        if (token == nullptr)
            continue;
        AnalysisEntry entry;
        if (typed.numerals[i] != "_")
        {
            if (! parseRomanNumeral (entry, typed.numerals[i], 0, keyInEffect, error))
            {
                restore();
                std::cerr << fileName << ":" << typed.line << ": \"" << typed.numerals[i] << "\": " << error << std::endl;
                return 2;
            }
            entry.setText (typed.numerals[i]);
            if (entry.keyCode() != KeyCode::none)
                keyInEffect = entry.keyCode();
        }
        token->studentAnalysis = entry;
        token->setIndependentStudentAnalysis();
        if (analysisOnly)
        {
            for (graph::NoteNode* note : token->noteNodes)
                if (note != nullptr)
                    note->locked = true;
            token->setSonorityLocked (true);
        }
        else
        {
            token->setLocked (true);
            if ((type & 15) == 3)
                token->overrideAnalysis = entry;
        }
    }

    juce::XmlElement root ("grades");
    root.createNewChildElement ("assessments");
    double possible = 0.0, achieved = 0.0;
    NotationGrading (exercise).GradeFlow (root, possible, achieved);
    restore();

    std::cout << root.getChildByName ("assessments")->getFirstChildElement()->toString (
        juce::XmlElement::TextFormat().withoutHeader());
    return 0;
}
