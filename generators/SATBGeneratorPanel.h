#pragma once

#include "generators/FourPartTemplate.h"
#include "generators/GeneratorPanels.h"
#include "generators/TemplateCollection.h"

#include <memory>
#include <vector>

class PGGListBoxModel;

// One listed group's row: the name (its tooltip tells the description and the number of
// variants), Add, Major and Minor. Major and Minor are enabled while Add is on, a mode only
// when the group holds templates in it, and one of them is always on. A disabled toggle is
// drawn faded (disabledAlpha).
class PGGListBoxRow : public juce::Component, public juce::Button::Listener
{
public:
    PGGListBoxRow (TemplateGroupRow* row, PGGListBoxModel* model);
    ~PGGListBoxRow() override;

    void setGroup (TemplateGroupRow* row);
    void setModeTogglesEnabled (bool enabled);

    juce::TextButton& getNameButton() noexcept { return name; }
    juce::ToggleButton& getAddToggle() noexcept { return add; }
    juce::ToggleButton& getMajorToggle() noexcept { return major; }
    juce::ToggleButton& getMinorToggle() noexcept { return minor; }
    TemplateGroupRow* getGroup() const noexcept { return group; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // The light fill behind a row; the check boxes draw their outline and tick dark on it.
    static constexpr juce::uint32 backgroundArgb = 0xfff4f4f4, tickArgb = 0xff202020, disabledTickArgb = 0xff707070;
    static constexpr float disabledAlpha = 0.4f;

private:
    TemplateGroupRow* group;
    PGGListBoxModel* model;
    juce::TextButton name;
    juce::ToggleButton add, major, minor;

    JUCE_DECLARE_NON_COPYABLE (PGGListBoxRow)
};

// The groups of the category on show, one row each, none included at start.
class PGGListBoxModel : public juce::ListBoxModel
{
public:
    explicit PGGListBoxModel (const juce::Array<juce::var>& groups);

    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    int includedCount() const;
    TemplateGroupRow& getRow (int index) { return *rows.at ((size_t) index); }

    std::vector<std::unique_ptr<TemplateGroupRow>> rows;
};

// The column heads "Group", "Add", "Major", "Minor".
class PGGListBoxHeader : public juce::Component
{
public:
    PGGListBoxHeader();
    juce::Label& getLabel (int index) { return *labels.at ((size_t) index); }
    void resized() override;

private:
    std::vector<std::unique_ptr<juce::Label>> labels;
};

// (A juce::ListBox already takes a tooltip.)
class PGGListBox : public juce::ListBox
{
public:
    PGGListBox();
};

// Four-part exercises: key signatures, a category of template groups (built-in ones, then
// after a separator each subfolder of the user's "Score Templates" folder that holds a
// ".json" file), the included groups with their modes, and the items; each item its own
// two-staff score.
class SATBGeneratorControls : public GeneratorControls, public juce::ComboBox::Listener
{
public:
    SATBGeneratorControls (EditPanel* owner, GeneratorHost host);
    ~SATBGeneratorControls() override;

    void generate() override;

    // The scores of the included rows: every usable group equally likely, whatever its
    // number of templates; each score paired with its group's row index. Empty with a
    // message when nothing can be made.
    struct Generated
    {
        std::vector<std::pair<int, std::unique_ptr<menc::Score>>> scores;
        juce::String problem;
    };
    static Generated generateFromRows (std::vector<std::unique_ptr<TemplateGroupRow>>& rows,
                                       const std::vector<int>& signatures, int items, RandomSource& random);

    GenKeySigsPanel& getKeySigsPanel() noexcept { return keys; }
    juce::ComboBox& getCategoryBox() noexcept { return categories; }
    PGGListBox& getListBox() noexcept { return list; }
    PGGListBoxModel* getModel() noexcept { return model.get(); }
    const juce::StringArray& getCategoryKeys() const noexcept { return categoryKeys; }
    std::vector<juce::Component*> getRows() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;

private:
    SectionHeader keysHeader { "Allowable Key Signatures" };
    GenKeySigsPanel keys;
    SectionHeader categoriesHeader { "Score Categories" };
    juce::ComboBox categories;
    PGGListBox list;
    std::unique_ptr<PGGListBoxModel> model;
    BuiltInTemplates builtIn;
    juce::StringArray categoryKeys;
};
