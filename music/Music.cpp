/*
 * Builds the notation graph of a score and reads and writes it as an archive. begin() sizes staves
 * and voices and makes the first column of islands; prepareMoments() settles stem directions and
 * voice order and tidies the moment lists; moment() turns one list into a column of tokens;
 * scoreWalkerFinalize() adds the analysis row. That order matters, because rest positions read the
 * voice order and staff numbers are checked against the count from begin(). Between moments,
 * staffClefs holds the clef in force on a staff, and voiceInfos the last chord of a voice, for
 * ties and voice links.
 */
#include "music/Music.h"

#include "music/archive/TwoWayArchive.h"

#include <algorithm>
#include <iostream>
#include <list>
#include <memory>

namespace menc
{
namespace
{
// The framework's sorted insertion: a binary search that puts an element equal to element
// lo right after it (so equal elements do not keep their arrival order).
template <class T, class Less>
void sortedInsert (std::vector<T>& elements, T value, Less less)
{
    // elements must already be sorted by less. Inserting 5 into {1, 5, 5}: lo moves to 1, the
    // equality test hits there, and the new 5 lands at index 2, between the two old ones.
    std::size_t lo = 0, hi = elements.size();
    const auto equal = [&] (const T& a, const T& b) { return ! less (a, b) && ! less (b, a); };
    while (lo < hi)
    {
        if (equal (value, elements[lo]))
        {
            ++lo;
            break;
        }
        const std::size_t mid = (lo + hi) / 2;
        // mid equals lo once a single candidate is left; without this exit, lo = mid would repeat
        // forever.
        if (mid == lo)
        {
            if (! less (value, elements[mid]))
                ++lo;
            break;
        }
        if (less (value, elements[mid]))
            hi = mid;
        else
            lo = mid;
    }
    elements.insert (elements.begin() + std::ptrdiff_t (lo), std::move (value));
}

// A map from voice number to a 32-bit value in 101 slots; newer entries come first within a
// slot, which decides the order in which entries are visited.
class VoiceTable
{
public:
    std::int32_t* find (std::int32_t voice)
    {
        for (auto& entry : slotOf (voice))
            if (entry.first == voice)
                return &entry.second;
        return nullptr;
    }

    // A new pair goes to the front of its slot and shifts the others, so a pointer from find()
    // must not be kept across this call.
    void set (std::int32_t voice, std::int32_t value)
    {
        if (std::int32_t* existing = find (voice))
            *existing = value;
        else
        {
            auto& slot = slotOf (voice);
            slot.insert (slot.begin(), { voice, value });
        }
    }

    void add (std::int32_t voice, std::int32_t value)
    {
        if (std::int32_t* existing = find (voice))
            *existing += value;
        else
            set (voice, value);
    }

    void clear()
    {
        for (auto& slot : slots)
            slot.clear();
    }

    template <class Visit>
    void forEach (Visit visit) const
    {
        for (const auto& slot : slots)
            for (const auto& entry : slot)
                visit (entry.first, entry.second);
    }

private:
    static constexpr std::int32_t slotCount = 101;
    std::vector<std::pair<std::int32_t, std::int32_t>>& slotOf (std::int32_t voice)
    {
        // The remainder takes the sign of voice, so voice -1 gives -1 and is lifted to slot 100.
        // Voices 1 and 102 share slot 1.
        const std::int32_t r = voice % slotCount;
        return slots[std::size_t (r < 0 ? r + slotCount : r)];
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> slots[slotCount];
};

float midiOf (const PitchWord& pitch)
{
    return pitch.isRest() ? -1.0f : float (pitch.midiNumber());
}

// The notes of one voice sounding on a staff.
struct VoiceMoment
{
    std::int32_t voice = 0;
    Ratio remaining { 0 };
    // The pitch of the voice's first note in the moment (-1 for a rest); only it is compared.
    float first = -1.0f;

    float firstPitch() const { return first; }
};

// Sorts a few elements as std::stable_sort does (equal ones keep their order), without the
// buffer stable_sort asks for; a staff holds a handful of voices.
template <class T, class Less>
void stableSortFew (std::vector<T>& elements, Less less)
{
    if (elements.size() > 16)
    {
        std::stable_sort (elements.begin(), elements.end(), less);
        return;
    }
    // Insertion sort: an element moves left just while it is strictly less than its neighbour, so
    // equal ones never pass each other.
    for (std::size_t i = 1; i < elements.size(); ++i)
        for (std::size_t k = i; k > 0 && less (elements[k], elements[k - 1]); --k)
            std::swap (elements[k], elements[k - 1]);
}

// The voices of one staff over the moments, and their votes for up and down stems.
struct StemDirectionMomentTracker
{
    std::int32_t staff = 0;
    std::vector<VoiceMoment> voiceMoments;
    VoiceTable votes;
    // Kept from one moment to the next, so that a tally allocates nothing.
    std::vector<const VoiceMoment*> sounding;
    std::vector<std::int32_t> ordered;

    void tally()
    {
        // Puts the lowest voice first, with rests in front of it; the signs of the votes below
        // rely on this order.
        stableSortFew (voiceMoments, [] (const VoiceMoment& a, const VoiceMoment& b) { return a.firstPitch() < b.firstPitch(); });
        // A rest sounds no pitch, so it says nothing of which voice lies higher: only the
        // sounding voices are ordered. A resting voice still belongs to its staff.
        sounding.clear();
        // sounding points into voiceMoments, so it is filled after the sort and must not be used
        // once advance() has erased entries.
        for (const auto& vm : voiceMoments)
        {
            if (vm.firstPitch() >= 0.0f)
                sounding.push_back (&vm);
            else if (votes.find (vm.voice) == nullptr)
                votes.set (vm.voice, 0);
        }
        ordered.clear();
        for (const auto* vm : sounding)
            ordered.push_back (vm->voice);
        if (sounding.size() >= 2)
        {
            // If another voice shares the MIDI number of the lowest one, the whole moment casts no
            // votes. A unison higher up doesn't stop the vote.
            const int first = int (sounding[0]->firstPitch());
            for (std::size_t i = 1; i < sounding.size(); ++i)
                if (sounding[i]->voice != sounding[0]->voice && int (sounding[i]->firstPitch()) == first)
                {
                    ordered.clear();
                    break;
                }
        }
        if (ordered.empty())
            return;

        // A lone voice casts no vote, but its entry of 0 makes buildVoiceMap() list it for this
        // staff.
        if (ordered.size() == 1)
        {
            if (votes.find (ordered[0]) == nullptr)
                votes.set (ordered[0], 0);
            return;
        }
        // With an odd count the middle voice leaves the list with its sum untouched, so that the
        // others pair off: pitches 48, 60 and 72 give -1, no change and +1.
        if (ordered.size() % 2 == 1)
        {
            const auto middle = ordered.begin() + std::ptrdiff_t ((ordered.size() - 1) / 2);
            if (votes.find (*middle) == nullptr)
                votes.set (*middle, 0);
            ordered.erase (middle);
        }
        // Signs alternate from the lowest voice up, so four voices get -1, +1, -1, +1 and not two
        // downs followed by two ups.
        std::int32_t vote = -1;
        for (std::int32_t voice : ordered)
        {
            votes.add (voice, vote);
            vote = -vote;
        }
    }

    void advance (Ratio step)
    {
        // Runs from the back so that an erase shifts just the entries already visited.
        for (std::size_t i = voiceMoments.size(); i-- > 0;)
        {
            auto& vm = voiceMoments[i];
            vm.remaining = vm.remaining - step;
            if (! (vm.remaining > Ratio (0)))
                voiceMoments.erase (voiceMoments.begin() + std::ptrdiff_t (i));
        }
    }
};

// Decides the stem direction of every voice and the order of the voices of every staff.
struct StemDirectionAnalysis
{
    std::vector<std::unique_ptr<StemDirectionMomentTracker>> trackers;
    VoiceTable voiceMap;
    std::vector<std::vector<std::int32_t>> orderedVoices { {} };

    StemDirectionMomentTracker& trackerOf (std::int32_t staff)
    {
        for (auto& t : trackers)
            if (t->staff == staff)
                return *t;
        // unique_ptr keeps a tracker at its address when the vector grows, so references handed
        // out earlier stay valid.
        trackers.push_back (std::make_unique<StemDirectionMomentTracker>());
        trackers.back()->staff = staff;
        return *trackers.back();
    }

    void addNote (const NoteData& note, Ratio step)
    {
        auto& tracker = trackerOf (note.staff);
        const float pitch = midiOf (note.pitch());
        // A further tone of a voice already listed leaves first as it was, so a chord is ranked by
        // the tone that came first.
        for (auto& vm : tracker.voiceMoments)
            if (vm.voice == note.voice)
            {
                vm.remaining = note.duration() - step;
                return;
            }
        VoiceMoment vm;
        vm.voice = note.voice;
        vm.remaining = note.duration() - step;
        vm.first = pitch;
        sortedInsert (tracker.voiceMoments, std::move (vm),
                      [] (const VoiceMoment& a, const VoiceMoment& b) { return a.firstPitch() < b.firstPitch(); });
    }

    void buildVoiceMap()
    {
        voiceMap.clear();
        orderedVoices.assign (1, {});
        for (const auto& tracker : trackers)
        {
            using Pair = std::pair<std::int32_t, std::int32_t>;
            std::vector<Pair> pairs;
            // Sorted by vote sum, lowest first: voices 1 and 2 with sums 3 and -3 give the order
            // 2, 1, and from it direction -1 for voice 2 and +1 for voice 1.
            tracker->votes.forEach ([&pairs] (std::int32_t voice, std::int32_t sum)
            {
                sortedInsert (pairs, Pair { voice, sum }, [] (const Pair& a, const Pair& b) { return a.second < b.second; });
            });
            if (tracker->staff >= 0)
            {
                // The staff number itself is the index, so a staff without a tracker below the
                // highest one gets an empty list.
                if (orderedVoices.size() <= std::size_t (tracker->staff))
                    orderedVoices.resize (std::size_t (tracker->staff) + 1);
                auto& voices = orderedVoices[std::size_t (tracker->staff)];
                voices.clear();
                for (const auto& p : pairs)
                    voices.push_back (p.first);
            }
            if (pairs.size() % 2 == 1)
            {
                const auto middle = pairs.begin() + std::ptrdiff_t ((pairs.size() - 1) / 2);
                mapVoice (middle->first, 0);
                pairs.erase (middle);
            }
            std::int32_t direction = -1;
            for (const auto& p : pairs)
            {
                mapVoice (p.first, direction);
                direction = -direction;
            }
        }
    }

    void mapVoice (std::int32_t voice, std::int32_t direction)
    {
        if (voiceMap.find (voice) != nullptr)
            std::cout << "ERROR: voiceMap found a voice on two different staves." << std::endl;
        voiceMap.set (voice, direction);
    }

    void writeStemDirections (graph::Graph& graph) const
    {
        auto& stems = graph.stemDirectionByVoiceIndex;
        if (stems.isEmpty())
            stems.add (0);
        else
            stems.set (0, 0);
        voiceMap.forEach ([&stems] (std::int32_t voice, std::int32_t value)
        {
            if (voice < 0)
                return;
            // juce::Array::set() appends when the index lies past the end, so the array is padded
            // with 0 first; voice 3 needs a size of 4 to land on index 3.
            while (stems.size() <= voice)
                stems.add (0);
            stems.set (voice, value > 0 ? 1 : (value < 0 ? -1 : 0));
        });
        graph.orderedVoicesPerStaff.clear();
        for (const auto& voices : orderedVoices)
        {
            juce::Array<std::int32_t> copy;
            for (std::int32_t v : voices)
                copy.add (v);
            graph.orderedVoicesPerStaff.add (copy);
        }
    }
};

template <class T>
bool holds (const ScoreDataList& list)
{
    for (const ScoreData* item : list)
        if (itemAs<T> (item) != nullptr)
            return true;
    return false;
}

template <class T>
int firstIndexOf (const ScoreDataList& list)
{
    for (int i = 0; i < list.size(); ++i)
        if (itemAs<T> (list.at (i)) != nullptr)
            return i;
    return -1;
}

// Null entries last, then by part, then by staff.
bool compareByPartAndStaff (const ScoreData* a, const ScoreData* b)
{
    // Two nulls count as equal and a null is never less than an item, which keeps this a strict
    // weak ordering, as std::stable_sort requires.
    if (a == nullptr || b == nullptr)
        return a != nullptr && b == nullptr;
    if (a->part != b->part)
        return a->part < b->part;
    return a->staff < b->staff;
}

void sortByPartAndStaff (ScoreDataList& list)
{
    std::vector<ScoreData*> items;
    for (int i = 0; i < list.size(); ++i)
        items.push_back (list.set (i, nullptr));
    std::stable_sort (items.begin(), items.end(), compareByPartAndStaff);
    for (int i = 0; i < list.size(); ++i)
        list.set (i, items[std::size_t (i)]);
}

// Gathers the consecutive moments of items of class T into the first of them.
template <class T>
void mergeMoments (std::vector<ScoreDataList>& lists)
{
    for (std::size_t j = 0; j < lists.size(); ++j)
    {
        if (! holds<T> (lists[j]))
            continue;
        bool appended = false;
        // The lists after j give up their first T for as long as the run lasts: three moments of
        // one clef each leave all three clefs in the first list and nulls in the others. The nulls
        // keep the remaining indices in place; prepareMoments() later erases lists that hold
        // nothing else.
        for (std::size_t k = j + 1; k < lists.size() && holds<T> (lists[k]); ++k)
        {
            const int at = firstIndexOf<T> (lists[k]);
            lists[j].add (lists[k].set (at, nullptr));
            appended = true;
        }
        // moment() spots a new part by comparing neighbours, so the items of one part have to
        // stand together again.
        if (appended)
            sortByPartAndStaff (lists[j]);
    }
}

bool hasPlacedItem (const ScoreDataList& list)
{
    for (const ScoreData* item : list)
        if (item != nullptr && item->staff != 0)
            return true;
    return false;
}

void link (graph::Node* from, graph::Node* to, std::int32_t label)
{
    from->addLink (to, label, graph::forward);
}
} // namespace

//==============================================================================
void PlacedClefs::clear (bool release)
{
    // Without release the slots are emptied in place and keep their number for the next score.
    // With it, bits returns to 0 along with the memory, since the two must agree.
    if (release)
    {
        std::vector<Slot>().swap (slots);
        bits = 0;
    }
    else
        std::fill (slots.begin(), slots.end(), Slot {});
    used = 0;
}

std::size_t PlacedClefs::home (const graph::NoteNode* node) const noexcept
{
    // Fibonacci hashing of the address; the low bits of a heap address say little.
    const auto key = std::uint64_t (reinterpret_cast<std::uintptr_t> (node));
    // The top bits of the product pick one of 2^bits slots. bits must not be 0, because shifting a
    // 64-bit value by 64 is undefined; set() grows an empty table first and find() returns early
    // on one.
    return std::size_t ((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void PlacedClefs::grow()
{
    std::vector<Slot> old;
    old.swap (slots);
    // The first growth gives 2^6 = 64 slots and later ones double. Entries are hashed anew because
    // home() depends on bits; used stays, as the entries are the same.
    bits = std::max (bits + 1, 6);
    slots.assign (std::size_t (1) << bits, Slot {});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : old)
        if (slot.node != nullptr)
        {
            std::size_t i = home (slot.node);
            while (slots[i].node != nullptr)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
}

void PlacedClefs::set (const graph::NoteNode* node, ClefCode clef)
{
    // Keeps the table at most half full, so a probe is sure to meet an empty slot and end: 64
    // slots take 32 entries, and the 33rd grows them to 128.
    if (2 * (used + 1) > slots.size())
        grow();
    const std::size_t mask = slots.size() - 1;
    std::size_t i = home (node);
    while (slots[i].node != nullptr && slots[i].node != node)
        i = (i + 1) & mask;
    if (slots[i].node == nullptr)
    {
        slots[i].node = node;
        ++used;
    }
    slots[i].clef = clef;
}

const ClefCode* PlacedClefs::find (const graph::NoteNode* node) const noexcept
{
    if (slots.empty() || node == nullptr)
        return nullptr;
    const std::size_t mask = slots.size() - 1;
    // Linear probing: entries are not removed one by one, so the first empty slot proves that the
    // node is absent.
    for (std::size_t i = home (node);; i = (i + 1) & mask)
    {
        if (slots[i].node == node)
            return &slots[i].clef;
        if (slots[i].node == nullptr)
            return nullptr;
    }
}

//==============================================================================
Music::Music (const graph::AnalysisNodeFactory& factory) : analysisNodes (factory)
{
}

Music::~Music() = default;

ClefCode Music::clefOfStaffIndex (int s) const noexcept
{
    return (s >= 0 && s < staffClefs.size()) ? staffClefs[s] : ClefCode (0);
}

void Music::begin (const Score& score)
{
    placedUnder.clear (false);
    firstStaff = 1;
    lastStaff = score.staffCount();
    staffCount = lastStaff - firstStaff + 1;
    scoreInfo = score.info;

    // The voice numbers run part after part, so the last one need not be the largest.
    std::int32_t largest = 0;
    for (std::int32_t v : score.voiceNumbers())
        largest = std::max (largest, v);
    // Voice v sits at index v - 1, so the largest number, not the count of voices, sets the size.
    voiceInfos.resize (largest);

    if (graph::Node* first = nextColumn (score))
        for (graph::Node* island = first; island != nullptr; island = island->next (graph::InstantWiseLink, graph::forward))
        {
            // On every staff the first column gets a standard barline; moment() puts its tokens
            // into later columns.
            auto* barline = new graph::BarlineToken;
            barline->barline = Barline::standard;
            link (island, barline, graph::TokenLink);
        }
}

graph::Island* Music::nextColumn (const Score&)
{
    if (isEmpty())
    {
        makeIslandGrid (staffCount, 1);
        staffClefs.clear();
        staffClefs.resize (std::max (staffCount, 0));
        columnTop = dynamic_cast<graph::Island*> (top);
        return columnTop;
    }
    if (graph::Island* added = addIslandColumn (columnTop))
        columnTop = added;
    else
        return nullptr;
    return columnTop;
}

graph::Island* Music::islandOfStaff (graph::Node* island, int n) const
{
    if (! graph::rewindInstantWise (island) || n < 1)
        return nullptr;
    // n counts from 1: staff 3 is two links on from the start of the column. Running out of
    // islands ends the walk with null.
    for (int i = 1; i < n && island != nullptr; ++i)
        island = island->next (graph::InstantWiseLink, graph::forward);
    return dynamic_cast<graph::Island*> (island);
}

graph::Island* Music::staffIsland (graph::Island* column, int n) const
{
    if (n >= 1 && std::size_t (n) <= columnIslands.size())
        return columnIslands[std::size_t (n - 1)];
    return islandOfStaff (column, n);
}

std::int32_t Music::restPosition (std::int32_t staff, std::int32_t voice) const
{
    if (staff < 0 || staff >= orderedVoicesPerStaff.size())
        return 0;
    const auto& voices = orderedVoicesPerStaff.getReference (staff);
    const int n = voices.size();
    const int i = voices.indexOf (voice);
    if (n <= 1)
        return 0;
    // The voice with the lowest vote sum comes first in the list, so its rests go to the negative
    // side.
    if (n == 2)
        return i == 0 ? -4 : 4;
    // 15 / (n - 1) is an integer division, and the result is cut toward zero: for n = 3 the step
    // is 7 and the positions are -7, 0 and 6; for n = 4 it is 5, giving -7, -2, 2 and 7.
    const float d = float (15 / (n - 1));
    return std::int32_t (float (i) * d - 7.5f);
}

graph::NoteNode* Music::placeNote (const NoteData& note, int s)
{
    auto* node = new graph::NoteNode;
    // The clef comes from index s but the rest position from the note's own staff; they differ for
    // a chord tone given another staff than its chord. The clef is recorded so that tie() can read
    // the pitch back.
    const ClefCode clef = clefOfStaffIndex (s);
    node->pitch = StaffPitchWord (note.pitch(), clef);
    node->restPosition = restPosition (note.staff, note.voice);
    placedUnder.set (node, clef);
    return node;
}

void Music::tie (graph::ChordToken* tieFrom, graph::NoteNode* noteNode, const NoteData& note, int s)
{
    if (tieFrom == nullptr || ! note.hasTieEnd())
        return;
    // Each earlier note is read back under the clef it was placed under: the clef of the
    // new note's staff may have changed since.
    for (graph::NoteNode* earlier : tieFrom->noteNodes())
    {
        const ClefCode* placed = placedUnder.find (earlier);
        const ClefCode clef = placed != nullptr ? *placed : clefOfStaffIndex (s);
        if (earlier->pitch.toPitch (clef).orderKey() == note.pitch().orderKey())
        {
            auto* span = new graph::TieSpan;
            link (earlier, span, graph::FloatLink);
            link (noteNode, span, graph::FloatLink);
            return;
        }
    }
}

// Returns the node without a link to its chord, which moment() adds. tieFrom is the voice's
// earlier chord, not the one being built.
graph::NoteNode* Music::addNoteToChord (const NoteData& note, int s, Ratio, graph::ChordToken* tieFrom)
{
    graph::NoteNode* node = placeNote (note, s);
    tie (tieFrom, node, note, s);
    return node;
}

graph::Token* Music::makeToken (const ScoreData* item, int s, Ratio step, graph::ChordToken* tieFrom,
                                graph::ChordToken* previous)
{
    if (item == nullptr || s < 0 || s >= staffClefs.size())
        return nullptr;

    if (const auto* note = itemAs<NoteData> (item))
    {
        auto* chord = new graph::ChordToken;
        chord->duration = Ratio (note->duration().numerator(), note->duration().denominator());
        chord->beat = Ratio (note->beat.numerator(), note->beat.denominator());
        chord->instantDuration = Ratio (step.numerator(), step.denominator());
        chord->cachedVoiceId = note->voice;

        graph::NoteNode* noteNode = placeNote (*note, s);

        for (BeamCode beam : note->beams())
            chord->beams.add (beam);

        if (note->rhythm.tupletStart)
            chord->startTuplet = true;
        else if (note->rhythm.tupletStop)
            chord->endTuplet = true;

        chord->tupletNum1 = std::int32_t (note->rhythm.tupletActual().numerator());
        chord->tupletNum2a = std::int32_t (note->rhythm.tupletNormal().numerator());
        const std::int32_t n = chord->tupletNum2a;
        // n & (n - 1) is 0 for a power of two, so tupletNum2 is 0 for 2, 3, 4 and 8 but 6 for 6 (6
        // & 5 = 4). tupletNum2a keeps the plain number.
        chord->tupletNum2 = (n > 3 && (n & (n - 1)) != 0) ? n : 0;

        link (chord, noteNode, graph::NoteLink);
        // A null tieFrom or previous, as for a voice without an earlier chord, leaves its link
        // out.
        if (tieFrom != nullptr)
            link (tieFrom, chord, graph::ContinuityLink);
        if (previous != nullptr)
            link (previous, chord, graph::VoiceLink);
        tie (tieFrom, noteNode, *note, s);

        // Articulations hang on the chord by a marking link, the four other groups named here by a
        // float link; a mark of another group gets no node.
        for (MarkCode mark : note->marks)
        {
            const int group = MarkGroup::of (mark);
            if (group == MarkGroup::articulations)
            {
                auto* marking = new graph::ArticulationMarking;
                marking->mark = mark;
                link (chord, marking, graph::MarkingLink);
            }
            else if (group == MarkGroup::dynamics || group == MarkGroup::hairpins
                     || group == MarkGroup::ornaments || group == MarkGroup::pedal)
            {
                auto* markFloat = new graph::MarkFloat;
                markFloat->mark = mark;
                link (chord, markFloat, graph::FloatLink);
            }
        }
        return chord;
    }
    if (const auto* clef = itemAs<ClefData> (item))
    {
        auto* token = new graph::ClefToken;
        token->clef = clef->type;
        // From here on notes on this staff are placed under the new clef, so a clef item must come
        // before the notes it governs.
        staffClefs[s] = clef->type;
        return token;
    }
    if (const auto* meter = itemAs<MeterData> (item))
    {
        auto* token = new graph::MeterToken;
        token->meter = meter->type;
        return token;
    }
    if (const auto* key = itemAs<KeyData> (item))
    {
        auto* token = new graph::KeySignatureToken;
        token->key = key->type;
        return token;
    }
    if (const auto* barline = itemAs<BarlineData> (item))
    {
        auto* token = new graph::BarlineToken;
        token->barline = barline->type;
        return token;
    }
    return nullptr;
}

void Music::prepareMoments (const Score&, std::vector<Ratio>& steps, std::vector<ScoreDataList>& itemLists)
{
    const std::size_t count = std::min (steps.size(), itemLists.size());
    {
        // Works on the lists before anything in them is moved or erased, and fills
        // orderedVoicesPerStaff before restPosition() needs it.
        StemDirectionAnalysis analysis;
        for (std::size_t i = 0; i < count; ++i)
        {
            // Notes outside the score's staves and voices are left out of the graph, and so
            // out of the voice order and the stem directions.
            for (const ScoreData* item : itemLists[i])
                if (const auto* note = itemAs<NoteData> (item);
                    note != nullptr && note->staff >= 1 && note->staff <= staffCount && note->voice >= 1
                    && note->voice <= voiceInfos.size())
                    analysis.addNote (*note, steps[i]);
            for (auto& tracker : analysis.trackers)
            {
                tracker->tally();
                tracker->advance (steps[i]);
            }
        }
        analysis.buildVoiceMap();
        analysis.writeStemDirections (*this);
    }

    mergeMoments<ClefData> (itemLists);
    mergeMoments<MeterData> (itemLists);
    mergeMoments<KeyData> (itemLists);

    // A clef list right after a barline list moves in front of it. The barline list then stands at
    // i + 1 and is compared with the one after it in the next round.
    for (std::size_t i = 0; i + 1 < itemLists.size(); ++i)
        if (holds<BarlineData> (itemLists[i]) && holds<ClefData> (itemLists[i + 1]))
            std::swap (itemLists[i], itemLists[i + 1]);

    // Lists left with nothing but nulls go, together with the step of the same index, so that both
    // vectors stay paired. Going backwards keeps the unvisited indices valid.
    for (std::size_t i = itemLists.size(); i-- > 0;)
    {
        bool any = false;
        for (const ScoreData* item : itemLists[i])
            any = any || item != nullptr;
        if (! any)
        {
            itemLists.erase (itemLists.begin() + std::ptrdiff_t (i));
            if (i < steps.size())
                steps.erase (steps.begin() + std::ptrdiff_t (i));
        }
    }
}

void Music::moment (const Score& score, Ratio step, const ScoreDataList& items)
{
    // A moment led by a tempo, or without an item on a staff, returns before nextColumn() and so
    // leaves no empty column behind.
    if (itemAs<TempoData> (items.at (0)) != nullptr || ! hasPlacedItem (items))
        return;

    graph::Island* const column = nextColumn (score);
    if (column == nullptr)
        return;
    // With current null, the first note of a voice starts a new chord, and the voice's later notes
    // in this moment join it.
    for (Info& info : voiceInfos)
        info.current = nullptr;
    // The islands of the new column, staff by staff, as islandOfStaff finds them: the column
    // does not change while its tokens are made.
    columnIslands.clear();
    {
        graph::Node* island = column;
        if (graph::rewindInstantWise (island))
            for (int n = 1; n <= staffCount && island != nullptr; ++n)
            {
                columnIslands.push_back (dynamic_cast<graph::Island*> (island));
                island = island->next (graph::InstantWiseLink, graph::forward);
            }
    }

    std::int32_t measure = 1;
    std::int32_t lastPart = -1;
    const std::vector<std::int32_t>* staves = nullptr;
    bool notesSeen = false;

    for (const ScoreData* item : items)
    {
        if (item == nullptr || item->staff == 0)
            continue;

        const bool partChanged = item->part != lastPart;
        if (partChanged)
        {
            lastPart = item->part;
            staves = (item->part >= 1 && std::size_t (item->part) <= score.parts.size())
                       ? &score.parts[std::size_t (item->part - 1)]->staffNumbers
                       : nullptr;
        }

        if (const auto* note = itemAs<NoteData> (item))
        {
            if (note->voice < 1 || note->voice > voiceInfos.size() || note->staff < 1 || note->staff > staffCount)
            {
                std::cout << "Warning: note of voice " << note->voice << " on staff " << note->staff
                          << " lies outside the score and is left out." << std::endl;
                continue;
            }
            notesSeen = true;
            Info& v = voiceInfos[note->voice - 1];
            // The tone joins the chord already begun for this voice; the chord's duration and the
            // voice's remaining time stay as the first tone set them.
            if (v.current != nullptr)
            {
                // A chord lives on the staff of its first tone: every tone is placed under
                // that staff's clef, whichever staff it was given.
                const std::int32_t chordStaff = v.current->staffIndexId >= 1 ? v.current->staffIndexId : note->staff;
                graph::NoteNode* node = addNoteToChord (*note, chordStaff - 1, step, v.tieFrom);
                link (v.current, node, graph::NoteLink);
                continue;
            }
            graph::Island* island = staffIsland (column, note->staff);
            // For a NoteData makeToken() returns a ChordToken or null, so the static_cast holds. A
            // token without an island is deleted, and the voice's current stays null.
            auto* token = static_cast<graph::ChordToken*> (makeToken (note, note->staff - 1, step, v.tieFrom, v.previous));
            if (token == nullptr || island == nullptr)
            {
                delete token;
                continue;
            }
            token->staffIndexId = note->staff;
            token->measure = measure;
            v.current = v.previous = token;
            link (island, token, graph::TokenLink);
            v.tokenMade = true;
            v.remaining = note->duration();
        }
        else if (itemAs<ClefData> (item) != nullptr)
        {
            graph::Island* island = staffIsland (column, item->staff);
            if (item->staff < 1 || item->staff > staffCount || island == nullptr)
            {
                std::cout << "Warning: clef on staff " << item->staff << " lies outside the score and is left out."
                          << std::endl;
                continue;
            }
            if (graph::Token* token = makeToken (item, item->staff - 1, step, nullptr, nullptr))
                link (island, token, graph::TokenLink);
        }
        else if (itemAs<KeyData> (item) != nullptr || itemAs<MeterData> (item) != nullptr
                 || itemAs<BarlineData> (item) != nullptr)
        {
            if (itemAs<BarlineData> (item) != nullptr)
                ++measure;
            // The item that opens a part's run is copied to all staves of the part, so a second
            // one would double the tokens: with staves 1 and 2, one key item already gives two.
            if (! partChanged)
                continue;
            if (staves == nullptr)
            {
                std::cout << "Warning: item of part " << item->part << " lies outside the score and is left out."
                          << std::endl;
                continue;
            }
            for (std::int32_t t : *staves)
            {
                graph::Island* island = staffIsland (column, t);
                if (t < 1 || t > staffCount || island == nullptr)
                {
                    std::cout << "Warning: staff " << t << " of part " << item->part
                              << " lies outside the score and is left out." << std::endl;
                    continue;
                }
                if (graph::Token* token = makeToken (item, t - 1, step, nullptr, nullptr))
                    link (island, token, graph::TokenLink);
            }
        }
    }

    // A moment of signs alone takes no time from the voices.
    if (! notesSeen)
        return;
    // tieFrom moves on after all items are placed; were it set along with the token, the later
    // tones of a chord would look for their ties in their own chord.
    for (Info& v : voiceInfos)
    {
        if (v.remaining > Ratio (0))
        {
            // A half note under steps of 1/4 goes 1/2, 1/4, 0; a step longer than what remains is
            // cut off at 0.
            v.remaining = v.remaining - step;
            if (v.remaining < Ratio (0))
                v.remaining = Ratio (0);
        }
        // A voice continues from its last chord until it makes its next one, also while that
        // chord is held over moments in which other voices move.
        if (v.tokenMade && v.current != nullptr)
            v.tieFrom = v.current;
    }
}

void Music::scoreWalkerFinalize (const Score& score, bool failed)
{
    placedUnder.clear (true);
    if (failed)
    {
        std::cout << "Graph failed from scoreWalkerFinalize (need to implement Graph cleanup)" << std::flush;
        return;
    }
    // The analysis row is filled once the columns exist; a failed walk returns before it and
    // before beamStyle is copied.
    fillAnalysisRow (analysisNodes);
    beamStyle = score.beamStyle;
}
} // namespace menc

//==============================================================================
void menc::Music::serialize (TwoWayArchive& archive)
{
    // The same calls serve reading and writing. The function returns nothing, so a failure in the
    // graph is passed on through loadFailed.
    archive.bind ("scoreInfo", scoreInfo);
    archive.bind ("beamStyle", beamStyle);
    const auto classes = graph::musicNodeClasses (analysisNodes);
    if (! graph::Graph::serialize (archive, classes))
        loadFailed = true;
}

bool writeMusicGraphArchive (juce::OutputStream& stream, menc::Music& music)
{
    TwoWayArchive archive (stream);
    return archive.writeToStream (music);
}

bool readMusicGraphArchive (juce::InputStream& stream, menc::Music& music, void* context, prim::OpenContext& open)
{
    // serialize() sets this flag but doesn't reset it, so a leftover from an earlier read would
    // fail this one.
    music.loadFailed = false;
    bool ok = false;
    {
        TwoWayArchive archive (stream, context, open);
        ok = archive.readFromStream (music);
    }
    if (ok && ! music.loadFailed)
        return true;
    // Drops what was read up to the failure, so a caller that gets false is not left with a
    // half-built graph.
    music.clear();
    return false;
}
