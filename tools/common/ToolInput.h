#pragma once

#include "document/Document.h"
#include "music/Music.h"

#include <memory>

// The inputs the developer tools read alike. name is the file as the user gave it; every
// error begins "name:LINE: ".
namespace toolcommon
{
// A music graph file (".mgf", "VSt" magic) or a progression text (four voice lines S:, A:,
// T:, B:) as a new graph; null with the error set.
std::unique_ptr<menc::Music> readMusicFile (const juce::File& file, const juce::String& name, juce::String& error);

// Reads a document file (the "Q3s1" magic, then the stored document) into document; empty,
// or the error.
juce::String loadDocumentFile (const juce::File& file, const juce::String& name, Document& document);
} // namespace toolcommon
