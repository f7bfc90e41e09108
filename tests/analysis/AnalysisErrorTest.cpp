/*
 * Checks the texts of the error concepts, the error record, and the sorted error list an
 * AnalysisEntry keeps. A record carries an id, a level, two arguments, three texts and a flag,
 * while getErrorLabel and getErrorShortCode look the standard texts up by id. Records go in
 * through addError, which places them in the order compareErrors defines, and come out by index or
 * through findOrMakeError. The last test saves a record to an archive and compares the bytes with
 * a separately built image, so key order and number widths are fixed as well as the values.
 */
#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisError.h"

#include "ArchiveKeyListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace archive_fixtures;

namespace
{
struct ConceptRow
{
    int id;
    const char* label;
    // The arrow texts are written as two adjacent literals because a hex escape takes in every hex
    // digit that follows it. Without the split, the 8 of id 360 or the D of id 1334 would become
    // part of the escape.
    const char* shortCode;
};

// The concept table, texts in UTF-8 as the user sees them.
const ConceptRow conceptRows[] = {
    { 357, "Voice\nCrossing", "X!" },
    { 358, "Voice\nOverlap", "%!" },
    { 359, "Voice\nRange", "{!" },
    { 360, "Voice\nSpacing", "\xe2\x87\x95" "8" },
    { 513, "Parallel\nOctaves", "||8" },
    { 514, "Parallel\nFifths", "||5" },
    { 515, "Parallel\nUnisons", "||1" },
    { 516, "Direct\nOctaves", "//8" },
    { 517, "Direct\nFifths", "//5" },
    { 518, "Direct\nUnisons", "//1" },
    { 519, "Diminished\nInterval", "oI" },
    { 520, "Augmented\nInterval", "+I" },
    { 521, "Unresolved\nSeventh", "7!" },
    { 522, "N6 Motion", "N6\xe2\x86\x92" },
    { 523, "Aug6 Motion", "A6\xe2\x86\x92" },
    { 524, "Contrary\nOctaves", "<>8" },
    { 525, "Contrary\nFifths", "<>5" },
    { 526, "Contrary\nUnisons", "<>1" },
    { 527, "Unresolved\nLeading Tone", "lt" },
    { 969, "Unidentified\nChord", "?!" },
    { 970, "Missing\nRoot", "R?" },
    { 971, "Missing\nThird", "3?" },
    { 972, "Missing\nFifth", "5?" },
    { 973, "Missing\nSeventh", "7?" },
    { 974, "Doubled\nLeading Tone", "lt" },
    { 975, "Doubled\nSeventh", "7!" },
    { 976, "Atypical\nNeapolitan", "N6!" },
    { 977, "Atypical\nAugmented Sixth", "A6!" },
    { 978, "N6 Doubling", "N6!" },
    { 979, "Aug6 Doubling", "+6!" },
    { 1325, "Incorrect\nKey", "Key" },
    { 1326, "Incorrect\nChord Quality", "Qual" },
    { 1327, "Incorrect\nInversion", "Inv" },
    { 1328, "Incorrect\nRoot", "Root" },
    { 1329, "Incorrect\nTonicization", "Ton" },
    { 1330, "Incorrect\nRoot", "Root" },
    { 1331, "Incorrect\nChord Function", "Func" },
    { 1332, "Incorrect\nChord Usage", "Use" },
    { 1333, "Incorrect\nInterval Quality", "\xe2\x87\x95" "Q" },
    { 1334, "Incorrect\nInterval Distance", "\xe2\x87\x95" "D" },
    { 1335, "Unidentified\nInterval", "\xe2\x87\x95" "?" },
    { 1336, "Missing\nAnswer", "ans?" },
    { 1337, "Incorrect\nInterval", "\xe2\x87\x95" "!" },
    { 1338, "Incorrect\nNote", "!N" },
    { 1339, "Incorrect\nPitch Class", "!P" },
    { 1340, "Incorrect\nScale Degree", "!^" },
};

// Decodes the bytes explicitly, since the plain juce::String constructor from const char* is meant
// for ASCII and the arrows take three bytes.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Reduces the list to its ids so that a whole order fits into one expectation. Errors sharing an
// id look alike here, so tests about equal errors must read the records themselves.
std::vector<int> idsOf (const AnalysisEntry& entry)
{
    std::vector<int> ids;
    for (int i = 0; i < entry.getErrorCount(); ++i)
        ids.push_back (entry.getError (i).id);
    return ids;
}
} // namespace

TEST (AnalysisErrorConcepts, LabelsAndShortCodesOfEveryConcept)
{
    // Guards this table against lost rows: 4 + 15 + 11 + 16 ids in the four groups make 46.
    EXPECT_EQ (std::size (conceptRows), 46u);

    for (const auto& row : conceptRows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_EQ (getErrorLabel (row.id, true), utf8 (row.label));
        // The one-line form puts a space where the break was, so "Voice\nCrossing" gives "Voice
        // Crossing". A label without a break, such as that of 522, is the same in both forms.
        EXPECT_EQ (getErrorLabel (row.id, false), utf8 (row.label).replace ("\n", " "));
        EXPECT_FALSE (getErrorLabel (row.id, false).containsChar ('\n'));
        EXPECT_EQ (getErrorShortCode (row.id), utf8 (row.shortCode));
    }
}

TEST (AnalysisErrorConcepts, ArrowsAreSingleUnicodeCharacters)
{
    // Indexing a juce::String yields code points. The bytes E2 87 95 must arrive as the one
    // character 21D5, giving length 2 with the 8; taken byte by byte the length would be 4.
    EXPECT_EQ (getErrorShortCode (360)[0], juce::juce_wchar (0x21D5));
    EXPECT_EQ (getErrorShortCode (360).length(), 2);
    EXPECT_EQ (getErrorShortCode (522)[2], juce::juce_wchar (0x2192));
    EXPECT_EQ (getErrorShortCode (523).length(), 3);
}

TEST (AnalysisErrorConcepts, UnknownIdsGiveTheFallbackTexts)
{
    // Most of these ids sit directly beside a valid range, such as 356 before 357 and 528 after
    // 527, so a range check that is off by one shows up here. The value 65535 is the largest a
    // 16-bit id can hold.
    for (int id : { 0, 356, 400, 528, 968, 980, 1324, 1341, 65535, -1 })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (getErrorLabel (id, true), "<<No Label>>");
        EXPECT_EQ (getErrorLabel (id, false), "<<No Label>>");
        EXPECT_EQ (getErrorShortCode (id), "<NoLbl>");
    }
}

TEST (AnalysisErrorRecord, EmptinessEqualityAndCategory)
{
    // A single field away from its default is enough to make a record non-empty: here the second
    // argument, then the flag, then the short code, each with id 0.
    EXPECT_TRUE (AnalysisError().isEmpty());
    EXPECT_FALSE (AnalysisError (0, 0, 0, 1).isEmpty());
    EXPECT_FALSE (AnalysisError (0, 0, "", "", "", 0, 0, true).isEmpty());
    EXPECT_FALSE (AnalysisError (0, 0, "", "", "x", 0, 0, false).isEmpty());

    AnalysisError a (513, 4, "Parallel\nOctaves", "first", "||8", 1, 2, false);
    // Differs from the record above in all three texts and the flag, yet must compare equal:
    // identity rests on id, level and arguments.
    AnalysisError b (513, 4, "other", "second", "", 1, 2, true);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, AnalysisError (513, 4, 1, 3));
    EXPECT_NE (a, AnalysisError (513, 3, 1, 2));
    EXPECT_NE (a, AnalysisError (514, 4, 1, 2));

    // The category is the id with its low byte cleared: 513 is 0x201 and gives 0x200, 1340 is
    // 0x53C and gives 0x500.
    EXPECT_EQ (a.getCategory(), 0x200);
    EXPECT_EQ (AnalysisError (1340, 4, 0, 0).getCategory(), 0x500);
    EXPECT_EQ (a.getLabel (true), "Parallel\nOctaves");
    EXPECT_EQ (a.getLabel (false), "Parallel Octaves");

    a.setExplanation ("because");
    EXPECT_EQ (a.getExplanation(), "because");
}

TEST (AnalysisErrorList, AnyInsertionOrderGivesTheSortedList)
{
    const std::array<AnalysisError, 4> errors { AnalysisError (513, 4, 0, 0), AnalysisError (360, 4, 0, 0),
                                                AnalysisError (976, 3, 0, 0), AnalysisError (1325, 4, 0, 0) };
    // Must start in ascending order, because next_permutation stops after the last arrangement;
    // from here the loop covers all 24 orders.
    std::array<int, 4> order { 0, 1, 2, 3 };

    do
    {
        AnalysisEntry entry;
        for (int i : order)
            entry.addError (errors[size_t (i)]);

        // Level 4 comes before level 3, and within level 4 the higher category leads: 0x500,
        // 0x200, 0x100. So 976 is last although its category is 0x300.
        EXPECT_EQ (idsOf (entry), (std::vector<int> { 1325, 513, 360, 976 }));
    } while (std::next_permutation (order.begin(), order.end()));
}

TEST (AnalysisErrorList, OrderingRules)
{
    // Has the highest level and category used here, so the flag alone can explain why it sorts
    // last.
    const AnalysisError flagged (1325, 4, "", "", "", 0, 0, true);
    const AnalysisError flaggedLow (357, 1, "", "", "", 0, 0, true);
    const AnalysisError comment (1340, 1, 0, 0);
    const AnalysisError error (357, 4, 0, 0);

    EXPECT_EQ (AnalysisEntry::compareErrors (comment, flagged), -1);   // unflagged first
    EXPECT_EQ (AnalysisEntry::compareErrors (flagged, comment), 1);
    EXPECT_EQ (AnalysisEntry::compareErrors (flagged, flaggedLow), 0); // flagged errors are not ordered further
    EXPECT_EQ (AnalysisEntry::compareErrors (error, comment), -1);     // severity before group
    // At the same level the higher category goes first, 0x300 before 0x200, but inside one
    // category the lower id does, as the next line shows with 969 and 970.
    EXPECT_EQ (AnalysisEntry::compareErrors (AnalysisError (969, 4, 0, 0), AnalysisError (527, 4, 0, 0)), -1);
    EXPECT_EQ (AnalysisEntry::compareErrors (AnalysisError (970, 4, 0, 0), AnalysisError (969, 4, 0, 0)), 1);
    // Arguments take no part in the order, so two records can compare as 0 here and still be
    // unequal under ==.
    EXPECT_EQ (AnalysisEntry::compareErrors (AnalysisError (970, 4, 1, 0), AnalysisError (970, 4, 2, 0)), 0);

    AnalysisEntry entry;
    entry.addError (flagged);
    entry.addError (comment);
    entry.addError (error);
    EXPECT_EQ (idsOf (entry), (std::vector<int> { 357, 1340, 1325 }));
}

TEST (AnalysisErrorList, ErrorsOfEqualOrderKeepTheirInsertionOrder)
{
    AnalysisEntry entry;
    entry.addError (AnalysisError (1326, 4, 0, 0));
    // The argument serves as a serial number: these four compare as equal in order, so it alone
    // reveals whether a later one was placed ahead of an earlier one.
    for (int argument = 1; argument <= 4; ++argument)
        entry.addError (AnalysisError (513, 4, argument, 0));
    entry.addError (AnalysisError (360, 4, 0, 0));

    ASSERT_EQ (entry.getErrorCount(), 6);
    EXPECT_EQ (entry.getError (0).id, 1326);
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_EQ (entry.getError (i).id, 513);
        EXPECT_EQ (entry.getError (i).getArgument1(), i);
    }
    EXPECT_EQ (entry.getError (5).id, 360);

    // The same error twice: both copies are kept.
    AnalysisEntry twice;
    AnalysisError first (514, 4, 1, 2);
    first.setExplanation ("first");
    // Still equal to the first under ==, because the explanation is not compared; the differing
    // text is what lets the checks below tell the copies apart.
    AnalysisError second = first;
    second.setExplanation ("second");
    twice.addError (first);
    twice.addError (second);
    ASSERT_EQ (twice.getErrorCount(), 2);
    EXPECT_EQ (twice.getError (0).getExplanation(), "first");
    EXPECT_EQ (twice.getError (1).getExplanation(), "second");
}

TEST (AnalysisErrorList, FindOrMakeError)
{
    AnalysisEntry entry;
    // A failed search hands back an empty record, not one filled with the requested id, so callers
    // can test the result with isEmpty.
    EXPECT_TRUE (entry.findOrMakeError (513, 4, 1, 2).isEmpty());

    AnalysisError held (513, 4, "Parallel Octaves", "why", "||8", 1, 2, false);
    entry.addError (held);
    const auto found = entry.findOrMakeError (513, 4, 1, 2);
    EXPECT_FALSE (found.isEmpty());
    EXPECT_EQ (found.getExplanation(), "why");
    // All four values have to match; one different argument or level counts as not found.
    EXPECT_TRUE (entry.findOrMakeError (513, 4, 1, 3).isEmpty());
    EXPECT_TRUE (entry.findOrMakeError (513, 3, 1, 2).isEmpty());

    // An index past the end or below zero yields an empty record, so reading by index needs no
    // range check first.
    EXPECT_TRUE (entry.getError (1).isEmpty());
    EXPECT_TRUE (entry.getError (-1).isEmpty());
}

namespace
{
// The fields of an error as the archive holds them, bound with their own kinds.
struct ErrorImage
{
    std::uint16_t type = 0, level = 0;
    std::int32_t data1 = 0, data2 = 0;
    bool ignored = false;
    juce::String label, explanation, abbreviation;

    // The bind order is part of what is tested, since the saved bytes are compared whole. Moving a
    // line or changing a field's width makes the comparison fail.
    void serialize (TwoWayArchive& a)
    {
        a.bind ("type", type);
        a.bind ("level", level);
        a.bind ("data1", data1);
        a.bind ("data2", data2);
        a.bind ("ignored", ignored);
        a.bind ("label", label);
        a.bind ("explanation", explanation);
        a.bind ("abbreviation", abbreviation);
    }
};
} // namespace

TEST (AnalysisErrorArchive, KeysKindsAndRoundTrip)
{
    // The values are chosen to strain the format: -7 needs a sign, 70000 does not fit in 16 bits,
    // and the short code is not ASCII.
    AnalysisError error (1333, 4, utf8 ("Incorrect\nInterval Quality"), "Expected a major third.",
                         getErrorShortCode (1333), -7, 70000, true);
    const Bytes saved = saveArchive (error);

    EXPECT_EQ (archive_inspection::objectKeys (saved, 0),
               (std::vector<std::string> { "type", "level", "data1", "data2", "ignored", "label", "explanation",
                                           "abbreviation" }));

    ErrorImage image;
    image.type = 1333;
    image.level = 4;
    image.data1 = -7;
    image.data2 = 70000;
    image.ignored = true;
    image.label = error.getLabel();
    image.explanation = error.getExplanation();
    image.abbreviation = error.getShortCode();
    EXPECT_EQ (saveArchive (image), saved);

    AnalysisError loaded;
    ASSERT_TRUE (loadArchive (saved, loaded));
    // Equality skips the texts and the flag, so these need the separate checks that follow.
    EXPECT_EQ (loaded, error);
    EXPECT_TRUE (loaded.isFlagged());
    EXPECT_EQ (loaded.getLabel(), error.getLabel());
    EXPECT_EQ (loaded.getExplanation(), error.getExplanation());
    EXPECT_EQ (loaded.getShortCode(), getErrorShortCode (1333));
}
