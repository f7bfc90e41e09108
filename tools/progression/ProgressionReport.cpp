/*
 * Runs the harmony checker over a score and turns what it finds into text lines. checkText parses
 * the text into a score and hands it to runChecker, which builds the music, runs the checker and
 * calls back while both are alive; the callback formats the sonority lines first and the finding
 * lines after them. Both kinds of line take their measure and beat from one Clock, made from the
 * score's meter and the first sonority's onset.
 */
#include "tools/progression/ProgressionReport.h"

#include "analysis/HarmonyChecker.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/Meter.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <iostream>
#include <sstream>

namespace progression
{
namespace
{
const char* severityWord (int severity)
{
    switch (severity)
    {
        case 4: return "error";
        case 3: return "warning";
        case 2: return "remark";
        case 1: return "comment";
        default: return "finding";
    }
}
} // namespace

// Splits the onset with exact fractions. With measures of 3/4 and beats of 1/4, onset 9/8 is 3/2
// measures: one whole measure and 3/8 left, which is 3/2 beats, so the result is "2:2+1/2", or
// "1:2+1/2" with a pick-up. A measure or beat length that is not positive gives "?" instead of a
// division by it.
std::string Clock::at (Ratio onset) const
{
    if (measureLength <= Ratio (0) || beatLength <= Ratio (0))
        return "?";
    const Ratio measures = onset / measureLength;
    const std::int64_t whole = measures.numerator() / measures.denominator();
    const Ratio inMeasure = onset - measureLength * Ratio (whole);
    const Ratio beats = inMeasure / beatLength;
    const std::int64_t beat = beats.numerator() / beats.denominator();
    const Ratio rest = beats - Ratio (beat);
    std::string text = std::to_string (whole + (pickup ? 0 : 1)) + ":" + std::to_string (beat + 1);
    if (rest != Ratio (0))
        text += "+" + rest.toString();
    return text;
}

Clock clockOf (const menc::ScoreInfo& info, const SonorityList& sonorities)
{
    return { meterMeasureDuration (info.meter), meterBeatDuration (info.meter),
             ! sonorities.empty() && sonorities.front()->onset() > Ratio (0) };
}

std::string nonHarmonicTones (const Sonority& s)
{
    std::string text;
    // Goes from the highest voice index down, and prints the note's own voice number, not the
    // index.
    for (int v = s.voiceCount() - 1; v >= 0; --v)
        if (s.isNonHarmonicVoice (v))
        {
            if (! text.empty())
                text += ", ";
            text += s.role (v).toText() + " in voice " + std::to_string (s.note (v)->voice);
        }
    return text;
}

std::vector<std::string> sonorityLines (const HarmonyAnalysis& analysis, const Clock& clock)
{
    const auto& sonorities = analysis.getSonorities();
    const auto& entries = analysis.getEntries();
    std::vector<std::string> lines;
    KeyCodeValue keyInEffect = KeyCode::none;
    for (std::size_t i = 0; i < sonorities.size(); ++i)
    {
        const Sonority& s = *sonorities[i];
        std::string line = clock.at (s.onset());
        // Without an entry the line carries just the time and any non-harmonic tones.
        if (i < entries.size())
        {
            const AnalysisEntry& entry = entries[i];
            // A key stays in effect until an entry names another; the numeral is read in it, while
            // the key column shows the entry's own key.
            if (entry.keyCode() != 0)
                keyInEffect = entry.keyCode();
            const std::string key = keyName (entry.keyCode(), TextStyles::words);
            const juce::String roman = entry.toRomanText (keyInEffect);
            line += "  " + (key.empty() ? std::string ("-") : key);
            line += "  " + (roman.isEmpty() ? std::string ("-") : roman.toStdString());
        }
        const std::string tones = nonHarmonicTones (s);
        if (! tones.empty())
            line += "  " + tones;
        lines.push_back (line);
    }
    return lines;
}

std::vector<std::string> findingLines (const HarmonyAnalysis& analysis, const Clock& clock)
{
    const auto& sonorities = analysis.getSonorities();
    const auto& entries = analysis.getEntries();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < entries.size() && i < sonorities.size(); ++i)
        for (int e = 0; e < entries[i].getErrorCount(); ++e)
        {
            const AnalysisError found = entries[i].getError (e);
            lines.push_back (std::string (severityWord (found.severity)) + " " + std::to_string (found.id) + " "
                             + found.getLabel (false).toStdString() + " at " + clock.at (sonorities[i]->onset())
                             + ": " + found.getExplanation().toStdString());
        }
    return lines;
}

bool checkText (const juce::String& text, const juce::String& name, bool assessed, std::vector<std::string>& lines,
                juce::String& error)
{
    menc::Score score;
    Options options;
    options.barlinesByMeter = true;
    if (! read (text, name, score, error, options))
        return false;

    const bool built = runChecker (score, assessed ? romanComposition : std::int16_t (0), [&] (HarmonyChecker& checker) {
        const Clock clock = clockOf (score.info, checker.getSonorities());
        // Replaces whatever lines held; when reading or building fails, lines stays as it was.
        lines = sonorityLines (checker, clock);
        for (auto& line : findingLines (checker, clock))
            lines.push_back (std::move (line));
    });
    if (! built)
        error = name + ":0: the score could not be built";
    return built;
}

bool runChecker (const menc::Score& score, std::int16_t composition, const std::function<void (HarmonyChecker&)>& read)
{
    // The builder and the checker report what they stumble over on standard output.
    std::ostringstream diagnostics;
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    menc::Music music (graph::analysisNodeFactory());
    const bool built = music.walk (score, true);
    HarmonyChecker checker;
    if (built)
        checker.run (music, composition);
    // Restored before read is called, so the callback can print, and before diagnostics is
    // destroyed, as std::cout would otherwise point to a dead buffer.
    std::cout.rdbuf (standardOutput);
    if (built)
        read (checker);
    return built;
}
} // namespace progression
