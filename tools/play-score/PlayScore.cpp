// play-score: plays a score on the sampler as the application does, in virtual time, into a
// WAV file, and lists the MIDI events the score renders to.

#include "music/Music.h"
#include "playback/ScoreToMidi.h"
#include "tools/common/ToolInput.h"
#include "tools/offline-playback/OfflinePlayback.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace
{
// Printed to standard output for --help and appended to argument errors on standard error. Its
// tempo range and default repeat the values in main, so they have to change together.
const char* const usage =
    "usage: play-score INPUT [OUT.wav] [--events] [--tempo BPM] [--instrument FILE]\n"
    "\n"
    "Renders INPUT, a music graph file (\".mgf\") or a progression text (four voice lines\n"
    "S:, A:, T:, B:), into MIDI and plays it through the playback thread's ticks and the\n"
    "sampler in virtual time.\n"
    "  OUT.wav            writes the audio, 44100 Hz 16-bit stereo, until every voice is silent\n"
    "  --events           prints a line per event: beats (three decimals), then on KEY VEL,\n"
    "                     off KEY VEL, spp N, key COUNT major|minor or meter N/D; last length BEATS\n"
    "  --tempo BPM        beats per minute, 40 to 208 (88 when not given)\n"
    "  --instrument FILE  an SFZ or SF2 instrument (the built-in piano when not given)\n"
    "\n"
    "Examples:\n"
    "  play-score cadence.txt --events\n"
    "  play-score cadence.txt cadence.wav --tempo 120\n"
    "Exits 0 on success, 2 on bad arguments or unreadable input (naming the file and line).\n";

// Returns the exit code as well, so that main can print the message and leave in one return
// statement.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "play-score: %s\n", message.toRawUTF8());
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    // Looked for before anything is parsed, so --help wins even beside bad arguments and exits 0.
    if (args.contains ("--help"))
    {
        std::fputs (usage, stdout);
        return 0;
    }

    juce::String input, output, instrument;
    bool events = false;
    double tempo = 88.0;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--events")
            events = true;
        else if (a == "--tempo" || a == "--instrument")
        {
            if (i + 1 >= args.size())
                return fail (a + " wants a value\n" + usage);
            // Moves i past the value, so the loop does not take it for INPUT or OUT.wav.
            const auto value = args[++i];
            if (a == "--instrument")
                instrument = value;
            else
            {
                tempo = value.getDoubleValue();
                // getDoubleValue reads a leading number and ignores what follows, so "120bpm"
                // would pass as 120; the character test refuses it, along with signs and
                // exponents.
                if (! value.containsOnly ("0123456789.") || value.isEmpty() || tempo < 40.0 || tempo > 208.0)
                    return fail ("--tempo wants beats per minute from 40 to 208, not \"" + value + "\"\n" + usage);
            }
        }
        else if (a.startsWith ("-"))
            return fail ("unknown option " + a + "\n" + usage);
        else if (input.isEmpty())
            input = a;
        else if (output.isEmpty())
            output = a;
        else
            return fail (juce::String ("too many arguments\n") + usage);
    }
    if (input.isEmpty())
        return fail (juce::String ("no input given\n") + usage);
    if (output.isEmpty() && ! events)
        return fail (juce::String ("nothing to do: give OUT.wav or --events\n") + usage);

    // Relative names are taken from the working directory; getChildFile leaves absolute paths as
    // they are.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String error;
    auto music = toolcommon::readMusicFile (cwd.getChildFile (input), input, error);
    if (music == nullptr)
        return fail (error);

    juce::MidiMessageSequence sequence;
    double length = 0.0;
    graph::Node* cursor = music->getTop();
    renderScoreToMidi (sequence, cursor, length);
    if (events)
        for (const auto& line : offline::describeSequence (sequence, length))
            std::cout << line << "\n";
    // Listing events alone ends here, before an instrument is looked up, so --events works without
    // one.
    if (output.isEmpty())
        return 0;

    const auto instrumentFile = instrument.isEmpty() ? juce::File (VELTRANA_PIANO_SFZ) : cwd.getChildFile (instrument);
    if (! instrumentFile.existsAsFile())
        return fail ((instrument.isEmpty() ? instrumentFile.getFullPathName() : instrument) + ": cannot be read");
    sampler::SamplerAudioProcessor processor;
    processor.changeInstrumentFileNow (instrumentFile);
    auto* sound = processor.currentSound();
    // Load errors alone do not stop the run: an instrument with errors is accepted as long as it
    // has at least one region. Otherwise the first error is the one shown.
    if (sound == nullptr || (! sound->getErrors().isEmpty() && sound->getNumRegions() == 0))
    {
        const auto first = sound != nullptr ? sound->getErrors()[0] : juce::String ("not an instrument");
        return fail ((instrument.isEmpty() ? instrumentFile.getFullPathName() : instrument) + ": " + first);
    }

    const auto outFile = cwd.getChildFile (output);
    // FileOutputStream opens an existing file at its end, so an old file has to go first or the
    // new audio would be appended to it.
    outFile.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (outFile);
    if (! stream->openedOk())
        return fail (output + ": cannot be written");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), offline::sampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return fail (output + ": cannot be written");
    // The writer owns the stream from here on. The release waits for the null check because a
    // failed createWriterFor leaves the stream with the caller.
    stream.release();
    bool written = true;
    offline::play (sequence, length, tempo, processor, [&] (const juce::AudioBuffer<float>& buffer, int frames)
    {
        // The write stands before && so that later blocks are still written after a failure, while
        // one failure keeps written false.
        written = writer->writeFromAudioSampleBuffer (buffer, 0, frames) && written;
    });
    // Destroying the writer completes the WAV header and closes the file, so it comes before main
    // returns its result.
    writer.reset();
    if (! written)
        return fail (output + ": cannot be written");
    return 0;
}
