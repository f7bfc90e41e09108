/*
 * Matches notes against a region's ranges and turns SF2 amounts into playable settings. The SF2
 * methods form a sequence: a zone starts from one of the two resets, an instrument zone then takes
 * a preset zone's values by addSF2Offsets, and convertSf2Units comes last, because the sums only
 * hold while times are still timecents and sustain is in centibels.
 */
#include "playback/sampler/Region.h"

#include <algorithm>
#include <cmath>

namespace sampler
{

bool Region::accepts (int note, int velocity, Trigger givenTrigger) const
{
    if (note < lokey || note > hikey || velocity < lovel || velocity > hivel)
        return false;
    // An attack region also answers first and legato notes; regions of the other triggers answer
    // just their own.
    return trigger == givenTrigger
        || (trigger == attack && (givenTrigger == first || givenTrigger == legato));
}

void Region::resetForSF2Preset()
{
    // What addSF2Offsets sums must start at zero, unlike the defaults of 100.
    setDefaults();
    pitch_keytrack = 0;
    amp_veltrack = 0.0f;
    ampeg.sustain = 0.0f;
}

void Region::resetForSF2Instrument()
{
    setDefaults();
    pitch_keycenter = -1;
    loop_mode = no_loop;
    // -12000 timecents are 2^-10 s, which convertSf2Units turns to 0.
    ampeg.delay = ampeg.attack = ampeg.hold = ampeg.decay = ampeg.release = -12000.0f;
    ampeg.sustain = 0.0f;
}

void Region::addSF2Offsets (const Region& p)
{
    offset += p.offset;
    end += p.end;
    loop_start += p.loop_start;
    loop_end += p.loop_end;
    transpose += p.transpose;
    tune += p.tune;
    pitch_keytrack += p.pitch_keytrack;
    volume += p.volume;
    pan += p.pan;
    ampeg.delay += p.ampeg.delay;
    ampeg.attack += p.ampeg.attack;
    ampeg.hold += p.ampeg.hold;
    ampeg.decay += p.ampeg.decay;
    ampeg.sustain += p.ampeg.sustain;
    ampeg.release += p.ampeg.release;
}

namespace
{
float timecentsToSeconds (float value)
{
    // Sixteen-bit amounts, summed over a preset and an instrument zone, stay within
    // +-65536 timecents; beyond that the value is no time a note can use.
    const double t = std::clamp (std::trunc ((double) value), -65536.0, 65536.0);
    return (float) std::pow (2.0, t / 1200.0);
}
} // namespace

void Region::convertSf2Units()
{
    ampeg.delay = timecentsToSeconds (ampeg.delay);
    ampeg.attack = timecentsToSeconds (ampeg.attack);
    ampeg.hold = timecentsToSeconds (ampeg.hold);
    ampeg.decay = timecentsToSeconds (ampeg.decay);
    ampeg.release = timecentsToSeconds (ampeg.release);

    float centibels = std::max (ampeg.sustain, 0.0f);
    const float dB = -centibels / 10.0f;
    // 200 centibels give -20 dB, so 10 percent; 1000 or more give 0.
    ampeg.sustain = dB > -100.0f ? 100.0f * (float) std::pow (10.0, dB * 0.05) : 0.0f;

    for (float* time : { &ampeg.delay, &ampeg.attack, &ampeg.hold, &ampeg.decay, &ampeg.release })
        if (*time < 0.01f)
            *time = 0.0f;
    pan = std::clamp (pan, -100.0f, 100.0f);
}

} // namespace sampler
