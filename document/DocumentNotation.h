#pragma once

#include "primitives/OpenContext.h"

#include <juce_data_structures/juce_data_structures.h>

#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <array>
#include <memory>
#include <mutex>

class Veltrana2DocumentProxy;

// The ScopedObjectLocks this thread holds (the layout lock's order check reads it).
int& objectLocksHeldByThisThread() noexcept;

// The notation element of a "vl2notation" tree as the document sees it: an object that
// archives itself into the notation payload of a document file, keeps an in-memory
// snapshot of itself and restores from it. Reference counted; the tree's "notation"
// property holds it through a Veltrana2Notation.
class DocumentNotation : public boost::intrusive_ref_counter<DocumentNotation, boost::thread_safe_counter>
{
public:
    using Ptr = boost::intrusive_ptr<DocumentNotation>;

    virtual ~DocumentNotation() = default;

    // Writes the notation payload; false when a write failed.
    virtual bool writePayload (juce::OutputStream& out) = 0;

    // The payload taken in two steps, so that the costly part of a copy can be done away
    // from the message thread: preparePayload reads the element (with its lock held) and
    // returns a PreparedPayload that owns everything it needs; its write then produces
    // exactly the bytes writePayload would have written at the time of preparation, on any
    // thread, whatever happens to the element meanwhile.
    class PreparedPayload
    {
    public:
        virtual ~PreparedPayload() = default;
        // False when a write failed.
        virtual bool write (juce::OutputStream& out) const = 0;
    };
    // By default the whole payload is written at once into memory. Null when that failed.
    virtual std::unique_ptr<PreparedPayload> preparePayload();
    // Reads a notation payload into this element, charging what it costs to the open context
    // of the file the payload belongs to (shared by all its payloads); false when the payload
    // is not valid or a charge is refused, and problem then says what is wrong, when known.
    virtual bool readPayload (juce::InputStream& in, prim::OpenContext& open, juce::String& problem) = 0;
    // What reading the payload last written (by writePayload or preparePayload) costs, one
    // amount per kind of prim::OpenContext cost, for the save to check that the file it
    // writes opens again; zero for what an element does not measure.
    using Costs = std::array<std::uint64_t, (size_t) prim::OpenContext::Cost::count>;
    virtual Costs getPayloadCost() const { return {}; }
    // Keeps a snapshot of the element in memory.
    virtual void saveToMemory() = 0;
    // A new element made from the snapshot, or null when there is none to restore.
    virtual Ptr restoreFromMemory (Veltrana2DocumentProxy& proxy) = 0;
    // A graded document shows its stored analysis instead of analysing again.
    virtual void clearNeedsAnalysis() = 0;
    // Whether the element's gradable answer is still empty (the student has not answered).
    virtual bool hasEmptyGradableEntry() = 0;
    // The element stopped being the active one: its in-place token editor closes and its
    // edit target is cleared. Called with the element's lock held.
    virtual void activeElementEnded() {}
    // Grades the element against the teacher's answer when it is an assessment: appends its
    // "assessment" record to root's "assessments" child, adds its points to the totals,
    // and asks for a relayout so that the grading markup is drawn. False, with nothing
    // changed, when the element is not an assessment. Called with the element's lock held.
    virtual bool gradeInto (juce::XmlElement& root, double& totalPossible, double& totalAchieved)
    {
        (void) root, (void) totalPossible, (void) totalAchieved;
        return false;
    }

    // Guards the whole element; taken after the layout lock.
    std::recursive_mutex& getObjectLock() noexcept { return objectLock; }

private:
    std::recursive_mutex objectLock;
};

// Holds a counted reference to a notation element and its mutex for its lifetime.
class ScopedObjectLock
{
public:
    explicit ScopedObjectLock (DocumentNotation::Ptr elementRef)
        : element (std::move (elementRef)), lock (element->getObjectLock())
    {
        ++objectLocksHeldByThisThread();
    }
    ~ScopedObjectLock() { --objectLocksHeldByThisThread(); }
    explicit ScopedObjectLock (DocumentNotation& elementRef) : ScopedObjectLock (DocumentNotation::Ptr (&elementRef)) {}

    ScopedObjectLock (const ScopedObjectLock&) = delete;
    ScopedObjectLock& operator= (const ScopedObjectLock&) = delete;

    DocumentNotation* get() const noexcept { return element.get(); }

private:
    DocumentNotation::Ptr element;
    std::unique_lock<std::recursive_mutex> lock;
};

// Makes the notation elements of a document.
class NotationFactory
{
public:
    virtual ~NotationFactory() = default;
    virtual DocumentNotation::Ptr createNotation (Veltrana2DocumentProxy& proxy) = 0;
};

// Lets a juce::var hold a notation element: a counted reference to it.
class Veltrana2Notation : public juce::DynamicObject
{
public:
    explicit Veltrana2Notation (DocumentNotation::Ptr element) : notation (std::move (element)) {}

    const DocumentNotation::Ptr& getNotation() const noexcept { return notation; }

private:
    DocumentNotation::Ptr notation;
};

namespace Element
{
// The notation element held by the tree's "notation" property, or null.
DocumentNotation::Ptr getNotation (const juce::ValueTree& tree);
} // namespace Element
