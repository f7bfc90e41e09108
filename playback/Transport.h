#pragma once

#include "playback/TransportData.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The playback control of the top bar: tempo bar, rewind, play/pause, mute and gain. It owns
// a "TransportData" tree, writes the user's actions into it and mirrors its changes; the
// playback manager listens to the same tree. 300 × 40.
class Transport : public juce::Component,
                  public juce::Button::Listener,
                  public juce::Slider::Listener,
                  public juce::ValueTree::Listener
{
public:
    Transport();
    // Stops playback when it runs, then stops listening.
    ~Transport() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    // A click on the play/pause button while the bar is disabled (the button itself ignores
    // it) is written into the tree as a refused play, so that the user is told why.
    void mouseUp (const juce::MouseEvent& event) override;

    // The images, drawn in a 100 × 100 box and filled white.
    void setPlayPauseImage (bool pause);
    void setRewindImage();
    void setVolumeImage (double gain);
    // The paths of the icons.
    static juce::Path playPath();
    static juce::Path pausePath();
    static juce::Path rewindPath();
    // A speaker with one arc above gain 0.1, two above 0.4, three above 0.7.
    static juce::Path volumePath (double gain);

    juce::ValueTree& getTransport() noexcept { return transport; }
    juce::DrawableButton& getPlayPauseButton() noexcept { return playPauseButton; }
    juce::DrawableButton& getRewindButton() noexcept { return rewindButton; }
    juce::DrawableButton& getMuteButton() noexcept { return muteButton; }
    juce::Slider& getGainSlider() noexcept { return gainSlider; }
    juce::Slider& getTempoSlider() noexcept { return tempoSlider; }
    // Whether the play/pause button shows the pause image.
    bool isShowingPause() const noexcept { return showingPause; }

private:
    static std::unique_ptr<juce::Drawable> whiteImage (const juce::Path& path);

    juce::ValueTree transport;
    juce::DrawableButton playPauseButton { "Play", juce::DrawableButton::ImageFitted };
    juce::DrawableButton rewindButton { "Rewind", juce::DrawableButton::ImageFitted };
    juce::DrawableButton muteButton { "Mute", juce::DrawableButton::ImageFitted };
    juce::Slider gainSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider tempoSlider { juce::Slider::LinearBar, juce::Slider::TextBoxLeft };
    bool showingPause = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Transport)
};
