#pragma once

#include "legacy/Vl2Model.h"
#include "primitives/OpenContext.h"

struct NotationArchiveContext;

// Reading and writing the two roots of a previous-generation file.
//
// A read returns false when the container is damaged (magic, digest, compression) or a body
// turns out malformed (a length, count or reference that does not fit, nesting or work past
// the archive's limits) or the open context refuses a charge; the caller then drops the
// half-read model. context is handed to the factories: the notation flows need its engraving
// context, and without one they are skipped. The container and the document inside it are
// one file: both are read with the open context of that file. A refused read sets problem,
// when given, to the archive's reason in words (empty when it knows none).
bool readVl2DocumentFile (juce::InputStream& in, Vl2DocumentFile& file, const NotationArchiveContext* context,
                          prim::OpenContext& open, std::string* problem = nullptr);
bool readVl2Document (juce::InputStream& in, Vl2Document& document, const NotationArchiveContext* context,
                      prim::OpenContext& open, std::string* problem = nullptr);

// The saving direction, always as a version-2 ("VSt2") archive.
bool writeVl2DocumentFile (juce::OutputStream& out, Vl2DocumentFile& file);
bool writeVl2Document (juce::OutputStream& out, Vl2Document& document);
