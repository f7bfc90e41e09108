// vlt-dump: prints a "Q3s1" document file one node a line, or loads and saves it again
// through a Document.

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/storage/DocumentStorage.h"

#include <iostream>

namespace
{
const char* const usage =
    "usage: vlt-dump FILE\n"
    "       vlt-dump --resave IN OUT\n"
    "       vlt-dump --help\n"
    "\n"
    "Prints the document FILE one node a line, indented two blanks per level: the type,\n"
    "then name=value for each property (texts in double quotes, binary data as <N bytes>).\n"
    "A buffer shows as \"buffer: N elements\" with its elements one level deeper, a score\n"
    "as \"notation: N bytes\".\n"
    "--resave loads IN into a document and saves it as OUT (resources that nothing uses\n"
    "are left out).\n"
    "Exits 0 on success, 2 on bad input with the failing field on standard error.\n";

// A score kept as its payload bytes: this tool shows and rewrites scores, it does not
// read them.
class OpaqueNotation : public DocumentNotation
{
public:
    bool writePayload (juce::OutputStream& out) override { return payload.isEmpty() || out.write (payload.getData(), payload.getSize()); }
    bool readPayload (juce::InputStream& in) override
    {
        in.readIntoMemoryBlock (payload);
        return true;
    }
    void saveToMemory() override {}
    Ptr restoreFromMemory (Veltrana2DocumentProxy&) override { return nullptr; }
    void clearNeedsAnalysis() override {}
    bool hasEmptyGradableEntry() override { return false; }

    juce::MemoryBlock payload;
};

class OpaqueNotations : public NotationFactory
{
public:
    DocumentNotation::Ptr createNotation (Veltrana2DocumentProxy&) override { return new OpaqueNotation(); }
};

juce::String valueText (const juce::var& value)
{
    if (value.isVoid())
        return "void";
    if (value.isUndefined())
        return "undefined";
    if (value.isBool())
        return (bool) value ? "true" : "false";
    if (value.isString())
        return "\"" + value.toString() + "\"";
    if (auto* block = value.getBinaryData())
        return "<" + juce::String ((juce::int64) block->getSize()) + " bytes>";
    if (auto* array = value.getArray())
    {
        juce::StringArray items;
        for (auto& item : *array)
            items.add (valueText (item));
        return "[" + items.joinIntoString (", ") + "]";
    }
    return value.toString();
}

void dump (const juce::ValueTree& node, int level, std::ostream& out)
{
    auto indent = juce::String::repeatedString ("  ", level);
    auto line = indent + node.getType().toString();

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        auto name = node.getPropertyName (i);
        if (name != DocumentKeys::buffer && name != DocumentKeys::notation)
            line << " " << name.toString() << "=" << valueText (node[name]);
    }

    out << line << "\n";

    if (auto* buffer = Element::getBuffer (node))
    {
        out << indent << "  buffer: " << buffer->size() << " elements\n";
        for (auto& element : *buffer)
            dump (element->getTree(), level + 2, out);
    }

    if (auto notation = Element::getNotation (node))
        out << indent << "  notation: " << dynamic_cast<OpaqueNotation&> (*notation).payload.getSize() << " bytes\n";

    for (const auto& child : node)
        dump (child, level + 1, out);
}

int fail (const juce::String& message)
{
    std::cerr << message << "\n";
    return 2;
}

// Reads the node data of the file; a message naming the file and the failing field when
// it cannot.
bool readDocument (const juce::File& file, juce::ValueTree& root, juce::String& error)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        error = file.getFullPathName() + ": cannot be read";
        return false;
    }

    if (bytes.getSize() < 4 || std::memcmp (bytes.getData(), "Q3s1", 4) != 0)
    {
        error = file.getFullPathName() + ": magic: not a Q3s1 document";
        return false;
    }

    try
    {
        root = DocumentStorage::readFromStorage (static_cast<const char*> (bytes.getData()) + 4, bytes.getSize() - 4,
                                                 [] { return DocumentNotation::Ptr (new OpaqueNotation()); });
        return true;
    }
    catch (const DocumentLoadError& e)
    {
        error = file.getFullPathName() + ": " + e.getMessage() + " (at byte " + juce::String (e.getOffset() + 4) + ")";
        return false;
    }
}

juce::File argumentFile (const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (path)));
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    if (args.size() == 1 && args[0] == "--help")
    {
        std::cout << usage;
        return 0;
    }

    if (args.size() == 1 && ! args[0].startsWith ("--"))
    {
        juce::ValueTree root;
        juce::String error;

        if (! readDocument (argumentFile (argv[1]), root, error))
            return fail (error);

        dump (root, 0, std::cout);
        return 0;
    }

    if (args.size() == 3 && args[0] == "--resave")
    {
        auto in = argumentFile (argv[2]);
        auto out = argumentFile (argv[3]);
        juce::ValueTree root;
        juce::String error;

        if (! readDocument (in, root, error))
            return fail (error);

        OpaqueNotations notations;
        DocumentServices services;
        services.notations = &notations;
        Document document (services);
        juce::FileInputStream stream (in);
        DocumentStorage::readMagic (stream);

        if (auto loaded = document.loadFromStream (stream); loaded.failed())
            return fail (in.getFullPathName() + ": " + loaded.getErrorMessage());

        if (auto saved = document.saveToFile (out); saved.failed())
            return fail (out.getFullPathName() + ": " + saved.getErrorMessage());

        return 0;
    }

    std::cerr << usage;
    return 2;
}
