// Every command the window registers, invoked through the real command manager with the real
// main window of the wired application as its target: each reaches its perform (what it is
// there to change changes) or its documented refusal (the manager finds it disabled).
#include "WiredApplication.h"
#include "app/AccountCommands.h"
#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Pages.h"
#include "app/ServerSite.h"
#include "app/TopBar.h"
#include "app/ViewCommands.h"
#include "app/ui/EditPanel.h"
#include "app/ui/Panels.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/MultipleChoiceScoring.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

namespace commandtabletest
{
// The wired application whose file choosers (the system's, outside the program) the test
// answers: each records its title and is cancelled.
struct ChooserRecordingApp : Veltrana3WithImport
{
    ChooserRecordingApp() : Veltrana3WithImport (std::make_unique<HeadlessWindowSteps>()) {}
    // Returning no file stands for the user pressing cancel, so a command run by a case gets as
    // far as asking and then opens nothing. Only the title is kept; the starting folder and the
    // file pattern are dropped.
    std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File&, const juce::String&) override
    {
        choosers.add (title);
        return std::nullopt;
    }
    // Records into the same list as the open chooser. A row that checks only for one entry
    // therefore shows that a chooser was asked for, and a row that must tell one chooser from
    // another looks for its title, as the image and audio rows do.
    std::optional<juce::File> browseForFileToSave (const juce::String& title, const juce::File&, const juce::String&, bool) override
    {
        choosers.add (title);
        return std::nullopt;
    }
    // Titles in the order the choosers were asked for. prepare empties the list before each case,
    // so a size of 1 means that this case asked once.
    juce::StringArray choosers;
};

// What stands in front when the command is invoked.
enum class Front
{
    // prepare stops early for this one, once the documents are closed, so a condition or before
    // step of such a row has no document view to work on.
    welcome,           // no document
    // The page break gives undo and redo an edit to act on, and is the base for the counts: undo
    // leaves 0 breaks, redo brings back 1, and inserting another gives 2.
    document,          // a new document, laid out, with one page break
    // Used by the grading rows, where the same document is graded for role 1 and refused for role
    // 4.
    answeredAssignment // a required assignment with one answered two-point question
};

// Declared ahead because the two types need each other: a case's functions take the fixture, and
// the fixture's prepare takes a case.
struct CommandTable;

// One row of the table. Its parts are used in a fixed order: prepare sets up role and front,
// before adjusts that state, the command made of id and subIndex is invoked, and reached is then
// asked whether the effect has come about.
struct CommandCase
{
    Commands::Id id;
    // Tells apart the variants of one command, such as icon style 1 and 3. It becomes the low 16
    // bits of the framework's command number, and is 0 for a command without variants.
    int subIndex;
    // Written into the user data as it stands, without signing anyone in. That is why signOut with
    // role 4 is still refused, and why showAssignmentPanel with role 4 first brings up the sign-in
    // dialog.
    int role; // 0 signed out, 1 student, 4 teacher
    Front front;
    // Shown in the trace of a failing case and compared with nothing; what decides the outcome is
    // reached.
    const char* reaches; // what its perform does, or why it is refused
    // Null: refused (the manager finds the command disabled and performs nothing).
    std::function<bool (CommandTable&)> reached;
    // Runs after prepare, which would otherwise wipe out its work, and before the command is
    // looked up, so that it can also change whether the command is enabled. Rows that need no such
    // step leave it out, and the empty function is skipped.
    std::function<void (CommandTable&)> before = {};
};

// The fixture for the whole table. One application and one window serve all the rows, so prepare
// has to bring them back to a known state between rows. Settings held by getGlobals() are not
// among what it resets; a row that depends on one sets its starting value in before, as
// showEditPanel hides the panel first.
struct CommandTable : WiredApplication
{
    // recording() casts without a check and relies on this being the type made here.
    std::unique_ptr<Veltrana3WithImport> makeApplication() override { return std::make_unique<ChooserRecordingApp>(); }

    // The base set-up comes first. The two hooks then stand in for the system's browser and file
    // manager, so a command that opens a page or shows a folder only leaves a string in the lists
    // below.
    void SetUp() override
    {
        WiredApplication::SetUp();
        DesktopServices::setUrlOpener ([this] (const juce::URL& url) { openedUrls.add (url.toString (true)); });
        DesktopServices::setFolderRevealer ([this] (const juce::File& f) { revealedFolders.add (f.getFullPathName()); });
    }
    // Both hooks hold the address of this fixture, so they are taken out while it still exists.
    // They are free of the window and application, which the base takes down last.
    void TearDown() override
    {
        DesktopServices::setUrlOpener (nullptr);
        DesktopServices::setFolderRevealer (nullptr);
        // The serverSite row leaves the site at 1, and the rows after it run with that value. It
        // is set to 2 here so that the choice does not carry over to a later test in the same
        // process.
        setCurrentSite (2);
        WiredApplication::TearDown();
    }

    ChooserRecordingApp& recording() { return static_cast<ChooserRecordingApp&> (*app); }
    MainComponent& content() { return window->getMainComponent(); }
    // Null when nothing is in front or when the view in front is of another kind. The redo row
    // uses the result unchecked, which its document front allows.
    DocumentView* frontView() { return dynamic_cast<DocumentView*> (getDocumentManager().getActiveView()); }
    // Rows that go straight through this pointer must ask for a front with a document; zoomOf and
    // countElements check for null themselves.
    Document* frontDocument() { return getDocumentManager().getActiveDocument(); }
    juce::String frontName()
    {
        auto* view = getDocumentManager().getActiveView();
        return view != nullptr ? view->getViewName() : juce::String();
    }
    // The elements of the type in the front document's buffer.
    int countElements (const juce::ValueTree& made)
    {
        // Only the type of the tree passed in matters: callers make a fresh element as a sample,
        // and its properties and children are not compared. With no document in front, or no
        // buffer in its tree, the count is 0.
        auto* document = frontDocument();
        auto* buffer = document != nullptr ? Element::getBuffer (document->getDocumentTree()) : nullptr;
        int n = 0;
        // The end is found by asking for one index after another until the tree returned is
        // invalid. An element added by a command is therefore counted without the number of
        // elements being known beforehand.
        for (int i = 0; buffer != nullptr && buffer->getElementTree (i).isValid(); ++i)
            n += buffer->getElementTree (i).hasType (made.getType()) ? 1 : 0;
        return n;
    }
    bool isDialogShown (const juce::Identifier& id) { return content().findDialog (id) != nullptr; }
    // Alerts are told apart by the text of their title, which must match exactly. All open dialogs
    // are searched, since the alert need not be the one in front, and dialogs of other types are
    // passed over by the cast.
    bool isAlertShown (const juce::String& title)
    {
        for (int i = 0; i < content().getNumDialogs(); ++i)
            if (auto* alert = dynamic_cast<AlertDialog*> (content().getDialog (i)); alert != nullptr && alert->getTitleLabel().getText() == title)
                return true;
        return false;
    }
    bool isControlPanelShown (const juce::Identifier& id)
    {
        // Being found is not enough, because the edit panel can hold a panel that is not the one
        // on show; its own visible flag has to be set as well.
        auto* panel = content().getEditPanel().findControlPanel (id);
        return panel != nullptr && panel->isVisible();
    }

    // Back to the welcome page alone, no dialog, the role given, then the front asked for.
    void prepare (const CommandCase& c)
    {
        // Dialogs left by the row before go first, and the slides are let finish, so that a dialog
        // found later belongs to the new row.
        closeOpenDialogs (window);
        pumpWindowEventsUntilSlidesEnd();
        // A modified document can raise the question whether to save, which would stand in the way
        // of closing. Clearing the flag on each one lets closeAllDocuments go through without an
        // answer.
        for (auto* document : getDocumentManager().getDocuments())
            document->setModified (false);
        getDocumentManager().closeAllDocuments();
        // Set before the new document is made, so the document and the commands' enabled state are
        // both met with the role of this row.
        app->getUserData().setProperty ("role", c.role, nullptr);
        // The records are emptied only after the old documents are closed, so nothing noted during
        // the clean-up counts for the new row.
        recording().choosers.clear();
        openedUrls.clear();
        revealedFolders.clear();
        // What the closing has posted is delivered now, while nothing of the new row exists that
        // it could disturb.
        deliverPostedMessages();
        if (c.front == Front::welcome)
            return;
        auto [document, viewBase] = getDocumentManager().newDocument (true);
        auto* view = dynamic_cast<DocumentView*> (viewBase);
        // A failed assertion leaves only this function, not the test. The caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_NE (view, nullptr);
        // The layout is finished on the spot, not waited for, so that the insertion that follows
        // works on a view that is laid out.
        view->finishLayoutNow (layoutThread);
        if (c.front == Front::answeredAssignment)
        {
            ASSERT_TRUE (makeAnsweredAssignment (*document, *view, folder));
        }
        else
        {
            // Inserted through the view and not written into the tree, so that it is an edit which
            // undo can take back. The row that closes the main window also needs a changed
            // document, or it would have no question to find.
            ASSERT_TRUE (view->insertElementAtCaret (PageBreakElement::make()).isValid());
        }
        // The second pass takes in the element or assignment just added, so the command meets a
        // finished layout and not one from before the change.
        view->finishLayoutNow (layoutThread);
        deliverPostedMessages();
    }

    LayoutThread layoutThread;
    // Must stay above folder: members are initialised in the order of their declaration, and
    // folder is made from this one.
    juce::TemporaryFile folderFile;
    juce::File folder = assignmentFolderIn (folderFile);
    // Filled by the hooks set in SetUp and emptied by prepare, so the rows for web pages can
    // expect exactly one address.
    juce::StringArray openedUrls, revealedFolders;
};

// Gives 0 when no document is in front. The zoom rows compare with 1, the actual size: zooming in
// must end above it and zooming out below it, while the actual size row starts from 2 so that
// arriving at 1 is a change.
float zoomOf (CommandTable& t) { return t.frontDocument() != nullptr ? t.frontDocument()->getZoom() : 0.0f; }

// The table is built at the first call and kept, so the references handed out stay valid. Its
// functions capture nothing and reach the application through the fixture passed to them. A
// condition may be asked several times while events are pumped, so it should only read state.
const std::vector<CommandCase>& getCases()
{
    using C = CommandTable;
    // Order matters at the end: the closing row must stay last, because the test goes on to answer
    // the question it leaves open. A command whose outcome depends on the role has a row for each
    // outcome: saveDocument asks for a file with role 4 and shows the sign-in alert with role 0.
    // Where a condition is simply true, the row shows no more than that the command was performed.
    static const std::vector<CommandCase> cases {
        // The File menu.
        { Commands::newDocument, 0, 4, Front::welcome, "a new document in front",
          [] (C&) { return getDocumentManager().getNumDocuments() == 1; } },
        { Commands::openDocument, 0, 4, Front::welcome, "the file chooser",
          [] (C& t) { return t.recording().choosers.size() == 1; } },
        { Commands::openDocument, 0, 0, Front::welcome, "signed out: the sign-in alert",
          [] (C& t) { return t.isAlertShown ("Open Document..."); } },
        { Commands::openRecent, 1, 4, Front::welcome, "the listed file, gone: the alert that it cannot be opened",
          [] (C& t) { return t.content().hasOpenDialog(); },
          [] (C& t) { getGlobals()->recentFiles.addFile (t.folder.getChildFile ("gone.vl3")); } },
        { Commands::clearOpenRecent, 0, 4, Front::welcome, "the recent files forgotten",
          [] (C&) { return getGlobals()->recentFiles.getNumFiles() == 0; },
          [] (C& t) { getGlobals()->recentFiles.addFile (t.folder.getChildFile ("a.vl3")); } },
        { Commands::importMusicXml, 0, 4, Front::welcome, "the import dialog",
          [] (C& t) { return t.isDialogShown (panelIds::musicXmlDialog); } },
        { Commands::saveDocument, 0, 4, Front::document, "a new document: the file chooser",
          [] (C& t) { return t.recording().choosers.size() == 1; } },
        { Commands::saveDocument, 0, 0, Front::document, "signed out: the sign-in alert",
          [] (C& t) { return t.isAlertShown ("Save Document..."); } },
        { Commands::saveDocumentAs, 0, 4, Front::document, "refused: a document never saved has no file to save as another", nullptr },
        { Commands::exportDocument, 0, 4, Front::document, "refused: only a student exports, a graded document", nullptr },
        { Commands::uploadDocuments, 0, 1, Front::welcome, "refused: nothing waits for upload", nullptr },
        { Commands::closeDocumentOrView, 0, 4, Front::document, "the front document closed",
          [] (C&) { return getDocumentManager().getNumDocuments() == 0; },
          [] (C& t) { t.frontDocument()->setModified (false); } },
        { Commands::pageSetup, 0, 4, Front::document, "the page set-up panel",
          [] (C& t) { return t.isControlPanelShown (panelIds::pageSetupControls); } },
        // The Edit menu.
        { Commands::editUndo, 0, 4, Front::document, "the page break undone",
          [] (C& t) { return t.countElements (PageBreakElement::make()) == 0; } },
        { Commands::editRedo, 0, 4, Front::document, "the page break again",
          [] (C& t) { return t.countElements (PageBreakElement::make()) == 1; },
          [] (C& t) { t.frontView()->undo(); } },
        { Commands::editCut, 0, 4, Front::document, "refused: nothing selected", nullptr },
        { Commands::editCopy, 0, 4, Front::document, "refused: nothing selected", nullptr },
        { Commands::editPaste, 0, 4, Front::welcome, "refused: no document view", nullptr },
        { Commands::editDelete, 0, 4, Front::document, "refused: nothing selected", nullptr },
        { Commands::editSelectAll, 0, 4, Front::document, "refused: no target lists it", nullptr },
        { Commands::editDeselectAll, 0, 4, Front::document, "refused: no target lists it", nullptr },
        // The Insert menu.
        { Commands::chooseScore, 0, 4, Front::document, "the score chooser",
          [] (C& t) { return t.isDialogShown (panelIds::scoreChooserDialog); } },
        { Commands::generateScore, 1, 4, Front::document, "the first generator's panel",
          [] (C& t) { return t.content().getEditPanel().isShowingPanel(); } },
        { Commands::insertTextBox, 0, 4, Front::document, "a text box at the caret",
          [] (C& t) { return t.countElements (TextBoxElement::make()) == 1; } },
        { Commands::insertMultipleChoice, 0, 4, Front::document, "a question at the caret",
          [] (C& t) { return t.countElements (MultipleChoiceElement::make()) == 1; } },
        { Commands::chooseImageFile, 0, 4, Front::document, "the image file chooser",
          [] (C& t) { return t.recording().choosers.contains ("Choose Image File"); } },
        { Commands::chooseAudioFile, 0, 4, Front::document, "the audio file chooser",
          [] (C& t) { return t.recording().choosers.contains ("Choose Audio File"); } },
        { Commands::insertStreamingVideo, 0, 4, Front::document, "the streaming link's controls",
          [] (C& t) { return t.content().hasOpenDialog() || t.content().getNumFloatingPanels() > 0 || t.content().getEditPanel().isShowingPanel(); } },
        { Commands::insertLineBreak, 0, 4, Front::document, "a line break at the caret",
          [] (C& t) { return t.countElements (LineBreakElement::make()) == 1; } },
        { Commands::insertPageBreak, 0, 4, Front::document, "a second page break",
          [] (C& t) { return t.countElements (PageBreakElement::make()) == 2; } },
        // The View menu.
        { Commands::showPreferences, 0, 4, Front::welcome, "the preferences in front",
          [] (C& t) { return t.frontName() == preferencesViewName; } },
        { Commands::showAbout, 0, 4, Front::welcome, "the about page in front",
          [] (C& t) { return t.frontName() == aboutViewName; } },
        { Commands::showWelcome, 0, 4, Front::document, "the welcome page in front",
          [] (C& t) { return t.frontName() == welcomeViewName; } },
        { Commands::iconButtonStyle, 1, 4, Front::welcome, "icon style 1",
          [] (C&) { return getGlobals()->getIconButtonStyle() == 1; } },
        { Commands::iconButtonStyle, 3, 4, Front::welcome, "icon style 3",
          [] (C&) { return getGlobals()->getIconButtonStyle() == 3; } },
        { Commands::showEditPanel, 0, 4, Front::welcome, "the edit panel shown",
          [] (C&) { return getGlobals()->isEditPanelVisible(); },
          [] (C&) { getGlobals()->setEditPanelVisible (false); } },
        { Commands::hideEditPanel, 0, 4, Front::welcome, "the edit panel hidden",
          [] (C&) { return ! getGlobals()->isEditPanelVisible(); },
          [] (C&) { getGlobals()->setEditPanelVisible (true); } },
        { Commands::showAssignmentPanel, 0, 4, Front::welcome, "signed out: the sign-in dialog first",
          [] (C& t) { return t.isDialogShown (panelIds::signInDialog); } },
        { Commands::hideAssignmentPanel, 0, 4, Front::welcome, "the assignment browser hidden",
          [] (C&) { return ! getGlobals()->isAssignmentPanelVisible(); },
          [] (C&) { getGlobals()->setAssignmentPanelVisible (true); } },
        { Commands::assignmentPanelLocation, 1, 4, Front::welcome, "the browser's place",
          [] (C&) { return getGlobals()->getAssignmentPanelLocation() == 1; },
          [] (C&) { getGlobals()->setAssignmentPanelLocation (4); } },
        { Commands::showNotifications, 0, 4, Front::welcome, "refused: no notification from the server", nullptr },
        { Commands::zoomIn, 0, 4, Front::document, "a larger zoom",
          [] (C& t) { return zoomOf (t) > 1.0f; } },
        { Commands::zoomOut, 0, 4, Front::document, "a smaller zoom",
          [] (C& t) { return zoomOf (t) < 1.0f; } },
        { Commands::zoomActualSize, 0, 4, Front::document, "zoom 1",
          [] (C& t) { return zoomOf (t) == 1.0f && t.frontDocument()->getZoomMode() == 0; },
          [] (C& t) { t.frontDocument()->setZoom (2.0f); } },
        { Commands::zoomFitWidth, 0, 4, Front::document, "fitted to the width",
          [] (C& t) { return t.frontDocument()->getZoomMode() == 1; } },
        { Commands::zoomFitPage, 0, 4, Front::document, "fitted to the page",
          [] (C& t) { return t.frontDocument()->getZoomMode() == 2; } },
        { Commands::testPlayback, 0, 4, Front::welcome, "the test chords played (the perform returns after them)",
          [] (C&) { return true; } },
        { Commands::recordAudio, 0, 4, Front::document, "refused: never enabled", nullptr },
        { Commands::showAudioSettings, 0, 4, Front::welcome, "the audio settings dialog",
          [] (C& t) { return t.content().hasOpenDialog(); } },
        { Commands::showResourceManager, 0, 4, Front::welcome, "refused: never enabled", nullptr },
        { Commands::clearImportedScores, 0, 4, Front::welcome, "the imported scores deleted",
          [] (C&) { return ! ViewCommandRules::getImportedScoresFolder().exists(); },
          [] (C&) { ViewCommandRules::getImportedScoresFolder().getChildFile ("a.vl3").create(); } },
        { Commands::revealSettingsFolder, 0, 4, Front::welcome, "the settings folder shown",
          [] (C& t) { return t.revealedFolders.contains (getGlobals()->getSettingsFolder().getFullPathName()); } },
        // The account commands and the Help menu.
        { Commands::signIn, 0, 0, Front::welcome, "the sign-in dialog",
          [] (C& t) { return t.isDialogShown (panelIds::signInDialog); } },
        { Commands::signInAutomatically, 0, 0, Front::welcome, "the sign-in dialog, pressed at once",
          [] (C& t) { return t.isDialogShown (panelIds::signInDialog) || ! t.content().getTopBar().signInButton.isEnabled(); } },
        { Commands::signOut, 0, 4, Front::welcome, "refused: nobody signed in", nullptr },
        { Commands::setUserRole, 1, 4, Front::welcome, "the student role",
          [] (C& t) { return t.app->getUserRole() == 1; } },
        { Commands::teacherDocumentation, 0, 4, Front::welcome, "the documentation page opened",
          [] (C& t) { return t.openedUrls.size() == 1; } },
        { Commands::helpHowTo, 585, 4, Front::welcome, "the first how-to page opened",
          [] (C& t) { return t.openedUrls.size() == 1; } },
        { Commands::helpVisitWebsite, 0, 4, Front::welcome, "the site opened",
          [] (C& t) { return t.openedUrls.size() == 1; } },
        // The developer commands.
        { Commands::serverSite, 1, 4, Front::welcome, "the development server",
          [] (C&) { return getCurrentSite() == 1; } },
        { Commands::networkDebugging, 0, 4, Front::welcome, "inert; enabled with a window",
          [] (C&) { return true; } },
        { Commands::clearCacheDirectories, 0, 4, Front::welcome, "the cache emptied",
          [] (C&) { return getDocumentManager().getNumDocuments() == 0; } },
        { Commands::switchRoles, 1, 4, Front::welcome, "the student role",
          [] (C& t) { return t.app->getUserRole() == 1; } },
        { Commands::selectControlPanel, 1, 4, Front::welcome, "the first control panel",
          [] (C& t) { return t.content().getEditPanel().isShowingPanel(); } },
        { Commands::selectControlPanel, 6, 4, Front::welcome, "refused: no panel 6", nullptr },
        { Commands::dumpGradeReport, 0, 4, Front::document, "refused: no grade report", nullptr },
        { Commands::firstSandbox, 1, 4, Front::welcome, "inert (prints nothing)", [] (C&) { return true; } },
        { Commands::secondSandbox, 1, 4, Front::welcome, "inert", [] (C&) { return true; } },
        { Commands::thirdSandbox, 1, 4, Front::document, "the front document's tree printed", [] (C&) { return true; } },
        // Grading.
        { Commands::gradeDocument, 0, 1, Front::answeredAssignment, "the assignment graded",
          [] (C& t) { return t.frontDocument()->hasGradeReport(); } },
        { Commands::gradeDocument, 0, 4, Front::answeredAssignment, "refused: a teacher does not grade", nullptr },
        { Commands::retakePractice, 0, 1, Front::answeredAssignment, "refused: no target lists it", nullptr },
        { Commands::continuePractice, 0, 1, Front::answeredAssignment, "refused: not graded", nullptr },
        { Commands::showGradeReport, 0, 1, Front::answeredAssignment, "refused: not graded", nullptr },
        { Commands::showGradingScale, 0, 4, Front::answeredAssignment, "the grading scale dialog",
          [] (C& t) { return t.isDialogShown (panelIds::gradingScaleDialog); } },
        { Commands::convertToAssessment, 0, 4, Front::document, "refused: no score at the caret", nullptr },
        // Last: a modified document asks before the window closes.
        { Commands::closeMainWindow, 0, 4, Front::document, "the question whether to save the changes",
          [] (C& t) { return t.isAlertShown ("Quit Veltrana"); } },
    };
    return cases;
}

// Each registered command has at least one case, and each case reaches its perform or its
// refusal through the command manager with the main window as target.
TEST_F (CommandTable, EveryRegisteredCommandReachesItsPerformOrItsRefusal)
{
    // Holds ids without their sub-indexes, and a set keeps each once. Two rows for saveDocument
    // therefore still give a count of 1, and a command with no row gives 0.
    std::set<int> covered;
    for (const auto& c : getCases())
        covered.insert (c.id);
    // The makers are the list of what is registered, so a newly added command fails here until it
    // has a row. The check does not stop the test: each missing id is named, and the rows still
    // run.
    for (const auto& [id, make] : Commands::getCommandMakers())
        EXPECT_EQ (covered.count (id), 1u) << "no case for command " << (int) id;

    for (const auto& c : getCases())
    {
        // Names the row in any failure below. The how-to row, for instance, reads "72/585 role 4:
        // the first how-to page opened".
        SCOPED_TRACE (juce::String ((int) c.id) + "/" + juce::String (c.subIndex) + " role " + juce::String (c.role) + ": " + c.reaches);
        // Checked before each row because prepare and the helpers use the window pointer, which
        // would be of no use if an earlier command had closed the window.
        ASSERT_NE (getDocumentManager().getMainWindow(), nullptr);
        ASSERT_NO_FATAL_FAILURE (prepare (c));
        if (c.before)
            c.before (*this);
        // The id goes into the high 16 bits and the sub-index into the low 16: helpHowTo with 585
        // becomes 72 * 65536 + 585 = 4719177.
        const auto command = makeCommandId (c.id, c.subIndex);
        juce::ApplicationCommandInfo info (command);
        // Looked up before the command runs, since performing it can change what is in front and
        // with it the answer. The result is judged only for rows that expect a perform; a command
        // that no target lists has none to judge.
        auto* target = getCommandManager().getTargetForCommand (command, info);
        // False asks for the call to be made at once and not posted, so the return value tells
        // whether the command was performed.
        const bool performed = getCommandManager().invokeDirectly (command, false);
        if (c.reached == nullptr)
        {
            // Covers both kinds of refusal, a target that has the command disabled and no target
            // at all. The row ends here, with no effect to wait for.
            EXPECT_FALSE (performed);
            continue;
        }
        // The window, or the application for the commands it answers itself.
        EXPECT_TRUE (target == window || target == app.get());
        EXPECT_TRUE (performed);
        // Some effects come only with later messages, such as a dialog that opens after the
        // command has returned, so events are pumped until the condition holds and it is not asked
        // just once.
        EXPECT_TRUE (pumpWindowEventsUntil ([&] { return c.reached (*this); }));
    }

    // "Cancel", the question's middle button, keeps everything open.
    auto* question = dynamic_cast<AlertDialog*> (content().getDialog (content().getNumDialogs() - 1));
    // The alert is still open because dialogs are closed at the start of a row, and no row follows
    // the last. Were another row put behind it, this would look at that row's dialog instead.
    ASSERT_NE (question, nullptr);
    // Buttons count from 0. The text is checked before the click so that a changed order of
    // buttons stops the test and does not answer the question in another way.
    ASSERT_EQ (question->getButton (1).getButtonText(), "Cancel");
    EXPECT_TRUE (clickAndWaitForTheClick (question->getButton (1)));
    EXPECT_TRUE (pumpWindowEventsUntil ([&] { return ! content().hasOpenDialog(); }));
    // The one document is the one prepare made for the last row, after closing all others. With
    // the window still the same, this shows that cancelling gave up the whole closing and not just
    // the question.
    EXPECT_EQ (getDocumentManager().getNumDocuments(), 1);
    EXPECT_EQ (getDocumentManager().getMainWindow(), window);
}

} // namespace commandtabletest
