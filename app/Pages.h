#pragma once

#include "app/ui/Panels.h"
#include "document/ViewBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class Globals;

inline const char* const preferencesViewName = "Preferences";
inline const char* const aboutViewName = "About Veltrana";

// The first page: how to sign in and find the assignments.
class WelcomeComponent : public ViewBase, public juce::Component
{
public:
    // A component that only looks like a button: it reacts to nothing.
    class FakeTextButton : public juce::Component
    {
    public:
        explicit FakeTextButton (const juce::String& text);
        void paint (juce::Graphics& g) override;
        const juce::String& getText() const noexcept { return text; }

    private:
        juce::String text;
    };

    static constexpr int numParagraphs = 6;
    static const std::array<const char*, numParagraphs>& getParagraphTexts();

    WelcomeComponent();
    ~WelcomeComponent() override;

    juce::Component* getComponent() override { return this; }
    juce::String getViewName() override { return welcomeViewName; }
    void setViewBounds (int w, int h) override { setSize (w, h); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label& getHeading() noexcept { return heading; }
    juce::TextEditor& getParagraph (int index) { return *paragraphs[(size_t) index]; }
    FakeTextButton& getFakeButton (int index) { return *fakeButtons[(size_t) index]; }
    juce::ImageComponent& getPicture() noexcept { return picture; }

private:
    juce::Label heading;
    std::array<std::unique_ptr<juce::TextEditor>, numParagraphs> paragraphs;
    std::array<std::unique_ptr<FakeTextButton>, 4> fakeButtons;
    juce::ImageComponent picture;
};

// The preferences page: every click takes effect at once.
class Preferences : public ViewBase, public juce::Component, public juce::Button::Listener
{
public:
    explicit Preferences (Globals& globals);
    ~Preferences() override;

    juce::Component* getComponent() override { return this; }
    juce::String getViewName() override { return preferencesViewName; }
    void setViewBounds (int w, int h) override { setSize (w, h); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    SectionHeader startUpHeader { "Start Up Window" }, multimediaHeader { "Multimedia" };
    juce::ToggleButton showWelcome { "Show welcome page" }, showNewDocument { "Show new document" },
        showEmptyWindow { "Show empty window" };
    // Null in a lab build.
    std::unique_ptr<juce::ToggleButton> signInAutomatically;
    juce::Label videoLabel { {}, "Video viewing:" }, audioLabel { {}, "Streaming audio:" };
    juce::ToggleButton videoOwnWindow { "In own window" }, videoMainWindow { "In main window" },
        videoExternal { "In external browser" };
    juce::ToggleButton audioOwnWindow { "In own window" }, audioMainWindow { "In main window" };

private:
    std::vector<juce::Button*> allButtons();
    Globals& globals;
};

// A link of the about page: opens its address as every address of the program is opened
// (the desktop's opener, an alert with the address when none starts).
class WebLinkButton : public juce::HyperlinkButton
{
public:
    WebLinkButton (const juce::String& text, const juce::String& address);

protected:
    void clicked() override;
};

// The build's identity shown on the about page.
juce::String getBuildDateText();  // day, short month name and year of the build
juce::String getBuildCommit();    // the source-control commit the program was built from
juce::String getFrameworkVersionText();

// The about page: version, build, framework, commit, logo and thanks.
class AboutComponent : public ViewBase, public juce::Component
{
public:
    explicit AboutComponent (bool labBuild);
    ~AboutComponent() override;

    juce::Component* getComponent() override { return this; }
    juce::String getViewName() override { return aboutViewName; }
    void setViewBounds (int w, int h) override { setSize (w, h); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor version, build, framework, commit;
    juce::Label acknowledgement, rights;
    WebLinkButton visitUs, likeUs;
    juce::Rectangle<float> getLogoArea() const noexcept { return logoArea; }
    juce::Rectangle<float> getAcknowledgementPictureArea() const noexcept { return acknowledgementArea; }

private:
    juce::Image logo, acknowledgementPicture;
    juce::Rectangle<float> logoArea, acknowledgementArea;
};
