// render-score: typesets a score and writes its systems as PNG or SVG, or prints the
// engraving facts of every chord. For comparing the engraving with other notation output
// by eye, and for tests.

#include "analysis/HarmonyChecker.h"
#include "analysis/graph/AnalysisStorage.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "tools/common/ToolInput.h"
#include "tools/render-score/ScorePage.h"
#include "tools/render-score/SvgPainter.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

namespace
{
// Reads one score, typesets it and reports the result as text, PNG or SVG. main parses the
// arguments and takes one of three routes: drawPreparedGraphics needs no score, renderRegions goes
// through the notation flow that documents use, and the default route lays the score out with a
// Piece. Beams, and harmony labels if wanted, are put on the music before either score route
// typesets it, and the route then takes the music over. On the default route the fact printers and
// the page painters share one set of systems, and the drawn beams and ties are recorded during the
// layout.
const char* const usage =
    "usage: render-score INPUT [--width INCHES] [--png FILE] [--svg FILE] [--facts] [--labels]\n"
    "                          [--regions [--first-width INCHES]]\n"
    "       render-score --prepared-graphics FILE\n"
    "\n"
    "Typesets INPUT, a music graph file (\".mgf\") or a progression text (four voice lines\n"
    "S:, A:, T:, B:), with the default house style into systems INCHES wide (6.5 when not\n"
    "given), and paints the systems one under another.\n"
    "  --png FILE   writes the page as a PNG image at 150 dpi\n"
    "  --svg FILE   writes the page as SVG paths\n"
    "  --facts      prints every system and chord: system, column, row, voice, x, stem, positions;\n"
    "               then every beam group and tie curve drawn, in drawing order:\n"
    "               beam SYSTEM ROW VOICE up|down slope=K chords=N\n"
    "               tie SYSTEM ROW VOICE X1 X2 (the curve's ends in its system)\n"
    "  --labels     runs the harmony check on the score first and labels its non-harmonic\n"
    "               tones under their notes (\"PT\", \"4-3\", \"9-8\"...), as a score element\n"
    "               with labels on shows them; --facts then prints, after each chord, one\n"
    "               line per labelled note: label SYSTEM COLUMN ROW VOICE POSITION TEXT\n"
    "  --regions    typesets the score as a document's score element into page regions,\n"
    "               prints each as \"region I top=T width=W height=H\" (inches) and paints\n"
    "               each at its top (--png only; --width x 150 pixels wide)\n"
    "  --first-width INCHES  width of the first region (--width when not given); under 2\n"
    "               inches it is not used\n"
    "  --prepared-graphics FILE  draws the 17 prepared outlines of the engraver (noteheads,\n"
    "               ledger lines, accidentals, dot) under their slot numbers into a PNG image\n"
    "\n"
    "Examples:\n"
    "  render-score cadence.txt --width 4 --png cadence.png\n"
    "  render-score cadence.mgf --facts\n"
    "  render-score suspension-9-8.txt --labels --facts\n"
    "Exits 0 on success, 2 on bad arguments or unreadable input (naming the file and line).\n";

// A default-constructed File means that the output was not asked for, and the code tests for
// exactly that. The input is kept twice: resolved for reading, and as typed for naming it in
// messages.
struct Options
{
    juce::File input;
    juce::String inputName;   // as given on the command line
    float width = 6.5f;
    // The fallback is applied in renderRegions and not while parsing, so --width may come before
    // or after --first-width.
    float firstWidth = -1.0f;   // --width when not given
    bool regions = false;
    juce::File png;
    juce::File svg;
    juce::File preparedGraphics;
    bool facts = false;
    bool labels = false;
};

// Writes to standard error, which keeps messages apart from the facts and regions on standard
// output, and returns the exit code for the caller to pass on.
int fail (const juce::String& message)
{
    std::cerr << "render-score: " << message << std::endl;
    return 2;
}

// Fills options from left to right and returns false with error set at the first bad argument. A
// repeated option replaces its earlier value. help does not stop the parsing, so an unknown option
// after --help is still an error.
bool parseArguments (int argc, char** argv, Options& options, juce::String& error, bool& help)
{
    bool haveInput = false;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        // Shared by the options that take a value. It captures i by reference and moves it onto
        // the value, so the loop does not read that argument again; on false, error is already
        // set.
        auto value = [&] (juce::String& out)
        {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return false;
            }
            out = juce::String::fromUTF8 (argv[++i]);
            return true;
        };
        juce::String v;
        if (arg == "--help" || arg == "-h")
            help = true;
        else if (arg == "--facts")
            options.facts = true;
        else if (arg == "--labels")
            options.labels = true;
        else if (arg == "--regions")
            options.regions = true;
        else if (arg == "--first-width")
        {
            if (! value (v))
                return false;
            options.firstWidth = v.getFloatValue();
            // getFloatValue reads a leading number and ignores what follows, so "4in" would pass
            // as 4; the character test refuses units, signs and exponents. Both bounds are
            // exclusive: 0.5 is refused, 0.6 accepted.
            if (! v.containsOnly ("0123456789.") || ! (options.firstWidth > 0.5f && options.firstWidth < 100.0f))
            {
                error = "--first-width wants inches between 0.5 and 100, not \"" + v + "\"";
                return false;
            }
        }
        else if (arg == "--width")
        {
            if (! value (v))
                return false;
            options.width = v.getFloatValue();
            // Checked as --first-width is: "-4" and "1e1" fail on their characters, "100" on the
            // upper bound.
            if (! v.containsOnly ("0123456789.") || ! (options.width > 0.5f && options.width < 100.0f))
            {
                error = "--width wants inches between 0.5 and 100, not \"" + v + "\"";
                return false;
            }
        }
        else if (arg == "--prepared-graphics")
        {
            if (! value (v))
                return false;
            // getChildFile resolves a relative name against the working directory and takes an
            // absolute path as it is.
            options.preparedGraphics = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (arg == "--png" || arg == "--svg")
        {
            // The two options differ only in the field they fill, which the conditional below
            // selects as an assignable reference.
            if (! value (v))
                return false;
            (arg == "--png" ? options.png : options.svg) = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (arg.startsWith ("-"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else if (haveInput)
        {
            error = "more than one input";
            return false;
        }
        else
        {
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            options.inputName = arg;
            haveInput = true;
        }
    }
    // Tested after the loop, since --help and --prepared-graphics do without a score and may stand
    // anywhere on the line.
    if (! haveInput && ! help && options.preparedGraphics == juce::File())
    {
        error = "no input given";
        return false;
    }
    return true;
}

// Always prints two decimals, 6.5 as "6.50", so the values in the output have one form and can be
// compared as text.
juce::String number (float v)
{
    return juce::String (v, 2);
}

// The label drawn under a note; empty when it has none.
juce::String labelOf (const graph::NoteNode& note)
{
    // Uses find because the note is const and a lookup must not add an entry; a note without the
    // property yields an empty string.
    const auto found = note.properties.find ("Annotation");
    return found != note.properties.end() ? found->second : juce::String();
}

// Goes from system to column to row to chord and changes nothing. Systems are numbered from 1 in
// the output, columns and rows from 0. breaks and widths are indexed by system like systems
// itself, and a missing entry prints as 0.
void printFacts (const std::vector<modern::System>& systems, const modern::SystemBreaks& breaks,
                 const std::vector<float>& widths, bool labels)
{
    for (std::size_t s = 0; s < systems.size(); ++s)
    {
        const modern::System& system = systems[s];
        // An entry of breaks starts with the system's first instant, followed by its end: {4, 9}
        // prints "4-9". With one number the end repeats the first, "4-4", and a missing or empty
        // entry prints "0-0".
        const int first = s < breaks.size() && ! breaks[s].empty() ? breaks[s].front() : 0;
        const int end = s < breaks.size() && breaks[s].size() > 1 ? breaks[s][1] : first;
        std::cout << "system " << s + 1 << " instants " << first << "-" << end << " width "
                  << number (s < widths.size() ? widths[s] : 0.0f) << "\n";
        for (std::size_t c = 0; c < system.columns.size(); ++c)
        {
            const modern::Column& column = system.columns[c];
            for (int row = 0; row < column.rowCount(); ++row)
            {
                graph::Island* island = modern::owningIsland (column.stampAt (row));
                // Without an island there are no chords to look for in this row of the column, so
                // the row prints nothing.
                if (island == nullptr)
                    continue;
                std::vector<graph::ChordToken*> chords;
                island->findAll (chords, graph::TokenLink, graph::forward, false);
                // Orders the chords by voice, so the output does not depend on the order in which
                // the search found them; being stable, the sort keeps that order for chords of the
                // same voice.
                std::stable_sort (chords.begin(), chords.end(),
                                  [] (const graph::ChordToken* a, const graph::ChordToken* b)
                                  { return a->cachedVoiceId < b->cachedVoiceId; });
                for (const graph::ChordToken* chord : chords)
                {
                    // A rest has no pitch to derive a staff position from, so its own restPosition
                    // is used, here and in the label lines.
                    std::vector<int> positions;
                    for (const graph::NoteNode* note : chord->noteNodes())
                        positions.push_back (note->isRest() ? note->restPosition : note->staffPosition());
                    // Sorted so that the order of the notes in the chord does not show: 4, 0, 2
                    // prints as "0,2,4".
                    std::sort (positions.begin(), positions.end());
                    juce::StringArray texts;
                    for (int p : positions)
                        texts.add (juce::String (p));
                    // x is the column's position in the system plus the chord's own offset: 1.20
                    // and 0.10 print as 1.30. Only a negative workField2 means stem down; zero
                    // prints as up.
                    std::cout << "chord " << s + 1 << " " << c << " " << row << " " << chord->cachedVoiceId
                              << " x=" << number (system.xPositions[c] + chord->engravingOffset)
                              << " stem=" << (chord->workField2 < 0 ? "down" : "up")
                              << " positions=" << texts.joinIntoString (",") << "\n";
                    // The label lines follow the chord line at once, in the chord's note order and
                    // not in the sorted order of the positions above.
                    if (labels)
                        for (const graph::NoteNode* note : chord->noteNodes())
                            if (const juce::String label = labelOf (*note); label.isNotEmpty())
                                std::cout << "label " << s + 1 << " " << c << " " << row << " " << chord->cachedVoiceId
                                          << " " << (note->isRest() ? note->restPosition : note->staffPosition()) << " "
                                          << label << "\n";
                }
            }
        }
    }
}

// One line per drawn beam group and tie curve, in the order drawn, with the system that
// holds the stamp that received it.
void printSpans (const std::vector<modern::System>& systems, const std::vector<modern::DrawnSpan>& spans)
{
    // A span carries only a pointer to its stamp, so this table leads from the stamp back to the
    // number of its system. It is built once, before the spans are gone through, and counts from 1
    // to match printFacts.
    std::map<const modern::Stamp*, std::size_t> systemOf;
    for (std::size_t s = 0; s < systems.size(); ++s)
        for (const modern::Column& column : systems[s].columns)
            for (int row = 0; row < column.rowCount(); ++row)
                if (const modern::Stamp* stamp = column.stampAt (row))
                    systemOf.emplace (stamp, s + 1);

    for (const modern::DrawnSpan& span : spans)
    {
        // A span whose stamp is in none of the systems is still printed, as system 0, a number
        // that no real system has.
        const auto found = systemOf.find (span.stamp);
        const std::size_t system = found != systemOf.end() ? found->second : 0;
        // The two kinds use different fields: a beam its direction, slope and chord count, a tie
        // the two ends of its curve.
        if (span.kind == modern::DrawnSpan::Kind::beam)
            std::cout << "beam " << system << " " << span.row << " " << span.voice << " " << (span.up ? "up" : "down")
                      << " slope=" << number (float (span.slope)) << " chords=" << span.chords << "\n";
        else
            std::cout << "tie " << system << " " << span.row << " " << span.voice << " " << number (float (span.x1))
                      << " " << number (float (span.x2)) << "\n";
    }
}

// Runs the harmony check on the score (unassessed) and stores its analysis on the graph with
// the labels of the non-harmonic tones on. The checker's diagnostic lines go to standard error.
void labelNonHarmonicTones (menc::Music& music)
{
    // Standard output is diverted into this string while the checker runs, so its lines cannot mix
    // with the facts. The old buffer must be put back before the string stream is destroyed, or
    // std::cout would be left writing into a dead object.
    std::ostringstream diagnostics;
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    // A stored graph keeps its analysis row without tokens; the checker writes into them.
    music.fillAnalysisRow (graph::analysisNodeFactory());
    HarmonyChecker checker;
    checker.run (music, 0);
    const auto& sonorities = checker.getSonorities();
    // The analysis has to be on the graph before refreshAnnotations runs below, because the labels
    // are made from it.
    graph::storeAnalysisOnGraph (checker.getEntries(), sonorities, nullptr);
    // A score without sonorities leaves top null, and the labelling is skipped.
    graph::Node* top = sonorities.empty() ? nullptr : sonorities.front()->island();
    // The refresh starts only from a top island, and the first sonority is the way to reach it
    // from the checker's results.
    if (top != nullptr && graph::Island::topIsland (top))
        graph::refreshAnnotations (dynamic_cast<graph::Island*> (top), true, false, false, ColourRGBA (1.0f, 0.0f, 0.0f));
    std::cout.rdbuf (standardOutput);
    std::cerr << diagnostics.str();
}

// Typesets the score as a document's score element and paints its regions one under
// another, each at its top; prints every region (inches). The PNG is width inches wide.
int renderRegions (const Options& options, std::unique_ptr<menc::Music> music, const modern::EngravingContext& context)
{
    // The flow is built without a document, hence the null proxy. It receives the music through
    // release(), so the unique_ptr is empty from here on.
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (context, nullptr, music.release()));
    // The flow measures in hundredths of an inch, so --width 4 becomes 400. A first width that was
    // not given is still -1 and falls back to --width.
    flow->firstWidth = (options.firstWidth > 0.0f ? options.firstWidth : options.width) * 100.0f;
    flow->width = options.width * 100.0f;
    // Needs both widths set beforehand; the regions read below are its result.
    flow->typeset (false);

    float height = 0.0f;
    for (std::size_t i = 0; i < flow->regions.size(); ++i)
    {
        const auto& r = *flow->regions[i];
        std::cout << "region " << i + 1 << " top=" << number (r.top / 100.0f) << " width=" << number (r.size.x / 100.0f)
                  << " height=" << number (r.size.y / 100.0f) << "\n";
        // Keeps the lowest bottom edge, in inches: a region with top 120 and height 80 reaches
        // 2.00. This becomes the height of the image.
        height = std::max (height, (r.top + r.size.y) / 100.0f);
    }

    if (options.png != juce::File())
    {
        constexpr float dpi = scorepage::dpi;
        // At least one pixel row, so that a score without regions still gives a valid image.
        juce::Image image (juce::Image::RGB, juce::roundToInt (options.width * dpi),
                           std::max (1, juce::roundToInt (height * dpi)), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            // Lets the painting below use the flow's units: at 150 dpi the factor is 1.5, and a
            // width of 400 units covers 600 pixels.
            g.addTransform (juce::AffineTransform::scale (dpi / 100.0f));
            bbs::painters::JUCE painter (g);
            painter.width = options.width * 100.0f;
            painter.height = height * 100.0f;
            for (const auto& region : flow->regions)
            {
                // A region paints its system at yPos, which counts from its own bottom
                // edge moved up by its distance from the first region's top.
                painter.translate (Vec2 (0.0f, height - region->size.y / 100.0f));
                // On a page 3.00 inches high, a region of 100 units is shifted by 2.00. Revert
                // must follow each painted region, or the shifts would add up from one region to
                // the next.
                region->paint (painter);
                painter.Revert();
            }
        }
        // FileOutputStream writes at the end of an existing file, so without this the new image
        // would land behind the old one's bytes.
        options.png.deleteFile();
        juce::FileOutputStream out (options.png);
        juce::PNGImageFormat format;
        if (! out.openedOk() || ! format.writeImageToStream (image, out))
            return fail (options.png.getFullPathName() + ": cannot write the image");
    }
    return 0;
}
// The 17 prepared outlines in a row of cells, each under its slot number.
int drawPreparedGraphics (const juce::File& file)
{
    // Needs the fonts only, since the prepared outlines belong to the engraving context and not to
    // a score.
    modern::EngravingContext context;
    if (! context.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
        return fail ("the glyph fonts of " VELTRANA_RESOURCES_DIR " could not be read");

    constexpr int columns = 6, cellWidth = 120, cellHeight = 360;
    constexpr float pixelsPerSpace = 18.0f;
    const int slots = modern::PreparedGraphics::slotCount;
    // Division rounded up: 17 slots in 6 columns give (17 + 5) / 6 = 3 rows with one cell left
    // over, an image of 720 x 1080 pixels.
    const int rows = (slots + columns - 1) / columns;
    juce::Image image (juce::Image::RGB, columns * cellWidth, rows * cellHeight, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        for (int slot = 0; slot < slots; ++slot)
        {
            // Fills the rows from left to right: slot 8 is in column 2 of row 1, at x = 240, y =
            // 360.
            const int x = (slot % columns) * cellWidth, y = (slot / columns) * cellHeight;
            g.setColour (juce::Colours::lightgrey);
            g.drawRect (x, y, cellWidth, cellHeight);
            g.setColour (juce::Colours::black);
            g.drawText (juce::String (slot), x, y + cellHeight - 30, cellWidth, 24, juce::Justification::centred);
            // A slot without an outline keeps its frame and number. The vertical scale is negative
            // because the outlines have y pointing up and the image has it pointing down. Their
            // origin goes to the middle of the cell above the 30 pixels kept for the number, 60
            // right of and 165 below the cell's corner.
            if (const auto* outline = context.preparedGraphics.slot (slot))
                g.fillPath (outline->frameworkPath(),
                            juce::AffineTransform::scale (pixelsPerSpace, -pixelsPerSpace)
                                .translated (float (x + cellWidth / 2), float (y + (cellHeight - 30) / 2)));
        }
    }
    // An existing file would be appended to, so it is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return fail (file.getFullPathName() + ": cannot write the image");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    juce::String error;
    bool help = false;
    if (! parseArguments (argc, argv, options, error, help))
        return fail (error + "\n" + usage);
    // Comes before any file is read, so help works whatever else was named, and as the wanted
    // output it goes to standard output with exit code 0.
    if (help)
    {
        std::cout << usage;
        return 0;
    }

    // Ends the run before the score is read; an input named beside this option is left unread.
    if (options.preparedGraphics != juce::File())
        return drawPreparedGraphics (options.preparedGraphics);

    std::unique_ptr<menc::Music> music = toolcommon::readMusicFile (options.input, options.inputName, error);
    if (music == nullptr)
        return fail (error);
    // Done here for both score routes, with the beam style that the score itself carries, because
    // the typesetting that follows draws the beams.
    music->assignBeams (music->beamStyle, true);
    // The labels must be on the notes before typesetting, since both the engraving and printFacts
    // take them from the graph.
    if (options.labels)
        labelNonHarmonicTones (*music);

    modern::EngravingContext context;
    if (! context.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
        return fail ("the glyph fonts of " VELTRANA_RESOURCES_DIR " could not be read");

    // This route takes the music over and ends the run, so --facts and --svg have no effect with
    // --regions.
    if (options.regions)
        return renderRegions (options, std::move (music), context);

    // The piece gets the raw music pointer and the address of context, so context is declared
    // before it and outlives it.
    modern::Piece piece (music.release(), context.house, &context);
    piece.engraveAll = true;
    std::vector<modern::DrawnSpan> spans;
    // Must be set before the layout call, which is when the beams and ties are recorded.
    piece.drawnSpans = &spans;
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    // Fills systems, breaks and widths together; entry s of each describes the same system, which
    // printFacts relies on.
    piece.layoutSystemsJustified (systems, options.width, options.width, breaks, widths);

    // Printed before any page is painted, so the spans listed are those of the layout alone.
    if (options.facts)
    {
        printFacts (systems, breaks, widths, options.labels);
        printSpans (systems, spans);
    }

    // Worked out once, so the PNG and the SVG have the same page size.
    const scorepage::Size page = scorepage::pageSize (piece, systems, options.width);

    if (options.png != juce::File())
    {
        options.png.deleteFile();
        juce::FileOutputStream out (options.png);
        if (! out.openedOk() || ! scorepage::writePng (piece, systems, page, out))
            return fail (options.png.getFullPathName() + ": cannot write the image");
    }
    if (options.svg != juce::File())
    {
        // Written as it is drawn, through a temporary file that replaces the target at the end.
        juce::TemporaryFile temporary (options.svg, juce::TemporaryFile::useHiddenFile);
        // Becomes true only when the stream is still in order after the last flush; a file that
        // could not be opened leaves it false.
        bool written = false;
        {
            // The inner block closes the stream before the temporary file replaces the target, so
            // the replacement is complete and no longer open. The buffer holds 65,536 bytes, which
            // spares a disk write for each small piece of path text.
            juce::FileOutputStream out (temporary.getFile(), 1 << 16);
            if (out.openedOk())
            {
                SvgPainter painter (out, page.width, page.height);
                scorepage::paintPage (painter, piece, systems, page.height);
                // finish comes before flush, so that what it writes is flushed too, and the status
                // is read last because errors in buffered bytes show only once they are written
                // out.
                painter.finish();
                out.flush();
                written = out.getStatus().wasOk();
            }
        }
        // If the writing failed, the replacement is not attempted and an existing target keeps its
        // content; the temporary file is removed by its own destructor.
        if (! written || ! temporary.overwriteTargetFileWithTemporary())
            return fail (options.svg.getFullPathName() + ": cannot write the file");
    }
    return 0;
}
