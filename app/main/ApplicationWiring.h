#pragma once

#include "app/Globals.h"
#include "app/Veltrana3.h"
#include "legacy/Vl2Import.h"

#include <memory>

// What the application makes through the subsystems above the shell: the cloud client, the
// playback manager, the document views, the registered panels and dialogs, the media
// players and the element factory of dropped files. The entry point calls it once before
// the application object starts; so do the tests that start the application as it does.
void wireApplication();

// The application with the import of previous-generation documents, which converts over
// the engraving context of Globals once that exists.
class Veltrana3WithImport : public Veltrana3
{
public:
    explicit Veltrana3WithImport (std::unique_ptr<StartupSteps> steps = std::make_unique<StartupSteps>())
        : Veltrana3 (std::move (steps))
    {
        getDocumentManager().setPreviousGenerationImport (&import);
    }
    ~Veltrana3WithImport() override { getDocumentManager().setPreviousGenerationImport (nullptr); }

private:
    Vl2DocumentImport import { [] { auto* globals = getGlobals(); return globals != nullptr ? &globals->fontSet : nullptr; } };
};
