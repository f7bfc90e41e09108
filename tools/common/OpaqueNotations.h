#pragma once

#include "document/Document.h"

// A score kept as its payload bytes, for the tools that show, rewrite or inspect documents
// without reading their scores.
class OpaqueNotation : public DocumentNotation
{
public:
    bool writePayload (juce::OutputStream& out) override { return payload.isEmpty() || out.write (payload.getData(), payload.getSize()); }
    bool readPayload (juce::InputStream& in, prim::OpenContext&, juce::String&) override
    {
        in.readIntoMemoryBlock (payload);
        return true;
    }
    void saveToMemory() override {}
    Ptr restoreFromMemory (Veltrana2DocumentProxy&) override { return nullptr; }
    void clearNeedsAnalysis() override {}
    bool hasEmptyGradableEntry() override { return false; }

    juce::MemoryBlock payload;
};

class OpaqueNotations : public NotationFactory
{
public:
    DocumentNotation::Ptr createNotation (Veltrana2DocumentProxy&) override { return new OpaqueNotation(); }
};
