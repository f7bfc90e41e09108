/*
 * Renders a MIDI sequence to audio in a loop with no real clock, and turns MIDI events into text
 * lines. play calls the playback thread object's tick itself; the messages of a tick collect in
 * Client's block, and the processor then renders as many frames as the tick lasts. Once ticking
 * has ended, the loop goes on in full blocks until the voices fall silent or the tail runs out.
 */
#include "tools/offline-playback/OfflinePlayback.h"

#include "playback/MidiManager.h"

#include <cmath>

namespace offline
{
namespace
{
// The manager's fill over a sequence; output goes into the block being rendered.
struct Client : MidiPlaybackThread::MidiPlaybackClient
{
    // Keeps a reference, so the sequence has to outlive the client.
    explicit Client (const juce::MidiMessageSequence& s) : sequence (s) {}

    void fill (juce::OwnedArray<juce::MidiMessage>& batch, PlaybackState& state) override
    {
        fillFromSequence (sequence, batch, state);
    }

    void output (const juce::MidiMessage& message) override
    {
        // Each message gets sample offset 0, so note timing is as fine as the ticks and no finer.
        block.addEvent (message, 0);
        ++sent;
    }

    const juce::MidiMessageSequence& sequence;
    juce::MidiBuffer block;
    int sent = 0;
};

bool anyVoiceActive (sampler::SamplerAudioProcessor& processor)
{
    auto& synth = processor.getSynth();
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive())
            return true;
    return false;
}

juce::String beats (double value)
{
    return juce::String (value, 3);
}
} // namespace

juce::String describeEvent (const juce::MidiMessage& m)
{
    juce::String text = beats (m.getTimeStamp()) + " ";
    // The flags make a note-on with velocity 0 fail this test and pass the next, so it is listed
    // as an off with velocity 0.
    if (m.isNoteOn (false))
        return text + "on " + juce::String (m.getNoteNumber()) + " " + juce::String (m.getVelocity());
    if (m.isNoteOff (true))
        return text + "off " + juce::String (m.getNoteNumber()) + " " + juce::String (m.getVelocity());
    if (m.isSongPositionPointer())
        return text + "spp " + juce::String (m.getSongPositionPointerMidiBeat());
    // Flats come out as a negative count: E flat major reads "key -3 major".
    if (m.isKeySignatureMetaEvent())
        return text + "key " + juce::String (m.getKeySignatureNumberOfSharpsOrFlats()) + " "
               + (m.isKeySignatureMajorKey() ? "major" : "minor");
    if (m.isTimeSignatureMetaEvent())
    {
        int numerator = 0, denominator = 0;
        m.getTimeSignatureInfo (numerator, denominator);
        return text + "meter " + juce::String (numerator) + "/" + juce::String (denominator);
    }
    return text + "other " + juce::String::toHexString (m.getRawData(), m.getRawDataSize());
}

juce::StringArray describeSequence (const juce::MidiMessageSequence& sequence, double length)
{
    juce::StringArray lines;
    for (int i = 0; i < sequence.getNumEvents(); ++i)
        lines.add (describeEvent (sequence.getEventPointer (i)->message));
    lines.add ("length " + beats (length));
    return lines;
}

Result play (const juce::MidiMessageSequence& sequence, double length, double tempo,
             sampler::SamplerAudioProcessor& processor,
             const std::function<void (const juce::AudioBuffer<float>&, int)>& audio, double tailSeconds)
{
    Result result;
    Client client (sequence);
    MidiPlaybackThread thread (&client, 100, tempo);
    thread.setEnd (length + 0.01, sequence.getNumEvents());
    thread.setPosition (0.0, 0);
    thread.setPaused (false);

    processor.prepareToPlay (sampleRate, maxBlock);
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer none;
    double due = 0.0;   // frames owed to the clock, fractional
    const std::int64_t tail = static_cast<std::int64_t> (tailSeconds * sampleRate);
    std::int64_t afterLastTick = 0;
    bool ticking = true;

    while (true)
    {
        if (ticking)
        {
            const auto next = thread.tick();
            // A tick that returns again takes no time: tick is called once more before any audio
            // is rendered.
            if (next == MidiPlaybackThread::Next::waitUntilWoken)
                ticking = false;
            else if (next == MidiPlaybackThread::Next::again)
                continue;
            else
            {
                ++result.ticks;
                due += thread.tickMilliseconds() * 0.001 * sampleRate;
            }
        }
        if (! ticking)
        {
            // A block still holding messages counts as unfinished, as its notes have not reached a
            // voice yet.
            if (! anyVoiceActive (processor) && client.block.isEmpty())
            {
                result.silentAtEnd = true;
                break;
            }
            if (afterLastTick >= tail)
                break;
            // No tick adds time any more, so each pass owes one full block; this is also what lets
            // afterLastTick reach tail.
            due += maxBlock;
        }

        // The tick's messages go with the first block of its audio.
        juce::MidiBuffer* midi = &client.block;
        while (due >= 1.0)
        {
            // A tick of 15 ms is 661.5 frames: one block of 512, one of 149, and 0.5 stays in due,
            // so the next such tick renders 662. Dropping the fraction would let the audio drift
            // from the ticks.
            const int frames = static_cast<int> (std::min<double> (maxBlock, std::floor (due)));
            buffer.setSize (2, frames, false, false, true);
            buffer.clear();
            processor.processBlock (buffer, *midi);
            // Cleared and then swapped for the empty buffer, so that the tick's messages are not
            // played again in its later blocks.
            midi->clear();
            midi = &none;
            if (audio)
                audio (buffer, frames);
            result.frames += frames;
            if (! ticking)
                afterLastTick += frames;
            due -= frames;
        }
    }
    result.messagesSent = client.sent;
    processor.releaseResources();
    return result;
}
} // namespace offline
