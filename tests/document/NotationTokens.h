#pragma once

#include "document/Vl2NotationFlow.h"

#include "analysis/graph/AnalysisMarkup.h"

#include <vector>

// Every analysis token of the element's score, in order.
inline std::vector<graph::AnalysisToken*> tokensOf (Vl2NotationFlow& flow)
{
    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (flow.getMusic()->getTop(), tokens);
    return tokens;
}
