#include "musicxml/MusicXmlImport.h"

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "musicxml/MusicXmlMomentWalker.h"
#include "primitives/TextRewrite.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cstdlib>
 #include <sys/stat.h>
#endif

namespace menc
{
PrivateTemporaryFolder::PrivateTemporaryFolder()
{
    const juce::File temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // mkdtemp makes the folder with mode 0700 under a name nobody else can have taken.
    std::string pattern = temp.getChildFile ("veltrana-import-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
#else
    const juce::File candidate = temp.getNonexistentChildFile ("veltrana-import", {}, false);
    if (candidate.createDirectory().wasOk())
        folder = candidate;
#endif
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (folder != juce::File() && folder.isDirectory())
        folder.deleteRecursively();
}

//==============================================================================
namespace
{
std::uint64_t littleEndian (const std::uint8_t* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// One member of a zip archive as its central directory describes it: its name, where its
// local header starts, its compressed and inflated sizes (from the zip64 extra field where
// the directory gives them there) and whether it is stored or deflated.
struct ZipMember
{
    juce::String name;
    std::uint64_t localHeader = 0, compressed = 0, size = 0;
    bool deflated = false;
};

// The entries of the central directory, found and walked as the framework's zip reader does
// (the last end record in the file's last MiB, the directory it points at, a directory
// offset just past its signature taken back by four bytes), and, as it does not, through
// the zip64 end record and each entry's zip64 extra field where the 32-bit fields are
// saturated. Every field is read within the bytes that hold it; the entry count the file
// states only bounds the walk, which ends with the directory's bytes.
std::vector<ZipMember> readZipDirectory (juce::InputStream& in)
{
    std::vector<ZipMember> members;
    const std::int64_t total = in.getTotalLength();
    if (total < 22)
        return members;
    const std::int64_t tailStart = juce::jmax<std::int64_t> (0, total - (std::int64_t (1) << 20) - 22);
    juce::MemoryBlock tail;
    in.setPosition (tailStart);
    in.readIntoMemoryBlock (tail, static_cast<ssize_t> (total - tailStart));
    const auto* t = static_cast<const std::uint8_t*> (tail.getData());
    std::int64_t end = -1;
    for (std::int64_t i = static_cast<std::int64_t> (tail.getSize()) - 22; i >= 0 && end < 0; --i)
        if (littleEndian (t + i, 4) == 0x06054b50)
            end = i;
    if (end < 0)
        return members;
    std::uint64_t entries = littleEndian (t + end + 10, 2);
    std::uint64_t directory = littleEndian (t + end + 16, 4);
    // A zip64 end record, named by the locator just before the end record, holds the count
    // and the offset that do not fit the end record's fields.
    if ((entries == 0xffff || directory == 0xffffffff) && end >= 20 && littleEndian (t + end - 20, 4) == 0x07064b50)
    {
        const std::uint64_t record = littleEndian (t + end - 20 + 8, 8);
        std::uint8_t zip64End[56] {};
        if (record < std::uint64_t (total) && in.setPosition (std::int64_t (record)) && in.read (zip64End, 56) == 56
            && littleEndian (zip64End, 4) == 0x06064b50)
        {
            entries = littleEndian (zip64End + 32, 8);
            directory = littleEndian (zip64End + 48, 8);
        }
    }
    if (directory >= std::uint64_t (total))
        return members;
    // (the framework's reader takes a directory offset that points just past the signature)
    std::uint8_t signature[4] {};
    if (directory >= 4)
    {
        in.setPosition (std::int64_t (directory));
        if (in.read (signature, 4) != 4 || littleEndian (signature, 4) != 0x02014b50)
        {
            in.setPosition (std::int64_t (directory) - 4);
            if (in.read (signature, 4) == 4 && littleEndian (signature, 4) == 0x02014b50)
                directory -= 4;
        }
    }
    juce::MemoryBlock headers;
    in.setPosition (std::int64_t (directory));
    in.readIntoMemoryBlock (headers, static_cast<ssize_t> (total - std::int64_t (directory)));
    const auto* h = static_cast<const std::uint8_t*> (headers.getData());
    const std::size_t size = headers.getSize();
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < entries && pos + 46 <= size; ++i)
    {
        const std::uint8_t* entry = h + pos;
        const std::size_t nameLength = littleEndian (entry + 28, 2), extraLength = littleEndian (entry + 30, 2);
        if (pos + 46 + nameLength > size)
            break;
        ZipMember member;
        member.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (entry + 46), static_cast<int> (nameLength));
        member.deflated = littleEndian (entry + 10, 2) != 0;
        member.compressed = littleEndian (entry + 20, 4);
        member.size = littleEndian (entry + 24, 4);
        member.localHeader = littleEndian (entry + 42, 4);
        // The zip64 extra field: 8-byte values, in this order, of the saturated fields only.
        const std::size_t extraEnd = std::min (size, pos + 46 + nameLength + extraLength);
        for (std::size_t at = pos + 46 + nameLength; at + 4 <= extraEnd;)
        {
            const std::size_t id = littleEndian (h + at, 2), length = littleEndian (h + at + 2, 2);
            const std::size_t dataEnd = std::min (extraEnd, at + 4 + length);
            if (id == 0x0001)
            {
                std::size_t value = at + 4;
                for (std::uint64_t* field : { &member.size, &member.compressed, &member.localHeader })
                {
                    if (*field != 0xffffffff)
                        continue;
                    if (value + 8 > dataEnd)
                        break;
                    *field = littleEndian (h + value, 8);
                    value += 8;
                }
                break;
            }
            at += 4 + length;
        }
        members.push_back (std::move (member));
        pos += 46 + nameLength + extraLength + littleEndian (entry + 32, 2);
    }
    return members;
}

// The member's bytes as they come out of the archive (inflated when deflated): from the end
// of its local header, at most its compressed size. A member without a local header where
// the directory puts it gives nothing.
std::unique_ptr<juce::InputStream> openMember (juce::InputStream& in, const ZipMember& member)
{
    const auto total = static_cast<std::uint64_t> (in.getTotalLength());
    std::uint8_t local[30] {};
    std::uint64_t start = total;
    if (member.localHeader < total && in.setPosition (std::int64_t (member.localHeader)) && in.read (local, 30) == 30
        && littleEndian (local, 4) == 0x04034b50)
        start = member.localHeader + 30 + littleEndian (local + 26, 2) + littleEndian (local + 28, 2);
    start = std::min (start, total);
    const std::uint64_t length = std::min (member.compressed, total - start);
    std::unique_ptr<juce::InputStream> stream =
        std::make_unique<juce::SubregionStream> (&in, std::int64_t (start), std::int64_t (length), false);
    if (member.deflated)
        stream = std::make_unique<juce::GZIPDecompressorInputStream> (stream.release(), true,
                                                                      juce::GZIPDecompressorInputStream::deflateFormat);
    return stream;
}

int indexOfMember (const std::vector<ZipMember>& members, const juce::String& name)
{
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].name == name)
            return static_cast<int> (i);
    return -1;
}

// The bytes of one member, inflated in chunks: refused (false) by the size the archive
// declares before anything is inflated, and by the bytes that really come out as they
// stream, against the limit and against what the file's open context has left.
bool inflateEntry (juce::InputStream& in, const ZipMember& entry, std::int64_t limit, prim::OpenContext& open,
                   juce::MemoryBlock& bytes, juce::String* problem = nullptr)
{
    const juce::String member = "the archive's member \"" + entry.name + "\"";
    const auto tooLarge = [&] (const juce::String& what)
    {
        if (problem != nullptr)
            *problem = member + " " + what + ", more than the " + juce::String (limit >> 20) + " MB a score may have";
        return false;
    };
    const auto refused = [&]
    {
        if (problem != nullptr)
            *problem = open.getProblem();
        return false;
    };
    if (entry.size > std::uint64_t (limit))
        return tooLarge ("claims " + juce::String (entry.size) + " bytes");
    if (! open.canAfford (prim::OpenContext::Cost::inflatedBytes, entry.size))
    {
        open.charge (prim::OpenContext::Cost::inflatedBytes, entry.size,
                     (member + ", claiming " + juce::String (entry.size) + " bytes,").toStdString());
        return refused();
    }
    const std::unique_ptr<juce::InputStream> stream = openMember (in, entry);
    // The size the archive declares (and the context could afford) is held at once, so that
    // an honest member does not grow its block step by step, copying it each time.
    bytes.ensureSize (static_cast<std::size_t> (entry.size));
    constexpr int chunkSize = 64 * 1024;
    juce::HeapBlock<char> chunk (chunkSize);
    juce::MemoryOutputStream out (bytes, false);
    std::int64_t total = 0;
    const std::string what = member.toStdString();
    for (;;)
    {
        const int got = stream->read (chunk.getData(), chunkSize);
        if (got <= 0)
            break;
        total += got;
        if (total > limit)
            return tooLarge ("inflates to more than " + juce::String (juce::jmin (limit, total) >> 20) + " MB");
        if (! open.charge (prim::OpenContext::Cost::inflatedBytes, std::uint64_t (got), what))
            return refused();
        out.write (chunk.getData(), static_cast<std::size_t> (got));
    }
    out.flush();
    return true;
}

// The "full-path" of the first "rootfile" that "META-INF/container.xml" names; empty when
// the archive has no such entry or it names none.
juce::String rootfileOf (juce::InputStream& in, const std::vector<ZipMember>& members, prim::OpenContext& open)
{
    const int index = indexOfMember (members, "META-INF/container.xml");
    juce::MemoryBlock bytes;
    if (index < 0 || ! inflateEntry (in, members[std::size_t (index)], maximumContainerBytes, open, bytes))
        return {};
    // UTF-8, or UTF-16 after a byte order mark
    const std::string utf8 = juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize())).toStdString();
    const std::string_view text (utf8);
    // The first "rootfile" element (not "rootfiles").
    auto rootfile = text.find ("<rootfile");
    while (rootfile != std::string_view::npos && rootfile + 9 < text.size()
           && ! (text[rootfile + 9] == ' ' || text[rootfile + 9] == '\t' || text[rootfile + 9] == '\r'
                 || text[rootfile + 9] == '\n' || text[rootfile + 9] == '/' || text[rootfile + 9] == '>'))
        rootfile = text.find ("<rootfile", rootfile + 9);
    if (rootfile == std::string_view::npos)
        return {};
    const auto tagEnd = text.find ('>', rootfile);
    const auto tag = text.substr (rootfile, tagEnd == std::string_view::npos ? std::string_view::npos : tagEnd - rootfile);
    for (std::size_t at = tag.find ("full-path"); at != std::string_view::npos; at = tag.find ("full-path", at + 1))
    {
        std::size_t cursor = at + 9;
        while (cursor < tag.size() && (tag[cursor] == ' ' || tag[cursor] == '\t' || tag[cursor] == '\r' || tag[cursor] == '\n'))
            ++cursor;
        if (cursor >= tag.size() || tag[cursor] != '=')
            continue;
        ++cursor;
        while (cursor < tag.size() && (tag[cursor] == ' ' || tag[cursor] == '\t' || tag[cursor] == '\r' || tag[cursor] == '\n'))
            ++cursor;
        if (cursor >= tag.size() || (tag[cursor] != '"' && tag[cursor] != '\''))
            continue;
        const char quote = tag[cursor];
        const auto close = tag.find (quote, cursor + 1);
        if (close == std::string_view::npos)
            return {};
        const auto path = tag.substr (cursor + 1, close - cursor - 1);
        return juce::String::fromUTF8 (path.data(), static_cast<int> (path.size()));
    }
    return {};
}
// Two members of the archive whose bytes overlap in the file, named in words, or empty. Each
// member spans its local header, name, extra field and compressed bytes. A zip archive holds
// each member's bytes once: entries that share them make a few bytes inflate again and again.
juce::String overlappingMembers (juce::InputStream& in, const std::vector<ZipMember>& members)
{
    const auto total = static_cast<std::uint64_t> (in.getTotalLength());
    struct Span
    {
        std::uint64_t from, to;
        const ZipMember* member;
    };
    std::vector<Span> spans;
    spans.reserve (members.size());
    for (const ZipMember& member : members)
    {
        std::uint8_t local[30] {};
        std::uint64_t header = 30;
        if (member.localHeader < total && in.setPosition (std::int64_t (member.localHeader)) && in.read (local, 30) == 30
            && littleEndian (local, 4) == 0x04034b50)
            header += littleEndian (local + 26, 2) + littleEndian (local + 28, 2);
        // (a compressed size past the file's end reaches past its end all the same; the
        // sum saturates rather than wraps)
        const std::uint64_t length = header + std::min (member.compressed, total), from = member.localHeader;
        spans.push_back ({ from, from > ~std::uint64_t (0) - length ? ~std::uint64_t (0) : from + length, &member });
    }
    std::stable_sort (spans.begin(), spans.end(), [] (const Span& a, const Span& b) { return a.from < b.from; });
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].from < spans[i - 1].to)
            return "the archive's members \"" + spans[i - 1].member->name + "\" and \"" + spans[i].member->name
                   + "\" share their bytes (from byte " + juce::String (spans[i].from) + " of the file), which no zip archive does";
    return {};
}
} // namespace

bool MusicXmlArchiveText::take (juce::MemoryBlock&& member, prim::OpenContext& open, const std::string& what)
{
    clear();
    bytes = std::move (member);
    const auto* data = static_cast<const char*> (bytes.getData());
    const std::size_t size = bytes.getSize();
    // UTF-8 (which is what the framework makes of any text without a UTF-16 byte order mark
    // whose bytes are valid UTF-8) is read where it lies.
    const auto* unsignedData = reinterpret_cast<const std::uint8_t*> (data);
    const bool utf16 = size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (unsignedData)
                                     || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (unsignedData));
    if (size >= 2 && ! utf16 && size <= std::size_t (std::numeric_limits<int>::max()))
    {
        const std::size_t skip = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;
        const char* start = data + skip;
        if (juce::CharPointer_UTF8::isValidString (start, static_cast<int> (size - skip)))
        {
            const auto* nul = static_cast<const char*> (std::memchr (start, 0, size - skip));
            text = std::string_view (start, static_cast<std::size_t> ((nul != nullptr ? nul : data + size) - start));
        }
    }
    if (text.data() == nullptr && size > 0)
    {
        // Another encoding: the text as the framework reads it, a copy charged as it is made.
        converted = juce::String::createStringFromData (data, static_cast<int> (std::min<std::size_t> (size, std::size_t (std::numeric_limits<int>::max()))));
        const std::size_t length = converted.getNumBytesAsUTF8();
        if (! open.charge (prim::OpenContext::Cost::inflatedBytes, length,
                           [&] { return what + " converted to UTF-8"; }))
        {
            clear();
            return false;
        }
        text = std::string_view (converted.toRawUTF8(), length);
    }
    if (text.find ("<score-partwise") != std::string_view::npos || text.find ("<score-timewise") != std::string_view::npos)
        return true;
    clear();
    return false;
}

void MusicXmlArchiveText::clear()
{
    text = {};
    converted = {};
    bytes.reset();
}

bool readMusicXmlFromArchive (const juce::File& archive, juce::String& text, prim::OpenContext& open,
                              juce::String* problem)
{
    MusicXmlArchiveText score;
    text = {};
    if (! readMusicXmlFromArchive (archive, score, open, problem))
        return false;
    const std::string_view utf8 = score.utf8();
    if (! open.charge (prim::OpenContext::Cost::inflatedBytes, utf8.size(), [&]
                       { return "a copy of the score of \"" + archive.getFileName().toStdString() + "\""; }))
    {
        if (problem != nullptr)
            *problem = open.getProblem();
        return false;
    }
    text = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    return true;
}

bool readMusicXmlFromArchive (const juce::File& archive, MusicXmlArchiveText& text, prim::OpenContext& open,
                              juce::String* problem)
{
    text.clear();
    juce::FileInputStream input (archive);
    if (! input.openedOk())
        return false;
    const std::vector<ZipMember> members = readZipDirectory (input);
    // Members that share their bytes are refused before anything is inflated.
    if (const juce::String overlap = overlappingMembers (input, members); overlap.isNotEmpty())
    {
        if (problem != nullptr)
            *problem = overlap;
        return false;
    }
    if (members.empty())
    {
        if (problem != nullptr)
            *problem = "the file is no zip archive, or one without members";
        return false;
    }

    // The entry that the container names is the score, and the only entry inflated.
    const juce::String rootfile = rootfileOf (input, members, open);
    if (open.wasRefused())
    {
        if (problem != nullptr)
            *problem = open.getProblem();
        return false;
    }
    if (rootfile.isNotEmpty())
    {
        const int index = indexOfMember (members, rootfile);
        if (index >= 0)
        {
            juce::MemoryBlock bytes;
            if (! inflateEntry (input, members[std::size_t (index)], maximumEntryBytes, open, bytes, problem))
                return false;
            const std::string what = "the archive's member \"" + rootfile.toStdString() + "\"";
            if (! text.take (std::move (bytes), open, what))
            {
                if (problem != nullptr)
                    *problem = open.wasRefused() ? juce::String (open.getProblem()) : "the archive's member \"" + rootfile + "\" holds no score";
                return false;
            }
            return true;
        }
    }

    // A container that names a member the archive lacks is the reason when no other member
    // holds a score either.
    juce::String missing;
    if (rootfile.isNotEmpty())
        missing = "its container names the member \"" + rootfile + "\", which the archive does not hold";

    // Without a usable container: the first entry that holds a score, the entries whose
    // declared or actual size is past the limit skipped, until the open context refuses.
    for (std::size_t i = 0; i < members.size() && ! open.wasRefused(); ++i)
    {
        juce::MemoryBlock bytes;
        if (inflateEntry (input, members[i], maximumEntryBytes, open, bytes, problem)
            && text.take (std::move (bytes), open, "the archive's member \"" + members[i].name.toStdString() + "\""))
            return true;
    }
    if (problem != nullptr && open.wasRefused())
        *problem = open.getProblem();
    else if (problem != nullptr && missing.isNotEmpty())
        *problem = missing;
    else if (problem != nullptr && problem->isEmpty())
        *problem = members.size() == 1 ? juce::String ("its one member holds no MusicXML score")
                                       : "none of its " + juce::String (members.size()) + " members holds a MusicXML score";
    return false;
}

namespace
{
// Writes the text with Windows line ends (prim::windowsLineEnds), through a temporary file
// put in place when complete.
bool writeWithWindowsLineEnds (const juce::File& target, std::string_view text)
{
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        const bool written = prim::writeReplacing (out, text.data(), text.size(), prim::windowsLineEnds());
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

juce::File findMusicXmlInArchive (const juce::File& archive, const PrivateTemporaryFolder& folder,
                                  prim::OpenContext& open, juce::String* problem, MusicXmlArchiveText* text)
{
    MusicXmlArchiveText own;
    MusicXmlArchiveText& score = text != nullptr ? *text : own;
    if (! readMusicXmlFromArchive (archive, score, open, problem) || ! folder.getFolder().isDirectory())
        return {};
    const juce::File target = folder.getFolder().getChildFile (archive.getFileNameWithoutExtension() + ".xml");
    if (target.exists() && ! target.deleteRecursively())
        return {};
    if (! writeWithWindowsLineEnds (target, score.utf8()))
        return {};
    return target;
}

//==============================================================================
namespace
{
std::unique_ptr<Score> parseAndWalk (MusicXmlDocument& document, prim::OpenContext* open)
{
    auto score = open != nullptr ? document.parse (*open) : document.parse();
    if (score == nullptr)
        return nullptr;
    MusicXmlMomentWalker walker (document);
    const bool walked = walker.walk (*score, false);
    // Any error line fails the import, whether the walk itself passed or not.
    if (! walked || document.hasErrors())
        return nullptr;
    return score;
}
} // namespace

std::unique_ptr<Score> importMusicXml (MusicXmlDocument& document, const juce::File& file, prim::OpenContext& open)
{
    if (file.hasFileExtension ("mxl"))
    {
        // The score is parsed from its inflated bytes where they lie.
        MusicXmlArchiveText text;
        juce::String problem;
        if (! readMusicXmlFromArchive (file, text, open, &problem))
        {
            document.reset (false);
            document.addError ("Error: Failed to restore the compressed MusicXML archive.");
            if (problem.isNotEmpty())
                document.addError ("Error: MusicXML archive: " + problem + ".");
            return nullptr;
        }
        return importMusicXml (document, text, file.getFileNameWithoutExtension() + ".xml", open);
    }
    if (! document.load (file.getFullPathName(), true, &open))
        return nullptr;
    return parseAndWalk (document, &open);
}

std::unique_ptr<Score> importMusicXml (MusicXmlDocument& document, const MusicXmlArchiveText& text,
                                       const juce::String& name, prim::OpenContext& open)
{
    const std::string_view utf8 = text.utf8();
    if (! document.loadBytes (utf8.data(), utf8.size(), name, &open))
        return nullptr;
    return parseAndWalk (document, &open);
}

std::unique_ptr<Score> importMusicXmlText (MusicXmlDocument& document, const juce::String& text)
{
    if (! document.load (text, false))
        return nullptr;
    return parseAndWalk (document, nullptr);
}

juce::String importSummary (const Score& score)
{
    const int parts = static_cast<int> (score.parts.size());
    const int voices = countVoices (score.parts);
    const int staves = score.staffCount();
    juce::String text = "Score is ";
    text << (noPartHasChordTones (score.parts) ? "monophonic" : "non-monophonic") << " with"
         << " " << parts << " part" << (parts == 1 ? "," : "s,")
         << " " << voices << " voice" << (voices == 1 ? "," : "s,")
         << " and " << staves << " staff" << (staves == 1 ? "." : "s.");
    return text;
}

bool writeScoreArchive (const Score& score, juce::OutputStream& stream)
{
    Music music (graph::analysisNodeFactory());
    if (! music.walk (score, true))
        return false;
    music.removeAnalysisTokens();
    return writeMusicGraphArchive (stream, music);
}
} // namespace menc
