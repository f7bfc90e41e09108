#pragma once

#include <juce_core/juce_core.h>

#include <exception>

// Thrown by the document writer when a write fails; the message names the field that
// could not be written ("property count", "memory block", ...).
class DocumentSaveError : public std::exception
{
public:
    DocumentSaveError() = default;
    explicit DocumentSaveError (const juce::String& field) : message (field), utf8 (field.toStdString()) {}

    const char* what() const noexcept override { return utf8.c_str(); }
    const juce::String& getMessage() const noexcept { return message; }

private:
    juce::String message;
    std::string utf8;
};

// Thrown by the document reader when the input is short or malformed; the message names
// the field that could not be read, and the offset says where in the input it began.
class DocumentLoadError : public std::exception
{
public:
    explicit DocumentLoadError (const juce::String& field, juce::int64 byteOffset = -1, const juce::String& why = {})
        : message (field), utf8 (field.toStdString()), offset (byteOffset), reason (why) {}

    const char* what() const noexcept override { return utf8.c_str(); }
    const juce::String& getMessage() const noexcept { return message; }
    // Offset of the failing field from the start of the node data; -1 when unknown.
    juce::int64 getOffset() const noexcept { return offset; }
    // What is wrong with the field, when more is known than its name (a score that is
    // refused says why); empty otherwise.
    const juce::String& getReason() const noexcept { return reason; }

private:
    juce::String message;
    std::string utf8;
    juce::int64 offset = -1;
    juce::String reason;
};
