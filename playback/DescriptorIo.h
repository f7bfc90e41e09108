#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

// Whole reads and writes on a file descriptor (a pipe): each goes on after an interrupted
// call and short transfers, and fails when the other end has gone or on an error.
namespace descriptorio
{
inline bool readFully (int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*> (data);
    while (size > 0)
    {
        const auto got = ::read (fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t> (got);
    }
    return true;
}

inline bool writeFully (int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t> (written);
    }
    return true;
}
} // namespace descriptorio
