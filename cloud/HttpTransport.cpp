#include "cloud/HttpTransport.h"

#include <atomic>

namespace
{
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

        int status = 0;
        juce::StringPairArray responseHeaders (true);
        auto options = juce::URL::InputStreamOptions (request.post ? juce::URL::ParameterHandling::inPostData
                                                                   : juce::URL::ParameterHandling::inAddress)
                           .withExtraHeaders (headers)
                           .withConnectionTimeoutMs (request.timeoutMs)
                           .withResponseHeaders (&responseHeaders)
                           .withStatusCode (&status)
                           .withNumRedirectsToFollow (0)
                           .withHttpRequestCmd (request.post ? "POST" : "GET");

        auto stream = url.createInputStream (options);
        if (stream == nullptr)
        {
            // An answer whose transfer broke off already (its length was a lie, the
            // connection closed): the server was reached, the body is not whole.
            if (status != 0)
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
            const int got = stream->read (buffer, (int) sizeof (buffer));
            if (got < 0)
            {
                response.readFailed = true;
                break;
            }
            if (got == 0)
                break;
            if ((juce::int64) out.getDataSize() + got > request.maxBodyBytes)
            {
                response.tooLarge = true;
                return response;
            }
            out.write (buffer, (size_t) got);
        }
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
