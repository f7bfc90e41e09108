#include "playback/MediaLinks.h"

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

namespace
{
// The link as the framework's URL reads it, with only its first parameter named "v" (of those
// the framework keeps), found in one pass: the framework reads each parameter from the start
// of the text, a walk over all those before it.
juce::URL withOnlyVideoParameter (const juce::String& link)
{
    const std::string text = link.toStdString();
    const auto anchor = text.find ('#');
    const std::string beforeAnchor = anchor == std::string::npos ? text : text.substr (0, anchor);
    const auto query = beforeAnchor.find ('?');
    if (query == std::string::npos)
        return juce::URL (juce::String::fromUTF8 (beforeAnchor.data(), (int) beforeAnchor.size()));

    const auto part = [&beforeAnchor] (size_t from, size_t to)
    { return juce::URL::removeEscapeChars (juce::String::fromUTF8 (beforeAnchor.data() + from, (int) (to - from))); };
    juce::URL base (juce::String::fromUTF8 (beforeAnchor.data(), (int) query));
    // As the framework reads them: a parameter runs to the next "&"; one without "=" before
    // it is kept only when no "=" follows anywhere (its value empty).
    size_t equals = beforeAnchor.find ('=', query + 1);
    for (size_t i = query; i != std::string::npos;)
    {
        const auto nextAmp = beforeAnchor.find ('&', i + 1);
        if (equals != std::string::npos && equals <= i)
            equals = beforeAnchor.find ('=', i + 1);
        const auto end = nextAmp == std::string::npos ? beforeAnchor.size() : nextAmp;
        if (nextAmp == std::string::npos || equals == std::string::npos || equals < nextAmp)
        {
            const bool hasValue = equals != std::string::npos && equals < end;
            if (part (i + 1, hasValue ? equals : end) == "v")
                return base.withParameter ("v", hasValue ? part (equals + 1, end) : juce::String());
        }
        i = nextAmp;
    }
    return base;
}
} // namespace

juce::URL makeVideoEmbedUrl (const juce::String& link)
{
    if (link.contains ("youtube") || link.contains (MediaLinks::youTubeShortHost))
        if (auto embed = makeYouTubeEmbedUrl (withOnlyVideoParameter (link)); ! embed.isEmpty())
            return embed;
    if (link.contains ("vimeo"))
        if (auto embed = makeVimeoEmbedUrl (withOnlyVideoParameter (link)); ! embed.isEmpty())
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
        {
            // Kept as written, as the player keeps a link: the framework's reading of a link's
            // parameters walks the text from its start for each one. As that reading has it,
            // a link with nothing before its query or fragment is none.
            const auto link = line.substring (4);
            if (link.isEmpty() || link[0] == '?' || link[0] == '#')
                return {};
            return juce::URL::createWithoutParsing (link);
        }
    }
    return {};
}
