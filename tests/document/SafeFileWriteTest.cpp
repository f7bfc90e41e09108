#include "DocumentTestSupport.h"

#include "document/storage/SafeFileWrite.h"

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace doctest;

TEST (SafeFileWrite, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    TempFolder temp;
    auto target = temp.folder.getChildFile ("a.vlt");
    ASSERT_TRUE (target.replaceWithText ("old"));

    ASSERT_TRUE (SafeFileWrite::replaceFile (target, "new content", 11).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new content");
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A new file, and a named temporary file in the same folder.
    auto fresh = temp.folder.getChildFile ("b.vlt");
    ASSERT_TRUE (SafeFileWrite::replaceFile (fresh, "b", 1, "b.tmp").wasOk());
    EXPECT_EQ (fresh.loadFileAsString(), "b");
    EXPECT_FALSE (temp.folder.getChildFile ("b.tmp").exists());
}

TEST (SafeFileWrite, AWriteFailingAtAnyByteKeepsTheOldFile)
{
    TempFolder temp;
    auto target = temp.folder.getChildFile ("doc.vlt");
    Document document;
    auto saved = saveBytes (document);
    ASSERT_TRUE (target.replaceWithData (saved.getData(), saved.getSize()));

    Document changed;
    changed.getRoot().setProperty ("exported", true, nullptr);
    auto changedSize = saveBytes (changed).getSize();

    for (size_t limit : { (size_t) 0, (size_t) 1, (size_t) 4, (size_t) 200, changedSize - 1 })
    {
        auto result = SafeFileWrite::replaceFile (target, [&] (juce::OutputStream& out) {
            FailingOutputStream failing (out, limit);
            return changed.saveToStream (failing).wasOk();
        }, "doc.tmp");

        EXPECT_TRUE (result.failed()) << limit;
        EXPECT_EQ (fileBytes (target), saved) << limit;
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << limit;
    }

    // An exception from the writer passes on, after the same clean-up.
    EXPECT_THROW (SafeFileWrite::replaceFile (target, [] (juce::OutputStream& out) -> bool {
        out.writeInt (7);
        throw DocumentSaveError ("memory block");
    }), DocumentSaveError);
    EXPECT_EQ (fileBytes (target), saved);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (SafeFileWrite, TargetsThatCannotBeWrittenFail)
{
    TempFolder temp;
    struct Case
    {
        const char* what;
        juce::File target;
    };
    const Case cases[] = {
        { "empty path", juce::File() },
        { "missing folder", temp.folder.getChildFile ("missing/a.vlt") },
        { "a folder as the target", temp.folder },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (SafeFileWrite::replaceFile (c.target, "x", 1).failed()) << c.what;

    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

namespace
{
juce::StringArray childNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

// A save killed while it writes leaves its hidden temporary file; the next save of the same
// document removes it, and only it: files of other names, of other documents, and the
// temporary file of a save still running are kept.
TEST (SafeFileWrite, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    TempFolder temp;
    auto target = temp.folder.getChildFile ("doc.vlt");
    ASSERT_TRUE (target.replaceWithText ("old"));
    const juce::StringArray others { ".doc.vlt.tmp", ".doc.vlt.save-0123456789ABCDEF.tmp", ".doc.vlt.save-0123.tmp",
                                     ".doc.vlt2.save-0123456789abcdef.tmp", ".other.vlt.save-0123456789abcdef.tmp",
                                     "doc.vlt.save-0123456789abcdef.tmp", ".doc.vlt.save-0123456789abcdef.tmp.x" };
    for (const auto& name : others)
        ASSERT_TRUE (temp.folder.getChildFile (name).replaceWithText ("someone's"));
    const auto before = childNames (temp.folder);

    for (int killed = 0; killed < 2; ++killed)
    {
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            (void) SafeFileWrite::replaceFile (target, [] (juce::OutputStream& out) {
                out.writeString ("half of it");
                out.flush();
                ::kill (::getpid(), SIGKILL);
                return true;
            });
            _exit (0);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status));
    }
    // The second killed save removed what the first left, and left its own.
    EXPECT_EQ (childNames (temp.folder).size(), before.size() + 1) << childNames (temp.folder).joinIntoString (" ");
    EXPECT_EQ (target.loadFileAsString(), "old");

    // A save that runs while another save of the document writes keeps the other's file.
    juce::WaitableEvent writing, saved;
    juce::File runningTemp;
    std::thread running ([&] {
        EXPECT_TRUE (SafeFileWrite::replaceFile (target, [&] (juce::OutputStream& out) {
            for (const auto& f : temp.folder.findChildFiles (juce::File::findFiles, false, ".doc.vlt.save-*.tmp"))
                if (! others.contains (f.getFileName()))
                    runningTemp = f;
            writing.signal();
            saved.wait (10000);
            return out.writeString ("from the running save");
        }).wasOk());
    });
    ASSERT_TRUE (writing.wait (10000));
    EXPECT_TRUE (SafeFileWrite::replaceFile (target, "new", 3).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new");
    auto expected = before;
    expected.add (runningTemp.getFileName());
    expected.sort (false);
    EXPECT_EQ (childNames (temp.folder), expected);
    saved.signal();
    running.join();
    EXPECT_EQ (childNames (temp.folder), before);
    EXPECT_EQ (target.loadFileAsString(), "from the running save");
}

// Saves of one document racing each other: each save's sweep may meet another save's file
// at any moment of its making, and must never take it. Every save succeeds, writes to the
// file it locked, and leaves the target whole.
TEST (SafeFileWrite, RacingSavesNeverRemoveEachOthersFiles)
{
    TempFolder temp;
    auto target = temp.folder.getChildFile ("doc.vlt");
    ASSERT_TRUE (target.replaceWithText ("old"));
    constexpr int savers = 4, savesEach = 150;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < savers; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < savesEach; ++i)
            {
                const juce::String content = "save " + juce::String (t) + "." + juce::String (i);
                const auto result = SafeFileWrite::replaceFile (target, [&] (juce::OutputStream& out) {
                    return out.writeString (content);
                });
                if (result.failed())
                    ++failures;
            }
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_TRUE (target.loadFileAsString().startsWith ("save ")) << target.loadFileAsString();
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
