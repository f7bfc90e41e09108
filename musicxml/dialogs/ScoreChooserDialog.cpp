/*
 * Lets the user pick a score from XML catalogs and hands the loaded music to a callback. The
 * constructor turns each readable catalog into a table and a combo box item whose id, counted from
 * 1, is the table's index plus one; lookups and switching rest on that. A click, double click or
 * Return in a table works through the Insert button, whose handler takes the path from the
 * selected row, loads the score, assigns its beams and passes it on.
 */
#include "musicxml/dialogs/ScoreChooserDialog.h"

#include "music/Music.h"
#include "music/graph/MusicGraph.h"

namespace
{
int rememberedCatalogId = 1;

int textButtonWidth (juce::Button& button, const juce::Font& font)
{
    return (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + 32;
}
} // namespace

//==============================================================================
ScoreChooserDialog::ScoreListBox::ScoreListBox (ScoreChooserDialog& owner_, std::unique_ptr<juce::XmlElement> catalog)
    : XmlTableViewer (std::move (catalog)), owner (owner_)
{
}

// XmlTableViewer stores the clicked row before it calls this, so the row is known by the time
// Insert runs. The button is enabled first because a disabled button ignores triggerClick.
void ScoreChooserDialog::ScoreListBox::rowClicked (int, int, int numberOfClicks)
{
    owner.insertButton.setEnabled (true);
    if (numberOfClicks > 1)
        owner.insertButton.triggerClick();
}

void ScoreChooserDialog::ScoreListBox::returnKeyPressed() { owner.insertButton.triggerClick(); }

//==============================================================================
int ScoreChooserDialog::getRememberedCatalogId() noexcept { return rememberedCatalogId; }
void ScoreChooserDialog::setRememberedCatalogId (int id) noexcept { rememberedCatalogId = id; }

ScoreChooserDialog::ScoreChooserDialog (Services services_)
    : Dialog (panelIds::scoreChooserDialog, false), services (std::move (services_))
{
    titleLabel.setText ("Select Score to Insert", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (20.0f));
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (catalogBox);
    keepOpenSwitch.setTooltip ("Keep dialog open to add multiple scores to the document.");
    keepOpenSwitch.setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (keepOpenSwitch);
    addAndMakeVisible (cancelButton);
    insertButton.setEnabled (false);
    addAndMakeVisible (insertButton);

    // The built-in catalog comes first, so it gets id 1 as long as it can be read; the user's
    // catalog follows when its index exists.
    juce::StringArray paths { "zq2r/index.xml" };
    const auto imported = services.settingsFolder.getChildFile ("Imported Scores").getChildFile ("index.xml");
    if (services.settingsFolder != juce::File() && imported.existsAsFile())
        paths.add (imported.getFullPathName());
    for (auto& path : paths)
    {
        auto catalog = library.readCatalog (path);
        if (catalog == nullptr)
            continue;
        // Ids come from the tables made so far, not from the path list, so a skipped catalog
        // leaves no gap: if the first cannot be read, the second gets id 1 and tables[0]. The
        // title is read before the catalog is moved away.
        const int id = (int) tables.size() + 1;
        catalogBox.addItem (catalog->getStringAttribute ("title"), id);
        tables.push_back (std::make_unique<ScoreListBox> (*this, std::move (catalog)));
    }

    catalogBox.addListener (this);
    // The asynchronous notice reaches comboBoxChanged after construction, and that call is what
    // adds the selected table to the dialog.
    catalogBox.setSelectedId (rememberedCatalogId, juce::sendNotificationAsync);
    cancelButton.addListener (this);
    insertButton.addListener (this);
    setSize (600, 400);
}

ScoreChooserDialog::~ScoreChooserDialog()
{
    catalogBox.removeListener (this);
    cancelButton.removeListener (this);
    insertButton.removeListener (this);
}

ScoreChooserDialog::ScoreListBox* ScoreChooserDialog::getSelectedTable() const
{
    const int id = catalogBox.getSelectedId();
    if (id < 1 || id > (int) tables.size())
        return nullptr;
    return tables[(size_t) (id - 1)].get();
}

void ScoreChooserDialog::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &catalogBox)
        return;
    // The box already reports the new id here, so shownId is what still names the old table. That
    // table is only taken off the dialog, not destroyed, and keeps its sort order for the next
    // time.
    if (shownId > 0 && shownId <= (int) tables.size())
        removeChildComponent (tables[(size_t) (shownId - 1)].get());
    shownId = catalogBox.getSelectedId();
    rememberedCatalogId = shownId;
    if (auto* table = getSelectedTable())
    {
        addAndMakeVisible (*table);
        resized();
    }
}

void ScoreChooserDialog::buttonClicked (juce::Button* button)
{
    if (button == &insertButton)
    {
        insertSelectedScore();
        if (! keepOpenSwitch.getToggleState())
            close();
    }
    else if (button == &cancelButton)
    {
        close();
    }
}

juce::String ScoreChooserDialog::getSelectedScorePath() const
{
    // The box shows no item for a remembered id beyond the catalogs: no stale table is used.
    auto* table = getSelectedTable();
    if (table == nullptr)
        return {};
    auto* row = table->getRowElement (table->getLastRow());
    if (row == nullptr)
        return {};
    auto path = row->getStringAttribute ("file");
    const auto directory = table->getCatalog()->getStringAttribute ("directory");
    // With a directory of "/scores" the file "a.xml" becomes "/scores/a.xml". Such a full path
    // matches no prefix in beamStyleForPath, so the score keeps its own beam style.
    if (directory.isNotEmpty())
        path = juce::File (directory).getChildFile (path).getFullPathName();
    return path;
}

int ScoreChooserDialog::beamStyleForPath (const juce::String& path)
{
    if (path.startsWith ("zq2r/") || path.startsWith ("exercises/"))
        return 2;
    if (path.startsWith ("piano/"))
        return 3;
    return 0;
}

void ScoreChooserDialog::insertSelectedScore()
{
    const auto path = getSelectedScorePath();
    if (path.isEmpty() || ! services.insert)
        return;
    auto music = library.loadScore (path);
    if (music == nullptr)
        return;
    if (const int style = beamStyleForPath (path); style != 0)
        music->beamStyle = style;
    // Runs for every loaded score, also when its own style is kept, and before the move, after
    // which music is null.
    music->assignBeams (music->beamStyle, true);
    services.insert (std::move (music));
}

void ScoreChooserDialog::resized()
{
    auto area = getContentBounds();
    titleLabel.setBounds (area.removeFromTop (40));
    catalogBox.setBounds (area.removeFromTop (32).withSizeKeepingCentre (180, 32));
    area.removeFromTop (16);
    const auto tableArea = area.removeFromTop (250);
    for (auto& table : tables)
        table->setBounds (tableArea);
    area.removeFromTop (16);
    auto strip = area.removeFromTop (32);
    const juce::Font font (15.0f);
    keepOpenSwitch.setBounds (strip.removeFromLeft ((int) std::ceil (font.getStringWidthFloat (keepOpenSwitch.getButtonText())) + 40));
    insertButton.setBounds (strip.removeFromRight (textButtonWidth (insertButton, font)));
    strip.removeFromRight (16);
    cancelButton.setBounds (strip.removeFromRight (textButtonWidth (cancelButton, font)));
}
