#pragma once

#include "layout/TextResources.h"

#include <array>

// The resource files of the text fonts and link icons, in the application's Resources folder.
namespace textResourceFiles
{
inline constexpr const char* regularFont = "GentiumPlus-R.ttf";
inline constexpr const char* italicFont = "GentiumPlus-I.ttf";
inline constexpr const char* musicTextFont = "BravuraText.otf";
inline constexpr const char* audioLinkIcon = "audiolinkicon.png";
inline constexpr const char* videoLinkIcon = "videolinkicon.png";
} // namespace textResourceFiles

// A typeface from a font file; null when the file cannot be opened or read, or holds no font.
juce::Typeface::Ptr loadTypefaceFile (const juce::File& file);

// A PNG image from the file; a null image when it cannot be read or decoded.
juce::Image loadPngFile (const juce::File& file);

// The scale-degree font "Custom Notation Symbols": the digits 1 to 7 of the regular text
// font at 0.8 of their size with the font's circumflex (U+02C6) above, each as wide as the
// wider of the two, times 0.8.
juce::Font buildCustomNotationFont (const juce::Font& regular);

// Loads the text fonts and the link icons from a Resources folder, once; Globals, the tests
// and the tools share it.
class TextResourceSet : public TextResources
{
public:
    TextResourceSet() = default;

    // Slots 0 to 2 from their files and slot 3 built from slot 0. Stops at the first file that
    // fails and answers its message (makeLoadFailureMessage of primitives/FatalError.h); the slots loaded so far stay.
    juce::Result loadFonts (const juce::File& folder);
    // The two link icons; stops at the first that fails, as loadFonts does.
    juce::Result loadLinkIcons (const juce::File& folder);

    bool fontsLoaded() const noexcept { return haveFonts; }

    const juce::Font& getTextFont (int slot) const override;
    const juce::Image& getAudioLinkIcon() const override { return audioIcon; }
    const juce::Image& getVideoLinkIcon() const override { return videoIcon; }

private:
    std::array<juce::Font, numTextFonts> fonts;
    juce::Image audioIcon, videoIcon;
    bool haveFonts = false;
};
