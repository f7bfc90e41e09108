#pragma once

// The script language of view-document, shared with the tests: a document shown by a real
// document view with its real layout engine, driven a command per line and printed.

#include "document/Document.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "layout/ApplicationClipboard.h"
#include "layout/DocumentView.h"
#include "layout/FontSource.h"
#include "layout/LayoutThread.h"
#include "layout/NotationAreas.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewscript
{
// A clipboard whose system side is a string: what another program copied.
class ScriptClipboard : public ApplicationClipboard
{
public:
    void copyTextToSystem (const juce::String& newText) override { systemText = newText; }
    juce::String getSystemText() override { return systemText; }
    juce::String systemText;
};

// A host that records what the view asks of the application, one line per call.
class RecordingHost : public DocumentViewHost
{
public:
    RecordingHost();

    juce::ValueTree getUserData() override { return userData; }
    bool isActiveView (const DocumentView&) override { return active; }
    void gradeDocument (Document& document) override;
    void showStreamingControls (const juce::ValueTree& link, bool video) override;
    void openAudioPlayer (const juce::ValueTree& link) override;
    void openVideoPlayer (const juce::ValueTree& link) override;
    void showTimeLeft (int seconds) override;
    void updateDocumentControls() override { calls.add ("document-controls"); }
    void assignmentTimerChanged() override { calls.add ("timer-changed"); }
    std::optional<std::pair<int, int>> getViewportSize() override { return viewport; }
    const TextResources* getTextResources() override { return textResources; }
    ApplicationClipboard* getClipboard() override { return clipboard; }

    // "role": 1 student, 4 teacher.
    void setRole (int role) { userData.setProperty ("role", role, nullptr); }

    juce::ValueTree userData { "UserData" };
    juce::StringArray calls;
    bool active = true;
    std::optional<std::pair<int, int>> viewport;
    const TextResources* textResources = nullptr;
    int gradeCount = 0;
    ScriptClipboard ownClipboard;
    ScriptClipboard* clipboard = &ownClipboard;
};

// The resources a session needs: glyph fonts for scores, text fonts for the text.
class Resources
{
public:
    // Loads from the folder; the message of the first failure, empty on success.
    juce::String load (const juce::File& folder);

    modern::EngravingContext engraving;
    TextResourceSet fonts;
};

// One document, its view and a layout thread that is served on the calling thread.
class Session
{
public:
    explicit Session (Resources& resources);
    ~Session();

    // Reads the file into the document and opens the view on it; "FILE:0: reason" on failure.
    juce::String open (const juce::File& file, const juce::String& shownName);

    // Runs one command; output lines are appended to out. Empty on success, else the reason.
    juce::String run (const juce::String& line, juce::StringArray& out);

    // Lays out completely and lets the view handle the layout's messages.
    void settle();
    // Closes the view (the document stays open): what the view held is given back.
    void closeView() { view.reset(); }
    // Paints the whole view into an image, as a window would show it.
    void paintView();
    // From now on the layout thread lays out (a window with a message loop).
    void startLayoutThread() { thread.startThread(); }

    // "caret PATH before|after", "selection PATH..PATH" or "selection none", "view W H zoom Z",
    // and the open token editor's text, "editor \"TEXT\"", or "editor none".
    juce::StringArray describe();
    // Per element of the document's buffer "INDEX TYPE", with the text of a text box (or the
    // character of a glyph) in quotes, newlines as \n and without the terminator.
    juce::StringArray dumpBuffer();

    Document& getDocument() { return *document; }
    DocumentView& getView() { return *view; }
    RecordingHost host;
    // The document manager's part the document opened next tells of its changes; none when
    // null.
    DocumentManagerHooks* managerHooks = nullptr;

private:
    // A key pressed while the token editor holds the focus: its key callback, then its text
    // field, then the view, as a window delivers it; the field's callbacks run at once.
    bool pressInEditor (const juce::KeyPress& key);
    // Clicks the score's n-th (from 1) drawn analysis token; the reason when there is none.
    juce::String clickToken (const juce::String& path, int n);
    // "answers" and the text each drawn analysis token of the score shows in its editor ("-"
    // for none), in reading order; the reason when there is no score at the path.
    juce::String describeAnswers (const juce::String& path, juce::String& line);
    // The laid-out score element at the path; null when none.
    Veltrana2NotationArea* scoreArea (const juce::String& path);
    // Inserts a four-part score read from a progression text before the caret.
    juce::String insertScore (const juce::String& fileName);

    Resources& resources;
    Vl2NotationFactory notations;
    std::unique_ptr<Document> document;
    LayoutThread thread;
    std::unique_ptr<DocumentView> view;
};

// A script's TEXT with each backslash followed by n a line feed and, when returns is set, each
// backslash followed by r a carriage return, read from the left in one pass (what replaces an
// escape is never read again).
juce::String withLineEscapes (const juce::String& text, bool returns);

// The buffer indexes from the document down to the area's element, "2/5"; "-" for none.
juce::String pathOf (const AreaBase* area);
// The first element area in layout order whose path is the given one; null when none.
AreaBase* findByPath (LayoutEngine& engine, const juce::String& path);
// The centre, in layout units, of what the score's stamp drew at bounds on the given system
// (an analysis token): the point at which the view hands a press to the score there; nothing
// when that system of the score is not laid out. The caller holds the layout lock and the
// score's lock.
std::optional<juce::Point<float>> drawnCentre (Veltrana2NotationArea& area, int system, const Box2& bounds);
} // namespace viewscript
