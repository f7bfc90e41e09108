#include "music/archive/ArchiveXml.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string nested (int depth, const std::string& inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

std::string repeated (const std::string& part, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// How deep the parser recursed into element contents: the nesting of elements that hold
// anything (an empty leaf may have been written "<c/>", which the parser does not enter).
int contentDepth (const juce::XmlElement& element)
{
    if (element.getNumChildElements() == 0)
        return 0;
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        deepest = std::max (deepest, contentDepth (*child));
    return deepest + 1;
}

struct Case
{
    const char* what;
    std::string text;
    int limit;
    XmlTextRisk risk;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        { "plain", "<a><b><c/></b></a>", 2, XmlTextRisk::none },
        { "plain, limit one short", "<a><b><c/></b></a>", 1, XmlTextRisk::nestedTooDeep },
        { "siblings close", "<r>" + repeated ("<a></a><b/>", 5000) + "</r>", 2, XmlTextRisk::none },
        { "at the limit", nested (200), 200, XmlTextRisk::none },
        { "one past the limit", nested (201), 200, XmlTextRisk::nestedTooDeep },
        { "far past the limit, unclosed", repeated ("<a>", 30000), 200, XmlTextRisk::nestedTooDeep },
        { "header and text", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>x &lt; y</a>", 1, XmlTextRisk::none },
        { "comment", "<a><!-- <b><b><b> --></a>", 1, XmlTextRisk::none },
        { "CDATA", "<a><![CDATA[<b><b>]]></a>", 1, XmlTextRisk::none },
        { "processing instruction", "<a><?pi <b><b> ?></a>", 1, XmlTextRisk::none },
        { "quoted '/>' does not close", "<a b=\"/>\"><c></c></a>", 1, XmlTextRisk::nestedTooDeep },
        { "quoted '>' in attributes", "<a b='>' c=\"<d>\"><e f=\"x\"/></a>", 1, XmlTextRisk::none },
        { "comment inside a start tag", repeated ("<<!--/>-->a>", 3), 2, XmlTextRisk::nestedTooDeep },
        { "processing instruction inside a start tag", repeated ("<a <?x/>?>>", 3), 2, XmlTextRisk::nestedTooDeep },
        { "DOCTYPE without entities", "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>", 1, XmlTextRisk::none },
        { "self-referring entity", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", 10, XmlTextRisk::declaresEntities },
        { "entity in lower case", "<!DOCTYPE a [<!entity e \"<b/>\">]><a>&e;</a>", 10, XmlTextRisk::declaresEntities },
        { "empty", "", 0, XmlTextRisk::none },
    };
    return all;
}
} // namespace

TEST (ArchiveXml, ScanFindsDeepNestingAndEntityDeclarations)
{
    for (const Case& c : cases())
        EXPECT_EQ (scanXmlText (c.text, c.limit), c.risk) << c.what;
}

TEST (ArchiveXml, TextThatPassesParsesNoDeeperThanTheLimit)
{
    // The scan must never count less than the framework's parser recurses.
    for (const Case& c : cases())
    {
        if (scanXmlText (c.text, c.limit) != XmlTextRisk::none)
            continue;
        const auto parsed = juce::parseXML (juce::String::fromUTF8 (c.text.data(), int (c.text.size())));
        if (parsed != nullptr)
        {
            EXPECT_LE (contentDepth (*parsed), c.limit) << c.what;
        }
    }
    // And the deepest text that passes does parse, to its full depth.
    const auto deepest = juce::parseXML (juce::String (nested (200, "<b/>")));
    ASSERT_NE (deepest, nullptr);
    EXPECT_EQ (contentDepth (*deepest), 200);
}
