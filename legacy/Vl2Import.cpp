#include "legacy/Vl2Import.h"

#include "analysis/GradeData.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/Vl2NotationFlow.h"
#include "document/storage/DocumentStorage.h"
#include "legacy/Vl2Archive.h"
#include "primitives/OpenCosts.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace K = DocumentKeys;

const char* const vl2ImportFailure = "Could not load Veltrana2 document.";

//==============================================================================
namespace
{
std::uint8_t channelByte (float value)
{
    if (! (value > 0.0f)) // below 0 and not a number
        return 0;

    return value >= 1.0f ? 255 : static_cast<std::uint8_t> (value * 255.0f);
}

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
bool isScalarValue (std::uint32_t code) noexcept
{
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// Control characters other than line feed and tab, and carriage returns, are dropped.
bool isKeptCharacter (std::uint32_t code) noexcept
{
    return isScalarValue (code) && (code >= 32 || code == 10 || code == 9);
}

void setStyleBits (juce::ValueTree glyph, std::int32_t style)
{
    GlyphElement::setBold (glyph, style == 2 || style == 3, nullptr);
    GlyphElement::setItalic (glyph, style == 1 || style == 3, nullptr);
}

void appendTree (DocumentBuffer& buffer, const juce::ValueTree& tree)
{
    buffer.emplace_back (std::make_unique<DocumentBufferElement> (tree, true));
}

void appendTerminator (DocumentBuffer& buffer)
{
    buffer.emplace_back (std::make_unique<DocumentBufferElement> (K::glyphType));
}

DocumentBuffer& documentBuffer (Document& document)
{
    return *document.getDocumentBuffer (true);
}

// Each kept character becomes a glyph tree: the characters are charged to the file's open
// context before any tree is made. False, making nothing, when the context refuses them (its
// problem then says why: a picture past the allowance does not stop the conversion, and is
// not the file's problem).
bool chargeCharacters (prim::OpenContext& open, std::uint64_t count, const char* what)
{
    return count == 0
           || open.charge (prim::OpenContext::Cost::characters, count, [what] { return std::string (what); });
}

// Something the conversion made from an old object, charged as it is made: objects, and the
// memory they hold. The kind that cannot pay is the one refused; a refusal charges neither,
// and its words are kept for the failure of the conversion.
bool chargeMade (prim::OpenContext& open, std::uint64_t objects, std::uint64_t memory, const char* what)
{
    return open.chargeMade (objects, memory, [what] { return std::string (what); });
}

// The same for things of a kind of the table of costs.
bool chargeMade (prim::OpenContext& open, const prim::costs::Made& made, const char* what)
{
    return chargeMade (open, made.objects, made.memory, what);
}

// A tree made from the grade data, charged as it is made: one object, and the memory it
// holds (gradeTreeBytes).
bool chargeGradeTree (prim::OpenContext& open, const juce::ValueTree& made)
{
    const char* what = made.hasType (GradeKeys::gradeReportAssessmentType) ? "an assessment of the grade report"
                       : made.hasType (GradeKeys::gradeReportItemType)     ? "an item of an assessment of the grade report"
                                                                            : "a deduction of an item of the grade report";
    return chargeMade (open, 1, gradeTreeBytes (made), what);
}

std::uint64_t countKept (const juce::String& text)
{
    std::uint64_t kept = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (isKeptCharacter (static_cast<std::uint32_t> (p.getAndAdvance())))
            ++kept;

    return kept;
}

// The glyphs of a question or an answer: one per kept character, then the terminator.
// False, filling nothing, when the file's open context refuses the characters.
bool fillPlainText (DocumentBuffer& buffer, const juce::String& text, const Vl2TextStyling& styling,
                    prim::OpenContext& open)
{
    if (! chargeCharacters (open, countKept (text), "the text of a question"))
        return false;

    const auto colour = makeColourFromFloats (styling.textColour);
    const auto backColour = makeColourFromFloats (styling.backgroundColour);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto code = static_cast<std::uint32_t> (p.getAndAdvance());

        if (! isKeptCharacter (code))
            continue;

        auto glyph = makeGlyphTree();
        Glyph::setCharacter (glyph, static_cast<juce::juce_wchar> (code), nullptr);
        GlyphElement::setFontSize (glyph, styling.textSize, nullptr);
        setStyleBits (glyph, styling.textStyle);
        GlyphElement::setColor (glyph, colour, nullptr);
        GlyphElement::setBackColor (glyph, backColour, nullptr);
        appendTree (buffer, glyph);
    }

    appendTerminator (buffer);
    return true;
}

// Whether every score of the flow list loaded its music intact.
bool scoresAreIntact (const Vl2Document& old)
{
    if (old.flows == nullptr)
        return true;

    for (const auto& object : old.flows->objects)
        if (const auto* notation = dynamic_cast<const Vl2NotationFlow*> (object.get()))
            if (notation->musicLoadFailed)
                return false;

    return true;
}

double finiteNumber (const juce::XmlElement* element, const char* attribute)
{
    if (element == nullptr)
        return 0.0;

    const auto value = element->getDoubleAttribute (attribute, 0.0);
    return std::isfinite (value) ? value : 0.0;
}

const juce::XmlElement* childAt (const juce::XmlElement* element, const char* first, const char* second = nullptr)
{
    if (element == nullptr)
        return nullptr;

    const auto* child = element->getChildByName (first);
    return second == nullptr || child == nullptr ? child : child->getChildByName (second);
}

// The "AudioResource" of an old sound in the document's resources; its id. The sound's bytes
// move to it (the old model no longer holds them).
juce::String addAudioResource (Vl2AudioResource& audio, Document& document)
{
    auto resource = ResourceElement::makeAudioResource();
    ResourceElement::setComment (resource, audio.comment);
    AudioResourceElement::setSampleRate (resource, audio.sampleRate);
    AudioResourceElement::setBitDepth (resource, audio.bitsPerSample);
    AudioResourceElement::setNumChannels (resource, audio.numChannels);
    AudioResourceElement::setNumSamples (resource, static_cast<juce::int64> (audio.numSamples));

    juce::MemoryBlock samples;

    if (audio.data != nullptr)
        samples.swapWith (*audio.data);

    AudioResourceElement::setMemoryBlock (resource, samples);
    ElementTree::appendChild (document.getResourceManagerTree(), resource);
    return resource[K::id].toString();
}

juce::ValueTree embeddedAudioLink (const juce::String& resourceId)
{
    auto link = ElementTree::make (K::embeddedAudioType);
    link.setProperty (K::id, resourceId, nullptr);
    return link;
}

juce::ValueTree videoLink (const Vl2VideoResource& video)
{
    auto link = StreamingLinkElement::makeVideoLink();
    link.setProperty (K::url, video.getUrl(), nullptr);
    return link;
}

// The attachments of the flow objects of one import, and the index of the old resources
// through which they and the image flows are found (made once: many flows naming resources
// missing from a long list would otherwise each go through the whole list). An old file may
// name one resource any number of times: each sound becomes one "AudioResource" however
// often it is named, and the icons of one element are gathered and given to it at once
// (adding them one at a time copies its list of ids for each). Each icon is charged to the
// file's open context as it is made; once the context has refused a charge nothing more is
// made and the import refuses the file.
class AttachmentImport : public Vl2AttachmentLookup
{
public:
    AttachmentImport (Vl2Document& oldDocument, Document& target) : old (oldDocument), document (target) {}

    // Imports the flow's attachments into the element; false when the context refused them.
    bool importFor (const Vl2FlowObject& flow, const juce::ValueTree& elementTree)
    {
        if (flow.attachments.empty())
            return true;

        element = elementTree;
        icons.clearQuick();
        flow.importVl2Attachments (*this, document, elementTree);

        if (! icons.isEmpty())
        {
            juce::Array<juce::var> ids;

            if (const auto* existing = element.getProperty (K::marginIcons).getArray())
                ids = *existing;

            ids.addArray (icons);
            element.setProperty (K::marginIcons, ids, nullptr);
        }

        element = {};
        return ! document.getOpenContext().wasRefused();
    }

    Vl2Resource* findResource (const juce::Uuid& id) override
    {
        if (! indexed)
        {
            indexed = true;

            if (old.resources != nullptr)
                for (const auto& resource : old.resources->resources)
                    if (resource != nullptr)
                        index.emplace (resource->uuid, resource.get()); // the first of an id wins
        }

        const auto found = index.find (id);
        return found != index.end() ? found->second : nullptr;
    }

    void importResource (Vl2Resource& resource, Document&, const juce::ValueTree&) override
    {
        if (document.getOpenContext().wasRefused())
            return;

        juce::ValueTree link;

        if (auto* audio = dynamic_cast<Vl2AudioResource*> (&resource))
        {
            auto& id = audioIds[audio];

            if (id.isEmpty())
            {
                if (! ::chargeMade (document.getOpenContext(), prim::costs::attachmentSound, "the sound of an attachment"))
                    return;

                id = addAudioResource (*audio, document);
            }

            link = embeddedAudioLink (id);
        }
        else if (auto* video = dynamic_cast<Vl2VideoResource*> (&resource))
            link = videoLink (*video);
        else
            return; // an image attached to a flow imports nothing

        // The icon and its link, and the memory they take: the old list names an attachment
        // in 16 bytes that compress to nothing, and each name becomes an icon of its own.
        if (! ::chargeMade (document.getOpenContext(), prim::costs::attachmentIcon, "the margin icon of an attachment"))
            return;

        auto icon = MarginIconElement::make();
        MarginIconElement::setClickData (icon, link);
        icons.add (MarginIconElement::getAttachmentID (icon));
        Element::getLeftMarginTree (document.getDocumentTree()).appendChild (icon, nullptr);
    }

private:
    Vl2Document& old;
    Document& document;
    bool indexed = false;
    std::map<juce::Uuid, Vl2Resource*> index;
    std::map<const Vl2AudioResource*, juce::String> audioIds;
    juce::ValueTree element;
    juce::Array<juce::var> icons;
};
} // namespace

//==============================================================================
juce::Colour makeColourFromFloats (float red, float green, float blue, float alpha)
{
    const auto a = channelByte (alpha);

    if (a == 0)
        return juce::Colour (std::uint8_t (255), std::uint8_t (255), std::uint8_t (255), std::uint8_t (0));

    return juce::Colour (channelByte (red), channelByte (green), channelByte (blue), a);
}

juce::Colour makeColourFromFloats (const ColourRGBA& colour)
{
    return makeColourFromFloats (colour.red, colour.green, colour.blue, colour.alpha);
}

int convertVl2Justification (int oldJustification)
{
    switch (oldJustification)
    {
        case 1: return 2;
        case 2: return 1;
        default: return oldJustification;
    }
}

float convertVl2ScaleFactor (double oldScale)
{
    const auto scale = static_cast<float> (oldScale);
    return std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
}

//==============================================================================
bool importVl2NotationFlow (std::unique_ptr<Vl2FlowObject>& entry, Vl2Document&, Document& document)
{
    auto* notation = dynamic_cast<Vl2NotationFlow*> (entry.get());

    if (notation == nullptr)
        return false;

    // The list lets go first: from here on the element alone owns the score.
    entry.release();
    Vl2NotationFlow::Ptr owned (notation);

    auto tree = NotationElement::make();
    document.setNotation (tree, owned, nullptr);
    appendTree (documentBuffer (document), tree);
    return true;
}

namespace
{
// False, with the refusal's words, when a node of the converted document would hold more
// children or properties than a stored document can count: "<holder> holds N <what>". Such
// a document is refused when it is converted, not at its first save.
bool fitsInStorage (prim::OpenContext& open, size_t count, const char* holder, const char* what)
{
    if (count <= DocumentStorage::maximumStoredCount)
        return true;

    return open.refuse (std::string (holder) + " holds " + std::to_string (count) + " " + what + ", more than the "
                        + std::to_string (DocumentStorage::maximumStoredCount) + " a document can store");
}
} // namespace

bool importVl2MultipleChoice (const Vl2MultipleChoiceFlow& flow, Vl2Document&, Document& document)
{
    auto question = MultipleChoiceElement::make();
    auto answers = MultipleChoice::getAnswersTree (question);

    for (const auto& item : flow.items)
    {
        if (item == nullptr)
            continue;

        // The answer's tree, its glyph buffer and the buffer's terminator.
        if (! chargeMade (document.getOpenContext(), prim::costs::convertedAnswer, "an answer of a question"))
            return false;

        auto answer = MultipleChoiceAnswerElement::make();

        if (! fillPlainText (*Element::getOrCreateAnswerBuffer (answer, true), item->text, flow.styling,
                             document.getOpenContext()))
            return false;

        MultipleChoiceAnswerElement::setIsCorrect (answer, item->isCorrect, nullptr);
        MultipleChoiceAnswer::setSelected (answer, item->isSelected, nullptr);
        ElementTree::appendChild (answers, answer);
    }

    // Counted once made, within what the file paid for: more answers than a file may take are
    // refused as they are made, above.
    if (! fitsInStorage (document.getOpenContext(), (size_t) answers.getNumChildren(), "a question", "answers"))
        return false;

    if (! fillPlainText (*Element::getOrCreateBuffer (question, true), flow.text, flow.styling,
                         document.getOpenContext()))
        return false;

    question.setProperty (K::pointsAllowed, std::isfinite (flow.points) ? flow.points : 0.0, nullptr);
    MultipleChoiceElement::setMultipleCorrect (question, flow.multiSelection, nullptr);
    MultipleChoiceElement::setColumnsPerLine (question, flow.numColumns, nullptr);
    appendTree (documentBuffer (document), question);
    return true;
}

bool importVl2TextBox (const Vl2TextBox& flow, Vl2Document&, Document& document)
{
    auto box = TextBoxElement::make();
    TextBoxElement::setStudentCanEdit (box, flow.studentCanEdit, nullptr);
    auto& glyphs = *Element::getOrCreateTextBoxBuffer (box, true);

    const auto justification = convertVl2Justification (flow.style.textJustification);
    const auto backColour = makeColourFromFloats (flow.style.backgroundColour);

    // Every character is charged before any glyph is made (those dropped below included:
    // they cost the pass over them).
    if (! chargeCharacters (document.getOpenContext(), flow.attributedText.size(), "the text of a text box"))
        return false;

    for (const auto& character : flow.attributedText)
    {
        auto code = character.code;
        int font = 0;

        if (code >= 0xE000 && code <= 0xF3FF)
            font = 2;
        else if (code >= 0xF801 && code <= 0xF807)
        {
            font = 3;
            code -= 0xF7D0;
        }

        if (! isKeptCharacter (code))
            continue;

        auto glyph = makeGlyphTree();
        Glyph::setCharacter (glyph, static_cast<juce::juce_wchar> (code), nullptr);
        GlyphElement::setFont (glyph, font, nullptr);
        GlyphElement::setFontSize (glyph, character.pointSize, nullptr);
        setStyleBits (glyph, character.style);
        GlyphElement::setJustification (glyph, justification, nullptr);
        GlyphElement::setColor (glyph, makeColourFromFloats (character.colour), nullptr);
        GlyphElement::setBackColor (glyph, backColour, nullptr);
        appendTree (glyphs, glyph);
    }

    appendTerminator (glyphs);
    appendTree (documentBuffer (document), box);
    return true;
}

bool importVl2LineBreak (const Vl2FlowLineBreak&, Vl2Document&, Document& document)
{
    appendTree (documentBuffer (document), LineBreakElement::make());
    return true;
}

bool importVl2PageBreak (const Vl2FlowPageBreak&, Vl2Document&, Document& document)
{
    appendTree (documentBuffer (document), PageBreakElement::make());
    return true;
}

namespace
{
size_t hashOfBytes (const void* data, size_t size)
{
    return std::hash<std::string_view>() (std::string_view (static_cast<const char*> (data), size));
}

// Whether the resource tree holds exactly these bytes and this comment.
bool holdsSameImage (const juce::ValueTree& resource, const juce::MemoryBlock* bytes, const juce::String& comment)
{
    if (resource.getProperty (K::comment).toString() != comment)
        return false;
    const auto* held = Resource::getMemoryBlock (resource);
    const size_t heldSize = held != nullptr ? held->getSize() : 0, size = bytes != nullptr ? bytes->getSize() : 0;
    return heldSize == size && (size == 0 || std::memcmp (held->getData(), bytes->getData(), size) == 0);
}

// The resource trees an import made: for the ids of its image map, found without going
// through the document's resources (many flows of many pictures would otherwise each do so),
// and by the hash of their bytes.
struct MadeImages
{
    std::map<juce::Uuid, juce::ValueTree> byId;
    std::unordered_multimap<size_t, juce::ValueTree> byBytes;
};

// The image resource this import already made of the same bytes and comment; invalid when none.
juce::ValueTree findSameImage (const MadeImages& made, const juce::MemoryBlock* bytes, const juce::String& comment,
                               size_t hash)
{
    for (auto [same, end] = made.byBytes.equal_range (hash); same != end; ++same)
        if (holdsSameImage (same->second, bytes, comment))
            return same->second;
    return {};
}

// The image flow's conversion, finding old resources with find and the trees it made in made. The older format stores a copy of a picture for every place that shows
// it (a school's logo on every page, each copy its own resource): copies of the same bytes
// and comment become one resource, so that the document converted is saved at about the
// size of the file it came from.
bool importImageFlow (const Vl2ImageFlow& flow, Document& document, Vl2ImageMap& images,
                      const std::function<Vl2Resource* (const juce::Uuid&)>& find, MadeImages& made)
{
    const auto key = flow.imageId.toString();
    auto manager = document.getResourceManagerTree();
    juce::ValueTree resource;

    if (auto found = images.find (key); found != images.end())
    {
        if (auto tree = made.byId.find (found->second); tree != made.byId.end())
            resource = tree->second;
    }

    if (! resource.isValid())
    {
        auto* image = dynamic_cast<Vl2ImageResource*> (find (flow.imageId));

        if (image == nullptr)
            return false; // nothing to show: the flow is left out with its attachments

        juce::MemoryBlock bytes;
        const auto hash = image->data != nullptr ? hashOfBytes (image->data->getData(), image->data->getSize())
                                                 : hashOfBytes (nullptr, 0);
        resource = findSameImage (made, image->data.get(), image->comment, hash);

        if (resource.isValid())
        {
            // A copy of a picture converted before: the old model lets go of it at once.
            image->data.reset();
        }
        else
        {
            resource = ResourceElement::makeImageResource();
            const auto id = Resource::getId (resource);
            ResourceElement::setComment (resource, image->comment);
            ImageResourceElement::setImageWidth (resource, image->width);
            ImageResourceElement::setImageHeight (resource, image->height);

            // The bytes move to the new resource: the old model holds them no longer (every
            // later flow of this image finds the new resource through the map), so that the
            // conversion holds each picture's bytes no more often than the document it makes.
            if (image->data != nullptr)
                bytes.swapWith (*image->data);

            document.cacheImage (id, bytes);
            ImageResourceElement::setMemoryBlock (resource, bytes);
            ElementTree::appendChild (manager, resource);

            made.byId[id] = resource;
            made.byBytes.emplace (hash, resource);
        }

        images[key] = Resource::getId (resource);
    }

    const auto page = document.getDocumentTree().getOrCreateChildWithName (K::pageType, nullptr);
    const auto scale = PageSetup::getFitScale (page, (float) ImageResourceElement::getImageWidth (resource),
                                               (float) ImageResourceElement::getImageHeight (resource),
                                               convertVl2ScaleFactor (flow.scaleFactor));

    auto tree = ImageElement::make();
    ImageElement::setResourceHash (tree, Resource::getId (resource), nullptr);
    ImageElement::setScaleFactor (tree, scale, nullptr);
    ImageElement::setJustification (tree, convertVl2Justification (flow.justification), nullptr);
    appendTree (documentBuffer (document), tree);
    return true;
}

} // namespace

//==============================================================================
const juce::XmlElement* getVl2AssignmentKind (const Vl2Document& old)
{
    const auto* root = old.codeSignData.get();

    if (root == nullptr)
        return nullptr;

    const auto type = root->getStringAttribute ("type");
    return type.equalsIgnoreCase ("course-assignment") || type.equalsIgnoreCase ("public-assignment") ? root : nullptr;
}

const juce::XmlElement* hasVl2GradeData (const Vl2Document& old)
{
    return childAt (getVl2AssignmentKind (old), "gradereport");
}

namespace
{
bool treeFitsInStorage (prim::OpenContext& open, const juce::ValueTree& tree)
{
    if (! fitsInStorage (open, (size_t) tree.getNumChildren(), "a part of the grade report", "parts")
        || ! fitsInStorage (open, (size_t) tree.getNumProperties(), "a part of the grade report", "values"))
        return false;

    for (const auto& child : tree)
        if (! treeFitsInStorage (open, child))
            return false;

    return true;
}

} // namespace

bool importVl2GradeData (const juce::XmlElement& gradeData, const Vl2Document&, Document& document)
{
    const auto* assignment = gradeData.getChildByName ("assignment");
    const auto* gradeReport = gradeData.getChildByName ("gradereport");
    const auto* dateSummary = childAt (gradeReport, "date", "summary");
    const auto* gradeSummary = childAt (gradeReport, "grade", "summary");

    // Each assessment becomes a tree of its own, with one child for each of its items (and
    // theirs): every tree is charged to the file's open context as it is made, and a refusal
    // leaves the grade report as it was.
    std::vector<juce::ValueTree> items;
    auto& open = document.getOpenContext();
    const GradeReport::TreeCharge charge = [&open] (const juce::ValueTree& made) { return chargeGradeTree (open, made); };

    if (const auto* assessments = childAt (gradeReport, "assessments"))
    {
        for (const auto* assessment : assessments->getChildIterator())
        {
            auto item = GradeReport::parse (*assessment, charge).getTree();

            if (! item.isValid() || ! treeFitsInStorage (open, item))
                return false;

            items.push_back (std::move (item));
        }
    }

    // A grade report a document cannot store is refused here, not when the converted document
    // is first saved (each tree is charged as it is made, so the count is reached only within
    // what the file may take).
    if (! fitsInStorage (open, items.size(), "the grade report", "assessments"))
        return false;

    GradeReport report (document.getGradeReportTree());
    auto tree = report.getTree();

    report.setFormat ("Vl2");
    report.setTitle (assignment != nullptr ? assignment->getStringAttribute ("title") : juce::String());
    tree.setProperty (GradeKeys::vl2date, dateSummary != nullptr ? dateSummary->getAllSubText() : juce::String(), nullptr);
    report.setPointsPossible ((float) finiteNumber (gradeSummary, "points-possible"));
    report.setPointsAchieved ((float) finiteNumber (gradeSummary, "points-achieved"));
    report.setPercentCorrect ((float) finiteNumber (gradeSummary, "percent-correct"));
    report.setLetterGrade (gradeSummary != nullptr ? gradeSummary->getAllSubText() : juce::String());

    for (auto& item : items)
        ElementTree::appendChild (tree, item);

    return true;
}

//==============================================================================
juce::Result importVl2Document (Document& document, juce::InputStream& stream,
                                const modern::EngravingContext& engraving, std::shared_ptr<prim::OpenContext> open)
{
    jassert (open != nullptr);
    document.setOpenContext (open);

    // The failure names the open context's refusal when there was one, else the archive's
    // reason when it knows one.
    std::string archiveProblem;
    const auto failure = [&open, &archiveProblem]
    {
        auto problem = juce::String (open->getProblem());

        if (problem.isEmpty())
            problem = juce::String (archiveProblem);

        if (problem.isEmpty())
            return juce::Result::fail (vl2ImportFailure);

        return juce::Result::fail (juce::String (vl2ImportFailure) + " " + problem.substring (0, 1).toUpperCase()
                                   + problem.substring (1) + ".");
    };

    Vl2DocumentFile file;

    if (! readVl2DocumentFile (stream, file, nullptr, *open, &archiveProblem))
        return failure();

    Vl2Document old;
    NotationArchiveContext context { &engraving, &document.getDocumentProxy() };
    juce::MemoryInputStream inner (file.document, false);

    // A score whose music failed its checks would come in empty: the file is refused, as a
    // current document holding such a score is. The document inside is part of the same
    // file: it is read with the same open context.
    if (! readVl2Document (inner, old, &context, *open, &archiveProblem) || ! scoresAreIntact (old))
        return failure();

    if (file.hasMetaData() != nullptr)
        old.codeSignData = file.getMetaData();

    Vl2ImageMap images;
    MadeImages madeImages;
    AttachmentImport attachments (old, document);
    auto& buffer = documentBuffer (document);

    if (old.flows != nullptr)
    {
        for (auto& entry : old.flows->objects)
        {
            if (entry == nullptr)
                continue;

            // A score leaves the list when it is converted; its element keeps it alive.
            Vl2FlowObject* object = entry.get();
            bool appended = false;
            // Whether the open context refused what the conversion makes. A picture past the
            // file's allowance is not such a refusal: it keeps its place in the document and
            // says why it is not shown, and the rest of the document opens.
            bool refused = false;

            if (dynamic_cast<Vl2NotationFlow*> (entry.get()) != nullptr)
                appended = importVl2NotationFlow (entry, old, document);
            else if (auto* question = dynamic_cast<Vl2MultipleChoiceFlow*> (entry.get()))
                refused = ! (appended = importVl2MultipleChoice (*question, old, document));
            else if (auto* box = dynamic_cast<Vl2TextBox*> (entry.get()))
                refused = ! (appended = importVl2TextBox (*box, old, document));
            else if (auto* lineBreak = dynamic_cast<Vl2FlowLineBreak*> (entry.get()))
                appended = importVl2LineBreak (*lineBreak, old, document);
            else if (auto* pageBreak = dynamic_cast<Vl2FlowPageBreak*> (entry.get()))
                appended = importVl2PageBreak (*pageBreak, old, document);
            else if (auto* image = dynamic_cast<Vl2ImageFlow*> (entry.get()))
                appended = importImageFlow (
                    *image, document, images, [&attachments] (const juce::Uuid& id) { return attachments.findResource (id); },
                    madeImages);

            // The element just appended is charged as made: an old object of a few bytes
            // becomes an element of its own.
            if (! refused && appended)
                refused = ! chargeMade (document.getOpenContext(), prim::costs::convertedElement, "an element of the document");

            if (! refused && appended && buffer.size() > 0)
                refused = ! attachments.importFor (*object, buffer.getElementTree ((int) buffer.size() - 1));

            // A conversion the open context refused refuses the file.
            if (refused)
            {
                buffer.clear();
                return failure();
            }
        }
    }

    if (old.codeSignData != nullptr && hasVl2GradeData (old) != nullptr
        && ! importVl2GradeData (*old.codeSignData, old, document))
    {
        buffer.clear();
        return failure();
    }

    appendTerminator (buffer);
    document.setNeedsFileChoice (true);
    return juce::Result::ok();
}

juce::Result Vl2DocumentImport::importDocument (Document& document, juce::InputStream& stream,
                                               std::shared_ptr<prim::OpenContext> open)
{
    const auto* context = engraving != nullptr ? engraving() : nullptr;

    if (context == nullptr)
        return juce::Result::fail (vl2ImportFailure);

    return importVl2Document (document, stream, *context, std::move (open));
}
