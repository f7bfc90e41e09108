/*
 * Exercises the error list inside an AnalysisEntry: lookup by id, sorted insertion, re-sorting
 * when a severity changes, and clearing. The tests fill an entry with errors from checkerError,
 * act on it, and then query it directly or read the whole list back as (id, severity) pairs. The
 * expected lists put higher severities first. Within one severity the order is neither numerical
 * nor that of insertion: 976 stands before 513, and 513 before 514 although it was added later.
 */
#include "analysis/AnalysisEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace analysis_error_list_bookkeeping_test
{

namespace
{
// An error as the checker attaches it: label on one line, short code, explanation, arguments.
AnalysisError checkerError (std::uint16_t id, ErrorSeverity severity, std::int32_t argument1 = 0)
{
    // The explanation carries the id, so a test can tell from the text alone which error it holds
    // after a move.
    return AnalysisError (id, severity, getErrorLabel (id, false), "Explained " + juce::String (id),
                          getErrorShortCode (id), argument1, 0, false);
}

using IdAndSeverity = std::pair<int, int>;

// Keeps the stored order, so one comparison with the result checks ids, severities and positions
// together.
std::vector<IdAndSeverity> listOf (const AnalysisEntry& entry)
{
    std::vector<IdAndSeverity> list;
    for (int i = 0; i < entry.getErrorCount(); ++i)
        list.emplace_back (entry.getError (i).id, entry.getError (i).severity);
    return list;
}

// True when every neighbouring pair is in the order of compareErrors.
bool isSorted (const AnalysisEntry& entry)
{
    // Starting at 1 makes an empty list and a list of one error count as sorted. Equal neighbours
    // are allowed; only a positive comparison breaks the order.
    for (int i = 1; i < entry.getErrorCount(); ++i)
        if (AnalysisEntry::compareErrors (entry.getError (i - 1), entry.getError (i)) > 0)
            return false;
    return true;
}
} // namespace

// Two limits bound the ids that are read: the count, unless it is negative, and a 0 entry,
// whichever comes first. With motion and a count of 4, the id 516 lies within the count but behind
// the 0, so it is not found.
TEST (ErrorListLookup, HasErrorIn)
{
    constexpr std::uint16_t answerChordOrInterval[] { 1336, 969, 1335 }; // no terminator: read by count
    constexpr std::uint16_t motion[] { 513, 514, 0, 516 };

    struct Case
    {
        std::vector<int> held;
        const std::uint16_t* ids;
        int count;
        bool found;
    };

    // 1335 is at index 2 of the unterminated array, so a count of 3 reaches it and a count of 2
    // does not. A count of -1 may only go with motion or a null pointer here, because nothing
    // would stop the reading of answerChordOrInterval.
    const Case cases[] = {
        { { 969 }, answerChordOrInterval, 3, true },
        { { 1335 }, answerChordOrInterval, 3, true },
        { { 1335 }, answerChordOrInterval, 2, false }, // the count ends the list first
        { { 514 }, motion, -1, true },
        { { 516 }, motion, -1, false },                // the 0 ends the list first
        { { 516 }, motion, 4, false },
        { { 360, 516, 513 }, motion, -1, true },
        { { 513 }, motion, 0, false },
        { { 513 }, nullptr, -1, false },
        { {}, motion, -1, false },
    };

    for (const auto& c : cases)
    {
        AnalysisEntry entry;
        for (int id : c.held)
            entry.addError (checkerError (std::uint16_t (id), 4));

        EXPECT_EQ (entry.hasErrorIn (c.ids, c.count), c.found)
            << "first held " << (c.held.empty() ? 0 : c.held.front()) << ", count " << c.count;
    }
}

TEST (ErrorListLookup, HasErrorLooksAtEveryHeldError)
{
    AnalysisEntry entry;
    EXPECT_FALSE (entry.hasError (0));

    entry.addError (checkerError (1325, 4));
    entry.addError (checkerError (357, 1));
    entry.addError (checkerError (976, 3));

    for (int id : { 1325, 357, 976 })
        EXPECT_TRUE (entry.hasError (id)) << id;
    // 1325 + 0x10000 has the same low 16 bits as the held 1325, so a lookup that narrowed its
    // argument to 16 bits would report it as found.
    for (int id : { 0, 358, 1325 + 0x10000 })
        EXPECT_FALSE (entry.hasError (id)) << id;
}

TEST (ErrorListSeverity, ChangedSeverityMovesTheErrorToItsSortedPlace)
{
    AnalysisEntry entry;
    entry.addError (checkerError (514, 4));
    entry.addError (checkerError (360, 4));
    entry.addError (checkerError (976, 3));
    ASSERT_EQ (listOf (entry), (std::vector<IdAndSeverity> { { 514, 4 }, { 360, 4 }, { 976, 3 } }));

    // At severity 3 the error 514 drops behind 360, and also behind 976, which had that severity
    // already.
    entry.setErrorSeverity (514, 3);
    EXPECT_EQ (listOf (entry), (std::vector<IdAndSeverity> { { 360, 4 }, { 976, 3 }, { 514, 3 } }));

    // A later sorted insert relies on the order.
    entry.addError (checkerError (513, 3));
    EXPECT_EQ (listOf (entry), (std::vector<IdAndSeverity> { { 360, 4 }, { 976, 3 }, { 513, 3 }, { 514, 3 } }));

    entry.setErrorSeverity (514, 4);
    EXPECT_EQ (listOf (entry), (std::vector<IdAndSeverity> { { 514, 4 }, { 360, 4 }, { 976, 3 }, { 513, 3 } }));

    // The other fields travel with the error.
    const auto moved = entry.getError (0);
    EXPECT_EQ (moved.getLabel(), "Parallel Fifths");
    EXPECT_EQ (moved.getExplanation(), "Explained 514");
    EXPECT_EQ (moved.getShortCode(), "||5");
}

// The three errors 513 share id and severity and differ only in argument 1, so 12, 23, 34 in that
// order at the end shows that no move swapped equal errors.
TEST (ErrorListSeverity, EqualErrorsKeepTheirOrderThroughChanges)
{
    AnalysisEntry entry;
    for (int voices : { 12, 23, 34 })
        entry.addError (checkerError (513, 4, voices));
    entry.addError (checkerError (360, 4));

    // The 513 errors first fall behind 360, come in front again when 360 drops to 1, then rise to
    // 4 and settle at 3, which leaves 360 last.
    entry.setErrorSeverity (513, 2);
    entry.setErrorSeverity (360, 1);
    entry.setErrorSeverity (513, 4);
    entry.setErrorSeverity (513, 3);

    ASSERT_EQ (entry.getErrorCount(), 4);
    EXPECT_EQ (entry.getError (0).getArgument1(), 12);
    EXPECT_EQ (entry.getError (1).getArgument1(), 23);
    EXPECT_EQ (entry.getError (2).getArgument1(), 34);
    EXPECT_EQ (listOf (entry).back(), (IdAndSeverity { 360, 1 }));
}

TEST (ErrorListSeverity, SeveritiesOfAZeroTerminatedList)
{
    constexpr std::uint16_t ids[] { 514, 357, 0, 360 };

    AnalysisEntry entry;
    for (int id : { 357, 360, 514, 1326, 526 })
        entry.addError (checkerError (std::uint16_t (id), 4));

    // Only 514 and 357 change: the 0 ends the list, so the 360 behind it keeps its severity of 4.
    entry.setErrorSeverities (ids, 2);
    EXPECT_EQ (listOf (entry),
               (std::vector<IdAndSeverity> { { 1326, 4 }, { 526, 4 }, { 360, 4 }, { 514, 2 }, { 357, 2 } }));
    EXPECT_TRUE (isSorted (entry));

    // Neither a null list nor an id that is not held may change anything; index 3 still having
    // severity 2 shows that null does not stand for all errors.
    entry.setErrorSeverities (nullptr, 1);
    entry.setErrorSeverity (400, 1); // no such error
    EXPECT_EQ (entry.getErrorCount(), 5);
    EXPECT_TRUE (isSorted (entry));
    EXPECT_EQ (entry.getError (3).severity, 2);
}

TEST (ErrorListSeverity, ClearErrorsLeavesTheRestOfTheEntry)
{
    AnalysisEntry entry;
    entry.setText ("V7");
    entry.getPointsAndErrors().setValue (0, 1.0);
    entry.addError (checkerError (969, 4));
    entry.addError (checkerError (513, 3));

    entry.clearErrors();

    EXPECT_EQ (entry.getErrorCount(), 0);
    EXPECT_FALSE (entry.hasError (969));
    EXPECT_EQ (entry.getText(), "V7");
    EXPECT_EQ (entry.getPointsAndErrors().getValue (0), 1.0);

    // The emptied list has to take new errors as a fresh one does, with no trace of 969 or 513.
    entry.addError (checkerError (514, 4));
    EXPECT_EQ (listOf (entry), (std::vector<IdAndSeverity> { { 514, 4 } }));
}

} // namespace analysis_error_list_bookkeeping_test
