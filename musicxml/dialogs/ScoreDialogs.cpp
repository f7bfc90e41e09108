/*
 * Connects two dialogs to the application: each factory fills in the dialog's services when a
 * panel is built, so the settings folder is the one known at that moment. The dialogs are handed
 * only a folder and a callback, and without globals the folder stays an empty juce::File.
 */
#include "musicxml/dialogs/ScoreDialogs.h"

#include "app/Globals.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "document/DocumentManager.h"
#include "music/Music.h"
#include "musicxml/dialogs/MusicXmlDialog.h"
#include "musicxml/dialogs/ScoreChooserDialog.h"

void registerScoreDialogs (PanelFactories& factories)
{
    factories.setPanel (panelIds::scoreChooserDialog, []
    {
        ScoreChooserDialog::Services services;
        if (auto* globals = getGlobals())
            services.settingsFolder = globals->getSettingsFolder();
        // Owns the music during the call, so it is destroyed here when there is no main window.
        services.insert = [] (std::unique_ptr<menc::Music> music)
        {
            // A window that shows no document view that takes a score drops it.
            if (auto* window = getDocumentManager().getMainWindow())
                window->insertScore (std::move (music));
        };
        return std::make_unique<ScoreChooserDialog> (std::move (services));
    });
    factories.setPanel (panelIds::musicXmlDialog, []
    {
        MusicXmlDialog::Services services;
        if (auto* globals = getGlobals())
            services.settingsFolder = globals->getSettingsFolder();
        services.chooseFile = [] (const juce::String& title, const juce::String& pattern) -> std::optional<juce::File>
        {
            if (auto* app = getApp())
                return app->browseForFileToOpen (title, juce::File(), pattern);
            return std::nullopt;
        };
        return std::make_unique<MusicXmlDialog> (std::move (services));
    });
}

bool importIntoDialog (Dialog& dialog, const juce::File& file)
{
    // The cast gives null for any other kind of dialog, and importFile is then not reached.
    auto* import = dynamic_cast<MusicXmlDialog*> (&dialog);
    return import != nullptr && import->importFile (file);
}
