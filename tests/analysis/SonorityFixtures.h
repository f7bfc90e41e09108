#pragma once

#include "analysis/Sonority.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Small builders of sonorities from note names ("C4", "F#3"; "R" for a resting voice).
namespace sonority_fixtures
{
inline SonorityNotePtr noteOf (const std::string& name, int voice)
{
    auto n = std::make_shared<SonorityNote>();
    n->pitch = PitchWord::parse (name);
    n->voice = voice;
    return n;
}

// Voices from the bass up, separated by blanks.
inline std::vector<SonorityNotePtr> notesOf (const std::string& names)
{
    std::vector<SonorityNotePtr> notes;
    std::istringstream in (names);
    std::string name;
    while (in >> name)
        notes.push_back (noteOf (name, static_cast<int> (notes.size())));
    return notes;
}

inline std::unique_ptr<Sonority> makeSonority (const std::string& names, int index = 0, int stress = 0)
{
    auto s = std::make_unique<Sonority> (index, Ratio (index), notesOf (names), false, 0);
    s->setMetricStress (stress);
    return s;
}

// A chain of sonorities linked in order, destroyed front to back.
struct Chain
{
    std::vector<std::unique_ptr<Sonority>> items;

    Sonority& add (std::unique_ptr<Sonority> s)
    {
        items.push_back (std::move (s));
        if (items.size() > 1)
            Sonority::connect (*items[items.size() - 2], *items.back());
        return *items.back();
    }
    Sonority& operator[] (std::size_t i) { return *items[i]; }
};
} // namespace sonority_fixtures
