// reader_fuzz_seeds: writes the seed corpora of the reader fuzz targets (ReaderFuzz.h) into
// <folder>/graph, notation, glyphfont and progression. Good seeds are small but reach every
// part of their reader; the "bad-..." seeds are hostile inputs the reader must refuse.
//
//   reader_fuzz_seeds <folder>

#include "ArchiveFuzzInput.h"
#include "ReaderFuzz.h"

#include "analysis/graph/AnalysisToken.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "music/Music.h"
#include "primitives/GlyphFont.h"
#include "tools/progression/ProgressionText.h"

#include <algorithm>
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

bool write (const fs::path& path, const Bytes& content)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (content.data()), std::streamsize (content.size()));
    out.close();
    if (! out)
        std::cerr << path.string() << ": cannot be written\n";
    return bool (out);
}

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

bool writeGraphSeeds (const fs::path& folder)
{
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
        && write (folder / "bad-not-utf8", text ("{\"gengroup\":\"\xE9\"}"));
}
} // namespace

int main (int argc, char** argv)
{
    const std::string usage = "usage: reader_fuzz_seeds <folder>\n"
                              "Writes the seed corpora of the reader fuzz targets into <folder>/<target>.\n";
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 2 || ! fs::is_directory (argv[1]))
    {
        std::cerr << (argc == 2 ? std::string (argv[1]) + ": no such folder\n" : usage);
        return 2;
    }
    const fs::path root = argv[1];
    for (const auto& target : reader_fuzz::targets)
        fs::create_directories (root / target.name);

    const bool ok = writeGraphSeeds (root / "graph") && writeNotationSeeds (root / "notation")
                 && writeGlyphFontSeeds (root / "glyphfont") && writeProgressionSeeds (root / "progression")
                 && writeTemplateSeeds (root / "templates");
    return ok ? 0 : 2;
}
