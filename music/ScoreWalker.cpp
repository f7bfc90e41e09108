/*
 * Steps through all voices of a score in parallel and hands the items that begin together to a
 * subclass. walk keeps one cursor and one Moment per voice; makeMoment fills a Moment from the
 * cursor, checkAlignment compares the voices, and the shortest remaining time becomes the step.
 * That step is then subtracted from each voice, and a voice with no time left moves its cursor
 * past the items it has shown. An immediate walk calls moment inside this loop, while a deferred
 * one gathers steps and lists and replays them after prepareMoments. A null Moment stands for a
 * voice that has ended.
 */
#include "music/ScoreWalker.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace menc
{
namespace
{
bool isPositive (Ratio r) noexcept
{
    return r > Ratio (0);
}

template <typename Item>
bool isA (const ScoreData* item) noexcept
{
    return itemAs<Item> (item) != nullptr;
}

// True when the item is of the same attribute class as the first item of a run of clefs,
// keys or meters.
bool continuesRun (const ScoreData* first, const ScoreData* item) noexcept
{
    if (isA<ClefData> (first))
        return isA<ClefData> (item);
    if (isA<KeyData> (first))
        return isA<KeyData> (item);
    if (isA<MeterData> (first))
        return isA<MeterData> (item);
    // An item of another class, such as a barline, starts no run and so forms a moment of its own.
    // Clef, clef, key gives two moments: both clefs, then the key.
    return false;
}
} // namespace

//==============================================================================
void ScoreWalker::prepareMoments (const Score&, std::vector<Ratio>&, std::vector<ScoreDataList>&)
{
}

void ScoreWalker::makeMoment (const VoiceData* voice, int cursor, std::unique_ptr<Moment>& moment)
{
    if (moment == nullptr)
        moment = std::make_unique<Moment>();
    else
    {
        // The assignment below resets every field, which makes fresh true and remaining 0 again.
        // The list is taken out first because the assignment would replace it.
        ScoreDataList items = std::move (moment->items);
        items.clear();
        *moment = Moment {};
        moment->items = std::move (items); // keeps its room
    }
    moment->voice = voice;

    const int end = voice != nullptr ? voice->itemCount() : 0;
    ScoreData* first = voice != nullptr ? voice->itemAt (cursor) : nullptr;

    if (const auto* note = itemAs<NoteData> (first))
    {
        moment->kind = 1;
        moment->onset = note->beat;
        moment->remaining = note->duration();
        moment->items.add (first);
        for (int i = cursor + 1; i < end; ++i)
        {
            // A chord ends at the first item that is not a note or has another beat. Its remaining
            // time is that of its shortest note: durations 2 and 1 give 1, and the voice moves on
            // after that time.
            const auto* next = itemAs<NoteData> (voice->itemAt (i));
            if (next == nullptr || next->beat != moment->onset)
                break;
            moment->items.add (voice->itemAt (i));
            if (next->duration() < moment->remaining)
                moment->remaining = next->duration();
        }
        return;
    }

    // The remaining time stays 0 for attributes, so the voice moves on after a single step.
    moment->kind = 2;
    moment->items.add (first); // null when the voice has nothing at the cursor
    if (first != nullptr)
        for (int i = cursor + 1; i < end && continuesRun (first, voice->itemAt (i)); ++i)
            moment->items.add (voice->itemAt (i));
}

juce::String ScoreWalker::describeMoment (const Moment& moment, int maximumItems)
{
    if (moment.voice == nullptr)
        return "0\n";

    // Built in one growing buffer: a moment may hold a long run of items.
    std::string text = "Voice " + std::to_string (moment.voice->voiceNumber) + ":\n";
    int shown = 0, left = 0;
    for (const ScoreData* item : moment.items)
    {
        // Null entries are neither written nor counted. With a maximum of 100 and 250 items
        // present, 100 lines are written and the last line counts 150 more.
        if (item == nullptr)
            continue;
        if (maximumItems >= 0 && shown >= maximumItems)
        {
            ++left;
            continue;
        }
        text += "  ";
        text += item->toString().toStdString();
        text += "\n";
        ++shown;
    }
    if (left > 0)
        text += "  ... and " + std::to_string (left) + " more items\n";
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

int ScoreWalker::checkAlignment (const MomentList& moments)
{
    bool notes = false, attributes = false;
    // Moments that were already handed out count too. If one voice holds a note lasting 2 while
    // another has a note lasting 1 and then a clef, the second step meets a note moment and an
    // attribute moment and is misaligned.
    for (const auto& moment : moments)
    {
        if (moment == nullptr)
            continue;
        notes = notes || moment->kind == 1;
        attributes = attributes || moment->kind == 2;
        if (notes && attributes)
            break;
    }

    if (notes && attributes)
    {
        // Report the measure of the earliest moment that can be placed, and every moment.
        int measure = 0;
        std::string text;
        for (const auto& moment : moments)
        {
            if (moment == nullptr || moment->items.isEmpty())
                continue;
            const int m = moment->voice != nullptr ? moment->voice->measureOf (moment->items.at (0)) : 0;
            // Measure 0 means that the item could not be placed, so it never replaces a real
            // measure number.
            if (m != 0 && (measure == 0 || m < measure))
                measure = m;
            text += "  ";
            text += describeMoment (*moment, reportedItemsPerMoment).toStdString();
        }
        errorLog << "Misaligned score data: In measure " << juce::String (measure) << ":\n"
                 << juce::String::fromUTF8 (text.data(), (int) text.size());
        return 3;
    }
    if (notes)
        return 1;
    return attributes ? 2 : 0;
}

// Only fresh moments contribute, so a note that is held over several steps is handed out just
// once, in the step where it begins. Items come in the order of the voices.
ScoreDataList ScoreWalker::collectItems (const MomentList& moments)
{
    ScoreDataList collected;
    for (const auto& moment : moments)
        if (moment != nullptr && moment->fresh)
            for (ScoreData* item : moment->items)
                collected.add (item);
    return collected;
}

void ScoreWalker::lendItems (const MomentList& moments, ScoreDataList& lent)
{
    for (const auto& moment : moments)
        if (moment != nullptr && moment->fresh)
            for (ScoreData* item : moment->items)
            {
                // The null keeps the item's place, so positions in the list match those that
                // collectItems would give.
                if (item != nullptr && ! ScoreDataList::isCopyable (*item))
                {
                    std::cout << "Error: ScoreData variant not recognized during copy" << std::endl;
                    item = nullptr;
                }
                lent.add (item);
            }
}

void ScoreWalker::printTrace (const MomentList& moments)
{
    std::cout << "\n" << std::string (53, '=') << "\n";
    for (const auto& moment : moments)
    {
        if (moment != nullptr)
            std::cout << describeMoment (*moment) << "\n";
        else
            std::cout << "0\n";
    }
    std::cout.flush();
}

//==============================================================================
bool ScoreWalker::walk (const Score& score, bool deferred)
{
    // begin comes before the voices are read, and so before any other callback.
    begin (score);

    const std::vector<VoiceData*> voices = score.voices();
    const std::size_t voiceCount = voices.size();
    std::vector<int> cursors (voiceCount, 0), ends (voiceCount, 0);
    MomentList moments (voiceCount);
    for (std::size_t v = 0; v < voiceCount; ++v)
    {
        ends[v] = voices[v] != nullptr ? voices[v]->itemCount() : 0;
        makeMoment (voices[v], 0, moments[v]);
    }

    std::vector<Ratio> steps;
    std::vector<ScoreDataList> itemLists;
    bool failed = false;
    const bool copies = copiesDeferredItems();

    for (;;)
    {
        // A score without voices is complete at once: no moment is called and the walk succeeds.
        bool complete = true;
        for (std::size_t v = 0; v < voiceCount; ++v)
            complete = complete && cursors[v] >= ends[v];
        if (complete)
            break;

        const int status = checkAlignment (moments);
        // Tracing comes before the status is acted on, so a misaligned step is printed as well.
        if (trace)
            printTrace (moments);
        if (status == 3 || status == 0)
        {
            failed = true;
            break;
        }

        // The least positive remaining time; attribute steps take no time.
        Ratio step (0);
        // A step of 0 also means that nothing was found yet. Remaining times 1 and 1/2 give a step
        // of 1/2, which uses up the second voice and leaves 1/2 in the first.
        if (status == 1)
            for (const auto& moment : moments)
                if (moment != nullptr && isPositive (moment->remaining) && (step == 0 || moment->remaining < step))
                    step = moment->remaining;

        if (deferred)
        {
            // steps and itemLists run in parallel: entry i of one belongs to entry i of the other.
            steps.push_back (step);
            ScoreDataList list;
            if (copies)
                list.copyFrom (collectItems (moments));
            else
                lendItems (moments, list);
            itemLists.push_back (std::move (list));
        }
        else
        {
            moment (score, step, collectItems (moments));
        }

        // This must follow the handing out, since it clears fresh and refills the moments. After
        // an attribute step every remaining voice moves on, so a voice with clef and key beside
        // one with only a clef meets the other's notes at the key and is misaligned.
        for (std::size_t v = 0; v < voiceCount; ++v)
        {
            auto& current = moments[v];
            if (current == nullptr)
                continue;
            current->remaining = current->remaining - step;
            current->fresh = false;
            // An empty or negative remaining time counts as used up, so the walk always moves on.
            if (! isPositive (current->remaining))
            {
                cursors[v] += current->items.size();
                if (cursors[v] < ends[v])
                    makeMoment (voices[v], cursors[v], current);
                else
                    current.reset();
            }
        }
    }

    // A failed deferred walk calls neither prepareMoments nor moment, whereas a failed immediate
    // walk has already handed out the moments before the misalignment.
    if (! failed && deferred)
    {
        prepareMoments (score, steps, itemLists);
        // prepareMoments may leave the two vectors with different lengths; only complete pairs are
        // replayed.
        const std::size_t count = std::min (steps.size(), itemLists.size());
        for (std::size_t i = 0; i < count; ++i)
            moment (score, steps[i], itemLists[i]);
    }

    moments.clear();
    // Reached after failure as well as success, so each begin is matched by one finalizing call
    // unless a callback throws.
    scoreWalkerFinalize (score, failed);
    return ! failed;
}
} // namespace menc
