// Dropping a picture into a document while the author waits: a 4000 × 3000 photo decoded,
// reduced to 1000 × 750, encoded as JPEG and stored as a resource (target: well under 1 s).

#include "document/Document.h"
#include "playback/DroppedFiles.h"

#include <benchmark/benchmark.h>

namespace
{
// A photo-like picture: gradients with some grain, so that JPEG has detail to keep.
juce::File writeDropBenchPhoto (bool png)
{
    juce::Image image (juce::Image::RGB, 4000, 3000, false);
    juce::Random random (42);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto grain = (juce::uint8) random.nextInt (24);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (x * 200 / 4000 + grain), (juce::uint8) (y * 200 / 3000 + grain),
                                                           (juce::uint8) ((x + y) % 256 / 2 + grain)));
            }
    }
    auto file = juce::File::createTempFile (png ? ".png" : ".jpg");
    juce::FileOutputStream out (file);
    if (png)
        juce::PNGImageFormat().writeImageToStream (image, out);
    else
        juce::JPEGImageFormat().writeImageToStream (image, out);
    return file;
}

void dropPhoto (benchmark::State& state, bool png)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto photo = writeDropBenchPhoto (png);
    for (auto _ : state)
    {
        Document document;
        const auto resource = createElementFromDroppedFile (document.getResourceManagerTree(), photo, document);
        if (! resource.isValid())
            state.SkipWithError ("the photo made no resource");
        benchmark::DoNotOptimize (resource);
    }
    state.counters["bytes"] = (double) photo.getSize();
    photo.deleteFile();
}

void BM_DropJpegPhoto4000x3000 (benchmark::State& state) { dropPhoto (state, false); }
void BM_DropPngPhoto4000x3000 (benchmark::State& state) { dropPhoto (state, true); }
} // namespace

BENCHMARK (BM_DropJpegPhoto4000x3000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_DropPngPhoto4000x3000)->Unit (benchmark::kMillisecond)->Iterations (3);
