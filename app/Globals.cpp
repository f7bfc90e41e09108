#include "app/Globals.h"

#include "app/FontFolders.h"
#include "app/PasswordProtection.h"
#include "app/PasswordStore.h"
#include "app/SettingsFileCheck.h"
#include "app/SystemTypefaceFill.h"
#include "primitives/FatalError.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
int inRange (int value, int low, int high, int fallback)
{
    return value >= low && value <= high ? value : fallback;
}

// The assignment browser sits on the left (1) or drops down from the top (4).
int validPanelLocation (int value)
{
    return value == 1 || value == 4 ? value : 4;
}
} // namespace

namespace
{
// The text fonts read ahead by startReadingTextFonts: the thread, the folder, what it read,
// and the typefaces of the framework's default font that the thread makes before the text
// fonts and has filled on threads of their own (under the keys "typeface name|style" of the
// fonts that use them).
struct TextFontReading
{
    ~TextFontReading()
    {
        if (thread.joinable())
            thread.join();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
    juce::File folder;
    TextResourceSet fonts;
    juce::Result result = juce::Result::ok();
    std::vector<std::pair<juce::String, juce::Typeface::Ptr>> interfaceTypefaces;
    bool textFontsRead = false;          // the text fonts and the interface typefaces are made
    bool interfaceTypefacesFilled = false;   // the interface typefaces hold their glyphs
    bool textFontsTaken = false;
};

TextFontReading& textFontReading()
{
    static TextFontReading reading;
    return reading;
}

// The typefaces that the framework makes for its default font (the system's sans-serif
// family) in the styles of the window's first page: plain, regular and slanted (see
// slantedFont). Made as the framework makes them; a style the framework resolves to the same
// face shares one typeface. Keys as in TextFontReading.
std::vector<std::pair<juce::String, juce::Typeface::Ptr>> makeInterfaceTypefaces()
{
    std::vector<std::pair<juce::String, juce::Typeface::Ptr>> typefaces;
    const auto add = [&typefaces] (const juce::Font& font)
    {
        auto typeface = juce::Font::getDefaultTypefaceForFont (font);
        if (typeface == nullptr)
            return;
        for (const auto& made : typefaces)
            if (made.second->getName() == typeface->getName() && made.second->getStyle() == typeface->getStyle())
                typeface = made.second;
        typefaces.emplace_back (font.getTypefaceName() + "|" + font.getTypefaceStyle(), typeface);
    };
    // The fonts are named in full: a plain default font takes the framework's default
    // typeface from its typeface cache, which this thread never touches (the message thread
    // waits for it while it holds the cache).
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    add (juce::Font (sans, juce::Font::getDefaultStyle(), 16.0f));
    add (juce::Font (sans, "Regular", 16.0f));
    if (typefaces.empty())
        return typefaces;
    const auto family = typefaces.back().second->getName();
    const auto styles = juce::Font::findAllTypefaceStyles (family);
    if (! styles.contains ("Italic") && styles.contains ("Oblique"))
        add (juce::Font (family, "Oblique", 16.0f));
    else
        add (juce::Font (sans, "Italic", 16.0f));
    return typefaces;
}

// Starts loading the glyphs of printable ASCII into each typeface (once per typeface), each
// typeface on a thread of its own; the caller joins the threads. Each is loaded from its
// font file, asking only for the kerning pairs of the font's kerning table; where that cannot
// be done (the file not found, or not the face the framework opened) the framework loads the
// glyphs, trying every character of the font for kerning pairs of each: about 13 ms for these
// glyphs of one typeface.
std::vector<std::thread> startFillingInterfaceTypefaces (const std::vector<std::pair<juce::String, juce::Typeface::Ptr>>& typefaces)
{
    juce::StringArray families;
    for (const auto& entry : typefaces)
        families.addIfNotAlreadyThere (entry.second->getName());
    auto faces = std::make_shared<const std::vector<SystemFontFace>> (findSystemFontFaces (frameworkFontFolders(), families));

    std::vector<std::thread> threads;
    std::vector<juce::Typeface*> filled;
    for (const auto& entry : typefaces)
    {
        if (std::find (filled.begin(), filled.end(), entry.second.get()) != filled.end())
            continue;
        filled.push_back (entry.second.get());
        threads.emplace_back ([typeface = entry.second, faces]
        {
            constexpr juce::juce_wchar first = 32, last = 126;
            const auto* face = chooseSystemFontFace (*faces, typeface->getName(), typeface->getStyle());
            if (face != nullptr && loadSystemTypefaceGlyphs (*typeface, *face, first, last))
                return;
            juce::String ascii;
            for (juce::juce_wchar c = first; c <= last; ++c)
                ascii += juce::String::charToString (c);
            typeface->getStringWidth (ascii);
        });
    }
    return threads;
}

// Waits for the reading started for the folder and moves its fonts into target; false (and
// target untouched) when none was started or it was started for another folder.
bool takeReadTextFonts (const juce::File& folder, TextResourceSet& target, juce::Result& result)
{
    auto& reading = textFontReading();
    std::unique_lock<std::mutex> guard (reading.lock);
    if (! reading.thread.joinable())
        return false;
    reading.changed.wait (guard, [&reading] { return reading.textFontsRead; });
    if (reading.folder != folder || reading.textFontsTaken)
        return false;
    reading.textFontsTaken = true;
    target = std::move (reading.fonts);
    result = reading.result;
    reading.fonts = TextResourceSet();
    return true;
}
} // namespace

void startReadingTextFonts (const juce::File& resourcesFolder)
{
    auto& reading = textFontReading();
    const std::lock_guard<std::mutex> guard (reading.lock);
    if (reading.thread.joinable())
        return;
    reading.folder = resourcesFolder;

    reading.thread = std::thread ([&reading]
    {
        // The interface typefaces are made first (the first typeface waits for the
        // framework's scan of the system's fonts) and filled on threads of their own while
        // the text fonts are made here: typefaces are made on one thread at a time, but each
        // typeface's glyphs may be loaded on its own thread meanwhile. All are made before
        // the text fonts are handed over: after that the message thread makes typefaces of
        // its own.
        auto typefaces = makeInterfaceTypefaces();
        auto fillers = startFillingInterfaceTypefaces (typefaces);
        auto result = reading.fonts.loadFonts (reading.folder);
        {
            const std::lock_guard<std::mutex> guard (reading.lock);
            reading.result = result;
            reading.interfaceTypefaces = typefaces;
            reading.textFontsRead = true;
        }
        reading.changed.notify_all();
        for (auto& filler : fillers)
            filler.join();
        {
            const std::lock_guard<std::mutex> guard (reading.lock);
            reading.interfaceTypefacesFilled = true;
        }
        reading.changed.notify_all();
    });
}

juce::Typeface::Ptr typefaceReadAhead (const juce::Font& font)
{
    auto& reading = textFontReading();
    std::unique_lock<std::mutex> guard (reading.lock);
    // The reading thread itself never waits for what it has still to make.
    if (! reading.thread.joinable() || reading.thread.get_id() == std::this_thread::get_id())
        return nullptr;
    reading.changed.wait (guard, [&reading] { return reading.textFontsRead; });
    const auto key = font.getTypefaceName() + "|" + font.getTypefaceStyle();
    for (const auto& [typefaceKey, typeface] : reading.interfaceTypefaces)
    {
        if (typefaceKey == key)
        {
            // Bounded: a typeface that lacks a glyph asks the framework's cache for its
            // fallback typeface while it is filled, and the caller may hold that cache. Past
            // the bound the framework makes a typeface of its own.
            if (! reading.changed.wait_for (guard, std::chrono::seconds (2),
                                            [&reading] { return reading.interfaceTypefacesFilled; }))
                return nullptr;
            return typeface;
        }
    }
    return nullptr;
}

juce::File getResourcesFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources");
}

juce::File getApplicationFolder()
{
    const juce::String configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const juce::File base = juce::File::isAbsolutePath (configHome)
                              ? juce::File (configHome)
                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile ("Veltrana3");
}

juce::File getSettingsFile()
{
    return getApplicationFolder().getChildFile ("Settings.xml");
}

Globals::Globals (const juce::File& resources, PasswordStore* passwords, const juce::File& settings)
    : resourcesFolder (resources), passwordStore (passwords), settingsFile (settings)
{
    usable = loadResources();
}

bool Globals::loadResources()
{
    // The glyph fonts are read on their loader threads while the text fonts load; they are
    // waited for (and report their own failure) in their place below.
    fontSet.startLoadingFonts (resourcesFolder);

    // The text fonts: the regular, italic and music text faces, then the scale-degree font,
    // read ahead since the start of the process when that was asked for.
    auto textFonts = juce::Result::ok();
    if (! takeReadTextFonts (resourcesFolder, textResources, textFonts))
        textFonts = textResources.loadFonts (resourcesFolder);
    if (textFonts.failed())
    {
        showFatalErrorAndExit (textFonts.getErrorMessage());
        return false;
    }

    guiSettings.setProperty (settingsKeys::assignmentPanelVisible, false, nullptr);
    guiSettings.setProperty (settingsKeys::iconButtonStyle, 3, nullptr);
    guiSettings.setProperty (settingsKeys::assignmentPanelLocation, 4, nullptr);
    recentFiles.setMaxNumberOfItems (10);
    appSettings.addListener (this);
    guiSettings.addListener (this);

    // The glyph fonts report their own failure.
    if (! fontSet.loadFonts (resourcesFolder))
        return false;

    if (const auto result = textResources.loadLinkIcons (resourcesFolder); result.failed())
    {
        showFatalErrorAndExit (result.getErrorMessage());
        return false;
    }

    labBuild = resourcesFolder.getChildFile ("labbuild").exists();
    std::printf ("*** LAB BUILD=%d\n", labBuild ? 1 : 0);
    std::fflush (stdout);
    return true;
}

Globals::~Globals()
{
    appSettings.removeListener (this);
    guiSettings.removeListener (this);
}

juce::Typeface::Ptr Globals::loadFontFile (const juce::String& name)
{
    const auto file = resourcesFolder.getChildFile (name);
    auto typeface = loadTypefaceFile (file);
    if (typeface == nullptr)
        showFatalErrorAndExit (makeLoadFailureMessage (file, false));
    return typeface;
}

juce::Image Globals::loadImageFile (const juce::String& name)
{
    const auto file = resourcesFolder.getChildFile (name);
    auto image = loadPngFile (file);
    if (! image.isValid())
        showFatalErrorAndExit (makeLoadFailureMessage (file, true));
    return image;
}

juce::PropertiesFile& Globals::getPropertiesFile()
{
    if (propertiesFile == nullptr)
    {
        // A file the framework's reader could hang on is never given to it: it is set aside
        // (a lab build, which never writes the file, reads no file instead).
        auto file = settingsFile;
        if (! isReadableSettingsFile (settingsFile))
        {
            if (labBuild)
                file = settingsFile.getSiblingFile (settingsFile.getFileNameWithoutExtension() + ".unread" + settingsFile.getFileExtension());
            else
                setAsideSettingsFile (settingsFile);
        }
        juce::PropertiesFile::Options options;
        options.applicationName = "Settings";
        options.filenameSuffix = ".xml";
        options.folderName = "Veltrana3";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = labBuild;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        propertiesFile = std::make_unique<juce::PropertiesFile> (file, options);
    }
    return *propertiesFile;
}

juce::File Globals::getSettingsFolder()
{
    return getPropertiesFile().getFile().getParentDirectory();
}

void Globals::loadSettings()
{
    auto& file = getPropertiesFile();
    setSignInEmail (file.getValue (settingsKeys::fileEmail, {}));

    // A password that an earlier version kept in the file moves into the secret store (the
    // tree's listener stores it and empties the file's key).
    if (const auto stored = file.getValue (settingsKeys::filePassword, {}); stored.isNotEmpty())
    {
        setSignInPassword (decryptPassword (stored));
    }
    else if (passwordStore != nullptr && getSignInEmail().isNotEmpty())
    {
        passwordLookUpPending = true;
        passwordStore->lookUpPassword (getSignInEmail(), [this, alive = std::weak_ptr<bool> (alive),
                                                          email = getSignInEmail()] (std::optional<juce::String> found)
        {
            if (alive.expired())
                return;
            if (found.has_value() && ! passwordForgotten && getSignInEmail() == email && getSignInPassword().isEmpty())
            {
                const juce::ScopedValueSetter<bool> fromStore (passwordFromStore, true);
                setSignInPassword (*found);
            }
            passwordLookedUp();
        });
    }

    setVideoPlayerPref (inRange (file.getIntValue (settingsKeys::videoPlayerPref.toString(), 2), 1, 3, 2));
    setAudioPlayerPref (inRange (file.getIntValue (settingsKeys::audioPlayerPref.toString(), 2), 1, 3, 2));
    setAutomaticSignIn (file.getBoolValue (settingsKeys::fileAutomaticSignIn, false));
    setStartupPage (inRange (file.getIntValue (settingsKeys::startupPage.toString(), 2), 0, 2, 2));
    setAssignmentPanelLocation (validPanelLocation (file.getIntValue (settingsKeys::assignmentPanelLocation.toString(), 4)));

    recentFiles.restoreFromString (file.getValue (settingsKeys::fileRecentFiles, {}));
    recentFiles.removeNonExistentFiles();

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (! (documents.isDirectory() && documents.setAsCurrentWorkingDirectory()))
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).setAsCurrentWorkingDirectory();
}

void Globals::whenPasswordLookedUp (std::function<void()> then, int timeoutMs)
{
    if (! passwordLookUpPending)
    {
        then();
        return;
    }
    afterPasswordLookUp.push_back (std::move (then));
    // A timer of our own, not a free-standing delayed call: it goes with Globals, also when
    // the application ends before the time is up.
    if (passwordWait == nullptr)
        passwordWait = std::make_unique<PasswordWaitTimer> (*this);
    passwordWait->startTimer (timeoutMs);
}

void Globals::PasswordWaitTimer::timerCallback()
{
    stopTimer();
    owner.passwordLookedUp();
}

void Globals::passwordLookedUp()
{
    if (passwordWait != nullptr)
        passwordWait->stopTimer();
    passwordLookUpPending = false;
    auto waiting = std::move (afterPasswordLookUp);
    afterPasswordLookUp.clear();
    for (auto& then : waiting)
        then();
}

void Globals::addRecentFile (const juce::File& file)
{
    recentFiles.addFile (file);
    getPropertiesFile().setValue (settingsKeys::fileRecentFiles, recentFiles.toString());
}

void Globals::clearRecentFiles()
{
    recentFiles.clear();
    getPropertiesFile().setValue (settingsKeys::fileRecentFiles, juce::String());
}

void Globals::setClipboard (std::unique_ptr<ApplicationClipboard> newClipboard)
{
    if (newClipboard != nullptr)
        clipboard = std::move (newClipboard);
    systemClipboardMayHaveChanged();
}

bool Globals::hasClipboardContent()
{
    if (clipboard->getNumElements() > 0)
        return true;
    if (! systemTextKnown)
    {
        systemTextPresent = clipboard->getSystemText().isNotEmpty();
        systemTextKnown = true;
    }
    return systemTextPresent;
}

void Globals::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    using namespace settingsKeys;
    if (property == signInEmail)
        getPropertiesFile().setValue (fileEmail, getSignInEmail());
    else if (property == signInPassword)
        passwordChanged();
    else if (property == automaticSignIn)
        getPropertiesFile().setValue (fileAutomaticSignIn, getAutomaticSignIn());
    else if (property == videoPlayerPref)
        getPropertiesFile().setValue (videoPlayerPref.toString(), getVideoPlayerPref());
    else if (property == audioPlayerPref)
        getPropertiesFile().setValue (audioPlayerPref.toString(), getAudioPlayerPref());
    else if (property == startupPage)
        getPropertiesFile().setValue (startupPage.toString(), getStartupPage());
    else if (property == assignmentPanelLocation)
        getPropertiesFile().setValue (assignmentPanelLocation.toString(), getAssignmentPanelLocation());
}

void Globals::passwordChanged()
{
    // The password never goes into the file. A lab build keeps no credentials; without a store
    // the password stays in memory only.
    if (passwordFromStore || labBuild || passwordStore == nullptr || getSignInEmail().isEmpty())
        return;

    // Once the store holds it, a password left in the file by an earlier version is emptied.
    passwordStore->storePassword (getSignInEmail(), getSignInPassword(),
                                  [this, alive = std::weak_ptr<bool> (alive)] (bool stored)
    {
        if (alive.expired() || ! stored)
            return;
        auto& file = getPropertiesFile();
        if (file.getValue (settingsKeys::filePassword, {}).isNotEmpty())
            file.setValue (settingsKeys::filePassword, juce::String());
    });
}

void Globals::forgetSignInPassword()
{
    passwordForgotten = true;
    // The tree's listener removes it from the secret store (the empty password removes it).
    setSignInPassword ({});
    auto& file = getPropertiesFile();
    if (file.getValue (settingsKeys::filePassword, {}).isNotEmpty())
        file.setValue (settingsKeys::filePassword, juce::String());
}

// The typed accessors: the "value when never set" of each key is its getter's default.
bool Globals::isEditPanelVisible() const { return guiSettings.getProperty (settingsKeys::editPanelVisible, false); }
void Globals::setEditPanelVisible (bool v) { guiSettings.setProperty (settingsKeys::editPanelVisible, v, nullptr); }
bool Globals::isAssignmentPanelVisible() const { return guiSettings.getProperty (settingsKeys::assignmentPanelVisible, false); }
void Globals::setAssignmentPanelVisible (bool v) { guiSettings.setProperty (settingsKeys::assignmentPanelVisible, v, nullptr); }
int Globals::getIconButtonStyle() const { return guiSettings.getProperty (settingsKeys::iconButtonStyle, 0); }
void Globals::setIconButtonStyle (int v) { guiSettings.setProperty (settingsKeys::iconButtonStyle, v, nullptr); }
int Globals::getAssignmentPanelLocation() const { return guiSettings.getProperty (settingsKeys::assignmentPanelLocation, 4); }
void Globals::setAssignmentPanelLocation (int v) { guiSettings.setProperty (settingsKeys::assignmentPanelLocation, v, nullptr); }
bool Globals::getAutomaticSignIn() const { return appSettings.getProperty (settingsKeys::automaticSignIn, false); }
void Globals::setAutomaticSignIn (bool v) { appSettings.setProperty (settingsKeys::automaticSignIn, v, nullptr); }
juce::String Globals::getSignInEmail() const { return appSettings.getProperty (settingsKeys::signInEmail, juce::String()); }
void Globals::setSignInEmail (const juce::String& v) { appSettings.setProperty (settingsKeys::signInEmail, v, nullptr); }
juce::String Globals::getSignInPassword() const { return appSettings.getProperty (settingsKeys::signInPassword, juce::String()); }
void Globals::setSignInPassword (const juce::String& v) { appSettings.setProperty (settingsKeys::signInPassword, v, nullptr); }
int Globals::getVideoPlayerPref() const { return appSettings.getProperty (settingsKeys::videoPlayerPref, 2); }
void Globals::setVideoPlayerPref (int v) { appSettings.setProperty (settingsKeys::videoPlayerPref, v, nullptr); }
int Globals::getAudioPlayerPref() const { return appSettings.getProperty (settingsKeys::audioPlayerPref, 2); }
void Globals::setAudioPlayerPref (int v) { appSettings.setProperty (settingsKeys::audioPlayerPref, v, nullptr); }
int Globals::getStartupPage() const { return appSettings.getProperty (settingsKeys::startupPage, 2); }
void Globals::setStartupPage (int v) { appSettings.setProperty (settingsKeys::startupPage, v, nullptr); }
