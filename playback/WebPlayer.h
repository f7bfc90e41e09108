#pragma once

#include "app/TopBar.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <optional>
#include <vector>

class Document;
class NetworkManagerBase;
struct AlertDialogRecord;

// The texts and addresses the web player builds, apart from any browser so that they can
// be checked alone.
namespace WebPlayerPages
{
// The small HTML page that shows a title (as the page title and a second-level heading)
// and a message. Both are escaped (&, <, >, "), so a link or title holding markup shows
// as text and runs nothing. Lines end with "\n".
juce::String makeMessagePageText (const juce::String& title, const juce::String& message);

// Writes the page as UTF-8 with CR LF line ends into a new ".html" file of the folder; the
// file, or an empty file when it could not be written.
juce::File writeMessagePage (const juce::String& title, const juce::String& message, const juce::File& folder);

// The size a first address announces with "#videoinfo<w>x<h>endvideoinfo" (without the end
// marker the rest of the address is the size text), clamped: a side below 100 gives 320
// by 240, else a side above 1920 by 1080 gives 1920 by 1080. Nothing without "#videoinfo".
std::optional<juce::Point<int>> getAnnouncedSize (const juce::String& address);

// Whether a student's plays of a clip are limited: the user is a student (role 1) and the
// document carries the record of a single-submission assignment.
bool arePlaybackLimitsActive (int role, const juce::ValueTree& assignmentData);

// The message of the page shown when a page cannot be loaded (no network, a host that
// does not resolve or answer): names the address's host.
juce::String makeLoadFailureMessage (const juce::String& address);

struct StreamingAudioRequest
{
    juce::String mediaPlayerBase; // the cloud's media-player address, ending in "/"
    juce::String userUuid;
    // The document's instance ids; all four are "undefined" when the course id is empty.
    juce::String course, assignmentSet, document, unique;
    juce::String mediaId, title;
    int playbackLimit = 0;
    bool canPause = true;
    bool limitsActive = false;
};

// base + uuid/course/set-document-unique/media/plays/pause/0?title=...&teacher=...; every
// inserted part is percent-encoded ("/" too), so no title or id can add a path step, a
// parameter or a fragment. Plays: the limit above 0, else -1.
juce::String makeStreamingAudioAddress (const StreamingAudioRequest& request);
} // namespace WebPlayerPages

// The player of video links and the cloud's streaming audio: the framework's web browser
// (on Linux webkit2gtk in a child process; it needs a display), which keeps its page
// loaded while hidden. Problems show as small generated pages in the same player; the
// player deletes the pages it wrote when it goes. Message thread only.
class WebPlayer : public MediaPlayer
{
public:
    // What the player reaches outside itself; each may be empty.
    struct Services
    {
        // The cloud client: signed in, the user's "uuid", the media-player address.
        std::function<NetworkManagerBase*()> network;
        // The signed-in user's role.
        std::function<int()> userRole;
        // Shows an alert on the main component.
        std::function<void (AlertDialogRecord)> showAlert;
        // Where the message pages go (the system's temporary folder when empty).
        juce::File pageFolder;
    };

    static constexpr int initialWidth = 480, initialHeight = 270;
    static constexpr int audioWidth = 476, limitedAudioHeight = 160, audioHeight = 236;

    explicit WebPlayer (Services services);
    ~WebPlayer() override;

    void loadUrl (const juce::URL& url);
    // Takes the size the first address announces and shows the player; later addresses
    // change nothing. The framework's own blank page does not count. Always allows.
    bool pageAboutToLoad (const juce::String& address);

    void playVideo (const juce::URL& link) override;
    // Navigates to a video service's embed address with the header the services ask for:
    // "Referer: " + the address's scheme + "://" + its host.
    void playEmbedAddress (const juce::URL& embed);
    void playStreamingAudio (Document* document, const juce::String& mediaId, const juce::String& title,
                             int playbackLimit, bool canPause) override;

    // Writes a message page into the temporary folder; its file URL. The page stays (the
    // system's browser may still be reading it).
    static juce::URL makeMessagePage (const juce::String& title, const juce::String& message);

    bool hasTakenSize() const noexcept { return sizeTaken; }
    // The addresses the browser asked about, in order (the framework's blank page aside).
    const juce::StringArray& getPagesAsked() const noexcept { return pagesAsked; }
    int getNumPagesAsked() const noexcept { return pagesAsked.size(); }
    // The addresses navigated to, in order (the last one is what the browser shows).
    const juce::StringArray& getNavigations() const noexcept { return navigations; }
    const std::vector<juce::File>& getPagesWritten() const noexcept { return pagesWritten; }
    juce::WebBrowserComponent* getBrowser() const noexcept;
    // The browsers of players that have gone, still waiting for their reader to end.
    static int getNumRetiredBrowsers();

    void resized() override;

private:
    class Browser;
    class RetiredBrowsers;
    void navigate (const juce::String& address, const juce::StringArray* headers);
    void showMessagePage (const juce::String& title, const juce::String& message);
    // The page the browser was loading failed (a network error): a message page in its place.
    void showLoadFailure();

    Services services;
    std::unique_ptr<Browser> browser;
    bool sizeTaken = false;
    juce::StringArray pagesAsked;
    juce::StringArray navigations;
    std::vector<juce::File> pagesWritten;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebPlayer)
};

// The developer tools' test player: a web player on a fixed sample video link (the
// framework's video component has no Linux code).
class VideoPlayer : public WebPlayer
{
public:
    static constexpr const char* sampleLink = "https://vimeo.com/76979871";
    explicit VideoPlayer (Services services = {});
};

// In the browser's child process (this program started with the framework's flag for it):
// a termination request ends the child with exit code 0, because the framework's parent
// waits for a normal exit after it asks for one and never returns from a child that a
// signal ended. Call it at start-up; true in the child.
bool protectWebBrowserChildProcess();

// Whether the arguments are those the framework starts the browser's child process with.
bool isWebBrowserChildProcess (int argc, const char* const* argv);

// Runs the browser's child process (call it from main when isWebBrowserChildProcess): the
// framework's child, protected as above, whose navigations carry the request headers the
// parent gave them (the framework's own child drops them). Ends the process when the child
// ends, with its exit code.
[[noreturn]] void runWebBrowserChildProcess (int argc, const char* const* argv);
