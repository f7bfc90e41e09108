#pragma once

#include "cloud/AssignmentPanel.h"
#include "document/DocumentManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The texts of an assignment row's action button and the status icon's tooltips.
namespace AssignmentRowTexts
{
inline constexpr const char* inProgress = "The assignment is in progress.";
inline constexpr const char* uploadFailed = "The assignment upload failed. Try again later when the network is "
                                            "available or use the Export command to send the assignment to your "
                                            "teacher.";
inline constexpr const char* submitted = "The assigment has been sucessfully submitted at least once.";
inline constexpr const char* pastDue = "This assignment is past due and cannot be taken.";
inline constexpr const char* completed = "This assignment has been completed and cannot be retaken.";
} // namespace AssignmentRowTexts

// What the action button of an assignment shows: text, tooltip and whether it may be
// pressed, from the assignment record and the current time.
struct AssignmentAction
{
    juce::String text, tooltip;
    bool enabled = true;
};
AssignmentAction describeAssignmentAction (const juce::ValueTree& assignment, juce::Time now);

// The status icon of an assignment (0 none, 2 submitted, 15 in progress, 22 upload failed)
// and its tooltip for a local cache state; state 2 answers -1 (no change).
struct AssignmentStatus
{
    int icon = 0;
    juce::String tooltip;
};
AssignmentStatus describeAssignmentStatus (const juce::ValueTree& assignment, int cacheState);

// The component over an assignment row: the action button ("Read", "Try" or "Do") and the
// status icon of the local copy. It follows the document cache while it exists.
class AssignmentDocItemComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit AssignmentDocItemComponent (AssignmentDocItem& item);
    ~AssignmentDocItemComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void downloadNewDocument (const juce::String& courseUuid, const juce::String& setKey, const juce::String& docKey);
    // Text, tooltip and enablement from the record; never enables the button again.
    void updateActionAndStatus();
    // The status icon and its tooltip for a cache state.
    void updateLocalState (int state);
    // A cache file changed state; only files of this assignment count.
    void cacheStateChanged (const AssignmentFileKey& key, int state, int value);

    const AssignmentInstanceKey& getKey() const noexcept { return key; }
    juce::TextButton& getActionButton() noexcept { return actionButton; }
    juce::DrawableButton& getStatusButton() noexcept { return statusButton; }
    // How much of a row of the height the buttons cover at its right end.
    static int getButtonsWidth (int height) { return height + 74; }
    // The icon id the status button shows (0 none).
    int getStatusIcon() const noexcept { return statusIcon; }

private:
    struct CacheWatch;

    AssignmentDocItem& item;
    AssignmentInstanceKey key;
    juce::TextButton actionButton { "action" };
    juce::DrawableButton statusButton { "status", juce::DrawableButton::ImageFitted };
    int statusIcon = 0;
    std::unique_ptr<CacheWatch> watch;

    JUCE_DECLARE_NON_COPYABLE (AssignmentDocItemComponent)
};

// The component over a grade-record row: "View" downloads the graded submission.
class GradeRecordItemComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit GradeRecordItemComponent (GradeRecordItem& item);
    ~GradeRecordItemComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton& getViewButton() noexcept { return viewButton; }

private:
    GradeRecordItem& item;
    juce::TextButton viewButton { "View" };

    JUCE_DECLARE_NON_COPYABLE (GradeRecordItemComponent)
};
