#pragma once

#include "app/ui/PanelFactories.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One tip text on a rounded coloured background across the top of the document viewport;
// it tells its host how tall it must be for its text.
class TipPanel : public TipPanelBase
{
public:
    explicit TipPanel (juce::Component* owner);

    // Replaces the tip; the background is the colour made opaque.
    void setTip (const juce::String& text, juce::Colour colour);
    void setTip (const AnnotationTip& tip) override;

    // The font height times (lines + 1.25) for the text laid out at width - 20.
    int getPreferredHeight (int width) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    void setFont (const juce::Font& newFont) { font = newFont; }
    juce::String getText() const { return text != nullptr ? text->getText() : juce::String(); }
    juce::Colour getFillColour() const noexcept { return fillColour; }

private:
    std::unique_ptr<juce::AttributedString> text;
    juce::TextLayout layout;
    juce::Colour fillColour, textColour;
    juce::Font font;
};
