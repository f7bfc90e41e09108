// musicxml-check: loads a MusicXML file as the import does (validated against the built-in
// grammar), reads its parts into voices and prints what came of it.

#include "music/ScoreWalker.h"
#include "musicxml/MusicXmlDocument.h"

#include <iostream>
#include <string>

namespace
{
constexpr int exitBadInput = 2;

const char* const usage =
    "usage: musicxml-check FILE\n"
    "\n"
    "Loads a partwise MusicXML file, validated against the built-in MusicXML 3.0 grammar,\n"
    "and reads every part into voices. Prints the reader's messages, one per line; when\n"
    "there is no error, then \"Part N\" for each part followed by its voices, item by item.\n"
    "The exit code is 0 without an error, 2 when the file cannot be read, is refused or\n"
    "holds an error (standard error then names the file and the first error).\n";

// The part's voices as the score walker describes a moment: "Voice N:" and the items.
std::string describeVoices (const menc::PartData& part)
{
    std::string text;
    for (int i = 0; i < part.voiceCount(); ++i)
    {
        menc::ScoreWalker::Moment moment;
        moment.voice = part.voiceAt (i);
        if (moment.voice != nullptr)
            for (int k = 0; k < moment.voice->itemCount(); ++k)
                moment.items.add (moment.voice->itemAt (k));
        text += menc::ScoreWalker::describeMoment (moment).toStdString();
    }
    return text;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 2 || std::string (argv[1]).rfind ("--", 0) == 0)
    {
        std::cerr << usage;
        return exitBadInput;
    }
    const std::string path = argv[1];

    menc::ScopedXercesInitialiser xerces;
    if (! xerces.ok())
    {
        std::cerr << path << ": The Xerces library could not be initialized.\n";
        return exitBadInput;
    }

    std::vector<std::unique_ptr<menc::PartData>> parts;
    menc::MusicXmlDocument doc;
    if (doc.load (juce::String::fromUTF8 (path.c_str()), true))
        parts = doc.readParts();

    for (const auto& message : doc.getMessages())
        std::cout << message << "\n";

    if (doc.hasErrors())
    {
        for (const auto& message : doc.getMessages())
        {
            if (message.startsWith ("Error:"))
            {
                std::cerr << path << ": " << message << "\n";
                break;
            }
        }
        return exitBadInput;
    }

    for (const auto& part : parts)
        std::cout << "Part " << part->number << "\n" << describeVoices (*part);
    return 0;
}
