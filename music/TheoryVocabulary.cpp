/*
 * Translates pitch, interval, mode, chord and key codes to text, reads pitches back from text, and
 * does the arithmetic of keys. The writers reduce a style to one of three forms with formOf and
 * take the matching text, mostly from a Texts entry or a table indexed by the code. The key
 * functions rest on one table of fifteen major tonics: modeInterval leads from a mode to the major
 * key with the same signature and back, and signatureAccidental tells which letters that signature
 * alters. The tables are constant and nothing is remembered between calls; failures are reported
 * through none codes, empty texts, false or -1.
 */
#include "music/TheoryVocabulary.h"

#include <array>
#include <cstdlib>

namespace
{
enum class Form
{
    letters,
    symbols,
    words
};

// Bits outside the form mask do not influence the choice, and a form that is neither symbols nor
// words counts as letters.
Form formOf (TextStyle style) noexcept
{
    switch (style & TextStyles::formMask)
    {
        case TextStyles::symbols: return Form::symbols;
        case TextStyles::words:   return Form::words;
        default:                  return Form::letters;
    }
}

// One text per form.
struct Texts
{
    const char* letters;
    const char* symbols;
    const char* words;

    std::string in (Form form) const
    {
        switch (form)
        {
            case Form::symbols: return symbols;
            case Form::words:   return words;
            case Form::letters: break;
        }
        return letters;
    }
};

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}


std::string toLowerAscii (std::string text)
{
    // The global qualifier is needed: inside this namespace the plain name finds the string
    // overload first, which hides the one for a single character.
    for (char& c : text)
        c = ::toLowerAscii (c);
    return text;
}


// A pitch class with a real letter and a single or double accidental, as opposed to none,
// a wildcard or a garbled code.
bool isSpelledPitchClass (PitchClass pc) noexcept
{
    const LetterCode letter = PitchClasses::letterOf (pc);
    const AccidentalCode accidental = PitchClasses::accidentalOf (pc);
    return letter >= Letter::C && letter <= Letter::B
        && accidental >= Accidental::doubleFlat && accidental <= Accidental::doubleSharp;
}

// The fifteen signatures run from seven flats at 1 to seven sharps at 15, with the empty signature
// at 8.
bool isTonicIndex (int index) noexcept
{
    return index >= 1 && index <= 15;
}

// The major key of each tonic index, round the circle of fifths.
PitchClass majorTonicOfIndex (int index) noexcept
{
    using namespace Letter;
    using PitchClasses::make;
    // Slot 0 is a filler so that the index can be used directly. Neighbours are a fifth apart, so
    // the distance from C at 8 is the number of accidentals: D at 10 has two sharps, E flat at 5
    // three flats.
    static constexpr std::array<PitchClass, 16> tonics = {
        -1,
        make (C, Accidental::flat), make (G, Accidental::flat), make (D, Accidental::flat),
        make (A, Accidental::flat), make (E, Accidental::flat), make (B, Accidental::flat),
        make (F, Accidental::natural), make (C, Accidental::natural), make (G, Accidental::natural),
        make (D, Accidental::natural), make (A, Accidental::natural), make (E, Accidental::natural),
        make (B, Accidental::natural), make (F, Accidental::sharp), make (C, Accidental::sharp),
    };
    return isTonicIndex (index) ? tonics[static_cast<std::size_t> (index)] : PitchClass (-1);
}

// The interval from the tonic of the major key with the same signature up to the tonic
// of a mode (C major up to D dorian, to A minor...); 0 for major.
IntervalCode modeInterval (ModeCode mode) noexcept
{
    // Keys with the same signature share a tonic index and differ only in mode, so this interval
    // is all that separates their tonics. Callers treat 0 as a sign to skip the transposition.
    switch (mode)
    {
        case Mode::dorian:     return 114; // M2
        case Mode::phrygian:   return 115; // M3
        case Mode::lydian:     return 100; // P4
        case Mode::mixolydian: return 101; // P5
        case Mode::minor:      return 118; // M6
        case Mode::locrian:    return 119; // M7
        default:               return 0;
    }
}

bool isRealMode (ModeCode mode) noexcept
{
    return mode >= Mode::major && mode <= Mode::locrian;
}

// The accidental that a key signature gives a letter: sharps come in the order
// F C G D A E B, flats in the order B E A D G C F.
AccidentalCode signatureAccidental (LetterCode letter, int tonicIndex) noexcept
{
    using namespace Letter;
    static constexpr std::array<LetterCode, 7> sharpOrder = { F, C, G, D, A, E, B };
    static constexpr std::array<LetterCode, 7> flatOrder = { B, E, A, D, G, C, F };
    // A negative count means flats, so at most one of the two loops runs. For D major the count is
    // 2 and only F and C are found among the sharps; for B flat major it is -2 and only B and E
    // are found among the flats.
    const int sharps = keySignatureSharps (tonicIndex);
    for (int i = 0; i < sharps && i < 7; ++i)
        if (sharpOrder[static_cast<std::size_t> (i)] == letter)
            return Accidental::sharp;
    for (int i = 0; i < -sharps && i < 7; ++i)
        if (flatOrder[static_cast<std::size_t> (i)] == letter)
            return Accidental::flat;
    return Accidental::natural;
}
} // namespace

char toLowerAscii (char c) noexcept
{
    // Only A to Z are changed, whatever the locale, so the bytes of UTF-8 characters outside ASCII
    // pass through as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
{
    // Equal lengths are required before the loop, which uses one index for both texts.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii (a[i]) != toLowerAscii (b[i]))
            return false;
    return true;
}

//==============================================================================
std::string accidentalToText (AccidentalCode code, TextStyle style)
{
    const Form form = formOf (style);
    switch (code)
    {
        case Accidental::doubleFlat:  return Texts { "ff", "bb", "DoubleFlat" }.in (form);
        case Accidental::flat:        return Texts { "f", "b", "Flat" }.in (form);
        case Accidental::natural:
            // A natural is written only on request, so C natural is normally just "C" and becomes
            // "Cn" with the naturals flag.
            if ((style & TextStyles::naturals) == 0)
                return {};
            return Texts { "n", "n", "Natural" }.in (form);
        case Accidental::sharp:       return Texts { "s", "#", "Sharp" }.in (form);
        case Accidental::doubleSharp: return Texts { "ss", "##", "DoubleSharp" }.in (form);
        case Accidental::wildcard:    return "*";
        default:                      return {};
    }
}

std::string letterToText (LetterCode code)
{
    // The letter code is the index, from C at 0 to B at 6, with the wildcard last. parseLetter
    // relies on the same order.
    static constexpr const char* letters[] = { "C", "D", "E", "F", "G", "A", "B", "*" };
    if (code < 0 || code > Letter::wildcard)
        return {};
    return letters[code];
}

std::string octaveToText (int octave)
{
    // An octave is a single digit in text, which is also all that parseDigitText reads back.
    if (octave < 0 || octave > 9)
        return {};
    return std::string (1, static_cast<char> ('0' + octave));
}

std::string pitchClassToText (PitchClass pitchClass, TextStyle style)
{
    // The two special codes are settled before the split, so the wildcard is written as one star
    // and not as a letter with an accidental.
    if (pitchClass == PitchClasses::none)
        return {};
    if (pitchClass == PitchClasses::wildcard)
        return "*";
    return letterToText (PitchClasses::letterOf (pitchClass))
         + accidentalToText (PitchClasses::accidentalOf (pitchClass), style);
}

std::string intervalQualityToText (IntervalQualityCode quality, TextStyle style)
{
    // The quality code is the index, with perfect in the middle at 6, minor at 5 and major at 7.
    // Each further step outward adds one degree of diminution or augmentation.
    static constexpr Texts qualities[] = {
        { "ddddd", "ooooo", "quintuply-diminished" },
        { "dddd", "oooo", "quadruply-diminished" },
        { "ddd", "ooo", "triply-diminished" },
        { "dd", "oo", "doubly-diminished" },
        { "d", "o", "diminished" },
        { "m", "m", "minor" },
        { "P", "P", "perfect" },
        { "M", "M", "major" },
        { "A", "+", "augmented" },
        { "AA", "++", "doubly-augmented" },
        { "AAA", "+++", "triply-augmented" },
        { "AAAA", "++++", "quadruply-augmented" },
        { "AAAAA", "+++++", "quintuply-augmented" },
    };
    if (quality < 0 || quality >= static_cast<int> (std::size (qualities)))
        return {};
    return qualities[quality].in (formOf (style));
}

std::string intervalNumberToText (int number, TextStyle style)
{
    if (number == 0)
        return {};
    // The short forms write any number except 0, so 10 gives "10". The words form has names only
    // for 1 to 8 and gives the empty text beyond them, which is why IntervalWord::describe passes
    // it number() and marks extra octaves with "compound".
    if (formOf (style) != Form::words)
        return std::to_string (number);

    static constexpr const char* words[] = { "unison", "second", "third", "fourth",
                                             "fifth", "sixth", "seventh", "octave" };
    if (number < 1 || number > 8)
        return {};
    return words[number - 1];
}

std::string modeToText (ModeCode mode, TextStyle style)
{
    static constexpr const char* shortNames[] = { "M", "dor", "phr", "lyd", "mix", "m", "loc" };
    static constexpr const char* longNames[] = { "major", "dorian", "phrygian", "lydian",
                                                 "mixolydian", "minor", "locrian" };
    if (mode == Mode::wildcard)
        return "*";
    if (! isRealMode (mode))
        return {};
    // Subtracting 1 fits the tables because isRealMode has already limited the mode to major
    // through locrian, and their order is that of the mode codes.
    return formOf (style) == Form::words ? longNames[mode - 1] : shortNames[mode - 1];
}

std::string chordQualityToText (ChordQualityCode quality, TextStyle style)
{
    const Form form = formOf (style);
    switch (quality)
    {
        case ChordQuality::diminished: return Texts { "d", "o", "diminished" }.in (form);
        case ChordQuality::minor:      return Texts { "m", "m", "minor" }.in (form);
        case ChordQuality::major:      return Texts { "M", "M", "major" }.in (form);
        case ChordQuality::augmented:  return Texts { "A", "+", "augmented" }.in (form);
        case ChordQuality::italian:    return Texts { "L", "L", "Italian" }.in (form);
        case ChordQuality::french:     return Texts { "K", "K", "French" }.in (form);
        case ChordQuality::swiss:      return Texts { "Z", "Z", "Swiss" }.in (form);
        case ChordQuality::wildcard:   return "*";
        default:                       return {};
    }
}

std::string harmonicFunctionToText (HarmonicFunctionCode function, TextStyle style)
{
    // Here the style is compared as a whole and not through formOf, so the word form combined with
    // another flag gives the short name.
    const bool words = style == TextStyles::words;
    switch (function)
    {
        case HarmonicFunction::tonic:       return words ? "tonic" : "T";
        case HarmonicFunction::predominant: return words ? "predominant" : "PD";
        case HarmonicFunction::dominant:    return words ? "dominant" : "D";
        default:                            return {};
    }
}

std::string PitchWord::toString (TextStyle style) const
{
    if (isEmpty())
        return {};
    if (isRest())
        return "R";
    // With the naturals flag off, C natural in octave 4 gives "C4". In the letters form F sharp
    // gives "Fs4", in the symbols form "F#4"; fromText reads all three back.
    return letterToText (letter()) + accidentalToText (accidental(), style) + octaveToText (octave());
}

std::string IntervalWord::describe (TextStyle style) const
{
    const bool words = formOf (style) == Form::words;
    std::string text;
    if (words && extraOctaves() > 0)
        text = "compound ";
    text += intervalQualityToText (quality(), style);
    if (words)
        text += " " + intervalNumberToText (number(), style);
    else
        text += intervalNumberToText (steps(), style);
    // The direction comes last: a rising major third reads "M3+" in the letters form and "major
    // third up" in words.
    if ((style & TextStyles::directionMarks) != 0)
    {
        if (words)
            text += isUpward() ? " up" : " down";
        else
            text += isUpward() ? "+" : "-";
    }
    return text;
}

//==============================================================================
AccidentalCode parseAccidental (std::string_view text)
{
    // The short spellings must match exactly, while the words ignore case. Text that matches
    // nothing, including the empty text, gives none, so callers must settle a missing accidental
    // as natural before they ask.
    if (text == "s" || text == "#" || equalsIgnoringCase (text, "Sharp"))
        return Accidental::sharp;
    if (text == "f" || text == "b" || equalsIgnoringCase (text, "Flat"))
        return Accidental::flat;
    if (text == "n" || equalsIgnoringCase (text, "Natural"))
        return Accidental::natural;
    if (text == "ss" || text == "##" || equalsIgnoringCase (text, "DoubleSharp"))
        return Accidental::doubleSharp;
    if (text == "ff" || text == "bb" || equalsIgnoringCase (text, "DoubleFlat"))
        return Accidental::doubleFlat;
    if (text == "*")
        return Accidental::wildcard;
    return Accidental::none;
}

LetterCode parseLetter (std::string_view text)
{
    if (text.size() != 1)
        return Letter::none;
    const char c = text[0];
    if (c == '*')
        return Letter::wildcard;
    // The position in this string is the letter code, so 'C' gives 0 and 'g', folded to upper
    // case, gives 4. Other characters are not found and give none.
    static constexpr std::string_view names = "CDEFGAB";
    const auto index = names.find (static_cast<char> (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return index == std::string_view::npos ? Letter::none : static_cast<LetterCode> (index);
}

bool isAccidentalChar (char c) noexcept
{
    switch (c)
    {
        case 'S': case 's': case '#': case 'F': case 'f': case 'b': case 'N': case 'n':
            return true;
        default:
            return false;
    }
}

// Takes a pitch class off the front of the text and leaves the rest for the caller: "Bb7" gives B
// flat and leaves "7". When it answers false the text is unchanged and the pitch class is none. An
// empty text counts as success, also with none, so callers that need a pitch must check the value
// too.
bool parsePitchClass (std::string& text, PitchClass& pitchClass)
{
    pitchClass = PitchClasses::none;
    if (text.empty())
        return true;

    const LetterCode letter = parseLetter (std::string_view (text).substr (0, 1));
    if (letter == Letter::none)
        return false;

    // At most two accidental characters follow the letter.
    std::size_t count = 1;
    // The count includes the letter, hence the limit of 3. As many characters as possible are
    // taken, so "Ebb5" gives E double flat and leaves "5"; if two characters do not form an
    // accidental, the text is refused and not retried with one.
    while (count < 3 && count < text.size() && isAccidentalChar (text[count]))
        ++count;

    AccidentalCode accidental = Accidental::natural;
    if (count > 1)
    {
        accidental = parseAccidental (std::string_view (text).substr (1, count - 1));
        if (accidental == Accidental::none)
            return false;
    }

    pitchClass = PitchClasses::make (letter, accidental);
    text.erase (0, count);
    return true;
}

void splitOctaveSuffix (std::string& text, std::string& suffix)
{
    std::size_t end = text.size();
    // A star right after a digit belongs to the suffix: "C4*" splits into "C" and "4*". The end is
    // moved back only for the digit search, and the cut below still takes the star along. In "C*"
    // no digit comes before it, so nothing is split.
    if (text.size() >= 2 && text.back() == '*' && isDigit (text[text.size() - 2]))
        --end;

    std::size_t start = end;
    while (start > 0 && isDigit (text[start - 1]))
        --start;
    // Without digits the suffix keeps whatever the caller put there.
    if (start == end)
        return;

    suffix = text.substr (start);
    text.erase (start);
}

//==============================================================================
PitchClass degreePitchClassInC (ScaleDegreeCode degree) noexcept
{
    const int alteration = scaleDegreeAlteration (degree);
    if (degree < 0 || ! isValidScaleDegree (degree)
        || alteration < ScaleDegree::lowered || alteration > ScaleDegree::raised)
        return PitchClasses::none;
    // In C the degree number gives the letter directly: degree 5 gives (5 - 1) * 8 = 32, the place
    // of G, whose letter code is 4. This relies on pitch classes being letter times 8 plus
    // accidental, and on the alteration codes matching those of flat, natural and sharp.
    return static_cast<PitchClass> ((scaleDegreeNumber (degree) - 1) * 8 + alteration);
}

KeyCodeValue KeyCode::fromPitchClassAndMode (PitchClass tonic, ModeCode mode) noexcept
{
    if (tonic == PitchClasses::wildcard && mode == Mode::wildcard)
        return wildcard;
    if (! isRealMode (mode) || ! isSpelledPitchClass (tonic))
        return none;

    // Down from the mode's tonic to the tonic of the major key with the same signature.
    const IntervalCode up = modeInterval (mode);
    // For D dorian the interval is a major second, and D moved down by it gives C.
    const PitchClass majorTonic = up == 0 ? tonic : transposePitchClass (tonic, IntervalWord (static_cast<IntervalCode> (-up)));
    // C is found at 8, so D dorian becomes index 8 with the dorian mode. A tonic whose signature
    // would need more than seven accidentals finds no entry: D flat minor leads to F flat major
    // and gives none.
    for (int index = 1; index <= 15; ++index)
        if (majorTonicOfIndex (index) == majorTonic)
            return makeKeyCode (index, mode);
    return none;
}

// The inverse of fromPitchClassAndMode: index 8 in minor starts from C and goes up a major sixth
// to A. Keys without a valid index or a real mode give none.
PitchClass keyTonicPitchClass (KeyCodeValue key) noexcept
{
    if (key == KeyCode::wildcard)
        return PitchClasses::wildcard;
    const ModeCode mode = keyMode (key);
    const int index = keyTonicIndex (key);
    if (! isTonicIndex (index) || ! isRealMode (mode))
        return PitchClasses::none;

    const PitchClass majorTonic = majorTonicOfIndex (index);
    const IntervalCode up = modeInterval (mode);
    return up == 0 ? majorTonic : transposePitchClass (majorTonic, IntervalWord (up));
}

// Compares a pitch class with what the key signature prescribes for its letter. In G major the
// signature has F sharp, so F natural is lowered and F sharp unaltered, while C sharp is raised.
// The comparison needs the accidental codes to rise from flat through natural to sharp.
int alterationInKey (PitchClass pitchClass, KeyCodeValue key) noexcept
{
    const int index = keyTonicIndex (key);
    if (pitchClass == PitchClasses::none || index == 0)
        return ScaleDegree::unaltered;

    const AccidentalCode accidental = PitchClasses::accidentalOf (pitchClass);
    if (accidental >= Accidental::flat && accidental <= Accidental::sharp)
    {
        const AccidentalCode inSignature = signatureAccidental (PitchClasses::letterOf (pitchClass), index);
        if (accidental == inSignature)
            return ScaleDegree::unaltered;
        return accidental < inSignature ? ScaleDegree::lowered : ScaleDegree::raised;
    }
    // No signature contains double accidentals, so these need no lookup.
    return accidental == Accidental::doubleSharp ? ScaleDegree::raised : ScaleDegree::lowered;
}

// Tells how a degree counted in major stands in the mode of the key; the key's tonic plays no
// part, since both sides are moved to C. Degree 3 is E, and for a minor key it is compared with C
// minor, whose signature has E flat, so the answer is raised.
int modeAlterationOfDegree (ScaleDegreeCode degree, KeyCodeValue key) noexcept
{
    const PitchClass cNatural = PitchClasses::make (Letter::C, Accidental::natural);
    return alterationInKey (degreePitchClassInC (degree), KeyCode::fromPitchClassAndMode (cNatural, keyMode (key)));
}

int keySignatureAccidentalPosition (ClefCode clef, int tonicIndex, int i) noexcept
{
    // Staff positions of the seven sharps (F C G D A E B) and the seven flats
    // (B E A D G C F) per clef, in the zig-zag that keeps each signature on the staff.
    // Clefs with the same letter on the middle line share their rows.
    struct Row
    {
        std::array<std::int8_t, 7> sharps, flats;
    };
    // Positions count staff steps up from the middle line, which is 0. In treble the first sharp,
    // F, lies four steps above B, on the top line, and the first flat, B, on the middle line
    // itself.
    static constexpr Row trebleRows { { 4, 1, 5, 2, -1, 3, 0 }, { 0, 3, -1, 2, -2, 1, -3 } };   // middle line B
    static constexpr Row bassRows { { 2, -1, 3, 0, -3, 1, -2 }, { -2, 1, -3, 0, -4, -1, -5 } };  // D
    static constexpr Row sopranoRows { { -1, 3, 0, -3, 1, -2, 2 }, { 2, -2, 1, -3, 0, -4, -1 } }; // G
    static constexpr Row mezzoRows { { 1, -2, 2, -1, -4, 0, -3 }, { 4, 0, 3, -1, 2, -2, 1 } };    // E
    static constexpr Row altoRows { { 3, 0, 4, 1, -2, 2, -1 }, { -1, 2, -2, 1, -3, 0, -4 } };    // C
    static constexpr Row tenorRows { { -2, 2, -1, 3, 0, 4, 1 }, { 1, 4, 0, 3, -1, 2, -2 } };     // A
    static constexpr Row baritoneRows { { 0, 4, 1, -2, 2, -1, 3 }, { 3, -1, 2, -2, 1, -3, 0 } }; // F

    const Row* row = nullptr;
    // Clefs that differ only by octave share a row, because an octave shift changes the pitch but
    // not the letters on the lines.
    switch (clef)
    {
        case Clef::treble:
        case Clef::treble8va:
        case Clef::treble15ma:
        case Clef::tenorVoice:
        case Clef::subbass:      row = &trebleRows; break;
        case Clef::bass:
        case Clef::bass8va:
        case Clef::bass15ma:
        case Clef::frenchViolin: row = &bassRows; break;
        case Clef::soprano:      row = &sopranoRows; break;
        case Clef::mezzoSoprano: row = &mezzoRows; break;
        case Clef::alto:
        case Clef::percussion:   row = &altoRows; break;
        case Clef::tenor:        row = &tenorRows; break;
        case Clef::cBaritone:
        case Clef::fBaritone:    row = &baritoneRows; break;
        default:                 return 0;
    }
    // i counts from 0 and is checked only against the seven columns, not against the number of
    // accidentals in the signature. The 0 given here and for unknown clefs is also the middle
    // line, so callers cannot tell them apart.
    if (i < 0 || i > 6)
        return 0;
    const auto& positions = tonicIndex >= KeyCode::noSignatureIndex ? row->sharps : row->flats;
    return positions[static_cast<std::size_t> (i)];
}

std::string keyNameOf (PitchClass tonic, ModeCode mode, TextStyle style)
{
    if (tonic == PitchClasses::none)
        return {};
    // The tonic is written with symbols whatever the style, so F sharp minor is "F#m" in letters,
    // "f#" in symbols and "F#-minor" in words.
    std::string text = pitchClassToText (tonic, TextStyles::symbols);
    const Form form = formOf (style);

    if (mode == Mode::none)
        return text + (form == Form::words ? "-?" : "?");
    if (form == Form::words)
        return text + "-" + toLowerAscii (modeToText (mode, TextStyles::words));
    // In symbols the case of the tonic carries the mode, which works only for major and minor.
    // Other modes fall through to the short mode name, as in "Ddor".
    if (form == Form::symbols)
    {
        if (mode == Mode::major)
            return text;
        if (mode == Mode::minor)
            return toLowerAscii (text);
    }
    return text + modeToText (mode, TextStyles::letters);
}

std::string keyName (KeyCodeValue key, TextStyle style)
{
    return keyNameOf (keyTonicPitchClass (key), keyMode (key), style);
}

KeyCodeValue relativeKey (KeyCodeValue key) noexcept
{
    const PitchClass tonic = keyTonicPitchClass (key);
    if (! isSpelledPitchClass (tonic))
        return KeyCode::none;
    // The tonic is moved and the target is plain minor or major, whatever the key's exact mode: C
    // major gives A minor, and A minor gives C major. If the new tonic has no signature among the
    // fifteen, the result is none.
    if (isMajorLikeMode (key, true))
        return KeyCode::fromPitchClassAndMode (transposePitchClass (tonic, IntervalWord (IntervalCode (-83))), Mode::minor);
    return KeyCode::fromPitchClassAndMode (transposePitchClass (tonic, IntervalWord (IntervalCode (83))), Mode::major);
}

PitchClass majorTonicOf (KeyCodeValue key) noexcept
{
    // Only minor-like keys go through relativeKey, so A minor gives C, while any other key answers
    // with its own tonic.
    return keyTonicPitchClass (isMinorLikeMode (key, true) ? relativeKey (key) : key);
}

// Distance is the difference in tonic index, that is in fifths between signatures, so the mode
// does not count at first. From C major at 8, G major at 9 beats D major at 10. G major and F
// major are both 1 away, and then the mode of the reference decides, with the first key preferred
// if both match.
KeyCodeValue closerKey (KeyCodeValue reference, KeyCodeValue first, KeyCodeValue second) noexcept
{
    const int home = keyTonicIndex (reference);
    const int firstDistance = std::abs (keyTonicIndex (first) - home);
    const int secondDistance = std::abs (keyTonicIndex (second) - home);
    if (firstDistance < secondDistance)
        return first;
    if (secondDistance < firstDistance)
        return second;
    if (keyMode (first) == keyMode (reference))
        return first;
    if (keyMode (second) == keyMode (reference))
        return second;
    return KeyCode::none;
}

bool isDiatonicInKey (PitchClass pitchClass, KeyCodeValue key) noexcept
{
    const int index = keyTonicIndex (key);
    const AccidentalCode accidental = PitchClasses::accidentalOf (pitchClass);
    // An invalid key or a double accidental is simply not diatonic.
    if (! isTonicIndex (index) || ! isSpelledPitchClass (pitchClass)
        || accidental < Accidental::flat || accidental > Accidental::sharp)
        return false;
    // The signature alone decides, so G sharp is not diatonic in A minor although it is the usual
    // leading note there.
    return signatureAccidental (PitchClasses::letterOf (pitchClass), index) == accidental;
}

// Unlike parsePitchClass, this needs the whole text to be one pitch class: "CSharp" is accepted,
// "C4" gives none. The lone star is tested first because parseLetter would otherwise take it as a
// wildcard letter.
PitchClass parsePitchClassText (std::string_view text)
{
    if (text == "*")
        return PitchClasses::wildcard;
    if (text.empty())
        return PitchClasses::none;
    const LetterCode letter = parseLetter (text.substr (0, 1));
    if (letter == Letter::none)
        return PitchClasses::none;
    const AccidentalCode accidental = text.size() == 1 ? Accidental::natural
                                                       : parseAccidental (text.substr (1));
    if (accidental == Accidental::none || accidental == Accidental::wildcard)
        return PitchClasses::none;
    return PitchClasses::make (letter, accidental);
}

int parseDigitText (std::string_view text)
{
    return (text.size() == 1 && text[0] >= '0' && text[0] <= '9') ? text[0] - '0' : -1;
}

PitchWord PitchWord::parse (std::string_view text)
{
    PitchWord pitch;
    pitch.fromText (text);
    return pitch;
}

// The word is reset first and its parts are set only after all of the text has been accepted, so
// unreadable text leaves PitchWord() and never a half-filled pitch.
void PitchWord::fromText (std::string_view text)
{
    *this = PitchWord();
    if (text.empty())
        return;
    if (text == "R" || text == "r")
    {
        *this = rest();
        return;
    }

    // Octave 4 is assumed when no digit follows, so "C" and "C4" give the same pitch.
    int octave = 4;
    const auto digit = text.find_first_of ("0123456789");
    if (digit == 0)
        return;
    if (digit != std::string_view::npos)
    {
        // Everything from the first digit on must be a single digit, so "C10" and "C4x" are
        // refused.
        octave = parseDigitText (text.substr (digit));
        if (octave < 0)
            return;
        text = text.substr (0, digit);
    }

    const PitchClass pitchClass = parsePitchClassText (text);
    if (pitchClass == PitchClasses::none)
        return;
    setLetter (PitchClasses::letterOf (pitchClass));
    setAccidental (PitchClasses::accidentalOf (pitchClass));
    setOctave (octave);
}
