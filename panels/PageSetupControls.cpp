/*
 * Edits the page size, flow, margins and colours of the active document as properties of its tree.
 * Values travel in a loop: a control writes a property with the active view's undo manager, the
 * tree calls valueTreePropertyChanged, and that sets the controls without notification, so the
 * loop ends there. Undo and outside changes reach the controls by the same path. Flow and
 * background colour are stored on the document tree itself, the rest on its page child. Without an
 * undo manager nothing is written.
 */
#include "panels/PageSetupControls.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include "app/ui/EditPanel.h"
#include "document/ElementTrees.h"
#include "primitives/ElementStyle.h"

#include <cmath>
#include <iomanip>
#include <sstream>

// activeDocumentChanged passes this key last to valueTreePropertyChanged, to have the paper and
// orientation boxes set once both cached lengths are in.
const juce::Identifier PageSetupControls::updateTrigger ("UPDATE_TRIGGER");

// Sizes are given in portrait form, width first; landscape is made by swapping them. The last
// field is the unit, 1 for cm and 0 for inches. An entry's index plus 1 is its paper id and its
// item id in the combo box.
const std::vector<PaperSizeEntry>& getPaperSizeTable()
{
    static const std::vector<PaperSizeEntry> table {
        { "Letter", 8.5f, 11.0f, 0 },
        { "Legal", 8.5f, 14.0f, 0 },
        { "Tabloid", 11.0f, 17.0f, 0 },
        { "A4", 21.0f, 29.7f, 1 },
    };
    return table;
}

// A square page counts as portrait. For 11 by 8.5 the height is smaller, so the page is landscape
// and is compared with the swapped entries: Letter matches and the id is 1. Equality is exact,
// which suits sizes written from this same table; 8.51 by 11 matches no entry and leaves paperId
// at its initial value.
RecognisedPaper recognisePaper (float width, float height)
{
    RecognisedPaper result;
    result.landscape = ! (height >= width);
    const auto& table = getPaperSizeTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& entry = table[i];
        const bool matches = result.landscape ? (width == entry.height && height == entry.width)
                                              : (width == entry.width && height == entry.height);
        if (matches)
        {
            result.paperId = (int) i + 1;
            break;
        }
    }
    return result;
}

juce::String describePageSize (float width, float height, int unit)
{
    auto number = [] (float value) {
        std::ostringstream out;
        // Six significant digits hide the float's rounding error: 29.7f widened to double is about
        // 29.7000008 but prints as 29.7, and 11 prints without decimals.
        out << std::setprecision (6) << (double) value;
        return juce::String (out.str());
    };
    return number (width) + "x" + number (height) + " " + (unit == 1 ? "cm" : "inches");
}

//==============================================================================
namespace pageSetupPanel
{
// Made on first use: the keys are globals of another source.
const juce::Identifier& marginKey (int index)
{
    static const juce::Identifier keys[4] { DocumentKeys::leftMarginWidth, DocumentKeys::rightMarginWidth,
                                            DocumentKeys::topMarginHeight, DocumentKeys::bottomMarginHeight };
    // The index must be 0 to 3 and is not checked. Its order, left, right, top, bottom, is shared
    // by marginNames, marginLabels and marginSliders.
    return keys[index];
}
const char* const marginNames[4] { "Left Margin", "Right Margin", "Top Margin", "Bottom Margin" };

// A stored length; one that is no finite number (a damaged file) reads as the default.
float lengthOf (const juce::ValueTree& page, const juce::Identifier& key, float fallback)
{
    return static_cast<float> (readPanelNumber (page, key, fallback));
}

float pageWidthOf (const juce::ValueTree& page) { return lengthOf (page, DocumentKeys::pageWidth, 8.5f); }
float pageHeightOf (const juce::ValueTree& page) { return lengthOf (page, DocumentKeys::pageHeight, 11.0f); }
float marginOf (const juce::ValueTree& page, int index) { return lengthOf (page, marginKey (index), 1.0f); }
} // namespace pageSetupPanel

// Base classes are initialised before members, so h.manager is still intact when the listener base
// reads it, before h is moved into host. It is dereferenced there and must not be null.
PageSetupControls::PageSetupControls (EditPanel* owner, ElementPanelHost h)
    : ControlPanel (panelIds::pageSetupControls, owner), ActiveViewOrDocumentListener (*h.manager), host (std::move (h))
{
    using namespace pageSetupPanel;
    setName ("Page Setup");
    // Item ids start at 1 because a combo box uses 0 for no selection.
    int id = 1;
    for (const auto& entry : getPaperSizeTable())
        paper.addItem (entry.name, id++);
    fitComboBoxToItems (paper);
    orientation.addItem ("Portrait", 1);
    orientation.addItem ("Landscape", 2);
    fitComboBoxToItems (orientation);
    sizeLabel.setFont (slantedFont (juce::Font().getHeight()));
    sizeLabel.setJustificationType (juce::Justification::centred);
    // Each id is the stored layout value plus 1, so Vertical is stored as 1, Horizontal as 2 and
    // One Continuous as 0. The order of the items in the list does not matter.
    flow.addItem ("Vertical", 2);
    flow.addItem ("Horizontal", 3);
    flow.addItem ("One Continuous", 1);
    fitComboBoxToItems (flow);
    for (int i = 0; i < 4; ++i)
    {
        auto& label = marginLabels[i];
        label.setText (marginNames[i], juce::dontSendNotification);
        label.setFont (juce::Font (12.0f));
        fitLabelToText24 (label);
        auto slider = std::make_unique<juce::Slider> (juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft);
        slider->setRange (0.25, 2.0, 0.25);
        stylePanelSlider (*slider);
        slider->setValue (1.0, juce::dontSendNotification);
        slider->addListener (this);
        // Ends up as the widest label or slider of the four, so that resized can line up both
        // margin columns.
        columnWidth = std::max ({ columnWidth, label.getWidth(), slider->getWidth() });
        marginSliders.push_back (std::move (slider));
    }
    // The id does two jobs: it gives the first three buttons their text, as in "Page...", and
    // showColourSelector copies it to the selector, where changeListenerCallback reads which
    // colour to write. Renaming one here means changing the comparisons there.
    pageButton.setComponentID ("Page");
    borderButton.setComponentID ("Border");
    backgroundButton.setComponentID ("Background");
    defaultsButton.setComponentID ("Use Defaults");
    for (auto* button : { &pageButton, &borderButton, &backgroundButton })
        button->setButtonText (button->getComponentID() + "...");
    defaultsButton.setButtonText ("Use Defaults");
    for (auto* button : { &pageButton, &borderButton, &backgroundButton, &defaultsButton })
    {
        fitButtonToText28 (*button);
        button->addListener (this);
    }
    for (auto* box : { &paper, &orientation, &flow })
        box->addListener (this);

    // The list type is spelt out because the pointers have different types, from which the loop
    // could not deduce a common one.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &sizeHeader, &paper, &orientation, &sizeLabel, &flowHeader,
                                                                        &flow, &marginsHeader, &coloursHeader, &pageButton,
                                                                        &borderButton, &backgroundButton, &defaultsButton })
        addAndMakeVisible (c);
    for (int i = 0; i < 4; ++i)
    {
        addAndMakeVisible (marginLabels[i]);
        addAndMakeVisible (*marginSliders[(size_t) i]);
    }
    documentTree.addListener (this);
}

PageSetupControls::~PageSetupControls()
{
    documentTree.removeListener (this);
    for (auto& slider : marginSliders)
        slider->removeListener (this);
    for (auto* box : { &paper, &orientation, &flow })
        box->removeListener (this);
    for (auto* button : { &pageButton, &borderButton, &backgroundButton, &defaultsButton })
        button->removeListener (this);
}

// Gives an invalid tree when the document has no page child yet. Methods that set page properties
// therefore use getOrCreateChildWithName instead.
juce::ValueTree PageSetupControls::getPageTree()
{
    return documentTree.getChildWithName (DocumentKeys::pageType);
}

void PageSetupControls::setDocumentTree (const juce::ValueTree& tree)
{
    if (tree == documentTree)
        return;
    // The listener comes off before the assignment and goes onto the new tree after it; a tree
    // reassigned with listeners attached would take them along and report a redirection.
    documentTree.removeListener (this);
    documentTree = tree;
    documentTree.addListener (this);
}

// A null document leaves the panel on the previous tree. Otherwise each key is replayed as if it
// had just changed, which fills the controls through the same code as a real change. Width and
// height must come before updateTrigger, which works on the cached lengths, reset to 0 just
// before.
void PageSetupControls::activeDocumentChanged (Document* document)
{
    if (document == nullptr)
        return;
    setDocumentTree (document->getDocumentTree());
    cachedWidth = cachedHeight = 0.0f;
    using namespace pageSetupPanel;
    for (const auto& key : { DocumentKeys::layout, DocumentKeys::pageWHUnit, DocumentKeys::pageWidth, DocumentKeys::pageHeight,
                             marginKey (0), marginKey (1), marginKey (2), marginKey (3), updateTrigger })
        valueTreePropertyChanged (documentTree, key);
}

void PageSetupControls::refreshFromActiveDocument()
{
    if (host.manager != nullptr)
        activeDocumentChanged (host.manager->getActiveDocument());
}

void PageSetupControls::visibilityChanged()
{
    // Shown in the edit panel (the page set-up command): read the active document afresh.
    if (isVisible() && ! wasShowing)
        refreshFromActiveDocument();
    // Remembered so that only a change from hidden to visible reads the document again.
    wasShowing = isVisible();
}

void PageSetupControls::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    // The document tree itself and, through it, its page.
    if (tree != documentTree && ! (tree.hasType (DocumentKeys::pageType) && tree.getParent() == documentTree))
        return;
    const auto page = getPageTree();
    if (key == DocumentKeys::layout && tree == documentTree)
    {
        flow.setSelectedId (Element::getLayout (documentTree) + 1, juce::dontSendNotification);
    }
    else if (key == DocumentKeys::pageWidth)
    {
        // Read from the page and not from the tree passed in, which is the document tree when
        // activeDocumentChanged replays the keys.
        cachedWidth = pageSetupPanel::pageWidthOf (page);
    }
    else if (key == DocumentKeys::pageHeight)
    {
        cachedHeight = pageSetupPanel::pageHeightOf (page);
    }
    else if (key == updateTrigger)
    {
        const auto found = recognisePaper (cachedWidth, cachedHeight);
        orientation.setSelectedId (found.landscape ? 2 : 1, juce::dontSendNotification);
        // A size outside the table leaves the paper box as it is, while the orientation box still
        // follows the lengths.
        if (found.paperId > 0)
            paper.setSelectedId (found.paperId, juce::dontSendNotification);
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            if (key == pageSetupPanel::marginKey (i))
                marginSliders[(size_t) i]->setValue (pageSetupPanel::marginOf (page, i), juce::dontSendNotification);
    }
    updateSizeLabel();
}

void PageSetupControls::updateSizeLabel()
{
    const auto page = getPageTree();
    sizeLabel.setText (describePageSize (pageSetupPanel::pageWidthOf (page), pageSetupPanel::pageHeightOf (page), PageSetup::getPageUnit (page)),
                       juce::dontSendNotification);
}

// Paper and orientation are handled together, since either one changes both lengths. A4 in
// landscape has id 4, thus index 3, and is written as width 29.7, height 21 and unit 1. While one
// of the two boxes has no selection, only the label is refreshed.
void PageSetupControls::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &flow)
    {
        auto* undo = host.getActiveViewUndoManager();
        if (flow.getSelectedId() <= 0 || undo == nullptr)
            return;
        bool ownWrite = false;
        PanelEdit edit (undo, ownWrite);
        documentTree.setProperty (DocumentKeys::layout, flow.getSelectedId() - 1, undo);
        return;
    }
    if (paper.getSelectedId() <= 0 || orientation.getSelectedId() <= 0)
        return updateSizeLabel();
    auto* undo = host.getActiveViewUndoManager();
    if (undo == nullptr)
        return;
    const auto& table = getPaperSizeTable();
    const auto index = (size_t) paper.getSelectedId() - 1;
    if (index >= table.size())
        return;
    const auto& entry = table[index];
    const bool landscape = orientation.getSelectedId() == 2;
    const float width = landscape ? entry.height : entry.width;
    const float height = landscape ? entry.width : entry.height;
    {
        bool ownWrite = false;
        PanelEdit edit (undo, ownWrite);
        // The page child is created outside the undo history, so undoing takes back the three
        // properties but leaves the child in place.
        auto page = documentTree.getOrCreateChildWithName (DocumentKeys::pageType, nullptr);
        page.setProperty (DocumentKeys::pageWidth, width, undo);
        page.setProperty (DocumentKeys::pageHeight, height, undo);
        page.setProperty (DocumentKeys::pageWHUnit, entry.unit, undo);
    }
    updateSizeLabel();
}

void PageSetupControls::sliderValueChanged (juce::Slider* slider)
{
    auto* undo = host.getActiveViewUndoManager();
    if (undo == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        if (slider == marginSliders[(size_t) i].get())
        {
            bool ownWrite = false;
            PanelEdit edit (undo, ownWrite);
            documentTree.getOrCreateChildWithName (DocumentKeys::pageType, nullptr)
                .setProperty (pageSetupPanel::marginKey (i), (float) slider->getValue(), undo);
        }
}

void PageSetupControls::showColourSelector (juce::Colour colour, juce::Button& button)
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop
                                                                | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setComponentID (button.getComponentID());
    // Set before the listener is added, so that opening the box does not itself report a change
    // and write a colour.
    selector->setCurrentColour (colour);
    selector->addChangeListener (this);
    selector->setSize (300, 400);
    // The call-out box takes ownership of the selector. With no parent component it stands on the
    // desktop, hence the screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (selector), button.getScreenBounds(), nullptr);
}

void PageSetupControls::buttonClicked (juce::Button* button)
{
    const auto page = getPageTree();
    if (button == &pageButton)
        return showColourSelector (Element::getColor (page), *button);
    if (button == &borderButton)
        return showColourSelector (Element::getBorderColor (page), *button);
    if (button == &backgroundButton)
        return showColourSelector (PageSetup::getBackgroundColor (documentTree), *button);
    if (button == &defaultsButton)
    {
        // The defaults apply once the keys are gone.
        auto* undo = host.getActiveViewUndoManager();
        if (undo == nullptr)
            return;
        bool ownWrite = false;
        PanelEdit edit (undo, ownWrite);
        // Looked up without creating it: a document with no page child has no page colours to
        // remove.
        auto pageTree = getPageTree();
        if (pageTree.isValid())
        {
            pageTree.removeProperty (DocumentKeys::color, undo);
            pageTree.removeProperty (DocumentKeys::borderColor, undo);
        }
        documentTree.removeProperty (DocumentKeys::backgroundColor, undo);
    }
}

void PageSetupControls::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    auto* undo = host.getActiveViewUndoManager();
    if (selector == nullptr || undo == nullptr)
        return;
    const auto id = selector->getComponentID();
    // Stored as 64 bits to keep the value positive: opaque black is 4278190080, which a signed
    // 32-bit integer could not hold.
    const juce::var value ((juce::int64) selector->getCurrentColour().getARGB());
    bool ownWrite = false;
    if (id == "Page" || id == "Border")
    {
        PanelEdit edit (undo, ownWrite);
        documentTree.getOrCreateChildWithName (DocumentKeys::pageType, nullptr)
            .setProperty (id == "Page" ? DocumentKeys::color : DocumentKeys::borderColor, value, undo);
    }
    else if (id == "Background")
    {
        PanelEdit edit (undo, ownWrite);
        documentTree.setProperty (DocumentKeys::backgroundColor, value, undo);
    }
}

void PageSetupControls::resized()
{
    auto area = getContentBounds();
    sizeHeader.setBounds (area.removeFromTop (32));
    {
        auto row = centreInRow (area, paper.getWidth() + 16 + orientation.getWidth(), 24);
        paper.setBounds (row.removeFromLeft (paper.getWidth()));
        row.removeFromLeft (16);
        orientation.setBounds (row);
    }
    area.removeFromTop (16);
    sizeLabel.setBounds (area.removeFromTop (24));
    area.removeFromTop (16);
    flowHeader.setBounds (area.removeFromTop (32));
    flow.setBounds (centreInRow (area, flow));
    area.removeFromTop (24);
    marginsHeader.setBounds (area.removeFromTop (32));
    // Places two items in equal columns, each centred at its own width, so a narrow label stands
    // over the middle of its slider.
    auto pairRow = [this, &area] (juce::Component& leftItem, juce::Component& rightItem, int height) {
        auto row = centreInRow (area, 2 * columnWidth + 16, height);
        leftItem.setBounds (row.removeFromLeft (columnWidth).withSizeKeepingCentre (leftItem.getWidth(), height));
        row.removeFromLeft (16);
        rightItem.setBounds (row.removeFromLeft (columnWidth).withSizeKeepingCentre (rightItem.getWidth(), height));
    };
    pairRow (marginLabels[0], marginLabels[1], marginLabels[0].getHeight());
    pairRow (*marginSliders[0], *marginSliders[1], marginSliders[0]->getHeight());
    area.removeFromTop (8);
    pairRow (marginLabels[2], marginLabels[3], marginLabels[2].getHeight());
    pairRow (*marginSliders[2], *marginSliders[3], marginSliders[2]->getHeight());
    area.removeFromTop (24);
    coloursHeader.setBounds (area.removeFromTop (32));
    auto buttonRow = [&area] (juce::TextButton& a, juce::TextButton& b) {
        // Each button as wide as its text; a row wider than the panel takes a narrower gap, then
        // narrower buttons (their text is fitted), so that nothing stands past the panel's edges.
        const int height = 28;
        const int room = area.getWidth();
        // With a room of 200 and best widths of 120 and 100, the gap first shrinks from 16 to its
        // floor of 4. The sum of 224 is still too wide, so 196 is shared in proportion: left gets
        // 106, rounded down, and right the remaining 90, which fills the 200 exactly.
        int left = a.getBestWidthForHeight (height), right = b.getBestWidthForHeight (height), gap = 16;
        if (left + gap + right > room)
            gap = std::max (4, room - left - right);
        if (left + gap + right > room && left + right > 0)
        {
            const int both = std::max (0, room - gap);
            left = both * left / (left + right);
            right = both - left;
        }
        auto row = centreInRow (area, left + gap + right, height);
        a.setBounds (row.removeFromLeft (left));
        row.removeFromLeft (gap);
        b.setBounds (row.removeFromLeft (right));
    };
    buttonRow (pageButton, borderButton);
    area.removeFromTop (8);
    buttonRow (backgroundButton, defaultsButton);
}
