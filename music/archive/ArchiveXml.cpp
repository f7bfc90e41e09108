#include "music/archive/ArchiveXml.h"

#include <algorithm>
#include <cctype>

namespace
{
bool startsWithAt (std::string_view text, size_t at, std::string_view prefix) noexcept
{
    return text.size() - at >= prefix.size() && text.compare (at, prefix.size(), prefix) == 0;
}

bool containsIgnoringCase (std::string_view text, std::string_view lowerCaseWord) noexcept
{
    return std::search (text.begin(), text.end(), lowerCaseWord.begin(), lowerCaseWord.end(),
                        [] (char a, char b) { return std::tolower (static_cast<unsigned char> (a)) == b; })
           != text.end();
}
} // namespace

XmlTextRisk scanXmlText (std::string_view text, int depthLimit) noexcept
{
    const size_t end = text.size();
    size_t i = 0;
    int depth = 0;

    // Moves i past the next occurrence of the terminator; false when there is none (the
    // parser stops there too).
    auto skipPast = [&] (size_t from, std::string_view terminator)
    {
        const size_t at = text.find (terminator, from);
        if (at == std::string_view::npos)
            return false;
        i = at + terminator.size();
        return true;
    };

    while (i < end)
    {
        const size_t open = text.find ('<', i);
        if (open == std::string_view::npos)
            break;

        if (startsWithAt (text, open, "<!--"))
        {
            if (! skipPast (open + 4, "-->"))
                break;
        }
        else if (startsWithAt (text, open, "<![CDATA["))
        {
            if (! skipPast (open + 9, "]]>"))
                break;
        }
        else if (startsWithAt (text, open, "<?"))
        {
            if (! skipPast (open + 2, "?>"))
                break;
        }
        else if (startsWithAt (text, open, "<!"))
        {
            // A declaration such as the DOCTYPE runs to the '>' that balances its '<', as the
            // parser reads it.
            size_t k = open + 1;
            for (int level = 1; k < end && level > 0; ++k)
            {
                if (text[k] == '<')
                    ++level;
                else if (text[k] == '>')
                    --level;
            }
            if (containsIgnoringCase (text.substr (open, k - open), "<!entity"))
                return XmlTextRisk::declaresEntities;
            i = k;
        }
        else if (startsWithAt (text, open, "</"))
        {
            depth = std::max (0, depth - 1);
            if (! skipPast (open + 2, ">"))
                break;
        }
        else
        {
            // An element's start tag, up to the '>' outside quoted attribute values. The
            // parser skips comments and processing instructions between the parts of a tag
            // (even between '<' and the name), so a '>' inside them ends nothing.
            size_t k = open + 1;
            char quote = 0;
            while (k < end)
            {
                const char c = text[k];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                else if (startsWithAt (text, k, "<!--") || startsWithAt (text, k, "<?"))
                {
                    const bool comment = text[k + 1] == '!';
                    const size_t close = text.find (comment ? "-->" : "?>", k + (comment ? 4 : 2));
                    k = close == std::string_view::npos ? end : close + (comment ? 3 : 2);
                    continue;
                }
                ++k;
            }
            const bool selfClosing = k < end && text[k - 1] == '/' && k - 1 > open;
            if (! selfClosing && ++depth > depthLimit)
                return XmlTextRisk::nestedTooDeep;
            i = k + 1;
        }
    }

    return XmlTextRisk::none;
}
