#pragma once

#include "layout/AreaBase.h"

#include <set>

// The largest (or smallest) of one value over the placed children of a container, kept
// without rescanning them: a sorted multiset plus the last refreshed result. Each child
// remembers its entry in one of its tracker key slots.
class MaxTracker
{
public:
    explicit MaxTracker (int keySlot, bool minimum = false) : slot (keySlot), isMinimum (minimum) {}

    void insert (float& key, float value)
    {
        key = value;
        values.insert (value);
    }

    void remove (float key)
    {
        if (auto it = values.find (key); it != values.end())
            values.erase (it);
    }

    void update (float& key, float value)
    {
        if (value == key)
            return;

        remove (key);
        insert (key, value);
    }

    float current() const
    {
        if (values.empty())
            return 0.0f;
        return isMinimum ? *values.begin() : *values.rbegin();
    }

    // Recomputes the result; true when it changed.
    bool refresh()
    {
        const float now = current();
        const bool changed = now != result;
        result = now;
        return changed;
    }

    float getResult() const noexcept { return result; }
    int getSlot() const noexcept { return slot; }
    bool isEmpty() const noexcept { return values.empty(); }

private:
    int slot;
    bool isMinimum;
    std::multiset<float> values;
    float result = 0.0f;
};
