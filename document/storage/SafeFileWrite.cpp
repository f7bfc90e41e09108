#include "document/storage/SafeFileWrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <random>

namespace SafeFileWrite
{
namespace
{
constexpr size_t bufferSize = 16384;

// Makes the file's bytes durable; the stream's flush only hands them to the system.
bool syncToDisk (const juce::File& file)
{
    auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    auto ok = ::fsync (fd) == 0;
    return ::close (fd) == 0 && ok;
}

// After the rename, the folder entry itself must reach the disk too.
void syncFolder (const juce::File& folder)
{
    auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
// The hidden temporary files of a target "NAME": ".NAME.save-" + 16 hexadecimal digits +
// ".tmp". A name of that form belongs to a save of that target and of no other file.
const juce::String tempMiddle = ".save-";
const juce::String tempEnd = ".tmp";
constexpr int tempDigits = 16;

bool isOwnTempName (const juce::String& name, const juce::String& targetName)
{
    const auto start = "." + targetName + tempMiddle;
    if (name.length() != start.length() + tempDigits + tempEnd.length() || ! name.startsWith (start)
        || ! name.endsWith (tempEnd))
        return false;
    return name.substring (start.length(), start.length() + tempDigits).containsOnly ("0123456789abcdef");
}

// A temporary file of the target that a live save holds no lock on was left by a save that
// was killed or lost its power: it is removed. The lock is taken without waiting; a save in
// progress (in this process or another) keeps its file.
void removeLeftTempFiles (const juce::File& folder, const juce::String& targetName)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (! isOwnTempName (file.getFileName(), targetName) || file.isSymbolicLink())
            continue;
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink (file.getFullPathName().toRawUTF8());
        ::close (fd);
    }
}

// Whether the name still refers to the file open as fd.
bool nameIsFile (const juce::File& file, int fd)
{
    struct stat byName {}, byHandle {};
    return ::stat (file.getFullPathName().toRawUTF8(), &byName) == 0 && ::fstat (fd, &byHandle) == 0
           && byName.st_dev == byHandle.st_dev && byName.st_ino == byHandle.st_ino;
}

// Creates a new temporary file for the target, locked (flock) through the descriptor it
// returns for as long as the save runs; -1 when none can be made.
//
// Another save's sweep (removeLeftTempFiles) may find the file between its creation and its
// lock, take the lock itself and remove it as left over. So the lock is taken first and the
// name checked after it: when the name no longer refers to the file locked, the file was
// swept, and a new one is made. Once locked under its name, no sweep can take it.
int createLockedTempFile (const juce::File& folder, const juce::String& targetName, juce::File& temp)
{
    static std::mutex generatorLock;
    static std::mt19937_64 generator { std::random_device {}() };
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        std::uint64_t n;
        {
            const std::lock_guard<std::mutex> hold (generatorLock);
            n = generator();
        }
        temp = folder.getChildFile ("." + targetName + tempMiddle + juce::String::toHexString ((juce::int64) n).paddedLeft ('0', tempDigits)
                                    + tempEnd);
        const auto fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (::flock (fd, LOCK_EX) != 0)
        {
            ::close (fd);
            ::unlink (temp.getFullPathName().toRawUTF8());
            return -1;
        }
        if (! nameIsFile (temp, fd))
        {
            ::close (fd);
            continue;
        }
        return fd;
    }
    return -1;
}

// Closes the temporary file's lock when the save ends, however it ends.
struct LockHolder
{
    int fd = -1;
    LockHolder() = default;
    LockHolder (const LockHolder&) = delete;
    LockHolder& operator= (const LockHolder&) = delete;
    ~LockHolder()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

juce::Result replaceFile (const juce::File& target,
                          const std::function<bool (juce::OutputStream&)>& writeContent,
                          const juce::String& tempName)
{
    if (target == juce::File() || target.getParentDirectory() == target)
        return juce::Result::fail ("No folder to write into.");

    auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " does not exist.");

    if (target.isDirectory())
        return juce::Result::fail (target.getFullPathName() + " is a folder.");

    juce::File temp;
    LockHolder lock;

    if (tempName.isNotEmpty())
    {
        temp = folder.getChildFile (tempName);

        if (temp == target)
            return juce::Result::fail ("The temporary file cannot be the target.");

        temp.deleteFile();
    }
    else
    {
        // What an earlier save of this target left behind goes before this one writes.
        removeLeftTempFiles (folder, target.getFileName());
        lock.fd = createLockedTempFile (folder, target.getFileName(), temp);

        if (lock.fd < 0)
            return juce::Result::fail ("Could not create a temporary file in " + folder.getFullPathName() + ".");
    }

    auto failure = [&] (const juce::String& message) {
        temp.deleteFile();
        return juce::Result::fail (message);
    };

    {
        juce::FileOutputStream out (temp, bufferSize);

        if (! out.openedOk())
            return failure ("Could not create " + temp.getFullPathName() + ".");

        bool written = false;

        try
        {
            written = writeContent (out);
        }
        catch (...)
        {
            out.flush();
            temp.deleteFile();
            throw;
        }

        if (! written)
            return failure ("Could not write " + temp.getFullPathName() + ".");

        out.flush();

        if (out.getStatus().failed())
            return failure ("Could not write " + temp.getFullPathName() + ": " + out.getStatus().getErrorMessage());
    }

    if (! syncToDisk (temp))
        return failure ("Could not sync " + temp.getFullPathName() + ".");

    // rename() replaces the target in one step; the target never goes missing.
    if (! temp.replaceFileIn (target))
        return failure ("Could not replace " + target.getFullPathName() + ".");

    syncFolder (folder);
    return juce::Result::ok();
}

juce::Result replaceFile (const juce::File& target, const void* data, size_t size, const juce::String& tempName)
{
    return replaceFile (target, [&] (juce::OutputStream& out) { return size == 0 || out.write (data, size); }, tempName);
}
} // namespace SafeFileWrite
