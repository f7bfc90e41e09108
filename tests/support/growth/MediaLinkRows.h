#pragma once

// Growth rows (support/GrowthCase.h) of links as a person presses them in a document: a video
// link whose id is n bytes, percent-encoded into the player's address; a link that is no
// video, shown on the player's message page; a watch page whose video id comes after n other
// parameters.

#include "playback/MediaLinks.h"
#include "playback/WebPlayer.h"
#include "support/GrowthCase.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// A short link whose id is `bytes` bytes, each one the address must encode.
inline growth::Bytes videoLinkOf (std::uint64_t bytes)
{
    std::string link = "https://youtu.be/";
    link.append (bytes, '!');
    return growth::bytesOf (link);
}

// A link of `bytes` bytes to no video service, each byte one the page must escape.
inline growth::Bytes plainLinkOf (std::uint64_t bytes)
{
    std::string link = "https://example.com/?";
    link.append (bytes, '&');
    return growth::bytesOf (link);
}

// A video link on a watch page whose id comes after `parameters` other parameters.
inline growth::Bytes watchLinkAfter (std::uint64_t parameters)
{
    std::string link = "https://www.youtube.com/watch?";
    for (std::uint64_t i = 0; i < parameters; ++i)
        link += "a&";
    link += "v=x";
    return growth::bytesOf (link);
}

// Pressing the link as the player does: its embeddable address, or the message page that
// says it is none.
inline void pressLink (const growth::Bytes& bytes)
{
    const auto link =
        juce::URL::createWithoutParsing (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes.data()), (int) bytes.size()));
    const auto text = link.toString (true);
    const auto embed = makeVideoEmbedUrl (text);
    if (! embed.isEmpty())
    {
        growth::keep (embed.toString (true));
        return;
    }
    const auto folder = juce::File::createTempFile ("message-page");
    const auto page =
        WebPlayerPages::writeMessagePage ("Ooops!", "The URL '" + text + "' is not a valid link to a YouTube or Vimeo video.\n", folder);
    const bool written = page.existsAsFile();
    folder.deleteRecursively();
    if (! written)
        _exit (1);
}

inline std::vector<growth::Case> mediaLinkRows()
{
    return {
        { "video_link_id", 100000, videoLinkOf, pressLink },
        { "message_page_link", 100000, plainLinkOf, pressLink },
        { "video_link_parameters", 50000, watchLinkAfter, pressLink },
    };
}
} // namespace growthrows
