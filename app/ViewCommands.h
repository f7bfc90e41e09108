#pragma once

#include "app/Commands.h"

#include <functional>
#include <memory>

class ViewBase;

// What the main window shows and how: the preferences, about and welcome views, the edit
// panel and the assignment browser with its place, the icon-button style, the server
// notifications, the zoom of the active document and a few application services. Most of
// them only write a "GuiSettings" value; the main window and the top bar follow it.


namespace ZoomSteps
{
// One step multiplies by 1.1 or by its inverse; fifteen steps either way from 1 reach the
// limits (1.1 to the 15th power and its inverse).
inline constexpr double inFactor = 1.1;
inline constexpr double outFactor = 0.9090909090909091;
inline constexpr double upperLimit = 4.177248169415656;
inline constexpr double lowerLimit = 0.2393920493691634;

// The zoom one step in or out from the stored zoom, as it is stored (a float). A stored zoom
// that is not finite and positive counts as 1, and every result lies between the limits
// rounded to floats.
float stepIn (double storedZoom);
float stepOut (double storedZoom);
} // namespace ZoomSteps

namespace ViewCommandRules
{
// The folder of imported scores in the settings folder; the empty file without settings.
juce::File getImportedScoresFolder();
// Brings the view of the name to the front, or makes it and adds it in front.
void showOrCreateView (const juce::String& name, const std::function<std::unique_ptr<ViewBase>()>& makeView);
} // namespace ViewCommandRules

struct ShowPreferencesCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Preferences..."; }
    juce::KeyPress getDefaultKeyPress() override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct ShowAboutCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "About Veltrana"; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct ShowWelcomeCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Show Welcome Page"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct IconButtonStyleCmd : Commands::AppCommandBase
{
    juce::String getName (int subIndex) override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    bool isTicked (int subIndex) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int subIndex) override;
};

struct ShowEditPanelCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Show Edit Panel"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct HideEditPanelCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Hide Edit Panel"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct ShowAssignmentPanelCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Show Assignment Browser"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct HideAssignmentPanelCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Hide Assignment Browser"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct AssignmentPanelLocationCmd : Commands::AppCommandBase
{
    juce::String getName (int subIndex) override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    bool isTicked (int subIndex) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int subIndex) override;
};

struct ShowNotificationsCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Show Notifications"; }
    // Also needs the notifications panel registered with the panel factories.
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct ZoomInCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Zoom In"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int, int) override { return document != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document* document, int) override;
};

struct ZoomOutCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Zoom Out"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int, int) override { return document != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document* document, int) override;
};

struct ZoomActualSizeCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Zoom Actual Size"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int, int) override { return document != nullptr; }
    void perform (Veltrana3&, MainWindowBase* window, Document* document, int) override;
};

struct ZoomFitWidthCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Zoom Fit Width"; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int, int) override { return document != nullptr; }
    void perform (Veltrana3&, MainWindowBase* window, Document* document, int) override;
};

struct ZoomFitPageCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Zoom Fit Page"; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int, int) override { return document != nullptr; }
    void perform (Veltrana3&, MainWindowBase* window, Document* document, int) override;
};

struct TestPlaybackCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Test Playback"; }
    // Also needs the playback manager.
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

// A placeholder: never enabled, does nothing.
struct RecordAudioCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Record Audio..."; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int) override { return false; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override {}
};

struct ShowAudioSettingsCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Audio Settings..."; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

// A placeholder: never enabled, does nothing.
struct ShowResourceManagerCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Resource Manager..."; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int) override { return false; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override {}
};

struct ClearImportedScoresCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Clear Imported Scores"; }
    // A window and a folder "Imported Scores" in the settings folder (a file of that name
    // does not count).
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    // Deletes the folder with everything in it; symbolic links go, their targets stay.
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct RevealSettingsFolderCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Reveal Settings Folder"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

namespace Commands
{
void addViewCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers);
} // namespace Commands
