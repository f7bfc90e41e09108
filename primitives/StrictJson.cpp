/*
 * Turns JSON text into a juce::var tree by letting a RapidJSON reader drive a handler that
 * attaches each value to the container currently open. A stack holds the open containers, and the
 * finished tree is handed over only if the whole input parses. Counters shared by the events bound
 * nesting, values, distinct names and name comparisons as the input is read, so an oversized
 * document stops part-way instead of being built first.
 */
#include "primitives/StrictJson.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// Builds the value tree from the reader's events; refuses (returns false, which stops the
// reader) past the depth or value bound.
class StrictJsonBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StrictJsonBuilder>
{
public:
    explicit StrictJsonBuilder (StrictJsonLimits l) : limits (l) {}

    bool Null() { return add (juce::var()); }
    bool Bool (bool b) { return add (b); }
    bool Int (int i) { return add (i); }
    // Stays an int up to 2147483647; 2147483648 becomes an int64, so the sign never flips.
    bool Uint (unsigned u) { return u <= (unsigned) std::numeric_limits<int>::max() ? add ((int) u) : add ((juce::int64) u); }
    bool Int64 (int64_t i) { return add ((juce::int64) i); }
    bool Uint64 (uint64_t u)
    {
        // Past the int64 range the value becomes a double, which keeps the magnitude but may round
        // the low digits.
        return u <= (uint64_t) std::numeric_limits<juce::int64>::max() ? add ((juce::int64) u) : add ((double) u);
    }
    bool Double (double d) { return add (d); }
    bool RawNumber (const char*, rapidjson::SizeType, bool) { return false; }
    bool String (const char* text, rapidjson::SizeType length, bool)
    {
        return add (juce::String::fromUTF8 (text, (int) length));
    }

    bool StartObject() { return open (juce::var (new juce::DynamicObject())); }
    bool Key (const char* text, rapidjson::SizeType length, bool)
    {
        // A member needs a name: the framework's identifiers cannot be empty.
        if (length == 0 || stack.empty())
            return false;
        // Names are counted once for the whole document, not per object. When the set is full, a
        // name already in it still passes and only a new one is refused.
        if (names.size() < limits.maxNames)
            names.emplace (text, length);
        else if (names.find (std::string (text, length)) == names.end())
            return refuse (overNames);
        stack.back().key = juce::String::fromUTF8 (text, (int) length);
        return true;
    }
    bool EndObject (rapidjson::SizeType) { return close(); }
    bool StartArray() { return open (juce::var (juce::Array<juce::var>())); }
    bool EndArray (rapidjson::SizeType) { return close(); }

    enum Refusal
    {
        none,
        overValues,
        overNames,
        overComparisons
    };

    juce::var root;
    Refusal refusal = none;

private:
    struct Open
    {
        juce::var container;
        // Name awaiting its value. Each level has its own, so the keys of a nested object leave
        // the parent's untouched.
        juce::String key;
    };

    // Attaches a value to the innermost open container, or makes it the root when none is open.
    // Containers count as values too: [1,{"a":2}] counts four.
    bool add (const juce::var& value)
    {
        if (++values > limits.maxValues)
            return refuse (overValues);
        if (stack.empty())
        {
            root = value;
            return true;
        }
        auto& top = stack.back();
        if (auto* object = top.container.getDynamicObject())
        {
            // The walk that sets the member compares its name with those the object holds.
            comparisons += (std::uint64_t) object->getProperties().size();
            // An object of n distinct names costs 0 + 1 + ... + (n - 1), so 1000 members add
            // 499500. A repeated name replaces the earlier value, and the object does not grow.
            if (comparisons > limits.maxComparisons)
                return refuse (overComparisons);
            object->setProperty (juce::Identifier (top.key), value);
        }
        else
            top.container.append (value);
        return true;
    }

    // The container is added before it is pushed, because add must still see the parent on top.
    // Copies of a var share one reference-counted object or array, so children added through the
    // stack entry appear in the tree. With maxDepth 2, [[1]] passes and a third bracket is
    // refused.
    bool open (const juce::var& container)
    {
        if ((int) stack.size() >= limits.maxDepth)
            return refuse (overValues);
        if (! add (container))
            return false;
        stack.push_back ({ container, {} });
        return true;
    }

    bool close()
    {
        stack.pop_back();
        return true;
    }

    bool refuse (Refusal why)
    {
        refusal = why;
        return false;
    }

    StrictJsonLimits limits;
    std::vector<Open> stack;
    size_t values = 0;
    std::uint64_t comparisons = 0;
    std::unordered_set<std::string> names;
};
} // namespace

juce::Result parseStrictJson (const void* data, size_t size, juce::var& result, StrictJsonLimits limits)
{
    // Cleared first, so a failure leaves a void value, not an old or partial tree.
    result = juce::var();
    if (data == nullptr && size > 0)
        return juce::Result::fail ("invalid JSON: no data");

    rapidjson::MemoryStream stream (static_cast<const char*> (data != nullptr ? data : ""), size);
    StrictJsonBuilder builder (limits);
    rapidjson::Reader reader;
    // The iterative mode keeps the reader's nesting off the call stack; the encoding flag makes
    // malformed UTF-8 an error.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    const auto parsed = reader.Parse<flags> (stream, builder);

    if (parsed.IsError())
    {
        const auto at = juce::String ((juce::int64) parsed.Offset());
        // To the reader a refusal is just a handler that stopped it, so the recorded reason is
        // looked at before its own error text.
        if (builder.refusal == StrictJsonBuilder::overNames)
            return juce::Result::fail ("invalid JSON at byte " + at + ": more than "
                                       + juce::String ((juce::int64) limits.maxNames) + " distinct member names");
        if (builder.refusal == StrictJsonBuilder::overComparisons)
            return juce::Result::fail ("invalid JSON at byte " + at + ": members that take more than "
                                       + juce::String ((juce::int64) limits.maxComparisons)
                                       + " comparisons of their names to set");
        if (builder.refusal == StrictJsonBuilder::overValues)
            return juce::Result::fail ("invalid JSON at byte " + at + ": nested deeper than "
                                       + juce::String (limits.maxDepth) + " or more than "
                                       + juce::String ((juce::int64) limits.maxValues) + " values");
        return juce::Result::fail ("invalid JSON at byte " + at + ": " + rapidjson::GetParseError_En (parsed.Code()));
    }
    // The reader takes a zero byte for the end: whatever follows it is trailing data.
    if (stream.Tell() != size)
        return juce::Result::fail ("invalid JSON at byte " + juce::String ((juce::int64) stream.Tell())
                                   + ": bytes after the value");
    result = builder.root;
    return juce::Result::ok();
}

juce::Result parseStrictJson (const juce::String& text, juce::var& result, StrictJsonLimits limits)
{
    // The byte count leaves out the terminating zero, which would otherwise be reported as bytes
    // after the value.
    return parseStrictJson (text.toRawUTF8(), text.getNumBytesAsUTF8(), result, limits);
}
