/*
 * Grades a notation and records the outcome in two places: an assessment element with points and
 * deductions in an XML tree, and markup on the analysis tokens. GradeFlow runs a composition pass,
 * an analysis pass or both, depending on the bits of the assessment type. In each pass a token's
 * gradee entry is compared with an authority entry and collects points and errors, which
 * addGradeItems later reads. Slot 0 of the points holds what could be earned and the other slots
 * the deductions, so the sum of the slots is the score. The composition pass comes first, and with
 * both sides graded the analysis pass adds its markup to what is already there.
 */
#include "analysis/NotationGrading.h"

#include "analysis/CompositionGrading.h"
#include "analysis/EntryGrading.h"
#include "analysis/GradeData.h"

#include <algorithm>
#include <cmath>
#include <iostream>

// While set, the passes print each token and each comparison to standard output. It stands outside
// the unnamed namespace, so other code can switch it.
bool gradingTrace = false;

namespace
{
// The trace of one token: its computed and override entries, and the authority and gradee
// of the pass.
void traceToken (std::size_t index, const graph::AnalysisToken& token, const AnalysisEntry& authority,
                 const AnalysisEntry& gradee)
{
    std::cout << "\nIndex: " << index + 1 << " ---------------------"
              << "\nMTW: " << token.automaticAnalysis.dump (true)
              << "\nOVR: " << token.overrideAnalysis.dump (true)
              << "\nAUT: " << authority.dump (true)
              << "\nSTU: " << gradee.dump (true) << std::endl;
}

// The trace of one comparison: "In " + the grading step + "() with gradee=[...], ...".
void traceComparison (const char* step, const AnalysisEntry& gradee, const AnalysisEntry& authority)
{
    std::cout << "In " << step << "() with gradee=[" << gradee.dump (true) << "], authority=["
              << authority.dump (true) << "], and user input='" << gradee.getText() << "'\n";
}

// The analysis run found no answer the instant could be graded by.
constexpr int missingAnswer = 1336;

// Bit 0 of the type selects the analysis side and bit 1 the composition side; either, both or
// neither may be set.
bool hasAnalysisSide (AssessmentType type) noexcept    { return (type & 1) != 0; }
bool hasCompositionSide (AssessmentType type) noexcept { return (type & 2) != 0; }
// Stricter than having both bits: the low four bits must be exactly 3. A type of 7 runs both
// passes, yet is not graded as both sides, which changes the choice of authority and the handling
// of markup.
bool hasBothSides (AssessmentType type) noexcept       { return (type & 15) == 3; }

// The distribution with every value that is not finite read as 0.
PointDistribution finiteDistribution (const PointDistribution& d)
{
    PointDistribution result;
    for (int i = 0; i < PointDistribution::numSlots; ++i)
        result.setValue (i, NotationGrading::finitePoints (d.getValue (i)));
    return result;
}

// Points with two decimals; kept within the range of the conversion.
juce::String pointsText (double value)
{
    // Converting a double beyond the range of float is undefined, and clamping does not stop a
    // NaN, so finitePoints has to come first.
    return gradeNumberText (static_cast<float> (std::clamp (NotationGrading::finitePoints (value), -1.0e30, 1.0e30)), 2);
}

// Whether the answer of the kind is left empty: nothing typed and nothing the kind answers.
bool isUnanswered (const AnalysisEntry& entry, int kind)
{
    // Typed text counts as an answer even when it could not be read as one, so it goes on to be
    // graded.
    if (! entry.isInputTextEmpty())
        return false;

    switch (kind)
    {
        case AssessmentKind::romanNumeral:
            return entry.getChordType().code() == 0;
        // A chord type alone or a pitch alone is already an answer, so both must be missing.
        case AssessmentKind::chordSymbol:
        case AssessmentKind::chordType:
            return entry.getChordType().code() == 0 && entry.getPitch() == -1;
        case AssessmentKind::interval:
            return entry.interval.isBits1To4FullAndBits5To8Zero();
        case AssessmentKind::pitch:
            return entry.getPitch() == -1 && entry.getOctave() == -1;
        case AssessmentKind::pitchClass:
            return entry.getPitch() == -1;
        case AssessmentKind::scaleDegree:
            return entry.getScaleDegree() == 0;
        default:
            return false;
    }
}

// A snapshot of the container's markup tokens, which adding markup extends.
std::vector<graph::MarkupToken*> markupTokensOf (const graph::MarkupTokenContainer& container)
{
    return { container.markupTokens.begin(), container.markupTokens.end() };
}
} // namespace

//==============================================================================
NotationGrading::NotationGrading (GradedNotation& n)
    : notation (n), type (n.getAssessmentType()), distribution (finiteDistribution (n.getPointDistribution()))
{
}

// Reads NaN and the infinities as 0, so that one bad value cannot spread through the sums.
double NotationGrading::finitePoints (double value) noexcept
{
    return std::isfinite (value) ? value : 0.0;
}

// Adds this notation's points to the two totals instead of setting them, so the caller must start
// them at a value of its own and can pass them through several notations. Each call appends one
// more assessment element under the root.
void NotationGrading::GradeFlow (juce::XmlElement& root, double& totalPossible, double& totalAchieved)
{
    notation.applyGradingDisplay();

    if (gradingTrace)
        std::cout << "*** In GradeFlow(), assessmenttype='" << getAssessmentTypeName (type) << "' (" << type << ")"
                  << std::endl;

    const bool composing = hasCompositionSide (type);
    const bool analysing = hasAnalysisSide (type);
    const bool both = hasBothSides (type);

    // The composition side re-analyses the student's notes first; the tokens are collected
    // after it, as the analysis may rebuild the row.
    if (composing)
        notation.runAnalysis();

    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (notation.analysisStartNode(), tokens);

    // Both lists run parallel to the tokens. A null entry marks a token that was not graded, and
    // it yields no item in the report.
    Results compositionResults, analysisResults;
    if (composing)
        compositionResults.assign (tokens.size(), nullptr);
    if (analysing)
        analysisResults.assign (tokens.size(), nullptr);

    if (composing)
    {
        for (std::size_t i = 0; i < tokens.size(); ++i)
        {
            auto& token = *tokens[i];
            // With both sides graded, the notes are measured against the override entry; otherwise
            // against the student's own analysis, so the notes have to bear out what was written.
            // The gradee is the computed analysis of the notes in either case.
            AnalysisEntry& authority = both ? token.overrideAnalysis : token.studentAnalysis;
            AnalysisEntry& gradee = token.automaticAnalysis;
            // Points are cleared before the tests below, so a skipped token keeps none from an
            // earlier run. Errors already on the entry stay, because GradeAnalysis looks for some
            // of them.
            gradee.getPointsAndErrors().clear();
            if (gradingTrace)
                traceToken (i, token, authority, gradee);

            // A token passed over here keeps its null result, and its markup is not touched.
            if (! token.isGradable() || authority.isEmpty() || authority.isSkipped())
                continue;

            authority.setPointsAndErrors (distribution);
            if (! GradeComposition (token, gradee, authority))
                continue;
            // Works on the same gradee as the step before, so the errors of both steps end up in
            // one item and one set of markup.
            if (! GradeAnalysis (gradee, authority, true))
                continue;

            compositionResults[i] = &gradee;
            mergeMarkup (token, gradee);
        }
    }

    if (analysing)
    {
        for (std::size_t i = 0; i < tokens.size(); ++i)
        {
            auto& token = *tokens[i];
            AnalysisEntry& authority = both ? token.overrideAnalysis : token.automaticOrOverride();
            AnalysisEntry& gradee = token.isIndependent() ? token.studentAnalysis : token.automaticOrOverride();
            // Unlike in the composition pass, errors are cleared as well. A token that is not
            // graded therefore reaches replaceMarkup without errors.
            gradee.getPointsAndErrors().clear();
            gradee.clearErrors();
            if (gradingTrace)
                traceToken (i, token, authority, gradee);

            // As on the composition side, there is nothing to grade against without an
            // active authority (a column that holds no chord, an instant without a single
            // answer). The computed analysis of such a column is not empty, as it keeps the
            // column's metric stress, but it names nothing a student could be asked for.
            if (token.isGradable() && ! authority.isEmpty() && ! authority.isSkipped()
                && ! isUnrecognisedAnswer (authority, assessmentKind (type)))
            {
                authority.setPointsAndErrors (distribution);
                if (GradeAnalysis (gradee, authority, false))
                    analysisResults[i] = &gradee;
            }
            // Runs for ungraded tokens too, so that with a single side their markup from an
            // earlier run is removed.
            replaceMarkup (token, gradee, both);
        }
    }

    // An existing element is reused, so repeated calls on one root collect their assessments under
    // a single parent.
    auto* assessments = root.getChildByName ("assessments");
    if (assessments == nullptr)
        assessments = root.createNewChildElement ("assessments");

    auto* assessment = assessments->createNewChildElement ("assessment");
    assessment->setAttribute ("type", getAssessmentTypeName (type));
    auto* items = assessment->createNewChildElement ("items");

    // Kept apart from the running totals, because the assessment element reports its own sums.
    double possible = 0.0, achieved = 0.0;
    if (composing)
        addGradeItems (compositionResults, possible, achieved, *items, "Composition");
    if (analysing)
        addGradeItems (analysisResults, possible, achieved, *items, "Analysis");

    totalPossible += possible;
    totalAchieved += achieved;

    const double percent = std::clamp (gradePercentage (achieved, possible), -1.0e9, 1.0e9);
    assessment->setAttribute ("points-possible", pointsText (possible));
    assessment->setAttribute ("points-achieved", pointsText (achieved));
    assessment->setAttribute ("percent-correct", gradePercentText (static_cast<float> (percent)));
}

// Returns false just when an incremental assignment still has incomplete notes at the token, and
// the caller then leaves it out of the report. Kinds without a composition rule return true with
// nothing scored.
bool NotationGrading::GradeComposition (graph::AnalysisToken& token, AnalysisEntry& gradee,
                                        const AnalysisEntry& authority)
{
    if (gradingTrace)
        traceComparison ("GradeComposition", gradee, authority);

    const int incomplete = token.countIncompleteNotes();
    if (incomplete == 0)
    {
        switch (assessmentKind (type))
        {
            case AssessmentKind::romanNumeral:
                gradeRomanComposition (gradee, authority, distribution);
                break;
            case AssessmentKind::chordSymbol:
            case AssessmentKind::chordType:
                gradeChordComposition (gradee, authority, distribution);
                break;
            case AssessmentKind::interval:
                gradeIntervalComposition (gradee, authority, distribution);
                break;
            default:
                break;
        }
        return true;
    }

    // In an incremental assignment, unfinished notes mean work still to be done, not a mistake.
    if (notation.isIncrementalAssignment())
        return false;

    // The full points are recorded as possible and also handed over as a negative deduction. The
    // error added below makes GradeAnalysis return early, so nothing is compared against a chord
    // that is incomplete.
    const double points = distribution.getValue (0);
    gradee.getPointsAndErrors().setValue (0, points);
    setAllDeductions (gradee, -points);
    // Gives "1 incomplete note." and "2 incomplete notes.".
    const auto message = "Sonority contains " + std::to_string (incomplete) + " incomplete note"
                       + (incomplete == 1 ? "." : "s.");
    gradee.addError (makeGradingError (CompositionErrors::unidentifiedChord, message));
    return true;
}

// Returns false just for an unanswered token of an incremental assignment; a true result means the
// entry may be reported, not that the answer is right.
bool NotationGrading::GradeAnalysis (AnalysisEntry& gradee, const AnalysisEntry& authority, bool composing)
{
    if (gradingTrace)
        traceComparison ("GradeAnalysis", gradee, authority);

    // With one of these errors there is no identified chord or interval to compare. Returning true
    // still lets the token be reported with the points and errors it has.
    if (composing
        && (gradee.hasError (missingAnswer) || gradee.hasError (CompositionErrors::unidentifiedChord)
            || gradee.hasError (CompositionErrors::unidentifiedInterval)))
        return true;

    const int kind = assessmentKind (type);
    switch (kind)
    {
        case AssessmentKind::romanNumeral:
        case AssessmentKind::chordSymbol:
        case AssessmentKind::chordType:
        case AssessmentKind::interval:
        case AssessmentKind::pitch:
        case AssessmentKind::pitchClass:
        case AssessmentKind::scaleDegree:
            break;
        // An unlisted kind leaves before the incremental test and gets no points here.
        default:
            return true;
    }

    if (notation.isIncrementalAssignment() && isUnanswered (gradee, kind))
        return false;

    switch (kind)
    {
        case AssessmentKind::romanNumeral:
            gradeRomanNumeral (gradee, authority, distribution, composing);
            break;
        // The two chord kinds share one grader and differ in its last argument, as pitch and pitch
        // class do in their fourth.
        case AssessmentKind::chordSymbol:
        case AssessmentKind::chordType:
            gradeChordSymbol (gradee, authority, distribution, kind == AssessmentKind::chordSymbol);
            break;
        case AssessmentKind::interval:
            gradeInterval (gradee, authority, distribution);
            break;
        case AssessmentKind::pitch:
            gradePitch (gradee, authority, distribution, true, composing);
            break;
        case AssessmentKind::pitchClass:
            gradePitch (gradee, authority, distribution, false, composing);
            break;
        case AssessmentKind::scaleDegree:
            gradeScaleDegree (gradee, authority, distribution);
            break;
        default:
            break;
    }
    return true;
}

// Builds one category element followed by its items, and adds their points to the two sums. The
// items are siblings of the category element, not its children, so their order in the list is what
// ties them to it.
void NotationGrading::addGradeItems (const Results& results, double& possibleSum, double& achievedSum,
                                     juce::XmlElement& itemsElement, const juce::String& categoryName)
{
    // The framework appends a child by walking the list of children to its end, so the new
    // elements are made apart, in order, and linked in by prepending (below).
    std::vector<std::unique_ptr<juce::XmlElement>> made;
    // Made before the loop, so the category appears even when no token yields an item.
    made.push_back (std::make_unique<juce::XmlElement> ("item-category"));
    made.back()->setAttribute ("category-name", categoryName);

    for (std::size_t i = 0; i < results.size(); ++i)
    {
        const AnalysisEntry* entry = results[i];
        if (entry == nullptr)
            continue;

        const auto& points = entry->getPointsAndErrors();
        const double possible = finitePoints (points.getValue (0));
        // An entry with nothing to earn gives no item, which also drops entries whose points were
        // cleared and not set again.
        if (! (possible > 0.0))
            continue;

        // Slot 0 is part of the sum: 10 possible with deductions of -2.5 and -1.5 gives 6. With 4
        // possible and two deductions of -3 the sum is -2, which is raised to 0 below.
        double achieved = 0.0;
        for (int slot = 0; slot < PointDistribution::numSlots; ++slot)
            achieved += finitePoints (points.getValue (slot));
        // Checked for finiteness once more, since a sum of finite values can still overflow.
        achieved = std::max (finitePoints (achieved), 0.0);

        possibleSum += possible;
        achievedSum += achieved;

        made.push_back (std::make_unique<juce::XmlElement> ("item"));
        auto* item = made.back().get();
        // Counted from 1 over all tokens, so the numbers have gaps where a token gave no item.
        item->setAttribute ("index", static_cast<int> (i + 1));
        item->setAttribute ("points-possible", pointsText (possible));
        item->setAttribute ("points-achieved", pointsText (achieved));

        for (int e = 0; e < entry->getErrorCount(); ++e)
        {
            // Entries of another severity are left out of the report here, though they still
            // become markup.
            const auto error = entry->getError (e);
            if (error.severity != ErrorSeverities::error)
                continue;
            auto* deduction = item->createNewChildElement ("deduction");
            deduction->setAttribute ("type", error.getLabel (false));
            if (error.getExplanation().isNotEmpty())
                deduction->addTextElement (error.getExplanation());
        }
    }

    // The children already there are taken off the front, then everything is put back in
    // order by prepending from the last: each step takes the same time however many there are.
    std::vector<juce::XmlElement*> present;
    while (auto* first = itemsElement.getFirstChildElement())
    {
        // The false argument detaches the child without deleting it, so the pointers in the list
        // own the elements until they are prepended again.
        itemsElement.removeChildElement (first, false);
        present.push_back (first);
    }
    // New elements go in first and the old ones after them, which puts the old ones in front: with
    // C present and A, B made, the steps give B, then A B, then C A B. release() hands each new
    // element over to the parent.
    for (auto element = made.rbegin(); element != made.rend(); ++element)
        itemsElement.prependChildElement (element->release());
    for (auto element = present.rbegin(); element != present.rend(); ++element)
        itemsElement.prependChildElement (*element);
}

//==============================================================================
void NotationGrading::addMarkup (graph::MarkupTokenContainer& container, const AnalysisError& error)
{
    auto* markup = new graph::MarkupToken;
    // A token that could not be set up has no other owner and is deleted here.
    if (! graph::InitializeAnalysisMarkupToken (markup, &container, error, type))
        delete markup;
}

// Brings the markup in line with the errors without rebuilding it: markup that already matches an
// error is kept as it is, and just the missing ones are added. Markup that matches no error stays
// as well, unless there are no errors at all.
void NotationGrading::mergeMarkup (graph::AnalysisToken& token, const AnalysisEntry& gradee)
{
    auto* container = token.markupContainer();
    const int errorCount = gradee.getErrorCount();

    if (errorCount == 0)
    {
        if (container != nullptr)
        {
            container->clearMarkup();
            delete container;
        }
        return;
    }

    if (container != nullptr)
    {
        container->setParentAnalysisToken (&token);
        const auto candidates = markupTokensOf (*container);
        // Each markup token can answer for one error. Two equal errors with one matching token
        // leave the second unmatched, so a second token is added.
        std::vector<bool> taken (candidates.size(), false);

        for (int e = 0; e < errorCount; ++e)
        {
            const auto error = gradee.getError (e);
            bool found = false;
            for (std::size_t c = 0; c < candidates.size() && ! found; ++c)
                if (! taken[c] && candidates[c]->annotation == error)
                    taken[c] = found = true;
            if (! found)
                addMarkup (*container, error);
        }
    }
    else
    {
        container = new graph::MarkupTokenContainer;
        container->setParentAnalysisToken (&token);
        for (int e = 0; e < errorCount; ++e)
            addMarkup (*container, gradee.getError (e));
    }

    // Comes last, so that the selection takes in the markup just added.
    graph::MarkupTokenContainer::selectVisibleMarkup (container, notation.markupSwitches());
}

// With a single side, old markup is cleared and rebuilt from the errors. With both sides it is
// kept and extended, as the composition pass may have put its own there for the same token.
void NotationGrading::replaceMarkup (graph::AnalysisToken& token, const AnalysisEntry& gradee, bool bothSides)
{
    auto* container = token.markupContainer();
    const int errorCount = gradee.getErrorCount();

    if (container != nullptr && ! bothSides)
    {
        container->clearMarkup();
        // An emptied container is removed and not kept on the token.
        if (errorCount == 0)
        {
            delete container;
            return;
        }
    }
    else if (container == nullptr && errorCount > 0)
    {
        container = new graph::MarkupTokenContainer;
        container->setParentAnalysisToken (&token);
    }

    // Reached with null when there was no container and no error, so there is nothing to show.
    if (container == nullptr)
        return;

    for (int e = 0; e < errorCount; ++e)
        addMarkup (*container, gradee.getError (e));
    graph::MarkupTokenContainer::selectVisibleMarkup (container, notation.markupSwitches());
}
