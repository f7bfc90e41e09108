/*
 * Builds small scores, saves their analysis graphs to an in-memory archive, loads them back and
 * compares the result with the original. Addresses mean nothing across a load, so nodes are
 * matched by their position in the order collectNodesAndLinks yields, and that order has to be
 * taken again once a node joins the graph. The second test damages a graph, saves it, repairs the
 * original, and expects the load to fail and leave its target empty. The last test looks for the
 * stored form of the markup lists in the unpacked bytes, then loads the same structure once more.
 */
#include "analysis/graph/AnalysisToken.h"
#include "support/FileContext.h"
#include "music/Music.h"

#include "music/ArchiveFixtures.h"
#include "music/ScoreFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>

using namespace scoretest;

namespace
{
// The nodes of a graph in the numbering its archive stores them in.
std::vector<graph::Node*> numbering (const graph::Graph& g)
{
    std::vector<graph::Node*> nodes;
    // The call fills both vectors, but only the nodes are kept: a node's index in that vector is
    // its number.
    std::vector<graph::Link*> links;
    g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    return nodes;
}

// A node that is not in the vector gets nodes.size(), one past the last valid number, so callers
// must check the bound as well as compare numbers.
int numberOf (const std::vector<graph::Node*>& nodes, const graph::Node* node)
{
    return int (std::find (nodes.begin(), nodes.end(), node) - nodes.begin());
}

// Returns the token with the lowest number, which lets the original and the loaded graph be asked
// for the same one; null if the graph has no analysis token.
graph::AnalysisToken* firstAnalysisToken (const std::vector<graph::Node*>& nodes)
{
    for (graph::Node* node : nodes)
        if (auto* token = dynamic_cast<graph::AnalysisToken*> (node))
            return token;
    return nullptr;
}
} // namespace

// An analysis row with an answered token and its markup survives a save and load: the
// entries, the flags, and every reference to a node of the graph.
TEST (AnalysisGraphArchive, AnalysisTokensAndMarkupKeepTheirFieldsAndReferences)
{
    // C4 and E4 sound together at 0 and G4 follows at 1/2, so the graph has three notes, which the
    // size check below confirms before they are indexed.
    ScoreMaker m;
    m.part ({ 1 }, { 1 });
    m.clef (1, 1);
    m.note (1, 1, Ratio (0), Ratio (1, 2), pitch (Letter::C, 4));
    m.chordNote (1, 1, Ratio (0), Ratio (1, 2), pitch (Letter::E, 4));
    m.note (1, 1, Ratio (1, 2), Ratio (1, 2), pitch (Letter::G, 4));

    menc::Music music (graph::analysisNodeFactory());
    // The capture only keeps what the walk prints out of the test output; the text is discarded.
    testing::internal::CaptureStdout();
    ASSERT_TRUE (music.walk (m.score, true));
    testing::internal::GetCapturedStdout();

    // This numbering serves to find the token and the notes. It is out of date once the container
    // is linked in below, and is taken again before the save.
    auto before = numbering (music);
    graph::AnalysisToken* token = firstAnalysisToken (before);
    ASSERT_NE (token, nullptr);
    std::vector<graph::NoteNode*> notes;
    for (graph::Node* node : before)
        if (auto* note = dynamic_cast<graph::NoteNode*> (node))
            notes.push_back (note);
    ASSERT_EQ (notes.size(), 3u);

    // Style and role get different values, so that storing one in place of the other would show up
    // after the load.
    token->style = 2;
    token->role = 3;
    token->analysisLocked = true;
    token->independentStudentAnalysis = false;
    token->flags = 0x41;
    token->studentAnalysis.setFigbass ("64");
    token->overrideAnalysis.setRedundant (2);
    token->noteNodes.add (notes[0]);
    token->noteNodes.add (notes[1]);

    auto* container = new graph::MarkupTokenContainer;
    // The link makes the container a node of the graph, while parentAnalysisToken is a separate
    // reference. Both are set by hand here, and both are checked after the load.
    token->addLink (container, graph::TokenLink, graph::forward);
    container->parentAnalysisToken = token;
    auto* markup = new graph::MarkupToken;
    // The markup token is held by the container's array and has no link of its own; linking it as
    // well is one of the damaged cases of the next test.
    container->markupTokens.add (markup);
    container->validIndecies.add (0);
    container->indexToDisplay = 0;
    markup->parentAnalysisToken = token;
    markup->parentContainer = container;
    // The three lists get different contents, so that a mix-up between them is noticed; the mirror
    // list also mixes a chord token with a note.
    markup->notes.add (notes[2]);
    markup->colorizedNotes.add (notes[1]);
    markup->mirrorSelectionNodes.add (notes[0]->chordToken());
    markup->mirrorSelectionNodes.add (notes[2]);
    markup->annotation = AnalysisError (0x203, 4, 5, 6);
    markup->intervalString = "P5";
    markup->analysisType = 3;

    before = numbering (music);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writeMusicGraphArchive (out, music));
    menc::Music loaded (graph::analysisNodeFactory());
    // The false means the stream reads straight from the buffer of out without copying it, so out
    // must outlive in.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    // The temporary that fileContext returns lives until the end of the full expression, which
    // covers the whole read.
    ASSERT_TRUE (readMusicGraphArchive (in, loaded, nullptr, *fileContext (in)));
    const auto after = numbering (loaded);
    ASSERT_EQ (after.size(), before.size());

    // References point at the loaded graph's nodes of the same numbers.
    const auto same = [&] (const graph::Node* original, const graph::Node* copy)
    {
        // The bound check matters because two absent nodes would also compare equal: with 20 nodes
        // on both sides, each would get the number 20. The address check rules out a reference
        // back into the original graph.
        return original != copy && numberOf (before, original) == numberOf (after, copy)
               && numberOf (after, copy) < int (after.size());
    };

    graph::AnalysisToken* copy = firstAnalysisToken (after);
    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (same (token, copy));
    EXPECT_EQ (copy->style, 2);
    EXPECT_EQ (copy->role, 3);
    EXPECT_TRUE (copy->analysisLocked);
    // This flag was not set above, so a load that confused the two locks would fail here.
    EXPECT_FALSE (copy->sonorityLocked);
    EXPECT_FALSE (copy->independentStudentAnalysis);
    EXPECT_EQ (copy->flags, 0x41);
    EXPECT_EQ (copy->studentAnalysis.getFigbass(), "64");
    EXPECT_EQ (copy->overrideAnalysis.getRedundant(), 2);
    ASSERT_EQ (copy->noteNodes.size(), 2);
    EXPECT_TRUE (same (notes[0], copy->noteNodes[0]));
    EXPECT_TRUE (same (notes[1], copy->noteNodes[1]));

    graph::MarkupTokenContainer* loadedContainer = copy->markupContainer();
    ASSERT_NE (loadedContainer, nullptr);
    EXPECT_EQ (loadedContainer->parentAnalysisToken, copy);
    EXPECT_EQ (loadedContainer->indexToDisplay, 0);
    ASSERT_EQ (loadedContainer->markupTokens.size(), 1);
    const graph::MarkupToken* loadedMarkup = loadedContainer->markupTokens[0];
    EXPECT_EQ (loadedMarkup->parentAnalysisToken, copy);
    EXPECT_EQ (loadedMarkup->parentContainer, loadedContainer);
    ASSERT_EQ (loadedMarkup->notes.size(), 1);
    EXPECT_TRUE (same (notes[2], loadedMarkup->notes[0]));
    ASSERT_EQ (loadedMarkup->colorizedNotes.size(), 1);
    EXPECT_TRUE (same (notes[1], loadedMarkup->colorizedNotes[0]));
    ASSERT_EQ (loadedMarkup->mirrorSelectionNodes.size(), 2);
    EXPECT_TRUE (same (notes[0]->chordToken(), loadedMarkup->mirrorSelectionNodes[0]));
    EXPECT_TRUE (same (notes[2], loadedMarkup->mirrorSelectionNodes[1]));
    // The original graph is still alive at this point, so its markup can be read for the
    // comparison.
    EXPECT_EQ (loadedMarkup->annotation, markup->annotation);
    EXPECT_EQ (loadedMarkup->intervalString, "P5");
    EXPECT_EQ (loadedMarkup->analysisType, 3);
}

// References that leave the graph, and markup owned twice, fail the load; what the load made
// is freed once (the sanitizer build checks for leaks and double frees).
TEST (AnalysisGraphArchive, DamagedReferencesFailTheLoad)
{
    ScoreMaker m;
    m.part ({ 1 }, { 1 });
    m.clef (1, 1);
    m.note (1, 1, Ratio (0), Ratio (1, 2), pitch (Letter::C, 4));
    // The second onset gives the analysis row another token; the case with two containers needs
    // tokens[0] and tokens[1].
    m.note (1, 1, Ratio (1, 2), Ratio (1, 2), pitch (Letter::G, 4));

    struct Case
    {
        const char* name;
        // Damages the graph before the save; the returned action repairs it after.
        std::function<std::function<void()> (menc::Music&, std::vector<graph::AnalysisToken*>&, graph::NoteNode*)> damage;
    };
    const Case cases[] = {
        { "a note outside the graph",
          [] (menc::Music&, std::vector<graph::AnalysisToken*>& tokens, graph::NoteNode*) -> std::function<void()>
          {
              // The stray note is linked to nothing, so the only way to it is the reference in
              // noteNodes, which names no node of the graph.
              auto* stray = new graph::NoteNode;
              tokens[0]->noteNodes.add (stray);
              return [stray, token = tokens[0]]
              {
                  // The reference goes before the note is deleted, so the token is not left
                  // pointing at freed memory.
                  token->noteNodes.clear();
                  delete stray;
              };
          } },
        { "markup that is also a node of the graph",
          [] (menc::Music&, std::vector<graph::AnalysisToken*>& tokens, graph::NoteNode* note) -> std::function<void()>
          {
              auto* container = new graph::MarkupTokenContainer;
              tokens[0]->addLink (container, graph::TokenLink, graph::forward);
              container->parentAnalysisToken = tokens[0];
              auto* markup = new graph::MarkupToken;
              markup->notes.add (note);
              container->markupTokens.add (markup);
              container->addLink (markup, graph::TokenLink, graph::forward);
              // Removing the link leaves the container's array as the markup's one owner, so that
              // it is deleted once with the graph.
              return [container, markup] { container->removeLinksTo (markup); };
          } },
        { "markup of two containers",
          [] (menc::Music&, std::vector<graph::AnalysisToken*>& tokens, graph::NoteNode*) -> std::function<void()>
          {
              auto* markup = new graph::MarkupToken;
              graph::MarkupTokenContainer* containers[2];
              for (int i = 0; i < 2; ++i)
              {
                  containers[i] = new graph::MarkupTokenContainer;
                  tokens[std::size_t (i)]->addLink (containers[i], graph::TokenLink, graph::forward);
                  containers[i]->parentAnalysisToken = tokens[std::size_t (i)];
                  containers[i]->markupTokens.add (markup);
              }
              // Emptying the second list leaves the first container as the one owner.
              return [second = containers[1]] { second->markupTokens.clear(); };
          } },
    };
    for (const Case& c : cases)
    {
        // The damage changes the graph, so each case starts from a newly built one.
        menc::Music music (graph::analysisNodeFactory());
        testing::internal::CaptureStdout();
        ASSERT_TRUE (music.walk (m.score, true));
        testing::internal::GetCapturedStdout();
        std::vector<graph::AnalysisToken*> tokens;
        graph::NoteNode* note = nullptr;
        for (graph::Node* node : numbering (music))
        {
            if (auto* token = dynamic_cast<graph::AnalysisToken*> (node))
                tokens.push_back (token);
            if (note == nullptr)
                note = dynamic_cast<graph::NoteNode*> (node);
        }
        ASSERT_GE (tokens.size(), 2u);
        const auto repair = c.damage (music, tokens, note);
        juce::MemoryOutputStream out;
        // Saving the damaged graph has to succeed: the damage is to be found by the load.
        ASSERT_TRUE (writeMusicGraphArchive (out, music)) << c.name;
        // The bytes are already in out, so the repair does not alter what is loaded; it lets the
        // original graph be destroyed normally.
        repair();

        menc::Music loaded (graph::analysisNodeFactory());
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        EXPECT_FALSE (readMusicGraphArchive (in, loaded, nullptr, *fileContext (in))) << c.name;
        EXPECT_TRUE (loaded.isEmpty()) << c.name;
    }
}

// A markup token's notes and coloured notes and a container's markup tokens are held in
// arrays but stored as lists: a sequence whose count is 0, followed by the elements.
TEST (AnalysisGraphArchive, MarkupListsAreStoredWithoutCount)
{
    // An archive is read and written through one root object; this one holds nothing but the
    // container, and its serialize serves both directions.
    struct Root
    {
        graph::MarkupTokenContainer* container = nullptr;
        void serialize (TwoWayArchive& a) { a.bind ("container", container); }
    };

    graph::NoteNode note;
    graph::MarkupTokenContainer container;
    auto* markup = new graph::MarkupToken;
    markup->notes.add (&note);
    markup->colorizedNotes.add (&note);
    container.markupTokens.add (markup);
    Root root { &container };
    bool ok = false;
    const archive_fixtures::Bytes body = archive_fixtures::unpack (archive_fixtures::saveArchive (root, &ok));
    ASSERT_TRUE (ok);

    for (const std::string key : { "markupTokens", "notes", "colorizedNotes" })
    {
        SCOPED_TRACE (key);
        // The zero byte ends the match at the end of the name. The search is case-sensitive, so
        // "notes" does not match inside "colorizedNotes".
        const archive_fixtures::Bytes named = archive_fixtures::cat ({ archive_fixtures::text (key), { 0 } });
        const auto at = std::search (body.begin(), body.end(), named.begin(), named.end());
        ASSERT_NE (at, body.end());
        const auto payload = at + std::ptrdiff_t (named.size()) + 1; // past a one-byte length
        // Checked before the two reads below, which would otherwise run past the buffer if the
        // name stood at its very end.
        ASSERT_LT (payload, body.end());
        EXPECT_EQ (*payload, 0); // the count
        EXPECT_EQ (*(payload - 1), 7); // count, then one element: its length and a reference
    }

    // Loaded back, every list keeps its one element.
    juce::MemoryOutputStream out;
    {
        // The inner scope ends the archive before the bytes of out are read.
        TwoWayArchive archive (out);
        ASSERT_TRUE (archive.writeToStream (root));
    }
    Root loaded;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    {
        // Unlike the single read call above, the archive here spans several statements, so its
        // context needs a named owner that is destroyed after it.
        auto archiveContext = fileContext (in);
    TwoWayArchive archive (in, nullptr, *archiveContext);
        ASSERT_TRUE (archive.readFromStream (loaded));
    }
    ASSERT_NE (loaded.container, nullptr);
    // No graph owns what was loaded, so the test takes the container, and with it the markup
    // token.
    std::unique_ptr<graph::MarkupTokenContainer> owned (loaded.container);
    ASSERT_EQ (owned->markupTokens.size(), 1);
    const graph::MarkupToken* copy = owned->markupTokens[0];
    ASSERT_EQ (copy->notes.size(), 1);
    ASSERT_EQ (copy->colorizedNotes.size(), 1);
    // Two references to one note have to load as one object, not as two copies.
    EXPECT_EQ (copy->notes[0], copy->colorizedNotes[0]);
    // The markup refers to its notes without owning them, so the note needs an owner too, and just
    // one although two lists name it.
    std::unique_ptr<graph::Node> loadedNote (copy->notes[0]);
}
