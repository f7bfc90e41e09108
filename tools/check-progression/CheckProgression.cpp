// check-progression: checks a four-part textbook exercise with the harmony checker and
// prints the analysis of every sonority and every finding with its explanation.

#include "GradeExercise.h"

#include "analysis/HarmonyChecker.h"
#include "analysis/graph/AnalysisStorage.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/graph/NamedValues.h"
#include "music/Meter.h"
#include "music/Music.h"
#include "musicxml/MusicXmlImport.h"
#include "tools/common/ArchivePlace.h"
#include "tools/common/MessageLine.h"
#include "tools/progression/ProgressionReport.h"
#include "tools/progression/ProgressionText.h"

#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace
{
// Written to standard output for --help, which exits 0, and to standard error after an argument
// mistake, which exits 2. The options promised here are parsed in main, so a change to one belongs
// in both places.
const char* const usage =
    "usage: check-progression [--unassessed] [--markup] FILE\n"
    "       check-progression --grade CODE FILE\n"
    "\n"
    "Checks the four-part exercise in FILE against the rules of voice leading and chord\n"
    "usage, as a graded composition (--unassessed: without assessment type, so that voicing\n"
    "errors are remarks and warnings). FILE holds:\n"
    "\n"
    "    key: a minor        # C major, Eb major, f# minor\n"
    "    meter: 3/4          # meters of the meter table only\n"
    "    pickup: 1/4         # optional: length of an incomplete first measure\n"
    "    S: E5:1/4 | C5 D5 B4~ | B4:1/2 r:1/4\n"
    "    A: ...\n"
    "    T: ...\n"
    "    B: ...\n"
    "\n"
    "A pitch is an upper-case letter, accidental (#, ##, x, b, bb, n) and octave (C4 is\n"
    "middle C), spelt as it sounds: the key signature changes no letter. \":\" gives a\n"
    "duration in whole notes (3/8 a dotted quarter), kept until changed; r is a rest; a\n"
    "trailing ~ ties to the voice's next note, of the same pitch; | is an optional barline,\n"
    "checked against the meter. A pick-up starts at the measure length minus the pick-up\n"
    "and is measure 0. Voices must last equally long; \"#\" after a space starts a comment.\n"
    "\n"
    "Prints one line per sonority (measure:beat, key, roman numeral with figures,\n"
    "non-harmonic tones), then one per finding (severity, id, label, measure:beat of its\n"
    "sonority, explanation). --markup also stores the analysis on the score as the notation\n"
    "element does and prints each markup token (MARKUP id at measure:beat notes=... mirror=...)\n"
    "and each labelled note (ANNOTATION pitch at measure:beat label), labels on.\n"
    "\n"
    "--grade CODE grades the exercise for the assessment type CODE (its number or name, such\n"
    "as 274 or \"Roman Analysis\") with the type's default points and prints only its\n"
    "assessment record. FILE may then hold a line of typed analysis entries, one per\n"
    "sonority (\"_\" for none), in the notation of the type's analysis line: roman numerals\n"
    "(\"C:I\" names the key), chord symbols (\"CM\", \"EMm7\"), pitches and so on:\n"
    "\n"
    "    R: C:I IV V _ I\n"
    "\n"
    "The score is set up as an exercise of the type, as a teacher's document does. For an\n"
    "analysis type the entries are then typed into the emptied analysis line as the\n"
    "student's answers (a sonority whose analysis the exercise gives ignores its entry,\n"
    "with a warning); for any other type they are typed before the set-up as the teacher's\n"
    "analysis, which the student's notes are graded against.\n"
    "FILE may also be a MusicXML score (\".xml\", \".musicxml\", \".mxl\") of four parts,\n"
    "soprano to bass, imported as the MusicXML import does, or a music graph file (\".mgf\",\n"
    "as make-exercise writes a four-part exercise), checked as stored.\n"
    "\n"
    "Examples:\n"
    "  check-progression cadence.txt\n"
    "  check-progression --markup faults.txt\n"
    "  check-progression --grade \"Roman Analysis\" graded-faults.txt\n"
    "  check-progression exercise.mgf      (as make-exercise satb writes one)\n"
    "Exits 0 when the check ran, errors or not; 2 on bad arguments\n"
    "or an unreadable or invalid file, naming the file and line.\n";

// Assessment type handed to the checker by default, so the exercise is judged as a graded
// composition; --unassessed passes 0 in its place.
constexpr std::int16_t romanComposition = 274;

using progression::Clock;

// Every markup severity is shown.
struct ShowAll : graph::MarkupSwitches
{
    bool showErrors() const override { return true; }
    bool showWarnings() const override { return true; }
    bool showRemarks() const override { return true; }
    bool showComments() const override { return true; }
};

// Stores the analysis on the graph with every markup shown and all labels on, then prints
// the markup tokens and the labelled notes of each sonority in order.
void printMarkup (const HarmonyChecker& checker, const Clock& clock)
{
    const auto& sonorities = checker.getSonorities();
    const ShowAll switches;
    std::ostringstream diagnostics;
    // From here until the old buffer is put back, whatever the graph code prints to standard
    // output collects in diagnostics. std::cout holds only a raw pointer to that buffer, so each
    // path out of this stretch has to restore it before diagnostics is destroyed.
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    graph::storeAnalysisOnGraph (checker.getEntries(), sonorities, &switches);
    // The refresh below starts from an island: the first sonority's own, or the one column holds
    // once topIsland has succeeded. Without sonorities both pointers start as null.
    graph::Island* top = sonorities.empty() ? nullptr : sonorities.front()->island();
    graph::Node* column = top;
    if (graph::Island::topIsland (column))
        top = dynamic_cast<graph::Island*> (column);
    // Comes after the analysis is stored and before the loop below looks up the labels; the three
    // flags switch all labels on.
    graph::refreshAnnotations (top, true, true, true, ColourRGBA (1.0f, 0.0f, 0.0f));
    std::cout.rdbuf (standardOutput);
    std::cerr << diagnostics.str();

    // Maps each note node to the pitch the checker read for it. emplace keeps the first entry, so
    // a node met again in a later sonority keeps the pitch of its first one. Voices without a note
    // node are left out.
    std::map<const graph::NoteNode*, PitchWord> pitches;
    for (const auto& s : sonorities)
        for (int v = 0; v < s->voiceCount(); ++v)
            if (const graph::NoteNode* node = graph::noteNodeAt (*s, v))
                pitches.emplace (node, s->pitch (v));
    // Gives "?" for a node that is no note or belongs to no sonority voice. A failed cast yields
    // null, and null is never a key of the map.
    const auto pitchText = [&pitches] (const graph::Node* node)
    {
        const auto found = pitches.find (dynamic_cast<const graph::NoteNode*> (node));
        return found != pitches.end() ? found->second.toString (TextStyles::symbols) : std::string ("?");
    };
    // Joins the pitches with commas and no spaces, so two notes give a text like "C4,E4"; an empty
    // list gives an empty text after "notes=" or "mirror=".
    const auto list = [&pitchText] (const auto& nodes)
    {
        std::string text;
        for (const graph::Node* node : nodes)
            text += (text.empty() ? "" : ",") + pitchText (node);
        return text;
    };

    // Notes already dealt with. A note listed by the tokens of several sonorities is reported
    // once, at the position of the first.
    std::set<const graph::NoteNode*> labelled;
    for (const auto& s : sonorities)
    {
        // A sonority whose column has no token prints neither markup nor labels.
        graph::AnalysisToken* token = graph::columnAnalysisToken (s->island());
        if (token == nullptr)
            continue;
        const std::string at = clock.at (s->onset());
        if (const graph::MarkupTokenContainer* container = token->markupContainer())
            for (const graph::MarkupToken* m : container->markupTokens)
                std::cout << "MARKUP " << m->annotation.id << " at " << at << " notes=" << list (m->notes)
                          << " mirror=" << list (m->mirrorSelectionNodes) << "\n";
        for (graph::NoteNode* note : token->noteNodes)
        {
            // The null test must come first, so that null never enters the set. The note is
            // recorded before its label is looked up, so an unlabelled one is not tried again
            // either.
            if (note == nullptr || ! labelled.insert (note).second)
                continue;
            const juce::String label = graph::lookupNamedValue2 (*note, "Annotation");
            if (label.isNotEmpty())
                std::cout << "ANNOTATION " << pitchText (note) << " at " << at << " " << label << "\n";
        }
    }
}

} // namespace

// Parses the arguments, then either leaves everything to gradeExercise or turns the file into a
// music graph by one of three routes: stored graph, MusicXML or exercise text. The last two fill a
// score first, from which the graph is built. The checker then runs on the graph, and the report
// is printed from its results.
int main (int argc, char** argv)
{
    bool assessed = true;
    bool markup = false;
    juce::String fileName, gradeCode;
    bool grade = false;
    // Options and file name may come in any order. Arguments are judged one by one, so an
    // unexpected one ahead of --help ends the run with 2 before the help is reached.
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "--unassessed")
            assessed = false;
        else if (arg == "--markup")
            markup = true;
        else if (arg == "--grade" && i + 1 < argc)
        {
            // Taking the code here with ++i keeps it from being read as the file name. A --grade
            // with nothing after it fails the i + 1 < argc test and ends up in the branch for
            // unexpected arguments.
            grade = true;
            gradeCode = juce::String::fromUTF8 (argv[++i]);
        }
        else if (arg.startsWith ("-") || fileName.isNotEmpty())
        {
            // Reached by an unknown option and also by a second file name.
            std::cerr << "check-progression: unexpected argument \"" << arg << "\"\n" << usage;
            return 2;
        }
        else
            fileName = arg;
    }
    if (fileName.isEmpty())
    {
        std::cerr << "check-progression: no file given\n" << usage;
        return 2;
    }
    // Grading reads the file itself and supplies the exit code; --unassessed and --markup are not
    // passed on to it.
    if (grade)
        return gradeExercise (gradeCode, fileName);

    // getChildFile returns an absolute path as it is, so relative and absolute names both work.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (fileName);
    menc::Score score;
    juce::String error;
    progression::Options options;
    options.barlinesByMeter = true;
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        std::cerr << fileName << ":0: cannot read the file" << std::endl;
        return 2;
    }
    // A music graph file (as the exercise generators and the score library write them) is
    // checked as it was stored.
    const bool graphFile = file.hasFileExtension (".mgf");
    // hasFileExtension takes a list separated by semicolons and ignores case, so "Score.XML" is
    // imported too.
    if (! graphFile && file.hasFileExtension ("xml;musicxml;mxl"))
    {
        // A MusicXML score, imported as the import dialog imports it.
        menc::ScopedXercesInitialiser xerces;
        // Declared after xerces, so that the document and the imported score are destroyed before
        // the initialiser is.
        menc::MusicXmlDocument doc;
        prim::OpenContext open (fileName.toStdString(), bytes.getSize());
        auto imported = xerces.ok() ? menc::importMusicXml (doc, file, open) : nullptr;
        if (imported == nullptr)
        {
            // A general reason, replaced by the first message starting with "Error:" if the import
            // left one; other messages are passed over.
            juce::String first = xerces.ok() ? juce::String ("does not import") : juce::String ("Xerces-C cannot start");
            for (const auto& message : doc.getMessages())
                if (message.startsWith ("Error:"))
                {
                    first = message;
                    break;
                }
            std::cerr << toolcommon::locatedMessage (fileName, first, 0) << std::endl;
            return 2;
        }
        score = std::move (*imported);
    }
    else if (! graphFile && ! progression::readBytes (bytes.getData(), bytes.getSize(), fileName, score, error, options))
    {
        // The exercise text was read by the condition of this branch, which fills score or error.
        // A graph file skips that call and gets this far with score still empty.
        std::cerr << error << std::endl;
        return 2;
    }

    // The builder and the checker report what they stumble over on standard output; keep
    // those lines apart from the report.
    std::ostringstream diagnostics;
    // Building and checking both happen while output is diverted, so no return may be placed
    // before the buffer is restored below.
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    menc::Music music (graph::analysisNodeFactory());
    bool built = false;
    // Kept outside the branch because the failure message further down needs it again to tell
    // where the archive went wrong.
    prim::OpenContext open (fileName.toStdString(), bytes.getSize());
    if (graphFile)
    {
        // With false the stream reads straight from bytes without copying, so bytes must outlive
        // it.
        juce::MemoryInputStream stream (bytes, false);
        // An archive that reads without error but holds no music counts as a failure too.
        built = readMusicGraphArchive (stream, music, nullptr, open) && ! music.isEmpty();
        if (built)
        {
            // A stored graph keeps its analysis row without tokens; the checker writes into them.
            music.fillAnalysisRow (graph::analysisNodeFactory());
            // The clock below takes its information from score on every route, and a graph file
            // has filled only music so far.
            score.info = music.scoreInfo;
        }
    }
    else
        built = music.walk (score, true);
    // Declared outside the condition because the report needs it; it runs only on a graph that was
    // built.
    HarmonyChecker checker;
    if (built)
        checker.run (music, assessed ? romanComposition : std::int16_t (0));
    // Restored before the failure test, so the diagnostics reach standard error even when the
    // build failed, ahead of the error message.
    std::cout.rdbuf (standardOutput);
    std::cerr << diagnostics.str();
    if (! built)
    {
        std::cerr << fileName
                  << (graphFile ? ":0: not a readable music graph file: " + toolcommon::archiveFailurePlace (bytes, open)
                                : juce::String (":0: the score could not be built"))
                  << std::endl;
        return 2;
    }

    // One clock serves sonorities, findings and markup, so their positions agree.
    const Clock clock = progression::clockOf (score.info, checker.getSonorities());
    for (const std::string& line : progression::sonorityLines (checker, clock))
        std::cout << line << "\n";
    for (const std::string& line : progression::findingLines (checker, clock))
        std::cout << line << "\n";
    // Comes last because it writes the analysis onto the graph, whereas the lines above are taken
    // from the checker's results alone.
    if (markup)
        printMarkup (checker, clock);
    return 0;
}
