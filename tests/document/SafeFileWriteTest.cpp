#include "DocumentTestSupport.h"

#include "document/storage/SafeFileWrite.h"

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
