/*
 * Builds up the items of one measure as a list of notes, each carrying what follows it, with
 * whatever precedes the first note kept apart. Placing by time first finds the note to go after
 * and then links the new item in there; every note passes through the same insertion step, which
 * also keeps the two lookup maps and the time-order flag up to date. Handing the items on flattens
 * this structure into a plain list and resets it for the next measure.
 */
#include "musicxml/MusicXmlMeasureItems.h"

#include <iterator>

namespace menc
{
namespace
{
NoteData* noteOf (ScoreData* item) noexcept
{
    return item != nullptr && item->itemClass() == ItemClass::note ? static_cast<NoteData*> (item) : nullptr;
}
} // namespace

MusicXmlMeasureItems::~MusicXmlMeasureItems()
{
    // Deletes just what was not handed on: takeInto empties both containers.
    for (ScoreData* item : leading)
        delete item;
    for (Note& note : notes)
    {
        delete note.note;
        for (ScoreData* item : note.followers)
            delete item;
    }
}

void MusicXmlMeasureItems::pushLeading (ScoreData* item)
{
    leading.push_back (item);
    if (item != nullptr && item->itemClass() == ItemClass::clef)
        leadingClefEnd = leading.size();
}

void MusicXmlMeasureItems::append (ScoreData* item)
{
    ++steps;
    // The onset is not consulted here, so an appended note that begins before the last one ends
    // the time order. The last note keeps its followers, which stay ahead of the new note.
    if (NoteData* note = noteOf (item))
        insertNoteAfter (notes.empty() ? notes.end() : std::prev (notes.end()), note, false);
    else if (notes.empty())
        pushLeading (item);
    else
        notes.back().followers.push_back (item);
}

MusicXmlMeasureItems::NoteList::iterator MusicXmlMeasureItems::lastNoteBefore (Ratio position, bool orEqual)
{
    if (inOrder && ! position.isEmpty())
    {
        // The notes stand in time order: the last note at the latest onset before (or at)
        // the position is the last of all the notes before it.
        ++steps;
        // With onsets 0, 1 and 2 and position 1, upper_bound stops at 2 and the entry before it is
        // 1; lower_bound stops at 1 and the entry before it is 0.
        const auto bound = orEqual ? lastAtOnset.upper_bound (position) : lastAtOnset.lower_bound (position);
        return bound == lastAtOnset.begin() ? notes.end() : std::prev (bound)->second;
    }
    for (auto it = notes.end(); it != notes.begin();)
    {
        --it;
        ++steps;
        if (orEqual ? it->note->beat <= position : it->note->beat < position)
            return it;
    }
    return notes.end();
}

void MusicXmlMeasureItems::insertAt (ScoreData* item, Ratio position)
{
    NoteData* note = noteOf (item);
    // A note goes after the notes that begin with it, any other item ahead of them. Since the item
    // is pushed to the front of the followers, the later of two items put at one position stands
    // first.
    const auto after = lastNoteBefore (position, note != nullptr);
    if (note != nullptr)
        insertNoteAfter (after, note, true); // (before the first note when there is none)
    else if (after != notes.end())
        after->followers.push_front (item);
    else
        pushLeading (item);
}

MusicXmlMeasureItems::NoteList::iterator MusicXmlMeasureItems::insertNoteAfter (NoteList::iterator after, NoteData* note,
                                                                                 bool beforeFollowers)
{
    const bool first = after == notes.end();
    const auto next = first ? notes.begin() : std::next (after);
    // Inserting into a std::list leaves other iterators valid, which the maps and runEnd depend
    // on.
    const auto it = notes.insert (next, Note {});
    it->note = note;
    it->runEnd = it;
    // The new note's followers are still empty, so the swap moves them all: A with x and y becomes
    // A, then the new note with x and y.
    if (! first && beforeFollowers)
        it->followers.swap (after->followers);

    const Ratio beat = note->beat;
    if (inOrder)
    {
        ++steps;
        // Comparing the two neighbours is enough, as the rest is already in order. An empty onset
        // also ends the order, and the flag then stays false until takeInto.
        inOrder = ! beat.isEmpty() && (first || after->note->beat <= beat) && (next == notes.end() || beat <= next->note->beat);
    }
    if (! inOrder)
    {
        lastAtOnset.clear();
        lastStartOfVoice.clear();
        return it;
    }
    // The last note at its onset unless the next one begins with it too.
    if (next == notes.end() || beat < next->note->beat)
        lastAtOnset.insert_or_assign (beat, it);
    // A note that is no chord tone goes after every note that begins with it or earlier: it
    // is its voice's last such note unless one of them begins later.
    if (! note->chord)
    {
        const auto [found, added] = lastStartOfVoice.try_emplace (note->voice, it);
        if (! added && ! (beat < found->second->note->beat))
            found->second = it;
    }
    return it;
}

bool MusicXmlMeasureItems::insertChordTone (NoteData* tone)
{
    NoteList::iterator start = notes.end();
    if (inOrder)
    {
        ++steps;
        if (const auto found = lastStartOfVoice.find (tone->voice); found != lastStartOfVoice.end())
            start = found->second;
    }
    else
    {
        for (auto it = notes.end(); it != notes.begin();)
        {
            --it;
            ++steps;
            if (! it->note->chord && it->note->voice == tone->voice)
            {
                start = it;
                break;
            }
        }
    }
    if (start == notes.end())
        return false;
    // Must come before the insertion, which compares the tone's onset with its neighbours'.
    tone->beat = start->note->beat;

    // After the chord tones of the voice that directly follow the starting note.
    auto last = start;
    if (inOrder)
    {
        last = start->runEnd;
    }
    else
    {
        // A note with followers ends the run, because a chord tone beyond them no longer follows
        // directly.
        for (auto next = std::next (last); last->followers.empty() && next != notes.end() && next->note->chord
                                           && next->note->voice == tone->voice;
             ++next)
        {
            ++steps;
            last = next;
        }
    }
    // The tone's chord flag must already be set, or the insertion would record it as its voice's
    // starting note.
    const auto placed = insertNoteAfter (last, tone, true);
    start->runEnd = placed;
    return true;
}

void MusicXmlMeasureItems::insertAfterLeadingClefs (ScoreData* item)
{
    ++steps;
    // Only a clef moves the index on. After one clef, inserting a key and then a meter gives clef,
    // meter, key.
    leading.insert (leading.begin() + static_cast<std::ptrdiff_t> (leadingClefEnd), item);
    if (item != nullptr && item->itemClass() == ItemClass::clef)
        ++leadingClefEnd;
}

void MusicXmlMeasureItems::takeInto (ScoreDataList& items)
{
    for (ScoreData* item : leading)
        items.add (item);
    for (Note& note : notes)
    {
        items.add (note.note);
        for (ScoreData* item : note.followers)
            items.add (item);
    }
    // The list has the items now; left here, they would be deleted by the destructor too. The step
    // count runs on.
    leading.clear();
    leadingClefEnd = 0;
    notes.clear();
    lastAtOnset.clear();
    lastStartOfVoice.clear();
    inOrder = true;
}
} // namespace menc
