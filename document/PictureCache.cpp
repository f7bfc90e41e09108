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
        std::string refusal;
        if (context.charge (prim::OpenContext::Cost::decodedPixels, entry.header.work, [&] { return pictureWords (entry.header); }, &refusal))
            entry.charged = entry.header.work;
        else
            entry.header.problem = refusal;
    }
    entries.emplace (key, std::move (entry));
}

bool PictureCache::contains (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries.find (key) != entries.end();
}

bool PictureCache::holdsBytes (const juce::String& key, const juce::MemoryBlock& bytes) const
{
    const std::lock_guard<std::mutex> guard (lock);
    auto found = entries.find (key);
    return found != entries.end() && found->second.bytes == bytes;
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

std::uint64_t PictureCache::getCharged (const juce::String& key) const
{
    const std::lock_guard<std::mutex> guard (lock);
    auto found = entries.find (key);
    return found != entries.end() ? found->second.charged : 0;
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

    // The newest request of the picture replaces any that waits for it, whatever its size;
    // the oldest waiting goes when too many wait.
    requests.erase (std::remove_if (requests.begin(), requests.end(), [&key] (const auto& r) { return r.first == key; }),
                    requests.end());
    requests.emplace_back (key, reduction);
    while (requests.size() > maxWaitingRequests)
        requests.pop_front();
    if (! worker.joinable())
        worker = std::thread ([this] { workerLoop(); });
    changed.notify_all();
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
    ++decodingsDone;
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
        // A cache being destroyed tells no one: what the callback reaches may be gone.
        if (stopping)
            return;
        auto callback = onDecoded;
        if (callback)
        {
            ++decoding;
            guard.unlock();
            callback (request.first);
            guard.lock();
            --decoding;
            changed.notify_all();
        }
    }
}

void PictureCache::setDecodeInBackground (bool inBackground, std::function<void (const juce::String&)> callback)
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

size_t PictureCache::getWaitingCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests.size();
}

bool PictureCache::isDecoding() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return decoding > 0;
}

std::uint64_t PictureCache::getDecodingsDone() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return decodingsDone;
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
