#include "playback/ScoreToMidi.h"

#include "analysis/GraphToScoreDataHandler.h"
#include "music/ScoreData.h"
#include "music/ScoreVocabulary.h"
#include "music/graph/MusicGraph.h"

#include <array>
#include <iostream>

namespace
{
constexpr MarkCode fermataMark = (MarkGroup::articulations << 8) | 1;

bool isIsland (const graph::Node* node) noexcept
{
    return node != nullptr && node->kind == graph::NodeKind::Island;
}

double beatsOf (Ratio wholeNotes) noexcept
{
    if (wholeNotes.isEmpty())
        return 0.0;
    return 4.0 * static_cast<double> (wholeNotes.numerator()) / static_cast<double> (wholeNotes.denominator());
}

void reportCircle (const char* what)
{
    std::cout << "Error: " << what << " of the music graph run in a circle; the walk stops there." << std::endl;
}

// Positions in whole notes from the start of the walk, exact, and the beats they stand for.
struct Instant
{
    Ratio exact;
    double beats = 0.0;
};

// Whether a note still sounds at an instant: compared exactly (a note that ends where the
// next one starts has ended), in beats only when a position could not be held exactly.
bool soundsAt (const Instant& end, const Instant& at) noexcept
{
    if (! end.exact.isEmpty() && ! at.exact.isEmpty())
        return end.exact > at.exact;
    return end.beats > at.beats;
}

// The note events of the keys that are sounding: a key struck again before its note ends
// keeps one note off, at the later end, shared by every note on that struck it.
class KeyTracker
{
public:
    using Holder = juce::MidiMessageSequence::MidiEventHolder;

    KeyTracker (juce::MidiMessageSequence& s, std::uint64_t& stepCount) : sequence (s), steps (stepCount) {}
    KeyTracker (const KeyTracker&) = delete;
    KeyTracker& operator= (const KeyTracker&) = delete;
    // The note ons of the keys still sounding point at their note off.
    ~KeyTracker()
    {
        for (Key& slot : keys)
            linkNoteOns (slot);
    }

    void addNote (int key, int velocity, const Instant& start, Instant end)
    {
        auto& slot = keys[static_cast<std::size_t> (key)];
        ++steps;
        Holder* on = sequence.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (velocity)), start.beats);
        if (slot.off != nullptr && soundsAt (slot.end, start))
        {
            if (soundsAt (slot.end, end))
            {
                end = slot.end;
                velocity = slot.off->message.getVelocity();
            }
            sequence.deleteEvent (indexAmongTheLast (slot.off), false);
            slot.off = nullptr;
        }
        else
        {
            // The key's earlier note has ended: its note ons are done.
            linkNoteOns (slot);
        }
        slot.off = sequence.addEvent (juce::MidiMessage::noteOff (1, key, static_cast<juce::uint8> (velocity)), end.beats);
        slot.end = end;
        slot.ons.push_back (on);
    }

private:
    struct Key
    {
        Holder* off = nullptr;
        Instant end;
        std::vector<Holder*> ons; // struck since the key began sounding, linked when it ends
    };

    // The index of a sounding key's note off, searched from the end: every event the
    // rendering has put after the position being rendered is the note off of a sounding key,
    // one a key, so the search passes at most one event for each other key (and those the
    // sequence held later than the position before the rendering).
    int indexAmongTheLast (const Holder* event)
    {
        for (int i = sequence.getNumEvents(); --i >= 0;)
        {
            ++steps;
            if (sequence.getEventPointer (i) == event)
                return i;
        }
        return -1;
    }

    void linkNoteOns (Key& slot) noexcept
    {
        for (Holder* held : slot.ons)
            held->noteOffObject = slot.off;
        steps += slot.ons.size();
        slot.ons.clear();
    }

    juce::MidiMessageSequence& sequence;
    std::uint64_t& steps;
    std::array<Key, 128> keys;
};

// The walk's position: exact in whole notes from where it began, and in beats from the
// caller's starting position.
class Position
{
public:
    explicit Position (double startBeats) : base (startBeats) {}

    Instant now() const noexcept { return at (Ratio (0)); }
    Instant at (Ratio later) const noexcept
    {
        const Ratio exact = offset + later;
        return { exact, base + (exact.isEmpty() ? beats + beatsOf (later) : beatsOf (exact)) };
    }
    void advance (Ratio wholeNotes) noexcept
    {
        beats += beatsOf (wholeNotes);
        offset += wholeNotes;
    }
    double getBeats() const noexcept { return offset.isEmpty() ? base + beats : base + beatsOf (offset); }

private:
    double base;
    double beats = 0.0; // the same as offset, kept apart for a position too long to be exact
    Ratio offset { 0 };
};

void renderChordColumn (const graph::Island* top, const menc::ScoreDataList& items, KeyTracker& keys,
                        Position& position)
{
    const Ratio columnDuration = menc::GraphToScoreDataHandler::instantDuration (top);
    const Ratio beat = menc::GraphToScoreDataHandler::instantOnset (top);
    const int velocity = accentVelocity (beat);
    const Ratio fermataLength (1, 4);
    bool fermata = false;

    for (int i = 0; i < items.size(); ++i)
    {
        const auto* note = dynamic_cast<const menc::NoteData*> (items.at (i));
        if (note == nullptr)
            continue;
        Ratio length = note->duration();
        for (MarkCode mark : note->marks)
            if (mark == fermataMark)
            {
                length += fermataLength;
                if (note->duration() == columnDuration)
                    fermata = true;
                break;
            }
        if (note->pitch().isRest())
            continue;
        const int key = note->pitch().midiNumber();
        if (key < 0 || key > 127)
            continue;
        keys.addNote (key, velocity, position.now(), position.at (length));
    }
    position.advance (columnDuration.isEmpty() ? Ratio (0) : columnDuration);
    if (fermata)
        position.advance (fermataLength);
}
} // namespace

int accentVelocity (Ratio beat) noexcept
{
    int velocity = 120;
    if (beat == 0)
        velocity += 5;
    if (beat == Ratio (1, 2))
        velocity += 4;
    if (! beat.isEmpty() && (beat * 4).denominator() == 1)
        velocity += 2;
    return velocity;
}

int keyModeFamily (ModeCode mode) noexcept
{
    switch (mode)
    {
        case Mode::none:
        case Mode::wildcard:
            return 0;
        case Mode::dorian:
        case Mode::phrygian:
        case Mode::minor:
        case Mode::locrian:
            return 6;
        default:
            return 1;
    }
}

juce::MidiMessage makeKeySignatureEvent (KeyCodeValue key)
{
    return juce::MidiMessage::keySignatureMetaEvent ((key & 15) - 8, keyModeFamily (keyMode (key)) == 6);
}

juce::MidiMessage makeTimeSignatureEvent (MeterKindCode meter)
{
    return juce::MidiMessage::timeSignatureMetaEvent (meterNumerator (meter), meterDenominator (meter));
}

graph::Node* topOfColumn (graph::Node* node)
{
    if (! graph::rewindInstantWise (node))
        return nullptr;
    return isIsland (node) ? node : nullptr;
}

graph::Node* nextColumn (graph::Node* node)
{
    node = topOfColumn (node);
    if (node == nullptr)
        return nullptr;
    graph::Node* next = node->next (graph::PartWiseLink, graph::forward);
    return isIsland (next) ? next : nullptr;
}

graph::Node* previousColumn (graph::Node* node)
{
    node = topOfColumn (node);
    if (node == nullptr)
        return nullptr;
    graph::Node* previous = node->next (graph::PartWiseLink, graph::backward);
    return topOfColumn (isIsland (previous) ? previous : nullptr);
}

int columnIndex (graph::Node* node)
{
    menc::SeenNodes seen;
    int index = -1;
    for (node = topOfColumn (node); node != nullptr; node = previousColumn (node))
    {
        if (! seen.firstVisit (node))
        {
            reportCircle ("the columns");
            break;
        }
        ++index;
    }
    return std::max (index, 0);
}

void collectInitialClefs (graph::Node* node, std::vector<ClefCode>& clefs)
{
    clefs.clear();
    node = topOfColumn (node);
    if (node == nullptr)
        return;
    for (graph::Island* island : menc::islandsOfColumn (static_cast<graph::Island*> (node)))
    {
        ClefCode clef = 0;
        menc::SeenNodes seen;
        for (graph::Node* row = island; isIsland (row); row = row->next (graph::PartWiseLink, graph::backward))
        {
            if (! seen.firstVisit (row))
            {
                reportCircle ("the islands of a row");
                break;
            }
            const auto tokens = menc::tokensOfIsland (static_cast<graph::Island*> (row));
            if (! tokens.empty() && tokens.front()->kind == graph::NodeKind::ClefToken)
            {
                clef = static_cast<const graph::ClefToken*> (tokens.front())->clef;
                break;
            }
        }
        clefs.push_back (clef);
    }
}

void renderScoreToMidi (juce::MidiMessageSequence& sequence, graph::Node*& cursor, double& position)
{
    std::uint64_t steps = 0;
    renderScoreToMidi (sequence, cursor, position, steps);
}

void renderScoreToMidi (juce::MidiMessageSequence& sequence, graph::Node*& cursor, double& position,
                        std::uint64_t& steps)
{
    cursor = topOfColumn (cursor);
    std::vector<ClefCode> clefs;
    collectInitialClefs (cursor, clefs);
    int index = cursor != nullptr ? columnIndex (cursor) : 0;
    menc::ScoreDataList items (true);
    menc::SeenNodes seen;
    KeyTracker keys (sequence, steps);
    Position walked (position);

    while (cursor != nullptr)
    {
        if (! seen.firstVisit (cursor))
        {
            reportCircle ("the columns");
            cursor = nullptr;
            break;
        }
        ++steps;
        const auto* top = static_cast<const graph::Island*> (cursor);
        const int kind = menc::GraphToScoreDataHandler::instantToScoreData (top, clefs, items, true);
        position = walked.getBeats();
        sequence.addEvent (juce::MidiMessage::songPositionPointer (index & 0x3FFF), position);

        const menc::ScoreData* first = items.size() > 0 ? items.at (0) : nullptr;
        switch (kind)
        {
            case menc::GraphToScoreDataHandler::chordInstant:
                renderChordColumn (top, items, keys, walked);
                break;
            case menc::GraphToScoreDataHandler::keyInstant:
                if (const auto* key = dynamic_cast<const menc::KeyData*> (first))
                    if (std::abs ((key->type & 15) - 8) <= 7)
                        sequence.addEvent (makeKeySignatureEvent (key->type), position);
                break;
            case menc::GraphToScoreDataHandler::meterInstant:
                if (const auto* meter = dynamic_cast<const menc::MeterData*> (first))
                    if (meterNumerator (meter->type) > 0)
                        sequence.addEvent (makeTimeSignatureEvent (meter->type), position);
                break;
            default:
                break;
        }
        cursor = nextColumn (cursor);
        ++index;
        items.clear();
    }
    position = walked.getBeats();
}
