// The score library's catalog after the import of a score whose title holds 2 million "&":
// the row written (its title cut) and the catalog read again, as every later import and the
// score chooser read it; and a catalog written before titles were cut, whose row's title holds
// 150,000 "&amp;" (support/growth/ScoreCatalogRows.h). Within 1 s and 200 MB
// (support/HostileFileBench.h), and at n and at 8n characters (support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/HostileFileBench.h"
#include "support/growth/ScoreCatalogRows.h"

namespace scorecataloggrowthbench
{
using namespace growthrows;

const bool registered = hostilebench::registerCases ({
    { "catalog_row_of_a_title_of_2M_ampersands", [] { return catalogTitleOfAmpersands (2000000); }, addCatalogRowAndRead },
    { "catalog_of_a_title_of_150000_entities", [] { return catalogOfEntities (150000); }, readWrittenCatalog },
});

const bool growthRegistered = growthbench::registerCases (scoreCatalogRows());
} // namespace scorecataloggrowthbench
