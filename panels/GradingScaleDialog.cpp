/*
 * Shows the grade minimums of a document as a grid of sliders and writes them back on "OK". The
 * constructor copies the stored values into a working vector and builds one label and one slider
 * for each row. Moving a slider limits it to its neighbours and updates the copy; the document's
 * tree stays untouched until buttonClicked writes the whole vector. Labels, sliders and values
 * share one index, which the handlers and the layout rely on.
 */
#include "panels/GradingScaleDialog.h"

#include "app/Commands.h"
#include "app/Veltrana3.h"
#include "document/Document.h"
#include "document/DocumentManager.h"

namespace
{
constexpr int gradesPerRow = 3;
constexpr int sliderWidth = 92;
constexpr int rowHeight = 28;
constexpr int gap = 8;
} // namespace

GradingScaleDialog::GradingScaleDialog (Document* document, bool isTeacher)
    : Dialog (panelIds::gradingScaleDialog, true), teacher (isTeacher)
{
    if (document != nullptr)
    {
        distribution = document->getRoot().getChildWithName (GradeKeys::gradeDistributionType);
        owner = document;
    }
    const GradeDistribution scale (distribution);
    if (distribution.isValid())
        values = scale.getGradeValues();

    addAndMakeVisible (titleLabel);
    styleTitleLabel (titleLabel, "Grading Scale");
    addAndMakeVisible (documentLabel);
    documentLabel.setText (document != nullptr ? document->getTitle() : juce::String(), juce::dontSendNotification);
    documentLabel.setJustificationType (juce::Justification::centred);
    fitLabelToText (documentLabel, 24);

    // A row per grade that has both a name and a value, but the last grade, which keeps its
    // value; a damaged scale with fewer values than names gets rows only for the values.
    const auto names = distribution.isValid() ? scale.getGradeNames() : std::vector<juce::String>();
    // With 13 names and 13 values this gives 12 rows, which fill four lines of three. With 13
    // names and 5 values it gives 5, so a row index is always valid in values too.
    const size_t rows = names.empty() ? 0 : std::min (names.size() - 1, values.size());
    for (size_t i = 0; i < rows; ++i)
        addGradeRow (names[i], "Minimum value for grade " + names[i] + ".", values[i], (int) i);

    addAndMakeVisible (okButton);
    fitButtonToText28 (okButton);
    okButton.addListener (this);
    addAndMakeVisible (cancelButton);
    fitButtonToText28 (cancelButton);
    cancelButton.addListener (this);
    cancelButton.setEnabled (teacher);

    // Measured on a wide sample text, so that the columns line up whatever the grade names are.
    labelWidth = juce::Font (16.0f).getStringWidth ("W+:");

    setVisible (true);
    // Comes after the rows and the label width, because the size change runs resized, which uses
    // both.
    setSize (3 * labelWidth + 324, 272);
}

GradingScaleDialog::~GradingScaleDialog()
{
    for (auto& slider : sliders)
        slider->removeListener (this);
}

// Label and slider are appended together, which keeps the two vectors parallel. The slider shows a
// number within its range and step, without a notification: a stored 89.5 shows as 90, while
// values keeps 89.5 until this slider moves.
void GradingScaleDialog::addGradeRow (const juce::String& name, const juce::String& tooltip, double value, int)
{
    auto& label = *labels.emplace_back (std::make_unique<juce::Label>());
    label.setText (name, juce::dontSendNotification);
    label.setTooltip (tooltip);
    label.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (label);

    auto& slider = *sliders.emplace_back (std::make_unique<juce::Slider>());
    slider.setTooltip (tooltip);
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    stylePanelSlider (slider);
    slider.setRange (50.0, 100.0, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.addListener (this);
    addAndMakeVisible (slider);
    slider.setEnabled (teacher);
}

int GradingScaleDialog::indexOfSlider (const juce::Slider* slider) const
{
    for (size_t i = 0; i < sliders.size(); ++i)
        if (sliders[i].get() == slider)
            return (int) i;
    return -1;
}

// Equal neighbours are allowed. With sliders at 90, 80 and 70, raising the middle one to 93 sets
// it back to 90, and lowering it to 65 sets it to 70.
void GradingScaleDialog::sliderValueChanged (juce::Slider* slider)
{
    const int index = indexOfSlider (slider);
    if (index < 0)
        return;
    const double value = slider->getValue();
    if (index > 0 && value > sliders[(size_t) index - 1]->getValue())
        slider->setValue (sliders[(size_t) index - 1]->getValue(), juce::sendNotificationAsync);
    if (index < (int) sliders.size() - 1 && value < sliders[(size_t) index + 1]->getValue())
        slider->setValue (sliders[(size_t) index + 1]->getValue(), juce::sendNotificationAsync);
    // Reads the slider again instead of using value, because the limits above may have moved it;
    // setValue takes effect at once and only its notification comes later.
    values[(size_t) index] = slider->getValue();
}

void GradingScaleDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // As many values as the scale stores: a scale without values stays without.
        // One undoable step of the document, so that the change marks it modified.
        if (teacher && distribution.isValid() && ! values.empty())
            GradeDistribution (distribution).setGradeValues (values, owner != nullptr ? &owner->getUndoManager() : nullptr);
        close();
    }
    else if (button == &cancelButton)
    {
        close();
    }
}

void GradingScaleDialog::resized()
{
    auto area = getContentBounds();
    titleLabel.setBounds (area.removeFromTop (40));
    documentLabel.setBounds (area.removeFromTop (24));
    area.removeFromTop (16);

    // The 16 are the two gaps between three columns; the gap taken after the third column finds no
    // width left.
    const int rowWidth = 3 * labelWidth + 3 * sliderWidth + 16;
    for (size_t first = 0; first < sliders.size(); first += gradesPerRow)
    {
        auto row = centreInRow (area, rowWidth, rowHeight);
        for (size_t i = first; i < std::min (first + gradesPerRow, sliders.size()); ++i)
        {
            labels[i]->setBounds (row.removeFromLeft (labelWidth));
            sliders[i]->setBounds (row.removeFromLeft (sliderWidth));
            row.removeFromLeft (gap);
        }
        area.removeFromTop (gap);
    }

    auto buttons = area.removeFromTop (32);
    // Both buttons get the width of "Cancel", with "OK" at the right edge.
    const int width = cancelButton.getWidth();
    okButton.setBounds (buttons.removeFromRight (width).withSizeKeepingCentre (width, okButton.getHeight()));
    buttons.removeFromRight (gap);
    cancelButton.setBounds (buttons.removeFromRight (width).withSizeKeepingCentre (width, cancelButton.getHeight()));
}

void registerGradingScaleDialog (PanelFactories& factories)
{
    factories.setPanel (panelIds::gradingScaleDialog, [] () -> std::unique_ptr<Panel>
    {
        // The application is tested first, since the document manager is reached through it;
        // without a document the dialog opens with no grade rows.
        Document* document = getApp() != nullptr ? getDocumentManager().getActiveDocument() : nullptr;
        return std::make_unique<GradingScaleDialog> (document, Commands::isTeacher());
    });
}
