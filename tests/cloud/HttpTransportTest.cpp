// The framework transport against a plain HTTP server on loopback: a whole answer is read
// whole, and an answer that trickles in is cut off at the request's deadline.

#include "cloud/HttpTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Answers each connection with the given head, then the body in pieces of pieceBytes every
// pauseMs (all at once when pauseMs is 0), until the body ends or the client goes away.
class LoopbackHttpServer
{
public:
    LoopbackHttpServer (juce::String head, juce::String body, int pieceBytes, int pauseMs)
    {
        listener.createListener (0, "127.0.0.1");
        serving = std::thread ([this, head, body, pieceBytes, pauseMs] {
            while (! stopping)
            {
                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
                if (client == nullptr)
                    return;
                readRequestHead (*client);
                if (! send (*client, head))
                    continue;
                const auto bytes = body.toStdString();
                for (size_t at = 0; at < bytes.size() && ! stopping; at += (size_t) pieceBytes)
                {
                    const auto n = std::min ((size_t) pieceBytes, bytes.size() - at);
                    if (client->write (bytes.data() + at, (int) n) != (int) n)
                        break;
                    if (pauseMs > 0)
                        std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
                }
            }
        });
    }

    ~LoopbackHttpServer()
    {
        stopping = true;
        listener.close();
        serving.join();
    }

    juce::String address() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/api"; }

private:
    static void readRequestHead (juce::StreamingSocket& client)
    {
        std::string seen;
        char c = 0;
        while (seen.find ("\r\n\r\n") == std::string::npos && client.waitUntilReady (true, 5000) == 1
               && client.read (&c, 1, true) == 1)
            seen += c;
    }

    static bool send (juce::StreamingSocket& client, const juce::String& text)
    {
        const auto bytes = text.toStdString();
        return client.write (bytes.data(), (int) bytes.size()) == (int) bytes.size();
    }

    juce::StreamingSocket listener;
    std::atomic<bool> stopping { false };
    std::thread serving;
};
} // namespace

TEST (HttpTransport, AWholeAnswerIsReadWhole)
{
    const juce::String body = "{\"response\": 1}";
    LoopbackHttpServer server ("HTTP/1.1 200 OK\r\nContent-Length: " + juce::String (body.length())
                                   + "\r\nConnection: close\r\n\r\n",
                               body, 1 << 20, 0);
    HttpRequest request;
    request.address = server.address();
    request.timeoutMs = 5000;
    request.deadlineMs = 20000;
    request.maxBodyBytes = 1024;
    const auto response = createFrameworkTransport()->send (request);
    EXPECT_TRUE (response.connected);
    EXPECT_EQ (response.status, 200);
    EXPECT_FALSE (response.timedOut);
    EXPECT_FALSE (response.readFailed);
    EXPECT_EQ (response.body.toString(), body);
}

TEST (HttpTransport, ATricklingAnswerIsCutOffAtTheDeadline)
{
    // 4000 bytes at 20 bytes each 50 ms would take 10 s; the deadline is 600 ms.
    const auto body = juce::String::repeatedString ("x", 4000);
    LoopbackHttpServer server ("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\nConnection: close\r\n\r\n", body, 20, 50);
    HttpRequest request;
    request.address = server.address();
    request.post = true;
    request.body.append ("a=1", 3);
    request.timeoutMs = 5000;
    request.deadlineMs = 600;
    request.maxBodyBytes = 1 << 20;
    const auto response = createFrameworkTransport()->send (request);
    EXPECT_TRUE (response.timedOut);
    EXPECT_TRUE (response.readFailed);
    EXPECT_LT (response.body.getSize(), (size_t) 4000);
}

// A limit of 0 allows no body: an empty answer is read, any byte of one is too large, whether
// the server declares its length or not.
TEST (HttpTransport, AZeroLimitAllowsNoBody)
{
    struct Case
    {
        const char* head;
        const char* body;
        bool tooLarge;
    };
    const Case cases[] {
        { "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "", false },
        { "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\n", "x", true },
        { "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "{}", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.head);
        LoopbackHttpServer server (c.head, c.body, 1 << 20, 0);
        HttpRequest request;
        request.address = server.address();
        request.timeoutMs = 5000;
        request.deadlineMs = 20000;
        const auto response = createFrameworkTransport()->send (request);
        EXPECT_TRUE (response.connected);
        EXPECT_EQ (response.status, 200);
        EXPECT_EQ (response.tooLarge, c.tooLarge);
        EXPECT_EQ (response.body.getSize(), (size_t) 0);
    }
}
