// reader_fuzz_seeds: writes the seed corpora of the reader fuzz targets (ReaderFuzz.h) into
// <folder>/graph, notation, glyphfont, progression, templates, picture, sound, cloudreply,
// opendocument, shortcut, settings and gradereport.
// Good seeds are small but reach every part of their reader; the "bad-..." seeds are hostile
// inputs the reader must refuse.
//
//   reader_fuzz_seeds <folder>

#include "ArchiveFuzzInput.h"
#include "SeedTool.h"
#include "ReaderFuzz.h"
#include "support/GifBytes.h"
#include "support/HostileArchiveDigest.h"
#include "support/HostileLayoutDocuments.h"
#include "support/HostilePictures.h"
#include "support/HostileSmallFiles.h"
#include "support/PictureDocument.h"
#include "support/SoundBytes.h"

#include "analysis/graph/AnalysisToken.h"
#include "app/PasswordProtection.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "music/Music.h"
#include "primitives/GlyphFont.h"
#include "tools/progression/ProgressionText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace
{
using archive_fixtures::Bytes;
namespace fs = std::filesystem;

const char* const cadence = "# I - IV - V7 - I in C major, then a half cadence with a suspension.\n"
                            "key: C major\n"
                            "meter: 4/4\n"
                            "S: E5 F5 D5 E5 | C5 C5/8 B4/8 C5/2 |\n"
                            "A: G4 A4 B4 G4 | A4 G4 E4/2 |\n"
                            "T: C4 C4 G3 C4 | E4 D4 C4/2 |\n"
                            "B: C3 F3 G3 C3 | A2 B2 C3/2 |\n";

const char* const oneBar = "S: E5/1 |\n"
                           "A: G4/1 |\n"
                           "T: C4/1 |\n"
                           "B: C3/1 |\n";

const char* const minorPickup = "key: a minor\n"
                                "meter: 3/4\n"
                                "pickup: 1/4\n"
                                "S: E5:1/4 | E5:1/4 D5:1/8 C5 B4:1/4 | C5:3/4\n"
                                "A: C5:1/4 | A4:1/4 A4 G#4 | A4:3/4\n"
                                "T: E4:1/4 | C4:1/4 F4 E4~ | E4:3/4\n"
                                "B: A2:1/4 | A3:1/4 D3 E3 | A2:3/4\n";

const char* const rests = "meter: 6/8\n"
                          "S: r/4. Bb4/8 A4/4 | G4/2. |\n"
                          "A: D4/4. D4/8 C#4/4 | D4/2. |\n"
                          "T: F3/4. G3/8 E3/4 | Bb3/2. |\n"
                          "B: Bb2/4. G2/8 A2/4 | G2/2. |\n";

bool write (const fs::path& path, const Bytes& content) { return seed_tool::writeSeed (path, content); }

Bytes bytesOf (const juce::MemoryBlock& block)
{
    auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

Bytes withSelector (std::uint8_t selector, const Bytes& rest)
{
    Bytes out (rest.size() + 1, selector);
    std::copy (rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

// An archive in the three input modes of ArchiveFuzzInput.h.
bool writeArchiveSeeds (const fs::path& folder, const std::string& name, const Bytes& archive)
{
    using namespace archive_fuzz;
    return write (folder / (name + ".archive"), withSelector (wholeArchive, archive))
        && write (folder / (name + ".compressed"), withSelector (compressedStream, Bytes (archive.begin() + 20, archive.end())))
        && write (folder / (name + ".body"), withSelector (inflatedBody, archive_fixtures::unpack (archive)));
}

std::unique_ptr<menc::Music> musicOf (const char* text)
{
    menc::Score score;
    juce::String error;
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    if (! progression::read (text, "seed", score, error) || ! music->walk (score, true))
    {
        std::cerr << "seed score: " << error << "\n";
        return nullptr;
    }
    music->assignBeams (music->beamStyle, true);
    return music;
}

// Archive bodies that declare or hold far more than a reader takes, as whole archives.
using hostilefiles::md5Of;

// The body that holds 8 MB past its declared end is within a graph's limit, where its few
// declared bytes read as an empty graph; the notation payload refuses it.
bool writeClaimingArchiveSeeds (const fs::path& folder, bool withBytesPastTheDeclaredEnd)
{
    using archive_fuzz::wholeArchive;
    constexpr std::uint32_t megabyte = 1u << 20;
    return write (folder / "bad-body-declaring-255mb.archive",
                  withSelector (wholeArchive, hostilefiles::archiveDeclaring (255 * megabyte, 64, md5Of)))
        && (! withBytesPastTheDeclaredEnd
            || write (folder / "bad-body-8mb-past-its-declared-end.archive",
                      withSelector (wholeArchive, hostilefiles::archiveDeclaring (16, std::uint64_t (8) * megabyte, md5Of))))
        && write (folder / "bad-body-3m-empty-objects.archive",
                  withSelector (wholeArchive, hostilefiles::archiveDeclaring (3 * megabyte, std::uint64_t (3) * megabyte + 1, md5Of)));
}

bool writeGraphSeeds (const fs::path& folder)
{
    if (! writeClaimingArchiveSeeds (folder, false))
        return false;
    for (auto [name, text] : { std::pair { "one-bar", oneBar }, std::pair { "minor-pickup", minorPickup } })
    {
        auto music = musicOf (text);
        juce::MemoryOutputStream out;
        if (music == nullptr || ! writeMusicGraphArchive (out, *music)
            || ! writeArchiveSeeds (folder, name, bytesOf (out.getMemoryBlock())))
            return false;
    }
    return true;
}

bool writeNotationSeeds (const fs::path& folder)
{
    if (! writeClaimingArchiveSeeds (folder, true))
        return false;
    modern::EngravingContext engraving;
    for (auto [name, text] : { std::pair { "one-bar", oneBar }, std::pair { "rests", rests } })
    {
        auto music = musicOf (text);
        if (music == nullptr)
            return false;
        Vl2NotationFlow::Ptr flow = new Vl2NotationFlow (engraving, nullptr, music.release());
        flow->Type = AssessmentType (273);
        flow->lockSystems = true;
        flow->instantsPerSystem = { { 0, 2 }, { 2, 4 } };
        flow->systemWidths = { 30.0f, 0.0f };
        juce::MemoryOutputStream out;
        if (! writeNotationPayload (out, flow.get()) || ! writeArchiveSeeds (folder, name, bytesOf (out.getMemoryBlock())))
            return false;
    }
    return true;
}

// A font of two glyphs (in descending code order, with kerning and every step kind) and
// hostile variants of it.
bool writeGlyphFontSeeds (const fs::path& folder)
{
    Bytes font;
    auto int32 = [&font] (std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            font.push_back (std::uint8_t (std::uint32_t (v) >> (8 * i)));
    };
    auto float32 = [&int32] (float f)
    {
        std::int32_t bits = 0;
        std::memcpy (&bits, &f, 4);
        int32 (bits);
    };
    auto step = [&font, &float32] (std::uint8_t type, std::initializer_list<float> values)
    {
        font.push_back (type);
        for (float v : values)
            float32 (v);
    };

    int32 (NotationTypeface::magic);
    int32 (2);
    float32 (1.15723f);
    float32 (0.87402f);
    float32 (-0.2832f);
    // U+E0A4, one kerning pair, a closed contour of a move, a line, a cubic and a close.
    int32 (0xE0A4);
    float32 (0.5f);
    int32 (1);
    int32 (0x41);
    float32 (-0.05f);
    int32 (4);
    step (1, { 0.0f, 0.0f });
    step (2, { 0.5f, 0.0f });
    step (3, { 0.0f, 0.5f, 0.5f, 0.3f, 0.2f, 0.5f });
    step (4, {});
    // 'A', no kerning, an outline of an unknown step kind (read as a cubic).
    const size_t secondGlyph = font.size();
    int32 (0x41);
    float32 (0.6f);
    int32 (0);
    int32 (2);
    step (1, { 0.0f, 0.0f });
    step (9, { 1, 2, 3, 4, 5, 6 });

    Bytes hugeCount = font;
    hugeCount[4] = 0xFF;
    hugeCount[5] = 0xFF;
    hugeCount[6] = 0xFF;
    hugeCount[7] = 0x7F;
    Bytes hugeKerning = font;
    hugeKerning[secondGlyph + 8] = 0xFF;
    hugeKerning[secondGlyph + 11] = 0x7F;

    return write (folder / "two-glyphs", font)
        && write (folder / "bad-truncated", Bytes (font.begin(), font.end() - 3))
        && write (folder / "bad-huge-glyph-count", hugeCount)
        && write (folder / "bad-huge-kerning-count", hugeKerning);
}

bool writeProgressionSeeds (const fs::path& folder)
{
    auto text = [] (std::uint8_t options, const std::string& s)
    {
        return withSelector (options, Bytes (s.begin(), s.end()));
    };
    const std::string e9 (1, '\xE9');
    const std::string badVoice = std::string (cadence).replace (std::string (cadence).find ("A: G4"), 5, "A: G\xE9");
    const std::string badKey = std::string (minorPickup).replace (0, 12, "key: \xC3 minor");
    return write (folder / "cadence", text (0, cadence))
        && write (folder / "cadence-by-meter", text (1, cadence))
        && write (folder / "minor-pickup-by-meter", text (1, minorPickup))
        && write (folder / "rests", text (0, rests))
        && write (folder / "bad-lone-e9", text (0, e9))
        && write (folder / "bad-e9-in-a-voice", text (1, badVoice))
        && write (folder / "bad-cut-character-in-the-key", text (0, badKey));
}
bool writeTemplateSeeds (const fs::path& folder)
{
    const auto text = [] (const std::string& s) { return Bytes (s.begin(), s.end()); };
    const std::string cadenceGroup =
        R"({"gengroup":"Cadence","doc":"I-IV-V-I","gens":[)"
        R"({"key":"CMajor","meter":"4/4","satb":["E5 F5 D5 E5","C5 C5 B4 C5","G4 A4 G4 G4","C3 F3 G3 C3"],"rhythm":"1/4 1/4 1/4 1/4"},)"
        R"({"key":"c","meter":"3/4","satb":["R Eb5 D5 Eb5","R C5 B4 C5","R G4 G4 G4","R C3 G2 C3"],"rhythm":"-1/4 1/4 1/4 1/4 3/4"}]})";
    const std::string doubleSharps =
        R"({"gengroup":"Sharps","gens":[{"key":"CMajor","meter":"2/4","satb":["F##4 G4","C4 B3","A3 G3","D3 G2"],"rhythm":"1/4 1/4"}]})";
    const std::string withDs4 = std::string (cadenceGroup).replace (cadenceGroup.find ("C5 C5 B4"), 2, "DS4");
    return write (folder / "cadence", text (cadenceGroup))
        && write (folder / "double-sharps", text (doubleSharps))
        && write (folder / "bad-ds4", text (withDs4))
        && write (folder / "bad-deep", text (std::string (100000, '[')))
        && write (folder / "bad-satb-text", text (R"({"gengroup":"S","gens":[{"key":"CMajor","meter":"4/4","satb":"C5","rhythm":"1"}]})"))
        && write (folder / "bad-not-utf8", text ("{\"gengroup\":\"\xE9\"}"))
        && write (folder / "bad-single-quote-then-deep", text (R"({"gengroup":'"',"gens":)" + std::string (20000, '[')))
        // An ordinary template that fits no key (its bass lies a diminished step below its
        // range while the soprano stands at the top of its own): the generator skips it.
        && write (folder / "fits-no-key", text (R"({"gengroup":"Low","doc":"a bass below its range","gens":[)"
                                                R"({"key":"CMajor","meter":"4/4","satb":["G5 F5 D5 E5","C5 C5 B4 C5","G4 A4 G4 G4","Fbb2 F3 G3 C3"],"rhythm":"1/4 1/4 1/4 1/4"}]})"));
}

// Bytes of a big-endian number, and texts, for the hand-made hostile seeds.
void appendBytes (Bytes& out, const std::string& text) { out.insert (out.end(), text.begin(), text.end()); }
void appendBig (Bytes& out, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

// A small picture with colours, a gradient of transparency and a hole, in the framework's
// own writers' formats (our own data, not outside bytes).
juce::Image seedPicture (int width, int height, bool alpha)
{
    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 40), (juce::uint8) (y * 50), (juce::uint8) 128,
                                                  (juce::uint8) (alpha ? 255 - x * 30 : 255)));
    return image;
}

Bytes encodePicture (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return bytesOf (out.getMemoryBlock());
}

bool writePictureSeeds (const fs::path& folder)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const Bytes pngAlpha = encodePicture (png, seedPicture (8, 6, true));
    const Bytes jpegPicture = encodePicture (jpeg, seedPicture (9, 7, false));

    // A PNG whose text chunk claims 2 GB: the signature, the header chunk, then the claim.
    Bytes hugeText (pngAlpha.begin(), pngAlpha.begin() + 33);
    appendBig (hugeText, 0x7FFFFFF0u, 4);
    appendBytes (hugeText, "tEXtabc");
    // A PNG header claiming 16384 × 16384 pixels, beyond the pixel limit.
    Bytes hugePng (pngAlpha);
    for (size_t i = 16; i < 24; ++i)
        hugePng[i] = i % 4 == 2 ? 0x40 : 0;
    // A JPEG frame header saying 0 pixels wide.
    Bytes zeroWideJpeg (jpegPicture);
    for (size_t i = 2; i + 9 < zeroWideJpeg.size(); ++i)
        if (zeroWideJpeg[i] == 0xFF && (zeroWideJpeg[i + 1] == 0xC0 || zeroWideJpeg[i + 1] == 0xC2))
        {
            zeroWideJpeg[i + 7] = zeroWideJpeg[i + 8] = 0;
            break;
        }

    // The written GIFs' colour indices run diagonally through the table.
    const auto diagonal = [] (int x, int y) { return (x + y) % 4; };
    return write (folder / "png-alpha", pngAlpha)
        && write (folder / "png-opaque", encodePicture (png, seedPicture (5, 3, false)))
        && write (folder / "jpeg", jpegPicture)
        && write (folder / "gif-framed", gifbytes::written (7, 6, 1, 1, 5, 4, false, diagonal))
        && write (folder / "gif-interlaced", gifbytes::written (3, 9, 0, 0, 3, 9, true, diagonal))
        && write (folder / "gif-frame-past-screen", gifbytes::written (2, 2, 1, 1, 4, 3, false, diagonal))
        && write (folder / "bad-gpng", Bytes { 'G', 'P', 'N', 'G', 0 })
        && write (folder / "bad-gif-lzw-code-size-15", gifbytes::handMade (1, 1, 15))
        && write (folder / "bad-gif-zero-width", gifbytes::handMade (0, 1, 2))
        && write (folder / "bad-gif-frame-65535", gifbytes::handMade (65535, 65535, 2))
        && write (folder / "bad-png-text-claims-2gb", hugeText)
        && write (folder / "bad-png-16384-square", hugePng)
        && write (folder / "bad-jpeg-zero-wide", zeroWideJpeg)
        && write (folder / "bad-jpeg-cut", Bytes (jpegPicture.begin(), jpegPicture.begin() + (long) jpegPicture.size() / 2))
        // Picture bombs: 64 bytes claiming millions of pixels, image data cut inside its
        // chunk, ancillary chunks claiming 1.8 GB; and intact pictures full of skipped chunks.
        && write (folder / "bad-png-64-bytes-claim-6000x4000", hostilepictures::cutShortPng (6000, 4000))
        && write (folder / "bad-png-64-bytes-claim-5000x4800", hostilepictures::cutShortPng (5000, 4800))
        && write (folder / "bad-png-data-cut-in-chunk", hostilepictures::truncatedPng (6000, 4000))
        && write (folder / "bad-png-pcal-claims-1.8gb", hostilepictures::chunkClaimPng ("pCAL", 1800000000u))
        && write (folder / "bad-png-scal-claims-1.8gb", hostilepictures::chunkClaimPng ("sCAL", 1800000000u))
        && write (folder / "bad-png-splt-claims-1.8gb", hostilepictures::chunkClaimPng ("sPLT", 1800000000u))
        && write (folder / "png-many-splt", hostilepictures::manyChunksPng ("sPLT", 40, 256))
        && write (folder / "png-many-pcal", hostilepictures::manyChunksPng ("pCAL", 40, 64))
        // A progressive JPEG claiming 6000 x 4000 pixels in 134 bytes, cut in its first scan.
        && write (folder / "bad-jpeg-progressive-claims-6000x4000", hostilefiles::progressiveJpegClaiming (6000, 4000))
        // Pictures that cost more to decode than their bytes hold: a progressive JPEG whose
        // scans repeat, an interlaced 16-bit PNG and a one-colour GIF; and a JPEG of a few
        // repeated scans that its bytes do hold.
        && write (folder / "bad-jpeg-repeated-scans-2000x2000", hostilepictures::repeatedScanJpeg (2000, 2000, 20000))
        && write (folder / "bad-png-interlaced-16-bit-2000x2000", hostilepictures::interlacedWidePng (2000, 2000))
        && write (folder / "bad-gif-one-colour-6000x4000", hostilepictures::oneColourGif (6000, 4000))
        && write (folder / "jpeg-repeated-scans-64x64", hostilepictures::repeatedScanJpeg (64, 64, 2000))
        // A progressive JPEG with a scan or two that a walk of its markers does not see (a fill
        // byte before a stuffed 0xFF): its decoder charges them, and its buffer of coefficients,
        // more than its 8,480 bytes may take.
        && write (folder / "bad-jpeg-hidden-scans-2048x2048", hostilepictures::repeatedScanJpeg (2048, 2048, 8480, true));
}

bool writeSoundSeeds (const fs::path& folder)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const Bytes aiffSound = soundbytes::encodeTone (aiff, 24, 1, 300, 22050.0);
    Bytes aiffPastEnd (aiffSound);
    // The first chunk after the form type claims far more than the file holds.
    aiffPastEnd[16] = 0x7F;
    const Bytes flacSound = soundbytes::encodeTone (flac, 16, 2, 700, 22050.0);
    Bytes flacPastEnd (flacSound);
    flacPastEnd[5] = 0x7F; // the stream information block claims 8 MB
    return write (folder / "wav-16-stereo", soundbytes::encodeTone (wav, 16, 2, 200, 22050.0))
        && write (folder / "wav-24-mono", soundbytes::encodeTone (wav, 24, 1, 100, 22050.0))
        && write (folder / "aiff-24-mono", aiffSound)
        && write (folder / "flac-16-stereo", flacSound)
        && write (folder / "bad-wav-sample-loops-unbounded", soundbytes::handMadeWav ("smpl", 0xFFFFFFF0u, 60))
        && write (folder / "bad-wav-data-claims-4gb", soundbytes::handMadeWav ("data", 0xFFFFFFF0u, 16))
        && write (folder / "bad-wav-float", soundbytes::encodeTone (wav, 32, 1, 50, 22050.0))
        && write (folder / "bad-aiff-chunk-past-end", aiffPastEnd)
        && write (folder / "bad-flac-block-past-end", flacPastEnd)
        && write (folder / "bad-not-a-sound", Bytes { 'O', 'g', 'g', 'S', 0, 2 })
        // FLAC streams of silence put together by hand; the hostile ones claim a rate or a
        // length past what a dropped sound may have.
        && write (folder / "flac-16-blocks-of-silence", hostilefiles::flacClaiming (44100, 1, 16 * 4096, 16))
        && write (folder / "bad-flac-655350-hz", hostilefiles::flacClaiming (655350, 1, 16 * 4096, 16))
        && write (folder / "bad-flac-11-minutes-at-8000-hz", hostilefiles::flacClaiming (8000, 1, 8000ull * 660, 1300));
}

bool writeCloudReplySeeds (const fs::path& folder)
{
    const auto text = [] (const std::string& s) { return Bytes (s.begin(), s.end()); };
    std::string singleQuoteDeep = R"({"a":'"',"b":)";
    singleQuoteDeep += std::string (20000, '[');
    return write (folder / "user", text (R"({"response":{"user":{"uuid":"u-1","mail":"a@b.c","firstName":"Zo\u00eb",)"
                                         R"("roles":[1,"2"]}},"access_token":"t0k3n"})"))
        && write (folder / "courses", text ("{\"response\":{\"courses\":[{\"uuid\":\"c\",\"year\":2026,\"cadential64Label\":true,"
                                            "\"instructors\":[{\"name\":\"\xC3\xA9mile\",\"mail\":null}]}]},\n \"access_token\":\"\"}\n"))
        && write (folder / "fail-code-null", text (R"({"response":{"fail_code":null,"n":-1.5e3,"big":18446744073709551615}})"))
        && write (folder / "response-text", text (R"({"response":"plain"})"))
        && write (folder / "bad-single-quote-then-deep", text (singleQuoteDeep))
        && write (folder / "bad-cut-utf8", text ("{\"response\":\"caf\xC3"))
        && write (folder / "bad-cut-utf8-string", text ("{\"response\":\"caf\xE2\x82\"}"))
        && write (folder / "bad-trailing-bytes", text (R"({"response":1} {"response":2})"))
        && write (folder / "bad-zero-then-bytes", text (std::string ("{\"response\":1}\0junk", 19)))
        && write (folder / "bad-deep", text (std::string (100000, '[')))
        && write (folder / "bad-not-an-object", text (R"(["response"])"))
        && write (folder / "bad-fail-code", text (R"({"response":{"fail_code":"1100"}})"));
}
// Whole document files: pictures intact and hostile (picture bombs of a few bytes claiming
// millions of pixels, chunks claiming gigabytes, image data cut inside its chunk, an intact
// picture of the largest size), an empty document, a line of glyphs each of its own size and
// style, and files that are not documents.
bool writeOpenedDocumentSeeds (const fs::path& folder)
{
    using picturedocument::Picture;
    using picturedocument::documentWithPictures;
    std::vector<Picture> chunkClaims;
    for (int i = 0; i < 3; ++i)
        chunkClaims.push_back ({ hostilepictures::chunkClaimPng (i == 0 ? "pCAL" : i == 1 ? "sCAL" : "sPLT", 1800000000u), 1, 1 });
    const Bytes small = bytesOf (documentWithPictures ({ { hostilepictures::zeroPng (8, 6), 8, 6 } }));
    const Bytes text { 'Q', '3', 's', '2', '\n' };
    return write (folder / "empty", bytesOf (documentWithPictures ({})))
        && write (folder / "small-picture", small)
        && write (folder / "picture-6000x4000", bytesOf (documentWithPictures ({ { hostilepictures::zeroPng (6000, 4000), 6000, 4000 } })))
        && write (folder / "three-64-byte-pictures-claiming-millions-of-pixels",
                  bytesOf (documentWithPictures ({ { hostilepictures::cutShortPng (6000, 4000), 6000, 4000 },
                                                   { hostilepictures::cutShortPng (4000, 6000), 4000, 6000 },
                                                   { hostilepictures::cutShortPng (5000, 4800), 5000, 4800 } })))
        && write (folder / "pictures-with-chunks-claiming-1.8gb", bytesOf (documentWithPictures (chunkClaims)))
        && write (folder / "pictures-cut-in-their-data",
                  bytesOf (documentWithPictures ({ { hostilepictures::truncatedPng (6000, 4000), 6000, 4000 },
                                                   { hostilepictures::truncatedPng (6000, 4000), 6000, 4000 } })))
        && write (folder / "picture-of-repeated-scans-refused",
                  bytesOf (documentWithPictures ({ { hostilepictures::repeatedScanJpeg (2000, 2000, 20000), 2000, 2000 } })))
        && write (folder / "glyphs-each-of-its-own-size", hostilefiles::documentOfMixedSizes (240))
        && write (folder / "bad-not-a-document", text)
        && write (folder / "bad-cut-in-half", Bytes (small.begin(), small.begin() + (long) small.size() / 2));
}

// Small documents that ask much of layout, whole (for the opened-document target) and as the
// document reader's input, the bytes after the magic (corpus/document).
bool writeLayoutDocumentSeeds (const fs::path& opened, const fs::path& read)
{
    const std::pair<const char*, hostilelayout::Bytes> documents[] = {
        { "glyphs-taller-than-the-page", hostilelayout::glyphsTallerThanThePage (4) },
        { "text-boxes-nested-30-deep", hostilelayout::nestedTextBoxes (30, 1) },
        { "text-on-a-page-1e-6-cm-wide", hostilelayout::textOnPageWithoutWidth (40) },
        { "text-on-a-page-of-margins-past-it", hostilelayout::textOnPageOfMarginsPastIt (40) },
        { "odd-code-points", hostilelayout::glyphsOfOddCodePoints (32) },
        { "one-picture-at-nine-scales", hostilelayout::onePictureAtNineScales (9) },
    };
    for (const auto& [name, bytes] : documents)
        if (bytes.size() < 4 || ! write (opened / name, bytes) || ! write (read / name, Bytes (bytes.begin() + 4, bytes.end())))
            return false;
    return true;
}

// Internet shortcuts: the links of both video services in their forms, a link that is no
// video, an id full of separators, and files that give no link.
bool writeShortcutSeeds (const fs::path& folder)
{
    const auto text = [] (const std::string& s) { return Bytes (s.begin(), s.end()); };
    std::string farLink (size_t (70000), ' ');
    farLink += "\nURL=https://vimeo.com/1\n";
    return write (folder / "youtube-watch", text ("[InternetShortcut]\r\nURL=https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42\r\n"))
        && write (folder / "youtube-short", text ("[InternetShortcut]\nURL=http://youtu.be/abc_DEF-123\n"))
        && write (folder / "youtube-embed", text ("  URL=https://youtube.com/embed/xyz  \n"))
        && write (folder / "vimeo-video", text ("[InternetShortcut]\r\nIconIndex=0\r\nURL=https://player.vimeo.com/video/76979871\r\n"))
        && write (folder / "vimeo-separators-in-id", text ("URL=https://vimeo.com/a/b?c=d#e&f\n"))
        && write (folder / "not-a-video", text ("[InternetShortcut]\nURL=ftp://youtube.com/watch?v=x\n"))
        && write (folder / "bad-no-url-line", text ("[InternetShortcut]\nIconFile=link.ico\n"))
        && write (folder / "bad-link-past-64kb", text (farLink))
        && write (folder / "bad-empty", Bytes {});
}

// Settings files: one as the program writes it, one whose values are out of range, stored
// passwords that are damaged or longer than any stored password, and files that are not
// settings.
bool writeSettingsSeeds (const fs::path& folder)
{
    const auto settings = [] (const std::string& values)
    {
        const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
        return Bytes (file.begin(), file.end());
    };
    const auto text = [] (const std::string& s) { return Bytes (s.begin(), s.end()); };
    const auto value = [] (const std::string& name, const std::string& v)
    { return "  <VALUE name=\"" + name + "\" val=\"" + v + "\"/>\n"; };
    const std::string stored = encryptPassword (juce::String::fromUTF8 ("s\xC3\xA9" "cret pass")).toStdString();
    std::string longStored;
    while (longStored.size() <= maxStoredPasswordChars)
        longStored += stored;
    return write (folder / "signed-in",
                  settings (value ("email", "student@example.org") + value ("password", stored)
                            + value ("automaticSignin", "1") + value ("videoPlayerPref", "3") + value ("audioPlayerPref", "1")
                            + value ("startupPage", "0") + value ("assignmentPanelLocation", "1")
                            + value ("recentFiles", "/nonexistent/a.vlt&#10;/nonexistent/b.vlt")))
        && write (folder / "values-out-of-range",
                  settings (value ("videoPlayerPref", "99") + value ("audioPlayerPref", "-4") + value ("startupPage", "2147483648")
                            + value ("assignmentPanelLocation", "2") + value ("automaticSignin", "yes")))
        && write (folder / "password-not-base64", settings (value ("email", "a@b.c") + value ("password", "%%%!!==")))
        && write (folder / "password-longer-than-any", settings (value ("email", "a@b.c") + value ("password", longStored)))
        && write (folder / "bad-not-xml", Bytes { 'p', 'a', 's', 's', 'w', 'o', 'r', 'd', '=', 'x' })
        // The framework's reader loops forever on a processing instruction "<??>" in an element.
        && write (folder / "bad-empty-processing-instruction", text ("<PROPERTIES><?" "?>\n>"))
        && write (folder / "bad-no-values", settings (""));
}

// Grade reports as the grade-report tools read them: a report of every item kind, one whose
// every text holds markup, one of numbers out of range or not numbers, and texts that are no
// report (another root, not XML, entities declared, nesting past the readers' limit, bytes
// that are not UTF-8).
bool writeGradeReportSeeds (const fs::path& folder)
{
    const auto text = [] (const std::string& s) { return Bytes (s.begin(), s.end()); };
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string every =
        declaration
        + "<GradeReport format=\"Vl2\" title=\"Chorale 7\" vl2date=\"3 Mar 2003\" pointsPossible=\"5.0\"\n"
          "             pointsAchieved=\"3.5\" percentCorrect=\"70.0\" letterGrade=\"C-\">\n"
          "  <GradeReportAssessment assessmentName=\"Roman Analysis\" pointsPossible=\"4.0\" pointsAchieved=\"3.0\" percentCorrect=\"75.0\">\n"
          "    <GradeReportItem itemType=\"analysisItem\" pointsPossible=\"2.0\" pointsAchieved=\"1.0\">\n"
          "      <GradeReportItemDeduction text=\"Parallel fifths (S-B).\"/>\n"
          "      <GradeReportItemDeduction text=\"Doubled leading tone.\"/>\n"
          "    </GradeReportItem>\n"
          "    <GradeReportItem itemType=\"analysisItem\" pointsPossible=\"2.0\" pointsAchieved=\"2.0\"/>\n"
          "  </GradeReportAssessment>\n"
          "  <GradeReportAssessment assessmentName=\"Multiple Choice\" pointsPossible=\"1.0\" pointsAchieved=\"0.5\" percentCorrect=\"50.0\">\n"
          "    <GradeReportItem itemType=\"multipleChoiceItem\" selected=\"1\" correct=\"1\"/>\n"
          "    <GradeReportItem itemType=\"multipleChoiceItem\" selected=\"0\" correct=\"0\"/>\n"
          "  </GradeReportAssessment>\n"
          "  <SomethingElse/>\n"
          "</GradeReport>\n";
    const std::string markup =
        declaration
        + "<GradeReport title=\"&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;\" vl2date=\"&quot;&amp;amp;\"\n"
          "             letterGrade=\"&lt;html&gt;\">\n"
          "  <GradeReportAssessment assessmentName=\"&lt;SCRIPT src=x&gt;\">\n"
          "    <GradeReportItem itemType=\"analysisItem\">\n"
          "      <GradeReportItemDeduction text=\"&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;html&gt;\"/>\n"
          "    </GradeReportItem>\n"
          "  </GradeReportAssessment>\n"
          "</GradeReport>\n";
    const std::string numbers =
        declaration
        + "<GradeReport pointsPossible=\"1e308\" pointsAchieved=\"-1e308\" percentCorrect=\"nan\" letterGrade=\"\">\n"
          "  <GradeReportAssessment pointsPossible=\"inf\" pointsAchieved=\"x\" percentCorrect=\"1e-320\">\n"
          "    <GradeReportItem itemType=\"analysisItem\" pointsPossible=\"-0\" pointsAchieved=\"99999999999999999999\"/>\n"
          "    <GradeReportItem itemType=\"multipleChoiceItem\" selected=\"yes\" correct=\"-7\"/>\n"
          "    <GradeReportItem/>\n"
          "  </GradeReportAssessment>\n"
          "  <GradeReportAssessment/>\n"
          "</GradeReport>\n";
    std::string deep = declaration + "<GradeReport>";
    for (int i = 0; i < 250; ++i)
        deep += "<GradeReportAssessment>";
    for (int i = 0; i < 250; ++i)
        deep += "</GradeReportAssessment>";
    deep += "</GradeReport>\n";
    return write (folder / "every-item-kind", text (every)) && write (folder / "markup-in-every-text", text (markup))
        && write (folder / "numbers-out-of-range", text (numbers))
        && write (folder / "empty-report", text ("<GradeReport/>"))
        && write (folder / "bad-another-root", text (declaration + "<GradeReportAssessment assessmentName=\"x\"/>\n"))
        && write (folder / "bad-not-xml", text ("GradeReport title=x\n"))
        && write (folder / "bad-cut-short", text (every.substr (0, every.size() / 2)))
        && write (folder / "bad-declares-entities",
                  text ("<!DOCTYPE GradeReport [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
                        "<GradeReport title=\"&b;\"/>\n"))
        && write (folder / "bad-nested-past-the-limit", text (deep))
        && write (folder / "bad-not-utf8", text ("<GradeReport title=\"\xC3\x28\"/>"))
        && write (folder / "bad-empty", Bytes {});
}
} // namespace

int main (int argc, char** argv)
{
    const std::string usage = "usage: reader_fuzz_seeds <folder>\n"
                              "Writes the seed corpora of the reader fuzz targets into <folder>/<target>, and the\n"
                              "layout documents also into <folder>/document (without their magic).\n";
    return seed_tool::main (argc, argv, usage, [] (const fs::path& root)
    {
        for (const auto& target : reader_fuzz::targets)
            fs::create_directories (root / target.name);
        fs::create_directories (root / "document");

        const bool ok = writeGraphSeeds (root / "graph") && writeNotationSeeds (root / "notation")
                     && writeGlyphFontSeeds (root / "glyphfont") && writeProgressionSeeds (root / "progression")
                     && writeTemplateSeeds (root / "templates") && writePictureSeeds (root / "picture")
                     && writeSoundSeeds (root / "sound") && writeCloudReplySeeds (root / "cloudreply")
                     && writeOpenedDocumentSeeds (root / "opendocument")
                     && writeLayoutDocumentSeeds (root / "opendocument", root / "document") && writeShortcutSeeds (root / "shortcut")
                     && writeSettingsSeeds (root / "settings") && writeGradeReportSeeds (root / "gradereport");
        return ok;
    });
}
