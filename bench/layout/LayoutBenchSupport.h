#pragma once

// Helpers of the layout benchmarks.

#include "document/Document.h"
#include "document/LayoutLock.h"
#include "layout/DocumentView.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/PageAreas.h"
#include "support/QuietLayoutView.h"
#include "support/ShippedTextFonts.h"

#include <mutex>

// A document view's host holding a text-font set (the benchmark loads the fonts) and the
// user's data; it shows nothing and every view is the active one.
class LayoutBenchHost : public DocumentViewHost
{
public:
    juce::ValueTree getUserData() override { return userData; }
    bool isActiveView (const DocumentView&) override { return true; }
    void gradeDocument (Document&) override {}
    void showStreamingControls (const juce::ValueTree&, bool) override {}
    void openAudioPlayer (const juce::ValueTree&) override {}
    void openVideoPlayer (const juce::ValueTree&) override {}
    void showTimeLeft (int) override {}
    void updateDocumentControls() override {}
    const TextResources* getTextResources() override { return &fonts; }

    juce::ValueTree userData { "UserData" };
    TextResourceSet fonts;
};

// The given number of glyphs of one repeated paragraph, a line break every 600.
inline DocumentBuffer::ElementList textGlyphs (int count)
{
    const juce::String paragraph ("The dominant seventh resolves down by step to the third of the tonic chord, "
                                  "while the leading tone rises to the root; the fifth may be left out. ");
    DocumentBuffer::ElementList elements;
    for (int i = 0; i < count; ++i)
        elements.push_back (DocumentBufferElement::makeGlyph (i % 600 == 599 ? '\n' : paragraph[i % paragraph.length()], {}, 0));
    return elements;
}

// Twenty pages of text: 60000 glyphs of one repeated paragraph, a line break every 600.
inline DocumentBuffer::ElementList twentyPagesOfTextGlyphs() { return textGlyphs (60000); }

// The pages the engine's document area holds.
inline int pageCountOf (const LayoutEngine& engine)
{
    int pages = 0;
    for (auto& c : engine.getRoot()->asContainer()->getChildren())
        pages += dynamic_cast<const PageArea*> (&c) != nullptr ? 1 : 0;
    return pages;
}

// A document tree of one page and a buffer of the given elements, laid out through the
// document, page and text areas on the calling thread with the given fonts.
struct BufferDocument
{
    BufferDocument (DocumentBuffer::ElementList elements, const TextResources* fonts)
    {
        engine.setTextResources (fonts);
        document.appendChild (juce::ValueTree ("page"), nullptr);
        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);
        buffer->insertRange (0, elements);
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::make_unique<DocumentArea> (engine, document));
    }

    void layoutAll() { layOutOnThisThread (engine); }
    int pageCount() const { return pageCountOf (engine); }

    QuietLayoutView view;
    LayoutEngine engine { &view };
    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
};
