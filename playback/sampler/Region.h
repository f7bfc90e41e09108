#pragma once

#include <cstdint>

namespace sampler
{

class Sample;

// Seven envelope values: times in seconds, start and sustain in percent.
struct EnvelopeParameters
{
    float delay = 0.0f;
    float start = 0.0f;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.0f;
    float sustain = 100.0f;
    float release = 0.0f;

    void clear() { *this = EnvelopeParameters {}; sustain = 0.0f; }
};

// One key and velocity range of an instrument mapped to a sample with its playback settings.
struct Region
{
    enum Trigger : int32_t { attack = 0, release = 1, first = 2, legato = 3 };
    enum LoopMode : int32_t { sample_loop = 0, no_loop = 1, one_shot = 2, loop_continuous = 3, loop_sustain = 4 };

    Sample* sample = nullptr;
    int32_t lokey = 0, hikey = 127;
    int32_t lovel = 0, hivel = 127;
    Trigger trigger = attack;
    int32_t group = 0;
    int64_t off_by = 0;
    int64_t offset = 0;
    int64_t end = 0;
    bool negative_end = false;
    LoopMode loop_mode = sample_loop;
    int64_t loop_start = 0, loop_end = 0;
    int32_t transpose = 0;
    int32_t tune = 0;
    int32_t pitch_keycenter = 60;
    int32_t pitch_keytrack = 100;
    int32_t bend_up = 200, bend_down = -200;
    float volume = 0.0f;
    float pan = 0.0f;
    float amp_veltrack = 100.0f;
    EnvelopeParameters ampeg;
    EnvelopeParameters ampeg_veltrack = zeroEnvelope();

    void setDefaults() { *this = Region {}; }
    bool accepts (int note, int velocity, Trigger givenTrigger) const;

    // The starting points of a preset zone and of an instrument zone of an SF2 bank, the
    // conversion of its units and the addition of a preset zone's relative values.
    void resetForSF2Preset();
    void resetForSF2Instrument();
    void addSF2Offsets (const Region& presetZone);
    void convertSf2Units();

private:
    static EnvelopeParameters zeroEnvelope() { EnvelopeParameters e; e.clear(); return e; }
};

} // namespace sampler
