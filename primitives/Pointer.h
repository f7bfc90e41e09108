#pragma once

#include <cstdint>
#include <utility>

namespace prim
{
// Reference-counted ownership of one object. A Pointer is a strong reference: the object
// lives while at least one strong reference holds it and is deleted (through its virtual
// destructor, when it has one) when the last goes. A Pointer::Weak refers to the same
// object without keeping it alive and reads null once it is gone. Strong and weak
// references share one control block, which lives until the last reference of either
// kind is released. Not synchronised: keep all references to one object on one thread
// at a time.
template <class T>
class Pointer
{
    struct Block
    {
        std::int32_t blockReferences;  // strong and weak
        std::int32_t strongReferences; // those that keep the object alive
        T* object;                     // null once the object is destroyed
    };

public:
    class Weak;

    Pointer() noexcept = default;

    // Takes ownership of object (which may be null).
    explicit Pointer (T* object) { reset (object); }

    Pointer (const Pointer& other) noexcept : block (other.block), raw (other.raw)
    {
        retain();
    }

    Pointer (Pointer&& other) noexcept
        : block (std::exchange (other.block, nullptr)), raw (std::exchange (other.raw, nullptr))
    {
    }

    Pointer& operator= (const Pointer& other) noexcept
    {
        if (block != other.block)
        {
            release();
            block = other.block;
            raw = other.raw;
            retain();
        }
        return *this;
    }

    Pointer& operator= (Pointer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            block = std::exchange (other.block, nullptr);
            raw = std::exchange (other.raw, nullptr);
        }
        return *this;
    }

    ~Pointer() { release(); }

    // Releases the current object, then owns object with a new control block when it is
    // not null. Nothing happens when object is the one already held.
    void reset (T* object = nullptr)
    {
        if (object != nullptr && object == raw)
            return;
        release();
        if (object != nullptr)
        {
            block = new Block { 1, 1, object };
            raw = object;
        }
    }

    T* get() const noexcept { return raw; }
    T* operator->() const noexcept { return raw; }
    T& operator*() const noexcept { return *raw; }
    explicit operator bool() const noexcept { return raw != nullptr; }

    // Number of strong references to the held object; 0 when nothing is held.
    std::int32_t strongReferenceCount() const noexcept { return block != nullptr ? block->strongReferences : 0; }

private:
    void retain() noexcept
    {
        if (block != nullptr)
        {
            ++block->blockReferences;
            ++block->strongReferences;
        }
    }

    void release() noexcept
    {
        raw = nullptr;
        Block* const b = std::exchange (block, nullptr);
        if (b == nullptr)
            return;
        if (--b->strongReferences == 0)
        {
            T* const object = std::exchange (b->object, nullptr);
            delete object;
        }
        releaseBlock (b);
    }

    static void releaseBlock (Block* b) noexcept
    {
        if (--b->blockReferences == 0)
            delete b;
    }

    Block* block = nullptr;
    T* raw = nullptr;
};

// A reference to the object of a Pointer that does not keep it alive.
template <class T>
class Pointer<T>::Weak
{
public:
    Weak() noexcept = default;

    Weak (const Pointer& strong) noexcept : block (strong.block)
    {
        retain();
    }

    Weak (const Weak& other) noexcept : block (other.block)
    {
        retain();
    }

    Weak& operator= (const Weak& other) noexcept
    {
        if (block != other.block)
        {
            release();
            block = other.block;
            retain();
        }
        return *this;
    }

    ~Weak() { release(); }

    // The object, or null when nothing is referred to or the object has been destroyed.
    T* get() const noexcept { return block != nullptr ? block->object : nullptr; }

    void release() noexcept
    {
        if (Block* const b = std::exchange (block, nullptr))
            Pointer::releaseBlock (b);
    }

private:
    void retain() noexcept
    {
        if (block != nullptr)
            ++block->blockReferences;
    }

    Block* block = nullptr;
};
} // namespace prim
