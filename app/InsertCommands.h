#pragma once

#include "app/Commands.h"

// The Insert menu's commands: content at the caret of the front document view. They are
// authoring commands (signed-out use, teachers, developers), active only while no dialog is
// open in the main window and the caret lies in the document's top-level buffer.

namespace InsertCommandRules
{
// No dialog open, insertion at the caret possible and an authoring role.
bool canInsert (MainWindowBase* window, int role);
// The same and a document present.
bool canInsertIntoDocument (MainWindowBase* window, Document* document, int role);
// The generator panel that the generator item of the sub-index shows ("SATBGeneratorControls"
// for 1 to "PitchGeneratorControls" for 6); the empty identifier for any other sub-index.
juce::String getGeneratorPanelId (int subIndex);
// The file chooser's pattern of a semicolon list of extensions: "png;jpg" gives
// "*.png;*.jpg".
juce::String makeFilePattern (const juce::String& extensions);
// Whether playback's element factory of picture and sound files is registered.
bool hasFileFactory();
} // namespace InsertCommandRules

struct ChooseScoreCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Choose Score..."; }
    // Also needs a score chooser registered with the panel factories.
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct GenerateScoreCmd : Commands::AppCommandBase
{
    juce::String getName (int subIndex) override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int subIndex) override;
};

struct TextBoxCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Add Text Box"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct MultipleChoiceCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Add Multiple Choice"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

// "Add Image..." and "Add Audio File...": a file chooser ("Choose Image File" for
// "*.png;*.jpg;*.gif", "Choose Audio File" for "*.wav;*.aiff;*.aif;*.flac"), then the main
// window inserts the chosen file; cancelling inserts nothing. They also need the element
// factory of playback.
struct ChooseImageFileCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Add Image..."; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3& app, MainWindowBase* window, Document*, int) override;
};

struct ChooseAudioFileCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Add Audio File..."; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3& app, MainWindowBase* window, Document*, int) override;
};

struct StreamingVideoCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Add Streaming Video"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct LineBreakCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Insert Line Break"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct PageBreakCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Insert Page Break"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

namespace Commands
{
void addInsertCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers);
} // namespace Commands
