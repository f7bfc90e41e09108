/*
 * Asks the base class for a font and returns it with the height replaced, so typeface and style
 * come through unchanged.
 */
#include "app/ui/LookAndFeels.h"

juce::Font LargerLookAndFeel::getLabelFont (juce::Label& label)
{
    // The height replaces one that was set on the label itself, too.
    return Veltrana3LookAndFeel::getLabelFont (label).withHeight (textHeight);
}

juce::Font LargerLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The button's height still reaches the base class, but the text height no longer follows it.
    return Veltrana3LookAndFeel::getTextButtonFont (button, buttonHeight).withHeight (textHeight);
}

juce::Font LargerLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return Veltrana3LookAndFeel::getComboBoxFont (box).withHeight (textHeight);
}

juce::Font LargerLookAndFeel::getPopupMenuFont()
{
    return Veltrana3LookAndFeel::getPopupMenuFont().withHeight (textHeight);
}

juce::Font LargerLookAndFeel::getMenuBarFont (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText)
{
    return Veltrana3LookAndFeel::getMenuBarFont (menuBar, itemIndex, itemText).withHeight (textHeight);
}
