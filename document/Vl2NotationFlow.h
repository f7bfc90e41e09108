#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisOptions.h"
#include "analysis/AssessmentType.h"
#include "analysis/PointDistribution.h"
#include "document/DocumentNotation.h"
#include "document/PositionRecord.h"
#include "document/Vl2FlowObject.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "primitives/Geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class NotationHost;
class TwoWayArchive;
class Veltrana2DocumentProxy;
class Vl2NotationFlow;

namespace bbs
{
class Painter;
}

namespace graph
{
class AnalysisToken;
}

// A slice of a flow object laid into one layout area: its size and its distance from the
// top of the object's first region, both in 1/100 inch.
class FlowRegion
{
public:
    explicit FlowRegion (Veltrana2DocumentProxy* proxy) noexcept : documentProxy (proxy) {}
    virtual ~FlowRegion() = default;

    // Draws the region with its top left corner at the painter's origin (inches, y up).
    virtual void paint (bbs::Painter& painter) const { (void) painter; }

    Veltrana2DocumentProxy* documentProxy = nullptr;
    Vec2 size;
    float top = 0.0f;
};

// One typeset system of a notation element as a region of the page layout.
class NotationFlowRegion : public FlowRegion
{
public:
    NotationFlowRegion (Veltrana2DocumentProxy* proxy, Vl2NotationFlow* element, const modern::System* typesetSystem) noexcept
        : FlowRegion (proxy), flow (element), system (typesetSystem) {}

    // Paints the system at (0.1, yPos) inches, one staff space being the house copy's
    // SpaceHeight, with braces, through the element's piece for click-through, in student
    // mode when the document's user is a student.
    void paint (bbs::Painter& painter) const override;

    float yPos = 0.0f;                        // inches
    Vl2NotationFlow* flow = nullptr;          // not counted
    const modern::System* system = nullptr;   // owned by the element's system list
};

// What loading a notation element needs to create one: the application's engraving context
// and the document's settings mirror.
struct NotationArchiveContext
{
    const modern::EngravingContext* engraving = nullptr;
    Veltrana2DocumentProxy* documentProxy = nullptr;
};

// The score of a "vl2notation" element of a document: its music graph typeset as a piece,
// its assessment and analysis settings and its cut into systems, which it lays out into
// one region per system for the pages. Reference counted; every operation runs under the
// element's mutex (ScopedObjectLock).
class Vl2NotationFlow : public Vl2FlowObject, public DocumentNotation, public modern::Piece
{
public:
    using Ptr = boost::intrusive_ptr<Vl2NotationFlow>;

    // A score inserted into a document: takes ownership of music. When the music's
    // information names analysis types and not the harmonic one, the first named becomes
    // the analysis type; the display style follows the analysis type.
    Vl2NotationFlow (const modern::EngravingContext& context, Veltrana2DocumentProxy* proxy, menc::Music* music);
    // An empty score to be loaded from an archive.
    Vl2NotationFlow (const modern::EngravingContext& context, Veltrana2DocumentProxy* proxy);
    ~Vl2NotationFlow() override;

    // The archive's factory: null without a context or engraving context.
    static Vl2NotationFlow* createForArchive (void* context, void* contextWord);
    // The class name under which flow-object lists store the element.
    static constexpr const char* archiveClassName = "NotationFlow";

    // The theory-line display style chosen for an analysis type: 1→1, 2→3, 3→5, 4→1, 5→8,
    // 6→12, anything else 0.
    static std::int16_t displayStyleForAnalysisType (std::int32_t analysisType) noexcept;

    menc::Music* getMusic() const noexcept;
    // Whether the score may be played (its "PlaybackEnabled" setting).
    bool isPlaybackEnabled() const noexcept { return PlaybackEnabled; }

    //==========================================================================
    // Where playback is: the top island of the column that sounds, or null (no playhead).
    // The node is compared, never followed. Message thread; repaints the areas on a change.
    void setPlayhead (const graph::Node* columnTop);
    const graph::Node* getPlayhead() const noexcept { return playhead.load(); }
    // The playhead's box in the units in which the system places its stamps (staff spaces,
    // y up, the system's lowest ink at 0): the column's ink widened by half a staff space,
    // over the system's height. False when there is no playhead, the system is out of range
    // or none of its chord columns is the playhead's.
    bool findPlayheadBox (int systemIndex, Box2& box) const;
    // The colour the playhead is painted in (translucent, over the notes).
    static ColourRGBA playheadColour() noexcept { return ColourRGBA (0.0f, 0.55f, 0.9f, 0.25f); }

    // Binds the element's 16 keys in both directions.
    void serialize (TwoWayArchive& archive);

    //==========================================================================
    // DocumentNotation.
    bool writePayload (juce::OutputStream& out) override;
    // Walks the score into the archive's body now; compressing and sealing it is left to
    // the prepared payload's write.
    std::unique_ptr<PreparedPayload> preparePayload() override;
    bool readPayload (juce::InputStream& in, prim::OpenContext& open, juce::String& problem) override;
    Costs getPayloadCost() const override { return payloadCost; }
    // Keeps what the archive of the payload just written will cost to read.
    void setWrittenCost (const TwoWayArchive& archive);
    void saveToMemory() override;
    // The element read back from the snapshot, which takes over width, host and layout
    // requests; this element itself when there is no usable snapshot, so that the document
    // never loses its score.
    DocumentNotation::Ptr restoreFromMemory (Veltrana2DocumentProxy& proxy) override;
    void clearNeedsAnalysis() override { needsAnalysis = false; }
    // Whether some gradable analysis is still unanswered (hasIncompleteItems).
    bool hasEmptyGradableEntry() override { return hasIncompleteItems(); }

    bool isAssessment() const override { return Type != 0; }
    // Makes the score an exercise of the assessment type: stores the type with its default
    // point distribution, clears the edit target and the markup colours, turns the in-score
    // and analysis markup off, keeps the systems as they are, and by the type locks what
    // the student must not change and moves the teacher's answers into the entries grading
    // compares against. No undo action.
    void setAssessmentType (AssessmentType type);
    // The display style an analysis exercise of the type is answered in; 0 for any other
    // type (the line keeps its style).
    static std::int16_t displayStyleForAssessmentType (AssessmentType type) noexcept;
    // GradeFlow for an assessment, then a relayout without a changed node.
    bool gradeInto (juce::XmlElement& root, double& totalPossible, double& totalAchieved) override;

    //==========================================================================
    // The note being edited, or null (also while an analysis token is the target).
    graph::NoteNode* getEditTarget() const noexcept { return editTarget; }
    graph::NoteNode* getEditTargetNote() const noexcept { return editTarget; }
    // The pressed note or analysis token being edited, or null.
    graph::Node* getEditTargetNode() const noexcept { return editTargetNode; }
    // Remembers the old target, stores the new one (a note or an analysis token), advances
    // the click order for none and tells the document manager's main window.
    void setEditTarget (graph::Node* node);

    // Notes the rest symbol took out of their chords, with the nodes only they own: kept
    // until the score goes, because earlier undo actions, markup and stamps may still point
    // to them. The rest symbol's undo takes them back into the graph.
    std::vector<std::unique_ptr<graph::Node>> detachedNodes;

    // Marks the element for typesetting (and analysis) and restarts the host's layout.
    void requestRelayout (bool reanalyse, graph::NoteNode* node);
    void setTheoryLineDisplayStyle (std::int16_t style, bool relayout);
    // Keeps stored system widths the same on paper; refuses a value that is not a positive
    // finite number with a line on standard output.
    void setSpaceHeight (float value);
    void setNoteLocked (graph::NoteNode* note, bool locked);
    // The house copy's markup switches for the assessment type's low four bits.
    void applyGradingDisplay();

    //==========================================================================
    // Analysis run and display (NotationAnalysis.cpp). All run under the element's lock.

    // Runs the analysis of analysisType over the score and stores the results in the
    // graph's analysis tokens with the house copy's markup switches, then re-annotates the
    // notes. Type 0 does nothing; a type outside 0 to 6 runs nothing and prints a line.
    void runAnalysis();
    // Re-annotates the whole score with the house copy's annotation switches; then a
    // relayout without re-analysis when relayout is true.
    void applyAnnotationSettings (bool relayout);
    // The same for one note, without relayout.
    void annotateNote (graph::NoteNode* note);
    // Brings every token's visible markup in line with the house copy's severity switches.
    void refreshErrorMarkup();
    // Empties every analysis token's "Highlighted" and asks for a relayout.
    void clearHighlights();
    // Deletes the markup of every analysis token; a relayout only when some was removed.
    void clearAnalysisMarkup();
    // An analysis assessment (alone or with composition) with a gradable analysis token of a
    // sonority whose displayed entry is neither skipped nor answered.
    bool hasIncompleteItems() const;
    // Shows the explanation line in the colour of the severity (the house copy's error,
    // warning and remark colours; opaque white otherwise); on a document with a letter grade
    // an error's text begins with "Error: ". Goes through the document manager.
    void showAnnotation (int severity, const juce::String& text);
    void hideAnnotation();

    //==========================================================================
    // Grading against the teacher's answer (analysis/NotationGrading.h); the caller holds
    // the element's lock.
    void GradeFlow (juce::XmlElement& root, double& totalPossible, double& totalAchieved);
    bool GradeComposition (graph::AnalysisToken& token, AnalysisEntry& gradee, const AnalysisEntry& authority);
    bool GradeAnalysis (AnalysisEntry& gradee, const AnalysisEntry& authority, bool composing);
    static void addGradeItems (const std::vector<AnalysisEntry*>& results, double& possibleSum, double& achievedSum,
                               juce::XmlElement& itemsElement, const juce::String& categoryName);

    //==========================================================================
    // Editing. Each of these builds an undo action and performs it through the document
    // proxy (the caller holds the layout lock); false without a proxy or note.
    bool toggleNoteLock (graph::NoteNode* note);
    bool setNoteLockUndoable (graph::NoteNode* note, bool locked);
    bool toggleVoiceLock (graph::NoteNode* note);
    bool setVoiceLockUndoable (graph::NoteNode* note, bool locked);
    bool toggleNoteToRest (graph::NoteNode* note);
    bool toggleSonorityToRest (graph::NoteNode* note);
    bool toggleChordToRest (graph::NoteNode* note, graph::ChordToken* chord);
    bool toggleVoiceToRest (graph::NoteNode* note);
    bool toggleAllToRest (graph::NoteNode* note);
    bool setAllToRest (bool toRest);
    // The analysis token editor's commit: the pending analysis edit of this element takes the
    // token's entry as it is now as its redo state. Nothing when no such edit is pending.
    void finishAnalysisEdit();
    // Performs action through the document proxy; deletes it and answers false without one.
    bool performUndoable (juce::UndoableAction* action);

    //==========================================================================
    // Input. The view calls handleInput under the layout lock and the element's lock;
    // answers whether the event was used. A press selects the note drawn under the pointer
    // (the last painting registered the items), opens the token editor on an analysis token
    // and shows the explanation of a pressed markup token (on a graded copy, also that of
    // an analysis token's displayed markup); other presses hide the explanation line.
    bool handleInput (const PositionRecord& event);
    // Opens the in-place editor of an analysis token at (x, y) (1/100 inch in the area) and
    // records the entry as it is through an UndoAnalysisEdit; true when an editor for the
    // token is open afterwards. A token whose analysis is locked gets none.
    bool openAnalysisTokenEditor (graph::AnalysisToken* token, float x, float y, NotationSystemArea* area);
    // Moves the in-place editor to the next (or previous) analysis token that is drawn, in
    // the area of its system, reached from area through the area tree. Writes its steps to
    // standard output. Nothing without such a token or without regions.
    void MoveAnalysisTokenEditor (graph::AnalysisToken* token, bool forward, NotationSystemArea* area);
    // The accidental the key signature in force at the note's island gives to the staff
    // position under the note's clef: 2 natural, 1 flat, 3 sharp.
    static std::int16_t keyAccidentalAt (const graph::NoteNode* note, int position);
    // The clef in force at the note's island (0 when none).
    static ClefCode clefAt (const graph::NoteNode* note);
    // The letter (0 C ... 6 B) of a staff position under the clef in force at the note.
    static int letterAt (const graph::NoteNode* note, int position);
    // Repaints the host area unless a typesetting is pending.
    void repaintAreas();

    // The changes the actions make.
    void setRest (graph::NoteNode* note);
    void setNote (graph::NoteNode* note);
    // A rest becomes a note, anything else a rest; respace places the island's rests again.
    void toggleRest (graph::NoteNode* note, bool respace);
    // Appends each note of chord to notes and its rest state to previous, turns it into a
    // rest (toRest) or a note, then places the rests of the chord's island again.
    void toggleChord (graph::ChordToken* chord, bool toRest, std::vector<graph::NoteNode*>& notes,
                      std::vector<std::uint8_t>& previous);
    // Places the rests of an island (or of a chord token's island) among its notes.
    void spaceRestsAmongNotes (graph::Node* node);

    // Walks of the score; each ends on a chain that runs into itself.
    // The chord tokens of a voice (VoiceLink) from its start, through chord; empty for null.
    static std::vector<graph::ChordToken*> voiceChain (graph::ChordToken* chord);
    // The chord tokens of island and of every island below it (InstantWiseLink).
    static std::vector<graph::ChordToken*> columnChords (graph::Node* island);
    // The chord tokens of island's whole instant, from its top island down.
    static std::vector<graph::ChordToken*> instantChords (graph::Node* island);

    //==========================================================================
    // Typesetting into regions (widths in 1/100 inch in firstWidth and width).
    bool typeset (bool keepSystemCut);
    void prepareHouseStyle();

    NotationHost* hostArea = nullptr;

    bool needsTypeset = true;
    bool needsAnalysis = true;
    bool systemsChanged = true;
    graph::NoteNode* changedNode = nullptr;
    bool lockSystems = false;
    const modern::EngravingContext* engravingContext = nullptr;
    Veltrana2DocumentProxy* documentProxy = nullptr;
    std::vector<std::unique_ptr<NotationFlowRegion>> regions;
    juce::MemoryBlock snapshot;
    Costs payloadCost {};
    float firstWidth = 0.0f;
    float width = 0.0f;
    std::vector<modern::System> systems;
    modern::SystemBreaks instantsPerSystem;
    std::vector<float> systemWidths;
    bool keepSystems = false;

    AssessmentType Type = 0;
    std::int32_t RandomWidth = 0;
    std::int32_t RandomAccidentals = 0;
    bool HideKeysig = false;
    float GradingWeight = 1.0f;
    float GradingPoints = 0.0f;
    bool PlaybackEnabled = true;
    PointDistribution pointDistribution;

    graph::NoteNode* editTarget = nullptr;
    graph::Node* editTargetNode = nullptr;
    graph::NoteNode* previousEditTarget = nullptr;
    std::int16_t analysisType = 1;
    std::int16_t theoryLineDisplayStyle = 1;
    AnalysisOptions analysisSettings;

private:
    void layoutRegions (float a, float b);
    // Whether the stored cuts and widths describe the current score: ascending, covering
    // every instant that holds a chord, inside the score's instants, one finite width each.
    bool storedCutsUsable() const;

    std::atomic<const graph::Node*> playhead { nullptr };

public:
    // Set by serialize when it loads (a payload whose root was never bound fails), and when
    // the music it loaded was damaged.
    bool loadedFromArchive = false;
    bool musicLoadFailed = false;
};

// The notation elements of documents made by an application: Vl2NotationFlow over its
// engraving context.
class Vl2NotationFactory : public NotationFactory
{
public:
    explicit Vl2NotationFactory (const modern::EngravingContext& context) noexcept : engraving (context) {}
    DocumentNotation::Ptr createNotation (Veltrana2DocumentProxy& proxy) override;

private:
    const modern::EngravingContext& engraving;
};

//==============================================================================
// The notation payload: "VSt2", the MD5 of the compressed body, the body, whose root field
// (named by the empty string) refers to the element's record.

// Saves the element as the archive's root; false when a write failed.
bool writeNotationPayload (juce::OutputStream& out, Vl2NotationFlow* element);
// Loads the root record into the element, charging the load to the open context of the file
// the payload belongs to. False when the header or digest fails, the body is malformed, the
// root field is missing, empty or refers to no usable record, or a charge is refused; problem,
// when given, says why a payload is refused.
bool readNotationPayload (juce::InputStream& in, Vl2NotationFlow& element, const NotationArchiveContext* context,
                          prim::OpenContext& open, juce::String* problem = nullptr);
// As writeNotationPayload; a null element leaves the root field without a value.
bool writeNotationSnapshot (juce::OutputStream& out, const Vl2NotationFlow::Ptr& element);
// Creates the element from the root field with the context (null for a root without a
// value), charging the load to open. False when the payload is unusable, a charge is refused
// or an element is due but there is no context.
bool readNotationSnapshot (juce::InputStream& in, Vl2NotationFlow::Ptr& element, const NotationArchiveContext* context,
                           prim::OpenContext& open);
