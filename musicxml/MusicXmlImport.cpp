#include "musicxml/MusicXmlImport.h"

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "musicxml/MusicXmlMomentWalker.h"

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
bool readMusicXmlFromArchive (const juce::File& archive, juce::String& text)
{
    juce::FileInputStream input (archive);
    if (! input.openedOk())
        return false;
    juce::ZipFile zip (input);
    std::int64_t archiveTotal = 0;
    constexpr int chunkSize = 64 * 1024;
    juce::HeapBlock<char> chunk (chunkSize);
    for (int i = 0; i < zip.getNumEntries() && archiveTotal <= maximumArchiveBytes; ++i)
    {
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        if (stream == nullptr)
            continue;
        // Read in chunks: the sizes the archive claims for an entry are not trusted.
        juce::MemoryOutputStream bytes;
        std::int64_t total = 0;
        bool tooLarge = false;
        for (;;)
        {
            const int got = stream->read (chunk.getData(), chunkSize);
            if (got <= 0)
                break;
            total += got;
            archiveTotal += got;
            if (total > maximumEntryBytes || archiveTotal > maximumArchiveBytes)
            {
                tooLarge = true;
                break;
            }
            bytes.write (chunk.getData(), static_cast<std::size_t> (got));
        }
        if (tooLarge)
            continue;
        const juce::String entryText = bytes.toString();
        if (entryText.contains ("<score-partwise") || entryText.contains ("<score-timewise"))
        {
            text = entryText;
            return true;
        }
    }
    return false;
}

juce::File findMusicXmlInArchive (const juce::File& archive, const PrivateTemporaryFolder& folder)
{
    juce::String text;
    if (! readMusicXmlFromArchive (archive, text) || ! folder.getFolder().isDirectory())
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

std::unique_ptr<Score> importMusicXml (MusicXmlDocument& document, const juce::File& file)
{
    if (file.hasFileExtension ("mxl"))
    {
        PrivateTemporaryFolder folder;
        const juce::File unpacked = findMusicXmlInArchive (file, folder);
        if (unpacked == juce::File())
        {
            document.reset (false);
            document.addError ("Error: Failed to restore the compressed MusicXML archive.");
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
