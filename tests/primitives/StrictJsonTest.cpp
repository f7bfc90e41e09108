#include "primitives/StrictJson.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// An object of `count` members named k0, k1 ..., or of one name `count` times over.
std::string objectOfMembers (int count, bool distinct)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? "," : "") + std::string ("\"k") + (distinct ? std::to_string (i) : "") + "\":" + std::to_string (i);
    return text + "}";
}
} // namespace

TEST (StrictJson, DistinctMemberNamesAreBounded)
{
    struct Case
    {
        std::string text;
        bool read;
    };
    StrictJsonLimits limits;
    limits.maxNames = 100;
    const Case cases[] = {
        { objectOfMembers (100, true), true },
        { objectOfMembers (101, true), false },
        // Names again count once, in the same object or in others.
        { objectOfMembers (5000, false), true },
        { "[" + objectOfMembers (100, true) + "," + objectOfMembers (100, true) + "]", true },
        { "[" + objectOfMembers (100, true) + ",{\"other\":1}]", false },
    };
    for (const auto& c : cases)
    {
        juce::var value;
        const auto result = parseStrictJson (c.text.data(), c.text.size(), value, limits);
        EXPECT_EQ (result.wasOk(), c.read) << c.text.substr (0, 40);
        if (c.read)
            EXPECT_FALSE (value.isVoid());
        else
        {
            EXPECT_TRUE (value.isVoid());
            EXPECT_TRUE (result.getErrorMessage().contains ("more than 100 distinct member names")) << result.getErrorMessage();
        }
    }
    juce::var last;
    const auto text = objectOfMembers (100, true);
    ASSERT_TRUE (parseStrictJson (text.data(), text.size(), last, limits).wasOk());
    EXPECT_EQ (int (last.getProperty ("k99", -1)), 99);
    EXPECT_EQ (last.getDynamicObject()->getProperties().size(), 100);
}

TEST (StrictJson, DefaultLimitReadsAThousandNames)
{
    juce::var value;
    const auto text = objectOfMembers (1000, true);
    EXPECT_TRUE (parseStrictJson (text.data(), text.size(), value).wasOk());
    const auto over = objectOfMembers (int (StrictJsonLimits().maxNames) + 1, true);
    EXPECT_TRUE (parseStrictJson (over.data(), over.size(), value).failed());
}
