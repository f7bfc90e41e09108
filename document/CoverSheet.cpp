/*
 * Shows an assignment's introduction as text blocks that are measured once and then only moved.
 * The constructor lays out each text and stores its size in a bounds rectangle, resized() hands
 * those sizes to CoverSheetLayout and takes back positions, and paint() draws at them. An empty
 * note or body leaves its block out, and the note also decides whether there is a button.
 */
#include "document/CoverSheet.h"

#include "document/CoverSheetLayout.h"

namespace
{
constexpr float titleWidth = 300.0f;
constexpr float noteWidth = 260.0f;
constexpr float bodyWidth = 300.0f;
constexpr int buttonWidth = 50;
constexpr int buttonHeight = 25;

juce::TextLayout layOut (const juce::String& text, const juce::Font& font, float width)
{
    juce::AttributedString string;
    string.setWordWrap (juce::AttributedString::byWord);
    string.append (text, font, juce::Colours::black);

    juce::TextLayout layout;
    layout.createLayout (string, width);
    return layout;
}

juce::Rectangle<float> sizeOf (const juce::TextLayout& layout)
{
    return { layout.getWidth(), layout.getHeight() };
}
} // namespace

CoverSheet::CoverSheet (DocumentViewBase& ownerView, IconSource* icons, const juce::String& title,
                        const juce::String& body, const juce::String& note)
    : owner (ownerView), hasNote (note.isNotEmpty()), hasBody (body.isNotEmpty())
{
    titleLayout = layOut (title, juce::Font (25.0f, juce::Font::bold), titleWidth);
    titleBounds = sizeOf (titleLayout);

    if (hasNote)
    {
        // Without an icon the 32 by 32 space beside the note is still reserved, so the note stands
        // in the same place either way.
        if (icons != nullptr)
            icon = icons->getIcon (timerIconId, juce::Colours::white);

        iconBounds = { 32.0f, 32.0f };
        noteLayout = layOut (note, juce::Font(), noteWidth);
        noteBounds = sizeOf (noteLayout);
    }

    if (hasBody)
    {
        bodyLayout = layOut (body, juce::Font(), bodyWidth);
        bodyBounds = sizeOf (bodyLayout);
    }

    if (! hasNote)
    {
        okButton.setSize (buttonWidth, buttonHeight);
        addAndMakeVisible (okButton);
        okButton.addListener (this);
    }

    setOpaque (true);
}

CoverSheet::~CoverSheet()
{
    okButton.removeListener (this);
}

void CoverSheet::resized()
{
    CoverSheetLayout::Sizes sizes;
    sizes.sheet = { getWidth(), getHeight() };
    sizes.title = { titleBounds.getWidth(), titleBounds.getHeight() };
    sizes.icon = { iconBounds.getWidth(), iconBounds.getHeight() };
    sizes.button = { okButton.getWidth(), okButton.getHeight() };

    if (hasNote)
        sizes.note = juce::Point<float> (noteBounds.getWidth(), noteBounds.getHeight());

    if (hasBody)
        sizes.body = juce::Point<float> (bodyBounds.getWidth(), bodyBounds.getHeight());

    // The placed rectangles keep the sizes they were given and change only position, so the next
    // resize can read its sizes from the same fields.
    const auto placed = CoverSheetLayout::place (sizes);
    titleBounds = placed.title;

    if (hasNote)
    {
        iconBounds = placed.icon;
        noteBounds = placed.note;
    }

    if (hasBody)
        bodyBounds = placed.body;

    if (placed.buttonTopLeft)
        okButton.setTopLeftPosition (*placed.buttonTopLeft);

    repaint();
}

void CoverSheet::paint (juce::Graphics& g)
{
    // The sheet is declared opaque, so nothing behind it is drawn; the fill must cover the whole
    // area before the texts go on top.
    g.fillAll (background);
    titleLayout.draw (g, titleBounds);

    if (hasNote)
    {
        if (icon != nullptr)
            icon->drawWithin (g, iconBounds, juce::RectanglePlacement::stretchToFit, 1.0f);

        noteLayout.draw (g, noteBounds);
    }

    if (hasBody)
        bodyLayout.draw (g, bodyBounds);
}

void CoverSheet::buttonClicked (juce::Button* button)
{
    // Nothing may touch a member after this call, since the sheet is gone when it returns.
    if (button == &okButton)
        owner.removeCoverSheet(); // deletes this sheet
}
