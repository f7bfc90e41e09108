/*
 * Drives the four-voice template panel as a user would: choose a category, tick groups in its
 * list, set keys and item count, then generate. The category box fills a list model whose rows
 * hold the chosen groups and modes, and generating reads those rows and either hands scores to the
 * shell's window or leaves one alert. The fixture gives each test its own template folder and a
 * recording shell, so results are read from the shell's alerts and from the number of scores
 * received. A change of category replaces the model, so tests fetch it from the panel again.
 */
#include "GeneratorPanelTestSupport.h"
#include "LayoutExpectations.h"
#include "generators/SATBGeneratorPanel.h"

#include <gtest/gtest.h>

#include <cctype>

namespace
{
// The minor cadence fits no key of six flats within the voice ranges.
const char* const satbTightGroup =
    "{\"gengroup\":\"Tight\",\"doc\":\"Minor cadence.\",\"gens\":[{\"key\":\"CMinor\",\"meter\":\"4/4\","
    "\"satb\":[\"Eb5 F5 D5 Eb5\",\"C5 C5 B4 C5\",\"G4 Ab4 G4 G4\",\"C3 F3 G3 C3\"],\"rhythm\":\"1/4 1/4 1/4 1/4\"}]}";

// Builds a group of identical cadences, so size is the only thing that sets two such groups apart.
// The name goes into the JSON text as it is and must not contain quotes or backslashes.
juce::var satbGroupOfSize (const juce::String& name, int size)
{
    juce::StringArray gens;
    for (int i = 0; i < size; ++i)
        gens.add ("{\"meter\":\"4/4\",\"key\":\"CMajor\",\"satb\":[\"E4 D4 E4\",\"C4 B3 C4\",\"G3 G3 G3\",\"C3 G2 C3\"],"
                  "\"rhythm\":\"1/4 1/4 1/2\"}");
    return parseTemplateJson ("{\"gengroup\":\"" + name + "\",\"doc\":\"\",\"gens\":[" + gens.joinIntoString (",") + "]}");
}

// Returns the first row whose group has this name, or -1. Callers check for that before using the
// result as an index.
int satbRowNamed (PGGListBoxModel& model, const juce::String& name)
{
    for (int i = 0; i < model.getNumRows(); ++i)
        if (model.getRow (i).group["gengroup"].toString() == name)
            return i;
    return -1;
}

// The rhythm 1/4 + 1/4 + 1/2 fills the 4/4 measure, one value per chord. One test derives a broken
// group by replacing the literal pieces "Mine" and "G3 G3 G3"; if those change here, the
// replacement finds nothing and that group stays readable.
const char* const satbUserGroup =
    "{\"gengroup\":\"Mine\",\"doc\":\"A cadence.\",\"gens\":[{\"meter\":\"4/4\",\"key\":\"CMajor\","
    "\"satb\":[\"E4 D4 E4\",\"C4 B3 C4\",\"G3 G3 G3\",\"C3 G2 C3\"],\"rhythm\":\"1/4 1/4 1/2\"}]}";

struct SatbPanel : generatortest::PanelTestFixture
{
    // The folders are made out of alphabetical order, to show that the panel sorts them, and
    // "Empty" holds only a text file, to show that a folder without templates is not listed. "Zed"
    // and "Mine" contain the same group, since a category takes its name from the folder and not
    // from the group inside.
    SatbPanel()
    {
        folder.getChildFile ("Zed").createDirectory();
        folder.getChildFile ("Zed/cadence.json").replaceWithText (satbUserGroup);
        folder.getChildFile ("Empty").createDirectory();
        folder.getChildFile ("Empty/notes.txt").replaceWithText ("no templates");
        folder.getChildFile ("Mine").createDirectory();
        folder.getChildFile ("Mine/cadence.json").replaceWithText (satbUserGroup);
        folder.getChildFile ("Tight").createDirectory();
        folder.getChildFile ("Tight/minor.json").replaceWithText (satbTightGroup);
    }
    ~SatbPanel() override { temporary.deleteRecursively(); }

    // The host carries pointers to the fixture's own manager and shell, so a panel built from it
    // must not outlive the fixture.
    GeneratorHost host() { return { &manager, &shell, nullptr, folder }; }

    // Tests look ids up by text because the id depends on how many categories come before. 0 is
    // the combo box's value for no selection, so a misspelt name selects nothing and shows up in
    // the model check that follows.
    static int idOf (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                return box.getItemId (i);
        return 0;
    }

    // A name of its own: ctest runs these cases as parallel processes, and a name merely
    // free when chosen can be taken (and then deleted) by another case before it is created.
    juce::File temporary = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("satb-panel-" + juce::Uuid().toString());
    // Must stay declared after temporary, whose value its initialiser reads; members are
    // initialised in declaration order.
    juce::File folder = temporary.getChildFile ("Score Templates");
};
} // namespace

TEST_F (SatbPanel, CategoryListBuiltInThenSeparatorThenUserFolders)
{
    SATBGeneratorControls panel (nullptr, host());
    auto& box = panel.getCategoryBox();
    const auto builtIns = BuiltInTemplates().categoryEntries();
    ASSERT_GT (builtIns.size(), 0);
    // Three more than the built-ins: Mine, Tight and Zed, without Empty.
    ASSERT_EQ (box.getNumItems(), builtIns.size() + 3);
    for (int i = 0; i < builtIns.size(); ++i)
    {
        // Built-in entries end in a slash that the box leaves out, while the key list keeps it.
        // Ids are the index plus one because 0 is reserved for no selection.
        EXPECT_EQ (box.getItemText (i) + "/", builtIns[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (panel.getCategoryKeys()[i], builtIns[i]);
    }
    EXPECT_EQ (box.getItemText (builtIns.size()), "Mine");
    EXPECT_EQ (box.getItemText (builtIns.size() + 1), "Tight");
    EXPECT_EQ (box.getItemText (builtIns.size() + 2), "Zed");
    // A user category's key is the full path of its folder, unlike the short built-in entries, so
    // the two kinds can't collide on name.
    EXPECT_EQ (panel.getCategoryKeys()[builtIns.size()], folder.getChildFile ("Mine").getFullPathName());
    // The separator uses up no id. With 5 built-ins, Tight would be at index 6 with id 7.
    EXPECT_EQ (box.getItemId (builtIns.size() + 1), builtIns.size() + 2);
    // One separator, between the built-in and the user categories.
    auto* root = box.getRootMenu();
    int separators = 0, itemsBeforeSeparator = 0;
    for (juce::PopupMenu::MenuItemIterator it (*root); it.next();)
    {
        if (it.getItem().isSeparator)
            ++separators;
        else if (separators == 0)
            ++itemsBeforeSeparator;
    }
    EXPECT_EQ (separators, 1);
    EXPECT_EQ (itemsBeforeSeparator, builtIns.size());
    // The box is as wide as its widest text plus 48, and the placeholder counts as one of the
    // texts, so it fits even when all category names are shorter.
    int widest = juce::Font().getStringWidth ("Select Category");
    for (int i = 0; i < box.getNumItems(); ++i)
        widest = std::max (widest, juce::Font().getStringWidth (box.getItemText (i)));
    EXPECT_EQ (box.getWidth(), widest + 48);
    EXPECT_EQ (box.getHeight(), 24);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Select Category");
    EXPECT_EQ (box.getTooltip(), "Select score category.");

    // An empty folder in the host leaves the built-in categories alone in the box.
    SATBGeneratorControls noFolder (nullptr, { &manager, &shell, nullptr, {} });
    EXPECT_EQ (noFolder.getCategoryBox().getNumItems(), builtIns.size());

    // A user category loads its groups.
    box.setSelectedId (idOf (box, "Zed"), juce::sendNotificationSync);
    ASSERT_NE (panel.getModel(), nullptr);
    EXPECT_EQ (panel.getModel()->getNumRows(), 1);
}

TEST_F (SatbPanel, RowBindingInclusionAndCategoryChanges)
{
    SATBGeneratorControls panel (nullptr, host());
    auto& box = panel.getCategoryBox();
    EXPECT_EQ (panel.getModel(), nullptr);
    // The synchronous notification runs the panel's handler before setSelectedId returns, so the
    // model can be read on the next line without a message loop.
    box.setSelectedId (idOf (box, "Basic Progressions"), juce::sendNotificationSync);
    auto* model = panel.getModel();
    ASSERT_NE (model, nullptr);
    ASSERT_GT (model->getNumRows(), 1);
    EXPECT_EQ (model->includedCount(), 0);

    const int epm = satbRowNamed (*model, "EPM1");
    ASSERT_GE (epm, 0);
    // Some row other than EPM1, needed for the rebinding step; the check for more than one row
    // guarantees that row 1 exists.
    const int other = epm == 0 ? 1 : 0;
    // Passing no existing component makes the model create one, which the caller then owns.
    std::unique_ptr<juce::Component> made (model->refreshComponentForRow (epm, false, nullptr));
    auto* row = dynamic_cast<PGGListBoxRow*> (made.get());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getNameButton().getButtonText(), "EPM1");
    // The tooltip repeats the group's own doc text letter for letter, "progession" included, and
    // adds the name in front and the number of templates behind.
    EXPECT_EQ (row->getNameButton().getTooltip(),
               "EPM1: EPM progession in major and minor keys, closed and open position. (2 variants)");
    EXPECT_FALSE (row->getAddToggle().getToggleState());
    EXPECT_FALSE (row->getMajorToggle().isEnabled());
    generatortest::clickToggle (row->getAddToggle());
    EXPECT_EQ (model->includedCount(), 1);
    EXPECT_TRUE (row->getMajorToggle().isEnabled());
    // An included row must keep at least one mode. Both start ticked; taking major off leaves
    // minor, and taking minor off as well brings major back instead of leaving none.
    generatortest::clickToggle (row->getMajorToggle()); // major off: minor stays on
    EXPECT_FALSE (model->getRow (epm).major);
    EXPECT_TRUE (model->getRow (epm).minor);
    generatortest::clickToggle (row->getMinorToggle()); // minor off: major back on
    EXPECT_TRUE (model->getRow (epm).major);
    EXPECT_FALSE (model->getRow (epm).minor);
    EXPECT_TRUE (row->getMajorToggle().getToggleState());

    // Rebinding the same component to another row shows that row.
    EXPECT_EQ (model->refreshComponentForRow (other, false, made.get()), made.get());
    EXPECT_FALSE (row->getAddToggle().getToggleState());
    EXPECT_EQ (row->getGroup(), &model->getRow (other));
    // For a row past the end the list contract has the model delete the component it is handed and
    // return null. Ownership is released for that reason, and row must not be used after this.
    EXPECT_EQ (model->refreshComponentForRow (model->getNumRows(), false, made.release()), nullptr);

    // "Modulations" offers its group.
    box.setSelectedId (idOf (box, "Modulations"), juce::sendNotificationSync);
    ASSERT_NE (panel.getModel(), nullptr);
    EXPECT_EQ (satbRowNamed (*panel.getModel(), "I->iii"), 0);
    EXPECT_EQ (panel.getModel()->getNumRows(), 1);
    EXPECT_TRUE (shell.alerts.empty());
    // Another category and back: nothing included.
    box.setSelectedId (idOf (box, "Romans"), juce::sendNotificationSync);
    EXPECT_NE (panel.getModel(), nullptr);
    box.setSelectedId (idOf (box, "Basic Progressions"), juce::sendNotificationSync);
    EXPECT_EQ (panel.getModel()->includedCount(), 0);
}

// A category none of whose groups can be read (a pitch written "DS4") shows no group under
// its name, not the groups of the category before it, and says so.
TEST_F (SatbPanel, ACategoryThatDoesNotLoadShowsNoGroupsAndSaysSo)
{
    // Written before the panel is built, so that the category is in the box when it is selected
    // below.
    folder.getChildFile ("Broken").createDirectory();
    folder.getChildFile ("Broken/misspelt.json")
        .replaceWithText (juce::String (satbUserGroup).replace ("\"Mine\"", "\"Misspelt\"").replace ("G3 G3 G3", "G3 DS4 G3"));
    SATBGeneratorControls panel (nullptr, host());
    auto& box = panel.getCategoryBox();
    box.setSelectedId (idOf (box, "Mine"), juce::sendNotificationSync);
    ASSERT_NE (panel.getModel(), nullptr);
    // Including a group of the earlier category gives the later generate call something to pick up
    // by mistake, if that category's rows were kept.
    panel.getModel()->getRow (0).included = 1;
    ASSERT_TRUE (shell.alerts.empty());

    box.setSelectedId (idOf (box, "Broken"), juce::sendNotificationSync);
    EXPECT_EQ (box.getText(), "Broken");
    EXPECT_EQ (panel.getModel(), nullptr);
    // The list box holds a plain pointer to its model, so it has to be cleared together with the
    // panel's model.
    EXPECT_EQ (panel.getListBox().getModel(), nullptr);
    ASSERT_EQ (shell.alerts.size(), 1u);
    EXPECT_EQ (shell.alerts[0].title, "SATB Generator");
    EXPECT_EQ (shell.alerts[0].message, "The category \"Broken\" holds no score group that can be read.");
    // Nothing of the category before it is generated.
    shell.alerts.clear();
    panel.generate();
    ASSERT_EQ (shell.alerts.size(), 1u);
    EXPECT_EQ (shell.alerts[0].message, "Please add one or more score groups from the Score Categories editor.");

    // A category that loads shows its groups again.
    box.setSelectedId (idOf (box, "Tight"), juce::sendNotificationSync);
    ASSERT_NE (panel.getModel(), nullptr);
    EXPECT_EQ (satbRowNamed (*panel.getModel(), "Tight"), 0);
}

TEST_F (SatbPanel, AlertsInOrder)
{
    SATBGeneratorControls panel (nullptr, host());
    // Expects exactly one alert and then clears the list, so the next step starts from zero and a
    // surplus alert from one step can't pass as the answer to another.
    const auto expect = [this] (const juce::String& message)
    {
        ASSERT_EQ (shell.alerts.size(), 1u) << message;
        EXPECT_EQ (shell.alerts[0].title, "SATB Generator");
        EXPECT_EQ (shell.alerts[0].message, message);
        shell.alerts.clear();
    };
    panel.generate();
    expect ("Please add one or more score groups from the Score Categories editor.");
    auto& box = panel.getCategoryBox();
    box.setSelectedId (idOf (box, "Tight"), juce::sendNotificationSync);
    // A chosen category with nothing ticked gives the same alert as no category at all.
    panel.generate();
    expect ("Please add one or more score groups from the Score Categories editor.");
    panel.getModel()->getRow (0).included = 1;
    for (int i = 0; i < GenKeySigsPanel::numKeys; ++i)
        panel.getKeySigsPanel().getKeyToggle (i).setToggleState (i == 13, juce::sendNotification); // six flats only
    panel.generate();
    expect ("Cannot transpose selected template(s) to chosen keys without range violations.");
    for (int i = 0; i < GenKeySigsPanel::numKeys; ++i)
        panel.getKeySigsPanel().getKeyToggle (i).setToggleState (false, juce::sendNotification);
    panel.generate();
    expect ("Please select one or more key signatures.");
    EXPECT_EQ (received(), 0u);
    // A refused request leaves the ticks alone, so the user can correct the keys and try again.
    EXPECT_EQ (panel.getModel()->includedCount(), 1);
}

TEST_F (SatbPanel, EveryGroupEquallyLikelyWhateverItsSize)
{
    const juce::var twelve = satbGroupOfSize ("Twelve", 12), two = satbGroupOfSize ("Two", 2);
    ASSERT_EQ (twelve["gens"].getArray()->size(), 12);
    // All 15 signature positions are allowed, so the keys put no limit on which template can be
    // used.
    const std::vector<int> all { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    for (juce::int64 seed : { 1, 2, 3, 4, 5 })
    {
        // Rows are rebuilt for each seed, so nothing an earlier run left in them can affect the
        // next.
        std::vector<std::unique_ptr<TemplateGroupRow>> rows;
        rows.push_back (std::make_unique<TemplateGroupRow> (twelve));
        rows.push_back (std::make_unique<TemplateGroupRow> (two));
        for (auto& r : rows)
            r->included = 1;
        RandomSource random (seed);
        auto generated = SATBGeneratorControls::generateFromRows (rows, all, 4, random);
        ASSERT_TRUE (generated.problem.isEmpty());
        ASSERT_EQ (generated.scores.size(), 4u);
        // Two groups and four items mean that each group comes up once before either repeats, and
        // twice in all. Drawing from the pooled 14 templates instead would take about 3.4 of 4
        // items from the group of twelve.
        EXPECT_NE (generated.scores[0].first, generated.scores[1].first) << seed;
        int fromFirst = 0;
        // The first half of each pair is the index of the row that the score came from; 0 is the
        // group of twelve.
        for (const auto& [row, score] : generated.scores)
            fromFirst += row == 0 ? 1 : 0;
        EXPECT_EQ (fromFirst, 2) << seed;
    }
}

TEST_F (SatbPanel, ShownByTheEditPanelAddsEpm1AndInsertsAScore)
{
    // Registration has to come first, because the edit panel is asked for its content by name. The
    // cast that follows confirms that the name led to this panel class.
    registerGeneratorPanels (getPanelFactories(), [this] { return host(); });
    EditPanel edit (nullptr);
    edit.setSize (EditPanel::panelWidth, 700);
    auto* panel = dynamic_cast<SATBGeneratorControls*> (edit.showControlPanel ("SATBGeneratorControls"));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (edit.getTitle(), "SATB Generator");
    auto& box = panel->getCategoryBox();
    box.setSelectedId (idOf (box, "Basic Progressions"), juce::sendNotificationSync);
    auto& list = panel->getListBox();
    // The heights of what stands above the list and the gaps between add up to 192 pixels below
    // the top of the content area. Changing one of them moves the list and this sum must follow.
    EXPECT_EQ (list.getY(), panel->getContentBounds().getY() + 32 + 72 + 16 + 32 + 24 + 16);
    EXPECT_EQ (list.getHeight(), 216);
    const int epm = satbRowNamed (*panel->getModel(), "EPM1");
    ASSERT_GE (epm, 0);
    // A list box only keeps components for rows on screen, so the row is scrolled into view before
    // its component is requested; otherwise the result could be null.
    list.scrollToEnsureRowIsOnscreen (epm);
    auto* row = dynamic_cast<PGGListBoxRow*> (list.getComponentForRowNumber (epm));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getNameButton().getButtonText(), "EPM1");
    EXPECT_EQ (row->getAddToggle().getBounds(), juce::Rectangle<int> (92, 4, 24, 24));
    // The check boxes' outline and tick stand out from the row's light fill.
    const juce::Colour rowFill (PGGListBoxRow::backgroundArgb);
    for (auto* toggle : { &row->getAddToggle(), &row->getMajorToggle(), &row->getMinorToggle() })
        for (int id : { (int) juce::ToggleButton::tickColourId, (int) juce::ToggleButton::tickDisabledColourId })
        {
            // The colour must be set on the toggle itself. findColour alone would also accept a
            // default from the look and feel, which can change with the theme.
            EXPECT_TRUE (toggle->isColourSpecified (id));
            EXPECT_GE (layoutexpect::contrastRatio (toggle->findColour (id), rowFill), 4.5) << toggle->getTooltip() << " " << id;
        }
    layoutexpect::expectChildrenInside (*row);
    layoutexpect::expectSiblingsApart (*row, layoutexpect::isTextControl);
    // While Add is off the mode toggles are disabled and look it (faded); Add brings them back.
    for (auto* toggle : { &row->getMajorToggle(), &row->getMinorToggle() })
    {
        EXPECT_FALSE (toggle->isEnabled()) << toggle->getTooltip();
        EXPECT_FLOAT_EQ (toggle->getAlpha(), PGGListBoxRow::disabledAlpha) << toggle->getTooltip();
    }
    EXPECT_FLOAT_EQ (row->getAddToggle().getAlpha(), 1.0f);
    generatortest::clickToggle (row->getAddToggle());
    for (auto* toggle : { &row->getMajorToggle(), &row->getMinorToggle() })
    {
        EXPECT_TRUE (toggle->isEnabled()) << toggle->getTooltip();
        EXPECT_FLOAT_EQ (toggle->getAlpha(), 1.0f) << toggle->getTooltip();
    }
    // One item is asked for, so exactly one score must arrive and no alert may appear.
    panel->getButtonPanel().getItemsSlider().setValue (1.0);
    panel->generate();
    EXPECT_TRUE (shell.alerts.empty());
    EXPECT_EQ (received(), 1u);
}

namespace
{
// A built-in category and the modes its groups are offered in: the modal mixtures borrow from
// the minor mode and stay in major, the modulation leaves a major key for its mediant; every
// other group serves both modes.
struct CategoryModes
{
    // Has to match the text in the category box exactly, since idOf compares whole strings.
    const char* category;
    // When false, the groups hold only C major templates and the minor toggle must stay
    // unavailable.
    bool minor;
};

// Combines the folder and shell fixture with a parameter, so every category runs as its own test
// with its own temporary folder.
struct SatbCategoryModes : SatbPanel, ::testing::WithParamInterface<CategoryModes>
{
};
} // namespace

// For each group of the category: its templates cover the modes it is offered in, a mode it
// does not serve is not offered (its toggle disabled and off), and "Generate" with only
// "Major" (or only "Minor") ticked on its row inserts scores in that mode.
TEST_P (SatbCategoryModes, EveryGroupGeneratesInEachOfItsModesAlone)
{
    SATBGeneratorControls panel (nullptr, host());
    auto& box = panel.getCategoryBox();
    const juce::String category (GetParam().category);
    box.setSelectedId (idOf (box, category), juce::sendNotificationSync);
    auto* model = panel.getModel();
    ASSERT_NE (model, nullptr);
    ASSERT_GT (model->getNumRows(), 0);
    panel.getButtonPanel().getItemsSlider().setValue (4.0);
    // Confirms that the slider took the value, as the counts below rely on four scores for each
    // press.
    ASSERT_EQ (panel.getButtonPanel().getItems(), 4);
    std::unique_ptr<juce::Component> component;
    for (int r = 0; r < model->getNumRows(); ++r)
    {
        const juce::String name = model->getRow (r).group["gengroup"].toString();
        int inMajor = 0, inMinor = 0;
        // Templates are written in C major or in a minor key, so any key other than "CMajor" is
        // counted as minor.
        for (const auto& t : *model->getRow (r).group["gens"].getArray())
            (t["key"].toString() == "CMajor" ? inMajor : inMinor) += 1;
        EXPECT_GT (inMajor, 0) << name;
        EXPECT_EQ (inMinor > 0, GetParam().minor) << name;

        // One component is handed from row to row, as a list box does while scrolling. Ownership
        // goes to the model with release() and comes back with reset(); on the first pass the
        // pointer is null and a new component is made. Ticks from the previous group must not show
        // on the reused one.
        auto* made = model->refreshComponentForRow (r, false, component.release());
        component.reset (made);
        auto* row = dynamic_cast<PGGListBoxRow*> (made);
        ASSERT_NE (row, nullptr);
        EXPECT_FALSE (row->getMajorToggle().isEnabled()) << name;
        EXPECT_FALSE (row->getMinorToggle().isEnabled()) << name;
        generatortest::clickToggle (row->getAddToggle());
        // A mode the group holds no template in is not offered: its toggle stays off and
        // disabled, and the other one cannot be unticked.
        EXPECT_TRUE (row->getMajorToggle().isEnabled()) << name;
        EXPECT_EQ (row->getMinorToggle().isEnabled(), GetParam().minor) << name;
        EXPECT_EQ (row->getMinorToggle().getToggleState(), GetParam().minor) << name;
        if (! GetParam().minor)
        {
            generatortest::clickToggle (row->getMajorToggle());
            EXPECT_TRUE (row->getMajorToggle().getToggleState()) << name;
            // The filter is 1 for major alone and 2 for minor alone.
            EXPECT_EQ (model->getRow (r).modeFilter(), 1) << name;
        }
        for (const bool major : { true, false })
        {
            if (! major && ! GetParam().minor)
                continue;
            // Untick the other mode (when the group has it): only this one stays ticked.
            if (GetParam().minor)
            {
                // First pass: both modes are ticked, so this click is skipped and minor is
                // unticked below. Second pass: only major is ticked, so minor is ticked here to
                // restore both, and then major is unticked, leaving minor.
                if (! row->getMajorToggle().getToggleState() || ! row->getMinorToggle().getToggleState())
                    generatortest::clickToggle (major ? row->getMajorToggle() : row->getMinorToggle());
                generatortest::clickToggle (major ? row->getMinorToggle() : row->getMajorToggle());
            }
            ASSERT_EQ (model->getRow (r).modeFilter(), major ? 1 : 2) << name;
            // The shell collects over all groups and modes of the category, so the test measures
            // the increase from here instead of totals.
            const size_t alerts = shell.alerts.size(), inserted = received();
            press (panel.getButtonPanel().getGenerateButton());
            EXPECT_EQ (shell.alerts.size(), alerts) << name << (major ? " in major" : " in minor");
            ASSERT_EQ (received(), inserted + 4) << name << (major ? " in major" : " in minor");
            // Looks only at the four scores just added. The key may be any that the panel allows;
            // only its mode is fixed, 1 for major and 6 for minor.
            for (size_t i = inserted; i < received(); ++i)
                EXPECT_EQ (keyMode (shell.window->received[i]->scoreInfo.key), major ? 1 : 6) << name;
        }
        // Takes the group out again, so that the next one is generated on its own and its scores
        // can't be mixed with these.
        generatortest::clickToggle (row->getAddToggle());
        ASSERT_EQ (model->includedCount(), 0);
    }
}

// The list is written out by hand, so a new built-in category is covered only after it is added
// here with its modes.
INSTANTIATE_TEST_SUITE_P (
    BuiltIn, SatbCategoryModes,
    ::testing::Values (CategoryModes { "Augmented Sixths", true }, CategoryModes { "Basic Progressions", true },
                       CategoryModes { "Cadential Motions", true }, CategoryModes { "Contrapuntal Expansions", true },
                       CategoryModes { "Modal Mixtures", false }, CategoryModes { "Modulations", false },
                       CategoryModes { "Neapolitans", true },
                       CategoryModes { "Romans", true }, CategoryModes { "Secondary Tonicizations", true },
                       CategoryModes { "Six-Four Chords", true }, CategoryModes { "Sketch Scores", true }),
    [] (const ::testing::TestParamInfo<CategoryModes>& info)
    {
        // Test names may not contain spaces or hyphens, so only letters and digits are kept:
        // "Six-Four Chords" becomes "SixFourChords". Names must still differ after this, because
        // GoogleTest rejects duplicates.
        std::string name;
        for (const char* c = info.param.category; *c != 0; ++c)
            if (std::isalnum (static_cast<unsigned char> (*c)))
                name += *c;
        return name;
    });
