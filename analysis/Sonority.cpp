/*
 * Implements the chain of sonorities and the harmonic reading of each one. Neighbours share
 * heap-allocated links that connect makes and either neighbour's destructor removes; find and
 * SonorityRuns walk the chain through them. For a chord label, closeStackAboveBass reduces the
 * pitches to a close stack, assignChord looks that up and fills the member slots, and
 * markChordTones derives the voice roles from the slots. figuredBassText needs chord, slots and
 * roles in place, since it reads them all.
 */
#include "analysis/Sonority.h"

#include <algorithm>
#include <array>

namespace
{
// Both rest, or both sound the same spelled pitch.
bool samePitch (const PitchWord& a, const PitchWord& b) noexcept
{
    // Two rests count as equal without comparing the rest of their pitch words.
    return a.isRest() == b.isRest() && (a.isRest() || a == b);
}

IntervalWord noMotion() noexcept { return IntervalWord (IntervalCode (15)); }
} // namespace

bool sameVoice (const SonorityNote* a, const SonorityNote* b) noexcept
{
    return a != nullptr && b != nullptr && a->voice == b->voice;
}

//==============================================================================
ProgressionLink::ProgressionLink (const Sonority& earlier, const Sonority& later, std::int32_t creatorValue)
    : value (creatorValue)
{
    // Both roots are put in octave 4 so that the interval depends on their pitch classes alone.
    // Roots and basses are read once, here: a chord assigned to either sonority later does not
    // change the link. A missing root or a silent sonority leaves the matching field at its empty
    // interval.
    const PitchClass from = earlier.rootPitchClass(), to = later.rootPitchClass();
    if (from != PitchClasses::none && to != PitchClasses::none)
        interval = IntervalWord::between (PitchWord (from, 4), PitchWord (to, 4)).toIntervalClass();

    const SonorityNote* lowFrom = earlier.lowestNote();
    const SonorityNote* lowTo = later.lowestNote();
    if (lowFrom != nullptr && lowTo != nullptr)
        bassMotion = IntervalWord::between (lowFrom->pitch, lowTo->pitch).toIntervalClass();
}

KeyLink::KeyLink (KeyArea* keyArea)
    : key (keyArea)
{
    // Replaces the empty interval of the base class, so rootMotionToNext gives the same word
    // across this link as at the end of the chain.
    interval = noMotion();
}

//==============================================================================
Sonority::Sonority (int index, Ratio onset, std::vector<SonorityNotePtr> voiceNotes, bool isMotionBreak,
                    std::int32_t tag, int memberSlots)
    : sonorityIndex (index),
      sonorityOnset (onset),
      notes (std::move (voiceNotes)),
      members (static_cast<std::size_t> (std::max (memberSlots, 0)), PitchClasses::none),
      roles (notes.size(), NoteRole()),
      motionBreak (isMotionBreak),
      sonorityTag (tag)
{
    // The strict comparisons leave a unison to the voice with the smaller index. lowest and
    // highest are plain pointers into records that notes keeps alive. The roles are sized from
    // notes after the vector was moved in, which relies on notes being declared before roles in
    // the class. A sonority of rests ends with both pointers null, but isRest stays false until
    // setRest is called.
    for (const auto& n : notes)
    {
        if (n == nullptr || n->pitch.isRest())
            continue;
        if (lowest == nullptr || n->pitch < lowest->pitch)
            lowest = n.get();
        if (highest == nullptr || n->pitch > highest->pitch)
            highest = n.get();
    }
}

Sonority::~Sonority()
{
    // Each link is known to two sonorities, so the neighbour's pointer is cleared before the
    // delete; otherwise its destructor would delete the link again. The neighbours on the two
    // sides are not joined: destroying the middle of three leaves two separate chains.
    for (SonorityLink* link : { nextLinkPtr, previousLinkPtr })
    {
        if (link == nullptr)
            continue;
        if (link->next != nullptr && link->next != this)
            link->next->previousLinkPtr = nullptr;
        if (link->previous != nullptr && link->previous != this)
            link->previous->nextLinkPtr = nullptr;
        delete link;
    }
}

void Sonority::connect (Sonority& earlier, Sonority& later, std::unique_ptr<SonorityLink> link)
{
    // A sonority is not its own neighbour: such a link would make every walk endless.
    if (&earlier == &later)
        return;

    // Clears the pointers at both ends before deleting. If earlier and later are already linked to
    // each other, the first drop therefore also nulls later.previousLinkPtr, and the second finds
    // nothing to delete.
    const auto drop = [] (SonorityLink* old)
    {
        if (old == nullptr)
            return;
        if (old->previous != nullptr)
            old->previous->nextLinkPtr = nullptr;
        if (old->next != nullptr)
            old->next->previousLinkPtr = nullptr;
        delete old;
    };
    // Both old links go, which can cut a sonority out. With a chain A, B, C, connecting A to C
    // drops A-B and B-C and leaves B with no neighbours.
    drop (earlier.nextLinkPtr);
    drop (later.previousLinkPtr);

    if (link == nullptr)
        link = std::make_unique<SonorityLink>();
    link->previous = &earlier;
    link->next = &later;
    earlier.nextLinkPtr = link.get();
    // From here the two sonorities own the link jointly through plain pointers; whichever is
    // destroyed or reconnected first deletes it.
    later.previousLinkPtr = link.release();
}

//==============================================================================
const SonorityNote* Sonority::note (int voice) const noexcept
{
    return voice >= 0 && voice < voiceCount() ? notes[static_cast<std::size_t> (voice)].get() : nullptr;
}

PitchWord Sonority::pitch (int voice) const noexcept
{
    const SonorityNote* n = note (voice);
    return n != nullptr ? n->pitch : PitchWord::rest();
}

int Sonority::indexOfNote (const SonorityNote* record) const noexcept
{
    // Without this check a null argument would match a voice whose record is null. The search
    // compares records, not pitches, so an equal note held in another record is not found.
    if (record == nullptr)
        return -1;
    for (int v = 0; v < voiceCount(); ++v)
        if (notes[static_cast<std::size_t> (v)].get() == record)
            return v;
    return -1;
}

bool Sonority::hasRest() const noexcept
{
    for (int v = 0; v < voiceCount(); ++v)
        if (pitch (v).isRest())
            return true;
    return false;
}

void Sonority::voiceIntervalsTo (const Sonority& other, std::vector<IntervalWord>& intervals) const
{
    for (int v = 0; v < voiceCount(); ++v)
    {
        const PitchWord from = pitch (v), to = other.pitch (v);
        // A voice the other sonority lacks reads as a rest there, so one word is appended per
        // voice of this sonority and the positions still match the voice numbers.
        intervals.push_back (from.isRest() || to.isRest() ? noMotion() : IntervalWord::between (from, to));
    }
}

void Sonority::collectPitches (std::vector<PitchWord>& pitches) const
{
    for (int v = 0; v < voiceCount(); ++v)
        pitches.push_back (pitch (v));
}

//==============================================================================
PitchClass Sonority::memberPitchClass (int slot) const noexcept
{
    return slot >= 0 && slot < memberSlotCount() ? members[static_cast<std::size_t> (slot)] : PitchClasses::none;
}

void Sonority::setMemberPitchClass (int slot, PitchClass pitchClass) noexcept
{
    if (slot >= 0 && slot < memberSlotCount())
        members[static_cast<std::size_t> (slot)] = pitchClass;
}

NoteRole Sonority::role (int voice) const noexcept
{
    return voice >= 0 && voice < static_cast<int> (roles.size()) ? roles[static_cast<std::size_t> (voice)] : NoteRole();
}

void Sonority::setRole (int voice, const NoteRole& newRole) noexcept
{
    if (voice >= 0 && voice < static_cast<int> (roles.size()))
        roles[static_cast<std::size_t> (voice)] = newRole;
}

void Sonority::voicesWithRole (int which, std::vector<int>& voices) const
{
    for (int v = 0; v < static_cast<int> (roles.size()); ++v)
    {
        const NoteRole r = roles[static_cast<std::size_t> (v)];
        // The values 1 and 12 select groups here, so those two numbers cannot be searched as exact
        // codes; firstVoiceWithRoleCode does take them literally. noRole is 0 and needs no case of
        // its own, because it falls through to the exact comparison.
        const bool matches = which == anyChordMember   ? r.isChordMember (0)
                             : which == anyNonHarmonic ? r.isNonHarmonic (0)
                                                       : r.code() == which;
        if (matches)
            voices.push_back (v);
    }
}

int Sonority::firstVoiceWithRoleCode (int code) const noexcept
{
    for (int v = 0; v < static_cast<int> (roles.size()); ++v)
        if (roles[static_cast<std::size_t> (v)].code() == code)
            return v;
    return -1;
}

bool Sonority::isRoleDoubled (int voice) const noexcept
{
    const NoteRole r = role (voice);
    // Voices without a role share the same empty word and would otherwise count as doubling each
    // other.
    if (r.code() == 0)
        return false;
    // The voice itself is in the count, hence two. Whole role words are compared, not just their
    // codes.
    return std::count (roles.begin(), roles.end(), r) >= 2;
}

//==============================================================================
IntervalWord Sonority::rootMotionToNext() const noexcept
{
    return nextLinkPtr != nullptr ? nextLinkPtr->interval : noMotion();
}

Sonority* Sonority::find (bool forward, int test, int voice) const
{
    // The range check relies on weakerStress and notRest being the smallest and largest test
    // values; a test added outside them would be refused here.
    if (test < weakerStress || test > notRest)
        return nullptr;

    for (Sonority* q = forward ? next() : previous(); q != nullptr; q = forward ? q->next() : q->previous())
    {
        bool found = false;
        switch (test)
        {
            case weakerStress:      found = q->stress < stress; break;
            case strongerStress:    found = q->stress > stress; break;
            case notWeakerStress:   found = q->stress >= stress; break;
            case notStrongerStress: found = q->stress <= stress; break;
            // Compares records: a note held into the next sonority is the same one, while a
            // repeated note of equal pitch in a new record passes.
            case otherNoteInVoice:  found = q->note (voice) != note (voice); break;
            case otherPitchInVoice:
                // The new note must also differ in pitch, so repetitions are skipped. A change
                // between sounding and resting counts as another pitch.
                found = q->note (voice) != note (voice) && ! samePitch (q->pitch (voice), pitch (voice));
                break;
            case strongStress:      found = q->isStrong(); break;
            // For this test the voice argument carries a stress level, not a voice number.
            case stressEqualToVoiceArgument: found = q->stress == voice; break;
            case otherRoot:
                // A sonority without a root is never the answer. If this sonority itself has none,
                // the first one with a root passes.
                found = q->rootPitchClass() != PitchClasses::none && q->rootPitchClass() != rootPitchClass();
                break;
            case notRest:           found = ! q->isRest(); break;
            default:                break;
        }
        if (found)
            return q;
    }
    return nullptr;
}

// The walk shared by both: from s on, each later sonority is the answer (another), is passed
// over (a sonority without a root), or has s's answer (the same pitch or root); a sonority of
// the same whose answer is known already ends the walk with it. Every sonority of the run gets
// the answer.
template <class Classify>
Sonority* SonorityRuns::nextOther (const Sonority& s, int voice, Classify&& classify)
{
    // A stored null is an answer too: it says the chain ends without another pitch or root, and
    // spares walking to the end again.
    if (const auto found = known.find ({ &s, voice }); found != known.end())
        return found->second;
    std::vector<const Sonority*> run { &s };
    Sonority* answer = nullptr;
    for (Sonority* q = s.next(); q != nullptr; q = q->next())
    {
        const Met met = classify (*q);
        if (met == Met::another)
        {
            answer = q;
            break;
        }
        // A sonority passed over must not join the run, since its own answer may differ. With
        // roots C, none, C, G, both C sonorities get G, but the one without a root gets the second
        // C.
        if (met == Met::passedOver)
            continue;
        if (const auto found = known.find ({ q, voice }); found != known.end())
        {
            // Sound because q has the same pitch or root as s and nothing between them was an
            // answer, so whatever comes first after q comes first after s.
            answer = found->second;
            break;
        }
        run.push_back (q);
    }
    for (const Sonority* r : run)
        known[{ r, voice }] = answer;
    return answer;
}

// A later sonority's pitch in the voice is another than s's exactly when it passes s's test
// otherPitchInVoice (a note of another pitch is another note), and every sonority of a run
// of one pitch has the run's answer.
Sonority* SonorityRuns::nextOtherPitch (const Sonority& s, int voice)
{
    const PitchWord pitch = s.pitch (voice);
    return nextOther (s, voice, [&] (const Sonority& q) { return samePitch (q.pitch (voice), pitch) ? Met::same : Met::another; });
}

// The test otherRoot passes a later sonority with a root other than s's. Sonorities without
// a root are passed over; one with s's root has s's answer.
Sonority* SonorityRuns::nextOtherRoot (const Sonority& s)
{
    const PitchClass root = s.rootPitchClass();
    // The -1 keeps the root answers apart from the pitch answers of voice 0 and up, which share
    // the same map.
    return nextOther (s, -1, [root] (const Sonority& q)
    {
        const PitchClass other = q.rootPitchClass();
        // Tested before the check for none, so when s has no root, later sonorities without one
        // join its run and share its answer.
        if (other == root)
            return Met::same;
        return other == PitchClasses::none ? Met::passedOver : Met::another;
    });
}

void Sonority::collectUntilStrong (std::vector<Sonority*>& sonorities)
{
    // This sonority goes in whatever its stress. A following one whose stress was never set has
    // stress 0 and does not end the group.
    sonorities.push_back (this);
    for (Sonority* q = next(); q != nullptr && ! q->isStrong(); q = q->next())
        sonorities.push_back (q);
}

//==============================================================================
std::string pitchListText (const std::vector<PitchWord>& pitches)
{
    std::string text;
    for (const PitchWord& p : pitches)
    {
        if (! text.empty())
            text += ' ';
        text += p.toString (TextStyles::letters);
    }
    return text;
}

void closeStackAboveBass (const std::vector<PitchWord>& pitches, std::vector<PitchWord>& stack)
{
    // Pitches already in stack are left alone; the work below covers what is appended from here.
    // An index is kept because push_back may invalidate iterators. bass points into pitches, so
    // growth of the stack does not affect it.
    const std::size_t start = stack.size();
    const PitchWord* bass = nullptr;
    for (const PitchWord& p : pitches)
    {
        if (p.isRest())
            continue;
        if (bass == nullptr || p < *bass)
            bass = &p;
        const auto same = std::find_if (stack.begin() + static_cast<std::ptrdiff_t> (start), stack.end(),
                                        [&p] (const PitchWord& s) { return s.samePitchClass (p); });
        if (same == stack.end())
            stack.push_back (p);
        else if (p < *same)
            *same = p;
    }
    if (bass == nullptr)
        return;

    // Every other pitch class into the octave just above the bass.
    for (auto it = stack.begin() + static_cast<std::ptrdiff_t> (start); it != stack.end(); ++it)
    {
        if (it->samePitchClass (*bass))
            continue;
        // Tries the bass's octave first and goes one higher if that falls below the bass. Over E3,
        // a C5 becomes C3, which is too low, and so C4; a G4 becomes G3 and stays.
        it->setOctave (bass->octave());
        if (*it < *bass)
            it->setOctave (bass->octave() + 1);
    }
    std::sort (stack.begin() + static_cast<std::ptrdiff_t> (start), stack.end(), pitchLessByClass);
}

PitchWord findRootPitch (const std::vector<PitchWord>& stack, const ChordCode& chord)
{
    if (stack.empty())
        return PitchWord();
    const PitchWord& bass = stack.front();

    // The wanted number is the distance from the bass up to the root. For C major over E the stack
    // is E, G, C, and the sixth E-C finds C; over G the fourth G-C does. Only the number is
    // compared, so major and minor sixths both match.
    int wanted = 0;
    switch (chord.inversion())
    {
        case ChordInversion::first:  wanted = 6; break;
        case ChordInversion::second: wanted = 4; break;
        case ChordInversion::third:  wanted = 2; break;
        default:                     return bass;
    }
    for (std::size_t i = 1; i < stack.size(); ++i)
        if (IntervalWord::between (bass, stack[i]).number() == wanted)
            return stack[i];
    return bass;
}

//==============================================================================
void Sonority::assignChord (const ChordDefinitionTable& table, const std::vector<PitchWord>& stack,
                            const ChordCode& chordHint)
{
    // Cleared first because the early returns below leave the sonority as it stands then; an old
    // chord, member or role must not survive a failed reading.
    std::fill (roles.begin(), roles.end(), NoteRole());
    std::fill (members.begin(), members.end(), PitchClasses::none);
    chordWord = ChordCode();

    // A hint that is not empty skips recognition. The stack is then used just to find the pitch of
    // the root.
    if (chordHint.isBits0To11Zero())
    {
        const ChordDefinition* reading = table.findBySteps (stack);
        if (reading == nullptr)
            return;
        chordWord = reading->chord();
    }
    else
        chordWord = chordHint;

    // An incomplete chord is completed from its full reading, except a major-type chord
    // without third, which keeps its own incomplete reading.
    ChordCode rootPosition = chordWord.inRootPosition();
    if (rootPosition.hasMissingMembers() && ! rootPosition.isMajorTypeWithoutThird())
        rootPosition = rootPosition.withoutMissingMembers();

    // A chord the table cannot resolve keeps its chord word but no member slots.
    const ChordDefinition* entry = table.findByChord (rootPosition);
    if (entry == nullptr)
        return;

    std::vector<PitchWord> memberPitches;
    memberPitches.reserve (5); // the root and up to four steps above it, in one block
    // The root is found with chordWord, not rootPosition, because the stack still has the real
    // bass at its front. With rootPosition the bass would be taken for the root.
    entry->notesFromRoot (findRootPitch (stack, chordWord), memberPitches);

    // nextPitch moves on only when a slot is filled, since memberPitches is expected to leave
    // missing members out. With the third missing, bit 1 is set: pitches C and G go to slots 0 and
    // 2, and slot 1 stays none. For a triad slot 3 stays none even if a pitch is left over.
    std::size_t nextPitch = 0;
    for (int slot = 0; slot < std::min (memberSlotCount(), 4); ++slot)
    {
        const bool missing = (rootPosition.missingMembers() & (1 << slot)) != 0;
        const bool noSeventh = slot == 3 && rootPosition.isTriad();
        if (missing || noSeventh || nextPitch >= memberPitches.size())
            continue;
        setMemberPitchClass (slot, memberPitches[nextPitch++].pitchClass());
    }

    markChordTones();
}

void Sonority::copyChordFrom (const Sonority& other)
{
    chordWord = other.chordWord;
    // Runs over this sonority's slots; one the other does not have reads as none and is cleared
    // here.
    for (int slot = 0; slot < memberSlotCount(); ++slot)
        setMemberPitchClass (slot, other.memberPitchClass (slot));
    // markChordTones writes only to voices that match a member, so roles from the previous chord
    // have to be wiped before it runs.
    std::fill (roles.begin(), roles.end(), NoteRole());
    markChordTones();

    // The inversion is that of this sonority's own bass when the bass sounds a member: a bass
    // that moves under a held chord changes its figure.
    const int inversion = chordWord.inversion();
    if (lowest == nullptr || lowest->pitch.isRest() || inversion < ChordInversion::rootPosition
        || inversion > ChordInversion::third)
        return;
    const PitchClass bass = lowest->pitch.pitchClass();
    // When C major is held and the bass moves from C to E, E is found in slot 1 and the inversion
    // becomes 2. A bass that is no member, such as a passing D, leaves the copied inversion in
    // place.
    for (int slot = 0; slot < std::min (memberSlotCount(), 4); ++slot)
        if (memberPitchClass (slot) != PitchClasses::none && memberPitchClass (slot) == bass)
        {
            chordWord.setInversion (slot + 1);
            return;
        }
}

void Sonority::markChordTones()
{
    for (int v = 0; v < voiceCount(); ++v)
    {
        const PitchWord p = pitch (v);
        if (p.isRest())
            continue;
        // The first matching slot decides the role, numbered from 1 for the root. A voice that
        // matches none keeps the role it had, so roles set by hand for non-harmonic tones survive
        // a direct call.
        for (int slot = 0; slot < std::min (memberSlotCount(), 4); ++slot)
            if (memberPitchClass (slot) != PitchClasses::none && memberPitchClass (slot) == p.pitchClass())
            {
                setRole (v, NoteRole (slot + 1, NoteRole::chordMember));
                break;
            }
    }
}

//==============================================================================
std::string Sonority::figuredBassText (KeyCodeValue key) const
{
    // Figures are counted from voice 0 even if another voice sounds lower, unlike copyChordFrom,
    // which uses the lowest note.
    PitchWord bass = pitch (0);
    if (bass.isRest() || ! hasChord())
        return {};

    const NoteRole bassRole = role (0);
    if (bassRole.isNonHarmonic (0))
    {
        // Only a 2-3 suspension in the bass is figured, over the chord's third.
        if (! bassRole.isSuspension (NoteRole::pattern23) || thirdPitchClass() == PitchClasses::none)
            return {};
        // The figures are counted from the note the suspension resolves to. With F held in the
        // bass under a C major chord, they are those over E.
        bass = PitchWord (thirdPitchClass(), bass.octave());
    }

    std::vector<PitchWord> chordNotes;
    chordWord.notesFromBass (bass, chordNotes);

    std::array<std::string, 3> number, accidental;
    // chordNotes[0] is the bass, so the notes above it fill rows 0 to 2 from the bottom up, and
    // further ones get no figure.
    for (std::size_t i = 1; i < chordNotes.size() && i <= 3; ++i)
    {
        const PitchWord& n = chordNotes[i];
        number[i - 1] = intervalNumberToText (IntervalWord::between (bass, n).number(), TextStyles::letters);
        // An accidental is kept apart from its number because the number may be dropped below
        // while the accidental stays: a D major chord in C major shows just the sharp of its
        // third.
        if (alterationInKey (n.pitchClass(), key) != ScaleDegree::unaltered)
            accidental[i - 1] = accidentalToText (n.accidental(), TextStyles::letters | TextStyles::naturals);
    }

    // The figures that go without saying.
    const int inversion = chordWord.inversion();
    if (chordWord.isAugmentedSixthChord())
        number[0].clear();
    else if (chordWord.isSeventhChord())
    {
        if (inversion == ChordInversion::rootPosition)
        {
            number[0].clear();
            // A fifth with an accidental keeps its number, since a lone accidental is read as
            // belonging to the third.
            if (accidental[1].empty())
                number[1].clear();
        }
        else if (inversion == ChordInversion::first)
            number[0].clear();
        else if ((inversion == ChordInversion::second || inversion == ChordInversion::third) && accidental[2].empty())
            number[2].clear();
    }
    else if (chordWord.isTriad())
    {
        if (inversion == ChordInversion::rootPosition)
        {
            number[0].clear();
            if (accidental[1].empty())
                number[1].clear();
        }
        else if (inversion == ChordInversion::first)
            number[0].clear();
    }

    // Suspension figures on the row of the suspended note.
    struct Suspension { int code; const char* prefix; const char* resolution; std::size_t row; };
    static constexpr Suspension suspensions[] = {
        { 121, "7-", "6", 2 }, { 137, "4-", "3", 0 }, { 153, "9-", "8", 2 },
        { 169, "2-", "3", 0 }, { 185, "2-", "1", 0 }, { 202, "7-", "8", 2 },
    };
    for (int v = 0; v < voiceCount(); ++v)
    {
        const NoteRole r = role (v);
        if (! r.isSuspension (0) && ! r.isRetardation (0))
            continue;
        for (const Suspension& s : suspensions)
            if (r.code() == s.code)
            {
                std::string resolution = s.resolution;
                // Must come before the row is overwritten. When the row already shows the
                // resolution figure, its accidental moves behind that figure. In a first-inversion
                // seventh chord row 2 holds 6, so code 121 turns it into 7-6 above the 5.
                if (number[s.row] == resolution)
                    resolution += accidental[s.row];
                number[s.row] = s.prefix + resolution;
                accidental[s.row].clear();
            }
        // Only the first voice with a suspension or retardation is figured; the search ends there
        // even if its code is not in the table.
        break;
    }

    // A plain root-position triad has no figures left by now, so an empty text does not tell it
    // apart from a sonority without a chord.
    std::string text;
    for (int row = 2; row >= 0; --row)
    {
        const std::string line = accidental[static_cast<std::size_t> (row)] + number[static_cast<std::size_t> (row)];
        if (line.empty())
            continue;
        if (! text.empty())
            text += '\n';
        text += line;
    }
    return text;
}
