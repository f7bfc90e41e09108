#pragma once

#include "analysis/ChordCode.h"
#include "analysis/ChordTables.h"
#include "music/MusicCode.h"
#include "music/TheoryVocabulary.h"
#include "primitives/Ratio.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace graph
{
class Island;
class NoteNode;
}
class KeyArea;
class Sonority;

// One note of a voice as the sonority parser reads it. A note that sounds through several
// sonorities is the same record in each of them, so sonorities share their notes.
struct SonorityNote
{
    PitchWord pitch = PitchWord::rest(); // the rest flag for a silent voice
    Ratio onset { 0 };
    Ratio duration { 0 };
    int voice = 0;
    graph::NoteNode* node = nullptr; // the score note it was read from; null for a filled-in rest
};

using SonorityNotePtr = std::shared_ptr<SonorityNote>;

// The two records name the same voice; false when either is missing.
bool sameVoice (const SonorityNote* a, const SonorityNote* b) noexcept;

// The link between two neighbouring sonorities, held by both; the sonority destroyed first
// detaches it from the other and deletes it.
class SonorityLink
{
public:
    SonorityLink() = default;
    virtual ~SonorityLink() = default;
    SonorityLink (const SonorityLink&) = delete;
    SonorityLink& operator= (const SonorityLink&) = delete;

    Sonority* next = nullptr;
    Sonority* previous = nullptr;
    IntervalWord interval = IntervalWord::empty();
};

// The key analysis's link between two chords: the root motion as interval, the bass motion
// beside it, both reduced to interval classes.
class ProgressionLink : public SonorityLink
{
public:
    ProgressionLink (const Sonority& earlier, const Sonority& later, std::int32_t value);

    IntervalWord bassMotion = IntervalWord::empty();
    std::int32_t value = 0;
    std::int32_t reserved = 0;
};

// The key analysis's link into a key area.
class KeyLink : public SonorityLink
{
public:
    explicit KeyLink (KeyArea* keyArea);

    std::int32_t reserved = 0;
    KeyArea* key = nullptr; // not owned
};

// A run of values whose count is fixed when it is made: up to Inline of them are held in
// place, more in a block of their own. A sonority's member slots and voice roles are a few
// each, so making a sonority costs no allocation for them.
template <class T, std::size_t Inline>
class FixedSlots
{
public:
    FixedSlots (std::size_t count, T fill) : size_ (count)
    {
        if (count > Inline)
            heap = std::make_unique<T[]> (count);
        std::fill (begin(), end(), fill);
    }

    std::size_t size() const noexcept { return size_; }
    T& operator[] (std::size_t i) noexcept { return begin()[i]; }
    const T& operator[] (std::size_t i) const noexcept { return begin()[i]; }
    T* begin() noexcept { return heap != nullptr ? heap.get() : local.data(); }
    T* end() noexcept { return begin() + size_; }
    const T* begin() const noexcept { return heap != nullptr ? heap.get() : local.data(); }
    const T* end() const noexcept { return begin() + size_; }

private:
    std::array<T, Inline> local {};
    std::unique_ptr<T[]> heap;
    std::size_t size_;
};

// The notes sounding together at one instant of a score, one per voice (voice 0 lowest),
// as the harmony checker sees them: their chord, the pitch classes of its members and the
// role of each voice. Out-of-range voices read as rests with no role, out-of-range member
// slots as -1.
class Sonority
{
public:
    // Search tests of find().
    enum FindTest
    {
        weakerStress = 2,
        strongerStress = 3,
        notWeakerStress = 4,
        notStrongerStress = 5,
        otherNoteInVoice = 6,
        otherPitchInVoice = 7,
        strongStress = 8,
        stressEqualToVoiceArgument = 9,
        otherRoot = 10,
        notRest = 11
    };

    // Which voices voicesWithRole() lists besides an exact role code.
    static constexpr int anyChordMember = 1, anyNonHarmonic = 12, noRole = 0;

    Sonority (int index, Ratio onset, std::vector<SonorityNotePtr> notes, bool isMotionBreak, std::int32_t tag,
              int memberSlots = 4);
    // Deletes both links after detaching them from the neighbours.
    ~Sonority();
    Sonority (const Sonority&) = delete;
    Sonority& operator= (const Sonority&) = delete;

    // Links earlier to later, replacing (and deleting) earlier's next link and later's previous
    // link. Without a link a plain SonorityLink is made. Linking a sonority to itself does
    // nothing.
    static void connect (Sonority& earlier, Sonority& later, std::unique_ptr<SonorityLink> link = nullptr);

    int index() const noexcept  { return sonorityIndex; }
    Ratio onset() const noexcept { return sonorityOnset; }
    std::int32_t tag() const noexcept { return sonorityTag; }

    //==========================================================================
    // Metric stress: 0 until set, then 1 (weakest) to 5 (downbeat).
    std::int16_t metricStress() const noexcept { return stress; }
    void setMetricStress (int s) noexcept      { stress = static_cast<std::int16_t> (s); }
    bool hasMetricStress (int s) const noexcept { return stress == s; }
    bool isWeakerThan (const Sonority& other) const noexcept   { return stress < other.stress; }
    bool isStrongerThan (const Sonority& other) const noexcept { return stress > other.stress; }
    bool isStressAbove (int level) const noexcept { return stress > level; }
    bool isStrong() const noexcept { return isStressAbove (2); }

    //==========================================================================
    // Notes and voices.
    int voiceCount() const noexcept { return static_cast<int> (notes.size()); }
    // Null outside the voices.
    const SonorityNote* note (int voice) const noexcept;
    // A rest outside the voices.
    PitchWord pitch (int voice) const noexcept;
    // The voice of a record; -1 when it is not one of this sonority's notes.
    int indexOfNote (const SonorityNote* record) const noexcept;
    const SonorityNote* lowestNote() const noexcept  { return lowest; }
    const SonorityNote* highestNote() const noexcept { return highest; }
    // The pitches of those notes; the empty pitch when every voice rests.
    PitchWord lowestPitch() const noexcept  { return lowest != nullptr ? lowest->pitch : PitchWord(); }
    PitchWord highestPitch() const noexcept { return highest != nullptr ? highest->pitch : PitchWord(); }
    const std::vector<SonorityNotePtr>& noteList() const noexcept { return notes; }

    bool hasRest() const noexcept;
    bool isComplete() const noexcept { return ! hasRest(); }
    bool isRest() const noexcept { return silent; }
    void setRest (bool rest) noexcept { silent = rest; }

    // For every voice of this sonority, the interval to the same voice of the other one; the
    // word of interval code 15 where either voice rests or the other has no such voice.
    void voiceIntervalsTo (const Sonority& other, std::vector<IntervalWord>& intervals) const;
    // The pitch of every voice in voice order, rests included.
    void collectPitches (std::vector<PitchWord>& pitches) const;

    //==========================================================================
    // Chord and members.
    ChordCode chord() const noexcept { return chordWord; }
    void setChord (const ChordCode& chord) noexcept { chordWord = chord; }
    bool hasChord() const noexcept { return ! chordWord.isBits0To11Zero(); }

    // Slots root, third, fifth, seventh; -1 for none and outside the slots.
    PitchClass memberPitchClass (int slot) const noexcept;
    void setMemberPitchClass (int slot, PitchClass pitchClass) noexcept;
    int memberSlotCount() const noexcept { return static_cast<int> (members.size()); }
    PitchClass rootPitchClass() const noexcept  { return memberPitchClass (0); }
    PitchClass thirdPitchClass() const noexcept { return memberPitchClass (1); }

    //==========================================================================
    // Roles.
    // The empty role outside the voices.
    NoteRole role (int voice) const noexcept;
    void setRole (int voice, const NoteRole& role) noexcept;
    bool isNonHarmonicVoice (int voice) const noexcept { return role (voice).isNonHarmonic (0); }
    bool isChordToneVoice (int voice) const noexcept   { return role (voice).isChordMember (0); }
    // Appends the voices whose role matches: anyChordMember, anyNonHarmonic, noRole (code 0),
    // or else that exact role code.
    void voicesWithRole (int which, std::vector<int>& voices) const;
    // The lowest voice with the role code, else -1.
    int firstVoiceWithRoleCode (int code) const noexcept;
    // The voice has a role and at least one other voice carries the identical role word.
    bool isRoleDoubled (int voice) const noexcept;

    //==========================================================================
    // Chain.
    Sonority* next() const noexcept     { return nextLinkPtr != nullptr ? nextLinkPtr->next : nullptr; }
    Sonority* previous() const noexcept { return previousLinkPtr != nullptr ? previousLinkPtr->previous : nullptr; }
    SonorityLink* nextLink() const noexcept     { return nextLinkPtr; }
    SonorityLink* previousLink() const noexcept { return previousLinkPtr; }
    // The interval of the next link, or the word of interval code 15 without one.
    IntervalWord rootMotionToNext() const noexcept;

    // Walks from the neighbour in the direction and answers the first sonority passing the
    // test (FindTest), or null. Unknown tests answer null at once.
    Sonority* find (bool forward, int test, int voice) const;
    Sonority* findNext (int test, int voice) const     { return find (true, test, voice); }
    Sonority* findPrevious (int test, int voice) const { return find (false, test, voice); }
    // Appends this sonority and each following one while it is not strong.
    void collectUntilStrong (std::vector<Sonority*>& sonorities);

    bool isMotionBreak() const noexcept { return motionBreak; }
    void setMotionBreak (bool flag) noexcept { motionBreak = flag; }
    std::int16_t keyChange() const noexcept { return keyChangeCode; }
    void setKeyChange (KeyCodeValue key) noexcept { keyChangeCode = key; }
    // The top island of the score instant the sonority was read from; null when it was not
    // read from a graph. Not owned.
    graph::Island* island() const noexcept { return instantIsland; }
    void setIsland (graph::Island* island) noexcept { instantIsland = island; }

    //==========================================================================
    // Labelling.

    // Reads the chord of the close stack (the table's first matching reading, or chordHint when
    // it is not empty), fills the member slots from the table's root-position reading and marks
    // the voices that sound members. Without a match the sonority stays without chord.
    void assignChord (const ChordDefinitionTable& table, const std::vector<PitchWord>& stack,
                      const ChordCode& chordHint);
    // Takes another sonority's chord and member slots and marks the chord tones anew.
    void copyChordFrom (const Sonority& other);
    // Every sounding voice whose pitch class is in a member slot gets that member's role.
    void markChordTones();

    // The figures of the chord over voice 0, with suspension figures; lines top figure first.
    // Empty without a chord, and when voice 0 rests or holds a non-harmonic tone other than a
    // 2-3 suspension.
    std::string figuredBassText (KeyCodeValue key) const;

private:
    std::int32_t sonorityIndex;
    Ratio sonorityOnset;
    std::int16_t stress = 0;
    ChordCode chordWord;
    bool silent = false;
    std::vector<SonorityNotePtr> notes;
    const SonorityNote* lowest = nullptr;
    const SonorityNote* highest = nullptr;
    FixedSlots<PitchClass, 4> members;
    FixedSlots<NoteRole, 8> roles;
    SonorityLink* nextLinkPtr = nullptr;
    SonorityLink* previousLinkPtr = nullptr;
    bool motionBreak = false;
    std::int16_t keyChangeCode = 0;
    std::int32_t sonorityTag = 0;
    graph::Island* instantIsland = nullptr;
};

// The answers of findNext (otherPitchInVoice, voice) and findNext (otherRoot, 0), kept for
// the sonorities of one chain while its links, notes and chords stay as they are: a run of
// sonorities holding one pitch in a voice, or one root, is walked once, not once for each
// sonority of it (a held pedal or a long stretch of one chord would make the walks grow
// with the square of the score).
class SonorityRuns
{
public:
    Sonority* nextOtherPitch (const Sonority& s, int voice);
    Sonority* nextOtherRoot (const Sonority& s);

    // Names the runs in slot for as long as it lives, then null.
    class InUse
    {
    public:
        InUse (SonorityRuns*& s, SonorityRuns& runs) : slot (s) { slot = &runs; }
        ~InUse() { slot = nullptr; }
        InUse (const InUse&) = delete;
        InUse& operator= (const InUse&) = delete;

    private:
        SonorityRuns*& slot;
    };

private:
    // What a walk meets in a later sonority.
    enum class Met
    {
        another,
        passedOver,
        same
    };
    template <class Classify>
    Sonority* nextOther (const Sonority& s, int voice, Classify&& classify);

    struct Key
    {
        const Sonority* sonority;
        int voice; // -1 for the root
        bool operator== (const Key&) const = default;
    };
    struct KeyHash
    {
        std::size_t operator() (const Key& k) const noexcept
        {
            return std::hash<const void*>() (k.sonority) ^ (std::size_t (k.voice + 1) * 0x9e3779b97f4a7c15ull);
        }
    };
    std::unordered_map<Key, Sonority*, KeyHash> known;
};

// The texts of the pitches in letter form, joined by single spaces.
std::string pitchListText (const std::vector<PitchWord>& pitches);

// The stack used for recognition: each pitch class once, the bass first and the others
// ascending within the octave above it; rests left out.
void closeStackAboveBass (const std::vector<PitchWord>& pitches, std::vector<PitchWord>& stack);

// The root of a close stack for the chord's inversion: the bass in root position, else the
// first pitch a sixth (first inversion), fourth (second) or second (third) above it; the bass
// when there is none. The empty pitch for an empty stack.
PitchWord findRootPitch (const std::vector<PitchWord>& stack, const ChordCode& chord);
