#include "app/NetworkJob.h"

NetworkJob::NetworkJob (std::unique_ptr<AsyncCallbacks> owned, Poster post)
    : juce::ThreadPoolJob ("networkjob"), job (std::move (owned)), poster (std::move (post))
{
}

NetworkJob::~NetworkJob()
{
    if (job != nullptr)
    {
        // Never ran: the job is deleted where it was made, without its completion.
        // The posted function holds the only reference, so the deletion happens there.
        std::shared_ptr<AsyncCallbacks> unrun (std::move (job));
        poster ([unrun = std::move (unrun)]() mutable { unrun.reset(); });
    }
}

juce::ThreadPoolJob::JobStatus NetworkJob::runJob()
{
    if (job == nullptr)
        return jobHasFinished;

    job->work();
    // The posted function holds the only reference: the job is deleted right after its
    // completion, on the message thread, whenever this thread gets to return.
    std::shared_ptr<AsyncCallbacks> done (std::move (job));
    poster ([done = std::move (done)]() mutable
    {
        done->completion();
        done.reset();
    });
    return jobHasFinished;
}

void NetworkJob::postToMessageThread (std::function<void()> call)
{
    juce::MessageManager::callAsync (std::move (call));
}

void NetworkJob::launch (juce::ThreadPool& pool, std::unique_ptr<AsyncCallbacks> job, Poster poster)
{
    pool.addJob (new NetworkJob (std::move (job), std::move (poster)), true);
}
