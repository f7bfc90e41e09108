#pragma once

#include <vector>

// An icon picture compiled into the program: the SVG file's name without its extension and
// its text.
struct IconPictureText
{
    const char* name;
    const char* svg;
};

// Every icon picture, sorted by name.
const std::vector<IconPictureText>& getIconPictureTexts();

// The name of the picture of an icon id; null for an id without a picture (16, 24 and ids
// outside 0 to 26).
const char* getIconPictureName (int id) noexcept;

// The SVG text of an icon id; null for an id without a picture.
const char* getIconPicture (int id) noexcept;

inline constexpr int lastIconId = 26;
