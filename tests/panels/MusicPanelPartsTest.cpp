/*
 * Checks the height and fill of a tip panel, and the sliders of a points pane against the
 * assessment type it is built for. The pane is tested first on its own and then bound to a score's
 * flow, where moving a slider writes to the flow's distribution as an undoable step. Slider
 * changes are sent synchronously, so their effects can be read on the next line.
 */
#include "panels/ScoreAssessmentControls.h"
#include "panels/TipPanel.h"

#include "document/Document.h"
#include "document/NotationScoreFixture.h"

#include <gtest/gtest.h>

namespace
{
struct MusicPanelPartsTest : ::testing::Test
{
    // As a fixture member this outlives the locals of a test body, so JUCE's GUI is still up when
    // the panels are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F (MusicPanelPartsTest, ATipAsksForItsLinesPlusOneAndAQuarterFontHeights)
{
    TipPanel tip (nullptr);
    tip.setFont (juce::Font (15.0f));
    tip.setTip ("first line\nsecond line\nthird line", juce::Colour (0x80FF0000));
    // Three lines give 15 × (3 + 1.25) = 63.75, truncated to 63.
    EXPECT_EQ (tip.getPreferredHeight (600), 63);
    EXPECT_EQ (tip.getFillColour(), juce::Colour (0xFFFF0000));
    tip.setTip ("one", juce::Colours::white);
    EXPECT_EQ (tip.getPreferredHeight (600), 33); // 15 × 2.25, truncated
}

TEST_F (MusicPanelPartsTest, ThePointsPaneHasTheRowsOfItsTypeAndItsSize)
{
    struct Case
    {
        AssessmentType type;
        int rows, width, height;
        const char* lastLabel;
    };
    // The heights follow 16 + 44 × (rows / 2 + 1) in whole numbers: 9 rows give 16 + 44 × 5 = 236,
    // while 2 and 3 rows share 104.
    const Case cases[] { { 273, 9, 224, 236, "Chord Usage" }, { 275, 16, 224, 412, "Resolutions" },
                         { 1393, 2, 224, 104, "Pitch" },      { 176, 1, 224, 60, "Points per Item" },
                         { 545, 4, 224, 148, "Chord Root" },  { 1665, 3, 224, 104, "Scale Degree" } };
    for (const auto& c : cases)
    {
        // googletest allows one stdout capture at a time, so this one is closed before the next
        // opens.
        testing::internal::CaptureStdout();
        DistributionPane pane (c.type);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ (pane.getNumRows(), c.rows) << c.type;
        EXPECT_EQ (pane.getWidth(), c.width) << c.type;
        EXPECT_EQ (pane.getHeight(), c.height) << c.type;
        EXPECT_EQ (pane.getLabel (pane.getNumRows() - 1).getText(), c.lastLabel) << c.type;
        EXPECT_EQ (pane.getLabel (0).getText(), "Points per Item");
        PointDistribution defaults;
        testing::internal::CaptureStdout();
        defaults.setDefaultPointsAndErrors (c.type);
        testing::internal::GetCapturedStdout();
        EXPECT_DOUBLE_EQ (pane.getSlider (0).getValue(), defaults.getValue (0)) << c.type;
    }
}

TEST_F (MusicPanelPartsTest, RaisingThePointsPerItemWidensEveryDeduction)
{
    DistributionPane pane (273);
    EXPECT_DOUBLE_EQ (pane.getSlider (1).getMinimum(), -1.0);
    pane.getSlider (0).setValue (2.0, juce::sendNotificationSync);
    for (int row = 1; row < pane.getNumRows(); ++row)
    {
        EXPECT_DOUBLE_EQ (pane.getSlider (row).getMinimum(), -2.0);
        EXPECT_DOUBLE_EQ (pane.getSlider (row).getMaximum(), 0.0);
        EXPECT_DOUBLE_EQ (pane.getSlider (row).getInterval(), 0.1);
    }
    EXPECT_DOUBLE_EQ (pane.getDistribution().getValue (0), 2.0);
}

TEST_F (MusicPanelPartsTest, ThePointsPaneOpensOnTheScoresDistributionAndWritesItAsAnUndoStep)
{
    notationfixture::Score score;
    {
        ScopedObjectLock object (*score.flow);
        score.flow->setAssessmentType (273);
        score.flow->pointDistribution.setValue (4, -0.25);
    }
    DistributionPane pane (273, score.flow.get());
    EXPECT_DOUBLE_EQ (pane.getSlider (4).getValue(), -0.25);

    pane.getSlider (1).setValue (-0.7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (score.flow->pointDistribution.getValue (1), -0.7);
    ASSERT_TRUE (score.undoManager().undo());
    // Only index 4 was set by hand, so undo must bring back the -0.5 that stood here before the
    // slider moved.
    EXPECT_DOUBLE_EQ (score.flow->pointDistribution.getValue (1), -0.5);
    ASSERT_TRUE (score.undoManager().redo());
    EXPECT_DOUBLE_EQ (score.flow->pointDistribution.getValue (1), -0.7);
}
} // namespace
