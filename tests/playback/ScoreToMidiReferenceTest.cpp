// The rendering against a plain reference: four-part scores made from seeded choices (unisons
// struck together, doubled voices, ties over bar lines, a key held while another voice strikes
// it again and again) give exactly the events, in the order, at the times and with the note-off
// links that a reference gives which keeps its events in a plain list, inserts each after every
// event at or before its time and finds a replaced note off by walking the whole list.

#include "PlaybackScores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

using namespace playbackscores;

namespace scoretomidireferencetest
{
// One written note of a voice, in quarters from the start of the score.
struct Written
{
    int key = -1; // -1: a rest
    int start = 0;
    int length = 0;
    bool tied = false; // tied to the voice's next note, which has the same key
};

using Voice = std::vector<Written>;

juce::String nameOf (int key)
{
    static const std::map<int, const char*> names { { 48, "C3" }, { 55, "G3" }, { 60, "C4" }, { 62, "D4" },
                                                    { 67, "G4" }, { 72, "C5" }, { 74, "D5" }, { 76, "E5" } };
    return key < 0 ? juce::String ("r") : juce::String (names.at (key));
}

juce::String lineOf (const Voice& voice)
{
    static const char* values[] = { "", "/4", "/2", "/2.", "/1" };
    juce::String line;
    for (const auto& note : voice)
    {
        line << nameOf (note.key) << values[note.length] << (note.tied ? "~" : "") << " ";
        if ((note.start + note.length) % 4 == 0)
            line << "| ";
    }
    return line;
}

// Seeded choices, the same on every run.
struct Choices
{
    std::uint32_t state;
    int below (int n)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int> ((state >> 8) % static_cast<std::uint32_t> (n));
    }
};

// bars of 4/4 in rhythms of quarters, halves, dotted halves and wholes; keys from the voice's
// few, so that voices meet; about one note in twelve a rest.
Voice madeVoice (Choices& choices, int bars, const std::vector<int>& keys)
{
    static const std::vector<std::vector<int>> rhythms { { 4 }, { 2, 2 }, { 1, 1, 2 }, { 2, 1, 1 }, { 1, 1, 1, 1 },
                                                         { 3, 1 }, { 1, 3 }, { 1, 2, 1 } };
    Voice voice;
    int at = 0;
    for (int bar = 0; bar < bars; ++bar)
        for (int length : rhythms[static_cast<std::size_t> (choices.below ((int) rhythms.size()))])
        {
            Written note;
            note.start = at;
            note.length = length;
            note.key = choices.below (12) == 0 ? -1 : keys[static_cast<std::size_t> (choices.below ((int) keys.size()))];
            voice.push_back (note);
            at += length;
        }
    return voice;
}

// About one note in three tied to the next when both sound; the next then takes its key.
Voice withTies (Choices& choices, Voice voice)
{
    for (std::size_t i = 0; i + 1 < voice.size(); ++i)
        if (voice[i].key >= 0 && voice[i + 1].key >= 0 && choices.below (3) == 0)
        {
            voice[i].tied = true;
            voice[i + 1].key = voice[i].key;
        }
    return voice;
}

// A voice holding one key tied through every bar.
Voice heldVoice (int bars, int key)
{
    Voice voice;
    for (int bar = 0; bar < bars; ++bar)
        voice.push_back ({ key, 4 * bar, 4, bar + 1 < bars });
    return voice;
}

struct Score
{
    const char* kind;
    std::vector<Voice> voices; // soprano, alto, tenor, bass
};

std::vector<Score> scores()
{
    const std::vector<int> soprano { 72, 74, 76 }, alto { 67, 72, 74 }, tenor { 55, 60, 62 }, bass { 48, 55, 60 };
    std::vector<Score> made;
    for (std::uint32_t seed = 1; seed <= 12; ++seed)
    {
        Choices choices { seed };
        const int bars = 3 + choices.below (6);
        Score mixed { "voices that meet in unisons, with ties", {} };
        mixed.voices = { withTies (choices, madeVoice (choices, bars, soprano)), withTies (choices, madeVoice (choices, bars, alto)),
                         withTies (choices, madeVoice (choices, bars, tenor)), withTies (choices, madeVoice (choices, bars, bass)) };
        made.push_back (mixed);

        Score doubled { "soprano and alto doubled", {} };
        const Voice line = withTies (choices, madeVoice (choices, bars, soprano));
        doubled.voices = { line, line, withTies (choices, madeVoice (choices, bars, tenor)), madeVoice (choices, bars, bass) };
        made.push_back (doubled);

        Score held { "a key held while the voice below strikes it again and again", {} };
        held.voices = { heldVoice (bars, 72), withTies (choices, madeVoice (choices, bars, { 72, 72, 74 })),
                        heldVoice (bars, 60), withTies (choices, madeVoice (choices, bars, { 60, 60, 48 })) };
        made.push_back (held);
    }
    return made;
}

juce::String textOf (const Score& score)
{
    return "S: " + lineOf (score.voices[0]) + "\nA: " + lineOf (score.voices[1]) + "\nT: " + lineOf (score.voices[2]) + "\nB: "
           + lineOf (score.voices[3]) + "\n";
}

// A note as the rendering strikes it: the length of its whole tie chain.
struct Struck
{
    int key, velocity;
    double start, end; // beats
};

// The notes struck at each onset (in beats), in voice order.
std::map<double, std::vector<Struck>> struckNotes (const Score& score)
{
    std::map<double, std::vector<Struck>> struck;
    for (const auto& voice : score.voices)
        for (std::size_t i = 0; i < voice.size(); ++i)
        {
            if (voice[i].key < 0 || (i > 0 && voice[i - 1].tied))
                continue;
            int end = voice[i].start + voice[i].length;
            for (std::size_t j = i; voice[j].tied; ++j)
                end += voice[j + 1].length;
            const int beat = voice[i].start % 4;
            const int velocity = beat == 0 ? 127 : beat == 2 ? 126 : 122;
            struck[voice[i].start].push_back ({ voice[i].key, velocity, (double) voice[i].start, (double) end });
        }
    return struck;
}

// The reference: a plain list of events, each inserted after every event at or before its
// time; a key struck while it sounds replaces its note off (found by walking the list) by one
// at the later of the two ends, with that end's velocity, and every note on of the key since it
// began sounding points at the new one.
class Reference
{
public:
    struct Event
    {
        juce::MidiMessage message;
        int id = 0;
        int offId = -1; // the note off a note on points at
    };

    int insert (const juce::MidiMessage& message)
    {
        std::size_t at = events.size();
        while (at > 0 && events[at - 1].message.getTimeStamp() > message.getTimeStamp())
            --at;
        events.insert (events.begin() + (std::ptrdiff_t) at, Event { message, nextId, -1 });
        return nextId++;
    }

    void strike (const Struck& note)
    {
        auto& key = keys[note.key];
        const int on = insert (juce::MidiMessage::noteOn (1, note.key, (juce::uint8) note.velocity).withTimeStamp (note.start));
        double end = note.end;
        int velocity = note.velocity;
        if (key.off >= 0 && key.end > note.start)
        {
            ++strokesWhileSounding;
            if (key.end > end)
            {
                ++keptEarlierEnds;
                end = key.end;
                velocity = key.velocity;
            }
            for (std::size_t i = 0; i < events.size(); ++i)
                if (events[i].id == key.off)
                {
                    events.erase (events.begin() + (std::ptrdiff_t) i);
                    break;
                }
        }
        else
        {
            key.ons.clear();
        }
        key.off = insert (juce::MidiMessage::noteOff (1, note.key, (juce::uint8) velocity).withTimeStamp (end));
        key.end = end;
        key.velocity = velocity;
        key.ons.push_back (on);
        for (auto& event : events)
            for (int id : key.ons)
                if (event.id == id)
                    event.offId = key.off;
    }

    std::vector<Event> events;
    int strokesWhileSounding = 0;
    int keptEarlierEnds = 0; // of those, strokes whose note ends before the key's earlier note

private:
    struct Key
    {
        int off = -1;
        double end = 0.0;
        int velocity = 0;
        std::vector<int> ons;
    };
    std::map<int, Key> keys;
    int nextId = 0;
};

// The reference's events for a score: the rendering's column events (song positions, key and
// meter events) in their order, the notes of each onset inserted after the last column event
// at that time.
Reference referenceEvents (const Score& score, const juce::MidiMessageSequence& rendered)
{
    auto struck = struckNotes (score);
    Reference reference;
    for (int i = 0; i < rendered.getNumEvents(); ++i)
    {
        const auto& message = rendered.getEventPointer (i)->message;
        if (message.isNoteOnOrOff())
            continue;
        reference.insert (message);
        const bool lastAtItsTime = [&]
        {
            for (int j = i + 1; j < rendered.getNumEvents(); ++j)
                if (! rendered.getEventPointer (j)->message.isNoteOnOrOff())
                    return rendered.getEventPointer (j)->message.getTimeStamp() != message.getTimeStamp();
            return true;
        }();
        if (lastAtItsTime)
            if (auto found = struck.find (message.getTimeStamp()); found != struck.end())
            {
                for (const auto& note : found->second)
                    reference.strike (note);
                struck.erase (found);
            }
    }
    EXPECT_TRUE (struck.empty()) << "notes struck where no column is";
    return reference;
}

TEST (ScoreToMidi, GivesTheEventsOfAPlainReference)
{
    int strokesWhileSounding = 0, keptEarlierEnds = 0;
    for (const Score& score : scores())
    {
        const auto text = textOf (score);
        SCOPED_TRACE (score.kind + juce::String ("\n") + text);
        auto music = musicOf (text);
        const auto rendered = render (*music);
        const auto& sequence = rendered.sequence;
        const auto reference = referenceEvents (score, sequence);
        const auto& expected = reference.events;

        std::unordered_map<const juce::MidiMessageSequence::MidiEventHolder*, int> indexOf;
        for (int i = 0; i < sequence.getNumEvents(); ++i)
            indexOf[sequence.getEventPointer (i)] = i;
        std::unordered_map<int, int> expectedIndexOf;
        for (std::size_t i = 0; i < expected.size(); ++i)
            expectedIndexOf[expected[i].id] = (int) i;

        ASSERT_EQ (sequence.getNumEvents(), (int) expected.size());
        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto* event = sequence.getEventPointer (i);
            const auto& want = expected[(std::size_t) i];
            ASSERT_EQ (event->message.getTimeStamp(), want.message.getTimeStamp()) << "event " << i;
            ASSERT_EQ (juce::MemoryBlock (event->message.getRawData(), (size_t) event->message.getRawDataSize()),
                       juce::MemoryBlock (want.message.getRawData(), (size_t) want.message.getRawDataSize()))
                << "event " << i << ": " << offline::describeEvent (event->message) << " against "
                << offline::describeEvent (want.message);
            const int linked = event->noteOffObject == nullptr ? -1 : indexOf.at (event->noteOffObject);
            ASSERT_EQ (linked, want.offId < 0 ? -1 : expectedIndexOf.at (want.offId)) << "event " << i;
        }
        strokesWhileSounding += reference.strokesWhileSounding;
        keptEarlierEnds += reference.keptEarlierEnds;
    }
    // The scores meet the cases: keys struck while they sound, and of those, strokes whose
    // note ends before the earlier one.
    EXPECT_GT (strokesWhileSounding, 300);
    EXPECT_GT (keptEarlierEnds, 150);
}

} // namespace scoretomidireferencetest
