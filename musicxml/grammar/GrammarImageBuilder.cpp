// Build step: parses the MusicXML partwise DTD with this machine's Xerces-C, caches its
// grammar under the DTD's usual system identifier, serialises the grammar pool and writes
// it as a C++ source that defines the grammar image and its size.
//
//   musicxml_grammar_builder DTD-FOLDER OUTPUT.cpp
//
// The modules the DTD includes are read from the same folder; nothing is fetched.

#include <xercesc/framework/BinOutputStream.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace xercesc;

namespace
{
constexpr const char* partwiseSystemId = "http://www.musicxml.org/dtds/partwise.dtd";

struct Transcoded
{
    explicit Transcoded (const char* text) : chars (XMLString::transcode (text)) {}
    ~Transcoded() { XMLString::release (&chars); }
    XMLCh* chars;
};

std::string narrow (const XMLCh* text)
{
    if (text == nullptr)
        return {};
    char* chars = XMLString::transcode (text);
    std::string result (chars);
    XMLString::release (&chars);
    return result;
}

// The modules are named relative to the DTD; they are read from the DTD folder only.
class FolderResolver : public EntityResolver
{
public:
    explicit FolderResolver (std::string dtdFolder) : folder (std::move (dtdFolder)) {}

    InputSource* resolveEntity (const XMLCh* const, const XMLCh* const systemId) override
    {
        std::string name = narrow (systemId);
        const auto slash = name.find_last_of ('/');
        if (slash != std::string::npos)
            name = name.substr (slash + 1);
        const Transcoded path ((folder + "/" + name).c_str());
        return new LocalFileInputSource (path.chars);
    }

private:
    std::string folder;
};

class MemoryOutput : public BinOutputStream
{
public:
    void writeBytes (const XMLByte* const toGo, const XMLSize_t maxToWrite) override
    {
        bytes.insert (bytes.end(), toGo, toGo + maxToWrite);
    }
    XMLFilePos curPos() const override { return bytes.size(); }

    std::vector<unsigned char> bytes;
};

int build (const std::string& folder, const std::string& outputPath)
{
    std::ifstream dtdFile (folder + "/partwise.dtd", std::ios::binary);
    if (! dtdFile)
    {
        std::cerr << folder << "/partwise.dtd: cannot be read\n";
        return 2;
    }
    const std::string dtd ((std::istreambuf_iterator<char> (dtdFile)), std::istreambuf_iterator<char>());

    auto pool = std::make_unique<XMLGrammarPoolImpl> (XMLPlatformUtils::fgMemoryManager);
    MemoryOutput image;
    {
        XercesDOMParser parser (nullptr, XMLPlatformUtils::fgMemoryManager, pool.get());
        FolderResolver resolver (folder);
        HandlerBase errors; // throws on errors
        parser.setEntityResolver (&resolver);
        parser.setErrorHandler (&errors);
        parser.setDoNamespaces (true);

        const Transcoded systemId (partwiseSystemId);
        MemBufInputSource source (reinterpret_cast<const XMLByte*> (dtd.data()), dtd.size(), systemId.chars);
        if (parser.loadGrammar (source, Grammar::DTDGrammarType, true) == nullptr)
        {
            std::cerr << folder << "/partwise.dtd: no grammar\n";
            return 2;
        }
        pool->serializeGrammars (&image);
    }

    std::ostringstream out;
    out << "// Made at build time by musicxml_grammar_builder: the serialised Xerces-C grammar\n"
           "// pool of the MusicXML 3.0 partwise DTD. Do not edit.\n"
           "#include <cstddef>\n\nnamespace menc\n{\n"
           "extern const unsigned char musicXmlGrammarImage[];\n"
           "extern const std::size_t musicXmlGrammarImageSize;\n"
           "alignas (16) const unsigned char musicXmlGrammarImage[] = {";
    for (std::size_t i = 0; i < image.bytes.size(); ++i)
        out << (i % 20 == 0 ? "\n    " : "") << static_cast<unsigned> (image.bytes[i]) << ',';
    out << "\n};\nconst std::size_t musicXmlGrammarImageSize = sizeof (musicXmlGrammarImage);\n"
           "} // namespace menc\n";

    // Written through a temporary name, so that an interrupted build leaves no half file.
    const std::string temporary = outputPath + ".part";
    {
        std::ofstream file (temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (! file)
        {
            std::cerr << temporary << ": cannot be written\n";
            return 2;
        }
    }
    if (std::rename (temporary.c_str(), outputPath.c_str()) != 0)
    {
        std::cerr << outputPath << ": cannot be written\n";
        return 2;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: musicxml_grammar_builder DTD-FOLDER OUTPUT.cpp\n";
        return 2;
    }
    int result = 2;
    try
    {
        XMLPlatformUtils::Initialize();
    }
    catch (...)
    {
        std::cerr << "The Xerces library could not be initialized.\n";
        return 2;
    }
    try
    {
        result = build (argv[1], argv[2]);
    }
    catch (const XMLException& e)
    {
        std::cerr << argv[1] << ": " << narrow (e.getMessage()) << '\n';
    }
    catch (const SAXParseException& e)
    {
        std::cerr << narrow (e.getSystemId()) << ":" << e.getLineNumber() << ": " << narrow (e.getMessage()) << '\n';
    }
    XMLPlatformUtils::Terminate();
    return result;
}
