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

// Each member is set by a walk of the members its object holds: the comparisons of names are
// counted, in all the objects of a text, and a text past the bound is refused, however few
// distinct names it uses.
TEST (StrictJson, ComparisonsOfMemberNamesAreBounded)
{
    StrictJsonLimits limits;
    limits.maxComparisons = 105; // an object of 15 members takes 0 + 1 + ... + 14
    struct Case
    {
        std::string text;
        bool read;
    };
    const Case cases[] = {
        { objectOfMembers (15, true), true },
        { objectOfMembers (16, true), false },
        // One name again and again: the object holds one member, each set compares it once.
        { objectOfMembers (106, false), true },
        { objectOfMembers (107, false), false },
        // Counted in all the objects of the text.
        { "[" + objectOfMembers (14, true) + "," + objectOfMembers (5, true) + "]", true },
        { "[" + objectOfMembers (14, true) + "," + objectOfMembers (6, true) + "]", false },
    };
    for (const auto& c : cases)
    {
        juce::var value;
        const auto result = parseStrictJson (c.text.data(), c.text.size(), value, limits);
        EXPECT_EQ (result.wasOk(), c.read) << c.text.substr (0, 60);
        if (! c.read)
        {
            EXPECT_TRUE (value.isVoid());
            EXPECT_TRUE (result.getErrorMessage().contains ("members that take more than 105 comparisons of their names to set"))
                << result.getErrorMessage();
        }
    }

    // By default an object of every distinct name a text may hold reads, and a reply of the
    // largest size that gives them again and again is refused early.
    juce::var value;
    const auto most = objectOfMembers (int (StrictJsonLimits().maxNames), true);
    EXPECT_TRUE (parseStrictJson (most.data(), most.size(), value).wasOk());
    std::string again = most.substr (0, most.size() - 1);
    while (again.size() < 8u * 1024 * 1024)
        again += "," + most.substr (1, most.size() - 2);
    again += "}";
    const auto refused = parseStrictJson (again.data(), again.size(), value);
    ASSERT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("comparisons of their names")) << refused.getErrorMessage();
}
