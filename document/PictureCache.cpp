#include "document/PictureCache.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
size_t decodedBytes (const juce::Image& image)
{
    return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.getFormat() == juce::Image::RGB ? 3u : 4u);
}

// A side of the picture 2^reduction times smaller, rounded up.
juce::int64 sideAt (juce::int64 side, int reduction) { return (side + (juce::int64 (1) << reduction) - 1) >> reduction; }

// The largest reduction whose picture still covers width × height pixels.
int reductionFor (const PictureHeader& header, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    int reduction = 0;
    while (reduction < maxPictureReduction && sideAt (header.width, reduction + 1) >= width
           && sideAt (header.height, reduction + 1) >= height)
        ++reduction;
    return reduction;
}
} // namespace

//==============================================================================
struct PictureCache::Shared
{
    struct Entry
    {
        juce::MemoryBlock bytes; // never changed once added: read outside the lock
        PictureHeader header;
        std::uint64_t charged = 0;
        size_t bytesPerPixel = 4; // of its decoded copies
        std::shared_ptr<prim::OpenContext> context; // of the file it came from
    };
    struct Decoded
    {
        juce::String key;
        int reduction = 0;
        juce::Image image;
        size_t bytes = 0;
        std::uint64_t askedIn = 0; // the last drawing that asked for it (0: none)
    };
    struct Request
    {
        juce::String key;
        int reduction = 0;
        std::uint64_t askedIn = 0; // the drawing that asked for it
        std::uint64_t onScreenFrom = 0; // the first drawing whose pictures it must leave room for
    };

    explicit Shared (size_t budgetBytes) : budget (budgetBytes) {}

    // The first drawing whose pictures are on screen: the drawing under way and the one before
    // it (0: no drawing was marked, and nothing is on screen).
    std::uint64_t onScreenFrom() const { return drawing == 0 ? 0 : std::max<std::uint64_t> (1, drawing - 1); }
    std::uint64_t stampNow() const { return drawingsOpen > 0 ? drawing : 0; }

    static bool isOnScreen (const Decoded& d, std::uint64_t from) { return from > 0 && d.askedIn >= from; }

    size_t bytesAt (const Entry& entry, int reduction) const
    {
        return (size_t) (sideAt (entry.header.width, reduction) * sideAt (entry.header.height, reduction)) * entry.bytesPerPixel;
    }

    // What the pictures on screen other than key hold.
    size_t heldOnScreenBesides (const juce::String& key, std::uint64_t from) const
    {
        size_t sum = 0;
        for (const auto& d : decoded)
            if (d.key != key && isOnScreen (d, from))
                sum += d.bytes;
        return sum;
    }

    size_t roomBesides (const juce::String& key, std::uint64_t from) const
    {
        const auto taken = heldOnScreenBesides (key, from);
        return budget > taken ? budget - taken : 0;
    }

    bool isUnderWay (const juce::String& key, int reduction) const
    {
        return std::find (underWay.begin(), underWay.end(), std::make_pair (key, reduction)) != underWay.end();
    }

    bool isHeld (const juce::String& key, int reduction) const
    {
        return std::any_of (decoded.begin(), decoded.end(), [&] (const Decoded& d) { return d.key == key && d.reduction == reduction; });
    }

    bool hasAnyOf (const juce::String& key) const
    {
        return std::any_of (decoded.begin(), decoded.end(), [&key] (const Decoded& d) { return d.key == key; })
            || std::any_of (underWay.begin(), underWay.end(), [&key] (const auto& u) { return u.first == key; });
    }

    Decoded* findLocked (const juce::String& key, int reduction, std::uint64_t stamp)
    {
        for (auto it = decoded.begin(); it != decoded.end(); ++it)
            if (it->key == key && it->reduction == reduction)
            {
                decoded.splice (decoded.begin(), decoded, it);
                decoded.front().askedIn = std::max (decoded.front().askedIn, stamp);
                return &decoded.front();
            }
        return nullptr;
    }

    // While the picture at the size asked for is not held: the held size nearest to it, a
    // larger one first (drawn reduced, it stays sharp).
    Decoded* nearestLocked (const juce::String& key, int reduction)
    {
        Decoded* best = nullptr;
        const auto rank = [reduction] (int r) { return r <= reduction ? 2 * (reduction - r) : 2 * (r - reduction) + 1; };
        for (auto& d : decoded)
            if (d.key == key && (best == nullptr || rank (d.reduction) < rank (best->reduction)))
                best = &d;
        return best;
    }

    // The reduction to decode for a drawing of key at reduction, leaving room for the pictures
    // on screen from drawing from on; -1 when nothing is to be decoded (held, under way, or
    // drawn from a size held because the size asked for has no room). heldBack tells which.
    int plan (const juce::String& key, int reduction, std::uint64_t from, bool* heldBack = nullptr)
    {
        const auto& entry = entries.find (key)->second;
        if (isHeld (key, reduction) || isUnderWay (key, reduction))
            return -1;
        if (from == 0)
            return reduction;
        const auto room = roomBesides (key, from);
        if (bytesAt (entry, reduction) <= room)
            return reduction;
        if (heldBack != nullptr)
            *heldBack = true;
        if (hasAnyOf (key))
            return -1;
        // Nothing of it to draw yet: the largest size that fits.
        int r = reduction;
        while (r < maxPictureReduction && bytesAt (entry, r) > room)
            ++r;
        return r;
    }

    void forgetDecodedLocked (const juce::String& key)
    {
        for (auto it = decoded.begin(); it != decoded.end();)
            it = it->key == key ? (held -= it->bytes, decoded.erase (it)) : std::next (it);
    }

    // Lets the least recently drawn copies go while more than the budget is held: never the
    // copy held last, nor one the drawing on screen asked for.
    void trimLocked (std::uint64_t from)
    {
        if (decoded.empty())
            return;
        for (auto it = std::prev (decoded.end()); held > budget && it != decoded.begin();)
        {
            const auto previous = std::prev (it);
            if (! isOnScreen (*it, from))
            {
                held -= it->bytes;
                decoded.erase (it);
            }
            it = previous;
        }
    }

    // How many times smaller (as a power of two) a decoded picture at reduction must be held
    // to fit in room, as large as fits.
    static int reductionToFit (const juce::Image& image, int reduction, size_t room)
    {
        int more = 0;
        const auto bytesPerPixel = decodedBytes (image) / std::max<size_t> (1, (size_t) image.getWidth() * (size_t) image.getHeight());
        while (reduction + more < maxPictureReduction
               && (size_t) (sideAt (image.getWidth(), more) * sideAt (image.getHeight(), more)) * bytesPerPixel > room)
            ++more;
        return more;
    }

    // Decodes outside the lock (taken by guard, held again on return) and keeps the result,
    // at a smaller size when it does not fit beside the pictures on screen from drawing from;
    // the picture is made smaller outside the lock too (tens of milliseconds for the largest),
    // so that drawing never waits for either. The decoding counts as under way until its
    // result is kept.
    juce::Image decodeUnlocked (std::unique_lock<std::mutex>& guard, const juce::String& key, int reduction,
                                std::uint64_t stamp, std::uint64_t from)
    {
        auto& entry = entries.find (key)->second; // entries are never removed
        const auto asked = std::make_pair (key, reduction);
        underWay.push_back (asked);
        ++decoding;
        PictureWork work (*entry.context, entry.header, entry.bytes.getSize(), entry.charged, &stop);
        work.onProgress = progressObserver;
        guard.unlock();
        auto picture = decodePicture (entry.bytes.getData(), entry.bytes.getSize(), work, reduction);
        guard.lock();
        entry.charged = std::max (entry.charged, work.getPaid());

        auto image = picture.image;
        int more = 0;
        if (! work.wasStopped() && image.isValid() && from > 0 && ! isHeld (key, reduction))
        {
            // What does not fit beside the pictures on screen is held smaller, as large as fits.
            more = reductionToFit (image, reduction, roomBesides (key, from));
            if (more > 0)
            {
                const auto observer = shrinkObserver;
                guard.unlock();
                if (observer)
                    observer();
                auto smaller = reducePicture (image, more);
                guard.lock();
                if (smaller.isValid())
                    image = smaller;
                else
                    more = 0;
            }
        }

        underWay.erase (std::find (underWay.begin(), underWay.end(), asked));
        --decoding;
        ++decodingsDone;
        changed.notify_all();

        if (work.wasStopped())
            return {}; // not the picture's fault: nothing is said of it
        if (! picture.image.isValid())
        {
            // A picture that does not decode, cannot get its memory or takes more than it
            // may stays unshowable; its bytes are kept.
            entry.header.problem = picture.problem.isNotEmpty() ? picture.problem : juce::String ("the picture cannot be decoded");
            forgetDecodedLocked (key);
            return {};
        }
        if (auto* held = findLocked (key, reduction, stamp))
            return held->image; // decoded meanwhile by another caller
        reduction += more;
        if (more > 0)
            if (auto* held = findLocked (key, reduction, stamp))
                return held->image;

        const auto bytes = decodedBytes (image);
        decoded.push_front ({ key, reduction, image, bytes, stamp });
        held += bytes;
        trimLocked (from);
        return image;
    }

    void enqueue (Request request)
    {
        // The newest request of the picture replaces any that waits for it, whatever its size;
        // the oldest waiting goes when too many wait.
        requests.erase (std::remove_if (requests.begin(), requests.end(), [&request] (const Request& r) { return r.key == request.key; }),
                        requests.end());
        requests.push_back (std::move (request));
        while (requests.size() > maxWaitingRequests)
            requests.pop_front();
        changed.notify_all();
    }

    static void workerLoop (std::shared_ptr<Shared> self)
    {
        auto& s = *self;
        std::unique_lock<std::mutex> guard (s.lock);
        for (;;)
        {
            s.changed.wait (guard, [&s] { return s.stopping || ! s.requests.empty(); });
            if (s.stopping)
                break;
            // The latest request first: what is drawn now before what was drawn a moment ago.
            const auto request = s.requests.back();
            s.requests.pop_back();
            const int reduction = s.entries.find (request.key)->second.header.problem.isEmpty()
                                    ? s.plan (request.key, request.reduction, request.onScreenFrom)
                                    : -1;
            if (reduction < 0)
            {
                s.changed.notify_all();
                continue;
            }
            s.decodeUnlocked (guard, request.key, reduction, request.askedIn, request.onScreenFrom);
            // A cache being destroyed tells no one: what the callback reaches may be gone.
            if (s.stopping)
                break;
            if (auto callback = s.onDecoded)
            {
                s.inCallback = true;
                guard.unlock();
                callback (request.key);
                guard.lock();
                s.inCallback = false;
                s.changed.notify_all();
            }
        }
        s.finished = true;
    }

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::unordered_map<juce::String, Entry> entries;
    std::list<Decoded> decoded; // most recently drawn first
    size_t held = 0, budget;

    bool background = false, stopping = false, inCallback = false;
    std::atomic<bool> stop { false }, finished { false };
    std::function<void (const juce::String&)> onDecoded;
    std::function<void()> progressObserver, shrinkObserver;
    std::deque<Request> requests; // newest last
    std::vector<std::pair<juce::String, int>> underWay; // the decodings under way, either thread
    int decoding = 0;
    std::uint64_t decodingsDone = 0;

    std::uint64_t drawing = 0; // drawings begun
    int drawingsOpen = 0;
    // Sizes the drawing under way asked for and was given a smaller one, for want of room.
    std::vector<std::pair<juce::String, int>> heldBack;
};

namespace
{
// The threads of the caches destroyed while they decoded: told to stop, each ends at its
// decoder's next progress check. Joined as they end, and all at the latest when the program
// ends.
class StoppedDecodes
{
public:
    ~StoppedDecodes() { joinAll(); }

    void adopt (std::thread thread, std::shared_ptr<PictureCache::Shared> shared);

    void joinAll()
    {
        std::vector<Stopped> all;
        {
            const std::lock_guard<std::mutex> guard (lock);
            all.swap (threads);
        }
        for (auto& t : all)
            t.thread.join();
    }

private:
    struct Stopped
    {
        std::thread thread;
        std::shared_ptr<PictureCache::Shared> shared;
    };
    std::mutex lock;
    std::vector<Stopped> threads;
};

StoppedDecodes& stoppedDecodes()
{
    static StoppedDecodes decodes;
    return decodes;
}
} // namespace

void StoppedDecodes::adopt (std::thread thread, std::shared_ptr<PictureCache::Shared> shared)
{
    std::vector<Stopped> ended;
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = threads.begin(); it != threads.end();)
            if (it->shared->finished)
            {
                ended.push_back (std::move (*it));
                it = threads.erase (it);
            }
            else
                ++it;
        threads.push_back ({ std::move (thread), std::move (shared) });
    }
    for (auto& t : ended)
        t.thread.join(); // it has returned, or is about to
}

//==============================================================================
PictureCache::PictureCache (size_t budgetBytes) : shared (std::make_shared<Shared> (budgetBytes)) {}

PictureCache::~PictureCache()
{
    bool decodingNow = false;
    {
        std::unique_lock<std::mutex> guard (shared->lock);
        shared->stopping = true;
        shared->stop = true;
        shared->requests.clear();
        shared->changed.notify_all();
        // A callback under way may reach what the cache's owner destroys next: it ends first.
        shared->changed.wait (guard, [this] { return ! shared->inCallback; });
        decodingNow = shared->decoding > 0;
    }
    if (! worker.joinable())
        return;
    // A decoding is not waited for: it stops at its next progress check, and its thread
    // then ends without telling anyone.
    if (decodingNow)
        stoppedDecodes().adopt (std::move (worker), shared);
    else
        worker.join();
}

void PictureCache::waitForStoppedDecodes() { stoppedDecodes().joinAll(); }

void PictureCache::add (const juce::String& key, const juce::MemoryBlock& bytes, std::shared_ptr<prim::OpenContext> context)
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    if (shared->entries.find (key) != shared->entries.end())
        return;
    Shared::Entry entry;
    entry.header = readPictureHeader (bytes.getData(), bytes.getSize());
    entry.bytes = bytes;
    // JPEG pictures come out RGB, PNG pictures with an alpha channel and GIF pictures ARGB.
    const auto format = identifyPicture (bytes.getData(), bytes.getSize());
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    entry.bytesPerPixel = format == PictureFormat::jpeg || (format == PictureFormat::png && bytes.getSize() > 25 && (data[25] & 4) == 0) ? 3 : 4;
    entry.context = std::move (context);
    if (entry.context == nullptr)
        entry.header.problem = "the picture has no file to charge its decoding to";
    else if (entry.header.problem.isEmpty())
    {
        // What the headers promise is paid here; a decoding charges what it does beyond.
        if (entry.context->chargeItem (prim::OpenContext::Cost::decodedPixels, entry.header.work))
            entry.charged = entry.header.work;
        else
            entry.header.problem = entry.context->refusalOf (prim::OpenContext::Cost::decodedPixels, entry.header.work,
                                                             pictureWords (entry.header));
    }
    shared->entries.emplace (key, std::move (entry));
}

bool PictureCache::contains (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->entries.find (key) != shared->entries.end();
}

bool PictureCache::holdsBytes (const juce::String& key, const juce::MemoryBlock& bytes) const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    auto found = shared->entries.find (key);
    return found != shared->entries.end() && found->second.bytes == bytes;
}

juce::Rectangle<int> PictureCache::getSize (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    auto found = shared->entries.find (key);
    if (found == shared->entries.end() || found->second.header.problem.isNotEmpty())
        return {};
    return { found->second.header.width, found->second.header.height };
}

juce::String PictureCache::getProblem (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    auto found = shared->entries.find (key);
    return found != shared->entries.end() ? found->second.header.problem : juce::String();
}

std::uint64_t PictureCache::getCharged (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    auto found = shared->entries.find (key);
    return found != shared->entries.end() ? found->second.charged : 0;
}

juce::Image PictureCache::get (const juce::String& key, int width, int height)
{
    auto& s = *shared;
    std::unique_lock<std::mutex> guard (s.lock);
    auto found = s.entries.find (key);
    if (found == s.entries.end() || found->second.header.problem.isNotEmpty() || s.stopping)
        return {};
    const int reduction = reductionFor (found->second.header, width, height);
    const auto stamp = s.stampNow();

    if (auto* held = s.findLocked (key, reduction, stamp))
        return held->image;

    if (! s.background)
        return s.decodeUnlocked (guard, key, reduction, stamp, s.onScreenFrom());

    bool heldBack = false;
    const auto from = s.onScreenFrom();
    if (const int planned = s.plan (key, reduction, from, &heldBack); planned >= 0)
    {
        s.enqueue ({ key, planned, stamp, from });
        if (! worker.joinable())
            worker = std::thread ([self = shared] { Shared::workerLoop (self); });
    }
    else if (heldBack && s.drawingsOpen > 0)
        s.heldBack.emplace_back (key, reduction);

    if (auto* nearest = s.nearestLocked (key, reduction))
    {
        nearest->askedIn = std::max (nearest->askedIn, stamp);
        return nearest->image;
    }
    return {};
}

PictureCache::Drawing::Drawing (PictureCache& c) : cache (c)
{
    const std::lock_guard<std::mutex> guard (cache.shared->lock);
    ++cache.shared->drawing;
    ++cache.shared->drawingsOpen;
}

PictureCache::Drawing::~Drawing()
{
    auto& s = *cache.shared;
    const std::lock_guard<std::mutex> guard (s.lock);
    if (--s.drawingsOpen > 0 || s.stopping)
        return;
    // A size given less room only for the pictures of the drawing before, which this one no
    // longer shows, is decoded now: the screen has changed.
    auto heldBack = std::move (s.heldBack);
    s.heldBack.clear();
    for (const auto& [key, reduction] : heldBack)
        if (s.plan (key, reduction, s.drawing) == reduction)
        {
            s.enqueue ({ key, reduction, s.drawing, s.drawing });
            if (! cache.worker.joinable())
                cache.worker = std::thread ([self = cache.shared] { Shared::workerLoop (self); });
        }
}

std::uint64_t PictureCache::getDrawingCount() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->drawing;
}

void PictureCache::setDecodeInBackground (bool inBackground, std::function<void (const juce::String&)> callback)
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->background = inBackground;
    shared->onDecoded = std::move (callback);
}

void PictureCache::setProgressObserver (std::function<void()> observer)
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->progressObserver = std::move (observer);
}

void PictureCache::setShrinkObserver (std::function<void()> observer)
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->shrinkObserver = std::move (observer);
}

void PictureCache::waitUntilDecoded() const
{
    std::unique_lock<std::mutex> guard (shared->lock);
    shared->changed.wait (guard, [this]
                          { return shared->stopping || (shared->requests.empty() && shared->decoding == 0 && ! shared->inCallback); });
}

size_t PictureCache::getWaitingCount() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->requests.size();
}

bool PictureCache::isDecoding() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->decoding > 0 || shared->inCallback;
}

std::uint64_t PictureCache::getDecodingsDone() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->decodingsDone;
}

size_t PictureCache::getHeldBytes() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->held;
}

size_t PictureCache::getBudget() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->budget;
}

void PictureCache::setBudget (size_t bytes)
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->budget = bytes;
    shared->trimLocked (shared->onScreenFrom());
}

void PictureCache::releaseDecoded()
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->decoded.clear();
    shared->held = 0;
}
