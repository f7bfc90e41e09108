#pragma once

#include "app/ServerSite.h"
#include "cloud/HttpTransport.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

// The exchanges with the classroom service: request posts, signed downloads, uploads, the
// server site, the access token and the status texts.

// The version text every request carries: the release and the build suffix.
constexpr const char* cloudAppVersion = "3.0.30";
constexpr const char* cloudBuildSuffix = " Dev";
juce::String getAppVersionText();

// Status codes of the client itself.
namespace CloudStatus
{
constexpr int ok = 200;
constexpr int notAttempted = 1102;
constexpr int downloadFailed = 1203;
constexpr int noStream = 2000;
constexpr int noResponse = 2001;
// The service refused the request with a "fail_code" that is no usable code (not a
// positive whole number, or one that reads as success).
constexpr int unnamedRefusal = 2002;
} // namespace CloudStatus

// Limits on what the service may send.
namespace CloudLimits
{
constexpr juce::int64 maxReplyBytes = 8 * 1024 * 1024;
constexpr juce::int64 maxDocumentBytes = 256 * 1024 * 1024;
constexpr int maxJsonNesting = 64;
constexpr int maxDownloadRedirects = 5;
constexpr int requestTimeoutMs = 30000;
constexpr int downloadTimeoutMs = 20000;
// Each exchange as a whole, however slowly the server answers.
constexpr int requestDeadlineMs = 45000;
constexpr int uploadDeadlineMs = 120000;
constexpr int downloadDeadlineMs = 300000;
// An answer of 503 (the service too busy: every slot taken for a while) is sent again after a
// pause, at most this many times, before its status is the exchange's; the pause is the
// answer's "Retry-After" in whole seconds (at most maxBusyPauseMs), else busyPauseMs.
constexpr int busyStatus = 503;
constexpr int busyResends = 4;
constexpr int busyPauseMs = 1000;
constexpr int maxBusyPauseMs = 10000;
// A download whose answer broke off before its declared length (the service cuts one that
// reads slowly when others need its slot) is fetched again after busyPauseMs, at most this
// many times.
constexpr int brokenDownloadResends = 2;
} // namespace CloudLimits

// The server site (getCurrentSite, setCurrentSite, isCurrentSite) is the application's:
// 1 development, 2 production (the default); any other value has no endpoint.

// The environment variables that hold the base addresses of the sites (2 and 1).
constexpr const char* cloudUrlVariable = "VELTRANA_CLOUD_URL";
constexpr const char* cloudDevUrlVariable = "VELTRANA_CLOUD_DEV_URL";

// Whether the address is plain "http://" to a literal loopback host (127.0.0.0/8 or [::1],
// an optional port; no host name, no user part): the local classroom service.
bool isLoopbackHttpAddress (const juce::String& address);
// Whether the client talks to the address at all: "https://" with a host (verified by the
// system's certificates), or plain http to a literal loopback host.
bool isAcceptedServiceAddress (const juce::String& address);

// The endpoint of a base address: base + "/api/v3/index.php"; empty unless the base is an
// accepted service address.
juce::String makeApiEndpointUrl (const juce::String& baseAddress);
// The endpoint of the current site, from its environment variable.
juce::String getApiEndpointUrl();
// The origin of the endpoint (scheme, host and port) + "/media-player/"; empty without one.
juce::String makeMediaPlayerBaseUrl (const juce::String& endpoint);
juce::String getMediaPlayerBaseUrl();

// The process-wide access token: jobs copy it when made and write their copy back when
// they complete.
juce::String getAccessToken();
void setAccessToken (const juce::String& token);

// One request argument ("data" member), in catalogue order.
using RequestArguments = std::vector<std::pair<juce::String, juce::String>>;

// The one-line JSON request: "function" first, then "data" when there are arguments.
juce::String makeRequestJson (const juce::String& function, const RequestArguments& arguments);
// Its Base64 text (the one the request body carries).
juce::String encodeRequest (const juce::String& function, const RequestArguments& arguments);

// Percent-encodes every byte of the UTF-8 text except A-Z, a-z, 0-9, "-", "_", "." and "~".
juce::String percentEncodeFormValue (const juce::String& value);
// "post_data=" + request + "&app_version=" + version + "&access_token=" + token, each
// value percent-encoded.
juce::String makeRequestBody (const juce::String& base64Request, const juce::String& token);

// Whether the JSON text nests arrays and objects deeper than the limit (strings skipped).
bool isJsonNestedDeeperThan (const juce::String& json, int limit);

// Evaluates a request reply: a status other than 200 is the result (nothing read); then the
// body must be one JSON object, read strictly (parseStrictJson: valid UTF-8, nesting at most
// maxJsonNesting, nothing after it; else 2001); a "response" object with a non-null "fail_code"
// yields failCodeStatus of it; otherwise the holder's "response" and the token are replaced. Holder
// and token are untouched unless the result is 200.
int evaluateReply (const HttpResponse& response, juce::DynamicObject& holder, juce::String& token);
// The status of a refusal's "fail_code": the code when it is a whole positive number (an
// integer, or a text of digits with an optional sign) other than 200; anything else,
// including 200, 0 and a text that is no number, gives unnamedRefusal (2002), never success.
int failCodeStatus (const juce::var& code);

// Sends one request (Base64 text) to the endpoint with the caller's token; the result is the
// status. Blocks. An empty endpoint or no connection: 2000.
int postServerRequest (HttpTransport& transport, const juce::String& endpoint, const juce::String& request,
                       juce::DynamicObject& holder, juce::String& token);
// The same through the application's transport and the current site.
int postServerRequest (const juce::String& request, juce::DynamicObject& holder, juce::String& token);

// Fetches a signed document address (an accepted service address; at most five redirects,
// each to an accepted address that neither leaves the loopback host nor moves onto it).
// 200 with the whole document in the block; a status other than 200 as it came; 1203 when
// the address or a redirect is refused, too many redirects, the length header is missing,
// too large or does not match the bytes read; 2000 without a stream. An answer that broke off
// (isBrokenOffDownload) is fetched again a few times first (brokenDownloadResends).
int downloadSignedDocument (HttpTransport& transport, const juce::String& address, juce::MemoryBlock& document);

// The multipart body that uploads one file as "file_object"; a token that is not empty goes
// before it as the text part "access_token" (the service takes uploads from signed-in users
// only).
struct MultipartBody
{
    juce::String contentType;
    juce::MemoryBlock body;
};
MultipartBody makeFileUploadBody (const juce::String& fileName, const juce::MemoryBlock& content,
                                  const juce::String& boundary, const juce::String& token = {});

// Uploads one document file to the endpoint with the caller's token; the reply is evaluated
// like a request reply but neither token nor "response" is kept. A file that cannot be read:
// 1300.
int uploadDocumentFile (HttpTransport& transport, const juce::String& endpoint, const juce::File& file,
                        const juce::String& token = {});

// What waits between the sends of an exchange that the service was too busy for (on the job
// thread): the default sleeps, returning early when the thread or its pool job is asked to
// stop. A test replaces it with a clock of its own; null gives the default back.
using BusyPause = std::function<void (int milliseconds)>;
void setBusyPause (BusyPause pause);
// The pause before sending again a request answered 503: its "Retry-After" when that is a
// whole number of seconds (at most maxBusyPauseMs), else busyPauseMs.
int busyPauseOf (const HttpResponse& response);
// Sends the request; an answer of 503 is sent again after its pause, at most busyResends
// times. The last answer.
HttpResponse sendPatiently (HttpTransport& transport, const HttpRequest& request);
// Whether a download's answer is 200 with a "Content-Length" of digits and broke off before
// that length (its transfer failed, or fewer bytes came), without passing its deadline.
bool isBrokenOffDownload (const HttpResponse& response);

// The user-facing text of a status (through the translation lookup).
juce::String getNetworkStatusMessage (int status);
