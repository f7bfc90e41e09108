#pragma once

#include <juce_core/juce_core.h>

// The settings file is outside bytes: the framework's reader of it loops forever on some
// damaged files. Before the framework reads it, the file is checked with the validating
// XML parser (Xerces-C); a file that fails the check is set aside and not read.

// The largest settings file read (one of the program's own is a few kilobytes: some twenty
// values, ten recent files and the audio device's state).
constexpr juce::int64 maxSettingsFileBytes = 64 * 1024;
// The framework's reader finds each value by a walk of those before it, and rebuilds an
// attribute's text whole at each entity or character reference in it: bounded, a file within
// the bounds reads in about the time of its bytes.
constexpr int maxSettingsElements = 1024;
constexpr int maxSettingsReferences = 2048;

// Whether the bytes are UTF-8 text (whatever encoding they declare), a well-formed XML
// document of at most maxSettingsFileBytes, maxSettingsElements elements and
// maxSettingsReferences references ("&amp;", "&#10;"), without a document type declaration, processing
// instructions or text between its elements (the program writes none of them).
bool isReadableSettingsXml (const void* data, size_t size);

// Whether the file is missing or holds readable settings XML.
bool isReadableSettingsFile (const juce::File& file);

// Moves an unreadable settings file to its sibling "<name>.damaged<extension>" (replacing an
// older one there), or deletes it when it cannot be moved, so that the settings read as the
// defaults and the framework never parses it; a new file takes its place when the settings
// are saved.
void setAsideSettingsFile (const juce::File& file);
