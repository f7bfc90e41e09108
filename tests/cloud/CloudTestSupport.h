#pragma once

#include "cloud/HttpTransport.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// A classroom service in memory: answers each request with the next queued response (an
// unconnected one when none is left) and keeps every request it was sent.
class FakeCloudServer : public HttpTransport
{
public:
    HttpResponse send (const HttpRequest& request) override
    {
        std::lock_guard<std::mutex> guard (lock);
        requests.push_back (request);
        if (responses.empty())
            return {};
        auto next = responses.front();
        responses.pop_front();
        return next;
    }

    static HttpResponse reply (int status, const juce::String& body, juce::StringPairArray headers = {})
    {
        HttpResponse r;
        r.connected = true;
        r.status = status;
        r.headers = headers;
        r.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        return r;
    }

    void queue (HttpResponse response)
    {
        std::lock_guard<std::mutex> guard (lock);
        responses.push_back (std::move (response));
    }

    std::vector<HttpRequest> sent()
    {
        std::lock_guard<std::mutex> guard (lock);
        return requests;
    }

    // Forgets the answers queued and not asked for.
    void dropQueued()
    {
        std::lock_guard<std::mutex> guard (lock);
        responses.clear();
    }

private:
    std::mutex lock;
    std::deque<HttpResponse> responses;
    std::vector<HttpRequest> requests;
};

// Stands in for the message thread: posted functions wait here until the test runs them.
class PostedCalls
{
public:
    void post (std::function<void()> call)
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            calls.push_back (std::move (call));
        }
        arrived.notify_all();
    }

    // Waits (at most 20 s: a loaded machine may be slow) until n calls have arrived, runs
    // them in order and answers how many ran.
    int runWhenArrived (size_t n)
    {
        std::deque<std::function<void()>> taken;
        {
            std::unique_lock<std::mutex> guard (lock);
            arrived.wait_for (guard, std::chrono::seconds (20), [&] { return calls.size() >= n; });
            taken.swap (calls);
        }
        for (auto& call : taken)
            call();
        return (int) taken.size();
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::function<void()>> calls;
};
