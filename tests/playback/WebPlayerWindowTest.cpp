// The web player with its real browser (webkit2gtk in a child process of this program):
// needs a display (Xvfb in CI). The sanitizer build leaves the browser out: its child would
// run the whole engine under the sanitizers' runtime.

#include "WindowEvents.h"
#include "app/AppServices.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "playback/WebPlayer.h"
#include "primitives/AlertDialogRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace webplayerwindowtest
{
class FakeMediaCloud : public NetworkManagerBase
{
public:
    juce::ValueTree getUserData() override { return user; }
    bool isSignedIn() override { return signedIn; }
    juce::String getMediaPlayerBaseUrl() const override { return mediaPlayerBase; }

    juce::ValueTree user { CloudKeys::userDataType };
    bool signedIn = true;
    juce::String mediaPlayerBase { "https://cloud.example.com/media-player/" };
};

// A web server on loopback that keeps the head (request line and headers) of every request
// and answers each with a small page; a request for "/hang..." it leaves open, unanswered,
// and one for "/moved/<rest>" it sends on to "/<rest>".
class HeadRecordingServer
{
public:
    HeadRecordingServer()
    {
        listener.createListener (0, "127.0.0.1");
        serving = std::thread ([this] {
            while (! stopping)
            {
                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
                if (client == nullptr)
                    return;
                std::string head;
                char c = 0;
                while (head.find ("\r\n\r\n") == std::string::npos && client->waitUntilReady (true, 5000) == 1
                       && client->read (&c, 1, true) == 1)
                    head += c;
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    heads.add (juce::String::fromUTF8 (head.data(), (int) head.size()));
                }
                if (head.rfind ("GET /hang", 0) == 0)
                {
                    unanswered.push_back (std::move (client));
                    continue;
                }
                if (head.rfind ("GET /moved/", 0) == 0)
                {
                    const auto rest = head.substr (11, head.find (' ', 11) - 11);
                    const auto moved = "HTTP/1.1 301 Moved Permanently\r\nLocation: /" + rest
                                       + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    client->write (moved.data(), (int) moved.size());
                    continue;
                }
                const std::string page = "<!doctype html><title>Served</title><p>Served</p>";
                const auto answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string (page.size())
                                    + "\r\nConnection: close\r\n\r\n" + page;
                client->write (answer.data(), (int) answer.size());
            }
        });
    }

    ~HeadRecordingServer()
    {
        stopping = true;
        listener.close();
        serving.join();
    }

    juce::String address (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
    }

    juce::StringArray allHeads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return heads;
    }

    // The head of the first request whose request line begins with the text; empty while
    // there is none.
    juce::String headOf (const juce::String& requestLine) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& head : heads)
            if (head.startsWith (requestLine))
                return head;
        return {};
    }

private:
    juce::StreamingSocket listener;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    juce::StringArray heads;
    std::vector<std::unique_ptr<juce::StreamingSocket>> unanswered;
    std::thread serving;
};

struct WebPlayerWindow : ::testing::Test
{
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the browser's child process does not run under the sanitizers";
#endif
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        folder.createDirectory();
        cloud.user.setProperty (CloudKeys::uuid, "u1", nullptr);
        cloud.user.setProperty (CloudKeys::role, 4, nullptr);
    }

    void TearDown() override
    {
        player.reset();
        window.reset();
        folder.deleteRecursively();
    }

    WebPlayer& makePlayer()
    {
        WebPlayer::Services services;
        services.network = [this] { return &cloud; };
        services.showAlert = [this] (AlertDialogRecord record) { alerts.add (record.title + "|" + record.message + "|" + record.buttons[0]); };
        services.pageFolder = folder;
        player = std::make_unique<WebPlayer> (std::move (services));
        window = std::make_unique<juce::Component>();
        window->setBounds (0, 0, 1000, 800);
        window->addAndMakeVisible (*player);
        window->addToDesktop (0);
        window->setVisible (true);
        return *player;
    }

    // Runs the message loop until the condition holds or 30 seconds pass (the browser's
    // process starts slowly on a loaded machine).
    template <typename Condition>
    bool waitFor (Condition condition)
    {
        return pumpWindowEventsUntil (condition, 30000);
    }

    juce::TemporaryFile holder;
    juce::File folder { holder.getFile() };
    FakeMediaCloud cloud;
    juce::StringArray alerts;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<WebPlayer> player;
};

TEST_F (WebPlayerWindow, TheFirstPageSizesThePlayerAndLaterOnesDoNot)
{
    auto& web = makePlayer();
    EXPECT_EQ (web.getBounds().getWidth(), WebPlayer::initialWidth);
    EXPECT_EQ (web.getBounds().getHeight(), WebPlayer::initialHeight);
    const auto page = WebPlayerPages::writeMessagePage ("Sized", "A page", folder);
    web.loadUrl (juce::URL (juce::URL (page).toString (false) + "#videoinfo640x360endvideoinfo"));
    ASSERT_TRUE (waitFor ([&] { return web.hasTakenSize(); })) << "the browser never asked about the page";
    EXPECT_EQ (web.getWidth(), 640);
    EXPECT_EQ (web.getHeight(), 360);
    EXPECT_TRUE (web.isVisible());
    EXPECT_EQ (web.getBrowser()->getBounds(), juce::Rectangle<int> (0, 0, 640, 360));

    const int seen = web.getNumPagesAsked();
    web.loadUrl (juce::URL (juce::URL (page).toString (false) + "#videoinfo800x600endvideoinfo"));
    ASSERT_TRUE (waitFor ([&] { return web.getNumPagesAsked() > seen; }));
    EXPECT_EQ (web.getWidth(), 640);
    EXPECT_EQ (web.getHeight(), 360);
}

TEST_F (WebPlayerWindow, VideoLinksLoadTheirEmbedAddressOrAMessagePage)
{
    auto& web = makePlayer();
    web.playVideo (juce::URL());
    ASSERT_EQ (web.getPagesWritten().size(), 1u);
    const auto missing = web.getPagesWritten()[0];
    EXPECT_EQ (web.getNavigations()[0], juce::URL (missing).toString (true));
    EXPECT_TRUE (missing.loadFileAsString().contains ("<h2>Ooops!</h2>\r\n<p>This video link is missing a url.</p>"));

    web.playVideo (juce::URL ("https://example.com/<b>clip</b>"));
    ASSERT_EQ (web.getPagesWritten().size(), 2u);
    EXPECT_TRUE (web.getPagesWritten()[1].loadFileAsString().contains (
        "<p>The URL 'https://example.com/&lt;b&gt;clip&lt;/b&gt;' is not a valid link to a YouTube or Vimeo video.\r\n</p>"));

    web.playVideo (juce::URL ("https://www.youtube.com/watch?v=abc&t=9"));
    EXPECT_EQ (web.getNavigations()[2], "https://youtube.com/embed/abc?rel=0&autoplay=1");
    EXPECT_EQ (web.getPagesWritten().size(), 2u);

    // The player deletes its pages when it goes.
    player.reset();
    EXPECT_FALSE (missing.exists());
}

// An address that cannot be reached (a host that cannot resolve) shows the player's own page,
// written as UTF-8, in place of the framework's error text.
TEST_F (WebPlayerWindow, AnAddressThatCannotBeReachedShowsTheOwnMessagePage)
{
    auto& web = makePlayer();
    web.loadUrl (juce::URL ("https://player.no-such-host.invalid/embed/abc"));
    ASSERT_TRUE (waitFor ([&] { return ! web.getPagesWritten().empty() && web.getNumPagesAsked() >= 2; }))
        << web.getPagesAsked().joinIntoString ("\n");
    const auto page = web.getPagesWritten()[0];
    const auto pageAddress = juce::URL (page).toString (true);
    juce::StringArray asked { "https://player.no-such-host.invalid/embed/abc" };
    asked.add (pageAddress);
    EXPECT_EQ (web.getPagesAsked(), asked);
    EXPECT_EQ (web.getNavigations()[web.getNavigations().size() - 1], pageAddress);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (page.loadFileAsData (bytes));
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    EXPECT_TRUE (text.contains ("<meta charset=utf-8>")) << text;
    EXPECT_TRUE (text.contains ("<h2>Ooops!</h2>\r\n<p>The page could not be loaded: player.no-such-host.invalid cannot be "
                                "reached. Check the internet connection and try again.</p>"))
        << text;
    // Nothing else is shown after it.
    pumpWindowEventsUntil ([] { return false; }, 1000);
    EXPECT_EQ (web.getPagesWritten().size(), 1u);
    EXPECT_EQ (web.getNumPagesAsked(), 2);
}

TEST_F (WebPlayerWindow, StreamingAudioNeedsASignInAndSizesByTheLimits)
{
    Document lesson;
    Document studentCopy;
    auto single = AssignmentData::make();
    single.setProperty (CloudKeys::allowMultiSubmission, false, nullptr);
    studentCopy.setAssignmentInfo (CourseData::make(), single, { "c1", "s2", "d3" }, {}, {});
    studentCopy.setInstanceIdUnique ("q4");
    Document multipleCopy;
    auto multiple = AssignmentData::make();
    multiple.setProperty (CloudKeys::allowMultiSubmission, true, nullptr);
    multipleCopy.setAssignmentInfo (CourseData::make(), multiple, { "c1", "s2", "d3" }, {}, {});
    multipleCopy.setInstanceIdUnique ("q4");

    const struct
    {
        int role;
        Document* document;
        int height;
        const char* address;
    } cases[] = {
        { 4, &lesson, 236, "https://cloud.example.com/media-player/u1/undefined/undefined-undefined-undefined/m5/-1/1/0?title=Song%201&teacher=1" },
        { 4, &studentCopy, 236, "https://cloud.example.com/media-player/u1/c1/s2-d3-q4/m5/-1/1/0?title=Song%201&teacher=1" },
        { 1, &studentCopy, 160, "https://cloud.example.com/media-player/u1/c1/s2-d3-q4/m5/-1/1/0?title=Song%201&teacher=0" },
        { 1, &multipleCopy, 236, "https://cloud.example.com/media-player/u1/c1/s2-d3-q4/m5/-1/1/0?title=Song%201&teacher=1" },
        { 1, nullptr, 236, "https://cloud.example.com/media-player/u1/undefined/undefined-undefined-undefined/m5/-1/1/0?title=Song%201&teacher=1" },
    };
    auto& web = makePlayer();
    for (const auto& c : cases)
    {
        cloud.user.setProperty (CloudKeys::role, c.role, nullptr);
        web.playStreamingAudio (c.document, "m5", "Song 1", 0, true);
        EXPECT_EQ (web.getNavigations()[web.getNavigations().size() - 1], juce::String (c.address));
        EXPECT_EQ (web.getWidth(), 476);
        EXPECT_EQ (web.getHeight(), c.height) << c.address;
    }
    EXPECT_TRUE (alerts.isEmpty());

    cloud.signedIn = false;
    const int navigations = web.getNavigations().size();
    web.playStreamingAudio (&lesson, "m5", "Song 1", 2, false);
    EXPECT_EQ (web.getNavigations().size(), navigations);
    EXPECT_EQ (alerts, (juce::StringArray { "Streaming Audio|Please sign in to stream audio.|Ok" }));
}
// The page of a video service learns who embeds it from the Referer header: the player sends
// the embed address's own scheme and host with a video and nothing with other pages, and the
// browser's child process delivers it to the server.
TEST_F (WebPlayerWindow, VideoNavigationsSendTheirRefererAndOtherPagesNone)
{
    HeadRecordingServer server;
    cloud.mediaPlayerBase = server.address ("/media-player/");
    auto& web = makePlayer();
    // The header as the player sends it, or as the browser passes it on across a redirect
    // (as an address: with a "/" at the end).
    const juce::String origin = "http://127.0.0.1";
    const struct
    {
        std::function<void()> navigate;
        const char* requestLine;
        juce::StringArray referers; // empty: no Referer at all
    } cases[] = {
        { [&] { web.playEmbedAddress (juce::URL (server.address ("/embed/abc?autoplay=1"))); }, "GET /embed/abc?autoplay=1 ",
          { origin } },
        { [&] { web.playStreamingAudio (nullptr, "m5", "Song", 0, true); }, "GET /media-player/", {} },
        // A service that sends the embed address on to another one gets the header there too.
        { [&] { web.playEmbedAddress (juce::URL (server.address ("/moved/embed/def"))); }, "GET /embed/def ",
          { origin, origin + "/" } },
        { [&] { web.loadUrl (juce::URL (server.address ("/message"))); }, "GET /message ", {} },
    };
    for (const auto& c : cases)
    {
        c.navigate();
        ASSERT_TRUE (waitFor ([&] { return server.headOf (c.requestLine).isNotEmpty(); })) << c.requestLine << " never came";
        const auto head = server.headOf (c.requestLine);
        const bool sent = head.containsIgnoreCase ("\r\nReferer:");
        const auto referer = head.fromFirstOccurrenceOf ("\r\nReferer: ", false, false).upToFirstOccurrenceOf ("\r\n", false, false);
        EXPECT_EQ (sent, ! c.referers.isEmpty()) << head;
        if (sent && ! c.referers.isEmpty())
        {
            EXPECT_TRUE (c.referers.contains (referer)) << head;
        }
    }
    // The player keeps the video's own address; the placeholder never reached it.
    EXPECT_EQ (web.getNavigations()[0], server.address ("/embed/abc?autoplay=1"));
    EXPECT_EQ (web.getPagesAsked()[0], server.address ("/embed/abc?autoplay=1"));
}

// A page that is replaced while it still loads ends as cancelled, which is no failure to
// show: the page asked for next loads, and no error text takes its place.
TEST_F (WebPlayerWindow, APageReplacedWhileItLoadsGivesWayToTheNextOne)
{
    HeadRecordingServer server;
    auto& web = makePlayer();
    web.loadUrl (juce::URL (server.address ("/hang")));
    ASSERT_TRUE (waitFor ([&] { return server.headOf ("GET /hang ").isNotEmpty(); }))
        << "heads: " << server.allHeads().joinIntoString ("|") << " asked: " << web.getPagesAsked().joinIntoString ("|")
        << " navigations: " << web.getNavigations().joinIntoString ("|");
    web.playEmbedAddress (juce::URL (server.address ("/embed/next")));
    EXPECT_TRUE (waitFor ([&] { return server.headOf ("GET /embed/next ").isNotEmpty(); }));
    web.loadUrl (juce::URL (server.address ("/last")));
    EXPECT_TRUE (waitFor ([&] { return server.headOf ("GET /last ").isNotEmpty(); }));
    for (const auto& asked : web.getPagesAsked())
        EXPECT_FALSE (asked.startsWith ("data:")) << asked;
}

// A file of /proc, read to its end (such a file reports no size).
std::string readProcFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

// The fields of a process's or thread's stat file that follow its name ("state ppid ..."):
// the name may hold blanks and parentheses. Empty when there is no such file.
std::vector<std::string> statFieldsAfterName (const std::filesystem::path& statFile)
{
    const auto stat = readProcFile (statFile);
    const auto close = stat.rfind (')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream in (stat.substr (close + 1));
    for (std::string field; fields.size() < 2 && in >> field;)
        fields.push_back (field);
    return fields;
}

// The browser child processes of this process that have not ended.
std::set<int> runningBrowserChildren()
{
    std::set<int> children;
    const auto self = std::to_string (::getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        const auto fields = statFieldsAfterName (entry.path() / "stat");
        if (fields.size() < 2 || fields[0] == "Z" || fields[1] != self)
            continue;
        // The arguments, each ended by a zero byte.
        const auto arguments = readProcFile (entry.path() / "cmdline");
        if (arguments.find (std::string ("--juce-gtkwebkitfork-child") + '\0') != std::string::npos)
            children.insert (std::stoi (name));
    }
    return children;
}

// The window system hands the window numbers of a program that has gone to the next one
// that connects. A player made while an earlier player's browser waits to be deleted, the
// earlier child already ended, keeps its page when that browser goes: the earlier browser
// no longer names the later child's window. Two ways for the earlier child to end: its
// player closes and the child quits, or the child dies (killed) while its player is open,
// and the player closes after the next one is made; the program goes on in both.
TEST_F (WebPlayerWindow, ABrowserWhoseChildEndedLeavesTheNextPlayersWindowAlone)
{
    for (const bool childDies : { false, true })
    {
        SCOPED_TRACE (childDies ? "the child died" : "the player closed");
        HeadRecordingServer server;
        const auto before = runningBrowserChildren();
        auto& first = makePlayer();
        first.loadUrl (juce::URL (server.address ("/first")));
        ASSERT_TRUE (waitFor ([&] { return server.headOf ("GET /first ").isNotEmpty(); }));
        std::set<int> firstChild;
        for (int pid : runningBrowserChildren())
            if (before.count (pid) == 0)
                firstChild.insert (pid);
        ASSERT_EQ (firstChild.size(), 1u);
        const int child = *firstChild.begin();
        if (childDies)
        {
            ASSERT_EQ (::kill (child, SIGKILL), 0);
        }
        else
        {
            player.reset();
            window.reset();
        }
        ASSERT_TRUE (waitFor ([&] { return runningBrowserChildren().count (child) == 0; }));
        // Made at once, before the first browser is deleted (a moment of events follows its
        // child's end; the player of a child that died is still open).
        auto& second = makePlayer();
        ASSERT_TRUE (waitFor ([] { return WebPlayer::getNumRetiredBrowsers() == 0; }));
        second.loadUrl (juce::URL (server.address ("/second")));
        EXPECT_TRUE (waitFor ([&] { return server.headOf ("GET /second ").isNotEmpty(); }))
            << "the later player's page never loaded";
        player.reset();
        window.reset();
    }
}

// The state letters ("S" asleep, "R" running) of this process's threads of the name.
std::vector<std::string> threadStates (const std::string& name)
{
    std::vector<std::string> states;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        auto comm = readProcFile (entry.path() / "comm");
        while (! comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm != name)
            continue;
        const auto fields = statFieldsAfterName (entry.path() / "stat");
        if (! fields.empty())
            states.push_back (fields[0]);
    }
    return states;
}

// An open player whose page is quiet costs no processor time: the thread that reads its
// browser's messages sleeps until one comes, instead of asking again and again.
TEST_F (WebPlayerWindow, AnOpenPlayerWhosePageIsQuietLetsItsReaderSleep)
{
    HeadRecordingServer server;
    auto& web = makePlayer();
    web.loadUrl (juce::URL (server.address ("/quiet")));
    ASSERT_TRUE (waitFor ([&] { return server.headOf ("GET /quiet ").isNotEmpty() && web.getNumPagesAsked() > 0; }));
    // Looked at 50 times, the message loop going on in between: a reader that waits sleeps
    // each time but when a message has just come; one that asks again and again never does.
    int looks = 0, asleep = 0;
    for (int i = 0; i < 50; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        const auto states = threadStates ("Webview");
        ASSERT_EQ (states.size(), 1u) << "one reader, the open player's";
        ++looks;
        asleep += states.front() == "S" ? 1 : 0;
    }
    EXPECT_GE (asleep, looks / 2) << asleep << " of " << looks << " looks found the reader asleep";
}

// The browser's child process (this test program started with the framework's flag) ends
// when its parent's end of the command pipe closes without a word, as when the parent has
// died, rather than run on by itself.
TEST_F (WebPlayerWindow, ABrowserChildWhoseParentHasGoneEnds)
{
    int commands[2], answers[2];
    ASSERT_EQ (::pipe (commands), 0);
    ASSERT_EQ (::pipe (answers), 0);
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto commandFd = std::to_string (commands[0]), answerFd = std::to_string (answers[1]);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (commands[1]);
        ::close (answers[0]);
        ::execl (program.c_str(), program.c_str(), "--juce-gtkwebkitfork-child", commandFd.c_str(), answerFd.c_str(), nullptr);
        ::_exit (127);
    }
    ::close (commands[0]);
    ::close (answers[1]);
    // The parent goes away: its end of the command pipe closes.
    ::close (commands[1]);
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 300 && ended == 0; ++waited)
    {
        ended = ::waitpid (child, &status, WNOHANG);
        if (ended == 0)
            ::usleep (100000);
    }
    if (ended == 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
    }
    ::close (answers[0]);
    EXPECT_EQ (ended, child) << "the child ran on for 30 seconds";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
}

// The framework's browser waits for the message thread to handle each message of its child
// process, and deleting the browser waits for that reader: a player closed while its pages
// still talk must neither hang nor keep its browser for good, also after other players of
// the same process have come and gone (the last test of the file, so that a run of the
// whole suite in one process, as CI makes, meets it after the others).
TEST_F (WebPlayerWindow, PlayersClosedWhileTheirPagesLoadLetTheirBrowsersGoOnceQuiet)
{
    for (int round = 0; round < 4; ++round)
    {
        auto& web = makePlayer();
        const auto page = WebPlayerPages::writeMessagePage ("Closing", "A page " + juce::String (round), folder);
        web.loadUrl (juce::URL (juce::URL (page).toString (false) + "#videoinfo640x360endvideoinfo"));
        // The first round closes at once, the others while the browser asks about the page.
        const bool talked = round > 0 && waitFor ([&] { return web.getNumPagesAsked() > 0; });
        player.reset();
        // A browser that has talked to its page is retired, not deleted on the spot (the
        // first round's may not have started its child yet, nor a later one's on a machine
        // too loaded for its child to start within the wait; and a player closed at once, its
        // window never shown, can still take a later round's window, see WebPlayer.cpp).
        if (talked)
        {
            EXPECT_GE (WebPlayer::getNumRetiredBrowsers(), 1);
        }
    }
    EXPECT_TRUE (waitFor ([] { return WebPlayer::getNumRetiredBrowsers() == 0; }));
}

} // namespace webplayerwindowtest
