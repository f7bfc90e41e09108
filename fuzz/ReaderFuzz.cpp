#include "ReaderFuzz.h"

#include "ArchiveFuzzInput.h"

#include "analysis/graph/AnalysisToken.h"
#include "cloud/CloudProtocol.h"
#include "document/ImageCheck.h"
#include "playback/DroppedFiles.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "music/Music.h"
#include "primitives/GlyphFont.h"
#include "generators/FourPartTemplate.h"
#include "generators/SATBGeneratorPanel.h"
#include "generators/TemplateCollection.h"
#include "primitives/TextBytes.h"
#include "tools/progression/ProgressionText.h"

#include <cstdlib>

namespace reader_fuzz
{
namespace
{
juce::MemoryBlock saveGraph (menc::Music& music)
{
    juce::MemoryOutputStream out;
    if (! writeMusicGraphArchive (out, music))
        std::abort();
    return out.getMemoryBlock();
}

juce::MemoryBlock savePayload (Vl2NotationFlow& flow)
{
    juce::MemoryOutputStream out;
    if (! writeNotationPayload (out, &flow))
        std::abort();
    return out.getMemoryBlock();
}

// Whether every note of the score is spelt (a valid pitch) and every other item a rest.
bool spelt (const menc::Score& score)
{
    for (const auto& part : score.parts)
        for (const auto& voice : part->voices)
            for (int i = 0; i < voice->itemCount(); ++i)
                if (auto* note = dynamic_cast<const menc::NoteData*> (voice->itemAt (i)))
                    if (! note->pitch().isValid() || (! note->pitch().isRest() && note->pitch().isEmpty()))
                        return false;
    return true;
}

// Without fonts: reading and saving never typeset.
const modern::EngravingContext& engraving()
{
    static const modern::EngravingContext* shared = new modern::EngravingContext;
    return *shared;
}
} // namespace

Outcome graphArchive (const std::uint8_t* data, size_t size)
{
    const archive_fixtures::Bytes archive = archive_fuzz::archiveOf (data, size);
    menc::Music music (graph::analysisNodeFactory());
    juce::MemoryInputStream in (archive.data(), archive.size(), false);
    if (! readMusicGraphArchive (in, music, nullptr))
        return Outcome::refused;

    const juce::MemoryBlock once = saveGraph (music);
    menc::Music again (graph::analysisNodeFactory());
    juce::MemoryInputStream reread (once, false);
    if (! readMusicGraphArchive (reread, again, nullptr) || saveGraph (again) != once)
        std::abort();
    return Outcome::accepted;
}

Outcome notationPayload (const std::uint8_t* data, size_t size)
{
    const archive_fixtures::Bytes payload = archive_fuzz::archiveOf (data, size);
    const NotationArchiveContext context { &engraving(), nullptr };
    Vl2NotationFlow::Ptr flow = new Vl2NotationFlow (engraving(), nullptr);
    juce::MemoryInputStream in (payload.data(), payload.size(), false);
    if (! readNotationPayload (in, *flow, &context))
        return Outcome::refused;

    const juce::MemoryBlock once = savePayload (*flow);
    Vl2NotationFlow::Ptr again = new Vl2NotationFlow (engraving(), nullptr);
    juce::MemoryInputStream reread (once, false);
    if (! readNotationPayload (reread, *again, &context) || savePayload (*again) != once)
        std::abort();
    return Outcome::accepted;
}

Outcome glyphFont (const std::uint8_t* data, size_t size)
{
    NotationTypeface face;
    if (! face.read (data, size))
        return Outcome::refused;

    for (std::int32_t i = 0; i < face.glyphCount(); ++i)
    {
        const NotationGlyph* glyph = face.glyphAt (i);
        const NotationGlyph* found = face.findGlyph (glyph->characterCode);
        if (found == nullptr || found->characterCode != glyph->characterCode)
            std::abort();
        face.kerning (glyph->characterCode, glyph->characterCode);
    }
    return Outcome::accepted;
}

Outcome progressionText (const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return Outcome::refused;

    progression::Options options;
    options.barlinesByMeter = (data[0] & 1) != 0;
    menc::Score score;
    juce::String error;
    if (! progression::readBytes (data + 1, size - 1, "fuzz", score, error, options))
    {
        if (! error.startsWith ("fuzz:"))
            std::abort();
        return Outcome::refused;
    }
    return Outcome::accepted;
}
Outcome templateGroup (const std::uint8_t* data, size_t size)
{
    const prim::TextFromBytes text = prim::textFromUtf8 (data, size);
    if (! text.valid)
        return Outcome::refused;
    const juce::var group = parseTemplateJson (text.text);
    if (! isTemplateGroupJson (group))
        return Outcome::refused;
    const std::vector<int> everySignature { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    bool anyFits = false;
    for (const juce::var& element : *group["gens"].getArray())
    {
        FourPartTemplate t (element, 1);
        if (! t.prepareTranspositions (everySignature))
        {
            // A template that fits no key is skipped by the generator: it offers no key and
            // gives no score.
            if (t.hasTranspositions() || ! t.allowedKeys.empty() || t.generate (0) != nullptr
                || t.generate (-1) != nullptr)
                std::abort();
            continue;
        }
        anyFits = true;
        for (int k = 0; k < static_cast<int> (t.allowedKeys.size()); ++k)
        {
            auto score = t.generate (k);
            if (score == nullptr || ! spelt (*score))
                std::abort();
        }
    }

    // The group as the generator panel uses it: the templates that fit give every item asked
    // for; a group none of whose templates fits gives none and says why.
    std::vector<std::unique_ptr<TemplateGroupRow>> rows;
    rows.push_back (std::make_unique<TemplateGroupRow> (group));
    rows.back()->included = 1;
    rows.back()->major = rows.back()->minor = true;
    RandomSource random (1);
    constexpr int items = 3;
    const auto generated = SATBGeneratorControls::generateFromRows (rows, everySignature, items, random);
    if (anyFits != generated.problem.isEmpty())
        std::abort();
    if (generated.scores.size() != (anyFits ? size_t (items) : size_t (0)))
        std::abort();
    for (const auto& [row, score] : generated.scores)
        if (score == nullptr || ! spelt (*score))
            std::abort();
    return Outcome::accepted;
}

Outcome picture (const std::uint8_t* data, size_t size)
{
    const auto decoded = decodePicture (data, size);
    if (! decoded.image.isValid())
    {
        if (decoded.problem.isEmpty())
            std::abort();
        return Outcome::refused;
    }
    auto image = decoded.image;
    if (image.getWidth() > maxPictureSide || image.getHeight() > maxPictureSide
        || (juce::int64) image.getWidth() * image.getHeight() > maxPicturePixels)
        std::abort();
    fitImageWithin (image, DroppedFiles::maxDroppedImageSide);
    const auto jpeg = DroppedFiles::encodeOpaqueJpeg (image);
    const auto again = decodeJpegImage (jpeg.getData(), jpeg.getSize());
    if (again.getWidth() != image.getWidth() || again.getHeight() != image.getHeight())
        std::abort();
    return Outcome::accepted;
}

Outcome droppedSound (const std::uint8_t* data, size_t size)
{
    const auto sound = DroppedFiles::encodeDroppedSound (data, size);
    if (sound.problem.isNotEmpty())
        return Outcome::refused;
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::FlacAudioFormat().createReaderFor (new juce::MemoryInputStream (sound.flac, false), true));
    if (reader == nullptr || reader->lengthInSamples != sound.frames || (int) reader->numChannels != sound.channels
        || (int) reader->bitsPerSample != sound.bitDepth)
        std::abort();
    return Outcome::accepted;
}

Outcome cloudReply (const std::uint8_t* data, size_t size)
{
    HttpResponse response;
    response.connected = true;
    response.status = 200;
    response.body.append (data, size);
    juce::DynamicObject holder;
    juce::String token;
    if (evaluateReply (response, holder, token) != 200)
        return Outcome::refused;
    if (! holder.hasProperty ("response"))
        std::abort();
    return Outcome::accepted;
}
} // namespace reader_fuzz
