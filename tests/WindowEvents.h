#pragma once

// Waiting in window tests for what arrives through the message loop. A loaded machine (two
// cores, parallel tests, sanitizers) may take far longer than an idle one, so these wait
// until the awaited state holds, with a generous limit, instead of for a fixed time.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// Runs the message loop in steps of 10 ms until `done` says so or the time is up (a loaded
// machine may need far longer than an idle one); returns what `done` last said.
template <typename Condition>
bool pumpWindowEventsUntil (Condition&& done, int timeoutMilliseconds = 10000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= until)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

// Runs the message loop until every message posted before the call has been delivered (one
// posted now comes after them), then again for the messages those posted, `rounds` times
// in all; false when a round did not end within the time.
inline bool deliverPostedMessages (int rounds = 2, int timeoutMilliseconds = 10000)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        if (! pumpWindowEventsUntil ([&] { return delivered->load(); }, timeoutMilliseconds))
            return false;
    }
    return true;
}

// Clicks the button as the user does and runs the message loop until the click has been
// handled (triggerClick only posts it; a disabled button ignores it then); returns false when
// that had not happened after the time.
inline bool clickAndWaitForTheClick (juce::Button& button, int timeoutMilliseconds = 10000)
{
    button.triggerClick();
    return deliverPostedMessages (1, timeoutMilliseconds);
}
