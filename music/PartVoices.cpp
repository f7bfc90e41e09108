#include "music/ScoreData.h"

#include <algorithm>
#include <iostream>

namespace menc
{
namespace
{
const NoteData* asNote (const ScoreData* item) noexcept
{
    return dynamic_cast<const NoteData*> (item);
}

// The items from start that form one step of the distribution: a single non-note item, or
// the run of notes that share the onset of the note at start. Answers the group's size
// (0 past the end); for a note group also its onset and its shortest duration.
int findNoteGroup (const ScoreDataList& items, int start, Ratio& onset, Ratio& shortest)
{
    if (start >= items.size())
        return 0;
    const NoteData* first = asNote (items[start]);
    if (first == nullptr)
    {
        shortest = Ratio (0);
        return 1;
    }
    onset = first->beat;
    shortest = first->duration();
    int end = start + 1;
    for (; end < items.size(); ++end)
    {
        const NoteData* note = asNote (items[end]);
        if (note == nullptr || note->beat != onset)
            break;
        if (note->duration() < shortest)
            shortest = note->duration();
    }
    return end - start;
}

std::unique_ptr<NoteData> makeRest (Ratio onset, Ratio length, std::int32_t part, std::int32_t voice)
{
    auto rest = std::make_unique<NoteData>();
    rest->setPitch (PitchWord::rest());
    rest->beat = onset;
    rest->setDuration (length);
    rest->part = part;
    rest->voice = voice;
    rest->staff = 0;
    return rest;
}
} // namespace

//==============================================================================
bool VoiceData::hasChordTones() const noexcept
{
    for (const ScoreData* item : items)
        if (const NoteData* note = asNote (item); note != nullptr && note->chord)
            return true;
    return false;
}

bool VoiceData::findInitialClefKeyMeter (InitialAttributes& found) const noexcept
{
    found = {};
    for (const ScoreData* item : items)
    {
        if (const auto* clef = dynamic_cast<const ClefData*> (item))
        {
            if (found.clef == nullptr)
                found.clef = clef;
        }
        else if (const auto* key = dynamic_cast<const KeyData*> (item))
        {
            if (found.key == nullptr)
                found.key = key;
        }
        else if (const auto* meter = dynamic_cast<const MeterData*> (item))
        {
            if (found.meter == nullptr)
                found.meter = meter;
        }
        else
        {
            break;
        }
    }
    return found.clef != nullptr && found.key != nullptr && found.meter != nullptr;
}

//==============================================================================
bool PartData::hasChordTones() const noexcept
{
    return std::any_of (voices.begin(), voices.end(),
                        [] (const auto& voice) { return voice != nullptr && voice->hasChordTones(); });
}

bool PartData::createVoices (ScoreDataList& items)
{
    return distributeIntoVoices (items, nullptr);
}

bool PartData::createVoices (ScoreDataList& items, prim::OpenContext& open)
{
    return distributeIntoVoices (items, &open);
}

bool PartData::distributeIntoVoices (ScoreDataList& items, prim::OpenContext* open)
{
    if (! voices.empty())
        return false;

    auto positionOfVoice = [this] (std::int32_t voice) -> int
    {
        const auto found = std::find (voiceNumbers.begin(), voiceNumbers.end(), voice);
        return found == voiceNumbers.end() ? -1 : static_cast<int> (found - voiceNumbers.begin());
    };

    // Every note must name one of the part's voices: checked before anything moves, so
    // that a refused list stays whole with its owner.
    for (const ScoreData* item : items)
        if (const NoteData* note = asNote (item); note != nullptr && positionOfVoice (note->voice) < 0)
            return false;

    const std::size_t voiceTotal = voiceNumbers.size();
    // The copies of the non-note items are charged together before any is made; each rest
    // as it is about to be made. A refusal leaves the list whole and the part without voices.
    using Cost = prim::OpenContext::Cost;
    if (open != nullptr && voiceTotal > 1)
    {
        std::uint64_t others = 0;
        for (const ScoreData* item : items)
            others += item != nullptr && asNote (item) == nullptr ? 1 : 0;
        const std::uint64_t copies = others * (voiceTotal - 1);
        if (copies > 0 && ! open->charge (Cost::objects, copies, [&] {
                return "giving each of its " + std::to_string (voiceTotal) + " voices its " + std::to_string (others)
                     + " clefs, keys, meters, tempi and barlines";
            }))
            return false;
    }
    // (A rest is charged before it is made.)
    const auto restPaid = [open]
    {
        return open == nullptr
            || open->charge (Cost::objects, 1, [] { return std::string ("a rest that keeps a silent voice in step with the others"); });
    };
    std::vector<std::unique_ptr<VoiceData>> made;
    made.reserve (voiceTotal);
    for (std::int32_t voice : voiceNumbers)
        made.push_back (std::make_unique<VoiceData> (voice));
    std::vector<const NoteData*> lastNote (voiceTotal, nullptr);

    const NoteData* firstNoteOfMeasure = nullptr;
    Ratio groupOnset (0);
    Ratio groupEnd (0);

    int index = 0;
    Ratio shortest (0);
    while (const int groupSize = findNoteGroup (items, index, groupOnset, shortest))
    {
        if (items[index] == nullptr || voiceTotal == 0)
        {
            // An empty entry has nothing to give; without voices, nothing can take an item
            // (and the check above let no note through), so it stays with the list.
            index += 1;
            continue;
        }
        if (asNote (items[index]) != nullptr)
        {
            if (firstNoteOfMeasure == nullptr)
                firstNoteOfMeasure = asNote (items[index]);
            groupEnd = groupOnset + shortest;
            for (int i = index; i < index + groupSize; ++i)
            {
                auto* note = static_cast<NoteData*> (items.set (i, nullptr));
                const auto k = static_cast<std::size_t> (positionOfVoice (note->voice));
                const NoteData* last = lastNote[k];
                if (last != nullptr && last->beat + last->duration() < note->beat)
                {
                    std::cout << "createVoices: gap in voice " << note->voice
                              << "should not happen: extent of " << last->toString()
                              << " is less than " << note->toString() << std::endl;
                }
                if (last == nullptr && firstNoteOfMeasure->beat < groupOnset)
                {
                    if (! restPaid())
                    {
                        delete note; // (taken from the list; the voices made so far go with theirs)
                        return false;
                    }
                    made[k]->add (makeRest (firstNoteOfMeasure->beat, groupOnset - firstNoteOfMeasure->beat,
                                            number, note->voice));
                }
                made[k]->add (std::unique_ptr<ScoreData> (note));
                lastNote[k] = note;
            }
        }
        else
        {
            groupOnset = groupEnd;
            ScoreData* item = items.set (index, nullptr);
            for (std::size_t k = 0; k < voiceTotal; ++k)
            {
                Ratio restStart (0), restLength (0);
                if (const NoteData* last = lastNote[k]; last != nullptr)
                {
                    const Ratio end = last->beat + last->duration();
                    if (end < groupOnset)
                    {
                        restStart = end;
                        restLength = groupOnset - end;
                    }
                }
                else if (firstNoteOfMeasure != nullptr)
                {
                    restStart = firstNoteOfMeasure->beat;
                    restLength = groupOnset - firstNoteOfMeasure->beat;
                }
                if (restLength > Ratio (0))
                {
                    if (! restPaid())
                    {
                        if (k == 0)
                            delete item; // taken from the list, given to no voice yet
                        return false;
                    }
                    auto rest = makeRest (restStart, restLength, number, made[k]->voiceNumber);
                    lastNote[k] = rest.get();
                    made[k]->add (std::move (rest));
                }
                if (k == 0)
                {
                    made[k]->add (std::unique_ptr<ScoreData> (item));
                }
                else
                {
                    auto copy = item->clone();
                    copy->staff = 0;
                    made[k]->add (std::move (copy));
                }
            }
            if (dynamic_cast<const BarlineData*> (item) != nullptr)
            {
                std::fill (lastNote.begin(), lastNote.end(), nullptr);
                firstNoteOfMeasure = nullptr;
                groupOnset = Ratio (0);
                groupEnd = Ratio (0);
            }
        }
        index += groupSize;
    }

    voices = std::move (made);
    return true;
}

//==============================================================================
int countVoices (const std::vector<std::unique_ptr<PartData>>& parts) noexcept
{
    int count = 0;
    for (const auto& part : parts)
        if (part != nullptr)
            count += part->voiceCount();
    return count;
}

bool noPartHasChordTones (const std::vector<std::unique_ptr<PartData>>& parts) noexcept
{
    return std::none_of (parts.begin(), parts.end(),
                         [] (const auto& part) { return part != nullptr && part->hasChordTones(); });
}
} // namespace menc
