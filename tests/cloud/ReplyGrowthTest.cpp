// The replies of a sign-in are stored in time linear in what they list: the media reply
// through indexes of the collections and of their items made once per reply, and stale
// collections, items and courses removed without moving the rest once per removal. The trees
// are those of storing and removing entry by entry.

#include "cloud/CloudClientTestSupport.h"
#include "cloud/CloudJobs.h"
#include "support/CpuGrowth.h"
#include "support/ReplyGrowthInputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

namespace replygrowthtest
{
namespace CK = CloudKeys;
namespace DK = DocumentKeys;

// Goes on after a syntax error, like any EXPECT, so a bad literal shows up as a failure with its
// text and often as later mismatches too.
juce::var parse (const std::string& json)
{
    juce::var value;
    EXPECT_TRUE (juce::JSON::parse (juce::String (json), value).wasOk()) << json;
    return value;
}

// A var that is no object, or that lacks the member, yields an empty string, and a number yields
// its digits. Entries such as 5 therefore count as having an empty name, and the name 12 equals
// "12".
juce::String text (const juce::var& object, const char* member) { return object.getProperty (member, {}).toString(); }

// The media reply stored entry by entry: each entry's collection, and each file's item, found
// among all the children in turn.
void storeEntryByEntry (juce::ValueTree media, const juce::var& m)
{
    // count runs over files and number over entries of the reply, including entries without files
    // or with a name already seen.
    int count = 0, number = 0;
    juce::Array<juce::var> indices;
    if (auto* collections = m.getArray())
        for (const auto& c : *collections)
        {
            auto collection = findOrCreateMediaCollection (media, text (c, "collectionName"));
            // A later entry of the same name overwrites the offset. In the second reply of the
            // test below, the last entry for A comes after five files, so A ends with offset 5
            // although its first files were numbered from 0.
            collection.setProperty (CK::indexOffset, count, nullptr);
            if (auto* files = c.getProperty ("files", {}).getArray())
                for (const auto& f : *files)
                {
                    setMediaTitle (findOrCreateMedia (collection, text (f, "mediaID")), text (f, "title"));
                    // Records the position of the entry, not of the collection in the tree. For
                    // that same reply the list is [0, 0, 1, 2, 2, 5], while the tree has only two
                    // collections.
                    indices.add (number);
                    ++count;
                }
            ++number;
        }
    // Counts listed files, repeats included: six for that reply, though it stores four distinct
    // items.
    media.setProperty (CK::numMedia, count, nullptr);
    media.setProperty (CK::collectionIndex, indices, nullptr);
}

// Stale collections and items removed one by one as the walk meets them.
void removeEntryByEntry (juce::ValueTree media, const juce::var& m, std::ostream& out)
{
    // The item ids form one set for the whole reply. An item therefore stays in B when its id is
    // listed only under A, as happens to a1 in the earlier reply of the test below.
    std::set<juce::String> names, ids;
    if (auto* collections = m.getArray())
        for (const auto& c : *collections)
        {
            names.insert (text (c, "collectionName"));
            if (auto* files = c.getProperty ("files", {}).getArray())
                for (const auto& f : *files)
                    ids.insert (text (f, "mediaID"));
        }
    // The index moves on only when a child is kept, since a removal shifts the next one into its
    // place. The same holds for the items inside.
    for (int i = 0; i < media.getNumChildren();)
    {
        auto collection = media.getChild (i);
        const auto name = getMediaCollectionName (collection);
        if (names.count (name) == 0)
        {
            // Compared character by character with what the manager prints, so the wording here
            // must follow the manager's exactly.
            out << "Removing orphaned media collection '" << name << std::endl;
            media.removeChild (i, nullptr);
            continue;
        }
        for (int j = 0; j < collection.getNumChildren();)
        {
            if (ids.count (collection.getChild (j).getProperty (DK::mediaID).toString()) == 0)
                collection.removeChild (j, nullptr);
            else
                ++j;
        }
        ++i;
    }
}

// A tree as text: its type, its properties (values as JSON) in order, its children.
juce::String describe (const juce::ValueTree& tree)
{
    // Writing values as JSON keeps types apart: the string "12" appears with quotes and the number
    // 12 without. Property order counts as well, so two trees match only if their properties were
    // first set in the same order.
    juce::String d = tree.getType().toString() + "{";
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        d << name.toString() << "=" << juce::JSON::toString (tree.getProperty (name), true) << ";";
    }
    for (const auto& child : tree)
        d << describe (child);
    return d + "}";
}

// Standard output taken while it lives.
struct CapturedOutput
{
    // Relies on the member order: captured is declared first and so already exists when its buffer
    // is handed to cout. The destructor body gives the old buffer back before captured is
    // destroyed.
    CapturedOutput() : previous (std::cout.rdbuf (captured.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf (previous); }
    std::ostringstream captured;
    std::streambuf* previous;
};

// A client signed in through its real job, with the replies from a fake service.
struct SignInClient : cloudtest::CloudClientParts
{
    // The services hold plain pointers to server and jobs, both declared ahead of manager so that
    // they outlive it.
    SignInClient()
    {
        NetworkManager::Services s;
        s.jobs = &jobs;
        s.hasMainWindow = [] { return false; };
        s.transport = &server;
        s.endpoint = [] { return juce::String ("https://classroom.test/api/v3/index.php"); };
        manager = makeClient (s);
    }

    // Runs while the members of this class still exist, before any of them or the base is
    // destroyed.
    ~SignInClient() { releaseClient(); }

    // Queues a sign-in answered with the media and courses lists and runs its work.
    void startSignIn (const std::string& media, const std::string& courses)
    {
        // The four replies are queued in the order user, notification, media, courses. If the
        // sign-in made another request, a reply for it would have to be queued at the matching
        // place.
        server.queue (cloudtest::reply ("{\"user\": {\"uuid\": \"u-1\", \"roles\": [\"6\"]}}"));
        server.queue (cloudtest::reply ("{\"notification\": \"\"}"));
        server.queue (cloudtest::reply ("{\"media\": " + juce::String (media) + "}"));
        server.queue (cloudtest::reply ("{\"courses\": " + juce::String (courses) + "}"));
        manager->signIn ("s@school.test", "pw");
        // Only the work half of the job runs here. The completion waits for completeAll, so the
        // two can be run and measured apart.
        jobs.workAll();
    }

    void completeAll() { jobs.completeAll(); }

    FakeCloudServer server;
    cloudtest::HeldJobs jobs;
    std::unique_ptr<NetworkManager> manager;
};
} // namespace replygrowthtest

using namespace replygrowthtest;

TEST (ReplyGrowth, MediaIsStoredAsEntryByEntry)
{
    // Chosen to meet the replies in several ways: a9 and the collection Old can go stale, the
    // title of a1 can be replaced, and a1 sits in two collections at once.
    const std::string earlier = "[{\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a1\", \"title\": \"old\"}, {\"mediaID\": \"a9\"}]},"
                                " {\"collectionName\": \"Old\", \"files\": [{\"mediaID\": \"o1\"}]},"
                                " {\"collectionName\": \"B\", \"files\": [{\"mediaID\": \"b1\"}, {\"mediaID\": \"a1\"}]}]";
    // Covers collections named again later, items repeated within one entry, entries that are not
    // objects, missing names and ids, and a number against its string form. In the fourth literal,
    // eight entries lead to three collections: the empty name, C and 12. The generated replies add
    // lists of 300 to these small ones.
    const std::string replies[] = {
        "[]",
        "[{\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a1\", \"title\": \"One\"}, {\"mediaID\": \"a2\"}]},"
        " {\"collectionName\": \"B\", \"files\": [{\"mediaID\": \"b1\"}]},"
        " {\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a2\", \"title\": \"Two\"}, {\"mediaID\": \"a3\"}]},"
        " {\"collectionName\": \"A\", \"files\": []}, {\"collectionName\": \"A\"},"
        " {\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a1\", \"title\": \"One again\"}]}]",
        "[{\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a1\"}, {\"mediaID\": \"a1\", \"title\": \"twice\"}, {\"mediaID\": \"a2\"}]},"
        " {\"collectionName\": \"B\", \"files\": [{\"mediaID\": \"a1\"}]}]",
        "[{\"files\": [{\"mediaID\": \"e\"}]}, {\"collectionName\": \"\", \"files\": [{}]}, 5, \"text\","
        " {\"collectionName\": \"C\", \"files\": \"none\"}, {\"collectionName\": \"C\", \"files\": [7, {\"title\": \"no id\"}]},"
        " {\"collectionName\": 12, \"files\": [{\"mediaID\": 12}]}, {\"collectionName\": \"12\", \"files\": [{\"mediaID\": \"12\"}]}]",
        replygrowth::mediaEntries (300, false),
        replygrowth::mediaEntries (300, true),
        replygrowth::mediaOfOneCollection (300),
        earlier,
    };
    for (const auto& reply : replies)
    {
        SCOPED_TRACE (reply.substr (0, 200));
        const auto m = parse (reply);
        for (const bool signedInBefore : { false, true })
        {
            SCOPED_TRACE (signedInBefore ? "over an earlier reply" : "into an empty tree");
            // Storing and removing need no services, so default ones are enough.
            NetworkManager manager ({});
            juce::ValueTree expected (CK::userMediaType);
            std::ostringstream expectedLines;
            // Declared after the manager, so standard output is given back before the manager is
            // destroyed. The manager's lines end up here and the reference's in expectedLines.
            CapturedOutput lines;
            if (signedInBefore)
            {
                manager.storeMedia (parse (earlier));
                storeEntryByEntry (expected, parse (earlier));
                EXPECT_EQ (describe (manager.getUserMedia()), describe (expected));
                // The removal goes before the store of the same reply on both sides, so the
                // reference sees the same sequence of calls.
                manager.removeOrphanedMediaCollections (m);
                removeEntryByEntry (expected, m, expectedLines);
            }
            manager.storeMedia (m);
            storeEntryByEntry (expected, m);
            EXPECT_EQ (describe (manager.getUserMedia()), describe (expected));
            EXPECT_EQ (lines.captured.str(), expectedLines.str());
        }
    }
}

TEST (ReplyGrowth, StaleCoursesAreRemovedAsOneByOne)
{
    // Includes a course differing only in case and one without an id, which reads as the empty id.
    const std::string earlier = "[{\"uuid\": \"c1\"}, {\"uuid\": \"c2\"}, {\"uuid\": \"C1\"}, {\"uuid\": \"c3\"}, {\"title\": \"none\"}]";
    const char* replies[] = { "[{\"uuid\": \"c2\"}, {\"uuid\": \"c1\"}]", "[]", "[{\"uuid\": \"c3\"}, {\"uuid\": \"\"}, {\"uuid\": \"C1\"}]",
                              "[{\"title\": \"no id\"}, 4]" };
    for (const auto* reply : replies)
    {
        SCOPED_TRACE (reply);
        NetworkManager manager ({});
        manager.storeCourses (*parse (earlier).getArray());
        // A second course of one id, as a tree read from elsewhere may hold.
        manager.getUserCourses().appendChild (juce::ValueTree (DK::courseDataType).setProperty (CK::uuid, "c1", nullptr), nullptr);
        // A deep copy, so the manager's removal below leaves it untouched and the reference loop
        // starts from the same six courses.
        auto expected = manager.getUserCourses().createCopy();

        // Kept in a variable because the loop below walks the array inside it; a temporary would
        // be gone before the first step.
        const auto listing = parse (reply);
        manager.removeOrphanedCourses (listing);
        std::set<juce::String> listed;
        for (const auto& course : *listing.getArray())
            listed.insert (text (course, "uuid"));
        // For the listing of c2 and c1, three courses remain: c1, c2 and the appended second c1,
        // in that order. An entry without an id lists the empty id, so the last reply keeps only
        // the course that has none.
        for (int i = 0; i < expected.getNumChildren();)
        {
            if (listed.count (expected.getChild (i).getProperty (CK::uuid).toString()) == 0)
                expected.removeChild (i, nullptr);
            else
                ++i;
        }
        EXPECT_EQ (describe (manager.getUserCourses()), describe (expected));
    }
}

// Each sign-in reply, and each removal a second sign-in makes, at n and 8n entries: signing
// in costs about 8 times as much, where finding every entry among all the earlier ones (or
// moving all the later children at each removal) cost 64 times as much.
TEST (ReplyGrowth, SigningInGrowsLinearlyWithEveryListOfTheReplies)
{
    // A row names two pairs of replies, each the media list and then the course list. The first
    // pair belongs to an earlier sign-in that is completed beforehand, the second to the sign-in
    // being measured.
    struct Row
    {
        const char* name;
        std::uint64_t n;
        std::function<std::pair<std::string, std::string> (std::uint64_t)> before; // media, courses; none when empty
        std::function<std::pair<std::string, std::string> (std::uint64_t)> timed;
    };
    using replygrowth::courses;
    using replygrowth::mediaEntries;
    using replygrowth::mediaOfOneCollection;
    // Each row lets one list grow and keeps the others empty or at one entry, so a slow path shows
    // up under its own name. In the repeated sign-ins the differing prefixes, such as "m-" and
    // "x-", make every old entry stale.
    const Row rows[] = {
        { "media entries naming one collection", 500, {}, [] (std::uint64_t n) { return std::pair (mediaEntries (n, true), std::string ("[]")); } },
        { "media entries naming a collection each", 1000, {},
          [] (std::uint64_t n) { return std::pair (mediaEntries (n, false), std::string ("[]")); } },
        { "one collection of many files", 1000, {}, [] (std::uint64_t n) { return std::pair (mediaOfOneCollection (n), std::string ("[]")); } },
        { "courses", 1000, {}, [] (std::uint64_t n) { return std::pair (std::string ("[]"), courses (n)); } },
        // The second sign-in lists none of what the first stored.
        { "signing in again: every collection gone", 1000,
          [] (std::uint64_t n) { return std::pair (mediaEntries (n, false), std::string ("[]")); },
          [] (std::uint64_t) { return std::pair (std::string ("[]"), std::string ("[]")); } },
        { "signing in again: every file of a collection gone", 1000,
          [] (std::uint64_t n) { return std::pair (mediaOfOneCollection (n, "m-"), std::string ("[]")); },
          [] (std::uint64_t) { return std::pair (mediaOfOneCollection (1, "x-"), std::string ("[]")); } },
        { "signing in again: every course gone", 1000,
          [] (std::uint64_t n) { return std::pair (std::string ("[]"), courses (n, "old-")); },
          [] (std::uint64_t) { return std::pair (std::string ("[]"), courses (1, "new-")); } },
    };
    // Takes the line printed for each removed collection, which would otherwise fill the test log
    // with thousands of lines.
    CapturedOutput removedCollections;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto growth = cpugrowth::measure (row.n,
                                                [&row] (std::uint64_t count)
                                                {
                                                    // Shared, because the function returned below uses
                                                    // the client after this one has ended and has to
                                                    // keep it alive.
                                                    auto client = std::make_shared<SignInClient>();
                                                    // An empty std::function tests as false, so rows
                                                    // without an earlier sign-in start from empty trees.
                                                    if (row.before)
                                                    {
                                                        const auto [media, courseList] = row.before (count);
                                                        client->startSignIn (media, courseList);
                                                        client->completeAll();
                                                    }
                                                    const auto [media, courseList] = row.timed (count);
                                                    client->startSignIn (media, courseList);
                                                    // Building the replies and running the job's work
                                                    // are already done at this point; what remains for
                                                    // the returned function is the completion and the
                                                    // check that it signed the user in.
                                                    return [client]
                                                    {
                                                        client->completeAll();
                                                        EXPECT_TRUE (client->manager->isSignedIn());
                                                    };
                                                });
        // The message carries the row's name and the measured figures, so a failure can be judged
        // without running the test again.
        EXPECT_LT (growth.ratio(), cpugrowth::growthLimit) << row.name << ": " << growth.describe();
    }
}
