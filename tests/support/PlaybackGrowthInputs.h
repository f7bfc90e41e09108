#pragma once

// Inputs of the playback and media-link readers whose size grows with one count, for the
// growth checks (n against 8n) of the tests and the benchmarks:
// - progression texts (tools/progression/ProgressionText.h) of `measures` measures of 4/4 in
//   which one key sounds in two voices at once, as the score-to-MIDI rendering meets them;
// - internet shortcut files whose link carries `parameters` query parameters.

#include <cstdint>
#include <string>

namespace playbackgrowth
{
namespace detail
{
inline std::string repeated (const std::string& bar, std::uint64_t count)
{
    std::string text;
    text.reserve (bar.size() * count);
    for (std::uint64_t i = 0; i < count; ++i)
        text += bar;
    return text;
}

inline std::string progression (const std::string& soprano, const std::string& alto, std::uint64_t measures)
{
    return "key: C major\nS: " + soprano + "\nA: " + alto + "\nT: " + repeated ("G3/2 E3/2 | ", measures)
           + "\nB: " + repeated ("C3/1 | ", measures) + "\n";
}
} // namespace detail

// Soprano and alto in unison on the same line, tied across every bar line: each note of one
// is struck at the same moment as the same key in the other.
inline std::string tiedUnisonProgression (std::uint64_t measures)
{
    std::string line;
    for (std::uint64_t i = 0; i < measures; ++i)
        line += i % 2 == 0 ? "E5 D5 C5/2~ | " : "C5 D5 E5/2~ | ";
    // The last bar's note ties to nothing.
    if (const auto lastTie = line.rfind ("~"); lastTie != std::string::npos)
        line.erase (lastTie, 1);
    return detail::progression (line, line, measures);
}

// Soprano and alto doubled: the same quarter notes in both voices.
inline std::string doubledVoicesProgression (std::uint64_t measures)
{
    const std::string line = detail::repeated ("E5 D5 C5 D5 | ", measures);
    return detail::progression (line, line, measures);
}

// The soprano holds one key tied through every bar while the alto strikes the same key on
// every beat: each stroke comes while the key still sounds.
inline std::string heldUnderRepeatsProgression (std::uint64_t measures)
{
    std::string soprano = detail::repeated ("C5/1~ | ", measures);
    if (const auto lastTie = soprano.rfind ("~"); lastTie != std::string::npos)
        soprano.erase (lastTie, 1);
    return detail::progression (soprano, detail::repeated ("C5 C5 C5 C5 | ", measures), measures);
}

// An internet shortcut file whose link to a video holds `parameters` query parameters
// before its "v": 2 bytes each.
inline std::string internetShortcutWithParameters (std::uint64_t parameters)
{
    return "[InternetShortcut]\r\nURL=https://www.youtube.com/watch?" + detail::repeated ("a&", parameters) + "v=x\r\n";
}
} // namespace playbackgrowth
