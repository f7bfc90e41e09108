#pragma once

// Where the application is put together: the layers above the shell (panels, generators,
// playback, cloud, musicxml, legacy) plug into it here, through the shell's registries
// (ApplicationFactories, PlaybackServices, PanelFactories) and the hosts of their panels.
// `main`, the window tests and the tools that start the shell all wire it the same way.

#include "app/Veltrana3.h"
#include "app/ui/LookAndFeels.h"
#include "legacy/Vl2Import.h"

#include <memory>

// Fills every registry and host the application reads: the network and MIDI managers, the
// document view, the transport bar, the media players, the dropped-file factory, and the
// factories of every panel and dialog of the layers above the shell. The generators read
// their user templates from the "Score Templates" folder of the settings folder. Message
// thread only (or before the application starts). A second call is harmless: it fills the
// same registries with the same factories again (a fixture that cleared them gets them
// back); the one-time steps run once. Returns true on the first call, false after.
bool wireApplication();

// The application's default look-and-feel: the application's own, answering the framework's
// typeface cache with the typefaces read ahead at start-up (typefaceReadAhead) where there
// are some, and as the framework does otherwise.
class ApplicationLookAndFeel : public Veltrana3LookAndFeel
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};

// The application as `main` starts it: Veltrana3 with the import of previous-generation
// documents, which converts over the engraving context of Globals once that exists, and with
// ApplicationLookAndFeel as the default look-and-feel while it lives. It does not wire the
// application: call wireApplication() first.
class Veltrana3WithImport : public Veltrana3
{
public:
    explicit Veltrana3WithImport (std::unique_ptr<StartupSteps> steps = std::make_unique<StartupSteps>());
    ~Veltrana3WithImport() override;

private:
    Vl2DocumentImport import;
    // The default look-and-feel while the application object lives.
    ApplicationLookAndFeel lookAndFeel;
};
