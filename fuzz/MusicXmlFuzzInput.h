#pragma once

// The input of musicxml_fuzzer and musicxml_fuzz_replay: the first byte chooses the mode
// (even: validated against the built-in grammar, as the import does; odd: unvalidated, so
// that the reader meets structures the grammar would refuse), the rest is the XML text.

#include "musicxml/MusicXmlDocument.h"
#include "musicxml/MusicXmlMomentWalker.h"

#include <cstddef>
#include <cstdint>

namespace musicxml_fuzz
{
// Loads and reads one input. True when it loaded and every part was read without an
// error; false for a refused input (a clear error line is then required).
inline bool readInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return false;
    menc::MusicXmlDocument doc;
    doc.setValidating ((data[0] & 1) == 0);
    bool ok = doc.loadBytes (data + 1, size - 1, "fuzz.musicxml");
    if (ok)
    {
        const auto parts = doc.readParts();
        ok = ! doc.hasErrors();
        // Every part's voices were made, and every item has an owner.
        for (const auto& part : parts)
            for (int v = 0; v < part->voiceCount(); ++v)
                if (part->voiceAt (v) == nullptr)
                    __builtin_trap();

        // The whole import: header, part list, attributes and the alignment walk.
        const bool hadErrors = doc.hasErrors();
        if (auto score = doc.parse())
        {
            if (hadErrors)
                __builtin_trap(); // a score after an error line
            menc::MusicXmlMomentWalker walker (doc);
            const bool walked = walker.walk (*score, false);
            if (! walked && ! doc.hasErrors())
                __builtin_trap(); // a misaligned walk must say so
        }
        else if (! doc.hasErrors())
        {
            __builtin_trap(); // no score without an error line
        }
    }
    // A failure always explains itself with an error line.
    if (! ok && (doc.getNumMessages() == 0 || ! doc.hasErrors()))
        __builtin_trap();
    return ok;
}
} // namespace musicxml_fuzz
