// cloud-sync: signs in at the classroom service, fetches every level of the user's course
// tree and prints it; optionally downloads the assignments and sends the upload queue.

#include "cloud/CloudJobs.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/UploadQueue.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"

#include <deque>
#include <iostream>

namespace
{
const char* usage =
    "usage: cloud-sync --data DIR --email ADDRESS [--download] [--upload]\n"
    "\n"
    "Signs in at the classroom service (VELTRANA_CLOUD_URL: an https base address, or plain\n"
    "http to 127.x.x.x or [::1]) with the\n"
    "e-mail address and the password read from the first line of standard input, then fetches\n"
    "the assignment sets of every course, the assignments of every set and the grade records\n"
    "of every assignment. The user's folder is DIR/<user id>.\n"
    "\n"
    "Prints \"role N Name\", \"permissions N\" and the course tree, two blanks a level:\n"
    "  course UUID \"TITLE\"\n"
    "    set KEY \"TITLE\"\n"
    "      assignment KEY \"TITLE\" assignmenttype N\n"
    "        record INSTANCE grade \"LETTER\" percent \"P\" points \"N\"\n"
    "\n"
    "--download  downloads each assignment without a cached copy as the assignment browser\n"
    "            does and saves it into the user's cache folder \"ca\"; prints\n"
    "            \"downloaded DOCKEY\" for each one cached.\n"
    "--upload    sends the files waiting in the user's upload queue \"q\".\n"
    "\n"
    "Example (the password on standard input):\n"
    "  echo student-pass | cloud-sync --data data --email student@classroom.test --download\n"
    "\n"
    "Each failed step, and each alert the client shows (a document that does not load),\n"
    "is reported on standard error with its status and text, or the alert's title and text.\n"
    "Exit code: 0 when every step gave 200 and no alert was shown, 1 otherwise, 2 on bad\n"
    "arguments.\n";

// Returns 2 for main to pass on; main calls it before the password is read or any service object
// exists.
int badInput (const juce::String& message)
{
    std::cerr << "cloud-sync: " << message << "\n" << usage;
    return 2;
}

// Runs each job at once on this thread (work, then completion), also jobs launched by
// completions, and keeps the outcome of every cloud job and upload.
struct SyncJobs : JobLauncher
{
    // The outermost call empties the queue before it returns, so whoever launches a job from
    // outside finds it finished on the next line; main's sequence of fetches rests on this. A call
    // made from inside a job's work or completion finds running set and just appends. If a
    // completion launches B and C, B runs next, then C, then whatever B launched.
    void launchJob (std::unique_ptr<AsyncCallbacks> job) override
    {
        queue.push_back (std::move (job));
        if (running)
            return;
        running = true;
        while (! queue.empty())
        {
            // Taken out of the queue first, as the job may add others while it runs. The local
            // pointer keeps it alive until record has read its final state.
            auto next = std::move (queue.front());
            queue.pop_front();
            next->work();
            next->completion();
            record (*next);
        }
        running = false;
    }

    // A cloud job counts as one step, an upload job as one step for each file: two files sent and
    // one failed add three steps and one failure. Jobs of other types leave the counts alone.
    void record (AsyncCallbacks& job)
    {
        if (auto* cloudJob = dynamic_cast<CloudJob*> (&job))
        {
            ++steps;
            if (cloudJob->getStatus() != CloudStatus::ok)
                fail (describe (job), cloudJob->getStatus());
        }
        else if (auto* upload = dynamic_cast<UploadFilesInQueue*> (&job))
        {
            steps += (int) (upload->getSent().size() + upload->getFailed().size());
            for (const auto& [key, status] : upload->getFailed())
                fail ("upload " + key.getCacheFileName(), status);
        }
    }

    // Names the step for the error line by the job's type. A cloud job that matches none of the
    // types tested is reported as "download", so a new kind of job needs its own test above the
    // last return.
    static juce::String describe (AsyncCallbacks& job)
    {
        if (dynamic_cast<AsyncUserLogin*> (&job) != nullptr)
            return "sign-in";
        if (dynamic_cast<AsyncFetchListOfAssignmentSets*> (&job) != nullptr)
            return "assignment sets";
        if (dynamic_cast<AsyncFetchListOfAssignments*> (&job) != nullptr)
            return "assignments";
        if (dynamic_cast<AsyncFetchListOfRecords*> (&job) != nullptr)
            return "grade records";
        return "download";
    }

    // Reports the step and carries on; jobs still queued run all the same, and main turns the
    // count into the exit code.
    void fail (const juce::String& what, int status)
    {
        ++failures;
        std::cerr << what << ": " << status << " " << getNetworkStatusMessage (status) << "\n";
    }

    std::deque<std::unique_ptr<AsyncCallbacks>> queue;
    // True while a launchJob call further up the stack is emptying the queue; it keeps nested
    // launches from running a job in the middle of another's completion.
    bool running = false;
    int steps = 0, failures = 0;
};

// A view that only holds its document.
class HeldView : public ViewBase
{
public:
    // Keeps a plain pointer and does not own the document, so the document must outlive the view
    // or be replaced through setDocument.
    explicit HeldView (Document& d) : document (&d) {}
    Document* getDocument() override { return document; }
    void setDocument (Document* d) override { document = d; }
    juce::Component* getComponent() override { return nullptr; }
    juce::String getViewName() override { return document != nullptr ? document->getTitle() : juce::String(); }

private:
    Document* document;
};

// The shell of a program without windows: alerts go to standard error, and count as failures
// (a download whose document does not load shows one, while its request succeeded).
struct ConsoleShell : DocumentShell
{
    std::unique_ptr<ViewBase> makeDocumentView (Document& d) override { return std::make_unique<HeldView> (d); }
    // An empty result means that no file was chosen; there is nobody to ask, so a step that needs
    // a chosen path gets none.
    std::optional<juce::File> browseForFileToOpen (const juce::String&, const juce::File&, const juce::String&) override { return {}; }
    std::optional<juce::File> browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool) override { return {}; }
    // The callback is not called, so code that waits for the answer to an alert does not run here.
    void showAlert (AlertDialogRecord record, std::function<void (int)>) override
    {
        std::cerr << record.title << ": " << record.message << "\n";
        ++alerts;
    }
    void addRecentFile (const juce::File&) override {}
    void updateTopBar (TopBarChange) override {}
    std::unique_ptr<MainWindowBase> createMainWindow() override { return {}; }
    void giveKeyboardFocus (ViewBase&) override {}
    void setSavePromptOpen (bool) override {}
    void showAnnotationTip (const AnnotationTip&) override {}
    void hideAnnotationTip() override {}

    // Kept apart from SyncJobs::failures because a request can give 200 and its document still
    // fail to load; main checks both.
    int alerts = 0;
};

// The quotes keep a title with blanks together as one field, and a missing property shows as ""
// instead of leaving a gap in the line.
juce::String quoted (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return "\"" + tree.getProperty (key).toString() + "\"";
}

// Follows the nesting of the user data: sets are children of a course, assignments of a set,
// records of an assignment. It fetches nothing itself, so it has to run after main's three fetch
// passes; a level that is empty simply prints no lines.
void printTree (NetworkManager& manager)
{
    auto user = manager.getUserData();
    const int role = getUserRole (user);
    std::cout << "role " << role << " " << getRoleName (role) << "\n";
    std::cout << "permissions " << UserData::getPermissions (user) << "\n";
    for (const auto& course : manager.getUserCourses())
    {
        std::cout << "course " << course[CloudKeys::uuid].toString() << " " << quoted (course, DocumentKeys::title) << "\n";
        for (const auto& set : course)
        {
            std::cout << "  set " << set[CloudKeys::setKey].toString() << " " << quoted (set, DocumentKeys::title) << "\n";
            for (const auto& assignment : set)
            {
                std::cout << "    assignment " << assignment[CloudKeys::docKey].toString() << " "
                          << quoted (assignment, DocumentKeys::title) << " assignmenttype "
                          << (int) assignment[CloudKeys::assignmentType] << "\n";
                for (const auto& record : assignment)
                    std::cout << "      record " << record[CloudKeys::instanceId].toString() << " grade "
                              << quoted (record, CloudKeys::letterGrade) << " percent "
                              << quoted (record, CloudKeys::percentCorrect) << " points "
                              << quoted (record, CloudKeys::pointsAchieved) << "\n";
            }
        }
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    juce::String dataPath, email;
    bool download = false, upload = false;
    for (int i = 0; i < args.size(); ++i)
    {
        // A reference to the option's own element, so it still names the option after the index
        // has moved on to the value.
        const auto& arg = args[i];
        if (arg == "--data" || arg == "--email")
        {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return badInput (arg + " needs a value");
            (arg == "--data" ? dataPath : email) = args[++i];
        }
        else if (arg == "--download")
            download = true;
        else if (arg == "--upload")
            upload = true;
        else
            return badInput ("unknown argument \"" + arg + "\"");
    }
    // Checked after the loop, so the options may come in any order.
    if (dataPath.isEmpty() || email.isEmpty())
        return badInput ("--data and --email are required");
    const auto dataFolder = juce::File::getCurrentWorkingDirectory().getChildFile (dataPath);
    // The folder has to exist beforehand, so a mistyped path is refused instead of starting a new
    // data folder.
    if (! dataFolder.isDirectory())
        return badInput (dataPath + ": no such folder");

    // Read after the arguments have been checked, so a bad command line ends without waiting for
    // input. If there is no input the password is empty and the sign-in is still tried.
    std::string line;
    std::getline (std::cin, line);
    // getline removes the line feed but leaves the carriage return of a Windows line ending, which
    // would spoil the password.
    const auto password = juce::String::fromUTF8 (line.c_str()).trimCharactersAtEnd ("\r");

    // Starts JUCE's message system for the objects below. Being declared before them, it is
    // destroyed after them, and it must stay ahead of them.
    juce::ScopedJuceInitialiser_GUI framework;
    // Assignments hold scores: their documents load with the notation element, as the
    // application's do.
    modern::EngravingContext engraving;
    // Ends with 1, not 2, because the arguments were right and the installation is what lacks
    // something.
    if (! engraving.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
    {
        std::cerr << "cloud-sync: glyph fonts missing from " VELTRANA_RESOURCES_DIR "\n";
        return 1;
    }
    Vl2NotationFactory notations (engraving);
    // One launcher serves both the document manager and the network manager, so their jobs share
    // one queue and one count of failures.
    SyncJobs jobs;
    ConsoleShell shell;
    DocumentServices documentServices;
    documentServices.jobs = &jobs;
    documentServices.notations = &notations;
    // The objects from here up are passed on by reference or pointer, so the order of declaration
    // matters: each is made after those it uses and destroyed before them.
    DocumentManager documents (shell, documentServices);

    NetworkManager::Services services;
    services.jobs = &jobs;
    services.shell = &shell;
    // Answers true although ConsoleShell::createMainWindow returns no window, so code that asks
    // may not take it as proof that one can be reached.
    services.hasMainWindow = [] { return true; };
    services.applicationDataFolder = [dataFolder] { return dataFolder; };
    services.documents = &documents;
    NetworkManager manager (services);
    // The two managers need each other: the network manager gets the documents through its
    // services, and the documents can get their client only now that it exists.
    documents.setCloudClient (&manager, manager.getUserData());

    // Returns after the sign-in job and whatever its completion launched have run, which is why
    // isSignedIn can be asked at once.
    manager.signIn (email, password);
    if (manager.isSignedIn())
    {
        // Three passes, each walking the level that the pass before it fetched: sets need the
        // courses, assignments the sets, records the assignments. Two courses with three sets each
        // and four assignments in each set make 2, then 6, then 24 calls. A failed fetch is
        // counted by SyncJobs and the passes go on with what there is.
        for (const auto& course : manager.getUserCourses())
            manager.fetchAssignmentSets (course[CloudKeys::uuid].toString(), course[CloudKeys::userCourseRole].toString());
        for (const auto& course : manager.getUserCourses())
            for (const auto& set : course)
                manager.fetchAssignments (course[CloudKeys::uuid].toString(), set[CloudKeys::setKey].toString(),
                                          course[CloudKeys::userCourseRole].toString());
        for (const auto& course : manager.getUserCourses())
            for (const auto& set : course)
                for (const auto& assignment : set)
                    manager.fetchGradeRecords (course[CloudKeys::uuid].toString(), set[CloudKeys::setKey].toString(),
                                               assignment[CloudKeys::docKey].toString(),
                                               course[CloudKeys::userCourseRole].toString());
        // Printed before the downloads, so the whole tree stands ahead of the "downloaded" lines.
        printTree (manager);

        // New assignments: those without a copy in the cache.
        if (download)
            for (const auto& course : manager.getUserCourses())
                for (const auto& set : course)
                    for (const auto& assignment : set)
                    {
                        const AssignmentInstanceKey key { course[CloudKeys::uuid].toString(),
                                                          set[CloudKeys::setKey].toString(),
                                                          assignment[CloudKeys::docKey].toString() };
                        // Filled by findNewestCacheFile, but just the returned yes or no matters
                        // here.
                        juce::File cached;
                        if (documents.findNewestCacheFile (key, cached))
                            continue;
                        // The fetch has ended when this returns, so the same lookup that found no
                        // copy before now tells whether one reached the cache. That is a stricter
                        // test than the request's status, since a document that arrives may still
                        // fail to load.
                        manager.fetchNewDocument (key.course, key.assignmentSet, key.document);
                        if (documents.findNewestCacheFile (key, cached))
                            std::cout << "downloaded " << key.document << "\n";
                    }
        // Runs after the downloads and inside the signed-in branch; SyncJobs::record picks up the
        // outcome file by file.
        if (upload)
            documents.uploadQueuedFiles();
    }

    // Documents are closed while the shell, the launcher and the client they may use still exist.
    documents.closeAllDocuments();
    // The network manager is declared after the documents and so is destroyed first; without this
    // the documents would be left holding a pointer to a destroyed client.
    documents.setCloudClient (nullptr, {});
    // The conditions cover different cases: a download that answers 200 but does not load leaves
    // failures at 0 and alerts at 1, and the result is 1. The tree and any other downloads have
    // been printed by then, so exit code 1 does not mean that there was no output.
    return jobs.failures == 0 && shell.alerts == 0 && manager.isSignedIn() ? 0 : 1;
}
