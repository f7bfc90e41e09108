/*
 * Lays out music symbols as a grid of buttons whose pictures are drawn from font outlines. For
 * each code the palette makes a button, which turns the code into a character and font index,
 * fetches the outline from the text resources and wraps it in a drawable with an invisible square
 * around it. Symbols must be set before a listener is added, since it is attached just to the
 * buttons existing at that moment.
 */
#include "panels/MusicSymbolPalette.h"

#include "app/ui/Panels.h"
#include "layout/TextResources.h"

const std::vector<int>& getMusicSymbolTable()
{
    static const std::vector<int> table {
        0xe1d2, 0xe1d3, 0xe1d5, 0xe1d7, 0xe1d9,         // notes
        0xe4e4, 0xe4e5, 0xe4e6, 0xe4e7,                 // rests
        0xe260, 0xe262, 0xe261, 0xe263, 0xe264,         // accidentals
        0xf801, 0xf802, 0xf803, 0xf804, 0xf805, 0xf806, 0xf807 // scale degrees
    };
    return table;
}

//==============================================================================
DrawableBravuraSymbol::DrawableBravuraSymbol (const juce::Path& outline, float halfSize)
{
    // The transparent square is centred on the outline and counts towards the drawable's content
    // area. Symbols that fit inside it therefore keep their relative sizes when a button scales
    // them, instead of each being stretched to fill the button. A half size of 0.2 gives a square
    // of side 0.4.
    const auto centre = outline.getBounds().getCentre();
    auto rectangle = std::make_unique<juce::DrawableRectangle>();
    const float left = centre.x - halfSize, top = centre.y - halfSize, right = centre.x + halfSize,
                bottom = centre.y + halfSize;
    rectangle->setRectangle (juce::Parallelogram<float> ({ left, top }, { right, top }, { left, bottom }));
    rectangle->setFill (juce::FillType (juce::Colours::transparentBlack));
    rectangle->setStrokeFill (juce::FillType (juce::Colours::transparentBlack));
    frame = rectangle.get();
    // Ownership passes to the composite, which deletes its children; the member keeps a plain
    // pointer.
    addAndMakeVisible (rectangle.release());

    auto path = std::make_unique<juce::DrawablePath>();
    path->setPath (outline);
    path->setFill (juce::FillType (juce::Colours::white));
    path->setStrokeFill (juce::FillType (juce::Colours::white));
    glyph = path.get();
    addAndMakeVisible (path.release());
    // Has to follow both additions, because the area is measured from the children present.
    resetBoundingBoxToContentArea();
}

//==============================================================================
MusicSymbolButton::MusicSymbolButton() : juce::DrawableButton ({}, juce::DrawableButton::ImageOnButtonBackground) {}

void MusicSymbolButton::setSymbol (int codePoint)
{
    if (codePoint >= firstScaleDegree && codePoint <= lastScaleDegree)
    {
        // Maps a scale degree to a digit in its own font: 0xf801 is 63489, less 63440 gives 49,
        // the character '1'; 0xf807 gives '7'.
        code = codePoint - 63440;
        fontIndex = scaleDegreeFontIndex;
    }
    else
    {
        code = codePoint;
        fontIndex = musicTextFontIndex;
    }
}

// A larger half size means a larger invisible square, so the glyph looks smaller in its button.
// The code tested is the one setSymbol() stored, after any mapping to a digit.
float MusicSymbolButton::halfSizeFor (int c) { return c >= 0xe520 && c <= 0xe53d ? 0.45f : 0.2f; }

void MusicSymbolButton::buildImage (const TextResources* fonts)
{
    symbolImage.reset();
    juce::Path outline;
    bool found = false;
    if (fonts != nullptr && code > 0)
    {
        const auto& font = fonts->getTextFont (fontIndex);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (juce::String::charToString ((juce::juce_wchar) code), glyphs, offsets);
        if (! glyphs.isEmpty())
            if (auto* typeface = font.getTypefacePtr().get())
            {
                // A typeface made of its own glyphs numbers them by character; another
                // number came from a fallback typeface, whose glyph this one lacks.
                const bool own = dynamic_cast<juce::CustomTypeface*> (typeface) == nullptr || glyphs.getFirst() == code;
                if (own && typeface->getOutlineForGlyph (glyphs.getFirst(), outline))
                    found = ! outline.isEmpty();
            }
    }
    // Reached without fonts, for a code of zero or less, and when the glyph is absent, comes from
    // a fallback typeface or has an empty outline. The log shows the mapped code, so scale degree
    // 0xf801 appears as U+0031.
    if (! found)
    {
        juce::Logger::writeToLog ("Music symbol palette: font " + juce::String (fontIndex) + " has no glyph for U+"
                                  + juce::String::toHexString (code).toUpperCase().paddedLeft ('0', 4));
        setImages (nullptr);
        return;
    }
    symbolImage = std::make_unique<DrawableBravuraSymbol> (outline, halfSizeFor (code));
    setImages (symbolImage.get());
}

//==============================================================================
MusicSymbolsPalette::MusicSymbolsPalette (int numColumns, int cell, bool showMore, const TextResources* textFonts)
    : fonts (textFonts), columns (std::max (1, numColumns)), cellSize (cell)
{
    if (showMore)
    {
        moreButton = std::make_unique<juce::TextButton> (juce::String ("More") + "...");
        addAndMakeVisible (*moreButton);
        fitButtonToText28 (*moreButton);
        moreButton->addListener (this);
        moreButton->setEnabled (false);
        moreButton->setTooltip ("Select from more musical symbols.");
    }
}

MusicSymbolsPalette::~MusicSymbolsPalette()
{
    if (moreButton != nullptr)
        moreButton->removeListener (this);
}

void MusicSymbolsPalette::setSymbols (const std::vector<int>& codes)
{
    numSymbols = (int) codes.size();
    for (const int code : codes)
    {
        auto button = std::make_unique<MusicSymbolButton>();
        // Must precede buildImage(), which reads the code and font index set here.
        button->setSymbol (code);
        button->buildImage (fonts);
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    // Adding children does not lay them out, and the palette may already have its bounds.
    resized();
}

void MusicSymbolsPalette::addButtonListener (juce::Button::Listener* listener)
{
    for (auto& button : buttons)
        button->addListener (listener);
}

int MusicSymbolsPalette::getPreferredHeight() const
{
    // Rounds up, so a part-filled row counts: 21 symbols in 6 columns give 26 / 6 = 4 rows. The
    // constructor's minimum of one column rules out division by zero.
    const int rows = (numSymbols + columns - 1) / columns;
    return rows * rowHeight + extraHeight;
}

int MusicSymbolsPalette::getPreferredWidth() const { return columns * rowHeight; }

void MusicSymbolsPalette::resized()
{
    auto area = getLocalBounds();
    int remaining = numSymbols;
    size_t next = 0;
    while (remaining > 0 && next < buttons.size())
    {
        // With at least one column, each pass places a button and the loop ends. 21 symbols in 6
        // columns make three full rows and one of 3, centred because the row is narrowed to its
        // own n cells.
        const int n = std::min (remaining, columns);
        auto row = area.removeFromTop (cellSize).withSizeKeepingCentre (cellSize * n, cellSize);
        for (int i = 0; i < n && next < buttons.size(); ++i)
            buttons[next++]->setBounds (row.removeFromLeft (cellSize));
        remaining -= n;
    }
    area.removeFromTop (8);
    if (moreButton != nullptr && moreButton->isVisible())
    {
        const auto row = area.removeFromTop (32);
        // The button keeps the size it already has and is merely centred in its strip, so it must
        // be sized before layout, as the constructor does.
        moreButton->setBounds (juce::Rectangle<int> (moreButton->getWidth(), moreButton->getHeight()).withCentre (row.getCentre()));
    }
}
