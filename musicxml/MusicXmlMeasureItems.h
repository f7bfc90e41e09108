#pragma once

#include "music/ScoreData.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>

namespace menc
{
// The items of one measure of a part while the reader reads it, in the order they take in the
// part's list. Each note keeps the items that follow it up to the next note, so that an item
// goes in right after a note, or right before the measure's first note, without moving any
// other item. While the notes stand in time order (as the reader puts them), the last note at
// each onset is kept in a map, so the note an item goes after is found in logarithmic time
// whatever the number of other items in the measure; should a note ever break the order, the
// measure falls back to walking its notes from the last one, as the reader once walked the
// whole list. Owns its items until takeInto hands them on.
class MusicXmlMeasureItems
{
public:
    MusicXmlMeasureItems() = default;
    ~MusicXmlMeasureItems();
    MusicXmlMeasureItems (const MusicXmlMeasureItems&) = delete;
    MusicXmlMeasureItems& operator= (const MusicXmlMeasureItems&) = delete;

    // Puts the item at the end of the measure.
    void append (ScoreData* item);
    // Puts the item right after the last note of the measure (in the measure's order) whose
    // onset is not greater than the position, for a note, or lies before it, for any other
    // item; without such a note, right before the measure's first note (at the end when the
    // measure has none).
    void insertAt (ScoreData* item, Ratio position);
    // Puts a chord tone after its starting note, the last note of the tone's voice in the
    // measure that is no chord tone, and after the chord tones of that voice that directly
    // follow it; the tone takes the starting note's onset. False, with nothing done (the tone
    // stays the caller's), when the voice has no such note in the measure.
    bool insertChordTone (NoteData* tone);
    // Puts the item right after the last clef among the items before the measure's first note
    // (at the front when there is none).
    void insertAfterLeadingClefs (ScoreData* item);

    // Appends every item to the list in the measure's order and leaves the measure empty.
    void takeInto (ScoreDataList& items);

    // The steps taken to place items since the measure was made: one for each item placed and
    // each search of the onsets, and one for each note walked past once the notes left time
    // order. It grows with the items placed, not with the items they pass.
    std::uint64_t getSteps() const noexcept { return steps; }
    // Whether the notes stood in time order all along (the fast search served every item).
    bool keptTimeOrder() const noexcept { return inOrder; }

private:
    struct Note;
    using NoteList = std::list<Note>;
    struct Note
    {
        NoteData* note = nullptr;
        // The items that follow the note up to the next note, in order.
        std::deque<ScoreData*> followers;
        // For a note that is no chord tone: the last of the chord tones of its voice that
        // directly follow it (the note itself when none does).
        NoteList::iterator runEnd;
    };

    // Places the note after the given one (before the first note for notes.end()): right
    // after it, before the items that follow it, or after those.
    NoteList::iterator insertNoteAfter (NoteList::iterator after, NoteData* note, bool beforeFollowers);
    // The last note (in the measure's order) whose onset is not greater than the position
    // (orEqual) or lies before it; notes.end() when there is none.
    NoteList::iterator lastNoteBefore (Ratio position, bool orEqual);
    void pushLeading (ScoreData* item);

    struct Earlier
    {
        bool operator() (const Ratio& a, const Ratio& b) const noexcept { return a < b; }
    };

    // The items before the measure's first note, and the index just past the last clef among them.
    std::deque<ScoreData*> leading;
    std::size_t leadingClefEnd = 0;
    NoteList notes;
    // While inOrder: the last note at each onset, and each voice's last note that is no chord tone.
    std::map<Ratio, NoteList::iterator, Earlier> lastAtOnset;
    std::map<std::int32_t, NoteList::iterator> lastStartOfVoice;
    bool inOrder = true;
    std::uint64_t steps = 0;
};
} // namespace menc
