/*
 * Compares a student's analysis (the gradee) with the expected one (the authority) and records
 * deductions and explained errors in the gradee. A grading function stores the item's points,
 * charges the whole item if the answer is unreadable, and otherwise lets the compare functions
 * find the differences. For the partial differences, report functions pass a message builder to
 * charge, which consults the point distribution before it stores a deduction and adds an error.
 * Only the gradee is changed; the authority and the distribution are read.
 */
#include "analysis/EntryGrading.h"

#include "analysis/AssessmentType.h"
#include "analysis/ChordTables.h"
#include "analysis/ChordWords.h"

#include <array>
#include <string>

namespace
{
constexpr TextStyle words = TextStyles::words;
constexpr TextStyle symbols = TextStyles::symbols;

// Messages are written as UTF-8 into a std::string and become a framework string once,
// when the error is made.
using Message = std::string;

// The two overloads let message code wrap a call without caring which string type it returns.
std::string text (const juce::String& s)
{
    return s.toStdString();
}

// Hands back the same object, so a temporary passed in lives only to the end of the full
// expression. Use the result at once and do not keep a reference to it.
const std::string& text (const std::string& s)
{
    return s;
}

Message& operator<< (Message& m, const char* t)          { return m.append (t); }
Message& operator<< (Message& m, const std::string& t)   { return m.append (t); }
Message& operator<< (Message& m, const juce::String& t)  { return m.append (t.toRawUTF8()); }

// The rule every compared field follows: an authority wildcard accepts anything but a
// missing value; an authority "none" rejects a given value only when the mask's flag is set;
// otherwise the values must be equal.
bool fieldDiffers (int gradee, int authority, int wildcard, int none, std::uint32_t mask, std::uint32_t flag) noexcept
{
    // The wildcard test comes first: the authority asks for some value, so only a gradee without
    // one differs.
    if (authority == wildcard)
        return gradee == none;
    // For example, an authority inversion of 0 with the inversion flag set rejects a gradee
    // inversion of 1; with a mask of 0 the same gradee passes.
    if (authority == none)
        return (mask & flag) != 0 && gradee != none;
    // Reached only when the authority gives a definite value, so a gradee that left the field out
    // differs too.
    return gradee != authority;
}

// The report pattern: a category the distribution does not charge (0 or positive) is left
// alone; otherwise the deduction is stored and the error added. The message is written only
// then, by build, which appends everything but the closing full stop; a build that returns
// false charges the slot without adding an error.
template <class Build>
void charge (AnalysisEntry& gradee, const PointDistribution& distribution, int slot, int id, Build&& build)
{
    // Deductions are negative numbers: a slot value of -2 costs two points, while 0 switches the
    // category off and its error is not reported either.
    const double deduction = distribution.getValue (slot);

    if (deduction >= 0.0)
        return;

    // The value is stored, not summed. Several differences reported under one slot, such as a
    // secondary target wrong in both quality and inversion, cost one deduction but add one error
    // each.
    gradee.getPointsAndErrors().setValue (slot, deduction);

    Message message;
    message.reserve (160);

    if (! build (message))
        return;

    // Builders passed to charge must leave out the closing full stop. Messages given to
    // chargeWholeItem bring their own.
    message += ".";
    gradee.addError (makeGradingError (id, message));
}

// The whole item is wrong: every deduction is charged and the error added whatever the
// distribution's categories say.
void chargeWholeItem (AnalysisEntry& gradee, const PointDistribution& distribution, int id,
                      const Message& message)
{
    // The size of the deduction comes from slot 0, the item's full worth, and not from the slots
    // of the single categories.
    setAllDeductions (gradee, -distribution.getValue (0));
    gradee.addError (makeGradingError (id, message));
}

void startGrading (AnalysisEntry& gradee, const PointDistribution& distribution)
{
    // Runs before any early return of a grading function, so that a correct, a partly wrong and an
    // unreadable answer all carry the item's points in slot 0.
    gradee.getPointsAndErrors().setValue (0, distribution.getValue (0));
}

std::string chordName (const ChordCode& chord)
{
    return chord.nameText (words);
}

std::string intervalText (const IntervalWord& interval)
{
    // Gives both forms of the interval, the words first and the symbol in parentheses.
    return interval.describe (words) + " (" + interval.describe (symbols) + ")";
}

// "a triad", "a seventh chord" or "an augmented sixth", by the chord's size class.
const char* chordKindText (const ChordCode& chord)
{
    if (! chord.isFourNoteChord())
        return "a triad";
    // Only four-note chords get this far, and those that are not seventh chords are named as
    // augmented sixths.
    if (chord.isSeventhChord())
        return "a seventh chord";
    return "an augmented sixth";
}

// The chord of a secondary chord's target or a pivot's right side. A typed target is held as
// its triad quality alone (no size class), which is named as the triad of that quality.
std::string secondChordName (const ChordCode& chord)
{
    // Combining 0x600 with the quality builds a code that can be named: quality 2 becomes 0x602.
    // The inversion is carried over. A chord that already has a size class, or has no quality at
    // all, is named as it stands.
    if (chord.sizeClass() == 0 && chord.triadQuality() != 0)
        return ChordCode (0x600 | chord.triadQuality(), chord.inversion(), 0).nameText (words);
    return chordName (chord);
}

// What the entry's second chord is in inversion, after "but the entry ": its inversion when
// plain, "invalid" otherwise; a typed target never gives an inversion (0).
std::string secondInversionOfEntry (int inversion)
{
    // Zero has to be caught first: isPlainInversion accepts it, but inversionWord returns an empty
    // string for it, and the sentence would end after "is ".
    if (inversion == 0)
        return "gives no inversion";
    return "is " + (isPlainInversion (inversion) ? inversionWord (inversion, words) : std::string ("invalid"));
}

bool isUnrecognisedRoman (const AnalysisEntry& entry) noexcept
{
    // Tonics use -1 for no value and the other fields 0. One filled field is enough to count as an
    // answer, which is then graded part by part instead of being charged as a whole.
    return entry.getChordType().code() == 0 && entry.getScaleDegree() == 0 && entry.getTonicization() == 0
        && entry.getKeyMode() == 0 && entry.getKeyMode2() == 0 && entry.getScaleDegree2() == 0
        && entry.getKeyTonic() == -1 && entry.getKeyTonic2() == -1;
}

bool isClearedInterval (const IntervalWord& interval) noexcept
{
    // Both parts must be missing. An interval with only a quality or only a number is not treated
    // as cleared.
    return interval.quality() == IntervalQuality::none && interval.number() == 0;
}
} // namespace

//==============================================================================
bool isUnrecognisedAnswer (const AnalysisEntry& entry, int kind) noexcept
{
    // The tests match those with which the grading functions decide that an entry cannot be read,
    // so a change on one side has to be made on the other as well.
    switch (kind)
    {
        case AssessmentKind::romanNumeral:
            return isUnrecognisedRoman (entry);
        case AssessmentKind::chordSymbol:
        case AssessmentKind::chordType:
            // A chord without root, or a root without chord, still counts as an answer;
            // gradeChordSymbol then reports the missing part on its own.
            return entry.getChordType().code() == 0 && entry.getPitch() == -1;
        case AssessmentKind::interval:
            return isClearedInterval (entry.interval);
        case AssessmentKind::pitch:
        case AssessmentKind::pitchClass:
            return entry.getPitch() == -1;
        case AssessmentKind::scaleDegree:
            return entry.getScaleDegree() == 0;
        default:
            // Kinds without a test here are never reported as unrecognised.
            return false;
    }
}

//==============================================================================
std::uint32_t unspecifiedMask (const AnalysisEntry& authority) noexcept
{
    // A flag means that the authority leaves the part out and a gradee that supplies it is wrong.
    // Only the main chord and the tonicization are examined; no flag is set here for key, scale
    // degree, chord usage or chord root, so the comparisons let extra values of those pass.
    const auto chord = authority.getChordType();
    std::uint32_t mask = 0;

    if (chord.code() == 0 || chord.triadQuality() == 0)
        mask |= UnspecifiedFlag::chord;
    if (chord.seventhQuality() == 0)
        mask |= UnspecifiedFlag::seventh;
    if (chord.inversion() == 0)
        mask |= UnspecifiedFlag::inversion;
    if (authority.getTonicization() == 0)
        mask |= UnspecifiedFlag::tonicization;

    return mask;
}

// Returns a combination of the chordQuality and inversion bits, or 0 when the chords agree. The
// two special authorities, full wildcard and no chord, are settled before the single fields are
// looked at.
int compareChords (const ChordCode& gradee, const ChordCode& authority, std::uint32_t mask) noexcept
{
    using namespace GradingDifference;

    // With a full wildcard any chord will do, in any inversion; only a gradee without chord
    // differs.
    if (authority.isFullWildcard())
        return gradee.code() == 0 ? chordQuality : 0;

    // An authority without chord can only yield a quality difference. The gradee's inversion is
    // not examined, so a superfluous chord is reported once and not twice.
    if (authority.code() == 0)
        return (mask & UnspecifiedFlag::chord) != 0 && gradee.code() != 0 ? chordQuality : 0;

    int result = 0;

    // Triad and seventh share one result bit, so a chord that is wrong in both still counts as one
    // quality difference. The value 15 is the wildcard of either field.
    if (fieldDiffers (gradee.triadQuality(), authority.triadQuality(), 15, 0, mask, UnspecifiedFlag::chord)
        || fieldDiffers (gradee.seventhQuality(), authority.seventhQuality(), 15, 0, mask, UnspecifiedFlag::seventh))
        result |= chordQuality;

    if (fieldDiffers (gradee.inversion(), authority.inversion(), ChordInversion::wildcard, 0, mask,
                      UnspecifiedFlag::inversion))
        result |= inversion;

    return result;
}

int compareKeys (PitchClass gradeeTonic, ModeCode gradeeMode, PitchClass authorityTonic, ModeCode authorityMode,
                 std::uint32_t mask) noexcept
{
    // Tonic and mode each follow the wildcard rule on their own, so an authority can fix the tonic
    // and leave the mode open. Either one differing makes the whole key differ.
    const bool differs = fieldDiffers (gradeeTonic, authorityTonic, PitchClasses::wildcard, -1, mask, UnspecifiedFlag::key)
                      || fieldDiffers (gradeeMode, authorityMode, Mode::wildcard, Mode::none, mask, UnspecifiedFlag::key);
    return differs ? GradingDifference::key : 0;
}

int compareScaleDegrees (ScaleDegreeCode gradee, ScaleDegreeCode authority, std::uint32_t mask) noexcept
{
    return fieldDiffers (gradee, authority, ScaleDegree::wildcard, 0, mask, UnspecifiedFlag::scaleDegree)
             ? GradingDifference::scaleDegree
             : 0;
}

int compareChordUsages (int gradee, int authority, std::uint32_t mask) noexcept
{
    // Usages have no wildcard value, which is why the rule for "none" is written out here instead
    // of going through fieldDiffers.
    const bool differs = authority == ChordUsage::none ? (mask & UnspecifiedFlag::chordUsage) != 0 && gradee != ChordUsage::none
                                                       : gradee != authority;
    return differs ? GradingDifference::chordUsage : 0;
}

int compareChordRoots (const AnalysisEntry& gradee, const AnalysisEntry& authority, std::uint32_t mask) noexcept
{
    // The root of a chord is held in the entry's pitch field, where -1 stands for no root.
    return fieldDiffers (gradee.getPitch(), authority.getPitch(), PitchClasses::wildcard, -1, mask,
                         UnspecifiedFlag::chordRoot)
             ? GradingDifference::chordRoot
             : 0;
}

int compareIntervals (const IntervalWord& gradee, const IntervalWord& authority, std::uint32_t mask) noexcept
{
    using namespace GradingDifference;
    // Quality, distance and direction are judged independently and combined as bits. For the
    // distance, take equal numbers: an authority with one extra octave accepts a gradee with none
    // unless the intervalOctaves flag is set, whereas a simple authority rejects a gradee with an
    // extra octave.
    int result = 0;

    if (gradee.quality() != authority.quality())
        result |= intervalQuality;

    // A compound interval may be named by its simple form, but a simple one not by a compound.
    if (gradee.number() != authority.number()
        || (gradee.extraOctaves() != authority.extraOctaves()
            && (authority.isSimple() || (mask & UnspecifiedFlag::intervalOctaves) != 0)))
        result |= intervalDistance;

    // Direction counts only on request. gradeInterval passes a mask of 0, so there an interval
    // read downward matches the same interval read upward.
    if ((mask & UnspecifiedFlag::intervalDirection) != 0 && gradee.isUpward() != authority.isUpward())
        result |= intervalDirection;

    return result;
}

//==============================================================================
AnalysisError makeGradingError (int id, std::string_view message)
{
    // The grading concepts' texts are made once; other ids are looked up every time.
    struct ConceptTexts
    {
        juce::String label, shortCode;
        std::string frame; // "Error: " + the label on one line + ". "
    };
    // The label is fetched twice with different flags: one form becomes the error's label, the
    // other goes on a single line into the explanation's frame.
    const auto textsOf = [] (int conceptId)
    {
        return ConceptTexts { getErrorLabel (conceptId, true), getErrorShortCode (conceptId),
                              "Error: " + getErrorLabel (conceptId, false).toStdString() + ". " };
    };
    // Filled on the first call and kept for the life of the program, so a later change to the
    // label texts would not reach these errors.
    static const auto gradingConcepts = [&textsOf]
    {
        // The array spans the ids from key to wrongScaleDegree inclusive, hence the added 1. An
        // id's index is its distance from key, so ids added to the range must stay between these
        // two ends.
        std::array<ConceptTexts, 1 + GradingError::wrongScaleDegree - GradingError::key> texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = textsOf (GradingError::key + static_cast<int> (i));
        return texts;
    }();
    static const auto unrecognisedChord = textsOf (GradingError::unrecognisedChord);

    // Declared outside the branches because the pointer below may refer to it until the error is
    // built.
    ConceptTexts other;
    const ConceptTexts* texts = &other;

    if (id == GradingError::unrecognisedChord)
        texts = &unrecognisedChord;
    else if (id >= GradingError::key && id <= GradingError::wrongScaleDegree)
        texts = &gradingConcepts[static_cast<size_t> (id - GradingError::key)];
    else
        other = textsOf (id);

    std::string explanation;
    explanation.reserve (texts->frame.size() + message.size());
    explanation.append (texts->frame).append (message);

    // The length passed to fromUTF8 is a count of bytes, not of characters, which matters once a
    // message contains accidentals or other non-ASCII text.
    return AnalysisError (static_cast<std::uint16_t> (id), ErrorSeverities::error, texts->label,
                          juce::String::fromUTF8 (explanation.data(), static_cast<int> (explanation.size())),
                          texts->shortCode, 0, 0, false);
}

void appendExpected (std::string& message, std::string_view text)
{
    // Ends in "but " with the trailing space, so the caller must go on with the second half of the
    // sentence.
    message.append ("Expected ").append (text).append (" but ");
}

void appendMissingComponent (const AnalysisEntry& gradee, std::string& message, std::string_view componentName)
{
    // Separates an entry left blank from one that has text without a readable component. The
    // caller has already written "the entry " and adds any full stop itself.
    if (gradee.isInputTextEmpty())
        message += "is empty";
    else
        message.append ("does not contain a valid ").append (componentName);
}

//==============================================================================
void reportChordQuality (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    // The builder captures by reference, which works because charge runs it, if at all, before
    // returning. The report functions below rely on the same thing.
    charge (g, d, GradingSlot::chordQuality, GradingError::chordQuality, [&] (Message& m)
    {
        // An authority without chord charges a gradee that gives one.
        appendExpected (m, a.getChordType().code() != 0 ? chordName (a.getChordType()) : std::string ("no chord"));
        m << "the entry ";
        if (g.getChordType().code() != 0)
            m << "is " << chordName (g.getChordType());
        else
            appendMissingComponent (g, m, "chord quality");
        return true;
    });
}

void reportInversion (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    charge (g, d, GradingSlot::inversion, GradingError::inversion, [&] (Message& m)
    {
        // An authority that gives no inversion charges a gradee that gives one.
        const int expected = a.getChordType().inversion();
        appendExpected (m, expected != 0 ? inversionWord (expected, words) : std::string ("no inversion"));
        m << "the entry ";
        const auto chord = g.getChordType();
        const int inversion = chord.inversion();
        // Zero counts as a plain inversion, so it needs its own test first. Beyond the plain
        // values, 10 and 11 read as underspecified and the rest as incompatible: an inversion of 7
        // on a triad gives "is incompatible for a triad".
        if (inversion == 0)
            appendMissingComponent (g, m, "inversion");
        else if (isPlainInversion (inversion))
            m << "is " << text (inversionWord (inversion, words));
        else
            m << "is " << (isUnderspecifiedInversion (inversion) ? "underspecified" : "incompatible") << " for "
              << chordKindText (chord);
        return true;
    });
}

void reportScaleDegree (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    charge (g, d, GradingSlot::romanDegree, GradingError::romanDegree, [&] (Message& m)
    {
        appendExpected (m, text (scaleDegreeToText (a.getScaleDegree(), words)));
        m << "the entry ";
        if (g.getScaleDegree() != 0)
            m << "is " << text (scaleDegreeToText (g.getScaleDegree(), words));
        else
            appendMissingComponent (g, m, "scale degree");
        return true;
    });
}

void reportKey (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    charge (g, d, GradingSlot::key, GradingError::key, [&] (Message& m)
    {
        // Covers an entry that names a key although the authority does not; there is no expected
        // key to print, so the sentence takes another form.
        if (! a.isDirect())
        {
            m << "no key is expected";
            return true;
        }
        appendExpected (m, text (keyName (a.keyCode(), words)));
        m << "the entry ";
        if (g.isDirect())
            m << "is " << text (keyName (g.keyCode(), words));
        else
            appendMissingComponent (g, m, "key");
        return true;
    });
}

void reportSecondaryChord (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d, int kind)
{
    charge (g, d, GradingSlot::secondaryChord, GradingError::tonicization, [&] (Message& m)
    {
        using namespace GradingDifference;
        // The kind is one GradingDifference value, not a combination of bits; a caller with
        // several differences calls once for each. All kinds share the secondary-chord slot.
        switch (kind)
        {
            case chordQuality:
                m << "Expected secondary chord's target to be " << secondChordName (a.getChordType2())
                  << " but the entry is " << secondChordName (g.getChordType2());
                return true;
            case inversion:
                m << "Expected secondary chord's target to be "
                  << text (inversionWord (a.getChordType2().inversion(), words)) << " but the entry "
                  << secondInversionOfEntry (g.getChordType2().inversion());
                return true;
            case scaleDegree:
                m << "Expected secondary chord's target to be " << text (scaleDegreeToText (a.getScaleDegree2(), words))
                  << " but the entry is " << text (scaleDegreeToText (g.getScaleDegree2(), words));
                return true;
            case missingPart:
                // The authority is printed as a complete roman numeral, because the entry has no
                // target with which a single part could be compared.
                m << "Expected secondary chord " << a.toRomanText().toStdString() << " but the entry "
                  << (g.isInputTextEmpty() ? "does not contain a secondary target"
                                           : "does not contain a valid secondary target");
                return true;
            case unexpectedPart:
                m << "a secondary chord is not expected";
                return true;
            default:
                // An unknown kind has no sentence: charge then keeps the deduction but adds no
                // error.
                return false;
        }
    });
}

void reportPivotChord (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d, int kind)
{
    charge (g, d, GradingSlot::pivotChord, GradingError::tonicization, [&] (Message& m)
    {
        using namespace GradingDifference;
        // Works like reportSecondaryChord, with the same error id but a deduction slot of its own,
        // and with a case for the key on the pivot's right side.
        switch (kind)
        {
            case key:
                m << "Expected pivot's right-side key to be " << text (keyName (a.secondKeyCode(), words))
                  << " but the entry is " << text (keyName (g.secondKeyCode(), words));
                return true;
            case chordQuality:
                m << "Expected pivot's right-side chord to be " << secondChordName (a.getChordType2())
                  << " but the entry is " << secondChordName (g.getChordType2());
                return true;
            case inversion:
                m << "Expected pivot's right-side inversion to be "
                  << text (inversionWord (a.getChordType2().inversion(), words)) << " but the entry "
                  << secondInversionOfEntry (g.getChordType2().inversion());
                return true;
            case scaleDegree:
                m << "Expected pivot's right-side roman degree to be "
                  << text (scaleDegreeToText (a.getScaleDegree2(), words)) << " but the entry is "
                  << text (scaleDegreeToText (g.getScaleDegree2(), words));
                return true;
            case missingPart:
                m << "Expected pivot chord " << a.toRomanText().toStdString() << " but the entry "
                  << (g.isInputTextEmpty() ? "does not contain a pivot" : "does not contain a valid pivot chord");
                return true;
            case unexpectedPart:
                m << "a pivot chord is not expected";
                return true;
            default:
                return false;
        }
    });
}

void reportChordUsage (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    charge (g, d, GradingSlot::chordUsage, GradingError::chordUsage, [&] (Message& m)
    {
        if (a.getChordUsage() == ChordUsage::none)
            m << "No chord usage is expected but ";
        else
            appendExpected (m, text (chordUsageWord (a.getChordUsage(), words)));
        m << "the entry ";
        // A gradee without usage is reported only when the authority has one, so the name printed
        // here is not empty.
        if (g.getChordUsage() == ChordUsage::none)
            m << "is not " << text (chordUsageWord (a.getChordUsage(), words));
        else
            m << "is " << text (chordUsageWord (g.getChordUsage(), words));
        return true;
    });
}

void reportChordRoot (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d, bool rootExpected)
{
    charge (g, d, GradingSlot::chordRoot, GradingError::chordRoot, [&] (Message& m)
    {
        // Used when a chord type was asked for and the entry names a root as well, so the message
        // has no expected root to quote.
        if (! rootExpected)
        {
            m << "no chord root is expected but the entry contains " << text (pitchClassToText (g.getPitch(), symbols));
            return true;
        }
        appendExpected (m, text (pitchClassToText (a.getPitch(), symbols)));
        m << "the entry ";
        if (g.getPitch() == -1)
            appendMissingComponent (g, m, "chord root");
        else
            m << "is " << text (pitchClassToText (g.getPitch(), symbols));
        return true;
    });
}

void reportIntervalQuality (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    charge (g, d, GradingSlot::intervalQuality, GradingError::intervalQuality, [&] (Message& m)
    {
        // The full interval is quoted on both sides although only its quality is wrong, so the
        // student sees the quality together with its distance.
        appendExpected (m, intervalText (a.interval));
        m << "the entry ";
        if (g.interval.quality() != IntervalQuality::none)
            m << "is " << intervalText (g.interval);
        else
            appendMissingComponent (g, m, "interval quality");
        return true;
    });
}

void reportIntervalDistance (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    charge (g, d, GradingSlot::intervalDistance, GradingError::intervalDistance, [&] (Message& m)
    {
        appendExpected (m, intervalText (a.interval));
        m << "the entry ";
        // A missing number is described as a missing distance even if the entry has a quality.
        if (g.interval.number() != 0)
            m << "is " << intervalText (g.interval);
        else
            appendMissingComponent (g, m, "interval distance");
        return true;
    });
}

//==============================================================================
void gradeRomanNumeral (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d, bool compositionMode)
{
    using namespace GradingDifference;

    // Taken from the authority once and used for the main chord, the degree, the key and the
    // pivot's chord. The secondary target is compared with a mask of 0 instead.
    const auto mask = unspecifiedMask (a);
    startGrading (g, d);

    if (isUnrecognisedRoman (g))
    {
        Message m;
        appendExpected (m, text (a.describe()));
        m << "the entry ";
        appendMissingComponent (g, m, "roman numeral");
        m << ".";
        // Nothing further is compared after this, since every deduction is already charged and
        // more errors would only repeat that the answer is unreadable.
        chargeWholeItem (g, d, GradingError::unrecognisedChord, m);
        return;
    }

    const int chordDifference = compareChords (g.getChordType(), a.getChordType(), mask);
    if ((chordDifference & chordQuality) != 0)
        reportChordQuality (g, a, d);
    if ((chordDifference & inversion) != 0)
        reportInversion (g, a, d);

    if (compareScaleDegrees (g.getScaleDegree(), a.getScaleDegree(), mask) != 0)
        reportScaleDegree (g, a, d);

    // In composition mode only chord quality, inversion and scale degree count. Key, secondary
    // target, pivot and usage are left uncompared.
    if (compositionMode)
        return;

    if (a.isDirect())
    {
        // An entry without key is reported before any comparison. compareKeys alone would not be
        // enough, because isDirect also decides which wording reportKey chooses.
        if (! g.isDirect()
            || compareKeys (g.getKeyTonic(), g.getKeyMode(), a.getKeyTonic(), a.getKeyMode(), mask) != 0)
            reportKey (g, a, d);
    }
    else if (g.isDirect())
    {
        reportKey (g, a, d);
    }

    if (a.isSecondary() && g.isSecondary())
    {
        // The mask of 0 means that whatever the expected target leaves open, for instance its
        // inversion, the entry may fill in without being charged.
        const int targetDifference = compareChords (g.getChordType2(), a.getChordType2(), 0);
        if ((targetDifference & chordQuality) != 0)
            reportSecondaryChord (g, a, d, chordQuality);
        if ((targetDifference & inversion) != 0)
            reportSecondaryChord (g, a, d, inversion);
        if (compareScaleDegrees (g.getScaleDegree2(), a.getScaleDegree2(), 0) != 0)
            reportSecondaryChord (g, a, d, scaleDegree);
    }
    else if (a.isSecondary())
    {
        // When only one side has a target, the parts are not compared one by one; a single error
        // says that it is missing or unexpected.
        reportSecondaryChord (g, a, d, missingPart);
    }
    else if (g.isSecondary())
    {
        reportSecondaryChord (g, a, d, unexpectedPart);
    }

    if (a.isPivot() && g.isPivot())
    {
        if (compareKeys (g.getKeyTonic2(), g.getKeyMode2(), a.getKeyTonic2(), a.getKeyMode2(), 0) != 0)
            reportPivotChord (g, a, d, key);
        if (compareScaleDegrees (g.getScaleDegree2(), a.getScaleDegree2(), 0) != 0)
            reportPivotChord (g, a, d, scaleDegree);
        // An entry that gives no chord on the pivot's right side is not charged for it; key and
        // degree have already been compared.
        if (g.getChordType2().code() != 0)
        {
            const int pivotDifference = compareChords (g.getChordType2(), a.getChordType2(), mask);
            if ((pivotDifference & chordQuality) != 0)
                reportPivotChord (g, a, d, chordQuality);
            if ((pivotDifference & inversion) != 0)
                reportPivotChord (g, a, d, inversion);
        }
    }
    else if (a.isPivot())
    {
        reportPivotChord (g, a, d, missingPart);
    }
    else if (g.isPivot())
    {
        reportPivotChord (g, a, d, unexpectedPart);
    }

    // The flag is passed outright because unspecifiedMask does not set it. A usage given where
    // none is expected is therefore an error here.
    if (compareChordUsages (g.getChordUsage(), a.getChordUsage(), UnspecifiedFlag::chordUsage) != 0)
        reportChordUsage (g, a, d);
}

void gradeChordSymbol (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d, bool isChordSymbol)
{
    using namespace GradingDifference;

    startGrading (g, d);
    const auto mask = unspecifiedMask (a);

    // Only an entry with neither chord nor root loses the whole item. With one of them present,
    // the missing one is charged under its own slot.
    if (g.getChordType().code() == 0 && g.getPitch() == -1)
    {
        Message m;
        appendExpected (m, text (isChordSymbol ? a.chordSymbolText (false) : a.chordTypeText (false)));
        m << "the entry ";
        appendMissingComponent (g, m, isChordSymbol ? "chord symbol" : "chord type");
        m << ".";
        chargeWholeItem (g, d, GradingError::unrecognisedChord, m);
        return;
    }

    const int chordDifference = compareChords (g.getChordType(), a.getChordType(), mask);
    if ((chordDifference & chordQuality) != 0)
        reportChordQuality (g, a, d);
    if ((chordDifference & inversion) != 0)
        reportInversion (g, a, d);

    if (isChordSymbol)
    {
        // With a mask of 0, an authority that has no root accepts whatever root the entry names.
        if (compareChordRoots (g, a, 0) != 0)
            reportChordRoot (g, a, d, true);
    }
    else if (g.getPitch() != -1)
    {
        // A chord-type question does not ask for a root, so naming one is charged even when the
        // chord itself is right.
        reportChordRoot (g, a, d, false);
    }
}

void gradeInterval (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    using namespace GradingDifference;

    startGrading (g, d);

    // The expected text is written only for a wrong answer.
    const auto expected = [&a] { return intervalText (a.interval); };

    if (isClearedInterval (g.interval))
    {
        Message m;
        appendExpected (m, expected());
        m << "the entry ";
        appendMissingComponent (g, m, "interval");
        m << ".";
        chargeWholeItem (g, d, GradingError::unrecognisedInterval, m);
        return;
    }

    // Checked before the comparison, so a quality that cannot go with its number costs the whole
    // item even if the number alone was right.
    if (! g.interval.isQualityCompatible())
    {
        Message m;
        appendExpected (m, expected());
        m << "the quality " << text (intervalQualityToText (g.interval.quality(), words))
          << " is incompatible with the distance.";
        chargeWholeItem (g, d, GradingError::unrecognisedInterval, m);
        return;
    }

    const int difference = compareIntervals (g.interval, a.interval, 0);

    // Suppose a major third is expected: a perfect fifth misses both parts and costs the whole
    // item, a minor third costs only the quality slot, and a major sixth only the distance slot.
    if ((difference & intervalQuality) != 0 && (difference & intervalDistance) != 0)
    {
        Message m;
        appendExpected (m, expected());
        m << "the entry is " << intervalText (g.interval) << ".";
        chargeWholeItem (g, d, GradingError::wrongInterval, m);
    }
    else if ((difference & intervalQuality) != 0)
    {
        reportIntervalQuality (g, a, d);
    }
    else if ((difference & intervalDistance) != 0)
    {
        reportIntervalDistance (g, a, d);
    }
}

void gradePitch (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d, bool withOctave,
                 bool compositionMode)
{
    startGrading (g, d);

    const int id = withOctave ? GradingError::wrongPitch : GradingError::wrongPitchClass;
    // Worked out ahead of the branches because the octave message also has to say whether the note
    // itself is wrong.
    const bool pitchDiffers = g.getPitch() != a.getPitch();
    Message m;

    if (g.getPitch() == -1)
    {
        appendExpected (m, text (a.pitchText (withOctave)));
        m << "the entry ";
        appendMissingComponent (g, m, withOctave ? "pitch" : "pitch class");

        const auto typed = g.getText().toStdString();
        // If the typed text reads as a note after all, the message says so, which helps a student
        // who entered a note in a form the question did not accept.
        if (const auto note = PitchWord::parse (typed); ! note.isEmpty())
            m << " (" << text (note.toString (symbols)) << " is a note)";

        m << ".";
    }
    else if ((withOctave && g.getOctave() == -1) || (! withOctave && ! compositionMode && g.getOctave() != -1))
    {
        // Octave presence is judged before the note. If C is asked for as a pitch class and D4 is
        // entered, the message says that the entry is incorrect and includes an octave. In
        // composition mode a superfluous octave is ignored.
        appendExpected (m, text (a.pitchText (withOctave)));
        m << "the entry " << (pitchDiffers ? "is incorrect and " : "") << (withOctave ? "is missing" : "includes")
          << " an octave.";
    }
    else if (pitchDiffers || (withOctave && g.getOctave() != a.getOctave()))
    {
        // Octaves are compared only when the question asks for them; otherwise a different pitch
        // is the one way to get here.
        appendExpected (m, text (a.pitchText (withOctave)));
        m << "the entry is " << g.pitchText (withOctave) << ".";
    }
    else
    {
        return;
    }

    // Each wrong case ends here with the same charge; there is no partial credit for a right note
    // in the wrong octave.
    chargeWholeItem (g, d, id, m);
}

void gradeScaleDegree (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
{
    startGrading (g, d);

    const ScaleDegreeCode degree = g.getScaleDegree();
    Message m;

    // An absent degree is handled before the validity test so that it gets the message about a
    // blank or unreadable entry.
    if (degree == 0)
    {
        appendExpected (m, text (a.scaleDegreeText()));
        m << "the entry ";
        appendMissingComponent (g, m, "scale degree");
        m << ".";
    }
    else if (! isValidScaleDegree (degree))
    {
        appendExpected (m, text (a.scaleDegreeText()));
        // Tells an entry that has no step number, such as an alteration alone, from one whose
        // number is there but does not make a valid degree.
        m << (scaleDegreeNumber (degree) == 0 ? "the scale degree number is missing."
                                              : "does not contain a valid step.");
    }
    else if (degree != a.getScaleDegree())
    {
        // The codes must be equal, alteration included, and the wildcard rule of
        // compareScaleDegrees plays no part in this comparison.
        appendExpected (m, text (a.scaleDegreeText()));
        m << "the entry is " << g.scaleDegreeText() << ".";
    }
    else
    {
        return;
    }

    // One error id serves the missing, the invalid and the wrong degree; only the message tells
    // them apart.
    chargeWholeItem (g, d, GradingError::wrongScaleDegree, m);
}
