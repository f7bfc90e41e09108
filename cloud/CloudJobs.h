#pragma once

#include "cloud/NetworkManager.h"

// A job of the cloud client. It copies the shared access token and the manager's session
// when made. Its completion writes the token copy back and stores its results only while
// the session is still the same; a job that outlived a sign-out or another sign-in only
// ends the browser's fetching marks (stale()).
class CloudJob : public AsyncCallbacks
{
public:
    explicit CloudJob (NetworkManager& m) : manager (m), token (getAccessToken()), session (m.getSession()) {}

    void completion() final;

    int getStatus() const noexcept { return status; }

protected:
    virtual void finish() = 0;
    virtual void stale() {}

    NetworkManager& manager;
    juce::String token;
    juce::uint64 session;
    int status = 0;
};

// Authenticates and loads the user record, the notification, the media collections and the
// courses in one job.
class AsyncUserLogin : public CloudJob
{
public:
    AsyncUserLogin (NetworkManager& m, const juce::String& email, const juce::String& password);

    void work() override;

protected:
    void finish() override;

private:
    juce::String email, password;
    juce::var user, notification, media, courses;
};

// One level of course content: one request, and on any failure one re-authentication and
// a second attempt.
class AsyncFetchCourseLevel : public CloudJob
{
public:
    AsyncFetchCourseLevel (NetworkManager& m, const juce::String& function, RequestArguments arguments,
                           const juce::String& member);

    void work() override;

protected:
    // The reply's array (empty when the member is missing or is no array).
    const juce::Array<juce::var>& getItems() const noexcept { return items; }

private:
    int attempt();

    juce::String function;
    RequestArguments arguments;
    juce::Identifier member;
    juce::Array<juce::var> items;
};

class AsyncFetchListOfAssignmentSets : public AsyncFetchCourseLevel
{
public:
    AsyncFetchListOfAssignmentSets (NetworkManager& m, const juce::String& courseUuid, const juce::String& userCourseRole);

protected:
    void finish() override;
    void stale() override;

private:
    juce::String courseUuid;
};

class AsyncFetchListOfAssignments : public AsyncFetchCourseLevel
{
public:
    AsyncFetchListOfAssignments (NetworkManager& m, const juce::String& courseUuid, const juce::String& setKey,
                                 const juce::String& userCourseRole);

protected:
    void finish() override;
    void stale() override;

private:
    juce::String courseUuid, setKey;
};

class AsyncFetchListOfRecords : public AsyncFetchCourseLevel
{
public:
    AsyncFetchListOfRecords (NetworkManager& m, const juce::String& courseUuid, const juce::String& setKey,
                             const juce::String& docKey, const juce::String& userCourseRole);

protected:
    void finish() override;
    void stale() override;

private:
    AssignmentInstanceKey key;
};

// Downloads an assignment (instance id empty) or a graded submission, opens it in the editor
// and ties it to its course and assignment records.
class AsyncFetchAssignmentDocument : public CloudJob
{
public:
    AsyncFetchAssignmentDocument (NetworkManager& m, const juce::String& courseUuid, const juce::String& setKey,
                                  const juce::String& docKey, const juce::String& instanceId);

    void work() override;

    // The address requests, the second one after a re-authentication (retry set).
    int getSignedUrlOfNewDocument (const juce::String& courseUuid, const juce::String& setKey,
                                   const juce::String& docKey, bool retry);
    int getSignedUrlOfSubmittedDocument (const juce::String& courseUuid, const juce::String& setKey,
                                         const juce::String& docKey, const juce::String& instanceId, bool retry);

    // The decoded name between the first set key + "/" and the first ".vlt?" after it,
    // ".vlt" included; empty when either is missing.
    static juce::String fileNameFromUrl (const juce::String& address, const juce::String& setKey);
    // The assignment's "filename" with "_graded" before its first ".vlt" (before the whole
    // name without one).
    static juce::String gradedFileName (const juce::ValueTree& assignment);
    // The name itself when it is a plain file name, else the document key + ".vlt".
    static juce::String plainDocumentName (const juce::String& name, const juce::String& docKey);
    // Whether course uuid, set key and document key can name a cache file together: none
    // empty, "." or "..", or holding "_", and the name stays in its folder.
    static bool keysNameACacheFile (const AssignmentInstanceKey& key);

    const juce::String& getSignedAddress() const noexcept { return signedAddress; }

protected:
    void finish() override;
    void stale() override;

private:
    int getSignedUrl (const juce::String& function, const RequestArguments& arguments, bool retry);
    bool openAndShow (juce::InputStream& stream, const juce::String& name, bool downloaded,
                      const AssignmentInstanceKey& key, const juce::ValueTree& course, const juce::ValueTree& assignment);

    juce::String courseUuid, setKey, docKey, instanceId;
    juce::String signedAddress;
    juce::MemoryBlock documentBytes;
};
