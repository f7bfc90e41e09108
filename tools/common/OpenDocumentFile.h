#pragma once

#include "document/Document.h"
#include "engraving/EngravingContext.h"

// Opening a document file as the program does: a current document ("Q3s1") is loaded, one of
// the previous generation ("VSt2") converted, each with one open context for the file.
namespace toolcommon
{
// Empty, or the error beginning "name:0: " (name is the file as the user gave it).
juce::String openDocumentFile (const juce::File& file, const juce::String& name, Document& document,
                               const modern::EngravingContext& engraving);
} // namespace toolcommon
