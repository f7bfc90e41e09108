/*
 * Provides a JUCE audio backend with fixed properties: two outputs, no inputs, 44100 Hz and blocks
 * of 512 samples. The device type creates a device by its output name, and the device then records
 * being opened, started, stopped and closed. It tells the callback when playback starts and stops
 * but never asks it for audio blocks.
 */
#pragma once

// The audio device is outside the program: tests replace it by a device type that lists the
// given output names and opens a device only for the name "Speakers" (which is also its
// default). The device calls nothing back on its own; a test drives playback itself.

#include <juce_audio_devices/juce_audio_devices.h>

namespace testaudio
{
class TestDevice : public juce::AudioIODevice
{
public:
    explicit TestDevice (const juce::String& name) : juce::AudioIODevice (name, "Test") {}
    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    // Keeps only the output channel set; the requested inputs, rate and buffer size give way to
    // the fixed ones. The empty string is JUCE's sign for success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        active = outputs;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override
    {
        // The callback hears of the start before it is stored, so on a stopped device isPlaying is
        // still false during that call. A null callback leaves the device not playing.
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        started = callback;
    }
    void stop() override
    {
        if (started != nullptr)
            started->audioDeviceStopped();
        started = nullptr;
    }
    bool isPlaying() override { return started != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 16; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger active;
    bool opened = false;
    // Not owned; it must stay alive until stop, which still calls it.
    juce::AudioIODeviceCallback* started = nullptr;
};

class TestDeviceType : public juce::AudioIODeviceType
{
public:
    explicit TestDeviceType (juce::StringArray outputNames) : juce::AudioIODeviceType ("Test"), names (std::move (outputNames)) {}
    // The outputs listed from now on.
    void setNames (juce::StringArray outputNames) { names = std::move (outputNames); }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : names; }
    // indexOf gives -1 when the name is missing, which becomes 0, the first entry.
    int getDefaultDeviceIndex (bool) const override { return std::max (0, names.indexOf ("Speakers")); }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && ! asInput ? names.indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // The caller owns the new device. Any other name yields null, even a listed one, so a test
        // can choose an output that is present but cannot be created.
        return outputName == "Speakers" ? new TestDevice (outputName) : nullptr;
    }

private:
    juce::StringArray names;
};

} // namespace testaudio
