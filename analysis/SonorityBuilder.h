#pragma once

#include "analysis/ChordTables.h"
#include "analysis/Sonority.h"
#include "music/ScoreData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace menc
{
class Music;
}
namespace graph
{
class Graph;
}

// The sonorities of one analysis, in score order. The list owns them; they link to their
// neighbours, so a record is only ever deleted with the whole list or from its end.
using SonorityList = std::vector<std::unique_ptr<Sonority>>;

// Deletes the sonorities of a list from the last to the first and empties it.
void clearSonorities (SonorityList& sonorities);

// Texture test: some chord token of the graph holds more than one note (chords written in
// one voice). Every staff row and every island along it is looked at; a row whose islands
// run in a circle is left, with a diagnostic, once the walk has come round it.
bool hasChordWithSeveralNotes (const graph::Graph& graph);

// Turns the instants of the graph walk into a chain of sonorities: one record per instant
// at which a note or rest is written (without voice tracking, only when some note then
// sounds), holding every note sounding at that instant. A note that sounds on through later
// instants is shared by all their records.
//
// In voice mode every record holds one note per voice of the voice list, highest voice id
// first; a voice with nothing sounding gets a filled-in rest. Otherwise a record holds the
// sounding notes from the lowest up.
class SonorityBuilder
{
public:
    enum Mode
    {
        chordMode = 1,    // recognise the chord of every record (harmony checker, chord symbols)
        intervalMode = 2,
        noteMode = 3,     // notes and scale degrees
        blankMode = 6
    };

    // target receives the records (and owns them); table is used in chord mode only.
    void init (SonorityList& target, int mode, const ChordDefinitionTable* table);
    // Starts a walk over a score with the given voice ids.
    void begin (const std::vector<std::int32_t>& voiceList, bool voiceMode);
    // One instant of the walk: its duration, its records and its top island.
    void addEvent (Ratio duration, const menc::ScoreDataList& records, graph::Island* island);

    KeyCodeValue firstKey() const noexcept     { return firstKeyCode; }
    MeterKindCode firstMeter() const noexcept  { return firstMeterCode; }
    const std::vector<std::int32_t>& voiceList() const noexcept { return voices; }
    bool isVoiceMode() const noexcept { return voiceMode; }
    int mode() const noexcept { return buildMode; }
    Ratio runningOnset() const noexcept { return onset; }

private:
    // An instant without notes that holds a final double barline ends the phrase of the last
    // sounding record.
    void endPhraseAtFinalBarline (const menc::ScoreDataList& records);

    SonorityList* target = nullptr;
    const ChordDefinitionTable* table = nullptr;
    KeyCodeValue pendingKey = 0;
    MeterKindCode currentMeter = 0;
    Ratio onset { 0 };
    std::vector<bool> fermatas;
    std::vector<std::int32_t> voices;
    MeterKindCode firstMeterCode = 0;
    KeyCodeValue firstKeyCode = 0;
    bool voiceMode = false;
    int buildMode = chordMode;
    // Working lists of one event, kept so that their storage is reused from event to event.
    std::vector<const menc::NoteData*> eventNotes;
    std::vector<PitchWord> eventPitches, eventStack;
    std::vector<SonorityNote> eventFresh;
    std::vector<SonorityNotePtr> eventHeld;
};
