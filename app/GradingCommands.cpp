/*
 * Carries out the assignment commands: each command's isEnabled decides from the document, window
 * or role whether it applies, and its perform checks its own pointers again before acting. Grading
 * runs straight away or after a warning alert, and both ways end in
 * GradingRules::gradeUnderLayoutLock. The resulting report gates the later steps: while a document
 * has one, grading is off and showing or continuing becomes possible, and continuing clears it.
 * Where a score is changed or graded, the layout lock is taken before the score's own lock. Alerts
 * and the browser launch answer later through callbacks, which must check that their document or
 * page still exists.
 */
#include "app/GradingCommands.h"

#include "analysis/GradeReportPage.h"
#include "app/AccountCommands.h"
#include "app/Globals.h"

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"

namespace
{
// Built once because it is compared with every element visited; identifiers compare by pooled
// string pointer, so no text is compared in the walk.
const juce::Identifier notationElementType ("vl2notation");

// Gives null both for a null window and for a window of another class, so callers need a single
// null test.
MainWindow* asMainWindow (MainWindowBase* window) { return dynamic_cast<MainWindow*> (window); }

void showAlertOn (MainWindow* window, AlertDialogRecord record)
{
    // Without a main window the record is dropped together with its callback, so whatever waited
    // for the answer does not happen.
    if (window != nullptr)
        window->getMainComponent().showDialog (std::make_unique<AlertDialog> (std::move (record)));
}

// A dialog made by its registered factory, shown on the window; nothing without a factory.
void showRegisteredDialog (MainWindow* window, const juce::Identifier& id)
{
    if (window == nullptr)
        return;
    auto panel = getPanelFactories().makePanel (id);
    if (auto* dialog = dynamic_cast<Dialog*> (panel.get()))
    {
        // Ownership is released only after the cast has succeeded. A panel that is not a Dialog
        // stays with its owner and is deleted on return, and a dialog passes to exactly one new
        // owner.
        panel.release();
        window->getMainComponent().showDialog (std::unique_ptr<Dialog> (dialog));
    }
}

bool isOpenDocument (const Document* document)
{
    // Only addresses are compared and the document itself is not touched.
    const auto documents = getDocumentManager().getDocuments();
    return std::find (documents.begin(), documents.end(), document) != documents.end();
}

void gradeNow (Document& document)
{
    GradingRules::gradeUnderLayoutLock (document);
}
} // namespace

void GradingRules::gradeUnderLayoutLock (Document& document)
{
    // Every score's lock is taken inside, while grading reaches it.
    ScopedLayoutLock lock;
    document.buildGradeReport();
}

//==============================================================================
juce::KeyPress GradeDocumentCmd::getDefaultKeyPress()
{
    return juce::KeyPress ('g', juce::ModifierKeys::commandModifier, 0);
}

bool GradeDocumentCmd::isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int)
{
    // The kind is the low byte alone: type 0x201 has kind 1 and can be graded, while 0x200 has
    // kind 0 and cannot, although its timed bit is set.
    return document != nullptr && GradingRules::hasAssignmentKind (document->getAssignmentType())
           && ! document->hasGradeReport() && GradingRules::isGradingRole (role);
}

void GradeDocumentCmd::perform (Veltrana3&, MainWindowBase*, Document* document, int)
{
    if (document == nullptr)
        return;

    // Timed work is graded without the question, whatever is unfinished: type 0x202 skips the
    // alert, type 0x002 with an incomplete item shows it.
    if (document->hasIncompleteItems() && ! GradingRules::isTimedAssignment (document->getAssignmentType()))
    {
        AlertDialogRecord record ("Incomplete Items", "One or more items are incomplete and will be marked wrong.",
                                  "Cancel", "Continue Grading");
        record.width = 500;
        // The alert outlives nothing: a document closed while it is up is not graded.
        juce::WeakReference<Document> held (document);
        record.modalCallback.reset (juce::ModalCallbackFunction::create ([held] (int answer)
        {
            // The weak reference turns null when the document is deleted; isOpenDocument also
            // rules out one that still exists but has left the manager's list. The last button
            // answers 0, so 0 means "Continue Grading" and "Cancel" leaves everything as it was.
            auto* target = held.get();
            if (answer == 0 && target != nullptr && getApp() != nullptr && isOpenDocument (target))
                gradeNow (*target);
        }));
        showAlertOn (asMainWindow (getDocumentManager().getMainWindow()), std::move (record));
        // The answer arrives through the callback, so falling through here would grade before the
        // person has chosen.
        return;
    }

    gradeNow (*document);
}

//==============================================================================
juce::KeyPress RetakePracticeCmd::getDefaultKeyPress()
{
    return juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0);
}

bool RetakePracticeCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int role, int)
{
    // Asks for kind 1 exactly, so required work (kind 2) is refused even when it has a report.
    return window != nullptr && document != nullptr && GradingRules::isGradingRole (role) && document->hasGradeReport()
           && GradingRules::isPracticeAssignment (document->getAssignmentType());
}

//==============================================================================
juce::KeyPress ContinuePracticeCmd::getDefaultKeyPress()
{
    return juce::KeyPress ('r', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0);
}

bool ContinuePracticeCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int role, int)
{
    // The test is incremental grading, not the practice kind that RetakePracticeCmd asks for, so
    // the two commands can be enabled independently.
    return window != nullptr && document != nullptr && GradingRules::isGradingRole (role) && document->hasGradeReport()
           && document->isIncrementalGrading();
}

void ContinuePracticeCmd::perform (Veltrana3&, MainWindowBase* window, Document* document, int)
{
    auto* mainWindow = asMainWindow (window);
    if (mainWindow == nullptr || document == nullptr)
        return;

    // Done before any lock is taken here, so the panel changes while this method holds neither the
    // layout nor a score.
    mainWindow->getMainComponent().getEditPanel().showControlPanel ({});

    document->forEachElement ([] (const juce::ValueTree& tree)
    {
        // A return in this function skips one element only; the walk goes on with the next.
        if (! tree.hasType (notationElementType))
            return;
        // Taken for each score and let go between scores. It must come before the object lock, the
        // same order as in grading: two threads taking the pair in opposite orders could deadlock.
        ScopedLayoutLock layoutLock;
        auto notation = Element::getNotation (tree);
        if (notation == nullptr)
            return;
        ScopedObjectLock objectLock (notation);
        if (auto* score = dynamic_cast<Vl2NotationFlow*> (notation.get()); score != nullptr && score->isAssessment())
            score->clearAnalysisMarkup();
    });

    // A practice of questions alone has no score to clear, and must still start afresh.
    ScopedLayoutLock lock;
    // Both calls run under one hold of the lock, so no layout pass comes between the cleared
    // report and the new attempt.
    document->clearGradeReport();
    document->startNewAttempt();
}

//==============================================================================
bool ShowGradeReportCmd::isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int)
{
    return document != nullptr && document->hasGradeReport() && GradingRules::isGradingRole (role);
}

void ShowGradeReportCmd::perform (Veltrana3&, MainWindowBase*, Document* document, int)
{
    if (document == nullptr)
        return;
    // One page at a time: the pages of earlier presses go.
    const int press = ++*latestPress;
    // Must precede writeFile: the removal goes by name pattern and would take the new page along
    // with the old ones.
    Commands::removeGradeReportPages();
    const auto folder = Commands::getGradeReportFolder();
    const auto page = GradeReportPage::writeFile (GradeReport (document->getGradeReportTree()), folder);
    // A default-constructed File is how writeFile reports failure.
    if (page == juce::File())
    {
        // Nothing to open: the person learns that the page itself is missing, and where it
        // was to be written.
        if (auto* app = getApp())
        {
            AlertDialogRecord record (Commands::gradeReportFailureTitle,
                                      juce::String (Commands::gradeReportNotWrittenMessage) + "\n" + folder.getFullPathName(), "Ok");
            record.width = 500;
            app->showAlert (std::move (record), nullptr);
        }
        return;
    }
    const auto address = "file://" + page.getFullPathName();
    // The callback can run after this method has returned, so it holds copies, and its share of
    // the counter keeps that alive without the command. If press 1 fails late, after a second
    // press has raised the counter to 2, then 2 != 1 and it stays silent.
    DesktopServices::openWithDesktop (address, [address, page, press, latest = latestPress]
    {
        auto* app = getApp();
        // A later press removed this page and speaks for its own.
        if (app == nullptr || *latest != press || ! page.existsAsFile())
            return;
        AlertDialogRecord record (Commands::gradeReportFailureTitle,
                                  juce::String (Commands::gradeReportNoBrowserMessage) + "\n" + page.getFullPathName(),
                                  "Copy Address", "Ok");
        record.width = 500;
        record.height = 220;
        app->showAlert (std::move (record), [address] (int answer)
        {
            if (answer == 1) // "Copy Address" (the last button answers 0)
                juce::SystemClipboard::copyTextToClipboard (address);
        });
    });
}

namespace Commands
{
juce::File getGradeReportFolder()
{
    // The application is tested before its globals are asked for; without either, the folder lies
    // under the system's temporary directory.
    auto* globals = getApp() != nullptr ? getGlobals() : nullptr;
    const auto home = globals != nullptr ? globals->getSettingsFolder()
                                         : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return home.getChildFile ("Cache");
}

void removeGradeReportPages()
{
    const auto folder = getGradeReportFolder();
    if (! folder.isDirectory())
        return;
    // Subfolders are not searched, and files in the folder with other names stay.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "temp_*.html", juce::File::findFiles))
        entry.getFile().deleteFile();
}
} // namespace Commands

//==============================================================================
bool ShowGradingScaleCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int, int)
{
    // An open dialog disables the command, so the scale is not stacked on top of another one.
    auto* mainWindow = asMainWindow (window);
    return document != nullptr && document->isAssignment() && mainWindow != nullptr
           && ! mainWindow->getMainComponent().hasOpenDialog();
}

void ShowGradingScaleCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    showRegisteredDialog (asMainWindow (window), panelIds::gradingScaleDialog);
}

//==============================================================================
bool ConvertToAssessmentCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    auto* mainWindow = asMainWindow (window);
    if (mainWindow == nullptr)
        return false;
    // The choice rests on the window's active container; the document argument plays no part.
    const auto container = mainWindow->getActiveContainer();
    if (! container.hasType (notationElementType))
        return false;
    // A score element without its score (a damaged file) has nothing to convert.
    auto notation = Element::getNotation (container);
    // Casting a null notation gives null too, so one test covers a missing score and a notation of
    // another class.
    auto* score = dynamic_cast<Vl2NotationFlow*> (notation.get());
    if (score == nullptr)
        return false;
    // Taken only once the score is known to exist, and held until the answer has been read.
    ScopedObjectLock lock (notation);
    return ! score->isAssessment();
}

void ConvertToAssessmentCmd::perform (Veltrana3& target, MainWindowBase* window, Document* document, int subIndex)
{
    // Asked again here so that a call made without the menu's check opens nothing. The role passed
    // is 0, which isEnabled ignores.
    if (isEnabled (target, window, document, 0, subIndex))
        showRegisteredDialog (asMainWindow (window), panelIds::scoreAssessmentDialog);
}

//==============================================================================
namespace Commands
{
// Appends to the list and leaves earlier entries alone. Each maker call builds a new command, and
// a ShowGradeReportCmd counts presses per instance, so late failures are matched only against
// presses of the same object.
void addGradingCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers)
{
    makers.emplace_back (gradeDocument, [] { return std::make_unique<GradeDocumentCmd>(); });
    makers.emplace_back (retakePractice, [] { return std::make_unique<RetakePracticeCmd>(); });
    makers.emplace_back (continuePractice, [] { return std::make_unique<ContinuePracticeCmd>(); });
    makers.emplace_back (showGradeReport, [] { return std::make_unique<ShowGradeReportCmd>(); });
    makers.emplace_back (showGradingScale, [] { return std::make_unique<ShowGradingScaleCmd>(); });
    makers.emplace_back (convertToAssessment, [] { return std::make_unique<ConvertToAssessmentCmd>(); });
}
} // namespace Commands
