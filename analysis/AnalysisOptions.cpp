#include "analysis/AnalysisOptions.h"

#include "music/archive/TwoWayArchive.h"

void AnalysisOptions::readWrite (TwoWayArchive& archive)
{
    // The stored order differs from the order of the members; files rely on it.
    archive.bind ("allowModulation", allowModulation);
    archive.bind ("classifyNonHarmonicTones", classifyNonHarmonicTones);
    archive.bind ("checkUnresolvedLeadingTones", checkUnresolvedLeadingTones);
    archive.bind ("consolidateStrongAugmented", consolidateStrongAugmented);
    archive.bind ("allowDominantTriadConfirmsHomeKey", allowDominantTriadConfirmsHomeKey);
    archive.bind ("allowLoweredSeventhScaleDegee", allowLoweredSeventhScaleDegee);
    archive.bind ("allowDeceptiveSecondaries", allowDeceptiveSecondaries);
}
