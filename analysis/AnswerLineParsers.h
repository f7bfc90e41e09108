#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/ChordTables.h"
#include "analysis/GraphToScoreDataHandler.h"
#include "analysis/SonorityBuilder.h"
#include "music/ScoreData.h"

#include <vector>

// The automatic answers of the analysis line for the analysis types that need no harmony
// check: chord symbols, intervals, notes with scale degrees, and empty slots. A parser walks
// the music graph into the sonorities of its result record; the record's entry step then
// makes one AnalysisEntry per sonority, with errors where the notes give no answer. An
// entry's sonority number is its sonority's index; the sonority holds the instant's island.
namespace mtw
{
// What every result record holds: a copy of the score's information, the sonorities and
// the entries (one per sonority, same order), all owned.
class AnswerLineAnalysis
{
public:
    AnswerLineAnalysis() = default;
    virtual ~AnswerLineAnalysis();
    AnswerLineAnalysis (const AnswerLineAnalysis&) = delete;
    AnswerLineAnalysis& operator= (const AnswerLineAnalysis&) = delete;

    // Makes the entries from the sonorities, replacing any made before.
    virtual void buildEntries() = 0;

    menc::ScoreInfo info;
    SonorityList sonorities;
    std::vector<AnalysisEntry> entries;
};

// "Chordal Analysis": the chord of every sonority from the complete chords in every
// inversion, its root and its figures; error 969 where the notes form no chord.
class ChordSymbolAnalysis : public AnswerLineAnalysis
{
public:
    ChordSymbolAnalysis();
    void buildEntries() override;
    // Error 969 on the entry of every sounding sonority without chord.
    void addNonChordErrors();

    const ChordDefinitionTable& table() const noexcept { return chordTable; }

private:
    ChordDefinitionTable chordTable;
};

// "Interval Analysis": the interval from the lowest to the highest sounding note.
class IntervalAnalysis : public AnswerLineAnalysis
{
public:
    void buildEntries() override;
};

// "Note Analysis" and, with the scale-degree flag, "Scale Degree Analysis": the pitch and
// octave of a single sounding note and its degree in the key in force.
class NoteAndDegreeAnalysis : public AnswerLineAnalysis
{
public:
    explicit NoteAndDegreeAnalysis (bool checkScaleDegrees) : scaleDegrees (checkScaleDegrees) {}
    void buildEntries() override;
    bool checksScaleDegrees() const noexcept { return scaleDegrees; }

private:
    bool scaleDegrees;
};

// "Roll-Your-Own Analysis": empty slots, one per sonority.
class BlankAnalysis : public AnswerLineAnalysis
{
public:
    void buildEntries() override;
};

// The degree code (degree times 16 plus 1 lowered, 2 diatonic, 3 raised) of a pitch class
// in the scale of the key, taken on the scale step of the same letter; 0 when the key has
// no scale or the pitch is more than one step of alteration away.
ScaleDegreeCode scaleDegreeInKey (PitchClass pitchClass, KeyCodeValue key);

//==============================================================================
// The walk shared by the four parsers: voice mode unless a chord token holds several notes;
// ties followed, so a tied note is one record spanning its chain.
class AnswerLineParser : public menc::GraphToScoreDataHandler
{
public:
    AnswerLineParser (const menc::Music& music, AnswerLineAnalysis& result, int mode, const ChordDefinitionTable* table);

    const SonorityBuilder& builder() const noexcept { return sonorityBuilder; }

protected:
    void begin (const juce::String& title, int number, int partCount, const juce::StringArray& partNames) override;
    void event (Ratio onset, Ratio duration, const menc::ScoreDataList& records, graph::Island* island) override;
    void end() override {}

    AnswerLineAnalysis& result;
    SonorityBuilder sonorityBuilder;
};

class GraphToChordSymbolAnalysisParser : public AnswerLineParser
{
public:
    GraphToChordSymbolAnalysisParser (const menc::Music& music, ChordSymbolAnalysis& result);
};

class GraphToIntervalAnalysisParser : public AnswerLineParser
{
public:
    GraphToIntervalAnalysisParser (const menc::Music& music, IntervalAnalysis& result);
};

class GraphToNoteAndDegreeAnalysisParser : public AnswerLineParser
{
public:
    GraphToNoteAndDegreeAnalysisParser (const menc::Music& music, NoteAndDegreeAnalysis& result);
};

class GraphToBlankAnalysisParser : public AnswerLineParser
{
public:
    GraphToBlankAnalysisParser (const menc::Music& music, BlankAnalysis& result);
};
} // namespace mtw
