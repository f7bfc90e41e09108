#pragma once

// Growth rows (support/GrowthCase.h) of the whole check of a four-part exercise as a graded
// composition (the checker's run: the walk into sonorities, harmony, keys and the rules), at n
// and at 8n measures: a voice that repeats one pitch on every beat, a bass pedal tied through
// the piece, one chord throughout, and voices that move on every beat. The next other pitch of
// a voice and the next other root are looked up by runs, so a pedal or a long stretch of one
// chord is walked once, not once for each sonority of it.

#include "analysis/HarmonyChecker.h"
#include "music/ScoreFixtures.h"
#include "support/AnalysedChorale.h"
#include "support/GrowthCase.h"

#include <sstream>
#include <string>
#include <vector>

namespace growthrows
{
// Four lines, soprano first, of one measure of 4/4 each: pitches of a quarter each, or one
// pitch of a whole measure ending in "~" when it is tied into the next measure.
struct Exercise
{
    const char* lines[4];
};

// "PITCH PITCH ...|PITCH PITCH ...|..." for each voice, one line each.
inline growth::Bytes exerciseOf (const Exercise& e, std::uint64_t measures)
{
    std::string text;
    for (const char* line : e.lines)
    {
        for (std::uint64_t m = 0; m < measures; ++m)
        {
            std::string measure = line;
            if (m + 1 == measures && ! measure.empty() && measure.back() == '~')
                measure.pop_back(); // the last measure is tied into nothing
            text += (m > 0 ? "|" : "") + measure;
        }
        text += "\n";
    }
    return growth::bytesOf (text);
}

inline menc::Score exerciseScoreOf (const growth::Bytes& bytes)
{
    scoretest::ScoreMaker m;
    m.part ({ 1, 2 }, { 1, 2, 3, 4 });
    std::istringstream text (std::string (bytes.begin(), bytes.end()));
    std::string line;
    for (std::int32_t v = 1; v <= 4 && std::getline (text, line); ++v)
    {
        const std::int32_t staff = v <= 2 ? 1 : 2;
        m.clef (v, staff, staff == 1 ? Clef::treble : Clef::bass).key (v, staff).meter (v, staff);
        std::istringstream measures (line);
        std::string measure;
        bool tiedIn = false;
        while (std::getline (measures, measure, '|'))
        {
            std::istringstream pitches (measure);
            std::vector<std::string> names;
            for (std::string name; pitches >> name;)
                names.push_back (name);
            const Ratio length (1, names.size() == 1 ? 1 : 4);
            Ratio beat (0);
            for (std::string name : names)
            {
                const bool tiedOut = name.back() == '~';
                if (tiedOut)
                    name.pop_back();
                menc::NoteData& note = m.note (v, staff, beat, length, PitchWord::parse (name.c_str()));
                if (tiedIn)
                    note.ties.push_back (Tie::tieEnd);
                if (tiedOut)
                    note.ties.push_back (Tie::tieBegin);
                tiedIn = tiedOut;
                beat = beat + length;
            }
            m.barline (v, staff);
        }
    }
    return std::move (m.score);
}

inline void checkExercise (const growth::Bytes& bytes)
{
    const AnalysedChorale exercise (exerciseScoreOf (bytes));
    HarmonyChecker checker;
    checker.run (*exercise.music, 274);
    std::size_t errors = 0;
    for (const AnalysisEntry& entry : checker.getEntries())
        errors += static_cast<std::size_t> (entry.getErrorCount());
    growth::keep (errors);
}

inline const Exercise repeatedPitch { { "E5 D5 C5 D5", "G4 G4 G4 G4", "C4 B3 C4 B3", "C3 G2 A2 G2" } };
inline const Exercise tiedPedal { { "E5 D5 C5 D5", "G4 G4 A4 G4", "C4 B3 C4 B3", "C3~" } };
inline const Exercise oneChord { { "E5 G5 E5 G5", "G4 C5 G4 C5", "C4 E4 C4 E4", "C3 C2 C3 C2" } };
inline const Exercise moving { { "E5 D5 C5 B4", "G4 G4 A4 G4", "C4 B3 F4 D4", "C3 G2 F2 G2" } };

// n of 1,600 measures (6,400 sonorities). The check grows 10-11x from n to 8n at these sizes
// (and at a few hundred measures, where the larger exercise is the first to outgrow the
// processor's caches): its limit is 14x, where a search from the start inside a loop over the
// sonorities grows about 64x.
inline std::vector<growth::Case> harmonyAnalysisRows()
{
    return {
        { "analysis_one_pitch_repeated_in_a_voice", 1600, [] (std::uint64_t n) { return exerciseOf (repeatedPitch, n); },
          checkExercise, 14 },
        { "analysis_bass_pedal_tied_through", 1600, [] (std::uint64_t n) { return exerciseOf (tiedPedal, n); }, checkExercise, 14 },
        { "analysis_one_chord_throughout", 1600, [] (std::uint64_t n) { return exerciseOf (oneChord, n); }, checkExercise, 14 },
        { "analysis_every_voice_moving", 1600, [] (std::uint64_t n) { return exerciseOf (moving, n); }, checkExercise, 14 },
    };
}
} // namespace growthrows
