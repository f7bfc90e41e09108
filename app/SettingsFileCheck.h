#pragma once

#include <juce_core/juce_core.h>

// The settings file is outside bytes: the framework's reader of it loops forever on some
// damaged files. Before the framework reads it, the file is checked with the validating
// XML parser (Xerces-C); a file that fails the check is set aside and not read.

// The largest settings file read (one of the program's own is a few kilobytes).
constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;

// Whether the bytes are UTF-8 text (whatever encoding they declare), a well-formed XML
// document of at most maxSettingsFileBytes without a document type declaration, processing
// instructions or text between its elements (the program writes none of them).
bool isReadableSettingsXml (const void* data, size_t size);

// Whether the file is missing or holds readable settings XML.
bool isReadableSettingsFile (const juce::File& file);

// Moves an unreadable settings file to its sibling "<name>.damaged<extension>" (replacing an
// older one there), or deletes it when it cannot be moved, so that the settings read as the
// defaults and the framework never parses it; a new file takes its place when the settings
// are saved.
void setAsideSettingsFile (const juce::File& file);
