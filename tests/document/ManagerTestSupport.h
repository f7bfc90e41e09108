/*
 * Supplies the fakes that let tests run a document manager without real windows, dialogs or
 * uploads. A test builds a ManagerFixture, hands its services and shell to the manager, and queues
 * answers in the shell beforehand. The shell and the cloud client take their replies from those
 * public members and append what they were asked to others, which the test then checks. TempFolder
 * and the write helpers supply real files on disk.
 */
#pragma once

#include "document/DocumentManager.h"
#include "document/UploadQueue.h"

#include "DocumentTestSupport.h"

#include <deque>
#include <optional>

namespace juce
{
// Has to live in the juce namespace, because GoogleTest finds PrintTo through the namespace of the
// argument's type. A list of a and b prints as [a|b].
inline void PrintTo (const StringArray& list, std::ostream* os) { *os << "[" << list.joinIntoString ("|") << "]"; }
} // namespace juce

namespace mgrtest
{
// A fresh folder of its own under the system's temporary folder (tests run in parallel
// processes), removed afterwards.
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    // This initialiser runs before the constructor body, so the path is already set when the
    // folder is created there.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veltrana-manager-test-" + juce::Uuid().toString());
};

// A view of a document, or a page without one when made with a name only.
class FakeView : public ViewBase, public DocumentViewBase
{
public:
    explicit FakeView (Document* d, juce::String pageName = {}) : name (std::move (pageName)) { setDocument (d); }
    // Takes the view off its document, so a document still set here must be alive when the view is
    // destroyed.
    ~FakeView() override { setDocument (nullptr); }

    Document* getDocument() override { return document; }
    juce::Component* getComponent() override { return nullptr; }
    juce::String getViewName() override { return document != nullptr ? document->getTitle() : name; }

    // Leaves the old document while the pointer still names it, then stores the new one before
    // joining it, so getDocument already answers with the new document during addView. Null just
    // detaches. Setting the same document again removes and re-adds the view.
    void setDocument (Document* d) override
    {
        if (document != nullptr)
            document->removeView (this);

        document = d;

        if (document != nullptr)
            document->addView (this);
    }

    void setViewBounds (int w, int h) override { bounds.emplace_back (w, h); }
    void insertCoverSheet (const juce::String&, const juce::String&, const juce::String&) override {}
    void removeCoverSheet() override {}

    Document* document = nullptr;
    juce::String name;
    std::vector<std::pair<int, int>> bounds;
};

struct FakeWindow : MainWindowBase
{
    std::pair<int, int> getViewportSize() override { return { 800, 600 }; }
};

struct Alert
{
    juce::String title, message;
    std::vector<juce::String> buttons;
};

// Scripts the answers of choosers and alerts and records what the manager asked.
class FakeShell : public DocumentShell
{
public:
    std::unique_ptr<ViewBase> makeDocumentView (Document& d) override { return std::make_unique<FakeView> (&d); }

    std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File&, const juce::String& pattern) override
    {
        choosers.add (title + " " + pattern);
        return nextChoice();
    }

    std::optional<juce::File> browseForFileToSave (const juce::String& title, const juce::File&, const juce::String& pattern,
                                                   bool warn) override
    {
        // The warn flag shows up as a suffix: title "Save" with pattern "*.x" is logged as "Save
        // *.x warn", or without the last word when no warning was asked for.
        choosers.add (title + " " + pattern + (warn ? " warn" : ""));
        return nextChoice();
    }

    // Answers at once with the next scripted answer, else keeps the alert open.
    void showAlert (AlertDialogRecord record, std::function<void (int)> onAnswer) override
    {
        alerts.push_back ({ record.title, record.message, record.buttons });

        if (! answers.empty())
        {
            // The answer is taken off the queue before the callback runs, because the callback may
            // raise another alert, which must then get the next answer. An alert without a
            // callback still uses up an answer.
            auto answer = answers.front();
            answers.pop_front();

            if (onAnswer)
                onAnswer (answer);
        }
        else
        {
            // There is one slot, so a second unanswered alert replaces the first callback. A test
            // answers the open alert by calling pending itself.
            pending = std::move (onAnswer);
        }
    }

    void addRecentFile (const juce::File& f) override { recent.push_back (f); }
    void updateTopBar (TopBarChange change) override { topBarUpdates.push_back (change); }
    std::unique_ptr<MainWindowBase> createMainWindow() override { ++windowsMade; return std::make_unique<FakeWindow>(); }
    void giveKeyboardFocus (ViewBase& view) override { focused = &view; }
    void setSavePromptOpen (bool open) override { savePromptOpen = open; }
    void showAnnotationTip (const AnnotationTip& tip) override { tips.push_back (tip); }
    void hideAnnotationTip() override { ++tipHides; }
    std::vector<AnnotationTip> tips;
    int tipHides = 0;

    // An empty queue and a queued nullopt give the same result, a chooser closed without a file.
    // Opening and saving draw from the same queue, so choices must be queued in the order the
    // manager asks.
    std::optional<juce::File> nextChoice()
    {
        if (choices.empty())
            return std::nullopt;

        auto choice = choices.front();
        choices.pop_front();
        return choice;
    }

    std::deque<std::optional<juce::File>> choices;
    std::deque<int> answers;
    std::function<void (int)> pending;
    juce::StringArray choosers;
    std::vector<Alert> alerts;
    std::vector<juce::File> recent;
    std::vector<TopBarChange> topBarUpdates;
    int windowsMade = 0;
    ViewBase* focused = nullptr;
    bool savePromptOpen = false;
};

// The cloud client: folders under a temporary folder, a sign-in flag and a service that
// records the attempt ids it accepted.
struct FakeCloudClient : CloudData
{
    explicit FakeCloudClient (const juce::File& cacheRoot) : root (cacheRoot) {}

    juce::ValueTree findAssignmentData (const AssignmentInstanceKey&, const juce::Identifier&) override { return {}; }
    bool isSignedIn() override { return signedIn; }

    int uploadFile (const juce::File& file, const juce::String& attemptId) override
    {
        uploaded.add (file.getFileName());
        // Looks with count first so that asking for an unlisted file adds no entry to codes. With
        // codes["a"] = 503 the call returns 503 and "a" is in uploaded, but its attempt id does
        // not reach accepted.
        auto code = codes.count (file.getFileName()) > 0 ? codes[file.getFileName()] : 200;

        if (code == 200)
            accepted.add (attemptId);

        return code;
    }

    juce::File getCachedAssignmentsFolder() override { return root.getChildFile ("ca"); }
    juce::File getUploadQueueFolder() override { return root.getChildFile ("q"); }
    juce::File getAssignmentRecordsFolder() override { return root.getChildFile ("ar"); }
    void tellUploadRefusal (int status) override { told.push_back (status); }

    juce::File root;
    std::vector<int> told; // the refusals the user was told of
    bool signedIn = true;
    std::map<juce::String, int> codes; // file name -> answer other than 200
    juce::StringArray uploaded, accepted;
};

// A manager with fakes around it; the user is a teacher unless changed.
struct ManagerFixture
{
    explicit ManagerFixture (CloudData* cloud = nullptr)
    {
        services = fakes.services();
        services.manager = nullptr;
        // Stored as a plain pointer, not owned: the caller keeps the client alive while the
        // services are in use. Null leaves the fixture without a cloud.
        services.cloud = cloud;
    }

    void setRole (int role) { fakes.userData.setProperty ("role", role, nullptr); }

    // Declared before services, which are drawn from it, so the fakes are destroyed after them.
    doctest::Fakes fakes;
    DocumentServices services;
    FakeShell shell;
};

inline juce::File writeFile (const juce::File& f, const void* data, size_t size)
{
    f.getParentDirectory().createDirectory();

    if (size == 0)
        f.deleteFile(), f.create(); // the framework deletes a file replaced by nothing
    else
        f.replaceWithData (data, size);

    return f;
}

// Passes the length in bytes, not characters: "é" is one character but two bytes. Empty text has
// length 0 and so takes the branch that leaves an empty file.
inline juce::File writeText (const juce::File& f, const juce::String& text)
{
    return writeFile (f, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace mgrtest
