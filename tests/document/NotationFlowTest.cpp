/*
 * Exercises the notation element from construction through saving, loading and typesetting to
 * painting. Most tests build a flow from a short text progression with flowOf or choraleFlow, set
 * its public fields, run one operation and compare the fields, the calls recorded by a host or
 * manager, or the boxes drawn. Payload tests pass through payloadOf and readInto, and
 * expectSameRecord is the common check after a payload, a snapshot or a whole document is read
 * back. Several helpers capture standard output, and only one capture may be open at a time, so
 * they must be called outside any other capture.
 */
#include "document/NotationHost.h"
#include "support/FileContext.h"
#include "document/Vl2NotationFlow.h"

#include "document/DocumentTestSupport.h"
#include "document/ScoreServices.h"
#include "engraving/PieceFixtures.h"
#include "music/ArchiveFixtures.h"
#include "primitives/Painter.h"
#include "RecordingNotationHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

namespace document_notation_flow_test
{

using namespace archive_fixtures;

namespace
{
using Flow = Vl2NotationFlow;

using RecordingHost = RecordingNotationHost;

// Keeps each edit target it is told of, null included, so that a test can compare the whole
// sequence of calls and not just the last one.
class RecordingManager : public doctest::FakeManager
{
public:
    void updateNotationPanels (graph::Node* target) override { targets.push_back (target); }
    std::vector<graph::Node*> targets;
};

// The returned pointer holds the first reference to the new element. A test that passes a proxy
// declares the document before the flow, so that the flow is released first.
Flow::Ptr flowOf (const juce::String& progression, Veltrana2DocumentProxy* proxy = nullptr)
{
    return new Flow (piecetest::context(), proxy, piecetest::musicOf (progression));
}

Flow::Ptr choraleFlow (int bars, Veltrana2DocumentProxy* proxy = nullptr)
{
    return flowOf (piecetest::repeatedBars (bars), proxy);
}

// Takes a flow that can be changed, because writing gives an element without a house copy a new
// one. The bytes are copied out since the stream ends with the function, and the check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
Bytes payloadOf (Flow& flow)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (writeNotationPayload (out, &flow));
    auto* p = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

// Reads a payload into an existing element and reports only success or failure. Messages printed
// on the way are discarded, so a test that wants to see them has to call the reader itself.
bool readInto (const Bytes& bytes, Flow& flow)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    NotationArchiveContext context { &piecetest::context(), nullptr };
    testing::internal::CaptureStdout();
    const bool ok = readNotationPayload (in, flow, &context, *fileContext (in));
    testing::internal::GetCapturedStdout();
    return ok;
}

// An element without a score, holding the constructor's values. Loading overwrites the fields
// whose keys are present and leaves the others, which is why the tests for absent keys start from
// here.
Flow::Ptr emptyFlow()
{
    return new Flow (piecetest::context(), nullptr);
}

// Parts and instants of the element's score, as engraving finds them.
std::pair<int, int> gridSize (const Flow& flow)
{
    // The counts exist only after engraving, which rebuilds the grid. The comparison below
    // therefore changes the elements it is given, although it takes them as const.
    auto& piece = const_cast<Flow&> (flow);
    testing::internal::CaptureStdout();
    piece.engraveAndRebuildGrid (false);
    testing::internal::GetCapturedStdout();
    return { piece.grid.partCount, piece.grid.instantCount };
}

// The stored fields of an element, as comparable values.
void expectSameRecord (const Flow& a, const Flow& b)
{
    EXPECT_EQ (a.Type, b.Type);
    EXPECT_EQ (a.RandomWidth, b.RandomWidth);
    EXPECT_EQ (a.RandomAccidentals, b.RandomAccidentals);
    EXPECT_EQ (a.HideKeysig, b.HideKeysig);
    EXPECT_EQ (a.GradingWeight, b.GradingWeight);
    EXPECT_EQ (a.GradingPoints, b.GradingPoints);
    EXPECT_EQ (a.PlaybackEnabled, b.PlaybackEnabled);
    EXPECT_EQ (a.analysisType, b.analysisType);
    EXPECT_EQ (a.theoryLineDisplayStyle, b.theoryLineDisplayStyle);
    EXPECT_EQ (a.pointDistribution, b.pointDistribution);
    EXPECT_EQ (a.instantsPerSystem, b.instantsPerSystem);
    EXPECT_EQ (a.systemWidths, b.systemWidths);
    EXPECT_EQ (a.analysisSettings, b.analysisSettings);
    EXPECT_EQ (a.lockSystems, b.lockSystems);
    // The house style is compared by two of its fields only, the two that unusualFlow changes.
    EXPECT_EQ (a.house->SpaceHeight, b.house->SpaceHeight);
    EXPECT_EQ (a.house->musicSpacingAlgorithm, b.house->musicSpacingAlgorithm);
    EXPECT_EQ (gridSize (a), gridSize (b));
    // Two scores that were both empty would also have equal grids, so the loaded one must have
    // more than two instants.
    EXPECT_GT (gridSize (b).second, 2);
    EXPECT_EQ (a.getMusic()->scoreInfo.key, b.getMusic()->scoreInfo.key);
}

// An element whose every stored field differs from the defaults.
Flow::Ptr unusualFlow()
{
    // A field left out of the file would come back with the constructor's value. Setting each to
    // something else makes such a loss visible: the analysis type, for instance, is 1 by default
    // and 3 here.
    auto flow = choraleFlow (2);
    flow->Type = 275;
    flow->RandomWidth = 3;
    flow->RandomAccidentals = 2;
    flow->HideKeysig = true;
    flow->GradingWeight = 2.5f;
    flow->GradingPoints = 7.0f;
    flow->PlaybackEnabled = false;
    flow->analysisType = 3;
    flow->theoryLineDisplayStyle = 5;
    flow->pointDistribution.setValue (0, 10.0);
    flow->pointDistribution.setValue (3, -2.0);
    // Each cut is a first instant and an end, and the next cut starts where the previous one
    // ended, here at 4. There is one width for each cut.
    flow->instantsPerSystem = { { 0, 4 }, { 4, 9 } };
    flow->systemWidths = { 80.0f, 0.0f };
    flow->analysisSettings.allowModulation = false;
    flow->analysisSettings.allowDeceptiveSecondaries = true;
    flow->lockSystems = true;
    flow->house->SpaceHeight = 0.08f;
    flow->house->musicSpacingAlgorithm = 2;
    return flow;
}
} // namespace

//==============================================================================
TEST (NotationFlow, AnalysisTypeAndDisplayStyleOfANewScore)
{
    struct Case
    {
        // An empty list gives type 1. A 1 is chosen even after a 2, as in { 2, 1 }, whereas { 3, 2
        // } takes its first entry. Type 9 is kept as it is but has no display style, so its style
        // is 0.
        std::vector<std::int32_t> analyses;
        std::int16_t type, style;
    } cases[] = {
        { {}, 1, 1 }, { { 2 }, 2, 3 }, { { 2, 1 }, 1, 1 }, { { 3, 2 }, 3, 5 }, { { 6 }, 6, 12 }, { { 9 }, 9, 0 },
    };

    for (const auto& c : cases)
    {
        auto* music = piecetest::musicOf (piecetest::repeatedBars (1));
        // Must be set before the flow is made, since the constructor is what turns the list into a
        // type and a style.
        music->scoreInfo.analyses = c.analyses;
        Flow::Ptr flow (new Flow (piecetest::context(), nullptr, music));
        EXPECT_EQ (flow->analysisType, c.type) << c.analyses.size();
        EXPECT_EQ (flow->theoryLineDisplayStyle, c.style) << c.type;
    }

    // The mapping on its own, with a value on each side of the range 1 to 6; both of those give
    // style 0.
    const std::pair<int, int> styles[] = { { 1, 1 }, { 2, 3 }, { 3, 5 }, { 4, 1 }, { 5, 8 }, { 6, 12 }, { 0, 0 }, { 7, 0 } };
    for (auto [type, style] : styles)
        EXPECT_EQ (Flow::displayStyleForAnalysisType (type), style) << type;
}

//==============================================================================
TEST (NotationPayload, RoundTripKeepsEveryFieldAndBytes)
{
    auto original = unusualFlow();
    const Bytes first = payloadOf (*original);

    // "VSt2", the MD5 of the compressed body, and a root field referring to record 0.
    ASSERT_GT (first.size(), 20u);
    EXPECT_EQ (std::string (first.begin(), first.begin() + 4), "VSt2");
    const auto digest = juce::MD5 (first.data() + 20, first.size() - 20).getRawChecksumData();
    // The header is 20 bytes, four of magic and sixteen of digest. The digest covers the bytes as
    // compressed, so it can be checked before anything is unpacked.
    EXPECT_EQ (std::memcmp (digest.getData(), first.data() + 4, 16), 0);
    const Bytes body = unpack (first);
    const Bytes root = field ("", ref (0));
    ASSERT_GE (body.size(), root.size());
    // The root field is the last thing in the body, after the records it refers to.
    EXPECT_TRUE (std::equal (root.begin(), root.end(), body.end() - std::ptrdiff_t (root.size())));
    EXPECT_EQ (root[2], 5);   // type byte of a 32-bit reference, after the key's zero and the length

    // Writing the same element twice gives the same bytes. Without that, the comparison with the
    // reloaded element's bytes below would mean nothing.
    EXPECT_EQ (payloadOf (*original), first);
    auto loaded = emptyFlow();
    ASSERT_TRUE (readInto (first, *loaded));
    const Bytes second = payloadOf (*loaded);
    const Bytes a = unpack (first), b = unpack (second);
    // Comparing the unpacked bodies first makes a failure report the offset of the first differing
    // byte, which the compressed bytes could not show. This form of mismatch also stops at the
    // shorter of the two.
    auto diff = std::mismatch (a.begin(), a.end(), b.begin(), b.end());
    EXPECT_EQ (diff.first - a.begin(), std::ptrdiff_t (a.size())) << a.size() << " " << b.size();
    EXPECT_EQ (second, first);
    // Comes last because it engraves both elements, after their bytes have been taken.
    expectSameRecord (*original, *loaded);
}

TEST (NotationPayload, OlderFormsOfTheRootAreRead)
{
    // The record of a hand-made body: the root refers to it with a 64-bit id, or the
    // archive is of the first version.
    const Bytes record = cat ({ field ("Type", scalar (ArchiveValueType::Int16, 273)),
                                field ("lockSystems", scalar (ArchiveValueType::UInt8, 1)) });

    struct Case
    {
        // The record and the id's value, 0, are the same in each case; only the magic and the
        // width of the id vary.
        const char* magic;
        ArchiveValueType idType;
    } cases[] = { { "VSt2", ArchiveValueType::UInt32 }, { "VSt2", ArchiveValueType::UInt64 }, { "VSt1", ArchiveValueType::UInt32 } };

    for (const auto& c : cases)
    {
        auto flow = emptyFlow();
        ASSERT_TRUE (readInto (pack (body ({ record }, field ("", scalar (c.idType, 0))), c.magic), *flow)) << c.magic;
        EXPECT_EQ (flow->Type, 273) << c.magic;
        EXPECT_TRUE (flow->lockSystems);
        EXPECT_TRUE (flow->isAssessment());
    }
}

TEST (NotationPayload, AbsentKeysKeepTheConstructorValues)
{
    // As an IEEE 754 number 0x40000000 has an exponent field of 128 and a zero fraction, which is
    // 2 to the power 128 - 127, or 2.0.
    const Bytes record = field ("GradingWeight", scalar (ArchiveValueType::Float32, 0x40000000)); // 2.0f
    auto flow = emptyFlow();
    ASSERT_TRUE (readInto (pack (body ({ record }, rootToObject0())), *flow));
    EXPECT_EQ (flow->GradingWeight, 2.0f);
    // The record holds a single key, so these are the constructor's values, untouched by the load.
    EXPECT_FALSE (flow->lockSystems);
    EXPECT_EQ (flow->analysisType, 1);
    EXPECT_EQ (flow->theoryLineDisplayStyle, 1);
    EXPECT_TRUE (flow->PlaybackEnabled);
    EXPECT_FALSE (flow->isAssessment());
}

TEST (NotationPayload, DamagedOrEmptyPayloadsFail)
{
    const Bytes good = payloadOf (*unusualFlow());

    Bytes changed = good;
    // One flipped bit in the compressed part, well past the 20 bytes of header, so the stored
    // digest no longer matches.
    changed[good.size() / 2] ^= 0x01;

    // These three are packed with a matching digest and fail on their content: a record with no
    // root, a root field without a value, and a root that refers to record 3 where there are no
    // records.
    Bytes noRoot = pack (body ({ field ("Type", scalar (ArchiveValueType::Int16, 1)) }, {}));
    Bytes emptyRoot = pack (body ({}, field ("", {})));
    Bytes rootOutOfRange = pack (body ({}, field ("", ref (3))));
    Bytes otherMagic = good;
    // The digest does not cover the magic, so this payload differs from the good one only in its
    // version character.
    otherMagic[3] = '3';

    for (const Bytes* bytes : { &changed, &noRoot, &emptyRoot, &rootOutOfRange, &otherMagic })
    {
        auto flow = emptyFlow();
        EXPECT_FALSE (readInto (*bytes, *flow)) << bytes - &changed;
    }
}

TEST (NotationPayload, SavingWithoutAHouseCopyWritesTheContextsStyle)
{
    auto flow = choraleFlow (1);
    // An element may lack its own house copy. Saving then makes one from the context's style, and
    // the element keeps it afterwards.
    flow->house.reset();
    const Bytes bytes = payloadOf (*flow);
    ASSERT_NE (flow->house, nullptr);
    EXPECT_EQ (flow->house->SpaceHeight, piecetest::context().house.SpaceHeight);

    auto loaded = emptyFlow();
    // A value the context does not have, so that the equality below can hold only if the style was
    // in the payload and was read from it.
    loaded->house->SpaceHeight = 0.5f;
    ASSERT_TRUE (readInto (bytes, *loaded));
    EXPECT_EQ (loaded->house->SpaceHeight, piecetest::context().house.SpaceHeight);
}

//==============================================================================
TEST (NotationSnapshot, NullAndSharedElements)
{
    NotationArchiveContext context { &piecetest::context(), nullptr };

    {
        juce::MemoryOutputStream out;
        ASSERT_TRUE (writeNotationSnapshot (out, nullptr));
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        // Starts as a real element, so the null afterwards must have come from the stream.
        Flow::Ptr read = emptyFlow();
        ASSERT_TRUE (readNotationSnapshot (in, read, &context, *fileContext (in)));
        EXPECT_EQ (read, nullptr);
    }

    // One element reached twice is stored once and read back as one element.
    struct Twice
    {
        Flow* a = nullptr;
        Flow* b = nullptr;
        void serialize (TwoWayArchive& archive)
        {
            archive.bind ("a", a);
            archive.bind ("b", b);
        }
    };

    auto flow = choraleFlow (1);
    Twice saved { flow.get(), flow.get() };
    const Bytes bytes = saveArchive (saved);
    Twice loaded;
    ASSERT_TRUE (loadArchive (bytes, loaded, &context));
    ASSERT_NE (loaded.a, nullptr);
    // Equal pointers mean that the second key was read as a reference to the object made for the
    // first, not as another copy.
    EXPECT_EQ (loaded.a, loaded.b);
    // The archive gives back plain pointers with no owner. Taking one reference here frees the
    // element at the end; both fields point to the same object, so one owner is enough.
    Flow::Ptr owner (loaded.a);
}

TEST (NotationSnapshot, ALoadWithoutContextFailsWithoutCreatingAnything)
{
    auto flow = choraleFlow (1);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writeNotationSnapshot (out, flow));

    // Two ways of having no engraving context: no archive context at all, and one whose members
    // are empty. The second is allocated so that both fit one loop, and deleting the null of the
    // first round does nothing.
    for (NotationArchiveContext* context : { (NotationArchiveContext*) nullptr, new NotationArchiveContext {} })
    {
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        Flow::Ptr read;
        testing::internal::CaptureStdout();
        EXPECT_FALSE (readNotationSnapshot (in, read, context, *fileContext (in)));
        // The failure must be reported in the output as well as by the return value.
        EXPECT_NE (testing::internal::GetCapturedStdout().find ("Error:"), std::string::npos);
        EXPECT_EQ (read, nullptr);
        delete context;
    }
}

TEST (NotationSnapshot, RestoreTakesOverTheLiveStateOrKeepsTheOldElement)
{
    doctest::Fakes fakes;
    Document document (fakes.services());
    auto flow = unusualFlow();
    RecordingHost host;
    flow->hostArea = &host;
    // The widths, like the host, belong to the element on screen. They are set here so that the
    // test can see them carried over to the restored one.
    flow->firstWidth = 150.0f;
    flow->width = 600.0f;

    // Without a snapshot, or with a damaged one, the old element stays.
    testing::internal::CaptureStdout();
    // No snapshot has been taken yet, so the restore gives back the very element it was called on.
    EXPECT_EQ (flow->restoreFromMemory (document.getDocumentProxy()).get(), flow.get());
    flow->saveToMemory();
    auto good = flow->snapshot;
    // Flips one bit in the third byte from the end, inside the compressed body, so the digest
    // check refuses the snapshot.
    static_cast<char*> (flow->snapshot.getData())[flow->snapshot.getSize() - 3] ^= 0x10;
    EXPECT_EQ (flow->restoreFromMemory (document.getDocumentProxy()).get(), flow.get());
    testing::internal::GetCapturedStdout();
    // A refused restore must not show the host anything, since the old element is still the one in
    // use.
    EXPECT_EQ (host.shown, nullptr);

    flow->snapshot = good;
    flow->Type = 0; // edits after the snapshot are dropped by the restore
    auto restored = flow->restoreFromMemory (document.getDocumentProxy());
    auto* back = dynamic_cast<Flow*> (restored.get());
    ASSERT_NE (back, nullptr);
    ASSERT_NE (back, flow.get());
    EXPECT_EQ (back->Type, 275);
    // The old element was changed to 0 after the snapshot. Its type is put back so that the two
    // can be compared field by field.
    flow->Type = 275;
    expectSameRecord (*flow, *back);
    EXPECT_EQ (back->firstWidth, 150.0f);
    EXPECT_EQ (back->width, 600.0f);
    EXPECT_EQ (back->hostArea, &host);
    EXPECT_EQ (host.shown, back);
    // Three restores were tried and only the successful one asked for a new layout.
    EXPECT_EQ (host.restarts, 1);
    EXPECT_TRUE (back->needsTypeset);
    EXPECT_EQ (back->documentProxy, &document.getDocumentProxy());
}

//==============================================================================
TEST (NotationDocument, ScoresLoadFromDocumentFilesAndDamageFailsTheLoad)
{
    doctest::ScoreServices scoreServices;
    auto& services = scoreServices.services;

    Document original (services);
    auto score = NotationElement::make();
    auto flow = unusualFlow();
    // The flow is attached to the element's tree first; the tree then goes into the buffer, from
    // which saving reaches the score.
    original.setNotation (score, flow, nullptr);
    original.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (score, true));
    juce::MemoryOutputStream out;
    ASSERT_TRUE (original.saveToStream (out).wasOk());
    const auto bytes = out.getMemoryBlock();

    Document loaded (services);
    {
        juce::MemoryInputStream in (bytes, false);
        ASSERT_TRUE (loaded.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).wasOk());
    }
    auto tree = Element::getBuffer (loaded.getDocumentTree())->getElementTree (0);
    auto* back = dynamic_cast<Flow*> (Element::getNotation (tree).get());
    ASSERT_NE (back, nullptr);
    expectSameRecord (*flow, *back);
    // The loaded flow belongs to the document that read it; the one that was saved had no proxy at
    // all.
    EXPECT_EQ (back->documentProxy, &loaded.getDocumentProxy());

    // One changed byte inside the score's compressed body, which follows the magic and
    // the digest and is framed by a 64-bit byte count before the magic.
    auto* start = static_cast<const char*> (bytes.getData());
    const std::string all (start, bytes.getSize());
    const auto at = all.find ("VSt2");
    ASSERT_NE (at, std::string::npos);
    ASSERT_GE (at, 8u);
    // The count of bytes sits in the eight bytes before the magic, low byte first, which is why
    // the magic may not be found before offset 8.
    const auto size = (size_t) juce::ByteOrder::littleEndianInt64 (start + at - 8);
    ASSERT_GT (size, 40u);
    ASSERT_LE (at + size, bytes.getSize());
    auto damaged = bytes;
    // Skips the 20 bytes of magic and digest and goes to the middle of what is left. For a score
    // of 1,020 bytes that is 20 + 500, or 520 bytes after the start of the magic.
    static_cast<char*> (damaged.getData())[at + 20 + (size - 20) / 2] ^= 0x04;
    // A copy to compare with afterwards, since the stream reads the block in place and a load must
    // leave its input as it was.
    const auto kept = damaged;

    Document failed (services);
    juce::MemoryInputStream in (damaged, false);
    testing::internal::CaptureStdout();
    auto result = failed.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength()));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not load Veltrana3 document. The score at byte ")) << result.getErrorMessage();
    EXPECT_EQ (damaged, kept);
}

//==============================================================================
TEST (NotationFlow, GradingDisplaySwitchesByAssessmentKind)
{
    struct Case
    {
        AssessmentType type;
        bool abbreviations, inScore, colorizeInScore, analysisMarkup, colorizeAnalysis;
    } cases[] = {
        { 274, true, true, true, true, false },    // composition
        { 273, true, false, false, true, true },   // analysis
        { 275, true, true, true, true, true },     // both
    };

    for (const auto& c : cases)
    {
        auto flow = choraleFlow (1);
        auto& h = *flow->house;
        // The switches start opposite to the expected values so that a call doing nothing fails in
        // each row. For 273 the two in-score switches already start at false, so that row shows
        // only that they are not turned on.
        h.showAbbreviationsAboveScore = h.showInScoreGraphics = h.colorizeInScoreMarkup = ! c.abbreviations;
        h.showAnalysisMarkup = ! c.analysisMarkup;
        h.colorizeAnalysisMarkup = ! c.colorizeAnalysis;
        flow->Type = c.type;
        flow->applyGradingDisplay();
        EXPECT_EQ (h.showAbbreviationsAboveScore, c.abbreviations) << c.type;
        EXPECT_EQ (h.showInScoreGraphics, c.inScore) << c.type;
        EXPECT_EQ (h.colorizeInScoreMarkup, c.colorizeInScore) << c.type;
        EXPECT_EQ (h.showAnalysisMarkup, c.analysisMarkup) << c.type;
        EXPECT_EQ (h.colorizeAnalysisMarkup, c.colorizeAnalysis) << c.type;
    }

    for (AssessmentType none : { 0, 176 })
    {
        auto flow = choraleFlow (1);
        modern::House before = *flow->house;
        // Set against its previous value, so that a call which reset the switch for these types
        // would be noticed. Neither type is one of the graded kinds above, and all switches must
        // be left alone.
        flow->house->showInScoreGraphics = ! before.showInScoreGraphics;
        flow->Type = none;
        flow->applyGradingDisplay();
        EXPECT_EQ (flow->house->showInScoreGraphics, ! before.showInScoreGraphics);
        EXPECT_EQ (flow->house->showAnalysisMarkup, before.showAnalysisMarkup);
        EXPECT_EQ (flow->house->colorizeAnalysisMarkup, before.colorizeAnalysisMarkup);
    }
}

TEST (NotationFlow, SpaceHeightKeepsStoredWidthsOnPaperAndRefusesBadValues)
{
    auto flow = choraleFlow (1);
    const float old = flow->house->SpaceHeight;
    flow->systemWidths = { 100.0f, 0.0f, 50.0f };
    flow->setSpaceHeight (old * 2.0f);
    EXPECT_EQ (flow->house->SpaceHeight, old * 2.0f);
    // Widths are stored in staff spaces, so their size on paper is width times space height.
    // Doubling the height halves the numbers, 100 to 50 and 50 to 25, and the paper width stays
    // the same. A stored 0 stays 0.
    EXPECT_FLOAT_EQ (flow->systemWidths[0], 50.0f);
    EXPECT_EQ (flow->systemWidths[1], 0.0f);
    EXPECT_FLOAT_EQ (flow->systemWidths[2], 25.0f);

    for (float bad : { 0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        testing::internal::CaptureStdout();
        flow->setSpaceHeight (bad);
        EXPECT_NE (testing::internal::GetCapturedStdout().find ("Error:"), std::string::npos);
        // The value is refused before anything is changed: both the height and the widths are
        // still those of the last accepted call.
        EXPECT_EQ (flow->house->SpaceHeight, old * 2.0f);
        EXPECT_FLOAT_EQ (flow->systemWidths[0], 50.0f);
    }

    auto plain = choraleFlow (1);
    plain->setSpaceHeight (0.1f);
    EXPECT_EQ (plain->house->SpaceHeight, 0.1f);
    EXPECT_TRUE (plain->systemWidths.empty());
}

TEST (NotationFlow, ObjectLockReentersOnOneThreadAndExcludesOthers)
{
    auto flow = choraleFlow (1);
    // A lock holds a reference to its element as well as its mutex, so the count rises by one for
    // each lock alive.
    const auto countBefore = flow->use_count();
    ScopedObjectLock outer (*flow);
    {
        ScopedObjectLock inner (DocumentNotation::Ptr (flow.get()));
        EXPECT_EQ (inner.get(), flow.get());
        // The temporary pointer is gone by now, which leaves one reference for the outer lock and
        // one for the inner. Taking the second lock on the same thread did not block.
        EXPECT_EQ (flow->use_count(), countBefore + 2);
    }
    // The attempt has to be made on another thread, because the mutex lets its own thread in
    // again. The async policy ensures that; a deferred task would run inside get() on this thread
    // and succeed.
    auto other = std::async (std::launch::async, [&] { return flow->getObjectLock().try_lock(); });
    EXPECT_FALSE (other.get());
    EXPECT_EQ (flow->use_count(), countBefore + 1);
}

TEST (NotationFlow, EditTargetRelayoutAndDisplayStyleReachHostAndManager)
{
    doctest::Fakes fakes;
    RecordingManager manager;
    auto services = fakes.services();
    services.manager = &manager;
    Document document (services);
    auto flow = choraleFlow (1, &document.getDocumentProxy());
    RecordingHost host;
    flow->hostArea = &host;

    graph::NoteNode note;
    const auto order = flow->counter;
    flow->setEditTarget (&note);
    // Choosing a note leaves the counter alone. It goes up by one only when the target is cleared,
    // as the next call shows, and the cleared note is remembered as the previous target.
    EXPECT_EQ (flow->counter, order);
    flow->setEditTarget (nullptr);
    EXPECT_EQ (flow->counter, order + 1);
    EXPECT_EQ (flow->previousEditTarget, &note);
    EXPECT_EQ (manager.targets, (std::vector<graph::Node*> { &note, nullptr }));

    // Cleared first so that each flag seen below was raised by the call just before it.
    flow->needsTypeset = flow->needsAnalysis = flow->systemsChanged = false;
    flow->requestRelayout (false, &note);
    EXPECT_TRUE (flow->needsTypeset);
    // The first argument decides whether the music is analysed again. With false only the layout
    // is marked as out of date, and the node given is kept as the changed one.
    EXPECT_FALSE (flow->needsAnalysis);
    EXPECT_EQ (flow->changedNode, &note);
    flow->requestRelayout (true, nullptr);
    EXPECT_TRUE (flow->needsAnalysis);
    EXPECT_EQ (host.restarts, 2);

    // With false the style is only stored: no flag is raised and the host is not asked, so the
    // caller has to lay out the score itself. With true, below, both happen.
    flow->setTheoryLineDisplayStyle (8, false);
    EXPECT_FALSE (flow->systemsChanged);
    EXPECT_EQ (host.restarts, 2);
    flow->setTheoryLineDisplayStyle (3, true);
    EXPECT_TRUE (flow->systemsChanged);
    EXPECT_EQ (host.restarts, 3);
    EXPECT_EQ (flow->theoryLineDisplayStyle, 3);

    flow->setNoteLocked (&note, true);
    EXPECT_TRUE (note.locked);
}

//==============================================================================
namespace
{
struct Typesetting
{
    Typesetting (int bars, float first, float other) : flow (choraleFlow (bars))
    {
        flow->firstWidth = first * 100.0f;
        flow->width = other * 100.0f;
    }

    // Typesets once and returns what was printed, so that a test can look for warnings. The keep
    // argument asks for the present systems to be respaced instead of cut again.
    std::string run (bool keep = false)
    {
        testing::internal::CaptureStdout();
        EXPECT_TRUE (flow->typeset (keep));
        return testing::internal::GetCapturedStdout();
    }

    // The cuts a justified layout makes at these widths (inches) on a fresh element.
    static modern::SystemBreaks justifiedCuts (int bars, float first, float other, int algorithm)
    {
        // A new element each time, so the cuts depend only on the arguments and not on any earlier
        // layout.
        Typesetting fresh (bars, first, other);
        fresh.flow->house->musicSpacingAlgorithm = algorithm;
        fresh.run();
        return fresh.flow->instantsPerSystem;
    }

    Flow::Ptr flow;
};
} // namespace

TEST (NotationTypesetting, RegionsFollowTheSystems)
{
    // 25 bars leave a short last system, narrower than the page.
    Typesetting t (25, 1.5f, 6.0f);
    // A wide gap makes the missing one below the last system easy to tell from rounding.
    t.flow->house->systemDistance = 3.0f;
    t.run();
    auto& flow = *t.flow;
    const float sh = flow.house->SpaceHeight;
    ASSERT_GT (flow.systems.size(), 2u);
    ASSERT_EQ (flow.regions.size(), flow.systems.size());

    // A first width under two inches is not used: the first system is stretched like the others.
    EXPECT_FLOAT_EQ (flow.systemWidths[0], 5.9f / sh);
    EXPECT_FLOAT_EQ (flow.systemWidths[1], 5.9f / sh);

    float acc = 0.0f;
    for (std::size_t i = 0; i < flow.regions.size(); ++i)
    {
        const auto& r = *flow.regions[i];
        const auto& s = flow.systems[i];
        const bool last = i + 1 == flow.regions.size();
        // The region points at the entry in flow.systems itself, so the regions hold only as long
        // as that vector is not rebuilt.
        EXPECT_EQ (r.system, &s);
        EXPECT_EQ (r.flow, &flow);
        EXPECT_LE (r.size.x, 600.0f + 1e-3f);
        // A region is 0.3 inch wider than its system but no wider than the page: a 5.9 inch system
        // would need 6.2 and is held to 6.0, or 600 units.
        EXPECT_FLOAT_EQ (r.size.x, std::min (s.bounds.width() * sh + 0.3f, 6.0f) * 100.0f);
        const float t0 = s.rowY.front() + flow.house->systemTopPadding;
        // Heights are in staff spaces with y upwards, so the bottom is the smaller number. With
        // the last row at -20 and a gap of 3 it is -27.5; for the last system, which has no gap,
        // it is -24.5.
        const float u = s.rowY.back() - 4.5f - (last ? 0.0f : flow.house->systemDistance);
        EXPECT_FLOAT_EQ (r.size.y, (t0 - u) * sh * 100.0f) << i;
        EXPECT_FLOAT_EQ (r.top, acc * 100.0f);
        // Added to a system's own height, this offset puts the bottom of its region at minus the
        // sum of the heights above it. The paint test for labels relies on the same frame.
        EXPECT_FLOAT_EQ (r.yPos, -u * sh - acc);
        acc += r.size.y / 100.0f;
    }

    // Only the last region lacks the gap below it: the others are systemDistance taller.
    const auto& first = *flow.regions.front();
    const auto& lastRegion = *flow.regions.back();
    // Holds because the systems have the same rows. At a space height of 0.08, for instance, 3
    // spaces make 24 units.
    EXPECT_NEAR (first.size.y - lastRegion.size.y, 3.0f * sh * 100.0f, 0.05f);

    // The last system is narrower than the page: its region is 0.3 inch wider than it.
    const auto& lastSystem = flow.systems.back();
    ASSERT_LT (lastSystem.bounds.width() * sh + 0.3f, 6.0f);
    EXPECT_FLOAT_EQ (lastRegion.size.x, (lastSystem.bounds.width() * sh + 0.3f) * 100.0f);
}

TEST (NotationTypesetting, TableOfCutsAndSpacing)
{
    const int bars = 12;
    const auto wide = Typesetting::justifiedCuts (bars, 6.5f, 6.5f, 2);
    const auto narrow = Typesetting::justifiedCuts (bars, 3.0f, 3.0f, 2);
    const auto wideByDuration = Typesetting::justifiedCuts (bars, 6.5f, 6.5f, 1);
    const auto narrowByDuration = Typesetting::justifiedCuts (bars, 3.0f, 3.0f, 1);
    ASSERT_GT (narrow.size(), wide.size());
    // The end of the last cut is the number of instants in the piece, used below to build a cut
    // that runs past it.
    const int instants = wide.back().back();

    // Two measures' worth of cuts made by hand from the narrow layout: valid, and distinct
    // from both justified layouts.
    modern::SystemBreaks merged;
    // Joins neighbouring cuts in pairs: { 0, 4 }, { 4, 9 }, { 9, 12 } would become { 0, 9 }, { 9,
    // 12 }. An odd cut at the end stays alone, and the result still covers the piece without gaps.
    for (std::size_t i = 0; i < narrow.size(); i += 2)
        merged.push_back ({ narrow[i][0], i + 1 < narrow.size() ? narrow[i + 1][1] : narrow[i][1] });
    // If the merged cuts happened to equal a justified layout, the rows below could not tell kept
    // cuts from rebuilt ones.
    ASSERT_NE (merged, wide);
    ASSERT_NE (merged, wideByDuration);
    const std::vector<float> mergedWidths (merged.size(), 0.0f);

    // Each damaged row starts from its own copy of the valid cuts, so one row's change does not
    // reach the next.
    auto damaged = [&] (auto change) { auto c = merged; change (c); return c; };

    struct Case
    {
        const char* name;
        int algorithm;
        bool lock;
        modern::SystemBreaks cuts;
        std::vector<float> widths;
        // Stored cuts are used only with algorithm 2, the lock on, and cuts and widths that agree.
        // In the other rows the first layout is a justified one, for damaged cuts with a warning
        // as well.
        modern::SystemBreaks expectFirst;   // after typesetting at 6.5 inches
        // With algorithm 2 the second layout keeps whatever the first one made, the replacement
        // for damaged cuts included. Algorithm 1 cuts again for the new width even though it was
        // asked to keep the systems.
        modern::SystemBreaks expectSecond;  // after typesetting again at 3 inches, systems kept
        // An empty list of widths counts as nothing stored and gives no warning, whereas a list
        // one entry short is reported as damage.
        bool warns;
    } cases[] = {
        { "algorithm 1 ignores stored cuts", 1, true, merged, mergedWidths, wideByDuration, narrowByDuration, false },
        { "no stored widths", 2, true, merged, {}, wide, wide, false },
        { "locked cuts are rebuilt once", 2, true, merged, mergedWidths, merged, merged, false },
        { "unlocked cuts give a justified layout", 2, false, merged, mergedWidths, wide, wide, false },
        { "overlapping", 2, true, damaged ([] (auto& c) { c[1][0] -= 1; }), mergedWidths, wide, wide, true },
        { "descending", 2, true, damaged ([] (auto& c) { std::swap (c[0], c[1]); }), mergedWidths, wide, wide, true },
        { "past the end", 2, true, damaged ([&] (auto& c) { c.back()[1] = instants + 5; }), mergedWidths, wide, wide, true },
        { "music left out", 2, true, damaged ([] (auto& c) { c[1][0] += 3; }), mergedWidths, wide, wide, true },
        { "short of the end", 2, true, damaged ([] (auto& c) { c.pop_back(); }), std::vector<float> (merged.size() - 1, 0.0f), wide, wide, true },
        { "three entries", 2, true, damaged ([] (auto& c) { c[0].push_back (7); }), mergedWidths, wide, wide, true },
        { "a width missing", 2, true, merged, std::vector<float> (merged.size() - 1, 0.0f), wide, wide, true },
        { "a width not finite", 2, true, merged, std::vector<float> (merged.size(), std::numeric_limits<float>::quiet_NaN()), wide, wide, true },
    };

    for (const auto& c : cases)
    {
        Typesetting t (bars, 6.5f, 6.5f);
        t.flow->house->musicSpacingAlgorithm = c.algorithm;
        t.flow->lockSystems = c.lock;
        t.flow->instantsPerSystem = c.cuts;
        t.flow->systemWidths = c.widths;

        const auto printed = t.run();
        EXPECT_EQ (t.flow->instantsPerSystem, c.expectFirst) << c.name;
        EXPECT_EQ (t.flow->systems.size(), c.expectFirst.size()) << c.name;
        EXPECT_EQ (t.flow->regions.size(), t.flow->systems.size()) << c.name;
        // Checked in both directions: a damaged row must warn, and a valid or merely unused set of
        // cuts must not.
        EXPECT_EQ (printed.find ("Warning:") != std::string::npos, c.warns) << c.name << printed;
        EXPECT_FALSE (t.flow->keepSystems);

        // Later typesettings at another width keep the systems where the cut is kept.
        t.flow->firstWidth = t.flow->width = 300.0f;
        t.run (true);
        EXPECT_EQ (t.flow->instantsPerSystem, c.expectSecond) << c.name;
        EXPECT_EQ (t.flow->systems.size(), c.expectSecond.size()) << c.name;
    }

    // Unlocked, with the cut kept by the caller: respaced in place; not kept: cut again.
    Typesetting t (bars, 6.5f, 6.5f);
    t.flow->house->musicSpacingAlgorithm = 2;
    t.run();
    t.flow->firstWidth = t.flow->width = 300.0f;
    t.run (true);
    // Nothing is locked or loaded here; the caller's argument alone keeps the six and a half inch
    // cuts on a page of three inches.
    EXPECT_EQ (t.flow->instantsPerSystem, wide);
    t.run (false);
    EXPECT_EQ (t.flow->instantsPerSystem, narrow);
}

TEST (NotationTypesetting, HouseCopyTakesTheContextsColoursAndTheDocumentsSettings)
{
    modern::EngravingContext context;
    for (std::size_t i = 0; i < context.colours.size(); ++i)
        context.colours[i] = juce::Colour (juce::uint8 (10 * i), juce::uint8 (200 - i), juce::uint8 (i), juce::uint8 (255));

    doctest::Fakes fakes;
    Document document (fakes.services());
    document.getDocumentProxy().setRole (1);
    Flow::Ptr flow (new Flow (context, &document.getDocumentProxy()));
    flow->theoryLineDisplayStyle = 12;
    flow->prepareHouseStyle();

    const auto& h = *flow->house;
    // Listed in the order of the context's slots 0 to 8, so the index alone gives the expected
    // colour.
    const ColourRGBA* order[] = { &h.errorColor, &h.warningColor, &h.remarkColor, &h.commentColor, &h.nonHarmonicColor,
                                  &h.nonHarmonicTextColor, &h.sonorityNumberColor, &h.theoryColor, &h.draggableColor };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (*order[i], ColourRGBA (10 * i, 200 - i, i)) << i;
    EXPECT_EQ (h.theoryLineDisplayStyle, 12);
    // Follows from the role 1 set on the proxy above; the flow takes it from its document when the
    // style is prepared.
    EXPECT_TRUE (h.inStudentRole);
}

//==============================================================================
namespace
{
// Records the fill and the box of each path in drawing order, so that two ways of painting can be
// compared entry by entry.
class RecordingPainter : public bbs::Painter
{
public:
    struct Drawn
    {
        ColourRGBA fill;
        Box2 bounds;
    };

    void Paint (bbs::Portfolio*, Properties*) override {}
    void DrawPath (const VectorPath& path, const Affine& t) override
    {
        // Both transforms are applied before the box is taken, so the recorded position is where
        // the path lands and not its place in its own coordinates.
        drawn.push_back ({ getStyle().fillColour, path.boundsUnder (currentTransform * t) });
    }

    std::vector<Drawn> drawn;
};
} // namespace

TEST (NotationRegions, PaintAtTheirOffsetWithTheHouseScaleAndStudentRests)
{
    const ColourRGBA darkMagenta (139, 0, 139);

    for (int role : { 4, 1 })
    {
        doctest::Fakes fakes;
        Document document (fakes.services());
        document.getDocumentProxy().setRole (role);
        // The r on the soprano's second beat is the rest whose colour depends on the role; without
        // it no path could be magenta for either.
        auto flow = flowOf ("S: C5 r D5 E5 |\nA: G4 G4 G4 G4 |\nT: E4 E4 E4 E4 |\nB: C3 C3 C3 C3 |\n", &document.getDocumentProxy());
        flow->firstWidth = flow->width = 650.0f;
        flow->house->SpaceHeight = 0.1f;
        testing::internal::CaptureStdout();
        flow->typeset (false);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ (flow->regions.size(), 1u);
        const auto& region = *flow->regions.front();

        RecordingPainter viaRegion, direct;
        region.paint (viaRegion);
        // The same system painted without the region, using what paint is expected to pass on: an
        // offset of 0.1 inch and the region's own height, the house's space height as scale, and
        // the student flag for role 1 only.
        flow->systems.front().paint (direct, Vec2 (0.1f, region.yPos), 0.1f, nullptr, true, role == 1);
        ASSERT_EQ (viaRegion.drawn.size(), direct.drawn.size());
        ASSERT_FALSE (direct.drawn.empty());
        int magenta = 0;
        // A box can have coordinates that are not numbers, and such a value is unequal even to
        // itself, so two of them are counted as the same.
        const auto same = [] (float a, float b) { return (std::isnan (a) && std::isnan (b)) || std::abs (a - b) < 1e-4f; };
        for (std::size_t i = 0; i < direct.drawn.size(); ++i)
        {
            EXPECT_EQ (viaRegion.drawn[i].fill, direct.drawn[i].fill);
            EXPECT_TRUE (same (viaRegion.drawn[i].bounds.left(), direct.drawn[i].bounds.left())) << i;
            EXPECT_TRUE (same (viaRegion.drawn[i].bounds.top(), direct.drawn[i].bounds.top())) << i;
            magenta += viaRegion.drawn[i].fill == darkMagenta;
        }
        EXPECT_EQ (magenta > 0, role == 1) << role;
    }
}

// Writes the regions one under the other, each clipped to its own box as a page draws it, to
// a picture when VELTRANA_SNAPSHOT_DIR names a folder.
static void snapshotOfRegions (const Flow& flow, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELTRANA_SNAPSHOT_DIR", {});
    // Without the variable nothing is drawn or written, so ordinary test runs leave no files
    // behind.
    if (folder.isEmpty() || flow.regions.empty())
        return;
    float width = 0.0f, height = 0.0f;
    for (const auto& region : flow.regions)
    {
        width = std::max (width, region->size.x);
        // The picture is as wide as the widest region and as high as all of them together, with
        // one pixel to spare for rounding.
        height += region->size.y;
    }
    juce::Image image (juce::Image::RGB, juce::roundToInt (width) + 1, juce::roundToInt (height) + 1, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    float top = 0.0f;
    for (const auto& region : flow.regions)
    {
        // Restores the graphics at the end of each round. Otherwise the clip regions would
        // intersect one another and the second region would have nothing left to draw in.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<float> (0.0f, top, region->size.x, region->size.y).toNearestInt());
        bbs::painters::JUCE painter (g);
        painter.originX = 0.0f;
        // A region already paints itself at its own top, so only the difference from its place in
        // the picture is added, which is about zero while both sums grow by the same heights.
        painter.originY = top - region->top;
        painter.width = region->size.x;
        painter.height = region->size.y;
        region->paint (painter);
        top += region->size.y;
    }
    juce::FileOutputStream out (juce::File (folder).getChildFile (name.replaceCharacters (" ,", "__") + ".png"));
    // JUCE opens an existing file for appending. Going back to the start and cutting the file off
    // there makes a new run replace the old picture.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Every line of labels under a system is inside the region that shows the system: a pivot
// chord's two numerals with its boxed function label, a secondary chord's second numeral,
// numerals under figures. Each case also draws below the row's usual four and a half spaces,
// so that it tests the region's own bottom.
TEST (NotationRegions, EveryLineOfLabelsLiesInsideItsRegion)
{
    struct Case
    {
        const char* name;
        const char* score;
        std::int16_t style;
    };
    const char* const modulation = "key: C major\nS: E5 E5 F#5 G5 | G5 F#5 G5/2\nA: G4 A4 A4 G4 | G4 A4 B4/2\n"
                                   "T: C4 C4 D4 D4 | E4 D4 D4/2\nB: C3 A2 D3 B2 | C3 D3 G2/2\n";
    const Case cases[] {
        { "pivot chord with its function label", modulation, 7 },
        { "numerals under figures", modulation, 10 },
    };

    for (const auto& c : cases)
    {
        // The narrow page breaks the music into more systems, so regions with and without a gap
        // below them are tested.
        for (const float width : { 6.5f, 2.5f })
        {
            auto flow = flowOf (c.score);
            flow->firstWidth = flow->width = width * 100.0f;
            testing::internal::CaptureStdout();
            // The order matters: the analysis provides the labels, then the style chooses how they
            // are written without asking for a layout, and typesetting then measures them.
            flow->runAnalysis();
            flow->setTheoryLineDisplayStyle (c.style, false);
            flow->typeset (false);
            testing::internal::GetCapturedStdout();
            ASSERT_FALSE (flow->regions.empty()) << c.name;
            const float sh = flow->house->SpaceHeight;

            bool belowTheUsualBottom = false;
            for (std::size_t i = 0; i < flow->regions.size(); ++i)
            {
                const auto& region = *flow->regions[i];
                const auto& system = flow->systems[i];
                RecordingPainter painter;
                region.paint (painter);
                ASSERT_FALSE (painter.drawn.empty()) << c.name;
                // The region's own frame (inches, y upwards): from -top down to
                // height - top up.
                const float bottom = -region.top / 100.0f, top = (region.size.y - region.top) / 100.0f;
                // Where the region would end if it allowed only the usual four and a half spaces
                // under the last row, in the same frame as the drawn boxes.
                const float usualBottom = region.yPos + (system.rowY.back() - 4.5f) * sh;
                for (const auto& d : painter.drawn)
                {
                    if (d.bounds.isEmpty())
                        continue;
                    // With y upwards a box's bottom is its smaller height, so it has to be at or
                    // above the region's bottom. The slack of 0.0001 inch covers rounding.
                    EXPECT_GE (d.bounds.bottom(), bottom - 1e-4f) << c.name << ", system " << i << " at " << width;
                    EXPECT_LE (d.bounds.top(), top + 1e-4f) << c.name << ", system " << i << " at " << width;
                    // Once true it stays true: it is enough that one label in one system of this
                    // layout reaches that far down.
                    belowTheUsualBottom = belowTheUsualBottom || d.bounds.bottom() < usualBottom;
                }
            }
            EXPECT_TRUE (belowTheUsualBottom) << c.name << ": nothing reaches below the usual bottom";
            snapshotOfRegions (*flow, juce::String (c.name) + " " + juce::String (width));
        }
    }
}

TEST (NotationFlowObject, AttachmentsImportThemselvesInOrder)
{
    // A default juce::Uuid is random, so the three differ from each other on each run.
    const juce::Uuid three, five, seven;

    struct Resource : Vl2Resource
    {
        explicit Resource (const juce::Uuid& id) { uuid = id; }
    };

    struct Lookup : Vl2AttachmentLookup
    {
        // Records the question before searching, so ids that are not found are listed too. The
        // pointer returned is still owned by resources, and null means there is no such resource.
        Vl2Resource* findResource (const juce::Uuid& id) override
        {
            asked.push_back (id);
            for (auto& r : resources)
                if (r->uuid == id)
                    return r.get();
            return nullptr;
        }
        void importResource (Vl2Resource& resource, Document&, const juce::ValueTree& tree) override
        {
            imported.push_back (resource.uuid);
            trees.push_back (tree);
        }
        std::vector<std::unique_ptr<Resource>> resources;
        std::vector<juce::Uuid> asked, imported;
        std::vector<juce::ValueTree> trees;
    } lookup;
    // Stored in the opposite order to the attachments, and without five, so the order of the
    // imports can come only from the flow's own list.
    lookup.resources.push_back (std::make_unique<Resource> (seven));
    lookup.resources.push_back (std::make_unique<Resource> (three));

    doctest::Fakes fakes;
    Document document (fakes.services());
    auto flow = choraleFlow (1);
    flow->attachments = { three, five, seven };
    auto tree = NotationElement::make();
    flow->importVl2Attachments (lookup, document, tree);
    EXPECT_EQ (lookup.asked, (std::vector<juce::Uuid> { three, five, seven }));
    // The unknown id was asked for and passed over, and the attachment after it was still
    // imported.
    EXPECT_EQ (lookup.imported, (std::vector<juce::Uuid> { three, seven }));
    ASSERT_EQ (lookup.trees.size(), 2u);
    // Juce trees compare equal only when they refer to the same shared node, so the import was
    // given this very element and not a copy of it.
    EXPECT_EQ (lookup.trees[0], tree);
    EXPECT_FALSE (Vl2FlowObject().isAssessment());
}

} // namespace document_notation_flow_test
