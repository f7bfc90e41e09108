#pragma once

#include "document/ImageCheck.h"
#include "primitives/OpenContext.h"

#include <juce_graphics/juce_graphics.h>

#include <list>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

// The pictures of a document's image resources. Registering a picture keeps its bytes and
// reads only what its header claims; a picture is decoded when it is drawn, at the size it is
// drawn (the smallest reduction of decodePicture that still covers that size), and the
// decoded copies are held within a budget of decoded bytes: the least recently drawn ones go
// first. Opening a document so costs time and memory in proportion to what is shown, not to
// the pictures it holds. Safe to use from several threads.
//
// Decoding is charged to the open context of the document's file (decodedPixels): the first
// decoding of a picture at a size pays for every pixel of the picture, kept or not; decoding
// it again at a size it was already paid at (after the copy was let go) costs nothing more,
// so a picture once shown stays showable. A picture drawn in many places at one size is
// decoded once and shared. A picture shown before is decoded at a new size only while the
// context can still afford the first decoding of every picture not yet shown; otherwise it is
// drawn from a size it was paid at. One never paid for that the context cannot afford becomes
// unshowable, and getProblem gives the context's words, as for a damaged picture.
class PictureCache
{
public:
    static constexpr size_t defaultBudgetBytes = 64 * 1024 * 1024;

    explicit PictureCache (size_t budgetBytes = defaultBudgetBytes) : budget (budgetBytes) {}

    // Keeps a copy of the bytes under the key and reads the picture's header; a key that is
    // already there keeps what it has.
    void add (const juce::String& key, const juce::MemoryBlock& bytes);
    bool contains (const juce::String& key) const;

    // The size the picture's header claims; empty when the key is unknown or the picture
    // cannot be shown.
    juce::Rectangle<int> getSize (const juce::String& key) const;
    // Why the picture cannot be shown (its header's problem, or its decoder's once it was
    // decoded); empty otherwise.
    juce::String getProblem (const juce::String& key) const;

    // The picture decoded large enough for width × height pixels (with 0 or more than its
    // size: at full size), decoding charged to context; an invalid image when it cannot be
    // shown.
    juce::Image get (const juce::String& key, prim::OpenContext& context, int width = 0, int height = 0);

    // The bytes of the decoded pictures held, never more than the budget.
    size_t getHeldBytes() const;
    size_t getBudget() const;
    void setBudget (size_t bytes);
    // Lets go of every decoded picture; the bytes stay.
    void releaseDecoded();

private:
    struct Entry
    {
        juce::MemoryBlock bytes;
        PictureHeader header;
        std::set<int> paidReductions; // the sizes its decoding was charged at
    };
    struct Decoded
    {
        juce::String key;
        int reduction = 0;
        juce::Image image;
        size_t bytes = 0;
    };

    void trimLocked();
    void forgetDecodedLocked (const juce::String& key);

    mutable std::mutex lock;
    std::unordered_map<juce::String, Entry> entries;
    std::list<Decoded> decoded; // most recently drawn first
    size_t held = 0, budget;
    // What the first decoding of the pictures not yet shown (and not unshowable) will cost.
    std::uint64_t waitingPixels = 0;
};
