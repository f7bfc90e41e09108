#include "analysis/GradeData.h"
#include "analysis/GradeReportPage.h"
#include "support/HeapInUse.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace analysis_grade_report_parse_test
{

namespace
{
std::unique_ptr<juce::XmlElement> xml (const char* text)
{
    auto element = juce::parseXML (juce::String (text));
    EXPECT_NE (element, nullptr) << text;
    return element;
}

GradeReportAssessment parse (const char* text)
{
    return GradeReport::parse (*xml (text));
}

struct HeaderCase
{
    const char* record;
    int type;
    const char* name;
    double possible, achieved, percent;
};

class GradeReportParseHeader : public testing::TestWithParam<HeaderCase>
{
};

TEST_P (GradeReportParseHeader, ReadsTypeNameDecimalTotalsAndWholePercentage)
{
    const auto& c = GetParam();
    const auto tree = parse (c.record).getTree();

    EXPECT_EQ (static_cast<int> (tree.getProperty (GradeKeys::assessmentType)), c.type);
    EXPECT_EQ (tree.getProperty (GradeKeys::assessmentName).toString(), juce::String (c.name));
    EXPECT_EQ (static_cast<double> (tree.getProperty (GradeKeys::pointsPossible)), c.possible);
    EXPECT_EQ (static_cast<double> (tree.getProperty (GradeKeys::pointsAchieved)), c.achieved);
    EXPECT_EQ (static_cast<double> (tree.getProperty (GradeKeys::percentCorrect)), c.percent);
}

INSTANTIATE_TEST_SUITE_P (
    Records, GradeReportParseHeader,
    testing::Values (
        HeaderCase { R"(<assessment type="273" points-possible="12.50" points-achieved="7.75" percent-correct="62"/>)",
                     273, "Roman Analysis", 12.5, 7.75, 62 },
        HeaderCase { R"(<assessment type="Roman Analysis" points-possible="3" points-achieved="3" percent-correct="100"/>)",
                     273, "Roman Analysis", 3, 3, 100 },
        HeaderCase { R"(<assessment type="Figured Bass"/>)", 275, "Figured Bass", 0, 0, 0 },
        // An unknown name keeps its text; an unknown number has no name.
        HeaderCase { R"(<assessment type="Counterpoint" points-possible="2"/>)", 0, "Counterpoint", 2, 0, 0 },
        HeaderCase { R"(<assessment type="999"/>)", 999, "", 0, 0, 0 },
        // Empty counts as digits: type 0.
        HeaderCase { R"(<assessment type=""/>)", 0, "", 0, 0, 0 },
        HeaderCase { R"(<assessment/>)", 0, "", 0, 0, 0 },
        // Too long for the 16-bit code: no type rather than a wrapped one.
        HeaderCase { R"(<assessment type="65809"/>)", 0, "", 0, 0, 0 },
        HeaderCase { R"(<assessment type="99999999999999999999273"/>)", 0, "", 0, 0, 0 },
        HeaderCase { R"(<assessment type="000273"/>)", 273, "Roman Analysis", 0, 0, 0 },
        // Damaged totals: huge numbers stay within range, text and infinities read as 0.
        HeaderCase { R"(<assessment type="274" points-possible="inf" points-achieved="-1e400" percent-correct="7"/>)",
                     274, "Roman Composition", 0, 0, 7 },
        HeaderCase { R"(<assessment type="274" points-possible="99999999999999999999" points-achieved="abc" percent-correct="-4.9"/>)",
                     274, "Roman Composition", 2147483647.0, 0, -4 }));

TEST (GradeReportParse, ItemsFollowTheirCategoriesWithDeductionsInOrder)
{
    const auto assessment = parse (R"(
        <assessment type="Roman Composition" points-possible="2.00" points-achieved="0.50" percent-correct="25">
          <items>
            <item index="1" points-possible="9.5" points-achieved="1.25"/>
            <item-category category-name="Composition"/>
            <item index="2" points-possible="1.00" points-achieved="0.00">
              <deduction type="Parallel Fifths">Error: Parallel Fifths. Between soprano and bass.</deduction>
              <deduction type="Parallel Octaves"/>
            </item>
            <item-category category-name="Analysis"/>
            <item index="3" points-possible="1.00" points-achieved="0.50"/>
            <item-category category-name="Other"/>
            <item index="4" points-possible="inf" points-achieved="nan"/>
          </items>
        </assessment>)");
    const auto tree = assessment.getTree();

    ASSERT_EQ (tree.getNumChildren(), 4);
    const GradeReportItem first (tree.getChild (0)), second (tree.getChild (1)), third (tree.getChild (2)),
        fourth (tree.getChild (3));

    EXPECT_EQ (first.getItemType(), juce::Identifier());
    EXPECT_EQ (static_cast<double> (first.getTree().getProperty (GradeKeys::pointsAchieved)), 1.25);
    EXPECT_EQ (static_cast<double> (first.getTree().getProperty (GradeKeys::pointsPossible)), 9.5);

    EXPECT_EQ (second.getItemType().toString(), "compositionItem");
    ASSERT_EQ (second.getTree().getNumChildren(), 2);
    EXPECT_EQ (second.getTree().getChild (0).getProperty (GradeKeys::name).toString(), "Parallel Fifths");
    EXPECT_EQ (second.getDeduction (0).getText(), "Error: Parallel Fifths. Between soprano and bass.");
    EXPECT_EQ (second.getTree().getChild (1).getProperty (GradeKeys::name).toString(), "Parallel Octaves");
    EXPECT_EQ (second.getDeduction (1).getText(), "");

    EXPECT_EQ (third.getItemType().toString(), "analysisItem");
    EXPECT_EQ (static_cast<double> (third.getTree().getProperty (GradeKeys::pointsAchieved)), 0.5);

    // Any category name other than "Analysis" is composition; values that are not finite read as 0.
    EXPECT_EQ (fourth.getItemType().toString(), "compositionItem");
    EXPECT_EQ (static_cast<double> (fourth.getTree().getProperty (GradeKeys::pointsPossible)), 0.0);
    EXPECT_EQ (static_cast<double> (fourth.getTree().getProperty (GradeKeys::pointsAchieved)), 0.0);
}

TEST (GradeReportParse, MultipleChoiceReadsChoices)
{
    const auto tree = parse (R"(
        <assessment type="176" points-possible="1" points-achieved="1" percent-correct="100">
          <choices>
            <choice selected="true" correct="Yes"/>
            <choice selected="0" correct="1"/>
            <choice/>
          </choices>
          <items><item points-possible="5"/></items>
        </assessment>)").getTree();

    EXPECT_EQ (tree.getProperty (GradeKeys::assessmentName).toString(), "Multiple Choice");
    ASSERT_EQ (tree.getNumChildren(), 3);
    const bool expected[3][2] = { { true, true }, { false, true }, { false, false } };
    for (int i = 0; i < 3; ++i)
    {
        const GradeReportItem item (tree.getChild (i));
        EXPECT_EQ (item.getItemType().toString(), "multipleChoiceItem");
        EXPECT_EQ (item.getSelected(), expected[i][0]) << i;
        EXPECT_EQ (item.getCorrect(), expected[i][1]) << i;
    }
}

// Items worth halves add up to a sum with a fraction: the page shows the sum the items make,
// not its whole part.
TEST (GradeReportParse, FractionalSumsReachThePageAsTheItemsAddThemUp)
{
    GradeReport report;
    report.getTree().appendChild (parse (R"(
        <assessment type="Roman Analysis" points-possible="7.00" points-achieved="4.50" percent-correct="64">
          <items>
            <item-category category-name="Composition"/>
            <item-category category-name="Analysis"/>
            <item index="1" points-possible="3.00" points-achieved="1.50"/>
            <item index="2" points-possible="4.00" points-achieved="3.00"/>
          </items>
        </assessment>)").getTree(), nullptr);

    const auto assessment = report.getTree().getChild (0);
    double itemSum = 0;
    for (const auto& item : assessment)
        itemSum += static_cast<double> (item.getProperty (GradeKeys::pointsAchieved));
    EXPECT_EQ (itemSum, 4.5);
    EXPECT_EQ (static_cast<double> (assessment.getProperty (GradeKeys::pointsAchieved)), itemSum);

    const auto page = GradeReportPage::makeText (report);
    EXPECT_TRUE (page.contains ("<p>Achieved 4.50 out of 7.00 possible points (64%).</p>")) << page;
    EXPECT_TRUE (page.contains ("Item #1:</td><td>Achieved 1.50 out of 3.00 possible points.")) << page;
}

TEST (GradeReportParse, RecordWithoutItemListHasNoItems)
{
    EXPECT_EQ (parse (R"(<assessment type="273" points-possible="4"><choices><c selected="1"/></choices></assessment>)")
                   .getTree()
                   .getNumChildren(),
               0);
    EXPECT_EQ (parse (R"(<assessment type="176"><items><item points-possible="1"/></items></assessment>)")
                   .getTree()
                   .getNumChildren(),
               0);
}

// A graded record of two items, the first with two deductions: its trees in the order they
// are made.
const char* const gradedRecord = R"(
    <assessment type="Roman Analysis" points-possible="4" points-achieved="2.5" percent-correct="62">
      <items>
        <item-category category-name="Analysis"/>
        <item index="1" points-possible="2" points-achieved="0.5">
          <deduction type="Parallel Fifths">Error: Parallel Fifths. Between soprano and bass.</deduction>
          <deduction type="Wrong Root">The root of the chord is D.</deduction>
        </item>
        <item index="2" points-possible="2" points-achieved="2"/>
      </items>
    </assessment>)";

// The charged parse offers each tree once its properties are set, before it joins its parent:
// the assessment, the first item, its deductions, the second item. A refusal ends the parse
// there with no tree; with every tree paid for, it makes what the plain parse makes.
TEST (GradeReportParse, ChargedParseOffersEachTreeAsItIsMadeAndStopsAtTheFirstRefusal)
{
    const auto record = xml (gradedRecord);
    const auto plain = GradeReport::parse (*record).getTree();
    const juce::Identifier order[] = { GradeKeys::gradeReportAssessmentType, GradeKeys::gradeReportItemType,
                                       GradeKeys::gradeReportItemDeductionType, GradeKeys::gradeReportItemDeductionType,
                                       GradeKeys::gradeReportItemType };

    for (int allowed = 0; allowed <= 5; ++allowed)
    {
        SCOPED_TRACE (allowed);
        std::vector<juce::ValueTree> offered;
        const GradeReport::TreeCharge charge = [&] (const juce::ValueTree& made)
        {
            // Offered with its properties set and not yet in its parent.
            EXPECT_GT (made.getNumProperties(), 0);
            EXPECT_FALSE (made.getParent().isValid());
            offered.push_back (made);
            return (int) offered.size() <= allowed;
        };
        const auto tree = GradeReport::parse (*record, charge).getTree();

        ASSERT_EQ (offered.size(), size_t (std::min (allowed + 1, 5)));
        for (size_t i = 0; i < offered.size(); ++i)
            EXPECT_EQ (offered[i].getType(), order[i]) << i;

        if (allowed < 5)
        {
            EXPECT_FALSE (tree.isValid());
            continue;
        }
        ASSERT_TRUE (tree.isValid());
        EXPECT_TRUE (tree.isEquivalentTo (plain));
        EXPECT_EQ (offered[0], tree);
        EXPECT_EQ (offered[2], tree.getChild (0).getChild (0));
    }
}

// What gradeTreeBytes says the trees of many parsed assessments hold is what the heap holds
// for them once their records are gone, as after a conversion: not less (give or take a few
// of the allocator's own blocks), and not much more (texts that the trees share with the
// framework's tables of names are charged as their own).
TEST (GradeReportParse, TreeBytesAreWhatTheTreesHold)
{
    if (! heapinuse::heapIsCounted())
        GTEST_SKIP() << "the heap is the sanitizer's";

    struct Row
    {
        const char* name;
        const char* record;
    };
    const Row rows[] = {
        { "empty assessments", "<a/>" },
        { "graded assessments with items and deductions", gradedRecord },
        { "multiple-choice assessments", R"(<assessment type="176"><choices><c selected="1"/><c correct="1"/></choices></assessment>)" },
    };
    constexpr int count = 2000;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<GradeReportAssessment> kept;
        kept.reserve (count);
        std::uint64_t charged = 0;
        const GradeReport::TreeCharge charge = [&charged] (const juce::ValueTree& made)
        {
            charged += gradeTreeBytes (made);
            return true;
        };

        // Each from a record of its own, whose texts the trees keep when it is gone.
        for (int i = 0; i < count; ++i)
            kept.push_back (GradeReport::parse (*xml (row.record), charge));
        ASSERT_EQ (kept.back().getTree().getNumChildren(), kept.front().getTree().getNumChildren());

        // What the trees hold is what the heap gets back when they are dropped.
        const auto withTrees = heapinuse::heapBytesInUse();
        kept.clear();
        const auto held = withTrees - heapinuse::heapBytesInUse();

        EXPECT_GE (charged + 1024, held);
        EXPECT_LE (charged, held + held / 4);
    }
}
} // namespace

} // namespace analysis_grade_report_parse_test
