#pragma once

#include "music/ScoreData.h"

#include <string>
#include <vector>

namespace generatortest
{
// The items of a score's voice as letters: C clef, K key, M meter, N note, R rest,
// B barline, T tempo.
inline std::string itemLetters (const menc::VoiceData& voice)
{
    std::string text;
    for (int i = 0; i < voice.itemCount(); ++i)
    {
        const menc::ScoreData* item = voice.itemAt (i);
        if (auto* note = dynamic_cast<const menc::NoteData*> (item))
            text += note->pitch().isRest() ? 'R' : 'N';
        else if (dynamic_cast<const menc::ClefData*> (item) != nullptr)
            text += 'C';
        else if (dynamic_cast<const menc::KeyData*> (item) != nullptr)
            text += 'K';
        else if (dynamic_cast<const menc::MeterData*> (item) != nullptr)
            text += 'M';
        else if (dynamic_cast<const menc::BarlineData*> (item) != nullptr)
            text += 'B';
        else
            text += 'T';
    }
    return text;
}

template <class Item>
std::vector<const Item*> itemsOf (const menc::VoiceData& voice)
{
    std::vector<const Item*> found;
    for (int i = 0; i < voice.itemCount(); ++i)
        if (auto* item = dynamic_cast<const Item*> (voice.itemAt (i)))
            found.push_back (item);
    return found;
}

// The notes of a voice, chord tones included, rests left out.
inline std::vector<const menc::NoteData*> notesOf (const menc::VoiceData& voice)
{
    std::vector<const menc::NoteData*> notes;
    for (const auto* note : itemsOf<menc::NoteData> (voice))
        if (! note->pitch().isRest())
            notes.push_back (note);
    return notes;
}

inline const menc::VoiceData& firstVoice (const menc::Score& score, int index = 0)
{
    return *score.parts.front()->voices.at (static_cast<size_t> (index));
}

inline std::string pitchText (const PitchWord& p)
{
    return p.toString (TextStyles::symbols);
}
} // namespace generatortest
