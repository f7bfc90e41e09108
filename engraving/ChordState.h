#pragma once

#include "engraving/House.h"
#include "engraving/Stamp.h"
#include "music/graph/MusicNodes.h"
#include "primitives/Geometry.h"
#include "primitives/GlyphFont.h"
#include "primitives/Ratio.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace modern
{
class PreparedGraphics;

// The engraving state of one chord or rest of one staff: the chord token's notes sorted by
// staff position, its duration and tuplet numbers, the stem direction and the clusters of
// adjacent notes (seconds and unisons) whose noteheads alternate sides of the stem.
//
// A staff position is a step of half a staff space from the middle line, positive upwards:
// even positions are lines (-4 to 4 on the staff), odd ones spaces.
struct ChordState
{
    struct NoteRecord
    {
        bool rest = false;
        std::int32_t position = 0;            // staff position; a rest's stored position
        std::int16_t accidental = 2;          // 0 double flat .. 4 double sharp; -1 none shown
        graph::NoteNode* node = nullptr;
    };

    using Cluster = std::vector<NoteRecord>;

    // Reads the notes of a chord token over NoteLink, in link order; rests keep their stored
    // position. Sets isRest when every note is a rest, and takes the token's duration and
    // beaming. Replaces what an earlier collection gathered. A null node or one that is not
    // a chord token leaves the state untouched and writes one diagnostic line.
    void collectNotes (graph::Node* token);

    // As collectNotes, but the first rest met makes the chord a rest and ends the collection.
    void collectForVoice (graph::Node* token);

    // The stem points away from the note farthest from the middle line: up when every note
    // is below it, down when every note is above it, defaultUp when the extremes are equally
    // far. Does nothing without records.
    void chooseStemDirection (bool defaultUp);

    // Sorts the notes for the stem direction and groups the pitched ones whose positions
    // differ by less than 2 into clusters; rests join none.
    void buildClusters();

    // Sorts by staff position, then accidental: ascending with the stem up, descending with
    // it down, so that the first record sits at the stem's base. Stable for equal keys.
    void sortNotes();

    // Notehead column of the index-th pitched record in sorted order: within its cluster
    // every second note moves across the stem, to +1 with the stem up and -1 with it down;
    // 0 otherwise, and for an index outside the pitched records.
    int headColumn (int index) const noexcept;

    // (high, low) over the pitched records; (0, 0) when there is none.
    std::pair<int, int> pitchedRange() const noexcept;
    // (high, low) over the records of clusters of more than one note; (0, 0) when none.
    std::pair<int, int> clusterRange() const noexcept;
    // Midpoint of the pitched range; 0 without pitched records.
    float centre() const noexcept;

    // The value the chord is written as: its duration scaled by the tuplet numbers
    // (actual / normal), so that a triplet eighth (1/12 in 3:2) reads as an eighth. The
    // duration itself when either number is not positive.
    Ratio notatedDuration() const noexcept;

    // Draws the rest records with the typeface's rest glyphs chosen by the undotted value
    // of the notated duration, at each rest's stored position, into stamp, and adds the bounds of
    // each drawn glyph to extent. Rests that share the token with other records are drawn
    // smaller. A duration without a rest glyph (a breve, below 1/128, or a zero, negative or
    // empty duration from a damaged file) draws nothing. A glyph the typeface lacks still
    // adds a graphic, without glyph, and nothing to extent.
    void engraveRests (Stamp& stamp, const NotationTypeface* typeface, const House& house, Box2& extent);

    // Draws the chord into stamp: ledger lines, noteheads with the stem and note
    // annotations, rests, rhythmic dots, accidentals and, unless the chord is a rest or
    // beamed, flags. Builds the clusters first. A chord without records draws nothing. A
    // duration that is not positive (a damaged file) draws black heads without stem, flags
    // or dots. The typeface and fonts may be null: what needs them is then left out.
    void engrave (Stamp& stamp, const House& house, const PreparedGraphics& glyphs,
                  const NotationTypeface* typeface, const FontSet* fonts);

    // The steps of engrave, in its order. The extent collects one rectangle per notehead
    // and per rest: dots go to its right and accidentals clear it.
    void engraveLedgerLines (Stamp& stamp, const House& house, const PreparedGraphics& glyphs);
    void engraveNoteheads (Stamp& stamp, const House& house, const PreparedGraphics& glyphs,
                           const FontSet* fonts, VectorPath& extent);
    void engraveRests (Stamp& stamp, const NotationTypeface* typeface, const House& house, VectorPath& extent);
    void engraveDots (Stamp& stamp, const House& house, const PreparedGraphics& glyphs, const VectorPath& extent);
    // Places the records' displayed accidentals leftwards of the extent, highest note
    // first, then lowest, inwards, each clear of the ones before. Every record gets a
    // graphic, an empty one when it shows no accidental.
    void engraveAccidentals (const VectorPath& extent, Stamp& stamp, const House& house,
                             const PreparedGraphics& glyphs);
    void engraveFlags (Stamp& stamp, const NotationTypeface* typeface);

    bool beamed = false;
    bool stemUp = true;
    Ratio duration { 1, 4 };
    std::int32_t tupletActual = 1;
    std::int32_t tupletNormal = 1;
    // Positions -5 to 5 lie on the staff or in the spaces just outside it; ledger lines
    // start at +/-6.
    std::int32_t staffHalfExtent = 5;
    bool isRest = false;
    bool hasRest = false;
    float restScale = 1.0f;
    Vec2 stemTip;
    std::vector<Cluster> clusters;
    std::vector<NoteRecord> notes;
    graph::ChordToken* chordToken = nullptr;

    // Left by engrave for placing the accidentals of several voices of a staff together:
    // the notehead and rest rectangles, and the accidental graphic of each record in record
    // order (an empty one for a record without accidental). Not owned.
    std::vector<Box2> headBoxes;
    std::vector<Box2> restBoxes;
    std::vector<Stamp::Graphic*> accidentalGraphics;

private:
    void collect (graph::Node* token, bool stopAtFirstRest, const char* caller);
};

// The prepared-graphics slot of a notehead: black for a quarter and shorter (and for a duration
// that is not positive), half, or whole for a whole and longer.
int noteheadSlot (Ratio duration) noexcept;

// The number of rhythmic dots of a duration: 0 for an undotted value, the first count up to
// maxDots whose dotted value matches, -1 when none does or the duration is not positive.
// At most eight dots are tried, whatever maxDots says.
int dotCount (Ratio duration, int maxDots) noexcept;

// The code point of the rest glyph for a duration, by its undotted value (whole to 128th);
// 0 when there is none.
std::int32_t restGlyphCode (Ratio duration) noexcept;

// The y of a staff position: half a space per step on the staff; beyond the half-extent the
// ledger steps are LedgerLineScrunch of a staff step and move LedgerLineGap off the staff.
float staffPositionToY (int position, int halfExtent, const House& house) noexcept;

// The staff position of a rhythmic dot: a note in a space keeps its position, one on a line
// moves up a step. With an even half-extent lines and spaces change roles.
int dotPosition (int position, int halfExtent) noexcept;

// The summary of one voice's chord at an island, from which stem directions are chosen when
// voices share a staff. measure fills the first four fields; the island engraver the rest.
struct VoiceStemInfo
{
    float centre = 0.0f;
    std::int32_t high = 0;
    std::int32_t low = 0;
    bool isRest = false;
    graph::ChordToken* chordToken = nullptr;
    std::int32_t direction = 0;   // 1 up, -1 down, 0 undecided
    graph::ChordToken* previousChordToken = nullptr;

    void measure();

    bool operator> (const VoiceStemInfo& other) const noexcept { return centre > other.centre; }
    bool operator< (const VoiceStemInfo& other) const noexcept { return centre < other.centre; }
};
} // namespace modern
