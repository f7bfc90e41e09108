/*
 * Decides when the File menu's commands are active and runs them, mostly by handing the work to
 * the document manager. isEnabled goes by the role it is given, while some perform methods ask the
 * user data again and may show a sign-in alert instead of acting. UploadFilesDialog presents the
 * upload queue, with a row and a Discard button for each attempt the server refused for good. Each
 * discard goes to the document manager first; then the dialog either rebuilds itself from the
 * manager's lists or, once the queue is empty, closes.
 */
#include "app/FileCommands.h"

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "app/AccountCommands.h"
#include "document/DocumentManager.h"
#include "document/DocumentServices.h"
#include "document/ElementTrees.h"

namespace
{
juce::KeyPress commandKey (int character)
{
    return juce::KeyPress (character, juce::ModifierKeys::commandModifier, 0);
}

// Shows the alert on the main window when there is one; without a window it is dropped.
void showWindowAlert (AlertDialogRecord record)
{
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
        window->getMainComponent().showDialog (std::make_unique<AlertDialog> (std::move (record)));
}

// The action completes a sentence, so it is passed in lower case and without a full stop: "saving
// a document" gives "... before saving a document."
AlertDialogRecord makeSignInAlert (const juce::String& title, const juce::String& action)
{
    AlertDialogRecord record (title, "Please Sign In to your Veltrana account before " + action + ".", "Ok");
    record.width = 500;
    record.height = 150;
    return record;
}
} // namespace

namespace Commands
{
// False without an application object, as is isTeacher, so the two are not opposites: "not a
// teacher" covers more than students, and the callers must pick the test they mean.
bool isStudent()
{
    auto* app = getApp();
    return app != nullptr && UserData::isStudent (app->getUserData());
}

bool isTeacher()
{
    auto* app = getApp();
    return app != nullptr && UserData::isTeacher (app->getUserData());
}

// Counts the modal components of the whole application, not just those of the main window.
bool isModalComponentShowing()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

juce::String makeUploadMessage (int queuedCount)
{
    // Any count below 2 takes the singular: 1 gives "There is 1 file ... transfer it", 3 gives
    // "There are 3 files ... transfer them".
    const bool one = queuedCount < 2;
    return juce::StringArray { "There", one ? "is" : "are", juce::String (queuedCount), one ? "file" : "files",
                               "in the upload queue. You can click Upload and attempt to transfer", one ? "it" : "them",
                               "to the server now, or cancel and use the File>Upload menu command later." }
        .joinIntoString (" ");
}

void addFileCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers)
{
    makers.emplace_back (newDocument, [] { return std::make_unique<NewDocumentCmd>(); });
    makers.emplace_back (openDocument, [] { return std::make_unique<OpenDocumentCmd>(); });
    makers.emplace_back (openRecent, [] { return std::make_unique<OpenRecentCmd>(); });
    makers.emplace_back (clearOpenRecent, [] { return std::make_unique<ClearOpenRecentCmd>(); });
    makers.emplace_back (importMusicXml, [] { return std::make_unique<ImportMusicXmlCmd>(); });
    makers.emplace_back (saveDocument, [] { return std::make_unique<SaveDocumentCmd>(); });
    makers.emplace_back (saveDocumentAs, [] { return std::make_unique<SaveDocumentAsCmd>(); });
    makers.emplace_back (exportDocument, [] { return std::make_unique<ExportDocumentCmd>(); });
    makers.emplace_back (uploadDocuments, [] { return std::make_unique<UploadDocumentsCmd>(); });
    makers.emplace_back (closeDocumentOrView, [] { return std::make_unique<CloseDocumentOrViewCmd>(); });
    makers.emplace_back (closeMainWindow, [] { return std::make_unique<CloseMainWindowCmd>(); });
    makers.emplace_back (pageSetup, [] { return std::make_unique<PageSetupCmd>(); });
}
} // namespace Commands

//==============================================================================
juce::String NewDocumentCmd::getName (int)
{
    return Commands::isStudent() ? "New Window" : "New Document";
}

juce::KeyPress NewDocumentCmd::getDefaultKeyPress() { return commandKey ('n'); }

bool NewDocumentCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    // A student can use this only without a window, since perform then does no more than get or
    // create one. Other roles are not bound by the window, but a modal component blocks the
    // command for everybody.
    return ! (Commands::isStudentRole (role) && window != nullptr) && ! Commands::isModalComponentShowing();
}

void NewDocumentCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (Commands::isStudent())
        getDocumentManager().getOrCreateMainWindow();
    else
        getDocumentManager().newDocument (true);
}

//==============================================================================
juce::KeyPress OpenDocumentCmd::getDefaultKeyPress() { return commandKey ('o'); }

// Stays active for a role that is neither student nor teacher; choosing it then leads to the
// sign-in alert in perform.
bool OpenDocumentCmd::isEnabled (Veltrana3&, MainWindowBase*, Document*, int role, int)
{
    return ! Commands::isStudentRole (role);
}

void OpenDocumentCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (Commands::isTeacher())
        getDocumentManager().openWithChooser ({});
    else
        showWindowAlert (makeSignInAlert ("Open Document...", "opening a document"));
}

//==============================================================================
void OpenRecentCmd::perform (Veltrana3&, MainWindowBase*, Document*, int subIndex)
{
    // An index beyond the list gives the empty file, and so the chooser.
    juce::File file;
    // Sub-indexes count from 1 and the recent files from 0, so sub-index 3 opens entry 2. Without
    // Globals the file stays empty too.
    if (auto* globals = getGlobals())
        file = globals->recentFiles.getFile (subIndex - 1);
    getDocumentManager().openWithChooser (file);
}

//==============================================================================
bool ClearOpenRecentCmd::isEnabled (Veltrana3&, MainWindowBase*, Document*, int role, int)
{
    return Commands::isTeacherOrDeveloperRole (role);
}

void ClearOpenRecentCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (auto* globals = getGlobals())
        globals->clearRecentFiles();
    // The window is told after the list has been cleared, so what it reads in response is already
    // the empty list.
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
        window->recentFilesChanged();
}

//==============================================================================
bool ImportMusicXmlCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    // The import dialog belongs to a layer above; until it is registered there is nothing to show.
    return window != nullptr && Commands::isTeacherOrDeveloperRole (role)
           && getPanelFactories().hasPanel (panelIds::musicXmlDialog);
}

void ImportMusicXmlCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr)
        return;
    auto panel = getPanelFactories().makePanel (panelIds::musicXmlDialog);
    if (auto* dialog = dynamic_cast<Dialog*> (panel.get()))
    {
        // Ownership passes from the panel pointer to the unique_ptr<Dialog> built below; without
        // the release both would delete the dialog. If the cast fails, this is skipped and the
        // panel is deleted on return.
        panel.release();
        mainWindow->getMainComponent().showDialog (std::unique_ptr<Dialog> (dialog));
    }
}

//==============================================================================
juce::KeyPress SaveDocumentCmd::getDefaultKeyPress() { return commandKey ('s'); }

bool SaveDocumentCmd::isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int)
{
    // Like Open, active for any role but the student's, so a user who is not signed in as a
    // teacher gets the alert from perform.
    return document != nullptr && ! Commands::isStudentRole (role);
}

void SaveDocumentCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (! Commands::isTeacher())
    {
        showWindowAlert (makeSignInAlert ("Save Document...", "saving a document"));
        return;
    }
    auto& documents = getDocumentManager();
    // Saves the manager's active document, not the one passed as an argument; with none active
    // nothing happens.
    if (auto* active = documents.getActiveDocument())
        documents.saveDocument (*active, false, false);
}

//==============================================================================
bool SaveDocumentAsCmd::isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int)
{
    // Withheld while the document still needs a file choice. Plain Save has no such condition and
    // stays available for that document.
    return document != nullptr && ! document->needsFileChoice() && Commands::isTeacherOrDeveloperRole (role);
}

// Needs no sign-in alert like Save's, since isEnabled already limits the command to teacher and
// developer roles. The first flag, true here and false in Save, is the sole difference in the
// call.
void SaveDocumentAsCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    auto& documents = getDocumentManager();
    if (auto* active = documents.getActiveDocument())
        documents.saveDocument (*active, true, false);
}

//==============================================================================
bool ExportDocumentCmd::isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int)
{
    return document != nullptr && document->hasGradeReport() && Commands::isStudentRole (role);
}

void ExportDocumentCmd::perform (Veltrana3&, MainWindowBase*, Document* document, int)
{
    // Works on the document it is given, the same one whose grade report isEnabled checked, rather
    // than on the manager's active document.
    if (document != nullptr)
        getDocumentManager().saveDocument (*document, false, true);
}

//==============================================================================
bool UploadDocumentsCmd::isEnabled (Veltrana3&, MainWindowBase*, Document*, int role, int)
{
    return getDocumentManager().hasQueuedUploads() && Commands::isStudentRole (role);
}

void UploadDocumentsCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr)
        return;
    mainWindow->getMainComponent().showDialog (std::make_unique<UploadFilesDialog> (getDocumentManager(), Commands::getCloudData()));
}

//==============================================================================
namespace
{
AlertDialogRecord makeUploadRecord (DocumentManager& documents)
{
    // The message is left empty here because refresh writes it, and rewrites it after each
    // discard.
    AlertDialogRecord record ("Upload Files", {}, "Cancel", "Upload");
    // "Upload", the last button, answers 0; "Cancel" leaves the queue as it is.
    record.modalCallback.reset (juce::ModalCallbackFunction::create ([] (int answer)
    {
        // Runs when the answer arrives, not now. The lambda captures nothing and looks the
        // application and the document manager up at that moment, so it holds no reference to the
        // dialog or to the parameter.
        if (answer == 0 && getApp() != nullptr)
            getDocumentManager().uploadQueuedFiles();
    }));
    // A held-back row puts a title, a reason and a button on one line and needs the extra width.
    // The height is worked out in getPreferredHeight.
    if (! documents.getHeldBackUploads().empty())
        record.width = 500;
    return record;
}
} // namespace

// The base class is constructed before the members, so the record has to be made from the
// parameter d; the documents member is not bound yet at that point.
UploadFilesDialog::UploadFilesDialog (DocumentManager& d, CloudData* c)
    : AlertDialog (makeUploadRecord (d)), documents (d), cloud (c)
{
    heading.setText (juce::translate ("Not sent again: the server refused these for good."),
                     juce::dontSendNotification);
    heading.setJustificationType (juce::Justification::centredLeft);
    heading.setMinimumHorizontalScale (1.0f);
    // Added without being shown: refresh makes the heading visible when there are rows for it to
    // head.
    addChildComponent (heading);
    refresh();
}

UploadFilesDialog::~UploadFilesDialog()
{
    // The rows are destroyed after this body has run, so the listeners are removed while the
    // buttons still exist.
    for (auto& row : rows)
        row.discard->removeListener (this);
}

juce::String UploadFilesDialog::describeHeldBack (CloudData* client, const AssignmentFileKey& key, int code)
{
    juce::String title;
    if (client != nullptr)
        title = client->findAssignmentData (key.instance, DocumentKeys::assignmentDataType).getProperty (DocumentKeys::title).toString();
    // Reached with an empty title when there is no cloud data, when the assignment is not found or
    // when it has no title. The key's document then stands in, so the row still says which attempt
    // it means.
    if (title.isEmpty())
        title = key.instance.document;
    return title + ": " + juce::translate (CloudData::getLastingRefusalText (code));
}

// Rebuilds message, button state and rows from the document manager's present lists, so it can be
// called any number of times. It deletes the existing Discard buttons; a caller must not touch an
// old row afterwards.
void UploadFilesDialog::refresh()
{
    const auto held = documents.getHeldBackUploads();
    const int sendable = documents.getSendableUploadCount();
    // With 3 sendable files the message speaks of 3, whatever is held back. With none sendable and
    // none held back it gives the whole queue's count. With none sendable and 2 held back it says
    // that nothing can be sent, and Upload is switched off by the same condition below.
    getMessageLabel().setText (sendable > 0 || held.empty()
                                   ? Commands::makeUploadMessage (sendable > 0 ? sendable : documents.getQueuedUploadCount())
                                   : juce::translate ("No file in the upload queue can be sent. You can discard what is held "
                                                      "back, or use the Export command to send the assignment to your teacher."),
                               juce::dontSendNotification);
    getUploadButton().setEnabled (sendable > 0 || held.empty());

    for (auto& row : rows)
    {
        // Each old row is detached from the dialog before rows.clear() deletes its components.
        row.discard->removeListener (this);
        removeChildComponent (row.label.get());
        removeChildComponent (row.discard.get());
    }
    rows.clear();
    for (const auto& [key, code] : held)
    {
        HeldBackRow row { key, std::make_unique<juce::Label>(), std::make_unique<juce::TextButton> (juce::translate ("Discard")) };
        row.label->setText (describeHeldBack (cloud, key, code), juce::dontSendNotification);
        row.label->setJustificationType (juce::Justification::centredLeft);
        row.label->setMinimumHorizontalScale (1.0f);
        row.discard->setTooltip (juce::translate ("Take this attempt out of the upload queue for good. "
                                                  "An open graded document stays open."));
        // Sized here because resized reads the button's width from the button itself.
        fitButtonToText (*row.discard, 28);
        row.discard->addListener (this);
        addAndMakeVisible (*row.label);
        addAndMakeVisible (*row.discard);
        // Moves just the owning pointers. The label and button keep their addresses, so their
        // registration as children stays valid even when the vector grows.
        rows.push_back (std::move (row));
    }
    heading.setVisible (! rows.empty());
    fitHeight();
    // JUCE calls resized by itself only when the size changes. If fitHeight leaves the height as
    // it was, this call is what gives the new rows their bounds.
    resized();
}

// Used by both getPreferredHeight and resized, so the space asked for and the space laid out
// agree. Three rows take headingHeight + 3 * rowHeight; without rows the heading takes no space
// either.
int UploadFilesDialog::heldBackHeight() const
{
    return rows.empty() ? 0 : headingHeight + rowHeight * (int) rows.size();
}

int UploadFilesDialog::getPreferredHeight()
{
    // The message wraps, so its height depends on the content width, and the dialog's width has to
    // be set before this is asked.
    const int message = getMessageLabel().getHeightForWidth (getContentBounds().getWidth());
    return std::max (getMinimumHeight(), heightAroundMessage + message + heldBackHeight());
}

void UploadFilesDialog::resized()
{
    // The base class goes first: it places the message label, whose bounds are then divided
    // between the message and the list.
    AlertDialog::resized();
    if (rows.empty())
        return;
    // The held-back attempts below the message, above the buttons; the message keeps what is left.
    auto area = getMessageLabel().getBounds();
    // The list has precedence over the message. With 200 available and a list of 130 the message
    // keeps 70; with 100 available the list takes it all.
    auto list = area.removeFromBottom (std::min (area.getHeight(), heldBackHeight()));
    getMessageLabel().setBounds (area);
    heading.setBounds (list.removeFromTop (headingHeight));
    for (auto& row : rows)
    {
        auto line = list.removeFromTop (rowHeight);
        row.discard->setBounds (line.removeFromRight (row.discard->getWidth()).withSizeKeepingCentre (row.discard->getWidth(), 28));
        line.removeFromRight (8);
        row.label->setBounds (line);
    }
}

// Handles the Discard buttons, found by comparing pointers, and leaves any other button to
// AlertDialog.
void UploadFilesDialog::buttonClicked (juce::Button* button)
{
    for (auto& row : rows)
        if (row.discard.get() == button)
        {
            // Copied, so that the key does not depend on the row, which refresh deletes further
            // down.
            const auto key = row.key;
            documents.discardHeldBackUpload (key);
            // Nothing left to upload: nothing to ask (the dialog goes as by "Cancel").
            if (! documents.hasQueuedUploads())
            {
                // Passing false counts the dialog as modal even when another modal component is in
                // front of it. The answer is that of button 0, "Cancel", so the callback starts no
                // upload.
                if (isCurrentlyModal (false))
                    exitModalState (alertDialogAnswer (0, getNumButtons()));
                close();
            }
            else
                refresh();
            // Has to leave at once: after refresh the vector being looped over has new contents
            // and the clicked button no longer exists.
            return;
        }
    AlertDialog::buttonClicked (button);
}

//==============================================================================
bool CloseDocumentOrViewCmd::isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int)
{
    auto* view = getDocumentManager().getActiveView();
    // While an assignment timer runs the view cannot be closed from here, and without an active
    // view there is nothing to close.
    return view != nullptr && view->isAssignmentTimerStopped();
}

void CloseDocumentOrViewCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (auto* view = getDocumentManager().getActiveView())
        getDocumentManager().closeViewWithPrompt (*view);
}

//==============================================================================
juce::KeyPress CloseMainWindowCmd::getDefaultKeyPress() { return commandKey ('w'); }

bool CloseMainWindowCmd::isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int)
{
    // Always there: during an assignment timer it says why the window stays.
    return true;
}

// A null window is replaced by the document manager's main window. If that is no MainWindow
// either, the application is asked to close it instead.
void CloseMainWindowCmd::perform (Veltrana3& application, MainWindowBase* window, Document*, int)
{
    // The window's own close guard: the timer's refusal, or the save prompts.
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window != nullptr ? window : getDocumentManager().getMainWindow()))
        mainWindow->closeButtonPressed();
    else
        application.closeMainWindow();
}

//==============================================================================
bool PageSetupCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    // The window is required because perform shows the controls in that window's edit panel.
    return window != nullptr && Commands::isAuthoringRole (role);
}

void PageSetupCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    // The page set-up panel reads the active document itself when it is made.
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->getMainComponent().getEditPanel().showControlPanel (panelIds::pageSetupControls);
}
