#pragma once

#include "analysis/graph/AnalysisToken.h"

// The walks back along the analysis row that find the token before a given one and the key
// in effect at a token. Both only read the graph; on a damaged graph whose row runs in a
// circle they end once every island of the circle has been seen.

// The analysis token of the nearest earlier island of the token's row (over PartWiseLink,
// backwards); with skipLocked, tokens whose analysis is locked are passed over. Null when no
// earlier island holds one, or when the token hangs from no island.
graph::AnalysisToken* findPreviousAnalysisToken (const graph::AnalysisToken* token, bool skipLocked);

// Which entry of each token keyInEffectAt consults.
namespace KeySource
{
constexpr int forRole = 0;             // AnalysisToken::analysisForRole
constexpr int automaticOrOverride = 1; // AnalysisToken::automaticOrOverride
// any other value: the automatic analysis
}

// The key in effect at a token: walking back from the token itself, the second key of a
// pivot (on tokens before it) or the key of a direct entry. A mode of 0 is taken as major and
// reported on standard output. 0 when no token gives a key.
KeyCodeValue keyInEffectAt (const graph::AnalysisToken* token, int which);
