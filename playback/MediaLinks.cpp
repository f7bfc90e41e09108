#include "playback/MediaLinks.h"

namespace MediaLinks
{
juce::String percentEncode (const juce::String& text)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    juce::String result;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto byte = static_cast<unsigned char> (*p);
        if (juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (byte)) && byte < 128)
            result << static_cast<char> (byte);
        else if (byte == '-' || byte == '.' || byte == '_' || byte == '~')
            result << static_cast<char> (byte);
        else
            result << '%' << hexDigits[byte >> 4] << hexDigits[byte & 15];
    }
    return result;
}
} // namespace MediaLinks

namespace
{
// The link's scheme in lower case when it is http or https; empty otherwise.
juce::String mediaLinkWebScheme (const juce::URL& link)
{
    const auto scheme = link.getScheme().toLowerCase();
    return scheme == "http" || scheme == "https" ? scheme : juce::String();
}
} // namespace

juce::URL makeYouTubeEmbedUrl (const juce::URL& link)
{
    using namespace MediaLinks;
    const auto scheme = mediaLinkWebScheme (link);
    const auto host = link.getDomain();
    const bool shortLink = host == youTubeShortHost;
    if (scheme.isEmpty() || ! (host == youTubeHost || host == youTubeWebHost || shortLink))
        return {};
    const auto path = link.getSubPath();
    juce::String id;
    bool found = false;
    if (path == "watch")
    {
        const auto index = link.getParameterNames().indexOf ("v");
        found = index >= 0;
        if (found)
            id = link.getParameterValues()[index];
    }
    else if (shortLink)
    {
        id = path;
        found = true;
    }
    else if (path.startsWith ("embed/") || path.startsWith ("v/"))
    {
        id = path.fromFirstOccurrenceOf ("/", false, false);
        found = true;
    }
    if (! found)
        return {};
    return juce::URL (scheme + "://" + youTubeHost + "/embed/" + percentEncode (id) + "?rel=0&autoplay=1");
}

juce::URL makeVimeoEmbedUrl (const juce::URL& link)
{
    using namespace MediaLinks;
    const auto scheme = mediaLinkWebScheme (link);
    const auto host = link.getDomain();
    if (scheme.isEmpty() || ! (host == vimeoHost || host == vimeoPlayerHost))
        return {};
    auto id = link.getSubPath();
    if (id.startsWith ("video/"))
        id = id.fromFirstOccurrenceOf ("video/", false, false);
    return juce::URL (scheme + "://" + vimeoPlayerHost + "/video/" + percentEncode (id)
                      + "?title=0&byline=0&portrait=0&autoplay=1");
}

juce::URL makeVideoEmbedUrl (const juce::String& link)
{
    if (link.contains ("youtube") || link.contains (MediaLinks::youTubeShortHost))
        if (auto embed = makeYouTubeEmbedUrl (juce::URL (link)); ! embed.isEmpty())
            return embed;
    if (link.contains ("vimeo"))
        if (auto embed = makeVimeoEmbedUrl (juce::URL (link)); ! embed.isEmpty())
            return embed;
    return {};
}

juce::URL readInternetShortcut (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, MediaLinks::maxShortcutBytes);
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trim();
        if (line.startsWith ("URL="))
            return juce::URL (line.substring (4));
    }
    return {};
}
