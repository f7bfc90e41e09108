#pragma once

class PanelFactories;

// Registers the score chooser ("ScoreChooserDialog") with the application's panel factories:
// it reads the user's catalog from the settings folder and inserts into the main window's
// active document view.
void registerScoreDialogs (PanelFactories& factories);
