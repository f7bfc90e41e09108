// The items of a measure go where walking the measure's list from its end puts them, in
// steps that grow with the items placed and not with the items they pass.

#include "MusicXmlFixtures.h"
#include "support/HostileTempoMarks.h"

#include "musicxml/MusicXmlImport.h"
#include "musicxml/MusicXmlMeasureItems.h"

#include <random>

using namespace menc;

namespace
{
// The placing of items as a walk over a flat list, item by item from its end: what the
// measure must do, kept here as the measure of its order.
struct WalkedList
{
    std::vector<ScoreData*> items;

    static const NoteData* noteOf (const ScoreData* item) { return itemAs<NoteData> (item); }

    void append (ScoreData* item) { items.push_back (item); }

    void insertAt (ScoreData* item, Ratio position)
    {
        const bool isNote = noteOf (item) != nullptr;
        for (std::size_t i = items.size(); i-- > 0;)
            if (const NoteData* note = noteOf (items[i]); note != nullptr && (isNote ? note->beat <= position : note->beat < position))
            {
                items.insert (items.begin() + std::ptrdiff_t (i + 1), item);
                return;
            }
        std::size_t at = 0;
        while (at < items.size() && noteOf (items[at]) == nullptr)
            ++at;
        items.insert (items.begin() + std::ptrdiff_t (at), item);
    }

    bool insertChordTone (NoteData* tone)
    {
        std::size_t start = items.size();
        for (std::size_t i = items.size(); i-- > 0;)
            if (const NoteData* note = noteOf (items[i]); note != nullptr && ! note->chord && note->voice == tone->voice)
            {
                start = i;
                break;
            }
        if (start == items.size())
            return false;
        tone->beat = noteOf (items[start])->beat;
        std::size_t at = start + 1;
        for (; at < items.size(); ++at)
            if (const NoteData* note = noteOf (items[at]); note == nullptr || ! note->chord || note->voice != tone->voice)
                break;
        items.insert (items.begin() + std::ptrdiff_t (at), tone);
        return true;
    }

    void insertAfterLeadingClefs (ScoreData* item)
    {
        std::size_t at = 0;
        for (std::size_t i = 0; i < items.size() && noteOf (items[i]) == nullptr; ++i)
            if (itemAs<ClefData> (items[i]) != nullptr)
                at = i + 1;
        items.insert (items.begin() + std::ptrdiff_t (at), item);
    }
};

// An item's identity and place in time as text: "N7@1/4", "T3", "C2".
std::string formOf (const ScoreData* item)
{
    if (const auto* note = itemAs<NoteData> (item))
        return (note->chord ? "c" : "N") + std::to_string (note->part) + "v" + std::to_string (note->voice) + "@"
               + note->beat.toString();
    return (itemAs<ClefData> (item) != nullptr ? "C" : "T") + std::to_string (item->part);
}

// A reader's run through one measure, drawn from the seed: notes of three voices with their
// chord tones, tempo marks and clefs among them, forwards and backups; with anyOrder, also
// notes placed at onsets no reader gives them (before the notes already there).
struct Placing
{
    std::string walked, measured;
    bool keptTimeOrder = true;
    std::uint64_t steps = 0;
};

Placing placeDrawn (unsigned seed, int operations, bool anyOrder)
{
    std::mt19937 random (seed);
    const auto draw = [&random] (int n) { return static_cast<int> (random() % static_cast<unsigned> (n)); };
    WalkedList walked;
    MusicXmlMeasureItems measured;
    std::vector<std::unique_ptr<ScoreData>> walkedItems;
    Ratio position (0);
    bool afterBackup = false;
    std::int32_t lastVoice = 1;
    int id = 0;

    for (int step = 0; step < operations; ++step)
    {
        ++id;
        const int kind = draw (anyOrder ? 9 : 8);
        std::unique_ptr<ScoreData> a, b;
        if (kind <= 2 || kind == 8)
        {
            auto note = std::make_unique<NoteData>();
            note->part = id;
            note->voice = kind == 8 ? 1 + draw (3) : (lastVoice = 1 + draw (3));
            note->beat = kind == 8 ? Ratio (draw (16), 8) : position;
            note->setDuration (Ratio (1 + draw (4), 8));
            b = std::make_unique<NoteData> (*note);
            a = std::move (note);
        }
        else if (kind == 3)
        {
            auto tone = std::make_unique<NoteData>();
            tone->part = id;
            tone->chord = true;
            tone->voice = lastVoice;
            auto copy = std::make_unique<NoteData> (*tone);
            const bool placed = walked.insertChordTone (tone.get());
            EXPECT_EQ (measured.insertChordTone (copy.get()), placed);
            if (placed)
            {
                walkedItems.push_back (std::move (tone));
                copy.release();
            }
            continue;
        }
        else if (kind == 4 || kind == 5)
        {
            a = std::make_unique<TempoData> (60, "", id, 1);
            b = std::make_unique<TempoData> (60, "", id, 1);
            if (kind == 5)
            {
                a = std::make_unique<ClefData> (ClefCode (1), id, 1);
                b = std::make_unique<ClefData> (ClefCode (1), id, 1);
                if (draw (3) == 0)
                {
                    walked.insertAfterLeadingClefs (a.get());
                    measured.insertAfterLeadingClefs (b.release());
                    walkedItems.push_back (std::move (a));
                    continue;
                }
            }
        }
        else if (kind == 6)
        {
            position = position + Ratio (draw (3), 8);
            continue;
        }
        else
        {
            const Ratio back = Ratio (draw (8), 8);
            if (! (back <= position))
                continue;
            position = position - back;
            afterBackup = true;
            continue;
        }

        const bool isNote = itemAs<NoteData> (a.get()) != nullptr;
        if (afterBackup || kind == 8)
        {
            walked.insertAt (a.get(), isNote ? static_cast<NoteData*> (a.get())->beat : position);
            measured.insertAt (b.release(), isNote ? static_cast<NoteData*> (a.get())->beat : position);
        }
        else
        {
            walked.append (a.get());
            measured.append (b.release());
        }
        if (isNote && kind != 8)
            position = position + a->duration();
        walkedItems.push_back (std::move (a));
    }

    Placing placing;
    for (const ScoreData* item : walked.items)
        placing.walked += formOf (item) + " ";
    placing.keptTimeOrder = measured.keptTimeOrder();
    placing.steps = measured.getSteps();
    ScoreDataList list (true);
    measured.takeInto (list);
    for (const ScoreData* item : list)
        placing.measured += formOf (item) + " ";
    return placing;
}
} // namespace

// Drawn runs of a reader through a measure (and runs that put notes out of time order):
// the measure's order is the walked list's, item for item, chord tones at their notes' onsets.
TEST (MusicXmlMeasureItems, ItemsGoWhereWalkingTheListPutsThem)
{
    struct Row
    {
        const char* name;
        bool anyOrder;
        bool keepsTimeOrder;
    };
    const Row rows[] = {
        { "as a reader places them", false, true },
        { "with notes out of time order", true, false },
    };
    for (const Row& row : rows)
    {
        for (unsigned seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE (std::string (row.name) + ", seed " + std::to_string (seed));
            const Placing placing = placeDrawn (seed, 120, row.anyOrder);
            ASSERT_EQ (placing.measured, placing.walked);
            if (row.keepsTimeOrder)
            {
                ASSERT_TRUE (placing.keptTimeOrder);
            }
        }
    }
    // Some drawn runs broke the time order, and the measure still placed their items right.
    int broken = 0;
    for (unsigned seed = 1; seed <= 200; ++seed)
        broken += placeDrawn (seed, 120, true).keptTimeOrder ? 0 : 1;
    EXPECT_GT (broken, 50);
}

TEST (MusicXmlMeasureItems, ChordTonesAndTempoMarksAfterABackup)
{
    // Voice 1: C at 0 and E at 1/4; back to 0; voice 2: G at 0 with a chord tone; tempo marks
    // at 0 and 1/4 go before the notes that begin with them.
    auto note = [] (int id, int voice, Ratio beat, bool chord = false)
    {
        auto* n = new NoteData();
        n->part = id;
        n->voice = voice;
        n->beat = beat;
        n->chord = chord;
        n->setDuration (Ratio (1, 4));
        return n;
    };
    MusicXmlMeasureItems measure;
    measure.append (note (1, 1, Ratio (0)));
    measure.append (note (2, 1, Ratio (1, 4)));
    measure.insertAt (note (3, 2, Ratio (0)), Ratio (0));
    EXPECT_TRUE (measure.insertChordTone (note (4, 2, Ratio (5), true)));
    measure.insertAt (new TempoData (60, "", 5, 1), Ratio (0));
    measure.insertAt (new TempoData (60, "", 6, 1), Ratio (1, 4));
    measure.insertAt (new TempoData (60, "", 7, 1), Ratio (1, 2));
    std::unique_ptr<NoteData> orphan (note (8, 3, Ratio (0), true));
    EXPECT_FALSE (measure.insertChordTone (orphan.get()));
    ScoreDataList items (true);
    measure.takeInto (items);
    std::string forms;
    for (const ScoreData* item : items)
        forms += formOf (item) + " ";
    EXPECT_EQ (forms, "T5 N1v1@0/1 N3v2@0/1 c4v2@0/1 T6 N2v1@1/4 T7 ");
    EXPECT_TRUE (measure.keptTimeOrder());
}

// 1,000 and then 4,000 tempo marks after a backup in one measure, each at a place of its
// own: each mark is placed in a few steps, however many marks it passes (walking the list
// from its end passed every earlier mark: 500,000 and 8,000,000 items).
TEST (MusicXmlMeasureItems, TempoMarksAfterABackupArePlacedInStepsThatGrowWithTheMarks)
{
    std::uint64_t stepsOf[2] {};
    const int marks[2] = { 1000, 4000 };
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE (marks[k]);
        MusicXmlDocument document;
        const auto score = importMusicXmlText (document, juce::String (hostilefiles::tempoMarksScore (1, 1, marks[k])));
        ASSERT_NE (score, nullptr) << mxltest::messagesText (document);
        ASSERT_EQ (score->parts.size(), 1u);
        int tempi = 0;
        for (int i = 0; i < score->parts[0]->voiceAt (0)->itemCount(); ++i)
            tempi += itemAs<TempoData> (score->parts[0]->voiceAt (0)->itemAt (i)) != nullptr ? 1 : 0;
        EXPECT_EQ (tempi, marks[k]);
        stepsOf[k] = document.getPlacementSteps();
        // A clef, key, meter and note, the marks: at most three steps an item.
        EXPECT_LE (stepsOf[k], std::uint64_t (3 * (marks[k] + 4)));
        EXPECT_GE (stepsOf[k], std::uint64_t (marks[k]));
    }
    EXPECT_LE (stepsOf[1], 5 * stepsOf[0]);
}
