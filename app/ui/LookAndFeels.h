#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's look-and-feel: the framework's fourth-generation one in its default
// colour scheme.
class Veltrana3LookAndFeel : public juce::LookAndFeel_V4
{
};

// Larger text (height 18) on labels, text buttons, combo boxes, popup menus and menu bars;
// every other attribute of those fonts and every other decision stays the framework's. Set
// on the sign-in dialog, the assignment browser's items and the top bar.
class LargerLookAndFeel : public Veltrana3LookAndFeel
{
public:
    static constexpr float textHeight = 18.0f;

    juce::Font getLabelFont (juce::Label& label) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText) override;
};
