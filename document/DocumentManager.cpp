/*
 * Keeps the open documents and their views, opens, saves and closes them, and tells listeners when
 * the active view, document or element changes. Bringing a view forward or closing one leads to
 * updateActive, which compares the present state with remembered pointers and broadcasts the
 * differences. The removal helpers only mark what is gone, so their callers must finish with that
 * step. A second part follows assignment files: scanCache builds entries from the cloud client's
 * folders, setCacheState and uploadFinished change them, and they decide which queued files are
 * held back from an upload. Prompts answer through callbacks that first check that the manager
 * still exists.
 */
#include "document/DocumentManager.h"

#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/UploadQueue.h"
#include "document/storage/DocumentStorage.h"
#include "music/Music.h"
#include "music/archive/ArchiveXml.h"

#include <algorithm>

namespace
{
const juce::Identifier notationType ("vl2notation");
const juce::String vltPattern ("*.vlt");
const juce::String loadingError ("Loading Error");
const juce::String notVeltranaFile ("Document is not a Veltrana file.");
const juce::String exportForTeachers ("Only a teacher can open an exported file. Please give this file to your teacher to open.");
const juce::String downloadedNote ("  A new document has been downloaded from the Veltrana server.");
const juce::String noImport ("Documents of the previous Veltrana generation cannot be opened by this program.");
const juce::String couldNotRead ("Could not read the file ");
// 365 days are 31,536,000,000 ms, more than a 32-bit int holds, so the cast stands on the first
// factor and the whole product is computed in 64 bits.
constexpr juce::int64 cacheLifetimeMs = (juce::int64) 365 * 24 * 60 * 60 * 1000;

// Numbers new documents for the whole process.
int untitledCounter = 1;

// Takes out every occurrence of the pointer; a value that is not in the list changes nothing.
template <typename T>
void eraseValue (std::vector<T*>& list, T* value)
{
    list.erase (std::remove (list.begin(), list.end(), value), list.end());
}
} // namespace

//==============================================================================
ActiveViewOrDocumentListener::ActiveViewOrDocumentListener (DocumentManager& m) : owner (m)
{
    // Registering only stores the pointer, so no virtual method runs before the derived object is
    // complete. Nothing is announced at this point either: a listener made while a view is active
    // hears of it at the next broadcast. The manager must outlive the listener, whose destructor
    // calls back into it.
    owner.addActiveViewOrDocumentListener (this);
}

ActiveViewOrDocumentListener::~ActiveViewOrDocumentListener() { owner.removeActiveViewOrDocumentListener (this); }

ActiveDocumentElementListener::ActiveDocumentElementListener (DocumentManager& m) : owner (m)
{
    owner.addActiveDocumentElementListener (this);
}

ActiveDocumentElementListener::~ActiveDocumentElementListener() { owner.removeActiveDocumentElementListener (this); }

// The default takes any valid element. An override narrows this, and the manager asks it before
// each of the three element calls.
bool ActiveDocumentElementListener::isInterestedIn (const juce::ValueTree& element, const juce::ValueTree&)
{
    return element.isValid();
}

CacheListener::CacheListener (DocumentManager& m) : owner (m) { owner.addCacheListener (this); }
CacheListener::~CacheListener() { owner.removeCacheListener (this); }

bool Vl2NotationListener::isInterestedIn (const juce::ValueTree& element, const juce::ValueTree&)
{
    return element.hasType (notationType);
}

// Holds the object's lock while telling it that it is no longer active. The pointer itself stays
// set; the callers replace or clear it right afterwards.
void Vl2NotationListener::endTracked()
{
    if (tracked != nullptr)
    {
        ScopedObjectLock lock (tracked);
        tracked->activeElementEnded();
    }
}

// The manager announces the active element again even when it has not changed, and then no
// deselection comes first. Ending the tracked notation here covers that case; after a deselection
// the pointer is null and the call does nothing.
void Vl2NotationListener::activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree&)
{
    endTracked();
    tracked = Element::getNotation (element);
}

void Vl2NotationListener::activeElementDeselected()
{
    endTracked();
    tracked = nullptr;
}

//==============================================================================
DocumentManager::DocumentManager (DocumentShell& s, const DocumentServices& documentServices,
                                  PreviousGenerationImport* import)
    : shell (s), services (documentServices), importer (import)
{
    // Has to be set before the first document is made, because makeDocumentServices hands out
    // copies of this struct.
    services.manager = this;
}

DocumentManager::~DocumentManager()
{
    // Views and documents go while the manager is still whole, so what they call back into still
    // works. Clearing the master reference then makes the weak references held by open prompts and
    // posted messages read as null.
    closeAll();
    masterReference.clear();
}

DocumentServices DocumentManager::makeDocumentServices() { return services; }

void DocumentManager::setCloudClient (CloudData* cloud, const juce::ValueTree& userData)
{
    // Service copies handed out earlier are not changed here, and the cache is not scanned;
    // startCacheTracking does that.
    services.cloud = cloud;
    services.userData = userData;
}

bool DocumentManager::isTeacher() const
{
    return UserData::isTeacher (services.userData);
}

//==============================================================================
std::pair<Document*, ViewBase*> DocumentManager::newDocument (bool makeFront)
{
    juce::String name ("Untitled");

    // Numbering starts over when no document is open, so successive new documents are "Untitled",
    // "Untitled 2", "Untitled 3". If a loaded file is already open, the first new one is "Untitled
    // 2".
    if (documents.empty())
        untitledCounter = 1;
    else
        name << " " << ++untitledCounter;

    auto document = std::make_unique<Document> (makeDocumentServices());
    document->setFile (juce::File::getCurrentWorkingDirectory().getChildFile (name + ".vlt"));
    // The path set above is only a suggestion in the working directory. This flag makes the first
    // save ask for a file instead of writing there.
    document->setNeedsFileChoice (true);
    document->applySessionUserData (services.userData);

    // The plain pointer is taken before ownership moves into the document list.
    auto* made = document.get();
    ViewBase* view = nullptr;
    addDocumentWithView (std::move (document), makeFront, &view);
    return { made, view };
}

void DocumentManager::addDocumentWithView (std::unique_ptr<Document> document, bool makeFront, ViewBase** madeView)
{
    closeWelcomePage();
    // The reference is to the document itself and not to its slot in the list, so it stays good
    // when the list grows. The document is listed before its view is made, and the view is only
    // appended: without makeFront it is not announced as active.
    auto& added = *documents.emplace_back (std::move (document));
    auto view = shell.makeDocumentView (added);
    auto* raw = view.get();
    views.push_back (std::move (view));

    if (madeView != nullptr)
        *madeView = raw;

    if (makeFront)
        bringToFront (*raw);
}

void DocumentManager::closeWelcomePage()
{
    if (auto* welcome = findViewOf (welcomeViewName))
        closeView (*welcome);
}

void DocumentManager::openWithChooser (const juce::File& givenFile)
{
    auto file = givenFile;

    // A default-constructed File means that the caller has no file yet and the user has to choose;
    // dismissing the chooser ends the call quietly.
    if (file == juce::File())
    {
        auto chosen = shell.browseForFileToOpen ("Open File", juce::File::getCurrentWorkingDirectory(), vltPattern);

        if (! chosen.has_value())
            return;

        file = *chosen;
    }

    auto stream = file.createInputStream();

    // A folder is refused even if the system lets a stream be opened on it.
    if (stream == nullptr || file.isDirectory())
    {
        shell.showAlert (AlertDialogRecord (loadingError, couldNotRead + "\"" + file.getFullPathName() + "\".", "Ok"), {});
        return;
    }

    auto [document, view] = openFromStream (*stream, file.getFullPathName(), false);

    // A null document means that openFromStream has already shown the error. The file enters the
    // recent list only after it has been read successfully.
    if (document != nullptr)
    {
        shell.addRecentFile (file);
        bringToFront (*view);
    }
}

// Reads a document and puts it in a view, or shows an alert and returns two null pointers. The new
// document is read completely before the open ones are touched, so a failed load leaves them as
// they were. On success the manager owns the document, and the caller decides whether to bring the
// view to the front.
std::pair<Document*, ViewBase*> DocumentManager::openFromStream (juce::InputStream& stream, const juce::String& path,
                                                                  bool downloaded, const AssignmentInstanceKey* viewKey)
{
    // The importer needs the stream put back to this position, whereas loadFromStream continues
    // from where readMagic left it.
    const auto start = stream.getPosition();
    const auto magic = DocumentStorage::readMagic (stream);
    // A relative name, as a download may have, is placed in the user's documents folder.
    const auto file = juce::File::isAbsolutePath (path)
                          ? juce::File (path)
                          : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (path);

    juce::String error;
    auto document = std::make_unique<Document> (makeDocumentServices());
    // What opening the file may cost follows its size; its pictures charge the same context.
    const auto context = Document::makeOpenContext (file.getFileName(), stream.getTotalLength());

    if (magic == DocumentStorage::vst2Magic)
    {
        // A stream that cannot be set back gets the same message as a program without an importer.
        if (importer == nullptr || ! stream.setPosition (start))
            error = noImport;
        else if (auto result = importer->importDocument (*document, stream, context); result.failed())
            error = result.getErrorMessage();
    }
    else if (magic == DocumentStorage::q3s1Magic)
    {
        // Whether a file was exported is known only after loading, so for anyone but a teacher the
        // loaded document is discarded again below.
        if (auto result = document->loadFromStream (stream, context); result.failed())
            error = result.getErrorMessage();
        else if (document->isExported() && ! isTeacher())
            error = exportForTeachers;
    }
    else
    {
        error = notVeltranaFile;
    }

    if (error.isNotEmpty())
    {
        if (downloaded)
            error << downloadedNote;

        shell.showAlert (AlertDialogRecord (loadingError, error, "Ok"), {});
        return {};
    }

    document->applySessionUserData (services.userData);
    document->setFile (file);
    closeWelcomePage();

    // Looks for a view to reuse. Without a key it is the one found under the file's full path;
    // with a key it is the first view whose document belongs to the same assignment instance,
    // whatever its path. Later matches are ignored because shown is then no longer null.
    ViewBase* shown = nullptr;

    if (viewKey == nullptr)
        shown = findViewOf (file.getFullPathName());
    else
        for (auto& view : views)
            if (auto* shownDocument = view->getDocument();
                shownDocument != nullptr && shown == nullptr && shownDocument->getInstanceIds().instance == *viewKey)
                shown = view.get();

    // Must be read before setDocument below replaces it.
    Document* previous = shown != nullptr ? shown->getDocument() : nullptr;
    auto* added = documents.emplace_back (std::move (document)).get();

    if (shown == nullptr)
    {
        auto view = shell.makeDocumentView (*added);
        shown = view.get();
        views.push_back (std::move (view));
        return { added, shown };
    }

    shown->setDocument (added);

    // The view now shows the document just read; the one it showed is closed, after
    // asking when it holds changes. Kept, it gets a view of its own.
    if (previous != nullptr && previous != added)
    {
        // Another view may still show the previous document, and then it stays open without a
        // question. Otherwise it remains in the document list, with no view, until the prompt is
        // answered.
        bool stillShown = false;

        for (auto& view : views)
            stillShown = stillShown || view->getDocument() == previous;

        if (! stillShown)
            closeAfterAsking (
                *previous, [this] (Document& d) { removeDocument (d); afterViewsChanged(); },
                [this] (Document& d) { views.push_back (shell.makeDocumentView (d)); });
    }

    // The reused view may be the active one. Its pointer is the same as before but its document is
    // not, so updateActive has to compare again and tell the listeners.
    if (activeView == shown)
        updateActive();

    return { added, shown };
}

// Answers true only when the file has been written. A dismissed chooser and a failed write both
// answer false, which closeAfterAsking takes as a reason to keep the document open.
bool DocumentManager::saveDocument (Document& document, bool saveAs, bool exportCopy)
{
    const juce::String title = saveAs ? "Save File As" : (exportCopy ? "Export" : "Save File");
    auto target = document.getFile();

    if (document.needsFileChoice() || saveAs || exportCopy)
    {
        auto chosen = shell.browseForFileToSave (title, document.getFile(), vltPattern, true);

        if (! chosen.has_value())
            return false;

        target = *chosen;
        // Later choosers and the suggested paths of new documents start from this folder, since
        // they use the current working directory.
        target.getParentDirectory().setAsCurrentWorkingDirectory();
    }

    // The flag is on just while the file is written, so the copy carries it and the open document
    // does not. It is taken off before the result is examined, so a failed write clears it too.
    if (exportCopy)
        document.setExported (true);

    auto result = document.saveToFile (target);

    if (exportCopy)
        document.setExported (false);

    if (result.failed())
    {
        shell.showAlert (AlertDialogRecord (title, result.getErrorMessage(), "Ok"), {});
        return false;
    }

    // Kept before setFile replaces it, to tell whether the title changes. Saving under the same
    // name in another folder leaves the title alone.
    const auto previousName = document.getFile().getFileName();
    document.setFile (target);
    document.setNeedsFileChoice (false);

    if (isActiveViewOf (document) && target.getFileName() != previousName)
        shell.updateTopBar (TopBarChange::documentTitle);

    shell.addRecentFile (target);
    return true;
}

// Runs close at once for an unmodified document. Otherwise it asks, and the answer may come after
// this method has returned, so callers must not assume that the document is closed by then. At
// most one of the two callbacks runs, and neither does if the manager or the document has gone in
// the meantime.
void DocumentManager::closeAfterAsking (Document& document, std::function<void (Document&)> close,
                                        std::function<void (Document&)> keep)
{
    // Modified work is never dropped without a question, whoever is signed in (the same
    // question the closing of the window asks).
    if (! document.isModified())
    {
        close (document);
        return;
    }

    auto message = juce::String ("Save changes made to") + " \"" + document.getFile().getFileName() + "\"?";
    shell.setSavePromptOpen (true);

    // Held as a plain pointer and looked up in the document list before it is used, because the
    // prompt does not keep the document alive.
    auto* asked = &document;
    juce::WeakReference<DocumentManager> self (this);

    shell.showAlert (AlertDialogRecord ("Close Document", message, "Don't Save", "Cancel", "Save..."),
                     [self, asked, close, keep] (int answer) {
                         auto* manager = self.get();

                         if (manager == nullptr)
                             return;

                         // Done before the document is looked up, so the flag is taken back even
                         // when the document has been closed meanwhile.
                         manager->shell.setSavePromptOpen (false);

                         // The document may have been closed while the prompt was open.
                         if (! manager->containsDocument (asked))
                             return;

                         // Answer 2 closes without saving and 1 keeps the document. Any other
                         // answer saves first, and a save that fails or is dismissed keeps the
                         // document open, so its changes are not lost.
                         if (answer == 2)
                             close (*asked);
                         else if (answer == 1)
                             keep (*asked);
                         else if (manager->saveDocument (*asked, false, false))
                             close (*asked);
                         else
                             keep (*asked);
                     });
}

void DocumentManager::promptSaveChanges (Document& document)
{
    // Nothing has to be done to keep the document here, since its views have not been touched.
    closeAfterAsking (document, [this] (Document& d) { closeDocument (d); }, [] (Document&) {});
}

void DocumentManager::closeViewWithPrompt (ViewBase& view)
{
    auto* document = view.getDocument();

    // A view without a document has nothing to save and closes without a question.
    if (document == nullptr)
    {
        closeView (view);
        return;
    }

    int shownBy = 0;

    for (auto& v : views)
        shownBy += v->getDocument() == document ? 1 : 0;

    if (shownBy == 1)
        promptSaveChanges (*document);
}

// Deletes a view without telling the listeners; the caller must reach updateActive afterwards. The
// view leaves the list before it is destroyed, so code run by its destructor does not find it
// there.
void DocumentManager::removeViewAt (size_t index)
{
    std::unique_ptr<ViewBase> removed = std::move (views[index]);
    views.erase (views.begin() + (std::ptrdiff_t) index);

    // Forget the view before it is deleted: a later view may reuse its address.
    if (removed.get() == activeView)
    {
        // The null pointer alone is not enough. When the last view goes, the new front is null as
        // well and would compare equal; the flag makes updateActive broadcast the change all the
        // same.
        activeView = nullptr;
        activeViewGone = true;
    }

    removed.reset();
}

void DocumentManager::removeDocument (Document& document)
{
    // Views go before the document they point to. Counting down keeps the remaining indices right
    // while removeViewAt erases entries.
    for (size_t i = views.size(); i-- > 0;)
        if (views[i]->getDocument() == &document)
            removeViewAt (i);

    auto found = std::find_if (documents.begin(), documents.end(), [&] (auto& d) { return d.get() == &document; });

    if (found == documents.end())
        return;

    // Out of the list before it is destroyed, so containsDocument already answers false during the
    // destructor. The caller's reference is dead after this method, and the caller must still call
    // afterViewsChanged.
    std::unique_ptr<Document> removed = std::move (*found);
    documents.erase (found);

    if (removed.get() == activeDocument)
    {
        activeDocument = nullptr;
        activeDocumentGone = true;
    }

    removed.reset();
}

void DocumentManager::afterViewsChanged()
{
    // The next view becomes active with its size and the keyboard focus set; with none left, the
    // listeners are told that nothing is active.
    if (! views.empty())
        bringToFront (*views.front());
    else
        updateActive();
}

void DocumentManager::closeView (ViewBase& view)
{
    auto found = std::find_if (views.begin(), views.end(), [&] (auto& v) { return v.get() == &view; });

    if (found == views.end())
        return;

    // Read before the view is deleted, because it decides below whether the document goes too. A
    // document shown by another view stays; one shown nowhere else is removed without a question,
    // so callers that need one go through closeViewWithPrompt.
    auto* document = view.getDocument();
    removeViewAt ((size_t) (found - views.begin()));

    if (document != nullptr)
    {
        bool stillShown = std::any_of (views.begin(), views.end(), [&] (auto& v) { return v->getDocument() == document; });

        if (! stillShown)
            removeDocument (*document);
    }

    afterViewsChanged();
}

void DocumentManager::closeDocument (Document& document)
{
    // Compares addresses only, so a document that the manager does not hold is left alone.
    if (! containsDocument (&document))
        return;

    removeDocument (document);
    afterViewsChanged();
}

void DocumentManager::closeAll()
{
    // No question is asked here. Views go first, then documents, then the window, so nothing is
    // destroyed while something shown still points to it.
    for (size_t i = views.size(); i-- > 0;)
        removeViewAt (i);

    // The same marking as in removeDocument, needed because the list is cleared as a whole. The
    // final updateActive then reports that nothing is active.
    for (auto& d : documents)
        if (d.get() == activeDocument)
        {
            activeDocument = nullptr;
            activeDocumentGone = true;
        }

    documents.clear();
    mainWindow.reset();
    updateActive();
}

void DocumentManager::closeAllDocuments()
{
    // Gathered first because closing changes the view list during the loop. A document shown in
    // two views is entered once.
    std::vector<Document*> shown;

    for (auto& view : views)
        if (auto* d = view->getDocument(); d != nullptr && std::find (shown.begin(), shown.end(), d) == shown.end())
            shown.push_back (d);

    for (auto* document : shown)
    {
        // Saving or closing an earlier document may have led to this one being closed, so the
        // pointer is checked before it is used.
        if (! containsDocument (document))
            continue;

        if (document->isModified() && document->isAssignment())
            saveDocument (*document, false, false);

        closeDocument (*document);
    }
}

std::vector<Document*> DocumentManager::getModifiedDocuments() const
{
    std::vector<Document*> modified;

    for (auto& d : documents)
        if (d->isModified())
            modified.push_back (d.get());

    return modified;
}

std::vector<Document*> DocumentManager::getDocuments() const
{
    std::vector<Document*> list;

    for (auto& d : documents)
        list.push_back (d.get());

    return list;
}

std::vector<ViewBase*> DocumentManager::getViews() const
{
    // The order is that of the view list, with the view last brought forward first.
    std::vector<ViewBase*> list;

    for (auto& v : views)
        list.push_back (v.get());

    return list;
}

bool DocumentManager::containsDocument (const Document* document) const
{
    return std::any_of (documents.begin(), documents.end(), [&] (auto& d) { return d.get() == document; });
}

void DocumentManager::addView (std::unique_ptr<ViewBase> view, bool makeFront)
{
    if (view == nullptr)
        return;

    auto& added = *views.emplace_back (std::move (view));

    if (makeFront)
        bringToFront (added);
}

void DocumentManager::bringToFront (ViewBase& view)
{
    // A view that the manager does not hold is ignored, and no window is created for it.
    auto found = std::find_if (views.begin(), views.end(), [&] (auto& v) { return v.get() == &view; });

    if (found == views.end())
        return;

    // Moves this view to index 0 and keeps the order of the others: with A, B, C, bringing C
    // forward gives C, A, B.
    std::rotate (views.begin(), found, found + 1);
    // The window is made before the listeners are told, so that they find it, and isActiveViewOf,
    // which needs a window, can answer true.
    getOrCreateMainWindow();
    updateActive();

    if (mainWindow != nullptr)
    {
        auto [width, height] = mainWindow->getViewportSize();
        view.setViewSize (width, height);
    }

    shell.giveKeyboardFocus (view);
}

ViewBase* DocumentManager::findViewOf (const juce::String& text) const
{
    // The text may be a view name, as for the welcome page, or the full path of a document. The
    // first match from the front is returned.
    for (auto& view : views)
    {
        if (view->getViewName() == text)
            return view.get();

        if (auto* document = view->getDocument(); document != nullptr && document->getFile().getFullPathName() == text)
            return view.get();
    }

    return nullptr;
}

ViewBase* DocumentManager::findView (const AssignmentFileKey& key) const
{
    for (auto& view : views)
        if (auto* document = view->getDocument(); document != nullptr && document->getInstanceIds() == key)
            return view.get();

    return nullptr;
}

juce::ValueTree MainWindowBase::insertScore (std::unique_ptr<menc::Music>)
{
    // The default does not take the score: it is destroyed with the parameter, and the invalid
    // tree says that nothing was inserted.
    return {};
}

void DocumentManager::updateNotationPanels (graph::Node* editTarget)
{
    // The panels are components: only the message thread hands them a target.
    if (mainWindow != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        mainWindow->updateNotationPanels (editTarget);
}

MainWindowBase* DocumentManager::getOrCreateMainWindow()
{
    // Made at first need and again after closeAll has dropped it. Callers test the result, since
    // the shell may return no window.
    if (mainWindow == nullptr)
        mainWindow = shell.createMainWindow();

    return mainWindow.get();
}

void DocumentManager::fillWindowMenu (juce::PopupMenu& menu) const
{
    for (size_t i = 0; i < views.size(); ++i)
    {
        auto* document = views[i]->getDocument();
        auto name = views[i]->getViewName();

        if (document != nullptr && document->isModified())
            name << " *";

        // Item ids start at 1 because a JUCE popup menu returns 0 when it is dismissed; id 3
        // stands for views[2]. The ids fit only while the view order stays as it was when the menu
        // was filled.
        menu.addItem ((int) i + 1, name, true, i == 0);
    }
}

void DocumentManager::documentModifiedChanged (Document& document)
{
    if (&document == getActiveDocument())
        shell.updateTopBar (TopBarChange::documentTitle);
}

Document* DocumentManager::getActiveDocument() const
{
    auto* view = getActiveView();
    return view != nullptr ? view->getDocument() : nullptr;
}

bool DocumentManager::isActiveViewOf (const Document& document) const
{
    return mainWindow != nullptr && getActiveDocument() == &document;
}

bool DocumentManager::allViewsAllowQuit() const
{
    // With no view open the answer is true.
    return std::all_of (views.begin(), views.end(), [] (auto& v) { return v->isAssignmentTimerStopped(); });
}

//==============================================================================
template <typename Listener, typename Call>
void DocumentManager::broadcast (const std::vector<Listener*>& list, Call&& call)
{
    // A listener removed by an earlier one during this broadcast is not called.
    const auto snapshot = list;

    // The copy keeps the loop valid when a call adds or removes listeners, while the membership
    // test looks at the live list. A listener added during the broadcast is first called at the
    // next one.
    for (auto* listener : snapshot)
        if (std::find (list.begin(), list.end(), listener) != list.end())
            call (*listener);
}

// Compares the present view and document with the remembered ones and tells the listeners in a
// fixed order: view, document, element. The remembered values are stored before each broadcast, so
// a listener that leads back here does not set off the same announcement again.
void DocumentManager::updateActive()
{
    auto* front = getActiveView();

    if (front != activeView || activeViewGone)
    {
        // The shared layout state gets the engine of the new front view before the listeners can
        // react to the change.
        getLayoutLockShared().activeEngine.store (front != nullptr ? front->getLayoutEngine() : nullptr);
        activeView = front;
        activeViewGone = false;
        broadcast (viewListeners, [front] (ActiveViewOrDocumentListener& l) { l.activeViewChanged (front); });
    }

    auto* document = front != nullptr ? front->getDocument() : nullptr;

    // Tested apart from the view, because openFromStream can put another document into the same
    // view.
    if (document != activeDocument || activeDocumentGone)
    {
        activeDocument = document;
        activeDocumentGone = false;
        broadcast (viewListeners, [document] (ActiveViewOrDocumentListener& l) { l.activeDocumentChanged (document); });
    }

    // Runs on each call, changed or not, so the active element is announced again whenever a view
    // is brought forward.
    if (document != nullptr)
        setActiveElement (document->getActiveElement(), document->getActiveContainer());
    else
        setActiveElement ({}, {});
}

void DocumentManager::setActiveElement (const juce::ValueTree& element, const juce::ValueTree& container)
{
    // Invalid trees are reduced to the default one, and a container counts only together with a
    // valid element.
    const auto newElement = element.isValid() ? element : juce::ValueTree();
    const auto newContainer = element.isValid() && container.isValid() ? container : juce::ValueTree();

    // A change of the container alone also counts: the same element in another container is
    // deselected and then announced anew.
    if (activeElement.isValid() && (newElement != activeElement || newContainer != activeContainer))
    {
        // The copies keep the old trees alive and unchanged for the whole broadcast, even if a
        // listener sets another active element.
        const auto oldElement = activeElement, oldContainer = activeContainer;
        broadcast (elementListeners, [&] (ActiveDocumentElementListener& l) {
            if (l.isInterestedIn (oldElement, oldContainer))
                l.activeElementDeselected();
        });
    }

    // Set between the two broadcasts: during a deselection the members still hold the old element,
    // during the announcement they hold the new one.
    activeElement = newElement;
    activeContainer = newContainer;

    // There is no comparison with the old element, so an unchanged one is announced again without
    // a deselection before it. Listeners must cope with repeated calls.
    if (newElement.isValid())
    {
        auto* document = activeDocument;
        broadcast (elementListeners, [&] (ActiveDocumentElementListener& l) {
            if (l.isInterestedIn (newElement, newContainer))
                l.activeElementChanged (document, newElement, newContainer);
        });
    }
}

void DocumentManager::documentEdited (Document& document)
{
    // Between the removal of the active document and the next updateActive, the remembered element
    // still belongs to the removed document; the flag keeps an edit from being reported with it.
    if (&document != activeDocument || activeDocumentGone || ! activeElement.isValid())
        return;
    const auto element = activeElement, container = activeContainer;
    broadcast (elementListeners, [&] (ActiveDocumentElementListener& l) {
        if (l.isInterestedIn (element, container))
            l.activeElementEdited (&document, element, container);
    });
}

// The lists hold plain pointers and do not look for duplicates. A listener added twice is called
// twice in a broadcast, and one removal takes out both entries.
void DocumentManager::addActiveViewOrDocumentListener (ActiveViewOrDocumentListener* l) { viewListeners.push_back (l); }
void DocumentManager::removeActiveViewOrDocumentListener (ActiveViewOrDocumentListener* l) { eraseValue (viewListeners, l); }
void DocumentManager::addActiveDocumentElementListener (ActiveDocumentElementListener* l) { elementListeners.push_back (l); }
void DocumentManager::removeActiveDocumentElementListener (ActiveDocumentElementListener* l) { eraseValue (elementListeners, l); }
void DocumentManager::addCacheListener (CacheListener* l) { cacheListeners.push_back (l); }
void DocumentManager::removeCacheListener (CacheListener* l) { eraseValue (cacheListeners, l); }

//==============================================================================
void DocumentManager::startCacheTracking()
{
    // From here until resetCache, setCacheState records changes; outside that time it ignores
    // them.
    cacheTracking = true;
    scanCache();
}

// Rebuilds the entries from the files on disk and deletes files that do not qualify. Earlier
// entries and the memory of discarded uploads are dropped first, even when there is no cloud
// client to scan for.
void DocumentManager::scanCache()
{
    cacheEntries.clear();
    discardedUploads.clear();

    auto* cloud = services.cloud;

    if (cloud == nullptr)
        return;

    const auto cutOff = juce::Time::currentTimeMillis() - cacheLifetimeMs;
    const juce::File folders[] = { cloud->getCachedAssignmentsFolder(), cloud->getUploadQueueFolder(),
                                   cloud->getAssignmentRecordsFolder() };
    // Goes with the folder of the same index: cached assignments give state 1, the upload queue 3
    // and the assignment records 4.
    const int states[] = { 1, 3, 4 };
    std::unordered_map<juce::String, int> codes;
    int queued = 0;

    for (int f = 0; f < 3; ++f)
    {
        const auto& folder = folders[f];

        if (folder == juce::File())
            continue;

        const bool isQueue = f == 1;

        if (isQueue)
        {
            // The status codes of earlier uploads are read before the folder is walked, since the
            // walk deletes files it does not recognise.
            const OutsideXml codesFile = parseOutsideXmlFile (folder.getChildFile (UploadQueue::codesFileName));
            if (const auto& xml = codesFile.element; xml != nullptr && xml->hasTagName ("codes"))
            {
                for (auto* fail : xml->getChildWithTagNameIterator ("fail"))
                {
                    AssignmentFileKey key (fail->getStringAttribute ("course"), fail->getStringAttribute ("assignmentSet"),
                                           fail->getStringAttribute ("document"), fail->getStringAttribute ("uniqueID"));
                    // Stored under the file stem, by which the walk below finds the code of a
                    // queued document.
                    codes[key.getFileStem()] = fail->getIntAttribute ("code");
                }
            }
        }
        else
        {
            // Without this, a code read for the queue would also be attached to an assignment
            // record with the same file stem.
            codes.clear();
        }

        if (! folder.isDirectory())
            folder.createDirectory();

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            AssignmentFileKey key;

            // A queued file the server accepted keeps its acceptance note.
            if (isQueue && file.hasFileExtension (UploadQueue::acceptedNoteExtension)
                && file.withFileExtension ({}).existsAsFile())
                continue;

            const auto modified = entry.getModificationTime().toMilliseconds();

            // A file counts when it has the document extension, was changed within the lifetime,
            // is not empty and its name gives a key. Failing one of these, it falls through to the
            // deletion below.
            if (file.hasFileExtension (UploadQueue::documentExtension) && modified > cutOff && entry.getFileSize() > 0
                && UploadQueue::parseFileKey (file, key))
            {
                CacheEntry cacheEntry (key.unique);
                cacheEntry.state = states[f];
                cacheEntry.time = modified;

                if (auto code = codes.find (key.getFileStem()); code != codes.end())
                    cacheEntry.value = code->second;

                // Several entries may share an instance, so emplace adds one for each accepted
                // file and does not overwrite an earlier one.
                cacheEntries.emplace (key.instance, std::move (cacheEntry));
                queued += isQueue ? 1 : 0;
                continue;
            }

            file.deleteFile();
        }
    }

    // The scan counts what waits in the queue now; a second scan does not add to it.
    setQueuedCount (queued);
}

void DocumentManager::setQueuedCount (int count)
{
    // An unchanged count leaves the top bar alone.
    if (count == queuedCount)
        return;
    queuedCount = count;
    // The top bar's upload alert and the upload command follow the queue.
    refreshTopBar (TopBarChange::uploadQueue);
}

void DocumentManager::resetCache (bool closeDocuments)
{
    // Closing may save assignments and so set cache states. It comes first, so that the clearing
    // below removes those as well.
    if (closeDocuments)
        closeAllDocuments();

    setQueuedCount (0);
    cacheEntries.clear();
    cacheTracking = false;
    broadcast (cacheListeners, [] (CacheListener& l) { l.cacheCleared(); });
}

// Finds the entry of one attempt among those of its instance, or adds it. The caller may write
// through the reference, which stays good until that entry is erased or the cache is cleared.
DocumentManager::CacheEntry& DocumentManager::getCacheEntry (const AssignmentFileKey& key)
{
    auto [first, last] = cacheEntries.equal_range (key.instance);

    for (auto it = first; it != last; ++it)
        if (it->second.unique == key.unique)
            return it->second;

    return cacheEntries.emplace (key.instance, CacheEntry (key.unique))->second;
}

// Unlike getCacheEntry this adds nothing: an unknown attempt gives null.
const DocumentManager::CacheEntry* DocumentManager::findCacheEntry (const AssignmentFileKey& key) const
{
    auto [first, last] = cacheEntries.equal_range (key.instance);

    for (auto it = first; it != last; ++it)
        if (it->second.unique == key.unique)
            return &it->second;

    return nullptr;
}

void DocumentManager::setCacheState (const AssignmentFileKey& key, int state, int value)
{
    if (! cacheTracking)
        return;

    // Saved for upload again: the attempt is in the queue once more.
    if (state == CacheState::savedForUpload)
        discardedUploads.erase (key.getFileStem());

    auto& entry = getCacheEntry (key);
    // Needed for the comparison at the end, since the entry is overwritten in place.
    const auto previous = entry.state;
    entry.state = state;
    entry.value = value;
    entry.time = juce::Time::currentTimeMillis();

    // Only a change of state is broadcast. A failed upload that fails again with another code gets
    // the new value and time, but the listeners are not called.
    if (state != previous)
        broadcast (cacheListeners, [&] (CacheListener& l) { l.cacheStateChanged (key, state, value); });
}

bool DocumentManager::hasCacheState (const AssignmentInstanceKey& key, int state) const
{
    // One attempt in that state is enough; an instance without entries gives false.
    auto [first, last] = cacheEntries.equal_range (key);
    return std::any_of (first, last, [state] (auto& entry) { return entry.second.state == state; });
}

// Looks at the folder itself and not at the entries, so it also works before tracking has started.
// The file argument is written only when a match is found.
bool DocumentManager::findNewestCacheFile (const AssignmentInstanceKey& key, juce::File& file) const
{
    if (services.cloud == nullptr)
        return false;

    const auto folder = services.cloud->getCachedAssignmentsFolder();

    if (! folder.isDirectory())
        return false;

    const auto prefix = makeCacheFileName (key);
    bool found = false;
    juce::int64 newest = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.vlt", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();

        if (! name.startsWith (prefix) || ! name.endsWith (UploadQueue::documentExtension))
            continue;

        const auto time = entry.getModificationTime().toMilliseconds();

        // The first match is taken whatever its time. On equal times the file visited later wins.
        if (! found || time >= newest)
        {
            found = true;
            newest = time;
            file = entry.getFile();
        }
    }

    return found;
}

void DocumentManager::uploadQueuedFiles()
{
    auto* cloud = services.cloud;

    if (cloud == nullptr || services.jobs == nullptr || ! cloud->isSignedIn())
        return;

    // An attempt refused for good stays in the queue (its work is not lost) but is not sent
    // again, until it is saved for upload again.
    UploadFilesInQueue::HeldBack heldBack;
    for (const auto& [key, code] : getHeldBackUploads())
        heldBack.emplace (key.getFileStem(), code);

    // The job gets a list of its own, so later changes to the cache entries do not reach it while
    // it runs. What it leaves out is settled at launch.
    services.jobs->launchJob (std::make_unique<UploadFilesInQueue> (*this, std::make_unique<FileUploadSteps> (*cloud),
                                                                    cloud->getUploadQueueFolder(),
                                                                    cloud->getAssignmentRecordsFolder(),
                                                                    std::move (heldBack)));
}

std::vector<std::pair<AssignmentFileKey, int>> DocumentManager::getHeldBackUploads() const
{
    std::vector<std::pair<AssignmentFileKey, int>> held;
    for (const auto& [instance, entry] : cacheEntries)
        if (entry.state == CacheState::uploadFailed && CloudData::isLastingRefusal (entry.value))
            held.emplace_back (AssignmentFileKey (instance, entry.unique), entry.value);
    // Sorted by file stem, so the result does not depend on the order in which the map holds its
    // entries.
    std::sort (held.begin(), held.end(), [] (const auto& a, const auto& b) { return a.first.getFileStem() < b.first.getFileStem(); });
    return held;
}

int DocumentManager::getSendableUploadCount() const
{
    // Five files queued and two held back leave three to send. The two numbers are updated
    // separately, so the difference is kept from falling below zero.
    return std::max (0, queuedCount - (int) getHeldBackUploads().size());
}

bool DocumentManager::discardHeldBackUpload (const AssignmentFileKey& key)
{
    // Only an attempt refused for good can be discarded; one that a later upload may still deliver
    // is left alone and the answer is false.
    const auto* entry = findCacheEntry (key);
    if (entry == nullptr || entry->state != CacheState::uploadFailed || ! CloudData::isLastingRefusal (entry->value))
        return false;

    if (const auto queue = services.cloud != nullptr ? services.cloud->getUploadQueueFolder() : juce::File(); queue != juce::File())
    {
        const auto queued = queue.getChildFile (key.getFileStem() + UploadQueue::documentExtension);
        // The file goes first: if it cannot be deleted, the entry and the count stay as they were.
        // A file that is already missing is no obstacle.
        if (queued.exists() && ! queued.deleteFile())
            return false;
        UploadQueue::getAcceptedNote (queued).deleteFile();
    }

    // A job that is still running may report this attempt later. uploadFinished looks here and
    // drops such a report, which would otherwise bring the entry back.
    discardedUploads.insert (key.getFileStem());
    // Erasing needs an iterator, so the entry is searched for again. After the erase neither the
    // iterator nor the entry pointer found above may be used, hence the break.
    auto [first, last] = cacheEntries.equal_range (key.instance);
    for (auto it = first; it != last; ++it)
        if (it->second.unique == key.unique)
        {
            cacheEntries.erase (it);
            break;
        }
    setQueuedCount (std::max (0, queuedCount - 1));
    broadcast (cacheListeners, [&] (CacheListener& l) { l.cacheStateChanged (key, CacheState::none, 0); });
    return true;
}

bool DocumentManager::isCurrentUploadQueue (const juce::File& queueFolder) const
{
    // An unset folder does not match, so two missing folders are not taken for the same queue.
    return services.cloud != nullptr && queueFolder != juce::File() && services.cloud->getUploadQueueFolder() == queueFolder;
}

void DocumentManager::uploadFinished (const std::vector<AssignmentFileKey>& sent,
                                      const std::vector<std::pair<AssignmentFileKey, int>>& reported)
{
    // An attempt discarded while the job ran is no longer in the queue.
    std::vector<std::pair<AssignmentFileKey, int>> failed;
    for (const auto& report : reported)
        if (discardedUploads.count (report.first.getFileStem()) == 0)
            failed.push_back (report);

    // Replaces the count instead of lowering it: three reported failures, one of them discarded
    // meanwhile, leave 2.
    setQueuedCount ((int) failed.size());

    // A refusal that sending again cannot change (the demonstration course, a second
    // submission, a late one, an assignment gone) is told at once with its own text, not
    // only by the row's icon: once for each refusal however many documents it refused. A
    // document refused so before, and not saved for upload since, stays in the queue, is not
    // sent again and is not told again. A connection too slow for the server, and a sign-in
    // the server does not take, are told the same way, once, but their documents are sent
    // again at the next upload of the queue.
    std::vector<int> toTell;
    // Has to run before the states are set below, because it compares each code with the one known
    // before this report. Two documents newly refused with the same code add it once.
    for (const auto& [key, code] : failed)
    {
        if (! CloudData::isToldAtOnce (code) || std::find (toTell.begin(), toTell.end(), code) != toTell.end())
            continue;
        const auto* known = findCacheEntry (key);
        if (! (known != nullptr && known->state == CacheState::uploadFailed && known->value == code))
            toTell.push_back (code);
    }

    for (auto& key : sent)
        setCacheState (key, CacheState::uploaded, 0);

    for (auto& [key, code] : failed)
        setCacheState (key, CacheState::uploadFailed, code);

    // Any other failure: the student asked for the upload (a Grade, File > Upload...) and is
    // told at each one, with the first such status, that the work is kept and not yet sent.
    const auto notSent = std::find_if (failed.begin(), failed.end(),
                                       [] (const auto& f) { return CloudData::isToldAsNotSent (f.second); });

    // The messages come last, when the count and the states already show the outcome of the
    // upload.
    if (services.cloud != nullptr)
    {
        for (const auto code : toTell)
            services.cloud->tellUploadRefusal (code);
        if (notSent != failed.end())
            services.cloud->tellUploadNotSent (notSent->second);
    }
}

void DocumentManager::reportSaveFailure (const AssignmentFileKey&, const juce::String& message)
{
    shell.showAlert (AlertDialogRecord ("Save Error", message, "Ok"), {});
}

void DocumentManager::gradeReportCleared (Document& document)
{
    // The top bar shows the active document, so a report cleared in another one needs no update.
    if (&document == getActiveDocument())
        shell.updateTopBar (TopBarChange::gradeReport);
}

void DocumentManager::refreshTopBar (TopBarChange change)
{
    shell.updateTopBar (change);
}

void DocumentManager::showAnnotationTip (const AnnotationTip& tip)
{
    // Posted to the message thread, so the caller may be on another one. The tip is copied into
    // the message, and the weak reference covers a manager deleted before the message is handled.
    juce::WeakReference<DocumentManager> manager (this);
    juce::MessageManager::callAsync ([manager, tip]
    {
        if (manager != nullptr)
            manager->shell.showAnnotationTip (tip);
    });
}

void DocumentManager::hideAnnotationTip()
{
    // Takes the same way as showing, so a show followed by a hide from one thread is carried out
    // in that order.
    juce::WeakReference<DocumentManager> manager (this);
    juce::MessageManager::callAsync ([manager]
    {
        if (manager != nullptr)
            manager->shell.hideAnnotationTip();
    });
}
