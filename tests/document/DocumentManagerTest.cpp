/*
 * Checks how DocumentManager names, opens, saves, closes and orders documents, and how it keeps
 * count of queued uploads, with a fake shell and cloud client in place of real dialogs and
 * servers. A test scripts the user beforehand by pushing files into shell.choices and button
 * numbers into shell.answers, calls the manager, then reads what the shell recorded in alerts,
 * choosers and recent. With no choice left a chooser counts as cancelled, and with no answer left
 * the prompt's callback waits in shell.pending. The upload tests instead feed reports to
 * uploadFinished and compare cloud.told and the queue counts after each one.
 */
#include "ManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace mgrtest;

namespace
{
// The base class supplies the shell and services, so both exist before the manager member is built
// from them. Files made through makeDocumentFile land in this fixture's own temporary folder.
struct Opened : ManagerFixture
{
    // The docs subfolder plays two parts: a place where a save can succeed, and a path that cannot
    // be written as a file because a folder already has that name.
    Opened() { folder.folder.getChildFile ("docs").createDirectory(); }

    // A saved document file with a text element, as a teacher would make it.
    juce::File makeDocumentFile (const juce::String& name, bool exported = false)
    {
        // This document belongs to the helper, not to the manager, so making a file changes
        // neither the number of open documents nor the views.
        Document source (services);
        source.setExported (exported);
        auto file = folder.folder.getChildFile (name);
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns without a value
        // and cannot be used in a function that returns a file.
        EXPECT_TRUE (source.saveToFile (file).wasOk());
        return file;
    }

    // Names come in the order of getViews, front view first, so comparing the whole list checks
    // both which views exist and how they are stacked.
    juce::StringArray viewNames() const
    {
        juce::StringArray names;
        for (auto* v : manager.getViews())
            names.add (v->getViewName());
        return names;
    }

    // Members are destroyed in reverse order, so the folder must stay declared before the manager
    // to outlive it.
    TempFolder folder;
    DocumentManager manager { shell, services };
};

// Changes the process-wide working directory for one scope. Declare it after the fixture, so that
// the old directory is restored before the temporary folder goes away.
struct ScopedWorkingDirectory
{
    explicit ScopedWorkingDirectory (const juce::File& f) { f.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }
    // This initialiser runs before the constructor body, although it is written below it, so it
    // captures the directory that was current before the change.
    juce::File previous = juce::File::getCurrentWorkingDirectory();
};
} // namespace

TEST (DocumentManagerNames, UntitledCountsWhileDocumentsAreOpen)
{
    Opened t;
    auto first = t.manager.newDocument (true);
    EXPECT_EQ (first.first->getFile().getFileName(), "Untitled.vlt");
    // An unsaved document already has a path in the working directory. Tests that let such a
    // document be written without a chooser must therefore switch that directory first.
    EXPECT_EQ (first.first->getFile().getParentDirectory(), juce::File::getCurrentWorkingDirectory());
    EXPECT_TRUE (first.first->needsFileChoice());
    EXPECT_EQ (t.manager.newDocument (true).first->getFile().getFileName(), "Untitled 2.vlt");

    EXPECT_NE (t.manager.getMainWindow(), nullptr);
    t.manager.closeAll();
    EXPECT_EQ (t.manager.getMainWindow(), nullptr);
    EXPECT_TRUE (t.manager.getViews().empty());
    // Numbering depends on what is open now, not on how many documents were ever made: after
    // closeAll the count is zero and the plain name comes back.
    EXPECT_EQ (t.manager.newDocument (true).first->getFile().getFileName(), "Untitled.vlt");
    t.manager.closeAll();

    // Only an opened file is open: the next new document is the second.
    auto file = t.makeDocumentFile ("opened.vlt");
    t.manager.openWithChooser (file);
    ASSERT_EQ (t.manager.getNumDocuments(), 1);
    EXPECT_EQ (t.manager.newDocument (true).first->getFile().getFileName(), "Untitled 2.vlt");
}

TEST (DocumentManagerOpen, FilesWithoutAKnownMagicAreRefused)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // Lengths are given explicitly because the last entry holds zero bytes, at which a plain
    // string length would stop: four letters plus four zeros make 8. The first two entries are too
    // short to hold a four-byte magic at all.
    const Case cases[] = {
        { "empty", {} },
        { "three bytes of the magic", juce::MemoryBlock ("Q3s", 3) },
        { "other magic", juce::MemoryBlock ("PK\x03\x04 zip", 8) },
        { "lower case", juce::MemoryBlock ("q3s1\0\0\0\0", 8) },
    };

    // A new fixture for each case keeps the alerts and the recent list from carrying over, so a
    // count of one alert means this case raised it.
    for (auto& c : cases)
    {
        Opened t;
        auto file = writeFile (t.folder.folder.getChildFile ("x.vlt"), c.bytes.getData(), c.bytes.getSize());
        t.manager.openWithChooser (file);

        ASSERT_EQ (t.shell.alerts.size(), 1u) << c.name;
        EXPECT_EQ (t.shell.alerts[0].title, "Loading Error") << c.name;
        EXPECT_EQ (t.shell.alerts[0].message, "Document is not a Veltrana file.") << c.name;
        EXPECT_EQ (t.shell.alerts[0].buttons, std::vector<juce::String> { "Ok" }) << c.name;
        EXPECT_EQ (t.manager.getNumDocuments(), 0) << c.name;
        EXPECT_TRUE (t.manager.getViews().empty()) << c.name;
        // A refused file must not reach the recent list either, or the user would be offered a
        // file that cannot be opened.
        EXPECT_TRUE (t.shell.recent.empty()) << c.name;
    }
}

TEST (DocumentManagerOpen, ExportsOpenForTeachersOnlyAndDownloadsSayWhereTheyCameFrom)
{
    struct Case
    {
        int role;
        bool exported, downloaded, corrupt;
        const char* message; // empty: the document opens
    };
    const juce::String teacherOnly ("Only a teacher can open an exported file. Please give this file to your teacher to open.");
    const juce::String note ("  A new document has been downloaded from the Veltrana server.");
    // The letters code the expected text: T is the teacher-only refusal, L a loading error, and a
    // trailing N means the download note follows. So "TN" is an exported file that was downloaded
    // and is opened in role 1, and "LN" is a downloaded file that was cut short.
    const Case cases[] = {
        { 1, true, false, false, "T" },
        { 2, true, false, false, "T" },
        { 1, true, true, false, "TN" },
        { 4, true, false, false, "" },
        { 1, false, false, false, "" },
        { 1, false, true, true, "LN" },
        { 4, false, false, true, "L" },
    };

    for (auto& c : cases)
    {
        Opened t;
        auto file = t.makeDocumentFile ("a.vlt", c.exported);
        juce::MemoryBlock bytes = doctest::fileBytes (file);

        // Cutting three bytes off the end leaves the magic at the front whole, so the refusal
        // comes from reading the fields and not from the check for a known file type.
        if (c.corrupt)
            bytes.setSize (bytes.getSize() - 3);

        t.setRole (c.role);
        // The stream does not copy the block because of the false argument, so bytes must stay
        // alive and unchanged until the document has been read.
        juce::MemoryInputStream in (bytes, false);
        auto [document, view] = t.manager.openFromStream (in, file.getFullPathName(), c.downloaded);
        const juce::String expected (c.message);

        if (expected.isEmpty())
        {
            // ASSERT stops the test here, since the lines below go through the document and view
            // pointers.
            ASSERT_NE (document, nullptr);
            EXPECT_EQ (view->getDocument(), document);
            EXPECT_EQ (document->getFile(), file);
            EXPECT_TRUE (t.shell.alerts.empty());
            continue;
        }

        EXPECT_EQ (document, nullptr);
        EXPECT_EQ (t.manager.getNumDocuments(), 0);
        ASSERT_EQ (t.shell.alerts.size(), 1u);
        EXPECT_EQ (t.shell.alerts[0].title, "Loading Error");

        if (expected.startsWith ("T"))
        {
            // The note is appended directly to the message and brings its own two leading spaces,
            // so the whole text can be compared exactly.
            EXPECT_EQ (t.shell.alerts[0].message, teacherOnly + (expected.endsWith ("N") ? note : juce::String()));
            continue;
        }

        // The alert's first sentence, then what is wrong with the file.
        const auto& shown = t.shell.alerts[0].message;
        // Which field runs short depends on where the cut falls in the file layout, so only the
        // fixed start and end of the message are compared.
        EXPECT_TRUE (shown.startsWith ("Could not load Veltrana3 document. The field \"")) << shown;
        EXPECT_TRUE (shown.endsWith (" is short or malformed." + (expected.endsWith ("N") ? note : juce::String()))) << shown;
    }
}

TEST (DocumentManagerOpen, RelativePathsLieInTheDocumentsFolder)
{
    Opened t;
    auto bytes = doctest::fileBytes (t.makeDocumentFile ("a.vlt"));
    juce::MemoryInputStream in (bytes, false);
    // The content comes from the stream and the path only names the document, so no file has to
    // exist at sub/b.vlt for this to open.
    auto document = t.manager.openFromStream (in, "sub/b.vlt", false).first;
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getFile(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("sub/b.vlt"));
}

TEST (DocumentManagerOpen, PreviousGenerationFilesGoToTheImport)
{
    // Stands in for the importer of older files: it records the four bytes it finds first and then
    // succeeds or fails as the test asks, leaving the document untouched.
    struct FakeImport : PreviousGenerationImport
    {
        juce::Result importDocument (Document&, juce::InputStream& in, std::shared_ptr<prim::OpenContext>) override
        {
            char magic[4] = {};
            in.read (magic, 4);
            // The length is passed because the array has no room for a terminating zero.
            seen = juce::String (magic, 4);
            return ok ? juce::Result::ok() : juce::Result::fail ("Bad old document.");
        }
        juce::String seen;
        bool ok = true;
    };

    // The text is 13 characters long, the magic plus some filler. Both blocks below read it
    // through streams that do not copy it.
    const juce::MemoryBlock bytes ("VSt2 and more", 13);

    {
        Opened t; // no import yet: a loading error, nothing opened
        juce::MemoryInputStream in (bytes, false);
        EXPECT_EQ (t.manager.openFromStream (in, "/old.vlt", false).first, nullptr);
        ASSERT_EQ (t.shell.alerts.size(), 1u);
        EXPECT_EQ (t.shell.alerts[0].title, "Loading Error");
        EXPECT_EQ (t.manager.getNumDocuments(), 0);
    }

    for (bool ok : { true, false })
    {
        Opened t;
        // The manager is given a pointer to this object, so it is declared first and destroyed
        // after the manager.
        FakeImport import;
        import.ok = ok;
        // A second manager on the same shell: the fixture's own one was built without an import,
        // but alerts from this one still arrive in t.shell.
        DocumentManager manager (t.shell, t.services, &import);
        juce::MemoryInputStream in (bytes, false);
        auto document = manager.openFromStream (in, "/old.vlt", false).first;
        EXPECT_EQ (import.seen, "VSt2"); // the import reads from the start
        EXPECT_EQ (document != nullptr, ok);
        // A failed import raises a single alert carrying the importer's own message, and the
        // half-made document is not handed back.
        EXPECT_EQ (t.shell.alerts.size(), ok ? 0u : 1u);

        if (! ok)
        {
            EXPECT_EQ (t.shell.alerts[0].message, "Bad old document.");
        }
    }
}

TEST (DocumentManagerOpen, UnreadableChosenFileGetsALoadingErrorNamingIt)
{
    Opened t;
    const juce::File missing = t.folder.folder.getChildFile ("gone.vlt");

    // Two ways for a chosen path to be unreadable: nothing is there, or it is a folder. Both must
    // end in the same alert with the full path.
    for (auto file : { missing, t.folder.folder })
    {
        t.shell.alerts.clear();
        // The chooser uses up one entry for each time it is shown, so the list is empty again when
        // the cancelled case below runs.
        t.shell.choices.push_back (file);
        t.manager.openWithChooser();
        ASSERT_EQ (t.shell.alerts.size(), 1u);
        EXPECT_EQ (t.shell.alerts[0].title, "Loading Error");
        EXPECT_TRUE (t.shell.alerts[0].message.contains (file.getFullPathName()));
        EXPECT_EQ (t.manager.getNumDocuments(), 0);
    }

    // A cancelled chooser does nothing.
    t.shell.alerts.clear();
    t.manager.openWithChooser();
    EXPECT_TRUE (t.shell.alerts.empty());
    EXPECT_EQ (t.shell.choosers[0], "Open File *.vlt");
}

TEST (DocumentManagerOpen, OpeningClosesTheWelcomePageAndRecordsTheFile)
{
    Opened t;
    t.manager.addView (std::make_unique<FakeView> (nullptr, "Welcome To Veltrana!"), true);
    // Passing false adds the view behind the ones already there and leaves the active view as it
    // was.
    t.manager.addView (std::make_unique<FakeView> (nullptr, "About Veltrana"), false);
    auto file = t.makeDocumentFile ("a.vlt");
    t.manager.openWithChooser (file);

    // The opened document takes the front place and the welcome page is gone, while the other page
    // without a document stays. Opening must not close every such page.
    EXPECT_EQ (t.viewNames(), juce::StringArray ({ "a.vlt", "About Veltrana" }));
    EXPECT_EQ (t.shell.recent, std::vector<juce::File> { file });
    EXPECT_EQ (t.manager.getActiveView(), t.shell.focused);
    EXPECT_EQ (t.manager.getActiveView()->getDocument()->getFile(), file);
    // Three views were added in turn, yet they all share one window.
    EXPECT_EQ (t.shell.windowsMade, 1);
}

TEST (DocumentManagerOpen, ReopeningAnOpenFileGivesItsViewTheNewDocument)
{
    for (int answer : { -1, 2, 1 }) // unmodified; modified and dropped; modified and kept
    {
        Opened t;
        auto file = t.makeDocumentFile ("a.vlt");
        t.manager.openWithChooser (file);
        auto* view = t.manager.getActiveView();
        ASSERT_NE (view, nullptr);
        // Kept only to compare addresses. When the answer is -1 or 2 the old document is destroyed
        // by the reopening, so this pointer must not be followed afterwards.
        auto* before = view->getDocument();

        if (answer >= 0)
        {
            // Without this flag no prompt appears, which is why the unmodified case queues no
            // answer and expects no alert.
            before->setModified (true);
            t.shell.answers.push_back (answer);
        }

        t.manager.openWithChooser (file);
        auto* after = view->getDocument();
        EXPECT_NE (after, before);
        EXPECT_EQ (t.manager.getActiveDocument(), after);

        // Cancelling the prompt, answer 1, keeps the changed document beside the newly loaded one,
        // giving two. In the other cases the old one is replaced and one remains. A kept document
        // has lost its view to the new one, so it needs another.
        auto docs = t.manager.getDocuments();
        const bool kept = answer == 1;
        EXPECT_EQ (docs.size(), kept ? 2u : 1u) << answer;
        EXPECT_EQ (t.shell.alerts.size(), answer >= 0 ? 1u : 0u);

        // No document is left without a view.
        for (auto* d : docs)
            EXPECT_NE (std::find_if (t.manager.getViews().begin(), t.manager.getViews().end(),
                                     [&] (ViewBase* v) { return v->getDocument() == d; }),
                       t.manager.getViews().end());

        if (answer >= 0)
        {
            EXPECT_EQ (t.shell.alerts[0].title, "Close Document");
            EXPECT_EQ (t.shell.alerts[0].message, "Save changes made to \"a.vlt\"?");
        }
    }
}

TEST (DocumentManagerSave, NewDocumentAsksForAFileOnceAndExportsMarkOnlyTheFile)
{
    Opened t;
    // Saving moves the working directory to the folder of the chosen file, as checked below, so
    // the guard is needed to undo that for later tests.
    ScopedWorkingDirectory cwd (t.folder.folder);
    auto* document = t.manager.newDocument (true).first;
    auto target = t.folder.folder.getChildFile ("docs/first.vlt");

    t.shell.choices.push_back (target);
    // The second argument asks for Save As and the third for an export. With both false the
    // chooser appears only while the document still needs a file choice, which this first save
    // settles.
    EXPECT_TRUE (t.manager.saveDocument (*document, false, false));
    EXPECT_EQ (t.shell.choosers, juce::StringArray ({ "Save File *.vlt warn" }));
    EXPECT_EQ (document->getFile(), target);
    EXPECT_FALSE (document->needsFileChoice());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), target.getParentDirectory());
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (t.shell.topBarUpdates, std::vector<TopBarChange> { TopBarChange::documentTitle }); // the name changed

    EXPECT_TRUE (t.manager.saveDocument (*document, false, false)); // no chooser now
    EXPECT_EQ (t.shell.choosers.size(), 1);

    auto exported = t.folder.folder.getChildFile ("docs/export.vlt");
    t.shell.choices.push_back (exported);
    EXPECT_TRUE (t.manager.saveDocument (*document, false, true));
    EXPECT_EQ (t.shell.choosers[1], "Export *.vlt warn");
    EXPECT_FALSE (document->isExported());

    // Both files are read back because the flag on the open document says nothing about what was
    // written: the export must carry it and the ordinary save must not.
    for (auto [file, flag] : { std::pair { exported, true }, std::pair { target, false } })
    {
        Document reread;
        juce::FileInputStream in (file);
        // The stream goes through readMagic before loadFromStream, and the two must stay in this
        // order.
        DocumentStorage::readMagic (in);
        ASSERT_TRUE (reread.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).wasOk());
        EXPECT_EQ (reread.isExported(), flag) << file.getFileName();
    }

    // Save As with a cancelled chooser writes nothing.
    EXPECT_FALSE (t.manager.saveDocument (*document, true, false));
    EXPECT_EQ (t.shell.choosers[2], "Save File As *.vlt warn");
}

TEST (DocumentManagerSave, PlainSavesOfAnExportedFileKeepItExported)
{
    // A teacher opens a student's export and saves it in place: only an export sets and
    // clears the flag, so every plain save writes the file as it was opened.
    Opened t;
    // Role 4 is needed to get the file open at all, since roles 1 and 2 are refused an exported
    // one.
    t.setRole (4);
    auto file = t.makeDocumentFile ("export.vlt", true);
    t.manager.openWithChooser (file);
    auto* document = t.manager.getActiveDocument();
    ASSERT_NE (document, nullptr);
    ASSERT_TRUE (document->isExported());

    // One save would not be enough: the second shows that the first left the flag on the open
    // document as well as in the file.
    for (int save = 1; save <= 2; ++save)
    {
        EXPECT_TRUE (t.manager.saveDocument (*document, false, false)) << save;
        EXPECT_TRUE (document->isExported()) << save;

        Document reread;
        juce::FileInputStream in (file);
        DocumentStorage::readMagic (in);
        ASSERT_TRUE (reread.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).wasOk()) << save;
        EXPECT_TRUE (reread.isExported()) << save;
    }
}

TEST (DocumentManagerSave, AFailedSaveAlertsAndKeepsTheFileAndTheFlags)
{
    Opened t;
    auto file = t.makeDocumentFile ("kept.vlt");
    // Taken before any save is tried, so that the comparison at the end covers all the failed
    // attempts together.
    const auto original = doctest::fileBytes (file);
    t.manager.openWithChooser (file);
    auto* document = t.manager.getActiveDocument();
    ASSERT_NE (document, nullptr);
    document->setModified (true);

    struct Case
    {
        const char* what;
        juce::File target;
        bool exportCopy;
    };
    const Case cases[] = {
        { "missing folder", t.folder.folder.getChildFile ("none/x.vlt"), false },
        { "a folder", t.folder.folder.getChildFile ("docs"), false },
        { "export into a missing folder", t.folder.folder.getChildFile ("none/y.vlt"), true },
    };

    for (auto& c : cases)
    {
        t.shell.alerts.clear();
        t.shell.choices.push_back (c.target);
        // The export flag also selects the mode: the first two cases run as Save As and the third
        // as an export, and the alert title changes with it.
        EXPECT_FALSE (t.manager.saveDocument (*document, ! c.exportCopy, c.exportCopy)) << c.what;
        ASSERT_EQ (t.shell.alerts.size(), 1u) << c.what;
        EXPECT_EQ (t.shell.alerts[0].message, "Output file failed to open.") << c.what;
        EXPECT_EQ (t.shell.alerts[0].title, c.exportCopy ? "Export" : "Save File As") << c.what;
        // A failed save must leave the document on its old path and still modified. Otherwise a
        // later close would not ask, and the work would be lost.
        EXPECT_EQ (document->getFile(), file) << c.what;
        EXPECT_TRUE (document->isModified()) << c.what;
        EXPECT_FALSE (document->isExported()) << c.what;
    }

    // A document that cannot be serialised is reported as such, not as a file problem.
    t.shell.alerts.clear();
    // An object held in a property has no stored form, so serialising fails even though the chosen
    // target is writable. This separates the two error messages.
    document->getDocumentTree().setProperty ("unstorable", new juce::DynamicObject(), nullptr);
    t.shell.choices.push_back (t.folder.folder.getChildFile ("other.vlt"));
    EXPECT_FALSE (t.manager.saveDocument (*document, true, false));
    ASSERT_EQ (t.shell.alerts.size(), 1u);
    EXPECT_EQ (t.shell.alerts[0].message, "Could not save document.");
    // The failure leaves no empty or partial file behind at the chosen path.
    EXPECT_FALSE (t.folder.folder.getChildFile ("other.vlt").exists());

    EXPECT_EQ (doctest::fileBytes (file), original);
    EXPECT_EQ (t.shell.recent.size(), 1u); // only the open
}

TEST (DocumentManagerClose, ThePromptFollowsTheRoleAndTheAnswer)
{
    struct Case
    {
        const char* what;
        int role;
        bool modified;
        std::vector<std::optional<int>> answers; // alert answers; nullopt: the chooser is cancelled
        bool saveFails;
        bool closed;
    };
    // Answers are button numbers: 0 is "Save...", 1 is "Cancel" and 2 is "Don't Save". They run
    // against the order in which the button texts are listed, so take care when adding a case.
    const Case cases[] = {
        { "unmodified", 4, false, {}, false, true },
        // Whoever cannot save into files is asked too, before the work is dropped.
        { "student, modified, don't save", 1, true, { 2 }, false, true },
        { "student, modified, cancel", 1, true, { 1 }, false, false },
        { "signed out, modified, cancel", 0, true, { 1 }, false, false },
        { "signed out, modified, don't save", 0, true, { 2 }, false, true },
        { "don't save", 4, true, { 2 }, false, true },
        { "cancel", 4, true, { 1 }, false, false },
        { "save", 4, true, { 0 }, false, true },
        { "save, chooser cancelled", 4, true, { 0, std::nullopt }, false, false },
        { "save fails", 4, true, { 0 }, true, false },
    };

    for (auto& c : cases)
    {
        Opened t;
        auto file = t.makeDocumentFile ("a.vlt");
        t.manager.openWithChooser (file);
        auto* document = t.manager.getActiveDocument();
        ASSERT_NE (document, nullptr) << c.what;
        document->setModified (c.modified);
        // The role is set after the file is open, so a case tests only what the role means for
        // closing.
        t.setRole (c.role);

        bool needsChooser = false;
        // An empty answer queues nothing for the alert. It makes the document need a file choice,
        // and as shell.choices is empty the chooser that follows "Save..." is cancelled. So { 0,
        // nullopt } means save, then back out.
        for (auto& a : c.answers)
            if (a.has_value())
                t.shell.answers.push_back (*a);
            else
                needsChooser = true;

        if (needsChooser)
            document->setNeedsFileChoice (true);

        if (c.saveFails) // the document's file is a folder now: it cannot be replaced
            document->setFile (t.folder.folder.getChildFile ("docs"));

        t.manager.closeViewWithPrompt (*t.manager.getActiveView());

        // A save that was cancelled or failed counts as a refusal to close: the document stays
        // open, so the expected number is 1.
        EXPECT_EQ (t.manager.getNumDocuments(), c.closed ? 0 : 1) << c.what;
        EXPECT_FALSE (t.shell.savePromptOpen) << c.what;
        const bool prompted = c.modified;
        // Whether the prompt appears depends on the modified flag alone, not on the role. The
        // number of alerts is left open because a failing save adds its own behind the prompt,
        // which stays at index 0.
        ASSERT_EQ (t.shell.alerts.empty(), ! prompted) << c.what;

        if (prompted)
        {
            EXPECT_EQ (t.shell.alerts[0].buttons, (std::vector<juce::String> { "Don't Save", "Cancel", "Save..." }));
            EXPECT_EQ (doctest::fileBytes (file).getSize() > 0, true) << c.what; // the file is never lost
        }
    }
}

TEST (DocumentManagerClose, PromptAnsweredAfterTheDocumentClosedDoesNothing)
{
    Opened t;
    auto* document = t.manager.newDocument (true).first;
    document->setModified (true);
    // No answer is queued, so the prompt stays open and its callback is kept in shell.pending for
    // the test to run later.
    t.manager.promptSaveChanges (*document);
    EXPECT_TRUE (t.shell.savePromptOpen);
    // The callback is called below, so the test must stop here if none was stored.
    ASSERT_TRUE (t.shell.pending);

    t.manager.closeAll();
    t.shell.pending (0); // "Save..." on a document that is gone
    EXPECT_FALSE (t.shell.savePromptOpen);
    // This document still needed a file choice, so a save started by the late answer would have
    // shown a chooser. An empty list proves that none was started.
    EXPECT_TRUE (t.shell.choosers.isEmpty());
}

TEST (DocumentManagerClose, ClosingAllSavesModifiedAssignmentsOnly)
{
    Opened t;
    // Closing all writes the assignment to its path without asking, and that path lies in the
    // working directory, so this directs the file into the temporary folder.
    ScopedWorkingDirectory cwd (t.folder.folder);
    auto* plain = t.manager.newDocument (true).first;
    auto* assignment = t.manager.newDocument (true).first;
    plain->setModified (true);
    assignment->setModified (true);
    // A ValueTree is a handle to shared data, so setting the property on this local variable
    // changes the document itself.
    auto data = assignment->getAssignmentData();
    data.setProperty ("assignmenttype", 2, nullptr);
    // With a file choice still pending the save would need a chooser. Clearing the flag lets it
    // write straight to the path the document already has.
    assignment->setNeedsFileChoice (false);

    EXPECT_EQ (t.manager.getModifiedDocuments(), (std::vector<Document*> { plain, assignment }));
    t.manager.closeAllDocuments();

    EXPECT_EQ (t.manager.getNumDocuments(), 0);
    // The assignment was created second, so its name is Untitled 2.vlt. The plain document was
    // modified too but is dropped without being written.
    EXPECT_TRUE (t.folder.folder.getChildFile ("Untitled 2.vlt").existsAsFile());
    EXPECT_FALSE (t.folder.folder.getChildFile ("Untitled.vlt").existsAsFile());
}

TEST (DocumentManagerViews, FrontViewOrderMenuAndSizes)
{
    Opened t;
    auto a = t.manager.newDocument (true);
    auto b = t.manager.newDocument (false);
    t.manager.addView (std::make_unique<FakeView> (nullptr, "Preferences"), false);
    a.first->setModified (true);

    EXPECT_EQ (t.manager.getActiveView(), a.second);
    // Index 2 is the page added last. Moving it to the front pushes the other two back by one and
    // keeps their order.
    t.manager.bringToFront (*t.manager.getViews()[2]);
    EXPECT_EQ (t.viewNames(), juce::StringArray ({ "Preferences", "Untitled.vlt", "Untitled 2.vlt" }));

    juce::PopupMenu menu;
    t.manager.fillWindowMenu (menu);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text + (it.getItem().isTicked ? " ticked" : ""));
    // Item numbers start at 1 and follow the order of the views. The tick marks the front view and
    // a trailing star marks a modified document, here only the first one.
    EXPECT_EQ (items, juce::StringArray ({ "1 Preferences ticked", "2 Untitled.vlt *", "3 Untitled 2.vlt" }));

    auto* view = static_cast<FakeView*> (b.second);
    t.manager.bringToFront (*view);
    t.manager.bringToFront (*view);
    EXPECT_EQ (view->bounds, (std::vector<std::pair<int, int>> { { 800, 600 } })); // the same size once
    EXPECT_EQ (t.manager.findViewOf (b.first->getFile().getFullPathName()), view);
    // After the view of b moved to the front the order is b, Preferences, a, so the page is now at
    // index 1. A view without a document is found by its name, one with a document by its full
    // path.
    EXPECT_EQ (t.manager.findViewOf ("Preferences"), t.manager.getViews()[1]);

    t.manager.closeView (*view);
    // Closing the only view of a document closes the document too, which leaves a. The next view
    // in order then becomes the active one.
    EXPECT_EQ (t.manager.getNumDocuments(), 1);
    EXPECT_EQ (t.manager.getActiveView()->getViewName(), "Preferences");
}

// A refusal that sending again cannot change (1401 to 1404) is told once for each refusal,
// however many documents it refused; any other failure of an upload (1303) only waits in
// the queue with its code. A document refused so stays in the queue: a later upload of the
// queue that reports it again tells nothing, until the document is saved for upload again
// or is refused otherwise.
namespace
{
// A manager with a fake cloud client over a folder of its own, and three attempts.
struct ManagerWithCloud
{
    ManagerWithCloud() { manager.setCloudClient (&cloud, juce::ValueTree ("UserData")); }
    // Detaches the client while every member is still alive, so the manager does not hold a
    // pointer to it during its own destruction.
    ~ManagerWithCloud() { manager.setCloudClient (nullptr, juce::ValueTree ("UserData")); }

    // The order of the members matters: the cloud client works in the folder, and the manager is
    // built from the fixture, so the manager comes after all three.
    TempFolder folder;
    FakeCloudClient cloud { folder.folder };
    ManagerFixture fixture;
    DocumentManager manager { fixture.shell, fixture.services };
    // The practice and other keys share "doc-practice" but differ in the remaining parts, so a
    // manager that compared only that part would mix them up.
    const AssignmentFileKey quiz { "course-sample", "set-sample", "doc-quiz", "5f3a" },
        practice { "course-sample", "set-sample", "doc-practice", "77b0" },
        other { "course-harmony-1", "set-cadences", "doc-practice", "9c01" };
};
} // namespace

TEST (DocumentManagerCloud, ALastingRefusalIsToldOnce)
{
    ManagerWithCloud t;
    auto& manager = t.manager;
    auto& cloud = t.cloud;
    const auto &quiz = t.quiz, &practice = t.practice, &other = t.other;
    manager.startCacheTracking();

    // The first argument lists what was uploaded, the second what failed and with which code. The
    // client records in told each code that the user is shown.
    manager.uploadFinished ({}, { { quiz, 1303 } });
    EXPECT_TRUE (cloud.told.empty()) << "a failure that may pass later is not told";
    manager.uploadFinished ({}, { { quiz, 1303 }, { practice, 1402 } });
    EXPECT_EQ (cloud.told, std::vector<int> { 1402 });
    // The practice now refused as demonstration work, the quiz too: one more alert.
    manager.uploadFinished ({}, { { quiz, 1404 }, { practice, 1404 }, { other, 1403 } });
    // One report with three refusals adds two alerts: quiz and practice share 1404 and are told
    // together, while other has 1403. The practice was told 1402 before, but a changed code counts
    // as a new refusal.
    EXPECT_EQ (cloud.told, (std::vector<int> { 1402, 1404, 1403 }));
    EXPECT_EQ (manager.getQueuedUploadCount(), 3);

    // Another course's work uploaded while the refused documents wait: nothing told.
    manager.uploadFinished ({ other }, { { practice, 1404 }, { quiz, 1404 } });
    EXPECT_EQ (cloud.told, (std::vector<int> { 1402, 1404, 1403 }));
    // The quiz graded and saved for upload again: told again.
    manager.setCacheState (quiz, CacheState::savedForUpload, 0);
    manager.uploadFinished ({}, { { practice, 1404 }, { quiz, 1404 } });
    // Only the quiz was saved again, so only its remembered refusal is forgotten. The practice
    // repeats 1404 in the same report and would not have caused an alert by itself.
    EXPECT_EQ (cloud.told, (std::vector<int> { 1402, 1404, 1403, 1404 }));

    // A server without room refuses for good too: told once, and held back until graded again.
    manager.setCacheState (other, CacheState::savedForUpload, 0);
    manager.uploadFinished ({}, { { other, 1420 } });
    manager.uploadFinished ({}, { { other, 1420 } });
    EXPECT_EQ (cloud.told, (std::vector<int> { 1402, 1404, 1403, 1404, 1420 }));
    // Held back at the end are quiz and practice with 1404 and other with 1420.
    EXPECT_EQ (manager.getHeldBackUploads().size(), 3u);
}

// An upload cut off for a connection too slow (408) is told once, like a lasting refusal, but
// is not held back: the next upload of the queue sends it again, and tells nothing again
// while it fails so; saved for upload again, it is told again.
TEST (DocumentManagerCloud, AConnectionTooSlowIsToldOnceAndNotHeldBack)
{
    ManagerWithCloud t;
    auto& manager = t.manager;
    auto& cloud = t.cloud;
    const auto &quiz = t.quiz, &practice = t.practice;
    manager.startCacheTracking();

    manager.uploadFinished ({}, { { quiz, 408 }, { practice, 408 } });
    EXPECT_EQ (cloud.told, std::vector<int> { 408 });
    EXPECT_TRUE (manager.getHeldBackUploads().empty());
    // Both documents stay sendable, which is the difference from a lasting refusal: the user has
    // been told, but the queue keeps trying.
    EXPECT_EQ (manager.getSendableUploadCount(), 2);
    manager.uploadFinished ({}, { { quiz, 408 }, { practice, 408 } });
    EXPECT_EQ (cloud.told, std::vector<int> { 408 });
    // Another failure meanwhile is not told; the quiz saved for upload again and cut off again is.
    manager.uploadFinished ({}, { { quiz, 1303 }, { practice, 408 } });
    manager.setCacheState (quiz, CacheState::savedForUpload, 0);
    manager.uploadFinished ({}, { { quiz, 408 } });
    // The second 408 comes from the quiz, whose record was cleared by saving it for upload again.
    // The repeat for both documents in between added nothing.
    EXPECT_EQ (cloud.told, (std::vector<int> { 408, 408 }));
}

// Attempts held back after a lasting refusal are counted apart from what an upload of the
// queue sends. Discarding one removes its queued copy and its count; only a held-back
// attempt can be discarded, and an upload job under way when it was discarded does not
// bring it back.
TEST (DocumentManagerCloud, HeldBackUploadsAreCountedApartAndCanBeDiscarded)
{
    ManagerWithCloud t;
    auto& manager = t.manager;
    auto& cloud = t.cloud;
    const auto &quiz = t.quiz, &practice = t.practice, &other = t.other;
    const auto queued = [&] (const AssignmentFileKey& key) { return cloud.getUploadQueueFolder().getChildFile (key.getFileStem() + ".vlt"); };
    // The queued files must be in place before tracking starts, because the count of three below
    // comes from what is found in this folder.
    ASSERT_TRUE (cloud.getUploadQueueFolder().createDirectory());
    for (const auto& key : { quiz, practice, other })
        ASSERT_TRUE (queued (key).replaceWithText ("Q3s1")) << queued (key).getFullPathName();
    manager.startCacheTracking();
    EXPECT_EQ (manager.getQueuedUploadCount(), 3);
    EXPECT_TRUE (manager.getHeldBackUploads().empty()) << "a queued attempt never refused is held back";

    // Kept in a variable because the same report is sent again later, after the practice has been
    // discarded.
    const std::vector<std::pair<AssignmentFileKey, int>> reported { { quiz, 1303 }, { practice, 1402 }, { other, 1404 } };
    manager.uploadFinished ({}, reported);
    // The quiz is missing because 1303 may pass later. The list is not in the order of the report:
    // other comes first, and its "course-harmony-1" sorts before "course-sample".
    EXPECT_EQ (manager.getHeldBackUploads(), (std::vector<std::pair<AssignmentFileKey, int>> { { other, 1404 }, { practice, 1402 } }));
    EXPECT_EQ (manager.getQueuedUploadCount(), 3);
    // Three are queued and two of them held back, which leaves one to send.
    EXPECT_EQ (manager.getSendableUploadCount(), 1);

    EXPECT_FALSE (manager.discardHeldBackUpload (quiz)) << "a failure that may pass later is discarded";
    EXPECT_TRUE (queued (quiz).existsAsFile());
    EXPECT_TRUE (manager.discardHeldBackUpload (practice));
    EXPECT_FALSE (queued (practice).exists());
    EXPECT_TRUE (queued (other).existsAsFile());
    // The first discard removed the entry, so a second one finds nothing held back and reports
    // false.
    EXPECT_FALSE (manager.discardHeldBackUpload (practice));
    EXPECT_EQ (manager.getHeldBackUploads(), (std::vector<std::pair<AssignmentFileKey, int>> { { other, 1404 } }));
    EXPECT_EQ (manager.getQueuedUploadCount(), 2);
    EXPECT_EQ (manager.getSendableUploadCount(), 1);

    // The job that was under way reports the discarded attempt once more.
    manager.uploadFinished ({}, reported);
    // The repeated report still names the practice, but a failure for an attempt that is no longer
    // queued must not create a new entry.
    EXPECT_EQ (manager.getQueuedUploadCount(), 2);
    EXPECT_EQ (manager.getHeldBackUploads(), (std::vector<std::pair<AssignmentFileKey, int>> { { other, 1404 } }));
    // What the next scan finds agrees.
    manager.scanCache();
    // The scan agrees because the discard also deleted the queued file. Had only the count been
    // lowered, the practice would come back here as a third.
    EXPECT_EQ (manager.getQueuedUploadCount(), 2);
}

TEST (DocumentManagerCloud, TheClientMadeLaterReachesTheRoleCheckAndTheUploadQueue)
{
    TempFolder folder;
    FakeCloudClient cloud (folder.folder);
    ManagerFixture fixture;
    // Starts with an invalid tree, as before anyone has signed in, so the role check has no
    // property to read and must answer no.
    fixture.services.userData = juce::ValueTree();
    DocumentManager manager (fixture.shell, fixture.services);
    EXPECT_FALSE (manager.isTeacher());
    manager.uploadQueuedFiles();
    // Without a client there is nothing to send with, so the request makes no job.
    EXPECT_TRUE (fixture.fakes.jobs.jobs.empty());

    struct Case { int role; bool teacher; };
    for (const auto& c : { Case { 4, true }, Case { 1, false }, Case { 8, false } })
    {
        juce::ValueTree user ("UserData");
        manager.setCloudClient (&cloud, user);
        user.setProperty ("role", c.role, nullptr); // the client's tree is shared, not copied
        EXPECT_EQ (manager.isTeacher(), c.teacher) << c.role;
    }
    // The last role set was 8, which is not a teacher, and a job is still made: uploading the
    // queue does not depend on the teacher check.
    manager.uploadQueuedFiles();
    EXPECT_EQ (fixture.fakes.jobs.jobs.size(), 1u);

    manager.setCloudClient (nullptr, juce::ValueTree ("UserData"));
    EXPECT_FALSE (manager.isTeacher());
    manager.uploadQueuedFiles();
    // The count is still the one job from before, so detaching the client stops new jobs from
    // being made.
    EXPECT_EQ (fixture.fakes.jobs.jobs.size(), 1u);
    // The manager is destroyed before the fixture that holds the job list, so a job left there
    // would outlive it. Clearing the list drops the job while the manager and the client still
    // exist.
    fixture.fakes.jobs.jobs.clear();
}
