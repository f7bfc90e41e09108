/*
 * Carries out the view-related menu commands: opening pages, showing and hiding panels, changing
 * zoom, and audio and settings-folder actions. A maker table pairs command ids with factories, and
 * the resulting commands answer name, tick and enabled queries before perform does the work. Most
 * of their state lives elsewhere, in Globals, the document manager or the current document, so
 * they fetch it at each call and test for null, doing nothing when it is absent. Zoom changes go
 * through the layout lock of the front view's engine, and the fitting commands then hand the
 * viewport size to that view. Page commands share one helper that reuses an open view before
 * making another.
 */
#include "app/ViewCommands.h"

#include "app/AccountCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Pages.h"
#include "app/PlayerWindows.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/DocumentView.h"

#include <algorithm>
#include <cmath>

namespace
{
// The modifier is Ctrl on Windows and Linux and Cmd on macOS. The zero text character makes the
// shortcut match on key code and modifiers alone, whatever character the keyboard layout produces.
juce::KeyPress viewCommandKey (int character)
{
    return juce::KeyPress (character, juce::ModifierKeys::commandModifier, 0);
}

float zoomStep (double stored, double factor)
{
    // A stored zoom that is zero, negative, infinite or NaN counts as 1.0, so stepping from 0
    // gives the same result as stepping from actual size. NaN has to be caught here because its
    // comparisons are all false and std::clamp would let it through.
    const double zoom = std::isfinite (stored) && stored > 0.0 ? stored : 1.0;
    // Clamping after the multiplication means a step near a limit lands exactly on that limit
    // instead of being refused. The product stays in double until the final narrowing.
    return static_cast<float> (std::clamp (zoom * factor, ZoomSteps::lowerLimit, ZoomSteps::upperLimit));
}

// Writes the zoom under the layout lock; releasing it queues the front view's engine.
void storeZoom (Document& document, float zoom)
{
    // With no view in front the lock is built on a null engine and the zoom is still stored. The
    // lock must be a named local: it has to live until the end of the function to cover the write.
    ScopedLayoutLock lock (getDocumentManager().getActiveView() != nullptr ? getDocumentManager().getActiveView()->getLayoutEngine()
                                                                            : nullptr);
    document.setZoom (zoom);
}

// The front view, when it is a document view, recomputes its zoom for the viewport's size.
void fitFrontViewToViewport (MainWindowBase* window)
{
    // The front view may be a page such as the preferences, and the cast also yields null when
    // there is no front view. In both cases there is nothing to fit.
    auto* view = dynamic_cast<DocumentView*> (getDocumentManager().getActiveView());
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (view == nullptr || mainWindow == nullptr)
        return;
    auto& viewport = mainWindow->getMainComponent().getViewport();
    view->setViewBounds (viewport.getWidth(), viewport.getHeight());
}

// Stores a fitting mode, 1 for the page width or 2 for the whole page, then has the front view
// apply it. The mode must be written first, since the fit works from the mode the document holds
// at that moment.
void setZoomModeAndFit (MainWindowBase* window, Document* document, int mode)
{
    if (document == nullptr)
        return;
    {
        // The inner block ends the lock's life before the fit below, so setViewBounds runs without
        // this function still holding it.
        ScopedLayoutLock lock (getDocumentManager().getActiveView() != nullptr ? getDocumentManager().getActiveView()->getLayoutEngine()
                                                                                : nullptr);
        document->setZoomMode (mode);
    }
    fitFrontViewToViewport (window);
}
} // namespace

namespace ZoomSteps
{
float stepIn (double storedZoom) { return zoomStep (storedZoom, inFactor); }
float stepOut (double storedZoom) { return zoomStep (storedZoom, outFactor); }
} // namespace ZoomSteps

namespace ViewCommandRules
{
// Gives an empty File when there are no globals or no settings folder. Callers test the result
// with isDirectory, which is false for an empty File, so they need no separate check.
juce::File getImportedScoresFolder()
{
    auto* globals = getGlobals();
    if (globals == nullptr)
        return {};
    // The guard matters because ClearImportedScoresCmd deletes the returned folder with its
    // contents; a child name resolved against an empty path could point at an unrelated place.
    const auto folder = globals->getSettingsFolder();
    // An unknown settings folder never stands for the working folder.
    return folder == juce::File() ? juce::File() : folder.getChildFile ("Imported Scores");
}

// Keeps a page to one view per name: makeView runs only when no open view has that name. The view
// it makes must therefore be found under the same name, or the next call would add a second one.
void showOrCreateView (const juce::String& name, const std::function<std::unique_ptr<ViewBase>()>& makeView)
{
    auto& documents = getDocumentManager();
    if (auto* view = documents.findViewOf (name))
    {
        documents.bringToFront (*view);
        return;
    }
    // A null result means the page cannot be made now, and the command then ends without changing
    // the open views.
    if (auto view = makeView())
        documents.addView (std::move (view), true);
}
} // namespace ViewCommandRules

namespace Commands
{
// Appends to the caller's list and leaves earlier entries in place. The lambdas capture nothing,
// so a maker can be called at any time and returns a new command object at each call.
void addViewCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers)
{
    makers.emplace_back (showPreferences, [] { return std::make_unique<ShowPreferencesCmd>(); });
    makers.emplace_back (showAbout, [] { return std::make_unique<ShowAboutCmd>(); });
    makers.emplace_back (showWelcome, [] { return std::make_unique<ShowWelcomeCmd>(); });
    makers.emplace_back (iconButtonStyle, [] { return std::make_unique<IconButtonStyleCmd>(); });
    makers.emplace_back (showEditPanel, [] { return std::make_unique<ShowEditPanelCmd>(); });
    makers.emplace_back (hideEditPanel, [] { return std::make_unique<HideEditPanelCmd>(); });
    makers.emplace_back (showAssignmentPanel, [] { return std::make_unique<ShowAssignmentPanelCmd>(); });
    makers.emplace_back (hideAssignmentPanel, [] { return std::make_unique<HideAssignmentPanelCmd>(); });
    makers.emplace_back (assignmentPanelLocation, [] { return std::make_unique<AssignmentPanelLocationCmd>(); });
    makers.emplace_back (showNotifications, [] { return std::make_unique<ShowNotificationsCmd>(); });
    makers.emplace_back (zoomIn, [] { return std::make_unique<ZoomInCmd>(); });
    makers.emplace_back (zoomOut, [] { return std::make_unique<ZoomOutCmd>(); });
    makers.emplace_back (zoomActualSize, [] { return std::make_unique<ZoomActualSizeCmd>(); });
    makers.emplace_back (zoomFitWidth, [] { return std::make_unique<ZoomFitWidthCmd>(); });
    makers.emplace_back (zoomFitPage, [] { return std::make_unique<ZoomFitPageCmd>(); });
    makers.emplace_back (testPlayback, [] { return std::make_unique<TestPlaybackCmd>(); });
    makers.emplace_back (recordAudio, [] { return std::make_unique<RecordAudioCmd>(); });
    makers.emplace_back (showAudioSettings, [] { return std::make_unique<ShowAudioSettingsCmd>(); });
    makers.emplace_back (showResourceManager, [] { return std::make_unique<ShowResourceManagerCmd>(); });
    makers.emplace_back (clearImportedScores, [] { return std::make_unique<ClearImportedScoresCmd>(); });
    makers.emplace_back (revealSettingsFolder, [] { return std::make_unique<RevealSettingsFolderCmd>(); });
}
} // namespace Commands

//==============================================================================
juce::KeyPress ShowPreferencesCmd::getDefaultKeyPress() { return viewCommandKey (','); }

void ShowPreferencesCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    ViewCommandRules::showOrCreateView (preferencesViewName, []() -> std::unique_ptr<ViewBase>
    {
        // Preferences keeps to a real Globals object, so without one this returns null and
        // showOrCreateView adds nothing.
        auto* globals = getGlobals();
        return globals != nullptr ? std::make_unique<Preferences> (*globals) : nullptr;
    });
}

void ShowAboutCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    ViewCommandRules::showOrCreateView (aboutViewName, []() -> std::unique_ptr<ViewBase>
    {
        // Without globals the page still opens, as for a build that is not a lab build.
        auto* globals = getGlobals();
        return std::make_unique<AboutComponent> (globals != nullptr && globals->isLabBuild());
    });
}

void ShowWelcomeCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    ViewCommandRules::showOrCreateView (welcomeViewName, []() -> std::unique_ptr<ViewBase>
    {
        // A registered factory takes precedence; WelcomeComponent is the fallback when none is
        // set.
        auto& make = getApplicationFactories().makeWelcomeView;
        return make ? make() : std::make_unique<WelcomeComponent>();
    });
}

//==============================================================================
juce::String IconButtonStyleCmd::getName (int subIndex)
{
    // These numbers are also the style values that perform stores and isTicked compares, so
    // renumbering an entry here would change what an already stored style means.
    switch (subIndex)
    {
        case 1: return "Icon";
        case 2: return "Text";
        case 3: return "Icon & Text";
        default: return {};
    }
}

bool IconButtonStyleCmd::isTicked (int subIndex)
{
    auto* globals = getGlobals();
    return globals != nullptr && globals->getIconButtonStyle() == subIndex;
}

void IconButtonStyleCmd::perform (Veltrana3&, MainWindowBase*, Document*, int subIndex)
{
    if (auto* globals = getGlobals())
        globals->setIconButtonStyle (subIndex);
}

//==============================================================================
bool ShowEditPanelCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    return window != nullptr && ! Commands::isStudent();
}

void ShowEditPanelCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (auto* globals = getGlobals())
        globals->setEditPanelVisible (true);
}

void HideEditPanelCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (auto* globals = getGlobals())
        globals->setEditPanelVisible (false);
}

//==============================================================================
void ShowAssignmentPanelCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    // The panel is shown only for a signed-in user. Otherwise the sign-in command is invoked
    // synchronously, as the false argument asks, and this call itself leaves the panel's
    // visibility alone.
    if (Commands::isSignedIn())
    {
        if (auto* globals = getGlobals())
            globals->setAssignmentPanelVisible (true);
        // Returns even when globals is null, so a signed-in user is never sent on to the sign-in
        // below.
        return;
    }
    // Sign in first; a successful interactive sign-in shows the browser through this
    // command again.
    if (getApp() != nullptr)
        getCommandManager().invokeDirectly (makeCommandId (Commands::signIn, 0), false);
}

void HideAssignmentPanelCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (auto* globals = getGlobals())
        globals->setAssignmentPanelVisible (false);
}

juce::String AssignmentPanelLocationCmd::getName (int subIndex)
{
    // The sub-index is the stored location value itself, which is why the numbers are not
    // consecutive: 4 and 1 are the choices offered, and any other index has no name.
    switch (subIndex)
    {
        case 4: return "Drop Down";
        case 1: return "Left Panel";
        default: return {};
    }
}

bool AssignmentPanelLocationCmd::isTicked (int subIndex)
{
    auto* globals = getGlobals();
    // The test for 4 or 1 keeps unnamed entries unticked: with a stored location of 2, a query for
    // sub-index 2 still answers false.
    return globals != nullptr && (subIndex == 4 || subIndex == 1) && globals->getAssignmentPanelLocation() == subIndex;
}

void AssignmentPanelLocationCmd::perform (Veltrana3&, MainWindowBase*, Document*, int subIndex)
{
    if (auto* globals = getGlobals())
        globals->setAssignmentPanelLocation (subIndex);
}

//==============================================================================
namespace
{
// A missing application or a user record without the notification property both give an empty
// string, which isEnabled takes as nothing to show.
juce::String getUserNotificationText()
{
    auto* app = getApp();
    return app != nullptr ? app->getUserData().getProperty (CloudKeys::notification).toString() : juce::String();
}

// The text area of a notifications panel: the component itself or its first descendant
// that is a text editor.
juce::TextEditor* findNotificationEditor (juce::Component& component)
{
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
        return editor;
    // The search goes depth first: the whole subtree of one child is searched before the next
    // child, so an editor nested deep in the first child wins over one that is itself the second
    // child.
    for (auto* child : component.getChildren())
        if (auto* editor = findNotificationEditor (*child))
            return editor;
    return nullptr;
}
} // namespace

bool ShowNotificationsCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    return window != nullptr && ! Commands::hasOpenDialog (window) && getUserNotificationText().isNotEmpty()
           && getPanelFactories().hasPanel (panelIds::serverNotifications);
}

void ShowNotificationsCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr)
        return;
    auto panel = getPanelFactories().makePanel (panelIds::serverNotifications);
    if (panel == nullptr)
        return;
    // The text goes in before the panel is handed over, because the move below leaves the local
    // pointer empty. A panel without a text editor is still shown, just without the text. The true
    // argument notifies the editor's listeners of the change.
    if (auto* editor = findNotificationEditor (*panel))
        editor->setText (getUserNotificationText(), true);
    mainWindow->getMainComponent().addFloatingPanel (panelIds::serverNotifications, std::move (panel));
}

//==============================================================================
juce::KeyPress ZoomInCmd::getDefaultKeyPress() { return viewCommandKey ('='); }

void ZoomInCmd::perform (Veltrana3&, MainWindowBase*, Document* document, int)
{
    if (document != nullptr)
        storeZoom (*document, ZoomSteps::stepIn (document->getZoom()));
}

juce::KeyPress ZoomOutCmd::getDefaultKeyPress() { return viewCommandKey ('-'); }

void ZoomOutCmd::perform (Veltrana3&, MainWindowBase*, Document* document, int)
{
    if (document != nullptr)
        storeZoom (*document, ZoomSteps::stepOut (document->getZoom()));
}

juce::KeyPress ZoomActualSizeCmd::getDefaultKeyPress() { return viewCommandKey ('0'); }

void ZoomActualSizeCmd::perform (Veltrana3&, MainWindowBase* window, Document* document, int)
{
    if (document != nullptr)
    {
        // Mode and zoom change under one lock, so the layout engine does not run between the two
        // writes and see the new mode with the old zoom.
        ScopedLayoutLock lock (getDocumentManager().getActiveView() != nullptr ? getDocumentManager().getActiveView()->getLayoutEngine()
                                                                                : nullptr);
        document->setZoomMode (0);
        document->setZoom (1.0f);
    }
    // Stands outside the null check, so the front view is refitted even when no document was
    // passed, unlike in setZoomModeAndFit, which returns early.
    fitFrontViewToViewport (window);
}

void ZoomFitWidthCmd::perform (Veltrana3&, MainWindowBase* window, Document* document, int)
{
    setZoomModeAndFit (window, document, 1);
}

void ZoomFitPageCmd::perform (Veltrana3&, MainWindowBase* window, Document* document, int)
{
    setZoomModeAndFit (window, document, 2);
}

//==============================================================================
bool TestPlaybackCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    // The application is tested before the MIDI manager because getMidiManager assumes the
    // application object exists; perform keeps the same order.
    return window != nullptr && getApp() != nullptr && getMidiManager() != nullptr;
}

void TestPlaybackCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (getApp() != nullptr)
        if (auto* midi = getMidiManager())
            midi->playTestChords();
}

void ShowAudioSettingsCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr || getApp() == nullptr)
        return;
    showAudioSettingsDialog (mainWindow->getMainComponent());
}

//==============================================================================
bool ClearImportedScoresCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    return window != nullptr && ViewCommandRules::getImportedScoresFolder().isDirectory();
}

void ClearImportedScoresCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    // The folder is looked up and tested again, since it may have gone since the command was last
    // reported as enabled.
    const auto folder = ViewCommandRules::getImportedScoresFolder();
    // Removes the folder itself along with its contents, which leaves the command disabled until
    // the folder exists again. The false argument means symbolic links are not followed, so a link
    // inside is deleted but its target stays.
    if (folder.isDirectory())
        folder.deleteRecursively (false);
}

bool RevealSettingsFolderCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    auto* globals = getGlobals();
    return window != nullptr && globals != nullptr && globals->getSettingsFolder().isDirectory();
}

void RevealSettingsFolderCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    if (auto* globals = getGlobals())
        DesktopServices::revealFolder (globals->getSettingsFolder());
}
