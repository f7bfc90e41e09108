#pragma once

#include "app/ui/PanelFactories.h"

#include <functional>

class Document;

// What the streaming links' inspector panels reach outside themselves; each may be empty.
struct StreamingControlsHost
{
    // The document whose undo manager records the panels' edits (the active one).
    std::function<Document*()> activeDocument;
    // The main window's players.
    std::function<void (const juce::ValueTree& link)> openAudioPlayer, openVideoPlayer;
};

// The inspector of a streaming audio link ("StreamingAudioLink": "mediaID", "fileName",
// "playbackLimit", "canPause"): the student's play limit and pausing, and a test button.
// Every edit is one undoable step of the document under the layout lock.
class StreamingAudioControls : public ElementControlPanel, public juce::Button::Listener, public juce::Slider::Listener
{
public:
    StreamingAudioControls (EditPanel* owner, StreamingControlsHost host);
    ~StreamingAudioControls() override;

    void setElement (const juce::ValueTree& element) override;
    const juce::ValueTree& getElement() const noexcept { return element; }
    // Sets every control and text from the element without notifications.
    void updateSummary();

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;

    juce::Label headerLabel;
    juce::ToggleButton limitsToggle { "Set playback limits" };
    juce::Label playsLabel { {}, "Max plays:" };
    juce::Slider playsSlider;
    juce::ToggleButton pausingToggle { "Allow pausing & positioning" };
    juce::Label summaryLabel;
    juce::Label messageLabel;
    juce::TextButton testButton { "Test Audio" };

private:
    void write (std::initializer_list<std::pair<juce::Identifier, juce::var>> changes);

    StreamingControlsHost host;
    juce::ValueTree element;
};

// The inspector of a streaming video link ("StreamingVideoLink": "url"): the link and a
// test button, enabled while the link editor holds text.
class StreamingVideoControls : public ElementControlPanel, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    StreamingVideoControls (EditPanel* owner, StreamingControlsHost host);
    ~StreamingVideoControls() override;

    void setElement (const juce::ValueTree& element) override;
    const juce::ValueTree& getElement() const noexcept { return element; }

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;

    juce::TextButton testButton { "Test Video" };
    juce::TextEditor linkEditor;

private:
    StreamingControlsHost host;
    juce::ValueTree element;
};

// Writes one property of a link element as one undoable step of the document that holds
// it (no undo when the document does not hold it) under the layout lock.
void writeStreamingLinkProperties (juce::ValueTree element, Document* document,
                                   std::initializer_list<std::pair<juce::Identifier, juce::var>> changes);

// The factories of both panels, keyed by their identifiers.
void registerStreamingControls (PanelFactories& factories, const StreamingControlsHost& host);
