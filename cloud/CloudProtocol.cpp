/*
 * Speaks the client's side of the service protocol: it builds requests, sends them through an
 * HttpTransport and turns each outcome into one int status. A request goes from JSON through
 * Base64 into a form body, and evaluateReply() reads the answer, writing the holder and the token
 * only on success. Posts, downloads and uploads all go through sendPatiently(), which waits and
 * resends while the service is busy. Endpoints built here and download addresses must be https or
 * a literal loopback host over http. The shared token and the replaceable pause each have their
 * own mutex.
 */
#include "cloud/CloudProtocol.h"

#include "app/PasswordProtection.h"
#include "document/DocumentServices.h"
#include "primitives/StrictJson.h"
#include "primitives/TextBytes.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace
{
std::mutex tokenLock;
// Held inside a function so that it is constructed on first use. The reference must be used only
// while tokenLock is held.
juce::String& sharedToken()
{
    static juce::String token;
    return token;
}

const juce::String apiPath ("/api/v3/index.php");

std::mutex busyPauseLock;
BusyPause& busyPause()
{
    static BusyPause pause;
    return pause;
}

// A pool job is asked to stop through the job object, a plain thread through its own flag, so both
// are looked at. On a thread that is neither, the answer is false.
bool isAskedToStop()
{
    if (juce::Thread::currentThreadShouldExit())
        return true;
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

// Sleeps in short steps, ending early when the job thread is asked to stop.
void sleepUnlessStopped (int milliseconds)
{
    // A pause of 120 ms sleeps 50, 50 and 20 ms. The stop request is looked at before each step,
    // so it is noticed after about 50 ms at the latest.
    constexpr int step = 50;
    for (int slept = 0; slept < milliseconds && ! isAskedToStop(); slept += step)
        juce::Thread::sleep (juce::jmin (step, milliseconds - slept));
}

bool isRedirect (int status) { return status >= 300 && status < 400; }

// Whether the text is a dotted quad of decimal octets without leading zeros whose first
// octet is 127 (a zero-led octet could be read as octal by a resolver, "0127" being 87).
bool isLoopbackIPv4 (const juce::String& host)
{
    // An empty octet, as in "127..0.1", still counts as a token and is refused below. The length
    // limit of 3 is tested before the conversion, so the number cannot overflow.
    juce::StringArray octets;
    octets.addTokens (host, ".", {});
    if (octets.size() != 4)
        return false;
    for (const auto& octet : octets)
        if (octet.isEmpty() || octet.length() > 3 || ! octet.containsOnly ("0123456789")
            || (octet.length() > 1 && octet.startsWithChar ('0')) || octet.getIntValue() > 255)
            return false;
    return octets[0] == "127";
}

// The authority of an address after its scheme: up to the first "/", "?" or "#".
juce::String authorityOf (const juce::String& address, int schemeLength)
{
    const auto rest = address.substring (schemeLength);
    const auto end = rest.indexOfAnyOf ("/?#");
    return end < 0 ? rest : rest.substring (0, end);
}

bool isHttpsAddress (const juce::String& address)
{
    if (! address.startsWithIgnoreCase ("https://"))
        return false;
    // Blanks, line ends and backslashes are refused because address parsers disagree on them; some
    // read a backslash as a slash and would see a different host.
    const auto host = authorityOf (address, 8);
    return host.isNotEmpty() && ! host.containsAnyOf (" \t\r\n\\");
}

// A literal loopback address with an optional port: "127.x.y.z" or "[::1]". No user part
// ("http://127.0.0.1@elsewhere" is elsewhere) and no host name ("localhost" may resolve
// anywhere).
bool isLoopbackAuthority (const juce::String& authority)
{
    // "[::1]:8080" splits into host "::1" and port "8080". The brackets are handled first because
    // an IPv6 address holds colons of its own. A colon without a port after it is refused in both
    // forms.
    juce::String host = authority, port;
    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');
        if (close < 0)
            return false;
        host = authority.substring (1, close);
        const auto after = authority.substring (close + 1);
        if (after.isNotEmpty() && ! after.startsWithChar (':'))
            return false;
        port = after.substring (1);
        if (after.isNotEmpty() && port.isEmpty())
            return false;
        if (host != "::1")
            return false;
    }
    else
    {
        const auto colon = authority.indexOfChar (':');
        if (colon >= 0)
        {
            host = authority.substring (0, colon);
            port = authority.substring (colon + 1);
            if (port.isEmpty())
                return false;
        }
        if (! isLoopbackIPv4 (host))
            return false;
    }
    // No port is fine. The limit of five digits keeps the conversion in range, and 65535 is the
    // highest port, so "65536" is refused.
    return port.isEmpty()
           || (port.length() <= 5 && port.containsOnly ("0123456789") && port.getIntValue() <= 65535);
}
} // namespace

bool isLoopbackHttpAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("http://") && isLoopbackAuthority (authorityOf (address, 7));
}

bool isAcceptedServiceAddress (const juce::String& address)
{
    return isHttpsAddress (address) || isLoopbackHttpAddress (address);
}

namespace
{
// Whether an address of either scheme names a literal loopback host.
bool isLoopbackAddress (const juce::String& address)
{
    // Tests https addresses too, unlike isLoopbackHttpAddress(), because mayRedirect() compares
    // where two addresses lead and not how they are reached.
    if (address.startsWithIgnoreCase ("https://"))
        return isLoopbackAuthority (authorityOf (address, 8));
    return isLoopbackHttpAddress (address);
}

// Whether a download may follow a redirect: to an accepted address that stays on the loopback
// interface when it came from there and does not move onto it from elsewhere.
bool mayRedirect (const juce::String& from, const juce::String& to)
{
    return isAcceptedServiceAddress (to) && isLoopbackAddress (from) == isLoopbackAddress (to);
}

// The address a "Location" header points to, relative to the address it came from.
juce::String resolveLocation (const juce::String& from, const juce::String& location)
{
    if (location.containsIgnoreCase ("://"))
        return location;
    const auto schemeEnd = from.indexOf ("://") + 3;
    const auto pathStart = from.indexOf (schemeEnd, "/");
    const auto origin = pathStart < 0 ? from : from.substring (0, pathStart);
    // The double slash must be tested before the single one, which it would also match. Taking 2
    // off schemeEnd keeps the scheme and its colon, "https:".
    if (location.startsWith ("//"))
        return from.substring (0, schemeEnd - 2) + location;
    if (location.startsWith ("/"))
        return origin + location;
    const auto path = pathStart < 0 ? juce::String ("/") : from.substring (pathStart);
    return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
}
} // namespace

juce::String getAppVersionText() { return juce::String (cloudAppVersion) + cloudBuildSuffix; }

juce::String makeApiEndpointUrl (const juce::String& baseAddress)
{
    auto base = baseAddress.trim();
    while (base.endsWith ("/"))
        base = base.dropLastCharacters (1);
    if (! isAcceptedServiceAddress (base))
        return {};
    return base + apiPath;
}

juce::String getApiEndpointUrl()
{
    // Site 2 reads the address from one environment variable and site 1 from another. Any other
    // site, or an unset variable, gives an empty endpoint, and the request functions then answer
    // noStream without sending.
    const int site = getCurrentSite();
    if (site != 1 && site != 2)
        return {};
    return makeApiEndpointUrl (juce::SystemStats::getEnvironmentVariable (site == 2 ? cloudUrlVariable
                                                                                      : cloudDevUrlVariable, {}));
}

juce::String makeMediaPlayerBaseUrl (const juce::String& endpoint)
{
    if (! isAcceptedServiceAddress (endpoint))
        return {};
    const auto pathStart = endpoint.indexOf (endpoint.indexOf ("://") + 3, "/");
    const auto origin = pathStart < 0 ? endpoint : endpoint.substring (0, pathStart);
    return origin.upToFirstOccurrenceOf ("?", false, false) + "/media-player/";
}

juce::String getMediaPlayerBaseUrl() { return makeMediaPlayerBaseUrl (getApiEndpointUrl()); }

juce::String getAccessToken()
{
    // The text is copied out under the lock, so a caller keeps its value when another thread
    // replaces the token.
    std::lock_guard<std::mutex> guard (tokenLock);
    return sharedToken();
}

void setAccessToken (const juce::String& token)
{
    std::lock_guard<std::mutex> guard (tokenLock);
    sharedToken() = token;
}

juce::String makeRequestJson (const juce::String& function, const RequestArguments& arguments)
{
    auto request = juce::DynamicObject::Ptr (new juce::DynamicObject());
    request->setProperty ("function", function);
    // "data" is left out altogether when there are no arguments, so a plain request holds just
    // "function".
    if (! arguments.empty())
    {
        auto data = juce::DynamicObject::Ptr (new juce::DynamicObject());
        for (const auto& [name, value] : arguments)
            data->setProperty (juce::Identifier (name), value);
        request->setProperty ("data", juce::var (data.get()));
    }
    return juce::JSON::toString (juce::var (request.get()), true, 15);
}

juce::String encodeRequest (const juce::String& function, const RequestArguments& arguments)
{
    return toBase64 (makeRequestJson (function, arguments));
}

juce::String percentEncodeFormValue (const juce::String& value)
{
    return prim::percentEncode (value);
}

juce::String makeRequestBody (const juce::String& base64Request, const juce::String& token)
{
    // Base64 can hold "+", "/" and "=". In a form body a bare "+" would be read as a blank, so the
    // values are percent-encoded.
    return "post_data=" + percentEncodeFormValue (base64Request) + "&app_version="
           + percentEncodeFormValue (getAppVersionText()) + "&access_token=" + percentEncodeFormValue (token);
}

// Counts open brackets in one pass without recursion: "[[1]]" is deeper than a limit of 1 but not
// than 2. It only measures depth and does not check that the brackets match.
bool isJsonNestedDeeperThan (const juce::String& json, int limit)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (auto p = json.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            // A character after a backslash is skipped, so an escaped quote does not end the
            // string. Brackets inside strings are not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

// The codes 1100, 1100.0 and " 1100 " all give 1100; 10.5, "abc", "-5" and a truth value give the
// unnamed refusal.
int failCodeStatus (const juce::var& code)
{
    // The code as a whole decimal number: an integer, a whole floating number, or a text of
    // digits with an optional sign and surrounding blanks.
    std::optional<juce::int64> value;
    if (code.isInt() || code.isInt64())
    {
        value = static_cast<juce::int64> (code);
    }
    else if (code.isDouble())
    {
        const double d = code;
        // The limits here and on the digits below keep the value well inside 64 bits, so neither
        // conversion can overflow.
        if (std::isfinite (d) && std::trunc (d) == d && std::abs (d) < 1.0e15)
            value = static_cast<juce::int64> (d);
    }
    else if (code.isString())
    {
        const auto text = code.toString().trim();
        auto digits = text.startsWithChar ('+') || text.startsWithChar ('-') ? text.substring (1) : text;
        if (digits.isNotEmpty() && digits.length() <= 15 && digits.containsOnly ("0123456789"))
            value = text.startsWithChar ('-') ? -digits.getLargeIntValue() : digits.getLargeIntValue();
    }
    // A refusal is a failure whatever it says: a code that reads as success (200), as the
    // client's own "no connection" (0), or that is no positive number in the int range
    // becomes the unnamed refusal.
    if (! value || *value <= 0 || *value == CloudStatus::ok || *value > std::numeric_limits<int>::max())
        return CloudStatus::unnamedRefusal;
    return static_cast<int> (*value);
}

// The checks run from the outside in: connection, HTTP status, completeness of the body, JSON,
// then the service's own refusal. Every failure returns before the holder and the token are
// touched, so the caller's token survives a failed request.
int evaluateReply (const HttpResponse& response, juce::DynamicObject& holder, juce::String& token)
{
    if (! response.connected)
        return CloudStatus::noStream;
    // Comes before the body checks, so an HTTP error keeps its own status even when its body was
    // cut or too large.
    if (response.status != 200)
        return response.status;
    if (response.tooLarge || response.readFailed)
        return CloudStatus::noResponse;

    // The body's bytes as they came: a strict parser validates their UTF-8, bounds the nesting
    // without recursing and refuses anything after the object.
    juce::var reply;
    StrictJsonLimits limits;
    limits.maxDepth = CloudLimits::maxJsonNesting;
    if (parseStrictJson (response.body.getData(), response.body.getSize(), reply, limits).failed() || ! reply.isObject()
        || reply.getDynamicObject() == nullptr)
        return CloudStatus::noResponse;

    auto* object = reply.getDynamicObject();
    const auto content = object->getProperty ("response");
    if (auto* contentObject = content.getDynamicObject())
    {
        if (contentObject->hasProperty ("fail_code"))
        {
            const auto code = contentObject->getProperty ("fail_code");
            // A fail_code of null does not count as a refusal; one with any other value does.
            if (! code.isVoid() && ! code.isUndefined())
                return failCodeStatus (code);
        }
    }

    holder.setProperty ("response", content);
    // The token is replaced by what the reply holds, which is an empty text when the member is
    // missing.
    token = object->getProperty ("access_token").toString();
    return response.status;
}

void setBusyPause (BusyPause pause)
{
    std::lock_guard<std::mutex> guard (busyPauseLock);
    busyPause() = std::move (pause);
}

int busyPauseOf (const HttpResponse& response)
{
    // "3" asks for 3000 ms. Only a number of seconds is understood; a date or an empty header
    // gives the standard pause. Six digits give at most 999,999,000 ms, which fits an int before
    // the upper limit is applied.
    const auto text = response.headers.getValue ("Retry-After", {}).trim();
    if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
        return CloudLimits::busyPauseMs;
    return juce::jmin (CloudLimits::maxBusyPauseMs, text.getIntValue() * 1000);
}

namespace
{
// Waits before an exchange is sent again (the test's pause when it set one); false when the
// job thread is asked to stop meanwhile.
bool pauseBeforeResend (int milliseconds)
{
    // The pause is copied under the lock and called after it is released, so setBusyPause() is not
    // held up for the length of a wait.
    BusyPause pause;
    {
        std::lock_guard<std::mutex> guard (busyPauseLock);
        pause = busyPause();
    }
    if (pause)
        pause (milliseconds);
    else
        sleepUnlessStopped (milliseconds);
    return ! isAskedToStop();
}
} // namespace

// Sends once and then at most busyResends times more, while the answer has the busy status. When
// the resends run out or the job is asked to stop, the last busy answer is returned, and the
// caller treats it like any other status.
HttpResponse sendPatiently (HttpTransport& transport, const HttpRequest& request)
{
    auto response = transport.send (request);
    for (int resent = 0; resent < CloudLimits::busyResends && response.connected
                         && response.status == CloudLimits::busyStatus;
         ++resent)
    {
        if (! pauseBeforeResend (busyPauseOf (response)))
            break;
        response = transport.send (request);
    }
    return response;
}

// True only for a connected answer of 200 with a usable length that delivered too little or whose
// reading failed. A timeout and an oversized body do not count, so they are not fetched again.
bool isBrokenOffDownload (const HttpResponse& response)
{
    if (! response.connected || response.status != 200 || response.tooLarge || response.timedOut)
        return false;
    const auto lengthText = response.headers.getValue ("Content-Length", {}).trim();
    // Up to 18 digits always fit a signed 64-bit number.
    if (lengthText.isEmpty() || lengthText.length() > 18 || ! lengthText.containsOnly ("0123456789"))
        return false;
    return response.readFailed || lengthText.getLargeIntValue() > (juce::int64) response.body.getSize();
}

int postServerRequest (HttpTransport& transport, const juce::String& endpoint, const juce::String& request,
                       juce::DynamicObject& holder, juce::String& token)
{
    if (endpoint.isEmpty())
        return CloudStatus::noStream;

    HttpRequest post;
    post.address = endpoint;
    post.post = true;
    post.contentType = "application/x-www-form-urlencoded";
    const auto body = makeRequestBody (request, token);
    // The byte count leaves out the terminating zero, so the body ends with the last character of
    // the token.
    post.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    post.timeoutMs = CloudLimits::requestTimeoutMs;
    post.deadlineMs = CloudLimits::requestDeadlineMs;
    post.maxBodyBytes = CloudLimits::maxReplyBytes;
    return evaluateReply (sendPatiently (transport, post), holder, token);
}

int postServerRequest (const juce::String& request, juce::DynamicObject& holder, juce::String& token)
{
    return postServerRequest (getCloudTransport(), getApiEndpointUrl(), request, holder, token);
}

// Follows redirects itself so that each new address is checked before it is requested. The
// caller's document is replaced only after a complete download; on any failure it stays as it was.
int downloadSignedDocument (HttpTransport& transport, const juce::String& address, juce::MemoryBlock& document)
{
    auto current = address;
    for (int redirects = 0;; ++redirects)
    {
        if (! isAcceptedServiceAddress (current))
            return CloudStatus::downloadFailed;

        HttpRequest get;
        get.address = current;
        get.timeoutMs = CloudLimits::downloadTimeoutMs;
        get.deadlineMs = CloudLimits::downloadDeadlineMs;
        get.maxBodyBytes = CloudLimits::maxDocumentBytes;
        auto response = sendPatiently (transport, get);
        // A download that broke off (the service cuts one whose client reads slowly to make
        // room for others) is fetched again from its start: the address stays good.
        for (int resent = 0; resent < CloudLimits::brokenDownloadResends && isBrokenOffDownload (response)
                             && pauseBeforeResend (CloudLimits::busyPauseMs);
             ++resent)
            response = sendPatiently (transport, get);
        if (! response.connected)
            return CloudStatus::noStream;

        if (isRedirect (response.status))
        {
            const auto location = response.headers.getValue ("Location", {}).trim();
            // The counter starts at 0 and grows with each redirect followed, so exactly
            // maxDownloadRedirects may be followed and the next one fails.
            if (location.isEmpty() || redirects >= CloudLimits::maxDownloadRedirects)
                return CloudStatus::downloadFailed;
            const auto next = resolveLocation (current, location);
            if (! mayRedirect (current, next))
                return CloudStatus::downloadFailed;
            current = next;
            continue;
        }
        if (response.status != 200)
            return response.status;
        if (response.tooLarge || response.readFailed)
            return CloudStatus::downloadFailed;

        const auto lengthText = response.headers.getValue ("Content-Length", {}).trim();
        // The length must be given and match the body exactly. A truncated body could otherwise
        // pass for the whole document, so an answer without a length is refused too.
        if (lengthText.isEmpty() || ! lengthText.containsOnly ("0123456789")
            || lengthText.getLargeIntValue() != (juce::int64) response.body.getSize())
            return CloudStatus::downloadFailed;

        document = std::move (response.body);
        return 200;
    }
}

MultipartBody makeFileUploadBody (const juce::String& fileName, const juce::MemoryBlock& content,
                                  const juce::String& boundary, const juce::String& token)
{
    // A file name goes into a quoted header value: quotes, backslashes and line ends cannot.
    auto safeName = fileName.removeCharacters ("\"\\\r\n");
    MultipartBody result;
    result.contentType = "multipart/form-data; boundary=" + boundary;
    juce::MemoryOutputStream out (result.body, false);
    // A token the service handed out holds no line end; one that does would end the part.
    if (const auto safeToken = token.removeCharacters ("\r\n"); safeToken.isNotEmpty())
        out << "--" << boundary << "\r\n"
            << "Content-Disposition: form-data; name=\"access_token\"\r\n\r\n"
            << safeToken << "\r\n";
    // The blank line ends the part's headers and the content follows as raw bytes. The closing
    // boundary has two more dashes at its end, which mark the end of the whole body.
    out << "--" << boundary << "\r\n"
        << "Content-Disposition: form-data; name=\"file_object\"; filename=\"" << safeName << "\"\r\n"
        << "Content-Type: application/octet-stream\r\n\r\n";
    out.write (content.getData(), content.getSize());
    out << "\r\n--" << boundary << "--\r\n";
    // The stream may have reserved more room than it used; flushing trims the block to the bytes
    // written before the result is returned.
    out.flush();
    return result;
}

int uploadDocumentFile (HttpTransport& transport, const juce::String& endpoint, const juce::File& file,
                        const juce::String& token)
{
    if (endpoint.isEmpty())
        return CloudStatus::noStream;
    juce::MemoryBlock content;
    // A file that is missing or cannot be read gives the same code that getNetworkStatusMessage()
    // explains as a failed upload, and nothing is sent.
    if (! file.existsAsFile() || ! file.loadFileAsData (content))
        return 1300;

    // The boundary must not occur in the content. It is not searched for; 24 dashes and a random
    // 64-bit number make a match very unlikely.
    const auto boundary = "------------------------" + juce::String::toHexString (juce::Random().nextInt64());
    auto multipart = makeFileUploadBody (file.getFileName(), content, boundary, token);

    HttpRequest post;
    post.address = endpoint;
    post.post = true;
    post.contentType = multipart.contentType;
    post.body = std::move (multipart.body);
    post.timeoutMs = CloudLimits::requestTimeoutMs;
    post.deadlineMs = CloudLimits::uploadDeadlineMs;
    post.maxBodyBytes = CloudLimits::maxReplyBytes;

    // Only the status of the reply is used. A token that comes with it is dropped, so an upload
    // leaves the shared token unchanged.
    juce::DynamicObject unusedHolder;
    juce::String unusedToken;
    return evaluateReply (sendPatiently (transport, post), unusedHolder, unusedToken);
}

juce::String getNetworkStatusMessage (int status)
{
    // Stands for every status without a case below, such as 404.
    const char* text = "Network failed.";
    switch (status)
    {
        case 0: text = "Network is down, check your connection."; break;
        case 200: text = "Network operation successful."; break;
        case 401: text = "User authentication failed, access denied."; break;
        case 403: text = "Server request rejected by server."; break;
        case CloudData::connectionTooSlowCode: text = CloudData::connectionTooSlowText; break;
        case 1000: text = "URL Post Data missing."; break;
        case 1001: text = "Unknown server request."; break;
        case 1100:
        case 1101: text = "Login failed. Check your user id and password."; break;
        case 1200:
        case 1201: text = "File for this homework not found on server."; break;
        case 1203: text = "File downloading failed for unknown reasons."; break;
        case 1300: text = "Uploading file failed."; break;
        case 1301: text = "The file is broken."; break;
        case 1302: text = "Metadata of the file is broken."; break;
        case 1303: text = "Server cannot save the file"; break;
        case 1400: text = "Grade Report data is incomplete."; break;
        case 1401:
        case 1402:
        case 1403:
        case 1404:
        // These named constants share the switch with plain numbers, so giving one of them a value
        // already used here stops the build.
        case CloudData::assignmentUploadLimitCode:
        case CloudData::accountUploadLimitCode:
        case CloudData::serverWithoutRoomCode: text = CloudData::getLastingRefusalText (status); break;
        case 2000: text = "Unable to create a network stream."; break;
        case 2001: text = "No response from the network stream."; break;
        case 2002: text = "The server refused the request without a valid reason code."; break;
        default: break;
    }
    // The English text is the key of the translation, so changing a wording above also needs a
    // change in the translation tables.
    return juce::translate (text);
}
