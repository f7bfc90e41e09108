/*
 * Drives the score chooser inside a real main window and checks what it lists, which row it
 * reports as selected and what an insertion leaves in the document. Most tests open the dialog
 * through showChooser, which takes it from the panel factories filled in SetUp and hands it to the
 * main component; insertions are then read from the caret view's inserted list. Button clicks and
 * dialog changes arrive through the message queue, so pump has to run before their effects are
 * asserted. The remembered catalog id is static and outlives every dialog, and an imported catalog
 * has to be on disk before the chooser that should list it is opened.
 */
#include "WindowEvents.h"
#include "app/WindowTestSupport.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/DocumentNotation.h"
#include "document/Vl2NotationFlow.h"
#include "music/Music.h"
#include "musicxml/dialogs/ScoreChooserDialog.h"
#include "musicxml/dialogs/ScoreDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Only the component, the times and the click count carry information here. The position stays at
// zero because the tests pass row and column to cellClicked themselves, so a click count of 2 is
// all that makes a double click.
juce::MouseEvent chooserClick (juce::Component& component, int clicks)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
             &component, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), clicks, false };
}

// Whether the table is a visible child of the chooser.
bool isShownIn (juce::Component& table, ScoreChooserDialog& chooser)
{
    return table.getParentComponent() == &chooser && table.isVisible();
}

// Gives null when the element's notation is not a Vl2NotationFlow, so callers assert on the result
// before reading it. The local handle is released on return: the raw pointer is not owned by the
// caller and is good only while something else holds the flow.
menc::Music* insertedMusic (const juce::ValueTree& element)
{
    auto notation = Element::getNotation (element);
    auto* flow = dynamic_cast<Vl2NotationFlow*> (notation.get());
    return flow != nullptr ? flow->getMusic() : nullptr;
}

struct ScoreChooserDialogTest : ::testing::Test
{
    void SetUp() override
    {
        // A skip returns from here with app still null, yet TearDown runs all the same and has to
        // cope with that.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        // No application object is wanted from JUCE itself, as the test builds its own app below.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        // Has to exist before the window, the dialogs or any message, and is therefore also the
        // last to go in TearDown.
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        registerScoreDialogs (getPanelFactories());
        // Static state from an earlier test would otherwise leak in: the kept-open test, for one,
        // ends with id 2 remembered.
        ScoreChooserDialog::setRememberedCatalogId (1);
        app = std::make_unique<Veltrana3> (std::make_unique<HeadlessWindowSteps>());
        // Fills in window. Without the fatal-failure check SetUp would carry on after a failed
        // start with a null window.
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
    }
    void TearDown() override
    {
        // True after a skip, when nothing was registered or started.
        if (app == nullptr)
            return;
        // The order matters: the application goes while the factories and the GUI still exist, and
        // the GUI goes last because components need it until they are destroyed.
        shutDownWindowApp (app);
        getPanelFactories().clear();
        gui = nullptr;
    }
    CaretAtEndView& openCaretView() { return openCaretAtEndView(); }
    // Runs the message loop for 20 ms and then delivers what is still posted. Needed after
    // triggerClick, which only queues the click, and after anything that opens or closes a dialog.
    static void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        deliverPostedMessages();
    }

    // Opens a chooser through the registered factory on the main component.
    ScoreChooserDialog& showChooser()
    {
        auto panel = getPanelFactories().makePanel (panelIds::scoreChooserDialog);
        auto* chooser = dynamic_cast<ScoreChooserDialog*> (panel.get());
        EXPECT_NE (chooser, nullptr);
        // Ownership moves from the panel pointer to the Dialog pointer made below; without the
        // release both would delete the same object.
        panel.release();
        auto& main = window->getMainComponent();
        main.showDialog (std::unique_ptr<Dialog> (chooser));
        pump();
        // The main component owns the dialog, so this reference is good only until the chooser
        // closes. Tests that expect a close ask chooserShowing instead of touching it.
        return *chooser;
    }
    // Searches the open dialogs by type, so it stays usable after the chooser itself has been
    // destroyed.
    bool chooserShowing() const
    {
        auto& main = window->getMainComponent();
        for (int i = 0; i < main.getNumDialogs(); ++i)
            if (dynamic_cast<ScoreChooserDialog*> (main.getDialog (i)) != nullptr)
                return true;
        return false;
    }
    // An "Imported Scores" catalog with one score: the first chorale's music stored with the
    // given beaming style.
    juce::File writeImportedCatalog (int storedBeamStyle)
    {
        // Lies in the settings folder, which config keeps apart for the test, so the catalog is
        // gone again for the next one.
        const auto folder = getGlobals()->getSettingsFolder().getChildFile ("Imported Scores");
        EXPECT_TRUE (folder.createDirectory().wasOk());
        const auto catalog = folder.getChildFile ("index.xml");
        EXPECT_TRUE (ScoreLibrary::writeEmptyCatalog (catalog, "Imported").wasOk());
        ScoreLibrary library;
        auto music = library.loadScore ("zq2r/001.xml");
        EXPECT_NE (music, nullptr);
        // A value such as 3, which differs from the 2 that chorales receive, lets a test tell a
        // kept style from an overwritten one.
        music->beamStyle = storedBeamStyle;
        juce::MemoryOutputStream bytes;
        EXPECT_TRUE (writeMusicGraphArchive (bytes, *music));
        // The music is stored as Mine.mgf while the row below names Mine.xml, and no Mine.xml is
        // written. Inserting the row therefore works only if the library gets from the listed name
        // to the archive.
        EXPECT_TRUE (folder.getChildFile ("Mine.mgf").replaceWithData (bytes.getData(), bytes.getDataSize()));
        EXPECT_TRUE (library.addCatalogRow (catalog, "Mine.xml", "My Piece", "Me", "C-major", "4/4").wasOk());
        return folder;
    }

    // Declared first and so destroyed last, after the members that may still use the settings.
    ScopedConfigHome config;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    // Set by initialiseWindowApp and not owned here.
    MainWindow* window = nullptr;
};
} // namespace

TEST_F (ScoreChooserDialogTest, ShowsTheChoraleCatalogWithInsertDisabled)
{
    auto& chooser = showChooser();
    EXPECT_EQ (chooser.getWidth(), 600);
    EXPECT_EQ (chooser.getHeight(), 400);
    EXPECT_EQ (chooser.getTitleLabel().getText(), "Select Score to Insert");
    EXPECT_EQ (chooser.getKeepOpenSwitch().getButtonText(), "Keep chooser open.");
    EXPECT_EQ (chooser.getKeepOpenSwitch().getTooltip(), "Keep dialog open to add multiple scores to the document.");
    EXPECT_FALSE (chooser.getKeepOpenSwitch().getToggleState());
    EXPECT_EQ (chooser.getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (chooser.getInsertButton().getButtonText(), "Insert");
    EXPECT_FALSE (chooser.getInsertButton().isEnabled());
    // Only the built-in catalog is listed, since this test writes no imported one.
    ASSERT_EQ (chooser.getCatalogBox().getNumItems(), 1);
    EXPECT_EQ (chooser.getCatalogBox().getItemId (0), 1);
    EXPECT_FALSE (chooser.getCatalogBox().getItemText (0).isEmpty());
    EXPECT_EQ (chooser.getCatalogBox().getSelectedId(), 1);
    ASSERT_NE (chooser.getSelectedTable(), nullptr);
    EXPECT_TRUE (isShownIn (*chooser.getSelectedTable(), chooser));
    EXPECT_GT (chooser.getSelectedTable()->getNumRows(), 0);
    EXPECT_EQ (chooser.getSelectedScorePath(), "");

    // Every control lies inside the dialog and none overlaps another.
    juce::Component* controls[] { &chooser.getTitleLabel(), &chooser.getCatalogBox(), chooser.getSelectedTable(),
                                  &chooser.getKeepOpenSwitch(), &chooser.getCancelButton(), &chooser.getInsertButton() };
    for (auto* a : controls)
    {
        EXPECT_TRUE (chooser.getLocalBounds().contains (a->getBounds())) << a->getBounds().toString();
        EXPECT_FALSE (a->getBounds().isEmpty());
        for (auto* b : controls)
        {
            if (a != b)
            {
                EXPECT_FALSE (a->getBounds().intersects (b->getBounds())) << a->getBounds().toString() << " " << b->getBounds().toString();
            }
        }
    }
    // The box is centred: (600 - 180) / 2 = 210. The table keeps 16 at each side, 600 - 32 = 568,
    // and starts 16 below the box, 40 + 32 + 16 = 88. It ends at 88 + 250 = 338, which leaves 16
    // above the buttons at 354.
    EXPECT_EQ (chooser.getCatalogBox().getBounds(), juce::Rectangle<int> (210, 40, 180, 32));
    EXPECT_EQ (chooser.getSelectedTable()->getBounds(), juce::Rectangle<int> (16, 88, 568, 250));
    EXPECT_EQ (chooser.getInsertButton().getRight(), 584);
    EXPECT_EQ (chooser.getInsertButton().getX() - chooser.getCancelButton().getRight(), 16);
    EXPECT_EQ (chooser.getKeepOpenSwitch().getX(), 16);
    EXPECT_EQ (chooser.getInsertButton().getY(), 354);

    // A single click enables Insert; the path is the clicked row's.
    auto& table = *chooser.getSelectedTable();
    table.cellClicked (2, 1, chooserClick (table, 1));
    EXPECT_TRUE (chooser.getInsertButton().isEnabled());
    EXPECT_EQ (chooser.getSelectedScorePath(), table.getRowElement (2)->getStringAttribute ("file"));
    EXPECT_TRUE (chooser.getSelectedScorePath().startsWith ("zq2r/"));
    EXPECT_TRUE (chooserShowing());
}

TEST_F (ScoreChooserDialogTest, ADoubleClickInsertsTheChoraleWithChoraleBeamsAndCloses)
{
    auto& view = openCaretView();
    auto& chooser = showChooser();
    auto& table = *chooser.getSelectedTable();
    ScoreLibrary library;
    // Read before the double click, because that closes the chooser and the table with it.
    const auto expectedPath = table.getRowElement (0)->getStringAttribute ("file");
    auto expected = library.loadScore (expectedPath);
    ASSERT_NE (expected, nullptr);

    table.cellClicked (0, 1, chooserClick (table, 2));
    pump();
    ASSERT_EQ (view.inserted.size(), 1u);
    EXPECT_TRUE (view.inserted[0].hasType ("vl2notation"));
    auto* music = insertedMusic (view.inserted[0]);
    ASSERT_NE (music, nullptr);
    // Compared with a literal and not with the separately loaded score: the style comes from the
    // path's collection, here "zq2r/", and is set on insertion.
    EXPECT_EQ (music->beamStyle, 2);
    EXPECT_EQ (music->scoreInfo.title, expected->scoreInfo.title);
    EXPECT_EQ (music->staffCount, expected->staffCount);
    EXPECT_FALSE (chooserShowing());
}

TEST_F (ScoreChooserDialogTest, KeptOpenItInsertsAgainAndTheImportedCatalogKeepsItsBeams)
{
    // Has to precede showChooser, or the catalog box would hold one entry only.
    writeImportedCatalog (3);
    auto& view = openCaretView();
    auto& chooser = showChooser();
    ASSERT_EQ (chooser.getCatalogBox().getNumItems(), 2);
    EXPECT_EQ (chooser.getCatalogBox().getItemText (1), "Imported");
    // With the switch on, neither a double click nor Insert may close the dialog.
    chooser.getKeepOpenSwitch().setToggleState (true, juce::sendNotificationSync);

    auto& chorales = *chooser.getSelectedTable();
    chorales.cellClicked (1, 1, chooserClick (chorales, 2));
    pump();
    ASSERT_TRUE (chooserShowing());
    ASSERT_EQ (view.inserted.size(), 1u);

    // The second catalog: its table replaces the first.
    chooser.getCatalogBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (ScoreChooserDialog::getRememberedCatalogId(), 2);
    auto& imported = *chooser.getSelectedTable();
    // Both references are used after the switch, so the first table has to stay alive while
    // hidden; changing the catalog must not destroy it.
    EXPECT_NE (&imported, &chorales);
    EXPECT_TRUE (isShownIn (imported, chooser));
    EXPECT_FALSE (isShownIn (chorales, chooser));
    ASSERT_EQ (imported.getNumRows(), 1);
    // A single click only selects; the insertion is left to the button, the other route to the
    // document.
    imported.cellClicked (0, 2, chooserClick (imported, 1));
    const auto path = chooser.getSelectedScorePath();
    EXPECT_EQ (path, getGlobals()->getSettingsFolder().getChildFile ("Imported Scores/Mine.xml").getFullPathName());
    chooser.getInsertButton().triggerClick();
    pump();
    ASSERT_EQ (view.inserted.size(), 2u);
    auto* music = insertedMusic (view.inserted[1]);
    ASSERT_NE (music, nullptr);
    // The selected path is absolute and matches no built-in collection, so beamStyleForPath gives
    // 0 and the stored 3 survives.
    EXPECT_EQ (music->beamStyle, 3);
    EXPECT_TRUE (chooserShowing());

    // Cancel closes; the next chooser comes back on the imported catalog.
    chooser.getCancelButton().triggerClick();
    pump();
    EXPECT_FALSE (chooserShowing());
    // A new dialog object; only the static id carries the choice over.
    auto& again = showChooser();
    EXPECT_EQ (again.getCatalogBox().getSelectedId(), 2);
    ASSERT_NE (again.getSelectedTable(), nullptr);
    EXPECT_EQ (again.getSelectedTable()->getNumRows(), 1);
}

TEST_F (ScoreChooserDialogTest, AStaleCatalogIdOrAMissingDestinationInsertsNothing)
{
    auto& view = openCaretView();
    // Remembered from a run that had the imported catalog, which is gone now.
    ScoreChooserDialog::setRememberedCatalogId (2);
    auto& chooser = showChooser();
    EXPECT_EQ (chooser.getCatalogBox().getNumItems(), 1);
    // Id 0 is how a ComboBox reports that nothing is selected. The unknown id must not fall back
    // to the first catalog.
    EXPECT_EQ (chooser.getCatalogBox().getSelectedId(), 0);
    EXPECT_EQ (chooser.getSelectedTable(), nullptr);
    EXPECT_EQ (chooser.getSelectedScorePath(), "");
    EXPECT_FALSE (chooser.getInsertButton().isEnabled());
    // Called directly because the disabled button would never get this far; the method itself has
    // to cope with there being no table and no path.
    chooser.insertSelectedScore();
    EXPECT_TRUE (view.inserted.empty());

    // Back on the chorales, with the document closed under the kept-open chooser.
    chooser.getCatalogBox().setSelectedId (1, juce::sendNotificationSync);
    chooser.getKeepOpenSwitch().setToggleState (true, juce::sendNotificationSync);
    auto& table = *chooser.getSelectedTable();
    table.cellClicked (0, 1, chooserClick (table, 1));
    EXPECT_FALSE (chooser.getSelectedScorePath().isEmpty());
    // Fetched while the view is alive; the view is not touched again after the document closes.
    auto* document = view.document;
    // Leaves no unsaved changes for the close to deal with.
    document->setModified (false);
    getDocumentManager().closeDocument (*document);
    pump();
    // A row is still selected, so the missing document is the only thing that stops this
    // insertion.
    chooser.getInsertButton().triggerClick();
    pump();
    EXPECT_EQ (getDocumentManager().getNumDocuments(), 0);
    EXPECT_TRUE (chooserShowing());
}

TEST_F (ScoreChooserDialogTest, BeamStylesFollowTheCollection)
{
    struct Case
    {
        const char* path;
        int style;
    };
    // The folder at the start of the path decides, and case counts: "zq2r/001.xml" gives 2 but
    // "Zq2r/001.xml" gives 0. Absolute and empty paths also give 0, which leaves the stored beams
    // alone.
    const Case cases[] { { "zq2r/001.xml", 2 }, { "exercises/a.xml", 2 }, { "piano/b.xml", 3 },
                         { "/home/u/Imported Scores/x.xml", 0 }, { "Zq2r/001.xml", 0 }, { "", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (ScoreChooserDialog::beamStyleForPath (c.path), c.style) << c.path;
}

// A row of the imported catalog written whole before titles were cut, its title two million
// "&" (10 MB of catalog): the chooser reads it once and shows the title cut.
TEST_F (ScoreChooserDialogTest, AnImportedTitleOfMillionsOfCharactersShowsCut)
{
    const auto catalog = writeImportedCatalog (0).getChildFile ("index.xml");
    auto root = juce::parseXML (catalog);
    ASSERT_NE (root, nullptr);
    // Edited straight in the XML, because going through addCatalogRow could cut the title before
    // it reached the file.
    root->getChildByName ("xmlrows")->getChildElement (0)->setAttribute ("title", juce::String::repeatedString ("&", 2000000));
    ASSERT_TRUE (root->writeTo (catalog));
    // Each "&" is written as the five characters "&amp;", so 2,000,000 of them take 10,000,000
    // bytes before the rest of the file is counted.
    ASSERT_GT (catalog.getSize(), 10000000);

    auto& chooser = showChooser();
    ASSERT_EQ (chooser.getCatalogBox().getNumItems(), 2);
    chooser.getCatalogBox().setSelectedId (2, juce::sendNotificationSync);
    auto* imported = chooser.getSelectedTable();
    ASSERT_NE (imported, nullptr);
    EXPECT_TRUE (isShownIn (*imported, chooser));
    ASSERT_EQ (imported->getNumRows(), 1);
    // The ellipsis takes the last place, so the cut title is exactly maximumRowTextLength
    // characters long.
    EXPECT_EQ (imported->getRowElement (0)->getStringAttribute ("title"),
               juce::String::repeatedString ("&", ScoreLibrary::maximumRowTextLength - 1) + juce::String::charToString (0x2026));
    EXPECT_EQ (imported->getRowElement (0)->getStringAttribute ("composer"), "Me");
}
