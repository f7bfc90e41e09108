/*
 * Reads XML text that may come from outside in two passes that take the same steps over the same
 * characters. ParserWalk builds nothing: it keeps a position and a depth count, and reports text
 * on which building would nest too deep, run past the end or never finish. CountingXmlParser then
 * makes the juce elements, asking a callback before each node and stopping when it refuses.
 * parseOutsideXml joins them: decode the bytes, scan, then parse. The parseXml functions do not
 * scan by themselves, so a change to how one pass reads must be made in the other too.
 */
#include "music/archive/ArchiveXml.h"

#include "primitives/OpenCosts.h"
#include "primitives/TextBytes.h"

#include <string>
#include <unordered_map>

namespace
{
using CharPointer = juce::String::CharPointerType;
using juce::CharPointer_ASCII;
using juce::CharacterFunctions;

// The parser's test for characters of tag and attribute names.
bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    // Five words of 32 bits give one bit to each code from 0 to 159, hence the bound of 160 below.
    // Code 97 is looked up in word 97 >> 5 = 3 at bit 97 & 31 = 1. The bit of code 0 must stay
    // clear, or findEndOfToken would run past the end of the text.
    static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    // The character type may be signed, and a negative code would index in front of the table.
    if (c < 0)
        return false;
    if (c < 160)
        return (legalChars[c >> 5] & (juce::uint32 (1) << (c & 31))) != 0;
    return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

// Returns p itself when no name starts there; the callers compare the two to notice a missing tag
// name.
CharPointer findEndOfToken (CharPointer p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;
    return p;
}

// Follows the parser's reading of one text: the same steps over the same characters, with a
// depth counter where the parser recurses. Each member function names the parser step it
// follows; only the positions, the end-of-data flag and the depth are kept.
class ParserWalk
{
public:
    // The walk keeps a pointer into the text, not a copy, so the string must outlive it.
    // startDepth is 0 for a document and the enclosing depth for the text of an entity.
    ParserWalk (CharPointer start, int limit, int startDepth) noexcept
        : input (start), depthLimit (limit), depth (startDepth)
    {
    }

    // The document: header, DTD, then one element.
    XmlTextRisk document()
    {
        // The answer none means only that no risk was met. Badly formed text can get it too, and
        // it is left to the parse to refuse such text.
        if (input.isEmpty())
            return XmlTextRisk::none;

        skipNextWhiteSpace();
        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            // find gives the end of the text when there is no match, so an empty remainder means
            // the header is never closed.
            const auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));
            if (headerEnd.isEmpty())
                return XmlTextRisk::none; // "malformed header": nothing is parsed
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        {
            input += 9;
            const auto dtdStart = input;
            // n starts at 1 for the '<' of "<!DOCTYPE" itself. In "<!DOCTYPE a [<!ELEMENT a
            // ANY>]>" it goes 1, 2, 1, 0 and the loop ends just after the last '>'. Brackets
            // inside quotes or comments are counted like the others, as parseDTD does.
            for (int n = 1; n > 0;)
            {
                const auto c = readNextChar();
                if (outOfData)
                    return XmlTextRisk::none; // "malformed DTD"
                if (c == '<')
                    ++n;
                else if (c == '>')
                    --n;
            }
            // input stands just after the closing '>', so input - 1 leaves that bracket out. The
            // search takes the words wherever they stand in the DTD, in upper or lower case.
            if (juce::String (dtdStart, input - 1).containsIgnoreCase ("<!entity"))
                return XmlTextRisk::declaresEntities;
        }

        // A document has one root, so the walk ends with it and whatever follows the root is not
        // looked at.
        elements (false);
        return risk;
    }

    // Elements one after the other until one cannot be read: the parser's reading of an
    // entity whose text begins with '<'.
    XmlTextRisk elementSequence()
    {
        elements (true);
        return risk;
    }

private:
    // An element that the parser gives up on halfway still counts as leaf, because it is returned
    // without its children being read.
    enum class Start { none, leaf, opened };
    // next stays among the children of the same element, leave ends the innermost open element,
    // and enter opens a child that has children of its own.
    enum class Step { next, leave, enter };

    CharPointer input;
    // Never cleared during a walk. Once it is set, childStep answers leave on each turn, so the
    // depth falls back to its start and the walk ends.
    bool outOfData = false;
    const int depthLimit;
    // The number of elements whose children are being read, which is how many calls of
    // readChildElements would be on the stack at this point.
    int depth;
    // The first risk found ends the walk. Whoever calls a step that can set it must test stopped()
    // before reading on.
    XmlTextRisk risk = XmlTextRisk::none;

    bool stopped() const noexcept { return risk != XmlTextRisk::none; }

    // With a limit of 2, <a><b><c/></b></a> passes because c has no children to read and takes no
    // level, while <a><b><c></c></b></a> brings the depth to 3 and is reported.
    bool enterLevel() noexcept
    {
        if (++depth > depthLimit)
            risk = XmlTextRisk::nestedTooDeep;
        return ! stopped();
    }

    // One element (or, for a sequence, elements until none can be read), with everything
    // nested inside them.
    void elements (bool sequence)
    {
        // The walk of an entity's text starts at the depth of the element around it, so the loop
        // must come back to this value and not to zero.
        const int base = depth;

        for (;;)
        {
            const Start start = nextElementStart();
            if (stopped() || start == Start::none)
                return;

            if (start == Start::opened)
            {
                if (! enterLevel())
                    return;

                // This loop stands in for the recursion: enter and leave move the counter, so
                // deeply nested text cannot use up the stack during the scan.
                while (depth > base)
                {
                    const Step step = childStep();
                    if (stopped())
                        return;
                    if (step == Step::leave)
                        --depth;
                    else if (step == Step::enter && ! enterLevel())
                        return;
                }
            }

            if (! sequence)
                return;
        }
    }

    juce::juce_wchar readNextChar() noexcept
    {
        // Reading the terminator also moves past it. Stepping back keeps input on the end, so that
        // later reads see 0 again and not the memory behind the text.
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    // Whitespace, comments and processing instructions.
    void skipNextWhiteSpace() noexcept
    {
        for (;;)
        {
            // One pass is not enough, as whitespace, comments and instructions may follow each
            // other in any order; each one passed starts the loop again.
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                // The order of the tests matters: each character is looked at only when the one
                // before it matched, so the reading cannot go beyond the terminator.
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    // The opening is passed before the search, so its own dashes cannot serve as
                    // the closing ones. In "<!--x-->y" the search then gives 1, and adding 1 + 3
                    // puts input on y.
                    input += 4;
                    const int closeComment = input.indexOf (CharPointer_ASCII ("-->"));
                    if (closeComment < 0)
                    {
                        outOfData = true;
                        break;
                    }
                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    const int closeBracket = input.indexOf (CharPointer_ASCII ("?>"));
                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        break;
                    }
                    input += closeBracket + 2;
                    continue;
                }
            }
            break;
        }
    }

    // An entity reference at '&'. For a name that is no known entity the parser's result is
    // the name itself; the range of that name is returned when it begins with '<' and has
    // more than one character, since the parser then reads it as elements.
    bool entity (CharPointer& nameStart, int& nameLength)
    {
        // The caller has seen the '&' under input. This step moves input on even when nothing
        // after it is understood, which keeps the callers' loops going forward.
        ++input;

        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("amp;"), 4) == 0
            || input.compareIgnoreCaseUpTo (CharPointer_ASCII ("lt;"), 3) == 0
            || input.compareIgnoreCaseUpTo (CharPointer_ASCII ("gt;"), 3) == 0)
        {
            // Only "amp;" among these three begins with an a, and it is the one with four
            // characters.
            input += *input == 'a' || *input == 'A' ? 4 : 3;
            return false;
        }
        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("quot;"), 5) == 0
            || input.compareIgnoreCaseUpTo (CharPointer_ASCII ("apos;"), 5) == 0)
        {
            input += 5;
            return false;
        }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;
                while (input[0] != ';')
                {
                    // The end of the text has no digit value either, so the loop stops there. A
                    // ninth digit ends the number as well and is then stepped over like a ';'.
                    if (CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;
                    ++input;
                }
                // The parser steps over the character that ended the digits, even the end.
                if (*input == 0)
                    risk = XmlTextRisk::unparsable;
                else
                    ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;
                for (;;)
                {
                    // Here the end is tested before anything is stepped over, so unlike the
                    // hexadecimal form a decimal reference cut off by the end is no risk.
                    const auto firstChar = input[0];
                    if (firstChar == 0)
                        return false;
                    if (firstChar == ';' || ++numChars > 12)
                        break;
                    ++input;
                }
                ++input;
            }
            // Neither 'x' nor a digit after the '#' comes here directly: only "&#" has been
            // passed, and the rest is read as ordinary characters.
            return false;
        }

        // The name reaches to the next ';' in the whole remaining text, however far away and
        // whatever stands between, tags included.
        const int closingSemiColon = input.indexOf ((juce::juce_wchar) ';');
        if (closingSemiColon < 0)
        {
            outOfData = true;
            return false;
        }

        nameStart = input;
        nameLength = closingSemiColon;
        input += closingSemiColon + 1;
        // For "&<b/>;" the name is "<b/>", four characters, and is read as an element. For "&<;"
        // it is a single '<' and stays text. readChildElements makes the same choice on the entity
        // it has read.
        return nameLength > 1 && *nameStart == '<';
    }

    // A quoted attribute value, from its opening quote.
    void quotedString()
    {
        // Only the same kind of quote ends the value; the other kind is an ordinary character in
        // it.
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();
            if (c == quote)
                break;
            // Gives the character back, so that entity() finds the '&' under input and a run of
            // plain characters starts with its first one.
            --input;

            if (c == '&')
            {
                CharPointer name = input;
                int length = 0;
                // The answer is not used: inside an attribute the name of an unknown entity stays
                // text, even when it begins with '<'. Only a risk set on the way matters.
                entity (name, length);
                if (stopped())
                    return;
            }
            else
            {
                for (;;)
                {
                    const auto character = *input;
                    if (character == quote)
                    {
                        ++input;
                        return;
                    }
                    // input stays on the '&', which the outer loop reads next.
                    if (character == '&')
                        break;
                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    ++input;
                }
            }
        }
    }

    // The start tag of an element: none when the parser returns no element, leaf when it
    // returns one without reading children, opened when it goes on to read children.
    Start nextElementStart()
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return Start::none;

        ++input;
        auto endOfToken = findEndOfToken (input);
        if (endOfToken == input)
        {
            // Whitespace and comments may stand between the '<' and the name, so "< a>" still
            // gives the tag a.
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);
            if (endOfToken == input)
                return Start::none; // "tag name missing"
        }
        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Start::leaf;
            }
            if (c == '>')
            {
                ++input;
                return Start::opened;
            }
            if (isIdentifierChar (c))
            {
                input = findEndOfToken (input);
                skipNextWhiteSpace();
                // After a name without '=' the parser has already made the element and hands it
                // back with an error, hence leaf and not none.
                if (readNextChar() != '=')
                    return Start::leaf; // "expected '='"
                skipNextWhiteSpace();
                const auto nextChar = *input;
                if (nextChar == '"' || nextChar == '\'')
                {
                    quotedString();
                    if (stopped())
                        return Start::none;
                    continue;
                }
            }
            // An unquoted value or an illegal character ends the element here.
            return Start::leaf;
        }
    }

    // One turn of the parser's loop over an element's children.
    Step childStep()
    {
        // Kept because whitespace in front of text belongs to that text; the skip only serves to
        // find out what comes next.
        const auto preWhitespaceInput = input;
        skipNextWhiteSpace();

        if (outOfData)
            return Step::leave; // "unmatched tags"

        if (*input == '<')
        {
            const auto c1 = input[1];

            if (c1 == '/')
            {
                // The name in a closing tag is not compared with the open one: it closes the
                // innermost element whatever it says. Without a '>' input stays on the '<', and
                // the levels above meet the same closing tag and end in turn.
                const int closeTag = input.indexOf ((juce::juce_wchar) '>');
                if (closeTag >= 0)
                    input += closeTag + 1;
                return Step::leave;
            }

            if (c1 == '!' && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                // Nine characters make up "<![CDATA[". Up to "]]>" nothing inside has a meaning,
                // neither '<' nor '&'.
                input += 9;
                for (;;)
                {
                    const auto c0 = *input;
                    if (c0 == 0)
                    {
                        outOfData = true;
                        break;
                    }
                    if (c0 == ']' && input[1] == ']' && input[2] == '>')
                    {
                        input += 3;
                        break;
                    }
                    ++input;
                }
                // Also returned when the section has no end; the next turn then sees outOfData and
                // leaves.
                return Step::next;
            }

            switch (nextElementStart())
            {
                // The parser stops reading this element's children when no child element can be
                // made from a '<'.
                case Start::none:   return Step::leave;
                case Start::leaf:   return Step::next;
                case Start::opened: return Step::enter;
            }
            return Step::leave;
        }

        // A block of text, read from before the whitespace.
        input = preWhitespaceInput;

        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    const int closeComment = input.indexOf (CharPointer_ASCII ("-->"));
                    if (closeComment < 0)
                    {
                        outOfData = true;
                        return Step::leave;
                    }
                    // A comment does not end the block of text, so the loop goes on behind it.
                    input += closeComment + 3;
                    continue;
                }
                break;
            }

            if (c == 0)
            {
                outOfData = true;
                return Step::leave;
            }

            if (c == '&')
            {
                CharPointer name = input;
                int length = 0;
                const bool elementsInside = entity (name, length);
                if (stopped())
                    return Step::leave;
                if (elementsInside)
                {
                    // The parser reads the entity's text as elements, nested at this level.
                    const juce::String text (name, size_t (length));
                    // Starting from the present depth makes levels inside the entity add to those
                    // around it. The text ends before the first ';', so the inner walk can find no
                    // named entity in it and never starts another walk. The string has to live
                    // until that walk is over, since the walk points into it.
                    ParserWalk inner (text.getCharPointer(), depthLimit, depth);
                    risk = inner.elementSequence();
                    if (stopped())
                        return Step::leave;
                }
            }
            else
            {
                while (*input != '<' && *input != '&' && *input != 0)
                    ++input;
            }
        }

        // Text that is only a processing instruction before more text: the parser comes back
        // to the same place for ever.
        if (input == preWhitespaceInput)
            risk = XmlTextRisk::unparsable;
        return Step::next;
    }
};
} // namespace

// The root's children are at depth 1, so a limit of 0 lets through only a root that is read
// without children.
XmlTextRisk scanXmlText (const juce::String& text, int depthLimit)
{
    return ParserWalk (text.getCharPointer(), depthLimit, 0).document();
}

// Bytes are made into text first and then take the same walk as a string, so both forms are judged
// alike.
XmlTextRisk scanXmlText (std::string_view utf8, int depthLimit)
{
    return scanXmlText (prim::textFromUtf8ReplacingInvalid (utf8.data(), utf8.size()), depthLimit);
}

// The words are the end of a sentence whose subject the caller supplies: parseOutsideXml puts "the
// XML" in front, giving for a limit of 64 "the XML nests elements deeper than 64 levels".
juce::String describeXmlTextRisk (XmlTextRisk risk, int depthLimit)
{
    switch (risk)
    {
        case XmlTextRisk::none:             return {};
        case XmlTextRisk::nestedTooDeep:    return "nests elements deeper than " + juce::String (depthLimit) + " levels";
        case XmlTextRisk::declaresEntities: return "declares entities";
        case XmlTextRisk::unparsable:       return "holds a reference cut off by its end or an instruction before text, which the parser cannot read";
    }
    // Reached only for a value outside the enumeration. Without a default case above, a compiler
    // can point out a newly added risk that has no words yet.
    return {};
}

// The order is fixed: the scan needs decoded text, and the parser needs text that the scan let
// through. A failure at any step leaves the element null and puts the reason in error.
OutsideXml parseOutsideXml (const void* data, size_t size, int depthLimit)
{
    OutsideXml result;
    const prim::TextFromBytes text = prim::textFromUtf8 (data, size);

    if (! text.valid)
    {
        result.error = text.error;
        result.line = text.invalidLine;
        return result;
    }

    const XmlTextRisk risk = scanXmlText (text.text, depthLimit);
    if (risk != XmlTextRisk::none)
    {
        result.error = "the XML " + describeXmlTextRisk (risk, depthLimit);
        result.line = 1;
        return result;
    }

    juce::String parseError;
    result.element = parseXmlLinear (text.text, parseError);
    if (result.element == nullptr)
    {
        // The parser gives no message when the text simply has no element: "hello" ends as "not
        // XML: no element".
        result.error = "not XML: " + (parseError.isEmpty() ? juce::String ("no element") : parseError);
        result.line = 1;
    }
    return result;
}

OutsideXml parseOutsideXmlFile (const juce::File& file, int depthLimit)
{
    juce::MemoryBlock bytes;

    // A folder fails the first test and an unreadable file the second, with the same message. No
    // line is set, as the error belongs to no place in a text.
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        OutsideXml result;
        result.error = "cannot read the file";
        return result;
    }

    return parseOutsideXml (bytes.getData(), bytes.getSize(), depthLimit);
}

//==============================================================================
namespace
{
// The framework's parser step by step (its header, DTD, elements, children, quoted strings
// and entities), making the same elements, with a count asked before each element, text
// element and attribute it makes. It runs on text that scanXmlText passed: no entity is
// declared (an unknown entity reads as its own name, as the framework's lookup then gives),
// no reference runs past the end, and the nesting stays within the scanner's limit.
// What each node holds is the table of costs' (prim::costs::xmlElementMemory and the rest):
// names are kept once each in the framework's pool of names, charged where a name is first
// met.
std::uint64_t utf8BytesBetween (CharPointer start, CharPointer end) noexcept
{
    // Counts bytes and not characters: from the start to the end of "aé" it gives 3. end must not
    // lie before start, or the unsigned result becomes a huge number.
    return static_cast<std::uint64_t> (end.getAddress() - start.getAddress());
}

// Good for one text only, since parse does not reset the flags, the depth or the error. After
// parse the owner reads refused and error to learn why there is no element.
class CountingXmlParser
{
public:
    explicit CountingXmlParser (const std::function<bool (std::uint64_t)>& charge) : chargeNode (charge) {}

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        // Only the position is kept, so the string must live until parse returns.
        input = text.getCharPointer();

        if (input.isEmpty())
            return failed ("not enough input");
        if (! parseHeader())
            return failed ("malformed header");
        if (! parseDTD())
            return failed ("malformed DTD");

        // Reads the root with everything in it; text behind the root is left unread.
        std::unique_ptr<juce::XmlElement> result (readNextElement (true));
        // The reading steps hand back what they have made even after an error. The decision to
        // drop the whole tree is taken here, at one place.
        return errorOccurred ? nullptr : std::move (result);
    }

    // Set when the callback said no. A refusal gives no words of its own, so error can still be
    // null then.
    bool refused = false;
    const char* error = nullptr;

private:
    // A reference, not a copy: the function object must exist for as long as the parser does.
    const std::function<bool (std::uint64_t)>& chargeNode;
    // The tag and attribute names met so far, each with its entry in the framework's pool of
    // names (a sorted list that every new name is inserted into): a name met again is taken
    // from here, without a search of the pool or a string of its own.
    std::unordered_map<std::string, juce::Identifier> names;
    // Points at an empty text until parse sets it, as the pointer type has no default constructor.
    CharPointer input { static_cast<const char*> ("") };
    bool outOfData = false;
    bool errorOccurred = false;
    int depth = 0;

    std::unique_ptr<juce::XmlElement> failed (const char* why) noexcept
    {
        fail (why);
        return {};
    }

    // The first error in the framework parser's words.
    void fail (const char* why) noexcept
    {
        // A later error is often only a result of the first, so the first message stays. After a
        // refusal no message is taken at all.
        if (! errorOccurred && error == nullptr)
            error = why;
        errorOccurred = true;
    }

    // The name between start and end as the framework's pool holds it, and in bytes what it
    // adds to the pool: its memory when it is new to this text, else nothing. False, the
    // text unreadable, past maximumXmlNames.
    bool meetName (CharPointer start, CharPointer end, juce::Identifier& name, std::uint64_t& bytes)
    {
        const auto length = utf8BytesBetween (start, end);
        std::string key (start.getAddress(), static_cast<size_t> (length));
        bytes = 0;
        // Known names are found before the limit is tested, so a text that has reached
        // maximumXmlNames can go on using the names it has.
        if (const auto known = names.find (key); known != names.end())
        {
            name = known->second;
            return true;
        }
        if (names.size() >= static_cast<size_t> (maximumXmlNames))
        {
            fail ("more different tag and attribute names than a text of a program holds");
            outOfData = true; // nothing more is read
            return false;
        }
        name = juce::Identifier (juce::String (start, end));
        names.emplace (std::move (key), name);
        // The caller adds these bytes to the charge for the node that first uses the name. A
        // second <note> in the text costs its element only.
        bytes = prim::costs::xmlPooledNameMemory (length);
        return true;
    }

    // Asks for one more node holding so many bytes; a refusal ends the parse with nothing.
    bool count (std::uint64_t bytes)
    {
        // After one refusal the callback is not asked again.
        if (refused || ! chargeNode (bytes))
        {
            refused = true;
            errorOccurred = true;
            // Makes the reading loops on all levels come to an end soon, as they do at the end of
            // the text.
            outOfData = true;
            return false;
        }
        return true;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    // Must move input exactly as the start of ParserWalk::document does, so that both passes begin
    // the root at the same character.
    bool parseHeader()
    {
        skipNextWhiteSpace();
        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));
            if (headerEnd.isEmpty())
                return false;
            input = headerEnd + 2;
            skipNextWhiteSpace();
        }
        return true;
    }

    // Passes over the DTD without keeping any of it. This is enough because the scan stops texts
    // whose DTD declares entities.
    bool parseDTD()
    {
        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        {
            input += 9;
            for (int n = 1; n > 0;)
            {
                const auto c = readNextChar();
                if (outOfData)
                    return false;
                if (c == '<')
                    ++n;
                else if (c == '>')
                    --n;
            }
        }
        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    const int closeComment = input.indexOf (CharPointer_ASCII ("-->"));
                    if (closeComment < 0)
                    {
                        outOfData = true;
                        break;
                    }
                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    const int closeBracket = input.indexOf (CharPointer_ASCII ("?>"));
                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        break;
                    }
                    input += closeBracket + 2;
                    continue;
                }
            }
            break;
        }
    }

    // The value between the quotes, its entities replaced. It is gathered in a stream that
    // grows geometrically: a string would be copied anew for every entity and every run of
    // characters between two entities.
    void readQuotedString (juce::String& result)
    {
        juce::MemoryOutputStream value;
        readQuotedStringInto (value);
        // The bytes gathered are UTF-8 throughout, as both the runs and the entities are written
        // in that form.
        result = value.toUTF8();
    }

    void readQuotedStringInto (juce::MemoryOutputStream& result)
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();
            if (c == quote)
                break;
            // As in the scanner, the character is given back so that readEntity starts on the '&'.
            --input;

            if (c == '&')
            {
                juce::String entity;
                readEntity (entity);
                result << entity;
            }
            else
            {
                const auto start = input;
                for (;;)
                {
                    const auto character = *input;
                    if (character == quote)
                    {
                        // The run between two entities is copied in one piece as raw bytes, with
                        // no decoding and encoding of each character.
                        result.write (start.getAddress(), static_cast<size_t> (utf8BytesBetween (start, input)));
                        ++input;
                        return;
                    }
                    if (character == '&')
                    {
                        result.write (start.getAddress(), static_cast<size_t> (utf8BytesBetween (start, input)));
                        break;
                    }
                    if (character == 0)
                    {
                        fail ("unmatched quotes");
                        outOfData = true;
                        break;
                    }
                    ++input;
                }
            }
        }
    }

    // An element (and, when asked, its children); null when none starts here. The element is
    // returned even when an error was met in it, as the framework's parser returns it.
    juce::XmlElement* readNextElement (bool alsoParseSubElements)
    {
        skipNextWhiteSpace();
        if (outOfData || *input != '<')
            return nullptr;

        ++input;
        auto endOfToken = findEndOfToken (input);
        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);
            if (endOfToken == input)
            {
                fail ("tag name missing");
                return nullptr;
            }
        }

        // Nothing is made before it is paid for: the name is looked up first because a new one
        // raises the price, and the element follows only when the charge was accepted.
        juce::Identifier tag;
        std::uint64_t tagBytes = 0;
        if (! meetName (input, endOfToken, tag, tagBytes) || ! count (prim::costs::xmlElementMemory + tagBytes))
            return nullptr;

        auto node = std::make_unique<juce::XmlElement> (tag);
        // Only now, since meetName took the name from between input and endOfToken.
        input = endOfToken;
        int attributes = 0;

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;
                if (alsoParseSubElements)
                    readChildElements (*node);
                break;
            }

            if (isIdentifierChar (c))
            {
                const auto attNameEnd = findEndOfToken (input);
                const auto attNameStart = input;
                input = attNameEnd;
                skipNextWhiteSpace();

                if (readNextChar() == '=')
                {
                    skipNextWhiteSpace();
                    const auto nextChar = *input;
                    if (nextChar == '"' || nextChar == '\'')
                    {
                        // Attributes are counted whether or not their name is a repeat.
                        // hasAttribute and setAttribute go along the element's list for each one,
                        // so this limit also bounds that work.
                        if (++attributes > maximumXmlAttributes)
                        {
                            fail ("more attributes in one element than a text of a program holds");
                            return node.release();
                        }
                        juce::Identifier name;
                        std::uint64_t nameBytes = 0;
                        if (! meetName (attNameStart, attNameEnd, name, nameBytes))
                            return node.release();
                        juce::String value;
                        readQuotedString (value);
                        // The charge depends on the length of the value, so it can only come after
                        // the value was read. An attribute dropped below as a repeat is charged
                        // all the same.
                        if (! count (prim::costs::xmlAttributeMemory (value.getNumBytesAsUTF8()) + nameBytes))
                            return node.release();
                        // Of two attributes of one name the first is kept: it is the one the
                        // framework's reader finds, and stored files were read that way.
                        if (! node->hasAttribute (name.toString()))
                            node->setAttribute (name, value);
                        continue;
                    }
                }
                else
                {
                    fail ("expected '=' after attribute");
                    return node.release();
                }
            }
            else if (! outOfData)
            {
                fail ("illegal character found");
            }
            // Also reached after '=' with a value that is not quoted: the element ends there
            // without a message of its own.
            break;
        }

        return node.release();
    }

    void readChildElements (juce::XmlElement& parent)
    {
        // The children are put in at the end, in order, in one pass (appending one by one
        // walks the list each time).
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        // Works from a destructor so that each way out of the function hands the children made so
        // far to the parent. It must be declared after the vector, because locals are destroyed in
        // reverse order and the vector has to be there still.
        struct Attach
        {
            juce::XmlElement& parent;
            std::vector<std::unique_ptr<juce::XmlElement>>& children;
            ~Attach()
            {
                // Going backwards and putting each child in front restores the order: for a, b, c
                // the list becomes c, then b c, then a b c. release() gives the ownership to the
                // parent.
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    parent.prependChildElement (it->release());
            }
        } attach { parent, children };

        // This limit is the parser's own and holds for each caller. A scan with a larger limit
        // does not widen it: the text then passes the scan and is refused here.
        if (++depth > xmlDepthLimit)
        {
            fail ("elements nested too deeply");
            outOfData = true;
            return;
        }

        // Gives the level back on every return below, so that elements standing side by side do
        // not add up.
        struct Leave
        {
            int& depth;
            ~Leave() { --depth; }
        } leave { depth };

        for (;;)
        {
            const auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
            {
                fail ("unmatched tags");
                break;
            }

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    const int closeTag = input.indexOf ((juce::juce_wchar) '>');
                    if (closeTag >= 0)
                        input += closeTag + 1;
                    break;
                }

                if (c1 == '!' && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;
                    const auto inputStart = input;

                    for (;;)
                    {
                        const auto c0 = *input;
                        if (c0 == 0)
                        {
                            fail ("unterminated CDATA section");
                            outOfData = true;
                            break;
                        }
                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            // A CDATA section becomes a text element of its own even when it is
                            // empty or all whitespace, and its line ends stay as they are.
                            // Ordinary text below is treated differently in both respects.
                            if (! count (prim::costs::xmlTextElementMemory (utf8BytesBetween (inputStart, input))))
                                return;
                            children.emplace_back (juce::XmlElement::createTextElement (juce::String (inputStart, input)));
                            input += 3;
                            break;
                        }
                        ++input;
                    }
                }
                else if (auto* n = readNextElement (true))
                {
                    children.emplace_back (n);
                }
                else
                {
                    // A null child has already marked the parse as failed or refused, so leaving
                    // the loop loses nothing.
                    break;
                }
            }
            else // a character block
            {
                input = preWhitespaceInput; // with its leading whitespace
                juce::MemoryOutputStream textElementContent;
                // One character other than whitespace makes the whole block count. In "<a> <b/>
                // </a>" both blocks are dropped and a has one child, while " x " is kept with its
                // spaces.
                bool contentShouldBeUsed = false;

                for (;;)
                {
                    const auto c = *input;

                    if (c == '<')
                    {
                        if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                        {
                            input += 4;
                            const int closeComment = input.indexOf (CharPointer_ASCII ("-->"));
                            if (closeComment < 0)
                            {
                                fail ("unterminated comment");
                                outOfData = true;
                                return;
                            }
                            // The same stream goes on after a comment, so "ab<!--x-->cd" becomes a
                            // single text element "abcd".
                            input += closeComment + 3;
                            continue;
                        }
                        break;
                    }

                    if (c == 0)
                    {
                        fail ("unmatched tags");
                        outOfData = true;
                        return;
                    }

                    if (c == '&')
                    {
                        juce::String entity;
                        readEntity (entity);

                        // Of the entities only an unknown name can be longer than one character,
                        // so "&lt;" is text while "&<b/>;" is read as an element.
                        if (entity.startsWithChar ('<') && entity[1] != 0)
                        {
                            // The reader is turned to the entity's own string for a while. Its end
                            // must not count as the end of the text, so position and flag are both
                            // kept and put back.
                            const auto oldInput = input;
                            const auto oldOutOfData = outOfData;
                            input = entity.getCharPointer();
                            outOfData = false;

                            while (auto* n = readNextElement (true))
                                children.emplace_back (n);

                            input = oldInput;
                            // The position is put back while the entity string still exists. A
                            // refusal inside has to last, so it is carried into the flag and not
                            // wiped out by the old value.
                            outOfData = oldOutOfData || refused;
                            if (refused)
                                return;
                        }
                        else
                        {
                            textElementContent << entity;
                            contentShouldBeUsed = contentShouldBeUsed || entity.containsNonWhitespaceChars();
                        }
                    }
                    else
                    {
                        for (;; ++input)
                        {
                            auto nextChar = *input;

                            // Line ends become '\n'. For "\r\n" the '\r' is skipped and the '\n'
                            // read on the next turn; a single '\r' is written as '\n'. So
                            // "a\r\nb\rc" is stored as "a\nb\nc".
                            if (nextChar == '\r')
                            {
                                nextChar = '\n';
                                if (input[1] == '\n')
                                    continue;
                            }

                            if (nextChar == '<' || nextChar == '&')
                                break;

                            if (nextChar == 0)
                            {
                                fail ("unmatched tags");
                                outOfData = true;
                                return;
                            }

                            textElementContent.appendUTF8Char (nextChar);
                            contentShouldBeUsed = contentShouldBeUsed || ! CharacterFunctions::isWhitespace (nextChar);
                        }
                    }
                }

                if (contentShouldBeUsed)
                {
                    // The block's size is known only now, after comments were left out and
                    // entities replaced; a block of whitespace is not charged, as no node is made
                    // for it.
                    if (! count (prim::costs::xmlTextElementMemory (textElementContent.getDataSize())))
                        return;
                    children.emplace_back (juce::XmlElement::createTextElement (textElementContent.toUTF8()));
                }
            }

            if (refused)
                return;
        }
    }

    // Adds the replacement to result and moves input exactly as ParserWalk::entity does. If one of
    // them took a character more or less, the scan would no longer speak for this reading.
    void readEntity (juce::String& result)
    {
        ++input; // the ampersand

        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("amp;"), 4) == 0)
        {
            input += 4;
            result += '&';
        }
        else if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("quot;"), 5) == 0)
        {
            input += 5;
            result += '"';
        }
        else if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("apos;"), 5) == 0)
        {
            input += 5;
            result += '\'';
        }
        else if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("lt;"), 3) == 0)
        {
            input += 3;
            result += '<';
        }
        else if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("gt;"), 3) == 0)
        {
            input += 3;
            result += '>';
        }
        else if (*input == '#')
        {
            std::int64_t charCode = 0;
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;
                while (input[0] != ';')
                {
                    const auto hexValue = CharacterFunctions::getHexDigitValue (input[0]);
                    if (hexValue < 0 || ++numChars > 8)
                        break; // "illegal escape sequence", read on
                    // For "&#x41;" the code goes 4, then 4 * 16 + 1 = 65, the letter A. Eight
                    // digits make 32 bits, which the 64-bit code holds with room to spare.
                    charCode = (charCode << 4) | hexValue;
                    ++input;
                }
                // Steps over whatever ended the digits, normally the ';'. It relies on the scan,
                // which reports a hexadecimal reference that ends with the text.
                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;
                for (;;)
                {
                    const auto firstChar = input[0];
                    if (firstChar == 0)
                        return; // "unexpected end of input", read on
                    if (firstChar == ';')
                        break;
                    if (++numChars > 12)
                        break; // "illegal escape sequence", read on
                    // For "&#65;" the code goes 6, then 6 * 10 + 5 = 65. The limit of twelve
                    // characters keeps the sum inside 64 bits.
                    charCode = charCode * 10 + ((int) firstChar - '0');
                    ++input;
                }
                ++input;
            }
            else
            {
                // The '#' has been passed and is not given back, so "&#q" comes out as "&q".
                result += '&'; // "illegal escape sequence", read on
                return;
            }

            result << (juce::juce_wchar) charCode;
        }
        else
        {
            const auto entityNameStart = input;
            const auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

            if (closingSemiColon < 0)
            {
                // With no ';' left in the text, the '&' stands for itself and the reading is
                // treated as having met the end.
                outOfData = true;
                result += '&';
            }
            else
            {
                // No entity is declared: the framework's lookup gives the name itself.
                input += closingSemiColon + 1;
                // Both the index and the length count characters, not bytes. "&foo;" gives "foo".
                result += juce::String (entityNameStart, (size_t) closingSemiColon);
            }
        }
    }
};
} // namespace

// For callers that count nodes and do not care about bytes: the size is thrown away and countNode
// is asked once for each charge.
std::unique_ptr<juce::XmlElement> parseXmlCounting (const juce::String& text, const std::function<bool()>& countNode)
{
    const std::function<bool (std::uint64_t)> charge = [&countNode] (std::uint64_t) { return countNode(); };
    return parseXmlCounting (text, charge);
}

// The text must have passed scanXmlText first, as no scan is made here. Null stands for a refusal
// as well as for unreadable text; the caller can tell them apart by what its own function
// answered.
std::unique_ptr<juce::XmlElement> parseXmlCounting (const juce::String& text,
                                                    const std::function<bool (std::uint64_t bytes)>& chargeNode)
{
    CountingXmlParser parser (chargeNode);
    auto element = parser.parse (text);
    return parser.refused ? nullptr : std::move (element);
}

std::unique_ptr<juce::XmlElement> parseXmlLinear (const juce::String& text, juce::String& error)
{
    // A named object on purpose: the parser keeps a reference, and a temporary made for the
    // constructor call would be gone before parse runs.
    const std::function<bool (std::uint64_t)> chargeNothing = [] (std::uint64_t) { return true; };
    CountingXmlParser parser (chargeNothing);
    auto element = parser.parse (text);
    // Written in each case, so an old message in the caller's string cannot survive. It stays
    // empty beside a null element when the text held none, and parseOutsideXml builds its "no
    // element" on that.
    error = element == nullptr && parser.error != nullptr ? juce::String (parser.error) : juce::String();
    return element;
}
