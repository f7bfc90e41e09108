#include "playback/WebPlayer.h"

#include "analysis/GradeReportPage.h"
#include "primitives/TextRewrite.h"
#include "app/ui/Panels.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "playback/DescriptorIo.h"
#include "playback/MediaLinks.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace WebPlayerPages
{
juce::String makeMessagePageText (const juce::String& title, const juce::String& message)
{
    const auto safeTitle = GradeReportPage::escape (title);
    juce::MemoryOutputStream page;
    page << "<!doctype html>" << "<html lang=en>\n" << "<head>\n" << "<meta charset=utf-8>\n" << "<style>\n"
         << "body {font-family: sans-serif;}\n" << "</style>\n" << "<title>" << safeTitle << "</title>\n" << "</head>\n"
         << "<body>\n" << "<h2>" << safeTitle << "</h2>\n" << "<p>" << GradeReportPage::escape (message) << "</p>\n"
         << "</body>\n" << "</html>\n";
    return page.toUTF8();
}

juce::File writeMessagePage (const juce::String& title, const juce::String& message, const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};
    auto file = folder.getNonexistentChildFile ("veltrana_page", ".html", false);
    const auto text = prim::withWindowsLineEnds (makeMessagePageText (title, message));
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
bool isNumber (const std::string& text)
{
    return ! text.empty() && std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

// The descriptors this process holds, each with what it refers to.
std::map<int, std::string> openDescriptors()
{
    std::map<int, std::string> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
    {
        const auto name = entry.path().filename().string();
        if (! isNumber (name))
            continue;
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink (entry.path(), linkError);
        if (! linkError)
            result[std::stoi (name)] = target.string();
    }
    return result;
}

// The state letter of a process ("Z" once it has ended and waits to be reaped), or 0 when
// there is no such process; and its parent.
char processState (int pid, int* parent = nullptr)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text;
    if (! std::getline (stat, text))
        return 0;
    // "pid (name) S ppid ...": the name may hold blanks and parentheses.
    const auto close = text.rfind (')');
    if (close == std::string::npos || close + 4 > text.size())
        return 0;
    if (parent != nullptr)
        *parent = std::atoi (text.c_str() + close + 4);
    return text[close + 2];
}

// The child processes of this process.
std::set<int> childProcesses()
{
    std::set<int> children;
    const int self = static_cast<int> (::getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        int parent = 0;
        if (isNumber (name) && processState (std::atoi (name.c_str()), &parent) != 0 && parent == self)
            children.insert (std::atoi (name.c_str()));
    }
    return children;
}

// What the process held before a browser was made (a base of the browser, so that it is
// taken before the framework's part of the browser starts).
struct ProcessBefore
{
    std::map<int, std::string> descriptorsBefore = openDescriptors();
    std::set<int> childrenBefore = childProcesses();
};

// Runs a function when constructed: a base of the browser, so that it runs before the
// framework's part of the browser starts its child.
struct BeforeChildStarts
{
    explicit BeforeChildStarts (void (*run)()) { run(); }
};

// A write to a pipe whose reader has gone fails without ending the process (see withoutPipeSignal).
using descriptorio::writeFully;

// Runs f with the pipe signal held back on this thread: a write to a pipe without reader
// then fails with an error instead of ending the process, and the signal it raised is
// taken back before the signal is let through again.
template <typename Function>
void withoutPipeSignal (Function&& f)
{
    sigset_t pipeSignal, previous, pending;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    sigemptyset (&pending);
    const bool wasPending = ::sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1;
    ::pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
    f();
    if (! wasPending)
    {
        const timespec none { 0, 0 };
        while (::sigtimedwait (&pipeSignal, nullptr, &none) == SIGPIPE)
        {
        }
    }
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}
} // namespace webplayerdetail

// The framework's browser reads its child process's messages on a thread of its own, and
// that thread waits for the message thread to handle each one. Deleting the browser waits
// for the thread to end: a browser deleted on the message thread while one of its messages
// is on its way would wait for ever. And its embedded window posts calls to itself from the
// window system's events, which must not find it deleted.
//
// So a player that goes hands its browser over, hidden and its player forgotten, and the
// browser is released in steps while the message loop goes on:
//  1. the reader is told to end through its control pipe (the framework's own way to stop
//     it, which it looks at between messages) and ends once it has taken the byte;
//  2. the child's window is taken out of the browser while the child still lives, and the
//     child is told to quit (the framework's own message) and ends, its windows with it;
//  3. once the child has ended and a moment of events has passed, the browser is deleted
//     from a posted call, after every call its window posted before. Its deletion then
//     waits for nothing on the message thread.
//
// The window system gives the numbers of a program's windows to the next program that
// connects once the first has gone: a window still embedded when its child has ended names
// a window of whichever child comes next. Deleting the browser would move that window out of
// its own player (its page then closes), and the embedding component would take that
// window's events. So the window is taken out while its number is still the child's: when
// the child is told to quit, or, for a child that died, before the next child starts. A
// browser whose child died is never deleted (the framework's deletion waits for a child that
// ended normally).
//
// The control pipe is the one pipe whose two ends the browser's construction opened in
// this process; the child's pipes have one end here and one in the child (the one written
// here carries the messages to it); the child is the process the construction started.
class WebPlayer::Browser : private webplayerdetail::BeforeChildStarts,
                           private webplayerdetail::ProcessBefore,
                           public juce::WebBrowserComponent
{
public:
    explicit Browser (WebPlayer& player)
        : webplayerdetail::BeforeChildStarts (&takeOutWindowsOfEndedChildren),
          juce::WebBrowserComponent (Options().withKeepPageLoadedWhenBrowserIsHidden()), owner (&player)
    {
        findChildAndPipes();
        everyBrowser().push_back (this);
    }

    ~Browser() override
    {
        std::erase (everyBrowser(), this);
        if (answersKeptOpen >= 0)
            ::close (answersKeptOpen);
    }

    bool pageAboutToLoad (const juce::String& address) override
    {
        return owner == nullptr || owner->pageAboutToLoad (address);
    }
    bool pageLoadHadNetworkError (const juce::String&) override
    {
        // The framework would show its error text as a plain-text address of no character
        // set (its quotation marks come out garbled); the player shows a page of its own.
        // A retired browser shows nothing.
        if (owner != nullptr)
            owner->showLoadFailure();
        return false;
    }
    void newWindowAttemptingToLoad (const juce::String& url) override
    {
        if (owner != nullptr)
            juce::WebBrowserComponent::newWindowAttemptingToLoad (url);
    }

    // Whether the steps of the release can be taken (the pipes and the child were found).
    bool canBeReleased() const noexcept { return controlWrite >= 0 && childInput >= 0 && child > 0; }

    // Forgets the player (late messages change nothing) and asks the reader to end.
    void retire()
    {
        owner = nullptr;
        const char stop = 0;
        if (canBeReleased() && webplayerdetail::writeFully (controlWrite, &stop, 1))
            step = Step::readerStopping;
    }

    // Takes the next step when it is due; true once the browser may be deleted.
    bool advance()
    {
        const auto now = juce::Time::getMillisecondCounter();
        switch (step)
        {
            case Step::inUse:
                return false;
            case Step::readerStopping:
            {
                int waiting = 0;
                if (::ioctl (controlRead, FIONREAD, &waiting) != 0 || waiting != 0)
                    return false;
                // The reader has taken the byte: it handles no more messages. The window
                // leaves while the child lives.
                if (! childLives())
                    return quitChild (false);
                takeOutWindow();
                step = Step::windowLeaving;
                leavingTicks = 0;
                return false;
            }
            case Step::windowLeaving:
            {
                // The embedding component may still hold the window system's word that the
                // window came into it, read but not yet handled (a player closed at once);
                // handling it later takes the window back. It is handled with the next
                // events of this program's windows, which mostly come at once: the window is
                // taken out again on the next timer steps, the child still living, and then
                // the child quits. (When no event comes before the child has ended, the word
                // can still take the window back: the framework gives no way to handle it
                // sooner.)
                if (! childLives())
                    return quitChild (false);
                takeOutWindow();
                if (++leavingTicks < windowLeavingTicks)
                    return false;
                return quitChild (childLives());
            }
            case Step::childQuitting:
            {
                const char state = webplayerdetail::processState (child);
                if (state != 0 && state != 'Z')
                    return false;
                step = Step::settling;
                since = now;
                return false;
            }
            case Step::settling:
                return now - since >= settleMilliseconds;
        }
        return false;
    }

    // Whether the child still lived when told to quit (see above): only then may the browser
    // be deleted.
    bool canBeDeleted() const noexcept { return childLivedAtQuit && windowTakenOut; }

    // Deletes a browser whose steps are done; the framework then asks the child, which has
    // ended, to quit once more: that write fails without ending the process.
    static void release (std::unique_ptr<Browser> browser)
    {
        webplayerdetail::withoutPipeSignal ([&] { browser.reset(); });
    }

private:
    enum class Step
    {
        inUse,
        readerStopping,
        windowLeaving,
        childQuitting,
        settling
    };
    static constexpr juce::uint32 settleMilliseconds = 150;
    // The steps of the message loop's timer the window takes to leave (see advance).
    static constexpr int windowLeavingTicks = 5;

    // Tells the child to quit (the framework's own message); false: the browser is not done.
    bool quitChild (bool childLivedUntilNow)
    {
        childLivedAtQuit = childLivedUntilNow;
        juce::DynamicObject::Ptr quit = new juce::DynamicObject();
        quit->setProperty ("cmd", "quit");
        const auto json = juce::JSON::toString (juce::var (quit.get()));
        const auto length = static_cast<std::size_t> (json.getNumBytesAsUTF8());
        webplayerdetail::withoutPipeSignal ([&]
        {
            if (webplayerdetail::writeFully (childInput, &length, sizeof (length)))
                webplayerdetail::writeFully (childInput, json.toRawUTF8(), length);
        });
        step = Step::childQuitting;
        since = juce::Time::getMillisecondCounter();
        return false;
    }

    void findChildAndPipes()
    {
        std::map<std::string, std::vector<int>> newPipes;
        for (const auto& [fd, target] : webplayerdetail::openDescriptors())
        {
            const auto before = descriptorsBefore.find (fd);
            if (target.rfind ("pipe:", 0) == 0 && (before == descriptorsBefore.end() || before->second != target))
                newPipes[target].push_back (fd);
        }
        // The control pipe: both ends here, the reading one not blocking and the writing one
        // blocking (as the framework sets them). The pipe to the child: one writing end here, read by the child.
        int pairs = 0, read = -1, write = -1, writes = 0, toChild = -1, reads = 0, fromChild = -1;
        std::string toChildPipe;
        for (const auto& [pipe, fds] : newPipes)
        {
            if (fds.size() == 2)
            {
                int r = -1, w = -1;
                for (int fd : fds)
                {
                    const int flags = ::fcntl (fd, F_GETFL);
                    if ((flags & O_ACCMODE) == O_RDONLY && (flags & O_NONBLOCK) != 0)
                        r = fd;
                    else if ((flags & O_ACCMODE) == O_WRONLY && (flags & O_NONBLOCK) == 0)
                        w = fd;
                }
                if (r >= 0 && w >= 0)
                {
                    ++pairs;
                    read = r;
                    write = w;
                }
            }
            else if (fds.size() == 1 && (::fcntl (fds.front(), F_GETFL) & O_ACCMODE) == O_WRONLY)
            {
                ++writes;
                toChild = fds.front();
                toChildPipe = pipe;
            }
            else if (fds.size() == 1 && (::fcntl (fds.front(), F_GETFL) & O_ACCMODE) == O_RDONLY)
            {
                ++reads;
                fromChild = fds.front();
            }
        }
        // The child: a process started meanwhile that holds the other end of that pipe.
        int started = 0, found = 0;
        for (int pid : webplayerdetail::childProcesses())
        {
            if (childrenBefore.count (pid) != 0)
                continue;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator ("/proc/" + std::to_string (pid) + "/fd", error))
            {
                std::error_code linkError;
                if (std::filesystem::read_symlink (entry.path(), linkError).string() == toChildPipe && ! linkError)
                {
                    found = pid;
                    ++started;
                    break;
                }
            }
        }
        descriptorsBefore.clear();
        childrenBefore.clear();
        // The framework's reader reads the child's pipe for ever once every writer of it has
        // gone (a child that died): the browser holds a writing end of its own, so that the
        // reader waits there and still takes the byte that ends it.
        if (reads == 1)
            answersKeptOpen = ::open (("/proc/self/fd/" + std::to_string (fromChild)).c_str(), O_WRONLY | O_CLOEXEC);
        if (pairs == 1 && writes == 1 && started == 1 && answersKeptOpen >= 0)
        {
            controlRead = read;
            controlWrite = write;
            childInput = toChild;
            child = found;
        }
    }

    bool childLives() const
    {
        const char state = webplayerdetail::processState (child);
        return child > 0 && state != 0 && state != 'Z';
    }

    // Takes the child's window out of the embedding component (nothing when it is out).
    // Called while the window's number is still the child's (see above).
    void takeOutWindow()
    {
        for (auto* component : getChildren())
            if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (component))
                embedded->removeClient();
        windowTakenOut = true;
    }

    // Every browser of this process, open or retired.
    static std::vector<Browser*>& everyBrowser()
    {
        static std::vector<Browser*> browsers;
        return browsers;
    }

    // Before a child starts, the windows of every child that has died leave their browsers:
    // the new child may be given their numbers.
    static void takeOutWindowsOfEndedChildren()
    {
        for (auto* browser : everyBrowser())
            if (browser->child > 0 && ! browser->windowTakenOut && ! browser->childLives())
                browser->takeOutWindow();
    }

    WebPlayer* owner;
    bool windowTakenOut = false, childLivedAtQuit = false;
    int leavingTicks = 0;
    // A writing end of the child's pipe to this process (see findChildAndPipes), closed
    // with the browser (deleted only once its reader has ended).
    int answersKeptOpen = -1;
    int controlRead = -1, controlWrite = -1, childInput = -1, child = 0;
    Step step = Step::inUse;
    juce::uint32 since = 0;
};

class WebPlayer::RetiredBrowsers : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    RetiredBrowsers() = default;

    ~RetiredBrowsers() override
    {
        // At shutdown the message loop has ended: the browsers still on their way get a few
        // seconds of messages to finish their steps. One that has not finished is kept,
        // reachable, until the process ends: deleting it could wait for ever.
        stopTimer();
        const auto deadline = juce::Time::getMillisecondCounter() + 4000;
        while ((! browsers.empty() || releasing > 0) && juce::Time::getMillisecondCounter() < deadline
               && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            advanceAll();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        for (auto& browser : browsers)
            keep (std::move (browser));
        browsers.clear();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<Browser> browser)
    {
        // A browser whose steps cannot be taken would make its deletion wait on the message
        // thread for as long as its child talks: such a browser is never deleted.
        if (! browser->canBeReleased())
        {
            keep (std::move (browser));
            return;
        }
        browsers.push_back (std::move (browser));
        startTimer (20);
    }

    int size() const noexcept { return (int) (browsers.size() + releasing); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredBrowsers)

private:
    void timerCallback() override
    {
        advanceAll();
        if (browsers.empty())
            stopTimer();
    }

    // Each browser whose steps are done is deleted from a posted call, after every call
    // posted before it.
    void advanceAll()
    {
        for (auto& browser : browsers)
            if (browser->advance())
            {
                if (! browser->canBeDeleted())
                {
                    keep (std::move (browser));
                    continue;
                }
                ++releasing;
                auto* done = browser.release();
                juce::MessageManager::callAsync ([done]
                {
                    Browser::release (std::unique_ptr<Browser> (done));
                    if (auto* retired = getInstanceWithoutCreating())
                        --retired->releasing;
                });
            }
        std::erase (browsers, nullptr);
    }

    static void keep (std::unique_ptr<Browser> browser)
    {
        static auto* kept = new std::vector<std::unique_ptr<Browser>>();
        kept->push_back (std::move (browser));
    }

    std::vector<std::unique_ptr<Browser>> browsers;
    int releasing = 0;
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
    // goes once its reader has ended (see Browser). A child that has died leaves its pipe
    // without reader: the messages to it then fail without ending this program.
    setVisible (false);
    webplayerdetail::withoutPipeSignal ([this]
    {
        removeChildComponent (browser.get());
        browser->setVisible (false);
        browser->goToURL ("about:blank");
        browser->stop();
    });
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
    // A message to a child that has died fails without ending this program.
    webplayerdetail::withoutPipeSignal ([&] { browser->goToURL (address, headers); });
}

void WebPlayer::loadUrl (const juce::URL& url) { navigate (url.toString (true), nullptr); }

bool WebPlayer::pageAboutToLoad (const juce::String& address)
{
    // The framework's child browser starts on a blank page of its own.
    if (address == "about:blank")
        return true;
    pagesAsked.add (address);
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

juce::String WebPlayerPages::makeLoadFailureMessage (const juce::String& address)
{
    const auto host = juce::URL (address).getDomain();
    if (host.isEmpty())
        return "The page could not be loaded. Check the internet connection and try again.";
    return "The page could not be loaded: " + host + " cannot be reached. Check the internet connection and try again.";
}

void WebPlayer::showLoadFailure()
{
    // The address that failed: the last one the browser asked about, else the last one
    // navigated to.
    const auto address = ! pagesAsked.isEmpty() ? pagesAsked[pagesAsked.size() - 1]
                                                : navigations[navigations.size() - 1];
    // A page of the player's own that does not show is not followed by another.
    if (address.startsWith ("data:"))
        return;
    for (const auto& page : pagesWritten)
        if (address == juce::URL (page).toString (true))
            return;
    showMessagePage ("Ooops!", WebPlayerPages::makeLoadFailureMessage (address));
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
    playEmbedAddress (embed);
}

void WebPlayer::playEmbedAddress (const juce::URL& embed)
{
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
