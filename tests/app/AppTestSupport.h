#pragma once

#include "app/Globals.h"
#include "app/PasswordStore.h"
#include "app/Veltrana3.h"
#include "WindowEvents.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

// Points $XDG_CONFIG_HOME at a fresh temporary folder for its lifetime and puts the former
// value and the working folder back afterwards (loading the settings changes it).
class ScopedConfigHome
{
public:
    ScopedConfigHome() : folder (tempFile.getFile()), workingFolder (juce::File::getCurrentWorkingDirectory())
    {
        folder.createDirectory();
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedConfigHome()
    {
        if (previous.isNotEmpty())
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        workingFolder.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile ("Veltrana3").getChildFile ("Settings.xml"); }

private:
    juce::TemporaryFile tempFile;
    juce::String previous;

public:
    const juce::File folder;
    const juce::File workingFolder;
};

// A Resources folder with the shipped files (as links), less or with some changed.
class ResourceFolder
{
public:
    // changes: file name → new content; an empty content leaves the file out.
    explicit ResourceFolder (const std::map<juce::String, juce::String>& changes = {})
        : folder (tempFile.getFile())
    {
        folder.createDirectory();
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (VELTRANA_RESOURCES_DIR), false, "*",
                                                                juce::File::findFiles))
        {
            const auto name = entry.getFile().getFileName();
            if (changes.count (name) == 0)
                entry.getFile().createSymbolicLink (folder.getChildFile (name), true);
        }
        for (const auto& [name, content] : changes)
            if (content.isNotEmpty())
                folder.getChildFile (name).replaceWithText (content);
    }
    ~ResourceFolder() { folder.deleteRecursively(); }

private:
    juce::TemporaryFile tempFile;

public:
    const juce::File folder;
};

// A secret store in memory; answers at once (or never, when held) and can refuse.
class FakePasswordStore : public PasswordStore
{
public:
    void storePassword (const juce::String& account, const juce::String& password, std::function<void (bool)> done) override
    {
        ++storeCalls;
        if (! working)
        {
            if (done)
                done (false);
            return;
        }
        if (password.isEmpty())
            passwords.erase (account);
        else
            passwords[account] = password;
        if (done)
            done (true);
    }

    void lookUpPassword (const juce::String& account, std::function<void (std::optional<juce::String>)> done) override
    {
        if (held)
        {
            heldLookUps.push_back ({ account, std::move (done) });
            return;
        }
        const auto it = passwords.find (account);
        done (it != passwords.end() ? std::optional<juce::String> (it->second) : std::nullopt);
    }

    // Answers the look-ups held so far, as a slow store does in the end.
    void answerHeldLookUps()
    {
        held = false;
        auto waiting = std::move (heldLookUps);
        heldLookUps.clear();
        for (auto& [account, done] : waiting)
            lookUpPassword (account, std::move (done));
    }

    std::map<juce::String, juce::String> passwords;
    bool held = false;
    std::vector<std::pair<juce::String, std::function<void (std::optional<juce::String>)>>> heldLookUps;
    bool working = true;
    int storeCalls = 0;
};

// The start-up steps of a window test or benchmark: the shipped resources, no secret store,
// no audio device and no layout thread (the test lays out itself when it needs to).
struct HeadlessWindowSteps : StartupSteps
{
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
    std::unique_ptr<Globals> createGlobals (PasswordStore* passwords) override
    {
        return std::make_unique<Globals> (juce::File (VELTRANA_RESOURCES_DIR), passwords);
    }
    void openAudioDevice (juce::AudioDeviceManager&, const juce::XmlElement*) override {}
    void startLayoutThread() override {}
    void stopLayoutThread() override {}
    void waitForLayoutThread() override {}
};

// Runs the message loop for about the given time, in steps of 10 ms, and on until what was
// posted before (and what that posted) has arrived, however slow the machine.
inline void pumpWindowEventsFor (int milliseconds)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    deliverPostedMessages();
}

// Runs the message loop until no component slides any more (dialogs and panels slide in and
// out for MainComponent::slideMilliseconds, and a loaded machine draws the frames late);
// returns false when one still slides after the time.
inline bool pumpWindowEventsUntilSlidesEnd (int timeoutMilliseconds = 10000)
{
    return pumpWindowEventsUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); },
                                  timeoutMilliseconds);
}
