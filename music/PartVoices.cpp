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

namespace
{
// Walks a part's item list as the distribution into voices places it, and tells `place`
// each step: rest (voice position, onset, length) before a note or a non-note item,
// note (list index, voice position) and other (list index, voice position) for a non-note
// item that goes into that voice. The walk only reads the list, so it both counts what the
// distribution makes and drives it. Every note must name one of the voices.
template <class Place>
void walkDistribution (const ScoreDataList& items, const std::vector<std::int32_t>& voiceNumbers, Place&& place)
{
    const std::size_t voiceTotal = voiceNumbers.size();
    if (voiceTotal == 0)
        return; // nothing can take an item
    const auto positionOf = [&voiceNumbers] (std::int32_t voice)
    { return static_cast<std::size_t> (std::find (voiceNumbers.begin(), voiceNumbers.end(), voice) - voiceNumbers.begin()); };

    // Where each voice's last note or rest of the measure ends (none before the first).
    std::vector<bool> sounded (voiceTotal, false);
    std::vector<Ratio> lastEnd (voiceTotal, Ratio (0));
    bool measureHasNote = false;
    Ratio firstOnset (0); // of the measure's first note
    Ratio groupOnset (0), groupEnd (0), shortest (0);

    int index = 0;
    while (const int groupSize = findNoteGroup (items, index, groupOnset, shortest))
    {
        if (items[index] == nullptr)
        {
            index += 1;
            continue;
        }
        if (const NoteData* first = asNote (items[index]); first != nullptr)
        {
            if (! measureHasNote)
            {
                measureHasNote = true;
                firstOnset = first->beat;
            }
            groupEnd = groupOnset + shortest;
            for (int i = index; i < index + groupSize; ++i)
            {
                const NoteData* note = asNote (items[i]);
                const std::size_t k = positionOf (note->voice);
                if (! sounded[k] && firstOnset < groupOnset)
                    place.rest (k, firstOnset, groupOnset - firstOnset);
                place.note (i, k);
                sounded[k] = true;
                lastEnd[k] = note->beat + note->duration();
            }
        }
        else
        {
            groupOnset = groupEnd;
            const bool barline = dynamic_cast<const BarlineData*> (items[index]) != nullptr;
            for (std::size_t k = 0; k < voiceTotal; ++k)
            {
                Ratio restStart (0), restLength (0);
                if (sounded[k])
                {
                    if (lastEnd[k] < groupOnset)
                    {
                        restStart = lastEnd[k];
                        restLength = groupOnset - lastEnd[k];
                    }
                }
                else if (measureHasNote)
                {
                    restStart = firstOnset;
                    restLength = groupOnset - firstOnset;
                }
                if (restLength > Ratio (0))
                {
                    place.rest (k, restStart, restLength);
                    sounded[k] = true;
                    lastEnd[k] = restStart + restLength;
                }
                place.other (index, k);
            }
            if (barline)
            {
                std::fill (sounded.begin(), sounded.end(), false);
                measureHasNote = false;
                groupOnset = Ratio (0);
                groupEnd = Ratio (0);
            }
        }
        index += groupSize;
    }
}
} // namespace

std::uint64_t PartData::objectsToMake (const ScoreDataList& items) const
{
    struct Count
    {
        std::uint64_t made = 0;
        void rest (std::size_t, Ratio, Ratio) { ++made; }
        void note (int, std::size_t) {}
        void other (int, std::size_t k) { made += k > 0 ? 1 : 0; }
    } count;
    walkDistribution (items, voiceNumbers, count);
    return count.made;
}

bool PartData::distributeIntoVoices (ScoreDataList& items, prim::OpenContext* open)
{
    if (! voices.empty())
        return false;

    // Every note must name one of the part's voices: checked before anything moves, so
    // that a refused list stays whole with its owner.
    for (const ScoreData* item : items)
        if (const NoteData* note = asNote (item);
            note != nullptr && std::find (voiceNumbers.begin(), voiceNumbers.end(), note->voice) == voiceNumbers.end())
            return false;

    // The copies of the non-note items and the rests are counted and charged together
    // before any is made. A refusal leaves the list whole and the part without voices.
    if (open != nullptr)
    {
        using Cost = prim::OpenContext::Cost;
        const std::uint64_t made = objectsToMake (items);
        if (made > 0 && ! open->charge (Cost::objects, made, [this] {
                return "giving each of its " + std::to_string (voiceNumbers.size())
                     + " voices its clefs, keys, meters, tempi and barlines, and the rests that keep the voices in step,";
            }))
            return false;
    }

    struct Make
    {
        ScoreDataList& items;
        std::vector<std::unique_ptr<VoiceData>>& made;
        std::int32_t part;
        std::vector<const NoteData*> last; // each voice's last note or rest of the measure
        ScoreData* taken = nullptr;        // the non-note item being given to the voices

        void rest (std::size_t k, Ratio onset, Ratio length)
        {
            auto rest = makeRest (onset, length, part, made[k]->voiceNumber);
            last[k] = rest.get();
            made[k]->add (std::move (rest));
        }
        void note (int i, std::size_t k)
        {
            auto* note = static_cast<NoteData*> (items.set (i, nullptr));
            if (const NoteData* before = last[k]; before != nullptr && before->beat + before->duration() < note->beat)
                std::cout << "createVoices: gap in voice " << note->voice << "should not happen: extent of "
                          << before->toString() << " is less than " << note->toString() << std::endl;
            last[k] = note;
            made[k]->add (std::unique_ptr<ScoreData> (note));
        }
        void other (int index, std::size_t k)
        {
            if (k == 0)
            {
                taken = items.set (index, nullptr);
                made[k]->add (std::unique_ptr<ScoreData> (taken));
            }
            else
            {
                auto copy = taken->clone();
                copy->staff = 0;
                made[k]->add (std::move (copy));
            }
            if (k + 1 == made.size() && dynamic_cast<const BarlineData*> (taken) != nullptr)
                std::fill (last.begin(), last.end(), nullptr);
        }
    };
    std::vector<std::unique_ptr<VoiceData>> made;
    made.reserve (voiceNumbers.size());
    for (std::int32_t voice : voiceNumbers)
        made.push_back (std::make_unique<VoiceData> (voice));
    walkDistribution (items, voiceNumbers, Make { items, made, number, std::vector<const NoteData*> (voiceNumbers.size(), nullptr) });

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
