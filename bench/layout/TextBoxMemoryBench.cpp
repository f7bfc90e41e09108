// The heap a character of a text box holds: a text box of N and 8N typed characters (words of
// five letters, each glyph made as typing makes it, with the document's typing attributes),
// laid out with the shipped fonts on the layout thread as a view lays it out. Counters, in
// bytes a character: "document" (the glyph's element tree with its properties and its buffer
// element), "layout" (the area tree: the glyph areas, their rows and pages, and the element
// references they follow) and "total". An older text box converts to the same glyph elements
// (bench_legacy's BM_TextBoxCharacters holds converted against typed), so its layout costs
// the same. Each row runs in a child process of its own (support/HostileFileBench.h), so its
// heap starts from the bench process as it started.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/AreaFactories.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutThread.h"
#include "support/HeapInUse.h"
#include "support/HostileFileBench.h"
#include "support/TypedTextBox.h"
#include "tools/common/AwaitingLayoutView.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace
{
struct Held
{
    double document = 0, layout = 0;
};

// In the measuring child: the heap the document and its layout hold, sent back on fd.
void measure (int characters, int fd)
{
    TextResourceSet fonts;
    fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
    const auto start = heapinuse::heapBytesInUse();
    Document document;
    typedtext::typeTextBox (document, characters);
    const auto typed = heapinuse::heapBytesInUse();
    DocumentLayoutOnThread layout (document, &fonts);
    if (! layout.awaitComplete())
        std::_Exit (3);
    const auto laidOut = heapinuse::heapBytesInUse();
    const Held held { double (typed - start), double (laidOut - typed) };
    if (write (fd, &held, sizeof held) != (ssize_t) sizeof held)
        std::_Exit (4);
    std::_Exit (0);
}

void BM_TextBoxCharactersLaidOut (benchmark::State& state)
{
    const int characters = int (state.range (0));
    Held held;
    for (auto _ : state)
    {
        int ends[2];
        if (pipe (ends) != 0)
        {
            state.SkipWithError ("no pipe");
            return;
        }
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto run = hostilebench::runInChild ([] {}, [&] { measure (characters, ends[1]); });
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        close (ends[1]);
        if (read (ends[0], &held, sizeof held) != (ssize_t) sizeof held || ! run.forked || ! WIFEXITED (run.status))
            state.SkipWithError ("the text box was not laid out");
        close (ends[0]);
        state.counters["peakMB"] = run.peakMB;
    }
    state.counters["document"] = held.document / characters;
    state.counters["layout"] = held.layout / characters;
    state.counters["total"] = (held.document + held.layout) / characters;
}
BENCHMARK (BM_TextBoxCharactersLaidOut)
    ->ArgName ("characters")
    ->Arg (75000)
    ->Arg (600000)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
} // namespace
