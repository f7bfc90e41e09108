#pragma once

#include "engraving/EngravingContext.h"
#include "engraving/House.h"
#include "engraving/Stamp.h"
#include "engraving/System.h"
#include "engraving/SystemSpans.h"
#include "music/graph/MusicGraph.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace modern
{
// Makes overlapping items clickable one after the other. Every item the last painting drew
// is registered; a click picks, among the items under the pointer, the one raised longest
// ago and raises it, so that repeated clicks on one spot cycle through the stack.
class ClickThroughManager
{
public:
    void nextOrder() noexcept { ++counter; }
    // Appends a non-null item that is not registered yet: painting the same systems again
    // (every repaint does) keeps one entry per item.
    void registerItem (Stamp::Graphic* item);
    // Forgets every registered item (their stamps may be about to be re-engraved).
    void clearItems() noexcept
    {
        items.clear();
        registered.clear();
    }

    // Raises the first item of the note's island stamp that shows the note; false when the
    // note has no island or stamp, or no item shows it.
    bool bringToFront (graph::NoteNode* note);
    // Raises the first note of the chord (in its note order) that is not locked, or any
    // note when includeLocked is set, and returns it; null when there is none.
    graph::NoteNode* bringChordNoteToFront (graph::ChordToken* chord, bool includeLocked);
    // Gives every item of the stamp's graphics list that shows node one new raise order.
    void bringGroupToFront (Stamp* stamp, graph::MusicNode* node);

    // The item to select at point (inches, in the coordinates of the items' drawn bounds),
    // raised together with every item that shows its node (or, for an error mark, the nodes
    // it points at); null when no item is under or near the point.
    Stamp::Graphic* findTopmostAt (Vec2 point);

    // The staff position under point (inches, in the system's painting coordinates) in the
    // row of the note's island: half-space steps from the middle line, halves rounded up.
    // 0 when the note has no island or stamp, or the stamp's row is not in the system.
    static int hitTestNode (const System& system, const graph::NoteNode* note, Vec2 point, const House& house);

    std::int32_t counter = 0;
    std::vector<Stamp::Graphic*> items;

private:
    std::unordered_set<const Stamp::Graphic*> registered;
};

// Per-system instant ranges [first, end) as the cutting reports them; lists with fewer than
// two entries are ignored when systems are rebuilt from them.
using SystemBreaks = std::vector<std::vector<std::int32_t>>;

// One typeset score: owns its music graph and a copy of the house style, refers to the
// engraving context's prepared graphics and fonts, engraves the graph island by island and lays
// it out into justified systems of spaced columns.
class Piece : public ClickThroughManager
{
public:
    // Takes ownership of music; copies house. context (may be null) supplies the prepared graphics,
    // the notation typeface and the font set, and must outlive the piece.
    Piece (graph::MusicGraph* music, const House& house, const EngravingContext* context);
    ~Piece();

    Piece (const Piece&) = delete;
    Piece& operator= (const Piece&) = delete;

    // The music graph, the house style, the prepared graphics, the notation typeface and the font
    // set are all present.
    bool isReadyToTypeset() const noexcept;

    // Creates or refreshes the stamp of every island and engraves the dirty ones.
    void engrave (bool reengraveAll);
    void engraveAndRebuildGrid (bool reengraveAll);

    // Places a column after the row edges: packed by ink, or spaced by its shortest
    // duration. Both answer the right end of the system so far; edges of the wrong length
    // give an error line and 0.
    float placeColumn (const Column& column, std::vector<float>& rowEdges, float& x, float factor) const;
    float placeColumnByDuration (const Column& column, std::vector<float>& rowEdges, float& x, float factor) const;

    // Widths in inches. Cuts the score into systems at bar lines, stretches each and reports
    // the cuts and the width (staff spaces) of each system.
    void layoutSystemsJustified (std::vector<System>& systems, float firstWidth, float otherWidth,
                                 SystemBreaks& breaksOut, std::vector<float>& widthsOut);
    void layoutSystemsFromBreaks (std::vector<System>& systems, const SystemBreaks& breaks,
                                  const std::vector<float>& widths);
    void relayoutSystems (std::vector<System>& systems, const std::vector<float>& widths,
                          bool keepJustifiedPositions);

    // Widths in staff spaces.
    void breakIntoSystems (std::vector<System>& systems, float firstWidth, float otherWidth, SystemBreaks& breaksOut);
    void buildSystemsFromBreaks (std::vector<System>& systems, const SystemBreaks& breaks);
    void respaceSystems (std::vector<System>& systems) const;

    // What spans several islands of one measured system: spanning analysis markup and ties
    // per column, then beams and tuplets of the whole system.
    void engraveSystemSpans (std::vector<Column>& columns, double systemRight);
    // The ties that end on the notes of one column; systemRight is the x of the right end of
    // the column's system, to which a tie from the previous system runs.
    void engraveTies (Column& column, double systemRight);
    // Stem weights of the chords that sound together in a staff, then every beam group with
    // its stems, hooks and beamed tuplet number, then the brackets of the other tuplets.
    void engraveBeamsAndTuplets (std::vector<Column>& columns);

    // The column of instant j of the grid; an empty column for j outside the grid.
    Column columnOfInstant (int j) const;

    std::unique_ptr<graph::MusicGraph> music;
    std::unique_ptr<House> house;
    const EngravingContext* context = nullptr;
    const PreparedGraphics* preparedGraphics = nullptr;
    const NotationTypeface* typeface = nullptr;
    const FontSet* fontCollection = nullptr;
    bool engraveAll = false;
    std::int16_t key = 0;
    bool cadential64Label = false;
    bool neapolitan6Label = false;
    graph::IslandGrid grid;
    // When set, the span passes append a record of every beam group and tie curve they draw
    // (for tools that report a layout). Not owned.
    std::vector<DrawnSpan>* drawnSpans = nullptr;

private:
    float placeByHouse (const Column& column, std::vector<float>& rowEdges, float& x, float factor) const;
    void updateLeadingContext (std::vector<Column>& leading, const Column& column) const;
    void startSystem (std::vector<System>& systems, const std::vector<Column>& leading) const;

    // Hooks of the spanning passes; each draws into the stamps' markup lists.
    void engraveColumnMarkupSpans (Column& column);
};
} // namespace modern
