#pragma once

#include "document/AssignmentKeys.h"
#include "document/DocumentBuffer.h"
#include "document/DocumentNotation.h"
#include "document/DocumentServices.h"
#include "document/PictureCache.h"
#include "document/Veltrana2DocumentProxy.h"
#include "primitives/OpenContext.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The wall clock that timed attempts run by: milliseconds since 1970. The system's clock,
// unless a test sets its own (null puts the system's back).
namespace AttemptClock
{
juce::int64 now();
void set (std::function<juce::int64()> clock);
} // namespace AttemptClock

// What a document is given by the application when it is made. Every pointer may be null
// (a document without views, manager or job pool, as in tools); a document without a
// notation factory cannot hold scores, so files with a score fail to load.
struct DocumentServices
{
    JobLauncher* jobs = nullptr;
    DocumentManagerHooks* manager = nullptr;
    NotationFactory* notations = nullptr;
    juce::ValueTree userData; // the signed-in user's "UserData" tree
    CloudData* cloud = nullptr; // the records of courses and assignments
};

// One open document: its value trees, undo manager, cache copies and student mode.
// All operations run on the message thread.
class Document : public juce::ChangeListener, public juce::ValueTree::Listener
{
public:
    explicit Document (const DocumentServices& services = {});
    ~Document() override;

    Document (const Document&) = delete;
    Document& operator= (const Document&) = delete;

    //==========================================================================
    // Trees and elements.
    juce::ValueTree getRoot() const { return root; }
    juce::ValueTree getDocumentTree() const;
    juce::ValueTree getResourceManagerTree() const;
    juce::ValueTree getGradeReportTree() const;
    juce::ValueTree getAssignmentData() const { return assignmentData; }
    juce::ValueTree getCourseData() const { return courseData; }
    juce::ValueTree getTypingAttributes() const { return typingAttributes; }

    // The view's scale ("zoom" of the document tree, pixels per layout unit): a stored value
    // that is not finite and positive reads as 1, and only finite positive values are
    // written (anything else leaves the stored value). "zoomMode": 0 free, 1 fit width,
    // 2 fit page. None of these goes through the undo manager.
    static constexpr float maxZoom = 64.0f;
    void setZoom (float zoom);
    float getZoom() const;
    void setZoomMode (int mode);
    int getZoomMode() const;
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    // A new, empty notation element of the document's notation services; null without them.
    DocumentNotation::Ptr makeNotation();
    Veltrana2DocumentProxy& getDocumentProxy() noexcept { return documentProxy; }

    // The top-level buffer, created (with a terminator unless empty is set) when missing.
    DocumentBuffer* getDocumentBuffer (bool empty = false);
    // Hands the tree of every element of the top-level buffer to the visitor, first to
    // last. The trees are gathered before the first visit, so a visitor that changes the
    // buffer does not disturb the walk. A document without a buffer has none to visit.
    void forEachElement (const std::function<void (const juce::ValueTree&)>& visitor) const;

    // Wraps the notation element and sets it as the tree's "notation", through the undo
    // manager when one is given.
    void setNotation (juce::ValueTree tree, DocumentNotation::Ptr element, juce::UndoManager* undo);

    // False, and nothing happens, when both are the current ones.
    bool setActiveElement (const juce::ValueTree& element, const juce::ValueTree& container);
    juce::ValueTree getActiveElement() const { return activeElement; }
    juce::ValueTree getActiveContainer() const { return activeContainer; }

    // Registers the picture's bytes once per id and reads only its header (PictureCache);
    // nothing is decoded until the picture is drawn. A picture that cannot be shown stays
    // registered as unshowable, its bytes stay in the resource, and getImageProblem gives
    // the reason. Resources of the same bytes are one picture: the bytes are held, charged
    // and decoded once, under the id of the first of them (getPictureKey), and every other
    // id shows that picture (an older document stores a copy of its logo on every page).
    void cacheImage (const juce::Uuid& id, const juce::MemoryBlock& bytes);
    // The key the picture of the resource is held under in getPictures(): the id of the
    // first resource registered with the same bytes, or the id's own text when none was.
    juce::String getPictureKey (const juce::Uuid& id) const;
    // The picture at full size (decoded now; held within the budget like every other).
    juce::Image getCachedImage (const juce::Uuid& id) const;
    // The picture decoded large enough to be drawn width × height pixels. Decoding is charged
    // to the document's open context (PictureCache): beyond its allowance a picture never
    // shown before becomes unshowable, and getImageProblem names what exceeded what.
    juce::Image getPicture (const juce::Uuid& id, int width, int height) const;
    // The size in pixels the picture claims; empty when it cannot be shown or is unknown.
    juce::Rectangle<int> getPictureSize (const juce::Uuid& id) const;
    // Why the picture of that id cannot be shown (damaged, too large, or beyond what the
    // document's file may decode); empty when it can or was never cached.
    juce::String getImageProblem (const juce::Uuid& id) const;
    // The decoded pictures of the document: their bytes held and their budget.
    PictureCache& getPictures() const noexcept { return pictures; }
    // What the file this document was opened from may cost, and has cost: charged by its
    // loading and by the pictures decoded while it is shown. A new document's context has
    // the allowance of an empty file.
    prim::OpenContext& getOpenContext() const noexcept { return *openContext; }
    // The same context, for what keeps a charge on it (prim::KeptCharge) while it is shown.
    std::shared_ptr<prim::OpenContext> shareOpenContext() const noexcept { return openContext; }
    void setOpenContext (std::shared_ptr<prim::OpenContext> context) { openContext = std::move (context); }

    // Whether the document is as its file was opened: no edit that can be undone or redone
    // was made since. What is made for the pages of the document as opened (the copies of a
    // header line on each page) is charged to its file; what is made for the pages a person
    // adds by editing is the person's work, not the file's. Asked under the layout lock, as
    // every edit is made under it.
    bool isAsOpened() const noexcept { return ! undoManager.canUndo() && ! undoManager.canRedo(); }
    // The most pages laid out while the document was as opened (notePagesAsOpened, by the
    // layout of its header and footer lines): the pages its file lays out to, once a layout
    // pass ended on the document as opened (noteLaidOutAsOpened). Until then every page is
    // taken for the file's: an edit made while the file is still being laid out frees nothing.
    std::uint64_t getPagesAsOpened() const noexcept { return pagesAsOpened.load(); }
    void notePagesAsOpened (std::uint64_t pages) noexcept;
    bool wasLaidOutAsOpened() const noexcept { return laidOutAsOpened.load(); }
    void noteLaidOutAsOpened() noexcept { laidOutAsOpened.store (true); }
    // What the copies of a header or footer line take that opening its file again would
    // charge: the copies beyond the first on the pages the line was last laid out to (all of
    // them the file's pages once it is saved, those a person added too), and the memory each
    // copy holds. Noted by each layout of the line under the key of its buffer (its id); the
    // save counts it for every line the document still holds (getOpeningCostOfWritten).
    void noteLineCopies (std::uint64_t lineKey, std::uint64_t copies, std::uint64_t bytesEach);

    //==========================================================================
    // Files.
    void setFile (const juce::File& f) { file = f; }
    juce::File getFile() const { return file; }
    void setNeedsFileChoice (bool needs) noexcept { fileChoiceNeeded = needs; }
    bool needsFileChoice() const noexcept { return fileChoiceNeeded; }
    // The assignment's title when it has one, else the file name with its extension.
    juce::String getTitle() const;

    // Writes the document file (magic and root) into the stream. On success the document
    // counts as saved. On failure "Could not save document."; the stream keeps what was
    // written, and modified stays as it was. A file that would cost more to open than a file
    // of its size may (prim::OpenContext::chargeOpening) fails too, the message then naming what
    // exceeded what.
    juce::Result saveToStream (juce::OutputStream& out);
    // What opening the file last written by saveToStream or saveToFile will charge, one
    // amount per kind of prim::OpenContext cost, counted as opening charges it: each node an
    // object, its names and the comparisons of its properties, each score what its archive
    // charges (body, objects, sequence memory), each picture kept what its decoding takes,
    // and the copies of each header or footer line on the pages it was last laid out to, as
    // sequence memory (noteLineCopies). The save checks it against what a file of the
    // size written may cost.
    DocumentNotation::Costs getOpeningCostOfWritten() const;
    // Saves into the file through a temporary file renamed over it, so that a failure
    // leaves the former file untouched. "Could not save document." when the document
    // cannot be serialised or would not open again (as saveToStream), "Output file failed
    // to open." when the file cannot be written.
    juce::Result saveToFile (const juce::File& target);
    // Reads the root from the stream (positioned after the magic), charging what it costs to
    // the open context of the file, which becomes the document's (see getOpenContext). On
    // failure the root is left empty and the result is "Could not load Veltrana3 document."
    // followed by the reason (getLoadProblem) as a sentence of its own.
    juce::Result loadFromStream (juce::InputStream& in, std::shared_ptr<prim::OpenContext> context);
    // The context of a file of that many bytes named name, for loadFromStream and the import
    // of an older document.
    static std::shared_ptr<prim::OpenContext> makeOpenContext (const juce::String& name, juce::int64 fileBytes);
    // Why the last load failed, naming what the file claims (for instance a score whose body
    // declares more than a document may inflate to); empty after a load that succeeded.
    const juce::String& getLoadProblem() const noexcept { return loadProblem; }

    // Marks every resource discardable, then keeps those that a top-level image or a
    // margin icon uses, so that a saved file drops the unused ones.
    void prepareForSave();

    //==========================================================================
    // Modification.
    bool isModified() const noexcept { return modified; }
    void setModified (bool isNowModified);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // A gesture (a drag from press to release) is one undoable step: while one is held, the
    // undo manager's change messages, which arrive between the gesture's moves, leave the
    // current transaction open. Holds nest; each begin needs its end.
    void beginGesture() noexcept { ++gestureHolds; }
    void endGesture() noexcept { gestureHolds = std::max (0, gestureHolds - 1); }
    bool isGestureHeld() const noexcept { return gestureHolds > 0; }

    bool hasGradeReport() const;
    bool isStudentWork() const { return studentMode && hasGradeReport(); }
    bool isStudentMode() const noexcept { return studentMode; }
    // Removes every property and child of the grade report.
    void clearGradeReport();
    // Grades every gradable top-level element in order and rebuilds the grade report: one
    // assessment per graded element, the totals, the student's identity, the whole
    // percentage and its letter grade on the default "UnitedStates" scale. Then listeners
    // hear of the change and a pending cache save is saved for upload at once.
    void buildGradeReport();

    //==========================================================================
    // Assignments.
    void setAssignmentInfo (const juce::ValueTree& course, const juce::ValueTree& assignment,
                            const AssignmentInstanceKey& instanceKey,
                            const juce::String& cacheFolderPath, const juce::String& queueFolderPath);
    AssignmentFileKey getInstanceIds() const;
    void setInstanceIds (const AssignmentFileKey& key);
    juce::String getInstanceIdUnique() const;
    void setInstanceIdUnique (const juce::String& unique);
    bool isQueuedForUpload() const;
    void setQueuedForUpload (bool queued);
    bool isCoverSheetDismissed() const;
    bool isExported() const;
    void setExported (bool exported);
    int getAssignmentType() const;
    bool isAssignment() const { return getAssignmentType() != 0; }
    bool isIncrementalGrading() const;
    juce::String getCacheFolder() const { return cacheFolder; }
    juce::String getQueueFolder() const { return queueFolder; }

    void startNewAttempt();

    // The clock of a timed attempt runs by the wall clock (AttemptClock), whether the program
    // runs or not: its start fixes the attempt's deadline, which travels with the work in
    // every copy ("assignmentDeadline"). Copies written before the deadline was kept carry
    // the seconds used instead ("assignmentTimeUsed"); copies with neither never ran the
    // clock, and start with the full time.
    // Whether the attempt's clock has run.
    bool hasAttemptClock() const;
    // Starts the clock: the deadline is now plus the seconds allowed; a cache copy holding
    // it is written at once.
    void startAttemptClock (int secondsAllowed);
    // The whole seconds from now to the deadline, rounded up, from 0 to the seconds allowed
    // (a clock set back gives no more than was allowed); the seconds allowed when the clock
    // never ran.
    int getAttemptSecondsLeft (int secondsAllowed) const;
    // The seconds left of a clock that has run, with its deadline brought in line first: a
    // copy with the seconds used gets its deadline now (from then on the clock runs by the
    // wall clock), and a deadline further off than the whole time (the wall clock was set
    // back) moves to now plus the whole time. The running clock gives the seconds it showed
    // last: a wall clock set back by less then keeps counting from there, never up. A changed
    // deadline is written to the cache.
    int updateAttemptClock (int secondsAllowed, int secondsShown = -1);

    void updateNeedsCacheSave();
    bool needsCacheSave() const noexcept { return cacheSavePending; }
    // A question without a selected answer or a score without its answer.
    bool hasIncompleteItems();
    // When the assignment has work to do and its cover was not dismissed (a timed
    // assignment's cover returns every time), every view shows the cover sheet. The
    // records come from the cloud data, or, without it, from the assignment attached. A
    // timed attempt whose clock had run shows no cover: its views resume the clock.
    void buildCoverText();

    //==========================================================================
    // User data and student mode.
    void onUserDataChanged (const juce::ValueTree& tree);
    void applySessionUserData (const juce::ValueTree& userData);
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    //==========================================================================
    // Cache copies.

    // Queues a job that writes the document into the upload queue (forUpload) or the
    // cache: the copy is prepared here and compressed and written by the job; closing the
    // document writes copies whose jobs have not yet run. "Document has already been
    // uploaded." when the document needs no cache copy and forUpload is false; "Could not
    // save document." when it cannot be serialised. A job that cannot finish or write its
    // upload copy restores the pending save and reports "Could not save document." to the
    // manager.
    juce::Result saveToCache (bool forUpload);
    // For a pending cache save: marks the document queued and writes it into the upload
    // queue. When that cannot be done, the pending save is restored and the result is
    // "Could not save document.".
    juce::Result saveToCacheNow();
    // Restarts the five-second cache timer when a cache save is pending.
    void startSaveToCacheTimer();
    bool isSaveToCacheTimerRunning() const { return saveToCacheTimer.isTimerRunning(); }
    // Writes the cache copy at once (the destructor's save).
    juce::Result saveToCacheSync();

    // The queue write of a job failed: the graded work must be saved again.
    void restorePendingUpload();

    //==========================================================================
    // Views.
    void addView (DocumentViewBase* view);
    void removeView (DocumentViewBase* view);
    const std::vector<DocumentViewBase*>& getViews() const noexcept { return views; }

    DocumentManagerHooks* getManager() const noexcept { return services.manager; }

private:
    class SaveToCacheTimer : public juce::Timer
    {
    public:
        explicit SaveToCacheTimer (Document& d) : document (d) {}
        void timerCallback() override;

    private:
        Document& document;
    };

    void enterStudentMode();
    void leaveStudentMode();
    template <typename Visit>
    void forEachTopLevelNotation (Visit&& visit);

    DocumentServices services;
    juce::ValueTree typingAttributes;
    juce::ValueTree activeElement, activeContainer;
    Veltrana2DocumentProxy documentProxy;
    juce::String cacheFolder, queueFolder;
    juce::String loadProblem;
    juce::ValueTree root;
    juce::ValueTree assignmentData, courseData;
    juce::UndoManager undoManager { 30000, 30 };
    std::atomic<std::uint64_t> pagesAsOpened { 0 };
    std::atomic<bool> laidOutAsOpened { false };
    // noteLineCopies, by line key: the copies and the bytes of each. Noted on the layout
    // thread, read by the save.
    mutable std::mutex lineCopiesLock;
    std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> lineCopies;
    std::vector<DocumentViewBase*> views;
    juce::File file;
    bool fileChoiceNeeded = false;
    juce::Time lastSaveTime;
    bool modified = false;
    bool cacheSavePending = false;
    SaveToCacheTimer saveToCacheTimer { *this };
    mutable PictureCache pictures;
    // Each registered resource's key in pictures, and the keys by a hash of their bytes.
    mutable std::mutex pictureKeyLock;
    std::unordered_map<juce::String, juce::String> pictureKeys;
    std::unordered_multimap<size_t, juce::String> pictureKeysByHash;
    std::shared_ptr<prim::OpenContext> openContext = std::make_shared<prim::OpenContext> ("new document", 0);
    bool studentMode = false;
    int gestureHolds = 0;

    friend class SaveToCache;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Document)
};
