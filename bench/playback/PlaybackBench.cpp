// Playback's speed: a 100-measure four-part chorale rendered into MIDI and played offline on
// the piano against real time, and the tempo the playback thread really keeps.

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "playback/MidiPlaybackThread.h"
#include "playback/ScoreToMidi.h"
#include "tools/offline-playback/OfflinePlayback.h"
#include "tools/progression/ProgressionText.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <stdexcept>

namespace
{
const juce::File piano (VELTRANA_RESOURCES_DIR "/G800-A112-Piano1d-2-3f.sfz");

// 100 measures of 4/4 in C major: I IV V I and vi V I I (quarters, then a half and two
// eighths in the soprano) in turn.
std::unique_ptr<menc::Music> chorale()
{
    juce::String s, a, t, b;
    for (int bar = 0; bar < 100; ++bar)
    {
        if (bar % 2 == 0)
        {
            s << "E5 F5 D5 E5 | ";
            a << "G4 A4 B4 G4 | ";
            t << "C4 C4 G3 C4 | ";
            b << "C3 F3 G3 C3 | ";
        }
        else
        {
            s << "C5 B4/8 A4/8 G4/2 | ";
            a << "E4 D4 E4/2 | ";
            t << "A3 G3 G3/2 | ";
            b << "A2 G2 C3/2 | ";
        }
    }
    menc::Score score;
    juce::String error;
    if (! progression::read ("key: C major\nS: " + s + "\nA: " + a + "\nT: " + t + "\nB: " + b + "\n", "chorale", score, error))
        throw std::runtime_error (error.toStdString());
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    if (! music->walk (score, true))
        throw std::runtime_error ("the chorale does not walk");
    return music;
}

// Rendering the chorale's graph into its MIDI sequence.
void BM_ChoraleToMidi (benchmark::State& state)
{
    auto music = chorale();
    for (auto _ : state)
    {
        juce::MidiMessageSequence sequence;
        graph::Node* cursor = music->getTop();
        double length = 0.0;
        renderScoreToMidi (sequence, cursor, length);
        benchmark::DoNotOptimize (sequence.getNumEvents());
    }
}
BENCHMARK (BM_ChoraleToMidi)->Unit (benchmark::kMillisecond);

// The chorale at 88 bpm (about 273 s of music), rendered, ticked and played on the piano in
// virtual time; "realtime" is how many times faster than real time (the target is at least 50).
void BM_ChoraleOfflineOnThePiano (benchmark::State& state)
{
    auto music = chorale();
    sampler::SamplerAudioProcessor processor;
    processor.changeInstrumentFileNow (piano);
    double audioSeconds = 0.0, wallSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::MidiMessageSequence sequence;
        graph::Node* cursor = music->getTop();
        double length = 0.0;
        renderScoreToMidi (sequence, cursor, length);
        const auto result = offline::play (sequence, length, 88.0, processor, {});
        wallSeconds += (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;
        audioSeconds += (double) result.frames / offline::sampleRate;
    }
    state.counters["audio_seconds"] = audioSeconds / (double) state.iterations();
    state.counters["realtime"] = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
}
BENCHMARK (BM_ChoraleOfflineOnThePiano)->Unit (benchmark::kMillisecond)->Iterations (3);

// The running thread for eight beats: "heard_bpm" is the tempo it kept,
// measured from its position against the clock.
struct SilentClient : MidiPlaybackThread::MidiPlaybackClient
{
    void fill (juce::OwnedArray<juce::MidiMessage>&, PlaybackState& state) override { state.eventIndex = 0; }
    void output (const juce::MidiMessage&) override {}
};

void BM_ThreadTempoHeard (benchmark::State& state)
{
    const double tempo = static_cast<double> (state.range (0));
    double heard = 0.0;
    for (auto _ : state)
    {
        SilentClient client;
        MidiPlaybackThread thread (&client, 100, tempo);
        thread.setEnd (1000.0, 0);
        thread.startThread();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        thread.setPaused (false);
        const double waitMs = 8.0 * 60000.0 / tempo;
        juce::Thread::sleep (static_cast<int> (waitMs));
        const double beats = thread.getPosition();
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        thread.stop();
        heard = beats / elapsed * 60000.0;
    }
    state.counters["heard_bpm"] = heard;
}
BENCHMARK (BM_ThreadTempoHeard)->Arg (88)->Arg (208)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
