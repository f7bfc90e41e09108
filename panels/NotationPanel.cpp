/*
 * Follows the active notation element and offers its selected note to a student as a strip of
 * symbol buttons. activeElementChanged stores the element, asks its score for the edit target and
 * passes that to selectionChanged, which shows or hides the panel. Only the element is kept
 * between events: a click looks up the score and the note again, so it acts on the current target.
 */
#include "panels/NotationPanel.h"

#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "document/LayoutLock.h"
#include "document/ScoreSettingActions.h"
#include "document/Vl2NotationFlow.h"
#include "panels/MusicControls.h"

NotationPanel::NotationPanel (juce::Component* owner, DocumentManager& manager)
    : ContextualPanel (panelIds::notationPanel, owner), ActiveDocumentElementListener (manager),
      palette (6, 32, false, getNotationSymbolFonts())
{
    palette.setSymbols (getNotationSymbols());
    addAndMakeVisible (palette);
    palette.addButtonListener (this);
    // The size must be set before the panel's own setSize, whose resized call only centres the
    // palette. Six cells of 32 make 192.
    palette.setSize (192, 32);
    setVisible (true);
    setSize (600, 48);
}

void NotationPanel::resized()
{
    palette.setCentrePosition (getWidth() / 2, getHeight() / 2);
}

void NotationPanel::hide()
{
    if (auto* main = dynamic_cast<MainComponent*> (getOwner()))
        main->hideContextualPanel (this);
    else
        setVisible (false);
}

void NotationPanel::selectionChanged (graph::Node* node)
{
    auto* note = node != nullptr ? graph::nodeAs<graph::NoteNode> (node) : nullptr;
    if (note == nullptr)
    {
        hide();
        return;
    }
    if (auto* main = dynamic_cast<MainComponent*> (getOwner()))
        main->showContextualPanel (this);
    else
        setVisible (true);
    // A student's locked note cannot be changed.
    palette.setEnabled (! note->locked);
}

bool NotationPanel::isInterestedIn (const juce::ValueTree& tree, const juce::ValueTree&)
{
    return tree.hasType ("vl2notation");
}

// An element without a score leaves the panel as it was.
void NotationPanel::activeElementChanged (Document*, const juce::ValueTree& tree, const juce::ValueTree&)
{
    element = tree;
    Vl2NotationFlow::Ptr score (scoreOfElement (element));
    if (score == nullptr)
        return;
    graph::Node* target = nullptr;
    {
        ScopedObjectLock object (*score);
        target = score->getEditTargetNode();
    }
    // Only a student edits notes through this panel.
    if (Commands::isStudent())
        selectionChanged (target);
}

void NotationPanel::activeElementDeselected()
{
    // A fresh tree lets go of the deselected element, so that a later click cannot reach its
    // score.
    element = juce::ValueTree ("vl2notation");
    hide();
}

void NotationPanel::buttonClicked (juce::Button* button)
{
    auto* symbol = dynamic_cast<MusicSymbolButton*> (button);
    Vl2NotationFlow::Ptr score (scoreOfElement (element));
    if (symbol == nullptr || score == nullptr || score->documentProxy == nullptr)
        return;

    // Both locks, layout first, stay held from the lookup to the edit, so the note tested is the
    // note changed. The locked flag is tested again here because the palette's enabled state dates
    // from the last selectionChanged.
    ScopedLayoutLock layout;
    ScopedObjectLock object (*score);
    auto* note = score->getEditTargetNote();
    if (note == nullptr || note->locked)
        return; // nothing selected, or a note the student may not change
    if (const int accidental = accidentalOfSymbol (symbol->getCode()); accidental >= 0)
        score->performUndoable (new UndoSetNoteAccidental (score.get(), note, accidental));
    else if (symbol->getCode() == restSymbol)
        score->performUndoable (new UndoRestSymbol (score.get(), note));
}
