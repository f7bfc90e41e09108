#pragma once

#include "app/AppServices.h"
#include "app/Commands.h"
#include "document/DocumentServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class Dialog;
class Document;
class ViewBase;

// The player of linked media (video links and the cloud's streaming audio).
class MediaPlayer : public juce::Component
{
public:
    virtual void playVideo (const juce::URL& url) = 0;
    virtual void playStreamingAudio (Document* document, const juce::String& mediaId, const juce::String& fileName,
                                     int playbackLimit, bool canPause) = 0;
};

// What the application makes through playback, which lies above the application shell.
// The entry point sets them before the application starts; a missing one leaves its object
// out: the transport's place stays empty and the players open nothing.
struct PlaybackServices
{
    // The transport bar and its state tree (the one the MIDI manager adopts).
    struct TransportParts
    {
        std::unique_ptr<juce::Component> component;
        juce::ValueTree state;
    };
    std::function<TransportParts()> makeTransport;
    std::function<std::unique_ptr<MediaPlayer>()> makeMediaPlayer;
    // The embeddable form of a video link; empty for a link that is not a video service's.
    std::function<juce::String (const juce::String& link)> videoEmbedUrl;
    // A small page with the title and text, as a URL the browser can open.
    std::function<juce::URL (const juce::String& title, const juce::String& text)> messagePage;
    // The factory of dropped and chosen picture and sound files: a resource of the document
    // made from the file and appended to the resource manager tree; an invalid tree when the
    // file makes none.
    std::function<juce::ValueTree (juce::ValueTree resourceManager, const juce::File& file, Document& document)>
        createElementFromDroppedFile;
    // The link of an internet shortcut file; an empty URL when it holds none.
    std::function<juce::URL (const juce::File& file)> readInternetShortcut;
};

PlaybackServices& getPlaybackServices();

// Everything the top bar reads and does outside itself.
class TopBarHost
{
public:
    virtual ~TopBarHost() = default;
    virtual ViewBase* getActiveView() = 0;
    // What the bar shows of a view's document.
    struct DocumentFacts
    {
        bool exists = false;
        bool modified = false;
        int assignmentKind = 0; // the low byte of the assignment type
        juce::ValueTree gradeReport; // invalid without one
    };
    virtual DocumentFacts getDocumentFacts (ViewBase& view) = 0;
    virtual std::vector<ViewBase*> getViews() = 0;
    virtual void bringToFront (ViewBase& view) = 0;
    virtual bool hasQueuedUploads() = 0;
    // False while a view's assignment timer runs.
    virtual bool allViewsAllowQuit() = 0;
    virtual juce::ValueTree getUserData() = 0;
    virtual bool isSignedIn() = 0;
    virtual void setUserRole (int role) = 0;
    virtual int getIconButtonStyle() = 0;
    virtual bool isAssignmentPanelVisible() = 0;
    virtual bool isEditPanelVisible() = 0;
    // Invokes the application command synchronously.
    virtual void invokeCommand (CommandId command) = 0;
    virtual void commandStatesChanged() {}
    virtual juce::Component* getCoverSheet() = 0;
    virtual void showDialog (std::unique_ptr<Dialog> dialog) = 0;
    // A white icon of the icon cache; null without one.
    virtual const juce::Drawable* getIcon (int id) = 0;
    virtual MidiManagerBase* getMidiManager() = 0;
    // The assignment browser's selected course: its index (-1 without one) and record.
    virtual int getSelectedCourseIndex() { return -1; }
    virtual juce::ValueTree getCourse (int) { return {}; }
    virtual void openUrl (const juce::URL&) {}
};

// A square button showing an icon, a text image or both.
class IconButton : public juce::Component
{
public:
    explicit IconButton (int style);

    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }
    void setIcon (const juce::Drawable* drawable, juce::Colour colour);
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    const juce::Drawable* getCurrentImage() const;
    void setButtonEnabled (bool enabled);
    void addButtonListener (juce::Button::Listener* listener) { button.addListener (listener); }
    juce::DrawableButton& getButton() noexcept { return button; }
    // The band under the image that holds the text (empty unless style 3).
    juce::Rectangle<int> getTextBand() const;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void applyImage();

    int style;
    juce::DrawableButton button { {}, juce::DrawableButton::ImageFitted };
    const juce::Drawable* icon = nullptr;
    std::unique_ptr<juce::Drawable> textImage;
    juce::Colour iconColour { juce::Colours::white };
    juce::Font font;
    juce::String text;
};

// The bar across the top of the main window: assignment buttons, grade and time, the
// document's title, the transport, the account and role buttons and the upload alert.
class TopBar : public juce::Component, public juce::Button::Listener
{
public:
    // The framed title strip with its close and window-menu buttons.
    class DocumentControls : public juce::Component
    {
    public:
        DocumentControls();
        void updateButtons (bool timerRunning);
        void addButtonListener (juce::Button::Listener* listener);
        void resized() override;
        void paint (juce::Graphics& g) override;

        juce::DrawableButton closeButton { {}, juce::DrawableButton::ImageOnButtonBackground };
        juce::Label titleLabel;
        juce::DrawableButton windowMenuButton { {}, juce::DrawableButton::ImageOnButtonBackground };
        int buttonSize = 20;
    };

    static constexpr int height = 96;

    explicit TopBar (TopBarHost& host);
    ~TopBar() override;

    // Shows what changed again.
    void update (TopBarChange change);
    void updateTimer (int seconds);
    void updateDocumentControls();
    void setSignInEnabled (bool enabled) { signInButton.setEnabled (enabled); }
    void pressRoleButton (bool teacher);
    void buttonClicked (juce::Button* button) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // The menu of open views as the window-menu button shows it, and its answer: the
    // views listed when the menu opened; the chosen one comes to the front only if still open.
    juce::PopupMenu makeWindowMenu();
    void windowMenuChosen (int result);
    // The account menu and its answer with the course index of the moment it opened. Its
    // "Email Teacher" says in its tooltip what it does, or why it cannot be chosen.
    static constexpr const char* emailTeacherTip = "Write an e-mail to the teacher of the course shown in the content browser.";
    static constexpr const char* noCourseTip = "Choose a course in the content browser to write to its teacher.";
    static constexpr const char* noTeacherAddressTip = "The course shown in the content browser names no teacher's e-mail address.";
    juce::PopupMenu makeAccountMenu();
    void accountMenuChosen (int result, int courseIndex);
    // The grade alert's answer.
    void gradeIfConfirmed (int result);

    // "mailto:" with the address and the percent-encoded subject; empty unless the address
    // is a plain mail address.
    static juce::String makeMailLink (const juce::String& address, const juce::String& subject);
    static juce::String formatTime (int seconds);

    IconButton contentButton { 3 }, gradeButton { 3 };
    juce::Label gradeLabel;
    IconButton timerButton { 3 };
    juce::Label timerLabel;
    IconButton controlsButton { 3 };
    DocumentControls documentControls;
    std::unique_ptr<juce::Component> transport;
    juce::TextButton signInButton { "Sign In" };
    juce::DrawableButton teacherButton { "Teacher", juce::DrawableButton::ImageFitted };
    juce::DrawableButton studentButton { "Student", juce::DrawableButton::ImageFitted };
    juce::DrawableButton uploadAlertButton { "UploadAlert", juce::DrawableButton::ImageFitted };

private:
    void updateIconButtonStyle();
    void updateContentButton();
    void updateControlsButton();
    void updateRoleButtons();
    void updateSignInButton (TopBarChange change);
    void updateUploadAlert();
    void updateTimerButton();
    void setRoleImages (juce::DrawableButton& button, int iconId);

    TopBarHost& host;
    juce::ValueTree transportState;
    // The views listed when the window menu opened, with their components to tell a view
    // closed meanwhile from a new one at the same address.
    std::vector<std::pair<ViewBase*, juce::Component::SafePointer<juce::Component>>> listedViews;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (TopBar)
};
