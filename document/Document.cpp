/*
 * Holds one document as a tree, with content, resources, grade report and grading scale under a
 * single root, and carries it through loading, editing, grading and saving. Change messages from
 * the undo manager set the modified state and restart the delayed cache save. For assignments the
 * flag cacheSavePending steers the saving: it is worked out from the assignment, grade and upload
 * state, the timer and the destructor write a copy while it is set, and saveToCacheNow clears it
 * when a copy is queued for upload. Pictures live outside the tree in a cache, reached through
 * keys that several ids can share.
 */
#include "document/Document.h"

#include "document/CoverText.h"
#include "document/ElementTrees.h"
#include "document/GradingScale.h"
#include "document/ImageCheck.h"
#include "document/LayoutLock.h"
#include "document/MultipleChoiceScoring.h"
#include "document/SaveToCache.h"
#include "document/storage/DocumentStorage.h"
#include "document/storage/SafeFileWrite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_set>

namespace K = DocumentKeys;

namespace AttemptClock
{
namespace
{
std::function<juce::int64()>& clockSlot()
{
    // A static inside the function is created at the first call, so the clock can be set or read
    // whatever the order in which other static objects are initialised.
    static std::function<juce::int64()> clock;
    return clock;
}
} // namespace

juce::int64 now()
{
    // An empty function counts as no clock, so set ({}) brings back the system time.
    if (const auto& clock = clockSlot())
        return clock();
    return juce::Time::currentTimeMillis();
}

void set (std::function<juce::int64()> clock) { clockSlot() = std::move (clock); }
} // namespace AttemptClock

namespace
{
const juce::Identifier userDataType ("UserData");
const juce::Identifier roleKey ("role");
const juce::Identifier assignmentTypeKey ("assignmenttype");
const juce::Identifier incrementalGradingKey ("incrementalgrading");
const juce::Identifier cadential64LabelKey ("cadential64Label");
const juce::Identifier neapolitan6LabelKey ("neapolitan6Label");

const juce::String studentModeTransaction ("vlt3:sm");
const juce::String couldNotSave ("Could not save document.");
const juce::String outputFileFailed ("Output file failed to open.");
const juce::String couldNotLoad ("Could not load Veltrana3 document.");
const juce::String alreadyUploaded ("Document has already been uploaded.");

constexpr int cacheSaveDelayMs = 5000;

// Marks the start of the work a teacher does as a student; undoing back to it restores
// the teacher's document.
class StudentModeMarker : public juce::UndoableAction
{
public:
    // Neither call changes anything, but both must report success: the undo manager stores an
    // action only when perform returns true, and gives up its history when an undo fails.
    bool perform() override { return true; }
    bool undo() override { return true; }
    int getSizeInUnits() override { return 10; }
};
} // namespace

//==============================================================================
Document::Document (const DocumentServices& s)
    : services (s),
      typingAttributes (K::glyphType),
      documentProxy (*this),
      root (K::documentDataType),
      assignmentData (K::assignmentDataType),
      courseData (K::courseDataType)
{
    root.appendChild (juce::ValueTree (K::documentType), nullptr);
    root.appendChild (juce::ValueTree (K::resourceManagerType), nullptr);
    root.appendChild (juce::ValueTree (GradeKeys::gradeReportType), nullptr);
    root.appendChild (GradingScale::getDefault (GradingScale::unitedStates).getTree(), nullptr);

    // Attached after the children are in place, so building the empty document sends the proxy no
    // notifications.
    root.addListener (&documentProxy);

    if (services.userData.isValid())
    {
        services.userData.addListener (this);
        services.userData.addListener (&documentProxy);
        // A listener hears only of later changes, so the role already in the record is handed over
        // once by hand.
        documentProxy.setRole ((int) services.userData[roleKey]);
    }

    undoManager.addChangeListener (this);
}

Document::~Document()
{
    // The timer goes first, so that no delayed save can start while the document is being taken
    // apart. The synchronous save then needs the tree, the ids and the services still intact.
    saveToCacheTimer.stopTimer();

    if (cacheSavePending)
    {
        saveToCacheSync();
        cacheSavePending = false;
    }

    // Copies still waiting for their jobs are written now: closing loses nothing, even
    // when the application ends before the jobs run. (After the synchronous save, so that
    // an older cache copy is skipped rather than written first.)
    SaveToCache::finishPendingWrites (this);

    // The loop runs over a copy, so a view may call removeView while it is being detached without
    // upsetting the iteration.
    for (auto* view : std::vector<DocumentViewBase*> (views))
        view->setDocument (nullptr);

    undoManager.removeChangeListener (this);
    root.removeListener (&documentProxy);
    assignmentData.removeListener (&documentProxy);
    courseData.removeListener (&documentProxy);

    if (services.userData.isValid())
    {
        services.userData.removeListener (&documentProxy);
        services.userData.removeListener (this);
    }

    // From here every weak reference to the document gives null, among them the one held by the
    // repaint callback that addView installs.
    masterReference.clear();
}

//==============================================================================
juce::ValueTree Document::getDocumentTree() const { return root.getChildWithName (K::documentType); }
void Document::setZoom (float zoom)
{
    // Zero, negative, infinite and not-a-number values are ignored and leave the former zoom;
    // larger values are cut to maxZoom. The null undo manager keeps zooming out of the undo
    // history.
    auto tree = getDocumentTree();
    if (tree.isValid() && std::isfinite (zoom) && zoom > 0.0f)
        tree.setProperty (K::zoom, std::min (zoom, maxZoom), nullptr);
}

float Document::getZoom() const
{
    const auto value = getDocumentTree().getProperty (K::zoom, 1.0);
    // The stored value may come from a file, so its kind is checked before it is converted. Text
    // without a number converts to 0 and, like other values that are not positive and finite, ends
    // as a zoom of 1.
    const double zoom = value.isDouble() || value.isInt() || value.isInt64() || value.isString() ? static_cast<double> (value) : 1.0;
    if (! std::isfinite (zoom) || zoom <= 0.0)
        return 1.0f;
    return static_cast<float> (std::min (zoom, static_cast<double> (maxZoom)));
}

void Document::setZoomMode (int mode)
{
    if (auto tree = getDocumentTree(); tree.isValid())
        tree.setProperty (K::zoomMode, mode, nullptr);
}

int Document::getZoomMode() const { return static_cast<int> (getDocumentTree().getProperty (K::zoomMode, 0)); }

juce::ValueTree Document::getResourceManagerTree() const { return root.getChildWithName (K::resourceManagerType); }
juce::ValueTree Document::getGradeReportTree() const { return root.getChildWithName (GradeKeys::gradeReportType); }

DocumentBuffer* Document::getDocumentBuffer (bool empty)
{
    return Element::getOrCreateBufferOfType (getDocumentTree(), K::documentType, empty);
}

void Document::setNotation (juce::ValueTree tree, DocumentNotation::Ptr element, juce::UndoManager* undo)
{
    tree.setProperty (K::notation, juce::var (new Veltrana2Notation (std::move (element))), undo);
}

bool Document::setActiveElement (const juce::ValueTree& element, const juce::ValueTree& container)
{
    // The manager hears only of real changes, and the return value tells the caller whether there
    // was one.
    if (element == activeElement && container == activeContainer)
        return false;

    activeElement = element;
    activeContainer = container;

    if (services.manager != nullptr)
        services.manager->setActiveElement (element, container);

    return true;
}

// Registers a picture under its id, storing equal bytes once. If ids A and B carry the same bytes,
// A is added to the cache and B only maps to A, so getPictureKey gives A for both. An id that is
// already known is left as it is, even when it comes with other bytes.
void Document::cacheImage (const juce::Uuid& id, const juce::MemoryBlock& bytes)
{
    const auto key = id.toString();
    const auto hash = std::hash<std::string_view>() (
        std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    // The lock covers the lookup and the registration together, so two threads bringing the same
    // picture cannot both find it missing and add it twice.
    const std::lock_guard<std::mutex> guard (pictureKeyLock);

    if (pictureKeys.find (key) != pictureKeys.end())
        return;

    // The same bytes as a picture registered before: that picture, paid for once.
    for (auto [same, end] = pictureKeysByHash.equal_range (hash); same != end; ++same)
        if (pictures.holdsBytes (same->second, bytes))
        {
            pictureKeys.emplace (key, same->second);
            return;
        }

    pictures.add (key, bytes, openContext);
    pictureKeys.emplace (key, key);
    pictureKeysByHash.emplace (hash, key);
}

juce::String Document::getPictureKey (const juce::Uuid& id) const
{
    const auto key = id.toString();
    const std::lock_guard<std::mutex> guard (pictureKeyLock);
    const auto found = pictureKeys.find (key);
    // An id that was never registered stands for itself, so callers always get a key to ask the
    // cache with.
    return found != pictureKeys.end() ? found->second : key;
}

juce::String Document::getImageProblem (const juce::Uuid& id) const { return pictures.getProblem (getPictureKey (id)); }

juce::Image Document::getCachedImage (const juce::Uuid& id) const { return pictures.get (getPictureKey (id)); }

juce::Image Document::getPicture (const juce::Uuid& id, int width, int height) const
{
    return pictures.get (getPictureKey (id), width, height);
}

juce::Rectangle<int> Document::getPictureSize (const juce::Uuid& id) const { return pictures.getSize (getPictureKey (id)); }

//==============================================================================
juce::String Document::getTitle() const
{
    if (AssignmentData::isValid (assignmentData))
    {
        auto title = AssignmentData::getTitle (assignmentData);

        if (title.isNotEmpty())
            return title;
    }

    return file.getFileName();
}

// Decides which resources the next file keeps: all are marked as discardable, then those still
// named by a picture or a margin icon lose the mark. It must run before the tree is written and
// before getOpeningCostOfWritten, which skips the marked resources.
void Document::prepareForSave()
{
    auto manager = getResourceManagerTree();
    ResourceManager::markAllDiscardable (manager);

    // The ids that pictures and margin icons name, gathered first and kept in one walk of the
    // resources: finding each among the resources in turn would cost pictures × resources.
    std::unordered_set<juce::String> kept;

    if (auto* buffer = Element::getBuffer (getDocumentTree()))
        for (auto& element : *buffer)
            if (element->getTree().hasType (K::imageType))
                kept.insert (ImageElement::getResourceHash (element->getTree()).toString());

    auto margin = getDocumentTree().getChildWithName (K::leftMarginType);

    for (const auto& icon : margin)
        if (icon.hasType (K::marginIconType))
            kept.insert (Resource::getId (MarginIcon::getClickDataTree (icon)).toString());

    // One walk of the resources: as ResourceManager::keepResource does for each id, the first
    // resource whose "id" is its text loses its mark. Only a text id names a resource
    // (Resource::getId reads no other kind): a number or a flag that the framework would take
    // as equal to the text does not stand in for the picture's own resource.
    for (auto resource : manager)
    {
        // Each id leaves the set when its resource is found, so an empty set means the rest of the
        // walk could change nothing.
        if (kept.empty())
            break;
        if (const auto& id = resource.getProperty (K::id); id.isString() && kept.erase (id.toString()) > 0)
            resource.removeProperty (K::discard, nullptr);
    }
}

// Adds up what opening the written file would cost: the tree itself, the pictures kept, and the
// repeated header and footer lines. The discard marks must be up to date, so the save methods call
// prepareForSave first.
DocumentNotation::Costs Document::getOpeningCostOfWritten() const
{
    auto costs = DocumentStorage::openingCost (root);
    std::set<juce::String> counted; // resources of the same bytes are one picture, charged once

    // The pictures the file keeps, each charged what its decoding takes, as opening charges
    // it: what the picture cache charged when the picture was registered (a picture whose
    // headers or allowance refused it charges nothing; one whose decoder failed later was
    // charged all the same, and will be again). Every path that gives a document a picture
    // (opening, dropping, converting an older document) registers it, so its headers are
    // never read again here; only a resource put in by hand is read.
    for (const auto& resource : root.getChildWithName (DocumentKeys::resourceManagerType))
        if (resource.hasType (DocumentKeys::imageResourceType) && ! resource.hasProperty (DocumentKeys::discard))
        {
            const auto key = getPictureKey (Resource::getId (resource));
            if (! counted.insert (key).second)
                continue;
            std::uint64_t work = pictures.getCharged (key);
            if (! pictures.contains (key))
                if (const auto* bytes = Resource::getMemoryBlock (resource))
                    if (const auto header = readPictureHeader (bytes->getData(), bytes->getSize()); header.problem.isEmpty())
                        work = header.work;
            costs[(size_t) prim::OpenContext::Cost::decodedPixels] += work;
        }

    // The copies of the header and footer lines, which the layout of the file opened again
    // charges for every page the line shows on, the pages a person added among them.
    const auto page = getDocumentTree().getChildWithName (K::pageType);
    const std::lock_guard<std::mutex> guard (lineCopiesLock);

    for (const auto& line : page)
        if (const auto* lineBuffer = line.hasProperty (K::buffer) ? Element::getBuffer (line) : nullptr)
            if (const auto found = lineCopies.find (lineBuffer->getId()); found != lineCopies.end())
            {
                const auto [copies, bytesEach] = found->second;
                auto& memory = costs[(size_t) prim::OpenContext::Cost::elementMemory];
                const auto limit = std::numeric_limits<std::uint64_t>::max();
                // Both the product and the sum stop at the largest value instead of wrapping round
                // to a small one, which would let an oversized document pass the check. Normally
                // it is plain arithmetic: 40 copies of 2000 bytes add 80000. The test for zero
                // guards the division.
                const auto bytes = bytesEach != 0 && copies > limit / bytesEach ? limit : copies * bytesEach;
                memory = memory > limit - bytes ? limit : memory + bytes;
            }

    return costs;
}

void Document::noteLineCopies (std::uint64_t lineKey, std::uint64_t copies, std::uint64_t bytesEach)
{
    const std::lock_guard<std::mutex> guard (lineCopiesLock);
    // A new note replaces the former one for the same line, so laying out again does not add up
    // old counts.
    lineCopies[lineKey] = { copies, bytesEach };
}

namespace
{
// Every file the program saves must open again: what reading the bytes just written costs
// (after writeToStorage) is checked against what a file of their size may cost. Empty when
// it fits, else the reason as a sentence.
juce::String wouldNotOpenAgain (const Document& document, std::uint64_t fileBytes)
{
    // A fresh context is used, so charges from the first opening do not count against the file
    // just written.
    prim::OpenContext reopening ("the file written", fileBytes);

    if (reopening.chargeOpening (document.getOpeningCostOfWritten()))
        return {};

    const auto reason = juce::String (reopening.getProblem());
    return reason.substring (0, 1).toUpperCase() + reason.substring (1) + ".";
}
} // namespace

juce::Result Document::saveToStream (juce::OutputStream& out)
{
    prepareForSave();
    // The stream may already hold other data, so the size of the document is the distance from
    // here and not the final position. If the position goes backwards, the size is taken as 0
    // rather than wrapping to a huge unsigned number.
    const auto start = out.getPosition();

    try
    {
        if (! DocumentStorage::writeMagic (out))
            throw DocumentSaveError ("magic");

        DocumentStorage::writeToStorage (root, out);
        out.flush();
    }
    catch (const DocumentSaveError&)
    {
        return juce::Result::fail (couldNotSave);
    }

    // The bytes are already in the stream when this check fails, so the caller must discard them
    // on a failed result; saveToFile makes the same check before it touches the target.
    if (const auto why = wouldNotOpenAgain (*this, std::uint64_t (juce::jmax<juce::int64> (0, out.getPosition() - start)));
        why.isNotEmpty())
        return juce::Result::fail (couldNotSave + " " + why);

    lastSaveTime = undoManager.getTimeOfUndoTransaction();
    setModified (false);
    return juce::Result::ok();
}

juce::Result Document::saveToFile (const juce::File& target)
{
    // Serialise first: a document that cannot be written never touches the disk.
    juce::MemoryBlock bytes;
    {
        // The inner scope matters: the memory stream trims the block to the bytes actually written
        // when it is destroyed. Read earlier, bytes.getSize() could include spare capacity, which
        // would go into both the check and the file.
        juce::MemoryOutputStream out (bytes, false);
        prepareForSave();

        try
        {
            if (! DocumentStorage::writeMagic (out))
                throw DocumentSaveError ("magic");

            DocumentStorage::writeToStorage (root, out);
        }
        catch (const DocumentSaveError&)
        {
            return juce::Result::fail (couldNotSave);
        }
    }

    // A file that would not open again is not written: the former file stays as it was.
    if (const auto why = wouldNotOpenAgain (*this, bytes.getSize()); why.isNotEmpty())
        return juce::Result::fail (couldNotSave + " " + why);

    if (SafeFileWrite::replaceFile (target, bytes.getData(), bytes.getSize()).failed())
        return juce::Result::fail (outputFileFailed);

    // Reached only when the file is in place. This time marks the saved state that
    // changeListenerCallback compares with, so undoing or redoing back to it makes the document
    // unmodified again.
    lastSaveTime = undoManager.getTimeOfUndoTransaction();
    setModified (false);
    return juce::Result::ok();
}

DocumentNotation::Ptr Document::makeNotation()
{
    return services.notations != nullptr ? services.notations->createNotation (documentProxy) : nullptr;
}

// Raises the count to the given number and never lowers it, without a lock. When another thread
// gets in first, the failed exchange reloads the current value into now and the loop compares
// again: calls with 8 and 12 on a count of 5 end at 12 in either order.
void Document::notePagesAsOpened (std::uint64_t pages) noexcept
{
    std::uint64_t now = pagesAsOpened.load();
    while (now < pages && ! pagesAsOpened.compare_exchange_weak (now, pages))
    {
    }
}

std::shared_ptr<prim::OpenContext> Document::makeOpenContext (const juce::String& name, juce::int64 fileBytes)
{
    // JUCE streams give a length of -1 when it is not known; that becomes 0 here instead of a huge
    // unsigned size.
    return std::make_shared<prim::OpenContext> (name.toStdString(), fileBytes > 0 ? std::uint64_t (fileBytes) : 0);
}

juce::Result Document::loadFromStream (juce::InputStream& in, std::shared_ptr<prim::OpenContext> context)
{
    jassert (context != nullptr);
    // Kept beyond the reading, because cacheImage passes it on with each picture it adds, both at
    // the end of this method and later.
    openContext = context;

    try
    {
        root = DocumentStorage::readFromStorage (in, [this] { return makeNotation(); }, *context);
    }
    catch (const DocumentLoadError& error)
    {
        // A failed load leaves an empty root, not half a document. The standard children are gone
        // too, so getDocumentTree and its like give invalid trees afterwards.
        root.removeAllProperties (nullptr);
        root.removeAllChildren (nullptr);
        // A reason given by the reader is used as it is; otherwise the text is built from the
        // field name. An offset of 96 reads as "at byte 100", and a negative offset leaves the
        // position out.
        loadProblem = error.getReason().isNotEmpty()
                          ? error.getReason()
                          : "the field \"" + error.getMessage() + "\""
                                + (error.getOffset() >= 0 ? " at byte " + juce::String (error.getOffset() + 4) : juce::String())
                                + " is short or malformed";
        return juce::Result::fail (couldNotLoad + " " + loadProblem.substring (0, 1).toUpperCase()
                                   + loadProblem.substring (1) + ".");
    }

    loadProblem = {};

    // The settings mirror follows property changes of the root, and the root it listens to
    // was replaced as a whole: tell it whether the loaded document carries a letter grade,
    // or a student's graded copy would open editable.
    auto report = getGradeReportTree();
    documentProxy.valueTreePropertyChanged (report, GradeKeys::letterGrade);

    // A document that is already graded needs no new analysis on opening, so its notations drop
    // the request. Each is locked while it is changed.
    if (hasGradeReport())
        forEachTopLevelNotation ([] (const juce::ValueTree&, DocumentNotation& notation) {
            ScopedObjectLock lock (notation);
            notation.clearNeedsAnalysis();
        });

    for (const auto& resource : getResourceManagerTree())
        if (resource.hasType (K::imageResourceType))
            if (auto* bytes = Resource::getMemoryBlock (resource))
                cacheImage (Resource::getId (resource), *bytes);

    return juce::Result::ok();
}

void Document::forEachElement (const std::function<void (const juce::ValueTree&)>& visitor) const
{
    auto* buffer = Element::getBuffer (getDocumentTree());
    if (buffer == nullptr || ! visitor)
        return;

    // The trees are collected before the first visit, so the visitor may add or remove elements
    // without breaking the walk over the buffer. Elements added meanwhile are not visited.
    std::vector<juce::ValueTree> trees;
    for (auto& element : *buffer)
        trees.push_back (element->getTree());
    for (const auto& tree : trees)
        visitor (tree);
}

// Unlike forEachElement this walks the live buffer, so a visitor must not add or remove elements.
// It takes no lock either: each visitor locks the notation itself for as long as it needs.
template <typename Visit>
void Document::forEachTopLevelNotation (Visit&& visit)
{
    auto* buffer = Element::getBuffer (getDocumentTree());

    if (buffer == nullptr)
        return;

    for (auto& element : *buffer)
        if (element->getTree().hasType (K::notationType))
            if (auto notation = Element::getNotation (element->getTree()))
                visit (element->getTree(), *notation);
}

//==============================================================================
void Document::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Starting a running timer begins its delay anew, so a burst of edits leads to one cache copy,
    // five seconds after the last of them.
    if (cacheSavePending)
        startSaveToCacheTimer();

    // Between the moves of a gesture the transaction stays open: the gesture's own end
    // closes it.
    if (gestureHolds == 0)
        undoManager.beginNewTransaction();

    // The current transaction (none: the null time) identifies the state; undoing all the
    // way past a save gives the null time, which differs from the saved one.
    setModified (undoManager.getTimeOfUndoTransaction() != lastSaveTime);

    if (services.manager != nullptr)
        services.manager->documentEdited (*this);
}

void Document::setModified (bool isNowModified)
{
    // In student mode the modified state is frozen, so what a teacher tries out as a student does
    // not mark the document as changed. The manager is told only when the state really flips.
    if (studentMode || modified == isNowModified)
        return;

    modified = isNowModified;

    if (services.manager != nullptr)
        services.manager->documentModifiedChanged (*this);
}

bool Document::hasGradeReport() const
{
    // The children decide, not the presence of the tree, because the constructor always adds an
    // empty report. A report with totals but no assessment therefore counts as none.
    return getGradeReportTree().getNumChildren() > 0;
}

void Document::clearGradeReport()
{
    auto report = getGradeReportTree();
    // The tree stays in the root and is only emptied, so a later buildGradeReport can fill the
    // same one.
    report.removeAllProperties (nullptr);
    report.removeAllChildren (nullptr);

    if (services.manager != nullptr)
        services.manager->gradeReportCleared (*this);
}

void Document::buildGradeReport()
{
    for (auto* view : views)
        view->closeTokenEditor();

    // The assignment type's flag, as the score elements' grading reads it, so that questions
    // and scores of one assignment are graded the same way.
    const bool incremental = documentProxy.isIncrementalAssignment();

    auto reportTree = getGradeReportTree();
    if (! reportTree.isValid())
    {
        // A document read from a file that lacks its report tree gets one; otherwise the
        // grades would go nowhere and the document would be uploaded as if ungraded.
        reportTree = juce::ValueTree (GradeKeys::gradeReportType);
        root.appendChild (reportTree, nullptr);
    }
    GradeReport report (reportTree);
    // Each grading starts from an empty report, so grading a second time replaces the assessments
    // instead of adding to them.
    report.clear();
    double possible = 0.0, achieved = 0.0;

    if (auto* buffer = Element::getBuffer (getDocumentTree()))
    {
        for (auto& element : *buffer)
        {
            const auto tree = element->getTree();

            if (tree.hasType (K::multipleChoiceType))
            {
                // In incremental grading an unanswered question stays out of both totals. With two
                // questions of 5 points and one answered correctly, the result is 5 of 5; without
                // incremental grading the other question still adds its 5 possible points.
                if (! MultipleChoice::isGradable (tree) || (incremental && MultipleChoice::countSelected (tree) == 0))
                    continue;

                const double allowed = MultipleChoice::getPointsAvailable (tree);
                const double score = MultipleChoice::getScoreAchieved (tree);
                GradeReportAssessment assessment;
                assessment.setAssessmentName ("Multiple Choice");
                assessment.setAssessmentType (176);
                assessment.setPointsPossible (static_cast<float> (allowed));
                assessment.setPointsAchieved (static_cast<float> (score));
                assessment.setPercentCorrect (static_cast<float> (gradePercentage (score, allowed)));

                for (const auto& answer : tree.getChildWithName (K::multipleChoiceAnswersType))
                {
                    GradeReportItem item;
                    item.setItemType ("multipleChoiceItem");
                    item.setSelected (MultipleChoiceAnswer::isSelected (answer));
                    item.setCorrect (MultipleChoiceAnswer::isCorrect (answer));
                    assessment.getTree().appendChild (item.getTree(), nullptr);
                }

                report.getTree().appendChild (assessment.getTree(), nullptr);
                possible += allowed;
                achieved += score;
            }
            else if (tree.hasType (K::notationType))
            {
                // A score element whose notation was never made (a damaged file) has
                // nothing to grade.
                auto notation = Element::getNotation (tree);
                if (notation == nullptr)
                    continue;

                ScopedObjectLock lock (notation);
                // Each notation writes into a small report of its own, from which the first record
                // under "assessments" is taken over. When gradeInto returns false, no record is
                // added.
                juce::XmlElement root ("gradereport");
                root.createNewChildElement ("assessments");

                if (! notation->gradeInto (root, possible, achieved))
                    continue;

                if (auto* record = root.getChildByName ("assessments")->getFirstChildElement())
                    report.getTree().appendChild (GradeReport::parse (*record).getTree(), nullptr);
            }
        }
    }

    const auto ids = getInstanceIds();
    report.setFormat ("Q3");
    report.setTitle (getTitle());
    report.setStudentID (services.userData.getProperty (UserDataKeys::uuid).toString());
    report.setStudentName (getUserFirstName (services.userData) + " " + getUserLastName (services.userData));
    report.setEmail (services.userData.getProperty (UserDataKeys::email).toString());
    report.setAssignmentInstanceID (instanceIdsToPath ({ ids.instance.course, ids.instance.assignmentSet,
                                                         ids.instance.document, ids.unique }));
    report.setDate (juce::Time::getCurrentTime());
    report.setPointsPossible (static_cast<float> (possible));
    report.setPointsAchieved (static_cast<float> (achieved));

    // Whole percent, an exact half upward, from the unrounded totals.
    const double percent = gradeWholePercent (gradePercentage (achieved, possible));
    report.setPercentCorrect (static_cast<float> (percent));
    // A document with nothing to grade has no letter grade: it did not fail.
    report.setLetterGrade (possible > 0.0 ? GradingScale::getDefault (GradingScale::unitedStates).getLetterGrade (percent)
                                          : juce::String());

    if (services.manager != nullptr && services.manager->isActiveViewDocument (*this))
        services.manager->refreshTopBar (TopBarChange::gradeReport);

    // The report is changed without the undo manager, which would therefore announce nothing by
    // itself. The message is delivered later, so changeListenerCallback runs after the save below
    // has settled cacheSavePending.
    undoManager.sendChangeMessage();

    if (cacheSavePending)
        saveToCacheNow();
}

//==============================================================================
void Document::setAssignmentInfo (const juce::ValueTree& course, const juce::ValueTree& assignment,
                                  const AssignmentInstanceKey& instanceKey,
                                  const juce::String& cacheFolderPath, const juce::String& queueFolderPath)
{
    // The proxy is detached while the records are exchanged and attached to the new ones
    // afterwards. As a listener hears nothing of values already present, the properties it needs
    // are then announced by hand.
    assignmentData.removeListener (&documentProxy);
    courseData.removeListener (&documentProxy);
    assignmentData = assignment;
    courseData = course;

    // A unique id read from a file is kept, so a reopened attempt stays the same attempt; only a
    // document without one gets a new id.
    if (getInstanceIdUnique().isEmpty())
        setInstanceIdUnique (makeElementId());

    setInstanceIds ({ instanceKey, getInstanceIdUnique() });

    assignmentData.addListener (&documentProxy);
    cacheFolder = cacheFolderPath;
    queueFolder = queueFolderPath;
    documentProxy.valueTreePropertyChanged (assignmentData, assignmentTypeKey);

    courseData.addListener (&documentProxy);
    documentProxy.valueTreePropertyChanged (courseData, cadential64LabelKey);
    documentProxy.valueTreePropertyChanged (courseData, neapolitan6LabelKey);

    // Needs the new assignment record and ids, and must come before buildCoverText, which asks
    // needsCacheSave whether there is still work to do.
    updateNeedsCacheSave();

    if (UserData::hasTeacherPermissions (services.userData))
        setNeedsFileChoice (true);

    buildCoverText();

    // A view that already showed the assignment (a new attempt read into it) is in front
    // already: its top bar learns what kind of assignment it now shows (its timer, its grade).
    if (services.manager != nullptr && services.manager->isActiveViewDocument (*this))
        services.manager->refreshTopBar (TopBarChange::activeView);
}

void Document::buildCoverText()
{
    auto find = [this] (const juce::Identifier& typeName, const juce::ValueTree& attached)
    {
        // The record held by the cloud service comes first; the one attached to the document
        // serves when there is no service or it has no match.
        auto found = services.cloud != nullptr ? services.cloud->findAssignmentData (getInstanceIds().instance, typeName)
                                               : juce::ValueTree();
        return found.isValid() ? found : attached;
    };

    const auto assignment = find (K::assignmentDataType, assignmentData);

    const int type = CoverSheetText::getAssignmentType (assignment);
    if (! CoverSheetText::isDue (type, isCoverSheetDismissed(), needsCacheSave(), isAssignment(), hasGradeReport()))
        return;

    // An attempt whose clock was running when the program ended goes on with the time left
    // until its deadline, or is graded when that has passed.
    if (AssignmentType::isTimed (type) && hasAttemptClock())
    {
        for (auto* view : std::vector<DocumentViewBase*> (views))
            view->resumeAssignmentTimer();
        return;
    }

    const auto text = CoverSheetText::make (assignment, find (K::courseDataType, courseData));

    for (auto* view : std::vector<DocumentViewBase*> (views))
        view->insertCoverSheet (text.title, text.body, text.note);
}

AssignmentFileKey Document::getInstanceIds() const
{
    // The ids are properties of the root, so they are written and read with the document. A
    // missing one comes back as an empty string.
    return { root[K::instanceIDCourse].toString(), root[K::instanceIDAssignmentSet].toString(),
             root[K::instanceIDDocument].toString(), root[K::instanceIDUnique].toString() };
}

void Document::setInstanceIds (const AssignmentFileKey& key)
{
    root.setProperty (K::instanceIDCourse, key.instance.course, nullptr);
    root.setProperty (K::instanceIDAssignmentSet, key.instance.assignmentSet, nullptr);
    root.setProperty (K::instanceIDDocument, key.instance.document, nullptr);
    root.setProperty (K::instanceIDUnique, key.unique, nullptr);
}

juce::String Document::getInstanceIdUnique() const { return root[K::instanceIDUnique].toString(); }
void Document::setInstanceIdUnique (const juce::String& unique) { root.setProperty (K::instanceIDUnique, unique, nullptr); }
bool Document::isQueuedForUpload() const { return (bool) root.getProperty (K::queuedForUpload, false); }
void Document::setQueuedForUpload (bool queued) { root.setProperty (K::queuedForUpload, queued, nullptr); }
bool Document::isCoverSheetDismissed() const { return (bool) root.getProperty (K::coverSheetDismissed, false); }
bool Document::isExported() const { return (bool) root.getProperty (K::exported, false); }
void Document::setExported (bool exported) { root.setProperty (K::exported, exported, nullptr); }
int Document::getAssignmentType() const { return (int) assignmentData.getProperty (assignmentTypeKey, 0); }
bool Document::isIncrementalGrading() const { return (bool) assignmentData.getProperty (incrementalGradingKey, false); }

void Document::updateNeedsCacheSave()
{
    // A copy is wanted for an assignment that is not queued for upload and is either ungraded or
    // graded incrementally. A report ends the saving only when grading is not incremental, since
    // work then goes on after a grade.
    if (! isAssignment() || (hasGradeReport() && ! isIncrementalGrading()))
        cacheSavePending = false;
    else
        cacheSavePending = ! isQueuedForUpload();
}

bool Document::hasAttemptClock() const
{
    return root.hasProperty (K::assignmentDeadline) || root.hasProperty (K::assignmentTimeUsed);
}

void Document::startAttemptClock (int secondsAllowed)
{
    root.removeProperty (K::assignmentTimeUsed, nullptr);
    // The deadline is a point in time, not a count, so it keeps running while the program is
    // closed. For 1800 seconds it lies 1800000 milliseconds ahead; the multiplication is done in
    // 64 bits so that long times do not overflow.
    root.setProperty (K::assignmentDeadline, AttemptClock::now() + 1000 * (juce::int64) std::max (0, secondsAllowed), nullptr);
    // Saved at once rather than after the usual delay, so that the deadline is in the cache copy
    // as early as possible.
    saveToCache (false);
}

// Works out the time left from the deadline or, when there is none, from the seconds already used:
// 600 allowed and 240 used leave 360. With neither, the whole time is left. The result always lies
// between 0 and the time allowed.
int Document::getAttemptSecondsLeft (int secondsAllowed) const
{
    const juce::int64 allowed = std::max (0, secondsAllowed);
    if (const auto deadline = root.getProperty (K::assignmentDeadline); ! deadline.isVoid())
    {
        const auto left = static_cast<juce::int64> (deadline) - AttemptClock::now();
        // Part of a second counts as a whole one: 1500 milliseconds give 2 and 1 millisecond gives
        // 1, so 0 appears only once the deadline is reached. The upper limit holds when the system
        // clock has been set back.
        return (int) std::clamp<juce::int64> (left <= 0 ? 0 : (left + 999) / 1000, 0, allowed);
    }
    if (const auto used = root.getProperty (K::assignmentTimeUsed); ! used.isVoid())
        return (int) std::clamp<juce::int64> (allowed - std::max (0, static_cast<int> (used)), 0, allowed);
    return (int) allowed;
}

int Document::updateAttemptClock (int secondsAllowed, int secondsShown)
{
    int left = getAttemptSecondsLeft (secondsAllowed);
    if (! hasAttemptClock())
        return left;
    const auto now = AttemptClock::now();
    const auto stored = root.getProperty (K::assignmentDeadline);
    // The deadline is written anew when only the time used is stored, or when it lies further
    // ahead than the whole time allowed. With 600 seconds allowed and a deadline 700 seconds away,
    // it moves to 600 seconds from now.
    bool move = stored.isVoid() || static_cast<juce::int64> (stored) - now > 1000 * (juce::int64) std::max (0, secondsAllowed);
    // The time shown never goes up. If 50 seconds were shown and the clock now gives 70, 50 stays
    // and the deadline moves to match. A negative secondsShown means there is nothing to compare
    // with.
    if (secondsShown >= 0 && left > secondsShown)
    {
        left = secondsShown;
        move = true;
    }
    if (move)
    {
        root.removeProperty (K::assignmentTimeUsed, nullptr);
        root.setProperty (K::assignmentDeadline, now + 1000 * (juce::int64) left, nullptr);
        saveToCache (false);
    }
    return left;
}

void Document::startNewAttempt()
{
    // Course, set and document stay the same and only the unique part changes, so the new attempt
    // gets a cache file of its own.
    auto key = getInstanceIds();
    key.unique = makeElementId();
    setInstanceIds (key);
    root.removeProperty (K::assignmentTimeUsed, nullptr);
    root.removeProperty (K::assignmentDeadline, nullptr);
    // Must come before updateNeedsCacheSave, which reads this flag; the other way round the new
    // attempt would not be saved. The change message then starts the delayed save.
    setQueuedForUpload (false);
    updateNeedsCacheSave();
    undoManager.sendChangeMessage();
}

bool Document::hasIncompleteItems()
{
    // Stops at the first gap: a multiple choice question with no answer selected, or a notation
    // with an empty gradable entry. A document without a buffer has nothing incomplete.
    auto* buffer = Element::getBuffer (getDocumentTree());

    if (buffer == nullptr)
        return false;

    for (auto& element : *buffer)
    {
        auto tree = element->getTree();

        if (tree.hasType (K::multipleChoiceType))
        {
            bool selected = false;

            for (const auto& answer : MultipleChoice::getAnswersTree (tree))
                selected = selected || MultipleChoiceAnswer::isSelected (answer);

            if (! selected)
                return true;
        }
        else if (tree.hasType (K::notationType))
        {
            if (auto notation = Element::getNotation (tree))
            {
                ScopedObjectLock lock (notation);

                if (notation->hasEmptyGradableEntry())
                    return true;
            }
        }
    }

    return false;
}

//==============================================================================
void Document::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    onUserDataChanged (tree);
}

void Document::applySessionUserData (const juce::ValueTree& userData)
{
    onUserDataChanged (userData);
}

void Document::onUserDataChanged (const juce::ValueTree& tree)
{
    if (! tree.hasType (userDataType))
        return;

    auto student = (int) tree[roleKey] == 1;

    // Only someone with teacher permissions switches modes, with the snapshot and the undoing that
    // go with it. For a real student the flag below is simply set.
    if (student != studentMode && UserData::hasTeacherPermissions (tree))
    {
        if (student)
            enterStudentMode();
        else
            leaveStudentMode();
    }

    // Set last, so that entering and leaving run while the flag still shows the former mode.
    studentMode = student;
}

void Document::enterStudentMode()
{
    // The limit is lifted so that a long session cannot push the marker out of the history;
    // leaveStudentMode needs it to know where to stop.
    undoManager.setMaxNumberOfStoredUnits (std::numeric_limits<int>::max(), 30);
    undoManager.beginNewTransaction (studentModeTransaction);
    // The named transaction needs an action inside it, or there would be nothing to undo back to.
    undoManager.perform (new StudentModeMarker());

    ScopedLayoutLock lock;
    ScopedUndoInProgress undoing;

    forEachTopLevelNotation ([] (const juce::ValueTree&, DocumentNotation& notation) {
        ScopedObjectLock objectLock (notation);
        notation.saveToMemory();
    });
}

void Document::leaveStudentMode()
{
    ScopedLayoutLock lock;
    ScopedUndoInProgress undoing;

    while (undoManager.canUndo())
    {
        // The description is read before the undo, because afterwards it would name the next older
        // transaction. After the steps T1, T2, marker, S1 and S2, the loop undoes S2, S1 and the
        // marker and stops, so T1 and T2 stay in place and can still be undone. A failed undo ends
        // the loop as well.
        auto description = undoManager.getUndoDescription();

        if (! undoManager.undo() || description == studentModeTransaction)
            break;
    }

    undoManager.setMaxNumberOfStoredUnits (30000, 30);
    clearGradeReport();

    forEachTopLevelNotation ([this] (const juce::ValueTree& tree, DocumentNotation& notation) {
        DocumentNotation::Ptr restored;
        {
            // The inner scope releases the lock before setNotation replaces the notation, which
            // may drop the last reference to the locked object. A null result keeps the notation
            // as it is.
            ScopedObjectLock objectLock (notation);
            restored = notation.restoreFromMemory (documentProxy);
        }

        if (restored != nullptr)
            setNotation (tree, std::move (restored), nullptr);
    });
}

//==============================================================================
juce::Result Document::saveToCache (bool forUpload)
{
    // An upload passes this test regardless, because saveToCacheNow has already cleared the flag
    // when it calls here.
    if (! forUpload && ! cacheSavePending)
        return juce::Result::fail (alreadyUploaded);

    std::unique_ptr<SaveToCache> job;

    try
    {
        // A write error can surface while the job is being built; it is caught here, before
        // anything has been launched.
        job = std::make_unique<SaveToCache> (*this, forUpload);
    }
    catch (const DocumentSaveError&)
    {
        return juce::Result::fail (couldNotSave);
    }

    if (services.jobs == nullptr)
        return juce::Result::fail (couldNotSave);

    services.jobs->launchJob (std::move (job));
    return juce::Result::ok();
}

juce::Result Document::saveToCacheNow()
{
    if (! cacheSavePending)
        return juce::Result::ok();

    // The timer is stopped so that no delayed ordinary save follows, and the document is marked as
    // queued before the job is built from it. A failure to launch takes both marks back through
    // restorePendingUpload.
    saveToCacheTimer.stopTimer();
    setQueuedForUpload (true);
    cacheSavePending = false;

    auto result = saveToCache (true);

    if (result.failed())
    {
        restorePendingUpload();
        return juce::Result::fail (couldNotSave);
    }

    return result;
}

void Document::restorePendingUpload()
{
    // The order counts: updateNeedsCacheSave derives the pending flag from the queued one, and the
    // timer starts only when the flag is set.
    setQueuedForUpload (false);
    updateNeedsCacheSave();
    startSaveToCacheTimer();
}

void Document::startSaveToCacheTimer()
{
    if (cacheSavePending)
        saveToCacheTimer.startTimer (cacheSaveDelayMs);
}

void Document::SaveToCacheTimer::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes it fire once for each start.
    stopTimer();
    document.saveToCache (false);
}

juce::Result Document::saveToCacheSync()
{
    if (! cacheSavePending)
        return juce::Result::fail (alreadyUploaded);

    // An earlier prepareForSave may have left marks on resources; they are cleared so that the
    // cache copy treats none as discardable.
    ResourceManager::clearDiscardMarks (getResourceManagerTree());
    auto key = getInstanceIds();
    juce::MemoryBlock bytes;

    try
    {
        juce::MemoryOutputStream out (bytes, false);

        if (! DocumentStorage::writeMagic (out))
            throw DocumentSaveError ("magic");

        DocumentStorage::writeToStorage (root, out);
    }
    catch (const DocumentSaveError&)
    {
        return juce::Result::fail (couldNotSave);
    }

    bool skipped = false;

    // The sequence number orders this copy against those still waiting in jobs. A skipped copy
    // counts as success, but the manager is then not told of a new cache state.
    if (! SaveToCache::writeCopy (cacheFolder, key, bytes, SaveToCache::nextSequence(), skipped))
        return juce::Result::fail (couldNotSave);

    if (! skipped && services.manager != nullptr)
        services.manager->setCacheState (key, CacheState::savedInCache, 0);

    return juce::Result::ok();
}

//==============================================================================
void Document::addView (DocumentViewBase* view)
{
    // Null and views already in the list are ignored, so a view is told of each event once. The
    // document keeps plain pointers, and a view must remove itself before it is destroyed.
    if (view == nullptr || std::find (views.begin(), views.end(), view) != views.end())
        return;
    views.push_back (view);

    // A document shown in a window never makes it wait for a picture to decode: pictures
    // decode on the cache's own thread, and every view of this document draws again when one
    // is ready (the document may be gone by then).
    if (views.size() == 1)
        pictures.setDecodeInBackground (true, [document = juce::WeakReference<Document> (this)] (const juce::String&)
        {
            // The notice can come from the decoding thread, while components may be repainted only
            // on the message thread, so the work is passed on. The weak reference is looked up
            // there, at the moment of use.
            juce::MessageManager::callAsync ([document]
            {
                if (auto* d = document.get())
                    for (auto* v : d->getViews())
                        if (auto* component = dynamic_cast<juce::Component*> (v))
                            component->repaint();
            });
        });
}

void Document::removeView (DocumentViewBase* view)
{
    // Removing a view that is not in the list does nothing.
    views.erase (std::remove (views.begin(), views.end(), view), views.end());
}
