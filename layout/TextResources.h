#pragma once

#include <juce_graphics/juce_graphics.h>

// What text rows, glyphs and margin icons draw with: the four text fonts by slot and the two
// link icons. The application's Globals implements it; tests and tools use TextResourceSet.
class TextResources
{
public:
    // The font slots. Slots 0 and 1 are the upright and the italic face of one family; the
    // italic flag of a glyph chooses between them and has no effect on slots 2 and 3.
    enum FontSlot
    {
        regularFont = 0,
        italicFont = 1,
        musicTextFont = 2,
        scaleDegreeFont = 3
    };
    static constexpr int numTextFonts = 4;

    virtual ~TextResources() = default;

    // The font of the slot; a slot outside 0 to 3 gives slot 0.
    virtual const juce::Font& getTextFont (int slot) const = 0;

    // The icons shown beside an element with an audio or a video link.
    virtual const juce::Image& getAudioLinkIcon() const = 0;
    virtual const juce::Image& getVideoLinkIcon() const = 0;
};
