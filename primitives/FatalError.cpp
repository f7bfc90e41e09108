/*
 * Builds the load-failure text and passes a fatal error to one process-wide handler, or to the
 * default that prints and exits. The handler and the once-only flag are shared state, read and
 * changed under a single lock.
 */
#include "primitives/FatalError.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

namespace
{
std::mutex handlerLock;
FatalErrorHandler installedHandler;
bool alreadyShown = false;

void defaultHandler (const juce::String& message)
{
    std::cerr << "Error: " << message << std::endl;
    std::exit (1);
}
} // namespace

juce::String makeLoadFailureMessage (const juce::File& file, bool isImage)
{
    return juce::String (isImage ? "Could not load image file" : "Could not load font file") + " \""
         + file.getFullPathName() + "\".  Please make sure Veltrana3 is installed correctly and try again.";
}

void showFatalErrorAndExit (const juce::String& message)
{
    FatalErrorHandler handler;
    {
        const std::lock_guard<std::mutex> lock (handlerLock);
        if (alreadyShown)
            return;
        alreadyShown = true;
        handler = installedHandler;
    }
    // Called on a copy after the lock is released, so a handler may itself report an error or
    // install another handler without deadlocking on the mutex.
    if (handler)
        handler (message);
    else
        defaultHandler (message);
}

FatalErrorHandler setFatalErrorHandler (FatalErrorHandler handler)
{
    const std::lock_guard<std::mutex> lock (handlerLock);
    alreadyShown = false;
    // After the swap the parameter holds the old handler, ready to be returned.
    std::swap (installedHandler, handler);
    return handler;
}

ScopedFatalErrorHandler::ScopedFatalErrorHandler (FatalErrorHandler handler)
    : previous (setFatalErrorHandler (std::move (handler)))
{
}

ScopedFatalErrorHandler::~ScopedFatalErrorHandler()
{
    // Restoring also clears alreadyShown, so an error after this scope is shown even if one was
    // reported inside it.
    setFatalErrorHandler (std::move (previous));
}
