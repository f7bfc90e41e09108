#pragma once

class TwoWayArchive;

// The switches of one harmony check, stored with each score under "analysisSettings".
struct AnalysisOptions
{
    bool allowModulation = true;
    bool checkUnresolvedLeadingTones = true;
    // The walk replaces this switch by its texture test: non-harmonic tones are classified
    // exactly when the voice-leading checks are on.
    bool classifyNonHarmonicTones = true;
    bool consolidateStrongAugmented = true;
    bool allowLoweredSeventhScaleDegee = false; // the stored key keeps this spelling
    bool allowDominantTriadConfirmsHomeKey = false;
    bool allowDeceptiveSecondaries = false;

    // Loads or saves the seven switches, one boolean field each, by the archive's direction.
    void readWrite (TwoWayArchive& archive);
    void serialize (TwoWayArchive& archive) { readWrite (archive); }

    bool operator== (const AnalysisOptions&) const = default;
};
