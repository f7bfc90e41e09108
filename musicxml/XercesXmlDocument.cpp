#include "musicxml/XercesXmlDocument.h"
#include "primitives/HeapPolicy.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/util/BinMemInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

using namespace xercesc;

namespace menc
{
// The serialised grammar pool, made at build time.
extern const unsigned char musicXmlGrammarImage[];
extern const std::size_t musicXmlGrammarImageSize;

//==============================================================================
ScopedXercesInitialiser::ScopedXercesInitialiser()
{
    try
    {
        XMLPlatformUtils::Initialize ("en_US");
        initialised = true;
    }
    catch (...)
    {
        initialised = false;
    }
}

ScopedXercesInitialiser::~ScopedXercesInitialiser()
{
    if (initialised)
        XMLPlatformUtils::Terminate();
}

//==============================================================================
XmlString::XmlString (const juce::String& text)
{
    const juce::CharPointer_UTF16 utf16 = text.toUTF16();
    const auto* p = reinterpret_cast<const XMLCh*> (utf16.getAddress());
    for (; *p != 0; ++p)
        chars.push_back (*p);
    chars.push_back (0);
}

juce::String xmlToString (const XMLCh* xmlText)
{
    if (xmlText == nullptr)
        return {};
    static_assert (sizeof (XMLCh) == sizeof (juce::CharPointer_UTF16::CharType));
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (xmlText)));
}

DOMElement* firstChildElement (const DOMElement* element) noexcept
{
    return element == nullptr ? nullptr : element->getFirstElementChild();
}

DOMElement* nextSiblingElement (const DOMElement* element) noexcept
{
    return element == nullptr ? nullptr : element->getNextElementSibling();
}

DOMElement* findChildElement (const DOMElement* element, const juce::String& path)
{
    const DOMElement* current = element;
    juce::String rest = path;
    while (current != nullptr)
    {
        const juce::String name = rest.upToFirstOccurrenceOf ("/", false, false);
        rest = rest.fromFirstOccurrenceOf ("/", false, false);
        const XmlString wanted (name);
        DOMElement* found = nullptr;
        for (DOMElement* child = current->getFirstElementChild(); child != nullptr; child = child->getNextElementSibling())
        {
            if (XMLString::equals (child->getTagName(), wanted.get()))
            {
                found = child;
                break;
            }
        }
        if (found == nullptr || rest.isEmpty())
            return found;
        current = found;
    }
    return nullptr;
}

namespace
{
// The text of the node's text and CDATA descendants, in document order, read in place
// (the DOM's own text content is built in the document's memory on every call). The
// depth is bounded by the loader's nesting limit.
void appendText (const DOMNode* node, juce::String& text)
{
    for (const DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        const auto type = child->getNodeType();
        if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE)
            text += xmlToString (child->getNodeValue());
        else if (type == DOMNode::ELEMENT_NODE || type == DOMNode::ENTITY_REFERENCE_NODE)
            appendText (child, text);
    }
}
} // namespace

juce::String getElementText (const DOMElement* element)
{
    juce::String text;
    if (element != nullptr)
        appendText (element, text);
    return text;
}

juce::String getElementAttribute (const DOMElement* element, const juce::String& name)
{
    if (element == nullptr)
        return {};
    const XmlString attribute (name);
    return xmlToString (element->getAttribute (attribute.get()));
}

juce::String tagName (const DOMElement* element)
{
    return element == nullptr ? juce::String() : xmlToString (element->getTagName());
}

//==============================================================================
namespace
{
bool isXmlSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameEnd (char c) noexcept { return isXmlSpace (c) || c == '>' || c == '/'; }

// Where the prolog of a document ends: past a UTF-8 byte order mark, the XML declaration,
// processing instructions, comments and blanks. Empty when the document type declaration
// comes first or nothing element-like does (the parser then judges the text as it is).
std::optional<std::size_t> findRootStart (std::string_view text)
{
    std::size_t at = text.starts_with ("\xEF\xBB\xBF") ? 3 : 0;
    for (;;)
    {
        while (at < text.size() && isXmlSpace (text[at]))
            ++at;
        const auto rest = text.substr (at);
        if (rest.starts_with ("<?") || rest.starts_with ("<!--"))
        {
            const bool comment = rest.starts_with ("<!--");
            const auto end = text.find (comment ? "-->" : "?>", at + (comment ? 4 : 2));
            if (end == std::string_view::npos)
                return std::nullopt;
            at = end + (comment ? 3 : 2);
            continue;
        }
        if (rest.size() < 2 || rest[0] != '<' || rest[1] == '!')
            return std::nullopt;
        return at;
    }
}
} // namespace

juce::String XercesXmlDocument::quoteBytes (std::string_view bytes, std::size_t maximumCharacters)
{
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    const auto decode = [&bytes] (std::size_t at, std::size_t& length) -> juce::juce_wchar
    {
        const auto byte = [&bytes] (std::size_t i) { return static_cast<unsigned char> (bytes[i]); };
        const unsigned char lead = byte (at);
        length = 1;
        if (lead < 0x80)
            return lead;
        std::size_t count = 0;
        juce::juce_wchar value = 0, minimum = 0;
        if ((lead & 0xE0) == 0xC0)
            count = 1, value = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            count = 2, value = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            count = 3, value = lead & 0x07, minimum = 0x10000;
        else
            return -1;
        if (at + count >= bytes.size())
            return -1;
        for (std::size_t i = 1; i <= count; ++i)
        {
            if ((byte (at + i) & 0xC0) != 0x80)
                return -1;
            value = (value << 6) | (byte (at + i) & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return -1;
        length = count + 1;
        return value;
    };

    static const char* hex = "0123456789ABCDEF";
    juce::String quoted;
    std::size_t shown = 0;
    for (std::size_t at = 0; at < bytes.size(); ++shown)
    {
        if (shown == maximumCharacters)
        {
            quoted << "...";
            break;
        }
        std::size_t length = 1;
        const juce::juce_wchar c = decode (at, length);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == '\\' || c == '"')
        {
            for (std::size_t i = at; i < at + length; ++i)
            {
                const auto b = static_cast<unsigned char> (bytes[i]);
                quoted << "\\x" << juce::String::charToString (hex[b >> 4]) << juce::String::charToString (hex[b & 15]);
            }
        }
        else
        {
            quoted << juce::String::charToString (c);
        }
        at += length;
    }
    return quoted;
}

XercesXmlDocument::ImpliedDoctype XercesXmlDocument::implyDoctype (std::string_view text)
{
    ImpliedDoctype result;
    const auto start = findRootStart (text);
    if (! start)
        return result;
    std::size_t end = *start + 1;
    while (end < text.size() && ! isNameEnd (text[end]))
        ++end;
    result.rootName = std::string (text.substr (*start + 1, end - *start - 1));
    if (result.rootName != "score-partwise" && result.rootName != "score-timewise")
        return result;
    // On the root's own line, so that every line number stays that of the file.
    result.declaration = "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\" \"";
    result.declaration.append (partwiseSystemId);
    result.declaration.append ("\">");
    result.at = *start;
    return result;
}

std::string XercesXmlDocument::ImpliedDoctype::textOf (std::string_view text) const
{
    if (declaration.empty() || at > text.size())
        return {};
    std::string result;
    result.reserve (text.size() + declaration.size());
    result.append (text.substr (0, at)).append (declaration).append (text.substr (at));
    return result;
}

namespace
{
// Bytes in memory read as one document, span after span, without joining them: a document
// and the declaration that goes into it.
class SpansInputSource : public InputSource
{
public:
    SpansInputSource (std::vector<std::string_view> parts, const XMLCh* systemId, MemoryManager* memory)
        : InputSource (systemId, memory), spans (std::move (parts))
    {
    }

    BinInputStream* makeStream() const override { return new (getMemoryManager()) Stream (spans); }

private:
    class Stream : public BinInputStream
    {
    public:
        explicit Stream (const std::vector<std::string_view>& parts) : spans (parts) {}

        XMLFilePos curPos() const override { return position; }

        XMLSize_t readBytes (XMLByte* const toFill, const XMLSize_t maxToRead) override
        {
            XMLSize_t filled = 0;
            while (filled < maxToRead && span < spans.size())
            {
                const std::string_view rest = spans[span].substr (offset);
                const std::size_t count = std::min<std::size_t> (rest.size(), maxToRead - filled);
                std::memcpy (toFill + filled, rest.data(), count);
                filled += count;
                offset += count;
                if (offset == spans[span].size())
                {
                    ++span;
                    offset = 0;
                }
            }
            position += filled;
            return filled;
        }

        const XMLCh* getContentType() const override { return nullptr; }

    private:
        const std::vector<std::string_view>& spans;
        std::size_t span = 0, offset = 0;
        XMLFilePos position = 0;
    };

    std::vector<std::string_view> spans;
};
} // namespace

//==============================================================================
// Answers the partwise grammar's identifier with an empty source (the cached grammar is
// what serves it) and refuses every other outside entity or DTD with an error, so that
// no file is opened and no address is reached.
class XercesXmlDocument::Resolver : public DOMLSResourceResolver
{
public:
    explicit Resolver (XercesXmlDocument& owner) : doc (owner) {}

    DOMLSInput* resolveResource (const XMLCh* const, const XMLCh* const, const XMLCh* const,
                                 const XMLCh* const systemId, const XMLCh* const) override
    {
        static const XMLByte nothing[1] = { 0 };
        const juce::String id = xmlToString (systemId);
        if (id != partwiseSystemId)
        {
            // No source at all: the parser then fails on the resource at once and keeps
            // nothing of it (answering with an empty source leaves the scanner's record of
            // an outside document type declaration behind). The parser may ask again.
            const auto line = "Error: XML validation: the document refers to the outside resource \"" + id
                              + "\", which is not read.";
            if (! doc.getMessages().contains (line))
                doc.addError (line);
            return nullptr;
        }
        auto* source = new MemBufInputSource (nothing, 0, systemId, false);
        return new Wrapper4InputSource (source, true);
    }

private:
    XercesXmlDocument& doc;
};

// Hands out the memory of another manager and counts it: what is held now, and the most held
// at once since the count was last begun. Each block carries its size before it.
class XercesXmlDocument::CountingMemory : public MemoryManager
{
public:
    explicit CountingMemory (MemoryManager& from) : source (from) {}

    MemoryManager* getExceptionMemoryManager() override { return source.getExceptionMemoryManager(); }

    void* allocate (XMLSize_t size) override
    {
        auto* block = static_cast<unsigned char*> (source.allocate (size + header));
        std::memcpy (block, &size, sizeof (size));
        held += size;
        most = std::max (most, held);
        return block + header;
    }

    void deallocate (void* p) override
    {
        if (p == nullptr)
            return;
        auto* block = static_cast<unsigned char*> (p) - header;
        XMLSize_t size = 0;
        std::memcpy (&size, block, sizeof (size));
        held -= size;
        source.deallocate (block);
    }

    // From here on, what is held beyond what is held now is counted.
    void begin() noexcept
    {
        start = held;
        most = held;
    }

    // The most held at once beyond what was held when the count began.
    std::uint64_t mostSinceBegun() const noexcept { return most - start; }

private:
    // Keeps the blocks handed out aligned as the source's are.
    static constexpr std::size_t header = alignof (std::max_align_t);
    static_assert (sizeof (XMLSize_t) <= header);

    MemoryManager& source;
    std::uint64_t held = 0, most = 0, start = 0;
};

// Stops the parse at the first element that lies deeper than the limit, past the elements
// and notes one measure can hold, or at the first node the file's allowance refuses. Every
// node the parser makes (elements, text, comments, processing instructions, attributes) is
// shown to the filter as it is made and counted, and the memory the parser holds for the tree
// is charged to the file's open context as it grows: a file of a few kilobytes can inflate to
// millions of empty comments.
// The parser shows the filter every element twice, at its start tag and once it is
// complete, so the depth is a count kept between the two: the check costs the same for
// every element (walking the ancestors took a tenth of a validated load). A text node is
// shown once it is complete (when its next sibling or its parent's end is met).
class XercesXmlDocument::DepthFilter : public DOMLSParserFilter
{
public:
    DepthFilter (XercesXmlDocument& owner, prim::OpenContext& context, const CountingMemory& counted)
        : doc (owner), open (context), memory (counted)
    {
    }

    FilterAction acceptNode (DOMNode* node) override
    {
        if (node->getNodeType() == DOMNode::ELEMENT_NODE)
        {
            --depth;
            return FILTER_ACCEPT;
        }
        ++nodes;
        return chargeTree();
    }

    FilterAction startElement (DOMElement* element) override
    {
        if (++depth > maximumDepth)
            return refuse ("Error: XML validation: the elements nest more than " + juce::String (maximumDepth)
                           + " levels deep.");
        ++nodes;
        // The element comes with its attributes made, those the document gives and those the
        // grammar gives by default: each is a node of the tree as well.
        if (const DOMNamedNodeMap* map = element->getAttributes(); map != nullptr)
            attributes += static_cast<std::int64_t> (map->getLength());
        if (const auto charged = chargeTree(); charged != FILTER_ACCEPT)
            return charged;

        // What one measure can hold bounds it before it is built.
        static const XMLCh noteName[] = { 'n', 'o', 't', 'e', 0 };
        static const XMLCh measureName[] = { 'm', 'e', 'a', 's', 'u', 'r', 'e', 0 };
        const XMLCh* const name = element->getTagName();
        if (XMLString::equals (name, measureName))
        {
            notesInMeasure = 0;
            elementsInMeasure = 0;
            return FILTER_ACCEPT;
        }
        if (++elementsInMeasure > maximumElementsPerMeasure)
            return refuse ("Error: XML validation: found more than " + juce::String (maximumElementsPerMeasure)
                           + " elements in one measure. Veltrana will not import measures that hold more.");
        if (XMLString::equals (name, noteName))
        {
            if (++notesInMeasure > maximumNotesPerMeasure)
                return refuse ("Error: XML validation: found more than " + juce::String (maximumNotesPerMeasure)
                               + " notes in one measure of a part. Veltrana will not import measures with more notes.");
        }
        return FILTER_ACCEPT;
    }

    DOMNodeFilter::ShowType getWhatToShow() const override
    {
        return DOMNodeFilter::SHOW_ELEMENT | DOMNodeFilter::SHOW_TEXT | DOMNodeFilter::SHOW_CDATA_SECTION
               | DOMNodeFilter::SHOW_COMMENT | DOMNodeFilter::SHOW_PROCESSING_INSTRUCTION
               | DOMNodeFilter::SHOW_ENTITY_REFERENCE;
    }

    // Charges what the tree has grown by since the last charge; FILTER_INTERRUPT, with the
    // context's words as an error line, once the file's allowance refuses it.
    FilterAction chargeTree()
    {
        const std::uint64_t most = memory.mostSinceBegun();
        if (most <= charged)
            return FILTER_ACCEPT;
        if (! open.charge (prim::OpenContext::Cost::treeMemory, most - charged, treeOfTheDocument))
            return refuse ("Error: XML validation: " + juce::String (open.getProblem()) + ".");
        charged = most;
        return FILTER_ACCEPT;
    }

    bool exceeded = false;
    std::int64_t nodes = 0;
    std::int64_t attributes = 0;
    std::uint64_t charged = 0;

private:
    FilterAction refuse (const juce::String& message)
    {
        exceeded = true;
        doc.addError (message);
        return FILTER_INTERRUPT;
    }

    inline static const std::string treeOfTheDocument = "the XML tree of the document";

    XercesXmlDocument& doc;
    prim::OpenContext& open;
    const CountingMemory& memory;
    int depth = 0;
    int elementsInMeasure = 0, notesInMeasure = 0;
};

//==============================================================================
XercesXmlDocument::XercesXmlDocument()
{
    securityManager.setEntityExpansionLimit (entityExpansionLimit);
}

XercesXmlDocument::~XercesXmlDocument()
{
    reset (false);
}

void XercesXmlDocument::reset (bool keepMessages)
{
    if (parser != nullptr)
        parser->release();
    parser = nullptr;
    document = nullptr;
    grammarPool.reset();
    countingMemory.reset();
    if (! keepMessages)
    {
        messages.clear();
        errorFlag = false;
    }
}

void XercesXmlDocument::addError (const juce::String& text)
{
    messages.add (text.startsWith ("Error:") ? text : "Error: " + text);
    errorFlag = true;
}

void XercesXmlDocument::addWarning (const juce::String& text)
{
    messages.add (text.startsWith ("Warning:") ? text : "Warning: " + text);
}

juce::String XercesXmlDocument::getMessage (int index) const
{
    return index >= 0 && index < messages.size() ? messages[index] : juce::String();
}

DOMElement* XercesXmlDocument::getRootElement() const noexcept
{
    return document == nullptr ? nullptr : document->getDocumentElement();
}

bool XercesXmlDocument::handleError (const DOMError& domError)
{
    if (domError.getSeverity() == DOMError::DOM_SEVERITY_WARNING)
        return true;
    juce::String line = "Error: XML validation";
    if (const DOMLocator* location = domError.getLocation())
        line << " (line " << juce::String (static_cast<juce::int64> (location->getLineNumber())) << ")";
    line << ": " << xmlToString (domError.getMessage());
    addError (line);
    return false;
}

bool XercesXmlDocument::readSourceFile (const juce::String& path, juce::MemoryBlock& bytes)
{
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        addError ("Error: Could not read the file " + path + ".");
        return false;
    }
    return true;
}

bool XercesXmlDocument::load (const juce::String& source, bool isFile, prim::OpenContext* open)
{
    reset (false);
    if (isFile)
    {
        juce::MemoryBlock bytes;
        if (! readSourceFile (source, bytes))
            return false;
        return parseBytes (bytes.getData(), bytes.getSize(), source, open);
    }
    const juce::CharPointer_UTF8 utf8 = source.toUTF8();
    return parseBytes (utf8.getAddress(), utf8.sizeInBytes() - 1, "memxml", open);
}

bool XercesXmlDocument::loadBytes (const void* data, std::size_t size, const juce::String& systemId,
                                   prim::OpenContext* open)
{
    reset (false);
    return parseBytes (data, size, systemId, open);
}

bool XercesXmlDocument::parseBytes (const void* data, std::size_t size, const juce::String& systemId,
                                    prim::OpenContext* open)
{
    // The parsed tree of a score is many blocks, made and freed again on every import.
    keepFreedHeapForReuse();
    nodesMade = 0;
    attributesMade = 0;
    treeBytes = 0;
    static const XMLByte nothing[1] = { 0 };
    const auto* bytes = size == 0 ? nothing : static_cast<const XMLByte*> (data);
    // A document without a document type declaration is validated against the built-in
    // grammar as if it had named it, when its root is a MusicXML score's.
    const std::string_view text (reinterpret_cast<const char*> (bytes), size);
    const auto implied = implyDoctype (text);
    if (validating && ! implied.rootName.empty() && implied.declaration.empty())
    {
        addError ("Error: XML validation: the document has no document type declaration and its root element \""
                  + quoteBytes (implied.rootName) + "\" is not a MusicXML score.");
        return false;
    }
    try
    {
        countingMemory = std::make_unique<CountingMemory> (memoryManager != nullptr ? *memoryManager
                                                                                    : *XMLPlatformUtils::fgMemoryManager);
        MemoryManager* const memory = countingMemory.get();
        auto pool = std::make_unique<XMLGrammarPoolImpl> (memory);
        BinMemInputStream image (musicXmlGrammarImage, musicXmlGrammarImageSize, BinMemInputStream::BufOpt_Reference);
        pool->deserializeGrammars (&image);
        grammarPool = std::move (pool);

        static const XMLCh ls[] = { 'L', 'S', 0 };
        auto* impl = static_cast<DOMImplementationLS*> (DOMImplementationRegistry::getDOMImplementation (ls));
        parser = impl->createLSParser (DOMImplementationLS::MODE_SYNCHRONOUS, nullptr,
                                       memory, grammarPool.get());

        Resolver resolver (*this);
        // A load given no context is charged as a file of the bytes loaded.
        std::optional<prim::OpenContext> own;
        if (open == nullptr)
            open = &own.emplace (systemId.toStdString(), std::uint64_t (size));
        // What the tree takes is counted from here: the grammar is the program's own.
        countingMemory->begin();
        DepthFilter depthFilter (*this, *open, *countingMemory);
        DOMConfiguration* config = parser->getDomConfig();
        config->setParameter (XMLUni::fgDOMValidate, validating);
        config->setParameter (XMLUni::fgXercesLoadExternalDTD, false);
        config->setParameter (XMLUni::fgXercesCacheGrammarFromParse, true);
        config->setParameter (XMLUni::fgXercesUseCachedGrammarInParse, true);
        config->setParameter (XMLUni::fgDOMNamespaces, true);
        config->setParameter (XMLUni::fgDOMDatatypeNormalization, true);
        config->setParameter (XMLUni::fgDOMElementContentWhitespace, false);
        config->setParameter (XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*> (this));
        config->setParameter (XMLUni::fgDOMResourceResolver, static_cast<DOMLSResourceResolver*> (&resolver));
        config->setParameter (XMLUni::fgXercesDisableDefaultEntityResolution, true);
        config->setParameter (XMLUni::fgXercesSecurityManager, &securityManager);
        parser->setFilter (&depthFilter);

        const XmlString id (systemId);
        // A document without the declaration is read with it, around it in place.
        InputSource* input = nullptr;
        if (implied.declaration.empty())
            input = new MemBufInputSource (bytes, size, id.get(), false);
        else
            input = new SpansInputSource ({ text.substr (0, implied.at), implied.declaration, text.substr (implied.at) },
                                          id.get(), XMLPlatformUtils::fgMemoryManager);
        Wrapper4InputSource wrapped (input, true);
        try
        {
            document = parser->parse (&wrapped);
        }
        catch (const XMLException& e)
        {
            if (! depthFilter.exceeded)
                addError ("Error: Xerxes XML Exception: " + xmlToString (e.getMessage()));
        }
        catch (const DOMException& e)
        {
            if (! depthFilter.exceeded)
                addError ("Error: Xerxes DOM Exception: " + xmlToString (e.getMessage()));
        }
        parser->setFilter (nullptr);
        // What the parser made after the last node it showed is charged as well.
        if (document != nullptr && ! depthFilter.exceeded && depthFilter.chargeTree() != DOMLSParserFilter::FILTER_ACCEPT)
            document = nullptr;
        nodesMade = depthFilter.nodes;
        attributesMade = depthFilter.attributes;
        treeBytes = countingMemory->mostSinceBegun();
        config->setParameter (XMLUni::fgDOMResourceResolver, static_cast<DOMLSResourceResolver*> (nullptr));
        if (depthFilter.exceeded && ! errorFlag)
            addError ("Error: XML validation: the elements nest too deep.");
    }
    catch (const XMLException& e)
    {
        addError ("Error: Xerxes XML Exception: " + xmlToString (e.getMessage()));
    }
    catch (const DOMException& e)
    {
        addError ("Error: Xerxes DOM Exception: " + xmlToString (e.getMessage()));
    }
    catch (...)
    {
        addError ("Error: Caught internal Xerces exception.");
    }
    if (document == nullptr && ! errorFlag)
        addError ("Error: XML validation: the document holds no XML.");
    if (errorFlag)
        reset (true);
    return ! errorFlag;
}
} // namespace menc
