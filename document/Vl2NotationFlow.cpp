/*
 * Turns a score into painted regions, and into archive bytes and back. typeset drops the old
 * regions and calls layoutRegions, which refreshes the house style, chooses how to cut or respace
 * the systems and makes one region per system; a region then paints its system with the playhead
 * over it. The same serialize serves payloads, which load into an existing element, and snapshots,
 * which yield a new one. requestRelayout only raises flags and asks the host to start a layout.
 * Regions point into the system list, so the list must stay put while they live.
 */
#include "document/Vl2NotationFlow.h"

#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/NotationHost.h"
#include "document/Veltrana2DocumentProxy.h"
#include "music/archive/TwoWayArchive.h"
#include "primitives/Painter.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>

//==============================================================================
void NotationFlowRegion::paint (bbs::Painter& painter) const
{
    if (system == nullptr)
        return;

    const float spaceHeight = flow != nullptr && flow->house != nullptr ? flow->house->SpaceHeight : modern::House().SpaceHeight;
    const bool student = documentProxy != nullptr && documentProxy->isStudentRole();
    system->paint (painter, Vec2 (0.1f, yPos), spaceHeight, flow, true, student);

    Box2 box;
    // The index comes from pointer arithmetic, so system must be an element of this flow's own
    // list and not a copy.
    if (flow != nullptr && flow->findPlayheadBox (static_cast<int> (system - flow->systems.data()), box))
    {
        // The box is in staff spaces relative to the system, so it needs the same origin and scale
        // that system->paint was given.
        painter.translate (Vec2 (0.1f, yPos));
        painter.scale (spaceHeight);
        painter.setFillColour (Vl2NotationFlow::playheadColour());
        VectorPath shape;
        shape.addPolygon ({ box.bottomLeft(), box.bottomRight(), box.topRight(), box.topLeft() }, Affine());
        painter.DrawPath (shape, Affine());
        painter.Revert (2);
    }
}

//==============================================================================
void Vl2NotationFlow::setPlayhead (const graph::Node* columnTop)
{
    // The exchange stores the new column and yields the old one in a single atomic step, so
    // setting the same column again costs no repaint.
    if (playhead.exchange (columnTop) != columnTop)
        repaintAreas();
}

// Searches one system for the playhead's column and answers false when it stands in another
// system, so each region can ask for itself.
bool Vl2NotationFlow::findPlayheadBox (int systemIndex, Box2& box) const
{
    // Loaded once, so the whole search works with one column even if setPlayhead runs meanwhile.
    const graph::Node* top = playhead.load();
    if (top == nullptr || systemIndex < 0 || systemIndex >= static_cast<int> (systems.size()))
        return false;
    const modern::System& system = systems[static_cast<std::size_t> (systemIndex)];
    for (std::size_t j = 0; j < system.columns.size() && j < system.xPositions.size(); ++j)
    {
        const modern::Column& column = system.columns[j];
        // A column belongs to the playhead when its first stamp's owning island is that node; the
        // chord token test passes over columns that hold only such things as clefs or keys.
        if (column.rowCount() == 0 || modern::owningIsland (column.stampAt (0)) != top
            || ! column.holdsTokenOfKind (graph::NodeKind::ChordToken))
            continue;
        // The rows' ink gives only the horizontal extent; the height comes from the system's
        // bounds, so the bar spans the whole system.
        Box2 ink;
        for (int k = 0; k < column.rowCount(); ++k)
            ink.unionWith (column.inkAt (k));
        if (ink.isEmpty() || system.bounds.isEmpty())
            return false;
        const float x = system.xPositions[j];
        // Half a staff space is added on each side: a column at x 10 with ink from -0.2 to 1.2
        // gives a box from 9.3 to 11.7.
        box = Box2 (x + ink.left() - 0.5f, system.bounds.bottom(), x + ink.right() + 0.5f, system.bounds.top());
        return true;
    }
    return false;
}

Vl2NotationFlow::Vl2NotationFlow (const modern::EngravingContext& context, Veltrana2DocumentProxy* proxy, menc::Music* music)
    : modern::Piece (music, context.house, &context), engravingContext (&context), documentProxy (proxy)
{
    if (music != nullptr)
    {
        const auto& analyses = music->scoreInfo.analyses;

        // The default analysis type stays when the score lists it or lists none; otherwise the
        // first listed one is taken, so that the type is one the score has.
        if (! analyses.empty() && std::find (analyses.begin(), analyses.end(), std::int32_t (analysisType)) == analyses.end())
            analysisType = std::int16_t (analyses.front());
    }

    // No relayout is asked for here, since the score has no host area during construction; only
    // the style is stored.
    setTheoryLineDisplayStyle (displayStyleForAnalysisType (analysisType), false);
}

// Starts with an empty Music, because serialize loads into the one that getMusic finds and skips
// the field when there is none.
Vl2NotationFlow::Vl2NotationFlow (const modern::EngravingContext& context, Veltrana2DocumentProxy* proxy)
    : modern::Piece (new menc::Music (graph::analysisNodeFactory()), context.house, &context),
      engravingContext (&context), documentProxy (proxy)
{
}

Vl2NotationFlow::~Vl2NotationFlow()
{
    // Regions point into the system list; they go first.
    regions.clear();
}

// The archive passes its context untyped, so it must be a NotationArchiveContext; the proxy in it
// may be null, the engraving context may not.
Vl2NotationFlow* Vl2NotationFlow::createForArchive (void* context, void*)
{
    const auto* c = static_cast<const NotationArchiveContext*> (context);

    if (c == nullptr || c->engraving == nullptr)
    {
        std::cout << "Error: a score cannot be loaded without its engraving context." << std::endl;
        return nullptr;
    }

    return new Vl2NotationFlow (*c->engraving, c->documentProxy);
}

// Type 2 gives style 3, for example; types 1 and 4 share style 1, and a type outside 1 to 6 gives
// 0.
std::int16_t Vl2NotationFlow::displayStyleForAnalysisType (std::int32_t type) noexcept
{
    switch (type)
    {
        case 1: return 1;
        case 2: return 3;
        case 3: return 5;
        case 4: return 1;
        case 5: return 8;
        case 6: return 12;
        default: return 0;
    }
}

// Null when there is no music or when the graph is of another class, so callers test the result.
menc::Music* Vl2NotationFlow::getMusic() const noexcept
{
    return dynamic_cast<menc::Music*> (music.get());
}

//==============================================================================
void Vl2NotationFlow::serialize (TwoWayArchive& archive)
{
    // Proof that loading reached this object: the readers refuse a result in which the flag is
    // still false.
    if (archive.isLoading())
        loadedFromArchive = true;

    // The strings are the field names in stored scores, so changing one cuts the link to existing
    // data even if the member keeps its name.
    archive.bind ("Type", Type);
    archive.bind ("RandomWidth", RandomWidth);
    archive.bind ("RandomAccidentals", RandomAccidentals);
    archive.bind ("HideKeysig", HideKeysig);
    archive.bind ("GradingWeight", GradingWeight);
    archive.bind ("GradingPoints", GradingPoints);
    archive.bind ("PlaybackEnabled", PlaybackEnabled);
    archive.bind ("AnalysisType", analysisType);
    archive.bind ("TheoryLineDisplayStyle", theoryLineDisplayStyle);
    archive.bind ("PointDistribution", pointDistribution);

    if (auto* m = getMusic())
    {
        archive.bind ("Music", *m);

        // The outcome of loading the music is kept in a flag, because serialize has no result to
        // report it with.
        if (archive.isLoading() && m->loadFailed)
            musicLoadFailed = true;
    }

    // The house style is bound by reference, so one must exist before the bind below, whether
    // writing or loading.
    if (house == nullptr)
        house = std::make_unique<modern::House> (engravingContext != nullptr ? engravingContext->house : modern::House());

    archive.bind ("HouseStyle", *house);
    // The cuts and widths are taken as they come; storedCutsUsable checks them once the grid
    // exists to compare them with.
    archive.bind ("instantsPerSystem", instantsPerSystem);
    archive.bind ("systemWidths", systemWidths);
    archive.bind ("analysisSettings", analysisSettings);
    archive.bind ("lockSystems", lockSystems);
}

//==============================================================================
namespace
{
// Hands over the pointer rather than the object, so a null element reaches the archive too;
// readNotationSnapshot takes an empty root as a null score.
bool writeRoot (juce::OutputStream& out, Vl2NotationFlow* element)
{
    TwoWayArchive archive (out);
    return archive.writeToStream (element);
}
} // namespace

bool writeNotationPayload (juce::OutputStream& out, Vl2NotationFlow* element)
{
    if (element == nullptr)
        return false;

    TwoWayArchive archive (out);
    const bool written = archive.writeToStream (*element);
    element->setWrittenCost (archive);
    return written;
}

bool readNotationPayload (juce::InputStream& in, Vl2NotationFlow& element, const NotationArchiveContext* context,
                          prim::OpenContext& open, juce::String* problem)
{
    // The cast only meets the archive's parameter type; createForArchive reads the context as
    // const.
    TwoWayArchive archive (in, const_cast<NotationArchiveContext*> (context), open);

    // Prefers the archive's own account of the problem and falls back on the caller's words when
    // it has none.
    const auto refused = [&] (const juce::String& otherwise)
    {
        if (problem != nullptr)
            *problem = archive.getLoadProblem().empty() ? otherwise : juce::String (archive.getLoadProblem());

        return false;
    };

    if (! archive.loadHeader())
        return refused ("its header does not check");

    // serialize runs only when the root field refers to a usable record.
    element.loadedFromArchive = false;
    // Both flags are cleared first, because the element may have been loaded before and an old
    // value would speak for this read.
    element.musicLoadFailed = false;

    // The archive's result alone is not enough: serialize must also have run, and the music inside
    // must have loaded.
    if (! archive.readFromStream (element) || ! element.loadedFromArchive || element.musicLoadFailed)
    {
        std::cout << "Error: the notation payload holds no usable score." << std::endl;
        return refused ("it holds no usable score");
    }

    return true;
}

bool writeNotationSnapshot (juce::OutputStream& out, const Vl2NotationFlow::Ptr& element)
{
    return writeRoot (out, element.get());
}

namespace
{
enum class RootState { unreadable, missing, empty, present };

// Looks only at the header and the root field, without building a score. The stream does not copy
// the bytes, so they must outlive it.
RootState rootState (const juce::MemoryBlock& bytes, prim::OpenContext& open)
{
    juce::MemoryInputStream in (bytes, false);
    TwoWayArchive archive (in, nullptr, open);

    if (! archive.loadHeader())
        return RootState::unreadable;

    auto root = archive.findField ("");
    return root == nullptr ? RootState::missing : (root->isEmpty() ? RootState::empty : RootState::present);
}
} // namespace

bool readNotationSnapshot (juce::InputStream& in, Vl2NotationFlow::Ptr& element, const NotationArchiveContext* context,
                           prim::OpenContext& open)
{
    // The input is read twice, first for its root state and then for the score, so it is buffered
    // whole.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);

    switch (rootState (bytes, open))
    {
        case RootState::unreadable:
        case RootState::missing:
            return false;
        case RootState::empty:
            // A stored null score is a successful read; on the failing paths the caller's element
            // stays untouched.
            element = nullptr;
            return true;
        case RootState::present:
            break;
    }

    // Checked only now, since an empty root can be read without any engraving context.
    if (context == nullptr || context->engraving == nullptr)
    {
        std::cout << "Error: a score cannot be loaded without its engraving context." << std::endl;
        return false;
    }

    juce::MemoryInputStream source (bytes, false);
    TwoWayArchive archive (source, const_cast<NotationArchiveContext*> (context), open);
    Vl2NotationFlow* raw = nullptr;
    const bool read = archive.readFromStream (raw);
    // Takes hold of the raw pointer at once, so a score that is refused below is released on
    // return.
    Vl2NotationFlow::Ptr loaded (raw);

    if (! read || loaded == nullptr || ! loaded->loadedFromArchive || loaded->musicLoadFailed)
        return false;

    element = std::move (loaded);
    return true;
}

//==============================================================================
bool Vl2NotationFlow::writePayload (juce::OutputStream& out)
{
    return writeNotationPayload (out, this);
}

namespace
{
// A score's archive body, walked and waiting to be compressed and sealed.
class PreparedNotationBody : public DocumentNotation::PreparedPayload
{
public:
    // Works from the finished bytes alone and never touches the score, so it can run after the
    // score has changed again.
    bool write (juce::OutputStream& out) const override { return TwoWayArchive::sealBody (body, out); }

    std::vector<std::uint8_t> body;
};
} // namespace

// Walks the score now and leaves compressing and sealing to write; null means that the walk
// failed. The stream only satisfies the archive's constructor.
std::unique_ptr<DocumentNotation::PreparedPayload> Vl2NotationFlow::preparePayload()
{
    auto prepared = std::make_unique<PreparedNotationBody>();
    juce::MemoryOutputStream unused;
    TwoWayArchive archive (unused);

    if (! archive.writeBody (*this, prepared->body))
        return nullptr;

    setWrittenCost (archive);

    return prepared;
}

void Vl2NotationFlow::setWrittenCost (const TwoWayArchive& archive)
{
    const auto cost = archive.getWrittenCost();
    // Cleared first, so kinds of cost that are not set below do not keep figures from an earlier
    // write.
    payloadCost = {};
    payloadCost[(size_t) prim::OpenContext::Cost::inflatedBytes] = cost.bodyBytes;
    payloadCost[(size_t) prim::OpenContext::Cost::objects] = cost.objects;
    payloadCost[(size_t) prim::OpenContext::Cost::elementMemory] = cost.elementMemory;
}

bool Vl2NotationFlow::readPayload (juce::InputStream& in, prim::OpenContext& open, juce::String& problem)
{
    NotationArchiveContext context { engravingContext, documentProxy };
    return readNotationPayload (in, *this, &context, open, &problem);
}

// Replaces the former snapshot, under the object lock so that the score and its bytes are not used
// by another holder meanwhile.
void Vl2NotationFlow::saveToMemory()
{
    std::scoped_lock lock (getObjectLock());
    snapshot.reset();
    juce::MemoryOutputStream out (snapshot, false);

    if (! writeRoot (out, this))
        std::cout << "Error: the score's snapshot could not be written." << std::endl;
}

// Answers the score to use from now on: a new object on success, this one when there is no
// snapshot or it cannot be read. Callers must go on with the result.
DocumentNotation::Ptr Vl2NotationFlow::restoreFromMemory (Veltrana2DocumentProxy& proxy)
{
    std::scoped_lock lock (getObjectLock());
    DocumentNotation::Ptr self (this);

    if (snapshot.isEmpty())
    {
        std::cout << "Warning: the score has no snapshot to restore; it stays as it is." << std::endl;
        return self;
    }

    NotationArchiveContext context { engravingContext, &proxy };
    juce::MemoryInputStream in (snapshot, false);
    Ptr restored;
    // The snapshot is read as a file of its own size would be.
    prim::OpenContext open ("the score's snapshot", snapshot.getSize());

    if (! readNotationSnapshot (in, restored, &context, open) || restored == nullptr)
    {
        std::cout << "Error: the score's snapshot could not be read; the score stays as it is." << std::endl;
        return self;
    }

    // The widths and the host area are not part of the archive, so they are carried over by hand.
    restored->firstWidth = firstWidth;
    restored->width = width;
    restored->hostArea = hostArea;

    // The host gets the restored score before the relayout, which is started through that host.
    if (hostArea != nullptr)
        hostArea->setNotation (*restored);

    restored->requestRelayout (false, nullptr);
    return restored;
}

//==============================================================================
void Vl2NotationFlow::setEditTarget (graph::Node* node)
{
    previousEditTarget = editTarget;
    editTarget = node != nullptr ? graph::nodeAs<graph::NoteNode> (node) : nullptr;
    // Keeps the node whatever its kind, while editTarget is meant for note nodes only.
    editTargetNode = node;

    if (node == nullptr)
        nextOrder();

    if (documentProxy != nullptr)
        if (auto* manager = documentProxy->getDocument().getManager())
            manager->updateNotationPanels (node);
}

void Vl2NotationFlow::requestRelayout (bool reanalyse, graph::NoteNode* node)
{
    needsTypeset = true;
    changedNode = node;

    // Only raised here, never lowered, so a later request without analysis does not cancel one
    // still waiting.
    if (reanalyse)
        needsAnalysis = true;

    // The flags above are set first, so the layout that starts now finds them.
    if (hostArea != nullptr)
        hostArea->restartLayout();
}

void Vl2NotationFlow::setTheoryLineDisplayStyle (std::int16_t style, bool relayout)
{
    theoryLineDisplayStyle = style;

    if (relayout)
    {
        systemsChanged = true;
        requestRelayout (false, nullptr);
    }
}

// The system widths are in staff spaces, so they are rescaled to keep their real length: 50 spaces
// of 0.08 become 40 spaces of 0.1, both 4 long. The house style must already exist.
void Vl2NotationFlow::setSpaceHeight (float value)
{
    if (! std::isfinite (value) || value <= 0.0f)
    {
        std::cout << "Error: staff space height " << value << " refused; a staff space must be a positive length." << std::endl;
        return;
    }

    const float old = house->SpaceHeight;

    for (auto& w : systemWidths)
        w *= old / value;

    house->SpaceHeight = value;
}

void Vl2NotationFlow::setNoteLocked (graph::NoteNode* note, bool locked)
{
    if (note != nullptr)
        note->locked = locked;
}

void Vl2NotationFlow::applyGradingDisplay()
{
    auto& h = *house;
    // Only the low four bits choose the display, so a Type of 0x12 counts as kind 2; kinds other
    // than 1, 2 and 3 leave the house style as it is.
    const int kind = Type & 0xF;

    if (kind == 2)
    {
        h.showAbbreviationsAboveScore = h.showInScoreGraphics = h.colorizeInScoreMarkup = h.showAnalysisMarkup = true;
        h.colorizeAnalysisMarkup = false;
    }
    else if (kind == 1)
    {
        h.showAbbreviationsAboveScore = h.showAnalysisMarkup = h.colorizeAnalysisMarkup = true;
        h.showInScoreGraphics = h.colorizeInScoreMarkup = false;
    }
    else if (kind == 3)
    {
        h.showAbbreviationsAboveScore = h.showInScoreGraphics = h.colorizeInScoreMarkup = true;
        h.showAnalysisMarkup = h.colorizeAnalysisMarkup = true;
    }
}

//==============================================================================
bool Vl2NotationFlow::typeset (bool keepSystemCut)
{
    clearItems();
    engraveAll = true;
    keepSystems = keepSystemCut;

    if (auto* m = getMusic())
        static_cast<graph::MusicGraph*> (m)->assignBeams (m->beamStyle, true);

    // layoutRegions only appends regions and may rebuild the systems they point to, so the old
    // ones go before it runs.
    regions.clear();
    // Widths are held in hundredths of the layout's unit: 1650 becomes 16.5. The region sizes are
    // multiplied back by 100.
    layoutRegions (firstWidth / 100.0f, width / 100.0f);
    return true;
}

void Vl2NotationFlow::prepareHouseStyle()
{
    if (house == nullptr)
        house = std::make_unique<modern::House> (engravingContext != nullptr ? engravingContext->house : modern::House());

    auto& h = *house;
    h.theoryLineDisplayStyle = theoryLineDisplayStyle;

    if (engravingContext != nullptr)
    {
        // Paired by position with the context's colours, so a colour added there needs its target
        // here at the same index.
        ColourRGBA* targets[] = { &h.errorColor, &h.warningColor, &h.remarkColor, &h.commentColor, &h.nonHarmonicColor,
                                  &h.nonHarmonicTextColor, &h.sonorityNumberColor, &h.theoryColor, &h.draggableColor };

        for (std::size_t i = 0; i < engravingContext->colours.size(); ++i)
        {
            const auto& c = engravingContext->colours[i];
            *targets[i] = ColourRGBA (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha());
        }
    }

    h.inStudentRole = documentProxy != nullptr && documentProxy->isStudentRole();
}

// Compares the stored cuts with the current grid, which must have been rebuilt first. With 20
// instants, the cuts 0 to 8 and 9 to 20 pass if instant 8 holds no chord token.
bool Vl2NotationFlow::storedCutsUsable() const
{
    const int instants = grid.instantCount;
    int covered = 0;

    if (instantsPerSystem.empty() || systemWidths.size() != instantsPerSystem.size())
        return false;

    for (const auto& cut : instantsPerSystem)
    {
        // A cut is a first instant and the one after its last; cuts must hold something, run in
        // order, not overlap and end within the grid.
        if (cut.size() != 2 || cut[0] < covered || cut[0] >= cut[1] || cut[1] > instants)
            return false;

        // Instants between two systems may only hold what opens the next one (clefs, keys).
        for (int j = covered; j < cut[0]; ++j)
            if (columnOfInstant (j).holdsTokenOfKind (graph::NodeKind::ChordToken))
                return false;

        covered = cut[1];
    }

    for (float w : systemWidths)
        if (! std::isfinite (w) || w < 0.0f)
            return false;

    // The last cut must reach the end exactly, or the closing instants would belong to no system.
    return covered == instants;
}

namespace
{
// The lowest ink of a placed system (every row of every column where it stands); +infinity
// for a system without ink.
float lowestInk (const modern::System& system)
{
    // Heights grow upwards, so the lowest ink is the minimum; starting at infinity lets a system
    // without ink drop out of the caller's own std::min.
    float lowest = std::numeric_limits<float>::infinity();
    for (std::size_t j = 0; j < system.columns.size() && j < system.xPositions.size(); ++j)
        for (int k = 0; k < system.columns[j].rowCount() && k < int (system.rowY.size()); ++k)
            if (const Box2 ink = system.columns[j].inkAt (k); ! ink.isEmpty() && system.columns[j].stampAt (k) != nullptr)
                lowest = std::min (lowest, ink.bottom() + system.rowY[std::size_t (k)]);
    return lowest;
}
} // namespace

void Vl2NotationFlow::layoutRegions (float a, float b)
{
    // Space (in staff spaces) between the lowest ink of a system and its region's bottom.
    constexpr float labelClearance = 0.5f;

    // A first width below 2 counts as not set, and the first system gets the width of the others.
    if (a < 2.0f)
        a = b;

    // Has to come before the first use of house below, since it creates a style that is not there
    // yet.
    prepareHouseStyle();

    if (auto* m = getMusic())
        key = std::int16_t (m->scoreInfo.key);

    cadential64Label = documentProxy != nullptr && documentProxy->getCadential64Label();
    neapolitan6Label = documentProxy != nullptr && documentProxy->getNeapolitan6Label();

    enum { justified, fromBreaks, respace } choice = justified;

    // Stored widths are used only outside spacing algorithm 1. Unlocked systems are respaced just
    // when typeset was asked to keep the cut; locked ones are built from the stored breaks if no
    // systems exist yet, as after loading, and respaced otherwise.
    if (house->musicSpacingAlgorithm != 1 && ! systemWidths.empty())
    {
        if (! lockSystems)
            choice = keepSystems && ! systems.empty() ? respace : justified;
        else
            choice = systems.empty() ? fromBreaks : respace;
    }

    if (choice != justified)
    {
        // The stored cuts and widths come from files and earlier layouts: they must still
        // describe this score before systems are built or respaced from them.
        engraveAndRebuildGrid (engraveAll);
        engraveAll = false;

        // Respacing works on the systems at hand, so there must also be exactly one for each
        // stored cut.
        if (! storedCutsUsable() || (choice == respace && systems.size() != instantsPerSystem.size()))
        {
            std::cout << "Warning: the stored system cut does not fit the score; the systems are cut again." << std::endl;
            choice = justified;
        }
    }

    // The 0.1 taken off is the left offset at which a region paints its system.
    if (choice == justified)
        layoutSystemsJustified (systems, a - 0.1f, b - 0.1f, instantsPerSystem, systemWidths);
    else if (choice == fromBreaks)
        layoutSystemsFromBreaks (systems, instantsPerSystem, systemWidths);
    else
        relayoutSystems (systems, systemWidths, false);

    const float spaceHeight = house->SpaceHeight;
    float acc = 0.0f;

    for (std::size_t i = 0; i < systems.size(); ++i)
    {
        const auto& system = systems[i];
        auto region = std::make_unique<NotationFlowRegion> (documentProxy, this, &system);

        // The system's width is converted from staff spaces and given a margin of 0.3, but never
        // exceeds the width available to it.
        const float w = std::min (system.bounds.width() * spaceHeight + 0.2f + 0.1f, i == 0 ? a : b);
        const float firstRow = system.rowY.empty() ? 0.0f : system.rowY.front();
        const float lastRow = system.rowY.empty() ? 0.0f : system.rowY.back();
        const float t = firstRow + house->systemTopPadding;
        // The distance between systems is added below each region except the last, which has no
        // neighbour underneath.
        const float g = i + 1 == systems.size() ? 0.0f : house->systemDistance;
        // The bottom line lies under every line of labels the system draws: a pivot's
        // second numeral and function label, or numerals under figures, reach further down
        // than the analysis row's usual depth.
        const float lowest = std::min (lastRow - 4.5f, lowestInk (system) - labelClearance);
        // With a staff space of 0.1, a top of 4, a last row at -10, lowest ink at -16 and a
        // distance of 6, lowest is -16.5, u is -22.5 and the height is 2.65.
        const float u = lowest - g;
        const float h = (t - u) * spaceHeight;

        // Places the region's bottom edge u at height -acc, where acc is the height of the regions
        // before it; in the example above the first region gets 2.25 and the next one starts at
        // top 265.
        region->yPos = -u * spaceHeight - acc;
        region->top = acc * 100.0f;
        region->size = Vec2 (w * 100.0f, h * 100.0f);
        acc += h;
        regions.push_back (std::move (region));
    }

    // The wish to keep the cut holds for one layout only; the next typeset states it anew.
    keepSystems = false;
}

//==============================================================================
DocumentNotation::Ptr Vl2NotationFactory::createNotation (Veltrana2DocumentProxy& proxy)
{
    // The new score starts with empty music, ready for a payload to be read into it.
    return new Vl2NotationFlow (engraving, &proxy);
}
