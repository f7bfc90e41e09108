#pragma once

#include "cloud/CloudTestSupport.h"
#include "cloud/NetworkManager.h"
#include "document/DocumentServices.h"
#include "document/ManagerTestSupport.h"

#include <memory>

namespace cloudtest
{
// Keeps the process's access token and gives it back at the end.
struct SavedAccessToken
{
    juce::String saved = getAccessToken();
    ~SavedAccessToken() { setAccessToken (saved); }
};

// Jobs held until the test runs them: their work, then their completions, in launch order;
// a test can do something between the two.
struct HeldJobs : JobLauncher
{
    void launchJob (std::unique_ptr<AsyncCallbacks> job) override { jobs.push_back (std::move (job)); }
    size_t size() const { return jobs.size(); }

    // Runs the work of the held jobs not worked yet.
    void workAll()
    {
        for (; worked < jobs.size(); ++worked)
            jobs[worked]->work();
    }

    // Works what is not worked yet, then completes every held job.
    void completeAll()
    {
        for (auto& job : workAndKeep())
            job->completion();
    }

    // Works what is not worked yet and hands the jobs over, their completions to come later.
    std::vector<std::unique_ptr<AsyncCallbacks>> workAndKeep()
    {
        workAll();
        auto taken = std::move (jobs);
        jobs.clear();
        worked = 0;
        return taken;
    }

    std::vector<std::unique_ptr<AsyncCallbacks>> jobs;
    size_t worked = 0;
};

// What a cloud client in a test stands on: a document manager over fakes, a fake shell and a
// temporary data folder; the access token comes back at the end.
struct CloudClientParts
{
    // Makes the documents, fills in the shell, the data folder and the documents of the
    // services, and ties the client made from them to the documents.
    std::unique_ptr<NetworkManager> makeClient (NetworkManager::Services s)
    {
        docServices = fakes.services();
        docServices.manager = nullptr;
        documents = std::make_unique<DocumentManager> (shell, docServices);
        s.shell = &shell;
        s.applicationDataFolder = [this] { return temp.folder; };
        s.documents = documents.get();
        auto client = std::make_unique<NetworkManager> (s);
        documents->setCloudClient (client.get(), client->getUserData());
        return client;
    }

    // Closes the documents and unties the client (before the client goes).
    void releaseClient()
    {
        if (documents == nullptr)
            return;
        documents->closeAllDocuments();
        documents->setCloudClient (nullptr, {});
    }

    SavedAccessToken token;
    mgrtest::FakeShell shell;
    mgrtest::TempFolder temp;
    doctest::Fakes fakes;
    DocumentServices docServices;
    std::unique_ptr<DocumentManager> documents;
};

// An answer of the service: "response" (JSON) and the next token.
inline HttpResponse reply (const juce::String& response, const juce::String& token = "k")
{
    return FakeCloudServer::reply (200, "{\"response\": " + response + ", \"access_token\": \"" + token + "\"}");
}

// The request a body carries: its JSON (when it has "post_data"), and the token field.
struct SentRequest
{
    juce::var json;
    bool hasJson = false;
    juce::String token;
    bool hasToken = false;
};

inline SentRequest decodeRequest (const HttpRequest& request)
{
    SentRequest sent;
    for (const auto& field : juce::StringArray::fromTokens (request.body.toString(), "&", ""))
    {
        const auto name = field.upToFirstOccurrenceOf ("=", false, false);
        const auto value = juce::URL::removeEscapeChars (field.fromFirstOccurrenceOf ("=", false, false));
        if (name == "post_data")
        {
            juce::MemoryOutputStream out;
            juce::Base64::convertFromBase64 (out, value);
            sent.json = juce::JSON::parse (out.toUTF8());
            sent.hasJson = true;
        }
        else if (name == "access_token")
        {
            sent.token = value;
            sent.hasToken = true;
        }
    }
    return sent;
}

// The function a request calls.
inline juce::String functionOf (const HttpRequest& request)
{
    return decodeRequest (request).json["function"].toString();
}
} // namespace cloudtest
