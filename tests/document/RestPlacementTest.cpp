#include "document/RestPlacement.h"

#include "music/graph/MusicGraph.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// One note of a chord: a staff position, or a rest when empty.
using NoteSpec = std::optional<int>;

struct ChordSpec
{
    int voice;
    Ratio duration;
    std::vector<NoteSpec> notes;
};

struct Island
{
    graph::MusicGraph graph;
    std::vector<graph::ChordToken*> chords;
    juce::Array<juce::Array<std::int32_t>> voices;

    Island (const std::vector<int>& staffVoices, const std::vector<ChordSpec>& chordSpecs)
    {
        voices.add (juce::Array<std::int32_t> (staffVoices.data(), int (staffVoices.size())));
        auto* island = new graph::Island();
        graph.setTop (island);
        for (const auto& chordSpec : chordSpecs)
        {
            auto* chord = new graph::ChordToken();
            chord->cachedVoiceId = chordSpec.voice;
            chord->staffIndexId = 0;
            chord->duration = chordSpec.duration;
            island->addLink (chord, graph::TokenLink, graph::forward);
            for (const auto& n : chordSpec.notes)
            {
                auto* note = new graph::NoteNode();
                note->pitch = StaffPitchWord (n.value_or (0), Accidental::natural);
                note->pitch.setRest (! n.has_value());
                note->restPosition = 99;
                chord->addLink (note, graph::NoteLink, graph::forward);
            }
            chords.push_back (chord);
        }
    }

    std::string place()
    {
        testing::internal::CaptureStdout();
        restplacement::spaceRestsAmongNotes (graph.getTop(), voices);
        return testing::internal::GetCapturedStdout();
    }

    // The rest positions of chord c in note order.
    std::vector<int> rests (std::size_t c) const
    {
        std::vector<int> result;
        for (auto* note : chords[c]->noteNodes())
            if (note->isRest())
                result.push_back (note->restPosition);
        return result;
    }
};

const Ratio quarter (1, 4), half (1, 2), whole (1);

struct Case
{
    const char* name;
    std::vector<int> staffVoices;
    std::vector<ChordSpec> chords;
    std::size_t chord;
    std::vector<int> expected;
};

TEST (RestPlacement, PlacesEachVoiceInItsPartOfTheStaff)
{
    const std::vector<Case> cases {
        // One voice: direction 0 around mid (0 for span 8, start -4).
        { "lone quarter rest at mid", { 1 }, { { 1, quarter, { {} } } }, 0, { 0 } },
        { "lone whole rest one below mid", { 1 }, { { 1, whole, { {} } } }, 0, { -1 } },
        // A note of the same chord within r pushes the rest away in a zigzag: r 3 for a quarter...
        { "quarter rest steps 3 from a note", { 1 }, { { 1, quarter, { 1, {} } } }, 0, { -3 } },
        // ... and 2 for a half.
        { "half rest steps 2 from a note", { 1 }, { { 1, half, { 1, {} } } }, 0, { -2 } },
        { "second rest continues the zigzag", { 1 }, { { 1, quarter, { {}, {} } } }, 0, { 0, 3 } },
        // Two voices: voice 0 in -8..0 going down from the other voice's lowest interval.
        { "upper voice rests go down", { 1, 2 }, { { 1, quarter, { {}, {} } }, { 2, quarter, { -2 } } }, 0, { -5, -8 } },
        // Voice 1 in 0..8 going up from the other voice's highest interval.
        { "lower voice rest goes up", { 1, 2 }, { { 1, quarter, { 2 } }, { 2, quarter, { {} } } }, 1, { 5 } },
        // Going down from a note above the voice's middle would leave its part: zigzag instead.
        { "upper voice over a high note", { 1, 2 }, { { 1, quarter, { {} } }, { 2, quarter, { 6 } } }, 0, { -4 } },
        // Three voices: span 5, start -7 (-7.5 truncated): mids -4.5, 0.5, 5.5.
        { "three voices top", { 1, 2, 3 }, { { 1, quarter, { {} } }, { 2, quarter, { {} } }, { 3, quarter, { {} } } }, 0, { -4 } },
        { "three voices middle", { 1, 2, 3 }, { { 1, quarter, { {} } }, { 2, quarter, { {} } }, { 3, quarter, { {} } } }, 1, { 0 } },
        { "three voices bottom", { 1, 2, 3 }, { { 1, quarter, { {} } }, { 2, quarter, { {} } }, { 3, quarter, { {} } } }, 2, { 5 } },
    };

    for (const auto& c : cases)
    {
        Island island (c.staffVoices, c.chords);
        EXPECT_EQ (island.place(), "") << c.name;
        EXPECT_EQ (island.rests (c.chord), c.expected) << c.name;
    }
}

TEST (RestPlacement, SortsByVoiceOrderNotLinkOrder)
{
    // The chord of voice 2 is linked first; it is still the lower voice and goes up.
    Island island ({ 1, 2 }, { { 2, quarter, { {} } }, { 1, quarter, { 2 } } });
    island.place();
    EXPECT_EQ (island.rests (0), std::vector<int> { 5 });
}

TEST (RestPlacement, VoiceMissingFromTheListIsStillPlaced)
{
    Island island ({ 1, 2 }, { { 7, quarter, { {} } }, { 1, quarter, { 0 } } });
    EXPECT_EQ (island.place(), "ERROR: Voice number incorrectly cached in the graph.\n");
    // v = -1: lo = -16, hi = -8, mid -12, clear of the note at 0.
    EXPECT_EQ (island.rests (0), std::vector<int> { -12 });
}

TEST (RestPlacement, AChordTokenNamesItsIslandAndBadNodesChangeNothing)
{
    Island island ({ 1 }, { { 1, quarter, { {} } } });
    testing::internal::CaptureStdout();
    restplacement::spaceRestsAmongNotes (island.chords[0], island.voices);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (island.rests (0), std::vector<int> { 0 });

    graph::ChordToken loose;
    testing::internal::CaptureStdout();
    restplacement::spaceRestsAmongNotes (nullptr, island.voices);
    restplacement::spaceRestsAmongNotes (&loose, island.voices);
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "ERROR: invalid node passed into spaceRestsAmongNotes.\n"
               "ERROR: invalid node passed into spaceRestsAmongNotes.\n");
}

TEST (RestPlacement, IntervalsMergeWhenTheyTouch)
{
    const auto intervals = restplacement::mergeIntervals ({ 0, 6, 13 }, 3.0);
    ASSERT_EQ (intervals.size(), 2u);
    EXPECT_EQ (intervals[0].low, -3.0);
    EXPECT_EQ (intervals[0].high, 9.0);
    EXPECT_EQ (intervals[1].low, 10.0);
    EXPECT_TRUE (restplacement::isFree (intervals, 9.5));
    EXPECT_FALSE (restplacement::isFree (intervals, 9.0));
}
} // namespace
