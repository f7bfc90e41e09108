// Links as a person presses them in a document: a video link whose id is 200 KB, percent-
// encoded into the player's address, and a link that is no video, shown on the player's
// message page. Each within 1 s and 200 MB (support/HostileFileBench.h), and each at n and at
// 8n bytes (support/GrowthBench.h); and a dropped internet shortcut whose link holds n and 8n
// parameters, read as the main window reads it.

#include "playback/MediaLinks.h"
#include "playback/WebPlayer.h"
#include "support/GrowthBench.h"
#include "support/HostileFileBench.h"
#include "support/PlaybackGrowthInputs.h"

#include <string>

namespace medialinkbench
{
using Bytes = std::vector<std::uint8_t>;

// A short link whose id is `bytes` bytes, each one the address must encode.
Bytes videoLinkOf (std::uint64_t bytes)
{
    std::string link = "https://youtu.be/";
    link.append (bytes, '!');
    return Bytes (link.begin(), link.end());
}

// A link of `bytes` bytes to no video service, each byte one the page must escape.
Bytes plainLinkOf (std::uint64_t bytes)
{
    std::string link = "https://example.com/?";
    link.append (bytes, '&');
    return Bytes (link.begin(), link.end());
}

// A video link on a watch page whose id comes after `parameters` other parameters.
Bytes watchLinkAfter (std::uint64_t parameters)
{
    std::string link = "https://www.youtube.com/watch?";
    for (std::uint64_t i = 0; i < parameters; ++i)
        link += "a&";
    link += "v=x";
    return Bytes (link.begin(), link.end());
}

// Pressing the link as the player does: its embeddable address, or the message page that
// says it is none.
void press (const Bytes& bytes)
{
    const auto link = juce::URL::createWithoutParsing (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes.data()), (int) bytes.size()));
    const auto text = link.toString (true);
    const auto embed = makeVideoEmbedUrl (text);
    if (! embed.isEmpty())
    {
        benchmark::DoNotOptimize (embed.toString (true));
        return;
    }
    const auto folder = juce::File::createTempFile ("message-page");
    const auto page = WebPlayerPages::writeMessagePage ("Ooops!", "The URL '" + text + "' is not a valid link to a YouTube or Vimeo video.\n", folder);
    const bool written = page.existsAsFile();
    folder.deleteRecursively();
    if (! written)
        _exit (1);
}

// A shortcut file holding a link with `parameters` parameters.
Bytes shortcutWith (std::uint64_t parameters)
{
    const auto text = playbackgrowth::internetShortcutWithParameters (parameters);
    return Bytes (text.begin(), text.end());
}

// Dropping the shortcut: its link read from the file, and its text as the new element keeps it.
void drop (const Bytes& bytes)
{
    const juce::TemporaryFile file (".url");
    if (! file.getFile().replaceWithData (bytes.data(), bytes.size()))
        _exit (1);
    const auto link = readInternetShortcut (file.getFile());
    if (link.isEmpty())
        _exit (1);
    benchmark::DoNotOptimize (link.toString (true));
}

const bool registered = hostilebench::registerCases ({
    { "video_link_of_200KB", [] { return videoLinkOf (200000); }, press },
    { "message_page_of_a_200KB_link", [] { return plainLinkOf (200000); }, press },
    { "video_link_after_100000_parameters", [] { return watchLinkAfter (100000); }, press },
});

const bool growthRegistered = growthbench::registerCases ({
    { "video_link_id", 100000, videoLinkOf, press },
    { "message_page_link", 100000, plainLinkOf, press },
    { "video_link_parameters", 50000, watchLinkAfter, press },
    { "dropped_shortcut_parameters", 4000, shortcutWith, drop },
});
} // namespace medialinkbench
