#pragma once

// Rewrites saved archives field by field, to make the records that older or damaged files
// hold: fields left out, values changed.

#include "music/ArchiveFixtures.h"

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace archive_rewriting
{
using archive_fixtures::Bytes;

// Answers the new payload of a named field of an object entry, or nothing to drop it.
using FieldEdit = std::function<std::optional<Bytes> (const std::string& key, const Bytes& payload)>;

struct Body
{
    std::vector<Bytes> entries;   // the object entries, each its concatenated named records
    Bytes rootFields;
};

inline Body parseBody (const Bytes& archive)
{
    const Bytes raw = archive_fixtures::unpack (archive);
    const std::uint8_t* cursor = raw.data();
    const std::uint8_t* const end = raw.data() + raw.size();
    Body body;
    std::uint32_t tableLength = 0;

    if (! readVarint (cursor, end, tableLength) || tableLength > size_t (end - cursor))
        return body;

    const std::uint8_t* const tableEnd = cursor + tableLength;

    while (cursor < tableEnd)
    {
        std::uint32_t length = 0;
        if (! readVarint (cursor, tableEnd, length) || length > size_t (tableEnd - cursor))
            return {};
        body.entries.emplace_back (cursor, cursor + length);
        cursor += length;
    }

    std::uint32_t rootLength = 0;
    if (readVarint (cursor, end, rootLength) && rootLength <= size_t (end - cursor))
        body.rootFields.assign (cursor, cursor + rootLength);

    return body;
}

// The named fields of one entry, in order, as (key, payload).
inline std::vector<std::pair<std::string, Bytes>> fieldsOf (const Bytes& entry)
{
    ArchiveSliceList list;
    std::vector<std::pair<std::string, Bytes>> fields;

    if (TwoWayArchive::parseRecords (list, entry.data(), entry.size()))
        for (auto* f = list.first(); f != nullptr; f = f->next)
            fields.emplace_back (std::string (f->name), Bytes (f->data, f->data + f->length));

    return fields;
}

inline bool hasField (const Bytes& entry, const std::string& key)
{
    for (auto& [k, payload] : fieldsOf (entry))
        if (k == key)
            return true;
    return false;
}

// The archive with every field of the entries that hold a field named `marker` passed
// through edit.
inline Bytes rewriteEntries (const Bytes& archive, const std::string& marker, const FieldEdit& edit)
{
    Body body = parseBody (archive);

    for (auto& entry : body.entries)
    {
        if (! hasField (entry, marker))
            continue;

        Bytes rebuilt;
        for (auto& [key, payload] : fieldsOf (entry))
            if (auto replaced = edit (key, payload))
            {
                auto f = archive_fixtures::field (key, *replaced);
                rebuilt.insert (rebuilt.end(), f.begin(), f.end());
            }
        entry = rebuilt;
    }

    return archive_fixtures::pack (archive_fixtures::body (body.entries, body.rootFields));
}

// The archive without the named fields of the entry that holds `marker`.
inline Bytes withoutFields (const Bytes& archive, const std::string& marker, const std::vector<std::string>& keys)
{
    return rewriteEntries (archive, marker, [&] (const std::string& key, const Bytes& payload) -> std::optional<Bytes> {
        for (auto& k : keys)
            if (k == key)
                return std::nullopt;
        return payload;
    });
}

inline Bytes float32Payload (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return archive_fixtures::scalar (ArchiveValueType::Float32, bits);
}

// Every field of every entry as "entry index/key" -> payload; object references are
// compared as written, so two archives of the same shape compare field by field.
inline std::map<std::string, Bytes> allFields (const Bytes& archive)
{
    std::map<std::string, Bytes> result;
    const Body body = parseBody (archive);

    for (size_t i = 0; i < body.entries.size(); ++i)
        for (auto& [key, payload] : fieldsOf (body.entries[i]))
            result[std::to_string (i) + "/" + key] = payload;

    return result;
}
} // namespace archive_rewriting
