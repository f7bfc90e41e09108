#include "app/Veltrana3.h"
#include "cloud/NetworkManager.h"

// The subsystems above the application shell that it creates through its factories.
static const bool cloudClientRegistered = []
{
    getApplicationFactories().makeNetworkManager = [] { return std::make_unique<NetworkManager> (NetworkManager::makeApplicationServices()); };
    return true;
}();

START_JUCE_APPLICATION (Veltrana3)
