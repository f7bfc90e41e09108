#include "app/Veltrana3.h"

#include "app/MainWindow.h"

Veltrana3::Veltrana3() = default;
Veltrana3::~Veltrana3() = default;

const juce::String Veltrana3::getApplicationName()
{
    return "Veltrana";
}

const juce::String Veltrana3::getApplicationVersion()
{
    return VELTRANA_VERSION;
}

void Veltrana3::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow>();
}

void Veltrana3::shutdown()
{
    mainWindow = nullptr;
}

void Veltrana3::systemRequestedQuit()
{
    quit();
}
