// Typesetting a four-part chorale of about a hundred systems from scratch (engraving every
// island, cutting, justifying and drawing the spans), as a notation element does after a
// new analysis run: plain, with sonority numbers, and with numbers and checker findings on
// every tenth sonority (lines, signs and diamonds).

#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "engraving/EngravingContext.h"
#include "engraving/HouseMarkupSwitches.h"
#include "engraving/MarkupEngraving.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
const modern::EngravingContext& context()
{
    return benchcontext::withFonts();
}

// bars bars of a moving four-part texture.
juce::String chorale (int bars)
{
    const char* soprano[] = { "E5 D5 C5 D5 |", "G5 F5 E5 D5 |", "C5 B4 C5 D5 |", "E5 F#5 G5 G5 |" };
    const char* alto[] = { "G4 G4 A4 G4 |", "B4 A4 G4 G4 |", "G4 G4 G4 A4 |", "G4 A4 B4 B4 |" };
    const char* tenor[] = { "C4 B3 A3 B3 |", "D4 C4 C4 B3 |", "E4 D4 E4 F4 |", "C4 C4 D4 D4 |" };
    const char* bass[] = { "C3 G2 A2 G2 |", "G2 A2 C3 G2 |", "C3 G2 C3 B2 |", "C3 D3 G2 G2 |" };
    juce::String s, a, t, b;
    for (int i = 0; i < bars; ++i)
    {
        s << soprano[i % 4] << " ";
        a << alto[i % 4] << " ";
        t << tenor[i % 4] << " ";
        b << bass[i % 4] << " ";
    }
    return "S: " + s + "\nA: " + a + "\nT: " + t + "\nB: " + b + "\n";
}

// The first note of each chord of a column, from the top staff down.
std::vector<graph::NoteNode*> columnNotes (graph::AnalysisToken* token)
{
    std::vector<graph::NoteNode*> notes;
    graph::VisitedNodes seen;
    for (graph::Node* island = modern::topIslandOfToken (token); island != nullptr && seen.firstVisit (island);
         island = island->next (graph::InstantWiseLink, graph::forward))
    {
        std::vector<graph::ChordToken*> chords;
        island->findAll (chords, graph::TokenLink, graph::forward, false);
        for (graph::ChordToken* chord : chords)
            for (graph::NoteNode* note : chord->noteNodes())
                notes.push_back (note);
    }
    return notes;
}

std::unique_ptr<modern::Piece> typesetPiece (int bars, bool withFindings, bool numbers)
{
    menc::Score score;
    juce::String error;
    if (! progression::read (chorale (bars), "bench", score, error))
        throw std::runtime_error (error.toStdString());
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    if (! music->walk (score, true))
        throw std::runtime_error ("the chorale did not walk");
    music->assignBeams (music->beamStyle, true);
    modern::House house;
    house.showSonorityNumbers = numbers;
    auto piece = std::make_unique<modern::Piece> (music.release(), house, &context());

    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (piece->music->getTop(), tokens);
    std::vector<std::vector<graph::NoteNode*>> notes;
    for (std::size_t j = 0; j < tokens.size(); ++j)
    {
        tokens[j]->automaticAnalysis.setSonorityNumber (int (j));
        notes.push_back (columnNotes (tokens[j]));
    }
    if (! withFindings)
        return piece;

    // Parallel fifths, an augmented second, an overlap, a crossing, spacing, an unresolved
    // seventh, a doubled note and a grading finding, in turn.
    const std::uint16_t concepts[] = { 514, 520, 358, 357, 360, 521, 359, 1325 };
    const modern::HouseMarkupSwitches switches (*piece->house);
    int made = 0;
    for (std::size_t j = 10; j < tokens.size(); j += 10)
    {
        const auto& previous = notes[j - 1];
        const auto& current = notes[j];
        if (previous.size() < 4 || current.size() < 4)
            continue;
        auto* container = new graph::MarkupTokenContainer;
        container->setParentAnalysisToken (tokens[j]);
        auto* markup = new graph::MarkupToken;
        for (graph::NoteNode* n : { previous[0], current[0], previous[3], current[3] })
            markup->notes.add (n);
        const std::uint16_t id = concepts[made++ % 8];
        graph::InitializeAnalysisMarkupToken (markup, container, AnalysisError (id, 4, 0, 0), 0);
        // A second, hidden remark: two diamonds per marked column.
        graph::InitializeAnalysisMarkupToken (new graph::MarkupToken, container, AnalysisError (600, 3, 0, 0), 0);
        graph::MarkupTokenContainer::selectVisibleMarkup (container, &switches);
    }
    return piece;
}

void typesetChorale (benchmark::State& state)
{
    auto piece = typesetPiece (int (state.range (0)), state.range (1) != 0, state.range (2) != 0);
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    for (auto _ : state)
    {
        piece->engraveAll = true;
        piece->layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
        benchmark::DoNotOptimize (systems.data());
    }
    state.counters["systems"] = double (systems.size());
}
BENCHMARK (typesetChorale)
    ->ArgNames ({ "bars", "findings", "numbers" })
    ->Args ({ 400, 0, 0 })
    ->Args ({ 400, 0, 1 })
    ->Args ({ 400, 1, 1 })
    ->Unit (benchmark::kMillisecond);
} // namespace
