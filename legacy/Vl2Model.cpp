/*
 * Moves the previous generation's document model between memory and its archive, using the same
 * sequence of named binds for loading and for saving. A Vl2DocumentFile gives up the inner
 * document as raw bytes, and a Vl2Document read from those binds its page set-up, its flow list
 * and its resource list in turn. The two lists hold objects of several classes, told apart by the
 * class tables built here. Bind order matters beyond the stored layout, because some defaults are
 * worked out from fields bound just before. Once loaded, resources are looked up by identifier
 * with the two find functions at the end.
 */
#include "legacy/Vl2Model.h"

#include "document/ImageCheck.h"
#include "document/Vl2NotationFlow.h"

#include <algorithm>

//==============================================================================
void Vl2TextStyling::serialize (TwoWayArchive& archive)
{
    // The style is bound through an enum entry that refers to the member, whereas the
    // justification and bullet style are bound as plain integers. Swapping one form for the other
    // would change how the field is archived.
    ArchiveEnumEntry<std::int32_t> styleEntry (textStyle);
    archive.bind ("TextStyle", styleEntry);
    archive.bind ("TextSize", textSize);
    archive.bind ("TextJustification", textJustification);
    archive.bind ("TextBoxWidth", textBoxWidth);
    archive.bind ("TextBoxBorder", textBoxBorder);
    archive.bind ("TextBoxMargin", textBoxMargin);
    archive.bind ("TextColor", textColour);
    archive.bind ("BorderColor", borderColour);
    archive.bind ("BackgroundColor", backgroundColour);
    archive.bind ("BulletStyle", bulletStyle);
}

void Vl2Font::serialize (TwoWayArchive& archive)
{
    archive.bind ("Code", code);

    ArchiveEnumEntry<std::int32_t> styleEntry (style);

    // A font record whose style cannot be bound ends up with style 0, whatever the member held
    // before, and its size and colour are still bound afterwards.
    if (! archive.bind ("Style", styleEntry))
        style = 0;

    archive.bind ("PtSize", pointSize);
    archive.bind ("Color", colour);
}

void Vl2MultipleChoiceItem::serialize (TwoWayArchive& archive)
{
    archive.bind ("text", text);
    archive.bind ("isCorrect", isCorrect);
    archive.bind ("isSelected", isSelected);
    archive.bind ("explanation", explanation);
}

//==============================================================================
void Vl2FlowPageBreak::serialize (TwoWayArchive&) {}

void Vl2FlowLineBreak::serialize (TwoWayArchive& archive)
{
    archive.bind ("SizeX", sizeX);
    archive.bind ("SizeY", sizeY);
}

void Vl2FlowLineSpacer::serialize (TwoWayArchive& archive)
{
    archive.bind ("Height", height);
}

void Vl2ImageFlow::serialize (TwoWayArchive& archive)
{
    archive.bind ("Attachments", attachments);
    archive.bind ("ImageId", imageId);
    archive.bind ("ImageSizeX", imageSizeX);
    archive.bind ("ImageSizeY", imageSizeY);
    // The scale is kept exactly as stored, so it may be zero, negative or not finite, and a
    // missing one stays 0. It is convertVl2ScaleFactor that later counts such values as 1.
    archive.bind ("ScaleFactor", scaleFactor);
    archive.bind ("Justification", justification);
}

void Vl2MultipleChoiceFlow::serialize (TwoWayArchive& archive)
{
    archive.bind ("Attachments", attachments);
    archive.bind ("styling", styling);
    archive.bind ("text", text);
    archive.bind ("itemIndent", itemIndent);
    archive.bind ("points", points);
    archive.bind ("score", score);
    archive.bind ("isGraded", isGraded);

    // The answers are created under their question (the archive restores the word after
    // this object's fields).
    if (archive.isLoading())
        archive.setContextWord (this);

    // The answers have to be bound before the selection mode below, whose default is counted from
    // them.
    archive.bind ("items", items);

    // Null answers stay in the list, so they are tested before use and never count as correct. For
    // example, the entries correct, null, correct give 2 and a default of true, while a single
    // correct answer gives false.
    const auto correct = std::count_if (items.begin(), items.end(),
                                        [] (const auto& item) { return item != nullptr && item->isCorrect; });
    archive.bindWithDefault ("multiSelection", multiSelection, correct >= 2);
    archive.bind ("numColumns", numColumns);
}

void Vl2TextBox::serialize (TwoWayArchive& archive)
{
    archive.bind ("Attachments", attachments);
    archive.bind ("studentCanEdit", studentCanEdit);
    archive.bind ("studentEditID", studentEditId);
    archive.bind ("IsMouseSensitive", isMouseSensitive);
    archive.bind ("Style", style);
    // The plain text and the per-character font records are bound independently; their lengths are
    // not compared here, so code that uses both must not assume that they match.
    archive.bind ("Text", text);
    archive.bind ("AttrText", attributedText);
}

//==============================================================================
void Vl2ImageResource::serialize (TwoWayArchive& archive)
{
    archive.bind ("Uuid", uuid);
    archive.bind ("Comment", comment);
    archive.bind ("Data", data);

    // Saving stops here, since the width and height are derived from the data and are not
    // archived; the values in memory stay as they are.
    if (! archive.isLoading())
        return;

    // Only the size is read here; the pixels are decoded when the converted document draws
    // the picture, at the size it is drawn and charged to that document's open context. A
    // picture refused for its size or for what it would take keeps the size its header
    // claims: the converted document shows it as a box of that size saying why.
    width = height = 0;

    // Data that is absent or not a JPEG picture leaves the size at the 0 by 0 set just above, so
    // loading into a used object cannot keep an earlier picture's size. The null test must come
    // first because the format check dereferences the block.
    if (data == nullptr || identifyPicture (data->getData(), data->getSize()) != PictureFormat::jpeg)
        return;
    const auto header = readPictureHeader (data->getData(), data->getSize());
    width = header.claimedWidth;
    height = header.claimedHeight;
}

void Vl2AudioResource::serialize (TwoWayArchive& archive)
{
    archive.bind ("Uuid", uuid);
    archive.bind ("Comment", comment);
    archive.bind ("SampleRate", sampleRate);
    archive.bind ("BitsPerSample", bitsPerSample);
    archive.bind ("NumChannels", numChannels);
    archive.bind ("NumSamples", numSamples);
    archive.bind ("Data", data);
}

void Vl2VideoResource::serialize (TwoWayArchive& archive)
{
    archive.bind ("Uuid", uuid);
    archive.bind ("Comment", comment);
    archive.bind ("Data", data);
}

juce::String Vl2VideoResource::getUrl() const
{
    // The length is checked before any text is made, so a large block is never converted, and the
    // cast to int below cannot overflow.
    if (data == nullptr || data->getSize() < 1 || data->getSize() > 255)
        return {};

    // The byte count is passed explicitly because the block need not end in a zero byte.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data->getData()), int (data->getSize()));
    return text.startsWith ("http://") || text.startsWith ("https://") ? text : juce::String();
}

//==============================================================================
void Vl2PageGroup::serialize (TwoWayArchive& archive)
{
    archive.bind ("PageSize", pageSize);
    archive.bind ("IsPortrait", isPortrait);
    // The four margins form one group under a single name rather than four separate fields; the
    // fractions and the position below are grouped in pairs the same way.
    archive.bind ("newMargins", archiveValueGroup (margins[0], margins[1], margins[2], margins[3]));
    archive.bind ("ZoomFactor", zoomFactor);
    archive.bind ("WorkspaceFocalFraction", archiveValueGroup (workspaceFocalFraction[0], workspaceFocalFraction[1]));
    archive.bind ("PageFocalFraction", archiveValueGroup (pageFocalFraction[0], pageFocalFraction[1]));
    archive.bind ("FocalPageIndex", focalPageIndex);
    archive.bind ("Layout", layout);
    archive.bind ("PositionInWorkspace", archiveValueGroup (positionInWorkspace[0], positionInWorkspace[1]));

    // The canvases are not part of this model: none are written and the count read is
    // dropped.
    std::int32_t canvases = 0;
    archive.bindWithDefault ("CanvasesCount", canvases, 0);
}

void Vl2FlowList::serialize (TwoWayArchive& archive)
{
    archive.bind ("Objects", polymorphicPointers (objects, vl2FlowClasses()));
}

void Vl2ResourceList::serialize (TwoWayArchive& archive)
{
    archive.bind ("Resources", polymorphicPointers (resources, vl2ResourceClasses()));
}

const ArchiveClassList<Vl2FlowObject>& vl2FlowClasses()
{
    // The table is built on the first call and lives until the program ends, so the reference
    // returned stays valid for callers. Initialisation of a function-local static is also safe
    // when several threads make that first call.
    static const ArchiveClassList<Vl2FlowObject> classes = []
    {
        ArchiveClassList<Vl2FlowObject> c;
        c.add<Vl2FlowLineBreak> (Vl2FlowLineBreak::archiveClassName)
            .add<Vl2FlowLineSpacer> (Vl2FlowLineSpacer::archiveClassName)
            .add<Vl2FlowPageBreak> (Vl2FlowPageBreak::archiveClassName)
            .add<Vl2ImageFlow> (Vl2ImageFlow::archiveClassName)
            .add<Vl2MultipleChoiceFlow> (Vl2MultipleChoiceFlow::archiveClassName)
            .add<Vl2TextBox> (Vl2TextBox::archiveClassName)
            .add<Vl2NotationFlow> (Vl2NotationFlow::archiveClassName);
        return c;
    }();
    return classes;
}

const ArchiveClassList<Vl2Resource>& vl2ResourceClasses()
{
    // Built once on first use, like the flow table; the stored class name is matched against these
    // three entries.
    static const ArchiveClassList<Vl2Resource> classes = []
    {
        ArchiveClassList<Vl2Resource> c;
        c.add<Vl2AudioResource> (Vl2AudioResource::archiveClassName)
            .add<Vl2ImageResource> (Vl2ImageResource::archiveClassName)
            .add<Vl2VideoResource> (Vl2VideoResource::archiveClassName);
        return c;
    }();
    return classes;
}

//==============================================================================
void Vl2Document::serialize (TwoWayArchive& archive)
{
    archive.bind ("Pages", pages);
    archive.bind ("Flows", flows);
    archive.bind ("AssignmentType", assignmentType);
    archive.bind ("AssignmentTime", assignmentTime);
    archive.bind ("IncrementalGrading", incrementalGrading);
    archive.bind ("StudentRole", studentRole);

    // The array reference takes the address of a count, which the compile-time constant gradeCount
    // should not be asked to supply, so its value, 13, is copied into a local. Any change made to
    // that count is dropped when the function returns.
    std::int32_t grades = gradeCount;
    CountedArrayRef distribution (gradeDistribution.data(), &grades);
    archive.bind ("GradeDistribution", distribution);

    // Resources come after the flows, so while the flow objects of a new document are loading,
    // this list is still empty and identifiers cannot be resolved yet.
    archive.bind ("Resources", resources);
    archive.bind ("CodeSignData", codeSignData);
    // This relies on the assignment time having been bound above: with a stored time of 600 and no
    // counter, the counter becomes 600. Moving it earlier would take the time's old value as the
    // default.
    archive.bindWithDefault ("timeCounter", timeCounter, assignmentTime);

    ArchiveEnumEntry<std::int32_t> countingEntry (countingState);
    archive.bind ("countingState", countingEntry);
    archive.bind ("showGrade", showGrade);
}

void Vl2DocumentFile::serialize (TwoWayArchive& archive)
{
    archive.bind ("version", version);
    archive.bind ("metaData", metaData);
    // Only the bytes are bound here. The archive inside them is not parsed, so a successful read
    // of this outer record says nothing about whether the inner document can be read.
    archive.bind ("document", document);
}

//==============================================================================
Vl2Resource* findVl2Resource (const Vl2ResourceList& list, const juce::Uuid& id)
{
    // A linear search in list order, so with duplicate identifiers the earliest entry wins. The
    // list keeps ownership, and the pointer returned is valid only while that entry exists.
    for (const auto& resource : list.resources)
        if (resource != nullptr && resource->uuid == id)
            return resource.get();

    return nullptr;
}

Vl2Resource* findVl2Object (const Vl2Document& document, const juce::Uuid& id)
{
    // The resource list is itself optional, so it is tested before being dereferenced. Although
    // the document is const, the resource found can be modified through the result.
    return document.resources != nullptr ? findVl2Resource (*document.resources, id) : nullptr;
}

