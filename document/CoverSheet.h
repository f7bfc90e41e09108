#pragma once

#include "document/DocumentServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The application's icons, recoloured on request.
class IconSource
{
public:
    virtual ~IconSource() = default;
    // The icon with the id drawn in the colour; null when there is no such icon.
    virtual std::unique_ptr<juce::Drawable> getIcon (int id, juce::Colour colour) = 0;
};

// The page-sized panel over a view that introduces an assignment: its title, the body text
// (course, instructor, dates, grading and attempts) and, for a timed assignment, the timer
// icon with its note. Assignments that are not timed have an "OK" button that dismisses
// the sheet through the owner view; a timed assignment's sheet goes when its timer starts.
// The texts come from CoverSheetText and the blocks are placed by CoverSheetLayout.
class CoverSheet : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int timerIconId = 19;

    // icons may be null (no icon is drawn).
    CoverSheet (DocumentViewBase& owner, IconSource* icons, const juce::String& title, const juce::String& body,
                const juce::String& note);
    ~CoverSheet() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    const juce::Colour& getBackground() const noexcept { return background; }

private:
    DocumentViewBase& owner;
    bool hasNote;
    bool hasBody;
    juce::TextLayout titleLayout, noteLayout, bodyLayout;
    std::unique_ptr<juce::Drawable> icon;
    juce::Rectangle<float> titleBounds, iconBounds, noteBounds, bodyBounds;
    juce::TextButton okButton { "OK" };
    juce::Colour background { 235, 250, 250 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoverSheet)
};
