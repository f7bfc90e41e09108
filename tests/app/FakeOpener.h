#pragma once

// The desktop's opener program (outside the program) replaced by a shell script that writes
// each target it is handed as a line of its log, waits the given seconds and ends with the
// given exit code. Installed as the opener while it lives.

#include "app/AccountCommands.h"

#include <juce_core/juce_core.h>

class FakeOpener
{
public:
    explicit FakeOpener (int exitCode, int waitSeconds = 0)
    {
        folder.createDirectory();
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\n"
                                + (waitSeconds > 0 ? "sleep " + juce::String (waitSeconds) + "\n" : juce::String())
                                + "exit " + juce::String (exitCode) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        DesktopServices::setOpenerProgram (script.getFullPathName());
    }
    ~FakeOpener()
    {
        DesktopServices::setOpenerProgram ({});
        folder.deleteRecursively();
    }
    FakeOpener (const FakeOpener&) = delete;
    FakeOpener& operator= (const FakeOpener&) = delete;

    // The targets handed over so far, in order.
    juce::StringArray targets() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

private:
    juce::File folder { juce::File::createTempFile ("opener") };
    juce::File script { folder.getChildFile ("opener.sh") };
    juce::File log { folder.getChildFile ("opened.txt") };
};
