#include "app/Globals.h"
#include "app/Veltrana3.h"
#include "cloud/NetworkManager.h"
#include "legacy/Vl2Import.h"

// The subsystems above the application shell that it creates through its factories.
static const bool cloudClientRegistered = []
{
    getApplicationFactories().makeNetworkManager = [] { return std::make_unique<NetworkManager> (NetworkManager::makeApplicationServices()); };
    return true;
}();

// The application with the import of previous-generation documents, which converts over
// the engraving context of Globals once that exists.
class Veltrana3WithImport : public Veltrana3
{
public:
    Veltrana3WithImport() { getDocumentManager().setPreviousGenerationImport (&import); }
    ~Veltrana3WithImport() override { getDocumentManager().setPreviousGenerationImport (nullptr); }

private:
    Vl2DocumentImport import { [] { auto* globals = getGlobals(); return globals != nullptr ? &globals->fontSet : nullptr; } };
};

START_JUCE_APPLICATION (Veltrana3WithImport)
