/*
 * Puts content into the main window's document through one small command class per menu item.
 * isEnabled asks the shared rules in InsertCommandRules whether the item applies, and perform
 * casts the window to MainWindow and hands the work to it or to its main component. The commands
 * here hold no state between the two calls, and perform repeats only the window check, so dialog,
 * role and document conditions rest on isEnabled having been asked first. addInsertCommandMakers
 * ties each class to its command id.
 */
#include "app/InsertCommands.h"

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Globals.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"

namespace InsertCommandRules
{
// The cast gives null for a null window as well as for another kind of window, and the && chain
// stops there, so the later calls never go through a null pointer.
bool canInsert (MainWindowBase* window, int role)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    return mainWindow != nullptr && ! mainWindow->getMainComponent().hasOpenDialog() && mainWindow->canInsert()
           && Commands::isAuthoringRole (role);
}

bool canInsertIntoDocument (MainWindowBase* window, Document* document, int role)
{
    return document != nullptr && canInsert (window, role);
}

// Sub-indices count from 1 while the table counts from 0: 1 reads ids[0] and 6 reads ids[5], while
// 0 or 7 fails the range test before the array is touched.
juce::String getGeneratorPanelId (int subIndex)
{
    static const char* const ids[] = { "SATBGeneratorControls",  "RomanGeneratorControls",    "ChordGeneratorControls",
                                       "ScaleGeneratorControls", "IntervalGeneratorControls", "PitchGeneratorControls" };
    return subIndex >= 1 && subIndex <= 6 ? juce::String (ids[subIndex - 1]) : juce::String();
}
} // namespace InsertCommandRules

//==============================================================================
bool ChooseScoreCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    // Asks the factories only whether the panel is registered; none is built until perform runs.
    return getPanelFactories().hasPanel (panelIds::scoreChooserDialog) && InsertCommandRules::canInsert (window, role);
}

void ChooseScoreCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr)
        return;
    auto panel = getPanelFactories().makePanel (panelIds::scoreChooserDialog);
    // The type is tested while the unique_ptr still owns the panel, so a panel that is no Dialog
    // is destroyed on return. A null panel fails the same test.
    if (dynamic_cast<Dialog*> (panel.get()) == nullptr)
        return;
    // Ownership passes from the Panel pointer to a Dialog pointer; the static_cast relies on the
    // dynamic_cast just above. The dialog then joins the main component's stack, which makes
    // canInsert false until it is closed.
    mainWindow->getMainComponent().showDialog (std::unique_ptr<Dialog> (static_cast<Dialog*> (panel.release())));
}

juce::String GenerateScoreCmd::getName (int subIndex)
{
    // Keep this in the same order as the table in getGeneratorPanelId: both are read with the same
    // sub-index, so sub-index 3 must name the chord generator here and give its panel there.
    static const char* const names[] = { "Show SATB Generator",  "Show Roman Generator",    "Show Chord Generator",
                                         "Show Scale Generator", "Show Interval Generator", "Show Pitch Generator" };
    return subIndex >= 1 && subIndex <= 6 ? juce::String (names[subIndex - 1]) : juce::String();
}

bool GenerateScoreCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    // The sub-index is not looked at, so the generator items are enabled or disabled together.
    return InsertCommandRules::canInsert (window, role);
}

void GenerateScoreCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int subIndex)
{
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->getMainComponent().getEditPanel().showControlPanel (InsertCommandRules::getGeneratorPanelId (subIndex));
}

bool TextBoxCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int role, int)
{
    // Unlike the break and file commands, this one also needs a document, though perform does not
    // use the one it is passed.
    return InsertCommandRules::canInsertIntoDocument (window, document, role);
}

void TextBoxCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->insertTextBox();
}

bool MultipleChoiceCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int role, int)
{
    return InsertCommandRules::canInsertIntoDocument (window, document, role);
}

void MultipleChoiceCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->insertMultipleChoice();
}

bool StreamingVideoCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    return InsertCommandRules::canInsert (window, role);
}

void StreamingVideoCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    // No address is asked for here; the window receives a default-constructed URL.
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->insertStreamingMedia (juce::URL());
}

bool LineBreakCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    return InsertCommandRules::canInsert (window, role);
}

void LineBreakCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->insertLineBreak();
}

bool PageBreakCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    return InsertCommandRules::canInsert (window, role);
}

void PageBreakCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->insertPageBreak();
}

//==============================================================================
namespace InsertCommandRules
{
// Tokens are used exactly as they stand, so extensions are listed without dot or blanks: "png;
// jpg" would give "*.png;*. jpg". An empty list has no tokens and gives an empty pattern.
juce::String makeFilePattern (const juce::String& extensions)
{
    juce::String pattern;
    for (const auto& token : juce::StringArray::fromTokens (extensions, ";", {}))
    {
        // The pattern is empty only before the first token, so separators fall between entries and
        // none leads.
        if (pattern.isNotEmpty())
            pattern << ";";
        pattern << "*." << token;
    }
    return pattern;
}

bool hasFileFactory() { return static_cast<bool> (getPlaybackServices().createElementFromDroppedFile); }
} // namespace InsertCommandRules

namespace
{
// Runs the chooser; the chosen file, or none when it was cancelled.
std::optional<juce::File> chooseInsertFile (Veltrana3& app, const juce::String& title, const char* extensions)
{
    return app.browseForFileToOpen (title, juce::File(), InsertCommandRules::makeFilePattern (extensions));
}
} // namespace

bool ChooseImageFileCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    return InsertCommandRules::hasFileFactory() && InsertCommandRules::canInsert (window, role);
}

void ChooseImageFileCmd::perform (Veltrana3& app, MainWindowBase* window, Document*, int)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    // Checked before the chooser opens, so the user is not asked for a file that no window could
    // take.
    if (mainWindow == nullptr)
        return;
    if (const auto file = chooseInsertFile (app, "Choose Image File", imageFileExtensions))
        mainWindow->insertImageFile (*file);
}

bool ChooseAudioFileCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int)
{
    return InsertCommandRules::hasFileFactory() && InsertCommandRules::canInsert (window, role);
}

void ChooseAudioFileCmd::perform (Veltrana3& app, MainWindowBase* window, Document*, int)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr)
        return;
    if (const auto file = chooseInsertFile (app, "Choose Audio File", audioFileExtensions))
        mainWindow->insertAudioFile (*file);
}

namespace Commands
{
// Appends to the list and leaves earlier entries alone, without looking for duplicate ids. Each
// maker captures nothing and builds a new command object whenever it is called.
void addInsertCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers)
{
    makers.emplace_back (chooseScore, [] { return std::make_unique<ChooseScoreCmd>(); });
    makers.emplace_back (generateScore, [] { return std::make_unique<GenerateScoreCmd>(); });
    makers.emplace_back (insertTextBox, [] { return std::make_unique<TextBoxCmd>(); });
    makers.emplace_back (insertMultipleChoice, [] { return std::make_unique<MultipleChoiceCmd>(); });
    makers.emplace_back (chooseImageFile, [] { return std::make_unique<ChooseImageFileCmd>(); });
    makers.emplace_back (chooseAudioFile, [] { return std::make_unique<ChooseAudioFileCmd>(); });
    makers.emplace_back (insertStreamingVideo, [] { return std::make_unique<StreamingVideoCmd>(); });
    makers.emplace_back (insertLineBreak, [] { return std::make_unique<LineBreakCmd>(); });
    makers.emplace_back (insertPageBreak, [] { return std::make_unique<PageBreakCmd>(); });
}
} // namespace Commands
