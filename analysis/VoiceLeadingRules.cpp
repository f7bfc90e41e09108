/*
 * Checks a finished chain of sonorities for faults of voicing, voice leading and chord treatment.
 * For each sonority with a chord, checkSonorities looks at spacing, crossing and overlap, then at
 * the motion from the previous chord, at missing members and sevenths, at chromatic chords and at
 * the leading tone. The rules read pitches, member roles and look-ahead links from the sonorities,
 * and degree and key from the analysis entry with the same index. Their findings go through
 * addError, which stores them in that entry and drops repeats on weak sonorities. Voices are
 * counted from 0 at the bottom upwards.
 */
#include "analysis/ErrorExplanations.h"
#include "analysis/HarmonyAnalysis.h"
#include "analysis/KeyAnalysis.h"

#include <cstdlib>

namespace
{
// Role codes are member * 16 + 1, with members counted from 1 at the root: 1 gives 17, 3 gives 49
// and 4 gives 65. The third, member 2, is 33.
constexpr int rootMember = 17, fifthMember = 49, seventhMember = 65;
constexpr ScaleDegreeCode dominantDegree = 0x52, leadingToneDegree = 0x72, loweredSupertonic = 0x21;

// a sounds above b; a rest is no note and is neither above nor below anything.
bool higher (const PitchWord& a, const PitchWord& b) noexcept
{
    // Because a rest fails both tests, a negated call such as ! higher (a, b) is true when either
    // side is a rest.
    return ! a.isRest() && ! b.isRest() && a > b;
}

bool lower (const PitchWord& a, const PitchWord& b) noexcept
{
    return higher (b, a);
}

// The rules ask this before they read the number or direction of a melodic motion, as motionOf has
// no real interval to give when a pitch is missing.
bool isEmptyMotion (const IntervalWord& motion) noexcept
{
    return motion.isBits1To4FullAndBits5To8Zero();
}

// A second or unison of one or two semitones downward.
bool isStepDown (const IntervalWord& motion) noexcept
{
    if (isEmptyMotion (motion) || ! motion.isDescending() || motion.extraOctaves() != 0)
        return false;
    // The number and the size must both fit: F down to E is a second of 1 semitone and passes,
    // while F down to D sharp is a third and fails although it spans only 2.
    const int size = std::abs (motion.semitones());
    return (motion.number() == 1 || motion.number() == 2) && (size == 1 || size == 2);
}

bool isMinorSecondDown (const IntervalWord& motion) noexcept
{
    return ! isEmptyMotion (motion) && motion.isDescending() && motion.isSimple() && motion.isMinorSecond();
}

bool isMinorSecondUp (const IntervalWord& motion) noexcept
{
    return ! isEmptyMotion (motion) && motion.isUpward() && motion.isSimple() && motion.isMinorSecond();
}

// 8 for a perfect octave (any extra octaves), 5 a perfect fifth, 1 a perfect unison, else 0.
int perfectClass (const IntervalWord& interval) noexcept
{
    if (interval.isOctaveOf (IntervalQuality::perfect))
        return 8;
    if (interval.isFifthOf (IntervalQuality::perfect))
        return 5;
    if (interval.isUnisonOf (IntervalQuality::perfect) && interval.isSimple())
        return 1;
    return 0;
}

// True when the given voice of h holds the given member in the role code form above, so member 2
// asks for code 33.
bool becomes (const Sonority& h, int voice, int member) noexcept
{
    return h.role (voice).code() == member * 16 + 1;
}
} // namespace

//==============================================================================
bool HarmonyAnalysis::isNewNote (const Sonority& s, int voice) noexcept
{
    const SonorityNote* n = s.note (voice);
    if (n == nullptr || n->pitch.isRest())
        return false;
    const Sonority* previous = s.previous();
    // Compares note objects, not pitches. SonorityBuilder shares one note among the records it
    // sounds through, so a held note is the same object, while a repeated pitch is a new one.
    return previous == nullptr || previous->note (voice) != n;
}

IntervalWord HarmonyAnalysis::motionOf (const Sonority& a, const Sonority& b, int voice) noexcept
{
    const PitchWord from = a.pitch (voice), to = b.pitch (voice);
    // Code 0 stands for a motion that cannot be measured, because one end is a rest or has no
    // pitch.
    if (from.isRest() || to.isRest() || from.isEmpty() || to.isEmpty())
        return IntervalWord (IntervalCode (0));
    return IntervalWord::between (from, to);
}

// Entries run parallel to the sonorities by index. An index outside the entries gives null, which
// callers must test for.
AnalysisEntry* HarmonyAnalysis::entryOf (const Sonority& s) noexcept
{
    const int i = s.index();
    return i >= 0 && i < static_cast<int> (entries.size()) ? &entries[static_cast<std::size_t> (i)] : nullptr;
}

const AnalysisEntry* HarmonyAnalysis::entryOf (const Sonority& s) const noexcept
{
    const int i = s.index();
    return i >= 0 && i < static_cast<int> (entries.size()) ? &entries[static_cast<std::size_t> (i)] : nullptr;
}

void HarmonyAnalysis::addError (Sonority& p, int id, int severity, int argument1, int argument2)
{
    AnalysisEntry* entry = entryOf (p);
    if (entry == nullptr)
        return;
    const auto errorId = static_cast<std::uint16_t> (id);
    const auto errorSeverity = static_cast<ErrorSeverity> (severity);
    // On a weak sonority an error is dropped if the preceding strong one already carries it with
    // the same id and arguments. Without this, one fault lasting over several weak sonorities
    // would be listed again for each.
    if (! p.isStrong())
        if (const Sonority* strong = p.findPrevious (Sonority::strongStress, 0))
            if (const AnalysisEntry* strongEntry = entryOf (*strong))
                if (! strongEntry->findOrMakeError (errorId, errorSeverity, argument1, argument2).isEmpty())
                    return;

    AnalysisError error (errorId, errorSeverity, getErrorLabel (id, false), {}, getErrorShortCode (id), argument1,
                         argument2, false);
    // The explanation is worked out from the error itself, so the error must be built before it
    // and stored after it.
    error.setExplanation (explainError (*this, error, p));
    entry->addError (error);
}

//==============================================================================
Sonority* HarmonyAnalysis::nextOtherRoot (const Sonority& s) const
{
    // While checkSonorities runs, the look-up goes through the runs it has set up; otherwise the
    // chain is searched directly.
    return rootRuns != nullptr ? rootRuns->nextOtherRoot (s) : s.findNext (Sonority::otherRoot, 0);
}

void HarmonyAnalysis::checkSonorities()
{
    SonorityRuns runs;
    // Declared after runs and therefore destroyed before it, so the guard never refers to runs
    // that are gone.
    const SonorityRuns::InUse inUse (rootRuns, runs);
    for (const auto& sonority : sonorities)
    {
        Sonority& p = *sonority;
        if (p.hasChord())
        {
            Sonority* q = p.previous();
            // Only a neighbour with a chord is compared. With q null the voicing of p is still
            // checked, but overlap and motion are not.
            if (q != nullptr && (q->isRest() || ! q->hasChord()))
                q = nullptr;
            if (checksEnabled())
            {
                checkVoicing (p, q);
                // The earlier sonority goes first here, whereas checkVoicing takes the later one
                // first. A motion break on the earlier one ends a phrase, and no motion is judged
                // across it.
                if (q != nullptr && ! q->isMotionBreak())
                    checkMotion (*q, p);
            }
            checkChordMembers (p);
            checkChromaticChords (p);
            if (checksEnabled())
                checkLeadingTone (p);
        }
        else if (! p.isRest() && ! p.hasRest())
        {
            // Something sounds in each voice, yet no chord was recognised.
            addError (p, 969, ErrorSeverities::error, 0, 0);
        }
    }
}

//==============================================================================
void HarmonyAnalysis::checkVoicing (Sonority& p, const Sonority* q)
{
    if (p.hasRest())
        return;
    checkSpacing (p);
    checkCrossing (p);
    if (q != nullptr && ! q->isMotionBreak())
        checkOverlap (p, *q);
}

void HarmonyAnalysis::checkSpacing (Sonority& p)
{
    const int severity = isAssessed() ? ErrorSeverities::error : ErrorSeverities::warning;
    // Starts at voice 1, so the distance between the lowest voice and its neighbour is not
    // limited. With four voices the pairs are 1-2 and 2-3.
    for (int i = 1; i + 1 < p.voiceCount(); ++i)
    {
        const PitchWord a = p.pitch (i), b = p.pitch (i + 1);
        // A pair in which both notes are held was judged when it was struck, so it is not reported
        // again.
        if (a.isRest() || b.isRest() || ! (isNewNote (p, i) || isNewNote (p, i + 1)))
            continue;
        const int size = b.midiNumber() - a.midiNumber();
        // An octave is still allowed: notes 48 and 60 pass, 48 and 61 are 13 apart and are
        // reported. The negative test covers crossed voices.
        if (size > 12 || size < -12)
            addError (p, 360, severity, i, i + 1);
    }
}

void HarmonyAnalysis::checkCrossing (Sonority& p)
{
    const int severity = isAssessed() ? ErrorSeverities::error : ErrorSeverities::remark;
    for (int i = 0; i + 1 < p.voiceCount(); ++i)
        if (higher (p.pitch (i), p.pitch (i + 1)) && (isNewNote (p, i) || isNewNote (p, i + 1)))
            addError (p, 357, severity, i, i + 1);
}

void HarmonyAnalysis::checkOverlap (Sonority& p, const Sonority& q)
{
    const int severity = isAssessed() ? ErrorSeverities::error : ErrorSeverities::remark;
    // The lower voice rises above the place its upper neighbour has just left. From C4 and E4 to
    // F4 and A4, F4 is above the old E4 and error 358 follows. Pairs crossed before or now are
    // left out; a crossing present now is the concern of checkCrossing.
    for (int i = 1; i < q.voiceCount(); ++i)
        if (higher (p.pitch (i - 1), q.pitch (i)) && ! higher (q.pitch (i - 1), q.pitch (i))
            && ! higher (p.pitch (i - 1), p.pitch (i)))
            addError (p, 358, severity, i - 1, i);
    // The mirror case, an upper voice falling below its lower neighbour's last note. The voice
    // that moved too far is again the first argument.
    for (int j = 1; j < p.voiceCount(); ++j)
        if (lower (p.pitch (j), q.pitch (j - 1)) && ! lower (q.pitch (j), q.pitch (j - 1))
            && ! lower (p.pitch (j), p.pitch (j - 1)))
            addError (p, 358, severity, j, j - 1);
}

//==============================================================================
void HarmonyAnalysis::checkMotion (Sonority& q, const Sonority& p)
{
    // Here q is the earlier chord and p the later one, and errors are stored with q. A rest in
    // either leaves the pair unjudged.
    if (q.hasRest() || p.hasRest())
        return;
    const int n = q.voiceCount();
    std::vector<IntervalWord> motions;
    motions.reserve (static_cast<std::size_t> (n));
    for (int v = 0; v < n; ++v)
        motions.push_back (motionOf (q, p, v));

    const int melodicSeverity = isAssessed() ? ErrorSeverities::error : ErrorSeverities::remark;
    for (int i = 0; i < n; ++i)
    {
        const IntervalWord& m = motions[static_cast<std::size_t> (i)];
        // Number 1 is left out so that a chromatic step on the same note name, such as F to F
        // sharp, is not taken for an augmented leap.
        if (! isEmptyMotion (m) && m.number() != 1 && m.isAugmented())
            addError (q, 520, melodicSeverity, i, 0);
    }

    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
        {
            const IntervalWord& mi = motions[static_cast<std::size_t> (i)];
            const IntervalWord& mj = motions[static_cast<std::size_t> (j)];
            if (isEmptyMotion (mi) || isEmptyMotion (mj))
                continue;
            const IntervalWord h = IntervalWord::between (p.pitch (i), p.pitch (j));
            const int hClass = perfectClass (h);
            // Only arrival on a perfect interval matters, and both voices must really move: a
            // repeated note or a chromatic step has number 1 and makes no parallel.
            if (hClass == 0 || mi.number() == 1 || mj.number() == 1)
                continue;
            const IntervalWord g = IntervalWord::between (q.pitch (i), q.pitch (j));
            const int gClass = perfectClass (g);
            int id = 0;
            if (g != h)
            {
                // The same class with a different interval: C3 and C4 moving to G2 and G4 go from
                // one octave to two, class 8 both times, which gives 524. Unison to octave or back
                // gives 526.
                if (gClass == hClass || (gClass == 1 && hClass == 8) || (gClass == 8 && hClass == 1))
                    id = gClass == 8 && hClass == 8 ? 524 : gClass == 5 && hClass == 5 ? 525 : 526;
                else if (i == 0 && j == n - 1 && mi != mj && mj.number() > 2 && mi.hasSameDirectionAs (mj))
                    id = hClass == 8 ? 516 : hClass == 5 ? 517 : 518;
            }
            else if (mi == mj)
            {
                // Equal intervals and equal motions are plain parallels: C4 and G4 both rising a
                // whole tone to D4 and A4 give 514.
                id = hClass == 8 ? 513 : hClass == 5 ? 514 : 515;
            }
            if (id != 0)
                addError (q, id, ErrorSeverities::error, i, j);
        }
}

//==============================================================================
void HarmonyAnalysis::checkChordMembers (Sonority& p)
{
    if (p.hasRest())
        return;
    const ChordCode chord = p.chord();
    // The tests are independent bits, so one chord can be reported for several missing members.
    if ((chord.missingMembers() & ChordMember::root) != 0)
        addError (p, 970, ErrorSeverities::remark, 0, 0);
    if ((chord.missingMembers() & ChordMember::third) != 0)
        addError (p, 971, ErrorSeverities::remark, 0, 0);
    if ((chord.missingMembers() & ChordMember::seventh) != 0)
        addError (p, 973, ErrorSeverities::remark, 0, 0);
    if (checksEnabled())
        checkSevenths (p);
}

namespace
{
// The seventh of p in voice v goes down by step: to the voice's next note, or to its note in
// the next harmony; held into a six-four over the same bass it is resolved there too.
bool resolvesSeventh (const Sonority& p, int v, const HarmonyAnalysis& analysis)
{
    const Sonority* r = p.findNext (Sonority::otherNoteInVoice, v);
    // When the voice has no later note, or a rest stands where it would resolve, the seventh
    // counts as resolved, because there is nothing to judge it by.
    if (r == nullptr || r->hasRest())
        return true;
    if (isStepDown (HarmonyAnalysis::motionOf (p, *r, v)))
        return true;
    // The voice may touch other notes first, so its note at the next change of root is tried as
    // well, measured from the seventh itself.
    const Sonority* h = analysis.nextOtherRoot (p);
    if (h == nullptr || h->hasRest())
        return true;
    const IntervalWord m = HarmonyAnalysis::motionOf (p, *h, v);
    if (isStepDown (m))
        return true;
    // A seventh that stays on its pitch is accepted when the next harmony is a major or minor
    // triad in second inversion.
    return ! isEmptyMotion (m) && m.isPerfectUnison() && m.isSimple() && h->chord().isMajorOrMinorTriad()
           && h->chord().isSecondInversion();
}

// Where voice v leaves the seventh of p while the harmony stays, the voice that takes the
// seventh over in that sonority (the seventh transferred, often to the bass); -1 when none.
int seventhTakenOver (const Sonority& p, int v, const Sonority*& at)
{
    const Sonority* r = p.findNext (Sonority::otherNoteInVoice, v);
    const PitchClass seventh = p.memberPitchClass (3);
    // A hand-over needs the same root and the same seventh in the next sonority; otherwise the
    // harmony has moved on and the seventh was left open.
    if (r == nullptr || seventh == PitchClasses::none || r->rootPitchClass() != p.rootPitchClass()
        || ! r->chord().isSeventhChord() || r->memberPitchClass (3) != seventh)
        return -1;
    // The receiving voice must strike the seventh anew; a voice already holding it took nothing
    // over. The at pointer changes only on success.
    for (int u = 0; u < r->voiceCount(); ++u)
        if (u != v && r->role (u).code() == seventhMember && HarmonyAnalysis::isNewNote (*r, u))
        {
            at = r;
            return u;
        }
    return -1;
}

// A short note on a weak sonority that steps away from a pitch and back to it: a neighbour
// that happens to sound the seventh's pitch class, no doubling of the chord's seventh.
bool isWeakNeighbour (const Sonority& p, int v)
{
    const Sonority* q = p.previous();
    const Sonority* r = p.findNext (Sonority::otherNoteInVoice, v);
    if (p.isStrong() || q == nullptr || r == nullptr || ! HarmonyAnalysis::isNewNote (p, v))
        return false;
    const PitchWord before = q->pitch (v), here = p.pitch (v), after = r->pitch (v);
    // The voice must come back to exactly the pitch it left, as in E, F, E, where F is the chord's
    // seventh; E, F, G is not let through.
    if (before.isRest() || here.isRest() || after.isRest() || ! (before == after))
        return false;
    return IntervalWord::between (before, here).isStep();
}
} // namespace

void HarmonyAnalysis::checkSevenths (Sonority& p)
{
    const ChordCode chord = p.chord();
    // Augmented sixth chords have their own resolutions, which checkAugmentedSixth tests.
    if (! chord.isSeventhChord() || chord.isAugmentedSixthChord())
        return;
    std::vector<int> voices;
    p.voicesWithRole (seventhMember, voices);
    if (voices.size() >= 2)
    {
        std::vector<int> doubled;
        for (const int v : voices)
            if (! isWeakNeighbour (p, v))
                doubled.push_back (v);
        // Weak neighbours are taken out before counting. Two sevenths left are a doubling, and
        // then the resolution is not judged; a single one left goes on to that test.
        if (doubled.size() >= 2)
        {
            addError (p, 975, ErrorSeverities::error, doubled[0], doubled[1]);
            return;
        }
        voices = doubled;
    }
    if (voices.size() != 1)
        return;
    const int v = voices[0];
    if (resolvesSeventh (p, v, *this))
        return;
    // A seventh handed on to another voice within the harmony resolves where that voice takes it.
    const Sonority* at = &p;
    // Follows the seventh from voice to voice, moving at to the sonority where it was last taken
    // over. The number of hand-overs followed is limited to the number of voices.
    for (int u = v, hops = 0; hops < p.voiceCount(); ++hops)
    {
        u = seventhTakenOver (*at, u, at);
        if (u < 0)
            break;
        if (resolvesSeventh (*at, u, *this))
            return;
    }
    // Reported where the seventh first sounds and in its first voice, however many hand-overs were
    // followed.
    addError (p, 521, ErrorSeverities::error, v, 0);
}

//==============================================================================
void HarmonyAnalysis::checkChromaticChords (Sonority& p)
{
    const AnalysisEntry* entry = entryOf (p);
    // The degree is read in the key area that the entry names as its pivot origin, so a missing
    // entry or area ends the check.
    const KeyArea* area = entry != nullptr ? keyAreaAt (entry->getPivotFromRegion()) : nullptr;
    if (area == nullptr)
        return;
    const ScaleDegreeCode degree = area->degreeAt (p.index());
    const Sonority* h = nextOtherRoot (p);
    // Without a following harmony no chromatic chord is judged, not even for its position or
    // doublings.
    if (h == nullptr)
        return;
    const ChordCode chord = p.chord();
    if (chord.isAugmentedSixthChord())
    {
        checkAugmentedSixth (p, *h);
        return;
    }
    // From here on only a major triad on the lowered supertonic is of interest, the chord known as
    // the Neapolitan.
    if (degree != loweredSupertonic || ! chord.isMajorTriad())
        return;
    if (! chord.isFirstInversion())
    {
        addError (p, 976, ErrorSeverities::warning, 0, 0);
        return;
    }
    std::vector<int> roots;
    p.voicesWithRole (rootMember, roots);
    if (roots.size() > 1)
        addError (p, 978, ErrorSeverities::error, rootMember, 0);
    else if (roots.size() == 1)
    {
        const IntervalWord m = motionOf (p, *h, roots[0]);
        // The root has to fall into the next harmony. In C major, D flat going down to C or B
        // passes, while D flat going up to D gives 522.
        if (! isEmptyMotion (m) && ! m.isDescending())
            addError (p, 522, ErrorSeverities::error, rootMember, 0);
    }
}

void HarmonyAnalysis::checkAugmentedSixth (Sonority& p, const Sonority& h)
{
    constexpr int e = ErrorSeverities::error;
    // The chord is judged from its sounding bass, so the voice of the lowest note is looked up
    // instead of assuming voice 0.
    const int b = p.indexOfNote (p.lowestNote());
    if (b < 0)
        return;
    const PitchWord bass = p.pitch (b);
    int a = -1;
    // The first voice that forms an augmented sixth with the bass is taken; over A flat this is F
    // sharp.
    for (int v = 0; v < p.voiceCount() && a < 0; ++v)
        if (! p.pitch (v).isRest() && IntervalWord::between (bass, p.pitch (v)).isSixthOf (IntervalQuality::augmented))
            a = v;
    if (a < 0)
        return;

    // The tests run in a fixed order and end at the first error: doublings of the two active
    // notes, then the bass moving down a semitone, then the other moving up one. A flat and F
    // sharp must thus both reach G. In the arguments -1 marks the bass and 1 the upper note.
    if (p.isRoleDoubled (b))
        return addError (p, 979, e, -1, b);
    if (p.isRoleDoubled (a))
        return addError (p, 979, e, 1, a);
    if (! isMinorSecondDown (motionOf (p, h, b)))
        return addError (p, 523, e, -1, b);
    if (! isMinorSecondUp (motionOf (p, h, a)))
        return addError (p, 523, e, 1, a);

    const ChordCode target = h.chord();
    const bool sixFour = target.isMajorOrMinorTriad() && target.isSecondInversion();
    const bool dominant = target.isRootPosition() && (target.hasMajorQuality() || target.isDominantSeventh());
    // The remaining voices have a prescribed goal only before a six-four or a root position
    // dominant; other goals end the check here.
    if (! sixFour && ! dominant)
        return;

    const ChordCode chord = p.chord();
    if (chord.isItalianSixth())
    {
        std::vector<int> fifths;
        p.voicesWithRole (fifthMember, fifths);
        // The Italian chord has only three different notes, so in four voices its fifth must be
        // the doubled one.
        if (fifths.size() != 2)
            return addError (p, 979, e, 2, fifths.empty() ? 0 : fifths[0]);
        const int x = fifths[0], y = fifths[1];
        // The two fifths are interchangeable, so both assignments are tried. In A flat, C, C, F
        // sharp the two C must become root and third of a six-four (C and E flat), or third and
        // fifth of a dominant (B and D).
        const auto pair = [&] (int m1, int m2)
        { return (becomes (h, x, m1) && becomes (h, y, m2)) || (becomes (h, x, m2) && becomes (h, y, m1)); };
        if (sixFour && ! pair (1, 2))
            addError (p, 523, e, -2, x);
        else if (dominant && ! sixFour && ! pair (2, 3))
            addError (p, 523, e, 2, x);
        return;
    }
    // A member that no voice holds is voice -1, which reads as no note: it becomes nothing.
    const bool german = chord.isGermanSixth(), french = chord.isFrenchSixth();
    if (german)
    {
        const int g5 = p.firstVoiceWithRoleCode (fifthMember), g7 = p.firstVoiceWithRoleCode (seventhMember);
        if (sixFour)
        {
            // In A flat, C, E flat, F sharp the fifth C stays as root of the six-four and the
            // seventh E flat stays as its third. Both tests run, so both voices can be reported.
            if (! becomes (h, g5, 1))
                addError (p, 523, e, -3, g5);
            if (! becomes (h, g7, 2))
                addError (p, 523, e, -4, g7);
        }
        else
            addError (p, 977, e, 2, 0);
        return;
    }
    const int r1 = p.firstVoiceWithRoleCode (rootMember), r7 = p.firstVoiceWithRoleCode (seventhMember);
    if (french)
    {
        if (sixFour)
        {
            // In A flat, C, D, F sharp the root is D and the seventh C. Before a six-four C
            // becomes the root and D moves to the third.
            if (! becomes (h, r7, 1))
                addError (p, 523, e, -5, r7);
            if (! becomes (h, r1, 2))
                addError (p, 523, e, -6, r1);
        }
        else
        {
            // Going straight to the dominant, the seventh C falls to the third B, while D stays on
            // as the fifth.
            if (! becomes (h, r7, 2))
                addError (p, 523, e, 5, r7);
            if (! becomes (h, r1, 3))
                addError (p, 523, e, 6, r1);
        }
        return;
    }
    if (sixFour)
    {
        // The remaining kind, spelled for instance A flat, C, D sharp, F sharp, has D sharp as
        // root. Before a C major six-four C becomes the root and D sharp rises to the third E.
        if (! becomes (h, r7, 1))
            addError (p, 523, e, -7, r7);
        if (! becomes (h, r1, 2))
            addError (p, 523, e, -8, r1);
    }
    else
        addError (p, 977, e, 2, 0);
}

//==============================================================================
void HarmonyAnalysis::checkLeadingTone (Sonority& p)
{
    const AnalysisEntry* entry = entryOf (p);
    if (entry == nullptr)
        return;
    const bool secondary = entry->isSecondary();
    const ScaleDegreeCode degree = entry->getScaleDegree();
    const ChordCode chord = entry->getChordType();
    int member = 0;
    // The leading tone is the third of a dominant chord, member 2, or the root of a diminished
    // one, member 1. For a secondary chord the degree is not asked, since the chord's quality
    // alone decides.
    if ((secondary || degree == dominantDegree) && (chord.isMajorTriad() || chord.isDominantSeventh()))
        member = 2;
    else if ((secondary || degree == leadingToneDegree) && chord.hasDiminishedQuality())
        member = 1;
    if (member == 0)
        return;

    std::vector<int> voices;
    // The same role code formula as above: member 2 looks for 33 and member 1 for 17.
    p.voicesWithRole (member * 16 + 1, voices);
    if (voices.size() >= 2)
        addError (p, 974, isAssessed() ? ErrorSeverities::error : ErrorSeverities::remark, voices[1], voices[0]);

    const Sonority* s = p.next();
    // The doubling is reported in any case; only the resolution depends on this option and on a
    // following sonority.
    if (! options.checkUnresolvedLeadingTones || s == nullptr)
        return;
    const AnalysisEntry* next = entryOf (*s);
    const ChordCode nextChord = next != nullptr ? next->getChordType() : s->chord();
    if (! nextChord.isTriad() || p.rootPitchClass() < 0 || s->rootPitchClass() < 0)
        return;
    const IntervalWord rootMotion = IntervalWord::betweenPitchClasses (p.rootPitchClass(), s->rootPitchClass());
    // A resolution is expected only where the roots move as in a cadence: G to C, a fourth, for
    // the dominant, or B to C, a minor second, for the diminished chord.
    if (! (member == 2 ? rootMotion.isPerfectFourth() : rootMotion.isMinorSecond()))
        return;
    const int top = p.voiceCount() - 1;
    for (int v : voices)
    {
        // Only the outer voices are held to the resolution; an inner voice may leave the leading
        // tone freely.
        if (v != 0 && v != top)
            continue;
        const Sonority* r = p.findNext (Sonority::otherNoteInVoice, v);
        if (r == nullptr)
            continue;
        const IntervalWord m = motionOf (p, *r, v);
        // After G7 in C major, B going to C in the top voice is a simple minor second and passes,
        // while B leaping to G gives 527.
        if (! isEmptyMotion (m) && ! (m.isMinorSecond() && m.isSimple()))
            addError (p, 527, isAssessed() ? ErrorSeverities::error : ErrorSeverities::warning, v, 0);
    }
}
