/*
 * Drives the roman and scale generator panels as a user would, by toggling controls and calling
 * generate, and checks the choices, layout, alerts and inserted scores that follow. The small
 * panels are tested alone first, then the full control panels built with the host from the
 * fixture. That fixture also records alerts in shell and counts the scores that arrive through
 * received(). Several tests are sequences in which each click starts from the state left by the
 * one before, so their steps cannot be reordered.
 */
#include "GeneratorPanelTestSupport.h"
#include "GeneratorTestSupport.h"
#include "LayoutExpectations.h"
#include "app/ui/EditPanel.h"
#include "app/ui/ShellColours.h"
#include "generators/RomanScalePanels.h"

#include <gtest/gtest.h>

namespace
{
// Adds nothing to the shared fixture; it gives these tests their own suite name.
struct RomanScalePanels : generatortest::PanelTestFixture {};
} // namespace

//==============================================================================
TEST_F (RomanScalePanels, ModeTogglesKeepMixedForOneModeOnly)
{
    RomanSelectionPanel panel (nullptr);
    EXPECT_EQ (panel.getModes(), (std::vector<int> { 1 }));
    EXPECT_FALSE (panel.isMixedAllowed());
    EXPECT_TRUE (panel.getMixedToggle().isEnabled());

    generatortest::clickToggle (panel.getMinorToggle()); // both on
    EXPECT_EQ (panel.getModes(), (std::vector<int> { 1, 6 }));
    EXPECT_FALSE (panel.getMixedToggle().getToggleState());
    EXPECT_FALSE (panel.getMixedToggle().isEnabled());

    generatortest::clickToggle (panel.getMinorToggle()); // minor off: mixed available again
    EXPECT_EQ (panel.getModes(), (std::vector<int> { 1 }));
    EXPECT_TRUE (panel.getMixedToggle().isEnabled());
    // The notification is sent so that the panel reacts as it does to a real change.
    panel.getMixedToggle().setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (panel.isMixedAllowed());

    // Turning off the last mode switches the other one on. There is still exactly one mode
    // afterwards, so the mixed choice survives the swap.
    generatortest::clickToggle (panel.getMajorToggle()); // major off: minor comes back on
    EXPECT_EQ (panel.getModes(), (std::vector<int> { 6 }));
    EXPECT_TRUE (panel.getMixedToggle().isEnabled());
    EXPECT_TRUE (panel.isMixedAllowed());

    // Mixed was on before this click, so the panel has to clear it as well as disable it.
    generatortest::clickToggle (panel.getMajorToggle()); // both on again: mixed off and disabled
    EXPECT_EQ (panel.getModes(), (std::vector<int> { 1, 6 }));
    EXPECT_FALSE (panel.isMixedAllowed());
    EXPECT_FALSE (panel.getMixedToggle().isEnabled());

    EXPECT_EQ (panel.getMajorToggle().getTooltip(), "Allow major mode.");
    EXPECT_EQ (panel.getMinorToggle().getTooltip(), "Allow minor mode.");
    EXPECT_EQ (panel.getMixedToggle().getTooltip(), "Allow mixed mode chords.");
}

// Columns 0 to 2 are the triad figures and 3 to 6 the seventh chord figures. Rows 7 to 10 are N6,
// It, Gr and Fr; the first two exist only as triads and the last two only with four notes, so half
// of each row is empty.
TEST_F (RomanScalePanels, GridCellsDisabledWhereNoChordAndChoicesInCellThenModeOrder)
{
    RomanSelectionPanel panel (nullptr);
    for (int r = 0; r < RomanSelectionPanel::numRows; ++r)
        for (int c = 0; c < RomanSelectionPanel::numColumns; ++c)
        {
            const bool triad = c < 3;
            const bool none = (triad && (r == 9 || r == 10)) || (! triad && (r == 7 || r == 8));
            EXPECT_EQ (panel.getCell (r, c).isEnabled(), ! none) << r << "," << c;
            // A cell without a chord is not shown, as the interval grid's impossible cell.
            EXPECT_EQ (panel.getCell (r, c).isVisible(), ! none) << r << "," << c;
            EXPECT_FALSE (panel.getCell (r, c).getToggleState());
            EXPECT_EQ (panel.getCell (r, c).getTooltip(), "Allow this roman.");
        }
    // Modes alone choose nothing: without a ticked cell the list is empty.
    EXPECT_TRUE (panel.getRomans ({ 1, 6 }, false).empty());

    // The lower row is ticked first on purpose, to show that the result follows the grid and not
    // the order of clicks. Each cell yields one choice per mode, so V7 in modes 1 and 6 comes
    // first, then the cell in row 9.
    panel.getCell (9, 4).setToggleState (true, juce::sendNotification);  // Gr65
    panel.getCell (4, 3).setToggleState (true, juce::sendNotification);  // V7
    const auto romans = panel.getRomans ({ 1, 6 }, false);
    ASSERT_EQ (romans.size(), 4u);
    EXPECT_EQ (romans[0], RomanSelectionPanel::choiceFor (4, 3, 1, false));
    EXPECT_EQ (romans[1], RomanSelectionPanel::choiceFor (4, 3, 6, false));
    // The same cell gives a different chord type in each mode: swiss in mode 1, german in mode 6.
    EXPECT_EQ (romans[2].chord.code(), ChordType::swissSixth);
    EXPECT_EQ (romans[3].chord.code(), ChordType::germanSixth);
}

TEST_F (RomanScalePanels, RomanGridLayout)
{
    RomanSelectionPanel panel (nullptr);
    panel.setBounds (0, 0, 240, 252);
    // Integer division gives 216 / 7 = 30, so the columns start at 24, 54 and so on up to 204, and
    // the last cell ends at 228, inside the width of 240.
    const int b = (240 - 24) / 7;
    for (int c = 0; c < RomanSelectionPanel::numColumns; ++c)
    {
        EXPECT_EQ (panel.getColumnLabel (c).getBounds(), juce::Rectangle<int> (24 + c * b, 24, 24, 24));
        // Rows are 18 apart but cells are 24 high, so the bounds of neighbouring cells overlap by
        // 6. The last row starts at 44 + 180 = 224 and ends at 248, within the height of 252.
        for (int r = 0; r < RomanSelectionPanel::numRows; ++r)
            EXPECT_EQ (panel.getCell (r, c).getBounds(), juce::Rectangle<int> (24 + c * b, 44 + 18 * r, 24, 24));
    }
    const juce::Component* row[] = { &panel.getModesLabel(), &panel.getMajorToggle(), &panel.getMinorToggle(),
                                     &panel.getMixedToggle() };
    int width = 0;
    for (auto* c : row)
        width += c->getWidth();
    // The controls of the modes row stand side by side without gaps and are centred as one block,
    // so the start is known only once their widths have been added up.
    int x = (240 - width) / 2;
    for (auto* c : row)
    {
        EXPECT_EQ (c->getPosition(), juce::Point<int> (x, 0));
        EXPECT_EQ (c->getHeight(), 24);
        x += c->getWidth();
    }
    const char* texts[] = { "53", "63", "64", "7", "65", "43", "42" };
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ (panel.getColumnLabel (c).getText(), texts[c]);
    EXPECT_EQ (panel.getModesLabel().getText(), "Modes:");
    // Without fonts the glyph headings are absent; the text headings always exist.
    EXPECT_EQ (panel.getRowHeading (0), nullptr);
    EXPECT_NE (panel.getRowHeading (7), nullptr);
    // The text headings (N6, It, Gr, Fr) and the column labels stand out from the dark panel.
    for (int r = 7; r < RomanSelectionPanel::numRows; ++r)
    {
        // The colour can be read only from the concrete text drawable, so the cast also checks
        // that these headings are text and not glyphs.
        const auto* heading = dynamic_cast<juce::DrawableText*> (panel.getRowHeading (r));
        ASSERT_NE (heading, nullptr) << r;
        EXPECT_GE (layoutexpect::contrastRatio (heading->getColour(), panelBackgroundColour), 4.5) << heading->getText();
    }
    for (int c = 0; c < 7; ++c)
        EXPECT_GE (layoutexpect::contrastRatio (panel.getColumnLabel (c).findColour (juce::Label::textColourId),
                                                panelBackgroundColour), 4.5) << texts[c];
}

TEST_F (RomanScalePanels, ScaleTypesAndDirections)
{
    GenScaleTypesPanel types;
    EXPECT_EQ (types.getScaleKinds(), (std::vector<int> { 256, 512, 513 }));
    // Ticks only the odd positions, which makes the expected list the kinds at 1, 3, 5 and 7, in
    // panel order.
    for (int k = 0; k < GenScaleTypesPanel::numKinds; ++k)
        types.getToggle (k).setToggleState (k % 2 == 1, juce::sendNotification);
    EXPECT_EQ (types.getScaleKinds(), (std::vector<int> { 512, 514, 1024, 1536 }));
    EXPECT_EQ (types.getToggle (4).getButtonText(), "Dorian");
    EXPECT_EQ (types.getToggle (4).getTooltip(), "Allow this kind of scale.");
    types.setBounds (0, 0, 240, GenScaleTypesPanel::preferredHeight);
    for (int k = 0; k < GenScaleTypesPanel::numKinds; ++k)
    {
        const auto& toggle = types.getToggle (k);
        // The toggles fill two columns of 120 from left to right, in rows of 24. Toggle 5, for
        // example, sits at 120, 48.
        EXPECT_EQ (toggle.getPosition(), juce::Point<int> ((k % 2) * 120, (k / 2) * 24)) << toggle.getButtonText();
        EXPECT_LE (toggle.getRight(), (k % 2 + 1) * 120) << toggle.getButtonText();
    }

    GenScaleFormattingPanel formatting;
    EXPECT_TRUE (formatting.includeOctave());
    EXPECT_FALSE (formatting.hideKeySignatures());
    // The directions combine as bits: 1 is ascending, 2 is descending and 3 is both.
    EXPECT_EQ (formatting.getDirections(), 1);
    generatortest::clickToggle (formatting.getDescendingToggle());
    EXPECT_EQ (formatting.getDirections(), 3);
    generatortest::clickToggle (formatting.getAscendingToggle());
    EXPECT_EQ (formatting.getDirections(), 2);
    generatortest::clickToggle (formatting.getDescendingToggle()); // never none: ascending back on
    EXPECT_EQ (formatting.getDirections(), 1);
    // The rule works both ways: clicking off ascending while it is the only direction turns
    // descending on.
    generatortest::clickToggle (formatting.getAscendingToggle());
    EXPECT_EQ (formatting.getDirections(), 2);
    EXPECT_EQ (formatting.getHideKeysToggle().getTooltip(),
               "Notes display accidentals rather than conform to key signatures.");
}

// Both control panels stack their rows from the top of their own area, 8 in from the left and 240
// wide in a panel of 256. Row positions are relative to the panel, so y starts at 0 although the
// panel itself is placed at 32.
TEST_F (RomanScalePanels, RowsFromTheTopOfTheContent)
{
    RomanGeneratorControls roman (nullptr, host());
    ScaleGeneratorControls scale (nullptr, host());
    struct Case
    {
        ControlPanel* panel;
        std::vector<juce::Component*> rows;
        std::vector<int> heights; // negative: a gap
    };
    // Gaps move y without using up a row. The roman rows therefore start at 0, 32, 72, 104, 192,
    // 224 and 500.
    const Case cases[] = {
        { &roman, roman.getRows(), { 32, 24, -16, 32, 72, -16, 32, 252, -24, 60 } },
        { &scale, scale.getRows(), { 32, 24, -16, 32, 72, -16, 32, 120, -16, 32, 72, -24, 60 } },
    };
    for (const auto& c : cases)
    {
        c.panel->setBounds (0, 32, 256, 900);
        int y = 0;
        size_t row = 0;
        for (int h : c.heights)
        {
            if (h > 0)
            {
                // Checked before indexing, so a panel with too few rows fails here instead of
                // reading past the end.
                ASSERT_LT (row, c.rows.size());
                EXPECT_EQ (c.rows[row]->getBounds(), juce::Rectangle<int> (8, y, 240, h)) << c.panel->getName() << " " << row;
                EXPECT_EQ (c.rows[row]->getParentComponent(), c.panel);
                ++row;
            }
            y += std::abs (h);
        }
        // Catches extra rows that the list of heights does not mention.
        EXPECT_EQ (row, c.rows.size());
    }
    EXPECT_EQ (roman.getName(), "Roman Generator");
    EXPECT_EQ (scale.getName(), "Scale Generator");
    // Indexes count rows without the gaps, so 4 is the third header in both panels.
    EXPECT_EQ (dynamic_cast<SectionHeader*> (roman.getRows()[4])->getTitle(), "Allowable Romans");
    EXPECT_EQ (dynamic_cast<SectionHeader*> (scale.getRows()[4])->getTitle(), "Allowable Scale Forms");
    EXPECT_EQ (dynamic_cast<SectionHeader*> (scale.getRows()[6])->getTitle(), "Scale Formatting");
    EXPECT_EQ (roman.getClefsPanel().getStaffs(), 0);
    EXPECT_FALSE (scale.getClefsPanel().getClefsEachMeasure());
}

// What was removed in earlier steps stays missing, yet each step expects the message for the
// newest gap. So generate must look at clefs first, then key signatures, then modes, and at the
// chosen chords or scales last, stopping at the first problem with a single alert.
TEST_F (RomanScalePanels, AlertsInOrderAndNothingInserted)
{
    // The callers spell out a reference return type, because a lambda with a deduced return type
    // would try to copy the toggle, and components cannot be copied.
    const auto untickAll = [] (auto& count, auto toggleAt)
    {
        for (int i = 0; i < count; ++i)
            toggleAt (i).setToggleState (false, juce::sendNotification);
    };
    // Each step removes one more choice; the alert names the first missing one.
    {
        const juce::String expected[] = { "Please select one or more roman chords.", "Please select one or more modes.",
                                          "Please select one or more key signatures.", "Please select one or more clefs." };
        RomanGeneratorControls panel (nullptr, host());
        for (int step = 0; step < 4; ++step)
        {
            if (step == 1)
                generatortest::clickToggle (panel.getRomansPanel().getMajorToggle()); // turns minor on
            // Sent without a notification, so that the panel does not turn major back on. This is
            // how the test reaches the state with no mode at all.
            if (step == 1)
                panel.getRomansPanel().getMinorToggle().setToggleState (false, juce::dontSendNotification);
            if (step == 2)
                untickAll (GenKeySigsPanel::numKeys, [&] (int i) -> juce::ToggleButton& { return panel.getKeySigsPanel().getKeyToggle (i); });
            if (step == 3)
                untickAll (GenClefsPanel::numClefs, [&] (int i) -> juce::ToggleButton& { return panel.getClefsPanel().getClefToggle (i); });
            // Cleared before each attempt so that the count of one covers this call only.
            shell.alerts.clear();
            panel.generate();
            ASSERT_EQ (shell.alerts.size(), 1u) << step;
            EXPECT_EQ (shell.alerts[0].title, "Roman Generator");
            EXPECT_EQ (shell.alerts[0].message, expected[step]);
            EXPECT_EQ (received(), 0u);
        }
    }
    {
        const juce::String expected[] = { "Please select one or more scales.", "Please select one or more key signatures.",
                                          "Please select one or more clefs." };
        ScaleGeneratorControls panel (nullptr, host());
        // Scale kinds are ticked by default, unlike the roman cells, so they have to be removed
        // before the first step.
        untickAll (GenScaleTypesPanel::numKinds, [&] (int i) -> juce::ToggleButton& { return panel.getScaleTypesPanel().getToggle (i); });
        for (int step = 0; step < 3; ++step)
        {
            if (step == 1)
                untickAll (GenKeySigsPanel::numKeys, [&] (int i) -> juce::ToggleButton& { return panel.getKeySigsPanel().getKeyToggle (i); });
            if (step == 2)
                untickAll (GenClefsPanel::numClefs, [&] (int i) -> juce::ToggleButton& { return panel.getClefsPanel().getClefToggle (i); });
            shell.alerts.clear();
            panel.generate();
            ASSERT_EQ (shell.alerts.size(), 1u) << step;
            EXPECT_EQ (shell.alerts[0].title, "Scale Generator");
            EXPECT_EQ (shell.alerts[0].message, expected[step]);
            EXPECT_EQ (received(), 0u);
        }
        // A refused generate must leave the selection as it was, not restore the defaults.
        EXPECT_TRUE (panel.getScaleTypesPanel().getScaleKinds().empty()); // choices kept
    }
}

// The item count means different things in the two generators. Three roman items arrive as three
// scores, while five scale items share one score, so the running total goes from 3 to 4.
TEST_F (RomanScalePanels, GenerateInsertsOneScorePerRomanAndOneScaleScore)
{
    RomanGeneratorControls roman (nullptr, host());
    // One cell is enough here, since major mode, the keys and the clefs already have defaults that
    // let generate run.
    roman.getRomansPanel().getCell (4, 0).setToggleState (true, juce::sendNotification);
    roman.getButtonPanel().getItemsSlider().setValue (3.0);
    roman.generate();
    EXPECT_TRUE (shell.alerts.empty());
    EXPECT_EQ (received(), 3u);

    ScaleGeneratorControls scale (nullptr, host());
    scale.getButtonPanel().getItemsSlider().setValue (5.0);
    scale.generate();
    EXPECT_TRUE (shell.alerts.empty());
    ASSERT_EQ (received(), 4u);
    EXPECT_NE (shell.window->received.back(), nullptr);
}

TEST_F (RomanScalePanels, ScaleGeneratorFitsTheEditPanelWithEveryNameWhole)
{
    // The panel is created by name through the registered factories, as in the application, so
    // registration has to come before showControlPanel.
    registerGeneratorPanels (getPanelFactories(), [this] { return host(); });
    EditPanel edit (nullptr);
    edit.setSize (EditPanel::panelWidth, 900);
    auto* panel = dynamic_cast<ScaleGeneratorControls*> (edit.showControlPanel ("ScaleGeneratorControls"));
    ASSERT_NE (panel, nullptr);
    layoutexpect::expectChildrenInside (*panel);
    EXPECT_LE (panel->getRight(), edit.getWidth());

    auto& types = panel->getScaleTypesPanel();
    auto& formatting = panel->getFormattingPanel();
    // The casts give both panels the same pointer type, which the braced list needs in order to be
    // looped over.
    for (auto* group : { (juce::Component*) &types, (juce::Component*) &formatting })
        layoutexpect::expectSiblingsApart (*group, layoutexpect::isTextControl);

    // Each toggle keeps the width its name needs.
    std::vector<juce::ToggleButton*> toggles { &formatting.getOctaveToggle(), &formatting.getHideKeysToggle(),
                                               &formatting.getAscendingToggle(), &formatting.getDescendingToggle() };
    for (int k = 0; k < GenScaleTypesPanel::numKinds; ++k)
        toggles.push_back (&types.getToggle (k));
    for (auto* toggle : toggles)
    {
        // A scratch toggle with the same text is sized by the shared helper to find the width the
        // name needs. The real one may be wider but not narrower, or its name would be cut off.
        juce::ToggleButton fitted (toggle->getButtonText());
        fitToggleToText24 (fitted);
        EXPECT_GE (toggle->getWidth(), fitted.getWidth()) << toggle->getButtonText();
    }
    for (const char* name : { "Mel.Minor", "Phrygian", "Mixolydian" })
    {
        auto it = std::find_if (toggles.begin(), toggles.end(), [name] (auto* t) { return t->getButtonText() == name; });
        // Stops before the iterator is used below if a name is no longer among the toggles.
        ASSERT_NE (it, toggles.end()) << name;
        // Toggle positions are relative to their own group, so the x of the group is added before
        // comparing with the content edge of the outer panel.
        EXPECT_LE (types.getX() + (*it)->getRight(), panel->getContentBounds().getRight()) << name;
    }
    EXPECT_LE (formatting.getX() + formatting.getHideKeysToggle().getRight(), panel->getContentBounds().getRight());
}
