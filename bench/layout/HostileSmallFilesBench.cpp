// Documents under 1 MB of many small elements (55,444 page breaks or line breaks, one line of
// 28,514 glyphs, 11,500 glyphs each of its own size and style, 7,595 images naming a missing
// picture among 32,000 resources, 18,000 glyphs taller than the page, text boxes nested 30 and
// 60 deep, text on a page of no width or of margins past it, 28,000 odd code points, 16,000
// header lines of one glyph each), opened as the program opens them, laid out on the layout
// thread and their first page drawn: each within 1 s and 200 MB (support/HostileFileBench.h).
// Header lines and the glyphs of one line also at n and 8n (support/GrowthBench.h).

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
#include "support/GrowthBench.h"
#include "support/HostileFileBench.h"
#include "support/HostileLayoutDocuments.h"
#include "support/HostileSmallFiles.h"
#include "support/growth/LayoutDocumentRows.h"
#include "tools/common/AwaitingLayoutView.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
using hostilefiles::Bytes;

using growthrows::openLayOutAndDrawFirstPage;

const bool registered = hostilebench::registerCases ({
    { "layout_55444_page_breaks", [] { return hostilefiles::documentOfBreaks (55444); }, openLayOutAndDrawFirstPage },
    { "layout_55444_line_breaks", [] { return hostilefiles::documentOfBreaks (55444, "lineBreak"); }, openLayOutAndDrawFirstPage },
    { "layout_one_line_of_28514_glyphs", [] { return hostilefiles::documentOfOneLine (28514); }, openLayOutAndDrawFirstPage },
    { "layout_11500_glyphs_each_of_its_own_size", [] { return hostilefiles::documentOfMixedSizes (11500); },
      openLayOutAndDrawFirstPage },
    { "layout_7595_missing_pictures_among_32000_resources", [] { return hostilefiles::documentOfMissingPictures (7595, 32000); },
      openLayOutAndDrawFirstPage },
    { "layout_18000_glyphs_taller_than_the_page", [] { return hostilelayout::glyphsTallerThanThePage (18000); },
      openLayOutAndDrawFirstPage },
    { "layout_text_boxes_nested_30_deep", [] { return hostilelayout::nestedTextBoxes (30, 90); }, openLayOutAndDrawFirstPage },
    { "layout_text_boxes_nested_60_deep", [] { return hostilelayout::nestedTextBoxes (60, 45); }, openLayOutAndDrawFirstPage },
    { "layout_text_on_a_page_1e-6_cm_wide", [] { return hostilelayout::textOnPageWithoutWidth (20000); }, openLayOutAndDrawFirstPage },
    { "layout_text_on_a_page_of_margins_past_it", [] { return hostilelayout::textOnPageOfMarginsPastIt (20000); },
      openLayOutAndDrawFirstPage },
    { "layout_28000_odd_code_points", [] { return hostilelayout::glyphsOfOddCodePoints (28000); }, openLayOutAndDrawFirstPage },
    { "layout_header_line_on_6000_pages", [] { return hostilelayout::headerLineOnPages (6, 6000); }, openLayOutAndDrawFirstPage },
    { "layout_header_line_of_1000_glyphs_on_20000_pages", [] { return hostilelayout::headerLineOnPages (1000, 20000); },
      openLayOutAndDrawFirstPage },
    { "layout_2000_header_lines_of_one_glyph", [] { return hostilelayout::headerLinesOfOneGlyph (2000); },
      openLayOutAndDrawFirstPage },
    { "layout_16000_header_lines_of_one_glyph", [] { return hostilelayout::headerLinesOfOneGlyph (16000); },
      openLayOutAndDrawFirstPage },
    { "layout_3000_answers_in_1000000_columns", [] { return hostilelayout::questionOfAnswersInColumns (3000, 1000000); },
      openLayOutAndDrawFirstPage },
    { "layout_8000_answers_in_8000_columns", [] { return hostilelayout::questionOfAnswersInColumns (8000, 8000); },
      openLayOutAndDrawFirstPage },
    { "layout_2000_text_boxes_with_an_icon_each", [] { return hostilelayout::textBoxesWithAnIconEach (2000); },
      openLayOutAndDrawFirstPage },
    { "layout_6000_glyphs_of_1e30_points", [] { return hostilelayout::textOfSize (6000, 1.0e30f); }, openLayOutAndDrawFirstPage },
    { "layout_18000_glyphs_of_no_size", [] { return hostilelayout::textOfSize (18000, 0.0f); }, openLayOutAndDrawFirstPage },
});

// Header lines of one glyph each, and glyphs of one line, at n and at 8n
// (support/growth/LayoutDocumentRows.h).
const bool growthRegistered = growthbench::registerCases (growthrows::layoutDocumentRows());
} // namespace
