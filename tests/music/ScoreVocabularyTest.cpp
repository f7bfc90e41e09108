/*
 * Checks the functions that turn the integer codes of a score (beams, marks, clefs, barlines, ties
 * and meters) into fixed name strings. The tests are tables of codes with their expected texts and
 * share no state, so they can run in any order. Besides named codes they try codes at or beyond
 * the edges of the ranges: a code without a name gives empty text, except that a note value
 * without one reads "Empty".
 */
#include "music/ScoreVocabulary.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct CodeName
{
    int code;
    const char* name;
};
} // namespace

TEST (ScoreVocabulary, BeamCodeNames)
{
    // The high byte is the level and the low byte the kind. For 0x8011, level 0x80 (128) gives
    // "8th" and kind 0x11 gives "begin"; for 0x0562, level 5 gives "5tup" and kind 0x62 (98) gives
    // "tuplet-continue". A zero in either byte empties the whole name, while a level without a
    // name still prints as "Empty" before the kind.
    const CodeName cases[] = {
        { 0x8011, "8th-begin" },
        { 0x0562, "5tup-tuplet-continue" },
        { 0x0F63, "15tup-tuplet-end" },
        { 0x0251, "2tup-tuplet-begin" },
        { 0x8523, "256th-partial-backward" },
        { 0x8243, "32th-feather-end" },
        { 0x8612, "Empty-continue" },  // level 134 has no name
        { 0x0111, "Empty-begin" },     // level 1 neither
        { 0x8114, "16th-" },           // an unknown kind keeps the level
        { 0x8100, "" },                // kind 0
        { 0x0011, "" },                // level 0
        { 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (beamCodeName (c.code), c.name) << std::hex << c.code;

    EXPECT_EQ (beamCodeName (Beam::make (134, Beam::begin)), "Empty-begin");
    EXPECT_EQ (noteValueName (16), "Empty");
    EXPECT_EQ (noteValueName (-1), "Empty");
    EXPECT_EQ (beamKindName (82), "");  // the tuplet kinds are 81, 98 and 99
    EXPECT_EQ (beamKindName (Beam::tupletContinue), "tuplet-continue");
}

TEST (ScoreVocabulary, MarkNames)
{
    // The bits above the low byte pick the group and the low byte the entry, counted from 1: 268
    // is 0x10C, entry 12 of group 1, and 269 is one past that group's end. 0x10101 must stay
    // nameless although its low 16 bits are 0x101 (257), "niente".
    const CodeName cases[] = {
        { 257, "niente" }, { 268, "sfz" }, { 269, "" }, { 256, "" },
        { 513, "begin-crescendo" }, { 516, "end-decrescendo" }, { 517, "" },
        { 769, "fermata" }, { 774, "mezzo-stacatto" }, { 782, "up-bow" }, { 783, "" },
        { 1025, "trill" }, { 1027, "turn" }, { 1028, "" },
        { 1281, "pedal-down" }, { 1282, "pedal-up" }, { 1283, "" },
        { 1537, "" }, { 1, "" }, { -1, "" }, { 0x10101, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (markName (c.code), c.name) << c.code;
}

TEST (ScoreVocabulary, ClefBarlineAndTieNames)
{
    EXPECT_EQ (clefName (Clef::treble), "treble-clef");
    EXPECT_EQ (clefName (Clef::tenorVoice), "tenor-voice-clef");
    EXPECT_EQ (clefName (Clef::percussion), "percussion-clef");
    EXPECT_EQ (clefName (0), "");
    EXPECT_EQ (clefName (17), "");

    // The endings differ between "barline" and "bar-line"; both are stored names.
    EXPECT_EQ (barlineName (Barline::standard), "standard-barline");
    EXPECT_EQ (barlineName (Barline::dotted), "dotted-bar-line");
    EXPECT_EQ (barlineName (Barline::heavy), "heavy-bar-line");
    EXPECT_EQ (barlineName (Barline::interiorDouble), "interior-double-barline");
    EXPECT_EQ (barlineName (Barline::invisible), "invisible-barline");
    EXPECT_EQ (barlineName (15), "");
    EXPECT_EQ (barlineName (0), "");

    EXPECT_EQ (tieName (Tie::tieBegin), "tie-begin");
    EXPECT_EQ (tieName (Tie::tieEnd), "tie-end");
    EXPECT_EQ (tieName (Tie::slurBegin), "slur-begin");
    EXPECT_EQ (tieName (Tie::slurEnd), "slur-end");
    EXPECT_EQ (tieName (19), "");

    // Codes far outside every table, as a 32-bit value from a damaged file may hold.
    for (const int code : { std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1, -129,
                            std::numeric_limits<int>::max() })
    {
        EXPECT_EQ (clefName (code), "") << code;
        EXPECT_EQ (barlineName (code), "") << code;
        EXPECT_EQ (noteValueName (code), "Empty") << code;
        EXPECT_EQ (markName (code), "") << code;
        EXPECT_EQ (tieName (code), "") << code;
    }
}

TEST (ScoreVocabulary, MeterNames)
{
    struct Case
    {
        MeterKindCode kind;
        TextStyle style;
        const char* name;
    };
    // Kind 1 gives its sign "C" for style 1, its words for style exactly 4 and the plain fraction
    // for mixed values such as 5 or 0x25. Kind 8 is 4/4 without a sign, so style 1 gives the
    // fraction there.
    const Case cases[] = {
        { 1, 4, "common-time" },    { 1, 5, "4/4" },      { 1, 1, "C" },        { 1, 0x25, "4/4" },
        { 2, 0x25, "2/2" },         { 2, 2, "C|" },       { 2, 4, "cut-time" }, { 7, 1, "3/4" },
        { 7, 4, "three-four" },     { 8, 1, "4/4" },      { 12, 2, "6/8" },     { 26, 4, "four-one" },
        { 20, 4, "twelve-sixteen" },{ 20, 1, "12/16" },   { 3, 0x44, "2/2" },   // words need exactly 4
        { 0, 4, "" },               { 0, 1, "" },         { 27, 1, "" },        { -1, 4, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MeterKind::getName (c.kind, c.style), c.name) << c.kind << " style " << c.style;
}
