/*
 * Keeps the signed-in user, the courses and the media in three value trees, and fills them from
 * the service's JSON replies. Replies are merged by key: the store functions update or add
 * children, and separate orphan passes drop what the service no longer lists. Network work is
 * handed to jobs, so a fetch or sign-in call returns before there is a result. A session number,
 * raised at each sign-in and sign-out, tells work of an earlier account from current work. The
 * credentials and account that uploads need are kept outside the trees, behind a mutex.
 */
#include "cloud/NetworkManager.h"

#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "cloud/CloudJobs.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace CK = CloudKeys;
namespace DK = DocumentKeys;

namespace
{
// Reply members. Most have the names of the tree keys they are stored under; these are the
// others.
const juce::Identifier mailMember ("mail"), rolesMember ("roles"), filesMember ("files");

// A missing member, or a value that is no object at all, reads as an empty string, so callers
// store "" rather than fail.
juce::String text (const juce::var& object, const juce::Identifier& member)
{
    return object.getProperty (member, {}).toString();
}

bool flag (const juce::var& object, const juce::Identifier& member)
{
    return static_cast<bool> (object.getProperty (member, false));
}

// A member's whole number within low..high; 0 when it is missing, not finite or outside
// (a reply's number is outside bytes: 2e308 or 1e19 must not overflow the conversion).
juce::int64 wholeNumber (const juce::var& object, const juce::Identifier& member, juce::int64 low, juce::int64 high)
{
    // Doubles and strings take the checked route through double; whole numbers and booleans
    // convert directly, which keeps large 64-bit values exact.
    const juce::var value = object.getProperty (member, 0);
    juce::int64 whole = 0;
    if (value.isDouble() || value.isString())
    {
        // Beyond 9e18 a double does not convert to a 64-bit whole number.
        const double d = value.isDouble() ? static_cast<double> (value) : value.toString().trim().getDoubleValue();
        if (! std::isfinite (d) || std::abs (d) > 9.0e18)
            return 0;
        whole = static_cast<juce::int64> (d);
    }
    else
    {
        whole = static_cast<juce::int64> (value);
    }
    // An out-of-range value becomes 0 and is not clamped: number() reads 3000000000 as 0, not as
    // the largest int.
    return whole >= low && whole <= high ? whole : 0;
}

int number (const juce::var& object, const juce::Identifier& member)
{
    return static_cast<int> (wholeNumber (object, member, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Seconds of a reply as milliseconds; seconds whose milliseconds would not fit read as 0.
juce::int64 milliseconds (const juce::var& object, const juce::Identifier& member)
{
    // The limit is 9223372036854775, and a thousand times that still fits in 64 bits. A reply's
    // 1700000000 seconds becomes 1700000000000.
    constexpr juce::int64 limit = std::numeric_limits<juce::int64>::max() / 1000;
    return wholeNumber (object, member, -limit, limit) * 1000;
}

// Null when the value is not an array, which callers treat as an empty list. The pointer may
// outlive a temporary var returned by getProperty, because the reply object still holds a
// reference to the same array; it must not outlive the reply.
const juce::Array<juce::var>* arrayOf (const juce::var& value) { return value.getArray(); }

// Searches the children one by one, which suits a single item; whole lists go through
// ChildrenByKey. An empty value is a key like any other, so items that lack their id share one
// child.
juce::ValueTree findOrCreate (juce::ValueTree parent, const juce::Identifier& type, const juce::Identifier& key,
                              const juce::String& value)
{
    // An invalid parent gives an invalid child, so nested calls can pass a failed lookup upwards
    // without a check at each level.
    if (! parent.isValid())
        return {};
    const juce::var wanted (value);
    if (auto found = parent.getChildWithProperty (key, wanted); found.isValid())
        return found;
    juce::ValueTree child (type);
    // The key is set before the child is attached, so a listener told of the new child can already
    // read which one it is.
    child.setProperty (key, value, nullptr);
    parent.appendChild (child, nullptr);
    return child;
}

// Letters and digits of any script. Outside ASCII everything counts except blanks and the
// punctuation blocks (Latin-1 signs, general punctuation, CJK punctuation, full-width
// ASCII signs), so that "[1] \u00e9tude" keeps its first letter whatever the locale.
bool isLetterOrDigitOfAnyScript (juce::juce_wchar c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // From 0x80 to 0xbf only the ordinal signs, the superscript digits and the micro sign count;
    // 0xd7 and 0xf7 are the multiplication and division signs in the middle of the accented
    // letters.
    if (c <= 0xbf || c == 0xd7 || c == 0xf7)
        return c == 0xaa || c == 0xb2 || c == 0xb3 || c == 0xb5 || c == 0xb9 || c == 0xba;
    if ((c >= 0x2000 && c <= 0x206f) || (c >= 0x3000 && c <= 0x303f) || (c >= 0xfe30 && c <= 0xfe4f))
        return false;
    // In the full-width block the digits and the Latin letters count, as does everything from
    // 0xff66 on, where the half-width katakana begin.
    if (c >= 0xff00 && c <= 0xffef)
        return (c >= 0xff10 && c <= 0xff19) || (c >= 0xff21 && c <= 0xff3a) || (c >= 0xff41 && c <= 0xff5a) || c >= 0xff66;
    return true;
}

// Looks up without creating, so reading leaves the tree as it was. Keys are compared as text, so
// an empty value also matches a child that lacks the key, unlike in findOrCreate.
juce::ValueTree findChild (const juce::ValueTree& parent, const juce::Identifier& key, const juce::String& value)
{
    for (auto child : parent)
        if (child.getProperty (key).toString() == value)
            return child;
    return {};
}
} // namespace

// Several server ids share one role, and an id that is not listed gives unknown. The comparison is
// on exact text, so "6" matches and "06" does not.
int roleBitOfServerRole (const juce::String& id)
{
    if (id == "3" || id == "5")
        return UserRole::developer;
    if (id == "6")
        return UserRole::teacher;
    if (id == "7" || id == "8")
        return UserRole::student;
    return UserRole::unknown;
}

// Packs the kind into the low byte and the options above it. The first option bit is set when
// multiple submissions are not allowed. Kind 2, single submission, timed, not incremental gives 2
// + 256 * (1 + 2) = 770. Kind 0 drops the options altogether.
int computeAssignmentType (int kind, bool multiple, bool timed, bool incremental)
{
    if (kind == 0)
        return 0;
    return kind + 256 * ((multiple ? 0 : 1) + (timed ? 2 : 0) + (incremental ? 4 : 0));
}

juce::String stripTitleTag (const juce::String& title)
{
    // Without both brackets the title is returned unchanged. The test for "]" also guarantees that
    // the loop below stops before the end of the string.
    if (! title.startsWith ("[") || ! title.containsChar (']'))
        return title;
    auto p = title.getCharPointer();
    while (*p != ']')
        ++p;
    ++p;
    // Everything up to the first letter or digit goes, not just blanks: "[HW] (2) Canon" becomes
    // "2) Canon". A title with nothing but punctuation after its tag becomes empty.
    while (! p.isEmpty() && ! isLetterOrDigitOfAnyScript (*p))
        ++p;
    return juce::String (p);
}

// Checks the account uuid before it is used as a folder name. Refusing an empty name matters when
// nobody is signed in: the child folder of an empty name would be the data folder itself.
bool isUsableFolderName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\:"))
        return false;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return false;
    return true;
}

// The children of a tree by the text of one key, for storing a reply's whole list: each item
// is found or made in constant time, where finding it among the children one by one would
// make a long list cost the square of its length. The first child of a key wins, as
// findOrCreate finds it; a child without the key is not found.
class ChildrenByKey
{
public:
    // The index is taken once, here. Children added to or removed from the parent by other code
    // afterwards are not noticed, so an instance should live no longer than the storing of one
    // reply.
    ChildrenByKey (juce::ValueTree p, const juce::Identifier& t, const juce::Identifier& k) : parent (std::move (p)), type (t), key (k)
    {
        for (auto child : parent)
            if (child.hasProperty (key))
                children.emplace (child.getProperty (key).toString(), child);
    }

    juce::ValueTree findOrCreate (const juce::String& value)
    {
        if (! parent.isValid())
            return {};
        if (auto found = children.find (value); found != children.end())
            return found->second;
        juce::ValueTree child (type);
        child.setProperty (key, value, nullptr);
        parent.appendChild (child, nullptr);
        // Entering the new child in the index makes a second entry with the same key in one reply
        // update this child instead of adding a twin.
        children.emplace (value, child);
        return child;
    }

private:
    // A ValueTree is a handle to shared data, so this and the trees in the map are the real nodes,
    // not copies.
    juce::ValueTree parent;
    juce::Identifier type, key;
    std::unordered_map<juce::String, juce::ValueTree> children;
};

// The wrappers from here on fix the type and key of each tree level: courses by uuid hold sets by
// setKey, which hold assignments by docKey, which hold grade records by instanceId. Media
// collections go by name and their items by media id. Storing a deep item first creates the levels
// above it, with nothing but their keys until their own replies arrive.
juce::ValueTree findOrCreateCourse (juce::ValueTree courses, const juce::String& uuid)
{
    return findOrCreate (courses, DK::courseDataType, CK::uuid, uuid);
}

juce::ValueTree findOrCreateAssignmentSet (juce::ValueTree course, const juce::String& setKey)
{
    return findOrCreate (course, CK::assignmentSetDataType, CK::setKey, setKey);
}

juce::ValueTree findOrCreateAssignment (juce::ValueTree set, const juce::String& docKey)
{
    return findOrCreate (set, DK::assignmentDataType, CK::docKey, docKey);
}

juce::ValueTree findOrCreateGradeRecord (juce::ValueTree assignment, const juce::String& instanceId)
{
    return findOrCreate (assignment, CK::assignmentRecordDataType, CK::instanceId, instanceId);
}

juce::ValueTree findOrCreateMediaCollection (juce::ValueTree media, const juce::String& name)
{
    return findOrCreate (media, CK::mediaCollectionType, CK::collectionName, name);
}

juce::ValueTree findOrCreateMedia (juce::ValueTree collection, const juce::String& mediaId)
{
    return findOrCreate (collection, CK::mediaDataType, DK::mediaID, mediaId);
}

juce::String getUserPassword (const juce::ValueTree& user) { return user.getProperty (CK::password).toString(); }
juce::String getNotification (const juce::ValueTree& user) { return user.getProperty (CK::notification).toString(); }
void setUserNotification (juce::ValueTree user, const juce::String& t) { user.setProperty (CK::notification, t, nullptr); }

bool isIncrementalGrading (const juce::ValueTree& a) { return static_cast<bool> (a.getProperty (CK::incrementalGrading, false)); }
juce::String getAssignmentFileName (const juce::ValueTree& a) { return a.getProperty (CK::fileName).toString(); }
juce::String getAssignmentFileType (const juce::ValueTree& a) { return a.getProperty (CK::fileType).toString(); }
bool allowsMultipleSubmissions (const juce::ValueTree& a) { return static_cast<bool> (a.getProperty (CK::allowMultiSubmission, false)); }
bool isTimedAssignmentRecord (const juce::ValueTree& a) { return static_cast<bool> (a.getProperty (CK::timedAssignment, false)); }
// The default here is true, unlike the other flags. It applies to a tree without the property;
// fillAssignment always writes it, and a reply that omits it is stored as false.
bool isGradable (const juce::ValueTree& a) { return static_cast<bool> (a.getProperty (CK::gradable, true)); }
juce::String getMediaCollectionName (const juce::ValueTree& c) { return c.getProperty (CK::collectionName).toString(); }
void setMediaTitle (juce::ValueTree media, const juce::String& title) { media.setProperty (DK::title, title, nullptr); }

//==============================================================================
NetworkManager::Services NetworkManager::makeApplicationServices()
{
    // The application, its job runner and the document manager are taken now, while the window,
    // its listener and the assignment panel are looked up at each call, so they follow whichever
    // window exists at that moment. The transport and endpoint are not set here; transport() and
    // endpoint() have their own fallbacks.
    Services s;
    auto* app = getApp();
    s.jobs = app;
    s.shell = app;
    s.hasMainWindow = [] { return getApp() != nullptr && getDocumentManager().getMainWindow() != nullptr; };
    s.mainWindowListener = []() -> juce::ValueTree::Listener*
    {
        if (getApp() == nullptr)
            return nullptr;
        // The cast gives null when there is no window or the window is not a listener; the setters
        // then exclude nobody.
        return dynamic_cast<juce::ValueTree::Listener*> (getDocumentManager().getMainWindow());
    };
    s.applicationDataFolder = [] { return getApplicationFolder(); };
    s.commandStatusChanged = [] { getCommandManager().commandStatusChanged(); };
    s.documents = &getDocumentManager();
    s.isLabBuild = [] { auto* globals = getGlobals(); return globals != nullptr && globals->isLabBuild(); };
    // The main component's assignment browser takes the completions (and hands a sign-in's
    // to the sign-in dialog).
    s.events = []() -> CloudEvents*
    {
        auto* window = getApp() != nullptr ? dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()) : nullptr;
        return window != nullptr ? dynamic_cast<CloudEvents*> (window->getMainComponent().getAssignmentPanel()) : nullptr;
    };
    return s;
}

// The trees get their types here because a default-constructed ValueTree is invalid and cannot
// hold properties. signOut empties them in place instead of replacing them, so listeners attached
// to these objects stay attached.
NetworkManager::NetworkManager (Services s)
    : services (std::move (s)),
      userData (CK::userDataType),
      userCourses (CK::userCoursesType),
      userMedia (CK::userMediaType)
{
}

NetworkManager::~NetworkManager() = default;

// Takes ownership of the job. With no runner the job is destroyed without running, and callers
// such as fetchAssignments still return ok.
void NetworkManager::launchJob (std::unique_ptr<AsyncCallbacks> job)
{
    jassert (services.jobs != nullptr);
    if (services.jobs != nullptr)
        services.jobs->launchJob (std::move (job));
}

void NetworkManager::updateCommandStates()
{
    if (services.commandStatusChanged)
        services.commandStatusChanged();
}

void NetworkManager::storeUser (const juce::var& u)
{
    // The uuid also names the user's folder and is what rememberCredentials records as the
    // account, so the user must be stored before the credentials are remembered.
    userData.setProperty (CK::uuid, text (u, CK::uuid), nullptr);
    userData.setProperty (CK::email, text (u, mailMember), nullptr);
    // The password never enters a tree: the client keeps it for re-authentication.
    userData.removeProperty (CK::password, nullptr);
    userData.setProperty (CK::firstName, text (u, CK::firstName), nullptr);
    userData.setProperty (CK::middleName, text (u, CK::middleName), nullptr);
    userData.setProperty (CK::lastName, text (u, CK::lastName), nullptr);

    // Permissions combine the bits of every role in the list, while the role is the single largest
    // bit. Ids "6" and "7" give teacher and student together as permissions, but only the larger
    // of the two as role. Without a list both are 0.
    int permissions = 0, role = 0;
    if (auto* roles = arrayOf (u.getProperty (rolesMember, {})))
    {
        for (const auto& id : *roles)
        {
            const int bit = roleBitOfServerRole (id.toString());
            permissions |= bit;
            role = juce::jmax (role, bit);
        }
    }
    // False leaves the main window's listener out of the notification; the other listeners of the
    // tree are told.
    setUserPermissions (permissions, false);
    setUserRole (role, false);
}

void NetworkManager::storeCourse (const juce::var& c) { fillCourse (findOrCreateCourse (userCourses, text (c, CK::uuid)), c); }

// Updates and adds courses but removes none; removeOrphanedCourses does that from the same list.
void NetworkManager::storeCourses (const juce::Array<juce::var>& courses)
{
    ChildrenByKey byUuid (userCourses, DK::courseDataType, CK::uuid);
    for (const auto& c : courses)
        fillCourse (byUuid.findOrCreate (text (c, CK::uuid)), c);
}

// Each field is overwritten on every call, so a member missing from the reply clears the value
// stored earlier instead of keeping it.
void NetworkManager::fillCourse (juce::ValueTree course, const juce::var& c)
{
    course.setProperty (DK::title, text (c, DK::title), nullptr);
    course.setProperty (CK::school, text (c, CK::school), nullptr);
    course.setProperty (CK::academicTerm, text (c, CK::academicTerm), nullptr);
    course.setProperty (CK::year, text (c, CK::year), nullptr);
    course.setProperty (CK::userCourseRole, text (c, CK::userCourseRole), nullptr);
    // Instructors and assistants are kept as the reply's own values, not turned into text, so an
    // array stays an array in the tree.
    course.setProperty (DK::instructors, c.getProperty (DK::instructors, {}), nullptr);
    course.setProperty (CK::tas, c.getProperty (CK::tas, {}), nullptr);
    // The teacher's address: the course's own "mail", or else the first instructor's.
    auto mail = text (c, mailMember);
    // Only the first instructor is asked, and only a string counts. If that entry has no usable
    // address the course is stored with an empty one, even when a later instructor has one.
    if (mail.isEmpty())
        if (const auto* instructors = c.getProperty (DK::instructors, {}).getArray(); instructors != nullptr && ! instructors->isEmpty())
            if (const auto& address = instructors->getReference (0).getProperty (mailMember, {}); address.isString())
                mail = address.toString();
    course.setProperty (mailMember, mail, nullptr);
    course.setProperty (CK::cadential64Label, flag (c, CK::cadential64Label), nullptr);
    course.setProperty (CK::neapolitan6Label, flag (c, CK::neapolitan6Label), nullptr);
}

void NetworkManager::storeAssignmentSet (const juce::var& s, const juce::String& courseUuid)
{
    // The course is created if it has not been stored yet, so sets may arrive before the course's
    // own data.
    auto set = findOrCreateAssignmentSet (findOrCreateCourse (userCourses, courseUuid), text (s, CK::setKey));
    set.setProperty (DK::title, text (s, DK::title), nullptr);
}

void NetworkManager::storeAssignmentSets (const juce::Array<juce::var>& sets, const juce::String& courseUuid)
{
    ChildrenByKey byKey (findOrCreateCourse (userCourses, courseUuid), CK::assignmentSetDataType, CK::setKey);
    for (const auto& s : sets)
        byKey.findOrCreate (text (s, CK::setKey)).setProperty (DK::title, text (s, DK::title), nullptr);
}

void NetworkManager::storeAssignment (const juce::var& a, const juce::String& courseUuid, const juce::String& setKey)
{
    // Finds or makes the course, then the set, then the assignment. Each step scans its siblings,
    // so a whole list should go through storeAssignments, which finds the set once.
    fillAssignment (findOrCreateAssignment (findOrCreateAssignmentSet (findOrCreateCourse (userCourses, courseUuid), setKey),
                                            text (a, CK::docKey)),
                    a);
}

void NetworkManager::storeAssignments (const juce::Array<juce::var>& assignments, const juce::String& courseUuid,
                                       const juce::String& setKey)
{
    ChildrenByKey byKey (findOrCreateAssignmentSet (findOrCreateCourse (userCourses, courseUuid), setKey), DK::assignmentDataType,
                         CK::docKey);
    for (const auto& a : assignments)
        fillAssignment (byKey.findOrCreate (text (a, CK::docKey)), a);
}

void NetworkManager::fillAssignment (juce::ValueTree tree, const juce::var& a)
{
    // Setting properties on an invalid tree would trip JUCE's assertion, so a failed lookup ends
    // here.
    if (! tree.isValid())
        return;
    tree.setProperty (DK::title, stripTitleTag (text (a, DK::title)), nullptr);
    tree.setProperty (CK::instructions, text (a, CK::instructions), nullptr);
    tree.setProperty (CK::fileUuid, text (a, CK::fileUuid), nullptr);
    tree.setProperty (CK::fileName, text (a, CK::fileName), nullptr);
    // The service sends these two dates in seconds and the tree keeps milliseconds; a missing date
    // is stored as 0. The date of showing the grade, below, stays as the text that was sent.
    tree.setProperty (DK::assignDate, milliseconds (a, DK::assignDate), nullptr);
    tree.setProperty (CK::dueDate, milliseconds (a, CK::dueDate), nullptr);
    tree.setProperty (CK::acceptSubmitAfterDue, flag (a, CK::acceptSubmitAfterDue), nullptr);
    tree.setProperty (CK::allowMultiSubmission, flag (a, CK::allowMultiSubmission), nullptr);
    tree.setProperty (CK::delayShowingGrade, flag (a, CK::delayShowingGrade), nullptr);
    tree.setProperty (CK::dateOfShowingGrade, text (a, CK::dateOfShowingGrade), nullptr);
    tree.setProperty (CK::assignmentGroupKey, text (a, CK::assignmentGroupKey), nullptr);
    tree.setProperty (CK::downloadCount, number (a, CK::downloadCount), nullptr);
    tree.setProperty (CK::submissionCount, number (a, CK::submissionCount), nullptr);
    tree.setProperty (CK::collectFile, flag (a, CK::collectFile), nullptr);
    tree.setProperty (CK::fileType, text (a, CK::fileType), nullptr);
    tree.setProperty (CK::incrementalGrading, flag (a, CK::incrementalGrading), nullptr);
    tree.setProperty (CK::timedAssignment, flag (a, CK::timedAssignment), nullptr);
    tree.setProperty (CK::gradable, flag (a, CK::gradable), nullptr);
    tree.setProperty (CK::timedAssignmentTime, number (a, CK::timedAssignmentTime), nullptr);

    // The type is worked out from the properties just written, so this part must stay after them.
    // Not gradable is kind 0, a gradable item with file type "assignment" is kind 2, and any other
    // gradable item is kind 1. Incremental grading counts for kind 1 alone.
    int kind = 0;
    bool incremental = false;
    if (isGradable (tree))
    {
        if (getAssignmentFileType (tree) == "assignment")
            kind = 2;
        else
        {
            kind = 1;
            incremental = isIncrementalGrading (tree);
        }
    }
    // The timed flag counts only together with a time of at least 1. A gradable "assignment" with
    // single submission, the flag and a time of 30 is stored as type 770; with a time of 0 it is 2
    // + 256 = 258.
    const bool timed = isTimedAssignmentRecord (tree) && static_cast<int> (tree.getProperty (CK::timedAssignmentTime, 0)) >= 1;
    tree.setProperty (CK::assignmentType,
                      computeAssignmentType (kind, allowsMultipleSubmissions (tree), timed, incremental), nullptr);
}

void NetworkManager::storeGradeRecord (const juce::var& r, const juce::String& courseUuid, const juce::String& setKey,
                                       const juce::String& docKey)
{
    fillGradeRecord (findOrCreateGradeRecord (findOrCreateAssignment (findOrCreateAssignmentSet (findOrCreateCourse (userCourses, courseUuid),
                                                                                                 setKey),
                                                                      docKey),
                                              text (r, CK::instanceId)),
                     r);
}

void NetworkManager::storeGradeRecords (const juce::Array<juce::var>& records, const juce::String& courseUuid,
                                        const juce::String& setKey, const juce::String& docKey)
{
    // The path down to the assignment is resolved once for the whole list, and missing levels are
    // created on the way.
    ChildrenByKey byId (findOrCreateAssignment (findOrCreateAssignmentSet (findOrCreateCourse (userCourses, courseUuid), setKey), docKey),
                        CK::assignmentRecordDataType, CK::instanceId);
    for (const auto& r : records)
        fillGradeRecord (byId.findOrCreate (text (r, CK::instanceId)), r);
}

void NetworkManager::fillGradeRecord (juce::ValueTree record, const juce::var& r)
{
    // Grades stay text, so a missing grade is "" and remains distinct from a grade of "0".
    record.setProperty (CK::letterGrade, text (r, CK::letterGrade), nullptr);
    record.setProperty (CK::percentCorrect, text (r, CK::percentCorrect), nullptr);
    record.setProperty (CK::pointsAchieved, text (r, CK::pointsAchieved), nullptr);
    record.setProperty (CK::submissionTimestamp, milliseconds (r, CK::submissionTimestamp), nullptr);
}

void NetworkManager::storeMedia (const juce::var& m)
{
    // For a reply with collections of 2, 0 and 3 files, the offsets become 0, 2 and 2, the index
    // list becomes 0, 0, 2, 2, 2 and the total 5. An empty collection still uses up a number, so
    // the numbers match positions in the reply.
    int count = 0, collectionNumber = 0;
    juce::Array<juce::var> indices;
    if (auto* collections = arrayOf (m))
    {
        // The collections by name, and the items of each collection by id from the first
        // entry that adds to it on: made once for the whole reply and kept in step as its
        // entries add to them, so that a reply naming one collection again and again, or a
        // great many collections, is stored in time linear in its entries.
        ChildrenByKey collectionsByName (userMedia, CK::mediaCollectionType, CK::collectionName);
        std::unordered_map<juce::String, ChildrenByKey> itemsByCollectionName;
        for (const auto& c : *collections)
        {
            const auto name = text (c, CK::collectionName);
            auto collection = collectionsByName.findOrCreate (name);
            // The offset is the number of files counted before this entry. If a name occurs twice
            // in the reply, the later entry's offset replaces the earlier one.
            collection.setProperty (CK::indexOffset, count, nullptr);
            if (auto* files = arrayOf (c.getProperty (filesMember, {})))
            {
                auto items = itemsByCollectionName.find (name);
                // The items of a collection are indexed when its first file list turns up, so
                // collections without files cost nothing here.
                if (items == itemsByCollectionName.end())
                    items = itemsByCollectionName.try_emplace (name, collection, CK::mediaDataType, DK::mediaID).first;
                for (const auto& f : *files)
                {
                    setMediaTitle (items->second.findOrCreate (text (f, DK::mediaID)), text (f, DK::title));
                    indices.add (collectionNumber);
                    ++count;
                }
            }
            ++collectionNumber;
        }
    }
    // These two describe the reply, not the trees: a reply that is not an array gives 0 and an
    // empty list, while collections stored earlier remain until the orphan pass.
    userMedia.setProperty (CK::numMedia, count, nullptr);
    userMedia.setProperty (CK::collectionIndex, indices, nullptr);
}

namespace
{
// Removes the children that stale() picks, walked in order, each removed without undo, the
// others kept in their order as the same trees. A removal moves every later child, so taking
// out the stale ones one by one would cost their count times the children after them: from
// the first stale child on, every child is taken off the end instead (which moves nothing)
// and the kept ones are put back in order.
template <typename Stale>
void removeStaleChildren (juce::ValueTree parent, Stale&& stale)
{
    // With children A B C D E, of which B and D are stale, first becomes 1, C and E are kept, E D
    // C B are taken off the end, and C and E are appended: A C E remains.
    const int count = parent.getNumChildren();
    std::vector<char> doomed (static_cast<std::size_t> (count), 0);
    // Starting at count means that with nothing stale the loops below do no work and listeners
    // hear nothing.
    int first = count;
    for (int i = 0; i < count; ++i)
        if (stale (parent.getChild (i)))
        {
            doomed[static_cast<std::size_t> (i)] = 1;
            first = std::min (first, i);
        }
    // These handles keep the kept trees alive while they are out of the parent. Listeners do see
    // such a child removed and added again.
    std::vector<juce::ValueTree> kept;
    for (int i = first; i < count; ++i)
        if (doomed[static_cast<std::size_t> (i)] == 0)
            kept.push_back (parent.getChild (i));
    for (int i = count; --i >= first;)
        parent.removeChild (i, nullptr);
    for (auto& child : kept)
        parent.appendChild (child, nullptr);
}
} // namespace

void NetworkManager::removeOrphanedCourses (const juce::var& courses)
{
    if (userCourses.getNumChildren() == 0)
        return;
    std::unordered_set<juce::String> listed;
    // Anything other than an array counts as an empty list, and then every stored course is
    // removed. A failed reply must therefore not be passed in here.
    if (auto* array = arrayOf (courses))
        for (const auto& c : *array)
            listed.insert (text (c, CK::uuid));

    removeStaleChildren (userCourses, [&listed] (const juce::ValueTree& course)
                         { return listed.count (course.getProperty (CK::uuid).toString()) == 0; });
}

void NetworkManager::removeOrphanedMediaCollections (const juce::var& media)
{
    // Ids are gathered over the whole reply, so an item stays in its collection as long as its id
    // is listed under any collection.
    std::unordered_set<juce::String> names, ids;
    if (auto* array = arrayOf (media))
    {
        for (const auto& c : *array)
        {
            names.insert (text (c, CK::collectionName));
            if (auto* files = arrayOf (c.getProperty (filesMember, {})))
                for (const auto& f : *files)
                    ids.insert (text (f, DK::mediaID));
        }
    }

    removeStaleChildren (userMedia,
                         [&names] (const juce::ValueTree& collection)
                         {
                             const auto name = getMediaCollectionName (collection);
                             if (names.count (name) != 0)
                                 return false;
                             std::cout << "Removing orphaned media collection '" << name << std::endl;
                             return true;
                         });
    // Runs after the collections have been thinned out, so items are checked only in those that
    // stay. Removing items changes the collection, not userMedia, so this loop's iteration is
    // undisturbed.
    for (auto collection : userMedia)
        removeStaleChildren (collection, [&ids] (const juce::ValueTree& item)
                             { return ids.count (item.getProperty (DK::mediaID).toString()) == 0; });
}

juce::ValueTree NetworkManager::findAssignmentData (const AssignmentInstanceKey& key, const juce::Identifier& typeName)
{
    // The type name chooses how deep to go: the course, the set or the assignment. Any other type
    // gives an invalid tree.
    if (typeName != DK::courseDataType && typeName != CK::assignmentSetDataType && typeName != DK::assignmentDataType)
        return {};
    auto course = findChild (userCourses, CK::uuid, key.course);
    // Returns either the wanted course or an invalid tree, so the caller has one test for a
    // missing level at whatever depth it occurs.
    if (! course.isValid() || typeName == DK::courseDataType)
        return course;
    auto set = findChild (course, CK::setKey, key.assignmentSet);
    if (! set.isValid() || typeName == CK::assignmentSetDataType)
        return set;
    return findChild (set, CK::docKey, key.document);
}

void NetworkManager::setUserPermissions (int permissions, bool notifyAll)
{
    // An excluded listener of null means that everyone is told, which is also the outcome when no
    // listener lookup was supplied.
    auto* excluded = notifyAll || ! services.mainWindowListener ? nullptr : services.mainWindowListener();
    userData.setPropertyExcludingListener (excluded, DK::permissions, permissions, nullptr);
}

void NetworkManager::setUserRole (int role, bool notifyAll)
{
    auto* excluded = notifyAll || ! services.mainWindowListener ? nullptr : services.mainWindowListener();
    userData.setPropertyExcludingListener (excluded, CK::role, role, nullptr);
}

// Compares the whole value, not a bit. A user with several roles matches just the one stored as
// role, the largest; the combination is in the permissions.
bool NetworkManager::hasRole (int role) const { return getUserRole (userData) == role; }

juce::File NetworkManager::getUserFolder()
{
    const auto uuid = userData.getProperty (CK::uuid).toString();
    // An empty File stands for "no folder". After a sign-out the uuid is gone and reads as "", so
    // this is also the signed-out answer.
    if (! isUsableFolderName (uuid) || ! services.applicationDataFolder)
        return {};
    const auto base = services.applicationDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile (uuid);
}

juce::File NetworkManager::getCachedAssignmentsFolder()
{
    const auto user = getUserFolder();
    // The empty answer is passed on, because a child of an empty path would no longer be
    // recognised as "no folder".
    return user == juce::File() ? juce::File() : user.getChildFile ("ca");
}

juce::File NetworkManager::getUploadQueueFolder()
{
    const auto user = getUserFolder();
    // uploadFile compares a file's parent folder with this same "q" folder, so the two names must
    // change together.
    return user == juce::File() ? juce::File() : user.getChildFile ("q");
}

juce::File NetworkManager::getAssignmentRecordsFolder()
{
    const auto user = getUserFolder();
    return user == juce::File() ? juce::File() : user.getChildFile ("ar");
}

void NetworkManager::addMediaMenuItems (juce::PopupMenu& menu) const
{
    // Numbering runs on across collections, in tree order and from 1: after a collection with two
    // items the next one starts at 3. The number becomes part of the command id, so whoever
    // handles the command has to count the same way.
    int k = 0;
    bool added = false;
    for (const auto& collection : userMedia)
    {
        if (! collection.hasType (CK::mediaCollectionType) || collection.getNumChildren() == 0)
            continue;
        // A separator goes in only once an earlier collection has added items, so the menu neither
        // starts nor ends with one. Empty collections get no heading.
        if (added)
            menu.addSeparator();
        menu.addSectionHeader (getMediaCollectionName (collection));
        for (const auto& item : collection)
        {
            ++k;
            menu.addItem (makeCommandId (Commands::streamingAudioMedia, k), item.getProperty (DK::title).toString(), true, false);
            added = true;
        }
    }
}

void NetworkManager::showNetworkErrorAlert (int status) { showNetworkingError (getNetworkStatusMessage (status)); }

void NetworkManager::tellUploadNotSent (int status)
{
    const auto why = getNetworkStatusMessage (status);
    // Joins two sentences: a reason that already ends in a full stop gets just a space, any other
    // gets the full stop as well.
    showNetworkingError (why + (why.endsWithChar ('.') ? " " : ". ") + juce::translate (CloudData::uploadNotSentText));
}

void NetworkManager::showNetworkingError (const juce::String& message)
{
    // Without a shell or a main window the message is dropped, not kept for later.
    if (services.shell == nullptr || ! services.hasMainWindow || ! services.hasMainWindow())
        return;
    services.shell->showAlert (AlertDialogRecord (juce::translate ("Networking Error"), message, juce::translate ("Ok")), {});
}

//==============================================================================
HttpTransport& NetworkManager::transport()
{
    return services.transport != nullptr ? *services.transport : getCloudTransport();
}

juce::String NetworkManager::endpoint() { return services.endpoint ? services.endpoint() : getApiEndpointUrl(); }

CloudEvents* NetworkManager::getEvents()
{
    // Null when there is no main window to receive completions, so callers must test the result.
    if (! services.events || ! services.hasMainWindow || ! services.hasMainWindow())
        return nullptr;
    return services.events();
}

int NetworkManager::sendRequest (const juce::String& function, const RequestArguments& arguments,
                                 juce::DynamicObject& holder, juce::String& token)
{
    // The token is passed by reference and can come back changed, as authenticate relies on to
    // hand out a new one.
    return postServerRequest (transport(), endpoint(), encodeRequest (function, arguments), holder, token);
}

int NetworkManager::downloadDocument (const juce::String& address, juce::MemoryBlock& document)
{
    return downloadSignedDocument (transport(), address, document);
}

int NetworkManager::uploadFile (const juce::File& file, const juce::String&)
{
    // The queue's account: the user folder that holds the file's queue folder.
    juce::String email, password, account;
    juce::uint64 accountSession = 0;
    {
        // All four values are copied under one lock so that they belong to the same sign-in, and
        // the lock is released before any network call. The account comes from this copy and not
        // from userData, so an upload reads no value tree.
        std::lock_guard<std::mutex> guard (credentialsLock);
        email = storedEmail;
        password = storedPassword;
        account = signedInAccount;
        accountSession = signedInSession;
    }
    const auto base = services.applicationDataFolder ? services.applicationDataFolder() : juce::File();
    // The file must lie directly in the queue folder of the signed-in account. A file queued by
    // another user is refused here and is not sent under the wrong account.
    if (! isUsableFolderName (account) || base == juce::File()
        || file.getParentDirectory() != base.getChildFile (account).getChildFile ("q"))
        return CloudData::notSignedInCode;

    // The shared token is the queue account's only while no sign-in or sign-out began since
    // that account's sign-in completed: a token of the next account is written after its
    // sign-in began. Read first, the session checked after.
    auto token = getAccessToken();
    if (! isCurrentSession (accountSession))
        return CloudData::notSignedInCode;

    // Anything but a 401 is final, whether success or another failure; only a refused token is
    // worth a new sign-in.
    const int status = uploadDocumentFile (transport(), endpoint(), file, token);
    if (status != 401)
        return status;

    // The service no longer takes the token (it expired, or the service forgot it): sign in
    // again once with the queue account's kept credentials, as a download does, and send the
    // file again with the new token, which the next files of the queue use as well. Where
    // no re-authentication is made (a lab build, no kept account) the refusal stands.
    const int again = reauthenticateAs (email, password, token);
    if (again == CloudStatus::notAttempted)
        return status;
    // The sign-in's own status is returned, since it explains why the file could not be sent
    // again.
    if (again != 200)
        return again;
    // If another sign-in or a sign-out began meanwhile, the shared token is left alone, as this
    // one belongs to the earlier account. The local copy still fits this file, so it is sent below
    // in either case.
    if (isCurrentSession (accountSession))
        setAccessToken (token);
    // The second answer stands, even another 401, so one call makes at most one new sign-in.
    return uploadDocumentFile (transport(), endpoint(), file, token);
}

int NetworkManager::signIn (const juce::String& email, const juce::String& password)
{
    // The session moves on before the job is made, so work begun earlier can be recognised as
    // outdated. The ok returned below means that the job was handed over, not that the user is
    // signed in.
    ++session;
    launchJob (std::make_unique<AsyncUserLogin> (*this, email, password));
    return CloudStatus::ok;
}

int NetworkManager::authenticate (const juce::String& email, const juce::String& password, juce::DynamicObject& holder,
                                  juce::String& token)
{
    // Starts from an empty token, so an old one is not sent along or mistaken for the answer. The
    // caller's previous token is lost even if the sign-in fails.
    token.clear();
    return sendRequest ("authenticate", { { "email", email }, { "password", password } }, holder, token);
}

int NetworkManager::reauthenticate (juce::String& token)
{
    juce::String email, password;
    {
        // Copies the pair together and lets go of the lock before the request, so other threads do
        // not wait for the network.
        std::lock_guard<std::mutex> guard (credentialsLock);
        email = storedEmail;
        password = storedPassword;
    }
    return reauthenticateAs (email, password, token);
}

int NetworkManager::reauthenticateAs (const juce::String& email, const juce::String& password, juce::String& token)
{
    // In this case the token is left untouched, and notAttempted lets the caller tell "not tried"
    // from "refused".
    if (isLabBuild() || (email.isEmpty() && password.isEmpty()))
        return CloudStatus::notAttempted;
    // The reply's contents are discarded: signing in again is for a fresh token and leaves the
    // user tree unchanged.
    juce::DynamicObject holder;
    return authenticate (email, password, holder, token);
}

bool NetworkManager::hasStoredCredentials() const
{
    std::lock_guard<std::mutex> guard (credentialsLock);
    return storedEmail.isNotEmpty() || storedPassword.isNotEmpty();
}

void NetworkManager::forgetCredentials()
{
    std::lock_guard<std::mutex> guard (credentialsLock);
    storedEmail.clear();
    storedPassword.clear();
}

juce::String NetworkManager::getRememberedPassword() const
{
    std::lock_guard<std::mutex> guard (credentialsLock);
    return storedPassword;
}

void NetworkManager::rememberCredentials (const juce::String& email, const juce::String& password)
{
    // The account is read from the tree, so storeUser has to come first. Both this and the lab
    // test are done before the lock is taken, to hold it briefly.
    const auto account = userData.getProperty (CK::uuid).toString();
    const bool keep = ! isLabBuild();
    std::lock_guard<std::mutex> guard (credentialsLock);
    signedInAccount = account;
    // Ties the account to the session in which its sign-in completed; uploadFile refuses to use
    // the shared token once that session is over.
    signedInSession = getSession();
    // A lab build keeps no credentials but does record the account and session, so uploads work
    // there, without a new sign-in after a 401.
    storedEmail = keep ? email : juce::String();
    storedPassword = keep ? password : juce::String();
}

void NetworkManager::signOut()
{
    // Jobs made before now store nothing when they complete.
    ++session;
    // Has to be read before the trees are emptied below, because resetCache at the end depends on
    // it.
    const int permissions = UserData::getPermissions (userData);
    signedIn = false;
    forgetCredentials();
    {
        std::lock_guard<std::mutex> guard (credentialsLock);
        // With an empty account uploadFile returns its not-signed-in code, so files still in the
        // queue stay unsent by this session.
        signedInAccount.clear();
    }
    setAccessToken ({});

    // Clears the contents and keeps the tree objects, passing no undo manager so that the removed
    // data cannot be brought back.
    for (auto* tree : { &userData, &userCourses, &userMedia })
    {
        tree->removeAllProperties (nullptr);
        tree->removeAllChildren (nullptr);
    }
    // Emptying the trees removed these two properties, so they are put back as 0, this time
    // telling the main window as well.
    setUserPermissions (0, true);
    setUserRole (0, true);
    updateCommandStates();

    if (services.documents != nullptr)
        services.documents->resetCache (permissions == UserRole::student);
}

int NetworkManager::fetchAssignmentSets (const juce::String& courseUuid, const juce::String& userCourseRole)
{
    // Returns at once, like the two fetches below; ok says nothing about the outcome, which the
    // job has to deliver when it completes.
    launchJob (std::make_unique<AsyncFetchListOfAssignmentSets> (*this, courseUuid, userCourseRole));
    return CloudStatus::ok;
}

int NetworkManager::fetchAssignments (const juce::String& courseUuid, const juce::String& setKey,
                                      const juce::String& userCourseRole)
{
    launchJob (std::make_unique<AsyncFetchListOfAssignments> (*this, courseUuid, setKey, userCourseRole));
    return CloudStatus::ok;
}

int NetworkManager::fetchGradeRecords (const juce::String& courseUuid, const juce::String& setKey,
                                       const juce::String& docKey, const juce::String& userCourseRole)
{
    launchJob (std::make_unique<AsyncFetchListOfRecords> (*this, courseUuid, setKey, docKey, userCourseRole));
    return CloudStatus::ok;
}

void NetworkManager::fetchNewDocument (const juce::String& courseUuid, const juce::String& setKey,
                                       const juce::String& docKey)
{
    // The empty instance id marks a request for the assignment's own document;
    // fetchSubmittedDocument uses the same job with the id of one submission.
    launchJob (std::make_unique<AsyncFetchAssignmentDocument> (*this, courseUuid, setKey, docKey, juce::String()));
}

void NetworkManager::fetchSubmittedDocument (const juce::String& courseUuid, const juce::String& setKey,
                                             const juce::String& docKey, const juce::String& instanceId)
{
    launchJob (std::make_unique<AsyncFetchAssignmentDocument> (*this, courseUuid, setKey, docKey, instanceId));
}

NetworkManager* getCloudClient()
{
    // Null before the application exists, and also when the current network manager is of another
    // class, so callers must test the result.
    if (getApp() == nullptr)
        return nullptr;
    return dynamic_cast<NetworkManager*> (getNetworkManager());
}

void showNetworkErrorAlert (int status)
{
    if (auto* client = getCloudClient())
        client->showNetworkErrorAlert (status);
}
