#include "engraving/Piece.h"
#include "engraving/SystemSpans.h"

#include "engraving/PieceFixtures.h"
#include "music/ScoreFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace engraving_system_spans_test
{

using namespace piecetest;
using modern::DrawnSpan;
using modern::Stamp;
using scoretest::pitch;

namespace
{
constexpr float eps = 1e-3f;

// A laid-out piece with the record of every span drawn.
struct Typeset
{
    std::unique_ptr<modern::Piece> piece;
    std::vector<modern::System> systems;
    std::vector<DrawnSpan> spans;
    std::string printed;

    const modern::House& house() const { return *piece->house; }

    std::vector<const DrawnSpan*> spansOf (DrawnSpan::Kind kind) const
    {
        std::vector<const DrawnSpan*> result;
        for (const DrawnSpan& s : spans)
            if (s.kind == kind)
                result.push_back (&s);
        return result;
    }
};

// The chord tokens of a voice in score order (staff rows top down, each left to right).
std::vector<graph::ChordToken*> chordsOf (const graph::MusicGraph& music, std::int32_t voice)
{
    std::vector<graph::ChordToken*> result;
    for (graph::Node* row = music.getTop(); row != nullptr; row = row->next (graph::InstantWiseLink, graph::forward))
        for (graph::Node* island = row; island != nullptr; island = island->next (graph::PartWiseLink, graph::forward))
        {
            std::vector<graph::ChordToken*> chords;
            island->findAll (chords, graph::TokenLink, graph::forward, false);
            for (graph::ChordToken* c : chords)
                if (c->cachedVoiceId == voice)
                    result.push_back (c);
        }
    return result;
}

// Builds the graph of score, lets change alter it, and lays it out in systems inches wide.
Typeset typeset (const menc::Score& score, float inches = 6.5f,
                 const std::function<void (graph::MusicGraph&)>& change = {})
{
    Typeset t;
    t.piece = pieceOf (score);
    if (change)
        change (*t.piece->music);
    t.piece->drawnSpans = &t.spans;
    t.piece->engraveAll = true;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    testing::internal::CaptureStdout();
    t.piece->layoutSystemsJustified (t.systems, inches, inches, breaks, widths);
    t.printed = testing::internal::GetCapturedStdout();
    return t;
}

Stamp& stampOfChord (const graph::ChordToken* chord)
{
    return stampOf (chord->island());
}

double originX (const Stamp& s)
{
    return s.transform.apply (Vec2()).x;
}

// A one-staff score in 4/4 (voice 1, treble clef, or voices 1 and 2); items are added by
// the callers, bar lines where they say.
struct OneStaff
{
    explicit OneStaff (bool twoVoices = false)
    {
        m.score.beamStyle = 3;
        if (twoVoices)
        {
            m.part ({ 1 }, { 1, 2 });
            for (std::int32_t v : { 1, 2 })
                m.clef (v, 1).meter (v, 1);
        }
        else
        {
            m.part ({ 1 }, { 1 });
            m.clef (1, 1).meter (1, 1);
        }
    }

    // Notes of voice v at consecutive onsets from beat (whole notes), each of length d.
    std::vector<menc::NoteData*> run (std::int32_t v, Ratio beat, Ratio d, std::initializer_list<PitchWord> pitches)
    {
        std::vector<menc::NoteData*> notes;
        for (const PitchWord& p : pitches)
        {
            notes.push_back (&m.note (v, 1, beat, d, p));
            beat = beat + d;
        }
        return notes;
    }

    scoretest::ScoreMaker m;
};

// The corners of a beam parallelogram: (x1, y1 + h), (x2, y2 + h), (x2, y2 - h), (x1, y1 - h).
struct BeamCorners
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, thickness = 0;
};

// The box of an item as placed in its stamp (its outline under its transform).
Box2 boxOf (const Stamp::Graphic& g)
{
    return g.boundsUnder (Affine());
}

BeamCorners beamOf (const Stamp::Graphic& g)
{
    std::vector<Vec2> contour;
    for (const Vec2 p : g.contours().at (0))
        contour.push_back (g.transform.apply (p));
    EXPECT_EQ (contour.size(), 4u);
    if (contour.size() != 4u)
        return {};
    BeamCorners b;
    b.x1 = contour[0].x;
    b.x2 = contour[1].x;
    b.y1 = (contour[0].y + contour[3].y) / 2.0;
    b.y2 = (contour[1].y + contour[2].y) / 2.0;
    b.thickness = contour[0].y - contour[3].y;
    EXPECT_NEAR (contour[3].x, b.x1, eps);
    EXPECT_NEAR (contour[2].x, b.x2, eps);
    EXPECT_NEAR (contour[1].y - contour[2].y, b.thickness, eps);
    return b;
}

// Every point of every markup graphic of the systems is finite.
bool markupFinite (const Typeset& t)
{
    for (const modern::System& system : t.systems)
        for (const modern::Column& column : system.columns)
            for (int row = 0; row < column.rowCount(); ++row)
                if (const Stamp* s = column.stampAt (row))
                    for (const auto& g : s->markup)
                        for (const auto& contour : g->contours())
                            for (const Vec2 point : contour)
                            {
                                const Vec2 p = g->transform.apply (point);
                                if (! std::isfinite (p.x) || ! std::isfinite (p.y))
                                    return false;
                            }
    return true;
}
} // namespace

//==============================================================================
TEST (TupletNumber, FormatsBothNumbersAndCutsToSevenCharacters)
{
    struct Case
    {
        int a, b;
        const char* text;
    };
    const Case cases[] = {
        { 3, 0, "3" }, { 3, 2, "3/2" }, { 5, 4, "5/4" }, { -3, 0, "-3" },
        { 12345678, 0, "1234567" }, { 1234, 5678, "1234/56" }, { -2147483647 - 1, -1, "-214748" },
    };
    for (const Case& c : cases)
    {
        char buffer[8];
        std::memset (buffer, 'x', sizeof (buffer));
        modern::formatTupletNumber (buffer, c.a, c.b);
        EXPECT_STREQ (buffer, c.text) << c.a << "/" << c.b;
        EXPECT_EQ (buffer[7], 0);
    }
}

TEST (BeamCodes, LevelsKindsHooksAndCounts)
{
    using namespace modern::BeamCodes;
    EXPECT_EQ (level (0x8011), 0);
    EXPECT_EQ (level (0x8123), 1);
    EXPECT_EQ (level (0x0213), 0); // bytes below 128 count as level 0
    EXPECT_EQ (step (0x8012), 2);
    EXPECT_TRUE (isHook (0x8121));
    EXPECT_TRUE (isHook (0x8123));
    EXPECT_FALSE (isHook (0x8113));

    prim::Array<BeamCode> codes;
    EXPECT_EQ (beamCount (codes), 0);
    EXPECT_FALSE (continuesAfter (codes));
    codes.add (0x8013);
    codes.add (0x8123);
    EXPECT_EQ (beamCount (codes), 2);
    EXPECT_FALSE (continuesAfter (codes));
    codes.add (0x8212);
    EXPECT_EQ (beamCount (codes), 3);
    EXPECT_TRUE (continuesAfter (codes));
}

TEST (VoiceStemDirection, ReadsTheTableAndZeroOutsideIt)
{
    HandGraph g;   // directions 0, 1, -1, 1, -1 for voices 0 to 4
    const std::pair<std::int32_t, std::int32_t> cases[] = { { 1, 1 }, { 2, -1 }, { 4, -1 }, { 0, 0 }, { 5, 0 },
                                                           { -1, 0 }, { 1 << 30, 0 } };
    for (const auto& [voice, direction] : cases)
        EXPECT_EQ (modern::voiceStemDirection (g, voice), direction) << voice;
}

//==============================================================================
// Eighths beamed in one group: the group's slope, and every stem reaching the beam line.
TEST (Beams, SlopeFollowsTheNotesWithinTheLimit)
{
    struct Case
    {
        const char* name;
        std::initializer_list<PitchWord> pitches;
        double slope;   // expected slope, or NAN for "rising, less than the limit"
    };
    const Case cases[] = {
        { "one pitch", { pitch (Letter::C, 5), pitch (Letter::C, 5), pitch (Letter::C, 5), pitch (Letter::C, 5) }, 0.0 },
        { "steep", { pitch (Letter::C, 4), pitch (Letter::C, 5), pitch (Letter::C, 6), pitch (Letter::C, 7) }, 0.333 },
        { "steep down", { pitch (Letter::C, 7), pitch (Letter::C, 6), pitch (Letter::C, 5), pitch (Letter::C, 4) }, -0.333 },
        { "gentle", { pitch (Letter::C, 5), pitch (Letter::D, 5), pitch (Letter::C, 5), pitch (Letter::D, 5) }, NAN },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        OneStaff s;
        s.run (1, Ratio (0), Ratio (1, 8), c.pitches);
        s.m.barline (1, 1);
        Typeset t = typeset (s.m.score);
        const auto beams = t.spansOf (DrawnSpan::Kind::beam);
        ASSERT_EQ (beams.size(), 1u);
        EXPECT_EQ (beams[0]->chords, 4);
        if (std::isnan (c.slope))
        {
            EXPECT_GT (beams[0]->slope, 0.0);
            EXPECT_LT (beams[0]->slope, 0.333);
        }
        else
            EXPECT_NEAR (beams[0]->slope, c.slope, eps);

        const auto chords = chordsOf (*t.piece->music, 1);
        ASSERT_EQ (chords.size(), 4u);
        const modern::House& h = t.house();
        const bool up = beams[0]->up;
        double firstTop = 0.0, firstX = 0.0;
        for (std::size_t i = 0; i < chords.size(); ++i)
        {
            const Stamp& st = stampOfChord (chords[i]);
            ASSERT_FALSE (st.markup.empty());
            // The stem: a line of beamStemThickness at the chord's stem x, from the beam to
            // the note farthest from it.
            const Box2 stem = boxOf (*st.markup.front());
            const double stemX = chords[i]->engravingOffset + (up ? h.beamAdjRight : h.beamAdjLeft);
            EXPECT_NEAR (stem.width(), h.beamStemThickness, eps);
            EXPECT_NEAR ((stem.left() + stem.right()) / 2.0, stemX, eps);
            const double note = chords[i]->noteNodes().front()->staffPosition() / 2.0 + (up ? h.beamAdjUp : -h.beamAdjUp);
            const double tip = up ? stem.top() : stem.bottom();
            EXPECT_NEAR (up ? stem.bottom() : stem.top(), note, eps);
            // The beam never shortens a stem below its natural length, and its line runs at
            // the slope through every stem tip.
            EXPECT_GE ((tip - note) * (up ? 1 : -1), h.beamLength - eps);
            const double x = originX (st);
            if (i == 0)
            {
                firstTop = tip;
                firstX = x;
            }
            else
                EXPECT_NEAR (tip - firstTop, (x - firstX) * beams[0]->slope, 1e-2);
        }
        EXPECT_TRUE (markupFinite (t));
    }
}

// Beam corners of a flat group: from the first stem's left edge to the last stem's right
// edge, beamThickness high, the outer beam at the beam line.
TEST (Beams, ParallelogramRunsFromStemToStem)
{
    OneStaff s;
    s.run (1, Ratio (0), Ratio (1, 8), { pitch (Letter::G, 4), pitch (Letter::G, 4) });
    s.m.barline (1, 1);
    Typeset t = typeset (s.m.score);
    const auto chords = chordsOf (*t.piece->music, 1);
    ASSERT_EQ (chords.size(), 2u);
    const modern::House& h = t.house();
    const Stamp& first = stampOfChord (chords[0]);
    const Stamp& last = stampOfChord (chords[1]);
    ASSERT_EQ (first.markup.size(), 1u);   // its stem
    ASSERT_EQ (last.markup.size(), 2u);    // its stem and the beam
    const BeamCorners b = beamOf (*last.markup[1]);
    const double dx = originX (first) - originX (last);
    EXPECT_NEAR (b.x1, dx + chords[0]->engravingOffset + h.beamAdjRight - h.beamStemThickness / 2, eps);
    EXPECT_NEAR (b.x2, chords[1]->engravingOffset + h.beamAdjRight + h.beamStemThickness / 2, eps);
    EXPECT_NEAR (b.thickness, h.beamThickness, eps);
    // G4 with stems up: the beam line lies beamLength above the attachment, moved out by one
    // beam distance.
    const double expected = -1.0 + h.beamAdjUp + h.beamLength + h.beamDistance;
    EXPECT_NEAR (b.y1, expected, eps);
    EXPECT_NEAR (b.y2, expected, eps);
    EXPECT_NEAR (boxOf (*last.markup[0]).top(), expected, eps);
}

// A dotted eighth and a sixteenth: the sixteenth's second beam is a hook from a third of the
// way towards the previous stem to its own stem, one beam distance nearer the notes.
TEST (Beams, HookAfterADottedEighth)
{
    OneStaff s;
    s.m.note (1, 1, Ratio (0), Ratio (3, 16), pitch (Letter::A, 4));
    s.m.note (1, 1, Ratio (3, 16), Ratio (1, 16), pitch (Letter::A, 4));
    s.m.barline (1, 1);
    Typeset t = typeset (s.m.score);
    const auto chords = chordsOf (*t.piece->music, 1);
    ASSERT_EQ (chords.size(), 2u);
    ASSERT_EQ (chords[1]->beams.size(), 2);
    ASSERT_EQ (chords[1]->beams[1], 0x8123);

    const modern::House& h = t.house();
    const Stamp& p = stampOfChord (chords[0]);
    const Stamp& m = stampOfChord (chords[1]);
    ASSERT_EQ (m.markup.size(), 3u);   // stem, primary beam, hook
    const BeamCorners primary = beamOf (*m.markup[1]);
    const BeamCorners hook = beamOf (*m.markup[2]);
    const double mStem = chords[1]->engravingOffset + h.beamAdjRight;
    const double pStem = chords[0]->engravingOffset + h.beamAdjRight + originX (p) - originX (m);
    EXPECT_NEAR (hook.x1, (2.0 * mStem + pStem) / 3.0, eps);
    EXPECT_NEAR (hook.x2, mStem + h.beamStemThickness / 2, eps);
    EXPECT_NEAR (hook.thickness, h.beamThickness, eps);
    EXPECT_NEAR (primary.y2 - hook.y2, h.beamDistance, eps);   // up group: nearer is lower
    // A flat group (one pitch) with two beam levels: the outer beam two distances out.
    EXPECT_NEAR (primary.y2, -0.5 + h.beamAdjUp + h.beamLength + 2 * h.beamDistance, eps);
}

// A group whose chords all stand at one x gives no slope and is drawn flat.
TEST (Beams, ChordsAtOneXGiveAFlatBeam)
{
    OneStaff s;
    s.run (1, Ratio (0), Ratio (1, 8), { pitch (Letter::C, 4), pitch (Letter::C, 6) });
    s.m.barline (1, 1);
    Typeset t = typeset (s.m.score);
    ASSERT_EQ (t.spansOf (DrawnSpan::Kind::beam).size(), 1u);
    ASSERT_NE (t.spansOf (DrawnSpan::Kind::beam)[0]->slope, 0.0);

    const auto chords = chordsOf (*t.piece->music, 1);
    Stamp& second = stampOfChord (chords[1]);
    second.transform = stampOfChord (chords[0]).transform;
    for (const modern::System& system : t.systems)
        for (const modern::Column& column : system.columns)
            for (int row = 0; row < column.rowCount(); ++row)
                if (Stamp* st = column.stampAt (row))
                    st->clearMarkup();
    t.spans.clear();
    t.piece->engraveBeamsAndTuplets (t.systems.front().columns);
    const auto beams = t.spansOf (DrawnSpan::Kind::beam);
    ASSERT_EQ (beams.size(), 1u);
    EXPECT_EQ (beams[0]->slope, 0.0);
    const BeamCorners b = beamOf (*second.markup.back());
    EXPECT_NEAR (b.y1, b.y2, eps);
    EXPECT_TRUE (markupFinite (t));
}

// Two beamed voices overlapping in one staff: the higher group takes stems up and the lower
// down, whatever their own directions; the last beat of a bar counts like the others, on
// either staff.
TEST (Beams, OverlappingVoicesShareTheStaff)
{
    struct Case
    {
        const char* name;
        bool crossed;     // the first voice of each staff below the second
        Ratio onset;      // of the two eighths in a 4/4 bar of quarters before them
    };
    const Case cases[] = {
        { "crossed, first beat", true, Ratio (0) },
        { "crossed, last beat", true, Ratio (3, 4) },
        { "in order, last beat", false, Ratio (3, 4) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        scoretest::ScoreMaker m;
        m.score.beamStyle = 3;   // beamed by the meter, stems by the voices' own directions
        m.part ({ 1, 2 }, { 1, 2, 3, 4 });
        const std::int32_t staves[] = { 1, 1, 2, 2 };
        const PitchWord high[] = { pitch (Letter::E, 5), pitch (Letter::E, 5), pitch (Letter::E, 3), pitch (Letter::E, 3) };
        const PitchWord low[] = { pitch (Letter::G, 4), pitch (Letter::G, 4), pitch (Letter::G, 2), pitch (Letter::G, 2) };
        for (std::int32_t v = 1; v <= 4; ++v)
        {
            const std::int32_t st = staves[v - 1];
            m.clef (v, st, st == 1 ? Clef::treble : Clef::bass).meter (v, st);
            const bool first = v % 2 == 1;
            const PitchWord p = (first != c.crossed) ? high[v - 1] : low[v - 1];
            for (Ratio b (0); b < c.onset; b = b + Ratio (1, 4))
                m.note (v, st, b, Ratio (1, 4), p);
            m.note (v, st, c.onset, Ratio (1, 8), p);
            m.note (v, st, c.onset + Ratio (1, 8), Ratio (1, 8), p);
            for (Ratio b = c.onset + Ratio (1, 4); b < Ratio (1); b = b + Ratio (1, 4))
                m.note (v, st, b, Ratio (1, 4), p);
            m.barline (v, st);
        }
        // Each voice's own stem direction points the wrong way: up for the lower voice.
        Typeset t = typeset (m.score, 6.5f,
                             [&c] (graph::MusicGraph& music)
                             {
                                 const std::int32_t a = c.crossed ? 1 : -1;
                                 music.stemDirectionByVoiceIndex.clearQuick();
                                 music.stemDirectionByVoiceIndex.addArray ({ 0, a, -a, a, -a });
                             });
        const auto beams = t.spansOf (DrawnSpan::Kind::beam);
        ASSERT_EQ (beams.size(), 4u);
        for (graph::ChordToken* chord : chordsOf (*t.piece->music, 1))
            ASSERT_EQ (chord->workField2, c.crossed ? 1 : -1);
        for (const DrawnSpan* b : beams)
        {
            const bool firstVoice = b->voice % 2 == 1;
            const bool higher = firstVoice != c.crossed;
            EXPECT_EQ (b->up, higher) << "voice " << b->voice;
            const modern::House& h = t.house();
            for (graph::ChordToken* chord : chordsOf (*t.piece->music, b->voice))
                if (! chord->beams.isEmpty())
                {
                    // A stem leaves the head on the group's side: upwards from above the
                    // head for an up group, downwards from below it otherwise.
                    const double y = chord->noteNodes().front()->staffPosition() / 2.0;
                    const double base = higher ? y + h.beamAdjUp : y - h.beamAdjUp;
                    int stems = 0;
                    for (const auto& g : stampOfChord (chord).markup)
                    {
                        const Box2 box = boxOf (*g);
                        if (std::abs (box.width() - h.beamStemThickness) < eps
                            && std::abs ((higher ? box.bottom() : box.top()) - base) < eps && box.height() > 2.0)
                            ++stems;
                    }
                    EXPECT_EQ (stems, 1) << "voice " << b->voice;
                }
        }
    }
}

// A beam that runs on over a bar line is closed at the bar line; one that runs on over the
// end of the system is not drawn; damaged codes give plain beams and leave the music as it is.
TEST (Beams, OpenGroupsAtBarLinesAndSystemEnds)
{
    OneStaff s;
    s.run (1, Ratio (0), Ratio (1, 4), { pitch (Letter::C, 5), pitch (Letter::C, 5) });
    s.run (1, Ratio (1, 2), Ratio (1, 4), { pitch (Letter::D, 5), pitch (Letter::E, 5) });
    s.m.barline (1, 1);
    s.run (1, Ratio (0), Ratio (1, 4), { pitch (Letter::F, 5), pitch (Letter::G, 5), pitch (Letter::A, 5),
                                         pitch (Letter::B, 5) });
    // No closing bar line: the score's last chords end the system.
    std::vector<BeamCode> stored;
    Typeset t = typeset (s.m.score, 6.5f,
                         [&stored] (graph::MusicGraph& music)
                         {
                             const auto chords = chordsOf (music, 1);
                             const BeamCode codes[] = { 0, 0, 0x8011, 0x8012, 0x8013, 0, 0x8011, 0x8012 };
                             for (std::size_t i = 0; i < chords.size(); ++i)
                             {
                                 chords[i]->beams.clear();
                                 if (codes[i] != 0)
                                     chords[i]->beams.add (codes[i]);
                                 stored.push_back (codes[i]);
                             }
                         });
    const auto beams = t.spansOf (DrawnSpan::Kind::beam);
    ASSERT_EQ (beams.size(), 1u);
    EXPECT_EQ (beams[0]->chords, 2);
    const auto chords = chordsOf (*t.piece->music, 1);
    ASSERT_EQ (chords.size(), 8u);
    // Closed at the bar line: the beam ends at the last chord of the bar.
    const Stamp& closing = stampOfChord (chords[3]);
    ASSERT_EQ (closing.markup.size(), 2u);
    const modern::House& h = t.house();
    EXPECT_NEAR (beamOf (*closing.markup[1]).x2,
                 chords[3]->engravingOffset + (beams[0]->up ? h.beamAdjRight : h.beamAdjLeft) + h.beamStemThickness / 2,
                 eps);
    for (std::size_t i : { 4u, 6u, 7u })
        EXPECT_TRUE (stampOfChord (chords[i]).markup.empty()) << i;
    for (std::size_t i = 0; i < chords.size(); ++i)
        EXPECT_EQ (chords[i]->beams.isEmpty() ? 0 : chords[i]->beams[0], stored[i]) << i;
}

TEST (Beams, DamagedCodesAndChordsWithoutNotes)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<BeamCode>> codes;   // per chord of a bar of four eighths and a half
        bool dropNotes;                             // the second chord loses its notes
    };
    const Case cases[] = {
        { "deep levels", { { 0xFF11 }, { 0xFF12, 0x8121 }, { 0x7F12, 0x8223 }, { 0xFF13 }, {} }, false },
        { "hooks alone", { { 0x8121 }, { 0x8123 }, { 0x8133 }, { 0x8023 }, {} }, false },
        { "ends without begins", { { 0x8013 }, { 0x8013 }, { 0x8012 }, { 0x8013 }, { 0x8012 } }, false },
        { "a chord without notes", { { 0x8011 }, { 0x8012 }, { 0x8012 }, { 0x8013 }, {} }, true },
        { "only chords without notes", { {}, { 0x8011 }, { 0x8013 }, {}, {} }, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        OneStaff s;
        s.run (1, Ratio (0), Ratio (1, 8), { pitch (Letter::C, 5), pitch (Letter::G, 5), pitch (Letter::E, 5),
                                             pitch (Letter::A, 4) });
        s.m.note (1, 1, Ratio (1, 2), Ratio (1, 2), pitch (Letter::C, 5));
        s.m.barline (1, 1);
        Typeset t = typeset (s.m.score, 6.5f,
                             [&c] (graph::MusicGraph& music)
                             {
                                 const auto chords = chordsOf (music, 1);
                                 for (std::size_t i = 0; i < chords.size(); ++i)
                                 {
                                     chords[i]->beams.clear();
                                     for (BeamCode code : c.codes[i])
                                         chords[i]->beams.add (code);
                                     chords[i]->startTuplet = i == 1;
                                     chords[i]->endTuplet = i == 2;
                                 }
                                 if (c.dropNotes)
                                 {
                                     const std::size_t lone = c.codes[0].empty() ? 2 : 1;
                                     for (graph::NoteNode* n : chords[lone]->noteNodes())
                                         delete n;
                                 }
                             });
        EXPECT_TRUE (markupFinite (t));
        const auto chords = chordsOf (*t.piece->music, 1);
        for (std::size_t i = 0; i < chords.size(); ++i)
        {
            ASSERT_EQ (chords[i]->beams.size(), int (c.codes[i].size()));
            for (std::size_t k = 0; k < c.codes[i].size(); ++k)
                EXPECT_EQ (chords[i]->beams[int (k)], c.codes[i][k]);
        }
    }
}

//==============================================================================
namespace
{
// Three notes of voice 1 as a triplet (3 in the time of 2) of value d from onset 0, then a
// rest-free remainder of quarters to fill the 4/4 bar.
menc::Score triplet (Ratio d)
{
    OneStaff s;
    const auto notes = s.run (1, Ratio (0), d * Ratio (2, 3),
                              { pitch (Letter::E, 4), pitch (Letter::F, 4), pitch (Letter::G, 4) });
    for (menc::NoteData* n : notes)
    {
        n->rhythm.actualNotes = 3;
        n->rhythm.normalNotes = 2;
    }
    notes.front()->rhythm.tupletStart = true;
    notes.back()->rhythm.tupletStop = true;
    for (Ratio b = d * 2; b < Ratio (1); b = b + Ratio (1, 4))
        s.m.note (1, 1, b, Ratio (1, 4), pitch (Letter::C, 5));
    s.m.barline (1, 1);
    return std::move (s.m.score);
}

bool isThickLine (const Stamp::Graphic& g)
{
    return g.contours().size() == 1 && g.contours()[0].size() == 4 && g.text == nullptr;
}
} // namespace

// Three beamed eighths of a triplet: "3" by the middle of the beam, beyond it, and no bracket.
TEST (Tuplets, BeamedTripletShowsItsNumberOverTheBeam)
{
    Typeset t = typeset (triplet (Ratio (1, 8)));
    const auto chords = chordsOf (*t.piece->music, 1);
    ASSERT_GE (chords.size(), 3u);
    ASSERT_TRUE (chords[0]->startTuplet);
    ASSERT_TRUE (chords[2]->endTuplet);
    const auto beams = t.spansOf (DrawnSpan::Kind::beam);
    ASSERT_EQ (beams.size(), 1u);
    ASSERT_EQ (beams[0]->chords, 3);

    const Stamp& last = stampOfChord (chords[2]);
    ASSERT_EQ (last.markup.size(), 3u);   // stem, beam, number: no bracket
    const BeamCorners beam = beamOf (*last.markup[1]);
    const Box2 number = boxOf (*last.markup[2]);
    ASSERT_FALSE (number.isEmpty());
    const double firstX = originX (stampOfChord (chords[0])) - originX (last);
    const double centre = (number.left() + number.right()) / 2.0;
    EXPECT_GT (centre, firstX);
    EXPECT_LT (centre, 0.0);
    const double beamAtCentre = beam.y1 + (centre - beam.x1) * (beam.y2 - beam.y1) / (beam.x2 - beam.x1);
    if (beams[0]->up)
        EXPECT_GT (number.bottom(), beamAtCentre);
    else
        EXPECT_LT (number.top(), beamAtCentre);
    EXPECT_TRUE (stampOfChord (chords[0]).markup.size() == 1u && stampOfChord (chords[1]).markup.size() == 1u);
}

// An unbeamed triplet of quarters: a bracket with hooks at its ends and "3" in its gap.
TEST (Tuplets, UnbeamedTripletGetsABracketWithItsNumber)
{
    Typeset t = typeset (triplet (Ratio (1, 4)));
    const auto chords = chordsOf (*t.piece->music, 1);
    ASSERT_GE (chords.size(), 3u);
    EXPECT_TRUE (t.spansOf (DrawnSpan::Kind::beam).empty());
    const modern::House& h = t.house();

    const Stamp& last = stampOfChord (chords[2]);
    ASSERT_EQ (last.markup.size(), 5u);   // number, hook, two bracket halves, hook
    const Stamp::Graphic& number = *last.markup[0];
    for (std::size_t i = 1; i < 5; ++i)
        ASSERT_TRUE (isThickLine (*last.markup[i])) << i;
    const Box2 leftHook = boxOf (*last.markup[1]);
    const Box2 leftHalf = boxOf (*last.markup[2]);
    const Box2 rightHalf = boxOf (*last.markup[3]);
    const Box2 rightHook = boxOf (*last.markup[4]);

    const double xf = originX (stampOfChord (chords[0])) - originX (last);
    EXPECT_NEAR ((leftHook.left() + leftHook.right()) / 2.0, xf, eps);
    EXPECT_NEAR ((rightHook.left() + rightHook.right()) / 2.0, h.beamAdjRight, eps);
    EXPECT_NEAR (leftHook.height(), h.tupletBracketHeight, 0.2);
    EXPECT_NEAR (rightHook.height(), h.tupletBracketHeight, 0.2);

    // The number sits in the gap between the halves, the gap centred between the hooks.
    const Box2 n = boxOf (number);
    ASSERT_FALSE (n.isEmpty());
    const double centre = (n.left() + n.right()) / 2.0;
    EXPECT_LT (leftHalf.right(), n.left() + h.tupletBracketThickness);
    EXPECT_GT (rightHalf.left(), n.right() - h.tupletBracketThickness);
    EXPECT_NEAR ((leftHalf.right() + rightHalf.left()) / 2.0, (xf + h.beamAdjRight) / 2.0, 0.2);
    EXPECT_GT (centre, xf);
    EXPECT_LT (centre, h.beamAdjRight);

    // E4 to G4 with stems up reach further above the heads than below them, so the bracket
    // goes below: separation under the end heads, the hooks pointing up to them.
    ASSERT_GT (chords[0]->workField2, 0);
    const double separation = h.tupletBracketSeparation, height = h.tupletBracketHeight;
    EXPECT_NEAR (leftHook.top(), -2.0 - separation, eps);
    EXPECT_NEAR (leftHook.bottom(), -2.0 - separation - height, eps);
    EXPECT_NEAR (rightHook.top(), -1.0 - separation, eps);
    EXPECT_NEAR (rightHook.bottom(), -1.0 - separation - height, eps);
    EXPECT_TRUE (markupFinite (t));
}

TEST (Tuplets, DamagedTupletFieldsDrawNoBracketOrAPlainOne)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<bool, bool>> flags;   // start, end per chord of four quarters
        std::int32_t number;
        bool bracket;
    };
    const Case cases[] = {
        { "end without start", { { false, false }, { false, true }, { false, false }, { false, true } }, 3, false },
        { "start without end", { { true, false }, { false, false }, { true, false }, { false, false } }, 3, false },
        { "one-chord tuplet", { { true, true }, { false, false }, { false, false }, { false, false } }, 3, true },
        { "huge number", { { true, false }, { false, false }, { false, true }, { false, false } }, 2147483647, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        OneStaff s;
        s.run (1, Ratio (0), Ratio (1, 4), { pitch (Letter::C, 5), pitch (Letter::D, 5), pitch (Letter::E, 5),
                                             pitch (Letter::F, 5) });
        s.m.barline (1, 1);
        Typeset t = typeset (s.m.score, 6.5f,
                             [&c] (graph::MusicGraph& music)
                             {
                                 const auto chords = chordsOf (music, 1);
                                 for (std::size_t i = 0; i < chords.size(); ++i)
                                 {
                                     chords[i]->startTuplet = c.flags[i].first;
                                     chords[i]->endTuplet = c.flags[i].second;
                                     chords[i]->tupletNum1 = c.number;
                                     chords[i]->tupletNum2 = c.number;
                                 }
                             });
        std::size_t lines = 0;
        for (graph::ChordToken* chord : chordsOf (*t.piece->music, 1))
            for (const auto& g : stampOfChord (chord).markup)
                lines += isThickLine (*g) ? 1 : 0;
        EXPECT_EQ (lines, c.bracket ? 4u : 0u);
        EXPECT_TRUE (markupFinite (t));
    }
}

//==============================================================================
namespace
{
struct Curve
{
    Vec2 from, to;
};

Curve curveOf (const Stamp::Graphic& g)
{
    EXPECT_GE (g.instructionCount(), 2);
    return { g.instructionAt (0).end, g.instructionAt (1).end };
}

// Two bars of voice 1 (and, when asked, voice 2 a sixth below) in 4/4: three quarters, then
// a quarter tied into the first quarter of the next bar.
menc::Score tiedAcrossBar (bool secondVoice, std::initializer_list<PitchWord> chord = { pitch (Letter::C, 5) })
{
    OneStaff s (secondVoice);
    const int voices = secondVoice ? 2 : 1;
    for (std::int32_t v = 1; v <= voices; ++v)
    {
        const int octave = v == 1 ? 5 : 4;
        for (int bar = 0; bar < 2; ++bar)
        {
            for (int beat = 0; beat < 4; ++beat)
            {
                const Ratio onset (beat, 4);
                bool first = true;
                for (const PitchWord& p : chord)
                {
                    const PitchWord q (p.letter(), p.accidental(), octave + p.octave() - 5);
                    menc::NoteData& n = first ? s.m.note (v, 1, onset, Ratio (1, 4), q)
                                              : s.m.chordNote (v, 1, onset, Ratio (1, 4), q);
                    first = false;
                    if (bar == 1 && beat == 0)
                        n.ties.push_back (Tie::tieEnd);
                }
            }
            s.m.barline (v, 1);
        }
    }
    return std::move (s.m.score);
}
} // namespace

// A tie inside a system: one curve in the later note's stamp, from the earlier note to the
// later. With two voices on the staff the upper (up-stem) voice ties 0.65 above its heads
// and the lower (down-stem) voice 0.65 below, each away from the other voice.
TEST (Ties, InsideASystem)
{
    Typeset t = typeset (tiedAcrossBar (true));
    ASSERT_EQ (t.systems.size(), 1u);
    const auto ties = t.spansOf (DrawnSpan::Kind::tie);
    ASSERT_EQ (ties.size(), 2u);
    for (std::int32_t voice : { 1, 2 })
    {
        SCOPED_TRACE (voice);
        const auto chords = chordsOf (*t.piece->music, voice);
        ASSERT_EQ (chords.size(), 8u);
        const graph::ChordToken* m = chords[3];
        const graph::ChordToken* n = chords[4];
        const Stamp& later = stampOfChord (n);
        EXPECT_TRUE (stampOfChord (m).markup.empty());
        ASSERT_EQ (later.markup.size(), 2u);   // both voices' ties
        const auto found = std::find_if (later.markup.begin(), later.markup.end(),
                                         [m] (const auto& g) { return g->node == m->noteNodes().front(); });
        ASSERT_NE (found, later.markup.end());
        const Stamp::Graphic& curve = **found;
        const Curve c = curveOf (curve);
        const double d = originX (later) - originX (stampOfChord (m));
        const double side = voice == 1 ? 0.65 : -0.65;
        const double y = n->noteNodes().front()->staffPosition() / 2.0 + side;
        EXPECT_NEAR (c.from.x, m->engravingOffset - d, eps);
        EXPECT_NEAR (c.to.x, n->engravingOffset, eps);
        EXPECT_NEAR (c.from.y, y, eps);
        EXPECT_NEAR (c.to.y, y, eps);
        // It bends away from the heads and from the other voice.
        if (voice == 1)
            EXPECT_GT (boxOf (curve).top(), y + 0.1);
        else
            EXPECT_LT (boxOf (curve).bottom(), y - 0.1);
    }
    for (const DrawnSpan* s : ties)
        EXPECT_LT (s->x1, s->x2);
}

// Across a break: a curve from the earlier note to the system's right end (at least 4
// spaces) and a 4-space stub into the next system, each on its own chord's voice side.
TEST (Ties, AcrossASystemBreak)
{
    Typeset t = typeset (tiedAcrossBar (false), 1.0f);
    ASSERT_GE (t.systems.size(), 2u);
    const auto chords = chordsOf (*t.piece->music, 1);
    const graph::ChordToken* m = chords[3];
    const graph::ChordToken* n = chords[4];
    const Stamp& earlier = stampOfChord (m);
    const Stamp& later = stampOfChord (n);
    ASSERT_GT (originX (earlier), originX (later));   // n opens the second system
    ASSERT_EQ (earlier.markup.size(), 1u);
    ASSERT_EQ (later.markup.size(), 1u);

    const double y = m->noteNodes().front()->staffPosition() / 2.0 - 0.65;
    const double systemRight = t.systems[1].bounds.b.x;
    const Curve first = curveOf (*earlier.markup[0]);
    EXPECT_NEAR (first.from.x, m->engravingOffset, eps);
    EXPECT_NEAR (first.to.x, m->engravingOffset + std::max (systemRight - originX (earlier), 4.0), eps);
    EXPECT_NEAR (first.from.y, y, eps);
    EXPECT_NEAR (first.to.y, y, eps);
    const Curve stub = curveOf (*later.markup[0]);
    EXPECT_NEAR (stub.from.x, m->engravingOffset - 4.0, eps);
    EXPECT_NEAR (stub.to.x, n->engravingOffset, eps);
    EXPECT_NEAR (stub.to.y, y, eps);

    const auto ties = t.spansOf (DrawnSpan::Kind::tie);
    ASSERT_EQ (ties.size(), 2u);
    EXPECT_EQ (ties[0]->stamp, &earlier);
    EXPECT_EQ (ties[1]->stamp, &later);
    EXPECT_NEAR (ties[1]->x2 - ties[1]->x1, 4.0 + n->engravingOffset - m->engravingOffset, eps);
}

// Each side of a broken tie takes its chord's voice: a tie from a down-stem voice into an
// up-stem voice lies above the heads before the break and below them after it.
TEST (Ties, EachSideOfABreakTakesItsOwnVoice)
{
    Typeset t = typeset (tiedAcrossBar (false), 1.0f,
                         [] (graph::MusicGraph& music)
                         {
                             music.stemDirectionByVoiceIndex.add (-1);   // voice 2: stems down
                             chordsOf (music, 1)[3]->cachedVoiceId = 2;
                         });
    const graph::ChordToken* m = chordsOf (*t.piece->music, 2).at (0);
    const graph::ChordToken* n = chordsOf (*t.piece->music, 1).at (3);
    const double y = m->noteNodes().front()->staffPosition() / 2.0;
    ASSERT_EQ (stampOfChord (m).markup.size(), 1u);
    ASSERT_EQ (stampOfChord (n).markup.size(), 1u);
    EXPECT_NEAR (curveOf (*stampOfChord (m).markup[0]).from.y, y + 0.65, eps);
    EXPECT_NEAR (curveOf (*stampOfChord (n).markup[0]).from.y, y - 0.65, eps);
}

// The side of a tie inside a system, per voice: away from the stems for a voice alone on
// its staff; outwards, away from the other voice, where two voices share the staff.
TEST (Ties, AVoiceAloneTiesAwayFromItsStemsTwoVoicesTieOutwards)
{
    struct Case
    {
        const char* name;
        bool twoVoices;
        std::vector<std::int32_t> directions;   // stem direction table, from voice 0
        std::vector<double> sides;              // per voice from 1: +0.65 above, -0.65 below
    };
    const Case cases[] = {
        { "one voice, stems up", false, { 0, 1 }, { -0.65 } },
        { "one voice, stems down", false, { 0, -1 }, { 0.65 } },
        { "two voices, upper stems up", true, { 0, 1, -1 }, { 0.65, -0.65 } },
        { "two voices without stem directions", true, { 0, 0, 0 }, { 0.65, -0.65 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Typeset t = typeset (tiedAcrossBar (c.twoVoices), 6.5f,
                             [&c] (graph::MusicGraph& music)
                             {
                                 music.stemDirectionByVoiceIndex.clearQuick();
                                 for (std::int32_t d : c.directions)
                                     music.stemDirectionByVoiceIndex.add (d);
                             });
        ASSERT_EQ (t.systems.size(), 1u);
        for (std::size_t v = 0; v < c.sides.size(); ++v)
        {
            SCOPED_TRACE (v + 1);
            const auto chords = chordsOf (*t.piece->music, std::int32_t (v + 1));
            ASSERT_EQ (chords.size(), 8u);
            const graph::NoteNode* tiedFrom = chords[3]->noteNodes().front();
            const Stamp& later = stampOfChord (chords[4]);
            const auto found = std::find_if (later.markup.begin(), later.markup.end(),
                                             [tiedFrom] (const auto& g) { return g->node == tiedFrom; });
            ASSERT_NE (found, later.markup.end());
            const double y = tiedFrom->staffPosition() / 2.0;
            EXPECT_NEAR (curveOf (**found).from.y, y + c.sides[v], eps);
            const Box2 box = boxOf (**found);
            if (c.sides[v] > 0)
                EXPECT_GT (box.top(), y + 0.75);
            else
                EXPECT_LT (box.bottom(), y - 0.75);
        }
    }
}

TEST (Ties, ChordsDrawOneTiePerTiedNote)
{
    struct Case
    {
        std::initializer_list<PitchWord> chord;
        bool tied;
        std::size_t curves;
    };
    const Case cases[] = {
        { { pitch (Letter::C, 5), pitch (Letter::E, 5), pitch (Letter::G, 5) }, true, 3 },
        { { pitch (Letter::C, 5) }, true, 1 },
        { { pitch (Letter::C, 5), pitch (Letter::E, 5) }, false, 0 },
    };
    for (const Case& c : cases)
    {
        menc::Score score = tiedAcrossBar (false, c.chord);
        if (! c.tied)
            for (auto& part : score.parts)
                for (auto& voice : part->voices)
                    for (int i = 0; i < voice->itemCount(); ++i)
                        if (auto* note = dynamic_cast<menc::NoteData*> (voice->itemAt (i)))
                            note->ties.clear();
        Typeset t = typeset (score);
        std::size_t curves = 0;
        for (graph::ChordToken* chord : chordsOf (*t.piece->music, 1))
            curves += stampOfChord (chord).markup.size();
        EXPECT_EQ (curves, c.curves);
        EXPECT_EQ (t.spansOf (DrawnSpan::Kind::tie).size(), c.curves);
    }
}

// A tie whose earlier note lost its island (a damaged graph) is skipped.
TEST (Ties, EarlierNoteWithoutIslandIsSkipped)
{
    Typeset t = typeset (tiedAcrossBar (false), 6.5f,
                         [] (graph::MusicGraph& music)
                         {
                             graph::ChordToken* m = chordsOf (music, 1)[3];
                             graph::Island* island = m->island();
                             // The chord stays reachable (and owned) through its voice's links.
                             island->removeLinksTo (m);
                         });
    EXPECT_TRUE (t.spansOf (DrawnSpan::Kind::tie).empty());
}

// In four-part writing (beam style 2) the voices keep their sides: soprano and tenor stems up,
// alto and bass down, even where the alto's beamed eighths lie above the soprano's.
TEST (Beams, FourPartLayoutKeepsEachVoiceOnItsSide)
{
    auto piece = pieceOf ("S: C5/8 C5/8 C5/8 C5/8 C5/2 |\n"
                          "A: E5/8 E5/8 E5/8 E5/8 E5/2 |\n"
                          "T: E3/8 E3/8 E3/8 E3/8 E3/2 |\n"
                          "B: C3/8 C3/8 C3/8 C3/8 C3/2 |\n");
    ASSERT_EQ (dynamic_cast<menc::Music&> (*piece->music).beamStyle, 2);
    std::vector<DrawnSpan> spans;
    piece->drawnSpans = &spans;
    piece->engraveAll = true;
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    testing::internal::CaptureStdout();
    piece->layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ (spans.size(), 8u);   // each voice's eighths beamed by the beat
    for (const DrawnSpan& s : spans)
        EXPECT_EQ (s.up, s.voice == 1 || s.voice == 3) << "voice " << s.voice;
}

// A tuplet inside a longer beam group gets a bracket; its beamed stems reach the beam, so the
// bracket clears the beam itself, 2.5 spaces and the separation beyond it.
TEST (Tuplets, BracketOverBeamedChordsClearsTheBeam)
{
    OneStaff s;
    s.run (1, Ratio (0), Ratio (1, 8), { pitch (Letter::E, 5), pitch (Letter::F, 5), pitch (Letter::G, 5),
                                         pitch (Letter::A, 5) });
    s.m.note (1, 1, Ratio (1, 2), Ratio (1, 2), pitch (Letter::C, 5));
    s.m.barline (1, 1);
    Typeset t = typeset (s.m.score, 6.5f,
                         [] (graph::MusicGraph& music)
                         {
                             const auto chords = chordsOf (music, 1);
                             const BeamCode codes[] = { 0x8011, 0x8012, 0x8012, 0x8013 };
                             for (std::size_t i = 0; i < 4; ++i)
                             {
                                 chords[i]->beams.clear();
                                 chords[i]->beams.add (codes[i]);
                                 chords[i]->tupletNum1 = 3;
                             }
                             chords[1]->startTuplet = true;
                             chords[3]->endTuplet = true;
                         });
    const auto beams = t.spansOf (DrawnSpan::Kind::beam);
    ASSERT_EQ (beams.size(), 1u);
    ASSERT_FALSE (beams[0]->up);
    const auto chords = chordsOf (*t.piece->music, 1);
    const modern::House& h = t.house();
    // A down stem runs from the beam (its bottom) up to the notes.
    const double beamAtFirst = boxOf (*stampOfChord (chords[1]).markup.front()).bottom();
    const double beamAtLast = boxOf (*stampOfChord (chords[3]).markup.front()).bottom();

    const Stamp& last = stampOfChord (chords[3]);
    // Stem, beam, then the bracket's number, hook, two halves and hook.
    ASSERT_EQ (last.markup.size(), 7u);
    std::vector<Box2> lines;
    for (std::size_t i = 3; i < 7; ++i)
    {
        ASSERT_TRUE (isThickLine (*last.markup[i]));
        lines.push_back (boxOf (*last.markup[i]));
    }
    EXPECT_NEAR (lines[0].top(), beamAtFirst - 2.5 - h.tupletBracketSeparation, eps);
    EXPECT_NEAR (lines[3].top(), beamAtLast - 2.5 - h.tupletBracketSeparation, eps);
    EXPECT_NEAR (lines[3].bottom(), lines[3].top() - h.tupletBracketHeight, eps);
}

} // namespace engraving_system_spans_test
