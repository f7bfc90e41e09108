/*
 * Turns one sample region into sound for one note, using a resampling loop shaped by a segmented
 * envelope. startNote settles the region, pitch step, gains, envelope and loop bounds;
 * renderNextBlock then mixes frames into the output until the sample or the envelope ends. The
 * envelope is a state machine whose enter methods pass straight on when their segment has no
 * frames, and the render loop calls advanceSegment when its countdown runs out. A null region
 * marks a voice with nothing to play, and silence is what sets it.
 */
#include "playback/sampler/Voice.h"

#include "playback/sampler/Sound.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sampler
{

// ---------------------------------------------------------------------------------------
// EG

void EG::begin (const EnvelopeParameters& p, float velocity, double rate, const EnvelopeParameters* tracking)
{
    parameters = p;
    // Tracking is scaled by velocity: at 0.5, a tracked attack of 0.2 s adds 0.1 s. The sums go
    // into this envelope's copy, so the region's values stay as they are.
    if (tracking != nullptr)
    {
        parameters.delay += velocity * tracking->delay;
        parameters.attack += velocity * tracking->attack;
        parameters.hold += velocity * tracking->hold;
        parameters.decay += velocity * tracking->decay;
        parameters.sustain += velocity * tracking->sustain;
        parameters.release += velocity * tracking->release;
    }
    parameters.sustain = std::clamp (parameters.sustain, 0.0f, 100.0f);
    // The enter methods turn seconds into frames with this rate, so it is set before the first one
    // runs.
    sampleRate = rate;
    enterDelay();
}

int EG::samplesFor (double seconds) const
{
    // A segment shorter than one frame has no frames; one longer than the counter holds is
    // as long as it can be.
    const double frames = seconds * sampleRate;
    // The negated test also sends NaN to zero frames.
    if (! (frames >= 1.0))
        return 0;
    return (int) std::min (frames, (double) std::numeric_limits<int>::max());
}

void EG::enterDelay()
{
    const int frames = parameters.delay > 0.0f ? samplesFor (parameters.delay) : 0;
    if (frames <= 0)
        return enterAttack();
    segment = inDelay;
    level = 0.0f;
    slope = 0.0f;
    segmentIsExponential = false;
    samplesUntilNextSegment = frames;
}

void EG::enterAttack()
{
    const int frames = parameters.attack > 0.0f ? samplesFor (parameters.attack) : 0;
    if (frames <= 0)
        return enterHold();
    segment = inAttack;
    level = std::clamp (parameters.start / 100.0f, 0.0f, 1.0f);
    // The ramp ends at full level whatever level it starts from.
    slope = (1.0f - level) / (float) frames;
    segmentIsExponential = false;
    samplesUntilNextSegment = frames;
}

void EG::enterHold()
{
    const int frames = parameters.hold > 0.0f ? samplesFor (parameters.hold) : 0;
    // Set before the length test, because with no hold, no decay and no sustain the release starts
    // straight from this level.
    level = 1.0f;
    if (frames <= 0)
        return enterDecay();
    segment = inHold;
    slope = 0.0f;
    segmentIsExponential = false;
    samplesUntilNextSegment = frames;
}

void EG::enterDecay()
{
    int frames = parameters.decay > 0.0f ? samplesFor (parameters.decay) : 0;
    if (frames <= 0)
        return enterSustain();
    segment = inDecay;
    level = 1.0f;
    const float sustainLevel = parameters.sustain / 100.0f;
    if (exponentialDecay)
    {
        // One multiplication by exp (k) a frame brings full level down to exp (-9.226), about
        // 0.0001, over the whole decay time.
        const double k = -9.226 / frames;
        slope = (float) std::exp (k);
        segmentIsExponential = true;
        if (sustainLevel > 0.0f)
        {
            // The sustain level is met on the way down: at 50 percent and 44100 frames, ln 0.5 / k
            // is about 3313 frames. At 100 percent the result is 0 and the segment is skipped.
            const double toSustain = std::log (sustainLevel / level) / k;
            frames = (int) std::min (toSustain, (double) std::numeric_limits<int>::max());
            if (frames <= 0)
                return enterSustain();
        }
    }
    else
    {
        slope = (sustainLevel - 1.0f) / (float) frames;
        segmentIsExponential = false;
    }
    samplesUntilNextSegment = frames;
}

void EG::enterSustain()
{
    if (parameters.sustain <= 0.0f)
        return enterRelease();
    segment = inSustain;
    level = parameters.sustain / 100.0f;
    slope = 0.0f;
    segmentIsExponential = false;
    samplesUntilNextSegment = std::numeric_limits<int>::max();
}

// Fades from whatever level has been reached, as level is not touched here. A release of zero or
// less becomes 0.01 s, which is 441 frames at 44100 Hz.
void EG::enterRelease()
{
    const int frames = samplesFor (parameters.release > 0.0f ? (double) parameters.release : 0.01);
    if (frames <= 0)
    {
        segment = finished;
        level = 0.0f;
        return;
    }
    segment = inRelease;
    slope = (float) std::exp (-9.226 / frames);
    segmentIsExponential = true;
    samplesUntilNextSegment = frames;
}

void EG::release()
{
    enterRelease();
}

// Fades in a straight line within 0.01 s, whatever the region's release time: from level 0.5 at
// 44100 Hz the step is -0.5 / 441 a frame.
void EG::releaseFast()
{
    const int frames = samplesFor (0.01);
    if (frames <= 0)
    {
        segment = finished;
        level = 0.0f;
        return;
    }
    segment = inRelease;
    slope = -level / (float) frames;
    segmentIsExponential = false;
    samplesUntilNextSegment = frames;
}

void EG::advanceSegment()
{
    switch (segment)
    {
        case inDelay: enterAttack(); break;
        case inAttack: enterHold(); break;
        case inHold: enterDecay(); break;
        case inDecay: enterSustain(); break;
        // Sustain has no length of its own, so a countdown that runs out is simply refilled.
        case inSustain: samplesUntilNextSegment = std::numeric_limits<int>::max(); break;
        case inRelease:
        case finished: segment = finished; level = 0.0f; break;
    }
}

// ---------------------------------------------------------------------------------------
// Voice

bool Voice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<Sound*> (sound) != nullptr;
}

// clearCurrentNote tells the synthesiser that the voice is free, and the null region makes
// renderNextBlock return at once. The envelope keeps its state until begin sets it anew.
void Voice::silence()
{
    region = nullptr;
    currentNote = -1;
    clearCurrentNote();
}

namespace
{
// The frame after the last one a region plays of its sample (whose buffer it has).
int64_t playedEnd (const Region& region)
{
    const Sample& sample = *region.sample;
    int64_t end = std::min (sample.getLength(), (int64_t) sample.getBuffer()->getNumSamples());
    // region.end is the last frame played, so 499 gives 500 here; 0 sets no limit.
    if (region.end > 0 && region.end < end)
        end = region.end + 1;
    return end;
}
} // namespace

// The null tests must come first, because playedEnd dereferences the sample and its buffer.
bool Voice::canSound (const Region& r)
{
    return r.sample != nullptr && r.sample->getBuffer() != nullptr && ! r.negative_end && r.sample->getSampleRate() > 0.0
        && r.offset >= 0 && r.offset < playedEnd (r);
}

void Voice::startNote (int note, float velocity, juce::SynthesiserSound* soundToPlay, int wheel)
{
    auto* sound = dynamic_cast<Sound*> (soundToPlay);
    if (sound == nullptr)
        return silence();
    const int v = std::clamp ((int) (velocity * 127.0f), 0, 127);
    // A region handed over by assignRegion beforehand is kept; the lookup serves only a voice
    // without one.
    if (region == nullptr)
        region = sound->findRegion (note, v, Region::attack);
    if (region == nullptr || region->sample == nullptr || region->sample->getBuffer() == nullptr
        || region->negative_end)
        return silence();
    const Sample& sample = *region->sample;
    if (! (getSampleRate() > 0.0) || ! (sample.getSampleRate() > 0.0))
        return silence();

    currentNote = note;
    pitchWheel = wheel;
    // Reads the region, note and wheel and divides by the output rate, so it has to follow the
    // tests and assignments above.
    updatePitchStep();

    // Gain: velocity 0 (a note that was never struck) is silent unless velocity is not tracked.
    double dB = (double) region->volume - 1.0;
    bool silent = false;
    if (region->amp_veltrack != 0.0f)
    {
        // 16129 is 127 squared, so full velocity changes nothing. At v = 64 with 100 percent
        // tracking the term is about -11.9 dB.
        if (v <= 0)
            silent = true;
        else
            dB += region->amp_veltrack / 100.0 * (-20.0 * std::log10 (16129.0 / ((double) v * v)));
    }
    // A level of -100 dB or less, or NaN, becomes exactly zero; the cap at 48 dB limits the factor
    // to about 251.
    const float gain = (silent || ! (dB > -100.0)) ? 0.0f : (float) std::pow (10.0, std::min (dB, 48.0) / 20.0);
    // Pan -100..100 becomes 0..1, and the square roots keep the summed power constant: the centre
    // gives each side about 0.707.
    const float p = std::clamp ((region->pan + 100.0f) / 200.0f, 0.0f, 1.0f);
    noteGainLeft = gain * std::sqrt (1.0f - p);
    noteGainRight = gain * std::sqrt (p);

    ampeg.begin (region->ampeg, velocity, getSampleRate(), &region->ampeg_veltrack);

    sampleEnd = playedEnd (*region);
    sourcePosition = (double) region->offset;
    // renderNextBlock reads a frame before it tests the position, so a start outside the played
    // frames has to be refused here.
    if (region->offset < 0 || region->offset >= sampleEnd)
        return silence();

    auto mode = region->loop_mode;
    if (mode == Region::sample_loop)
        mode = sample.getLoopStart() < sample.getLoopEnd() ? Region::loop_continuous : Region::no_loop;
    // Equal bounds are how renderNextBlock recognises that there is no loop.
    loopStart = loopEnd = 0;
    if (mode != Region::no_loop && mode != Region::one_shot)
    {
        // The region's own loop points win over those of the sample.
        if (region->loop_start < region->loop_end)
        {
            loopStart = region->loop_start;
            loopEnd = region->loop_end;
        }
        else
        {
            loopStart = sample.getLoopStart();
            loopEnd = sample.getLoopEnd();
        }
        // A loop that does not lie inside the frames played is not followed.
        if (! (loopStart >= 0 && loopStart < loopEnd && loopEnd < sampleEnd))
            loopStart = loopEnd = 0;
    }
}

void Voice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff || region == nullptr)
        return silence();
    // A one-shot ignores the note off. A release already under way is not restarted, as that would
    // lengthen the fade.
    if (region->loop_mode != Region::one_shot && ! ampeg.isReleasing())
        ampeg.release();
    // Emptying the loop lets playback run on past the loop end while the release fades.
    if (region->loop_mode == Region::loop_sustain)
        loopEnd = loopStart;
}

void Voice::pitchWheelMoved (int value)
{
    if (region == nullptr)
        return;
    pitchWheel = value;
    updatePitchStep();
}

// Works out how many sample frames to move per output frame. A note 12 keys above keycenter at 100
// percent keytrack gives a factor of 2; a 48000 Hz sample on a 44100 Hz output adds a factor of
// about 1.088.
void Voice::updatePitchStep()
{
    const double keycenter = region->pitch_keycenter;
    double p = keycenter + ((double) currentNote + region->transpose + region->tune / 100.0 - keycenter)
                               * region->pitch_keytrack / 100.0;
    // The centre 8192 would map to about 0.00006 instead of 0, so it is left out to keep a resting
    // wheel exactly in tune.
    if (pitchWheel != 8192)
    {
        // Maps 0..16383 to -1..1. Bends are in cents, so a wheel fully up with bend_up 200 adds 2
        // semitones.
        const double w = 2.0 * pitchWheel / 16383.0 - 1.0;
        if (w > 0.0)
            p += region->bend_up * w / 100.0;
        else
            p += region->bend_down * w / -100.0;
    }
    // midiNoteToHz (p) / midiNoteToHz (keycenter), taken as one power of two so that far
    // keys and transposes stay finite.
    const double semitones = std::clamp (p - keycenter, -1200.0, 1200.0);
    const double ratio = region->sample->getSampleRate() * std::pow (2.0, semitones / 12.0) / getSampleRate();
    pitchRatio = std::clamp (ratio, 0.0, 1.0e6);
}

void Voice::renderNextBlock (juce::AudioBuffer<float>& output, int startFrame, int frameCount)
{
    if (region == nullptr)
        return;
    const auto& buffer = *region->sample->getBuffer();
    const float* in0 = buffer.getReadPointer (0);
    const float* in1 = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr;
    float* out0 = output.getWritePointer (0, startFrame);
    float* out1 = output.getNumChannels() > 1 ? output.getWritePointer (1, startFrame) : nullptr;
    const int64_t frames = buffer.getNumSamples();
    const bool looping = loopStart < loopEnd;
    // The frame at loopEnd is played too, so a loop from 100 to 199 is 100 frames long.
    const double loopLength = (double) (loopEnd - loopStart + 1);

    float level = ampeg.level;
    float slope = ampeg.slope;
    int remaining = ampeg.samplesUntilNextSegment;
    bool exponential = ampeg.segmentIsExponential;
    double position = sourcePosition;

    for (int i = 0; i < frameCount; ++i)
    {
        const auto pos = (int64_t) position;
        const float alpha = (float) (position - (double) pos);
        int64_t next = pos + 1;
        if (looping && next > loopEnd)
            next = loopStart;
        // The last frame of the buffer has no successor, so it is blended with itself.
        if (next >= frames)
            next = pos;
        float left = in0[pos] * (1.0f - alpha) + in0[next] * alpha;
        float right = in1 != nullptr ? in1[pos] * (1.0f - alpha) + in1[next] * alpha : left;
        left *= noteGainLeft * level;
        right *= noteGainRight * level;
        if (out1 != nullptr)
        {
            out0[i] += left;
            out1[i] += right;
        }
        else
            out0[i] += (left + right) * 0.5f;

        position += pitchRatio;
        if (looping && position > (double) loopEnd)
        {
            // Keep the fraction, so a short loop keeps its pitch.
            position -= loopLength;
            if (position < (double) loopStart || position > (double) loopEnd)
                position = (double) loopStart;
        }

        level = exponential ? level * slope : level + slope;
        if (--remaining < 0)
        {
            // A linear fade takes one step more than its count, which can leave the level just
            // below zero.
            ampeg.level = std::max (level, 0.0f);
            ampeg.advanceSegment();
            level = ampeg.level;
            slope = ampeg.slope;
            remaining = ampeg.samplesUntilNextSegment;
            exponential = ampeg.segmentIsExponential;
        }
        // Testing after the move keeps the next read below sampleEnd, which playedEnd holds within
        // the buffer.
        if (position >= (double) sampleEnd || ampeg.isDone())
        {
            sourcePosition = position;
            silence();
            return;
        }
    }
    // Written back so that the next block continues from here, and a release between blocks fades
    // from the level reached.
    sourcePosition = position;
    ampeg.level = level;
    ampeg.slope = slope;
    ampeg.samplesUntilNextSegment = remaining;
}

} // namespace sampler
