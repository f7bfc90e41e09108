#pragma once

// Pages in a real browser: headless chromium loads a page and prints its document as the
// browser built it, after its scripts ran (so a script that ran shows in it). Tests skip
// where the program is not installed (scripts/setup.sh installs chromium and tidy).

#include <juce_core/juce_core.h>

#include <unistd.h>

// An installed program of that name, or no file.
inline juce::File findInstalledProgram (const char* name)
{
    for (const char* folder : { "/usr/bin/", "/usr/local/bin/" })
        if (juce::File file (juce::String (folder) + name); file.existsAsFile())
            return file;
    return {};
}

// The document chromium built from the page at the address (empty when it could not start);
// a page that blocks the browser ends after a minute instead of hanging the test.
inline juce::String dumpDomInHeadlessChromium (const juce::File& chromium, const juce::String& address)
{
    juce::TemporaryFile profile;
    juce::StringArray args { "/usr/bin/timeout", "60", chromium.getFullPathName(), "--headless", "--disable-gpu", "--no-first-run",
                             "--disable-background-networking", "--disable-component-update", "--disable-sync",
                             "--user-data-dir=" + profile.getFile().getFullPathName(), "--dump-dom" };
    if (geteuid() == 0)
        args.add ("--no-sandbox");
    args.add (address);

    juce::ChildProcess browser;
    if (! browser.start (args, juce::ChildProcess::wantStdOut))
        return {};
    const auto dom = browser.readAllProcessOutput();
    browser.waitForProcessToFinish (60000);
    profile.getFile().deleteRecursively();
    return dom;
}
