#pragma once
// A gate a picture's decoding waits at, in its progress checks, until the test opens it: a
// test holds a decode where it wants it, whatever the machine's load, and counts the checks.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace testsupport
{
struct DecodeGate
{
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int checks = 0;

    // The progress observer: counts the check and waits while the gate is shut.
    static std::function<void()> observer (const std::shared_ptr<DecodeGate>& gate)
    {
        return [gate]
        {
            std::unique_lock<std::mutex> hold (gate->lock);
            ++gate->checks;
            gate->changed.notify_all();
            gate->changed.wait (hold, [&gate] { return gate->open; });
        };
    }
    void waitForCheck()
    {
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [this] { return checks > 0; });
    }
    void openGate()
    {
        const std::lock_guard<std::mutex> hold (lock);
        open = true;
        changed.notify_all();
    }
    int checksNow()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return checks;
    }
};
} // namespace testsupport
