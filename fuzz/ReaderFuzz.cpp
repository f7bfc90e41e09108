#include "ReaderFuzz.h"

#include "ArchiveFuzzInput.h"

#include "analysis/GradeReportPage.h"
#include "primitives/TextRewrite.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/Globals.h"
#include "app/PasswordProtection.h"
#include "app/SettingsFileCheck.h"
#include "document/Document.h"
#include "document/LayoutLock.h"
#include "document/storage/DocumentStorage.h"
#include "layout/AreaFactories.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"
#include "layout/PageAreas.h"
#include "playback/MediaLinks.h"
#include "cloud/CloudProtocol.h"
#include "document/ImageCheck.h"
#include "playback/DroppedFiles.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "music/Music.h"
#include "music/archive/ArchiveXml.h"
#include "primitives/GlyphFont.h"
#include "generators/FourPartTemplate.h"
#include "generators/SATBGeneratorPanel.h"
#include "generators/TemplateCollection.h"
#include "primitives/TextBytes.h"
#include "tools/progression/ProgressionText.h"
#include "support/QuietLayoutView.h"

#include <xercesc/util/PlatformUtils.hpp>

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

// The fonts and link icons of a document's layout and the factory of its scores, loaded once.
struct OpeningResources
{
    OpeningResources()
    {
        const juce::File folder (VELTRANA_RESOURCES_DIR);
        if (! engraving.loadFonts (folder) || fonts.loadFonts (folder).failed() || fonts.loadLinkIcons (folder).failed())
            std::abort();
    }

    modern::EngravingContext engraving;
    TextResourceSet fonts;
    Vl2NotationFactory notations { engraving };
};

OpeningResources& openingResources()
{
    static auto* shared = new OpeningResources;
    return *shared;
}

// Runs layout passes on the calling thread, as the layout thread would, until the engine is
// laid out; false when it is not after many passes (a layout that never ends).
bool layOutCompletely (LayoutEngine& engine)
{
    auto& shared = getLayoutLockShared();
    std::lock_guard g (shared.mutex);
    for (int passes = 0; engine.hasWork(); ++passes)
    {
        if (passes == 100000)
            return false;
        shared.interruptRequested = false;
        engine.runPass();
    }
    shared.interruptRequested = false;
    return true;
}

// A file of the input's bytes, one per process, removed at its end.
struct ScratchFile
{
    explicit ScratchFile (const juce::String& name)
        : folder (juce::File::createTempFile ("-fuzz")), file (folder.getChildFile (name))
    {
        if (! folder.createDirectory())
            std::abort();
    }
    ~ScratchFile() { folder.deleteRecursively(); }

    const juce::File& write (const std::uint8_t* data, size_t size) const
    {
        if (! file.replaceWithData (data, size))
            std::abort();
        return file;
    }

    juce::File folder, file;
};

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
    prim::OpenContext open ("fuzz input", archive.size());
    if (! readMusicGraphArchive (in, music, nullptr, open))
        return Outcome::refused;

    const juce::MemoryBlock once = saveGraph (music);
    menc::Music again (graph::analysisNodeFactory());
    juce::MemoryInputStream reread (once, false);
    prim::OpenContext reopen ("fuzz input saved again", once.getSize());
    if (! readMusicGraphArchive (reread, again, nullptr, reopen) || saveGraph (again) != once)
        std::abort();
    return Outcome::accepted;
}

Outcome notationPayload (const std::uint8_t* data, size_t size)
{
    const archive_fixtures::Bytes payload = archive_fuzz::archiveOf (data, size);
    const NotationArchiveContext context { &engraving(), nullptr };
    Vl2NotationFlow::Ptr flow = new Vl2NotationFlow (engraving(), nullptr);
    juce::MemoryInputStream in (payload.data(), payload.size(), false);
    prim::OpenContext open ("fuzz input", payload.size());
    if (! readNotationPayload (in, *flow, &context, open))
        return Outcome::refused;

    const juce::MemoryBlock once = savePayload (*flow);
    Vl2NotationFlow::Ptr again = new Vl2NotationFlow (engraving(), nullptr);
    juce::MemoryInputStream reread (once, false);
    prim::OpenContext reopen ("fuzz input saved again", once.getSize());
    if (! readNotationPayload (reread, *again, &context, reopen) || savePayload (*again) != once)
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
    prim::OpenContext context ("picture", size);
    const auto decoded = decodePicture (data, size, context);
    if (! decoded.image.isValid())
    {
        if (decoded.problem.isEmpty())
            std::abort();
        return Outcome::refused;
    }
    auto image = decoded.image;
    const auto pixels = (std::uint64_t) image.getWidth() * (std::uint64_t) image.getHeight();
    // Charged what its headers said decoding takes (every pixel at least) and what its
    // decoder did beyond that (scans a walk of the markers does not see), all of it to the
    // file's context, and no more than its bytes may take.
    const auto work = readPictureHeader (data, size).work;
    const auto mayTake = pictureWorkFloor + pictureWorkPerByte * (std::uint64_t) size;
    if (image.getWidth() > maxPictureSide || image.getHeight() > maxPictureSide || pixels > (std::uint64_t) maxPicturePixels
        || work < pixels || decoded.charged < work || decoded.charged > mayTake
        || context.getSpent (prim::OpenContext::Cost::decodedPixels) != decoded.charged
        || decoded.charged > context.getAllowance (prim::OpenContext::Cost::decodedPixels))
        std::abort();
    fitImageWithin (image, DroppedFiles::maxDroppedImageSide);
    const auto jpeg = DroppedFiles::encodeOpaqueJpeg (image);
    prim::OpenContext fitted ("fitted picture", jpeg.getSize());
    const auto again = decodeJpegImage (jpeg.getData(), jpeg.getSize(), fitted);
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

Outcome openedDocument (const std::uint8_t* data, size_t size)
{
    auto& resources = openingResources();
    juce::MemoryInputStream stream (data, size, false);
    if (DocumentStorage::readMagic (stream) != DocumentStorage::q3s1Magic)
        return Outcome::refused;
    DocumentServices services;
    services.notations = &resources.notations;
    Document document (services);
    if (document.loadFromStream (stream, Document::makeOpenContext ("fuzz input", juce::int64 (size))).failed())
        return Outcome::refused;

    QuietLayoutView view (document);
    LayoutEngine engine (&view);
    engine.setTextResources (&resources.fonts);
    {
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (AreaFactory::document (engine, document.getDocumentTree()), document.getGradeReportTree());
    }
    if (! layOutCompletely (engine))
        std::abort();

    // The first page as the view draws it, which decodes the pictures it shows.
    ScopedLayoutLock lock (&engine);
    const AreaBox desk = engine.getRoot()->getBounds();
    const int width = juce::jlimit (1, 900, juce::roundToInt (desk.width()));
    const int height = juce::jlimit (1, 1200, juce::roundToInt (desk.height()));
    juce::Image page (juce::Image::RGB, width, height, true);
    juce::Graphics g (page);
    engine.paint (g, AreaBox::fromBounds (0.0f, 0.0f, (float) width, (float) height));
    return Outcome::accepted;
}

Outcome internetShortcut (const std::uint8_t* data, size_t size)
{
    static const ScratchFile scratch ("link.url");
    const juce::URL link = readInternetShortcut (scratch.write (data, size));
    if (link.isEmpty())
        return Outcome::refused;
    const juce::String text = link.toString (true);
    if (text.containsAnyOf ("\r\n") || (int) text.getNumBytesAsUTF8() > MediaLinks::maxShortcutBytes)
        std::abort();

    // The player's address: one of the services' own hosts, over http or https, and the
    // video's id as one path segment.
    const juce::URL embed = makeVideoEmbedUrl (text);
    if (! embed.isEmpty())
    {
        const auto scheme = embed.getScheme();
        const auto host = embed.getDomain();
        const auto path = embed.getSubPath();
        const bool youTube = host == MediaLinks::youTubeHost && path.startsWith ("embed/");
        const bool vimeo = host == MediaLinks::vimeoPlayerHost && path.startsWith ("video/");
        if ((scheme != "http" && scheme != "https") || ! (youTube || vimeo)
            || path.fromFirstOccurrenceOf ("/", false, false).containsAnyOf ("/?#&="))
            std::abort();
    }
    return Outcome::accepted;
}

namespace
{
// The application's settings and resources, made once over the scratch settings file (the
// framework's message manager and the XML parser are made ready first, as the application's
// start does).
Globals& settingsGlobals (const juce::File& settings)
{
    static Globals* globals = [&settings]
    {
        juce::MessageManager::getInstance();
        xercesc::XMLPlatformUtils::Initialize ("en_US");
        return new Globals (juce::File (VELTRANA_RESOURCES_DIR), nullptr, settings);
    }();
    if (! globals->isUsable())
        std::abort();
    return *globals;
}
} // namespace

Outcome settingsFile (const std::uint8_t* data, size_t size)
{
    static const ScratchFile scratch ("Settings.xml");
    scratch.write (data, size);
    auto& globals = settingsGlobals (scratch.file);
    auto& file = globals.getPropertiesFile();
    // As at start-up: a file the framework's reader could hang on is set aside, then the
    // framework reads what is left into empty properties.
    if (! isReadableSettingsFile (scratch.file))
        setAsideSettingsFile (scratch.file);
    file.clear();
    file.reload();
    const bool read = file.isValidFile() && file.getAllProperties().size() > 0;
    const juce::String stored = file.getValue (settingsKeys::filePassword, {});
    globals.setSignInPassword ({});
    // Loading makes the documents folder the working folder; the next input is found from
    // the one it had.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    globals.loadSettings();
    workingFolder.setAsCurrentWorkingDirectory();

    // Values out of range read as the defaults.
    if (globals.getVideoPlayerPref() < 1 || globals.getVideoPlayerPref() > 3 || globals.getAudioPlayerPref() < 1
        || globals.getAudioPlayerPref() > 3 || globals.getStartupPage() < 0 || globals.getStartupPage() > 2
        || (globals.getAssignmentPanelLocation() != 1 && globals.getAssignmentPanelLocation() != 4))
        std::abort();
    // A stored password text longer than any stored password gives none (its decryption
    // would take time in proportion to its length squared).
    if (globals.getSignInPassword().isNotEmpty() && stored.getNumBytesAsUTF8() > maxStoredPasswordChars)
        std::abort();
    return read ? Outcome::accepted : Outcome::refused;
}

Outcome gradeReport (const std::uint8_t* data, size_t size)
{
    const OutsideXml xml = parseOutsideXml (data, size);
    if (xml.element == nullptr)
        return Outcome::refused;
    const auto tree = juce::ValueTree::fromXml (*xml.element);
    if (! tree.hasType (GradeKeys::gradeReportType))
        return Outcome::refused;

    const GradeReport report (tree);
    const juce::String page = GradeReportPage::makeText (report);
    // Every text of the report is escaped: the page holds no markup but its own. The report's
    // texts are the only way a "<script" or a second "<html" could reach it.
    if (page.containsIgnoreCase ("<script") || page.indexOfIgnoreCase ("<html") != page.lastIndexOfIgnoreCase ("<html")
        || ! page.trimEnd().endsWith ("</html>"))
        std::abort();
    const juce::String windows = prim::withWindowsLineEnds (page);
    // Each line feed that no carriage return precedes gains one; none is left alone.
    int lines = 0;
    for (auto p = page.getCharPointer(), previous = p; ! p.isEmpty(); previous = p++)
        lines += *p == '\n' && (p == page.getCharPointer() || *previous != '\r') ? 1 : 0;
    if (windows.length() != page.length() + lines || windows.replace ("\r\n", "").containsChar ('\n'))
        std::abort();
    return Outcome::accepted;
}
} // namespace reader_fuzz
