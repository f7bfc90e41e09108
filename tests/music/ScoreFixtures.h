#pragma once

#include "music/ScoreData.h"

#include <memory>
#include <vector>

namespace scoretest
{
// Builds score data in code: parts with their staves and voices, and the items of each
// voice in time order.
class ScoreMaker
{
public:
    // Adds a part with the given score-wide staff and voice numbers.
    ScoreMaker& part (std::vector<std::int32_t> staves, std::vector<std::int32_t> voices)
    {
        const auto number = std::int32_t (score.parts.size() + 1);
        auto p = std::make_unique<menc::PartData> (number, "Part", std::int16_t (1), staves, voices);
        for (std::int32_t v : voices)
            p->voices.push_back (std::make_unique<menc::VoiceData> (v));
        score.addPart (std::move (p));
        return *this;
    }

    // The voice of voice number v and the number of its part.
    menc::VoiceData& voice (std::int32_t v, std::int32_t* partNumber = nullptr)
    {
        for (auto& p : score.parts)
            for (auto& vd : p->voices)
                if (vd->voiceNumber == v)
                {
                    if (partNumber != nullptr)
                        *partNumber = p->number;
                    return *vd;
                }
        throw std::logic_error ("no such voice");
    }

    menc::NoteData& note (std::int32_t v, std::int32_t staff, Ratio beat, Ratio duration, PitchWord pitch)
    {
        auto n = std::make_unique<menc::NoteData>();
        voice (v, &n->part);
        n->staff = staff;
        n->voice = v;
        n->beat = beat;
        n->setDuration (duration);
        n->setPitch (pitch);
        menc::NoteData& result = *n;
        voice (v).add (std::move (n));
        return result;
    }

    // A further note of the voice's last chord.
    menc::NoteData& chordNote (std::int32_t v, std::int32_t staff, Ratio beat, Ratio duration, PitchWord pitch)
    {
        menc::NoteData& n = note (v, staff, beat, duration, pitch);
        n.chord = true;
        return n;
    }

    template <class Item, class Code>
    ScoreMaker& item (std::int32_t v, std::int32_t staff, Code code)
    {
        std::int32_t partNumber = 0;
        menc::VoiceData& vd = voice (v, &partNumber);
        vd.add (std::make_unique<Item> (code, partNumber, staff));
        return *this;
    }

    ScoreMaker& clef (std::int32_t v, std::int32_t staff, ClefCode c = Clef::treble)
    {
        return item<menc::ClefData> (v, staff, c);
    }
    ScoreMaker& key (std::int32_t v, std::int32_t staff, KeyCodeValue k = 24) { return item<menc::KeyData> (v, staff, k); }
    ScoreMaker& meter (std::int32_t v, std::int32_t staff, MeterKindCode m = MeterKind::fourFour)
    {
        return item<menc::MeterData> (v, staff, m);
    }
    ScoreMaker& barline (std::int32_t v, std::int32_t staff) { return item<menc::BarlineData> (v, staff, Barline::standard); }

    menc::Score score;
};

inline PitchWord pitch (LetterCode letter, int octave, AccidentalCode accidental = Accidental::natural)
{
    return PitchWord (letter, accidental, octave);
}

// A four-part chorale of the given number of 4/4 measures on two staves (soprano and alto
// on staff 1, tenor and bass on staff 2), each measure two quarters, a half of eighths and
// a tie across the barline in the soprano. With triplets, the second quarter of every
// measure is a triplet of eighths.
inline menc::Score chorale (int measures, bool triplets = false)
{
    ScoreMaker m;
    m.part ({ 1, 2 }, { 1, 2, 3, 4 });
    const LetterCode letters[] = { Letter::E, Letter::C, Letter::G, Letter::C };
    const int octaves[] = { 5, 5, 3, 3 };
    const std::int32_t staves[] = { 1, 1, 2, 2 };
    for (std::int32_t v = 1; v <= 4; ++v)
    {
        const std::int32_t s = staves[v - 1];
        m.clef (v, s, s == 1 ? Clef::treble : Clef::bass).key (v, s).meter (v, s);
        for (int bar = 0; bar < measures; ++bar)
        {
            const PitchWord p = pitch (letters[v - 1], octaves[v - 1]);
            menc::NoteData& first = m.note (v, s, Ratio (0), Ratio (1, 4), p);
            if (v == 1 && bar > 0)
                first.ties.push_back (Tie::tieEnd);
            if (triplets)
                for (int e = 0; e < 3; ++e)
                {
                    menc::NoteData& n = m.note (v, s, Ratio (1, 4) + Ratio (e, 12), Ratio (1, 12),
                                                pitch (e == 1 ? Letter::D : letters[v - 1], octaves[v - 1]));
                    n.rhythm.actualNotes = 3;
                    n.rhythm.normalNotes = 2;
                    n.rhythm.tupletStart = e == 0;
                    n.rhythm.tupletStop = e == 2;
                }
            else
                m.note (v, s, Ratio (1, 4), Ratio (1, 4), pitch (Letter::D, octaves[v - 1]));
            for (int e = 0; e < 4; ++e)
                m.note (v, s, Ratio (1, 2) + Ratio (e, 8), Ratio (1, 8), p);
            m.barline (v, s);
        }
    }
    return std::move (m.score);
}
} // namespace scoretest
