/*
 * Saves small and large object trees through TwoWayArchive, compares the bytes with archives built
 * by hand, and loads them back, whole, damaged or hand-written. A saved file is a four-byte magic,
 * a 16-byte MD5 digest and a zlib stream; the inflated body holds a table of object entries and
 * then the root fields, with varint lengths in front. The root types describe their fields in one
 * serialize method, which runs for saves and for loads, so the order of its binds fixes the bytes.
 * Hand-built bodies go through pack or packCompressed, which give them a valid digest, so that a
 * refusal comes from the body itself. Some tests read process-wide counters and kept blocks, and
 * therefore compare a value from before an action with one from after it.
 */
#include "ArchiveFixtures.h"
#include "support/FileContext.h"
#include "ArchiveTestTypes.h"
#include "music/archive/ArchiveBodyCompressor.h"
#include "primitives/Array.h"
#include "primitives/CapturedOutput.h"
#include "primitives/Colour.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <variant>

namespace music_two_way_archive_test
{

using namespace archive_fixtures;
using namespace archive_test;

namespace
{
    // The smallest useful root: one bool, whose default false shows that a refused load stored
    // nothing and whose true shows that a field was read.
    struct LockOnly
    {
        bool lockSystems = false;
        void serialize (TwoWayArchive& a) { a.bind ("lockSystems", lockSystems); }
    };

    // Pairs an empty string with an empty list because their payloads differ: the string has a
    // payload of length 0, while the list still has a one-byte count.
    struct Strings
    {
        juce::String empty;
        std::vector<std::string> none;
        void serialize (TwoWayArchive& a) { a.bind ("e", empty); a.bind ("l", none); }
    };

    // A body of a chosen size: a tag and a block of bytes that differ from tag to tag.
    struct Blob
    {
        // The default of -1 is a tag that no saved blob here uses, so a blob that still holds it
        // after a load had nothing read into it.
        std::int32_t tag = -1;
        juce::MemoryBlock bytes;
        void serialize (TwoWayArchive& a) { a.bind ("tag", tag); a.bind ("bytes", bytes); }
    };

    // Fills the block from position and tag, so that bytes of another body or of another offset
    // show up as a difference. The pattern of i * 31 repeats after 256 bytes, and i >> 10 shifts
    // it by one for each KiB: with tag 2, byte 0 is 34 and byte 1024 is 35. The arithmetic is
    // unsigned and is cut to its low eight bits.
    Blob makeBlob (std::int32_t tag, size_t size)
    {
        Blob b;
        b.tag = tag;
        b.bytes.setSize (size);
        auto* p = static_cast<std::uint8_t*> (b.bytes.getData());
        for (size_t i = 0; i < size; ++i)
            p[i] = std::uint8_t (i * 31 + size_t (tag) * 17 + (i >> 10));
        return b;
    }

    // Loads into a fresh Blob, so that nothing from an earlier load can make the comparison
    // succeed. The threads of a later test call it at the same time, which works because its only
    // state is local.
    bool loadsBack (const Bytes& archive, const Blob& saved)
    {
        Blob loaded;
        return loadArchive (archive, loaded) && loaded.tag == saved.tag && loaded.bytes == saved.bytes;
    }
}

//==============================================================================
TEST (TwoWayArchiveContainer, BoolRecordAndLayoutAreExact)
{
    LockOnly root { true };
    bool ok = false;
    const Bytes archive = saveArchive (root, &ok);
    ASSERT_TRUE (ok);
    // The checks below index bytes 20 and 21 and hash from byte 20 on, so a shorter archive has to
    // stop the test here.
    ASSERT_GT (archive.size(), 22u);

    EXPECT_EQ (Bytes (archive.begin(), archive.begin() + 4), text ("VSt2"));
    // The digest covers the compressed bytes from offset 20 to the end. The magic in bytes 0 to 3
    // and the digest itself in bytes 4 to 19 stay outside it.
    const auto digest = juce::MD5 (archive.data() + 20, archive.size() - 20).getRawChecksumData();
    EXPECT_EQ (0, std::memcmp (digest.getData(), archive.data() + 4, 16));
    EXPECT_EQ (archive[20], 0x78);   // zlib header at the default level
    EXPECT_EQ (archive[21], 0x9C);

    // A record is its name, a zero byte, a payload length and the payload. Here the payload is the
    // type code 1 and the value 1, so the record takes 11 + 1 + 1 + 2 = 15 bytes.
    const Bytes record = cat ({ text ("lockSystems"), Bytes { 0x00, 0x02, 0x01, 0x01 } });
    // The entry of 15 bytes has a one-byte length before it, which makes the table 16 bytes long.
    // The root fields follow with a length of their own: an empty name, the length 5, and a type
    // code with the four-byte index 0, together 7 bytes.
    const Bytes expected = cat ({ varint (16), varint (15), record,
                                  varint (7), Bytes { 0x00, 0x05, 0x05, 0, 0, 0, 0 } });
    EXPECT_EQ (unpack (archive), expected);
}

// Checks the fixtures' own varint writer and reader, on which the hand-built bodies in the other
// tests rest.
TEST (TwoWayArchiveContainer, VarintsAreShortestAndBounded)
{
    // A varint holds seven bits in a byte, lowest first, and sets the top bit while more bytes
    // follow. For 300 the low seven bits are 0x2C, written as 0xAC, and the remaining 2 is the
    // second byte. The largest 32-bit value needs five bytes.
    const std::vector<std::pair<std::uint32_t, Bytes>> cases = {
        { 0, { 0x00 } }, { 127, { 0x7F } }, { 128, { 0x80, 0x01 } }, { 300, { 0xAC, 0x02 } },
        { 0xFFFFFFFFu, { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F } },
    };

    for (auto& [value, bytes] : cases)
    {
        EXPECT_EQ (varint (value), bytes) << value;
        const std::uint8_t* cursor = bytes.data();
        // Starts at 1, so that the case of value 0 passes only if the reader really stores its
        // result.
        std::uint32_t read = 1;
        ASSERT_TRUE (readVarint (cursor, bytes.data() + bytes.size(), read));
        EXPECT_EQ (read, value);
        EXPECT_EQ (cursor, bytes.data() + bytes.size());
    }

    // The first of these ends while its top bit still promises another byte. The second ends
    // properly but takes six bytes, one more than a 32-bit value can need. Both must be refused
    // with the cursor left at the start, so that a caller can't go on from the middle of a bad
    // number.
    const Bytes truncated { 0x80, 0x80 }, tooLong { 0x80, 0x80, 0x80, 0x80, 0x80, 0x01 };
    for (const Bytes* b : std::vector<const Bytes*> { &truncated, &tooLong })
    {
        const std::uint8_t* cursor = b->data();
        std::uint32_t v = 0;
        EXPECT_FALSE (readVarint (cursor, b->data() + b->size(), v));
        EXPECT_EQ (cursor, b->data());
    }
}

namespace
{
    struct LongText
    {
        std::string text;
        std::vector<std::string> list;
        void serialize (TwoWayArchive& a) { a.bind ("t", text); a.bind ("l", list); }
    };
}

// Lengths are written before payloads whose size is not known in advance, so every
// length must still come out as the shortest varint: across the one-, two- and
// three-byte widths, for a field, for the elements nested in it and for the entry and
// table that enclose them.
TEST (TwoWayArchiveContainer, LengthPrefixesAreShortestAtEveryWidth)
{
    // The sizes lie on both sides of the points where a length grows: 127 takes one byte and 128
    // two, 16383 still two and 16384 three. Size 0 gives empty payloads, and 70000 is longer than
    // 64 KiB.
    for (size_t size : { size_t (0), size_t (127), size_t (128), size_t (16383), size_t (16384), size_t (70000) })
    {
        LongText root;
        root.text = std::string (size, 'x');
        // The three elements differ in length, so one list mixes widths. With size 128 their
        // lengths are 128, 1 and 65, which take two bytes, one and one.
        root.list = { std::string (size, 'a'), "b", std::string (size / 2 + 1, 'c') };

        // A list of strings starts with a count byte of 0 whatever its length, so the elements are
        // found by walking the payload up to its end.
        Bytes listPayload { 0x00 };
        for (auto& s : root.list)
            listPayload = cat ({ listPayload, element (text (s)) });

        // Built from the inside out, because each length depends on the size of what it encloses:
        // the elements first, then the fields, the entry and the table.
        const Bytes entry = cat ({ field ("t", text (root.text)), field ("l", listPayload) });
        const Bytes table = element (entry);
        const Bytes expected = cat ({ varint (std::uint32_t (table.size())), table, varint (7), rootToObject0() });

        bool ok = false;
        const Bytes archive = saveArchive (root, &ok);
        ASSERT_TRUE (ok) << size;
        EXPECT_EQ (unpack (archive), expected) << size;

        LongText loaded;
        ASSERT_TRUE (loadArchive (archive, loaded)) << size;
        EXPECT_EQ (loaded.text, root.text);
        EXPECT_EQ (loaded.list, root.list);
    }
}

// Fields saved inside a RecordScope become named records of the record, which write
// the same bytes as the archive's own encoding.
TEST (TwoWayArchiveContainer, RecordScopeCollectsFieldsAsRecords)
{
    // The archive writes to this stream outside a scope. While the scope below lives, the fields
    // go to the record instead, and the test looks at the record alone.
    juce::MemoryOutputStream out;
    TwoWayArchive archive (out);
    ArchiveRecord record;
    LongText inner;
    // With 200 characters the field's length needs two bytes, so the record's writer has to size
    // its lengths as the archive does.
    inner.text = std::string (200, 'q');
    inner.list = { "a", "bc" };

    {
        // The scope's lifetime is what redirects the binds, so both of them stand inside these
        // braces and the record is examined after the scope has ended.
        TwoWayArchive::RecordScope scope (archive, record);
        archive.bind ("t", inner.text);
        archive.bind ("l", inner.list);
    }

    ASSERT_EQ (record.fields.size(), 2u);
    EXPECT_EQ (record.fields[0]->name, "t");
    EXPECT_EQ (record.fields[1]->name, "l");

    // The size is computed before the write, and a size that can't be used is reported as the
    // value tooLarge. The same flag is passed to both calls, since they must describe the same
    // form of the record.
    ASSERT_NE (record.computeSize (false), ArchiveRecord::tooLarge);
    juce::MemoryOutputStream written;
    ASSERT_TRUE (record.write (written, false));
    auto* p = static_cast<const std::uint8_t*> (written.getData());
    const Bytes expected = element (cat ({ field ("t", text (inner.text)),
                                           field ("l", cat ({ Bytes { 0x00 }, element (text ("a")), element (text ("bc")) })) }));
    EXPECT_EQ (Bytes (p, p + written.getDataSize()), expected);
}

TEST (TwoWayArchiveContainer, EmptyStringAndEmptyStringListPayloads)
{
    Strings root;
    const Bytes body = unpack (saveArchive (root));
    // Entry 0 holds "e" with length 0 and "l" whose payload is the count 0.
    const Bytes entry = cat ({ field ("e", {}), field ("l", { 0x00 }) });
    // The entry takes 3 bytes for the first field and 4 for the second, together 7, and its own
    // length adds one more. That makes the table 8 bytes long; the plus one holds because the
    // entry is shorter than 128 bytes.
    EXPECT_EQ (body, cat ({ varint (std::uint32_t (entry.size() + 1)), element (entry), varint (7), rootToObject0() }));

    Strings loaded;
    // Both members start with old content, because an empty payload has to clear them. Had they
    // started empty, a load that skipped empty fields would pass as well.
    loaded.empty = "old";
    loaded.none = { "old" };
    ASSERT_TRUE (loadArchive (pack (body), loaded));
    EXPECT_TRUE (loaded.empty.isEmpty());
    EXPECT_TRUE (loaded.none.empty());
}

// Takes one good archive and breaks a different layer in each copy: the digest, the magic, the
// length of the header and the compressed stream. The bool must keep its default each time, which
// shows that no field was read before the header was accepted.
TEST (TwoWayArchiveContainer, HeaderFailuresInterpretNothing)
{
    LockOnly root { true };
    const Bytes good = saveArchive (root);

    Bytes corrupted = good;
    // Changes the last byte of the compressed stream and leaves the stored digest as it was, so
    // the two no longer agree.
    corrupted.back() ^= 0x01;
    Bytes wrongMagic = good;
    wrongMagic[3] = '3';
    // Ten bytes hold the magic and a part of the digest, so the reader has to notice the end of
    // the stream inside the 20-byte header.
    const Bytes shortStream (good.begin(), good.begin() + 10);
    // A valid digest over bytes that are no zlib stream at all.
    const Bytes notZlib = packCompressed ({ 1, 2, 3, 4, 5 });

    for (const Bytes* bytes : std::vector<const Bytes*> { &corrupted, &wrongMagic, &shortStream, &notZlib })
    {
        LockOnly loaded;
        EXPECT_FALSE (loadArchive (*bytes, loaded));
        EXPECT_FALSE (loaded.lockSystems);
    }

    // loadHeader runs once: a second call answers without reading the stream again.
    juce::MemoryInputStream in (good.data(), good.size(), false);
    // The context is passed to the archive by reference and is therefore kept in a variable that
    // outlives it, as is the stream.
    auto archiveContext = fileContext (in);
    TwoWayArchive archive (in, nullptr, *archiveContext);
    EXPECT_TRUE (archive.loadHeader());
    // The header call has consumed the stream to its end, so the second call below has nothing
    // left to read and must answer from what the first one found.
    EXPECT_TRUE (in.isExhausted());
    EXPECT_TRUE (archive.loadHeader());
    EXPECT_EQ (archive.getVersion(), 2);
}

// A body whose root fields lack the expected root record is still well formed, so the load reports
// success and leaves the caller's object alone.
TEST (TwoWayArchiveContainer, MissingRootFieldLeavesRootAndSucceeds)
{
    LockOnly loaded { true };
    // The root record is named "other" here, while a root is looked up under an empty name. The
    // entry itself holds false, so had it been read the bool would have changed from true.
    const Bytes b = body ({ field ("lockSystems", scalar (ArchiveValueType::UInt8, 0)) }, field ("other", ref (0)));
    EXPECT_TRUE (loadArchive (pack (b), loaded));
    EXPECT_TRUE (loaded.lockSystems);
}

namespace
{
    // Many objects and one field larger than any buffer the save passes its body through.
    struct LargeRoot
    {
        std::vector<std::unique_ptr<OwnedItem>> items;
        juce::MemoryBlock blob;
        void serialize (TwoWayArchive& a) { a.bind ("items", items); a.bind ("blob", blob); }
    };

    // Gives the same content on each call, because the random generator has a fixed seed. Random
    // bytes hardly compress, which keeps the archive large as well as the body. An item's entry
    // takes 9 bytes with its length and a reference to it 6, so 30,000 items and the 204,800-byte
    // blob make a body of about 655,000 bytes.
    LargeRoot makeLargeRoot()
    {
        LargeRoot root;
        for (int i = 0; i < 30000; ++i)
        {
            root.items.push_back (std::make_unique<OwnedItem>());
            root.items.back()->v = i * 7919;
        }
        juce::Random random (17);
        root.blob.setSize (200 * 1024);
        for (size_t i = 0; i < root.blob.getSize(); ++i)
            root.blob[i] = char (random.nextInt (256));
        return root;
    }

    // A stream that does not know its length, as a socket or a decompressor.
    class UnsizedStream : public juce::MemoryInputStream
    {
    public:
        using juce::MemoryInputStream::MemoryInputStream;
        // A length of -1 is the stream's way to say that it is unknown. The reader must then find
        // the end by reading, and can't reserve memory from the length beforehand.
        juce::int64 getTotalLength() override { return -1; }
    };
}

// A large archive is one zlib stream of its whole body (compressed in blocks), the same
// bytes whichever way it is saved, and reads back from streams with and without a known
// length.
TEST (TwoWayArchiveContainer, LargeArchiveIsOneCompressedBody)
{
    LargeRoot saved = makeLargeRoot();
    bool ok = false;
    const Bytes archive = saveArchive (saved, &ok);
    ASSERT_TRUE (ok);

    const std::vector<std::uint8_t> body = writtenBody (saved);
    ASSERT_FALSE (body.empty());
    // The body has to be larger than 512 KiB, or the compression in blocks would not be put to the
    // test. The items and the blob together come to about 655,000 bytes.
    EXPECT_GT (body.size(), size_t (512) << 10);
    EXPECT_EQ (unpack (archive), body);

    juce::MemoryOutputStream sealed;
    // sealBody gets the finished body in one piece, while the save compresses as it writes. Equal
    // bytes show that the block boundaries depend on the content and not on how it arrived.
    ASSERT_TRUE (TwoWayArchive::sealBody (body, sealed));
    auto* p = static_cast<const std::uint8_t*> (sealed.getData());
    EXPECT_EQ (Bytes (p, p + sealed.getDataSize()), archive);

    for (const bool sized : { true, false })
    {
        SCOPED_TRACE (sized ? "sized stream" : "unsized stream");
        // Passing false makes the stream refer to the archive's bytes without copying them, so the
        // archive has to outlive it. Both kinds are held through the base class.
        std::unique_ptr<juce::MemoryInputStream> in (sized ? new juce::MemoryInputStream (archive.data(), archive.size(), false)
                                                           : new UnsizedStream (archive.data(), archive.size(), false));
        LargeRoot loaded;
        auto readerContext = fileContext (*in);
    TwoWayArchive reader (*in, nullptr, *readerContext);
        ASSERT_TRUE (reader.readFromStream (loaded));
        ASSERT_EQ (loaded.items.size(), saved.items.size());
        EXPECT_EQ (loaded.items.back()->v, saved.items.back()->v);
        EXPECT_EQ (loaded.blob, saved.blob);
    }
}

namespace
{
    // Rows of 32-bit integers that a save is told of before the fields that precede them, as
    // a graph tells its link table; how the telling goes is set by the case.
    enum class Telling { asSaved, oneByteEarly, tablesSwapped, fieldBetweenTables, notTold, measuringThrowsFirst };

    // Saves some entries, two small fields and two tables of rows, after announcing the tables
    // together with the number of bytes that come before them. The announcement is right or wrong
    // according to the telling; the fields that follow are the real save and decide the bytes.
    struct ToldRows
    {
        std::vector<std::unique_ptr<OwnedItem>> items;
        juce::String text;
        std::int32_t rowCount = 0;
        std::vector<std::int32_t> table;   // three per row
        std::vector<std::int32_t> list;    // one per row
        Telling telling = Telling::asSaved;

        static constexpr std::string_view tableKeys[] { "Label", "From", "To" };
        static constexpr std::string_view listKey = "Entry";

        void serialize (TwoWayArchive& a)
        {
            a.bind ("items", items);
            // One lambda serves the measuring, the saving and the loading of these two fields, so
            // the measured size can't drift away from what is saved later.
            const auto textAndCount = [&] { a.bind ("text", text); a.bind ("rowCount", rowCount); };

            // A load has to read the row count before the tables, because the caller provides the
            // memory that the rows are stored in. The assertions may stand here since serialize
            // returns nothing, which their early return needs.
            if (a.isLoading())
            {
                textAndCount();
                table.resize (3 * size_t (rowCount));
                list.resize (size_t (rowCount));
                ASSERT_TRUE (a.loadInt32Rows (tableKeys, 3, table.data(), size_t (rowCount)));
                ASSERT_TRUE (a.loadInt32Rows (&listKey, 1, list.data(), size_t (rowCount)));
                return;
            }

            // The descriptions hold pointers to the keys and the values. The vectors must
            // therefore keep their size until both tables have been saved, as the work ahead may
            // read the values in the meantime.
            const TwoWayArchive::Int32Rows rows[] { { tableKeys, 3, table.data(), size_t (rowCount) },
                                                    { &listKey, 1, list.data(), size_t (rowCount) } };
            // The same two tables in the wrong order: each description is right by itself, but the
            // rows that really come first are not the ones announced first.
            const TwoWayArchive::Int32Rows swapped[] { rows[1], rows[0] };
            // A measuring that throws leaves the fields where they were.
            if (telling == Telling::measuringThrowsFirst)
            {
                EXPECT_THROW (a.sizeOfSaves ([&] { textAndCount(); throw std::runtime_error ("while measured"); }),
                              std::runtime_error);
            }
            // Runs the lambda to learn how many bytes its fields would take, without adding them
            // to the body. This must happen after the items are saved and before the two fields
            // are, since the announcement counts from this place.
            const size_t before = a.sizeOfSaves (textAndCount);

            switch (telling)
            {
                case Telling::asSaved:
                case Telling::measuringThrowsFirst: a.willSaveInt32Rows (rows, 2, before); break;
                // One byte less places the rows where the last byte of the preceding field will
                // be. What is compressed ahead then belongs to a different position and must be
                // thrown away.
                case Telling::oneByteEarly: a.willSaveInt32Rows (rows, 2, before - 1); break;
                case Telling::tablesSwapped: a.willSaveInt32Rows (swapped, 2, before); break;
                case Telling::fieldBetweenTables: a.willSaveInt32Rows (rows, 2, before); break;
                case Telling::notTold: break;
            }

            textAndCount();
            a.saveInt32Rows (rows[0].keys, rows[0].keyCount, rows[0].values, rows[0].rowCount);
            // The announcement was right for the first table, but this extra field moves the
            // second one. A load passes over it, because it asks for the tables by their own keys.
            if (telling == Telling::fieldBetweenTables)
                a.saveOnly ("between", rowCount);
            a.saveInt32Rows (rows[1].keys, rows[1].keyCount, rows[1].values, rows[1].rowCount);
        }
    };

    // Makes tables that stay large. The three fields of a row take 12, 11 and 9 bytes and the
    // list's field 12, so 40,000 rows give 1,280,000 + 480,000 = 1,760,000 bytes. The seed is
    // fixed, so the cases save the same content.
    ToldRows makeToldRows (Telling telling)
    {
        ToldRows root;
        root.telling = telling;
        for (int i = 0; i < 2000; ++i)
            root.items.push_back (std::make_unique<OwnedItem> (OwnedItem { i * 31 }));
        // Gives 250 characters, so that the field's length takes two bytes and the measured size
        // has to count both.
        root.text = juce::String::repeatedString ("text ", 50);
        root.rowCount = 40000;
        juce::Random random (5);
        for (std::int32_t r = 0; r < root.rowCount; ++r)
        {
            root.table.insert (root.table.end(), { 2000 + random.nextInt (9), r, random.nextInt (root.rowCount) });
            root.list.push_back (random.nextInt (root.rowCount));
        }
        return root;
    }
}

// Rows told ahead are compressed while the fields before them are saved: the archive is the
// same bytes as one compressed from the whole body afterwards, however the telling went, and
// what was made ahead is kept only when the rows came where and as told.
TEST (TwoWayArchiveContainer, RowsToldAheadSaveTheSameBytesHoweverTheTellingGoes)
{
    // Two of these tell the rows correctly, and the second of them does so after a failed
    // measuring. That case shows that the exception left no half-measured fields behind which
    // would shift the rows.
    const std::pair<Telling, const char*> cases[] {
        { Telling::asSaved, "as saved" },
        { Telling::oneByteEarly, "one byte early" },
        { Telling::tablesSwapped, "tables swapped" },
        { Telling::fieldBetweenTables, "a field between the tables" },
        { Telling::notTold, "not told" },
        { Telling::measuringThrowsFirst, "told as saved after a measuring that threw" },
    };
    for (const auto& [telling, name] : cases)
    {
        SCOPED_TRACE (name);
        ToldRows saved = makeToldRows (telling);
        // The counter runs on for the whole process, so the test takes its value before the save
        // and uses the difference.
        const size_t confirmedBefore = archive_body_compressor::confirmedAheadBlocks();
        bool ok = false;
        const Bytes archive = saveArchive (saved, &ok);
        ASSERT_TRUE (ok);
        // Taken before writtenBody and sealBody run below, so that their work can't enter the
        // count.
        const size_t confirmed = archive_body_compressor::confirmedAheadBlocks() - confirmedBefore;

        const std::vector<std::uint8_t> body = writtenBody (saved);
        ASSERT_GT (body.size(), size_t (1) << 20);
        juce::MemoryOutputStream sealed;
        ASSERT_TRUE (TwoWayArchive::sealBody (body, sealed));
        auto* p = static_cast<const std::uint8_t*> (sealed.getData());
        EXPECT_EQ (Bytes (p, p + sealed.getDataSize()), archive);
        EXPECT_EQ (unpack (archive), body);

        // Only rows told as saved keep blocks made ahead (when the save has helper threads).
        if (telling != Telling::asSaved && telling != Telling::measuringThrowsFirst)
        {
            EXPECT_EQ (confirmed, size_t (0));
        }
        else if (archive_body_compressor::threadCount() > 1)
        {
            EXPECT_GT (confirmed, size_t (10));
        }

        ToldRows loaded;
        ASSERT_TRUE (loadArchive (archive, loaded));
        EXPECT_EQ (loaded.text, saved.text);
        EXPECT_EQ (loaded.table, saved.table);
        EXPECT_EQ (loaded.list, saved.list);
        ASSERT_EQ (loaded.items.size(), saved.items.size());
        EXPECT_EQ (loaded.items.back()->v, saved.items.back()->v);
    }
}

// A large body is inflated while its digest is computed: one changed byte anywhere in it, or
// in the digest, still fails the load before anything is read.
TEST (TwoWayArchiveContainer, ALargeBodyWithAWrongDigestInterpretsNothing)
{
    LargeRoot saved = makeLargeRoot();
    const Bytes good = saveArchive (saved);
    ASSERT_GT (good.size(), size_t (256) << 10);
    {
        LargeRoot loaded;
        // The unchanged archive has to load first, so that a refusal below can be put down to the
        // one changed byte.
        ASSERT_TRUE (loadArchive (good, loaded));
        EXPECT_EQ (loaded.items.size(), saved.items.size());
    }
    // Offset 5 lies in the stored digest, which covers bytes 4 to 19, and offset 30 near the start
    // of the compressed stream. The others are its middle and its last byte, which is read when
    // most of the body has already been inflated.
    for (const size_t at : { size_t (5), size_t (30), good.size() / 2, good.size() - 1 })
    {
        SCOPED_TRACE (at);
        Bytes changed = good;
        changed[at] ^= 0x10;
        LargeRoot loaded;
        EXPECT_FALSE (loadArchive (changed, loaded));
        EXPECT_TRUE (loaded.items.empty());
        EXPECT_EQ (loaded.blob.getSize(), size_t (0));
    }
}

namespace
{
    // The body compressed as one zlib stream that ends a block with a sync flush wherever the
    // program's compressor does for a large first entry (after the lengths before it and
    // every 64 KiB of it), but keeps its window across them, so that the bytes after the
    // entry may refer back into it.
    Bytes compressWithSharedWindow (const std::vector<std::uint8_t>& body, size_t entryStart, size_t entrySize)
    {
        // The zeroed structure matters: deflateInit reads its allocator members, and null there
        // selects zlib's own allocation functions.
        z_stream z {};
        EXPECT_EQ (deflateInit (&z, Z_DEFAULT_COMPRESSION), Z_OK);
        Bytes out;
        // Passes one range of the body to the stream and takes out what the flush mode makes
        // available. The calls must cover the body in order and without gaps, since the stream
        // goes on from where the last call ended.
        const auto feed = [&] (size_t from, size_t to, int flush)
        {
            // zlib declares its input pointer without const although it only reads from it, hence
            // the cast.
            z.next_in = const_cast<Bytef*> (body.data() + from);
            z.avail_in = uInt (to - from);
            int result = Z_OK;
            // A full output chunk means that more may be waiting, so deflate is called again. With
            // Z_FINISH the loop must also run until the end of the stream is reported, or the last
            // block and the checksum could be missing.
            do
            {
                std::uint8_t chunk[1 << 14];
                z.next_out = chunk;
                z.avail_out = sizeof (chunk);
                result = deflate (&z, flush);
                out.insert (out.end(), chunk, chunk + (sizeof (chunk) - z.avail_out));
            } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        };
        // A sync flush ends the block on a byte boundary but keeps the window, unlike
        // Z_FULL_FLUSH. Later data can therefore still refer to bytes before the flush, which is
        // what makes this stream unfit to be inflated in two.
        feed (0, entryStart, Z_SYNC_FLUSH);
        for (size_t at = entryStart; at < entryStart + entrySize; at += 64 * 1024)
            feed (at, std::min (at + 64 * 1024, entryStart + entrySize), Z_SYNC_FLUSH);
        feed (entryStart + entrySize, body.size(), Z_FINISH);
        deflateEnd (&z);
        return out;
    }
}

// The bytes after a large first entry are inflated on a helper thread while the entry is:
// a body of this program's compressor is inflated in two, and a stream that has its sync
// flushes in the same places but refers back across them, or has none, is inflated whole.
// Each loads the same.
TEST (TwoWayArchiveContainer, ABodyIsInflatedInTwoOnlyWhenItsSecondPartStandsAlone)
{
    // A first entry of items' references and a blob whose end repeats the items' own bytes.
    LargeRoot saved = makeLargeRoot();
    std::vector<std::uint8_t> body = writtenBody (saved);
    // The body begins with two varints, the size of the table and the size of the first entry.
    // Reading them moves the cursor to the entry's first byte; with sizes of about 655,000 and
    // 385,000 each takes three bytes, so the entry starts at offset 6.
    const std::uint8_t* cursor = body.data();
    std::uint32_t tableSize = 0, firstSize = 0;
    ASSERT_TRUE (readVarint (cursor, body.data() + body.size(), tableSize));
    ASSERT_TRUE (readVarint (cursor, body.data() + body.size(), firstSize));
    const auto entryStart = size_t (cursor - body.data());
    ASSERT_GE (firstSize, size_t (256) << 10);
    // The blob is the last field that the root saves, so the end of the first entry is also the
    // end of the blob's bytes.
    const size_t blobEnd = entryStart + firstSize;
    ASSERT_GT (body.size(), blobEnd + 4096);
    auto* blob = static_cast<std::uint8_t*> (saved.blob.getData());
    // Copies the first 2048 bytes after the entry over the end of the blob. A compressor with a
    // window across the boundary then finds the same bytes just 2048 positions back, well within
    // zlib's 32 KiB. The blob keeps its size, so the offsets found above stay right for the body
    // written next.
    std::memcpy (blob + saved.blob.getSize() - 2048, body.data() + blobEnd, 2048);
    body = writtenBody (saved);
    ASSERT_EQ (0, std::memcmp (body.data() + blobEnd - 2048, body.data() + blobEnd, 2048));

    // Where the load looks for the second part: where the compressor ends the entry's segment.
    std::uint64_t end = 0;
    size_t blocksBefore = 0;
    ASSERT_TRUE (archive_body_compressor::firstLargeEntry (body.data(), 64 * 1024, end, blocksBefore));
    const auto starts = archive_body_compressor::segmentStarts (body.data(), body.size());
    // Three starts are needed because indices 1 and 2 are used: the start of the first entry and
    // the start of what follows it.
    ASSERT_GE (starts.size(), size_t (3));
    EXPECT_EQ (starts[1], entryStart);
    EXPECT_EQ (end, starts[2]);
    // Counts one block for the lengths before the entry and the entry's own 64 KiB blocks, rounded
    // up. An entry of about 385,000 bytes fills five blocks and part of a sixth, so the answer is
    // 7.
    EXPECT_EQ (blocksBefore, 1 + (firstSize + 64 * 1024 - 1) / (64 * 1024));

    juce::MemoryOutputStream sealed;
    ASSERT_TRUE (TwoWayArchive::sealBody (body, sealed));
    auto* p = static_cast<const std::uint8_t*> (sealed.getData());
    // The flag tells whether the load should inflate the body in two. The first archive allows it
    // when there is a helper thread, the second has flushes in the right places but refers back
    // across them, and the third is a plain zlib stream.
    const std::pair<Bytes, bool> cases[] {
        { Bytes (p, p + sealed.getDataSize()), archive_body_compressor::threadCount() > 1 },
        { packCompressed (compressWithSharedWindow (body, entryStart, firstSize)), false },
        { pack (body), false },
    };
    for (const auto& [archive, inTwo] : cases)
    {
        SCOPED_TRACE (inTwo ? "in two" : "whole");
        // This counter too runs on over the whole process, so a single load is measured by the
        // difference.
        const size_t before = TwoWayArchive::bodiesInflatedInTwo();
        LargeRoot loaded;
        ASSERT_TRUE (loadArchive (archive, loaded));
        EXPECT_EQ (TwoWayArchive::bodiesInflatedInTwo() - before, inTwo ? size_t (1) : size_t (0));
        ASSERT_EQ (loaded.items.size(), saved.items.size());
        // Stops at the first wrong item, which spares the output up to 30,000 failures after one
        // mistake.
        for (size_t i = 0; i < loaded.items.size(); ++i)
            ASSERT_EQ (loaded.items[i]->v, saved.items[i]->v) << i;
        EXPECT_EQ (loaded.blob, saved.blob);
    }
}

// The block a load inflates its body into is kept for the next load. A later load reads only
// its own body in it, whatever an earlier, larger body left there.
TEST (TwoWayArchiveContainer, KeptBodyBlockServesLaterLoads)
{
    // The sizes are far apart, 3 MiB and 100 bytes, so a small load leaves nearly all of the large
    // body untouched in a shared block.
    Blob large = makeBlob (1, size_t (3) << 20);
    Blob small = makeBlob (2, 100);
    const Bytes largeArchive = saveArchive (large);
    const Bytes smallArchive = saveArchive (small);

    EXPECT_TRUE (loadsBack (largeArchive, large));
    const auto kept = TwoWayArchive::keptBodyCapacities();
    ASSERT_FALSE (kept.empty());
    // The largest kept block must be able to hold the blob's 3 MiB, which shows that the load gave
    // its memory back for reuse and didn't free it.
    EXPECT_GE (*std::max_element (kept.begin(), kept.end()), large.bytes.getSize());

    // Small and large bodies take turns, so the block is used after a larger body and after a
    // smaller one.
    EXPECT_TRUE (loadsBack (smallArchive, small));
    EXPECT_TRUE (loadsBack (largeArchive, large));
    EXPECT_TRUE (loadsBack (smallArchive, small));

    // The tables of object entries are kept too: a load of few objects after one of many
    // finds none of the earlier objects.
    LargeRoot many = makeLargeRoot();
    LargeRoot few;
    for (int i = 0; i < 3; ++i)
        few.items.push_back (std::make_unique<OwnedItem> (OwnedItem { 100 + i }));
    const Bytes manyArchive = saveArchive (many);
    const Bytes fewArchive = saveArchive (few);
    // Goes from many objects to few and back. The few have an empty blob as well, so the
    // comparison would also notice a blob left over from the load before.
    for (const LargeRoot* expected : { &many, &few, &many, &few })
    {
        LargeRoot loaded;
        ASSERT_TRUE (loadArchive (expected == &many ? manyArchive : fewArchive, loaded));
        ASSERT_EQ (loaded.items.size(), expected->items.size());
        for (size_t i = 0; i < loaded.items.size(); ++i)
            ASSERT_EQ (loaded.items[i]->v, expected->items[i]->v) << i;
        EXPECT_EQ (loaded.blob, expected->blob);
    }

    // Bodies cut short right after the whole body was loaded into the kept block: the rest of
    // the earlier body is still there and must not complete them.
    const Bytes body = unpack (largeArchive);
    ASSERT_GT (body.size(), large.bytes.getSize());
    // The cuts remove the last byte, half of the body, and everything after the first three bytes.
    // In each case the missing bytes are still in memory behind the cut, put there by the load at
    // the start of the round.
    for (const size_t cut : { body.size() - 1, body.size() / 2, size_t (3) })
    {
        SCOPED_TRACE (cut);
        // Repeated for each cut, because the refused load of the round before has written into the
        // block too.
        ASSERT_TRUE (loadsBack (largeArchive, large));
        Blob loaded;
        EXPECT_FALSE (loadArchive (pack (Bytes (body.begin(), body.begin() + std::ptrdiff_t (cut))), loaded));
        EXPECT_EQ (loaded.tag, -1);
    }
}

// The inflated body ends where its root fields' length says: what follows is ignored, the
// stream's checksum trailer is not needed, and a body that ends too soon is refused.
TEST (TwoWayArchiveContainer, BodiesEndWhereTheyDeclare)
{
    const Bytes entry = field ("lockSystems", scalar (ArchiveValueType::UInt8, 1));
    const Bytes plain = body ({ entry }, rootToObject0());
    // The extra field makes the root fields 6005 + 7 = 6012 bytes long instead of the usual 7, so
    // their length takes two bytes and the body goes on well past its table.
    const Bytes longRoot = body ({ entry }, cat ({ field ("zz", Bytes (6000, 3)), rootToObject0() }));

    // Changes the last byte of the Adler-32 checksum that ends a zlib stream. The file's digest is
    // computed after that and so agrees with the changed stream, which leaves the checksum as the
    // one thing wrong.
    const auto withTrailer = [] (const Bytes& raw, std::uint8_t flip) {
        Bytes compressed = compress (raw);
        compressed.back() ^= flip;
        return packCompressed (compressed);
    };
    // Drops bytes from the end before the digest is made. Four bytes are exactly the checksum;
    // forty also take away part of the compressed data.
    const auto cutStream = [] (const Bytes& raw, size_t dropped) {
        Bytes compressed = compress (raw);
        compressed.resize (compressed.size() - dropped);
        return packCompressed (compressed);
    };

    struct Case { const char* what; Bytes archive; bool loads; };
    // The last case drops three bytes of the root reference: the body declares 7 bytes of root
    // fields and has 4. The bool must follow the outcome, staying false where the load is refused
    // although the entry that holds it may be complete.
    const std::vector<Case> cases = {
        { "whole", pack (plain), true },
        { "root fields longer than usual", pack (longRoot), true },
        { "bytes after the declared end", pack (cat ({ plain, Bytes (5000, 9) })), true },
        { "wrong checksum trailer", withTrailer (plain, 0x5a), true },
        { "stream without its trailer", cutStream (plain, 4), true },
        { "stream cut inside the body", cutStream (longRoot, 40), false },
        { "body shorter than its table", pack (Bytes (plain.begin(), plain.end() - 3)), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LockOnly root;
        EXPECT_EQ (loadArchive (c.archive, root), c.loads);
        EXPECT_EQ (root.lockSystems, c.loads);
    }
}

// Loads on several threads at once each inflate into a block of their own.
TEST (TwoWayArchiveContainer, LoadsOnSeveralThreadsReadTheirOwnBodies)
{
    // Three different sizes make the threads need blocks of different capacity at the same moment.
    std::vector<Blob> blobs;
    blobs.push_back (makeBlob (3, size_t (2) << 20));
    blobs.push_back (makeBlob (4, size_t (1) << 20));
    blobs.push_back (makeBlob (5, 5000));
    std::vector<Bytes> archives;
    for (auto& b : blobs)
        archives.push_back (saveArchive (b));

    // Atomic because four threads may add to it at the same time. The verdict is given once, after
    // they have been joined.
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            for (size_t i = 0; i < 6; ++i)
            {
                // Shifts the order by the thread's number, so neighbouring threads start with
                // different archives. In six rounds a thread loads each of the three twice.
                const size_t k = (t + i) % blobs.size();
                if (! loadsBack (archives[k], blobs[k]))
                    ++failures;
            }
        });
    // The threads use the archives and blobs of this function by reference, so they have to be
    // joined before it returns.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_LE (TwoWayArchive::keptBodyCapacities().size(), TwoWayArchive::keptBodyBlocks);
}

// Two large bodies loaded at once give back two large blocks: one is kept.
TEST (TwoWayArchiveContainer, KeptBodyBlocksAreBounded)
{
    // Made in place: copies of a body this large would cost more than the loads.
    const Bytes head = field ("lockSystems", scalar (ArchiveValueType::UInt8, 1));
    // Puts the body above the limit for a large one by the padding alone, so the size doesn't
    // depend on the few bytes around it.
    const size_t padding = TwoWayArchive::largeBodyBytes + 4096;
    const Bytes padHead = cat ({ text ("pad"), Bytes { 0 }, varint (std::uint32_t (padding)) });
    const size_t entrySize = head.size() + padHead.size() + padding;
    // The lengths are written for the whole entry, padding included, before the padding exists.
    // The zeros are appended afterwards, so both lengths have to add the padding by hand.
    const Bytes entryHead = cat ({ varint (std::uint32_t (entrySize)), head, padHead });
    const Bytes rootFields = rootToObject0();
    Bytes raw = cat ({ varint (std::uint32_t (entryHead.size() + padding)), entryHead });
    raw.resize (raw.size() + padding, 0);
    // A single byte can serve as the varint here because the root fields take 7 bytes, fewer than
    // 128.
    raw.push_back (std::uint8_t (rootFields.size()));
    raw.insert (raw.end(), rootFields.begin(), rootFields.end());
    const Bytes archive = pack (raw);
    {
        // Both archives are alive together, so the second can't reuse the first one's block. Both
        // blocks are given back when the scope closes, and the kept ones are looked at after that.
        juce::MemoryInputStream in1 (archive.data(), archive.size(), false);
        juce::MemoryInputStream in2 (archive.data(), archive.size(), false);
        auto firstContext = fileContext (in1);
    TwoWayArchive first (in1, nullptr, *firstContext);
        auto secondContext = fileContext (in2);
    TwoWayArchive second (in2, nullptr, *secondContext);
        ASSERT_TRUE (first.loadHeader());
        ASSERT_TRUE (second.loadHeader());
    }

    const auto kept = TwoWayArchive::keptBodyCapacities();
    EXPECT_LE (kept.size(), TwoWayArchive::keptBodyBlocks);
    EXPECT_EQ (std::count_if (kept.begin(), kept.end(), [] (size_t c) { return c > TwoWayArchive::largeBodyBytes; }), 1);
    for (const size_t c : kept)
        EXPECT_LE (c, TwoWayArchive::keptBodyBytes);

    // A load after the limit was applied still has to work. It also shows that the hand-made body
    // is valid, with the bool found and the unknown padding field passed over.
    LockOnly root;
    EXPECT_TRUE (loadArchive (archive, root));
    EXPECT_TRUE (root.lockSystems);
}

//==============================================================================
namespace
{
    // Rows of Int32 fields saved in one call or field by field, after many finished entries
    // (so that a long table is compressed while it is written) or alone.
    struct Int32Table
    {
        std::vector<std::string_view> keys;
        std::vector<std::int32_t> values;
        std::vector<std::unique_ptr<OwnedItem>> before;
        bool byRows = true;

        void serialize (TwoWayArchive& a)
        {
            a.bind ("before", before);
            if (byRows)
                a.saveInt32Rows (keys.data(), keys.size(), values.data(), values.size() / keys.size());
            else
                for (size_t i = 0; i < values.size(); ++i)
                    a.bind (keys[i % keys.size()], values[i]);
            // A field after the rows, which would land in the wrong place if the call for many
            // rows left the entry in another state than single binds do.
            std::int32_t last = -1;
            a.bind ("last", last);
        }
    };

    // Puts the table one level below the root, so that it is saved as an object of its own with
    // its own entry.
    struct Int32TableRoot
    {
        Int32Table table;
        void serialize (TwoWayArchive& a) { a.bind ("table", table); }
    };

// The i-th value of a table: values of every size and sign, wrapped to 32 bits on purpose.
std::int32_t rowValue (int i)
{
    // Works in unsigned arithmetic, where a product that is too large wraps instead of being
    // undefined. For i = 3 the result is -121509, and for i = 2000 the product 5,308,870,000 wraps
    // to 1,013,902,704.
    const auto u = std::uint32_t (i);
    return std::int32_t (i % 7 == 3 ? 0u - u * 40503u : u * 2654435u);
}
} // namespace

// Saves the same values by rows and one by one and expects identical archives. The cases run from
// a single field to a table of many blocks, and include an empty key.
TEST (TwoWayArchiveBinding, Int32RowsHaveTheBytesOfFieldByFieldSaves)
{
    struct Case
    {
        std::vector<std::string_view> keys;
        int rows;
        int entriesBefore;
    };
    const Case cases[] = {
        { { "LinkID" }, 1, 0 },
        { { "", "k" }, 3, 2 },
        { { "LinkLabel", "LinkIndex1", "LinkIndex2" }, 5000, 0 },
        // A table of about 1.6 MB after 300 KB of entries: saved as a large entry whose
        // blocks are compressed as its rows are written.
        { { "LinkLabel", "LinkIndex1", "LinkIndex2" }, 33000, 30000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rows) + " rows");
        Bytes archives[2];
        for (const bool byRows : { true, false })
        {
            Int32TableRoot root;
            root.table.keys = c.keys;
            root.table.byRows = byRows;
            for (int i = 0; i < c.rows * int (c.keys.size()); ++i)
                root.table.values.push_back (rowValue (i));
            for (int i = 0; i < c.entriesBefore; ++i)
            {
                root.table.before.push_back (std::make_unique<OwnedItem>());
                root.table.before.back()->v = i;
            }
            bool ok = false;
            archives[byRows ? 0 : 1] = saveArchive (root, &ok);
            ASSERT_TRUE (ok);
        }
        // Finds the first difference for the message. The comparison itself is wrapped in
        // EXPECT_TRUE, so that a failure prints two sizes and an offset rather than megabytes of
        // bytes.
        const auto differ = std::mismatch (archives[0].begin(), archives[0].end(), archives[1].begin(), archives[1].end());
        EXPECT_TRUE (archives[0] == archives[1]) << "sizes " << archives[0].size() << " and " << archives[1].size()
                                                 << ", first difference at " << (differ.first - archives[0].begin());

        // Loading reads each field back.
        struct Reader
        {
            std::vector<std::string_view> keys;
            std::vector<std::int32_t> values;
            int rows = 0;
            void serialize (TwoWayArchive& a)
            {
                // The items are read into a local list and dropped, as this reader is about the
                // rows alone.
                std::vector<std::unique_ptr<OwnedItem>> before;
                a.bind ("before", before);
                // The key is repeated in each row, and each bind takes the next field of that
                // name. The reference from emplace_back is used before the vector grows again,
                // which would make it invalid.
                for (int r = 0; r < rows; ++r)
                    for (auto key : keys)
                        a.bind (key, values.emplace_back());
            }
        };
        struct ReaderRoot
        {
            Reader table;
            void serialize (TwoWayArchive& a) { a.bind ("table", table); }
        } loaded;
        loaded.table.keys = c.keys;
        loaded.table.rows = c.rows;
        ASSERT_TRUE (loadArchive (archives[0], loaded));
        ASSERT_EQ (loaded.table.values.size(), size_t (c.rows) * c.keys.size());
        EXPECT_EQ (loaded.table.values.back(), rowValue (c.rows * int (c.keys.size()) - 1));
    }
}

// Rows loaded in one call give what loading the same fields one by one gives: the values
// and the answer, for fields in the form a row save writes, in other integer forms (one
// wider than 32 bits), saved out of order, or missing.
TEST (TwoWayArchiveBinding, Int32RowsLoadAsFieldByFieldLoads)
{
    using Value = std::variant<std::int32_t, std::int16_t, std::int64_t, std::uint16_t>;
    // The type held by the variant decides the type code that is written, so a table can mix forms
    // that a save by rows would not produce.
    struct Field
    {
        std::string_view key;
        Value value;
    };
    struct Writer
    {
        std::vector<Field> fields;
        void serialize (TwoWayArchive& a)
        {
            // The visitor gets a copy of the value with its exact type, so the matching bind is
            // chosen for each field.
            for (auto& f : fields)
                std::visit ([&] (auto v) { a.bind (f.key, v); }, f.value);
        }
    };
    struct WriterRoot
    {
        Writer table;
        void serialize (TwoWayArchive& a) { a.bind ("table", table); }
    };
    // Reads one table by rows or field by field and keeps the answer, so that the two ways can be
    // compared. The single loads stop at the first one that fails, as the call for rows is
    // expected to do.
    struct Reader
    {
        std::vector<std::string_view> keys;
        int rows = 0;
        bool byRows = true;
        bool ok = false;
        std::vector<std::int32_t> values;
        void serialize (TwoWayArchive& a)
        {
            // Fills the values with -7 first, which is saved in none of the cases. A place that
            // was not written can therefore be told from one that was.
            values.assign (std::size_t (rows) * keys.size(), -7);
            if (byRows)
            {
                ok = a.loadInt32Rows (keys.data(), keys.size(), values.data(), std::size_t (rows));
                return;
            }
            ok = true;
            for (std::size_t i = 0; ok && i < values.size(); ++i)
                ok = a.load (keys[i % keys.size()], values[i]);
        }
    };
    struct ReaderRoot
    {
        Reader table;
        void serialize (TwoWayArchive& a) { a.bind ("table", table); }
    };

    struct Case
    {
        const char* what;
        std::vector<Field> saved;
        std::vector<std::string_view> keys;
        int rows;
        bool loads;
    };
    // This value has 32 zero bits at its low end, so a cut to 32 bits gives 0. The test asks that
    // both ways of loading agree on the result.
    const std::int64_t large = std::int64_t (1) << 40;
    // In "missing" the second row has no second field, so the fourth value can't be loaded and
    // both ways must answer false. In the other cases the fields are there, in another integer
    // form or another order.
    const Case cases[] = {
        { "in place", { { "a", 1 }, { "bb", -2 }, { "a", 2147483647 }, { "bb", std::int32_t (-2147483647 - 1) } }, { "a", "bb" }, 2, true },
        { "other forms", { { "a", std::int16_t (-300) }, { "bb", std::uint16_t (60000) }, { "a", std::int64_t (-5) }, { "bb", 9 } }, { "a", "bb" }, 2, true },
        { "out of order", { { "bb", 20 }, { "a", 10 }, { "a", 11 }, { "bb", 21 } }, { "a", "bb" }, 2, true },
        { "missing", { { "a", 1 }, { "bb", 2 }, { "a", 3 } }, { "a", "bb" }, 2, false },
        { "wider than 32 bits", { { "a", 1 }, { "a", large }, { "a", 3 } }, { "a" }, 3, true },
        { "long key", { { "LinkIndex1", 4 }, { "LinkIndex1", 5 } }, { "LinkIndex1" }, 2, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        WriterRoot writer;
        writer.table.fields = c.saved;
        bool saved = false;
        const Bytes bytes = saveArchive (writer, &saved);
        ASSERT_TRUE (saved);
        ReaderRoot loaded[2];
        for (const bool byRows : { true, false })
        {
            auto& reader = loaded[byRows ? 0 : 1].table;
            reader.keys = c.keys;
            reader.rows = c.rows;
            reader.byRows = byRows;
            // The result of the load as a whole is left aside, because the comparison is about the
            // answer that the reader got for its rows.
            loadArchive (bytes, loaded[byRows ? 0 : 1]);
        }
        EXPECT_EQ (loaded[0].table.ok, c.loads);
        EXPECT_EQ (loaded[0].table.ok, loaded[1].table.ok);
        if (c.loads)
            EXPECT_EQ (loaded[0].table.values, loaded[1].table.values);
        else
            // What was read before the failing field is stored.
            EXPECT_EQ (loaded[0].table.values.front(), loaded[1].table.values.front());
    }
}

//==============================================================================
TEST (TwoWayArchiveBinding, EveryKindRoundTrips)
{
    // The saved object points at this item and at the elements of the vector, so both are declared
    // before it and live until the last comparison.
    Item shared;
    std::vector<Item> items;
    Everything saved = makeEverything (shared, items);
    bool ok = false;
    const Bytes archive = saveArchive (saved, &ok);
    ASSERT_TRUE (ok);

    // The pool is handed to the load for the objects that plain pointers lead to, and it has to
    // stay alive while those pointers are followed below.
    Pool pool;
    Everything e;
    ASSERT_TRUE (loadArchive (archive, e, &pool));

    EXPECT_EQ (e.lock, saved.lock);
    EXPECT_EQ (e.s16, saved.s16);
    EXPECT_EQ (e.u16, saved.u16);
    EXPECT_EQ (e.s32, saved.s32);
    EXPECT_EQ (e.u32, saved.u32);
    EXPECT_EQ (e.s64, saved.s64);
    EXPECT_EQ (e.f, saved.f);
    EXPECT_EQ (e.d, saved.d);
    EXPECT_EQ (e.mode, archive_test::Mode::b);
    EXPECT_EQ (e.wrappedMode, archive_test::Mode::b);
    EXPECT_EQ (e.bytes, saved.bytes);
    EXPECT_EQ (e.text, saved.text);
    EXPECT_EQ (e.uuid, saved.uuid);
    EXPECT_EQ (e.block, saved.block);
    ASSERT_NE (e.optionalBlock, nullptr);
    EXPECT_EQ (*e.optionalBlock, *saved.optionalBlock);
    ASSERT_NE (e.xml, nullptr);
    EXPECT_TRUE (e.xml->isEquivalentTo (saved.xml.get(), false));
    EXPECT_EQ (e.ratio, Ratio (3, 4));
    EXPECT_EQ (e.colour, saved.colour);
    EXPECT_EQ (e.pointCount, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (e.points[i], saved.points[i]);
    EXPECT_EQ (e.px, 2.0f);
    EXPECT_EQ (e.py, -3.0f);
    EXPECT_EQ (e.ints, saved.ints);
    EXPECT_EQ (e.shorts, saved.shorts);
    EXPECT_EQ (e.nested, saved.nested);
    EXPECT_EQ (e.floats, saved.floats);
    EXPECT_EQ (e.strings, saved.strings);
    EXPECT_EQ (e.stringArray, saved.stringArray);
    // "k2" holds the table's default (empty) value, which is not stored.
    EXPECT_EQ (e.table, (std::map<std::string, std::string> { { "k1", "v1" } }));
    EXPECT_EQ (e.info, saved.info);
    EXPECT_EQ (e.infos, saved.infos);

    ASSERT_NE (e.item, nullptr);
    EXPECT_EQ (e.item->v, 17);
    // Equal pointers, and not just equal values, show that one saved object became one loaded
    // object although two fields refer to it.
    EXPECT_EQ (e.item, e.sameItem);
    ASSERT_EQ (e.itemArray.size(), 3u);
    ASSERT_NE (e.itemArray[0], nullptr);
    EXPECT_EQ (e.itemArray[0]->v, 5);
    EXPECT_EQ (e.itemArray[1], nullptr);
    ASSERT_EQ (e.itemList.size(), 2u);
    EXPECT_EQ (e.itemList.front(), nullptr);
    EXPECT_EQ (e.itemList.back(), e.itemArray[2]);
    ASSERT_NE (e.owned, nullptr);
    EXPECT_EQ (e.owned->v, 99);
    ASSERT_EQ (e.ownedList.size(), 2u);
    ASSERT_NE (e.ownedList[0], nullptr);
    EXPECT_EQ (e.ownedList[0]->v, 3);
    EXPECT_EQ (e.ownedList[1], nullptr);
}

// Compares a whole body with one written by hand, so a change of a type code, a field's order or
// an object's number shows up here. A round trip would miss a change made to saving and loading
// alike.
TEST (TwoWayArchiveBinding, SavedPayloadsAndObjectNumberingAreExact)
{
    Item shared;
    shared.v = 7;
    Everything e;
    e.lock = true;
    e.s16 = -2;
    e.u16 = 65000;
    e.s32 = -3;
    e.u32 = 4000000000u;
    e.s64 = -4;
    e.f = 1.5f;
    e.d = -2.25;
    e.mode = archive_test::Mode::b;
    e.wrappedMode = archive_test::Mode::b;
    e.bytes = "ab";
    e.text = "t";
    e.block.append ("\x01\x02", 2);
    e.optionalBlock = std::make_unique<juce::MemoryBlock> ("xyz", 3);
    e.xml = juce::parseXML ("<a/>");
    e.ratio = Ratio (3, 4);
    e.colour = { 0.25f, 0.5f, 0.75f, 0.125f };
    e.pointCount = 2;
    e.points[0] = 1.0;
    e.points[1] = 2.0;
    e.px = 2.0f;
    e.py = 3.0f;
    e.ints = { 1, 2 };
    e.shorts = { 7 };
    e.nested = { { 1 }, {} };
    e.floats = { 0.5f };
    e.strings = { "s1" };
    e.stringArray = juce::StringArray ({ "x" });
    // An entry holding the empty default value, as a lookup of a missing key leaves it, is
    // not written.
    e.table = { { "blank", "" }, { "k", "v" } };
    e.info = { "T", 1 };
    e.infos = { { "a", 2 } };
    e.item = &shared;
    e.sameItem = &shared;
    e.itemArray = { &shared, nullptr };
    e.itemList = { nullptr, &shared };
    e.owned = std::make_unique<OwnedItem>();
    e.owned->v = 9;
    e.ownedList.push_back (nullptr);

    // Type code, then the value little-endian; references are UInt32 object indices,
    // numbered in the order the objects are first met.
    const auto r = [] (std::uint8_t index) { return Bytes { 0x05, index, 0, 0, 0 }; };
    const auto i32 = [] (std::uint8_t v) { return Bytes { 0x04, v, 0, 0, 0 }; };
    // The references follow the order of the binds. The root is 0, the wrapped mode 1, the
    // optional block 2, the ratio 3, the colour 4, the points 5, the pair 6, the info 7, the
    // element of infos 8, the shared item 9 and the owned item 10. A null pointer in a list is an
    // element of length 0 and takes no number.
    const Bytes root = cat ({
        field ("lockSystems", { 0x01, 0x01 }),
        field ("s16", { 0x02, 0xFE, 0xFF }),
        field ("u16", { 0x03, 0xE8, 0xFD }),
        field ("s32", { 0x04, 0xFD, 0xFF, 0xFF, 0xFF }),
        field ("u32", { 0x05, 0x00, 0x28, 0x6B, 0xEE }),
        field ("s64", { 0x06, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }),
        field ("f", { 0x08, 0x00, 0x00, 0xC0, 0x3F }),
        field ("d", { 0x09, 0, 0, 0, 0, 0, 0, 0x02, 0xC0 }),
        field ("mode", i32 (7)),
        field ("wrappedMode", r (1)),
        field ("bytes", text ("ab")),
        field ("text", text ("t")),
        field ("uuid", Bytes (16, 0)),
        field ("block", { 0x01, 0x02 }),
        field ("Data", r (2)),
        field ("xml", text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <a/>")),
        field ("ratio", r (3)),
        field ("colour", r (4)),
        field ("points", r (5)),
        field ("pair", r (6)),
        // Arrays carry their element count; lists of strings, tables and pointer lists 0.
        field ("ints", cat ({ Bytes { 2 }, element (i32 (1)), element (i32 (2)) })),
        field ("shorts", cat ({ Bytes { 1 }, element ({ 0x03, 7, 0 }) })),
        field ("nested", cat ({ Bytes { 2 }, element (cat ({ Bytes { 1 }, element (i32 (1)) })), element ({ 0 }) })),
        field ("floats", cat ({ Bytes { 1 }, element ({ 0x08, 0x00, 0x00, 0x00, 0x3F }) })),
        field ("strings", cat ({ Bytes { 0 }, element (text ("s1")) })),
        field ("stringArray", cat ({ Bytes { 0 }, element (text ("x")) })),
        field ("table", cat ({ Bytes { 0 }, element (text ("k")), element (text ("v")) })),
        field ("info", r (7)),
        field ("infos", cat ({ Bytes { 1 }, element (r (8)) })),
        field ("item", r (9)),
        field ("sameItem", r (9)),
        field ("itemArray", cat ({ Bytes { 2 }, element (r (9)), element ({}) })),
        field ("itemList", cat ({ Bytes { 0 }, element ({}), element (r (9)) })),
        field ("owned", r (10)),
        field ("ownedList", cat ({ Bytes { 0 }, element ({}) })) });
    // The entries stand in the order of their numbers, since a reference is just a position in
    // this table. The shared item is referred to four times above and written once, as entry 9.
    // The values without a name, such as the ratio's two, are told apart by their order.
    const std::vector<Bytes> entries = {
        root,
        field ("", i32 (7)),
        cat ({ field ("", { 0x01, 0x01 }), field ("", text ("xyz")) }),
        cat ({ field ("", { 0x06, 3, 0, 0, 0, 0, 0, 0, 0 }), field ("", { 0x06, 4, 0, 0, 0, 0, 0, 0, 0 }) }),
        cat ({ field ("R", { 0x08, 0x00, 0x00, 0x80, 0x3E }), field ("G", { 0x08, 0x00, 0x00, 0x00, 0x3F }),
               field ("B", { 0x08, 0x00, 0x00, 0x40, 0x3F }), field ("A", { 0x08, 0x00, 0x00, 0x00, 0x3E }) }),
        cat ({ field ("", i32 (2)), field ("", { 0x09, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F }),
               field ("", { 0x09, 0, 0, 0, 0, 0, 0, 0x00, 0x40 }) }),
        cat ({ field ("", { 0x08, 0x00, 0x00, 0x00, 0x40 }), field ("", { 0x08, 0x00, 0x00, 0x40, 0x40 }) }),
        cat ({ field ("title", text ("T")), field ("n", i32 (1)) }),
        cat ({ field ("title", text ("a")), field ("n", i32 (2)) }),
        field ("v", i32 (7)),
        field ("v", i32 (9)),
    };

    EXPECT_EQ (unpack (saveArchive (e)), body (entries, rootToObject0()));
}

// Fixes what happens when a stored number is read as another type, which lets fields load although
// their type has changed since they were saved.
TEST (TwoWayArchiveBinding, ScalarConversions)
{
    struct Case { Bytes payload; std::int16_t s16; std::int32_t s32; std::int64_t s64; std::uint32_t u32; double d; bool b; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Integers keep their low bits, so 0x12345678 as a short is 0x5678. Floating values are first
    // cut towards zero: -70000.7 becomes -70000, whose low 16 bits are -4464. As an unsigned
    // number a negative floating value gives 0, while the integer -3 wraps to 0xFFFFFFFD. The
    // value 1e300 is held at the 64-bit maximum, whose low 32 bits read as -1, and NaN gives 0. A
    // payload that can't be read gives 0 and false.
    const std::vector<Case> cases = {
        { scalar (ArchiveValueType::Int8, 0xFF), -1, -1, -1, 0xFFFFFFFFu, -1.0, true },
        { scalar (ArchiveValueType::UInt8, 0xFF), 255, 255, 255, 255, 255.0, true },
        { scalar (ArchiveValueType::UInt16, 0xFFFF), -1, 65535, 65535, 65535, 65535.0, true },
        { scalar (ArchiveValueType::Int32, 0x12345678), 0x5678, 0x12345678, 0x12345678, 0x12345678, 305419896.0, true },
        { scalar (ArchiveValueType::UInt32, 4000000000u), std::int16_t (4000000000u & 0xFFFF), std::int32_t (4000000000u), 4000000000ll, 4000000000u, 4e9, true },
        { scalar (ArchiveValueType::Int64, std::uint64_t (-3)), -3, -3, -3, 0xFFFFFFFDu, -3.0, true },
        { scalar (ArchiveValueType::UInt64, ~std::uint64_t (0)), -1, -1, -1, 0xFFFFFFFFu, 18446744073709551616.0, true },
        { scalar (ArchiveValueType::Float32, std::bit_cast<std::uint32_t> (3.9f)), 3, 3, 3, 3, double (3.9f), true },
        { scalar (ArchiveValueType::Float64, std::bit_cast<std::uint64_t> (-70000.7)), std::int16_t (std::uint16_t (std::uint32_t (-70000) & 0xFFFF)), -70000, -70000, 0, -70000.7, true },
        { scalar (ArchiveValueType::Float64, std::bit_cast<std::uint64_t> (1e300)), -1, -1, std::numeric_limits<std::int64_t>::max(), 0xFFFFFFFFu, 1e300, true },
        { scalar (ArchiveValueType::Float64, std::bit_cast<std::uint64_t> (nan)), 0, 0, 0, 0, nan, true },
        { Bytes { 12, 1, 2, 3, 4 }, 0, 0, 0, 0, 0.0, false },   // unknown code
        { Bytes { 4, 1, 2 }, 0, 0, 0, 0, 0.0, false },          // shorter than its code
        { Bytes {}, 0, 0, 0, 0, 0.0, false },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const ArchiveSlice s ({}, c.payload.data(), std::int32_t (c.payload.size()));
        EXPECT_EQ (s.asShort(), c.s16) << i;
        EXPECT_EQ (s.asInt(), c.s32) << i;
        EXPECT_EQ (s.asInt64(), c.s64) << i;
        EXPECT_EQ (s.asUInt32(), c.u32) << i;
        EXPECT_EQ (s.asBool(), c.b) << i;
        // NaN is unequal to itself, so this case needs a check of its own.
        if (std::isnan (c.d))
            EXPECT_TRUE (std::isnan (s.asDouble())) << i;
        else
            EXPECT_EQ (s.asDouble(), c.d) << i;
    }
}

// Shows how repeated, missing and unknown names are treated. The same name asked for again takes
// the next field with exactly that name, a plain bind of a missing field leaves the member alone,
// and a bind with a default stores the default.
TEST (TwoWayArchiveBinding, FieldLookupOrderDefaultsAndUnknownKeys)
{
    struct Fields
    {
        std::int32_t first = -1, second = -1, third = -1, missing = 5, defaulted = 5;
        float alpha = 0.0f;
        void serialize (TwoWayArchive& a)
        {
            a.bind ("a", first);
            a.bind ("a", second);
            // Tells apart three outcomes: 100 if a field was found, the old -1 if none was, and
            // another number if a failed bind had changed the member.
            third = a.bind ("a", third) ? 100 : third;
            a.bind ("missing", missing);
            a.bindWithDefault ("defaulted", defaulted, 7);
            a.bindWithDefault ("alpha", alpha, 1.0f);
        }
    };

    // There are two fields named "a" for three binds of that name. The third bind must not accept
    // "A", whose value 3 would otherwise be taken.
    const Bytes entry = cat ({ field ("zzz", scalar (ArchiveValueType::Int32, 9)),
                               field ("a", scalar (ArchiveValueType::Int32, 1)),
                               field ("A", scalar (ArchiveValueType::Int32, 3)),
                               field ("a", scalar (ArchiveValueType::Int16, 2)) });
    Fields f;
    ASSERT_TRUE (loadArchive (pack (body ({ entry }, rootToObject0())), f));
    EXPECT_EQ (f.first, 1);
    EXPECT_EQ (f.second, 2);
    EXPECT_EQ (f.third, -1);
    EXPECT_EQ (f.missing, 5);
    EXPECT_EQ (f.defaulted, 7);
    EXPECT_EQ (f.alpha, 1.0f);
}

// An entry's records are parsed as its fields are taken: fields written in another order
// still load, and a damaged record anywhere in the entry, even after every field taken, fails
// the load.
TEST (TwoWayArchiveBinding, EntryRecordsAreCheckedWhereverTheFieldsStop)
{
    struct Pair
    {
        std::int32_t a = -1, b = -1;
        void serialize (TwoWayArchive& archive)
        {
            archive.bind ("a", a);
            archive.bind ("b", b);
        }
    };

    const Bytes a = field ("a", scalar (ArchiveValueType::Int32, 1));
    const Bytes b = field ("b", scalar (ArchiveValueType::Int32, 2));
    const Bytes unknown = field ("zz", scalar (ArchiveValueType::Int32, 3));
    // All 300 payload bytes are 7. The first is taken as the type code and the next ones as the
    // value, which gives 0x07070707; the bytes that the type doesn't need are ignored.
    const Bytes long300 = field ("a", Bytes (300, 7)); // a two-byte length
    struct Case { const char* what; Bytes entry; bool loads; std::int32_t a, b; };
    // The first four entries are well formed, whatever their order. In the last three a name has
    // no zero byte or a length reaches past the entry, at the end or between the fields. The
    // expected numbers of refused cases are placeholders and are not compared.
    const std::vector<Case> cases = {
        { "in order", cat ({ a, b }), true, 1, 2 },
        { "reversed around an unknown key", cat ({ b, unknown, a }), true, 1, 2 },
        { "unknown key last", cat ({ a, b, unknown }), true, 1, 2 },
        { "long record first", cat ({ long300, b }), true, 0x07070707, 2 },
        { "key without zero after the fields", cat ({ a, b, text ("zz") }), false, 0, 0 },
        { "length past the entry after the fields", cat ({ a, b, text ("z"), Bytes { 0, 9, 1 } }), false, 0, 0 },
        { "damage before the second field", cat ({ a, text ("b"), Bytes { 0, 40 }, b }), false, 0, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Pair loaded;
        EXPECT_EQ (loadArchive (pack (body ({ c.entry }, rootToObject0())), loaded), c.loads);
        if (c.loads)
        {
            EXPECT_EQ (loaded.a, c.a);
            EXPECT_EQ (loaded.b, c.b);
        }
    }
}

// On a save the bind with a default must write nothing, or the field would be stored twice. On a
// load saveOnly must leave the member alone, so the value comes from the second call.
TEST (TwoWayArchiveBinding, SixtyFourBitDefaultBindOnlyLoads)
{
    // A 64-bit value saved with saveOnly and read back with bindWithDefault is one field.
    struct Wide
    {
        std::int64_t value = 0;
        void serialize (TwoWayArchive& a)
        {
            a.saveOnly ("w", value);
            a.bindWithDefault ("w", value, -1);
        }
    };

    Wide saved { std::int64_t (1) << 40 };
    const Bytes b = unpack (saveArchive (saved));
    const Bytes entry = field ("w", scalar (ArchiveValueType::Int64, std::uint64_t (1) << 40));
    EXPECT_EQ (b, body ({ entry }, rootToObject0()));

    Wide loaded, absent { 5 };
    ASSERT_TRUE (loadArchive (pack (b), loaded));
    EXPECT_EQ (loaded.value, std::int64_t (1) << 40);
    // The entry is empty here, so the default -1 has to replace the 5 that the member started
    // with.
    ASSERT_TRUE (loadArchive (pack (body ({ {} }, rootToObject0())), absent));
    EXPECT_EQ (absent.value, -1);
}

// Feeds composite types with entries that a save would not write: a fraction over zero, a colour
// with one component, and an array with too large a count.
TEST (TwoWayArchiveBinding, CompositeEntriesFromHandWrittenBodies)
{
    struct Composite
    {
        // The starting values differ from the file's and from the types' defaults, so each
        // comparison can tell where a value came from.
        Ratio ratio { 1, 2 };
        Colour colour { 0.1f, 0.1f, 0.1f, 0.1f };
        Colour untouched { 0.3f, 0.3f, 0.3f, 0.3f };
        double points[4] = { 9, 9, 9, 9 };
        std::int32_t count = 4;
        void serialize (TwoWayArchive& a)
        {
            a.bind ("ratio", ratio);
            a.bind ("colour", colour);
            a.bind ("untouched", untouched);
            a.bind ("points", CountedArrayRef (points, &count));
        }
    };

    const auto i64 = [] (std::int64_t v) { return scalar (ArchiveValueType::Int64, std::uint64_t (v)); };
    const auto f64 = [] (double v) { return scalar (ArchiveValueType::Float64, std::bit_cast<std::uint64_t> (v)); };
    const Bytes root = cat ({ field ("ratio", ref (1)), field ("colour", ref (2)), field ("points", ref (3)) });
    // The second number is the denominator; with 0 there the fraction counts as empty.
    const Bytes ratio = cat ({ field ("", i64 (5)), field ("", i64 (0)) });
    // Only red is stored. The expected colour has 0 for green and blue and 1 for alpha, not the
    // 0.1 from before, so a colour that is found is replaced as a whole. One that is absent from
    // the root entry stays as it was.
    const Bytes colour = field ("R", scalar (ArchiveValueType::Float32, std::bit_cast<std::uint32_t> (0.5f)));
    // A count of 1000 for an array of capacity 4: only the capacity is filled.
    const Bytes points = cat ({ field ("", scalar (ArchiveValueType::Int32, 1000)),
                                field ("", f64 (1)), field ("", f64 (2)), field ("", f64 (3)), field ("", f64 (4)), field ("", f64 (5)) });

    Composite c;
    ASSERT_TRUE (loadArchive (pack (body ({ root, ratio, colour, points }, rootToObject0())), c));
    EXPECT_TRUE (c.ratio.isEmpty());
    EXPECT_EQ (c.colour, (Colour { 0.5f, 0.0f, 0.0f, 1.0f }));
    EXPECT_EQ (c.untouched, (Colour { 0.3f, 0.3f, 0.3f, 0.3f }));
    // The count is brought down from 1000 to the capacity of 4, so code that later loops up to it
    // stays inside the array. The fifth stored value is not taken.
    EXPECT_EQ (c.count, 4);
    EXPECT_EQ (c.points[3], 4.0);
}

//==============================================================================
TEST (TwoWayArchiveObjects, SharedAndPolymorphicNodes)
{
    // Builds a graph with a cycle: the island lists the token, and the token names the island as
    // its parent. The token is also a node of its own, so it is reached by two ways.
    Island island;
    island.id = 1;
    Token token;
    token.id = 2;
    token.parent = &island;
    Stray stray;
    Island inner;
    inner.id = 3;
    Token innerKid;
    inner.kids = { &innerKid };   // an Island inside an Island: its own list is skipped
    island.kids = { &token, &inner };
    Graph graph;
    graph.nodes = { &island, &token, nullptr, &stray };

    const Bytes archive = saveArchive (graph);
    const Bytes raw = unpack (archive);

    Pool pool;
    Graph loaded;
    ASSERT_TRUE (loadArchive (archive, loaded, &pool));
    ASSERT_EQ (loaded.nodes.size(), 4u);
    // The elements are pointers to a base class, so a cast shows whether the class named in the
    // file was made.
    auto* li = dynamic_cast<Island*> (loaded.nodes[0]);
    auto* lt = dynamic_cast<Token*> (loaded.nodes[1]);
    ASSERT_NE (li, nullptr);
    ASSERT_NE (lt, nullptr);
    EXPECT_EQ (loaded.nodes[2], nullptr);
    EXPECT_EQ (loaded.nodes[3], nullptr);   // class outside the list
    EXPECT_EQ (lt->parent, li);
    ASSERT_EQ (li->kids.size(), 2u);
    EXPECT_EQ (li->kids[0], lt);             // the token met twice is one object
    auto* linner = dynamic_cast<Island*> (li->kids[1]);
    ASSERT_NE (linner, nullptr);
    EXPECT_EQ (linner->id, 3);
    EXPECT_TRUE (linner->kids.empty());

    // Object 1 is the reference entry of the first node, naming its class; object 2 the island.
    const Bytes islandName = field ("", text ("Island"));
    // Looks for the record with the class name. The seven bytes after it are the nameless
    // reference record: a zero byte, the length 5, the type code and four bytes of index.
    const size_t at = size_t (std::search (raw.begin(), raw.end(), islandName.begin(), islandName.end()) - raw.begin());
    EXPECT_EQ (Bytes (raw.begin() + long (at + islandName.size()), raw.begin() + long (at + islandName.size() + 7)),
               field ("", ref (2)));
}

TEST (TwoWayArchiveObjects, UnknownClassNameIsDroppedAndLaterElementsLoad)
{
    // The list refers to entries 1 and 3, which name a class and then both refer to the node in
    // entry 2. The first names an unknown class and adds no element at all, not even a null one,
    // so the list ends with one node.
    const Bytes elements = cat ({ element (ref (1)), element (ref (3)) });
    const Bytes badRef = cat ({ field ("", text ("Unknown")), field ("", ref (2)) });
    const Bytes node = field ("id", scalar (ArchiveValueType::Int32, 8));
    const Bytes goodRef = cat ({ field ("", text ("Token")), field ("", ref (2)) });

    // Version 2 lists start with a count (0 for pointer lists); version 1 lists have none.
    for (const char* magic : { "VSt2", "VSt1" })
    {
        const bool v1 = std::string (magic) == "VSt1";
        const Bytes graph = field ("Nodes", v1 ? elements : cat ({ varint (0), elements }));
        Pool pool;
        Graph g;
        ASSERT_TRUE (loadArchive (pack (body ({ graph, badRef, node, goodRef }, rootToObject0()), magic), g, &pool));
        ASSERT_EQ (g.nodes.size(), 1u) << magic;
        EXPECT_EQ (g.nodes[0]->id, 8);
    }
}

// Loads one body under both magics to show where the versions differ. The sequences have no count
// in front, as version 1 writes them, and are therefore compared in that version only.
TEST (TwoWayArchiveObjects, VersionOneSequencesAndSharing)
{
    struct Old
    {
        std::vector<std::int32_t> links;
        std::int32_t top = 0;
        Info info;
        Info* infoPointer = nullptr;
        Item* a = nullptr;
        Item* b = nullptr;
        std::vector<std::string> names;
        void serialize (TwoWayArchive& ar)
        {
            ar.bind ("LinkIndex1", links);
            ar.bind ("TopIndex", top);
            ar.bind ("info", info);
            ar.bind ("infoPointer", infoPointer);
            ar.bind ("a", a);
            ar.bind ("b", b);
            ar.bind ("names", names);
        }
    };

    const auto i64 = [] (std::int64_t v) { return scalar (ArchiveValueType::Int64, std::uint64_t (v)); };
    // The third link is 2^32 + 6, which becomes 6 when cut to 32 bits. The two item fields refer
    // to entry 2 in different integer forms and must still lead to one object.
    const Bytes root = cat ({
        field ("LinkIndex1", cat ({ element (i64 (4)), element (i64 (5)), element (i64 ((std::int64_t (1) << 32) + 6)) })),
        field ("TopIndex", i64 (77)),
        field ("info", ref (1)), field ("infoPointer", ref (1)),
        // A reference may also be a UInt64, of which the low 32 bits are the index.
        field ("a", ref (2)), field ("b", scalar (ArchiveValueType::UInt64, (std::uint64_t (1) << 32) + 2)),
        field ("names", cat ({ element (text ("x")), element (text ("y")) })) });
    const Bytes info = field ("n", scalar (ArchiveValueType::Int32, 3));
    const Bytes item = field ("v", scalar (ArchiveValueType::Int32, 4));

    for (const char* magic : { "VSt1", "VSt2" })
    {
        Pool pool;
        Old o;
        const bool v1 = std::string (magic) == "VSt1";
        ASSERT_TRUE (loadArchive (pack (body ({ root, info, item }, rootToObject0()), magic), o, &pool));
        EXPECT_EQ (o.top, 77);
        EXPECT_EQ (o.info.n, 3);
        ASSERT_NE (o.a, nullptr);
        EXPECT_EQ (o.a, o.b);
        ASSERT_NE (o.infoPointer, nullptr);

        if (v1)
        {
            EXPECT_EQ (o.links, (std::vector<std::int32_t> { 4, 5, 6 }));
            EXPECT_EQ (o.names, (std::vector<std::string> { "x", "y" }));
            EXPECT_NE (o.infoPointer, &o.info);   // records in members are not shared in version 1
            // In version 1 the pointer got a record of its own, which the test has to free. In
            // version 2 it points at the member of the local object and must not be deleted.
            delete o.infoPointer;
        }
        else
            EXPECT_EQ (o.infoPointer, &o.info);
    }
}

//==============================================================================
// Malformed bodies: each must fail cleanly (no crash, no hang, nothing unbounded).
TEST (TwoWayArchiveRobustness, MalformedBodiesFailSafely)
{
    // Asks for several types in one root, so that one entry can be claimed under the wrong type.
    // The list starts with one element, and no case may leave more than that.
    struct Typed
    {
        Item* item = nullptr;
        Info* info = nullptr;
        Token* token = nullptr;
        std::vector<std::int32_t> ints { 1 };
        Info self;
        void serialize (TwoWayArchive& a)
        {
            a.bind ("item", item);
            a.bind ("info", info);
            a.bind ("token", token);
            a.bind ("ints", ints);
            a.bind ("self", self);
        }
    };
    struct Deep
    {
        std::vector<Deep> c, d;
        static constexpr std::uint64_t archiveElementMemory() { return 48; }
        void serialize (TwoWayArchive& a) { a.bind ("c", c); a.bind ("d", d); }
    };

    const Bytes itemEntry = field ("v", scalar (ArchiveValueType::Int32, 1));

    struct Case { const char* what; Bytes body; bool loads; };
    // Damage to the structure, where a length or a name runs past what encloses it, fails the
    // load. A reference that can't be used, or a count that the payload can't fill, spoils just
    // that field, and the load still succeeds. Where one entry is asked for as three types, the
    // two later pointers stay null.
    const std::vector<Case> cases = {
        { "table runs past body", cat ({ varint (50), Bytes { 1, 2 } }), false },
        { "entry runs past table", cat ({ varint (3), varint (9), Bytes { 0, 0 }, varint (0) }), false },
        { "name without zero", cat ({ varint (3), varint (2), text ("ab"), varint (0) }), false },
        { "field length past entry", cat ({ varint (5), varint (4), text ("a"), Bytes { 0, 9, 1 }, varint (0) }), false },
        { "root list past body", cat ({ varint (0), varint (40) }), false },
        { "reference out of range", body ({ field ("item", ref (9)) }, rootToObject0()), true },
        { "reference with wrong code", body ({ field ("item", scalar (ArchiveValueType::Int32, 1)), itemEntry }, rootToObject0()), true },
        { "object of another class", body ({ cat ({ field ("item", ref (1)), field ("info", ref (1)), field ("token", ref (1)) }), itemEntry }, rootToObject0()), true },
        { "count beyond payload", body ({ field ("ints", cat ({ varint (0x7FFFFFFF), element (scalar (ArchiveValueType::Int32, 1)) })) }, rootToObject0()), true },
    };

    for (auto& c : cases)
    {
        Pool pool;
        Typed t;
        EXPECT_EQ (loadArchive (pack (c.body), t, &pool), c.loads) << c.what;
        EXPECT_EQ (t.info, nullptr) << c.what;
        EXPECT_EQ (t.token, nullptr) << c.what;
        EXPECT_LE (t.ints.size(), 1u) << c.what;
    }

    // Entry i holds two in-place references to entry i + 1: exponential work unless bounded.
    std::vector<Bytes> entries;
    // The second list adds one more reference to the two of the first, so a level triples the
    // work: ten levels already mean 3^10 = 59,049 reads, and there are sixty. The body itself
    // stays small, so its size can't serve as the limit.
    for (std::uint32_t i = 0; i < 60; ++i)
        entries.push_back (cat ({ field ("c", cat ({ varint (2), element (ref (i + 1)), element (ref (i + 1)) })),
                                  field ("d", cat ({ varint (1), element (ref (i + 1)) })) }));
    // An empty entry that ends the chain, so the reference from entry 59 is valid and the refusal
    // can't come from an index out of range.
    entries.push_back ({});
    Deep deep;
    EXPECT_FALSE (loadArchive (pack (body (entries, rootToObject0())), deep));

    // A record that holds itself in place: the nesting is bounded.
    Deep self;
    EXPECT_FALSE (loadArchive (pack (body ({ field ("c", cat ({ varint (1), element (ref (0)) })) }, rootToObject0())), self));
}

// Empty element records take one byte each but a large element in memory: a few hundred
// kilobytes of body must not make a load allocate gigabytes.
TEST (TwoWayArchiveRobustness, CountedElementsHaveAMemoryAllowance)
{
    // An element declares the memory it needs, here four bytes for the number and 4096 for the
    // padding. The allowance is counted with this figure, so it must not be smaller than what an
    // element really takes.
    struct Big
    {
        std::int32_t v = 0;
        std::array<char, 4096> padding {};
        static constexpr std::uint64_t archiveElementMemory() { return 4100; }
        void serialize (TwoWayArchive& a) { a.bind ("v", v); }
    };
    struct Holder
    {
        std::vector<Big> bigs;
        void serialize (TwoWayArchive& a) { a.bind ("bigs", bigs); }
    };
    const auto archiveOf = [] (std::uint32_t count)
    {
        // A zero byte is an element record of length 0, so the body grows by one byte for an
        // element. The count is true to the payload, and a check of the count alone would accept
        // it.
        Bytes list = varint (count);
        list.resize (list.size() + count, 0); // empty element records of one byte each
        return pack (body ({ field ("bigs", list) }, rootToObject0()));
    };

    // 200 elements take 0.8 MiB, within the allowance of a small body (64 times its size
    // plus 1 MiB); 300,000 take 1.2 GiB from a body of 300 KB and are refused.
    Holder small;
    ASSERT_TRUE (loadArchive (archiveOf (200), small));
    EXPECT_EQ (small.bigs.size(), 200u);

    Holder large;
    // Starts capturing before the load, since the message is printed while the load runs. The list
    // must still be empty afterwards, so the refusal comes before elements are made.
    CapturedOutput output;
    EXPECT_FALSE (loadArchive (archiveOf (300000), large));
    EXPECT_TRUE (large.bigs.empty());
    EXPECT_NE (output.text().find ("Error: the arrays up to archive field \"bigs\" ask for more memory"), std::string::npos)
        << output.text();
}

TEST (TwoWayArchiveRobustness, InflationIsCapped)
{
    LockOnly root;
    // The megabyte of zeros lies after the declared end of the body. A load ignores such bytes,
    // but inflating them still takes memory, so they have to be charged.
    const Bytes bomb = pack (cat ({ body ({ {} }, rootToObject0()), Bytes (1 << 20, 0) }));
    EXPECT_LT (bomb.size(), 8000u);

    // The file's other archives have taken all but what is left: the body may inflate to no
    // more than that, and the refusal names the file's allowance.
    const auto leaving = [&] (std::uint64_t left)
    {
        // The context starts with the full allowance for a file of this size. Charging everything
        // but the wanted rest puts it in the state it would have after other archives of the same
        // file.
        auto open = std::make_unique<prim::OpenContext> ("bomb.vlt", bomb.size());
        const auto cost = prim::OpenContext::Cost::inflatedBytes;
        EXPECT_TRUE (open->charge (cost, open->getLeft (cost) - left, "the other scores"));
        return open;
    };
    auto little = leaving (64 * 1024);
    juce::MemoryInputStream in (bomb.data(), bomb.size(), false);
    TwoWayArchive refused (in, nullptr, *little);
    // The refusal comes from loadHeader, before a field is read. The message is compared by its
    // beginning, since rfind with position 0 can match there alone, and 64 * 1024 appears in it as
    // 65,536.
    EXPECT_FALSE (refused.loadHeader());
    EXPECT_EQ (refused.getLoadProblem().rfind ("its body needs more than the 65,536 inflated bytes left of the ", 0), 0u)
        << refused.getLoadProblem();
    EXPECT_TRUE (little->wasRefused());

    auto enough = leaving (2 << 20);
    EXPECT_TRUE (loadArchive (bomb, root, nullptr, *enough));
    // The body was charged to the context: what is spent is at least the earlier charge, which is
    // the allowance less 2 MiB, plus the 1 MiB of zeros that were inflated and ignored.
    EXPECT_GE (enough->getSpent (prim::OpenContext::Cost::inflatedBytes), enough->getAllowance (prim::OpenContext::Cost::inflatedBytes) - (2 << 20) + (1 << 20));
}

// XML text is examined before it goes to the parser, because the nesting and the entities must be
// refused before a recursive parser meets them. A refused text fails the whole archive and leaves
// the member as it was.
TEST (TwoWayArchiveRobustness, DeepOrEntityDeclaringXmlIsRefused)
{
    struct XmlHolder
    {
        std::unique_ptr<juce::XmlElement> xml;
        void serialize (TwoWayArchive& a) { a.bind ("xml", xml); }
    };
    // Leaves the elements open, as the depth is reached by the opening tags alone. The text that
    // should load gets its closing tags further down.
    auto deep = [] (int depth)
    {
        std::string t;
        for (int i = 0; i < depth; ++i)
            t += "<a>";
        return t;
    };

    // Nested 30,000 deep the framework's parser overflows the stack; the archive refuses the
    // text (and so the archive) with a message. The whole archive is a few hundred bytes.
    const Bytes bomb = pack (body ({ field ("xml", text (deep (30000))) }, rootToObject0()));
    EXPECT_LT (bomb.size(), 400u);
    struct Case { const char* what; Bytes archive; const char* message; };
    // The second text is one level too deep, which fixes the limit from above, while the text
    // after the loop fixes it from below. The third is a single element deep and is refused for
    // declaring an entity at all.
    const Case refused[] = {
        { "nested 30,000 deep", bomb,
          "Error: the XML text of archive field \"xml\" nests elements deeper than 200 levels; the archive is not loaded.\n" },
        { "one past the limit", pack (body ({ field ("xml", text (deep (TwoWayArchive::maximumDepth + 1))) }, rootToObject0())),
          "Error: the XML text of archive field \"xml\" nests elements deeper than 200 levels; the archive is not loaded.\n" },
        { "self-referring entity",
          pack (body ({ field ("xml", text ("<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>")) }, rootToObject0())),
          "Error: the XML text of archive field \"xml\" declares entities; the archive is not loaded.\n" },
    };
    for (const Case& c : refused)
    {
        XmlHolder holder;
        // Gives the holder an element beforehand, so the test can see that a refusal neither
        // replaces nor clears it.
        holder.xml = juce::parseXML ("<kept/>");
        // Each capture is ended by the one call that fetches its text, so the pair has to enclose
        // the load in each round.
        testing::internal::CaptureStdout();
        EXPECT_FALSE (loadArchive (c.archive, holder)) << c.what;
        EXPECT_EQ (testing::internal::GetCapturedStdout(), c.message) << c.what;
        ASSERT_NE (holder.xml, nullptr) << c.what;
        EXPECT_TRUE (holder.xml->hasTagName ("kept")) << c.what;
    }

    // Up to the limit the text loads.
    std::string atLimit = deep (TwoWayArchive::maximumDepth);
    for (int i = 0; i < TwoWayArchive::maximumDepth; ++i)
        atLimit += "</a>";
    XmlHolder holder;
    ASSERT_TRUE (loadArchive (pack (body ({ field ("xml", text (atLimit)) }, rootToObject0())), holder));
    ASSERT_NE (holder.xml, nullptr);
    EXPECT_TRUE (holder.xml->hasTagName ("a"));
}

// Tests the check of the depth against text that looks shallow to a simple scan for tags and
// quotes, but nests for the parser. The check must count as the parser does.
TEST (TwoWayArchiveRobustness, XmlThatHidesItsNestingIsRefused)
{
    struct XmlHolder
    {
        std::unique_ptr<juce::XmlElement> xml;
        void serialize (TwoWayArchive& a) { a.bind ("xml", xml); }
    };
    auto repeat = [] (const std::string& part, int n)
    {
        std::string t;
        for (int i = 0; i < n; ++i)
            t += part;
        return t;
    };

    // An unquoted value ends the tag for the parser, whatever quote follows it, so every
    // <b> after it nests. Each is refused with the depth line, however deep.
    struct Trick { const char* what; std::string head; std::string tail; };
    // A text is the head, then n times "<b>", then the tail. After x=1 the quote might seem to
    // open a value that swallows the tags behind it, which would hide the nesting. The last one
    // adds a tag whose quoted value isn't closed before the text ends.
    const Trick tricks[] = {
        { "stray double quote", "<r><a x=1 \"", "" },
        { "stray single quote", "<r><a x=1 '", "" },
        { "unquoted value before '>'", "<r><a x=1>", "" },
        { "tag left open at the end", "<r><a x=1 \"", "<b x=\"" },
    };
    const std::string depthLine =
        "Error: the XML text of archive field \"xml\" nests elements deeper than 200 levels; the archive is not loaded.\n";

    for (const Trick& trick : tricks)
    {
        // 201 lies just above the limit, while a million shows that the check itself doesn't
        // recurse to the depth of the text.
        for (int n : { 201, 31000, 1000000 })
        {
            const Bytes archive = pack (body ({ field ("xml", text (trick.head + repeat ("<b>", n) + trick.tail)) }, rootToObject0()));
            if (n == 31000)
            {
                EXPECT_LT (archive.size(), 400u) << trick.what;
            }
            XmlHolder holder;
            testing::internal::CaptureStdout();
            EXPECT_FALSE (loadArchive (archive, holder)) << trick.what << " " << n;
            EXPECT_EQ (testing::internal::GetCapturedStdout(), depthLine) << trick.what << " " << n;
            EXPECT_EQ (holder.xml, nullptr) << trick.what;
        }
    }
}

// An owned object can have one owner. A second owning pointer to the same entry would delete it
// twice, so the later claim gets nothing.
TEST (TwoWayArchiveRobustness, OwnedPointersAreNeverHandedOutTwice)
{
    struct Owners
    {
        std::unique_ptr<OwnedItem> first, second;
        std::vector<std::unique_ptr<OwnedItem>> list;
        void serialize (TwoWayArchive& a) { a.bind ("first", first); a.bind ("second", second); a.bind ("list", list); }
    };

    // Entry 1 is claimed by the first pointer, then by the second, which stays null, and again by
    // the list. Entry 2 is claimed twice within the list. An element that can't be owned is left
    // out, so four claims on the two entries end with one element in the list.
    const Bytes root = cat ({ field ("first", ref (1)), field ("second", ref (1)),
                              field ("list", cat ({ varint (0), element (ref (1)), element (ref (2)), element (ref (2)) })) });
    const Bytes item = field ("v", scalar (ArchiveValueType::Int32, 1));
    Owners o;
    ASSERT_TRUE (loadArchive (pack (body ({ root, item, item }, rootToObject0())), o));
    EXPECT_NE (o.first, nullptr);
    EXPECT_EQ (o.second, nullptr);
    ASSERT_EQ (o.list.size(), 1u);
    EXPECT_NE (o.list[0], nullptr);
}

// Changes a valid body at random and asks that loading ends without a crash, whether it succeeds
// or not. The fixed seed gives the same sequence of changes in each run, so a failing round can be
// repeated.
TEST (TwoWayArchiveRobustness, MutatedArchivesNeverCrash)
{
    Item shared;
    std::vector<Item> items;
    Everything saved = makeEverything (shared, items);
    const Bytes raw = unpack (saveArchive (saved));
    juce::Random random (1234);

    // The unmutated body loads, so that a failure below comes from the mutation.
    {
        Pool pool;
        Everything control;
        ASSERT_TRUE (loadArchive (pack (raw), control, &pool));
        ASSERT_NE (control.owned, nullptr);
    }

    // Packed afresh, every mutation passes the digest and reaches the body parser: some
    // mutated bodies must still load and others fail, or the parser was never exercised.
    bool someLoaded = false, someFailed = false;
    for (int round = 0; round < 1500; ++round)
    {
        Bytes mutated = raw;
        const int edits = 1 + random.nextInt (4);

        // Stops when a cut has emptied the body, because a random position needs a length above
        // zero.
        for (int e = 0; e < edits && ! mutated.empty(); ++e)
        {
            // The position lies within the present length, which changes with each cut and
            // insertion and is therefore read anew.
            const size_t at = size_t (random.nextInt (int (mutated.size())));
            switch (random.nextInt (3))
            {
                case 0: mutated[at] = std::uint8_t (random.nextInt (256)); break;
                case 1: mutated.resize (at); break;
                default: mutated.insert (mutated.begin() + long (at), std::uint8_t (random.nextInt (256))); break;
            }
        }

        // A new pool and target for each round keep objects of one damaged load from reaching the
        // next.
        Pool pool;
        Everything loaded;
        if (loadArchive (pack (mutated), loaded, &pool))
            someLoaded = true;
        else
            someFailed = true;
    }
    EXPECT_TRUE (someLoaded);
    EXPECT_TRUE (someFailed);
}

// Covers the program's own array and colour types, with the edge values that a conversion could
// spoil: a negative number, the largest 16-bit value, an empty inner array and a null pointer.
TEST (TwoWayArchiveBinding, ProgramArraysAndColoursRoundTrip)
{
    struct Prim
    {
        prim::Array<std::int32_t> ints;
        prim::Array<std::uint16_t> degrees;
        prim::Array<prim::Array<std::int32_t>> nested;
        prim::Array<Item*> items;
        ColourRGBA colour { 0.1f, 0.2f, 0.3f, 0.4f };
        void serialize (TwoWayArchive& a)
        {
            a.bind ("ints", ints);
            a.bind ("degrees", degrees);
            a.bind ("nested", nested);
            a.bind ("items", items);
            a.bind ("colour", colour);
        }
    };

    Item item;
    item.v = 4;
    Prim saved;
    saved.ints.add (7);
    saved.ints.add (-8);
    saved.degrees.add (65535);
    saved.nested.resize (2);
    saved.nested[1].add (3);
    saved.items.add (&item);
    saved.items.add (nullptr);

    Pool pool;
    Prim loaded;
    // The member's initial colour is the one being saved, so without this reset a load that
    // skipped the colour would still pass.
    loaded.colour = ColourRGBA();
    ASSERT_TRUE (loadArchive (saveArchive (saved), loaded, &pool));
    ASSERT_EQ (loaded.ints.size(), 2);
    EXPECT_EQ (loaded.ints[1], -8);
    ASSERT_EQ (loaded.degrees.size(), 1);
    EXPECT_EQ (loaded.degrees[0], 65535);
    ASSERT_EQ (loaded.nested.size(), 2);
    EXPECT_EQ (loaded.nested[0].size(), 0);
    ASSERT_EQ (loaded.nested[1].size(), 1);
    EXPECT_EQ (loaded.nested[1][0], 3);
    ASSERT_EQ (loaded.items.size(), 2);
    ASSERT_NE (loaded.items[0], nullptr);
    EXPECT_EQ (loaded.items[0]->v, 4);
    EXPECT_EQ (loaded.items[1], nullptr);
    EXPECT_EQ (loaded.colour.red, 0.1f);
    EXPECT_EQ (loaded.colour.alpha, 0.4f);
}

TEST (TwoWayArchiveBinding, ArraysBoundAsListsAreStoredWithoutCount)
{
    // Some pointer members are held in arrays but stored as lists: count 0, then the
    // elements, each read by appending (null included).
    struct Lists
    {
        // Both members have the same type, so the difference in the file comes from archiveList
        // alone, which wraps the first of them.
        prim::Array<Item*> listed;
        prim::Array<Item*> counted;
        void serialize (TwoWayArchive& a)
        {
            a.bind ("listed", archiveList (listed));
            a.bind ("counted", counted);
        }
    };

    Item first, second;
    first.v = 4;
    second.v = 5;
    Lists saved;
    saved.listed.add (&first);
    saved.listed.add (nullptr);
    saved.listed.add (&second);
    saved.counted.add (&second);
    bool ok = false;
    const Bytes archive = saveArchive (saved, &ok);
    ASSERT_TRUE (ok);

    // The wrapped array has the count byte 0 before three elements, the other has its real count
    // of 1. The second item was first met in the wrapped array and keeps the number 2 there, so
    // the other array refers to that same entry.
    const Bytes root = cat ({ field ("listed", cat ({ Bytes { 0 }, element (ref (1)), element ({}), element (ref (2)) })),
                              field ("counted", cat ({ Bytes { 1 }, element (ref (2)) })) });
    const Bytes item4 = field ("v", scalar (ArchiveValueType::Int32, 4));
    const Bytes item5 = field ("v", scalar (ArchiveValueType::Int32, 5));
    EXPECT_EQ (unpack (archive), body ({ root, item4, item5 }, rootToObject0()));

    for (const char* magic : { "VSt2", "VSt1" })
    {
        // Version 1 has no count byte for either array, so it needs a body of its own, while the
        // item entries serve both versions.
        SCOPED_TRACE (magic);
        // Version 1 sequences have no count at all.
        const Bytes v1Root = cat ({ field ("listed", cat ({ element (ref (1)), element ({}), element (ref (2)) })),
                                    field ("counted", element (ref (2))) });
        const bool v2 = std::string (magic) == "VSt2";
        Pool pool;
        Lists loaded;
        // The array starts with one element, so a load that only appended would end with four
        // instead of three.
        loaded.listed.add (&first); // replaced by what the file holds
        ASSERT_TRUE (loadArchive (pack (body ({ v2 ? root : v1Root, item4, item5 }, rootToObject0()), magic), loaded, &pool));
        ASSERT_EQ (loaded.listed.size(), 3);
        ASSERT_NE (loaded.listed[0], nullptr);
        EXPECT_NE (loaded.listed[0], &first);
        EXPECT_EQ (loaded.listed[0]->v, 4);
        EXPECT_EQ (loaded.listed[1], nullptr);
        ASSERT_NE (loaded.listed[2], nullptr);
        EXPECT_EQ (loaded.listed[2]->v, 5);
        ASSERT_EQ (loaded.counted.size(), 1);
        EXPECT_EQ (loaded.counted[0], loaded.listed[2]); // one object per entry
    }
}

} // namespace music_two_way_archive_test
