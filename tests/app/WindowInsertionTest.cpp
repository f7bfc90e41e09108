/*
 * Drives the main window's insertion functions in a running JUCE application and compares what
 * arrives in the document tree, its margin, its resources and its undo history. The main fixture
 * starts the application with headless steps, and most tests then open a view with a caret, insert
 * through the window and read the view's list of inserted elements or the tree itself. File
 * choosers and the playback services are replaced by recording fakes, so no real media file is
 * read. Those services, the panel factories and the view factory are global hooks, so whoever sets
 * one puts it back before the next test. Prompts and button clicks arrive through the message loop
 * and have to be pumped for, while insertions are checked directly after the call.
 */
#include "WindowTestSupport.h"
#include "app/ElementInsertion.h"
#include "app/InsertCommands.h"
#include "app/TopBar.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "layout/LayoutThread.h"
#include "app/Veltrana3.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "app/ui/Panels.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "music/Music.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The application whose file choosers answer with a prepared file (none: cancelled) and
// record their titles and patterns.
struct ChoosingVeltrana3 : Veltrana3
{
    using Veltrana3::Veltrana3;
    // The request is recorded before the answer is given, so a cancelled chooser leaves an entry
    // too. Title and pattern are joined by one space, which is the form the expected lists use,
    // and the suggested start file is ignored.
    std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File&,
                                                   const juce::String& pattern) override
    {
        choosers.add (title + " " + pattern);
        return chosen;
    }
    juce::StringArray choosers;
    // Stays in force for later choosers until a test assigns another file; empty means cancelled.
    std::optional<juce::File> chosen;
};

// The text of a container's buffer up to its terminator.
juce::String bufferText (const juce::ValueTree& container)
{
    juce::String text;
    auto* buffer = Element::getBuffer (container);
    // A container without a buffer gets a text of its own, so that a failing comparison tells it
    // apart from an empty buffer.
    if (buffer == nullptr)
        return "<no buffer>";
    // The loop ends at the first missing element as well as at character 10, so a buffer without a
    // terminator still gives its whole text.
    for (int i = 0; auto* element = buffer->getElement (i); ++i)
    {
        const int character = element->getCharacter();
        if (character == 10)
            break;
        text += juce::String::charToString ((juce::juce_wchar) character);
    }
    return text;
}

struct WindowInsertionTest : ::testing::Test
{
    void SetUp() override
    {
        // GTEST_SKIP returns from here, before anything is created, but TearDown still runs and
        // has to cope with a null application.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        // JUCE is given a creator that makes nothing, because the fixture builds the application
        // itself.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        // JUCE's message manager has to exist before the application and its windows are built.
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        app = std::make_unique<ChoosingVeltrana3> (std::make_unique<HeadlessWindowSteps>());
        // A fatal failure inside the helper would only leave the helper. The macro passes it on,
        // so SetUp stops there as well.
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
    }
    void TearDown() override
    {
        // After a skipped SetUp there is nothing to shut down.
        if (app == nullptr)
            return;
        // The application goes first, since its components need the JUCE message manager that gui
        // keeps alive.
        shutDownWindowApp (app);
        gui = nullptr;
    }
    // A new document shown by a view with a caret, in front.
    CaretAtEndView& openCaretView() { return openCaretAtEndView (true); }

    // Members are destroyed in reverse order: should TearDown leave something behind, the
    // application still goes before JUCE, and the configuration directory goes last.
    ScopedConfigHome config;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<ChoosingVeltrana3> app;
    // Not owned here; null until the application has been initialised.
    MainWindow* window = nullptr;
};

// A fake element factory of dropped and chosen files: a ".png" gives an image resource of
// the size in its name ("w x h.png"), a ".wav" an audio resource, anything else nothing;
// it records every file it is asked about. A fake shortcut reader gives the file's text.
struct FakeFileFactory
{
    // The first function installed holds this object's address, so the fake has to stay in place
    // for as long as the services can be called.
    FakeFileFactory()
    {
        getPlaybackServices().createElementFromDroppedFile = [this] (juce::ValueTree resources, const juce::File& file, Document&)
        {
            // Noted before the type is looked at, so refused files appear in the list too, and a
            // file missing from it was turned away before the factory.
            asked.add (file.getFileName());
            juce::ValueTree resource;
            if (file.hasFileExtension ("png"))
            {
                resource = ResourceElement::makeImageResource();
                // The size comes from the name alone: "300 x 200.png" becomes "300 x 200", and the
                // parts before and after " x " give width 300 and height 200. The file need not
                // exist.
                const auto size = file.getFileNameWithoutExtension();
                ImageResourceElement::setImageWidth (resource, size.upToFirstOccurrenceOf (" x ", false, false).getIntValue());
                ImageResourceElement::setImageHeight (resource, size.fromFirstOccurrenceOf (" x ", false, false).getIntValue());
            }
            else if (file.hasFileExtension ("wav"))
                resource = ResourceElement::makeAudioResource();
            // An invalid tree is the answer for a refused file and must not be stored. The append
            // is made without an undo manager, so this step is not recorded in the undo history.
            if (resource.isValid())
                resources.appendChild (resource, nullptr);
            return resource;
        };
        // The address is the file name without its extension. Its slashes are written as %2F,
        // because a plain slash would split the name into directories.
        getPlaybackServices().readInternetShortcut = [] (const juce::File& file) { return juce::URL (file.getFileNameWithoutExtension()); };
    }
    // Resets all the playback services, not just the two set above, so that no function keeps the
    // address of a destroyed fake.
    ~FakeFileFactory() { getPlaybackServices() = {}; }
    juce::StringArray asked;
};
} // namespace

TEST_F (WindowInsertionTest, NothingIsInsertedWithoutAnActiveDocument)
{
    EXPECT_EQ (getDocumentManager().getActiveDocument(), nullptr);
    // The query and the insertions have to agree: each call below must return without effect
    // although nobody asked canInsert first.
    EXPECT_FALSE (window->canInsert());
    window->insertTextBox();
    window->insertMultipleChoice();
    window->insertPageBreak();
    window->insertLineBreak();
    window->insertMarginIcon (juce::ValueTree ("StreamingVideoLink"));
    // The score is handed over even when it cannot be placed; the invalid tree returned is the
    // sign of failure.
    EXPECT_FALSE (window->insertScore (std::make_unique<menc::Music> (graph::analysisNodeFactory())).isValid());
    // No insertion may open a document of its own to have somewhere to go.
    EXPECT_EQ (getDocumentManager().getNumDocuments(), 0);
}

TEST_F (WindowInsertionTest, EachInsertionIsOneUndoStepAtTheCaret)
{
    auto& view = openCaretView();
    auto& undo = view.document->getUndoManager();
    // Whatever opening the document recorded is dropped, so an undo below can only meet the
    // insertions.
    undo.clearUndoHistory();
    EXPECT_TRUE (window->canInsert());

    const struct
    {
        std::function<void()> insert;
        const char* type;
    } cases[] = {
        { [this] { window->insertTextBox(); }, "vl2textBox" },
        { [this] { window->insertMultipleChoice(); }, "MultipleChoice" },
        { [this] { window->insertPageBreak(); }, "pageBreak" },
        { [this] { window->insertLineBreak(); }, "lineBreak" },
        { [this] { EXPECT_TRUE (window->insertScore (std::make_unique<menc::Music> (graph::analysisNodeFactory())).hasType ("vl2notation")); },
          "vl2notation" },
    };
    auto documentTree = view.document->getDocumentTree();
    for (const auto& c : cases)
    {
        // The redo at the end of each round leaves the insertion in place, so the count grows by
        // one per case and has to be read afresh.
        const int before = documentTree.getNumChildren();
        c.insert();
        // Fatal, because back() on an empty list would be undefined.
        ASSERT_FALSE (view.inserted.empty()) << c.type;
        EXPECT_EQ (view.inserted.back().getType().toString(), c.type);
        EXPECT_EQ (documentTree.getNumChildren(), before + 1) << c.type;
        // One undo takes back exactly this insertion.
        ASSERT_TRUE (undo.undo()) << c.type;
        EXPECT_EQ (documentTree.getNumChildren(), before) << c.type;
        ASSERT_TRUE (undo.redo()) << c.type;
    }
    // The view's list keeps its entries through undo and redo, so index 4 is the fifth case, the
    // score. Its tree must carry the music object as well as the right type.
    EXPECT_TRUE (view.inserted[4].getProperty (DocumentKeys::notation).getObject() != nullptr);
}

TEST_F (WindowInsertionTest, TheTextBoxAndTheQuestionCarryTheirStarterTexts)
{
    const auto textBox = ElementInsertion::makeTextBox();
    EXPECT_EQ (bufferText (textBox), "Text...");
    auto* buffer = Element::getBuffer (textBox);
    ASSERT_NE (buffer, nullptr);
    // Seven glyphs, then an empty glyph (the terminator) and nothing else.
    const auto last = buffer->getElementTree (7);
    EXPECT_TRUE (last.hasType ("glyph"));
    EXPECT_EQ (last.getNumProperties(), 0);
    EXPECT_EQ (buffer->getElement (8), nullptr);

    auto question = ElementInsertion::makeMultipleChoice();
    EXPECT_EQ (MultipleChoice::getPointsAllowed (question), 1.0f);
    EXPECT_EQ (bufferText (question), "Multiple choice question...");
    ASSERT_EQ (MultipleChoice::getNumAnswers (question), 3);
    auto answers = MultipleChoice::getAnswersTree (question);
    // The texts count from one while the children count from zero: child 0 reads "Answer 1..." and
    // is the only one marked correct.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (bufferText (answers.getChild (i)), "Answer " + juce::String (i + 1) + "...");
        EXPECT_EQ (MultipleChoiceAnswer::isCorrect (answers.getChild (i)), i == 0);
    }
}

TEST_F (WindowInsertionTest, MarginIconsAddUpAndUndoOneAtATime)
{
    auto& view = openCaretView();
    auto& undo = view.document->getUndoManager();
    undo.clearUndoHistory();
    // A ValueTree is a handle to shared data, so this one shows icons added or undone later
    // without being fetched again.
    auto margin = Element::getLeftMarginTree (view.document->getDocumentTree());

    window->insertMarginIcon (juce::ValueTree ("StreamingVideoLink"));
    window->insertMarginIcon (juce::ValueTree ("StreamingAudioLink"));
    // The target element lists the ids of its icons while the icons themselves are in the margin
    // tree, so each insertion changes two places that must stay in step.
    const auto* ids = view.marginTarget.getProperty (DocumentKeys::marginIcons).getArray();
    ASSERT_NE (ids, nullptr);
    ASSERT_EQ (ids->size(), 2);
    ASSERT_EQ (margin.getNumChildren(), 2);
    // Both lists are in order of insertion, so entry n of the ids names child n of the margin.
    EXPECT_EQ (ids->getReference (0).toString(), MarginIconElement::getAttachmentID (margin.getChild (0)));
    EXPECT_EQ (ids->getReference (1).toString(), MarginIconElement::getAttachmentID (margin.getChild (1)));
    EXPECT_EQ (MarginIcon::getClickKind (margin.getChild (1)), MarginIcon::streamingAudioLink);

    ASSERT_TRUE (undo.undo());
    // The array is fetched again because the undo changes the property, and the earlier pointer
    // may no longer be valid.
    ids = view.marginTarget.getProperty (DocumentKeys::marginIcons).getArray();
    ASSERT_NE (ids, nullptr);
    ASSERT_EQ (ids->size(), 1);
    // One undo has to take back the id and the icon together; otherwise the element would name an
    // icon that is gone.
    ASSERT_EQ (margin.getNumChildren(), 1);
    EXPECT_EQ (ids->getReference (0).toString(), MarginIconElement::getAttachmentID (margin.getChild (0)));
    EXPECT_EQ (MarginIcon::getClickKind (margin.getChild (0)), MarginIcon::streamingVideoLink);
}

// Works on plain trees without the window fixture, so it runs without a display too.
TEST (UserMediaLookUp, EveryStepOfTheIndexIsChecked)
{
    // Two collections; the second starts at media index 2 ("indexOffset" 2).
    const auto makeMedia = []
    {
        juce::ValueTree media ("UserMedia");
        juce::ValueTree first ("MediaCollection"), second ("MediaCollection");
        first.setProperty ("indexOffset", 0, nullptr);
        second.setProperty ("indexOffset", 2, nullptr);
        for (const char* id : { "a", "b" })
            first.appendChild (juce::ValueTree ("MediaData", { { "mediaID", id }, { "title", juce::String ("Title ") + id } }), nullptr);
        second.appendChild (juce::ValueTree ("MediaData", { { "mediaID", "c" }, { "title", "Title c" } }), nullptr);
        media.appendChild (first, nullptr);
        media.appendChild (second, nullptr);
        media.setProperty ("collectionIndex", juce::Array<juce::var> { 0, 0, 1 }, nullptr);
        return media;
    };
    // The collection index maps a media index to a collection, whose offset is then subtracted.
    // Index 2 maps to collection 1 with offset 2, giving item 0, "c". With the first offset
    // missing, index 0 gives 0 - (-1) = 1, "b", and index 1 gives 2, which is past the two items.
    const struct
    {
        const char* damage;
        int index;
        const char* mediaId; // empty: nothing found
    } cases[] = {
        { "", 0, "a" },
        { "", 1, "b" },
        { "", 2, "c" },
        { "", 3, "" },                       // beyond the index
        { "", -1, "" },                      // before it
        { "index not an array", 0, "" },
        { "collection number too large", 2, "" },
        { "collection number negative", 2, "" },
        { "collection number text", 2, "" },
        { "offset too large", 2, "" },
        { "offset text", 2, "" },
        { "offset missing", 0, "b" },        // the default -1 moves one item on
        { "offset missing", 1, "" },
    };
    for (const auto& c : cases)
    {
        auto media = makeMedia();
        const juce::String damage (c.damage);
        juce::Array<juce::var> index { 0, 0, 1 };
        if (damage == "index not an array")
            media.setProperty ("collectionIndex", "0,0,1", nullptr);
        else if (damage.startsWith ("collection number"))
        {
            // Only the entry for media index 2 is damaged, which is why these cases look up index
            // 2. The three values are a collection that does not exist, a negative number and a
            // text.
            index.set (2, damage.endsWith ("large") ? juce::var (7) : damage.endsWith ("negative") ? juce::var (-1) : juce::var ("one"));
            media.setProperty ("collectionIndex", index, nullptr);
        }
        else if (damage == "offset too large")
            media.getChild (1).setProperty ("indexOffset", 100, nullptr);
        else if (damage == "offset text")
            media.getChild (1).setProperty ("indexOffset", "two", nullptr);
        else if (damage == "offset missing")
            media.getChild (0).removeProperty ("indexOffset", nullptr);

        const auto item = ElementInsertion::findUserMediaItem (media, c.index);
        // An invalid tree answers with an empty property, so the empty id in the table stands for
        // nothing found.
        EXPECT_EQ (item.getProperty ("mediaID").toString(), c.mediaId) << c.damage << " " << c.index;
        if (item.isValid())
        {
            const auto link = ElementInsertion::makeStreamingAudioLink (item);
            EXPECT_TRUE (link.hasType ("StreamingAudioLink"));
            // The link takes the item's title, not its id, as its file name.
            EXPECT_EQ (link.getProperty ("fileName").toString(), juce::String ("Title ") + c.mediaId);
        }
    }
}

TEST_F (WindowInsertionTest, AVideoLinkKeepsItsAddressAndFloatingPanelsMakeRoomForAlerts)
{
    auto& view = openCaretView();
    auto margin = Element::getLeftMarginTree (view.document->getDocumentTree());
    const struct
    {
        juce::URL url;
        const char* text;
    } links[] = {
        { juce::URL ("https://www.youtube.com/watch?v=abc").withParameter ("t", "42"), "https://www.youtube.com/watch?v=abc&t=42" },
        { juce::URL(), "" },
    };
    for (const auto& link : links)
    {
        // The count before the insertion is also the index of the new icon. The empty address is
        // no special case: it still adds a link, with an empty url.
        const int before = margin.getNumChildren();
        window->insertStreamingMedia (link.url);
        ASSERT_EQ (margin.getNumChildren(), before + 1) << link.text;
        const auto target = MarginIcon::getClickDataTree (margin.getChild (before));
        EXPECT_TRUE (target.hasType ("StreamingVideoLink"));
        EXPECT_EQ (target.getProperty ("url").toString(), link.text);
    }

    auto& content = window->getMainComponent();
    auto* high = content.addFloatingPanel (panelIds::videoPlayer, std::make_unique<juce::Component>());
    auto* low = content.addFloatingPanel (panelIds::audioPlayer, std::make_unique<juce::Component>());
    ASSERT_NE (high, nullptr);
    ASSERT_NE (low, nullptr);
    high->setTopLeftPosition (40, 100);
    low->setTopLeftPosition (60, 400);
    // The panel at y 100 lies in the band and goes down to 230, keeping its x of 40. The one at y
    // 400 is already below and must not move.
    window->ensureDialogFits (0, 200);
    EXPECT_EQ (high->getPosition(), juce::Point<int> (40, 230));
    EXPECT_EQ (low->getPosition(), juce::Point<int> (60, 400));
}

// The quit request and the window's close button make room for their prompts before they
// show them: floating panels in the band of the alerts move below it, and so does the video
// player's own window; the audio player's window stays where it is.
TEST_F (WindowInsertionTest, QuitAndCloseMakeRoomForTheirPrompts)
{
    auto& content = window->getMainComponent();
    auto* panel = content.addFloatingPanel (panelIds::videoPlayer, std::make_unique<juce::Component>());
    ASSERT_NE (panel, nullptr);
    auto& players = window->getMediaPlayers();
    // Run once per round, because each round ends by closing both windows.
    const auto openPlayerWindows = [&]
    {
        auto* video = new juce::Component(); // the windows own their content
        video->setSize (320, 180);
        // The new window is not kept here: it puts itself into the holder it is given, which is
        // why the holders can be used just below.
        new AuxWindow ("Video", players.videoPlayerWindow, video);
        auto* audio = new juce::Component();
        audio->setSize (320, 60);
        new AuxWindow ("Audio", players.audioPlayerWindow, audio);
        // These are separate windows placed in screen coordinates, so the main window's corner is
        // added; the floating panel's position is relative to its parent.
        players.videoPlayerWindow->setTopLeftPosition (window->getScreenX() + 20, window->getScreenY() + 50);
        players.audioPlayerWindow->setTopLeftPosition (window->getScreenX() + 400, window->getScreenY() + 50);
    };
    // A document with a change: the prompt asks whether to save it.
    openCaretView();
    window->insertTextBox();
    // Without a modified document there would be nothing to ask about and no prompt, so the test
    // waits until the change is registered.
    ASSERT_TRUE (pumpWindowEventsUntil ([] { return getDocumentManager().getModifiedDocuments().size() == 1; }));

    const struct
    {
        const char* way;
        std::function<void()> ask;
    } ways[] = { { "quit", [&] { app->systemRequestedQuit(); } }, { "close button", [&] { window->closeButtonPressed(); } } };
    for (const auto& way : ways)
    {
        // The round before left the panel at 230, where it would not have to move, so it is put
        // back into the band.
        panel->setTopLeftPosition (40, 100);
        openPlayerWindows();
        const auto audioBefore = players.audioPlayerWindow->getScreenPosition();
        way.ask();
        // The request may return before its prompt is there, so events are pumped until the dialog
        // is open.
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return content.hasOpenDialog(); })) << way.way;
        EXPECT_EQ (panel->getPosition(), juce::Point<int> (40, 230)) << way.way;
        // Only a lower bound is checked for the separate window, while its x must stay exactly as
        // it was.
        EXPECT_GE (players.videoPlayerWindow->getScreenY(), window->getScreenY() + 230) << way.way;
        EXPECT_EQ (players.videoPlayerWindow->getScreenX(), window->getScreenX() + 20) << way.way;
        EXPECT_EQ (players.audioPlayerWindow->getScreenPosition(), audioBefore) << way.way;
        // "Cancel": nothing closes.
        auto* prompt = dynamic_cast<AlertDialog*> (content.getDialog (0));
        ASSERT_NE (prompt, nullptr) << way.way;
        ASSERT_EQ (prompt->getButton (1).getButtonText(), "Cancel") << way.way;
        prompt->getButton (1).triggerClick();
        // triggerClick only posts the click, so the dialog closes once messages have been handled.
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return ! content.hasOpenDialog(); })) << way.way;
        // Frees both holders for the windows of the next round.
        players.videoPlayerWindow.reset();
        players.audioPlayerWindow.reset();
    }
    // After two cancelled requests the document is still open.
    EXPECT_EQ (getDocumentManager().getDocuments().size(), 1u);
}

TEST_F (WindowInsertionTest, InsertionIsAllowedOnlyAtACaretWithoutDialogsToAnAuthor)
{
    EXPECT_FALSE (window->allowsInsertion()); // no document view
    openCaretView();
    // Another handle to the application's own user data, so a role set here takes effect in the
    // window at once.
    auto userData = app->getUserData();
    // Roles 1 and 2 are refused, while 0, 4 and 8 may insert.
    const struct
    {
        int role;
        bool allowed;
    } roles[] = { { 0, true }, { 1, false }, { 2, false }, { 4, true }, { 8, true } };
    for (const auto& r : roles)
    {
        userData.setProperty ("role", r.role, nullptr);
        EXPECT_EQ (window->allowsInsertion(), r.allowed) << "role " << r.role;
    }
    // The role is set to an allowed one, so the open dialog is the only reason left for the
    // refusal that follows.
    userData.setProperty ("role", 4, nullptr);
    auto& content = window->getMainComponent();
    content.showDialog (std::make_unique<AlertDialog> (AlertDialogRecord ("Busy", "Wait.", "Ok")));
    EXPECT_FALSE (window->allowsInsertion());
    content.closeDialog (content.getDialog (0));
    EXPECT_TRUE (window->allowsInsertion());
}

// The application's own document view: a new document shows it, a click on the page puts
// the caret into the document's buffer (it starts there), and the window's insertions land at the caret as
// one undo step each.
TEST_F (WindowInsertionTest, TheShellsDocumentViewTakesInsertionsAtItsCaret)
{
    // A reference to the global factory entry itself, so the assignments below change what the
    // document manager calls.
    auto& make = getApplicationFactories().makeDocumentView;
    const auto previous = make;
    make = [] (Document& d) { return makeShellDocumentView (d); };
    auto [document, viewBase] = getDocumentManager().newDocument (true);
    // Put back before the first assertion, so that a failure cannot leave this factory to later
    // tests.
    make = previous;
    auto* view = dynamic_cast<DocumentView*> (viewBase);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (getDocumentManager().getActiveView(), viewBase);

    LayoutThread thread;
    // Layout is completed here and now, because the click below needs laid-out content to hit.
    view->finishLayoutNow (thread);
    // A new document's caret starts in its buffer: scores and blocks can go in at once.
    EXPECT_TRUE (view->isCaretInDocumentBuffer());
    EXPECT_TRUE (window->allowsInsertion());

    // A click inside the first page's content (its top-left is at 112.5, 112.5).
    view->pressAt (150.0f, 120.0f, {});
    // Press and release at the same point make a click without a drag.
    view->releaseAt (150.0f, 120.0f, {});
    ASSERT_TRUE (view->isCaretInDocumentBuffer());
    EXPECT_TRUE (window->allowsInsertion());

    auto* buffer = Element::getBuffer (document->getDocumentTree());
    ASSERT_NE (buffer, nullptr);
    const auto before = buffer->size();
    auto& undo = document->getUndoManager();
    undo.clearUndoHistory();
    window->insertTextBox();
    EXPECT_EQ (buffer->size(), before + 1);
    // Index 0 shows that the click put the caret at the start of the empty document, in front of
    // what the buffer already held.
    EXPECT_TRUE (buffer->getElementTree (0).hasType ("vl2textBox"));
    view->finishLayoutNow (thread);
    window->insertPageBreak();
    EXPECT_EQ (buffer->size(), before + 2);
    // The steps come back in reverse order, the page break first and then the text box. The
    // history was cleared above, so nothing else can be undone.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (buffer->size(), before + 1);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (buffer->size(), before);
    // The margin icon target is the caret's element or the document's first element.
    EXPECT_TRUE (view->getMarginIconTarget().isValid());
}

TEST_F (WindowInsertionTest, PicturesBecomeImagesThatFitThePageAndSoundsResourcesOnly)
{
    FakeFileFactory factory;
    auto& view = openCaretView();
    auto resources = view.document->getResourceManagerTree();
    // A letter page with one-inch margins holds 650 by 900 layout units.
    const struct
    {
        const char* name;
        float scale;
    } pictures[] = { { "300 x 200.png", 1.0f }, { "1300 x 200.png", 0.5f }, { "650 x 1800.png", 0.5f } };
    for (const auto& p : pictures)
    {
        const int before = (int) view.inserted.size();
        // Joined to the working directory because juce::File expects an absolute path.
        window->insertImageFile (juce::File::getCurrentWorkingDirectory().getChildFile (p.name));
        ASSERT_EQ ((int) view.inserted.size(), before + 1) << p.name;
        const auto image = view.inserted.back();
        EXPECT_TRUE (image.hasType (DocumentKeys::imageType));
        // The resource just made is the last child, and the image must refer to it by its id.
        EXPECT_EQ (ImageElement::getResourceHash (image), Resource::getId (resources.getChild (resources.getNumChildren() - 1)));
        EXPECT_FLOAT_EQ (ImageElement::getScaleFactor (image), p.scale) << p.name;
        EXPECT_EQ ((int) image.getProperty (DocumentKeys::justification), 2);
    }
    // One undo step takes the last picture back.
    ASSERT_TRUE (view.document->getUndoManager().undo());
    // The view's list still holds the element after the undo; having no parent shows that it left
    // the document.
    EXPECT_FALSE (view.inserted.back().getParent().isValid());

    const int inserted = (int) view.inserted.size();
    // Counted after the undo, so the checks below do not depend on whether it removed a resource.
    const int stored = resources.getNumChildren();
    window->insertAudioFile (juce::File ("/music/Tune.wav"));
    EXPECT_EQ (resources.getNumChildren(), stored + 1);
    EXPECT_TRUE (resources.getChild (stored).hasType (DocumentKeys::audioResourceType));
    window->insertImageFile (juce::File ("/music/damaged.gif"));
    // Neither the sound nor the refused picture may add an element to the text.
    EXPECT_EQ ((int) view.inserted.size(), inserted);
    EXPECT_EQ (resources.getNumChildren(), stored + 1);
    // The refused ".gif" is listed, so the window did ask the factory and gave up on its invalid
    // answer.
    EXPECT_EQ (factory.asked, (juce::StringArray { "300 x 200.png", "1300 x 200.png", "650 x 1800.png", "Tune.wav", "damaged.gif" }));
}

TEST_F (WindowInsertionTest, DroppedPicturesSoundsAndShortcutsGoToTheDocument)
{
    FakeFileFactory factory;
    auto& view = openCaretView();
    app->getUserData().setProperty ("role", 4, nullptr);
    auto margin = Element::getLeftMarginTree (view.document->getDocumentTree());
    const int icons = margin.getNumChildren();
    window->filesDropped ({ "/drop/20 x 10.png" }, 5, 5);
    window->filesDropped ({ "/drop/Tune.WAV" }, 5, 5);
    window->filesDropped ({ "/drop/https:%2F%2Fvimeo.com%2F7.url" }, 5, 5);
    window->filesDropped ({ "/drop/notes.txt" }, 5, 5);
    // The shortcut and the text file never reach the factory. "Tune.WAV" does, so the case of an
    // extension makes no difference.
    EXPECT_EQ (factory.asked, (juce::StringArray { "20 x 10.png", "Tune.WAV" }));
    // Of the four drops only the picture goes into the text; the shortcut becomes a margin icon.
    ASSERT_EQ (view.inserted.size(), 1u);
    EXPECT_TRUE (view.inserted[0].hasType (DocumentKeys::imageType));
    ASSERT_EQ (margin.getNumChildren(), icons + 1);
    EXPECT_TRUE (MarginIcon::getClickDataTree (margin.getChild (icons)).hasType ("StreamingVideoLink"));
    // The edit panel shows the new link's controls (when playback registered them).
    // A student's drop does nothing.
    app->getUserData().setProperty ("role", 1, nullptr);
    window->filesDropped ({ "/drop/20 x 10.png" }, 5, 5);
    // The count is still two, so the role is checked before the factory is asked.
    EXPECT_EQ (factory.asked.size(), 2);
}

TEST_F (WindowInsertionTest, AddImageAndAddAudioFileChooseAFileFirst)
{
    auto* image = Commands::getCommand (35);
    auto* audio = Commands::getCommand (36);
    ASSERT_NE (image, nullptr);
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (image->getName (0), "Add Image...");
    EXPECT_EQ (audio->getName (0), "Add Audio File...");
    auto& view = openCaretView();
    // Without playback's factory both wait.
    EXPECT_FALSE (image->isEnabled (*app, window, view.document, 4, 0));
    EXPECT_FALSE (audio->isEnabled (*app, window, view.document, 0, 0));
    FakeFileFactory factory;
    const struct
    {
        int role;
        bool enabled;
    } roles[] = { { 0, true }, { 1, false }, { 2, false }, { 4, true }, { 8, true } };
    for (const auto& r : roles)
    {
        EXPECT_EQ (image->isEnabled (*app, window, view.document, r.role, 0), r.enabled) << r.role;
        EXPECT_EQ (audio->isEnabled (*app, window, view.document, r.role, 0), r.enabled) << r.role;
    }

    // Cancelled: nothing inserted.
    image->perform (*app, window, view.document, 0);
    audio->perform (*app, window, view.document, 0);
    EXPECT_EQ (app->choosers, (juce::StringArray { "Choose Image File *.png;*.jpg;*.gif", "Choose Audio File *.wav;*.aiff;*.aif;*.flac" }));
    EXPECT_TRUE (factory.asked.isEmpty());
    EXPECT_TRUE (view.inserted.empty());

    app->chosen = juce::File ("/pictures/40 x 30.png");
    image->perform (*app, window, view.document, 0);
    ASSERT_EQ (view.inserted.size(), 1u);
    EXPECT_TRUE (view.inserted[0].hasType (DocumentKeys::imageType));
    app->chosen = juce::File ("/sounds/Tune.wav");
    audio->perform (*app, window, view.document, 0);
    EXPECT_EQ (factory.asked, (juce::StringArray { "40 x 30.png", "Tune.wav" }));
    // The count is unchanged, since a sound adds no element at the caret.
    EXPECT_EQ (view.inserted.size(), 1u);
    EXPECT_EQ (InsertCommandRules::makeFilePattern ("png"), "*.png");
    // An empty list of extensions gives an empty pattern, not a lone "*.".
    EXPECT_EQ (InsertCommandRules::makeFilePattern (""), "");
}

namespace
{
// An inspector of streaming video links that records the elements it is handed.
struct RecordingLinkControls : ElementControlPanel
{
    explicit RecordingLinkControls (EditPanel& owner) : ElementControlPanel (panelIds::streamingVideoControls, &owner)
    {
        setName ("Streaming Video");
    }
    // Keeps each element in the order of arrival, so a test can check both how often the panel was
    // called and with what.
    void setElement (const juce::ValueTree& element) override { handed.push_back (element); }
    std::vector<juce::ValueTree> handed;
};

struct WindowStreamingControlsTest : WindowInsertionTest
{
    void SetUp() override
    {
        // Registered before the base class builds the window, so that the edit panel can find the
        // factory when it makes its controls.
        getPanelFactories().setControlPanel (panelIds::streamingVideoControls, [] (EditPanel& owner) -> std::unique_ptr<ControlPanel>
                                             { return std::make_unique<RecordingLinkControls> (owner); });
        WindowInsertionTest::SetUp();
    }
    void TearDown() override
    {
        // The window goes first, while the factory is still registered. After that the entry is
        // replaced by one that returns no panel, so later tests do not get the recorder.
        WindowInsertionTest::TearDown();
        getPanelFactories().setControlPanel (panelIds::streamingVideoControls, [] (EditPanel&) { return std::unique_ptr<ControlPanel>(); });
    }
};
} // namespace

TEST_F (WindowStreamingControlsTest, TheLinksControlsAreHandedTheNewLink)
{
    openCaretView();
    auto& edit = window->getMainComponent().getEditPanel();
    // The cast succeeds only if the edit panel built the recorder registered by the fixture.
    auto* controls = dynamic_cast<RecordingLinkControls*> (edit.findControlPanel (panelIds::streamingVideoControls));
    ASSERT_NE (controls, nullptr);
    window->insertStreamingMedia (juce::URL ("https://vimeo.com/7"));
    EXPECT_TRUE (controls->isVisible());
    EXPECT_EQ (edit.getTitle(), "Streaming Video");
    // One insertion hands over its link exactly once.
    ASSERT_EQ (controls->handed.size(), 1u);
    EXPECT_TRUE (controls->handed[0].hasType ("StreamingVideoLink"));
    EXPECT_EQ (controls->handed[0].getProperty ("url").toString(), "https://vimeo.com/7");
    // The audio controls are not registered here: nothing is shown for them.
    window->showStreamingControls (panelIds::streamingAudioControls, juce::ValueTree ("StreamingAudioLink"));
    // Asking for controls that do not exist also hides the video controls shown before, so no
    // panel stays open for a different element.
    EXPECT_FALSE (edit.isShowingPanel());
    EXPECT_EQ (controls->handed.size(), 1u);
}
