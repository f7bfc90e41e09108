/*
 * Turns mouse, keyboard and timer events on a laid-out page into caret moves, edits, score input
 * and undo steps, and shows the result. Areas are placed in layout units and the component in
 * pixels; the zoom and the scale fields convert between them. Input handlers take the layout lock,
 * find an area and change the caret, the selection or the document; layout progress comes back
 * through handleCommandMessage, which resizes, repaints and scrolls to the caret. The caret, the
 * selection, pressedArea and the token editor's anchor point at areas they do not own, so
 * forgetArea has to run when an area goes.
 */
#include "layout/DocumentView.h"

#include "layout/AnalysisTokenEditor.h"
#include "layout/AreaFactories.h"
#include "layout/BlockAreas.h"
#include "layout/LayoutThread.h"
#include "layout/MarginAreas.h"
#include "layout/NotationAreas.h"
#include "layout/PageAreas.h"
#include "layout/TextAreas.h"

#include "document/CoverSheet.h"
#include "document/DocumentBuffer.h"
#include "document/CoverText.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/MultipleChoiceScoring.h"

#include <boost/geometry/index/predicates.hpp>

#include <algorithm>
#include <cmath>

namespace bgi = boost::geometry::index;
namespace K = DocumentKeys;

namespace
{
const juce::Identifier styleGlyphType ("glyph");
const juce::Identifier clickDataKey ("clickData");
const juce::Identifier backgroundColorKey ("backgroundColor");

// A user tree without a role reads as 0, which is neither a student nor a teacher: such a user may
// edit, but gets the players rather than the streaming controls in clickArea.
bool isStudentRole (const juce::ValueTree& userData)
{
    return static_cast<int> (userData.getProperty (CloudKeys::role, 0)) == 1;
}

bool isTeacherRole (const juce::ValueTree& userData)
{
    return static_cast<int> (userData.getProperty (CloudKeys::role, 0)) == 4;
}

// The framework's key codes as the records handed to a score carry them.
int scoreKeyCode (int keyCode)
{
    if (keyCode == juce::KeyPress::leftKey)
        return PositionRecord::leftKey;
    if (keyCode == juce::KeyPress::rightKey)
        return PositionRecord::rightKey;
    if (keyCode == juce::KeyPress::upKey)
        return PositionRecord::upKey;
    if (keyCode == juce::KeyPress::downKey)
        return PositionRecord::downKey;
    if (keyCode == juce::KeyPress::tabKey)
        return PositionRecord::tabKey;
    // Keys other than these five go to the score with the framework's own code.
    return keyCode;
}
} // namespace

//==============================================================================
class DocumentView::AssignmentTimer : public juce::HighResolutionTimer
{
public:
    explicit AssignmentTimer (DocumentView& v) : view (&v) {}
    // Stopped here, before the members go, so that the timer thread cannot call back into a
    // half-destroyed object.
    ~AssignmentTimer() override { stopTimer(); }
    void hiResTimerCallback() override
    {
        // The callback runs on the timer's own thread, while the view belongs to the message
        // thread, so the tick is handed over. A tick already queued when the clock stops still
        // arrives; handleCommandMessage then finds the state no longer running.
        juce::MessageManager::callAsync ([target = view] {
            if (target != nullptr)
                target->handleCommandMessage (LayoutView::assignmentTimerTick);
        });
    }

private:
    // Weak, because a queued tick can outlive the view; it then finds null and does nothing.
    juce::WeakReference<DocumentView> view;
};

//==============================================================================
DocumentView::DocumentView (Document* doc, DocumentViewHost& h) : host (h)
{
    setOpaque (true);
    layoutEngine.setTextResources (host.getTextResources());
    documentTree.addListener (this);
    setDocument (doc);
    setVisible (true);
    addAndMakeVisible (selection);
    addChildComponent (cursor);
    setWantsKeyboardFocus (true);
    userData = host.getUserData();
    userData.addListener (this);
    // The role is kept as a flag, since nearly all input asks for it; valueTreePropertyChanged
    // renews it when the role changes.
    studentView = isStudentRole (userData);
    addKeyListener (this);
}

DocumentView::~DocumentView()
{
    // From here on handleCommandMessage returns at once and createTokenEditor refuses, so nothing
    // starts new work on the view while it is taken apart.
    closing = true;
    closeTokenEditors (nullptr);
    removeKeyListener (this);
    userData.removeListener (this);
    documentTree.removeListener (this);
    assignmentTimer.reset();

    // The engine goes first, under the lock, while the caret and the selection still live:
    // its areas tell them that they go, and no pass runs on a half-destroyed view.
    {
        ScopedLayoutLock lock;
        // Must come before document is cleared: an open gesture is ended on the document that
        // began it.
        releaseDragTransaction();
        if (document != nullptr)
        {
            document->removeView (this);
            document->getGradeReportTree().removeListener (this);
        }
        document = nullptr;
        // Detaching comes first and destroying second: the areas of the old root become detached,
        // and the next call frees them, which lets them report to forgetArea while its targets are
        // still alive.
        layoutEngine.attachRoot (nullptr);
        layoutEngine.destroyDetachedAreas();
        cursor.reset();
        selection.detach();
        pressedArea = nullptr;
    }
    // The caret and the selection are plain members, not owned by the component tree, so they are
    // taken out of the child list before they are destroyed.
    removeChildComponent (&cursor);
    removeChildComponent (&selection);
    coverSheet.reset();
}

juce::String DocumentView::getViewName() { return document != nullptr ? document->getTitle() : juce::String(); }

// Moves the view from its present document, if any, to another one or to none. The order matters:
// editors and an open drag are finished on the old document, its listeners come off, and only then
// are the new trees attached and the areas built.
void DocumentView::setDocument (Document* newDocument)
{
    assignmentTimer.reset();
    closeTokenEditors (nullptr);
    {
        // The release queues this view's engine: the full layout starts.
        ScopedLayoutLock lock (&layoutEngine);
        // An icon drag still open belongs to the old document's undo history and has to be closed
        // there.
        releaseDragTransaction();
        if (document != nullptr)
        {
            cursor.reset();
            selection.detach();
            document->removeView (this);
            document->getGradeReportTree().removeListener (this);
        }

        document = newDocument;
        timerState = AssignmentTimerState::notStarted;
        timeLeft = 0;
        // The listener comes off before the variable is pointed at another tree and goes on again
        // once that tree is prepared, so the setting up below is not taken for a change made by
        // the user.
        documentTree.removeListener (this);

        if (document == nullptr)
        {
            // Without a document the engine still gets a root over an empty tree, so documentTree
            // and the area tree can be used without a special case.
            documentTree = juce::ValueTree ("document");
            documentTree.addListener (this);
            layoutEngine.attachRoot (AreaFactory::document (layoutEngine, documentTree), juce::ValueTree ("GradeReport"));
        }
        else
        {
            document->addView (this);
            documentTree = document->getDocumentTree();
            if (! documentTree.isValid())
                documentTree = juce::ValueTree ("document");
            // The page trees are put in place before the listener is added and before the areas
            // are built from the tree.
            Element::ensurePageTrees (documentTree);
            documentTree.addListener (this);
            document->getGradeReportTree().addListener (this);
            document->getDocumentBuffer();
            layoutEngine.attachRoot (AreaFactory::document (layoutEngine, documentTree), document->getGradeReportTree());
            selection.attach (document->getTypingAttributes());
        }

        pressedArea = nullptr;
        cursor.reset();
        // Not zoomKeepingPlace: the place on screen belonged to the previous document. The size
        // may still rest on the previous layout here; layoutComplete brings the new one.
        zoomChanged();
        selection.repaint();
    }
}

//==============================================================================
std::optional<float> DocumentView::fitZoom (const juce::ValueTree& tree, int mode, int width, int height)
{
    // Modes 1 and 2 fit the page to the window; with any other mode there is nothing to compute
    // and the caller leaves the zoom alone.
    if (mode != 1 && mode != 2)
        return std::nullopt;

    const auto page = tree.getChildWithName (K::pageType);
    const int pageUnit = static_cast<int> (page.getProperty (K::pageWHUnit, 0));
    const int docUnit = static_cast<int> (tree.getProperty (K::docWHUnit, 0));
    // Missing properties, or a missing page tree, fall back to the defaults given here. Both
    // lengths are brought to layout units first, because the page and the document can each use a
    // unit of their own.
    double w = toLayoutUnits (static_cast<double> (page.getProperty (K::pageWidth, 8.5)), pageUnit);
    double g = toLayoutUnits (static_cast<double> (tree.getProperty (K::docWidth, 0.125)), docUnit);
    double extent = width;

    // Mode 2 fits the longer side. An upright page is measured by its height against the window's
    // height, with the vertical gap; a page that is wider than high, or square, stays with the
    // width as in mode 1.
    if (mode == 2)
    {
        const double h = toLayoutUnits (static_cast<double> (page.getProperty (K::pageHeight, 11.0)), pageUnit);
        if (h > w)
        {
            w = h;
            extent = height;
            g = toLayoutUnits (static_cast<double> (tree.getProperty (K::docHeight, 0.125)), docUnit);
        }
    }

    // The gap around the page counts 2.7 times. With w = 600 and g = 10 the divisor is 627, so a
    // window 1254 pixels wide gives a zoom of 2.
    const double zoom = extent / (w + 2.7 * g);
    // A window of no size gives 0 and a page of no size gives infinity or no number; both are
    // refused. The last test catches a value that is finite as a double but too large for a float.
    if (! std::isfinite (zoom) || zoom <= 0.0 || ! std::isfinite (static_cast<float> (zoom)))
        return std::nullopt;
    return static_cast<float> (zoom);
}

// Fits the zoom to a new window size when the document is in one of the fitting modes.
void DocumentView::setViewBounds (int width, int height)
{
    if (document == nullptr)
        return;

    ScopedLayoutLock lock;
    const int mode = static_cast<int> (documentTree.getProperty (K::zoomMode, 0));
    // Mode 0 is free zoom: the chosen zoom stays, whatever the size of the window.
    if (mode == 0)
        return;
    // Added without the undo manager, so that resizing a window leaves no step to undo.
    if (! documentTree.getChildWithName (K::pageType).isValid())
        documentTree.appendChild (juce::ValueTree (K::pageType), nullptr);
    if (auto z = fitZoom (documentTree, mode, width, height))
        document->setZoom (*z);
}

void DocumentView::zoomChanged()
{
    const auto value = documentTree.getProperty (K::zoom, 1.0);
    // getProperty's default covers a missing property only; one that is present but void would
    // convert to 0, so it is read as 1.
    const double z = value.isVoid() ? 1.0 : static_cast<double> (value);
    // A zoom that is zero, negative or not a number becomes 1, and one above the limit becomes the
    // limit, so the scales derived from it stay positive.
    zoom = std::isfinite (z) && z > 0.0 ? static_cast<float> (std::min (z, static_cast<double> (Document::maxZoom))) : 1.0f;
    updateComponentSize();
}

// Applies a changed zoom so that one point of the page stays under the same point of the window.
// It has to note that point in layout units before zoomChanged, because the pixel position loses
// its meaning once the scales change.
void DocumentView::zoomKeepingPlace()
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    const auto oldScaleX = scaleX, oldScaleY = scaleY;
    // Without a viewport around this very view, or before it has a size, there is no place to
    // keep.
    if (viewport == nullptr || viewport->getViewedComponent() != this || getWidth() <= 0 || getHeight() <= 0)
    {
        zoomChanged();
        return;
    }
    // The place kept where it shows in the window: the caret while it is in sight, else the
    // window's centre.
    const auto shown = viewport->getViewArea();
    const auto caret = cursor.getBounds();
    const bool caretShown = cursor.getArea() != nullptr && ! caret.isEmpty() && shown.intersects (caret);
    const auto place = caretShown ? caret.getCentre() : shown.getCentre();
    const auto inWindow = place - shown.getPosition();
    const float layoutX = static_cast<float> (place.x) * inverseScaleX, layoutY = static_cast<float> (place.y) * inverseScaleY;

    // Resizing can move the view, and moved() would take that for a scroll by the user and drop a
    // pending reveal of the caret.
    const juce::ScopedValueSetter<bool> resizing (revealingCaret, true);
    zoomChanged();
    if (scaleX == oldScaleX && scaleY == oldScaleY)
        return;
    // The caret's bar follows the new scale at once (its next update places it exactly).
    if (! caret.isEmpty())
        cursor.setBounds (juce::roundToInt (static_cast<float> (caret.getX()) * scaleX / oldScaleX),
                          juce::roundToInt (static_cast<float> (caret.getY()) * scaleY / oldScaleY), caret.getWidth(),
                          std::max (1, juce::roundToInt (static_cast<float> (caret.getHeight()) * scaleY / oldScaleY)));
    // Read again, since the new size can make scroll bars appear or go and so change the visible
    // part.
    const auto shownNow = viewport->getViewArea();
    // At scale 1, a place at pixel 400 in a window that starts at 300 lies 100 into the window. At
    // scale 2 it is at 800, and the window must start at 700 to keep it there.
    const int x = juce::roundToInt (layoutX * scaleX) - inWindow.x;
    const int y = juce::roundToInt (layoutY * scaleY) - inWindow.y;
    // The inner maximum keeps the upper limit from falling below 0 when the whole view fits into
    // the window, as std::clamp needs ordered limits.
    viewport->setViewPosition (std::clamp (x, 0, std::max (0, getWidth() - shownNow.getWidth())),
                               std::clamp (y, 0, std::max (0, getHeight() - shownNow.getHeight())));
}

// Derives the pixel size from the layout's size and the zoom, then the scales from the pixel size.
// Called whenever either of the two inputs may have changed.
void DocumentView::updateComponentSize()
{
    // Written as a negated comparison so that a value that is not a number is turned away too;
    // before the first layout there is no size to work with.
    if (! (layoutWidth > 0.0f) || ! (layoutHeight > 0.0f) || ! std::isfinite (layoutWidth) || ! std::isfinite (layoutHeight))
        return;

    // Clamped as a double before the cast, because converting a value outside the range of int is
    // undefined. At least one pixel remains, so the divisions below are defined.
    const auto pixels = [] (double v) {
        return static_cast<int> (std::clamp (v, 1.0, static_cast<double> (maxPixelSize)));
    };
    const int w = pixels (static_cast<double> (layoutWidth) * zoom);
    const int h = pixels (static_cast<double> (layoutHeight) * zoom);
    if (w == getWidth() && h == getHeight())
        return;

    // setSize calls resized() while the scales still hold their old values; resized() must
    // therefore not depend on them.
    setSize (w, h);
    // Taken from the whole pixels in use, not from the zoom. A layout 100.5 wide at zoom 1 becomes
    // 100 pixels and a scale of about 0.995, so the page's right edge meets the component's edge;
    // at the size limit the scale also drops below the zoom.
    scaleX = static_cast<float> (w) / layoutWidth;
    scaleY = static_cast<float> (h) / layoutHeight;
    inverseScaleX = layoutWidth / static_cast<float> (w);
    inverseScaleY = layoutHeight / static_cast<float> (h);
}

void DocumentView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Comparing trees tests for the same node, so a property of the same name on a page or an
    // element further down is ignored.
    if (tree == documentTree && property == K::zoom)
    {
        zoomKeepingPlace();
        if (document != nullptr)
            document->startSaveToCacheTimer();
    }
    else if (tree == documentTree && property == K::zoomMode)
    {
        // A change of the mode alone alters no size here; fitting happens in setViewBounds. It is
        // still something to save.
        if (document != nullptr)
            document->startSaveToCacheTimer();
    }
    else if (tree == userData && property == CloudKeys::role)
    {
        // Roles other than student are treated alike by the flag, so a switch between two of them
        // touches neither the caret nor the selection.
        const bool student = isStudentRole (userData);
        if (student != studentView)
        {
            studentView = student;
            ScopedLayoutLock lock;
            cursor.update (true);
            selection.clear();
            refreshHover();
        }
    }
}

//==============================================================================
void DocumentView::postLayoutMessage (int message)
{
    {
        // The message is noted as well as posted, so that finishLayoutNow can discard the notes of
        // a layout it has completed itself. The mutex guards the list because layout passes run on
        // another thread.
        std::lock_guard g (messageMutex);
        postedMessages.push_back (message);
    }
    // Delivery happens later on the message thread, through handleCommandMessage; nothing of the
    // view's components is touched here.
    postCommandMessage (message);
}

// Completes the outstanding layout on the calling thread instead of waiting for the layout thread.
// Passes and progress messages alternate until the queue is empty, and one completion message
// closes the run.
void DocumentView::finishLayoutNow (LayoutThread& thread)
{
    auto& shared = getLayoutLockShared();
    // The count is a stop for a queue that would not run dry; the normal way out is the break.
    for (int guard = 0; guard < 1000000; ++guard)
    {
        {
            // Held for the passes and given up before the progress call below, since
            // handleCommandMessage takes the layout lock itself.
            std::unique_lock l (shared.mutex);
            // Cleared under the mutex before each round, so that a request left over from an
            // earlier lock does not carry over into this one.
            shared.interruptRequested = false;
            thread.servePasses();
            if (thread.getQueue().empty())
                break;
        }
        handleCommandMessage (LayoutView::layoutProgress);
    }

    // Swapped into a local list and dropped with it: the single layoutComplete below stands for
    // them. The swap also keeps the mutex held for a moment only.
    std::vector<int> messages;
    {
        std::lock_guard g (messageMutex);
        messages.swap (postedMessages);
    }
    handleCommandMessage (LayoutView::layoutComplete);
}

void DocumentView::repaintLayoutBox (const AreaBox& box)
{
    if (! box.isIndexable())
        return;
    const auto r = juce::Rectangle<float>::leftTopRightBottom (box.minX * scaleX, box.minY * scaleY, box.maxX * scaleX, box.maxY * scaleY);
    repaint (r.getSmallestIntegerContainer());
}

// Clears the view's references to an area that is going away. A pointer to an area that is added
// to this class needs its line here too, or it would dangle after the next pass.
void DocumentView::forgetArea (const AreaBase& area)
{
    cursor.forgetArea (&area);
    selection.forgetArea (&area);
    if (pressedArea == &area)
        pressedArea = nullptr;

    // The editor itself is a component of the message thread: only the anchor is cleared
    // here, since a pass on the layout thread drops areas too.
    auto* anchor = tokenEditorAnchor.load();
    // The exchange clears the anchor only if it still is this area. If another thread has given
    // the editor a new anchor since the load, the exchange fails and the editor stays open.
    if (anchor == nullptr || static_cast<const AreaBase*> (anchor) != &area
        || ! tokenEditorAnchor.compare_exchange_strong (anchor, nullptr))
        return;
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        closeTokenEditors (nullptr);
        return;
    }
    // Closed on the message thread, unless an editor made in between has an anchor again.
    juce::MessageManager::callAsync ([target = juce::WeakReference<DocumentView> (this)] {
        if (target != nullptr && target->tokenEditor != nullptr && target->tokenEditorAnchor.load() == nullptr)
            target->closeTokenEditors (nullptr);
    });
}

bool DocumentView::hasTokenEditorFor (const graph::AnalysisToken* token) const
{
    for (auto* child : getChildren())
        if (auto* editor = dynamic_cast<AnalysisTokenEditor*> (child); editor != nullptr && &editor->getToken() == token)
            return true;
    return false;
}

// Closes the open editors except the one for the given token. Null keeps none, since the address
// of an editor's token cannot be null.
void DocumentView::closeTokenEditors (const graph::AnalysisToken* keep)
{
    // Gathered first and deleted afterwards, because deleting a component takes it out of the
    // child list being walked. The test on the parent below keeps the current editor from being
    // listed, and deleted, twice.
    std::vector<AnalysisTokenEditor*> victims;
    for (auto* child : getChildren())
        if (auto* editor = dynamic_cast<AnalysisTokenEditor*> (child); editor != nullptr && &editor->getToken() != keep)
            victims.push_back (editor);
    // One made but not yet placed among the children.
    if (tokenEditor != nullptr && tokenEditor->getParentComponent() != this && &tokenEditor->getToken() != keep)
        victims.push_back (tokenEditor);
    for (auto* editor : victims)
        delete editor;
}

bool DocumentView::createTokenEditor (DocumentNotation& notation, graph::AnalysisToken* token, NotationSystemArea* systemArea,
                                      float& width, float& height)
{
    // Only a flow of this one kind has tokens to edit. On false the two sizes are left as the
    // caller passed them.
    auto* flow = dynamic_cast<Vl2NotationFlow*> (&notation);
    if (flow == nullptr || token == nullptr || closing)
        return false;
    auto* editor = new AnalysisTokenEditor (*this, *flow, *token, dynamic_cast<Veltrana2NotationSystemArea*> (systemArea));
    // The editor is not on screen yet. Its size goes back to the caller, who needs it to work out
    // a position, and placeTokenEditor then adds it to the view.
    width = static_cast<float> (editor->getWidth());
    height = static_cast<float> (editor->getHeight());
    return true;
}

// Puts the current editor at a position in pixels of this view, shows it and lets it take the
// typing. It may be called again for an editor already shown, which then just moves.
void DocumentView::placeTokenEditor (float left, float top)
{
    if (tokenEditor == nullptr)
        return;
    tokenEditor->setTopLeftPosition (juce::roundToInt (left), juce::roundToInt (top));
    addAndMakeVisible (tokenEditor);
    // Raised without taking the focus, which goes to the text field inside it further down.
    tokenEditor->toFront (false);
    // Opened or moved on by a key (Tab): the entry being typed is in sight.
    revealArea (tokenEditor->getBounds());
    // A component that is not showing cannot take the keyboard focus.
    if (isShowing())
        tokenEditor->getTextEditor().grabKeyboardFocus();
}

// Ends the editing and keeps what was typed. Presses, keys and the end of a timed assignment come
// through here, while closeTokenEditor drops the text.
void DocumentView::closeAnalysisTokenEditor()
{
    if (tokenEditor == nullptr)
        return;
    // The text has to be committed while the editor exists; the next call deletes it.
    tokenEditor->commitTypedText();
    closeTokenEditor();
}

void DocumentView::closeTokenEditor()
{
    if (tokenEditor == nullptr)
        return;
    closeTokenEditors (nullptr);
    // The tip is hidden from the message loop, after the present event. By then the view may be
    // gone or may show no document, so both are asked again.
    juce::MessageManager::callAsync ([target = juce::WeakReference<DocumentView> (this)] {
        if (target != nullptr && target->document != nullptr)
            if (auto* manager = target->document->getManager())
                manager->hideAnnotationTip();
    });
}

// Removes the element behind a margin icon as an undoable step. False means that the area is no
// icon, that the user may not remove it, or that its element is already out of the tree.
bool DocumentView::deleteHoveredIcon (AreaBase* area)
{
    auto* icon = dynamic_cast<MarginIconArea*> (area);
    if (icon == nullptr || studentView || document == nullptr)
        return false;
    auto tree = icon->getElementTree();
    auto parent = tree.getParent();
    if (! parent.isValid())
        return false;
    // Opens a step of its own, so that undo brings back the icon and not the edits before it.
    document->getUndoManager().beginNewTransaction();
    parent.removeChild (tree, &document->getUndoManager());
    return true;
}

// Repaints what the layout has changed up to its present progress. Boxes from further on are left
// for a later message.
void DocumentView::repaintDirtyBoxes()
{
    const auto upTo = static_cast<std::uint32_t> (layoutEngine.getProgressIndex());
    for (const auto& box : layoutEngine.takeDirtyBoxes (upTo))
    {
        repaintLayoutBox (box);
        // The selection is repainted over a slightly larger box, 1.5 layout units more on each
        // side, than the page below it.
        AreaBox grown = box;
        grown.minX -= 1.5f;
        grown.minY -= 1.5f;
        grown.maxX += 1.5f;
        grown.maxY += 1.5f;
        const auto r = juce::Rectangle<float>::leftTopRightBottom (grown.minX * scaleX, grown.minY * scaleY, grown.maxX * scaleX,
                                                                   grown.maxY * scaleY);
        selection.repaint (r.getSmallestIntegerContainer());
    }
}

// The point where the layout and the clock report to the message thread. The layout's size is
// taken over first, because the repaint, the caret and the scroll after it all convert through the
// scales that follow from that size.
void DocumentView::handleCommandMessage (int id)
{
    if (closing)
        return;

    ScopedLayoutLock lock (&layoutEngine);
    // Noted at the start: progress messages leave a pending reveal waiting, and only a completed
    // layout carries it out.
    const bool revealAfterLayout = id == LayoutView::layoutComplete && caretToReveal;
    if (id == LayoutView::layoutComplete)
    {
        // A root without usable bounds leaves the last known size in force, so the view does not
        // collapse.
        if (auto* root = layoutEngine.getRoot(); root != nullptr && root->getBounds().isIndexable())
        {
            layoutWidth = root->getBounds().width();
            layoutHeight = root->getBounds().height();
        }
        {
            // The viewport keeps its position inside the new size: no scroll of a person's.
            const juce::ScopedValueSetter<bool> resizing (revealingCaret, true);
            updateComponentSize();
        }
        layoutEngine.destroyDetachedAreas();
    }
    else if (id == LayoutView::assignmentTimerTick)
    {
        // A tick that was queued before the clock stopped. The lock is given up first, since
        // stopping calls the host.
        if (timerState != AssignmentTimerState::running)
        {
            lock.release();
            stopAssignmentTimer();
            return;
        }
        // The clock runs by the attempt's deadline, not by the count of ticks: late ticks (a
        // machine that slept, a message thread held up) lose no time.
        if (document != nullptr && document->hasAttemptClock())
            timeLeft = document->updateAttemptClock (timeAllowed, timeLeft);
        else
            --timeLeft;
        updateTimerDisplay();
        if (timeLeft < 1)
            assignmentTimeUp();
    }

    // Comes after the resize, because the dirty boxes are converted with the new scales.
    repaintDirtyBoxes();
    cursor.update (true);
    refreshHover();
    if (revealAfterLayout)
    {
        // The keys' text is laid out: the caret stands where they put it. An element just
        // inserted (the caret after it) is shown whole, as far as the window allows.
        caretToReveal = false;
        // Worked out while the lock is held, as the areas may change once it is released; the
        // scrolling below needs just these pixels.
        juce::Rectangle<int> inserted;
        if (auto* a = cursor.getArea(); a != nullptr && elementToReveal.isValid() && cursor.getScoreFocus() == nullptr
                                        && a->showsBufferElement() && a->getElementTree() == elementToReveal)
            if (const auto& b = a->firstPart()->getBounds(); b.isIndexable())
                inserted = juce::Rectangle<float>::leftTopRightBottom (b.minX * scaleX, b.minY * scaleY, b.maxX * scaleX, b.maxY * scaleY)
                               .getSmallestIntegerContainer()
                               .getUnion (cursor.getBounds());
        elementToReveal = {};
        // Scrolling happens without the lock: it calls into the viewport, and revealCaret takes
        // the lock again.
        lock.release();
        // revealArea also returns false when the element is already in sight, so the caret gets
        // its own check in that case.
        if (inserted.isEmpty() || ! revealArea (inserted))
            revealCaret();
    }
}

// The marked area follows the caret, so the functions that move the caret call this afterwards.
void DocumentView::refreshHover() { selection.setHoverArea (cursor.getArea(), false); }

//==============================================================================
void DocumentView::paint (juce::Graphics& g)
{
    if (document == nullptr)
    {
        const auto stored = documentTree.getProperty (backgroundColorKey, static_cast<juce::int64> (0xffebfafa));
        // Read through a 64-bit integer: an opaque colour such as the default lies above the
        // largest signed 32-bit number.
        g.fillAll (juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (stored))));
        return;
    }

    // The pictures this drawing asks for are on screen: none is let go for another.
    const PictureCache::Drawing drawing (document->getPictures());
    // Asked for before the scale is added below, as the graphics context gives its clip in the
    // coordinates then in force. The inverse scales turn it into layout units, so the engine can
    // limit itself to the visible part.
    const auto clip = g.getClipBounds().toFloat();
    const auto visible = AreaBox::fromBounds (clip.getX() * inverseScaleX, clip.getY() * inverseScaleY,
                                              clip.getWidth() * inverseScaleX, clip.getHeight() * inverseScaleY);
    g.addTransform (juce::AffineTransform::scale (scaleX, scaleY));
    layoutEngine.paint (g, visible);
}

void DocumentView::resized()
{
    // The selection draws as a layer over the page and has to cover the whole view.
    selection.setBounds (getLocalBounds());
    // A sheet the window has taken over is placed there, not here.
    if (coverSheet != nullptr && coverSheet->getParentComponent() == this)
    {
        // The sheet fills the window where its size is known, and not the whole page, which may be
        // far longer.
        if (auto size = host.getViewportSize())
            coverSheet->setBounds (0, 0, size->first, size->second);
        else
            coverSheet->setBounds (getLocalBounds());
    }
}

//==============================================================================
bool DocumentView::isEditingLocked() const { return document == nullptr || cursor.getArea() == nullptr || studentView; }

// A glyph under the caret means text; an object, a score or a locked view does not count.
// handleKey uses this to decide whether Home and End are for the text.
bool DocumentView::isCaretInText() const
{
    return ! isEditingLocked() && dynamic_cast<const GlyphArea*> (cursor.getArea()) != nullptr;
}

// Tells the document which element, or which text style, the caret or the selection stands on. For
// objects it is the element itself; for glyphs it is a style, reduced to what the whole selection
// shares.
void DocumentView::updateActiveElement()
{
    if (document == nullptr)
        return;

    // Marks the calls below as coming from here, so that the selection does not answer the changed
    // typing style by restyling its text.
    const juce::ScopedValueSetter<bool> setter (updatingActiveElement, true);
    AreaBase* focus = cursor.getArea();
    // An anchor equal to the end is an empty selection, and then the caret's area counts.
    if (selection.hasSelection() && selection.getAnchor() != selection.getEnd())
        focus = selection.orderedRange().first;

    if (focus == nullptr || ! focus->showsBufferElement())
    {
        document->setActiveElement ({}, {});
        return;
    }

    const auto element = focus->getElementTree();
    juce::ValueTree container;
    // The block around the element, left invalid when there is none.
    if (auto* block = focus->firstBlockAncestor())
        container = block->getElementTree();

    if (! element.hasType (styleGlyphType))
    {
        document->setActiveElement (element, container);
        return;
    }

    auto style = document->getTypingAttributes();
    style.copyPropertiesFrom (element, nullptr);
    const int selected = selection.getSelectedCount();
    // Bold stays only if the whole selection is bold: with 5 glyphs selected and 3 of them bold it
    // goes, with 5 of 5 it stays. With nothing selected 0 is not less than 0, so the single
    // glyph's own setting stands. Italic works the same way.
    if (static_cast<bool> (element.getProperty (K::bold, false)) && selection.getBoldCount() < selected)
        style.removeProperty (K::bold, nullptr);
    if (static_cast<bool> (element.getProperty (K::italic, false)) && selection.getItalicCount() < selected)
        style.removeProperty (K::italic, nullptr);
    // Text typed next does not take over these two fonts from the glyph at the caret.
    if (const int font = static_cast<int> (element.getProperty (K::font, 0)); font == 2 || font == 3)
        style.removeProperty (K::font, nullptr);
    document->setActiveElement (style, container);
}

// Finds the innermost area under a point, in layout units, that reacts to the pointer or to
// clicks; null where there is plain text or nothing. The caller must hold the layout lock, as the
// index changes with the layout.
AreaBase* DocumentView::areaAtPoint (float x, float y) const
{
    // A box without extent, so the query asks for the areas that contain the point.
    AreaBox point;
    point.minX = point.maxX = x;
    point.minY = point.maxY = y;
    std::vector<AreaBase*> found;
    layoutEngine.getAreaIndex().query (bgi::intersects (point) && bgi::satisfies ([] (const AreaBase* a) {
                                           return a->reactsToHover() || a->handlesClick();
                                       }),
                                       std::back_inserter (found));
    // The first in layout order, deepest last: prefer the innermost area that reacts.
    AreaBase* best = nullptr;
    // A candidate replaces the best one only if it lies inside it. Where two areas overlap without
    // one containing the other, the first one found stays.
    for (auto* a : found)
        if (best == nullptr || a->hasAncestor (best))
            best = a;
    return best;
}

//==============================================================================
int DocumentView::modifierFlags (juce::ModifierKeys m)
{
    int flags = 0;
    if (m.isShiftDown())
        flags |= PositionRecord::shiftModifier;
    // A score is told of both modifiers for Ctrl, so it may test for either.
    if (m.isCtrlDown())
        flags |= PositionRecord::controlModifier | PositionRecord::commandModifier;
    if (m.isAltDown())
        flags |= PositionRecord::altModifier;
    if (m.isLeftButtonDown())
        flags |= PositionRecord::leftButtonModifier;
    if (m.isMiddleButtonDown())
        flags |= PositionRecord::middleButtonModifier;
    if (m.isRightButtonDown())
        flags |= PositionRecord::rightButtonModifier;
    return flags;
}

// Passes one record to the notation behind a score area. False means that the area is no score,
// that it has no notation, or that the notation did not use the record.
bool DocumentView::handToScore (const PositionRecord& record, AreaBase& systemArea)
{
    auto* system = dynamic_cast<Veltrana2NotationSystemArea*> (&systemArea);
    if (system == nullptr || system->getNotation() == nullptr)
        return false;
    // Held for the whole call, so the notation is not changed from elsewhere while it handles the
    // input.
    ScopedObjectLock objectLock (*system->getNotation());
    return system->getNotation()->handleInput (record);
}

bool DocumentView::sendScoreRecord (int kind, float x, float y, juce::ModifierKeys modifiers, AreaBase& system)
{
    PositionRecord record;
    // Scores count from the lower left corner of the system with y upwards, pages from the top. In
    // a system with its left edge at 100 and its lower edge at 500, the page point (130, 480)
    // becomes (30, 20).
    record.x = static_cast<std::int32_t> (x - system.getBounds().minX);
    record.y = static_cast<std::int32_t> (system.getBounds().maxY - y);
    record.kind = kind;
    record.modifiers = modifierFlags (modifiers);
    record.area = dynamic_cast<NotationSystemArea*> (&system);
    return handToScore (record, system);
}

void DocumentView::moveCaretToPressed (float x, float y)
{
    if (pressedArea == nullptr)
        return;
    // A teacher's click on an answer of a question goes into the answer's text, so that the
    // answer (not the whole question) becomes the element being edited.
    if (! studentView && dynamic_cast<Veltrana2MCAnswerArea*> (pressedArea) != nullptr)
    {
        // Remembered so that the caret can be put back if the point turns out to lie on no text of
        // this answer.
        auto* before = cursor.getArea();
        const auto edge = cursor.getEdge();
        cursor.placeAtPoint (x, y, pressedArea);
        if (cursor.getArea() != nullptr && cursor.getArea()->hasAncestor (pressedArea))
        {
            cursor.update (true);
            refreshHover();
            selection.startAt (cursor);
            return;
        }
        // The attempt led outside the answer: the caret returns to its place and the general rule
        // below applies.
        cursor.setArea (before, edge);
    }
    auto* e = pressedArea->enclosingElementArea();
    // If the caret is already on this element it keeps its edge, so a repeated click does not
    // shift it.
    if (e != nullptr && e != cursor.getArea())
    {
        cursor.setArea (e, Cursor::Edge::leading);
        cursor.placeAtNearestEdge (x);
        cursor.update (true);
        selection.setHoverArea (e, false);
    }
}

// Expects pressedArea to be a score system. The score focus set here is what later sends the keys
// to this system, until the next press or release clears or moves it.
void DocumentView::pressScoreSystem (float x, float y, juce::ModifierKeys modifiers)
{
    cursor.stopBlinking();
    cursor.setScoreFocus (pressedArea);
    sendScoreRecord (PositionRecord::pressed, x, y, modifiers, *pressedArea);
}

void DocumentView::pressAt (float x, float y, juce::ModifierKeys modifiers)
{
    // Comes first, because committing the typed text can change the document, and with it the
    // areas that are looked up below.
    closeAnalysisTokenEditor();
    cursor.clearScoreFocus();

    ScopedLayoutLock lock (&layoutEngine);
    pressedArea = areaAtPoint (x, y);
    if (pressedArea != nullptr)
    {
        moveCaretToPressed (x, y);
        // A press is a click until the pointer moves; dragTo sets the flag and releaseAt decides
        // by it.
        draggingArea = false;
        if (dynamic_cast<Veltrana2NotationSystemArea*> (pressedArea) != nullptr)
            pressScoreSystem (x, y, modifiers);
        return;
    }

    // No area that reacts was hit, so this is a click into text: the caret goes to the point and a
    // selection starts there.
    cursor.placeAtPoint (x, y, nullptr);
    cursor.update (true);
    refreshHover();
    // Shift moves the far end of the existing selection and needs an anchor for that; without one
    // the press starts a new selection.
    if (modifiers.isShiftDown() && selection.getAnchor() != nullptr)
        selection.extendFarEnd (cursor);
    else
        selection.startAt (cursor);
}

void DocumentView::dragTo (float x, float y, juce::ModifierKeys modifiers)
{
    ScopedLayoutLock lock (&layoutEngine);
    // An area that takes clicks is dragged itself. One that merely reacts to hovering does not
    // hold the drag, which then selects text.
    if (pressedArea != nullptr && pressedArea->handlesClick())
    {
        if (draggingArea)
            dragArea (x, y, modifiers);
        else
        {
            draggingArea = true;
            beginAreaDrag (x, y, modifiers);
        }
        return;
    }

    // The selection stays inside the element that encloses its anchor, so dragging out of a text
    // box does not run on into the page around it.
    AreaBase* constraint = selection.getAnchor() != nullptr ? selection.getAnchor()->enclosingElementArea() : nullptr;
    cursor.placeAtPoint (x, y, constraint);
    cursor.stopBlinking();
    if (modifiers.isShiftDown())
        selection.extendFarEnd (cursor);
    else
        selection.extendTo (cursor);
}

void DocumentView::releaseAt (float x, float y, juce::ModifierKeys modifiers)
{
    cursor.clearScoreFocus();
    ScopedLayoutLock lock (&layoutEngine);

    // Either the press was in text, or the pressed area vanished during the drag and forgetArea
    // cleared the pointer. An icon's undo step may still be open in the second case, so it is
    // closed first.
    if (pressedArea == nullptr)
    {
        releaseDragTransaction();
        AreaBase* constraint = selection.getAnchor() != nullptr ? selection.getAnchor()->enclosingElementArea() : nullptr;
        cursor.placeAtPoint (x, y, constraint);
        cursor.update (true);
        refreshHover();
        if (modifiers.isShiftDown())
            selection.extendFarEnd (cursor);
        else
            selection.extendTo (cursor);
        return;
    }

    if (! draggingArea)
    {
        // Letting go over another area cancels the click.
        if (areaAtPoint (x, y) == pressedArea)
        {
            moveCaretToPressed (x, y);
            clickArea (x, y, modifiers);
        }
    }
    else
    {
        releaseArea (x, y, modifiers);
        draggingArea = false;
    }
    pressedArea = nullptr;
    // Also when the dragged icon's area went away during the drag.
    releaseDragTransaction();
}

// Moves the pressed margin icon to the point. True means that the pressed area is an icon and the
// drag is dealt with, even where a student's drag has moved nothing; the callers then skip the
// score.
bool DocumentView::dragMarginIcon (float x, float y)
{
    auto* icon = dynamic_cast<MarginIconArea*> (pressedArea);
    if (icon == nullptr)
        return false;
    // Only a teacher moves icons; a student's drag of one does nothing at all.
    if (! studentView && document != nullptr)
        layoutEngine.moveMarginIcon (*icon, x, y, &document->getUndoManager());
    return true;
}

// Opens the single undo step that gathers the moves of an icon drag. A second call while it is
// open does nothing, so the gesture's begin and end stay paired.
void DocumentView::holdDragTransaction()
{
    if (document == nullptr || holdingDragTransaction)
        return;
    document->getUndoManager().beginNewTransaction();
    document->beginGesture();
    holdingDragTransaction = true;
}

// Counterpart of holdDragTransaction, harmless when no drag is open. Several ways out of a drag
// call it, so the flag and not the caller decides whether there is something to end.
void DocumentView::releaseDragTransaction()
{
    if (! holdingDragTransaction)
        return;
    holdingDragTransaction = false;
    if (document == nullptr)
        return;
    document->endGesture();
    // What follows the drag is a step of its own.
    document->getUndoManager().beginNewTransaction();
}

void DocumentView::beginAreaDrag (float x, float y, juce::ModifierKeys modifiers)
{
    // Every move of the drag, up to the release, goes into this one undoable step.
    if (! studentView && dynamic_cast<MarginIconArea*> (pressedArea) != nullptr)
        holdDragTransaction();
    if (dragMarginIcon (x, y))
    {
        if (! studentView)
        {
            // While the icon follows the pointer no area is marked, and the freeze keeps
            // refreshHover from marking one after each layout. releaseArea lifts it.
            selection.setHoverArea (nullptr, false);
            selection.setHoverFrozen (true);
        }
        return;
    }
    if (dynamic_cast<Veltrana2NotationSystemArea*> (pressedArea) != nullptr)
        sendScoreRecord (PositionRecord::dragged, x, y, modifiers, *pressedArea);
}

void DocumentView::dragArea (float x, float y, juce::ModifierKeys modifiers)
{
    if (dragMarginIcon (x, y))
        return;
    if (dynamic_cast<Veltrana2NotationSystemArea*> (pressedArea) != nullptr)
    {
        cursor.stopBlinking();
        cursor.setScoreFocus (pressedArea);
        sendScoreRecord (PositionRecord::dragged, x, y, modifiers, *pressedArea);
    }
}

// Ends a drag at its last point. The icon is moved there once more before its undo step closes, so
// the final position belongs to the same step.
void DocumentView::releaseArea (float x, float y, juce::ModifierKeys modifiers)
{
    if (dragMarginIcon (x, y))
    {
        // The drag's step ends here: what follows is a step of its own.
        releaseDragTransaction();
        if (! studentView)
        {
            selection.setHoverFrozen (false);
            selection.setHoverArea (pressedArea, true);
        }
        return;
    }
    if (dynamic_cast<Veltrana2NotationSystemArea*> (pressedArea) != nullptr)
    {
        cursor.stopBlinking();
        cursor.setScoreFocus (pressedArea);
        sendScoreRecord (PositionRecord::released, x, y, modifiers, *pressedArea);
    }
}

// Carries out a click on pressedArea, which must not be null. Click data on the element comes
// first, then a score, then a student's choice of an answer.
void DocumentView::clickArea (float x, float y, juce::ModifierKeys modifiers)
{
    auto* area = pressedArea;
    const auto element = area->getElementTree();

    if (element.hasProperty (clickDataKey))
    {
        const auto name = element.getProperty (clickDataKey).toString();
        // The click data names either a child tree that describes the link or the kind of link
        // itself. The name is tested first, because an Identifier may not be made from an
        // arbitrary string such as an empty one.
        auto link = juce::Identifier::isValidIdentifier (name) ? element.getChildWithName (name) : juce::ValueTree();
        const auto type = link.isValid() ? link.getType().toString() : name;
        const bool teacher = isTeacherRole (userData);
        if (type == "StreamingAudioLink" || type == "StreamingVideoLink")
        {
            const bool video = type == "StreamingVideoLink";
            // A teacher gets the controls of the stream; others get the player. The player is
            // opened from the message loop, so not while this click still holds the layout lock.
            if (teacher)
                host.showStreamingControls (link, video);
            else
                juce::MessageManager::callAsync ([target = juce::WeakReference<DocumentView> (this), link, video] {
                    if (target == nullptr)
                        return;
                    if (video)
                        target->host.openVideoPlayer (link);
                    else
                        target->host.openAudioPlayer (link);
                });
        }
        selection.setHoverArea (area, true);
        return;
    }

    if (dynamic_cast<Veltrana2NotationSystemArea*> (area) != nullptr)
    {
        cursor.stopBlinking();
        cursor.setScoreFocus (area);
        // The press was sent to the score by pressScoreSystem; this completes the pair.
        sendScoreRecord (PositionRecord::released, x, y, modifiers, *area);
        return;
    }

    if (auto* answer = dynamic_cast<Veltrana2MCAnswerArea*> (area); answer != nullptr && studentView && document != nullptr)
    {
        // Just the square marker selects, not the answer's text. It is centred in the strip at the
        // left: with a strip of 20, a side of 12 and a left edge at 100, x must lie between 104
        // and 116. Once there is a grade report the choice no longer changes.
        const auto& b = answer->getBounds();
        const float cx = b.minX + Veltrana2MCAnswerArea::markerStrip / 2.0f, cy = b.minY + b.height() / 2.0f;
        const float half = Veltrana2MCAnswerArea::markerSide / 2.0f;
        if (x >= cx - half && x <= cx + half && y >= cy - half && y <= cy + half && ! document->hasGradeReport())
        {
            auto answerTree = answer->getElementTree();
            // The question is two levels above the answer in the tree, and the choice goes through
            // the undo manager.
            MultipleChoice::selectAnswer (answerTree.getParent().getParent(), answerTree, &document->getUndoManager());
        }
    }
}

//==============================================================================
void DocumentView::mouseDown (const juce::MouseEvent& e)
{
    // Two presses at once begin a pinch (in free zoom only).
    if (gestureState == 0)
    {
        // State 0 is no press, 1 one press and 2 a pinch. Screen positions are kept, because
        // positions within the view shift as it zooms and scrolls.
        touchPoint1 = e.getScreenPosition();
        gestureState = 1;
    }
    else if (gestureState == 1 && document != nullptr)
    {
        touchPoint2 = e.getScreenPosition();
        pinchStartDistance = static_cast<float> (static_cast<int> (touchPoint1.getDistanceFrom (touchPoint2)));
        // The start distance is a divisor in mouseDrag, so two presses on one spot begin no pinch.
        // The size must be positive for the fractions below.
        if (pinchStartDistance > 0.0f && document->getZoomMode() == 0 && getWidth() > 0 && getHeight() > 0)
        {
            pinchStartZoom = document->getZoom();
            const auto middle = getLocalPoint (nullptr, (touchPoint1 + touchPoint2).toFloat() / 2.0f);
            // Kept as a fraction of the view's size, which names the same place of the page at any
            // zoom.
            pinchCentre = { middle.x / static_cast<float> (getWidth()), middle.y / static_cast<float> (getHeight()) };
            gestureState = 2;
        }
    }

    grabKeyboardFocus();
    // Pointer positions go on as whole layout units, with the fraction cut off; all the mouse
    // handlers do the same, so a press and its release compare alike.
    pressAt (static_cast<float> (static_cast<int> (e.position.x * inverseScaleX)),
             static_cast<float> (static_cast<int> (e.position.y * inverseScaleY)), e.mods);
}

void DocumentView::mouseDrag (const juce::MouseEvent& e)
{
    if (gestureState == 2)
    {
        // The point that lies nearer to the new position is taken to be the finger that moved.
        const auto p = e.getScreenPosition();
        if (p.getDistanceSquaredFrom (touchPoint2) < p.getDistanceSquaredFrom (touchPoint1))
            touchPoint2 = p;
        else
            touchPoint1 = p;
        if (document != nullptr && document->getZoomMode() == 0)
        {
            {
                ScopedLayoutLock lock;
                const auto distance = static_cast<float> (static_cast<int> (touchPoint1.getDistanceFrom (touchPoint2)));
                // Fingers that start 200 pixels apart at zoom 1.5 and are now 300 apart give 300 *
                // 1.5 / 200 = 2.25. Start values are used throughout, so rounding does not add up
                // over the moves.
                document->setZoom (distance * pinchStartZoom / pinchStartDistance);
            }
            if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
            {
                // Uses the size after the zoom; the place first pinched is then scrolled under the
                // present middle of the two fingers.
                const juce::Point<int> centre (juce::roundToInt (pinchCentre.x * static_cast<float> (getWidth())),
                                               juce::roundToInt (pinchCentre.y * static_cast<float> (getHeight())));
                const auto middle = viewport->getLocalPoint (nullptr, (touchPoint1 + touchPoint2) / 2);
                viewport->setViewPosition (centre - middle);
            }
        }
        return;
    }

    // Small movements below the framework's threshold still count as a click.
    if (! e.mouseWasDraggedSinceMouseDown())
        return;
    dragTo (static_cast<float> (static_cast<int> (e.position.x * inverseScaleX)),
            static_cast<float> (static_cast<int> (e.position.y * inverseScaleY)), e.mods);
}

void DocumentView::mouseUp (const juce::MouseEvent& e)
{
    // Lifting either finger ends the pinch.
    gestureState = 0;
    releaseAt (static_cast<float> (static_cast<int> (e.position.x * inverseScaleX)),
               static_cast<float> (static_cast<int> (e.position.y * inverseScaleY)), e.mods);
}

void DocumentView::mouseMove (const juce::MouseEvent& e)
{
    const float x = static_cast<float> (static_cast<int> (e.position.x * inverseScaleX));
    const float y = static_cast<float> (static_cast<int> (e.position.y * inverseScaleY));
    // The pointer often moves within one layout unit, and then the query and its lock are spared.
    if (x == lastMouseX && y == lastMouseY)
        return;
    lastMouseX = x;
    lastMouseY = y;

    ScopedLayoutLock lock (&layoutEngine);
    // The pointer catches areas up to 2 units away, and of those the nearest decides the cursor's
    // shape.
    const auto box = AreaBox::fromBounds (x - 2.0f, y - 2.0f, 4.0f, 4.0f);
    std::vector<AreaBase*> found;
    layoutEngine.getAreaIndex().query (
        bgi::intersects (box)
            && bgi::satisfies ([] (const AreaBase* a) { return a->reactsToHover() || a->handlesClick() || a->isCaretStop(); })
            && bgi::nearest (AreaPoint { x, y }, 1),
        std::back_inserter (found));
    // The numbers are those of the framework's standard cursor types, as the cast below shows.
    const int type = found.empty() ? 2 : found.front()->mouseCursorType();
    setMouseCursor (juce::MouseCursor (static_cast<juce::MouseCursor::StandardCursorType> (type)));
}

//==============================================================================
bool DocumentView::isCommandKey (const juce::KeyPress& key)
{
    // X delivers Ctrl with a letter as the letter's key code and its control character as
    // the text (ctrl+S: 's' and 0x13), Ctrl with "=" as "=": neither is a character a score
    // or a text takes. The arrows (Ctrl+Up moves a note by an octave), backspace and delete
    // keep their own ways.
    const auto mods = key.getModifiers();
    if (! (mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown()))
        return false;
    const int code = key.getKeyCode();
    return code != juce::KeyPress::leftKey && code != juce::KeyPress::rightKey && code != juce::KeyPress::upKey
           && code != juce::KeyPress::downKey && code != juce::KeyPress::backspaceKey && code != juce::KeyPress::deleteKey;
}

// Offers a key to the score with the focus. False means that no score has the keys; true means
// that it was given the key, whether or not it made use of it, and the caller must not use the key
// elsewhere.
bool DocumentView::sendKeyToScore (int kind, int code, juce::ModifierKeys modifiers)
{
    if (dynamic_cast<Veltrana2NotationArea*> (cursor.getArea()) == nullptr || cursor.getScoreFocus() == nullptr)
        return false;
    PositionRecord record;
    record.kind = kind;
    record.key = code;
    record.modifiers = modifierFlags (modifiers);
    handToScore (record, *cursor.getScoreFocus());
    return true;
}

// An arrow key goes to the focused score if there is one, else it moves the caret. It counts as
// used even where the caret cannot move.
bool DocumentView::moveCaretByKey (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    ScopedLayoutLock lock (&layoutEngine);
    if (! sendKeyToScore (PositionRecord::keyPressed, scoreKeyCode (code), mods))
    {
        const bool forward = code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey;
        const bool vertical = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
        const auto step = [&] {
            if (forward)
                cursor.moveForward (vertical, mods.isShiftDown(), mods.isCtrlDown());
            else
                cursor.moveBackward (vertical, mods.isShiftDown(), mods.isCtrlDown());
        };
        // A caret can stand on either edge of an area. In a locked view the edge makes no
        // difference, so a step that stayed on the same area is followed by a second one.
        auto* before = cursor.getArea();
        step();
        if (cursor.getArea() == before && isEditingLocked())
            step();
    }
    refreshHover();
    return true;
}

// A key that was used brings the caret into sight; one that was not leaves the scroll position
// alone and goes on to others.
bool DocumentView::keyPressed (const juce::KeyPress& key)
{
    const bool used = handleKey (key);
    if (used)
        revealCaretAfterLayout();
    return used;
}

// A viewport scrolls by moving the view. A move that this class did not cause is a scroll by the
// user, who then should not be pulled back to the caret when the layout completes.
void DocumentView::moved()
{
    if (! revealingCaret)
        caretToReveal = false;
}

// Scrolls to the focused score system, or else to the caret. With neither, the target stays empty
// and revealArea refuses it.
bool DocumentView::revealCaret()
{
    juce::Rectangle<int> target;
    {
        ScopedLayoutLock lock (&layoutEngine);
        if (auto* focus = cursor.getScoreFocus(); focus != nullptr && focus->getBounds().isIndexable())
        {
            const auto& b = focus->getBounds();
            target = juce::Rectangle<float>::leftTopRightBottom (b.minX * scaleX, b.minY * scaleY, b.maxX * scaleX, b.maxY * scaleY)
                         .getSmallestIntegerContainer();
        }
        else if (cursor.getArea() != nullptr)
            target = cursor.getBounds();
    }
    return revealArea (target);
}

// Returns the new start of the window along one axis. For a window from 100 to 300 and a margin of
// 8, a target from 320 to 340 gives 148, and one from 50 to 70 gives 42.
int DocumentView::leastScrollToShow (int shownStart, int shownLength, int start, int end, int margin)
{
    if (start >= shownStart && end <= shownStart + shownLength)
        return shownStart; // in sight
    if (end - start > shownLength)
    {
        // Longer than the window: a part of it in sight is enough; else its near end is shown.
        if (start < shownStart + shownLength && end > shownStart)
            return shownStart;
        return start >= shownStart + shownLength ? start : end - shownLength;
    }
    // The margin shrinks if the target nearly fills the window. For a window of 200 and a target
    // from 50 to 245, 42 would cut off the end, so 45 is taken.
    if (start < shownStart)
        return std::max (start - margin, std::min (start, end - shownLength));
    // The same at the far side: a target from 320 to 515 would give 323 with the margin, which
    // hides its start, so 320 is used.
    return std::min (end + margin - shownLength, start);
}

// Scrolls so that a rectangle in pixels of this view is visible. True means that the view moved;
// false covers a target in sight as well as one that cannot be shown.
bool DocumentView::revealArea (juce::Rectangle<int> target)
{
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    if (viewport == nullptr || viewport->getViewedComponent() != this || target.isEmpty())
        return false;
    const auto shown = viewport->getViewArea();
    // Parts beyond the view cannot be scrolled to.
    target = target.getIntersection (getLocalBounds());
    if (target.isEmpty())
        return false;
    // The view moves only when the target is out of sight, and then the least that shows it
    // with a small margin around it (as far as the view allows).
    constexpr int margin = 8;
    juce::Point<int> position (leastScrollToShow (shown.getX(), shown.getWidth(), target.getX(), target.getRight(), margin),
                               leastScrollToShow (shown.getY(), shown.getHeight(), target.getY(), target.getBottom(), margin));
    position.x = std::clamp (position.x, 0, std::max (0, getWidth() - shown.getWidth()));
    position.y = std::clamp (position.y, 0, std::max (0, getHeight() - shown.getHeight()));
    if (position == shown.getPosition())
        return false;
    // Tells moved() that this scroll is the view's own.
    const juce::ScopedValueSetter<bool> revealing (revealingCaret, true);
    viewport->setViewPosition (position);
    return true;
}

// Tries the uses of a key in order of rank: arrows, Home and End, deletion, shortcuts, the score,
// then text. False passes the key on to the viewport or to the key mappings.
bool DocumentView::handleKey (const juce::KeyPress& key)
{
    // A key that reaches the view itself ends the editing of a token, with its text kept.
    closeAnalysisTokenEditor();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey
        || code == juce::KeyPress::downKey)
        return moveCaretByKey (key);

    // Home and End move the caret to its line's start or end in a text (Shift selects to
    // there); elsewhere the viewport takes them (the document's top or end), and a score
    // with the keys gets them.
    if ((code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey) && ! isCommandKey (key))
    {
        ScopedLayoutLock lock (&layoutEngine);
        if (cursor.getScoreFocus() == nullptr)
        {
            // Unused here, so the viewport can scroll with it.
            if (! isCaretInText())
                return false;
            cursor.moveToLineEdge (code == juce::KeyPress::endKey, key.getModifiers().isShiftDown());
            refreshHover();
            return true;
        }
    }

    // Backspace and delete take the marked icon, then the selection, before the score.
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        return deleteByKey (code == juce::KeyPress::deleteKey);

    const auto mods = key.getModifiers();
    // Undo, redo, save, grade, open, zoom and the rest of the shortcuts are the commands',
    // also while a score has the focus: the application's key mappings get them.
    if (isCommandKey (key))
        return false;
    {
        ScopedLayoutLock lock (&layoutEngine);
        // Keys that produce no character are sent to the score by their code instead.
        const int character = static_cast<int> (key.getTextCharacter());
        if (sendKeyToScore (PositionRecord::characterTyped, character != 0 ? character : scoreKeyCode (code), mods))
            return true;
    }

    // Tab is no text here, and it stays with the page: passed on, it would move the keyboard
    // focus to the next component (the scroll bars), and what is typed next would be lost.
    if (code == juce::KeyPress::tabKey)
        return true;
    // The other controls are not text either; they go on to the key mappings.
    const auto character = code == juce::KeyPress::returnKey ? juce::juce_wchar (13) : key.getTextCharacter();
    // Return was turned into 13 above and is let through; the characters below the space are not
    // text.
    if (character != 13 && character < 32)
        return false;
    // A key the caret cannot take (a student's letter, a place that takes no text) is not
    // used either, so that whatever else it may mean still happens.
    ScopedLayoutLock lock (&layoutEngine);
    return cursor.typeCharacter (character, DocumentBufferElement::noFont);
}

// Removes just one thing per key press: the marked icon, else the selection, else something in the
// focused score, else the character beside the caret.
bool DocumentView::deleteByKey (bool forward)
{
    if (auto* hovered = selection.getHoverArea())
    {
        // A marked margin icon goes; any other marked area only loses its mark.
        ScopedLayoutLock lock (&layoutEngine);
        deleteHoveredIcon (hovered);
        selection.setHoverArea (nullptr, false);
        return true;
    }
    if (selection.hasSelection() && selection.getAnchor() != selection.getEnd())
    {
        // An anchor equal to the end would select nothing, and the key then has to reach the score
        // or the character.
        selection.eraseSelected (cursor);
        return true;
    }
    {
        ScopedLayoutLock lock (&layoutEngine);
        if (sendKeyToScore (8, forward ? juce::KeyPress::deleteKey : juce::KeyPress::backspaceKey, {}))
            return true;
    }
    ScopedLayoutLock lock;
    cursor.deleteCharacter (forward);
    return true;
}

bool DocumentView::undo() { return undoOrRedo (false); }
bool DocumentView::redo() { return undoOrRedo (true); }

bool DocumentView::canUndoIn (Document* document)
{
    if (document == nullptr)
        return false;
    auto& undoManager = document->getUndoManager();
    // The step that carries this description is a floor: undo stops there, so work from before it
    // stays as it is.
    return undoManager.canUndo() && undoManager.getUndoDescription() != studentWorkStart;
}

bool DocumentView::canRedo() const { return document != nullptr && document->getUndoManager().canRedo(); }

bool DocumentView::canCut() const
{
    if (! hasSelection())
        return false;
    ScopedLayoutLock lock;
    // Locked because the caret's area is read, and the layout may exchange areas at any time.
    return ! isEditingLocked();
}

// Only the caret's place and the role are asked; what the clipboard holds plays no part.
bool DocumentView::canPaste() const
{
    ScopedLayoutLock lock;
    return ! isEditingLocked();
}

// Performs one step and then places the caret by the traces that the step left in the engine: an
// edited area, restyled areas, or no change of the areas at all.
bool DocumentView::undoOrRedo (bool redoing)
{
    if (document == nullptr || (redoing ? ! canRedo() : ! canUndo()))
        return false;
    bool done = false;
    bool unchangedPlace = false;
    {
        ScopedLayoutLock lock;
        // The traces are cleared first, so that what is read after the step comes from this step
        // and not from earlier typing.
        layoutEngine.clearLastEditedArea();
        layoutEngine.clearLastCreatedArea();
        layoutEngine.clearRestyledAreas();
        // Compared after the step: an equal generation together with no other trace means that the
        // areas are the same as before.
        const int generation = layoutEngine.getGeneration();
        {
            // The caret and the selection live through the step (an area that goes drops
            // them), so that a step that only changes properties leaves them at the change;
            // meanwhile the selection does not restyle itself from the typing style.
            const juce::ScopedValueSetter<bool> quiet (updatingActiveElement, true);
            ScopedUndoInProgress undoing;
            done = redoing ? document->getUndoManager().redo() : document->getUndoManager().undo();
        }
        if (auto* edited = layoutEngine.getLastEditedArea())
        {
            // An erasure leaves the area before it, an insertion the area behind what came
            // back: either way the caret stands after the changed stretch.
            selection.clear();
            // Take the text abc. Undoing the typing of b leaves a as the edited area and the caret
            // at its trailing edge; undoing the erasure of b gives c, and the caret goes to its
            // leading edge. Both times it stands where b ends or ended.
            cursor.setArea (edited, layoutEngine.getLastCreatedArea() != nullptr ? Cursor::Edge::leading : Cursor::Edge::trailing);
        }
        else if (layoutEngine.getLastCreatedArea() == nullptr && layoutEngine.getFirstRestyledArea() != nullptr)
            placeAtRestyled (layoutEngine.getFirstRestyledArea(), layoutEngine.getLastRestyledArea());
        else if (layoutEngine.getGeneration() == generation)
        {
            // Nothing that the areas show changed (the typing style alone, say): the caret
            // and the selection stay where they are, and the typing style stays as the step
            // left it (placing the caret again would take it from the character at the caret).
            unchangedPlace = true;
        }
        else
        {
            // The areas changed without a trace of where, so no old place can be relied on.
            selection.clear();
            cursor.setArea (nullptr, Cursor::Edge::leading);
        }
        if (! unchangedPlace)
            cursor.update (false);
        refreshHover();
    }
    // Called after the lock is released, since the reveal may scroll at once.
    revealCaretAfterLayout();
    return done;
}

// Places the caret after a step that changed only properties. A stretch of text is selected again,
// so that the next style command applies to it; an object just gets the caret behind it.
void DocumentView::placeAtRestyled (AreaBase* first, AreaBase* last)
{
    // A single restyled area may be reported as the first one alone.
    if (last == nullptr)
        last = first;
    auto* caretArea = cursor.getArea();
    // Already there: the caret in (or on) the one changed element, or the selection over
    // exactly the changed stretch, stays as it was.
    if (first == last && caretArea != nullptr && (caretArea == first || caretArea->hasAncestor (first)))
        return;
    // A selection ends at the area behind its last glyph, so this is what the present range is
    // compared with. At the very end there is none, and the change is then handled like an
    // object's.
    auto* after = last->nextElementArea();
    const bool text = dynamic_cast<GlyphArea*> (first) != nullptr && dynamic_cast<GlyphArea*> (last) != nullptr && after != nullptr;
    if (text && selection.hasSelection() && selection.orderedRange() == std::make_pair (first, after))
        return;
    if (text)
    {
        // The changed text is selected again, the caret after it.
        cursor.setArea (first, Cursor::Edge::leading);
        selection.startAt (cursor);
        cursor.setArea (last, Cursor::Edge::trailing);
        selection.extendTo (cursor);
        return;
    }
    // An object: the caret after it, as after its insertion.
    selection.clear();
    cursor.setArea (last, Cursor::Edge::trailing);
}

void DocumentView::revealCaretAfterLayout()
{
    // Set before the question below, so that a layout that completes in between still finds the
    // request.
    caretToReveal = true;
    bool layoutPending = false;
    {
        ScopedLayoutLock lock;
        layoutPending = layoutEngine.hasWork();
    }
    // With no layout outstanding no completion message would come to carry out the reveal.
    if (! layoutPending)
        revealCaret();
}

//==============================================================================
bool DocumentView::isTextInputActive() const
{
    ScopedLayoutLock lock;
    return cursor.isTextInputActive();
}

// This and the functions below answer the framework's text input. Indices count the elements of
// the buffer that the caret is in, and each call takes the lock because such requests arrive at
// any time.
juce::Range<int> DocumentView::getHighlightedRegion() const
{
    ScopedLayoutLock lock;
    return selection.getHighlightedRegion();
}

void DocumentView::setHighlightedRegion (const juce::Range<int>& range)
{
    ScopedLayoutLock lock;
    selection.setHighlightedRegion (range, cursor);
}

juce::String DocumentView::getTextInRange (const juce::Range<int>& range) const
{
    ScopedLayoutLock lock;
    return cursor.getTextInRange (range);
}

void DocumentView::insertTextAtCaret (const juce::String& text)
{
    ScopedLayoutLock lock (&layoutEngine);
    cursor.typeText (text);
}

// Three cases: the index of the element at the caret, the buffer's size when the caret is behind
// the last one, and 0 when there is no caret or buffer.
int DocumentView::getCaretPosition() const
{
    ScopedLayoutLock lock;
    if (auto* p = cursor.positionArea())
        return p->getElementIndex();
    if (auto* a = cursor.getArea(); a != nullptr && a->getBuffer() != nullptr)
        return static_cast<int> (a->getBuffer()->size());
    return 0;
}

juce::Rectangle<int> DocumentView::getCaretRectangleForCharIndex (int characterIndex) const
{
    // A rectangle is known just for the caret's own index; other indices get an empty one.
    if (! isTextInputActive() || characterIndex != getCaretPosition())
        return {};
    return cursor.getBounds();
}

int DocumentView::getTotalNumChars() const
{
    ScopedLayoutLock lock;
    auto* a = cursor.getArea();
    return a != nullptr && a->getBuffer() != nullptr ? static_cast<int> (a->getBuffer()->size()) : 0;
}

// Finds the element nearest to a point in pixels by measuring the distance to each of its
// siblings' boxes. Without a caret there is no text to search, and the answer is 0.
int DocumentView::getCharIndexForPoint (juce::Point<int> point) const
{
    ScopedLayoutLock lock;
    const float x = static_cast<float> (point.x) * inverseScaleX, y = static_cast<float> (point.y) * inverseScaleY;
    auto* caretArea = cursor.getArea();
    if (caretArea == nullptr)
        return 0;
    AreaBase* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    // Goes back to the first element, from which the search below runs to the last.
    for (auto* a = caretArea; a != nullptr; a = a->previousElementArea())
        best = a;
    for (auto* a = best; a != nullptr; a = a->nextElementArea())
    {
        const auto& b = a->getBounds();
        // The distance is 0 inside the box's span. A point 3 units to the right of a box and 4
        // below it has a squared distance of 25; the root is not needed for comparing. On a tie
        // the earlier element stays.
        const float dx = x < b.minX ? b.minX - x : (x > b.maxX ? x - b.maxX : 0.0f);
        const float dy = y < b.minY ? b.minY - y : (y > b.maxY ? y - b.maxY : 0.0f);
        if (const float d = dx * dx + dy * dy; d < bestDistance)
        {
            bestDistance = d;
            best = a;
        }
    }
    return best != nullptr ? best->getElementIndex() : 0;
}

// Gives one rectangle in pixels for each element whose index lies in the range; the range's end is
// not included.
juce::RectangleList<int> DocumentView::getTextBounds (juce::Range<int> textRange) const
{
    ScopedLayoutLock lock;
    juce::RectangleList<int> list;
    auto* a = cursor.getArea();
    if (a == nullptr)
        return list;
    while (a->previousElementArea() != nullptr)
        a = a->previousElementArea();
    for (; a != nullptr; a = a->nextElementArea())
        if (textRange.contains (a->getElementIndex()))
        {
            const auto& b = a->getBounds();
            // Elements without usable bounds, such as those not laid out yet, are left out of the
            // list.
            if (b.isIndexable())
                list.add (juce::Rectangle<float>::leftTopRightBottom (b.minX * scaleX, b.minY * scaleY, b.maxX * scaleX, b.maxY * scaleY)
                              .getSmallestIntegerContainer());
        }
    return list;
}

//==============================================================================
void DocumentView::insertCoverSheet (const juce::String& title, const juce::String& body, const juce::String& note)
{
    std::cout << "***DocumentView: adding cover sheet" << std::endl;
    // The old sheet goes before the new one is made, so two never stand in the view together.
    coverSheet.reset();
    coverSheet = std::make_unique<CoverSheet> (*this, host.getIcons(), title, body, note);
    addAndMakeVisible (*coverSheet);
    // Called for its placing of the sheet, as the size of the view itself has not changed.
    resized();
    host.updateDocumentControls();
}

void DocumentView::removeCoverSheet()
{
    coverSheet.reset();
    host.updateDocumentControls();
    if (document != nullptr)
    {
        // Recorded in the document, so that the dismissal is saved with it, but outside the undo
        // history: undo does not bring the sheet back.
        document->getRoot().setProperty (K::coverSheetDismissed, true, nullptr);
        document->updateNeedsCacheSave();
        document->startSaveToCacheTimer();
    }
}

juce::Component* DocumentView::getCoverSheetComponent() { return coverSheet.get(); }

//==============================================================================
bool DocumentView::hasAssignmentTimer()
{
    // Timing applies to a student's view; others see the same assignment without a clock.
    return document != nullptr && AssignmentType::isTimed (document->getAssignmentType()) && studentView;
}

// Begins a new attempt with the full time. The cover sheet goes, the deadline is recorded, and the
// ticks then only renew the display from that record.
void DocumentView::startAssignmentTimer()
{
    if (assignmentTimer == nullptr)
        assignmentTimer = std::make_unique<AssignmentTimer> (*this);
    removeCoverSheet();
    timerState = AssignmentTimerState::running;
    timeAllowed = allowedAssignmentTime();
    timeLeft = timeAllowed;
    // The attempt's deadline is on record (and in the cache) from its first second.
    if (document != nullptr)
        document->startAttemptClock (timeAllowed);
    updateTimerDisplay();
    assignmentTimer->startTimer (1000);
    host.assignmentTimerChanged();
}

// Takes up an attempt that has already begun. Unlike the start it sets no new deadline, so the
// time that passed in the meantime counts.
void DocumentView::resumeAssignmentTimer()
{
    // A clock that is running is left alone, which makes a repeated call harmless.
    if (document == nullptr || ! hasAssignmentTimer() || timerState == AssignmentTimerState::running)
        return;
    if (coverSheet != nullptr)
        removeCoverSheet();
    if (assignmentTimer == nullptr)
        assignmentTimer = std::make_unique<AssignmentTimer> (*this);
    timerState = AssignmentTimerState::running;
    timeAllowed = allowedAssignmentTime();
    timeLeft = document->updateAttemptClock (timeAllowed);
    // The time ran out before the resume: the assignment ends at once and the ticks are not
    // started.
    if (timeLeft < 1)
    {
        timeLeft = 0;
        assignmentTimeUp();
        return;
    }
    updateTimerDisplay();
    assignmentTimer->startTimer (1000);
    host.assignmentTimerChanged();
}

// A missing time or a negative one counts as 0.
int DocumentView::allowedAssignmentTime() const
{
    return document != nullptr
               ? std::max (0, static_cast<int> (document->getAssignmentData().getProperty (CloudKeys::timedAssignmentTime, 0)))
               : 0;
}

// Safe to call more than once. Ticks still in the message queue find the state finished and come
// back here without effect on the time.
void DocumentView::stopAssignmentTimer()
{
    assignmentTimer.reset();
    timerState = AssignmentTimerState::finished;
    timeLeft = 0;
    host.assignmentTimerChanged();
}

void DocumentView::updateTimerDisplay()
{
    // Several views can share one display, so a view in the background keeps its own count but
    // does not show it.
    if (host.isActiveView (*this))
        host.showTimeLeft (timeLeft);
}

void DocumentView::assignmentTimeUp()
{
    // Stopped before the grading is queued, so no further tick can end the assignment a second
    // time.
    stopAssignmentTimer();
    // This view's document is graded, and only while the view still shows it.
    juce::MessageManager::callAsync (
        [target = juce::WeakReference<DocumentView> (this), graded = juce::WeakReference<Document> (document)] {
            // The grading waits for the message loop, because the tick that led here still holds
            // the layout lock. In the meantime the view or the document may have gone, or the view
            // may show another document.
            if (target == nullptr || graded == nullptr || target->document != graded.get())
                return;
            // What the student was typing when the time ran out is part of the answer.
            target->closeAnalysisTokenEditor();
            target->host.gradeDocument (*graded);
        });
}

//==============================================================================
bool DocumentView::isCaretInDocumentBuffer()
{
    ScopedLayoutLock lock;
    return caretInDocumentBuffer();
}

bool DocumentView::caretInDocumentBuffer() const
{
    auto* area = cursor.getArea();
    if (document == nullptr || area == nullptr || area->getBuffer() == nullptr)
        return false;
    // Inside a text box the caret is in the box's own buffer, not the document's, yet elements can
    // be inserted there too.
    return area->getBuffer() == Element::getBuffer (documentTree) || caretTextBox() != nullptr;
}

// Returns the text box of the document's top level that holds the caret, or null if the caret is
// at the top level itself or inside some other kind of object. The layout lock must be held.
AreaBase* DocumentView::caretTextBox() const
{
    auto* area = cursor.getArea();
    auto* top = Element::getBuffer (documentTree);
    if (document == nullptr || area == nullptr || top == nullptr || area->getBuffer() == top)
        return nullptr;
    // Climbs outwards to the first area that belongs to the top buffer; its type decides, so a
    // text box nested in another object does not count.
    for (auto* a = area->enclosingElementArea(); a != nullptr; a = a->enclosingElementArea())
        if (a->showsBufferElement() && a->getBuffer() == top)
            return a->getElementTree().hasType ("vl2textBox") ? a : nullptr;
    return nullptr;
}

juce::ValueTree DocumentView::insertElementAtCaret (const juce::ValueTree& element)
{
    ScopedLayoutLock lock (&layoutEngine);
    return insertElementAtCaretLocked (element);
}

// Inserts one element into the document's top buffer and returns the tree that now stands for it,
// or an invalid one if nothing was inserted. The caller holds the layout lock.
juce::ValueTree DocumentView::insertElementAtCaretLocked (const juce::ValueTree& element)
{
    if (! element.isValid() || ! caretInDocumentBuffer())
        return {};
    // Typing at the top level makes a text box and goes on in it: an element inserted while
    // the caret is in such a box goes in after the box.
    auto* textBox = caretTextBox();
    // What is selected gives way to the new element, as typing replaces it.
    bool replacing = false;
    if (textBox == nullptr)
        replacing = selection.hasSelection() && selection.eraseSelection (cursor);
    else
        selection.clear();
    auto* buffer = Element::getBuffer (documentTree);
    const int count = static_cast<int> (buffer->size());
    // The last place is kept for the end of the text. In a buffer of 6 elements the index is at
    // most 5, so a box at 2 gives 3, and a caret at 4 gives 4.
    int index = count > 0 ? count - 1 : 0; // before the end of text
    if (textBox != nullptr)
        index = std::clamp (textBox->currentElementIndex() + 1, 0, index);
    else if (auto* position = cursor.positionArea(); position != nullptr && position->getBuffer() == buffer)
        index = std::clamp (position->currentElementIndex(), 0, index);
    const juce::ValueTree* first = &element;
    // After an erased selection no new step is opened, so a single undo takes out the element and
    // restores what it replaced.
    if (! replacing)
        document->getUndoManager().beginNewTransaction();
    if (buffer->insertElements (first, first + 1, index, &document->getUndoManager()) != 1)
        return {};

    // The caret goes after the new element, so that the next key lands behind it; the
    // element is brought into sight once it is laid out.
    if (auto* area = areaShowing (buffer->getElement (index)))
    {
        cursor.setArea (area, Cursor::Edge::trailing);
        cursor.setLineEndMode (1);
        cursor.stopBlinking();
        selection.startAt (cursor);
    }
    // Kept for handleCommandMessage, which compares it with the caret's element when the layout
    // completes and scrolls to the whole element, not just to the caret.
    elementToReveal = buffer->getElementTree (index);
    caretToReveal = true;
    return elementToReveal;
}

// Finds the area of a buffer element by walking the whole area tree from the root. An element may
// be shown in several parts, and the first one is returned; null if no area shows it yet.
AreaBase* DocumentView::areaShowing (const DocumentBufferElement* element) const
{
    if (element == nullptr)
        return nullptr;
    // A plain walk: the layout's own walk would mark the areas it passes as laid out, and
    // text still waiting for the layout thread would keep its old places.
    for (auto* a = layoutEngine.getRoot(); a != nullptr; a = a->next())
        if (a->getBufferElement() == element)
            return a->firstPart();
    return nullptr;
}

// Chooses the element that a new margin icon belongs to: the text box around the caret, else the
// element at the caret, else the first one of the document. It is invalid if the document has no
// buffer.
juce::ValueTree DocumentView::getMarginIconTarget()
{
    ScopedLayoutLock lock;
    if (auto* textBox = caretTextBox())
        return textBox->getElementTree();
    if (auto* area = cursor.getArea())
        if (auto tree = area->getElementTree(); tree.isValid())
            return tree;
    if (auto* buffer = Element::getBuffer (documentTree))
        return buffer->getElementTree (0);
    return {};
}
