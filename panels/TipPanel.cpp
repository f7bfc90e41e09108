#include "panels/TipPanel.h"

#include "document/DocumentServices.h"

TipPanel::TipPanel (juce::Component* owner) : TipPanelBase (owner) {}

void TipPanel::setTip (const juce::String& tipText, juce::Colour colour)
{
    text = std::make_unique<juce::AttributedString> (tipText);
    text->setFont (font);
    fillColour = colour.withAlpha (1.0f);
    textColour = juce::Colours::transparentBlack;
    repaint();
}

void TipPanel::setTip (const AnnotationTip& tip)
{
    setTip (tip.text, juce::Colour::fromFloatRGBA (tip.colour.red, tip.colour.green, tip.colour.blue, tip.colour.alpha));
}

int TipPanel::getPreferredHeight (int width)
{
    if (text == nullptr)
        layout = juce::TextLayout();
    else
        layout.createLayout (*text, float (width - 20), 10000000.0f);
    return int (font.getHeight() * (float (layout.getNumLines() + 1) + 0.25f));
}

void TipPanel::paint (juce::Graphics& g)
{
    g.setColour (fillColour);
    g.fillRoundedRectangle (1.0f, 1.0f, float (getWidth() - 2), float (getHeight() - 2), 10.0f);
    layout.draw (g, juce::Rectangle<float> (10.0f, 5.0f, float (getWidth() - 20), float (getHeight() - 5)));
}
