/*
 * Checks the engraving style's default values and how it is written to and read from an archive.
 * Most tests save a style to bytes, alter or drop fields in those bytes, load the result into
 * another style and compare. Working on the bytes makes it possible to build records that lack
 * keys. Comparisons made through saved fields cannot see members that are not stored, so the tests
 * check such members directly.
 */
#include "engraving/House.h"

#include "analysis/ArchiveKeyListing.h"
#include "ArchiveRewriting.h"
#include "primitives/CapturedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>

using namespace archive_fixtures;
using namespace archive_rewriting;

namespace
{
// The exact order of the saved keys, which is compared element by element. A newly stored field
// needs its name at the matching place here and a higher storedFieldCount. LedgerLineExtraOuter,
// showAllAnalysisEntries and theoryLineDisplayStyle are absent because they are not stored.
const std::vector<std::string> archiveOrder = {
    "SpaceHeight", "StaffDistance", "DefaultStemHeight", "MaxDotsToConsider", "StaffLineThickness",
    "BarlineThickness", "NoteheadWidth", "NoteheadAngle", "NoteheadWidthPrecise", "StemWidth",
    "StemCapHeight", "StemHeight", "LedgerLineExtraInner", "LedgerLineScrunch", "LedgerLineGap",
    "AccidentalExtraSpacing", "RhythmicDotSize", "RhythmicDotNoteheadDistance", "RhythmicDotSpacing",
    "NonInitialClefSize", "systemDistance", "analysisDistance", "topMarginPercentage", "instantSpacing",
    "markupTextSize", "sonorityNumberTextSize", "showInScoreGraphics", "showAbbreviationsAboveScore",
    "showAnalysisMarkup", "colorizeInScoreMarkup", "colorizeAnalysisMarkup", "showSonorityNumbers",
    "beamLength", "beamAdjRight", "beamAdjLeft", "beamAdjUp", "beamMaxSlope", "beamThickness",
    "beamDistance", "beamStemThickness", "systemTopPadding", "inStudentRole", "showNHTLabels",
    "showNHTColor", "showChordMembers", "showErrors", "showWarnings", "showRemarks", "showComments",
    "engraveTimeSig", "engraveClef", "musicSpacingAlgorithm", "errorColor", "warningColor", "remarkColor",
    "commentColor", "nonHarmonicColor", "nonHarmonicTextColor", "sonorityNumberColor", "assessmentType",
    "theoryColor", "draggableColor", "tupletBracketSeparation", "tupletBracketHSeparation",
    "tupletBracketHeight", "tupletFontSize", "tupletBracketThickness",
};

std::vector<std::string> houseKeys (const Bytes& archive)
{
    // The house record is found by its SpaceHeight key, as an archive also holds other entries
    // such as the colours. If none has that key the result is empty, which the callers' size
    // checks catch.
    const Body body = parseBody (archive);
    for (std::uint32_t i = 0; i < body.entries.size(); ++i)
        if (hasField (body.entries[i], "SpaceHeight"))
            return archive_inspection::objectKeys (archive, i);
    return {};
}

// Every stored scalar of the house record and of its colour records moved away from what
// was saved: floats, ints and 16-bit ints changed, bools flipped. References stay.
Bytes withEveryValueChanged (const Bytes& archive)
{
    Bytes result = archive;
    // The first marker selects the house record, the second the colour records. Each round works
    // on the result of the one before, so both sets of changes end up in the same archive.
    for (const char* marker : { "SpaceHeight", "R" })
        result = rewriteEntries (result, marker, [] (const std::string&, const Bytes& payload) -> std::optional<Bytes> {
            // Byte 0 of a payload is its type tag and the value starts at byte 1. The tag is kept,
            // so the loader still reads the same type.
            Bytes changed = payload;
            switch (ArchiveValueType (payload.at (0)))
            {
                case ArchiveValueType::Float32:
                {
                    float v = 0.0f;
                    // Copied bytewise because a float that starts at offset 1 need not be aligned.
                    std::memcpy (&v, payload.data() + 1, sizeof v);
                    // Turns 14 into 7.25 and 0 into 0.25; 0.5 is the one value it would leave as
                    // it was. A positive value stays positive, so the changed SpaceHeight is still
                    // accepted on loading.
                    return float32Payload (v * 0.5f + 0.25f);
                }
                case ArchiveValueType::UInt8: changed[1] = changed[1] == 0 ? 1 : 0; break;
                case ArchiveValueType::Int16:
                // Adds 3 to the low byte alone: 2 becomes 5, and 255 wraps to 2 without a carry
                // into the next byte.
                case ArchiveValueType::Int32: changed[1] = std::uint8_t (changed[1] + 3); break;
                default: break;
            }
            return changed;
        });
    return result;
}

Bytes savedDefault()
{
    modern::House house;
    return saveArchive (house);
}
} // namespace

TEST (House, DefaultsAndDerivedValues)
{
    // The derived values are given to seven significant digits.
    const modern::House h;
    EXPECT_FLOAT_EQ (h.SpaceHeight, 0.06944445f);
    EXPECT_FLOAT_EQ (h.NoteheadAngle, 0.3490658f);
    // The tolerance is smaller than the gap between neighbouring floats just above 1 (about
    // 1.2e-7), so this value must match to the last bit. The beam values below 1 have closer
    // neighbours and may be one step off.
    EXPECT_NEAR (h.NoteheadWidthPrecise, 1.3593018f, 1.0e-7);
    EXPECT_NEAR (h.beamAdjRight, 0.6096509f, 1.0e-7);
    EXPECT_NEAR (h.beamAdjLeft, -0.6096509f, 1.0e-7);
    EXPECT_NEAR (h.beamAdjUp, 0.1134913f, 1.0e-7);
    EXPECT_EQ (h.markupTextSize, 14.0f);
    EXPECT_EQ (h.LedgerLineExtraOuter, 0.2f);
    EXPECT_EQ (h.systemTopPadding, 8.0f);
    EXPECT_EQ (h.musicSpacingAlgorithm, 2);
    EXPECT_EQ (h.theoryLineDisplayStyle, 1);
    EXPECT_FALSE (h.showAllAnalysisEntries);
    EXPECT_EQ (h.errorColor, ColourRGBA (255, 69, 0));
    EXPECT_EQ (h.draggableColor, ColourRGBA (139, 0, 139));
}

TEST (House, SetDefaultsRestoresEveryFieldOfAChangedStyle)
{
    const Bytes reference = savedDefault();
    modern::House changed;
    ASSERT_TRUE (loadArchive (withEveryValueChanged (reference), changed));
    // This field and the next are not in the archive, so the altered bytes cannot change them.
    // They are set by hand here and checked by hand at the end.
    changed.LedgerLineExtraOuter = 3.0f;
    changed.showAllAnalysisEntries = true;
    // Makes sure the style really differs first; otherwise the comparison after setDefaults would
    // prove nothing.
    ASSERT_NE (allFields (saveArchive (changed)), allFields (reference));

    changed.setDefaults();
    EXPECT_EQ (allFields (saveArchive (changed)), allFields (reference));
    EXPECT_EQ (changed.LedgerLineExtraOuter, 0.2f);
    EXPECT_FALSE (changed.showAllAnalysisEntries);
}

TEST (House, SavesTheStoredFieldsInArchiveOrder)
{
    const auto keys = houseKeys (savedDefault());
    // Comes first so that a missing or extra key shows up as a plain count before the long list
    // comparison.
    ASSERT_EQ (keys.size(), size_t (modern::House::storedFieldCount));
    EXPECT_EQ (keys, archiveOrder);
}

TEST (House, SaveThenLoadGivesBackEveryStoredField)
{
    const Bytes reference = savedDefault();
    const Bytes changedBytes = withEveryValueChanged (reference);

    // Every stored field of the changed record differs from the default record.
    const auto defaults = allFields (reference);
    const auto changed = allFields (changedBytes);
    // A value that the rewriting left unchanged would weaken the round trip below, since a field
    // that is not loaded could then pass unnoticed. Counting the differences rules that out.
    int differing = 0;
    for (auto& [key, payload] : changed)
        if (defaults.at (key) != payload)
            ++differing;
    // The house record's nine colour entries are references and do not change, but the four
    // channels of each colour do. With the 67 names listed above this is 67 - 9 + 36 = 94.
    EXPECT_EQ (differing, modern::House::storedFieldCount - 9 + 9 * 4);   // nine colours of four channels

    modern::House source;
    ASSERT_TRUE (loadArchive (changedBytes, source));
    source.showAllAnalysisEntries = true;
    source.theoryLineDisplayStyle = 4;

    modern::House target;
    // The two members that are not stored get other values here than in the source, so the checks
    // at the end can tell that loading left the target's own values in place.
    target.showAllAnalysisEntries = false;
    target.theoryLineDisplayStyle = 6;
    ASSERT_TRUE (loadArchive (saveArchive (source), target));

    EXPECT_EQ (allFields (saveArchive (target)), changed);
    EXPECT_FLOAT_EQ (target.SpaceHeight, source.SpaceHeight);
    EXPECT_NE (target.SpaceHeight, modern::House().SpaceHeight);
    // The default 2 raised by 3 in the altered bytes.
    EXPECT_EQ (target.musicSpacingAlgorithm, 5);
    EXPECT_FALSE (target.engraveClef);
    EXPECT_EQ (target.assessmentType, 3);
    EXPECT_FALSE (target.showAllAnalysisEntries);
    EXPECT_EQ (target.theoryLineDisplayStyle, 6);
}

TEST (House, RecordsWithAndWithoutTheKeysOfOlderFiles)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> dropped;
        bool storedSonorityNumbers;
        bool loaderSonorityNumbers;   // what the loading object holds beforehand
        // The padding expected after loading; the two members that follow are expected results as
        // well.
        float padding;
        std::int32_t algorithm;
        bool engraveClef;
    };

    // A missing padding becomes 13 if sonority numbers are shown and 12 if not. The stored switch
    // decides when its key is present; otherwise the loading object's own value does, as in the
    // fourth case: false was stored, but the key is dropped and the loader holds true, giving 13.
    // A missing spacing algorithm becomes 1 and a missing clef switch becomes true, whatever the
    // loader held.
    const Case cases[] = {
        { "all keys", {}, false, true, 20.0f, 2, false },
        { "no padding, no numbers", { "systemTopPadding" }, false, true, 12.0f, 2, false },
        { "no padding, numbers", { "systemTopPadding" }, true, false, 13.0f, 2, false },
        { "no padding, numbers unknown, loader has them", { "systemTopPadding", "showSonorityNumbers" }, false, true, 13.0f, 2, false },
        { "no padding, numbers unknown, loader has none", { "systemTopPadding", "showSonorityNumbers" }, true, false, 12.0f, 2, false },
        { "no spacing algorithm", { "musicSpacingAlgorithm" }, false, false, 20.0f, 1, false },
        { "no clef switch", { "engraveClef" }, false, false, 20.0f, 2, true },
        { "none of the three", { "systemTopPadding", "musicSpacingAlgorithm", "engraveClef" }, true, true, 13.0f, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        modern::House stored;
        // The stored values differ from the fallbacks (20 against 12 or 13, 2 against 1, false
        // against true), so each result shows whether it was read or filled in.
        stored.systemTopPadding = 20.0f;
        stored.musicSpacingAlgorithm = 2;
        stored.engraveClef = false;
        stored.showSonorityNumbers = c.storedSonorityNumbers;
        const Bytes bytes = withoutFields (saveArchive (stored), "SpaceHeight", c.dropped);
        // Confirms that each named key was in fact removed; a misspelt name would otherwise test a
        // complete record.
        ASSERT_EQ (houseKeys (bytes).size(), archiveOrder.size() - c.dropped.size());

        modern::House loaded;   // a default style: spacing algorithm 2, clefs engraved, padding 8
        loaded.showSonorityNumbers = c.loaderSonorityNumbers;
        ASSERT_TRUE (loadArchive (bytes, loaded));
        EXPECT_EQ (loaded.systemTopPadding, c.padding);
        EXPECT_EQ (loaded.musicSpacingAlgorithm, c.algorithm);
        EXPECT_EQ (loaded.engraveClef, c.engraveClef);
    }
}

TEST (House, AnAbsentKeyLeavesTheLoadingObjectsValue)
{
    modern::House stored;
    stored.StaffDistance = 15.0f;
    stored.beamThickness = 0.5f;
    const Bytes bytes = withoutFields (saveArchive (stored), "SpaceHeight", { "StaffDistance", "errorColor" });

    modern::House loaded;
    // Differs from the stored 15, and the colour below from the default, so a value taken from
    // anywhere but the loading object would show.
    loaded.StaffDistance = 11.0f;
    loaded.errorColor = ColourRGBA (1, 2, 3);
    ASSERT_TRUE (loadArchive (bytes, loaded));
    EXPECT_EQ (loaded.StaffDistance, 11.0f);
    EXPECT_EQ (loaded.errorColor, ColourRGBA (1, 2, 3));
    // A field whose key is still present loads normally, so the kept values do not come from a
    // load that did nothing.
    EXPECT_EQ (loaded.beamThickness, 0.5f);
}

TEST (House, ASpaceHeightThatIsNoLengthIsRefusedWithAWarning)
{
    struct Case
    {
        float stored;
        bool accepted;
    };
    // A height must be finite and greater than zero. There is no practical lower limit, as 1.0e-6
    // passes, while negative zero is refused just like zero.
    const Case cases[] = {
        { 0.1f, true },
        { 1.0e-6f, true },
        { 0.0f, false },
        { -0.0f, false },
        { -0.07f, false },
        { std::numeric_limits<float>::quiet_NaN(), false },
        { std::numeric_limits<float>::infinity(), false },
        { -std::numeric_limits<float>::infinity(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        modern::House stored;
        stored.StaffDistance = 14.0f;
        stored.SpaceHeight = c.stored;
        const Bytes bytes = saveArchive (stored);

        modern::House loaded;
        // Neither a stored value nor the default, so keeping the old height can be told apart from
        // resetting it.
        loaded.SpaceHeight = 0.05f;
        // Starts after saving, so the text checked below comes from loading alone. Loading still
        // reports success when it refuses the height.
        CapturedOutput output;
        ASSERT_TRUE (loadArchive (bytes, loaded));

        EXPECT_EQ (loaded.StaffDistance, 14.0f);   // the rest loads as stored
        if (c.accepted)
        {
            EXPECT_EQ (loaded.SpaceHeight, c.stored);
            EXPECT_EQ (output.text(), "");
        }
        else
        {
            EXPECT_EQ (loaded.SpaceHeight, 0.05f);
            const std::string text = output.text();
            // A search limited to position 0, which makes it a test for the prefix. The count
            // after it demands exactly one line.
            EXPECT_EQ (text.rfind ("Warning: ", 0), 0u) << text;
            EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;
        }
    }
}
