/*
 * Checks the array, list and reference-counted pointer of namespace prim through their public
 * calls. The array cases watch the block address returned by resize and data, which tells a
 * reallocation from a change inside the block. Most list cases repeat their edits on a std::vector
 * and compare by index, because the list keeps a remembered position that edits must leave in
 * step. The pointer cases pass in counters that the destructors raise, so a missing or repeated
 * destruction shows as a wrong number. The tests share no objects and can run in any order.
 */
#include "primitives/Array.h"
#include "primitives/List.h"
#include "primitives/Pointer.h"
#include "primitives/Utilities.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
} // namespace

// ---- prim::Array ------------------------------------------------------------------------

TEST (PrimArray, CapacityRule)
{
    struct Case
    {
        std::int32_t n, capacity;
    };
    // The capacity is the smallest power of two that holds n: 5 gives 8 and 1000 gives 1024.
    // Counts of zero or less give 0. So do counts above 1 << 30, because the next power, 1 << 31,
    // does not fit in std::int32_t.
    const Case cases[] = {
        { -5, 0 },           { 0, 0 },       { 1, 1 },       { 2, 2 },       { 3, 4 },
        { 4, 4 },            { 5, 8 },       { 8, 8 },       { 9, 16 },      { 1000, 1024 },
        { 1024, 1024 },      { 1025, 2048 }, { 1 << 30, 1 << 30 }, { (1 << 30) - 1, 1 << 30 },
        { (1 << 30) + 1, 0 }, { int32Max, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (prim::Array<int>::capacityFor (c.n), c.capacity) << "n = " << c.n;
}

TEST (PrimArray, ResizeReallocatesOnlyWhenTheCapacityChanges)
{
    prim::Array<std::int32_t> array;
    EXPECT_EQ (array.data(), nullptr);

    std::int32_t* block = array.resize (3);
    ASSERT_NE (block, nullptr);
    for (std::int32_t i = 0; i < 3; ++i)
        array[i] = i + 1;

    EXPECT_EQ (array.resize (4), block) << "3 and 4 share a block of 4";
    EXPECT_EQ (array[3], 0) << "a new element is default-made";
    array[3] = 4;

    // Five elements need a block of 8. The old block has to stay alive while its elements are
    // carried over, so the new address must differ from the old one.
    std::int32_t* moved = array.resize (5);
    ASSERT_NE (moved, nullptr);
    EXPECT_NE (moved, block);
    EXPECT_EQ (array.size(), 5);
    EXPECT_EQ (std::vector<std::int32_t> (array.begin(), array.end()), (std::vector<std::int32_t> { 1, 2, 3, 4, 0 }));

    EXPECT_EQ (array.resize (8), moved) << "5 to 8 stays in the block of 8";

    // Shrinking inside the block and growing again shows default elements, not old values.
    array[7] = 99;
    // The capacity for 6 is still 8, so neither call may move the block.
    EXPECT_EQ (array.resize (6), moved);
    EXPECT_EQ (array.resize (8), moved);
    EXPECT_EQ (array[7], 0);

    // Each pass first grows the array to 4, so that both counts are tried on an array that holds a
    // block.
    for (std::int32_t n : { 0, -3 })
    {
        array.resize (4);
        EXPECT_EQ (array.resize (n), nullptr);
        EXPECT_EQ (array.size(), 0);
        EXPECT_EQ (array.data(), nullptr);
    }
}

TEST (PrimArray, ACountBeyondTheCapacityRuleFailsAndKeepsTheContents)
{
    prim::Array<std::int32_t> array;
    for (std::int32_t i = 0; i < 5; ++i)
        ASSERT_TRUE (array.add (i * 10));
    const std::int32_t* block = array.data();

    // Null means refusal here, while for a count of zero it means an empty array; the size tells
    // the two apart, 5 here against 0 there. The capacity rule gives 0 for both counts, and resize
    // must not take that as a request to release the block.
    for (std::int32_t n : { (1 << 30) + 1, int32Max })
    {
        EXPECT_EQ (array.resize (n), nullptr) << n;
        EXPECT_EQ (array.size(), 5);
        EXPECT_EQ (array.data(), block);
        EXPECT_EQ (std::vector<std::int32_t> (array.begin(), array.end()), (std::vector<std::int32_t> { 0, 10, 20, 30, 40 }));
    }
}

#if ! defined(__SANITIZE_ADDRESS__)
// Compiled out when the sanitizer macro is defined, because the address sanitizer by default
// aborts on an oversized request instead of letting it return null.
TEST (PrimArray, AFailedAllocationKeepsTheContents)
{
    struct Megabyte
    {
        // At 1 << 20 bytes per element, the count 1 << 22 used below still passes the capacity
        // rule, so the refusal comes from the allocator and not from the rule.
        char bytes[1 << 20] {};
    };
    prim::Array<Megabyte> array;
    ASSERT_NE (array.resize (3), nullptr);
    array[1].bytes[7] = 42;
    const Megabyte* block = array.data();

    // Four terabytes: the allocation fails.
    EXPECT_EQ (array.resize (1 << 22), nullptr);
    EXPECT_EQ (array.size(), 3);
    EXPECT_EQ (array.data(), block);
    EXPECT_EQ (array[1].bytes[7], 42);
}
#endif

TEST (PrimArray, ElementsWithOwnershipSurviveMovesAndAreReleasedWhenDropped)
{
    // The use count reads as one for this variable plus one for each array element that still
    // holds a copy: 1 + 5 = 6 after the loop.
    auto shared = std::make_shared<int> (7);
    prim::Array<std::shared_ptr<int>> array;
    for (int i = 0; i < 5; ++i) // passes two reallocations
        array.add (shared);
    EXPECT_EQ (shared.use_count(), 6);

    array.resize (3); // same block of 4: the dropped elements are released
    EXPECT_EQ (shared.use_count(), 4);

    // The copy holds three more pointers: 4 + 3 = 7. Clearing it takes three away, and cutting the
    // original to one element takes two more, which leaves 2.
    prim::Array<std::shared_ptr<int>> copy (array);
    EXPECT_EQ (shared.use_count(), 7);
    copy.clear();
    array.resize (1);
    EXPECT_EQ (shared.use_count(), 2);
    EXPECT_EQ (*array[0], 7);

    // Strings of 40 characters do not fit the inline buffer of the common standard libraries, so
    // each owns heap memory, and an element released in both the old and the new block would be
    // freed twice.
    prim::Array<std::string> texts;
    for (int i = 0; i < 20; ++i)
        texts.add (std::string (40, char ('a' + i)));
    EXPECT_EQ (texts[19], std::string (40, 't'));
    prim::Array<std::string> taken (std::move (texts));
    // A moved-from array must be empty, not merely valid, so it is read here on purpose.
    EXPECT_EQ (texts.size(), 0);
    EXPECT_EQ (taken.size(), 20);
    EXPECT_TRUE (taken.contains (std::string (40, 'c')));
}

// The argument refers into the array's own block, so it would dangle if the block were released
// before the copy is taken. With a count of 4 the first add goes from capacity 4 to 8; with 6 both
// adds stay within 8.
TEST (PrimArray, AddingOneOfItsOwnElementsCopiesItBeforeTheBlockMoves)
{
    // Counts whose next element needs a new block, and counts that stay in their block.
    for (std::int32_t count : { 1, 2, 4, 8, 5, 6 })
    {
        SCOPED_TRACE (count);
        prim::Array<std::string> texts;
        for (std::int32_t i = 0; i < count; ++i)
            texts.add (std::string (32, char ('a' + i)));
        // These are separate copies, so the comparison does not depend on what the adds do to the
        // array.
        const std::string first = texts[0], last = texts.last();

        ASSERT_TRUE (texts.add (texts[0]));
        ASSERT_TRUE (texts.add (texts[count - 1]));
        EXPECT_EQ (texts[count], first);
        EXPECT_EQ (texts[count + 1], last);
    }
}

// ---- prim::List -------------------------------------------------------------------------

namespace
{
// The order matters because a lookup may start from where the previous one ended. A failed ASSERT
// leaves this helper but not the test that called it.
template <class T>
void expectSameElements (const prim::List<T>& list, const std::vector<T>& model, const std::vector<int>& order)
{
    ASSERT_EQ (list.size(), std::int32_t (model.size()));
    for (int i : order)
        ASSERT_EQ (list[i], model[std::size_t (i)]) << "index " << i;
}
} // namespace

TEST (PrimList, IndexingFindsTheRightElementInAnyAccessOrder)
{
    prim::List<int> list;
    std::vector<int> model;
    for (int i = 0; i < 1000; ++i)
    {
        list.add (i * 3);
        model.push_back (i * 3);
    }

    std::vector<int> forward, backward, random;
    for (int i = 0; i < 1000; ++i)
    {
        forward.push_back (i);
        backward.push_back (999 - i);
    }
    // The fixed seed repeats the same sequence in each run. The upper bound has to be exclusive,
    // since the numbers index 1000 elements.
    MwcRandom generator (7);
    for (int i = 0; i < 3000; ++i)
        random.push_back (generator.nextInt (0, 1000));

    // Steps to a neighbour alternate with long jumps, starting from the end, where the adds left
    // off.
    expectSameElements (list, model, { 999, 998, 0, 500, 250, 750, 1, 998 });
    expectSameElements (list, model, forward);
    expectSameElements (list, model, backward);
    expectSameElements (list, model, random);

    const prim::List<int>& constList = list;
    EXPECT_EQ (constList[600], 1800);
    EXPECT_EQ (constList[601], 1803);
}

TEST (PrimList, EditsKeepIndexingConsistent)
{
    prim::List<int> list;
    std::vector<int> model;
    for (int i = 0; i < 10; ++i)
    {
        list.add (i);
        model.push_back (i);
    }

    // Removing the last element leaves the remembered position at the end; appending must
    // keep that position's index in step.
    list.remove (9);
    model.pop_back();
    // append returns a reference to the new element, which the assignment then fills.
    list.append() = 90;
    model.push_back (90);
    EXPECT_EQ (list[9], 90);
    EXPECT_EQ (list[8], 8);

    // Removing in the middle remembers the follower at the removed index.
    list.remove (4);
    model.erase (model.begin() + 4);
    EXPECT_EQ (list[4], 5);
    expectSameElements (list, model, { 3, 5, 4, 8, 0 });

    list.add (-1);
    model.push_back (-1);
    expectSameElements (list, model, { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 });

    // Copies index independently of the original.
    prim::List<int> copy (list);
    copy[2] = 1000;
    EXPECT_EQ (list[2], 2);
    EXPECT_EQ (copy[2], 1000);

    // clear must also drop the remembered position, or the lookup after the next add could start
    // from an element that is gone.
    list.clear();
    EXPECT_EQ (list.size(), 0);
    list.add (5);
    EXPECT_EQ (list[0], 5);
}

TEST (PrimList, SortIsStable)
{
    struct Item
    {
        int key;
        char tag;
    };
    prim::List<Item> list;
    for (const Item& item : { Item { 2, 'a' }, Item { 1, 'b' }, Item { 2, 'c' }, Item { 1, 'd' }, Item { 0, 'e' } })
        list.add (item);
    EXPECT_EQ (list[3].tag, 'd'); // leaves the remembered position inside the list

    list.sort ([] (const Item& x, const Item& y) { return x.key < y.key; });
    std::string tags;
    // Reading by index also shows that the position remembered before the sort no longer misleads
    // the lookup.
    for (int i = 0; i < list.size(); ++i)
        tags += list[i].tag;
    // Equal keys keep their insertion order: e has key 0, b and d have key 1, a and c have key 2.
    EXPECT_EQ (tags, "ebdac");
}

// ---- prim::Pointer ----------------------------------------------------------------------

namespace
{
// The counter lives outside the object so that it can be read after the destruction. It must
// outlive the object, so the tests declare it before their pointers.
struct Counted
{
    explicit Counted (int* destroyedCount) : destroyed (destroyedCount) {}
    virtual ~Counted() { ++*destroyed; }
    int* destroyed;
};

// A deletion through Counted raises both counters only because the base destructor is virtual.
struct DerivedCounted : Counted
{
    DerivedCounted (int* destroyedCount, int* derivedCount) : Counted (destroyedCount), derived (derivedCount) {}
    ~DerivedCounted() override { ++*derived; }
    int* derived;
};
} // namespace

TEST (PrimPointer, TheLastStrongReferenceDestroysTheObjectOnce)
{
    int destroyed = 0, derivedDestroyed = 0;
    {
        prim::Pointer<Counted> first (new DerivedCounted (&destroyed, &derivedDestroyed));
        prim::Pointer<Counted> second (first);
        prim::Pointer<Counted> third;
        third = second;
        third = third; // self-assignment keeps the reference
        EXPECT_EQ (first.strongReferenceCount(), 3);
        EXPECT_EQ (third.get(), first.get());

        // Two of the three references go here, one by reset and one by assigning an empty pointer,
        // so third alone keeps the object until the block ends.
        first.reset();
        second = prim::Pointer<Counted>();
        EXPECT_EQ (destroyed, 0);
        EXPECT_EQ (third.strongReferenceCount(), 1);
    }
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (derivedDestroyed, 1) << "deleted through the virtual destructor";
}

TEST (PrimPointer, ResetReplacesButIgnoresTheObjectAlreadyHeld)
{
    int destroyed = 0;
    prim::Pointer<Counted> pointer (new Counted (&destroyed));
    Counted* const held = pointer.get();

    // Deleting the held object would leave the pointer dangling, and a second count for it would
    // later delete it twice, so this call must change nothing.
    pointer.reset (held);
    EXPECT_EQ (destroyed, 0);
    EXPECT_EQ (pointer.get(), held);
    EXPECT_EQ (pointer.strongReferenceCount(), 1);

    // Both objects raise the same counter: it reads 1 once the first is replaced and 2 once moved
    // gives up the second.
    pointer.reset (new Counted (&destroyed));
    EXPECT_EQ (destroyed, 1);
    EXPECT_NE (pointer.get(), nullptr);

    prim::Pointer<Counted> moved (std::move (pointer));
    EXPECT_EQ (pointer.get(), nullptr);
    EXPECT_FALSE (pointer);
    moved.reset();
    EXPECT_EQ (destroyed, 2);
}

TEST (PrimPointer, AWeakReferenceOutlivesTheObjectButNotTheBlock)
{
    int destroyed = 0;
    prim::Pointer<Counted> strong (new Counted (&destroyed));
    prim::Pointer<Counted>::Weak weak (strong);
    prim::Pointer<Counted>::Weak weakCopy;
    weakCopy = weak;
    EXPECT_EQ (weak.get(), strong.get());
    EXPECT_EQ (strong.strongReferenceCount(), 1) << "weak references do not keep the object";

    strong.reset();
    EXPECT_EQ (destroyed, 1);
    // The block is still there (the sanitizer build catches a read of a freed block).
    EXPECT_EQ (weak.get(), nullptr);
    EXPECT_EQ (weakCopy.get(), nullptr);

    // weakCopy still reads the block, so giving up one weak reference must not free it.
    weak.release();
    EXPECT_EQ (weak.get(), nullptr);
    EXPECT_EQ (weakCopy.get(), nullptr);
}
