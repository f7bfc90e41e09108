/*
 * Checks the random building blocks: a bag that deals its values in shuffled rounds, a bounded
 * number source, a weighted choice and a shuffle. Fixed seeds make the runs repeatable, so the
 * statistical checks use wide margins around the expected counts. The bag keeps its state between
 * draws, and the tests rely on a new bag starting at the beginning of a round.
 */
#include "generators/RandomChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

// With a single value a repeat cannot be avoided, so avoidRepeat has to give way instead of
// searching for another value.
TEST (ShuffleBagDealing, BagOfOneAlwaysDealsZero)
{
    for (const bool avoidRepeat : { false, true })
    {
        ShuffleBag bag (1, 7);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ (bag.draw (avoidRepeat), 0);
    }
}

// A count of zero or less leaves no values, and draw must then return 0 without reading from the
// list.
TEST (ShuffleBagDealing, EmptyAndNegativeBagsDealZero)
{
    for (const int n : { 0, -3 })
    {
        ShuffleBag bag (n, 11);
        EXPECT_TRUE (bag.values.empty());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (bag.draw (true), 0);
    }
}

// A round of two values ends after every second draw, so avoiding repeats at the boundaries means
// strict alternation.
TEST (ShuffleBagDealing, TwoValuesWithAvoidRepeatNeverRepeatAcrossRounds)
{
    for (juce::int64 seed = 1; seed <= 40; ++seed)
    {
        ShuffleBag bag (2, seed);
        int previous = bag.draw (true);
        for (int i = 0; i < 200; ++i)
        {
            const int next = bag.draw (true);
            ASSERT_NE (next, previous) << "seed " << seed << " draw " << i;
            previous = next;
        }
    }
}

TEST (ShuffleBagDealing, WithoutAvoidRepeatTwoValuesSometimesRepeatAtARoundBoundary)
{
    // Fresh random orders per round: over many rounds a round starts with the value that
    // ended the previous one.
    ShuffleBag bag (2, 5);
    int previous = bag.draw (false), repeats = 0;
    for (int i = 0; i < 400; ++i)
    {
        const int next = bag.draw (false);
        repeats += next == previous ? 1 : 0;
        previous = next;
    }
    // The 400 comparisons cross 200 round boundaries, and about half of them should repeat, so
    // around 100 is expected and 20 is a loose lower bound.
    EXPECT_GT (repeats, 20);
}

TEST (ShuffleBagDealing, EveryRoundDealsEachValueOnceInAFreshOrder)
{
    for (const int n : { 3, 5, 8 })
    {
        ShuffleBag bag (n, 1234 + n);
        std::set<std::vector<int>> orders;
        for (int round = 0; round < 30; ++round)
        {
            std::vector<int> dealt;
            for (int i = 0; i < n; ++i)
                dealt.push_back (bag.draw (true));
            // The order is stored before sorting, because sorting erases the difference between
            // rounds.
            orders.insert (dealt);
            std::sort (dealt.begin(), dealt.end());
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (dealt[static_cast<size_t> (i)], i) << "n " << n << " round " << round;
        }
        // Three values have just six orders, which keeps this bound low.
        EXPECT_GT (orders.size(), 3u) << "n " << n;
    }
}

// Draws from the three bags are interleaved, so a random state shared between bags would make a
// and b differ.
TEST (ShuffleBagDealing, TheSameSeedDealsTheSameSequence)
{
    ShuffleBag a (6, 99), b (6, 99), c (6, 100);
    std::vector<int> da, db, dc;
    for (int i = 0; i < 60; ++i)
    {
        da.push_back (a.draw (true));
        db.push_back (b.draw (true));
        dc.push_back (c.draw (true));
    }
    EXPECT_EQ (da, db);
    EXPECT_NE (da, dc);
}

TEST (ShuffleBagDealing, GivenValuesAreDealt)
{
    ShuffleBag bag (std::vector<int> { 4, 9, 2 }, 3);
    std::vector<int> dealt { bag.draw (true), bag.draw (true), bag.draw (true) };
    std::sort (dealt.begin(), dealt.end());
    EXPECT_EQ (dealt, (std::vector<int> { 2, 4, 9 }));
}

// The bound is exclusive: nextInt (4) gives 0 to 3, and nextDouble stays below 1.
TEST (RandomSourceDraws, NonPositiveBoundsGiveZeroAndOthersStayInRange)
{
    RandomSource random (42);
    EXPECT_EQ (random.nextInt (0), 0);
    EXPECT_EQ (random.nextInt (-5), 0);
    std::set<int> seen;
    for (int i = 0; i < 500; ++i)
    {
        const int v = random.nextInt (4);
        ASSERT_GE (v, 0);
        ASSERT_LT (v, 4);
        seen.insert (v);
        const double d = random.nextDouble();
        ASSERT_GE (d, 0.0);
        ASSERT_LT (d, 1.0);
    }
    EXPECT_EQ (seen.size(), 4u);
}

TEST (WeightedChoiceDraws, OneValueAlwaysComesBackWhateverItsWeight)
{
    for (const double weight : { 0.25, 1.0, 7.0 })
    {
        WeightedChoice choice ({ 17 }, { weight }, 8);
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ (choice.draw(), 17);
    }
}

// The weights add up to 2.25, so -2 should get 0.25 / 2.25, or 5000 of the 45000 draws, and the
// others 20000 each.
TEST (WeightedChoiceDraws, FrequenciesFollowTheWeightsThatNeedNotSumToOne)
{
    WeightedChoice choice ({ -2, -1, 0 }, { 0.25, 1.0, 1.0 }, 2024);
    // The running totals are scaled to end at 1, so a draw below 1 falls inside one of the ranges.
    EXPECT_DOUBLE_EQ (choice.cumulative.back(), 1.0);
    std::map<int, int> counts;
    const int draws = 45000;
    for (int i = 0; i < draws; ++i)
        ++counts[choice.draw()];
    EXPECT_EQ (counts.size(), 3u);
    EXPECT_NEAR (counts[-2] / double (draws), 0.25 / 2.25, 0.01);
    EXPECT_NEAR (counts[-1] / double (draws), 1.0 / 2.25, 0.01);
    EXPECT_NEAR (counts[0] / double (draws), 1.0 / 2.25, 0.01);
}

TEST (ShuffleFunction, IsAPermutation)
{
    RandomSource random (77);
    std::vector<int> values { 5, 6, 7, 8, 9, 10, 11 };
    shuffle (values, random);
    std::vector<int> sorted = values;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_EQ (sorted, (std::vector<int> { 5, 6, 7, 8, 9, 10, 11 }));
    std::vector<int> empty;
    shuffle (empty, random);
    EXPECT_TRUE (empty.empty());
}
