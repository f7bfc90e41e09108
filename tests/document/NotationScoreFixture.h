/*
 * Puts a small score into a document built on fakes, so tests can edit it and check the result.
 * Tests pick notes with voice, run actions through perform, and compare the bytes taken before an
 * edit with those after undo and redo.
 */
#pragma once

#include "document/Document.h"
#include "document/DocumentTestSupport.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/PieceFixtures.h"
#include "music/Music.h"

#include <gtest/gtest.h>

namespace notationfixture
{
using Flow = Vl2NotationFlow;
using Bytes = std::vector<std::uint8_t>;

// A chorale (two bars unless given) in a document, with the notes of each voice in order.
struct Score
{
    // Declared before the document, which is constructed from its services; members are destroyed
    // in reverse order.
    doctest::Fakes fakes;
    Document document { fakes.services() };
    Flow::Ptr flow;

    explicit Score (const juce::String& text = piecetest::repeatedBars (2))
        : flow (new Flow (piecetest::context(), &document.getDocumentProxy(), piecetest::musicOf (text))) {}

    menc::Music& music() { return *flow->getMusic(); }

    // Voice 1 soprano ... 4 bass.
    std::vector<graph::NoteNode*> voice (int v)
    {
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        music().collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        for (auto* node : nodes)
            if (auto* chord = dynamic_cast<graph::ChordToken*> (node))
                if (chord->cachedVoiceId == v && chord->next (graph::VoiceLink, graph::backward) == nullptr)
                {
                    std::vector<graph::NoteNode*> notes;
                    for (auto* c : Flow::voiceChain (chord))
                        for (auto* n : c->noteNodes())
                            notes.push_back (n);
                    return notes;
                }
        return {};
    }

    Bytes bytes()
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (writeMusicGraphArchive (out, music()));
        auto* p = static_cast<const std::uint8_t*> (out.getData());
        // Copied, because the stream's buffer goes with it on return.
        return Bytes (p, p + out.getDataSize());
    }

    juce::UndoManager& undoManager() { return document.getUndoManager(); }

    // The proxy then reports the action as pending, which performing on undoManager() directly
    // does not do.
    bool perform (juce::UndoableAction* action) { return document.getDocumentProxy().perform (action); }
};

} // namespace notationfixture
