/*
 * Decides which keys the chords belong to and what they do there. Chords that behave like
 * dominants propose keys, which form a list with home at index 0, and the chords are then looked
 * up in the listed keys. Stretches of music are given to keys in several steps, with pivots where
 * two keys meet, and the result is written out as degrees, key changes, applied chords and
 * functions. The stages share the sonorities, the key areas and one entry per sonority at the same
 * position, so analyzeKeys() has to run them in its fixed order.
 */
#include "analysis/HarmonyAnalysis.h"
#include "analysis/KeyAnalysis.h"
#include "analysis/ScaleSteps.h"
#include "analysis/Sonority.h"

#include <algorithm>

namespace
{
const IntervalWord perfectFourthUp (IntervalCode (100));
const IntervalWord minorSecondUp (IntervalCode (82));

// The validity check comes first, so an empty interval from a missing root answers false before
// the size test is called on it.
bool isUpward (const IntervalWord& d, bool (IntervalWord::*test)() const noexcept)
{
    return d.isValid() && (d.*test)() && d.isUpward();
}

bool isFourthUp (const IntervalWord& d)      { return isUpward (d, &IntervalWord::isPerfectFourth); }
bool isMinorSecondUp (const IntervalWord& d) { return isUpward (d, &IntervalWord::isMinorSecond); }
bool isMajorSecondUp (const IntervalWord& d) { return isUpward (d, &IntervalWord::isMajorSecond); }
bool isMajorSecondDown (const IntervalWord& d) { return d.isValid() && d.isMajorSecond() && d.isDescending(); }
bool isAugmentedFourthDown (const IntervalWord& d)
{
    return d.isValid() && d.isAugmentedFourth() && d.isDescending();
}

IntervalWord rootMotionBetween (const Sonority& a, const Sonority& b) noexcept
{
    return normalisedRootMotion (a.rootPitchClass(), b.rootPitchClass());
}

const DegreeChordTable& minorKeyChords()
{
    // Built by the lambda on first use and shared by later calls, so the minor-key table is filled
    // once however many key areas are tested.
    static const DegreeChordTable table = []
    {
        DegreeChordTable t;
        buildMinorKeyChordTable (t);
        return t;
    }();
    return table;
}

// The chord a secondary chord is applied to: a triad of the target quality and nothing more.
// A typed target ("V7/vi") names no inversion, so the checker's target names none either and
// a correct answer is not charged for the target's position.
ChordCode triadOfQuality (int quality) noexcept
{
    // The mask keeps the quality inside the low four bits, so it cannot disturb the 0x600 above
    // them: quality 3 gives 0x603.
    return ChordCode (0x600 | (quality & 15), 0, 0);
}
} // namespace

IntervalWord normalisedRootMotion (PitchClass fromRoot, PitchClass toRoot) noexcept
{
    // A sonority without a root has no motion to measure, so the result is empty instead of an
    // interval computed from the none value.
    if (fromRoot == PitchClasses::none || toRoot == PitchClasses::none)
        return IntervalWord::empty();
    return IntervalWord::betweenPitchClasses (fromRoot, toRoot).toIntervalClass();
}

//==============================================================================
// Lookups.

KeyArea* HarmonyAnalysis::homeKeyArea() const noexcept
{
    return keyAreas.empty() ? nullptr : keyAreas.front().get();
}

KeyArea* HarmonyAnalysis::keyAreaAt (int index) const noexcept
{
    return index >= 0 && index < static_cast<int> (keyAreas.size()) ? keyAreas[(size_t) index].get() : nullptr;
}

// The mode is ignored and the first match wins. Home and its relative are added first, so a
// proposed key on one of their tonics reuses them instead of making a second area.
KeyArea* HarmonyAnalysis::findKeyAreaByTonic (PitchClass tonic) const noexcept
{
    for (const auto& area : keyAreas)
        if (area->tonic == tonic)
            return area.get();
    return nullptr;
}

KeyArea* HarmonyAnalysis::findKeyArea (PitchClass tonic, ModeCode mode) noexcept
{
    for (const auto& area : keyAreas)
    {
        if (area->tonic != tonic)
            continue;
        if (area->mode == mode)
            return area.get();
        // An area whose mode is still open takes the requested mode and counts as the match, so
        // this lookup can change the list's contents.
        if (area->mode == Mode::none)
        {
            area->mode = mode;
            return area.get();
        }
    }
    return nullptr;
}

KeyArea* HarmonyAnalysis::findOrAddKeyArea (PitchClass tonic)
{
    if (KeyArea* area = findKeyAreaByTonic (tonic))
        return area;
    return &addKeyArea (tonic, Mode::none);
}

KeyArea& HarmonyAnalysis::addKeyArea (PitchClass tonic, ModeCode mode)
{
    // Areas are held through unique_ptr so that their addresses survive growth of the vector;
    // tonicizations keep plain pointers to them.
    keyAreas.push_back (std::make_unique<KeyArea> (tonic, mode));
    return *keyAreas.back();
}

// A position outside the list gives -1, the same answer as an unassigned sonority. Callers rely on
// this when they ask about the place just before the first or after the last one.
int HarmonyAnalysis::areaOf (int sonority) const noexcept
{
    return sonority >= 0 && sonority < static_cast<int> (entries.size()) ? entries[(size_t) sonority].getPivotFromRegion()
                                                                         : -1;
}

void HarmonyAnalysis::assign (int sonority, int area) noexcept
{
    if (sonority >= 0 && sonority < static_cast<int> (entries.size()))
        entries[(size_t) sonority].setPivotFromRegion (area);
}

bool HarmonyAnalysis::hasChordAt (int sonority) const noexcept
{
    return sonority >= 0 && sonority < sonorityCount() && sonorities[(size_t) sonority]->hasChord();
}

bool HarmonyAnalysis::fitsAt (int area, int sonority) const noexcept
{
    // An area index of -1 yields no key area and so false, which lets callers pass the area of an
    // unassigned chord without testing it first.
    const KeyArea* k = keyAreaAt (area);
    return k != nullptr && k->fits (sonority);
}

bool HarmonyAnalysis::fitsOrTonicizedAt (int area, int sonority) const noexcept
{
    const KeyArea* k = keyAreaAt (area);
    return k != nullptr && k->fitsOrTonicized (sonority);
}

//==============================================================================
void HarmonyAnalysis::analyzeKeys()
{
    const KeyCodeValue homeKey = firstKey;
    // Tonicizations point into keyAreas, so both lists are emptied together; keeping the old
    // tonicizations would leave dangling pointers.
    keyAreas.clear();
    tonicizations.clear();
    unassignedRuns.clear();

    // Root motions come first because computeDegrees() reads the motion to the next chord. Repeat
    // marks must exist before makeEntries() copies them, and degrees must exist before redundant
    // areas can be compared.
    linkRootMotions();
    findTonicizations (homeKey);
    markRepeatedChords();
    makeEntries();
    for (auto& area : keyAreas)
        computeDegrees (*area);
    removeRedundantKeyAreas();
    assignKeyAreas();
    assignChordsToKeyInForce();
    // The keys are settled here, so this call leaves in unassignedRuns the stretches that no key
    // claimed.
    findUnassignedRuns();
    writeEntries();
    assignChordFunctions();
}

void HarmonyAnalysis::linkRootMotions()
{
    for (auto& s : sonorities)
    {
        Sonority* next = s->next();
        // Direct neighbours are linked when both have chords. A rest or an unnamed sonority
        // between two chords therefore leaves them without a link.
        if (next != nullptr && s->hasChord() && next->hasChord())
            Sonority::connect (*s, *next, std::make_unique<ProgressionLink> (*s, *next, 0));
    }
}

bool HarmonyAnalysis::isDominantOf (PitchClass root, KeyCodeValue homeKey) noexcept
{
    const PitchClass tonic = isMinorLikeMode (homeKey, true) ? majorTonicOf (homeKey) : keyTonicPitchClass (homeKey);
    // Example: in C major a root of G qualifies, because G up to C is a perfect fourth.
    return tonic != PitchClasses::none && isFourthUp (normalisedRootMotion (root, tonic));
}

bool HarmonyAnalysis::isForeignMajorTriad (const Sonority& s, KeyCodeValue homeKey)
{
    if (! s.chord().hasMajorQuality() || s.thirdPitchClass() == PitchClasses::none)
        return false;
    std::vector<PitchClass> scale;
    // The natural minor scale is used, so the raised leading tone counts as foreign. In C major a
    // D major triad is foreign through its F sharp and a G major triad is not; in A minor an E
    // major triad is foreign through its G sharp.
    scalePitchClasses (homeKey, MinorForm::natural, scale);
    return std::find (scale.begin(), scale.end(), s.thirdPitchClass()) == scale.end();
}

void HarmonyAnalysis::addTonicization (KeyArea& area, Sonority& from, Sonority& to)
{
    // A use count above zero protects the area from removeRedundantKeyAreas(), which would
    // otherwise free an area that this record points to.
    ++area.uses;
    tonicizations.push_back ({ &area, &from, &to });
}

void HarmonyAnalysis::findTonicizations (KeyCodeValue homeKey)
{
    // Home must land at index 0 and its relative at index 1: the assignment steps treat 0 as home,
    // and addRelativeKeys() starts behind this pair.
    addKeyArea (keyTonicPitchClass (homeKey), keyMode (homeKey));
    const KeyCodeValue relative = relativeKey (homeKey);
    addKeyArea (keyTonicPitchClass (relative), keyMode (relative));

    auto nextWithChord = [] (Sonority* s)
    {
        for (Sonority* q = s != nullptr ? s->next() : nullptr; q != nullptr; q = q->next())
            if (q->hasChord())
                return q;
        return static_cast<Sonority*> (nullptr);
    };
    // Skips rests, unnamed sonorities and further chords on the root of s, and returns null when
    // the music ends without a change of root.
    auto nextChordWithOtherRoot = [&nextWithChord] (Sonority* s)
    {
        for (Sonority* q = nextWithChord (s); q != nullptr; q = nextWithChord (q))
            if (q->rootPitchClass() != s->rootPitchClass())
                return q;
        return static_cast<Sonority*> (nullptr);
    };

    Sonority* g = nullptr;
    for (auto& s : sonorities)
        if (s->hasChord())
        {
            g = s.get();
            break;
        }

    while (g != nullptr)
    {
        bool dominantSeventh = g->chord().code() == ChordType::dominantSeventh;
        Sonority* h = nullptr;
        // Chords on one root are folded into a single step. g moves to the last of them, while a
        // dominant seventh anywhere among them is remembered: for G7, G, C the step ends on the
        // plain G triad but still counts as a dominant seventh.
        for (Sonority* q = nextWithChord (g); q != nullptr; q = nextWithChord (q))
        {
            if (q->rootPitchClass() != g->rootPitchClass())
            {
                h = q;
                break;
            }
            g = q;
            dominantSeventh = dominantSeventh || q->chord().code() == ChordType::dominantSeventh;
        }
        // No other root follows, so the last harmony has nothing to resolve to and proposes no
        // key.
        if (h == nullptr)
            break;

        const ChordCode gc = g->chord(), hc = h->chord();
        const bool diminished = gc.hasDiminishedQuality();
        const bool dominant = dominantSeventh || gc.code() == ChordType::majorTriad;
        Sonority* from = nullptr;
        if (dominantSeventh || diminished)
        {
            // These chords propose a key even if they do not resolve: G7 proposes C, a fourth up,
            // and B diminished proposes C, a semitone up. The mode stays open unless an area on
            // that tonic already exists.
            findOrAddKeyArea (transposePitchClass (g->rootPitchClass(), diminished ? minorSecondUp : perfectFourthUp));
            from = g;
        }

        // A dominant seventh is not accepted as a resolution. In D7, G7, C the G7 does not confirm
        // D7, but it becomes the next g and is confirmed by C.
        if ((hc.hasMajorQuality() && hc.code() != ChordType::dominantSeventh) || hc.hasMinorQuality())
        {
            const IntervalWord d = rootMotionBetween (*g, *h);
            Sonority* resolution = nullptr;
            bool deceptive = false;
            if (diminished && isMinorSecondUp (d))
                resolution = h;
            else if (dominant && isFourthUp (d))
                resolution = h;
            else if (dominant && hc.code() == ChordType::majorTriad && isMinorSecondUp (d))
            {
                // Deceptive motion up a semitone, such as G7 to A flat major. The key meant is
                // still C, so the target is later taken from the dominant's root and not from this
                // chord.
                resolution = h;
                deceptive = true;
            }
            else if ((dominant && hc.isTriad() && hc.isSecondInversion() && isMajorSecondDown (d))
                     || (diminished && hc.isTriad() && hc.isSecondInversion() && isAugmentedFourthDown (d)))
            {
                // A six-four chord may delay the resolution over the new tonic's bass: G7, F/C, C.
                // F is passed over, and the next other root is measured from G; C lies a fourth up
                // and becomes the resolution. For B diminished, F/C, C that motion is a semitone
                // up.
                if (Sonority* after = nextChordWithOtherRoot (h))
                {
                    const IntervalWord e = rootMotionBetween (*g, *after);
                    if (isFourthUp (e) || isMinorSecondUp (e))
                        resolution = after;
                }
            }
            else if (dominant && hc.code() == ChordType::minorTriad && d.isValid() && d.isMajorSecond())
            {
                // Deceptive motion to a minor triad a major second away, such as G7 to A minor,
                // which again points to C.
                resolution = h;
                deceptive = true;
            }

            if (resolution != nullptr)
            {
                const PitchClass target = deceptive ? transposePitchClass (g->rootPitchClass(), perfectFourthUp)
                                                    : resolution->rootPitchClass();
                KeyArea* area = findOrAddKeyArea (target);
                // A plain major triad is weak evidence, since many are simply chords of the home
                // key. It needs to be home's own dominant, with the option on, or to have a
                // foreign third. Otherwise the area is listed but gets no tonicization, and may be
                // removed as redundant.
                if (from == nullptr
                    && ((options.allowDominantTriadConfirmsHomeKey && isDominantOf (g->rootPitchClass(), homeKey))
                        || isForeignMajorTriad (*g, homeKey)))
                    from = g;
                if (from != nullptr)
                    addTonicization (*area, *from, *resolution);
            }
        }
        // The chord of arrival is examined as a possible dominant in its turn, so chains of
        // applied chords are followed link by link.
        g = h;
    }

    // Modes are decided after the whole walk because they depend on the resolutions collected for
    // a key, and relatives can be found once the modes are known.
    decideModes (homeKey);
    addRelativeKeys();
}

void HarmonyAnalysis::decideModes (KeyCodeValue homeKey)
{
    for (auto& area : keyAreas)
    {
        if (area->mode != Mode::none)
            continue;
        bool major = false, minor = false;
        for (const auto& t : tonicizations)
        {
            // Resolutions on the tonic itself are the evidence. A deceptive resolution has another
            // root and says nothing about the mode.
            if (t.area != area.get() || t.to->rootPitchClass() != area->tonic)
                continue;
            major = major || t.to->chord().hasMajorQuality();
            minor = minor || t.to->chord().hasMinorQuality();
        }
        // One quality alone decides. If both or neither were heard, the evidence is a tie and the
        // mode closer to the home key is preferred.
        if (major != minor)
        {
            area->mode = major ? Mode::major : Mode::minor;
            area->modeDecided = true;
            continue;
        }
        const KeyCodeValue majorKey = KeyCode::fromPitchClassAndMode (area->tonic, Mode::major);
        const KeyCodeValue minorKey = KeyCode::fromPitchClassAndMode (area->tonic, Mode::minor);
        const KeyCodeValue preferred = closerKey (homeKey, majorKey, minorKey);
        // With no preferred key, major is taken unless the minor key is the one that has a key
        // code.
        area->mode = preferred != 0 ? keyMode (preferred) : (majorKey != 0 || minorKey == 0 ? Mode::major : Mode::minor);
    }
}

void HarmonyAnalysis::addRelativeKeys()
{
    // The size is fixed before the loop because the loop appends: an added relative must not be
    // asked for its own relative. Indexing also stays valid when the vector reallocates.
    const size_t count = keyAreas.size();
    for (size_t i = 2; i < count; ++i)
    {
        const KeyCodeValue key = keyAreas[i]->keyCode();
        if (key == 0)
            continue;
        const KeyCodeValue relative = relativeKey (key);
        if (relative == 0)
            continue;
        const PitchClass tonic = keyTonicPitchClass (relative);
        if (findKeyArea (tonic, keyMode (relative)) == nullptr)
            addKeyArea (tonic, keyMode (relative));
    }
}

void HarmonyAnalysis::markRepeatedChords()
{
    repeatMarks.assign (sonorities.size(), 0);
    for (size_t i = 1; i < sonorities.size(); ++i)
    {
        const Sonority& s = *sonorities[i];
        const Sonority& p = *sonorities[i - 1];
        if (! s.hasChord() || ! p.hasChord() || s.rootPitchClass() != p.rootPitchClass())
            continue;
        // The mark goes on the later chord: 2 for the same chord in the same inversion, 1 for
        // another inversion. C, C/E, C/E gives 0, 1, 2. A rest between two equal chords prevents
        // the mark, as neighbours are compared.
        if (s.chord().code() == p.chord().code())
            repeatMarks[i] = s.chord().inversion() == p.chord().inversion() ? 2 : 1;
    }
}

void HarmonyAnalysis::makeEntries()
{
    entries.clear();
    entries.reserve (sonorities.size());
    // Sonorities without a chord get an entry too, so that one index serves sonorities, entries
    // and the degrees of a key area.
    for (size_t i = 0; i < sonorities.size(); ++i)
    {
        const Sonority& s = *sonorities[i];
        AnalysisEntry entry;
        entry.setSonorityNumber (s.index());
        if (s.hasChord())
        {
            entry.setChordType (s.chord());
            entry.setPitch (s.rootPitchClass());
        }
        entry.setRedundant (repeatMarks[i]);
        entry.setMetricStress (s.metricStress());
        entries.push_back (entry);
    }
}

void HarmonyAnalysis::computeDegrees (KeyArea& area)
{
    const int count = sonorityCount();
    // Degree 0 means that the chord does not belong to the key. The list gets its full length even
    // when the tonic is missing, so indexing by sonority remains valid.
    area.degrees.assign ((size_t) count, KeyDegree());
    if (area.tonic == PitchClasses::none)
        return;

    const bool minorLike = area.mode == Mode::minor || area.mode == Mode::dorian;
    for (int i = 0; i < count; ++i)
    {
        const Sonority& s = *sonorities[(size_t) i];
        if (! s.hasChord())
            continue;
        ScaleDegreeCode degree = 0;
        // The general table is asked first; the minor-key table is a second chance for minor and
        // dorian areas. A chord found in neither keeps degree 0.
        if (! findDegreeOfChord (*degrees, s.rootPitchClass(), s.chord(), area.tonic, degree)
            && ! (minorLike && findDegreeOfChord (minorKeyChords(), s.rootPitchClass(), s.chord(), area.tonic, degree)))
            continue;
        KeyDegree& kd = area.degrees[(size_t) i];
        // With the option off, a chord on degree 0x71 is left at degree 0 and so does not fit the
        // key, though it may still be marked as applied below.
        if (degree != 0x71 || options.allowLoweredSeventhScaleDegee)
        {
            kd.degree = degree;
            kd.chord = s.chord();
            continue;
        }
        // A major triad on the subtonic of a minor key rising a fourth: V of the mediant.
        if (s.chord().code() == ChordType::majorTriad && isFourthUp (s.rootMotionToNext())
            && (area.mode == Mode::minor || area.mode == Mode::dorian))
        {
            // The last of several repeated triads is the one that rises a fourth, so the mark is
            // carried back to its repeats. In A minor with G, G, C the second G triggers it and
            // both are marked. The walk stops at a different root or chord type.
            for (int j = i; j >= 0; --j)
            {
                const Sonority& q = *sonorities[(size_t) j];
                if (j < i && (q.rootPitchClass() != s.rootPitchClass() || q.chord().code() != s.chord().code()))
                    break;
                area.degrees[(size_t) j].tonicizedDegree = 0x31;
                area.degrees[(size_t) j].targetQuality = 3;
            }
        }
    }
}

// Returns the number of the area that is dispensable, 1 or 2, or 0 when neither is. For one tonic,
// an area with an open mode yields to the one with a decided mode.
int HarmonyAnalysis::compareKeyAreas (const KeyArea& first, const KeyArea& second) const noexcept
{
    if (first.tonic == second.tonic && (first.mode == Mode::none) != (second.mode == Mode::none))
        return first.mode == Mode::none ? 1 : 2;

    bool firstCoversSecond = true, secondCoversFirst = true;
    const size_t count = std::min (first.degrees.size(), second.degrees.size());
    for (size_t i = 0; i < count && (firstCoversSecond || secondCoversFirst); ++i)
    {
        const bool inFirst = first.degrees[i].degree != 0, inSecond = second.degrees[i].degree != 0;
        // One area covers another when it has a degree wherever the other has one. If the first
        // fits chords 1, 2 and 3 and the second fits 1 and 3, the result is 2. Equal coverage
        // gives 0, so both stay.
        firstCoversSecond = firstCoversSecond && (inFirst || ! inSecond);
        secondCoversFirst = secondCoversFirst && (inSecond || ! inFirst);
    }
    if (firstCoversSecond && secondCoversFirst)
        return 0;
    if (firstCoversSecond)
        return 2;
    if (secondCoversFirst)
        return 1;
    return 0;
}

void HarmonyAnalysis::removeRedundantKeyAreas()
{
    const size_t count = keyAreas.size();
    std::vector<bool> redundant (count, false);
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 1; j < count; ++j)
        {
            const int which = compareKeyAreas (*keyAreas[i], *keyAreas[j]);
            if (which == 1)
                redundant[i] = true;
            else if (which == 2)
                redundant[j] = true;
        }

    // Erasing from the back keeps the remaining positions in step with the redundant flags. The
    // loop ends at 1, so home stays, and areas used by a tonicization are kept because pointers to
    // them exist.
    for (size_t i = count; i-- > 1;)
        if (redundant[i] && keyAreas[i]->uses == 0)
            keyAreas.erase (keyAreas.begin() + (std::ptrdiff_t) i);

    // Entries store area numbers, so indices are given out after the erasing, when positions no
    // longer shift.
    for (size_t i = 0; i < keyAreas.size(); ++i)
        keyAreas[i]->index = static_cast<int> (i);
}

//==============================================================================
// Key assignment.

void HarmonyAnalysis::markPivot (int sonority, int a, int b)
{
    // A pivot needs a degree in the new key, which writeEntries() prints as its second reading. If
    // it has none, the entry is left as it was.
    if (! fitsAt (b, sonority))
        return;
    AnalysisEntry& entry = entries[(size_t) sonority];
    // A pivot has to stand as a chord of its own. Clearing the repeat mark also stops widenBack()
    // and widenForward() from running across it.
    entry.setRedundant (0);
    entry.setPivotFromRegion (a);
    entry.setPivotToRegion (b);
}

void HarmonyAnalysis::splitRunAtPivot (int first, int last, int a, int b)
{
    const int count = sonorityCount();
    first = std::max (first, 0);
    last = std::min (last, count - 1);
    if (first > last)
        return;

    // Both walks stay inside first..last: first always belongs to a's head, last to b's tail.
    int tailStart = last;
    // Finds how far key b reaches back from the end; the loop after it finds how far key a reaches
    // forward. Sonorities without a chord block neither.
    while (tailStart - 1 >= first && (! hasChordAt (tailStart - 1) || fitsAt (b, tailStart - 1)))
        --tailStart;
    int headEnd = first;
    while (headEnd + 1 <= last && (! hasChordAt (headEnd + 1) || fitsAt (a, headEnd + 1)))
        ++headEnd;

    if (headEnd >= tailStart && a != b)
    {
        // Where the reaches overlap, a return to home pivots at the earliest shared place and a
        // move elsewhere at the latest. Over 0 to 4, with a reaching to 3 and b back to 2, the
        // pivot is 2 if b is home and 3 otherwise.
        const int pivot = b == 0 ? tailStart : headEnd;
        markPivot (pivot, a, b);
        headEnd = pivot - 1;
        tailStart = pivot + 1;
    }
    // If the reaches do not meet, the chords between them are skipped by both loops and stay
    // unassigned for a later step.
    for (int i = first; i <= headEnd; ++i)
        if (hasChordAt (i))
            assign (i, a);
    for (int i = std::max (tailStart, first); i <= last; ++i)
        if (hasChordAt (i))
            assign (i, b);
}

const std::vector<int>& HarmonyAnalysis::findUnassignedRuns()
{
    unassignedRuns.clear();
    const int count = sonorityCount();
    for (int i = 0; i < count;)
    {
        if (areaOf (i) != -1 || ! hasChordAt (i))
        {
            ++i;
            continue;
        }
        // A run of unassigned sonorities; sonorities without chord inside it belong to it.
        int j = i;
        while (j + 1 < count && areaOf (j + 1) == -1)
            ++j;
        // Trailing sonorities without a chord are given back. The loop ends at i at the latest,
        // since the run began on a chord.
        while (! hasChordAt (j))
            --j;
        // Runs are stored flat as first and last pairs, so 3, 5, 9, 9 means chords 3 to 5 and
        // chord 9; readers step by two. The next call overwrites the list, which is why the
        // assignment steps take copies.
        unassignedRuns.push_back (i);
        unassignedRuns.push_back (j);
        i = j + 1;
    }
    return unassignedRuns;
}

std::vector<Cadence> HarmonyAnalysis::collectCadences() const
{
    std::vector<Cadence> cadences;
    const int count = sonorityCount();
    int lastSounding = -1;
    for (int i = count - 1; i >= 0 && lastSounding < 0; --i)
        if (! sonorities[(size_t) i]->isRest())
            lastSounding = i;

    for (int i = 0; i < count; ++i)
    {
        const Sonority& s = *sonorities[(size_t) i];
        // A phrase ends at a motion break, and the last sonority that is not a rest counts as an
        // ending even without one.
        if (s.isRest() || ! (s.isMotionBreak() || i == lastSounding))
            continue;
        int previous = -1;
        for (int j = i - 1; j >= 0 && previous < 0; --j)
        {
            const PitchClass root = sonorities[(size_t) j]->rootPitchClass();
            if (root != PitchClasses::none && root != s.rootPitchClass())
                previous = j;
        }
        // An ending with no different root anywhere before it has no progression behind it and is
        // not recorded as a cadence.
        if (previous >= 0)
            cadences.push_back ({ i, previous });
    }
    return cadences;
}

// Steps 1 to 8 place the clearest evidence first, and later steps mostly fill what is still -1.
// Changing their order changes results, because each gap is judged by the keys already placed
// around it.
void HarmonyAnalysis::assignKeyAreas()
{
    const int count = sonorityCount();
    if (count == 0 || keyAreas.empty())
        return;

    // The position of a sonority in the list (its index, unless the list was built otherwise).
    auto indexOf = [this, count] (const Sonority* s)
    {
        if (s == nullptr)
            return -1;
        if (s->index() >= 0 && s->index() < count && sonorities[(size_t) s->index()].get() == s)
            return s->index();
        for (int i = 0; i < count; ++i)
            if (sonorities[(size_t) i].get() == s)
                return i;
        return -1;
    };
    auto isRedundantAt = [this] (int i) { return i >= 0 && i < (int) entries.size() && entries[(size_t) i].getRedundant() > 0; };
    // from reaches back over the repeats before it (a repeat's mark sits on the later chord).
    auto widenBack = [&isRedundantAt] (int from)
    {
        // With repeat marks on 5 and 6, a start at 6 moves back to 4, the unmarked chord that
        // began the repetition.
        while (from > 0 && isRedundantAt (from))
            --from;
        return from;
    };
    auto widenForward = [&isRedundantAt, count] (int to)
    {
        while (to + 1 < count && isRedundantAt (to + 1))
            ++to;
        return to;
    };

    if (tonicizations.empty())
    {
        // With home on both sides no pivot can arise. Home fills in from both ends up to the first
        // chord that does not fit, and the middle is left to assignChordsToKeyInForce().
        splitRunAtPivot (0, count - 1, 0, 0);
        return;
    }

    // Applied chords.
    for (const auto& t : tonicizations)
    {
        const int from = indexOf (t.from), to = indexOf (t.to);
        if (from < 0 || to < 0)
            continue;
        // With the option off, a resolution rising a major second, such as G7 to A minor, does not
        // turn its dominant into an applied chord.
        if (! options.allowDeceptiveSecondaries && isMajorSecondUp (rootMotionBetween (*t.from, *t.to)))
            continue;
        const int start = widenBack (from);
        for (auto& area : keyAreas)
        {
            // Marks the dominant as applied in other keys that lack it but contain its resolution.
            // If D7 does not fit C major and the following G does, D7 is recorded there as applied
            // to G's degree. This lets the key continue through the chord.
            if (area.get() == t.area || area->fits (from) || ! area->fits (to))
                continue;
            for (int i = start; i <= from; ++i)
            {
                area->degrees[(size_t) i].tonicizedDegree = area->degrees[(size_t) to].degree;
                area->degrees[(size_t) i].targetQuality = static_cast<std::int16_t> (t.to->chord().triadQuality());
            }
        }
    }

    if (! options.allowModulation)
    {
        // Without modulation home is the single candidate. Chords that neither fit it nor are
        // applied in it stay unassigned, and no pivots are set.
        for (int i = 0; i < count; ++i)
            if (hasChordAt (i) && fitsOrTonicizedAt (0, i))
                assign (i, 0);
        return;
    }

    // 1. Spans between tonicizations of one key.
    auto splitSpan = [&] (int first, int last, int area)
    {
        if (first > last)
            std::swap (first, last);
        const KeyArea& k = *keyAreaAt (area);
        // The span grows over neighbours on the same degree, so repetitions of its outer chords
        // are not cut off from it.
        while (first > 0 && k.degreeAt (first - 1) == k.degreeAt (first))
            --first;
        while (last + 1 < count && k.degreeAt (last + 1) == k.degreeAt (last))
            ++last;
        splitRunAtPivot (first, last, area, area);
    };
    // Two tonicizations of one key make a stretch in that key only when the music between them
    // stays in it: where it returns to another key in between, each was an applied chord.
    auto allFit = [&] (int from, int to, int area)
    {
        // The range is clamped to the score, and an empty range counts as fitting, as when one
        // tonicization directly follows another.
        for (int i = std::max (from, 0); i <= std::min (to, count - 1); ++i)
            if (hasChordAt (i) && ! fitsOrTonicizedAt (area, i))
                return false;
        return true;
    };
    for (size_t i = 0; i + 1 < tonicizations.size(); ++i)
        if (tonicizations[i].area == tonicizations[i + 1].area && indexOf (tonicizations[i].from) >= 0
            && indexOf (tonicizations[i + 1].to) >= 0
            && allFit (indexOf (tonicizations[i].to), indexOf (tonicizations[i + 1].from),
                        tonicizations[i].area->index))
            splitSpan (indexOf (tonicizations[i].from), indexOf (tonicizations[i + 1].to), tonicizations[i].area->index);
    // When the first or the last tonicization confirms home itself, home is extended from it to
    // that end of the score.
    if (tonicizations.front().area->index == 0 && indexOf (tonicizations.front().to) >= 0)
        splitSpan (0, indexOf (tonicizations.front().to), 0);
    if (tonicizations.back().area->index == 0 && indexOf (tonicizations.back().from) >= 0)
        splitSpan (indexOf (tonicizations.back().from), count - 1, 0);

    // 2. The opening and the closing run in the home key.
    {
        int i = 0, lastChord = -1;
        for (; i < count; ++i)
        {
            // Area 0 and unassigned sonorities let the run go on; it stops at another key or at a
            // chord foreign to home.
            if (areaOf (i) > 0 || (hasChordAt (i) && ! fitsOrTonicizedAt (0, i)))
                break;
            if (hasChordAt (i))
            {
                assign (i, 0);
                lastChord = i;
            }
        }
        // A pivot is set when the run stopped at a placed key, not at a foreign chord, and the
        // last home chord also fits that key.
        if (i < count && areaOf (i) > 0 && lastChord >= 0 && fitsAt (areaOf (i), lastChord))
            markPivot (lastChord, 0, areaOf (i));

        // A pivot back into home needs a closing home run after it: a score that ends in
        // another key does not turn its last chord into a pivot.
        int j = count - 1, closingChords = 0;
        for (; j >= 0; --j)
        {
            if (areaOf (j) > 0 || (hasChordAt (j) && ! fitsOrTonicizedAt (0, j)))
                break;
            if (hasChordAt (j))
            {
                assign (j, 0);
                ++closingChords;
            }
        }
        if (j >= 0 && closingChords > 0 && areaOf (j) > 0 && fitsAt (0, j))
            markPivot (j, areaOf (j), 0);
    }

    // 3. Tonicizations that end a phrase.
    for (const auto& t : tonicizations)
    {
        const int to = indexOf (t.to);
        if (to < 0 || indexOf (t.from) < 0 || ! t.to->isMotionBreak() || areaOf (to) != -1)
            continue;
        const int last = widenForward (to);
        // Takes the dominant, its resolution and the repeats on both sides. Chords here that an
        // earlier step had placed are overwritten; the test above looks at the resolution's area.
        for (int i = widenBack (indexOf (t.from)); i <= last; ++i)
            if (hasChordAt (i))
                assign (i, t.area->index);
    }

    // 4. Between cadences: the old key as far as it reaches, or home when its tonic comes.
    const std::vector<Cadence> cadences = collectCadences();
    for (size_t c = 0; c + 1 < cadences.size(); ++c)
    {
        const int start = cadences[c].final + 1, end = cadences[c + 1].final;
        const int oldArea = areaOf (cadences[c].final);
        int p1 = -1, p2 = -1;
        bool homeTonic = false;
        // p1 becomes the last chord that the old key reaches without a gap. The next loop finds p2
        // in the same way for home and notes whether home's tonic, 0x12, occurs. Both stop at
        // music that is already placed.
        for (int i = start; i <= end && areaOf (i) == -1; ++i)
        {
            if (! hasChordAt (i))
                continue;
            if (! fitsAt (oldArea, i))
                break;
            p1 = i;
        }
        for (int i = start; i <= end && areaOf (i) == -1; ++i)
        {
            if (! hasChordAt (i))
                continue;
            if (! fitsAt (0, i))
                break;
            p2 = i;
            homeTonic = homeTonic || keyAreas[0]->degreeAt (i) == 0x12;
        }

        int spanEnd = -1, spanArea = -1;
        // Home wins if its tonic is heard and it reaches further than the old key. When the old
        // key is home itself, p1 equals p2 and the second branch continues it.
        if (homeTonic && p2 > p1)
        {
            spanEnd = p2;
            spanArea = 0;
            for (int i = start; i <= p2; ++i)
                if (hasChordAt (i))
                    assign (i, 0);
            int firstChord = start;
            while (firstChord <= p2 && ! hasChordAt (firstChord))
                ++firstChord;
            if (oldArea >= 0 && oldArea != 0)
            {
                // The change back is best read on the cadence chord that closed the old phrase; if
                // that does not fit home, the first chord of the new phrase is tried.
                if (fitsAt (0, start - 1))
                    markPivot (start - 1, oldArea, 0);
                else if (fitsAt (oldArea, firstChord))
                    markPivot (firstChord, oldArea, 0);
            }
        }
        else if (p1 >= start && oldArea >= 0)
        {
            spanEnd = p1;
            spanArea = oldArea;
            for (int i = start; i <= p1; ++i)
                if (hasChordAt (i))
                    assign (i, oldArea);
        }
        if (spanEnd >= 0)
        {
            // Looks past rests to the next chord. If that already lies in another key which also
            // contains the end of this span, the end becomes the pivot into it.
            int next = spanEnd + 1;
            while (next < count && ! hasChordAt (next))
                ++next;
            const int nextArea = areaOf (next);
            if (next < count && nextArea >= 0 && nextArea != spanArea && fitsAt (nextArea, spanEnd))
                markPivot (spanEnd, spanArea, nextArea);
        }
    }

    // The key of a run's neighbour: the nearest sonority with a chord on that side (a rest or
    // an unnamed sonority between has no key of its own), home past either end.
    auto areaBefore = [&] (int i)
    {
        while (i >= 0 && ! hasChordAt (i))
            --i;
        return i < 0 ? 0 : areaOf (i);
    };
    auto areaAfter = [&] (int i)
    {
        while (i < count && ! hasChordAt (i))
            ++i;
        return i >= count ? 0 : areaOf (i);
    };

    // 5. Gaps between two stretches of one key.
    {
        const std::vector<int> runs = findUnassignedRuns();
        for (size_t r = 0; r + 1 < runs.size(); r += 2)
        {
            const int first = runs[r], last = runs[r + 1];
            const int before = areaBefore (first - 1), after = areaAfter (last + 1);
            // Chords applied within the key are accepted as well, so a passing applied dominant
            // does not break a stretch.
            if (before >= 0 && before == after && allFit (first, last, before))
                for (int i = first; i <= last; ++i)
                    if (hasChordAt (i))
                        assign (i, before);
        }
    }

    // 6. Gaps between two keys: the key that reaches over the whole gap.
    {
        const std::vector<int> runs = findUnassignedRuns();
        for (size_t r = 0; r + 1 < runs.size(); r += 2)
        {
            const int first = runs[r], last = runs[r + 1];
            const int a = areaBefore (first - 1), b = areaAfter (last + 1);
            if (a < 0 || b < 0)
                continue;
            // Both tests include the neighbour on the far side. For a gap of 5 to 7, key b has to
            // fit 5 to 8 and key a has to fit 4 to 7, so a key is extended when it truly joins the
            // two sides.
            const bool fitsB = allFit (first, last + 1, b);
            const bool fitsA = allFit (first - 1, last, a);
            auto assignRun = [&] (int area)
            {
                for (int i = first; i <= last; ++i)
                    if (hasChordAt (i))
                        assign (i, area);
            };
            // If both keys reach over the gap, the earlier one takes it when it is home; otherwise
            // the later one does.
            if (fitsA && (a == 0 || ! fitsB))
            {
                assignRun (a);
                // The old key ran to the end of the gap, so its last chord is the natural pivot,
                // provided that it has a plain degree in both keys.
                if (fitsAt (a, last) && fitsAt (b, last) && a != b)
                    markPivot (last, a, b);
            }
            else if (fitsB)
            {
                assignRun (b);
                if (a != b)
                {
                    // The new key filled the gap, so the change belongs at its start: on the chord
                    // just before it if that fits the new key, otherwise on the gap's first chord.
                    if (first > 0 && hasChordAt (first - 1) && fitsAt (b, first - 1))
                        markPivot (first - 1, a, b);
                    else if (fitsAt (a, first))
                        markPivot (first, a, b);
                }
            }
        }
    }

    // 7. Tonicizations not placed yet.
    for (const auto& t : tonicizations)
    {
        const int from = indexOf (t.from), to = indexOf (t.to);
        if (from < 0 || to < 0 || areaOf (from) != -1 || areaOf (to) != -1)
            continue;
        const int area = t.area->index;
        // Repeats on both sides go along with the tonicization, so one harmony is not divided
        // between two keys.
        const int first = widenBack (from), last = widenForward (to);
        for (int i = first; i <= last; ++i)
            if (hasChordAt (i))
                assign (i, area);
        const int before = first - 1;
        // The chord before becomes the way in and the last chord the way out. The second test asks
        // for two more sonorities, so a single closing one does not produce a pivot.
        if (before >= 0 && areaOf (before) >= 0 && areaOf (before) != area)
            markPivot (before, areaOf (before), area);
        if (last + 2 < count && areaOf (last + 1) >= 0 && areaOf (last + 1) != area)
            markPivot (last, area, areaOf (last + 1));
    }

    // 8. What is left: split between the keys on either side.
    {
        const std::vector<int> runs = findUnassignedRuns();
        for (size_t r = 0; r + 1 < runs.size(); r += 2)
        {
            const int first = runs[r], last = runs[r + 1];
            const int a = areaBefore (first - 1), b = areaAfter (last + 1);
            if (a < 0 || b < 0)
                continue;
            // The neighbours are passed in too, so the pivot may fall on them: a run of 5 to 7 is
            // split as 4 to 8. At either end of the score there is no neighbour to add.
            splitRunAtPivot (first > 0 ? first - 1 : first, last + 1 < count ? last + 1 : last, a, b);
        }
    }
}

void HarmonyAnalysis::assignChordsToKeyInForce()
{
    const int count = sonorityCount();
    int inForce = 0;
    for (int i = 0; i < count; ++i)
    {
        if (! hasChordAt (i))
            continue;
        if (areaOf (i) != -1)
        {
            const int to = entries[(size_t) i].getPivotToRegion();
            // After a pivot its second key is in force; after another placed chord it is that
            // chord's key.
            inForce = to >= 0 ? to : areaOf (i);
            continue;
        }
        int next = i + 1;
        while (next < count && (! hasChordAt (next) || areaOf (next) == -1))
            ++next;
        // A chord still left over joins the key in force if it can, then the key of the next
        // placed chord. If neither accepts it, it remains at -1 and receives no degree.
        if (fitsOrTonicizedAt (inForce, i))
            assign (i, inForce);
        else if (next < count && fitsOrTonicizedAt (areaOf (next), i))
            assign (i, areaOf (next));
    }
}

//==============================================================================
// Entries and chord functions.

void HarmonyAnalysis::writeEntries()
{
    const KeyArea* home = homeKeyArea();
    const KeyCodeValue homeKey = home != nullptr ? home->keyCode() : 0;
    const AnalysisEntry* previousKeyed = nullptr;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        AnalysisEntry& entry = entries[i];
        const Sonority& s = *sonorities[i];
        if (s.isRest())
            entry.setInactive (true);

        const KeyArea* area = keyAreaAt (entry.getPivotFromRegion());
        if (s.hasChord() && area != nullptr)
        {
            const KeyDegree& kd = area->degrees[i];
            entry.setScaleDegree (kd.degree);
            entry.setKeyParts (area->tonic, area->mode);
            // A change is direct on the first chord with a key, and where the tonic differs from
            // the chord before unless that one was a pivot. Tonics are compared, so C major to C
            // minor is not marked. The pivot flag tested here was written in an earlier pass of
            // this loop.
            if (previousKeyed == nullptr
                || (previousKeyed->getKeyTonic() != area->tonic && ! previousKeyed->isPivot()))
                entry.addTonicization (AnalysisEntry::direct);

            const KeyArea* second = keyAreaAt (entry.getPivotToRegion());
            // An applied chord takes precedence over a pivot, since both readings use the second
            // degree and second chord fields.
            if (kd.tonicizedDegree != 0)
            {
                entry.addTonicization (AnalysisEntry::secondary);
                entry.setScaleDegree2 (kd.tonicizedDegree);
                entry.setChordType2 (triadOfQuality (kd.targetQuality));
                const PitchClass target
                    = transposePitchClass (area->tonic, IntervalWord::fromScaleDegreeCode (kd.tonicizedDegree));
                // The degree is restated from the target's point of view. For D7 applied to G in C
                // major, the target is G and D counts from it as the fifth degree.
                entry.setScaleDegree (IntervalWord::betweenPitchClasses (target, s.rootPitchClass()).toScaleDegreeCode());
            }
            else if (second != nullptr)
            {
                entry.addTonicization (AnalysisEntry::pivot);
                entry.setSecondKey (second->tonic, second->mode);
                entry.setScaleDegree2 (second->degrees[i].degree);
                entry.setChordType2 (s.chord());
            }
            previousKeyed = &entry;
        }

        // Figures are written against the home key for every sonority, whatever key its chord was
        // assigned to.
        if (homeKey != 0)
            entry.setFigbass (juce::String (s.figuredBassText (homeKey)));
    }
}

void HarmonyAnalysis::assignChordFunctions()
{
    struct Run
    {
        size_t first, last;
        ScaleDegreeCode degree;
        int function;
    };
    std::vector<Run> runs;

    auto functionOf = [] (const AnalysisEntry& e) -> int
    {
        // An unusable chord has function 0 and forms no run, so neighbours in the run list may
        // have such entries between them.
        if (! e.hasUsableChord())
            return 0;
        return harmonicFunctionOfChord (e.getChordType(), e.effectiveScaleDegree());
    };

    for (size_t i = 0; i < entries.size();)
    {
        const int function = functionOf (entries[i]);
        if (function == 0)
        {
            ++i;
            continue;
        }
        const ScaleDegreeCode degree = entries[i].effectiveScaleDegree();
        size_t j = i + 1;
        // Equal degree and function extend a run, but a pivot or a direct change begins a new one,
        // because the key changes there.
        while (j < entries.size() && entries[j].hasUsableChord() && ! entries[j].isPivot() && ! entries[j].isDirect()
               && entries[j].effectiveScaleDegree() == degree && functionOf (entries[j]) == function)
            ++j;
        runs.push_back ({ i, j - 1, degree, function });
        i = j;

        const size_t d = runs.size() - 1;
        if (function != HarmonicFunction::dominant || d == 0)
            continue;

        size_t before = d - 1;
        // These references into runs stay valid because nothing is appended until the next pass of
        // the loop.
        const Run& dominantRun = runs[d];
        Run& previous = runs[before];
        const ChordCode dc = entries[dominantRun.first].getChordType();
        const ChordCode pc = entries[previous.first].getChordType();
        const int ds = entries[dominantRun.first].getMetricStress(), ps = entries[previous.first].getMetricStress();
        // A second-inversion tonic before a root-position dominant is counted as part of that
        // dominant when it has the higher metric stress, or when both have 3. With C/G at 2 and G
        // at 1 it qualifies; with the values exchanged it remains a tonic.
        if (dominantRun.degree == 0x52
            && (dc.code() == ChordType::majorTriad || dc.code() == ChordType::dominantSeventh) && dc.isRootPosition()
            && previous.degree == 0x12
            && (pc.code() == ChordType::majorTriad || pc.code() == ChordType::minorTriad) && pc.isSecondInversion()
            && (ps > ds || (ps == 3 && ds == 3)))
        {
            previous.function = HarmonicFunction::dominant;
            entries[previous.first].setChordUsage (1);
            if (before == 0)
                continue;
            // Steps over the six-four, so the chord before it is the one examined as the approach
            // to the dominant.
            --before;
        }
        // A chord on one of these two degrees becomes predominant when it leads to a dominant, but
        // not when it directly follows one. The first run in the list is left alone, as nothing
        // precedes it.
        Run& candidate = runs[before];
        if (before > 0 && (candidate.degree == 0x62 || candidate.degree == 0x61)
            && runs[before - 1].function != HarmonicFunction::dominant)
            candidate.function = HarmonicFunction::predominant;
    }

    // Functions are written after the scan because finding a dominant can still change the runs
    // before it.
    for (const Run& run : runs)
        for (size_t i = run.first; i <= run.last; ++i)
            entries[i].setChordFunction (run.function);
}
