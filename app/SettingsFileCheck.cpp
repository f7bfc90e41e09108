#include "app/SettingsFileCheck.h"

#include "primitives/TextBytes.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <memory>

namespace
{
// Every error ends the parse, and so does what the program never writes and the
// framework's reader loops forever on: a document type declaration, a processing
// instruction, text other than white space between the elements.
class StopAtFirstError : public xercesc::DefaultHandler
{
public:
    struct NotWritten
    {
    };
    void error (const xercesc::SAXParseException& e) override { throw e; }
    void fatalError (const xercesc::SAXParseException& e) override { throw e; }
    void startDTD (const XMLCh*, const XMLCh*, const XMLCh*) override { throw NotWritten(); }
    void startElement (const XMLCh*, const XMLCh*, const XMLCh*, const xercesc::Attributes&) override
    {
        if (++elements > maxSettingsElements)
            throw NotWritten();
    }
    void processingInstruction (const XMLCh*, const XMLCh*) override { throw NotWritten(); }
    void characters (const XMLCh* text, const XMLSize_t length) override
    {
        for (XMLSize_t i = 0; i < length; ++i)
            if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
                throw NotWritten();
    }

private:
    int elements = 0;
};

// Xerces-C's initialisation for the time of one check (counted: the application's own
// stays).
struct XercesInUse
{
    XercesInUse()
    {
        try
        {
            xercesc::XMLPlatformUtils::Initialize ("en_US");
            ready = true;
        }
        catch (...)
        {
        }
    }
    ~XercesInUse()
    {
        if (ready)
            xercesc::XMLPlatformUtils::Terminate();
    }
    bool ready = false;
};
} // namespace

bool isReadableSettingsXml (const void* data, size_t size)
{
    // The framework reads the file as UTF-8 whatever it declares, and reads past the end of
    // a text whose bytes are not UTF-8.
    if (size == 0 || size > (size_t) maxSettingsFileBytes || ! prim::isValidUtf8 (data, size))
        return false;
    // In a well-formed document every "&" starts a reference.
    const auto* bytes = static_cast<const char*> (data);
    if (std::count (bytes, bytes + size, '&') > maxSettingsReferences)
        return false;
    const XercesInUse xerces;
    if (! xerces.ready)
        return false;
    try
    {
        std::unique_ptr<xercesc::SAX2XMLReader> reader (xercesc::XMLReaderFactory::createXMLReader());
        reader->setFeature (xercesc::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature (xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
        reader->setFeature (xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature (xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        StopAtFirstError handler;
        reader->setContentHandler (&handler);
        reader->setErrorHandler (&handler);
        reader->setLexicalHandler (&handler);
        xercesc::MemBufInputSource source (static_cast<const XMLByte*> (data), (XMLSize_t) size, "settings");
        source.setEncoding (xercesc::XMLUni::fgUTF8EncodingString);
        reader->parse (source);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool isReadableSettingsFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;
    juce::MemoryBlock bytes;
    return file.getSize() <= maxSettingsFileBytes && file.loadFileAsData (bytes)
        && isReadableSettingsXml (bytes.getData(), bytes.getSize());
}

void setAsideSettingsFile (const juce::File& file)
{
    const auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + ".damaged" + file.getFileExtension());
    if (! file.moveFileTo (aside))
        file.deleteFile();
}
