/*
 * Builds the buttons and status icons shown in assignment and grade record rows, and starts the
 * downloads behind them. Two free functions turn an assignment record into plain descriptions of
 * its action and status, and the row component applies those to its buttons. Later cache events
 * reach the row through a small listener, which refreshes the icon, grading history, submission
 * count and action in that order. Clicks either bring an open view to the front or mark the tree
 * item as fetching and ask the network client for a document.
 */
#include "cloud/AssignmentRows.h"

#include "document/ElementTrees.h"

namespace CK = CloudKeys;

namespace
{
// A record without the property counts as zero submissions, so it is treated as not yet submitted.
int rowSubmissions (const juce::ValueTree& assignment)
{
    return static_cast<int> (assignment.getProperty (CK::submissionCount, 0));
}

juce::String rowText (const juce::ValueTree& tree, const juce::Identifier& key) { return tree.getProperty (key).toString(); }
} // namespace

// Picks the label and tooltip from the type first, then lets the due date or an earlier submission
// replace the tooltip and disable the action. The time is passed in, so the result depends only on
// the arguments and the translations.
AssignmentAction describeAssignmentAction (const juce::ValueTree& assignment, juce::Time now)
{
    using namespace AssignmentRowTexts;
    const int type = getAssignmentType (assignment);
    const bool completed = isSingleSubmissionAssignment (type) && rowSubmissions (assignment) > 0;
    AssignmentAction action;
    if (type == 0)
    {
        action.text = juce::translate ("Read");
        action.tooltip = juce::translate ("Read this document.");
    }
    else if (isPracticeAssignment (type))
    {
        action.text = juce::translate ("Try");
        // A timed, incremental practice assignment gets "Complete this timed practice assignment.
        // It can be incrementally graded and taken multiple times."
        action.tooltip = (isTimedAssignment (type) ? juce::translate ("Complete this timed practice assignment.")
                                                   : juce::translate ("Complete this practice assignment."))
                         + " "
                         + (isIncrementalAssignment (type)
                                ? juce::translate ("It can be incrementally graded and taken multiple times.")
                                : juce::translate ("It can be taken multiple times."));
    }
    else
    {
        action.text = juce::translate ("Do");
        action.tooltip = isTimedAssignment (type) ? juce::translate ("Complete this timed required assignment.")
                                                  : juce::translate ("Complete this required assignment.");
    }

    // An absent due date (time 0) counts as past.
    const juce::Time due (static_cast<juce::int64> (assignment.getProperty (CK::dueDate, 0)));
    // A due date equal to now is already past. This test comes before the completed one, so a
    // submitted single-submission assignment whose date has passed shows the past-due tooltip.
    // Type 0 has no deadline.
    if (type != 0 && due <= now)
    {
        action.tooltip = juce::translate (pastDue);
        action.enabled = false;
    }
    else if (completed)
    {
        action.tooltip = juce::translate (AssignmentRowTexts::completed);
        action.enabled = false;
    }
    return action;
}

// The local cache state takes precedence over the record's submission count, which is consulted
// only when the state has no case of its own.
AssignmentStatus describeAssignmentStatus (const juce::ValueTree& assignment, int state)
{
    using namespace AssignmentRowTexts;
    // A type 0 document ignores the cache state and takes the fallback below.
    if (getAssignmentType (assignment) == 0)
        state = 0;
    switch (state)
    {
        case 1: return { 15, juce::translate (inProgress) };
        // The negative icon tells updateLocalState to leave the current icon and tooltip alone.
        case 2: return { -1, {} };
        case 3: return { 22, juce::translate (uploadFailed) };
        case 4: return { 2, juce::translate (submitted) };
        default: break;
    }
    // With state 0 and a count of 2, the row still reads as submitted, although nothing local says
    // so.
    if (rowSubmissions (assignment) > 0)
        return { 2, juce::translate (submitted) };
    return {};
}

//==============================================================================
struct AssignmentDocItemComponent::CacheWatch : CacheListener
{
    CacheWatch (DocumentManager& manager, AssignmentDocItemComponent& r) : CacheListener (manager), row (r) {}
    void cacheStateChanged (const AssignmentFileKey& key, int state, int value) override
    {
        row.cacheStateChanged (key, state, value);
    }
    AssignmentDocItemComponent& row;
};

// The key must be set before the cache is queried and the watch is created, since both the lookup
// and the event filter compare against it.
AssignmentDocItemComponent::AssignmentDocItemComponent (AssignmentDocItem& owner) : item (owner)
{
    // The row's own area lets clicks through to the tree beneath, while the child buttons still
    // receive theirs.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (actionButton);
    actionButton.addListener (this);
    updateActionAndStatus();
    addAndMakeVisible (statusButton);
    key = item.getKey();

    auto* panel = item.getPanel();
    auto* documents = panel != nullptr ? panel->getServices().documents : nullptr;
    int state = 0;
    if (documents != nullptr)
    {
        // The order is the priority: the first state the cache reports wins, and 0 remains when
        // none does.
        for (int s : { CacheState::savedInCache, CacheState::uploadFailed, CacheState::uploaded })
            if (documents->hasCacheState (key, s))
            {
                state = s;
                break;
            }
        watch = std::make_unique<CacheWatch> (*documents, *this);
    }
    updateLocalState (state);
    setVisible (true);
    item.treeHasChanged();
}

// Defined here because CacheWatch is a complete type only in this file, and destroying the watch
// needs that.
AssignmentDocItemComponent::~AssignmentDocItemComponent() = default;

void AssignmentDocItemComponent::resized()
{
    // Laid out from the right. At 400 by 32 the inset area is 28 high, the action button spans x
    // 334 to 398, and after a gap of 8 the square status button spans 298 to 326.
    auto area = getLocalBounds().reduced (2);
    actionButton.setBounds (area.removeFromRight (64));
    area.removeFromRight (8);
    statusButton.setBounds (area.removeFromRight (area.getHeight()));
}

void AssignmentDocItemComponent::updateActionAndStatus()
{
    // Reads the record and clock afresh on every call, so a changed submission count or a passed
    // deadline takes effect at the next call.
    const auto action = describeAssignmentAction (item.getRecord(), juce::Time::getCurrentTime());
    if (! action.enabled)
        actionButton.setEnabled (false);
    actionButton.setButtonText (action.text);
    actionButton.setTooltip (action.tooltip);
}

void AssignmentDocItemComponent::updateLocalState (int state)
{
    const auto status = describeAssignmentStatus (item.getRecord(), state);
    if (status.icon < 0)
        return;
    statusIcon = status.icon;
    std::unique_ptr<juce::Drawable> image;
    if (auto* panel = item.getPanel(); panel != nullptr && panel->getServices().icons != nullptr && statusIcon != 0)
        image = panel->getServices().icons->getIcon (statusIcon, juce::Colours::white);
    // Icon 0 or a missing icon source leaves the image null, which clears any earlier picture.
    statusButton.setImages (image.get());
    statusButton.setTooltip (status.tooltip);
}

void AssignmentDocItemComponent::downloadNewDocument (const juce::String& courseUuid, const juce::String& setKey,
                                                      const juce::String& docKey)
{
    auto* panel = item.getPanel();
    if (panel == nullptr || panel->getClient() == nullptr)
        return;
    // Set before the request, so that a completion arriving during the call would not be
    // overwritten with the fetching state.
    item.setFetchState (1, true);
    panel->getClient()->fetchNewDocument (courseUuid, setKey, docKey);
}

void AssignmentDocItemComponent::buttonClicked (juce::Button* button)
{
    if (button != &actionButton)
        return;
    const auto current = item.getKey();
    auto* panel = item.getPanel();
    auto* documents = panel != nullptr ? panel->getServices().documents : nullptr;
    juce::File cached;
    // Without a cached file there is no view to look for, so the document is downloaded.
    if (documents == nullptr || ! documents->findNewestCacheFile (current, cached))
    {
        downloadNewDocument (current.course, current.assignmentSet, current.document);
        return;
    }
    // The newest cached file's name identifies the view. No view means a download, a view in the
    // background is brought forward, and the active one needs nothing.
    auto* view = documents->findView (AssignmentFileKey::fromFileStem (cached.getFileNameWithoutExtension()));
    if (view == nullptr)
        downloadNewDocument (current.course, current.assignmentSet, current.document);
    else if (view != documents->getActiveView())
        documents->bringToFront (*view);
}

void AssignmentDocItemComponent::cacheStateChanged (const AssignmentFileKey& fileKey, int state, int)
{
    // The watch may report other assignments too, so only events for this row's instance pass.
    if (! (fileKey.instance == key))
        return;
    updateLocalState (state);
    if (state == CacheState::uploaded)
    {
        auto* list = item.findGradeRecordList();
        if (list != nullptr && list->getNumSubItems() > 0)
        {
            // The history is fetched anew when it is next open.
            const bool wasOpen = list->isOpen();
            // The list fetches when it opens, so an open one must be closed first; opening it
            // again is then a real change that triggers the fetch.
            if (wasOpen)
                list->setOpen (false);
            list->clearSubItems();
            // A removed record row may have been fetching, so the overlay is worked out again from
            // the items that remain.
            if (auto* panel = item.getPanel())
                panel->updateFetchingOverlay();
            if (wasOpen)
                list->setOpen (true);
        }
        auto record = item.getRecord();
        // A ValueTree copy shares its data, so this updates the item's own record. It must precede
        // updateActionAndStatus: a single-submission assignment going from 0 to 1 is then seen as
        // completed and its button is disabled.
        record.setProperty (CK::submissionCount, rowSubmissions (record) + 1, nullptr);
        if (list != nullptr)
            list->repaintItem();
    }
    updateActionAndStatus();
}

//==============================================================================
GradeRecordItemComponent::GradeRecordItemComponent (GradeRecordItem& owner) : item (owner)
{
    setInterceptsMouseClicks (false, true);
    viewButton.setTooltip (juce::translate ("View the graded document."));
    addAndMakeVisible (viewButton);
    viewButton.addListener (this);
    setVisible (true);
    item.treeHasChanged();
}

GradeRecordItemComponent::~GradeRecordItemComponent() = default;

void GradeRecordItemComponent::resized() { viewButton.setBounds (getLocalBounds().reduced (2).removeFromRight (64)); }

void GradeRecordItemComponent::buttonClicked (juce::Button* button)
{
    if (button != &viewButton)
        return;
    // The record row sits under the history list, which sits under the assignment. The assignment
    // supplies the three key names and the record supplies the instance id. A detached row has no
    // such parents and the click does nothing.
    auto* list = item.getParentItem();
    auto* doc = list != nullptr ? dynamic_cast<AssignmentDocItem*> (list->getParentItem()) : nullptr;
    auto* panel = item.getPanel();
    if (doc == nullptr || panel == nullptr || panel->getClient() == nullptr)
        return;
    const auto key = doc->getKey();
    const auto instance = rowText (item.getRecord(), CK::instanceId);
    item.setFetchState (1, true);
    panel->getClient()->fetchSubmittedDocument (key.course, key.assignmentSet, key.document, instance);
}
