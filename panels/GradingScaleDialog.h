#pragma once

#include "app/ui/PanelFactories.h"
#include "app/ui/Panels.h"
#include "document/Document.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class Document;

// The letter-grade thresholds of the active document: one slider (50 to 100) per grade but
// the last, three grades to a row, kept in order so that no grade's minimum exceeds the
// one above it. Only a teacher edits them; "OK" writes them to the document's
// "GradeDistribution", "Cancel" drops them.
class GradingScaleDialog : public Dialog, public juce::Button::Listener, public juce::Slider::Listener
{
public:
    // The scale of the document (may be null: no grades); teacher decides whether the
    // sliders and "Cancel" work and whether "OK" writes.
    GradingScaleDialog (Document* document, bool teacher);
    ~GradingScaleDialog() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void resized() override;

    int indexOfSlider (const juce::Slider* slider) const;
    int getNumGradeRows() const noexcept { return (int) sliders.size(); }
    juce::Slider& getSlider (int index) { return *sliders[(size_t) index]; }
    juce::Label& getGradeLabel (int index) { return *labels[(size_t) index]; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getDocumentLabel() noexcept { return documentLabel; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    int getLabelWidth() const noexcept { return labelWidth; }
    const std::vector<double>& getValues() const noexcept { return values; }

private:
    void addGradeRow (const juce::String& name, const juce::String& tooltip, double value, int index);

    int labelWidth = 0;
    juce::Label titleLabel, documentLabel;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };
    std::vector<std::unique_ptr<juce::Label>> labels;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    bool teacher = false;
    std::vector<double> values;
    juce::ValueTree distribution;
    // The document whose scale is shown (its undo manager records the change).
    juce::WeakReference<Document> owner;

    JUCE_DECLARE_NON_COPYABLE (GradingScaleDialog)
};

// Registers the dialog's factory: the document manager's active document, the signed-in
// user's role.
void registerGradingScaleDialog (PanelFactories& factories);
