// Build-time tool: makes the music text font from the music font. It copies an OpenType font
// and rewrites some of its tables:
//   - the line metrics (hhea ascender, descender and line gap; OS/2 typographic and Windows
//     ascent and descent) become those of a text font, scaled to the music font's em, so that
//     a symbol set in a line of text does not change the line's spacing;
//   - the names (family, full, unique and PostScript name) become a name of our own, in the
//     name table and in the CFF table's font name; copyright, version and licence texts stay;
//   - a digital signature table is dropped (it no longer matches);
// then it computes the table checksums and the font's checksum adjustment afresh.
//
//   text-font-rewriter <music font.otf> <text font giving the metrics> <family name> <output>
//
// The family name is ASCII; the CFF font name takes the family name without spaces and must
// have the length of the name it replaces there. Every number in the font is big-endian.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "text-font-rewriter: %s\n", message.c_str());
    std::exit (2);
}

Bytes readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        fail ("cannot open " + path);
    return Bytes (std::istreambuf_iterator<char> (in), {});
}

std::uint32_t read16 (const Bytes& b, size_t at, const std::string& what)
{
    if (at + 2 > b.size())
        fail ("truncated " + what);
    return (std::uint32_t (b[at]) << 8) | b[at + 1];
}

std::uint32_t read32 (const Bytes& b, size_t at, const std::string& what)
{
    return (read16 (b, at, what) << 16) | read16 (b, at + 2, what);
}

std::int32_t readSigned16 (const Bytes& b, size_t at, const std::string& what)
{
    return std::int16_t (std::uint16_t (read16 (b, at, what)));
}

void write16 (Bytes& b, size_t at, std::uint32_t value)
{
    b.at (at) = std::uint8_t (value >> 8);
    b.at (at + 1) = std::uint8_t (value);
}

void write32 (Bytes& b, size_t at, std::uint32_t value)
{
    write16 (b, at, value >> 16);
    write16 (b, at + 2, value & 0xffff);
}

void append16 (Bytes& b, std::uint32_t value)
{
    b.push_back (std::uint8_t (value >> 8));
    b.push_back (std::uint8_t (value));
}

struct Font
{
    std::uint32_t version = 0;
    std::map<std::string, Bytes> tables; // by tag, in tag order as the directory wants them
};

Font parse (const Bytes& file, const std::string& path)
{
    Font font;
    font.version = read32 (file, 0, path + " header");
    const auto count = read16 (file, 4, path + " header");
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const size_t record = 12 + 16 * size_t (i);
        const std::string tag (file.begin() + long (record), file.begin() + long (record) + 4);
        const auto offset = read32 (file, record + 8, path + " table directory");
        const auto length = read32 (file, record + 12, path + " table directory");
        if (size_t (offset) + length > file.size())
            fail ("table " + tag + " of " + path + " lies outside the file");
        font.tables[tag] = Bytes (file.begin() + long (offset), file.begin() + long (offset + length));
    }
    return font;
}

Bytes& table (Font& font, const std::string& tag, const std::string& path)
{
    auto it = font.tables.find (tag);
    if (it == font.tables.end())
        fail (path + " has no " + tag + " table");
    return it->second;
}

std::uint32_t checksum (const Bytes& data, size_t from, size_t length)
{
    std::uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4)
    {
        std::uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < length ? data[from + i + k] : 0);
        sum += word;
    }
    return sum;
}

// A name record of the table to write: platform, encoding, language, name id, bytes.
struct NameRecord
{
    std::uint32_t platform, encoding, language, nameId;
    Bytes text;
};

Bytes utf16 (const std::string& ascii)
{
    Bytes out;
    for (char c : ascii)
        append16 (out, std::uint8_t (c));
    return out;
}

Bytes rewriteNames (const Bytes& old, const std::string& family, const std::string& path)
{
    std::vector<NameRecord> records;
    const auto count = read16 (old, 2, path + " name table");
    const auto storage = read16 (old, 4, path + " name table");
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const size_t at = 6 + 12 * size_t (i);
        NameRecord r { read16 (old, at, "name"), read16 (old, at + 2, "name"), read16 (old, at + 4, "name"),
                       read16 (old, at + 6, "name"), {} };
        const auto length = read16 (old, at + 8, "name");
        const auto offset = read16 (old, at + 10, "name");
        if (size_t (storage) + offset + length > old.size())
            fail ("a name of " + path + " lies outside its table");
        // Kept: copyright (0), subfamily (2), version (5), licence (13) and its address (14).
        if (r.nameId == 0 || r.nameId == 2 || r.nameId == 5 || r.nameId == 13 || r.nameId == 14)
        {
            r.text.assign (old.begin() + long (storage + offset), old.begin() + long (storage + offset + length));
            records.push_back (r);
        }
    }

    std::string postScript;
    for (char c : family)
        if (c != ' ')
            postScript += c;

    const std::map<std::uint32_t, std::string> ours { { 1, family }, { 3, postScript + "-Regular" },
                                                      { 4, family }, { 6, postScript } };
    for (const auto& [id, text] : ours)
    {
        records.push_back ({ 1, 0, 0, id, Bytes (text.begin(), text.end()) });   // Macintosh, Roman
        records.push_back ({ 3, 1, 0x409, id, utf16 (text) });                   // Windows, Unicode
    }
    std::sort (records.begin(), records.end(), [] (const NameRecord& a, const NameRecord& b)
    {
        return std::tie (a.platform, a.encoding, a.language, a.nameId) < std::tie (b.platform, b.encoding, b.language, b.nameId);
    });

    Bytes out;
    append16 (out, 0);
    append16 (out, std::uint32_t (records.size()));
    append16 (out, std::uint32_t (6 + 12 * records.size()));
    Bytes strings;
    for (const auto& r : records)
    {
        append16 (out, r.platform);
        append16 (out, r.encoding);
        append16 (out, r.language);
        append16 (out, r.nameId);
        append16 (out, std::uint32_t (r.text.size()));
        append16 (out, std::uint32_t (strings.size()));
        strings.insert (strings.end(), r.text.begin(), r.text.end());
    }
    if (strings.size() > 0xffff)
        fail ("the names of " + path + " do not fit a name table");
    out.insert (out.end(), strings.begin(), strings.end());
    return out;
}

// The first name of the CFF table's name index, replaced in place by a name of the same
// length.
void renameCff (Bytes& cff, const std::string& name, const std::string& path)
{
    if (cff.size() < 4)
        fail ("truncated CFF table in " + path);
    const size_t index = cff[2];
    const auto count = read16 (cff, index, "CFF name index");
    if (count == 0)
        fail ("the CFF table of " + path + " names no font");
    const size_t offSize = cff.at (index + 2);
    auto offsetAt = [&] (size_t k)
    {
        size_t value = 0;
        for (size_t j = 0; j < offSize; ++j)
            value = (value << 8) | cff.at (index + 3 + k * offSize + j);
        return value;
    };
    const size_t data = index + 3 + (count + 1) * offSize - 1;
    const size_t from = data + offsetAt (0), to = data + offsetAt (1);
    if (to < from || to > cff.size())
        fail ("bad CFF name index in " + path);
    if (to - from != name.size())
        fail ("the CFF font name \"" + std::string (cff.begin() + long (from), cff.begin() + long (to))
              + "\" and \"" + name + "\" differ in length");
    std::copy (name.begin(), name.end(), cff.begin() + long (from));
}

Bytes assemble (const Font& font)
{
    const auto count = std::uint32_t (font.tables.size());
    std::uint32_t power = 1, log2 = 0;
    while (power * 2 <= count)
    {
        power *= 2;
        ++log2;
    }
    Bytes out;
    out.resize (12 + 16 * size_t (count));
    write32 (out, 0, font.version);
    write16 (out, 4, count);
    write16 (out, 6, power * 16);
    write16 (out, 8, log2);
    write16 (out, 10, count * 16 - power * 16);

    size_t record = 12, headOffset = 0;
    for (const auto& [tag, data] : font.tables)
    {
        const size_t offset = out.size();
        if (tag == "head")
            headOffset = offset;
        out.insert (out.end(), data.begin(), data.end());
        while (out.size() % 4 != 0)
            out.push_back (0);
        std::copy (tag.begin(), tag.end(), out.begin() + long (record));
        write32 (out, record + 4, checksum (out, offset, data.size()));
        write32 (out, record + 8, std::uint32_t (offset));
        write32 (out, record + 12, std::uint32_t (data.size()));
        record += 16;
    }
    write32 (out, headOffset + 8, 0xB1B0AFBAu - checksum (out, 0, out.size()));
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::printf ("usage: text-font-rewriter <music font.otf> <text font> <family name> <output>\n");
        return 0;
    }
    if (argc != 5)
        fail ("usage: text-font-rewriter <music font.otf> <text font> <family name> <output>");

    const std::string musicPath = argv[1], textPath = argv[2], family = argv[3], outPath = argv[4];
    Font music = parse (readFile (musicPath), musicPath);
    Font text = parse (readFile (textPath), textPath);

    // The text font's metrics in the music font's em.
    const double musicEm = read16 (table (music, "head", musicPath), 18, "head");
    const double textEm = read16 (table (text, "head", textPath), 18, "head");
    if (musicEm == 0 || textEm == 0)
        fail ("a font has an em of 0 units");
    const double scale = musicEm / textEm;
    auto scaled = [scale] (std::int32_t v) { return std::int32_t (v * scale + (v < 0 ? -0.5 : 0.5)); };

    const Bytes& textHhea = table (text, "hhea", textPath);
    const std::int32_t ascender = scaled (readSigned16 (textHhea, 4, "hhea"));
    const std::int32_t descender = scaled (readSigned16 (textHhea, 6, "hhea"));
    const std::int32_t lineGap = scaled (readSigned16 (textHhea, 8, "hhea"));

    Bytes& hhea = table (music, "hhea", musicPath);
    write16 (hhea, 4, std::uint16_t (std::int16_t (ascender)));
    write16 (hhea, 6, std::uint16_t (std::int16_t (descender)));
    write16 (hhea, 8, std::uint16_t (std::int16_t (lineGap)));

    Bytes& os2 = table (music, "OS/2", musicPath);
    if (os2.size() < 78)
        fail ("truncated OS/2 table in " + musicPath);
    write16 (os2, 68, std::uint16_t (std::int16_t (ascender)));
    write16 (os2, 70, std::uint16_t (std::int16_t (descender)));
    write16 (os2, 72, std::uint16_t (std::int16_t (lineGap)));
    write16 (os2, 74, std::uint16_t (ascender));
    write16 (os2, 76, std::uint16_t (-descender));

    table (music, "name", musicPath) = rewriteNames (table (music, "name", musicPath), family, musicPath);
    if (music.tables.count ("CFF ") != 0)
    {
        std::string cffName;
        for (char c : family)
            if (c != ' ')
                cffName += c;
        renameCff (music.tables["CFF "], cffName, musicPath);
    }
    music.tables.erase ("DSIG");
    write32 (table (music, "head", musicPath), 8, 0);

    const Bytes out = assemble (music);
    std::ofstream file (outPath, std::ios::binary);
    file.write (reinterpret_cast<const char*> (out.data()), long (out.size()));
    if (! file)
        fail ("cannot write " + outPath);
    return 0;
}
