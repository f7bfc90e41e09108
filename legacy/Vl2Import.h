#pragma once

#include "document/DocumentShell.h"
#include "legacy/Vl2Model.h"

#include <functional>
#include <map>

class Document;

namespace modern
{
class EngravingContext;
}

// Conversion of a previous-generation document into a current one: one element per old
// flow object that has a counterpart, in the old order, each with margin icons for its
// attachments; then the old grade data as the grade report; then the closing empty glyph.

// The message of every failed import.
extern const char* const vl2ImportFailure; // "Could not load Veltrana2 document."

// Reads the file from the stream (positioned at its first byte) into the empty document,
// charging what the container, the document inside it and the conversion cost (bytes,
// objects, the characters that become glyphs) to the file's open context, which becomes the
// document's. Fails when the outer record or the inner document cannot be read, a score in it
// is damaged or the context refuses a charge (the message then adds the context's words);
// the document is then left without the converted elements. On success the document asks
// for a file on its first save, so that the conversion never silently replaces the old file.
juce::Result importVl2Document (Document& document, juce::InputStream& stream,
                                const modern::EngravingContext& engraving, std::shared_ptr<prim::OpenContext> open);

// The import the document manager is given: it converts over the engraving context that
// the source answers at the time of the import (none yet: the import fails).
class Vl2DocumentImport : public PreviousGenerationImport
{
public:
    using EngravingSource = std::function<const modern::EngravingContext*()>;

    explicit Vl2DocumentImport (EngravingSource source) : engraving (std::move (source)) {}
    explicit Vl2DocumentImport (const modern::EngravingContext& context)
        : engraving ([&context] { return &context; }) {}

    juce::Result importDocument (Document& document, juce::InputStream& stream,
                                 std::shared_ptr<prim::OpenContext> open) override;

private:
    EngravingSource engraving;
};

//==============================================================================
// The value conversions.

// An 8-bit colour from four channels in 0..1 (each clamped there, a channel that is not a
// number counting as 0), each times 255 truncated; a colour whose alpha comes out 0 is white
// with alpha 0.
juce::Colour makeColourFromFloats (float red, float green, float blue, float alpha);
juce::Colour makeColourFromFloats (const ColourRGBA& colour);
// Old justification 0 stays 0; 1 and 2 swap.
int convertVl2Justification (int oldJustification);
// An old "ScaleFactor" that is not finite and positive counts as 1.
float convertVl2ScaleFactor (double oldScale);

//==============================================================================
// The conversions of the flow classes. Each appends one element to the document buffer and
// returns whether it did.

// Old image identifier (32 hexadecimal digits) to the resource made for it in this import.
// Old images of the same bytes and comment (the older format keeps a copy for every place
// that shows a picture) map to one resource.
using Vl2ImageMap = std::map<juce::String, juce::Uuid>;

// The text conversions charge their characters to the document's open context first and
// make nothing (returning false) when it refuses them.

// Takes the score out of its list entry (the entry becomes null) into a new element.
bool importVl2NotationFlow (std::unique_ptr<Vl2FlowObject>& entry, Vl2Document& old, Document& document);
bool importVl2MultipleChoice (const Vl2MultipleChoiceFlow& flow, Vl2Document& old, Document& document);
bool importVl2TextBox (const Vl2TextBox& flow, Vl2Document& old, Document& document);
bool importVl2LineBreak (const Vl2FlowLineBreak& flow, Vl2Document& old, Document& document);
bool importVl2PageBreak (const Vl2FlowPageBreak& flow, Vl2Document& old, Document& document);

//==============================================================================
// Grade data.

// The document's XML element when its "type" is "course-assignment" or "public-assignment"
// (in any case); else null.
const juce::XmlElement* getVl2AssignmentKind (const Vl2Document& old);
// The "gradereport" child of that element, or null.
const juce::XmlElement* hasVl2GradeData (const Vl2Document& old);
// Fills the document's grade report from the element: format, title, date, totals, letter
// grade, then one assessment per child of "gradereport"/"assessments". Each assessment's
// trees are charged to the document's open context as they are made; false, the grade report
// left as it was, when the context refuses them.
bool importVl2GradeData (const juce::XmlElement& gradeData, const Vl2Document& old, Document& document);
