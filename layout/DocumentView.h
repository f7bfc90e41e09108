#pragma once

#include "document/DocumentServices.h"
#include "document/PositionRecord.h"
#include "document/ViewBase.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AnalysisTokenEditor;
class ApplicationClipboard;
class CoverSheet;
class DocumentView;
class IconSource;
class LayoutThread;
class TextResources;
class Veltrana2NotationSystemArea;

//==============================================================================
// What a document view needs of the application around it. The shell passes its own; tools
// and tests pass theirs. Every call comes on the message thread.
class DocumentViewHost
{
public:
    virtual ~DocumentViewHost() = default;

    // The signed-in user's data tree ("role": 1 student, 4 teacher); the view listens to it.
    virtual juce::ValueTree getUserData() = 0;
    // Whether the view is the one the main window shows in front.
    virtual bool isActiveView (const DocumentView& view) = 0;
    // Grades the document (the grade command on it), when an assignment's time is up.
    virtual void gradeDocument (Document& document) = 0;
    // A teacher's click on a streaming link's icon: the panel that edits the link.
    virtual void showStreamingControls (const juce::ValueTree& link, bool video) = 0;
    // Anybody else's click on it: the player.
    virtual void openAudioPlayer (const juce::ValueTree& link) = 0;
    virtual void openVideoPlayer (const juce::ValueTree& link) = 0;
    // The top bar: the seconds left of the running assignment timer, and the document
    // controls (grade, timer, cover sheet) to be refreshed.
    virtual void showTimeLeft (int seconds) = 0;
    virtual void updateDocumentControls() = 0;
    // The view's assignment timer started or stopped.
    virtual void assignmentTimerChanged() {}
    // The visible size of the viewport that scrolls the view; nothing when there is none.
    virtual std::optional<std::pair<int, int>> getViewportSize() { return std::nullopt; }
    // Fonts for the text areas and icons for the cover sheet; null for the defaults.
    virtual const TextResources* getTextResources() { return nullptr; }
    virtual IconSource* getIcons() { return nullptr; }
    // The application's clipboard for copy, cut and paste; without one they do nothing.
    virtual ApplicationClipboard* getClipboard() { return nullptr; }
};

//==============================================================================
// The caret: a black bar at the leading or trailing edge of one area of the layout. Every
// operation runs on the message thread with the layout lock held.
class Cursor : public juce::Component, private juce::Timer
{
public:
    enum class Edge
    {
        leading,
        trailing
    };

    explicit Cursor (DocumentView& view);

    void paint (juce::Graphics& g) override;

    void placeBefore() noexcept { edge = Edge::leading; }
    void placeAfter() noexcept { edge = Edge::trailing; }
    bool isBefore() const noexcept { return edge == Edge::leading; }
    bool isAfter() const noexcept { return edge == Edge::trailing; }
    void placeAtAreaStart (AreaBase* newArea);
    void placeAtNearestEdge (float x);
    void setArea (AreaBase* newArea, Edge newEdge) noexcept
    {
        area = newArea;
        edge = newEdge;
    }

    void update (bool rememberX);
    void moveForward (bool vertical, bool extend, bool byWord);
    void moveBackward (bool vertical, bool extend, bool byWord);
    // Home (toEnd false) and End: to the start or the end of the caret's row (before the
    // line break or the end of text that ends it), extending the selection when extend is
    // set.
    void moveToLineEdge (bool toEnd, bool extend);
    void placeAtPoint (float x, float y, AreaBase* constraint);
    void reset() noexcept;
    void forgetArea (const AreaBase* gone) noexcept;

    // Editing at the caret; each is one undoable step of the document and answers false
    // when it changed nothing. The caller holds the layout lock.
    // Types one character (a return becomes a newline; other controls but tab are refused)
    // in the document's typing style; font 4 keeps the style's own font.
    bool typeCharacter (juce::juce_wchar character, int font);
    // Types each character of the text; true when any went in.
    bool typeText (const juce::String& text);
    // Deletes the element after (forward) or before the caret; never an end of text.
    bool deleteCharacter (bool forward);
    // Inserts the application clipboard's elements when the system clipboard still holds
    // their text, else the system clipboard's text typed in the typing style; one undoable
    // step under the layout lock it takes itself.
    bool paste();

    // The area before which the caret sits: its area when leading, else the next element
    // area (null at the end of the buffer).
    AreaBase* positionArea() const;

    static bool isWordBoundary (const AreaBase* a, const AreaBase* b);

    void stopBlinking();
    bool isTextInputActive() const;
    juce::String getTextInRange (juce::Range<int> range) const;

    AreaBase* getArea() const noexcept { return area; }
    Edge getEdge() const noexcept { return edge; }
    float getRememberedX() const noexcept { return rememberedX; }
    void setLineEndMode (int mode) noexcept { lineEndMode = mode; }
    int getLineEndMode() const noexcept { return lineEndMode; }
    AreaBase* getScoreFocus() const noexcept { return scoreFocus; }
    void setScoreFocus (AreaBase* focus) noexcept { scoreFocus = focus; }
    void clearScoreFocus() noexcept { scoreFocus = nullptr; }
    bool isBlinking() const { return isTimerRunning(); }

private:
    friend class VerticalCaretSearch;
    void timerCallback() override;
    // The start of a move of the caret: false without a caret; else the selection is cleared,
    // or, when the move extends it, anchored at the caret if it has no anchor yet.
    bool startMove (bool extend);

    DocumentView& view;
    AreaBase* area = nullptr;
    float rememberedX = 0.0f;
    int lineEndMode = 0;
    Edge edge = Edge::leading;
    AreaBase* scoreFocus = nullptr;
};

//==============================================================================
// The selection and hover overlay: the selected stretch of one buffer between two position
// areas, and the outline of the block element under the caret.
class Selection : public juce::Component, public juce::ValueTree::Listener
{
public:
    static const juce::Colour colour;

    explicit Selection (DocumentView& view);
    ~Selection() override;

    void paint (juce::Graphics& g) override;

    bool hasSelection() const noexcept { return anchor != nullptr && end != nullptr; }
    // (first, second) in layout order; both null without a selection.
    std::pair<AreaBase*, AreaBase*> orderedRange() const;

    void startAt (const Cursor& caret);
    void clear();
    // Erases the selected stretch (never an end of text) as undoable steps; the caret stays
    // where the stretch was. The caller holds the layout lock.
    bool eraseSelection (Cursor& caret);
    // The same under the layout lock it takes itself.
    bool eraseSelected (Cursor& caret);
    // Copies the selected elements that hold no buffer of their own (and their text) to the
    // application clipboard and the text to the system clipboard; cut then erases exactly
    // what was copied. Takes the layout lock itself.
    bool copySelection (bool cut);
    void extendTo (const Cursor& caret);
    void extendFarEnd (const Cursor& caret);
    void setHoverArea (AreaBase* area, bool mark);
    void forgetArea (const AreaBase* gone) noexcept;
    void attach (const juce::ValueTree& styleTree);
    void detach();

    juce::Range<int> getHighlightedRegion() const;
    void setHighlightedRegion (juce::Range<int> range, Cursor& caret);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void applyStyleProperty (const juce::Identifier& type, const juce::Identifier& property);

    AreaBase* getAnchor() const noexcept { return anchor; }
    AreaBase* getEnd() const noexcept { return end; }
    AreaBase* getHoverArea() const noexcept { return hoverArea; }
    const std::vector<AreaBox>& getHoverBoxes() const noexcept { return hoverBoxes; }
    int getBoldCount() const noexcept { return boldCount; }
    int getItalicCount() const noexcept { return italicCount; }
    int getSelectedCount() const noexcept { return selectedCount; }
    void setHoverFrozen (bool frozen) noexcept { hoverFrozen = frozen; }

private:
    AreaBase* clampToAnchorBuffer (AreaBase* p) const;
    void updateStyleCounts (AreaBase* newAnchor, AreaBase* newEnd);
    void countRange (AreaBase* first, AreaBase* second, int delta);
    void repaintRange (AreaBase* a, AreaBase* b);
    void repaintBox (const AreaBox& box);
    AreaBase* findByIndex (int index, std::initializer_list<AreaBase*> candidates) const;

    DocumentView& view;
    int boldCount = 0, italicCount = 0, selectedCount = 0;
    bool hoverFrozen = false;
    AreaBase* hoverArea = nullptr;
    AreaBase* anchor = nullptr;
    AreaBase* end = nullptr;
    std::vector<AreaBox> hoverBoxes;
    juce::ValueTree styleTree;
};

// The assignment timer of a timed assignment's view: not started yet, running, or stopped
// (time up or the work handed in).
enum class AssignmentTimerState : int
{
    notStarted = 0,
    running = 1,
    finished = 2
};

//==============================================================================
// The view of one open document in the main viewport: its own layout engine, the pages
// drawn at the document's zoom, the caret and the selection, mouse and keyboard input,
// the cover sheet and the assignment timer.
class DocumentView : public ViewBase,
                     public juce::Component,
                     public juce::ValueTree::Listener,
                     public juce::KeyListener,
                     public juce::TextInputTarget,
                     public LayoutView,
                     public DocumentViewBase
{
public:
    DocumentView (Document* document, DocumentViewHost& host);
    ~DocumentView() override;

    //==========================================================================
    // ViewBase.
    Document* getDocument() override { return document; }
    juce::Component* getComponent() override { return this; }
    juce::String getViewName() override;
    void setDocument (Document* newDocument) override;
    void reset() override { setDocument (nullptr); }
    void setViewBounds (int width, int height) override;
    juce::ValueTree::Listener* getValueTreeListener() override { return &layoutEngine; }
    bool isAssignmentTimerStopped() override { return timerState != AssignmentTimerState::running; }
    bool hasAssignmentTimer() override;
    bool isAssignmentTimerRunning() override { return timerState == AssignmentTimerState::running; }
    void startAssignmentTimer() override;
    void stopAssignmentTimer() override;
    bool canStartAssignmentTimer() override { return hasAssignmentTimer() && timerState == AssignmentTimerState::notStarted; }
    bool isAssignmentTimerUnfinished() override { return hasAssignmentTimer() && timerState != AssignmentTimerState::finished; }
    int getAssignmentTimeLeft() override { return timeLeft; }
    LayoutEngine* getLayoutEngine() override { return &layoutEngine; }
    void finishTokenEntry() override { closeAnalysisTokenEditor(); }

    //==========================================================================
    // DocumentViewBase.
    void insertCoverSheet (const juce::String& title, const juce::String& body, const juce::String& note) override;
    void removeCoverSheet() override;
    // Deletes the open token editor without a commit (grading calls it under the layout
    // lock, after the grading commands have committed it).
    void closeTokenEditor() override;
    void resumeAssignmentTimer() override;
    juce::Component* getCoverSheetComponent() override;
    // Inserts a copy of the element into the document's own buffer before the caret's
    // position (before the end of text when the caret stands at the end; after the text box
    // when the caret is in one of the document's own text boxes), as one undoable step under
    // the layout lock; answers the inserted tree, or an invalid tree when the caret is in
    // neither.
    juce::ValueTree insertElementAtCaret (const juce::ValueTree& element) override;
    // The same for a caller that holds the layout lock already (and, after it, a score's
    // object lock).
    juce::ValueTree insertElementAtCaretLocked (const juce::ValueTree& element);
    // The element of the caret's area, else the document's first element.
    juce::ValueTree getMarginIconTarget() override;
    bool isCaretInDocumentBuffer() override;

    //==========================================================================
    // LayoutView.
    void postLayoutMessage (int message) override;
    void repaintLayoutBox (const AreaBox& box) override;
    // Drops every pointer to the area; an open token editor anchored to it is closed (on the
    // layout thread only its anchor is cleared and the closing posted to the message thread).
    void forgetArea (const AreaBase& area) override;
    Document* getLayoutDocument() override { return document; }
    float getZoom() const override { return zoom; }
    bool hasTokenEditorFor (const graph::AnalysisToken* token) const override;
    void closeTokenEditors (const graph::AnalysisToken* keep) override;
    bool createTokenEditor (DocumentNotation& notation, graph::AnalysisToken* token, NotationSystemArea* systemArea,
                            float& width, float& height) override;
    void placeTokenEditor (float left, float top) override;

    // Commits what was typed in the open token editor, if any, deletes it and hides the tip
    // panel asynchronously. Every key press and mouse press of the view calls it first; the
    // caller holds no layout lock.
    void closeAnalysisTokenEditor();
    // The open in-place token editor, or null.
    AnalysisTokenEditor* getTokenEditor() const noexcept { return tokenEditor; }

    //==========================================================================
    // Component.
    void paint (juce::Graphics& g) override;
    void resized() override;
    // Moved by its viewport: a scroll that is not the caret's own leaves the caret where it is.
    void moved() override;
    // A key that types or moves brings the caret into the viewport's sight, as soon as the
    // caret stands where the key put it (a typed key's text is laid out first).
    bool keyPressed (const juce::KeyPress& key) override;
    // Scrolls the enclosing viewport the least that shows the caret (the text caret, or the
    // system of the score that has the keys); false when it was in sight or there is nothing
    // to show.
    bool revealCaret();
    // The same for an area of the view (in its pixels); takes no lock. The view moves only
    // when the area is out of sight; an area taller or wider than the window counts as in
    // sight when a part of it shows.
    bool revealArea (juce::Rectangle<int> area);
    // Along one axis: the window's start that shows the stretch [start, end) with the least
    // move from shownStart (a window of shownLength), margin beyond the stretch when it moves;
    // shownStart when the stretch is in sight.
    static int leastScrollToShow (int shownStart, int shownLength, int start, int end, int margin);
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void handleCommandMessage (int id) override;

    // Whether the key, as the window delivers it, is the application's commands' whatever
    // has the focus in the page (a text, a score): a key with Ctrl or Alt other than the
    // arrows, backspace and delete. The view passes it on to the key mappings.
    static bool isCommandKey (const juce::KeyPress& key);

    // KeyListener: keys go on to keyPressed.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }

    // ValueTree::Listener.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // TextInputTarget.
    bool isTextInputActive() const override;
    juce::Range<int> getHighlightedRegion() const override;
    void setHighlightedRegion (const juce::Range<int>& range) override;
    void setTemporaryUnderlining (const juce::Array<juce::Range<int>>&) override {}
    juce::String getTextInRange (const juce::Range<int>& range) const override;
    void insertTextAtCaret (const juce::String& text) override;
    int getCaretPosition() const override;
    juce::Rectangle<int> getCaretRectangleForCharIndex (int characterIndex) const override;
    int getTotalNumChars() const override;
    int getCharIndexForPoint (juce::Point<int> point) const override;
    juce::RectangleList<int> getTextBounds (juce::Range<int> textRange) const override;
    VirtualKeyboardType getKeyboardType() override { return textKeyboard; }

    //==========================================================================
    // Mouse input in layout units (the component's handlers convert pixels and call these).
    void pressAt (float x, float y, juce::ModifierKeys modifiers);
    void dragTo (float x, float y, juce::ModifierKeys modifiers);
    void releaseAt (float x, float y, juce::ModifierKeys modifiers);

    //==========================================================================
    bool isEditingLocked() const;
    // Whether the caret stands in a text the view may change (at a character or a text's
    // end); the caller holds the layout lock.
    bool isCaretInText() const;
    // One step back or forward in the document's undo history, under the layout lock; the
    // caret goes after the area the step changed last. Undo stops at the start of a
    // student's work on an assignment (canUndo).
    bool undo();
    bool redo();

    // The Edit menu's questions. The transaction that starts a student's work on an
    // assignment, and everything before it (the teacher's authoring), cannot be undone.
    static constexpr const char* studentWorkStart = "vlt3:sm";
    static bool canUndoIn (Document* document);
    bool canUndo() const { return canUndoIn (document); }
    bool canRedo() const;
    bool hasSelection() const noexcept { return selection.hasSelection(); }
    // canCut: a selection that the view may change; canPaste: the view may change the
    // document (neither in a student's view nor without a caret). Both take the layout lock.
    bool canCut() const;
    bool canPaste() const;
    // The Edit menu's operations on the host's clipboard; each answers whether it changed
    // anything (copy: whether anything was copied).
    bool copySelection() { return selection.copySelection (false); }
    bool cutSelection() { return selection.copySelection (true); }
    bool paste() { return cursor.paste(); }
    bool deleteSelection() { return selection.eraseSelected (cursor); }
    // Deletes the margin icon that the area shows from its parent tree as one undoable step;
    // false for any other area and in a student's view.
    bool deleteHoveredIcon (AreaBase* area);
    void updateActiveElement();
    AreaBase* areaAtPoint (float x, float y) const;
    // The zoom that fits a page of the document tree into the size for the mode (1 width,
    // 2 page); nothing for mode 0 or a page that gives no finite positive zoom.
    static std::optional<float> fitZoom (const juce::ValueTree& documentTree, int mode, int width, int height);

    // Lays out on the calling thread until the engine is done, then handles the messages as
    // the message loop would (tools and tests running without the layout thread's loop).
    void finishLayoutNow (LayoutThread& thread);

    Cursor& getCursor() noexcept { return cursor; }
    Selection& getSelection() noexcept { return selection; }
    const Cursor& getCursor() const noexcept { return cursor; }
    const Selection& getSelection() const noexcept { return selection; }
    float getScaleX() const noexcept { return scaleX; }
    float getScaleY() const noexcept { return scaleY; }
    float getInverseScaleX() const noexcept { return inverseScaleX; }
    float getInverseScaleY() const noexcept { return inverseScaleY; }
    float getLayoutWidth() const noexcept { return layoutWidth; }
    float getLayoutHeight() const noexcept { return layoutHeight; }
    bool isStudentView() const noexcept { return studentView; }
    bool isUpdatingActiveElement() const noexcept { return updatingActiveElement; }
    AssignmentTimerState getTimerState() const noexcept { return timerState; }
    int getGestureState() const noexcept { return gestureState; }
    AreaBase* getPressedArea() const noexcept { return pressedArea; }
    const juce::ValueTree& getDocumentTree() const noexcept { return documentTree; }

    // The largest pixel size the component takes (a damaged zoom cannot overflow it).
    static constexpr int maxPixelSize = 1 << 20;

protected:
    // Hands an input record to the score that the system area shows, under its object lock;
    // true when the score used it.
    virtual bool handToScore (const PositionRecord& record, AreaBase& systemArea);

private:
    class AssignmentTimer;
    friend class Cursor;
    friend class Selection;
    friend class AnalysisTokenEditor;

    // Whether an element can go in at the caret: the caret lies in the document's own buffer
    // or in a text box of it (the element then goes in after the box).
    bool caretInDocumentBuffer() const;
    // The area of the document's own text box that the caret lies in; null otherwise.
    AreaBase* caretTextBox() const;
    void updateComponentSize();
    void zoomChanged();
    // A new zoom that keeps the place under the caret (when it is in sight, else the
    // window's centre) where it shows in the enclosing viewport.
    void zoomKeepingPlace();
    // The caret goes where the properties of the areas first to last (of one buffer)
    // changed: it stays when it is there already; changed text is selected, the caret after
    // it; after an object the caret stands behind it.
    void placeAtRestyled (AreaBase* first, AreaBase* last);
    // The caret is brought into sight once the layout has placed it (at once when the layout
    // has nothing to do).
    void revealCaretAfterLayout();
    void repaintDirtyBoxes();
    void refreshHover();
    void moveCaretToPressed (float x, float y);
    void pressScoreSystem (float x, float y, juce::ModifierKeys modifiers);
    // The first area that shows the buffer element; null when none does.
    AreaBase* areaShowing (const DocumentBufferElement* element) const;
    // Re-attaches a pressed margin icon at the point (a teacher's drag); false when the
    // pressed area is no margin icon.
    bool dragMarginIcon (float x, float y);
    // A margin icon's drag holds the document's transaction open from its first move to the
    // release (Document::beginGesture), so that the moves are one undoable step although the
    // undo manager's change messages arrive between them.
    void holdDragTransaction();
    void releaseDragTransaction();
    void beginAreaDrag (float x, float y, juce::ModifierKeys modifiers);
    void dragArea (float x, float y, juce::ModifierKeys modifiers);
    void releaseArea (float x, float y, juce::ModifierKeys modifiers);
    void clickArea (float x, float y, juce::ModifierKeys modifiers);
    bool sendScoreRecord (int kind, float x, float y, juce::ModifierKeys modifiers, AreaBase& system);
    bool sendKeyToScore (int kind, int code, juce::ModifierKeys modifiers);
    bool moveCaretByKey (const juce::KeyPress& key);
    bool handleKey (const juce::KeyPress& key);
    bool deleteByKey (bool forward);
    bool undoOrRedo (bool redoing);
    void updateTimerDisplay();
    void assignmentTimeUp();
    // The assignment's "timedassignmenttime" in seconds (0 without a document).
    int allowedAssignmentTime() const;
    static int modifierFlags (juce::ModifierKeys modifiers);

    DocumentViewHost& host;
    Document* document = nullptr;
    juce::ValueTree documentTree { "document" };
    juce::ValueTree userData;
    LayoutEngine layoutEngine { this };
    float layoutWidth = 0.0f, layoutHeight = 0.0f;
    float zoom = 1.0f;
    Cursor cursor { *this };
    Selection selection { *this };
    bool updatingActiveElement = false;
    float scaleX = 1.0f, scaleY = 1.0f;
    float inverseScaleX = 1.0f, inverseScaleY = 1.0f;
    float lastMouseX = -1.0f, lastMouseY = -1.0f;
    AreaBase* pressedArea = nullptr;
    bool draggingArea = false;
    bool holdingDragTransaction = false;
    bool studentView = false;
    // A key typed or moved the caret: it is brought into sight once its text is laid out.
    bool caretToReveal = false;
    bool revealingCaret = false;
    // The element an insertion put in: shown whole with the caret after the layout.
    juce::ValueTree elementToReveal;
    std::unique_ptr<CoverSheet> coverSheet;
    // A child component; it deletes itself on return or is deleted by the view.
    AnalysisTokenEditor* tokenEditor = nullptr;
    // The system area of the open editor's token: the layout thread clears it when a pass
    // drops that area, and the editor is then closed on the message thread.
    std::atomic<Veltrana2NotationSystemArea*> tokenEditorAnchor { nullptr };
    int gestureState = 0;
    juce::Point<int> touchPoint1, touchPoint2;
    juce::Point<float> pinchCentre;
    float pinchStartDistance = 0.0f;
    float pinchStartZoom = 1.0f;
    AssignmentTimerState timerState = AssignmentTimerState::notStarted;
    int timeLeft = 0;
    // The assignment's time in seconds when the clock started or resumed.
    int timeAllowed = 0;
    std::unique_ptr<AssignmentTimer> assignmentTimer;
    bool closing = false;
    // Layout messages posted since the last finishLayoutNow.
    std::mutex messageMutex;
    std::vector<int> postedMessages;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DocumentView)
    JUCE_DECLARE_NON_COPYABLE (DocumentView)
};
