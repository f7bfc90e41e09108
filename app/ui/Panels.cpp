/*
 * Implements the shell's panels and the helpers that style and place their controls. Floating
 * panels and dialogs do not remove themselves: they look up the enclosing DialogHost and ask it
 * to. A dialog's Scroller listens to the dialog and its parent and shifts the dialog when it is
 * taller than the window. An alert takes its height from the wrapped lines of its message, and
 * that label scrolls when the window allows less. The last function gathers analysis tokens from
 * the music graph.
 */
#include "app/ui/Panels.h"

#include "analysis/graph/AnalysisToken.h"
#include "app/ui/ButtonImages.h"
#include "app/ui/Pictures.h"
#include "app/ui/ShellColours.h"
#include "document/DocumentManager.h"
#include "music/graph/MusicGraph.h"
#include "music/graph/MusicNodes.h"

//==============================================================================
Panel::Panel (const juce::Identifier& name_, int placement_) : name (name_), placement (placement_) {}

void Panel::setShown (bool shouldBeShown)
{
    if (shown == shouldBeShown)
        return;
    // Set before the hook runs, so a call with the same value from inside the hook returns at the
    // test above.
    shown = shouldBeShown;
    shownChanged (shouldBeShown);
}

//==============================================================================
ControlPanel::ControlPanel (const juce::Identifier& name_, EditPanel* owner_)
    : Panel (name_, panelPlacement::hosted), owner (owner_)
{
    setMouseClickGrabsKeyboardFocus (false);
}

juce::Rectangle<int> ControlPanel::getContentBounds() const { return getLocalBounds().reduced (8, 0); }

//==============================================================================
ContextualPanel::ContextualPanel (const juce::Identifier& name_, juce::Component* owner_)
    : Panel (name_, panelPlacement::hosted), owner (owner_)
{
}

// The default ignores the width on offer and keeps the current height.
int ContextualPanel::getPreferredHeight (int) { return getHeight(); }

void ContextualPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.333f));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 10.0f);
}

//==============================================================================
TabbedControlPanel::TabbedControlPanel (const juce::Identifier& name_, EditPanel* owner_)
    : ControlPanel (name_, owner_)
{
    setColour (juce::TabbedComponent::outlineColourId, juce::Colours::silver);
    addAndMakeVisible (tabs);
    const auto grey = juce::Colours::lightgrey;
    // Dims the tab text against the white front tab: lightgrey's 211 per channel becomes about
    // 183.
    const float factor = 1.0f / 1.15f;
    tabs.getTabbedButtonBar().setColour (juce::TabbedButtonBar::tabTextColourId,
                                         juce::Colour::fromFloatRGBA (grey.getFloatRed() * factor, grey.getFloatGreen() * factor,
                                                                      grey.getFloatBlue() * factor, 1.0f));
    tabs.getTabbedButtonBar().setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colours::white);
}

// The tab component takes just the top 32 pixels; the space below is left to the derived panel.
void TabbedControlPanel::resized() { tabs.setBounds (getLocalBounds().removeFromTop (32)); }

//==============================================================================
FloatingPanel::FloatingPanel (const juce::Identifier& name_, std::unique_ptr<juce::Component> content_)
    : Panel (name_, panelPlacement::hosted), content (std::move (content_))
{
    setName (name_.toString());
    if (content != nullptr)
    {
        // Clicks on the content's bare area fall through to this panel and drag it, while the
        // controls inside still get theirs.
        content->setInterceptsMouseClicks (false, true);
        addAndMakeVisible (*content);
    }
    makeButtonStateImages (closeButton, 16.0f, juce::Colours::white);
    addAndMakeVisible (closeButton);
    closeButton.addListener (this);
    removeMouseListener (this);
    // Listening to nested children as well lets a drag begin on, say, a label inside the content.
    addMouseListener (this, true);
    // Needs the content and the close button in place, since the size change lays both out.
    fitToContent();
    setVisible (true);
    setAlwaysOnTop (true);
}

FloatingPanel::~FloatingPanel()
{
    removeMouseListener (this);
    closeButton.removeListener (this);
}

void FloatingPanel::fitToContent()
{
    const int w = content != nullptr ? content->getWidth() : 0;
    const int h = content != nullptr ? content->getHeight() : 0;
    // Content of 200 by 100 gives 248 by 140. The margin of 20 above the content is just enough
    // for the close button, which ends at 4 + 16 = 20.
    setSize (w + 48, h + 40);
}

void FloatingPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
    g.setColour (panelOutlineColour);
    g.drawRect (getLocalBounds().toFloat(), 0.5f);
}

void FloatingPanel::resized()
{
    if (content != nullptr)
        content->setTopLeftPosition ((getWidth() - content->getWidth()) / 2, (getHeight() - content->getHeight()) / 2);
    closeButton.setBounds (4, 4, 16, 16);
}

void FloatingPanel::mouseDown (const juce::MouseEvent&)
{
    toFront (true);
    // Drag distances count from the press, so the position at that moment is kept and nothing
    // accumulates between drag events.
    dragStartX = getX();
    dragStartY = getY();
}

bool FloatingPanel::isInteractiveComponent (const juce::Component* component)
{
    // A drag that starts on one of these works the control and must not move the panel. The
    // component itself is tested, not its parents.
    return dynamic_cast<const juce::Button*> (component) != nullptr
        || dynamic_cast<const juce::TextEditor*> (component) != nullptr
        || dynamic_cast<const juce::Slider*> (component) != nullptr
        || dynamic_cast<const juce::ListBox*> (component) != nullptr
        || dynamic_cast<const juce::TableHeaderComponent*> (component) != nullptr
        || dynamic_cast<const juce::ScrollBar*> (component) != nullptr;
}

namespace
{
// The coordinate kept inside the parent's extent; a panel larger than the parent stays at
// 0, so that its close button remains within reach.
int keepInside (int wanted, int size, int parentSize)
{
    // With a parent 1000 wide, a panel of 300 wanted at 900 is put at 700; one of 1200 would get
    // -200, which the next step raises to 0.
    if (wanted + size > parentSize)
        wanted = parentSize - size;
    return std::max (0, wanted);
}
} // namespace

void FloatingPanel::mouseDrag (const juce::MouseEvent& event)
{
    if (isInteractiveComponent (event.eventComponent))
        return;
    int x = dragStartX + event.getDistanceFromDragStartX();
    int y = dragStartY + event.getDistanceFromDragStartY();
    if (auto* parent = getParentComponent())
    {
        x = keepInside (x, getWidth(), parent->getWidth());
        y = keepInside (y, getHeight(), parent->getHeight());
    }
    setTopLeftPosition (x, y);
}

void FloatingPanel::buttonClicked (juce::Button* button)
{
    // This panel listens to the presses of its close button; another button's click is ignored.
    if (button == &closeButton)
        closePanel();
}

void FloatingPanel::closePanel()
{
    // Outside a host nothing happens. The host may destroy the panel, so nothing here may touch it
    // after the call.
    if (auto* host = findParentComponentOfClass<DialogHost>())
        host->removeFloatingPanel (this);
}

//==============================================================================
// Keeps a dialog that is taller than its window scrollable. It follows the dialog (its size,
// its position when a slide puts it in place, its parent) and the parent (its size); only a
// dialog that is shown (slid in) is scrolled, so slides in and out are left as they are.
class Dialog::Scroller : private juce::ComponentListener, private juce::ScrollBar::Listener
{
public:
    explicit Scroller (Dialog& d) : dialog (d)
    {
        bar.setAutoHide (false);
        bar.addListener (this);
        dialog.addChildComponent (bar);
        // The parent is not watched yet; that starts when the dialog is added to one and its
        // hierarchy change arrives.
        dialog.addComponentListener (this);
    }

    ~Scroller() override
    {
        // Leaves the parent's listener list, since the parent can outlive the dialog.
        watch (nullptr);
        dialog.removeComponentListener (this);
        bar.removeListener (this);
    }

    void scrollTo (int distance)
    {
        // Any distance may be passed in; update brings it into range.
        scrolled = distance;
        update();
    }

    // Places the dialog and its scroll bar for the window's height and the distance scrolled.
    void update()
    {
        auto* parent = dialog.getParentComponent();
        if (parent == nullptr || ! dialog.isShown())
            return;
        const int visible = parent->getHeight();
        const int full = dialog.getHeight();
        if (visible <= 0 || full <= visible)
        {
            // The dialog moves back to 0 only if it had been scrolling, so one that fits keeps the
            // position it was given.
            scrolled = 0;
            if (bar.isVisible())
            {
                // Hidden before the move, because the move calls update again, which then finds
                // nothing left to do.
                bar.setVisible (false);
                dialog.setTopLeftPosition (dialog.getX(), 0);
            }
            return;
        }
        // A dialog of 900 in a window of 600 can scroll from 0 to 300.
        scrolled = juce::jlimit (0, full - visible, scrolled);
        // No notification, or the bar would report back through scrollBarMoved while it is being
        // set up.
        bar.setRangeLimits (0.0, double (full), juce::dontSendNotification);
        bar.setCurrentRange (double (scrolled), double (visible), juce::dontSendNotification);
        bar.setSingleStepSize (24.0);
        // The bar is a child of the dialog and moves up with it; placing it at the scrolled
        // distance cancels that. Scrolled by 120, the dialog is at -120 and the bar at 120, so the
        // bar stays at the window's top.
        bar.setBounds (dialog.getWidth() - barWidth, scrolled, barWidth, visible);
        bar.setVisible (true);
        bar.toFront (false);
        // Moving the dialog calls update again through the listener; this test ends that round
        // once the position is right.
        if (dialog.getY() != -scrolled)
            dialog.setTopLeftPosition (dialog.getX(), -scrolled);
    }

    static constexpr int barWidth = 12;
    juce::ScrollBar bar { true };
    int scrolled = 0;

private:
    void watch (juce::Component* parent)
    {
        // The safe pointer is null if the old parent has been destroyed, so no dead component is
        // called.
        if (auto* old = watched.getComponent())
            old->removeComponentListener (this);
        watched = parent;
        if (parent != nullptr)
            parent->addComponentListener (this);
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override { update(); }
    void componentParentHierarchyChanged (juce::Component& component) override
    {
        // The parent reports its own hierarchy changes here as well, and those do not alter whom
        // to watch.
        if (&component != &dialog)
            return;
        if (dialog.getParentComponent() != watched.getComponent())
            watch (dialog.getParentComponent());
        update();
    }
    // Moving the bar by mouse or wheel arrives here, and the dialog follows.
    void scrollBarMoved (juce::ScrollBar*, double start) override { scrollTo (juce::roundToInt (start)); }

    Dialog& dialog;
    juce::Component::SafePointer<juce::Component> watched;
};

Dialog::Dialog (const juce::Identifier& name_, bool modal_, std::unique_ptr<juce::ModalComponentManager::Callback> modalCallback_)
    : Panel (name_, panelPlacement::top), modal (modal_), modalCallback (std::move (modalCallback_)),
      scroller (std::make_unique<Scroller> (*this))
{
}

// Defined here because the owned Scroller must be a complete type where it is destroyed.
Dialog::~Dialog() = default;

bool Dialog::isScrolling() const noexcept { return scroller->bar.isVisible(); }

juce::ScrollBar& Dialog::getScrollBar() noexcept { return scroller->bar; }

int Dialog::getScrolledDistance() const noexcept { return isScrolling() ? scroller->scrolled : 0; }

void Dialog::scrollToShow (juce::Rectangle<int> area)
{
    auto* parent = getParentComponent();
    if (! isScrolling() || parent == nullptr)
        return;
    constexpr int margin = 8;
    // The area is in the dialog's coordinates. In a window of 600 not yet scrolled, an area from
    // 650 to 680 gives 680 + 8 - 600 = 88.
    int distance = scroller->scrolled;
    if (area.getBottom() + margin > distance + parent->getHeight())
        distance = area.getBottom() + margin - parent->getHeight();
    // Tested after the bottom, so the top edge wins when the area is taller than the window. A
    // negative result is clamped by scrollTo.
    if (area.getY() - margin < distance)
        distance = area.getY() - margin;
    scroller->scrollTo (distance);
}

void Dialog::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // The bar turns the wheel movement into a new range, which comes back through scrollBarMoved.
    if (isScrolling())
        scroller->bar.mouseWheelMove (event.getEventRelativeTo (&scroller->bar), wheel);
    else
        Panel::mouseWheelMove (event, wheel);
}

void Dialog::focusOfChildComponentChanged (FocusChangeType)
{
    // A control that takes the keyboard (by Tab, say) comes into sight.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus on the dialog itself, on the bar or outside the dialog gives nothing to bring into
    // view.
    if (focused != nullptr && focused != this && focused != &scroller->bar && isParentOf (focused))
        scrollToShow (getLocalArea (focused, focused->getLocalBounds()));
}

void Dialog::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
    g.setColour (panelOutlineColour);
    g.drawRect (getLocalBounds().toFloat(), 0.5f);
}

juce::Rectangle<int> Dialog::getContentBounds() const { return getLocalBounds().reduced (16, 0); }

void Dialog::invokeCallback()
{
    if (callback)
        callback();
}

void Dialog::close()
{
    // The host may destroy the dialog, so callers do this last.
    if (auto* host = findParentComponentOfClass<DialogHost>())
        host->closeDialog (this);
}

//==============================================================================
AlertMessageLabel::AlertMessageLabel()
{
    // Whether the bar is visible tells the other methods that the text overflows, so the bar must
    // not hide by itself; resized decides.
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
}

AlertMessageLabel::~AlertMessageLabel() { scrollBar.removeListener (this); }

juce::StringArray AlertMessageLabel::wrapLines (const juce::String& text, const juce::Font& font, float width)
{
    const auto fits = [&font, width] (const juce::String& line) { return font.getStringWidthFloat (line) <= width; };
    juce::StringArray paragraphs, lines;
    // Trailing blank lines are dropped, as they would add height and push the centred text
    // upwards.
    paragraphs.addLines (text.trimEnd());
    for (const auto& paragraph : paragraphs)
    {
        juce::String line;
        bool lineStarted = false;
        // Words are added for as long as the line fits. A blank paragraph has no words and ends as
        // one empty line, which keeps the gap between paragraphs.
        for (auto word : juce::StringArray::fromTokens (paragraph, " \t", ""))
        {
            if (lineStarted && fits (line + " " + word))
            {
                line << " " << word;
                continue;
            }
            if (lineStarted)
                lines.add (line);
            // A word wider than the line is broken: after the last punctuation that fits, or
            // after the last character that fits (at least one per line).
            while (! fits (word) && word.length() > 1)
            {
                // Starting at one character makes each pass shorten the word even when nothing
                // fits, so the loop ends.
                int length = 1;
                while (length < word.length() && fits (word.substring (0, length + 1)))
                    ++length;
                // Only the second half of the fitting part is searched, to avoid very short lines.
                // If 10 characters fit, lengths 10 down to 6 are tried; a slash as eighth
                // character puts 8 on this line.
                for (int at = length; at > length / 2; --at)
                    if (juce::String (",|;:/)").containsChar (word[at - 1]))
                    {
                        length = at;
                        break;
                    }
                lines.add (word.substring (0, length));
                word = word.substring (length);
            }
            // The rest of a broken word opens the next line, and later words may join it.
            line = word;
            lineStarted = true;
        }
        lines.add (line);
    }
    return lines;
}

float AlertMessageLabel::getTextHeight (float width) const
{
    // paint wraps with the same function and steps by the same font height, so measured and drawn
    // text agree; change them together.
    return (float) wrapLines (getText(), getFont(), width).size() * getFont().getHeight();
}

int AlertMessageLabel::getHeightForWidth (int width) const
{
    const auto border = getBorderSize();
    // Rounded up so that the last line is not cut: three lines of 17.25 make 51.75 and need 52.
    return int (std::ceil (getTextHeight (float (width - border.getLeftAndRight())))) + border.getTopAndBottom();
}

float AlertMessageLabel::getTextWidth() const
{
    // The width shrinks while the bar shows, so the line breaks depend on the bar's state.
    return float (getWidth() - getBorderSize().getLeftAndRight() - (scrollBar.isVisible() ? scrollBar.getWidth() : 0));
}

juce::Rectangle<float> AlertMessageLabel::getTextBounds() const
{
    const auto border = getBorderSize();
    const auto width = getTextWidth();
    const auto height = getTextHeight (width);
    const auto area = float (getHeight() - border.getTopAndBottom());
    // Overflowing text starts at the scrolled offset, and other text is centred in height: a
    // border of 1, an area of 100 and text of 60 give 1 + 20 = 21.
    const auto top = scrollBar.isVisible() ? float (border.getTop()) - float (scrollBar.getCurrentRangeStart())
                                           : float (border.getTop()) + (area - height) / 2.0f;
    return { float (border.getLeft()), top, width, height };
}

void AlertMessageLabel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));
    const auto border = getBorderSize();
    juce::Graphics::ScopedSaveState state (g);
    // Keeps lines that are partly scrolled out from being drawn over the top and bottom borders.
    g.reduceClipRegion (getLocalBounds().withTrimmedTop (border.getTop()).withTrimmedBottom (border.getBottom()));
    g.setFont (getFont());
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    const auto bounds = getTextBounds();
    const auto lineHeight = getFont().getHeight();
    auto y = bounds.getY();
    for (const auto& line : wrapLines (getText(), getFont(), bounds.getWidth()))
    {
        // The line was already wrapped to this width, so no ellipsis is asked for.
        g.drawText (line, juce::Rectangle<float> (bounds.getX(), y, bounds.getWidth(), lineHeight),
                    juce::Justification::centred, false);
        y += lineHeight;
    }
}

void AlertMessageLabel::resized()
{
    juce::Label::resized();
    const auto border = getBorderSize();
    const int area = getHeight() - border.getTopAndBottom();
    // Measured at full width first, so the bar appears only when the text does not fit without it.
    const int full = getHeightForWidth (getWidth()) - border.getTopAndBottom();
    if (area <= 0 || full <= area)
    {
        scrollBar.setVisible (false);
        return;
    }
    // Narrower by the scroll bar, the text may take more lines.
    constexpr int barWidth = 12;
    const int scrolled = getHeightForWidth (getWidth() - barWidth) - border.getTopAndBottom();
    scrollBar.setBounds (getWidth() - barWidth, 0, barWidth, getHeight());
    scrollBar.setRangeLimits (0.0, double (scrolled), juce::dontSendNotification);
    // The current start is kept across a resize; the bar limits it to the new range.
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), double (area), juce::dontSendNotification);
    scrollBar.setSingleStepSize (getFont().getHeight());
    scrollBar.setVisible (true);
    repaint();
}

void AlertMessageLabel::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (scrollBar.isVisible())
        scrollBar.mouseWheelMove (event, wheel);
    else
        juce::Label::mouseWheelMove (event, wheel);
}

void AlertMessageLabel::textWasChanged()
{
    // Back to the top before the layout, which would otherwise keep the old text's offset.
    scrollBar.setCurrentRangeStart (0.0, juce::dontSendNotification);
    // New text does not change the bounds, so the layout has to be asked for directly.
    resized();
}

//==============================================================================
AlertDialog::AlertDialog (AlertDialogRecord record)
    : Dialog (panelIds::alertDialog, true, std::move (record.modalCallback))
{
    // Just the modal callback has been moved out of the record; its other fields are still intact.
    keepOpen = record.keepOpen;
    setVisible (true);
    addAndMakeVisible (titleLabel);
    titleLabel.setText (record.title, juce::dontSendNotification);
    styleTitleLabel (titleLabel, {});
    addAndMakeVisible (messageLabel);
    messageLabel.setText (record.message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    for (const auto& text : record.buttons)
    {
        auto& button = *buttons.emplace_back (std::make_unique<juce::TextButton> (text));
        addAndMakeVisible (button);
        // Only the width lasts: resized keeps it and gives the button a height of 28.
        fitButtonToText (button, 32);
        button.addListener (this);
    }
    minimumHeight = record.height;
    // The width has to be set before fitHeight, which wraps the message to it.
    setSize (record.width, record.height);
    fitHeight();
}

AlertDialog::~AlertDialog()
{
    for (auto& button : buttons)
        button->removeListener (this);
}

int AlertDialog::getPreferredHeight()
{
    // In resized the title, gaps and button row take 40 + 16 + 28 + 16 = 100, and
    // heightAroundMessage has to agree with that sum for the message to get its measured height.
    return std::max (minimumHeight, heightAroundMessage + messageLabel.getHeightForWidth (getContentBounds().getWidth()));
}

void AlertDialog::fitHeight()
{
    // In the constructor there is no parent yet, so the limit applies when this is called again
    // inside a window.
    auto height = getPreferredHeight();
    // Never beyond the window: its buttons stay in sight, and the message scrolls.
    if (auto* parent = getParentComponent(); parent != nullptr && parent->getHeight() > 0)
        height = std::min (height, parent->getHeight());
    if (height != getHeight())
        setSize (getWidth(), height);
}

void AlertDialog::resized()
{
    auto area = getContentBounds();
    titleLabel.setBounds (area.removeFromTop (40));
    area.removeFromBottom (16);
    auto row = area.removeFromBottom (28);
    // Placed from the right in reverse, so the first button ends up leftmost. With a width of 400
    // and buttons of 80 and 60, the second spans 324 to 384 and the first 228 to 308.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
    {
        (*it)->setBounds (row.removeFromRight ((*it)->getWidth()));
        row.removeFromRight (16);
    }
    area.removeFromBottom (16);
    messageLabel.setBounds (area);
}

void AlertDialog::buttonClicked (juce::Button* button)
{
    int position = -1;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].get() == button)
            position = (int) i;
    if (position < 0)
        return;
    result = alertDialogAnswer (position, (int) buttons.size());
    // False accepts the dialog as modal even when another modal component lies in front of it.
    if (isFlagSet() && isCurrentlyModal (false))
        exitModalState (result);
    if (keepOpen)
    {
        // The dialog stays in view, but a second answer can no longer be given.
        for (auto& each : buttons)
            each->setEnabled (false);
        return;
    }
    close();
}

//==============================================================================
SectionHeader::SectionHeader (const juce::String& title_) : title (title_) {}

void SectionHeader::setTopRule (bool shouldDraw)
{
    topRule = shouldDraw;
    repaint();
}

void SectionHeader::paint (juce::Graphics& g)
{
    if (topRule)
    {
        g.setColour (juce::Colours::silver);
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), 1.0f), 1.0f);
    }
    const auto font = juce::Font (16.0f).boldened();
    g.setFont (font);
    g.setColour (juce::Colours::white);
    // The y value is the baseline: 16 + 4 = 20.
    g.drawSingleLineText (title, 4, (int) (font.getHeight() + 4.0f), juce::Justification::left);
}

//==============================================================================
juce::Font slantedFont (float height)
{
    juce::Font font (height, juce::Font::italic);
    if (auto typeface = juce::Font (height).getTypefacePtr())
    {
        const auto family = typeface->getName();
        const auto styles = juce::Font::findAllTypefaceStyles (family);
        // A family that has an oblique style but no italic one is asked for the oblique by name.
        if (! styles.contains ("Italic") && styles.contains ("Oblique"))
            return juce::Font (family, "Oblique", height);
    }
    return font;
}

void fitLabelToText (juce::Label& label, int height)
{
    const auto font = label.getFont();
    const int width = font.getStringWidth (label.getText()) + 12;
    // A height of 0 means taken from the font: 16 gives 28.
    label.setSize (width, height != 0 ? height : (int) (font.getHeight() + 12.0f));
}

void fitLabelToText24 (juce::Label& label) { fitLabelToText (label, 24); }

void fitToggleToText (juce::ToggleButton& toggle, int height)
{
    // The framework derives the width from the text and the toggle's height, so the height is set
    // first.
    toggle.setSize (0, height);
    toggle.changeWidthToFitText();
}

void fitToggleToText24 (juce::ToggleButton& toggle) { fitToggleToText (toggle, 24); }

void fitButtonToText (juce::TextButton& button, int height) { button.changeWidthToFitText (height); }

void fitButtonToText28 (juce::TextButton& button) { fitButtonToText (button, 28); }

void fitComboBoxToItems (juce::ComboBox& box)
{
    const juce::Font font;
    // A box without items ends up 48 wide; a widest text of 100 gives 148.
    int widest = 0;
    for (int i = 0; i < box.getNumItems(); ++i)
        widest = std::max (widest, font.getStringWidth (box.getItemText (i)));
    box.setSize (widest + 48, 24);
}

void stylePanelSlider (juce::Slider& slider)
{
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 36, 28);
    slider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
    // The text box takes 36 of the 92, leaving 56 for the two buttons.
    slider.setSize (92, 28);
}

void styleItalicLabel (juce::Label& label)
{
    label.setFont (slantedFont (juce::Font().getHeight()));
    label.setColour (juce::Label::outlineColourId, panelOutlineColour);
}

void styleSmallLabel (juce::Label& label)
{
    label.setFont (juce::Font (16.0f).withHeight (12.0f));
    // The width is measured with the label's font, so the smaller font has to be set before this.
    fitLabelToText (label, 16);
}

void styleReadOnlyTextEditor (juce::TextEditor& editor)
{
    editor.setReadOnly (true);
    editor.setMultiLine (true, true);
    editor.setFont (slantedFont (juce::Font().getHeight()));
    editor.setCaretVisible (false);
}

void styleTitleLabel (juce::Label& label, const juce::String& text)
{
    label.setFont (juce::Font (20.0f));
    label.setJustificationType (juce::Justification::centred);
    // Empty text leaves the label as it is; AlertDialog relies on this, having set its title
    // already.
    if (text.isNotEmpty())
        label.setText (text, juce::dontSendNotification);
}

void setWidthScaled (juce::Component& component, float factor)
{
    // The fraction is cut off: 101 scaled by 0.5 gives 50.
    component.setSize ((int) ((float) component.getWidth() * factor), component.getHeight());
}

juce::Rectangle<int> centreInRow (juce::Rectangle<int>& area, int w, int h)
{
    const auto row = area.removeFromTop (h);
    // The row is taken off the caller's area: from 200 by 100, a 50 by 20 item gets (75, 0) and 80
    // of height remain. When less than h is left, withY keeps the item from rising above the row.
    return juce::Rectangle<int> (w, h).withCentre (row.getCentre()).withY (row.getY());
}

juce::Rectangle<int> centreInRow (juce::Rectangle<int>& area, const juce::Component& component)
{
    return centreInRow (area, component.getWidth(), component.getHeight());
}

int centredX (const juce::Component& component, juce::Rectangle<int> rect)
{
    return rect.getX() + (rect.getWidth() - component.getWidth()) / 2;
}

DocumentViewBase* getActiveDocumentView (DocumentManager& manager)
{
    // Null when there is no active view or it is of another kind.
    return dynamic_cast<DocumentViewBase*> (manager.getActiveView());
}

std::unique_ptr<juce::Component> createBusyOverlay (juce::Component& parent)
{
    auto overlay = std::make_unique<juce::Component>();
    overlay->setEnabled (false);
    overlay->setMouseCursor (juce::MouseCursor (getBusyCursorImage(), 12, 12));
    overlay->setAlwaysOnTop (true);
    // The parent does not own the overlay; the caller removes it by destroying the returned
    // pointer. It is added hidden and shown once it has its bounds.
    parent.addChildComponent (*overlay);
    overlay->setBounds (parent.getLocalBounds());
    overlay->setVisible (true);
    return overlay;
}

void collectTheoryLineTokens (graph::Node* start, std::vector<graph::AnalysisToken*>& tokens)
{
    using namespace graph;
    if (start == nullptr)
        return;
    // The top of a node's column; a column whose links run in a circle ends at its last new
    // node.
    const auto columnHead = [] (Node* node)
    {
        rewindInstantWise (node);
        return node;
    };

    VisitedNodes columns;
    // Walks forward from the start's column, appending at most one token per column in that order;
    // what the vector already holds stays.
    for (Node* column = columnHead (start); column != nullptr && columns.firstVisit (column);
         column = column->next (PartWiseLink, forward))
    {
        // A step along the part may land below the top of the next column, so the head is found
        // anew while the walk itself goes on from the node it reached.
        Node* head = columnHead (column);
        // A column headed by something else is skipped, but the walk continues past it.
        if (dynamic_cast<MusicNode*> (head) == nullptr)
            continue;
        AnalysisToken* token = nullptr;
        VisitedNodes visited;
        for (Node* node = head; node != nullptr && visited.firstVisit (node); node = node->next (InstantWiseLink, forward))
            if (Node* end = node->next (TokenLink, forward))
            {
                // The first token link settles the column, even if its token is then left out for
                // having no text to display.
                token = nodeAs<AnalysisToken> (end);
                break;
            }
        if (token != nullptr && ! token->analysisForDisplay().isEmpty())
            tokens.push_back (token);
    }
}
