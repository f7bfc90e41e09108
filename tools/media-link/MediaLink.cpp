// media-link: the video links, shortcut files, message pages and dropped files of the web
// player and the element factory, one command at a time.

#include "primitives/TextRewrite.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "playback/DroppedFiles.h"
#include "playback/MediaLinks.h"
#include "playback/WebPlayer.h"

#include <cmath>
#include <iostream>

namespace
{
// Turns one command line into one call on the player's or the document's helpers and prints the
// answer on standard output, with complaints and reasons on standard error. main decodes the
// arguments, and run picks the command by its name and argument count; whatever fits no command
// ends in the usage text. A refused link or dropped file still exits with 0, because the refusal
// is the answer asked for. Exit code 2 is kept for bad arguments, input that cannot be read and
// output that cannot be written.
const char* const usage =
    "usage: media-link embed LINK\n"
    "       media-link shortcut FILE\n"
    "       media-link page TITLE MESSAGE [OUT]\n"
    "       media-link drop FILE [OUT]\n"
    "\n"
    "embed     prints the embeddable player address of a YouTube or Vimeo link, or 'refused'\n"
    "shortcut  prints the link of an internet shortcut file (.url, .webloc), or 'none'\n"
    "page      writes the player's message page (escaped) into OUT, or a new file in the\n"
    "          temporary folder, and prints its path\n"
    "drop      makes a dropped picture or sound into a document resource and prints\n"
    "          'image W H BYTES', 'audio RATE BITS CHANNELS FRAMES BYTES' or 'none'\n"
    "          (then the reason on standard error); OUT gets the encoded bytes (JPEG or FLAC)\n"
    "\n"
    "\n"
    "Examples:\n"
    "  media-link embed \"https://vimeo.com/123\"\n"
    "  media-link drop banner.png banner.jpg\n"
    "Exit code 0 on success, 2 on bad arguments or a file that cannot be read.\n";

// Hands back the exit code as well, so a caller can report and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << "media-link: " << message << "\n";
    return 2;
}

juce::File argumentFile (const juce::String& path)
{
    // getChildFile takes an absolute path as it is and resolves a relative one, so "banner.jpg"
    // means the file in the folder the tool was started from.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// A whole rate without decimals.
juce::String formatRate (double rate)
{
    // 44100.0 equals its floor and goes through the integer, which prints 44100; 11025.5 differs
    // from its floor and is printed as a double.
    return rate == std::floor (rate) ? juce::String ((juce::int64) rate) : juce::String (rate);
}

int drop (const juce::File& file, const juce::String& outPath)
{
    if (! file.existsAsFile())
        return fail (file.getFullPathName() + ": no such file");
    // Opening the file up front tells an unreadable file (exit code 2) from a readable one that is
    // refused as a resource ("none", exit code 0).
    juce::FileInputStream probe (file);
    if (! probe.openedOk())
        return fail (file.getFullPathName() + ": cannot be read");
    Document document;
    auto resources = document.getResourceManagerTree();
    juce::String problem;
    const auto resource = createElementFromDroppedFile (resources, file, document, &problem);
    if (! resource.isValid())
    {
        std::cout << "none\n";
        std::cerr << file.getFullPathName() << ": refused: " << problem << "\n";
        return 0;
    }
    // Without a memory block the size prints as 0 and OUT is not written.
    const auto* bytes = Resource::getMemoryBlock (resource);
    const auto size = bytes != nullptr ? (juce::int64) bytes->getSize() : 0;
    if (resource.hasType (DocumentKeys::imageResourceType))
        std::cout << "image " << ImageResourceElement::getImageWidth (resource) << " " << ImageResourceElement::getImageHeight (resource)
                  << " " << size << "\n";
    else
        std::cout << "audio " << formatRate ((double) resource[DocumentKeys::sampleRate]) << " " << resource[DocumentKeys::bitDepth].toString()
                  << " " << resource[DocumentKeys::numChannels].toString() << " " << resource[DocumentKeys::numSamples].toString()
                  << " " << size << "\n";
    // The description is already printed at this point, so a failed write shows in the exit code
    // and on standard error, not in a missing line.
    if (outPath.isNotEmpty() && bytes != nullptr)
    {
        const auto out = argumentFile (outPath);
        if (! out.replaceWithData (bytes->getData(), bytes->getSize()))
            return fail (out.getFullPathName() + ": cannot be written");
    }
    return 0;
}

int run (const juce::StringArray& args)
{
    if (args.isEmpty())
    {
        std::cerr << usage;
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h")
    {
        std::cout << usage;
        return 0;
    }
    const auto& command = args[0];
    // A known command with the wrong number of arguments matches no branch and falls through to
    // the usage text at the end.
    if (command == "embed" && args.size() == 2)
    {
        const auto embed = makeVideoEmbedUrl (args[1]);
        std::cout << (embed.isEmpty() ? juce::String ("refused") : embed.toString (true)) << "\n";
        return 0;
    }
    if (command == "shortcut" && args.size() == 2)
    {
        const auto file = argumentFile (args[1]);
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return fail (file.getFullPathName() + ": cannot be read");
        const auto link = readInternetShortcut (file);
        std::cout << (link.isEmpty() ? juce::String ("none") : link.toString (true)) << "\n";
        return 0;
    }
    if (command == "page" && (args.size() == 3 || args.size() == 4))
    {
        juce::File page;
        if (args.size() == 4)
        {
            page = argumentFile (args[3]);
            // The two false values give UTF-8 without a byte order mark, and the null line ending
            // leaves the text's own line ends alone, so the Windows ones put in just before are
            // kept.
            if (! page.replaceWithText (prim::withWindowsLineEnds (WebPlayerPages::makeMessagePageText (args[1], args[2])), false, false, nullptr))
                return fail (page.getFullPathName() + ": cannot be written");
        }
        else
        {
            // Here the page is written by makeMessagePage, which returns just its address, so the
            // file's existence is the test of success.
            page = WebPlayer::makeMessagePage (args[1], args[2]).getLocalFile();
            if (! page.existsAsFile())
                return fail ("the page cannot be written into the temporary folder");
        }
        std::cout << page.getFullPathName() << "\n";
        return 0;
    }
    if (command == "drop" && (args.size() == 2 || args.size() == 3))
        return drop (argumentFile (args[1]), args.size() == 3 ? args[2] : juce::String());
    std::cerr << usage;
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared before everything else so that JUCE stays initialised until run has returned and
    // the arguments are destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
