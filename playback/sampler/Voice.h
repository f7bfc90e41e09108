#pragma once

#include "playback/sampler/Region.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace sampler
{

// The amplitude envelope: delay, attack, hold, decay, sustain and release segments.
class EG
{
public:
    enum Segment { inDelay, inAttack, inHold, inDecay, inSustain, inRelease, finished };

    explicit EG (bool exponentialDecay = true) : exponentialDecay (exponentialDecay) {}

    void begin (const EnvelopeParameters& parameters, float velocity, double sampleRate,
                const EnvelopeParameters* velocityTracking);
    void release();
    void releaseFast();
    void advanceSegment();

    Segment getSegment() const { return segment; }
    bool isDone() const { return segment == finished; }
    bool isReleasing() const { return segment == inRelease; }

    // The state the voice's frame loop keeps in locals.
    float level = 0.0f;
    float slope = 0.0f;
    int samplesUntilNextSegment = 0;
    bool segmentIsExponential = false;

private:
    void enterDelay();
    void enterAttack();
    void enterHold();
    void enterDecay();
    void enterSustain();
    void enterRelease();
    int samplesFor (double seconds) const;

    Segment segment = finished;
    EnvelopeParameters parameters;
    double sampleRate = 0.0;
    bool exponentialDecay = true;
};

// Plays one region: resampling by linear interpolation, gain, pan, envelope and loop.
class Voice : public juce::SynthesiserVoice
{
public:
    Voice() : ampeg (true) {}

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int value) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startFrame, int frames) override;
    using juce::SynthesiserVoice::renderNextBlock;

    void assignRegion (const Region* next) { region = next; }
    // Whether a region can sound at all: it has sample frames at a rate, and its first frame
    // lies before the last one it plays. A region that cannot is never given a voice.
    static bool canSound (const Region& region);
    void chokeByGroup() { ampeg.releaseFast(); }
    void releaseQuickly() { ampeg.releaseFast(); }
    int64_t exclusiveOffBy() const { return region != nullptr ? region->off_by : 0; }
    bool isOneShot() const { return region != nullptr && region->loop_mode == Region::one_shot; }
    bool isHeldNote() const { return region != nullptr && region->trigger != Region::release; }

    const Region* getRegion() const { return region; }
    const EG& getEnvelope() const { return ampeg; }
    double getPitchRatio() const { return pitchRatio; }
    float getNoteGainLeft() const { return noteGainLeft; }
    float getNoteGainRight() const { return noteGainRight; }

private:
    void silence();
    void updatePitchStep();

    const Region* region = nullptr;
    int currentNote = -1;
    int pitchWheel = 8192;
    double pitchRatio = 0.0;
    float noteGainLeft = 0.0f, noteGainRight = 0.0f;
    double sourcePosition = 0.0;
    EG ampeg;
    int64_t sampleEnd = 0;
    int64_t loopStart = 0, loopEnd = 0;
};

} // namespace sampler
