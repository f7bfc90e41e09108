/*
 * Runs XercesXmlDocument over MusicXML given as text, as a file and as raw bytes, and checks the
 * tree, the messages, and that outside files, the network and leftover memory stay untouched. Many
 * tests start from one small score changed by find and replace. Settings such as setValidating or
 * setMemoryManager come first, then the load, then the checks on root and messages. A refused load
 * shows as false, a null root and an error as the first message. Two tests run a helper thread
 * that would notice an outside access, and join it before reading its result.
 */
#include "MusicXmlFixtures.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace menc;
using namespace mxltest;

namespace
{
// Other tests edit this text with find and a fixed length, so they depend on its exact spelling,
// for instance of the version attribute and the part-list tags. Where find comes up empty, replace
// throws std::out_of_range.
std::string minimalScore()
{
    return score ({ note ("C4", 4, "<type>whole</type>") });
}

// The false marks the argument as the document's text and not a path. The conversion stops at a
// zero byte and expects UTF-8, so tests on raw bytes call loadBytes instead.
bool load (XercesXmlDocument& doc, const std::string& text)
{
    return doc.load (juce::String::fromUTF8 (text.c_str()), false);
}
} // namespace

TEST (XercesXmlDocument, ValidScoreLoadsAgainstTheBuiltInGrammar)
{
    XercesXmlDocument doc;
    ASSERT_TRUE (load (doc, minimalScore())) << messagesText (doc);
    EXPECT_EQ (doc.getNumMessages(), 0);
    EXPECT_FALSE (doc.hasErrors());
    ASSERT_NE (doc.getRootElement(), nullptr);
    EXPECT_EQ (tagName (doc.getRootElement()), "score-partwise");
    EXPECT_EQ (getElementText (findChildElement (doc.getRootElement(), "part-list/score-part/part-name")), "Piano");
    EXPECT_EQ (findChildElement (doc.getRootElement(), "part-list/no-such-element"), nullptr);
    EXPECT_EQ (getElementAttribute (findChildElement (doc.getRootElement(), "part"), "id"), "P1");
    EXPECT_EQ (getElementAttribute (findChildElement (doc.getRootElement(), "part"), "absent"), "");

    // The grammar supplies the root's default version.
    std::string noVersion = minimalScore();
    // 14 is the length of the attribute with its leading space.
    noVersion.replace (noVersion.find (" version=\"3.0\""), 14, "");
    ASSERT_TRUE (load (doc, noVersion)) << messagesText (doc);
    EXPECT_EQ (getElementAttribute (doc.getRootElement(), "version"), "1.0");
}

TEST (XercesXmlDocument, RefusedDocumentsLeaveOneErrorLineAndNothingHeld)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* expectedStart;
    };
    std::string timewise = std::string (doctype()) + "<score-timewise><part-list/></score-timewise>";
    std::string invalid = minimalScore();
    // The opening and closing tags of the first duration, 10 and 11 characters long, are both
    // renamed, so the text stays well-formed and fails on the grammar alone.
    invalid.replace (invalid.find ("<duration>"), 10, "<durations>");
    invalid.replace (invalid.find ("</duration>"), 11, "</durations>");
    const Case cases[] = {
        { "not well-formed", std::string (doctype()) + "<score-partwise><part-list>\n</score-partwise>", "Error: XML validation (line " },
        { "timewise root", timewise, "Error: XML validation (line " },
        { "unknown element", invalid, "Error: XML validation (line " },
        { "empty text", "", "Error: XML validation" },
    };
    for (const auto& c : cases)
    {
        XercesXmlDocument doc;
        EXPECT_FALSE (load (doc, c.text)) << c.name;
        EXPECT_TRUE (doc.hasErrors()) << c.name;
        EXPECT_EQ (doc.getRootElement(), nullptr) << c.name;
        ASSERT_GE (doc.getNumMessages(), 1) << c.name;
        EXPECT_TRUE (doc.getMessage (0).startsWith (c.expectedStart)) << c.name << ": " << messagesText (doc);
    }
}

TEST (XercesXmlDocument, ASecondLoadDropsTheFirstLoadsLines)
{
    XercesXmlDocument doc;
    EXPECT_FALSE (load (doc, "<score-partwise>"));
    EXPECT_GE (doc.getNumMessages(), 1);
    ASSERT_TRUE (load (doc, minimalScore())) << messagesText (doc);
    EXPECT_EQ (doc.getNumMessages(), 0);
    EXPECT_FALSE (doc.hasErrors());
}

TEST (XercesXmlDocument, MessagePrefixesAndIndexing)
{
    XercesXmlDocument doc;
    doc.addWarning ("first");
    EXPECT_FALSE (doc.hasErrors());
    doc.addWarning ("Warning: second");
    doc.addError ("third");
    doc.addError ("Error: fourth");
    EXPECT_TRUE (doc.hasErrors());
    // A prefix is added only where the text does not already start with it, so the second and
    // fourth come out unchanged. Warnings and errors share one list in the order they were added.
    const char* expected[] = { "Warning: first", "Warning: second", "Error: third", "Error: fourth" };
    ASSERT_EQ (doc.getNumMessages(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (doc.getMessage (i), expected[i]);
    // An index past either end gives an empty string, which lets other tests ask for message 0 or
    // 1 without checking the count.
    EXPECT_EQ (doc.getMessage (4), "");
    EXPECT_EQ (doc.getMessage (-1), "");
    // true keeps the messages and the error state, false drops both.
    doc.reset (true);
    EXPECT_EQ (doc.getNumMessages(), 4);
    EXPECT_TRUE (doc.hasErrors());
    doc.reset (false);
    EXPECT_EQ (doc.getNumMessages(), 0);
    EXPECT_FALSE (doc.hasErrors());
}

TEST (XercesXmlDocument, MissingFileIsAnError)
{
    XercesXmlDocument doc;
    EXPECT_FALSE (doc.load ("/no/such/folder/score.musicxml", true));
    EXPECT_EQ (doc.getMessage (0), "Error: Could not read the file /no/such/folder/score.musicxml.");
}

TEST (XercesXmlDocument, FileLoadsLikeItsText)
{
    const juce::File file = juce::File::createTempFile ("musicxml");
    ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (minimalScore().c_str())));
    XercesXmlDocument doc;
    EXPECT_TRUE (doc.load (file.getFullPathName(), true)) << messagesText (doc);
    EXPECT_NE (doc.getRootElement(), nullptr);
    file.deleteFile();
}

TEST (XercesXmlDocument, NamedDtdFileIsNeverOpened)
{
    // A FIFO named as the document's DTD: opening it for reading would meet the writer
    // below; a loader that keeps to its own bytes never does.
    const juce::File folder = juce::File::createTempFile ("dtd-fifo");
    ASSERT_TRUE (folder.createDirectory());
    const std::string fifo = folder.getChildFile ("local.dtd").getFullPathName().toStdString();
    ASSERT_EQ (mkfifo (fifo.c_str(), 0600), 0);

    std::atomic<bool> releasing { false }, reached { false };
    // Opening a FIFO for writing blocks until someone opens it for reading. If a load below did
    // so, the call would return while releasing is still false, and reached would be set. Between
    // here and join the test uses EXPECT only: an ASSERT would return with the thread still
    // joinable, and std::terminate would follow.
    std::thread writer ([&]
    {
        const int fd = open (fifo.c_str(), O_WRONLY);
        if (! releasing)
            reached = true;
        if (fd >= 0)
            close (fd);
    });

    for (const std::string& systemId : { fifo, std::string ("local.dtd"), "file://" + fifo })
    {
        std::string text = minimalScore();
        text.replace (text.find ("\"http://www.musicxml.org/dtds/partwise.dtd\""),
                      std::string ("\"http://www.musicxml.org/dtds/partwise.dtd\"").size(), "\"" + systemId + "\"");
        for (const bool validating : { true, false })
        {
            XercesXmlDocument doc;
            doc.setValidating (validating);
            // The path handed in places the document in the FIFO's folder, which is where
            // local.dtd would resolve. The message quotes the identifier as the document spells
            // it, not a resolved path.
            EXPECT_FALSE (doc.loadBytes (text.data(), text.size(), folder.getChildFile ("score.xml").getFullPathName()));
            EXPECT_EQ (doc.getMessage (0), juce::String ("Error: XML validation: the document refers to the outside resource \"")
                                               + systemId + "\", which is not read.");
        }
    }

    // Set before the FIFO is opened, or the writer would wake, find releasing false and report a
    // read that the test made itself.
    releasing = true;
    // O_NONBLOCK lets this open return even when the writer has already gone. fd stays open across
    // join, so a writer that has not yet reached its own open still finds a reader.
    const int fd = open (fifo.c_str(), O_RDONLY | O_NONBLOCK); // lets the writer go
    writer.join();
    if (fd >= 0)
        close (fd);
    EXPECT_FALSE (reached);
    folder.deleteRecursively();
}

namespace
{
// A Xerces memory manager that counts the blocks it handed out and has not had back.
class CountingMemoryManager : public xercesc::MemoryManager
{
public:
    // Memory for Xerces exceptions comes from the library's own manager and stays out of the
    // count.
    xercesc::MemoryManager* getExceptionMemoryManager() override { return xercesc::XMLPlatformUtils::fgMemoryManager; }

    void* allocate (XMLSize_t size) override
    {
        ++outstanding;
        return ::operator new (size);
    }

    // Null is accepted but not counted, as no block belongs to it; counting it would pull
    // outstanding below the true number. The release must stay ::operator delete, the partner of
    // the call in allocate.
    void deallocate (void* p) override
    {
        if (p != nullptr)
            --outstanding;
        ::operator delete (p);
    }

    long outstanding = 0;
};
} // namespace

// A load leaves nothing behind once the document is let go, also when the file names an
// outside document type that is refused (the scanner used to keep its record of it).
TEST (XercesXmlDocument, ALoadKeepsNoMemoryAfterItsDocumentIsGone)
{
    // Only minimalScore is meant to load, and the comparison in the loop relies on that. The
    // fourth entry cuts the last two characters of doctype() to put a bracketed subset inside the
    // declaration, which it then closes itself.
    const std::string cases[] = {
        "\n<!DOCTYPE s PUBLIC \"\" \"\">",
        "<!DOCTYPE s SYSTEM \"local.dtd\">\n<s/>",
        "<!DOCTYPE s SYSTEM \"http://127.0.0.1:9/x.dtd\" [<!ENTITY e \"x\">]><s>&e;</s>",
        std::string (doctype()).substr (0, std::string (doctype()).size() - 2) + " [<!ENTITY e SYSTEM \"e.xml\">]>\n<score-partwise>&e;</score-partwise>",
        std::string (doctype()) + "<score-timewise/>",
        minimalScore(),
        "<s~\x80~~~~~~~~",
    };
    for (const std::string& text : cases)
    {
        // The manager lives outside the inner braces and the document inside them, so the document
        // gives back its blocks while the manager still exists and before the count is read.
        CountingMemoryManager memory;
        {
            XercesXmlDocument doc;
            doc.setMemoryManager (&memory);
            EXPECT_EQ (doc.loadBytes (text.data(), text.size(), "score.xml"), text == minimalScore()) << messagesText (doc);
        }
        EXPECT_EQ (memory.outstanding, 0) << text;
    }
    // The refusal names the resource once.
    XercesXmlDocument doc;
    const std::string text = cases[0];
    EXPECT_FALSE (doc.loadBytes (text.data(), text.size(), "score.xml"));
    EXPECT_EQ (doc.getMessage (0), "Error: XML validation: the document refers to the outside resource \"\", which is not read.");
    EXPECT_FALSE (doc.getMessage (1).contains ("outside resource")) << messagesText (doc);
}

TEST (XercesXmlDocument, NetworkDtdIsNeverRequested)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    const int port = listener.getBoundPort();
    std::atomic<int> connections { 0 };
    std::atomic<bool> closing { false };
    // The thread blocks in waitForNextConnection and counts what arrives until closing is set. As
    // in the FIFO test, nothing between here and join may return early.
    std::thread acceptor ([&]
    {
        while (! closing)
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                break;
            if (! closing)
                ++connections;
        }
    });

    std::string text = minimalScore();
    const std::string original = "\"http://www.musicxml.org/dtds/partwise.dtd\"";
    text.replace (text.find (original), original.size(),
                  "\"http://127.0.0.1:" + std::to_string (port) + "/partwise.dtd\"");
    XercesXmlDocument doc;
    EXPECT_FALSE (load (doc, text));
    EXPECT_NE (messagesText (doc).find ("not read"), std::string::npos) << messagesText (doc);

    // closing goes up before the connection below, so the acceptor wakes, skips the count and
    // leaves its loop. The listener is closed after join, when the thread has stopped using it and
    // the count is final.
    closing = true;
    // A connection of our own wakes the acceptor; it is not counted.
    juce::StreamingSocket waker;
    waker.connect ("127.0.0.1", port, 1000);
    acceptor.join();
    listener.close();
    EXPECT_EQ (connections.load(), 0);
}

TEST (XercesXmlDocument, EntityTricksAreRefused)
{
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE score-partwise [\n<!ENTITY a \"lol\">\n";
    std::string previous = "a";
    // Ten entities, b to k, each name the one before ten times. a is 3 characters, b 30, c 300,
    // and k would come to 30,000,000,000 characters, from a text of well under a thousand bytes.
    for (char c = 'b'; c <= 'k'; ++c)
    {
        laughs += std::string ("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += "&" + previous + ";";
        laughs += "\">\n";
        previous = std::string (1, c);
    }
    laughs += "]>\n<score-partwise>&k;</score-partwise>";

    const std::string fileEntity = "<?xml version=\"1.0\"?>\n<!DOCTYPE score-partwise [\n"
                                   "<!ENTITY secret SYSTEM \"/etc/hostname\">]>\n<score-partwise>&secret;</score-partwise>";
    std::string subsetBesideGrammar = minimalScore();
    // The offset 5 leads to the bracket that closes the declaration, which gives way to a subset
    // and a new bracket. The score does not use the entity x; declaring it is enough for refusal.
    subsetBesideGrammar.replace (subsetBesideGrammar.find (".dtd\">") + 5, 1, " [<!ENTITY x \"y\">]>");

    for (const auto& text : { laughs, fileEntity, subsetBesideGrammar })
    {
        XercesXmlDocument doc;
        EXPECT_FALSE (load (doc, text)) << text;
        EXPECT_TRUE (doc.hasErrors());
        EXPECT_EQ (doc.getRootElement(), nullptr);
    }
    // The same refusals without validation.
    for (const auto& text : { laughs, fileEntity })
    {
        XercesXmlDocument doc;
        doc.setValidating (false);
        EXPECT_FALSE (load (doc, text)) << text;
    }
}

TEST (XercesXmlDocument, DeepNestingIsRefusedAtTheLimit)
{
    // The declaration line is 22 characters with its line break; callers that need the elements
    // alone take substr (22).
    auto nested = [] (int levels)
    {
        std::string text = "<?xml version=\"1.0\"?>\n";
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text;
    };
    struct Case
    {
        int levels;
        bool loads;
    };
    for (const Case c : { Case { 1, true }, Case { 64, true }, Case { 65, false }, Case { 100000, false } })
    {
        XercesXmlDocument doc;
        doc.setValidating (false);
        EXPECT_EQ (load (doc, nested (c.levels)), c.loads) << c.levels << ": " << messagesText (doc);
        if (! c.loads)
        {
            EXPECT_EQ (doc.getMessage (0), "Error: XML validation: the elements nest more than 64 levels deep.");
        }
    }
    // Depth is that of each element, not a count of elements: a wide document whose
    // branches all reach the limit loads, and one branch past it is refused.
    for (const bool oneTooDeep : { false, true })
    {
        std::string wide = "<?xml version=\"1.0\"?>\n<r>";
        // r is level 1, so a branch of 63 reaches level 64 and a branch of 64 reaches 65. With 63
        // in each of the 200 branches the text holds 12600 elements below r and still loads.
        for (int branch = 0; branch < 200; ++branch)
            wide += nested (branch == 199 && oneTooDeep ? 64 : 63).substr (22);
        wide += "</r>";
        XercesXmlDocument doc;
        doc.setValidating (false);
        EXPECT_EQ (load (doc, wide), ! oneTooDeep) << messagesText (doc);
    }
    // Validated: refused with one error line.
    XercesXmlDocument doc;
    std::string deep = minimalScore();
    // The nest is both too deep and out of place for the grammar, so the check accepts either
    // error and tests just the start of the message.
    deep.replace (deep.find ("<part-list>"), 11, nested (100000).substr (22) + "<part-list>");
    EXPECT_FALSE (load (doc, deep));
    EXPECT_TRUE (doc.getMessage (0).startsWith ("Error: XML validation")) << messagesText (doc);
}

// A file need not name its grammar: without a document type declaration a score's root is
// validated against the built-in grammar as if the file had named it, on the same lines,
// and any other root is refused.
TEST (XercesXmlDocument, DocumentsWithoutADoctypeAreValidatedAgainstTheBuiltInGrammar)
{
    const std::string withDoctype = minimalScore();
    const std::string body = withDoctype.substr (withDoctype.find ("<score-partwise"));
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string misspelt = body;
    // Two line breaks push the misspelt tag down: the declaration is the first line, the root
    // starts on the second, and the tag lands on the fourth. An implied declaration that brought
    // its own line break would shift the reported number to 5.
    misspelt.replace (misspelt.find ("<part-list>"), 11, "\n\n<part-lists>");
    misspelt.replace (misspelt.find ("</part-list>"), 12, "</part-lists>");
    struct Case
    {
        const char* name;
        std::string text;
        bool loads;
        const char* message; // the first line's start when refused
    };
    // Two kinds of refusal differ here. A score-timewise root counts as a score, so it goes on to
    // validation and fails with a line number; opus and score-partwise-extra are turned away by
    // name, the latter because the whole name is compared.
    const Case cases[] = {
        { "declaration only", declaration + body, true, "" },
        { "no prolog at all", body, true, "" },
        { "byte order mark, comment and instruction", "\xEF\xBB\xBF" + declaration + "<!-- made by hand -->\n<?editor x?>\n" + body, true, "" },
        { "an invalid element keeps its line", declaration + misspelt, false, "Error: XML validation (line 4)" },
        { "a timewise root meets the partwise grammar", declaration + "<score-timewise><part-list/></score-timewise>", false,
          "Error: XML validation (line 2)" },
        { "any other root", declaration + "<opus><title>x</title></opus>", false,
          "Error: XML validation: the document has no document type declaration and its root element \"opus\" is not a MusicXML score." },
        { "a root that only starts like a score", declaration + "<score-partwise-extra/>", false,
          "Error: XML validation: the document has no document type declaration and its root element \"score-partwise-extra\"" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        XercesXmlDocument doc;
        EXPECT_EQ (load (doc, c.text), c.loads) << messagesText (doc);
        if (c.loads)
        {
            EXPECT_EQ (doc.getNumMessages(), 0) << messagesText (doc);
            ASSERT_NE (doc.getRootElement(), nullptr);
            // The grammar supplies its defaults, as for a file that names it.
            EXPECT_EQ (getElementAttribute (doc.getRootElement(), "version"), "3.0");
            EXPECT_EQ (getElementText (findChildElement (doc.getRootElement(), "part-list/score-part/part-name")), "Piano");
        }
        else
        {
            EXPECT_EQ (doc.getRootElement(), nullptr);
            EXPECT_TRUE (doc.getMessage (0).startsWith (c.message)) << messagesText (doc);
        }
    }

    // The grammar's default for an absent attribute comes with it.
    std::string noVersion = body;
    noVersion.replace (noVersion.find (" version=\"3.0\""), 14, "");
    XercesXmlDocument doc;
    ASSERT_TRUE (load (doc, noVersion)) << messagesText (doc);
    EXPECT_EQ (getElementAttribute (doc.getRootElement(), "version"), "1.0");
    // Unvalidated, any root loads as before.
    doc.setValidating (false);
    EXPECT_TRUE (load (doc, declaration + "<opus/>")) << messagesText (doc);
}

// A root name is quoted from the file's bytes: only valid UTF-8 stands as it is, every other
// byte (and control characters, quotes and backslashes) is written escaped, and a long name
// is cut; the 12-byte file whose root name holds a byte that is not UTF-8 is refused so.
TEST (XercesXmlDocument, RootNamesInMessagesAreQuotedFromValidTextOnly)
{
    // Twelve bytes: the bracket, s, a tilde, the stray 0x80 and eight more tildes. They go in
    // through loadBytes, so that they reach the loader without passing through a juce::String.
    const std::string file = "<s~\x80~~~~~~~~";
    ASSERT_EQ (file.size(), 12u);
    XercesXmlDocument doc;
    EXPECT_FALSE (doc.loadBytes (file.data(), file.size(), "hostile.musicxml"));
    EXPECT_EQ (messagesText (doc), "Error: XML validation: the document has no document type declaration and its root "
                                   "element \"s~\\x80~~~~~~~~\" is not a MusicXML score.");
    EXPECT_EQ (doc.getRootElement(), nullptr);

    struct Case
    {
        std::string bytes, quoted;
    };
    // A hex escape in C++ takes in every hex digit after it, so the literal before the b is split
    // in two; joined, the b would belong to the escape. The row with the zero byte gives its
    // length, 6, because a plain literal would end at the zero. The last row shows the cut: 70
    // letters become 64 and three dots.
    const Case cases[] = {
        { "opus", "opus" },
        { "\xC3\xA9tude", "\xC3\xA9tude" },                // a valid two-byte character stays
        { "a\xC3", "a\\xC3" },                              // cut short at the end
        { "\xC3\x28", "\\xC3(" },                            // a lead without its continuation
        { "\xC0\xAF", "\\xC0\\xAF" },                        // an overlong form
        { "\xED\xA0\x80", "\\xED\\xA0\\x80" },                // a surrogate
        { "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80" },        // above U+10FFFF
        { "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5" },            // a valid four-byte character
        { std::string ("a\0b\t\"\\", 6), "a\\x00b\\x09\\x22\\x5C" },
        { "a\xC2\x85" "b", "a\\xC2\\x85b" },                   // a control character of two bytes
        { std::string (70, 'x'), std::string (64, 'x') + "..." },
    };
    for (const Case& c : cases)
        EXPECT_EQ (XercesXmlDocument::quoteBytes (c.bytes).toStdString(), c.quoted) << c.quoted;
}

TEST (XercesXmlDocument, TheImpliedDeclarationStandsRightBeforeTheRoot)
{
    const std::string named = "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\" "
                              "\"http://www.musicxml.org/dtds/partwise.dtd\">";
    struct Case
    {
        std::string text, rootName, implied;
    };
    // An empty implied text means that no declaration is added. A text with its own declaration,
    // one without markup and one whose comment does not end give an empty root name as well; opus
    // gives a name but no text. In the second row the bracket inside the comment does not end it,
    // the line breaks stay as they were, and a line break ends the root's name.
    const Case cases[] = {
        { "<score-partwise/>", "score-partwise", named + "<score-partwise/>" },
        { "<?xml version=\"1.0\"?>\r\n<!-- a > b -->\n<score-timewise\nversion=\"3.0\">", "score-timewise",
          "<?xml version=\"1.0\"?>\r\n<!-- a > b -->\n" + named + "<score-timewise\nversion=\"3.0\">" },
        { std::string (doctype()) + "<score-partwise/>", "", "" },
        { "<?xml version=\"1.0\"?><opus/>", "opus", "" },
        { "no markup", "", "" },
        { "<!-- never closed <score-partwise/>", "", "" },
        { "", "", "" },
    };
    for (const Case& c : cases)
    {
        const auto implied = XercesXmlDocument::implyDoctype (c.text);
        EXPECT_EQ (implied.rootName, c.rootName) << c.text;
        EXPECT_EQ (implied.textOf (c.text), c.implied) << c.text;
    }
}
