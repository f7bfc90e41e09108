// Build-time tool: draws the two link icons that a document shows beside an element with an
// audio or a video link, as 40 x 40 pixel PNG images (dark grey shapes on a transparent
// ground, edges smoothed by 4 x 4 samples per pixel).
//
//   link-icon-painter audio|video <output.png>
//
// The audio icon is a loudspeaker with two sound waves, the video icon a film camera.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int size = 40;
constexpr int samples = 4;

using Shape = std::function<bool (double x, double y)>;

bool inPolygon (double x, double y, const std::vector<std::pair<double, double>>& points)
{
    bool inside = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    {
        const auto [xi, yi] = points[i];
        const auto [xj, yj] = points[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = ! inside;
    }
    return inside;
}

bool inRoundedRect (double x, double y, double left, double top, double right, double bottom, double r)
{
    if (x < left || x > right || y < top || y > bottom)
        return false;
    const double cx = std::clamp (x, left + r, right - r), cy = std::clamp (y, top + r, bottom - r);
    return std::hypot (x - cx, y - cy) <= r;
}

// A ring segment around (cx, cy) between the radii, within the angle either side of the
// positive x axis.
bool inArc (double x, double y, double cx, double cy, double inner, double outer, double halfAngle)
{
    const double d = std::hypot (x - cx, y - cy);
    return d >= inner && d <= outer && x > cx && std::abs (std::atan2 (y - cy, x - cx)) <= halfAngle;
}

Shape speaker()
{
    return [] (double x, double y)
    {
        return inPolygon (x, y, { { 5, 15 }, { 12, 15 }, { 21, 7 }, { 21, 33 }, { 12, 25 }, { 5, 25 } })
            || inArc (x, y, 20, 20, 5.5, 8.5, 0.8) || inArc (x, y, 20, 20, 11, 14, 0.8);
    };
}

Shape camera()
{
    return [] (double x, double y)
    {
        return inRoundedRect (x, y, 3, 11, 26, 30, 3)
            || inPolygon (x, y, { { 27, 20 }, { 37, 12 }, { 37, 29 } });
    };
}

bool writePng (const std::string& path, const std::vector<std::uint8_t>& rgba)
{
    FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        std::fclose (file);
        return false;
    }
    png_init_io (png, file);
    png_set_IHDR (png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    for (int row = 0; row < size; ++row)
        png_write_row (png, rgba.data() + size_t (row) * size * 4);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return std::fclose (file) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind == "--help")
    {
        std::printf ("usage: link-icon-painter audio|video <output.png>\n");
        return 0;
    }
    if (argc != 3 || (kind != "audio" && kind != "video"))
    {
        std::fprintf (stderr, "usage: link-icon-painter audio|video <output.png>\n");
        return 2;
    }

    const Shape shape = kind == "audio" ? speaker() : camera();
    std::vector<std::uint8_t> rgba (size_t (size) * size * 4, 0);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
        {
            int covered = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                    covered += shape (px + (sx + 0.5) / samples, py + (sy + 0.5) / samples) ? 1 : 0;
            auto* pixel = rgba.data() + (size_t (py) * size + size_t (px)) * 4;
            pixel[0] = pixel[1] = pixel[2] = 64;
            pixel[3] = std::uint8_t ((covered * 255 + samples * samples / 2) / (samples * samples));
        }

    if (! writePng (argv[2], rgba))
    {
        std::fprintf (stderr, "link-icon-painter: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
