#pragma once

// Helpers of the layout benchmarks.

#include "document/Document.h"
#include "layout/DocumentView.h"
#include "layout/FontSource.h"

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

// Twenty pages of text: 60000 glyphs of one repeated paragraph, a line break every 600.
inline DocumentBuffer::ElementList twentyPagesOfTextGlyphs()
{
    const juce::String paragraph ("The dominant seventh resolves down by step to the third of the tonic chord, "
                                  "while the leading tone rises to the root; the fifth may be left out. ");
    DocumentBuffer::ElementList elements;
    for (int i = 0; i < 60000; ++i)
        elements.push_back (DocumentBufferElement::makeGlyph (i % 600 == 599 ? '\n' : paragraph[i % paragraph.length()], {}, 0));
    return elements;
}
