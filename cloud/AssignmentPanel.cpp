/*
 * Shows one course of the signed-in user as a tree of sets, assignments, properties and grade
 * records. Opening a row asks the client for data; the add methods then turn children already
 * present in the row's ValueTree record into rows, finding the place by keys or paths, so an
 * answer for a course no longer shown is dropped. Each row keeps a fetch state: 1 while a request
 * runs, 2 after success, 0 after failure. The busy overlay is derived from those states. The root
 * must be in place before a request goes out, since answers are matched against it.
 */
#include "cloud/AssignmentPanel.h"

#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/ui/ShellColours.h"
#include "cloud/AssignmentRows.h"
#include "cloud/SignInDialog.h"
#include "document/ElementTrees.h"

#include <unordered_set>

namespace CK = CloudKeys;
namespace DK = DocumentKeys;

namespace
{
const juce::Colour browserSecondaryText (211, 211, 211);
// Type and property names of the small records that property rows make for themselves; they do not
// come from the client.
const juce::Identifier propItemType ("AssignmentDocPropItem");
const juce::Identifier propTitle ("title"), propValue ("value");

// A missing property, or an invalid tree, gives empty text.
juce::String browserText (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return tree.getProperty (key).toString();
}

int browserInt (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return static_cast<int> (tree.getProperty (key, 0));
}

// The stored number is read as milliseconds since 1970, so a missing property gives the epoch and
// not an invalid time.
juce::Time browserTime (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return juce::Time (static_cast<juce::int64> (tree.getProperty (key, 0)));
}

// Whether the item or one below it is fetching.
bool browserAnyFetching (juce::TreeViewItem& item)
{
    // The item itself is tested before its children, and the walk ends at the first row in state
    // 1.
    if (auto* base = dynamic_cast<AssignmentTreeItemBase*> (&item); base != nullptr && base->hasFetchState (1))
        return true;
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (browserAnyFetching (*item.getSubItem (i)))
            return true;
    return false;
}

// Returns the first direct child of type Item whose record holds the value, or null; children of
// other types are passed over. A record without the key compares as empty text, so an empty value
// matches it.
template <typename Item>
Item* browserFindSubItem (const juce::TreeViewItem& parent, const juce::Identifier& key, const juce::String& value)
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<Item*> (parent.getSubItem (i)))
            if (browserText (item->getRecord(), key) == value)
                return item;
    return nullptr;
}

// The texts of key of the parent's sub-items of type Item, gathered in one pass: each record
// of a reply is looked up among the rows already shown, and a walk of all the rows for each
// record would grow with the square of the reply.
template <typename Item>
std::unordered_set<juce::String> browserSubItemTexts (const juce::TreeViewItem& parent, const juce::Identifier& key)
{
    std::unordered_set<juce::String> texts;
    for (int i = 0; i < parent.getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<Item*> (parent.getSubItem (i)))
            texts.insert (browserText (item->getRecord(), key));
    return texts;
}

void browserDrawRowText (juce::Graphics& g, const AssignmentTreeItemBase& item, const juce::String& text, int x, int width,
                  int height)
{
    g.setFont (AssignmentTreeItemBase::getItemFont());
    g.setColour (item.textColour);
    // Squeezed a little before it is cut short: the columns are narrow in a 300-pixel panel.
    g.drawFittedText (text, x, 0, juce::jmax (0, width), height, juce::Justification::centredLeft, 1, 0.8f);
}
} // namespace

//==============================================================================
int getAssignmentType (const juce::ValueTree& assignment) { return browserInt (assignment, CK::assignmentType); }
// The type packs two bytes: the kind in the low one, flags in the next. For 1282 the kind is 1282
// & 255 = 2 (required) and the flags are 1282 >> 8 = 5, that is bits 1 and 4: single submission
// and incremental, not timed.
int getAssignmentKind (int type) { return type & 255; }
int getAssignmentFlags (int type) { return (type >> 8) & 255; }
bool isPracticeAssignment (int type) { return getAssignmentKind (type) == 1; }
bool isRequiredAssignment (int type) { return getAssignmentKind (type) == 2; }
bool isSingleSubmissionAssignment (int type) { return (getAssignmentFlags (type) & 1) != 0; }
bool isMultipleSubmissionAssignment (int type) { return ! isSingleSubmissionAssignment (type); }
bool isTimedAssignment (int type) { return (getAssignmentFlags (type) & 2) != 0; }
bool isIncrementalAssignment (int type) { return (getAssignmentFlags (type) & 4) != 0; }

juce::String formatMinutesSeconds (double seconds)
{
    // Rounds to whole seconds; the tiny addend lifts a value that lies just under a half because
    // of floating-point error. Minutes are not carried into hours: 3725 gives 62:05.
    const auto total = (juce::int64) std::llround (seconds + 1.5e-8);
    const auto twoDigits = [] (juce::int64 v) { return (v < 10 ? "0" : "") + juce::String (v); };
    return twoDigits (total / 60) + ":" + twoDigits (total % 60);
}

// Date and time without seconds, on the 12-hour clock.
juce::String formatBrowserTime (juce::Time time) { return time.toString (true, true, false, false); }

// Flag words come first, then the kind: 1282 reads "Incremental Assignment". A kind other than 1
// or 2 reads "Ungraded".
juce::String describeAssignmentType (int type)
{
    juce::String text;
    if (isIncrementalAssignment (type))
        text << juce::translate ("Incremental") << " ";
    if (isTimedAssignment (type))
        text << juce::translate ("Timed") << " ";
    if (isRequiredAssignment (type))
        text << juce::translate ("Assignment");
    else if (isPracticeAssignment (type))
        text << juce::translate ("Practice");
    else
        text << juce::translate ("Ungraded");
    return text;
}

//==============================================================================
AssignmentTreeItemBase::AssignmentTreeItemBase (juce::ValueTree r) : record (std::move (r)) {}

// Each change of state works out the overlay anew from all the rows. A row not under the panel's
// current root has no panel, and then only its own state changes.
void AssignmentTreeItemBase::setFetchState (int state, bool repaint)
{
    fetchState = state;
    if (repaint)
        repaintItem();
    if (auto* panel = getPanel())
        panel->updateFetchingOverlay();
}

// Climbs to the topmost item, which is the course once the row is attached. A row not yet added
// below a course gives null, so callers have to check.
CourseItem* AssignmentTreeItemBase::getCourseItem() const
{
    const juce::TreeViewItem* top = this;
    while (top->getParentItem() != nullptr)
        top = top->getParentItem();
    return dynamic_cast<CourseItem*> (const_cast<juce::TreeViewItem*> (top));
}

// The course must also be the panel's current root. Rows of a course that is not, or is no longer,
// shown get null and so neither start a fetch nor touch the overlay.
AssignmentPanel* AssignmentTreeItemBase::getPanel() const
{
    auto* course = getCourseItem();
    if (course == nullptr || course->getPanel().getRootItem() != course)
        return nullptr;
    return &course->getPanel();
}

// The list row is made with the assignment's property rows, so this is null until they have been
// added.
GradeRecordListItem* AssignmentTreeItemBase::findGradeRecordList() const
{
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* list = dynamic_cast<GradeRecordListItem*> (getSubItem (i)))
            return list;
    return nullptr;
}

// Null means either that the list row does not exist yet or that no record with this id is shown
// in it.
GradeRecordItem* AssignmentTreeItemBase::findGradeRecordItem (const juce::String& instanceId) const
{
    if (auto* list = findGradeRecordList())
        return browserFindSubItem<GradeRecordItem> (*list, CK::instanceId, instanceId);
    return nullptr;
}

juce::Font AssignmentTreeItemBase::getItemFont() { return juce::Font (15.0f); }

juce::String AssignmentTreeItemBase::getFetchingText() const
{
    return hasFetchState (1) ? juce::translate ("Fetching") + "..." : juce::String();
}

// The label is as wide as its text plus 4 pixels and ends at the given width; a caller that needs
// room at the right passes a smaller width.
void AssignmentTreeItemBase::paintFetchingLabel (juce::Graphics& g, int width, int height) const
{
    const auto font = getItemFont().italicised();
    const auto text = getFetchingText();
    const int w = font.getStringWidth (text) + 4;
    g.setFont (font);
    g.setColour (browserSecondaryText);
    g.drawText (text, width - w, 0, w, height, juce::Justification::centredLeft, false);
}

void AssignmentTreeItemBase::paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                   juce::Colour, bool isMouseOver)
{
    // The triangle is built in a unit square, pointing down when open and right when closed, and
    // scaled afterwards.
    juce::Path triangle;
    if (isOpen())
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
    // A quarter of the height is left free above and below: an area 20 high leaves 10 for the
    // triangle. The scaling keeps its proportions.
    const auto box = area.reduced (4.0f, area.getHeight() / 4.0f);
    g.setColour (isMouseOver ? textColour.contrasting (0.25f) : textColour);
    g.fillPath (triangle, triangle.getTransformToScaleToFit (box, true));
}

//==============================================================================
CourseItem::CourseItem (juce::ValueTree course, AssignmentPanel& p) : AssignmentTreeItemBase (std::move (course)), panel (p) {}

juce::String CourseItem::getUniqueName() const { return browserText (record, CK::uuid); }

//==============================================================================
juce::String AssignmentSetItem::getUniqueName() const { return browserText (record, CK::setKey); }

void AssignmentSetItem::itemOpennessChanged (bool isNowOpen)
{
    // Every opening asks again: an assignment published since the last fetch appears.
    if (isNowOpen)
        fetchAssignments();
}

// State 1 works as a lock: opening the set again, or showing the panel again, while a request runs
// sends no second one. After an answer the state is 2 or 0, and the next call asks again.
void AssignmentSetItem::fetchAssignments()
{
    if (hasFetchState (1))
        return;
    auto* course = getCourseItem();
    auto* panel = getPanel();
    if (course == nullptr || panel == nullptr || panel->getClient() == nullptr)
        return;
    // Marked before the request goes out: an answer delivered within the call would otherwise be
    // overwritten by 1, and the row would stay busy.
    setFetchState (1, true);
    const auto& courseRecord = course->getRecord();
    panel->getClient()->fetchAssignments (browserText (courseRecord, CK::uuid), browserText (record, CK::setKey),
                                          browserText (courseRecord, CK::userCourseRole));
}

// The number is the row's position among its siblings, counted from 1, and is not stored in the
// record.
juce::String AssignmentSetItem::getRowText() const
{
    return juce::String (getIndexInParent() + 1) + ". " + browserText (record, DK::title);
}

void AssignmentSetItem::paintItem (juce::Graphics& g, int width, int height)
{
    browserDrawRowText (g, *this, getRowText(), 2, width - 2, height);
    // A set that already has children keeps showing their count while it is fetched again; the
    // label appears only for a set with none.
    if (record.getNumChildren() > 0)
    {
        g.setFont (getItemFont());
        g.drawText ("(" + juce::String (record.getNumChildren()) + ")", width - 32, 0, 32, height,
                    juce::Justification::centredLeft, false);
    }
    else if (hasFetchState (1))
    {
        paintFetchingLabel (g, width, height);
    }
}

//==============================================================================
juce::String AssignmentDocItem::getUniqueName() const { return browserText (record, CK::docKey); }

// Gathers the key from the row and its ancestors. Parts whose ancestor is not found stay empty, so
// a complete key needs the row to be attached below its set and course.
AssignmentInstanceKey AssignmentDocItem::getKey() const
{
    AssignmentInstanceKey key;
    key.document = browserText (record, CK::docKey);
    if (auto* set = dynamic_cast<AssignmentTreeItemBase*> (getParentItem()))
        key.assignmentSet = browserText (set->getRecord(), CK::setKey);
    if (auto* course = getCourseItem())
        key.course = browserText (course->getRecord(), CK::uuid);
    return key;
}

void AssignmentDocItem::itemOpennessChanged (bool isNowOpen)
{
    // The rows are made at the first opening and kept, so later openings leave the open state and
    // grade records below them alone.
    if (isNowOpen && getNumSubItems() == 0)
        addPropertyRows();
}

void AssignmentDocItem::addPropertyRows()
{
    // Checked here as well, so that a direct call cannot add the rows twice.
    if (getNumSubItems() > 0)
        return;
    const int type = getAssignmentType (record);
    addSubItem (new AssignmentDocPropItem (juce::translate ("Type"), describeAssignmentType (type)));
    addSubItem (new AssignmentDocPropItem (juce::translate ("Due date"), formatBrowserTime (browserTime (record, CK::dueDate))));
    // Only timed assignments get this row. The stored value is taken as seconds: 5400 shows as
    // 90:00.
    if (isTimedAssignment (type))
        addSubItem (new AssignmentDocPropItem (juce::translate ("Time allowed"),
                                               formatMinutesSeconds (browserInt (record, CK::timedAssignmentTime))));
    addSubItem (new AssignmentDocPropItem (juce::translate ("Grading policy"),
                                           isMultipleSubmissionAssignment (type) ? juce::translate ("Multiple submission")
                                                                                 : juce::translate ("Single submission")));
    // The list row gets the assignment's own record, not one of its own: its submission count is
    // read from there, and the grade records are children of it. The tree item owns each added
    // row.
    addSubItem (new GradeRecordListItem (record));
}

// The tree view asks for this component when the row comes into view and owns what is returned.
std::unique_ptr<juce::Component> AssignmentDocItem::createItemComponent()
{
    return std::make_unique<AssignmentDocItemComponent> (*this);
}

juce::String AssignmentDocItem::getRowText() const
{
    return juce::String (getIndexInParent() + 1) + ". " + browserText (record, DK::title);
}

void AssignmentDocItem::paintItem (juce::Graphics& g, int width, int height)
{
    browserDrawRowText (g, *this, getRowText(), 2, width - 2, height);
    if (! hasFetchState (1))
        return;
    // Left of the row's buttons, over the end of the title.
    const auto font = getItemFont().italicised();
    // The leading spaces widen the filled strip, so the label does not touch the title it covers.
    const auto text = "   " + getFetchingText();
    const int w = font.getStringWidth (text) + 4;
    // The buttons' width depends on the row height, so the label's right edge is worked out at
    // each painting.
    const int right = width - AssignmentDocItemComponent::getButtonsWidth (height);
    // The strip is filled with the panel's background first; otherwise the title would show
    // through the label.
    g.setColour (panelBackgroundColour);
    g.fillRect (right - w, 0, w, height);
    g.setFont (font);
    g.setColour (browserSecondaryText);
    g.drawText (text, right - w, 0, w, height, juce::Justification::centredRight, false);
}

//==============================================================================
AssignmentDocPropItem::AssignmentDocPropItem (const juce::String& title, const juce::String& value)
    : AssignmentTreeItemBase (juce::ValueTree (propItemType))
{
    // Title and value go into a record like that of the other rows, so the shared code that reads
    // records works here too. No undo manager takes part.
    record.setProperty (propTitle, title, nullptr);
    record.setProperty (propValue, value, nullptr);
}

juce::String AssignmentDocPropItem::getUniqueName() const { return browserText (record, CK::uuid); }
juce::String AssignmentDocPropItem::getTitle() const { return browserText (record, propTitle); }
juce::String AssignmentDocPropItem::getValue() const { return browserText (record, propValue); }
juce::String AssignmentDocPropItem::getRowText() const { return getTitle() + ": " + getValue(); }

// Two fixed columns: the title takes 100 pixels from 2, the value starts at 124 and takes the
// rest. In a row narrower than 124 the value's width is negative and is drawn as 0.
void AssignmentDocPropItem::paintItem (juce::Graphics& g, int width, int height)
{
    browserDrawRowText (g, *this, getTitle() + ":", 2, 100, height);
    browserDrawRowText (g, *this, getValue(), 124, width - 124, height);
}

//==============================================================================
juce::String GradeRecordListItem::getUniqueName() const { return browserText (record, CK::uuid); }

void GradeRecordListItem::itemOpennessChanged (bool isNowOpen)
{
    // Unlike a set, the list does not ask again once it shows records. A failed or empty answer
    // leaves it without rows, so the next opening asks again.
    if (! isNowOpen || getNumSubItems() > 0)
        return;
    auto* doc = dynamic_cast<AssignmentDocItem*> (getParentItem());
    auto* course = getCourseItem();
    auto* panel = getPanel();
    if (doc == nullptr || course == nullptr || panel == nullptr || panel->getClient() == nullptr)
        return;
    const auto key = doc->getKey();
    // The state is set before the request for the same reason as in a set: an answer within the
    // call must come last.
    setFetchState (1, true);
    panel->getClient()->fetchGradeRecords (key.course, key.assignmentSet, key.document,
                                           browserText (course->getRecord(), CK::userCourseRole));
}

juce::String GradeRecordListItem::getCountText() const
{
    // The count comes from the assignment's record and not from the rows, so it can be shown
    // before the history is fetched. A missing count reads as 0, "0 submissions"; only 1 takes the
    // singular.
    const int n = browserInt (record, CK::submissionCount);
    return juce::String (n) + " " + (n == 1 ? juce::translate ("submission") : juce::translate ("submissions"));
}

juce::String GradeRecordListItem::getRowText() const
{
    return juce::translate ("Grading History") + ": " + getCountText();
}

void GradeRecordListItem::paintItem (juce::Graphics& g, int width, int height)
{
    browserDrawRowText (g, *this, juce::translate ("Grading History") + ":", 2, 100, height);
    browserDrawRowText (g, *this, getCountText(), 124, width - 124, height);
    if (hasFetchState (1))
        paintFetchingLabel (g, width, height);
}

//==============================================================================
juce::String GradeRecordItem::getUniqueName() const { return browserText (record, CK::uuid); }

std::unique_ptr<juce::Component> GradeRecordItem::createItemComponent()
{
    return std::make_unique<GradeRecordItemComponent> (*this);
}

// With grade B and 85 percent the row reads "Received B (85%) on", followed by the submission
// time.
juce::String GradeRecordItem::getRowText() const
{
    return juce::translate ("Received") + " " + browserText (record, CK::letterGrade) + " (" + browserText (record, CK::percentCorrect)
           + "%)" + " " + juce::translate ("on") + " " + formatBrowserTime (browserTime (record, CK::submissionTimestamp));
}

void GradeRecordItem::paintItem (juce::Graphics& g, int width, int height)
{
    // The last 60 pixels stay free of the text, and the fetching label ends 8 pixels further left.
    browserDrawRowText (g, *this, getRowText(), 2, width - 60, height);
    if (hasFetchState (1))
        paintFetchingLabel (g, width - 68, height);
}

//==============================================================================
AssignmentPanel::AssignmentPanel (AssignmentBrowserServices s) : services (std::move (s))
{
    setVisible (true);
    setSize (300, 400);
    setMouseClickGrabsKeyboardFocus (false);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setMinimumHorizontalScale (0.5f);
    courseBox.setTextWhenNothingSelected (juce::translate ("Select Course"));
    courseBox.addListener (this);
    // The course itself is a hidden root, so its sets look like the top level. Rows start closed
    // because opening one is what starts its fetch.
    tree.setRootItemVisible (false);
    tree.setDefaultOpenness (false);
    // The tree only refers to this look and feel, so it has to outlive the panel.
    tree.setLookAndFeel (services.largerText);
    tree.setIndentSize (20);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::linesColourId, panelOutlineColour);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::white.withAlpha (0.12f));
    closeButton.addListener (this);
    fitButtonToText (closeButton, 28);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (courseBox);
    addAndMakeVisible (tree);
    addAndMakeVisible (closeButton);
    // Comes last, as it fills and lays out the children set up above.
    refresh();
}

AssignmentPanel::~AssignmentPanel()
{
    overlay.reset();
    // The rows go through setRoot while the tree still exists, rather than being left to the order
    // in which the members are destroyed.
    setRoot (nullptr);
}

// Without a stored setting the location is 4, the value at which refresh() shows the close button
// and updateDocumentItem() turns the panel off.
int AssignmentPanel::getLocation() const
{
    return static_cast<int> (services.guiSettings.getProperty (settingsKeys::assignmentPanelLocation, 4));
}

// Takes ownership of the new root; null empties the tree. Every change of the shown course goes
// through here.
void AssignmentPanel::setRoot (std::unique_ptr<CourseItem> newRoot)
{
    // The rows go while the tree still shows them: each tells the tree as it is deleted, and
    // the tree drops its row component and forgets it as the row under the pointer. Rows
    // taken from the tree first would leave it pointing at a deleted row component, reached
    // by the pointer's next move over the tree.
    if (rootItem != nullptr)
        rootItem->clearSubItems();
    // The tree only borrows the root, so it lets go of the old one before the next line deletes
    // it.
    tree.setRootItem (nullptr);
    rootItem = std::move (newRoot);
    if (rootItem != nullptr)
    {
        // A tree opens a hidden root by itself, so the sets show although rows are closed by
        // default.
        tree.setRootItem (rootItem.get());
        tree.setRootItemVisible (false);
        tree.setDefaultOpenness (false);
    }
    // The old rows took their fetch states with them, so an overlay raised by their requests goes
    // here too.
    updateFetchingOverlay();
}

// Starts again from the client's present state, dropping rows and selection. Signed out, only the
// title is left. With two or more courses the tree stays empty until one is chosen; a single
// course is selected at once, and its name replaces the box.
void AssignmentPanel::refresh()
{
    // Cleared without a notification, so that comboBoxChanged() does not run in the middle of the
    // rebuild.
    courseBox.clear (juce::dontSendNotification);
    setRoot (nullptr);
    selectedCourse = -1;
    const bool signedIn = services.client != nullptr && services.client->isSignedIn();
    if (! signedIn)
    {
        titleLabel.setText (juce::translate ("Assignment Browser"), juce::dontSendNotification);
        titleLabel.setVisible (true);
        courseBox.setVisible (false);
        closeButton.setVisible (false);
        resized();
        return;
    }

    const auto courses = services.client->getUserCourses();
    // Ids are the index plus 1, because a combo box keeps 0 for "nothing selected";
    // comboBoxChanged() takes the 1 off again.
    for (int i = 0; i < courses.getNumChildren(); ++i)
        courseBox.addItem (browserText (courses.getChild (i), DK::title), i + 1);

    const int n = courseBox.getNumItems();
    if (n >= 2)
    {
        titleLabel.setVisible (false);
        courseBox.setVisible (true);
    }
    else if (n == 1)
    {
        titleLabel.setText (courseBox.getItemText (0), juce::dontSendNotification);
        selectCourse (0);
        titleLabel.setVisible (true);
        courseBox.setVisible (false);
    }
    else
    {
        titleLabel.setText (juce::translate ("No Veltrana courses associated with the account ")
                                + browserText (services.client->getUserData(), CK::email) + ".",
                            juce::dontSendNotification);
        titleLabel.setVisible (true);
        courseBox.setVisible (false);
    }
    closeButton.setVisible (getLocation() == 4);
    // The title's margins depend on whether the close button is visible, so the layout follows the
    // changes of visibility.
    resized();
}

juce::ValueTree AssignmentPanel::getCourse (int index) const
{
    // An index of -1 (no course selected), one past the end or a missing client gives an invalid
    // tree, which callers can test with isValid().
    return services.client != nullptr && index >= 0 ? services.client->getUserCourses().getChild (index) : juce::ValueTree();
}

void AssignmentPanel::selectCourse (int index)
{
    selectedCourse = index;
    // The old course goes before the new one is looked up, so an index without a course leaves an
    // empty tree and not the previous rows.
    setRoot (nullptr);
    if (services.client == nullptr)
        return;
    const auto course = services.client->getUserCourses().getChild (index);
    if (! course.isValid())
        return;
    // The root is set before the request: addAssignmentSets() ignores an answer whose course is
    // not the root.
    setRoot (std::make_unique<CourseItem> (course, *this));
    services.client->fetchAssignmentSets (browserText (course, CK::uuid), browserText (course, CK::userCourseRole));
}

void AssignmentPanel::shownChanged (bool isShown)
{
    // Shown again: the open sets ask for their assignments, so that one published meanwhile
    // appears.
    if (! isShown || rootItem == nullptr)
        return;
    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        if (auto* set = dynamic_cast<AssignmentSetItem*> (rootItem->getSubItem (i)); set != nullptr && set->isOpen())
            set->fetchAssignments();
}

void AssignmentPanel::setCloseButtonVisible (bool visible)
{
    // A request to show the button is overruled while nobody is signed in.
    closeButton.setVisible (visible && services.client != nullptr && services.client->isSignedIn());
    resized();
}

void AssignmentPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &courseBox)
        return;
    // Id 0 means that nothing is selected; the shown course then stays.
    if (const int id = courseBox.getSelectedId(); id > 0)
        selectCourse (id - 1);
}

void AssignmentPanel::buttonClicked (juce::Button* button)
{
    // Only the setting is written here; the panel does not hide itself.
    if (button == &closeButton)
        services.guiSettings.setProperty (settingsKeys::assignmentPanelVisible, false, nullptr);
}

void AssignmentPanel::setFetchingOverlay (bool shouldShow)
{
    if (! shouldShow)
    {
        overlay.reset();
        return;
    }
    // An overlay already present is kept, so repeated calls while several rows fetch do not stack
    // another on top.
    if (overlay == nullptr)
        overlay = createBusyOverlay (*this);
}

// With two requests running, the overlay stays until the second has ended too, since one row in
// state 1 is enough to keep it.
void AssignmentPanel::updateFetchingOverlay() { setFetchingOverlay (rootItem != nullptr && browserAnyFetching (*rootItem)); }

AssignmentSetItem* AssignmentPanel::findSetItem (const juce::String& setKey) const
{
    return rootItem != nullptr ? browserFindSubItem<AssignmentSetItem> (*rootItem, CK::setKey, setKey) : nullptr;
}

AssignmentDocItem* AssignmentPanel::findDocItem (const AssignmentInstanceKey& key) const
{
    // The course is compared first: the set and document keys are looked up only within the shown
    // course.
    if (rootItem == nullptr || browserText (rootItem->getRecord(), CK::uuid) != key.course)
        return nullptr;
    if (auto* set = findSetItem (key.assignmentSet))
        return browserFindSubItem<AssignmentDocItem> (*set, CK::docKey, key.document);
    return nullptr;
}

void AssignmentPanel::addAssignmentSets (const juce::String& coursePath)
{
    // The path is compared with the one the shown course's key makes, never parsed: keys may
    // hold "/".
    if (rootItem == nullptr || "/" + browserText (rootItem->getRecord(), CK::uuid) != coursePath)
        return;
    // The set starts with the keys already shown, and insert() reports false for a key it holds.
    // So a repeated answer adds nothing, and a key occurring twice in the record gets one row.
    // Rows are only added, never removed, which keeps open rows as they are.
    auto shown = browserSubItemTexts<AssignmentSetItem> (*rootItem, CK::setKey);
    for (const auto& set : rootItem->getRecord())
        if (set.hasType (CK::assignmentSetDataType) && shown.insert (browserText (set, CK::setKey)).second)
            rootItem->addSubItem (new AssignmentSetItem (set));
}

void AssignmentPanel::addAssignmentDocuments (const juce::String& setPath, int status)
{
    if (rootItem == nullptr)
        return;
    // Course "c1" and set "s1" make the path "/c1/s1". Each shown set's path is built and compared
    // whole until one matches.
    const auto coursePath = "/" + browserText (rootItem->getRecord(), CK::uuid);
    AssignmentSetItem* set = nullptr;
    for (int i = 0; i < rootItem->getNumSubItems() && set == nullptr; ++i)
        if (auto* candidate = dynamic_cast<AssignmentSetItem*> (rootItem->getSubItem (i)))
            if (coursePath + "/" + browserText (candidate->getRecord(), CK::setKey) == setPath)
                set = candidate;
    if (set == nullptr)
        return;
    // After a failure the rows already shown stay; only the state goes back to 0.
    if (status == CloudStatus::ok)
    {
        auto shown = browserSubItemTexts<AssignmentDocItem> (*set, CK::docKey);
        for (const auto& assignment : set->getRecord())
            if (assignment.hasType (DK::assignmentDataType) && shown.insert (browserText (assignment, CK::docKey)).second)
                set->addSubItem (new AssignmentDocItem (assignment));
    }
    // Set for failures as well, since a state left at 1 would block later fetches of this set and
    // keep the overlay up. No repaint is asked for, as the tree is told of the change right after.
    set->setFetchState (status == CloudStatus::ok ? 2 : 0, false);
    set->treeHasChanged();
}

void AssignmentPanel::addGradeRecords (const AssignmentInstanceKey& key, int status)
{
    auto* doc = findDocItem (key);
    auto* list = doc != nullptr ? doc->findGradeRecordList() : nullptr;
    // Without the assignment's row, or before its property rows exist, there is no place for the
    // records and the answer is dropped.
    if (list == nullptr)
        return;
    if (status == CloudStatus::ok)
    {
        auto shown = browserSubItemTexts<GradeRecordItem> (*list, CK::instanceId);
        // The grades are read from the assignment's record, so they must have been put there
        // before this call.
        for (const auto& grade : doc->getRecord())
            if (grade.hasType (CK::assignmentRecordDataType) && shown.insert (browserText (grade, CK::instanceId)).second)
                list->addSubItem (new GradeRecordItem (grade));
    }
    list->setFetchState (status == CloudStatus::ok ? 2 : 0, false);
    list->treeHasChanged();
}

void AssignmentPanel::updateDocumentItem (const AssignmentInstanceKey& key, int status, const juce::String& instanceId)
{
    auto* doc = findDocItem (key);
    if (doc == nullptr)
        return;
    // An empty instance id means the assignment's own row; any other id means one of its grade
    // records. If that record is not shown, the call ends without touching the state or the
    // setting.
    AssignmentTreeItemBase* target = doc;
    if (instanceId.isNotEmpty())
        target = doc->findGradeRecordItem (instanceId);
    if (target == nullptr)
        return;
    target->setFetchState (status == CloudStatus::ok ? 2 : 0, true);
    // At this location the panel's visibility is turned off after success and failure alike.
    if (getLocation() == 4)
        services.guiSettings.setProperty (settingsKeys::assignmentPanelVisible, false, nullptr);
}

void AssignmentPanel::signInFinished (int status)
{
    // Does nothing when the panel is not inside a main component or the sign-in dialog is not
    // open.
    if (auto* main = findParentComponentOfClass<MainComponent>())
        if (auto* dialog = dynamic_cast<SignInDialog*> (main->findDialog (panelIds::signInDialog)))
            dialog->signInFinished (status);
}

void AssignmentPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
    g.setColour (panelOutlineColour);
    // The outline is drawn by the panel around the tree, whose own background is transparent.
    g.drawRoundedRectangle (tree.getBounds().toFloat(), 4.0f, 1.0f);
    g.drawRect (getLocalBounds().toFloat(), 0.5f);
}

void AssignmentPanel::resized()
{
    auto area = getLocalBounds().reduced (8);
    const auto full = area;
    auto titleRow = area.removeFromTop (32);
    // At the default width of 300 the row is 284 wide after the 8-pixel border, which leaves 62 on
    // each side of the box.
    const auto box = titleRow.withSizeKeepingCentre (160, 32);
    courseBox.setBounds (box);
    // The title is centred like the box; a long one ("No Veltrana courses ...") may use the
    // row's width beside the close button.
    const int side = closeButton.isVisible() ? closeButton.getWidth() + 4 : 0;
    // The margin is taken from both sides to keep the title centred, and is capped so that the
    // title never gets narrower than the box. At 300 pixels the cap is 62: a 40-pixel button gives
    // a margin of 44 and a title of 196.
    titleLabel.setBounds (titleRow.reduced (juce::jlimit (0, juce::jmax (0, (titleRow.getWidth() - 160) / 2), side), 0));
    area.removeFromTop (12);
    tree.setBounds (area);
    closeButton.setTopRightPosition (full.getRight(), box.getY());
    // The overlay covers the whole panel, border included, and has to follow each change of size
    // while it is up.
    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}
