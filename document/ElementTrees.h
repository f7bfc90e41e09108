#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

// The vocabulary of a document's value trees: tree types, property keys, and the makers,
// getters and setters of the element trees. Getters return fixed defaults for absent
// properties. Setters of properties the user edits take an undo manager (may be null) and a
// listener to exclude (may be null); bookkeeping setters (ids, resource data) use no undo.
// Colours are int64 values holding the 32-bit ARGB value. Ids are 32 lowercase
// hexadecimal digits of a random version-4 juce::Uuid.
//
// Glyph text styles, justification, columns per line, the page colours and layout code
// and the margin icon offset are read with the getters in primitives/ElementStyle.h; the
// grading scale ("GradeDistribution") is handled by GradeDistribution and
// GradingScale::getDefault.
namespace DocumentKeys
{
// Tree types.
extern const juce::Identifier documentDataType;       // "DocumentData"
extern const juce::Identifier documentType;           // "document"
extern const juce::Identifier pageType;               // "page"
extern const juce::Identifier leftMarginType;         // "leftMargin"
extern const juce::Identifier resourceManagerType;    // "ResourceManager"
extern const juce::Identifier textBoxType;            // "vl2textBox"
extern const juce::Identifier glyphType;              // "glyph"
extern const juce::Identifier imageType;              // "vl2image"
extern const juce::Identifier multipleChoiceType;     // "MultipleChoice"
extern const juce::Identifier multipleChoiceAnswersType; // "MultipleChoiceAnswers"
extern const juce::Identifier multipleChoiceAnswerType;  // "MultipleChoiceAnswer"
extern const juce::Identifier notationType;           // "vl2notation"
extern const juce::Identifier lineBreakType;          // "lineBreak"
extern const juce::Identifier pageBreakType;          // "pageBreak"
extern const juce::Identifier headerFooterType;       // "headerFooter"
extern const juce::Identifier marginIconType;         // "marginIcon"
extern const juce::Identifier streamingAudioLinkType; // "StreamingAudioLink"
extern const juce::Identifier streamingVideoLinkType; // "StreamingVideoLink"
extern const juce::Identifier imageResourceType;      // "ImageResource"
extern const juce::Identifier audioResourceType;      // "AudioResource"
extern const juce::Identifier embeddedAudioType;      // "Vl2EmbeddedAudio"
extern const juce::Identifier embeddedVideoType;      // "Vl2EmbeddedVideo"
extern const juce::Identifier htmlFileLinkType;       // "HtmlFileLink"
extern const juce::Identifier vltFileLinkType;        // "VltFileLink"
extern const juce::Identifier studentIDType;          // "studentID"
extern const juce::Identifier assignmentDataType;     // "AssignmentData"
extern const juce::Identifier courseDataType;         // "CourseData"

// "DocumentData" properties.
extern const juce::Identifier coverSheetDismissed, queuedForUpload, exported, instanceIDCourse,
    instanceIDAssignmentSet, instanceIDDocument, instanceIDUnique;
// "DocumentData" property: the seconds of a timed attempt's clock charged to the attempt (an
// int), as copies written before the deadline was kept carry it; read, no longer written.
extern const juce::Identifier assignmentTimeUsed;
// "DocumentData" property: the moment a timed attempt's time runs out, milliseconds since
// 1970 (an int64; absent until the clock first runs).
extern const juce::Identifier assignmentDeadline;
// Container and flow properties.
extern const juce::Identifier buffer, zoom, zoomMode, docWidth, docHeight, docWHUnit;
// "page" properties.
extern const juce::Identifier pageWidth, pageHeight, pageWHUnit, leftMarginWidth, rightMarginWidth,
    topMarginHeight, bottomMarginHeight, pageMarginWHUnit, layout, backgroundColor, borderColor, color;
// Element properties.
extern const juce::Identifier studentCanEdit, character, font, fontSize, backColor, justification, bold,
    italic, resourceHash, scaleFactor, pointsAllowed, multipleCorrect, columnsPerLine, isCorrect,
    isSelected, notation, y, marginIcons;
// Margin icons and media links.
extern const juce::Identifier attachmentID, clickData, yAdjustment, mediaID, fileName, playbackLimit,
    canPause, url;
// Resources.
extern const juce::Identifier id, comment, memoryBlock, memorySize, imageWidth, imageHeight, sampleRate,
    bitDepth, numChannels, numSamples, discard;
// Declared for the file vocabulary; nothing reads them.
extern const juce::Identifier assignmentType, borderWidth, text;
// Cloud data read by documents.
extern const juce::Identifier title, assignDate, instructors, name, permissions;
} // namespace DocumentKeys

// The signed-in user's cloud data: the trees "UserData", "UserCourses" (courses, their
// assignment sets, assignments and grade records) and "UserMedia". Keys that documents also
// read ("title", "assigndate", "instructors", "name", "permissions", "mediaID", the
// "AssignmentData" and "CourseData" types) are the DocumentKeys above.
namespace CloudKeys
{
// Tree types.
extern const juce::Identifier userDataType, userCoursesType, userMediaType, assignmentSetDataType,
    assignmentRecordDataType, mediaCollectionType, mediaDataType;
// "UserData".
extern const juce::Identifier uuid, email, firstName, middleName, lastName, password, role, notification;
// "CourseData" and "AssignmentSetData".
extern const juce::Identifier school, academicTerm, year, tas, cadential64Label, neapolitan6Label,
    userCourseRole, setKey;
// "AssignmentData".
extern const juce::Identifier docKey, instructions, fileUuid, fileName, dueDate, acceptSubmitAfterDue,
    allowMultiSubmission, delayShowingGrade, collectFile, incrementalGrading, timedAssignment, gradable,
    dateOfShowingGrade, assignmentGroupKey, fileType, downloadCount, submissionCount, timedAssignmentTime,
    assignmentType;
// "AssignmentRecordData".
extern const juce::Identifier instanceId, submissionTimestamp, pointsAchieved, percentCorrect, letterGrade;
// "UserMedia", "MediaCollection".
extern const juce::Identifier numMedia, collectionIndex, collectionName, indexOffset;
} // namespace CloudKeys

// 32 lowercase hexadecimal digits of a new random id.
juce::String makeElementId();

// Lengths of a page in layout units (1/100 inch): unit 1 is centimetres, any other inches.
float toLayoutUnits (double value, int unit);

//==============================================================================
namespace ElementTree
{
juce::ValueTree make (const juce::Identifier& type);
void appendChild (juce::ValueTree parent, const juce::ValueTree& child);
void appendChildWithUndo (juce::ValueTree parent, const juce::ValueTree& child, juce::UndoManager* undoManager);
} // namespace ElementTree

juce::ValueTree makeGlyphTree();

namespace Glyph
{
void setCharacter (juce::ValueTree glyph, juce::juce_wchar character, juce::UndoManager* undoManager,
                   juce::ValueTree::Listener* excluded = nullptr);
}

namespace GlyphElement
{
void setFont (juce::ValueTree glyph, int font, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setFontSize (juce::ValueTree glyph, float size, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setColor (juce::ValueTree glyph, juce::Colour colour, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setBackColor (juce::ValueTree glyph, juce::Colour colour, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setJustification (juce::ValueTree glyph, int justification, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setBold (juce::ValueTree glyph, bool bold, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setItalic (juce::ValueTree glyph, bool italic, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
int getFont (const juce::ValueTree& glyph);   // "font", 0
bool isBold (const juce::ValueTree& glyph);   // "bold", false
bool isItalic (const juce::ValueTree& glyph); // "italic", false
} // namespace GlyphElement

namespace TextBoxElement
{
juce::ValueTree make();
void setStudentCanEdit (juce::ValueTree textBox, bool canEdit, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
bool getStudentCanEdit (const juce::ValueTree& textBox); // false
} // namespace TextBoxElement

namespace ImageElement
{
juce::ValueTree make();
void setResourceHash (juce::ValueTree image, const juce::Uuid& resource, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setJustification (juce::ValueTree image, int justification, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setScaleFactor (juce::ValueTree image, float scale, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
// "resourceHash" as an id; the null id when absent or not an id.
juce::Uuid getResourceHash (const juce::ValueTree& image);
float getScaleFactor (const juce::ValueTree& image); // 1.0
} // namespace ImageElement

namespace MultipleChoiceElement
{
juce::ValueTree make();
void setColumnsPerLine (juce::ValueTree question, int columns, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setPointsAllowed (juce::ValueTree question, float points, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
void setMultipleCorrect (juce::ValueTree question, bool multiple, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
} // namespace MultipleChoiceElement

namespace MultipleChoice
{
float getPointsAllowed (const juce::ValueTree& question); // 0
bool isMultipleCorrect (const juce::ValueTree& question); // false
// The "MultipleChoiceAnswers" child, created without undo when missing.
juce::ValueTree getAnswersTree (juce::ValueTree question);
int getNumAnswers (juce::ValueTree question);
} // namespace MultipleChoice

namespace MultipleChoiceAnswerElement
{
juce::ValueTree make();
void setIsCorrect (juce::ValueTree answer, bool correct, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
} // namespace MultipleChoiceAnswerElement

namespace MultipleChoiceAnswer
{
bool isCorrect (const juce::ValueTree& answer);  // false
bool isSelected (const juce::ValueTree& answer); // false
void setSelected (juce::ValueTree answer, bool selected, juce::UndoManager*, juce::ValueTree::Listener* excluded = nullptr);
} // namespace MultipleChoiceAnswer

namespace NotationElement { juce::ValueTree make(); }
namespace LineBreakElement { juce::ValueTree make(); }
namespace PageBreakElement { juce::ValueTree make(); }

namespace StreamingLinkElement
{
juce::ValueTree makeVideoLink();
// Stores the address with its query parameters.
void setUrl (juce::ValueTree link, const juce::URL& url);
} // namespace StreamingLinkElement

//==============================================================================
namespace PageSetup
{
int getPageUnit (const juce::ValueTree& page);     // "pageWHUnit", 0 (inches)
float getPageWidth (const juce::ValueTree& page);  // 8.5
float getPageHeight (const juce::ValueTree& page); // 11
int getMarginUnit (const juce::ValueTree& page);   // "pageMarginWHUnit", 0
float getLeftMargin (const juce::ValueTree& page);   // 1
float getRightMargin (const juce::ValueTree& page);  // 1
float getTopMargin (const juce::ValueTree& page);    // 1
float getBottomMargin (const juce::ValueTree& page); // 1
juce::Colour getBackgroundColor (const juce::ValueTree& page); // 0xFFEBFAFA

// The scale at which content of width by height pixels, shown at the given scale, fits
// the page's content area: the given scale when it fits, else the largest that fits.
// A page whose margins leave no content area gives the given scale.
float getFitScale (const juce::ValueTree& page, float width, float height, float scale);
} // namespace PageSetup

//==============================================================================
namespace MarginIconElement
{
// A new "marginIcon" with a new "attachmentID".
juce::ValueTree make();
juce::String getAttachmentID (const juce::ValueTree& icon);
// Makes the target the icon's first child (no undo) and names its type in "clickData".
void setClickData (juce::ValueTree icon, const juce::ValueTree& target);
} // namespace MarginIconElement

namespace MarginIcon
{
enum ClickKind
{
    audioResource = 0,
    embeddedAudio,
    streamingAudioLink,
    streamingVideoLink,
    htmlFileLink,
    vltFileLink,
    unknownClickKind = -1
};

// The child named by "clickData"; invalid when none.
juce::ValueTree getClickDataTree (const juce::ValueTree& icon);
// The kind of the click target named by "clickData"; unknownClickKind for other names.
int getClickKind (const juce::ValueTree& icon);
} // namespace MarginIcon

namespace Element
{
// The "leftMargin" child of the "document" tree, created without undo when missing.
juce::ValueTree getLeftMarginTree (juce::ValueTree documentTree);
// Gives the "document" tree its "page" and "leftMargin" children, without undo, where they
// are missing, so that a view's page and margin areas bind to the trees that later page
// set-up changes and margin icons go into.
void ensurePageTrees (juce::ValueTree documentTree);
// Attaches the icon to the element: its id joins the element's "marginIcons" and the icon
// joins the document's left margin. No undo.
void attachMarginIcon (juce::ValueTree element, juce::ValueTree documentTree, const juce::ValueTree& icon);
} // namespace Element

//==============================================================================
namespace ResourceElement
{
// A new tree of the type with a new "id".
juce::ValueTree make (const juce::Identifier& type);
juce::ValueTree makeImageResource();
juce::ValueTree makeAudioResource();
void setComment (juce::ValueTree resource, const juce::String& comment);
} // namespace ResourceElement

namespace Resource
{
// "id" as an id; the null id when absent or not an id.
juce::Uuid getId (const juce::ValueTree& resource);
// The stored bytes, or null when there are none.
const juce::MemoryBlock* getMemoryBlock (const juce::ValueTree& resource);
juce::int64 getMemorySize (const juce::ValueTree& resource); // 0
} // namespace Resource

namespace ImageResourceElement
{
// Takes the block's bytes without copying them; the caller's block is left empty.
void setMemoryBlock (juce::ValueTree resource, juce::MemoryBlock& block);
void setImageWidth (juce::ValueTree resource, int width);
void setImageHeight (juce::ValueTree resource, int height);
int getImageWidth (const juce::ValueTree& resource);  // 0
int getImageHeight (const juce::ValueTree& resource); // 0
} // namespace ImageResourceElement

namespace AudioResourceElement
{
// Takes the block's bytes without copying them; the caller's block is left empty.
void setMemoryBlock (juce::ValueTree resource, juce::MemoryBlock& block);
void setSampleRate (juce::ValueTree resource, float rate);
void setBitDepth (juce::ValueTree resource, int bits);
void setNumChannels (juce::ValueTree resource, int channels);
void setNumSamples (juce::ValueTree resource, juce::int64 samples);
} // namespace AudioResourceElement

namespace ResourceManager
{
// The resource whose "id" is the id; invalid when none.
juce::ValueTree findResource (const juce::ValueTree& manager, const juce::Uuid& id);
// Marks every resource discardable; keepResource takes the mark off one; clearDiscardMarks
// off all. No undo.
void markAllDiscardable (juce::ValueTree manager);
void keepResource (juce::ValueTree manager, const juce::Uuid& id);
void clearDiscardMarks (juce::ValueTree manager);
bool isMarkedDiscardable (const juce::ValueTree& resource);
} // namespace ResourceManager

//==============================================================================
// Cloud data that documents read.
namespace AssignmentData
{
juce::ValueTree make();
bool isValid (const juce::ValueTree& assignment);
juce::String getTitle (const juce::ValueTree& assignment);     // empty
juce::Time getAssignDate (const juce::ValueTree& assignment);  // "assigndate", milliseconds since 1970
} // namespace AssignmentData

namespace CourseData
{
juce::ValueTree make();
// The "name" of the first of the course's "instructors"; empty when there is none.
juce::String getFirstInstructorName (const juce::ValueTree& course);
} // namespace CourseData

namespace UserData
{
int getPermissions (const juce::ValueTree& userData); // 0
bool hasTeacherPermissions (const juce::ValueTree& userData); // permissions of at least 4
// The signed-in user's "role": 0 nobody signed in, 1 student, 2 assistant, 4 teacher,
// 8 developer.
int getUserRole (const juce::ValueTree& userData); // 0
bool isStudent (const juce::ValueTree& userData);  // role 1
bool isTeacher (const juce::ValueTree& userData);  // role 4
// "Unknown", "Student", "Assistant", "Teacher", "Developer" for roles 0, 1, 2, 4, 8; empty
// for other values.
juce::String getRoleName (int role);
} // namespace UserData
