// grade-fields: prints the grade a document carries, one field a line, as the classroom
// service stores it in the submission's record.

#include "analysis/GradeData.h"
#include "document/Document.h"
#include "tools/common/OpaqueNotations.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolInput.h"

#include <cmath>
#include <iostream>

namespace
{
const char* const usage =
    "usage: grade-fields FILE\n"
    "       grade-fields --help\n"
    "\n"
    "Reads the document FILE (a \"Q3s1\" document, as the program saves and uploads it) and\n"
    "prints the grade its grade report holds, one field a line:\n"
    "  graded: yes\n"
    "  lettergrade: B\n"
    "  percentcorrect: 86        (the whole percentage, as the top bar shows it)\n"
    "  pointsachieved: 43\n"
    "  pointspossible: 50\n"
    "  gradedate: 1797177900  (when it was graded, in seconds since 1970; left out when the\n"
    "                          report holds no such time)\n"
    "A document that was never graded prints the single line \"graded: no\".\n"
    "\n"
    "Examples:\n"
    "  grade-fields graded.vlt\n"
    "  grade-fields uploads/3f9c0d6e.vlt\n"
    "Exits 0 when the document was read; 2 on bad input (no document, a damaged document\n"
    "or a damaged grade report) with \"FILE:LINE: reason\" on standard error.\n";

// A number of the report: a finite value stored as a number, at least 0 (and at most top
// when top is given); false otherwise.
bool readNumber (const juce::ValueTree& report, const juce::Identifier& key, double top, double& value)
{
    // A missing property comes back as a void var, which fails the type check below just as text
    // does. The check has to come before the cast, because a var holding text would otherwise be
    // converted to some number.
    const auto& stored = report.getProperty (key);
    if (! (stored.isDouble() || stored.isInt() || stored.isInt64()))
        return false;
    value = static_cast<double> (stored);
    // A negative top means there is no upper limit, as in the -1.0 passed for pointsPossible. The
    // value has already been written when this returns false, so callers must not use it then.
    return std::isfinite (value) && value >= 0.0 && (top < 0.0 || value <= top);
}

// The report's time of grading in whole seconds since 1970: its "date" (milliseconds) when
// that is an integer of a day from 1970 to the year 9999; false otherwise (a report of the
// previous generation holds none, a damaged one something else).
bool readGradingTime (const juce::ValueTree& report, juce::int64& seconds)
{
    constexpr juce::int64 lastMilliseconds = 253402300799999; // 9999-12-31 23:59:59.999 UTC
    const auto& stored = report.getProperty (GradeKeys::date);
    if (! (stored.isInt() || stored.isInt64()))
        return false;
    const auto milliseconds = static_cast<juce::int64> (stored);
    // Zero and negative times count as no time at all. A stored 1797177900123 passes and gives
    // 1797177900, the division dropping the milliseconds.
    if (milliseconds <= 0 || milliseconds > lastMilliseconds)
        return false;
    seconds = milliseconds / 1000;
    return true;
}

juce::String pointsText (double points)
{
    // Whole values print without a decimal point, 43.0 as "43". The 1.0e15 limit keeps the cast
    // well inside the range of int64.
    if (points == std::floor (points) && points < 1.0e15)
        return juce::String (static_cast<juce::int64> (points));
    return juce::String (points, 2).trimCharactersAtEnd ("0");
}

// Gives the exit code: 0 for a graded or an ungraded document, 2 when the file or its grade report
// cannot be used.
int run (const juce::String& name)
{
    // The services hold a plain pointer to notations, so both are declared before the document and
    // are destroyed after it.
    OpaqueNotations notations;
    DocumentServices services;
    services.notations = &notations;
    Document document (services);
    if (auto error = toolcommon::loadDocumentFile (toolcommon::argumentFile (name), name, document); error.isNotEmpty())
    {
        std::cerr << error << "\n";
        return 2;
    }

    // A document without a report is a valid answer and not an error, hence the exit code 0.
    if (! document.hasGradeReport())
    {
        std::cout << "graded: no\n";
        return 0;
    }

    const auto report = document.getGradeReportTree();
    // Returns 2 so that each check can report and leave run in one statement. The line number is
    // given as 0, keeping the FILE:LINE form of the other errors.
    const auto damaged = [&] (const juce::String& reason) {
        std::cerr << name << ":0: the grade report is damaged: " << reason << "\n";
        return 2;
    };
    const auto letter = report.getProperty (GradeKeys::letterGrade).toString();
    if (letter.isEmpty())
        return damaged ("it has no letter grade");
    // The letter is printed as it stands, so the allowed characters leave out line breaks and
    // control characters that would upset the one-field-a-line output.
    if (letter.length() > 16 || ! letter.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-. "))
        return damaged ("the letter grade is no grade name");
    double percent = 0.0, achieved = 0.0, possible = 0.0;
    if (! readNumber (report, GradeKeys::percentCorrect, 100.0, percent))
        return damaged ("percentCorrect is not a percentage");
    // The possible points are read before the achieved ones because they are the upper limit for
    // them: with 50 possible, 43 passes and 51 is refused.
    if (! readNumber (report, GradeKeys::pointsPossible, -1.0, possible))
        return damaged ("pointsPossible is not a number of points");
    if (! readNumber (report, GradeKeys::pointsAchieved, possible, achieved))
        return damaged ("pointsAchieved is not a number of points up to pointsPossible");

    // Nothing goes to standard output until every required field has passed, so a damaged report
    // leaves no half-printed grade. The cast cuts the percentage down and does not round it: 86.9
    // prints as 86.
    std::cout << "graded: yes\n"
              << "lettergrade: " << letter << "\n"
              << "percentcorrect: " << static_cast<int> (percent) << "\n"
              << "pointsachieved: " << pointsText (achieved) << "\n"
              << "pointspossible: " << pointsText (possible) << "\n";
    // An absent or unusable date does not make the report damaged; its line is left out.
    if (juce::int64 graded = 0; readGradingTime (report, graded))
        std::cout << "gradedate: " << graded << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Carries the file name from the first callback, which checks the arguments, to the second,
    // which does the work.
    juce::String input;
    return toolcommon::runCommandLine (
        argc, argv, "grade-fields", usage,
        [&] (const juce::StringArray& args, juce::String& error) {
            // The size is tested first, so args[0] is read only when it exists. A lone unknown
            // option is refused here and not taken for a file name.
            if (args.size() != 1 || args[0].startsWith ("--"))
            {
                error = args.isEmpty() ? "no document given" : "expects exactly one document";
                return false;
            }
            input = args[0];
            return true;
        },
        [&] { return run (input); });
}
