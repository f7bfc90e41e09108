#pragma once

#include "analysis/AnalysisError.h"
#include "analysis/ChordCode.h"
#include "analysis/PointDistribution.h"
#include "music/TheoryVocabulary.h"
#include "primitives/Ratio.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class TwoWayArchive;

// One answer of the analysis line under a score (a roman numeral with its key, a chord
// symbol or type, an interval, a pitch or pitch class, or a scale degree), with the points
// and errors of its grading. The same record holds the computed answer, the teacher's
// override and the student's answer; it is a plain value and copies are deep.
class AnalysisEntry
{
public:
    // Bits of the tonicization set.
    enum Tonicization : std::int16_t
    {
        direct = 1,            // the entry names its own key
        secondary = 2,         // an applied chord
        pivot = 4,             // a pivot chord
        pivotReinterpreted = 8 // the pivot's two readings differ in chord or inversion
    };

    AnalysisEntry() = default;
    AnalysisEntry (const AnalysisEntry&) = default;
    AnalysisEntry& operator= (const AnalysisEntry&) = default;

    // Copies every field, the working fields included.
    AnalysisEntry& copyFields (const AnalysisEntry& other) { return *this = other; }

    // Every field back to its default.
    void clear() { *this = AnalysisEntry(); }

    // Nothing answered: every answer field at its default and no errors. The typed text,
    // the figured bass, the points and the working fields are not looked at.
    bool isEmpty() const noexcept;

    //==========================================================================
    // Keys.
    void setKey (KeyCodeValue key) noexcept;
    void setKeyParts (PitchClass tonic, ModeCode mode) noexcept { keyTonic = tonic; keyMode = mode; }
    void setSecondKey (PitchClass tonic, ModeCode mode) noexcept { keyTonic2 = tonic; keyMode2 = mode; }
    // 0 when the tonic or the mode is missing.
    KeyCodeValue keyCode() const noexcept;
    KeyCodeValue secondKeyCode() const noexcept;

    PitchClass getKeyTonic() const noexcept  { return keyTonic; }
    ModeCode getKeyMode() const noexcept     { return keyMode; }
    PitchClass getKeyTonic2() const noexcept { return keyTonic2; }
    ModeCode getKeyMode2() const noexcept    { return keyMode2; }

    //==========================================================================
    // Tonicization.
    std::int16_t getTonicization() const noexcept { return tonicization; }
    void setTonicization (int bits) noexcept   { tonicization = static_cast<std::int16_t> (bits); }
    void addTonicization (int bits) noexcept   { tonicization = static_cast<std::int16_t> (tonicization | bits); }
    void clearTonicization (int bits) noexcept { tonicization = static_cast<std::int16_t> (tonicization & ~bits); }
    bool isDirect() const noexcept    { return (tonicization & direct) != 0; }
    bool isSecondary() const noexcept { return (tonicization & secondary) != 0; }
    bool isPivot() const noexcept     { return (tonicization & pivot) != 0; }
    // A pivot whose two readings differ.
    bool isPivotReinterpreted() const noexcept { return (tonicization & (pivot | pivotReinterpreted)) == (pivot | pivotReinterpreted); }

    // The degree of the chord an applied or pivot chord stands for, else the own degree.
    ScaleDegreeCode effectiveScaleDegree() const noexcept;
    // A chord, a key and a degree.
    bool hasUsableChord() const noexcept;

    //==========================================================================
    // Answer fields.
    ChordCode getChordType() const noexcept              { return chordType; }
    void setChordType (const ChordCode& chord) noexcept  { chordType = chord; }
    ChordCode getChordType2() const noexcept             { return chordType2; }
    void setChordType2 (const ChordCode& chord) noexcept { chordType2 = chord; }
    ScaleDegreeCode getScaleDegree() const noexcept       { return scaleDegree; }
    void setScaleDegree (ScaleDegreeCode degree) noexcept  { scaleDegree = degree; }
    ScaleDegreeCode getScaleDegree2() const noexcept      { return scaleDegree2; }
    void setScaleDegree2 (ScaleDegreeCode degree) noexcept { scaleDegree2 = degree; }
    PitchClass getPitch() const noexcept        { return pitch; }
    void setPitch (PitchClass p) noexcept       { pitch = p; }
    std::int16_t getOctave() const noexcept     { return octave; }
    void setOctave (int o) noexcept             { octave = static_cast<std::int16_t> (o); }
    IntervalWord getInterval() const noexcept   { return interval; }
    std::int16_t getChordFunction() const noexcept { return chordFunction; }
    void setChordFunction (int f) noexcept         { chordFunction = static_cast<std::int16_t> (f); }
    std::int16_t getChordUsage() const noexcept    { return chordUsage; }
    void setChordUsage (int usage) noexcept        { chordUsage = static_cast<std::int16_t> (usage); }

    juce::String getText() const               { return text; }
    bool isInputTextEmpty() const noexcept     { return text.isEmpty(); }
    void setText (const juce::String& t)       { text = t; }
    juce::String getFigbass() const            { return figbass; }
    void setFigbass (const juce::String& f)    { figbass = f; }

    // Carried, copied and archived; nothing in the entry sets them.
    std::int16_t getKeySignature() const noexcept { return keySignature; }
    std::int16_t getMeter() const noexcept        { return meter; }
    Ratio getDuration() const noexcept            { return duration; }
    std::int32_t getFigure() const noexcept       { return figure; }
    PitchClass getPitch2() const noexcept         { return pitch2; }
    std::int16_t getOctave2() const noexcept      { return octave2; }

    //==========================================================================
    // Written by the analysis.
    std::int32_t getRedundant() const noexcept { return redundant; }
    void setRedundant (int value) noexcept     { redundant = value; }
    // Strict: only the value 2; otherwise any value above 0.
    bool isRedundant (bool strict) const noexcept { return strict ? redundant == 2 : redundant > 0; }
    std::int16_t getMetricStress() const noexcept { return metricStress; }
    void setMetricStress (int stress) noexcept    { metricStress = static_cast<std::int16_t> (stress); }
    std::int32_t getInactive() const noexcept { return inactive; }
    // Sets or clears bit 0 of the inactive set.
    void setInactive (bool flag) noexcept;
    // Sets or clears bit 1 of the inactive set: the instant has no single answer (an interval
    // needs two sounding notes, a pitch exactly one).
    void setNoSingleAnswer (bool flag) noexcept { inactive = flag ? (inactive | 2) : (inactive & ~2); }
    // An authority entry that is inactive is not graded against.
    bool isSkipped() const noexcept { return inactive != 0; }

    // Working fields: not archived, recomputed by every analysis.
    std::int32_t getSonorityNumber() const noexcept  { return sonorityNumber; }
    void setSonorityNumber (int n) noexcept          { sonorityNumber = n; }
    std::int32_t getPivotFromRegion() const noexcept { return pivotFromRegion; }
    void setPivotFromRegion (int region) noexcept    { pivotFromRegion = region; }
    bool isPivotFromRegionSet() const noexcept       { return pivotFromRegion >= 0; }
    std::int32_t getPivotToRegion() const noexcept   { return pivotToRegion; }
    void setPivotToRegion (int region) noexcept      { pivotToRegion = region; }
    bool isPivotToRegionSet() const noexcept         { return pivotToRegion >= 0; }
    std::int32_t getSonorityTag() const noexcept     { return sonorityTag; }
    void setSonorityTag (int tag) noexcept           { sonorityTag = tag; }

    //==========================================================================
    // Points and errors.
    PointsAndErrors& getPointsAndErrors() noexcept             { return pointsAndErrors; }
    const PointsAndErrors& getPointsAndErrors() const noexcept { return pointsAndErrors; }
    void setPointsAndErrors (const PointDistribution& distribution) noexcept { pointsAndErrors = distribution; }

    // Inserts a copy at its sorted place; an error equal in order to some already held
    // goes after them.
    void addError (const AnalysisError& error);
    // A copy of the i-th error; an empty error for an index outside the list.
    AnalysisError getError (int index) const;
    int getErrorCount() const noexcept { return static_cast<int> (errors.size()); }
    // The first held error equal to the one these values make, else an empty error.
    AnalysisError findOrMakeError (std::uint16_t id, ErrorSeverity severity, std::int32_t argument1,
                                   std::int32_t argument2) const;
    // -1 when a goes before b: unflagged first, then higher severity, higher concept group,
    // lower id.
    static int compareErrors (const AnalysisError& a, const AnalysisError& b) noexcept;

    // True when a held error has the id.
    bool hasError (int id) const noexcept;
    // True when a held error has one of the ids. The list is read up to count ids or up to
    // its first 0, whichever comes first; a negative count reads up to the 0. A null list
    // holds no id.
    bool hasErrorIn (const std::uint16_t* ids, int count) const noexcept;
    // Gives every held error with the id the severity, then restores the order of the list
    // (errors that compare equal keep their relative order).
    void setErrorSeverity (int id, ErrorSeverity severity);
    // The same for each id of a zero-terminated list; a null list changes nothing.
    void setErrorSeverities (const std::uint16_t* ids, ErrorSeverity severity);
    // Removes every held error.
    void clearErrors() noexcept { errors.clear(); }

    //==========================================================================
    // Answer texts.
    juce::String chordSymbolText (bool symbols) const;
    juce::String chordTypeText (bool symbols) const;
    juce::String intervalText (TextStyle style) const;
    juce::String pitchText (bool withOctave) const;
    juce::String scaleDegreeText() const;
    // The readable form of an authority: "a major triad in first inversion on the dominant
    // degree (G)", "a secondary tonicization of a major triad on the dominant degree of
    // G-major"... The second key is named only when there is one.
    juce::String describe() const;
    // The roman-numeral answer: "C:" for a direct key, the numeral with quality and figures,
    // then "=" and the new key's reading of a pivot, or "/" and the chord a secondary chord
    // is applied to. The numerals are read in the entry's own key, or in keyInEffect when the
    // entry has none.
    juce::String toRomanText (KeyCodeValue keyInEffect = KeyCode::none) const;

    // The trace line of the grading code: every component that is set, in one line ("key:
    // G major, degree: dominant, triad: M, inversion: root position, inputText: 'V'"); "Empty"
    // when nothing is set. showEmptyText lists an empty typed text too.
    juce::String dump (bool showEmptyText) const;

    void serialize (TwoWayArchive& archive);

    // The answered interval; the grammar writes it directly.
    IntervalWord interval { IntervalCode (0) };

private:
    // Gives the errors with the id the severity; true when one of them changed.
    bool changeSeverity (int id, ErrorSeverity severity) noexcept;
    void restoreErrorOrder();

    std::int32_t redundant = 0;
    std::int16_t tonicization = 0;
    ChordCode chordType;
    PitchClass keyTonic = -1;
    ModeCode keyMode = 0;
    std::int16_t keySignature = 0;
    ScaleDegreeCode scaleDegree = 0;
    PitchClass pitch = -1;
    std::int16_t octave = -1;
    ChordCode chordType2;
    PitchClass keyTonic2 = -1;
    ModeCode keyMode2 = 0;
    ScaleDegreeCode scaleDegree2 = 0;
    std::int16_t meter = 0;
    Ratio duration;
    juce::String text;
    std::int16_t metricStress = 0;
    std::int16_t chordFunction = 0;
    std::int16_t chordUsage = 0;
    std::int32_t figure = 0;
    PitchClass pitch2 = -1;
    std::int16_t octave2 = -1;
    std::int32_t inactive = 0;
    std::int32_t sonorityNumber = -1;
    std::int32_t pivotFromRegion = -1;
    std::int32_t pivotToRegion = -1;
    juce::String figbass;
    std::int32_t sonorityTag = 0;
    PointsAndErrors pointsAndErrors;
    AnalysisErrorList errors;
};

// Sets slots 1-15 of the entry's points one by one to the value: the item is charged as
// wholly wrong when the value is minus slot 0.
void setAllDeductions (AnalysisEntry& entry, double value);
