// render-document on documents of scores that claim far more than they hold (built here, each
// under 1 MB): the tool refuses each with exit 2 and a message that names the file and what
// it claims, not only that the document could not be loaded.

#include "support/HostileDocuments.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

TEST (RenderDocumentRefusals, EachHostileDocumentIsRefusedNamingWhatItClaims)
{
    const juce::File tool (VELTRANA_RENDER_DOCUMENT);
    ASSERT_TRUE (tool.existsAsFile());
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& hostile : hostilefiles::hostileDocuments())
    {
        SCOPED_TRACE (hostile.name);
        const auto bytes = hostile.make();
        const juce::File file = folder.getFile().getChildFile (juce::String (hostile.name) + ".vlt");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { tool.getFullPathName(), file.getFullPathName() },
                                    juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const juce::String output = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (120000));
        EXPECT_EQ (process.getExitCode(), 2u) << output;
        EXPECT_TRUE (output.contains (file.getFullPathName() + ":0: Could not load Veltrana3 document. The score at byte "))
            << output;
        EXPECT_TRUE (output.contains (hostile.refusal)) << output;
    }
    folder.getFile().deleteRecursively();
}

// A document of the previous generation opens in render-document as the program converts it,
// and in vlt-dump --resave; one whose text is beyond what its file may cost is refused by
// both, naming what exceeded what, and nothing is written.
TEST (RenderDocumentRefusals, OlderDocumentsAreConvertedOrRefusedNamingWhatExceededWhat)
{
    const juce::File renderDocument (VELTRANA_RENDER_DOCUMENT), vltDump (VELTRANA_VLT_DUMP);
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto run = [] (const juce::StringArray& command, juce::String& output)
    {
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        output = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (120000));
        return process.getExitCode();
    };
    struct Row
    {
        int characters;
        bool converts;
    };
    for (const Row row : { Row { 400, true }, Row { 1 << 20, false } })
    {
        SCOPED_TRACE (row.characters);
        const auto bytes = hostilefiles::oldDocumentWithQuestionText (row.characters);
        const juce::File file = folder.getFile().getChildFile ("question-" + juce::String (row.characters) + ".vl2");
        const juce::File resaved = file.withFileExtension (".vlt");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        juce::String areas, dumped;
        const auto rendered = run ({ renderDocument.getFullPathName(), file.getFullPathName(), "--areas" }, areas);
        const auto resave = run ({ vltDump.getFullPathName(), "--resave", file.getFullPathName(), resaved.getFullPathName() },
                                 dumped);

        if (row.converts)
        {
            EXPECT_EQ (rendered, 0u) << areas;
            // The question's glyphs are laid out, one per character ("a" is U+0061).
            int glyphs = 0;
            for (const auto& line : juce::StringArray::fromLines (areas))
                if (line.contains ("U+0061"))
                    ++glyphs;
            EXPECT_EQ (glyphs, row.characters) << areas;
            EXPECT_EQ (resave, 0u) << dumped;
            EXPECT_TRUE (resaved.existsAsFile());
            continue;
        }

        const juce::String refusal = ": Could not load Veltrana2 document. The text of a question needs 1,048,576 "
                                     "characters of text, more than the ";
        EXPECT_EQ (rendered, 2u) << areas;
        EXPECT_TRUE (areas.contains (file.getFullPathName() + ":0" + refusal)) << areas;
        EXPECT_EQ (resave, 2u) << dumped;
        EXPECT_TRUE (dumped.contains (file.getFullPathName() + refusal)) << dumped;
        EXPECT_FALSE (resaved.exists());
        EXPECT_FALSE (areas.contains ("0 MiB") || dumped.contains ("0 MiB"));
    }
    folder.getFile().deleteRecursively();
}

// An older document holding pictures past what any picture may take, one refused by its
// header (7000 x 5000 pixels) and one by its scans (6000 x 4000, its scans repeated): each is
// laid out at the picture's size fitted to the text width, a box of that size says why in its
// place, and the text around them opens.
TEST (RenderDocumentRefusals, OlderPicturesPastWhatTheyMayTakeAreBoxesOfTheirSizeSayingWhy)
{
    const juce::File renderDocument (VELTRANA_RENDER_DOCUMENT);
    const juce::TemporaryFile file (".vl2");
    const auto bytes = hostilefiles::oldDocumentWithPicturesBetweenText (
        { hostilefiles::progressiveJpegClaiming (7000, 5000), hostilepictures::repeatedScanJpeg (6000, 4000, 65000) });
    ASSERT_TRUE (file.getFile().replaceWithData (bytes.data(), bytes.size()));

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { renderDocument.getFullPathName(), file.getFile().getFullPathName(), "--areas" },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const juce::String areas = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (120000));
    ASSERT_EQ (process.getExitCode(), 0u) << areas;

    const struct
    {
        int width, height;
        juce::String words;
    } pictures[] = {
        { 7000, 5000, "\"Picture not shown: picture of 7000 by 5000 pixels is larger than 16384 pixels on a side or 24 million "
                      "pixels. Use a smaller picture.\"" },
        { 6000, 4000, "\"Picture not shown: picture of 6000 by 4000 pixels in " },
    };
    juce::StringArray imageLines;
    juce::String text;
    for (const auto& line : juce::StringArray::fromLines (areas))
    {
        if (line.contains ("Veltrana2ImageArea"))
            imageLines.add (line.trim());
        if (const auto at = line.indexOf (" U+"); at >= 0)
            text << juce::String::charToString ((juce::juce_wchar) line.substring (at + 3).getHexValue32());
    }
    EXPECT_TRUE (text.contains ("before")) << areas;
    EXPECT_TRUE (text.contains ("after")) << areas;
    ASSERT_EQ (imageLines.size(), 2) << areas;
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (imageLines[i]);
        const auto& picture = pictures[i];
        // "Veltrana2ImageArea left top width height box left top width height "words""
        const auto fields = juce::StringArray::fromTokens (imageLines[i].upToFirstOccurrenceOf ("\"", false, false), " ", "");
        ASSERT_GE (fields.size(), 10);
        const float height = 650.0f * float (picture.height) / float (picture.width);
        EXPECT_NEAR (fields[3].getFloatValue(), 650.0f, 0.01f) << "the text width";
        EXPECT_NEAR (fields[4].getFloatValue(), height, 0.01f) << "the picture's height at that width";
        EXPECT_EQ (fields[5], "box");
        EXPECT_EQ (fields[6], fields[1]);
        EXPECT_EQ (fields[7], fields[2]);
        EXPECT_NEAR (fields[8].getFloatValue(), 650.0f, 0.01f);
        EXPECT_NEAR (fields[9].getFloatValue(), height, 0.01f);
        EXPECT_TRUE (imageLines[i].contains (picture.words));
    }
}
