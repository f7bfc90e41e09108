/*
 * Builds three pages as JUCE components: a welcome text, the startup and player preferences, and a
 * page about the program and its build. Their constructors create and fill the children, and
 * resized() then places them by fixed row heights, so children must exist before the first size is
 * set. The preferences page keeps no settings of its own: it reads them from Globals when it is
 * built, and each click writes the matching number or flag straight back. The about page takes its
 * texts from the small build-information functions defined before it, and its paint() draws the
 * pictures into areas that resized() has worked out.
 */
#include "app/Pages.h"

#include "app/AccountCommands.h"

#include "app/Globals.h"
#include "app/Veltrana3.h"
#include "app/ui/Pictures.h"
#include "app/ui/ShellColours.h"

#ifndef VELTRANA_GIT_COMMIT
// Keeps a build that passes no commit compiling; getBuildCommit() then returns this word and the
// about page shows it.
#define VELTRANA_GIT_COMMIT "unknown"
#endif

//==============================================================================
WelcomeComponent::FakeTextButton::FakeTextButton (const juce::String& text_) : text (text_)
{
    // The fixed size is relied on by the welcome page, which sets just the position of these
    // buttons. They are illustrations within the text, so the mouse passes through them.
    setSize (51, 19);
    setInterceptsMouseClicks (false, false);
}

void WelcomeComponent::FakeTextButton::paint (juce::Graphics& g)
{
    // The inset is half of the 1.5 pixel outline, which is drawn centred on the edge of the area;
    // without it the outer half of the stroke would be clipped.
    const auto area = getLocalBounds().toFloat().reduced (0.75f);
    g.setColour (panelBackgroundColour.brighter (0.2f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (128, 128, 128));
    g.drawRoundedRectangle (area, 6.0f, 1.5f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (11.5f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

// The order of the texts is tied to the line counts and gaps below and to the choice of button or
// picture in resized(). Moving a paragraph means changing all of these together.
const std::array<const char*, WelcomeComponent::numParagraphs>& WelcomeComponent::getParagraphTexts()
{
    static const std::array<const char*, numParagraphs> texts {
        "Click the Sign In button in the upper right corner of the topbar, then provide your registered email/password to connect to your Veltrana courses. If you don't already have a Veltrana account with us you can click on the dialog's Sign In as Guest button to access our demonstration course materials.",
        "Once signed in, click the Content button on the left side of the topbar to browse your courses, assignment sets, assignments and grading history. To take an assignment, click one of the action buttons on the right side of the content browser:",
        "Click the Read button to download and study ungraded instructional material.",
        "Click the Try button to complete a practice assignment. Veltrana grades and annotates practice assignments but your teacher does not count this score in your course grade. You may retake practices as many times as you like and Veltrana will record the highest grade you achieve.",
        "Click the Do button to complete a required course assignment. The grade you receive will count towards your course grade. If your teacher allows a required assignment to be taken multiple times, Veltrana will record the highest grade you achieve.",
        "If you don't sign in you can still explore Veltrana's features. Use the File menu to create a new document and then experiment with adding scores and multimedia objects from the Insert menu."
    };
    return texts;
}

namespace
{
// Text lines reserved for each paragraph, and the gap in pixels after it, both by paragraph index.
// The counts are fixed, not measured, so a changed text, font or page width needs them checked
// again.
constexpr int paragraphLines[WelcomeComponent::numParagraphs] { 4, 3, 2, 3, 4, 3 };
constexpr int spaceAfter[WelcomeComponent::numParagraphs] { 16, 16, 8, 8, 8, 0 };
constexpr float paragraphFontHeight = 16.0f;
} // namespace

WelcomeComponent::WelcomeComponent()
{
    heading.setText ("Welcome to Veltrana, let's get started!", juce::dontSendNotification);
    heading.setFont (slantedFont (28.0f));
    heading.setJustificationType (juce::Justification::centred);
    heading.setColour (juce::Label::textColourId, highlightTextColour);
    addAndMakeVisible (heading);
    for (int i = 0; i < numParagraphs; ++i)
    {
        auto& editor = *(paragraphs[(size_t) i] = std::make_unique<juce::TextEditor>());
        // Font and text colour come before setText() because a TextEditor applies its font to text
        // added later, not to what it already holds.
        editor.setFont (juce::Font (paragraphFontHeight));
        editor.setMultiLine (true, true);
        editor.setReadOnly (true);
        editor.setCaretVisible (false);
        editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        editor.setColour (juce::TextEditor::backgroundColourId, panelBackgroundColour);
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
        editor.setText (getParagraphTexts()[(size_t) i], false);
        addAndMakeVisible (editor);
    }
    const char* buttonTexts[] { "Sign In", "Read", "Try", "Do" };
    // The button texts are indexed by the size of fakeButtons, so the two arrays must keep the
    // same length and order.
    for (size_t i = 0; i < fakeButtons.size(); ++i)
        addAndMakeVisible (*(fakeButtons[i] = std::make_unique<FakeTextButton> (buttonTexts[i])));
    picture.setImage (getWelcomePicture(), juce::RectanglePlacement::centred);
    addAndMakeVisible (picture);
    // Comes last because setting the size runs resized(), which dereferences the paragraphs and
    // buttons created above.
    setSize (700, 700);
}

WelcomeComponent::~WelcomeComponent() = default;

void WelcomeComponent::paint (juce::Graphics& g) { g.fillAll (panelBackgroundColour); }

void WelcomeComponent::resized()
{
    auto area = getLocalBounds().reduced (64, 32);
    heading.setBounds (area.removeFromTop ((int) heading.getFont().getHeight()));
    area.removeFromTop (24);
    for (int i = 0; i < numParagraphs; ++i)
    {
        // Four lines at 16 pixels plus 8 spare make a first row of 72 pixels. The gap is cut off
        // the remaining area at once, so the row itself keeps its full height.
        auto row = area.removeFromTop ((int) paragraphFontHeight * paragraphLines[i] + 8);
        area.removeFromTop (spaceAfter[i]);
        if (i == 0)
            fakeButtons[0]->setTopLeftPosition (row.removeFromLeft (64).getPosition());
        else if (i == 1)
            picture.setBounds (row.removeFromLeft (64).reduced (4).translated (-6, 0));
        else if (i < 5)
        {
            // Paragraphs 2, 3 and 4 go with buttons 1, 2 and 3. The indent of 76 and the button's
            // 51 are cut off the row, so these texts start 127 pixels in, while the last paragraph
            // keeps the whole width.
            row.removeFromLeft (76);
            fakeButtons[(size_t) i - 1]->setTopLeftPosition (row.removeFromLeft (51).getPosition());
        }
        paragraphs[(size_t) i]->setBounds (row);
    }
}

//==============================================================================
Preferences::Preferences (Globals& g) : globals (g)
{
    addAndMakeVisible (startUpHeader);
    const std::pair<juce::ToggleButton*, const char*> startUp[] {
        { &showWelcome, "If set Veltrana will show a welcome page at startup." },
        { &showNewDocument, "If set Veltrana will show a blank document at startup." },
        { &showEmptyWindow, "If set Veltrana will show an empty main window at startup." }
    };
    for (auto [toggle, tip] : startUp)
    {
        toggle->setRadioGroupId (100);
        toggle->setTooltip (tip);
    }
    // In other builds the toggle stays null, which is why the rest of the class tests the pointer
    // before using it.
    if (globals.isReleaseBuild())
    {
        signInAutomatically = std::make_unique<juce::ToggleButton> ("Sign in automatically");
        signInAutomatically->setTooltip ("If set then Veltrana will sign the user in at startup.");
    }
    // All toggles become children of this one component, and JUCE applies a radio group among
    // siblings, so the three groups need different ids to stay independent.
    for (auto* toggle : { &videoOwnWindow, &videoMainWindow, &videoExternal })
        toggle->setRadioGroupId (1);
    for (auto* toggle : { &audioOwnWindow, &audioMainWindow })
        toggle->setRadioGroupId (2);

    // Any stored value other than 2 or 1 selects the empty window. Notifications are off, so
    // showing a setting does not count as a click.
    const int page = globals.getStartupPage();
    (page == 2 ? showWelcome : page == 1 ? showNewDocument : showEmptyWindow).setToggleState (true, juce::dontSendNotification);
    if (signInAutomatically != nullptr)
        signInAutomatically->setToggleState (globals.getAutomaticSignIn(), juce::dontSendNotification);
    // The external player is the fallback here: 3, which buttonClicked() stores for it, and any
    // unknown number both end up there.
    const int video = globals.getVideoPlayerPref();
    (video == 2 ? videoOwnWindow : video == 1 ? videoMainWindow : videoExternal).setToggleState (true, juce::dontSendNotification);
    const int audio = globals.getAudioPlayerPref();
    // There is no fallback for audio: with a value other than 2 or 1 both toggles stay off until
    // the user picks one.
    if (audio == 2)
        audioOwnWindow.setToggleState (true, juce::dontSendNotification);
    else if (audio == 1)
        audioMainWindow.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (multimediaHeader);
    for (auto* label : { &videoLabel, &audioLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        // The fitted width matters beyond the look: resized() places the label and toggles of a
        // player row one after another by their widths.
        fitLabelToText24 (*label);
        addAndMakeVisible (*label);
    }
    for (auto* button : allButtons())
    {
        // The cast holds because allButtons() returns nothing but toggle buttons; a button of
        // another type added there would make it invalid.
        auto* toggle = static_cast<juce::ToggleButton*> (button);
        fitToggleToText24 (*toggle);
        addAndMakeVisible (*toggle);
        // Listening starts after the stored settings have been shown, so building the page writes
        // nothing back.
        toggle->addListener (this);
    }
}

Preferences::~Preferences()
{
    // The toggles are members and are destroyed after this body, so they are all still there to be
    // detached from.
    for (auto* button : allButtons())
        button->removeListener (this);
}

// Leaves out the automatic sign-in toggle when it does not exist, so callers can use each pointer
// without a null test.
std::vector<juce::Button*> Preferences::allButtons()
{
    std::vector<juce::Button*> buttons { &showWelcome, &showNewDocument, &showEmptyWindow };
    if (signInAutomatically != nullptr)
        buttons.push_back (signInAutomatically.get());
    for (auto* button : std::initializer_list<juce::Button*> { &videoOwnWindow, &videoMainWindow, &videoExternal,
                                                               &audioOwnWindow, &audioMainWindow })
        buttons.push_back (button);
    return buttons;
}

void Preferences::paint (juce::Graphics& g) { g.fillAll (panelBackgroundColour); }

void Preferences::resized()
{
    auto area = getLocalBounds().reduced (100);
    startUpHeader.setBounds (area.removeFromTop (32));
    for (auto* toggle : { &showWelcome, &showNewDocument, &showEmptyWindow })
        toggle->setTopLeftPosition (area.removeFromTop (24).getPosition());
    // Without this toggle no row is taken, and the multimedia section moves up by 24 pixels.
    if (signInAutomatically != nullptr)
        signInAutomatically->setTopLeftPosition (area.removeFromTop (24).getPosition());
    area.removeFromTop (24);
    multimediaHeader.setBounds (area.removeFromTop (32));
    // The row is passed by value, so cutting pieces off it leaves the page's area alone.
    const auto placeRow = [] (juce::Rectangle<int> row, juce::Label& label, std::initializer_list<juce::ToggleButton*> toggles)
    {
        label.setTopLeftPosition (row.removeFromLeft (label.getWidth()).getPosition());
        for (auto* toggle : toggles)
            toggle->setTopLeftPosition (row.removeFromLeft (toggle->getWidth()).getPosition());
    };
    placeRow (area.removeFromTop (24), videoLabel, { &videoOwnWindow, &videoMainWindow, &videoExternal });
    placeRow (area.removeFromTop (24), audioLabel, { &audioOwnWindow, &audioMainWindow });
}

// The numbers must match those the constructor reads back. The sign-in setting is the one that
// depends on the toggle's state; when that toggle is null the comparison matches no button.
void Preferences::buttonClicked (juce::Button* button)
{
    if (button == &showWelcome)
        globals.setStartupPage (2);
    else if (button == &showNewDocument)
        globals.setStartupPage (1);
    else if (button == &showEmptyWindow)
        globals.setStartupPage (0);
    else if (button == signInAutomatically.get())
        globals.setAutomaticSignIn (button->getToggleState());
    else if (button == &videoOwnWindow)
        globals.setVideoPlayerPref (2);
    else if (button == &videoMainWindow)
        globals.setVideoPlayerPref (1);
    else if (button == &videoExternal)
        globals.setVideoPlayerPref (3);
    else if (button == &audioOwnWindow)
        globals.setAudioPlayerPref (2);
    else if (button == &audioMainWindow)
        globals.setAudioPlayerPref (1);
}

//==============================================================================
juce::String getBuildDateText()
{
    // __DATE__ is "Mmm dd yyyy" with a space before a one-digit day.
    const auto parts = juce::StringArray::fromTokens (__DATE__, " ", "");
    // Text that does not split into exactly three parts is returned as the compiler wrote it.
    if (parts.size() != 3)
        return __DATE__;
    // Puts the day first: "Mmm 14 yyyy" becomes "14 Mmm yyyy".
    return juce::String (parts[1].getIntValue()) + " " + parts[0] + " " + parts[2];
}

juce::String getBuildCommit() { return VELTRANA_GIT_COMMIT; }

juce::String getFrameworkVersionText() { return juce::SystemStats::getJUCEVersion(); }

namespace
{
// A read-only editor is used in place of a label, so the user can still select and copy the text.
// The text is set last, since the font applies to text added after it.
void styleAboutText (juce::TextEditor& editor, const juce::String& text, float height)
{
    editor.setReadOnly (true);
    editor.setMultiLine (false);
    editor.setCaretVisible (false);
    editor.setJustification (juce::Justification::centred);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (128, 128, 128).brighter (0.4f));
    editor.setFont (juce::Font (height));
    editor.setText (text, false);
}

} // namespace

WebLinkButton::WebLinkButton (const juce::String& text, const juce::String& address)
    : juce::HyperlinkButton (text, juce::URL (address))
{
}

// Replaces the hyperlink button's own opening of the address, so that these links go through
// DesktopServices.
void WebLinkButton::clicked()
{
    DesktopServices::openUrl (getURL());
}

AboutComponent::AboutComponent (bool labBuild)
    : visitUs ("Visit us", juce::String (WebPages::siteRoot)), likeUs ("Like us", juce::String (WebPages::socialPage))
{
    styleAboutText (version, juce::String ("Version ") + Veltrana3::applicationVersion + " (beta)", 22.0f);
    styleAboutText (build, juce::String (labBuild ? "Lab release" : "Release") + " build of " + getBuildDateText(), 15.0f);
    styleAboutText (framework, getFrameworkVersionText(), 15.0f);
    styleAboutText (commit, "Git commit: " + getBuildCommit(), 15.0f);
    for (auto* editor : { &version, &build, &framework, &commit })
        addAndMakeVisible (*editor);
    acknowledgement.setText ("Veltrana is built with free fonts and libraries; our thanks to their makers.",
                             juce::dontSendNotification);
    // The literal holds UTF-8 bytes beyond ASCII, which a juce::String must be told about; its
    // plain character constructor expects ASCII.
    rights.setText (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + "Veltrana Developers", juce::dontSendNotification);
    for (auto* label : { &acknowledgement, &rights })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (128, 128, 128));
        addAndMakeVisible (*label);
    }
    // The links stand left and right of the rights label, so opposite justifications push both
    // texts towards the middle.
    visitUs.setJustificationType (juce::Justification::centredRight);
    likeUs.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (visitUs);
    addAndMakeVisible (likeUs);
    logo = getProductLogo();
    acknowledgementPicture = getAcknowledgementPicture();
    // Runs resized(), which sets the picture areas that paint() uses and reads the version
    // editor's font, already set by then.
    setSize (700, 700);
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    // The picture is scaled to fit inside the area with its proportions kept, so an image of
    // another shape leaves a white margin.
    g.drawImageWithin (logo, (int) logoArea.getX(), (int) logoArea.getY(), (int) logoArea.getWidth(), (int) logoArea.getHeight(),
                       juce::RectanglePlacement::centred);
    g.drawImageWithin (acknowledgementPicture, (int) acknowledgementArea.getX(), (int) acknowledgementArea.getY(),
                       (int) acknowledgementArea.getWidth(), (int) acknowledgementArea.getHeight(),
                       juce::RectanglePlacement::centred);
}

void AboutComponent::resized()
{
    auto area = getLocalBounds().toFloat();
    area.removeFromTop (64.0f);
    const float logoWidth = 323.2f, logoHeight = 200.0f;
    // Takes a strip of the full width and centres the logo in it: on a page 700 wide it runs from
    // 188.4 to 511.6.
    logoArea = area.removeFromTop (logoHeight).withSizeKeepingCentre (logoWidth, logoHeight);
    area.removeFromTop (12.0f);
    // The rows from here on are cut in whole pixels. At the initial size they start at 276 and the
    // link row ends at 506, well within the height of 700.
    auto rows = area.toNearestInt();
    version.setBounds (rows.removeFromTop ((int) version.getFont().getHeight()));
    for (auto* editor : { &build, &framework, &commit })
    {
        rows.removeFromTop (4);
        editor->setBounds (rows.removeFromTop (24));
    }
    rows.removeFromTop (6);
    acknowledgementArea = rows.removeFromTop (32).toFloat();
    rows.removeFromTop (6);
    acknowledgement.setBounds (rows.removeFromTop (32).reduced (50, 0));
    rows.removeFromTop (24);
    auto linkRow = rows.removeFromTop (24);
    // Integer division leaves the remainder to the middle: a width of 700 gives the links 233 each
    // and the rights label 234.
    const int third = linkRow.getWidth() / 3;
    visitUs.setBounds (linkRow.removeFromLeft (third));
    likeUs.setBounds (linkRow.removeFromRight (third));
    rights.setBounds (linkRow);
}
