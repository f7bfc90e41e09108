/*
 * Drives a DocumentManager through view, document and element changes and checks which listeners
 * are told, in what order and with what text. The listeners append lines to one shared Recorder,
 * so a single list comparison covers the calls, their order across listeners and the absence of
 * others. A listener begins to receive calls once constructed with the manager and stops when
 * destroyed, so where a test creates one decides what it records. Tests therefore make their
 * selections first or clear the list before the step under test. Edits arrive through a document's
 * undo manager, whose pending messages the test delivers by hand.
 */
#include "ManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace mgrtest;

namespace
{
// Records every call as a line of text.
struct Recorder
{
    juce::StringArray calls;
};

// An invalid tree gives "none", so a selection without a container can be told from one whose
// container has a type.
juce::String nameOf (const juce::ValueTree& tree) { return tree.isValid() ? tree.getType().toString() : "none"; }

// Holds the Recorder by reference, so the Recorder must outlive it; the tests declare the fixture
// first and the listeners after it, which destroys them in the right order.
struct ViewRecorder : ActiveViewOrDocumentListener
{
    ViewRecorder (DocumentManager& m, Recorder& r) : ActiveViewOrDocumentListener (m), rec (r) {}

    void activeViewChanged (ViewBase* view) override { rec.calls.add ("view " + (view ? view->getViewName() : "null")); }
    void activeDocumentChanged (Document* d) override
    {
        rec.calls.add ("document " + (d ? d->getFile().getFileName() : "null"));
    }

    Recorder& rec;
};

// Interested in one element type, or in everything with an empty type.
struct ElementRecorder : ActiveDocumentElementListener
{
    // The id prefixes each recorded line, which lets two panels share one Recorder and still be
    // told apart. With the defaults, a lone recorder writes lines beginning with "E".
    ElementRecorder (DocumentManager& m, Recorder& r, juce::String t = {}, juce::String id = "E")
        : ActiveDocumentElementListener (m), rec (r), type (std::move (t)), name (std::move (id))
    {
    }

    // With a type set, the container plays no part in the answer. With an empty type the decision
    // is left to the base class, so those tests exercise its default as well.
    bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container) override
    {
        return type.isEmpty() ? ActiveDocumentElementListener::isInterestedIn (element, container)
                              : element.hasType (juce::Identifier (type));
    }

    void activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree& container) override
    {
        rec.calls.add (name + " changed " + nameOf (element) + " in " + nameOf (container));
    }

    void activeElementDeselected() override { rec.calls.add (name + " deselected"); }

    void activeElementEdited (Document*, const juce::ValueTree& element, const juce::ValueTree& container) override
    {
        rec.calls.add (name + " edited " + nameOf (element) + " in " + nameOf (container));
    }

    Recorder& rec;
    juce::String type, name;
};

// Counts how often the notation is told that it stopped being the active element; a count rather
// than a flag also exposes a second, unwanted call.
struct TrackedNotation : doctest::FakeNotation
{
    void activeElementEnded() override { ++ended; }
    int ended = 0;
};

// The manager is built from shell and services, which come from the base class and so exist before
// it.
struct Fixture : ManagerFixture
{
    DocumentManager manager { shell, services };
    Recorder rec;
};

// The var shares ownership of the wrapper object, so the wrapper lives as long as the property
// does. Passing no undo manager keeps this preparation out of any undo history.
juce::ValueTree scoreTree (boost::intrusive_ptr<TrackedNotation> notation)
{
    juce::ValueTree score ("vl2notation");
    score.setProperty ("notation", juce::var (new Veltrana2Notation (notation)), nullptr);
    return score;
}
} // namespace

TEST (ActiveListeners, WelcomePageInFrontOfADocumentClearsDocumentAndElement)
{
    Fixture t;
    auto [document, view] = t.manager.newDocument (true);
    juce::ValueTree text ("textbox"), container ("document");
    document->setActiveElement (text, container);

    // Created after the element was selected, so the expected list starts with the welcome page.
    // It also shows that a new listener is not sent the current state.
    ViewRecorder views (t.manager, t.rec);
    ElementRecorder elements (t.manager, t.rec);
    // This view has no document, so bringing it to the front leaves neither an active document nor
    // an active element. Listeners hear of the view first, then the document, then the element.
    t.manager.addView (std::make_unique<FakeView> (nullptr, "Welcome To Veltrana!"), true);

    EXPECT_EQ (t.rec.calls, juce::StringArray ({ "view Welcome To Veltrana!", "document null", "E deselected" }));
    EXPECT_FALSE (t.manager.getActiveElement().isValid());

    // Back to the document: its view, its document and its element again.
    t.rec.calls.clear();
    // The document kept its element while it was in the background, so nobody selects it again
    // here. No "deselected" comes first because nothing was active in between.
    t.manager.bringToFront (*view);
    EXPECT_EQ (t.rec.calls, juce::StringArray ({ "view Untitled.vlt", "document Untitled.vlt", "E changed textbox in document" }));
}

TEST (ActiveListeners, ReselectingAnElementAnnouncesItAgainWithoutDeselection)
{
    Fixture t;
    t.manager.newDocument (true);
    ElementRecorder elements (t.manager, t.rec);
    // Value trees compare by the underlying object, not by content, so container and other differ
    // although both have the type "document".
    juce::ValueTree text ("textbox"), container ("document"), other ("document");

    t.manager.setActiveElement (text, container);
    t.manager.setActiveElement (text, container);
    EXPECT_EQ (t.rec.calls, juce::StringArray ({ "E changed textbox in document", "E changed textbox in document" }));

    // A different container is a different selection; an element without a valid
    // container is announced with none.
    t.rec.calls.clear();
    t.manager.setActiveElement (text, other);
    t.manager.setActiveElement (text, {});
    // An invalid element means no selection even when the container is valid: it adds just the
    // last "E deselected", and the container is dropped too. The two calls before it add a
    // deselected and a changed line each, which makes five.
    t.manager.setActiveElement ({}, container);
    EXPECT_EQ (t.rec.calls, juce::StringArray ({ "E deselected", "E changed textbox in document", "E deselected",
                                                 "E changed textbox in none", "E deselected" }));
    EXPECT_FALSE (t.manager.getActiveContainer().isValid());
}

TEST (ActiveListeners, TextBoxThenScoreMovesTheInterestedPanelsAndTheNotationListener)
{
    Fixture t;
    auto* document = t.manager.newDocument (true).first;
    ElementRecorder textPanel (t.manager, t.rec, "textbox", "text");
    ElementRecorder musicPanel (t.manager, t.rec, "vl2notation", "music");
    // The test keeps its own references, so the counters can still be read after the manager has
    // let go of a notation.
    boost::intrusive_ptr<TrackedNotation> first (new TrackedNotation()), second (new TrackedNotation());
    juce::ValueTree text ("textbox"), container ("document");
    auto score = scoreTree (first), otherScore = scoreTree (second);

    document->setActiveElement (text, container);
    document->setActiveElement (score, container);
    // The music panel has no "deselected" line, since it was not interested in the text box. The
    // panel losing its element is told before the one gaining it.
    EXPECT_EQ (t.rec.calls, juce::StringArray ({ "text changed textbox in document", "text deselected",
                                                 "music changed vl2notation in document" }));
    EXPECT_EQ (t.manager.getNotationListener().getTracked(), first);

    // Another score: the first is told it stopped being active, the second is tracked.
    document->setActiveElement (otherScore, container);
    EXPECT_EQ (first->ended, 1);
    EXPECT_EQ (t.manager.getNotationListener().getTracked(), second);

    // A text box carries no notation, so the second score is told it ended and nothing takes its
    // place.
    document->setActiveElement (text, container);
    EXPECT_EQ (second->ended, 1);
    EXPECT_EQ (t.manager.getNotationListener().getTracked(), nullptr);
}

// Every edit, undo and redo of the active document reaches the panels of its active element
// (after the change, when the undo manager's message arrives); an edit of another document
// reaches none.
TEST (ActiveListeners, AnEditOfTheActiveDocumentIsAnnouncedToThePanelsOfItsElement)
{
    Fixture t;
    // Made first, so the later document takes over as the active one; the assertion below stops
    // the test if that fails, since the rest depends on it.
    auto* other = t.manager.newDocument (true).first;
    auto* document = t.manager.newDocument (true).first;
    ASSERT_EQ (t.manager.getActiveDocument(), document);
    ElementRecorder textPanel (t.manager, t.rec, "textbox", "text");
    ElementRecorder musicPanel (t.manager, t.rec, "vl2notation", "music");
    juce::ValueTree text ("textbox"), container ("document");
    document->setActiveElement (text, container);
    // Drops the "text changed" line from the selection above, leaving edits alone to be counted.
    t.rec.calls.clear();

    auto& undo = document->getUndoManager();
    text.setProperty ("justification", 1, &undo);
    EXPECT_TRUE (t.rec.calls.isEmpty()) << "announced before the change was done";
    // The undo manager posts its change message asynchronously. Dispatching by hand delivers it
    // without a running message loop. It is done after each step because pending messages are
    // merged: an undo and a redo dispatched together would be announced once, giving two lines
    // instead of three.
    undo.dispatchPendingMessages();
    ASSERT_TRUE (undo.undo());
    undo.dispatchPendingMessages();
    ASSERT_TRUE (undo.redo());
    undo.dispatchPendingMessages();
    EXPECT_EQ (t.rec.calls, juce::StringArray ({ "text edited textbox in document", "text edited textbox in document",
                                                 "text edited textbox in document" }));

    t.rec.calls.clear();
    juce::ValueTree elsewhere ("textbox");
    // The edited tree has the type the text panel wants, so silence here comes from the undo
    // manager belonging to the inactive document and not from the panel's filter.
    elsewhere.setProperty ("justification", 2, &other->getUndoManager());
    other->getUndoManager().dispatchPendingMessages();
    EXPECT_TRUE (t.rec.calls.isEmpty()) << t.rec.calls.joinIntoString (", ");

    // Nothing active: nobody is told.
    t.manager.setActiveElement ({}, {});
    t.rec.calls.clear();
    // The redo left the value at 1, so 0 is a real change. Writing 1 again would record no action,
    // and the empty list would prove nothing.
    text.setProperty ("justification", 0, &undo);
    undo.dispatchPendingMessages();
    EXPECT_TRUE (t.rec.calls.isEmpty()) << t.rec.calls.joinIntoString (", ");
}

TEST (ActiveListeners, ClosingTheLastViewAnnouncesNothingActive)
{
    Fixture t;
    auto [document, view] = t.manager.newDocument (true);
    document->setActiveElement (juce::ValueTree ("textbox"), juce::ValueTree ("document"));
    ViewRecorder views (t.manager, t.rec);
    ElementRecorder elements (t.manager, t.rec);

    t.manager.closeView (*view);
    // The document goes with its last view, so the same order as for a page without a document
    // appears, this time with a null view. Afterwards the test asks the manager alone and no
    // longer touches the document or view pointers.
    EXPECT_EQ (t.rec.calls, juce::StringArray ({ "view null", "document null", "E deselected" }));
    EXPECT_EQ (t.manager.getActiveView(), nullptr);
    EXPECT_EQ (t.manager.getActiveDocument(), nullptr);
    EXPECT_EQ (t.manager.getNumDocuments(), 0);
}

TEST (ActiveListeners, AViewMadeWhereTheClosedOneWasIsAnnounced)
{
    // The freed view's storage is handed to the next view, as an allocator may do.
    struct RecycledView : FakeView
    {
        using FakeView::FakeView;
        // Both views are placed in the same static storage, which is why the matching delete
        // releases nothing.
        static void* operator new (size_t size) { return ::operator new (size, slot()); }
        static void operator delete (void*) noexcept {}
        // There is room for one view at a time, so the second may be constructed only after the
        // first has been destroyed.
        static void* slot() { alignas (std::max_align_t) static unsigned char storage[sizeof (FakeView) + 64]; return storage; }
    };

    Fixture t;
    t.manager.newDocument (true);
    auto about = std::unique_ptr<FakeView> (new RecycledView (nullptr, "About Veltrana"));
    // Taken before the move, which leaves the unique pointer empty.
    auto* aboutAddress = about.get();
    t.manager.addView (std::move (about), true);
    ViewRecorder views (t.manager, t.rec);

    // Both calls in one step: the new page sits where the closed one was.
    t.manager.closeAll();
    t.rec.calls.clear();
    auto prefs = std::unique_ptr<FakeView> (new RecycledView (nullptr, "Preferences"));
    // Without equal addresses the test would pass without reaching the case it is about.
    ASSERT_EQ (prefs.get(), aboutAddress);
    t.manager.addView (std::move (prefs), true);
    // A manager still comparing with the closed view's address would see no change and announce
    // nothing. There is no "document" line because the document was null before and stays null.
    EXPECT_EQ (t.rec.calls, juce::StringArray ({ "view Preferences" }));
}

TEST (ActiveListeners, AListenerRemovedDuringABroadcastIsNotCalled)
{
    Fixture t;

    // Destroys the other listener from inside the callback. The reference to the pointer lets it
    // be registered before the victim exists, and a repeated call merely resets an empty pointer.
    struct Remover : ActiveViewOrDocumentListener
    {
        Remover (DocumentManager& m, std::unique_ptr<ViewRecorder>& v) : ActiveViewOrDocumentListener (m), victim (v) {}
        void activeViewChanged (ViewBase*) override { victim.reset(); }
        std::unique_ptr<ViewRecorder>& victim;
    };

    std::unique_ptr<ViewRecorder> victim;
    // Made before the victim, because the recorded list can stay empty only if the remover is told
    // first.
    Remover remover (t.manager, victim);
    victim = std::make_unique<ViewRecorder> (t.manager, t.rec);

    t.manager.newDocument (true);
    EXPECT_EQ (victim, nullptr);
    EXPECT_TRUE (t.rec.calls.isEmpty());
}

TEST (ActiveListeners, ModifiedFlagOfTheActiveDocumentRefreshesTheTitle)
{
    Fixture t;
    auto* first = t.manager.newDocument (true).first;
    // Created without being made active, so its modified flag must leave the title alone, while
    // the same change on the first document gives exactly one update.
    auto* second = t.manager.newDocument (false).first;

    second->setModified (true);
    EXPECT_TRUE (t.shell.topBarUpdates.empty());
    first->setModified (true);
    EXPECT_EQ (t.shell.topBarUpdates, std::vector<TopBarChange> { TopBarChange::documentTitle });
}
