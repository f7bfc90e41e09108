/*
 * Checks the generator panels from the single sub-panel up to a click in a real window. A test
 * sets toggles and sliders, then reads the getters or clicks "Generate"; after a click the panel
 * either raises an alert in the shell or hands a menc::Music to the shell's window. Inserted
 * scores are judged through their graph: firstStaffTokens turns the top staff into a string of
 * letters that can be compared at once. Tests that use an EditPanel fill the global
 * getPanelFactories() before they build it. Scores pile up in the shell's window within a test, so
 * counts there are cumulative.
 */
#include "GeneratorPanelTestSupport.h"
#include "layout/FontSource.h"
#include "music/GraphFixtures.h"
#include "music/Music.h"
#include "music/graph/MusicNodes.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The struct's name becomes the suite name in TEST_F. The window test at the end uses plain TEST,
// and googletest does not let TEST and TEST_F share a suite, hence its different name.
struct GeneratorPanels : generatortest::PanelTestFixture {};

// The tokens of the first staff's row of a graph, column by column: C clef, K key,
// M meter, N chord, B barline; the clefs' and barlines' codes and the chords' note counts.
struct StaffTokens
{
    // One letter per recognised token. The vectors run parallel to their letters: clefs[i] belongs
    // to the i-th 'C', barlines[i] to the i-th 'B', chordSizes[i] to the i-th 'N'. Keys and meters
    // leave just their letter.
    std::string letters;
    std::vector<ClefCode> clefs;
    std::vector<int> barlines;
    std::vector<size_t> chordSizes;
};

// Walks the islands of the first grid row in order and collects each one's tokens along its token
// links, so the letters follow the staff from its first column on. Other staffs are ignored.
StaffTokens firstStaffTokens (const menc::Music& music)
{
    StaffTokens result;
    const auto rows = graphtest::gridRows (music);
    // A score without rows gives an empty result; front() on an empty container would be
    // undefined.
    if (rows.empty())
        return result;
    for (graph::Island* island : rows.front())
    {
        // Declared inside the loop, so that an island's tokens are not mixed with those of the
        // island before it.
        std::vector<graph::Token*> tokens;
        island->findAll (tokens, graph::TokenLink, graph::forward, false);
        for (graph::Token* token : tokens)
        {
            // The first cast that succeeds picks the letter. A token of another type adds nothing,
            // so the expected strings of the tests mention these five kinds alone.
            if (auto* clef = dynamic_cast<graph::ClefToken*> (token))
            {
                result.letters += 'C';
                result.clefs.push_back (clef->clef);
            }
            else if (dynamic_cast<graph::KeySignatureToken*> (token) != nullptr)
                result.letters += 'K';
            else if (dynamic_cast<graph::MeterToken*> (token) != nullptr)
                result.letters += 'M';
            else if (auto* chord = dynamic_cast<graph::ChordToken*> (token))
            {
                result.letters += 'N';
                // The number of note nodes: 1 for a single pitch, 4 for a seventh chord.
                result.chordSizes.push_back (chord->noteNodes().size());
            }
            else if (auto* barline = dynamic_cast<graph::BarlineToken*> (token))
            {
                result.letters += 'B';
                result.barlines.push_back (barline->barline);
            }
        }
    }
    return result;
}

// Takes the string by value because erase_if edits it in place; the caller's letters stay whole
// for the separate counts of 'K' and 'M'. "BCKMNB" becomes "BCNB".
std::string withoutKeyAndMeter (std::string letters)
{
    std::erase_if (letters, [] (char c) { return c == 'K' || c == 'M'; });
    return letters;
}

// Builds the repeated part of an expected staff: ("CBN", 3) gives "CBNCBNCBN". With times at 0 or
// below the result is empty.
std::string repeatedLetters (const std::string& unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Clears the three clefs that a new panel starts with. Tests use it either to make the clef choice
// invalid or as a clean base for ticking a single clef. The notification makes the toggles'
// listeners run as they do after a click.
void untickAllClefs (GenClefsPanel& panel)
{
    for (int i = 0; i < GenClefsPanel::numClefs; ++i)
        panel.getClefToggle (i).setToggleState (false, juce::sendNotification);
}
} // namespace

//==============================================================================
TEST_F (GeneratorPanels, ClefChoicesStaffsAndEachMeasure)
{
    // ticks[i] is the state for toggle i, clefs the list expected back. The toggles stand for
    // treble, bass, alto and tenor in this order, and the result keeps it.
    struct Case
    {
        std::vector<bool> ticks;
        std::vector<ClefCode> clefs;
    };
    // Covers the default, single and mixed choices, and no clef at all, which must give an empty
    // list and not fall back to a default.
    const Case cases[] = {
        { { true, true, true, false }, { Clef::treble, Clef::bass, Clef::alto } }, // as made
        { { false, false, false, true }, { Clef::tenor } },
        { { true, false, false, true }, { Clef::treble, Clef::tenor } },
        { { false, true, true, false }, { Clef::bass, Clef::alto } },
        { { false, false, false, false }, {} },
    };
    for (const auto& c : cases)
    {
        GenClefsPanel panel (0, true);
        // Sets each toggle on or off explicitly. Setting just the wanted ones would leave the
        // default ticks standing: the second case would then report four clefs instead of tenor
        // alone.
        for (int i = 0; i < GenClefsPanel::numClefs; ++i)
            panel.getClefToggle (i).setToggleState (c.ticks[(size_t) i], juce::sendNotification);
        EXPECT_EQ (panel.getClefs(), c.clefs);
    }

    // Not touched at all, unlike the panels in the loop, so this is what proves the default ticks.
    GenClefsPanel fresh (0, true);
    EXPECT_EQ (fresh.getClefs(), (std::vector<ClefCode> { Clef::treble, Clef::bass, Clef::alto }));

    // Maximum 0: no slider, 0 staffs. Maximum 2: 1 until raised, never above 2. Maximum 1:
    // shown, disabled, 1.
    GenClefsPanel noStaffs (0, true);
    EXPECT_EQ (noStaffs.getStaffs(), 0);
    EXPECT_FALSE (noStaffs.getStaffsSlider().isVisible());
    EXPECT_FALSE (noStaffs.getStaffsLabel().isVisible());
    GenClefsPanel twoStaffs (2, true);
    EXPECT_TRUE (twoStaffs.getStaffsSlider().isVisible());
    EXPECT_TRUE (twoStaffs.getStaffsSlider().isEnabled());
    EXPECT_EQ (twoStaffs.getStaffsLabel().getText(), "Staffs");
    EXPECT_EQ (twoStaffs.getStaffsSlider().getTooltip(), "Set number of staffs in score.");
    // The maximum of 2 is a limit, not the starting value.
    EXPECT_EQ (twoStaffs.getStaffs(), 1);
    twoStaffs.getStaffsSlider().setValue (2.0);
    EXPECT_EQ (twoStaffs.getStaffs(), 2);
    // The slider holds the value inside its range, so 5 ends up as 2 and the getter needs no
    // correction by its callers.
    twoStaffs.getStaffsSlider().setValue (5.0);
    EXPECT_EQ (twoStaffs.getStaffs(), 2);
    // With a maximum of 1 there is nothing to choose, yet the row stays visible. The false also
    // removes the "each measure" toggle, which the checks further down rely on.
    GenClefsPanel oneStaff (1, false);
    EXPECT_TRUE (oneStaff.getStaffsSlider().isVisible());
    EXPECT_FALSE (oneStaff.getStaffsSlider().isEnabled());
    EXPECT_EQ (oneStaff.getStaffs(), 1);

    // "Clefs Each Measure" starts ticked; hidden it reports false.
    EXPECT_TRUE (twoStaffs.getClefsEachMeasureToggle().getToggleState());
    EXPECT_TRUE (twoStaffs.getClefsEachMeasure());
    // Shows that the getter follows the toggle while it is visible, so that the false from
    // oneStaff below comes from the hidden toggle and not from a getter stuck on one value.
    twoStaffs.getClefsEachMeasureToggle().setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (twoStaffs.getClefsEachMeasure());
    EXPECT_FALSE (oneStaff.getClefsEachMeasureToggle().isVisible());
    EXPECT_FALSE (oneStaff.getClefsEachMeasure());

    for (int i = 0; i < GenClefsPanel::numClefs; ++i)
    {
        EXPECT_EQ (fresh.getClefToggle (i).getTooltip(), "Allow this clef.");
        EXPECT_EQ (fresh.getClefToggle (i).getHeight(), 24);
    }
}

TEST_F (GeneratorPanels, ClefRowsAreCentredFromTheTop)
{
    // The height is the sum of the rows present: 28 for the staffs when maximum is above 0, 24 for
    // the "each measure" toggle, 24 for the clefs. So { 2, true } gives 28 + 24 + 24 = 76 and { 0,
    // false } just 24.
    struct Case
    {
        int maximum;
        bool eachMeasure;
        int height;
    };
    for (const Case c : { Case { 0, true, 48 }, Case { 2, true, 76 }, Case { 2, false, 52 }, Case { 0, false, 24 } })
    {
        GenClefsPanel panel (c.maximum, c.eachMeasure);
        EXPECT_EQ (panel.getPreferredHeight(), c.height);
        panel.setBounds (0, 0, 240, c.height);
        // Top of the next expected row. A row that is absent adds nothing, so the rows below it
        // move up: the clefs start at 52 for { 2, true }, at 28 for { 2, false } and at 0 for { 0,
        // false }.
        int y = 0;
        if (c.maximum > 0)
        {
            const auto label = panel.getStaffsLabel().getBounds();
            const auto slider = panel.getStaffsSlider().getBounds();
            EXPECT_EQ (label.getY(), 0);
            EXPECT_EQ (slider.getX(), label.getRight());
            EXPECT_EQ (slider.getWidth(), 92);
            EXPECT_EQ (slider.getHeight(), 28);
            // Centred means equal margins left and right. The tolerance of 1 is for an odd
            // remainder, which whole pixels cannot split evenly.
            EXPECT_NEAR (label.getX(), 240 - slider.getRight(), 1);
            y += 28;
        }
        if (c.eachMeasure)
        {
            const auto toggle = panel.getClefsEachMeasureToggle().getBounds();
            EXPECT_EQ (toggle.getY(), y);
            EXPECT_NEAR (toggle.getX(), 240 - toggle.getRight(), 1);
            y += 24;
        }
        const auto first = panel.getClefToggle (0).getBounds();
        const auto last = panel.getClefToggle (3).getBounds();
        EXPECT_EQ (first.getY(), y);
        // Each toggle begins where its neighbour ends. With no gaps between them, the first left
        // edge and the last right edge bound the whole row, which the centring check after the
        // loop uses.
        for (int i = 1; i < GenClefsPanel::numClefs; ++i)
            EXPECT_EQ (panel.getClefToggle (i).getX(), panel.getClefToggle (i - 1).getRight());
        EXPECT_NEAR (first.getX(), 240 - last.getRight(), 1);
    }
}

TEST_F (GeneratorPanels, AccidentalModesFollowTheRadioGroup)
{
    // The modes are 0 for "None", 1 for singles and 2 for doubles; a new panel starts at 1 even
    // when it offers "None".
    GenAccidentalsPanel withNone (true, nullptr);
    EXPECT_EQ (withNone.getMode(), 1);
    EXPECT_TRUE (withNone.getNoneToggle().isVisible());
    EXPECT_FALSE (withNone.getNoneToggle().isEnabled()); // until the owner enables it
    struct Step
    {
        // A pointer to the getter, so that the table can name a toggle without holding a
        // particular panel. It is called below with .* on the panel under test.
        juce::ToggleButton& (GenAccidentalsPanel::*toggle)();
        int mode;
    };
    // The steps run on one panel and build on each other: from the initial 1 the mode goes to 2,
    // 0, 1, 0, 2. Each step changes it, so a tick without effect would show. "None" is still
    // disabled here, but a toggle state can be set in code regardless.
    const Step steps[] = { { &GenAccidentalsPanel::getDoublesToggle, 2 }, { &GenAccidentalsPanel::getNoneToggle, 0 },
                           { &GenAccidentalsPanel::getSinglesToggle, 1 }, { &GenAccidentalsPanel::getNoneToggle, 0 },
                           { &GenAccidentalsPanel::getDoublesToggle, 2 } };
    for (const auto& step : steps)
    {
        (withNone.*step.toggle)().setToggleState (true, juce::sendNotification);
        EXPECT_EQ (withNone.getMode(), step.mode);
        // Ticking one toggle has to untick the others. The three states added up give 1 exactly
        // when a single toggle is ticked.
        const int ticked = (int) withNone.getNoneToggle().getToggleState() + (int) withNone.getSinglesToggle().getToggleState()
                           + (int) withNone.getDoublesToggle().getToggleState();
        EXPECT_EQ (ticked, 1);
    }
    // Nothing ticked counts as "None".
    withNone.getDoublesToggle().setToggleState (false, juce::dontSendNotification);
    // The last step left doubles ticked, so removing that tick leaves all three off. The mode is
    // read from the toggles, which is why it changes even though no notification was sent.
    EXPECT_EQ (withNone.getMode(), 0);

    GenAccidentalsPanel withoutNone (false, nullptr);
    EXPECT_FALSE (withoutNone.getNoneToggle().isVisible());
    EXPECT_FALSE (withoutNone.getNoneToggle().isEnabled());
    EXPECT_EQ (withoutNone.getSinglesToggle().getTooltip(), "Allow sharps and flats.");
    EXPECT_EQ (withoutNone.getDoublesToggle().getTooltip(), "Allow sharps, flats, double-sharps, and double-flats.");
    EXPECT_EQ (withNone.getNoneToggle().getTooltip(), "Only allow diatonic pitches.");

    // Positions: thirds with "None", a sixth and a half without.
    withNone.setBounds (0, 0, 240, 24);
    withoutNone.setBounds (0, 0, 240, 24);
    // In numbers for a width of 240: with "None" the toggles start at multiples of 240 / 3 = 80;
    // without it singles start at 240 / 6 = 40 and doubles at 240 / 2 = 120.
    EXPECT_EQ (withNone.getNoneToggle().getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (withNone.getSinglesToggle().getPosition(), juce::Point<int> (80, 0));
    EXPECT_EQ (withNone.getDoublesToggle().getPosition(), juce::Point<int> (160, 0));
    EXPECT_EQ (withoutNone.getSinglesToggle().getPosition(), juce::Point<int> (40, 0));
    EXPECT_EQ (withoutNone.getDoublesToggle().getPosition(), juce::Point<int> (120, 0));
    EXPECT_EQ (withoutNone.getSinglesToggle().getBounds().getWidth(), 24);
}

TEST_F (GeneratorPanels, OnlyThePitchPanelOffersNone)
{
    PitchGeneratorControls pitch (nullptr, host());
    IntervalGeneratorControls interval (nullptr, host());
    ChordGeneratorControls chord (nullptr, host());
    // A bare GenAccidentalsPanel has "None" disabled at first, so the pitch controls must have
    // enabled it themselves.
    EXPECT_TRUE (pitch.getAccidentalsPanel().getNoneToggle().isEnabled());
    EXPECT_TRUE (pitch.getAccidentalsPanel().getNoneToggle().isVisible());
    for (GenAccidentalsPanel* panel : { &interval.getAccidentalsPanel(), &chord.getAccidentalsPanel() })
    {
        EXPECT_FALSE (panel->getNoneToggle().isEnabled());
        EXPECT_FALSE (panel->getNoneToggle().isVisible());
        // Without "None" the panels still start with singles, the same default as the pitch panel.
        EXPECT_EQ (panel->getMode(), 1);
    }
    pitch.getAccidentalsPanel().getNoneToggle().setToggleState (true, juce::sendNotification);
    EXPECT_EQ (pitch.getAccidentalsPanel().getMode(), 0);
}

TEST_F (GeneratorPanels, KeySignaturesAscendFromFlatsToSharps)
{
    GenKeySigsPanel panel (nullptr);
    EXPECT_EQ (panel.getKeyCounts(), (std::vector<int> { -3, -2, -1, 0, 1, 2, 3 }));
    // A key is the signed accidental count plus 8, so three flats (-3) are 5, no accidentals 8 and
    // three sharps 11.
    EXPECT_EQ (panel.getKeys(), (std::vector<int> { 5, 6, 7, 8, 9, 10, 11 }));

    struct Case
    {
        // Toggles 0 to 7 stand for that many sharps, with 0 as the key without accidentals.
        // Toggles 8 to 14 stand for 1 to 7 flats, so a flat toggle t has the count 7 - t: toggle
        // 10 gives -3.
        std::vector<int> ticked; // toggle indices
        std::vector<int> counts;
    };
    // Results are sorted by count, not by toggle index: ticking 3, 10, 5 and 12 gives -5 (toggle
    // 12), -3 (toggle 10), 3 and 5. An empty choice stays empty.
    const Case cases[] = {
        { { 7, 14 }, { -7, 7 } },
        { { 0 }, { 0 } },
        { { 8 }, { -1 } },
        { { 3, 10, 5, 12 }, { -5, -3, 3, 5 } },
        { {}, {} },
    };
    for (const auto& c : cases)
    {
        // Writes all toggles in each round, because the panel is reused and ticks of the case
        // before would otherwise remain.
        for (int t = 0; t < GenKeySigsPanel::numKeys; ++t)
            panel.getKeyToggle (t).setToggleState (std::find (c.ticked.begin(), c.ticked.end(), t) != c.ticked.end(),
                                                   juce::sendNotification);
        EXPECT_EQ (panel.getKeyCounts(), c.counts);
        // The expected keys are derived from the expected counts, so the table needs just one
        // list. The extremes -7 and 7 become 1 and 15.
        std::vector<int> keys;
        for (int count : c.counts)
            keys.push_back (count + 8);
        EXPECT_EQ (panel.getKeys(), keys);
    }

    // Columns of (width - 24) / 8: the sharps under the columns 0 to 7, the flats under 1 to 7.
    panel.setBounds (0, 0, 248, 72);
    // At a width of 248 a column is (248 - 24) / 8 = 28 wide, so column 3 starts at 24 + 3 * 28 =
    // 108. The label row, sharps and flats lie at y = 0, 24 and 48.
    for (int c = 0; c < 8; ++c)
    {
        EXPECT_EQ (panel.getColumnLabel (c).getText(), juce::String (c));
        EXPECT_EQ (panel.getColumnLabel (c).getPosition(), juce::Point<int> (24 + c * 28, 0));
        EXPECT_EQ (panel.getKeyToggle (c).getPosition(), juce::Point<int> (24 + c * 28, 24));
    }
    // Starts at 1 because the count 0 already has its toggle in the sharps row; the flats row has
    // no toggle in column 0. Toggle 14, for seven flats, is at x = 24 + 7 * 28 = 220.
    for (int flats = 1; flats <= 7; ++flats)
        EXPECT_EQ (panel.getKeyToggle (7 + flats).getPosition(), juce::Point<int> (24 + flats * 28, 48));
    EXPECT_EQ (panel.getKeyToggle (0).getTooltip(), "Allow this key.");
}

TEST_F (GeneratorPanels, ItemsStayWithinOneToTwenty)
{
    GenButtonPanel panel (nullptr);
    EXPECT_EQ (panel.getItems(), 4);
    EXPECT_EQ (panel.getItemsLabel().getText(), "Items");
    EXPECT_EQ (panel.getGenerateButton().getButtonText(), "Generate");
    EXPECT_EQ (panel.getGenerateButton().getTooltip(), "Generate score items to page.");
    EXPECT_EQ (panel.getItemsSlider().getTooltip(), "Set number of score items to generate.");
    // Pairs of the value set and the item count expected. Both limits are tried, the values right
    // beside them (0 and 21) and some far outside; all out-of-range input ends at the nearer
    // limit.
    const std::pair<double, int> cases[] = { { 0.0, 1 }, { -5.0, 1 }, { 1.0, 1 }, { 7.0, 7 }, { 20.0, 20 }, { 21.0, 20 }, { 99.0, 20 } };
    for (const auto& [set, expected] : cases)
    {
        panel.getItemsSlider().setValue (set);
        EXPECT_EQ (panel.getItems(), expected) << set;
    }
    // One row: label, slider, a gap of up to 8 (less where the row would not fit), the
    // button, centred, all inside the panel.
    for (const int width : { 240, 320 })
    {
        panel.setBounds (0, 0, width, 60);
        const auto label = panel.getItemsLabel().getBounds();
        const auto slider = panel.getItemsSlider().getBounds();
        const auto button = panel.getGenerateButton().getBounds();
        // The label's and button's widths depend on their text, so the gap is worked out from the
        // real ones. If they took 143 together, 240 - (143 + 92) would leave 5 and the gap would
        // be 5; at 320 there would be room for the full 8.
        const int gap = std::min (8, width - (label.getWidth() + 92 + button.getWidth()));
        // A negative gap would mean that label, slider and button are together wider than the
        // panel.
        EXPECT_GE (gap, 0) << width;
        EXPECT_EQ (slider.getX(), label.getRight()) << width;
        EXPECT_EQ (slider.getWidth(), 92) << width;
        EXPECT_EQ (button.getX(), slider.getRight() + gap) << width;
        EXPECT_EQ (button.getHeight(), 28) << width;
        EXPECT_EQ (label.getY(), 0) << width;
        EXPECT_GE (label.getX(), 0) << width;
        EXPECT_LE (button.getRight(), width) << width;
        EXPECT_NEAR (label.getX(), width - button.getRight(), 1) << width;
    }
}

TEST_F (GeneratorPanels, IntervalSizesAndTheGridOrder)
{
    // Up to 8 the size is the number itself, and the octave stays 8 with no extra octave. Above
    // that 7 is taken off and one extra octave is recorded: 9 gives 2 + 1 octave, 12 gives 5 + 1
    // octave.
    struct Size
    {
        int size, number, octaves;
    };
    for (const Size s : { Size { 1, 1, 0 }, Size { 2, 2, 0 }, Size { 4, 4, 0 }, Size { 7, 7, 0 }, Size { 8, 8, 0 },
                          Size { 9, 2, 1 }, Size { 10, 3, 1 }, Size { 11, 4, 1 }, Size { 12, 5, 1 } })
    {
        // Major is passed for all sizes, even the fourth and the octave, and is expected back
        // unchanged: the size decides number and octaves, the quality is carried through as given.
        const auto word = GenIntervalsPanel::intervalOfSize (IntervalQuality::major, s.size);
        EXPECT_EQ (word.number(), s.number) << s.size;
        EXPECT_EQ (word.extraOctaves(), s.octaves) << s.size;
        EXPECT_EQ (word.quality(), IntervalQuality::major);
        EXPECT_TRUE (word.isUpward());
    }

    GenIntervalsPanel grid;
    // 18 toggles are six rows of three qualities, 24 are six rows of four. A toggle's row and
    // column are therefore k / 3 and k % 3 in the first grid, k / 4 and k % 4 in the second.
    EXPECT_EQ (grid.getNumPerfectToggles(), 18);
    EXPECT_EQ (grid.getNumImperfectToggles(), 24);
    EXPECT_TRUE (grid.getIntervals().empty());
    // The diminished unison only is hidden and disabled.
    EXPECT_FALSE (grid.getPerfectToggle (0).isVisible());
    EXPECT_FALSE (grid.getPerfectToggle (0).isEnabled());
    for (int k = 1; k < grid.getNumPerfectToggles(); ++k)
        EXPECT_TRUE (grid.getPerfectToggle (k).isVisible() && grid.getPerfectToggle (k).isEnabled()) << k;

    // A toggle with the interval that it must report. The toggle index counts within its own grid,
    // so the perfect flag is needed to tell which grid is meant.
    struct Tick
    {
        bool perfect;
        int toggle;
        IntervalQualityCode quality;
        int number, octaves;
    };
    // Ticked in a scrambled order; reported first grid first, each in toggle order.
    const Tick ticks[] = {
        { false, 23, IntervalQuality::augmented, 3, 1 },   // "A" of size 10
        { true, 10, IntervalQuality::perfect, 8, 0 },      // "P" of size 8: the octave
        { false, 0, IntervalQuality::diminished, 2, 0 },   // "d" of size 2
        { true, 16, IntervalQuality::perfect, 5, 1 },      // "P" of size 12
        { false, 17, IntervalQuality::minor, 2, 1 },       // "m" of size 9
        { true, 5, IntervalQuality::augmented, 4, 0 },     // "A" of size 4
    };
    for (const auto& t : ticks)
        (t.perfect ? grid.getPerfectToggle (t.toggle) : grid.getImperfectToggle (t.toggle)).setToggleState (true, juce::sendNotification);
    // Expected order, built from pointers into ticks. The first grid gives toggles 5, 10, 16 and
    // the second 0, 17, 23, so the intervals come out as A4, P8, P12, d2, m9, A10.
    std::vector<const Tick*> expected;
    for (bool perfect : { true, false })
    {
        std::vector<const Tick*> part;
        for (const auto& t : ticks)
            if (t.perfect == perfect)
                part.push_back (&t);
        // Sorts inside one grid's share. Sorting all ticks by index together would mix the grids,
        // as toggle 0 of the second would come before toggle 5 of the first.
        std::sort (part.begin(), part.end(), [] (const Tick* a, const Tick* b) { return a->toggle < b->toggle; });
        expected.insert (expected.end(), part.begin(), part.end());
    }
    const auto intervals = grid.getIntervals();
    // Stops the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ (intervals.size(), expected.size());
    for (size_t i = 0; i < intervals.size(); ++i)
    {
        EXPECT_EQ (intervals[i].quality(), expected[i]->quality) << i;
        EXPECT_EQ (intervals[i].number(), expected[i]->number) << i;
        EXPECT_EQ (intervals[i].extraOctaves(), expected[i]->octaves) << i;
        EXPECT_TRUE (intervals[i].isUpward());
    }

    // Layout: the first grid from x = 24, the second from width - 100, rows from y = 24.
    grid.setBounds (0, 0, 240, 168);
    // Toggle 16 is in column 1 and row 5, so it lies at x = 24 + 24 = 48 and y = 24 + 5 * 24 =
    // 144. Its bottom edge, 168, is the height given to the grid.
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ (grid.getPerfectToggle (k).getBounds(), juce::Rectangle<int> (24 + 24 * (k % 3), 24 + 24 * (k / 3), 24, 24)) << k;
    // The second grid starts at 240 - 100 = 140. Its last toggle, 23, is in column 3 and row 5: x
    // = 140 + 72 = 212, right edge 236, just inside the panel.
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ (grid.getImperfectToggle (k).getBounds(), juce::Rectangle<int> (140 + 24 * (k % 4), 24 + 24 * (k / 4), 24, 24)) << k;
    // The divider falls between the first grid's right edge, 24 + 3 * 24 = 96, and the second
    // grid's left edge, 140.
    EXPECT_EQ (grid.getDividerX(), 112);
    EXPECT_EQ (grid.getPerfectToggle (1).getTooltip(), "Allow this interval.");
}

TEST_F (GeneratorPanels, ChordGridCodesAndDisabledThirdInversions)
{
    ChordSelectionPanel grid;
    EXPECT_TRUE (grid.getChords().empty());
    const auto& table = ChordSelectionPanel::getRowTable();
    // Labels of the rows with three-note chords. Such a chord has no seventh to put in the bass,
    // so its toggle under "3rd" must be disabled; in all other rows the four toggles are enabled.
    const std::set<std::string> threeNotes { "d", "m", "M", "+", "It" };
    for (int r = 0; r < ChordSelectionPanel::numRows; ++r)
    {
        EXPECT_EQ (grid.getRowLabel (r).getText(), table[(size_t) r].label);
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE (grid.getToggle (r, c).isEnabled());
        EXPECT_EQ (grid.getToggle (r, 3).isEnabled(), threeNotes.count (table[(size_t) r].label) == 0) << table[(size_t) r].label;
    }
    const char* heads[] = { "Root", "1st", "2nd", "3rd" };
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (grid.getColumnLabel (c).getText(), heads[c]);

    // "Mm" under "3rd": the dominant seventh in third inversion.
    grid.getToggle (7, 3).setToggleState (true, juce::sendNotification);
    auto chords = grid.getChords();
    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].code(), 2595);
    // The inversion reported is the column plus 1: root position is 1 and the column "3rd", index
    // 3, gives 4.
    EXPECT_EQ (chords[0].inversion(), 4);
    EXPECT_EQ (chords[0].missingMembers(), 0);

    // Toggle order, whatever order they were ticked in.
    grid.getToggle (12, 2).setToggleState (true, juce::sendNotification);
    // Together with (7, 3) from above four toggles are now ticked, in the order of rows 7, 12, 0,
    // 9.
    grid.getToggle (0, 0).setToggleState (true, juce::sendNotification);
    grid.getToggle (9, 1).setToggleState (true, juce::sendNotification);
    chords = grid.getChords();
    // Code and inversion for (0, 0), (7, 3), (9, 1) and (12, 2), row by row. 2595 stands before
    // 1285, which shows that the order comes from the toggles and not from the codes.
    const std::vector<std::pair<int, int>> expected { { 1537, 1 }, { 2595, 4 }, { 1285, 2 }, { 2839, 3 } };
    ASSERT_EQ (chords.size(), expected.size());
    for (size_t i = 0; i < chords.size(); ++i)
        EXPECT_EQ (std::make_pair (chords[i].code(), chords[i].inversion()), expected[i]) << i;

    // Toggles at x = 36 + column × ((width - 36) / 4), y = 20 + 18 × row.
    for (const int width : { 240, 256, 301 })
    {
        grid.setBounds (0, 0, width, 264);
        // Whole-number division as in the layout: the widths give columns of 51, 55 and 66. For
        // 301 the quotient is 66.25 and the rest is dropped, so the last column starts at 36 + 3 *
        // 66 = 234.
        const int column = (width - 36) / 4;
        for (int r = 0; r < ChordSelectionPanel::numRows; ++r)
        {
            EXPECT_EQ (grid.getRowLabel (r).getPosition(), juce::Point<int> (4, 20 + 18 * r));
            // Rows are 18 apart but toggles are 24 high, so each toggle's bounds reach 6 pixels
            // into the row below it.
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ (grid.getToggle (r, c).getBounds(), juce::Rectangle<int> (36 + c * column, 20 + 18 * r, 32, 24));
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (grid.getColumnLabel (c).getPosition(), juce::Point<int> (36 + c * column, 0));
    }
    EXPECT_EQ (grid.getToggle (0, 0).getTooltip(), "Allow this chord.");
}

TEST_F (GeneratorPanels, RowsFromTheTopOfTheContent)
{
    PitchGeneratorControls pitch (nullptr, host());
    IntervalGeneratorControls interval (nullptr, host());
    ChordGeneratorControls chord (nullptr, host());
    struct Case
    {
        ControlPanel* panel;
        std::vector<juce::Component*> rows;
        // Read side by side with isGap, entry by entry, so both lists need the same length. A clef
        // row is 48 high without the staffs slider and 76 with it, matching the preferred heights
        // tested for GenClefsPanel.
        std::vector<int> heights; // rows and gaps (0 gaps are not children)
        std::vector<bool> isGap;
    };
    const Case cases[] = {
        { &pitch, pitch.getRows(), { 32, 48, 16, 32, 24, 24, 60 }, { false, false, true, false, false, true, false } },
        { &interval, interval.getRows(), { 32, 76, 16, 32, 24, 16, 32, 168, 24, 60 },
          { false, false, true, false, false, true, false, false, true, false } },
        { &chord, chord.getRows(), { 32, 48, 16, 32, 24, 16, 32, 264, 24, 60 },
          { false, false, true, false, false, true, false, false, true, false } },
    };
    for (const auto& c : cases)
    {
        // A width of 256 leaves rows of 240 with a margin of 8 on each side. The panel's own top
        // of 32 must not show up in the rows, whose bounds are relative to the panel.
        c.panel->setBounds (0, 32, 256, 800);
        // y moves past rows and gaps alike, while row counts real rows only. For the pitch panel
        // the rows start at 0, 32, 96, 128 and 176: the gaps of 16 and 24 push the third and fifth
        // down.
        int y = 0;
        size_t row = 0;
        for (size_t i = 0; i < c.heights.size(); ++i)
        {
            if (! c.isGap[i])
            {
                // Guards the index: if a panel returns fewer rows than the table lists, the test
                // ends here instead of reading past the vector.
                ASSERT_LT (row, c.rows.size());
                EXPECT_EQ (c.rows[row]->getBounds(), juce::Rectangle<int> (8, y, 240, c.heights[i]))
                    << c.panel->getName() << " row " << row;
                EXPECT_EQ (c.rows[row]->getParentComponent(), c.panel);
                ++row;
            }
            y += c.heights[i];
        }
        // Catches the opposite case, a row in getRows() that the table does not list.
        EXPECT_EQ (row, c.rows.size());
    }
    EXPECT_EQ (pitch.getName(), "Pitch Generator");
    EXPECT_EQ (interval.getName(), "Interval Generator");
    EXPECT_EQ (chord.getName(), "Chord Generator");
    EXPECT_EQ (dynamic_cast<SectionHeader*> (interval.getRows()[0])->getTitle(), "Staffs & Allowable Clefs");
    // Indices into getRows() leave out the gaps: clef header, clefs, accidentals header,
    // accidentals, and then at 4 the header of the panel's own section.
    EXPECT_EQ (dynamic_cast<SectionHeader*> (chord.getRows()[4])->getTitle(), "Allowable Chords");
    EXPECT_EQ (dynamic_cast<SectionHeader*> (interval.getRows()[4])->getTitle(), "Allowable Intervals");
    EXPECT_EQ (pitch.getClefsHeader().getTitle(), "Allowable Clefs");
    EXPECT_EQ (pitch.getAccidentalsHeader().getTitle(), "Allowable Accidentals");
}

TEST_F (GeneratorPanels, TheEditPanelShowsThemUnderTheirTitles)
{
    // Comes before the EditPanel is built, and the order matters: the window test empties the
    // registry right after building its edit panel and still expects a panel from it.
    registerGeneratorPanels (getPanelFactories(), [this] { return host(); });
    EditPanel edit (nullptr);
    edit.setSize (EditPanel::panelWidth, 700);
    const std::pair<juce::Identifier, juce::String> cases[] = {
        { "PitchGeneratorControls", "Pitch Generator" },
        { "IntervalGeneratorControls", "Interval Generator" },
        { "ChordGeneratorControls", "Chord Generator" },
        { "RomanGeneratorControls", "Roman Generator" },
        { "ScaleGeneratorControls", "Scale Generator" },
        { "SATBGeneratorControls", "SATB Generator" },
    };
    // An exact count, so a newly registered panel changes this number and needs its own line in
    // the table.
    EXPECT_EQ (edit.getNumHostedPanels(), 6);
    // All panels are shown one after the other in the same edit panel, so the title and the bounds
    // have to follow each switch and not just the first one.
    for (const auto& [id, title] : cases)
    {
        auto* shown = edit.showControlPanel (id);
        ASSERT_NE (shown, nullptr) << id.toString();
        EXPECT_EQ (shown->getIdentifier(), id);
        EXPECT_EQ (shown->getOwner(), &edit);
        EXPECT_EQ (edit.getTitle(), title);
        EXPECT_TRUE (shown->isVisible());
        // The shown panel fills what is left below the title: it starts at titleHeight and its
        // height is 700 less that strip.
        EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (0, EditPanel::titleHeight, EditPanel::panelWidth, 700 - EditPanel::titleHeight));
    }
}

TEST_F (GeneratorPanels, ValidationAlertsComeOneAtATimeInOrder)
{
    const juce::String clefs = "Please select one or more clefs.";
    struct Case
    {
        // A function rather than a finished panel, so that each case starts with default choices
        // and the different panel types fit into one table through their base class.
        std::function<std::unique_ptr<GeneratorControls> (GeneratorHost)> make;
        bool untickClefs;
        juce::String title, message;
    };
    // The interval and chord panels start with nothing ticked in their own grid. With untickClefs
    // they thus lack two choices at once, and the clef message must win: clefs are checked first.
    // The pitch panel has just the clefs to check.
    const Case cases[] = {
        { [] (GeneratorHost h) { return std::make_unique<IntervalGeneratorControls> (nullptr, h); }, false,
          "Interval Generator", "Please select one or more intervals." },
        { [] (GeneratorHost h) { return std::make_unique<IntervalGeneratorControls> (nullptr, h); }, true,
          "Interval Generator", clefs },
        { [] (GeneratorHost h) { return std::make_unique<ChordGeneratorControls> (nullptr, h); }, false,
          "Chord Generator", "Please select one or more chords." },
        { [] (GeneratorHost h) { return std::make_unique<ChordGeneratorControls> (nullptr, h); }, true,
          "Chord Generator", clefs },
        { [] (GeneratorHost h) { return std::make_unique<PitchGeneratorControls> (nullptr, h); }, true,
          "Pitch Generator", clefs },
    };
    for (const auto& c : cases)
    {
        // The fixture's shell is shared by the cases. Emptying its list lets the size check below
        // count this case's alert alone; alertsBefore goes back to 0 along with it.
        shell.alerts.clear();
        alertsBefore = 0;
        auto panel = c.make (host());
        // The sub-panels are reached through the concrete panel types, so each type is tried in
        // turn. The comma joins both assignments into the one statement that the if controls.
        GenClefsPanel* clefsPanel = nullptr;
        GenButtonPanel* buttons = nullptr;
        if (auto* p = dynamic_cast<PitchGeneratorControls*> (panel.get()))
            clefsPanel = &p->getClefsPanel(), buttons = &p->getButtonPanel();
        if (auto* p = dynamic_cast<IntervalGeneratorControls*> (panel.get()))
            clefsPanel = &p->getClefsPanel(), buttons = &p->getButtonPanel();
        if (auto* p = dynamic_cast<ChordGeneratorControls*> (panel.get()))
            clefsPanel = &p->getClefsPanel(), buttons = &p->getButtonPanel();
        ASSERT_NE (clefsPanel, nullptr);
        if (c.untickClefs)
            untickAllClefs (*clefsPanel);
        // 9 items and no clef in each measure both differ from the defaults (4 and on), so the
        // checks at the end of the loop would notice if an alert reset the panel.
        buttons->getItemsSlider().setValue (9.0);
        clefsPanel->getClefsEachMeasureToggle().setToggleState (false, juce::sendNotification);

        press (buttons->getGenerateButton());
        // Exactly one alert, also where both the clefs and the panel's own choice are missing.
        ASSERT_EQ (shell.alerts.size(), 1u) << c.title << ": " << c.message;
        EXPECT_EQ (shell.alerts[0].title, c.title);
        EXPECT_EQ (shell.alerts[0].message, c.message);
        EXPECT_EQ (shell.alerts[0].buttons, (std::vector<juce::String> { "Ok" }));
        // A failed validation must not leave a score behind in the window.
        EXPECT_EQ (received(), 0u);
        // The panel keeps its choices.
        EXPECT_EQ (clefsPanel->getClefs().empty(), c.untickClefs);
        EXPECT_EQ (buttons->getItems(), 9);
        EXPECT_FALSE (clefsPanel->getClefsEachMeasure());
    }
}

TEST_F (GeneratorPanels, GenerateOnANewPitchPanelInsertsFourMeasures)
{
    // The checks below accept any of several clefs and accidentals, so five runs, each with a new
    // panel, put more than one result to the test.
    for (int run = 0; run < 5; ++run)
    {
        PitchGeneratorControls panel (nullptr, host());
        // The window keeps the scores of earlier runs, so the increase is what counts, not the
        // total.
        const size_t before = received();
        press (panel.getButtonPanel().getGenerateButton());
        EXPECT_TRUE (shell.alerts.empty());
        ASSERT_EQ (received(), before + 1);
        const menc::Music& music = *shell.window->received.back();
        EXPECT_EQ (music.scoreInfo.title, "Pitches");
        EXPECT_EQ (music.staffCount, 1);
        // For the default of 4 items the letters without key and meter should read BCNCBNCBNCBNB:
        // four clefs, four notes and five barlines, the opening one included.
        const auto tokens = firstStaffTokens (music);
        // An opening barline, then four measures each opening with a clef; the graph puts a
        // measure's new clef in the column of the barline before it, ahead of the barline.
        EXPECT_EQ (withoutKeyAndMeter (tokens.letters), "BCN" + repeatedLetters ("CBN", 3) + "B") << tokens.letters;
        // Key and meter were left out of the comparison above, so their number is checked here:
        // one of each for the whole staff, not one per measure.
        EXPECT_EQ (std::count (tokens.letters.begin(), tokens.letters.end(), 'K'), 1);
        EXPECT_EQ (std::count (tokens.letters.begin(), tokens.letters.end(), 'M'), 1);
        ASSERT_EQ (tokens.clefs.size(), 4u);
        for (size_t i = 0; i < tokens.clefs.size(); ++i)
        {
            // The allowed clefs are the default ticks; tenor must not turn up.
            EXPECT_TRUE (tokens.clefs[i] == Clef::treble || tokens.clefs[i] == Clef::bass || tokens.clefs[i] == Clef::alto);
            // Neighbouring measures must differ in clef. The first has none before it, and i - 1
            // would wrap round for i = 0.
            if (i > 0)
            {
                EXPECT_NE (tokens.clefs[i], tokens.clefs[i - 1]);
            }
        }
        // Needed before back(), which is undefined on an empty vector.
        ASSERT_FALSE (tokens.barlines.empty());
        EXPECT_EQ (tokens.barlines.back(), Barline::finalDouble);
        for (size_t size : tokens.chordSizes)
            EXPECT_EQ (size, 1u);
        // Mode 1: each note flat, natural or sharp.
        const auto rows = graphtest::gridRows (music);
        // at() throws if the score has no staff row, where operator[] would be undefined.
        for (graph::Island* island : rows.at (0))
        {
            std::vector<graph::ChordToken*> chords;
            island->findAll (chords, graph::TokenLink, graph::forward, false);
            for (auto* chord : chords)
                for (auto* note : chord->noteNodes())
                {
                    // Singles are the default mode, so double sharps and double flats must not
                    // occur. The value is cast to int to make a failure message readable.
                    const auto accidental = note->pitch.accidental();
                    EXPECT_TRUE (accidental == Accidental::flat || accidental == Accidental::natural
                                 || accidental == Accidental::sharp) << (int) accidental;
                }
        }
    }
}

TEST_F (GeneratorPanels, GenerateUsesThePanelsChoices)
{
    // Chords: only "Mm" in third inversion, treble only, three items, one clef.
    ChordGeneratorControls chord (nullptr, host());
    // Ticking treble alone would not be enough, because bass and alto are ticked from the start;
    // all are cleared first.
    untickAllClefs (chord.getClefsPanel());
    chord.getClefsPanel().getClefToggle (0).setToggleState (true, juce::sendNotification);
    chord.getClefsPanel().getClefsEachMeasureToggle().setToggleState (false, juce::sendNotification);
    chord.getChordsPanel().getToggle (7, 3).setToggleState (true, juce::sendNotification);
    chord.getButtonPanel().getItemsSlider().setValue (3.0);
    press (chord.getButtonPanel().getGenerateButton());
    ASSERT_EQ (received(), 1u);
    {
        const auto& music = *shell.window->received.back();
        EXPECT_EQ (music.scoreInfo.title, "Chords");
        // With a single clef for the score the pattern is BCNBNBNB: opening barline and clef, then
        // a note and a barline for each of the three items.
        const auto tokens = firstStaffTokens (music);
        EXPECT_EQ (withoutKeyAndMeter (tokens.letters), "BC" + repeatedLetters ("NB", 3)) << tokens.letters;
        EXPECT_EQ (tokens.clefs, (std::vector<ClefCode> { Clef::treble }));
        // The chosen chord has four notes, so each of the three items must show four note nodes.
        EXPECT_EQ (tokens.chordSizes, (std::vector<size_t> { 4, 4, 4 }));
    }

    // Intervals on two staves: the graph has two staff rows.
    IntervalGeneratorControls interval (nullptr, host());
    interval.getIntervalsPanel().getPerfectToggle (7).setToggleState (true, juce::sendNotification); // P5
    // Raises the staffs from the default of 1. The clefs are left alone, as the default ticks
    // already make the choice valid.
    interval.getClefsPanel().getStaffsSlider().setValue (2.0);
    interval.getButtonPanel().getItemsSlider().setValue (6.0);
    press (interval.getButtonPanel().getGenerateButton());
    // The three panels share one window, so the total grows to 1, 2 and 3, and back() is the score
    // of the latest click.
    ASSERT_EQ (received(), 2u);
    {
        const auto& music = *shell.window->received.back();
        EXPECT_EQ (music.scoreInfo.title, "Intervals");
        EXPECT_EQ (music.staffCount, 2);
        const auto tokens = firstStaffTokens (music);
        // Just the top staff is read, so six 'N' there mean that each of the six items has a chord
        // on it.
        EXPECT_EQ (std::count (tokens.letters.begin(), tokens.letters.end(), 'N'), 6);
    }

    // Pitches with "None": every note natural.
    PitchGeneratorControls pitch (nullptr, host());
    pitch.getAccidentalsPanel().getNoneToggle().setToggleState (true, juce::sendNotification);
    // The largest number of items the slider allows, which gives the check for naturals the most
    // notes to work on.
    pitch.getButtonPanel().getItemsSlider().setValue (20.0);
    press (pitch.getButtonPanel().getGenerateButton());
    ASSERT_EQ (received(), 3u);
    const auto rows = graphtest::gridRows (*shell.window->received.back());
    int notes = 0;
    for (graph::Island* island : rows.at (0))
    {
        std::vector<graph::ChordToken*> chords;
        island->findAll (chords, graph::TokenLink, graph::forward, false);
        for (auto* c : chords)
            for (auto* note : c->noteNodes())
            {
                EXPECT_EQ (note->pitch.accidental(), Accidental::natural);
                // Counted so that the test cannot pass on an empty score, where the check inside
                // the loops would simply not run.
                ++notes;
            }
    }
    EXPECT_EQ (notes, 20);
    EXPECT_TRUE (shell.alerts.empty());
}

TEST_F (GeneratorPanels, GenerateDoesNothingWhileTheWindowRefusesInsertions)
{
    // A window that refuses (caret in a text box or question, a dialog open, no document
    // view, a student) and no window at all: no score and no alert, valid choices or not.
    struct Case
    {
        // Both flags are combined freely. Without a window there is nothing to allow the insertion
        // later, so the second half of the loop runs for the window cases alone.
        bool window;
        bool validChoices;
    };
    for (const Case c : { Case { true, true }, Case { true, false }, Case { false, true }, Case { false, false } })
    {
        // Each case has a shell and a manager of its own, so that a case without a window really
        // has none. The shell is declared before the manager and the panel, which hold on to it,
        // and is therefore destroyed after them.
        generatortest::PanelTestShell otherShell;
        DocumentManager otherManager (otherShell, DocumentServices {});
        if (c.window)
        {
            // The window has to be made through the manager before otherShell.window is used on
            // the next line.
            otherManager.getOrCreateMainWindow();
            otherShell.window->allows = false;
        }
        IntervalGeneratorControls panel (nullptr, GeneratorHost { &otherManager, &otherShell, nullptr });
        // One ticked interval is enough for valid choices, because three clefs are ticked by
        // default.
        if (c.validChoices)
            panel.getIntervalsPanel().getImperfectToggle (5).setToggleState (true, juce::sendNotification);
        EXPECT_FALSE (panel.canGenerate());
        // Waits until the click has come through. Otherwise the empty lists below could merely
        // mean that the click had not been handled yet.
        EXPECT_TRUE (clickAndWaitForTheClick (panel.getButtonPanel().getGenerateButton()));
        // Empty even for invalid choices: permission to insert is asked before the choices are
        // validated, so a refused click stays silent.
        EXPECT_TRUE (otherShell.alerts.empty());
        if (c.window)
        {
            EXPECT_TRUE (otherShell.window->received.empty());
            // Once the window allows insertions again the same panel inserts.
            otherShell.window->allows = true;
            // The answer is worked out anew for each call; the panel does not remember the earlier
            // refusal.
            EXPECT_TRUE (panel.canGenerate());
            panel.generate();
            // Now validation runs as usual: valid choices give one score and no alert, invalid
            // ones no score and one alert.
            EXPECT_EQ (otherShell.window->received.size(), c.validChoices ? 1u : 0u);
            EXPECT_EQ (otherShell.alerts.size(), c.validChoices ? 0u : 1u);
        }
    }
}

TEST_F (GeneratorPanels, APanelMadeAnewShowsTheDefaults)
{
    registerGeneratorPanels (getPanelFactories(), [this] { return host(); });
    {
        // The inner block destroys this edit panel together with its changed controls before the
        // second one is built. Any value that survives would have to come from shared state.
        EditPanel edit (nullptr);
        auto* panel = dynamic_cast<IntervalGeneratorControls*> (edit.findControlPanel ("IntervalGeneratorControls"));
        ASSERT_NE (panel, nullptr);
        untickAllClefs (panel->getClefsPanel());
        panel->getClefsPanel().getStaffsSlider().setValue (2.0);
        panel->getClefsPanel().getClefsEachMeasureToggle().setToggleState (false, juce::sendNotification);
        panel->getAccidentalsPanel().getDoublesToggle().setToggleState (true, juce::sendNotification);
        panel->getIntervalsPanel().getPerfectToggle (4).setToggleState (true, juce::sendNotification);
        panel->getButtonPanel().getItemsSlider().setValue (12.0);
    }
    EditPanel edit (nullptr);
    auto* panel = dynamic_cast<IntervalGeneratorControls*> (edit.findControlPanel ("IntervalGeneratorControls"));
    ASSERT_NE (panel, nullptr);
    // Each value checked from here on was changed above: the staffs were 2, the accidental mode 2
    // and the items 12, so a setting carried over would be seen.
    EXPECT_EQ (panel->getClefsPanel().getClefs(), (std::vector<ClefCode> { Clef::treble, Clef::bass, Clef::alto }));
    EXPECT_EQ (panel->getClefsPanel().getStaffs(), 1);
    EXPECT_TRUE (panel->getClefsPanel().getClefsEachMeasure());
    EXPECT_EQ (panel->getAccidentalsPanel().getMode(), 1);
    EXPECT_TRUE (panel->getIntervalsPanel().getIntervals().empty());
    EXPECT_EQ (panel->getButtonPanel().getItems(), 4);
}

TEST_F (GeneratorPanels, AccidentalGlyphsComeFromTheMusicFont)
{
    // Declared before the panels that get its address, so it is destroyed after them.
    TextResourceSet fonts;
    // Without the font files the glyph checks say nothing, so the test stops here if loading
    // fails.
    ASSERT_TRUE (fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)).wasOk());
    GenAccidentalsPanel with (true, &fonts);
    GenAccidentalsPanel without (true, nullptr);
    EXPECT_TRUE (with.hasGlyphs());
    EXPECT_FALSE (without.hasGlyphs());
    // Drawn beside the toggles: the picture right of each toggle is not empty with glyphs.
    const auto inkRightOf = [] (GenAccidentalsPanel& panel, juce::Component& toggle, int width)
    {
        panel.setBounds (0, 0, 240, 24);
        // The image starts fully transparent, so a pixel with alpha above 0 must have been drawn.
        juce::Image image (juce::Image::ARGB, 240, 24, true);
        juce::Graphics g (image);
        // Calls the panel's own paint alone. Child components are not drawn this way, so the
        // toggles cannot add to the count.
        panel.paint (g);
        int ink = 0;
        // Looks at a strip of the given width beside the toggle, cut off at the image's edge. For
        // a toggle ending at 184 and a width of 52 it covers x = 184 to 235.
        for (int x = toggle.getRight(); x < std::min (240, toggle.getRight() + width); ++x)
            for (int y = 0; y < 24; ++y)
                ink += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return ink;
    };
    EXPECT_GT (inkRightOf (with, with.getSinglesToggle(), 28), 0);
    EXPECT_GT (inkRightOf (with, with.getDoublesToggle(), 52), 0);
    // The counterpart without fonts: no ink at all, which shows that the pixels counted above come
    // from the glyphs.
    EXPECT_EQ (inkRightOf (without, without.getSinglesToggle(), 28), 0);
}

TEST_F (GeneratorPanels, TheChordPanelDrawnInTheEditPanel)
{
    TextResourceSet fonts;
    ASSERT_TRUE (fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)).wasOk());
    // The lambda refers to the local fonts, so the factory may be called only while this test is
    // running.
    registerGeneratorPanels (getPanelFactories(), [this, &fonts] { return GeneratorHost { &manager, &shell, &fonts }; });
    EditPanel edit (nullptr);
    // The chord panel's rows need 32 + 48 + 16 + 32 + 24 + 16 + 32 + 264 + 24 + 60 = 548. A height
    // of 640 leaves 92 for the title above them; much less, and "Generate" at the bottom would be
    // cut off.
    edit.setSize (EditPanel::panelWidth, 640);
    auto* panel = dynamic_cast<ChordGeneratorControls*> (edit.showControlPanel ("ChordGeneratorControls"));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (edit.getTitle(), "Chord Generator");
    // One chord completes the choices, as the clefs have defaults.
    panel->getChordsPanel().getToggle (2, 0).setToggleState (true, juce::sendNotification);
    press (panel->getButtonPanel().getGenerateButton());
    EXPECT_TRUE (shell.alerts.empty());
    ASSERT_EQ (received(), 1u);
    EXPECT_EQ (shell.window->received.back()->scoreInfo.title, "Chords");

    // Every row lies inside the panel, the button panel's "Generate" inside the edit panel.
    const auto generate = edit.getLocalArea (&panel->getButtonPanel().getGenerateButton(),
                                             panel->getButtonPanel().getGenerateButton().getLocalBounds());
    // The button's rectangle was converted to the edit panel's coordinates above; its own bounds
    // are relative to the button panel and could not be compared here.
    EXPECT_TRUE (edit.getLocalBounds().contains (generate)) << generate.toString();
    // The snapshot is made on each run, so the whole drawing path is exercised even when no
    // picture is saved. The file is written only if the environment variable is set.
    const auto snapshot = edit.createComponentSnapshot (edit.getLocalBounds());
    EXPECT_EQ (snapshot.getBounds(), edit.getLocalBounds());
    if (const char* dir = std::getenv ("VELTRANA_SCREENSHOT_DIR"))
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("chord-generator.png"));
        // A juce::FileOutputStream on an existing file starts at its end. Going back to 0 and
        // truncating replaces an older picture instead of appending to it.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (snapshot, out);
    }
}

// The pitch panel in the edit panel of a real window: shown by its identifier, "Generate"
// clicked, the score handed to the main window.
TEST (GeneratorPanelsWindow, GenerateFromTheEditPanelOfARealWindow)
{
    // Skips before any global state is touched.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
    // Marks the process as a standalone application, so that the framework installs its X
    // error handlers (a bare Xvfb has no window manager).
    const auto previousInstance = juce::JUCEApplicationBase::createInstance;
    // JUCE treats the process as an application when this pointer is not null; the function itself
    // may return null. It must be set before the GUI is initialised below, and the old value is
    // put back at the end.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    {
        // First in the block, so it is destroyed last: window, panels and manager are gone before
        // JUCE's GUI is shut down.
        juce::ScopedJuceInitialiser_GUI gui;
        generatortest::PanelTestShell shell;
        DocumentManager manager (shell, DocumentServices {});
        manager.getOrCreateMainWindow();
        TextResourceSet fonts;
        ASSERT_TRUE (fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)).wasOk());
        registerGeneratorPanels (getPanelFactories(), [&] { return GeneratorHost { &manager, &shell, &fonts }; });

        juce::DocumentWindow window ("Generators", juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
        window.setUsingNativeTitleBar (true);
        auto edit = std::make_unique<EditPanel> (nullptr);
        // Sized before it goes into the window, which takes its size from the content. 480 is
        // ample for the pitch panel, whose rows end at 236.
        edit->setSize (EditPanel::panelWidth, 480);
        // The window takes ownership on the next line, so a plain pointer is kept for the checks;
        // it stays valid as long as the window holds the panel.
        auto* editPanel = edit.get();
        window.setContentOwned (edit.release(), true);
        window.setVisible (true);
        // The registered lambda refers to locals of this block, so it is removed from the global
        // registry. The edit panel is already built and can still show its panels.
        getPanelFactories().clear();

        auto* panel = dynamic_cast<PitchGeneratorControls*> (editPanel->showControlPanel ("PitchGeneratorControls"));
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (window.isOnDesktop());
        // True only if the panel, all its parents and the window are visible, which the tests
        // without a window cannot check.
        EXPECT_TRUE (panel->isShowing());
        EXPECT_EQ (editPanel->getTitle(), "Pitch Generator");
        auto& generate = panel->getButtonPanel().getGenerateButton();
        EXPECT_TRUE (generate.isShowing());
        EXPECT_TRUE (editPanel->getLocalBounds().contains (editPanel->getLocalArea (&generate, generate.getLocalBounds())));

        // The click goes through the real window's component tree, and the call returns before the
        // results are read below.
        EXPECT_TRUE (clickAndWaitForTheClick (generate));
        EXPECT_TRUE (shell.alerts.empty());
        ASSERT_EQ (shell.window->received.size(), 1u);
        EXPECT_EQ (shell.window->received.front()->scoreInfo.title, "Pitches");

        if (const char* dir = std::getenv ("VELTRANA_SCREENSHOT_DIR"))
        {
            const auto snapshot = window.createComponentSnapshot (window.getLocalBounds());
            juce::FileOutputStream out (juce::File (dir).getChildFile ("pitch-generator.png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (snapshot, out);
        }
    }
    // Runs after the inner block has closed, so the GUI is already shut down when the earlier
    // value returns.
    juce::JUCEApplicationBase::createInstance = previousInstance;
}
