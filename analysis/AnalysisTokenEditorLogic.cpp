#include "analysis/AnalysisTokenEditorLogic.h"

#include "analysis/AnalysisGrammar.h"
#include "analysis/ChordWords.h"
#include "analysis/RomanNumeralGrammar.h"
#include "analysis/graph/KeyInEffect.h"

namespace
{
constexpr TheoryLineDisplayStyle romanNumeralsAlternative = 10; // a second roman-numeral line
constexpr std::int32_t independentEntryFlag = 0x1;

// The roman-numeral text of an entry as the editor shows it. A cadential six-four is written
// with its "Cad" numeral: the plain numeral ("I64") would read back without the usage.
juce::String editableRomanText (const AnalysisEntry& e, KeyCodeValue keyInEffect)
{
    if (e.getChordUsage() != ChordUsage::cadentialSixFour || e.getScaleDegree() != 0x12 || e.isSecondary()
        || e.isPivot())
        return e.toRomanText (keyInEffect);

    std::string text;
    if (e.isDirect())
        text = keyNameOf (e.getKeyTonic(), e.getKeyMode(), TextStyles::symbols) + ":";
    const ChordCode chord = e.getChordType();
    text += (chord.hasMinorQuality() ? "cad" : "Cad") + chord.figureText (false);
    return juce::String (text);
}

// Compact chord names leave out a seventh's quality equal to the triad's ("M7" for "MM7");
// the seventh then shows only through its figures, and a single quality with seventh figures
// reads back with that quality as the seventh, an augmented triad taking a minor seventh.
// So the compact name reads back as the same chord except for an augmented seventh on an
// augmented triad and a seventh chord written with other figures (a student's triad figures);
// those are shown with both qualities.
bool compactNameReadsBack (const ChordCode& chord) noexcept
{
    if (chord.sizeClass() != 10 || chord.triadQuality() != chord.seventhQuality())
        return true;
    if (chord.hasAugmentedQuality())
        return false;
    switch (chord.inversion())
    {
        case 1: case 2: case 3: case 4: case ChordInversion::wildcard: return true;
        default: return false;
    }
}
} // namespace

AnalysisTokenEditorLogic::AnalysisTokenEditorLogic (graph::AnalysisToken& t, TheoryLineDisplayStyle displayStyle, Role r,
                                                    const menc::ScoreInfo* info)
    : token (t),
      style (displayStyle),
      editorRole (r),
      scoreInfo (info),
      entry (r == Role::student ? t.studentAnalysis : t.overrideAnalysis)
{
    showEntryText();
    // A teacher's text that the grammar could not read comes back as typed, dimmed.
    dimmed = ! editsStudentEntry() && entry.isEmpty() && ! entry.isInputTextEmpty() && hasGrammar (style);
}

bool AnalysisTokenEditorLogic::hasGrammar (TheoryLineDisplayStyle displayStyle) noexcept
{
    switch (displayStyle)
    {
        case TheoryLineDisplay::romanNumerals:
        case romanNumeralsAlternative:
        case TheoryLineDisplay::chordSymbols:
        case TheoryLineDisplay::chordTypes:
        case TheoryLineDisplay::intervals:
        case TheoryLineDisplay::pitch:
        case TheoryLineDisplay::pitchClass:
        case TheoryLineDisplay::scaleDegree:
            return true;
        default:
            return false;
    }
}

bool AnalysisTokenEditorLogic::isIndependentStudentEntry() const noexcept
{
    return editsStudentEntry() && (token.flags & independentEntryFlag) != 0;
}

juce::String AnalysisTokenEditorLogic::showEntryText()
{
    key = keyInEffectAt (&token, KeySource::forRole);
    if (key == KeyCode::none && scoreInfo != nullptr)
        key = scoreInfo->key;
    text = chooseText();
    return text;
}

juce::String AnalysisTokenEditorLogic::chooseText() const
{
    // A teacher's text that the grammar could not read is shown as it was typed, not the
    // automatic analysis behind it.
    if (! editsStudentEntry() && entry.isEmpty() && ! entry.isInputTextEmpty() && hasGrammar (style))
        return entry.getText();

    // A teacher's empty text falls back to the same text of the automatic analysis.
    const auto withFallback = [this] (auto textOf)
    {
        juce::String result = textOf (entry);
        if (! editsStudentEntry() && result.isEmpty())
            result = textOf (token.automaticAnalysis);
        return result;
    };

    juce::String result;
    switch (style)
    {
        case TheoryLineDisplay::chordSymbols:
            result = withFallback ([] (const AnalysisEntry& e)
                                  { return e.chordSymbolText (compactNameReadsBack (e.getChordType())); });
            break;
        case TheoryLineDisplay::chordTypes:
            result = withFallback ([] (const AnalysisEntry& e)
                                  { return e.chordTypeText (compactNameReadsBack (e.getChordType())); });
            break;
        case TheoryLineDisplay::romanNumerals:
        case romanNumeralsAlternative:
            if (! editsStudentEntry())
                result = withFallback ([this] (const AnalysisEntry& e) { return editableRomanText (e, key); });
            else if (isIndependentStudentEntry())
            {
                // The key the student's entry was given on entry is not shown back.
                AnalysisEntry shown (entry);
                const KeyCodeValue own = shown.keyCode();
                if (own != KeyCode::none && own == token.automaticOrOverride().keyCode())
                {
                    shown.clearTonicization (AnalysisEntry::direct);
                    shown.setKey (KeyCode::none);
                }
                result = editableRomanText (shown, key);
            }
            else
                result = editableRomanText (entry, key);
            break;
        case TheoryLineDisplay::intervals:
            // A downward interval keeps its direction mark, so that the shown text reads back
            // as the same interval; upward and harmonic intervals are shown without one.
            result = withFallback ([] (const AnalysisEntry& e)
            {
                juce::String shown = e.intervalText (TextStyles::symbols);
                if (shown.isNotEmpty() && ! e.interval.isUpward() && e.interval.number() != 0)
                    shown << "-";
                return shown;
            });
            break;
        case TheoryLineDisplay::pitch:
            result = withFallback ([] (const AnalysisEntry& e) { return e.pitchText (true); });
            break;
        case TheoryLineDisplay::pitchClass:
            result = withFallback ([] (const AnalysisEntry& e) { return e.pitchText (false); });
            break;
        case TheoryLineDisplay::scaleDegree:
            result = withFallback ([] (const AnalysisEntry& e) { return e.scaleDegreeText(); });
            break;
        default:
            result = entry.getText();
            break;
    }

    if (editsStudentEntry() && result.isEmpty())
        result = entry.getText();
    return result;
}

bool AnalysisTokenEditorLogic::parseEntry (const juce::String& typed, juce::String& message)
{
    const std::uint32_t flags = editsStudentEntry() ? ParseFlags::studentEntry : ParseFlags::teacherEntry;
    switch (style)
    {
        case TheoryLineDisplay::romanNumerals:
        case romanNumeralsAlternative:
        {
            if (! parseRomanNumeral (entry, typed, flags, key, message))
                return false;
            // An independent student's numeral is read in the key of the analysis. Without
            // such a key the entry stays keyless rather than direct without a key.
            const KeyCodeValue analysisKey = token.automaticOrOverride().keyCode();
            if (isIndependentStudentEntry() && ! entry.isDirect() && analysisKey != KeyCode::none)
            {
                entry.setKey (analysisKey);
                entry.addTonicization (AnalysisEntry::direct);
            }
            return true;
        }
        case TheoryLineDisplay::chordSymbols: return parseChordSymbol (entry, typed, true, flags, message);
        case TheoryLineDisplay::chordTypes:   return parseChordSymbol (entry, typed, false, flags, message);
        case TheoryLineDisplay::intervals:    return parseIntervalAnswer (entry, typed, flags, message);
        case TheoryLineDisplay::pitch:        return parsePitchAnswer (entry, typed, true, message);
        case TheoryLineDisplay::pitchClass:   return parsePitchAnswer (entry, typed, false, message);
        case TheoryLineDisplay::scaleDegree:  return parseScaleDegreeAnswer (entry, typed, message);
        default:                              return false;
    }
}

AnalysisTokenEditorLogic::Commit AnalysisTokenEditorLogic::commitToken (const juce::String& typed)
{
    const juce::String trimmed = typed.trim();
    const AnalysisEntry backup (entry);
    entry.setText (trimmed);
    error.clear();

    if (parseEntry (trimmed, error))
    {
        // The parsers start from a cleared entry; what was typed stays with the answer.
        entry.setText (trimmed);
        dimmed = false;
        return Commit::accepted;
    }
    if (editsStudentEntry())
    {
        entry.clear();
        entry.setText (trimmed);
        return Commit::keptTypedText;
    }
    dimmed = true;
    if (hasGrammar (style))
    {
        // The teacher's answer is what was typed, unread: it is drawn marked as a student's
        // unreadable text is, never as the last prefix that could be read.
        entry.clear();
        entry.setText (trimmed);
        return Commit::keptUnreadableText;
    }
    entry.copyFields (backup);
    return Commit::restoredBackup;
}
