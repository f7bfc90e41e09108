#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// The bytes a saving archive writes its fields into: a growing array like a vector of bytes,
// but room at the end is taken without being zeroed first, and a few bytes are appended
// without a call into the library. A save appends millions of short fields, so both count.
class ArchiveBytes
{
public:
    ArchiveBytes() noexcept = default;
    ~ArchiveBytes() { std::free (start); }

    ArchiveBytes (const ArchiveBytes&) = delete;
    ArchiveBytes& operator= (const ArchiveBytes&) = delete;

    ArchiveBytes (ArchiveBytes&& other) noexcept
        : start (std::exchange (other.start, nullptr)),
          finish (std::exchange (other.finish, nullptr)),
          limit (std::exchange (other.limit, nullptr))
    {
    }

    ArchiveBytes& operator= (ArchiveBytes&& other) noexcept
    {
        if (this != &other)
        {
            std::free (start);
            start = std::exchange (other.start, nullptr);
            finish = std::exchange (other.finish, nullptr);
            limit = std::exchange (other.limit, nullptr);
        }

        return *this;
    }

    size_t size() const noexcept { return size_t (finish - start); }
    size_t capacity() const noexcept { return size_t (limit - start); }
    bool empty() const noexcept { return finish == start; }

    std::uint8_t* data() noexcept { return start; }
    const std::uint8_t* data() const noexcept { return start; }
    std::uint8_t* begin() noexcept { return start; }
    std::uint8_t* end() noexcept { return finish; }
    const std::uint8_t* begin() const noexcept { return start; }
    const std::uint8_t* end() const noexcept { return finish; }

    std::uint8_t& operator[] (size_t i) noexcept { return start[i]; }
    const std::uint8_t& operator[] (size_t i) const noexcept { return start[i]; }
    std::uint8_t& back() noexcept { return finish[-1]; }

    // Forgets the bytes, keeping the room.
    void clear() noexcept { finish = start; }

    // Forgets the last count bytes (at most size()).
    void dropLast (size_t count) noexcept { finish -= count; }

    // Makes count more bytes at the end and returns the first of them; their values are
    // left to the caller to write.
    std::uint8_t* extend (size_t count)
    {
        if (size_t (limit - finish) < count)
            grow (count);

        std::uint8_t* at = finish;
        finish += count;
        return at;
    }

    void push_back (std::uint8_t byte)
    {
        if (finish == limit)
            grow (1);

        *finish++ = byte;
    }

    void append (const void* bytes, size_t count)
    {
        if (count > 0)
            std::memcpy (extend (count), bytes, count);
    }

    // Inserts count bytes of value at offset at (at most size()), moving the bytes after it.
    void insert (size_t at, size_t count, std::uint8_t value)
    {
        if (count == 0)
            return;

        const size_t after = size() - at;
        extend (count);
        std::memmove (start + at + count, start + at, after);
        std::memset (start + at, value, count);
    }

    void reserve (size_t bytes)
    {
        if (bytes > capacity())
            reallocate (bytes);
    }

private:
    void grow (size_t count)
    {
        const size_t needed = size() + count;
        size_t larger = capacity() * 2;

        if (larger < needed)
            larger = needed;

        if (larger < 256)
            larger = 256;

        reallocate (larger);
    }

    void reallocate (size_t bytes)
    {
        const size_t used = size();
        auto* moved = static_cast<std::uint8_t*> (std::realloc (start, bytes));

        if (moved == nullptr)
            throw std::bad_alloc();

        start = moved;
        finish = moved + used;
        limit = moved + bytes;
    }

    std::uint8_t* start = nullptr;
    std::uint8_t* finish = nullptr;
    std::uint8_t* limit = nullptr;
};
