/*
 * Compares the larger look with the plain one, font by font: the larger gives a height of 18 each
 * time, while the plain look's heights depend on the control.
 */
#include "app/ui/LookAndFeels.h"

#include <gtest/gtest.h>

TEST (LargerLookAndFeel, SetsEveryEnlargedFontTo18AndKeepsTheRest)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LargerLookAndFeel larger;
    Veltrana3LookAndFeel plain;

    juce::Label label;
    // A bold font of height 12 shows that only the height is replaced and the style is kept.
    label.setFont (juce::Font (12.0f, juce::Font::bold));
    const auto labelFont = larger.getLabelFont (label);
    EXPECT_EQ (labelFont.getHeight(), 18.0f);
    EXPECT_TRUE (labelFont.isBold());
    EXPECT_EQ (plain.getLabelFont (label).getHeight(), 12.0f);

    juce::TextButton button ("OK");
    // Both looks get the same button height of 20, so the plain 12 confirms that 18 is not simply
    // derived from it.
    EXPECT_EQ (larger.getTextButtonFont (button, 20).getHeight(), 18.0f);
    EXPECT_EQ (plain.getTextButtonFont (button, 20).getHeight(), 12.0f);

    juce::ComboBox box;
    box.setSize (100, 20);
    EXPECT_EQ (larger.getComboBoxFont (box).getHeight(), 18.0f);
    EXPECT_EQ (plain.getComboBoxFont (box).getHeight(), 16.0f);

    EXPECT_EQ (larger.getPopupMenuFont().getHeight(), 18.0f);
    EXPECT_EQ (plain.getPopupMenuFont().getHeight(), 17.0f);

    juce::MenuBarComponent bar;
    bar.setSize (300, 24);
    EXPECT_EQ (larger.getMenuBarFont (bar, 0, "File").getHeight(), 18.0f);
    EXPECT_NEAR (plain.getMenuBarFont (bar, 0, "File").getHeight(), 24 * 0.7f, 1e-4f);
}
