#pragma once

#include "app/ui/Panels.h"
#include "document/DocumentManager.h"
#include "panels/ElementPanels.h"

#include <vector>

// One paper size of the page set-up's table.
struct PaperSizeEntry
{
    juce::String name;
    float width = 0.0f, height = 0.0f;
    int unit = 0; // 0 inches, 1 centimetres
};

// The paper table: Letter, Legal, Tabloid (inches), A4 (centimetres); item id = index + 1.
const std::vector<PaperSizeEntry>& getPaperSizeTable();

// The paper of a page size: its table id (0 when none matches exactly) and whether it lies
// landscape (width greater than height).
struct RecognisedPaper
{
    int paperId = 0;
    bool landscape = false;
};
RecognisedPaper recognisePaper (float width, float height);

// "8.5x11 inches", "21x29.7 cm": up to six significant digits without trailing zeros.
juce::String describePageSize (float width, float height, int unit);

// The inspector of the active document's pages: paper size and orientation, page flow,
// margins and the page, border and background colours. Follows the active document and
// its document tree; the boxes recognise the paper when the panel is activated (shown, or
// the active document changes).
class PageSetupControls : public ControlPanel,
                          public juce::Slider::Listener,
                          public juce::ComboBox::Listener,
                          public juce::ValueTree::Listener,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public ActiveViewOrDocumentListener
{
public:
    PageSetupControls (EditPanel* owner, ElementPanelHost host);
    ~PageSetupControls() override;

    void activeDocumentChanged (Document* document) override;
    void refreshFromActiveDocument();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void visibilityChanged() override;
    void resized() override;
    void updateSizeLabel();

    juce::ComboBox& getPaperBox() noexcept { return paper; }
    juce::ComboBox& getOrientationBox() noexcept { return orientation; }
    juce::ComboBox& getFlowBox() noexcept { return flow; }
    juce::Label& getSizeLabel() noexcept { return sizeLabel; }
    // 0 left, 1 right, 2 top, 3 bottom.
    juce::Slider& getMarginSlider (int index) { return *marginSliders.at ((size_t) index); }
    juce::TextButton& getPageButton() noexcept { return pageButton; }
    juce::TextButton& getBorderButton() noexcept { return borderButton; }
    juce::TextButton& getBackgroundButton() noexcept { return backgroundButton; }
    juce::TextButton& getDefaultsButton() noexcept { return defaultsButton; }
    const juce::ValueTree& getDocumentTree() const noexcept { return documentTree; }

    static const juce::Identifier updateTrigger;

private:
    juce::ValueTree getPageTree();
    void setDocumentTree (const juce::ValueTree& tree);
    void showColourSelector (juce::Colour colour, juce::Button& button);

    ElementPanelHost host;
    SectionHeader sizeHeader { "Page Size & Orientation" };
    juce::ComboBox paper, orientation;
    juce::Label sizeLabel;
    SectionHeader flowHeader { "Page Flow" };
    juce::ComboBox flow;
    SectionHeader marginsHeader { "Margins" };
    juce::Label marginLabels[4];
    std::vector<std::unique_ptr<juce::Slider>> marginSliders;
    SectionHeader coloursHeader { "Page Colors" };
    juce::TextButton pageButton, borderButton, backgroundButton, defaultsButton;
    juce::ValueTree documentTree { "document" };
    float cachedWidth = 0.0f, cachedHeight = 0.0f;
    int columnWidth = 0;
    bool wasShowing = false;
};
