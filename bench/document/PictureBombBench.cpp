// Opening documents whose pictures are hostile or large: three 64-byte pictures claiming
// millions of pixels, eight pictures whose pCAL, sCAL or sPLT chunks claim 1.8 GB, image
// data cut inside its chunk, and 40 all-zero 6000 × 4000 pictures (3.7 MB). Opening reads
// the file into a document and draws the first page's two pictures 650 pixels wide.
//
// Target: a file under 1 MB opens or is refused within 1 s and 200 MB. Each opening runs in
// a child process of its own, whose time and peak resident memory are the counters "seconds"
// and "peakMB"; a case that misses the target reports an error.

#include "document/Document.h"
#include "document/storage/DocumentStorage.h"
#include "support/HostileFileBench.h"
#include "support/HostilePictures.h"
#include "support/PictureDocument.h"

#include <benchmark/benchmark.h>

namespace
{
using picturedocument::Picture;

juce::MemoryBlock hostileDocument (int which)
{
    std::vector<Picture> pictures;
    switch (which)
    {
        case 0:
            pictures = { { hostilepictures::cutShortPng (6000, 4000), 6000, 4000 },
                         { hostilepictures::cutShortPng (4000, 6000), 4000, 6000 },
                         { hostilepictures::cutShortPng (5000, 4800), 5000, 4800 } };
            break;
        case 1:
            for (int i = 0; i < 8; ++i)
                pictures.push_back ({ hostilepictures::chunkClaimPng (i % 3 == 0 ? "pCAL" : i % 3 == 1 ? "sCAL" : "sPLT", 1800000000u), 1, 1 });
            break;
        case 2:
            pictures.assign (3, { hostilepictures::truncatedPng (6000, 4000), 6000, 4000 });
            break;
        default:
            pictures.assign (40, { hostilepictures::zeroPng (6000, 4000), 6000, 4000 });
            break;
    }
    return picturedocument::documentWithPictures (pictures);
}

const char* const names[] = { "three 64-byte pictures", "eight 1.8 GB chunk claims", "image data cut in its chunk",
                              "40 zero 6000x4000 pictures" };

// Opens the file as the program does and draws the first two pictures.
void openAndDraw (const juce::MemoryBlock& file)
{
    Document document;
    juce::MemoryInputStream in (file, false);
    DocumentStorage::readMagic (in);
    if (! document.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).wasOk())
        return;
    int drawn = 0;
    for (const auto& resource : document.getResourceManagerTree())
        if (drawn++ < 2)
            benchmark::DoNotOptimize (document.getPicture (Resource::getId (resource), 650, 433));
}

void BM_OpenDocumentWithHostilePictures (benchmark::State& state)
{
    const auto file = hostileDocument ((int) state.range (0));
    state.SetLabel (juce::String (names[state.range (0)]) .toStdString() + ", " + std::to_string (file.getSize()) + " bytes");
    hostilebench::measureInChildren (state, file.getSize(), "the opening did not end normally", [&] { openAndDraw (file); });
}
BENCHMARK (BM_OpenDocumentWithHostilePictures)->DenseRange (0, 3)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
