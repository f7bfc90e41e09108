/*
 * Checks the cloud protocol functions layer by layer against a fake server that hands out queued
 * answers and records what it was sent: building and encoding a request, reading a reply, choosing
 * addresses, downloading, uploading, and sending again after a busy answer. Many tests are tables
 * whose rows give an input and the expected status, and the loop below the table names the row
 * that fails. The chosen site and the pause hook are shared by the whole process, so small guard
 * objects put them back when a test ends, also when an assertion leaves it early.
 */
#include "cloud/CloudProtocol.h"
#include "cloud/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace
{
// The pauses before the exchanges sent again, kept in place of waiting them out.
struct PausesKept
{
    // The hook captures this object, so it has to stay in place until its destructor clears the
    // hook. Only one can be active at a time, as each installs its own hook.
    PausesKept() { setBusyPause ([this] (int ms) { pauses.push_back (ms); }); }
    ~PausesKept() { setBusyPause (nullptr); }
    std::vector<int> pauses;
};

// Reads a form body as a server does: "&" between fields, "=" after the name, "%XX" a byte
// and "+" a blank.
std::map<std::string, std::string> readFormBody (const juce::MemoryBlock& body)
{
    // Keyed by name, so a repeated name overwrites the earlier value and the size counts distinct
    // names. The tests compare that size with 3 to show that no further field was sent.
    std::map<std::string, std::string> fields;
    const auto text = body.toString().toStdString();
    size_t start = 0;
    // The comparison includes the end of the text, so that an empty last field is read too: "a=1&"
    // has size 4, and the round starting at 4 adds a field with an empty name. An empty body gives
    // that one field as well.
    while (start <= text.size())
    {
        auto end = text.find ('&', start);
        if (end == std::string::npos)
            end = text.size();
        const auto field = text.substr (start, end - start);
        const auto equals = field.find ('=');
        auto decode = [] (const std::string& s)
        {
            std::string out;
            for (size_t i = 0; i < s.size(); ++i)
            {
                // A "+" is a blank here, so a "+" in Base64 text survives only if the sender wrote
                // it as "%2B". This is what makes the reader able to show a missing escape.
                if (s[i] == '+')
                    out += ' ';
                else if (s[i] == '%' && i + 2 < s.size())
                {
                    // Two characters have to follow the "%": in "%2B" the index 0 + 2 is below the
                    // size 3, and the digits give the byte 0x2B, "+". A cut "%2" is kept as it
                    // stands. Bytes are added one at a time, so a UTF-8 letter sent as "%C3%A9"
                    // comes together again.
                    out += (char) std::stoi (s.substr (i + 1, 2), nullptr, 16);
                    i += 2;
                }
                else
                    out += s[i];
            }
            return out;
        };
        // Only the first "=" splits the field, so later ones stay in the value. Without any "="
        // the whole field is the name and the value is empty.
        fields[decode (field.substr (0, equals))] = equals == std::string::npos ? "" : decode (field.substr (equals + 1));
        // After the last field end is the text's size, so start passes it and the loop ends.
        start = end + 1;
    }
    return fields;
}

// Text that is not Base64 fails the calling test but does not stop it; what was decoded up to then
// is returned.
juce::String fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
    return out.toUTF8();
}

// Remembers the site when it is made and sets it again when the scope is left, so that a test
// which switches sites does not change the ones that run after it.
struct SiteRestorer
{
    int saved = getCurrentSite();
    ~SiteRestorer() { setCurrentSite (saved); }
};
} // namespace

TEST (CloudRequest, FunctionComesFirstAndDataOnlyWithArguments)
{
    // Compared as whole text, so the order of the keys and the spacing count too. With no
    // arguments there is no "data" key at all, not an empty object.
    EXPECT_EQ (makeRequestJson ("fetch_courses", {}), "{\"function\": \"fetch_courses\"}");
    EXPECT_EQ (makeRequestJson ("fetch_assignments", { { "course_uuid", "c1" }, { "set_key", "s" }, { "user_course_role", "7" } }),
               "{\"function\": \"fetch_assignments\", \"data\": {\"course_uuid\": \"c1\", \"set_key\": \"s\", \"user_course_role\": \"7\"}}");

    // The encoded request is the same JSON in Base64. The password ends in a UTF-8 letter of two
    // bytes, which has to come back unchanged.
    const auto encoded = encodeRequest ("authenticate", { { "email", "a@b.c" }, { "password", "p\xc3\xa9" } });
    EXPECT_EQ (fromBase64 (encoded), makeRequestJson ("authenticate", { { "email", "a@b.c" }, { "password", "p\xc3\xa9" } }));
    EXPECT_FALSE (makeRequestJson ("authenticate", { { "email", "a@b.c" } }).containsChar ('\n'));
}

TEST (CloudRequest, BodyCarriesRequestVersionAndToken)
{
    FakeCloudServer server;
    server.queue (FakeCloudServer::reply (200, "{\"response\": {}, \"access_token\": \"t2\"}"));
    juce::DynamicObject holder;
    // Starts empty, as before a first sign-in: the field is still sent, with nothing after its
    // "=", and the call then replaces the variable with the token of the reply.
    juce::String token;
    const auto request = encodeRequest ("fetch_media", {});
    EXPECT_EQ (postServerRequest (server, "https://classroom.test/api/v3/index.php", request, holder, token), 200);

    const auto sent = server.sent();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].post);
    EXPECT_EQ (sent[0].address, "https://classroom.test/api/v3/index.php");
    EXPECT_EQ (sent[0].contentType, "application/x-www-form-urlencoded");
    const auto body = sent[0].body.toString();
    EXPECT_TRUE (body.startsWith ("post_data="));
    // The token field comes last, so an empty token leaves its bare name at the end of the body.
    EXPECT_TRUE (body.endsWith ("&access_token=")) << body;
    auto fields = readFormBody (sent[0].body);
    EXPECT_EQ (fields["post_data"], request.toStdString());
    EXPECT_EQ (fields["app_version"], "3.0.30 Dev");
    EXPECT_EQ (fields["access_token"], "");
    EXPECT_EQ (fields.size(), 3u);
    EXPECT_EQ (token, "t2");
}

TEST (CloudRequest, ValuesSurviveFormDecoding)
{
    // Three "~" and three "?" in a row give a "+" and a "/" in the Base64 text, whatever
    // the alignment.
    const juce::String password ("pw~~~???");
    // The third byte of each group of three gives its low six bits as the fourth Base64 character.
    // For "~" (0x7E) these are 62, written "+"; for "?" (0x3F) they are 63, written "/". Three
    // equal characters in a row always fill one such third place.
    const auto request = encodeRequest ("authenticate", { { "email", "t@x.y" }, { "password", password } });
    ASSERT_TRUE (request.containsChar ('+') && request.containsChar ('/'));

    // Holds the characters that mean something in a form body: unescaped, "&" would start a new
    // field, and "+" would be read as a blank.
    const juce::String token ("a+b/c=d&e f");
    FakeCloudServer server;
    server.queue (FakeCloudServer::reply (200, "{\"response\": 1, \"access_token\": \"x\"}"));
    juce::DynamicObject holder;
    // The call writes the reply's token into its argument, so a copy is passed and the original
    // stays for the comparison.
    auto copy = token;
    postServerRequest (server, "https://classroom.test/api/v3/index.php", request, holder, copy);

    auto fields = readFormBody (server.sent().at (0).body);
    EXPECT_EQ (fields["post_data"], request.toStdString());
    EXPECT_EQ (fields["access_token"], token.toStdString());
    EXPECT_EQ (fields.size(), 3u);
    EXPECT_TRUE (fromBase64 (juce::String (fields["post_data"])).contains ("\"password\""));
}

TEST (CloudRequest, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    struct Case { const char* in; const char* out; };
    // Letters, digits and "-_.~" pass through; everything else here is escaped byte by byte, so a
    // letter of two UTF-8 bytes becomes two escapes. A blank becomes "%20" rather than "+", and
    // "%" itself is escaped, so that decoding gives the same text back.
    const Case cases[] = {
        { "", "" }, { "AZaz09-_.~", "AZaz09-_.~" }, { "a+b/c=d&e f", "a%2Bb%2Fc%3Dd%26e%20f" },
        { "\xc3\xa9", "%C3%A9" }, { "%", "%25" }, { "3.0.30 Dev", "3.0.30%20Dev" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (percentEncodeFormValue (juce::String::fromUTF8 (c.in)), c.out) << c.in;
}

TEST (CloudReply, StatusTokenAndHolderFollowTheReply)
{
    struct Case
    {
        const char* name;
        HttpResponse response;
        int status;
        juce::String token;        // the caller's token afterwards (starts as "old")
        juce::String holderJson;   // the holder's "response" as JSON; "-" when untouched
    };
    using namespace std::string_view_literals;
    auto ok = [] (const char* body) { return FakeCloudServer::reply (200, body); };
    // The bytes exactly as given, also where they are no valid UTF-8 or hold a zero byte.
    auto bytes = [] (std::string_view body)
    {
        // The body is put in afterwards as a block with its length; passed as a C string it would
        // end at the first zero byte.
        HttpResponse response = FakeCloudServer::reply (200, {});
        response.body = juce::MemoryBlock (body.data(), body.size());
        return response;
    };
    // 65 arrays inside the reply's own object make 66 levels, over the limit of 64.
    juce::String deep;
    for (int i = 0; i < 65; ++i)
        deep << "[";
    for (int i = 0; i < 65; ++i)
        deep << "]";
    // 63 arrays and the object around them make exactly 64 levels, which is still accepted.
    // Together with the text above, this pins the limit from both sides.
    juce::String nested64;
    for (int i = 0; i < 63; ++i)
        nested64 << "[";
    for (int i = 0; i < 63; ++i)
        nested64 << "]";
    HttpResponse tooLarge = ok ("{}");
    tooLarge.tooLarge = true;
    // Without the flag this body would be an ordinary success with token "n", so the expected 2001
    // rests on readFailed alone.
    HttpResponse broken = ok ("{\"response\": 1, \"access_token\": \"n\"}");
    broken.readFailed = true;

    // There are three kinds of outcome. An accepted reply gives 200, fills the holder and replaces
    // the token, with an empty one if the reply has none. A fail code gives its own number, or
    // 2002 when it is no usable one: 1303.0 and " +1101 " count as 1303 and 1101, while 200, 0,
    // negative numbers and 99999999999, too large for an int, do not. A null code counts as none.
    // A body that is not one complete strict JSON object gives 2001. Except on success, token and
    // holder stay as they were.
    const std::vector<Case> cases = {
        { "ordinary", ok ("{\"response\": {\"user\": {\"uuid\": \"u\"}}, \"access_token\": \"new\"}"), 200, "new",
          "{\"user\": {\"uuid\": \"u\"}}" },
        { "fail code text", ok ("{\"response\": {\"fail_code\": \"1100\"}, \"access_token\": \"new\"}"), 1100, "old", "-" },
        { "fail code number", ok ("{\"response\": {\"fail_code\": 1303}, \"access_token\": \"new\"}"), 1303, "old", "-" },
        { "fail code no number", ok ("{\"response\": {\"fail_code\": \"x\"}}"), 2002, "old", "-" },
        // A refusal never reads as success, nor as the client's own "no connection".
        { "fail code +200", ok ("{\"response\": {\"fail_code\": \"+200\"}, \"access_token\": \"new\"}"), 2002, "old", "-" },
        { "fail code 200", ok ("{\"response\": {\"fail_code\": 200}, \"access_token\": \"new\"}"), 2002, "old", "-" },
        { "fail code 200.0", ok ("{\"response\": {\"fail_code\": 200.0}}"), 2002, "old", "-" },
        { "fail code 0", ok ("{\"response\": {\"fail_code\": \"0\"}}"), 2002, "old", "-" },
        { "fail code negative", ok ("{\"response\": {\"fail_code\": -1100}}"), 2002, "old", "-" },
        { "fail code empty", ok ("{\"response\": {\"fail_code\": \"\"}}"), 2002, "old", "-" },
        { "fail code with a tail", ok ("{\"response\": {\"fail_code\": \"1100x\"}}"), 2002, "old", "-" },
        { "fail code too large", ok ("{\"response\": {\"fail_code\": \"99999999999\"}}"), 2002, "old", "-" },
        { "fail code a boolean", ok ("{\"response\": {\"fail_code\": true}}"), 2002, "old", "-" },
        { "fail code an object", ok ("{\"response\": {\"fail_code\": {\"a\": 1}}}"), 2002, "old", "-" },
        { "fail code signed text", ok ("{\"response\": {\"fail_code\": \" +1101 \"}}"), 1101, "old", "-" },
        { "fail code whole floating", ok ("{\"response\": {\"fail_code\": 1303.0}}"), 1303, "old", "-" },
        { "null fail code", ok ("{\"response\": {\"fail_code\": null}, \"access_token\": \"new\"}"), 200, "new",
          "{\"fail_code\": null}" },
        { "response a string", ok ("{\"response\": \"text\", \"access_token\": \"new\"}"), 200, "new", "\"text\"" },
        { "response an array", ok ("{\"response\": [1, 2], \"access_token\": \"new\"}"), 200, "new", "[1, 2]" },
        { "no token", ok ("{\"response\": 5}"), 200, "", "5" },
        { "html page", ok ("<html>oops</html>"), 2001, "old", "-" },
        { "empty body", ok (""), 2001, "old", "-" },
        { "array reply", ok ("[{\"response\": 1}]"), 2001, "old", "-" },
        { "nesting over 64", ok (("{\"response\": " + deep + "}").toRawUTF8()), 2001, "old", "-" },
        { "nesting 64", ok (("{\"response\": " + nested64 + ", \"access_token\": \"n\"}").toRawUTF8()), 200, "n",
          juce::JSON::toString (juce::JSON::parse (nested64), true) },
        // Strict JSON only: what a lenient parser takes, or reads past, is no reply.
        { "single quotes hide deep nesting", ok (("{\"a\": '\"', \"b\": " + juce::String::repeatedString ("[", 20000) + "}").toRawUTF8()),
          2001, "old", "-" },
        { "single-quoted text", ok ("{\"response\": 'text', \"access_token\": \"n\"}"), 2001, "old", "-" },
        { "cut UTF-8 at the end", bytes ("{\"response\": \"caf\xC3"), 2001, "old", "-" },
        { "cut UTF-8 in a string", bytes ("{\"response\": \"caf\xE2\x82\", \"access_token\": \"n\"}"), 2001, "old", "-" },
        { "bytes after the object", ok ("{\"response\": 1, \"access_token\": \"n\"} {}"), 2001, "old", "-" },
        // The bytes as they came: a zero byte does not end the reply early.
        { "a zero byte, then more", bytes ("{\"response\": 1, \"access_token\": \"n\"}\0{\"x\": [[["sv), 2001, "old", "-" },
        { "a comment", ok ("{\"response\": 1 /* note */}"), 2001, "old", "-" },
        { "a trailing comma", ok ("{\"response\": 1,}"), 2001, "old", "-" },
        { "UTF-8 and white space", bytes ("\n {\"response\": \"Zo\xC3\xAB \\u00e9\", \"access_token\": \"n\"} \r\n"), 200, "n",
          juce::JSON::toString (juce::String (juce::CharPointer_UTF8 ("Zo\xC3\xAB \xC3\xA9")), true) },
        { "too large", tooLarge, 2001, "old", "-" },
        { "cut off", broken, 2001, "old", "-" },
        { "401 page", FakeCloudServer::reply (401, "{\"response\": 1, \"access_token\": \"n\"}"), 401, "old", "-" },
        { "redirect", FakeCloudServer::reply (302, ""), 302, "old", "-" },
        { "no stream", HttpResponse(), 2000, "old", "-" },
    };

    for (const auto& c : cases)
    {
        // A new holder and token for each row, so that a row expecting "untouched" cannot see what
        // an earlier one stored.
        juce::DynamicObject holder;
        juce::String token ("old");
        EXPECT_EQ (evaluateReply (c.response, holder, token), c.status) << c.name;
        EXPECT_EQ (token, c.token) << c.name;
        // A refused reply must not even create the property; comparing JSON text alone would not
        // tell a missing property from a null one.
        if (c.holderJson == "-")
            EXPECT_FALSE (holder.hasProperty ("response")) << c.name;
        else
            EXPECT_EQ (juce::JSON::toString (holder.getProperty ("response"), true), c.holderJson) << c.name;
    }
}

TEST (CloudReply, NestingCountSkipsStrings)
{
    struct Case { const char* json; int limit; bool deeper; };
    // The limit itself is allowed: "[[1]]" has two levels and is not deeper than 2, "[[[1]]]" has
    // three and is. Brackets inside a string do not count, and an escaped quote does not end the
    // string. Objects side by side do not add up, as each closing bracket takes its level off
    // again.
    const Case cases[] = {
        { "[[1]]", 2, false }, { "[[[1]]]", 2, true }, { "{\"a\": \"[[[[[\"}", 1, false },
        { "{\"a\": \"\\\"[[[\"}", 1, false }, { "[{}, {}, {}]", 2, false }, { "", 0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isJsonNestedDeeperThan (c.json, c.limit), c.deeper) << c.json;
}

TEST (CloudSite, EndpointsComeFromSecureBaseAddresses)
{
    struct Case { const char* base; const char* endpoint; const char* mediaPlayer; };
    // Any https base is accepted, but plain http only with a numeric loopback address: 127.x.x.x
    // with four proper parts, or [::1]. A host name is refused, also localhost, and so are a user
    // part before "@", a leading zero as in 0127, an empty port and a port over 65535. A refused
    // base gives an empty endpoint. A slash at the end of the base is not doubled.
    const Case cases[] = {
        { "https://classroom.test", "https://classroom.test/api/v3/index.php", "https://classroom.test/media-player/" },
        { "https://127.0.0.1:8443/", "https://127.0.0.1:8443/api/v3/index.php", "https://127.0.0.1:8443/media-player/" },
        { "https://x.org/base", "https://x.org/base/api/v3/index.php", "https://x.org/media-player/" },
        { "http://127.0.0.1:8760", "http://127.0.0.1:8760/api/v3/index.php", "http://127.0.0.1:8760/media-player/" },
        { "http://127.45.0.9/", "http://127.45.0.9/api/v3/index.php", "http://127.45.0.9/media-player/" },
        { "HTTP://[::1]:9000", "HTTP://[::1]:9000/api/v3/index.php", "HTTP://[::1]:9000/media-player/" },
        { "http://classroom.test", "", "" },
        { "http://localhost:8760", "", "" },
        { "http://10.0.0.1", "", "" },
        { "http://example.org", "", "" },
        { "http://128.0.0.1", "", "" },
        { "http://0127.0.0.1", "", "" },
        { "http://127.0.0.256", "", "" },
        { "http://127.0.0", "", "" },
        { "http://127.0.0.1.example.org", "", "" },
        { "http://127.0.0.1@example.org", "", "" },
        { "http://example.org@127.0.0.1", "", "" },
        { "http://127.0.0.1:", "", "" },
        { "http://127.0.0.1:80x", "", "" },
        { "http://127.0.0.1:99999", "", "" },
        { "http://[::2]:8760", "", "" },
        { "http://[::1]x", "", "" },
        { "http://[::ffff:127.0.0.1]", "", "" },
        { "file:///etc", "", "" },
        { "https://", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (makeApiEndpointUrl (c.base), c.endpoint) << c.base;
        EXPECT_EQ (makeMediaPlayerBaseUrl (makeApiEndpointUrl (c.base)), c.mediaPlayer) << c.base;
    }
}

TEST (CloudSite, SitesWithoutAnAddressOpenNoStream)
{
    SiteRestorer restore;
    ::setenv (cloudUrlVariable, "https://production.test", 1);
    ::setenv (cloudDevUrlVariable, "https://development.test", 1);

    struct Case { int site; const char* endpoint; };
    // Site 1 takes its address from the development variable and site 2 from the production one;
    // the numbers on either side, 0 and 3, have none.
    const Case cases[] = { { 0, "" }, { 1, "https://development.test/api/v3/index.php" },
                           { 2, "https://production.test/api/v3/index.php" }, { 3, "" } };
    for (const auto& c : cases)
    {
        setCurrentSite (c.site);
        EXPECT_TRUE (isCurrentSite (c.site));
        EXPECT_FALSE (isCurrentSite (c.site + 1));
        EXPECT_EQ (getApiEndpointUrl(), c.endpoint) << c.site;

        FakeCloudServer server;
        // An answer is waiting for every site, so where 2000 comes back it is due to the empty
        // address and not to a silent server.
        server.queue (FakeCloudServer::reply (200, "{\"response\": 1, \"access_token\": \"n\"}"));
        juce::DynamicObject holder;
        juce::String token ("kept");
        const int status = postServerRequest (server, getApiEndpointUrl(), encodeRequest ("fetch_media", {}), holder, token);
        // An empty address gives 2000 before anything is sent: no request is recorded, and the
        // queued answer stays unused.
        EXPECT_EQ (status, juce::String (c.endpoint).isEmpty() ? 2000 : 200) << c.site;
        EXPECT_EQ (server.sent().size(), juce::String (c.endpoint).isEmpty() ? 0u : 1u) << c.site;
    }
    ::unsetenv (cloudUrlVariable);
    // The production variable has just been removed while the development one is still set: site 2
    // must not fall back to it. This also shows that the address is read anew at each call, since
    // the same site had one in the loop above.
    setCurrentSite (2);
    EXPECT_EQ (getApiEndpointUrl(), "");
    ::unsetenv (cloudDevUrlVariable);
}

TEST (CloudStatusText, EachStatusHasItsText)
{
    struct Case { int status; const char* text; };
    // Some codes share a text, such as 1100 and 1101. Codes without a text of their own, among
    // them gaps between known ones such as 1407, 1419 and 1421, and also 404 and -1, give "Network
    // failed.".
    const Case cases[] = {
        { 0, "Network is down, check your connection." }, { 200, "Network operation successful." },
        { 401, "User authentication failed, access denied." }, { 403, "Server request rejected by server." },
        { 1000, "URL Post Data missing." }, { 1001, "Unknown server request." },
        { 1100, "Login failed. Check your user id and password." }, { 1101, "Login failed. Check your user id and password." },
        { 1102, "Network failed." }, { 1200, "File for this homework not found on server." },
        { 1201, "File for this homework not found on server." }, { 1202, "Network failed." },
        { 1203, "File downloading failed for unknown reasons." }, { 1300, "Uploading file failed." },
        { 1301, "The file is broken." }, { 1302, "Metadata of the file is broken." },
        { 1303, "Server cannot save the file" }, { 1400, "Grade Report data is incomplete." },
        { 1401, "Assignment associated with this Grade Report not found on server." },
        { 1402, "You have already submitted this assignment before." }, { 1403, "Late submission is not allowed." },
        { 1404, "You cannot submit an assignment in the demo course." },
        { 1405, "You have reached the most uploads the server keeps for this assignment." },
        { 1406, "You have used all the upload space the server keeps for your account." }, { 1407, "Network failed." },
        { 1420, "The server has no room to keep your work now. It stays on this computer: grade it again later to send it." },
        { 1419, "Network failed." }, { 1421, "Network failed." },
        { 2000, "Unable to create a network stream." },
        { 2001, "No response from the network stream." },
        { 2002, "The server refused the request without a valid reason code." }, { 404, "Network failed." },
        { 408, "The connection to the server is too slow to send your work. It stays on this computer and is sent again "
                "with your next upload." },
        { -1, "Network failed." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getNetworkStatusMessage (c.status), c.text) << c.status;
}

TEST (CloudDownload, SignedAddressesGiveWholeDocumentsOrAStatus)
{
    // Builds an answer with the given headers; the rows vary the case of the names, since a length
    // has to be found however its header is written.
    auto withHeaders = [] (int status, const juce::String& body, std::initializer_list<std::pair<const char*, juce::String>> headers)
    {
        juce::StringPairArray h;
        for (const auto& [name, value] : headers)
            h.set (name, value);
        return FakeCloudServer::reply (status, body, h);
    };
    struct Case
    {
        const char* name;
        juce::String address;
        std::vector<HttpResponse> responses;
        int status;
        // Counts every send: the first one, each redirect followed and each repeat. It is 0 where
        // the address is refused before anything goes out.
        size_t requests;
        juce::String document;
    };
    HttpResponse huge = withHeaders (200, "", { { "Content-Length", "999999999999" } });
    huge.tooLarge = true;
    // An answer that broke off after its first bytes (the service cut it to make room), and
    // one cut off at the exchange's deadline.
    HttpResponse broken = withHeaders (200, "Q3", { { "Content-Length", "8" } });
    broken.readFailed = true;
    // The same broken answer, but ended by the deadline. That one is not tried again: its row
    // expects 1203 after a single request, while a plain break is followed by another attempt.
    HttpResponse late = broken;
    late.timedOut = true;
    const auto whole = withHeaders (200, "Q3s1body", { { "Content-Length", "8" } });
    // Four bytes arrive where eight were announced, which counts as broken off like a failed read.
    const auto shortOne = withHeaders (200, "Q3s1", { { "Content-Length", "8" } });
    std::vector<HttpResponse> sixRedirects;
    // Each answer points to a new https address, so only the number of redirects can end the
    // chain.
    for (int i = 0; i < 6; ++i)
        sixRedirects.push_back (withHeaders (302, "", { { "Location", "https://files.test/" + juce::String (i) } }));
    // The first five redirects, then a document of three bytes. Five are followed, which makes six
    // requests; with a sixth redirect in place of the document the download also stops after six
    // requests, with 1203.
    std::vector<HttpResponse> fiveRedirects (sixRedirects.begin(), sixRedirects.begin() + 5);
    fiveRedirects.push_back (withHeaders (200, "doc", { { "content-length", "3" } }));

    // A document counts only if its size equals the announced length. Too few bytes are asked for
    // again, up to three sends in all; too many, or a length that is missing or no number, fail at
    // once with 1203. Other HTTP failures such as 403 keep their status. An https download may
    // only be redirected to https, and one that starts on a loopback address has to stay on
    // loopback: a redirect from there to https elsewhere is refused as well.
    const std::vector<Case> cases = {
        { "whole", "https://files.test/SET/a.vlt?sig=1", { withHeaders (200, "Q3s1body", { { "Content-Length", "8" } }) }, 200, 1, "Q3s1body" },
        { "header case", "https://files.test/a", { withHeaders (200, "ab", { { "content-LENGTH", "2" } }) }, 200, 1, "ab" },
        { "short every time", "https://files.test/a", { shortOne, shortOne, shortOne }, 1203, 3, "" },
        { "short once, then whole", "https://files.test/a", { shortOne, whole }, 200, 2, "Q3s1body" },
        { "broken off twice, then whole", "https://files.test/a", { broken, broken, whole }, 200, 3, "Q3s1body" },
        { "broken off, then refused", "https://files.test/a", { broken, withHeaders (403, "no", {}) }, 403, 2, "" },
        { "cut off at its deadline", "https://files.test/a", { late }, 1203, 1, "" },
        { "long", "https://files.test/a", { withHeaders (200, "Q3s1body", { { "Content-Length", "4" } }) }, 1203, 1, "" },
        { "no length", "https://files.test/a", { withHeaders (200, "Q3s1", {}) }, 1203, 1, "" },
        { "length no number", "https://files.test/a", { withHeaders (200, "Q3s1", { { "Content-Length", "4x" } }) }, 1203, 1, "" },
        { "too large", "https://files.test/a", { huge }, 1203, 1, "" },
        { "expired", "https://files.test/a", { withHeaders (403, "no", {}) }, 403, 1, "" },
        { "not found", "https://files.test/a", { withHeaders (404, "", {}) }, 404, 1, "" },
        { "no stream", "https://files.test/a", {}, 2000, 1, "" },
        { "plain http", "http://files.test/a", {}, 1203, 0, "" },
        { "plain http to a loopback host name", "http://localhost:8760/a", {}, 1203, 0, "" },
        { "plain http to a private address", "http://10.0.0.1/a", {}, 1203, 0, "" },
        { "loopback", "http://127.0.0.1:8760/files/a.vlt?sig=1",
          { withHeaders (200, "Q3s1", { { "Content-Length", "4" } }) }, 200, 1, "Q3s1" },
        { "loopback redirect on loopback", "http://127.0.0.1:8760/a",
          { withHeaders (302, "", { { "Location", "/b" } }), withHeaders (200, "xy", { { "Content-Length", "2" } }) }, 200, 2, "xy" },
        { "loopback redirect to https elsewhere", "http://127.0.0.1:8760/a",
          { withHeaders (302, "", { { "Location", "https://example.org/b" } }) }, 1203, 1, "" },
        { "loopback redirect to http elsewhere", "http://[::1]:8760/a",
          { withHeaders (307, "", { { "Location", "http://example.org/b" } }) }, 1203, 1, "" },
        { "loopback redirect to a host name", "http://127.0.0.1:8760/a",
          { withHeaders (302, "", { { "Location", "http://localhost:8760/b" } }) }, 1203, 1, "" },
        { "https redirect onto loopback", "https://files.test/a",
          { withHeaders (302, "", { { "Location", "http://127.0.0.1:8760/b" } }) }, 1203, 1, "" },
        { "local file", "file:///etc/passwd", {}, 1203, 0, "" },
        { "redirect https", "https://files.test/a",
          { withHeaders (302, "", { { "Location", "/b" } }), withHeaders (200, "xy", { { "Content-Length", "2" } }) }, 200, 2, "xy" },
        { "redirect http", "https://files.test/a", { withHeaders (301, "", { { "Location", "http://files.test/b" } }) }, 1203, 1, "" },
        { "redirect no location", "https://files.test/a", { withHeaders (302, "", {}) }, 1203, 1, "" },
        { "five redirects", "https://files.test/a", fiveRedirects, 200, 6, "doc" },
        { "six redirects", "https://files.test/a", sixRedirects, 1203, 6, "" },
    };

    for (const auto& c : cases)
    {
        // Made inside the loop, so that each row sees only its own pauses.
        PausesKept kept;
        FakeCloudServer server;
        for (const auto& r : c.responses)
            server.queue (r);
        juce::MemoryBlock document;
        EXPECT_EQ (downloadSignedDocument (server, c.address, document), c.status) << c.name;
        EXPECT_EQ (server.sent().size(), c.requests) << c.name;
        // Each download sent again after a broken-off answer waits a pause first; a redirect
        // is followed at once.
        const auto brokenOff = (size_t) std::count_if (c.responses.begin(), c.responses.end(), isBrokenOffDownload);
        // The last send has no repeat after it, so there is at most one pause fewer than requests:
        // three short answers with three requests give two pauses. The test for 0 keeps the
        // unsigned subtraction from wrapping round where nothing was sent.
        const auto resent = std::min (brokenOff, c.requests > 0 ? c.requests - 1 : 0);
        EXPECT_EQ (kept.pauses, std::vector<int> (resent, CloudLimits::busyPauseMs)) << c.name;
        // After a failure the document has to be empty, even where part of it had arrived, as in
        // the rows that answer with "Q3s1" only.
        EXPECT_EQ (document.toString(), c.document) << c.name;
        for (const auto& request : server.sent())
        {
            EXPECT_FALSE (request.post) << c.name;
            // Checked for every recorded request, so that redirect targets have to meet the same
            // rule as the first address, and the next check that the scheme does not change on the
            // way.
            EXPECT_TRUE (isAcceptedServiceAddress (request.address)) << c.name << ": " << request.address;
            EXPECT_EQ (request.address.startsWith ("https://"), c.address.startsWith ("https://")) << c.name;
            EXPECT_EQ (request.timeoutMs, 20000) << c.name;
        }
    }
    // Relative redirects: "/b/c.vlt" replaces the whole path and drops the old query but keeps
    // host and port 8443; "d.vlt?x=1" is then taken relative to the folder /b/ of that second
    // address, not of the first.
    FakeCloudServer server;
    server.queue (withHeaders (302, "", { { "Location", "/b/c.vlt" } }));
    server.queue (withHeaders (302, "", { { "Location", "d.vlt?x=1" } }));
    // An announced length of 0 with no bytes is a whole document, so the status is 200 and not a
    // broken-off answer.
    server.queue (withHeaders (200, "", { { "Content-Length", "0" } }));
    juce::MemoryBlock document;
    EXPECT_EQ (downloadSignedDocument (server, "https://files.test:8443/a/b?s", document), 200);
    ASSERT_EQ (server.sent().size(), 3u);
    EXPECT_EQ (server.sent()[1].address, "https://files.test:8443/b/c.vlt");
    EXPECT_EQ (server.sent()[2].address, "https://files.test:8443/b/d.vlt?x=1");
}

TEST (CloudUpload, TheTokenGoesBeforeTheFileAsItsOwnPart)
{
    juce::MemoryBlock content ("Q3s1", 4);
    // The line break inside the token is taken out, "tok\r\nen" goes as "token"; left in, it would
    // break up the part, as line breaks separate headers, values and boundaries here. The fixed
    // boundary "B" makes the whole body comparable, down to the closing "--B--".
    const auto body = makeFileUploadBody ("c_s_d_u.vlt", content, "B", "tok\r\nen").body.toString();
    EXPECT_EQ (body, juce::String ("--B\r\nContent-Disposition: form-data; name=\"access_token\"\r\n\r\ntoken\r\n"
                                   "--B\r\nContent-Disposition: form-data; name=\"file_object\"; filename=\"c_s_d_u.vlt\"\r\n"
                                   "Content-Type: application/octet-stream\r\n\r\nQ3s1\r\n--B--\r\n"));
}

TEST (CloudUpload, OneFilePartWithoutTokenOrVersion)
{
    juce::TemporaryFile temp ("upload.vlt");
    // The temporary file only lends its folder. The upload needs a known name, because that name
    // appears in the body; this sibling is not covered by the temporary file's own clean-up, so
    // the test deletes it at the end.
    const juce::File file = temp.getFile().getSiblingFile ("course_set_doc_1234.vlt");
    ASSERT_TRUE (file.replaceWithText ("Q3s1\x01payload"));

    struct Case { HttpResponse response; int status; };
    // Replies to an upload are judged like those to a request: a fail code of 200 in any form
    // becomes 2002, text that is not JSON gives 2001, an HTTP failure keeps its number, and no
    // connection gives 2000.
    const Case cases[] = {
        { FakeCloudServer::reply (200, "{\"response\": {\"ok\": 1}, \"access_token\": \"t\"}"), 200 },
        { FakeCloudServer::reply (200, "{\"response\": {\"fail_code\": \"1303\"}}"), 1303 },
        { FakeCloudServer::reply (200, "{\"response\": {\"fail_code\": \"+200\"}}"), 2002 },
        { FakeCloudServer::reply (200, "{\"response\": {\"fail_code\": 200}}"), 2002 },
        { FakeCloudServer::reply (200, "not json"), 2001 },
        { FakeCloudServer::reply (413, ""), 413 },
        { HttpResponse(), 2000 },
    };
    for (const auto& c : cases)
    {
        FakeCloudServer server;
        server.queue (c.response);
        EXPECT_EQ (uploadDocumentFile (server, "https://classroom.test/api/v3/index.php", file), c.status);
        ASSERT_EQ (server.sent().size(), 1u);
        // The copy keeps the recorded request alive for the reference taken from it.
        const auto all = server.sent();
        const auto& sent = all[0];
        EXPECT_TRUE (sent.post);
        EXPECT_TRUE (sent.contentType.startsWith ("multipart/form-data; boundary="));
        // The boundary is read from the header and then looked for in the body, since both have to
        // agree for a server to find the parts.
        const auto boundary = sent.contentType.fromFirstOccurrenceOf ("boundary=", false, false);
        const auto body = sent.body.toString();
        EXPECT_TRUE (body.startsWith ("--" + boundary + "\r\n"));
        // The byte 0x01 has to arrive as it is: the file part is sent raw, without Base64 or
        // percent escapes.
        EXPECT_TRUE (body.contains ("Content-Disposition: form-data; name=\"file_object\"; filename=\"course_set_doc_1234.vlt\"\r\n"
                                    "Content-Type: application/octet-stream\r\n\r\nQ3s1\x01payload\r\n--" + boundary + "--\r\n"));
        // No token was passed to the call, so there must be no token part at all, not even an
        // empty one.
        EXPECT_FALSE (body.contains ("access_token"));
        EXPECT_FALSE (body.contains ("app_version"));
    }
    FakeCloudServer server;
    // A file that does not exist gives 1300 and an empty address 2000; both are found before
    // anything is sent, so the server records no request.
    EXPECT_EQ (uploadDocumentFile (server, "https://classroom.test/api/v3/index.php", file.getSiblingFile ("missing.vlt")), 1300);
    EXPECT_EQ (uploadDocumentFile (server, "", file), 2000);
    EXPECT_TRUE (server.sent().empty());
    file.deleteFile();
}

// An answer of 503 (every slot of the service taken for a while) is sent again after a pause,
// a few times, by every kind of exchange: the pause is the answer's "Retry-After" in whole
// seconds (cut to the longest), else a second; any other answer, and no connection at all,
// is the result at once. The pauses are the test's clock: nothing sleeps.
TEST (CloudBusy, A503IsSentAgainAfterItsPauseAFewTimes)
{
    // An empty argument leaves the header out altogether. The page in the body is no JSON, so the
    // status has to be judged before the body.
    const auto busy = [] (const char* retryAfter)
    {
        juce::StringPairArray headers (false);
        if (*retryAfter != 0)
            headers.set ("Retry-After", retryAfter);
        return FakeCloudServer::reply (503, "<html>too many requests at once</html>", headers);
    };
    juce::TemporaryFile temp ("busy.vlt");
    const juce::File file = temp.getFile().getSiblingFile ("course_set_doc_busy.vlt");
    ASSERT_TRUE (file.replaceWithText ("Q3s1 busy"));
    const juce::String endpoint ("https://classroom.test/api/v3/index.php");

    // One way of talking to the service: the answer that lets it succeed, and a call that sends it
    // through the given transport and returns its status. The calls keep references to the
    // endpoint and the file above, so both have to outlive the table.
    struct Kind
    {
        const char* name;
        std::function<HttpResponse()> answer;
        std::function<int (HttpTransport&)> send;
    };
    const Kind kinds[] = {
        { "request", [] { return FakeCloudServer::reply (200, "{\"response\": {\"courses\": []}, \"access_token\": \"n\"}"); },
          [&] (HttpTransport& t)
          {
              juce::DynamicObject holder;
              juce::String token ("k");
              return postServerRequest (t, endpoint, encodeRequest ("fetch_courses", {}), holder, token);
          } },
        { "upload", [] { return FakeCloudServer::reply (200, "{\"response\": {\"stored\": true}}"); },
          [&] (HttpTransport& t) { return uploadDocumentFile (t, endpoint, file, "k"); } },
        { "download",
          []
          {
              juce::StringPairArray headers (false);
              headers.set ("Content-Length", "4");
              return FakeCloudServer::reply (200, "Q3s1", headers);
          },
          [] (HttpTransport& t)
          {
              juce::MemoryBlock document;
              return downloadSignedDocument (t, "https://classroom.test/files/S1/a.vlt?sig=1", document);
          } },
    };
    struct Case
    {
        const char* name;
        std::vector<HttpResponse> before;   // the answers before the kind's own
        bool answered;                      // whether the kind's own answer comes last
        int status;
        std::vector<int> pauses;
    };
    // A whole number is taken as seconds: "2" waits 2000 ms, "120" is cut to 10000, and "0" still
    // counts as a pause, of 0 ms. A date is no whole number and gets the 1000 ms of a missing
    // header. When every answer is busy there are five sends with four pauses between them, and
    // the fifth 503 is the result.
    const Case cases[] = {
        { "503 with Retry-After 2", { busy ("2") }, true, 200, { 2000 } },
        { "503 twice without Retry-After", { busy (""), busy ("") }, true, 200, { 1000, 1000 } },
        { "Retry-After beyond the longest pause", { busy ("120") }, true, 200, { 10000 } },
        { "Retry-After as a date", { busy ("Wed, 21 Oct 2026 07:28:00 GMT") }, true, 200, { 1000 } },
        { "Retry-After 0", { busy ("0") }, true, 200, { 0 } },
        { "busy every time", { busy ("1"), busy ("1"), busy ("1"), busy ("1"), busy ("1") }, false, 503,
          { 1000, 1000, 1000, 1000 } },
        { "another failure", { FakeCloudServer::reply (500, "<html>broken</html>") }, false, 500, {} },
        { "no connection", { HttpResponse() }, false, 2000, {} },
    };
    for (const auto& kind : kinds)
    {
        for (const auto& c : cases)
        {
            // Kinds and cases are combined, so a failure needs both names to be found.
            SCOPED_TRACE (juce::String (kind.name) + ": " + c.name);
            PausesKept kept;
            FakeCloudServer server;
            for (const auto& r : c.before)
                server.queue (r);
            // Queued after the busy answers, so it is reached only if the exchange is sent again
            // often enough.
            if (c.answered)
                server.queue (kind.answer());
            EXPECT_EQ (kind.send (server), c.status);
            EXPECT_EQ (kept.pauses, c.pauses);
            const auto sent = server.sent();
            // The number of sends equals the number of answers queued, so an exchange neither
            // gives up early nor goes on after its final answer.
            ASSERT_EQ (sent.size(), c.before.size() + (c.answered ? 1u : 0u));
            // Each send is the same request again.
            for (const auto& again : sent)
            {
                // For an upload this includes the boundary, which is part of the body and has to
                // stay the same from one send to the next.
                EXPECT_EQ (again.address, sent.front().address);
                EXPECT_TRUE (again.body == sent.front().body);
            }
        }
    }
    file.deleteFile();
}
