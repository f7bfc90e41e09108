/*
 * Lets the user pick a MusicXML file, imports it into a score held in memory, shows its title,
 * composer, rights and key for editing, and saves the result to a library folder. Choosing a file
 * leads to importFile, which clears the old state, parses, and on success fills the form and
 * enables it. The Import button leads to saveToLibrary, which writes the form back into the held
 * score and then stores it on disk. The shared state is importedScore together with the text of
 * the file label, from which the source file is read back, so a save needs a successful import
 * before it. Failures are reported through alerts shown by the enclosing dialog host.
 */
#include "musicxml/dialogs/MusicXmlDialog.h"

#include "music/ScoreVocabulary.h"
#include "music/TheoryVocabulary.h"
#include "musicxml/dialogs/XmlTableViewer.h"
#include "musicxml/library/ScoreLibrary.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const alertTitle = "Import MusicXml";

// Used for both the key box and the catalog row, so a key reads the same in the form and in the
// library.
juce::String keyText (KeyCodeValue key) { return juce::String (keyName (key, TextStyles::words)); }

// The error lines of the messages (warnings left out), each ending with a line feed.
juce::String errorLines (const juce::StringArray& messages)
{
    juce::String text;
    for (const auto& message : messages)
    {
        // The loader marks its lines "Error: ..." or "Warning: ...", so the prefix alone decides;
        // a line with neither prefix is kept.
        if (message.startsWithIgnoreCase ("Warning:"))
            continue;
        text << message;
        if (! message.endsWithChar ('\n'))
            text << "\n";
    }
    return text;
}

// The items of a walk that did not line up, one row each; a click selects a row only.
class DetailsTable : public XmlTableViewer
{
public:
    using XmlTableViewer::XmlTableViewer;
    void rowClicked (int, int, int) override {}
};

// The refusal of a score whose parts do not line up: the sentence that says where, above
// the table of the items there.
class RefusalAlert : public AlertDialog
{
public:
    // Takes ownership of the details and hands them to the table, which shows them for the life of
    // the alert.
    RefusalAlert (const juce::String& message, std::unique_ptr<juce::XmlElement> details)
        : AlertDialog (AlertDialogRecord (alertTitle, message, "Ok")), table (std::move (details))
    {
        addAndMakeVisible (table);
        setMinimumHeight (360);
        setSize (width, 360);
        // Comes after setSize because the wrapped height of the message depends on the width;
        // before it, the text would be measured against the wrong width.
        fitHeight();
    }

    // Room for every line of the message above a table of the same height as before.
    int getPreferredHeight() override { return getMinimumHeight() + std::max (0, messageHeight() - 64); }

    // The base class places the label first, and its bounds are then split between message and
    // table. With 300 pixels and a message of 100, the label gets 100, the gap 8 and the table
    // 192. With 150 pixels the label is held to 64, which leaves 78 for the table.
    void resized() override
    {
        AlertDialog::resized();
        auto area = getMessageLabel().getBounds();
        // In a window too low for both, the table keeps some rows and the message scrolls.
        getMessageLabel().setBounds (area.removeFromTop (std::min (messageHeight(), std::max (64, area.getHeight() - 128))));
        area.removeFromTop (8);
        table.setBounds (area);
    }

    // The height the message takes at the label's width, wrapped.
    int messageHeight() { return std::max (64, getMessageLabel().getHeightForWidth (getContentBounds().getWidth())); }

private:
    static constexpr int width = 560;
    DetailsTable table;
};
} // namespace

MusicXmlDialog::MusicXmlDialog (Services services_)
    : Dialog (panelIds::musicXmlDialog, false), services (std::move (services_))
{
    chooseButton.setTooltip ("Selects the directory that Veltrana saves documents to.");
    titleEditor.setTooltip ("Set the score title.");
    composerEditor.setTooltip ("Set the score composer.");
    copyrightEditor.setTooltip ("Set the copyright message.");
    keyBox.setTooltip ("Set the home key of the score.");
    analysisBox.setTooltip ("Select the type of analysis to apply to the score.");
    analysisBox.setTextWhenNothingSelected ("Select");
    // Pairs of menu text and item id, in display order. The ids are the values a score keeps in
    // its list of analyses and the cases of analysisDescription, so rows may be reordered freely
    // but an id must not change.
    const std::pair<const char*, int> analyses[] { { "Harmonic Analysis", 1 }, { "Chordal Analysis", 2 },
                                                   { "Interval Analysis", 3 }, { "Note Analysis", 5 },
                                                   { "Scale Degree Analysis", 6 }, { "Roll-Your-Own Analysis", 4 } };
    for (const auto& [text, id] : analyses)
        analysisBox.addItem (text, id);
    beamsBox.setTooltip ("Set the beaming style for the notation.");
    // The item id is stored as the score's beamStyle on saving, so the ids, not the order of the
    // items, carry the meaning.
    beamsBox.addItem ("MusicXML", 1);
    beamsBox.addItem ("Default", 3);
    beamsBox.addItem ("Chorale", 2);
    beamsBox.setSelectedId (1, juce::dontSendNotification);
    descriptionBox.setMultiLine (true, true);
    descriptionBox.setReadOnly (true);
    cancelButton.setTooltip ("Cancel the dialog.");
    importButton.setTooltip ("Imports the music xml file and creates its score.");

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &chooseButton, &fileLabel, &titleLabel, &titleEditor, &composerLabel, &composerEditor, &copyrightLabel,
             &copyrightEditor, &keyLabel, &keyBox, &analysisLabel, &analysisBox, &descriptionBox, &beamsLabel, &beamsBox,
             &cancelButton, &importButton })
        addAndMakeVisible (c);
    chooseButton.addListener (this);
    cancelButton.addListener (this);
    importButton.addListener (this);
    analysisBox.addListener (this);
    // 256 cannot hold the rows: the height follows them.
    setSize (640, preferredHeight);
}

// The listeners are removed while the child components still exist, since members are destroyed
// only after this body has run.
MusicXmlDialog::~MusicXmlDialog()
{
    chooseButton.removeListener (this);
    cancelButton.removeListener (this);
    importButton.removeListener (this);
    analysisBox.removeListener (this);
}

juce::String MusicXmlDialog::analysisDescription (int id)
{
    switch (id)
    {
        case 1: return "Harmonic analysis includes key, roman numeral, chord inversion and harmonic function in chordal textures. In four-part scores the analysis includes stylistics checks for proper voice-leading and doubling. A score that undergoes harmonic analysis also supports chordal analysis.";
        case 2: return "Chord analysis includes chord quality, inversion and root detection for triads and sevenths in chordal textures.";
        case 3: return "Interval analysis includes interval quality and distance (size) in two voice textures.";
        case 5: return "Pitch analysis includes note and pitch class analysis in a single voice texture.";
        case 6: return "Scale degree analysis includes tonal (key) degree analysis in a single voice texture.";
        case 4: return "Roll-your-own analysis creates empty theory line entries so the user can provided roman numerals as desired. Once completed, the notation can be turned into a roman analysis assessment but not a roman composition assessment.";
        default: return {};
    }
}

void MusicXmlDialog::resized()
{
    auto area = getLocalBounds().reduced (16);
    const juce::Font font (15.0f);
    // The left column is as wide as the wider of the choose button's text plus 24 and the word
    // "Composer" plus 16. Rounding up keeps a fractional text width from being cut: 60.2 counts as
    // 61.
    const int left = juce::jmax ((int) std::ceil (font.getStringWidthFloat (chooseButton.getButtonText())) + 24,
                                 (int) std::ceil (font.getStringWidthFloat ("Composer")) + 16);
    // Takes one strip off the top of the remaining area plus a gap of 8, so the order of the calls
    // is the order on screen and a row of 24 uses 32 pixels.
    auto row = [&] (juce::Component& leftPart, juce::Component& rightPart, int height)
    {
        auto strip = area.removeFromTop (height);
        leftPart.setBounds (strip.removeFromLeft (left).withHeight (24));
        strip.removeFromLeft (8);
        rightPart.setBounds (strip);
        area.removeFromTop (8);
    };
    row (chooseButton, fileLabel, 24);
    row (titleLabel, titleEditor, 24);
    row (composerLabel, composerEditor, 24);
    row (copyrightLabel, copyrightEditor, 24);
    {
        // Laid out by hand because the key box has a fixed width of 92 instead of filling the row.
        auto strip = area.removeFromTop (24);
        keyLabel.setBounds (strip.removeFromLeft (left));
        strip.removeFromLeft (8);
        keyBox.setBounds (strip.removeFromLeft (92));
        area.removeFromTop (8);
    }
    row (analysisLabel, analysisBox, 24);
    {
        auto strip = area.removeFromTop (48);
        // Skips the label column and its gap, so the description lines up under the analysis box.
        strip.removeFromLeft (left + 8);
        descriptionBox.setBounds (strip);
        area.removeFromTop (8);
    }
    row (beamsLabel, beamsBox, 24);
    // The buttons are taken from the bottom and from the right, so Import ends up outermost with
    // Cancel to its left.
    auto buttons = area.removeFromBottom (24);
    importButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (8);
    cancelButton.setBounds (buttons.removeFromRight (80));
}

void MusicXmlDialog::buttonClicked (juce::Button* button)
{
    if (button == &chooseButton)
    {
        // The callback may be unset, and it may give no file; in both cases the score already held
        // and the form stay as they are.
        if (services.chooseFile)
            if (auto file = services.chooseFile ("Import MusicXML", "*.musicxml;*.mxl;*.xml"))
                importFile (*file);
    }
    else if (button == &importButton)
    {
        // When saving fails the dialog stays open with the score still held, so the user can
        // correct the form and try again.
        if (saveToLibrary())
        {
            // The score went into the library, not into the document: say where to find it.
            const auto title = importedScore != nullptr ? importedScore->info.title : juce::String();
            showAlert (importedMessage (title));
            // Drops the held score, so the title for the message has to be taken before this call.
            prepareForFile ({});
            close();
        }
    }
    else if (button == &cancelButton)
    {
        close();
    }
}

// Also runs when describeScore selects an analysis, which is how the description follows a newly
// loaded score. With nothing selected the id is 0 and the description becomes empty.
void MusicXmlDialog::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &analysisBox)
        descriptionBox.setText (analysisDescription (analysisBox.getSelectedId()), false);
}

juce::String MusicXmlDialog::importedMessage (const juce::String& title)
{
    return "\"" + title + "\" is now in the score library: Insert > Choose Score... lists it in the catalog \"Imported\", "
           "from where it goes into the document.";
}

// Needs a DialogHost among the parents; without one the message is not shown. The host receives
// ownership of the alert.
void MusicXmlDialog::showAlert (const juce::String& message)
{
    if (auto* host = findParentComponentOfClass<DialogHost>())
        host->showDialog (std::make_unique<AlertDialog> (AlertDialogRecord (alertTitle, message, "Ok")));
}

// Returns true only when a score is held and the form describes it. Each failure shows its reason
// where a host exists and leaves importedScore null, so a score from an earlier import does not
// survive a failed one.
bool MusicXmlDialog::importFile (const juce::File& file)
{
    juce::File source = file;
    unpackedFile = juce::File();
    // The size is clamped at 0 before the cast, because a negative value would become a huge
    // unsigned one. Unpacking and importing share this one context, so both draw on the same
    // allowance.
    unpackFolder = nullptr;
    // What opening the chosen file may cost follows its size.
    prim::OpenContext open (file.getFileName().toStdString(), std::uint64_t (juce::jmax<juce::int64> (0, file.getSize())));
    // The score of a compressed file is read from its inflated bytes; the unpacked file
    // beside it is not read back.
    menc::MusicXmlArchiveText packed;
    const bool compressed = file.hasFileExtension ("mxl");
    if (compressed)
    {
        unpackFolder = std::make_unique<menc::PrivateTemporaryFolder>();
        juce::String problem;
        source = menc::findMusicXmlInArchive (file, *unpackFolder, open, &problem, &packed);
        if (source == juce::File() || ! source.existsAsFile())
        {
            unpackFolder = nullptr;
            prepareForFile ({});
            // The reason starts with a capital and ends with a full stop on its own line: "entry
            // missing" becomes "Entry missing."
            showAlert ("Failed to restore the compressed MusicXML archive."
                       + (problem.isNotEmpty() ? "\n" + problem.substring (0, 1).toUpperCase() + problem.substring (1) + "."
                                               : juce::String()));
            return false;
        }
        unpackedFile = source;
    }
    // Given the chosen file, not the unpacked one, so the label, the fallback title and the
    // library file name come from what the user picked: "Song.mxl" gives "Song".
    prepareForFile (file);

    menc::MusicXmlDocument document;
    auto score = compressed ? menc::importMusicXml (document, packed, source.getFullPathName(), open)
                            : menc::importMusicXml (document, source, open);
    if (score == nullptr)
    {
        // A document that did not load failed validation; one that loaded failed the reading
        // or the alignment walk: its form stays empty.
        const bool loaded = document.getRootElement() != nullptr;
        const auto message = (loaded ? "Failed to import score data.\n" : "Invalid MusicXml format.\n") + errorLines (document.getMessages());
        if (document.misalignmentDetails != nullptr)
        {
            // The sentence in the alert, every item of the measure in its table.
            if (auto* host = findParentComponentOfClass<DialogHost>())
                host->showDialog (std::make_unique<RefusalAlert> (message, std::move (document.misalignmentDetails)));
            return false;
        }
        showAlert (message);
        return false;
    }
    importedScore = std::move (score);
    summary = "InfoLoadSuccessful\n" + menc::importSummary (*importedScore) + "\n";
    describeScore (*importedScore);
    return true;
}

// Returns the dialog to its state without a score, with the score's controls disabled; an empty
// file leaves the label empty too.
void MusicXmlDialog::prepareForFile (const juce::File& file)
{
    importedScore = nullptr;
    summary.clear();
    fileLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    resetForm();
    setControlsEnabled (false);
    // Must follow resetForm, which clears this label. getImportFile later reads the path back from
    // it.
    if (file != juce::File())
        fileLabel.setText (file.getFullPathName(), juce::dontSendNotification);
}

void MusicXmlDialog::resetForm()
{
    fileLabel.setText ({}, juce::dontSendNotification);
    titleEditor.clear();
    composerEditor.clear();
    keyBox.clear (juce::dontSendNotification);
}

void MusicXmlDialog::setControlsEnabled (bool enabled)
{
    // The choose and cancel buttons are not in this list, so another file can be picked or the
    // dialog left while no score is held.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &fileLabel, &titleEditor, &composerEditor, &keyBox,
                                                                         &beamsBox, &importButton })
        c->setEnabled (enabled);
}

void MusicXmlDialog::describeScore (const menc::Score& score)
{
    setControlsEnabled (true);
    const auto& info = score.info;
    // The fallback title relies on prepareForFile having put the path into the label already.
    titleEditor.setText (info.title.isNotEmpty() ? info.title : getImportFile().getFileNameWithoutExtension(), false);
    composerEditor.setText (info.composer, false);
    copyrightEditor.setText (info.rights, false);
    fillKeyChoices (info.key);
    // Only the first analysis is shown, and an empty list leaves the current selection. The
    // notification makes comboBoxChanged update the description, shortly afterwards because it is
    // asynchronous.
    if (! info.analyses.empty())
        analysisBox.setSelectedId (info.analyses.front(), juce::sendNotificationAsync);
}

// Offers the score's key and the keys it could be taken for, with key codes as item ids. C major
// offers itself, A minor, C mixolydian and C dorian; A minor offers itself and C major; a key in
// another mode offers only itself.
void MusicXmlDialog::fillKeyChoices (KeyCodeValue key)
{
    keyBox.clear (juce::dontSendNotification);
    // Code 0 means no key, and a combo box cannot hold an item with id 0. The box stays empty, and
    // getSelectedKeyId then gives 0 again.
    if (key == 0)
        return;
    keyBox.addItem (keyText (key), key);
    const auto mode = keyMode (key);
    if (mode == Mode::major || mode == Mode::minor)
        if (const auto relative = relativeKey (key); relative != 0)
            keyBox.addItem (keyText (relative), relative);
    if (mode == Mode::major)
    {
        // The same tonic: its signature position moves with the mode.
        for (const auto other : { Mode::mixolydian, Mode::dorian })
            if (const auto code = KeyCode::fromPitchClassAndMode (keyTonicPitchClass (key), other); code != 0)
                keyBox.addItem (keyText (code), code);
    }
    keyBox.setSelectedId (key, juce::dontSendNotification);
}

// 0 stands for no selection, which saveToLibrary refuses.
int MusicXmlDialog::getSelectedAnalysisId() const { return juce::jmax (0, analysisBox.getSelectedId()); }
int MusicXmlDialog::getSelectedKeyId() const { return juce::jmax (0, keyBox.getSelectedId()); }
// Falls back to 1, the style selected when the dialog is built, so the result is always above
// zero.
int MusicXmlDialog::getSelectedBeamsId() const { return beamsBox.getSelectedId() > 0 ? beamsBox.getSelectedId() : 1; }
int MusicXmlDialog::getMeterCode() const { return importedScore != nullptr ? importedScore->info.meter : 0; }

// The label text is the only record of the chosen file; an empty label gives an empty File.
juce::File MusicXmlDialog::getImportFile() const
{
    const auto text = fileLabel.getText();
    return text.isEmpty() ? juce::File() : juce::File (text);
}

juce::File MusicXmlDialog::getLibraryFolder() const { return services.settingsFolder.getChildFile ("Imported Scores"); }

// Checks first, then copies the form into the held score, then writes to disk. The score is
// changed before any file is written, so after a failed write it keeps the edited values and a
// retry starts from them.
bool MusicXmlDialog::saveToLibrary()
{
    // Comes before the test for a score, so the request for an analysis type appears even when
    // nothing has been imported.
    if (getSelectedAnalysisId() == 0)
    {
        descriptionBox.setText ("You must assign an Analysis Type before importing the score.", false);
        return false;
    }
    if (importedScore == nullptr)
        return false;
    const auto folder = getLibraryFolder();
    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        showAlert ("The folder \"" + folder.getFullPathName() + "\" cannot be made; the score was not imported.");
        return false;
    }

    auto& info = importedScore->info;
    const auto importFile = getImportFile();
    info.composer = composerEditor.getText();
    info.title = titleEditor.getText().isNotEmpty() ? titleEditor.getText() : importFile.getFileNameWithoutExtension();
    info.rights = copyrightEditor.getText();
    // Only the first entry is replaced, matching what describeScore shows; later ones are kept.
    // With {1, 2} in the score and 3 selected, the list becomes {3, 2}.
    if (info.analyses.empty())
        info.analyses.push_back (getSelectedAnalysisId());
    else
        info.analyses.front() = getSelectedAnalysisId();
    info.key = (KeyCodeValue) getSelectedKeyId();
    // Gives each voice's initial key the chosen key as well, so that it agrees with info.key. Null
    // voices and voices without an initial key are passed over.
    for (auto* voice : importedScore->voices())
    {
        if (voice == nullptr)
            continue;
        menc::VoiceData::InitialAttributes found;
        voice->findInitialClefKeyMeter (found);
        if (found.key != nullptr)
            const_cast<menc::KeyData*> (found.key)->type = info.key;
    }
    importedScore->beamStyle = getSelectedBeamsId();

    // The score file first, so that no row names a missing score.
    const auto catalog = folder.getChildFile ("index.xml");
    const auto scoreFile = folder.getChildFile (importFile.getFileNameWithoutExtension() + ".mgf");
    ScoreLibrary library;
    // The steps are held as functions so that each runs only after the one before it has
    // succeeded. They capture local variables by reference and so must run inside this call.
    const std::function<juce::Result()> steps[] = {
        [&] { return ScoreLibrary::writeScoreFile (*importedScore, scoreFile); },
        [&] { return ScoreLibrary::writeEmptyCatalog (catalog, "Imported"); },
        [&] { return library.addCatalogRow (catalog, importFile.getFileName(), info.title, info.composer, keyText (info.key),
                                            juce::String (MeterKind::getName (info.meter, 5))); },
    };
    for (const auto& step : steps)
    {
        if (const auto result = step(); result.failed())
        {
            // Stops at the first failure; files written by earlier steps are not removed.
            showAlert ("The score could not be saved in \"" + folder.getFullPathName() + "\": " + result.getErrorMessage());
            return false;
        }
    }
    return true;
}
