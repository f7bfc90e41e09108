/*
 * Reads the styling and layout properties of a document element from its juce::ValueTree, with a
 * fixed default where the property is absent. The colour getters share one helper that unpacks a
 * 64-bit integer, while the numeric getters cast the stored var directly. Nothing is cached, so a
 * getter shows the tree as it is at the time of the call, and a single setter writes back. The
 * image lookup and the font choice at the end work on their arguments alone.
 */
#include "primitives/ElementStyle.h"

namespace
{
const juce::Identifier fontSizeKey ("fontSize");
const juce::Identifier characterKey ("character");
const juce::Identifier colorKey ("color");
const juce::Identifier backColorKey ("backColor");
const juce::Identifier justificationKey ("justification");
const juce::Identifier columnsPerLineKey ("columnsPerLine");
const juce::Identifier clickDataKey ("clickData");
const juce::Identifier yAdjustmentKey ("yAdjustment");
const juce::Identifier yKey ("y");
const juce::Identifier studentIdKey ("studentID");
const juce::Identifier borderColorKey ("borderColor");
const juce::Identifier layoutKey ("layout");

juce::Colour colourProperty (const juce::ValueTree& element, const juce::Identifier& key, juce::uint32 argb)
{
    // Widening the unsigned default to 64 bits keeps it positive: 0xFF000000 becomes 4278190080
    // and not a negative int.
    const juce::var value = element.getProperty (key, static_cast<juce::int64> (argb));
    // The mask keeps the low 32 bits, so a colour stored as a negative number also reads
    // correctly: -16777216 gives 0xFF000000.
    return juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (value) & 0xFFFFFFFF));
}
} // namespace

namespace Element
{
float getFontSize (const juce::ValueTree& element)
{
    return static_cast<float> (element.getProperty (fontSizeKey, 12.0f));
}

int getCharacter (const juce::ValueTree& element)
{
    return static_cast<int> (element.getProperty (characterKey, 0));
}

juce::Colour getTextColor (const juce::ValueTree& element)
{
    return colourProperty (element, colorKey, 0xFF000000);
}

juce::Colour getBackColor (const juce::ValueTree& element)
{
    return colourProperty (element, backColorKey, 0x00FFFFFF);
}

int getJustification (const juce::ValueTree& element)
{
    return static_cast<int> (element.getProperty (justificationKey, 0));
}

int getColumnsPerLine (const juce::ValueTree& element)
{
    return static_cast<int> (element.getProperty (columnsPerLineKey, 1));
}

// A missing clickData reads as a void var, whose string is empty, so such an element matches an
// empty text.
bool clickDataEquals (const juce::ValueTree& element, const juce::String& text)
{
    return element.getProperty (clickDataKey).toString() == text;
}

float getYAdjustment (const juce::ValueTree& element)
{
    return static_cast<float> (element.getProperty (yAdjustmentKey, 0.0f));
}

// A juce::ValueTree is a handle to shared data, so the change reaches the caller's element
// although the tree is passed by value. With a null undoManager the change is made but cannot be
// undone.
void setYAdjustment (juce::ValueTree element, float value, juce::UndoManager* undoManager)
{
    element.setProperty (yAdjustmentKey, value, undoManager);
}

float getY (const juce::ValueTree& element)
{
    return static_cast<float> (element.getProperty (yKey, 0.0f));
}

bool studentIdFlag (const juce::ValueTree&)
{
    return true;
}

// Tests presence, not content: a studentID property holding 0 or false still counts as having one.
bool hasNoStudentId (const juce::ValueTree& element)
{
    return ! element.hasProperty (studentIdKey);
}

juce::Colour getBorderColor (const juce::ValueTree& element)
{
    return colourProperty (element, borderColorKey, 0xFFD3D3D3);
}

// Reads the same property as getTextColor with a different default: without it this gives white
// and getTextColor gives black.
juce::Colour getColor (const juce::ValueTree& element)
{
    return colourProperty (element, colorKey, 0xFFFFFFFF);
}

int getLayout (const juce::ValueTree& element)
{
    return static_cast<int> (element.getProperty (layoutKey, 1));
}
} // namespace Element

juce::Image findElementImage (const DocumentImageTable* table, const juce::String& name)
{
    return table != nullptr ? table->imageNamed (name) : juce::Image();
}

// For the pair 0 and 1, bold alone decides: (1, false) gives 0 and (0, true) gives 1, while 5
// stays 5.
std::pair<int, bool> selectTextFont (int fontIndex, bool bold)
{
    if (fontIndex == 0 || fontIndex == 1)
        fontIndex = bold ? 1 : 0;
    return { fontIndex, false };
}
