// render-document: lays a document out as the document view will, on the layout thread,
// and prints its area tree or draws its desk into a PNG image.

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "layout/AreaFactories.h"
#include "layout/BlockAreas.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutThread.h"
#include "layout/LayoutView.h"
#include "layout/PageAreas.h"
#include "layout/TextAreas.h"
#include "music/Music.h"
#include "tools/common/AwaitingLayoutView.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/OpenDocumentFile.h"
#include "tools/common/ToolInput.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cxxabi.h>
#include <iostream>

namespace
{
// Opens a document, adds scores to it, has it laid out on the layout thread and reports the result
// as text or as an image. main gives parseArguments and run to the shared command-line runner; the
// parser fills one Options object, which run then reads. run works in a fixed order: fonts,
// document, added scores, layout, output, and a failing stage ends it through fail. The scores go
// into the buffer before the layout object is built, so a single awaited layout covers them.
const char* const usage =
    "usage: render-document FILE.vlt [--png OUT] [--areas] [--append-score EXERCISE]...\n"
    "\n"
    "Lays the document out through the layout thread as the document view does. A document\n"
    "of the previous generation (\"VSt2\") is converted first, as the program opens one.\n"
    "  --png OUT               draws the desk at one pixel per layout unit (a new document:\n"
    "                          875 x 1125 pixels; a desk of more than 25,000,000 pixels is\n"
    "                          refused)\n"
    "  --areas                 prints the area tree in layout order, one line per area: two\n"
    "                          spaces per depth, the class, then left, top, width and height\n"
    "                          (or \"unplaced\"); a glyph adds U+ and its character's hex code;\n"
    "                          a picture that cannot be shown adds \"box\", the box drawn in\n"
    "                          its place (left, top, width, height) and the words in it\n"
    "  --append-score EXERCISE adds a score at the document's end, before its final\n"
    "                          end-of-text glyph, as inserting a score does; EXERCISE is a\n"
    "                          progression text (four voice lines S:, A:, T:, B:) or a music\n"
    "                          graph file (\".mgf\"); may be given more than once\n"
    "\n"
    "Examples:\n"
    "  render-document worksheet.vlt --areas\n"
    "  render-document empty.vlt --append-score cadence.txt --png page.png\n"
    "Exits 0 on success, 2 on bad arguments or unreadable input (naming the file and line).\n";

// The largest canvas --png draws (4 bytes a pixel): about 25 pages of a new document.
constexpr int maximumPngPixels = 25000000;

// Returns the exit code instead of exiting, so a caller can write "return fail (...)" and its
// local objects are still destroyed in the normal way.
int fail (const juce::String& message)
{
    std::cerr << "render-document: " << message << std::endl;
    return 2;
}

// Filled by parseArguments and only read by run. An empty png means that no image is wanted, and
// an empty input that no document has been named yet.
struct Options
{
    juce::String input;
    juce::String png;
    bool areas = false;
    // Kept in command-line order, which is also their order in the document: each score goes in
    // just before the end glyph, and so after the one added before it.
    juce::StringArray scores;
};

// typeid on a reference to a polymorphic object gives its dynamic type, so the derived class is
// named and not AreaBase. If demangling fails, the raw type name is printed instead.
juce::String className (const AreaBase& area)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle (typeid (area).name(), nullptr, nullptr, &status);
    juce::String name (status == 0 && demangled != nullptr ? demangled : typeid (area).name());
    // The demangler allocates its result with malloc, so the caller must free it. The String
    // already holds its own copy of the text, and free accepts the null pointer of a failed call.
    std::free (demangled);
    return name;
}

// Prints the area before its children and recurses in child order, so the indentation alone shows
// the tree: the root has none, a grandchild four spaces. The caller must hold the layout lock for
// the whole walk.
void printAreas (AreaBase& area, int depth)
{
    juce::String line = juce::String::repeatedString ("  ", depth) + className (area);
    const auto& b = area.getBounds();

    if (b.isPlaced())
        line << " " << juce::String (b.minX, 2) << " " << juce::String (b.minY, 2) << " " << juce::String (b.width(), 2)
             << " " << juce::String (b.height(), 2);
    else
        line << " unplaced";

    // Padding only fills up to four digits and cuts nothing: character 65 gives U+0041, 0x1D11E
    // gives U+1D11E.
    if (auto* glyph = dynamic_cast<const GlyphArea*> (&area))
        line << " U+" << juce::String::toHexString (glyph->getCharacter()).toUpperCase().paddedLeft ('0', 4);

    if (auto* image = dynamic_cast<const Veltrana2ImageArea*> (&area))
        if (const auto refusal = image->getRefusal(); refusal.isNotEmpty())
        {
            const auto box = image->refusalBox();
            line << " box " << juce::String (box.getX(), 2) << " " << juce::String (box.getY(), 2) << " "
                 << juce::String (box.getWidth(), 2) << " " << juce::String (box.getHeight(), 2) << " \"" << refusal << "\"";
        }

    std::cout << line << "\n";

    // A null result marks a leaf, which ends the recursion.
    if (auto* c = area.asContainer())
        for (auto& child : c->getChildren())
            printAreas (child, depth + 1);
}

// Where a score goes: before the buffer's final end-of-text glyph, else at its end.
int insertionIndex (DocumentBuffer& buffer)
{
    // With five elements and an end glyph at index 4 the result is 4, so an insertion there pushes
    // the glyph to index 5. An empty buffer gives 0.
    const int n = buffer.size();
    if (n > 0)
    {
        const auto last = buffer.getElementTree (n - 1);
        // Character 0 is the end-of-text glyph. The default is 0 too, so a glyph without the
        // property also counts as one.
        if (last.hasType ("glyph") && static_cast<int> (last.getProperty ("character", 0)) == 0)
            return n - 1;
    }
    return n;
}

// Stops at the first bad argument with error set; options may then be partly filled. A repeated
// --png replaces the earlier one, while each --append-score adds to the list.
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--png" || arg == "--append-score")
        {
            // The check comes before the ++i below, which steps over the value so that the loop
            // does not take it for a document.
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            if (arg == "--png")
                options.png = args[++i];
            else
                options.scores.add (args[++i]);
        }
        else if (arg == "--areas")
        {
            options.areas = true;
        }
        else if (arg.startsWith ("-"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else if (options.input.isNotEmpty())
        {
            error = "more than one document";
            return false;
        }
        else
        {
            options.input = arg;
        }
    }

    // Tested after the loop because the document may stand anywhere among the options.
    if (options.input.isEmpty())
    {
        error = "no document given";
        return false;
    }
    return true;
}

// Returns the exit code. The order of the locals matters: the notation factory refers to
// engraving, the services point to the factory, and the layout is built on the document and the
// fonts. Each is declared after what it uses and so is destroyed before it.
int run (const Options& options)
{
    const juce::File resources (VELTRANA_RESOURCES_DIR);
    modern::EngravingContext engraving;
    if (! engraving.loadFonts (resources))
        return fail ("the glyph fonts of " + resources.getFullPathName() + " could not be read");

    TextResourceSet fonts;
    if (auto loaded = fonts.loadFonts (resources); loaded.failed())
        return fail (loaded.getErrorMessage());
    // The margin icons draw these pictures; without them the icons would stay blank.
    if (auto loaded = fonts.loadLinkIcons (resources); loaded.failed())
        return fail (loaded.getErrorMessage());

    // The document.
    Vl2NotationFactory notations (engraving);
    DocumentServices services;
    services.notations = &notations;
    Document document (services);
    if (auto error = toolcommon::openDocumentFile (toolcommon::argumentFile (options.input), options.input, document, engraving); error.isNotEmpty())
        return fail (error);

    // The scores to add.
    auto* buffer = document.getDocumentBuffer();
    for (const auto& name : options.scores)
    {
        // The position is worked out anew for each score, because every insertion moves the end of
        // the buffer.
        juce::String error;
        auto music = toolcommon::readMusicFile (toolcommon::argumentFile (name), name, error);
        if (music == nullptr)
            return fail (error);

        // release() gives up the pointer's ownership as the flow receives it, so music must not be
        // used after this line.
        Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (engraving, &document.getDocumentProxy(), music.release()));
        const int at = insertionIndex (*buffer);
        // The blank element has to be in the buffer first: setNotation attaches the flow to an
        // element tree taken from the buffer at the same index.
        buffer->insertElement (at, makeBufferElement (NotationElement::make()), nullptr);
        document.setNotation (buffer->getElementTree (at), flow.get(), nullptr);
    }

    // The layout, on the layout thread.
    DocumentLayoutOnThread layout (document, &fonts);
    auto& engine = layout.engine;

    // Nothing below may read the areas before this wait succeeds. The 0 in the message fills the
    // line place of "name:line: message", as no line is to blame.
    if (! layout.awaitComplete())
        return fail (options.input + ":0: the layout did not complete");

    {
        // Held for the whole walk, since the tree belongs to an engine that works on another
        // thread; the braces release it before the drawing starts.
        ScopedLayoutLock lock (&engine);
        if (options.areas)
            printAreas (*engine.getRoot(), 0);
    }

    if (options.png.isNotEmpty())
    {
        // The bounds are copied out under the lock, so the size check can run without it.
        AreaBox desk;
        {
            ScopedLayoutLock lock (&engine);
            desk = engine.getRoot()->getBounds();
        }

        // One canvas holds the whole desk: a long document is refused, not drawn into
        // gigabytes.
        const double deskWidth = std::max (1.0, std::round ((double) desk.width()));
        const double deskHeight = std::max (1.0, std::round ((double) desk.height()));
        // The product is formed in double because an int could overflow: 875 x 5,000,000 is
        // already past 2,147,483,647. Both sides are at least 1, so passing this check also keeps
        // each of them within 25,000,000 and makes the casts to int below fit.
        if (! (deskWidth * deskHeight <= (double) maximumPngPixels))
            return fail (options.input + ":0: the desk is " + juce::String ((juce::int64) deskWidth) + " x "
                         + juce::String ((juce::int64) deskHeight) + " pixels; --png draws at most "
                         + juce::String (maximumPngPixels) + " pixels (about 25 pages)");
        const int width = (int) deskWidth;
        const int height = (int) deskHeight;
        juce::Image image (juce::Image::ARGB, width, height, true);
        {
            // The block ends the Graphics object before the image is encoded, so the drawing is
            // complete by then.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            engine.paint (g, AreaBox::fromBounds (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)));
        }

        if (auto error = toolcommon::writePngFile (image, options.png); error.isNotEmpty())
            return fail (error);
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    return toolcommon::runCommandLine (
        argc, argv, "render-document", usage,
        [&] (const juce::StringArray& args, juce::String& error) { return parseArguments (args, options, error); },
        [&]
        {
            // Must exist before run starts and be deleted only after it returns: by then run's
            // document and layout, which are its locals, have been destroyed.
            juce::MessageManager::getInstance();
            const int result = run (options);
            juce::MessageManager::deleteInstance();
            return result;
        });
}
