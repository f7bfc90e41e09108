#pragma once

// Looks into saved archives: the keys of an object entry, in the order they were written.

#include "music/ArchiveFixtures.h"

#include <string>
#include <vector>

namespace archive_inspection
{
    using archive_fixtures::Bytes;

    // Keys of the named records of object `index` of a saved archive; empty when the
    // archive has no such object.
    inline std::vector<std::string> objectKeys (const Bytes& archive, std::uint32_t index)
    {
        const Bytes body = archive_fixtures::unpack (archive);
        const std::uint8_t* cursor = body.data();
        const std::uint8_t* const end = body.data() + body.size();
        std::uint32_t tableLength = 0;

        if (! readVarint (cursor, end, tableLength) || tableLength > size_t (end - cursor))
            return {};

        const std::uint8_t* const tableEnd = cursor + tableLength;

        for (std::uint32_t i = 0; cursor < tableEnd; ++i)
        {
            std::uint32_t length = 0;

            if (! readVarint (cursor, tableEnd, length) || length > size_t (tableEnd - cursor))
                return {};

            if (i == index)
            {
                ArchiveSliceList fields;

                if (! TwoWayArchive::parseRecords (fields, cursor, length))
                    return {};

                std::vector<std::string> keys;

                for (auto* f = fields.first(); f != nullptr; f = f->next)
                    keys.emplace_back (f->name);

                return keys;
            }

            cursor += length;
        }

        return {};
    }
}
