#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main window's menu bar. Which menus and items exist follows the signed-in user's role
// (0 signed out, 1 student, 2 assistant, 4 teacher, 8 developer); names, keys, enabled states
// and ticks come from the commands through the command manager. The bar is rebuilt whenever
// the commands change and whenever the user's role changes.
class MainMenuModel : public juce::MenuBarModel, private juce::ValueTree::Listener
{
public:
    explicit MainMenuModel (juce::ApplicationCommandManager& manager);
    ~MainMenuModel() override;

    juce::StringArray getMenuBarNames() override;
    // The menu of the given name for the current role; an unknown name gives an empty menu,
    // and the developer menu is chosen only by its name.
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    // Streaming-audio media items insert the chosen media item; command items run through
    // the command manager.
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;
    // When the bar's menus close, the keys go back to the page.
    void menuBarActivated (bool isActive) override;

    // The bar names of a role.
    static juce::StringArray getMenuBarNamesForRole (int role);
    // The menu of the given name as it stands for the role.
    juce::PopupMenu buildMenu (const juce::String& menuName, int role);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::PopupMenu buildFileMenu (int role);
    juce::PopupMenu buildEditMenu();
    juce::PopupMenu buildInsertMenu();
    juce::PopupMenu buildViewMenu();
    juce::PopupMenu buildMediaMenu();
    juce::PopupMenu buildTeacherMenu();
    juce::PopupMenu buildHelpMenu();
    juce::PopupMenu buildDeveloperMenu();

    juce::ApplicationCommandManager* commandManager;
    juce::ValueTree userData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuModel)
};
