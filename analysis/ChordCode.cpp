/*
 * Packs chords and note roles into bit fields and turns chords into text: inversion figures, roman
 * numerals, quality names and chord symbols. The longer texts are built from the shorter ones:
 * romanNumeralWithQuality starts from romanNumeralText and ends with figureText, and symbolText
 * joins a root, nameText and figureText, so a change to the figures shows in both. The text
 * methods change nothing and keep no state between calls. harmonicFunctionOfChord mostly goes by
 * triad quality, so a seventh chord is usually placed with the triad it contains.
 */
#include "analysis/ChordCode.h"

// The delegated constructor supplies the chord kind and zeroes the fields. The setters then fill
// separate bit ranges (0-11, 12-15, 16-19), so their order does not matter.
ChordCode::ChordCode (int code, int inversion, int missingMembers) noexcept
    : ChordCode()
{
    setCode (code);
    setInversion (inversion);
    setMissingMembers (missingMembers);
}

bool ChordCode::isMajorTypeWithoutThird() const noexcept
{
    // Only the third has to be absent; a chord that lacks its fifth as well still qualifies.
    return hasAllMissing (ChordMember::third)
           && (isMajorTriad() || isMajorSeventh() || isDominantSeventh());
}

bool ChordCode::isPreferredOver (const ChordCode& other) const noexcept
{
    // The inversion comparison is strict, so two complete readings in the same inversion do not
    // beat each other and the caller's current choice stands.
    if (isThreeNoteChord() && isComplete())
        return ! other.isThreeNoteChord() || other.hasMissingMembers() || inversion() < other.inversion();
    if (isFourNoteChord() && isComplete())
        return other.isFourNoteChord() && other.hasMissingMembers();
    return false;
}

//==============================================================================
NoteRole::NoteRole (int roleCode) noexcept
    : NoteRole()
{
    setField (0, 8, static_cast<std::uint32_t> (roleCode));
}

// The two fields together form the role code: detail 2 (third) with type 1 (chord member) gives 2
// * 16 + 1 = 33, the code that toText labels "3".
NoteRole::NoteRole (int detail, int type) noexcept
    : NoteRole()
{
    setField (4, 4, static_cast<std::uint32_t> (detail));
    setField (0, 4, static_cast<std::uint32_t> (type));
}

bool NoteRole::hasType (int wantedType, int wantedDetail) const noexcept
{
    return type() == wantedType && (wantedDetail == 0 || detail() == wantedDetail);
}

bool NoteRole::isNonHarmonic (int which) const noexcept
{
    const int t = type();
    // This test comes before the wildcard and the exact matches, so asking for which ==
    // chordMember gives false even when the note is a chord tone.
    if (t == none || t == chordMember)
        return false;
    if (which == 0)
        return true;
    // Type numbers fit below 15, so a larger value is read as a whole role code. For example 121
    // is detail 7 with type 9, a 7-6 suspension, while 9 alone accepts a suspension of any
    // pattern.
    if (which > 14)
        return code() == which;
    return t == which;
}

//==============================================================================
std::string ChordCode::figureText (bool forceRootFigure) const
{
    const int inv = inversion();
    if (isThreeNoteChord())
    {
        // The same inversion value gives different figures by chord size: 2 is "6" for three notes
        // but "65" for four. Values without a case give no figure.
        switch (inv)
        {
            case 1:  return (forceRootFigure || isItalianSixth()) ? "53" : "";
            case 2:  return "6";
            case 3:  return "64";
            case 5:  return "4";
            case 6:  return "7";
            case 7:  return "65";
            case 8:  return "43";
            case 9:  return "42";
            case 15: return "5*";
            default: return "";
        }
    }
    if (isFourNoteChord())
    {
        switch (inv)
        {
            case 1:  return "7";
            case 2:  return "65";
            case 3:  return "43";
            case 4:  return "42";
            case 6:  return "5";
            case 7:  return "63";
            case 10: return "4";
            case 11: return "6";
            case 15: return "7*";
            default: return "";
        }
    }
    return "";
}

std::string ChordCode::romanNumeralText (ScaleDegreeCode degree, KeyCodeValue key) const
{
    // True when the key's mode itself gives the degree this alteration. It lets 0x31 read "bIII"
    // in one key and plain "III" in another.
    const auto inMode = [degree, key] (int alteration) { return modeAlterationOfDegree (degree, key) == alteration; };

    std::string text;
    switch (degree)
    {
        case 0x11: text = "bI"; break;
        case 0x12: text = "I"; break;
        case 0x13: text = "#I"; break;
        case 0x21: text = "N"; break;
        case 0x22: text = isFrenchSixth() ? "Fr" : "II"; break;
        case 0x23: text = isSwissSixth() ? "Sw" : "#II"; break;
        case 0x31: text = inMode (ScaleDegree::lowered) ? "bIII" : "III"; break;
        case 0x32: text = inMode (ScaleDegree::raised) ? "#III" : "III"; break;
        case 0x33: text = "#III"; break;
        case 0x41: text = "bIV"; break;
        case 0x42: text = "IV"; break;
        case 0x43: text = isItalianSixth() ? "It" : isGermanSixth() ? "Ger" : "#IV"; break;
        case 0x51: text = "bV"; break;
        case 0x52: text = "V"; break;
        case 0x53: text = "#V"; break;
        case 0x61: text = inMode (ScaleDegree::lowered) ? "bVI" : "VI"; break;
        case 0x62: text = inMode (ScaleDegree::raised) ? "#VI" : "VI"; break;
        case 0x63: text = "#VI"; break;
        case 0x71: text = inMode (ScaleDegree::lowered) ? "bVII" : "VII"; break;
        case 0x72: text = "VII"; break;
        case 0x73: text = "#VII"; break;
        default: break;
    }

    // Only capitals are changed, so a leading "b" or "#" stays as it is. The augmented sixths have
    // triad qualities 5, 6 and 7 and therefore keep "It", "Ger", "Fr" and "Sw" as written.
    if (hasMinorQuality() || hasDiminishedQuality())
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');
    return text;
}

std::string ChordCode::romanNumeralWithQuality (ScaleDegreeCode degree, KeyCodeValue key) const
{
    std::string text = romanNumeralText (degree, key);
    const auto toLower = [&text]
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');
    };

    // Half-diminished must be tested before diminished, because code 0xA21 also has triad quality
    // 1 and would otherwise get a plain "o". On degree 0x72 in root position the steps give "VII",
    // "vii", "vii/o" and finally "vii/o7".
    if (isHalfDiminishedSeventh())
    {
        toLower();
        text += "/o";
    }
    else if (hasDiminishedQuality())
    {
        toLower();
        text += "o";
    }
    else if (isSwissSixth())
        text = "Ger";
    else if (hasAugmentedQuality())
        text = "+" + text;
    else if (hasWildcardQuality())
        text = "*";

    return text + figureText (false);
}

std::string ChordCode::nameText (TextStyle style) const
{
    const bool words = style == TextStyles::words;
    const auto triad = static_cast<ChordQualityCode> (triadQuality());
    const auto seventh = static_cast<ChordQualityCode> (seventhQuality());

    // Size classes 6 and 10 are named from their quality fields. The augmented sixths have classes
    // 5, 9 and 11, so they pass both blocks and are named by their whole code below.
    if (sizeClass() == 6)
        return chordQualityToText (triad, style) + (words ? " triad" : "");

    if (sizeClass() == 10)
    {
        if (words)
        {
            if (isDiminishedSeventh())
                return "fully-diminished seventh";
            if (isHalfDiminishedSeventh())
                return "half-diminished seventh";
            return chordQualityToText (triad, style) + "-" + chordQualityToText (seventh, style) + " seventh";
        }
        // Equal qualities are written once in the compact form: 0xA33 gives one major sign instead
        // of two. Mixed qualities such as 0xA23 still need both.
        if (triad == seventh && (style & TextStyles::compactChordNames) != 0)
            return chordQualityToText (triad, style);
        return chordQualityToText (triad, style) + chordQualityToText (seventh, style);
    }

    switch (code())
    {
        case ChordType::italianSixth: return words ? "Italian augmented sixth" : "It";
        case ChordType::germanSixth:  return words ? "German augmented sixth" : "Ger";
        case ChordType::frenchSixth:  return words ? "French augmented sixth" : "Fr";
        case ChordType::swissSixth:   return words ? "Swiss augmented sixth" : "Sw";
        default: return "";
    }
}

std::string ChordCode::symbolText (PitchClass root, bool symbols) const
{
    std::string text;

    if (root != -1)
        text = pitchClassToText (root, TextStyles::symbols);

    // The compact name alone does not tell a major seventh from a major triad; the figure added
    // after it does, "M7" against "M" in root position.
    const TextStyle nameStyle = symbols ? (TextStyles::symbols | TextStyles::compactChordNames) : TextStyles::symbols;
    return text + nameText (nameStyle) + figureText (false);
}

HarmonicFunctionCode harmonicFunctionOfChord (const ChordCode& chord, ScaleDegreeCode degree) noexcept
{
    using namespace HarmonicFunction;
    constexpr HarmonicFunctionCode noFunction = 0;
    // The French and Swiss sixths need their own tests because their triad qualities, 6 and 7,
    // match none of the quality checks. Degrees that return without a test accept any chord, and
    // an unlisted degree has no function.
    switch (degree)
    {
        case 0x12: return chord.hasMajorQuality() || chord.hasMinorQuality() ? tonic : noFunction;
        case 0x21: return chord.hasMajorQuality() || chord.hasAugmentedQuality() ? predominant : noFunction;
        case 0x22:
            return chord.hasMinorQuality() || chord.hasDiminishedQuality() || chord.isFrenchSixth() ? predominant
                                                                                                    : noFunction;
        case 0x23: return chord.isSwissSixth() ? predominant : noFunction;
        case 0x31:
        case 0x32:
        case 0x42:
        case 0x71:
            return predominant;
        case 0x43: return chord.isItalianSixth() || chord.isGermanSixth() ? predominant : noFunction;
        case 0x52: return dominant;
        case 0x61: return chord.hasMajorQuality() || chord.hasAugmentedQuality() ? tonic : noFunction;
        case 0x62: return chord.hasMinorQuality() ? tonic : predominant;
        case 0x72: return chord.hasDiminishedQuality() ? dominant : noFunction;
        default: return noFunction;
    }
}
