// The browser's child process: this program started by the framework with a flag of its
// own, which runs webkit2gtk for the player in the parent.
//
// The framework's child loads every address its parent sends with the engine's plain
// "load this address" call and drops the extra request headers the parent sent along (the
// Referer that video services need). So before the framework's child starts, this process
// puts itself between the parent and the child's command pipe:
//  - a relay thread reads the parent's commands and passes each one on, in order, to a pipe
//    the child reads instead; a navigation with headers is passed on as a navigation to a
//    placeholder address that names the request it stands for;
//  - a handler on the engine's view, connected before the framework's own, turns down the
//    navigation to a placeholder and loads the real request with its headers in its place,
//    unless a later command has superseded it. The framework's child then sees the real
//    navigation as any other and asks the parent about it as usual;
//  - a load that a later navigation cancelled is not reported as a failure (the framework's
//    parent would show it as a text page in place of the later navigation);
//  - when the parent's end of the pipe closes without a word, the child ends (the
//    framework's child would read the ended pipe for ever).
// The engine is reached through the same library the framework opens; when anything of it
// is missing the child runs as the framework made it, without headers.

#include "playback/DescriptorIo.h"
#include "playback/WebPlayer.h"

#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace juce
{
// The framework's entry point of its browser child (its application main calls it too).
int juce_gtkWebkitMain (int argc, const char* argv[]);
} // namespace juce

namespace webplayerchild
{
constexpr const char* childFlag = "--juce-gtkwebkitfork-child";
// The scheme of the placeholder addresses; no page ever loads one.
constexpr const char* placeholderScheme = "veltrana-request:";

// The engine's functions this process calls, from the library the framework opens.
struct Engine
{
    decltype (&::webkit_web_view_get_type) webViewType = nullptr;
    decltype (&::g_type_class_ref) classRef = nullptr;
    decltype (&::g_signal_lookup) signalLookup = nullptr;
    decltype (&::g_signal_add_emission_hook) addEmissionHook = nullptr;
    decltype (&::g_type_check_instance_is_a) instanceIsA = nullptr;
    decltype (&::g_value_get_object) valueObject = nullptr;
    decltype (&::g_signal_connect_data) connect = nullptr;
    decltype (&::g_object_get_data) getData = nullptr;
    decltype (&::g_object_set_data) setData = nullptr;
    decltype (&::g_object_unref) unref = nullptr;
    decltype (&::webkit_navigation_policy_decision_get_navigation_action) decisionAction = nullptr;
    decltype (&::webkit_navigation_action_get_request) actionRequest = nullptr;
    decltype (&::webkit_uri_request_get_uri) requestUri = nullptr;
    decltype (&::webkit_uri_request_new) newRequest = nullptr;
    decltype (&::webkit_uri_request_get_http_headers) requestHeaders = nullptr;
    decltype (&::soup_message_headers_append) appendHeader = nullptr;
    decltype (&::webkit_web_view_load_request) loadRequest = nullptr;
    decltype (&::webkit_policy_decision_ignore) ignore = nullptr;
    decltype (&::webkit_network_error_quark) networkError = nullptr;
    decltype (&::webkit_policy_error_quark) policyError = nullptr;

    bool load()
    {
        void* library = nullptr;
        for (const char* name : { "libwebkit2gtk-4.0.so", "libwebkit2gtk-4.0.so.37" })
            if ((library = ::dlopen (name, RTLD_LAZY | RTLD_LOCAL)) != nullptr)
                break;
        if (library == nullptr)
            return false;
        bool all = true;
        auto find = [&] (auto& function, const char* symbol)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (::dlsym (library, symbol));
            all = all && function != nullptr;
        };
        find (webViewType, "webkit_web_view_get_type");
        find (classRef, "g_type_class_ref");
        find (signalLookup, "g_signal_lookup");
        find (addEmissionHook, "g_signal_add_emission_hook");
        find (instanceIsA, "g_type_check_instance_is_a");
        find (valueObject, "g_value_get_object");
        find (connect, "g_signal_connect_data");
        find (getData, "g_object_get_data");
        find (setData, "g_object_set_data");
        find (unref, "g_object_unref");
        find (decisionAction, "webkit_navigation_policy_decision_get_navigation_action");
        find (actionRequest, "webkit_navigation_action_get_request");
        find (requestUri, "webkit_uri_request_get_uri");
        find (newRequest, "webkit_uri_request_new");
        find (requestHeaders, "webkit_uri_request_get_http_headers");
        find (appendHeader, "soup_message_headers_append");
        find (loadRequest, "webkit_web_view_load_request");
        find (ignore, "webkit_policy_decision_ignore");
        find (networkError, "webkit_network_error_quark");
        find (policyError, "webkit_policy_error_quark");
        return all;
    }
};

// A navigation the parent asked for with headers.
struct HeaderedRequest
{
    std::string address;
    std::vector<std::pair<std::string, std::string>> headers;
};

// What the relay thread and the engine's thread share; made once and never deleted (the
// relay thread may still wait for the parent when the process ends).
struct Relay
{
    Engine engine;
    std::mutex lock;
    // The number of commands passed on that change what the view shows (every command but
    // the answers to the child's questions); a placeholder counts only while it is the last.
    unsigned long long commands = 0;
    std::map<unsigned long long, HeaderedRequest> requests;
};

Relay& relay()
{
    static auto* shared = new Relay();
    return *shared;
}

// "Name: value" into its two parts; nothing for a text without a name.
std::optional<std::pair<std::string, std::string>> splitHeader (const juce::String& line)
{
    if (! line.containsChar (':'))
        return std::nullopt;
    const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
    if (name.isEmpty() || name.containsAnyOf (" \t\r\n"))
        return std::nullopt;
    const auto value = line.fromFirstOccurrenceOf (":", false, false).trim().removeCharacters ("\r\n");
    return std::make_pair (name.toStdString(), value.toStdString());
}

//==============================================================================
// The engine's side (the child's main thread).

gboolean onDecidePolicy (WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto& r = relay();
    auto& e = r.engine;
    auto* action = e.decisionAction (reinterpret_cast<WebKitNavigationPolicyDecision*> (decision));
    auto* request = action != nullptr ? e.actionRequest (action) : nullptr;
    const char* uri = request != nullptr ? e.requestUri (request) : nullptr;
    const std::string address = uri != nullptr ? uri : "";
    if (address.rfind (placeholderScheme, 0) != 0)
        return FALSE;

    // The placeholder itself never loads, and the framework never hears of it.
    e.ignore (decision);
    const auto number = std::strtoull (address.c_str() + std::strlen (placeholderScheme), nullptr, 10);
    std::optional<HeaderedRequest> wanted;
    {
        std::lock_guard<std::mutex> guard (r.lock);
        if (const auto found = r.requests.find (number); found != r.requests.end() && number == r.commands)
            wanted = found->second;
        r.requests.erase (r.requests.begin(), r.requests.upper_bound (number));
    }
    if (! wanted)
        return TRUE;
    auto* real = e.newRequest (wanted->address.c_str());
    if (auto* headers = e.requestHeaders (real))
        for (const auto& [name, value] : wanted->headers)
            e.appendHeader (headers, name.c_str(), value.c_str());
    e.loadRequest (view, real);
    e.unref (real);
    return TRUE;
}

// A load that another navigation has replaced ends as cancelled or interrupted (the turned
// down placeholder among them): no failure of the page, and the framework would show it as
// a text page of its own in place of the navigation that replaced it. Other failures go on.
gboolean onLoadFailed (WebKitWebView*, WebKitLoadEvent, gchar* failingAddress, GError* error, gpointer)
{
    auto& e = relay().engine;
    const bool placeholder = failingAddress != nullptr
                             && std::strncmp (failingAddress, placeholderScheme, std::strlen (placeholderScheme)) == 0;
    const bool replaced = error != nullptr
                          && ((error->domain == e.networkError() && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
                              || (error->domain == e.policyError()
                                  && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE));
    return placeholder || replaced ? TRUE : FALSE;
}

// Connects the handler to each web view as it is put into its window, which happens before
// the framework connects its own handler.
gboolean onParentSet (GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    auto& e = relay().engine;
    if (count == 0)
        return TRUE;
    auto* instance = static_cast<GObject*> (e.valueObject (&values[0]));
    static constexpr const char* connected = "veltrana-headers-connected";
    if (instance != nullptr && e.instanceIsA (reinterpret_cast<GTypeInstance*> (instance), e.webViewType())
        && e.getData (instance, connected) == nullptr)
    {
        e.connect (instance, "decide-policy", reinterpret_cast<GCallback> (&onDecidePolicy), nullptr, nullptr,
                   static_cast<GConnectFlags> (0));
        e.connect (instance, "load-failed", reinterpret_cast<GCallback> (&onLoadFailed), nullptr, nullptr,
                   static_cast<GConnectFlags> (0));
        e.setData (instance, connected, instance);
    }
    return TRUE;
}

//==============================================================================
// The relay (a thread of its own).

using descriptorio::readFully;
using descriptorio::writeFully;

// The JSON text of a command as the framework's child is to get it: as the parent sent it,
// but a navigation with headers becomes a navigation to its placeholder.
std::string passOn (const std::string& command)
{
    auto parsed = juce::JSON::fromString (juce::String::fromUTF8 (command.data(), (int) command.size()));
    const auto name = parsed.getProperty ("cmd", {}).toString();
    if (name.isEmpty() || name == "decision")
        return command;
    auto& r = relay();
    std::lock_guard<std::mutex> guard (r.lock);
    const auto number = ++r.commands;
    const auto params = parsed.getProperty ("params", {});
    const auto* headers = params.getProperty ("headers", {}).getArray();
    if (name != "goToURL" || headers == nullptr || headers->isEmpty() || params.getDynamicObject() == nullptr)
        return command;
    HeaderedRequest request { params.getProperty ("url", {}).toString().toStdString(), {} };
    for (const auto& header : *headers)
        if (const auto parts = splitHeader (header.toString()))
            request.headers.push_back (*parts);
    if (request.headers.empty() || request.address.empty())
        return command;
    r.requests[number] = std::move (request);
    params.getDynamicObject()->setProperty ("url", juce::String (placeholderScheme) + juce::String (number));
    return juce::JSON::toString (parsed, true).toStdString();
}

// Passes the parent's commands on, each as its length and its text. A command is a few
// hundred bytes; a length beyond any command means the pipe no longer holds commands.
void runRelay (int fromParent, int toChild)
{
    constexpr std::size_t longestCommand = 16 << 20;
    for (;;)
    {
        std::size_t length = 0;
        std::string command;
        bool read = readFully (fromParent, &length, sizeof (length)) && length <= longestCommand;
        if (read)
        {
            command.resize (length);
            read = readFully (fromParent, command.data(), length);
        }
        if (! read)
            // The parent has gone (or talks no more): so does its child.
            ::_exit (0);
        const auto passed = passOn (command);
        const auto passedLength = passed.size();
        if (! writeFully (toChild, &passedLength, sizeof (passedLength)) || ! writeFully (toChild, passed.data(), passed.size()))
            ::_exit (0);
    }
}

// Sets up the relay and the engine's handler; the descriptor the framework's child is to
// read its commands from, or nothing when the child is to run as the framework made it.
std::optional<int> startRelay (int fromParent)
{
    auto& e = relay().engine;
    if (fromParent < 0 || ! e.load())
        return std::nullopt;
    const auto viewType = e.webViewType();
    e.classRef (viewType);
    const auto parentSet = e.signalLookup ("parent-set", viewType);
    if (parentSet == 0)
        return std::nullopt;
    int pipe[2];
    if (::pipe2 (pipe, O_CLOEXEC) != 0)
        return std::nullopt;
    e.addEmissionHook (parentSet, 0, &onParentSet, nullptr, nullptr);
    std::thread (runRelay, fromParent, pipe[1]).detach();
    return pipe[0];
}
} // namespace webplayerchild

bool isWebBrowserChildProcess (int argc, const char* const* argv)
{
    using namespace webplayerchild;
    return argc >= 2 && argv[1] != nullptr && std::strcmp (argv[1], childFlag) == 0;
}

void runWebBrowserChildProcess (int argc, const char* const* argv)
{
    using namespace webplayerchild;
    protectWebBrowserChildProcess();
    // The framework's arguments: the flag, the pipe from the parent, the pipe to it, and
    // perhaps the user agent.
    std::vector<std::string> arguments (argv, argv + argc);
    if (argc >= 4)
        if (const auto relayed = startRelay (std::atoi (argv[2])))
            arguments[2] = std::to_string (*relayed);
    std::vector<const char*> pointers;
    for (const auto& argument : arguments)
        pointers.push_back (argument.c_str());
    pointers.push_back (nullptr);
    const int code = juce::juce_gtkWebkitMain (argc, pointers.data());
    // The relay thread may still be reading from the parent (which asks a child that has
    // quit to quit once more): the process ends without tearing down what it may use.
    std::fflush (nullptr);
    ::_exit (code);
}
