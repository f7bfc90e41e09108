#pragma once

#include "cloud/CloudProtocol.h"
#include "cloud/HttpTransport.h"

#include <curl/curl.h>
#include <unistd.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

// HTTP exchanges through curl directly (the local classroom service, plain HTTP on the
// loopback interface).
class CurlTransport : public HttpTransport
{
public:
    HttpResponse send (const HttpRequest& request) override
    {
        HttpResponse response;
        CURL* curl = curl_easy_init();
        if (curl == nullptr)
            return response;
        struct Sink
        {
            juce::MemoryBlock body;
            juce::StringPairArray headers { true };
        } sink;
        const auto address = request.address.toStdString();
        curl_easy_setopt (curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) request.timeoutMs);
        curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, 60000L);
        curl_slist* headers = nullptr;
        std::string contentType;
        if (request.post)
        {
            curl_easy_setopt (curl, CURLOPT_POST, 1L);
            curl_easy_setopt (curl, CURLOPT_POSTFIELDS, request.body.getData());
            curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE, (long) request.body.getSize());
            if (request.contentType.isNotEmpty())
            {
                contentType = ("Content-Type: " + request.contentType).toStdString();
                headers = curl_slist_append (headers, contentType.c_str());
                curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
            }
        }
        curl_easy_setopt (curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, +[] (char* data, size_t size, size_t n, void* user) -> size_t
        {
            static_cast<Sink*> (user)->body.append (data, size * n);
            return size * n;
        });
        curl_easy_setopt (curl, CURLOPT_HEADERDATA, &sink);
        curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, +[] (char* data, size_t size, size_t n, void* user) -> size_t
        {
            const juce::String line (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + size * n));
            if (line.containsChar (':'))
                static_cast<Sink*> (user)->headers.set (line.upToFirstOccurrenceOf (":", false, false).trim(),
                                                        line.fromFirstOccurrenceOf (":", false, false).trim());
            return size * n;
        });
        const auto result = curl_easy_perform (curl);
        long status = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all (headers);
        curl_easy_cleanup (curl);

        response.connected = status != 0;
        response.status = (int) status;
        response.headers = sink.headers;
        response.readFailed = status != 0 && result != CURLE_OK;
        if (request.maxBodyBytes > 0 && (juce::int64) sink.body.getSize() > request.maxBodyBytes)
            response.tooLarge = true;
        else
            response.body = std::move (sink.body);
        return response;
    }
};

// The local classroom service (tools/classroom-service) on the loopback interface for the
// lifetime of the object, with its data in a temporary folder. isRunning() is false where it
// cannot start (no python3).
class LocalClassroomService
{
public:
    // The extra arguments go to the service's command line (such as "--course" FOLDER).
    explicit LocalClassroomService (const juce::StringArray& extraArguments = {})
    {
        folder.createDirectory();
        const auto script = juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/classroom-service/classroom_service.py");
        juce::StringArray command { "python3", "-S", script.getFullPathName(), "--data",
                                    folder.getChildFile ("data").getFullPathName(), "--watch-parent",
                                    juce::String ((int) getpid()) };
        command.addArray (extraArguments);
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return;
        // Byte by byte: the framework's reads wait for as many bytes as asked for.
        juce::MemoryOutputStream output;
        char c = 0;
        while (process.readProcessOutput (&c, 1) == 1)
        {
            if (c != '\n')
            {
                output.writeByte (c);
                continue;
            }
            const auto line = output.toString();
            output.reset();
            if (line.startsWith ("VELTRANA_CLOUD_URL="))
            {
                base = line.fromFirstOccurrenceOf ("=", false, false).trim();
                break;
            }
        }
    }

    ~LocalClassroomService()
    {
        if (isRunning())
            control ("{\"shutdown\": true}");
        process.waitForProcessToFinish (5000);
        if (process.isRunning())
            process.kill();
        folder.deleteRecursively();
    }

    bool isRunning() const { return isLoopbackHttpAddress (base); }
    juce::String getBase() const { return base; }
    juce::String getEndpoint() const { return makeApiEndpointUrl (base); }
    // Where the service keeps its uploads ("uploads") and hands out "documents" first.
    juce::File getDataFolder() const { return folder.getChildFile ("data"); }
    HttpTransport& getTransport() { return transport; }

    // Stops the service as a crash would leave it for its clients (nothing listens on its
    // port any more); true once its process has ended.
    bool stopNow()
    {
        control ("{\"shutdown\": true}");
        process.waitForProcessToFinish (20000);
        return ! process.isRunning();
    }

    // Sets the service's switches for its next request ("delay", "status", ...).
    bool control (const juce::String& json)
    {
        HttpRequest request;
        request.address = base + "/control";
        request.post = true;
        request.contentType = "application/json";
        request.body.append (json.toRawUTF8(), json.getNumBytesAsUTF8());
        return transport.send (request).status == 200;
    }

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veltrana-classroom-" + juce::Uuid().toString());
    juce::ChildProcess process;
    juce::String base;
    CurlTransport transport;
};

// Runs the message loop until the condition holds (the local service answers in its own
// time, and a loaded machine running sanitized builds slowly); false when it still does not
// after ms milliseconds.
inline bool runMessagesUntil (std::function<bool()> condition, int ms = 20000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
