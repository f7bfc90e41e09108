/*
 * Checks the static helpers that create, read and change the document's ValueTree nodes, using
 * bare trees without a Document. The helpers take the tree as an argument, so the state lies in
 * its properties and children, under the names in DocumentKeys. The tests therefore often look
 * twice: through the getter, and at the raw property to see which kind of value was stored.
 * Setters that take an undo manager are also run with nullptr, which makes a change that cannot be
 * undone. Comparing two trees asks whether they are the same node, not whether their content is
 * equal.
 */
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "analysis/GradeData.h"
#include "primitives/ElementStyle.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace K = DocumentKeys;

namespace
{
// Widens the unsigned value to 64 bits, so opaque black, 0xFF000000, stays 4278190080 and does not
// turn negative as it would in a signed 32-bit number.
juce::var argb (juce::Colour c)
{
    return static_cast<juce::int64> (c.getARGB());
}

// Builds the expected side of a row from a literal. It has to widen in the same way as the
// overload for colours, or equal colours would differ as numbers.
juce::var argb (juce::uint32 value)
{
    return static_cast<juce::int64> (value);
}

// Capitals, dashes and braces are refused. The length test is also what rejects an empty text,
// since containsOnly() accepts one.
bool isElementId (const juce::String& id)
{
    return id.length() == 32 && id.containsOnly ("0123456789abcdef");
}

// Counts property changes only. Two instances on one tree show which listener a setter left out.
class CountingTreeListener : public juce::ValueTree::Listener
{
public:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (ElementTrees, TypesPropertiesAndDefaultsOfBareTrees)
{
    const auto glyph = makeGlyphTree();
    // Types without a maker in this test are built straight from their type name, which gives the
    // same kind of bare tree.
    const juce::ValueTree page (K::pageType);
    const auto image = ImageElement::make();
    const auto question = MultipleChoiceElement::make();
    const auto answer = MultipleChoiceAnswerElement::make();
    const auto textBox = TextBoxElement::make();
    const juce::ValueTree icon (K::marginIconType);
    const juce::ValueTree headerFooter (K::headerFooterType);
    const juce::ValueTree imageResource (K::imageResourceType);
    const auto assignment = AssignmentData::make();
    const juce::ValueTree user ("UserData");

    struct Row
    {
        const char* what;
        juce::ValueTree tree;
        const char* type;
        // Called in the loop below, not while the table is built. The lambdas hold references to
        // the trees above, which must live as long as the table.
        std::function<juce::var()> read;
        juce::var expected;
    };

    const Row rows[] = {
        { "glyph fontSize", glyph, "glyph", [&] { return juce::var (Element::getFontSize (glyph)); }, 12.0 },
        { "glyph color", glyph, "glyph", [&] { return argb (Element::getTextColor (glyph)); }, argb (0xFF000000u) },
        { "glyph backColor", glyph, "glyph", [&] { return argb (Element::getBackColor (glyph)); }, argb (0x00FFFFFFu) },
        { "glyph justification", glyph, "glyph", [&] { return juce::var (Element::getJustification (glyph)); }, 0 },
        { "glyph font", glyph, "glyph", [&] { return juce::var (GlyphElement::getFont (glyph)); }, 0 },
        { "glyph bold", glyph, "glyph", [&] { return juce::var (GlyphElement::isBold (glyph)); }, false },
        { "glyph italic", glyph, "glyph", [&] { return juce::var (GlyphElement::isItalic (glyph)); }, false },
        { "glyph character", glyph, "glyph", [&] { return juce::var (DocumentBufferElement::getCharacter (glyph)); }, 10 },
        { "page pageWidth", page, "page", [&] { return juce::var (PageSetup::getPageWidth (page)); }, 8.5 },
        { "page pageHeight", page, "page", [&] { return juce::var (PageSetup::getPageHeight (page)); }, 11.0 },
        { "page pageWHUnit", page, "page", [&] { return juce::var (PageSetup::getPageUnit (page)); }, 0 },
        { "page leftMarginWidth", page, "page", [&] { return juce::var (PageSetup::getLeftMargin (page)); }, 1.0 },
        { "page rightMarginWidth", page, "page", [&] { return juce::var (PageSetup::getRightMargin (page)); }, 1.0 },
        { "page topMarginHeight", page, "page", [&] { return juce::var (PageSetup::getTopMargin (page)); }, 1.0 },
        { "page bottomMarginHeight", page, "page", [&] { return juce::var (PageSetup::getBottomMargin (page)); }, 1.0 },
        { "page pageMarginWHUnit", page, "page", [&] { return juce::var (PageSetup::getMarginUnit (page)); }, 0 },
        { "page layout", page, "page", [&] { return juce::var (Element::getLayout (page)); }, 1 },
        { "page backgroundColor", page, "page", [&] { return argb (PageSetup::getBackgroundColor (page)); }, argb (0xFFEBFAFAu) },
        { "page borderColor", page, "page", [&] { return argb (Element::getBorderColor (page)); }, argb (0xFFD3D3D3u) },
        { "page color", page, "page", [&] { return argb (Element::getColor (page)); }, argb (0xFFFFFFFFu) },
        { "vl2image scaleFactor", image, "vl2image", [&] { return juce::var (ImageElement::getScaleFactor (image)); }, 1.0 },
        { "vl2image justification", image, "vl2image", [&] { return juce::var (Element::getJustification (image)); }, 0 },
        { "vl2image resourceHash", image, "vl2image", [&] { return juce::var (ImageElement::getResourceHash (image).isNull()); }, true },
        { "MultipleChoice pointsAllowed", question, "MultipleChoice", [&] { return juce::var (MultipleChoice::getPointsAllowed (question)); }, 0.0 },
        { "MultipleChoice multipleCorrect", question, "MultipleChoice", [&] { return juce::var (MultipleChoice::isMultipleCorrect (question)); }, false },
        { "MultipleChoice columnsPerLine", question, "MultipleChoice", [&] { return juce::var (Element::getColumnsPerLine (question)); }, 1 },
        { "MultipleChoice scoreAchieved", question, "MultipleChoice", [&] { return juce::var (getMultipleChoiceScoreAchieved (question)); }, 0.0 },
        { "MultipleChoiceAnswer isCorrect", answer, "MultipleChoiceAnswer", [&] { return juce::var (MultipleChoiceAnswer::isCorrect (answer)); }, false },
        { "MultipleChoiceAnswer isSelected", answer, "MultipleChoiceAnswer", [&] { return juce::var (MultipleChoiceAnswer::isSelected (answer)); }, false },
        { "vl2textBox studentCanEdit", textBox, "vl2textBox", [&] { return juce::var (TextBoxElement::getStudentCanEdit (textBox)); }, false },
        { "marginIcon yAdjustment", icon, "marginIcon", [&] { return juce::var (Element::getYAdjustment (icon)); }, 0.0 },
        { "headerFooter y", headerFooter, "headerFooter", [&] { return juce::var (Element::getY (headerFooter)); }, 0.0 },
        { "ImageResource imageWidth", imageResource, "ImageResource", [&] { return juce::var (ImageResourceElement::getImageWidth (imageResource)); }, 0 },
        { "ImageResource imageHeight", imageResource, "ImageResource", [&] { return juce::var (ImageResourceElement::getImageHeight (imageResource)); }, 0 },
        { "ImageResource memorySize", imageResource, "ImageResource", [&] { return juce::var (Resource::getMemorySize (imageResource)); }, juce::int64 (0) },
        { "AssignmentData title", assignment, "AssignmentData", [&] { return juce::var (AssignmentData::getTitle (assignment)); }, "" },
        { "AssignmentData assigndate", assignment, "AssignmentData", [&] { return juce::var (AssignmentData::getAssignDate (assignment).toMilliseconds()); }, juce::int64 (0) },
        { "UserData permissions", user, "UserData", [&] { return juce::var (UserData::getPermissions (user)); }, 0 },
        { "UserData teacher", user, "UserData", [&] { return juce::var (UserData::hasTeacherPermissions (user)); }, false },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.tree.getType().toString(), row.type) << row.what;
        // A default has to come from the getter and not from a stored property. Since many rows
        // share a tree, this also fails if the getter of an earlier row wrote its default into it.
        EXPECT_EQ (row.tree.getNumProperties(), 0) << row.what;
        EXPECT_EQ (row.read(), row.expected) << row.what << ": " << row.read().toString();
    }
}

TEST (ElementTrees, MakersGiveTheirTypes)
{
    const std::pair<juce::ValueTree, const char*> rows[] = {
        { ElementTree::make ("studentID"), "studentID" },
        { makeGlyphTree(), "glyph" },
        { TextBoxElement::make(), "vl2textBox" },
        { ImageElement::make(), "vl2image" },
        { MultipleChoiceElement::make(), "MultipleChoice" },
        { MultipleChoiceAnswerElement::make(), "MultipleChoiceAnswer" },
        { NotationElement::make(), "vl2notation" },
        { LineBreakElement::make(), "lineBreak" },
        { PageBreakElement::make(), "pageBreak" },
        { StreamingLinkElement::makeVideoLink(), "StreamingVideoLink" },
        { AssignmentData::make(), "AssignmentData" },
        { CourseData::make(), "CourseData" },
        { MarginIconElement::make(), "marginIcon" },
        { ResourceElement::makeImageResource(), "ImageResource" },
        { ResourceElement::makeAudioResource(), "AudioResource" },
        { ResourceElement::make ("Vl2EmbeddedAudio"), "Vl2EmbeddedAudio" },
    };

    for (const auto& [tree, type] : rows)
    {
        EXPECT_EQ (tree.getType().toString(), type);
        // Properties are not checked here, because some makers do store one, such as the id of a
        // resource or a margin icon.
        EXPECT_EQ (tree.getNumChildren(), 0) << type;
    }

    EXPECT_TRUE (AssignmentData::isValid (AssignmentData::make()));
    // Validity depends on the type: another kind of tree is refused, and so is the default
    // ValueTree below, which has no node at all.
    EXPECT_FALSE (AssignmentData::isValid (CourseData::make()));
    EXPECT_FALSE (AssignmentData::isValid ({}));
}

TEST (ElementTrees, IdsAre32LowercaseHexDigitsAndNew)
{
    // Holds the ids of all rounds, 20 times 3, so a repeat is noticed across rounds and across
    // kinds of element.
    std::set<juce::String> seen;

    for (int i = 0; i < 20; ++i)
    {
        const auto iconId = MarginIconElement::getAttachmentID (MarginIconElement::make());
        const auto resource = ResourceElement::makeImageResource();
        const auto resourceId = resource[K::id].toString();

        for (const auto& id : { iconId, resourceId, makeElementId() })
        {
            EXPECT_TRUE (isElementId (id)) << id;
            // insert() returns false in second when the id is already in the set.
            EXPECT_TRUE (seen.insert (id).second) << id;
        }

        // The stored text has to survive the way through juce::Uuid and back, whose toString()
        // also writes 32 lowercase digits without dashes.
        EXPECT_EQ (Resource::getId (resource).toString(), resourceId);
    }

    // A resource without an id must read as the null id. The default constructor of juce::Uuid
    // makes a random one, so a getter falling back on that would fail here.
    EXPECT_TRUE (Resource::getId (juce::ValueTree (K::imageResourceType)).isNull());
}

TEST (ElementTrees, EditedSettersStoreTheirKindsThroughTheUndoManager)
{
    auto glyph = makeGlyphTree();
    juce::UndoManager undo;
    // Both listen to the same glyph, but only the first is passed to the setters as the one to
    // leave out.
    CountingTreeListener excluded, other;
    glyph.addListener (&excluded);
    glyph.addListener (&other);

    GlyphElement::setColor (glyph, juce::Colour (0xFF112233), &undo, &excluded);
    GlyphElement::setBackColor (glyph, juce::Colour (0x80FFFFFF), &undo, &excluded);
    GlyphElement::setFontSize (glyph, 9.5f, &undo, &excluded);
    // A character above 0xFFFF: cut to 16 bits it would read back as 0xD11E.
    Glyph::setCharacter (glyph, 0x1D11E, &undo, &excluded);

    EXPECT_TRUE (glyph[K::color].isInt64());
    // Taken as a signed 32-bit number, the same colour would be stored as -15654349.
    EXPECT_EQ (static_cast<juce::int64> (glyph[K::color]), 0xFF112233LL); // zero-extended
    EXPECT_EQ (static_cast<juce::int64> (glyph[K::backColor]), 0x80FFFFFFLL);
    EXPECT_TRUE (glyph[K::character].isInt64());
    EXPECT_EQ (DocumentBufferElement::getCharacter (glyph), 0x1D11E);
    EXPECT_EQ (Element::getFontSize (glyph), 9.5f);
    EXPECT_EQ (Element::getTextColor (glyph), juce::Colour (0xFF112233));
    EXPECT_EQ (excluded.changes, 0);
    // One change for each setter call. The count is read before the undo below, which changes the
    // properties again.
    EXPECT_EQ (other.changes, 4);

    // No new transaction was begun between the setters, so a single undo takes back all of them.
    // The properties did not exist before, so undoing removes them rather than leaving default
    // values.
    undo.undo();
    EXPECT_EQ (glyph.getNumProperties(), 0);

    auto image = ImageElement::make();
    // The default constructor gives a random id, so the getter cannot match it by returning a
    // fixed value.
    const juce::Uuid resource;
    ImageElement::setResourceHash (image, resource, nullptr);
    ImageElement::setScaleFactor (image, 0.25f, nullptr);
    EXPECT_EQ (ImageElement::getResourceHash (image), resource);
    // The id is kept as text in the same 32-digit form as the elements' own ids.
    EXPECT_TRUE (isElementId (image[K::resourceHash].toString()));
    EXPECT_EQ (ImageElement::getScaleFactor (image), 0.25f);

    auto question = MultipleChoiceElement::make();
    MultipleChoiceElement::setPointsAllowed (question, 3.0f, nullptr);
    MultipleChoiceElement::setMultipleCorrect (question, true, nullptr);
    EXPECT_EQ (MultipleChoice::getPointsAllowed (question), 3.0f);
    EXPECT_TRUE (MultipleChoice::isMultipleCorrect (question));

    auto answer = MultipleChoiceAnswerElement::make();
    MultipleChoiceAnswerElement::setIsCorrect (answer, true, nullptr);
    MultipleChoiceAnswer::setSelected (answer, true, nullptr);
    EXPECT_TRUE (MultipleChoiceAnswer::isCorrect (answer));
    EXPECT_TRUE (MultipleChoiceAnswer::isSelected (answer));
}

TEST (ElementTrees, FitScaleOfAPage)
{
    // With the default size of 8.5 by 11 and margins of 1, the content area is 6.5 by 9 inches, or
    // 650 by 900 layout units at 100 to the inch. A width of 700 is therefore scaled by 650 / 700,
    // about 0.93.
    juce::ValueTree letter (K::pageType);
    EXPECT_FLOAT_EQ (PageSetup::getFitScale (letter, 700, 500, 1.0f), 650.0f / 700.0f);
    EXPECT_FLOAT_EQ (PageSetup::getFitScale (letter, 400, 300, 1.0f), 1.0f);     // fits: unchanged
    // A scale that already fits is kept as it is and not enlarged to fill the page.
    EXPECT_FLOAT_EQ (PageSetup::getFitScale (letter, 400, 300, 0.75f), 0.75f);
    // The width of 500 fits into 650, but the height of 1800 is twice the 900 available, so the
    // result is 0.5.
    EXPECT_FLOAT_EQ (PageSetup::getFitScale (letter, 500, 1800, 1.0f), 900.0f / 1800.0f); // height decides
    // The given scale is applied to the content first: 650 by 900 at 2.0 takes 1300 by 1800 units,
    // and 650 / 1300 is 0.5. The result is that ratio itself, not the ratio multiplied by the
    // given scale.
    EXPECT_FLOAT_EQ (PageSetup::getFitScale (letter, 650, 900, 2.0f), 0.5f);      // scaled content

    // A page in centimetres: 21 by 29.7 cm with 2 cm margins.
    juce::ValueTree a4 (K::pageType);
    a4.setProperty (K::pageWidth, 21.0, nullptr);
    a4.setProperty (K::pageHeight, 29.7, nullptr);
    a4.setProperty (K::pageWHUnit, 1, nullptr);
    for (auto key : { K::leftMarginWidth, K::rightMarginWidth, K::topMarginHeight, K::bottomMarginHeight })
        a4.setProperty (key, 2.0, nullptr);
    // Margins have a unit of their own. Without this line the four values of 2.0 would count as
    // inches although the page is in centimetres.
    a4.setProperty (K::pageMarginWHUnit, 1, nullptr);
    // The content is 21 - 2 - 2 = 17 cm wide, about 669.3 units, which gives 0.6693 for a width of
    // 1000. The height of 100 is far below the 25.7 cm available and plays no part.
    EXPECT_NEAR (PageSetup::getFitScale (a4, 1000, 100, 1.0f), 17.0 * 39.37007874015748 / 1000.0, 1e-4);

    // Margins that leave no content area keep the given scale.
    for (double margin : { 4.25, 5.0, 100.0 })
    {
        // On a page 8.5 wide, two margins of 4.25 leave exactly nothing, and the larger ones leave
        // a negative width. Dividing would give a scale of zero or less. Content of 700 by 500
        // would be shrunk on a normal page, so a result of 1.0 shows that the given scale was
        // kept.
        juce::ValueTree page (K::pageType);
        page.setProperty (K::leftMarginWidth, margin, nullptr);
        page.setProperty (K::rightMarginWidth, margin, nullptr);
        EXPECT_EQ (PageSetup::getFitScale (page, 700, 500, 1.0f), 1.0f) << margin;
    }

    // Unit 1 is centimetres, and 2.54 of them make one inch, or 100 units.
    EXPECT_FLOAT_EQ (toLayoutUnits (2.54, 1), 100.0f);
    EXPECT_FLOAT_EQ (toLayoutUnits (1.5, 0), 150.0f);
    // A unit number that is not known is read as inches, like 0.
    EXPECT_FLOAT_EQ (toLayoutUnits (1.5, 7), 150.0f);
}

TEST (ElementTrees, AnswersTreeIsCreatedOnce)
{
    auto question = MultipleChoiceElement::make();
    // Asking for the number must work before there is an answers tree, and gives 0.
    EXPECT_EQ (MultipleChoice::getNumAnswers (question), 0);
    const auto answers = MultipleChoice::getAnswersTree (question);
    EXPECT_EQ (answers.getType().toString(), "MultipleChoiceAnswers");
    // The second call must find the node made by the first. A new one with equal content would
    // fail here, and the count of children below would be 2.
    EXPECT_EQ (MultipleChoice::getAnswersTree (question), answers);
    EXPECT_EQ (question.getNumChildren(), 1);

    ElementTree::appendChild (answers, MultipleChoiceAnswerElement::make());
    juce::UndoManager undo;
    // Only this append goes through the undo manager, so the undo removes the second answer and
    // leaves the first.
    ElementTree::appendChildWithUndo (answers, MultipleChoiceAnswerElement::make(), &undo);
    EXPECT_EQ (MultipleChoice::getNumAnswers (question), 2);
    undo.undo();
    EXPECT_EQ (MultipleChoice::getNumAnswers (question), 1);

    auto document = juce::ValueTree (K::documentType);
    // The left margin follows the same rule: created by the first call, found by the next.
    const auto margin = Element::getLeftMarginTree (document);
    EXPECT_EQ (margin.getType().toString(), "leftMargin");
    EXPECT_EQ (Element::getLeftMarginTree (document), margin);
}

TEST (ElementTrees, ResourceBytesAreTakenWithoutCopy)
{
    for (auto resource : { ResourceElement::makeImageResource(), ResourceElement::makeAudioResource() })
    {
        juce::MemoryBlock block ("\x89PNG\r\n", 6);
        // Remembered before the setter runs, since the address is what tells a move from a copy of
        // equal bytes.
        const auto* bytes = block.getData();

        if (resource.hasType (K::imageResourceType))
            ImageResourceElement::setMemoryBlock (resource, block);
        else
            AudioResourceElement::setMemoryBlock (resource, block);

        // The resource has taken over the memory, and the caller's block is left empty. Code that
        // still needs the bytes must read them from the resource.
        EXPECT_EQ (block.getSize(), 0u);
        EXPECT_EQ (resource[K::memorySize], juce::var (juce::int64 (6)));
        // The size is stored as a 64-bit number beside the data, so it can be read without
        // touching the block.
        EXPECT_TRUE (resource[K::memorySize].isInt64());
        // Asserted rather than expected, because the next lines dereference the pointer.
        ASSERT_NE (Resource::getMemoryBlock (resource), nullptr);
        EXPECT_EQ (Resource::getMemoryBlock (resource)->getData(), bytes); // the same bytes, moved
        EXPECT_TRUE (*Resource::getMemoryBlock (resource) == juce::MemoryBlock ("\x89PNG\r\n", 6));
    }

    auto audio = ResourceElement::makeAudioResource();
    AudioResourceElement::setSampleRate (audio, 44100.0f);
    // More than 32 bits can hold, so a setter that narrowed the count on its way would fail.
    AudioResourceElement::setNumSamples (audio, 5000000000LL);
    EXPECT_TRUE (audio[K::sampleRate].isDouble());
    EXPECT_EQ (static_cast<juce::int64> (audio[K::numSamples]), 5000000000LL);
}

TEST (ElementTrees, DiscardMarksOfResources)
{
    juce::ValueTree manager (K::resourceManagerType);
    auto kept = ResourceElement::makeImageResource();
    auto dropped = ResourceElement::makeAudioResource();
    manager.appendChild (kept, nullptr);
    manager.appendChild (dropped, nullptr);

    EXPECT_EQ (ResourceManager::findResource (manager, Resource::getId (kept)), kept);
    // A default juce::Uuid is random and so matches no resource here. The search then gives an
    // invalid tree.
    EXPECT_FALSE (ResourceManager::findResource (manager, juce::Uuid()).isValid());

    // The order is the point: first mark everything, then take the mark off what is still used.
    // Marking after keepResource() would mark the kept resource again.
    ResourceManager::markAllDiscardable (manager);
    ResourceManager::keepResource (manager, Resource::getId (kept));
    ResourceManager::keepResource (manager, juce::Uuid()); // no such resource: nothing happens
    EXPECT_FALSE (ResourceManager::isMarkedDiscardable (kept));
    EXPECT_TRUE (ResourceManager::isMarkedDiscardable (dropped));
    EXPECT_TRUE (dropped[K::discard]);

    ResourceManager::clearDiscardMarks (manager);
    // Clearing removes the property instead of setting it to false, so no trace of the marking
    // stays in the tree.
    EXPECT_FALSE (dropped.hasProperty (K::discard));
}

TEST (ElementTrees, ClickKindsOfMarginIcons)
{
    // The kind follows from the type name of the click data. A type outside the known ones gives
    // unknownClickKind, and so does an icon without click data.
    const std::pair<const char*, int> rows[] = {
        { "AudioResource", 0 },  { "Vl2EmbeddedAudio", 1 }, { "StreamingAudioLink", 2 },
        { "StreamingVideoLink", 3 }, { "HtmlFileLink", 4 }, { "VltFileLink", 5 },
        { "Vl2EmbeddedVideo", MarginIcon::unknownClickKind }, { "", MarginIcon::unknownClickKind },
    };

    for (const auto& [type, kind] : rows)
    {
        auto icon = MarginIconElement::make();
        // The empty name stands for an icon without click data, so the setter is skipped; a
        // ValueTree must not be built with an empty type name.
        if (*type != 0)
            MarginIconElement::setClickData (icon, juce::ValueTree (type));
        EXPECT_EQ (MarginIcon::getClickKind (icon), kind) << type;
    }

    auto icon = MarginIconElement::make();
    const auto target = StreamingLinkElement::makeVideoLink();
    MarginIconElement::setClickData (icon, juce::ValueTree ("other"));
    // The second call has to replace the first target. If it only added one, child 0 would still
    // be the "other" tree.
    MarginIconElement::setClickData (icon, target);
    EXPECT_EQ (icon.getChild (0), target);
    // The icon stores the target twice over: the tree as a child, and the child's type name in
    // this property.
    EXPECT_EQ (icon[K::clickData].toString(), "StreamingVideoLink");
    EXPECT_EQ (MarginIcon::getClickDataTree (icon), target);
    EXPECT_FALSE (MarginIcon::getClickDataTree (MarginIconElement::make()).isValid());
}

TEST (ElementTrees, AttachingAMarginIcon)
{
    juce::ValueTree document (K::documentType);
    auto image = ImageElement::make();
    const auto first = MarginIconElement::make();
    const auto second = MarginIconElement::make();

    // The icon itself goes into the document's left margin, while the element keeps only its id in
    // a list. The two calls show that a second icon is added behind the first and does not replace
    // it.
    Element::attachMarginIcon (image, document, first);
    Element::attachMarginIcon (image, document, second);

    const auto* ids = image[K::marginIcons].getArray();
    // Both checks are assertions because the lines after them dereference the array and index into
    // it.
    ASSERT_NE (ids, nullptr);
    ASSERT_EQ (ids->size(), 2);
    EXPECT_EQ ((*ids)[0].toString(), MarginIconElement::getAttachmentID (first));
    EXPECT_EQ ((*ids)[1].toString(), MarginIconElement::getAttachmentID (second));
    EXPECT_EQ (Element::getLeftMarginTree (document).getNumChildren(), 2);
    EXPECT_EQ (Element::getLeftMarginTree (document).getChild (1), second);
}

TEST (ElementTrees, FirstInstructorNameOfServerData)
{
    // Makes one entry as the server data has it. A void name leaves the property out, which
    // differs from an empty name.
    auto instructor = [] (const juce::var& name)
    {
        // The returned var takes over the object by reference counting, so it needs no delete.
        auto* object = new juce::DynamicObject();
        if (! name.isVoid())
            object->setProperty (K::name, name);
        return juce::var (object);
    };

    // Server data can have an unexpected shape, and in each such row the name has to come out
    // empty: nothing there, an empty list, a text in place of the list, an entry without a name,
    // an entry that is no object, or a number as the name, which is not turned into "42". With
    // several instructors the first one counts.
    const std::pair<juce::var, const char*> rows[] = {
        { juce::var(), "" },
        { juce::Array<juce::var>(), "" },
        { "Ada Lovelace", "" },
        { juce::Array<juce::var> { instructor ({}) }, "" },
        { juce::Array<juce::var> { "not an object" }, "" },
        { juce::Array<juce::var> { instructor (42) }, "" },
        { juce::Array<juce::var> { instructor ("Clara Schumann"), instructor ("Other") }, "Clara Schumann" },
    };

    for (const auto& [instructors, expected] : rows)
    {
        auto course = CourseData::make();
        // The void row leaves the property unset, to cover a course that has no instructors entry
        // at all.
        if (! instructors.isVoid())
            course.setProperty (K::instructors, instructors, nullptr);
        EXPECT_EQ (CourseData::getFirstInstructorName (course), expected) << juce::JSON::toString (instructors);
    }
}

TEST (ElementTrees, CloudDataGetters)
{
    auto assignment = AssignmentData::make();
    assignment.setProperty (K::title, "Cadences", nullptr);
    // Milliseconds since 1970, too large for 32 bits, hence the explicit 64-bit type.
    assignment.setProperty (K::assignDate, juce::int64 (1700000000000), nullptr);
    EXPECT_EQ (AssignmentData::getTitle (assignment), "Cadences");
    EXPECT_EQ (AssignmentData::getAssignDate (assignment).toMilliseconds(), 1700000000000);

    // The value 12 is 8 + 4 and still counts as a teacher's, so a plain comparison with 4 would
    // not do; 3 is 2 + 1 and does not count.
    for (const auto& [permissions, teacher] : { std::pair { 3, false }, { 4, true }, { 12, true } })
    {
        juce::ValueTree user ("UserData");
        user.setProperty (K::permissions, permissions, nullptr);
        EXPECT_EQ (UserData::hasTeacherPermissions (user), teacher) << permissions;
    }

    auto link = StreamingLinkElement::makeVideoLink();
    StreamingLinkElement::setUrl (link, juce::URL ("https://video.example/watch").withParameter ("v", "abc"));
    // The address is stored as text together with its parameters, so the video's id is not lost.
    EXPECT_EQ (link[K::url].toString(), "https://video.example/watch?v=abc");
}
