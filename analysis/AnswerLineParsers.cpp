/*
 * Turns walked music into answer entries in two stages. Constructing a parser ties its sonority
 * builder to the result record's list and copies the score information; the walk then feeds each
 * event to the builder, which fills that list. Only afterwards can buildEntries of the record read
 * the sonorities in order, carrying the running key along where an answer depends on it. The
 * record is shared by both stages, so it must outlive the parser. For chords, addNonChordErrors
 * comes last, since it adds to entries that already exist.
 */
#include "analysis/AnswerLineParsers.h"

#include "analysis/ErrorExplanations.h"
#include "analysis/ScaleSteps.h"
#include "analysis/Sonority.h"

#include <algorithm>

namespace mtw
{
namespace
{
constexpr std::uint16_t unidentifiedChord = 969, unidentifiedInterval = 1335, incorrectScaleDegree = 1340;

// The common start of an entry for all four analyses. A rest still gets its entry, marked
// inactive, so that entries and sonorities stay in step.
AnalysisEntry entryOf (const Sonority& s)
{
    AnalysisEntry entry;
    entry.setSonorityNumber (s.index());
    entry.setInactive (s.isRest());
    return entry;
}

// The pointers are borrowed from the sonority and hold only while it keeps its notes. Null and
// rest notes are left out, so the size of the result is the count of notes that sound.
std::vector<const SonorityNote*> soundingNotes (const Sonority& s)
{
    std::vector<const SonorityNote*> notes;
    for (const SonorityNotePtr& n : s.noteList())
        if (n != nullptr && ! n->pitch.isRest())
            notes.push_back (n.get());
    return notes;
}

// An interval word that names no interval: no quality, no number, or a quality the number
// cannot have.
bool isUnformed (const IntervalWord& interval) noexcept
{
    return interval.quality() == IntervalQuality::none || interval.number() == 0 || ! interval.isQualityCompatible();
}

juce::String noteName (const PitchWord& pitch)
{
    return juce::String (pitch.toString (TextStyles::symbols));
}

AnalysisError gradingError (std::uint16_t id, const juce::String& explanation)
{
    return AnalysisError (id, 4, getErrorLabel (id, true), explanation, getErrorShortCode (id), 0, 0, false);
}
} // namespace

AnswerLineAnalysis::~AnswerLineAnalysis()
{
    info = menc::ScoreInfo();
    clearSonorities (sonorities);
    entries.clear();
}

//==============================================================================
ChordSymbolAnalysis::ChordSymbolAnalysis()
{
    // Filled on construction because the chord parser passes the address of this table to its
    // builder as soon as it is made.
    buildChordSymbolTable (chordTable);
}

void ChordSymbolAnalysis::buildEntries()
{
    entries.clear();
    // Starts from the score's key and moves on at each change, so a sonority without a change is
    // read in the last key given.
    KeyCodeValue runningKey = info.key;
    for (const auto& s : sonorities)
    {
        AnalysisEntry entry = entryOf (*s);
        entry.setChordType (s->chord());
        // The root is asked for only when there is a chord; otherwise the entry holds the explicit
        // none value.
        entry.setPitch (s->hasChord() ? s->rootPitchClass() : PitchClasses::none);
        entry.setMetricStress (s->metricStress());
        // Zero means no change here. The update comes before the figures are made, so the sonority
        // that brings a new key is already figured in it.
        if (s->keyChange() != 0)
            runningKey = s->keyChange();
        // The entry stores the change, not the key in force. With a change on the third sonority,
        // the fourth stores 0 although its figures are still read in the new key.
        entry.setKey (s->keyChange());
        entry.setFigbass (juce::String (s->figuredBassText (runningKey)));
        entries.push_back (std::move (entry));
    }
}

void ChordSymbolAnalysis::addNonChordErrors()
{
    for (const auto& s : sonorities)
    {
        // The sonority's index serves as the position in entries. The bounds test below makes a
        // call before buildEntries add nothing instead of reading past the end.
        const auto i = static_cast<std::size_t> (s->index());
        if (s->isRest() || s->hasChord() || i >= entries.size())
            continue;
        AnalysisError error (unidentifiedChord, 4, getErrorLabel (unidentifiedChord, false), {},
                             getErrorShortCode (unidentifiedChord), 0, 0, false);
        // The explanation is set in a second step because explainChordMembers takes the error
        // itself as an argument.
        error.setExplanation (explainChordMembers (error, *s));
        entries[i].addError (error);
    }
}

//==============================================================================
void IntervalAnalysis::buildEntries()
{
    entries.clear();
    for (const auto& s : sonorities)
    {
        AnalysisEntry entry = entryOf (*s);
        if (! s->isRest())
        {
            const auto notes = soundingNotes (*s);
            // A lone note is not an error: the entry is only flagged as having no single answer.
            if (notes.size() < 2)
                entry.setNoSingleAnswer (true);
            else
            {
                // Only the outer notes count. C, E and G sounding upwards give the interval from C
                // to G, and E plays no part.
                const PitchWord low = s->lowestPitch(), high = s->highestPitch();
                entry.interval = IntervalWord::between (low, high);
                if (isUnformed (entry.interval))
                    entry.addError (gradingError (unidentifiedInterval,
                                                  getErrorLabel (unidentifiedInterval, false) + ". The notes "
                                                      + noteName (low) + " and " + noteName (high)
                                                      + " do not define an interval."));
            }
        }
        entry.setMetricStress (s->metricStress());
        // Set for rests too, so a key change on a silent instant stays visible in the entry.
        entry.setKey (s->keyChange());
        entries.push_back (std::move (entry));
    }
}

//==============================================================================
ScaleDegreeCode scaleDegreeInKey (PitchClass pitchClass, KeyCodeValue key)
{
    std::vector<PitchClass> scale;
    scalePitchClasses (key, MinorForm::natural, scale);
    const LetterCode letter = PitchClasses::letterOf (pitchClass);
    for (std::size_t step = 0; step < scale.size(); ++step)
    {
        if (PitchClasses::letterOf (scale[step]) != letter)
            continue;
        // Measured against the scale's own accidental, not against the plain letter: in G major F
        // sharp has difference 0 and F natural -1.
        const int difference = PitchClasses::accidentalOf (pitchClass) - PitchClasses::accidentalOf (scale[step]);
        if (difference < -1 || difference > 1)
            return 0;
        return static_cast<ScaleDegreeCode> ((static_cast<int> (step) + 1) * 16 + 2 + difference);
    }
    // Reached when the scale is empty or has no step with this letter.
    return 0;
}

void NoteAndDegreeAnalysis::buildEntries()
{
    entries.clear();
    KeyCodeValue runningKey = info.key;
    for (const auto& s : sonorities)
    {
        AnalysisEntry entry = entryOf (*s);
        // A key change on a silent instant still holds for the notes after it.
        if (s->keyChange() != 0)
            runningKey = s->keyChange();
        // A rest keeps no key in its entry, although the running key has already moved on above.
        if (! s->isRest())
        {
            entry.setKey (s->keyChange());
            const auto notes = soundingNotes (*s);
            // Exactly one note is required; two or more sounding together are flagged, not
            // reported as an error.
            if (notes.size() != 1)
                entry.setNoSingleAnswer (true);
            else
            {
                const PitchWord p = notes.front()->pitch;
                entry.setPitch (p.pitchClass());
                entry.setOctave (p.octave());
                const ScaleDegreeCode degree = scaleDegreeInKey (p.pitchClass(), runningKey);
                entry.setScaleDegree (degree);
                // The degree is stored either way, but a 0 becomes an error only when this
                // analysis checks scale degrees.
                if (scaleDegrees && degree == 0)
                    entry.addError (gradingError (incorrectScaleDegree,
                                                  getErrorLabel (incorrectScaleDegree, false) + ". The note "
                                                      + noteName (p)
                                                      + " is not a diatonic, raised or lowered scale degree in the key of "
                                                      + juce::String (keyName (runningKey, TextStyles::words)) + "."));
            }
        }
        entry.setMetricStress (s->metricStress());
        entries.push_back (std::move (entry));
    }
}

//==============================================================================
void BlankAnalysis::buildEntries()
{
    entries.clear();
    for (const auto& s : sonorities)
        entries.push_back (entryOf (*s));
}

//==============================================================================
AnswerLineParser::AnswerLineParser (const menc::Music& musicToWalk, AnswerLineAnalysis& target, int mode,
                                    const ChordDefinitionTable* table)
    : GraphToScoreDataHandler (musicToWalk), result (target)
{
    // The builder writes straight into the result's list, so no copying step is needed after the
    // walk.
    sonorityBuilder.init (result.sonorities, mode, table);
    // Copied before the walk because buildEntries later takes its starting key from here.
    result.info = music.scoreInfo;
}

void AnswerLineParser::begin (const juce::String&, int, int, const juce::StringArray&)
{
    // The question is put to the whole music, so one such chord token changes the mode for the
    // entire walk.
    sonorityBuilder.begin (voiceList(), ! hasChordWithSeveralNotes (music));
}

void AnswerLineParser::event (Ratio, Ratio duration, const menc::ScoreDataList& records, graph::Island* island)
{
    // The onset is dropped: the builder gets durations and records in the order of the walk.
    sonorityBuilder.addEvent (duration, records, island);
}

// The one parser that supplies a chord table; it belongs to the record, which is complete by the
// time this runs.
GraphToChordSymbolAnalysisParser::GraphToChordSymbolAnalysisParser (const menc::Music& m, ChordSymbolAnalysis& r)
    : AnswerLineParser (m, r, SonorityBuilder::chordMode, &r.table())
{
}

GraphToIntervalAnalysisParser::GraphToIntervalAnalysisParser (const menc::Music& m, IntervalAnalysis& r)
    : AnswerLineParser (m, r, SonorityBuilder::intervalMode, nullptr)
{
}

GraphToNoteAndDegreeAnalysisParser::GraphToNoteAndDegreeAnalysisParser (const menc::Music& m, NoteAndDegreeAnalysis& r)
    : AnswerLineParser (m, r, SonorityBuilder::noteMode, nullptr)
{
}

GraphToBlankAnalysisParser::GraphToBlankAnalysisParser (const menc::Music& m, BlankAnalysis& r)
    : AnswerLineParser (m, r, SonorityBuilder::blankMode, nullptr)
{
}
} // namespace mtw
