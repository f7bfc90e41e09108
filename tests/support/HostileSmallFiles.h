#pragma once

// Small files that claim or describe far more than they hold, built in a few milliseconds for
// the tests, the benchmarks and the fuzz seeds (no stored megabytes): compressed MusicXML
// whose members inflate to tens of megabytes, scores of too many rests or clefs, archive
// bodies that declare hundreds of megabytes, a progressive JPEG picture that claims
// 6000 x 4000 pixels in a few bytes, and FLAC sounds whose header claims hours or a rate no
// one plays.
//
// Long runs of one byte are compressed once and repeated: a deflate block that ends in a full
// flush depends on nothing before it, so copies of it can follow each other.

#include "legacy/Vl2Archive.h"
#include "support/HostilePictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace hostilefiles
{
using Bytes = std::vector<std::uint8_t>;

inline void appendLittle (Bytes& out, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back (std::uint8_t (value >> (8 * i)));
}

inline void appendBig (Bytes& out, std::uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out.push_back (std::uint8_t (value >> (8 * i)));
}

inline void append (Bytes& out, const Bytes& more) { out.insert (out.end(), more.begin(), more.end()); }

inline void append (Bytes& out, const std::string& more) { out.insert (out.end(), more.begin(), more.end()); }

// Raw deflate of the bytes; with finish false the stream ends in a full flush (not final).
inline Bytes rawDeflate (const std::uint8_t* data, size_t size, bool finish)
{
    z_stream z {};
    deflateInit2 (&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out (deflateBound (&z, (uLong) size) + 64);
    z.next_in = const_cast<Bytef*> (data);
    z.avail_in = (uInt) size;
    z.next_out = out.data();
    z.avail_out = (uInt) out.size();
    deflate (&z, finish ? Z_FINISH : Z_FULL_FLUSH);
    out.erase (out.begin() + (std::ptrdiff_t) z.total_out, out.end());
    deflateEnd (&z);
    return out;
}

// A raw deflate stream of the prefix followed by `count` copies of one byte, and the
// stream's CRC-32 and Adler-32 over those bytes. Built from one compressed block of 1 MiB.
struct Deflated
{
    Bytes stream;
    std::uint64_t size = 0;
    std::uint32_t crc = 0, adler = 1;
};

inline Deflated deflatedRun (const Bytes& prefix, std::uint64_t count, std::uint8_t byte)
{
    constexpr std::uint64_t block = std::uint64_t (1) << 20;
    Deflated result;
    result.size = prefix.size() + count;
    result.crc = (std::uint32_t) crc32 (0, prefix.data(), (uInt) prefix.size());
    result.adler = (std::uint32_t) adler32 (1, prefix.data(), (uInt) prefix.size());
    append (result.stream, rawDeflate (prefix.data(), prefix.size(), false));

    const Bytes run (block, byte);
    const Bytes runBlock = rawDeflate (run.data(), run.size(), false);
    const auto runCrc = crc32 (0, run.data(), (uInt) run.size());
    const auto runAdler = adler32 (1, run.data(), (uInt) run.size());
    std::uint64_t left = count;
    for (; left >= block; left -= block)
    {
        append (result.stream, runBlock);
        result.crc = (std::uint32_t) crc32_combine (result.crc, runCrc, (z_off_t) block);
        result.adler = (std::uint32_t) adler32_combine (result.adler, runAdler, (z_off_t) block);
    }
    const Bytes tail (left, byte);
    append (result.stream, rawDeflate (tail.data(), tail.size(), true));
    // (zlib answers its initial value for a null buffer, which an empty vector may give)
    if (! tail.empty())
    {
        result.crc = (std::uint32_t) crc32 (result.crc, tail.data(), (uInt) tail.size());
        result.adler = (std::uint32_t) adler32 (result.adler, tail.data(), (uInt) tail.size());
    }
    return result;
}

// A raw deflate stream of head, `count` copies of unit, then tail: the copies are
// compressed in runs of about 1 MiB, each once.
inline Deflated deflatedRepeat (const std::string& head, const std::string& unit, std::uint64_t count, const std::string& tail)
{
    auto bytes = [] (const std::string& text) { return reinterpret_cast<const std::uint8_t*> (text.data()); };
    Deflated result;
    result.size = head.size() + unit.size() * count + tail.size();
    result.crc = (std::uint32_t) crc32 (0, bytes (head), (uInt) head.size());
    result.adler = (std::uint32_t) adler32 (1, bytes (head), (uInt) head.size());
    append (result.stream, rawDeflate (bytes (head), head.size(), false));

    const std::uint64_t perRun = std::max<std::uint64_t> (1, (std::uint64_t (1) << 20) / std::max<size_t> (1, unit.size()));
    std::string run;
    for (std::uint64_t i = 0; i < perRun; ++i)
        run += unit;
    const Bytes runBlock = rawDeflate (bytes (run), run.size(), false);
    const auto runCrc = crc32 (0, bytes (run), (uInt) run.size());
    const auto runAdler = adler32 (1, bytes (run), (uInt) run.size());
    std::uint64_t left = count;
    for (; left >= perRun; left -= perRun)
    {
        append (result.stream, runBlock);
        result.crc = (std::uint32_t) crc32_combine (result.crc, runCrc, (z_off_t) run.size());
        result.adler = (std::uint32_t) adler32_combine (result.adler, runAdler, (z_off_t) run.size());
    }
    std::string last;
    for (std::uint64_t i = 0; i < left; ++i)
        last += unit;
    last += tail;
    append (result.stream, rawDeflate (bytes (last), last.size(), true));
    result.crc = (std::uint32_t) crc32 (result.crc, bytes (last), (uInt) last.size());
    result.adler = (std::uint32_t) adler32 (result.adler, bytes (last), (uInt) last.size());
    return result;
}

inline Deflated deflatedText (const std::string& text)
{
    Deflated result;
    const auto* data = reinterpret_cast<const std::uint8_t*> (text.data());
    result.stream = rawDeflate (data, text.size(), true);
    result.size = text.size();
    result.crc = (std::uint32_t) crc32 (0, data, (uInt) text.size());
    result.adler = (std::uint32_t) adler32 (1, data, (uInt) text.size());
    return result;
}

//==============================================================================
// A zip archive of deflated members, each declaring the size given (its true size unless
// declaredSize is set).
struct ZipMember
{
    std::string name;
    Deflated content;
    std::int64_t declaredSize = -1;
};

// A local (or, with central true, central-directory) header of a deflated member whose data
// starts at offset, declaring size bytes.
inline void appendZipHeader (Bytes& to, bool central, const Deflated& content, std::uint64_t size, const std::string& name,
                             std::uint64_t offset)
{
    appendLittle (to, central ? 0x02014b50 : 0x04034b50, 4);
    if (central)
        appendLittle (to, 20, 2); // made by
    appendLittle (to, 20, 2);     // needed
    appendLittle (to, 0, 2);      // flags
    appendLittle (to, 8, 2);      // deflated
    appendLittle (to, 0, 4);      // time and date
    appendLittle (to, content.crc, 4);
    appendLittle (to, content.stream.size(), 4);
    appendLittle (to, size, 4);
    appendLittle (to, name.size(), 2);
    appendLittle (to, 0, 2); // extra
    if (central)
    {
        appendLittle (to, 0, 2); // comment
        appendLittle (to, 0, 2); // disk
        appendLittle (to, 0, 2); // internal attributes
        appendLittle (to, 0, 4); // external attributes
        appendLittle (to, offset, 4);
    }
    append (to, name);
}

// The end of a zip archive: its central directory of `entries` entries, where it starts, and
// the end record.
inline void appendZipDirectory (Bytes& out, const Bytes& directory, std::uint64_t entries)
{
    const auto directoryOffset = out.size();
    append (out, directory);
    appendLittle (out, 0x06054b50, 4);
    appendLittle (out, 0, 4);
    appendLittle (out, entries, 2);
    appendLittle (out, entries, 2);
    appendLittle (out, directory.size(), 4);
    appendLittle (out, directoryOffset, 4);
    appendLittle (out, 0, 2);
}

inline Bytes zipOf (const std::vector<ZipMember>& members)
{
    Bytes out, directory;
    for (const ZipMember& member : members)
    {
        const std::uint64_t size = member.declaredSize >= 0 ? (std::uint64_t) member.declaredSize : member.content.size;
        const auto offset = out.size();
        appendZipHeader (out, false, member.content, size, member.name, offset);
        append (out, member.content.stream);
        appendZipHeader (directory, true, member.content, size, member.name, offset);
    }
    appendZipDirectory (out, directory, members.size());
    return out;
}

inline std::string containerNaming (const std::string& rootfile)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container><rootfiles><rootfile full-path=\"" + rootfile
           + "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>\n";
}

// A compressed MusicXML file holding the score as "score.xml", named by its container.
inline Bytes mxlOf (const std::string& score)
{
    return zipOf ({ { "META-INF/container.xml", deflatedText (containerNaming ("score.xml")) },
                    { "score.xml", deflatedText (score) } });
}

// Members of `megabytes` MiB of spaces each; the container names the last one.
inline Bytes mxlOfInflatingMembers (int members, int megabytes)
{
    const std::string last = "part" + std::to_string (members) + ".xml";
    std::vector<ZipMember> list { { "META-INF/container.xml", deflatedText (containerNaming (last)) } };
    for (int i = 1; i <= members; ++i)
    {
        Deflated spaces = deflatedRun ({}, std::uint64_t (megabytes) << 20, ' ');
        list.push_back ({ "part" + std::to_string (i) + ".xml", spaces });
    }
    return zipOf (list);
}

//==============================================================================
// Partwise MusicXML texts.
inline std::string scoreHead (int parts)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\" "
                       "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
                       "<score-partwise version=\"3.0\"><part-list>";
    for (int p = 1; p <= parts; ++p)
        text += "<score-part id=\"P" + std::to_string (p) + "\"><part-name>Part " + std::to_string (p)
                + "</part-name></score-part>";
    return text + "</part-list>";
}

inline const char* openingAttributes()
{
    return "<attributes><divisions>1</divisions><key><fifths>0</fifths><mode>major</mode></key>"
           "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
}

// Measures of 4/4, each of `restsPerMeasure` rests that fill it (durations in divisions of
// restsPerMeasure / 4 a quarter), in one part.
inline std::string restScore (int measures, int restsPerMeasure)
{
    std::string text = scoreHead (1) + "<part id=\"P1\">";
    const std::string divisions = std::to_string (std::max (1, restsPerMeasure / 4));
    const std::string rest = "<note><rest/><duration>1</duration></note>";
    for (int m = 1; m <= measures; ++m)
    {
        text += "<measure number=\"" + std::to_string (m) + "\">";
        if (m == 1)
            text += "<attributes><divisions>" + divisions + "</divisions><key><fifths>0</fifths><mode>major</mode></key>"
                    "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
        text.reserve (text.size() + rest.size() * (size_t) restsPerMeasure);
        for (int r = 0; r < restsPerMeasure; ++r)
            text += rest;
        text += "</measure>";
    }
    return text + "</part></score-partwise>\n";
}

// The same score as a compressed MusicXML file, built without its text: the measures after
// the first are one repeated text.
inline Bytes restScoreMxl (int measures, int restsPerMeasure)
{
    const std::string one = restScore (1, restsPerMeasure);
    const auto measureEnd = one.find ("</measure>") + 10;
    std::string unit = "<measure number=\"2\">";
    for (int r = 0; r < restsPerMeasure; ++r)
        unit += "<note><rest/><duration>1</duration></note>";
    unit += "</measure>";
    return zipOf ({ { "META-INF/container.xml", deflatedText (containerNaming ("score.xml")) },
                    { "score.xml", deflatedRepeat (one.substr (0, measureEnd), unit, std::uint64_t (measures - 1),
                                                   one.substr (measureEnd)) } });
}

// A compressed score of one measure whose text holds `count` copies of unit (an empty
// comment "<!---->" or processing instruction "<?a?>", say) right before its part list:
// 16 MB of empty comments take 24 KB.
inline Bytes paddedScoreMxl (const std::string& unit, std::uint64_t count)
{
    const std::string score = restScore (1, 4);
    const auto partList = score.find ("<part-list>");
    return zipOf ({ { "META-INF/container.xml", deflatedText (containerNaming ("score.xml")) },
                    { "score.xml", deflatedRepeat (score.substr (0, partList), unit, count, score.substr (partList)) } });
}

// Two parts: the first holds a whole note in each of its measures, the second, from its
// second measure on, a run of `clefsPerMeasure` clef changes before its whole note, which
// line up with nothing.
inline std::string misalignedClefScore (int measures, int clefsPerMeasure)
{
    std::string text = scoreHead (2);
    const std::string whole = "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice></note>";
    for (int p = 1; p <= 2; ++p)
    {
        text += "<part id=\"P" + std::to_string (p) + "\">";
        for (int m = 1; m <= measures; ++m)
        {
            text += "<measure number=\"" + std::to_string (m) + "\">";
            if (m == 1)
                text += openingAttributes();
            if (p == 2 && m >= 2)
            {
                text += "<attributes>";
                for (int c = 0; c < clefsPerMeasure; ++c)
                    text += c % 2 == 0 ? "<clef><sign>F</sign><line>4</line></clef>" : "<clef><sign>G</sign><line>2</line></clef>";
                text += "</attributes>";
            }
            text += whole + "</measure>";
        }
        text += "</part>";
    }
    return text + "</score-partwise>\n";
}

// `parts` parts of `voices` voices each (a whole rest in every voice of the first measure),
// then measures that each hold a key, a meter, a clef, a tempo, a whole note and a double
// barline: every part's key, meter, clef, tempo and barline belong to each of its voices.
inline std::string manyVoicesScore (int parts, int voices, int measures)
{
    std::string text = scoreHead (parts);
    const std::string attributes = "<attributes><key><fifths>2</fifths><mode>major</mode></key>"
                                   "<time><beats>3</beats><beat-type>4</beat-type></time>"
                                   "<clef><sign>F</sign><line>4</line></clef></attributes><sound tempo=\"72\"/>";
    const std::string measure = attributes
                                + "<note><pitch><step>D</step><octave>3</octave></pitch><duration>3</duration><voice>1</voice>"
                                  "</note><barline location=\"right\"><bar-style>light-light</bar-style></barline></measure>";
    for (int p = 1; p <= parts; ++p)
    {
        text += "<part id=\"P" + std::to_string (p) + "\"><measure number=\"1\">" + openingAttributes();
        for (int v = 1; v <= voices; ++v)
        {
            if (v > 1)
                text += "<backup><duration>4</duration></backup>";
            text += "<note><rest/><duration>4</duration><voice>" + std::to_string (v) + "</voice></note>";
        }
        text += "</measure>";
        for (int m = 2; m <= measures; ++m)
            text += "<measure number=\"" + std::to_string (m) + "\">" + measure;
        text += "</part>";
    }
    return text + "</score-partwise>\n";
}

// A zip archive of one member (its content as given) that the central directory names
// `entries` times: every entry points at the same bytes.
inline Bytes zipNamingOneMemberTimes (const Deflated& member, int entries)
{
    Bytes out, directory;
    appendZipHeader (out, false, member, member.size, "score.xml", 0);
    append (out, member.stream);
    for (int i = 0; i < entries; ++i)
        appendZipHeader (directory, true, member, member.size, "m" + std::to_string (i) + ".xml", 0);
    appendZipDirectory (out, directory, (std::uint64_t) entries);
    return out;
}

// 16,000 entries naming one member of 1 MiB of spaces (no container): each entry inflates it
// again.
inline Bytes mxlOfOneMemberNamedTimes (int entries = 16000, int mebibytes = 1)
{
    return zipNamingOneMemberTimes (deflatedRun ({}, std::uint64_t (mebibytes) << 20, ' '), entries);
}

// An archive ("VSt2", the MD5 of the rest, a zlib stream) of a body deflated as a raw stream.
template <class Digest>
Bytes archiveOfDeflated (const Deflated& body, Digest md5Of)
{
    Bytes compressed { 0x78, 0x9C };
    append (compressed, body.stream);
    appendBig (compressed, body.adler, 4);
    Bytes out { 'V', 'S', 't', '2' };
    append (out, md5Of (compressed));
    append (out, compressed);
    return out;
}

//==============================================================================
// A binary archive ("VSt2", the MD5 of the rest, a zlib stream) whose body starts with the
// object table's length `declaredTable` and holds `heldBytes` zero bytes after it; with
// heldBytes large the body really inflates that far.
template <class Digest>
Bytes archiveDeclaring (std::uint32_t declaredTable, std::uint64_t heldBytes, Digest md5Of)
{
    Bytes prefix;
    for (std::uint32_t v = declaredTable;; v >>= 7)
    {
        prefix.push_back (std::uint8_t ((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
        if (v < 0x80)
            break;
    }
    const Deflated body = deflatedRun (prefix, heldBytes, 0);
    return archiveOfDeflated (body, md5Of);
}

//==============================================================================
// Notation payloads and the documents that hold them.

inline Bytes varintBytes (std::uint64_t value)
{
    Bytes out;
    for (;; value >>= 7)
    {
        out.push_back (std::uint8_t ((value & 0x7f) | (value >= 0x80 ? 0x80 : 0)));
        if (value < 0x80)
            return out;
    }
}

// A zlib stream of head, `count` zero bytes, then tail: the zeros are compressed in blocks of
// 1 MiB, each once.
inline Bytes zlibOfZerosBetween (const Bytes& head, std::uint64_t count, const Bytes& tail)
{
    constexpr std::uint64_t block = std::uint64_t (1) << 20;
    Bytes out { 0x78, 0x9C };
    auto adler = (std::uint32_t) adler32 (1, head.data(), (uInt) head.size());
    append (out, rawDeflate (head.data(), head.size(), false));
    const Bytes run (block, 0);
    const Bytes runBlock = rawDeflate (run.data(), run.size(), false);
    const auto runAdler = adler32 (1, run.data(), (uInt) run.size());
    std::uint64_t left = count;
    for (; left >= block; left -= block)
    {
        append (out, runBlock);
        adler = (std::uint32_t) adler32_combine (adler, runAdler, (z_off_t) block);
    }
    Bytes last (left, 0);
    append (last, tail);
    append (out, rawDeflate (last.data(), last.size(), true));
    if (! last.empty())
        adler = (std::uint32_t) adler32 (adler, last.data(), (uInt) last.size());
    appendBig (out, adler, 4);
    return out;
}

// An archive ("VSt2", the MD5 of the rest, a zlib stream) whose body is head, `zeros` zero
// bytes, then tail.
template <class Digest>
Bytes archiveOfBody (const Bytes& head, std::uint64_t zeros, const Bytes& tail, Digest md5Of)
{
    const Bytes compressed = zlibOfZerosBetween (head, zeros, tail);
    Bytes out { 'V', 'S', 't', '2' };
    append (out, md5Of (compressed));
    append (out, compressed);
    return out;
}

// The root field list of an archive: the empty key, a reference to object 0.
inline Bytes rootFieldsToObject0()
{
    const Bytes fields { 0, 5, 5, 0, 0, 0, 0 };
    Bytes out = varintBytes (fields.size());
    append (out, fields);
    return out;
}

// A payload whose root object holds one field, `key`: a sequence that declares `count`
// elements, each an empty record of one zero byte.
template <class Digest>
Bytes payloadDeclaringElements (const std::string& key, std::uint32_t count, Digest md5Of)
{
    const Bytes countBytes = varintBytes (count);
    const std::uint64_t payloadLength = countBytes.size() + std::uint64_t (count);
    Bytes field (key.begin(), key.end());
    field.push_back (0);
    append (field, varintBytes (payloadLength));
    append (field, countBytes);
    const std::uint64_t entryLength = field.size() + std::uint64_t (count);
    const Bytes entryLengthBytes = varintBytes (entryLength);
    Bytes head = varintBytes (entryLengthBytes.size() + entryLength);
    append (head, entryLengthBytes);
    append (head, field);
    return archiveOfBody (head, count, rootFieldsToObject0(), md5Of);
}

// A payload whose root object is empty, followed in the table by one entry of `entryBytes`
// zero bytes (records of no name and no payload) that nothing refers to.
template <class Digest>
Bytes payloadWithUnreferencedEntry (std::uint64_t entryBytes, Digest md5Of)
{
    const Bytes entryLengthBytes = varintBytes (entryBytes);
    Bytes head = varintBytes (1 + entryLengthBytes.size() + entryBytes);
    head.push_back (0); // the root object: no fields
    append (head, entryLengthBytes);
    return archiveOfBody (head, entryBytes, rootFieldsToObject0(), md5Of);
}

// A payload whose table lists `objects` empty objects, the first the root.
template <class Digest>
Bytes payloadOfEmptyObjects (std::uint32_t objects, Digest md5Of)
{
    return archiveOfBody (varintBytes (objects), objects, rootFieldsToObject0(), md5Of);
}

// An archive whose root object's entry holds `records` records of the name "z" and no
// payload (3 bytes each), a name no object asks for: each field the root object asks for is
// looked for past all of them. 12 million records take about 37 KB of file. Any reader of
// archives (a score file, a document's notation, an older document) reads it.
template <class Digest>
Bytes archivePassingOverRecords (std::uint64_t records, Digest md5Of)
{
    const std::string unit ("z\0\0", 3);
    const Bytes entryLength = varintBytes (unit.size() * records);
    Bytes head = varintBytes (entryLength.size() + unit.size() * records); // the object table
    append (head, entryLength);
    const Bytes tail = rootFieldsToObject0();
    const Deflated body = deflatedRepeat (std::string (head.begin(), head.end()), unit, records, std::string (tail.begin(), tail.end()));
    return archiveOfDeflated (body, md5Of);
}

// A "Q3s1" document: its root "DocumentData" holds a "document" child whose buffer holds one
// "vl2notation" element per payload, then the empty resource manager.
inline Bytes documentOfPayloads (const std::vector<Bytes>& payloads)
{
    Bytes out { 'Q', '3', 's', '1' };
    const auto name = [&] (const std::string& text)
    {
        append (out, text);
        out.push_back (0);
    };
    name ("DocumentData");
    appendLittle (out, 0, 2); // properties
    appendLittle (out, 0, 2); // no buffer
    appendLittle (out, 0, 2); // no notation
    appendLittle (out, 2, 2); // children
    name ("document");
    appendLittle (out, 0, 2);
    appendLittle (out, 1, 2); // a buffer
    appendLittle (out, payloads.size(), 4);
    for (const Bytes& payload : payloads)
    {
        name ("vl2notation");
        appendLittle (out, 0, 2);
        appendLittle (out, 0, 2);
        appendLittle (out, 1, 2); // a notation
        appendLittle (out, payload.size(), 8);
        append (out, payload);
        appendLittle (out, 0, 2);
    }
    appendLittle (out, 0, 2);
    appendLittle (out, 0, 2);
    name ("ResourceManager");
    appendLittle (out, 0, 2);
    appendLittle (out, 0, 2);
    appendLittle (out, 0, 2);
    appendLittle (out, 0, 2);
    return out;
}

//==============================================================================
// A progressive JPEG picture of the given size holding the start of its first scan only: a
// quantisation table, the frame, one DC Huffman table, the scan header and a few bytes of
// data, then nothing.
inline Bytes progressiveJpegClaiming (int width, int height)
{
    Bytes out { 0xFF, 0xD8 };
    out.insert (out.end(), { 0xFF, 0xDB, 0x00, 0x43, 0x00 });
    out.insert (out.end(), 64, 1);
    out.insert (out.end(), { 0xFF, 0xC2, 0x00, 0x11, 0x08 });
    appendBig (out, (std::uint64_t) height, 2);
    appendBig (out, (std::uint64_t) width, 2);
    out.insert (out.end(), { 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00 });
    // DC table 0: one code of one bit for category 0.
    out.insert (out.end(), { 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01 });
    out.insert (out.end(), 15, 0);
    out.push_back (0x00);
    // The first DC scan of all three components.
    out.insert (out.end(), { 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00 });
    out.insert (out.end(), 16, 0);
    return out;
}

//==============================================================================
// Pictures drawn small: documents of pictures that decode to far more pixels than their
// bytes, each drawn a few layout units tall (the documents themselves are made by
// support/PictureDocument.h from these descriptions).

// A one-bit greyscale PNG picture of width × height, all black: its rows of zero bits are
// one zlib stream (6000 × 4000 takes about 3 KB, 24 million pixels to decode). Copies of
// another number differ in their bytes (a private chunk holding the number, which decoders
// skip), so that each is a picture of its own: a document holds the same bytes once.
inline Bytes bilevelPng (std::uint32_t width, std::uint32_t height, std::uint32_t copy = 0)
{
    Bytes out = hostilepictures::signature();
    Bytes header;
    hostilepictures::appendBigEndian32 (header, width);
    hostilepictures::appendBigEndian32 (header, height);
    header.insert (header.end(), { 1, 0, 0, 0, 0 }); // 1 bit, greyscale, not interlaced
    hostilepictures::appendChunk (out, "IHDR", header);
    hostilepictures::appendChunk (out, "IDAT", hostilepictures::zeroRowsDeflated (height, (width + 7) / 8));
    hostilepictures::appendChunk (out, "IEND", {});
    return copy != 0 ? hostilepictures::numberedPng (out, copy) : out;
}

// `pictures` image resources holding the same PNG picture, each its own copy (numberedPng),
// each shown by `elementsEach` image elements drawn `drawnHeight` layout units tall.
struct DrawnPictures
{
    Bytes picture;
    int width = 0, height = 0;
    int pictures = 0, elementsEach = 0, drawnHeight = 0;
};

// 307 one-bit pictures of 6000 × 4000 (3 KB each), each drawn 4 units tall: 7.4 billion
// pixels to decode in a file under 1 MB.
inline DrawnPictures smallDrawnBilevelPictures()
{
    return { bilevelPng (6000, 4000), 6000, 4000, 307, 1, 4 };
}

// One such picture shown by 9,000 image elements, 4 units tall each (36 pages).
inline DrawnPictures onePictureInManyElements()
{
    return { bilevelPng (6000, 4000), 6000, 4000, 1, 9000, 4 };
}

//==============================================================================
// A FLAC stream: its STREAMINFO block claiming `frames` frames of 16-bit sound at `rate` Hz
// in `channels` channels, then `blocks` frames of silence of 4096 samples (constant
// subframes), which is all the sound there is.
inline Bytes flacClaiming (std::uint32_t rate, int channels, std::uint64_t frames, int blocks)
{
    Bytes out { 'f', 'L', 'a', 'C' };
    out.insert (out.end(), { 0x80, 0x00, 0x00, 0x22 }); // last block, STREAMINFO, 34 bytes
    appendBig (out, 4096, 2);
    appendBig (out, 4096, 2);
    appendBig (out, 0, 3);
    appendBig (out, 0, 3);
    // rate (20 bits), channels - 1 (3), bits - 1 (5), frames (36)
    const std::uint64_t packed = (std::uint64_t (rate) << 44) | (std::uint64_t (channels - 1) << 41) | (std::uint64_t (15) << 36)
                               | (frames & 0xFFFFFFFFFULL);
    appendBig (out, packed, 8);
    out.insert (out.end(), 16, 0); // MD5 unknown

    for (int b = 0; b < blocks; ++b)
    {
        Bytes frame { 0xFF, 0xF8 };
        // block size code 12 (4096), rate from STREAMINFO (0); channel layout, 16 bits (4).
        frame.push_back (0xC0);
        frame.push_back (std::uint8_t (((channels - 1) << 4) | 0x08));
        // the frame number, UTF-8 coded
        const std::uint32_t n = (std::uint32_t) b;
        if (n < 0x80)
            frame.push_back ((std::uint8_t) n);
        else if (n < 0x800)
            frame.insert (frame.end(), { std::uint8_t (0xC0 | (n >> 6)), std::uint8_t (0x80 | (n & 0x3F)) });
        else
            frame.insert (frame.end(), { std::uint8_t (0xE0 | (n >> 12)), std::uint8_t (0x80 | ((n >> 6) & 0x3F)),
                                         std::uint8_t (0x80 | (n & 0x3F)) });
        // CRC-8 of the header
        std::uint8_t crc8 = 0;
        for (std::uint8_t byte : frame)
        {
            crc8 ^= byte;
            for (int i = 0; i < 8; ++i)
                crc8 = std::uint8_t ((crc8 & 0x80) ? (crc8 << 1) ^ 0x07 : crc8 << 1);
        }
        frame.push_back (crc8);
        // each channel a constant subframe of value 0: header byte 0, then 16 bits of 0
        for (int c = 0; c < channels; ++c)
            frame.insert (frame.end(), { 0x00, 0x00, 0x00 });
        // CRC-16 of the frame
        std::uint16_t crc16 = 0;
        for (std::uint8_t byte : frame)
        {
            crc16 ^= std::uint16_t (byte << 8);
            for (int i = 0; i < 8; ++i)
                crc16 = std::uint16_t ((crc16 & 0x8000) ? (crc16 << 1) ^ 0x8005 : crc16 << 1);
        }
        appendBig (frame, crc16, 2);
        append (out, frame);
    }
    return out;
}

// An instrument of `count` samples: the SFZ text naming "s1.flac" ... "s<count>.flac", one a
// region on a key of its own from 60 up, and the bytes of every sample, `sample` repeated
// (the instrument's whole size is the text and `count` times the sample's).
struct Instrument
{
    std::string sfz;
    Bytes sample;
    int count = 0;
};

inline Instrument instrumentOfSamples (int count, Bytes sample)
{
    Instrument instrument { {}, std::move (sample), count };
    for (int i = 1; i <= count; ++i)
        instrument.sfz += "<region> key=" + std::to_string (59 + i) + " sample=s" + std::to_string (i) + ".flac\n";
    return instrument;
}
//==============================================================================
// Instruments whose samples declare much and hold little, each charged to the instrument's
// open context.

// Stereo FLACs of 29 KB, each declaring 8,388,600 frames (two channels of them just under
// 2^24 values) and holding `blocks` blocks of 4,096 frames: cut short at 7,987,200 frames.
inline Instrument cutShortSamples (int count = 32, std::uint64_t frames = 8388600, int blocks = 1950)
{
    return instrumentOfSamples (count, flacClaiming (44100, 2, frames, blocks));
}

// FLACs of eight channels of 2^19 frames each, whole (4 KB each): every one decodes 4 Mi
// values and keeps the 1 Mi of its first two channels.
inline Instrument eightChannelSamples (int count = 8)
{
    return instrumentOfSamples (count, flacClaiming (44100, 8, std::uint64_t (1) << 19, 128));
}

//==============================================================================
// Layout: documents under 1 MB of many small elements, which cost nothing to read but must be
// laid out, page by page and row by row, and drawn.

// One node of a "Q3s1" document as its reader takes it: the type, the properties (each
// already encoded: its name, zero, the value), the elements of its buffer (none: no buffer),
// no notation, the children.
struct DocumentNode
{
    std::string type;
    std::vector<Bytes> properties;
    std::vector<DocumentNode> buffer;
    bool hasBuffer = false;
    std::vector<DocumentNode> children;
};

inline void appendNode (Bytes& out, const DocumentNode& node)
{
    append (out, node.type);
    out.push_back (0);
    appendLittle (out, node.properties.size(), 2);
    for (const auto& p : node.properties)
        append (out, p);
    appendLittle (out, node.hasBuffer ? 1 : 0, 2);
    if (node.hasBuffer)
    {
        appendLittle (out, node.buffer.size(), 4);
        for (const auto& element : node.buffer)
            appendNode (out, element);
    }
    appendLittle (out, 0, 2); // no notation
    appendLittle (out, node.children.size(), 2);
    for (const auto& child : node.children)
        appendNode (out, child);
}

// Property encodings: a 32-bit int and a string (length byte count, the length, the marker,
// the UTF-8 bytes with their zero).
inline Bytes intProperty (const std::string& name, std::int32_t value)
{
    Bytes out (name.begin(), name.end());
    out.insert (out.end(), { 0, 1, 5, 1 });
    appendLittle (out, (std::uint32_t) value, 4);
    return out;
}

inline Bytes stringProperty (const std::string& name, const std::string& value)
{
    Bytes out (name.begin(), name.end());
    out.insert (out.end(), { 0, 1, std::uint8_t (value.size() + 2), 5 });
    append (out, value);
    out.push_back (0);
    return out;
}

// The whole file: "Q3s1", a "DocumentData" root holding the "document" (its buffer the given
// elements) and the resource manager (the given resources).
inline Bytes documentOfElements (std::vector<DocumentNode> elements, std::vector<DocumentNode> resources = {})
{
    DocumentNode document { "document", {}, std::move (elements), true, {} };
    DocumentNode manager { "ResourceManager", {}, {}, false, std::move (resources) };
    DocumentNode root { "DocumentData", {}, {}, false, {} };
    root.children.push_back (std::move (document));
    root.children.push_back (std::move (manager));
    Bytes out { 'Q', '3', 's', '1' };
    appendNode (out, root);
    return out;
}

// `count` page breaks (18 bytes each: 55,444 of them in 998 KB), or line breaks.
inline Bytes documentOfBreaks (int count, const std::string& type = "pageBreak")
{
    return documentOfElements (std::vector<DocumentNode> (std::size_t (count), DocumentNode { type, {}, {}, false, {} }));
}

// One line of `count` glyphs (31 bytes each): words and spaces and no newline.
inline Bytes documentOfOneLine (int count)
{
    const std::string words = "the leading tone rises to the tonic ";
    std::vector<DocumentNode> glyphs;
    glyphs.reserve (std::size_t (count));
    for (int i = 0; i < count; ++i)
        glyphs.push_back ({ "glyph", { intProperty ("character", words[std::size_t (i) % words.size()]) }, {}, false, {} });
    return documentOfElements (std::move (glyphs));
}

// One line of `count` glyphs (83 bytes each), each of its own size (2 to 72 points), font and
// style: words and spaces and no newline.
inline Bytes documentOfMixedSizes (int count)
{
    const std::string words = "the leading tone rises to the tonic ";
    std::vector<DocumentNode> glyphs;
    glyphs.reserve (std::size_t (count));
    for (int i = 0; i < count; ++i)
        glyphs.push_back ({ "glyph",
                            { intProperty ("character", words[std::size_t (i) % words.size()]),
                              intProperty ("fontSize", 2 + (i * 37) % 71), intProperty ("font", i % 4),
                              intProperty ("bold", i % 3 == 0), intProperty ("italic", i % 5 == 0) },
                            {},
                            false,
                            {} });
    return documentOfElements (std::move (glyphs));
}

// `images` image elements naming a picture that is not there, among `resources` resource
// nodes of no id.
inline Bytes documentOfMissingPictures (int images, int resources)
{
    const DocumentNode image { "vl2image", { stringProperty ("resourceHash", "{6b1f0a2c-0000-4000-8000-00000000beef}") }, {}, false, {} };
    return documentOfElements (std::vector<DocumentNode> (std::size_t (images), image),
                               std::vector<DocumentNode> (std::size_t (resources), DocumentNode { "R", {}, {}, false, {} }));
}

//==============================================================================
// Older documents: previous-generation files ("VSt2", an outer record around the inner
// document) whose text converts to a glyph per character. Only the tests and benchmarks that
// link the previous generation's reader call these.

// The file of a previous-generation document (version 3): its document inside the container.
inline Bytes bytesOfOldDocument (Vl2Document& old)
{
    juce::MemoryOutputStream inner;
    writeVl2Document (inner, old);
    Vl2DocumentFile file;
    file.version = 3;
    file.document = inner.getMemoryBlock();
    juce::MemoryOutputStream outer;
    writeVl2DocumentFile (outer, file);
    const auto* data = static_cast<const std::uint8_t*> (outer.getData());
    return Bytes (data, data + outer.getDataSize());
}

// Gives an older document its lists of flows and resources, empty.
inline void startOldDocument (Vl2Document& old)
{
    old.flows = std::make_unique<Vl2FlowList>();
    old.resources = std::make_unique<Vl2ResourceList>();
}

// A new flow of the type at the end of the older document's flows.
template <class Flow>
Flow* appendOldFlow (Vl2Document& old)
{
    auto* flow = new Flow();
    old.flows->objects.emplace_back (flow);
    return flow;
}

// A previous-generation document of one multiple-choice question whose text is `characters`
// copies of "a" (1,048,576 of them: a file of a few kilobytes).
inline Bytes oldDocumentWithQuestionText (int characters)
{
    Vl2Document old;
    startOldDocument (old);
    auto* question = appendOldFlow<Vl2MultipleChoiceFlow> (old);
    question->text = juce::String::repeatedString ("a", characters);
    auto* answer = new Vl2MultipleChoiceItem();
    answer->text = "b";
    question->items.emplace_back (answer);

    return bytesOfOldDocument (old);
}

// A previous-generation document of one text box of `characters` characters, words of
// five letters and a space, each with its font record as the older program wrote it (12
// points, opaque black; a word in five bold): 600,000 of them take about 800 KB.
inline Bytes oldDocumentWithTextBox (int characters)
{
    Vl2Document old;
    startOldDocument (old);
    auto* box = appendOldFlow<Vl2TextBox> (old);
    box->attributedText.resize (std::size_t (characters));
    juce::MemoryOutputStream text;
    for (int i = 0; i < characters; ++i)
    {
        auto& font = box->attributedText[std::size_t (i)];
        font.code = i % 6 == 5 ? std::uint32_t (' ') : std::uint32_t ('a' + (i / 6 + i) % 26);
        font.style = (i / 6) % 5 == 4 ? 2 : 0;
        font.colour = ColourRGBA (0.0f, 0.0f, 0.0f, 1.0f);
        text << (char) font.code;
    }
    box->text = text.toString();
    return bytesOfOldDocument (old);
}

// Appends an image flow showing the picture, and the picture's resource (the bytes given),
// both under the id given, to a previous-generation document.
inline void addOldPicture (Vl2Document& old, const Bytes& picture, const juce::Uuid& id)
{
    auto* flow = new Vl2ImageFlow();
    flow->imageId = id;
    old.flows->objects.emplace_back (flow);
    auto* resource = new Vl2ImageResource();
    resource->uuid = id;
    resource->data = std::make_unique<juce::MemoryBlock> (picture.data(), picture.size());
    old.resources->resources.emplace_back (resource);
}

// A previous-generation document of one picture, the bytes given (its body compresses them:
// a picture of repeated scans takes a few KB of file), under the id given (a new one by
// default; a fixed one makes the same bytes every time).
inline Bytes oldDocumentWithPicture (const Bytes& picture, const juce::Uuid& id = juce::Uuid())
{
    Vl2Document old;
    startOldDocument (old);
    addOldPicture (old, picture, id);
    return bytesOfOldDocument (old);
}
// A previous-generation document of a text box "before", then one image flow per picture
// given (each picture its own resource), then a text box "after".
inline Bytes oldDocumentWithPicturesBetweenText (const std::vector<Bytes>& pictures)
{
    Vl2Document old;
    startOldDocument (old);
    const auto addText = [&old] (const char* text)
    {
        auto* box = new Vl2TextBox();
        for (const char* c = text; *c != 0; ++c)
        {
            box->attributedText.emplace_back();
            box->attributedText.back().code = std::uint32_t (*c);
        }
        old.flows->objects.emplace_back (box);
    };
    addText ("before");
    for (const auto& picture : pictures)
        addOldPicture (old, picture, juce::Uuid());
    addText ("after");
    return bytesOfOldDocument (old);
}

// The file of an empty previous-generation document whose outer record's "metaData" is the
// text head, `count` copies of unit, then tail; the record's body is written here (the
// text in it compressed a run at a time), so that texts of tens of megabytes take a few
// kilobytes and no time to make.
template <class Digest>
Bytes oldDocumentWithMetaData (const std::string& head, const std::string& unit, std::uint64_t count,
                               const std::string& tail, Digest md5Of)
{
    Vl2Document old;
    juce::MemoryOutputStream innerStream;
    writeVl2Document (innerStream, old);
    const auto* innerData = static_cast<const std::uint8_t*> (innerStream.getData());
    const Bytes inner (innerData, innerData + innerStream.getDataSize());

    const std::uint64_t textBytes = head.size() + unit.size() * count + tail.size();
    const auto field = [] (Bytes& out, const std::string& key, std::uint64_t payloadBytes)
    {
        append (out, key);
        out.push_back (0);
        append (out, varintBytes (payloadBytes));
    };
    Bytes entryHead;
    field (entryHead, "version", 5);
    entryHead.insert (entryHead.end(), { 4, 3, 0, 0, 0 });
    field (entryHead, "metaData", textBytes);
    Bytes entryTail;
    field (entryTail, "document", inner.size());
    append (entryTail, inner);
    const std::uint64_t entryBytes = entryHead.size() + textBytes + entryTail.size();
    const Bytes entryLength = varintBytes (entryBytes);

    Bytes prefix = varintBytes (entryLength.size() + entryBytes);
    append (prefix, entryLength);
    append (prefix, entryHead);
    append (prefix, head);
    Bytes suffix (tail.begin(), tail.end());
    append (suffix, entryTail);
    append (suffix, rootFieldsToObject0());

    const Deflated body = deflatedRepeat (std::string (prefix.begin(), prefix.end()), unit, count,
                                          std::string (suffix.begin(), suffix.end()));
    return archiveOfDeflated (body, md5Of);
}

// Grade data whose assignment's title (the title of its grade report) holds `count`
// entities "&gt;": 1,000,000 take about 6 KB of file.
template <class Digest>
Bytes oldDocumentWithEntitiesInItsTitle (std::uint64_t count, Digest md5Of)
{
    return oldDocumentWithMetaData ("<vl2 type=\"course-assignment\"><assignment title=\"", "&gt;", count,
                                    "\"/><gradereport/></vl2>", md5Of);
}

// Grade data holding `count` empty elements: under its root only (they make nodes), or as
// the assessments of its grade report (each also makes a grade report's tree).
template <class Digest>
Bytes oldDocumentWithEmptyElementsInItsMetaData (std::uint64_t count, bool asAssessments, Digest md5Of)
{
    const std::string open = "<vl2 type=\"course-assignment\"><assignment title=\"Elements\"/><gradereport>";
    return asAssessments ? oldDocumentWithMetaData (open + "<assessments>", "<a/>", count, "</assessments></gradereport></vl2>", md5Of)
                         : oldDocumentWithMetaData (open + "</gradereport><padding>", "<a/>", count, "</padding></vl2>", md5Of);
}

// Grade data naming `count` different elements ("<n0000001/>" and on), the last name first:
// each name the XML parser meets joins the framework's sorted pool of names ahead of all the
// names before it.
template <class Digest>
Bytes oldDocumentWithDifferentNamesInItsMetaData (std::uint64_t count, Digest md5Of)
{
    std::string names;
    names.reserve (count * 11);
    for (std::uint64_t i = count; i > 0; --i)
    {
        const auto number = std::to_string (i);
        names += "<n" + std::string (number.size() < 7 ? 7 - number.size() : 0, '0') + number + "/>";
    }
    return oldDocumentWithMetaData ("<vl2 type=\"course-assignment\"><assignment title=\"Names\"/><gradereport/><padding>",
                                    names, 1, "</padding></vl2>", md5Of);
}

// A worksheet of the previous generation with the school's logo on each of `pages` pages:
// the older format stores a copy of the picture per page, each its own resource under its
// own id, and deflate compresses the copies to little (40 copies of a 28 KB logo take about
// 16 KB of file, whose allowance pays for the decoding of about 30 of them).
inline Bytes oldDocumentWithLogoPages (int pages, const Bytes& logo = hostilepictures::logoJpeg (1100))
{
    Vl2Document old;
    startOldDocument (old);
    for (int page = 0; page < pages; ++page)
    {
        addOldPicture (old, logo, juce::Uuid());
        old.flows->objects.emplace_back (new Vl2FlowPageBreak());
    }
    return bytesOfOldDocument (old);
}

// An older document of `count` page breaks, or of one question with `count` empty answers:
// each old object, a few bytes of the file, becomes an element or an answer tree of its own.
inline Bytes oldDocumentOfPageBreaks (int count)
{
    Vl2Document old;
    old.flows = std::make_unique<Vl2FlowList>();
    for (int i = 0; i < count; ++i)
        old.flows->objects.emplace_back (new Vl2FlowPageBreak());
    return bytesOfOldDocument (old);
}

// With `noiseBytes`, the file also holds a resource of that many bytes of noise (which do not
// compress), so that it may take as much as a large file may.
inline Bytes oldQuestionWithEmptyAnswers (int count, size_t noiseBytes = 0)
{
    Vl2Document old;
    old.flows = std::make_unique<Vl2FlowList>();
    auto* question = new Vl2MultipleChoiceFlow();
    old.flows->objects.emplace_back (question);
    for (int i = 0; i < count; ++i)
        question->items.emplace_back (new Vl2MultipleChoiceItem());
    if (noiseBytes > 0)
    {
        old.resources = std::make_unique<Vl2ResourceList>();
        auto* resource = new Vl2ImageResource();
        resource->uuid = juce::Uuid ("00000000-0000-0000-0000-00000000beef");
        juce::MemoryBlock noise (noiseBytes);
        juce::Random random (1);
        for (size_t i = 0; i < noiseBytes; ++i)
            noise[i] = (char) random.nextInt (256);
        resource->data = std::make_unique<juce::MemoryBlock> (noise);
        old.resources->resources.emplace_back (resource);
    }
    return bytesOfOldDocument (old);
}

// An older text box whose "Attachments" name one resource `names` times: a sound of
// `soundBytes` bytes of silence, or a video link.
enum class OldAttachment
{
    sound,
    video
};

inline Bytes oldTextBoxAttachingOneResource (int names, OldAttachment kind, size_t soundBytes = 16)
{
    Vl2Document old;
    startOldDocument (old);
    auto* box = new Vl2TextBox();
    box->attributedText.resize (1);
    box->attributedText[0].code = 'a';
    const juce::Uuid id;
    box->attachments.assign ((size_t) names, id);
    old.flows->objects.emplace_back (box);
    if (kind == OldAttachment::sound)
    {
        auto* sound = new Vl2AudioResource();
        sound->uuid = id;
        sound->sampleRate = 44100.0f;
        sound->bitsPerSample = 16;
        sound->numChannels = 1;
        sound->numSamples = (std::int32_t) (soundBytes / 2);
        sound->data = std::make_unique<juce::MemoryBlock> (soundBytes, true);
        old.resources->resources.emplace_back (sound);
    }
    else
    {
        auto* video = new Vl2VideoResource();
        video->uuid = id;
        const std::string url = "https://example.com/cadence.mp4";
        video->data = std::make_unique<juce::MemoryBlock> (url.data(), url.size());
        old.resources->resources.emplace_back (video);
    }
    return bytesOfOldDocument (old);
}

// An older document of `flows` image flows all naming a picture that is not there, among
// `resources` video resources all of one other id: every flow looks for its picture in the
// whole list (a few KB of file).
inline Bytes oldImagesMissingAmongResources (int flows, int resources)
{
    Vl2Document old;
    startOldDocument (old);
    const juce::Uuid missing, other;
    for (int i = 0; i < flows; ++i)
    {
        auto* flow = new Vl2ImageFlow();
        flow->imageId = missing;
        old.flows->objects.emplace_back (flow);
    }
    for (int i = 0; i < resources; ++i)
    {
        auto* video = new Vl2VideoResource();
        video->uuid = other;
        old.resources->resources.emplace_back (video);
    }
    return bytesOfOldDocument (old);
}

} // namespace hostilefiles
