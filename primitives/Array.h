#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace prim
{
// A growable array whose block always holds capacityFor (size()) elements: the exact count
// up to two, then the next power of two from four on. The capacity is not stored; it
// follows from the count, so growing one element at a time reallocates only when the
// count passes a power of two. Every slot of the block beyond the count holds a
// default-made element.
template <class T>
class Array
{
public:
    // The largest count the capacity rule can serve: one more would need a block of 2^31.
    static constexpr std::int32_t maximumSize = std::int32_t (1) << 30;

    Array() noexcept = default;

    explicit Array (std::int32_t count)
    {
        if (count > 0 && resize (count) == nullptr)
            throw std::bad_alloc();
    }

    Array (const Array& other)
    {
        copyFrom (other);
    }

    Array (Array&& other) noexcept
        : block (std::move (other.block)), count (std::exchange (other.count, 0))
    {
    }

    Array& operator= (const Array& other)
    {
        if (this != &other)
        {
            Array copy (other);
            swap (copy);
        }
        return *this;
    }

    Array& operator= (Array&& other) noexcept
    {
        if (this != &other)
        {
            block = std::move (other.block);
            count = std::exchange (other.count, 0);
        }
        return *this;
    }

    ~Array() = default;

    // Capacity of the block for n elements: n up to 2, else the smallest power of two
    // from 4 up that is at least n; 0 for n <= 0 and for counts whose block would need
    // 2^31 elements or more.
    static constexpr std::int32_t capacityFor (std::int32_t n) noexcept
    {
        if (n <= 2)
            return n > 0 ? n : 0;
        if (n > maximumSize)
            return 0;
        std::int32_t capacity = 4;
        while (capacity < n)
            capacity *= 2;
        return capacity;
    }

    // Sets the count to n and returns the element block (null when n <= 0). Elements up to
    // min(old count, n) keep their values; new ones are default-made. When the new block
    // cannot be had (a count beyond maximumSize or a failed allocation) the array stays as
    // it was and the result is null.
    T* resize (std::int32_t n)
    {
        if (n == count)
            return data();
        if (n <= 0)
        {
            clear();
            return nullptr;
        }
        const std::int32_t oldCapacity = capacityFor (count);
        const std::int32_t newCapacity = capacityFor (n);
        if (newCapacity == 0)
            return nullptr;
        if (newCapacity == oldCapacity)
        {
            // Same block: dropped elements go back to their default state.
            for (std::int32_t i = n; i < count; ++i)
                block[i] = T();
            count = n;
            return data();
        }
        std::unique_ptr<T[]> newBlock (new (std::nothrow) T[std::size_t (newCapacity)]());
        if (newBlock == nullptr)
            return nullptr;
        const std::int32_t kept = count < n ? count : n;
        for (std::int32_t i = 0; i < kept; ++i)
            std::swap (newBlock[i], block[i]);
        block = std::move (newBlock);
        count = n;
        return data();
    }

    // Frees the block; the array is empty with a null block.
    void clear() noexcept
    {
        block.reset();
        count = 0;
    }

    // Appends a copy of value; false (and no change) when the array cannot grow. value may
    // be an element of this array: it is copied before growing can move it to a new block.
    bool add (const T& value)
    {
        T copy (value);
        if (resize (count + 1) == nullptr)
            return false;
        block[count - 1] = std::move (copy);
        return true;
    }

    std::int32_t size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    T* data() noexcept { return block.get(); }
    const T* data() const noexcept { return block.get(); }

    // Element access; the index must lie in [0, size()).
    T& operator[] (std::int32_t i) noexcept
    {
        assert (i >= 0 && i < count);
        return block[i];
    }

    const T& operator[] (std::int32_t i) const noexcept
    {
        assert (i >= 0 && i < count);
        return block[i];
    }

    T& last() noexcept { return (*this)[count - 1]; }
    const T& last() const noexcept { return (*this)[count - 1]; }

    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + count; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + count; }

    bool contains (const T& value) const
    {
        for (const T& element : *this)
            if (element == value)
                return true;
        return false;
    }

    void swap (Array& other) noexcept
    {
        std::swap (block, other.block);
        std::swap (count, other.count);
    }

private:
    void copyFrom (const Array& other)
    {
        if (other.count == 0)
            return;
        if (resize (other.count) == nullptr)
            throw std::bad_alloc();
        for (std::int32_t i = 0; i < count; ++i)
            block[i] = other.block[i];
    }

    std::unique_ptr<T[]> block;
    std::int32_t count = 0;
};
} // namespace prim
