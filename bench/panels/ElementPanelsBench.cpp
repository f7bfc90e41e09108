// Every caret move announces the active element to the inspectors; the one that handles it
// shows itself in the edit panel and loads the element's values. With the four inspectors
// registered, each announcement and the repaint of the edit panel must stay well under a
// frame (16 ms).

#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "document/DocumentBuffer.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/NullDocumentShell.h"
#include "layout/FontSource.h"
#include "panels/ElementPanels.h"

#include <benchmark/benchmark.h>

namespace
{
void elementPanelActivation (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    NullDocumentShell shell;
    DocumentManager manager (shell, DocumentServices {});
    TextResourceSet fonts;
    fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
    registerElementPanels (getPanelFactories(), [&] { return ElementPanelHost { &manager, nullptr, &fonts, {} }; });
    {
        EditPanel editPanel (nullptr);
        editPanel.setSize (EditPanel::panelWidth, 800);

        // A text box, a question with three answers, an image; the active glyph is a style
        // tree as the view announces it.
        auto textBox = TextBoxElement::make();
        auto question = MultipleChoiceElement::make();
        auto answers = MultipleChoice::getAnswersTree (question);
        for (int i = 0; i < 3; ++i)
            answers.appendChild (MultipleChoiceAnswerElement::make(), nullptr);
        auto image = ImageElement::make();
        juce::ValueTree style ("glyph");
        style.setProperty (DocumentKeys::fontSize, 14.0f, nullptr);
        style.setProperty (DocumentKeys::bold, true, nullptr);

        const std::pair<juce::ValueTree, juce::ValueTree> sequence[] = {
            { style, textBox }, { style, answers.getChild (1) }, { image, image }, { style, textBox }
        };
        juce::Image canvas (juce::Image::ARGB, EditPanel::panelWidth, 800, true);
        size_t next = 0;
        for (auto _ : state)
        {
            const auto& [element, container] = sequence[next];
            next = (next + 1) % std::size (sequence);
            manager.setActiveElement (element, container);
            juce::Graphics g (canvas);
            editPanel.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (editPanel.getTitle());
        }
        manager.setActiveElement ({}, {});
    }
    getPanelFactories().clear();
}
BENCHMARK (elementPanelActivation)->Unit (benchmark::kMicrosecond);
} // namespace
