#pragma once

#include "app/ui/PanelFactories.h"
#include "cloud/NetworkManager.h"
#include "document/CoverSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AssignmentPanel;
class CourseItem;
class DocumentManager;
class GradeRecordListItem;
class GradeRecordItem;

// The assignment type code of an "AssignmentData" tree: low byte the kind (0 ungraded, 1
// practice, 2 required), then flags: bit 0 single submission, bit 1 timed, bit 2 incremental.
int getAssignmentType (const juce::ValueTree& assignment);
int getAssignmentKind (int type);
int getAssignmentFlags (int type);
bool isPracticeAssignment (int type);
bool isRequiredAssignment (int type);
bool isSingleSubmissionAssignment (int type);
bool isMultipleSubmissionAssignment (int type);
bool isTimedAssignment (int type);
bool isIncrementalAssignment (int type);

// "mm:ss" of a number of seconds, rounded to the nearest second; minutes may exceed 99.
juce::String formatMinutesSeconds (double seconds);
// A time as the browser shows it: date, then the time without seconds on a 12-hour clock.
juce::String formatBrowserTime (juce::Time time);
// The value of the "Type" row: "Incremental " and "Timed " as they apply, then "Assignment",
// "Practice" or "Ungraded".
juce::String describeAssignmentType (int type);

// What the browser reaches outside itself.
struct AssignmentBrowserServices
{
    NetworkManager* client = nullptr;
    // The document cache and the open views (null: rows show no local state and always
    // download).
    DocumentManager* documents = nullptr;
    // The GuiSettings tree: "assignmentPanelLocation" and "assignmentPanelVisible".
    juce::ValueTree guiSettings;
    // The status icons (null: none).
    IconSource* icons = nullptr;
    // The look-and-feel of larger text that the rows use (null: the framework's).
    juce::LookAndFeel* largerText = nullptr;
};

//==============================================================================
// One row of the browser's tree. Its record is a cloud tree (or a local property tree).
class AssignmentTreeItemBase : public juce::TreeViewItem
{
public:
    explicit AssignmentTreeItemBase (juce::ValueTree record);

    const juce::ValueTree& getRecord() const noexcept { return record; }
    juce::ValueTree& getRecord() noexcept { return record; }

    // 0 idle, 1 fetching, 2 fetched. Tells the panel, which shows its busy overlay while an
    // item of its tree fetches.
    void setFetchState (int state, bool repaint);
    bool hasFetchState (int state) const noexcept { return fetchState == state; }
    int getFetchState() const noexcept { return fetchState; }

    CourseItem* getCourseItem() const;
    AssignmentPanel* getPanel() const;
    GradeRecordListItem* findGradeRecordList() const;
    GradeRecordItem* findGradeRecordItem (const juce::String& instanceId) const;

    static juce::Font getItemFont();
    // "Fetching..." while the item fetches, else empty.
    juce::String getFetchingText() const;
    // "Fetching..." in italics at the right end of the row.
    void paintFetchingLabel (juce::Graphics& g, int width, int height) const;

    // The text the row paints (tests and accessibility read it).
    virtual juce::String getRowText() const { return {}; }

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override { return 32; }
    bool canBeSelected() const override { return true; }
    juce::String getAccessibilityName() override { return getRowText(); }
    void paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour background,
                               bool isMouseOver) override;

    juce::Colour textColour { juce::Colours::white };

protected:
    juce::ValueTree record;

private:
    int fetchState = 0;
};

// The shown course: the tree's hidden root.
class CourseItem : public AssignmentTreeItemBase
{
public:
    CourseItem (juce::ValueTree course, AssignmentPanel& panel);

    AssignmentPanel& getPanel() const noexcept { return panel; }
    juce::String getUniqueName() const override;

private:
    AssignmentPanel& panel;
};

// An assignment set; every opening fetches its assignments (new ones are added).
class AssignmentSetItem : public AssignmentTreeItemBase
{
public:
    using AssignmentTreeItemBase::AssignmentTreeItemBase;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    // Asks the service for the set's assignments, unless a fetch of them runs.
    void fetchAssignments();
    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::String getRowText() const override;
};

// An assignment; opening it adds its property rows and its grading history row.
class AssignmentDocItem : public AssignmentTreeItemBase
{
public:
    using AssignmentTreeItemBase::AssignmentTreeItemBase;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::String getRowText() const override;

    // The three names of the assignment: course uuid, set key, document key.
    AssignmentInstanceKey getKey() const;
    // Adds the property rows and the grading history row (once).
    void addPropertyRows();
};

// "Type", "Due date", "Time allowed" or "Grading policy" of an assignment.
class AssignmentDocPropItem : public AssignmentTreeItemBase
{
public:
    AssignmentDocPropItem (const juce::String& title, const juce::String& value);

    juce::String getUniqueName() const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::String getRowText() const override;
    juce::String getTitle() const;
    juce::String getValue() const;
};

// An assignment's grading history; opening it fetches the grade records.
class GradeRecordListItem : public AssignmentTreeItemBase
{
public:
    using AssignmentTreeItemBase::AssignmentTreeItemBase;

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::String getRowText() const override;
    // "n submission(s)".
    juce::String getCountText() const;
};

// One graded submission.
class GradeRecordItem : public AssignmentTreeItemBase
{
public:
    using AssignmentTreeItemBase::AssignmentTreeItemBase;

    juce::String getUniqueName() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    juce::String getRowText() const override;
};

//==============================================================================
// The signed-in user's courses as a tree: the sets of one course, their assignments with
// property rows and grading history. Each level is fetched when its parent row opens; while
// an item of the shown tree fetches, a busy overlay swallows the panel's clicks. Completions
// find their items by the items' keys and are dropped when the item is no longer shown.
// Message thread only.
class AssignmentPanel : public AssignmentBrowserPanel,
                        public CloudEvents,
                        public juce::Button::Listener,
                        public juce::ComboBox::Listener
{
public:
    explicit AssignmentPanel (AssignmentBrowserServices services);
    ~AssignmentPanel() override;

    // Rebuilds the title row and the course box from the sign-in state.
    void refresh() override;
    // Shows the course with the index among the user's courses and fetches its sets.
    void selectCourse (int index);
    int getSelectedCourseIndex() const override { return selectedCourse; }
    // The record of the user's course with the index; invalid when there is none.
    juce::ValueTree getCourse (int index) const override;

    void setFetchingOverlay (bool shouldShow);
    bool hasFetchingOverlay() const noexcept { return overlay != nullptr; }
    juce::Component* getFetchingOverlay() const noexcept { return overlay.get(); }
    // Shows the overlay exactly while an item of the shown tree fetches.
    void updateFetchingOverlay();

    // CloudEvents.
    void addAssignmentSets (const juce::String& coursePath) override;
    void addAssignmentDocuments (const juce::String& setPath, int status) override;
    void addGradeRecords (const AssignmentInstanceKey& key, int status) override;
    void updateDocumentItem (const AssignmentInstanceKey& key, int status, const juce::String& instanceId) override;
    // Hands the outcome to the sign-in dialog on the main component's dialog stack.
    void signInFinished (int status) override;

    // AssignmentBrowserPanel.
    // Shown only while signed in (signed out, the browser has no "Close").
    void setCloseButtonVisible (bool visible) override;
    // Shown again, the open sets fetch their assignments anew.
    void shownChanged (bool isShown) override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Items of the shown course found by their keys; null when not shown.
    AssignmentSetItem* findSetItem (const juce::String& setKey) const;
    AssignmentDocItem* findDocItem (const AssignmentInstanceKey& key) const;

    CourseItem* getRootItem() const noexcept { return rootItem.get(); }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::ComboBox& getCourseBox() noexcept { return courseBox; }
    juce::TreeView& getTree() noexcept { return tree; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    const AssignmentBrowserServices& getServices() const noexcept { return services; }
    NetworkManager* getClient() const noexcept { return services.client; }

    // "assignmentPanelLocation" (4 drop-down, 1 left).
    int getLocation() const;

private:
    void setRoot (std::unique_ptr<CourseItem> newRoot);

    AssignmentBrowserServices services;
    juce::Label titleLabel { {}, "Assignments" };
    juce::ComboBox courseBox { {} };
    juce::TreeView tree { "AssignmentTree" };
    juce::TextButton closeButton { "Close" };
    std::unique_ptr<CourseItem> rootItem;
    int selectedCourse = -1;
    std::unique_ptr<juce::Component> overlay;

    JUCE_DECLARE_NON_COPYABLE (AssignmentPanel)
};
