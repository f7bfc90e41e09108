#include "playback/WebPlayer.h"

#include "analysis/GradeReportPage.h"
#include "app/ui/Panels.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "playback/MediaLinks.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace WebPlayerPages
{
juce::String makeMessagePageText (const juce::String& title, const juce::String& message)
{
    const auto safeTitle = GradeReportPage::escape (title);
    juce::String page;
    page << "<!doctype html>" << "<html lang=en>\n" << "<head>\n" << "<meta charset=utf-8>\n" << "<style>\n"
         << "body {font-family: sans-serif;}\n" << "</style>\n" << "<title>" << safeTitle << "</title>\n" << "</head>\n"
         << "<body>\n" << "<h2>" << safeTitle << "</h2>\n" << "<p>" << GradeReportPage::escape (message) << "</p>\n"
         << "</body>\n" << "</html>\n";
    return page;
}

juce::File writeMessagePage (const juce::String& title, const juce::String& message, const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};
    auto file = folder.getNonexistentChildFile ("veltrana_page", ".html", false);
    const auto text = makeMessagePageText (title, message).replace ("\n", "\r\n");
    if (! file.replaceWithText (text, false, false, nullptr))
    {
        file.deleteFile();
        return {};
    }
    return file;
}

std::optional<juce::Point<int>> getAnnouncedSize (const juce::String& address)
{
    if (! address.contains ("#videoinfo"))
        return std::nullopt;
    auto info = address.fromFirstOccurrenceOf ("#videoinfo", false, false);
    if (info.contains ("endvideoinfo"))
        info = info.upToFirstOccurrenceOf ("endvideoinfo", false, false);
    int width = info.upToFirstOccurrenceOf ("x", false, false).getIntValue();
    int height = info.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    if (width < 100 || height < 100)
        return juce::Point<int> (320, 240);
    if (width > 1920 || height > 1080)
        return juce::Point<int> (1920, 1080);
    return juce::Point<int> (width, height);
}

bool arePlaybackLimitsActive (int role, const juce::ValueTree& assignmentData)
{
    return role == 1 && AssignmentData::isValid (assignmentData)
           && ! static_cast<bool> (assignmentData.getProperty (CloudKeys::allowMultiSubmission, false));
}

juce::String makeStreamingAudioAddress (const StreamingAudioRequest& r)
{
    using MediaLinks::percentEncode;
    const bool known = r.course.isNotEmpty();
    auto id = [known] (const juce::String& part) { return known ? percentEncode (part) : juce::String ("undefined"); };
    juce::String address;
    address << r.mediaPlayerBase << percentEncode (r.userUuid) << "/" << id (r.course) << "/" << id (r.assignmentSet) << "-"
            << id (r.document) << "-" << id (r.unique) << "/" << percentEncode (r.mediaId) << "/"
            << (r.playbackLimit > 0 ? juce::String (r.playbackLimit) : juce::String ("-1")) << "/" << (r.canPause ? "1" : "0")
            << "/" << "0" << "?" << "title=" << percentEncode (r.title) << "&" << "teacher=" << (r.limitsActive ? "0" : "1");
    return address;
}
} // namespace WebPlayerPages

//==============================================================================
namespace webplayerdetail
{
// The descriptors this process holds, each with what it refers to.
std::map<int, std::string> openDescriptors()
{
    std::map<int, std::string> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
    {
        const auto name = entry.path().filename().string();
        if (name.empty() || ! std::all_of (name.begin(), name.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink (entry.path(), linkError);
        if (! linkError)
            result[std::stoi (name)] = target.string();
    }
    return result;
}

// What the process held before a browser was made (a base of the browser, so that it is
// taken before the framework's part of the browser starts).
struct DescriptorsBefore
{
    std::map<int, std::string> descriptorsBefore = openDescriptors();
};
} // namespace webplayerdetail

// The framework's browser reads its child process's messages on a thread of its own, and
// that thread waits for the message thread to handle each one. Deleting the browser waits
// for the thread to end: a browser deleted on the message thread while one of its messages
// is on its way would wait for ever.
//
// The reader ends by itself when a byte arrives on its control pipe (the framework's own
// way to stop it, from its destructor), and it looks there only between messages. So a
// player that goes hands its browser over, hidden and its player forgotten, and sends that
// byte at once: the message loop goes on handling whatever the child still sends, the
// reader ends, and only a browser whose reader has taken the byte is deleted. Its deletion
// then waits for nothing on the message thread, only for its child to quit.
//
// The control pipe is the one pipe whose two ends the browser's construction opened in
// this process (the child's pipes have one end here and one in the child).
class WebPlayer::Browser : private webplayerdetail::DescriptorsBefore, public juce::WebBrowserComponent
{
public:
    explicit Browser (WebPlayer& player)
        : juce::WebBrowserComponent (Options().withKeepPageLoadedWhenBrowserIsHidden()), owner (&player)
    {
        findReaderControl();
    }

    bool pageAboutToLoad (const juce::String& address) override
    {
        return owner == nullptr || owner->pageAboutToLoad (address);
    }
    bool pageLoadHadNetworkError (const juce::String&) override
    {
        // The framework's default shows the error as the page; a retired browser shows nothing.
        return owner != nullptr;
    }
    void newWindowAttemptingToLoad (const juce::String& url) override
    {
        if (owner != nullptr)
            juce::WebBrowserComponent::newWindowAttemptingToLoad (url);
    }

    // Forgets the player (late messages change nothing) and asks the reader to end.
    void retire()
    {
        owner = nullptr;
        if (controlWrite < 0)
            return;
        const char stop = 0;
        for (;;)
        {
            const auto written = ::write (controlWrite, &stop, 1);
            if (written == 1)
            {
                stopAsked = true;
                break;
            }
            if (written < 0 && errno == EINTR)
                continue;
            break;
        }
    }

    // The reader has taken the byte that ends it: it handles no more messages, and deleting
    // the browser waits only for its child.
    bool hasReaderStopped() const
    {
        if (! stopAsked)
            return false;
        int waiting = 0;
        return ::ioctl (controlRead, FIONREAD, &waiting) == 0 && waiting == 0;
    }

    bool canStopReader() const noexcept { return controlWrite >= 0; }

private:
    void findReaderControl()
    {
        std::map<std::string, std::vector<int>> newPipes;
        for (const auto& [fd, target] : webplayerdetail::openDescriptors())
        {
            const auto before = descriptorsBefore.find (fd);
            if (target.rfind ("pipe:", 0) == 0 && (before == descriptorsBefore.end() || before->second != target))
                newPipes[target].push_back (fd);
        }
        descriptorsBefore.clear();
        int pairs = 0, read = -1, write = -1;
        for (const auto& [pipe, fds] : newPipes)
        {
            if (fds.size() != 2)
                continue;
            ++pairs;
            for (int fd : fds)
            {
                const int mode = ::fcntl (fd, F_GETFL) & O_ACCMODE;
                if (mode == O_RDONLY)
                    read = fd;
                else if (mode == O_WRONLY)
                    write = fd;
            }
        }
        if (pairs == 1 && read >= 0 && write >= 0)
        {
            controlRead = read;
            controlWrite = write;
        }
    }

    WebPlayer* owner;
    int controlRead = -1, controlWrite = -1;
    bool stopAsked = false;
};

class WebPlayer::RetiredBrowsers : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    RetiredBrowsers() = default;

    ~RetiredBrowsers() override
    {
        // At shutdown the message loop has ended: the readers still waiting for it get a few
        // seconds of messages to end. A browser whose reader has not ended is kept,
        // reachable, until the process ends: deleting it could wait for ever.
        const auto deadline = juce::Time::getMillisecondCounter() + 4000;
        const auto anyRunning = [this]
        { return std::any_of (browsers.begin(), browsers.end(), [] (auto& b) { return ! b->hasReaderStopped(); }); };
        while (anyRunning() && juce::Time::getMillisecondCounter() < deadline
               && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        for (auto& browser : browsers)
            if (! browser->hasReaderStopped())
                keep (std::move (browser));
        browsers.clear();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<Browser> browser)
    {
        // A reader that cannot be told to end would make the browser's deletion wait on the
        // message thread for as long as the child talks: such a browser is never deleted.
        if (! browser->canStopReader())
        {
            keep (std::move (browser));
            return;
        }
        browsers.push_back (std::move (browser));
        startTimer (20);
    }

    int size() const noexcept { return (int) browsers.size(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredBrowsers)

private:
    void timerCallback() override
    {
        std::erase_if (browsers, [] (const std::unique_ptr<Browser>& browser) { return browser->hasReaderStopped(); });
        if (browsers.empty())
            stopTimer();
    }

    static void keep (std::unique_ptr<Browser> browser)
    {
        static auto* kept = new std::vector<std::unique_ptr<Browser>>();
        kept->push_back (std::move (browser));
    }

    std::vector<std::unique_ptr<Browser>> browsers;
};

JUCE_IMPLEMENT_SINGLETON (WebPlayer::RetiredBrowsers)

int WebPlayer::getNumRetiredBrowsers()
{
    auto* retired = RetiredBrowsers::getInstanceWithoutCreating();
    return retired != nullptr ? retired->size() : 0;
}

WebPlayer::WebPlayer (Services servicesToUse) : services (std::move (servicesToUse))
{
    browser = std::make_unique<Browser> (*this);
    addAndMakeVisible (*browser);
    setSize (initialWidth, initialHeight);
}

WebPlayer::~WebPlayer()
{
    // The page goes at once, so that playback stops with the player; the browser itself
    // goes once its reader has ended (see Browser).
    setVisible (false);
    removeChildComponent (browser.get());
    browser->setVisible (false);
    browser->goToURL ("about:blank");
    browser->stop();
    browser->retire();
    RetiredBrowsers::getInstance()->add (std::move (browser));
    for (auto& page : pagesWritten)
        page.deleteFile();
}

void WebPlayer::resized() { browser->setBounds (getLocalBounds()); }

juce::WebBrowserComponent* WebPlayer::getBrowser() const noexcept { return browser.get(); }

void WebPlayer::navigate (const juce::String& address, const juce::StringArray* headers)
{
    navigations.add (address);
    browser->goToURL (address, headers);
}

void WebPlayer::loadUrl (const juce::URL& url) { navigate (url.toString (true), nullptr); }

bool WebPlayer::pageAboutToLoad (const juce::String& address)
{
    // The framework's child browser starts on a blank page of its own.
    if (address == "about:blank")
        return true;
    ++pagesAsked;
    if (sizeTaken)
        return true;
    if (const auto size = WebPlayerPages::getAnnouncedSize (address))
    {
        setSize (size->x, size->y);
        // A window of its own follows its content's size.
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (getParentComponent()))
        {
            window->setResizeLimits (size->x, size->y, size->x, size->y);
            window->setContentComponentSize (size->x, size->y);
        }
    }
    setVisible (true);
    sizeTaken = true;
    if (auto* panel = dynamic_cast<FloatingPanel*> (getParentComponent()))
        panel->fitToContent();
    return true;
}

juce::URL WebPlayer::makeMessagePage (const juce::String& title, const juce::String& message)
{
    const auto file = WebPlayerPages::writeMessagePage (title, message, juce::File::getSpecialLocation (juce::File::tempDirectory));
    return file == juce::File() ? juce::URL() : juce::URL (file);
}

void WebPlayer::showMessagePage (const juce::String& title, const juce::String& message)
{
    const auto folder = services.pageFolder != juce::File() ? services.pageFolder
                                                             : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto file = WebPlayerPages::writeMessagePage (title, message, folder);
    if (file == juce::File())
    {
        // Without a page file the message still shows.
        loadUrl (juce::URL ("data:text/html;charset=utf-8,"
                            + juce::URL::addEscapeChars (WebPlayerPages::makeMessagePageText (title, message), true)));
        return;
    }
    pagesWritten.push_back (file);
    loadUrl (juce::URL (file));
}

void WebPlayer::playVideo (const juce::URL& link)
{
    const auto text = link.toString (true);
    const auto embed = makeVideoEmbedUrl (text);
    if (text.isEmpty())
    {
        showMessagePage ("Ooops!", "This video link is missing a url.");
        return;
    }
    if (embed.isEmpty())
    {
        showMessagePage ("Ooops!", "The URL '" + text + "' is not a valid link to a YouTube or Vimeo video.\n");
        return;
    }
    const juce::StringArray headers { "Referer: " + embed.getScheme() + "://" + embed.getDomain() };
    navigate (embed.toString (true), &headers);
}

void WebPlayer::playStreamingAudio (Document* document, const juce::String& mediaId, const juce::String& title,
                                    int playbackLimit, bool canPause)
{
    auto* network = services.network ? services.network() : nullptr;
    if (network == nullptr || ! network->isSignedIn())
    {
        if (services.showAlert)
            services.showAlert (AlertDialogRecord ("Streaming Audio", "Please sign in to stream audio.", "Ok"));
        return;
    }
    const auto user = network->getUserData();
    const int role = services.userRole ? services.userRole() : UserData::getUserRole (user);

    WebPlayerPages::StreamingAudioRequest request;
    request.mediaPlayerBase = network->getMediaPlayerBaseUrl();
    request.userUuid = user.getProperty (CloudKeys::uuid).toString();
    if (document != nullptr)
    {
        const auto ids = document->getInstanceIds();
        request.course = ids.instance.course;
        request.assignmentSet = ids.instance.assignmentSet;
        request.document = ids.instance.document;
        request.unique = ids.unique;
    }
    request.mediaId = mediaId;
    request.title = title;
    request.playbackLimit = playbackLimit;
    request.canPause = canPause;
    request.limitsActive = WebPlayerPages::arePlaybackLimitsActive (role, document != nullptr ? document->getAssignmentData()
                                                                                             : juce::ValueTree());
    setSize (audioWidth, request.limitsActive ? limitedAudioHeight : audioHeight);
    navigate (WebPlayerPages::makeStreamingAudioAddress (request), nullptr);
}

//==============================================================================
VideoPlayer::VideoPlayer (Services servicesToUse) : WebPlayer (std::move (servicesToUse))
{
    setSize (initialWidth, initialHeight);
    // Loaded once the player is up, as a user would open it.
    juce::Component::SafePointer<VideoPlayer> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->playVideo (juce::URL (sampleLink));
    });
}

//==============================================================================
namespace
{
void webPlayerChildExitOnTerm (int) { _exit (0); }
} // namespace

bool protectWebBrowserChildProcess()
{
    // The file reports no size: read it to its end.
    juce::MemoryBlock cmdline;
    juce::FileInputStream in (juce::File ("/proc/self/cmdline"));
    if (! in.openedOk())
        return false;
    in.readIntoMemoryBlock (cmdline, 65536);
    // The arguments, each ended by a zero byte.
    juce::StringArray args;
    const auto* bytes = static_cast<const char*> (cmdline.getData());
    for (size_t start = 0, i = 0; i < cmdline.getSize() && args.size() < 2; ++i)
        if (bytes[i] == 0)
        {
            args.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
            start = i + 1;
        }
    if (args.size() < 2 || args[1] != "--juce-gtkwebkitfork-child")
        return false;
    std::signal (SIGTERM, webPlayerChildExitOnTerm);
    return true;
}
