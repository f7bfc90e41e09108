#pragma once

#include "document/ImageCheck.h"
#include "primitives/OpenContext.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// The pictures of a document's image resources. Registering a picture keeps its bytes and
// reads only what its headers claim; a picture is decoded when it is drawn, at the size it is
// drawn (the smallest reduction of decodePicture that still covers that size), and the
// decoded copies are held within a budget of decoded bytes: the least recently drawn ones go
// first. Opening a document so costs time and memory in proportion to what is shown, not to
// the pictures it holds. Safe to use from several threads.
//
// What its headers promise a picture's decoding takes (readPictureHeader) is charged to the
// open context of the document's file when the picture is registered: a picture that
// promises more than its own bytes may take, or more than is left of the file's allowance,
// is unshowable from the start, and getProblem gives the words. The promise is not trusted:
// every decoding counts what the decoder does as it does it (PictureWork), charges the file
// what goes beyond what was paid, and stops with the picture's refusal when the picture or
// its file may not have more; the picture is then unshowable too.
//
// Decoding never happens under the cache's lock, nor does making a decoded picture smaller to
// fit beside the others on screen. Drawn with decodeInBackground set (the window does), get
// returns at once with what is held (the picture at another size, or an invalid image while
// none is) and the picture is decoded on the cache's own thread; when it is ready, the
// callback given is called (on that thread) so the view draws again. Without it (tools,
// tests) get decodes on the caller's thread. waitUntilDecoded waits for every decoding asked
// for. A cache destroyed while its thread decodes does not wait for the
// decoding: it tells it to stop, and the decoding ends at its decoder's next progress check
// without telling anyone (waitForStoppedDecodes waits for those).
//
// The waiting requests are served newest first: what is drawn now comes before what was
// drawn a moment ago. Asking again for a picture that waits makes its request the newest,
// at the size asked for now (a request for another size of it is superseded and dropped),
// and at most maxWaitingRequests wait: past that the oldest is dropped. A picture scrolled
// past so never makes the one on screen wait, nor takes the budget from it; one still shown
// whose request was dropped is asked for again when the view draws again (after the next
// picture is ready).
//
// A view marks each of its drawings (Drawing). What the drawing now on screen asked for (the
// drawing under way and the one before it) is never let go for another picture: a picture
// that does not fit beside them is held at the largest size that does and drawn from it, and
// is not decoded again until the pictures it shares the screen with let it have more room.
class PictureCache
{
public:
    static constexpr size_t defaultBudgetBytes = 64 * 1024 * 1024;
    // More than the pictures one screen shows at once.
    static constexpr size_t maxWaitingRequests = 32;

    explicit PictureCache (size_t budgetBytes = defaultBudgetBytes);
    ~PictureCache();

    PictureCache (const PictureCache&) = delete;
    PictureCache& operator= (const PictureCache&) = delete;

    // Keeps a copy of the bytes under the key, reads the picture's headers and charges what
    // they promise to context (which the decodings of the picture charge beyond that); a key
    // that is already there keeps what it has.
    void add (const juce::String& key, const juce::MemoryBlock& bytes, std::shared_ptr<prim::OpenContext> context);
    bool contains (const juce::String& key) const;
    // Whether the bytes kept under the key are these.
    bool holdsBytes (const juce::String& key, const juce::MemoryBlock& bytes) const;

    // The size the picture's header claims; empty when the key is unknown or the picture
    // cannot be shown.
    juce::Rectangle<int> getSize (const juce::String& key) const;
    // Why the picture cannot be shown (its headers' problem, the refusal of its file's
    // allowance, or its decoder's once it was decoded); empty otherwise.
    juce::String getProblem (const juce::String& key) const;
    // What the picture has been charged: what its headers promised when it was added (as
    // opening its file charges it again), and what its decodings did beyond that. 0 when its
    // headers or its file's allowance refused it; still the charge when its decoder refused
    // it later.
    std::uint64_t getCharged (const juce::String& key) const;

    // The picture decoded large enough for width × height pixels (with 0 or more than its
    // size: at full size); an invalid image when it cannot be shown. In the background
    // (see above) it may be the picture at another size or, while none is held, invalid.
    juce::Image get (const juce::String& key, int width = 0, int height = 0);

    // One drawing of a view, from the construction of this object to its destruction: the
    // pictures it asks for are on screen (see above).
    class Drawing
    {
    public:
        explicit Drawing (PictureCache& cache);
        ~Drawing();
        Drawing (const Drawing&) = delete;
        Drawing& operator= (const Drawing&) = delete;

    private:
        PictureCache& cache;
    };
    // How many drawings were marked.
    std::uint64_t getDrawingCount() const;

    // Decoding on the cache's own thread; onDecoded is called there, with the picture's key,
    // after each picture is decoded (never once the cache is being destroyed). Off: get
    // decodes on its caller's thread.
    void setDecodeInBackground (bool inBackground, std::function<void (const juce::String& key)> onDecoded = {});
    // Called at every progress check of every decoding of the cache, on the thread that
    // decodes, before the check (tests hold a decoding there). It may be called after the
    // cache is gone, until the decoding it checks has stopped.
    void setProgressObserver (std::function<void()> observer);
    // Called on the thread that decodes, outside the cache's lock, before a decoded picture
    // is made smaller to fit beside the pictures on screen (tests hold it there).
    void setShrinkObserver (std::function<void()> observer);
    // Waits until every decoding asked for is done.
    void waitUntilDecoded() const;
    // Waits until the decodings of every cache destroyed while it decoded have stopped.
    static void waitForStoppedDecodes();
    // The requests waiting for the cache's thread, and whether it is decoding one (or
    // telling that one is ready).
    size_t getWaitingCount() const;
    bool isDecoding() const;
    // How many decodings the cache has finished, on either thread: a drawing after which it
    // did not grow asked for nothing that was not held.
    std::uint64_t getDecodingsDone() const;

    // The bytes of the decoded pictures held: within the budget, but for the picture drawn
    // last.
    size_t getHeldBytes() const;
    size_t getBudget() const;
    void setBudget (size_t bytes);
    // Lets go of every decoded picture; the bytes stay.
    void releaseDecoded();

    // What the cache's thread shares with the cache, and keeps while a decoding it was told
    // to stop ends.
    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    std::thread worker;
};
