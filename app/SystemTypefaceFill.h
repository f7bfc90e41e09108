#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The framework loads a glyph of a system typeface when it is first drawn or measured, and
// with it the glyph's kerning pairs, which it finds by asking the font for the kerning of the
// glyph before every character the font has (some 6,000 in a common sans-serif font): about
// 13 ms for the printable ASCII of one typeface. These functions load the same glyphs, with
// the same outlines, advances and kerning pairs, asking only for the pairs that the font's
// kerning table lists.

// A face of a font file under the framework's font folders, as the framework's scan of them
// describes it.
struct SystemFontFace
{
    juce::File file;
    int index = 0;
    juce::String family, style;
    bool monospaced = false;
};

// The scalable faces of the given families in the OpenType and TrueType files under the
// folders (recursively), reading only the files whose names hold a family's name (spaces
// and case aside): "DejaVuSans-Bold.ttf" for "DejaVu Sans".
std::vector<SystemFontFace> findSystemFontFaces (const juce::StringArray& folders, const juce::StringArray& families);

// The face the framework opens for a typeface of the family and style, among the faces
// given: the first of the family in that style (any case), else in "Regular", else in any
// style, the faces ordered as the framework orders its scan (regular styles first). Null
// when the family has no face here.
const SystemFontFace* chooseSystemFontFace (const std::vector<SystemFontFace>& faces, const juce::String& family,
                                            const juce::String& style);

// Loads the glyphs of the characters first to last, and their kerning pairs, into a
// typeface the framework made for a system font, from the face given, as the framework
// would load each at its first use. First the face is checked against the typeface: a
// character of the face outside the range is loaded by the framework and must come out the
// same from the face. False, with nothing of the range loaded, when the typeface is not
// one the framework makes, the check fails, or the face's kerning is not in a kerning table
// read here; the framework then loads the glyphs itself as they are used. Each call opens
// the file on its own, so that several typefaces can be filled at once.
bool loadSystemTypefaceGlyphs (juce::Typeface& typeface, const SystemFontFace& face, juce::juce_wchar first,
                               juce::juce_wchar last);
