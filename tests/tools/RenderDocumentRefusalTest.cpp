// render-document on documents of scores that claim far more than they hold (built here, each
// under 1 MB): the tool refuses each with exit 2 and a message that names the file and what
// it claims, not only that the document could not be loaded.

#include "support/HostileDocuments.h"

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
