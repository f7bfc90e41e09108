#pragma once

// Growth rows (support/GrowthCase.h) of documents opened as the program opens them, laid out
// on the layout thread and their first page drawn: n and 8n header lines of one glyph each,
// and n and 8n glyphs of one line.

#include "bench/EngravingContexts.h"
#include "document/Document.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "document/storage/DocumentStorage.h"
#include "layout/AreaFactories.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutThread.h"
#include "layout/LayoutView.h"
#include "layout/PageAreas.h"
#include "support/GrowthCase.h"
#include "support/HostileLayoutDocuments.h"
#include "support/HostileSmallFiles.h"
#include "tools/common/AwaitingLayoutView.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <vector>

namespace growthrows
{
// Opened with the program's maker of score elements, laid out with the shipped fonts on the
// layout thread, and the first page (and the desk around it) drawn at one pixel a unit.
inline void openLayOutAndDrawFirstPage (const growth::Bytes& bytes)
{
    TextResourceSet fonts;
    fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
    Vl2NotationFactory notations (benchcontext::withoutFonts());
    DocumentServices services;
    services.notations = &notations;
    Document document (services);
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    DocumentStorage::readMagic (in);
    if (! document.loadFromStream (in, Document::makeOpenContext ("document.vlt", juce::int64 (bytes.size()))).wasOk())
        return;

    DocumentLayoutOnThread layout (document, &fonts);
    // At each progress message the dirty boxes are taken, as the view's paint takes them.
    const auto takeDirtyBoxes = [] (LayoutEngine& e)
    { growth::keep (e.takeDirtyBoxes (static_cast<std::uint32_t> (e.getProgressIndex()))); };
    if (! layout.awaitComplete (takeDirtyBoxes))
        std::_Exit (3);

    juce::Image firstPage (juce::Image::ARGB, 875, 1125, true);
    {
        juce::Graphics g (firstPage);
        layout.engine.paint (g, AreaBox::fromBounds (0.0f, 0.0f, 875.0f, 1125.0f));
    }
    growth::keep (firstPage.getPixelAt (400, 400));
    // The process ends here: what it leaves is the operating system's to take back, as when
    // the program quits.
}

inline std::vector<growth::Case> layoutDocumentRows()
{
    return {
        { "layout_header_lines_of_one_glyph", 2000, [] (std::uint64_t n) { return hostilelayout::headerLinesOfOneGlyph (int (n)); },
          openLayOutAndDrawFirstPage },
        { "layout_glyphs_of_one_line", 3000, [] (std::uint64_t n) { return hostilefiles::documentOfOneLine (int (n)); },
          openLayOutAndDrawFirstPage },
    };
}
} // namespace growthrows
