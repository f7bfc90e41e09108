#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace playbacktestenvironment
{
// The manager posts to the message thread and the bar is a component: the tests need a
// message manager. What the framework keeps until shut-down is freed afterwards.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // As a standalone application the framework installs its X error handlers before the
        // first window (a bare Xvfb has no window manager); nothing creates the application.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        juce::MessageManager::getInstance();
    }

    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace playbacktestenvironment
