// musicxml-check: imports a MusicXML file as the import does (validated against the built-in
// grammar, read into parts and voices, walked for alignment) and prints what came of it.

#include "music/ScoreWalker.h"
#include "musicxml/MusicXmlDocument.h"
#include "musicxml/MusicXmlImport.h"

#include <iostream>
#include <string>

namespace
{
// Imports MusicXML files without saving anything and prints the result in one of two forms. The
// plain form lists the messages of one file and then its heading data and voices; the summary form
// boils each of several files down to one line. Both keep Xerces initialised around the import and
// give every file its own document, whose messages explain a missing score. The exit codes differ:
// the plain form fails on any import error, while the summary form shows such an error in the
// file's line and fails for a file that is not there.
constexpr int exitBadInput = 2;

const char* const usage =
    "usage: musicxml-check FILE\n"
    "       musicxml-check --summary FILE...\n"
    "\n"
    "Imports a partwise MusicXML file (\".xml\", \".musicxml\" or compressed \".mxl\"):\n"
    "validated against the built-in MusicXML 3.0 grammar, every part read into voices and\n"
    "the voices walked to check that clefs, keys, meters and barlines line up. Prints the\n"
    "messages, one per line; when there is no error, then the lines \"title: \",\n"
    "\"composer: \", \"key: \" and \"meter: \", and for each part\n"
    "\"Part N \"NAME\" instrument CODE\" followed by its voices, item by item.\n"
    "--summary prints one line per file instead: NAME: title \"T\" key K meter M parts P\n"
    "voices V staves S notes N (notes without rests), or NAME: and the first error; the\n"
    "exit code is then 0 when every file could be read, 2 otherwise.\n"
    "\n"
    "Examples:\n"
    "  musicxml-check two-voices.musicxml\n"
    "  musicxml-check --summary *.musicxml *.mxl\n"
    "The exit code is 0 without an error, 2 when the file cannot be read, is refused or\n"
    "holds an error (standard error then names the file and the first error).\n";

// The part's voices as the score walker describes a moment: "Voice N:" and the items. One
// moment per voice, each described once: linear in the part's items.
std::string describeVoices (const menc::PartData& part)
{
    std::string text;
    for (int i = 0; i < part.voiceCount(); ++i)
    {
        // A fresh moment for each voice keeps the items of the voice before out of this one's
        // description.
        menc::ScoreWalker::Moment moment;
        moment.voice = part.voiceAt (i);
        // A missing voice is still described, with no items, so the text keeps one entry for each
        // voice slot.
        if (moment.voice != nullptr)
        {
            const int count = moment.voice->itemCount();
            for (int k = 0; k < count; ++k)
                moment.items.add (moment.voice->itemAt (k));
        }
        text += menc::ScoreWalker::describeMoment (moment).toStdString();
    }
    return text;
}

// "title ... notes N" of an imported score, or the first error line of the document.
std::string summaryOf (const menc::Score* score, const menc::MusicXmlDocument& doc)
{
    // With no score the messages are searched in order, and the first one marked as an error
    // stands for the whole file; warnings are passed over.
    if (score == nullptr)
    {
        for (const auto& message : doc.getMessages())
        {
            if (! message.startsWith ("Error:"))
                continue;
            // A misaligned walk's report lists every voice's items; the summary keeps its measure.
            const int at = message.indexOf ("Misaligned score data: In measure ");
            // The searched phrase is 34 characters long, so at + 34 is where the measure number
            // starts, past the colons after "Error" and "data". "Error: Misaligned score data: In
            // measure 12: ..." is thus cut right after "12:".
            if (at >= 0)
                return message.substring (0, message.indexOfChar (at + 34, ':') + 1).toStdString();
            return message.toStdString();
        }
        return "Error: not imported";
    }
    int notes = 0;
    for (const auto& part : score->parts)
        for (const auto& voice : part->voices)
            for (int i = 0; i < voice->itemCount(); ++i)
                if (const auto* note = dynamic_cast<const menc::NoteData*> (voice->itemAt (i)))
                    notes += note->pitch().isRest() ? 0 : 1;
    const menc::ScoreInfo& info = score->info;
    return "title \"" + info.title.toStdString() + "\" key " + keyName (info.key, TextStyles::words) + " meter "
           + MeterKind::getName (info.meter, TextStyles::letters) + " parts " + std::to_string (score->parts.size())
           + " voices " + std::to_string (menc::countVoices (score->parts)) + " staves "
           + std::to_string (score->staffCount()) + " notes " + std::to_string (notes);
}

int summaries (int count, char* paths[])
{
    // One initialisation serves all files. It comes before the loop so that each document is
    // destroyed while Xerces is still up.
    menc::ScopedXercesInitialiser xerces;
    if (! xerces.ok())
    {
        std::cerr << "musicxml-check: The Xerces library could not be initialized.\n";
        return exitBadInput;
    }
    int code = 0;
    for (int i = 0; i < count; ++i)
    {
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (paths[i]));
        if (! file.existsAsFile())
        {
            std::cerr << paths[i] << ": Error: Could not read the file\n";
            // The loop goes on after a missing file, but the code stays at 2 whatever the later
            // files give.
            code = exitBadInput;
            continue;
        }
        menc::MusicXmlDocument doc;
        // What the voice builder prints about gaps goes to standard error here.
        std::streambuf* const standardOutput = std::cout.rdbuf (std::cerr.rdbuf());
        // The clamp comes before the unsigned cast because a negative size would wrap to a huge
        // one: -1 would become 18446744073709551615.
        prim::OpenContext open (paths[i], std::uint64_t (juce::jmax<juce::int64> (0, file.getSize())));
        const auto score = menc::importMusicXml (doc, file, open);
        // The buffer must be put back before the summary line, or that line would go to standard
        // error too, and the next round would save the wrong buffer as the standard one.
        std::cout.rdbuf (standardOutput);
        std::cout << paths[i] << ": " << summaryOf (score.get(), doc) << "\n";
    }
    return code;
}
} // namespace

int main (int argc, char* argv[])
{
    // At least one file must follow the option. For "--summary a.xml b.xml" argc is 4, so two
    // paths are passed, starting at argv[2]; "--summary" alone drops to the usage text below.
    if (argc >= 3 && std::string (argv[1]) == "--summary")
        return summaries (argc - 2, argv + 2);
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    // Searching backwards from position 0 can match nowhere but at the start, so this tests for a
    // leading "--" and turns unknown options away instead of opening them as files.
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
    prim::OpenContext open (path, std::uint64_t (juce::jmax<juce::int64> (0, file.getSize())));
    const auto score = menc::importMusicXml (doc, file, open);

    // Printed before the error check, so warnings show for a good file and the full list shows for
    // a bad one.
    for (const auto& message : doc.getMessages())
        std::cout << message << "\n";

    // A recorded error rejects the file even when a score came back, so the title and voices below
    // are printed just for an import without errors.
    if (doc.hasErrors() || score == nullptr)
    {
        for (const auto& message : doc.getMessages())
        {
            if (message.startsWith ("Error:"))
            {
                std::cerr << path << ": " << message << "\n";
                // Standard error gets the first error alone, as the full list is already on
                // standard output.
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
