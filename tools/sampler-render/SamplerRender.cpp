// sampler-render: plays notes on an SFZ or SF2 instrument into a WAV file, or lists the
// instrument's subsounds.
//
//   sampler-render INSTRUMENT NOTES OUT.wav [--subsound N]
//   sampler-render --list INSTRUMENT
//
// NOTES is a comma-separated list of KEY/VELOCITY/SECONDS, played one after another and
// followed by one second of tail. The output is 44100 Hz, 16-bit, stereo, as rendered.
// The instrument's errors and warnings go to standard error. Exit 0 on success, 2 when the
// arguments are wrong or the instrument cannot be read.

#include "playback/sampler/SamplerAudioProcessor.h"
#include "playback/sampler/Synth.h"
#include "playback/sampler/Voice.h"
#include "tools/common/MessageLine.h"

#include <cstdio>
#include <vector>

namespace
{

constexpr double rate = 44100.0;

const char* usage =
    "usage: sampler-render INSTRUMENT NOTES OUT.wav [--subsound N]\n"
    "       sampler-render --list INSTRUMENT\n"
    "\n"
    "Plays NOTES one after another on the sampler's instrument INSTRUMENT (an SFZ or SF2\n"
    "file; --subsound N chooses a preset of a bank) and writes them as a 44.1 kHz WAV file.\n"
    "NOTES: comma-separated KEY/VELOCITY/SECONDS (key 0-127, velocity 1-127, seconds up to 600).\n"
    "--list prints the instrument's presets, one a line.\n"
    "\n"
    "Examples:\n"
    "  sampler-render piano.sfz 60/100/0.5,64/80/0.25,67/127/0.1 chord.wav\n"
    "  sampler-render --list bank.sf2\n"
    "Exits 0 on success, 2 on bad arguments or an instrument that cannot be read (naming\n"
    "the file and the line of an SFZ file).\n";

int fail (const juce::String& message)
{
    std::fprintf (stderr, "sampler-render: %s\n", message.toRawUTF8());
    return 2;
}

struct Note
{
    int key, velocity;
    double seconds;
};

bool parseNotes (const juce::String& text, std::vector<Note>& notes, juce::String& bad)
{
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto parts = juce::StringArray::fromTokens (item.trim(), "/", "");
        bool ok = parts.size() == 3;
        for (int i = 0; ok && i < 3; ++i)
            ok = parts[i].isNotEmpty() && parts[i].containsOnly (i < 2 ? "0123456789" : "0123456789.");
        Note n { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getDoubleValue() };
        if (! ok || parts[0].length() > 3 || parts[1].length() > 3 || n.key > 127 || n.velocity < 1 || n.velocity > 127
            || ! (n.seconds > 0.0) || n.seconds > 600.0)
        {
            bad = item;
            return false;
        }
        notes.push_back (n);
    }
    return ! notes.empty();
}

sampler::Sound::Ptr load (const juce::File& file, const juce::String& name)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto sound = sampler::SamplerAudioProcessor::createSound (file);
    sound->buildRegions();
    sound->loadSampleData (formats, nullptr, nullptr);
    // "NAME:LINE: error: ..." (a bank's messages have no line: line 0); name is the file as
    // given on the command line.
    for (const auto& e : sound->getErrors())
        std::fprintf (stderr, "%s\n", toolcommon::locatedMessage (name, "error: " + e, 0).toRawUTF8());
    for (const auto& w : sound->getWarnings())
        std::fprintf (stderr, "%s\n", toolcommon::locatedMessage (name, "warning: " + w, 0).toRawUTF8());
    return sound;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    if (args.size() == 1 && args[0] == "--help")
    {
        std::fputs (usage, stdout);
        return 0;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args.size() == 2 && args[0] == "--list")
    {
        const auto file = cwd.getChildFile (args[1]);
        if (! file.existsAsFile())
            return fail (args[1] + ": cannot be read");
        auto sound = load (file, args[1]);
        if (! sound->getErrors().isEmpty() && sound->subsoundCount() == 0)
            return fail (args[1] + ": cannot be read");
        for (int i = 0; i < sound->subsoundCount(); ++i)
            std::printf ("%s\n", sound->subsoundLabel (i).toRawUTF8());
        return 0;
    }

    int subsound = -1;
    if (args.size() == 5 && args[3] == "--subsound")
    {
        if (! args[4].containsOnly ("0123456789") || args[4].isEmpty() || args[4].length() > 6)
            return fail ("--subsound wants a number\n" + juce::String (usage));
        subsound = args[4].getIntValue();
        args.removeRange (3, 2);
    }
    if (args.size() != 3 || args[0].startsWith ("-"))
        return fail (juce::String ("wrong arguments\n") + usage);

    std::vector<Note> notes;
    juce::String bad;
    if (! parseNotes (args[1], notes, bad))
        return fail ("NOTES: bad note \"" + bad + "\"\n" + usage);

    const auto file = cwd.getChildFile (args[0]);
    if (! file.existsAsFile())
        return fail (args[0] + ": cannot be read");
    auto sound = load (file, args[0]);
    if (subsound >= 0)
    {
        if (subsound >= sound->subsoundCount())
            return fail (args[0] + ": no subsound " + juce::String (subsound) + " (it has "
                         + juce::String (sound->subsoundCount()) + ")");
        sound->selectSubsound (subsound);
    }
    if (! sound->getErrors().isEmpty() && sound->getNumRegions() == 0)
        return fail (args[0] + ": cannot be read");
    // A sample that did not load (a file that could not be read, a path refused or empty)
    // would leave its notes silent: a failure, not a rendering, and no file is written.
    if (const int unloaded = sound->getUnloadedSampleCount(); unloaded > 0)
        return fail (args[0] + ": " + juce::String (unloaded) + (unloaded == 1 ? " sample cannot" : " samples cannot")
                     + " be loaded; nothing is rendered");

    sampler::Synth synth;
    for (int i = 0; i < sampler::SamplerAudioProcessor::voiceCount; ++i)
        synth.addVoice (new sampler::Voice());
    synth.setCurrentPlaybackSampleRate (rate);
    synth.replaceSound (sound);

    int64_t total = (int64_t) rate;
    for (const auto& n : notes)
        total += (int64_t) (n.seconds * rate);
    juce::AudioBuffer<float> out (2, (int) total);
    out.clear();
    juce::MidiBuffer none;
    int at = 0;
    for (const auto& n : notes)
    {
        synth.noteOn (1, n.key, (float) n.velocity / 127.0f);
        const int frames = (int) (n.seconds * rate);
        synth.renderNextBlock (out, none, at, frames);
        at += frames;
        synth.noteOff (1, n.key, 0.0f, true);
    }
    synth.renderNextBlock (out, none, at, (int) total - at);
    synth.replaceSound (nullptr);

    const auto outFile = cwd.getChildFile (args[2]);
    outFile.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (outFile);
    if (! stream->openedOk())
        return fail (args[2] + ": cannot be written");
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return fail (args[2] + ": cannot be written");
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (out, 0, out.getNumSamples()))
        return fail (args[2] + ": cannot be written");
    return 0;
}
