/*
 * Pins down the accounting that limits what opening a file may cost. A context derives an
 * allowance for each kind of cost from the file's size and grants a charge only if it fits what is
 * left. A refused charge spends nothing, and the first refusal is kept as the context's problem,
 * while a refused chargeItem leaves no mark. A KeptCharge sits on top: its holders share one
 * charge, which returns to the context when the last lets go. The closing test holds the fixed
 * prices in prim::costs against the sizes of this build's types.
 */
#include "primitives/OpenContext.h"
#include "primitives/OpenCosts.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using prim::OpenContext;
using Cost = OpenContext::Cost;

TEST (OpenContext, AllowanceIsAFloorPlusAMultipleOfTheFileRoundedUpToWholeKiB)
{
    for (int i = 0; i < (int) Cost::count; ++i)
    {
        const auto cost = (Cost) i;
        const auto a = OpenContext::allowanceOf (cost);
        EXPECT_EQ (OpenContext::allowanceFor (cost, 0), a.floor) << OpenContext::nameOf (cost);
        EXPECT_EQ (OpenContext::allowanceFor (cost, 1), a.floor + a.perKiB) << OpenContext::nameOf (cost);
        // 1 and 1024 bytes both count as one KiB, while byte 1025 starts a second one; rounding
        // down instead would give the file of 1 byte no more than the floor.
        EXPECT_EQ (OpenContext::allowanceFor (cost, 1024), a.floor + a.perKiB) << OpenContext::nameOf (cost);
        EXPECT_EQ (OpenContext::allowanceFor (cost, 1025), a.floor + 2 * a.perKiB) << OpenContext::nameOf (cost);
        // A kind that grows with the file saturates; names stay at their floor however large it is.
        EXPECT_EQ (OpenContext::allowanceFor (cost, ~std::uint64_t (0)), a.perKiB != 0 ? ~std::uint64_t (0) : a.floor)
            << OpenContext::nameOf (cost);
        EXPECT_EQ (a.perKiB == 0, cost == Cost::names) << OpenContext::nameOf (cost);
    }
}

TEST (OpenContext, ARefusedChargeCostsNothingAndNamesWhatExceededWhat)
{
    OpenContext context ("a.vlt", 0);
    const auto allowance = context.getAllowance (Cost::objects);
    ASSERT_TRUE (context.charge (Cost::objects, allowance - 10, "the nodes"));
    EXPECT_EQ (context.getLeft (Cost::objects), 10u);
    EXPECT_FALSE (context.wasRefused());
    EXPECT_EQ (context.getProblem(), "");

    EXPECT_FALSE (context.charge (Cost::objects, 11, "picture \"b.png\""));
    EXPECT_TRUE (context.wasRefused());
    EXPECT_EQ (context.getSpent (Cost::objects), allowance - 10);
    EXPECT_EQ (context.getProblem(),
               "picture \"b.png\" needs 11 objects, more than the 10 left of the 1,048,576 objects that a file of 0 bytes may have");

    // A refusal does not close the context: the 10 units still left can be spent, and only then
    // does a charge of 1 fail.
    EXPECT_TRUE (context.charge (Cost::objects, 10, "the rest"));
    EXPECT_FALSE (context.charge (Cost::objects, 1, "one more"));
    EXPECT_NE (context.getProblem().find ("picture"), std::string::npos) << "the first refusal is kept";
}

TEST (OpenContext, ARefusalOfOneUnitNamesItInTheSingular)
{
    const std::pair<Cost, const char*> rows[] = {
        { Cost::inflatedBytes, "x needs 1 inflated byte, more than the 0 left of the " },
        { Cost::objects, "x needs 1 object, more than the 0 left of the " },
        { Cost::elementMemory, "x needs 1 byte of sequence memory, more than the 0 left of the " },
        { Cost::characters, "x needs 1 character of text, more than the 0 left of the " },
        { Cost::decodedPixels, "x needs 1 decoded pixel, more than the 0 left of the " },
        { Cost::sampleValues, "x needs 1 decoded sample value, more than the 0 left of the " },
        { Cost::treeMemory, "x needs 1 byte of tree memory, more than the 0 left of the " },
        { Cost::names, "x needs 1 name, more than the 0 left of the " },
        { Cost::propertyComparisons, "x needs 1 property comparison, more than the 0 left of the " },
    };
    for (const auto& [cost, start] : rows)
    {
        // Each row needs its own context, since the first refusal's words are kept and would hide
        // those of the kinds after it.
        OpenContext context ("a.vlt", 0);
        ASSERT_TRUE (context.charge (cost, context.getAllowance (cost), "everything"));
        EXPECT_FALSE (context.charge (cost, 1, "x"));
        // rfind from position 0 can match only at the very start, so this tests for a prefix and
        // leaves the number of the allowance open.
        EXPECT_EQ (context.getProblem().rfind (start, 0), 0u) << context.getProblem();
        EXPECT_NE (context.getProblem().find (std::string (" ") + OpenContext::nameOf (cost) + " that a file"),
                   std::string::npos)
            << "the allowance keeps its plural: " << context.getProblem();
    }
}

// The words of a charge made lazily are made only when it is refused and no refusal was kept
// before: the caller reads them as the context's problem, which keeps the first.
TEST (OpenContext, ALazyChargeMakesItsWordsOnlyWhenRefused)
{
    OpenContext context ("a.vlt", 0);
    const auto allowance = context.getAllowance (Cost::objects);
    int made = 0;
    const auto words = [&made] (const char* what)
    {
        return [&made, what]
        {
            ++made;
            return std::string (what);
        };
    };
    ASSERT_TRUE (context.charge (Cost::objects, allowance - 10, words ("the nodes")));
    EXPECT_EQ (made, 0);
    EXPECT_EQ (context.getProblem(), "");

    EXPECT_FALSE (context.charge (Cost::objects, 11, words ("a rest")));
    EXPECT_EQ (made, 1);
    EXPECT_EQ (context.getProblem(),
               "a rest needs 11 objects, more than the 10 left of the 1,048,576 objects that a file of 0 bytes may have");
    EXPECT_EQ (context.getSpent (Cost::objects), allowance - 10);

    EXPECT_FALSE (context.charge (Cost::objects, 12, words ("a clef")));
    EXPECT_EQ (made, 1) << "a later refusal needs no words";
    EXPECT_EQ (context.getProblem().rfind ("a rest", 0), 0u) << "the first refusal is kept";
    EXPECT_TRUE (context.charge (Cost::objects, 10, words ("the rest")));
    EXPECT_EQ (made, 1);
}

// What a reader made is charged as objects, then the memory they hold: the kind that cannot
// pay is the one refused, objects first, and a refusal charges neither kind.
TEST (OpenContext, WhatIsMadeIsChargedAsObjectsThenMemoryAndARefusalChargesNeither)
{
    struct Row
    {
        const char* name;
        std::uint64_t objectsLeft, memoryLeft, objects, memory;
        bool charged;
        const char* refusedKind; // words of the refusal's kind, when refused
    };
    const Row rows[] = {
        { "both fit", 5, 500, 5, 500, true, "" },
        { "objects short", 4, 500, 5, 500, false, "5 objects" },
        { "memory short", 5, 499, 5, 500, false, "500 bytes of sequence memory" },
        { "both short: objects named", 4, 499, 5, 500, false, "5 objects" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        OpenContext context ("a.vlt", 0);
        // Spending each allowance down to a remainder lets the rows use small numbers: with 4
        // objects left, asking for 5 is refused although the 500 bytes would fit.
        ASSERT_TRUE (context.charge (Cost::objects, context.getAllowance (Cost::objects) - row.objectsLeft, "before"));
        ASSERT_TRUE (context.charge (Cost::elementMemory, context.getAllowance (Cost::elementMemory) - row.memoryLeft, "before"));
        int made = 0;
        EXPECT_EQ (context.chargeMade (row.objects, row.memory, [&made] { ++made; return std::string ("an icon"); }), row.charged);
        // Both remainders are checked because memory can fall short after the objects were found
        // to fit: in that row 5 objects must still be left, not 0.
        EXPECT_EQ (context.getLeft (Cost::objects), row.charged ? row.objectsLeft - row.objects : row.objectsLeft);
        EXPECT_EQ (context.getLeft (Cost::elementMemory), row.charged ? row.memoryLeft - row.memory : row.memoryLeft);
        EXPECT_EQ (context.wasRefused(), ! row.charged);
        EXPECT_EQ (made, row.charged ? 0 : 1);
        if (! row.charged)
        {
            EXPECT_EQ (context.getProblem().rfind (std::string ("an icon needs ") + row.refusedKind + ", more than", 0), 0u)
                << context.getProblem();
        }
    }
}

// A thing the file can do without (a picture) is refused alone: it is worded by refusalOf,
// and the file's problem stays that of the refusal that stops its opening, whichever came
// first. A reader's own refusal, no charge's, is kept as a charge's is.
TEST (OpenContext, AThingRefusedAloneIsNotTheFilesProblem)
{
    OpenContext context ("a.vlt", 0);
    const auto allowance = context.getAllowance (Cost::decodedPixels);
    ASSERT_TRUE (context.chargeItem (Cost::decodedPixels, allowance - 10));
    EXPECT_FALSE (context.chargeItem (Cost::decodedPixels, 11));
    EXPECT_EQ (context.getSpent (Cost::decodedPixels), allowance - 10);
    EXPECT_FALSE (context.wasRefused());
    // Were this text kept as the context's problem, the last check of the test would find the
    // picture's words instead of the question's.
    EXPECT_EQ (context.refusalOf (Cost::decodedPixels, 11, "picture \"b.png\""),
               "picture \"b.png\" needs 11 decoded pixels, more than the 10 left of the 33,554,432 decoded pixels that a "
               "file of 0 bytes may have");

    EXPECT_FALSE (context.refuse ("a question holds 40,000 answers"));
    EXPECT_TRUE (context.wasRefused());
    EXPECT_FALSE (context.charge (Cost::decodedPixels, 11, "picture \"c.png\""));
    EXPECT_EQ (context.getProblem(), "a question holds 40,000 answers");
}

TEST (OpenContext, CountsAreWrittenWithACommaBetweenEachThreeDigits)
{
    // The rows sit at the edges of the grouping: 999 is the last without a comma, 100000 fills its
    // groups and must not begin with one, and the largest 64-bit value has 20 digits, so its first
    // group holds two.
    const std::pair<std::uint64_t, const char*> rows[] = {
        { 0, "0" },
        { 7, "7" },
        { 999, "999" },
        { 1000, "1,000" },
        { 65536, "65,536" },
        { 100000, "100,000" },
        { 24000000, "24,000,000" },
        { 1234567890, "1,234,567,890" },
        { ~std::uint64_t (0), "18,446,744,073,709,551,615" },
    };
    for (const auto& [n, written] : rows)
        EXPECT_EQ (prim::withSeparators (n), written) << n;
}

TEST (OpenContext, FileBytesAddedLaterGrowTheAllowance)
{
    OpenContext context ("piano.sfz", 100);
    const auto before = context.getAllowance (Cost::sampleValues);
    // The total of 1,048,676 bytes counts as 1,025 KiB, against 1 KiB for the first 100 bytes. The
    // next check wants the allowance of a single file of that total size.
    context.addFileBytes (1 << 20);
    EXPECT_EQ (context.getAllowance (Cost::sampleValues), OpenContext::allowanceFor (Cost::sampleValues, 100 + (1 << 20)));
    EXPECT_GT (context.getAllowance (Cost::sampleValues), before);
}

TEST (OpenContext, ChargesFromManyThreadsNeverPassTheAllowance)
{
    OpenContext context ("many.vlt", 0);
    const auto allowance = context.getAllowance (Cost::decodedPixels);
    std::vector<std::thread> threads;
    std::atomic<std::uint64_t> granted { 0 };
    // The threads ask for 8 x 10,000 x 1,000 = 80,000,000 units, more than a file of 0 bytes may
    // have, so some charges must be refused in whatever order the threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&] {
            for (int i = 0; i < 10000; ++i)
                if (context.charge (Cost::decodedPixels, 1000, "picture"))
                    granted += 1000;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (granted.load(), context.getSpent (Cost::decodedPixels));
    EXPECT_LE (context.getSpent (Cost::decodedPixels), allowance);
    // Less than one charge may be left over. With 33,554,432 allowed, 33,554 charges spend
    // 33,554,000, and the remaining 432 cannot pay another 1,000.
    EXPECT_GT (context.getSpent (Cost::decodedPixels) + 1000, allowance);
}

TEST (OpenContext, ChargingWhatOpeningCostsChecksEveryKindAgainstTheAllowanceOfTheSize)
{
    std::array<std::uint64_t, (size_t) Cost::count> spent {};
    EXPECT_TRUE (OpenContext ("empty", 0).chargeOpening (spent));
    // This is exactly what 3 MiB allows, so it just fits the large file and is too much for the
    // one of 1 MiB below, whose allowance is smaller.
    spent[(size_t) Cost::inflatedBytes] = OpenContext::allowanceFor (Cost::inflatedBytes, 3 << 20);
    spent[(size_t) Cost::objects] = 7;
    OpenContext large ("large", 3 << 20);
    EXPECT_TRUE (large.chargeOpening (spent));
    EXPECT_FALSE (large.wasRefused());
    EXPECT_EQ (large.getSpent (Cost::objects), 7u);

    // Refused at the first kind past it, charging nothing more, in words that name it.
    OpenContext small ("small", 1 << 20);
    EXPECT_FALSE (small.chargeOpening (spent));
    EXPECT_TRUE (small.wasRefused());
    EXPECT_EQ (small.getSpent (Cost::objects), 0u);
    // spent[0] is read as the inflated bytes, so this relies on that kind being the first
    // enumerator.
    EXPECT_EQ (small.getProblem(), "opening it would take " + prim::withSeparators (spent[0]) + " inflated bytes, more than the "
                                       + prim::withSeparators (OpenContext::allowanceFor (Cost::inflatedBytes, 1 << 20))
                                       + " that a file of 1,048,576 bytes may have");
}

TEST (OpenContext, AKeptChargeIsTakenOnceForAllItsHoldersAndGivenBackByTheLast)
{
    auto context = std::make_shared<OpenContext> ("a.vlt", 0);
    const auto allowance = context->getAllowance (Cost::elementMemory);
    const std::uint64_t part = 1, otherPart = 2;
    const auto words = [] { return std::string ("the copies"); };

    auto first = prim::KeptCharge::of (context, part, Cost::elementMemory);
    // raiseTo takes the total number of units to hold and a price for each, not an amount to add:
    // 10 x 100 spends 1,000.
    ASSERT_TRUE (first->raiseTo (10, 100, words));
    EXPECT_EQ (context->getSpent (Cost::elementMemory), 1000u);

    // Another holder of the same part shares the charge: asking for as many or fewer costs
    // nothing, asking for more costs only the units beyond.
    auto second = prim::KeptCharge::of (context, part, Cost::elementMemory);
    EXPECT_EQ (second, first);
    EXPECT_TRUE (second->raiseTo (10, 100, words));
    EXPECT_TRUE (second->raiseTo (4, 100, words));
    EXPECT_EQ (context->getSpent (Cost::elementMemory), 1000u);
    // Only units 11 and 12 are new, so the price of 50 applies to those two: 1,000 + 2 x 50 =
    // 1,100. The first ten stay at the price they were charged.
    EXPECT_TRUE (second->raiseTo (12, 50, words));
    EXPECT_EQ (context->getSpent (Cost::elementMemory), 1100u);
    EXPECT_EQ (first->getUnits(), 12u);

    // Another part, or another kind of cost, is a charge of its own.
    auto other = prim::KeptCharge::of (context, otherPart, Cost::elementMemory);
    auto otherKind = prim::KeptCharge::of (context, part, Cost::objects);
    EXPECT_NE (other, first);
    EXPECT_NE (otherKind, first);
    EXPECT_TRUE (other->raiseTo (1, 7, words));
    EXPECT_EQ (context->getSpent (Cost::elementMemory), 1107u);

    // A refusal costs nothing and holds for every later ask of the part, even a small one.
    EXPECT_FALSE (first->raiseTo (13, allowance, words));
    EXPECT_TRUE (context->wasRefused());
    // One byte would fit here, so the false comes from the refusal before it, seen through second
    // because both point to the same charge.
    EXPECT_FALSE (second->raiseTo (13, 1, words));
    // 12 units are already paid for, so asking for them again needs no new charge and succeeds
    // even after the refusal.
    EXPECT_TRUE (second->raiseTo (12, 1, words));
    EXPECT_EQ (context->getSpent (Cost::elementMemory), 1107u);

    // The last holder letting go gives the charge back; made again, it starts from nothing.
    first.reset();
    // second still holds the charge, so nothing returns yet. When it lets go too, the whole 1,100
    // comes back, and the 7 that remain belong to other.
    EXPECT_EQ (context->getSpent (Cost::elementMemory), 1107u);
    second.reset();
    EXPECT_EQ (context->getSpent (Cost::elementMemory), 7u);
    auto again = prim::KeptCharge::of (context, part, Cost::elementMemory);
    EXPECT_EQ (again->getUnits(), 0u);
    // The earlier units are forgotten, so all 12 are charged anew at this price: 7 + 12 x 100 =
    // 1,207.
    EXPECT_TRUE (again->raiseTo (12, 100, words));
    EXPECT_EQ (context->getSpent (Cost::elementMemory), 1207u);

    // Given back, what is spent never goes below nothing.
    context->giveBack (Cost::objects, 5);
    // Taking 5 from an unsigned total of 0 would wrap round to a huge number and leave no room for
    // later charges, so the total has to stop at 0.
    EXPECT_EQ (context->getSpent (Cost::objects), 0u);
}

// The fixed amounts of the table of costs cover what this build's types take in the blocks
// the allocator gives for them: the allocator's blocks, a framework string's text, XML read
// from a file and a tree of grade data.
TEST (OpenCosts, TheFixedAmountsCoverWhatTheBuildsTypesTake)
{
    namespace costs = prim::costs;
    constexpr std::uint64_t word = sizeof (void*);
    // Models the allocator's rounding: one word is added to the request, the sum is rounded up to
    // a multiple of two words, and four words are the least. With words of 8 bytes, 24 becomes 32
    // and 25 becomes 48, the values checked further down. The mask works because two words are a
    // power of two.
    const auto block = [] (std::uint64_t requested)
    {
        const std::uint64_t rounded = (requested + word + 2 * word - 1) & ~(2 * word - 1);
        return rounded < 4 * word ? 4 * word : rounded;
    };
    // Text that is not empty takes one block: three size_t less a byte, plus the text and one more
    // byte rounded up to a multiple of 4. On a 64-bit build, 1 byte of text asks for 23 + 4 = 27
    // and takes 48.
    const auto text = [&block] (std::uint64_t bytes)
    {
        return bytes == 0 ? 0 : block (3 * sizeof (std::size_t) - 1 + ((bytes + 1 + 3) & ~std::uint64_t (3)));
    };
    for (const std::uint64_t bytes : { 0, 1, 7, 8, 9, 24, 25, 100, 4096 })
    {
        // The prices may lie above the model but not below it: a price under what is really taken
        // would let memory use pass the allowance.
        EXPECT_GE (costs::heapBlockBytes (bytes), block (bytes)) << bytes;
        EXPECT_GE (costs::keptTextBytes (bytes), text (bytes)) << bytes;
        EXPECT_GE (costs::xmlAttributeMemory (bytes),
                   block (sizeof (juce::LinkedListPointer<juce::XmlElement>) + sizeof (juce::Identifier) + sizeof (juce::String))
                       + text (bytes))
            << bytes;
        EXPECT_GE (costs::xmlPooledNameMemory (bytes), text (bytes) + sizeof (juce::String)) << bytes;
    }
    EXPECT_EQ (costs::heapBlockBytes (24), 32u);
    EXPECT_EQ (costs::heapBlockBytes (25), 48u);
    EXPECT_GE (costs::xmlElementMemory, block (sizeof (juce::XmlElement)));

    const std::uint64_t sharedObject = sizeof (juce::ReferenceCountedObject) + sizeof (juce::Identifier)
                                       + sizeof (juce::NamedValueSet)
                                       + sizeof (juce::ReferenceCountedArray<juce::ReferenceCountedObject>)
                                       + sizeof (juce::SortedSet<juce::ValueTree*>) + sizeof (void*);
    EXPECT_GE (costs::gradeTreeMemory, block (sharedObject) + 2 * word);
    for (const std::uint64_t properties : { 1, 7, 8, 9, 40 })
    {
        // Models an array that grows with slack: half as many again plus 8, cut down to a multiple
        // of 8, and at least 8. For 9 properties that is 9 + 4 + 8 = 21, so room for 16; for 40 it
        // is 68, so room for 64.
        const std::uint64_t room = std::max<std::uint64_t> (8, (properties + properties / 2 + 8) & ~std::uint64_t (7));
        EXPECT_GE (costs::gradePropertiesMemory (properties), block (room * sizeof (juce::NamedValueSet::NamedValue)))
            << properties;
    }
    // No properties must cost exactly nothing, although the formula above would still give room
    // for 8.
    EXPECT_EQ (costs::gradePropertiesMemory (0), 0u);
}
