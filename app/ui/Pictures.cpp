/*
 * Draws the application's small pictures in code, so that no image files are loaded for them. Each
 * picture function hands a hash code, a size and a drawing lambda to one shared helper, which runs
 * the lambda only when the framework's image cache has no picture under that code. The images
 * returned share their pixels with the cached ones, so callers must treat them as read-only.
 */
#include "app/ui/Pictures.h"

#include "app/ui/ShellColours.h"

namespace
{
// An image drawn once and kept in the framework's image cache under the hash code.
juce::Image cachedPicture (juce::int64 hashCode, int width, int height, bool opaque,
                           const std::function<void (juce::Graphics&, float, float)>& draw)
{
    // The hash code alone is the key: size and drawing are not compared, so a second picture using
    // the same code would get the first one's image.
    auto image = juce::ImageCache::getFromHashCode (hashCode);
    if (image.isValid())
        return image;
    // An opaque picture skips the clearing to transparent, so its lambda must paint every pixel.
    image = juce::Image (juce::Image::ARGB, width, height, ! opaque);
    {
        // The inner block ends the graphics context before the image goes into the cache, so any
        // pending drawing is finished by then.
        juce::Graphics g (image);
        draw (g, (float) width, (float) height);
    }
    juce::ImageCache::addImageToCache (image, hashCode);
    return image;
}

// These codes must differ from one another and from any other code used with the image cache in
// the program.
constexpr juce::int64 welcomeHash = 0x56656c7457656c31;
constexpr juce::int64 logoHash = 0x56656c744c6f6731;
constexpr juce::int64 acknowledgementHash = 0x56656c7441636b31;
constexpr juce::int64 busyHash = 0x56656c7442757331;

const juce::Colour logoBlue { 36, 92, 140 };
const juce::Colour logoTeal { 0, 150, 160 };
} // namespace

juce::Image getWelcomePicture()
{
    return cachedPicture (welcomeHash, 112, 112, false, [] (juce::Graphics& g, float w, float h)
    {
        const juce::Rectangle<float> frame (6.0f, 10.0f, w - 12.0f, h - 20.0f);
        g.setColour (juce::Colours::white.withAlpha (0.92f));
        g.fillRoundedRectangle (frame, 8.0f);
        g.setColour (highlightTextColour);
        g.drawRoundedRectangle (frame, 8.0f, 3.0f);
        // The rows of the course list; the third is selected.
        for (int row = 0; row < 5; ++row)
        {
            // The frame is 100 × 92 at (6, 10), so the rows start at y = 22, 38, 54, 70 and 86.
            // The band of row 2 spans 50 to 64, centred on its dot (54 to 60), and is painted
            // first to lie beneath the dot and bar.
            const float y = frame.getY() + 12.0f + (float) row * 16.0f;
            if (row == 2)
            {
                g.setColour (highlightTextColour.withAlpha (0.6f));
                g.fillRoundedRectangle (frame.getX() + 6.0f, y - 4.0f, frame.getWidth() - 12.0f, 14.0f, 3.0f);
            }
            g.setColour (panelBackgroundColour);
            g.fillEllipse (frame.getX() + 12.0f, y, 6.0f, 6.0f);
            g.fillRoundedRectangle (frame.getX() + 24.0f, y + 1.0f, frame.getWidth() - (row % 2 == 0 ? 40.0f : 56.0f), 4.0f, 2.0f);
        }
    });
}

juce::Image getProductLogo()
{
    return cachedPicture (logoHash, productLogoWidth, productLogoHeight, false, [] (juce::Graphics& g, float w, float h)
    {
        // Five staff lines across the upper half.
        const float left = w * 0.08f, right = w * 0.92f, spacing = h * 0.055f, top = h * 0.14f;
        g.setColour (logoBlue.withAlpha (0.85f));
        for (int line = 0; line < 5; ++line)
            g.fillRect (left, top + (float) line * spacing - 4.0f, right - left, 8.0f);
        // A rising line of notes, each a tilted oval with a stem.
        const int notes = 6;
        for (int i = 0; i < notes; ++i)
        {
            const float x = left + (right - left) * (0.14f + 0.14f * (float) i);
            // Each note climbs half a spacing, from the bottom line (i = 0) to midway between the
            // second and third lines from the top (i = 5), less a fixed 8 pixels.
            const float y = top + spacing * (4.0f - 0.5f * (float) i) - 8.0f;
            juce::Path head;
            // The oval is built around the origin so that the rotation tilts it about its own
            // centre before it is moved into place.
            head.addEllipse (-spacing * 0.65f, -spacing * 0.45f, spacing * 1.3f, spacing * 0.9f);
            head.applyTransform (juce::AffineTransform::rotation (-0.35f).translated (x, y));
            g.setColour (i % 2 == 0 ? logoTeal : logoBlue);
            g.fillPath (head);
            g.fillRect (x + spacing * 0.52f, y - spacing * 3.2f, 10.0f, spacing * 3.2f);
        }
        // The name under the staff.
        g.setColour (logoBlue);
        g.setFont (juce::Font (h * 0.26f, juce::Font::bold));
        g.drawText ("Veltrana", juce::Rectangle<float> (0.0f, h * 0.52f, w, h * 0.3f), juce::Justification::centred, false);
        g.setColour (logoTeal);
        g.setFont (juce::Font (h * 0.07f, juce::Font::italic));
        g.drawText ("tonal music theory, taught and practised", juce::Rectangle<float> (0.0f, h * 0.82f, w, h * 0.1f),
                    juce::Justification::centred, false);
    });
}

const juce::StringArray& getAcknowledgedWorks()
{
    static const juce::StringArray works { "JUCE", "Xerces-C", "Boost", "Bravura", "Gentium Plus", "Gentium Basic", "DejaVu Sans" };
    return works;
}

juce::Image getAcknowledgementPicture()
{
    return cachedPicture (acknowledgementHash, 640, 64, true, [] (juce::Graphics& g, float w, float h)
    {
        g.fillAll (juce::Colours::white);
        g.setColour (logoBlue);
        g.setFont (juce::Font (h * 0.34f, juce::Font::italic));
        g.drawText ("With thanks to the free software we ship:", juce::Rectangle<float> (0.0f, 2.0f, w, h * 0.45f),
                    juce::Justification::centred, false);
        g.setColour (logoTeal);
        g.setFont (juce::Font (h * 0.32f, juce::Font::bold));
        // The names stay on one line, squeezed to no less than 0.6 of their width; the UTF-8
        // wrapper is needed because the separator, a middle dot, is not ASCII.
        g.drawFittedText (getAcknowledgedWorks().joinIntoString (juce::CharPointer_UTF8 (" \xc2\xb7 ")),
                          juce::Rectangle<float> (8.0f, h * 0.45f, w - 16.0f, h * 0.5f).toNearestInt(),
                          juce::Justification::centred, 1, 0.6f);
    });
}

juce::Image getBusyCursorImage()
{
    return cachedPicture (busyHash, 24, 24, false, [] (juce::Graphics& g, float w, float h)
    {
        const juce::Point<float> centre (w / 2.0f, h / 2.0f);
        for (int i = 0; i < 12; ++i)
        {
            const float angle = juce::MathConstants<float>::twoPi * (float) i / 12.0f;
            const auto at = centre.getPointOnCircumference (8.0f, angle);
            // Dividing by 11 takes the opacity from 0.25 at the top dot to 1.0 at the last, while
            // the angle divides by 12 so that the last dot stops 30 degrees short of the first.
            g.setColour (juce::Colours::black.withAlpha (0.25f + 0.75f * (float) i / 11.0f));
            g.fillEllipse (at.x - 2.0f, at.y - 2.0f, 4.0f, 4.0f);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.drawEllipse (at.x - 2.0f, at.y - 2.0f, 4.0f, 4.0f, 0.5f);
        }
    });
}
