/*
 * Checks how background jobs move between threads and what that does to the global access token. A
 * job is made on the test thread, does its work on a one-thread pool, and its completion and
 * deletion wait in a queue until the test runs them. Because the test decides when that happens,
 * it can change the token in between and see which value survives. The jobs write what happened to
 * them into a shared journal, which the tests compare with the expected order.
 */
#include "app/NetworkJob.h"
#include "cloud/CloudTestSupport.h"
#include "cloud/NetworkManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Runs jobs through a one-thread pool; completions wait in the posted calls.
struct PoolLauncher : JobLauncher
{
    PostedCalls posted;
    // Declared after posted, so it is destroyed first: a job still finishing while the pool shuts
    // down can post into a queue that exists.
    juce::ThreadPool pool { 1 };

    void launchJob (std::unique_ptr<AsyncCallbacks> job) override
    {
        NetworkJob::launch (pool, std::move (job), [this] (std::function<void()> call) { posted.post (std::move (call)); });
    }
};

// The thread the test runs on stands in for the message thread.
const std::thread::id cloudJobTestThread = std::this_thread::get_id();

// Written from the pool thread and the test thread, hence the lock. The tests read lines without
// it, after the awaited calls have run.
struct Journal
{
    std::mutex lock;
    std::vector<std::string> lines;
    void add (std::string line)
    {
        std::lock_guard<std::mutex> guard (lock);
        lines.push_back (std::move (line));
    }
};

// A fetch against the fake server: one request with the job's token copy.
class FetchJob : public TokenHoldingJob
{
public:
    FetchJob (std::string jobName, FakeCloudServer& s, Journal& j) : name (std::move (jobName)), server (s), journal (j) {}
    ~FetchJob() override
    {
        // A deletion on another thread changes the text, so a plain "deleted a" in an expected
        // list also checks the thread.
        journal.add ("deleted " + name + (std::this_thread::get_id() == cloudJobTestThread ? "" : " elsewhere"));
    }

    void work() override
    {
        // Looks for an existing message manager first, so that asking does not create one; "pool"
        // means no more than "not the message thread".
        journal.add ("work " + name + " on " + (juce::MessageManager::getInstanceWithoutCreating() != nullptr
                                                    && juce::MessageManager::getInstance()->isThisTheMessageThread()
                                                    ? "message thread" : "pool"));
        juce::DynamicObject holder;
        status = postServerRequest (server, "https://classroom.test/api/v3/index.php", encodeRequest ("fetch_courses", {}),
                                    holder, token);
    }

protected:
    void finish() override { journal.add ("completion " + name + " " + std::to_string (status)); }

private:
    std::string name;
    FakeCloudServer& server;
    Journal& journal;
    int status = 0;
};

// Holds the pool's one thread until released.
class BlockingJob : public AsyncCallbacks
{
public:
    explicit BlockingJob (juce::WaitableEvent& gate, std::atomic<bool>& started) : release (gate), running (started) {}
    void work() override
    {
        running = true;
        // Bounded, so a gate that is not signalled holds the pool for 5 seconds at most.
        release.wait (5000);
    }
    void completion() override {}

private:
    juce::WaitableEvent& release;
    std::atomic<bool>& running;
};

// Declared first in each test, so it puts the global token back last, even when an ASSERT returns
// early.
struct TokenRestorer
{
    juce::String saved = getAccessToken();
    ~TokenRestorer() { setAccessToken (saved); }
};
} // namespace

TEST (CloudJobs, FetchesRunAndCompleteInLaunchOrder)
{
    TokenRestorer restore;
    setAccessToken ("t0");
    FakeCloudServer server;
    for (auto* token : { "t1", "t2", "t3" })
        server.queue (FakeCloudServer::reply (200, juce::String ("{\"response\": {\"courses\": []}, \"access_token\": \"") + token + "\"}"));

    Journal journal;
    PoolLauncher launcher;
    NetworkManager::Services services;
    services.jobs = &launcher;
    NetworkManager manager (services);
    for (auto* name : { "a", "b", "c" })
        manager.launchJob (std::make_unique<FetchJob> (name, server, journal));

    EXPECT_EQ (launcher.posted.runWhenArrived (3), 3);
    // All work lines precede the first completion because completions wait for runWhenArrived;
    // each job is then deleted before the next one completes.
    const std::vector<std::string> expected = { "work a on pool", "work b on pool", "work c on pool",
                                                "completion a 200", "deleted a", "completion b 200", "deleted b",
                                                "completion c 200", "deleted c" };
    EXPECT_EQ (journal.lines, expected);
    // Each job made with the token of the time ("t0"); the last completion's copy wins.
    const auto sent = server.sent();
    ASSERT_EQ (sent.size(), 3u);
    for (const auto& request : sent)
        EXPECT_TRUE (request.body.toString().endsWith ("&access_token=t0"));
    EXPECT_EQ (getAccessToken(), "t3");
}

TEST (CloudJobs, FailedWorkStillWritesItsTokenBack)
{
    TokenRestorer restore;
    struct Case { HttpResponse reply; int status; juce::String tokenAfter; };
    // A fail code replaces the HTTP status, as in 200 with "1100" giving 1100, and leaves the
    // job's token alone. A successful reply without access_token empties it.
    const Case cases[] = {
        { FakeCloudServer::reply (200, "{\"response\": {\"fail_code\": \"1100\"}, \"access_token\": \"new\"}"), 1100, "mine" },
        { FakeCloudServer::reply (401, "denied"), 401, "mine" },
        { HttpResponse(), 2000, "mine" },
        { FakeCloudServer::reply (200, "{\"response\": 1}"), 200, "" },
    };
    for (const auto& c : cases)
    {
        setAccessToken ("mine");
        FakeCloudServer server;
        server.queue (c.reply);
        Journal journal;
        PoolLauncher launcher;
        launcher.launchJob (std::make_unique<FetchJob> ("x", server, journal));
        // The completion must overwrite this value with the job's own copy, taken when the job was
        // made.
        setAccessToken ("changed meanwhile");
        EXPECT_EQ (launcher.posted.runWhenArrived (1), 1);
        // Entry 0 is the work line, entry 1 the completion.
        EXPECT_EQ (journal.lines.at (1), "completion x " + std::to_string (c.status));
        EXPECT_EQ (getAccessToken(), c.tokenAfter);
    }
}

TEST (CloudJobs, AJobThatNeverRanIsDeletedWithoutCompletion)
{
    TokenRestorer restore;
    setAccessToken ("before");
    FakeCloudServer server;
    Journal journal;
    PoolLauncher launcher;
    juce::WaitableEvent gate;
    std::atomic<bool> started { false };
    launcher.launchJob (std::make_unique<BlockingJob> (gate, started));
    launcher.launchJob (std::make_unique<FetchJob> ("waiting", server, journal));
    // The fetch job is certain to be still queued only once the blocking job occupies the single
    // thread.
    const auto startLimit = juce::Time::getMillisecondCounter() + 20000;
    while (! started && juce::Time::getMillisecondCounter() < startLimit)
        juce::Thread::sleep (5);
    ASSERT_TRUE (started);

    setAccessToken ("after");
    // removeAllJobs blocks this thread until the running job ends, so another thread has to open
    // the gate. The 20 ms let the queued job be removed first; otherwise the freed pool thread
    // could start it.
    std::thread releaser ([&] { juce::Thread::sleep (20); gate.signal(); });
    launcher.pool.removeAllJobs (false, 5000);
    releaser.join();

    // The blocking job's completion and the waiting job's deletion arrive; no completion of
    // the waiting job and no request.
    EXPECT_EQ (launcher.posted.runWhenArrived (2), 2);
    EXPECT_EQ (journal.lines, std::vector<std::string> { "deleted waiting" });
    EXPECT_TRUE (server.sent().empty());
    // The waiting job carried "before"; without a completion that copy is not written back.
    EXPECT_EQ (getAccessToken(), "after");
}
