/*
 * Checks how server replies become the ValueTrees that a NetworkManager keeps for the user, the
 * courses and the media, and how those trees are read back. The tree tests build a
 * CloudTreesFixture, hand parsed JSON to a store method and then look at the result through
 * getters or findAssignmentData. Course data nests as course, assignment set, assignment and grade
 * record, and storing a lower level creates the parents it lacks. ValueTree handles share their
 * data, so a handle fetched early also shows what a later store or removal did. The fixture's
 * services read its members at each call, which lets a test take the main window away midway.
 */
#include "cloud/NetworkManager.h"
#include "document/ElementTrees.h"
#include "document/NullDocumentShell.h"
#include "document/ViewBase.h"

#include <gtest/gtest.h>

namespace
{
// A syntax error in the literal fails the test and prints the text, but the test runs on: the
// ASSERT macros leave the function with a plain return, so they can't be used in one that returns
// a var.
juce::var parseJson (const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE (juce::JSON::parse (text, value).wasOk()) << text;
    return value;
}

// Keeps each alert in a list instead of showing it. The callback that would receive the pressed
// button is dropped, so nothing that waits for an answer runs in these tests.
struct RecordingShell : NullDocumentShell
{
    void showAlert (AlertDialogRecord record, std::function<void (int)>) override
    {
        alerts.push_back ({ record.title, record.message, record.buttons, record.width, record.height });
    }

    // Filled by position in showAlert, so the member order has to match the braces there. Swapping
    // title with message, or width with height, would still compile and make the alert test
    // compare the wrong values.
    struct Shown
    {
        juce::String title, message;
        std::vector<juce::String> buttons;
        int width, height;
    };
    std::vector<Shown> alerts;
};

// Notes the names of changed properties in call order, so a test can compare both which changes
// were seen and their sequence. Added or removed children arrive through other Listener callbacks,
// which are not overridden here, and leave nothing in the list.
struct CountingListener : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { changes.add (property.toString()); }
    juce::StringArray changes;
};

// Keeps a manager together with everything its services refer to. The services capture this, so a
// copy of the fixture would still call into the first one; each test therefore creates its own in
// place.
struct CloudTreesFixture
{
    RecordingShell shell;
    // Read by two services whenever they are called, not once at construction, so a test that sets
    // it to false changes what the manager sees from then on.
    bool mainWindow = true;
    CountingListener windowListener;
    // Serves only for joining and comparing paths. Constructing a juce::File does not touch the
    // disk, so the folder need not exist.
    juce::File dataFolder { "/home/someone/.config" };
    // Declared last on purpose: members are built in order and destroyed in reverse, so the shell,
    // flag, listener and folder exist before the manager and outlive it. The lambda is called at
    // once and its result passed to the constructor.
    NetworkManager manager { [this]
    {
        NetworkManager::Services s;
        s.shell = &shell;
        s.hasMainWindow = [this] { return mainWindow; };
        // Gives null once the main window is gone, which is how the role test reaches the case
        // where no listener is to be skipped.
        s.mainWindowListener = [this]() -> juce::ValueTree::Listener* { return mainWindow ? &windowListener : nullptr; };
        s.applicationDataFolder = [this] { return dataFolder; };
        return s;
    }() };
};

// Wraps extra members in a minimal assignment whose key is d1, the key the lookups ask for. The
// comma is added only when there are members: passing "gradable": true gives {"doc_key": "d1",
// "title": "Work", "gradable": true}.
juce::String assignmentJson (const juce::String& members)
{
    return "{\"doc_key\": \"d1\", \"title\": \"Work\"" + (members.isEmpty() ? juce::String() : ", " + members) + "}";
}
} // namespace

// A tag counts only at the very start and only if it is closed. It goes up to the first closing
// bracket, along with whatever stands before the next letter or digit: "[HW3] - Cadences" loses
// "[HW3]" and then " - ". In "[A]]  x" the second bracket goes the same way as the blanks.
TEST (CloudTrees, TitlesLoseTheirLeadingTag)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { "[HW3] - Cadences", "Cadences" }, { "[HW3]", "" }, { "[HW3 Cadences", "[HW3 Cadences" },
        { "Cadences [HW3]", "Cadences [HW3]" }, { "[A]]  x", "x" }, { "[1] \xc3\xa9tude", "\xc3\xa9tude" },
        { "", "" }, { "[]9 lives", "9 lives" }, { "[HW4] \xe2\x80\x93 \xc2\xbfQu\xc3\xa9?", "Qu\xc3\xa9?" },
        { "[HW5]\xe3\x80\x80\xe5\x92\x8c\xe5\xa3\xb0", "\xe5\x92\x8c\xe5\xa3\xb0" },
    };
    // Both sides go through fromUTF8 because several literals hold escaped UTF-8 bytes, and the
    // plain String constructor for char pointers expects ASCII.
    for (const auto& c : cases)
        EXPECT_EQ (stripTitleTag (juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.out)) << c.in;
}

// The type is a base plus flags, and the base is 0 unless the assignment is gradable. A gradable
// one has base 2 with the file type "assignment" and 1 otherwise, including when the file type is
// missing.
TEST (CloudTrees, AssignmentTypeFromTheStoredOptions)
{
    struct Case { const char* members; int type; };
    // The first row is 770 = 512 + 256 + 2: timed, a single submission, base 2. The practice row
    // is 1793 = 1024 + 512 + 256 + 1, so incremental grading adds its 1024 there but not to an
    // "assignment". A time of 0 adds no 512 even with the timed option set, and a missing
    // allowmultisubmission counts as false, giving 257 = 256 + 1.
    const Case cases[] = {
        { "\"gradable\": true, \"filetype\": \"assignment\", \"allowmultisubmission\": false, \"timedassignment\": true, "
          "\"timedassignmenttime\": 600, \"incrementalgrading\": true", 770 },
        { "\"gradable\": true, \"filetype\": \"practice\", \"allowmultisubmission\": false, \"timedassignment\": true, "
          "\"timedassignmenttime\": 600, \"incrementalgrading\": true", 1793 },
        { "\"gradable\": true, \"filetype\": \"assignment\", \"allowmultisubmission\": true, \"timedassignment\": true, "
          "\"timedassignmenttime\": 0", 2 },
        { "\"gradable\": true, \"allowmultisubmission\": true", 1 },
        { "\"gradable\": true", 257 },
        { "\"gradable\": false, \"filetype\": \"assignment\", \"timedassignment\": true, \"timedassignmenttime\": 60", 0 },
        { "\"filetype\": \"assignment\"", 0 },
    };
    for (const auto& c : cases)
    {
        // A new manager for each row, since a second store of d1 would update the earlier record
        // instead of starting from an empty one.
        CloudTreesFixture f;
        f.manager.storeAssignment (parseJson (assignmentJson (c.members)), "c1", "s1");
        auto tree = f.manager.findAssignmentData ({ "c1", "s1", "d1" }, DocumentKeys::assignmentDataType);
        ASSERT_TRUE (tree.isValid()) << c.members;
        EXPECT_EQ ((int) tree.getProperty (CloudKeys::assignmentType), c.type) << c.members;
    }
    // Called directly to pin two limits: a base of 0 stays 0 whatever these flags say, and a base
    // of 2 with multiple submissions allowed and the rest off gains nothing.
    EXPECT_EQ (computeAssignmentType (0, false, true, true), 0);
    EXPECT_EQ (computeAssignmentType (2, true, false, false), 2);
}

// One value is used both as a count, kept as an int, and as a date, given in seconds and kept in
// milliseconds as a 64-bit integer. Each target has its own range, so the same input can be valid
// for one and read as 0 for the other.
TEST (CloudTrees, NumbersAndDatesBeyondWhatIsStoredReadAsZero)
{
    struct Case
    {
        const char* value;
        int count;
        juce::int64 due;
    };
    // 4294967296 is too large for an int, so the count is 0, while the date becomes 4294967296000.
    // 9300000000000000 itself fits 64 bits, but times 1000 it passes the limit of about 9.22e18
    // and gives 0. Digits in a string are accepted, and fractions are cut before the scaling: 7.9
    // becomes 7 and 7000, not 7900.
    const Case cases[] {
        { "2e308", 0, 0 },
        { "-1e19", 0, 0 },
        { "1e19", 0, 0 },
        { "\"99999999999999999999\"", 0, 0 },
        { "4294967296", 0, (juce::int64) 4294967296 * 1000 },
        { "9300000000000000", 0, 0 },
        { "\"12\"", 12, 12000 },
        { "7.9", 7, 7000 },
    };
    for (const auto& c : cases)
    {
        CloudTreesFixture f;
        const juce::String v (c.value);
        // The value is pasted in as raw JSON, which is why the string rows carry their own escaped
        // quotes.
        f.manager.storeAssignment (parseJson ("{\"doc_key\": \"d1\", \"duedate\": " + v + ", \"downloadcount\": " + v + "}"),
                                   "c1", "s1");
        auto tree = f.manager.findAssignmentData ({ "c1", "s1", "d1" }, DocumentKeys::assignmentDataType);
        ASSERT_TRUE (tree.isValid()) << c.value;
        EXPECT_EQ ((int) tree.getProperty (CloudKeys::downloadCount), c.count) << c.value;
        EXPECT_EQ ((juce::int64) tree.getProperty (CloudKeys::dueDate), c.due) << c.value;
    }
}

// Covers the conversions of a full record (tag stripped from the title, seconds turned into
// milliseconds) and then the update of that record by a second reply with the same key.
TEST (CloudTrees, AssignmentRecordsAreCopiedWithTheirTypes)
{
    CloudTreesFixture f;
    f.manager.storeAssignment (parseJson ("{\"doc_key\": \"d1\", \"title\": \"[HW3] - Cadences\", \"instructions\": \"Do it\", "
                                          "\"fileuuid\": \"f\", \"filename\": \"a.vlt\", \"assigndate\": 1700000000, "
                                          "\"duedate\": 4102444800, \"downloadcount\": 3, \"submissioncount\": 2, "
                                          "\"timedassignmenttime\": 600}"),
                               "c1", "s1");
    auto tree = f.manager.findAssignmentData ({ "c1", "s1", "d1" }, DocumentKeys::assignmentDataType);
    EXPECT_EQ (tree.getProperty (DocumentKeys::title).toString(), "Cadences");
    EXPECT_EQ (tree.getProperty (CloudKeys::instructions).toString(), "Do it");
    EXPECT_EQ (getAssignmentFileName (tree), "a.vlt");
    const auto due = tree.getProperty (CloudKeys::dueDate);
    // The stored type matters as well as the value: 4102444800000 milliseconds does not fit 32
    // bits, and a string or double would still pass the cast on the next line.
    EXPECT_TRUE (due.isInt64());
    EXPECT_EQ ((juce::int64) due, (juce::int64) 4102444800 * 1000);
    EXPECT_EQ (AssignmentData::getAssignDate (tree).toMilliseconds(), (juce::int64) 1700000000 * 1000);
    EXPECT_EQ ((int) tree.getProperty (CloudKeys::downloadCount), 3);
    // A reply without "gradable" stores false; the getter's default is for trees without it.
    EXPECT_TRUE (tree.hasProperty (CloudKeys::gradable));
    EXPECT_FALSE (isGradable (tree));
    EXPECT_TRUE (isGradable (juce::ValueTree (DocumentKeys::assignmentDataType)));
    // The reply has no "gradable", so the type stays 0 although a time of 600 was sent.
    EXPECT_EQ ((int) tree.getProperty (CloudKeys::assignmentType), 0);

    // A second store updates the same record.
    f.manager.storeAssignment (parseJson (assignmentJson ("\"gradable\": true")), "c1", "s1");
    // Goes down from course c1 to set s1 and counts its assignments. Two would mean that the
    // second store had not found d1 by its key.
    EXPECT_EQ (f.manager.getUserCourses().getChild (0).getChild (0).getNumChildren(), 1);
    // The handle dates from before the second store and still shows the new title, so the record
    // was changed in place and not replaced.
    EXPECT_EQ (tree.getProperty (DocumentKeys::title).toString(), "Work");
    EXPECT_TRUE (isGradable (tree));
}

// The permissions combine what the listed server roles grant, and the role is the highest part of
// them: 5 = 4 + 1 gives 4, and 9 = 8 + 1 gives 8.
TEST (CloudTrees, RolesAndPermissionsFromServerRoles)
{
    struct Case { const char* roles; int permissions; int role; const char* name; };
    // Ids may be numbers or strings, as in the row mixing 6 and "7". The roles must come as an
    // array, though: a bare "6" grants nothing, the same as an empty list or the id "2".
    const Case cases[] = {
        { "[\"7\", \"6\"]", 5, 4, "Teacher" }, { "[\"2\"]", 0, 0, "Unknown" }, { "[\"8\"]", 1, 1, "Student" },
        { "[\"3\", \"7\"]", 9, 8, "Developer" }, { "[\"5\"]", 8, 8, "Developer" }, { "[]", 0, 0, "Unknown" },
        { "[6, \"7\"]", 5, 4, "Teacher" }, { "\"6\"", 0, 0, "Unknown" },
    };
    for (const auto& c : cases)
    {
        CloudTreesFixture f;
        f.manager.storeUser (parseJson (juce::String ("{\"uuid\": \"u-1\", \"mail\": \"a@b.c\", \"password\": \"pw\", "
                                                      "\"firstName\": \"Ada\", \"roles\": ") + c.roles + "}"));
        auto user = f.manager.getUserData();
        EXPECT_EQ (UserData::getPermissions (user), c.permissions) << c.roles;
        EXPECT_EQ (getUserRole (user), c.role) << c.roles;
        EXPECT_EQ (getRoleName (getUserRole (user)), c.name) << c.roles;
        // Also runs with role 0, so a user without any known role is expected to have role 0.
        EXPECT_TRUE (f.manager.hasRole (c.role));
        EXPECT_EQ (isTeacher (user), c.role == 4);
        EXPECT_EQ (isStudent (user), c.role == 1);
        EXPECT_EQ (user.getProperty (CloudKeys::email).toString(), "a@b.c");
        // A password in the reply never reaches the tree.
        EXPECT_EQ (getUserPassword (user), "");
        EXPECT_EQ (user.getProperty (CloudKeys::lastName).toString(), "");
    }
    // Role values that no row above produces. 3 has no name and gives an empty string, unlike 0,
    // which gives "Unknown".
    EXPECT_EQ (getRoleName (2), "Assistant");
    EXPECT_EQ (getRoleName (3), "");
}

// With false as second argument, the listener supplied by the mainWindowListener service is
// skipped while others still hear of the change; with true, everybody is told.
TEST (CloudTrees, RoleChangesLeaveTheMainWindowOutUnlessAllAreTold)
{
    CloudTreesFixture f;
    CountingListener other;
    auto user = f.manager.getUserData();
    // JUCE ties listeners to the ValueTree object they were added to, not to the shared data, so
    // this handle has to stay alive while changes are expected.
    user.addListener (&f.windowListener);
    user.addListener (&other);

    f.manager.setUserRole (4, false);
    f.manager.setUserPermissions (5, false);
    EXPECT_TRUE (f.windowListener.changes.isEmpty());
    EXPECT_EQ (other.changes, juce::StringArray ({ "role", "permissions" }));

    // Only the listener that was skipped before is checked: its list holds just this "role", which
    // shows that the two earlier changes were not delivered late.
    f.manager.setUserRole (1, true);
    EXPECT_EQ (f.windowListener.changes, juce::StringArray ({ "role" }));

    f.mainWindow = false; // no main window: nobody is left out
    f.manager.setUserPermissions (1, false);
    EXPECT_EQ (f.windowListener.changes, juce::StringArray ({ "role", "permissions" }));
    // The listeners are plain pointers inside the tree handle, so they are taken off before the
    // objects they point to go away.
    user.removeListener (&f.windowListener);
    user.removeListener (&other);
}

// Media are numbered through all collections. The property indexOffset is the number of files
// before a collection, and collectionIndex holds, for each file, the position of its collection.
TEST (CloudTrees, MediaIndexesAndMenu)
{
    CloudTreesFixture f;
    // The empty collection in the middle separates the two numberings. It still takes position 1,
    // so file b1 gets 2 in collectionIndex, yet it adds no files, so it and B share the offset 2.
    const auto media = parseJson ("[{\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a1\", \"title\": \"One\"}, "
                                  "{\"mediaID\": \"a2\", \"title\": \"Two\"}]}, "
                                  "{\"collectionName\": \"Empty\", \"files\": []}, "
                                  "{\"collectionName\": \"B\", \"files\": [{\"mediaID\": \"b1\", \"title\": \"Three\"}]}]");
    f.manager.storeMedia (media);
    auto tree = f.manager.getUserMedia();
    EXPECT_EQ ((int) tree.getProperty (CloudKeys::numMedia), 3);
    EXPECT_EQ (juce::JSON::toString (tree.getProperty (CloudKeys::collectionIndex), true), "[0, 0, 2]");
    ASSERT_EQ (tree.getNumChildren(), 3);
    EXPECT_EQ ((int) tree.getChild (0).getProperty (CloudKeys::indexOffset), 0);
    EXPECT_EQ ((int) tree.getChild (1).getProperty (CloudKeys::indexOffset), 2);
    EXPECT_EQ ((int) tree.getChild (2).getProperty (CloudKeys::indexOffset), 2);

    juce::PopupMenu menu;
    f.manager.addMediaMenuItems (menu);
    struct Entry { juce::String text; int id; bool header; bool separator; };
    std::vector<Entry> entries;
    // Flattens the menu into plain records so that the order of headers, separators and items can
    // be checked by position. Headers and separators have id 0, so the enabled and ticked checks
    // apply to real media items only.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.text, item.itemID, item.isSectionHeader, item.isSeparator });
        if (item.itemID != 0)
        {
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
        }
    }
    // Header A, two items, a separator, header B and one item make six. The empty collection
    // contributes neither a header nor a separator.
    ASSERT_EQ (entries.size(), 6u);
    EXPECT_TRUE (entries[0].header && entries[0].text == "A");
    // The low 16 bits hold the media number counted from 1 across collections, so the first file
    // of B gets 3 and not 1.
    EXPECT_EQ (entries[1].id, (37 << 16) | 1);
    EXPECT_EQ (entries[1].text, "One");
    EXPECT_EQ (entries[2].id, (37 << 16) | 2);
    EXPECT_TRUE (entries[3].separator);
    EXPECT_TRUE (entries[4].header && entries[4].text == "B");
    EXPECT_EQ (entries[5].id, (37 << 16) | 3);
    EXPECT_EQ (entries[5].text, "Three");

    // Collections A (2 files) and B (1 file).
    CloudTreesFixture g;
    g.manager.storeMedia (parseJson ("[{\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a1\"}, {\"mediaID\": \"a2\"}]}, "
                                     "{\"collectionName\": \"B\", \"files\": [{\"mediaID\": \"b1\"}]}]"));
    EXPECT_EQ ((int) g.manager.getUserMedia().getProperty (CloudKeys::numMedia), 3);
    EXPECT_EQ (juce::JSON::toString (g.manager.getUserMedia().getProperty (CloudKeys::collectionIndex), true), "[0, 0, 1]");
    EXPECT_EQ ((int) g.manager.getUserMedia().getChild (1).getProperty (CloudKeys::indexOffset), 2);
}

// The course record's teacher address: the reply's own "mail", or else the first
// instructor's; none at all leaves it empty.
TEST (CloudTrees, TheCourseKeepsItsTeachersAddress)
{
    CloudTreesFixture f;
    // Only the first instructor is asked: the entry for c2 has two and gives the first one's
    // address. A list that is no array, or an address that is a number, counts as none.
    const struct
    {
        const char* reply;
        const char* mail;
    } cases[] = {
        { "{\"uuid\": \"c1\", \"mail\": \"own@x.org\", \"instructors\": [{\"name\": \"Bach\", \"mail\": \"b@x.org\"}]}", "own@x.org" },
        { "{\"uuid\": \"c2\", \"instructors\": [{\"name\": \"Bach\", \"mail\": \"b@x.org\"}, {\"mail\": \"c@x.org\"}]}", "b@x.org" },
        { "{\"uuid\": \"c3\", \"instructors\": [{\"name\": \"Bach\"}]}", "" },
        { "{\"uuid\": \"c4\", \"instructors\": []}", "" },
        { "{\"uuid\": \"c5\", \"instructors\": \"nobody\"}", "" },
        { "{\"uuid\": \"c6\", \"instructors\": [{\"mail\": 12}]}", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        f.manager.storeCourse (parseJson (c.reply));
        // Each reply has a new uuid, so the course just stored is the last child. Repeating a uuid
        // in the table would make this line read a different course.
        const auto course = f.manager.getUserCourses().getChild (f.manager.getUserCourses().getNumChildren() - 1);
        EXPECT_EQ (course.getProperty ("mail").toString(), c.mail);
    }
}

// Removal compares what is stored with a new listing and drops what the listing lacks. Ids are
// case-sensitive, so C1 is a course of its own beside c1 and goes when only c1 and c2 are listed.
TEST (CloudTrees, StaleCoursesAndMediaAreRemoved)
{
    CloudTreesFixture f;
    for (auto* uuid : { "c1", "c2", "c3", "C1" })
        f.manager.storeCourse (parseJson (juce::String ("{\"uuid\": \"") + uuid + "\", \"title\": \"T\", "
                                          "\"instructors\": [{\"name\": \"Bach\", \"mail\": \"b@x\"}], \"cadential64Label\": true}"));
    f.manager.storeAssignmentSet (parseJson ("{\"set_key\": \"s1\", \"title\": \"Set\"}"), "c2");
    auto courses = f.manager.getUserCourses();
    ASSERT_EQ (courses.getNumChildren(), 4);
    EXPECT_EQ (CourseData::getFirstInstructorName (courses.getChild (0)), "Bach");
    EXPECT_TRUE ((bool) courses.getChild (0).getProperty (CloudKeys::cadential64Label));
    // The reply never mentioned this label, so it reads as false.
    EXPECT_FALSE ((bool) courses.getChild (0).getProperty (CloudKeys::neapolitan6Label));

    // The listing names c2 before c1, but the survivors keep their stored order. The course c2
    // also keeps its assignment set, since removal works on whole courses and leaves the rest as
    // it was.
    f.manager.removeOrphanedCourses (parseJson ("[{\"uuid\": \"c2\"}, {\"uuid\": \"c1\"}]"));
    ASSERT_EQ (courses.getNumChildren(), 2);
    EXPECT_EQ (courses.getChild (0).getProperty (CloudKeys::uuid).toString(), "c1");
    EXPECT_EQ (courses.getChild (1).getProperty (CloudKeys::uuid).toString(), "c2");
    EXPECT_EQ (courses.getChild (1).getChild (0).getProperty (DocumentKeys::title).toString(), "Set");

    f.manager.storeMedia (parseJson ("[{\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a1\"}, {\"mediaID\": \"a2\"}]}, "
                                     "{\"collectionName\": \"B\", \"files\": [{\"mediaID\": \"b1\"}]}]"));
    // Works on two levels: collection B is not listed and goes entirely, while A stays and loses
    // only a1.
    f.manager.removeOrphanedMediaCollections (parseJson ("[{\"collectionName\": \"A\", \"files\": [{\"mediaID\": \"a2\"}]}]"));
    auto media = f.manager.getUserMedia();
    ASSERT_EQ (media.getNumChildren(), 1);
    ASSERT_EQ (media.getChild (0).getNumChildren(), 1);
    EXPECT_EQ (media.getChild (0).getChild (0).getProperty (DocumentKeys::mediaID).toString(), "a2");

    // A void var is no list, so no course counts as listed and all are removed. Callers must not
    // pass the result of a failed request here unless that is wanted.
    f.manager.removeOrphanedCourses (juce::var());
    EXPECT_EQ (courses.getNumChildren(), 0);
}

TEST (CloudTrees, LookupCreatesNothing)
{
    CloudTreesFixture f;
    // Stores a record under a course, set and assignment that do not exist yet, which creates all
    // three for the lookups below.
    f.manager.storeGradeRecord (parseJson ("{\"instanceid\": \"i1\", \"lettergrade\": \"A\", \"percentcorrect\": \"97\", "
                                           "\"pointsachieved\": \"29\", \"submissiontimestamp\": 1700000000}"),
                                "c1", "s1", "d1");
    struct Case { AssignmentInstanceKey key; juce::Identifier type; bool found; };
    // The type picks which level of the path is returned, and every key down to that level must
    // match. Asking for the record type finds nothing even though a record exists, because the key
    // names no record.
    const Case cases[] = {
        { { "c1", "s1", "d1" }, DocumentKeys::courseDataType, true },
        { { "c1", "s1", "d1" }, CloudKeys::assignmentSetDataType, true },
        { { "c1", "s1", "d1" }, DocumentKeys::assignmentDataType, true },
        { { "c1", "s1", "d1" }, CloudKeys::assignmentRecordDataType, false },
        { { "c1", "s2", "d1" }, DocumentKeys::assignmentDataType, false },
        { { "c2", "s1", "d1" }, DocumentKeys::courseDataType, false },
        { { "c1", "s1", "d2" }, DocumentKeys::assignmentDataType, false },
    };
    for (const auto& c : cases)
    {
        auto tree = f.manager.findAssignmentData (c.key, c.type);
        EXPECT_EQ (tree.isValid(), c.found) << c.type.toString();
        if (c.found)
        {
            EXPECT_TRUE (tree.hasType (c.type));
        }
    }
    // Still one course after asking for c2, so a failed lookup left no empty entry behind.
    EXPECT_EQ (f.manager.getUserCourses().getNumChildren(), 1);
    auto record = f.manager.findAssignmentData ({ "c1", "s1", "d1" }, DocumentKeys::assignmentDataType).getChild (0);
    EXPECT_EQ (record.getProperty (CloudKeys::letterGrade).toString(), "A");
    EXPECT_EQ ((juce::int64) record.getProperty (CloudKeys::submissionTimestamp), (juce::int64) 1700000000000);

    // Missing keys match the child with an empty key.
    f.manager.storeAssignmentSet (parseJson ("{\"title\": \"No key\"}"), "c1");
    f.manager.storeAssignmentSet (parseJson ("{\"title\": \"Still none\"}"), "c1");
    auto course = f.manager.getUserCourses().getChild (0);
    // The set s1 and one set with an empty key: the second keyless reply updated the first one
    // instead of adding another.
    ASSERT_EQ (course.getNumChildren(), 2);
    EXPECT_EQ (course.getChild (1).getProperty (DocumentKeys::title).toString(), "Still none");
}

// The user's uuid becomes a folder name, so separators, colons, control characters, an empty name
// and the two dot names are refused; ".." would lead getChildFile to the parent folder. Three dots
// are an ordinary name and pass.
TEST (CloudTrees, UserFolderOnlyForUsableIds)
{
    struct Case { const char* uuid; bool usable; };
    const Case cases[] = {
        { "3f2a-77", true }, { "", false }, { ".", false }, { "..", false }, { "a/b", false }, { "a\\b", false },
        { "c:x", false }, { "a\nb", false }, { "tab\there", false }, { "...", true },
    };
    for (const auto& c : cases)
    {
        CloudTreesFixture f;
        f.manager.getUserData().setProperty (CloudKeys::uuid, c.uuid, nullptr);
        EXPECT_EQ (isUsableFolderName (c.uuid), c.usable) << c.uuid;
        if (c.usable)
        {
            EXPECT_EQ (f.manager.getUserFolder(), f.dataFolder.getChildFile (c.uuid));
            EXPECT_EQ (f.manager.getCachedAssignmentsFolder(), f.dataFolder.getChildFile (c.uuid).getChildFile ("ca"));
            EXPECT_EQ (f.manager.getUploadQueueFolder(), f.dataFolder.getChildFile (c.uuid).getChildFile ("q"));
            EXPECT_EQ (f.manager.getAssignmentRecordsFolder(), f.dataFolder.getChildFile (c.uuid).getChildFile ("ar"));
        }
        else
        {
            // An unusable id gives an empty File for the subfolders too, not a path such as "ca"
            // hanging from some other folder.
            EXPECT_EQ (f.manager.getUserFolder(), juce::File()) << c.uuid;
            EXPECT_EQ (f.manager.getCachedAssignmentsFolder(), juce::File()) << c.uuid;
            EXPECT_EQ (f.manager.getUploadQueueFolder(), juce::File()) << c.uuid;
            EXPECT_EQ (f.manager.getAssignmentRecordsFolder(), juce::File()) << c.uuid;
        }
    }
}

TEST (CloudTrees, ErrorAlertsOnlyWithAMainWindow)
{
    CloudTreesFixture f;
    struct Case { int status; const char* text; };
    // Different statuses may share a text, as 1202 and 1102 do. The alerts are later compared with
    // this table by position, so they must arrive in the order of the calls.
    const Case cases[] = { { 1101, "Login failed. Check your user id and password." }, { 1202, "Network failed." },
                           { 1102, "Network failed." }, { 1303, "Server cannot save the file" },
                           { 2000, "Unable to create a network stream." } };
    for (const auto& c : cases)
        f.manager.showNetworkErrorAlert (c.status);
    ASSERT_EQ (f.shell.alerts.size(), std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& alert = f.shell.alerts[i];
        EXPECT_EQ (alert.title, "Networking Error");
        EXPECT_EQ (alert.message, cases[i].text);
        EXPECT_EQ (alert.buttons, std::vector<juce::String> { "Ok" });
        EXPECT_EQ (alert.width, 400);
        EXPECT_EQ (alert.height, 200);
    }
    // Without a main window the call is dropped and not kept for later: the count stays where it
    // was.
    f.mainWindow = false;
    f.manager.showNetworkErrorAlert (401);
    EXPECT_EQ (f.shell.alerts.size(), std::size (cases));
}

TEST (CloudTrees, NotificationAndMediaAccessors)
{
    CloudTreesFixture f;
    auto user = f.manager.getUserData();
    EXPECT_EQ (getNotification (user), "");
    setUserNotification (user, "Class cancelled");
    EXPECT_EQ (getNotification (user), "Class cancelled");
    auto collection = findOrCreateMediaCollection (f.manager.getUserMedia(), "Songs");
    EXPECT_EQ (getMediaCollectionName (collection), "Songs");
    // ValueTree equality means the same underlying node, not equal contents, so this proves that
    // the second call found the first collection.
    EXPECT_EQ (findOrCreateMediaCollection (f.manager.getUserMedia(), "Songs"), collection);
    EXPECT_EQ (f.manager.getUserMedia().getNumChildren(), 1);
    EXPECT_FALSE (f.manager.isSignedIn());
    EXPECT_EQ (f.manager.getUserData().getType().toString(), "UserData");
    EXPECT_EQ (f.manager.getUserCourses().getType().toString(), "UserCourses");
    EXPECT_EQ (f.manager.getUserMedia().getType().toString(), "UserMedia");
}

TEST (CloudTrees, AWholeListIsStoredAsItsItemsOneByOne)
{
    // Each list store against the item-by-item stores of the same replies, twice over (the
    // second time every tree exists): the same trees, in the same order, the first item of a
    // key updated by those after it.
    const juce::String courses = "[{\"uuid\": \"c1\", \"title\": \"Harmony\"}, {\"uuid\": \"c2\", \"title\": \"Form\"}, "
                                 "{\"uuid\": \"c1\", \"title\": \"Harmony I\"}]";
    const juce::String sets = "[{\"set_key\": \"s2\", \"title\": \"Week 2\"}, {\"set_key\": \"s1\", \"title\": \"Week 1\"}]";
    const juce::String assignments = "[" + assignmentJson ("\"gradable\": true") + ", {\"doc_key\": \"d2\", \"title\": \"[HW] - Two\"}, "
                                     + assignmentJson ("\"filetype\": \"assignment\"") + "]";
    const juce::String records = "[{\"instanceid\": \"i1\", \"lettergrade\": \"B\"}, {\"instanceid\": \"i2\", \"lettergrade\": \"A\"}, "
                                 "{\"instanceid\": \"i1\", \"lettergrade\": \"C\", \"percentcorrect\": \"71\"}]";
    // The parsed lists are kept in named variables because getArray returns a pointer into the
    // var; that pointer must stay valid through both rounds.
    const auto courseList = parseJson (courses), setList = parseJson (sets), assignmentList = parseJson (assignments),
               recordList = parseJson (records);
    CloudTreesFixture byItem, byList;
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& c : *courseList.getArray())
            byItem.manager.storeCourse (c);
        for (const auto& s : *setList.getArray())
            byItem.manager.storeAssignmentSet (s, "c2");
        for (const auto& a : *assignmentList.getArray())
            byItem.manager.storeAssignment (a, "c2", "s1");
        for (const auto& r : *recordList.getArray())
            byItem.manager.storeGradeRecord (r, "c2", "s1", "d1");

        byList.manager.storeCourses (*courseList.getArray());
        byList.manager.storeAssignmentSets (*setList.getArray(), "c2");
        byList.manager.storeAssignments (*assignmentList.getArray(), "c2", "s1");
        byList.manager.storeGradeRecords (*recordList.getArray(), "c2", "s1", "d1");

        // Compared after each round, so a difference in creating trees shows in round 0 and one in
        // updating them in round 1.
        EXPECT_EQ (byList.manager.getUserCourses().toXmlString(), byItem.manager.getUserCourses().toXmlString()) << round;
    }
    const auto course = byList.manager.getUserCourses();
    ASSERT_EQ (course.getNumChildren(), 2);
    EXPECT_EQ (course.getChild (0).getProperty (DocumentKeys::title).toString(), "Harmony I");
    // This is the assignment, and its children are the grade records: i1 and i2, with i1 holding
    // the C from its second entry.
    const auto records1 = byList.manager.findAssignmentData ({ "c2", "s1", "d1" }, DocumentKeys::assignmentDataType);
    ASSERT_EQ (records1.getNumChildren(), 2);
    EXPECT_EQ (records1.getChild (0).getProperty (CloudKeys::letterGrade).toString(), "C");
    EXPECT_EQ (getAssignmentFileType (records1), "assignment");
}
