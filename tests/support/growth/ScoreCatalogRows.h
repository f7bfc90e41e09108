#pragma once

// Growth rows (support/GrowthCase.h) of the score library's catalog: the row of an imported
// score whose title holds n "&" written (its title cut) and the catalog read again, as every
// later import and the score chooser read it; and a catalog written before titles were cut,
// whose row's title holds n "&amp;".

#include "musicxml/library/ScoreLibrary.h"
#include "support/GrowthCase.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
inline growth::Bytes catalogTitleOfAmpersands (std::uint64_t count) { return growth::Bytes (count, '&'); }

// A catalog of one row whose title holds `count` entities "&amp;".
inline growth::Bytes catalogOfEntities (std::uint64_t count)
{
    std::string text = "<xmltable title='Imported'><xmlcolumns><column name='title'/></xmlcolumns><xmlrows><row title=\"";
    text.reserve (text.size() + 5 * count + 64);
    for (std::uint64_t i = 0; i < count; ++i)
        text += "&amp;";
    text += "\" file=\"a.xml\"/></xmlrows></xmltable>";
    return growth::bytesOf (text);
}

inline void readCatalogIn (const juce::File& folder)
{
    const ScoreLibrary library;
    auto catalog = library.readCatalog (folder.getChildFile ("index.xml").getFullPathName());
    const auto* rows = catalog != nullptr ? catalog->getChildByName ("xmlrows") : nullptr;
    const auto* row = rows != nullptr ? rows->getFirstChildElement() : nullptr;
    const bool cut = row != nullptr && row->getStringAttribute ("title").length() <= ScoreLibrary::maximumRowTextLength;
    folder.deleteRecursively();
    if (! cut)
        _exit (1);
}

// The row of a score titled with the bytes written, then the catalog read.
inline void addCatalogRowAndRead (const growth::Bytes& title)
{
    const auto folder = juce::File::createTempFile ("catalog");
    folder.createDirectory();
    const auto catalog = folder.getChildFile ("index.xml");
    const ScoreLibrary library;
    if (ScoreLibrary::writeEmptyCatalog (catalog, "Imported").failed()
        || library.addCatalogRow (catalog, "a.xml", juce::String::fromUTF8 ((const char*) title.data(), (int) title.size()), "", "C",
                                  "4/4")
               .failed())
        _exit (1);
    readCatalogIn (folder);
}

inline void readWrittenCatalog (const growth::Bytes& bytes)
{
    const auto folder = juce::File::createTempFile ("catalog");
    folder.createDirectory();
    folder.getChildFile ("index.xml").replaceWithData (bytes.data(), bytes.size());
    readCatalogIn (folder);
}

inline std::vector<growth::Case> scoreCatalogRows()
{
    return {
        { "catalog_row_title", 250000, catalogTitleOfAmpersands, addCatalogRowAndRead },
        { "catalog_title_entities", 25000, catalogOfEntities, readWrittenCatalog },
    };
}
} // namespace growthrows
