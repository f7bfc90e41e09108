#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisOptions.h"
#include "analysis/ChordTables.h"
#include "analysis/SonorityBuilder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace menc
{
class Music;
}

// Everything one harmony and voice-leading check of a score produces: the sonorities, one
// entry per sonority, the score's first key and meter, whether the voice-leading checks
// apply, a copy of the options and the assessment type of the run. The sonority parser
// (mtw::GraphToSonorityParser) fills it from the music graph.
class HarmonyAnalysis
{
public:
    // Both tables must outlive the analysis.
    HarmonyAnalysis (const ChordDefinitionTable& recognitionTable, const DegreeChordTable& degreeTable,
                     const AnalysisOptions& options);
    virtual ~HarmonyAnalysis();
    HarmonyAnalysis (const HarmonyAnalysis&) = delete;
    HarmonyAnalysis& operator= (const HarmonyAnalysis&) = delete;

    // Empties the sonorities, the entries and the runs without key area; title empty; number,
    // first key, first meter and assessment type 0. The checks flag and the voice ids are
    // left for the next walk to set.
    void reset();

    const ChordDefinitionTable& recognitionTable() const noexcept { return *recognition; }
    const DegreeChordTable& degreeTable() const noexcept { return *degrees; }

    SonorityList& getSonorities() noexcept { return sonorities; }
    const SonorityList& getSonorities() const noexcept { return sonorities; }
    std::vector<AnalysisEntry>& getEntries() noexcept { return entries; }
    const std::vector<AnalysisEntry>& getEntries() const noexcept { return entries; }
    std::vector<int>& getUnassignedRuns() noexcept { return unassignedRuns; }

    KeyCodeValue getFirstKey() const noexcept { return firstKey; }
    void setFirstKey (KeyCodeValue key) noexcept { firstKey = key; }
    MeterKindCode getFirstMeter() const noexcept { return firstMeter; }
    void setFirstMeter (MeterKindCode meter) noexcept { firstMeter = meter; }

    const juce::String& getTitle() const noexcept { return title; }
    void setTitle (const juce::String& newTitle) { title = newTitle; }
    int getNumber() const noexcept { return number; }
    void setNumber (int newNumber) noexcept { number = newNumber; }

    // Voice-leading checks apply: no chord token of the score holds more than one note.
    bool checksEnabled() const noexcept { return checks; }
    void setChecksEnabled (bool enabled) noexcept { checks = enabled; }

    AnalysisOptions& getOptions() noexcept { return options; }
    const AnalysisOptions& getOptions() const noexcept { return options; }

    std::int16_t getAssessmentType() const noexcept { return assessmentType; }
    void setAssessmentType (std::int16_t type) noexcept { assessmentType = type; }
    bool isAssessed() const noexcept { return assessmentType != 0; }

    // The score's voice ids as the walk delivered them; voice v of a sonority (0 the lowest)
    // is named by the id at position count - 1 - v.
    const std::vector<std::int32_t>& getVoiceIds() const noexcept { return voiceIds; }
    void setVoiceIds (const std::vector<std::int32_t>& ids) { voiceIds = ids; }
    // The decimal id of voice v; "0" outside the list.
    juce::String voiceName (int voice) const;

    //==========================================================================
    // Harmonic analysis: the chord of every beat group and the role of every note.

    // A chord read from a list of notes, with the close stack it was read from.
    struct ChordReading
    {
        ChordCode chord;
        std::vector<PitchWord> stack;
        bool isEmpty() const noexcept { return chord.isBits0To11Zero(); }
    };

    // Goes through the score beat group by beat group: recognises the chord of each group's
    // strong sonority where the parser found none, lets the group's weaker sonorities share
    // it, and classifies the non-harmonic tones when that is switched on. A pick-up before
    // the first strong sonority gets nothing.
    void analyzeHarmony();

    // Finds and stores the chord of the group's first sonority, treating dissonant notes as
    // passing or suspended where the notes around them allow. secondary may be null.
    void recognizeGroupChord (const std::vector<Sonority*>& group, Sonority* secondary);
    // The chord of f's notes over the bass x (voice w of f), each dissonant new note replaced
    // by where it goes in the secondary sonority (new treatment) and each dissonant held
    // note by its resolution (held treatment). stable marks f's voices that hold their
    // pitch through the group; newNotes are f's notes struck at the group start.
    ChordReading chordFromNotes (const Sonority& f, const Sonority* secondary, const SonorityNote* x, int w,
                                 bool heldTreatment, bool newTreatment, const std::vector<bool>& stable,
                                 const std::vector<const SonorityNote*>& newNotes) const;
    // The recognition table's first reading of the notes' pitch classes; empty when none.
    ChordReading lookUpChord (const std::vector<PitchWord>& pitches) const;
    // Where tone n goes in the later sonority t: the same score note, else a note a second
    // away consonant with the bass x, downward first; null when there is none.
    static const SonorityNote* findStepResolution (const SonorityNote& n, const Sonority& t, const PitchWord& x);
    // Either is a rest, or the interval is a perfect unison, fifth or octave, or a third or sixth.
    static bool isConsonantWithBass (const PitchWord& bass, const PitchWord& n) noexcept;
    // The sonority in which the held tone n of s resolves; null when it does not.
    static Sonority* findSuspensionResolution (const SonorityNote& n, const Sonority& s);
    // A sounding note that every sonority of the group after the first holds at the same pitch.
    static bool isStableInGroup (const SonorityNote& n, const std::vector<Sonority*>& group);
    // The list holds n itself or a note of the same pitch.
    static bool containsNote (const std::vector<const SonorityNote*>& notes, const SonorityNote& n) noexcept;
    // Appends the notes struck in s, not held from the previous sonority. With pitch matching a
    // note at a pitch sounding before in the same voice (checks on) or in any voice (checks
    // off) counts as held.
    void collectNewNotes (const Sonority& s, std::vector<const SonorityNote*>& notes, bool pitchMatching) const;
    // a is a dominant seventh whose root rises a fourth to the major or minor triad b.
    static bool isDominantSeventhResolution (const Sonority& a, const Sonority& b) noexcept;
    // a is diminished and its root rises a minor second to the major or minor triad b.
    static bool isLeadingToneResolution (const Sonority& a, const Sonority& b) noexcept;

    //==========================================================================
    // Non-harmonic tones.

    // Gives a role to every sounding note of s that is neither a chord tone nor already
    // classified; a dominant triad's minor seventh makes the chord a dominant seventh.
    void classifyNonHarmonicTones (Sonority& s);
    // The role code of voice i's note in s between the previous sonority q and the later r.
    static int classifyTone (Sonority& q, const Sonority& s, const Sonority& r, int i);
    // Writes the role into voice i of s and of the following sonorities that still sound n,
    // except where the voice already has a non-harmonic role.
    static void applyToneRole (Sonority& s, const SonorityNote* n, int code, int i);

    //==========================================================================
    // The whole check and the rules of voice leading and chord usage.

    // One complete analysis of the music: reset, the assessment type (0: no assessment), the
    // walk into sonorities, the harmonic analysis, the entries and the rules. The results are
    // the entry list (one entry per sonority, same order) and the sonorities.
    void run (const menc::Music& music, std::int16_t assessment);

    // One entry per sonority that has none yet, carrying the sonority's index, chord, root,
    // repeat mark, metric stress and score node.
    void makeEntries();

    // Walks the sonorities once and records every breach of the rules of four-part writing
    // and chord usage on the entries.
    void checkSonorities();

    // Records an error on p's entry with its label, short code and explanation, unless p is
    // weak and the strong sonority that begins its beat group already holds an equal error.
    void addError (Sonority& p, int id, int severity, int argument1, int argument2);

    // The entry of a sonority; null when it has none.
    AnalysisEntry* entryOf (const Sonority& s) noexcept;
    const AnalysisEntry* entryOf (const Sonority& s) const noexcept;

    void checkVoicing (Sonority& p, const Sonority* q);
    void checkSpacing (Sonority& p);
    void checkCrossing (Sonority& p);
    void checkOverlap (Sonority& p, const Sonority& q);
    void checkMotion (Sonority& q, const Sonority& p);
    void checkChordMembers (Sonority& p);
    void checkSevenths (Sonority& p);
    void checkChromaticChords (Sonority& p);
    void checkAugmentedSixth (Sonority& p, const Sonority& h);
    void checkLeadingTone (Sonority& p);

    // The voice's note in s is not the one it holds in the previous sonority; with no
    // previous sonority every sounding note is new.
    static bool isNewNote (const Sonority& s, int voice) noexcept;
    // The melodic motion of a voice from a to b; the empty interval (quality 15, number 0)
    // where either note is a rest or the voice is missing.
    static IntervalWord motionOf (const Sonority& a, const Sonority& b, int voice) noexcept;

private:
    const ChordDefinitionTable* recognition;
    const DegreeChordTable* degrees;
    SonorityList sonorities;
    std::vector<AnalysisEntry> entries;
    std::vector<int> unassignedRuns;
    KeyCodeValue firstKey = 0;
    MeterKindCode firstMeter = 0;
    juce::String title;
    int number = 0;
    bool checks = false;
    AnalysisOptions options;
    std::int16_t assessmentType = 0;
    std::vector<std::int32_t> voiceIds;
};
