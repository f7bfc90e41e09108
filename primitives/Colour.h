/*
 * Holds the colour value that drawing code passes around, together with a table of named
 * constants. Colours are plain float quadruples built at compile time, either from floats taken as
 * they are or from three integers divided by 255. Mixing is the one operation defined outside this
 * header, so code that only stores, compares or names colours does not pull in the graphics
 * framework. The constants go through the integer constructor, except transparent, which needs an
 * alpha of its own.
 */
#pragma once

#include <cstdint>

// A colour of the drawing code: red, green, blue and alpha, each from 0 to 1 (alpha 0 is
// transparent, 1 opaque).
struct ColourRGBA
{
    // Nothing here enforces the range: the constructors store what they are given, and values
    // outside it are only limited when mixedWith converts them to 8-bit channels.
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    // This default also supplies the alpha of the integer constructor, which does not set it.
    // Changing it would alter the opacity of the named colours below.
    float alpha = 1.0f;

    // Opaque black.
    constexpr ColourRGBA() noexcept = default;

    // The argument types choose the constructor, and the scale with it. ColourRGBA (1.0f, 1.0f,
    // 1.0f) is white, whereas ColourRGBA (1, 1, 1) takes the integer form and is nearly black, at
    // 1/255 a channel. Four integers land here, since the other form takes three, and are stored
    // without being divided.
    constexpr ColourRGBA (float r, float g, float b, float a = 1.0f) noexcept
        : red (r), green (g), blue (b), alpha (a)
    {
    }

    // From 0-255 channel values, opaque.
    constexpr ColourRGBA (int r, int g, int b) noexcept
        : red (float (r) / 255.0f), green (float (g) / 255.0f), blue (float (b) / 255.0f)
    {
    }

    // Compares the four floats exactly. Two fully transparent colours can therefore differ:
    // colours::transparent has black channels, while a mix that ends at alpha 0 has white ones. A
    // colour with a NaN channel is not even equal to itself.
    constexpr bool operator== (const ColourRGBA&) const noexcept = default;

    // This colour moved towards other by proportion, mixed as the framework mixes its
    // colours: both are taken to 8-bit channels (each channel times 255, truncated, kept
    // within 0..255), interpolated, and divided by 255 again. A proportion of 0 or less
    // (or NaN) gives this colour, 1 or more gives other, both unchanged. A result whose
    // alpha comes out 0 is transparent white.
    ColourRGBA mixedWith (ColourRGBA other, float proportion) const;
};

// The named colours: transparent, then the extended colour keywords of CSS Color Level 3
// with their sRGB values. Every grey name has both spellings; darkgray is lighter than
// gray, as the keywords define it.
namespace colours
{
// Written with floats because the integer constructor cannot set alpha. Its black channels do not
// survive mixing, as mixedWith turns an alpha of 0 into transparent white before it interpolates.
inline constexpr ColourRGBA transparent (0.0f, 0.0f, 0.0f, 0.0f);
// Integers select the dividing constructor, so 240, 248, 255 is stored as about 0.941, 0.973 and
// 1. Being inline constexpr, these constants are one object across the program and are ready
// before any dynamic initialisation runs.
inline constexpr ColourRGBA aliceblue (240, 248, 255);
inline constexpr ColourRGBA antiquewhite (250, 235, 215);
// The same value as cyan, so the two compare equal.
inline constexpr ColourRGBA aqua (0, 255, 255);
inline constexpr ColourRGBA aquamarine (127, 255, 212);
inline constexpr ColourRGBA azure (240, 255, 255);
inline constexpr ColourRGBA beige (245, 245, 220);
inline constexpr ColourRGBA bisque (255, 228, 196);
// Equal to a default-made ColourRGBA.
inline constexpr ColourRGBA black (0, 0, 0);
inline constexpr ColourRGBA blanchedalmond (255, 235, 205);
inline constexpr ColourRGBA blue (0, 0, 255);
inline constexpr ColourRGBA blueviolet (138, 43, 226);
inline constexpr ColourRGBA brown (165, 42, 42);
inline constexpr ColourRGBA burlywood (222, 184, 135);
inline constexpr ColourRGBA cadetblue (95, 158, 160);
inline constexpr ColourRGBA chartreuse (127, 255, 0);
inline constexpr ColourRGBA chocolate (210, 105, 30);
inline constexpr ColourRGBA coral (255, 127, 80);
inline constexpr ColourRGBA cornflowerblue (100, 149, 237);
inline constexpr ColourRGBA cornsilk (255, 248, 220);
inline constexpr ColourRGBA crimson (220, 20, 60);
inline constexpr ColourRGBA cyan (0, 255, 255);
inline constexpr ColourRGBA darkblue (0, 0, 139);
inline constexpr ColourRGBA darkcyan (0, 139, 139);
inline constexpr ColourRGBA darkgoldenrod (184, 134, 11);
inline constexpr ColourRGBA darkgray (169, 169, 169);
inline constexpr ColourRGBA darkgreen (0, 100, 0);
inline constexpr ColourRGBA darkgrey (169, 169, 169);
inline constexpr ColourRGBA darkkhaki (189, 183, 107);
inline constexpr ColourRGBA darkmagenta (139, 0, 139);
inline constexpr ColourRGBA darkolivegreen (85, 107, 47);
inline constexpr ColourRGBA darkorange (255, 140, 0);
inline constexpr ColourRGBA darkorchid (153, 50, 204);
inline constexpr ColourRGBA darkred (139, 0, 0);
inline constexpr ColourRGBA darksalmon (233, 150, 122);
// Lighter than seagreen in spite of its name: 143, 188, 143 against 46, 139, 87.
inline constexpr ColourRGBA darkseagreen (143, 188, 143);
inline constexpr ColourRGBA darkslateblue (72, 61, 139);
// Like the other slate greys this is tinted rather than neutral, with red below green and blue.
inline constexpr ColourRGBA darkslategray (47, 79, 79);
inline constexpr ColourRGBA darkslategrey (47, 79, 79);
inline constexpr ColourRGBA darkturquoise (0, 206, 209);
inline constexpr ColourRGBA darkviolet (148, 0, 211);
inline constexpr ColourRGBA deeppink (255, 20, 147);
inline constexpr ColourRGBA deepskyblue (0, 191, 255);
inline constexpr ColourRGBA dimgray (105, 105, 105);
inline constexpr ColourRGBA dimgrey (105, 105, 105);
inline constexpr ColourRGBA dodgerblue (30, 144, 255);
inline constexpr ColourRGBA firebrick (178, 34, 34);
inline constexpr ColourRGBA floralwhite (255, 250, 240);
inline constexpr ColourRGBA forestgreen (34, 139, 34);
// The same value as magenta.
inline constexpr ColourRGBA fuchsia (255, 0, 255);
inline constexpr ColourRGBA gainsboro (220, 220, 220);
inline constexpr ColourRGBA ghostwhite (248, 248, 255);
inline constexpr ColourRGBA gold (255, 215, 0);
inline constexpr ColourRGBA goldenrod (218, 165, 32);
// The neutral greys run from dark to light as dimgray 105, gray 128, darkgray 169, silver 192,
// lightgray 211, gainsboro 220 and whitesmoke 245.
inline constexpr ColourRGBA gray (128, 128, 128);
inline constexpr ColourRGBA grey (128, 128, 128);
// Half strength, about 0.502; the full green channel is lime.
inline constexpr ColourRGBA green (0, 128, 0);
inline constexpr ColourRGBA greenyellow (173, 255, 47);
inline constexpr ColourRGBA honeydew (240, 255, 240);
inline constexpr ColourRGBA hotpink (255, 105, 180);
inline constexpr ColourRGBA indianred (205, 92, 92);
inline constexpr ColourRGBA indigo (75, 0, 130);
inline constexpr ColourRGBA ivory (255, 255, 240);
inline constexpr ColourRGBA khaki (240, 230, 140);
inline constexpr ColourRGBA lavender (230, 230, 250);
inline constexpr ColourRGBA lavenderblush (255, 240, 245);
inline constexpr ColourRGBA lawngreen (124, 252, 0);
inline constexpr ColourRGBA lemonchiffon (255, 250, 205);
inline constexpr ColourRGBA lightblue (173, 216, 230);
inline constexpr ColourRGBA lightcoral (240, 128, 128);
inline constexpr ColourRGBA lightcyan (224, 255, 255);
inline constexpr ColourRGBA lightgoldenrodyellow (250, 250, 210);
inline constexpr ColourRGBA lightgray (211, 211, 211);
inline constexpr ColourRGBA lightgreen (144, 238, 144);
inline constexpr ColourRGBA lightgrey (211, 211, 211);
// Slightly deeper than pink, not lighter: green and blue are 182 and 193 against 192 and 203.
inline constexpr ColourRGBA lightpink (255, 182, 193);
inline constexpr ColourRGBA lightsalmon (255, 160, 122);
inline constexpr ColourRGBA lightseagreen (32, 178, 170);
inline constexpr ColourRGBA lightskyblue (135, 206, 250);
inline constexpr ColourRGBA lightslategray (119, 136, 153);
inline constexpr ColourRGBA lightslategrey (119, 136, 153);
inline constexpr ColourRGBA lightsteelblue (176, 196, 222);
inline constexpr ColourRGBA lightyellow (255, 255, 224);
inline constexpr ColourRGBA lime (0, 255, 0);
inline constexpr ColourRGBA limegreen (50, 205, 50);
inline constexpr ColourRGBA linen (250, 240, 230);
inline constexpr ColourRGBA magenta (255, 0, 255);
inline constexpr ColourRGBA maroon (128, 0, 0);
inline constexpr ColourRGBA mediumaquamarine (102, 205, 170);
inline constexpr ColourRGBA mediumblue (0, 0, 205);
inline constexpr ColourRGBA mediumorchid (186, 85, 211);
inline constexpr ColourRGBA mediumpurple (147, 112, 219);
inline constexpr ColourRGBA mediumseagreen (60, 179, 113);
inline constexpr ColourRGBA mediumslateblue (123, 104, 238);
inline constexpr ColourRGBA mediumspringgreen (0, 250, 154);
inline constexpr ColourRGBA mediumturquoise (72, 209, 204);
inline constexpr ColourRGBA mediumvioletred (199, 21, 133);
inline constexpr ColourRGBA midnightblue (25, 25, 112);
inline constexpr ColourRGBA mintcream (245, 255, 250);
inline constexpr ColourRGBA mistyrose (255, 228, 225);
inline constexpr ColourRGBA moccasin (255, 228, 181);
inline constexpr ColourRGBA navajowhite (255, 222, 173);
// Darker than darkblue: the plain blues rise from navy 128 through darkblue 139 and mediumblue 205
// to blue 255.
inline constexpr ColourRGBA navy (0, 0, 128);
inline constexpr ColourRGBA oldlace (253, 245, 230);
inline constexpr ColourRGBA olive (128, 128, 0);
inline constexpr ColourRGBA olivedrab (107, 142, 35);
inline constexpr ColourRGBA orange (255, 165, 0);
inline constexpr ColourRGBA orangered (255, 69, 0);
inline constexpr ColourRGBA orchid (218, 112, 214);
inline constexpr ColourRGBA palegoldenrod (238, 232, 170);
inline constexpr ColourRGBA palegreen (152, 251, 152);
inline constexpr ColourRGBA paleturquoise (175, 238, 238);
inline constexpr ColourRGBA palevioletred (219, 112, 147);
inline constexpr ColourRGBA papayawhip (255, 239, 213);
inline constexpr ColourRGBA peachpuff (255, 218, 185);
inline constexpr ColourRGBA peru (205, 133, 63);
inline constexpr ColourRGBA pink (255, 192, 203);
inline constexpr ColourRGBA plum (221, 160, 221);
inline constexpr ColourRGBA powderblue (176, 224, 230);
inline constexpr ColourRGBA purple (128, 0, 128);
inline constexpr ColourRGBA red (255, 0, 0);
inline constexpr ColourRGBA rosybrown (188, 143, 143);
inline constexpr ColourRGBA royalblue (65, 105, 225);
inline constexpr ColourRGBA saddlebrown (139, 69, 19);
inline constexpr ColourRGBA salmon (250, 128, 114);
inline constexpr ColourRGBA sandybrown (244, 164, 96);
inline constexpr ColourRGBA seagreen (46, 139, 87);
inline constexpr ColourRGBA seashell (255, 245, 238);
inline constexpr ColourRGBA sienna (160, 82, 45);
inline constexpr ColourRGBA silver (192, 192, 192);
inline constexpr ColourRGBA skyblue (135, 206, 235);
inline constexpr ColourRGBA slateblue (106, 90, 205);
inline constexpr ColourRGBA slategray (112, 128, 144);
inline constexpr ColourRGBA slategrey (112, 128, 144);
inline constexpr ColourRGBA snow (255, 250, 250);
inline constexpr ColourRGBA springgreen (0, 255, 127);
inline constexpr ColourRGBA steelblue (70, 130, 180);
// Best written with its namespace: where the maths header also declares a global tan, a
// using-directive for colours makes the bare name ambiguous.
inline constexpr ColourRGBA tan (210, 180, 140);
inline constexpr ColourRGBA teal (0, 128, 128);
inline constexpr ColourRGBA thistle (216, 191, 216);
inline constexpr ColourRGBA tomato (255, 99, 71);
inline constexpr ColourRGBA turquoise (64, 224, 208);
inline constexpr ColourRGBA violet (238, 130, 238);
inline constexpr ColourRGBA wheat (245, 222, 179);
// 255 / 255 is exactly 1, so this equals ColourRGBA (1.0f, 1.0f, 1.0f).
inline constexpr ColourRGBA white (255, 255, 255);
inline constexpr ColourRGBA whitesmoke (245, 245, 245);
inline constexpr ColourRGBA yellow (255, 255, 0);
// A different colour from greenyellow, which is brighter at 173, 255, 47.
inline constexpr ColourRGBA yellowgreen (154, 205, 50);
} // namespace colours
