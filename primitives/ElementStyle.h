#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <utility>

// Typed getters over the value tree of a document element (text boxes, images, multiple
// choice, headers and footers, pages), each reading one property with a fixed default.
// Colours are stored as 64-bit integers holding ARGB.
namespace Element
{
float getFontSize (const juce::ValueTree& element);             // "fontSize", 12
int getCharacter (const juce::ValueTree& element);              // "character", 0
juce::Colour getTextColor (const juce::ValueTree& element);     // "color", opaque black
juce::Colour getBackColor (const juce::ValueTree& element);     // "backColor", transparent white
int getJustification (const juce::ValueTree& element);          // "justification", 0
int getColumnsPerLine (const juce::ValueTree& element);         // "columnsPerLine", 1
bool clickDataEquals (const juce::ValueTree& element, const juce::String& text);
float getYAdjustment (const juce::ValueTree& element);          // "yAdjustment", 0
void setYAdjustment (juce::ValueTree element, float value, juce::UndoManager* undoManager);
float getY (const juce::ValueTree& element);                    // "y", 0
bool studentIdFlag (const juce::ValueTree& element);            // true whatever "studentID" holds
bool hasNoStudentId (const juce::ValueTree& element);           // "studentID" absent
juce::Colour getBorderColor (const juce::ValueTree& element);   // "borderColor", 0xFFD3D3D3
juce::Colour getColor (const juce::ValueTree& element);         // page "color", opaque white
int getLayout (const juce::ValueTree& element);                 // "layout", 1
} // namespace Element

// The image table of the document that owns an element, by image name.
class DocumentImageTable
{
public:
    virtual ~DocumentImageTable() = default;
    virtual juce::Image imageNamed (const juce::String& name) const = 0;
};

// The image registered under name in the owning document's table; an invalid image when there
// is no table or no such image.
juce::Image findElementImage (const DocumentImageTable* table, const juce::String& name);

// Text font of a glyph area: indices 0 and 1 become 1 when bold and 0 when not; any other
// index stays. The second member is always false.
std::pair<int, bool> selectTextFont (int fontIndex, bool bold);
