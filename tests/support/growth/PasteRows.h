#pragma once

// Growth rows (support/GrowthCase.h) of a long text pasted at the start of a short text box,
// as view-document's script does it (the script's line read, its escapes decoded, the paste,
// the layout to the end), at n and at 8n lines: lines of three words, and the same words
// without a line break. The glyph areas the paste makes go one after another before the rest
// of their row; each takes a key of its own after the one before it, and making room spreads a
// window of siblings with room in proportion to its size (the keys' gap was the same for every
// window, so the pasted run was packed at it and every later spread walked the whole run), and
// the script's escapes are decoded in one pass (the framework's replace copied the rest of the
// text for each).

#include "support/GrowthCase.h"
#include "support/HostileSmallFiles.h"
#include "tools/view-document/ViewScript.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// The script line that puts the text on the clipboard: `lines` times "line of text" and an
// escaped line feed, or a space.
inline growth::Bytes clipboardLine (std::uint64_t lines, bool lineBreaks)
{
    std::string text = "clipboard ";
    text.reserve (text.size() + lines * 14);
    for (std::uint64_t i = 0; i < lines; ++i)
        text += lineBreaks ? "line of text\\n" : "line of text ";
    return growth::bytesOf (text);
}

inline void pasteAtTheStartOfATextBox (const growth::Bytes& line)
{
    juce::ScopedJuceInitialiser_GUI gui;
    viewscript::Resources resources;
    if (resources.load (juce::File (VELTRANA_RESOURCES_DIR)).isNotEmpty())
        std::_Exit (3);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("paste-" + juce::String (getpid()) + ".vlt");
    const auto bytes = hostilefiles::oldDocumentWithTextBox (20);
    if (! file.replaceWithData (bytes.data(), bytes.size()))
        std::_Exit (4);
    auto session = std::make_unique<viewscript::Session> (resources);
    session->host.setRole (4);
    const bool opened = session->open (file, "box.vlt").isEmpty();
    file.deleteFile();
    int box = -1;
    for (const auto& element : session->dumpBuffer())
        if (element.contains ("vl2textBox"))
            box = element.getIntValue();
    juce::StringArray out;
    if (! opened || box < 0 || session->run ("caret " + juce::String (box) + "/0 before", out).isNotEmpty()
        || session->run (juce::String::fromUTF8 ((const char*) line.data(), (int) line.size()), out).isNotEmpty()
        || session->run ("paste", out).isNotEmpty())
        std::_Exit (5);
    session->settle();
    growth::keep (session->getDocument().getDocumentBuffer()->size());
    session.reset();
}

inline std::vector<growth::Case> pasteRows()
{
    return {
        { "layout_paste_lines_at_the_start_of_a_text_box", 1000, [] (std::uint64_t n) { return clipboardLine (n, true); },
          pasteAtTheStartOfATextBox },
        { "layout_paste_words_at_the_start_of_a_text_box", 1000, [] (std::uint64_t n) { return clipboardLine (n, false); },
          pasteAtTheStartOfATextBox },
    };
}
} // namespace growthrows
