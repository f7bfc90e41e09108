#pragma once

#include "primitives/OpenContext.h"

#include <juce_core/juce_core.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace menc
{
//==============================================================================
// Keeps the Xerces-C library initialised (locale "en_US") while alive, for tests and tools;
// the application initialises it once at start-up instead. Nesting is allowed. ok() is
// false when the library could not be initialised; then nothing was initialised.
class ScopedXercesInitialiser
{
public:
    ScopedXercesInitialiser();
    ~ScopedXercesInitialiser();
    ScopedXercesInitialiser (const ScopedXercesInitialiser&) = delete;
    ScopedXercesInitialiser& operator= (const ScopedXercesInitialiser&) = delete;

    bool ok() const noexcept { return initialised; }

private:
    bool initialised = false;
};

//==============================================================================
// An owned Xerces string made from a framework String (UTF-16, no loss).
class XmlString
{
public:
    explicit XmlString (const juce::String& text);
    const XMLCh* get() const noexcept { return chars.data(); }
    operator const XMLCh*() const noexcept { return get(); }

private:
    std::vector<XMLCh> chars;
};

// A Xerces string as a framework String; null gives the empty String.
juce::String xmlToString (const XMLCh* xmlText);

// The first element child whose tag name equals the name exactly, level by level along a
// path of names separated by "/"; null when a level has no such child (or element is null).
xercesc::DOMElement* findChildElement (const xercesc::DOMElement* element, const juce::String& path);
// The first and the next element child; null when there is none (or element is null).
xercesc::DOMElement* firstChildElement (const xercesc::DOMElement* element) noexcept;
xercesc::DOMElement* nextSiblingElement (const xercesc::DOMElement* element) noexcept;
// The element's text content; empty for a null element.
juce::String getElementText (const xercesc::DOMElement* element);
// The attribute's value; empty when absent (or element is null).
juce::String getElementAttribute (const xercesc::DOMElement* element, const juce::String& name);
// The tag name of an element; empty for null.
juce::String tagName (const xercesc::DOMElement* element);

//==============================================================================
// Loads one MusicXML file, or an XML text held in memory, into a Xerces DOM tree, validated
// against the MusicXML 3.0 partwise grammar built into the program, and collects every
// error and warning as a line of text ("Error: ..." or "Warning: ...").
//
// Nothing outside the given bytes is read: the document's reference to the partwise DTD is
// served by the built-in grammar, and every other outside entity or DTD is refused with an
// error. Elements nested deeper than maximumDepth levels, and measures of more notes or
// elements than the maxima below, are refused as soon as the parser reaches them. Every node
// the parser makes (elements, texts, comments, instructions, and each attribute an element
// comes with) is charged, as it is made, to the open context of the file, whose allowance
// grows with the file: that, not a fixed count, bounds how large a score may be. A load given
// no context charges one of its own, sized by the bytes loaded. The Xerces-C library must be
// initialised by the caller.
class XercesXmlDocument : public xercesc::DOMErrorHandler
{
public:
    static constexpr int maximumDepth = 64;
    // What one measure may hold, counted while the document is read: "note" elements and
    // elements of every kind in one "measure" element (the engraving sets a measure's notes
    // side by side). A document past either is refused before its tree grows further.
    static constexpr int maximumNotesPerMeasure = 1024;
    static constexpr int maximumElementsPerMeasure = 16384;
    // Entity references a document may expand in all (the grammar itself needs none).
    static constexpr int entityExpansionLimit = 1000;
    // The identifier under which the built-in grammar is registered.
    static constexpr const char* partwiseSystemId = "http://www.musicxml.org/dtds/partwise.dtd";

    XercesXmlDocument();
    ~XercesXmlDocument() override;
    XercesXmlDocument (const XercesXmlDocument&) = delete;
    XercesXmlDocument& operator= (const XercesXmlDocument&) = delete;

    // Loads a file (isFile) or the XML text itself. True when no error was recorded; the
    // DOM document is then available. On false nothing is held and the messages say why.
    // Starts from empty: the messages of an earlier load are dropped. With an open context,
    // the memory the parser holds for the tree is charged to it as tree memory as it grows; a
    // refused charge stops the parse with an error line that holds the context's words.
    bool load (const juce::String& source, bool isFile, prim::OpenContext* open = nullptr);
    // The same over bytes in memory (not copied; they must outlive the call), reported
    // under the given name.
    bool loadBytes (const void* data, std::size_t size, const juce::String& systemId,
                    prim::OpenContext* open = nullptr);

    // Validation against the built-in grammar is on by default. Off, any well-formed
    // document loads (used to exercise the reader on unchecked structures).
    void setValidating (bool shouldValidate) noexcept { validating = shouldValidate; }

    // The memory manager of the parser and grammar pool of later loads (null: the library's
    // own), which must outlive them; lets a caller account for what a load keeps.
    void setMemoryManager (xercesc::MemoryManager* manager) noexcept { memoryManager = manager; }

    // Drops the parser (and its document) and the grammar pool; unless keepMessages, also
    // the messages and the error flag.
    void reset (bool keepMessages);

    void addError (const juce::String& text);
    void addWarning (const juce::String& text);

    int getNumMessages() const noexcept { return messages.size(); }
    // The message at index, or an empty String at or past the end.
    juce::String getMessage (int index) const;
    const juce::StringArray& getMessages() const noexcept { return messages; }
    bool hasErrors() const noexcept { return errorFlag; }
    // The nodes of every kind the parser of the last load made (those of a refused load up to
    // the refusal).
    std::int64_t getNodesMade() const noexcept { return nodesMade; }
    // The attributes of the elements of the last load (those of a refused load up to the
    // refusal).
    std::int64_t getAttributesMade() const noexcept { return attributesMade; }
    // The most memory the parser held at once for the last load's tree (that of a refused load
    // up to the refusal), counted as its allocator hands it out: what a load that was not
    // refused charged to its open context as tree memory.
    std::uint64_t getTreeBytes() const noexcept { return treeBytes; }

    // The document element, or null when nothing is loaded.
    xercesc::DOMElement* getRootElement() const noexcept;

    bool handleError (const xercesc::DOMError& domError) override;

    // Reads a whole file for load; false with an error line when it cannot be read.
    // The one place where the loader takes bytes from outside.
    bool readSourceFile (const juce::String& path, juce::MemoryBlock& bytes);

    // What a document without a document type declaration is read as: the root element's
    // name (empty when the document has the declaration or no element starts it) and, for
    // a "score-partwise" or "score-timewise" root, the declaration of the built-in grammar
    // that goes right before the root, on its line, at the byte offset `at` (empty for any
    // other root). The parser reads the document's bytes around it in place: the text is
    // never copied to hold it.
    struct ImpliedDoctype
    {
        std::string rootName;
        std::string declaration;
        std::size_t at = 0;

        // The text with the declaration in place (empty without one).
        std::string textOf (std::string_view text) const;
    };
    static ImpliedDoctype implyDoctype (std::string_view text);

    // Bytes from the document as they may stand in a message: valid UTF-8 characters as
    // they are, every byte that is not part of one (and control characters, backslashes and
    // quotes) as "\\xNN"; at most maximumCharacters characters, then "...".
    static juce::String quoteBytes (std::string_view bytes, std::size_t maximumCharacters = 64);

private:
    class Resolver;
    class DepthFilter;
    class CountingMemory;

    bool parseBytes (const void* data, std::size_t size, const juce::String& systemId, prim::OpenContext* open);

    bool errorFlag = false;
    std::int64_t nodesMade = 0;
    std::int64_t attributesMade = 0;
    std::uint64_t treeBytes = 0;
    juce::StringArray messages;
    // Counts what the parser and grammar pool below hold; made for each load and let go after them.
    std::unique_ptr<CountingMemory> countingMemory;
    xercesc::DOMLSParser* parser = nullptr;
    xercesc::DOMDocument* document = nullptr;
    std::unique_ptr<xercesc::XMLGrammarPool> grammarPool;
    xercesc::SecurityManager securityManager;
    bool validating = true;
    xercesc::MemoryManager* memoryManager = nullptr;
};
} // namespace menc
