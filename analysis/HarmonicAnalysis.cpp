/*
 * Gives each beat group a chord and, where asked, each non-chord note a role. analyzeHarmony
 * drives it: it cuts the score at strong sonorities, picks a secondary sonority inside the group,
 * has the chord read over the bass, spreads that chord over the weaker sonorities and only then
 * classifies notes, since the roles depend on the chord. The checks flag steers most helpers: with
 * it on, voice v is followed from one sonority to the next; with it off, notes are matched by
 * pitch in any voice. pitchRuns answers next-pitch lookups during that pass, and findNext does so
 * otherwise.
 */
#include "analysis/HarmonyAnalysis.h"

#include <algorithm>

// Every read of "the note of voice v" in another sonority goes through Sonority::note and
// Sonority::pitch, which answer no note (a rest) past the sonority's voices: sonorities of a
// score written in chords, and some records of a voiced score, hold fewer notes than others.

namespace
{
bool isSounding (const SonorityNote* n) noexcept
{
    return n != nullptr && ! n->pitch.isRest();
}

// Same spelled pitch in the same octave; never true for a rest.
bool isSamePitch (const PitchWord& a, const PitchWord& b) noexcept
{
    return ! a.isRest() && ! b.isRest() && a == b;
}

// The score note both records were read from: the same record, or the same note node.
bool isSameScoreNote (const SonorityNote& a, const SonorityNote& b) noexcept
{
    // The null test matters: without it two unrelated records that both lack a node would count as
    // one note.
    return &a == &b || (a.node != nullptr && a.node == b.node);
}

bool isDownwardStep (const PitchWord& from, const PitchWord& to) noexcept
{
    if (from.isRest() || to.isRest())
        return false;
    const IntervalWord motion = IntervalWord::between (from, to);
    return motion.isStep() && motion.isDescending();
}

bool isStepBetween (const PitchWord& from, const PitchWord& to) noexcept
{
    return ! from.isRest() && ! to.isRest() && IntervalWord::between (from, to).isStep();
}

bool isMemberConsonance (const IntervalWord& interval) noexcept
{
    return interval.isConsonant();
}

bool contains (const std::vector<Sonority*>& group, const Sonority* s) noexcept
{
    return std::find (group.begin(), group.end(), s) != group.end();
}

// The root motion between two chords: the upward interval within the octave between roots.
IntervalWord rootMotion (const Sonority& a, const Sonority& b) noexcept
{
    return IntervalWord::betweenPitchClasses (a.rootPitchClass(), b.rootPitchClass());
}

bool hasRoot (const Sonority& s) noexcept
{
    // The resolution tests ask this before rootMotion, so that no interval is ever taken from a
    // missing root.
    return s.rootPitchClass() != PitchClasses::none;
}

// The table of bare thirds and sixths over a bass, read when no chord matches.
const ChordDefinitionTable& dyadTable()
{
    // Built on the first call and then shared by every analysis; a function-local static is
    // initialised only once, even with several threads.
    static const ChordDefinitionTable table = []
    {
        ChordDefinitionTable t;
        t.addDyads (false);
        return t;
    }();
    return table;
}
} // namespace

//==============================================================================
bool HarmonyAnalysis::containsNote (const std::vector<const SonorityNote*>& notes, const SonorityNote& n) noexcept
{
    // Null entries in the list are skipped. A rest is found only by its address, because
    // isSamePitch is false for rests.
    return std::any_of (notes.begin(), notes.end(), [&n] (const SonorityNote* m)
                        { return m == &n || (m != nullptr && isSamePitch (m->pitch, n.pitch)); });
}

bool HarmonyAnalysis::isConsonantWithBass (const PitchWord& bass, const PitchWord& n) noexcept
{
    // Rests count as consonant, so chordFromNotes never looks for a resolution of one.
    if (bass.isRest() || n.isRest())
        return true;
    return isMemberConsonance (IntervalWord::between (bass, n));
}

void HarmonyAnalysis::collectNewNotes (const Sonority& s, std::vector<const SonorityNote*>& notes,
                                       bool pitchMatching) const
{
    const Sonority* previous = s.previous();
    for (int v = 0; v < s.voiceCount(); ++v)
    {
        const SonorityNote* n = s.note (v);
        if (! isSounding (n))
            continue;
        if (previous != nullptr)
        {
            // A note held over is the same record in both sonorities, so comparing addresses is
            // enough; a repeated note has its own record and goes on to the pitch tests.
            if (previous->note (v) == n)
                continue;
            if (pitchMatching)
            {
                if (checks && isSamePitch (previous->pitch (v), n->pitch))
                    continue;
                // Without checks a voice index need not mean the same line in two chords, so all
                // voices are searched: a C in voice 2 before and in voice 0 now counts as held.
                if (! checks)
                {
                    bool heard = false;
                    for (int u = 0; u < previous->voiceCount() && ! heard; ++u)
                        heard = isSamePitch (previous->pitch (u), n->pitch);
                    if (heard)
                        continue;
                }
            }
        }
        notes.push_back (n);
    }
}

bool HarmonyAnalysis::isStableInGroup (const SonorityNote& n, const std::vector<Sonority*>& group)
{
    if (n.pitch.isRest())
        return false;
    // Starts at 1 because n comes from the first sonority. In a group of one, every sounding note
    // is therefore stable.
    for (std::size_t i = 1; i < group.size(); ++i)
    {
        bool held = false;
        for (int v = 0; v < group[i]->voiceCount() && ! held; ++v)
            held = isSamePitch (group[i]->pitch (v), n.pitch);
        if (! held)
            return false;
    }
    return true;
}

bool HarmonyAnalysis::isDominantSeventhResolution (const Sonority& a, const Sonority& b) noexcept
{
    // The motion is measured upward, so G7 to C is a fourth and passes, while C7 to G is a fifth
    // and fails.
    return a.chord().isDominantSeventh() && b.chord().isMajorOrMinorTriad() && hasRoot (a) && hasRoot (b)
           && rootMotion (a, b).isPerfectFourth();
}

bool HarmonyAnalysis::isLeadingToneResolution (const Sonority& a, const Sonority& b) noexcept
{
    // For example B diminished to C major or C minor: the root rises from B to C.
    return a.chord().hasDiminishedQuality() && b.chord().isMajorOrMinorTriad() && hasRoot (a) && hasRoot (b)
           && rootMotion (a, b).isMinorSecond();
}

//==============================================================================
const SonorityNote* HarmonyAnalysis::findStepResolution (const SonorityNote& n, const Sonority& t, const PitchWord& x)
{
    if (t.isRest())
        return nullptr;
    // A note carried on into t wins over any step, and this comes before the rest test, so a rest
    // that lasts into t is returned as that rest.
    for (int v = 0; v < t.voiceCount(); ++v)
        if (const SonorityNote* m = t.note (v); m != nullptr && isSameScoreNote (*m, n))
            return m;
    if (n.pitch.isRest())
        return nullptr;

    const SonorityNote* below = nullptr;
    const SonorityNote* above = nullptr;
    for (int v = 0; v < t.voiceCount(); ++v)
    {
        const SonorityNote* m = t.note (v);
        if (! isSounding (m))
            continue;
        const IntervalWord motion = IntervalWord::between (n.pitch, m->pitch);
        // isSimple keeps compound intervals out: a ninth away is no step resolution.
        const bool second = motion.isSimple()
                            && (motion.isSecondOf (IntervalQuality::minor) || motion.isSecondOf (IntervalQuality::major));
        // Later voices overwrite earlier ones, so of several fitting notes on the same side the
        // one in the highest-numbered voice is kept.
        if (! second || ! isConsonantWithBass (x, m->pitch))
            continue;
        (motion.isDescending() ? below : above) = m;
    }
    // With D5 over bass C, and both C5 and E5 in t, the answer is C5.
    return below != nullptr ? below : above;
}

Sonority* HarmonyAnalysis::findSuspensionResolution (const SonorityNote& n, const Sonority& s, SonorityRuns* runs)
{
    // n has to be a note of s itself, because its voice is found from its record; otherwise there
    // is no resolution.
    const int v = s.indexOfNote (&n);
    if (v < 0 || n.pitch.isRest())
        return nullptr;

    // Both branches answer the same question, the next sonority in which voice v has another
    // pitch; the runs are used when the caller has them.
    Sonority* p = runs != nullptr ? runs->nextOtherPitch (s, v) : s.findNext (Sonority::otherPitchInVoice, v);
    if (p == nullptr || p->pitch (v).isRest())
        return nullptr;
    if (isDownwardStep (n.pitch, p->pitch (v)))
        return p;

    // The voice did not step down at once, so the next strong sonority is tried, if weaker than s.
    // For C, A, B with B on that beat, r is returned, as C to B steps down; if r does not fit
    // either, p is the answer.
    Sonority* r = p->findNext (Sonority::strongStress, 0);
    if (r != nullptr && r->isWeakerThan (s))
        return isDownwardStep (n.pitch, r->pitch (v)) ? r : p;

    // Downward steps have already returned, so this step does not descend. It counts only for an
    // upper note at the very pitch of the lowest voice, and r may still be null here.
    if (isStepBetween (n.pitch, p->pitch (v)))
    {
        const SonorityNote* lowest = s.note (0);
        if (lowest == &n || ! isSounding (lowest))
            return nullptr;
        return isSamePitch (n.pitch, lowest->pitch) ? r : nullptr;
    }
    return nullptr;
}

//==============================================================================
HarmonyAnalysis::ChordReading HarmonyAnalysis::lookUpChord (const std::vector<PitchWord>& pitches) const
{
    ChordReading reading;
    // The stack is filled even when no chord matches; recognizeGroupChord needs it then for its
    // second try with the dyad table.
    closeStackAboveBass (pitches, reading.stack);
    if (const ChordDefinition* entry = recognition->findBySteps (reading.stack))
        reading.chord = entry->chord();
    return reading;
}

HarmonyAnalysis::ChordReading HarmonyAnalysis::chordFromNotes (const Sonority& f, const Sonority* t,
                                                               const SonorityNote* x, int w, bool heldTreatment,
                                                               bool newTreatment, const std::vector<bool>& stable,
                                                               const std::vector<const SonorityNote*>& newNotes) const
{
    // A missing or resting bass gives an empty reading with an empty stack, which also rules out
    // the dyad lookup.
    if (! isSounding (x))
        return {};

    std::vector<PitchWord> tones { x->pitch };
    const SonorityNote* fBass = f.lowestNote();
    for (int v = 0; v < f.voiceCount(); ++v)
    {
        const SonorityNote* n = f.note (v);
        if (n == nullptr)
            continue;
        // x already stands for the bass, so f's own bass must not be added beside it. With checks
        // that is voice w; without them it is every note no higher than f's lowest, whatever its
        // voice.
        if (checks ? v == w : (! isSounding (n) || fBass == nullptr || ! (n->pitch > fBass->pitch)))
            continue;

        const bool isStable = v < static_cast<int> (stable.size()) && stable[static_cast<std::size_t> (v)];
        const bool consonant = isConsonantWithBass (x->pitch, n->pitch);
        const bool isNew = std::find (newNotes.begin(), newNotes.end(), n) != newNotes.end();

        if (isNew)
        {
            // A struck dissonance stays when it lasts through the group. Otherwise, with C3, G4
            // and a new D5 that moves to E5 in t, the checks branch adds E5 and the tones become
            // C, G, E. Without checks, a note with no step resolution is left out altogether.
            if (isStable || consonant || ! newTreatment || t == nullptr)
                tones.push_back (n->pitch);
            else if (checks)
                tones.push_back (t->pitch (v));
            else if (const SonorityNote* m = findStepResolution (*n, *t, x->pitch))
                tones.push_back (m->pitch);
            continue;
        }

        if (consonant || ! heldTreatment)
            tones.push_back (n->pitch);
        else if (checks)
        {
            // A held dissonance without a resolution stays in the chord as it sounds.
            const Sonority* r = findSuspensionResolution (*n, f, pitchRuns);
            tones.push_back (r != nullptr ? r->pitch (v) : n->pitch);
        }
        else if (t != nullptr)
        {
            // Without checks a held dissonance is dropped if t is missing or offers no step
            // resolution.
            if (const SonorityNote* m = findStepResolution (*n, *t, x->pitch))
                tones.push_back (m->pitch);
        }
    }
    return lookUpChord (tones);
}

void HarmonyAnalysis::recognizeGroupChord (const std::vector<Sonority*>& group, Sonority* t)
{
    if (group.empty())
        return;
    Sonority& f = *group.front();

    std::vector<const SonorityNote*> newNotes;
    collectNewNotes (f, newNotes, true);

    std::vector<bool> stable (static_cast<std::size_t> (f.voiceCount()), false);
    std::vector<const SonorityNote*> stableNotes;
    for (int v = 0; v < f.voiceCount(); ++v)
    {
        const SonorityNote* n = f.note (v);
        if (! isSounding (n))
            continue;
        bool isStable = false;
        if (checks)
        {
            // With checks a voice is stable when its next other pitch lies outside the group or
            // does not exist.
            const Sonority* change = pitchRuns != nullptr ? pitchRuns->nextOtherPitch (f, v)
                                                          : f.findNext (Sonority::otherPitchInVoice, v);
            isStable = change == nullptr || ! contains (group, change);
        }
        else
            isStable = isStableInGroup (*n, group);
        stable[static_cast<std::size_t> (v)] = isStable;
        if (isStable)
            stableNotes.push_back (n);
    }

    const SonorityNote* b = f.lowestNote();
    // All voices rest, so there is no bass to read a chord over.
    if (b == nullptr)
        return;
    const int w = f.indexOfNote (b);
    const bool bassIsNew = std::find (newNotes.begin(), newNotes.end(), b) != newNotes.end();

    ChordReading reading;
    if (! bassIsNew)
    {
        // A held bass with a second struck against it may be a suspension. With C3 held, D3 and G3
        // struck and the bass falling to B2, the chord is read as B, D, G; both treatments are
        // off, so the upper notes stay as written.
        const bool secondAgainstBass = std::any_of (newNotes.begin(), newNotes.end(), [b] (const SonorityNote* n)
                                                    { return IntervalWord::between (b->pitch, n->pitch).number() == 2; });
        const Sonority* r = secondAgainstBass ? findSuspensionResolution (*b, f, pitchRuns) : nullptr;
        if (r != nullptr)
            reading = chordFromNotes (f, t, r->note (w), w, false, false, stable, newNotes);
        else
            reading = chordFromNotes (f, t, b, w, true, true, stable, newNotes);
    }
    else if (stable[static_cast<std::size_t> (w)])
        reading = chordFromNotes (f, t, b, w, true, true, stable, newNotes);
    else
    {
        // A struck bass that soon changes may itself be the dissonance, so two readings compete:
        // f's notes unchanged over t's note in the bass voice, and the treated notes over b. The
        // first stands unless the second is preferred.
        const ChordReading a = t != nullptr ? chordFromNotes (f, t, t->note (w), w, false, false, stable, newNotes)
                                            : ChordReading {};
        const ChordReading bReading = chordFromNotes (f, t, b, w, true, true, stable, newNotes);
        if (a.isEmpty())
            reading = bReading;
        else if (bReading.isEmpty())
            reading = a;
        else
            reading = bReading.chord.isPreferredOver (a.chord) ? bReading : a;
    }

    // The fallbacks run only while the reading is empty, so a full chord is never replaced by a
    // bare third or sixth.
    if (reading.isEmpty() && ! reading.stack.empty())
        if (const ChordDefinition* dyad = dyadTable().findBySteps (reading.stack))
            reading.chord = dyad->chord();

    if (reading.isEmpty() && t != nullptr)
    {
        // Next try: the notes that last through the group together with those struck in t, which
        // catches a chord completed only at the secondary sonority.
        std::vector<const SonorityNote*> notes = stableNotes;
        collectNewNotes (*t, notes, true);
        std::vector<PitchWord> pitches;
        for (const SonorityNote* n : notes)
            pitches.push_back (n->pitch);
        reading = lookUpChord (pitches);
    }

    // An accented passing or neighbour tone in the bass: the chord stands over the bass note
    // it comes from by step and leaves by step.
    if (reading.isEmpty() && bassIsNew)
        if (const SonorityNote* from = passedBassNote (f, w, pitchRuns))
            reading = chordFromNotes (f, t, from, w, true, true, stable, newNotes);

    // When every reading failed, f is left without a chord and the caller spreads nothing from it.
    if (! reading.isEmpty())
        f.assignChord (*recognition, reading.stack, reading.chord);
}

const SonorityNote* HarmonyAnalysis::passedBassNote (const Sonority& f, int w, SonorityRuns* runs)
{
    const Sonority* before = f.previous();
    const Sonority* after = runs != nullptr ? runs->nextOtherPitch (f, w) : f.findNext (Sonority::otherPitchInVoice, w);
    if (before == nullptr || after == nullptr || before->isRest())
        return nullptr;
    const SonorityNote* from = before->note (w);
    const SonorityNote* n = f.note (w);
    // The bass must be newly struck, and both notes must be the lowest of their sonorities; a
    // voice crossing below voice w rules the case out.
    if (! isSounding (from) || ! isSounding (n) || from == n || f.lowestNote() != n || before->lowestNote() != from)
        return nullptr;
    // Directions are not compared, so C D E and C D C both qualify.
    if (! isStepBetween (from->pitch, n->pitch) || ! isStepBetween (n->pitch, after->pitch (w)))
        return nullptr;
    return from;
}

//==============================================================================
bool HarmonyAnalysis::readsOwnChord (const Sonority& s, Sonority& t) const
{
    if (t.isRest() || t.voiceCount() != s.voiceCount() || t.voiceCount() == 0)
        return false;
    std::vector<PitchWord> pitches;
    for (int v = 0; v < t.voiceCount(); ++v)
    {
        const SonorityNote* n = t.note (v);
        // One voice that is held, repeated or resting is enough to refuse: C E G to D F A may
        // pass, C E G to C F A may not, as C stays.
        if (! isSounding (n) || s.note (v) == n || isSamePitch (s.pitch (v), n->pitch))
            return false;
        pitches.push_back (n->pitch);
    }
    const ChordReading reading = lookUpChord (pitches);
    if (reading.isEmpty() || reading.chord.missingMembers() != 0)
        return false;
    t.assignChord (*recognition, reading.stack, reading.chord);
    return true;
}

void HarmonyAnalysis::analyzeHarmony()
{
    if (sonorities.empty())
        return;

    // The runs live only for this call; inUse ties pitchRuns to them for the same scope.
    SonorityRuns runs;
    const SonorityRuns::InUse inUse (pitchRuns, runs);

    Sonority* s = sonorities.front().get();
    if (! s->isStrong())
        s = s->findNext (Sonority::strongStress, 0);

    // Classification follows voice i through neighbouring sonorities, so it needs the checks flag
    // as well as the option.
    const bool classify = options.classifyNonHarmonicTones && checks;
    std::vector<Sonority*> group;
    while (s != nullptr)
    {
        if (s->isRest())
        {
            s = s->findNext (Sonority::strongStress, 0);
            continue;
        }

        group.clear();
        s->collectUntilStrong (group);
        Sonority* t = nullptr;
        // The first later sonority with stress above 1 becomes the secondary one; a group of just
        // two accepts stress above 0.
        for (std::size_t i = 1; i < group.size() && t == nullptr; ++i)
            if (group[i]->isStressAbove (1))
                t = group[i];
        if (t == nullptr && group.size() == 2 && group[1]->isStressAbove (0))
            t = group[1];

        if (! s->hasChord())
            recognizeGroupChord (group, t);

        if (s->hasChord() && t != nullptr)
        {
            // tc stays valid in the tests below, because readsOwnChord changes t only when it
            // returns true and so ends the chain.
            const ChordCode sc = s->chord(), tc = t->chord();
            if (options.consolidateStrongAugmented && sc.hasAugmentedQuality()
                && (tc.hasMajorQuality() || tc.hasMinorQuality() || tc.isDominantSeventh()))
                s->copyChordFrom (*t);
            else if (readsOwnChord (*s, *t))
            {
                // Every voice moved to the notes of a complete chord: a chord change of its own.
            }
            else if (! (tc.isDominantSeventh() || tc.isDiminishedTriad() || tc.isDiminishedSeventh()
                        || tc.isAugmentedSixthChord())
                     && ! isDominantSeventhResolution (*s, *t) && ! isLeadingToneResolution (*s, *t))
                t->copyChordFrom (*s);
        }

        // The latest chord is handed on in order; sonorities ahead of the first chord in the group
        // get none.
        const Sonority* remembered = nullptr;
        for (Sonority* g : group)
        {
            if (g == s || g == t)
            {
                if (g->hasChord())
                    remembered = g;
            }
            else if (remembered != nullptr)
            {
                if (g->previous() != nullptr && readsOwnChord (*g->previous(), *g))
                    remembered = g;
                else
                    g->copyChordFrom (*remembered);
            }
        }

        if (s->hasChord() && classify)
            for (Sonority* g : group)
                classifyNonHarmonicTones (*g);

        // group starts with s, so back() exists and the loop moves on.
        s = group.back()->next();
    }
}

//==============================================================================
void HarmonyAnalysis::applyToneRole (Sonority& s, const SonorityNote* n, int code, int i)
{
    // The role in s itself is always overwritten; only the later sonorities keep a non-harmonic
    // role they already have.
    for (Sonority* x = &s; x != nullptr && n != nullptr && x->note (i) == n; x = x->next())
        if (x == &s || ! x->role (i).isNonHarmonic (0))
            x->setRole (i, NoteRole (code));
}

void HarmonyAnalysis::classifyNonHarmonicTones (Sonority& s)
{
    Sonority* q = s.previous();
    for (int i = 0; i < s.voiceCount(); ++i)
    {
        const SonorityNote* n = s.note (i);
        const NoteRole role = s.role (i);
        if (! isSounding (n) || role.isChordMember (0) || role.isNonHarmonic (0))
            continue;

        if (q == nullptr)
        {
            applyToneRole (s, n, NoteRole::nonHarmonicTone, i);
            continue;
        }

        const Sonority* r = nullptr;
        // A strong note prepared at the same pitch is treated as a suspension and needs a proper
        // resolution; everything else just looks for the voice's next note.
        if (s.isStrong() && isSamePitch (q->pitch (i), n->pitch))
            r = findSuspensionResolution (*n, s, pitchRuns);
        else
        {
            const ChordCode chord = s.chord();
            const PitchClass root = s.rootPitchClass();
            // Applies to a major triad on any root: F over G B D turns the chord into a dominant
            // seventh with its inversion kept, and F becomes a chord member.
            if (chord.isMajorTriad() && root != PitchClasses::none
                && IntervalWord::betweenPitchClasses (root, n->pitch.pitchClass()).isSeventhOf (IntervalQuality::minor))
            {
                s.setChord (ChordCode (ChordType::dominantSeventh, chord.inversion(), chord.missingMembers()));
                s.setMemberPitchClass (3, n->pitch.pitchClass());
                s.setRole (i, NoteRole (NoteRole::seventh, NoteRole::chordMember));
                continue;
            }
            // Asks for another note, not another pitch, so that a repeated pitch reaches
            // classifyTone as a unison.
            r = s.findNext (Sonority::otherNoteInVoice, i);
        }

        const int code = r != nullptr ? classifyTone (*q, s, *r, i) : NoteRole::nonHarmonicTone;
        applyToneRole (s, n, code, i);
    }
}

int HarmonyAnalysis::classifyTone (Sonority& q, const Sonority& s, const Sonority& r, int i)
{
    constexpr int nonHarmonic = NoteRole::nonHarmonicTone;
    const PitchWord m = q.pitch (i), o = s.pitch (i), h = r.pitch (i);
    if (m.isRest() || o.isRest() || h.isRest())
        return nonHarmonic;

    const IntervalWord g = IntervalWord::between (m, o);
    const IntervalWord d = IntervalWord::between (o, h);
    const bool approachIsUnison = g.isPerfectUnison() && g.isSimple();

    if (! d.isStep())
    {
        // Left by leap after a step: C D A gives 100, as D to A falls; C D G rising gives 84.
        if (d.isLeap() && g.isStep())
            return d.isDescending() ? 100 : 84;
        // The tone is repeated by the next note: B C C gives 103, D C C gives 87.
        if (d.isPerfectUnison() && d.isSimple())
            return g.isUpward() ? 103 : 87;
        return nonHarmonic;
    }

    if (approachIsUnison)
    {
        // The note the suspension is measured against: the bass, or for a suspended bass the
        // first higher voice that is dissonant with it.
        PitchWord e = PitchWord::rest();
        if (i == 0)
        {
            for (int v = 1; v < s.voiceCount() && e.isRest(); ++v)
            {
                const PitchWord p = s.pitch (v);
                if (! p.isRest() && ! isMemberConsonance (IntervalWord::between (o, p)))
                    e = p;
            }
        }
        else
            e = s.pitch (0);
        if (e.isRest())
            return nonHarmonic;

        // e comes from s, not from r, so a bass moving at the resolution does not change the
        // figures. C over D falling to B is 7 then 6 and gives 121; a bass C under D falling to B
        // is 2 then 3 and gives 169.
        const int from = IntervalWord::between (o, e).number();
        const int to = IntervalWord::between (e, h).number();
        if (from == 7 && to == 6)
            return 121;
        if (from == 4 && to == 3)
            return 137;
        if (from == 2 && to == 3)
            return i == 0 ? 169 : 170;
        if (from == 2 && (to == 1 || to == 8))
        {
            // A dissonance more than an octave above the bass is a ninth resolving to the
            // octave; a second within the octave (and a suspended bass) stays a second.
            const IntervalWord aboveBass = IntervalWord::between (e, o);
            const bool ninth = i != 0 && aboveBass.isUpward() && aboveBass.steps() > 8;
            return ninth ? 153 : 185;
        }
        if (from == 7 && to == 8)
            return 202;
        return NoteRole::suspension;
    }

    if (g.isStep())
    {
        // C D C gives 98 and C B C gives 82; two steps that do not return, such as C D E, give 99
        // or 83.
        if (isSamePitch (m, h))
            return g.isUpward() ? 98 : 82;
        return g.isUpward() ? 99 : 83;
    }

    // Reached by leap and left by step. If the previous tone was non-harmonic too, both become a
    // changing-tone pair, which is why q is rewritten; it relies on q being classified before s.
    if (q.role (i).isNonHarmonic (0))
    {
        q.setRole (i, NoteRole (NoteRole::changingTone));
        return NoteRole::changingTone;
    }
    return g.isUpward() ? 102 : 86;
}
