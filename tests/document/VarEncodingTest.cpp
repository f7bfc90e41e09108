/*
 * Pins down the binary form of juce::var values as VarEncoding writes and reads it, with the
 * framework's own var::writeToStream as the reference. Values go through frameworkBytes and
 * ourBytes, which must agree byte for byte, then back through readAll and once more through
 * frameworkBytes. The other tests cover refusals: write answers false for a value it can't encode,
 * while read throws DocumentLoadError on malformed bytes. Both sides share the nesting limit
 * VarEncoding::maxArrayDepth, which nestedArrays probes at the limit and one level above it.
 */
#include "document/storage/VarEncoding.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock frameworkBytes (const juce::var& value)
{
    juce::MemoryOutputStream out;
    value.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock ourBytes (const juce::var& value)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (VarEncoding::write (value, out));
    return out.getMemoryBlock();
}

// Reads one value and requires that it used up the whole block, so a reader that stops short of
// the end fails here even when the value itself looks right.
juce::var readAll (const juce::MemoryBlock& bytes)
{
    ByteReader in (bytes.getData(), bytes.getSize());
    auto value = VarEncoding::read (in, "property value");
    EXPECT_TRUE (in.atEnd());
    return value;
}

juce::MemoryBlock bytesOf (std::initializer_list<int> list)
{
    juce::MemoryBlock block;
    for (auto b : list)
        block.append (&b, 1); // little-endian host: the low byte
    return block;
}

// Depth 0 gives the plain int 1, and each further level wraps the value so far in a one-item
// array, so the result holds exactly depth arrays.
juce::var nestedArrays (int depth)
{
    juce::var value (1);
    for (int i = 0; i < depth; ++i)
        value = juce::Array<juce::var> { value };
    return value;
}
} // namespace

TEST (VarEncoding, WritesTheFrameworksBytesAndReadsThemBack)
{
    juce::MemoryBlock picture;
    for (int i = 0; i < 300; ++i)
        picture.append (&i, 1);

    const juce::var values[] = {
        {},
        juce::var::undefined(),
        true,
        false,
        0,
        -123456,
        std::numeric_limits<int>::max(),
        (juce::int64) -5,
        (juce::int64) 0x123456789abLL,
        0.125,
        -1.0e300,
        "",
        "Song",
        juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xf0\x9d\x84\x9e")),
        juce::String::repeatedString ("x", 70000), // a three-byte length
        juce::MemoryBlock(),
        picture,
        juce::Array<juce::var> {},
        juce::Array<juce::var> { 97.0, 93.0, "A+", juce::Array<juce::var> { 1, (juce::int64) 2, false } },
    };

    for (const auto& value : values)
    {
        auto expected = frameworkBytes (value);
        auto written = ourBytes (value);
        EXPECT_EQ (written, expected) << value.toString();

        auto back = readAll (written);
        // Encoding the value that was read and comparing bytes also catches a changed type, such
        // as an int64 that came back as an int, which a comparison by value could let through.
        EXPECT_EQ (frameworkBytes (back), expected) << value.toString();
        EXPECT_EQ (back.isUndefined(), value.isUndefined());
    }
}

TEST (VarEncoding, RefusesValuesWithoutAnEncoding)
{
    juce::MemoryOutputStream out;
    EXPECT_FALSE (VarEncoding::write (juce::var (new juce::DynamicObject()), out));
    EXPECT_FALSE (VarEncoding::write (nestedArrays (VarEncoding::maxArrayDepth + 1), out));
    EXPECT_TRUE (VarEncoding::write (nestedArrays (VarEncoding::maxArrayDepth), out));
}

TEST (VarEncoding, RefusesHostileAndMalformedBytes)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    // The framework writes this input because VarEncoding::write refuses the depth itself.
    auto deep = frameworkBytes (nestedArrays (VarEncoding::maxArrayDepth + 1));

    // Well-formed input is a count of length bytes, the length in little-endian order, a marker
    // byte and the payload; the length covers marker and payload. In { 1, 3, 7, 1, 1, 2 } the
    // length 3 covers the array marker 7 and the item count 1, so the item starting at 2 lies
    // outside.
    const Case cases[] = {
        { "empty input", {} },
        { "length byte count over four", bytesOf ({ 5, 1, 0, 0, 0, 0 }) },
        { "negative length", bytesOf ({ 0x81, 5, 1, 0, 0, 0, 0 }) },
        { "length with a needless zero byte", bytesOf ({ 2, 5, 0, 1, 0, 0, 0, 0 }) },
        { "length bytes missing", bytesOf ({ 2, 5 }) },
        { "length past the end", bytesOf ({ 1, 5, 1, 0, 0 }) },
        { "length of 2 GiB", bytesOf ({ 4, 0xff, 0xff, 0xff, 0x7f, 8 }) },
        { "int of four bytes", bytesOf ({ 1, 4, 1, 0, 0, 0 }) },
        { "bool with a byte", bytesOf ({ 1, 2, 2, 0 }) },
        { "double of eight bytes", bytesOf ({ 1, 8, 4, 0, 0, 0, 0, 0, 0, 0 }) },
        { "unknown marker", bytesOf ({ 1, 2, 42, 0 }) },
        { "text without its zero", bytesOf ({ 1, 3, 5, 'h', 'i' }) },
        { "text with a zero inside", bytesOf ({ 1, 4, 5, 'h', 0, 0 }) },
        { "text not UTF-8", bytesOf ({ 1, 3, 5, 0xff, 0 }) },
        { "text with an overlong form", bytesOf ({ 1, 4, 5, 0xc1, 0x81, 0 }) },
        { "text past U+10FFFF", bytesOf ({ 1, 6, 5, 0xf4, 0x90, 0x80, 0x80, 0 }) },
        { "text with a cut sequence", bytesOf ({ 1, 4, 5, 0xe2, 0x82, 0 }) },
        { "array count of 2^31 - 1", bytesOf ({ 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f }) },
        { "array count over its items", bytesOf ({ 1, 4, 7, 1, 3, 0 }) },
        { "array item past its length", bytesOf ({ 1, 3, 7, 1, 1, 2 }) },
        { "array with bytes left over", bytesOf ({ 1, 5, 7, 1, 1, 2, 0 }) },
        { "arrays nested too deep", deep },
    };

    for (const auto& c : cases)
    {
        ByteReader in (c.bytes.getData(), c.bytes.getSize());

        try
        {
            VarEncoding::read (in, "property value");
            // Reached just when read returns normally, which means the bytes were accepted.
            ADD_FAILURE() << c.what << ": accepted";
        }
        catch (const DocumentLoadError& e)
        {
            EXPECT_STREQ (e.what(), "property value") << c.what;
        }
    }
}
