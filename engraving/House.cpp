/*
 * Gives a house style its default values and moves its stored fields through an archive, in
 * whichever direction the archive works. The constructor calls setDefaults, so a style that is
 * then loaded starts complete, and a key missing from the record normally leaves the default in
 * place. A few values are derived from others, but only setDefaults computes them: serialize
 * stores and loads the results as plain numbers. Code that changes a base value such as
 * NoteheadWidth therefore has to bring the derived ones up to date itself.
 */
#include "engraving/House.h"

#include "music/archive/TwoWayArchive.h"
#include "primitives/Geometry.h"

#include <cmath>
#include <iostream>

namespace modern
{
House::House()
{
    // The fields have no initialisers of their own, so without this call the numbers and switches
    // would hold indeterminate values.
    setDefaults();
}

// Plain values come first because the derived ones at the end read them. Calling this on a style
// already in use also resets the fields that serialize does not bind.
void House::setDefaults()
{
    // Five points: the single-precision 1/72 times five, rounded back to single precision.
    SpaceHeight = float (double (0.013888889f) * 5.0);
    StaffDistance = 12.0f;
    DefaultStemHeight = 7.5f;
    MaxDotsToConsider = 4;
    StaffLineThickness = 0.14f;
    NoteheadWidth = 1.4f;
    NoteheadAngle = float (20.0 * 0.017453292519943295);   // 20 degrees
    StemWidth = 0.14f;
    StemCapHeight = 0.8f;
    StemHeight = 7;
    LedgerLineExtraInner = 0.25f;
    LedgerLineExtraOuter = 0.2f;
    LedgerLineScrunch = 0.96f;
    LedgerLineGap = 0.1f;
    AccidentalExtraSpacing = 0.1f;
    RhythmicDotSize = 0.4f;
    RhythmicDotNoteheadDistance = 1.1f;
    RhythmicDotSpacing = 1.0f;
    BarlineThickness = 0.2f;
    NonInitialClefSize = 0.8f;
    systemDistance = 0.0f;
    analysisDistance = 9.0f;
    topMarginPercentage = 0.0f;
    instantSpacing = 1.0f;
    sonorityNumberTextSize = 7.0f;
    beamLength = 1.5f;
    beamMaxSlope = 0.333f;
    beamThickness = 0.65f;
    beamDistance = 1.0f;
    // Equal to StemWidth by default but a separate field; the stem attachment below is computed
    // from this one.
    beamStemThickness = 0.14f;
    showInScoreGraphics = true;
    showAbbreviationsAboveScore = true;
    showAnalysisMarkup = false;
    colorizeInScoreMarkup = true;
    colorizeAnalysisMarkup = true;
    showSonorityNumbers = true;
    systemTopPadding = 8.0f;
    showAllAnalysisEntries = false;
    inStudentRole = false;
    showNHTLabels = true;
    showNHTColor = true;
    showChordMembers = false;
    showErrors = true;
    showWarnings = true;
    showRemarks = true;
    showComments = true;
    engraveTimeSig = true;
    engraveClef = true;
    // A fresh style starts with 2, unlike the fallback of 1 in serialize, so the two cannot share
    // one constant.
    musicSpacingAlgorithm = 2;
    errorColor = ColourRGBA (255, 69, 0);
    warningColor = ColourRGBA (218, 165, 32);
    remarkColor = ColourRGBA (128, 0, 128);
    commentColor = ColourRGBA (0, 0, 0);
    nonHarmonicColor = ColourRGBA (100, 149, 237);
    nonHarmonicTextColor = ColourRGBA (255, 69, 0);
    sonorityNumberColor = ColourRGBA (128, 128, 128);
    theoryColor = ColourRGBA (0, 102, 0);
    draggableColor = ColourRGBA (139, 0, 139);
    tupletBracketSeparation = 1.0f;
    tupletBracketHSeparation = 1.0f;
    tupletBracketHeight = 1.0f;
    tupletFontSize = 160.0f;
    tupletBracketThickness = 0.2f;
    assessmentType = 0;
    theoryLineDisplayStyle = 1;

    // Derived values. The notehead is an ellipse of NoteheadWidth by 1 tilted by
    // NoteheadAngle; its extreme point gives its horizontal extent, and that of the
    // half-size ellipse gives where a stem meets the notehead.
    NoteheadWidthPrecise = ellipseExtremePoint (NoteheadWidth, 1.0f, NoteheadAngle).x;
    // 7 * 2 gives 14 by default. The result is stored under its own key, so loading a different
    // sonorityNumberTextSize does not change it.
    markupTextSize = sonorityNumberTextSize * 2.0f;

    // Half axes of 0.7 and 0.5 at 20 degrees put the extreme point about 0.68 right of the centre,
    // half of the roughly 1.36 in NoteheadWidthPrecise.
    const Vec2 attachment = ellipseExtremePoint (NoteheadWidth * 1.0f / 2.0f, 1.0f / 2.0f, NoteheadAngle);
    // The stem's centre lies half a stem inwards, so that its outer edge is flush with the
    // notehead: about 0.68 - 0.07 = 0.61.
    beamAdjRight = attachment.x - beamStemThickness * 0.5f;
    // An ellipse is symmetric about its centre, so the left attachment is the right one with its
    // sign reversed, about -0.61.
    beamAdjLeft = -attachment.x + beamStemThickness * 0.5f;
    beamAdjUp = attachment.y;
}

// Each string is the key under which a record holds the value, so renaming one makes existing
// records lose it. A new binding also has to be counted in storedFieldCount.
void House::serialize (TwoWayArchive& archive)
{
    {
        // The value passes through a copy, so that a bad number in a record never reaches the
        // field; when saving, the copy is what gets written.
        float spaceHeight = SpaceHeight;

        if (archive.bind ("SpaceHeight", spaceHeight) && archive.isLoading())
        {
            // Both tests are needed: infinity is greater than zero, while 0 and -1 are finite. NaN
            // fails either one.
            if (std::isfinite (spaceHeight) && spaceHeight > 0.0f)
                SpaceHeight = spaceHeight;
            else
                std::cout << "Warning: House style SpaceHeight " << spaceHeight
                          << " is not a positive length; keeping " << SpaceHeight << "." << std::endl;
        }
    }

    archive.bind ("StaffDistance", StaffDistance);
    archive.bind ("DefaultStemHeight", DefaultStemHeight);
    archive.bind ("MaxDotsToConsider", MaxDotsToConsider);
    archive.bind ("StaffLineThickness", StaffLineThickness);
    archive.bind ("BarlineThickness", BarlineThickness);
    archive.bind ("NoteheadWidth", NoteheadWidth);
    archive.bind ("NoteheadAngle", NoteheadAngle);
    archive.bind ("NoteheadWidthPrecise", NoteheadWidthPrecise);
    archive.bind ("StemWidth", StemWidth);
    archive.bind ("StemCapHeight", StemCapHeight);
    archive.bind ("StemHeight", StemHeight);
    archive.bind ("LedgerLineExtraInner", LedgerLineExtraInner);
    archive.bind ("LedgerLineScrunch", LedgerLineScrunch);
    archive.bind ("LedgerLineGap", LedgerLineGap);
    archive.bind ("AccidentalExtraSpacing", AccidentalExtraSpacing);
    archive.bind ("RhythmicDotSize", RhythmicDotSize);
    archive.bind ("RhythmicDotNoteheadDistance", RhythmicDotNoteheadDistance);
    archive.bind ("RhythmicDotSpacing", RhythmicDotSpacing);
    archive.bind ("NonInitialClefSize", NonInitialClefSize);
    archive.bind ("systemDistance", systemDistance);
    archive.bind ("analysisDistance", analysisDistance);
    archive.bind ("topMarginPercentage", topMarginPercentage);
    archive.bind ("instantSpacing", instantSpacing);
    archive.bind ("markupTextSize", markupTextSize);
    archive.bind ("sonorityNumberTextSize", sonorityNumberTextSize);
    archive.bind ("showInScoreGraphics", showInScoreGraphics);
    archive.bind ("showAbbreviationsAboveScore", showAbbreviationsAboveScore);
    archive.bind ("showAnalysisMarkup", showAnalysisMarkup);
    archive.bind ("colorizeInScoreMarkup", colorizeInScoreMarkup);
    archive.bind ("colorizeAnalysisMarkup", colorizeAnalysisMarkup);
    // Has to be bound before systemTopPadding, whose fallback for records without the padding
    // reads this switch.
    archive.bind ("showSonorityNumbers", showSonorityNumbers);
    archive.bind ("beamLength", beamLength);
    archive.bind ("beamAdjRight", beamAdjRight);
    archive.bind ("beamAdjLeft", beamAdjLeft);
    archive.bind ("beamAdjUp", beamAdjUp);
    archive.bind ("beamMaxSlope", beamMaxSlope);
    archive.bind ("beamThickness", beamThickness);
    archive.bind ("beamDistance", beamDistance);
    archive.bind ("beamStemThickness", beamStemThickness);

    // Records written before the padding was stored used 12, or 13 above sonority numbers.
    if (! archive.bind ("systemTopPadding", systemTopPadding) && archive.isLoading())
        systemTopPadding = showSonorityNumbers ? 13.0f : 12.0f;

    archive.bind ("inStudentRole", inStudentRole);
    archive.bind ("showNHTLabels", showNHTLabels);
    archive.bind ("showNHTColor", showNHTColor);
    archive.bind ("showChordMembers", showChordMembers);
    archive.bind ("showErrors", showErrors);
    archive.bind ("showWarnings", showWarnings);
    archive.bind ("showRemarks", showRemarks);
    archive.bind ("showComments", showComments);
    archive.bind ("engraveTimeSig", engraveTimeSig);
    // Unlike bind, this overwrites the field when the key is absent, so whatever the style held
    // before loading does not survive.
    archive.bindWithDefault ("engraveClef", engraveClef, true);
    // Older records were spaced by the first algorithm.
    archive.bindWithDefault ("musicSpacingAlgorithm", musicSpacingAlgorithm, 1);
    archive.bind ("errorColor", errorColor);
    archive.bind ("warningColor", warningColor);
    archive.bind ("remarkColor", remarkColor);
    archive.bind ("commentColor", commentColor);
    archive.bind ("nonHarmonicColor", nonHarmonicColor);
    archive.bind ("nonHarmonicTextColor", nonHarmonicTextColor);
    archive.bind ("sonorityNumberColor", sonorityNumberColor);
    archive.bind ("assessmentType", assessmentType);
    archive.bind ("theoryColor", theoryColor);
    archive.bind ("draggableColor", draggableColor);
    archive.bind ("tupletBracketSeparation", tupletBracketSeparation);
    archive.bind ("tupletBracketHSeparation", tupletBracketHSeparation);
    archive.bind ("tupletBracketHeight", tupletBracketHeight);
    archive.bind ("tupletFontSize", tupletFontSize);
    archive.bind ("tupletBracketThickness", tupletBracketThickness);
}
} // namespace modern
