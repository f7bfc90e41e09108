#pragma once

#include "music/MusicCode.h"
#include "music/TheoryVocabulary.h"

#include <vector>

// The forms of the minor mode for the scale steps; any other value is the natural minor.
namespace MinorForm
{
constexpr int natural = 0, melodic = 1, harmonic = 2;
}

// The seven ascending steps of a mode above its tonic, from the perfect unison. The
// minor form chooses natural, melodic (raised sixth and seventh) or harmonic (raised
// seventh) minor and is ignored by the other modes. Empty for a mode outside 1-7.
std::vector<IntervalWord> getScaleStepSet (ModeCode mode, int minorForm);

// Appends the pitch classes of the key's scale, tonic first; nothing for a key without
// a real mode or spelled tonic.
void scalePitchClasses (KeyCodeValue key, int minorForm, std::vector<PitchClass>& out);
