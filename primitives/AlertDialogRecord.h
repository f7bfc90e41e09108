#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace juce
{
class Component;
}

// The request for an alert dialog: title, message, one to three button texts, the size
// and an optional content component that the record owns until a dialog takes it. The
// component type is only declared here, so that code without a display can build and
// pass records around.
struct AlertDialogRecord
{
    struct ComponentDeleter
    {
        void operator() (juce::Component* component) const noexcept;
    };

    // The first button text is always kept; the second and third only when not empty.
    AlertDialogRecord (const juce::String& title, const juce::String& message,
                       const juce::String& button1, const juce::String& button2 = {},
                       const juce::String& button3 = {});

    juce::String title;
    juce::String message;
    std::vector<juce::String> buttons;
    std::int32_t width = 400;
    std::int32_t height = 200;
    std::unique_ptr<juce::Component, ComponentDeleter> content;
    std::int32_t extra = 0;
    // Told the answer when the dialog leaves its modal state; the dialog takes it over.
    std::unique_ptr<juce::ModalComponentManager::Callback> modalCallback;
    // A pressed button disables every button instead of closing the dialog.
    bool keepOpen = false;
};

// The answer an alert dialog gives for the button at position (from 0) of count buttons:
// count - 1 - position, so that the last button answers 0. -1 for a position outside the
// buttons.
int alertDialogAnswer (int position, int count) noexcept;
