/*
 * Answers questions about one analysis entry, turns its fields into display texts, keeps its
 * errors in order and moves it to and from an archive. Missing values are marked by -1 for
 * pitches, tonics and octaves and by 0 for modes, degrees and chord codes, and the key and text
 * methods test for these marks. The tonicization bits decide whether the second degree, chord and
 * key are read beside or instead of the first. The error list has to stay sorted by compareErrors,
 * because addError searches it by halves; a change of severity therefore ends in a new sort.
 */
#include "analysis/AnalysisEntry.h"

#include "analysis/ChordTables.h"
#include "analysis/ChordWords.h"
#include "music/archive/TwoWayArchive.h"

#include <algorithm>

namespace
{
// Shared by isEmpty and intervalText, so that both agree on when no interval is given. The test is
// on two bit groups, not on the whole word.
bool isClearedInterval (const IntervalWord& interval) noexcept
{
    return interval.isBits1To4FullAndBits5To8Zero();
}

// A code word stored as its 32-bit pattern.
template <class Word>
void bindWord (TwoWayArchive& archive, std::string_view key, Word& word)
{
    // The archive works on a signed local copy, so the word itself changes only when a load finds
    // the key; otherwise it keeps its value. The casts keep all 32 bits: 0x80000001 is archived as
    // -2147483647 and comes back as 0x80000001.
    auto bits = static_cast<std::int32_t> (word.raw());

    if (archive.bind (key, bits) && archive.isLoading())
        word = Word (MusicCode (static_cast<std::uint32_t> (bits)));
}

// A scale degree stored as an unsigned 16-bit number.
void bindDegree (TwoWayArchive& archive, std::string_view key, ScaleDegreeCode& degree)
{
    // Goes through a local of fixed width, as bindWord does, and leaves the degree alone when
    // saving or when the bind fails.
    auto stored = static_cast<std::uint16_t> (degree);

    if (archive.bind (key, stored) && archive.isLoading())
        degree = static_cast<ScaleDegreeCode> (stored);
}
} // namespace

bool AnalysisEntry::isEmpty() const noexcept
{
    // Pitches, tonics and octaves are compared with -1 because 0 is a value of its own there. An
    // entry that is only marked inactive or redundant, or only carries a metric stress or an
    // error, already counts as not empty.
    return redundant == 0 && tonicization == 0 && chordType.code() == 0 && keyTonic == -1 && keyMode == 0
        && keySignature == 0 && scaleDegree == 0 && pitch == -1 && octave == -1 && chordType2.code() == 0
        && keyTonic2 == -1 && keyMode2 == 0 && scaleDegree2 == 0 && isClearedInterval (interval) && meter == 0
        && duration.isEmpty() && metricStress == 0 && chordFunction == 0 && chordUsage == 0 && figure == 0
        && pitch2 == -1 && octave2 == -1 && inactive == 0 && errors.empty();
}

//==============================================================================
void AnalysisEntry::setKey (KeyCodeValue key) noexcept
{
    keyTonic = keyTonicPitchClass (key);
    // The leading :: is needed: inside the class the plain name means the field, which hides the
    // free function.
    keyMode = ::keyMode (key);
}

KeyCodeValue AnalysisEntry::keyCode() const noexcept
{
    // Half a key is no key: a tonic without mode, or a mode without tonic, gives none, and the
    // conversion below never sees a missing part.
    if (keyTonic == -1 || keyMode == 0)
        return KeyCode::none;

    return KeyCode::fromPitchClassAndMode (keyTonic, keyMode);
}

KeyCodeValue AnalysisEntry::secondKeyCode() const noexcept
{
    if (keyTonic2 == -1 || keyMode2 == 0)
        return KeyCode::none;

    return KeyCode::fromPitchClassAndMode (keyTonic2, keyMode2);
}

ScaleDegreeCode AnalysisEntry::effectiveScaleDegree() const noexcept
{
    // The condition groups as (secondary or pivot). The second degree is then returned even when
    // it is 0; there is no fallback to the first.
    return isSecondary() || isPivot() ? scaleDegree2 : scaleDegree;
}

bool AnalysisEntry::hasUsableChord() const noexcept
{
    // Either degree will do, and the mode is not asked for, so keyCode() can still be none when
    // this returns true.
    return chordType.code() != 0 && keyTonic != -1 && (scaleDegree != 0 || scaleDegree2 != 0);
}

void AnalysisEntry::setInactive (bool flag) noexcept
{
    // Touches bit 0 alone, so the bit set by setNoSingleAnswer survives. With both bits set (3),
    // clearing the flag leaves 2 and isSkipped() stays true.
    inactive = flag ? (inactive | 1) : (inactive & ~1);
}

//==============================================================================
int AnalysisEntry::compareErrors (const AnalysisError& a, const AnalysisError& b) noexcept
{
    // The flag outranks everything else: an unflagged error of low severity goes before a flagged
    // one of high severity. Two flagged errors tie whatever their severity or id, so they stay in
    // the order they were added.
    if (b.isFlagged())
        return a.isFlagged() ? 0 : -1;

    if (a.isFlagged())
        return 1;

    if (a.severity != b.severity)
        return a.severity > b.severity ? -1 : 1;

    if (a.getCategory() != b.getCategory())
        return a.getCategory() > b.getCategory() ? -1 : 1;

    // The last tie-break. The arguments and texts are not compared, so two errors with the same id
    // and severity but different arguments tie.
    if (a.id != b.id)
        return a.id < b.id ? -1 : 1;

    return 0;
}

void AnalysisEntry::addError (const AnalysisError& error)
{
    // After every error that does not sort behind the new one, so that errors of equal
    // order stay in the order they were added.
    const auto position = std::upper_bound (errors.begin(), errors.end(), error,
                                            [] (const AnalysisError& added, const AnalysisError& held)
                                            { return compareErrors (added, held) < 0; });
    // The binary search is valid only on a list already sorted by compareErrors. Inserting at the
    // found place keeps it sorted for the next call.
    errors.insert (position, error);
}

AnalysisError AnalysisEntry::getError (int index) const
{
    // Tested while the index is still signed: cast to size_t, a negative index would become a huge
    // one.
    if (index < 0 || index >= getErrorCount())
        return {};

    return errors[static_cast<size_t> (index)];
}

AnalysisError AnalysisEntry::findOrMakeError (std::uint16_t id, ErrorSeverity severity, std::int32_t argument1,
                                              std::int32_t argument2) const
{
    // Serves only as the search key and is never stored. Equality looks at these four values
    // alone, so the copy returned brings the held error's own flag and texts. The caller can tell
    // a miss by isEmpty().
    const AnalysisError wanted (id, severity, argument1, argument2);

    for (const auto& held : errors)
        if (held == wanted)
            return held;

    return {};
}

bool AnalysisEntry::hasError (int id) const noexcept
{
    return std::any_of (errors.begin(), errors.end(), [id] (const AnalysisError& held) { return held.id == id; });
}

bool AnalysisEntry::hasErrorIn (const std::uint16_t* ids, int count) const noexcept
{
    if (ids == nullptr)
        return false;

    // The count is tested before the element is read, so an array of exactly count ids needs no
    // closing 0. With count 2, the list 513, 514, 515, 0 is searched for 513 and 514 only.
    for (int i = 0; (count < 0 || i < count) && ids[i] != 0; ++i)
        if (hasError (ids[i]))
            return true;

    return false;
}

bool AnalysisEntry::changeSeverity (int id, ErrorSeverity severity) noexcept
{
    // Does not sort, so the list may be out of order when this returns true; the caller must then
    // call restoreErrorOrder. An error that already has the severity does not count as a change.
    bool changed = false;

    for (auto& held : errors)
    {
        if (held.id == id && held.severity != severity)
        {
            held.severity = severity;
            changed = true;
        }
    }

    return changed;
}

void AnalysisEntry::restoreErrorOrder()
{
    std::stable_sort (errors.begin(), errors.end(),
                      [] (const AnalysisError& a, const AnalysisError& b) { return compareErrors (a, b) < 0; });
}

void AnalysisEntry::setErrorSeverity (int id, ErrorSeverity severity)
{
    if (changeSeverity (id, severity))
        restoreErrorOrder();
}

void AnalysisEntry::setErrorSeverities (const std::uint16_t* ids, ErrorSeverity severity)
{
    if (ids == nullptr)
        return;

    bool changed = false;

    // The call stands left of the || on purpose: the other way round, the first change would
    // short-circuit the calls for the remaining ids. Sorting waits until all ids are done, so it
    // runs at most once.
    for (int i = 0; ids[i] != 0; ++i)
        changed = changeSeverity (ids[i], severity) || changed;

    if (changed)
        restoreErrorOrder();
}

//==============================================================================
juce::String AnalysisEntry::chordSymbolText (bool symbols) const
{
    if (chordType.code() == 0)
        return {};

    return juce::String::fromUTF8 (chordType.symbolText (pitch, symbols).c_str());
}

juce::String AnalysisEntry::chordTypeText (bool symbols) const
{
    if (chordType.code() == 0)
        return {};

    // Passing -1 for the root leaves only the type. chordSymbolText gives the same text for an
    // entry whose pitch is -1.
    return juce::String::fromUTF8 (chordType.symbolText (-1, symbols).c_str());
}

juce::String AnalysisEntry::intervalText (TextStyle style) const
{
    if (isClearedInterval (interval))
        return {};

    return juce::String::fromUTF8 (interval.describe (style).c_str());
}

juce::String AnalysisEntry::pitchText (bool withOctave) const
{
    if (pitch == -1)
        return {};

    auto result = pitchClassToText (pitch, TextStyles::symbols);

    if (withOctave)
        result += octaveToText (octave);

    return juce::String::fromUTF8 (result.c_str());
}

juce::String AnalysisEntry::scaleDegreeText() const
{
    if (scaleDegree == 0)
        return {};

    juce::String result;
    // The sign comes before the number, so a raised fourth reads "+4". Any other alteration adds
    // no sign, and a number of 0 is left out.
    const int alteration = scaleDegreeAlteration (scaleDegree);

    if (alteration == ScaleDegree::raised)
        result << "+";
    else if (alteration == ScaleDegree::lowered)
        result << "-";

    if (const int number = scaleDegreeNumber (scaleDegree); number != 0)
        result << number;

    return result;
}

juce::String AnalysisEntry::describe() const
{
    std::string result;

    // When several bits are set, direct wins the opening words over pivot, and pivot over
    // secondary. The degree below is chosen separately, so a direct entry that is also a pivot
    // still names its second degree.
    if (isDirect())
        result = "a direct tonicization of ";
    else if (isPivot())
        result = "a pivot to ";
    else if (isSecondary())
        result = "a secondary tonicization of ";

    const ScaleDegreeCode degree = isPivot() || isSecondary() ? scaleDegree2 : scaleDegree;
    const PitchClass root = isPivot() ? PitchClass (-1) : pitch;

    // A component the entry does not give is left out rather than written as a gap: a chord
    // without quality is "a chord", an inversion that is not given (0) or root position is
    // not named, and a chord without degree (no key was found for it) names no degree.
    const auto name = chordType.nameText (TextStyles::words);
    result += "a " + (name.empty() ? std::string ("chord") : name);

    if (const auto inversion = inversionWord (chordType.inversion(), TextStyles::words);
        chordType.inversion() != ChordInversion::rootPosition && ! inversion.empty())
        result += " in " + inversion;

    if (const auto degreeText = scaleDegreeToText (degree, TextStyles::words); ! degreeText.empty())
        result += " on the " + degreeText + " degree";

    // Root and second key exclude each other: the key is named only without a root. A pivot always
    // takes the key branch, since its root was set to -1 above.
    if (root != -1)
        result += " (" + pitchClassToText (root, TextStyles::symbols) + ")";
    else if (const auto key = secondKeyCode(); key != KeyCode::none)
        result += " of " + keyName (key, TextStyles::words);

    return juce::String::fromUTF8 (result.c_str());
}

juce::String AnalysisEntry::toRomanText (KeyCodeValue keyInEffect) const
{
    const KeyCodeValue ownKey = keyCode();
    // The entry's own key wins; the caller's key only fills in when tonic or mode is missing.
    const KeyCodeValue key = ownKey != KeyCode::none ? ownKey : keyInEffect;
    std::string text;
    if (isDirect())
        text = keyNameOf (keyTonic, keyMode, TextStyles::symbols) + ":";
    text += chordType.romanNumeralWithQuality (scaleDegree, key);

    // A pivot is written as two readings of one chord: a triad that is vi in C and ii in G has the
    // shape "vi=G:ii". When the second chord's low twelve bits are zero, the first chord is read
    // again with the second degree. Pivot is tested first, so an entry with both bits gets no "/"
    // part; that part is read in the first key, not the second.
    if (isPivot())
    {
        // The second numeral is read in the second key: its accidentals are that key's.
        const ChordCode second = chordType2.isBits0To11Zero() ? chordType : chordType2;
        const KeyCodeValue secondKey = secondKeyCode();
        text += "=" + keyNameOf (keyTonic2, keyMode2, TextStyles::symbols) + ":"
                + second.romanNumeralWithQuality (scaleDegree2, secondKey != KeyCode::none ? secondKey : key);
    }
    else if (isSecondary())
        text += "/" + chordType2.romanNumeralWithQuality (scaleDegree2, key);

    return juce::String (text);
}

//==============================================================================
void AnalysisEntry::serialize (TwoWayArchive& archive)
{
    // These four are not archived, so loading into a used entry would otherwise keep values from
    // its former content.
    if (archive.isLoading())
    {
        sonorityTag = 0;
        sonorityNumber = -1;
        pivotFromRegion = -1;
        pivotToRegion = -1;
    }

    // Saving and loading run through these same calls. The key strings are the stored format: data
    // archived under an old key is not found after a rename, and some keys, such as "Annotations",
    // differ from their field's name.
    archive.bind ("redundant", redundant);
    archive.bind ("tonicization", tonicization);
    bindWord (archive, "chordType", chordType);
    archive.bind ("keyTonic", keyTonic);
    archive.bind ("keyMode", keyMode);
    archive.bind ("keySignature", keySignature);
    bindDegree (archive, "scaleDegree", scaleDegree);
    archive.bind ("pitch", pitch);
    archive.bind ("octave", octave);
    bindWord (archive, "chordType2", chordType2);
    archive.bind ("keyTonic2", keyTonic2);
    archive.bind ("keyMode2", keyMode2);
    bindDegree (archive, "scaleDegree2", scaleDegree2);
    bindWord (archive, "interval", interval);
    archive.bind ("meter", meter);
    archive.bind ("duration", duration);
    archive.bind ("text", text);
    archive.bind ("metricStress", metricStress);
    archive.bind ("chordFunction", chordFunction);
    archive.bind ("chordUsage", chordUsage);
    archive.bind ("figure", figure);
    archive.bind ("pitch2", pitch2);
    archive.bind ("octave2", octave2);
    archive.bind ("inactive", inactive);
    archive.bind ("figbass", figbass);
    archive.bind ("PointDistribution", pointsAndErrors);
    archive.bind ("Annotations", errors);
}

void setAllDeductions (AnalysisEntry& entry, double value)
{
    auto& points = entry.getPointsAndErrors();

    // Starts at 1 because slot 0 is the amount the deductions are measured against. With slot 0 at
    // 4, passing -4 charges the whole item.
    for (int i = 1; i < PointDistribution::numSlots; ++i)
        points.setValue (i, value);
}
