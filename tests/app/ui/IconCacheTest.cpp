/*
 * Checks how icon pictures become tinted drawables, and how buttons and glyphs built in the same
 * way get their colours and sizes. Nothing is rendered: fillsOf walks a drawable's component tree
 * and reduces it to the set of its fill colours, which the tests compare with the expected tint.
 * Each test gets a fresh cache from the fixture, which matters because the first request for an id
 * fixes that icon's colour for the cache's lifetime. Button images are made from a cached icon, so
 * one test also checks that the cached original keeps its own colour.
 */
#include "app/ui/ButtonImages.h"
#include "app/ui/IconCache.h"
#include "app/ui/IconPictures.h"
#include "app/ui/ShellColours.h"
#include "layout/FontSource.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The fill colours of every path of a drawable.
void collectFills (const juce::Component& drawable, std::multiset<juce::uint32>& fills)
{
    // Only shapes carry a fill. Other drawables, such as composites, add nothing themselves, but
    // their children are still visited.
    if (auto* shape = dynamic_cast<const juce::DrawableShape*> (&drawable))
        fills.insert (shape->getFill().colour.getARGB());
    for (auto* child : drawable.getChildren())
        collectFills (*child, fills);
}

// Repeated colours collapse, so an icon of three white paths gives just { white }. A null drawable
// gives an empty set, so a missing button image fails the comparison instead of crashing the test.
std::set<juce::uint32> fillsOf (const juce::Drawable* drawable)
{
    std::multiset<juce::uint32> all;
    if (drawable != nullptr)
        collectFills (*drawable, all);
    return { all.begin(), all.end() };
}

struct IconCacheTest : ::testing::Test
{
    // Stands before the cache so that it is constructed first and destroyed last: drawables are
    // JUCE components and must not outlive the framework.
    juce::ScopedJuceInitialiser_GUI gui;
    IconCache cache;
};
} // namespace

TEST_F (IconCacheTest, EveryIdOfTheTableHasAPictureInItsBox)
{
    // These two ids lie inside the table's range but have no picture, so a null result is right
    // for them. The loop also runs two ids past each end, so -2, -1, lastIconId + 1 and lastIconId
    // + 2 must give null as well.
    const std::set<int> withoutPicture { 16, 24 };
    for (int id = -2; id <= lastIconId + 2; ++id)
    {
        const bool expected = id >= 0 && id <= lastIconId && withoutPicture.count (id) == 0;
        const auto* icon = cache.getIconDrawable (id, juce::Colours::white);
        // An assertion that stops the test, because the icon is dereferenced below for each id
        // that should have one.
        ASSERT_EQ (icon != nullptr, expected) << id;
        if (! expected)
            continue;

        // The keyword currentColor refers to a colour set outside the picture, which a drawable
        // parsed on its own does not have.
        const juce::String svg (getIconPicture (id));
        EXPECT_FALSE (svg.containsIgnoreCase ("currentColor")) << id;
        // The pictures are drawn in three box sizes: 1000 for id 25, 32 for ids 22, 23 and 26, and
        // 48 for the others. The checks below scale with the box, so the least width is 14.4 for a
        // box of 48 and 300 for one of 1000.
        const int box = id == 25 ? 1000 : (id == 22 || id == 23 || id == 26 ? 32 : 48);
        EXPECT_TRUE (svg.contains ("viewBox=\"0 0 " + juce::String (box) + " " + juce::String (box) + "\"")) << id;
        const auto bounds = icon->getDrawableBounds();
        EXPECT_GT (bounds.getWidth(), box * 0.3f) << id;
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, (float) box, (float) box).contains (bounds)) << id;
        // Tinted: no black is left (but in the always black stopwatch).
        if (id != IconCache::alwaysBlackIconId)
        {
            EXPECT_EQ (fillsOf (icon).count (juce::Colours::black.getARGB()), 0u) << id;
        }
    }
    // Ids 19 and 20 have the same picture text and differ only in how they are tinted, so there
    // are fewer texts than ids with a picture.
    EXPECT_EQ (getIconPictureTexts().size(), 24u);
    EXPECT_STREQ (getIconPicture (19), getIconPicture (20));
}

TEST_F (IconCacheTest, TheFirstRequestsColourStays)
{
    const auto* white = cache.getIconDrawable (2, juce::Colours::white);
    // The colour is not part of the lookup: asking for id 2 in red returns the very same drawable,
    // still white from the first request.
    const auto* again = cache.getIconDrawable (2, juce::Colours::red);
    EXPECT_EQ (white, again);
    EXPECT_EQ (fillsOf (again), (std::set<juce::uint32> { juce::Colours::white.getARGB() }));

    // A copy for the cover sheet's interface has the same look.
    auto copy = cache.getIcon (2, juce::Colours::blue);
    // The copy belongs to the caller and is a different object from the cached one. Its blue is
    // ignored too, since id 2 has already been tinted white.
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy.get(), white);
    EXPECT_EQ (fillsOf (copy.get()), fillsOf (white));
    EXPECT_EQ (cache.getIcon (16, juce::Colours::blue), nullptr);
}

TEST_F (IconCacheTest, TheCoverSheetsStopwatchIsAlwaysBlackAndOtherColoursStay)
{
    EXPECT_EQ (fillsOf (cache.getIconDrawable (19, juce::Colours::red)),
               (std::set<juce::uint32> { juce::Colours::black.getARGB() }));
    // Both ids draw the same stopwatch, yet 20 takes the requested red while 19 stays black.
    EXPECT_EQ (fillsOf (cache.getIconDrawable (20, juce::Colours::red)),
               (std::set<juce::uint32> { juce::Colours::red.getARGB() }));
    // The text-colour icon keeps its orchid bar, the background icon its yellow box.
    EXPECT_EQ (fillsOf (cache.getIconDrawable (11, juce::Colours::white)),
               (std::set<juce::uint32> { juce::Colours::white.getARGB(), juce::Colour (0xffda70d6).getARGB() }));
    // Two colours are expected because only part of the picture takes the tint; the yellow is a
    // fixed colour and survives it.
    EXPECT_EQ (fillsOf (cache.getIconDrawable (12, juce::Colours::white)),
               (std::set<juce::uint32> { juce::Colours::white.getARGB(), juce::Colour (0xffffff00).getARGB() }));
}

TEST_F (IconCacheTest, CrossButtonDarkensWhilePressed)
{
    const auto cross = makeCrossPath (20.0f);
    const auto box = cross.getBounds();
    // Strokes from 4 to 16; the 2.25 thickness reaches a little past the ends' corners.
    const float reach = 2.25f / 2.0f / std::sqrt (2.0f);
    // Each stroke runs diagonally, so the corners of its square end lie half the thickness, 1.125,
    // across the diagonal. Per axis that is 1.125 / 1.414 = 0.795, which puts the box at 3.205 to
    // 16.795.
    EXPECT_NEAR (box.getX(), 4.0f - reach, 1e-4f);
    EXPECT_NEAR (box.getRight(), 16.0f + reach, 1e-4f);
    EXPECT_NEAR (box.getY(), 4.0f - reach, 1e-4f);
    EXPECT_NEAR (box.getBottom(), 16.0f + reach, 1e-4f);
    // The centre and a point near the lower left end lie on the strokes. The point (10, 5) lies in
    // the gap between the upper arms, about 3.5 from either diagonal and so well outside the half
    // thickness of 1.125.
    EXPECT_TRUE (cross.contains (10.0f, 10.0f));
    EXPECT_TRUE (cross.contains (4.2f, 15.8f));
    EXPECT_FALSE (cross.contains (10.0f, 5.0f));

    juce::DrawableButton button ("close", juce::DrawableButton::ImageFitted);
    const auto colour = juce::Colour (200, 100, 40);
    makeButtonStateImages (button, 20.0f, colour);
    EXPECT_EQ (fillsOf (button.getNormalImage()), (std::set<juce::uint32> { colour.getARGB() }));
    EXPECT_EQ (fillsOf (button.getDownImage()), (std::set<juce::uint32> { colour.darker (0.25f).getARGB() }));
    EXPECT_EQ (button.getDownImage() != nullptr, true);
    EXPECT_EQ (button.getOverImage(), button.getNormalImage()); // no hover image of its own
    // The expected down colour above comes from the same darker call, so this separately proves
    // that the call really lowers the brightness of the chosen colour.
    EXPECT_LT (colour.darker (0.25f).getBrightness(), colour.getBrightness());
}

TEST_F (IconCacheTest, IconButtonsTakeTheirTintWhenHighlighted)
{
    const auto* icon = cache.getIconDrawable (3, juce::Colours::white);
    ASSERT_NE (icon, nullptr);
    struct Case
    {
        bool warning, highlighted;
        juce::Colour tint;
    };
    // The warning variant differs only while highlighted; otherwise both kinds of button stay
    // white.
    const Case cases[] { { false, false, juce::Colours::white }, { false, true, highlightTextColour },
                         { true, false, juce::Colours::white }, { true, true, warningIconColour } };
    for (const auto& c : cases)
    {
        juce::DrawableButton button ("icon", juce::DrawableButton::ImageFitted);
        if (c.warning)
            setWarningIconButtonImages (button, *icon, c.highlighted);
        else
            setIconButtonImages (button, *icon, c.highlighted);
        EXPECT_EQ (fillsOf (button.getNormalImage()), (std::set<juce::uint32> { c.tint.getARGB() }));
        // The pressed image is derived from the tint in use, not from the icon's white, so a
        // highlighted button also shows a visible change when pressed.
        EXPECT_EQ (fillsOf (button.getDownImage()), (std::set<juce::uint32> { c.tint.contrasting (0.2f).getARGB() }));
        EXPECT_EQ (button.getOverImage(), button.getNormalImage()); // no hover image of its own
    }
    // The cache's icon itself is left white.
    EXPECT_EQ (fillsOf (icon), (std::set<juce::uint32> { juce::Colours::white.getARGB() }));

    juce::DrawableButton chevron ("more", juce::DrawableButton::ImageFitted);
    makeChevronButtonImages (chevron, 20.0f);
    EXPECT_EQ (fillsOf (chevron.getNormalImage()), (std::set<juce::uint32> { juce::Colours::white.getARGB() }));
    // The chevron's pressed image uses a stronger contrast than the icon buttons, 0.25 instead of
    // 0.2.
    EXPECT_EQ (fillsOf (chevron.getDownImage()), (std::set<juce::uint32> { juce::Colours::white.contrasting (0.25f).getARGB() }));
}

TEST_F (IconCacheTest, GlyphDrawablesFillTheirSquare)
{
    TextResourceSet fonts;
    ASSERT_TRUE (fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)).wasOk());

    // U+F803 is the scale degree 3: a digit with a caret, from the scale-degree font.
    auto degree = makeGlyphDrawable (fonts, 0xf803, 30.0f, juce::Colours::green);
    // The expected outline is built by hand from the plain digit 3 of the scale-degree font. The
    // last argument of the fit keeps the proportions, so the glyph is not stretched to fill the 30
    // by 30 square.
    juce::Path expected;
    fonts.getTextFont (TextResources::scaleDegreeFont).getTypefacePtr()->getOutlineForGlyph ('3', expected);
    expected.applyTransform (expected.getTransformToScaleToFit (0, 0, 30, 30, true));
    EXPECT_EQ (degree->getPath().getBounds(), expected.getBounds());
    EXPECT_EQ (degree->getFill().colour, juce::Colours::green);
    EXPECT_EQ (degree->getStrokeFill().colour, juce::Colours::green);

    // Any other code point comes from the music text font (here a G clef).
    auto clef = makeGlyphDrawable (fonts, 0xe050, 30.0f, juce::Colours::black);
    const auto box = clef->getPath().getBounds();
    // A G clef is taller than it is wide, so the height is the side that reaches 30 and the width
    // stays within it. The tolerance absorbs rounding in the scaling.
    EXPECT_NEAR (box.getHeight(), 30.0f, 1e-3f);
    EXPECT_LE (box.getWidth(), 30.0f + 1e-3f);
    EXPECT_NE (box, degree->getPath().getBounds());
}
