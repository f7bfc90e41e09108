/*
 * Joins the playback buttons and sliders to a shared property tree. User actions arrive in the
 * button, slider and mouse callbacks and are written to the tree, mostly with this object excluded
 * from the notification, so those callbacks update the icons themselves. Changes made by other
 * listeners or owners of the tree come back through valueTreePropertyChanged, which sets the
 * controls silently and so causes no second write. The icons are built from vector paths and
 * replaced whenever their state changes.
 */
#include "playback/Transport.h"

namespace
{
constexpr int margin = 6;
constexpr int playSize = 36, smallSize = 24;
} // namespace

Transport::Transport() : transport (makeTransportData())
{
    // The button sizes must be set before setSize at the end of the constructor, since that calls
    // resized, which places the buttons by their present sizes.
    playPauseButton.setSize (playSize, playSize);
    rewindButton.setSize (smallSize, smallSize);
    muteButton.setSize (smallSize, smallSize);
    setPlayPauseImage (false);
    setRewindImage();

    gainSlider.setRange (0.0, 1.0, 0.0);
    gainSlider.setValue (0.5, juce::dontSendNotification);
    gainSlider.setColour (juce::Slider::thumbColourId, juce::Colour (128, 217, 255));
    setVolumeImage (gainSlider.getValue());

    tempoSlider.setTextValueSuffix (" bpm");
    tempoSlider.setRange (40.0, 208.0, 1.0);
    // A new tree holds no tempo, so this shows the getter's default of 88. No listener is attached
    // yet, and the tree stays empty.
    tempoSlider.setValue (getTransportTempo (transport), juce::dontSendNotification);

    for (juce::Button* button : { static_cast<juce::Button*> (&playPauseButton), static_cast<juce::Button*> (&rewindButton),
                                  static_cast<juce::Button*> (&muteButton) })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }
    for (juce::Slider* slider : { &gainSlider, &tempoSlider })
    {
        addAndMakeVisible (*slider);
        slider->addListener (this);
    }
    // The mouse listener is separate from the button listener: it lets mouseUp see clicks on the
    // button that never become a buttonClicked.
    playPauseButton.addMouseListener (this, false);
    transport.addListener (this);
    setSize (300, 40);
}

Transport::~Transport()
{
    // Other listeners of the tree may outlive this control and must hear that playback stops. This
    // object is excluded, as its own image no longer matters.
    if (isTransportPlaying (transport))
        setTransportPlaying (transport, false, this);
    playPauseButton.removeMouseListener (this);
    transport.removeListener (this);
}

void Transport::resized()
{
    // Play goes in the centre and the rest is placed outwards from it. At 300 × 40 it spans x 132
    // to 168, rewind starts at 108, tempo runs from 6 to 102, mute starts at 168 and gain runs
    // from 184 to 294. The std::max calls keep the bars from getting negative widths when the
    // control is narrow.
    const auto area = getLocalBounds().reduced (margin);
    playPauseButton.setCentrePosition (area.getCentre());
    const auto play = playPauseButton.getBounds();
    rewindButton.setTopLeftPosition (play.getX() - smallSize, play.getCentreY() - smallSize / 2);
    const int y = rewindButton.getY();
    tempoSlider.setBounds (margin, y, std::max (0, rewindButton.getX() - margin - margin), smallSize);
    muteButton.setTopLeftPosition (play.getRight(), y);
    const int gainX = muteButton.getRight() - 8;
    gainSlider.setBounds (gainX, y, std::max (0, getWidth() - margin - gainX), smallSize);
}

void Transport::buttonClicked (juce::Button* button)
{
    if (button == &playPauseButton)
    {
        setTransportPlaying (transport, ! isTransportPlaying (transport), this);
        // The image shows what the tree holds after the write: a manager that cannot play
        // sets it back while it is told.
        setPlayPauseImage (isTransportPlaying (transport));
    }
    else if (button == &rewindButton)
    {
        triggerTransportRewind (transport, nullptr);
    }
    else if (button == &muteButton)
    {
        // The level before muting is not kept: 0.8 goes to 0, and the next click gives 0.5. The
        // asynchronous notification brings the change to sliderValueChanged, which writes the gain
        // and redraws the speaker.
        gainSlider.setValue (gainSlider.getValue() > 0.0 ? 0.0 : 0.5, juce::sendNotificationAsync);
    }
}

void Transport::mouseUp (const juce::MouseEvent& event)
{
    // Presses on the bar itself also arrive here, hence the test of the component. An enabled
    // button is left to buttonClicked, and a drag does not count as a click.
    if (event.eventComponent != &playPauseButton || playPauseButton.isEnabled() || ! event.mouseWasClicked())
        return;
    if (playPauseButton.getLocalBounds().contains (event.getEventRelativeTo (&playPauseButton).getPosition()))
        refuseTransportPlay (transport, this);
}

void Transport::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &gainSlider)
    {
        // Excluding this object keeps the slider from being set again by its own change while the
        // user drags it.
        setTransportGain (transport, gainSlider.getValue(), this);
        setVolumeImage (gainSlider.getValue());
    }
    else if (slider == &tempoSlider)
    {
        setTransportTempo (transport, tempoSlider.getValue(), this);
    }
}

// Rewind is the one action this control writes without excluding itself; it reaches this method
// too and matches no branch.
void Transport::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == TransportIds::playing)
        setPlayPauseImage (isTransportPlaying (transport));
    else if (property == TransportIds::gain)
        gainSlider.setValue (getTransportGain (transport), juce::dontSendNotification);
    else if (property == TransportIds::tempo)
        tempoSlider.setValue (getTransportTempo (transport), juce::dontSendNotification);
    else if (property == TransportIds::enabled)
        setEnabled (isTransportEnabled (transport));
    else if (property == TransportIds::clickPlayPause && isTransportPlaying (transport))
        playPauseButton.triggerClick(); // only while playing: a late end never restarts a paused score
}

//==============================================================================
std::unique_ptr<juce::Drawable> Transport::whiteImage (const juce::Path& path)
{
    auto image = std::make_unique<juce::DrawablePath>();
    image->setPath (path);
    image->setFill (juce::Colours::white);
    return image;
}

juce::Path Transport::playPath()
{
    juce::Path p;
    // An equilateral triangle of side 100: its height is 100 × √3 / 2, about 86.6.
    p.addTriangle (0.0f, 0.0f, 0.0f, 100.0f, 86.6f, 50.0f);
    return p;
}

juce::Path Transport::pausePath()
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 42.0f, 100.0f);
    p.addRectangle (58.0f, 0.0f, 42.0f, 100.0f);
    return p;
}

juce::Path Transport::rewindPath()
{
    juce::Path p;
    // The play triangle mirrored: its tip lies at 100 - 86.6 = 13.4, on the left edge of the bar.
    p.addTriangle (100.0f, 0.0f, 100.0f, 100.0f, 13.4f, 50.0f);
    p.addRectangle (13.4f, 0.0f, 13.4f, 100.0f);
    return p;
}

juce::Path Transport::volumePath (double gain)
{
    juce::Path p;
    p.addRectangle (0.0f, 30.0f, 30.0f, 35.0f);
    p.addTriangle (0.0f, 50.0f, 40.0f, 0.0f, 40.0f, 100.0f);
    const float pi = juce::MathConstants<float>::pi;
    if (gain > 0.1)
        p.addCentredArc (55.0f, 50.0f, 6.0f, 20.0f, 0.0f, 0.0f, pi, true);
    if (gain > 0.4)
        p.addCentredArc (70.0f, 50.0f, 5.0f, 35.0f, 0.0f, 0.0f, pi, true);
    if (gain > 0.7)
        p.addCentredArc (85.0f, 50.0f, 5.0f, 50.0f, 0.0f, 0.0f, pi, true);
    // This empty subpath draws nothing but stretches the path's bounds to x = 100. The button fits
    // the image by its bounds, so without it the speaker would change size as arcs come and go.
    p.startNewSubPath (100.0f, 0.0f);
    return p;
}

void Transport::setPlayPauseImage (bool pause)
{
    showingPause = pause;
    // The button makes its own copy of the drawable, so the temporary may be destroyed at the end
    // of this statement.
    playPauseButton.setImages (whiteImage (pause ? pausePath() : playPath()).get());
}

void Transport::setRewindImage()
{
    rewindButton.setImages (whiteImage (rewindPath()).get());
}

void Transport::setVolumeImage (double gain)
{
    muteButton.setImages (whiteImage (volumePath (gain)).get());
}
