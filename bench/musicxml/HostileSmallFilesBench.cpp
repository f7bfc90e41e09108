// Compressed and plain MusicXML files under 1 MB that describe far more than a score holds,
// imported as the dialog and the tools import them: each must be refused (or read) within
// 1 s and 200 MB (support/HostileFileBench.h).

#include "musicxml/MusicXmlImport.h"
#include "support/FileContext.h"
#include "support/HostileFileBench.h"
#include "support/HostileMusicXml.h"
#include "support/HostileSmallFiles.h"
#include "support/HostileTempoMarks.h"


namespace
{
using hostilefiles::Bytes;

void importAs (const Bytes& bytes, const char* extension)
{
    const menc::ScopedXercesInitialiser xerces;
    const juce::File file = juce::File::createTempFile (extension);
    file.replaceWithData (bytes.data(), bytes.size());
    menc::MusicXmlDocument document;
    benchmark::DoNotOptimize (menc::importMusicXml (document, file, *fileContext (std::uint64_t (file.getSize()))));
    file.deleteFile();
}

Bytes textBytes (const std::string& text) { return Bytes (text.begin(), text.end()); }

#ifdef VELTRANA_MUSICXML_IMPORT
// The file imported by musicxml-import as a person runs it: it must end as expected, 0 or 2.
void importWithTool (const Bytes& bytes, const char* extension, int exitCode)
{
    const auto folder = juce::File::createTempFile ("hostile-import");
    folder.createDirectory();
    const juce::String name = juce::String ("score") + extension;
    folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
    hostilebench::runToolIn (folder, VELTRANA_MUSICXML_IMPORT,
                             { "musicxml-import", name.toStdString(), "library", "--analysis", "1" }, exitCode, true);
}

const bool importedByTool = hostilebench::registerCases ({
    { "musicxml_import_64_parts_of_64_voices_mxl", [] { return hostilefiles::mxlOf (hostilefiles::manyVoicesScore (64, 64, 100)); },
      [] (const Bytes& b) { importWithTool (b, ".mxl", 2); } },
    { "musicxml_import_16000_entries_one_member_mxl", [] { return hostilefiles::mxlOfOneMemberNamedTimes(); },
      [] (const Bytes& b) { importWithTool (b, ".mxl", 2); } },
    { "musicxml_import_2_parts_of_4_voices_read", [] { return hostilefiles::mxlOf (hostilefiles::manyVoicesScore (2, 4, 50)); },
      [] (const Bytes& b) { importWithTool (b, ".mxl", 0); } },
});

const bool tempoMarksImportedByTool = hostilebench::registerCases ({
    { "musicxml_import_4000_tempo_marks_in_one_part_of_64_mxl", [] { return hostilefiles::mxlOf (hostilefiles::tempoMarksScore (64, 1, 4000)); },
      [] (const Bytes& b) { importWithTool (b, ".mxl", 0); } },
    { "musicxml_import_20000_tempo_marks_in_one_part_of_64_mxl", [] { return hostilefiles::mxlOf (hostilefiles::tempoMarksScore (64, 5, 4000)); },
      [] (const Bytes& b) { importWithTool (b, ".mxl", 2); } },
    { "musicxml_import_1600_tempo_marks_in_one_part_of_3_read",
      [] { return hostilefiles::mxlOf (hostilefiles::tempoMarksScore (3, 100, 16, true)); },
      [] (const Bytes& b) { importWithTool (b, ".mxl", 0); } },
});
#endif

const bool registered = hostilebench::registerCases ({
    // 64 parts of 64 voices, a key, meter, clef, tempo and barline in each measure: each copied
    // into every voice of its part, refused by the file's allowance of objects.
    { "64_parts_of_64_voices_mxl", [] { return hostilefiles::mxlOf (hostilefiles::manyVoicesScore (64, 64, 100)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    // 16,000 central-directory entries naming one member of 1 MiB: refused before inflating.
    { "16000_entries_one_member_mxl", [] { return hostilefiles::mxlOfOneMemberNamedTimes(); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "192000_clefs_mxl", [] { return hostilefiles::mxlOf (hostilefiles::misalignedClefScore (2, 192000)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "96000_misaligned_clefs_mxl", [] { return hostilefiles::mxlOf (hostilefiles::misalignedClefScore (25, 4000)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "36000_misaligned_clefs_mxl", [] { return hostilefiles::mxlOf (hostilefiles::misalignedClefScore (25, 1500)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "24000_misaligned_clefs_plain", [] { return textBytes (hostilefiles::misalignedClefScore (7, 4000)); },
      [] (const Bytes& b) { importAs (b, ".musicxml"); } },
    { "1.2M_rests_mxl", [] { return hostilefiles::restScoreMxl (1200, 1000); }, [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "40000_rests_mxl", [] { return hostilefiles::restScoreMxl (40, 1000); }, [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "15360_rests_mxl_read", [] { return hostilefiles::restScoreMxl (480, 32); }, [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "23000_rests_one_measure", [] { return textBytes (hostilefiles::restScore (1, 23000)); },
      [] (const Bytes& b) { importAs (b, ".musicxml"); } },
    { "4x63MB_members_mxl", [] { return hostilefiles::mxlOfInflatingMembers (4, 63); }, [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "60MB_whitespace_mxl", [] { return hostilefiles::mxlOfInflatingMembers (1, 60); }, [] (const Bytes& b) { importAs (b, ".mxl"); } },
});

// One part of 64 giving many tempo marks, each copied into every other part: shared in time
// in proportion to the marks and the parts, the copies charged before they are made.
const bool tempoMarksRegistered = hostilebench::registerCases ({
    { "4000_tempo_marks_in_one_part_of_64_mxl", [] { return hostilefiles::mxlOf (hostilefiles::tempoMarksScore (64, 1, 4000)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "2000_tempo_marks_in_one_part_of_64_mxl", [] { return hostilefiles::mxlOf (hostilefiles::tempoMarksScore (64, 1, 2000)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "20000_tempo_marks_in_one_part_of_64_mxl", [] { return hostilefiles::mxlOf (hostilefiles::tempoMarksScore (64, 5, 4000)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "50000_tempo_marks_after_backups_in_one_part_of_1_mxl", [] { return hostilefiles::mxlOf (hostilefiles::tempoMarksScore (1, 10, 5000)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "1600_tempo_marks_in_one_part_of_3_read", [] { return hostilefiles::mxlOf (hostilefiles::tempoMarksScore (3, 100, 16, true)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
});
// Scores whose text is padded to 16 MB with nodes that are no elements (25 KB compressed):
// the memory of the tree the parser makes is charged as it grows.
const bool registeredNodes = hostilebench::registerCases ({
    { "16MB_of_empty_comments_mxl", [] { return hostilefiles::paddedScoreMxl ("<!---->", (16u << 20) / 7 - 300); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "16MB_of_empty_instructions_mxl", [] { return hostilefiles::paddedScoreMxl ("<?a?>", (16u << 20) / 5 - 400); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "300000_comments_mxl_read", [] { return hostilefiles::paddedScoreMxl ("<!---->", 300000); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
});
// Attributes that the grammar lets every element carry, each a node of the tree, and a score
// member in UTF-16, converted once before it is read.
const bool attributesRegistered = hostilebench::registerCases ({
    { "70000_sounds_of_16_attributes_mxl", [] { return hostilefiles::mxlOf (hostilefiles::attributeLadenScore (70000)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "9500_sounds_of_16_attributes_mxl_read", [] { return hostilefiles::mxlOf (hostilefiles::attributeLadenScore (9500)); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "8MB_of_empty_comments_utf16_mxl", [] { return hostilefiles::paddedUtf16ScoreMxl ("<!---->", (16u << 20) / 14 - 300); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
    { "300000_comments_utf16_mxl_read", [] { return hostilefiles::paddedUtf16ScoreMxl ("<!---->", 300000); },
      [] (const Bytes& b) { importAs (b, ".mxl"); } },
});
} // namespace
