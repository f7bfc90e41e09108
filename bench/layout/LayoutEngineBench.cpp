// Layout passes over a tree sized like a 20-page document: 40,000 glyph-sized leaves in
// pages that flow them into lines.

#include "bench/layout/LayoutBenchSupport.h"
#include "document/LayoutLock.h"
#include "layout/AreaBase.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutThread.h"
#include "layout/LayoutView.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
// Measures the engine on a synthetic tree: a root stacks the pages, and each page flows fixed-size
// glyphs into lines through placeChild. Fixture builds that tree and attaches it to an engine,
// keeping plain pointers to the root and to one glyph as places to restart from. The benchmarks
// time a first layout, a layout after one width changes, and the wait for the layout lock while a
// LayoutThread works. That last one follows the thread through the glyphSteps counter and the
// view's complete flag.
constexpr int pages = 20;
constexpr int glyphsPerPage = 2000;
constexpr float pageWidth = 650.0f, pageHeight = 900.0f, lineHeight = 12.0f, glyphWidth = 8.0f;

class QuietView : public LayoutView
{
public:
    void postLayoutMessage (int message) override
    {
        {
            std::lock_guard g (mutex);
            ++messages;
            lastMessage = message;
        }
        if (message == layoutComplete)
            complete = true;
        cv.notify_all();
    }
    void repaintLayoutBox (const AreaBox&) override {}
    void forgetArea (const AreaBase&) override {}
    Document* getLayoutDocument() override { return nullptr; }

    std::mutex mutex;
    std::condition_variable cv;
    int messages = 0;
    int lastMessage = -1;
    // Atomic because the lock benchmark polls it without taking the mutex, while the layout thread
    // may be setting it.
    std::atomic<bool> complete { false };
};

// Counts calls of Glyph::size() over all fixtures, so readers compare it with an earlier value,
// not with zero. Relaxed order is enough: it signals progress and guards no other data.
std::atomic<long> glyphSteps { 0 };

class Glyph : public AreaDrawableBase
{
public:
    explicit Glyph (LayoutEngine& e) : AreaDrawableBase (e) {}
    Size size() override
    {
        glyphSteps.fetch_add (1, std::memory_order_relaxed);
        return { width, lineHeight };
    }
    int layer() const override { return 4; }
    void paint (juce::Graphics&) override {}
    float width = glyphWidth;
};

// Lines of glyphs from left to right; a glyph past the bottom line does not fit.
class Page : public AreaContainerBase
{
public:
    explicit Page (LayoutEngine& e) : AreaContainerBase (e) {}
    Size size() override { return { pageWidth, pageHeight }; }
    int layer() const override { return 1; }
    bool acceptsChild (const AreaBase* child) const override { return child->isDrawable(); }

    // Places a glyph from the bounds of the one before it, so glyphs must be placed in order. With
    // glyphs 8 wide on a page of 650, 81 fit on a line (648) and the next would reach 656, so it
    // wraps. Returns true when the glyph passes the bottom; its bounds are set even then. The 2000
    // glyphs take 25 of the 75 lines a page can hold.
    bool placeChild (ChildIterator child, float w, float h) override
    {
        const auto& page = getBounds();
        float x = page.minX, y = page.minY;

        if (child != getChildren().begin())
        {
            const auto& before = std::prev (child)->getBounds();
            x = before.maxX;
            y = before.minY;

            if (x + w > page.maxX)
            {
                x = page.minX;
                y += lineHeight;
            }
        }

        child->setBounds (x, y, w, h);
        return y + h > page.maxY;
    }

    std::unique_ptr<AreaContainerBase> createContinuation() override { return std::make_unique<Page> (engine); }
};

class Document20 : public AreaContainerBase
{
public:
    explicit Document20 (LayoutEngine& e) : AreaContainerBase (e) {}
    // Neither side is a number; placeChild below does not test pages against this area's bounds.
    Size size() override { return { AreaBox::nan, AreaBox::nan }; }
    int layer() const override { return 1; }
    bool acceptsChild (const AreaBase* child) const override { return ! child->isDrawable(); }

    // Stacks the pages with a gap of 20: the first spans 0 to 900, the second starts at 920. It
    // always reports a fit, so the root is not split and createContinuation can return null.
    bool placeChild (ChildIterator child, float w, float h) override
    {
        float top = 0.0f;
        if (child != getChildren().begin())
            top = std::prev (child)->getBounds().maxY + 20.0f;
        child->setBounds (0.0f, top, w, h);
        return false;
    }

    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }
};

struct Fixture
{
    QuietView view;
    LayoutEngine engine { &view };
    Glyph* firstPageGlyph = nullptr;
    AreaBase* root = nullptr;

    Fixture()
    {
        auto doc = std::make_unique<Document20> (engine);

        for (int p = 0; p < pages; ++p)
        {
            auto& page = doc->appendChild (std::make_unique<Page> (engine));
            for (int g = 0; g < glyphsPerPage; ++g)
            {
                auto& glyph = static_cast<AreaContainerBase&> (page).appendChild (std::make_unique<Glyph> (engine));
                // Glyph 500 is the 15th on the seventh line of page 1, so the glyphs before it
                // keep their places when layout restarts there.
                if (p == 0 && g == 500)
                    firstPageGlyph = static_cast<Glyph*> (&glyph);
            }
        }

        // Taken before the move below empties doc; the pointer owns nothing and is usable only
        // while the engine keeps the tree.
        root = doc.get();
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::move (doc));
    }

    void layOut() { layOutOnThisThread (engine); }
};

void BM_FullPass (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new tree for each iteration, since one already laid out would have no first pass left
        // to time. Building and destroying it are not timed.
        auto fixture = std::make_unique<Fixture>();
        state.ResumeTiming();

        fixture->layOut();

        state.PauseTiming();
        benchmark::DoNotOptimize (fixture->engine.getAreaIndex().size());
        fixture.reset();
        state.ResumeTiming();
    }
    // Counts the glyphs alone, 20 * 2000 = 40000, without the pages and the root.
    state.counters["areas"] = pages * glyphsPerPage;
}
BENCHMARK (BM_FullPass)->Unit (benchmark::kMillisecond)->Iterations (5);

// A keystroke: one glyph on page 1 changes its width; layout restarts from it.
void BM_PassAfterOneLeafChanged (benchmark::State& state)
{
    Fixture fixture;
    // The first layout is done before the loop, so the iterations time only the update.
    fixture.layOut();

    for (auto _ : state)
    {
        {
            std::lock_guard g (getLayoutLockShared().mutex);
            auto* glyph = fixture.firstPageGlyph;
            // Switches between 8 and 9, so every iteration brings a real change. A line with the
            // wider glyph is 649 long and still fits in 650: the glyphs after it on that line
            // shift by 1, and no line breaks differently.
            glyph->width = glyph->width == glyphWidth ? glyphWidth + 1.0f : glyphWidth;
            fixture.engine.newGeneration();
            fixture.engine.restartFrom (glyph);
        }
        fixture.layOut();
    }
}
BENCHMARK (BM_PassAfterOneLeafChanged)->Unit (benchmark::kMillisecond);

// Taking the lock while the layout thread is in the middle of a long pass: the time from
// asking for the lock to owning it.
void BM_LockDuringLongPass (benchmark::State& state)
{
    // Declared before the fixture, so the fixture is destroyed first; the thread must have ended
    // by then, hence the stop and the wait at the end.
    LayoutThread thread;
    Fixture fixture;
    thread.startThread();

    for (auto _ : state)
    {
        // Let the thread get well into its pass first (not timed).
        const auto from = glyphSteps.load();
        // Also ends when the pass completes, as the counter could then stop short of the 2000
        // steps and the loop would spin forever.
        while (glyphSteps.load() < from + 2000 && ! fixture.view.complete.load())
            ;

        const auto start = std::chrono::steady_clock::now();
        {
            ScopedLayoutLock lock (&fixture.engine);
            // Read inside the scope, so only the wait for the lock is measured, not the restart or
            // the release.
            const auto owned = std::chrono::steady_clock::now();
            state.SetIterationTime (std::chrono::duration<double> (owned - start).count());
            // Keep the pass going: restart from the top of the tree in a new generation.
            fixture.view.complete = false;
            // The flag is cleared before the restart and under the lock, so it cannot wipe out the
            // completion of the new pass.
            fixture.engine.newGeneration();
            fixture.engine.restartFrom (fixture.root);
        }
    }

    thread.stop();
    // Waits without a time limit: the thread must not be using the engine when the fixture goes.
    thread.waitForThreadToExit (-1);
}
// Manual time counts only what SetIterationTime reports, which leaves out the spinning. The fixed
// count keeps very short waits from driving the number of iterations up.
BENCHMARK (BM_LockDuringLongPass)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (2000);
} // namespace
