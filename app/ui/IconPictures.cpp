/*
 * Turns an icon id into a picture name through a fixed table, then searches the compiled-in texts
 * for that name, which lets two ids share one picture.
 */
#include "app/ui/IconPictures.h"

#include <array>
#include <cstring>

namespace
{
// By id; the two stopwatches share one picture.
constexpr std::array<const char*, lastIconId + 1> pictureNames {
    "cloud", "sort", "tick", "cogwheel", "bold", "italic", "align-left", "align-centre", "align-right",
    "plus", "minus", "text-colour", "text-background", "headphones", "film-strip", "edit", nullptr,
    "arrow-up", "arrow-down", "stopwatch", "stopwatch", "graduation-cap", "cloud-alert", "persons",
    nullptr, "page-break", "menu"
};
} // namespace

const char* getIconPictureName (int id) noexcept
{
    // The range is tested before the cast, which would turn a negative id into a huge index.
    return id >= 0 && id <= lastIconId ? pictureNames[size_t (id)] : nullptr;
}

const char* getIconPicture (int id) noexcept
{
    const char* name = getIconPictureName (id);
    if (name == nullptr)
        return nullptr;
    for (const auto& picture : getIconPictureTexts())
        if (std::strcmp (picture.name, name) == 0)
            return picture.svg;
    // A name with no matching text ends as null, just like an id without a name.
    return nullptr;
}
