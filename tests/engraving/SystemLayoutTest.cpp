#include "engraving/Piece.h"

#include "engraving/PieceFixtures.h"
#include "music/GraphFixtures.h"
#include "music/ScoreFixtures.h"
#include "primitives/Painter.h"

#include <gtest/gtest.h>

using namespace piecetest;
using modern::Column;
using modern::System;

namespace
{
// Counts what is drawn.
struct RecordingCount : bbs::Painter
{
    void Paint (bbs::Portfolio*, Properties*) override {}
    void DrawPath (const VectorPath&, const Affine&) override { ++paths; }
    int paths = 0;
};

struct Layout
{
    std::vector<System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    std::string printed;
};

Layout justify (modern::Piece& piece, float inches)
{
    Layout layout;
    piece.engraveAll = true;
    testing::internal::CaptureStdout();
    piece.layoutSystemsJustified (layout.systems, inches, inches, layout.breaks, layout.widths);
    layout.printed = testing::internal::GetCapturedStdout();
    return layout;
}

// The clef of the island that owns a column's stamp in a row; -1 without one.
int clefIn (const Column& column, int row)
{
    graph::Island* island = modern::owningIsland (column.stampAt (row));
    graph::ClefToken* clef = nullptr;
    if (island == nullptr || ! island->findFirst (clef, graph::TokenLink, graph::forward))
        return -1;
    return clef->clef;
}

// A one-staff melody of bars bars of four quarters; a bass clef opens bar clefBar (from 1)
// and, when midBar is set, the third beat of that bar instead.
menc::Score melody (int bars, int clefBar, bool midBar)
{
    scoretest::ScoreMaker m;
    m.part ({ 1 }, { 1 });
    m.clef (1, 1, Clef::treble).meter (1, 1);
    for (int bar = 1; bar <= bars; ++bar)
    {
        for (int beat = 0; beat < 4; ++beat)
        {
            if (bar == clefBar && beat == (midBar ? 2 : 0))
                m.clef (1, 1, Clef::bass);
            m.note (1, 1, Ratio (beat, 4), Ratio (1, 4), scoretest::pitch (Letter::C, 5));
        }
        m.barline (1, 1);
    }
    return std::move (m.score);
}

// In every row, each column's ink starts where the ink of the columns before it ends.
void expectInkInOrder (const System& system)
{
    for (int row = 0; row < system.columns.front().rowCount(); ++row)
    {
        float reached = -1e9f;
        for (std::size_t j = 0; j < system.columns.size(); ++j)
        {
            const modern::Stamp* s = system.columns[j].stampAt (row);
            const Box2 ink = s != nullptr ? s->bounds() : Box2();
            if (ink.isEmpty())
                continue;
            EXPECT_GE (ink.left(), reached - 1e-3f) << "row " << row << " column " << j;
            reached = std::max (reached, ink.right());
        }
    }
}

float lineWidth (float inches)
{
    return inches / modern::House().SpaceHeight;
}
} // namespace

TEST (SystemLayout, SystemsEndAtBarLinesAndTheLastIsStretchedByHalf)
{
    auto piece = pieceOf (repeatedBars (16));
    const Layout layout = justify (*piece, 6.5f);
    EXPECT_EQ (layout.printed, "");
    ASSERT_GE (layout.systems.size(), 3u);
    ASSERT_EQ (layout.breaks.size(), layout.systems.size());
    ASSERT_EQ (layout.widths.size(), layout.systems.size());

    for (std::size_t i = 0; i < layout.systems.size(); ++i)
    {
        SCOPED_TRACE (i);
        const System& system = layout.systems[i];
        const auto& cut = layout.breaks[i];
        ASSERT_EQ (cut.size(), 2u);
        EXPECT_LT (cut[0], cut[1]);
        if (i > 0)
        {
            EXPECT_GE (cut[0], layout.breaks[i - 1][1]);
        }
        // The system's last instant closes a bar.
        EXPECT_TRUE (piece->columnOfInstant (cut[1] - 1).hasContextKind (modern::ContextKind::barline));
        EXPECT_TRUE (system.columns.back().holdsTokenOfKind (graph::NodeKind::BarlineToken));
        // Every system after the first opens with a chord once its leading columns are past.
        if (i > 0)
        {
            EXPECT_TRUE (piece->columnOfInstant (cut[0]).holdsTokenOfKind (graph::NodeKind::ChordToken));
        }

        EXPECT_NEAR (system.bounds.right(), layout.widths[i], 1e-3);
        if (i + 1 < layout.systems.size())
        {
            EXPECT_FLOAT_EQ (layout.widths[i], lineWidth (6.5f));
            EXPECT_LE (system.naturalWidth, layout.widths[i]);
        }
        else
        {
            EXPECT_EQ (cut[1], piece->grid.instantCount);
            EXPECT_NEAR (layout.widths[i], 1.5f * (system.naturalWidth - system.bounds.left()), 1e-3);
        }

        // Staves 12 apart, the analysis row 9 below the last.
        ASSERT_EQ (system.rowY.size(), 3u);
        EXPECT_FLOAT_EQ (system.rowY[0] - system.rowY[1], 12.0f);
        EXPECT_FLOAT_EQ (system.rowY[1] - system.rowY[2], 9.0f);
        EXPECT_EQ (system.rowHasChord, (std::vector<bool> { true, true, false }));
        expectInkInOrder (system);
    }
}

TEST (SystemLayout, LayingOutFromTheReportedCutsGivesTheSameSystems)
{
    auto piece = pieceOf (repeatedBars (9));
    const Layout first = justify (*piece, 5.0f);
    std::vector<System> again;
    piece->engraveAll = true;
    piece->layoutSystemsFromBreaks (again, first.breaks, first.widths);
    ASSERT_EQ (again.size(), first.systems.size());
    for (std::size_t i = 0; i < again.size(); ++i)
    {
        ASSERT_EQ (again[i].xPositions.size(), first.systems[i].xPositions.size());
        for (std::size_t j = 0; j < again[i].xPositions.size(); ++j)
            EXPECT_NEAR (again[i].xPositions[j], first.systems[i].xPositions[j], 1e-4);
        EXPECT_NEAR (again[i].bounds.right(), first.systems[i].bounds.right(), 1e-4);
    }

    // Damaged stored cuts: short lists are skipped, ends beyond the score are clamped.
    std::vector<System> damaged;
    piece->layoutSystemsFromBreaks (damaged, { { 3 }, { first.breaks[0][0], 100000 } }, { 1.0f });
    ASSERT_EQ (damaged.size(), 1u);
    EXPECT_FALSE (damaged[0].columns.empty());
}

TEST (SystemLayout, ABarWiderThanTheLineStandsAloneAndOverflows)
{
    auto piece = pieceOf (repeatedBars (3, "C5/16 D5/16 E5/16 F5/16 G5/16 A5/16 B5/16 C6/16 C5/2 |"));
    const Layout layout = justify (*piece, 1.0f);
    ASSERT_EQ (layout.systems.size(), 3u);
    for (std::size_t i = 0; i + 1 < layout.systems.size(); ++i)
    {
        const System& system = layout.systems[i];
        EXPECT_GT (system.naturalWidth, lineWidth (1.0f));
        // Never squeezed: the columns keep their natural places.
        EXPECT_NEAR (system.bounds.right(), system.naturalWidth, 1e-4);
        expectInkInOrder (system);
    }
}

TEST (SystemLayout, AScoreWithoutBarLinesIsOneSystem)
{
    auto piece = pieceOf ("S: C5 D5 E5 F5 G5 A5 B5 C6 D6 E6 F6 G6\nA: G4 G4 G4 G4 G4 G4 G4 G4 G4 G4 G4 G4\n"
                          "T: E4 E4 E4 E4 E4 E4 E4 E4 E4 E4 E4 E4\nB: C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3\n");
    const Layout layout = justify (*piece, 1.0f);
    ASSERT_EQ (layout.systems.size(), 1u);
    EXPECT_EQ (layout.breaks[0], (std::vector<std::int32_t> { 0, piece->grid.instantCount }));
}

TEST (SystemLayout, AClefChangeOpeningASystemShowsOnceInItsLeadingColumn)
{
    auto piece = pieceOf (melody (4, 3, false));
    const Layout layout = justify (*piece, 0.5f);
    ASSERT_EQ (layout.systems.size(), 4u);
    // The builder puts the new clef before the bar line that ends bar 2, so system 2 ends
    // with it; system 3 opens with it and does not lay it out again.
    const std::vector<std::vector<int>> expected { { Clef::treble }, { Clef::treble, Clef::bass }, { Clef::bass },
                                                   { Clef::bass } };
    for (std::size_t i = 0; i < layout.systems.size(); ++i)
    {
        SCOPED_TRACE (i);
        const System& system = layout.systems[i];
        std::vector<int> clefs;
        for (const Column& column : system.columns)
            if (clefIn (column, 0) >= 0)
                clefs.push_back (clefIn (column, 0));
        EXPECT_EQ (clefs, expected[i]);
        if (i > 0)
        {
            // The leading clef is a copy owned by the system, not the island's own stamp.
            const Column& lead = system.columns[1];
            ASSERT_GE (clefIn (lead, 0), 0);
            EXPECT_NE (lead.stampAt (0), modern::stamp (*modern::owningIsland (lead.stampAt (0))));
        }
    }
}

TEST (SystemLayout, WithoutClefsNoClefColumnLeadsASystem)
{
    modern::House house;
    house.engraveClef = false;
    auto piece = pieceOf (melody (3, 0, false), house);
    const Layout layout = justify (*piece, 0.5f);
    ASSERT_EQ (layout.systems.size(), 3u);
    for (std::size_t i = 1; i < layout.systems.size(); ++i)
        for (const Column& column : layout.systems[i].columns)
            EXPECT_FALSE (column.holdsTokenOfKind (graph::NodeKind::ClefToken));
}

TEST (SystemLayout, ClefsInsideASystemShrinkOnce)
{
    auto piece = pieceOf (melody (2, 1, true));
    const Layout layout = justify (*piece, 20.0f);
    ASSERT_EQ (layout.systems.size(), 1u);
    const System& system = layout.systems[0];
    std::vector<std::pair<std::size_t, float>> clefScales;
    for (std::size_t j = 0; j < system.columns.size(); ++j)
        if (const modern::Stamp* s = system.columns[j].stampAt (0); s != nullptr && clefIn (system.columns[j], 0) >= 0)
        {
            ASSERT_FALSE (s->graphics.empty());
            clefScales.emplace_back (j, s->graphics.front()->transform.a);
        }
    ASSERT_EQ (clefScales.size(), 2u);
    EXPECT_LT (clefScales[0].first, 2u);
    EXPECT_GE (clefScales[1].first, 2u);
    // The last system is measured twice; the clef still shrinks by 0.8 only once.
    EXPECT_NEAR (clefScales[1].second / clefScales[0].second, 0.8f, 1e-5);

    // A relayout re-engraves the clef and shrinks it once more from full size.
    std::vector<System> systems = layout.systems;
    piece->relayoutSystems (systems, layout.widths, false);
    const modern::Stamp* mid = systems[0].columns[clefScales[1].first].stampAt (0);
    EXPECT_NEAR (mid->graphics.front()->transform.a / clefScales[0].second, 0.8f, 1e-5);
}

TEST (SystemLayout, MeasuringReportsEmptySystems)
{
    System empty;
    testing::internal::CaptureStdout();
    empty.measureSystem (12.0f, 9.0f, 10.0f, false);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Error: No instants in this system.\n");

    System blank;
    Column column;
    column.slots.emplace_back (new modern::Stamp (nullptr));
    blank.columns.push_back (column);
    blank.height = 4.0f;
    testing::internal::CaptureStdout();
    blank.measureSystem (12.0f, 9.0f, 10.0f, false);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Error: System bound is empty.\n");
    EXPECT_FLOAT_EQ (blank.height, 4.0f);
}

TEST (SystemLayout, StretchingSharesTheExtraSpaceAmongTheGaps)
{
    auto piece = pieceOf (repeatedBars (1));
    Layout layout = justify (*piece, 20.0f);
    ASSERT_EQ (layout.systems.size(), 1u);
    System system = layout.systems[0];
    piece->respaceSystems (layout.systems);
    const std::vector<float> natural = layout.systems[0].xPositions;
    const float w = system.naturalWidth + 30.0f;
    system.measureSystem (12.0f, 9.0f, w, false);
    const std::size_t n = natural.size();
    ASSERT_GT (n, 2u);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR (system.xPositions[i], natural[i] + float (i) * 30.0f / float (n - 1), 1e-3);
    EXPECT_EQ (system.justifiedX, system.xPositions);
}

TEST (SystemLayout, DamagedGraphsStillGiveSystemsAndKeepTheirMusic)
{
    struct Damage
    {
        const char* name;
        void (*apply) (graph::Island* top);
    };
    // Damage the second staff row's links in different ways.
    const Damage damages[] = {
        { "a chord without notes",
          [] (graph::Island* top)
          {
              std::vector<graph::Island*> row;
              top->findAll (row, graph::PartWiseLink, graph::forward, true);
              for (graph::Island* island : row)
                  if (graph::ChordToken* chord = nullptr; island->findFirst (chord, graph::TokenLink, graph::forward))
                  {
                      for (graph::NoteNode* n : chord->noteNodes())
                          delete n;
                      return;
                  }
          } },
        { "a row running back into itself",
          [] (graph::Island* top)
          {
              std::vector<graph::Island*> row;
              top->findAll (row, graph::PartWiseLink, graph::forward, true);
              row.back()->addLink (row[2], graph::PartWiseLink, graph::forward);
          } },
        { "a voice and a staff outside the tables",
          [] (graph::Island* top)
          {
              std::vector<graph::Island*> row;
              top->findAll (row, graph::PartWiseLink, graph::forward, true);
              for (graph::Island* island : row)
              {
                  std::vector<graph::ChordToken*> chords;
                  island->findAll (chords, graph::TokenLink, graph::forward, false);
                  for (graph::ChordToken* c : chords)
                  {
                      c->cachedVoiceId = 1000;
                      c->staffIndexId = -5;
                  }
              }
          } },
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE (damage.name);
        auto piece = pieceOf (repeatedBars (4));
        justify (*piece, 3.0f);
        damage.apply (dynamic_cast<graph::Island*> (piece->music->getTop()));
        const std::size_t before = graphtest::census (*piece->music).nodes;
        const Layout layout = justify (*piece, 3.0f);
        EXPECT_GE (layout.systems.size(), 1u);
        EXPECT_EQ (layout.systems.size(), layout.breaks.size());
        // The music is left as it is (the context marks are rewritten as they were).
        EXPECT_EQ (graphtest::census (*piece->music).nodes, before);
        RecordingCount painter;
        for (const System& system : layout.systems)
            system.paint (painter, Vec2(), 1.0f, piece.get(), true, false);
        EXPECT_GT (painter.paths, 0);
    }
}

TEST (SystemLayout, RelayoutPacksColumnsWhateverTheSpacingAlgorithm)
{
    modern::House house;
    house.musicSpacingAlgorithm = 1;
    auto piece = pieceOf (repeatedBars (2), house);
    Layout layout = justify (*piece, 20.0f);
    ASSERT_EQ (layout.systems.size(), 1u);
    const std::vector<float> byDuration = layout.systems[0].xPositions;

    // The packing placement, column after column, from the system's own columns.
    std::vector<float> edges (layout.systems[0].rowEdges.size(), 0.0f);
    std::vector<float> packed;
    for (const Column& column : layout.systems[0].columns)
    {
        float x = packed.empty() ? 0.0f : packed.back();
        piece->placeColumn (column, edges, x, house.instantSpacing);
        packed.push_back (x);
    }

    std::vector<System> systems = layout.systems;
    piece->relayoutSystems (systems, { 0.0f }, false);
    ASSERT_EQ (systems[0].xPositions.size(), packed.size());
    for (std::size_t j = 0; j < packed.size(); ++j)
        EXPECT_NEAR (systems[0].xPositions[j], packed[j], 1e-4);
    EXPECT_NE (systems[0].xPositions, byDuration);

    // Kept justified positions come back unchanged.
    systems[0].justifiedX = byDuration;
    piece->relayoutSystems (systems, { 0.0f }, true);
    EXPECT_EQ (systems[0].xPositions, byDuration);
}

// A column hands out its slots' engraving stamps and their islands; a slot holding another
// kind of typesetting record, or a stamp of a node that is not an island, gives none.
TEST (ColumnSlots, StampsAndIslandsAreToldApartFromOtherRecords)
{
    graph::Island island;
    graph::ChordToken chord;
    graph::MusicNode plainWithIslandKind (graph::NodeKind::Island);
    modern::Column column;
    column.slots.resize (4);
    auto* islandStamp = new modern::Stamp (&island);
    column.slots[0].reset (islandStamp);
    column.slots[1].reset (new graph::MusicNode::TypesettingInfo);
    auto* chordStamp = new modern::Stamp (&chord);
    column.slots[2].reset (chordStamp);
    column.slots[3].reset (new modern::Stamp (&plainWithIslandKind));

    EXPECT_EQ (column.stampAt (0), islandStamp);
    EXPECT_EQ (modern::owningIsland (column.stampAt (0)), &island);
    EXPECT_EQ (column.stampAt (1), nullptr);
    EXPECT_EQ (column.stampAt (2), chordStamp);
    EXPECT_EQ (modern::owningIsland (column.stampAt (2)), nullptr);
    ASSERT_NE (column.stampAt (3), nullptr);
    EXPECT_EQ (modern::owningIsland (column.stampAt (3)), nullptr);
    EXPECT_EQ (column.stampAt (4), nullptr);
    EXPECT_EQ (modern::owningIsland (nullptr), nullptr);
}

namespace
{
// A one-staff scale exercise as the scale generator writes it: every bar of eight quarters
// opens with a key signature, the first bar's key given apart.
menc::Score scalesInKey (int bars, KeyCodeValue firstKey, KeyCodeValue key)
{
    scoretest::ScoreMaker m;
    m.part ({ 1 }, { 1 });
    m.clef (1, 1, Clef::treble);
    const LetterCode letters[] = { Letter::E, Letter::F, Letter::G, Letter::A, Letter::B, Letter::C, Letter::D, Letter::E };
    for (int bar = 1; bar <= bars; ++bar)
    {
        m.key (1, 1, bar == 1 ? firstKey : key);
        if (bar == 1)
            m.meter (1, 1, MeterKind::fourTwo);
        for (int n = 0; n < 8; ++n)
            m.note (1, 1, Ratio (n, 4), Ratio (1, 4), scoretest::pitch (letters[n], n < 5 ? 4 : 5));
        m.barline (1, 1);
    }
    return std::move (m.score);
}

// The drawn extent of a stamp's graphics in x, under the stamp's transform.
std::pair<float, float> drawnExtent (const modern::Stamp& stamp)
{
    const Box2 box = stamp.bounds();
    return { box.left(), box.right() };
}
} // namespace

// Where a bar that opens a system after the first carries a key signature, the system's
// notes stand right of the key signature, as in the first system: no notehead is drawn on
// the sharps or flats (four sharps and seven flats, the widest), also where the key the
// system's opening columns were taken from was narrower (none, or one sharp).
TEST (SystemLayout, NoNoteOfASystemStandsOnItsKeySignature)
{
    // Sharps (negative: flats) of the first bar and of the others.
    const std::pair<int, int> cases[] { { 4, 4 }, { -7, -7 }, { 0, 4 }, { 1, -7 }, { -2, -7 }, { 0, 7 } };
    for (const auto& [first, others] : cases)
    {
        SCOPED_TRACE (std::to_string (first) + " then " + std::to_string (others));
        auto piece = pieceOf (scalesInKey (8, makeKeyCode (8 + first, Mode::major), makeKeyCode (8 + others, Mode::major)));
        const Layout layout = justify (*piece, 4.0f);
        ASSERT_GE (layout.systems.size(), 3u);
        for (std::size_t i = 0; i < layout.systems.size(); ++i)
        {
            SCOPED_TRACE (i);
            const System& system = layout.systems[i];
            float keyRight = -1e9f;
            int keyColumns = 0;
            for (std::size_t j = 0; j < system.columns.size(); ++j)
            {
                const Column& column = system.columns[j];
                const modern::Stamp* s = column.stampAt (0);
                if (s == nullptr || s->bounds().isEmpty())
                    continue;
                if (column.holdsTokenOfKind (graph::NodeKind::KeySignatureToken))
                {
                    ++keyColumns;
                    keyRight = std::max (keyRight, drawnExtent (*s).second);
                }
                else if (column.holdsTokenOfKind (graph::NodeKind::ChordToken) && keyColumns > 0
                         && drawnExtent (*s).first < keyRight)
                {
                    // Only the notes that follow the system's opening key signature count.
                    ADD_FAILURE() << "column " << j << " begins at " << drawnExtent (*s).first
                                  << ", on the key signature that ends at " << keyRight;
                }
            }
            if (i > 0)
            {
                EXPECT_GE (keyColumns, 1) << "the system opens with the key signature";
            }
            expectInkInOrder (system);
        }
    }
}
