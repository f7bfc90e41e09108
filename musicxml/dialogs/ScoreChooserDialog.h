#pragma once

#include "app/ui/Panels.h"
#include "musicxml/dialogs/XmlTableViewer.h"
#include "musicxml/library/ScoreLibrary.h"

#include <functional>
#include <memory>
#include <vector>

namespace menc
{
class Music;
}

// Picks a score of the score library (the built-in chorales and, once there are any, the
// user's imported scores) and inserts it into the active document. One table per catalog,
// one shown at a time, chosen with a combo box; the catalog chosen last is remembered for
// the next chooser of the same run.
class ScoreChooserDialog : public Dialog, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    // Where the chooser reads the user's catalog and where a chosen score goes. insert takes
    // the music over; without a destination it drops it.
    struct Services
    {
        juce::File settingsFolder;
        std::function<void (std::unique_ptr<menc::Music>)> insert;
    };

    // A catalog's table: a click enables Insert, a double click or Return inserts.
    class ScoreListBox : public XmlTableViewer
    {
    public:
        ScoreListBox (ScoreChooserDialog& owner, std::unique_ptr<juce::XmlElement> catalog);
        void rowClicked (int row, int columnId, int numberOfClicks) override;
        using XmlTableViewer::returnKeyPressed;
        void returnKeyPressed() override;

    private:
        ScoreChooserDialog& owner;
    };

    explicit ScoreChooserDialog (Services services);
    ~ScoreChooserDialog() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // The selected score's catalog path ("file", inside the catalog's "directory" when it
    // has one); empty without a valid selected catalog or row.
    juce::String getSelectedScorePath() const;
    // Loads the selected score, beams it by its collection and hands it to the destination.
    void insertSelectedScore();

    // The catalog id remembered between choosers (1 at start).
    static int getRememberedCatalogId() noexcept;
    static void setRememberedCatalogId (int id) noexcept;

    // The beaming style a score of the path gets: 2 for the chorale and exercise collections,
    // 3 for the piano collection, 0 to keep its own.
    static int beamStyleForPath (const juce::String& path);

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::ComboBox& getCatalogBox() noexcept { return catalogBox; }
    juce::ToggleButton& getKeepOpenSwitch() noexcept { return keepOpenSwitch; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getInsertButton() noexcept { return insertButton; }
    int getNumTables() const noexcept { return (int) tables.size(); }
    ScoreListBox& getTable (int index) { return *tables[(size_t) index]; }
    // The table of the selected catalog; null without a valid selection.
    ScoreListBox* getSelectedTable() const;

private:
    Services services;
    juce::Label titleLabel;
    juce::ComboBox catalogBox;
    juce::ToggleButton keepOpenSwitch { "Keep chooser open." };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton insertButton { "Insert" };
    std::vector<std::unique_ptr<ScoreListBox>> tables;
    ScoreLibrary library;
    int shownId = 0;
};
