#pragma once

#include "document/storage/ByteReader.h"

#include <juce_core/juce_core.h>

// The binary encoding of a juce::var used for property values in document files: a
// compressed length, a type marker byte and the data. The writer produces the same bytes as
// juce::var::writeToStream; the reader accepts exactly what the writer can produce and
// checks every length and count against the bytes it has, so that hostile input gives an
// error instead of a crash or a huge allocation.
namespace VarEncoding
{
// Arrays inside arrays deeper than this are refused by the reader and the writer.
inline constexpr int maxArrayDepth = 32;

// Writes the value; false when a write fails or the value cannot be encoded (an object, a
// method, a binary or array too long for the length field, arrays nested too deep).
bool write (const juce::var& value, juce::OutputStream& out);

// Reads one value; throws DocumentLoadError with the given field name when the bytes are
// short, a length or count does not fit, a length does not match its type, the marker is
// unknown, a text is not valid UTF-8 or arrays nest too deep.
juce::var read (ByteReader& in, const char* field);

// The compressed integer of the framework's streams (a byte count with the sign in the top
// bit, then that many little-endian bytes), for non-negative values.
bool writeCompressedLength (juce::OutputStream& out, int value);
int readCompressedLength (ByteReader& in, const char* field);
} // namespace VarEncoding
