#pragma once

// The harness of the journeys: the local classroom service on loopback, the application
// started as its entry point starts it (its wiring, the application object's start-up steps
// with its own layout thread, the main window with its top bar, the cloud client with its
// own transport), and what a person does with it: clicks at the real components through the
// window's peer and keys through the peer to whatever has the keyboard focus, menu commands,
// clicks and keys on a document view, answers to alerts; and waits, with generous limits,
// for what the service's answers and the layout thread bring.

#include "analysis/AnalysisType.h"
#include "app/AppTestSupport.h"
#include "app/Commands.h"
#include "app/GradingCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/TopBar.h"
#include "app/Veltrana3.h"
#include "app/main/ApplicationWiring.h"
#include "app/ui/EditPanel.h"
#include "cloud/ClassroomService.h"
#include "layout/AreaBase.h"
#include "layout/DocumentView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class AlertDialog;
namespace graph
{
class MusicNode;
}
class AssignmentPanel;
class SignInDialog;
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

// The application; the system's file chooser (outside the program) answers with saveTo.
class JourneyApp : public Veltrana3WithImport
{
public:
    using Veltrana3WithImport::Veltrana3WithImport;
    std::optional<juce::File> browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool) override
    {
        return saveTo;
    }
    std::optional<juce::File> saveTo;
    // The system's file chooser for opening answers nothing; its titles are kept.
    std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File&, const juce::String&) override
    {
        openChooserTitles.add (title);
        return std::nullopt;
    }
    juce::StringArray openChooserTitles;
};

class Harness
{
public:
    // The arguments go to the service's command line (such as "--course" FOLDER).
    explicit Harness (const juce::StringArray& serviceArguments = {});
    ~Harness();
    Harness (const Harness&) = delete;
    Harness& operator= (const Harness&) = delete;

    // Why a journey cannot run here (no display, or no python3 for the service); empty where
    // it can.
    juce::String whyItCannotRun() const;
    LocalClassroomService& getService() noexcept { return service; }
    // The service's folders: the documents it hands out by file name, and the uploads.
    juce::File getServedDocumentsFolder() const;
    juce::File getUploadsFolder() const;
    // A folder of the journey's own, removed with the harness.
    const juce::File& folder() const noexcept { return workFolder; }

    // Starts the application; false (with the reason in `failure`) when it does not come up.
    bool start();
    juce::String failure;
    JourneyApp& getApplication() { return *application; }
    MainWindow& getWindow();
    MainComponent& getMainComponent() { return getWindow().getMainComponent(); }
    TopBar& getTopBar() { return getMainComponent().getTopBar(); }

    // A person's actions on the window. click presses and releases the left button at the
    // component's point (its centre by default) through the window's peer, so that whatever
    // lies on top there takes the click; false when the point is outside the window or
    // covered by a component that is not the target or inside it.
    bool click (juce::Component& target, std::optional<juce::Point<int>> local = std::nullopt);
    // Types the text key by key into the component that has the keyboard focus.
    void type (const juce::String& text);
    void pressKey (const juce::KeyPress& key);
    // The component the window's peer would hand a click at the component's point to.
    juce::Component* componentAt (juce::Component& target, juce::Point<int> local);
    // A click as the mouse makes it on a button of a panel or dialog, and the click's arrival.
    bool press (juce::Button& button);

    // Runs the message loop until the condition holds; false after the time (generous: the
    // service, the cloud client's thread and the layout thread answer in their own time).
    bool waitFor (std::function<bool()> condition, int timeoutMs = 30000);
    // Lets what was posted (and what that posts) arrive.
    static void settle();

    // Runs a menu command as the menu does; false when it is disabled or unknown.
    bool invoke (Commands::Id id, int subIndex = 0);
    // Opens the window's menu of this title on its menu bar and clicks the item with this
    // text in the menu's own window, as a person does; false when there is no such item.
    bool useMenuItem (const juce::String& menuTitle, const juce::String& itemText);
    // The item with this text of the pop-up menu on screen (waiting a little for it), or null.
    juce::Component* findOpenMenuItem (const juce::String& itemText);
    // Whether an item of a pop-up menu can be chosen (a disabled item cannot).
    static bool isMenuItemEnabled (juce::Component& item);
    // Clicks the item of the pop-up menu on screen and waits until the menu has gone; false
    // when there is no such item or it is disabled (the menu is then dismissed).
    bool chooseOpenMenuItem (const juce::String& itemText);
    // The component that has the keyboard focus, or null.
    static juce::Component* focusOwner() { return juce::Component::getCurrentlyFocusedComponent(); }

    // Signs in through the top bar's Sign In button and the sign-in dialog (the one already
    // open, if any); false (with the reason in `failure`) when the account's name does not
    // appear on the button.
    bool signIn (const Account& account);
    // The same with the dialog's "Sign In As Guest".
    bool signInAsGuest();
    // Opens the sign-in dialog by the top bar's Sign In button (or finds the one open); null
    // (with the reason in `failure`) when none comes.
    SignInDialog* openSignInDialog();
    // Signs out by the account menu of the top bar's name button; false (with the reason in
    // `failure`) when the button does not say "Sign In" afterwards.
    bool signOutByTopBar();
    // The alert on top of the dialog stack with this title, or null.
    AlertDialog* findAlert (const juce::String& title);
    // Clicks the alert's button with this text; false when there is none.
    bool answerAlert (const juce::String& title, const juce::String& button);

    template <typename Panel>
    Panel* panel (const juce::Identifier& id)
    {
        return dynamic_cast<Panel*> (getMainComponent().getEditPanel().findControlPanel (id));
    }
    template <typename D>
    D* dialog (const juce::Identifier& id)
    {
        return dynamic_cast<D*> (getMainComponent().findDialog (id));
    }

    // The assignment browser.
    AssignmentPanel* getBrowser();
    // Opens the assignment set's row by a click at its disclosure triangle and waits until
    // its assignments are listed; false otherwise.
    bool openAssignmentSet (const juce::String& setTitle);
    // Opens a row of the browser by a click at its disclosure triangle; false when the click
    // does not reach it or the row does not open.
    bool openBrowserRow (juce::TreeViewItem& row);
    // The action button ("Read", "Try", "Do") of the assignment's row, or null.
    juce::Button* findActionButton (const juce::String& course, const juce::String& set, const juce::String& document);

    // The front document view and its document, or null.
    DocumentView* getActiveDocumentView();
    Document* getActiveDocument();
    // Until the layout thread has nothing left of the view and its messages have arrived.
    bool waitForLayout (DocumentView& view);

    // Mouse presses and releases on the view at a point in layout units.
    void clickAt (DocumentView& view, float x, float y);
    // In the middle of the first area that shows the element.
    void clickOn (DocumentView& view, const juce::ValueTree& element);
    // On the first character of a container's text (a text box).
    void clickInto (DocumentView& view, const juce::ValueTree& container);
    // On the text of an answer, right of its check box.
    void clickOnAnswerText (DocumentView& view, const juce::ValueTree& answer);
    // On the first page, below every element: the caret goes to the end of the document.
    void clickBelowEverything (DocumentView& view);
    // A drag with the left button held, through the window's peer, from one point of the
    // view to another (layout units) in the given number of moves; false when the start is
    // not on the view.
    bool drag (DocumentView& view, juce::Point<float> from, juce::Point<float> to, int moves);
    // The bounds of the first placed area of the view that matches, in layout units.
    std::optional<AreaBox> boxOf (DocumentView& view, const std::function<bool (AreaBase&)>& match);
    // Key presses on the view, one per character, as the keyboard sends them.
    void type (DocumentView& view, const juce::String& text);
    // The width of the view's first page, in layout units.
    float pageWidth (DocumentView& view);
    // Where the front view draws the n-th analysis token (from 1, in reading order) of its
    // first score, in the view's pixels; nothing before the view has painted it.
    std::optional<juce::Point<int>> findAnalysisToken (int n);
    // Where the front view draws the leftmost item of its first score whose node matches
    // (a notehead: the note), in the view's pixels; nothing before the view has painted it.
    std::optional<juce::Point<int>> findDrawnNode (const std::function<bool (graph::MusicNode&)>& match);

private:
    void sendMouse (juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys buttons);

    ScopedConfigHome config;
    LocalClassroomService service;
    juce::File workFolder { juce::File::createTempFile ("journey") };
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<JourneyApp> application;
    std::optional<juce::String> previousCloudUrl;
};

// The four-part score of writeRomanNumeralExercise unless another is given: C major, I IV V I
// in half notes' time.
extern const char* const cadenceProgression;

// Writes a document with one four-part score of the progression text made a roman-numeral
// analysis exercise: every note locked, the student's entries empty, the harmony checker's
// analysis the answer. The service hands it out under its file name.
bool writeRomanNumeralExercise (const juce::File& target, juce::String& error,
                                const char* progression = cadenceProgression);
// Writes a document with one plain four-part score of the progression text (no assessment,
// nothing locked), its roman-numeral analysis shown; analysed as roman numerals unless
// another analysis type is given (AnalysisType).
bool writePlainScore (const juce::File& target, juce::String& error, const char* progression = cadenceProgression,
                      int analysisType = AnalysisType::romanNumerals);
} // namespace journey
