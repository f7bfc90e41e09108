// The audio callback (processor player, MIDI collector, sampler) must not allocate, free or
// take a lock of ours while the playback thread feeds it. This test binary replaces malloc,
// calloc, realloc, free and pthread_mutex_lock; armed on the audio thread (here the test's
// own thread), they count what happens there and note every mutex taken. (A sanitizer build
// replaces them itself: the test is skipped there.)

#include "PlaybackScores.h"

#include "document/ManagerTestSupport.h"
#include "playback/MidiManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRANA_FEED_COUNTS_ALLOCATIONS 0
#else
#define VELTRANA_FEED_COUNTS_ALLOCATIONS 1
#endif

namespace realtimefeedtest
{
// One flag per thread, so allocations made by the playback thread meanwhile are not counted. Its
// constant initial value lets malloc read it at any time, even before main.
thread_local bool armed = false;
std::atomic<int> allocations { 0 }, frees { 0 };
constexpr int maxMutexes = 64;
// Filled only by the armed thread. Locks past the 64th are still counted but their addresses are
// not kept, so readers must limit the count to the array's size.
const void* mutexesTaken[maxMutexes];
std::atomic<int> mutexCount { 0 };
} // namespace realtimefeedtest

#if VELTRANA_FEED_COUNTS_ALLOCATIONS
extern "C"
{
// The C library's own entry points. The replacements below must go through these, as calling
// malloc from malloc would never end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);

void* malloc (size_t n)
{
    if (realtimefeedtest::armed)
        ++realtimefeedtest::allocations;
    return __libc_malloc (n);
}

void* calloc (size_t count, size_t n)
{
    if (realtimefeedtest::armed)
        ++realtimefeedtest::allocations;
    return __libc_calloc (count, n);
}

void* realloc (void* p, size_t n)
{
    // Each call counts as one allocation, even one that shrinks the block, and never as a free.
    if (realtimefeedtest::armed)
        ++realtimefeedtest::allocations;
    return __libc_realloc (p, n);
}

void free (void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (realtimefeedtest::armed && p != nullptr)
        ++realtimefeedtest::frees;
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT looks past this definition to the next one; an ordinary lookup could find this
    // function again and recurse.
    static const Lock real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (realtimefeedtest::armed)
    {
        const int i = realtimefeedtest::mutexCount.fetch_add (1);
        if (i < realtimefeedtest::maxMutexes)
            realtimefeedtest::mutexesTaken[i] = mutex;
    }
    return real (mutex);
}
}
#endif

namespace realtimefeedtest
{
// Tells the audio callback the rate and block size to prepare for, and never calls it: feed does
// that by hand. The 512 here has to match the blocks feed passes.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice() : juce::AudioIODevice ("fake", "fake") {}
    juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 16; }
    // A bit mask, not a count: 3 sets bits 0 and 1, the left and right channels.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

struct Counts
{
    int allocations = 0, frees = 0, oursTaken = 0, blocks = 0;
    float loudest = 0.0f;
};

void writeSine (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The writer takes over the stream and finishes the file when it is destroyed, so the file is
    // complete once this function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> data (1, 44100);
    // One second at half of full scale. At 441 Hz a cycle is exactly 100 samples, so the tone ends
    // on a whole cycle.
    for (int i = 0; i < 44100; ++i)
        data.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 441.0f * (float) i / 44100.0f));
    writer->writeFromAudioSampleBuffer (data, 0, 44100);
}

// Plays music through the manager's thread while this thread runs the audio callback, one
// 512-frame block every 2 ms, until the thread has gone idle; armed counts the callbacks.
Counts feed (MidiManager& manager, menc::Music& music, bool arm)
{
    Counts counts;
    juce::AudioBuffer<float> out (2, 512);
    float* channels[] = { out.getWritePointer (0), out.getWritePointer (1) };
    // A mutex is ours when its address lies within the thread object itself, that is, when it is
    // one of its members. Locks elsewhere are noted but not held against the callback.
    const auto* threadBegin = reinterpret_cast<const char*> (&manager.getThread());
    const auto* threadEnd = threadBegin + sizeof (MidiPlaybackThread);
    manager.startScore (&music);
    // An upper bound of 2000 blocks, at least about 4 seconds, should the thread never go idle.
    for (int i = 0; i < 2000; ++i)
    {
        // Read before the block, so one more block is played after the thread has gone idle and
        // its last messages are still taken in.
        const bool idle = manager.getThread().isPaused();
        allocations = frees = 0;
        mutexCount = 0;
        // Armed around the callback alone, so that the loop's own calls, such as isPaused and the
        // sleep, stay out of the counts.
        armed = arm;
        manager.getAudioCallback().audioDeviceIOCallbackWithContext (nullptr, 0, channels, 2, 512, {});
        armed = false;
        counts.allocations += allocations;
        counts.frees += frees;
        for (int m = 0; m < std::min<int> (mutexCount, maxMutexes); ++m)
        {
            const auto* at = static_cast<const char*> (mutexesTaken[m]);
            counts.oursTaken += (at >= threadBegin && at < threadEnd) ? 1 : 0;
        }
        counts.loudest = std::max (counts.loudest, out.getMagnitude (0, 512));
        ++counts.blocks;
        if (idle)
            break;
        juce::Thread::sleep (2);
    }
    return counts;
}

TEST (RealTimeFeed, TheAudioCallbackAllocatesNothingAndTakesNoLockOfOursWhileFed)
{
    if (! VELTRANA_FEED_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizer replaces the allocation functions";
    mgrtest::ManagerFixture fixture;
    DocumentManager documents { fixture.shell, fixture.services };
    mgrtest::TempFolder resources;
    writeSine (resources.folder.getChildFile ("sine.wav"));
    resources.folder.getChildFile (MidiManager::pianoFileName).replaceWithText ("<region> sample=sine.wav ampeg_release=0.05\n");

    MidiManager manager (documents, nullptr, resources.folder);
    // The sampler must have its sound before the first block, or the run would be silent and prove
    // nothing.
    manager.getProcessor().waitForLoad();
    ASSERT_NE (manager.getProcessor().currentSound(), nullptr);
    manager.getThread().setTempo (208.0);
    FakeDevice device;
    // Prepares the callback before anything is armed, so what it sets up here is not counted.
    manager.getAudioCallback().audioDeviceAboutToStart (&device);

    // Eight sixteenths fill the 2/4 bar. The helper gives the other voices whole-bar rests of r/1,
    // twice too long for this meter, so they are changed to r/2.
    auto music = playbackscores::musicOf (playbackscores::sopranoOnly (
        "C5/16 D5/16 E5/16 F5/16 G5/16 A5/16 B5/16 C6/16 |", 1, "meter: 2/4\n").replace ("r/1", "r/2"));
    const auto counts = feed (manager, *music, true);
    manager.getAudioCallback().audioDeviceStopped();

    // These two checks guard against an empty pass: zero counts mean something only if many blocks
    // ran and notes really sounded in them.
    EXPECT_GT (counts.blocks, 10);
    EXPECT_GT (counts.loudest, 0.01f);   // the notes reached the sampler
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.oursTaken, 0);
}
} // namespace realtimefeedtest
