/*
 * Checks a painter that draws vector paths and named images through a JUCE graphics context, and
 * the accessors that read an element's look from a value tree. Canvas ties a painter to an image,
 * so a test can draw and then read single pixels back. Transforms go onto a stack that Revert
 * pops, and the painter's destructor looks at what is left, so scopes and call order matter here.
 * Printed messages are checked by capturing stdout around the code that prints. The last test
 * compares a whole image with one drawn by direct JUCE calls.
 */
#include "primitives/ElementStyle.h"
#include "primitives/Painter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A painter over an image: one drawing unit (inch) is 100 pixels, y = 0 at the bottom.
struct Canvas
{
    // The image starts out cleared to transparent, so an alpha of 0 at a pixel later means that
    // nothing was drawn there.
    explicit Canvas (int w = 400, int h = 400) : image (juce::Image::ARGB, w, h, true), graphics (image)
    {
        // The height is what flips y: drawing point (x, y) lands on pixel (100x, 400 - 100y) at
        // the default size.
        painter.width = float (w);
        painter.height = float (h);
    }

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    // The declaration order matters: the graphics context is built on the image and the painter on
    // the context, and destruction runs the other way round.
    juce::Image image;
    juce::Graphics graphics;
    bbs::painters::JUCE painter { graphics };
};

// The corners run counter-clockwise from the lower left, in drawing units with y up.
VectorPath square (float x0, float y0, float side)
{
    VectorPath path;
    path.addPolygon ({ { x0, y0 }, { x0 + side, y0 }, { x0 + side, y0 + side }, { x0, y0 + side } }, Affine());
    return path;
}

const ColourRGBA red (1.0f, 0.0f, 0.0f);
const ColourRGBA blue (0.0f, 0.0f, 1.0f);
} // namespace

TEST (PainterTest, DeviceMappingPutsInchesIntoLayoutUnitsWithYDown)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics graphics (image);
    bbs::painters::JUCE painter (graphics);
    painter.originX = 10.0f;
    painter.originY = 20.0f;
    painter.height = 500.0f;
    float x = 1.0f, y = 1.0f;
    // x = 10 + 1 * 100 = 110, and y = 20 + 500 - 1 * 100 = 420.
    painter.deviceTransform (Affine()).transformPoint (x, y);
    EXPECT_FLOAT_EQ (x, 110.0f);
    EXPECT_FLOAT_EQ (y, 420.0f);

    // The drawing transform applies before the device mapping.
    x = 1.0f, y = 1.0f;
    // The point first moves to (1.5, 0), which maps to x = 10 + 150 and y = 20 + 500.
    painter.deviceTransform (Affine::translation (0.5f, -1.0f)).transformPoint (x, y);
    EXPECT_FLOAT_EQ (x, 160.0f);
    EXPECT_FLOAT_EQ (y, 520.0f);
}

TEST (PainterTest, LaterTransformsApplyFirst)
{
    Canvas canvas;
    // The point (1, 1) is first scaled to (2, 2) and then moved to (3, 2). Applied in the order of
    // the calls it would end at (4, 2).
    canvas.painter.Transform (Affine::translation (1.0f, 0.0f));
    canvas.painter.Transform (Affine::scale (2.0f));
    EXPECT_TRUE (canvas.painter.currentTransform.apply ({ 1.0f, 1.0f }).equals (3.0f, 2.0f));

    // A small square around (1, 1) lands around drawing point (3, 2): pixel (300, 200).
    canvas.painter.SetProperties ({ ColourRGBA (0.0f, 0.0f, 0.0f, 0.0f), red, 0.0f });
    // The square ends up covering pixels 290 to 310 across and 190 to 210 down, so (150, 300)
    // stays untouched.
    canvas.painter.DrawPath (square (0.95f, 0.95f, 0.1f));
    EXPECT_EQ (canvas.at (300, 200), juce::Colours::red);
    EXPECT_EQ (canvas.at (150, 300).getAlpha(), 0);

    // Two calls to Transform need two levels reverted to get back to the identity.
    canvas.painter.Revert (2);
    EXPECT_TRUE (canvas.painter.currentTransform.apply ({ 1.0f, 1.0f }).equals (1.0f, 1.0f));
}

TEST (PainterTest, AFreshPainterDrawsNothing)
{
    Canvas canvas;
    // The square covers the whole canvas, so a painter with a visible default fill would show at
    // the sampled pixels.
    canvas.painter.DrawPath (square (0.0f, 0.0f, 4.0f));
    for (int y = 0; y < 400; y += 50)
        for (int x = 0; x < 400; x += 50)
            EXPECT_EQ (canvas.at (x, y).getAlpha(), 0);
}

TEST (PainterTest, StrokeWidthFollowsTheTransformScale)
{
    // The width is multiplied by the scale and divided by sqrt(2): 100 * 1 / 1.4142 = 70.71. The
    // negative y scale of the flip doesn't change it.
    EXPECT_NEAR (bbs::painters::JUCE::deviceStrokeWidth (juce::AffineTransform::scale (100.0f, -100.0f), 1.0f),
                 70.71f, 0.01f);
    // Twice the scale with half the width gives the same result.
    EXPECT_NEAR (bbs::painters::JUCE::deviceStrokeWidth (juce::AffineTransform::scale (200.0f, -200.0f), 0.5f),
                 70.71f, 0.01f);
}

TEST (PainterTest, FillComesBeforeTheOutline)
{
    Canvas canvas;
    // A 2-inch square from (1, 1) with an outline 0.2 / sqrt(2) * 100 = 14 pixels wide.
    canvas.painter.SetProperties ({ blue, red, 0.2f });
    // The left edge lies at pixel 100 and the outline is centred on it, reaching from about 93 to
    // 107.
    canvas.painter.DrawPath (square (1.0f, 1.0f, 2.0f));
    EXPECT_EQ (canvas.at (200, 200), juce::Colours::red);    // inside
    // This pixel also lies within the fill, so it is blue only if the outline is painted after the
    // fill.
    EXPECT_EQ (canvas.at (103, 200), juce::Colours::blue);   // on the left edge, inner side
    EXPECT_EQ (canvas.at (97, 200), juce::Colours::blue);    // on the left edge, outer side
    EXPECT_EQ (canvas.at (85, 200).getAlpha(), 0);           // beyond the outline
}

TEST (PainterTest, RevertNeverRemovesTheBaseAndTheDestructorReportsImbalance)
{
    {
        Canvas canvas;
        canvas.painter.Transform (Affine::scale (3.0f));
        // Asking for more levels than were pushed stops at the base entry, which still holds the
        // identity.
        canvas.painter.Revert (5);
        EXPECT_EQ (canvas.painter.stackDepth(), 1);
        EXPECT_TRUE (canvas.painter.currentTransform.apply ({ 2.0f, 5.0f }).equals (2.0f, 5.0f));
        // Capturing starts inside the scope so that it is already active when the closing brace
        // destroys the painter. The text is fetched after the scope for the same reason.
        testing::internal::CaptureStdout();
    }
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");

    {
        Canvas canvas;
        // This transform is left on the stack on purpose, to make the destructor print its
        // warning.
        canvas.painter.Transform (Affine::translation (1.0f, 1.0f));
        testing::internal::CaptureStdout();
    }
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "Warning: transformation stack incorrectly collapsed.Did you use Revert() for each transformation?");
}

namespace
{
// Stores what the painter reports while the page is being painted, since those values are gone
// once Paint returns.
struct RecordingPage : bbs::Page
{
    void paint (bbs::Painter& painter, bbs::Portfolio&) override
    {
        seenIndex = painter.pageIndex;
        drawn = painter.Draw ("logo", 1.0f, 1.0f);
        missing = painter.Draw ("other", 1.0f, 1.0f);
    }

    // The starting values are ones a successful run can't leave behind, so a paint that never
    // happens fails the checks. -2 also differs from the -1 that the painter holds outside Paint.
    std::int32_t seenIndex = -2;
    bool drawn = false;
    bool missing = true;
};
} // namespace

TEST (PainterTest, ImagesAreDrawnOnlyDuringPaint)
{
    Canvas canvas;
    testing::internal::CaptureStdout();
    // No Paint is running, so the call returns false and prints a message instead of drawing.
    EXPECT_FALSE (canvas.painter.Draw ("logo", 1.0f, 1.0f));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Draw() 1\n");

    bbs::painters::JUCE::Image logo;
    logo.name = "logo";
    logo.image = juce::Image (juce::Image::ARGB, 4, 4, true);
    logo.image.clear (logo.image.getBounds(), juce::Colours::green);
    // This one has a matching name but is the base image type, which carries no JUCE image here
    // for the painter to draw.
    bbs::Image plain;
    plain.name = "other";

    RecordingPage first, second;
    bbs::Portfolio portfolio;
    portfolio.pages.add (&first);
    portfolio.pages.add (&second);
    portfolio.images.add (&plain);
    portfolio.images.add (&logo);

    bbs::painters::JUCE::Properties properties;
    properties.graphics = &canvas.graphics;
    // Copying a juce::Image shares its pixels, so this refers to the same surface that
    // canvas.graphics draws on.
    properties.canvas = canvas.image;
    // Page indices count from 0, so 1 selects the second page and the first must stay unpainted.
    properties.pageIndex = 1;

    // Anything printed while painting is captured and dropped, as this test makes no claim about
    // it.
    testing::internal::CaptureStdout();
    canvas.painter.Paint (&portfolio, &properties);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (second.seenIndex, 1);
    EXPECT_EQ (first.seenIndex, -2);
    EXPECT_TRUE (second.drawn);
    EXPECT_FALSE (second.missing);   // named "other" but not a framework image
    // The index is set only for the length of the Paint call and falls back to -1 afterwards.
    EXPECT_EQ (canvas.painter.pageIndex, -1);
    // The image fills the unit square at the bottom left: pixels (0..100, 300..400).
    EXPECT_EQ (canvas.at (50, 350), juce::Colours::green);
    EXPECT_EQ (canvas.at (150, 350).getAlpha(), 0);
}

TEST (ElementStyleTest, AccessorsReadTheirPropertyOrDefault)
{
    // A tree without properties makes each accessor return its default.
    const juce::ValueTree empty ("Element");
    EXPECT_EQ (Element::getFontSize (empty), 12.0f);
    EXPECT_EQ (Element::getCharacter (empty), 0);
    EXPECT_EQ (Element::getTextColor (empty).getARGB(), 0xFF000000u);
    EXPECT_EQ (Element::getBackColor (empty).getARGB(), 0x00FFFFFFu);
    EXPECT_EQ (Element::getJustification (empty), 0);
    EXPECT_EQ (Element::getColumnsPerLine (empty), 1);
    EXPECT_EQ (Element::getYAdjustment (empty), 0.0f);
    EXPECT_EQ (Element::getY (empty), 0.0f);
    EXPECT_EQ (Element::getBorderColor (empty).getARGB(), 0xFFD3D3D3u);
    // getColor and getTextColor read the same "color" property but differ in their defaults:
    // opaque white here, opaque black for text.
    EXPECT_EQ (Element::getColor (empty).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (Element::getLayout (empty), 1);
    EXPECT_TRUE (Element::hasNoStudentId (empty));
    EXPECT_TRUE (Element::studentIdFlag (empty));
    EXPECT_FALSE (Element::clickDataEquals (empty, "x"));

    juce::ValueTree set ("Element");
    // The colours are stored as 64-bit integers because a value such as 0x80112233 is too large
    // for a signed 32-bit one.
    set.setProperty ("fontSize", 18.5, nullptr)
        .setProperty ("character", 0x263A, nullptr)
        .setProperty ("color", juce::int64 (0x80112233), nullptr)
        .setProperty ("backColor", juce::int64 (0xFF445566), nullptr)
        .setProperty ("justification", 2, nullptr)
        .setProperty ("columnsPerLine", 3, nullptr)
        .setProperty ("clickData", "link", nullptr)
        .setProperty ("y", 4.25, nullptr)
        .setProperty ("studentID", false, nullptr)
        .setProperty ("borderColor", juce::int64 (0xFF000000), nullptr)
        .setProperty ("layout", 0, nullptr);
    EXPECT_EQ (Element::getFontSize (set), 18.5f);
    EXPECT_EQ (Element::getCharacter (set), 0x263A);
    EXPECT_EQ (Element::getTextColor (set).getARGB(), 0x80112233u);
    EXPECT_EQ (Element::getColor (set).getARGB(), 0x80112233u);
    EXPECT_EQ (Element::getBackColor (set).getARGB(), 0xFF445566u);
    EXPECT_EQ (Element::getJustification (set), 2);
    EXPECT_EQ (Element::getColumnsPerLine (set), 3);
    EXPECT_TRUE (Element::clickDataEquals (set, "link"));
    EXPECT_EQ (Element::getY (set), 4.25f);
    // The property is present and holds false. That changes the answer of hasNoStudentId, while
    // studentIdFlag still gives true.
    EXPECT_FALSE (Element::hasNoStudentId (set));
    EXPECT_TRUE (Element::studentIdFlag (set));
    EXPECT_EQ (Element::getBorderColor (set).getARGB(), 0xFF000000u);
    EXPECT_EQ (Element::getLayout (set), 0);

    juce::UndoManager undo;
    // The earlier properties were set without an undo manager, so undo() takes back this change
    // alone and the accessor returns to its default of 0.
    Element::setYAdjustment (set, 1.5f, &undo);
    EXPECT_EQ (Element::getYAdjustment (set), 1.5f);
    undo.undo();
    EXPECT_EQ (Element::getYAdjustment (set), 0.0f);
}

TEST (ElementStyleTest, TextFontChoiceAndImageLookup)
{
    // With true, font 0 becomes 1; with false, font 1 becomes 0. Font 5 passes through unchanged.
    EXPECT_EQ (selectTextFont (0, true), std::make_pair (1, false));
    EXPECT_EQ (selectTextFont (1, false), std::make_pair (0, false));
    EXPECT_EQ (selectTextFont (0, false), std::make_pair (0, false));
    EXPECT_EQ (selectTextFont (5, true), std::make_pair (5, false));

    struct Table : DocumentImageTable
    {
        juce::Image imageNamed (const juce::String& name) const override
        {
            return name == "a" ? juce::Image (juce::Image::RGB, 2, 3, true) : juce::Image();
        }
    } table;
    // The height of 3 shows that the table's own image came back. An unknown name and a null table
    // both give an invalid image.
    EXPECT_EQ (findElementImage (&table, "a").getHeight(), 3);
    EXPECT_FALSE (findElementImage (&table, "b").isValid());
    EXPECT_FALSE (findElementImage (nullptr, "a").isValid());
}

// On a target much taller than what is drawn, each path is rasterised within its own bounds:
// fills and outlines (thin, sharp-cornered, curved), at the edges of the image too, under a
// scaled context, come out pixel for pixel as the framework draws them over the whole clip.
TEST (PainterTest, PathsOnATallTargetAreDrawnAsTheFrameworkDrawsThem)
{
    constexpr int w = 240, h = 3000;
    constexpr float scale = 1.5f;   // context units to pixels, as a page drawn at 150 dpi
    juce::Image drawn (juce::Image::RGB, w, h, true), expected (juce::Image::RGB, w, h, true);
    juce::Graphics g (drawn), reference (expected);
    for (juce::Graphics* each : { &g, &reference })
    {
        each->fillAll (juce::Colours::white);
        each->addTransform (juce::AffineTransform::scale (scale));
    }
    bbs::painters::JUCE painter (g);
    // The painter works in context units: 160 by 2000 of them, which is 1.6 by 20 inches. One inch
    // is 150 pixels on the image.
    painter.width = float (w) / scale;
    painter.height = float (h) / scale;

    VectorPath spike;   // a sharp corner, whose mitred outline reaches past the points
    spike.addPolygon ({ { 0.1f, 0.1f }, { 1.4f, 0.15f }, { 0.1f, 0.2f } }, Affine());
    VectorPath curve;
    curve.append (PathInstruction (Vec2 (0.0f, 0.0f), true));
    curve.append (PathInstruction (Vec2 (0.3f, 1.2f), Vec2 (1.1f, -0.8f), Vec2 (1.5f, 0.4f)));
    // The side is 0.004 * 150 = 0.6 pixels, so its ink is only partial coverage of a pixel.
    const VectorPath thin = square (0.0f, 0.0f, 0.004f);
    const VectorPath box = square (0.0f, 0.0f, 0.6f);

    struct Stroke
    {
        const VectorPath* path;
        bbs::PaintStyle style;
        Vec2 at;   // inches from the bottom left
    };
    const ColourRGBA black (0.0f, 0.0f, 0.0f), none (0.0f, 0.0f, 0.0f, 0.0f);
    const Stroke strokes[] = {
        { &box, { black, red, 0.02f }, { 0.2f, 0.1f } },
        { &spike, { black, blue, 0.05f }, { 0.1f, 5.0f } },
        { &curve, { blue, none, 0.01f }, { 0.05f, 10.0f } },
        { &thin, { none, black, 0.0f }, { 0.7f, 12.0f } },
        { &box, { red, black, 0.03f }, { 1.2f, 19.5f } },      // cut by the top edge
        { &spike, { red, none, 0.004f }, { -0.5f, 15.3f } },    // cut by the left edge
        { &curve, { black, none, 0.002f }, { 0.3f, 0.0f } },    // at the bottom edge
    };
    for (const Stroke& s : strokes)
    {
        painter.SetProperties (s.style);
        painter.translate (s.at);
        painter.DrawPath (*s.path);
        // The transform has to be read before Revert, while it is still the one DrawPath used.
        const juce::AffineTransform m = painter.deviceTransform (painter.currentTransform);
        painter.Revert();
        const juce::Path& p = s.path->frameworkPath();
        auto colour = [] (const ColourRGBA& c) { return juce::Colour::fromFloatRGBA (c.red, c.green, c.blue, c.alpha); };
        if (s.style.fillColour.alpha > 0.0f)
        {
            reference.setColour (colour (s.style.fillColour));
            // The reference follows the painter's order, fill before outline, and leaves out a
            // part whose colour has zero alpha.
            reference.fillPath (p, m);
        }
        if (s.style.strokeColour.alpha > 0.0f)
        {
            reference.setColour (colour (s.style.strokeColour));
            // JUCE applies the transform to the path before stroking it, so the thickness must
            // already be in context units.
            reference.strokePath (p, juce::PathStrokeType (bbs::painters::JUCE::deviceStrokeWidth (m, s.style.strokeWidth)), m);
        }
    }

    int differing = 0, inked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Mismatches are counted rather than checked one by one, which would report up to
            // 720,000 failures.
            differing += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            inked += expected.getPixelAt (x, y) != juce::Colours::white ? 1 : 0;
        }
    EXPECT_EQ (differing, 0);
    // Two blank images would also match, so this makes sure that the comparison had something to
    // compare.
    EXPECT_GT (inked, 2000);   // the cases drew ink
}
