/*
 * Lets the user edit the playback settings of streaming audio links and the address of streaming
 * video links, each through its own inspector panel. A panel gets its link through setElement,
 * which fills the controls from the tree without notifications, so that loading a link writes
 * nothing. User edits take the opposite path: a listener callback passes the changed properties to
 * writeStreamingLinkProperties, which alone decides on undo and holds the layout lock. The audio
 * panel then fills its controls from the tree again, so the tree stays the one source of what it
 * shows. The test buttons hand the link to the host's players.
 */
#include "playback/StreamingControls.h"

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"

// The element comes by value, but a ValueTree is a handle to shared data, so the writes reach the
// caller's link and the document that holds it.
void writeStreamingLinkProperties (juce::ValueTree element, Document* document,
                                   std::initializer_list<std::pair<juce::Identifier, juce::var>> changes)
{
    if (! element.isValid())
        return;
    juce::UndoManager* undo = nullptr;
    // isAChildOf accepts a link at any depth below the root. A link outside the document, like the
    // one the audio panel starts with, must not enter its undo history and is written with a null
    // undo manager.
    if (document != nullptr && element.isAChildOf (document->getRoot()))
    {
        undo = &document->getUndoManager();
        // The transaction is opened once, before the loop, so that all the changes given in one
        // call are undone together: switching limits on writes playbackLimit and canPause, and one
        // undo takes back both.
        undo->beginNewTransaction();
    }
    // The document's view shows these links.
    ScopedLayoutLock lock;
    // The changes are applied in list order, each notifying the tree's listeners by itself. A
    // listener can thus see the first new value beside the old second one.
    for (const auto& [key, value] : changes)
        element.setProperty (key, value, undo);
}

//==============================================================================
StreamingAudioControls::StreamingAudioControls (EditPanel* owner, StreamingControlsHost hostToUse)
    : ElementControlPanel (panelIds::streamingAudioControls, owner), host (std::move (hostToUse))
{
    setName ("Streaming Audio");
    headerLabel.setFont (slantedFont (juce::Font().getHeight()));
    headerLabel.setColour (juce::Label::outlineColourId, juce::Colour (137, 137, 137));
    headerLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (headerLabel);

    limitsToggle.setTooltip ("Add student playback constraints on this audio clip.");
    fitToggleToText24 (limitsToggle);
    addAndMakeVisible (limitsToggle);

    fitLabelToText (playsLabel, 28);
    addAndMakeVisible (playsLabel);

    playsSlider.setSliderStyle (juce::Slider::IncDecButtons);
    stylePanelSlider (playsSlider);
    // The slider cannot go below 1, since a playbackLimit of 0 stands for no limit and is written
    // by the toggle alone.
    playsSlider.setRange (1.0, 50.0, 1.0);
    playsSlider.setTooltip ("Set the maximum number of times a student can play this audio clip.");
    addAndMakeVisible (playsSlider);

    pausingToggle.setTooltip ("Allow the student to pause and position the audio during playback.");
    fitToggleToText24 (pausingToggle);
    addAndMakeVisible (pausingToggle);

    summaryLabel.setFont (slantedFont (juce::Font().getHeight()));
    summaryLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (summaryLabel);

    messageLabel.setFont (slantedFont (juce::Font().getHeight()));
    messageLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (messageLabel);

    testButton.setTooltip ("Test audio playback. (Playback is always unlimited for testing).");
    fitButtonToText28 (testButton);
    addAndMakeVisible (testButton);

    // A stand-alone link gives updateSummary something to read until setElement brings a real one.
    // It belongs to no document, hence the null undo manager.
    element = juce::ValueTree (DocumentKeys::streamingAudioLinkType);
    element.setProperty (DocumentKeys::fileName, "Foobar.wav", nullptr);

    limitsToggle.addListener (this);
    pausingToggle.addListener (this);
    playsSlider.addListener (this);
    testButton.addListener (this);
    // Running this after the listeners are attached is harmless to the link, because updateSummary
    // sets each control with dontSendNotification.
    updateSummary();
}

StreamingAudioControls::~StreamingAudioControls()
{
    // The body of the destructor runs before the member controls are destroyed, so they can still
    // be reached here to detach the panel.
    limitsToggle.removeListener (this);
    pausingToggle.removeListener (this);
    playsSlider.removeListener (this);
    testButton.removeListener (this);
}

void StreamingAudioControls::setElement (const juce::ValueTree& newElement)
{
    // Only the handle is replaced; the previous link keeps its properties. The panel does not
    // listen to the tree, so a change made elsewhere shows up at the next updateSummary.
    element = newElement;
    updateSummary();
}

void StreamingAudioControls::updateSummary()
{
    // A link without the property counts as unlimited, and one without canPause allows pausing, so
    // a link with neither reads "No playback limits."
    const int limit = element.getProperty (DocumentKeys::playbackLimit, 0);
    const bool pause = element.getProperty (DocumentKeys::canPause, true);
    headerLabel.setText ("Audio source: " + element.getProperty (DocumentKeys::fileName).toString(), juce::dontSendNotification);
    const bool limited = limit > 0;
    limitsToggle.setToggleState (limited, juce::dontSendNotification);
    playsLabel.setEnabled (limited);
    playsSlider.setEnabled (limited);
    // With no limit the 0 is raised to the range's minimum, leaving the slider at 1. Ticking the
    // limits toggle reads that value, so a limit begins at 1 play.
    playsSlider.setValue (limited ? limit : 0, juce::dontSendNotification);
    // A limit overrules the stored canPause: with playbackLimit 3 and canPause true the toggle
    // still shows off and is disabled, in step with the "3 plays, no pausing." text.
    pausingToggle.setToggleState (limited ? false : pause, juce::dontSendNotification);
    pausingToggle.setEnabled (! limited);
    if (limited)
    {
        summaryLabel.setText (juce::String (limit) + " " + (limit == 1 ? "play" : "plays") + ", no pausing.",
                              juce::dontSendNotification);
        messageLabel.setText ("Playback limits are only active in single submission assignments that have been downloaded by "
                              "students. To test playback limits, first upload this document to your class and make it a "
                              "single submission assignment. Then, back in Veltrana, sign out/in again, switch to Student "
                              "Role, then download and take the assignment.",
                              juce::dontSendNotification);
    }
    else
    {
        // Pausing can be off without a limit, so the two unlimited cases need their own texts.
        summaryLabel.setText (juce::String (pause ? "No playback limits" : "Unlimited plays, pausing disabled") + ".",
                              juce::dontSendNotification);
        messageLabel.setText ({}, juce::dontSendNotification);
    }
}

void StreamingAudioControls::write (std::initializer_list<std::pair<juce::Identifier, juce::var>> changes)
{
    // The document is asked for at each write rather than kept, so an edit uses the undo manager
    // of whichever document is active then. An empty host function gives null, which means a write
    // without undo.
    writeStreamingLinkProperties (element, host.activeDocument ? host.activeDocument() : nullptr, changes);
}

void StreamingAudioControls::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &playsSlider)
        return;
    // The slider works in doubles while the limit is stored as an int; 5.0 becomes 5. canPause
    // needs no write here, as the slider is enabled only while a limit is already set.
    write ({ { DocumentKeys::playbackLimit, juce::roundToInt (playsSlider.getValue()) } });
    updateSummary();
}

void StreamingAudioControls::buttonClicked (juce::Button* button)
{
    if (button == &limitsToggle)
    {
        // A toggle button has already flipped when its listener is called, so this is the new
        // state. Switching on also stores canPause as false. Switching off writes only the 0, so
        // pausing remains disabled until the user ticks its own toggle, which becomes enabled
        // again.
        if (limitsToggle.getToggleState())
            write ({ { DocumentKeys::playbackLimit, juce::roundToInt (playsSlider.getValue()) }, { DocumentKeys::canPause, false } });
        else
            write ({ { DocumentKeys::playbackLimit, 0 } });
        updateSummary();
    }
    else if (button == &pausingToggle)
    {
        write ({ { DocumentKeys::canPause, pausingToggle.getToggleState() } });
        updateSummary();
    }
    else if (button == &testButton && host.openAudioPlayer)
    {
        host.openAudioPlayer (element);
    }
}

// Works downwards by cutting strips off the area, so the order of the calls is the order on
// screen, and a changed height moves everything below it.
void StreamingAudioControls::resized()
{
    auto area = getLocalBounds();
    headerLabel.setBounds (area.removeFromTop (22));
    // A sixth of the width is the left indent. The toggles start 16 pixels further left than the
    // plays row: at width 300 the row begins at 50 and the toggles at 34.
    const int w = area.getWidth() / 6;
    area.removeFromTop (16);
    limitsToggle.setTopLeftPosition (area.getX() + w - 16, area.getY());
    area.removeFromTop (limitsToggle.getHeight());
    area.removeFromTop (8);
    auto row = area.removeFromTop (28);
    row.removeFromLeft (w);
    // The label keeps the width it already has, so it must be fitted to its text before the first
    // layout; the slider follows directly at its right edge.
    playsLabel.setBounds (row.removeFromLeft (playsLabel.getWidth()));
    playsSlider.setTopLeftPosition (row.getX(), row.getY());
    area.removeFromTop (8);
    pausingToggle.setTopLeftPosition (area.getX() + w - 16, area.getY());
    area.removeFromTop (pausingToggle.getHeight());
    area.removeFromTop (8);
    summaryLabel.setBounds (area.removeFromTop (24));
    area.removeFromTop (16);
    testButton.setBounds (centreInRow (area, testButton));
    area.removeFromTop (16);
    messageLabel.setBounds (centreInRow (area, getWidth() - 32, 176));
}

//==============================================================================
StreamingVideoControls::StreamingVideoControls (EditPanel* owner, StreamingControlsHost hostToUse)
    : ElementControlPanel (panelIds::streamingVideoControls, owner), host (std::move (hostToUse))
{
    setName ("Streaming Video");
    testButton.setTooltip ("Plays the URL video.");
    fitButtonToText28 (testButton);
    // There is no link yet, so there is nothing to play; setElement and textEditorTextChanged
    // enable the button once the editor holds text.
    testButton.setEnabled (false);
    addAndMakeVisible (testButton);

    linkEditor.setMultiLine (true, true);
    linkEditor.setTextToShowWhenEmpty ("Copy/Paste a YouTube or Vimeo URL", juce::Colour (128, 128, 128));
    linkEditor.setTooltip ("Copy/Paste or type in a URL to a YouTube or Vimeo video.");
    addAndMakeVisible (linkEditor);

    testButton.addListener (this);
    linkEditor.addListener (this);
}

StreamingVideoControls::~StreamingVideoControls()
{
    testButton.removeListener (this);
    linkEditor.removeListener (this);
}

void StreamingVideoControls::setElement (const juce::ValueTree& newElement)
{
    element = newElement;
    // Set without a notification, as otherwise textEditorTextChanged would write the loaded text
    // back and open an undo step merely for selecting a link. That is also why the button's state
    // has to be updated here by hand.
    linkEditor.setText (element.getProperty (DocumentKeys::url).toString(), juce::dontSendNotification);
    testButton.setEnabled (! linkEditor.isEmpty());
}

void StreamingVideoControls::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &linkEditor)
        return;
    testButton.setEnabled (! linkEditor.isEmpty());
    // Runs for every change of the text, so the tree follows the typing and the test button never
    // plays an older link than the one shown. Each change is its own undo step.
    writeStreamingLinkProperties (element, host.activeDocument ? host.activeDocument() : nullptr,
                                  { { DocumentKeys::url, linkEditor.getText() } });
}

void StreamingVideoControls::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Although the editor is multi-line, Return does not start a new line unless that is switched
    // on, so it arrives here. Triggering the button sends it through buttonClicked like a mouse
    // click.
    if (&editor == &linkEditor && ! linkEditor.isEmpty())
        testButton.triggerClick();
}

void StreamingVideoControls::buttonClicked (juce::Button* button)
{
    if (button == &testButton && host.openVideoPlayer)
        host.openVideoPlayer (element);
}

void StreamingVideoControls::resized()
{
    auto area = getContentBounds();
    linkEditor.setBounds (area.removeFromTop (72));
    area.removeFromTop (16);
    testButton.setBounds (centreInRow (area, testButton));
}

//==============================================================================
void registerStreamingControls (PanelFactories& factories, const StreamingControlsHost& host)
{
    // The host is captured by copy, because the factories run later, when the caller's reference
    // may be gone. Each panel gets a further copy of its own.
    factories.setControlPanel (panelIds::streamingAudioControls, [host] (EditPanel& owner) -> std::unique_ptr<ControlPanel>
                               { return std::make_unique<StreamingAudioControls> (&owner, host); });
    factories.setControlPanel (panelIds::streamingVideoControls, [host] (EditPanel& owner) -> std::unique_ptr<ControlPanel>
                               { return std::make_unique<StreamingVideoControls> (&owner, host); });
}
