#include "document/Veltrana2DocumentProxy.h"

namespace
{
const juce::Identifier roleKey ("role");
const juce::Identifier assignmentTypeKey ("assignmenttype");
const juce::Identifier cadential64LabelKey ("cadential64Label");
const juce::Identifier neapolitan6LabelKey ("neapolitan6Label");
const juce::Identifier letterGradeKey ("letterGrade");
} // namespace

void Veltrana2DocumentProxy::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto& value = tree[property];

    if (property == roleKey)
        role = (int) value;
    else if (property == assignmentTypeKey)
        assignmentType = (int) value;
    else if (property == cadential64LabelKey)
        cadential64 = (int) value != 0;
    else if (property == neapolitan6LabelKey)
        neapolitan6 = (int) value != 0;
    else if (property == letterGradeKey)
        letterGradePresent = value.isString() && value.toString().isNotEmpty();
}
