#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The application's fatal-error alert. Code that meets a failure from which the application
// cannot continue (a resource that cannot be read at start-up) calls showFatalErrorAndExit;
// the handler shows the message and ends the process once the user has seen it. Only the
// first call in a process reaches the handler; later calls return at once, so one failure
// leading to another still shows a single alert.
//
// The application object installs its handler at start-up (setFatalErrorHandler): an "Error"
// alert whose dismissal ends the process with exit code 1. Without one, the default handler
// writes the message to standard error and ends the process with exit code 1. Tests install
// their own handler to observe the call.

// The message of a resource file that cannot be read at start-up: "Could not load font file"
// (or "image file"), the file's full path between double quotation marks, a full stop, two
// spaces and the advice to reinstall. Every such failure is reported with this text.
juce::String makeLoadFailureMessage (const juce::File& file, bool isImage);

using FatalErrorHandler = std::function<void (const juce::String& message)>;

void showFatalErrorAndExit (const juce::String& message);

// Installs the handler and re-arms the once-only flag; returns the previous handler
// (an empty one stands for the default).
FatalErrorHandler setFatalErrorHandler (FatalErrorHandler handler);

// Installs a handler for the lifetime of the object (in tests and benchmarks) and puts the
// previous one back afterwards.
class ScopedFatalErrorHandler
{
public:
    explicit ScopedFatalErrorHandler (FatalErrorHandler handler);
    ~ScopedFatalErrorHandler();

    ScopedFatalErrorHandler (const ScopedFatalErrorHandler&) = delete;
    ScopedFatalErrorHandler& operator= (const ScopedFatalErrorHandler&) = delete;

private:
    FatalErrorHandler previous;
};
