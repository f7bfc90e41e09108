// Saving a document opened from a file, as a person opens a worksheet and saves it again
// (support/GrowthBench.h): n and 8n pictures, each with a margin icon that plays a sound, and
// 4 resources a picture (7,496 pictures and 29,984 resources, about 1 MB, at 8n).

#include "document/Document.h"
#include "document/storage/DocumentStorage.h"
#include "support/GrowthBench.h"
#include "support/SaveGrowthInputs.h"

namespace savegrowthbench
{
using Bytes = std::vector<std::uint8_t>;

void openAndSave (const Bytes& bytes)
{
    Document document;
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    DocumentStorage::readMagic (in);
    if (! document.loadFromStream (in, Document::makeOpenContext ("worksheet.vlt", in.getTotalLength())).wasOk())
        _exit (1);
    juce::MemoryOutputStream out;
    if (! document.saveToStream (out).wasOk())
        _exit (1);
    benchmark::DoNotOptimize (out.getDataSize());
}

const bool growthRegistered = growthbench::registerCases ({
    { "document_save_pictures", 937,
      [] (std::uint64_t n)
      {
          const auto block = savegrowth::savedDocumentOfPictures (n);
          const auto* p = static_cast<const std::uint8_t*> (block.getData());
          return Bytes (p, p + block.getSize());
      },
      openAndSave },
});
} // namespace savegrowthbench
