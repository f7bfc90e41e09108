#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// One HTTP exchange as the cloud client asks for it. The transport follows no redirect: a 3xx
// answer is handed back with its "Location" header, and the caller decides.
struct HttpRequest
{
    juce::String address;
    bool post = false;
    juce::String contentType;       // sent as "Content-Type" when not empty
    juce::MemoryBlock body;         // the POST body, sent as is
    int timeoutMs = 30000;          // for the connection
    int deadlineMs = 0;             // for the whole exchange, answer included (0: none)
    juce::int64 maxBodyBytes = 0;   // larger bodies are not read (see HttpResponse::tooLarge);
                                    // 0 allows no body: any non-empty one is too large
};

struct HttpResponse
{
    bool connected = false;         // false: no stream could be opened
    int status = 0;
    juce::StringPairArray headers;  // names compared without regard to case
    juce::MemoryBlock body;         // the bytes actually read
    bool tooLarge = false;          // the declared or the received body exceeded the limit; body empty
    bool readFailed = false;        // the stream broke off while being read
    bool timedOut = false;          // the deadline passed: the exchange was cut off (readFailed too
                                    // when the answer had begun, else not connected)
};

// Sends HTTP requests; the application uses the framework's secure connections, tests a fake.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Blocks until the answer has been read or the connection failed.
    virtual HttpResponse send (const HttpRequest& request) = 0;
};

// The framework's web streams (secure connections verified by the system's certificates).
std::unique_ptr<HttpTransport> createFrameworkTransport();

// The transport used by the application's requests; the framework's unless replaced.
HttpTransport& getCloudTransport();
// Replaces it (null: the framework's again). The caller keeps ownership and keeps it alive
// while requests may run.
void setCloudTransport (HttpTransport* transport);
