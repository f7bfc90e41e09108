#pragma once

// The harness of the journeys: the local classroom service on loopback, the application
// started as its entry point starts it (its wiring, the application object's start-up steps,
// the main window with its top bar, the cloud client with its own transport), and what a
// person does with it: clicks at the real components through the window's peer, keys
// through the peer to whatever has the keyboard focus, and waits for what the service's
// answers and the layout thread bring.

#include "app/AppTestSupport.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/TopBar.h"
#include "app/Veltrana3.h"
#include "cloud/ClassroomService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class AlertDialog;
class AssignmentPanel;
class AssignmentDocItem;
class DocumentView;
class Document;

namespace journey
{
// The accounts of the local service.
struct Account
{
    const char* email;
    const char* password;
};
inline constexpr Account student { "student@classroom.test", "student-pass" };
inline constexpr Account teacher { "teacher@classroom.test", "teacher-pass" };

class Harness
{
public:
    Harness();
    ~Harness();

    // False where the service cannot start (no python3); the journey is then skipped.
    bool isServiceRunning() const { return service.isRunning(); }
    LocalClassroomService& getService() noexcept { return service; }
    // The service's folders: the documents it hands out by file name, and the uploads.
    juce::File getServedDocumentsFolder() const;
    juce::File getUploadsFolder() const;

    // Starts the application; false (with the reason in `failure`) when it does not come up.
    bool startApplication();
    Veltrana3& getApp() { return *app; }
    MainWindow& getWindow();
    MainComponent& getMainComponent() { return getWindow().getMainComponent(); }
    TopBar& getTopBar() { return getMainComponent().getTopBar(); }
    juce::String failure;

    // A person's actions. click presses and releases the left button at the component's
    // point (its centre by default) through the window's peer, so that whatever lies on top
    // there takes the click; false when the point is outside the window or covered by a
    // component that is not the target or inside it.
    bool click (juce::Component& target, std::optional<juce::Point<int>> local = std::nullopt);
    // Types the text key by key into the component that has the keyboard focus.
    void type (const juce::String& text);
    void pressKey (const juce::KeyPress& key);
    // The component the window's peer would hand a click at the component's point to.
    juce::Component* componentAt (juce::Component& target, juce::Point<int> local);

    // Runs the message loop until the condition holds; false after the time (generous: the
    // service, the cloud client's thread and the layout thread answer in their own time).
    bool waitFor (std::function<bool()> condition, int timeoutMs = 30000);

    // Signs in through the top bar's Sign In button and the sign-in dialog; false (with the
    // reason in `failure`) when the account's name does not appear on the button.
    bool signIn (const Account& account);
    // The alert on top of the dialog stack with this title, or null.
    AlertDialog* findAlert (const juce::String& title);
    // Clicks the alert's button with this text; false when there is none.
    bool answerAlert (const juce::String& title, const juce::String& button);

    // The assignment browser and the row of the document's key in it.
    AssignmentPanel* getBrowser();
    // Opens the assignment set's row by a click at its disclosure triangle and waits until
    // its assignments are listed; false otherwise.
    bool openAssignmentSet (const juce::String& setTitle);
    // The action button ("Read", "Try", "Do") of the assignment's row, or null.
    juce::Button* findActionButton (const juce::String& course, const juce::String& set, const juce::String& document);

    // Where the front view draws the n-th analysis token (from 1, in reading order) of its
    // first score, in the view's pixels; nothing before the view has painted it.
    std::optional<juce::Point<int>> findAnalysisToken (int n);

    // The front document view and its document, or null.
    DocumentView* getActiveDocumentView();
    Document* getActiveDocument();

private:
    void sendMouse (juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys buttons);

    ScopedConfigHome config;
    LocalClassroomService service;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    juce::String previousCloudUrl;
    bool hadCloudUrl = false;
};

// Writes a document with one four-part score in C major (I IV V I in half notes' time) made
// a roman-numeral analysis exercise: every note locked, the student's entries empty, the
// harmony checker's analysis the answer. The service hands it out under its file name.
bool writeRomanNumeralExercise (const juce::File& target, juce::String& error);
} // namespace journey
