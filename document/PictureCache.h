#pragma once

#include "document/ImageCheck.h"
#include "primitives/OpenContext.h"

#include <juce_graphics/juce_graphics.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

// The pictures of a document's image resources. Registering a picture keeps its bytes and
// reads only what its headers claim; a picture is decoded when it is drawn, at the size it is
// drawn (the smallest reduction of decodePicture that still covers that size), and the
// decoded copies are held within a budget of decoded bytes: the least recently drawn ones go
// first. Opening a document so costs time and memory in proportion to what is shown, not to
// the pictures it holds. Safe to use from several threads.
//
// What a picture's decoding takes (readPictureHeader: its pixels and the passes over them)
// is charged to the open context of the document's file once, when the picture is
// registered, so whether a picture shows depends on the file alone, never on what was drawn
// or zoomed before: a picture that costs more than its own bytes may take, or more than is
// left of the file's allowance, is unshowable from the start, and getProblem gives the words.
// One that was paid for decodes at any size, as often as it is drawn (at most one decoding
// a size while its copy is held).
//
// Decoding never happens under the cache's lock. Drawn with decodeInBackground set (the
// window does), get returns at once with what is held (the picture at another size, or an
// invalid image while none is) and the picture is decoded on the cache's own thread; when
// it is ready, the callback given is called (on that thread) so the view draws again.
// Without it (tools, tests) get decodes on the caller's thread. waitUntilDecoded waits for
// every decoding asked for.
//
// The waiting requests are served newest first: what is drawn now comes before what was
// drawn a moment ago. Asking again for a picture that waits makes its request the newest,
// at the size asked for now (a request for another size of it is superseded and dropped),
// and at most maxWaitingRequests wait: past that the oldest is dropped. A picture scrolled
// past so never makes the one on screen wait, nor takes the budget from it; one still shown
// whose request was dropped is asked for again when the view draws again (after the next
// picture is ready).
class PictureCache
{
public:
    static constexpr size_t defaultBudgetBytes = 64 * 1024 * 1024;
    // More than the pictures one screen shows at once.
    static constexpr size_t maxWaitingRequests = 32;

    explicit PictureCache (size_t budgetBytes = defaultBudgetBytes) : budget (budgetBytes) {}
    ~PictureCache();

    PictureCache (const PictureCache&) = delete;
    PictureCache& operator= (const PictureCache&) = delete;

    // Keeps a copy of the bytes under the key, reads the picture's headers and charges its
    // decoding to context; a key that is already there keeps what it has.
    void add (const juce::String& key, const juce::MemoryBlock& bytes, prim::OpenContext& context);
    bool contains (const juce::String& key) const;
    // Whether the bytes kept under the key are these.
    bool holdsBytes (const juce::String& key, const juce::MemoryBlock& bytes) const;

    // The size the picture's header claims; empty when the key is unknown or the picture
    // cannot be shown.
    juce::Rectangle<int> getSize (const juce::String& key) const;
    // Why the picture cannot be shown (its headers' problem, the refusal of its file's
    // allowance, or its decoder's once it was decoded); empty otherwise.
    juce::String getProblem (const juce::String& key) const;
    // What the picture was charged when it was added (its headers' work, as opening its file
    // charges it again): 0 when its headers or its file's allowance refused it, and still
    // the charge when its decoder refused it later.
    std::uint64_t getCharged (const juce::String& key) const;

    // The picture decoded large enough for width × height pixels (with 0 or more than its
    // size: at full size); an invalid image when it cannot be shown. In the background
    // (see above) it may be the picture at another size or, while none is held, invalid.
    juce::Image get (const juce::String& key, int width = 0, int height = 0);

    // Decoding on the cache's own thread; onDecoded is called there, with the picture's key,
    // after each picture is decoded (never once the cache is being destroyed). Off: get
    // decodes on its caller's thread.
    void setDecodeInBackground (bool inBackground, std::function<void (const juce::String& key)> onDecoded = {});
    // Waits until every decoding asked for is done.
    void waitUntilDecoded() const;
    // The requests waiting for the cache's thread, and whether it is decoding one (or
    // telling that one is ready).
    size_t getWaitingCount() const;
    bool isDecoding() const;
    // How many decodings the cache has finished, on either thread: a drawing after which it
    // did not grow asked for nothing that was not held.
    std::uint64_t getDecodingsDone() const;

    // The bytes of the decoded pictures held: within the budget, but for the picture drawn last.
    size_t getHeldBytes() const;
    size_t getBudget() const;
    void setBudget (size_t bytes);
    // Lets go of every decoded picture; the bytes stay.
    void releaseDecoded();

private:
    struct Entry
    {
        juce::MemoryBlock bytes; // never changed once added: read outside the lock
        PictureHeader header;
        std::uint64_t charged = 0;
    };
    struct Decoded
    {
        juce::String key;
        int reduction = 0;
        juce::Image image;
        size_t bytes = 0;
    };

    juce::Image findLocked (const juce::String& key, int reduction);
    juce::Image nearestLocked (const juce::String& key, int reduction) const;
    // Decodes outside the lock (taken by guard, held again on return) and keeps the result.
    juce::Image decodeUnlocked (std::unique_lock<std::mutex>& guard, const juce::String& key, int reduction);
    void workerLoop();
    void trimLocked();
    void forgetDecodedLocked (const juce::String& key);

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::unordered_map<juce::String, Entry> entries;
    std::list<Decoded> decoded; // most recently drawn first
    size_t held = 0, budget;

    bool background = false, stopping = false;
    std::function<void (const juce::String&)> onDecoded;
    std::deque<std::pair<juce::String, int>> requests; // newest last
    int decoding = 0; // decodings under way, either thread
    std::uint64_t decodingsDone = 0;
    std::thread worker;
};
