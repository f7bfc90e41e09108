#pragma once

// Documents under 1 MB that are cheap to read but ask much of layout: a glyph taller than the
// page on every page, text boxes nested deep, pages of no width or whose margins reach past
// them, text of code points no font shows, and one picture shown by thousands of image
// elements at many scales. Made through the document's own trees and saved as the program
// saves (the whole file, magic included), for the layout tests, the benchmarks and the fuzz
// seeds.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "support/HostileSmallFiles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hostilelayout
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf (Document& document)
{
    juce::MemoryOutputStream out;
    if (! document.saveToStream (out).wasOk())
        return {};
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

// Appends a glyph of the character in the given size (points) to the buffer, before its
// end-of-text glyph.
inline void appendGlyph (DocumentBuffer& buffer, juce::juce_wchar character, float points = 12.0f)
{
    auto glyph = DocumentBufferElement::makeGlyph (character, {}, DocumentBufferElement::noFont);
    if (points != 12.0f)
        GlyphElement::setFontSize (glyph->getTree(), points, nullptr);
    buffer.insertElement (std::max (0, (int) buffer.size() - 1), std::move (glyph), nullptr);
}

inline void appendText (DocumentBuffer& buffer, const juce::String& text, float points = 12.0f)
{
    for (auto c : text)
        appendGlyph (buffer, c, points);
}

// The document's "page" tree (created when missing), for page set-up keys.
inline juce::ValueTree pageTree (Document& document)
{
    auto tree = document.getDocumentTree();
    Element::ensurePageTrees (tree);
    return tree.getChildWithName (DocumentKeys::pageType);
}

// `glyphs` capital Ms of 600 points (1,200 layout units: taller than the 1,100 units of a
// page, and each wider than a row), so that every glyph takes a page of its own.
inline Bytes glyphsTallerThanThePage (int glyphs)
{
    Document document;
    auto& buffer = *document.getDocumentBuffer();
    for (int i = 0; i < glyphs; ++i)
        appendGlyph (buffer, 'M', 600.0f);
    return bytesOf (document);
}

// `chains` text boxes, each holding `depth` text boxes nested inside one another, each level
// with a line of text before the box it holds.
inline Bytes nestedTextBoxes (int depth, int chains)
{
    Document document;
    auto& buffer = *document.getDocumentBuffer();
    for (int c = 0; c < chains; ++c)
    {
        auto outer = TextBoxElement::make();
        auto box = outer;
        for (int d = 0; d < depth; ++d)
        {
            auto* inner = Element::getOrCreateTextBoxBuffer (box, true);
            appendText (*inner, "level " + juce::String (d + 1) + " ");
            if (d + 1 < depth)
            {
                auto next = TextBoxElement::make();
                inner->insertElement ((int) inner->size() - 1, std::make_unique<DocumentBufferElement> (next, true), nullptr);
                box = next;
            }
        }
        buffer.insertElement ((int) buffer.size() - 1, std::make_unique<DocumentBufferElement> (outer, true), nullptr);
    }
    return bytesOf (document);
}

// `glyphs` glyphs of running text on a page whose set-up is given by `setUp` (its "page" tree).
inline Bytes textOnPage (int glyphs, const std::function<void (juce::ValueTree)>& setUp)
{
    Document document;
    setUp (pageTree (document));
    const juce::String words ("the leading tone rises to the tonic ");
    auto& buffer = *document.getDocumentBuffer();
    for (int i = 0; i < glyphs; ++i)
        appendGlyph (buffer, words[i % words.length()]);
    return bytesOf (document);
}

// Text on a page one millionth of a centimetre wide.
inline Bytes textOnPageWithoutWidth (int glyphs)
{
    return textOnPage (glyphs, [] (juce::ValueTree page)
                       {
                           page.setProperty (DocumentKeys::pageWHUnit, 1, nullptr);
                           page.setProperty (DocumentKeys::pageWidth, 1.0e-6, nullptr);
                       });
}

// Text on a page whose left and right margins together are wider than the page, and whose top
// and bottom margins are taller than it.
inline Bytes textOnPageOfMarginsPastIt (int glyphs)
{
    return textOnPage (glyphs, [] (juce::ValueTree page)
                       {
                           page.setProperty (DocumentKeys::leftMarginWidth, 6.0, nullptr);
                           page.setProperty (DocumentKeys::rightMarginWidth, 6.0, nullptr);
                           page.setProperty (DocumentKeys::topMarginHeight, 8.0, nullptr);
                           page.setProperty (DocumentKeys::bottomMarginHeight, 8.0, nullptr);
                       });
}

// `glyphs` glyphs of code points that no shipped font shows: unassigned planes, private use,
// lone surrogates, non-characters and values past Unicode.
inline Bytes glyphsOfOddCodePoints (int glyphs)
{
    static const juce::juce_wchar odd[] { 0x10FFFF, 0xE000, 0xD800, 0xDFFF, 0xFFFE, 0x3FFFF, 0x7FFFFFF0, 0x110000,
                                          0x1D11E,  0x0300, 0x200B, 0xFEFF, 0x0007, 0x0085, 0x2028,    0x10FFFD };
    Document document;
    auto& buffer = *document.getDocumentBuffer();
    for (int i = 0; i < glyphs; ++i)
        appendGlyph (buffer, odd[i % (int) std::size (odd)] + (juce::juce_wchar) (i / (int) std::size (odd)) % 7);
    return bytesOf (document);
}

// One picture (a one-bit 6000 x 4000 PNG) shown by `elements` image elements, stored 4 units
// high and shown at nine scales in turn, from a thousandth to a thousand times.
inline Bytes onePictureAtNineScales (int elements)
{
    static const float scales[] { 0.001f, 0.01f, 0.1f, 0.5f, 1.0f, 2.0f, 10.0f, 100.0f, 1000.0f };
    Document document;
    // A fixed id: the same document is the same bytes every time.
    auto resource = ResourceElement::makeImageResource();
    resource.setProperty ("id", juce::Uuid ("70696374-0000-4000-8000-000000000001").toString(), nullptr);
    const auto picture = hostilefiles::bilevelPng (6000, 4000);
    juce::MemoryBlock block (picture.data(), picture.size());
    ImageResourceElement::setMemoryBlock (resource, block);
    ImageResourceElement::setImageWidth (resource, 6000);
    ImageResourceElement::setImageHeight (resource, 4);
    document.getResourceManagerTree().appendChild (resource, nullptr);

    auto* buffer = document.getDocumentBuffer();
    for (int e = 0; e < elements; ++e)
    {
        auto element = ImageElement::make();
        ImageElement::setResourceHash (element, Resource::getId (resource), nullptr);
        ImageElement::setScaleFactor (element, scales[e % (int) std::size (scales)], nullptr);
        buffer->insertElement ((int) buffer->size() - 1, std::make_unique<DocumentBufferElement> (element, true), nullptr);
    }
    return bytesOf (document);
}
// `pages` pages (page breaks) under a header line of `glyphs` glyphs: every page shows a copy
// of the line.
inline Bytes headerLineOnPages (int glyphs, int pages)
{
    Document document;
    juce::ValueTree line (DocumentKeys::headerFooterType);
    line.setProperty ("y", 40.0, nullptr);
    auto* lineBuffer = Element::getOrCreateHeaderFooterBuffer (line, false);
    const juce::String words ("Harmony I: cadences, week 5 ");
    for (int i = 0; i < glyphs; ++i)
        appendGlyph (*lineBuffer, words[i % words.length()]);
    pageTree (document).appendChild (line, nullptr);

    auto& buffer = *document.getDocumentBuffer();
    for (int p = 0; p < pages; ++p)
        buffer.insertElement ((int) buffer.size() - 1, std::make_unique<DocumentBufferElement> (PageBreakElement::make(), true), nullptr);
    return bytesOf (document);
}

// `lines` header lines of one glyph each, every one a little lower than the one before, on
// `pages` pages (page breaks) after the first.
inline Bytes headerLinesOfOneGlyph (int lines, int pages = 0)
{
    Document document;
    auto page = pageTree (document);
    for (int i = 0; i < lines; ++i)
    {
        juce::ValueTree line (DocumentKeys::headerFooterType);
        line.setProperty ("y", double (i % 1000), nullptr);
        appendGlyph (*Element::getOrCreateHeaderFooterBuffer (line, false), 'a' + juce::juce_wchar (i % 26));
        page.appendChild (line, nullptr);
    }

    auto& buffer = *document.getDocumentBuffer();
    for (int p = 0; p < pages; ++p)
        buffer.insertElement ((int) buffer.size() - 1, std::make_unique<DocumentBufferElement> (PageBreakElement::make(), true), nullptr);
    return bytesOf (document);
}

// `glyphs` glyphs of running text in the given size (points): 0 gives glyphs of no height
// and almost no width, thousands to a row.
inline Bytes textOfSize (int glyphs, float points)
{
    Document document;
    const juce::String words ("the leading tone rises to the tonic ");
    auto& buffer = *document.getDocumentBuffer();
    for (int i = 0; i < glyphs; ++i)
        appendGlyph (buffer, words[i % words.length()], points);
    return bytesOf (document);
}
// `count` text boxes, each of a word and with a margin icon of its own (an audio link).
inline Bytes textBoxesWithAnIconEach (int count)
{
    Document document;
    auto& buffer = *document.getDocumentBuffer();
    for (int i = 0; i < count; ++i)
    {
        auto box = TextBoxElement::make();
        appendText (*Element::getOrCreateTextBoxBuffer (box, true), "listen");
        buffer.insertElement ((int) buffer.size() - 1, std::make_unique<DocumentBufferElement> (box, true), nullptr);
        auto icon = MarginIconElement::make();
        MarginIconElement::setClickData (icon, juce::ValueTree ("StreamingAudioLink"));
        Element::attachMarginIcon (box, document.getDocumentTree(), icon);
    }
    return bytesOf (document);
}

// One multiple-choice question of `answers` answers (the chords "I", "ii", "IV", "V", "vi" in
// turn) in `columns` columns a line: with more columns than the band has points, each column is
// narrower than a glyph, and every answer's text reaches across the columns after its own.
inline Bytes questionOfAnswersInColumns (int answers, int columns)
{
    Document document;
    auto question = MultipleChoiceElement::make();
    MultipleChoice::setQuestionText (question, "Which chord?");
    MultipleChoiceElement::setColumnsPerLine (question, columns, nullptr);
    const char* const chords[] { "I", "ii", "IV", "V", "vi" };
    for (int i = 0; i < answers; ++i)
    {
        auto answer = MultipleChoiceAnswerElement::make();
        MultipleChoiceAnswer::setText (answer, chords[i % (int) std::size (chords)]);
        MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
    }
    auto& buffer = *document.getDocumentBuffer();
    buffer.insertElement ((int) buffer.size() - 1, std::make_unique<DocumentBufferElement> (question, true), nullptr);
    return bytesOf (document);
}
} // namespace hostilelayout
