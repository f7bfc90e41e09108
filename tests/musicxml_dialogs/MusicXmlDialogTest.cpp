/*
 * Drives the MusicXML import dialog inside a real application window and checks what the user
 * would see and what ends up on disk. Each test writes small scores as text into a temporary
 * folder, hands them to the dialog's importFile, and then reads the form, the alerts on the main
 * component and, after an import, the library folder. The fixture brings up the GUI, the panel
 * factories and the application in that order and takes them down afterwards. Much of the
 * interface works through posted messages, so a test pumps the message loop after an action before
 * it looks at the result. Two tests go further and measure layout and scrolling in windows too low
 * for their content, one of them with input sent through the X server.
 */
#include "WindowEvents.h"
#include "support/RealInput.h"
#include "app/WindowTestSupport.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "musicxml/MusicXmlFixtures.h"
#include "musicxml/dialogs/MusicXmlDialog.h"
#include "musicxml/dialogs/ScoreChooserDialog.h"
#include "musicxml/dialogs/ScoreDialogs.h"
#include "musicxml/dialogs/XmlTableViewer.h"
#include "musicxml/library/ScoreLibrary.h"
#include "music/Music.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// A one-part score in the key (fifths, mode) with an optional work title.
std::string importScoreText (int fifths, const std::string& mode, const std::string& title)
{
    // One division per quarter note in 4/4 makes a measure 4 divisions long, so the single whole
    // note below, given a duration of 4, fills its measure exactly.
    const std::string attributes = "<attributes><divisions>1</divisions><key><fifths>" + std::to_string (fifths)
                                   + "</fifths><mode>" + mode + "</mode></key><time><beats>4</beats><beat-type>4</beat-type>"
                                     "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
    auto text = mxltest::score ({ attributes + mxltest::note ("C4", 4, "<type>whole</type>") });
    // Without a title the document has no <work> element at all, which is how the tests reach the
    // case where the form falls back on the file's name.
    if (! title.empty())
    {
        // This must match the root tag written by mxltest::score character for character. If it
        // did not, find would return npos and replace would throw std::out_of_range.
        const std::string root = "<score-partwise version=\"3.0\">";
        text.replace (text.find (root), root.size(), root + "<work><work-title>" + title + "</work-title></work>");
    }
    return text;
}

// A score of two parts, each given by the contents of its measures.
std::string twoPartScore (const std::vector<std::string>& upper, const std::vector<std::string>& lower)
{
    std::string text = mxltest::doctype();
    text += "<score-partwise version=\"3.0\"><part-list><score-part id=\"P1\"><part-name>Upper</part-name></score-part>"
            "<score-part id=\"P2\"><part-name>Lower</part-name></score-part></part-list>";
    // Goes up once per part, so the upper part becomes P1 and the lower P2, the same ids the part
    // list declares above.
    int number = 1;
    for (const auto* measures : { &upper, &lower })
    {
        text += "<part id=\"P" + std::to_string (number++) + "\">";
        // Measures are numbered from 1 in each part, so entry i of the upper part and entry i of
        // the lower stand in the same measure: index 1 is measure 2 in both.
        for (std::size_t i = 0; i < measures->size(); ++i)
            text += "<measure number=\"" + std::to_string (i + 1) + "\">" + (*measures)[i] + "</measure>";
        text += "</part>";
    }
    return text + "</score-partwise>\n";
}

// Fixture that owns the application and a folder of source files for one test. GoogleTest builds a
// new one for each test, so no dialog or imported score carries over in its members.
struct MusicXmlDialogTest : ::testing::Test
{
    void SetUp() override
    {
        // Skipping here leaves app null and the test body unrun, but TearDown still runs and has
        // to cope with that state.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        // JUCE takes the process for a standalone application once this pointer is set. The
        // function itself returns null because the fixture builds the application object by hand
        // below.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        // JUCE's message manager has to exist before the application creates its first component,
        // so this comes before app.
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // showImport and the scrolling test get their dialogs from these factories by panel id, so
        // registration has to come before the first makePanel.
        registerScoreDialogs (getPanelFactories());
        app = std::make_unique<Veltrana3> (std::make_unique<HeadlessWindowSteps>());
        // A fatal failure inside a called function only leaves that function. The wrapper makes
        // SetUp stop as well, so that no test starts without a window.
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        sources.createDirectory();
    }
    void TearDown() override
    {
        sources.deleteRecursively();
        // Null after a skipped SetUp: there is no application to shut down and no factory was
        // registered.
        if (app == nullptr)
            return;
        // Shutdown comes first, while the application and the GUI still exist. The GUI initialiser
        // goes last, because components must not outlive JUCE's message manager.
        app->shutdown();
        app = nullptr;
        getPanelFactories().clear();
        gui = nullptr;
    }
    // Lets pending work happen: about 20 ms of the message loop, then whatever is still posted.
    // Tests call it after triggerClick, which only posts the click, and after importFile, before
    // they look for alerts.
    static void pump()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        deliverPostedMessages();
    }

    // Makes the import dialog through its factory, as a panel, and shows it on the main component.
    // The returned reference is valid only while the main component keeps the dialog, so a test
    // must not use it after the dialog has closed.
    MusicXmlDialog& showImport()
    {
        auto panel = getPanelFactories().makePanel (panelIds::musicXmlDialog);
        auto* dialog = dynamic_cast<MusicXmlDialog*> (panel.get());
        EXPECT_NE (dialog, nullptr);
        // Ownership moves from the panel pointer to the unique_ptr handed to showDialog. Without
        // the release both would delete the same dialog.
        panel.release();
        window->getMainComponent().showDialog (std::unique_ptr<Dialog> (dialog));
        pump();
        return *dialog;
    }
    // Writes the text as a file in the test's own folder. A name used twice replaces the earlier
    // content, which the tests use to import "the same file" with a different score.
    juce::File source (const juce::String& name, const std::string& text)
    {
        auto file = sources.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text.c_str())));
        return file;
    }
    // The alerts on the main component, bottom first.
    std::vector<AlertDialog*> alertDialogs() const
    {
        std::vector<AlertDialog*> shown;
        auto& main = window->getMainComponent();
        for (int i = 0; i < main.getNumDialogs(); ++i)
        {
            // Other dialogs are passed over, so positions in the result count alerts only. With
            // the import dialog at the bottom and two alerts above it, the second alert has index
            // 1 here.
            if (auto* alert = dynamic_cast<AlertDialog*> (main.getDialog (i)))
                shown.push_back (alert);
        }
        return shown;
    }
    // The alert on top of the others; null when none shows.
    AlertDialog* topAlert() const
    {
        const auto shown = alertDialogs();
        return shown.empty() ? nullptr : shown.back();
    }
    // The texts of the alerts on the main component, bottom first.
    juce::StringArray alerts() const
    {
        juce::StringArray texts;
        // Title, message and first button are joined with bars, so one string comparison covers
        // the whole alert, as in "Import MusicXml|...|Ok".
        for (auto* alert : alertDialogs())
            texts.add (alert->getTitleLabel().getText() + "|" + alert->getMessageLabel().getText() + "|"
                       + alert->getButton (0).getButtonText());
        return texts;
    }
    juce::File library() const { return getGlobals()->getSettingsFolder().getChildFile ("Imported Scores"); }
    // Asks the main component and not a dialog reference, because the reference may already dangle
    // when the answer is no.
    bool dialogShowing() const
    {
        auto& main = window->getMainComponent();
        for (int i = 0; i < main.getNumDialogs(); ++i)
            if (dynamic_cast<MusicXmlDialog*> (main.getDialog (i)) != nullptr)
                return true;
        return false;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    ScopedConfigHome config;
    // createTempFile only picks an unused name. The folder itself is made in SetUp and removed in
    // TearDown.
    juce::File sources { juce::File::createTempFile ("sources") };
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    // Not owned: filled in by initialiseWindowApp.
    MainWindow* window = nullptr;
};
} // namespace

TEST_F (MusicXmlDialogTest, TheFormStartsEmptyAndInsideItsBounds)
{
    auto& dialog = showImport();
    EXPECT_EQ (dialog.getWidth(), 640);
    EXPECT_EQ (dialog.chooseButton.getButtonText(), "Choose...");
    EXPECT_EQ (dialog.analysisBox.getText(), "");
    EXPECT_EQ (dialog.analysisBox.getTextWhenNothingSelected(), "Select");
    // The ids do not follow the order of the list: "Note Analysis" is fourth with id 5 and
    // "Roll-Your-Own Analysis" is last with id 4. Code that stores or selects an analysis has to
    // use the id, not the row.
    const std::pair<const char*, int> analyses[] { { "Harmonic Analysis", 1 }, { "Chordal Analysis", 2 }, { "Interval Analysis", 3 },
                                                   { "Note Analysis", 5 }, { "Scale Degree Analysis", 6 }, { "Roll-Your-Own Analysis", 4 } };
    ASSERT_EQ (dialog.analysisBox.getNumItems(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (dialog.analysisBox.getItemText (i), analyses[i].first);
        EXPECT_EQ (dialog.analysisBox.getItemId (i), analyses[i].second);
    }
    ASSERT_EQ (dialog.beamsBox.getNumItems(), 3);
    // One comparison checks the three texts and their order: "MusicXML", "Default", "Chorale". The
    // next line shows that ids differ from positions here too, since the second row has id 3.
    EXPECT_EQ (dialog.beamsBox.getItemText (0) + dialog.beamsBox.getItemText (1) + dialog.beamsBox.getItemText (2), "MusicXMLDefaultChorale");
    EXPECT_EQ (dialog.beamsBox.getItemId (1), 3);
    EXPECT_EQ (dialog.getSelectedBeamsId(), 1);
    // 0 is what a JUCE combo box reports when nothing is selected, so no item may use it as its
    // id.
    EXPECT_EQ (dialog.getSelectedAnalysisId(), 0);
    EXPECT_EQ (dialog.getSelectedKeyId(), 0);
    EXPECT_EQ (dialog.getImportFile(), juce::File());

    // The synchronous notification runs the dialog's handler before the call returns, so the
    // description can be read on the next line without a pump.
    dialog.analysisBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (dialog.descriptionBox.getText(), "Interval analysis includes interval quality and distance (size) in two voice textures.");

    juce::Component* controls[] { &dialog.chooseButton, &dialog.fileLabel, &dialog.titleLabel, &dialog.titleEditor, &dialog.composerLabel,
                                   &dialog.composerEditor, &dialog.copyrightLabel, &dialog.copyrightEditor, &dialog.keyLabel, &dialog.keyBox,
                                   &dialog.analysisLabel, &dialog.analysisBox, &dialog.descriptionBox, &dialog.beamsLabel, &dialog.beamsBox,
                                   &dialog.cancelButton, &dialog.importButton };
    // Tests every control against the margin and against every other control, so a layout change
    // that pushes one over another fails with both rectangles in the message. A control added to
    // the form has to be added to the array to be covered.
    for (auto* a : controls)
    {
        // With a width of 640 and a margin of 16, a control has to lie between x = 16 and x = 624.
        // getBounds is relative to the parent, so this holds for direct children of the dialog.
        EXPECT_TRUE (dialog.getLocalBounds().reduced (16).contains (a->getBounds())) << a->getBounds().toString();
        for (auto* b : controls)
        {
            if (a != b)
            {
                EXPECT_FALSE (a->getBounds().intersects (b->getBounds())) << a->getBounds().toString() << " " << b->getBounds().toString();
            }
        }
    }
    EXPECT_EQ (dialog.keyBox.getWidth(), 92);
    EXPECT_EQ (dialog.descriptionBox.getHeight(), 48);
    EXPECT_GT (dialog.importButton.getX(), dialog.cancelButton.getRight());
}

TEST_F (MusicXmlDialogTest, KeyChoicesFollowTheScoresKey)
{
    struct Case
    {
        int fifths;
        const char* mode;
        juce::StringArray items;
    };
    // No sharps or flats in major gives C, listed with its relative minor and two modes. One flat
    // in minor gives D minor, listed with its relative major F. The first entry is the score's own
    // key.
    const Case cases[] { { 0, "major", { "C-major", "A-minor", "C-mixolydian", "C-dorian" } }, { -1, "minor", { "D-minor", "F-major" } } };
    // One dialog takes both scores in turn, so the second case also shows that the key box is
    // emptied between imports. Otherwise it would hold 4 + 2 = 6 entries and not 2.
    auto& dialog = showImport();
    for (const auto& c : cases)
    {
        ASSERT_TRUE (dialog.importFile (source ("k.musicxml", importScoreText (c.fifths, c.mode, "Song")))) << c.mode;
        juce::StringArray items;
        for (int i = 0; i < dialog.keyBox.getNumItems(); ++i)
            items.add (dialog.keyBox.getItemText (i));
        EXPECT_EQ (items.joinIntoString (","), c.items.joinIntoString (","));
        EXPECT_EQ (dialog.keyBox.getText(), c.items[0]);
        // The score's own key is selected without any action by the user, unlike the analysis
        // type, which has to be chosen.
        EXPECT_EQ (dialog.getSelectedKeyId(), dialog.keyBox.getItemId (0));
        EXPECT_EQ (dialog.titleEditor.getText(), "Song");
        EXPECT_TRUE (dialog.importButton.isEnabled());
        EXPECT_TRUE (dialog.getSummary().startsWith ("InfoLoadSuccessful\nScore is monophonic with 1 part,"));
    }
}

TEST_F (MusicXmlDialogTest, ImportWritesOneRowPerFileAndNeedsAnAnalysisType)
{
    auto& dialog = showImport();
    // The score has no title, so the title field is expected to show the file's name without its
    // extension.
    const auto file = source ("Untitled.musicxml", importScoreText (0, "major", ""));
    ASSERT_TRUE (dialog.importFile (file));
    EXPECT_EQ (dialog.titleEditor.getText(), "Untitled");
    // No analysis type is chosen yet. The refusal appears in the description box and not as an
    // alert, the library folder is not even created, and the form stays open for another try.
    dialog.importButton.triggerClick();
    pump();
    EXPECT_EQ (dialog.descriptionBox.getText(), "You must assign an Analysis Type before importing the score.");
    EXPECT_FALSE (library().exists());
    EXPECT_TRUE (dialogShowing());

    // Even with the title field cleared, the row and the message below are expected to carry
    // "Untitled", so an empty title never reaches the catalog.
    dialog.titleEditor.clear();
    dialog.analysisBox.setSelectedId (1, juce::sendNotificationSync);
    // Analysis 1 and beams 2 are told apart on purpose of the checks below, where the stored score
    // must give back 2 as its beam style and 1 as its first analysis.
    dialog.beamsBox.setSelectedId (2, juce::sendNotificationSync);
    dialog.importButton.triggerClick();
    pump();
    // The dialog has gone after a successful import, so the reference must not be used from here
    // on.
    EXPECT_FALSE (dialogShowing());
    // The teacher is told where the score went: the chooser's "Imported" catalog.
    const auto told = alerts();
    ASSERT_EQ (told.size(), 1);
    EXPECT_EQ (told[0], "Import MusicXml|" + MusicXmlDialog::importedMessage ("Untitled") + "|Ok");
    EXPECT_TRUE (told[0].contains ("Choose Score...") && told[0].contains ("\"Imported\"")) << told[0];
    window->getMainComponent().closeDialog (nullptr);
    pump();
    const auto catalog = library().getChildFile ("index.xml");
    ASSERT_TRUE (catalog.existsAsFile());
    EXPECT_TRUE (library().getChildFile ("Untitled.mgf").existsAsFile());
    auto xml = juce::parseXML (catalog);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("title"), "Imported");
    auto* rows = xml->getChildByName ("xmlrows");
    ASSERT_NE (rows, nullptr);
    ASSERT_EQ (rows->getNumChildElements(), 1);
    EXPECT_EQ (rows->getChildElement (0)->getStringAttribute ("title"), "Untitled");
    EXPECT_EQ (rows->getChildElement (0)->getStringAttribute ("file"), "Untitled.musicxml");
    EXPECT_EQ (rows->getChildElement (0)->getStringAttribute ("key"), "C-major");
    ScoreLibrary reader;
    // The score is asked for by the .musicxml name that the row records in its "file" attribute,
    // while the file checked on disk above is the .mgf of the same base name.
    auto music = reader.loadScore (library().getChildFile ("Untitled.musicxml").getFullPathName());
    ASSERT_NE (music, nullptr);
    EXPECT_EQ (music->beamStyle, 2);
    // front() on an empty container is undefined, so this check has to be fatal.
    ASSERT_FALSE (music->scoreInfo.analyses.empty());
    EXPECT_EQ (music->scoreInfo.analyses.front(), 1);

    // The same file again, now titled: still one row, its score rewritten.
    const auto before = library().getChildFile ("Untitled.mgf").getLastModificationTime();
    auto& again = showImport();
    // Same file name, different title. The single row expected below shows that rows are matched
    // by file and not by title.
    ASSERT_TRUE (again.importFile (source ("Untitled.musicxml", importScoreText (0, "major", "Named"))));
    again.analysisBox.setSelectedId (3, juce::sendNotificationSync);
    // The second entry of the key box, which for a score in C major is A minor. The row must
    // record this choice and not the key found in the file.
    again.keyBox.setSelectedId (again.keyBox.getItemId (1), juce::sendNotificationSync);
    // Gives the rewritten file a chance of a later time stamp. The comparison below still accepts
    // equal times, so the new title read from the stored score is the stronger evidence of the
    // rewrite.
    juce::Thread::sleep (20);
    again.importButton.triggerClick();
    pump();
    xml = juce::parseXML (catalog);
    // The old row pointer belonged to the tree that the line above has just replaced, so it has to
    // be fetched again from the new one.
    rows = xml->getChildByName ("xmlrows");
    ASSERT_EQ (rows->getNumChildElements(), 1);
    EXPECT_EQ (rows->getChildElement (0)->getStringAttribute ("title"), "Named");
    EXPECT_EQ (rows->getChildElement (0)->getStringAttribute ("key"), "A-minor");
    EXPECT_GE (library().getChildFile ("Untitled.mgf").getLastModificationTime(), before);
    music = reader.loadScore (library().getChildFile ("Untitled.musicxml").getFullPathName());
    ASSERT_NE (music, nullptr);
    EXPECT_EQ (music->scoreInfo.title, "Named");
}

TEST_F (MusicXmlDialogTest, BadFilesShowTheirAlertsAndLeaveTheFormEmpty)
{
    // Two errors and a warning: the warning is left out.
    auto& dialog = showImport();
    const auto invalid = source ("bad.xml", std::string (mxltest::doctype()) + "<score-partwise version=\"3.0\"><part-list/><bogus/><other/></score-partwise>\n");
    EXPECT_FALSE (dialog.importFile (invalid));
    pump();
    // No alert is closed in this test, so they pile up: one, two, then three, with the newest
    // last. The indices below depend on that.
    auto shown = alerts();
    ASSERT_EQ (shown.size(), 1);
    EXPECT_TRUE (shown[0].startsWith ("Import MusicXml|Invalid MusicXml format.\n")) << shown[0];
    EXPECT_TRUE (shown[0].endsWith ("|Ok"));
    EXPECT_FALSE (shown[0].containsIgnoreCase ("Warning:"));
    // A refused file leaves no score behind and the import button disabled, so a failed choice
    // cannot be imported.
    EXPECT_EQ (dialog.getImportedScore(), nullptr);
    EXPECT_FALSE (dialog.importButton.isEnabled());
    EXPECT_EQ (dialog.titleEditor.getText(), "");

    // A ".mxl" that is no archive with a score.
    EXPECT_FALSE (dialog.importFile (source ("broken.mxl", "not a zip")));
    pump();
    shown = alerts();
    ASSERT_EQ (shown.size(), 2);
    EXPECT_EQ (shown[1], "Import MusicXml|Failed to restore the compressed MusicXML archive.\n"
                         "The file is no zip archive, or one without members.|Ok");

    // A valid document that the reader rejects (its first measure has no clef, key or meter).
    EXPECT_FALSE (dialog.importFile (source ("empty.xml", mxltest::score ({ mxltest::note ("C4", 4) }))));
    pump();
    shown = alerts();
    ASSERT_EQ (shown.size(), 3);
    EXPECT_TRUE (shown[2].startsWith ("Import MusicXml|Failed to import score data.\nError:")) << shown[2];
    EXPECT_EQ (dialog.getImportedScore(), nullptr);
    // The key box is filled from the score that was read, so it stays empty when no file got
    // through.
    EXPECT_EQ (dialog.keyBox.getNumItems(), 0);
}

// The import alert shows its whole message: a note without <duration> is refused with a
// long validation message, which the alert shows from its first line ("Invalid MusicXml
// format.") to its last word, inside the alert and the alert inside the window. In a window
// too low for it, the alert ends at the window's bottom and the message scrolls, from its
// first line down to its last.
TEST_F (MusicXmlDialogTest, TheAlertOfALongValidationMessageShowsItWhole)
{
    auto& dialog = showImport();
    const std::string attributes = "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                                   "<clef><sign>G</sign><line>2</line></clef></attributes>";
    const std::string noDuration = "<note><pitch><step>C</step><octave>4</octave></pitch><type>whole</type></note>";
    EXPECT_FALSE (dialog.importFile (source ("no-duration.xml", mxltest::score ({ attributes + noDuration }))));
    pump();
    auto& main = window->getMainComponent();
    AlertDialog* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    // While the alert is still being animated its bounds are not final, and the measurements below
    // would be of a passing state.
    ASSERT_TRUE (pumpWindowEventsUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    auto& label = alert->getMessageLabel();
    const auto message = label.getText();
    ASSERT_TRUE (message.startsWith ("Invalid MusicXml format.\n")) << message;
    ASSERT_TRUE (message.contains ("duration")) << message;
    // Makes sure the case tests wrapping at all: on one line the message would be more than five
    // labels wide. A shorter validation message would make the checks below pass without meaning.
    ASSERT_GT (juce::Font().getStringWidth (message), 5 * label.getWidth()) << "the message is long: " << message;

    // The lines as the label draws them: each within the text's width, the first the
    // message's first line, and all of them together every character of the message (the
    // validation message names a content model wider than the alert, which is broken).
    const auto linesFit = [&label, &message] (juce::Rectangle<float> text)
    {
        const auto lines = label.getLines();
        for (const auto& line : lines)
            if (label.getFont().getStringWidthFloat (line) > text.getWidth())
                return false;
        // Wrapping turns spaces into line ends, so white space is left out of the comparison. A
        // lost or cut word still shows as a difference.
        const auto withoutSpaces = [] (const juce::String& s) { return s.removeCharacters (" \t\r\n"); };
        // The last condition ties the lines to the drawn height: 10 lines of a 15 pixel font need
        // a text between 149 and 151 pixels high. A text squeezed or cut to fit would fall
        // outside.
        return lines.size() > 6 && lines[0] == "Invalid MusicXml format."
               && withoutSpaces (lines.joinIntoString ({})) == withoutSpaces (message)
               && std::abs ((float) lines.size() * label.getFont().getHeight() - text.getHeight()) < 1.0f;
    };
    // Converts the inner component's area to the outer one's coordinates first, so it works at any
    // depth of nesting.
    const auto inside = [] (juce::Component& outer, juce::Component& inner)
    { return outer.getLocalBounds().contains (outer.getLocalArea (&inner, inner.getLocalBounds())); };

    // A window of room: the alert grew to the whole message.
    EXPECT_TRUE (inside (main, *alert)) << alert->getBounds().toString();
    EXPECT_TRUE (inside (*alert, label));
    EXPECT_GT (alert->getHeight(), 200);
    // With room enough the alert must grow and not scroll. Scrolling is kept for the low window
    // below.
    EXPECT_FALSE (label.isScrolling());
    auto text = label.getTextBounds();
    EXPECT_TRUE (linesFit (text));
    EXPECT_GE (text.getY(), 0.0f) << "the first line is cut off";
    EXPECT_LE (text.getBottom(), (float) label.getHeight()) << "the end is cut off";

    // A low window: the alert is as high as the window, and its message scrolls.
    window->setSize (window->getWidth(), 220);
    pump();
    EXPECT_EQ (alert->getHeight(), main.getHeight());
    EXPECT_TRUE (inside (main, *alert)) << alert->getBounds().toString();
    EXPECT_TRUE (inside (*alert, label));
    ASSERT_TRUE (label.isScrolling());
    EXPECT_TRUE (inside (label, label.getScrollBar()));
    text = label.getTextBounds();
    EXPECT_TRUE (linesFit (text));
    EXPECT_GE (text.getY(), 0.0f) << "the first line is cut off";
    // The text starts inside the label but runs past its bottom, so the alert shows the beginning
    // of the message until it is scrolled.
    EXPECT_GT (text.getBottom(), (float) label.getHeight());
    auto& bar = label.getScrollBar();
    // The bar keeps its range inside its limits, so asking for the upper limit goes to the end:
    // with limits 0 to 400 and 150 in view, the start becomes 250.
    bar.setCurrentRangeStart (bar.getMaximumRangeLimit());
    text = label.getTextBounds();
    EXPECT_LE (text.getBottom(), (float) label.getHeight()) << "the end cannot be scrolled to";
    // Together with the line before, this pins the end from both sides. In a label 150 high with a
    // bottom border of 5, the text must end between 144 and 150: fully visible, but not scrolled
    // past its end.
    EXPECT_GE (text.getBottom(), (float) label.getHeight() - label.getBorderSize().getBottom() - 1.0f);
}

// In a window lower than a dialog, the dialog scrolls: the wheel, turned over it through the
// X server, brings its buttons into the window, where a click reaches them. The import
// dialog and the score chooser, in a window of 760 x 330.
TEST_F (MusicXmlDialogTest, ADialogTallerThanTheWindowScrollsToItsButtons)
{
    // Sends wheel turns and clicks through the X server. An empty reason means it can run;
    // otherwise the test is skipped with that reason.
    RealInput input;
    if (! input.whyItCannotRun().isEmpty())
        GTEST_SKIP() << input.whyItCannotRun();
    window->setSize (760, 330);
    pump();
    input.focusWindow (*window);
    auto& main = window->getMainComponent();
    // A component is in sight when its whole area lies in the main component and it is the topmost
    // one at its centre. A button half below the edge or covered by something else does not count.
    const auto inSight = [&main] (juce::Component& c)
    {
        const auto area = main.getLocalArea (&c, c.getLocalBounds());
        return main.getLocalBounds().contains (area) && main.getComponentAt (area.getCentre()) == &c;
    };

    // The function takes the common Dialog type and does the cast itself, so one loop can run over
    // two dialog classes with different button accessors.
    struct Case
    {
        juce::Identifier id;
        const char* name;
        std::function<std::pair<juce::Button*, juce::Button*> (Dialog&)> buttons; // cancel, the other
    };
    const Case cases[] {
        { panelIds::musicXmlDialog, "import", [] (Dialog& d) -> std::pair<juce::Button*, juce::Button*>
          { auto& x = dynamic_cast<MusicXmlDialog&> (d); return { &x.cancelButton, &x.importButton }; } },
        { panelIds::scoreChooserDialog, "chooser", [] (Dialog& d) -> std::pair<juce::Button*, juce::Button*>
          { auto& x = dynamic_cast<ScoreChooserDialog&> (d); return { &x.getCancelButton(), &x.getInsertButton() }; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto panel = getPanelFactories().makePanel (c.id);
        auto* dialog = dynamic_cast<Dialog*> (panel.get());
        ASSERT_NE (dialog, nullptr);
        panel.release();
        main.showDialog (std::unique_ptr<Dialog> (dialog));
        ASSERT_TRUE (pumpWindowEventsUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
        pump();
        // Both pointers belong to the dialog and end with it, so they must not be used after the
        // click on Cancel at the end of the loop.
        const auto [cancel, other] = c.buttons (*dialog);

        // Taller than the window: its top at the window's top, its buttons out of sight.
        ASSERT_GT (dialog->getHeight(), main.getHeight());
        // A dialog that does not fit starts at the top, so its first controls are visible and only
        // its end has to be scrolled to.
        EXPECT_EQ (dialog->getY(), 0);
        ASSERT_TRUE (dialog->isScrolling());
        EXPECT_FALSE (inSight (*cancel));
        EXPECT_FALSE (inSight (*other));

        // The wheel over the dialog's left margin scrolls it to its end: its bottom at the
        // window's bottom, both buttons in sight, the scroll bar beside the part in sight.
        ASSERT_TRUE (input.wheel (*dialog, { 6, 40 }, 20)) << input.lastError;
        // Wheel events arrive through the event queue, so the position is waited for. For a dialog
        // 500 high in a main component 300 high, y has to go from 0 to 300 - 500 = -200.
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return dialog->getBottom() == main.getHeight(); })) << dialog->getBounds().toString();
        EXPECT_TRUE (inSight (*cancel)) << cancel->getBounds().toString();
        EXPECT_TRUE (inSight (*other)) << other->getBounds().toString();
        // Measured in the main component's coordinates, the bar is 12 wide at the dialog's right
        // edge and covers the full visible height from 0, although the dialog itself has moved up.
        EXPECT_EQ (main.getLocalArea (&dialog->getScrollBar(), dialog->getScrollBar().getLocalBounds()),
                   juce::Rectangle<int> (dialog->getRight() - 12, 0, 12, main.getHeight()));
        // Pictures are written only when this variable names a folder; the test's result does not
        // depend on them.
        if (const char* folder = std::getenv ("VELTRANA_SCREENSHOT_DIR"))
        {
            RealInput::pause (500); // the window repainted
            juce::FileOutputStream out (juce::File (folder).getChildFile (juce::String ("scrolled-") + c.name + ".png"));
            // A JUCE file stream opens an existing file at its end. Going back to 0 and truncating
            // replaces a picture from an earlier run, where writing would otherwise append to it.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (input.windowPicture (main, main.getLocalBounds()), out);
        }

        // Back up, the top again; down again, and Cancel, clicked, closes the dialog.
        ASSERT_TRUE (input.wheel (*dialog, { 6, dialog->getHeight() - 40 }, -20)) << input.lastError;
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return dialog->getY() == 0; })) << dialog->getBounds().toString();
        // Each turn needs a point that is inside the window at that moment. At the top { 6, 40 }
        // is; at the end, with y at -200, it would lie at -160, so the upward turn started 40
        // above the dialog's bottom.
        ASSERT_TRUE (input.wheel (*dialog, { 6, 40 }, 20)) << input.lastError;
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return inSight (*cancel); }));
        ASSERT_TRUE (input.click (*cancel)) << input.lastError;
        // Waits until no dialog is left, so the next case starts on an empty main component.
        ASSERT_TRUE (pumpWindowEventsUntil ([&main] { return main.getNumDialogs() == 0; }));
    }
}

TEST_F (MusicXmlDialogTest, ALibraryFolderThatCannotBeMadeKeepsTheForm)
{
    // A file stands where the folder should be.
    ASSERT_TRUE (getGlobals()->getSettingsFolder().createDirectory().wasOk());
    // With a file of that name in place, the folder cannot be created. The settings folder had to
    // exist first, or this file could not be written.
    ASSERT_TRUE (library().replaceWithText ("in the way"));
    auto& dialog = showImport();
    ASSERT_TRUE (dialog.importFile (source ("Piece.musicxml", importScoreText (0, "major", "Piece"))));
    dialog.analysisBox.setSelectedId (2, juce::sendNotificationSync);
    dialog.importButton.triggerClick();
    pump();
    EXPECT_TRUE (dialogShowing());
    const auto shown = alerts();
    ASSERT_EQ (shown.size(), 1);
    // The alert names the full path, so the user can find what stands in the way.
    EXPECT_TRUE (shown[0].contains (library().getFullPathName())) << shown[0];
    // Title and score survive the failure, so the import can be tried again without choosing the
    // file anew.
    EXPECT_EQ (dialog.titleEditor.getText(), "Piece");
    EXPECT_NE (dialog.getImportedScore(), nullptr);
}

TEST_F (MusicXmlDialogTest, ACompressedScoreIsReadFromItsScoreEntryAndTheUnpackedFileGoesWithTheNextChoice)
{
    // The first entry holds no score, the second a partwise score.
    const auto archive = sources.getChildFile ("Packed.mxl");
    {
        // The inner scope closes the output stream, and so flushes the archive to disk, before the
        // dialog opens it.
        juce::ZipFile::Builder builder;
        juce::MemoryOutputStream notes, scoreText;
        notes << "<container>no score here</container>";
        const auto text = importScoreText (2, "major", "Packed Song");
        scoreText.write (text.data(), text.size());
        // The builder takes ownership of the streams. The true makes each one keep its own copy of
        // the data, which is needed because getMemoryBlock returns a temporary.
        builder.addEntry (new juce::MemoryInputStream (notes.getMemoryBlock(), true), 9, "META-INF/container.xml", juce::Time());
        builder.addEntry (new juce::MemoryInputStream (scoreText.getMemoryBlock(), true), 9, "song.xml", juce::Time());
        juce::FileOutputStream out (archive);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    auto& dialog = showImport();
    ASSERT_TRUE (dialog.importFile (archive));
    EXPECT_EQ (dialog.titleEditor.getText(), "Packed Song");
    EXPECT_EQ (dialog.keyBox.getText(), "D-major");
    // The dialog goes on reporting the archive as the chosen file and keeps the unpacked copy
    // separately, though the score was read from the copy.
    EXPECT_EQ (dialog.getImportFile(), archive);
    const auto unpacked = dialog.getUnpackedFile();
    // The name comes from the archive and not from the entry, which is called "song.xml".
    EXPECT_EQ (unpacked.getFileName(), "Packed.xml");
    EXPECT_TRUE (unpacked.existsAsFile());
    EXPECT_TRUE (unpacked.loadFileAsString().contains ("\r\n"));

    // Another file: the unpacked one is removed.
    ASSERT_TRUE (dialog.importFile (source ("Plain.musicxml", importScoreText (0, "major", "Plain"))));
    // The path was copied before the second import, because the dialog forgets it, as the next
    // line checks, and the file could not be looked up afterwards.
    EXPECT_FALSE (unpacked.exists());
    EXPECT_EQ (dialog.getUnpackedFile(), juce::File());
}

TEST_F (MusicXmlDialogTest, PartsThatDoNotLineUpAreRefusedInOneSentenceWithTheItemsInATable)
{
    auto& dialog = showImport();
    // Both parts share this first measure, so they line up there and the difference lies in
    // measure 2 alone.
    const std::string attributes = "<attributes><divisions>1</divisions><key><fifths>0</fifths><mode>major</mode></key>"
                                   "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
    const std::string whole = mxltest::note ("C5", 4, "<type>whole</type>");
    // One sharp in major is G, the key that the walker's line names below.
    const std::string keyChange = "<attributes><key><fifths>1</fifths><mode>major</mode></key></attributes>";
    // The upper part changes key in measure 2 where the lower part goes on with a note.
    EXPECT_FALSE (dialog.importFile (source ("misaligned.xml", twoPartScore ({ attributes + whole, keyChange + whole },
                                                                             { attributes + whole, whole }))));
    pump();
    AlertDialog* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    const auto message = alert->getMessageLabel().getText();
    EXPECT_TRUE (message.startsWith ("Failed to import score data.\n")) << message;
    EXPECT_TRUE (message.contains ("The parts do not line up in measure 2: part 2, voice 2 has notes where part 1, voice 1 has a key signature"))
        << message;
    EXPECT_FALSE (message.contains ("<Note")) << "no raw item records in the sentence";
    juce::StringArray lines;
    // Trimmed first, so that line breaks at either end do not count as lines of their own.
    lines.addLines (message.trim());
    ASSERT_EQ (lines.size(), 4) << "the heading, one sentence, the item out of place and the walk's heading";
    EXPECT_EQ (lines[2], "Error: Xml Score Walker: In measure 2: Key G-major is aligned with non-key data.");
    EXPECT_TRUE (lines[3].startsWith ("Error: Xml Score Walker: Misaligned score data: In measure 2")) << lines[3];
    // Every line has room in the label, wrapped at its width.
    auto& label = alert->getMessageLabel();
    // Lays the message out again, independently of the label, at the width left between its
    // borders. The label's inner height must be at least what that layout needs.
    juce::AttributedString text;
    text.append (label.getText(), label.getFont());
    juce::TextLayout layout;
    layout.createLayout (text, float (label.getWidth() - label.getBorderSize().getLeftAndRight()));
    EXPECT_GE (float (label.getHeight() - label.getBorderSize().getTopAndBottom()), layout.getHeight());

    // The details: a table of every item of the measure, inside the alert's bounds.
    XmlTableViewer* table = nullptr;
    // The table is found by its type among the alert's direct children. It stays null if the alert
    // was made without one, and the check below then ends the test.
    for (auto* child : alert->getChildren())
        if (auto* t = dynamic_cast<XmlTableViewer*> (child))
            table = t;
    ASSERT_NE (table, nullptr);
    EXPECT_TRUE (alert->getLocalBounds().contains (table->getBounds()));
    EXPECT_TRUE (alert->getLocalBounds().contains (alert->getMessageLabel().getBounds()));
    EXPECT_FALSE (table->getBounds().intersects (alert->getMessageLabel().getBounds()));
    ASSERT_GE (table->getNumRows(), 2);
    juce::StringArray parts, items;
    // Parts are collected without duplicates and items with them. Every row has to belong to
    // measure 2, so the table is limited to the measure that failed.
    for (int row = 0; row < table->getNumRows(); ++row)
    {
        parts.addIfNotAlreadyThere (table->getRowElement (row)->getStringAttribute ("part"));
        items.add (table->getRowElement (row)->getStringAttribute ("item"));
        EXPECT_EQ (table->getRowElement (row)->getStringAttribute ("measure"), "2");
    }
    // The comparison depends on order, so the first row of part 1 has to come before the first row
    // of part 2.
    EXPECT_EQ (parts, juce::StringArray ({ "1", "2" }));
    // The raw item records, kept out of the alert's sentence, are expected here in the table
    // instead.
    EXPECT_TRUE (items.joinIntoString ("|").contains ("<Key")) << items.joinIntoString ("|");
    EXPECT_TRUE (items.joinIntoString ("|").contains ("<Note")) << items.joinIntoString ("|");
    EXPECT_EQ (dialog.getImportedScore(), nullptr);
}
