/*
 * Pins the colour constants, the paper size constants and the mixing of two colours to known
 * values. The named colours are gathered in one table and compared with JUCE's own colour table,
 * while a few telling rows are checked by hand. Paper sizes are tested through the rules that link
 * them, so one mistyped number breaks a relation to its neighbours. Mixing is tested exactly where
 * the result is fixed, and within a tolerance where rounding plays a part.
 */
#include "primitives/Colour.h"
#include "primitives/PaperSize.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Pairs a constant with its spelling, so that the test can look up the same keyword in JUCE and
// name it in a failure.
struct NamedColour
{
    const char* name;
    ColourRGBA colour;
};

// The stringised name and the constant come from one token, so a row cannot pair a keyword with
// another colour's value.
#define VELTRANA_NAMED(name) { #name, colours::name }
const NamedColour namedColours[] = {
    VELTRANA_NAMED (transparent), VELTRANA_NAMED (aliceblue), VELTRANA_NAMED (antiquewhite), VELTRANA_NAMED (aqua),
    VELTRANA_NAMED (aquamarine), VELTRANA_NAMED (azure), VELTRANA_NAMED (beige), VELTRANA_NAMED (bisque),
    VELTRANA_NAMED (black), VELTRANA_NAMED (blanchedalmond), VELTRANA_NAMED (blue), VELTRANA_NAMED (blueviolet),
    VELTRANA_NAMED (brown), VELTRANA_NAMED (burlywood), VELTRANA_NAMED (cadetblue), VELTRANA_NAMED (chartreuse),
    VELTRANA_NAMED (chocolate), VELTRANA_NAMED (coral), VELTRANA_NAMED (cornflowerblue), VELTRANA_NAMED (cornsilk),
    VELTRANA_NAMED (crimson), VELTRANA_NAMED (cyan), VELTRANA_NAMED (darkblue), VELTRANA_NAMED (darkcyan),
    VELTRANA_NAMED (darkgoldenrod), VELTRANA_NAMED (darkgray), VELTRANA_NAMED (darkgreen), VELTRANA_NAMED (darkgrey),
    VELTRANA_NAMED (darkkhaki), VELTRANA_NAMED (darkmagenta), VELTRANA_NAMED (darkolivegreen), VELTRANA_NAMED (darkorange),
    VELTRANA_NAMED (darkorchid), VELTRANA_NAMED (darkred), VELTRANA_NAMED (darksalmon), VELTRANA_NAMED (darkseagreen),
    VELTRANA_NAMED (darkslateblue), VELTRANA_NAMED (darkslategray), VELTRANA_NAMED (darkslategrey), VELTRANA_NAMED (darkturquoise),
    VELTRANA_NAMED (darkviolet), VELTRANA_NAMED (deeppink), VELTRANA_NAMED (deepskyblue), VELTRANA_NAMED (dimgray),
    VELTRANA_NAMED (dimgrey), VELTRANA_NAMED (dodgerblue), VELTRANA_NAMED (firebrick), VELTRANA_NAMED (floralwhite),
    VELTRANA_NAMED (forestgreen), VELTRANA_NAMED (fuchsia), VELTRANA_NAMED (gainsboro), VELTRANA_NAMED (ghostwhite),
    VELTRANA_NAMED (gold), VELTRANA_NAMED (goldenrod), VELTRANA_NAMED (gray), VELTRANA_NAMED (grey),
    VELTRANA_NAMED (green), VELTRANA_NAMED (greenyellow), VELTRANA_NAMED (honeydew), VELTRANA_NAMED (hotpink),
    VELTRANA_NAMED (indianred), VELTRANA_NAMED (indigo), VELTRANA_NAMED (ivory), VELTRANA_NAMED (khaki),
    VELTRANA_NAMED (lavender), VELTRANA_NAMED (lavenderblush), VELTRANA_NAMED (lawngreen), VELTRANA_NAMED (lemonchiffon),
    VELTRANA_NAMED (lightblue), VELTRANA_NAMED (lightcoral), VELTRANA_NAMED (lightcyan), VELTRANA_NAMED (lightgoldenrodyellow),
    VELTRANA_NAMED (lightgray), VELTRANA_NAMED (lightgreen), VELTRANA_NAMED (lightgrey), VELTRANA_NAMED (lightpink),
    VELTRANA_NAMED (lightsalmon), VELTRANA_NAMED (lightseagreen), VELTRANA_NAMED (lightskyblue), VELTRANA_NAMED (lightslategray),
    VELTRANA_NAMED (lightslategrey), VELTRANA_NAMED (lightsteelblue), VELTRANA_NAMED (lightyellow), VELTRANA_NAMED (lime),
    VELTRANA_NAMED (limegreen), VELTRANA_NAMED (linen), VELTRANA_NAMED (magenta), VELTRANA_NAMED (maroon),
    VELTRANA_NAMED (mediumaquamarine), VELTRANA_NAMED (mediumblue), VELTRANA_NAMED (mediumorchid), VELTRANA_NAMED (mediumpurple),
    VELTRANA_NAMED (mediumseagreen), VELTRANA_NAMED (mediumslateblue), VELTRANA_NAMED (mediumspringgreen), VELTRANA_NAMED (mediumturquoise),
    VELTRANA_NAMED (mediumvioletred), VELTRANA_NAMED (midnightblue), VELTRANA_NAMED (mintcream), VELTRANA_NAMED (mistyrose),
    VELTRANA_NAMED (moccasin), VELTRANA_NAMED (navajowhite), VELTRANA_NAMED (navy), VELTRANA_NAMED (oldlace),
    VELTRANA_NAMED (olive), VELTRANA_NAMED (olivedrab), VELTRANA_NAMED (orange), VELTRANA_NAMED (orangered),
    VELTRANA_NAMED (orchid), VELTRANA_NAMED (palegoldenrod), VELTRANA_NAMED (palegreen), VELTRANA_NAMED (paleturquoise),
    VELTRANA_NAMED (palevioletred), VELTRANA_NAMED (papayawhip), VELTRANA_NAMED (peachpuff), VELTRANA_NAMED (peru),
    VELTRANA_NAMED (pink), VELTRANA_NAMED (plum), VELTRANA_NAMED (powderblue), VELTRANA_NAMED (purple),
    VELTRANA_NAMED (red), VELTRANA_NAMED (rosybrown), VELTRANA_NAMED (royalblue), VELTRANA_NAMED (saddlebrown),
    VELTRANA_NAMED (salmon), VELTRANA_NAMED (sandybrown), VELTRANA_NAMED (seagreen), VELTRANA_NAMED (seashell),
    VELTRANA_NAMED (sienna), VELTRANA_NAMED (silver), VELTRANA_NAMED (skyblue), VELTRANA_NAMED (slateblue),
    VELTRANA_NAMED (slategray), VELTRANA_NAMED (slategrey), VELTRANA_NAMED (snow), VELTRANA_NAMED (springgreen),
    VELTRANA_NAMED (steelblue), VELTRANA_NAMED (tan), VELTRANA_NAMED (teal), VELTRANA_NAMED (thistle),
    VELTRANA_NAMED (tomato), VELTRANA_NAMED (turquoise), VELTRANA_NAMED (violet), VELTRANA_NAMED (wheat),
    VELTRANA_NAMED (white), VELTRANA_NAMED (whitesmoke), VELTRANA_NAMED (yellow), VELTRANA_NAMED (yellowgreen),
};
#undef VELTRANA_NAMED

// Compares floats exactly, without a tolerance, so expected values must be computed the same way
// as the colour's own, such as 240.0f / 255.0f for a byte of 240.
void expectChannels (const ColourRGBA& colour, float r, float g, float b, float a)
{
    EXPECT_EQ (colour.red, r);
    EXPECT_EQ (colour.green, g);
    EXPECT_EQ (colour.blue, b);
    EXPECT_EQ (colour.alpha, a);
}

// An unweighted sum of the channels, ignoring alpha. It is good enough to order greys, whose
// channels are equal, but is no perceptual measure.
float luminance (const ColourRGBA& c)
{
    return c.red + c.green + c.blue;
}
} // namespace

TEST (ColourRGBA, Constructors)
{
    expectChannels (ColourRGBA(), 0, 0, 0, 1);
    expectChannels (ColourRGBA (0.25f, 0.5f, 0.75f), 0.25f, 0.5f, 0.75f, 1);
    expectChannels (ColourRGBA (0.25f, 0.5f, 0.75f, 0.125f), 0.25f, 0.5f, 0.75f, 0.125f);
    // Integer arguments are read as bytes and divided by 255, whereas the float calls above are
    // taken as they stand. The literal's type therefore decides the scale: 255 becomes 1 here.
    expectChannels (ColourRGBA (255, 0, 0), 1, 0, 0, 1);
    expectChannels (colours::red, 1, 0, 0, 1);
    expectChannels (colours::aliceblue, 240.0f / 255.0f, 248.0f / 255.0f, 1, 1);
    EXPECT_EQ (ColourRGBA(), colours::black);
}

TEST (ColourRGBA, NamedColoursAreTheCssKeywords)
{
    // Guards against a row being lost or added: 147 opaque keywords plus transparent. The loop
    // below could not notice a missing row by itself.
    ASSERT_EQ (std::size (namedColours), 148u);

    // The framework's table follows the keywords except for the two dark greys.
    for (const auto& [name, colour] : namedColours)
    {
        // The loop expects an alpha of 1, which transparent does not have; TellingRows checks that
        // colour instead.
        if (std::string (name) == "transparent")
            continue;
        SCOPED_TRACE (name);
        // The second argument is what JUCE returns for a name it does not know. Its alpha is 0x12,
        // so it cannot be mistaken for an opaque keyword, and the assertion below ends the test on
        // it.
        const juce::Colour reference = juce::Colours::findColourForName (name, juce::Colour (0x12345678));
        ASSERT_NE (reference.getARGB(), 0x12345678u) << "unknown keyword";
        const bool darkGrey = std::string (name) == "darkgray" || std::string (name) == "darkgrey";
        // Both spellings of dark grey take the CSS value of 169 in place of JUCE's, so their
        // expected channels are 169 / 255, about 0.663.
        const int r = darkGrey ? 169 : reference.getRed();
        const int g = darkGrey ? 169 : reference.getGreen();
        const int b = darkGrey ? 169 : reference.getBlue();
        expectChannels (colour, float (r) / 255.0f, float (g) / 255.0f, float (b) / 255.0f, 1.0f);
    }
}

TEST (ColourRGBA, TellingRows)
{
    expectChannels (colours::transparent, 0, 0, 0, 0);
    EXPECT_EQ (colours::transparent, ColourRGBA (0.0f, 0.0f, 0.0f, 0.0f));
    // Both have red, green and blue of 0, so this holds only if equality also compares alpha.
    EXPECT_NE (colours::transparent, colours::black);

    EXPECT_EQ (colours::gray, colours::grey);
    EXPECT_EQ (colours::gray, ColourRGBA (128, 128, 128));
    EXPECT_EQ (colours::darkgray, colours::darkgrey);
    EXPECT_EQ (colours::darkgray, ColourRGBA (169, 169, 169));
    // The CSS names run against intuition: darkgray at 169 is lighter than gray at 128, giving
    // sums of about 1.99 and 1.51.
    EXPECT_GT (luminance (colours::darkgray), luminance (colours::gray));
    EXPECT_EQ (colours::aqua, colours::cyan);
    EXPECT_EQ (colours::fuchsia, colours::magenta);
    // Green is only half bright in CSS; the full 255 belongs to lime on the next line.
    EXPECT_EQ (colours::green, ColourRGBA (0, 128, 0));
    EXPECT_EQ (colours::lime, ColourRGBA (0, 255, 0));
    EXPECT_EQ (colours::lightgoldenrodyellow, ColourRGBA (250, 250, 210));
    EXPECT_EQ (colours::yellowgreen, ColourRGBA (154, 205, 50));
}

TEST (PaperSize, IsoSeriesHalveFromSizeToSize)
{
    // Rows must stay in the order A, B, C and each must run from size 0 upwards: the checks below
    // use the row index as the letter and the column index as the size number.
    const std::vector<std::vector<PaperSize>> series = {
        { paper::A0, paper::A1, paper::A2, paper::A3, paper::A4, paper::A5, paper::A6, paper::A7, paper::A8, paper::A9, paper::A10 },
        { paper::B0, paper::B1, paper::B2, paper::B3, paper::B4, paper::B5, paper::B6, paper::B7, paper::B8, paper::B9, paper::B10 },
        { paper::C0, paper::C1, paper::C2, paper::C3, paper::C4, paper::C5, paper::C6, paper::C7, paper::C8, paper::C9, paper::C10 },
    };
    for (std::size_t s = 0; s < series.size(); ++s)
    {
        for (std::size_t i = 0; i < series[s].size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << "ABC"[s] << i);
            const PaperSize size = series[s][i];
            // Sizes are stored upright, the shorter side first. For A4 the ratio check below gives
            // 297 / 1.4142, about 210.01, against a width of 210.
            EXPECT_LT (size.width, size.height);
            EXPECT_EQ (size.width, std::round (size.width)) << "whole millimetres";
            // Sides in the ratio 1 : sqrt 2, rounded to the millimetre.
            EXPECT_NEAR (size.height / std::sqrt (2.0f), size.width, 1.0f);
            if (i > 0)
            {
                // Halving a sheet across its long side turns the old width into the new height, so
                // A4's height of 297 is A3's width. Whole millimetres allow an exact comparison.
                EXPECT_EQ (size.height, series[s][i - 1].width);
            }
            // C sizes lie between the A and B sizes of their number (their geometric mean).
            if (s == 2)
            {
                EXPECT_NEAR (size.height, std::sqrt (series[0][i].height * series[1][i].height), 1.0f);
            }
        }
    }
    // Rounded sides miss the square metre slightly: 841 x 1189 is 999949 square millimetres, well
    // within the allowance of 1000.
    EXPECT_NEAR (paper::A0.width * paper::A0.height, 1.0e6f, 0.001e6f) << "A0 is one square metre";
    EXPECT_EQ (paper::B0.width, 1000.0f) << "B0 is one metre wide";
    EXPECT_EQ (paper::A4.width, 210.0f);
    EXPECT_EQ (paper::A4.height, 297.0f);
}

TEST (PaperSize, NorthAmericanSizesInInches)
{
    // These constants hold inches, unlike the ISO ones, which hold millimetres. Halves such as 8.5
    // are exact in a float, so no tolerance is needed.
    const struct
    {
        PaperSize size;
        float width, height;
    } cases[] = { { paper::Letter, 8.5f, 11 }, { paper::Legal, 8.5f, 14 }, { paper::Tabloid, 11, 17 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.size.width, c.width);
        EXPECT_EQ (c.size.height, c.height);
    }
}

TEST (ColourMixing, EndsMiddleAndTransparentResults)
{
    // Times 255 the channels are about 254.97, 127.5 and 0.99, which truncate to 254, 127 and 0.
    // Rounding would give 255 and 1 at the ends, so the truncation row below tells the two apart.
    const ColourRGBA odd (0.9999f, 0.5f, 0.0039f, 1.0f);   // channels that are no whole bytes
    const ColourRGBA other (0.2f, 0.4f, 0.6f, 0.8f);
    const ColourRGBA transparentWhite (1.0f, 1.0f, 1.0f, 0.0f);
    const float nan = std::nanf ("");

    // The first five rows expect the untouched floats, so the ends must bypass the byte
    // conversion. In the last row the alphas 0.003 and 0.001 are under 1 / 255, about 0.0039, so
    // both truncate to 0 and the result is transparent white, whatever the input channels were.
    const struct
    {
        const char* name;
        ColourRGBA colour, other;
        float proportion;
        ColourRGBA expected;
    } cases[] = {
        { "0 gives the colour as it is", odd, other, 0.0f, odd },
        { "below 0 too", odd, other, -2.0f, odd },
        { "NaN too", odd, other, nan, odd },
        { "1 gives the other as it is", other, odd, 1.0f, odd },
        { "above 1 too", other, odd, 7.5f, odd },
        { "channels are truncated to bytes", odd, odd, 0.5f, ColourRGBA (254, 127, 0) },
        { "an alpha of 0 comes out transparent white", colours::transparent, ColourRGBA (0.0f, 0.0f, 1.0f, 0.0f), 0.5f, transparentWhite },
        { "an alpha below one byte is 0", ColourRGBA (0.5f, 0.5f, 0.5f, 0.003f), ColourRGBA (0.2f, 0.0f, 0.0f, 0.001f), 0.25f, transparentWhite },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ColourRGBA mixed = c.colour.mixedWith (c.other, c.proportion);
        EXPECT_EQ (mixed, c.expected) << mixed.red << " " << mixed.green << " " << mixed.blue << " " << mixed.alpha;
    }
}

TEST (ColourMixing, MovesEachChannelByTheProportion)
{
    // The framework steps in 1/256ths of the distance and truncates: within two bytes.
    const ColourRGBA white (255, 255, 255);
    // Going from 0 to 1, each mixed channel should equal the proportion itself, so p serves as the
    // expected value.
    for (float p : { 0.25f, 0.5f, 0.75f })
    {
        SCOPED_TRACE (p);
        const ColourRGBA grey = colours::black.mixedWith (white, p);
        for (float channel : { grey.red, grey.green, grey.blue })
            EXPECT_NEAR (channel, p, 2.0f / 255.0f);
        EXPECT_EQ (grey.alpha, 1.0f);

        const ColourRGBA orange = colours::orangered.mixedWith (colours::white, p);
        // Red is 255 in both colours, so there is no distance to step and the result must be
        // exactly 1.
        EXPECT_EQ (orange.red, 1.0f);
        // 69 is the green byte of orangered. At p = 0.5 the expected byte is 69 + 93 = 162, or
        // about 0.635.
        EXPECT_NEAR (orange.green, (69.0f + p * (255.0f - 69.0f)) / 255.0f, 2.0f / 255.0f);
    }
}
