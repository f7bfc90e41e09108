#pragma once

#include "layout/AreaBase.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

// The largest (or smallest) of one value over the placed children of a container, kept
// without rescanning them: the values with how often each occurs, in order, plus the last
// refreshed result. Each child remembers its entry in one of its tracker key slots.
//
// Most containers hold few distinct values (the glyphs of a row share a handful of ascents,
// often one): those stay in a short sorted list inside the tracker, without an allocation per
// child; past fewFlatValues distinct values they move into a tree.
class MaxTracker
{
public:
    explicit MaxTracker (int keySlot, bool minimum = false) : slot (keySlot), isMinimum (minimum) {}

    MaxTracker (MaxTracker&&) noexcept = default;
    MaxTracker& operator= (MaxTracker&&) noexcept = default;

    void insert (float& key, float value)
    {
        key = value;

        if (many != nullptr)
        {
            ++(*many)[value];
            return;
        }

        const auto it = std::lower_bound (few.begin(), few.end(), value, [] (const Entry& e, float v) { return e.first < v; });

        if (it != few.end() && ! (value < it->first))
        {
            ++it->second;
            return;
        }

        if (few.size() < fewFlatValues)
        {
            few.insert (it, { value, 1 });
            return;
        }

        many = std::make_unique<std::map<float, std::size_t>> (few.begin(), few.end());
        few.clear();
        ++(*many)[value];
    }

    void remove (float key)
    {
        if (many != nullptr)
        {
            if (auto it = many->find (key); it != many->end() && --it->second == 0)
                many->erase (it);
            return;
        }

        const auto it = std::lower_bound (few.begin(), few.end(), key, [] (const Entry& e, float v) { return e.first < v; });

        if (it != few.end() && ! (key < it->first) && --it->second == 0)
            few.erase (it);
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
        if (many != nullptr)
        {
            if (many->empty())
                return 0.0f;
            return isMinimum ? many->begin()->first : many->rbegin()->first;
        }

        if (few.empty())
            return 0.0f;
        return isMinimum ? few.front().first : few.back().first;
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
    bool isEmpty() const noexcept { return many != nullptr ? many->empty() : few.empty(); }

    static constexpr std::size_t fewFlatValues = 16;

private:
    using Entry = std::pair<float, std::size_t>;

    int slot;
    bool isMinimum;
    float result = 0.0f;
    boost::container::small_vector<Entry, 1> few;
    std::unique_ptr<std::map<float, std::size_t>> many;
};
