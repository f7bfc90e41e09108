// check-progression --grade: grades a four-part exercise as a score element of a graded
// assignment would be graded, and prints its assessment record.

#include "GradeExercise.h"

#include "analysis/AnalysisTokenEditorLogic.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "music/Music.h"
#include "primitives/TextBytes.h"
#include "tools/progression/ProgressionText.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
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

// The analysis whose line an analysis exercise is answered in: the analysis type that shows
// the style by default, else the first that offers it (chord types come from the harmony
// checker, pitch classes from the note analysis).
AnalysisTypeCode analysisTypeShowing (TheoryLineDisplayStyle style)
{
    const AnalysisTypeCode all[] = { AnalysisType::romanNumerals, AnalysisType::chordSymbols, AnalysisType::intervals,
                                     AnalysisType::notes, AnalysisType::scaleDegrees };
    for (const auto type : all)
        if (Vl2NotationFlow::displayStyleForAnalysisType (type) == style)
            return type;
    for (const auto type : all)
        if (AnalysisType::acceptsKind (type, style))
            return type;
    return AnalysisType::romanNumerals;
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
    const prim::TextFromBytes read = prim::readUtf8TextFile (file);
    if (! read.valid)
    {
        std::cerr << fileName << ":" << read.invalidLine << ": " << read.error << std::endl;
        return 2;
    }
    juce::String text = read.text;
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

    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    if (! music->walk (score, true))
    {
        restore();
        std::cerr << fileName << ":0: the score could not be built" << std::endl;
        return 2;
    }

    // The teacher's score element: analysed, then made an exercise of the type.
    const modern::EngravingContext context;
    const Vl2NotationFlow::Ptr element (new Vl2NotationFlow (context, nullptr, music.release()));
    if (const auto style = Vl2NotationFlow::displayStyleForAssessmentType (type); style != 0)
        element->analysisType = analysisTypeShowing (style);
    element->runAnalysis();

    // The analysis row has a token in every column; those of sonorities hold their notes.
    std::vector<graph::AnalysisToken*> row, tokens;
    graph::collectAnalysisTokens (element->getMusic()->getTop(), row);
    for (auto* token : row)
        if (token->noteNodes.size() > 0)
            tokens.push_back (token);
    if (typed.line > 0 && typed.numerals.size() != static_cast<int> (tokens.size()))
    {
        restore();
        std::cerr << fileName << ":" << typed.line << ": " << typed.numerals.size() << " numerals for "
                  << tokens.size() << " sonorities" << std::endl;
        return 2;
    }

    // The typed entries go in as they would be typed into the analysis line: by the teacher
    // into the answer before the set-up of a composition (the analysis the notes are graded
    // against), by the student into the emptied entries after the set-up of an analysis.
    // A text the line's grammar refuses is an error of the file.
    const auto typeInto = [&] (AnalysisTokenEditorLogic::Role role) {
        for (std::size_t i = 0; i < static_cast<std::size_t> (typed.numerals.size()); ++i)
        {
            const auto& typedText = typed.numerals[static_cast<int> (i)];
            if (typedText == "_")
                continue;
            if (role == AnalysisTokenEditorLogic::Role::student && tokens[i]->isAnalysisLocked())
            {
                std::cerr << fileName << ":" << typed.line << ": warning: \"" << typedText
                          << "\" is ignored: the exercise gives that sonority's analysis" << std::endl;
                continue;
            }
            AnalysisTokenEditorLogic editor (*tokens[i], element->theoryLineDisplayStyle, role, &element->getMusic()->scoreInfo);
            if (editor.commitToken (typedText) != AnalysisTokenEditorLogic::Commit::accepted)
            {
                error = "\"" + typedText + "\": " + editor.lastError();
                return false;
            }
        }
        return true;
    };

    const bool analysisExercise = (type & 15) == 1;
    bool typedRight = analysisExercise || typeInto (AnalysisTokenEditorLogic::Role::teacher);
    element->setAssessmentType (type);
    typedRight = typedRight && (! analysisExercise || typeInto (AnalysisTokenEditorLogic::Role::student));
    if (! typedRight)
    {
        restore();
        std::cerr << fileName << ":" << typed.line << ": " << error << std::endl;
        return 2;
    }

    juce::XmlElement root ("grades");
    root.createNewChildElement ("assessments");
    double possible = 0.0, achieved = 0.0;
    element->GradeFlow (root, possible, achieved);
    restore();

    std::cout << root.getChildByName ("assessments")->getFirstChildElement()->toString (
        juce::XmlElement::TextFormat().withoutHeader());
    return 0;
}
