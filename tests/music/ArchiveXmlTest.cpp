#include "music/archive/ArchiveXml.h"
#include "support/HeapInUse.h"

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

namespace
{
// n nested <b> with a <c/> at the bottom, closed again: the parser enters every <b>, so
// the parsed tree's depth is the parser's recursion.
std::string chain (int n)
{
    return repeated ("<b>", n) + "<c/>" + repeated ("</b>", n);
}

// Texts that fooled the scan by its reading of quotes and entities: each puts a tag, a
// quoted value or a reference where the parser reads it otherwise, in front of a chain of
// nested elements.
struct Trick
{
    const char* what;
    std::string (*text) (int n);
    bool nestsWhenCutShort = true; // false where the parser needs the trick's end to go on
    bool parsesWithoutError = true; // false where the parser reports an error (and returns nothing) at the end
};

const std::vector<Trick>& tricks()
{
    static const std::vector<Trick> all = {
        { "stray double quote after an unquoted value", [] (int n) { return "<r><a x=1 \"" + chain (n) + "</r>"; } },
        { "stray single quote after an unquoted value", [] (int n) { return "<r><a x=1 '" + chain (n) + "</r>"; } },
        { "unquoted value before '>'", [] (int n) { return "<r><a x=1>" + chain (n) + "</r>"; } },
        { "quote where an attribute name belongs", [] (int n) { return "<r><a \"" + chain (n) + "</r>"; }, true, false },
        { "attribute without '='", [] (int n) { return "<r><a x \"" + chain (n) + "</r>"; }, true, false },
        { "closing tags inside a quoted value", [] (int n) { return "<r><a b=\"</r></r>\">" + chain (n) + "</a></r>"; } },
        { "'/>' inside a quoted value", [] (int n) { return "<r>" + repeated ("<a b=\"/>\">", n) + "<c/>" + repeated ("</a>", n) + "</r>"; } },
        { "other quote inside a quoted value", [] (int n) { return "<r><a b='\"' c=\"'\">" + chain (n) + "</a></r>"; } },
        { "closing tags inside an unknown entity", [] (int n) { return "<r>&x</r></r>;" + chain (n) + "</r>"; } },
        { "closing tags inside a number reference", [] (int n) { return "<r>&#1</r></r>;" + chain (n) + "</r>"; } },
        { "comment start inside an entity", [] (int n) { return "<r>&x<!--;" + chain (n) + "<!-- -->" + "</r>"; } },
        { "entity whose name is elements", [] (int n) { return "<r>&" + chain (n) + ";</r>"; }, false },
        { "comment inside a start tag", [] (int n) { return "<r><a <!-- > -->>" + chain (n) + "</a></r>"; } },
        { "space after '<'", [] (int n) { return "<r>" + repeated ("< b>", n) + "<c/>" + repeated ("</b>", n) + "</r>"; } },
    };
    return all;
}
} // namespace

TEST (ArchiveXml, ScanAgreesWithTheParserWhateverTheQuoting)
{
    for (const Trick& trick : tricks())
    {
        if (! trick.parsesWithoutError)
            continue;
        for (int n : { 1, 5, 40 })
        {
            const std::string text = trick.text (n);
            const auto parsed = juce::parseXML (juce::String::fromUTF8 (text.data(), int (text.size())));
            ASSERT_NE (parsed, nullptr) << trick.what << " " << n;
            const int depth = contentDepth (*parsed);
            EXPECT_GE (depth, n) << trick.what;
            EXPECT_EQ (scanXmlText (text, depth), XmlTextRisk::none) << trick.what << " " << n;
            EXPECT_EQ (scanXmlText (text, depth - 1), XmlTextRisk::nestedTooDeep) << trick.what << " " << n;
        }
    }
}

TEST (ArchiveXml, TricksAreRefusedAtEveryDepthWithoutBeingParsed)
{
    // Far too deep for the parser's recursion; the scan refuses them before it runs, also
    // when the text ends inside the chain.
    for (const Trick& trick : tricks())
    {
        for (int n : { 201, 31000, 400000 })
        {
            const std::string text = trick.text (n);
            EXPECT_EQ (scanXmlText (text, 200), XmlTextRisk::nestedTooDeep) << trick.what << " " << n;
            if (n < 1000)
                continue;
            EXPECT_EQ (scanXmlText (text.substr (0, text.size() / 2), 200),
                       trick.nestsWhenCutShort ? XmlTextRisk::nestedTooDeep : XmlTextRisk::none)
                << trick.what << " cut short, " << n;
        }
    }
}

TEST (ArchiveXml, TextThatTheParserCannotFinishIsRefused)
{
    struct Case
    {
        const char* what;
        std::string text;
        XmlTextRisk risk;
    };
    const Case cases[] = {
        // The parser steps over the character after the digits, past the end here.
        { "hex reference cut off by the end", "<a>&#x41", XmlTextRisk::unparsable },
        { "hex reference cut off in a value", "<a b=\"&#x", XmlTextRisk::unparsable },
        { "hex reference cut off inside an entity's elements", "<r>&<a>&#x4;</r>", XmlTextRisk::unparsable },
        // The parser comes back to the instruction for ever.
        { "instruction before text", "<a><?p?>text</a>", XmlTextRisk::unparsable },
        { "instruction before text after a space", "<a> <?p?>text</a>", XmlTextRisk::unparsable },
        // Close relatives the parser reads to the end.
        { "hex reference ended by a semicolon", "<a>&#x41;</a>", XmlTextRisk::none },
        { "hex reference ended by another character", "<a>&#x41 b</a>", XmlTextRisk::none },
        { "decimal reference cut off by the end", "<a>&#65", XmlTextRisk::none },
        { "instruction before an element", "<a><?p?><b/></a>", XmlTextRisk::none },
        { "comment before text", "<a><!--c-->text</a>", XmlTextRisk::none },
        { "entities in text and values", "<a b=\"&amp;&lt;&#60;&#x3c;&quot;\">&apos;&gt;&nbsp;</a>", XmlTextRisk::none },
    };
    for (const Case& c : cases)
        EXPECT_EQ (scanXmlText (c.text, 10), c.risk) << c.what;
}

TEST (ArchiveXml, OutsideBytesBecomeXmlOnlyWhenSafe)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* tag;     // the element's tag, or null when refused
        const char* error;   // the start of the error when refused
        int line;
    };
    const std::string deep = "<r><a x=1 \"" + repeated ("<b>", 31000);
    const Case cases[] = {
        { "plain", "<?xml version=\"1.0\"?>\n<codes><c id=\"1\"/></codes>", "codes", "", 0 },
        { "byte-order mark", "\xEF\xBB\xBF<codes/>", "codes", "", 0 },
        { "deep behind a stray quote", deep, nullptr, "the XML nests elements deeper than 200 levels", 1 },
        { "entity declarations", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", nullptr, "the XML declares entities", 1 },
        { "not UTF-8 on line 2", "<a>\n\xE9</a>", nullptr, "not UTF-8 text: the character begun by byte 0xE9 is cut short", 2 },
        { "zero byte", std::string ("<a>\0</a>", 8), nullptr, "not UTF-8 text: a zero byte", 1 },
        { "no element", "just text", nullptr, "not XML: ", 1 },
        { "empty", "", nullptr, "not XML: ", 1 },
    };
    for (const Case& c : cases)
    {
        const OutsideXml xml = parseOutsideXml (c.bytes.data(), c.bytes.size());
        if (c.tag != nullptr)
        {
            ASSERT_NE (xml.element, nullptr) << c.what << ": " << xml.error;
            EXPECT_TRUE (xml.element->hasTagName (c.tag)) << c.what;
            EXPECT_TRUE (xml.error.isEmpty()) << c.what;
        }
        else
        {
            EXPECT_EQ (xml.element, nullptr) << c.what;
            EXPECT_TRUE (xml.error.startsWith (c.error)) << c.what << ": " << xml.error;
            EXPECT_EQ (xml.line, c.line) << c.what;
        }
    }

    const auto missing = parseOutsideXmlFile (juce::File ("/nonexistent/outside.xml"));
    EXPECT_EQ (missing.element, nullptr);
    EXPECT_EQ (missing.error, "cannot read the file");
    EXPECT_EQ (missing.line, 0);
}

namespace
{
// Elements, text elements and attributes of a tree: what the counting parser counts.
int nodesOf (const juce::XmlElement& element)
{
    // (A text element keeps its text as an attribute of its own.)
    int nodes = 1 + (element.isTextElement() ? 0 : element.getNumAttributes());
    for (auto* child : element.getChildIterator())
        nodes += nodesOf (*child);
    return nodes;
}

std::vector<std::string> textsTheScanPasses()
{
    std::vector<std::string> texts;
    for (const Case& c : cases())
        texts.push_back (c.text);
    for (const Trick& trick : tricks())
        for (int n : { 1, 5, 40 })
            texts.push_back (trick.text (n));
    for (const char* text :
         { "<a>&#x41 b</a>", "<a>&#65", "<a><?p?><b/></a>", "<a><!--c-->text</a>",
           "<a b=\"&amp;&lt;&#60;&#x3c;&quot;\">&apos;&gt;&nbsp;</a>", "<a>\r\nline\rnext\r\n</a>",
           "<a>  <b/>  text <![CDATA[]]> <![CDATA[ x ]]>tail<!-- c -->more</a>", "<a x=\"1\" x=\"2\" y='3'/>",
           "<a>&<b c=\"d\">e</b>;after</a>", "  <?pi x?><!-- c --><a/>trailing", "<a b=\"unclosed></a>", "<a></b>",
           "<a><b></a>", "<a>text", "<a b c/>", "<a b=c/>", "<>", "< a/>", "<a>&#0;&#x110000;&#12345678901234;</a>",
           "<a>\xC3\xA9 \xE2\x82\xAC</a>", "<\xC3\xA9l \xC3\xA9=\"\xC3\xA9\"/>",
           // Entities and runs of characters taking turns in a value, in either quotes.
           "<a b=\"&gt;\" c='&amp;x&lt;&#65;y&#x42;&quot;&apos;z' d=\"x&unknown;y\"/>", "<a b=\"&#0;x&#1114112;\"/>",
           "<a b=\"\xC3\xA9&gt;\xE2\x82\xAC&amp;\"/>", "<a b='&#10;&#13;\r\nx'/>", "<a b=\"&\"/>", "<a b=\"x&y\"/>" })
        texts.push_back (text);
    return texts;
}
} // namespace

// The counting parser makes what the framework's parser makes, for every text the scan
// passes (the same tree, or nothing where it gives nothing), and asks for one count per
// element, text element and attribute it makes.
TEST (ArchiveXml, CountingParserMakesWhatTheFrameworksParserMakes)
{
    for (const std::string& text : textsTheScanPasses())
    {
        SCOPED_TRACE (text.substr (0, 120));
        if (scanXmlText (text, xmlDepthLimit) != XmlTextRisk::none)
            continue;
        const juce::String source = juce::String::fromUTF8 (text.data(), int (text.size()));
        const auto expected = juce::parseXML (source);
        int counted = 0;
        const auto parsed = parseXmlCounting (source, [&counted] { return ++counted > 0; });
        ASSERT_EQ (parsed == nullptr, expected == nullptr);
        if (expected == nullptr)
            continue;
        // Of two attributes of one name the framework keeps both and its reader finds the
        // first; the counting parser keeps only the first.
        if (text == "<a x=\"1\" x=\"2\" y='3'/>")
        {
            EXPECT_EQ (parsed->getNumAttributes(), 2);
            EXPECT_EQ (parsed->getStringAttribute ("x"), expected->getStringAttribute ("x"));
            EXPECT_EQ (parsed->getStringAttribute ("x"), "1");
            EXPECT_EQ (parsed->getStringAttribute ("y"), "3");
            EXPECT_EQ (counted, 4);
            continue;
        }
        EXPECT_EQ (parsed->toString(), expected->toString());
        EXPECT_TRUE (parsed->isEquivalentTo (expected.get(), false));
        EXPECT_EQ (counted, nodesOf (*expected));
    }
}

// The parse with nothing charged makes the same trees, and where it makes none it gives the
// framework's words for the first fault.
TEST (ArchiveXml, LinearParserMakesWhatTheFrameworksParserMakes)
{
    for (const std::string& text : textsTheScanPasses())
    {
        SCOPED_TRACE (text.substr (0, 120));
        if (scanXmlText (text, xmlDepthLimit) != XmlTextRisk::none || text == "<a x=\"1\" x=\"2\" y='3'/>")
            continue;
        const juce::String source = juce::String::fromUTF8 (text.data(), int (text.size()));
        juce::XmlDocument framework (source);
        const auto expected = framework.getDocumentElement();
        juce::String error;
        const auto parsed = parseXmlLinear (source, error);
        ASSERT_EQ (parsed == nullptr, expected == nullptr);
        if (expected != nullptr)
        {
            EXPECT_EQ (parsed->toString(), expected->toString());
            EXPECT_TRUE (error.isEmpty());
        }
        else
        {
            EXPECT_FALSE (error.isEmpty());
        }
    }
}

// A value of many entities, the runs between them of every length, is read whole: each
// entity and each run once.
TEST (ArchiveXml, AValueOfManyEntitiesIsReadWhole)
{
    struct Row
    {
        const char* unit;
        const char* read;
    };
    for (const Row row : { Row { "&gt;", ">" }, Row { "a&amp;", "a&" }, Row { "&#233;bc", "\xC3\xA9" "bc" }, Row { "&lt;&quot;", "<\"" } })
    {
        SCOPED_TRACE (row.unit);
        const std::string text = "<r v=\"" + repeated (row.unit, 200000) + "\">" + repeated (row.unit, 1000) + "</r>";
        const OutsideXml xml = parseOutsideXml (text.data(), text.size());
        ASSERT_NE (xml.element, nullptr) << xml.error;
        EXPECT_EQ (xml.element->getStringAttribute ("v"), juce::String::fromUTF8 (repeated (row.read, 200000).c_str()));
        EXPECT_EQ (xml.element->getAllSubText(), juce::String::fromUTF8 (repeated (row.read, 1000).c_str()));
        int counted = 0;
        const auto counting = parseXmlCounting (juce::String::fromUTF8 (text.c_str()), [&counted] { return ++counted > 0; });
        ASSERT_NE (counting, nullptr);
        EXPECT_TRUE (counting->isEquivalentTo (xml.element.get(), false));
        EXPECT_EQ (counted, 3);
    }
}

// A refused count stops the parse at that node: nothing is returned, and no node is asked
// for after it.
TEST (ArchiveXml, CountingParserStopsAtTheFirstRefusedNode)
{
    const juce::String text ("<r a=\"1\"><b>x</b>" + juce::String (repeated ("<c/>", 1000)) + "</r>");
    struct Row
    {
        int allowed;
        bool parses;
    };
    for (const Row row : { Row { 0, false }, Row { 1, false }, Row { 4, false }, Row { 500, false }, Row { 1003, false },
                           Row { 1004, true } })
    {
        SCOPED_TRACE (row.allowed);
        int asked = 0;
        const auto parsed = parseXmlCounting (text, [&] { return ++asked <= row.allowed; });
        EXPECT_EQ (parsed != nullptr, row.parses);
        // Whether a count answered false.
        EXPECT_EQ (asked > row.allowed, ! row.parses);
        EXPECT_EQ (asked, row.parses ? 1004 : row.allowed + 1);
    }
}

// Many children and many texts cost each a step, not a walk along the ones before: a
// million empty elements parse in one pass.
TEST (ArchiveXml, CountingParserOfManySiblingsMakesThemAll)
{
    const juce::String text ("<r>" + juce::String (repeated ("<a/>t", 200000)) + "</r>");
    int counted = 0;
    const auto parsed = parseXmlCounting (text, [&counted] { return ++counted > 0; });
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getNumChildElements(), 400000);
    EXPECT_EQ (counted, 400001);
}

// The charged parse asks for each node with the memory it holds: summed, that is what the
// heap holds for the parsed tree (not less, and not much more), one ask per node as the
// counting parse makes them; and a refusal by memory ends the parse with nothing.
TEST (ArchiveXml, CountingParserChargesWhatEachNodeHolds)
{
    struct Row
    {
        const char* name;
        std::string text;
        int nodes;
    };
    const Row rows[] = {
        { "empty elements", "<r>" + repeated ("<a/>", 20000) + "</r>", 20001 },
        { "elements with attributes",
          "<r>" + repeated ("<item index=\"12\" points-possible=\"2.50\" points-achieved=\"1.25\"/>", 5000) + "</r>", 20001 },
        { "texts and sections",
          "<r>" + repeated ("<deduction>Error: Parallel Fifths. Between soprano and bass.</deduction><![CDATA[a <b>]]>", 5000)
              + "</r>",
          15001 },
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const juce::String text (row.text);
        std::uint64_t charged = 0;
        int asked = 0;
        const std::function<bool (std::uint64_t)> charge = [&] (std::uint64_t bytes)
        {
            charged += bytes;
            ++asked;
            return true;
        };
        auto parsed = parseXmlCounting (text, charge);
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (asked, row.nodes);
        EXPECT_TRUE (parsed->isEquivalentTo (juce::parseXML (text).get(), false));

        // What the tree holds is what the heap gets back when it is dropped, give or take a
        // few of the allocator's own blocks (its names stay in the framework's pool: those of
        // these texts are few, and charged).
        const auto withTree = heapinuse::heapBytesInUse();
        parsed.reset();
        const auto held = withTree - heapinuse::heapBytesInUse();
        if (heapinuse::heapIsCounted())
        {
            EXPECT_GE (charged + 1024, held);
            EXPECT_LE (charged, held + held / 16);
        }

        // Half of that memory: refused at the node past it, nothing made.
        std::uint64_t left = charged / 2, granted = 0;
        bool refused = false;
        const std::function<bool (std::uint64_t)> half = [&] (std::uint64_t bytes)
        {
            if (bytes > left)
                return ! (refused = true);
            left -= bytes;
            granted += bytes;
            return true;
        };
        EXPECT_EQ (parseXmlCounting (text, half), nullptr);
        EXPECT_TRUE (refused);
        EXPECT_LE (granted, charged / 2);
        EXPECT_GT (granted, charged / 2 - 1024);
    }
}

// Each new tag or attribute name joins the framework's sorted pool of names, ahead of the
// names after it: a text naming more than maximumXmlNames different ones is unreadable (no
// element, not refused by a charge), and the parse stops at the first name past the limit.
// Names met again are no new names, and a new name is charged once, with the node that
// brings it.
TEST (ArchiveXml, CountingParserReadsAtMostItsLimitOfDifferentNames)
{
    // The root's name, then a tag and an attribute for each element, the last name first.
    const auto text = [] (int elements)
    {
        std::string body = "<r>";
        for (int i = elements; i > 0; --i)
            body += "<t" + std::to_string (i) + " a" + std::to_string (i) + "=\"1\"/>";
        return juce::String (body + repeated ("<t1 a1=\"1\"/>", 1000) + "</r>");
    };
    struct Row
    {
        int elements;
        bool read;
    };
    const int limit = maximumXmlNames;
    for (const Row row : { Row { (limit - 1) / 2, true }, Row { (limit - 1) / 2 + 1, false }, Row { 20000, false } })
    {
        SCOPED_TRACE (row.elements);
        const auto source = text (row.elements);
        int asked = 0;
        std::uint64_t charged = 0;
        const std::function<bool (std::uint64_t)> charge = [&] (std::uint64_t bytes)
        {
            ++asked;
            charged += bytes;
            return true;
        };
        const auto parsed = parseXmlCounting (source, charge);
        EXPECT_EQ (parsed != nullptr, row.read);
        if (! row.read)
        {
            // The root and the elements up to the one whose tag or attribute is one too many.
            EXPECT_LE (asked, limit + 1);
            continue;
        }
        EXPECT_EQ (parsed->getNumChildElements(), row.elements + 1000);
        EXPECT_EQ (asked, 1 + 2 * (row.elements + 1000));
    }

    // Elements whose tag and attribute were met before add the same charge each: the names
    // were charged once, with the first.
    const auto chargeOf = [] (int copies)
    {
        std::uint64_t charged = 0;
        const std::function<bool (std::uint64_t)> charge = [&charged] (std::uint64_t bytes)
        {
            charged += bytes;
            return true;
        };
        EXPECT_NE (parseXmlCounting (juce::String ("<r>" + repeated ("<t1 a1=\"1\"/>", copies) + "</r>"), charge),
                   nullptr);
        return charged;
    };
    const auto one = chargeOf (1), two = chargeOf (2), many = chargeOf (1001);
    EXPECT_EQ (many - one, 1000 * (two - one));
    EXPECT_GT (one - (two - one), two - one);
}
