#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

class DocumentManager;
class DocumentView;
class IconSource;
class MusicSymbolButton;
class PanelFactories;
class TextResources;

// What the text, multiple-choice, page set-up and image inspectors reach of the application:
// the document manager (active document, view and element), the icons of their buttons, the
// text fonts of the music-symbol palette and whether the signed-in user is a student. Any
// pointer may be null (tests, tools): without icons the buttons show none, without fonts the
// palette draws nothing, without a student test nobody counts as a student.
struct ElementPanelHost
{
    DocumentManager* manager = nullptr;
    IconSource* icons = nullptr;
    const TextResources* fonts = nullptr;
    std::function<bool()> isStudentUser;

    bool isStudent() const { return isStudentUser != nullptr && isStudentUser(); }
    // The undo manager of the active document; null without one.
    juce::UndoManager* getActiveUndoManager() const;
    // The undo manager of the active document view's document; null without such a view.
    juce::UndoManager* getActiveViewUndoManager() const;
    // The active view as the layout's document view; null when there is none.
    DocumentView* getActiveDocumentView() const;
};

// Registers the factories of "TextControls", "MultipleChoiceControls", "PageSetupControls"
// and "ImageControls"; each panel is made with the host the function gives at that time.
void registerElementPanels (PanelFactories& factories, std::function<ElementPanelHost()> host);

// One edit of an inspector: under the layout lock, as one step of the undo manager (which
// may be null: no undo). While it runs the inspector's flag is set, so the inspector can
// ignore the notifications of its own write (undo and redo notify it as usual).
class PanelEdit
{
public:
    PanelEdit (juce::UndoManager* undoManager, bool& ownWriteFlag);
    ~PanelEdit();

    PanelEdit (const PanelEdit&) = delete;
    PanelEdit& operator= (const PanelEdit&) = delete;

private:
    struct Lock;
    std::unique_ptr<Lock> lock;
    bool& flag;
    bool previous;
};

// A stored number of an element; a value that is no finite number (text or damage in a
// file) reads as the fallback, as an absent one does.
double readPanelNumber (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);

// Types the button's character (code point and font index) at the caret of the active
// document view, under the layout lock, as typing would; nothing without such a view.
// True when it went in.
bool typeMusicSymbolAtCaret (const ElementPanelHost& host, const MusicSymbolButton& button);
