// A real score far larger than an exercise (a four-part chorale of 3,125 measures, 100,000
// notes in 10 MB) imports as the import dialog imports it, within what its own file may cost,
// and its graph is beamed and engraved.

#include "MusicXmlFixtures.h"
#include "support/HostileSmallFiles.h"
#include "support/LargeMusicXml.h"

#include "engraving/EngravingContext.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "musicxml/MusicXmlImport.h"

#include <memory>

using namespace menc;

namespace
{
int pitchedNotesOf (const Score& score)
{
    int notes = 0;
    for (const auto* voice : score.voices())
        if (voice != nullptr)
            for (int i = 0; i < voice->itemCount(); ++i)
                if (const auto* note = dynamic_cast<const NoteData*> (voice->itemAt (i)); note != nullptr && ! note->pitch().isRest())
                    ++notes;
    return notes;
}

// The chords of the graph whose primary beam begins, continues or ends there.
struct BeamCount
{
    int chords = 0, beamed = 0;
};

BeamCount beamsOf (const Music& music)
{
    BeamCount count;
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    music.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    for (graph::Node* node : nodes)
        if (const auto* chord = graph::nodeAs<graph::ChordToken> (node))
        {
            ++count.chords;
            count.beamed += chord->beams.size() > 0 ? 1 : 0;
        }
    return count;
}
// The bytes imported from a file of the given extension, as the import dialog imports it,
// under an open context of the file's size.
std::unique_ptr<Score> importFile (const void* data, std::size_t size, const char* extension, MusicXmlDocument& document,
                                   std::unique_ptr<prim::OpenContext>& open)
{
    const juce::File file = juce::File::createTempFile (extension);
    if (! file.replaceWithData (data, size))
        return nullptr;
    open = std::make_unique<prim::OpenContext> (file.getFileName().toStdString(), std::uint64_t (file.getSize()));
    auto score = importMusicXml (document, file, *open);
    file.deleteFile();
    return score;
}
} // namespace

TEST (LargeScoreImport, AChoraleOf100000NotesImportsAndEngraves)
{
    const int measures = 3125;
    const std::string text = hostilefiles::eighthsChorale (measures);
    MusicXmlDocument document;
    std::unique_ptr<prim::OpenContext> open;
    auto score = importFile (text.data(), text.size(), ".musicxml", document, open);
    ASSERT_NE (score, nullptr) << mxltest::messagesText (document);
    EXPECT_FALSE (open->wasRefused()) << open->getProblem();
    EXPECT_EQ (pitchedNotesOf (*score), 100000);
    EXPECT_EQ (score->parts.size(), 4u);

    auto music = std::make_unique<Music> (graph::analysisNodeFactory());
    testing::internal::CaptureStdout();
    const bool walked = music->walk (*score, true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE (walked);
    music->assignBeams (3, true);
    // Every eighth is beamed, in groups of the beat.
    const auto beams = beamsOf (*music);
    EXPECT_EQ (beams.chords, 100000);
    EXPECT_EQ (beams.beamed, 100000);

    modern::EngravingContext context;
    ASSERT_TRUE (context.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)));
    modern::Piece piece (music.release(), modern::House(), &context);
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    piece.engraveAll = true;
    piece.layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
    EXPECT_GT (systems.size(), std::size_t (measures / 8)) << "a system holds a few measures";
}

// Zipped, a four-part chorale of 800 measures of eighths (25,600 notes, 2.7 MB of text)
// imports from its .mxl, a file of less than a fiftieth of its text: the tree the text makes
// is charged to the small file, within what any file may take.
TEST (LargeScoreImport, AZippedChoraleOf25600NotesImports)
{
    const std::string text = hostilefiles::eighthsChorale (800);
    const auto zipped = hostilefiles::mxlOf (text);
    MusicXmlDocument document;
    std::unique_ptr<prim::OpenContext> open;
    auto score = importFile (zipped.data(), zipped.size(), ".mxl", document, open);
    ASSERT_NE (score, nullptr) << mxltest::messagesText (document);
    EXPECT_FALSE (open->wasRefused()) << open->getProblem();
    EXPECT_EQ (pitchedNotesOf (*score), 25600);
    EXPECT_LT (zipped.size(), text.size() / 50) << "far smaller than its text";
    EXPECT_GT (open->getSpent (prim::OpenContext::Cost::treeMemory), std::uint64_t (text.size()));
}
