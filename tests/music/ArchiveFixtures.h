#pragma once

// Builders of archive bytes for the archive tests and benchmarks: bodies written by hand,
// packed into the container, and unpacked again.

#include "music/archive/TwoWayArchive.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdint>
#include <string>
#include <vector>

namespace archive_fixtures
{
    using Bytes = std::vector<std::uint8_t>;

    inline Bytes varint (std::uint32_t v)
    {
        Bytes b;
        appendVarint (b, v);
        return b;
    }

    inline Bytes cat (std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (auto& p : parts)
            out.insert (out.end(), p.begin(), p.end());
        return out;
    }

    inline Bytes text (const std::string& s) { return Bytes (s.begin(), s.end()); }

    // A named record: key, zero byte, length, payload.
    inline Bytes field (const std::string& key, const Bytes& payload)
    {
        return cat ({ text (key), Bytes { 0 }, varint (std::uint32_t (payload.size())), payload });
    }

    // An unnamed record (sequence element or object entry).
    inline Bytes element (const Bytes& payload)
    {
        return cat ({ varint (std::uint32_t (payload.size())), payload });
    }

    inline Bytes scalar (ArchiveValueType type, std::uint64_t bits)
    {
        ArchiveRecord r;
        r.setScalar (type, bits);
        return r.payload;
    }

    inline Bytes ref (std::uint32_t index) { return scalar (ArchiveValueType::UInt32, index); }

    // Object table of the given entries (each the concatenated named records of an
    // object), then the root field list.
    inline Bytes body (const std::vector<Bytes>& entries, const Bytes& rootFields)
    {
        Bytes table;
        for (auto& e : entries)
        {
            auto rec = element (e);
            table.insert (table.end(), rec.begin(), rec.end());
        }
        return cat ({ varint (std::uint32_t (table.size())), table, varint (std::uint32_t (rootFields.size())), rootFields });
    }

    // The usual root list: the empty key referring to object 0.
    inline Bytes rootToObject0() { return field ("", ref (0)); }

    inline Bytes compress (const Bytes& raw)
    {
        juce::MemoryOutputStream out;
        {
            juce::GZIPCompressorOutputStream z (out);
            z.write (raw.data(), raw.size());
            z.flush();
        }
        auto* p = static_cast<const std::uint8_t*> (out.getData());
        return Bytes (p, p + out.getDataSize());
    }

    // Magic, digest of the compressed bytes, compressed bytes.
    inline Bytes packCompressed (const Bytes& compressed, const char* magic = "VSt2")
    {
        const void* data = compressed.empty() ? static_cast<const void*> ("") : compressed.data();
        const auto digest = juce::MD5 (data, compressed.size()).getRawChecksumData();
        auto* d = static_cast<const std::uint8_t*> (digest.getData());
        return cat ({ Bytes (magic, magic + 4), Bytes (d, d + 16), compressed });
    }

    inline Bytes pack (const Bytes& rawBody, const char* magic = "VSt2")
    {
        return packCompressed (compress (rawBody), magic);
    }

    inline Bytes unpack (const Bytes& archive)
    {
        if (archive.size() < 20)
            return {};
        juce::MemoryInputStream in (archive.data() + 20, archive.size() - 20, false);
        juce::GZIPDecompressorInputStream z (in);
        juce::MemoryOutputStream out;
        out.writeFromInputStream (z, -1);
        auto* p = static_cast<const std::uint8_t*> (out.getData());
        return Bytes (p, p + out.getDataSize());
    }

    template <class Root>
    Bytes saveArchive (Root& root, bool* ok = nullptr)
    {
        juce::MemoryOutputStream out;
        bool result = false;
        {
            TwoWayArchive archive (out);
            result = archive.writeToStream (root);
        }
        if (ok != nullptr)
            *ok = result;
        auto* p = static_cast<const std::uint8_t*> (out.getData());
        return Bytes (p, p + out.getDataSize());
    }

    // The uncompressed body a save of root writes (empty when the walk fails).
    template <class Root>
    std::vector<std::uint8_t> writtenBody (Root& root)
    {
        std::vector<std::uint8_t> body;
        juce::MemoryOutputStream unused;
        TwoWayArchive walker (unused);
        if (! walker.writeBody (root, body))
            body.clear();
        return body;
    }

    // Loads the bytes as the file they are, charging the given open context.
    template <class Root>
    bool loadArchive (const Bytes& bytes, Root& root, void* context, prim::OpenContext& open)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        TwoWayArchive archive (in, context, open);
        return archive.readFromStream (root);
    }

    // The same with an open context of its own for a file of these bytes.
    template <class Root>
    bool loadArchive (const Bytes& bytes, Root& root, void* context = nullptr)
    {
        prim::OpenContext open ("archive", bytes.size());
        return loadArchive (bytes, root, context, open);
    }
}
