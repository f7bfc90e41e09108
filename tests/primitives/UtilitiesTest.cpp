/*
 * Pins down the small shared helpers, mostly at their edges: NaN and signed zero, the limits of
 * 32-bit integers, null pointers and empty ranges, missing files, and texts with nothing but
 * separators. The random generator is held to known values for a seed, so a change in its
 * arithmetic or in the order of its draws shows up. The last test covers the dialog record, its
 * button list and its ownership of the content component. Each test sets up its own data, so their
 * order does not matter.
 */
#include "primitives/AlertDialogRecord.h"
#include "primitives/Utilities.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <vector>

namespace primitives_utilities_test
{

namespace
{
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

// ---- Float tests and numbers ------------------------------------------------------------

TEST (FloatTests, ZeroAndNaN)
{
    struct Case
    {
        float x;
        bool zero, nan;
    };
    // 1.0e-45f rounds to the smallest denormal float, so a zero test with a tolerance would fail
    // on it. emptyFloat is a NaN, and negating it changes only its sign bit. A NaN counts as
    // non-zero.
    const Case cases[] = {
        { 0.0f, true, false },   { -0.0f, true, false },  { 1.0e-45f, false, false },
        { -1.0f, false, false }, { inf, false, false },   { -inf, false, false },
        { std::numeric_limits<float>::max(), false, false },
        { emptyFloat, false, true }, { -emptyFloat, false, true },
        { std::numeric_limits<float>::signaling_NaN(), false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (isZero (c.x), c.zero);
        EXPECT_EQ (isNonZero (c.x), ! c.zero);
        EXPECT_EQ (isNaN (c.x), c.nan);
    }
    // There is no tolerance: the very next float after 0.1f already differs, and a NaN does not
    // equal itself.
    EXPECT_TRUE (exactlyEqual (0.1f, 0.1f));
    EXPECT_FALSE (exactlyEqual (0.1f, std::nextafter (0.1f, 1.0f)));
    EXPECT_FALSE (exactlyEqual (emptyFloat, emptyFloat));
    EXPECT_EQ (lowestDouble, std::numeric_limits<double>::lowest());
}

TEST (Numbers, PositiveModulo)
{
    struct Case
    {
        std::int32_t a, b, result;
    };
    // For a positive b, a negative a gives b + a % b, so an exact multiple yields b and not 0: -4
    // mod 4 is 4 + 0 = 4, while 8 mod 4 is 0. A negative b gives the result for its magnitude with
    // the sign turned: -1 mod 4 is 3, so -1 mod -4 is -3. A zero divisor gives -1 instead of
    // dividing.
    const Case cases[] = {
        { -1, 4, 3 },  { 5, 4, 1 },   { -4, 4, 4 },   { 3, -4, -3 }, { 3, 0, -1 },
        { 0, 4, 0 },   { -8, 4, 4 },  { -1, -4, -3 }, { 8, 4, 0 },
        { int32Min, 3, 1 },           { int32Min, int32Min, int32Min }, { -1, int32Min, -int32Max },
        { int32Max, int32Min, -int32Max }, { 5, int32Min, -5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (positiveModulo (c.a, c.b), c.result) << c.a << " mod " << c.b;
}

TEST (Numbers, Rounding)
{
    struct Case
    {
        double x;
        int result;
    };
    // Halves go up, towards positive infinity: 2.5 gives 3 but -2.5 gives -2. Values outside the
    // int range stop at its ends, and NaN gives 0.
    const Case cases[] = {
        { -0.5, 0 },  { 2.5, 3 },   { -2.5, -2 },  { 0.49, 0 },   { -1.2, -1 },  { 7.0, 7 },
        { 1.0e10, int32Max },       { -1.0e10, int32Min },        { 2147483646.6, int32Max },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (roundToInt (c.x), c.result) << c.x;
        // As a float, 2147483646.6 becomes 2147483648, one past the int range, so this row reaches
        // the same result by clamping instead of rounding.
        EXPECT_EQ (roundToInt (float (c.x)), c.result) << c.x << " as float";
    }
}

TEST (Numbers, SignsAbsolutesAndModulo)
{
    EXPECT_EQ (signOf (-7), -1);
    EXPECT_EQ (signOf (0), 0);
    EXPECT_EQ (signOf (3), 1);
    EXPECT_EQ (signOf (-0.0f), 0.0f);
    EXPECT_EQ (signOf (emptyFloat), 0.0f);
    EXPECT_EQ (signOf (0.25f), 1.0f);

    EXPECT_EQ (intAbs (-5), 5);
    // The lowest value has no positive counterpart in 32 bits and comes back unchanged, so a
    // caller cannot rely on a result of 0 or more.
    EXPECT_EQ (intAbs (int32Min), int32Min);
    EXPECT_EQ (floatAbs (-2.5f), 2.5f);
    // -0.0f == 0.0f is true, so only the sign bit can show that the sign was removed.
    EXPECT_FALSE (std::signbit (floatAbs (-0.0f)));
    EXPECT_TRUE (isNaN (floatAbs (emptyFloat)));

    float p = 3.0f, q = -1.0f;
    orderPair (p, q);
    EXPECT_EQ (p, -1.0f);
    EXPECT_EQ (q, 3.0f);

    // The result is the fraction of the quotient times b: 7.5 / 2 = 3.75, and 0.75 * 2 = 1.5. The
    // sign of a is lost, unlike with std::fmod, which gives -1.5 for -7.5.
    EXPECT_DOUBLE_EQ (floatModulo (7.5, 2.0), 1.5);
    EXPECT_DOUBLE_EQ (floatModulo (-7.5, 2.0), 1.5) << "the fraction of |a / b|";
    EXPECT_FLOAT_EQ (floatModulo (1.3f, 0.5f), 0.3f);
    EXPECT_FLOAT_EQ (floatModulo (2.0f, 0.5f), 0.0f);
}

TEST (Numbers, ByteHelpersIgnoreNullAndEmptyRanges)
{
    char bytes[8] = { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h' };
    // None of these six calls may write a byte; the single comparison after them covers them
    // together.
    clearBytes (nullptr, 0, 8);
    clearBytes (bytes, 'x', 0);
    clearBytes (bytes, 'x', -1);
    copyBytes (bytes, nullptr, 4);
    copyBytes (nullptr, bytes, 4);
    copyBytes (bytes + 1, bytes, -2);
    EXPECT_EQ (std::string (bytes, 8), "abcdefgh");

    // The source must be read as it was before the copy: plain forward copying would reread bytes
    // it had just written and give "abababgh".
    copyBytes (bytes + 2, bytes, 4); // overlapping
    EXPECT_EQ (std::string (bytes, 8), "ababcdgh");
    clearBytes (bytes + 6, 'z', 2);
    EXPECT_EQ (std::string (bytes, 8), "ababcdzz");
}

TEST (Numbers, ValidAccidental)
{
    // Codes up to 4 come back as they are; 5 and above, and negative ones, give -1.
    const std::pair<std::int16_t, std::int16_t> cases[] = {
        { 0, 0 }, { 2, 2 }, { 4, 4 }, { 5, -1 }, { 7, -1 }, { -1, -1 }, { -32768, -1 }, { 32767, -1 },
    };
    for (const auto& [code, result] : cases)
        EXPECT_EQ (validAccidental (code), result) << code;
}

// ---- MwcRandom --------------------------------------------------------------------------

TEST (MwcRandom, KnownSequenceForASeed)
{
    MwcRandom generator (123);
    const std::uint32_t expected[] = { 1130174689u, 1405151002u, 245626195u, 3372820460u, 670990860u };
    for (std::uint32_t value : expected)
        EXPECT_EQ (generator.next(), value);

    // The high word is drawn first.
    generator.seed (123);
    // Each double uses two words of the sequence above, and the first of them sets the leading
    // digits: 1130174689 / 2^32 is about 0.26314, added to 1. The second double therefore starts
    // at the third word, 245626195, about 0.05719.
    EXPECT_DOUBLE_EQ (generator.nextDouble(), 1.2631393003573552);
    EXPECT_DOUBLE_EQ (generator.nextDouble(), 1.0571893052629417);

    generator.seed (123);
    std::vector<int> ints;
    for (int i = 0; i < 10; ++i)
        ints.push_back (generator.nextInt (-10, 10));
    EXPECT_EQ (ints, (std::vector<int> { -4, -8, -6, -5, -6, -4, 8, 8, 5, 1 }));

    // Seeding must replace the whole state, so a generator begun with another seed then matches a
    // newly built one.
    MwcRandom first (123), second (0);
    second.seed (123);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (first.next(), second.next());
}

TEST (MwcRandom, RangesOfDoublesAndInts)
{
    MwcRandom generator (99);
    // The upper bound is normally excluded, which would leave nothing to draw from here; equal
    // bounds give that bound.
    EXPECT_EQ (generator.nextInt (5, 5), 5);

    bool seen[4] = {};
    for (int i = 0; i < 20000; ++i)
    {
        const double d = generator.nextDouble();
        ASSERT_GE (d, 1.0);
        ASSERT_LT (d, 2.0);

        // Bounds in the wrong order are swapped, and the larger one stays excluded: 7 and 3 give 3
        // to 6.
        const int r = generator.nextInt (7, 3);
        ASSERT_GE (r, 3);
        ASSERT_LE (r, 6);
        seen[r - 3] = true;

        // The width of this range, 2^32 - 1, does not fit in a signed 32-bit integer.
        const int wide = generator.nextInt (int32Min, int32Max);
        ASSERT_LT (wide, int32Max);
        const int negative = generator.nextInt (-3, -1);
        ASSERT_GE (negative, -3);
        ASSERT_LE (negative, -2);
    }
    // Over 20000 draws each of 3, 4, 5 and 6 must turn up, so a range that is too narrow fails
    // here although the bounds checks above pass.
    for (bool s : seen)
        EXPECT_TRUE (s);
}

// ---- Files ------------------------------------------------------------------------------

TEST (FileReading, WholeFilesAndFailures)
{
    const juce::TemporaryFile temporary;
    const juce::File file = temporary.getFile();
    const std::string path = file.getFullPathName().toStdString();
    const std::string missing = path + ".missing";

    // The zero in the middle shows that reading goes by length: sizeof counts 15 bytes, the inner
    // zero and the terminator included.
    const char content[] = "Veltrana\0bytes";
    ASSERT_TRUE (file.replaceWithData (content, sizeof (content)));
    EXPECT_EQ (fileSize (path.c_str()), std::int64_t (sizeof (content)));

    char buffer[sizeof (content)] = {};
    EXPECT_TRUE (readFile (path.c_str(), buffer, 8));
    EXPECT_EQ (std::string (buffer, 8), "Veltrana");
    EXPECT_FALSE (readFile (path.c_str(), buffer, sizeof (content) + 1)) << "the file holds fewer bytes";

    prim::Array<std::uint8_t> bytes;
    ASSERT_TRUE (readEntireFile (path.c_str(), bytes));
    ASSERT_EQ (bytes.size(), std::int32_t (sizeof (content)));
    EXPECT_EQ (std::memcmp (bytes.data(), content, sizeof (content)), 0);

    // A missing file has size 0, just like an empty one; only the read calls tell them apart, and
    // readFile does so even when asked for 0 bytes.
    EXPECT_EQ (fileSize (missing.c_str()), 0);
    EXPECT_FALSE (readFile (missing.c_str(), buffer, 1));
    EXPECT_FALSE (readFile (missing.c_str(), buffer, 0));
    EXPECT_FALSE (readEntireFile (missing.c_str(), bytes));
    EXPECT_TRUE (bytes.isEmpty()) << "a failed read leaves the array empty";

    // A folder is not a readable file, whatever size the file system reports for it.
    const std::string folder = file.getParentDirectory().getFullPathName().toStdString();
    // The array was just emptied, so it needs an element for the check below to show that a failed
    // read clears it.
    ASSERT_TRUE (bytes.add (1));
    EXPECT_FALSE (readEntireFile (folder.c_str(), bytes));
    EXPECT_TRUE (bytes.isEmpty());

    ASSERT_TRUE (file.deleteFile() && file.create());
    EXPECT_TRUE (readEntireFile (path.c_str(), bytes)) << "an empty file reads as no bytes";
    EXPECT_TRUE (bytes.isEmpty());
}

// ---- Tokens -----------------------------------------------------------------------------

TEST (NextToken, SplitsAtRunsOfSeparators)
{
    struct Case
    {
        const char* text;
        const char* separators;
        std::vector<juce::String> tokens;
    };
    const Case cases[] = {
        { "a,,b", ",", { "a", "b" } },
        { ",,lead and trail,", ",", { "lead and trail" } },
        { " C  E\tG ", " \t", { "C", "E", "G" } },
        { "", ",", {} },
        { ",,,", ",", {} },
        { "one", "", { "one" } },
        { "I6/4-V7", "-/", { "I6", "4", "V7" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::StringArray tokens;
        int position = 0;
        int calls = 0;
        // Each true result means exactly one token was appended and the position moved on, never
        // past the end of the text. False ends the loop, also when only separators remain, as
        // after "lead and trail,".
        while (nextToken (c.text, position, c.separators, tokens))
        {
            ++calls;
            ASSERT_EQ (tokens.size(), calls);
            EXPECT_LE (position, juce::String (c.text).length());
        }
        EXPECT_EQ (std::vector<juce::String> (tokens.begin(), tokens.end()), c.tokens);
    }

    juce::StringArray tokens;
    // Starting inside a token gives the rest of it: from position 1, "ab" yields "b". The position
    // then rests on the comma, which the next call would skip.
    int position = 1;
    ASSERT_TRUE (nextToken ("ab,cd", position, ",", tokens));
    EXPECT_EQ (tokens[0], "b");
    EXPECT_EQ (position, 2) << "just after the token";
    // A position beyond the end finds nothing and adds nothing, so the list still holds only "b".
    position = 40;
    EXPECT_FALSE (nextToken ("ab,cd", position, ",", tokens));
    EXPECT_EQ (tokens.size(), 1);
}

// ---- AlertDialogRecord ------------------------------------------------------------------

TEST (AlertDialogRecord, ButtonsDefaultsAndOwnedContent)
{
    struct Case
    {
        const char *b1, *b2, *b3;
        std::vector<juce::String> buttons;
    };
    // Empty labels are left out and later ones move up: "Yes", "", "No" gives two buttons, with
    // "No" at index 1. When the three labels are empty, one button with an empty label remains.
    const Case cases[] = {
        { "Ok", "", "", { "Ok" } },
        { "Save", "Discard", "Cancel", { "Save", "Discard", "Cancel" } },
        { "Yes", "", "No", { "Yes", "No" } },
        { "", "", "", { "" } },
    };
    for (const auto& c : cases)
    {
        const AlertDialogRecord record ("Title", "Message", c.b1, c.b2, c.b3);
        EXPECT_EQ (record.buttons, c.buttons) << c.b1 << "|" << c.b2 << "|" << c.b3;
        EXPECT_EQ (record.title, "Title");
        EXPECT_EQ (record.message, "Message");
        EXPECT_EQ (record.width, 400);
        EXPECT_EQ (record.height, 200);
        EXPECT_EQ (record.content, nullptr);
        EXPECT_EQ (record.extra, 0);
    }

    // Reports its own destruction through a reference, so the flag must be declared outside the
    // scope of the record that owns the component.
    struct Content : juce::Component
    {
        explicit Content (bool& flag) : destroyed (flag) {}
        ~Content() override { destroyed = true; }
        bool& destroyed;
    };
    bool destroyed = false;
    {
        AlertDialogRecord record ("Error", "Something failed.", "Ok");
        // The record takes ownership, so leaving the scope must delete the component without an
        // explicit delete.
        record.content.reset (new Content (destroyed));
    }
    EXPECT_TRUE (destroyed);
}

} // namespace primitives_utilities_test
