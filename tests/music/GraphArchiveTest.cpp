#include "music/Music.h"
#include "support/FileContext.h"

#include "music/ArchiveFixtures.h"
#include "music/archive/ArchiveBodyCompressor.h"
#include "music/GraphFixtures.h"
#include "music/ScoreFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>

using namespace scoretest;
using archive_fixtures::Bytes;

namespace
{
const graphtest::FakeAnalysisNodes& fakeNodes()
{
    static const graphtest::FakeAnalysisNodes nodes;
    return nodes;
}

// Builds score into music, leaving out what the walk prints; false when the walk fails.
bool walkQuietly (menc::Music& music, const menc::Score& score)
{
    testing::internal::CaptureStdout();
    const bool built = music.walk (score, true);
    testing::internal::GetCapturedStdout();
    return built;
}

Bytes save (menc::Music& music)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (writeMusicGraphArchive (out, music));
    auto* p = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

bool load (const Bytes& bytes, menc::Music& music)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    return readMusicGraphArchive (in, music, nullptr, *fileContext (in));
}

// Reads back what a saved graph holds under each key of the graph's table.
struct FieldProbe
{
    int nodes = 0;
    int customData = 0;
    std::int32_t topIndex = -99;
    std::int32_t linksSize = -99;
    int linkLabels = 0;
    std::vector<std::int32_t> linkIds;

    void serialize (TwoWayArchive& archive)
    {
        std::vector<graph::Node*> loaded;
        const auto classes = graph::musicNodeClasses (fakeNodes());
        auto binding = polymorphicPointers (loaded, classes);
        archive.bind ("Nodes", binding);
        nodes = int (loaded.size());
        for (graph::Node* node : loaded)
            delete node;
        juce::String text;
        while (archive.load ("CustomData", text))
            ++customData;
        archive.load ("TopIndex", topIndex);
        archive.load ("LinksSize", linksSize);
        std::int32_t value = 0;
        while (archive.load ("LinkLabel", value))
            ++linkLabels;
        while (archive.load ("LinkID", value))
            linkIds.push_back (value);
    }
};

// One line per node of the numbering from top: kind, text, and each entry of its link list
// as label and the numbers of both ends. Two graphs with equal descriptions have the same
// nodes with the same link lists in the same order.
std::vector<std::string> describe (const graph::Graph& g)
{
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    std::unordered_map<const graph::Node*, int> number;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        number[nodes[i]] = int (i);
    std::vector<std::string> lines;
    for (const graph::Node* node : nodes)
    {
        std::string line = std::to_string (node->kind) + " '" + node->text.toStdString() + "' index " + std::to_string (node->index);
        for (const graph::Link* l : node->links)
            line += " " + std::to_string (l->label) + ":" + std::to_string (number[l->from]) + ">"
                    + std::to_string (number[l->to]) + "#" + std::to_string (l->index);
        if (auto* chord = dynamic_cast<const graph::ChordToken*> (node))
        {
            line += " chord " + chord->duration.toString() + " " + chord->beat.toString() + " "
                    + chord->instantDuration.toString() + " v" + std::to_string (chord->cachedVoiceId) + " s"
                    + std::to_string (chord->staffIndexId) + " m" + std::to_string (chord->measure) + " t"
                    + std::to_string (chord->tupletNum1) + "," + std::to_string (chord->tupletNum2a) + ","
                    + std::to_string (chord->tupletNum2) + (chord->startTuplet ? " start" : "") + (chord->endTuplet ? " end" : "");
            for (BeamCode b : chord->beams)
                line += " b" + std::to_string (b);
        }
        if (auto* note = dynamic_cast<const graph::NoteNode*> (node))
            line += " note " + std::to_string (note->pitch.raw()) + " r" + std::to_string (note->restPosition)
                    + (note->locked ? " locked" : "");
        if (auto* mark = dynamic_cast<const graph::ArticulationMarking*> (node))
            line += " mark " + std::to_string (mark->mark);
        if (auto* mark = dynamic_cast<const graph::MarkFloat*> (node))
            line += " float " + std::to_string (mark->mark);
        for (const auto& [key, value] : dynamic_cast<const graph::MusicNode&> (*node).properties)
            line += " " + key.toStdString() + "=" + value.toStdString();
        lines.push_back (line);
    }
    return lines;
}

menc::Score sampleScore()
{
    menc::Score score = chorale (2);
    score.beamStyle = 3;
    score.info.title = "Chorale";
    auto& first = *static_cast<menc::NoteData*> (score.parts[0]->voices[0]->itemAt (3));
    first.marks = { 774, 264 };
    return score;
}

// Writes a graph's fields as a save does, with the node list, link table and link lists
// open to damage.
struct GraphWriter
{
    struct StoredLink
    {
        std::int32_t label, from, to;
    };

    menc::ScoreInfo info;
    std::int32_t beamStyle = 1;
    std::vector<graph::Node*> nodes;
    std::vector<StoredLink> links;
    std::vector<std::vector<std::int32_t>> linkIds;
    std::int32_t topIndex = 0;
    std::int32_t linksSize = 0;

    explicit GraphWriter (const menc::Music& music) : info (music.scoreInfo), beamStyle (music.beamStyle)
    {
        std::vector<graph::Link*> all;
        music.collectNodesAndLinks (nodes, all, nullptr, 0, -1);
        std::unordered_map<const graph::Node*, std::int32_t> nodeNumber;
        std::unordered_map<const graph::Link*, std::int32_t> linkNumber;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodeNumber[nodes[i]] = std::int32_t (i);
        for (std::size_t j = 0; j < all.size(); ++j)
        {
            linkNumber[all[j]] = std::int32_t (j);
            links.push_back ({ all[j]->label, nodeNumber[all[j]->from], nodeNumber[all[j]->to] });
        }
        for (const graph::Node* node : nodes)
        {
            linkIds.emplace_back();
            for (const graph::Link* l : node->links)
                linkIds.back().push_back (linkNumber[l]);
        }
        linksSize = std::int32_t (links.size());
    }

    void serialize (TwoWayArchive& archive)
    {
        archive.bind ("scoreInfo", info);
        archive.bind ("beamStyle", beamStyle);
        const auto classes = graph::musicNodeClasses (fakeNodes());
        auto binding = polymorphicPointers (nodes, classes);
        archive.bind ("Nodes", binding);
        for (graph::Node* node : nodes)
        {
            juce::String text = node != nullptr ? node->text : juce::String();
            archive.bind ("CustomData", text);
        }
        archive.bind ("TopIndex", topIndex);
        archive.bind ("LinksSize", linksSize);
        for (StoredLink& l : links)
        {
            archive.bind ("LinkLabel", l.label);
            archive.bind ("LinkIndex1", l.from);
            archive.bind ("LinkIndex2", l.to);
        }
        for (auto& ids : linkIds)
            for (std::int32_t& id : ids)
                archive.bind ("LinkID", id);
    }
};
} // namespace

TEST (GraphArchive, OneIslandSavesOneNodeAndNoLinks)
{
    menc::Music music (fakeNodes());
    music.makeIslandGrid (1, 1);
    music.getTop()->text = "only";
    const Bytes bytes = save (music);

    FieldProbe probe;
    ASSERT_TRUE (archive_fixtures::loadArchive (bytes, probe));
    EXPECT_EQ (probe.nodes, 1);
    EXPECT_EQ (probe.customData, 1);
    EXPECT_EQ (probe.topIndex, 0);
    EXPECT_EQ (probe.linksSize, 0);
    EXPECT_EQ (probe.linkLabels, 0);
    EXPECT_TRUE (probe.linkIds.empty());

    menc::Music loaded (fakeNodes());
    ASSERT_TRUE (load (bytes, loaded));
    ASSERT_NE (loaded.getTop(), nullptr);
    EXPECT_EQ (loaded.getTop()->kind, graph::NodeKind::Island);
    EXPECT_EQ (loaded.getTop()->text, "only");
}

TEST (GraphArchive, SelfLinkIsOneLinkWithTwoListEntries)
{
    menc::Music music (fakeNodes());
    music.makeIslandGrid (1, 2);
    graph::Node* top = music.getTop();
    top->addLink (top, graph::PropertyLink, graph::forward);
    const Bytes bytes = save (music);

    FieldProbe probe;
    ASSERT_TRUE (archive_fixtures::loadArchive (bytes, probe));
    EXPECT_EQ (probe.linksSize, 2);
    EXPECT_EQ (probe.linkLabels, 2);
    // Node 0 (top) lists the PartWise link and the self link twice; node 1 the PartWise link.
    EXPECT_EQ (std::count (probe.linkIds.begin(), probe.linkIds.end(), probe.linkIds[1]), 2);
    EXPECT_EQ (probe.linkIds.size(), 4u);

    menc::Music loaded (fakeNodes());
    ASSERT_TRUE (load (bytes, loaded));
    EXPECT_EQ (describe (loaded), describe (music));
}

// Only what top reaches is stored, and no number of the save is left behind on either side.
TEST (GraphArchive, UnreachableNodesStayOutAndNumbersAreReset)
{
    menc::Music music (fakeNodes());
    music.makeIslandGrid (2, 2);
    // A pair of nodes linked to each other but not to the grid.
    graph::Island stray;
    graph::ChordToken strayToken;
    stray.addLink (&strayToken, graph::TokenLink, graph::forward);
    const Bytes bytes = save (music);

    FieldProbe probe;
    ASSERT_TRUE (archive_fixtures::loadArchive (bytes, probe));
    EXPECT_EQ (probe.nodes, 4);
    EXPECT_EQ (probe.customData, 4);
    EXPECT_EQ (probe.topIndex, 0);
    EXPECT_EQ (probe.linksSize, 4);
    EXPECT_EQ (probe.linkIds.size(), 8u);

    const auto allReset = [] (const graph::Graph& g)
    {
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        for (const graph::Node* node : nodes)
        {
            if (node->index != -1)
                return false;
            for (const graph::Link* link : node->links)
                if (link->index != -1)
                    return false;
        }
        return ! nodes.empty();
    };
    EXPECT_TRUE (allReset (music));
    EXPECT_EQ (stray.index, -1);
    EXPECT_EQ (stray.links.first()->index, -1);

    menc::Music loaded (fakeNodes());
    ASSERT_TRUE (load (bytes, loaded));
    EXPECT_TRUE (allReset (loaded));
    EXPECT_EQ (describe (loaded), describe (music));
}

TEST (GraphArchive, SaveAndLoadKeepEveryNodeFieldAndLinkOrder)
{
    const menc::Score score = sampleScore();
    menc::Music music (fakeNodes());
    ASSERT_TRUE (walkQuietly (music, score));
    music.assignBeams (music.beamStyle, true);
    // Reorder one list, so that link order is not merely creation order.
    graph::Node* top = music.getTop();
    top->links.add (top->links.first());
    top->links.remove (0);
    top->text = "top";
    dynamic_cast<graph::MusicNode&> (*top).property ("staffName") = "Soprano";

    const Bytes bytes = save (music);
    menc::Music loaded (fakeNodes());
    ASSERT_TRUE (load (bytes, loaded));
    const auto before = describe (music), after = describe (loaded);
    EXPECT_EQ (after, before);
    EXPECT_GT (before.size(), 100u);
    EXPECT_EQ (loaded.scoreInfo.title, "Chorale");
    EXPECT_EQ (loaded.beamStyle, 3);
    EXPECT_EQ (loaded.stemDirectionByVoiceIndex, music.stemDirectionByVoiceIndex);
    EXPECT_EQ (loaded.orderedVoicesPerStaff, music.orderedVoicesPerStaff);
    // Saving again gives the same bytes.
    EXPECT_EQ (save (loaded), bytes);
}

// The save writes the graph's table from one walk and in rows: its bytes are those of the
// plain save, field after field from collectNodesAndLinks, of graphs whose lists hold a self
// link, links in an order other than creation, nodes that top does not reach, and chorales.
TEST (GraphArchive, SavedGraphHasTheBytesOfAFieldByFieldSave)
{
    struct FieldByField : GraphWriter
    {
        using GraphWriter::GraphWriter;
        std::vector<std::int32_t> stems;
        std::vector<std::vector<std::int32_t>> ordered;

        void serialize (TwoWayArchive& archive)
        {
            GraphWriter::serialize (archive);
            archive.bind ("stemDirectionByVoiceIndex", stems);
            archive.bind ("orderedVoicesPerStaff", ordered);
        }
    };

    const auto expectFieldByField = [] (menc::Music& music, const std::string& what)
    {
        FieldByField plain (music);
        plain.stems.assign (music.stemDirectionByVoiceIndex.begin(), music.stemDirectionByVoiceIndex.end());
        for (const auto& voices : music.orderedVoicesPerStaff)
            plain.ordered.emplace_back (voices.begin(), voices.end());
        bool ok = false;
        const Bytes expected = archive_fixtures::saveArchive (plain, &ok);
        ASSERT_TRUE (ok) << what;
        const Bytes saved = archive_fixtures::unpack (save (music)), plainBody = archive_fixtures::unpack (expected);
        const auto differ = std::mismatch (saved.begin(), saved.end(), plainBody.begin(), plainBody.end());
        EXPECT_TRUE (saved == plainBody) << what << ": bodies of " << saved.size() << " and " << plainBody.size()
                                         << " bytes, first difference at " << (differ.first - saved.begin());
    };

    {
        menc::Music music (fakeNodes());
        music.makeIslandGrid (2, 3);
        graph::Node* top = music.getTop();
        top->addLink (top, graph::PropertyLink, graph::forward);
        top->links.add (top->links.first());
        top->links.remove (0);
        top->text = "top";
        graph::Island stray;
        graph::ChordToken strayToken;
        stray.addLink (&strayToken, graph::TokenLink, graph::forward);
        expectFieldByField (music, "grid");
    }

    struct Case
    {
        int measures;
        bool triplets;
        std::int32_t beamStyle;
    };
    for (const Case c : { Case { 1, false, 1 }, Case { 3, true, 2 }, Case { 12, false, 3 }, Case { 25, true, 3 } })
    {
        menc::Score score = chorale (c.measures, c.triplets);
        score.beamStyle = c.beamStyle;
        menc::Music music (fakeNodes());
        ASSERT_TRUE (walkQuietly (music, score));
        music.assignBeams (music.beamStyle, true);
        expectFieldByField (music, std::to_string (c.measures) + " measures");
    }
}

// The bytes of saved chorales, from one plain deflate run (2 measures) to bodies of several
// blocks with a large entry (40 measures): the stored form of a score does not change.
TEST (GraphArchive, SavedChoralesKeepTheirBytes)
{
    struct Case
    {
        int measures;
        bool triplets;
        std::int32_t beamStyle;
        std::size_t size;
        const char* md5;
    };
    const Case cases[] = {
        { 2, false, 3, 5269, "29633d9e12eaaa53dab7d80f07c4e9e2" },
        { 2, true, 1, 6544, "71f11284191380b77755879409aa2ce8" },
        { 20, false, 3, 40731, "5cb54b8cd64c214aae453375a1530fd5" },
        { 40, true, 2, 97835, "780f80c674c9df916e09b1c891aa8156" },
    };
    for (const Case& c : cases)
    {
        menc::Score score = chorale (c.measures, c.triplets);
        score.beamStyle = c.beamStyle;
        score.info.title = "Chorale";
        menc::Music music (fakeNodes());
        ASSERT_TRUE (walkQuietly (music, score));
        music.assignBeams (music.beamStyle, true);
        const Bytes bytes = save (music);
        EXPECT_EQ (bytes.size(), c.size) << c.measures << " measures";
        EXPECT_EQ (juce::MD5 (bytes.data(), bytes.size()).toHexString().toStdString(), c.md5) << c.measures << " measures";
    }
}

// The link table and the lists, most of a graph's bytes, are compressed while the nodes are
// saved; the archive is the same as one compressed from the whole body afterwards.
TEST (GraphArchive, TheLinkTableIsCompressedWhileTheNodesAreSaved)
{
    menc::Score score = chorale (40, true);
    menc::Music music (fakeNodes());
    ASSERT_TRUE (walkQuietly (music, score));
    music.assignBeams (music.beamStyle, true);

    const size_t confirmedBefore = archive_body_compressor::confirmedAheadBlocks();
    const Bytes bytes = save (music);
    if (archive_body_compressor::threadCount() > 1)
    {
        EXPECT_GT (archive_body_compressor::confirmedAheadBlocks() - confirmedBefore, size_t (3));
    }

    const std::vector<std::uint8_t> body = archive_fixtures::writtenBody (music);
    ASSERT_GT (body.size(), size_t (512) << 10);
    juce::MemoryOutputStream sealed;
    ASSERT_TRUE (TwoWayArchive::sealBody (body, sealed));
    auto* p = static_cast<const std::uint8_t*> (sealed.getData());
    EXPECT_EQ (Bytes (p, p + sealed.getDataSize()), bytes);
}

TEST (GraphArchive, DamagedGraphsFailToLoadAndLeaveTheGraphEmpty)
{
    const menc::Score score = sampleScore();
    menc::Music music (fakeNodes());
    ASSERT_TRUE (walkQuietly (music, score));

    graph::Island stray, strayPartner;
    struct Case
    {
        const char* name;
        std::function<void (GraphWriter&)> damage;
    };
    const Case cases[] = {
        { "top outside the nodes", [] (GraphWriter& w) { w.topIndex = std::int32_t (w.nodes.size()); } },
        { "negative link start", [] (GraphWriter& w) { w.links[0].from = -1; } },
        { "link end outside the nodes", [] (GraphWriter& w) { w.links.back().to = std::int32_t (w.nodes.size()); } },
        { "link list names a foreign link",
          [] (GraphWriter& w) { w.linkIds[0][0] = w.linkIds.back().back() == w.linkIds[0][0] ? 1 : w.linkIds.back().back(); } },
        { "link list names a link outside the table", [] (GraphWriter& w) { w.linkIds[2][0] = w.linksSize; } },
        { "an entry too many", [] (GraphWriter& w) { w.linkIds.back().push_back (0); } },
        { "an entry missing", [] (GraphWriter& w) { w.linkIds.back().pop_back(); } },
        { "more links than stored", [] (GraphWriter& w) { w.linksSize = 0x7fffffff; } },
        { "a null node", [] (GraphWriter& w) { w.nodes.insert (w.nodes.begin() + 3, nullptr); w.linkIds.insert (w.linkIds.begin() + 3, {}); } },
        // Far enough into the table that the load asks for it ahead of its visit.
        { "a null node past the first eight",
          [] (GraphWriter& w) { w.nodes.insert (w.nodes.begin() + 11, nullptr); w.linkIds.insert (w.linkIds.begin() + 11, {}); } },
        { "a repeated node", [] (GraphWriter& w) { w.nodes.push_back (w.nodes[1]); w.linkIds.emplace_back(); } },
        { "a node top does not reach", [&stray] (GraphWriter& w) { w.nodes.push_back (&stray); w.linkIds.emplace_back(); } },
        // Linked to each other, so every node has the links its list names, but top reaches
        // neither.
        { "two linked nodes top does not reach",
          [&stray, &strayPartner] (GraphWriter& w)
          {
              const auto first = std::int32_t (w.nodes.size());
              w.nodes.push_back (&stray);
              w.nodes.push_back (&strayPartner);
              w.links.push_back ({ graph::PartWiseLink, first, first + 1 });
              w.linkIds.push_back ({ w.linksSize });
              w.linkIds.push_back ({ w.linksSize });
              ++w.linksSize;
          } },
    };
    for (const Case& c : cases)
    {
        GraphWriter writer (music);
        c.damage (writer);
        const Bytes bytes = archive_fixtures::saveArchive (writer);
        menc::Music loaded (fakeNodes());
        EXPECT_FALSE (load (bytes, loaded)) << c.name;
        EXPECT_TRUE (loaded.isEmpty()) << c.name;
    }

    // The writer itself saves a graph that loads.
    GraphWriter intact (music);
    menc::Music loaded (fakeNodes());
    EXPECT_TRUE (load (archive_fixtures::saveArchive (intact), loaded));
    EXPECT_EQ (describe (loaded), describe (music));
}

TEST (GraphArchive, NotAnArchive)
{
    const Bytes junk { 'V', 'S', 't', '2', 1, 2, 3 };
    menc::Music loaded (fakeNodes());
    EXPECT_FALSE (load (junk, loaded));
    EXPECT_TRUE (loaded.isEmpty());
}

// The object table of a saved score: the graph, its score information, then for each element
// of "Nodes" its class reference followed (the first time) by the node and what it refers
// to; a chord token's three Ratio entries come right after it.
TEST (GraphArchive, ObjectNumberingOfASavedScore)
{
    const menc::Score score = sampleScore();
    menc::Music music (fakeNodes());
    ASSERT_TRUE (walkQuietly (music, score));
    const Bytes body = archive_fixtures::unpack (save (music));

    // Every entry of the object table as (key, payload) pairs.
    using Fields = std::vector<std::pair<std::string, Bytes>>;
    std::vector<Fields> entries;
    const std::uint8_t* cursor = body.data();
    const std::uint8_t* const end = body.data() + body.size();
    std::uint32_t tableSize = 0;
    ASSERT_TRUE (readVarint (cursor, end, tableSize));
    const std::uint8_t* const tableEnd = cursor + tableSize;
    while (cursor < tableEnd)
    {
        std::uint32_t length = 0;
        ASSERT_TRUE (readVarint (cursor, tableEnd, length));
        ArchiveSliceList list;
        ASSERT_TRUE (TwoWayArchive::parseRecords (list, cursor, length));
        Fields fields;
        for (const ArchiveSlice* f = list.first(); f != nullptr; f = f->next)
            fields.emplace_back (std::string (f->name), Bytes (f->data, f->data + f->length));
        entries.push_back (fields);
        cursor += length;
    }
    ASSERT_GT (entries.size(), 4u);

    const auto reference = [] (std::uint32_t index) { return archive_fixtures::ref (index); };
    const auto referenceOf = [&] (const Fields& fields, const std::string& key) -> Bytes
    {
        for (const auto& [k, payload] : fields)
            if (k == key)
                return payload;
        return {};
    };

    EXPECT_EQ (referenceOf (entries[0], "scoreInfo"), reference (1));
    EXPECT_EQ (referenceOf (entries[1], "title"), archive_fixtures::text ("Chorale"));
    ASSERT_EQ (entries[2].size(), 2u);
    EXPECT_EQ (entries[2][0], (std::pair<std::string, Bytes> { "", archive_fixtures::text ("Island") }));
    EXPECT_EQ (entries[2][1], (std::pair<std::string, Bytes> { "", reference (3) }));
    EXPECT_FALSE (referenceOf (entries[3], "Properties").empty()); // the top island

    int chords = 0;
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
    {
        if (entries[i].size() != 2 || entries[i][0].second != archive_fixtures::text ("ChordToken"))
            continue;
        const Bytes node = entries[i][1].second;
        if (node != reference (std::uint32_t (i + 1)))
            continue; // met before: only the class reference is new
        ++chords;
        const Fields& chord = entries[i + 1];
        EXPECT_EQ (referenceOf (chord, "Duration"), reference (std::uint32_t (i + 2))) << i;
        EXPECT_EQ (referenceOf (chord, "Beat"), reference (std::uint32_t (i + 3))) << i;
        EXPECT_EQ (referenceOf (chord, "InstantDuration"), reference (std::uint32_t (i + 4))) << i;
    }
    EXPECT_GT (chords, 3);
}

// Graphs built, loaded, freed and loaded again in every order, with other graphs alive
// meanwhile: each load gives the graph that was saved, node for node and byte for byte,
// whatever memory the graphs before it left behind, and loading the same score again and
// again takes no more memory than the first load.
TEST (GraphArchive, RepeatedLoadsAndFreesGiveTheSameGraph)
{
    struct Case
    {
        int measures;
        bool triplets;
        std::int32_t beamStyle;
    };
    const Case cases[] = { { 1, false, 1 }, { 6, true, 2 }, { 20, false, 3 }, { 30, true, 3 } };
    std::vector<Bytes> saved;
    std::vector<std::vector<std::string>> described;
    for (const Case& c : cases)
    {
        menc::Score score = chorale (c.measures, c.triplets);
        score.beamStyle = c.beamStyle;
        menc::Music music (fakeNodes());
        ASSERT_TRUE (walkQuietly (music, score));
        music.assignBeams (music.beamStyle, true);
        saved.push_back (save (music));
        described.push_back (describe (music));
    }

    const auto expectLoads = [&] (std::size_t i, menc::Music& into, const std::string& when)
    {
        ASSERT_TRUE (load (saved[i], into)) << when;
        EXPECT_EQ (describe (into), described[i]) << when;
        EXPECT_EQ (save (into), saved[i]) << when;
    };

    // Each score loaded into a fresh graph, in turn and then in reverse, while the graph of
    // the score before it is still alive.
    {
        std::unique_ptr<menc::Music> previous;
        for (std::size_t round = 0; round < 2; ++round)
            for (std::size_t k = 0; k < saved.size(); ++k)
            {
                const std::size_t i = round == 0 ? k : saved.size() - 1 - k;
                auto music = std::make_unique<menc::Music> (fakeNodes());
                expectLoads (i, *music, "fresh graph, case " + std::to_string (i));
                previous = std::move (music);
            }
    }
    // One graph loaded over and over: every load first frees what the one before made.
    {
        menc::Music music (fakeNodes());
        for (std::size_t i : { 3, 0, 2, 2, 1, 3, 3 })
            expectLoads (i, music, "reused graph, case " + std::to_string (i));
        music.clear();
        EXPECT_TRUE (music.isEmpty());
        expectLoads (1, music, "cleared graph");
    }
    // A built graph freed between loads, so that the next load gets blocks freed out of
    // their walk order.
    {
        menc::Music music (fakeNodes());
        expectLoads (2, music, "before a build");
        {
            menc::Music built (fakeNodes());
            ASSERT_TRUE (walkQuietly (built, chorale (12, true)));
        }
        expectLoads (3, music, "after a build");
    }

    // Loading the largest score again and again settles on the memory of the first loads.
    const auto loadAndFree = [&]
    {
        menc::Music music (fakeNodes());
        ASSERT_TRUE (load (saved[3], music));
    };
    loadAndFree();
    loadAndFree();
    const std::size_t settled = small_block_pool::reservedBytes();
    for (int round = 0; round < 4; ++round)
        loadAndFree();
    EXPECT_EQ (small_block_pool::reservedBytes(), settled);
}
