/*
 * Checks the rules for locking analysis tokens, for handing markup tokens to a container, for
 * choosing which markup is shown, and for walking the analysis row of a score. The lock and
 * ownership tests use loose nodes, mostly on the stack, while the walks run on a BuiltScore, whose
 * graph owns its nodes. Marking a column follows a fixed order: join the container to the token,
 * add the markup, then select what is visible, since resetting note colours depends on that
 * selection. Messages on standard output count as behaviour and are compared exactly.
 */
#include "analysis/graph/AnalysisMarkup.h"

#include "music/GraphFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace graph;

namespace
{
// The house style as far as the markup reads it.
struct FakeHouse : MarkupSwitches
{
    // The case tables rely on this argument order: { true, false, false, false } shows errors and
    // nothing else.
    FakeHouse (bool errors, bool warnings, bool remarks, bool comments)
        : errors (errors), warnings (warnings), remarks (remarks), comments (comments) {}
    bool showErrors() const override { return errors; }
    bool showWarnings() const override { return warnings; }
    bool showRemarks() const override { return remarks; }
    bool showComments() const override { return comments; }
    bool errors, warnings, remarks, comments;
};

// A markup token that counts its destructions.
struct CountedMarkup : MarkupToken
{
    explicit CountedMarkup (int& deletions) : deleted (deletions) {}
    ~CountedMarkup() override { ++deleted; }
    // Refers to a counter of the test, which must outlive the token because the destructor writes
    // to it.
    int& deleted;
};

// The severities used below are 4 for an error, 3 for a warning, 2 for a remark and 1 for a
// comment. The last two arguments are fixed, so two calls with the same severity and id give equal
// errors.
AnalysisError errorOfSeverity (ErrorSeverity severity, std::uint16_t id = 513)
{
    return AnalysisError (id, severity, 1, 2);
}

// What running f writes to standard output.
std::string outputOf (const std::function<void()>& f)
{
    // GoogleTest allows one capture of standard output at a time, so f must not start another.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// The starting colour of the notes in a built score; it differs from black, so a reset can be
// seen.
const ColourRGBA red (1.0f, 0.0f, 0.0f);

// A built score: staves rows of islands by columns instants, each staff island with a
// chord of one note, and the analysis row below with one analysis token per column whose
// noteNodes are the notes of its column. The graph owns everything.
struct BuiltScore
{
    // With 2 staves and 3 columns, rows[0] and rows[1] are the staves and rows[2] is the analysis
    // row. The tokens are gathered before the notes are made, because each new note is entered in
    // the token of its column.
    BuiltScore (int staves, int columns)
    {
        graph.makeIslandGrid (staves, columns);
        graph.fillAnalysisRow (analysisNodeFactory());
        rows = graphtest::gridRows (graph);
        for (Island* analysisIsland : rows.back())
            tokens.push_back (columnAnalysisToken (analysisIsland));
        notes.resize (std::size_t (columns));
        // Staves form the outer loop, so notes are filed as notes[column][staff]: notes[2][1] is
        // the note on the second staff in the third column.
        for (int staff = 0; staff < staves; ++staff)
            for (int column = 0; column < columns; ++column)
            {
                auto* chord = new ChordToken;
                rows[std::size_t (staff)][std::size_t (column)]->addLink (chord, TokenLink, forward);
                auto* note = new NoteNode;
                chord->addLink (note, NoteLink, forward);
                note->colour = red;
                // The token only refers to the note; the note belongs to the graph through its
                // chord.
                tokens[std::size_t (column)]->noteNodes.add (note);
                notes[std::size_t (column)].push_back (note);
            }
    }

    // The way the grading flow marks a token: a container joined to it and one markup token
    // per severity, each colouring the notes of the column.
    MarkupTokenContainer* mark (int column, std::initializer_list<ErrorSeverity> severities,
                                const MarkupSwitches* house)
    {
        AnalysisToken* token = tokens[std::size_t (column)];
        auto* container = new MarkupTokenContainer;
        // The parent is set before any markup is added, because adding passes the container's
        // parent on to the markup token.
        container->setParentAnalysisToken (token);
        for (ErrorSeverity severity : severities)
        {
            auto* markup = new MarkupToken;
            // This lists the notes the markup colours but does not paint them; the notes stay red
            // until a reset.
            for (NoteNode* note : notes[std::size_t (column)])
                markup->colorizedNotes.add (note);
            EXPECT_TRUE (InitializeAnalysisMarkupToken (markup, container, errorOfSeverity (severity), 0));
        }
        // With a null house nothing is shown, which suits callers that want the container without
        // a selection.
        MarkupTokenContainer::selectVisibleMarkup (container, house);
        return container;
    }

    // Owns the nodes; the vectors below hold plain pointers into it and are of no use once it is
    // gone.
    MusicGraph graph;
    std::vector<std::vector<Island*>> rows; // the staff rows, then the analysis row
    std::vector<AnalysisToken*> tokens;
    std::vector<std::vector<NoteNode*>> notes; // per column
};

// Counts links in either direction, as seen from a. A link with another label adds 100 instead of
// 1, so one right and one wrong link give 101 and fail a comparison with 1.
int linksBetween (const Node& a, const Node& b, std::int32_t label)
{
    int count = 0;
    for (const Link* link : a.links)
        if ((link->from == &a && link->to == &b) || (link->from == &b && link->to == &a))
            count += link->label == label ? 1 : 100;
    return count;
}

const char* const sonorityWarning = "Warning: trying to unlock sonority whose notes are all locked.\n";
const char* const derivedWarning = "Warning: trying to unlock an analysis in derived mode.\n";
} // namespace

//==============================================================================
TEST (AnalysisTokenLocks, SonorityLock)
{
    // Unlocking is refused just when the token has at least one real note and every real note is
    // locked. Null references are passed over and do not count as notes, so a token holding
    // nothing else can be unlocked like an empty one.
    enum Notes { none, allLocked, oneUnlocked, allLockedWithNullReference, onlyNullReferences };
    struct Case
    {
        Notes notes;
        bool before;
        bool request;
        bool after;
        bool allNotesLocked;
    };
    const Case cases[] = {
        { none, true, false, false, false },         // no notes: unlocking always succeeds
        { none, false, true, true, false },
        { allLocked, true, false, true, true },      // refused
        { allLocked, false, false, false, true },    // refused, stays unlocked
        { allLocked, false, true, true, true },
        { oneUnlocked, true, false, false, false },
        { allLockedWithNullReference, true, false, true, true },
        { onlyNullReferences, true, false, false, false },
    };
    for (const Case& c : cases)
    {
        // The notes live on the stack, which works because the token refers to them without owning
        // them.
        NoteNode first, second;
        first.locked = true;
        second.locked = c.notes != oneUnlocked;
        AnalysisToken token;
        // The null goes in first, so the check has to get past it before it meets a real note.
        if (c.notes == allLockedWithNullReference || c.notes == onlyNullReferences)
            token.noteNodes.add (nullptr);
        if (c.notes != none && c.notes != onlyNullReferences)
        {
            token.noteNodes.add (&first);
            token.noteNodes.add (&second);
        }
        // Written directly, since going through the setter could itself be refused and print a
        // warning.
        token.sonorityLocked = c.before;
        EXPECT_EQ (token.areAllNotesLocked(), c.allNotesLocked) << c.notes;
        // The state before plays no part: asking to unlock an unlocked sonority still warns if all
        // its notes are locked.
        const bool refused = ! c.request && c.allNotesLocked;
        EXPECT_EQ (outputOf ([&] { token.setSonorityLocked (c.request); }), refused ? sonorityWarning : "");
        EXPECT_EQ (token.isSonorityLocked(), c.after) << c.notes << " " << c.before << " " << c.request;
    }
}

// An analysis that is not independent is in derived mode, where any request to unlock is refused
// with a warning and the lock stays as it was. Locking works in both modes.
TEST (AnalysisTokenLocks, AnalysisLock)
{
    struct Case
    {
        bool independent;
        bool before;
        bool request;
        bool after;
        bool warns;
    };
    const Case cases[] = {
        { false, true, false, true, true },    // derived mode: unlocking refused
        { false, false, false, false, true },  // refused even when already unlocked
        { false, false, true, true, false },   // locking always succeeds
        { true, true, false, false, false },
        { true, false, true, true, false },
    };
    for (const Case& c : cases)
    {
        AnalysisToken token;
        token.independentStudentAnalysis = c.independent;
        token.analysisLocked = c.before;
        EXPECT_EQ (outputOf ([&] { token.setLocked (c.request); }), c.warns ? derivedWarning : "");
        EXPECT_EQ (token.isAnalysisLocked(), c.after) << c.independent << " " << c.before << " " << c.request;
    }

    // Leaving derived mode keeps the lock but lifts the refusal, so the same token can then be
    // unlocked without a warning.
    AnalysisToken derived;
    derived.independentStudentAnalysis = false;
    derived.setLocked (true);
    derived.setIndependentStudentAnalysis();
    EXPECT_TRUE (derived.isIndependent());
    EXPECT_EQ (outputOf ([&] { derived.setLocked (false); }), "");
    EXPECT_FALSE (derived.isAnalysisLocked());
}

// The table covers the eight combinations. A token is gradable if it is independent and at least
// one of its two locks is open; a derived token is not gradable whatever its locks.
TEST (AnalysisTokenLocks, Gradable)
{
    struct Case
    {
        bool sonorityLocked;
        bool analysisLocked;
        bool independent;
        bool gradable;
    };
    const Case cases[] = {
        { false, false, true, true },  { false, true, true, true },   { true, false, true, true },
        { true, true, true, false },   { false, false, false, false }, { false, true, false, false },
        { true, false, false, false }, { true, true, false, false },
    };
    for (const Case& c : cases)
    {
        AnalysisToken token;
        token.sonorityLocked = c.sonorityLocked;
        token.analysisLocked = c.analysisLocked;
        token.independentStudentAnalysis = c.independent;
        EXPECT_EQ (token.isGradable(), c.gradable) << c.sonorityLocked << c.analysisLocked << c.independent;
    }
}

//==============================================================================
TEST (MarkupToken, MirrorSelectionNodesHoldEachNodeOnce)
{
    MarkupToken markup;
    Island island;
    AnalysisToken token;
    EXPECT_FALSE (markup.addMirrorSelectionNode (nullptr));
    EXPECT_TRUE (markup.addMirrorSelectionNode (&island));
    EXPECT_TRUE (markup.addMirrorSelectionNode (&token));
    // Adding a node that is already there still reports success but leaves the list as it was;
    // only null is answered with false.
    EXPECT_TRUE (markup.addMirrorSelectionNode (&island));
    ASSERT_EQ (markup.mirrorSelectionNodes.size(), 2);
    EXPECT_EQ (markup.mirrorSelectionNodes[0], &island);
    EXPECT_EQ (markup.mirrorSelectionNodes[1], &token);
}

TEST (MarkupToken, AddMarkupTokenJoinsTheContainer)
{
    AnalysisToken token;
    MarkupTokenContainer container;
    container.setParentAnalysisToken (&token);
    // Allocated with new because the container deletes the markup tokens it has taken.
    auto* markup = new MarkupToken;
    EXPECT_TRUE (addMarkupToken (&container, markup));
    ASSERT_EQ (container.markupTokens.size(), 1);
    EXPECT_EQ (container.markupTokens[0], markup);
    EXPECT_EQ (markup->parentContainer, &container);
    EXPECT_EQ (markup->parentAnalysisToken, &token);

    // A container without a parent leaves the token's parent alone.
    AnalysisToken other;
    MarkupTokenContainer orphan;
    auto* second = new MarkupToken;
    second->parentAnalysisToken = &other;
    EXPECT_TRUE (addMarkupToken (&orphan, second));
    EXPECT_EQ (second->parentAnalysisToken, &other);
    EXPECT_EQ (second->parentContainer, &orphan);
    // Unlinks the two stack objects before either goes out of scope.
    container.setParentAnalysisToken (nullptr);
}

TEST (MarkupToken, AddMarkupTokenRefusesWhatItCannotOwn)
{
    const std::string invalidToken = "ERROR: addMarkupToken() received invalid MarkupToken.\n";
    MarkupTokenContainer first, second;
    auto* markup = new MarkupToken;
    ASSERT_TRUE (addMarkupToken (&first, markup));

    // Starts as true, so that a refusal has to be returned to be seen; the calls below are all
    // refused.
    bool taken = true;
    EXPECT_EQ (outputOf ([&] { taken = addMarkupToken (&first, nullptr); }), invalidToken);
    EXPECT_FALSE (taken);
    // Held already, by this container or another: owning it twice would delete it twice.
    EXPECT_EQ (outputOf ([&] { taken = addMarkupToken (&first, markup); }), invalidToken);
    EXPECT_FALSE (taken);
    EXPECT_EQ (outputOf ([&] { taken = addMarkupToken (&second, markup); }), invalidToken);
    EXPECT_FALSE (taken);
    EXPECT_EQ (first.markupTokens.size(), 1);
    EXPECT_TRUE (second.markupTokens.isEmpty());
    EXPECT_EQ (markup->parentContainer, &first);

    // It can live on the stack because the call is refused and no container takes it.
    MarkupToken loose;
    EXPECT_EQ (outputOf ([&] { taken = addMarkupToken (nullptr, &loose); }),
               "ERROR: addMarkupToken() received invalid MarkupTokenContainer.\n");
    EXPECT_FALSE (taken);
    EXPECT_EQ (loose.parentContainer, nullptr);
}

// Initializing hands the markup to the container, then stores the error and the analysis type and
// makes the parent token the first mirror selection node. A null on either side gives one shared
// message and changes nothing.
TEST (MarkupToken, InitializeAnalysisMarkupToken)
{
    const std::string invalid = "ERROR: InitializeAnalysisMarkupToken() received invalid MarkupToken or MarkupTokenContainer.\n";
    AnalysisToken token;
    MarkupTokenContainer container;
    container.setParentAnalysisToken (&token);
    MarkupToken loose;
    bool taken = true;
    EXPECT_EQ (outputOf ([&] { taken = InitializeAnalysisMarkupToken (&loose, nullptr, errorOfSeverity (4), 2); }), invalid);
    EXPECT_FALSE (taken);
    EXPECT_EQ (outputOf ([&] { taken = InitializeAnalysisMarkupToken (nullptr, &container, errorOfSeverity (4), 2); }), invalid);
    EXPECT_FALSE (taken);
    // The call with a null container must have left the token untouched.
    EXPECT_TRUE (loose.annotation.isEmpty());
    EXPECT_TRUE (loose.mirrorSelectionNodes.isEmpty());

    const AnalysisError parallelFifths (517, ErrorSeverities::error, "Parallel\nFifths", "explained", "P5", 3, 7, true);
    auto* markup = new MarkupToken;
    // Success prints nothing; the empty text is part of the expectation.
    EXPECT_EQ (outputOf ([&] { taken = InitializeAnalysisMarkupToken (markup, &container, parallelFifths, 2); }), "");
    EXPECT_TRUE (taken);
    EXPECT_EQ (markup->annotation, parallelFifths);
    EXPECT_EQ (markup->annotation.getExplanation(), "explained");
    EXPECT_EQ (markup->annotation.getShortCode(), "P5");
    EXPECT_EQ (markup->analysisType, 2);
    ASSERT_EQ (markup->mirrorSelectionNodes.size(), 1);
    EXPECT_EQ (markup->mirrorSelectionNodes[0], &token);
    EXPECT_EQ (markup->parentAnalysisToken, &token);
    ASSERT_EQ (container.markupTokens.size(), 1);
    EXPECT_EQ (container.markupTokens[0], markup);

    // A token held by a container keeps its error: nothing is written before the refusal.
    MarkupTokenContainer other;
    // The message names addMarkupToken() because the refusal comes from there. The markup
    // therefore keeps error 517 and type 2 and does not take on severity 1 and type 5.
    EXPECT_EQ (outputOf ([&] { taken = InitializeAnalysisMarkupToken (markup, &other, errorOfSeverity (1), 5); }),
               "ERROR: addMarkupToken() received invalid MarkupToken.\n");
    EXPECT_FALSE (taken);
    EXPECT_EQ (markup->annotation, parallelFifths);
    EXPECT_EQ (markup->analysisType, 2);
    EXPECT_TRUE (other.markupTokens.isEmpty());
    // As above, the link between the stack objects is undone before they are destroyed.
    container.setParentAnalysisToken (nullptr);
}

//==============================================================================
TEST (MarkupVisibility, SeverityShownBySwitches)
{
    struct Case
    {
        ErrorSeverity severity;
        FakeHouse house;
        bool shown;
    };
    // Each severity from 4 down to 1 is tried with only its own switch on, then with only its own
    // switch off, which ties it to exactly one switch. Values outside that range stay hidden even
    // with all switches on.
    const Case cases[] = {
        { 4, { true, false, false, false }, true },  { 4, { false, true, true, true }, false },
        { 3, { false, true, false, false }, true },  { 3, { true, false, true, true }, false },
        { 2, { false, false, true, false }, true },  { 2, { true, true, false, true }, false },
        { 1, { false, false, false, true }, true },  { 1, { true, true, true, false }, false },
        { 0, { true, true, true, true }, false },    { 5, { true, true, true, true }, false },
        { 65535, { true, true, true, true }, false },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (isSeverityShown (errorOfSeverity (c.severity), &c.house), c.shown)
            << c.severity << " " << c.house.errors << c.house.warnings << c.house.remarks << c.house.comments;
        // Without a house style nothing is shown, whatever the severity.
        EXPECT_FALSE (isSeverityShown (errorOfSeverity (c.severity), nullptr));
    }
}

TEST (MarkupVisibility, SelectVisibleMarkup)
{
    struct Case
    {
        std::vector<ErrorSeverity> severities;
        bool withHouse;
        FakeHouse house;
        std::int32_t indexBefore;
        std::vector<std::int32_t> valid;
        std::int32_t indexAfter;
    };
    // Both the valid list and the index after hold positions in markupTokens. For severities 4, 3,
    // 2, 1, 4 with errors and warnings on, positions 0, 1 and 4 are valid: an index of 1 stays 1,
    // and an index of 2, which is now hidden, becomes 4. With remarks and comments on instead, 4
    // falls back to 2, the first valid one. An index of -1 also moves to the first, and with
    // nothing valid the result is -1.
    const Case cases[] = {
        { { 3, 4 }, true, { true, false, true, true }, -1, { 1 }, 1 },
        { { 3, 4 }, false, { true, true, true, true }, 1, {}, -1 },
        { { 4, 3, 2, 1, 4 }, true, { true, true, false, false }, 2, { 0, 1, 4 }, 4 },
        { { 4, 3, 2, 1, 4 }, true, { true, true, false, false }, 1, { 0, 1, 4 }, 1 },
        { { 4, 3, 2, 1, 4 }, true, { false, false, true, true }, 4, { 2, 3 }, 2 },
        { { 1, 0, 2 }, true, { true, true, true, true }, -1, { 0, 2 }, 0 },
        { {}, true, { true, true, true, true }, 0, {}, -1 },
    };
    for (const Case& c : cases)
    {
        BuiltScore score (1, 1);
        // The container starts without markup, so the selection under test is the first to see the
        // tokens added below.
        MarkupTokenContainer* container = score.mark (0, {}, nullptr);
        for (ErrorSeverity severity : c.severities)
            InitializeAnalysisMarkupToken (new MarkupToken, container, errorOfSeverity (severity), 0);
        // Rows that expect an empty list, or a single 0, fail unless the selection clears the list
        // before filling it.
        container->validIndecies.add (0); // stale from an earlier selection
        container->indexToDisplay = c.indexBefore;
        MarkupTokenContainer::selectVisibleMarkup (container, c.withHouse ? &c.house : nullptr);
        EXPECT_EQ (std::vector<std::int32_t> (container->validIndecies.begin(), container->validIndecies.end()), c.valid);
        EXPECT_EQ (container->indexToDisplay, c.indexAfter);
        EXPECT_EQ (container->markupTokens.size(), std::int32_t (c.severities.size())); // nothing is removed
    }
    // A null container has to be accepted without effect.
    MarkupTokenContainer::selectVisibleMarkup (nullptr, nullptr);
}

TEST (MarkupVisibility, NullMarkupReferencesAreNeverShown)
{
    const FakeHouse all (true, true, true, true);
    MarkupTokenContainer container;
    container.markupTokens.add (nullptr); // as a damaged file may leave it
    InitializeAnalysisMarkupToken (new MarkupToken, &container, errorOfSeverity (4), 0);
    MarkupTokenContainer::selectVisibleMarkup (&container, &all);
    ASSERT_EQ (container.validIndecies.size(), 1);
    // The null entry is skipped but still takes up position 0, so the error behind it is found at
    // 1.
    EXPECT_EQ (container.validIndecies[0], 1);
    AnalysisErrorList annotations;
    container.collectAnnotations (annotations);
    // Collecting passes over the null entry as well.
    EXPECT_EQ (annotations.size(), 1u);
}

//==============================================================================
TEST (MarkupTokenContainer, CollectAnnotationsInOrder)
{
    MarkupTokenContainer container;
    // Neither the severities nor the ids are in sorted order, so sorting in either direction would
    // be noticed.
    const AnalysisError errors[] = { errorOfSeverity (3, 513), errorOfSeverity (4, 359), errorOfSeverity (1, 970) };
    for (const AnalysisError& error : errors)
        InitializeAnalysisMarkupToken (new MarkupToken, &container, error, 1);
    // The list is not empty at the start, which shifts the collected errors by one: errors[0] is
    // expected at list[1].
    AnalysisErrorList list { errorOfSeverity (2, 1330) };
    container.collectAnnotations (list);
    ASSERT_EQ (list.size(), 4u);
    EXPECT_EQ (list[0], errorOfSeverity (2, 1330)); // appended after what the list held
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (list[i + 1], errors[i]);
}

TEST (MarkupTokenContainer, ClearMarkupShowsNothingAfterwards)
{
    const FakeHouse all (true, true, true, true);
    // Declared before the container, because the container still deletes a counted token when the
    // test ends.
    int deletions = 0;
    MarkupTokenContainer container;
    for (ErrorSeverity severity : { 4, 3, 4 })
        InitializeAnalysisMarkupToken (new CountedMarkup (deletions), &container, errorOfSeverity (severity), 0);
    MarkupTokenContainer::selectVisibleMarkup (&container, &all);
    // Points at the last of the three tokens, so that clearing has a live index to reset.
    container.indexToDisplay = 2;
    ASSERT_NE (container.displayedMarkupToken(), nullptr);

    // Deletes the tokens and resets the valid list and the index with them; an index left at 2
    // would refer to a token that no longer exists.
    container.clearMarkup();
    EXPECT_EQ (deletions, 3);
    EXPECT_TRUE (container.markupTokens.isEmpty());
    EXPECT_TRUE (container.validIndecies.isEmpty());
    EXPECT_EQ (container.indexToDisplay, -1);
    EXPECT_EQ (container.displayedMarkupToken(), nullptr);

    // The container is usable again.
    auto* fresh = new CountedMarkup (deletions);
    InitializeAnalysisMarkupToken (fresh, &container, errorOfSeverity (3), 0);
    MarkupTokenContainer::selectVisibleMarkup (&container, &all);
    EXPECT_EQ (container.displayedMarkupToken(), fresh);
}

// Changing the parent moves the container's one link from the old token to the new and updates the
// parent of the container and of each markup token in it. The link and the stored parents must
// agree, since markupContainer() is expected to follow the move too.
TEST (MarkupTokenContainer, SetParentAnalysisToken)
{
    BuiltScore score (1, 2);
    AnalysisToken* first = score.tokens[0];
    AnalysisToken* second = score.tokens[1];
    MarkupTokenContainer* container = score.mark (0, { 4, 3 }, nullptr);
    ASSERT_EQ (first->markupContainer(), container);
    // Kept to show that setting the same parent again leaves this very link in place and does not
    // replace it with a new one.
    const Link* link = container->links[0];
    ASSERT_EQ (container->links.size(), 1);

    container->setParentAnalysisToken (first); // the current parent: nothing changes
    ASSERT_EQ (container->links.size(), 1);
    EXPECT_EQ (container->links[0], link);
    EXPECT_EQ (linksBetween (*first, *container, TokenLink), 1);

    container->setParentAnalysisToken (second);
    EXPECT_EQ (linksBetween (*first, *container, TokenLink), 0);
    EXPECT_EQ (first->markupContainer(), nullptr);
    EXPECT_EQ (linksBetween (*second, *container, TokenLink), 1);
    ASSERT_EQ (container->links.size(), 1);
    // The link has to run from the token to the container, a direction that linksBetween does not
    // tell apart.
    EXPECT_EQ (container->links[0]->from, second);
    EXPECT_EQ (container->links[0]->to, container);
    EXPECT_EQ (second->markupContainer(), container);
    EXPECT_EQ (container->parentAnalysisToken, second);
    for (const MarkupToken* markup : container->markupTokens)
        EXPECT_EQ (markup->parentAnalysisToken, second);

    // Null only detaches; the container is then the caller's to delete.
    container->setParentAnalysisToken (nullptr);
    EXPECT_TRUE (container->links.isEmpty());
    EXPECT_EQ (second->markupContainer(), nullptr);
    EXPECT_EQ (container->parentAnalysisToken, nullptr);
    // Once detached, the container is no longer reached from the graph, so destroying the score
    // would not free it.
    delete container;
}

//==============================================================================
TEST (AnalysisRowWalks, CollectAnalysisTokens)
{
    // Three staves give four rows, the last being the analysis row. The walk gives the same tokens
    // from whichever row it starts, because it finds the analysis row of the column and goes on to
    // the right from there.
    BuiltScore score (3, 4);
    // From every island of the first column, and from an island of a later column.
    for (std::size_t row = 0; row < score.rows.size(); ++row)
    {
        std::vector<AnalysisToken*> tokens;
        collectAnalysisTokens (score.rows[row][0], tokens);
        EXPECT_EQ (tokens, score.tokens) << row;

        // The list already holds a token, which must stay in front: the walk appends, and from the
        // third column it adds tokens[2] and tokens[3].
        std::vector<AnalysisToken*> fromThird { score.tokens[0] };
        collectAnalysisTokens (score.rows[row][2], fromThird);
        EXPECT_EQ (fromThird, (std::vector<AnalysisToken*> { score.tokens[0], score.tokens[2], score.tokens[3] }));
    }
    std::vector<AnalysisToken*> none;
    collectAnalysisTokens (nullptr, none);
    EXPECT_TRUE (none.empty());
}

TEST (AnalysisRowWalks, DamagedRows)
{
    // The top row runs back into itself: every token once.
    BuiltScore circular (2, 3);
    // Joins the last island of the top row to the first. Starting in the second column on the
    // staff below, the walk gives tokens 1 and 2, follows this link back to 0, and stops on
    // reaching the column it began with.
    circular.rows[0][2]->addLink (circular.rows[0][0], PartWiseLink, forward);
    std::vector<AnalysisToken*> tokens;
    collectAnalysisTokens (circular.rows[1][1], tokens);
    EXPECT_EQ (tokens, (std::vector<AnalysisToken*> { circular.tokens[1], circular.tokens[2], circular.tokens[0] }));

    // A column that lost its analysis token is passed over.
    BuiltScore gap (1, 3);
    // From here on gap.tokens[1] is a dangling pointer, so the expectation names only the tokens
    // on either side.
    delete gap.tokens[1];
    tokens.clear();
    collectAnalysisTokens (gap.rows[0][0], tokens);
    EXPECT_EQ (tokens, (std::vector<AnalysisToken*> { gap.tokens[0], gap.tokens[2] }));
    // There is nothing to compare here; the reset has to get past the column without a token and
    // return.
    resetMarkupNoteColours (gap.rows[0][0]);

    // The analysis row runs back into itself, and a column runs down into its own top.
    BuiltScore loops (2, 3);
    const FakeHouse all (true, true, true, true);
    // The marked column is the last one, so the reset must reach it in spite of the loops added
    // next.
    loops.mark (2, { 4 }, &all);
    loops.rows[2][2]->addLink (loops.rows[2][0], PartWiseLink, forward);
    // Following the column down from its analysis island now leads to its top again, so a search
    // for the lowest island needs a way to stop.
    loops.rows[2][0]->addLink (loops.rows[0][0], InstantWiseLink, forward);
    resetMarkupNoteColours (loops.rows[0][0]);
    for (NoteNode* note : loops.notes[2])
        EXPECT_EQ (note->colour, colours::black);
    tokens.clear();
    collectAnalysisTokens (loops.rows[1][0], tokens);
    // The order and choice of tokens are left open for this shape; what counts is that the walk
    // ends and gives no more tokens than there are columns.
    EXPECT_LE (tokens.size(), 3u);
}

// The reset blackens the notes listed by the markup that is on display, column by column. A column
// without displayed markup is left as it is, whether it has hidden markup or none.
TEST (AnalysisRowWalks, ResetMarkupNoteColours)
{
    const FakeHouse errorsOnly (true, false, false, false);
    BuiltScore score (2, 4);
    score.mark (0, { 3, 4 }, &errorsOnly);   // shown: the error
    score.mark (1, { 3 }, &errorsOnly);      // nothing shown: its notes keep their colour
    MarkupTokenContainer* third = score.mark (3, { 4 }, &errorsOnly);
    // The reset has to skip the null and still blacken the real notes of this column.
    third->markupTokens[0]->colorizedNotes.add (nullptr); // a reference that named no note
    score.notes[2][0]->colour = colours::blue;           // no markup at all

    resetMarkupNoteColours (score.rows[0][0]);
    // Columns 0 and 3 display an error and turn black; column 1 has only a hidden warning and
    // stays red; column 2 has no markup and stays blue.
    const ColourRGBA expected[] = { colours::black, red, colours::blue, colours::black };
    for (std::size_t column = 0; column < 4; ++column)
    {
        EXPECT_EQ (score.notes[column][0]->colour, expected[column]) << column;
        EXPECT_EQ (score.notes[column][0]->colour.alpha, 1.0f);
    }
    // The note on the second staff is reset too, because the markup lists the notes of the whole
    // column.
    EXPECT_EQ (score.notes[0][1]->colour, (ColourRGBA (0.0f, 0.0f, 0.0f, 1.0f)));
    // Only the first note of this column was set to blue, so the other one still has its starting
    // red.
    EXPECT_EQ (score.notes[2][1]->colour, red);

    // Starting on the analysis row, or on a later column, works from there on.
    for (auto& column : score.notes)
        for (NoteNode* note : column)
            note->colour = red;
    // A staff island in the last column: the walk does not go back, so column 0 stays red although
    // its error is still on display.
    resetMarkupNoteColours (score.rows[1][3]);
    EXPECT_EQ (score.notes[0][0]->colour, red);
    EXPECT_EQ (score.notes[3][0]->colour, colours::black);
    // With two staves, rows[2] is the analysis row itself.
    resetMarkupNoteColours (score.rows[2][0]);
    EXPECT_EQ (score.notes[0][0]->colour, colours::black);
    // A null start is accepted and does nothing.
    resetMarkupNoteColours (nullptr);
}
