// The order in which the picture cache decodes in the background: the newest request first,
// a picture asked for again (at another size) decoded once at the size asked for last, and
// no more than maxWaitingRequests waiting, the oldest dropped. The cache's thread is held in
// the callback of a first picture while the view "scrolls", so that what is asked meanwhile
// waits; the order is read from the callback, never from a clock.

#include "document/PictureCache.h"
#include "support/DecodeGate.h"
#include "support/HostilePictures.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace picturequeuetest
{
// A cache decoding in the background whose thread, once it has decoded "gate", waits in
// the callback until release() is called; every decoded key is recorded in order.
struct HeldCache
{
    HeldCache()
    {
        cache.setDecodeInBackground (true, [this] (const juce::String& key)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                order.push_back (key.toStdString());
            }
            if (key == "gate")
            {
                entered.set_value();
                released.get_future().wait();
            }
        });
    }

    ~HeldCache() { release(); }

    void add (const juce::String& key, const hostilefiles::Bytes& bytes)
    {
        cache.add (key, juce::MemoryBlock (bytes.data(), bytes.size()), context);
    }

    // Asks for the gate picture and returns once the cache's thread is held in its callback.
    void hold()
    {
        add ("gate", hostilefiles::bilevelPng (16, 16));
        EXPECT_FALSE (cache.get ("gate", 16, 16).isValid());
        entered.get_future().wait();
    }

    void release()
    {
        if (! isReleased)
            released.set_value();
        isReleased = true;
    }

    std::vector<std::string> decoded()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return order;
    }

    std::mutex lock;
    std::vector<std::string> order;
    std::promise<void> entered, released;
    bool isReleased = false;
    std::shared_ptr<prim::OpenContext> context = std::make_shared<prim::OpenContext> ("pages.vlt", 1u << 30);
    PictureCache cache; // last: its thread stops before what its callback reaches goes
};

size_t bytesOf (const juce::Image& image)
{
    return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.getFormat() == juce::Image::RGB ? 3u : 4u);
}

std::string page (int i) { return "page " + std::to_string (i); }

// Scrolled through many scanned pages and back to the first: the first page is decoded
// next, at the size it is drawn now and only at that size; of the pages passed, only the
// newest waiting ones are decoded after it, newest first.
TEST (PictureQueue, ThePictureOnScreenIsDecodedBeforeThePagesScrolledPast)
{
    HeldCache held;
    const int pages = (int) PictureCache::maxWaitingRequests + 8;
    const auto scan = hostilefiles::bilevelPng (400, 520);
    for (int i = 0; i < pages; ++i)
        held.add (page (i), scan);
    held.hold();

    // Scrolling: each page drawn small as it passes; then the first page again, larger.
    for (int i = 0; i < pages; ++i)
        EXPECT_FALSE (held.cache.get (page (i), 100, 130).isValid());
    EXPECT_EQ (held.cache.getWaitingCount(), PictureCache::maxWaitingRequests);
    EXPECT_FALSE (held.cache.get (page (0), 400, 520).isValid());
    EXPECT_EQ (held.cache.getWaitingCount(), PictureCache::maxWaitingRequests);

    held.release();
    held.cache.waitUntilDecoded();

    // The gate, the page on screen, then the newest of the pages passed that still waited.
    std::vector<std::string> expected { "gate", page (0) };
    for (int i = pages - 1; expected.size() < PictureCache::maxWaitingRequests + 1; --i)
        expected.push_back (page (i));
    EXPECT_EQ (held.decoded(), expected);

    // The first page is held at the size drawn last: asked for again, it is there at once.
    EXPECT_EQ (held.cache.get (page (0), 400, 520).getWidth(), 400);
    EXPECT_EQ (held.cache.getWaitingCount(), 0u);
    // A page whose request was dropped is decoded when it is drawn again.
    EXPECT_FALSE (held.cache.get (page (1), 100, 130).isValid());
    held.cache.waitUntilDecoded();
    EXPECT_EQ (held.decoded().back(), page (1));
    EXPECT_TRUE (held.cache.get (page (1), 100, 130).isValid());
}

// A picture asked for at several sizes while it waits is decoded once, at the size asked for
// last; pictures asked for once each are decoded newest first.
TEST (PictureQueue, ARequestSupersededByAnotherSizeIsDropped)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, int>> asks; // key and width drawn, in order
        std::vector<std::string> decoded;              // after the gate
        int widthOfA;                                  // of the picture held for "a"
    } cases[] = {
        { "zoomed in while waiting", { { "a", 50 }, { "a", 200 } }, { "a" }, 200 },
        { "zoomed out while waiting", { { "a", 400 }, { "a", 50 } }, { "a" }, 50 },
        { "asked again after others", { { "a", 400 }, { "b", 100 }, { "c", 100 }, { "a", 100 } }, { "a", "c", "b" }, 100 },
        { "three pictures once each", { { "a", 400 }, { "b", 100 }, { "c", 100 } }, { "c", "b", "a" }, 400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HeldCache held;
        for (const char* key : { "a", "b", "c" })
            held.add (key, hostilefiles::bilevelPng (400, 400));
        held.hold();
        for (const auto& [key, width] : c.asks)
            held.cache.get (key, width, width);
        held.release();
        held.cache.waitUntilDecoded();

        auto expected = c.decoded;
        expected.insert (expected.begin(), "gate");
        EXPECT_EQ (held.decoded(), expected);
        // Only the size asked for last was decoded: the picture held is that one.
        const auto image = held.cache.get ("a", c.widthOfA, c.widthOfA);
        EXPECT_GE (image.getWidth(), c.widthOfA);
        EXPECT_LT (image.getWidth(), 2 * c.widthOfA);
        // Nothing else was decoded: what is held is the gate and each picture at the size
        // asked for last (held already, so asking for it decodes nothing).
        std::map<std::string, int> last;
        for (const auto& [key, width] : c.asks)
            last[key] = width;
        size_t bytes = bytesOf (held.cache.get ("gate", 16, 16));
        for (const auto& [key, width] : last)
            bytes += bytesOf (held.cache.get (key, width, width));
        EXPECT_EQ (held.cache.getWaitingCount(), 0u);
        EXPECT_EQ (held.cache.getHeldBytes(), bytes);
    }
}
} // namespace picturequeuetest

namespace picturequeuetest
{
// What a picture was charged when it was registered is what opening its file charges again,
// and what a save counts for it: its headers' work, kept when its decoder fails later, and
// nothing when its headers or its file's allowance refused it.
TEST (PictureCharge, APictureKeepsItsChargeWhenItsDecoderFailsLater)
{
    auto damaged = hostilefiles::bilevelPng (2000, 2000);
    const auto idat = std::search (damaged.begin(), damaged.end(), std::begin ("IDAT"), std::end ("IDAT") - 1);
    ASSERT_NE (idat, damaged.end());
    idat[8] ^= 0x5a; // a byte of the compressed rows: the checksum no longer matches
    const struct
    {
        const char* name;
        hostilefiles::Bytes bytes;
        std::uint64_t left; // of the file's allowance of decoded pixels
        bool charged, decodes;
    } cases[] = {
        { "intact", hostilefiles::bilevelPng (2000, 2000), 5000000, true, true },
        { "damaged past its headers", damaged, 5000000, true, false },
        { "refused by its headers", hostilepictures::cutShortPng (3000, 3000), 5000000, false, false },
        { "past its file's allowance", hostilefiles::bilevelPng (2000, 2000), 3000000, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto shared = std::make_shared<prim::OpenContext> ("page.vlt", 1u << 20);
        auto& context = *shared;
        const auto others = context.getAllowance (prim::OpenContext::Cost::decodedPixels) - c.left;
        ASSERT_TRUE (context.charge (prim::OpenContext::Cost::decodedPixels, others, "the others"));
        PictureCache cache;
        const juce::MemoryBlock block (c.bytes.data(), c.bytes.size());
        cache.add ("p", block, shared);
        const auto header = readPictureHeader (block.getData(), block.getSize());
        const std::uint64_t expected = c.charged ? header.work : 0;
        EXPECT_EQ (cache.getCharged ("p"), expected);
        EXPECT_EQ (context.getSpent (prim::OpenContext::Cost::decodedPixels), others + expected);

        EXPECT_EQ (cache.get ("p", 100, 100).isValid(), c.decodes);
        EXPECT_EQ (cache.getProblem ("p").isEmpty(), c.decodes) << cache.getProblem ("p");
        EXPECT_EQ (cache.getCharged ("p"), expected) << "drawing changes nothing of the charge";
    }
}
} // namespace picturequeuetest

namespace picturequeuetest
{
using Gate = testsupport::DecodeGate;

// A cache destroyed while its thread decodes does not wait for the decoding: it returns
// while the decoding is held at a progress check (a destructor that waited would never
// return, the gate being shut), and the decoding, let go, stops at that check and tells no
// one.
TEST (PictureQueue, ACacheDestroyedWhileItDecodesDoesNotWaitAndTheDecodingStopsAtItsNextCheck)
{
    auto gate = std::make_shared<Gate>();
    auto callbacks = std::make_shared<std::atomic<int>> (0);
    {
        auto cache = std::make_unique<PictureCache>();
        const auto png = hostilefiles::bilevelPng (400, 400);
        cache->add ("slow", juce::MemoryBlock (png.data(), png.size()), std::make_shared<prim::OpenContext> ("slow.vlt", 1u << 20));
        cache->setDecodeInBackground (true, [callbacks] (const juce::String&) { ++*callbacks; });
        cache->setProgressObserver (Gate::observer (gate));
        EXPECT_FALSE (cache->get ("slow", 400, 400).isValid());
        gate->waitForCheck();
        cache.reset();
        EXPECT_EQ (gate->checksNow(), 1) << "destroyed while the decoding waits at its first check";
    }
    gate->openGate();
    PictureCache::waitForStoppedDecodes();
    EXPECT_EQ (gate->checksNow(), 1) << "the decoding stopped at the check it was held in";
    EXPECT_EQ (callbacks->load(), 0) << "a stopped decoding tells no one";
}

// The cache's budget in the tests of two pictures that do not fit in it side by side.
constexpr size_t twoPicturesBudget = 1u << 20;

// Adds "a" and "b", two bilevel pictures of 600 x 400 (720,000 bytes each decoded: over half
// the budget), of one file.
void addTwoPicturesOverHalfTheBudget (PictureCache& cache)
{
    const auto png = hostilefiles::bilevelPng (600, 400);
    const auto context = std::make_shared<prim::OpenContext> ("two.vlt", 1u << 20);
    for (const char* key : { "a", "b" })
        cache.add (key, juce::MemoryBlock (png.data(), png.size()), context);
}

// A decoded picture that does not fit beside the one on screen is made smaller outside the
// cache's lock: while it is being made smaller, another thread (the window drawing) is
// answered. The other thread's answer is awaited at the moment the picture is made smaller;
// a cache that held its lock there would never give it.
TEST (PictureQueue, APictureIsMadeSmallerOutsideTheCachesLock)
{
    for (const bool inBackground : { false, true })
    {
        SCOPED_TRACE (inBackground ? "on the cache's thread" : "on the caller's thread");
        PictureCache cache (twoPicturesBudget);
        addTwoPicturesOverHalfTheBudget (cache);

        std::atomic<int> shrinks { 0 };
        std::atomic<size_t> heldMeanwhile { 0 };
        std::atomic<bool> otherWasDrawn { false };
        cache.setShrinkObserver ([&]
        {
            ++shrinks;
            // The drawing of another thread, while the picture is made smaller.
            std::thread drawer ([&]
            {
                const PictureCache::Drawing drawing (cache);
                otherWasDrawn = cache.get ("b", 600, 400).isValid();
                heldMeanwhile = cache.getHeldBytes();
            });
            drawer.join();
        });

        // "b" is held on screen; "a", drawn beside it, does not fit at full size. On the cache's
        // thread the picture is planned at the size that fits when it is taken up; it is made
        // smaller there when the room left shrank while it was decoded ("b" shown again).
        juce::Image a;
        if (! inBackground)
        {
            const PictureCache::Drawing drawing (cache);
            ASSERT_TRUE (cache.get ("b", 600, 400).isValid());
            a = cache.get ("a", 600, 400);
        }
        else
        {
            cache.setDecodeInBackground (true);
            {
                const PictureCache::Drawing drawing (cache);
                cache.get ("b", 600, 400);
            }
            cache.waitUntilDecoded();
            for (int i = 0; i < 2; ++i)
                const PictureCache::Drawing drawing (cache); // "b" leaves the screen
            auto gate = std::make_shared<Gate>();
            cache.setProgressObserver (Gate::observer (gate));
            {
                const PictureCache::Drawing drawing (cache);
                EXPECT_FALSE (cache.get ("a", 600, 400).isValid());
            }
            gate->waitForCheck(); // "a" is being decoded at full size, with room for it
            {
                const PictureCache::Drawing drawing (cache);
                EXPECT_TRUE (cache.get ("b", 600, 400).isValid()); // back on screen
            }
            gate->openGate();
            cache.waitUntilDecoded();
            // Both on screen: "a" is drawn from the smaller copy held (drawn alone, it would
            // be decoded again at full size).
            const PictureCache::Drawing drawing (cache);
            EXPECT_TRUE (cache.get ("b", 600, 400).isValid());
            a = cache.get ("a", 600, 400);
        }
        EXPECT_EQ (shrinks.load(), 1);
        EXPECT_TRUE (otherWasDrawn.load());
        EXPECT_EQ (heldMeanwhile.load(), size_t (720000)) << "only b was held while a was made smaller";
        ASSERT_TRUE (a.isValid());
        EXPECT_EQ (a.getWidth(), 300);
        EXPECT_EQ (cache.getDecodingsDone(), 2u);
        EXPECT_LE (cache.getHeldBytes(), twoPicturesBudget);
    }
}

// Two pictures each larger than half the budget, drawn on one screen round after round (each
// ready picture makes the view draw again): each is decoded once. The one that does not fit
// beside the other is held at the largest size that does and drawn from it; when the other
// leaves the screen, it is decoded at the size asked for, once.
TEST (PictureQueue, TwoPicturesEachOverHalfTheBudgetOnOneScreenAreEachDecodedOnce)
{
    for (const bool aFirst : { true, false })
    {
        SCOPED_TRACE (aFirst ? "a drawn first" : "b drawn first");
        PictureCache cache (twoPicturesBudget);
        addTwoPicturesOverHalfTheBudget (cache);
        std::atomic<int> ready { 0 };
        cache.setDecodeInBackground (true, [&ready] (const juce::String&) { ++ready; });

        const auto draw = [&cache] (std::vector<const char*> keys)
        {
            std::vector<juce::Image> drawn;
            {
                const PictureCache::Drawing drawing (cache);
                for (const char* key : keys)
                    drawn.push_back (cache.get (key, 600, 400));
            }
            cache.waitUntilDecoded();
            return drawn;
        };
        const std::vector<const char*> both = aFirst ? std::vector<const char*> { "a", "b" } : std::vector<const char*> { "b", "a" };
        for (int round = 0; round < 6; ++round)
            draw (both);
        EXPECT_EQ (cache.getDecodingsDone(), 2u);
        EXPECT_EQ (ready.load(), 2);
        EXPECT_LE (cache.getHeldBytes(), twoPicturesBudget);

        // Both drawn: one at the size asked for, the other from the smaller size held.
        const auto drawn = draw (both);
        ASSERT_TRUE (drawn[0].isValid() && drawn[1].isValid());
        std::vector<int> widths { drawn[0].getWidth(), drawn[1].getWidth() };
        std::sort (widths.begin(), widths.end());
        EXPECT_EQ (widths, (std::vector<int> { 300, 600 }));
        EXPECT_EQ (cache.getDecodingsDone(), 2u);

        // The smaller one alone on screen: decoded once at the size asked for.
        const char* smaller = drawn[0].getWidth() == 300 ? both[0] : both[1];
        draw ({ smaller });
        EXPECT_EQ (cache.getDecodingsDone(), 3u);
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ (draw ({ smaller })[0].getWidth(), 600);
        EXPECT_EQ (cache.getDecodingsDone(), 3u);
        EXPECT_LE (cache.getHeldBytes(), twoPicturesBudget);
    }
}
} // namespace picturequeuetest
