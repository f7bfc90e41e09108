#pragma once

#include "app/ui/Panels.h"

#include <memory>
#include <vector>

class IconSource;

// The inspector at the right edge: hosts the control panels, shows at most one under its
// title row and "Nothing selected" with a picture when none.
class EditPanel : public Panel
{
public:
    // The hosted panels' identifiers, in the order they are made.
    static const std::vector<juce::Identifier>& getHostedPanelIds();
    static constexpr int panelWidth = 256;
    static constexpr int titleHeight = 32;
    static constexpr int pictureTop = 100;
    static constexpr int pictureIconId = 25;

    // icons may be null (no picture).
    explicit EditPanel (IconSource* icons);
    ~EditPanel() override;

    // Shows the hosted panel with the identifier and hides the others; null (and nothing
    // shown) for an empty or unknown identifier.
    ControlPanel* showControlPanel (const juce::Identifier& id);
    ControlPanel* findControlPanel (const juce::Identifier& id) const;
    void setTitle (const juce::String& text);
    juce::String getTitle() const { return title.getText(); }
    bool isShowingPanel() const noexcept { return showing; }
    int getNumHostedPanels() const noexcept { return (int) panels.size(); }

    // Where the picture and the "Nothing selected" text go: the picture's rectangle and the
    // text's centre x and baseline.
    juce::Rectangle<int> getPictureArea() const;
    juce::Point<int> getEmptyTextAnchor() const;
    static const char* getEmptyText() { return "Nothing selected"; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label title;
    std::vector<std::unique_ptr<ControlPanel>> panels;
    bool showing = false;
    std::unique_ptr<juce::Drawable> picture;
    int pictureWidth = 64;
};
