#pragma once

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/storage/DocumentStorage.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace doctest
{
// A notation element whose state is a text; its payload is "NOTE" and the text's bytes.
class FakeNotation : public DocumentNotation
{
public:
    explicit FakeNotation (juce::String initial = {}) : content (std::move (initial)) {}

    bool writePayload (juce::OutputStream& out) override
    {
        return out.write ("NOTE", 4) && out.write (content.toRawUTF8(), content.getNumBytesAsUTF8());
    }

    bool readPayload (juce::InputStream& in, prim::OpenContext&, juce::String&) override
    {
        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes);

        if (bytes.getSize() < 4 || std::memcmp (bytes.getData(), "NOTE", 4) != 0)
            return false;

        content = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 4, (int) bytes.getSize() - 4);
        return true;
    }

    void saveToMemory() override { snapshot = content; hasSnapshot = true; }

    Ptr restoreFromMemory (Veltrana2DocumentProxy&) override
    {
        return hasSnapshot ? Ptr (new FakeNotation (snapshot)) : nullptr;
    }

    void clearNeedsAnalysis() override { needsAnalysis = false; }
    bool hasEmptyGradableEntry() override { return content.isEmpty(); }
    // What reading its payload costs, as a test sets it.
    Costs getPayloadCost() const override { return cost; }

    juce::String content, snapshot;
    Costs cost {};
    bool hasSnapshot = false;
    bool needsAnalysis = true;
};

class FakeNotationFactory : public NotationFactory
{
public:
    DocumentNotation::Ptr createNotation (Veltrana2DocumentProxy&) override { return new FakeNotation(); }
};

// Holds the jobs until the test runs them: work step, then completion step.
class FakeJobLauncher : public JobLauncher
{
public:
    void launchJob (std::unique_ptr<AsyncCallbacks> job) override { jobs.push_back (std::move (job)); }

    void runAll()
    {
        while (! jobs.empty())
        {
            auto job = std::move (jobs.front());
            jobs.pop_front();
            job->work();
            job->completion();
        }
    }

    std::deque<std::unique_ptr<AsyncCallbacks>> jobs;
};

struct CacheStateCall
{
    AssignmentFileKey key;
    int state;
};

class FakeManager : public DocumentManagerHooks
{
public:
    void documentModifiedChanged (Document&) override { ++modifiedChanges; }
    void setActiveElement (const juce::ValueTree&, const juce::ValueTree&) override { ++activeElementCalls; }
    void setCacheState (const AssignmentFileKey& key, int state, int) override { cacheStates.push_back ({ key, state }); }
    void uploadQueuedFiles() override { ++uploads; }
    void reportSaveFailure (const AssignmentFileKey&, const juce::String& message) override { failures.add (message); }
    void gradeReportCleared (Document&) override { ++reportClears; }
    void showAnnotationTip (const AnnotationTip& tip) override { tips.push_back (tip); }
    void hideAnnotationTip() override { ++tipHides; }

    int modifiedChanges = 0, activeElementCalls = 0, uploads = 0, reportClears = 0, tipHides = 0;
    std::vector<CacheStateCall> cacheStates;
    juce::StringArray failures;
    std::vector<AnnotationTip> tips;
};

// Services with fakes for every interface; userData is a teacher's by default.
struct Fakes
{
    Fakes()
    {
        userData.setProperty ("role", 4, nullptr);
        userData.setProperty ("permissions", 4, nullptr);
    }

    DocumentServices services() { return { &jobs, &manager, &notations, userData }; }

    FakeJobLauncher jobs;
    FakeManager manager;
    FakeNotationFactory notations;
    juce::ValueTree userData { "UserData" };
};

// An output stream that accepts the first limit bytes and fails every write after them.
class FailingOutputStream : public juce::OutputStream
{
public:
    FailingOutputStream (juce::OutputStream& target, size_t byteLimit) : out (target), limit (byteLimit) {}

    bool write (const void* data, size_t n) override
    {
        if (written + n > limit)
        {
            auto fits = limit - written;
            out.write (data, fits);
            written = limit;
            return false;
        }

        written += n;
        return out.write (data, n);
    }

    void flush() override { out.flush(); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) written; }

private:
    juce::OutputStream& out;
    size_t limit, written = 0;
};

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempFolder
{
    // A name of its own per instance: ctest runs tests as parallel processes, and a name
    // merely free when chosen can be taken by another process before it is created.
    TempFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("veltrana-doc-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

inline juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// Compares two trees: type, properties in order, buffer elements and notation payloads
// by content, children.
inline void expectSameTree (const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& path = {})
{
    auto where = path + "/" + a.getType().toString();
    ASSERT_EQ (a.getType(), b.getType()) << where;
    // The file keeps the order of the plain properties; the buffer and the notation have
    // fields of their own.
    auto plainProperties = [] (const juce::ValueTree& t) {
        juce::Array<juce::Identifier> names;
        for (int i = 0; i < t.getNumProperties(); ++i)
            if (t.getPropertyName (i) != DocumentKeys::buffer && t.getPropertyName (i) != DocumentKeys::notation)
                names.add (t.getPropertyName (i));
        return names;
    };
    auto names = plainProperties (a);
    ASSERT_EQ (names, plainProperties (b)) << where;

    for (auto& name : names)
    {
        juce::MemoryOutputStream ea, eb;
        a[name].writeToStream (ea);
        b[name].writeToStream (eb);
        EXPECT_EQ (ea.getMemoryBlock(), eb.getMemoryBlock()) << where << " " << name.toString();
    }

    ASSERT_EQ (a.hasProperty (DocumentKeys::buffer), b.hasProperty (DocumentKeys::buffer)) << where;

    if (a.hasProperty (DocumentKeys::buffer))
    {
        auto* ba = Element::getBuffer (a);
        auto* bb = Element::getBuffer (b);
        ASSERT_TRUE (ba != nullptr && bb != nullptr) << where;
        EXPECT_EQ (ba->getOwnerType(), bb->getOwnerType()) << where;
        ASSERT_EQ (ba->size(), bb->size()) << where;

        for (int e = 0; e < (int) ba->size(); ++e)
            expectSameTree (ba->getElementTree (e), bb->getElementTree (e), where + "[" + juce::String (e) + "]");
    }

    ASSERT_EQ (a.hasProperty (DocumentKeys::notation), b.hasProperty (DocumentKeys::notation)) << where;

    if (a.hasProperty (DocumentKeys::notation))
    {
        auto na = Element::getNotation (a);
        auto nb = Element::getNotation (b);
        ASSERT_TRUE (na != nullptr && nb != nullptr) << where;
        EXPECT_EQ (dynamic_cast<FakeNotation&> (*na).content, dynamic_cast<FakeNotation&> (*nb).content) << where;
    }

    ASSERT_EQ (a.getNumChildren(), b.getNumChildren()) << where;

    for (int i = 0; i < a.getNumChildren(); ++i)
        expectSameTree (a.getChild (i), b.getChild (i), where);
}

inline juce::MemoryBlock saveBytes (Document& document)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (document.saveToStream (out).wasOk());
    return out.getMemoryBlock();
}

// Loads a whole file (magic included) into the document.
inline juce::Result loadBytes (Document& document, const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    if (DocumentStorage::readMagic (in) != juce::Identifier ("Q3s1"))
        return juce::Result::fail ("magic");
    return document.loadFromStream (in, Document::makeOpenContext ("document", juce::int64 (bytes.getSize())));
}
} // namespace doctest
