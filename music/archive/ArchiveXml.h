#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The one gate between outside text and the framework's XML parser. That parser recurses
// once per nested element (so deep nesting overflows the stack), expands the entities that
// a DOCTYPE declares without any limit, reads past the end of its text after a "&#x"
// reference cut off by the end, and never finishes when a processing instruction is
// followed by text inside an element. Every reader that parses XML from a file, an archive
// or a server checks the text here first (parseOutsideXml does all of it).

// The nesting the readers accept: deeper text is refused before it is parsed.
inline constexpr int xmlDepthLimit = 200;

enum class XmlTextRisk
{
    none,
    nestedTooDeep,      // elements nest deeper than the limit
    declaresEntities,   // a DOCTYPE declares entities (the framework's "<!ENTITY")
    unparsable          // the parser would read past the end of the text or never finish
};

// Walks the text as the framework's parser reads it, character by character and without
// recursion, and reports the first risk met. Element nesting is counted exactly where the
// parser nests: whatever the quoting, an unquoted or broken attribute ends its tag where
// the parser ends it, and comments, CDATA sections, processing instructions and entity
// references are skipped exactly as far as the parser skips them. One linear pass (plus a
// search per unclosed "</" and level).
XmlTextRisk scanXmlText (const juce::String& text, int depthLimit);

// The same for UTF-8 bytes; bytes that are not well-formed UTF-8 are read as U+FFFD, as the
// archive reads its strings.
XmlTextRisk scanXmlText (std::string_view utf8, int depthLimit);
inline XmlTextRisk scanXmlText (const std::string& utf8, int depthLimit) { return scanXmlText (std::string_view (utf8), depthLimit); }
inline XmlTextRisk scanXmlText (const char* utf8, int depthLimit) { return scanXmlText (std::string_view (utf8), depthLimit); }

// The framework's parser, read step by step as it reads a text that scanXmlText passes, with
// every element, text element and attribute counted as it is made: countNode is asked before
// each one, and when it answers false nothing more is made and the result is null (the caller,
// whose count answered false, knows why: a charge refused keeps its words in the file's open
// context). Three things differ, all for text no program writes: an element holding more than
// maximumXmlAttributes attributes, and a text naming more than maximumXmlNames different tags
// and attributes, are refused as unreadable (each new name is inserted into the framework's
// sorted pool of names, one move per name already there), and of two attributes of one
// element with the same name only the first is kept (the framework keeps both, and its
// reader finds the first). Check the text with scanXmlText first:
// this parser relies on it for its nesting (it recurses once per level) and its entities.
inline constexpr int maximumXmlAttributes = 256;
inline constexpr int maximumXmlNames = 1024;
std::unique_ptr<juce::XmlElement> parseXmlCounting (const juce::String& text, const std::function<bool()>& countNode);

// The same, asking chargeNode with the memory each node holds once made (the element with its
// tag, the attribute with its value, the text element with its text, and what the allocator
// adds to each block): for an element and a text element before it is made, for an attribute
// once its value is read and before it joins its element.
std::unique_ptr<juce::XmlElement> parseXmlCounting (const juce::String& text,
                                                    const std::function<bool (std::uint64_t bytes)>& chargeNode);

// The same reading with nothing charged, for text checked with scanXmlText: in time and
// memory linear in the text, where the framework's parser copies an attribute's value anew
// for each entity in it. Null when the text is no XML; error then holds the parser's words
// ("unmatched tags"), empty when no element was found.
std::unique_ptr<juce::XmlElement> parseXmlLinear (const juce::String& text, juce::String& error);

// What a risk says about the text, to follow "the XML text of ..." in a message, e.g. "nests
// elements deeper than 200 levels"; empty for none.
juce::String describeXmlTextRisk (XmlTextRisk risk, int depthLimit);

// XML from outside bytes, or why there is none.
struct OutsideXml
{
    std::unique_ptr<juce::XmlElement> element; // null when refused
    juce::String error;                        // when refused: the reason, one line
    int line = 0;                              // when refused: the line of the fault, 1 when unknown; 0 when unreadable
};

// The whole road from bytes to an element: well-formed UTF-8 (prim::textFromUtf8), then
// scanXmlText, then parseXmlLinear, whose error is passed on. An empty or
// unparsable text is refused with "not XML: ...".
OutsideXml parseOutsideXml (const void* data, size_t size, int depthLimit = xmlDepthLimit);

// The same for a whole file; a file that cannot be read is refused with line 0 and
// "cannot read the file".
OutsideXml parseOutsideXmlFile (const juce::File& file, int depthLimit = xmlDepthLimit);
