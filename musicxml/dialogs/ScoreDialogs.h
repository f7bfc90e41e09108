#pragma once

#include <juce_core/juce_core.h>

class Dialog;
class PanelFactories;

// Registers the score chooser ("ScoreChooserDialog") and the MusicXML import dialog
// ("MusicXmlDialog") with the application's panel factories: they read and write the user's
// library in the settings folder, the chooser inserts into the main window's active document
// view and the import picks its file with the application's file chooser.
void registerScoreDialogs (PanelFactories& factories);

// Reads the file into the dialog when it is the import dialog; false otherwise or when the
// import failed (its alert is then shown).
bool importIntoDialog (Dialog& dialog, const juce::File& file);
