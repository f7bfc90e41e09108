#pragma once

#include "document/DocumentServices.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// A job of the application's one-thread pool ("networkjob"): runs the owned job's work on
// the pool thread, then hands the job to the message thread, where its completion runs and
// the job is deleted. A pool job destroyed before it ran hands its job over for deletion
// only: no completion.
class NetworkJob : public juce::ThreadPoolJob
{
public:
    // Posts a function to the message thread.
    using Poster = std::function<void (std::function<void()>)>;

    explicit NetworkJob (std::unique_ptr<AsyncCallbacks> job, Poster poster = postToMessageThread);
    ~NetworkJob() override;

    JobStatus runJob() override;

    // The framework's asynchronous call.
    static void postToMessageThread (std::function<void()> call);

    // Adds a job to the pool, which deletes the pool job when it has finished.
    static void launch (juce::ThreadPool& pool, std::unique_ptr<AsyncCallbacks> job, Poster poster = postToMessageThread);

private:
    std::unique_ptr<AsyncCallbacks> job;
    Poster poster;
};
