#pragma once

#include "music/ScoreData.h"

#include <memory>
#include <vector>

namespace menc
{
// Walks a score moment by moment over all of its voices. Each voice is advanced by the
// durations of its items (onsets are not read); every step takes the least remaining time
// over the voices. A moment is the items of all voices that begin at one time: the chords
// (notes sharing an onset) of note steps, or the clefs, keys, meters, barlines and tempi of
// attribute steps. A step in which some voices present notes and others attribute items is
// misaligned: the walk stops there and appends a report to errorLog.
//
// Subclasses receive the walk through the callbacks: begin, then one moment call per
// moment, then scoreWalkerFinalize. A deferred walk collects copies of all moments first,
// lets prepareMoments rearrange them and then replays them.
class ScoreWalker
{
public:
    // The part of one voice that is current during the walk.
    struct Moment
    {
        std::int32_t kind = 0;      // 1 note moment, 2 attribute moment
        Ratio onset { 0 };          // beat of the first note of a note moment
        Ratio remaining { 0 };      // time until the voice's next moment
        ScoreDataList items;        // borrowed from the voice
        bool fresh = true;          // not yet handed out
        const VoiceData* voice = nullptr;
    };

    ScoreWalker() = default;
    virtual ~ScoreWalker() = default;

    // Walks the score; true when every voice was walked to its end without misalignment.
    // An immediate walk hands the score's own items to moment; a deferred walk hands over
    // copies, after prepareMoments.
    bool walk (const Score& score, bool deferred);

    // Reports of the misaligned walks made with this object; appended to, never cleared.
    juce::String errorLog;
    // When set, every step is printed to standard output.
    bool trace = false;

    // "Voice N:" and a line break, then each item's text on its own line, indented by two
    // spaces; "0" and a line break for a moment without a voice. With maximumItems at 0 or
    // above, only that many items are written, then "  ... and N more items" on one line.
    // Linear in the moment's items.
    static juce::String describeMoment (const Moment& moment, int maximumItems = -1);

    // Items of one moment that a misalignment report lists; a run of thousands of clefs is
    // reported by its first ones and a count.
    static constexpr int reportedItemsPerMoment = 100;

protected:
    virtual void begin (const Score& score) = 0;
    // Called once per moment; the items are lent for the duration of the call.
    virtual void moment (const Score& score, Ratio step, const ScoreDataList& items) = 0;
    virtual void scoreWalkerFinalize (const Score& score, bool failed) = 0;
    // Called by a deferred walk between collecting and replaying; it may remove entries
    // (a step together with its list) and move items between lists. Does nothing here.
    virtual void prepareMoments (const Score& score, std::vector<Ratio>& steps,
                                 std::vector<ScoreDataList>& itemLists);
    // Whether a deferred walk hands over copies of the items (true here) or lends the
    // score's own items. A walker that only reads the items and moves entries between the
    // lists may answer false: the walk then makes no copies, and an item of a class that
    // would not be copied is handed over as null all the same.
    virtual bool copiesDeferredItems() const { return true; }

private:
    using MomentList = std::vector<std::unique_ptr<Moment>>;

    // Fills moment (made when null, else emptied and reused) with the voice's moment at cursor.
    static void makeMoment (const VoiceData* voice, int cursor, std::unique_ptr<Moment>& moment);
    // 1 only note moments, 2 only attribute moments, 0 no moment, 3 misaligned (reported).
    int checkAlignment (const MomentList& moments);
    static ScoreDataList collectItems (const MomentList& moments);
    // The fresh items as collectItems gathers them, lent, with null for every item that
    // copyFrom would not copy.
    static void lendItems (const MomentList& moments, ScoreDataList& lent);
    static void printTrace (const MomentList& moments);
};
} // namespace menc
