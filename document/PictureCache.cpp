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

void PictureCache::add (const juce::String& key, const juce::MemoryBlock& bytes)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (entries.find (key) != entries.end())
        return;
    Entry entry;
    entry.header = readPictureHeader (bytes.getData(), bytes.getSize());
    entry.bytes = bytes;
    if (entry.header.problem.isEmpty())
        waitingPixels += decodingCost (entry.header);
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

juce::Image PictureCache::get (const juce::String& key, prim::OpenContext& context, int width, int height)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto found = entries.find (key);
    if (found == entries.end() || found->second.header.problem.isNotEmpty())
        return {};
    auto& entry = found->second;
    int reduction = reductionFor (entry.header, width, height);

    for (auto it = decoded.begin(); it != decoded.end(); ++it)
        if (it->key == key && it->reduction == reduction)
        {
            decoded.splice (decoded.begin(), decoded, it);
            return decoded.front().image;
        }

    const auto cost = decodingCost (entry.header);
    const bool waiting = entry.paidReductions.empty();

    // A picture shown before decodes at a new size only while that leaves every picture not
    // yet shown its first decoding; otherwise it is drawn from the nearest size already paid
    // for (the copy held when there is one). Zooming so never takes the allowance of the
    // pictures further on.
    if (! waiting && entry.paidReductions.count (reduction) == 0
        && ! context.canAfford (prim::OpenContext::Cost::decodedPixels, cost + waitingPixels))
    {
        const auto nearest = std::min_element (entry.paidReductions.begin(), entry.paidReductions.end(),
                                               [reduction] (int a, int b) { return std::abs (a - reduction) < std::abs (b - reduction); });
        reduction = *nearest;
        for (auto it = decoded.begin(); it != decoded.end(); ++it)
            if (it->key == key && it->reduction == reduction)
            {
                decoded.splice (decoded.begin(), decoded, it);
                return decoded.front().image;
            }
    }

    // A size already paid for decodes again free of charge; decodePicture charges the rest.
    const bool paidBefore = entry.paidReductions.count (reduction) != 0;
    auto picture = decodePicture (entry.bytes.getData(), entry.bytes.getSize(), context, reduction,
                                  paidBefore ? PicturePayment::paidBefore : PicturePayment::charge);
    if (picture.charged > 0)
        entry.paidReductions.insert (reduction);
    if (waiting && (picture.charged > 0 || ! picture.image.isValid()))
        waitingPixels -= std::min (waitingPixels, cost);
    if (! picture.image.isValid())
    {
        // A picture that does not decode, cannot get its memory or cannot be afforded stays
        // unshowable; its bytes are kept.
        entry.header.problem = picture.problem.isNotEmpty() ? picture.problem : juce::String ("the picture cannot be decoded");
        forgetDecodedLocked (key);
        return {};
    }
    const auto bytes = imageBytes (picture.image);
    decoded.push_front ({ key, reduction, picture.image, bytes });
    held += bytes;
    trimLocked();
    return picture.image;
}

void PictureCache::forgetDecodedLocked (const juce::String& key)
{
    for (auto it = decoded.begin(); it != decoded.end();)
        it = it->key == key ? (held -= it->bytes, decoded.erase (it)) : std::next (it);
}

void PictureCache::trimLocked()
{
    while (held > budget && ! decoded.empty())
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
