#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class TextResources;

// The 21 code points the text and multiple-choice inspectors offer, in order: whole, half,
// quarter, eighth and sixteenth note; half, quarter, eighth and sixteenth rest; flat, sharp,
// natural, double sharp, double flat; the scale degrees 1 to 7 (U+F801 to U+F807).
const std::vector<int>& getMusicSymbolTable();

// A glyph outline in a fixed square frame: an invisible rectangle (added first) fixes the
// bounds so that every glyph is centred and scaled alike inside its button.
class DrawableBravuraSymbol : public juce::DrawableComposite
{
public:
    // The outline in typeface units (1.0 = font height) and the half-size of the frame
    // around the outline's centre.
    DrawableBravuraSymbol (const juce::Path& outline, float halfSize);

    const juce::DrawableRectangle& getFrame() const noexcept { return *frame; }
    const juce::DrawablePath& getGlyph() const noexcept { return *glyph; }

private:
    juce::DrawableRectangle* frame = nullptr;
    juce::DrawablePath* glyph = nullptr;
};

// One palette button showing a music-font glyph.
class MusicSymbolButton : public juce::DrawableButton
{
public:
    static constexpr int musicTextFontIndex = 2;
    static constexpr int scaleDegreeFontIndex = 3;
    static constexpr int firstScaleDegree = 0xf801, lastScaleDegree = 0xf807;

    MusicSymbolButton();

    // U+F801 to U+F807 become the characters "1" to "7" of the scale-degree font; every
    // other code point stays, in the music text font.
    void setSymbol (int codePoint);
    // Draws the stored character of the font at the font index into the button's image. A
    // character that the font lacks (or no fonts) gives an empty image and a log line.
    void buildImage (const TextResources* fonts);

    int getCode() const noexcept { return code; }
    int getFontIndex() const noexcept { return fontIndex; }
    // The image built last; null before buildImage, and for a character without a glyph.
    const DrawableBravuraSymbol* getSymbolImage() const noexcept { return symbolImage.get(); }

    // The half-size of the frame: 0.45 for the dynamics (U+E520 to U+E53D), else 0.2.
    static float halfSizeFor (int code);

private:
    int code = 0;
    int fontIndex = -1;
    std::unique_ptr<DrawableBravuraSymbol> symbolImage;
};

// A grid of symbol buttons, each row centred, and optionally a disabled "More..." button
// below. The host listens to the buttons and decides what a click does.
class MusicSymbolsPalette : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int rowHeight = 28;
    static constexpr int extraHeight = 44;

    // fonts may be null (the buttons then show nothing).
    MusicSymbolsPalette (int columns, int cellSize, bool showMore, const TextResources* fonts);
    ~MusicSymbolsPalette() override;

    void setSymbols (const std::vector<int>& codes);
    void addButtonListener (juce::Button::Listener* listener);

    int getPreferredHeight() const;
    int getPreferredWidth() const;

    int getNumSymbols() const noexcept { return numSymbols; }
    int getNumColumns() const noexcept { return columns; }
    MusicSymbolButton& getSymbolButton (int index) { return *buttons.at ((size_t) index); }
    // Null when the palette was made without it.
    juce::TextButton* getMoreButton() noexcept { return moreButton.get(); }

    void resized() override;
    void buttonClicked (juce::Button*) override {}

private:
    std::vector<std::unique_ptr<MusicSymbolButton>> buttons;
    std::unique_ptr<juce::TextButton> moreButton;
    const TextResources* fonts;
    int numSymbols = 0;
    int columns;
    int cellSize;
};
