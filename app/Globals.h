#pragma once

#include "app/ui/LookAndFeels.h"
#include "engraving/EngravingContext.h"
#include "layout/ApplicationClipboard.h"
#include "layout/FontSource.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

class PasswordStore;

// The file types that the main window accepts as dropped files and the choosers offer.
inline constexpr const char* imageFileExtensions = "png;jpg;gif";
inline constexpr const char* audioFileExtensions = "wav;aiff;aif;flac";
inline constexpr const char* linkFileExtensions = "webloc;url";

// The keys of the two settings trees and of the settings file.
namespace settingsKeys
{
// GuiSettings: user-interface switches, not kept between runs except the panel location.
inline const juce::Identifier guiSettings ("GuiSettings");
inline const juce::Identifier editPanelVisible ("editPanelVisible");
inline const juce::Identifier assignmentPanelVisible ("assignmentPanelVisible");
inline const juce::Identifier iconButtonStyle ("iconButtonStyle");
inline const juce::Identifier assignmentPanelLocation ("assignmentPanelLocation");
// AppSettings: preferences and the stored sign-in.
inline const juce::Identifier appSettings ("AppSettings");
inline const juce::Identifier automaticSignIn ("automaticSignIn");
inline const juce::Identifier signInEmail ("signInEmail");
inline const juce::Identifier signInPassword ("signInPassword");
inline const juce::Identifier videoPlayerPref ("videoPlayerPref");
inline const juce::Identifier audioPlayerPref ("audioPlayerPref");
inline const juce::Identifier startupPage ("startupPage");

// The settings file's own keys where they differ from the trees'.
inline constexpr const char* fileEmail = "email";
inline constexpr const char* filePassword = "password";
inline constexpr const char* fileAutomaticSignIn = "automaticSignin";
inline constexpr const char* fileRecentFiles = "recentFiles";
inline constexpr const char* fileAudioSettings = "audioSettings";
} // namespace settingsKeys

// The Resources folder beside the executable.
juce::File getResourcesFolder();

// Starts reading the text fonts of a resources folder on a thread of its own and returns at
// once. The start-up calls it first thing in main: the framework scans the system's fonts
// before it makes its first typeface, and that scan then runs while the framework starts.
// Globals made for the same folder takes the fonts (waiting for the thread) instead of
// reading them itself. Between the two nothing may make a typeface or ask for a font's
// glyphs. A second call while a reading is pending does nothing.
void startReadingTextFonts (const juce::File& resourcesFolder);

// The reading also makes the typefaces that the framework would make for its default font in
// the styles of the window's first page, and loads the glyphs of printable ASCII into them on
// threads of their own, which the message thread would otherwise do glyph by glyph while it
// builds and paints the window. Answers the typeface made for the font (the application's
// look-and-feel hands it to the framework's typeface cache), waiting for the threads when
// they are still filling it (at most two seconds); null when none was made for the font's
// typeface name and style, when the wait ran out, or when no reading was started.
juce::Typeface::Ptr typefaceReadAhead (const juce::Font& font);

// The folder of everything the application keeps for the user: "Veltrana3" in
// $XDG_CONFIG_HOME (an absolute path), else in ~/.config. It holds the settings and a folder
// per signed-in user with the cloud's cached assignments, upload queue and records.
juce::File getApplicationFolder();

// The settings file: Settings.xml in the application's folder.
juce::File getSettingsFile();

// The process-wide state: the text fonts and link icons, the engraving resources of every
// score, the two settings trees with the settings file that keeps part of them, the recent
// files, the application clipboard, the larger look-and-feel and the lab-build flag. Message
// thread only.
//
// Construction loads the resources; a file that cannot be read shows the fatal-error alert
// (showFatalErrorAndExit) and construction stops there: isUsable() is then false and the
// application goes no further.
class Globals : public juce::ValueTree::Listener, public TextResources
{
public:
    // passwords may be null: the password is then kept in memory only.
    explicit Globals (const juce::File& resources = getResourcesFolder(), PasswordStore* passwords = nullptr,
                      const juce::File& settingsFile = getSettingsFile());
    ~Globals() override;

    bool isUsable() const noexcept { return usable; }

    // Fills the trees from the settings file (once, at start-up). Damaged files and values out
    // of range read as the defaults.
    void loadSettings();
    juce::PropertiesFile& getPropertiesFile();
    juce::File getSettingsFolder();

    void addRecentFile (const juce::File& file);
    void clearRecentFiles();

    bool isLabBuild() const noexcept { return labBuild; }
    bool isReleaseBuild() const noexcept { return ! labBuild; }

    juce::Image loadImageFile (const juce::String& name);
    juce::Typeface::Ptr loadFontFile (const juce::String& name);

    // TextResources.
    const juce::Font& getTextFont (int slot) const override { return textResources.getTextFont (slot); }
    const juce::Image& getAudioLinkIcon() const override { return textResources.getAudioLinkIcon(); }
    const juce::Image& getVideoLinkIcon() const override { return textResources.getVideoLinkIcon(); }

    // Typed access to the trees.
    bool isEditPanelVisible() const;
    void setEditPanelVisible (bool);
    bool isAssignmentPanelVisible() const;
    void setAssignmentPanelVisible (bool);
    int getIconButtonStyle() const;
    void setIconButtonStyle (int);
    int getAssignmentPanelLocation() const;
    void setAssignmentPanelLocation (int);
    bool getAutomaticSignIn() const;
    void setAutomaticSignIn (bool);
    juce::String getSignInEmail() const;
    void setSignInEmail (const juce::String&);
    juce::String getSignInPassword() const;
    void setSignInPassword (const juce::String&);
    // Forgets the stored sign-in password everywhere it is kept (the tree, the secret store,
    // a password an earlier version left in the file), so that the next person's sign-in
    // dialog shows none; the e-mail stays. A look-up of the store still under way brings
    // nothing back.
    void forgetSignInPassword();
    int getVideoPlayerPref() const;
    void setVideoPlayerPref (int);
    int getAudioPlayerPref() const;
    void setAudioPlayerPref (int);
    int getStartupPage() const;
    void setStartupPage (int);

    // The application's clipboard: what copy and cut of every document view leave for paste.
    ApplicationClipboard& getClipboard() noexcept { return *clipboard; }
    // Replaces it (a clipboard whose system side is replaced, for tools and tests).
    void setClipboard (std::unique_ptr<ApplicationClipboard> newClipboard);
    // Whether paste has something to insert: copied elements, or else text on the system
    // clipboard. The system clipboard is asked once, and again only after
    // systemClipboardMayHaveChanged: every refresh of the menus asks this, and asking the X
    // selection's owner waits for another program.
    bool hasClipboardContent();
    // Another program may have put text on the system clipboard (the window was left and
    // comes back to the front).
    void systemClipboardMayHaveChanged() noexcept { systemTextKnown = false; }

    // Runs then once the secret store has answered the look-up of the password that
    // loadSettings started, or at once when none is pending; after timeoutMs without an
    // answer it runs anyway. Never after the object is gone (message thread).
    void whenPasswordLookedUp (std::function<void()> then, int timeoutMs);
    bool isPasswordLookUpPending() const noexcept { return passwordLookUpPending; }

    modern::EngravingContext fontSet;
    const juce::File resourcesFolder;
    juce::ValueTree guiSettings { settingsKeys::guiSettings };
    juce::ValueTree appSettings { settingsKeys::appSettings };
    juce::RecentlyOpenedFilesList recentFiles;
    LargerLookAndFeel largerLookAndFeel;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    bool loadResources();
    void passwordChanged();

    std::unique_ptr<ApplicationClipboard> clipboard = std::make_unique<ApplicationClipboard>();
    TextResourceSet textResources;
    PasswordStore* passwordStore = nullptr;
    const juce::File settingsFile;
    std::unique_ptr<juce::PropertiesFile> propertiesFile;
    bool labBuild = false;
    bool usable = false;
    bool systemTextKnown = false, systemTextPresent = false;
    // Set while a password from the secret store enters the tree, which then is not stored back.
    bool passwordFromStore = false;
    bool passwordLookUpPending = false;
    bool passwordForgotten = false;
    std::vector<std::function<void()>> afterPasswordLookUp;
    void passwordLookedUp();
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    // Ends the wait for the secret store's answer when it does not come in time.
    struct PasswordWaitTimer : juce::Timer
    {
        explicit PasswordWaitTimer (Globals& g) : owner (g) {}
        void timerCallback() override;
        Globals& owner;
    };
    std::unique_ptr<PasswordWaitTimer> passwordWait;

    JUCE_DECLARE_NON_COPYABLE (Globals)
};
