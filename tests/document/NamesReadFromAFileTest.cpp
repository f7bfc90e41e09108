// The names a document file spells (its element types and property names) and the properties
// of each element are charged to the file as they are read: each name new to the file, and
// each comparison of a property's name with those its element already holds. A file past its
// allowance of either is refused in words that say so, opening time grows with the file, and
// the save counts both as opening charges them, so that what is saved opens again.

#include "document/Document.h"
#include "document/DocumentTestSupport.h"
#include "document/ElementTrees.h"
#include "support/NameGrowthInputs.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace namesreadfromafiletest
{
using namegrowth::Bytes;
using Cost = prim::OpenContext::Cost;

struct Opened
{
    juce::Result result = juce::Result::ok();
    std::uint64_t names = 0, comparisons = 0;
    double seconds = 0; // processor time of the reading thread
};

// Opens the document file as the program does (the stream after the magic, a context of the
// file's size), timing the reading on this thread's processor clock.
Opened open (const Bytes& bytes)
{
    Document document;
    juce::MemoryInputStream in (bytes.data() + 4, bytes.size() - 4, false);
    const auto context = Document::makeOpenContext ("names.vlt", (juce::int64) bytes.size());
    timespec start {}, end {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
    Opened opened;
    opened.result = document.loadFromStream (in, context);
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
    opened.seconds = double (end.tv_sec - start.tv_sec) + double (end.tv_nsec - start.tv_nsec) / 1e9;
    opened.names = context->getSpent (Cost::names);
    opened.comparisons = context->getSpent (Cost::propertyComparisons);
    return opened;
}

// The names of the document around the elements: "DocumentData", "document", "ResourceManager"
// and the elements' "lineBreak".
constexpr std::uint64_t namesAround = 4;
const std::uint64_t allowedNames = prim::OpenContext::allowanceFor (Cost::names, 0);

TEST (NamesReadFromAFile, EveryNameNewToTheFileIsChargedOnceAndOneMoreThanItMayHaveIsRefused)
{
    static int tag = 0;
    const auto fits = namegrowth::distinctPropertyNames (allowedNames - namesAround, "fits" + std::to_string (++tag) + "_");
    ASSERT_EQ (prim::OpenContext::allowanceFor (Cost::names, fits.size()), allowedNames) << "names do not grow with the file";
    const auto opened = open (fits);
    ASSERT_TRUE (opened.result.wasOk()) << opened.result.getErrorMessage();
    EXPECT_EQ (opened.names, allowedNames);

    // The same names again on every element: charged once each.
    const auto repeated = namegrowth::elementsSharingProperties (500, 8, "again" + std::to_string (tag) + "_");
    EXPECT_EQ (open (repeated).names, namesAround + 8);

    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        { "property names", namegrowth::distinctPropertyNames (allowedNames - namesAround + 1, "over" + std::to_string (tag) + "_") },
        { "element types", namegrowth::distinctElementTypes (allowedNames - namesAround + 2, "type" + std::to_string (tag) + "_") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto refused = open (c.bytes);
        ASSERT_TRUE (refused.result.failed());
        const auto message = refused.result.getErrorMessage();
        EXPECT_TRUE (message.startsWith ("Could not load Veltrana3 document. The name \"")) << message;
        EXPECT_TRUE (message.contains ("\" at byte ")) << message;
        EXPECT_TRUE (message.endsWith (" needs 1 name, more than the 0 left of the 4,096 names that a file of "
                                       + juce::String (prim::withSeparators (c.bytes.size())) + " bytes may have."))
            << message;
        EXPECT_EQ (refused.names, allowedNames);
    }
}

TEST (NamesReadFromAFile, AnElementOfMorePropertiesThanItsFileMayCompareIsRefusedBeforeTheyAreRead)
{
    // n properties of one element take n (n - 1) / 2 comparisons.
    const auto allowed = [] (std::uint64_t n)
    {
        const auto bytes = namegrowth::propertiesOnOneElement (n, "most");
        return n * (n - 1) / 2 <= prim::OpenContext::allowanceFor (Cost::propertyComparisons, bytes.size());
    };
    std::uint64_t most = 2;
    while (allowed (most + 1))
        ++most;
    ASSERT_GT (most, 1000u) << "a node of a thousand properties opens in any file";
    ASSERT_LT (most + namesAround, allowedNames) << "the comparisons, not the names, refuse the next";

    const auto fits = open (namegrowth::propertiesOnOneElement (most, "most"));
    ASSERT_TRUE (fits.result.wasOk()) << fits.result.getErrorMessage();
    EXPECT_EQ (fits.comparisons, most * (most - 1) / 2);

    const auto bytes = namegrowth::propertiesOnOneElement (most + 1, "most");
    const auto refused = open (bytes);
    ASSERT_TRUE (refused.result.failed());
    EXPECT_EQ (refused.result.getErrorMessage(),
               "Could not load Veltrana3 document. Node \"lineBreak\" at byte 42, of "
                   + juce::String (prim::withSeparators (most + 1)) + " properties, needs "
                   + juce::String (prim::withSeparators ((most + 1) * most / 2)) + " property comparisons, more than the "
                   + juce::String (prim::withSeparators (
                       prim::OpenContext::allowanceFor (Cost::propertyComparisons, bytes.size())))
                   + " left of the "
                   + juce::String (prim::withSeparators (
                       prim::OpenContext::allowanceFor (Cost::propertyComparisons, bytes.size())))
                   + " property comparisons that a file of " + juce::String (prim::withSeparators (bytes.size()))
                   + " bytes may have.");
    EXPECT_EQ (refused.names, namesAround - 1) << "refused before a property name (or the resource manager) was read";
}

// What the save counts of names and comparisons is what opening the file it wrote charges;
// a document given more names than a file may hold is not saved, and says why.
TEST (NamesReadFromAFile, TheSaveCountsNamesAndComparisonsAsOpeningChargesThem)
{
    const auto bytes = namegrowth::distinctPropertyNames (1000, "saved_");
    Document document;
    {
        juce::MemoryInputStream in (bytes.data() + 4, bytes.size() - 4, false);
        ASSERT_TRUE (document.loadFromStream (in, Document::makeOpenContext ("names.vlt", (juce::int64) bytes.size())).wasOk());
    }
    const auto counted = document.getOpeningCostOfWritten();
    EXPECT_GE (counted[(size_t) Cost::names], 1000 + namesAround);
    EXPECT_EQ (counted[(size_t) Cost::propertyComparisons], 125 * 28u) << "eight properties on each of 125 elements";
    const auto saved = doctest::saveBytes (document);
    Document reopened;
    ASSERT_TRUE (doctest::loadBytes (reopened, saved).wasOk());
    EXPECT_EQ (counted[(size_t) Cost::names], reopened.getOpenContext().getSpent (Cost::names));
    EXPECT_EQ (counted[(size_t) Cost::propertyComparisons], reopened.getOpenContext().getSpent (Cost::propertyComparisons));

    auto element = document.getDocumentBuffer()->getElement (0)->getTree();
    for (std::uint64_t i = 0; i < allowedNames; ++i)
        element.setProperty (juce::Identifier ("more_" + std::to_string (i)), 1, nullptr);
    juce::MemoryOutputStream out;
    const auto result = document.saveToStream (out);
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not save document. Opening it would take ")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains (" names, more than the 4,096 that a file of ")) << result.getErrorMessage();
}

// Opening time grows about as the file: n against 8n, by the ratio of the processor times of
// the two readings, the smaller counted from 5 ms (thousands of times the clock's grain).
// Each larger file is refused, once past its allowance, without reading the rest.
TEST (NamesReadFromAFile, OpeningGrowsAboutAsTheNamesAndPropertiesTheFileHolds)
{
    constexpr double growthLimit = 12.0;
    struct Case
    {
        const char* what;
        std::uint64_t n;
        std::function<Bytes (std::uint64_t, const std::string&)> make;
    };
    const Case cases[] = {
        { "distinct property names", 3000, [] (auto n, const auto& tag) { return namegrowth::distinctPropertyNames (n, tag); } },
        { "distinct element types", 3000, [] (auto n, const auto& tag) { return namegrowth::distinctElementTypes (n, tag); } },
        { "properties on one element", 1000, [] (auto n, const auto& tag) { return namegrowth::propertiesOnOneElement (n, tag); } },
    };
    static int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Names of their own for each reading: none is in the framework's pool before it.
        ++run;
        const auto atN = open (c.make (c.n, "n" + std::to_string (run) + "_"));
        const auto at8N = open (c.make (8 * c.n, "eight" + std::to_string (run) + "_"));
        ASSERT_TRUE (atN.result.wasOk()) << atN.result.getErrorMessage();
        const double growth = at8N.seconds / std::max (atN.seconds, 0.005);
        EXPECT_LE (growth, growthLimit) << atN.seconds << " s for n, " << at8N.seconds << " s for 8n";
        std::cout << c.what << ": n " << c.n << " in " << atN.seconds << " s, 8n in " << at8N.seconds << " s ("
                  << (at8N.result.wasOk() ? "opened" : "refused") << ")\n";
    }
}
} // namespace namesreadfromafiletest
