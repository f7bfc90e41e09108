#include "document/PictureCache.h"

#include <algorithm>
#include <cstdlib>

namespace
{
size_t imageBytes (const juce::Image& image)
{
    return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.getFormat() == juce::Image::RGB ? 3u : 4u);
}

// The largest reduction whose picture still covers width × height pixels.
int reductionFor (const PictureHeader& header, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    int reduction = 0;
    while (reduction < maxPictureReduction && (((juce::int64) header.width + (2 << reduction) - 1) >> (reduction + 1)) >= width
           && (((juce::int64) header.height + (2 << reduction) - 1) >> (reduction + 1)) >= height)
        ++reduction;
    return reduction;
}
} // namespace

PictureCache::~PictureCache()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        requests.clear();
    }
    changed.notify_all();
    if (worker.joinable())
        worker.join();
}

void PictureCache::add (const juce::String& key, const juce::MemoryBlock& bytes, prim::OpenContext& context)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (entries.find (key) != entries.end())
        return;
    Entry entry;
    entry.header = readPictureHeader (bytes.getData(), bytes.getSize());
    entry.bytes = bytes;
    if (entry.header.problem.isEmpty())
    {
        // Paid once, here: the picture then decodes at any size it is drawn.
        const auto what = "picture of " + std::to_string (entry.header.width) + " by " + std::to_string (entry.header.height) + " pixels";
        if (! context.charge (prim::OpenContext::Cost::decodedPixels, entry.header.work, what))
            entry.header.problem = context.refusalOf (prim::OpenContext::Cost::decodedPixels, entry.header.work, what);
    }
    entries.emplace (key, std::move (entry));
}

bool PictureCache::contains (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries.find (key) != entries.end();
}

juce::Rectangle<int> PictureCache::getSize (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    auto found = entries.find (key);
    if (found == entries.end() || found->second.header.problem.isNotEmpty())
        return {};
    return { found->second.header.width, found->second.header.height };
}

juce::String PictureCache::getProblem (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    auto found = entries.find (key);
    return found != entries.end() ? found->second.header.problem : juce::String();
}

std::uint64_t PictureCache::getWork (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    auto found = entries.find (key);
    return found != entries.end() && found->second.header.problem.isEmpty() ? found->second.header.work : 0;
}

juce::Image PictureCache::findLocked (const juce::String& key, int reduction)
{
    for (auto it = decoded.begin(); it != decoded.end(); ++it)
        if (it->key == key && it->reduction == reduction)
        {
            decoded.splice (decoded.begin(), decoded, it);
            return decoded.front().image;
        }
    return {};
}

// While the picture at the size asked for is being decoded: the held size nearest to it,
// a larger one first (drawn reduced, it stays sharp).
juce::Image PictureCache::nearestLocked (const juce::String& key, int reduction) const
{
    const Decoded* best = nullptr;
    for (const auto& d : decoded)
        if (d.key == key)
        {
            const auto rank = [reduction] (int r) { return r <= reduction ? 2 * (reduction - r) : 2 * (r - reduction) + 1; };
            if (best == nullptr || rank (d.reduction) < rank (best->reduction))
                best = &d;
        }
    return best != nullptr ? best->image : juce::Image();
}

juce::Image PictureCache::get (const juce::String& key, int width, int height)
{
    std::unique_lock<std::mutex> guard (lock);
    auto found = entries.find (key);
    if (found == entries.end() || found->second.header.problem.isNotEmpty())
        return {};
    const int reduction = reductionFor (found->second.header, width, height);

    if (auto held = findLocked (key, reduction); held.isValid())
        return held;

    if (! background)
        return decodeUnlocked (guard, key, reduction);

    const auto request = std::make_pair (key, reduction);
    if (std::find (requests.begin(), requests.end(), request) == requests.end())
    {
        requests.push_back (request);
        if (! worker.joinable())
            worker = std::thread ([this] { workerLoop(); });
        changed.notify_all();
    }
    return nearestLocked (key, reduction);
}

juce::Image PictureCache::decodeUnlocked (std::unique_lock<std::mutex>& guard, const juce::String& key, int reduction)
{
    auto& entry = entries.find (key)->second; // entries are never removed
    ++decoding;
    guard.unlock();
    // Paid for when it was added: no charge now. A context is needed by the decoder only
    // for what it charges.
    prim::OpenContext unused ("picture", 0);
    auto picture = decodePicture (entry.bytes.getData(), entry.bytes.getSize(), unused, reduction, PicturePayment::paidBefore);
    guard.lock();
    --decoding;
    changed.notify_all();

    if (! picture.image.isValid())
    {
        // A picture that does not decode or cannot get its memory stays unshowable; its bytes
        // are kept.
        entry.header.problem = picture.problem.isNotEmpty() ? picture.problem : juce::String ("the picture cannot be decoded");
        forgetDecodedLocked (key);
        return {};
    }
    if (auto held = findLocked (key, reduction); held.isValid())
        return held; // decoded meanwhile by another caller
    const auto bytes = imageBytes (picture.image);
    decoded.push_front ({ key, reduction, picture.image, bytes });
    held += bytes;
    trimLocked();
    return picture.image;
}

void PictureCache::workerLoop()
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        changed.wait (guard, [this] { return stopping || ! requests.empty(); });
        if (stopping)
            return;
        // The latest request first: what is drawn now before what was drawn a moment ago.
        const auto request = requests.back();
        requests.pop_back();
        const bool needed = findLocked (request.first, request.second).isNull()
                         && entries.find (request.first)->second.header.problem.isEmpty();
        if (! needed)
        {
            changed.notify_all();
            continue;
        }
        decodeUnlocked (guard, request.first, request.second);
        auto callback = onDecoded;
        if (callback)
        {
            ++decoding;
            guard.unlock();
            callback();
            guard.lock();
            --decoding;
            changed.notify_all();
        }
    }
}

void PictureCache::setDecodeInBackground (bool inBackground, std::function<void()> callback)
{
    const std::lock_guard<std::mutex> guard (lock);
    background = inBackground;
    onDecoded = std::move (callback);
}

void PictureCache::waitUntilDecoded() const
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return stopping || (requests.empty() && decoding == 0); });
}

void PictureCache::forgetDecodedLocked (const juce::String& key)
{
    for (auto it = decoded.begin(); it != decoded.end();)
        it = it->key == key ? (held -= it->bytes, decoded.erase (it)) : std::next (it);
}

void PictureCache::trimLocked()
{
    // The picture drawn last stays, even alone past the budget: drawn again, it is there.
    while (held > budget && decoded.size() > 1)
    {
        held -= decoded.back().bytes;
        decoded.pop_back();
    }
}

size_t PictureCache::getHeldBytes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return held;
}

size_t PictureCache::getBudget() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return budget;
}

void PictureCache::setBudget (size_t bytes)
{
    const std::lock_guard<std::mutex> guard (lock);
    budget = bytes;
    trimLocked();
}

void PictureCache::releaseDecoded()
{
    const std::lock_guard<std::mutex> guard (lock);
    decoded.clear();
    held = 0;
}
