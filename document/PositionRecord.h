#pragma once

#include <cstdint>

class DocumentNotation;

// A system of a notation element as the page layout shows it: its index among the
// element's systems, its edges on the page (1/100 inch) and its neighbours in the area tree.
class NotationSystemArea
{
public:
    virtual ~NotationSystemArea() = default;
    virtual int getSystemIndex() const = 0;
    virtual float getLeft() const = 0;
    virtual float getBottom() const = 0;
    // The previous and next areas of the area tree; null at either end.
    virtual NotationSystemArea* getPreviousArea() const = 0;
    virtual NotationSystemArea* getNextArea() const = 0;
    // The element the area shows.
    virtual DocumentNotation* getElement() const = 0;
};

// A pointer or keyboard event over a score, as the document view passes it on.
struct PositionRecord
{
    enum Kind : std::int32_t
    {
        pressed = 0,
        released = 1,
        dragged = 3,
        characterTyped = 7,
        keyPressed = 8
    };

    enum Key : std::int32_t
    {
        tabKey = 9,
        leftKey = 65573,
        upKey = 65574,
        rightKey = 65575,
        downKey = 65576
    };

    enum Modifier : std::int32_t
    {
        shiftModifier = 1,
        controlModifier = 2,
        altModifier = 4,
        commandModifier = 8,
        leftButtonModifier = 16,
        middleButtonModifier = 32,
        rightButtonModifier = 64
    };

    std::int32_t x = 0, y = 0; // 1/100 inch: from the area's left, upwards from its bottom
    std::int32_t kind = pressed;
    std::int32_t key = 0;
    std::int32_t modifiers = 0;
    NotationSystemArea* area = nullptr;
};
