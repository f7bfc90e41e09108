/*
 * Draws the analysis label of one token into a stamp, in the token's own display style or, when
 * that is noSymbols, in the house's. engraveAnalysisToken reserves graphic 0, draws figured bass
 * where the style has it, and then settles between typed text, an answer box, parsed symbols and
 * nothing. Colour, centring, graphic nodes and the background come last because they work on the
 * graphics already in the stamp. The roman numeral styles also read and write the analysis key and
 * function in the shared StaffState, so tokens have to be engraved in the order in which these
 * should carry over.
 */
#include "engraving/AnalysisTokenEngraving.h"

#include "engraving/AnalysisGraphics.h"
#include "engraving/AnalysisSymbolEngraving.h"
#include "engraving/RomanNumeralEngraving.h"
#include "music/graph/MusicGraph.h"
#include "primitives/Shapes.h"

#include <utility>

namespace modern
{
using namespace analysisrow;

namespace
{
bool hasChord (const AnalysisEntry& entry)
{
    // Code 0 stands for no chord; the emptiness test and the extra answer box of the roman numeral
    // styles both rest on this.
    return entry.getChordType().code() != 0;
}

bool isRomanNumeralStyle (int style)
{
    // A label in one of these styles keeps the place engraveRomanNumeral gave it:
    // centreAnalysisGraphics is skipped for it unless the entry is empty or unread.
    return style == TheoryLineDisplayStyle::romanNumerals || style == TheoryLineDisplayStyle::harmonicFunction
        || style == TheoryLineDisplayStyle::figuredBassAndRomanNumerals;
}

// The markup node whose error colour the token's graphics take, or null: the first node
// linked from the token by TokenLink, or the markup its container shows, when it carries
// an analysis error with a non-zero id.
graph::MusicNode* markupWithError (graph::AnalysisToken& token)
{
    graph::Node* linked = token.nextOfKind (graph::TokenLink, graph::forward, graph::NodeKind::MarkupToken);
    if (auto* markup = dynamic_cast<graph::MarkupToken*> (linked))
        return markup->annotation.id != 0 ? markup : nullptr;
    if (auto* container = dynamic_cast<graph::MarkupTokenContainer*> (linked))
    {
        // The index is checked at both ends, so a container with a negative index, or one past its
        // list, yields null, as does a shown markup whose annotation id is 0.
        const int index = container->indexToDisplay;
        if (index >= 0 && index < container->markupTokens.size())
            if (graph::MarkupToken* markup = container->markupTokens[index];
                markup != nullptr && markup->annotation.id != 0)
                return markup;
    }
    return nullptr;
}

// Whether an answer can be asked for under the token: false when the token hangs from an
// island whose column holds no chord (the opening barline, clef, key signature and meter
// columns, and barlines, have analysis tokens too); true for a token outside a graph.
bool standsUnderChord (const graph::AnalysisToken& token)
{
    // The node the token hangs from is rewound to the start of its instant before the forward
    // walk, so a chord is found whichever row of the column holds it.
    graph::Node* node = token.next (graph::TokenLink, graph::backward);
    if (node == nullptr || ! graph::rewindInstantWise (node))
        return true;
    // Ends the walk at a node met a second time, so a ring of InstantWiseLink links cannot loop
    // for good; the answer is then false.
    graph::VisitedNodes visited;
    for (; node != nullptr && visited.firstVisit (node); node = node->next (graph::InstantWiseLink, graph::forward))
        if (node->nextOfKind (graph::TokenLink, graph::forward, graph::NodeKind::ChordToken) != nullptr)
            return true;
    return false;
}

bool isHighlighted (const graph::AnalysisToken& token)
{
    // An empty value counts as not highlighted, so clearing the property's text has the same
    // effect as removing the key.
    const auto found = token.properties.find ("Highlighted");
    return found != token.properties.end() && found->second.isNotEmpty();
}

// Puts a rounded box 1.0 larger than the stamp's graphics into graphic 0, in colour.
void fillBackground (Stamp& stamp, ColourRGBA colour)
{
    // Measured while graphic 0 is still empty, so the box fits the symbols alone; with nothing
    // drawn there is no box.
    Box2 box = stamp.boundsUnder (Affine::identity());
    if (box.isEmpty())
        return;
    box.inflate (1.0f);
    VectorPath background;
    addRoundedOutline (background, box, box, 0.5f);
    // front() needs a graphic to exist, which engraveAnalysisToken ensures by adding graphic 0
    // before it draws anything.
    Stamp::Graphic& first = *stamp.graphics.front();
    first = std::move (background);
    first.colour = colour;
}
} // namespace

ColourRGBA refusedEntryColour()
{
    return colours::lightsalmon.mixedWith (colours::white, 0.5f);
}

bool isEntryEmptyForStyle (const AnalysisEntry& entry, int style)
{
    // Each case tests just what its style would draw, so one entry can be empty in one style and
    // not in another: a pitch without a chord type fills chordSymbols but leaves chordTypes empty.
    // harmonicFunction has no case and falls to the entry's own isEmpty().
    switch (style)
    {
        // A first or second key, or a scale degree, is enough to count as content, so an entry
        // with a key and no chord still reaches engraveRomanNumeral.
        case TheoryLineDisplayStyle::romanNumerals:
        case TheoryLineDisplayStyle::figuredBassAndRomanNumerals:
            return ! hasChord (entry) && entry.getScaleDegree() == 0 && entry.getKeyTonic() == PitchClasses::none
                && entry.getKeyMode() == Mode::none && entry.getKeyTonic2() == PitchClasses::none
                && entry.getKeyMode2() == Mode::none;
        case TheoryLineDisplayStyle::figuredBass:  return entry.getFigbass().isEmpty();
        case TheoryLineDisplayStyle::chordSymbols: return ! hasChord (entry) && entry.getPitch() == PitchClasses::none;
        case TheoryLineDisplayStyle::chordTypes:   return ! hasChord (entry);
        case TheoryLineDisplayStyle::intervals:    return entry.getInterval().number() == 0;
        // Both parts have to be missing; -1 is the octave's mark for none, since 0 is a real
        // octave number.
        case TheoryLineDisplayStyle::pitch:        return entry.getPitch() == PitchClasses::none && entry.getOctave() == -1;
        case TheoryLineDisplayStyle::pitchClass:   return entry.getPitch() == PitchClasses::none;
        case TheoryLineDisplayStyle::scaleDegree:  return entry.getScaleDegree() == 0;
        default:                                   return entry.isEmpty();
    }
}

void engraveTypedAnalysisText (const juce::String& text, int style, Stamp& stamp, const FontSet& fonts)
{
    switch (style)
    {
        case TheoryLineDisplayStyle::chordSymbols:
        case TheoryLineDisplayStyle::chordTypes:
        {
            std::string rest = text.toStdString();
            std::string figures;
            // The figures are split off first, so that they are out of rest before root and
            // quality are read from it. For chordTypes root stays empty and what remains is all
            // quality.
            splitOctaveSuffix (rest, figures);
            juce::String root;
            if (style == TheoryLineDisplayStyle::chordSymbols && ! rest.empty())
            {
                PitchClass pitchClass = PitchClasses::none;
                if (parsePitchClass (rest, pitchClass) && pitchClass != PitchClasses::none)
                {
                    root = pitchClassToText (pitchClass, TextStyles::symbols);
                }
                else
                {
                    // A text that does not open with a readable pitch still gets a root, its first
                    // character in upper case: if "x" does not parse, "xm" gives root "X" and
                    // quality "m".
                    root = juce::String (rest.substr (0, 1)).toUpperCase();
                    rest.erase (0, 1);
                }
            }
            layoutChordText (root, juce::String (rest), juce::String (figures), stamp, fonts);
            return;
        }
        case TheoryLineDisplayStyle::romanNumerals:
        case TheoryLineDisplayStyle::figuredBassAndRomanNumerals:
        {
            float x = 0.0f;
            juce::String numeral = text;
            // The text up to and including the first colon is the key, the remainder the numeral:
            // "G:V7" gives "G:" in bold and then "V7". Without a colon x stays 0 and the whole
            // text is the numeral.
            if (const int colon = text.indexOfChar (':'); colon >= 0)
            {
                const VectorPath key = layoutText (text.substring (0, colon + 1), fonts, textSize, boldStyle);
                const Box2 keyBounds = addOutlineGraphic (stamp, key, 0.0f, 0.0f, 1.0f);
                // The numeral's pen goes to the key's ink end (not its ink width), and a gap.
                x = keyBounds.isEmpty() ? 0.0f : keyBounds.right() + keyBounds.height() * inkGapPerHeight;
                numeral = text.substring (colon + 1);
            }
            std::string rest = numeral.toStdString();
            std::string figures;
            splitOctaveSuffix (rest, figures);
            const Box2 drawn = addTextGraphic (juce::String (rest), x, 0.0f, 1.0f, stamp, fonts);
            // When nothing stands before the figures, x stays at the end of the key and the
            // figures follow it directly.
            x += drawn.isEmpty() ? 0.0f : drawn.width();
            stackFigures (juce::String (figures), x, 0.0f, stamp, fonts);
            return;
        }
        case TheoryLineDisplayStyle::pitch:
        case TheoryLineDisplayStyle::pitchClass:
        {
            std::string rest = text.toStdString();
            PitchClass pitchClass = PitchClasses::none;
            // Whatever the parser leaves in rest is set as plain text at the pitch's right edge. A
            // text without a readable pitch is drawn whole by the fallback below, so nothing the
            // student typed gets lost.
            if (parsePitchClass (rest, pitchClass) && pitchClass != PitchClasses::none)
            {
                const Box2 pitch = layoutPitchText (juce::String (pitchClassToText (pitchClass, TextStyles::symbols)),
                                                    0.0f, 0.0f, stamp, fonts);
                if (! rest.empty())
                    addTextGraphic (juce::String (rest), pitch.isEmpty() ? 0.0f : pitch.right(), 0.0f, 1.0f, stamp, fonts);
                return;
            }
            addTextGraphic (text, 0.0f, 0.0f, 1.0f, stamp, fonts);
            return;
        }
        default:
            addTextGraphic (text, 0.0f, 0.0f, 1.0f, stamp, fonts);
            return;
    }
}

void engraveAnalysisToken (graph::AnalysisToken& token, Stamp& stamp, const AnalysisTokenContext& context)
{
    const House& house = context.house;
    StaffState& staff = context.staff;
    const FontSet& fonts = context.fonts;

    const int style = token.style != TheoryLineDisplayStyle::noSymbols ? token.style : house.theoryLineDisplayStyle;
    const AnalysisEntry& entry = std::as_const (token).analysisForRole();
    // Leaving before graphic 0 is added keeps both the stamp and the token's colour as they were;
    // bit 0 of getInactive() silences the token in any style.
    if (style == TheoryLineDisplayStyle::noSymbols || (entry.getInactive() & 1) != 0)
        return;

    // Reserved even when no background follows: the node loop starts at graphic 1 and
    // fillBackground writes to the front.
    stamp.addGraphic();   // graphic 0: the highlight background
    const float x = 0.0f;
    float y = 0.0f;
    bool colourToken = true;
    bool refused = false; // a student's typed text in which grading finds no answer

    if (style == TheoryLineDisplayStyle::figuredBass || style == TheoryLineDisplayStyle::figuredBassAndRomanNumerals)
    {
        // The figures start at 0.25, and y then becomes 0.25 - 5.0 = -4.75, the height for the
        // numeral or answer box that goes with them.
        y = 0.25f;
        // In the combined style a student answers the numeral alone, so the figures come from the
        // automatic or override entry and not from the student's.
        const AnalysisEntry& figures = style == TheoryLineDisplayStyle::figuredBassAndRomanNumerals
                                               && token.role == AnalysisRole::student
                                           ? std::as_const (token).automaticOrOverride()
                                           : entry;
        engraveFiguredBass (figures, x, y, stamp, fonts);
        y -= 5.0f;
    }

    // Judged by the role's entry and not by figures, so in the combined style a student can see
    // the figures while the numeral still counts as unanswered.
    const bool empty = isEntryEmptyForStyle (entry, style);
    // A teacher's answer that the grammar could not read: the override holds only the typed
    // text. It is drawn as typed on the refused-entry colour, as a student's, wherever the
    // teacher's answer would be shown.
    const bool unreadOverride = &entry != &token.studentAnalysis && style != TheoryLineDisplayStyle::figuredBass
                                && token.overrideAnalysis.isEmpty() && ! token.overrideAnalysis.isInputTextEmpty();
    if (unreadOverride)
    {
        engraveTypedAnalysisText (token.overrideAnalysis.getText(), style, stamp, fonts);
        refused = true;
    }
    else if (empty && ! standsUnderChord (token))
    {
        // No sonority, so no answer: no placeholder either.
        colourToken = false;
    }
    else if (empty)
    {
        // An unlocked student token shows the typed text on the refused colour if there is any,
        // and an answer box if there is none.
        if (token.role == AnalysisRole::student && ! token.isAnalysisLocked())
        {
            if (! entry.isInputTextEmpty())
            {
                engraveTypedAnalysisText (entry.getText(), style, stamp, fonts);
                refused = true;
            }
            else
            {
                engraveAnswerPlaceholder (stamp, x, y, true);
                colourToken = false;
            }
        }
        else if (token.role == AnalysisRole::student)
        {
            // A locked token without an answer gets a box outside the student role only. In that
            // role nothing is drawn, but colourToken stays true and the token takes the locked
            // grey.
            if (! house.inStudentRole)
            {
                engraveAnswerPlaceholder (stamp, x, y, false);
                colourToken = false;
            }
        }
        else if (house.showAllAnalysisEntries)
        {
            engraveAnswerPlaceholder (stamp, x, y, true);
            colourToken = false;
        }
    }
    else if (entry.isRedundant (true) && ! house.showAllAnalysisEntries)
    {
        // The numeral is left out, but in the combined style the figures may already be in the
        // stamp, so the token still needs its colour.
        colourToken = style == TheoryLineDisplayStyle::figuredBassAndRomanNumerals;
    }
    else
    {
        switch (style)
        {
            case TheoryLineDisplayStyle::romanNumerals:
            case TheoryLineDisplayStyle::figuredBassAndRomanNumerals:
            case TheoryLineDisplayStyle::harmonicFunction:
            {
                const bool direct = entry.isDirect();
                const bool pivot = entry.isPivot();
                // A direct entry's key takes force before the numeral is drawn, a pivot's second
                // key after it. A pivot from C to G thus reaches engraveRomanNumeral with C still
                // in the staff state and leaves G to the tokens that follow.
                if (direct)
                    staff.analysisKey = entry.keyCode();
                engraveRomanNumeral (entry, staff, stamp, fonts, x, y, house.showAllAnalysisEntries);
                if (pivot)
                    staff.analysisKey = entry.secondKeyCode();
                // The entry is not empty here, but it may hold a key without a chord. With bit 0
                // of the flags set and nothing typed, a box for the missing chord is added beside
                // what is drawn.
                if ((token.flags & 1) != 0 && ! hasChord (entry) && entry.isInputTextEmpty())
                    engraveAnswerPlaceholder (stamp, x, y, true);

                const HarmonicFunctionCode function = entry.getChordFunction();
                // A function is labelled when it changes, and repeated at a direct or pivot entry:
                // T, T, D shows "T" and "D". A function of 0 leaves the staff state alone, so T,
                // 0, T shows a single "T".
                if (style == TheoryLineDisplayStyle::harmonicFunction && function != 0
                    && (direct || pivot || function != staff.analysisFunction))
                {
                    // Taken before the label adds its graphics, so that the centring below moves
                    // the label and leaves the numeral where it is.
                    const std::size_t first = stamp.graphics.size();
                    const Box2 drawn = stamp.boundsUnder (Affine::identity());
                    engraveFunctionLabel (entry, function, drawn.isEmpty() ? y : drawn.bottom(), stamp, fonts);
                    centreGraphicsFrom (stamp, first);
                    staff.analysisFunction = function;
                }
                break;
            }
            // The figures were drawn above, before the emptiness test.
            case TheoryLineDisplayStyle::figuredBass:
                break;
            case TheoryLineDisplayStyle::chordSymbols:
            case TheoryLineDisplayStyle::chordTypes:
                engraveChordName (entry, style, stamp, fonts);
                break;
            case TheoryLineDisplayStyle::intervals:
                engraveInterval (entry, stamp, fonts);
                break;
            case TheoryLineDisplayStyle::pitch:
            case TheoryLineDisplayStyle::pitchClass:
                engravePitch (entry.getPitch(), entry.getOctave(), stamp, fonts, style == TheoryLineDisplayStyle::pitch);
                break;
            case TheoryLineDisplayStyle::scaleDegree:
                engraveScaleDegree (entry, stamp, fonts);
                break;
            // An unknown style leaves before the colour, centring and node steps, having added
            // nothing but graphic 0.
            default:
                return;
        }
    }

    // The painter colours every graphic from its node: a token that shows an empty answer box
    // takes the box's own grey, whatever colour the answer it showed before had.
    if (colourToken)
        token.colour = token.isAnalysisLocked() ? colours::black.mixedWith (colours::white, 0.5f) : house.theoryColor;
    else if (empty && stamp.graphics.size() > 1)
        token.colour = placeholderColour;

    if (empty || unreadOverride || ! isRomanNumeralStyle (style))
        centreAnalysisGraphics (stamp);

    // Set after the last symbol is drawn, since a graphic added later would miss its node. An
    // error markup replaces the token here only while the house shows markup.
    graph::MusicNode* node = &token;
    if (house.showAnalysisMarkup)
        if (graph::MusicNode* markup = markupWithError (token))
            node = markup;
    for (std::size_t i = 1; i < stamp.graphics.size(); ++i)
        stamp.graphics[i]->node = node;

    // The highlight wins over the refused colour, as both would fill graphic 0. This has to follow
    // the centring, because the box is sized from where the graphics finally stand.
    if (isHighlighted (token))
        fillBackground (stamp, highlightColour);
    else if (refused)
        fillBackground (stamp, refusedEntryColour());
}
} // namespace modern
