#include "cloud/HttpTransport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// Cancels a web stream when the exchange's deadline passes: the stream's reads block until
// their buffer is full, so a server that trickles its answer would otherwise hold the
// request as long as it likes.
class StreamDeadline
{
public:
    StreamDeadline (juce::WebInputStream& s, int milliseconds) : stream (s)
    {
        if (milliseconds > 0)
            watcher = std::thread ([this, milliseconds] {
                std::unique_lock<std::mutex> lock (mutex);
                if (! wake.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return done; }))
                {
                    expired = true;
                    stream.cancel();
                }
            });
    }

    ~StreamDeadline() { stop(); }

    // Ends the watch; whether the deadline had passed.
    bool stop()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        wake.notify_all();
        if (watcher.joinable())
            watcher.join();
        return expired;
    }

private:
    juce::WebInputStream& stream;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> expired { false };
    std::thread watcher;
};

class FrameworkTransport : public HttpTransport
{
public:
    HttpResponse send (const HttpRequest& request) override
    {
        HttpResponse response;
        // The address exactly as given: a signed address must not be re-encoded.
        auto url = juce::URL::createWithoutParsing (request.address);
        juce::String headers;

        if (request.post)
        {
            url = url.withPOSTData (request.body);
            if (request.contentType.isNotEmpty())
                headers << "Content-Type: " << request.contentType << "\r\n";
        }

        juce::WebInputStream stream (url, request.post);
        if (headers.isNotEmpty())
            stream.withExtraHeaders (headers);
        stream.withConnectionTimeout (request.timeoutMs);
        stream.withNumRedirectsToFollow (0);
        stream.withCustomRequestCommand (request.post ? "POST" : "GET");

        StreamDeadline deadline (stream, request.deadlineMs);
        const bool connected = stream.connect (nullptr) && ! stream.isError();
        const int status = stream.getStatusCode();
        const auto responseHeaders = stream.getResponseHeaders();

        if (! connected)
        {
            response.timedOut = deadline.stop();
            // An answer whose transfer broke off already (its length was a lie, the
            // connection closed): the server was reached, the body is not whole.
            if (status != 0 && ! response.timedOut)
            {
                response.connected = true;
                response.status = status;
                response.headers = responseHeaders;
                response.readFailed = true;
            }
            return response;
        }

        response.connected = true;
        response.status = status;
        response.headers = responseHeaders;

        const auto declared = responseHeaders.getValue ("Content-Length", {});
        if (declared.isNotEmpty() && declared.getLargeIntValue() > request.maxBodyBytes)
        {
            response.tooLarge = true;
            return response;
        }

        // Counted reads: the stream's own length is only what the server declared.
        juce::MemoryOutputStream out;
        char buffer[16384];
        for (;;)
        {
            const int got = stream.read (buffer, (int) sizeof (buffer));
            if (got < 0)
            {
                response.readFailed = true;
                break;
            }
            if (got == 0)
                break; // the stream ended, broke off or was cut off by the deadline
            if ((juce::int64) out.getDataSize() + got > request.maxBodyBytes)
            {
                response.tooLarge = true;
                return response;
            }
            out.write (buffer, (size_t) got);
        }
        if (deadline.stop())
        {
            response.timedOut = true;
            response.readFailed = true;
        }
        else if (stream.isError())
            response.readFailed = true;
        response.body = out.getMemoryBlock();
        return response;
    }
};

std::atomic<HttpTransport*> replacement { nullptr };
} // namespace

std::unique_ptr<HttpTransport> createFrameworkTransport() { return std::make_unique<FrameworkTransport>(); }

HttpTransport& getCloudTransport()
{
    if (auto* t = replacement.load())
        return *t;
    static FrameworkTransport framework;
    return framework;
}

void setCloudTransport (HttpTransport* transport) { replacement.store (transport); }
