// edit-notation: runs a script of editing events on a four-part exercise and prints the
// voices after each "print".

#include "analysis/AssessmentType.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/LayoutLock.h"
#include "document/NotationUndoActions.h"
#include "document/Veltrana2DocumentProxy.h"
#include "engraving/EngravingContext.h"
#include "music/Music.h"
#include "primitives/Painter.h"
#include "primitives/TextBytes.h"
#include "tools/progression/ProgressionText.h"

#include <cmath>
#include <iostream>
#include <map>

namespace
{
const char* const usage =
    "usage: edit-notation EXERCISE SCRIPT\n"
    "\n"
    "Typesets the four-part exercise in EXERCISE (the progression text of check-progression)\n"
    "and runs SCRIPT on it, one event per line, as the score's view would pass them on:\n"
    "\n"
    "    press <S|A|T|B> <n>                 press on the n-th note or rest (from 1) of a voice\n"
    "    key [shift+|cmd+]<up|down|left|right|tab>\n"
    "    char <c>                            type a character\n"
    "    undo / redo                         through the document's undo manager\n"
    "    role <student|teacher>\n"
    "    assess <code>                       make the score an exercise, as the teacher's\n"
    "                                        assessment set-up does (see below)\n"
    "    print                               one line per voice: S: C5 r@-3 G4* ...\n"
    "\n"
    "assess takes an assessment type by number or name (273 or Roman Analysis, 274 Roman\n"
    "Composition, 275 Figured Bass, 545, 1377 ...) and sets the score up for the student:\n"
    "an analysis exercise (273, 545, 561, 849, 1377, 1393, 1665) locks every note and empties\n"
    "the student's analysis; a composition exercise (274, 546, 562, 850, 1378, 1394, 1666)\n"
    "gives the student the analysis and locks only the notes of silent sonorities; figured\n"
    "bass (275) locks the notes of silent sonorities and of chords repeated in the same\n"
    "inversion; the other types (176, 192) lock nothing. As a student, a locked note cannot\n"
    "be selected, moved or changed. The score is analysed before each typesetting, as the\n"
    "score's view does.\n"
    "\n"
    "Example:\n"
    "  edit-notation cadence.txt edits.script\n"
    "\n"
    "In print, a rest shows as r@ and its position, a locked note is followed by *.\n"
    "Blank lines and lines starting with # are skipped. Standard output holds the prints\n"
    "only; the program's diagnostic lines go to standard error. Exits 0 when the script\n"
    "ran, 2 on bad arguments or input (an unknown assessment type among them), naming the\n"
    "file and line.\n";

// Discards the drawing. The regions are painted for the side effect: typesetAndPaint empties the
// flow's items before the paint, and pressOn later finds the notes among those items by their
// drawn bounds.
class NullPainter : public bbs::Painter
{
public:
    void Paint (bbs::Portfolio*, Properties*) override {}
    void DrawPath (const VectorPath&, const Affine&) override {}
};

// The area a press is said to fall in. It has its origin at 0 and no neighbours; just the index
// changes, set by pressOn.
class OneSystemArea : public NotationSystemArea
{
public:
    int index = 0;
    int getSystemIndex() const override { return index; }
    float getLeft() const override { return 0.0f; }
    float getBottom() const override { return 0.0f; }
    NotationSystemArea* getPreviousArea() const override { return nullptr; }
    NotationSystemArea* getNextArea() const override { return nullptr; }
    DocumentNotation* getElement() const override { return nullptr; }
};

// Thrown for a script line that cannot be run. The message holds the reason alone; main catches it
// and puts the script's name and line number in front.
struct Failure
{
    std::string message;
};

// One exercise under edit. Each event changes the flow under locks, and the flow is then typeset
// and painted again where needed, so that the next press finds the notes where they now stand.
class Session
{
public:
    Session (const modern::EngravingContext& context, menc::Music* music)
        : flow (new Vl2NotationFlow (context, &document.getDocumentProxy(), music))
    {
        flow->firstWidth = flow->width = 650.0f;
        typesetAndPaint();
    }

    // As the score's view does: analyse when due, then typeset.
    void typesetAndPaint()
    {
        // The flag is cleared before the analysis runs, so a request raised during the analysis
        // stays set for the next typesetting.
        if (flow->needsAnalysis)
        {
            flow->clearNeedsAnalysis();
            flow->runAnalysis();
        }
        flow->typeset (false);
        // Items of the previous paint go first; pressOn takes the first item that matches a note,
        // which could otherwise be one at an old place.
        flow->clearItems();
        NullPainter painter;
        for (auto& region : flow->regions)
            region->paint (painter);
    }

    // Returns the notes and rests of one voice in playing order, or nothing when the graph has no
    // such voice. It looks through all nodes for the chord that begins the voice and flattens the
    // chain from there, so a chord of several notes adds each of them.
    std::vector<graph::NoteNode*> voice (int v)
    {
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        flow->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        for (auto* node : nodes)
            if (auto* chord = dynamic_cast<graph::ChordToken*> (node))
                if (chord->cachedVoiceId == v && chord->next (graph::VoiceLink, graph::backward) == nullptr)
                {
                    std::vector<graph::NoteNode*> notes;
                    for (auto* c : Vl2NotationFlow::voiceChain (chord))
                        for (auto* n : c->noteNodes())
                            notes.push_back (n);
                    return notes;
                }
        return {};
    }

    // The event under the locks the view takes; typesets and paints again when asked.
    void send (PositionRecord record)
    {
        {
            // The layout lock is taken before the object lock, here and in assess; keep that order
            // in both. The block ends before the typesetting, which runs without these locks.
            ScopedLayoutLock layout;
            ScopedObjectLock object (*flow);
            flow->handleInput (record);
        }
        // An event that changes nothing visible leaves the flag unset, and the items of the last
        // paint go on serving pressOn.
        if (flow->needsTypeset)
            typesetAndPaint();
    }

    // The score-assessment set-up, as the teacher's dialog runs it.
    void assess (AssessmentType type)
    {
        {
            ScopedLayoutLock layout;
            ScopedObjectLock object (*flow);
            flow->setAssessmentType (type);
            flow->requestRelayout (false, nullptr);
        }
        // Typesets whatever needsTypeset says, unlike send and undoOrRedo; the analysis runs with
        // it if it is due.
        typesetAndPaint();
    }

    // Steps the undo manager under the layout lock, with the undo marked as in progress. What undo
    // or redo returns is dropped, so a script line with nothing left to undo is not reported as a
    // failure.
    void undoOrRedo (bool redo)
    {
        {
            ScopedLayoutLock layout;
            ScopedUndoInProgress inside;
            auto& undoManager = document.getUndoManager();
            redo ? undoManager.redo() : undoManager.undo();
        }
        if (flow->needsTypeset)
            typesetAndPaint();
    }

    // Builds a press at the centre of the note's drawn box, in hundredths of the box's unit:
    // corners at x 10 and 12 give (10 + 12) * 50 = 1100, which is 11 times 100. The region's top
    // is added to y unscaled, so it is already in hundredths. Throws when no item with a non-empty
    // box belongs to the note.
    PositionRecord pressOn (graph::NoteNode* note)
    {
        PositionRecord r;
        r.kind = PositionRecord::pressed;
        for (auto* item : flow->items)
            if (item->node == note && ! item->drawnBounds.isEmpty())
            {
                auto box = item->drawnBounds;
                box.order();
                // Regions without a system are passed over; the first one with a system gives the
                // area its index and y its offset.
                for (std::size_t i = 0; i < flow->regions.size(); ++i)
                    if (flow->regions[i]->system != nullptr)
                    {
                        area.index = int (i);
                        break;
                    }
                // The record points at the session's own area, whose index the next pressOn may
                // change, so send it before building another.
                r.area = &area;
                r.x = int (std::lround ((box.a.x + box.b.x) * 50.0f));
                r.y = int (std::lround ((box.a.y + box.b.y) * 50.0f + flow->regions[std::size_t (area.index)]->top));
                return r;
            }
        throw Failure { "the note is not drawn" };
    }

    // The clef in force at each note of a voice, in one walk along its row: at the first note
    // as the score's view finds it (the nearest clef back along the row), then each clef met
    // on the islands up to the next note. Asking the view at every note would walk back to
    // the row's start each time.
    static std::vector<ClefCode> clefsAlong (const std::vector<graph::NoteNode*>& notes)
    {
        // The result has one entry for each note, in the same order; the print command indexes
        // both lists with the same number.
        std::vector<ClefCode> clefs;
        clefs.reserve (notes.size());
        // The island of the previous note. It is null before the first note and after a note
        // without an island, and then the next clef is looked up from scratch.
        const graph::Node* at = nullptr;
        ClefCode clef {};
        std::vector<graph::Token*> tokens;
        for (auto* note : notes)
        {
            const graph::Node* island = note->island();
            if (at == nullptr || island == nullptr)
                clef = Vl2NotationFlow::clefAt (note);
            else if (island != at)
            {
                // Notes on the same island skip this walk and keep the clef. The visited set ends
                // the walk should the links run in a circle.
                graph::VisitedNodes visited;
                const graph::Node* step = at;
                while (step != nullptr && step != island && visited.firstVisit (step))
                {
                    // Steps on before looking for clefs: the island left behind has been dealt
                    // with, while the one reached counts. Going from the third island to the fifth
                    // reads the fourth and the fifth, and a clef on the fifth replaces one on the
                    // fourth.
                    step = step->next (graph::PartWiseLink, graph::forward);
                    if (step == nullptr)
                        break;
                    step->findAll (tokens, graph::TokenLink, graph::forward, false);
                    for (auto* token : tokens)
                        if (auto* found = dynamic_cast<graph::ClefToken*> (token))
                        {
                            clef = found->clef;
                            break;
                        }
                }
                if (step != island) // not along the row: as the view finds it
                    clef = Vl2NotationFlow::clefAt (note);
            }
            at = island;
            clefs.push_back (clef);
        }
        return clefs;
    }

    // Writes a note as letter, accidental and octave, or a rest as r@ and its position. The clef
    // takes part in turning the stored pitch into a letter and octave, so it has to be the one in
    // force at this very note.
    std::string text (graph::NoteNode* note, ClefCode clef)
    {
        std::string s;
        if (note->isRest())
            s = "r@" + std::to_string (note->restPosition);
        else
        {
            // Indexed by the accidental's number, where 2 is the natural and prints nothing: G in
            // octave 4 gives "G4" with 2 and "G#4" with 3. A number outside 0 to 4 prints "?".
            static const char* const accidentals[] = { "bb", "b", "", "#", "x" };
            const auto pitch = note->pitch.toPitch (clef);
            const int a = int (pitch.accidental());
            s = letterToText (pitch.letter()) + (a >= 0 && a <= 4 ? accidentals[a] : "?") + std::to_string (pitch.octave());
        }
        return note->locked ? s + "*" : s;
    }

    // The order of these members matters: the flow is built from the document's proxy, so the
    // document has to be constructed before it and destroyed after it.
    Document document;
    Vl2NotationFlow::Ptr flow;
    OneSystemArea area;
};

// Maps the letters to the voice ids that Session::voice compares, 1 for S to 4 for B. Lower-case
// letters are refused.
int voiceOf (const juce::String& name)
{
    static const std::map<juce::String, int> voices { { "S", 1 }, { "A", 2 }, { "T", 3 }, { "B", 4 } };
    auto found = voices.find (name);
    if (found == voices.end())
        throw Failure { "unknown voice \"" + name.toStdString() + "\" (S, A, T or B)" };
    return found->second;
}

// A code in use, by its number or its name ("Roman Analysis").
AssessmentType assessmentTypeOf (const juce::String& text)
{
    // Text of digits alone is read as a number and never tried as a name. The length is tested
    // first so that a long run of digits cannot overflow the conversion: "123456" becomes -1 and
    // is refused, as is "65536" by the upper limit. A number within range still needs a name to
    // count as in use.
    if (text.containsOnly ("0123456789"))
    {
        const auto number = text.length() <= 5 ? text.getIntValue() : -1;
        if (number > 0 && number <= 0xFFFF && getAssessmentTypeName (AssessmentType (number)).isNotEmpty())
            return AssessmentType (number);
    }
    else if (const auto type = getAssessmentTypeFromName (text); type != AssessmentTypes::none)
        return type;
    throw Failure { "unknown assessment type \"" + text.toStdString() + "\"" };
}

// Runs one script line, which main has trimmed and found not to be blank. Arguments are checked
// before the session is changed, so a line that throws Failure has sent no event.
void runLine (Session& session, std::ostream& out, const juce::String& line)
{
    auto words = juce::StringArray::fromTokens (line, " \t", "");
    words.removeEmptyStrings();
    const auto command = words[0];
    const auto argument = [&] (int i) {
        if (i >= words.size())
            throw Failure { "\"" + command.toStdString() + "\" needs more arguments" };
        return words[i];
    };
    // The count includes the command itself: "press S 2" is three words.
    const auto noMore = [&] (int count) {
        if (words.size() > count)
            throw Failure { "too many arguments to \"" + command.toStdString() + "\"" };
    };

    if (command == "press")
    {
        noMore (3);
        const auto notes = session.voice (voiceOf (argument (1)));
        const auto n = argument (2);
        // The digit test keeps out signs and trailing letters. Numbers run from 1, so "press S 3"
        // takes notes[2], and 0 or a number past the end is refused.
        if (! n.containsOnly ("0123456789") || n.getIntValue() < 1 || n.getIntValue() > int (notes.size()))
            throw Failure { "no note " + n.toStdString() + " in the voice" };
        session.send (session.pressOn (notes[std::size_t (n.getIntValue() - 1)]));
    }
    else if (command == "key")
    {
        noMore (2);
        auto name = argument (1);
        PositionRecord r;
        r.kind = PositionRecord::keyPressed;
        // One prefix is taken off at most. "shift+cmd+up" leaves "cmd+up", which is not in the
        // table below and is refused as an unknown key.
        if (name.startsWith ("shift+"))
        {
            r.modifiers = PositionRecord::shiftModifier;
            name = name.substring (6);
        }
        else if (name.startsWith ("cmd+"))
        {
            r.modifiers = PositionRecord::commandModifier;
            name = name.substring (4);
        }
        static const std::map<juce::String, int> keys { { "up", PositionRecord::upKey }, { "down", PositionRecord::downKey },
                                                        { "left", PositionRecord::leftKey }, { "right", PositionRecord::rightKey },
                                                        { "tab", PositionRecord::tabKey } };
        auto found = keys.find (name);
        if (found == keys.end())
            throw Failure { "unknown key \"" + argument (1).toStdString() + "\"" };
        r.key = found->second;
        session.send (r);
    }
    else if (command == "char")
    {
        noMore (2);
        const auto c = argument (1);
        // Counts characters, not bytes, so an accented letter passes. A space cannot be typed this
        // way, because the line was split at blanks.
        if (c.length() != 1)
            throw Failure { "\"char\" takes one character" };
        PositionRecord r;
        r.kind = PositionRecord::characterTyped;
        r.key = c[0];
        session.send (r);
    }
    else if (command == "undo" || command == "redo")
    {
        noMore (1);
        session.undoOrRedo (command == "redo");
    }
    else if (command == "role")
    {
        noMore (2);
        const auto role = argument (1);
        if (role != "student" && role != "teacher")
            throw Failure { "the role is student or teacher" };
        // The role goes straight to the proxy, without an event; nothing is typeset at this point.
        session.document.getDocumentProxy().setRole (role == "student" ? 1 : 0);
    }
    else if (command == "assess")
    {
        // Called just for its check that something follows the command. The type is then taken
        // from the rest of the line, since a name may hold a space: "assess Roman Analysis" yields
        // "Roman Analysis", where words[1] would be "Roman".
        argument (1);
        session.assess (assessmentTypeOf (line.fromFirstOccurrenceOf (command, false, false).trim()));
    }
    else if (command == "print")
    {
        noMore (1);
        const char* names[] = { "S", "A", "T", "B" };
        for (int v = 1; v <= 4; ++v)
        {
            out << names[v - 1] << ":";
            const auto notes = session.voice (v);
            // Found once for the whole voice, so that the row is not searched again for every
            // note.
            const auto clefs = Session::clefsAlong (notes);
            for (std::size_t i = 0; i < notes.size(); ++i)
                out << " " << session.text (notes[i], clefs[i]);
            out << "\n";
        }
    }
    else
        throw Failure { "unknown command \"" + command.toStdString() + "\"" };
}
} // namespace

int main (int argc, char** argv)
{
    // Help is recognised only as the sole argument; any other count than two arguments prints the
    // usage as an error.
    if (argc == 2 && juce::String::fromUTF8 (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 3)
    {
        std::cerr << usage;
        return 2;
    }

    // JUCE's message manager is created before the objects that may rely on it. The block below
    // ends their lives before the shutdown calls at the end of main.
    juce::MessageManager::getInstance();
    int result = 0;
    {
        const juce::File exercise = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
        const juce::File script = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));

        menc::Score score;
        juce::String error;
        modern::EngravingContext context;
        std::unique_ptr<menc::Music> music;
        prim::TextFromBytes scriptText;
        // Each input is checked in turn, and the first that fails prints its reason and sets the
        // result to 2, which keeps the session from starting.
        if (! progression::readFile (exercise, score, error))
        {
            std::cerr << error << "\n";
            result = 2;
        }
        else if (! script.existsAsFile())
        {
            std::cerr << argv[2] << ": cannot read the script\n";
            result = 2;
        }
        else if (scriptText = prim::readUtf8TextFile (script); ! scriptText.valid)
        {
            std::cerr << argv[2] << ":" << scriptText.invalidLine << ": " << scriptText.error << "\n";
            result = 2;
        }
        else if (! context.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
        {
            std::cerr << "glyph fonts missing from " VELTRANA_RESOURCES_DIR "\n";
            result = 2;
        }
        else
        {
            music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
            if (! music->walk (score, true))
            {
                std::cerr << argv[1] << ": the exercise does not make a score\n";
                result = 2;
            }
        }

        if (result == 0)
        {
            // The analysis, engraving and notation code write their diagnostic lines to
            // standard output; they go to standard error here, so that the prints stand alone.
            std::ostream out (std::cout.rdbuf());
            // Puts back the old buffer of std::cout on leaving the block, by an exception too. It
            // is declared before the session and so destroyed after it, which keeps lines written
            // during the session's teardown on standard error. The stream out took the real buffer
            // before the switch; made later, it would print to standard error as well.
            struct Restore
            {
                std::streambuf* buffer;
                ~Restore() { std::cout.rdbuf (buffer); }
            } restore { std::cout.rdbuf (std::cerr.rdbuf()) };

            // Has to come before the release on the next line, which hands the graph over and
            // leaves music null.
            music->assignBeams (music->beamStyle, true);
            Session session (context, music.release());
            juce::StringArray lines;
            lines.addLines (scriptText.text);
            for (int i = 0; i < lines.size() && result == 0; ++i)
            {
                // Blank and comment lines are skipped but still counted, so i + 1 is the line
                // number in the script.
                const auto line = lines[i].trim();
                if (line.isEmpty() || line.startsWith ("#"))
                    continue;
                try
                {
                    runLine (session, out, line);
                }
                catch (const Failure& failure)
                {
                    // The first failure ends the script; what earlier prints wrote stays on
                    // standard output.
                    std::cerr << argv[2] << ":" << (i + 1) << ": " << failure.message << "\n";
                    result = 2;
                }
            }
        }
    }
    // Runs on failure as well as success, after the session and its document are gone.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return result;
}
