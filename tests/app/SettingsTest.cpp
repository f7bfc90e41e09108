/*
 * Tests how the program's settings travel between memory, the settings file and the secret store.
 * Most tests write a file by hand, load a Globals object, change or read values, and destroy the
 * object, because its destructor is what saves. They then read the raw XML or load again to see
 * what a next start would find. The configuration folder is a private one, and a fake password
 * store can be told to refuse or to hold back its answers. The last tests deal with files that
 * must be moved aside before the framework's reader sees them.
 */
#include "AppTestSupport.h"
#include "app/PasswordProtection.h"
#include "app/SettingsFileCheck.h"

#include <gtest/gtest.h>

namespace
{
// Inserts names and values without escaping them. This lets a test pass character references such
// as "&#10;" through to the file, but a quote or a bare "&" in a value would make the XML
// malformed.
juce::String propertiesXml (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
    for (const auto& [name, value] : values)
        xml << "  <VALUE name=\"" << name << "\" val=\"" << value << "\"/>\n";
    return xml + "</PROPERTIES>\n";
}

struct SettingsTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScopedConfigHome config;
    FakePasswordStore store;

    // Follows the program's start: construct, check that the object is usable, then load the
    // settings. The password store is only lent, so it must outlive the result; with null there is
    // no store. Setting the returned pointer to null is how the tests trigger the save.
    std::unique_ptr<Globals> load (const juce::File& resources = juce::File (VELTRANA_RESOURCES_DIR),
                                   PasswordStore* passwords = nullptr)
    {
        auto globals = std::make_unique<Globals> (resources, passwords, getSettingsFile());
        EXPECT_TRUE (globals->isUsable());
        globals->loadSettings();
        return globals;
    }

    // Creates the folder first, so that it also works before any Globals object has saved there.
    void writeSettings (const juce::String& text)
    {
        config.settingsFile().getParentDirectory().createDirectory();
        config.settingsFile().replaceWithText (text);
    }

    juce::String valueInFile (const juce::String& key)
    {
        auto xml = juce::parseXML (config.settingsFile());
        if (xml == nullptr)
            return "<no file>";
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
        return "<none>";
    }
};
} // namespace

TEST_F (SettingsTest, TheFileLivesInTheConfigurationFolder)
{
    EXPECT_EQ (getSettingsFile(), config.folder.getChildFile ("Veltrana3/Settings.xml"));
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // An empty or relative XDG_CONFIG_HOME is ignored, and the folder under the home directory is
    // used instead.
    for (const char* value : { "", "relative/folder" })
    {
        setenv ("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ (getSettingsFile(), home.getChildFile (".config/Veltrana3/Settings.xml")) << value;
    }
    // Must be put back before load, or the object would read and save the settings in the user's
    // real home.
    setenv ("XDG_CONFIG_HOME", config.folder.getFullPathName().toRawUTF8(), 1);
    auto globals = load();
    EXPECT_EQ (globals->getSettingsFolder(), config.folder.getChildFile ("Veltrana3"));
}

TEST_F (SettingsTest, FileContentsReadAsTheTreesValues)
{
    // One file and the values expected from it. The defaults are 2 for both players and the
    // startup page, 4 for the panel location and false for the automatic sign-in.
    struct Case
    {
        const char* name;
        juce::String file; // empty: no file
        juce::String email;
        int video, audio;
        bool automatic;
        int startup, location;
    };
    // Numbers out of range become the default, so a startup page of 7 or -1 reads as 2. A text
    // that is no number reads as 0: "zero" is therefore the valid page 0, while an empty player
    // preference is out of range and gives 2.
    const Case cases[] {
        { "no file", "", "", 2, 2, false, 2, 4 },
        { "every key", propertiesXml ({ { "email", "ann@example.org" }, { "videoPlayerPref", "1" }, { "audioPlayerPref", "3" },
                                        { "automaticSignin", "1" }, { "startupPage", "0" }, { "assignmentPanelLocation", "1" } }),
          "ann@example.org", 1, 3, true, 0, 1 },
        { "values out of range", propertiesXml ({ { "videoPlayerPref", "0" }, { "audioPlayerPref", "9" }, { "startupPage", "7" },
                                                  { "assignmentPanelLocation", "3" } }),
          "", 2, 2, false, 2, 4 },
        { "negative page", propertiesXml ({ { "startupPage", "-1" }, { "automaticSignin", "0" } }), "", 2, 2, false, 2, 4 },
        { "the tree's spelling is not the file's", propertiesXml ({ { "automaticSignIn", "1" }, { "startupPage", "1" } }),
          "", 2, 2, false, 1, 4 },
        { "damaged", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"startupPage\" val=\"0\"", "", 2, 2, false, 2, 4 },
        { "not XML", "\x01\x02 binary junk", "", 2, 2, false, 2, 4 },
        { "not a number", propertiesXml ({ { "startupPage", "zero" }, { "videoPlayerPref", "" } }), "", 2, 2, false, 0, 4 },
    };
    for (const auto& c : cases)
    {
        // The previous round saved a file when its object was destroyed; without this the "no
        // file" case would depend on its place in the list.
        config.settingsFile().deleteFile();
        if (c.file.isNotEmpty())
            writeSettings (c.file);
        auto globals = load();
        EXPECT_EQ (globals->getSignInEmail(), c.email) << c.name;
        EXPECT_EQ (globals->getSignInPassword(), "") << c.name;
        EXPECT_EQ (globals->getVideoPlayerPref(), c.video) << c.name;
        EXPECT_EQ (globals->getAudioPlayerPref(), c.audio) << c.name;
        EXPECT_EQ (globals->getAutomaticSignIn(), c.automatic) << c.name;
        EXPECT_EQ (globals->getStartupPage(), c.startup) << c.name;
        EXPECT_EQ (globals->getAssignmentPanelLocation(), c.location) << c.name;
        EXPECT_FALSE (globals->isEditPanelVisible()) << c.name;
        EXPECT_FALSE (globals->isAssignmentPanelVisible()) << c.name;
        EXPECT_EQ (globals->getIconButtonStyle(), 3) << c.name;
        globals = nullptr; // saves
        // The corrected value is what gets saved: a file with page 7 holds "2" afterwards, and a
        // missing or damaged one is replaced by a complete file.
        EXPECT_EQ (valueInFile ("startupPage"), juce::String (c.startup)) << c.name;
    }
}

TEST_F (SettingsTest, OnlyThePersistentKeysReachTheFile)
{
    auto globals = load();
    auto& file = globals->getPropertiesFile();
    // Writes out what loading itself changed, so that needsToBeSaved below speaks only of the
    // three setters.
    file.saveIfNeeded();
    const auto before = config.settingsFile().loadFileAsString();

    // These three live in memory only, so changing them must not even mark the file as changed.
    globals->setEditPanelVisible (true);
    globals->setAssignmentPanelVisible (true);
    globals->setIconButtonStyle (1);
    EXPECT_FALSE (file.needsToBeSaved());

    globals->setAutomaticSignIn (true);
    globals->setAssignmentPanelLocation (1);
    globals->setStartupPage (0);
    globals->setSignInEmail ("bo@example.org");
    // No password store was passed to load, so the password has nowhere to go but memory. It must
    // not reach the file in any form, and the next start knows nothing of it.
    globals->setSignInPassword ("hunter2");
    globals = nullptr;

    EXPECT_NE (config.settingsFile().loadFileAsString(), before);
    EXPECT_EQ (valueInFile ("automaticSignin"), "1");
    // The file spells this key with a small "i" in "signin", unlike the name used in memory.
    EXPECT_EQ (valueInFile ("automaticSignIn"), "<none>");
    EXPECT_EQ (valueInFile ("assignmentPanelLocation"), "1");
    EXPECT_EQ (valueInFile ("startupPage"), "0");
    EXPECT_EQ (valueInFile ("email"), "bo@example.org");
    for (const char* key : { "editPanelVisible", "assignmentPanelVisible", "iconButtonStyle", "password", "signInPassword" })
        EXPECT_EQ (valueInFile (key), "<none>") << key;
    EXPECT_FALSE (config.settingsFile().loadFileAsString().contains ("hunter2"));

    // The next start has the switches back at their initial values.
    globals = load();
    EXPECT_FALSE (globals->isEditPanelVisible());
    EXPECT_EQ (globals->getIconButtonStyle(), 3);
    EXPECT_TRUE (globals->getAutomaticSignIn());
    EXPECT_EQ (globals->getSignInPassword(), "");
}

TEST_F (SettingsTest, ALabBuildNeverWritesTheFile)
{
    // Page 7 is out of range, so an ordinary start would correct it and rewrite the file; an
    // unchanged file therefore shows that nothing was saved.
    const auto text = propertiesXml ({ { "startupPage", "7" }, { "email", "x@example.org" } });
    writeSettings (text);
    // Read back instead of compared with the text above, because writing changes the line ends.
    const auto before = config.settingsFile().loadFileAsString();
    // A resource folder with a "labbuild" entry is what makes the program a lab build.
    ResourceFolder lab (std::map<juce::String, juce::String> { { "labbuild", "lab" } });

    // The program prints its build kind while loading, so the capture has to begin before load and
    // end before the next capture starts.
    testing::internal::CaptureStdout();
    auto globals = load (lab.folder);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "*** LAB BUILD=1\n");
    EXPECT_TRUE (globals->isLabBuild());
    EXPECT_EQ (globals->getStartupPage(), 2);
    globals->setStartupPage (1);
    globals->setSignInEmail ("y@example.org");
    // False means that nothing was written, although two values have just been set.
    EXPECT_FALSE (globals->getPropertiesFile().saveIfNeeded());
    globals = nullptr; // the destructor saves outside a lab build
    EXPECT_EQ (config.settingsFile().loadFileAsString(), before);

    testing::internal::CaptureStdout();
    globals = load();
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "*** LAB BUILD=0\n");
    EXPECT_TRUE (globals->isReleaseBuild());
}

TEST_F (SettingsTest, AStoredPasswordMovesIntoTheSecretStore)
{
    // The form an earlier version left behind: the encrypted password in the file. Encrypting the
    // same text again gives the same result, which allows the comparison at the end.
    const auto legacy = propertiesXml ({ { "email", "ann@example.org" }, { "password", encryptPassword ("s3cret pw") } });
    struct Case
    {
        const char* name;
        bool haveStore, storeWorks;
    };
    // In the third case storeWorks is false as well, so a missing store and a refusing one share
    // the same expectations.
    for (const Case& c : { Case { "store", true, true }, Case { "store refuses", true, false }, Case { "no store", false, false } })
    {
        writeSettings (legacy);
        store.passwords.clear();
        store.working = c.storeWorks;
        auto globals = load (juce::File (VELTRANA_RESOURCES_DIR), c.haveStore ? &store : nullptr);
        // The user can sign in whether or not the move succeeds.
        EXPECT_EQ (globals->getSignInPassword(), "s3cret pw") << c.name;
        globals = nullptr;
        if (c.storeWorks)
        {
            EXPECT_EQ (store.passwords["ann@example.org"], "s3cret pw") << c.name;
            EXPECT_EQ (valueInFile ("password"), "") << c.name;
        }
        else
        {
            // Kept in memory; the old entry stays until a store takes the password.
            EXPECT_EQ (valueInFile ("password"), encryptPassword ("s3cret pw")) << c.name;
        }
    }
}

TEST_F (SettingsTest, ThePasswordComesBackFromTheStore)
{
    writeSettings (propertiesXml ({ { "email", "ann@example.org" } }));
    store.passwords["ann@example.org"] = "from store";
    auto globals = load (juce::File (VELTRANA_RESOURCES_DIR), &store);
    EXPECT_EQ (globals->getSignInPassword(), "from store");
    // A password that came from the store must not be written back to it.
    EXPECT_EQ (store.storeCalls, 0);

    globals->setSignInPassword ("changed");
    EXPECT_EQ (store.passwords["ann@example.org"], "changed");
    // Setting an empty password deletes the entry for the e-mail address instead of storing an
    // empty text.
    globals->setSignInPassword ("");
    EXPECT_EQ (store.passwords.count ("ann@example.org"), 0u);
    globals = nullptr;
    EXPECT_EQ (valueInFile ("password"), "<none>");
}

// What a sign-out does with the password: gone from the tree, the store and the file (also
// one an earlier version left there), and a late answer of the store's look-up brings it
// not back; the e-mail stays.
TEST_F (SettingsTest, AForgottenPasswordIsNowhereAndTheEmailStays)
{
    struct Case
    {
        const char* name;
        // haveStore decides whether load gets the store at all and storeWorks whether it accepts
        // changes. inFile puts the password into the file instead of the store, and lateLookUp
        // holds the look-up's answer back until the test releases it.
        bool haveStore, storeWorks, inFile, lateLookUp;
    };
    const Case cases[] = {
        { "in the store", true, true, false, false },
        { "in the file of an earlier version, the store refuses", true, false, true, false },
        { "in the file of an earlier version, no store", false, false, true, false },
        { "the store's look-up answers after the forgetting", true, false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        store.passwords.clear();
        store.working = c.storeWorks;
        store.held = c.lateLookUp;
        if (c.inFile)
            writeSettings (propertiesXml ({ { "email", "ann@example.org" }, { "password", encryptPassword ("s3cret pw") } }));
        else
        {
            writeSettings (propertiesXml ({ { "email", "ann@example.org" } }));
            store.passwords["ann@example.org"] = "s3cret pw";
        }
        auto globals = load (juce::File (VELTRANA_RESOURCES_DIR), c.haveStore ? &store : nullptr);
        // With the answer held back, the password has not arrived yet and there is nothing to
        // compare.
        if (! c.lateLookUp)
        {
            EXPECT_EQ (globals->getSignInPassword(), "s3cret pw");
        }
        globals->forgetSignInPassword();
        // Released only after the forgetting: this answer carries the old password, and taking it
        // over would undo the sign-out.
        store.answerHeldLookUps();
        EXPECT_EQ (globals->getSignInPassword(), "");
        EXPECT_EQ (globals->getSignInEmail(), "ann@example.org");
        if (c.storeWorks)
        {
            EXPECT_EQ (store.passwords.count ("ann@example.org"), 0u);
        }
        globals = nullptr;
        // Both are right: an old entry is emptied, and where there was none the key stays missing.
        EXPECT_TRUE (valueInFile ("password") == "" || valueInFile ("password") == "<none>") << valueInFile ("password");
        EXPECT_EQ (valueInFile ("email"), "ann@example.org");
        // Leaves out the late look-up: there the store refused the deletion and still holds the
        // password, so a next start would find it.
        if (c.storeWorks || c.inFile)
        {
            // The next start offers none.
            store.working = true;
            EXPECT_EQ (load (juce::File (VELTRANA_RESOURCES_DIR), c.haveStore ? &store : nullptr)->getSignInPassword(), "");
        }
    }
}

TEST_F (SettingsTest, RecentFilesKeepTheTenNewest)
{
    juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    folder.createDirectory();
    std::vector<juce::File> files;
    for (int i = 0; i < 12; ++i)
    {
        files.push_back (folder.getChildFile ("doc" + juce::String (i) + ".vlt"));
        // The files must really exist, since the list drops missing ones when it is loaded.
        files.back().replaceWithText ("x");
    }

    auto globals = load();
    // Eleven files for ten places: the newest, files[10], stands first and files[0] has fallen
    // out.
    for (int i = 0; i < 11; ++i)
        globals->addRecentFile (files[size_t (i)]);
    EXPECT_EQ (globals->recentFiles.getNumFiles(), 10);
    EXPECT_EQ (globals->recentFiles.getFile (0), files[10]);
    for (int i = 0; i < globals->recentFiles.getNumFiles(); ++i)
        EXPECT_NE (globals->recentFiles.getFile (i), files[0]);
    // A file already in the list moves to the front without a second entry, so the count stays at
    // 10.
    globals->addRecentFile (files[5]);
    EXPECT_EQ (globals->recentFiles.getFile (0), files[5]);
    EXPECT_EQ (globals->recentFiles.getNumFiles(), 10);
    globals = nullptr;

    // A file that went away is dropped at the next start.
    files[9].deleteFile();
    globals = load();
    // The list held files 5, 10, 9, 8, 7, 6, 4, 3, 2 and 1; without 9 there are nine, in the same
    // order.
    EXPECT_EQ (globals->recentFiles.getNumFiles(), 9);
    EXPECT_EQ (globals->recentFiles.getFile (0), files[5]);
    globals->clearRecentFiles();
    globals = nullptr;
    // Clearing is saved as an empty entry, so the old list does not return.
    EXPECT_EQ (valueInFile ("recentFiles"), "");
    folder.deleteRecursively();
}

TEST_F (SettingsTest, AFileTheFrameworksReaderWouldHangOnIsSetAsideUnread)
{
    // The framework's reader loops forever on an empty processing instruction in an element,
    // and on well-formed processing instructions between text in the root.
    // (The file is written with the framework's line ends, "\r\n".)
    const juce::String files[] {
        "<PROPERTIES><VALUE name=\"startupPage\" val=\"0\"/><?" "?>\n>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>c\"/>\n  <?xxO?>\n<?O?>\n<?x?>O\n\" val=\"4rO8=\"/>\n"
        "<VALUE name=\"startupPage\" val=\"0\"/></PROPERTIES>\n",
    };
    // The name under which an unreadable settings file is kept, in the same folder.
    const auto aside = config.settingsFile().getSiblingFile ("Settings.damaged.xml");
    for (const auto& hangs : files)
    {
        // Both are removed, so that neither the file saved in the last round nor its copy can
        // satisfy this round's checks.
        config.settingsFile().deleteFile();
        aside.deleteFile();

        // A lab build reads no file and leaves it as it is.
        {
            writeSettings (hangs);
            ResourceFolder lab (std::map<juce::String, juce::String> { { "labbuild", "lab" } });
            testing::internal::CaptureStdout();
            auto globals = load (lab.folder);
            // The text is of no interest here; the call only ends the capture.
            testing::internal::GetCapturedStdout();
            EXPECT_EQ (globals->getStartupPage(), 2) << hangs;
            globals = nullptr;
            EXPECT_EQ (config.settingsFile().loadFileAsString().removeCharacters ("\r"), hangs);
            EXPECT_FALSE (aside.exists()) << hangs;
        }

        // Otherwise the file is kept beside as it was, and the settings read as the defaults
        // and are saved into a new file.
        auto globals = load();
        // The file asks for page 0, so the default 2 shows that its contents were not used.
        EXPECT_EQ (globals->getStartupPage(), 2) << hangs;
        EXPECT_EQ (aside.loadFileAsString().removeCharacters ("\r"), hangs);
        // Gives the new file a value that is neither the default 2 nor the old file's 0.
        globals->setStartupPage (1);
        globals = nullptr;
        EXPECT_EQ (valueInFile ("startupPage"), "1") << hangs;

        // A readable file is read where it is.
        globals = load();
        EXPECT_EQ (globals->getStartupPage(), 1) << hangs;
        // The second start finds a good file and must leave the copy from the first one alone.
        EXPECT_EQ (aside.loadFileAsString().removeCharacters ("\r"), hangs);
    }
}

TEST_F (SettingsTest, AFileBeyondTheReadersBoundsIsSetAside)
{
    // The framework's reader walks the values read for each new one and rebuilds a value's
    // text at each reference: a file of more values or references than the program writes
    // is set aside, one within the bounds read.
    const auto values = [] (int count)
    {
        // The list begins with startupPage and the loop starts at 1, so count is the full number
        // of values.
        std::vector<std::pair<juce::String, juce::String>> list { { "startupPage", "0" } };
        for (int i = 1; i < count; ++i)
            list.push_back ({ "key" + juce::String (i), "v" });
        return list;
    };
    const auto references = [] (int count)
    {
        juce::String text;
        // Each reference is five characters long; reserving the room avoids repeated growth for a
        // large count.
        text.preallocateBytes (size_t (count) * 5);
        for (int i = 0; i < count; ++i)
            text << "&#10;";
        return propertiesXml ({ { "startupPage", "0" }, { "recentFiles", text } });
    };
    // Each file asks for startup page 0, and read says whether that value is expected to arrive.
    // The pairs sit directly on both sides of a bound: maxSettingsElements - 1 values plus the
    // root are exactly the permitted number, and one more value is too many. In the last case the
    // e-mail alone fills the permitted bytes, so the markup around it takes the file over.
    struct Case
    {
        const char* name;
        juce::String file;
        bool read;
    };
    // The root element counts as one.
    const Case cases[] {
        { "values at the bound", propertiesXml (values (maxSettingsElements - 1)), true },
        { "a value past the bound", propertiesXml (values (maxSettingsElements)), false },
        { "references at the bound", references (maxSettingsReferences), true },
        { "a reference past the bound", references (maxSettingsReferences + 1), false },
        { "past the file's bytes",
          propertiesXml ({ { "startupPage", "0" }, { "email", juce::String::repeatedString ("a", (int) maxSettingsFileBytes) } }),
          false },
    };
    const auto aside = config.settingsFile().getSiblingFile ("Settings.damaged.xml");
    for (const auto& c : cases)
    {
        config.settingsFile().deleteFile();
        aside.deleteFile();
        writeSettings (c.file);
        auto globals = load();
        // 0 can only come from the file and 2 is the default, so the page tells whether the file
        // was read.
        EXPECT_EQ (globals->getStartupPage(), c.read ? 0 : 2) << c.name;
        EXPECT_EQ (aside.existsAsFile(), ! c.read) << c.name;
        globals = nullptr;
    }
}
