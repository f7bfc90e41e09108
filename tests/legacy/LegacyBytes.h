/*
 * Builds old-format documents as raw bytes: small encoders turn values into typed payloads, and
 * builder functions join named fields into entries of a shared Table, linked to each other by
 * entry number. A builder that makes an entry returns its number, which the caller wraps in ref().
 * document() assembles a full sample this way, Table::body or Table::archive then packs the table
 * from the root's number, and documentFile() wraps a finished archive in an outer record. Numbers
 * follow call order, so moving a builder call can change the bytes, and the table's version has to
 * be set before a list is built.
 */
#pragma once

// Bodies of previous-generation documents written byte by byte, field by field, for the
// tests, the fuzz seeds and the benchmark. They do not use the model's serialize operations,
// so the reader and this writer cannot share a mistake.

#include "music/ArchiveFixtures.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace legacy_bytes
{
    using archive_fixtures::Bytes;
    using archive_fixtures::cat;
    using archive_fixtures::element;
    using archive_fixtures::field;
    using archive_fixtures::ref;
    using archive_fixtures::scalar;
    using archive_fixtures::text;
    using archive_fixtures::varint;

    // The bits are kept, not the numeric value: 1.0f is handed on as 0x3F800000, where a plain
    // conversion to an integer would give 1 and lose fractions.
    inline Bytes f32 (float v)         { return scalar (ArchiveValueType::Float32, std::bit_cast<std::uint32_t> (v)); }
    inline Bytes f64 (double v)        { return scalar (ArchiveValueType::Float64, std::bit_cast<std::uint64_t> (v)); }
    // Negative values wrap to two's complement, so the -20 in pageGroup() is passed as 0xFFFFFFEC.
    inline Bytes i32 (std::int32_t v)  { return scalar (ArchiveValueType::Int32, std::uint32_t (v)); }
    inline Bytes u32 (std::uint32_t v) { return scalar (ArchiveValueType::UInt32, v); }
    inline Bytes flag (bool v)         { return scalar (ArchiveValueType::UInt8, v ? 1 : 0); }
    inline Bytes uuid (std::uint8_t fill)
    {
        Bytes b (16, fill);
        // The fill reaches only the other 15 bytes. Equal fills give equal ids, which is how a
        // flow and a resource are made to refer to the same thing.
        b[0] = 0x10;
        return b;
    }

    // The object table of a body being written: entries are numbered in the order they are
    // reserved, so a parent reserves its own number before its children's, as a saving
    // archive does.
    struct Table
    {
        // Any value but 2 is handled as version 1. list() reads it when called and archive() at
        // the end, so changing it in between would put lists of one version under the magic of the
        // other.
        int version = 2;
        // An entry's index is the number that ref() takes, so entries are appended and never
        // removed or reordered.
        std::vector<Bytes> entries;

        std::uint32_t reserve()
        {
            // The entry stays empty until the caller assigns entries[number], which it does once
            // its children's numbers are known.
            entries.emplace_back();
            return std::uint32_t (entries.size() - 1);
        }

        // For entries whose content is already complete. Children referred to by such an entry
        // would have lower numbers than it, so builders with children use reserve() instead.
        std::uint32_t add (const Bytes& entry)
        {
            entries.push_back (entry);
            return std::uint32_t (entries.size() - 1);
        }

        // A list payload: the count in version 2 (the given one), then the element records.
        Bytes list (std::uint32_t count, const std::vector<Bytes>& elements) const
        {
            // The count is not checked against the elements: question() passes 0 with three items,
            // while attachments() passes the real size. Version 1 has no count at all, so there an
            // empty list is an empty payload.
            Bytes out = version == 2 ? varint (count) : Bytes {};
            for (auto& e : elements)
            {
                auto rec = element (e);
                out.insert (out.end(), rec.begin(), rec.end());
            }
            return out;
        }

        // The whole body with the root field referring to the entry.
        Bytes body (std::uint32_t root) const { return archive_fixtures::body (entries, field ("", ref (root))); }
        Bytes archive (std::uint32_t root) const { return archive_fixtures::pack (body (root), version == 2 ? "VSt2" : "VSt1"); }
    };

    // An untracked body of fields that all have the empty key.
    inline std::uint32_t values (Table& t, const std::vector<Bytes>& payloads)
    {
        // The fields share one key, so the order of the payloads is all that tells them apart.
        Bytes entry;
        for (auto& p : payloads)
        {
            auto f = field ("", p);
            entry.insert (entry.end(), f.begin(), f.end());
        }
        return t.add (entry);
    }

    inline std::uint32_t colour (Table& t, float r, float g, float b, float a)
    {
        return t.add (cat ({ field ("R", f32 (r)), field ("G", f32 (g)), field ("B", f32 (b)), field ("A", f32 (a)) }));
    }

    inline std::uint32_t styling (Table& t, std::int32_t style, float size, std::int32_t justification)
    {
        // Takes five entries: for self = n, the style is n+1 and the text, border and background
        // colours are n+2 to n+4, the same order in which the fields refer to them.
        const auto self = t.reserve();
        const auto styleEntry = values (t, { i32 (style) });
        const auto fields1 = cat ({ field ("TextStyle", ref (styleEntry)), field ("TextSize", f32 (size)),
                                    field ("TextJustification", i32 (justification)), field ("TextBoxWidth", f32 (200.0f)),
                                    field ("TextBoxBorder", f32 (1.0f)), field ("TextBoxMargin", f32 (2.0f)) });
        const auto text = colour (t, 0.25f, 0.5f, 0.75f, 1.0f);
        const auto border = colour (t, 0.0f, 0.0f, 0.0f, 1.0f);
        const auto back = colour (t, 1.0f, 1.0f, 1.0f, 0.5f);
        // Stored by index because the calls above append to the vector and may move its elements;
        // a reference taken at reserve() could dangle.
        t.entries[self] = cat ({ fields1, field ("TextColor", ref (text)), field ("BorderColor", ref (border)),
                                 field ("BackgroundColor", ref (back)), field ("BulletStyle", i32 (3)) });
        return self;
    }

    inline std::uint32_t font (Table& t, std::uint32_t code, std::int32_t style, float points)
    {
        const auto self = t.reserve();
        const auto styleEntry = values (t, { i32 (style) });
        const auto c = colour (t, 1.0f, 0.0f, 0.0f, 1.0f);
        t.entries[self] = cat ({ field ("Code", u32 (code)), field ("Style", ref (styleEntry)),
                                 field ("PtSize", f32 (points)), field ("Color", ref (c)) });
        return self;
    }

    // Returns a field for the caller's own entry and adds nothing to the table, which is read just
    // for its version. With no fills, version 2 still writes a count of 0.
    inline Bytes attachments (const Table& t, const std::vector<std::uint8_t>& fills)
    {
        std::vector<Bytes> ids;
        for (auto f : fills)
            ids.push_back (uuid (f));
        return field ("Attachments", t.list (std::uint32_t (ids.size()), ids));
    }

    // A ClassTaggedPointer body: the class name, then the reference to the object.
    inline std::uint32_t tagged (Table& t, const std::string& className, const std::function<std::uint32_t (Table&)>& object)
    {
        const auto self = t.reserve();
        // Runs after the wrapper has its number, so the object's entry follows directly: wrapper
        // n, object n+1. The callback has to return the object's own number, not that of a child.
        const auto target = object (t);
        t.entries[self] = cat ({ field ("", text (className)), field ("", ref (target)) });
        return self;
    }

    inline std::uint32_t textBox (Table& t, const std::string& characters, float points)
    {
        const auto self = t.reserve();
        const auto head = cat ({ attachments (t, { 0xA1 }), field ("studentCanEdit", flag (true)),
                                 field ("studentEditID", text ("answer-1")), field ("IsMouseSensitive", flag (false)) });
        const auto style = styling (t, 2, 14.0f, 1);
        std::vector<Bytes> fonts;
        // One font entry per byte, not per character, so a two-byte UTF-8 character gets two. The
        // unsigned type matters: with a signed char, byte 0xE9 would widen to the code 0xFFFFFFE9.
        for (unsigned char c : characters)
            fonts.push_back (ref (font (t, c, 1, points)));
        t.entries[self] = cat ({ head, field ("Style", ref (style)), field ("Text", text (characters)),
                                 field ("AttrText", t.list (std::uint32_t (fonts.size()), fonts)) });
        return self;
    }

    inline std::uint32_t item (Table& t, const std::string& answer, bool correct)
    {
        return t.add (cat ({ field ("text", text (answer)), field ("isCorrect", flag (correct)),
                             field ("isSelected", flag (false)), field ("explanation", text ("because")) }));
    }

    // The first `correct` answers are marked as correct, and two or more turn on multiSelection.
    // With 3 answers and 2 correct, "answer 1" and "answer 2" are right and "answer 3" is wrong.
    inline std::uint32_t question (Table& t, const std::string& prompt, int answers, int correct)
    {
        const auto self = t.reserve();
        const auto head = attachments (t, { 0xB2, 0xC3 });
        const auto style = styling (t, 3, 12.0f, 0);
        std::vector<Bytes> items;
        for (int i = 0; i < answers; ++i)
            items.push_back (ref (item (t, "answer " + std::to_string (i + 1), i < correct)));
        t.entries[self] = cat ({ head, field ("styling", ref (style)), field ("text", text (prompt)),
                                 field ("itemIndent", f64 (0.5)), field ("points", f64 (4.0)),
                                 field ("score", f64 (2.0)), field ("isGraded", flag (true)),
                                 field ("items", t.list (0, items)), field ("multiSelection", flag (correct >= 2)),
                                 field ("numColumns", i32 (2)) });
        return self;
    }

    inline std::uint32_t imageFlow (Table& t, std::uint8_t imageFill)
    {
        return t.add (cat ({ attachments (t, {}), field ("ImageId", uuid (imageFill)), field ("ImageSizeX", f32 (320.0f)),
                             field ("ImageSizeY", f32 (240.0f)), field ("ScaleFactor", f64 (0.75)),
                             field ("Justification", i32 (2)) }));
    }

    inline std::uint32_t lineBreak (Table& t)
    {
        return t.add (cat ({ field ("SizeX", f32 (3.0f)), field ("SizeY", f32 (4.0f)) }));
    }

    inline std::uint32_t lineSpacer (Table& t) { return t.add (field ("Height", f32 (12.5f))); }
    // Adds an entry with no fields, which still takes a number that its wrapper can refer to.
    inline std::uint32_t pageBreak (Table& t) { return t.add ({}); }

    // The "Data" wrapper: the bool, then the bytes when present.
    inline std::uint32_t optionalBytes (Table& t, const std::optional<Bytes>& bytes)
    {
        // Presence is decided by the optional, not by the size: an empty but present value still
        // writes true and its payload, and only nullopt writes the lone false.
        return bytes.has_value() ? values (t, { flag (true), *bytes }) : values (t, { flag (false) });
    }

    inline std::uint32_t imageResource (Table& t, std::uint8_t fill, const Bytes& data)
    {
        const auto self = t.reserve();
        const auto d = optionalBytes (t, data);
        t.entries[self] = cat ({ field ("Uuid", uuid (fill)), field ("Comment", text ("picture")), field ("Data", ref (d)) });
        return self;
    }

    inline std::uint32_t audioResource (Table& t, std::uint8_t fill)
    {
        const auto self = t.reserve();
        // The four bytes agree with the fields below: 2 samples of 16 bits in 1 channel are 2 * 2
        // * 1 = 4 bytes. Change them together.
        const auto d = optionalBytes (t, Bytes { 1, 2, 3, 4 });
        t.entries[self] = cat ({ field ("Uuid", uuid (fill)), field ("Comment", text ("sound")),
                                 field ("SampleRate", f32 (44100.0f)), field ("BitsPerSample", i32 (16)),
                                 field ("NumChannels", i32 (1)), field ("NumSamples", i32 (2)), field ("Data", ref (d)) });
        return self;
    }

    inline std::uint32_t videoResource (Table& t, std::uint8_t fill, const std::string& link)
    {
        const auto self = t.reserve();
        // The link is stored as a text() payload in place of raw media bytes.
        const auto d = optionalBytes (t, text (link));
        t.entries[self] = cat ({ field ("Uuid", uuid (fill)), field ("Comment", text ("video")), field ("Data", ref (d)) });
        return self;
    }

    inline std::uint32_t pageGroup (Table& t)
    {
        const auto self = t.reserve();
        const auto margins = values (t, { f32 (1.0f), f32 (2.0f), f32 (3.0f), f32 (4.0f) });
        const auto workspace = values (t, { f32 (0.5f), f32 (0.25f) });
        const auto page = values (t, { f32 (0.125f), f32 (0.75f) });
        const auto position = values (t, { i32 (10), i32 (-20) });
        t.entries[self] = cat ({ field ("PageSize", i32 (1)), field ("IsPortrait", flag (true)),
                                 field ("newMargins", ref (margins)), field ("ZoomFactor", f32 (1.5f)),
                                 field ("WorkspaceFocalFraction", ref (workspace)), field ("PageFocalFraction", ref (page)),
                                 field ("FocalPageIndex", i32 (2)), field ("Layout", i32 (1)),
                                 field ("PositionInWorkspace", ref (position)), field ("CanvasesCount", i32 (0)) });
        return self;
    }

    // A flow of every stored class but the notation element, in the flow list's own order:
    // text box "Hi", question (3 answers, 2 correct), image flow, line break, line spacer,
    // page break. Resources: image (0xD4), audio (0xB2), video (0xC3).
    struct DocumentShape
    {
        std::string characters = "Hi";
        // Each one adds a wrapper, the text box, five styling entries and three per byte of
        // characters: 13 entries for "Hi". Zero or less adds none.
        int extraTextBoxes = 0;          // more text boxes of the same characters
        Bytes imageData { 0xFF, 0xD8, 0x00 };
    };

    inline std::uint32_t document (Table& t, const DocumentShape& shape = {})
    {
        // In a fresh table the root is entry 0, the page group takes 1 to 5, the flow list is 6
        // and the first text box's wrapper is 7.
        const auto self = t.reserve();
        const auto pages = pageGroup (t);

        const auto flows = t.reserve();
        std::vector<Bytes> objects;
        auto add = [&] (const std::string& name, std::function<std::uint32_t (Table&)> make)
        {
            objects.push_back (ref (tagged (t, name, make)));
        };
        add ("TextBox", [&] (Table& tt) { return textBox (tt, shape.characters, 11.0f); });
        add ("MultipleChoiceFlow", [] (Table& tt) { return question (tt, "Which?", 3, 2); });
        add ("ImageFlow", [] (Table& tt) { return imageFlow (tt, 0xD4); });
        add ("FlowLineBreak", lineBreak);
        add ("FlowLineSpacer", lineSpacer);
        add ("FlowPageBreak", pageBreak);
        // Appended after the six fixed flows, so those keep their numbers whatever the count; the
        // grades and resources below move up.
        for (int i = 0; i < shape.extraTextBoxes; ++i)
            add ("TextBox", [&] (Table& tt) { return textBox (tt, shape.characters, 11.0f); });
        t.entries[flows] = field ("Objects", t.list (0, objects));

        const auto grades = values (t, [] {
            // The 13 is the number of grades that follow. It is an ordinary field, so unlike a
            // list's count it is written in both versions and has to be kept in step with the
            // values by hand.
            std::vector<Bytes> v { i32 (13) };
            for (double g : { 1.0, 96.0, 92.0, 89.0, 86.0, 82.0, 79.0, 76.0, 72.0, 69.0, 66.0, 62.0, 59.0 })
                v.push_back (f64 (g));
            return v;
        }());

        const auto resources = t.reserve();
        std::vector<Bytes> stored;
        // The fills tie the resources to the flows: 0xD4 is the image flow's ImageId, and 0xB2 and
        // 0xC3 are the question's attachments. Changing one side alone breaks the link.
        stored.push_back (ref (tagged (t, "ImageResource", [&] (Table& tt) { return imageResource (tt, 0xD4, shape.imageData); })));
        stored.push_back (ref (tagged (t, "AudioResource", [] (Table& tt) { return audioResource (tt, 0xB2); })));
        stored.push_back (ref (tagged (t, "VideoResource", [] (Table& tt) { return videoResource (tt, 0xC3, "https://example.org/v"); })));
        t.entries[resources] = field ("Resources", t.list (0, stored));

        const auto counting = values (t, { i32 (2) });
        t.entries[self] = cat ({ field ("Pages", ref (pages)), field ("Flows", ref (flows)),
                                 field ("AssignmentType", i32 (0x401)), field ("AssignmentTime", i32 (900)),
                                 field ("IncrementalGrading", flag (true)), field ("StudentRole", flag (false)),
                                 field ("GradeDistribution", ref (grades)), field ("Resources", ref (resources)),
                                 field ("CodeSignData", Bytes {}), field ("timeCounter", i32 (300)),
                                 field ("countingState", ref (counting)), field ("showGrade", flag (true)) });
        return self;
    }

    // The outer record around an inner archive.
    inline Bytes documentFile (const Bytes& innerArchive, std::int32_t version = 3)
    {
        // A new table of version 2, so the outer record is packed as "VSt2" even around a version
        // 1 archive. The version parameter sets only the field of that name, not the table's
        // format.
        Table t;
        const auto root = t.add (cat ({ field ("version", i32 (version)), field ("metaData", Bytes {}),
                                        field ("document", innerArchive) }));
        return t.archive (root);
    }
}
