// The audio thread's work must not allocate, free or wait on a lock. This test binary
// replaces malloc, calloc, realloc, free and pthread_mutex_lock; armed on the rendering
// thread, they count what happens there. (A sanitizer build replaces them itself: the
// test is skipped there.)

#include "SamplerFixtures.h"

#include "playback/sampler/SamplerAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRANA_COUNTS_ALLOCATIONS 0
#else
#define VELTRANA_COUNTS_ALLOCATIONS 1
#endif

namespace
{
// Thread-local, so arming the rendering thread leaves other threads uncounted: a loader may
// allocate and lock while a block is measured.
thread_local bool armed = false;
// Constant-initialised, so the replacements below can run before main without meeting an
// unconstructed counter.
std::atomic<int> allocations { 0 }, frees { 0 }, waits { 0 };
} // namespace

#if VELTRANA_COUNTS_ALLOCATIONS
extern "C"
{
// glibc's own entry points. The replacements forward to these, since a call to malloc from inside
// malloc would recurse.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);

void* malloc (size_t n)
{
    if (armed)
        ++allocations;
    return __libc_malloc (n);
}

void* calloc (size_t count, size_t n)
{
    if (armed)
        ++allocations;
    return __libc_calloc (count, n);
}

void* realloc (void* p, size_t n)
{
    if (armed)
        ++allocations;
    return __libc_realloc (p, n);
}

void free (void* p)
{
    // Freeing null does nothing, so it is not counted as work.
    if (armed && p != nullptr)
        ++frees;
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the definition that this binary's own one hides. The static keeps the
    // result, so the lookup is done once.
    static const Lock real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (armed)
    {
        // A lock that is free is taken here and not counted. A failed try counts as a wait, and
        // then the real call blocks as the caller expects.
        if (pthread_mutex_trylock (mutex) == 0)
            return 0;
        ++waits;
    }
    return real (mutex);
}
}
#endif

namespace
{
using namespace sampler;
using namespace samplertest;

struct Counts
{
    int allocations, frees, waits;
};

// Runs f armed on this thread and returns what it did.
template <typename F>
Counts armedRun (F&& f)
{
    // Reset before arming and read after disarming, so the counts cover f alone. Test assertions
    // belong after the run, because building a failure message would itself allocate.
    allocations = frees = waits = 0;
    armed = true;
    f();
    armed = false;
    return { allocations.load(), frees.load(), waits.load() };
}

struct Scratch
{
    // Supplies an unused name, which then becomes a folder. It must be declared before folder,
    // whose initialiser reads it.
    juce::TemporaryFile name;
    juce::File folder = name.getFile();
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
};

// Writes one second of a 441 Hz mono sine as 16-bit WAV. The writer owns the stream, and its
// destruction at the end of the function completes the file before the caller loads it.
void writeSine (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    auto data = sineFrames (441.0, 44100.0, 44100, 0.5f);
    writer->writeFromAudioSampleBuffer (*data, 0, 44100);
}

// The events of one test: 200 notes on (stealing), their notes off (release regions), a
// pitch-wheel sweep and all sound off, a few per block, made before rendering.
std::vector<juce::MidiBuffer> eventBlocks()
{
    std::vector<juce::MidiBuffer> blocks;
    for (int b = 0; b < 20; ++b)
    {
        juce::MidiBuffer m;
        // Keys run on from block to block and wrap at 128: block 12 plays 120 to 127, then 0 and
        // 1. The offsets reach 360, inside a block of 512 frames.
        for (int i = 0; i < 10; ++i)
            m.addEvent (juce::MidiMessage::noteOn (1 + i % 16, (b * 10 + i) % 128, 0.8f), i * 40);
        blocks.push_back (m);
    }
    for (int b = 0; b < 20; ++b)
    {
        juce::MidiBuffer m;
        // The same channel and key formulas as the note-ons, so each note-off matches a note that
        // was started.
        for (int i = 0; i < 10; ++i)
            m.addEvent (juce::MidiMessage::noteOff (1 + i % 16, (b * 10 + i) % 128), i * 40);
        // Sweeps the wheel's full range on channel 1: 0 at b = 0, 8622 at b = 10 and 16383 at b =
        // 19.
        m.addEvent (juce::MidiMessage::pitchWheel (1, b * 16383 / 19), 500);
        blocks.push_back (m);
    }
    for (int ch = 1; ch <= 16; ++ch)
    {
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::allSoundOff (ch), 0);
        blocks.push_back (m);
    }
    return blocks;
}
} // namespace

TEST (RealTime, RenderingAllocatesNothing)
{
    if (! VELTRANA_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizer replaces the allocation functions";
    Scratch s;
    writeSine (s.folder.getChildFile ("sine.wav"));
    // The first region sounds while a key is held and fades over 0.3 s. The second starts on
    // release and is in the group that cuts it off, so the note-offs exercise both starting and
    // stopping voices.
    s.folder.getChildFile ("i.sfz").replaceWithText ("<region> sample=sine.wav ampeg_release=0.3\n"
                                                     "<region> sample=sine.wav trigger=release group=2 off_by=2\n");
    SamplerAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    p.changeInstrumentFileNow (s.folder.getChildFile ("i.sfz"));
    ASSERT_NE (p.currentSound(), nullptr);
    ASSERT_TRUE (p.currentSound()->getErrors().isEmpty());

    juce::AudioBuffer<float> out (2, 512);
    // Renders each block and keeps the highest number of voices seen active after one. It also
    // runs armed, so it must not allocate or make test assertions.
    auto run = [&] (std::vector<juce::MidiBuffer>& blocks, int& mostVoices)
    {
        for (auto& midi : blocks)
        {
            p.processBlock (out, midi);
            int active = 0;
            for (int i = 0; i < p.getSynth().getNumVoices(); ++i)
                active += p.getSynth().getVoice (i)->isVoiceActive() ? 1 : 0;
            mostVoices = std::max (mostVoices, active);
        }
    };
    // An unarmed pass over the same events, so that work done once on first use is not measured.
    // It also shows that the 200 notes fill all 128 voices, which forces stealing.
    auto warmUp = eventBlocks();
    int mostVoices = 0;
    run (warmUp, mostVoices);
    ASSERT_EQ (mostVoices, 128);

    // Built afresh before arming, because processBlock takes its MIDI buffer by non-const
    // reference and may change it.
    auto blocks = eventBlocks();
    mostVoices = 0;
    const auto counts = armedRun ([&] { run (blocks, mostVoices); });
    // Without full polyphony in the measured pass, zero counts would say nothing about voice
    // stealing.
    EXPECT_EQ (mostVoices, 128);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.waits, 0);
}

TEST (RealTime, ReplacingASoundingInstrumentFreesNothingOnTheAudioThread)
{
    if (! VELTRANA_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizer replaces the allocation functions";
    Scratch s;
    writeSine (s.folder.getChildFile ("sine.wav"));
    // The loop of 10,000 frames holds 100 whole periods of the sine, so the chord keeps sounding
    // for as long as the load takes.
    s.folder.getChildFile ("i.sfz").replaceWithText ("<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 loop_end=9999\n");
    SamplerAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    p.changeInstrumentFileNow (s.folder.getChildFile ("i.sfz"));

    juce::AudioBuffer<float> out (2, 256);
    juce::MidiBuffer chord, none, afterwards;
    for (int note : { 48, 52, 55, 60 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    for (int note : { 60, 64, 67 })
        afterwards.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    p.processBlock (out, chord);
    p.processBlock (out, none);
    ASSERT_GT (out.getMagnitude (0, 256), 0.1f);

    p.changeInstrumentFile (juce::File (VELTRANA_FLUID_SF2));
    Counts total { 0, 0, 0 };
    int blocks = 0;
    auto add = [&] (Counts c) { total.allocations += c.allocations; total.frees += c.frees; total.waits += c.waits; };
    // Rendering goes on while the new instrument loads. Arming covers just the processBlock call,
    // and the counts add up over the blocks.
    while (p.isLoading())
    {
        add (armedRun ([&] { p.processBlock (out, none); }));
        ++blocks;
    }
    p.waitForLoad();
    ASSERT_NE (p.currentSound(), nullptr);
    ASSERT_EQ (p.currentSound()->getFile(), juce::File (VELTRANA_FLUID_SF2));
    // Also measures the first notes on the new instrument. The second block overwrites out, so the
    // level check below hears notes already under way.
    add (armedRun ([&] { p.processBlock (out, afterwards); p.processBlock (out, none); }));
    EXPECT_GT (out.getMagnitude (0, 256), 0.01f);   // the new piano sounds
    // If the load had ended before a block was rendered, the loop would have measured nothing.
    EXPECT_GT (blocks, 0);
    EXPECT_EQ (total.frees, 0);
    EXPECT_EQ (total.allocations, 0);
    // Up to two contended locks are accepted over the whole load, where allocations and frees must
    // be zero.
    EXPECT_LE (total.waits, 2);
}
