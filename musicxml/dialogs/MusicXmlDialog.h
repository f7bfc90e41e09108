#pragma once

#include "app/ui/Panels.h"
#include "music/ScoreData.h"
#include "musicxml/MusicXmlImport.h"

#include <functional>
#include <memory>
#include <optional>

// Brings a MusicXML file (".musicxml", ".xml" or compressed ".mxl") into the user's library of
// imported scores: the file is validated, read and checked, a form shows its title,
// composer, copyright and key, and Import writes the score file and its catalog row into the
// "Imported Scores" folder of the settings folder.
class MusicXmlDialog : public Dialog, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    struct Services
    {
        juce::File settingsFolder;
        // The file the user picks, or nothing when cancelled.
        std::function<std::optional<juce::File> (const juce::String& title, const juce::String& pattern)> chooseFile;
    };

    explicit MusicXmlDialog (Services services);
    ~MusicXmlDialog() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Validates, reads and checks the file and fills the form; false, with an alert, when
    // it fails (the form then stays empty).
    bool importFile (const juce::File& file);
    void prepareForFile (const juce::File& file);
    void resetForm();
    void setControlsEnabled (bool enabled);
    void describeScore (const menc::Score& score);
    void fillKeyChoices (KeyCodeValue key);
    // Writes the score file and its catalog row; false, with the reason shown, when nothing
    // or not everything could be written. Without an analysis type only the hint is shown.
    bool saveToLibrary();

    int getSelectedAnalysisId() const;
    int getSelectedKeyId() const;
    int getSelectedBeamsId() const;
    int getMeterCode() const;
    juce::File getImportFile() const;
    const menc::Score* getImportedScore() const noexcept { return importedScore.get(); }
    // The text of the score after a successful load ("InfoLoadSuccessful" and the summary).
    const juce::String& getSummary() const noexcept { return summary; }
    // The file unpacked from the ".mxl" being imported; the empty file for other files.
    const juce::File& getUnpackedFile() const noexcept { return unpackedFile; }
    // The library folder: "Imported Scores" in the settings folder.
    juce::File getLibraryFolder() const;

    static juce::String analysisDescription (int analysisId);
    // What the alert after a successful import says: where the score can be found.
    static juce::String importedMessage (const juce::String& title);

    juce::TextButton chooseButton { "Choose..." };
    juce::Label fileLabel;
    juce::Label titleLabel { {}, "Title" }, composerLabel { {}, "Composer" }, copyrightLabel { {}, "Copyright" },
        keyLabel { {}, "Key" }, analysisLabel { {}, "Analysis" }, beamsLabel { {}, "Beams" };
    juce::TextEditor titleEditor, composerEditor, copyrightEditor;
    juce::ComboBox keyBox, analysisBox, beamsBox;
    juce::TextEditor descriptionBox;
    juce::TextButton cancelButton { "Cancel" }, importButton { "Import" };

    // The height the rows need: margins, seven rows of 24, the description and the buttons.
    static constexpr int preferredHeight = 16 + 7 * 24 + 48 + 24 + 8 * 8 + 16;

private:
    void showAlert (const juce::String& message);

    Services services;
    std::unique_ptr<menc::Score> importedScore;
    // Holds the file unpacked from a ".mxl" archive; removed with it.
    std::unique_ptr<menc::PrivateTemporaryFolder> unpackFolder;
    juce::File unpackedFile;
    juce::String summary;
};
