/*
 * Turns the instants of a score walk into a chain of sonorities. The init call fixes the target
 * list, mode and chord table, begin resets the running state for one walk, and addEvent then takes
 * the instants in score order, because each builds on the record before it and on the running
 * onset. Within an event the written notes are gathered first, notes still sounding are taken over
 * from the previous record, and silent voices get rests in voice mode. The sorted result is linked
 * to its predecessor, classified and appended. A separate test scans the score graph for chords of
 * several notes.
 */
#include "analysis/SonorityBuilder.h"

#include "analysis/GraphToScoreDataHandler.h"
#include "analysis/MetricStress.h"
#include "music/graph/MusicNodes.h"

#include <algorithm>
#include <iostream>
#include <typeinfo>

namespace
{
constexpr MarkCode fermataMark = 769;

bool hasFermata (const menc::NoteData& note)
{
    return std::find (note.marks.begin(), note.marks.end(), fermataMark) != note.marks.end();
}

int notesOf (const graph::Node& chord)
{
    int count = 0;
    // Only links that start at the chord count; the from test passes over links that merely arrive
    // at it.
    for (const graph::Link* link : chord.links)
        if (link->label == graph::NoteLink && link->from == &chord && link->to != nullptr
            && link->to->kind == graph::NodeKind::Note)
            ++count;
    return count;
}

// The record as a note: every note of a walk is a NoteData itself, told by its type before
// the cast; another record goes through the cast.
const menc::NoteData* asNote (const menc::ScoreData* item)
{
    // The null test has to come first, because typeid on a dereferenced null pointer throws. A
    // null record falls through to dynamic_cast, which gives null back.
    if (item != nullptr && typeid (*item) == typeid (menc::NoteData))
        return static_cast<const menc::NoteData*> (item);
    return dynamic_cast<const menc::NoteData*> (item);
}

graph::NoteNode* noteNodeOf (const menc::NoteData& note)
{
    graph::Node* node = note.node;
    return node != nullptr && node->kind == graph::NodeKind::Note ? static_cast<graph::NoteNode*> (node) : nullptr;
}

// A stable sort by insertion: an instant holds a few notes, for which this needs no
// buffer (std::stable_sort allocates one) and gives the same order.
template <class Less>
void stableSortSmall (std::vector<SonorityNotePtr>& notes, Less less)
{
    for (std::size_t i = 1; i < notes.size(); ++i)
    {
        SonorityNotePtr moving = std::move (notes[i]);
        std::size_t j = i;
        // With a strict less the shift stops at an equal neighbour, so equal notes keep their
        // order: in 3, 5, 3 the last 3 moves past the 5 and stays behind the first 3.
        for (; j > 0 && less (moving, notes[j - 1]); --j)
            notes[j] = std::move (notes[j - 1]);
        notes[j] = std::move (moving);
    }
}

} // namespace

bool hasChordWithSeveralNotes (const graph::Graph& graph)
{
    auto* top = dynamic_cast<graph::Island*> (graph.getTop());
    if (top == nullptr)
        return false;
    for (graph::Island* rowStart : menc::islandsOfColumn (top))
    {
        // A circle in the row is found by comparing with a marker island moved to the
        // current one after 1, 2, 4, ... steps: no set of met islands is needed, and a row
        // that runs in a circle is left once the walk is back at the marker. Islands met
        // again were looked at already, so the answer is that of the islands before it.
        const graph::Node* marker = rowStart;
        std::size_t stepsSinceMarker = 0, markerInterval = 1;
        for (graph::Node* node = rowStart; node != nullptr;)
        {
            if (node->kind != graph::NodeKind::Island)
                break;
            const auto* island = static_cast<const graph::Island*> (node);
            for (const graph::Link* link : island->links)
                if (link->label == graph::TokenLink && link->from == island && link->to != nullptr
                    && link->to->kind == graph::NodeKind::ChordToken && notesOf (*link->to) > 1)
                    return true;

            graph::Node* following = node->next (graph::PartWiseLink, graph::forward);
            // In a row A, B, C that leads back to B, the marker starts at A and moves to B while B
            // is visited, the interval growing to 2. The step from C then meets B again, after A,
            // B and C have each been examined.
            if (stepsSinceMarker == markerInterval)
            {
                marker = node;
                markerInterval *= 2;
                stepsSinceMarker = 0;
            }
            ++stepsSinceMarker;
            if (following != nullptr && following == marker)
            {
                std::cout << "Error: the islands of a staff row run in a circle; the texture test stops there."
                          << std::endl;
                break;
            }
            node = following;
        }
    }
    return false;
}

void clearSonorities (SonorityList& sonorities)
{
    // Clearing a vector promises no order of destruction, so the records are popped one by one;
    // each goes while its predecessor still exists.
    while (! sonorities.empty())
        sonorities.pop_back();
}

//==============================================================================
void SonorityBuilder::init (SonorityList& targetList, int newMode, const ChordDefinitionTable* chordTable)
{
    // Only pointers to the list and the table are kept, so both must outlive the walk. Voice mode
    // stays off until begin sets it.
    target = &targetList;
    buildMode = newMode;
    table = newMode == chordMode ? chordTable : nullptr;
    pendingKey = 0;
    currentMeter = 0;
    onset = Ratio (0, 1);
    fermatas.clear();
    voices.clear();
    firstMeterCode = 0;
    firstKeyCode = 0;
    voiceMode = false;
}

// Keeps the target, mode and table of init. The target is not emptied here, so records of a new
// walk are numbered on from its present size.
void SonorityBuilder::begin (const std::vector<std::int32_t>& voiceList, bool withVoices)
{
    onset = Ratio (0, 1);
    pendingKey = 0;
    currentMeter = 0;
    firstMeterCode = 0;
    firstKeyCode = 0;
    voiceMode = withVoices;
    voices = voiceList;
    // One flag per voice, at the same index as in voices. Without voice mode the list is empty.
    fermatas.assign (voiceMode ? voices.size() : 0, false);
}

void SonorityBuilder::addEvent (Ratio duration, const menc::ScoreDataList& records, graph::Island* island)
{
    if (target == nullptr)
        return;
    const int n = static_cast<int> (target->size());
    Sonority* const prev = target->empty() ? nullptr : target->back().get();

    // First pass: fermatas, the instant's onset, the first meter and key.
    std::vector<const menc::NoteData*>& notes = eventNotes;
    notes.clear();
    Ratio instantOnset;
    bool meterSeen = false, keySeen = false;
    for (const menc::ScoreData* item : records)
    {
        if (const auto* note = asNote (item))
        {
            if (voiceMode)
            {
                const auto v = std::find (voices.begin(), voices.end(), note->voice);
                // The flag holds until the voice's next written note or rest, so a voice that
                // stays on its fermata note still counts while the other voices arrive at theirs.
                if (v != voices.end())
                    fermatas[static_cast<std::size_t> (v - voices.begin())] = hasFermata (*note);
            }
            if (notes.empty())
            {
                // The running onset takes a written beat only while the target is empty, so a
                // score may start off zero. After that it is the sum of the event durations.
                instantOnset = note->beat;
                if (n == 0)
                    onset = note->beat;
            }
            notes.push_back (note);
        }
        else if (const auto* meter = dynamic_cast<const menc::MeterData*> (item); meter != nullptr && ! meterSeen)
        {
            meterSeen = true;
            currentMeter = meter->type;
            if (firstMeterCode == 0)
                firstMeterCode = meter->type;
        }
        else if (const auto* key = dynamic_cast<const menc::KeyData*> (item); key != nullptr && ! keySeen)
        {
            keySeen = true;
            if (firstKeyCode == 0)
                firstKeyCode = key->type;
            // Stays pending through instants that make no record, so a key written before a gap
            // reaches the next sonority made.
            pendingKey = key->type;
        }
    }

    if (notes.empty())
    {
        endPhraseAtFinalBarline (records);
        // Time has to advance even without a record, or later onsets would come too early and
        // ended notes would seem to sound on.
        if (! duration.isEmpty())
            onset += duration;
        return;
    }

    // The notes struck at this instant (and the rests filled in) are made together in one
    // block; each record shares the block's ownership, so a held note keeps it alive.
    std::vector<SonorityNote>& fresh = eventFresh;
    std::vector<SonorityNotePtr>& held = eventHeld;
    fresh.clear();
    held.clear();
    const auto freshNote = [&] (PitchWord pitch, Ratio duration, std::int32_t voice, graph::NoteNode* node)
    {
        SonorityNote& made = fresh.emplace_back();
        made.pitch = pitch;
        made.onset = onset;
        made.duration = duration;
        made.voice = voice;
        made.node = node;
    };
    const auto addHeld = [&]
    {
        if (prev == nullptr)
            return;
        // Looking at the previous record is enough, since it already carries every note held into
        // it. A note from 0 lasting 1/2 is held at onset 1/4 but no longer at 1/2, where its end
        // is reached.
        for (const SonorityNotePtr& note : prev->noteList())
            if (note != nullptr && onset.isBeforeSum (note->onset, note->duration))
                held.push_back (note);
    };
    // The struck notes, then the held ones, then the filled-in rests.
    std::vector<SonorityNotePtr> q;
    const auto assemble = [&] (std::size_t struck)
    {
        q.reserve (fresh.size() + held.size());
        std::shared_ptr<SonorityNote[]> block;
        if (! fresh.empty())
        {
            block = std::make_shared<SonorityNote[]> (fresh.size());
            std::copy (fresh.begin(), fresh.end(), block.get());
        }
        // Each pointer addresses one note but owns the whole block. With nothing fresh the block
        // is null and neither index loop runs.
        for (std::size_t i = 0; i < struck; ++i)
            q.emplace_back (block, &block[i]);
        q.insert (q.end(), held.begin(), held.end());
        for (std::size_t i = struck; i < fresh.size(); ++i)
            q.emplace_back (block, &block[i]);
        // Drops these extra references at once; otherwise the working list would keep old notes
        // alive until the next event.
        held.clear();
    };

    bool phraseEnd = false;
    if (voiceMode)
    {
        for (const menc::NoteData* note : notes)
            freshNote (note->pitch(), note->duration(), note->voice, noteNodeOf (*note));
        const std::size_t struck = fresh.size();
        addHeld();
        // A rest is added only where neither a struck nor a held note has the voice. It lasts just
        // for this instant, so it is not taken over as held by the next one.
        for (std::int32_t voice : voices)
            if (std::none_of (fresh.begin(), fresh.end(), [voice] (const SonorityNote& x) { return x.voice == voice; })
                && std::none_of (held.begin(), held.end(), [voice] (const SonorityNotePtr& x) { return x->voice == voice; }))
                freshNote (PitchWord::rest(), duration, voice, nullptr);
        assemble (struck);
        // Since silent voices were filled in, a different count means that a voice has more than
        // one note or that a note's voice is not in the list. The record is still made.
        if (q.size() != voices.size())
            std::cout << "Error: in sonority " << n << " the monophonic analysis has " << voices.size()
                      << " voices but " << notes.size() << " notes" << std::endl;
        stableSortSmall (q, [] (const SonorityNotePtr& a, const SonorityNotePtr& b) { return a->voice > b->voice; });
        // Without voices there is no phrase to end.
        phraseEnd = ! fermatas.empty() && std::all_of (fermatas.begin(), fermatas.end(), [] (bool f) { return f; });
    }
    else
    {
        for (const menc::NoteData* note : notes)
            if (! note->pitch().isRest())
                freshNote (note->pitch(), note->duration(), note->voice, noteNodeOf (*note));
        addHeld();
        // Only rests were written and nothing sounds on, so no record is made, but the time still
        // moves.
        if (fresh.empty() && held.empty())
        {
            if (! duration.isEmpty())
                onset += duration;
            return;
        }
        assemble (fresh.size());
        stableSortSmall (q, [] (const SonorityNotePtr& a, const SonorityNotePtr& b) { return a->pitch < b->pitch; });
    }

    // The number n is the record's position in the target.
    auto record = std::make_unique<Sonority> (n, onset, std::move (q), phraseEnd, 0);
    record->setIsland (island);
    if (prev != nullptr)
        Sonority::connect (*prev, *record);
    // The stress comes from the written beat of the instant's first note, not from the running
    // onset.
    record->setMetricStress (metricStress (currentMeter, instantOnset));

    const bool allRests = std::all_of (record->noteList().begin(), record->noteList().end(),
                                       [] (const SonorityNotePtr& x) { return x->pitch.isRest(); });
    if (buildMode == chordMode)
    {
        std::vector<PitchWord>& pitches = eventPitches;
        std::vector<PitchWord>& stack = eventStack;
        pitches.clear();
        stack.clear();
        record->collectPitches (pitches);
        closeStackAboveBass (pitches, stack);
        // In chord mode an empty stack is what marks a rest; the other modes ask whether each note
        // is one.
        if (stack.empty())
            record->setRest (true);
        else if (table != nullptr)
            record->assignChord (*table, stack, ChordCode());
    }
    else if (allRests)
        record->setRest (true);

    if (pendingKey != 0)
    {
        record->setKeyChange (pendingKey);
        pendingKey = 0;
    }

    // Growing the list moves the owning pointers, not the records, so the links made by connect
    // stay valid.
    target->push_back (std::move (record));
    if (! duration.isEmpty())
        onset += duration;
}

void SonorityBuilder::endPhraseAtFinalBarline (const menc::ScoreDataList& records)
{
    const bool finalBarline = std::any_of (records.begin(), records.end(), [] (const menc::ScoreData* item)
    {
        const auto* barline = dynamic_cast<const menc::BarlineData*> (item);
        return barline != nullptr && barline->type == Barline::finalDouble;
    });
    if (! finalBarline || target == nullptr)
        return;
    // Searches backwards past closing rests, because the break belongs on the last record that
    // sounds.
    for (auto it = target->rbegin(); it != target->rend(); ++it)
        if (! (*it)->isRest())
        {
            (*it)->setMotionBreak (true);
            return;
        }
}
