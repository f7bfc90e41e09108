// Typing and deleting at one caret in a large text buffer, and the in-order index lookup
// that every layout pass makes.

#include "document/DocumentBuffer.h"
#include "document/DocumentBufferActions.h"
#include "document/ElementTrees.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int bufferSize = 100000;
constexpr int keystrokes = 100000;
constexpr int caret = bufferSize / 2;

DocumentBuffer::Ptr makeTextBuffer()
{
    DocumentBuffer::Ptr buffer = new DocumentBuffer (DocumentKeys::textBoxType, true);

    for (int i = 0; i < bufferSize - 1; ++i)
        buffer->emplace_back (DocumentBufferElement::makeGlyph (static_cast<juce::juce_wchar> ('a' + i % 26), {}, 0));

    return buffer;
}

// The buffer moves alone: each keystroke moves one ready element in at the caret, each
// forward delete moves one out, as the undo actions do.
void typingAndDeletingBufferMoves (benchmark::State& state)
{
    auto buffer = makeTextBuffer();
    std::vector<DocumentBuffer::ElementList> typed (keystrokes);

    for (auto& list : typed)
        list.push_back (DocumentBufferElement::makeGlyph ('x', {}, 0));

    for (auto _ : state)
    {
        for (int i = 0; i < keystrokes; ++i)
            buffer->insertRange (caret + i, typed[static_cast<size_t> (i)]);

        for (int i = 0; i < keystrokes; ++i)
            buffer->eraseRange (caret, caret + 1, typed[static_cast<size_t> (i)]);
    }

    if (buffer->size() != static_cast<size_t> (bufferSize))
        state.SkipWithError ("the buffer did not return to its size");

    state.SetItemsProcessed (state.iterations() * 2 * keystrokes);
}

// What the user's keystroke costs in full: a styled glyph made from the text, an insert
// action performed through the document's undo manager (one transaction per keystroke),
// then forward deletes as erase actions.
void typingAndDeletingWithUndo (benchmark::State& state)
{
    auto buffer = makeTextBuffer();
    auto style = makeGlyphTree();
    GlyphElement::setFontSize (style, 14.0f, nullptr);
    GlyphElement::setFont (style, 1, nullptr);

    for (auto _ : state)
    {
        juce::UndoManager undo (30000, 30);

        for (int i = 0; i < keystrokes; ++i)
        {
            undo.beginNewTransaction();
            buffer->insertText ("x", style, caret + i, undo);
        }

        for (int i = 0; i < keystrokes; ++i)
        {
            undo.beginNewTransaction();
            undo.perform (new DocumentBufferEraseElementsAction (buffer, caret));
        }

        state.PauseTiming();
        undo.clearUndoHistory();
        state.ResumeTiming();
    }

    if (buffer->size() != static_cast<size_t> (bufferSize))
        state.SkipWithError ("the buffer did not return to its size");

    state.SetItemsProcessed (state.iterations() * 2 * keystrokes);
}

// One layout pass: every element looked up in order under a new key, with the area's last
// known index as hint.
void inOrderIndexOf (benchmark::State& state)
{
    auto buffer = makeTextBuffer();
    std::vector<const DocumentBufferElement*> elements;

    for (const auto& element : static_cast<const DocumentBufferStorage&> (*buffer))
        elements.push_back (element.get());

    int pass = 0;

    for (auto _ : state)
    {
        ++pass;
        long long sum = 0;

        for (int i = 0; i < bufferSize; ++i)
            sum += buffer->indexOf (elements[static_cast<size_t> (i)], pass, i);

        benchmark::DoNotOptimize (sum);
    }

    state.SetItemsProcessed (state.iterations() * bufferSize);
}
} // namespace

BENCHMARK (typingAndDeletingBufferMoves)->Unit (benchmark::kMillisecond);
BENCHMARK (typingAndDeletingWithUndo)->Unit (benchmark::kMillisecond);
BENCHMARK (inOrderIndexOf)->Unit (benchmark::kMillisecond);
