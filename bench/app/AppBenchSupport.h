#pragma once

// Helpers of the application benchmarks.

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

// Makes the window manager's names (atoms) on the display, as a window manager would, before
// the framework's window system starts and reads them (DisplayAtoms.cpp).
void internWindowManagerAtoms();

// The framework's GUI, made once and never destroyed: a static initialiser would shut the
// framework down after the framework's own statics (made later, so destroyed earlier) are
// gone, which crashed at exit. The process ends right after the benchmarks.
inline juce::ScopedJuceInitialiser_GUI& appBenchFramework()
{
    static auto* gui = []
    {
        internWindowManagerAtoms();
        return new juce::ScopedJuceInitialiser_GUI();
    }();
    return *gui;
}

// Readies a benchmark of the application's windows: without a display it is skipped (false);
// else the framework's GUI runs and no application object is made by the framework.
inline bool readyWindowBench (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("needs a display");
        return false;
    }
    appBenchFramework();
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}
