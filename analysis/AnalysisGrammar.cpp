/*
 * Turns typed answers into numeric codes, and the entry parsers store those codes in an
 * AnalysisEntry. The pitch, scale-degree and chord parsers start with startEntryText, which clears
 * the entry, so their empty text is accepted as an empty answer. The interval parser leaves the
 * rest of the entry alone and writes the interval only after its checks pass. Chord text is cut
 * into root, quality and figures; parseChordQualityPair then looks the quality up in a table and
 * calls parseFiguredInversion twice, first to learn the chord size the figures suggest and then to
 * fix the inversion. Nothing is shared between calls except constant tables.
 */
#include "analysis/AnalysisGrammar.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }


// The text is a leading part of the word, compared in any case.
bool isPrefixIgnoringCase (std::string_view text, std::string_view word) noexcept
{
    return text.size() <= word.size() && equalsIgnoringCase (text, word.substr (0, text.size()));
}

bool isOneOf (std::string_view text, std::initializer_list<std::string_view> choices) noexcept
{
    for (const auto choice : choices)
        if (text == choice)
            return true;
    return false;
}

// A run of decimal digits read as a number; false when it would exceed the limit.
bool readBoundedNumber (std::string_view digits, int limit, int& value) noexcept
{
    // The limit is tested after each digit, so n never grows past ten times the limit plus nine,
    // however long the run is. An empty run gives 0 and succeeds.
    long long n = 0;
    for (const char c : digits)
    {
        n = n * 10 + (c - '0');
        if (n > limit)
            return false;
    }
    // Written only on success; after a refusal the caller's variable keeps its earlier value.
    value = static_cast<int> (n);
    return true;
}
} // namespace

//==============================================================================
juce::String spellQualityMarks (const juce::String& text)
{
    static constexpr juce::juce_wchar halfDiminished[] = { 0x00f8, 0x00d8 }; // slashed o, both cases
    static constexpr juce::juce_wchar diminished[] = { 0x00b0, 0x00ba };     // degree and ordinal signs
    // Into a stream: each append to a string walks the whole string to its end first.
    juce::MemoryOutputStream result;
    // Each replaced mark takes two bytes in UTF-8 and its spelling one or two, so the result is
    // never longer than the input.
    result.preallocate (text.getNumBytesAsUTF8() + 8);
    for (const juce::juce_wchar c : text)
    {
        if (std::find (std::begin (halfDiminished), std::end (halfDiminished), c) != std::end (halfDiminished))
            result << "/o";
        else if (std::find (std::begin (diminished), std::end (diminished), c) != std::end (diminished))
            result << "o";
        else
            result.appendUTF8Char (c);
    }
    return result.toUTF8();
}

// Blanks go from inside the text as well, so "C M 7" reads as "CM7". Because the entry is cleared
// before anything is parsed, a refused text does not bring the old answer back; a caller that
// needs it must keep a copy, as commitToken does.
std::string startEntryText (AnalysisEntry& entry, const juce::String& text)
{
    entry.clear();
    std::string result = text.toStdString();
    std::erase_if (result, [] (char c) { return c == ' ' || c == '\t' || c == '\n'; });
    return result;
}

//==============================================================================
IntervalQualityCode parseIntervalQuality (std::string_view text)
{
    // Case matters only for major and minor, where it is the sole difference between the two; "p"
    // and "P" both mean perfect.
    if (equalsIgnoringCase (text, "p"))
        return IntervalQuality::perfect;
    if (text == "M")
        return IntervalQuality::major;
    if (text == "m")
        return IntervalQuality::minor;

    // Diminished and augmented: one to five signs, "o" or "d" below, "+" or "A" above.
    if (text.empty() || text.size() > 5)
        return IntervalQuality::none;
    // True for an empty text too, so the length test above must come first: a count of 0 would
    // otherwise give a code one above diminished.
    const auto repeats = [text] (char c, bool anyCase)
    {
        for (const char t : text)
            if (anyCase ? toLowerAscii (t) != toLowerAscii (c) : t != c)
                return false;
        return true;
    };
    const int count = static_cast<int> (text.size());
    // Each further sign moves the code one step down from diminished: "d" is diminished itself,
    // "ddd" is diminished - 2. Augmented mirrors this upwards, so "AA" is augmented + 1. Mixed
    // signs such as "od" match neither run and give none.
    if (repeats ('o', false) || repeats ('d', true))
        return static_cast<IntervalQualityCode> (IntervalQuality::diminished - (count - 1));
    if (repeats ('+', false) || repeats ('A', true))
        return static_cast<IntervalQualityCode> (IntervalQuality::augmented + (count - 1));
    return IntervalQuality::none;
}

// Reads left to right: everything before the first digit is the quality, then the digits, then the
// direction. The outputs are filled as reading goes on, so after a refusal some may already be set
// and should not be used.
bool parseInterval (std::string_view text, IntervalQualityCode& quality, int& number, int& extraOctaves,
                    int& direction, std::string& error)
{
    quality = IntervalQuality::none;
    number = 0;
    extraOctaves = 0;
    direction = 0;
    // An empty text is accepted with quality none and number 0.
    if (text.empty())
        return true;

    std::size_t digitsStart = 0;
    while (digitsStart < text.size() && ! isDigit (text[digitsStart]))
        ++digitsStart;
    const std::string_view qualityPart = text.substr (0, digitsStart);
    if (qualityPart.empty())
    {
        error = "The interval " + std::string (text) + " does not start with an interval quality";
        return false;
    }

    quality = parseIntervalQuality (qualityPart);
    if (quality == IntervalQuality::none)
    {
        error = "The interval quality " + std::string (qualityPart) + " is not valid.";
        return false;
    }
    // A quality alone, such as "M", is accepted; the number stays 0 to say that no size was given.
    if (digitsStart == text.size())
        return true;

    std::size_t digitsEnd = digitsStart;
    while (digitsEnd < text.size() && isDigit (text[digitsEnd]))
        ++digitsEnd;
    const std::string_view digits = text.substr (digitsStart, digitsEnd - digitsStart);

    // A size beyond what the word's extra-octave field holds would wrap into another interval.
    int size = 0;
    // The run holds at least one digit here. "114" is refused at its third digit, and "0" passes
    // the limit but fails the lower bound.
    if (! readBoundedNumber (digits, maxIntervalSize, size) || size < 1)
    {
        error = "The interval distance " + std::string (digits) + " is not valid";
        return false;
    }
    // A compound size is split so that extraOctaves * 7 + number gives it back: 10 becomes one
    // extra octave and a third, 7 + 3.
    extraOctaves = compoundExtraOctaves (size);
    number = compoundSimpleNumber (size);

    // The direction must be the whole remainder, so "m6-" is read as downward while "m6--" is
    // refused.
    const std::string_view rest = text.substr (digitsEnd);
    if (rest == "+")
        direction = 1;
    else if (rest == "-")
        direction = -1;
    else if (! rest.empty())
    {
        error = "The melodic interval direction " + std::string (rest) + " is invalid.";
        return false;
    }
    return true;
}

// Blanks stay in the text, so "M 3" fails: its quality part is "M " with the blank.
bool parseIntervalAnswer (AnalysisEntry& entry, const juce::String& text, std::uint32_t flags,
                          juce::String& error)
{
    IntervalQualityCode quality;
    int number, extraOctaves, direction;
    std::string message;
    if (! parseInterval (spellQualityMarks (text).toStdString(), quality, number, extraOctaves, direction, message))
    {
        error = juce::String (message);
        return false;
    }

    // parseInterval checks the quality and the size separately; whether they fit each other is
    // decided here, unless the flag, which studentEntry contains, lifts the check.
    if ((flags & ParseFlags::anyIntervalQuality) == 0 && ! isIntervalQualityCompatible (quality, number))
    {
        error = juce::String ("The interval quality '" + intervalQualityToText (quality, TextStyles::words)
                              + "' is not compatible with the interval distance '"
                              + std::to_string (extraOctaves * 7 + number) + "'");
        return false;
    }

    // A missing direction (0) counts as upward, so "m6" and "m6+" store the same word and only "-"
    // stores a downward interval.
    entry.interval = IntervalWord (quality, number, extraOctaves, direction >= 0);
    return true;
}

//==============================================================================
bool parsePitchAnswer (AnalysisEntry& entry, const juce::String& text, bool withOctave, juce::String& error)
{
    // parsePitchClass takes the pitch name off the front of rest, and what remains is read as the
    // octave: "F#4" leaves "4". The entry is written only at the end, so a refused text leaves it
    // cleared.
    const std::string typed = startEntryText (entry, text);
    if (typed.empty())
        return true;

    std::string rest = typed;
    PitchClass pitchClass = PitchClasses::none;
    if (! parsePitchClass (rest, pitchClass))
    {
        error += juce::String (typed + (withOctave ? " is not a valid pitch." : " is not a valid pitch class."));
        return false;
    }

    // -1 means that no octave was typed, and it is stored as such.
    int octave = -1;
    if (! rest.empty())
    {
        if (! withOctave)
        {
            error += juce::String (typed + " is not a valid pitch class (contains an octave).");
            return false;
        }
        octave = parseDigitText (rest);
        if (octave < 0)
        {
            error += juce::String (typed + " is not a valid pitch.");
            return false;
        }
    }

    entry.setPitch (pitchClass);
    entry.setOctave (octave);
    return true;
}

//==============================================================================
bool parseScaleDegreeAnswer (AnalysisEntry& entry, const juce::String& text, juce::String& error)
{
    const std::string typed = startEntryText (entry, text);
    if (typed.empty())
        return true;

    int alteration = ScaleDegree::unaltered;
    std::string_view rest = typed;
    if (rest.front() == '+')
        alteration = ScaleDegree::raised;
    else if (rest.front() == '-')
        alteration = ScaleDegree::lowered;
    // Only one leading sign is the alteration. In "--3" the second sign makes the number -3, which
    // the range test refuses.
    if (alteration != ScaleDegree::unaltered)
        rest.remove_prefix (1);

    // A sign with nothing after it is accepted with degree 0.
    int number = 0;
    if (! rest.empty())
    {
        // An optional minus sign and the digits up to the first other character; no digits
        // give 0. A run too long for any degree is refused rather than wrapped.
        const bool negative = rest.front() == '-';
        std::size_t end = negative ? 1 : 0;
        while (end < rest.size() && isDigit (rest[end]))
            ++end;
        const std::string_view digits = rest.substr (negative ? 1 : 0, end - (negative ? 1 : 0));
        const bool fits = readBoundedNumber (digits, 7, number);
        if (negative)
            number = -number;
        if (! fits || number < 1 || number > 7)
        {
            error += juce::String (typed + " is not a valid scale degree.");
            return false;
        }
    }

    entry.setScaleDegree (makeScaleDegreeCode (alteration, number));
    return true;
}

//==============================================================================
bool parseFiguredInversion (std::string_view figures, std::uint32_t flags, int& size, int& inversion)
{
    // Decides by two things, the figures and the kind of chord already known. Three-note sizes are
    // those with bit 4 (5 and 6, for instance), four-note sizes those with bit 8 (9, 10 and 11); a
    // size of 0 is neither, and then most figures choose 6 or 10 themselves.
    const bool crossSize = (flags & ParseFlags::crossSizeFigures) != 0;
    const bool three = isThreeNoteSize (size);
    const bool four = ! three && isFourNoteSize (size);

    // Figures of the other chord size: the inversion is written either way.
    const auto otherSize = [&] (int inv) { inversion = inv; return crossSize; };
    // Figures that mean nothing more for a seventh chord: only a student's flags keep them.
    const auto onlyWithCrossSize = [&] (int inv) { if (crossSize) inversion = inv; return true; };
    const auto setBoth = [&] (int newSize, int inv) { size = newSize; inversion = inv; return true; };

    // Inversions count from 1 for root position: 7, 65, 43 and 2 give 1 to 4 on a seventh chord,
    // and 53, 6 and 64 give 1 to 3 on a triad. Figures of the other chord size get codes from 5
    // up, so they stay distinct from the ordinary ones: 65 on a triad gives 7.
    if (isOneOf (figures, { "7", "75", "753" }))
        return three ? otherSize (6) : four ? setBoth (size, 1) : setBoth (10, 1);
    if (isOneOf (figures, { "5", "53" }))
        return three ? setBoth (size, 1) : four ? otherSize (6) : setBoth (6, 1);
    if (isOneOf (figures, { "65", "653" }))
        return three ? otherSize (7) : four ? setBoth (size, 2) : setBoth (10, 2);
    if (isOneOf (figures, { "43", "643" }))
        return three ? otherSize (8) : four ? setBoth (size, 3) : setBoth (10, 3);
    if (isOneOf (figures, { "2", "42", "642" }))
        return three ? otherSize (9) : four ? setBoth (size, 4) : setBoth (10, 4);
    if (figures == "64")
        return three ? setBoth (size, 3) : four ? onlyWithCrossSize (10) : setBoth (6, 3);
    if (figures == "63")
        return three ? setBoth (size, 2) : four ? otherSize (7) : setBoth (6, 2);
    // On a seventh chord a bare "6" is accepted either way, but sets 11 only with
    // crossSizeFigures; otherwise the inversion keeps the value the caller gave it.
    if (figures == "6")
        return three ? setBoth (size, 2) : four ? onlyWithCrossSize (11) : setBoth (6, 2);
    // With no size known, "4" is accepted and changes neither output.
    if (figures == "4")
        return three ? otherSize (5) : four ? onlyWithCrossSize (10) : true;
    // These two starred forms set the size even when one was given, so "5*" turns a seventh chord
    // into a triad; the bare "*" below leaves the size alone.
    if (figures == "7*")
        return setBoth (10, ChordInversion::wildcard);
    if (figures == "5*")
        return setBoth (6, ChordInversion::wildcard);
    if (figures == "*")
    {
        inversion = ChordInversion::wildcard;
        return true;
    }
    if (figures.empty())
    {
        // Without figures each size takes its usual position: size 5 the inversion of "6", size 9
        // that of "65" and size 11 that of "43"; plain triads and seventh chords take root
        // position.
        if (three)
            inversion = size == 5 ? 2 : 1;
        else if (four)
        {
            if (size == 10)
                inversion = 1;
            else if (size == 9)
                inversion = 2;
            else if (size == 11)
                inversion = 3;
        }
        else
            setBoth (6, 1);
        return true;
    }

    inversion = 5;
    return false;
}

// With quality "Mm" and figures "65" the table gives size 10, triad 3 and seventh 2, and the
// figures give inversion 2; makeChordCodeValue then packs the first three as 10 * 256 + 2 * 16 + 3
// = 2595.
bool parseChordQualityPair (std::string_view quality, std::string_view figures, std::uint32_t flags,
                            int& size, int& triad, int& seventh, int& inversion)
{
    size = triad = seventh = inversion = 0;

    // A trial reading with size 0 shows which chord size the figures suggest. Its result can be
    // ignored, because unknown figures are refused again by the second reading below.
    int figureSize = 0, figureInversion = 0;
    parseFiguredInversion (figures, flags, figureSize, figureInversion);

    struct QualityRow
    {
        std::array<std::string_view, 4> texts; // unused places stay empty
        bool anyCase;
        int size, triad, seventh;
    };
    // Texts are compared whole, so "o" cannot catch "oo" and the order of the rows does not
    // matter. Case is significant in the triad and seventh rows, since "mM" and "Mm" are different
    // chords; only the augmented-sixth rows at the end accept any case.
    static const std::array<QualityRow, 24> rows { {
        { { "o", "d" }, false, 6, 1, 0 },
        { { "oo", "dd" }, false, 10, 1, 1 },
        { { "dm", "om", "/", "/o" }, false, 10, 1, 2 },
        { { "dM", "oM" }, false, 10, 1, 3 },
        { { "dA", "oA", "d+", "o+" }, false, 10, 1, 4 },
        { { "m" }, false, 6, 2, 0 },
        { { "mo", "md" }, false, 10, 2, 1 },
        { { "mm" }, false, 10, 2, 2 },
        { { "mM" }, false, 10, 2, 3 },
        { { "mA", "m+" }, false, 10, 2, 4 },
        { { "M" }, false, 6, 3, 0 },
        { { "Mo", "Md" }, false, 10, 3, 1 },
        { { "Mm" }, false, 10, 3, 2 },
        { { "MM" }, false, 10, 3, 3 },
        { { "MA", "M+" }, false, 10, 3, 4 },
        { { "A", "+" }, false, 6, 4, 0 },
        { { "Ao", "Ad", "+o", "+d" }, false, 10, 4, 1 },
        { { "Am", "+m" }, false, 10, 4, 2 },
        { { "AM", "+M" }, false, 10, 4, 3 },
        { { "AA", "++" }, false, 10, 4, 4 },
        { { "I", "It" }, true, 5, 5, 0 },
        { { "G", "Gr", "Ge", "Ger" }, true, 9, 5, 1 },
        { { "F", "Fr" }, true, 11, 6, 2 },
        { { "S", "Sw" }, true, 11, 7, 1 },
    } };

    const QualityRow* match = nullptr;
    for (const auto& row : rows)
    {
        // Without the test for empty places, an empty quality would match the first row through
        // its unused texts.
        for (const auto text : row.texts)
            if (! text.empty() && (row.anyCase ? equalsIgnoringCase (quality, text) : quality == text))
                match = &row;
        if (match != nullptr)
            break;
    }
    if (match == nullptr)
        return false;

    size = match->size;
    triad = match->triad;
    seventh = match->seventh;

    // The table lists a single letter as a triad, and seventh figures raise it: "M7" goes from
    // size 6, triad 3, seventh 0 to size 10 with seventh 3. This must happen before the second
    // reading, which would otherwise take "7" as figures foreign to a triad.
    if (isFourNoteSize (figureSize) && triad != 0 && seventh == 0)
    {
        size = figureSize;
        seventh = triad == ChordQuality::augmented ? ChordQuality::minor : triad;
    }

    const bool accepted = parseFiguredInversion (figures, flags, size, inversion);
    // "5*" can shrink a seventh chord to a triad: "Mm5*" enters with seventh 2 and leaves with
    // size 6, so the seventh is dropped to keep the code consistent.
    if (accepted && isThreeNoteSize (size))
        seventh = 0;
    return accepted;
}

// The marks are respelled before anything is split, so a half-diminished sign reaches the quality
// table as "/o".
bool parseChordSymbol (AnalysisEntry& entry, const juce::String& text, bool withRoot, std::uint32_t flags,
                       juce::String& error)
{
    std::string rest = startEntryText (entry, spellQualityMarks (text));
    if (rest.empty())
        return true;

    // Kept because splitOctaveSuffix changes rest, while the message quotes the whole text,
    // without its blanks.
    const std::string typed = rest;
    const auto refuse = [&]
    {
        error += juce::String (typed + " is not a valid chord " + (withRoot ? "symbol" : "type") + ".");
        return false;
    };

    std::string figures;
    splitOctaveSuffix (rest, figures);
    if (rest.empty())
        return refuse();

    int size, triad, seventh, inversion;
    if (! withRoot)
    {
        if (! parseChordQualityPair (rest, figures, flags, size, triad, seventh, inversion))
            return refuse();
        if (size != 0)
            entry.setChordType (ChordCode (makeChordCodeValue (size, triad, seventh), inversion, 0));
        return true;
    }

    // The root takes the letter and up to two accidental characters. The French and Swiss
    // sixths begin with letters that also read as accidentals ("CFr", "Cfr", "CSw"), so when
    // the longest root leaves a quality that is no chord, or is no root at all, the shorter
    // roots are tried in turn. A root that takes the whole text is not split again: "Cs7"
    // stays a sharp root with bare figures.
    std::size_t accidentals = 0;
    while (accidentals < 2 && accidentals + 1 < rest.size() && isAccidentalChar (rest[accidentals + 1]))
        ++accidentals;

    // Counts taken down from accidentals to 0, the longest root first. The decrement sits in the
    // condition so that the unsigned counter still gives a pass for 0 and then stops.
    for (std::size_t taken = accidentals + 1; taken-- > 0;)
    {
        std::string rootText = rest.substr (0, taken + 1);
        PitchClass root = PitchClasses::none;
        // A root counts only when parsePitchClass uses up all its characters; otherwise a shorter
        // one is tried.
        if (! parsePitchClass (rootText, root) || ! rootText.empty())
            continue;

        const std::string quality = rest.substr (taken + 1);
        const bool longest = taken == accidentals;
        if (longest)
            entry.setPitch (root); // a refused text keeps the root it was read with
        if (quality.empty())
        {
            // An empty quality can occur only with the longest root, which then is the whole text:
            // a bare root is accepted without a chord type, and one with figures is refused.
            if (! longest)
                continue;
            return figures.empty() ? true : refuse();
        }
        if (parseChordQualityPair (quality, figures, flags, size, triad, seventh, inversion))
        {
            // Set again because a shorter root may have won, and the entry still holds the longest
            // one that could be read.
            entry.setPitch (root);
            if (size != 0)
                entry.setChordType (ChordCode (makeChordCodeValue (size, triad, seventh), inversion, 0));
            return true;
        }
    }
    return refuse();
}

//==============================================================================
ModeCode parseModeName (std::string_view text)
{
    // The single letters must be tested before the list: compared in any case, "m" is a leading
    // part of "major" and would never reach minor.
    if (text == "M")
        return Mode::major;
    if (text == "m")
        return Mode::minor;
    // An empty text is a leading part of every name, so without this test it would read as major.
    if (text.empty())
        return Mode::none;

    static constexpr std::pair<std::string_view, ModeCode> names[] = {
        { "major", Mode::major }, { "minor", Mode::minor }, { "dorian", Mode::dorian },
        { "phrygian", Mode::phrygian }, { "lydian", Mode::lydian }, { "mixolydian", Mode::mixolydian },
        { "locrian", Mode::locrian },
    };
    // The first match wins, so the order of the list settles short texts: "l" gives lydian, and
    // locrian needs at least "lo".
    for (const auto& [name, mode] : names)
        if (isPrefixIgnoringCase (text, name))
            return mode;
    return Mode::none;
}

// The letter's case sets the mode at first, and any text after the accidental replaces it: "c" is
// C minor, "cM" is C major. Text that names no mode refuses the whole key, as in "F##", where the
// second sign is read as a mode.
KeyCodeValue parseKeyName (std::string_view text)
{
    if (text.empty())
        return KeyCode::none;

    const char first = text.front();
    // Both strings list the letters in the same order, so the position found is the letter code
    // from 0 for C to 6 for B, whichever string matched.
    static constexpr std::string_view upper = "CDEFGAB", lower = "cdefgab";
    ModeCode mode = Mode::major;
    auto letter = upper.find (first);
    if (letter == std::string_view::npos)
    {
        letter = lower.find (first);
        if (letter == std::string_view::npos)
            return KeyCode::none;
        mode = Mode::minor;
    }
    text.remove_prefix (1);

    AccidentalCode accidental = Accidental::natural;
    // Only the second character can be the accidental, so "Bb" is B flat and "bb" is B flat minor.
    if (! text.empty() && (text.front() == '#' || text.front() == 'b'))
    {
        accidental = text.front() == '#' ? Accidental::sharp : Accidental::flat;
        text.remove_prefix (1);
    }
    const auto tonic = PitchClasses::make (static_cast<LetterCode> (letter), accidental);

    if (! text.empty() && text.front() == '-')
    {
        static constexpr std::pair<std::string_view, ModeCode> words[] = {
            { "major", Mode::major }, { "minor", Mode::minor }, { "dorian", Mode::dorian },
            { "phrygian", Mode::phrygian }, { "lydian", Mode::lydian }, { "mixolydian", Mode::mixolydian },
            { "locrian", Mode::locrian }, { "ionian", Mode::major }, { "aeolian", Mode::minor },
        };
        text.remove_prefix (1);
        // Cleared first, so that an unknown word after the dash gives no key instead of the mode
        // of the letter's case. Words must be complete here: "G-Mixolydian" is read, "G-mix" is
        // not, though "Gmix" is.
        mode = Mode::none;
        for (const auto& [word, wordMode] : words)
            if (equalsIgnoringCase (text, word))
                mode = wordMode;
    }
    else if (! text.empty())
        mode = parseModeName (text);

    return mode == Mode::none ? KeyCode::none : KeyCode::fromPitchClassAndMode (tonic, mode);
}
