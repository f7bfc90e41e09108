// Small MusicXML files that describe far more than a score holds: each is built here, imported
// as the dialog and the tools import it, and refused with a message (or read, for the ones
// within bounds). What they cost is measured by BM_HostileSmallFiles (bench_musicxml).

#include "MusicXmlFixtures.h"
#include "support/FileContext.h"
#include "support/HostileMusicXml.h"
#include "support/HostileSmallFiles.h"
#include "support/HostileTempoMarks.h"
#include "support/CpuGrowth.h"

#include "music/ScoreWalker.h"
#include "musicxml/MusicXmlImport.h"

#include <algorithm>
#include <cstring>

using namespace menc;

namespace
{
struct ImportOutcome
{
    bool imported = false;
    juce::String messages;
};

ImportOutcome importBytes (const hostilefiles::Bytes& bytes, const char* extension)
{
    const juce::File file = juce::File::createTempFile (extension);
    file.replaceWithData (bytes.data(), bytes.size());
    MusicXmlDocument document;
    const auto score = importMusicXml (document, file, *fileContext (std::uint64_t (file.getSize())));
    file.deleteFile();
    return { score != nullptr, document.getMessages().joinIntoString ("\n") };
}

// The bytes imported as an ".mxl" file under the given open context.
std::unique_ptr<Score> importMxl (MusicXmlDocument& document, const hostilefiles::Bytes& bytes, prim::OpenContext& open)
{
    const juce::File file = juce::File::createTempFile (".mxl");
    file.replaceWithData (bytes.data(), bytes.size());
    auto score = importMusicXml (document, file, open);
    file.deleteFile();
    return score;
}

hostilefiles::Bytes textBytes (const std::string& text) { return hostilefiles::Bytes (text.begin(), text.end()); }

std::string repeated (const std::string& text, int times)
{
    std::string out;
    out.reserve (text.size() * std::size_t (times));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}
} // namespace

TEST (HostileSmallFiles, MusicXmlIsRefusedWithAMessageOrRead)
{
    using namespace hostilefiles;
    const char* const treeRefused = "Error: XML validation: the XML tree of the document needs ";
    struct Row
    {
        const char* name;
        std::function<Bytes()> make;
        const char* extension;
        const char* message; // null: the score imports
    };
    const Row rows[] = {
        { "192,000 clefs in one measure", [] { return mxlOf (misalignedClefScore (2, 192000)); }, ".mxl",
          "elements in one measure" },
        // No count of elements bounds a score: these are read, and their runs do not line up.
        { "96,000 clefs in 24 measures", [] { return mxlOf (misalignedClefScore (25, 4000)); }, ".mxl",
          "do not line up in measure 2" },
        { "clef runs that do not line up, 36,000 in 24 measures", [] { return mxlOf (misalignedClefScore (25, 1500)); },
          ".mxl", "do not line up in measure 2" },
        { "1.2 M rests", [] { return restScoreMxl (1200, 1000); }, ".mxl", "16 MB a score may have" },
        { "40,000 rests", [] { return restScoreMxl (40, 1000); }, ".mxl", nullptr },
        { "23,000 rests in one measure", [] { return textBytes (restScore (1, 23000)); }, ".musicxml",
          "notes in one measure of a part" },
        { "four members of 63 MiB", [] { return mxlOfInflatingMembers (4, 63); }, ".mxl",
          "Failed to restore the compressed MusicXML archive.\nError: MusicXML archive: the archive's member \"part4.xml\" "
          "claims 66060288 bytes, more than the 16 MB a score may have." },
        { "a member declaring 1 KiB that inflates to 60 MiB",
          []
          {
              return zipOf ({ { "META-INF/container.xml", deflatedText (containerNaming ("s.xml")) },
                              { "s.xml", deflatedRun ({}, std::uint64_t (60) << 20, ' '), 1024 } });
          },
          ".mxl", "Failed to restore the compressed MusicXML archive." },
        { "a container naming a member the archive lacks",
          []
          {
              return zipOf ({ { "META-INF/container.xml", deflatedText (containerNaming ("missing.xml")) },
                              { "notes.txt", deflatedText ("no score here") } });
          },
          ".mxl",
          "Error: MusicXML archive: its container names the member \"missing.xml\", which the archive does not hold." },
        // Without a container every member is inflated in turn: all of them together are charged
        // to the file's open context, which refuses the member that would take it past its
        // allowance (96 MiB and a little more for a file of 120 KB).
        { "eight members of 15 MiB without a container",
          []
          {
              std::vector<ZipMember> members;
              for (int i = 1; i <= 8; ++i)
                  members.push_back ({ "m" + std::to_string (i) + ".xml", deflatedRun ({}, std::uint64_t (15) << 20, ' ') });
              return zipOf (members);
          },
          ".mxl", "claiming 15728640 bytes, needs 15,728,640 inflated bytes, more than the " },
        // Every part's clefs, keys, meters, tempi and barlines go into each of its 64 voices:
        // the copies and the rests that keep the voices in step, counted for all parts, are
        // charged to the file before any is made (63 x 499 copies and 63 x 99 rests a part).
        { "64 parts of 64 voices, each measure a key, meter, clef, tempo and barline",
          [] { return mxlOf (manyVoicesScore (64, 64, 100)); }, ".mxl",
          "Error: MusicXML: giving the voices of the score's 64 parts their clefs, keys, meters, tempi and barlines, "
          "and the rests that keep the voices in step, needs 2,411,136 objects, more than the " },
        { "16,000 entries naming one member of 1 MiB", [] { return mxlOfOneMemberNamedTimes(); }, ".mxl",
          "Error: Failed to restore the compressed MusicXML archive.\nError: MusicXML archive: the archive's members "
          "\"m0.xml\" and \"m1.xml\" share their bytes (from byte 0 of the file), which no zip archive does." },
        { "two entries, the second inside the first's bytes",
          []
          {
              Bytes bytes = zipOf ({ { "a.xml", deflatedText (std::string (4000, 'a')) }, { "b.xml", deflatedText ("b") } });
              // The second central entry points one byte past the first's local header.
              const Bytes central { 0x50, 0x4b, 0x01, 0x02 };
              const auto second = std::find_end (bytes.begin(), bytes.end(), central.begin(), central.end());
              const std::size_t at = std::size_t (second - bytes.begin()) + 42;
              bytes[at] = 31;
              bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
              return bytes;
          },
          ".mxl", "the archive's members \"a.xml\" and \"b.xml\" share their bytes (from byte 31 of the file)" },
        { "an archive of no score", [] { return zipOf ({ { "notes.txt", deflatedText ("no score") } }); }, ".mxl",
          "Error: MusicXML archive: its one member holds no MusicXML score." },
        // Nodes that are no elements: the memory the parser holds for every comment, instruction
        // and text it makes is charged as the tree grows, and the file's allowance of tree
        // memory refuses the node that takes the tree past it.
        { "16 MB of empty comments before the part list", [] { return paddedScoreMxl ("<!---->", (16u << 20) / 7 - 300); },
          ".mxl", treeRefused },
        { "16 MB of empty processing instructions before the part list",
          [] { return paddedScoreMxl ("<?a?>", (16u << 20) / 5 - 400); }, ".mxl",
          treeRefused },
        { "320,001 comments", [] { return paddedScoreMxl ("<!---->", 320001); }, ".mxl", nullptr },
        { "a score of 1,000 rests", [] { return restScoreMxl (10, 100); }, ".mxl", nullptr },
        { "a score after 300,000 comments", [] { return paddedScoreMxl ("<!---->", 300000); }, ".mxl", nullptr },
        // One part of 64 gives 4,000 (or 2,000) tempo marks, each at a place of its own in one
        // measure, over whole notes in every other part: each other part receives a copy of
        // each, in time in proportion to the marks, and the score imports.
        { "4,000 tempo marks in one part of 64", [] { return mxlOf (tempoMarksScore (64, 1, 4000)); }, ".mxl", nullptr },
        { "2,000 tempo marks in one part of 64", [] { return mxlOf (tempoMarksScore (64, 1, 2000)); }, ".mxl", nullptr },
        // 20,000 marks in five measures: the copies the other parts receive are counted and
        // charged before any is made, and the file's allowance of objects refuses them.
        { "20,000 tempo marks in one part of 64", [] { return mxlOf (tempoMarksScore (64, 5, 4000)); }, ".mxl",
          "Error: MusicXML: giving the score's 64 parts 1,260,000 copies of the tempo marks that other parts give, "
          "needs 1,260,000 objects, more than the " },
        { "1,600 tempo marks in one part of 3, on the notes of every part", [] { return mxlOf (tempoMarksScore (3, 100, 16, true)); },
          ".mxl", nullptr },
        { "a score of 15,360 rests", [] { return restScoreMxl (480, 32); }, ".mxl", nullptr },
        // 5,000 tempo marks after a backup in each of ten measures: each placed in a few
        // steps, and the score imports.
        { "50,000 tempo marks after backups in 10 measures", [] { return mxlOf (tempoMarksScore (1, 10, 5000)); }, ".mxl",
          nullptr },
        // Attributes are nodes as well: their memory is charged with the tree's.
        { "70,000 sound elements of 16 attributes", [] { return mxlOf (attributeLadenScore (70000)); }, ".mxl",
          treeRefused },
        { "9,500 sound elements of 16 attributes", [] { return mxlOf (attributeLadenScore (9500)); }, ".mxl", nullptr },
        // A member in UTF-16 is converted once, the copy charged, and read.
        { "a UTF-16 score after 300,000 comments", [] { return paddedUtf16ScoreMxl ("<!---->", 300000); }, ".mxl", nullptr },
        { "a UTF-16 score after 8 MB of empty comments", [] { return paddedUtf16ScoreMxl ("<!---->", (16u << 20) / 14 - 300); },
          ".mxl", treeRefused },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const Bytes bytes = row.make();
        EXPECT_LT (bytes.size(), size_t (1) << 20);
        const ImportOutcome outcome = importBytes (bytes, row.extension);
        EXPECT_EQ (outcome.imported, row.message == nullptr) << outcome.messages;
        if (row.message != nullptr)
        {
            EXPECT_TRUE (outcome.messages.contains (row.message)) << outcome.messages.substring (0, 2000);
        }
    }
}

// A part of a few voices imports as before, its copies and rests charged to the file: each
// non-note item once for every voice but the first, and one rest for each silent voice in
// each measure that has notes.
TEST (HostileSmallFiles, APartsCopiesAndRestsAreChargedToTheFile)
{
    const int parts = 2, voices = 4, measures = 50;
    const auto bytes = hostilefiles::mxlOf (hostilefiles::manyVoicesScore (parts, voices, measures));
    MusicXmlDocument document;
    prim::OpenContext open ("many.mxl", std::uint64_t (bytes.size()));
    const auto score = importMxl (document, bytes, open);
    ASSERT_NE (score, nullptr) << document.getMessages().joinIntoString ("\n");
    ASSERT_EQ (score->parts.size(), std::size_t (parts));
    // The first measure: a clef, key, meter and barline; each after it: a key, meter, clef,
    // tempo and barline, and a note in the first voice only.
    const std::uint64_t others = 4 + 5 * (measures - 1), rests = measures - 1;
    // The document's tree is charged as tree memory as it is parsed; the copies and rests are objects.
    EXPECT_GT (document.getTreeBytes(), 0u);
    EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::treeMemory), document.getTreeBytes());
    EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::objects), std::uint64_t (parts) * (others + rests) * (voices - 1));
    for (const auto& part : score->parts)
        for (int v = 0; v < voices; ++v)
            EXPECT_EQ (part->voiceAt (v)->itemCount(), (int) (others + measures)) << v;
}

// What the voices of all parts need is counted before any part is split: a score whose parts
// together need more than the file may have makes none of it, however little its first
// parts need.
TEST (HostileSmallFiles, NoVoiceIsMadeForAScoreWhoseVoicesTheFileCannotPay)
{
    const auto bytes = hostilefiles::mxlOf (hostilefiles::manyVoicesScore (64, 64, 100));
    MusicXmlDocument document;
    prim::OpenContext open ("many.mxl", std::uint64_t (bytes.size()));
    EXPECT_EQ (importMxl (document, bytes, open), nullptr);
    EXPECT_TRUE (open.wasRefused());
    // Only the document's tree was charged: no object was made.
    EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::treeMemory), document.getTreeBytes());
    EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::objects), 0u);
    // One part alone fits: the refusal is of all of them together.
    const std::uint64_t onePart = (4 + 5 * 99 + 99) * 63;
    EXPECT_LT (onePart, open.getAllowance (prim::OpenContext::Cost::objects));
}

// The tempo marks of one part go to every other part, each copy at the mark's place among
// that part's notes and charged to the file: 1,600 marks, one before each note of the first
// part, give the two other parts the same items in the same order.
TEST (HostileSmallFiles, TempoMarksOfOnePartAreCopiedToEveryOtherPartAndCharged)
{
    const int parts = 3, measures = 100, marks = 16;
    const auto bytes = hostilefiles::mxlOf (hostilefiles::tempoMarksScore (parts, measures, marks, true));
    MusicXmlDocument document;
    prim::OpenContext open ("tempi.mxl", std::uint64_t (bytes.size()));
    const auto score = importMxl (document, bytes, open);
    ASSERT_NE (score, nullptr) << document.getMessages().joinIntoString ("\n");
    ASSERT_EQ (score->parts.size(), std::size_t (parts));
    // One voice a part: besides the document's tree, the copies are all that is made.
    EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::treeMemory), document.getTreeBytes());
    EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::objects), std::uint64_t (parts - 1) * measures * marks);
    // Each part's voice as its kinds of item and their tempi: "T72 N N T61 N ... |".
    std::vector<std::string> forms;
    for (const auto& part : score->parts)
    {
        ASSERT_EQ (part->voiceCount(), 1);
        std::string form;
        const auto* voice = part->voiceAt (0);
        for (int i = 0; i < voice->itemCount(); ++i)
        {
            const auto* item = voice->itemAt (i);
            if (const auto* tempo = dynamic_cast<const TempoData*> (item))
                form += "T" + std::to_string ((int) tempo->tempo) + tempo->marking.toStdString() + " ";
            else if (dynamic_cast<const NoteData*> (item) != nullptr)
                form += "N ";
            else if (dynamic_cast<const BarlineData*> (item) != nullptr)
                form += "| ";
        }
        forms.push_back (form);
    }
    EXPECT_EQ (forms[1], forms[0]);
    EXPECT_EQ (forms[2], forms[0]);
    EXPECT_EQ (std::count (forms[0].begin(), forms[0].end(), 'T'), measures * marks);
    EXPECT_EQ (forms[0].substr (0, 20), "T60m0 N T61m1 N T62m");
}

TEST (HostileSmallFiles, TheContainerNamesTheOnlyMemberInflated)
{
    using namespace hostilefiles;
    // The first member would be a score too; the container names the second.
    const std::string first = mxltest::score ({}), second = mxltest::score ({ "<attributes/>" });
    const Bytes bytes = zipOf ({ { "META-INF/container.xml", deflatedText (containerNaming ("b.xml")) },
                                 { "a.xml", deflatedText (first) },
                                 { "b.xml", deflatedText (second) } });
    const juce::File file = juce::File::createTempFile (".mxl");
    file.replaceWithData (bytes.data(), bytes.size());
    juce::String text;
    EXPECT_TRUE (readMusicXmlFromArchive (file, text, *fileContext (std::uint64_t (file.getSize()))));
    EXPECT_EQ (text, juce::String (second));

    // A named member that holds no score is refused, and no other member is looked at.
    const Bytes noScore = zipOf ({ { "META-INF/container.xml", deflatedText (containerNaming ("b.xml")) },
                                   { "a.xml", deflatedText (first) },
                                   { "b.xml", deflatedText ("<readme/>") } });
    file.replaceWithData (noScore.data(), noScore.size());
    EXPECT_FALSE (readMusicXmlFromArchive (file, text, *fileContext (std::uint64_t (file.getSize()))));
    file.deleteFile();
}

TEST (HostileSmallFiles, AMisalignedRunIsReportedByItsFirstItemsAndACount)
{
    using namespace hostilefiles;
    MusicXmlDocument document;
    const auto score = importMusicXmlText (document, juce::String (misalignedClefScore (2, 5000)));
    ASSERT_EQ (score, nullptr);
    const juce::String messages = document.getMessages().joinIntoString ("\n");
    EXPECT_TRUE (messages.contains ("do not line up in measure 2")) << messages.substring (0, 2000);
    ASSERT_NE (document.misalignmentDetails, nullptr);
    // The part with the run lists the first clefs and how many more there are.
    const auto* rows = document.misalignmentDetails->getChildByName ("xmlrows");
    ASSERT_NE (rows, nullptr);
    EXPECT_GT (rows->getNumChildElements(), ScoreWalker::reportedItemsPerMoment);
    EXPECT_LE (rows->getNumChildElements(), 2 * ScoreWalker::reportedItemsPerMoment + 8);
}

namespace
{
// One part of a whole note in each of two measures, then `clefParts` parts of `voices` voices
// each whose second measure opens with a run of clef changes (more than a report lists) that
// line up with nothing: every voice of those parts reports its first clefs.
std::string manyMisalignedVoicesScore (int clefParts, int voices)
{
    std::string text = hostilefiles::scoreHead (1 + clefParts);
    const auto wholeIn = [] (int voice)
    {
        return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><voice>" + std::to_string (voice)
               + "</voice></note>";
    };
    for (int p = 1; p <= 1 + clefParts; ++p)
    {
        text += "<part id=\"P" + std::to_string (p) + "\">";
        for (int m = 1; m <= 2; ++m)
        {
            text += "<measure number=\"" + std::to_string (m) + "\">";
            if (m == 1)
                text += hostilefiles::openingAttributes();
            if (p > 1 && m == 2)
            {
                text += "<attributes>";
                for (int c = 0; c <= ScoreWalker::reportedItemsPerMoment; ++c)
                    text += c % 2 == 0 ? "<clef><sign>F</sign><line>4</line></clef>" : "<clef><sign>G</sign><line>2</line></clef>";
                text += "</attributes>";
            }
            for (int v = 1; v <= (p == 1 ? 1 : voices); ++v)
                text += (v > 1 ? "<backup><duration>4</duration></backup>" : "") + wholeIn (v);
            text += "</measure>";
        }
        text += "</part>";
    }
    return text + "</score-partwise>\n";
}

int detailRows (const MusicXmlDocument& document)
{
    const auto* rows = document.misalignmentDetails != nullptr ? document.misalignmentDetails->getChildByName ("xmlrows") : nullptr;
    return rows != nullptr ? rows->getNumChildElements() : -1;
}
} // namespace

// The details of a misaligned measure list the first items of every voice there in work
// linear in their rows: 8 times the voices take about 8 times the time, not 64.
TEST (HostileSmallFiles, TheDetailsOfAMisalignedMeasureAreMadeInLinearWork)
{
    const auto growth = cpugrowth::measure (
        1,
        [] (std::int64_t parts)
        {
            return std::make_pair (std::make_unique<MusicXmlDocument>(),
                                   juce::String (manyMisalignedVoicesScore ((int) parts, MusicXmlDocument::maximumVoicesPerPart)));
        },
        [] (std::pair<std::unique_ptr<MusicXmlDocument>, juce::String>& input)
        { EXPECT_EQ (importMusicXmlText (*input.first, input.second), nullptr); });
    EXPECT_LE (growth.ratio(), cpugrowth::growthLimit)
        << "1 part of clefs against 8: " << growth.describe();

    // Every voice lists its items in the order of the parts and voices, each voice's in the
    // order they stand: the note, then each clef part's voices with the first clefs of its run.
    MusicXmlDocument document;
    EXPECT_EQ (importMusicXmlText (document, juce::String (manyMisalignedVoicesScore (2, 3))), nullptr);
    const auto* rows = document.misalignmentDetails->getChildByName ("xmlrows");
    ASSERT_NE (rows, nullptr);
    juce::StringArray voices, items;
    for (const auto* row : rows->getChildIterator())
    {
        EXPECT_EQ (row->getStringAttribute ("measure"), "2");
        const auto where = row->getStringAttribute ("part") + "/" + row->getStringAttribute ("voice");
        if (voices.isEmpty() || voices[voices.size() - 1] != where)
            voices.add (where);
        if (where == "2/3")
            items.add (row->getStringAttribute ("item").upToFirstOccurrenceOf (" part:", false, false));
    }
    EXPECT_EQ (voices.joinIntoString (" "), "1/1 2/2 2/3 2/4 3/5 3/6 3/7");
    EXPECT_EQ (detailRows (document), 1 + 6 * ScoreWalker::reportedItemsPerMoment);
    ASSERT_EQ (items.size(), ScoreWalker::reportedItemsPerMoment);
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i], i % 2 == 0 ? "<Clef type: bass-clef" : "<Clef type: treble-clef") << i;
}

// Every node the parser makes is counted as it is made: elements, texts, CDATA sections,
// comments and processing instructions, wherever they stand, and the attributes of every
// element; the memory their tree takes is charged as tree memory, and grows with them.
TEST (HostileSmallFiles, EveryNodeTheParserMakesIsCountedAndItsTreeCharged)
{
    struct Row
    {
        std::string text;
        int nodes;
        int attributes = 0;
    };
    const Row rows[] = {
        { "<r/>", 1 },
        { "<!--before--><?p before?><r/><!--after-->", 4 },
        { "<r><!--c--><?p x?>text<a/>more<![CDATA[z]]></r>", 7 },
        { "<r><a>1</a><a>2</a><a/></r>", 6 },
        { "<r>one &amp; two</r>", 2 },
        { "<r a=\"1\" b=\"2\"><s c=\"3\"/><s/></r>", 3, 3 },
        // A tree past the parser's first blocks of memory.
        { "<r>" + repeated ("<!--c-->", 100000) + "</r>", 100001 },
        { "<r>" + repeated ("<measure><s a=\"1\" b=\"2\"/></measure>", 50000) + "</r>", 100001, 100000 },
    };
    std::uint64_t smallest = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.text.substr (0, 60));
        XercesXmlDocument document;
        document.setValidating (false);
        prim::OpenContext open ("nodes.xml", 100);
        ASSERT_TRUE (document.loadBytes (row.text.data(), row.text.size(), "nodes.xml", &open)) << mxltest::messagesText (document);
        EXPECT_EQ (document.getNodesMade(), row.nodes);
        EXPECT_EQ (document.getAttributesMade(), row.attributes);
        EXPECT_GT (document.getTreeBytes(), 0u);
        EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::treeMemory), document.getTreeBytes());
        EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::objects), 0u);
        if (smallest == 0)
            smallest = document.getTreeBytes();
        // A node takes memory: 100,000 of them at least 40 bytes each beyond the smallest tree.
        if (row.nodes + row.attributes > 100000)
        {
            EXPECT_GT (document.getTreeBytes(), smallest + std::uint64_t (row.nodes + row.attributes) * 40);
        }
    }
}

// A file whose open context has no room left for the tree is refused at the node that takes
// it past the room, with the context's words; the score imports when the tree fits, to the byte.
TEST (HostileSmallFiles, ATreePastTheFilesAllowanceStopsTheParse)
{
    const std::string text = mxltest::score ({ repeated (mxltest::note ("C4", 4, "<type>whole</type>"), 200) });
    XercesXmlDocument first;
    ASSERT_TRUE (first.loadBytes (text.data(), text.size(), "score.musicxml")) << mxltest::messagesText (first);
    const std::uint64_t tree = first.getTreeBytes();
    ASSERT_GT (tree, 0u);
    for (const std::uint64_t left : { std::uint64_t (0), tree / 2, tree - 1, tree })
    {
        SCOPED_TRACE (left);
        prim::OpenContext open ("score.musicxml", std::uint64_t (text.size()));
        const auto allowance = open.getAllowance (prim::OpenContext::Cost::treeMemory);
        ASSERT_TRUE (open.charge (prim::OpenContext::Cost::treeMemory, allowance - left, "what came before"));
        XercesXmlDocument document;
        const bool loaded = document.loadBytes (text.data(), text.size(), "score.musicxml", &open);
        EXPECT_EQ (loaded, left == tree) << mxltest::messagesText (document);
        EXPECT_EQ (open.wasRefused(), left != tree);
        if (loaded)
        {
            EXPECT_EQ (document.getTreeBytes(), tree);
            EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::treeMemory), allowance);
            continue;
        }
        EXPECT_LE (open.getSpent (prim::OpenContext::Cost::treeMemory), allowance);
        EXPECT_EQ (document.getRootElement(), nullptr);
        const juce::String messages (mxltest::messagesText (document));
        EXPECT_TRUE (messages.contains ("Error: XML validation: the XML tree of the document needs ")) << messages;
        EXPECT_TRUE (messages.contains (" bytes of tree memory, more than the ")) << messages;
        // Stopped where the tree grew past the room: all of it was made only when the last
        // byte was missing.
        if (left < tree / 2 + 1)
        {
            EXPECT_LT (document.getNodesMade(), first.getNodesMade());
        }
    }
}
