/*
 * Builds, reads and edits the parts of a document as juce::ValueTree nodes, with one set of
 * identifiers as the shared vocabulary for node types and properties. A tree passed by value is a
 * handle to a shared node, so setters taking a copy still change the caller's tree. Edits to
 * glyphs, text boxes, images and questions go through setEdited, which carries an undo manager and
 * a listener to leave out; resources, margin icons and page structure are written without undo.
 * Getters answer a fallback when a property is missing, so sparse trees stay readable. Images and
 * margin icons refer to other nodes by id text, which must match exactly.
 */
#include "document/ElementTrees.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace DocumentKeys
{
// These strings are the node and property names inside the trees. Renaming one makes trees that
// carry the old name look as if the part were missing, and the getters then answer their fallbacks
// without any error. They are objects built at program start, so static initialisers in other
// source files must not rely on them.
const juce::Identifier documentDataType ("DocumentData");
const juce::Identifier documentType ("document");
const juce::Identifier pageType ("page");
const juce::Identifier leftMarginType ("leftMargin");
const juce::Identifier resourceManagerType ("ResourceManager");
const juce::Identifier textBoxType ("vl2textBox");
const juce::Identifier glyphType ("glyph");
const juce::Identifier imageType ("vl2image");
const juce::Identifier multipleChoiceType ("MultipleChoice");
const juce::Identifier multipleChoiceAnswersType ("MultipleChoiceAnswers");
const juce::Identifier multipleChoiceAnswerType ("MultipleChoiceAnswer");
const juce::Identifier notationType ("vl2notation");
const juce::Identifier lineBreakType ("lineBreak");
const juce::Identifier pageBreakType ("pageBreak");
const juce::Identifier headerFooterType ("headerFooter");
const juce::Identifier marginIconType ("marginIcon");
const juce::Identifier streamingAudioLinkType ("StreamingAudioLink");
const juce::Identifier streamingVideoLinkType ("StreamingVideoLink");
const juce::Identifier imageResourceType ("ImageResource");
const juce::Identifier audioResourceType ("AudioResource");
const juce::Identifier embeddedAudioType ("Vl2EmbeddedAudio");
const juce::Identifier embeddedVideoType ("Vl2EmbeddedVideo");
const juce::Identifier htmlFileLinkType ("HtmlFileLink");
const juce::Identifier vltFileLinkType ("VltFileLink");
const juce::Identifier studentIDType ("studentID");
const juce::Identifier assignmentDataType ("AssignmentData");
const juce::Identifier courseDataType ("CourseData");

const juce::Identifier coverSheetDismissed ("coverSheetDismissed"), queuedForUpload ("queuedForUpload"),
    exported ("exported"), instanceIDCourse ("instanceIDCourse"), instanceIDAssignmentSet ("instanceIDAssignmentSet"),
    instanceIDDocument ("instanceIDDocument"), instanceIDUnique ("instanceIDUnique");
const juce::Identifier assignmentTimeUsed ("assignmentTimeUsed");
const juce::Identifier assignmentDeadline ("assignmentDeadline");

const juce::Identifier buffer ("buffer"), zoom ("zoom"), zoomMode ("zoomMode"), docWidth ("docWidth"),
    docHeight ("docHeight"), docWHUnit ("docWHUnit");

const juce::Identifier pageWidth ("pageWidth"), pageHeight ("pageHeight"), pageWHUnit ("pageWHUnit"),
    leftMarginWidth ("leftMarginWidth"), rightMarginWidth ("rightMarginWidth"), topMarginHeight ("topMarginHeight"),
    bottomMarginHeight ("bottomMarginHeight"), pageMarginWHUnit ("pageMarginWHUnit"), layout ("layout"),
    backgroundColor ("backgroundColor"), borderColor ("borderColor"), color ("color");

const juce::Identifier studentCanEdit ("studentCanEdit"), character ("character"), font ("font"),
    fontSize ("fontSize"), backColor ("backColor"), justification ("justification"), bold ("bold"),
    italic ("italic"), resourceHash ("resourceHash"), scaleFactor ("scaleFactor"), pointsAllowed ("pointsAllowed"),
    multipleCorrect ("multipleCorrect"), columnsPerLine ("columnsPerLine"), isCorrect ("isCorrect"),
    isSelected ("isSelected"), notation ("notation"), y ("y"), marginIcons ("marginIcons");

const juce::Identifier attachmentID ("attachmentID"), clickData ("clickData"), yAdjustment ("yAdjustment"),
    mediaID ("mediaID"), fileName ("fileName"), playbackLimit ("playbackLimit"), canPause ("canPause"), url ("url");

// The last key here, discard, is a temporary mark set on resources by ResourceManager and taken
// off again by clearDiscardMarks; the others describe the resource itself.
const juce::Identifier id ("id"), comment ("comment"), memoryBlock ("memoryBlock"), memorySize ("memorySize"),
    imageWidth ("imageWidth"), imageHeight ("imageHeight"), sampleRate ("sampleRate"), bitDepth ("bitDepth"),
    numChannels ("numChannels"), numSamples ("numSamples"), discard ("_discard_");

const juce::Identifier assignmentType ("assignmentType"), borderWidth ("borderWidth"), text ("text");

const juce::Identifier title ("title"), assignDate ("assigndate"), instructors ("instructors"), name ("name"),
    permissions ("permissions");
} // namespace DocumentKeys

namespace CloudKeys
{
const juce::Identifier userDataType ("UserData"), userCoursesType ("UserCourses"), userMediaType ("UserMedia"),
    assignmentSetDataType ("AssignmentSetData"), assignmentRecordDataType ("AssignmentRecordData"),
    mediaCollectionType ("MediaCollection"), mediaDataType ("MediaData");

const juce::Identifier uuid ("uuid"), email ("email"), firstName ("firstName"), middleName ("middleName"),
    lastName ("lastName"), password ("password"), role ("role"), notification ("notification");

const juce::Identifier school ("school"), academicTerm ("academicTerm"), year ("year"), tas ("tas"),
    cadential64Label ("cadential64Label"), neapolitan6Label ("neapolitan6Label"),
    userCourseRole ("user_course_role"), setKey ("set_key");

// Identifiers are case-sensitive, and some of these differ from a DocumentKeys entry of the same
// C++ name: fileName is "filename" here but "fileName" there, and assignmentType is
// "assignmenttype" here but "assignmentType" there. Using the wrong namespace finds nothing and
// gives the fallback.
const juce::Identifier docKey ("doc_key"), instructions ("instructions"), fileUuid ("fileuuid"),
    fileName ("filename"), dueDate ("duedate"), acceptSubmitAfterDue ("acceptsubmitafterdue"),
    allowMultiSubmission ("allowmultisubmission"), delayShowingGrade ("delayshowinggrade"),
    collectFile ("collectfile"), incrementalGrading ("incrementalgrading"), timedAssignment ("timedassignment"),
    gradable ("gradable"), dateOfShowingGrade ("dateofshowinggrade"), assignmentGroupKey ("assignmentgroupkey"),
    fileType ("filetype"), downloadCount ("downloadcount"), submissionCount ("submissioncount"),
    timedAssignmentTime ("timedassignmenttime"), assignmentType ("assignmenttype");

const juce::Identifier instanceId ("instanceid"), submissionTimestamp ("submissiontimestamp"),
    pointsAchieved ("pointsachieved"), percentCorrect ("percentcorrect"), letterGrade ("lettergrade");

const juce::Identifier numMedia ("numMedia"), collectionIndex ("collectionIndex"),
    collectionName ("collectionName"), indexOffset ("indexOffset");
} // namespace CloudKeys

namespace K = DocumentKeys;

namespace
{
// Common path of the undoable setters. The excluded listener is not told of this change, so an
// editor that makes a change itself need not react to its own write; with null every listener is
// told. A null undo manager makes the change at once and leaves it out of the undo history.
// Writing the value that is already there sends no message.
void setEdited (juce::ValueTree tree, const juce::Identifier& key, const juce::var& value,
                juce::UndoManager* undoManager, juce::ValueTree::Listener* excluded)
{
    tree.setPropertyExcludingListener (excluded, key, value, undoManager);
}

// Widens the unsigned 32-bit ARGB value, so that an opaque colour stays positive: 0xFFEBFAFA is
// stored as 4293655290, where a signed 32-bit integer would hold -1312006.
juce::var colourValue (juce::Colour colour)
{
    return static_cast<juce::int64> (colour.getARGB()); // zero-extended ARGB
}

// Reads through double, the floating-point type a juce::var holds, and narrows only at the end.
// The fallback applies only to a missing property; a stored 0 is returned as 0.
float floatProperty (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    return static_cast<float> (static_cast<double> (tree.getProperty (key, fallback)));
}

// Only a string is parsed as an id. A missing property or one of another kind gives the null Uuid,
// which callers must be ready to receive.
juce::Uuid uuidProperty (const juce::ValueTree& tree, const juce::Identifier& key)
{
    const auto value = tree.getProperty (key);
    return value.isString() ? juce::Uuid (value.toString()) : juce::Uuid::null();
}

// Moves the bytes into the resource without copying them, which matters for large images and
// sounds. The caller's block is emptied by this: afterwards it holds the empty block that was
// stored first.
void setResourceBytes (juce::ValueTree resource, juce::MemoryBlock& block)
{
    // The size must be taken before the swap, since the block holds no bytes after it.
    const auto size = static_cast<juce::int64> (block.getSize());
    // An empty block is stored first, so that the property owns a block to swap with. Listeners
    // told of this change still see no bytes.
    resource.setProperty (K::memoryBlock, juce::var (juce::MemoryBlock()), nullptr);

    // The pointer leads to the block inside the stored property, so the swap changes the tree's
    // own data. The swap itself sends no change message.
    if (auto* stored = resource.getProperty (K::memoryBlock).getBinaryData())
        stored->swapWith (block);

    // Written last, so a listener that hears of a new size finds the bytes already in place. When
    // the size equals the earlier one, this write sends no message.
    resource.setProperty (K::memorySize, size, nullptr);
}
} // namespace

// A fresh random id as 32 hexadecimal digits without dashes. Uuid::toString gives the same form in
// findResource, which is what lets the two texts be compared.
juce::String makeElementId()
{
    return juce::Uuid().toString();
}

// Unit 1 is multiplied by 100 / 2.54 and every other unit value by 100, so 2.54 in unit 1 and 1 in
// unit 0 both give 100 layout units. A page width of 8.5 in unit 0 becomes 850.
float toLayoutUnits (double value, int unit)
{
    return static_cast<float> (unit == 1 ? value * 39.37007874015748 : value * 100.0);
}

//==============================================================================
namespace ElementTree
{
juce::ValueTree make (const juce::Identifier& type)
{
    return juce::ValueTree (type);
}

// The child should have no parent when it is handed over, as a ValueTree node can sit in only one
// parent. This append cannot be undone; appendChildWithUndo is for edits the user may take back.
void appendChild (juce::ValueTree parent, const juce::ValueTree& child)
{
    parent.appendChild (child, nullptr);
}

void appendChildWithUndo (juce::ValueTree parent, const juce::ValueTree& child, juce::UndoManager* undoManager)
{
    parent.appendChild (child, undoManager);
}
} // namespace ElementTree

juce::ValueTree makeGlyphTree()
{
    return juce::ValueTree (K::glyphType);
}

// The character is stored as its number and not as text, so 'A' is kept as 65.
void Glyph::setCharacter (juce::ValueTree glyph, juce::juce_wchar character, juce::UndoManager* undoManager,
                          juce::ValueTree::Listener* excluded)
{
    setEdited (glyph, K::character, static_cast<juce::int64> (character), undoManager, excluded);
}

namespace GlyphElement
{
void setFont (juce::ValueTree g, int font, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (g, K::font, font, u, x); }
void setFontSize (juce::ValueTree g, float size, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (g, K::fontSize, size, u, x); }
void setColor (juce::ValueTree g, juce::Colour c, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (g, K::color, colourValue (c), u, x); }
void setBackColor (juce::ValueTree g, juce::Colour c, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (g, K::backColor, colourValue (c), u, x); }
void setJustification (juce::ValueTree g, int j, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (g, K::justification, j, u, x); }
void setBold (juce::ValueTree g, bool b, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (g, K::bold, b, u, x); }
void setItalic (juce::ValueTree g, bool i, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (g, K::italic, i, u, x); }
// A glyph without the property reads as font 0, not bold and not italic, so a glyph tree fresh
// from makeGlyphTree can be read at once.
int getFont (const juce::ValueTree& g) { return static_cast<int> (g.getProperty (K::font, 0)); }
bool isBold (const juce::ValueTree& g) { return static_cast<bool> (g.getProperty (K::bold, false)); }
bool isItalic (const juce::ValueTree& g) { return static_cast<bool> (g.getProperty (K::italic, false)); }
} // namespace GlyphElement

namespace TextBoxElement
{
juce::ValueTree make() { return juce::ValueTree (K::textBoxType); }

void setStudentCanEdit (juce::ValueTree t, bool canEdit, juce::UndoManager* u, juce::ValueTree::Listener* x)
{
    setEdited (t, K::studentCanEdit, canEdit, u, x);
}

// A text box that lacks the property counts as not editable by students; permission has to be set
// explicitly.
bool getStudentCanEdit (const juce::ValueTree& t) { return static_cast<bool> (t.getProperty (K::studentCanEdit, false)); }
} // namespace TextBoxElement

namespace ImageElement
{
juce::ValueTree make() { return juce::ValueTree (K::imageType); }

// Stores the id of an image resource in the text form that ResourceElement::make gives its ids, so
// getResourceHash followed by ResourceManager::findResource leads from the image to its resource.
void setResourceHash (juce::ValueTree image, const juce::Uuid& resource, juce::UndoManager* u, juce::ValueTree::Listener* x)
{
    setEdited (image, K::resourceHash, resource.toString(), u, x);
}

void setJustification (juce::ValueTree image, int j, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (image, K::justification, j, u, x); }
void setScaleFactor (juce::ValueTree image, float s, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (image, K::scaleFactor, s, u, x); }
juce::Uuid getResourceHash (const juce::ValueTree& image) { return uuidProperty (image, K::resourceHash); }
// An image without a stored factor is shown at its own size, hence the fallback of 1 and not 0.
float getScaleFactor (const juce::ValueTree& image) { return floatProperty (image, K::scaleFactor, 1.0); }
} // namespace ImageElement

namespace MultipleChoiceElement
{
juce::ValueTree make() { return juce::ValueTree (K::multipleChoiceType); }
void setColumnsPerLine (juce::ValueTree q, int c, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (q, K::columnsPerLine, c, u, x); }
void setPointsAllowed (juce::ValueTree q, float p, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (q, K::pointsAllowed, p, u, x); }
void setMultipleCorrect (juce::ValueTree q, bool m, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (q, K::multipleCorrect, m, u, x); }
} // namespace MultipleChoiceElement

namespace MultipleChoice
{
float getPointsAllowed (const juce::ValueTree& q) { return floatProperty (q, K::pointsAllowed, 0.0); }
bool isMultipleCorrect (const juce::ValueTree& q) { return static_cast<bool> (q.getProperty (K::multipleCorrect, false)); }
// Creates the answers node when the question has none. That write bypasses the undo manager and is
// announced to listeners, so this is not a pure read.
juce::ValueTree getAnswersTree (juce::ValueTree q) { return q.getOrCreateChildWithName (K::multipleChoiceAnswersType, nullptr); }
// Counts through getAnswersTree, so even asking a new question for its number of answers, which
// gives 0, adds an empty answers node to it.
int getNumAnswers (juce::ValueTree q) { return getAnswersTree (q).getNumChildren(); }
} // namespace MultipleChoice

namespace MultipleChoiceAnswerElement
{
juce::ValueTree make() { return juce::ValueTree (K::multipleChoiceAnswerType); }
void setIsCorrect (juce::ValueTree a, bool c, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (a, K::isCorrect, c, u, x); }
} // namespace MultipleChoiceAnswerElement

namespace MultipleChoiceAnswer
{
bool isCorrect (const juce::ValueTree& a) { return static_cast<bool> (a.getProperty (K::isCorrect, false)); }
bool isSelected (const juce::ValueTree& a) { return static_cast<bool> (a.getProperty (K::isSelected, false)); }
void setSelected (juce::ValueTree a, bool s, juce::UndoManager* u, juce::ValueTree::Listener* x) { setEdited (a, K::isSelected, s, u, x); }
} // namespace MultipleChoiceAnswer

juce::ValueTree NotationElement::make() { return juce::ValueTree (K::notationType); }
juce::ValueTree LineBreakElement::make() { return juce::ValueTree (K::lineBreakType); }
juce::ValueTree PageBreakElement::make() { return juce::ValueTree (K::pageBreakType); }

namespace StreamingLinkElement
{
juce::ValueTree makeVideoLink() { return juce::ValueTree (K::streamingVideoLinkType); }
// Passing true keeps the query parameters in the stored text; without them a link that names its
// video in the query would lose it.
void setUrl (juce::ValueTree link, const juce::URL& url) { link.setProperty (K::url, url.toString (true), nullptr); }
} // namespace StreamingLinkElement

//==============================================================================
namespace PageSetup
{
// Size and margins carry separate units, so the two must be converted separately before they are
// combined. The fallbacks are plain numbers read in whatever unit is stored: a page with unit 1
// but no width still answers 8.5, now in unit 1.
int getPageUnit (const juce::ValueTree& p) { return static_cast<int> (p.getProperty (K::pageWHUnit, 0)); }
float getPageWidth (const juce::ValueTree& p) { return floatProperty (p, K::pageWidth, 8.5); }
float getPageHeight (const juce::ValueTree& p) { return floatProperty (p, K::pageHeight, 11.0); }
int getMarginUnit (const juce::ValueTree& p) { return static_cast<int> (p.getProperty (K::pageMarginWHUnit, 0)); }
float getLeftMargin (const juce::ValueTree& p) { return floatProperty (p, K::leftMarginWidth, 1.0); }
float getRightMargin (const juce::ValueTree& p) { return floatProperty (p, K::rightMarginWidth, 1.0); }
float getTopMargin (const juce::ValueTree& p) { return floatProperty (p, K::topMarginHeight, 1.0); }
float getBottomMargin (const juce::ValueTree& p) { return floatProperty (p, K::bottomMarginHeight, 1.0); }

// The mask keeps the low 32 bits, so a colour stored as a negative signed number reads the same as
// the zero-extended form: -1312006 and 4293655290 both give 0xFFEBFAFA, the colour also used when
// none is stored.
juce::Colour getBackgroundColor (const juce::ValueTree& p)
{
    const auto argb = static_cast<juce::int64> (p.getProperty (K::backgroundColor, static_cast<juce::int64> (0xFFEBFAFA)));
    return juce::Colour (static_cast<juce::uint32> (argb & 0xFFFFFFFF));
}

// Compares the scaled size with the content area left between the margins, all in layout units. A
// side that fits keeps the given scale, and one that is too long gives a reduction.
float getFitScale (const juce::ValueTree& page, float width, float height, float scale)
{
    const auto pageUnit = getPageUnit (page);
    const auto marginUnit = getMarginUnit (page);
    // The two margins share a unit, so they may be added before conversion, but the page width may
    // be in another unit and is converted alone. The default page leaves 850 - 200 = 650 units.
    const auto availableWidth = toLayoutUnits (getPageWidth (page), pageUnit)
                                - toLayoutUnits (getLeftMargin (page) + getRightMargin (page), marginUnit);
    const auto availableHeight = toLayoutUnits (getPageHeight (page), pageUnit)
                                 - toLayoutUnits (getTopMargin (page) + getBottomMargin (page), marginUnit);

    // Margins that leave no content area would give a scale of 0, below 0 or infinite.
    if (! (availableWidth > 0.0f && availableHeight > 0.0f) || ! std::isfinite (availableWidth)
        || ! std::isfinite (availableHeight))
        return scale;

    const auto w = width * scale;
    const auto h = height * scale;
    const auto byWidth = w > availableWidth ? availableWidth / w : scale;
    const auto byHeight = h > availableHeight ? availableHeight / h : scale;
    // One factor serves both sides, which keeps the proportions, so the tighter side decides. On
    // the default page, with 650 by 900 units free, an item of 1300 by 1000 at scale 1 gets 0.5 by
    // width and 0.9 by height, and the answer is 0.5.
    return std::min (byWidth, byHeight);
}
} // namespace PageSetup

//==============================================================================
namespace MarginIconElement
{
// The id is given at creation because attachMarginIcon later copies it into the element; an icon
// built without it could not be traced from its element.
juce::ValueTree make()
{
    juce::ValueTree icon (K::marginIconType);
    icon.setProperty (K::attachmentID, makeElementId(), nullptr);
    return icon;
}

juce::String getAttachmentID (const juce::ValueTree& icon) { return icon.getProperty (K::attachmentID).toString(); }

// Puts the target inside the icon and records its type name, the two halves that getClickDataTree
// joins again. The target should have no parent yet.
void setClickData (juce::ValueTree icon, const juce::ValueTree& target)
{
    // Position 0 puts the new target ahead of any older child of the same type, and
    // getClickDataTree takes the first match. The child goes in before the name is written, so a
    // listener told of the name can already find it.
    icon.addChild (target, 0, nullptr);
    icon.setProperty (K::clickData, target.getType().toString(), nullptr);
}
} // namespace MarginIconElement

namespace MarginIcon
{
// Gives a handle to the node inside the icon, not a copy, so changes to it change the icon. The
// result is an invalid tree when no click data was set or no child has the recorded type.
juce::ValueTree getClickDataTree (const juce::ValueTree& icon)
{
    const auto name = icon.getProperty (K::clickData).toString();

    for (const auto& child : icon)
        if (child.getType().toString() == name)
            return child;

    return {};
}

// Decides by the recorded type name alone and does not check that the child is there;
// getClickDataTree may still answer an invalid tree for a known kind.
int getClickKind (const juce::ValueTree& icon)
{
    // The position in this array is the answer: an AudioResource gives 0, a StreamingVideoLink 3
    // and a VltFileLink 5. Reordering or inserting entries changes the numbers callers receive, so
    // a new kind belongs at the end.
    const juce::Identifier* kinds[] = { &K::audioResourceType,      &K::embeddedAudioType, &K::streamingAudioLinkType,
                                        &K::streamingVideoLinkType, &K::htmlFileLinkType,  &K::vltFileLinkType };
    const auto name = icon.getProperty (K::clickData).toString();

    for (int i = 0; i < static_cast<int> (std::size (kinds)); ++i)
        if (kinds[i]->toString() == name)
            return i;

    return unknownClickKind;
}
} // namespace MarginIcon

namespace Element
{
// Adds the margin node when it is missing, outside the undo history, so callers may append to the
// result directly.
juce::ValueTree getLeftMarginTree (juce::ValueTree documentTree)
{
    return documentTree.getOrCreateChildWithName (K::leftMarginType, nullptr);
}

// Can be called repeatedly, since existing nodes are kept and only missing ones are added. An
// invalid document tree is left alone.
void ensurePageTrees (juce::ValueTree documentTree)
{
    if (! documentTree.isValid())
        return;
    documentTree.getOrCreateChildWithName (K::pageType, nullptr);
    getLeftMarginTree (documentTree);
}

// Links an element and an icon in two places: the element lists the icon's id, while the icon node
// itself lives under the document's left margin. Both writes are needed, and neither can be
// undone. The icon should come from MarginIconElement::make, which gives it the id, and have no
// parent.
void attachMarginIcon (juce::ValueTree element, juce::ValueTree documentTree, const juce::ValueTree& icon)
{
    juce::Array<juce::var> ids;

    // Works on a copy of the list, because changing the stored array in place would send no change
    // message. A missing property, or one that is not an array, starts an empty list.
    if (const auto* existing = element.getProperty (K::marginIcons).getArray())
        ids = *existing;

    ids.add (MarginIconElement::getAttachmentID (icon));
    // The id is written before the icon joins the margin, so a listener reacting to this change
    // cannot find the icon there yet.
    element.setProperty (K::marginIcons, ids, nullptr);
    getLeftMarginTree (documentTree).appendChild (icon, nullptr);
}
} // namespace Element

//==============================================================================
namespace ResourceElement
{
// Every resource gets its own id at creation; images refer to it, and findResource looks it up.
juce::ValueTree make (const juce::Identifier& type)
{
    juce::ValueTree resource (type);
    resource.setProperty (K::id, makeElementId(), nullptr);
    return resource;
}

juce::ValueTree makeImageResource() { return make (K::imageResourceType); }
juce::ValueTree makeAudioResource() { return make (K::audioResourceType); }
void setComment (juce::ValueTree r, const juce::String& comment) { r.setProperty (K::comment, comment, nullptr); }
} // namespace ResourceElement

namespace Resource
{
juce::Uuid getId (const juce::ValueTree& resource) { return uuidProperty (resource, K::id); }
// The block belongs to the tree and must not be kept beyond the next change of the property. Null
// when the property is missing or holds no binary data.
const juce::MemoryBlock* getMemoryBlock (const juce::ValueTree& r) { return r.getProperty (K::memoryBlock).getBinaryData(); }
// The recorded count, not a measurement of the block: it is right as long as the bytes are written
// through setResourceBytes, which sets both.
juce::int64 getMemorySize (const juce::ValueTree& r) { return static_cast<juce::int64> (r.getProperty (K::memorySize, 0)); }
} // namespace Resource

namespace ImageResourceElement
{
// Takes the bytes out of the caller's block, as setResourceBytes describes, so anything else
// needed from them, such as the image's dimensions, must be read beforehand.
void setMemoryBlock (juce::ValueTree r, juce::MemoryBlock& block) { setResourceBytes (r, block); }
void setImageWidth (juce::ValueTree r, int width) { r.setProperty (K::imageWidth, width, nullptr); }
void setImageHeight (juce::ValueTree r, int height) { r.setProperty (K::imageHeight, height, nullptr); }
int getImageWidth (const juce::ValueTree& r) { return static_cast<int> (r.getProperty (K::imageWidth, 0)); }
int getImageHeight (const juce::ValueTree& r) { return static_cast<int> (r.getProperty (K::imageHeight, 0)); }
} // namespace ImageResourceElement

namespace AudioResourceElement
{
void setMemoryBlock (juce::ValueTree r, juce::MemoryBlock& block) { setResourceBytes (r, block); }
void setSampleRate (juce::ValueTree r, float rate) { r.setProperty (K::sampleRate, static_cast<double> (rate), nullptr); }
void setBitDepth (juce::ValueTree r, int bits) { r.setProperty (K::bitDepth, bits, nullptr); }
void setNumChannels (juce::ValueTree r, int channels) { r.setProperty (K::numChannels, channels, nullptr); }
void setNumSamples (juce::ValueTree r, juce::int64 samples) { r.setProperty (K::numSamples, samples, nullptr); }
} // namespace AudioResourceElement

namespace ResourceManager
{
// Looks at direct children only and compares text, so a stored id written with dashes or capitals
// is not found, even though Resource::getId could parse it. An invalid tree means there is no such
// resource.
juce::ValueTree findResource (const juce::ValueTree& manager, const juce::Uuid& id)
{
    return manager.getChildWithProperty (K::id, id.toString());
}

// First step of finding unused resources: mark all, call keepResource for each id still in use,
// then ask isMarkedDiscardable which are left. The marks are ordinary properties and would be
// written out with the tree, so clearDiscardMarks has to run before that.
void markAllDiscardable (juce::ValueTree manager)
{
    for (auto child : manager)
        child.setProperty (K::discard, true, nullptr);
}

// An id without a resource is ignored, and keeping the same id twice does no harm, so callers can
// pass each reference they meet without filtering duplicates.
void keepResource (juce::ValueTree manager, const juce::Uuid& id)
{
    if (auto resource = findResource (manager, id); resource.isValid())
        resource.removeProperty (K::discard, nullptr);
}

// Removes the property instead of setting it to false, so that no trace of the marking stays in
// the tree.
void clearDiscardMarks (juce::ValueTree manager)
{
    for (auto child : manager)
        child.removeProperty (K::discard, nullptr);
}

bool isMarkedDiscardable (const juce::ValueTree& r) { return static_cast<bool> (r.getProperty (K::discard, false)); }
} // namespace ResourceManager

//==============================================================================
namespace AssignmentData
{
juce::ValueTree make() { return juce::ValueTree (K::assignmentDataType); }
// Checks the node type only; the title, the dates and the rest may still be missing.
bool isValid (const juce::ValueTree& a) { return a.isValid() && a.hasType (K::assignmentDataType); }
juce::String getTitle (const juce::ValueTree& a) { return a.getProperty (K::title).toString(); }

// The stored number is milliseconds since the start of 1970, so an assignment without a date
// answers that moment and not an invalid time.
juce::Time getAssignDate (const juce::ValueTree& a)
{
    return juce::Time (static_cast<juce::int64> (a.getProperty (K::assignDate, static_cast<juce::int64> (0))));
}
} // namespace AssignmentData

namespace CourseData
{
juce::ValueTree make() { return juce::ValueTree (K::courseDataType); }

juce::String getFirstInstructorName (const juce::ValueTree& course)
{
    // Server data: the list may be missing, empty or of the wrong kind, and its first
    // entry may lack a name.
    const auto* instructors = course.getProperty (K::instructors).getArray();

    if (instructors == nullptr || instructors->isEmpty())
        return {};

    // Only the first entry is considered. If it is not an object, or its name is not a string, the
    // answer is empty and later instructors are not tried.
    const auto& first = instructors->getReference (0);

    if (auto* object = first.getDynamicObject())
        if (const auto& name = object->getProperty (K::name); name.isString())
            return name.toString();

    return {};
}
} // namespace CourseData

namespace UserData
{
int getPermissions (const juce::ValueTree& u) { return static_cast<int> (u.getProperty (K::permissions, 0)); }
// Compares the permissions number, whereas isTeacher compares the role for equality. The two can
// differ: a user with role 8 and permissions 8 passes here but is not a teacher by role.
bool hasTeacherPermissions (const juce::ValueTree& u) { return getPermissions (u) >= 4; }
int getUserRole (const juce::ValueTree& u) { return static_cast<int> (u.getProperty ("role", 0)); }
bool isStudent (const juce::ValueTree& u) { return getUserRole (u) == 1; }
bool isTeacher (const juce::ValueTree& u) { return getUserRole (u) == 4; }

// Role 0, which getUserRole also gives when no role is stored, reads "Unknown", while a number
// outside the list, such as 3, gives an empty string. The numbers are matched exactly and not as
// combined flags.
juce::String getRoleName (int role)
{
    switch (role)
    {
        case 0: return "Unknown";
        case 1: return "Student";
        case 2: return "Assistant";
        case 4: return "Teacher";
        case 8: return "Developer";
        default: return {};
    }
}
} // namespace UserData
