/*
 * Tests GapBuffer mainly in two ways. The first makes random edits to a buffer and to a plain
 * std::vector side by side and compares both after each step, by iteration, indexing and iterator
 * arithmetic. The second fills a buffer with an element type that counts its moves, then checks
 * what an edit costs and how many elements stand in part 0 and part 1, which shows where the gap
 * is. That count is one static number, so tests set it to zero right before the edits they
 * measure.
 */
#include "document/GapBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <memory>
#include <random>
#include <vector>

// The element is move-only, so neither iterator type may depend on copying elements. A missing
// operator stops the compile instead of failing a test.
static_assert (std::random_access_iterator<GapBuffer<std::unique_ptr<int>>::iterator>);
static_assert (std::random_access_iterator<GapBuffer<std::unique_ptr<int>>::const_iterator>);

namespace
{
// Every element value ever made is unique, so a lost, duplicated or reordered element shows.
template <typename Buffer>
std::vector<int> contentsOf (const Buffer& buffer)
{
    std::vector<int> values;

    for (const auto& element : buffer)
        values.push_back (*element);

    return values;
}

// Being no template, this overload wins for the reference vector. A GapBuffer goes to the template
// above, which reads it through const iterators.
std::vector<int> contentsOf (const std::vector<std::unique_ptr<int>>& vector)
{
    std::vector<int> values;

    for (const auto& element : vector)
        values.push_back (*element);

    return values;
}

// Checks every way of reading the buffer against the reference: forward and backward
// iteration, indexing, iterator arithmetic and differences.
template <typename Buffer>
void expectSameSequence (Buffer& buffer, const std::vector<std::unique_ptr<int>>& reference)
{
    const auto expected = contentsOf (reference);
    const auto n = static_cast<std::ptrdiff_t> (expected.size());

    // The sizes come first: ASSERT_EQ leaves the function on a mismatch, so the indexing below
    // can't run past the shorter sequence.
    ASSERT_EQ (buffer.size(), expected.size());
    ASSERT_EQ (contentsOf (buffer), expected);
    ASSERT_EQ (buffer.end() - buffer.begin(), n);
    ASSERT_EQ (buffer.begin() - buffer.end(), -n);
    ASSERT_EQ (buffer.begin() + n, buffer.end());
    ASSERT_EQ (buffer.end() - n, buffer.begin());

    // Steps back before reading, since end() has no element: with three elements it reads index 2,
    // 1, 0 and then equals begin().
    std::vector<int> backwards;
    for (auto it = buffer.end(); it != buffer.begin();)
        backwards.push_back (**--it);
    ASSERT_EQ (backwards, std::vector<int> (expected.rbegin(), expected.rend()));

    for (std::ptrdiff_t i = 0; i < n; ++i)
    {
        ASSERT_EQ (*buffer[static_cast<std::size_t> (i)], expected[static_cast<std::size_t> (i)]) << i;
        // Reaches each position from both ends: with n = 5 and i = 2, begin() + 2 must equal end()
        // - 3.
        const auto it = buffer.begin() + i;
        ASSERT_EQ (it - buffer.begin(), i);
        ASSERT_EQ (buffer.end() - it, n - i);
        ASSERT_EQ ((buffer.end() - (n - i)), it);
        ASSERT_TRUE (it < buffer.end());
    }
}

// Takes 400 random steps on Buffer and on a vector that serves as the model. The caller gives the
// seed, so a failing run can be repeated with the same steps.
template <typename Buffer>
void runDifferential (unsigned seed)
{
    std::mt19937 random (seed);
    Buffer buffer;
    std::vector<std::unique_ptr<int>> reference;
    int nextValue = 0;

    // Both bounds are inclusive, so pick (0, size) can give the end position, and gives 0 for an
    // empty buffer.
    auto pick = [&random] (std::size_t lowest, std::size_t highest)
    { return std::uniform_int_distribution<std::size_t> (lowest, highest) (random); };

    for (int step = 0; step < 400; ++step)
    {
        const auto size = reference.size();
        const auto at = pick (0, size);
        const auto where = static_cast<std::ptrdiff_t> (at);

        switch (pick (0, 5))
        {
            case 0:
            {
                const int value = nextValue++;
                auto result = buffer.insert (buffer.begin() + where, std::make_unique<int> (value));
                reference.insert (reference.begin() + where, std::make_unique<int> (value));
                ASSERT_EQ (result - buffer.begin(), where);
                ASSERT_EQ (**result, value);
                break;
            }
            case 1:
            {
                std::vector<std::unique_ptr<int>> run, copy;
                // A count of 0 is wanted too, as the empty range. Only the second line advances
                // nextValue, so run and copy hold equal values in separate objects.
                for (auto count = pick (0, 6); count > 0; --count)
                {
                    run.push_back (std::make_unique<int> (nextValue));
                    copy.push_back (std::make_unique<int> (nextValue++));
                }
                // The buffer gets plain iterators and must still move out of run, as the null
                // check below demands. The vector needs move iterators, because unique_ptr can't
                // be copied.
                auto result = buffer.insert (buffer.begin() + where, run.begin(), run.end());
                reference.insert (reference.begin() + where, std::make_move_iterator (copy.begin()),
                                  std::make_move_iterator (copy.end()));
                ASSERT_EQ (result - buffer.begin(), where);
                for (const auto& moved : run)
                    ASSERT_EQ (moved, nullptr);
                break;
            }
            case 2:
            {
                // Erases 0 to 8 elements without passing the end: with size 10 and at 5, last lies
                // in 5 to 10.
                const auto last = pick (at, std::min (size, at + 8));
                auto result = buffer.erase (buffer.begin() + where, buffer.begin() + static_cast<std::ptrdiff_t> (last));
                reference.erase (reference.begin() + where, reference.begin() + static_cast<std::ptrdiff_t> (last));
                ASSERT_EQ (result - buffer.begin(), where);
                // reference has already shrunk here, so equality means the tail was erased and
                // result has no element to read. Otherwise index at holds the element that
                // followed the range.
                if (at == reference.size())
                {
                    ASSERT_EQ (result, buffer.end());
                }
                else
                {
                    ASSERT_EQ (**result, *reference[at]);
                }
                break;
            }
            case 3:
            {
                const int value = nextValue++;
                auto result = buffer.push_back (std::make_unique<int> (value));
                reference.push_back (std::make_unique<int> (value));
                ASSERT_EQ (**result, value);
                ASSERT_EQ (result + 1, buffer.end());
                break;
            }
            case 4:
            {
                const int value = nextValue++;
                auto result = buffer.emplace_back (new int (value));
                reference.push_back (std::make_unique<int> (value));
                ASSERT_EQ (**result, value);
                break;
            }
            default:
            {
                // Walk from one random position to another, in both directions.
                const auto to = static_cast<std::ptrdiff_t> (pick (0, size));
                // The step is negative when the target lies in front: going from 7 to 2 adds -5.
                auto it = buffer.begin() + where;
                it += to - where;
                ASSERT_EQ (it - buffer.begin(), to);
                break;
            }
        }

        expectSameSequence (buffer, reference);
    }
}

// An element that counts how often any element was moved.
struct Counted
{
    // One number for all objects, whichever buffer holds them. Set-up may add to it as well, hence
    // the resets after it.
    static inline int moves = 0;

    // Not counted, so a temporary passed to insert costs only its move into the buffer.
    explicit Counted (int v) : value (v) {}
    Counted (Counted&& other) noexcept : value (other.value) { ++moves; }
    Counted& operator= (Counted&& other) noexcept
    {
        value = other.value;
        ++moves;
        return *this;
    }
    Counted (const Counted&) = delete;
    Counted& operator= (const Counted&) = delete;

    int value;
};

std::vector<int> valuesOf (const GapBuffer<Counted>& buffer)
{
    std::vector<int> values;
    for (const auto& element : buffer)
        values.push_back (element.value);
    return values;
}

// Appends only, so each value equals its index and all elements lie in part 0.
GapBuffer<Counted> bufferOf (int count)
{
    GapBuffer<Counted> buffer;
    for (int i = 0; i < count; ++i)
        buffer.emplace_back (i);
    return buffer;
}
} // namespace

TEST (GapBuffer, BehavesLikeAVectorWhereverTheGapStands)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);
        runDifferential<GapBuffer<std::unique_ptr<int>>> (seed);
    }
}

TEST (GapBuffer, BehavesLikeAVectorWithSeveralGaps)
{
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        SCOPED_TRACE (seed);
        runDifferential<GapBuffer<std::unique_ptr<int>, 3>> (seed);
    }
}

TEST (GapBuffer, NewBufferIsEmpty)
{
    GapBuffer<std::unique_ptr<int>> buffer;
    EXPECT_EQ (buffer.size(), 0u);
    EXPECT_TRUE (buffer.begin() == buffer.end());
    EXPECT_TRUE (std::as_const (buffer).begin() == std::as_const (buffer).end());
}

TEST (GapBuffer, InsertingAtTheBeginMovesPartZeroBehindTheGap)
{
    auto buffer = bufferOf (5); // all in part 0
    ASSERT_EQ (buffer.getPartSize (0), 5u);

    Counted::moves = 0;
    // The exact total also limits growth: if storage has to grow here, each old element may still
    // move only once.
    auto first = buffer.insert (buffer.begin(), Counted (100));
    EXPECT_EQ (Counted::moves, 5 + 1); // every old element once, the new one once
    EXPECT_EQ (buffer.getPartSize (0), 1u);
    EXPECT_EQ (buffer.getPartSize (1), 5u);
    EXPECT_EQ (first->value, 100);

    // A second insertion directly behind the first moves nothing but the new element.
    Counted::moves = 0;
    auto second = buffer.insert (first + 1, Counted (101));
    EXPECT_EQ (Counted::moves, 1);
    EXPECT_EQ (second - buffer.begin(), 1);
    EXPECT_EQ (valuesOf (buffer), (std::vector<int> { 100, 101, 0, 1, 2, 3, 4 }));
}

TEST (GapBuffer, AppendingMovesPartOneInFrontOfTheGapOnce)
{
    auto buffer = bufferOf (4);
    buffer.insert (buffer.begin(), Counted (-1)); // now part 0 = {-1}, part 1 = {0..3}

    // Appending needs the gap behind all elements, so the four in part 1 cross it first. The next
    // append finds the gap already there.
    Counted::moves = 0;
    buffer.push_back (Counted (9));
    EXPECT_EQ (Counted::moves, 4 + 1);
    EXPECT_EQ (buffer.getPartSize (1), 0u);

    Counted::moves = 0;
    buffer.push_back (Counted (10));
    EXPECT_EQ (Counted::moves, 1);
    EXPECT_EQ (valuesOf (buffer), (std::vector<int> { -1, 0, 1, 2, 3, 9, 10 }));
}

TEST (GapBuffer, GapMovesOnlyTheElementsBetweenOldAndNewPosition)
{
    struct Case
    {
        int gapAt, editAt, expectedMoves;
    };

    const Case cases[] = {
        { 10, 10, 0 }, { 10, 7, 3 }, { 3, 7, 4 }, { 0, 10, 10 }, { 10, 0, 10 }, { 5, 6, 1 },
    };

    for (const auto& c : cases)
    {
        auto buffer = bufferOf (10);
        buffer.erase (buffer.begin() + c.gapAt, buffer.begin() + c.gapAt); // place the gap
        ASSERT_EQ (buffer.getPartSize (0), static_cast<std::size_t> (c.gapAt));

        Counted::moves = 0;
        // Erases one element, or an empty range at index 10, where none is left. From 3 to 7,
        // elements 3 to 6 cross the gap, which makes four moves. From 10 to 7, elements 7 to 9
        // cross, including the one being erased.
        buffer.erase (buffer.begin() + c.editAt, buffer.begin() + c.editAt + (c.editAt < 10 ? 1 : 0));
        EXPECT_EQ (Counted::moves, c.expectedMoves) << c.gapAt << " -> " << c.editAt;
        EXPECT_EQ (buffer.getPartSize (0), static_cast<std::size_t> (c.editAt));
    }
}

TEST (GapBuffer, TypingAndDeletingForwardAtOnePlaceMoveNothing)
{
    auto buffer = bufferOf (20);
    auto caret = buffer.insert (buffer.begin() + 10, Counted (100));

    Counted::moves = 0;
    for (int i = 1; i <= 5; ++i)
        caret = buffer.insert (caret + 1, Counted (100 + i));
    EXPECT_EQ (Counted::moves, 5);

    Counted::moves = 0;
    // The buffer now reads 0 to 9, 100 to 105, 10 to 19, so next stands on 10. Erasing 10, 11 and
    // 12 leaves 13 there and 26 - 3 = 23 elements.
    auto next = caret + 1;
    for (int i = 0; i < 3; ++i)
        next = buffer.erase (next, next + 1);
    EXPECT_EQ (Counted::moves, 0);
    EXPECT_EQ (next->value, 13);
    EXPECT_EQ (buffer.size(), 23u);
}

// An empty erase still brings the gap to its position, as the size of part 0 shows. Other tests
// here use this to place the gap.
TEST (GapBuffer, ErasingAnEmptyRangeRemovesNothingAndReturnsItsPosition)
{
    for (int at : { 0, 3, 6 })
    {
        auto buffer = bufferOf (6);
        auto result = buffer.erase (buffer.begin() + at, buffer.begin() + at);
        EXPECT_EQ (result - buffer.begin(), at);
        EXPECT_EQ (buffer.getPartSize (0), static_cast<std::size_t> (at));
        EXPECT_EQ (valuesOf (buffer), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    }
}

TEST (GapBuffer, ErasingTheLastElementsGivesTheEnd)
{
    auto buffer = bufferOf (6);
    buffer.insert (buffer.begin() + 2, Counted (50));
    auto result = buffer.erase (buffer.begin() + 4, buffer.end());
    EXPECT_TRUE (result == buffer.end());
    EXPECT_EQ (valuesOf (buffer), (std::vector<int> { 0, 1, 50, 2 }));
}

TEST (GapBuffer, IterationSkipsEmptyPartsWhereverTheGapStands)
{
    // Gap 0 leaves part 0 empty and gap 4 leaves part 1 empty; the values between split the
    // elements.
    for (int gap = 0; gap <= 4; ++gap)
    {
        auto buffer = bufferOf (4);
        buffer.erase (buffer.begin() + gap, buffer.begin() + gap);

        int count = 0;
        for (auto it = buffer.begin(); it != buffer.end(); ++it, ++count)
            EXPECT_EQ (it->value, count);
        EXPECT_EQ (count, 4);

        // The iterator at the gap reads the element behind it and equals begin() + gap.
        if (gap < 4)
        {
            // Gap 4 is left out because begin() + 4 is end(), which has no element.
            EXPECT_EQ ((buffer.begin() + gap)->value, gap);
        }
    }
}
