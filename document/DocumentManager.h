#pragma once

#include "document/Document.h"
#include "document/DocumentShell.h"
#include "document/ViewBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class DocumentManager;

template <>
struct std::hash<AssignmentInstanceKey>
{
    size_t operator() (const AssignmentInstanceKey& key) const noexcept
    {
        return (size_t) (key.course + "_" + key.assignmentSet + "_" + key.document).hashCode64();
    }
};

// Told which view is in front and which document it shows. Registers with the manager
// on construction and unregisters on destruction.
class ActiveViewOrDocumentListener
{
public:
    explicit ActiveViewOrDocumentListener (DocumentManager& manager);
    virtual ~ActiveViewOrDocumentListener();

    virtual void activeDocumentChanged (Document*) {}
    virtual void activeViewChanged (ViewBase*) {}

    ActiveViewOrDocumentListener (const ActiveViewOrDocumentListener&) = delete;
    ActiveViewOrDocumentListener& operator= (const ActiveViewOrDocumentListener&) = delete;

private:
    DocumentManager& owner;
};

// Told which element of the active document is selected.
class ActiveDocumentElementListener
{
public:
    explicit ActiveDocumentElementListener (DocumentManager& manager);
    virtual ~ActiveDocumentElementListener();

    // Interested in every valid element tree unless overridden.
    virtual bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container);
    virtual void activeElementChanged (Document*, const juce::ValueTree& /*element*/, const juce::ValueTree& /*container*/) {}
    virtual void activeElementDeselected() {}
    // The active element (the one activeElementChanged gave) may hold other values than
    // before: an edit of its document was made, undone or redone, through this listener or
    // elsewhere. A listener that shows the element's values shows them again, without
    // changing the element.
    virtual void activeElementEdited (Document*, const juce::ValueTree& /*element*/, const juce::ValueTree& /*container*/) {}

    ActiveDocumentElementListener (const ActiveDocumentElementListener&) = delete;
    ActiveDocumentElementListener& operator= (const ActiveDocumentElementListener&) = delete;

private:
    DocumentManager& owner;
};

// Told when the cache state of an assignment file changes (state and value as in
// DocumentManager::CacheEntry) and when the cache is forgotten.
class CacheListener
{
public:
    explicit CacheListener (DocumentManager& manager);
    virtual ~CacheListener();

    virtual void cacheStateChanged (const AssignmentFileKey& key, int state, int value) = 0;
    virtual void cacheCleared() {}

    CacheListener (const CacheListener&) = delete;
    CacheListener& operator= (const CacheListener&) = delete;

private:
    DocumentManager& owner;
};

// The manager's own element listener: keeps the notation element of the active score so
// that it can be told when it stops being active.
class Vl2NotationListener : public ActiveDocumentElementListener
{
public:
    using ActiveDocumentElementListener::ActiveDocumentElementListener;

    bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementDeselected() override;

    const DocumentNotation::Ptr& getTracked() const noexcept { return tracked; }

private:
    void endTracked();

    DocumentNotation::Ptr tracked;
};

// Owns the open documents, the views that show them and the main window; creates, opens,
// saves and closes documents; keeps the front view active and tells the listeners; keeps
// the cache states of assignment files and starts the upload of the queue. Message thread
// only.
class DocumentManager : public DocumentManagerHooks
{
public:
    // A cache file's state: 0 none yet, 1 a copy in the cache folder, 2 saved into the
    // upload queue, 3 waiting in the upload queue (value: the last failure code, or 0),
    // 4 uploaded (in the records folder). Time: when the state was set, or the file's
    // modification time for an entry from a scan (milliseconds since 1970).
    struct CacheEntry
    {
        explicit CacheEntry (const juce::String& uniquePart) : unique (uniquePart) {}

        int state = 0;
        juce::int64 time = 0;
        juce::String unique;
        int value = 0;
    };

    // The services are handed to every document the manager makes; the import may be
    // null (previous-generation documents then fail to open).
    DocumentManager (DocumentShell& shell, const DocumentServices& services,
                     PreviousGenerationImport* import = nullptr);
    ~DocumentManager() override;

    // Sets (or, with null, removes) the import of previous-generation documents.
    void setPreviousGenerationImport (PreviousGenerationImport* import) noexcept { importer = import; }

    //==========================================================================
    // Documents and views.
    std::pair<Document*, ViewBase*> newDocument (bool makeFront);
    void openWithChooser (const juce::File& file = {});
    // The view whose document has the path shows the document read; with a view key, the
    // view whose document belongs to that assignment instead (downloads: names may repeat).
    std::pair<Document*, ViewBase*> openFromStream (juce::InputStream& stream, const juce::String& path, bool downloaded,
                                                    const AssignmentInstanceKey* viewKey = nullptr);
    bool saveDocument (Document& document, bool saveAs, bool exportCopy);
    void promptSaveChanges (Document& document);
    void closeViewWithPrompt (ViewBase& view);
    void closeView (ViewBase& view);
    void closeDocument (Document& document);
    void closeAll();
    void closeAllDocuments();
    std::vector<Document*> getModifiedDocuments() const;
    void addView (std::unique_ptr<ViewBase> view, bool makeFront);
    void bringToFront (ViewBase& view);
    ViewBase* findViewOf (const juce::String& nameOrPath) const;
    ViewBase* findView (const AssignmentFileKey& key) const;
    MainWindowBase* getMainWindow() const noexcept { return mainWindow.get(); }
    // Made by the shell on first use; null only when the shell cannot make one.
    MainWindowBase* getOrCreateMainWindow();
    void fillWindowMenu (juce::PopupMenu& menu) const;
    void documentModifiedChanged (Document& document) override;

    ViewBase* getActiveView() const { return views.empty() ? nullptr : views.front().get(); }
    Document* getActiveDocument() const;
    bool isActiveViewOf (const Document& document) const;
    bool allViewsAllowQuit() const;
    int getNumDocuments() const noexcept { return (int) documents.size(); }
    std::vector<Document*> getDocuments() const;
    std::vector<ViewBase*> getViews() const;

    //==========================================================================
    // Active view, document and element.
    void updateActive();
    void setActiveElement (const juce::ValueTree& element, const juce::ValueTree& container) override;
    juce::ValueTree getActiveElement() const { return activeElement; }
    juce::ValueTree getActiveContainer() const { return activeContainer; }
    const Vl2NotationListener& getNotationListener() const noexcept { return notationListener; }

    void addActiveViewOrDocumentListener (ActiveViewOrDocumentListener* listener);
    void removeActiveViewOrDocumentListener (ActiveViewOrDocumentListener* listener);
    void addActiveDocumentElementListener (ActiveDocumentElementListener* listener);
    void removeActiveDocumentElementListener (ActiveDocumentElementListener* listener);
    void addCacheListener (CacheListener* listener);
    void removeCacheListener (CacheListener* listener);

    //==========================================================================
    // Cache states and the upload queue.
    void startCacheTracking();
    bool isCacheTracking() const noexcept { return cacheTracking; }
    void scanCache();
    void resetCache (bool closeDocuments);
    void setCacheState (const AssignmentFileKey& key, int state, int value) override;
    CacheEntry& getCacheEntry (const AssignmentFileKey& key);
    bool hasCacheState (const AssignmentInstanceKey& key, int state) const;
    // The entry of the file, or null.
    const CacheEntry* findCacheEntry (const AssignmentFileKey& key) const;
    size_t getNumCacheEntries() const noexcept { return cacheEntries.size(); }
    bool findNewestCacheFile (const AssignmentInstanceKey& key, juce::File& file) const;
    void uploadQueuedFiles() override;
    int getQueuedUploadCount() const noexcept { return queuedCount; }
    bool hasQueuedUploads() const noexcept { return queuedCount > 0; }
    // The queued attempts that an upload of the queue does not send: refused for good by the
    // server and not saved for upload since, each with the refusal's status code, in the
    // order of their file names.
    std::vector<std::pair<AssignmentFileKey, int>> getHeldBackUploads() const;
    // What an upload of the queue sends: the queued attempts less those held back.
    int getSendableUploadCount() const;
    // Takes a held-back attempt out of the upload queue for good: its queued copy is removed
    // and it is no longer counted. An open document of the attempt stays open as it is.
    // False when the key names no held-back attempt or its copy cannot be removed.
    bool discardHeldBackUpload (const AssignmentFileKey& key);
    // Whether the folder is the upload queue of the user signed in now: an upload job of
    // another account's queue (a sign-out or another sign-in came while it ran) reports
    // nothing to this manager.
    bool isCurrentUploadQueue (const juce::File& queueFolder) const;
    // The upload job's report (message thread).
    void uploadFinished (const std::vector<AssignmentFileKey>& sent,
                         const std::vector<std::pair<AssignmentFileKey, int>>& failed);

    void reportSaveFailure (const AssignmentFileKey& key, const juce::String& message) override;
    void gradeReportCleared (Document& document) override;
    // Tells the listeners interested in the active element when the document is the active one.
    void documentEdited (Document& document) override;
    bool isActiveViewDocument (const Document& document) override { return isActiveViewOf (document); }
    void refreshTopBar (TopBarChange change) override;
    // Post the explanation line's change to the message thread, where the shell's tip panel
    // shows or hides it; nothing arrives once the manager is gone.
    void showAnnotationTip (const AnnotationTip& tip) override;
    void hideAnnotationTip() override;
    // Hands the edit target to the main window, when there is one (message thread only).
    void updateNotationPanels (graph::Node* editTarget) override;

    bool isTeacher() const;

    // The cloud client once the application has made it (null when it goes), with its user
    // tree: documents made from now on are given both, and the cache jobs use the client.
    void setCloudClient (CloudData* cloud, const juce::ValueTree& userData);

private:
    void addDocumentWithView (std::unique_ptr<Document> document, bool makeFront, ViewBase** view);
    void closeWelcomePage();
    void removeViewAt (size_t index);
    void removeDocument (Document& document);
    void afterViewsChanged();
    // Keeps the count of documents waiting in the upload queue and tells the top bar.
    void setQueuedCount (int count);
    bool containsDocument (const Document* document) const;
    // Closes a document, asking a teacher first when it is modified; keep runs when the
    // user keeps it (also when the chosen save fails).
    void closeAfterAsking (Document& document, std::function<void (Document&)> close,
                           std::function<void (Document&)> keep);
    DocumentServices makeDocumentServices();

    template <typename Listener, typename Call>
    void broadcast (const std::vector<Listener*>& list, Call&& call);

    DocumentShell& shell;
    DocumentServices services;
    PreviousGenerationImport* importer = nullptr;

    std::vector<std::unique_ptr<Document>> documents;
    std::vector<std::unique_ptr<ViewBase>> views;
    std::unordered_multimap<AssignmentInstanceKey, CacheEntry> cacheEntries;
    bool cacheTracking = false;
    std::unique_ptr<MainWindowBase> mainWindow;
    Document* activeDocument = nullptr;
    ViewBase* activeView = nullptr;
    // Set when what was last broadcast went away, so the next update broadcasts even when
    // the new front view or document is null or reuses the freed address.
    bool activeViewGone = false, activeDocumentGone = false;
    juce::ValueTree activeElement, activeContainer;
    std::vector<ActiveViewOrDocumentListener*> viewListeners;
    std::vector<ActiveDocumentElementListener*> elementListeners;
    std::vector<CacheListener*> cacheListeners;
    int queuedCount = 0;
    // The file stems of held-back attempts discarded since the last scan: an upload job that
    // was under way when one was discarded does not bring it back.
    std::unordered_set<juce::String> discardedUploads;
    Vl2NotationListener notationListener { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (DocumentManager)
};
