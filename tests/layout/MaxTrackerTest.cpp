#include "layout/MaxTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

// Random insertions, removals and updates of children's values, from a few distinct values (a
// row of one font size) to many (a page's bottoms): the tracker's largest or smallest value is
// the one of the values the children hold at every step, and it empties back to 0.
TEST (MaxTracker, FollowsTheExtremeOfTheValuesItsChildrenHold)
{
    struct Case
    {
        const char* name;
        bool minimum;
        int distinct;
    };
    for (const auto& c : { Case { "one value, largest", false, 1 }, Case { "a few values, largest", false, 5 },
                           Case { "many values, largest", false, 400 }, Case { "a few values, smallest", true, 3 },
                           Case { "many values, smallest", true, 200 } })
    {
        SCOPED_TRACE (c.name);
        std::mt19937 random (17);
        std::uniform_int_distribution<int> pickValue (0, c.distinct - 1), pickAction (0, 9);
        MaxTracker tracker (0, c.minimum);
        // The children: their keys (as the tracker stored them) and whether they are in.
        std::vector<float> keys (300, 0.0f);
        std::vector<bool> in (keys.size(), false);

        for (int step = 0; step < 4000; ++step)
        {
            const auto i = static_cast<std::size_t> (random() % keys.size());
            const float value = 1.5f * static_cast<float> (pickValue (random)) - 7.0f;

            if (! in[i])
            {
                tracker.insert (keys[i], value);
                in[i] = true;
            }
            else if (pickAction (random) < 3)
            {
                tracker.remove (keys[i]);
                in[i] = false;
            }
            else
            {
                tracker.update (keys[i], value);
            }

            std::vector<float> held;
            for (std::size_t k = 0; k < keys.size(); ++k)
                if (in[k])
                    held.push_back (keys[k]);

            const float expected = held.empty() ? 0.0f
                                   : c.minimum  ? *std::min_element (held.begin(), held.end())
                                                : *std::max_element (held.begin(), held.end());
            ASSERT_EQ (tracker.current(), expected) << "step " << step;
            ASSERT_EQ (tracker.isEmpty(), held.empty()) << "step " << step;
        }

        for (std::size_t k = 0; k < keys.size(); ++k)
            if (in[k])
                tracker.remove (keys[k]);
        EXPECT_TRUE (tracker.isEmpty());
        EXPECT_EQ (tracker.current(), 0.0f);
        tracker.refresh();
        EXPECT_EQ (tracker.getResult(), 0.0f);
    }
}
