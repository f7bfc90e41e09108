// The web player's pages and addresses without a browser, and a page of hostile texts in a
// real headless browser (skipped where chromium is not installed; scripts/setup.sh
// installs it).

#include "document/ElementTrees.h"
#include "playback/WebPlayer.h"
#include "HeadlessChromium.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace webplayerpagestest
{
// The first page is compared whole, so any change to the markup shows up here. Its line ends are
// still plain newlines; they become CR LF only when the page is written to a file.
TEST (WebPlayerPages, MessagePageEscapesTitleAndMessage)
{
    EXPECT_EQ (WebPlayerPages::makeMessagePageText ("Ooops!", "This video link is missing a url."),
               "<!doctype html><html lang=en>\n<head>\n<meta charset=utf-8>\n<style>\nbody {font-family: sans-serif;}\n"
               "</style>\n<title>Ooops!</title>\n</head>\n<body>\n<h2>Ooops!</h2>\n<p>This video link is missing a url.</p>\n"
               "</body>\n</html>\n");
    // The characters <, >, " and & are replaced, while the single quotes around the address stay
    // as they are.
    const auto page = WebPlayerPages::makeMessagePageText ("A <b>\"T\"</b> & co", "The URL '<script>x()</script>' ");
    EXPECT_TRUE (page.contains ("<title>A &lt;b&gt;&quot;T&quot;&lt;/b&gt; &amp; co</title>")) << page;
    EXPECT_TRUE (page.contains ("<p>The URL '&lt;script&gt;x()&lt;/script&gt;' </p>")) << page;
    EXPECT_FALSE (page.contains ("<script")) << page;
}

TEST (WebPlayerPages, PagesAreWrittenWithCrLfIntoNewFiles)
{
    juce::TemporaryFile holder;
    // Only the temporary file's name is used, as a folder that does not exist yet; writing the
    // first page creates it.
    const auto folder = holder.getFile();
    const auto first = WebPlayerPages::writeMessagePage ("T", "M", folder);
    const auto second = WebPlayerPages::writeMessagePage ("T", "M", folder);
    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (second.existsAsFile());
    // The same title and message twice must still give two files, so that one page never
    // overwrites another.
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getFileExtension(), ".html");
    const auto text = first.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<!doctype html><html lang=en>\r\n<head>\r\n"));
    // With every CR LF pair taken out, a newline left over would be one written without its CR.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    // This variant is given no folder, so its page lies outside the one above and is deleted
    // separately.
    const auto url = WebPlayer::makeMessagePage ("T", "M");
    EXPECT_TRUE (url.isLocalFile());
    EXPECT_TRUE (url.getLocalFile().existsAsFile());
    url.getLocalFile().deleteFile();
    // The temporary file's own cleanup does not remove a folder that has something in it.
    folder.deleteRecursively();
    // A folder that cannot be made gives the empty file.
    EXPECT_EQ (WebPlayerPages::writeMessagePage ("T", "M", juce::File ("/proc/no/such/folder")), juce::File());
}

// A size below the minimum in one direction becomes the whole minimum, 50x400 giving 320x240, and
// one above the maximum becomes the whole maximum, 800x1081 giving 1920x1080. The end marker may
// be missing, and a marker without numbers gives the minimum. Only an address without the marker
// gives no size.
TEST (WebPlayerPages, FirstAddressAnnouncesTheSize)
{
    const struct
    {
        const char* address;
        int width, height; // 0: nothing announced
    } cases[] = {
        { "https://x.com/p#videoinfo50x400endvideoinfo", 320, 240 },
        { "https://x.com/p#videoinfo2000x500endvideoinfo", 1920, 1080 },
        { "https://x.com/p#videoinfo800x600endvideoinfo", 800, 600 },
        { "https://x.com/p#videoinfo640x360", 640, 360 },
        { "https://x.com/p#videoinfo1920x1080endvideoinfo", 1920, 1080 },
        { "https://x.com/p#videoinfo800x1081endvideoinfo", 1920, 1080 },
        { "https://x.com/p#videoinfoendvideoinfo", 320, 240 },
        { "https://x.com/p#videoinfo", 320, 240 },
        { "https://x.com/p", 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto size = WebPlayerPages::getAnnouncedSize (c.address);
        EXPECT_EQ (size.has_value(), c.width != 0) << c.address;
        // A missing size turns into the point 0, 0, which is what the last row holds, so one
        // comparison serves every row.
        EXPECT_EQ (size.value_or (juce::Point<int>()), juce::Point<int> (c.width, c.height)) << c.address;
    }
}

juce::ValueTree assignmentAllowing (bool multiple)
{
    auto assignment = AssignmentData::make();
    assignment.setProperty (CloudKeys::allowMultiSubmission, multiple, nullptr);
    return assignment;
}

TEST (WebPlayerPages, LimitsHoldForStudentsInSingleSubmissionAssignments)
{
    EXPECT_TRUE (WebPlayerPages::arePlaybackLimitsActive (1, assignmentAllowing (false)));
    // An assignment that was never given the property counts as allowing a single submission.
    EXPECT_TRUE (WebPlayerPages::arePlaybackLimitsActive (1, AssignmentData::make()));
    EXPECT_FALSE (WebPlayerPages::arePlaybackLimitsActive (1, assignmentAllowing (true)));
    // Without an assignment, or with a tree of another type, no limits hold even for role 1.
    EXPECT_FALSE (WebPlayerPages::arePlaybackLimitsActive (1, {}));
    EXPECT_FALSE (WebPlayerPages::arePlaybackLimitsActive (1, juce::ValueTree ("CourseData")));
    for (int role : { 0, 2, 4, 8 })
        EXPECT_FALSE (WebPlayerPages::arePlaybackLimitsActive (role, assignmentAllowing (false))) << role;
}

TEST (WebPlayerPages, StreamingAudioAddressesEncodeEveryPart)
{
    // The limit, pausing and limitsActive keep their defaults here, which appear in the address as
    // -1, 1 and teacher=1.
    WebPlayerPages::StreamingAudioRequest plain;
    plain.mediaPlayerBase = "https://cloud.example.com/media-player/";
    plain.userUuid = "u1";
    plain.course = "c1";
    plain.assignmentSet = "s2";
    plain.document = "d3";
    plain.unique = "q4";
    plain.mediaId = "m5";
    plain.title = "Song";

    auto limited = plain;
    limited.playbackLimit = 3;
    limited.canPause = false;
    // The teacher parameter is the reverse of this flag: active limits give teacher=0.
    limited.limitsActive = true;

    auto noCourse = plain;
    // An empty course is enough to turn the set, document and unique parts into "undefined" as
    // well, although those three are still filled in.
    noCourse.course = {};

    // Each text holds characters that would change the address if left as they are: a slash would
    // add a path segment, # would start a fragment, and & would start a new parameter.
    auto hostile = plain;
    hostile.title = "A#1 & teacher=1/x?y";
    hostile.mediaId = "../m";
    hostile.userUuid = "u/../v";

    const struct
    {
        // A reference, so the requests above must outlive this table.
        const WebPlayerPages::StreamingAudioRequest& request;
        const char* address;
    } cases[] = {
        { plain, "https://cloud.example.com/media-player/u1/c1/s2-d3-q4/m5/-1/1/0?title=Song&teacher=1" },
        { limited, "https://cloud.example.com/media-player/u1/c1/s2-d3-q4/m5/3/0/0?title=Song&teacher=0" },
        { noCourse, "https://cloud.example.com/media-player/u1/undefined/undefined-undefined-undefined/m5/-1/1/0?title=Song&teacher=1" },
        { hostile, "https://cloud.example.com/media-player/u%2F..%2Fv/c1/s2-d3-q4/..%2Fm/-1/1/0?title=A%231%20%26%20teacher%3D1%2Fx%3Fy&teacher=1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WebPlayerPages::makeStreamingAudioAddress (c.request), juce::String (c.address));

    // Read back as an address, it has just the two parameters, and the "teacher=1" inside the
    // title stays part of the title.
    const juce::URL url (WebPlayerPages::makeStreamingAudioAddress (hostile));
    EXPECT_EQ (url.getParameterNames(), (juce::StringArray { "title", "teacher" }));
    EXPECT_EQ (url.getParameterValues()[1], "1");
    EXPECT_EQ (url.getParameterValues()[0], hostile.title);
}

TEST (WebPlayerPages, HostileTextsRunNoScriptInABrowser)
{
    const auto chromium = findInstalledProgram ("chromium");
    if (chromium == juce::File())
        GTEST_SKIP() << "chromium is not installed";

    // The value is put together only when the script runs, so finding data-ran="yes" in the page
    // means it ran, not that its source text is there.
    const char* const script = "<script>document.documentElement.setAttribute('data-ran', 'y'+'es')</script>";
    juce::TemporaryFile folderHolder;
    const auto page = WebPlayerPages::writeMessagePage (
        juce::String ("Ooops!") + script,
        "The URL 'https://evil.example/\"><img src=x onerror=\"document.documentElement.setAttribute('data-ran','yes')\">"
            + juce::String (script) + "' is not a valid link to a YouTube or Vimeo video.\n",
        folderHolder.getFile());
    ASSERT_TRUE (page.existsAsFile());

    const auto dom = dumpDomInHeadlessChromium (chromium, juce::URL (page).toString (false));
    // Removed before the checks, because a failing assertion leaves the test at once.
    folderHolder.getFile().deleteRecursively();

    // An empty dump would pass the three checks for absent text, so the page must first be shown
    // to have loaded.
    ASSERT_TRUE (dom.contains ("<h2>")) << dom;
    EXPECT_FALSE (dom.contains ("data-ran=\"yes\"")) << dom;
    EXPECT_FALSE (dom.contains ("<script")) << dom;
    EXPECT_FALSE (dom.contains ("<img")) << dom;
    EXPECT_TRUE (dom.contains ("&lt;script&gt;document.documentElement")) << dom;
}
} // namespace webplayerpagestest

namespace webplayerpagestest
{
TEST (WebPlayerPages, OnlyTheBrowsersChildProcessIsProtected)
{
    // This test program runs as itself, not as the browser's child: nothing changes.
    const auto before = std::signal (SIGTERM, SIG_DFL);
    EXPECT_FALSE (protectWebBrowserChildProcess());
    // signal returns the handler it replaces. The default was set above, so getting it back means
    // the call between did not touch it, and the same line restores the former handler.
    EXPECT_EQ (std::signal (SIGTERM, before), SIG_DFL);

    // The framework starts its child with its flag, the two pipes and perhaps a user agent.
    const char* child[] = { "veltrana", "--juce-gtkwebkitfork-child", "7", "9" };
    const char* application[] = { "veltrana", "lesson.vlt" };
    EXPECT_TRUE (isWebBrowserChildProcess (4, child));
    EXPECT_FALSE (isWebBrowserChildProcess (2, application));
    // The flag is in the array but beyond the given count, so it must not be looked at.
    EXPECT_FALSE (isWebBrowserChildProcess (1, child));
}
} // namespace webplayerpagestest
