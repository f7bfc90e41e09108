// graph-dump: prints the music graph of an ".mgf" file, one line per node and per link, in
// the numbering the file stores them in.

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "music/archive/TwoWayArchive.h"
#include "tools/common/ArchivePlace.h"

#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Covers wrong arguments as well as files that cannot be read, are malformed or hold no graph.
constexpr int exitBadInput = 2;

const char* const usage =
    "usage: graph-dump FILE\n"
    "\n"
    "Prints the music graph stored in an .mgf score file: a line per node\n"
    "  node <number> <stored type name> <label> <description>\n"
    "and a line per link\n"
    "  link <number> <label name> <from node> <to node>\n"
    "fields separated by tabs.\n"
    "\n"
    "Example:\n"
    "  graph-dump two-notes.mgf\n"
    "The exit code is 0 when the file loads, 2 when it cannot\n"
    "be read, is not a well-formed graph archive or holds no graph.\n";

// Gives the text for the third field of a link line. A label outside the list still gets a name,
// so the line keeps its number of fields.
const char* linkLabelName (std::int32_t label)
{
    switch (label)
    {
        case graph::PropertyLink: return "PropertyLink";
        case graph::PartWiseLink: return "PartWiseLink";
        case graph::InstantWiseLink: return "InstantWiseLink";
        case graph::NoteLink: return "NoteLink";
        case graph::FloatLink: return "FloatLink";
        case graph::ContinuityLink: return "ContinuityLink";
        case graph::TokenLink: return "TokenLink";
        case graph::MarkingLink: return "MarkingLink";
        case graph::VoiceLink: return "VoiceLink";
        default: return "UnknownLink";
    }
}

// Tabs and line breaks of node texts would break the line format.
std::string oneLine (const juce::String& text)
{
    // Characters are replaced by position, so both strings must have the same length: three
    // characters to find, three spaces to put in their place.
    return text.replaceCharacters ("\t\r\n", "   ").toStdString();
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 2)
    {
        std::cerr << usage;
        return exitBadInput;
    }

    // Kept as it was typed for the messages, while the file itself is looked up relative to the
    // working folder.
    const std::string path = argv[1];
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        std::cerr << path << ": cannot be read\n";
        return exitBadInput;
    }

    // The same factory serves the reading of the archive and, further down, the table of stored
    // type names, so both know the same analysis nodes.
    const auto& analysisNodes = graph::analysisNodeFactory();
    menc::Music music (analysisNodes);
    // With false the stream reads the block in place and makes no copy, so bytes must stay alive
    // and unchanged while it is read. The failure message needs the block again to find the place.
    juce::MemoryInputStream stream (bytes, false);
    prim::OpenContext open (path, bytes.getSize());
    if (! readMusicGraphArchive (stream, music, nullptr, open))
    {
        std::cerr << path << ": not a well-formed music graph archive: " << toolcommon::archiveFailurePlace (bytes, open) << "\n";
        return exitBadInput;
    }

    // An archive can be read without error and still hold no graph; that counts as bad input too,
    // so a successful run prints at least what was found in a graph.
    if (music.isEmpty())
    {
        std::cerr << path << ": its body holds no music graph\n";
        return exitBadInput;
    }

    const auto classes = graph::musicNodeClasses (analysisNodes);
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    // The order of these two vectors gives the numbers that are printed.
    music.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    std::unordered_map<const graph::Node*, std::size_t> numbers;

    // All nodes are numbered before the first link is printed, since a link may join nodes
    // standing anywhere in the list.
    for (std::size_t i = 0; i < nodes.size(); ++i)
    {
        const graph::Node* node = nodes[i];
        numbers[node] = i;
        // The lookup goes by the dynamic type of the node, not by the declared graph::Node. A type
        // the table does not know prints as "?".
        const auto* entry = classes.findType (typeid (*node));
        std::cout << "node\t" << i << "\t" << (entry != nullptr ? entry->name : std::string ("?"));
        // Label and description exist on music nodes only; for another node the line ends after
        // the type name.
        if (const auto* musicNode = dynamic_cast<const graph::MusicNode*> (node))
            std::cout << "\t" << oneLine (musicNode->label()) << "\t" << oneLine (musicNode->describe());
        std::cout << "\n";
    }

    // at() throws for a node that was not collected, whereas operator[] would insert it with
    // number 0 and print a link to the wrong node.
    const auto numberOf = [&numbers] (const graph::Node* node) { return numbers.at (node); };
    for (std::size_t j = 0; j < links.size(); ++j)
        std::cout << "link\t" << j << "\t" << linkLabelName (links[j]->label) << "\t" << numberOf (links[j]->from)
                  << "\t" << numberOf (links[j]->to) << "\n";
    return 0;
}
