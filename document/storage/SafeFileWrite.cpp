#include "document/storage/SafeFileWrite.h"

#include <fcntl.h>
#include <unistd.h>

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

    auto temp = tempName.isNotEmpty() ? folder.getChildFile (tempName)
                                      : folder.getNonexistentChildFile ("." + target.getFileName(), ".tmp", false);

    if (temp == target)
        return juce::Result::fail ("The temporary file cannot be the target.");

    temp.deleteFile();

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
