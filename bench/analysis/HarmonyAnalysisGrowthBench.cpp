// The whole check of a four-part exercise as a graded composition (the checker's run: the
// walk into sonorities, harmony, keys and the rules), at n and at 8n measures
// (support/GrowthBench.h): a voice that repeats one pitch on every beat, a bass pedal tied
// through the piece, one chord throughout, and voices that move on every beat. The next
// other pitch of a voice and the next other root are looked up by runs, so a pedal or a long
// stretch of one chord is walked once, not once for each sonority of it.

#include "AnalysedChorale.h"
#include "analysis/HarmonyChecker.h"
#include "music/ScoreFixtures.h"
#include "support/GrowthBench.h"

#include <sstream>
#include <string>

namespace harmonyanalysisgrowthbench
{
using Bytes = std::vector<std::uint8_t>;

// Four lines, soprano first, of one measure of 4/4 each: pitches of a quarter each, or one
// pitch of a whole measure ending in "~" when it is tied into the next measure.
struct Exercise
{
    const char* lines[4];
};

// "PITCH PITCH ...|PITCH PITCH ...|..." for each voice, one line each.
Bytes exerciseOf (const Exercise& e, std::uint64_t measures)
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
    return Bytes (text.begin(), text.end());
}

menc::Score scoreOf (const Bytes& bytes)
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

void check (const Bytes& bytes)
{
    const AnalysedChorale exercise (scoreOf (bytes));
    HarmonyChecker checker;
    checker.run (*exercise.music, 274);
    std::size_t errors = 0;
    for (const AnalysisEntry& entry : checker.getEntries())
        errors += static_cast<std::size_t> (entry.getErrorCount());
    benchmark::DoNotOptimize (errors);
}

const Exercise repeatedPitch { { "E5 D5 C5 D5", "G4 G4 G4 G4", "C4 B3 C4 B3", "C3 G2 A2 G2" } };
const Exercise tiedPedal { { "E5 D5 C5 D5", "G4 G4 A4 G4", "C4 B3 C4 B3", "C3~" } };
const Exercise oneChord { { "E5 G5 E5 G5", "G4 C5 G4 C5", "C4 E4 C4 E4", "C3 C2 C3 C2" } };
const Exercise moving { { "E5 D5 C5 B4", "G4 G4 A4 G4", "C4 B3 F4 D4", "C3 G2 F2 G2" } };

const bool growthRegistered = growthbench::registerCases ({
    { "analysis_one_pitch_repeated_in_a_voice", 400, [] (std::uint64_t n) { return exerciseOf (repeatedPitch, n); }, check },
    { "analysis_bass_pedal_tied_through", 400, [] (std::uint64_t n) { return exerciseOf (tiedPedal, n); }, check },
    { "analysis_one_chord_throughout", 400, [] (std::uint64_t n) { return exerciseOf (oneChord, n); }, check },
    { "analysis_every_voice_moving", 400, [] (std::uint64_t n) { return exerciseOf (moving, n); }, check },
});
} // namespace harmonyanalysisgrowthbench
