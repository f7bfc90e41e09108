#include "musicxml/MusicXmlImport.h"

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "musicxml/MusicXmlMomentWalker.h"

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
// The bytes of one entry, inflated in chunks: refused (false) by the size the archive
// declares before anything is inflated, and by the bytes that really come out as they
// stream, against the limit and against what the file's open context has left.
bool inflateEntry (juce::ZipFile& zip, int index, std::int64_t limit, prim::OpenContext& open, juce::MemoryBlock& bytes,
                   juce::String* problem = nullptr)
{
    const juce::ZipFile::ZipEntry* entry = zip.getEntry (index);
    if (entry == nullptr)
        return false;
    const juce::String member = "the archive's member \"" + entry->filename + "\"";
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
    if (entry->uncompressedSize > limit)
        return tooLarge ("claims " + juce::String (entry->uncompressedSize) + " bytes");
    if (! open.canAfford (prim::OpenContext::Cost::inflatedBytes, std::uint64_t (juce::jmax<std::int64_t> (0, entry->uncompressedSize))))
    {
        open.charge (prim::OpenContext::Cost::inflatedBytes, std::uint64_t (entry->uncompressedSize),
                     (member + ", claiming " + juce::String (entry->uncompressedSize) + " bytes,").toStdString());
        return refused();
    }
    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        return false;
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

// The entry as text (UTF-8, or UTF-16 after its byte order mark) when it holds a score's root.
bool holdsScore (const juce::MemoryBlock& bytes, juce::String& text)
{
    text = juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
    if (text.contains ("<score-partwise") || text.contains ("<score-timewise"))
        return true;
    text = {};
    return false;
}

// The "full-path" of the first "rootfile" that "META-INF/container.xml" names; empty when
// the archive has no such entry or it names none.
juce::String rootfileOf (juce::ZipFile& zip, prim::OpenContext& open)
{
    const int index = zip.getIndexOfFileName ("META-INF/container.xml");
    juce::MemoryBlock bytes;
    if (index < 0 || ! inflateEntry (zip, index, maximumContainerBytes, open, bytes))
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
} // namespace

bool readMusicXmlFromArchive (const juce::File& archive, juce::String& text, prim::OpenContext& open,
                              juce::String* problem)
{
    juce::FileInputStream input (archive);
    if (! input.openedOk())
        return false;
    juce::ZipFile zip (input);

    // The entry that the container names is the score, and the only entry inflated.
    const juce::String rootfile = rootfileOf (zip, open);
    if (open.wasRefused())
    {
        if (problem != nullptr)
            *problem = open.getProblem();
        return false;
    }
    if (rootfile.isNotEmpty())
    {
        const int index = zip.getIndexOfFileName (rootfile);
        if (index >= 0)
        {
            juce::MemoryBlock bytes;
            if (! inflateEntry (zip, index, maximumEntryBytes, open, bytes, problem))
                return false;
            if (! holdsScore (bytes, text))
            {
                if (problem != nullptr)
                    *problem = "the archive's member \"" + rootfile + "\" holds no score";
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
    for (int i = 0; i < zip.getNumEntries() && ! open.wasRefused(); ++i)
    {
        juce::MemoryBlock bytes;
        if (inflateEntry (zip, i, maximumEntryBytes, open, bytes, problem) && holdsScore (bytes, text))
            return true;
    }
    if (problem != nullptr && open.wasRefused())
        *problem = open.getProblem();
    else if (problem != nullptr && missing.isNotEmpty())
        *problem = missing;
    return false;
}

juce::File findMusicXmlInArchive (const juce::File& archive, const PrivateTemporaryFolder& folder,
                                  prim::OpenContext& open, juce::String* problem)
{
    juce::String text;
    if (! readMusicXmlFromArchive (archive, text, open, problem) || ! folder.getFolder().isDirectory())
        return {};
    const juce::File target = folder.getFolder().getChildFile (archive.getFileNameWithoutExtension() + ".xml");
    if (target.exists() && ! target.deleteRecursively())
        return {};
    if (! target.replaceWithText (text, false, false, "\r\n"))
        return {};
    return target;
}

//==============================================================================
namespace
{
std::unique_ptr<Score> parseAndWalk (MusicXmlDocument& document)
{
    auto score = document.parse();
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
        PrivateTemporaryFolder folder;
        juce::String problem;
        const juce::File unpacked = findMusicXmlInArchive (file, folder, open, &problem);
        if (unpacked == juce::File())
        {
            document.reset (false);
            document.addError ("Error: Failed to restore the compressed MusicXML archive.");
            if (problem.isNotEmpty())
                document.addError ("Error: MusicXML archive: " + problem + ".");
            return nullptr;
        }
        if (! document.load (unpacked.getFullPathName(), true))
            return nullptr;
        return parseAndWalk (document);
    }
    if (! document.load (file.getFullPathName(), true))
        return nullptr;
    return parseAndWalk (document);
}

std::unique_ptr<Score> importMusicXmlText (MusicXmlDocument& document, const juce::String& text)
{
    if (! document.load (text, false))
        return nullptr;
    return parseAndWalk (document);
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
