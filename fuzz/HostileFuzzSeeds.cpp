// hostile_fuzz_seeds: writes the small hostile files of the tests and benchmarks
// (tests/support/Hostile*.h) as seeds of the fuzz targets that read them, each framed as its
// target expects, into <folder>/picture, sampler-sf2, sampler-sfz, musicxml, mxl, document
// and legacy. Many of them are hundreds of kilobytes: they are made for a run, not kept in the
// repository. A seed named "bad-..." is one its reader must refuse (or, for the sampler, may
// make no region); the others are files of the same shape within bounds, which it reads.
//
//   hostile_fuzz_seeds <folder>

#include "SeedTool.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileBanks.h"
#include "support/HostilePictures.h"
#include "support/HostileSmallFiles.h"
#include "support/HostileTempoMarks.h"
#include "support/PictureDocument.h"

#include "document/Document.h"
#include "engraving/EngravingContext.h"
#include "legacy/Vl2Archive.h"
#include "legacy/Vl2Import.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

struct Seed
{
    std::string name;
    Bytes bytes;
};

Bytes bytesOf (const juce::MemoryBlock& block)
{
    auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

Bytes textBytes (const std::string& text) { return Bytes (text.begin(), text.end()); }

Bytes withSelector (std::uint8_t selector, const Bytes& rest)
{
    Bytes out { selector };
    out.insert (out.end(), rest.begin(), rest.end());
    return out;
}

// The bytes of a "Q3s1" document after its magic, as document_fuzzer reads them.
Bytes afterMagic (const Bytes& document) { return document.size() < 4 ? Bytes {} : Bytes (document.begin() + 4, document.end()); }

// A score of one measure whose text holds `count` copies of unit before its part list.
std::string paddedScore (const std::string& unit, int count)
{
    const std::string score = hostilefiles::restScore (1, 4);
    const auto partList = score.find ("<part-list>");
    std::string padded = score.substr (0, partList);
    padded.reserve (score.size() + unit.size() * (size_t) count);
    for (int i = 0; i < count; ++i)
        padded += unit;
    return padded + score.substr (partList);
}

// A previous-generation document of one multiple-choice question of `answers` answers.
Bytes oldQuestionOfAnswers (int answers)
{
    Vl2Document old;
    old.flows = std::make_unique<Vl2FlowList>();
    old.resources = std::make_unique<Vl2ResourceList>();
    auto* question = new Vl2MultipleChoiceFlow();
    old.flows->objects.emplace_back (question);
    question->text = "Which chord is the dominant?";
    for (int i = 0; i < answers; ++i)
    {
        auto* answer = new Vl2MultipleChoiceItem();
        answer->text = "answer " + juce::String (i);
        question->items.emplace_back (answer);
    }
    return hostilefiles::bytesOfOldDocument (old);
}

// The current document the program makes of a previous-generation file (empty when it does
// not convert).
Bytes converted (const Bytes& old)
{
    static const modern::EngravingContext engraving;
    Document document;
    juce::MemoryInputStream in (old.data(), old.size(), false);
    if (importVl2Document (document, in, engraving, Document::makeOpenContext ("old.vlt", in.getTotalLength())).failed())
        return {};
    juce::MemoryOutputStream out;
    return document.saveToStream (out).wasOk() ? bytesOf (out.getMemoryBlock()) : Bytes {};
}

std::vector<Seed> pictureSeeds()
{
    using namespace hostilepictures;
    return {
        // Progressive JPEGs whose every repeated scan holds a fill byte before a stuffed 0xFF:
        // a walk of the markers sees three scans, the decoder hundreds.
        { "bad-jpeg-hidden-scans-2048x2048-24kb", repeatedScanJpeg (2048, 2048, 24000, true) },
        { "bad-jpeg-hidden-scans-6000x4000-137kb", repeatedScanJpeg (6000, 4000, 137000, true) },
        { "bad-jpeg-repeated-scans-6000x4000-65kb", repeatedScanJpeg (6000, 4000, 65000) },
        // As written, and with a scan or two the walk does not see, and a few more: a buffer of
        // 2048 x 2048 coefficients is already more than such bytes may take.
        { "bad-jpeg-hidden-scans-2048x2048-as-written", repeatedScanJpeg (2048, 2048, 0, true) },
        { "bad-jpeg-hidden-scans-2048x2048-8480-bytes", repeatedScanJpeg (2048, 2048, 8480, true) },
        { "bad-jpeg-hidden-scans-2048x2048-9kb", repeatedScanJpeg (2048, 2048, 9000, true) },
        { "jpeg-logo-1100", logoJpeg (1100) },
        { "png-one-bit-700x500", hostilefiles::bilevelPng (700, 500) },
        { "bad-png-one-bit-6000x4000", hostilefiles::bilevelPng (6000, 4000) },
        { "png-interlaced-16-bit-301x203", interlacedWidePng (301, 203) },
        { "gif-one-colour-640x480", oneColourGif (640, 480) },
    };
}

std::vector<Seed> sf2Seeds()
{
    using namespace hostilebanks;
    return {
        { "bad-alternating-zones-16384x16384.sf2", alternatingZonesBank (16384, 16384) },
        { "alternating-zones-16x16.sf2", alternatingZonesBank (16, 16) },
        { "bad-2000-instruments-sharing-8000x8000-zones.sf2", sharedZonesBank (2000, 8000, 8000) },
        { "bad-2000-presets-sharing-8000x8000-zones.sf2", sharedZonesBank (2000, 8000, 8000, true) },
        { "bad-64-instruments-sharing-65535x65535-zones.sf2", sharedZonesBank (64, 65535, 65535) },
        { "bad-8-instruments-sharing-16x16-zones.sf2", sharedZonesBank (8, 16, 16) },
        { "bad-4000x4000-zones.sf2", squareBank (4000, true) },
        { "bad-65535x65535-generators.sf2", squareBankOfNoSamples (65535) },
    };
}

std::vector<Seed> sfzSeeds()
{
    // Without the folder links of the benchmark every spelling is a sample of its own.
    return {
        { "bad-2500-spellings-of-one-sample.sfz", textBytes (hostilebanks::spelledInstrument (2500)) },
        { "40-spellings-of-one-sample.sfz", textBytes (hostilebanks::spelledInstrument (40)) },
    };
}

std::vector<Seed> musicXmlSeeds()
{
    using hostilefiles::tempoMarksScore;
    // Even selector: validated, as the import reads; odd: unvalidated.
    return {
        { "2000-tempo-marks-in-one-part-of-64", withSelector (0, textBytes (tempoMarksScore (64, 1, 2000))) },
        { "tempo-marks-after-backups-in-one-part-of-3-unvalidated", withSelector (1, textBytes (tempoMarksScore (3, 4, 40))) },
        { "tempo-marks-at-notes-in-one-part-of-3", withSelector (0, textBytes (tempoMarksScore (3, 10, 16, true))) },
        { "100000-empty-comments", withSelector (0, textBytes (paddedScore ("<!---->", 100000))) },
        { "150000-empty-instructions-unvalidated", withSelector (1, textBytes (paddedScore ("<?a?>", 150000))) },
    };
}

std::vector<Seed> mxlSeeds()
{
    using namespace hostilefiles;
    return {
        { "4000-tempo-marks-in-one-part-of-64.mxl", mxlOf (tempoMarksScore (64, 1, 4000)) },
        { "bad-20000-tempo-marks-in-one-part-of-64.mxl", mxlOf (tempoMarksScore (64, 5, 4000)) },
        { "50000-tempo-marks-after-backups-in-one-part.mxl", mxlOf (tempoMarksScore (1, 10, 5000)) },
        { "1600-tempo-marks-in-one-part-of-3.mxl", mxlOf (tempoMarksScore (3, 100, 16, true)) },
        { "bad-16mb-of-empty-comments.mxl", paddedScoreMxl ("<!---->", (16u << 20) / 7 - 300) },
        { "bad-16mb-of-empty-instructions.mxl", paddedScoreMxl ("<?a?>", (16u << 20) / 5 - 400) },
        { "300000-empty-comments.mxl", paddedScoreMxl ("<!---->", 300000) },
    };
}

std::vector<Seed> documentSeeds()
{
    using hostilefiles::OldAttachment;
    const auto withPicture = [] (Bytes picture, int width, int height)
    { return afterMagic (bytesOf (picturedocument::documentWithPictures ({ { std::move (picture), width, height } }))); };
    return {
        { "jpeg-of-hidden-scans-137kb", withPicture (hostilepictures::repeatedScanJpeg (6000, 4000, 137000, true), 6000, 4000) },
        { "one-bit-png-6000x4000", withPicture (hostilefiles::bilevelPng (6000, 4000), 6000, 4000) },
        // Converted from the older files, whose current documents take far more bytes (a
        // converted question of 3,000 answers holds 3.7 MB): as many as fit in a seed.
        { "logo-on-4-pages", afterMagic (converted (hostilefiles::oldDocumentWithLogoPages (4))) },
        { "question-of-600-answers", afterMagic (converted (oldQuestionOfAnswers (600))) },
        { "sound-attached-4000-times",
          afterMagic (converted (hostilefiles::oldTextBoxAttachingOneResource (4000, OldAttachment::sound))) },
        { "glyphs-each-of-its-own-size-2000", afterMagic (hostilefiles::documentOfMixedSizes (2000)) },
    };
}

std::vector<Seed> legacySeeds()
{
    using namespace hostilefiles;
    constexpr std::uint8_t outerRecord = 1; // legacy/LegacyFuzzInput.h
    const auto file = [] (const Bytes& bytes) { return withSelector (outerRecord, bytes); };
    return {
        { "bad-metadata-of-20m-empty-elements", file (oldDocumentWithEmptyElementsInItsMetaData (20000000, false, md5Of)) },
        { "bad-metadata-of-2m-empty-assessments", file (oldDocumentWithEmptyElementsInItsMetaData (2000000, true, md5Of)) },
        { "bad-metadata-of-600000-empty-assessments", file (oldDocumentWithEmptyElementsInItsMetaData (600000, true, md5Of)) },
        { "metadata-of-600000-empty-elements", file (oldDocumentWithEmptyElementsInItsMetaData (600000, false, md5Of)) },
        { "metadata-of-1000-assessments", file (oldDocumentWithEmptyElementsInItsMetaData (1000, true, md5Of)) },
        { "logo-on-40-pages", file (oldDocumentWithLogoPages (40)) },
        { "sound-attached-20000-times", file (oldTextBoxAttachingOneResource (20000, OldAttachment::sound)) },
        { "bad-video-link-attached-400000-times", file (oldTextBoxAttachingOneResource (400000, OldAttachment::video)) },
        { "video-link-attached-20000-times", file (oldTextBoxAttachingOneResource (20000, OldAttachment::video)) },
        { "50000-images-missing-among-50000-resources", file (oldImagesMissingAmongResources (50000, 50000)) },
        { "question-of-3000-answers", file (oldQuestionOfAnswers (3000)) },
        { "picture-of-hidden-scans",
          file (oldDocumentWithPicture (hostilepictures::repeatedScanJpeg (2048, 2048, 24000, true))) },
    };
}

bool writeAll (const fs::path& folder, const std::vector<Seed>& seeds)
{
    std::error_code error;
    fs::create_directories (folder, error);
    for (const auto& seed : seeds)
    {
        if (seed.bytes.empty())
        {
            std::cerr << (folder / seed.name).string() << ": could not be made\n";
            return false;
        }
        if (! seed_tool::writeSeed (folder / seed.name, seed.bytes))
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string usage = "usage: hostile_fuzz_seeds <folder>\n"
                              "Writes the hostile small files of the tests as framed seeds of the fuzz targets into\n"
                              "<folder>/picture, sampler-sf2, sampler-sfz, musicxml, mxl, document and legacy.\n";
    return seed_tool::main (argc, argv, usage, [] (const fs::path& root)
    {
        return writeAll (root / "picture", pictureSeeds()) && writeAll (root / "sampler-sf2", sf2Seeds())
            && writeAll (root / "sampler-sfz", sfzSeeds()) && writeAll (root / "musicxml", musicXmlSeeds())
            && writeAll (root / "mxl", mxlSeeds()) && writeAll (root / "document", documentSeeds())
            && writeAll (root / "legacy", legacySeeds());
    });
}
