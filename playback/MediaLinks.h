#pragma once

#include <juce_core/juce_core.h>

#include "primitives/TextBytes.h"

// Links to web video and the internet shortcut files that carry them.
namespace MediaLinks
{
// The hosts of the two video services.
inline constexpr const char* youTubeHost = "youtube.com";
inline constexpr const char* youTubeWebHost = "www.youtube.com";
inline constexpr const char* youTubeShortHost = "youtu.be";
inline constexpr const char* vimeoHost = "vimeo.com";
inline constexpr const char* vimeoPlayerHost = "player.vimeo.com";

// Shortcut files are small; a file is read up to this many bytes.
inline constexpr int maxShortcutBytes = 64 * 1024;

// Percent-encodes every byte of the UTF-8 text but the unreserved characters.
using prim::percentEncode;
} // namespace MediaLinks

// The service's embeddable player address of a video link, with autoplay on: a link whose
// text names YouTube (or its short-link host) or Vimeo and whose host is one of the
// service's exact host names. Only http and https links count, and the video id is
// inserted percent-encoded. An empty URL for anything else.
juce::URL makeVideoEmbedUrl (const juce::String& link);
juce::URL makeYouTubeEmbedUrl (const juce::URL& link);
juce::URL makeVimeoEmbedUrl (const juce::URL& link);

// The link of an internet shortcut file ("url" or "webloc"): the rest of the first line
// that starts with "URL=" once trimmed, read from the first maxShortcutBytes of the file,
// kept as written (its query and fragment are not split into parameters). An empty URL when
// there is no such line, the file cannot be read, or the link starts with its query or
// fragment.
juce::URL readInternetShortcut (const juce::File& file);
