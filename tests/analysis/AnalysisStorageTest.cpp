// Storing analysis results on the graph: tokens of the analysis row, the notes of each
// instant, the error markup with the notes it marks, and the annotations under the notes.

#include "ProgressionAnalysisFixture.h"
#include "analysis/graph/AnalysisStorage.h"
#include "music/graph/NamedValues.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using namespace progression_analysis;
using namespace graph;

// Answers the four display questions from plain fields. The store call takes the address of this
// object, so a test can flip a field and store again with the same object.
struct Switches : MarkupSwitches
{
    bool errors = true, warnings = true, remarks = true, comments = true;
    bool showErrors() const override { return errors; }
    bool showWarnings() const override { return warnings; }
    bool showRemarks() const override { return remarks; }
    bool showComments() const override { return comments; }
};

// Sonority 0: C3 G3 E4 G4; 1: D3 A3 F4 A4; 2: C3 C4 E4 G4; 3: G2 B3 D4 G4 (voices from
// the bass upward).
const char* const fourChords = "key: C major\nS: G4 A4 G4 G4\nA: E4 F4 E4 D4\nT: G3 A3 C4 B3\nB: C3 D3 C3 G2\n";

// Analyses the four chords and keeps one result entry for each sonority, matched by position. A
// test fills entries, calls store, then reads tokens, notes and markup back from the graph.
struct Stored
{
    Analysed analysed = analyse (fourChords);
    // The size comes from analysed, so this member must stay declared after it: members are
    // initialised in the order of declaration.
    std::vector<AnalysisEntry> entries = std::vector<AnalysisEntry> (analysed.size());
    Switches switches;

    // Voices count from 0 in the bass, so node (1, 2) is the F4 of the second chord.
    NoteNode* node (int sonority, int voice) const { return noteNodeAt (analysed.at (std::size_t (sonority)), voice); }
    // Searches the column anew on each call and gives null when it holds no analysis token; the
    // tests that remove the tokens depend on this.
    AnalysisToken* token (int sonority) const { return columnAnalysisToken (analysed.at (std::size_t (sonority)).island()); }
    // Runs the storing step with its console output captured, because a failed store is reported
    // there. A null house is a valid argument and means no markup. Each call replaces output.
    void store (const MarkupSwitches* house)
    {
        testing::internal::CaptureStdout();
        storeAnalysisOnGraph (entries, analysed.analysis->getSonorities(), house);
        output = testing::internal::GetCapturedStdout();
    }
    std::string output;
};

using Voice = std::pair<int, int>; // (sonority, voice)

struct MarkupCase
{
    int sonority;
    int id;
    // Voice positions handed to the error. Some cases go outside 0 to 3, where the sonority has no
    // note to mark.
    int first, second;
    std::vector<Voice> notes;
    // May be shorter than notes, as for 358, or filled while notes is empty, as for 969.
    std::vector<Voice> mirror;
    const char* interval; // null: not checked
};

void PrintTo (const MarkupCase& c, std::ostream* os) { *os << "id " << c.id << " at " << c.sonority; }

class MarkupNotes : public testing::TestWithParam<MarkupCase>
{
};

TEST_P (MarkupNotes, MarksAndMirrorsTheNotesOfTheConcept)
{
    const MarkupCase& c = GetParam();
    Stored s;
    s.entries[std::size_t (c.sonority)].addError (AnalysisError (std::uint16_t (c.id), 4, c.first, c.second));
    s.store (&s.switches);

    AnalysisToken* token = s.token (c.sonority);
    ASSERT_NE (token, nullptr);
    MarkupTokenContainer* container = token->markupContainer();
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (container->parentAnalysisToken, token);
    ASSERT_EQ (container->markupTokens.size(), 1);
    const MarkupToken& markup = *container->markupTokens[0];
    EXPECT_EQ (markup.annotation.id, c.id);
    EXPECT_EQ (markup.parentContainer, container);

    std::vector<Node*> notes (markup.notes.begin(), markup.notes.end());
    std::vector<Node*> expected;
    for (auto [sonority, voice] : c.notes)
        expected.push_back (s.node (sonority, voice));
    EXPECT_EQ (notes, expected);

    std::vector<Node*> mirror (markup.mirrorSelectionNodes.begin(), markup.mirrorSelectionNodes.end());
    expected.clear();
    for (auto [sonority, voice] : c.mirror)
        expected.push_back (s.node (sonority, voice));
    EXPECT_EQ (mirror, expected);
    if (c.interval != nullptr)
    {
        EXPECT_EQ (markup.intervalString, juce::String (c.interval));
    }
}

const std::vector<Voice> wholeSecondChord { { 1, 0 }, { 1, 1 }, { 1, 2 }, { 1, 3 } };

// Each row gives sonority, id, the two voices, notes, mirror and interval. With 519 the bass moves
// from C3 to D3, hence M2; with 520 it falls from C3 in sonority 2 to G2 in sonority 3, hence P4.
// With voices 1 and 9 the valid one is still marked for 357, while 514 with -1 and 1 marks nothing
// at all.
INSTANTIATE_TEST_SUITE_P (
    Concepts, MarkupNotes,
    testing::Values (
        // C3-G3 to D3-A3: first-this, first-next, second-this, second-next.
        MarkupCase { 0, 514, 0, 1, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }, nullptr },
        MarkupCase { 1, 524, 2, 3, { { 1, 2 }, { 2, 2 }, { 1, 3 }, { 2, 3 } }, { { 1, 2 }, { 2, 2 }, { 1, 3 }, { 2, 3 } }, nullptr },
        // The last sonority: no next notes.
        MarkupCase { 3, 515, 0, 3, {}, {}, nullptr },
        // Overlap: the tenor's previous different note is in sonority 1.
        MarkupCase { 2, 358, 0, 1, { { 1, 0 }, { 2, 0 }, { 1, 1 }, { 2, 1 } }, { { 2, 0 }, { 1, 1 } }, nullptr },
        MarkupCase { 0, 357, 1, 2, { { 0, 1 }, { 0, 2 } }, { { 0, 1 }, { 0, 2 } }, nullptr },
        MarkupCase { 1, 1335, 3, 0, { { 1, 3 } }, { { 1, 3 } }, nullptr },
        // Melodic intervals, in symbol style.
        MarkupCase { 0, 519, 0, 0, { { 0, 0 }, { 1, 0 } }, { { 0, 0 }, { 1, 0 } }, "M2" },
        MarkupCase { 2, 520, 0, 0, { { 2, 0 }, { 3, 0 } }, { { 2, 0 }, { 3, 0 } }, "P4" },
        // Not a note of its own: the whole sonority is mirrored.
        MarkupCase { 1, 969, 0, 0, {}, wholeSecondChord, nullptr },
        MarkupCase { 1, 973, 0, 0, {}, wholeSecondChord, nullptr },
        // Positions outside the sonority's notes mark nothing.
        MarkupCase { 0, 357, 1, 9, { { 0, 1 } }, { { 0, 1 } }, nullptr },
        MarkupCase { 0, 514, -1, 1, {}, {}, nullptr },
        MarkupCase { 0, 359, 4, 0, {}, {}, nullptr },
        // Concepts without notes.
        MarkupCase { 0, 600, 0, 1, {}, {}, nullptr }));

// Stores entries without errors over a row the builder has already filled. The tokens must stay
// the same objects and receive the entry, the four note nodes from the bass upward, and one code
// for each note.
TEST (AnalysisStorage, TokensNotesAndEntries)
{
    Stored s;
    for (std::size_t i = 0; i < s.entries.size(); ++i)
        s.entries[i].setSonorityNumber (int (100 + i));
    std::vector<AnalysisToken*> before;
    for (int i = 0; i < 4; ++i)
        before.push_back (s.token (i));
    ASSERT_NE (before[0], nullptr) << "the builder fills the analysis row";

    s.store (&s.switches);
    for (int i = 0; i < 4; ++i)
    {
        AnalysisToken* token = s.token (i);
        ASSERT_EQ (token, before[std::size_t (i)]) << "the row's token is reused";
        EXPECT_EQ (token->automaticAnalysis.getSonorityNumber(), 100 + i);
        std::vector<NoteNode*> expected;
        for (int v = 0; v < 4; ++v)
            expected.push_back (s.node (i, v));
        EXPECT_EQ (std::vector<NoteNode*> (token->noteNodes.begin(), token->noteNodes.end()), expected);
        ASSERT_EQ (token->codes.size(), 4);
        EXPECT_EQ (NoteRole (token->codes[0]), s.analysed.at (std::size_t (i)).role (0));
        EXPECT_EQ (token->markupContainer(), nullptr) << "no errors, no markup";
        EXPECT_FALSE (token->isSonorityLocked());
    }
    EXPECT_EQ (s.output, "");
}

TEST (AnalysisStorage, NewTokenOnTheBottomIslandOrNone)
{
    Stored s;
    // With the builder's tokens still in place they would be reused, and no new island would be
    // looked for.
    s.analysed.music->removeAnalysisTokens();
    ASSERT_EQ (s.token (0), nullptr);
    // Remembered before the store, because an island that has received its token no longer counts
    // as empty.
    std::vector<Island*> bottoms;
    for (int i = 0; i < 4; ++i)
    {
        bottoms.push_back (findEmptyAnalysisIsland (s.analysed.at (std::size_t (i)).island()));
        ASSERT_NE (bottoms.back(), nullptr);
        EXPECT_NE (bottoms.back(), s.analysed.at (std::size_t (i)).island());
    }
    // The bottom island of instant 0 holds another token: no place for the analysis there.
    bottoms[0]->addLink (new Token, TokenLink, forward);
    EXPECT_EQ (findEmptyAnalysisIsland (s.analysed.at (0).island()), nullptr);

    s.store (&s.switches);
    // One message, for instant 0. The other three are still stored, so one failure does not end
    // the run.
    EXPECT_EQ (s.output, "Could not find empty island to store analysis.\n");
    EXPECT_EQ (s.token (0), nullptr);
    for (int i = 1; i < 4; ++i)
    {
        AnalysisToken* token = s.token (i);
        ASSERT_NE (token, nullptr);
        EXPECT_EQ (token->island(), bottoms[std::size_t (i)]);
        EXPECT_EQ (token->noteNodes.size(), 4);
    }
}

TEST (AnalysisStorage, EmptyIslandWalkEndsOnACircularColumn)
{
    Stored s;
    Island* top = s.analysed.at (0).island();
    Island* bottom = findEmptyAnalysisIsland (top);
    s.analysed.music->removeAnalysisTokens();
    bottom = findEmptyAnalysisIsland (top);
    ASSERT_NE (bottom, nullptr);
    // A damaged column whose last island links back to its first below it.
    bottom->addLink (top->next (InstantWiseLink, forward), InstantWiseLink, forward);
    // A walk that waited for a missing next link would never return from here. The island found
    // must be the same one as before the ring was closed.
    EXPECT_EQ (findEmptyAnalysisIsland (top), bottom);
}

// Sonority 0 has all four nodes locked, 1 has three of four, 2 has none, and 3 has three locked
// nodes beside a note without a node.
TEST (AnalysisStorage, SonorityLockedOnlyWhenEveryNoteIsALockedNode)
{
    Stored s;
    for (int v = 0; v < 4; ++v)
        s.node (0, v)->locked = true;
    for (int v = 0; v < 3; ++v)
        s.node (1, v)->locked = true;
    // Sonority 3: three locked notes and a filled-in rest, which has no note node.
    for (int v = 0; v < 3; ++v)
        s.node (3, v)->locked = true;
    // Leaves the top note in the list without a graph node, so the store records three nodes, all
    // of them locked. The sonority must still count as unlocked, which means that the recorded
    // nodes alone cannot decide it.
    s.analysed.at (3).noteList()[3]->node = nullptr;

    s.store (&s.switches);
    EXPECT_TRUE (s.token (0)->isSonorityLocked());
    EXPECT_FALSE (s.token (1)->isSonorityLocked());
    EXPECT_FALSE (s.token (2)->isSonorityLocked());
    EXPECT_FALSE (s.token (3)->isSonorityLocked());
    EXPECT_EQ (s.token (3)->noteNodes.size(), 3);
}

TEST (AnalysisStorage, MarkupFollowsTheErrorsAndTheSwitches)
{
    Stored s;
    // Added before the graver 359, so the order checked below shows that the entry sorts its
    // errors rather than keeping the order of adding.
    s.entries[1].addError (AnalysisError (357, 3, 0, 1));
    s.entries[1].addError (AnalysisError (359, 4, 2, 0));
    s.entries[1].addError (AnalysisError (360, 4, "", "", "", 0, 1, true)); // flagged
    s.switches.warnings = false;
    s.store (&s.switches);

    MarkupTokenContainer* container = s.token (1)->markupContainer();
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->markupTokens.size(), 2) << "flagged errors get no markup";
    // The entry keeps its errors graver first.
    EXPECT_EQ (container->markupTokens[0]->annotation.id, 359);
    EXPECT_EQ (container->markupTokens[1]->annotation.id, 357);
    // The switches do not remove markup tokens; they decide which positions of markupTokens are
    // listed here. With warnings off that is position 0, with errors off position 1.
    ASSERT_EQ (container->validIndecies.size(), 1);
    EXPECT_EQ (container->validIndecies[0], 0);
    EXPECT_EQ (container->indexToDisplay, 0);
    s.switches.warnings = true;
    s.switches.errors = false;
    // The container pointer from the first store is read again after this one, so the checks
    // depend on the container being reused.
    s.store (&s.switches);
    ASSERT_EQ (container->validIndecies.size(), 1);
    EXPECT_EQ (container->validIndecies[0], 1);

    // The next run reuses the container; without errors it goes.
    s.entries[1] = AnalysisEntry();
    s.entries[1].addError (AnalysisError (514, 4, 0, 1));
    // The errors switch is still off, yet the markup token for 514 must be there: the switches do
    // not keep an error from being stored.
    s.store (&s.switches);
    EXPECT_EQ (s.token (1)->markupContainer(), container);
    ASSERT_EQ (container->markupTokens.size(), 1);
    EXPECT_EQ (container->markupTokens[0]->annotation.id, 514);

    s.entries[1] = AnalysisEntry();
    s.store (&s.switches);
    // The saved container pointer must not be used from here on, as the token no longer holds it.
    EXPECT_EQ (s.token (1)->markupContainer(), nullptr);
}

// Gives an entry an error that would otherwise yield markup, and checks that a null style drops
// the markup but not the notes.
TEST (AnalysisStorage, WithoutHouseStyleNoMarkup)
{
    Stored s;
    s.entries[0].addError (AnalysisError (514, 4, 0, 1));
    s.store (nullptr);
    EXPECT_EQ (s.token (0)->markupContainer(), nullptr);
    EXPECT_EQ (s.token (0)->noteNodes.size(), 4);
}

// The store goes as far as the shorter of the two lists. With two entries for four sonorities the
// tokens from 2 on are left alone; with nine entries the last five have no sonority and are passed
// over.
TEST (AnalysisStorage, ParallelListsOfDifferentLengths)
{
    Stored s;
    for (auto& entry : s.entries)
        entry.setSonorityNumber (7);
    s.entries.resize (2);
    s.store (&s.switches);
    EXPECT_EQ (s.token (1)->automaticAnalysis.getSonorityNumber(), 7);
    EXPECT_NE (s.token (2)->automaticAnalysis.getSonorityNumber(), 7);

    s.entries.resize (9, s.entries[0]);
    s.store (&s.switches);
    EXPECT_EQ (s.token (3)->automaticAnalysis.getSonorityNumber(), 7);
}

TEST (AnalysisStorage, InitializeMarkupTokenRefusesNulls)
{
    Stored s;
    MarkupTokenContainer container;
    MarkupToken markup;
    testing::internal::CaptureStdout();
    EXPECT_FALSE (InitializeMarkupToken (&markup, &container, nullptr, AnalysisError (514, 4, 0, 1)));
    EXPECT_FALSE (InitializeMarkupToken (nullptr, &container, &s.analysed.at (0), AnalysisError (514, 4, 0, 1)));
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "ERROR: InitializeMarkupToken() received invalid MarkupToken or MarkupTokenContainer or Sonority.\n"
               "ERROR: InitializeMarkupToken() received invalid MarkupToken or MarkupTokenContainer or Sonority.\n");
    EXPECT_EQ (container.markupTokens.size(), 0);
}

// The result of the add functions tells whether something was added: false for a null node or an
// empty list, true once a real node is among them.
TEST (MarkupTokenNodes, ListsAndMirror)
{
    MarkupToken markup;
    NoteNode a, b;
    EXPECT_FALSE (addNote (markup, nullptr));
    EXPECT_TRUE (addNote (markup, &a));
    EXPECT_FALSE (addNotes (markup, {}));
    EXPECT_TRUE (addNotes (markup, { &b, nullptr }));
    EXPECT_EQ (markup.notes.size(), 2);
    EXPECT_FALSE (addMirrorNodes (markup, {}));
    EXPECT_TRUE (addMirrorNodes (markup, { &a, &a }));
    EXPECT_EQ (markup.mirrorSelectionNodes.size(), 1);
    EXPECT_TRUE (isMirrored (markup, &a));
    EXPECT_FALSE (isMirrored (markup, &b));
    EXPECT_FALSE (isMirrored (markup, nullptr));
}

//==============================================================================
// Annotations: the word of note 0 of sonority 1 decides its label.

const ColourRGBA nonHarmonic (0.0f, 0.5f, 1.0f);

struct AnnotationCase
{
    int role; // NoteRole code; -1: no word stored
    // Text stored on the note under CustomAnnotation. Empty means none; NONE, in either spelling
    // of the table, suppresses both label and colour.
    const char* custom;
    bool labels, colour, chordMembers;
    const char* annotation;
    bool coloured;
};

void PrintTo (const AnnotationCase& c, std::ostream* os)
{
    *os << "role " << c.role << " custom \"" << c.custom << "\" " << c.labels << c.colour << c.chordMembers;
}

class Annotations : public testing::TestWithParam<AnnotationCase>
{
};

// A role word holds the kind in its low four bits and the detail above them, so this one is a
// passing tone going upward.
constexpr int passingTone = NoteRole::passingTone | (NoteRole::upward << 4);
constexpr int fourThree = NoteRole::suspension | (NoteRole::pattern43 << 4);
constexpr int third = NoteRole::chordMember | (NoteRole::third << 4);

TEST_P (Annotations, LabelAndColourOfOneNote)
{
    const AnnotationCase& c = GetParam();
    Stored s;
    s.store (&s.switches);
    AnalysisToken* token = s.token (1);
    if (c.role < 0)
        token->codes.clear(); // as after loading: the words are not stored
    else
        token->codes[0] = NoteRole (c.role);
    NoteNode* note = s.node (1, 0);
    lookupNamedValue (*note, "CustomAnnotation") = c.custom;
    // Left-overs of an earlier display are cleared.
    lookupNamedValue (*note, "Annotation") = "old";
    // Starting with the colour already set makes the uncoloured rows prove that the refresh resets
    // it.
    note->colour = nonHarmonic;

    auto* top = dynamic_cast<Island*> (s.analysed.music->getTop());
    refreshAnnotations (top, c.labels, c.colour, c.chordMembers, nonHarmonic);
    EXPECT_EQ (lookupNamedValue2 (*note, "Annotation"), juce::String (c.annotation));
    EXPECT_EQ (note->colour == nonHarmonic, c.coloured);
    if (! c.coloured)
    {
        EXPECT_EQ (note->colour, ColourRGBA());
    }

    // The one-note form gives the same.
    lookupNamedValue (*note, "Annotation") = "old";
    refreshAnnotations (note, c.labels, c.colour, c.chordMembers, nonHarmonic);
    EXPECT_EQ (lookupNamedValue2 (*note, "Annotation"), juce::String (c.annotation));
    EXPECT_EQ (note->colour == nonHarmonic, c.coloured);
}

// A passing tone is coloured with or without its label, a chord member stays plain, and its number
// appears under the third switch. A custom text wins over the label and colours even the chord
// member, as x does with colouring on; it also shows when no words are stored, as mine does.
INSTANTIATE_TEST_SUITE_P (
    Table, Annotations,
    testing::Values (AnnotationCase { passingTone, "", true, true, true, "PT", true },
                     AnnotationCase { passingTone, "", true, false, false, "PT", false },
                     AnnotationCase { passingTone, "", false, true, false, "", true },
                     AnnotationCase { fourThree, "", true, true, false, "4-3", true },
                     AnnotationCase { third, "", false, false, true, "3", false },
                     AnnotationCase { third, "", true, true, false, "", false },
                     AnnotationCase { passingTone, "NONE", true, true, true, "", false },
                     AnnotationCase { passingTone, "None", true, true, true, "", false },
                     AnnotationCase { third, "x", true, true, true, "x", true },
                     AnnotationCase { passingTone, "", false, false, false, "", false },
                     AnnotationCase { -1, "", true, true, true, "", false },
                     AnnotationCase { -1, "mine", true, false, false, "mine", false }));

TEST (Annotations, AllSwitchesOffClearsEveryNote)
{
    Stored s;
    s.store (&s.switches);
    auto* top = dynamic_cast<Island*> (s.analysed.music->getTop());
    for (int i = 0; i < 4; ++i)
        s.token (i)->codes[1] = NoteRole (passingTone);
    refreshAnnotations (top, true, true, true, nonHarmonic);
    // Without this check the test would pass even if the first refresh had written nothing to
    // clear.
    ASSERT_EQ (lookupNamedValue2 (*s.node (2, 1), "Annotation"), "PT");

    refreshAnnotations (top, false, false, false, nonHarmonic);
    for (int i = 0; i < 4; ++i)
        for (int v = 0; v < 4; ++v)
        {
            EXPECT_EQ (lookupNamedValue2 (*s.node (i, v), "Annotation"), "");
            EXPECT_EQ (s.node (i, v)->colour, ColourRGBA());
        }
}
} // namespace
