// The score library's catalog after the import of a score whose title holds 2 million "&":
// the row written (its title cut) and the catalog read again, as every later import and the
// score chooser read it; and a catalog written before titles were cut, whose row's title holds
// 150,000 "&amp;". Within 1 s and 200 MB (support/HostileFileBench.h), and at n and at 8n
// characters (support/GrowthBench.h).

#include "musicxml/library/ScoreLibrary.h"
#include "support/GrowthBench.h"
#include "support/HostileFileBench.h"

#include <string>

namespace scorecataloggrowthbench
{
using Bytes = std::vector<std::uint8_t>;

Bytes ampersands (std::uint64_t count) { return Bytes (count, '&'); }

// A catalog of one row whose title holds `count` entities "&amp;".
Bytes catalogOfEntities (std::uint64_t count)
{
    std::string text = "<xmltable title='Imported'><xmlcolumns><column name='title'/></xmlcolumns><xmlrows><row title=\"";
    text.reserve (text.size() + 5 * count + 64);
    for (std::uint64_t i = 0; i < count; ++i)
        text += "&amp;";
    text += "\" file=\"a.xml\"/></xmlrows></xmltable>";
    return Bytes (text.begin(), text.end());
}

void readCatalogIn (const juce::File& folder)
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
void addRowAndRead (const Bytes& title)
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

void readWrittenCatalog (const Bytes& bytes)
{
    const auto folder = juce::File::createTempFile ("catalog");
    folder.createDirectory();
    folder.getChildFile ("index.xml").replaceWithData (bytes.data(), bytes.size());
    readCatalogIn (folder);
}

const bool registered = hostilebench::registerCases ({
    { "catalog_row_of_a_title_of_2M_ampersands", [] { return ampersands (2000000); }, addRowAndRead },
    { "catalog_of_a_title_of_150000_entities", [] { return catalogOfEntities (150000); }, readWrittenCatalog },
});

const bool growthRegistered = growthbench::registerCases ({
    { "catalog_row_title", 250000, ampersands, addRowAndRead },
    { "catalog_title_entities", 25000, catalogOfEntities, readWrittenCatalog },
});
} // namespace scorecataloggrowthbench
