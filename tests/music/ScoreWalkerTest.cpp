/*
 * Drives the score walk with small hand-built scores and checks what it hands to its callbacks.
 * ScoreBuilder fills the voices of one part, RecordingWalker notes the order, steps and items of
 * the callbacks, and the tests compare that record with expected texts. An immediate walk calls
 * moment while it steps through the voices; a deferred one gathers parallel lists of steps and
 * items, passes them to prepareMoments once and then replays them. Voices must offer matching
 * kinds of items at the same time, or the walk stops, logs the place and finalizes as failed.
 */
#include "music/ScoreWalker.h"

#include <gtest/gtest.h>

#include <functional>

using namespace menc;

namespace
{
// Records every callback; each moment as its step and the texts of its items.
class RecordingWalker : public ScoreWalker
{
public:
    // Item texts are taken inside the callback, so the later checks do not depend on how long a
    // copy lives. The addresses serve for comparison with the score's own items and are not
    // followed.
    struct Handed
    {
        Ratio step;
        std::vector<juce::String> items; // "null" for a null entry
        std::vector<const ScoreData*> addresses;
    };

    std::vector<juce::String> calls;
    std::vector<Handed> moments;
    bool finalFailed = false;
    // 999 stands for a prepareMoments that was not called; the score without voices relies on
    // this, since a call there records 0 for both.
    std::size_t preparedSteps = 999, preparedLists = 999;
    // If set, it edits the gathered steps and lists in place before the replay. The two vectors
    // are matched by index, so an edit that drops a list must drop its step as well.
    std::function<void (std::vector<Ratio>&, std::vector<ScoreDataList>&)> rearrange;
    // True makes a deferred walk hand out copies, false makes it lend the score's own items. An
    // immediate walk hands out the originals even with the default true.
    bool copies = true;

protected:
    void begin (const Score&) override { calls.push_back ("begin"); }

    void moment (const Score&, Ratio step, const ScoreDataList& items) override
    {
        calls.push_back ("moment");
        Handed handed { step, {}, {} };
        for (const ScoreData* item : items)
        {
            handed.items.push_back (item != nullptr ? item->toString() : juce::String ("null"));
            handed.addresses.push_back (item);
        }
        moments.push_back (handed);
    }

    void scoreWalkerFinalize (const Score&, bool failed) override
    {
        calls.push_back ("finalize");
        finalFailed = failed;
    }

    bool copiesDeferredItems() const override { return copies; }

    void prepareMoments (const Score&, std::vector<Ratio>& steps, std::vector<ScoreDataList>& lists) override
    {
        calls.push_back ("prepare");
        // The sizes are recorded before the hook runs, so they show what the walk gathered and not
        // what the hook left.
        preparedSteps = steps.size();
        preparedLists = lists.size();
        if (rearrange)
            rearrange (steps, lists);
    }
};

// Builds a one-part score from voices of items.
class ScoreBuilder
{
public:
    // The part keeps a list of voice numbers and a separate list of voice objects, and both are
    // filled with 1 to voiceCount here. Voices are created in number order, which is what lets
    // voice() find one at v - 1.
    explicit ScoreBuilder (int voiceCount)
    {
        std::vector<std::int32_t> numbers;
        for (int v = 1; v <= voiceCount; ++v)
            numbers.push_back (v);
        auto part = std::make_unique<PartData> (1, "Piano", std::int16_t (64), std::vector<std::int32_t> { 1 }, numbers);
        for (int v = 1; v <= voiceCount; ++v)
            part->voices.push_back (std::make_unique<VoiceData> (v));
        score.addPart (std::move (part));
    }

    // v counts from 1 and must not exceed the voice count given to the constructor, as the index
    // is not checked.
    VoiceData& voice (int v) { return *score.parts[0]->voices[static_cast<std::size_t> (v - 1)]; }

    // Items stay in call order, and notes added in a row with the same beat form a chord. The
    // accidental is natural throughout, so the printed pitch is just letter and octave, such as
    // C4. The builder is returned so that calls can be chained.
    ScoreBuilder& note (int v, Ratio beat, Ratio duration, LetterCode letter, int octave,
                        std::vector<TieCode> ties = {})
    {
        auto n = std::make_unique<NoteData>();
        n->part = 1;
        n->staff = 1;
        n->voice = v;
        n->beat = beat;
        n->setDuration (duration);
        n->setPitch (PitchWord (letter, Accidental::natural, octave));
        n->ties = std::move (ties);
        voice (v).add (std::move (n));
        return *this;
    }

    ScoreBuilder& item (int v, std::unique_ptr<ScoreData> i)
    {
        voice (v).add (std::move (i));
        return *this;
    }

    ScoreBuilder& clef (int v)    { return item (v, std::make_unique<ClefData> (Clef::treble, 1, 1)); }
    // Key code 24 is 1 * 16 + 8: mode 1, major, with tonic index 8, which is C major.
    ScoreBuilder& key (int v)     { return item (v, std::make_unique<KeyData> (KeyCodeValue (24), 1, 1)); }
    ScoreBuilder& meter (int v)   { return item (v, std::make_unique<MeterData> (MeterKind::threeFour, 1, 1)); }
    ScoreBuilder& barline (int v) { return item (v, std::make_unique<BarlineData> (Barline::standard, 1, 1)); }

    Score score;
};

const juce::String clefText = "<Clef type: treble-clef part: 1 staff: 1>";
const juce::String barText = "<Barline type: standard-barline part: 1 staff: 1>";

// Beat and duration are passed as Ratio prints them, so a whole number needs its denominator:
// "0/1" for Ratio (0). slurs brings its own leading space, as in " slurs: [tie-begin]", because it
// is joined straight to the pitch.
juce::String noteText (const char* beat, const char* duration, const char* pitch, int voice,
                       const char* slurs = "")
{
    return juce::String ("<Note beat: ") + beat + " dur: " + duration + " note: " + pitch + slurs
           + " part: 1 staff: 1 voice: " + juce::String (voice) + ">";
}

using Texts = std::vector<juce::String>;

// An item of a class that a deferred walk does not copy.
class OddItem : public ScoreData
{
public:
    OddItem() : ScoreData (1, 1) {}
    // A working clone() does not help this class: the deferred walk still puts a null in its place
    // and says on stdout that it was not recognized.
    std::unique_ptr<ScoreData> clone() const override { return std::make_unique<OddItem> (*this); }
    juce::String toString() const override { return "<Odd>"; }
};
} // namespace

TEST (ScoreWalker, OneVoiceStepsThroughAttributesThenNotes)
{
    ScoreBuilder b (1);
    b.clef (1).key (1).meter (1).note (1, Ratio (0), Ratio (1, 4), Letter::C, 4).note (1, Ratio (1, 4), Ratio (1, 4), Letter::D, 4);

    for (const bool deferred : { false, true })
    {
        RecordingWalker walker;
        EXPECT_TRUE (walker.walk (b.score, deferred));
        ASSERT_EQ (walker.moments.size(), 5u);
        // The clef, key and meter take no time and each form a moment of their own, so the first
        // three steps are 0; the two quarter notes follow with 1/4 each.
        const Ratio steps[] = { Ratio (0), Ratio (0), Ratio (0), Ratio (1, 4), Ratio (1, 4) };
        for (std::size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ (walker.moments[i].step, steps[i]) << i;
            ASSERT_EQ (walker.moments[i].items.size(), 1u) << i;
            // Immediate walks hand out the score's items, deferred walks copies of them.
            const ScoreData* original = b.voice (1).itemAt (static_cast<int> (i));
            EXPECT_EQ (walker.moments[i].items[0], original->toString());
            EXPECT_EQ (walker.moments[i].addresses[0] == original, ! deferred) << i;
        }
        EXPECT_EQ (walker.moments[3].items[0], noteText ("0/1", "1/4", "C4", 1));
        EXPECT_EQ (walker.calls.front(), "begin");
        EXPECT_EQ (walker.calls.back(), "finalize");
        EXPECT_FALSE (walker.finalFailed);
        // The immediate walk skips prepareMoments altogether, so a walker that relies on it needs
        // a deferred walk.
        EXPECT_EQ (std::count (walker.calls.begin(), walker.calls.end(), "prepare"), deferred ? 1 : 0);
        if (deferred)
        {
            // Prepare comes right after begin and ahead of the first moment, since the whole score
            // has been stepped through by then.
            EXPECT_EQ (walker.calls[1], "prepare");
            EXPECT_EQ (walker.preparedSteps, 5u);
            EXPECT_EQ (walker.preparedLists, 5u);
        }
        EXPECT_TRUE (walker.errorLog.isEmpty());
    }
}

TEST (ScoreWalker, StepIsTheLeastRemainingTime)
{
    // A half note against two quarters.
    {
        ScoreBuilder b (2);
        b.note (1, Ratio (0), Ratio (1, 2), Letter::G, 4);
        b.note (2, Ratio (0), Ratio (1, 4), Letter::C, 4).note (2, Ratio (1, 4), Ratio (1, 4), Letter::D, 4);
        RecordingWalker walker;
        EXPECT_TRUE (walker.walk (b.score, false));
        // At the start 1/2 and 1/4 remain, so the step is 1/4. That uses up C4 and leaves 1/4 of
        // G4, level with the new D4, which gives a second step of 1/4 and no third moment. G4 is
        // missing from the second list because a note is listed only in the moment where it
        // begins.
        ASSERT_EQ (walker.moments.size(), 2u);
        EXPECT_EQ (walker.moments[0].step, Ratio (1, 4));
        EXPECT_EQ (walker.moments[0].items, (Texts { noteText ("0/1", "1/2", "G4", 1), noteText ("0/1", "1/4", "C4", 2) }));
        EXPECT_EQ (walker.moments[1].step, Ratio (1, 4));
        EXPECT_EQ (walker.moments[1].items, (Texts { noteText ("1/4", "1/4", "D4", 2) }));
    }
    // A chord of a quarter and an eighth lasts as long as its shorter note.
    {
        ScoreBuilder b (1);
        b.note (1, Ratio (0), Ratio (1, 4), Letter::C, 4).note (1, Ratio (0), Ratio (1, 8), Letter::E, 4);
        b.note (1, Ratio (1, 4), Ratio (1, 4), Letter::D, 4);
        RecordingWalker walker;
        EXPECT_TRUE (walker.walk (b.score, false));
        // The chord's step is the smaller of 1/4 and 1/8, and D4 follows at once although its beat
        // says 1/4. The walk advances by durations and does not wait for the written beat; the
        // rest of the quarter is dropped.
        ASSERT_EQ (walker.moments.size(), 2u);
        EXPECT_EQ (walker.moments[0].step, Ratio (1, 8));
        EXPECT_EQ (walker.moments[0].items.size(), 2u);
        EXPECT_EQ (walker.moments[1].items, (Texts { noteText ("1/4", "1/4", "D4", 1) }));
    }
    // A chord of no duration is handed out with the other voice's step and used up by it.
    {
        ScoreBuilder b (2);
        b.note (1, Ratio (0), Ratio (1, 2), Letter::G, 4).note (1, Ratio (1, 2), Ratio (1, 4), Letter::A, 4);
        b.note (2, Ratio (0), Ratio (1, 4), Letter::C, 4).note (2, Ratio (1, 4), Ratio (0), Letter::D, 4);
        b.note (2, Ratio (1, 2), Ratio (1, 4), Letter::E, 4);
        RecordingWalker walker;
        EXPECT_TRUE (walker.walk (b.score, false));
        ASSERT_EQ (walker.moments.size(), 3u);
        // After the first 1/4, G4 has 1/4 left and D4 has none. The step is G4's 1/4 and not 0,
        // because a voice without remaining time is left out of the minimum. Both voices then move
        // on together to A4 and E4.
        EXPECT_EQ (walker.moments[1].step, Ratio (1, 4));
        EXPECT_EQ (walker.moments[1].items, (Texts { noteText ("1/4", "0/1", "D4", 2) }));
        EXPECT_EQ (walker.moments[2].items, (Texts { noteText ("1/2", "1/4", "A4", 1), noteText ("1/2", "1/4", "E4", 2) }));
        EXPECT_EQ (walker.moments[2].step, Ratio (1, 4));
    }
}

TEST (ScoreWalker, TwoVoicesWithPickupAndTie)
{
    // Three-four with a quarter pickup; voice 1 ties a half note over to a quarter while
    // voice 2 moves in quarters.
    ScoreBuilder b (2);
    for (int v : { 1, 2 })
        b.clef (v).meter (v);
    // The pickup's beat is 1/2, the third quarter of a three-four measure, yet it is the first
    // note to come: the walk takes the items in voice order and does not fill the gap before it.
    b.note (1, Ratio (1, 2), Ratio (1, 4), Letter::G, 4).barline (1);
    b.note (2, Ratio (1, 2), Ratio (1, 4), Letter::B, 3).barline (2);
    b.note (1, Ratio (0), Ratio (1, 2), Letter::C, 5, { Tie::tieBegin });
    b.note (1, Ratio (1, 2), Ratio (1, 4), Letter::C, 5, { Tie::tieEnd }).barline (1);
    b.note (2, Ratio (0), Ratio (1, 4), Letter::E, 4).note (2, Ratio (1, 4), Ratio (1, 4), Letter::F, 4);
    b.note (2, Ratio (1, 2), Ratio (1, 4), Letter::G, 4).barline (2);

    RecordingWalker walker;
    ASSERT_TRUE (walker.walk (b.score, true));

    const juce::String meterText = "<Meter type: 3/4 part: 1 staff: 1>";
    // After the pickup the full measure yields three steps of 1/4, 3/4 in all. C5 begins with the
    // first and lasts through the second, where F4 stands alone. The tied C5 in the third is
    // listed as an item of its own, so joining ties is left to whoever receives the moments.
    const std::vector<std::pair<Ratio, Texts>> expected = {
        { Ratio (0), { clefText, clefText } },
        { Ratio (0), { meterText, meterText } },
        { Ratio (1, 4), { noteText ("1/2", "1/4", "G4", 1), noteText ("1/2", "1/4", "B3", 2) } },
        { Ratio (0), { barText, barText } },
        { Ratio (1, 4), { noteText ("0/1", "1/2", "C5", 1, " slurs: [tie-begin]"), noteText ("0/1", "1/4", "E4", 2) } },
        { Ratio (1, 4), { noteText ("1/4", "1/4", "F4", 2) } },
        { Ratio (1, 4), { noteText ("1/2", "1/4", "C5", 1, " slurs: [tie-end]"), noteText ("1/2", "1/4", "G4", 2) } },
        { Ratio (0), { barText, barText } },
    };
    // This has to be a fatal check, because the loop below indexes the moments up to the expected
    // size.
    ASSERT_EQ (walker.moments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (walker.moments[i].step, expected[i].first) << i;
        EXPECT_EQ (walker.moments[i].items, expected[i].second) << i;
    }
}

TEST (ScoreWalker, PreparedMomentsAreReplayed)
{
    ScoreBuilder b (1);
    b.clef (1).barline (1).note (1, Ratio (0), Ratio (1, 4), Letter::C, 4);

    RecordingWalker walker;
    // The walk gathers the steps 0, 0, 1/4 with the lists clef, barline, note. After the edit the
    // steps are 0, 1/4, 7 and the lists are barline with clef, then note, so two moments are
    // replayed.
    walker.rearrange = [] (std::vector<Ratio>& steps, std::vector<ScoreDataList>& lists)
    {
        // Move the clef behind the barline, then drop the emptied list with its step.
        lists[1].add (lists[0].set (0, nullptr));
        static_cast<ClefData*> (lists[1][1])->type = Clef::bass; // changes the walk's copy only
        // This list still holds a null in the clef's old place; left in, it would be replayed as a
        // moment of its own.
        lists.erase (lists.begin());
        steps.erase (steps.begin());
        steps.push_back (Ratio (7)); // an unmatched step is not replayed
    };
    ASSERT_TRUE (walker.walk (b.score, true));
    ASSERT_EQ (walker.moments.size(), 2u);
    EXPECT_EQ (walker.moments[0].items, (Texts { barText, "<Clef type: bass-clef part: 1 staff: 1>" }));
    EXPECT_EQ (walker.moments[1].step, Ratio (1, 4));
    EXPECT_EQ (b.voice (1).itemAt (0)->toString(), clefText);
}

TEST (ScoreWalker, LendingWalkHandsOverTheScoreItemsAndNullForOddOnes)
{
    // The same score walked deferred with copies and with lent items: the same moments, the
    // lent ones at the voice's own addresses, an odd item null in both, lists rearranged
    // alike; the score's items are left as they were.
    const auto make = []
    {
        // Five items, at the voice's indices 0 to 4: clef, odd item, barline, C4, D4. The address
        // checks below count on this order.
        auto b = std::make_unique<ScoreBuilder> (1);
        b->clef (1).item (1, std::make_unique<OddItem>()).barline (1);
        b->note (1, Ratio (0), Ratio (1, 4), Letter::C, 4).note (1, Ratio (1, 4), Ratio (1, 2), Letter::D, 4);
        return b;
    };
    const auto rearrange = [] (std::vector<Ratio>& steps, std::vector<ScoreDataList>& lists)
    {
        // The odd item takes up list 1 with its null, so the barline is in list 2. After the erase
        // four lists are left: null, barline with clef, C4, D4.
        lists[2].add (lists[0].set (0, nullptr)); // the clef behind the barline
        lists.erase (lists.begin());
        steps.erase (steps.begin());
    };
    std::vector<RecordingWalker::Handed> handed[2];
    for (const bool copies : { true, false })
    {
        auto b = make();
        RecordingWalker walker;
        walker.copies = copies;
        walker.rearrange = rearrange;
        testing::internal::CaptureStdout();
        ASSERT_TRUE (walker.walk (b->score, true));
        // The odd item is reported on stdout in both modes, but the walk goes on and still returns
        // true.
        EXPECT_NE (testing::internal::GetCapturedStdout().find ("not recognized"), std::string::npos);
        handed[copies ? 0 : 1] = walker.moments;
        ASSERT_EQ (walker.moments.size(), 4u);
        const VoiceData& voice = b->voice (1);
        EXPECT_EQ (walker.moments[0].items, Texts { "null" });
        EXPECT_EQ (walker.moments[1].items, (Texts { barText, clefText }));
        // The texts are equal in both modes, so identity has to tell them apart: copies differ in
        // address from the voice's items, lent items match them. Moment 3 is D4, item 4 of the
        // voice.
        EXPECT_EQ (walker.moments[1].addresses[0] == voice.itemAt (2), ! copies);
        EXPECT_EQ (walker.moments[1].addresses[1] == voice.itemAt (0), ! copies);
        EXPECT_EQ (walker.moments[3].addresses[0] == voice.itemAt (4), ! copies);
        EXPECT_EQ (voice.itemAt (0)->toString(), clefText);
        // A lent item remains the voice's property: it is still there after the hook has moved the
        // clef between lists.
        EXPECT_EQ (voice.itemCount(), 5);
    }
    ASSERT_EQ (handed[0].size(), handed[1].size());
    for (std::size_t i = 0; i < handed[0].size(); ++i)
    {
        // Both builders were destroyed at the end of their loop pass, so the stored addresses no
        // longer point to items; just steps and texts can be compared here.
        EXPECT_EQ (handed[0][i].step, handed[1][i].step) << i;
        EXPECT_EQ (handed[0][i].items, handed[1][i].items) << i;
    }
}

TEST (ScoreWalker, MisalignedVoicesStopTheWalk)
{
    // Voice 1 begins with a clef, voice 2 with a note.
    ScoreBuilder b (2);
    b.clef (1).note (1, Ratio (0), Ratio (1, 4), Letter::C, 5);
    b.note (2, Ratio (0), Ratio (1, 4), Letter::C, 4);

    for (const bool deferred : { false, true })
    {
        RecordingWalker walker;
        // Text already in the log must survive, as the walk appends its report instead of
        // replacing it.
        walker.errorLog = "earlier\n";
        testing::internal::CaptureStdout();
        EXPECT_FALSE (walker.walk (b.score, deferred));
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ (walker.errorLog, "earlier\nMisaligned score data: In measure 1:\n"
                                    "  Voice 1:\n  " + clefText + "\n"
                                    "  Voice 2:\n  " + noteText ("0/1", "1/4", "C4", 2) + "\n");
        // The failure comes at the first step, so no moment is handed out and the deferred walk
        // does not reach prepareMoments. Finalize still runs, with failed set, so cleanup placed
        // there is reached on failure too.
        EXPECT_EQ (walker.calls, (Texts { "begin", "finalize" }));
        EXPECT_TRUE (walker.finalFailed);
    }
}

TEST (ScoreWalker, MisalignmentAfterHandedOutMoments)
{
    // The barline of voice 2 comes a quarter early, in measure 2 of voice 1's count.
    ScoreBuilder b (2);
    // The walk passes C5 with C4, then both barlines, then D5 with D4 for 1/4. Now voice 1 has 1/4
    // of D5 left while voice 2 stands at a barline, so it fails after three moments, in measure 2
    // because one barline has gone by.
    b.note (1, Ratio (0), Ratio (1, 4), Letter::C, 5).barline (1).note (1, Ratio (0), Ratio (1, 2), Letter::D, 5).barline (1);
    b.note (2, Ratio (0), Ratio (1, 4), Letter::C, 4).barline (2).note (2, Ratio (0), Ratio (1, 4), Letter::D, 4).barline (2);
    b.note (2, Ratio (0), Ratio (1, 4), Letter::E, 4);

    RecordingWalker walker;
    EXPECT_FALSE (walker.walk (b.score, false));
    EXPECT_EQ (walker.moments.size(), 3u); // handed out before the failure, they stay so
    // D5 is reported with its full duration of 1/2, not with the 1/4 that remains.
    EXPECT_TRUE (walker.errorLog.startsWith ("Misaligned score data: In measure 2:\n  Voice 1:\n  <Note beat: 0/1 dur: 1/2 note: D5"));
    EXPECT_TRUE (walker.errorLog.endsWith ("  Voice 2:\n  " + barText + "\n"));
    EXPECT_TRUE (walker.finalFailed);

    RecordingWalker deferred;
    // The deferred walk meets the same clash while it gathers, before the replay, so its walker
    // sees no moment at all.
    EXPECT_FALSE (deferred.walk (b.score, true));
    EXPECT_TRUE (deferred.moments.empty());
    EXPECT_EQ (deferred.errorLog, walker.errorLog);
}

TEST (ScoreWalker, EmptyAndMissingVoices)
{
    // A voice without items beside a voice that starts with a note is misaligned.
    {
        ScoreBuilder b (2);
        b.note (1, Ratio (0), Ratio (1, 4), Letter::C, 4);
        RecordingWalker walker;
        EXPECT_FALSE (walker.walk (b.score, true));
        // An empty voice keeps its heading in the report but has no item line under it.
        EXPECT_EQ (walker.errorLog, "Misaligned score data: In measure 1:\n  Voice 1:\n  "
                                        + noteText ("0/1", "1/4", "C4", 1) + "\n  Voice 2:\n");
    }
    // A voice number without a voice walks like an empty voice; alone it hands out nothing.
    {
        ScoreBuilder b (1);
        b.clef (1);
        b.score.parts[0]->voiceNumbers.push_back (2);
        RecordingWalker walker;
        EXPECT_TRUE (walker.walk (b.score, false));
        ASSERT_EQ (walker.moments.size(), 1u);
        // The missing voice adds a null entry to the list, so a moment callback has to test an
        // entry before it uses it.
        EXPECT_EQ (walker.moments[0].items, (Texts { clefText, "null" }));

        ScoreBuilder alone (1);
        RecordingWalker quiet;
        EXPECT_TRUE (quiet.walk (alone.score, false));
        EXPECT_TRUE (quiet.moments.empty());
    }
    // A score without voices: begin, prepare with two empty lists, finalize.
    {
        Score empty;
        RecordingWalker walker;
        EXPECT_TRUE (walker.walk (empty, true));
        EXPECT_EQ (walker.calls, (Texts { "begin", "prepare", "finalize" }));
        EXPECT_EQ (walker.preparedSteps, 0u);
        EXPECT_EQ (walker.preparedLists, 0u);
        EXPECT_FALSE (walker.finalFailed);
    }
}

TEST (ScoreWalker, NotesWithoutTimeDoNotStallTheWalk)
{
    // An empty duration and a negative one are used up in one step.
    ScoreBuilder b (1);
    // Ratio (0) and Ratio (0, 1) are the same beat, so C4 and D4 form one chord. Its step is 0 and
    // not -1/4, as a negative duration must not turn time back. E4 then follows with 1/4.
    b.note (1, Ratio (0), Ratio(), Letter::C, 4).note (1, Ratio (0, 1), Ratio (-1, 4), Letter::D, 4);
    b.note (1, Ratio (1, 4), Ratio (1, 4), Letter::E, 4);
    RecordingWalker walker;
    EXPECT_TRUE (walker.walk (b.score, false));
    ASSERT_EQ (walker.moments.size(), 2u);
    EXPECT_EQ (walker.moments[0].items.size(), 2u);
    EXPECT_EQ (walker.moments[0].step, Ratio (0));
    EXPECT_EQ (walker.moments[1].step, Ratio (1, 4));
}

TEST (ScoreWalker, TracePrintsEveryStep)
{
    ScoreBuilder b (2);
    b.clef (1).note (1, Ratio (0), Ratio (1, 2), Letter::G, 4);
    b.clef (2).note (2, Ratio (0), Ratio (1, 4), Letter::C, 4).note (2, Ratio (1, 4), Ratio (1, 4), Letter::D, 4);

    RecordingWalker quiet;
    testing::internal::CaptureStdout();
    EXPECT_TRUE (quiet.walk (b.score, true));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");

    RecordingWalker traced;
    // This must be set before the walk, since the steps are printed while it runs.
    traced.trace = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE (traced.walk (b.score, true));
    const std::string rule = "\n" + std::string (53, '=') + "\n";
    const juce::String g4 = noteText ("0/1", "1/2", "G4", 1);
    const std::string expected =
        rule + "Voice 1:\n  " + clefText.toStdString() + "\n\nVoice 2:\n  " + clefText.toStdString() + "\n\n"
        + rule + "Voice 1:\n  " + g4.toStdString() + "\n\nVoice 2:\n  " + noteText ("0/1", "1/4", "C4", 2).toStdString() + "\n\n"
        // The half note is still current, though not handed out again.
        + rule + "Voice 1:\n  " + g4.toStdString() + "\n\nVoice 2:\n  " + noteText ("1/4", "1/4", "D4", 2).toStdString() + "\n\n";
    EXPECT_EQ (testing::internal::GetCapturedStdout(), expected);
    // Tracing adds output but leaves the number of moments as it is.
    EXPECT_EQ (traced.moments.size(), quiet.moments.size());
}
