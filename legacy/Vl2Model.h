#pragma once

#include "document/Vl2FlowObject.h"
#include "music/archive/TwoWayArchive.h"
#include "primitives/Colour.h"
#include "primitives/OpenCosts.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct NotationArchiveContext;

// The object model of a document of the previous generation, as its archive stores it. Each
// class binds its members in the order of its stored fields, so one serialize operation
// reads and writes it. Members missing from a stored object keep the defaults below.

//==============================================================================
// Styling of a question or a text box.
struct Vl2TextStyling
{
    std::int32_t textStyle = 0;          // "TextStyle": 1 italic, 2 bold, 3 both
    float textSize = 0.0f;               // points
    std::int32_t textJustification = 0;  // 0, 1 or 2
    float textBoxWidth = 0.0f;
    float textBoxBorder = 0.0f;
    float textBoxMargin = 0.0f;
    ColourRGBA textColour;               // opaque black
    ColourRGBA borderColour;
    ColourRGBA backgroundColour;
    std::int32_t bulletStyle = 0;

    void serialize (TwoWayArchive& archive);
};

// One attributed character of a text box.
struct Vl2Font
{
    std::uint32_t code = 0;              // "Code": a Unicode code point
    std::int32_t style = 0;              // "Style": style bits as "TextStyle"
    float pointSize = 12.0f;             // "PtSize"
    ColourRGBA colour;                   // "Color"

    // What one takes in a counted sequence, once loaded.
    static constexpr std::uint64_t archiveElementMemory() { return prim::costs::oldCharacterFontMemory; }

    void serialize (TwoWayArchive& archive);
};

// One answer of a multiple-choice question.
struct Vl2MultipleChoiceItem
{
    juce::String text;
    bool isCorrect = false;
    bool isSelected = false;
    juce::String explanation;

    void serialize (TwoWayArchive& archive);
};

//==============================================================================
// Flow objects.

class Vl2FlowPageBreak : public Vl2FlowObject
{
public:
    static constexpr const char* archiveClassName = "FlowPageBreak";
    void serialize (TwoWayArchive& archive);
};

class Vl2FlowLineBreak : public Vl2FlowObject
{
public:
    static constexpr const char* archiveClassName = "FlowLineBreak";
    void serialize (TwoWayArchive& archive);

    float sizeX = 0.0f;
    float sizeY = 0.0f;
};

class Vl2FlowLineSpacer : public Vl2FlowObject
{
public:
    static constexpr const char* archiveClassName = "FlowLineSpacer";
    void serialize (TwoWayArchive& archive);

    float height = 0.0f;
};

class Vl2ImageFlow : public Vl2FlowObject
{
public:
    static constexpr const char* archiveClassName = "ImageFlow";
    void serialize (TwoWayArchive& archive);

    juce::Uuid imageId;                  // a new random one
    float imageSizeX = 0.0f;
    float imageSizeY = 0.0f;
    double scaleFactor = 0.0;
    std::int32_t justification = 0;      // 0, 1 or 2
};

class Vl2MultipleChoiceFlow : public Vl2FlowObject
{
public:
    static constexpr const char* archiveClassName = "MultipleChoiceFlow";
    void serialize (TwoWayArchive& archive);
    bool isAssessment() const override { return true; }

    Vl2TextStyling styling;
    juce::String text;
    double itemIndent = 0.0;
    double points = 0.0;
    double score = 0.0;
    bool isGraded = false;
    std::vector<std::unique_ptr<Vl2MultipleChoiceItem>> items;   // null entries stay
    // When the stored object has none: whether two or more items are correct.
    bool multiSelection = false;
    std::int32_t numColumns = 0;
};

class Vl2TextBox : public Vl2FlowObject
{
public:
    static constexpr const char* archiveClassName = "TextBox";
    void serialize (TwoWayArchive& archive);

    bool studentCanEdit = false;
    juce::String studentEditId;          // "studentEditID"
    bool isMouseSensitive = false;
    Vl2TextStyling style;
    juce::String text;                   // the characters without attributes
    std::vector<Vl2Font> attributedText; // "AttrText": one font record per character
};

//==============================================================================
// Resources: objects that flow objects attach or show.

class Vl2ImageResource : public Vl2Resource
{
public:
    static constexpr const char* archiveClassName = "ImageResource";
    void serialize (TwoWayArchive& archive);

    // The size of the JPEG picture of the data, read from its header when the resource is
    // read (its pixels are decoded only when drawn); 0 by 0 when the data is absent, is not
    // a JPEG picture, has a damaged header or claims more than a picture may have.
    int width = 0;
    int height = 0;
};

class Vl2AudioResource : public Vl2Resource
{
public:
    static constexpr const char* archiveClassName = "AudioResource";
    void serialize (TwoWayArchive& archive);

    float sampleRate = 0.0f;
    std::int32_t bitsPerSample = 0;
    std::int32_t numChannels = 0;
    std::int32_t numSamples = 0;
};

class Vl2VideoResource : public Vl2Resource
{
public:
    static constexpr const char* archiveClassName = "VideoResource";
    void serialize (TwoWayArchive& archive);

    // The data as UTF-8 text when it is 1 to 255 bytes long and begins, case-sensitively,
    // with "http://" or "https://"; otherwise empty.
    juce::String getUrl() const;
};

//==============================================================================
// Containers.

// Page set-up. The canvases it held are not stored; "CanvasesCount" is written as 0 and
// read into nothing.
struct Vl2PageGroup
{
    std::int32_t pageSize = 0;
    bool isPortrait = false;
    std::array<float, 4> margins {};                 // "newMargins"
    float zoomFactor = 0.0f;
    std::array<float, 2> workspaceFocalFraction {};
    std::array<float, 2> pageFocalFraction {};
    std::int32_t focalPageIndex = 0;
    std::int32_t layout = 0;
    std::array<std::int32_t, 2> positionInWorkspace {};

    void serialize (TwoWayArchive& archive);
};

// The document's content in reading order; entries that load as null stay.
struct Vl2FlowList
{
    std::vector<std::unique_ptr<Vl2FlowObject>> objects;   // "Objects"
    void serialize (TwoWayArchive& archive);
};

struct Vl2ResourceList
{
    std::vector<std::unique_ptr<Vl2Resource>> resources;   // "Resources"
    void serialize (TwoWayArchive& archive);
};

// The classes of the two polymorphic lists, in the order a stored class name is matched.
const ArchiveClassList<Vl2FlowObject>& vl2FlowClasses();
const ArchiveClassList<Vl2Resource>& vl2ResourceClasses();

// The inner root: the document itself.
struct Vl2Document
{
    static constexpr std::int32_t gradeCount = 13;
    static constexpr std::array<double, gradeCount> defaultGradeDistribution { 1, 97, 93, 90, 87, 83, 80,
                                                                              77, 73, 70, 67, 63, 60 };

    std::unique_ptr<Vl2PageGroup> pages;           // "Pages"
    std::unique_ptr<Vl2FlowList> flows;            // "Flows"
    std::unique_ptr<Vl2ResourceList> resources;    // "Resources"
    std::int32_t assignmentType = 0;
    std::int32_t assignmentTime = 0;
    bool incrementalGrading = false;
    bool studentRole = false;
    std::array<double, gradeCount> gradeDistribution = defaultGradeDistribution;
    std::unique_ptr<juce::XmlElement> codeSignData;  // "CodeSignData"
    std::int32_t timeCounter = 0;                    // absent: the "AssignmentTime" just read
    std::int32_t countingState = 0;
    bool showGrade = false;

    void serialize (TwoWayArchive& archive);
};

// The outer record of a file: its "document" bytes are a complete archive whose root is a
// Vl2Document.
struct Vl2DocumentFile
{
    std::int32_t version = 0;
    std::unique_ptr<juce::XmlElement> metaData;
    juce::MemoryBlock document;

    // The held element or null.
    juce::XmlElement* hasMetaData() const noexcept { return metaData.get(); }
    // Hands the element over; the record no longer holds it.
    std::unique_ptr<juce::XmlElement> getMetaData() noexcept { return std::move (metaData); }

    void serialize (TwoWayArchive& archive);
};

//==============================================================================
// The first resource of the list whose identifier is id, or null; null entries are passed
// over.
Vl2Resource* findVl2Resource (const Vl2ResourceList& list, const juce::Uuid& id);
// findVl2Resource on the document's resource list; null when it has none.
Vl2Resource* findVl2Object (const Vl2Document& document, const juce::Uuid& id);
