#include "primitives/SmallBlockPool.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace small_block_pool
{
namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooling = false;
#else
constexpr bool pooling = true;
#endif

constexpr std::size_t classCount = maxSize / granule;
// Fresh memory is taken from the system a chunk at a time and handed to a thread a range at
// a time, so that a thread's first blocks of a size lie side by side.
constexpr std::size_t chunkBytes = std::size_t (256) * 1024;
constexpr std::size_t rangeBytes = std::size_t (16) * 1024;
// A thread's list of one size that holds more than this goes to the shared store, where
// other threads find it.
constexpr std::size_t threadListLimitBytes = std::size_t (8) * 1024 * 1024;

struct FreeBlock
{
    FreeBlock* next;
};

struct List
{
    FreeBlock* head = nullptr;
    FreeBlock* tail = nullptr;
    std::size_t count = 0;

    void push (FreeBlock* block) noexcept
    {
        block->next = head;
        if (head == nullptr)
            tail = block;
        head = block;
        ++count;
    }

    // Moves every block of other to the front of this list; other becomes empty.
    void takeAll (List& other) noexcept
    {
        if (other.head == nullptr)
            return;
        other.tail->next = head;
        if (head == nullptr)
            tail = other.tail;
        head = other.head;
        count += other.count;
        other = List();
    }
};

// One thread's lists and fresh range per size. Trivially destructible, so that it can be
// used at any time of the thread's life, also while its other thread-local objects go away.
struct ThreadClass
{
    List freed;
    char* fresh = nullptr;
    char* freshEnd = nullptr;
};

struct ThreadCache
{
    ThreadClass classes[classCount];
    // Whether the thread's hand-back at its end is registered, and whether it has run: a
    // block freed after it (by a thread-local object that goes later) goes to the store.
    bool handsBackAtExit = false;
    bool handedBack = false;
};

thread_local constinit ThreadCache cache {};

struct Store
{
    std::mutex lock;
    List freed[classCount];
    char* chunk = nullptr;
    char* chunkEnd = nullptr;
    std::size_t reserved = 0;
};

// Never destroyed: blocks may be freed while static objects go away at exit.
Store& store()
{
    static Store* const s = new Store;
    return *s;
}

constexpr std::size_t classOf (std::size_t size) noexcept
{
    return size == 0 ? 0 : (size - 1) / granule;
}

constexpr std::size_t blockBytes (std::size_t sizeClass) noexcept
{
    return (sizeClass + 1) * granule;
}

// Gives the ending thread's blocks to the store: its freed lists, and its fresh ranges cut
// into blocks.
struct HandBackAtExit
{
    HandBackAtExit() noexcept = default;
    HandBackAtExit (const HandBackAtExit&) = delete;
    HandBackAtExit& operator= (const HandBackAtExit&) = delete;

    ~HandBackAtExit()
    {
        Store& s = store();
        const std::lock_guard<std::mutex> hold (s.lock);
        for (std::size_t k = 0; k < classCount; ++k)
        {
            ThreadClass& c = cache.classes[k];
            s.freed[k].takeAll (c.freed);
            const std::size_t bytes = blockBytes (k);
            for (; c.fresh != nullptr && std::size_t (c.freshEnd - c.fresh) >= bytes; c.fresh += bytes)
                s.freed[k].push (reinterpret_cast<FreeBlock*> (c.fresh));
            c.fresh = c.freshEnd = nullptr;
        }
        cache.handedBack = true;
    }
};

// Registers the thread's hand-back at its end. Any thread that keeps a block in its lists
// calls it first: one that only frees blocks made elsewhere as much as one that allocates.
[[gnu::noinline]] void registerHandBack() noexcept
{
    thread_local HandBackAtExit handBack;
    (void) handBack;
    cache.handsBackAtExit = true;
}

// A block freed after the thread handed its lists back goes straight to the store.
[[gnu::noinline]] void releaseToStore (FreeBlock* block, std::size_t k) noexcept
{
    Store& s = store();
    const std::lock_guard<std::mutex> hold (s.lock);
    s.freed[k].push (block);
}

// The slow path of allocate: the store's freed blocks of this size, else a fresh range. A
// thread that handed its lists back keeps nothing: it takes one block at a time.
[[gnu::noinline]] void* refill (std::size_t k)
{
    if (! cache.handsBackAtExit && ! cache.handedBack)
        registerHandBack();
    ThreadClass& c = cache.classes[k];
    const std::size_t bytes = blockBytes (k);
    Store& s = store();
    const std::lock_guard<std::mutex> hold (s.lock);
    if (cache.handedBack && s.freed[k].head != nullptr)
    {
        FreeBlock* block = s.freed[k].head;
        s.freed[k].head = block->next;
        if (--s.freed[k].count == 0)
            s.freed[k].tail = nullptr;
        return block;
    }
    if (s.freed[k].head != nullptr)
    {
        c.freed.takeAll (s.freed[k]);
        FreeBlock* block = c.freed.head;
        c.freed.head = block->next;
        if (--c.freed.count == 0)
            c.freed.tail = nullptr;
        return block;
    }
    if (std::size_t (s.chunkEnd - s.chunk) < bytes)
    {
        // What is left of the old chunk is less than one block of this size, and is dropped.
        auto* fresh = static_cast<char*> (std::malloc (chunkBytes));
        if (fresh == nullptr)
            throw std::bad_alloc();
        s.chunk = fresh;
        s.chunkEnd = fresh + chunkBytes;
        s.reserved += chunkBytes;
    }
    const std::size_t available = std::size_t (s.chunkEnd - s.chunk);
    const std::size_t range = cache.handedBack ? bytes : (available < rangeBytes ? available : rangeBytes) / bytes * bytes;
    char* block = s.chunk;
    s.chunk += range;
    c.fresh = block + bytes;
    c.freshEnd = block + range;
    return block;
}

// A thread list over its limit goes to the store whole.
[[gnu::noinline]] void spill (std::size_t k) noexcept
{
    Store& s = store();
    const std::lock_guard<std::mutex> hold (s.lock);
    s.freed[k].takeAll (cache.classes[k].freed);
}
} // namespace

void* allocate (std::size_t size)
{
    if (! pooling || size > maxSize)
        return ::operator new (size);
    const std::size_t k = classOf (size);
    ThreadClass& c = cache.classes[k];
    if (FreeBlock* block = c.freed.head)
    {
        c.freed.head = block->next;
        if (--c.freed.count == 0)
            c.freed.tail = nullptr;
        return block;
    }
    if (c.fresh != c.freshEnd)
    {
        char* block = c.fresh;
        c.fresh += blockBytes (k);
        return block;
    }
    return refill (k);
}

void release (void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (! pooling || size > maxSize)
    {
        ::operator delete (block);
        return;
    }
    const std::size_t k = classOf (size);
    if (! cache.handsBackAtExit || cache.handedBack) [[unlikely]]
    {
        if (cache.handedBack)
        {
            releaseToStore (static_cast<FreeBlock*> (block), k);
            return;
        }
        registerHandBack();
    }
    List& list = cache.classes[k].freed;
    list.push (static_cast<FreeBlock*> (block));
    if (list.count * blockBytes (k) > threadListLimitBytes)
        spill (k);
}

std::size_t reservedBytes() noexcept
{
    if (! pooling)
        return 0;
    Store& s = store();
    const std::lock_guard<std::mutex> hold (s.lock);
    return s.reserved;
}

bool isPooling() noexcept
{
    return pooling;
}
} // namespace small_block_pool
