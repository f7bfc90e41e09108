// musicxml-import: imports a MusicXML file into a score library folder as the import dialog
// saves it: the score file first, then its catalog row.

#include "music/ScoreVocabulary.h"
#include "musicxml/MusicXmlImport.h"
#include "musicxml/library/ScoreLibrary.h"

#include <functional>
#include <iostream>
#include <string>

namespace
{
// Brings one MusicXML file into a library folder: it reads the arguments, imports the score, fills
// in what the dialog would ask for, and then writes the score file and its catalog row. Each stage
// leaves with exit code 2 when it fails, and the folder is not touched before the import has given
// a score. The score information is completed before the writing steps, because both the score
// file and the row are made from it. The closing report is printed once every step has succeeded.
constexpr int exitBadInput = 2;

const char* const usage =
    "usage: musicxml-import FILE DIR --analysis N [--beams N]\n"
    "\n"
    "Imports the MusicXML file FILE (\".xml\", \".musicxml\" or \".mxl\") into the score\n"
    "library folder DIR as the import dialog does: the score is read, walked for alignment,\n"
    "given the analysis type N (1 Roman, 2 Chordal, 3 Interval, 4 Blank, 5 Note, 6 Degree)\n"
    "and the beaming style (1 MusicXML, the default, 2 Chorale, 3 Default), written to\n"
    "DIR/NAME.mgf and entered in DIR/index.xml (made, titled \"Imported\", when missing); a\n"
    "row of the same file name, with any extension, is replaced. The title is the file's\n"
    "name when the score has none.\n"
    "\n"
    "Example:\n"
    "  musicxml-import cadence.musicxml library --analysis 1 --beams 2\n"
    "\n"
    "Prints the import summary, the score file's name and the catalog row. Exits 0 on\n"
    "success, 2 when the arguments are bad, the file does not import (the messages on\n"
    "standard error, each after the file name) or a file cannot be written.\n";

// Accepts one to three digits, which rules out signs and spaces and keeps the number far from
// overflow. The empty check is needed because containsOnly is true for an empty string. value is
// set before the range test: "12" with the range 1 to 6 stores 12 and returns false, so a caller
// must not use value after a failure.
bool readNumber (const char* text, int low, int high, int& value)
{
    const juce::String s (text);
    if (! s.containsOnly ("0123456789") || s.isEmpty() || s.length() > 3)
        return false;
    value = s.getIntValue();
    return value >= low && value <= high;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    std::vector<std::string> paths;
    // 0 marks an analysis type that was not given, since readNumber lets no 0 through for it; the
    // beaming style has a real default.
    int analysis = 0, beams = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option in last place has no value to read, so it fails this test and ends in the
        // usage text as an unknown option does. When an option is repeated, the later value wins.
        if ((arg == "--analysis" || arg == "--beams") && i + 1 < argc)
        {
            const bool ok = arg == "--analysis" ? readNumber (argv[i + 1], 1, 6, analysis) : readNumber (argv[i + 1], 1, 3, beams);
            if (! ok)
            {
                std::cerr << "musicxml-import: bad value for " << arg << ": " << argv[i + 1] << "\n" << usage;
                return exitBadInput;
            }
            // Steps over the value, which would otherwise be taken for a path in the next round.
            ++i;
        }
        else if (arg.rfind ("--", 0) == 0)
        {
            std::cerr << usage;
            return exitBadInput;
        }
        else
        {
            paths.push_back (arg);
        }
    }
    // Options may stand before, between or after the paths; just the order of the two paths
    // counts, first FILE and then DIR.
    if (paths.size() != 2)
    {
        std::cerr << usage;
        return exitBadInput;
    }
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File source = cwd.getChildFile (juce::String::fromUTF8 (paths[0].c_str()));
    const juce::File folder = cwd.getChildFile (juce::String::fromUTF8 (paths[1].c_str()));
    // Checked before the import, so a forgotten option costs no parsing and writes nothing.
    if (analysis == 0)
    {
        std::cerr << paths[0] << ": You must assign an Analysis Type before importing the score.\n";
        return exitBadInput;
    }

    // Stays in scope to the end of main, so it outlives the document and the score declared after
    // it.
    menc::ScopedXercesInitialiser xerces;
    if (! xerces.ok())
    {
        std::cerr << paths[0] << ": The Xerces library could not be initialized.\n";
        return exitBadInput;
    }
    menc::MusicXmlDocument doc;
    prim::OpenContext open (paths[0], std::uint64_t (juce::jmax<juce::int64> (0, source.getSize())));
    auto score = menc::importMusicXml (doc, source, open);
    // All errors are listed here, not just the first, and other messages are left out.
    if (score == nullptr)
    {
        for (const auto& message : doc.getMessages())
            if (message.startsWith ("Error:"))
                std::cerr << paths[0] << ": " << message << "\n";
        return exitBadInput;
    }

    // The form as the dialog fills it, with the analysis type chosen.
    menc::ScoreInfo& info = score->info;
    // For "cadence.musicxml" without a title of its own the title becomes "cadence". An empty
    // composer stays empty.
    if (info.title.isEmpty())
        info.title = source.getFileNameWithoutExtension();
    // The chosen type takes the first place; further analyses of the score, if there are some, are
    // kept.
    if (info.analyses.empty())
        info.analyses.push_back (analysis);
    else
        info.analyses.front() = analysis;
    score->beamStyle = beams;

    // An existing folder is used as it is; createDirectory is called just when there is none.
    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        std::cerr << paths[1] << ": the folder cannot be made\n";
        return exitBadInput;
    }
    const juce::File catalog = folder.getChildFile ("index.xml");
    // The extension is swapped, so "cadence.musicxml" and "cadence.mxl" both lead to
    // "cadence.mgf".
    const juce::File scoreFile = folder.getChildFile (source.getFileNameWithoutExtension() + ".mgf");
    const juce::String key (keyName (info.key, TextStyles::words));
    const juce::String meter (MeterKind::getName (info.meter, 5));
    ScoreLibrary library;
    // One step after the other: the score file first, so that no row names a missing score.
    const std::function<juce::Result()> steps[] = {
        [&] { return ScoreLibrary::writeScoreFile (*score, scoreFile); },
        [&] { return ScoreLibrary::writeEmptyCatalog (catalog, "Imported"); },
        [&] { return library.addCatalogRow (catalog, source.getFileName(), info.title, info.composer, key, meter); },
    };
    for (const auto& step : steps)
    {
        // The first failure ends the run and the steps already done are not undone: if the row
        // cannot be added, the score file stays in the folder.
        if (const juce::Result result = step(); result.failed())
        {
            std::cerr << paths[1] << ": " << result.getErrorMessage() << "\n";
            return exitBadInput;
        }
    }
    // The two file names differ on purpose of the row: the score line shows "cadence.mgf", while
    // the row carries the source's name, "cadence.musicxml".
    std::cout << menc::importSummary (*score) << "\n"
              << "score: " << scoreFile.getFileName() << "\n"
              << "catalog: " << catalog.getFileName() << " row file=\"" << source.getFileName() << "\" title=\""
              << info.title << "\" composer=\"" << info.composer << "\" key=\"" << key << "\" meter=\"" << meter
              << "\"\n";
    return 0;
}
