// musicxml-check: imports a MusicXML file as the import does (validated against the built-in
// grammar, read into parts and voices, walked for alignment) and prints what came of it.

#include "music/ScoreWalker.h"
#include "musicxml/MusicXmlDocument.h"
#include "musicxml/MusicXmlImport.h"

#include <iostream>
#include <string>

namespace
{
constexpr int exitBadInput = 2;

const char* const usage =
    "usage: musicxml-check FILE\n"
    "\n"
    "Imports a partwise MusicXML file (\".xml\", \".musicxml\" or compressed \".mxl\"):\n"
    "validated against the built-in MusicXML 3.0 grammar, every part read into voices and\n"
    "the voices walked to check that clefs, keys, meters and barlines line up. Prints the\n"
    "messages, one per line; when there is no error, then the lines \"title: \",\n"
    "\"composer: \", \"key: \" and \"meter: \", and for each part\n"
    "\"Part N \"NAME\" instrument CODE\" followed by its voices, item by item.\n"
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

    menc::MusicXmlDocument doc;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    const auto score = menc::importMusicXml (doc, file);

    for (const auto& message : doc.getMessages())
        std::cout << message << "\n";

    if (doc.hasErrors() || score == nullptr)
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

    const menc::ScoreInfo& info = score->info;
    std::cout << "title: " << info.title << "\n"
              << "composer: " << info.composer << "\n"
              << "key: " << keyName (info.key, TextStyles::words) << "\n"
              << "meter: " << MeterKind::getName (info.meter, TextStyles::letters) << "\n";
    for (const auto& part : score->parts)
        std::cout << "Part " << part->number << " \"" << part->name << "\" instrument " << part->instrument << "\n"
                  << describeVoices (*part);
    return 0;
}
