#pragma once

#include "analysis/graph/AnalysisMarkup.h"
#include "engraving/House.h"

namespace modern
{
// Answers the analysis layer's markup switches from a house style: which severities of
// checker findings the score shows. The house style must outlive the adapter.
class HouseMarkupSwitches : public graph::MarkupSwitches
{
public:
    explicit HouseMarkupSwitches (const House& h) noexcept : house (h) {}

    bool showErrors() const override { return house.showErrors; }
    bool showWarnings() const override { return house.showWarnings; }
    bool showRemarks() const override { return house.showRemarks; }
    bool showComments() const override { return house.showComments; }

private:
    const House& house;
};
} // namespace modern
