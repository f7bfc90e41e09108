// Every document the program saves opens again: the save checks what reading the file will
// cost against what a file of its size may cost, by the same rule the reading follows.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/Vl2NotationFlow.h"
#include "document/storage/DocumentStorage.h"

#include "document/DocumentTestSupport.h"
#include "document/ScoreServices.h"
#include "engraving/PieceFixtures.h"
#include "music/ScoreFixtures.h"

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using Cost = prim::OpenContext::Cost;

// Opens the file as the program's open path does: the magic, then the document, with one open
// context named and sized by the file. What the reading prints is captured, not shown.
std::unique_ptr<Document> openFile (const juce::File& file, const DocumentServices& services, juce::String& message)
{
    auto document = std::make_unique<Document> (services);
    juce::FileInputStream in (file);
    EXPECT_EQ (DocumentStorage::readMagic (in), DocumentStorage::q3s1Magic);
    testing::internal::CaptureStdout();
    const auto result = document->loadFromStream (in, Document::makeOpenContext (file.getFileName(), in.getTotalLength()));
    testing::internal::GetCapturedStdout();
    message = result.getErrorMessage();
    return result.wasOk() ? std::move (document) : nullptr;
}

// A document saved to the file, then opened again from it.
struct SavedAndOpened
{
    juce::Result saved = juce::Result::ok();
    DocumentNotation::Costs counted {}; // what the save counted for opening it
    std::unique_ptr<Document> opened;   // null when it did not open
    juce::String message;               // why it did not open
};

SavedAndOpened saveAndOpen (Document& document, const juce::File& file, const DocumentServices& services)
{
    SavedAndOpened result;
    result.saved = document.saveToFile (file);
    result.counted = document.getOpeningCostOfWritten();
    if (result.saved.wasOk())
        result.opened = openFile (file, services, result.message);
    return result;
}

// A document holding one score of a few measures whose systems declare `widths` widths (as
// the layout stores them: one float each).
void addScoreOfWidths (Document& document, size_t widths)
{
    auto* music = new menc::Music (graph::analysisNodeFactory());
    ASSERT_TRUE (music->walk (scoretest::chorale (4, false), true));
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (piecetest::context(), nullptr, music));
    flow->systemWidths.assign (widths, 480.0f);
    auto score = NotationElement::make();
    document.setNotation (score, flow, nullptr);
    document.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (score, true));
}

// A resource nothing in the document names, holding `bytes` bytes that do not compress.
void addUnnamedPadding (Document& document, size_t bytes)
{
    juce::MemoryBlock padding (bytes);
    juce::Random random (136);
    for (size_t i = 0; i < bytes; ++i)
        static_cast<char*> (padding.getData())[i] = (char) random.nextInt (256);
    auto resource = ResourceElement::makeAudioResource();
    AudioResourceElement::setMemoryBlock (resource, padding);
    document.getResourceManagerTree().appendChild (resource, nullptr);
}

std::vector<float> systemWidthsOf (const Document& document)
{
    if (auto* buffer = Element::getBuffer (document.getDocumentTree()))
        for (auto& element : *buffer)
            if (auto* flow = dynamic_cast<Vl2NotationFlow*> (Element::getNotation (element->getTree()).get()))
                return flow->systemWidths;
    return {};
}
} // namespace

// The largest documents a teacher makes: 3,000 copies of a short four-part score (a course's
// exercises gathered into one file, 17 MB), and three scores of 1,000 measures (each 45 MiB
// once inflated). Each saves and opens again whole, within what its file may cost.
TEST (SavedDocumentsOpenAgain, LargeDocumentsSaveAndOpenAgain)
{
    struct Row
    {
        const char* name;
        int measures;
        bool triplets;
        int copies;
    };
    const Row rows[] = {
        { "3,000 copies of a one-measure score", 1, false, 3000 },
        { "three scores of 1,000 measures", 1000, true, 3 },
    };
    doctest::TempFolder temp;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        doctest::ScoreServices scoreServices;
        auto& services = scoreServices.services;

        Document original (services);
        auto* music = new menc::Music (graph::analysisNodeFactory());
        ASSERT_TRUE (music->walk (scoretest::chorale (row.measures, row.triplets), true));
        const auto size = doctest::graphSize (*music);
        Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (piecetest::context(), nullptr, music));
        auto* buffer = original.getDocumentBuffer (true);

        for (int i = 0; i < row.copies; ++i)
        {
            auto score = NotationElement::make();
            original.setNotation (score, flow, nullptr);
            buffer->push_back (std::make_unique<DocumentBufferElement> (score, true));
        }

        const auto file = temp.folder.getChildFile ("large.vlt");
        const auto [saved, counted, opened, message] = saveAndOpen (original, file, services);
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
        ASSERT_NE (opened, nullptr) << message;

        // What it cost, against what a file of its size may cost.
        auto& open = opened->getOpenContext();
        EXPECT_EQ (open.getFileBytes(), std::uint64_t (file.getSize()));
        for (const auto cost : { Cost::inflatedBytes, Cost::objects, Cost::elementMemory })
        {
            EXPECT_GT (open.getSpent (cost), 0u) << prim::OpenContext::nameOf (cost);
            std::cout << row.name << ": " << file.getSize() << " bytes, " << open.getSpent (cost) << " of "
                      << open.getAllowance (cost) << ' ' << prim::OpenContext::nameOf (cost) << std::endl;
        }
        // Opening charged nothing the save did not count: no record of the program's own
        // scores is passed over on the way to a field asked for (the writer writes each field
        // once, in the order the reader asks for them), so none is charged as kept.
        EXPECT_LE (open.getSpent (Cost::elementMemory), counted[(size_t) Cost::elementMemory]);
        EXPECT_LE (open.getSpent (Cost::objects), counted[(size_t) Cost::objects]);

        // Every score came back as the one saved.
        auto* loaded = Element::getBuffer (opened->getDocumentTree());
        ASSERT_NE (loaded, nullptr);
        int scores = 0;
        for (auto& element : *loaded)
        {
            auto notation = Element::getNotation (element->getTree());
            if (notation != nullptr)
            {
                auto* back = dynamic_cast<Vl2NotationFlow*> (notation.get());
                ASSERT_NE (back, nullptr);
                ASSERT_NE (back->getMusic(), nullptr);
                if (scores == 0 || scores == row.copies - 1)
                {
                    EXPECT_EQ (doctest::graphSize (*back->getMusic()), size);
                }
                ++scores;
            }
        }
        EXPECT_EQ (scores, row.copies);
    }
}

// A document whose reading would cost more than its file may (only a constructed case: the
// program's own scores stay far within) is not saved: the message names what exceeded what,
// and the former file stays as it was.
TEST (SavedDocumentsOpenAgain, ASaveThatWouldNotOpenAgainFailsAndKeepsTheFormerFile)
{
    doctest::TempFolder temp;
    doctest::Fakes fakes;
    Document document (fakes.services());
    auto* notation = new FakeNotation ("a score");
    DocumentNotation::Ptr kept (notation);
    auto score = NotationElement::make();
    document.setNotation (score, kept, nullptr);
    document.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (score, true));

    const auto file = temp.folder.getChildFile ("kept.vlt");
    ASSERT_TRUE (document.saveToFile (file).wasOk());
    const auto former = doctest::fileBytes (file);

    struct Row
    {
        Cost cost;
        std::uint64_t amount;
        const char* named;
    };
    const Row rows[] = {
        { Cost::inflatedBytes, std::uint64_t (1) << 40, " inflated bytes, more than the " },
        { Cost::objects, std::uint64_t (1) << 32, " objects, more than the " },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (prim::OpenContext::nameOf (row.cost));
        notation->cost = {};
        notation->cost[(size_t) row.cost] = row.amount;
        document.getRoot().setProperty ("changed", row.amount == 0, nullptr);

        const auto result = document.saveToFile (file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not save document. Opening it would take ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (row.named)) << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().contains (" 0 MiB")) << result.getErrorMessage();
        EXPECT_EQ (doctest::fileBytes (file), former);
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

        // Through a stream as well.
        juce::MemoryOutputStream out;
        EXPECT_TRUE (document.saveToStream (out).failed());
    }

    // Within what its file may cost, it saves.
    notation->cost = {};
    EXPECT_TRUE (document.saveToFile (file).wasOk());
}

// What a save counts for each kind of cost is what opening the saved file charges: a document
// that costs every kind opening charges (nodes and a score's table as objects, its body as
// inflated bytes, its systems' widths as sequence memory, a picture as decoded pixels) is
// saved, and opening it charges no kind more than the save counted (the body's bytes up to
// the 10 the count may add), and each kind it counted.
TEST (SavedDocumentsOpenAgain, ASaveCountsEachKindOfCostAsOpeningChargesIt)
{
    doctest::TempFolder temp;
    doctest::ScoreServices scoreServices;
    Document document (scoreServices.services);
    addScoreOfWidths (document, 100000);

    const auto picture = hostilefiles::bilevelPng (300, 200);
    auto resource = ResourceElement::makeImageResource();
    const auto id = Resource::getId (resource);
    juce::MemoryBlock bytes (picture.data(), picture.size());
    document.cacheImage (id, bytes);
    ImageResourceElement::setMemoryBlock (resource, bytes);
    document.getResourceManagerTree().appendChild (resource, nullptr);
    auto image = ImageElement::make();
    ImageElement::setResourceHash (image, id, nullptr);
    document.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (image, true));
    addUnnamedPadding (document, 1000); // dropped by the save, so neither counted nor charged

    const auto file = temp.folder.getChildFile ("every kind.vlt");
    const auto [saved, counted, opened, message] = saveAndOpen (document, file, scoreServices.services);
    ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
    ASSERT_NE (opened, nullptr) << message;
    EXPECT_EQ (systemWidthsOf (*opened).size(), 100000u);

    const auto& open = opened->getOpenContext();
    for (size_t kind = 0; kind < (size_t) Cost::count; ++kind)
    {
        const auto cost = (Cost) kind;
        SCOPED_TRACE (prim::OpenContext::nameOf (cost));
        const auto spent = open.getSpent (cost);
        EXPECT_LE (spent, counted[kind]);
        EXPECT_GE (spent + (cost == Cost::inflatedBytes ? 10u : 0u), counted[kind]);
    }
    for (const auto cost : { Cost::inflatedBytes, Cost::objects, Cost::elementMemory, Cost::decodedPixels })
        EXPECT_GT (open.getSpent (cost), 0u) << prim::OpenContext::nameOf (cost);
    EXPECT_GE (open.getSpent (Cost::elementMemory), 400000u) << "the widths, four bytes each";
}

// A score whose systems declare 9,000,000 widths (36 MB of sequence memory) opens from a file
// made large by a resource nothing names; the save drops that resource, and a file of what is
// left could not give the widths their memory: the save fails naming it, and the file opened
// stays as it was and opens again. Fewer widths save and open again whole.
TEST (SavedDocumentsOpenAgain, ASaveThatDropsWhatPaidForASequenceFailsAndKeepsTheFile)
{
    struct Row
    {
        size_t widths;
        bool saves;
    };
    const Row rows[] = { { 9000000, false }, { 1000000, true } };
    doctest::TempFolder temp;
    doctest::ScoreServices scoreServices;

    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.widths);
        const auto file = temp.folder.getChildFile ("padded.vlt");
        {
            // Written as a cache copy is: every resource kept.
            Document padded (scoreServices.services);
            addScoreOfWidths (padded, row.widths);
            addUnnamedPadding (padded, 300000);
            juce::FileOutputStream out (file);
            out.setPosition (0);
            out.truncate();
            ASSERT_TRUE (DocumentStorage::writeMagic (out));
            DocumentStorage::writeToStorage (padded.getRoot(), out);
        }
        const auto former = doctest::fileBytes (file);

        juce::String message;
        auto document = openFile (file, scoreServices.services, message);
        ASSERT_NE (document, nullptr) << message;
        ASSERT_EQ (systemWidthsOf (*document).size(), row.widths);

        const auto result = document->saveToFile (file);
        auto again = openFile (file, scoreServices.services, message);
        ASSERT_NE (again, nullptr) << message;
        EXPECT_EQ (systemWidthsOf (*again).size(), row.widths);

        if (row.saves)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_LT (file.getSize(), (juce::int64) former.getSize()) << "the unnamed resource is not saved";
        }
        else
        {
            // The widths' 36,000,000 bytes and the few of the score's other sequences.
            EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not save document. Opening it would take 36,000,"))
                << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().contains (" bytes of sequence memory, more than the ")) << result.getErrorMessage();
            EXPECT_EQ (doctest::fileBytes (file), former);
        }
    }
}
