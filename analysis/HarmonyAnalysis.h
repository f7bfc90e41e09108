#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisOptions.h"
#include "analysis/ChordTables.h"
#include "analysis/KeyAnalysis.h"
#include "analysis/SonorityBuilder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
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
    // The sonority in which the held tone n of s resolves; null when it does not. With runs
    // the next pitch of the voice is looked up there.
    static Sonority* findSuspensionResolution (const SonorityNote& n, const Sonority& s, SonorityRuns* runs = nullptr);
    // A sounding note that every sonority of the group after the first holds at the same pitch.
    static bool isStableInGroup (const SonorityNote& n, const std::vector<Sonority*>& group);
    // The list holds n itself or a note of the same pitch.
    static bool containsNote (const std::vector<const SonorityNote*>& notes, const SonorityNote& n) noexcept;
    // Appends the notes struck in s, not held from the previous sonority. With pitch matching a
    // note at a pitch sounding before in the same voice (checks on) or in any voice (checks
    // off) counts as held.
    void collectNewNotes (const Sonority& s, std::vector<const SonorityNote*>& notes, bool pitchMatching) const;
    // The bass note of f's previous sonority when f's bass (voice w) is reached from it by step
    // and left by step (a passing or neighbour tone); null otherwise.
    static const SonorityNote* passedBassNote (const Sonority& f, int w, SonorityRuns* runs);
    // Every voice of the secondary sonority t strikes a new pitch after s and t's notes form a
    // complete chord: t takes (or keeps) that chord of its own (true) instead of sharing s's.
    // False, and t unchanged, otherwise.
    bool readsOwnChord (const Sonority& s, Sonority& t) const;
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
    // walk into sonorities, the harmonic analysis, the key analysis with the entries, and the
    // rules. The results are the entry list (one entry per sonority, same order) and the
    // sonorities.
    void run (const menc::Music& music, std::int16_t assessment);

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
    // s.findNext (otherRoot, 0), looked up in the runs of roots while checkSonorities runs.
    Sonority* nextOtherRoot (const Sonority& s) const;
    void checkAugmentedSixth (Sonority& p, const Sonority& h);
    void checkLeadingTone (Sonority& p);

    // The voice's note in s is not the one it holds in the previous sonority; with no
    // previous sonority every sounding note is new.
    static bool isNewNote (const Sonority& s, int voice) noexcept;
    // The melodic motion of a voice from a to b; the empty interval (quality 15, number 0)
    // where either note is a rest or the voice is missing.
    static IntervalWord motionOf (const Sonority& a, const Sonority& b, int voice) noexcept;

    //==========================================================================
    // Key analysis: key areas, tonicizations, pivot chords and the entries.

    // Places every sonority in a key and writes one entry per sonority: the home key and
    // its relative, the keys that dominant chords point to and resolve into, the degree of
    // every chord in every key, modulations through pivot chords, applied chords, figured
    // bass and chord functions. Needs the chords of the harmonic analysis.
    void analyzeKeys();

    const std::vector<std::unique_ptr<KeyArea>>& getKeyAreas() const noexcept { return keyAreas; }
    const std::vector<Tonicization>& getTonicizations() const noexcept { return tonicizations; }

    KeyArea* homeKeyArea() const noexcept;
    // Null outside the list.
    KeyArea* keyAreaAt (int index) const noexcept;
    KeyArea* findKeyAreaByTonic (PitchClass tonic) const noexcept;
    // An area of that tonic and mode; one of that tonic without mode takes the mode.
    KeyArea* findKeyArea (PitchClass tonic, ModeCode mode) noexcept;
    // The area of the tonic, made without mode when there is none.
    KeyArea* findOrAddKeyArea (PitchClass tonic);
    KeyArea& addKeyArea (PitchClass tonic, ModeCode mode);

    // The steps of analyzeKeys, in their order.
    void linkRootMotions();
    void findTonicizations (KeyCodeValue homeKey);
    void addTonicization (KeyArea& area, Sonority& from, Sonority& to);
    void decideModes (KeyCodeValue homeKey);
    void addRelativeKeys();
    void markRepeatedChords();
    void makeEntries();
    void computeDegrees (KeyArea& area);
    // 0 neither is redundant, 1 the first, 2 the second.
    int compareKeyAreas (const KeyArea& first, const KeyArea& second) const noexcept;
    void removeRedundantKeyAreas();
    void assignKeyAreas();
    // Splits the sonorities first..last between area a's head and area b's tail, with a pivot
    // where both fit; both walks stay inside first..last.
    void splitRunAtPivot (int first, int last, int a, int b);
    // Gives every chord still without key the key in force before it when it fits that key
    // (or is an applied chord there), else the next key after it when it fits that one.
    void assignChordsToKeyInForce();
    // The sonority becomes a pivot from area a into area b when b fits it.
    void markPivot (int sonority, int a, int b);
    // Sonority indexes of the unassigned runs, as (first, last) pairs; also kept in the
    // analysis's list of unassigned runs.
    const std::vector<int>& findUnassignedRuns();
    std::vector<Cadence> collectCadences() const;
    void writeEntries();
    void assignChordFunctions();

    // The root of g points to the home tonic (or for a minor-like home key, to its relative
    // major's tonic) by a fourth up.
    static bool isDominantOf (PitchClass root, KeyCodeValue homeKey) noexcept;
    // A major chord whose third is not in the home key's scale.
    static bool isForeignMajorTriad (const Sonority& s, KeyCodeValue homeKey);

private:
    // The key area of an entry (-1 none) and the assignment of one.
    int areaOf (int sonority) const noexcept;
    void assign (int sonority, int area) noexcept;
    bool hasChordAt (int sonority) const noexcept;
    bool fitsAt (int area, int sonority) const noexcept;
    bool fitsOrTonicizedAt (int area, int sonority) const noexcept;
    int sonorityCount() const noexcept { return static_cast<int> (sonorities.size()); }

    const ChordDefinitionTable* recognition;
    const DegreeChordTable* degrees;
    SonorityList sonorities;
    // While analyzeHarmony runs, the next other pitch of each voice (the notes do not change
    // there); while checkSonorities runs, the next other root (the chords do not change
    // there). Null otherwise.
    SonorityRuns* pitchRuns = nullptr;
    SonorityRuns* rootRuns = nullptr;
    std::vector<AnalysisEntry> entries;
    std::vector<std::unique_ptr<KeyArea>> keyAreas;
    std::vector<Tonicization> tonicizations;
    std::vector<int> repeatMarks;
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
