// vlt-dump: prints a "Q3s1" document file one node a line, or loads and saves it again
// through a Document. A previous-generation ("VSt2") file is converted first, as the
// program converts it when it is opened.

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/storage/DocumentStorage.h"
#include "engraving/EngravingContext.h"
#include "legacy/Vl2Import.h"
#include "tools/common/OpaqueNotations.h"

#include <map>

#include <iostream>

namespace
{
// Goes to standard output with exit code 0 only for --help. A wrong command line sends the same
// text to standard error and exits with 2.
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
    "A previous-generation file (magic \"VSt2\") is first converted into a document, as\n"
    "opening it in the program does; the ids the conversion makes up (\"id\",\n"
    "\"resourceHash\", \"attachmentID\", \"marginIcons\") show as #1, #2, ... in order of\n"
    "first appearance, so that the dump of a file is always the same.\n"
    "\n"
    "Examples:\n"
    "  vlt-dump assignment.vlt\n"
    "  vlt-dump old-assignment.vlt          (a \"VSt2\" file made with make-vl2)\n"
    "  vlt-dump --resave old-assignment.vlt converted.vlt\n"
    "Exits 0 on success, 2 on bad input with the failing field on standard error.\n";

// Names the ids a conversion made up by their order of appearance; null: ids as stored.
struct IdNames
{
    // Arguments are evaluated before the insertion, so the first new id sees a size of 0 and
    // becomes #1. When the text is already a key, emplace leaves the entry alone and returns it,
    // dropping the candidate name: ids A, B, A give #1, #2, #1.
    juce::String name (const juce::var& value)
    {
        const auto text = value.toString();
        auto [at, added] = names.emplace (text, "#" + juce::String ((int) names.size() + 1));
        return at->second;
    }

    // Keyed by the value's text alone, not by the property it came from, so an id stored under
    // "id" and repeated under "resourceHash" shows the same number. One instance has to serve a
    // whole dump for this to hold.
    std::map<juce::String, juce::String> names;
};

bool isMadeUpId (const juce::Identifier& name)
{
    return name == DocumentKeys::id || name == DocumentKeys::resourceHash || name == DocumentKeys::attachmentID
           || name == DocumentKeys::marginIcons;
}

// With ids given, the value is replaced by its short name; an array is named item by item, so each
// id in it can be matched with its other uses. Without ids, the value is printed by its type.
juce::String valueText (const juce::var& value, IdNames* ids = nullptr)
{
    if (ids != nullptr)
    {
        if (auto* array = value.getArray())
        {
            juce::StringArray items;
            for (auto& item : *array)
                items.add (ids->name (item));
            return "[" + items.joinIntoString (", ") + "]";
        }

        return ids->name (value);
    }

    if (value.isVoid())
        return "void";
    if (value.isUndefined())
        return "undefined";
    // Tested before the final toString, which would turn a bool into 1 or 0 and make it look like
    // a number.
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

// An opaque notation already holds its payload as bytes and just reports their size. Any other
// notation is written to memory once, only to count what it would take up.
juce::int64 payloadSize (DocumentNotation& notation)
{
    if (auto* opaque = dynamic_cast<OpaqueNotation*> (&notation))
        return (juce::int64) opaque->payload.getSize();

    juce::MemoryOutputStream payload;
    notation.writePayload (payload);
    return (juce::int64) payload.getDataSize();
}

// Walks depth first: the node's own line, its buffer elements, its notation, then its children.
// The #n names are handed out during this walk, so changing the order renumbers the ids in the
// output.
void dump (const juce::ValueTree& node, int level, std::ostream& out, IdNames* ids = nullptr)
{
    auto indent = juce::String::repeatedString ("  ", level);
    auto line = indent + node.getType().toString();

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        auto name = node.getPropertyName (i);
        // These two properties hold objects rather than plain values; they are summarised on lines
        // of their own below.
        if (name != DocumentKeys::buffer && name != DocumentKeys::notation)
            line << " " << name.toString() << "="
                 << valueText (node[name], ids != nullptr && isMadeUpId (name) ? ids : nullptr);
    }

    out << line << "\n";

    if (auto* buffer = Element::getBuffer (node))
    {
        out << indent << "  buffer: " << buffer->size() << " elements\n";
        // Two levels deeper, because the "buffer:" line itself takes the level between. For a node
        // at level 1 that line has 4 blanks and its elements have 6.
        for (auto& element : *buffer)
            dump (element->getTree(), level + 2, out, ids);
    }

    if (auto notation = Element::getNotation (node))
        out << indent << "  notation: " << payloadSize (*notation) << " bytes\n";

    for (const auto& child : node)
        dump (child, level + 1, out, ids);
}

// Returns the exit code for bad input, so that main can report and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << message << "\n";
    return 2;
}

// Names each picture of the document that cannot be shown, with the reason, on standard
// error: the document is still saved, the picture's bytes kept as they were.
void reportImageProblems (const Document& document, const juce::File& file)
{
    // Only warns: the exit code is not affected, and resources of other types are passed over.
    for (const auto& resource : document.getResourceManagerTree())
        if (resource.hasType (DocumentKeys::imageResourceType))
            if (const auto problem = document.getImageProblem (Resource::getId (resource)); problem.isNotEmpty())
                std::cerr << file.getFullPathName() << ": picture " << Resource::getId (resource).toDashedString()
                          << " cannot be shown (" << problem << "); its bytes are kept\n";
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

    // The size is tested first, so memcmp never reads past the end of a shorter file.
    if (bytes.getSize() < 4 || std::memcmp (bytes.getData(), "Q3s1", 4) != 0)
    {
        error = file.getFullPathName() + ": magic: not a Q3s1 document";
        return false;
    }

    try
    {
        // Receives the size of the whole file, magic included, while the reader below starts
        // behind the 4 magic bytes.
        prim::OpenContext open (file.getFullPathName().toStdString(), bytes.getSize());
        // Every score becomes an OpaqueNotation, so its payload is kept as bytes and not
        // interpreted.
        root = DocumentStorage::readFromStorage (static_cast<const char*> (bytes.getData()) + 4, bytes.getSize() - 4,
                                                 [] { return DocumentNotation::Ptr (new OpaqueNotation()); }, open);
        return true;
    }
    catch (const DocumentLoadError& e)
    {
        // The reader counts from behind the magic; adding 4 gives the position in the file, so its
        // offset 10 is reported as byte 14.
        error = file.getFullPathName() + ": " + e.getMessage() + " (at byte " + juce::String (e.getOffset() + 4) + ")"
                + (e.getReason().isNotEmpty() ? ": " + e.getReason() : juce::String());
        return false;
    }
}

// A file that cannot be opened or has fewer than 4 bytes gives false, which leaves it to
// readDocument to report the reason.
bool isPreviousGeneration (const juce::File& file)
{
    juce::FileInputStream in (file);
    char magic[4] = {};
    return in.openedOk() && in.read (magic, 4) == 4 && std::memcmp (magic, "VSt2", 4) == 0;
}

// Converts a previous-generation file into the document; a message naming the file when
// it cannot.
bool importDocument (const juce::File& file, Document& document, juce::String& error)
{
    // Built at the first conversion only, and as a static it outlives the document in main that is
    // filled with its help.
    static const modern::EngravingContext engraving;
    juce::FileInputStream in (file);

    if (auto result = importVl2Document (document, in, engraving,
                                         Document::makeOpenContext (file.getFullPathName(), in.getTotalLength()));
        result.failed())
    {
        error = file.getFullPathName() + ": " + result.getErrorMessage();
        return false;
    }

    return true;
}

// A relative path is resolved against the working directory, an absolute one is taken as it is.
juce::File argumentFile (const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (path)));
}
} // namespace

// The command forms are tried in turn, the previous generation first, since readDocument accepts
// only the "Q3s1" magic. Note the shift between the lists: args[0] is argv[1].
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

    // The file is opened only after the count and the option test have passed, so argv[1] exists
    // here.
    if (args.size() >= 1 && ! args[0].startsWith ("--") && isPreviousGeneration (argumentFile (argv[1])))
    {
        if (args.size() != 1)
            return fail (usage);

        Document document;
        juce::String error;

        if (! importDocument (argumentFile (argv[1]), document, error))
            return fail (error);

        // Names are used only for converted files, whose ids differ from run to run; a stored
        // document shows its ids as saved.
        IdNames ids;
        dump (document.getRoot(), 0, std::cout, &ids);
        return 0;
    }

    if (args.size() == 3 && args[0] == "--resave" && isPreviousGeneration (argumentFile (argv[2])))
    {
        auto in = argumentFile (argv[2]);
        auto out = argumentFile (argv[3]);
        Document document;
        juce::String error;

        if (! importDocument (in, document, error))
            return fail (error);

        reportImageProblems (document, in);

        if (auto saved = document.saveToFile (out); saved.failed())
            return fail (out.getFullPathName() + ": " + saved.getErrorMessage());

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

        // The tree read here is not used further: this pass checks the input and names the failing
        // field before a Document is built from the same file.
        if (! readDocument (in, root, error))
            return fail (error);

        // Declared before the document, which is given its address through the services, so that
        // it is destroyed after it.
        OpaqueNotations notations;
        DocumentServices services;
        services.notations = &notations;
        Document document (services);
        juce::FileInputStream stream (in);
        // Moves the stream past the magic, already checked by readDocument, so that loading starts
        // at the node data.
        DocumentStorage::readMagic (stream);

        if (auto loaded = document.loadFromStream (stream, Document::makeOpenContext (in.getFullPathName(), stream.getTotalLength()));
            loaded.failed())
            return fail (in.getFullPathName() + ": " + loaded.getErrorMessage());

        reportImageProblems (document, in);

        if (auto saved = document.saveToFile (out); saved.failed())
            return fail (out.getFullPathName() + ": " + saved.getErrorMessage());

        return 0;
    }

    // Reached without arguments, with an unknown option or with a wrong number of files.
    std::cerr << usage;
    return 2;
}
