/*
 * Shows the state of the active document, the user and the assignment timer in the application's
 * top bar, and turns clicks into commands. The facts come from the TopBarHost: a caller reports
 * what changed through update(), which refreshes the controls that depend on it. Clicks arrive in
 * buttonClicked(), which mostly asks the host to act and leaves the controls to a later update().
 * Menus and the grade dialog answer after that method has returned, so their callbacks test a
 * shared alive flag before they use the bar.
 */
#include "app/AccountCommands.h"
#include "app/TopBar.h"

#include "app/ui/ButtonImages.h"
#include "analysis/GradeData.h"
#include "app/ui/Panels.h"
#include "document/ElementTrees.h"
#include "document/ViewBase.h"

#include <algorithm>

namespace
{
const juce::Colour topBarBackground (50, 62, 68);
const juce::Colour topBarLine (137, 137, 137);
const juce::Colour topBarLightBlue (128, 217, 255);
const juce::Colour gradeRed (255, 128, 128);
constexpr int topBarMaxSignInWidth = 136;

juce::Font gradeFont() { return juce::Font (22.0f); }

// A menu item drawn as the menu draws its items, with a tooltip that says what it does or why
// it cannot be chosen.
class TooltipMenuItem : public juce::PopupMenu::CustomComponent, public juce::SettableTooltipClient
{
public:
    TooltipMenuItem (juce::String itemText, bool enabled, const juce::String& tip)
        : juce::PopupMenu::CustomComponent (true), text (std::move (itemText)), active (enabled)
    {
        setTooltip (tip);
    }
    void getIdealSize (int& width, int& height) override
    {
        // The -1 sets no standard height, so the look and feel derives one from its menu font.
        getLookAndFeel().getIdealPopupMenuItemSize (text, false, -1, width, height);
    }
    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), false, active, isItemHighlighted(), false, false, text, {},
                                            nullptr, nullptr);
    }
    void mouseUp (const juce::MouseEvent& event) override
    {
        // A release outside the item after a drag, or on a disabled item, triggers nothing.
        if (active && getLocalBounds().contains (event.getPosition()))
            triggerMenuItem();
    }

private:
    juce::String text;
    bool active;
};

// Recolours a copy, because the icon given is shared and must stay as it is. The colour replaced
// is white, so other colours in an icon are kept. A null icon gives null.
std::unique_ptr<juce::Drawable> tinted (const juce::Drawable* icon, juce::Colour colour)
{
    if (icon == nullptr)
        return nullptr;
    auto copy = icon->createCopy();
    if (colour != juce::Colours::white)
        copy->replaceColour (juce::Colours::white, colour);
    return copy;
}
} // namespace

//==============================================================================
PlaybackServices& getPlaybackServices()
{
    // One set for the whole program. The TopBar constructor reads makeTransport from it, so a
    // transport maker has to be set before the bar is built.
    static PlaybackServices services;
    return services;
}

//==============================================================================
IconButton::IconButton (int buttonStyle) : style (buttonStyle)
{
    addAndMakeVisible (button);
    setStyle (buttonStyle);
}

// Style 1 shows the icon alone, 2 the text as an image, and 3 the icon with the text below it. The
// style also decides how the height is shared out, so resized() is called directly: the
// component's own size has not changed and nothing else would trigger the layout.
void IconButton::setStyle (int newStyle)
{
    style = newStyle;
    applyImage();
    resized();
    repaint();
}

// A style outside 1 to 3 leaves the inner button with the image it had.
void IconButton::applyImage()
{
    if (style == 1 || style == 3)
        button.setImages (icon);
    else if (style == 2)
        button.setImages (textImage.get());
}

void IconButton::setIcon (const juce::Drawable* drawable, juce::Colour colour)
{
    // Only the pointer is kept, so the drawable has to outlive this button or be replaced by
    // another call.
    icon = drawable;
    iconColour = colour;
    applyImage();
}

// Builds the image that style 2 shows. The other styles keep it ready, so that a later setStyle
// (2) has something to display.
void IconButton::setText (const juce::String& newText)
{
    text = newText;
    auto composite = std::make_unique<juce::DrawableComposite>();
    // The composite deletes its children when it is destroyed, so the plain new does not leak.
    auto* label = new juce::DrawableText();
    label->setText (text);
    label->setColour (iconColour);
    label->setFont (font, true);
    // A width of at least 1 keeps the box from collapsing when the text is empty, as the button
    // scales the image from this box.
    const float w = std::max (1.0f, font.getStringWidthFloat (text));
    const float h = font.getHeight();
    label->setBoundingBox (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, w, h)));
    label->setJustification (juce::Justification::centred);
    composite->addAndMakeVisible (label);
    composite->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, w, h));
    textImage = std::move (composite);
    // The inner button holds its own copy of the image, so in style 2 the new text appears only
    // once it is handed over again.
    applyImage();
    repaint();
}

const juce::Drawable* IconButton::getCurrentImage() const
{
    return style == 2 ? textImage.get() : icon;
}

void IconButton::setButtonEnabled (bool enabled)
{
    button.setEnabled (enabled);
    // The text of style 3 is painted by this component and dimmed when disabled, so it needs a
    // repaint besides the inner button's own.
    repaint();
}

// The strip under the icon, empty except in style 3. With a button 52 high and a font 14 high it
// starts at y 38. resized() subtracts the same rounded height, so icon and text meet without gap
// or overlap; the two have to change together.
juce::Rectangle<int> IconButton::getTextBand() const
{
    if (style != 3)
        return {};
    const int fh = juce::roundToInt (font.getHeight());
    return { 0, getHeight() - fh, getWidth(), fh };
}

void IconButton::resized()
{
    if (style == 3)
        button.setBounds (0, 0, getWidth(), getHeight() - juce::roundToInt (font.getHeight()));
    else
        button.setBounds (getLocalBounds());
}

void IconButton::paint (juce::Graphics& g)
{
    // In the other styles the inner button fills the whole area and draws everything.
    if (style != 3)
        return;
    g.setColour (button.isEnabled() ? juce::Colours::white : juce::Colours::white.withAlpha (0.4f));
    g.setFont (font);
    g.drawText (text, getTextBand(), juce::Justification::centred, true);
}

//==============================================================================
TopBar::DocumentControls::DocumentControls()
{
    makeButtonStateImages (closeButton, (float) buttonSize, juce::Colours::white);
    closeButton.setSize (buttonSize, buttonSize);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    makeChevronButtonImages (windowMenuButton, (float) buttonSize);
    windowMenuButton.setSize (buttonSize, buttonSize);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (windowMenuButton);
    // Comes last because it runs resized(), which places the children.
    setSize (360, 24);
}

// While an assignment is being timed, the document cannot be closed or another one picked from
// these controls.
void TopBar::DocumentControls::updateButtons (bool timerRunning)
{
    closeButton.setEnabled (! timerRunning);
    windowMenuButton.setEnabled (! timerRunning);
}

void TopBar::DocumentControls::addButtonListener (juce::Button::Listener* listener)
{
    closeButton.addListener (listener);
    windowMenuButton.addListener (listener);
}

void TopBar::DocumentControls::resized()
{
    // At the width of 360 the title spans x 21 to 339; the close button ends where it begins and
    // the window button starts where it ends.
    titleLabel.setBounds (21, 0, getWidth() - 42, 24);
    const int y = (getHeight() - buttonSize) / 2;
    closeButton.setBounds (titleLabel.getX() - buttonSize, y, buttonSize, buttonSize);
    windowMenuButton.setBounds (titleLabel.getRight(), y, buttonSize, buttonSize);
}

void TopBar::DocumentControls::paint (juce::Graphics& g)
{
    g.setColour (topBarLine);
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
TopBar::TopBar (TopBarHost& topBarHost) : host (topBarHost)
{
    struct Setup
    {
        IconButton& button;
        int icon;
        const char* text;
        const char* tip;
    };
    for (const auto& s : { Setup { contentButton, 1, "Content", "Show or hide the Assignment Browser." },
                           Setup { gradeButton, 2, "Grade", "Grade this assignment." },
                           Setup { timerButton, 20, "Timer", "Start the assignment timer." },
                           Setup { controlsButton, 3, "Controls", "Show or hide the control panel." } })
    {
        // The icon goes first: setText() draws its label in the colour that setIcon() stores.
        s.button.setIcon (host.getIcon (s.icon), juce::Colours::white);
        s.button.setText (s.text);
        s.button.getButton().setTooltip (s.tip);
        s.button.setSize (52, 52);
        s.button.addButtonListener (this);
        addAndMakeVisible (s.button);
    }
    const auto font = gradeFont();
    gradeLabel.setJustificationType (juce::Justification::centred);
    gradeLabel.setFont (font);
    gradeLabel.setColour (juce::Label::textColourId, gradeRed);
    // Room for a wide grade is reserved once, so that the timer to its right does not move when
    // the grade changes.
    gradeLabel.setSize (juce::roundToInt (font.getStringWidthFloat ("B+ 100%")), 52);
    addAndMakeVisible (gradeLabel);
    timerLabel.setJustificationType (juce::Justification::centred);
    timerLabel.setFont (font);
    timerLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    timerLabel.setSize (juce::roundToInt (font.getStringWidthFloat ("00:00 ")), gradeLabel.getHeight());
    addAndMakeVisible (timerLabel);
    documentControls.addButtonListener (this);
    addAndMakeVisible (documentControls);

    // The transport is optional: without a maker, or when it returns no component, the bar has
    // none, and later code tests the pointer for null.
    if (auto& make = getPlaybackServices().makeTransport)
    {
        auto parts = make();
        transport = std::move (parts.component);
        transportState = parts.state;
        if (transport != nullptr)
        {
            transport->setEnabled (false);
            transport->setSize (250, 40);
            addAndMakeVisible (*transport);
            if (auto* midi = host.getMidiManager())
                midi->setTransportState (transportState);
        }
    }

    signInButton.setTooltip ("Sign in to the Veltrana Cloud.");
    signInButton.changeWidthToFitText (documentControls.getHeight());
    signInButton.addListener (this);
    addAndMakeVisible (signInButton);
    setRoleImages (teacherButton, 21);
    teacherButton.setTooltip ("Switch to teacher role to edit and create assignments.");
    setRoleImages (studentButton, 23);
    studentButton.setTooltip ("Switch to student role to test assignments.");
    for (auto* b : { &teacherButton, &studentButton })
    {
        // Clicking has to toggle the state because buttonClicked() reads it to learn which button
        // was turned on. The shared group number turns the other one off.
        b->setClickingTogglesState (true);
        b->setRadioGroupId (1);
        b->setSize (24, 24);
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    const juce::Colour red (255, 0, 0);
    auto normal = tinted (host.getIcon (22), red);
    auto pressed = tinted (host.getIcon (22), red.darker (0.25f));
    // The button copies the images, so the local drawables may go at the end of the constructor.
    uploadAlertButton.setImages (normal.get(), nullptr, pressed.get());
    uploadAlertButton.setEdgeIndent (5);
    uploadAlertButton.setSize (24, 21);
    uploadAlertButton.setTooltip ("Document uploading failed.");
    uploadAlertButton.addListener (this);
    addAndMakeVisible (uploadAlertButton);
    // Runs resized(), which lays out the row from the children's own sizes, so it follows all the
    // setSize() calls above.
    setSize (400, height);
}

// The alive flag is cleared first, so that a late menu or dialog answer does nothing. The MIDI
// manager then lets go of the transport state and silences its notes before the transport is
// destroyed; otherwise it would be left with the state of a component that is gone.
TopBar::~TopBar()
{
    *alive = false;
    if (transport != nullptr)
        if (auto* midi = host.getMidiManager())
        {
            midi->resetTransportState();
            midi->allSoundOff();
        }
    transport.reset();
}

// The last image is shown while the button is toggled on, so light blue marks the current role.
// The null places are for mouse over, pressed and disabled, which fall back to the normal image.
void TopBar::setRoleImages (juce::DrawableButton& button, int iconId)
{
    auto normal = tinted (host.getIcon (iconId), juce::Colours::white);
    auto on = tinted (host.getIcon (iconId), topBarLightBlue);
    button.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
}

void TopBar::resized()
{
    // The lower row sits 60 above the bottom edge, which leaves 8 under buttons 52 high. From the
    // left, the Content button covers x 8 to 60, and the Grade button 72 to 124 with its label
    // directly after it.
    const int w = getWidth(), h = getHeight(), y0 = h - 60;
    contentButton.setTopLeftPosition (8, y0);
    gradeButton.setTopLeftPosition (contentButton.getRight() + 12, y0);
    gradeLabel.setTopLeftPosition (gradeButton.getRight(), y0);
    timerButton.setTopLeftPosition (gradeLabel.getRight() + 12, y0);
    timerLabel.setTopLeftPosition (timerButton.getRight(), y0);
    controlsButton.setTopLeftPosition (w - 8 - controlsButton.getWidth(), y0);
    documentControls.setTopLeftPosition ((w - documentControls.getWidth()) / 2, 8);
    const int below = documentControls.getBottom();
    // Centred in the space left under the document controls: these end at y 32, so in a bar 100
    // high the transport's centre is at y 66.
    if (transport != nullptr)
        transport->setCentrePosition (w / 2, below + (h - below) / 2);
    const int y = documentControls.getY();
    // Placed from the right edge inwards, each button by the one before it, so a change in the
    // sign-in button's width moves both role buttons.
    signInButton.setTopLeftPosition (w - 8 - signInButton.getWidth(), y);
    teacherButton.setTopLeftPosition (signInButton.getX() - 4 - teacherButton.getWidth(), y);
    studentButton.setTopLeftPosition (teacherButton.getX() - 4 - studentButton.getWidth(), y);
    uploadAlertButton.setCentrePosition (documentControls.getRight() + 20,
                                         (documentControls.getY() + documentControls.getBottom()) / 2 + 2);
}

void TopBar::paint (juce::Graphics& g)
{
    g.fillAll (topBarBackground);
    g.setColour (topBarLine);
    g.drawLine (0.0f, (float) getHeight(), (float) getWidth(), (float) getHeight());
}

//==============================================================================
juce::String TopBar::formatTime (int seconds)
{
    // Zero and negative times show as dashes. Minutes are not carried into hours: 125 seconds
    // gives "02:05" and 3600 gives "60:00".
    if (seconds <= 0)
        return "--:--";
    return juce::String::formatted ("%02d:%02d", seconds / 60, seconds % 60);
}

void TopBar::updateTimer (int seconds)
{
    timerLabel.setText (formatTime (seconds), juce::dontSendNotification);
}

// Works in three stages: the title for the two changes that affect it, then the controls tied to
// one kind of change, several of which return at once, and last a shared refresh of the grade,
// timer and window controls. A new kind of change without a case of its own gets that shared
// refresh.
void TopBar::update (TopBarChange change)
{
    if (change == TopBarChange::activeView || change == TopBarChange::documentTitle)
    {
        juce::String title;
        auto* view = host.getActiveView();
        if (view != nullptr)
        {
            title = view->getViewName();
            if (title.isNotEmpty())
            {
                const auto facts = host.getDocumentFacts (*view);
                if (facts.exists && facts.modified)
                    title << " *";
            }
        }
        documentControls.titleLabel.setText (title, juce::dontSendNotification);
        documentControls.setEnabled (view != nullptr);
        // A new title affects nothing else, whereas a new active view goes on to the shared
        // refresh.
        if (change == TopBarChange::documentTitle)
            return;
    }
    switch (change)
    {
        case TopBarChange::iconStyle: updateIconButtonStyle(); return;
        case TopBarChange::assignmentPanel: updateContentButton(); return;
        case TopBarChange::uploadQueue: updateUploadAlert(); return;
        case TopBarChange::role:
            updateControlsButton();
            updateRoleButtons();
            break;
        case TopBarChange::editPanel: updateControlsButton(); break;
        default: break;
    }
    updateDocumentControls();
    if (change == TopBarChange::signIn || change == TopBarChange::assignmentTimer)
        updateSignInButton (change);
    updateTimerButton();
    // Asked after updateTimerButton(), because that call may stop the timer of a graded document.
    // With an answer from before it, the close and window buttons would stay locked although the
    // timer had ended.
    auto* view = host.getActiveView();
    documentControls.updateButtons (view != nullptr && view->isAssignmentTimerRunning());
}

// setStyle() puts the plain icon back on the button, so the calls that choose images by state have
// to come after it. In the other order, a panel that is open would lose its highlighted button.
void TopBar::updateIconButtonStyle()
{
    const int style = host.getIconButtonStyle();
    contentButton.setStyle (style);
    updateContentButton();
    gradeButton.setStyle (style);
    updateDocumentControls();
    timerButton.setStyle (style);
    updateTimerButton();
    controlsButton.setStyle (style);
    updateControlsButton();
}

void TopBar::updateContentButton()
{
    // Normal and pressed images, light blue while the browser is shown.
    if (auto* icon = host.getIcon (1); icon != nullptr && contentButton.getStyle() != 2)
        setIconButtonImages (contentButton.getButton(), *icon, host.isAssignmentPanelVisible());
}

void TopBar::updateControlsButton()
{
    // A button in style 2 is left out, since setting icon images would replace its text.
    if (auto* icon = host.getIcon (3); icon != nullptr && controlsButton.getStyle() != 2)
        setIconButtonImages (controlsButton.getButton(), *icon, host.isEditPanelVisible());
    const bool show = ! UserData::isStudent (host.getUserData());
    controlsButton.setButtonEnabled (show);
    controlsButton.setVisible (show);
}

void TopBar::updateRoleButtons()
{
    const auto user = host.getUserData();
    const int role = UserData::getUserRole (user);
    // The pair is offered only with permissions of 4 or more and one of these three roles. Role 1
    // lights the student button, 4 and 8 the teacher button. No notification is sent, because
    // buttonClicked() would take the change for a choice by the user and overwrite a role of 8
    // with 4.
    if (UserData::getPermissions (user) >= 4 && (role == 1 || role == 4 || role == 8))
    {
        for (auto* b : { &teacherButton, &studentButton })
        {
            b->setEnabled (true);
            b->setVisible (true);
        }
        (role == 1 ? studentButton : teacherButton).setToggleState (true, juce::dontSendNotification);
        (role == 1 ? teacherButton : studentButton).setToggleState (false, juce::dontSendNotification);
        return;
    }
    for (auto* b : { &teacherButton, &studentButton })
    {
        b->setToggleState (false, juce::dontSendNotification);
        b->setEnabled (false);
        b->setVisible (false);
    }
}

void TopBar::updateSignInButton (TopBarChange change)
{
    if (change == TopBarChange::signIn)
    {
        juce::String text = "Sign In";
        auto colour = juce::Colours::white;
        if (host.isSignedIn())
        {
            const auto user = host.getUserData();
            text = user.getProperty ("firstName").toString() + " " + user.getProperty ("lastName").toString();
            colour = topBarLightBlue;
        }
        signInButton.setButtonText (text);
        signInButton.setColour (juce::TextButton::textColourOffId, colour);
        signInButton.setColour (juce::TextButton::textColourOnId, colour);
        signInButton.changeWidthToFitText (documentControls.getHeight());
        // Fitting the text may give any width; the limit of 136 keeps a long name from pushing the
        // role buttons towards the document controls.
        signInButton.setSize (std::min (signInButton.getWidth(), topBarMaxSignInWidth), signInButton.getHeight());
        // The button is anchored at its right edge, so a new width has to move its left edge and
        // the role buttons beside it.
        resized();
    }
    else if (change == TopBarChange::assignmentTimer)
    {
        // Signing in or out is held back as long as the views do not all allow quitting.
        signInButton.setEnabled (host.allViewsAllowQuit());
    }
}

void TopBar::updateUploadAlert()
{
    uploadAlertButton.setVisible (host.hasQueuedUploads());
}

void TopBar::updateTimerButton()
{
    auto* view = host.getActiveView();
    if (view == nullptr || ! view->hasAssignmentTimer())
    {
        timerButton.setVisible (false);
        timerLabel.setVisible (false);
        return;
    }
    // More than a refresh: a document that already has a grade report gets its running timer
    // stopped here, before the button and the time are read from the view below.
    if (host.getDocumentFacts (*view).gradeReport.isValid() && view->isAssignmentTimerRunning())
        view->stopAssignmentTimer();
    // The start button goes once the timer is finished, while the label stays to show the time.
    timerButton.setVisible (view->isAssignmentTimerUnfinished());
    if (auto* icon = host.getIcon (20); icon != nullptr && timerButton.getStyle() != 2)
        setWarningIconButtonImages (timerButton.getButton(), *icon, false);
    updateTimer (view->getAssignmentTimeLeft());
    timerLabel.setVisible (true);
}

// The grade button and label appear only when a student has an assignment of a kind above 0 in
// front. Other cases, including no view and a view without a document, reach the end, where both
// are hidden and the old grade is cleared.
void TopBar::updateDocumentControls()
{
    auto* view = host.getActiveView();
    if (view != nullptr)
    {
        const auto facts = host.getDocumentFacts (*view);
        if (facts.exists && facts.assignmentKind > 0 && UserData::isStudent (host.getUserData()))
        {
            gradeButton.setVisible (true);
            gradeLabel.setVisible (true);
            juce::String grade;
            // A report with 85 percent and the letter B gives "85% B". Without a letter the space
            // after the percent sign is left over, hence the trim.
            if (facts.gradeReport.isValid())
            {
                grade << (int) facts.gradeReport.getProperty (GradeKeys::percentCorrect) << "% "
                      << facts.gradeReport.getProperty (GradeKeys::letterGrade).toString();
                grade = grade.trimEnd();
            }
            gradeLabel.setText (grade, juce::dontSendNotification);
            // Grading is open only once: a report disables the button, and so does a cover sheet
            // that is still up.
            gradeButton.setButtonEnabled (! facts.gradeReport.isValid() && host.getCoverSheet() == nullptr);
            return;
        }
    }
    gradeButton.setButtonEnabled (false);
    gradeButton.setVisible (false);
    gradeLabel.setText ({}, juce::dontSendNotification);
    gradeLabel.setVisible (false);
}

// Has the effect of a click: the synchronous notification runs buttonClicked() before this
// returns. A button that is already on does not change and so reports nothing.
void TopBar::pressRoleButton (bool teacher)
{
    (teacher ? teacherButton : studentButton).setToggleState (true, juce::sendNotificationSync);
}

//==============================================================================
juce::PopupMenu TopBar::makeWindowMenu()
{
    juce::PopupMenu menu;
    // The list and the menu are filled in the same loop, so item n stands for entry n - 1.
    // Numbering starts at 1 because a menu answers 0 when it is dismissed.
    listedViews.clear();
    int id = 1;
    for (auto* view : host.getViews())
    {
        // The component is stored beside the view so that windowMenuChosen() can recognise the
        // view again.
        listedViews.emplace_back (view, view->getComponent());
        menu.addItem (id++, view->getViewName(), true, view == host.getActiveView());
    }
    return menu;
}

void TopBar::windowMenuChosen (int result)
{
    if (result < 1 || result > (int) listedViews.size())
        return;
    auto [view, component] = listedViews[(size_t) result - 1];
    // A view may have closed while the menu was open, so its pointer is first looked for among the
    // open views and used only when found. A new view could have the same address; comparing its
    // component with the stored one tells the two apart.
    const auto open = host.getViews();
    if (component != nullptr && std::find (open.begin(), open.end(), view) != open.end()
        && view->getComponent() == component.getComponent())
        host.bringToFront (*view);
}

// Gives an empty string unless the address is plain, and callers take that as having no address.
// Surrounding spaces are refused, not trimmed away. There must be one @ with something before it,
// and a dot after it that does not end the address. The limited character set leaves out signs
// such as ? and &, which have a meaning of their own in a link.
juce::String TopBar::makeMailLink (const juce::String& address, const juce::String& subject)
{
    const auto trimmed = address.trim();
    const bool plain = trimmed.isNotEmpty() && trimmed == address
                       && trimmed.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_+@")
                       && trimmed.indexOfChar ('@') > 0 && trimmed.indexOfChar ('@') == trimmed.lastIndexOfChar ('@')
                       && trimmed.fromFirstOccurrenceOf ("@", false, false).contains (".")
                       && ! trimmed.endsWithChar ('.');
    if (! plain)
        return {};
    // Escaping keeps the subject in one piece: "Unit 2 & 3" becomes "Unit%202%20%26%203", where a
    // bare & would start another field.
    return "mailto:" + trimmed + "?subject=" + juce::URL::addEscapeChars (subject, false);
}

// The item numbers are the ones accountMenuChosen() switches on, so the two methods have to change
// together.
juce::PopupMenu TopBar::makeAccountMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Veltrana Homepage");
    menu.addItem (2, "Veltrana Facebook");
    menu.addSeparator();
    // Only for a course whose record holds a teacher's address.
    const int course = host.getSelectedCourseIndex();
    juce::PopupMenu::Item mail ("Email Teacher");
    mail.itemID = 3;
    // Uses the same test that builds the link when the item is chosen; the subject does not affect
    // the result and is left empty.
    mail.isEnabled = course >= 0 && makeMailLink (host.getCourse (course).getProperty ("mail").toString(), {}).isNotEmpty();
    // The item holds its component by a counted reference, which takes care of deleting it. The
    // component receives the enabled state separately because it draws itself and handles its own
    // clicks.
    mail.customComponent = new TooltipMenuItem (mail.text, mail.isEnabled,
                                                mail.isEnabled ? emailTeacherTip
                                                : course < 0  ? noCourseTip
                                                              : noTeacherAddressTip);
    menu.addItem (std::move (mail));
    menu.addItem (4, "Email Qorvex Software");
    menu.addSeparator();
    menu.addItem (21, "Sign Out");
    return menu;
}

// The course index is the one from when the menu opened, so a selection that changes meanwhile
// does not redirect the mail to another teacher.
void TopBar::accountMenuChosen (int result, int courseIndex)
{
    juce::String link;
    switch (result)
    {
        case 1: link = WebPages::siteRoot; break;
        case 2: link = WebPages::socialPage; break;
        case 3:
            if (courseIndex >= 0)
            {
                const auto course = host.getCourse (courseIndex);
                link = makeMailLink (course.getProperty ("mail").toString(), course.getProperty ("title").toString());
            }
            break;
        case 4: link = makeMailLink (WebPages::supportMail, "Veltrana"); break;
        case 21: host.invokeCommand (makeCommandId (Commands::signOut, 0)); return;
        default: break;
    }
    // Empty after a dismissed menu, for a missing course and for an address that makeMailLink()
    // refused; nothing is opened then.
    if (link.isNotEmpty())
        host.openUrl (juce::URL (link));
}

void TopBar::gradeIfConfirmed (int result)
{
    // Here 0 is the confirming answer, unlike in the menus, where it means that nothing was
    // chosen.
    if (result == 0)
        host.invokeCommand (makeCommandId (Commands::gradeDocument, 0));
}

void TopBar::buttonClicked (juce::Button* button)
{
    if (button == &contentButton.getButton())
    {
        // The assignment browser is for signed-in users; for others the same button starts the
        // sign-in.
        if (host.isSignedIn())
            host.invokeCommand (makeCommandId (host.isAssignmentPanelVisible() ? Commands::hideAssignmentPanel : Commands::showAssignmentPanel, 0));
        else
            host.invokeCommand (makeCommandId (Commands::signIn, 0));
    }
    else if (button == &gradeButton.getButton())
    {
        AlertDialogRecord record ("Grade Document", "Really grade and upload this document?", "Cancel", "Grade");
        // The lambda captures a plain pointer to the bar, which may be destroyed while the dialog
        // is open. The weak pointer does not keep the flag alive, so a failed lock also means that
        // the bar is gone.
        auto weak = std::weak_ptr<bool> (alive);
        record.modalCallback.reset (juce::ModalCallbackFunction::create ([this, weak] (int result)
        {
            // The last button ("Grade") answers 0.
            if (auto flag = weak.lock(); flag != nullptr && *flag)
                gradeIfConfirmed (result);
        }));
        host.showDialog (std::make_unique<AlertDialog> (std::move (record)));
    }
    else if (button == &timerButton.getButton())
    {
        // The view is asked again at the click, since the button shows the state of the last
        // update().
        if (auto* view = host.getActiveView(); view != nullptr && view->canStartAssignmentTimer())
            view->startAssignmentTimer();
    }
    else if (button == &controlsButton.getButton())
        host.invokeCommand (makeCommandId (host.isEditPanelVisible() ? Commands::hideEditPanel : Commands::showEditPanel, 0));
    else if (button == &documentControls.closeButton)
        host.invokeCommand (makeCommandId (Commands::closeDocumentOrView, 0));
    else if (button == &documentControls.windowMenuButton)
    {
        auto weak = std::weak_ptr<bool> (alive);
        makeWindowMenu().showMenuAsync (juce::PopupMenu::Options()
                                            .withTargetComponent (&documentControls.titleLabel)
                                            .withMinimumWidth (documentControls.titleLabel.getWidth()),
                                        [this, weak] (int result)
                                        {
                                            if (auto flag = weak.lock(); flag != nullptr && *flag)
                                                windowMenuChosen (result);
                                            // Stands outside the test because it uses no member of
                                            // the bar, and so runs even when the bar is gone.
                                            juce::PopupMenu::dismissAllActiveMenus();
                                        });
    }
    else if (button == &signInButton)
    {
        if (! host.isSignedIn())
            host.invokeCommand (makeCommandId (Commands::signIn, 0));
        else
        {
            // Read before the menu opens and handed to the callback, so that the choice applies to
            // the course the menu was built for.
            const int course = host.getSelectedCourseIndex();
            auto weak = std::weak_ptr<bool> (alive);
            makeAccountMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&signInButton),
                                             [this, weak, course] (int result)
                                             {
                                                 if (auto flag = weak.lock(); flag != nullptr && *flag)
                                                     accountMenuChosen (result, course);
                                                 juce::PopupMenu::dismissAllActiveMenus();
                                             });
        }
    }
    else if (button == &teacherButton || button == &studentButton)
    {
        // The button of the pair that the radio group turns off reports too.
        if (! button->getToggleState())
            return;
        // Teacher is stored as 4 and student as 1. A user who came with role 8 and switches to
        // student and back therefore ends with 4.
        host.setUserRole (button == &teacherButton ? 4 : 1);
        // Has the command manager look at its commands again, as which of them are available can
        // depend on the role.
        host.commandStatesChanged();
    }
    else if (button == &uploadAlertButton)
        host.invokeCommand (makeCommandId (Commands::uploadDocuments, 0));
}
