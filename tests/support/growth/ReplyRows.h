#pragma once

// Growth rows (support/GrowthCase.h) of the classroom service's replies stored into the
// user's course tree as a fetch's completion stores them, on the message thread: n and 8n
// grade records of one assignment, assignments of one set, assignment sets of one course, and
// courses; and the replies at sign-in, stored as signing in stores them: the user of n roles,
// the course list again at a second sign-in, the media reply of n entries that name one
// collection and of n collections.

#include "cloud/NetworkManager.h"
#include "primitives/StrictJson.h"
#include "support/GrowthCase.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// A reply's list: [{"<key>":"k-<i>", ...extra}, ...]
inline growth::Bytes replyListOf (std::uint64_t count, const std::string& key, const std::string& extra)
{
    std::string text = "[";
    text.reserve (count * (key.size() + extra.size() + 24) + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"" : "{\"") + key + "\":\"k-" + std::to_string (i) + "\"" + extra + "}";
    text += "]";
    return growth::bytesOf (text);
}

// The reply read as the service's replies are read (ending the process when it is no JSON).
inline juce::var replyOf (const growth::Bytes& bytes)
{
    juce::var reply;
    if (parseStrictJson (bytes.data(), bytes.size(), reply).failed())
        _exit (1);
    return reply;
}

// The reply's list read, then stored whole, as the fetch's completion stores it.
template <typename Store>
void storeReplyList (const growth::Bytes& bytes, Store&& store)
{
    const auto list = replyOf (bytes);
    if (! list.isArray())
        _exit (1);
    NetworkManager manager ({});
    store (manager, *list.getArray());
    growth::keep (manager.getUserCourses().getNumChildren());
}

// The media reply: `entries` entries {"collectionName": ..., "files": [{"mediaID", "title"}]},
// each naming the collection "Videos", or each a collection of its own.
inline growth::Bytes mediaReplyOf (std::uint64_t entries, bool oneCollection)
{
    std::string text = "[";
    for (std::uint64_t i = 0; i < entries; ++i)
        text += std::string (i > 0 ? "," : "") + "{\"collectionName\":\"" + (oneCollection ? "Videos" : "c-" + std::to_string (i))
                + "\",\"files\":[{\"mediaID\":\"m-" + std::to_string (i) + "\",\"title\":\"Cadences\"}]}";
    return growth::bytesOf (text + "]");
}

// As the sign-in's completion stores the media reply: the collections it no longer names
// removed, then the reply stored.
inline void storeMediaAtSignIn (const growth::Bytes& bytes)
{
    const auto media = replyOf (bytes);
    if (! media.isArray())
        _exit (1);
    NetworkManager manager ({});
    manager.removeOrphanedMediaCollections (media);
    manager.storeMedia (media);
    growth::keep (manager.getUserMedia().getNumChildren());
}

// The course list stored as signing in stores it, twice (a second sign-in finds every course
// stored by the first): the courses it no longer names removed, then the list stored.
inline void signInTwice (const growth::Bytes& bytes)
{
    const auto courses = replyOf (bytes);
    if (! courses.isArray())
        _exit (1);
    NetworkManager manager ({});
    for (int signIn = 0; signIn < 2; ++signIn)
    {
        manager.removeOrphanedCourses (courses);
        manager.storeCourses (*courses.getArray());
    }
    growth::keep (manager.getUserCourses().getNumChildren());
}

// The user reply: {"uuid", "mail", "first_name", "roles": ["7", "6", ...]} of `roles` roles.
inline growth::Bytes userOfRoles (std::uint64_t roles)
{
    std::string text = "{\"uuid\":\"u-1\",\"mail\":\"a@b.org\",\"first_name\":\"Ada\",\"roles\":[";
    for (std::uint64_t i = 0; i < roles; ++i)
        text += std::string (i > 0 ? "," : "") + (i % 2 == 0 ? "\"7\"" : "\"6\"");
    return growth::bytesOf (text + "]}");
}

inline void storeUserAtSignIn (const growth::Bytes& bytes)
{
    NetworkManager manager ({});
    manager.storeUser (replyOf (bytes));
    growth::keep (manager.getUserData().getNumProperties());
}

inline std::vector<growth::Case> replyRows()
{
    using List = juce::Array<juce::var>;
    return {
        { "cloud_records_of_one_assignment", 500,
          [] (std::uint64_t n)
          { return replyListOf (n, "instanceid", ",\"lettergrade\":\"B\",\"percentcorrect\":\"86\",\"pointsachieved\":\"43\""); },
          [] (const growth::Bytes& b)
          {
              storeReplyList (b, [] (NetworkManager& m, const List& records)
                              { m.storeGradeRecords (records, "course-1", "set-1", "doc-1"); });
          } },
        { "cloud_assignments_of_one_set", 500,
          [] (std::uint64_t n) { return replyListOf (n, "doc_key", ",\"title\":\"Cadences\",\"gradable\":true"); },
          [] (const growth::Bytes& b)
          { storeReplyList (b, [] (NetworkManager& m, const List& list) { m.storeAssignments (list, "course-1", "set-1"); }); } },
        { "cloud_sets_of_one_course", 500, [] (std::uint64_t n) { return replyListOf (n, "set_key", ",\"title\":\"Week\""); },
          [] (const growth::Bytes& b)
          { storeReplyList (b, [] (NetworkManager& m, const List& list) { m.storeAssignmentSets (list, "course-1"); }); } },
        { "cloud_courses", 500, [] (std::uint64_t n) { return replyListOf (n, "uuid", ",\"title\":\"Harmony\""); },
          [] (const growth::Bytes& b) { storeReplyList (b, [] (NetworkManager& m, const List& list) { m.storeCourses (list); }); } },
        { "cloud_user_roles", 20000, userOfRoles, storeUserAtSignIn },
        { "cloud_courses_at_a_second_sign_in", 500, [] (std::uint64_t n) { return replyListOf (n, "uuid", ",\"title\":\"Harmony\""); },
          signInTwice },
        { "cloud_media_entries_of_one_collection", 1000, [] (std::uint64_t n) { return mediaReplyOf (n, true); }, storeMediaAtSignIn },
        { "cloud_media_collections", 1000, [] (std::uint64_t n) { return mediaReplyOf (n, false); }, storeMediaAtSignIn },
    };
}
} // namespace growthrows
