/*
 * Turns a typed roman numeral into the key, degree and chord fields of an analysis entry.
 * parseRomanNumeral compacts the text, checks its characters, then splits it at "=" or else at "/"
 * and calls itself on the two sides. A text with neither mark passes through parseRomanKeyPrefix,
 * then splitOctaveSuffix, then parseRomanDegree. That order matters: a key found in the prefix
 * replaces the caller's key, and its mode decides how lookUpNumeral reads numerals such as "III",
 * "VI" and "VII".
 */
#include "analysis/RomanNumeralGrammar.h"

#include "analysis/ChordWords.h"

#include <string_view>

namespace
{
bool isUpperAscii (char c) noexcept { return c >= 'A' && c <= 'Z'; }

bool inClass (juce::juce_wchar c, std::string_view characters, bool allowStar) noexcept
{
    const char low = static_cast<char> (static_cast<std::uint32_t> (c) & 0xFF);
    if (allowStar && low == '*')
        return true;
    return low != 0 && characters.find (low) != std::string_view::npos;
}

// Replaces every occurrence of pattern, found in any case, by marker.
void replaceIgnoringCase (std::string& text, std::string_view pattern, char marker)
{
    std::string result;
    result.reserve (text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        // The length test comes first because substr would otherwise return a shortened piece at
        // the end of the text. A match is skipped whole and its marker is not scanned again.
        if (i + pattern.size() <= text.size()
            && equalsIgnoringCase (std::string_view (text).substr (i, pattern.size()), pattern))
        {
            result += marker;
            i += pattern.size();
        }
        else
            result += text[i++];
    }
    text.swap (result);
}

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// A table row written with "/o" also matches the compacted form with the marker "|".
bool matchesHalfDiminished (std::string_view roman, std::string_view row) noexcept
{
    if (roman == row)
        return true;
    if (row.size() < 2 || row.substr (row.size() - 2) != "/o")
        return false;
    // With the row "ii/o" the stem is "ii", so the compacted "ii|" matches: three characters, the
    // same stem and a final "|".
    const std::string_view stem = row.substr (0, row.size() - 2);
    return roman.size() == stem.size() + 1 && roman.substr (0, stem.size()) == stem && roman.back() == '|';
}

// What one table row yields. A size of 0 leaves the size to the figures; usage and inversion stay
// 0 except in the few rows that set them.
struct DegreeReading
{
    int degree = 0, size = 0, triad = 0, seventh = 0, usage = 0, inversion = 0;
};

// Keeps a numeral that sets nothing apart from one that is refused, since both leave the reading
// at zeros.
enum class TableResult
{
    reading,      // a numeral: the figures decide size and inversion
    acceptedBare, // "b", "#" or empty: nothing is set and the figures are not read
    refused
};

// Tries the rows in order and stops at the first match. Most rows compare case exactly, because
// case separates major from minor: "II" gives triad 3 and "ii" gives triad 2. The seventh in a row
// applies only if the figures make a chord of more than three notes; parseRomanDegree clears it
// otherwise.
TableResult lookUpNumeral (std::string_view r, ModeCode mode, DegreeReading& out)
{
    // These affect only the unaltered third, sixth and seventh degrees. Numerals with an
    // accidental, and lower-case "vi" and "vii", read the same in every mode.
    const bool m3 = modeHasMinorThird (mode), m6 = modeHasMinorSixth (mode), m7 = modeHasMinorSeventh (mode);
    const auto set = [&out] (int degree, int size, int triad, int seventh)
    {
        out.degree = degree;
        out.size = size;
        out.triad = triad;
        out.seventh = seventh;
        return TableResult::reading;
    };
    const auto is = [r] (std::initializer_list<std::string_view> texts)
    {
        for (const auto t : texts)
            if (matchesHalfDiminished (r, t))
                return true;
        return false;
    };
    const auto isAnyCase = [r] (std::initializer_list<std::string_view> texts)
    {
        for (const auto t : texts)
            if (equalsIgnoringCase (r, t))
                return true;
        return false;
    };

    if (is ({ "I" }))       return set (18, 0, 3, 3);
    if (is ({ "i" }))       return set (18, 0, 2, 2);
    if (is ({ "bI" }))      return set (17, 0, 3, 3);
    if (is ({ "bi" }))      return set (17, 0, 2, 3);
    if (is ({ "#I" }))      return set (19, 0, 3, 2);
    if (is ({ "#i" }))      return set (19, 0, 2, 2);
    if (is ({ "II" }))      return set (34, 0, 3, 2);
    if (is ({ "ii" }))      return set (34, 0, 2, 2);
    if (is ({ "iio" }))     return set (34, 0, 1, 1);
    if (is ({ "ii/o" }))    return set (34, 10, 1, 2);
    if (is ({ "N", "bII" })) return set (33, 0, 3, 3);
    // "n" is how a minor triad on the lowered second degree is written back (the Neapolitan's
    // numeral in lower case), so it reads as "bii".
    if (is ({ "bii", "n" })) return set (33, 0, 2, 3);
    if (is ({ "#II" }))     return set (35, 0, 3, 2);
    if (is ({ "#ii" }))     return set (35, 0, 2, 2);
    // In a mode with a minor third "III" gives the same reading as "bIII" (degree 49, seventh 3);
    // in other modes it gives that of "#III" (degree 50, seventh 2).
    if (is ({ "III" }))     return set (m3 ? 49 : 50, 0, 3, m3 ? 3 : 2);
    if (is ({ "iii" }))     return set (m3 ? 49 : 50, 0, 2, m3 ? 3 : 2);
    if (is ({ "iiio" }))    return set (m3 ? 49 : 50, 0, 1, 1);
    if (is ({ "iii/o" }))   return set (m3 ? 49 : 50, 10, 1, 2);
    if (is ({ "bIII" }))    return set (49, 0, 3, 3);
    if (is ({ "biii" }))    return set (49, 0, 2, 3);
    if (is ({ "#III" }))    return set (50, 0, 3, 2);
    if (is ({ "#iii" }))    return set (50, 0, 2, 2);
    if (is ({ "IV" }))      return set (66, 0, 3, 3);
    if (is ({ "iv" }))      return set (66, 0, 2, 2);
    if (is ({ "ivo" }))     return set (66, 0, 1, 1);
    if (is ({ "iv/o" }))    return set (66, 10, 1, 2);
    if (is ({ "bIV" }))     return set (65, 0, 3, 3);
    if (is ({ "biv" }))     return set (65, 0, 2, 3);
    if (is ({ "#IV" }))     return set (67, 0, 3, 2);
    if (is ({ "#iv" }))     return set (67, 0, 2, 2);
    if (is ({ "V" }))       return set (82, 0, 3, 2);
    if (is ({ "v" }))       return set (82, 0, 2, 2);
    if (is ({ "bV" }))      return set (81, 0, 3, 3);
    if (is ({ "bv" }))      return set (81, 0, 2, 3);
    if (is ({ "#V" }))      return set (83, 0, 3, 2);
    if (is ({ "#v" }))      return set (83, 0, 2, 2);
    if (is ({ "bVI" }))     return set (97, 0, 3, 3);
    // Only the upper-case numeral follows the mode: "VI" is 97 with a minor sixth and 98 without,
    // while "vi" is 98 in both cases.
    if (is ({ "VI" }))      return set (m6 ? 97 : 98, 0, 3, m6 ? 3 : 2);
    // The marker is what parseRomanNumeral passes after compaction; the spelled names serve text
    // handed to parseRomanDegree uncompacted. The one-letter forms "G", "F" and "S" in the next
    // rows are not changed by compaction, so they arrive as typed.
    if (r == "L" || isAnyCase ({ "It" }))
        return set (67, 5, 5, 0);
    if (r == "J" || isAnyCase ({ "G", "Gr", "Ge", "Ger" }))
    {
        // Only Mode::major takes the first set of values, which equals the "Z" row below; any
        // other mode, minor or not, takes the second.
        const bool major = mode == Mode::major;
        return set (major ? 35 : 67, major ? 11 : 9, major ? 7 : 5, 1);
    }
    if (r == "K" || isAnyCase ({ "F", "Fr" })) return set (34, 11, 6, 2);
    if (r == "Z" || isAnyCase ({ "S", "Sw" })) return set (35, 11, 7, 1);
    if (is ({ "vi", "#vi" }))   return set (98, 0, 2, 2);
    if (is ({ "vio", "#vio" })) return set (98, 0, 1, 2);
    // "#vi/o" is how a half-diminished seventh on the raised sixth degree of a minor key is
    // written back, so it reads like "vi/o", as "#vio" reads like "vio".
    if (is ({ "vi/o", "#vi/o" })) return set (98, 0, 1, 2);
    if (is ({ "#VI" }))         return set (98, 0, 3, 2);
    if (is ({ "vii" }))         return set (114, 0, 2, 2);
    if (is ({ "bVII" }))        return set (113, 0, 3, 2);
    if (is ({ "VII" }))         return set (m7 ? 113 : 114, 0, 3, 2);
    if (is ({ "viio" }))        return set (114, 0, 1, 1);
    if (is ({ "vii/o" }))       return set (114, 10, 1, 2);
    if (isAnyCase ({ "CI", "CV" }))
    {
        out.usage = ChordUsage::cadentialSixFour;
        // The second letter's case picks the triad: "CI" and "CV" give 3, "Ci" and "Cv" give 2.
        // The degree is 18 for all of them.
        return set (18, 0, isUpperAscii (r[1]) ? 3 : 2, 0);
    }
    if (r == "Cad" || r == "cad")
    {
        out.usage = ChordUsage::cadentialSixFour;
        return set (18, 0, r == "Cad" ? 3 : 2, 0);
    }
    if (r == "*")
    {
        // Set before the figures are read, so parseFiguredInversion receives the wildcard as its
        // starting inversion.
        out.inversion = ChordInversion::wildcard;
        return set (131, 0, 15, 15);
    }
    // Accepting these lets an accidental alone, or a key with no numeral, pass without producing a
    // chord.
    if (r == "b" || r == "#" || r.empty())
        return TableResult::acceptedBare;
    return TableResult::refused;
}

// Parses the two sides of a pivot or secondary chord. Both sides are parsed, so that the
// messages of both stay in error; false when either is refused.
bool parseBothSides (const std::string& text, std::size_t separator, std::uint32_t flags, KeyCodeValue key,
                     AnalysisEntry& left, AnalysisEntry& right, juce::String& error)
{
    const bool leftAccepted = parseRomanNumeral (left, fromUtf8 (text.substr (0, separator)), flags, key, error);
    const bool rightAccepted = parseRomanNumeral (right, fromUtf8 (text.substr (separator + 1)), flags, key, error);
    return leftAccepted && rightAccepted;
}
} // namespace

//==============================================================================
bool isKeyPrefixChar (juce::juce_wchar c, bool allowStar) noexcept
{
    return inClass (c, "CcDdEeFfGgAaBb#:OoRrIiJjNnPpHhYyLlMmXx", allowStar);
}

bool isRomanBodyChar (juce::juce_wchar c, bool allowStar) noexcept
{
    // Includes the compaction markers J, K, L and Z, since the character check runs on compacted
    // text.
    return inClass (c, "bIiVvNnGgFfSsJKLZCcad", allowStar);
}

bool isQualityChar (juce::juce_wchar c, bool allowStar) noexcept { return inClass (c, "+o|-", allowStar); }
// Figures outside 2-7 are not admitted, so "V9" is refused by the character check before any table
// lookup.
bool isFigureChar (juce::juce_wchar c, bool allowStar) noexcept  { return inClass (c, "765432", allowStar); }

bool isRomanNumeralChar (juce::juce_wchar c, bool allowStar) noexcept
{
    // "/" and "=" must pass here because the whole text is checked before it is split at them.
    const auto low = static_cast<std::uint32_t> (c) & 0xFF;
    return low == '/' || low == '=' || isKeyPrefixChar (c, allowStar) || isRomanBodyChar (c, allowStar)
           || isQualityChar (c, allowStar) || isFigureChar (c, allowStar);
}

//==============================================================================
void compactRomanText (std::string& text)
{
    // The longest spelling goes first: if "ge" were replaced before "ger", "Ger65" would become
    // "Jr65" and match no row.
    replaceIgnoringCase (text, "ger", 'J');
    replaceIgnoringCase (text, "ge", 'J');
    replaceIgnoringCase (text, "gr", 'J');
    replaceIgnoringCase (text, "fr", 'K');
    replaceIgnoringCase (text, "it", 'L');
    replaceIgnoringCase (text, "sw", 'Z');

    std::string result;
    result.reserve (text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Removing the slash of "/o" leaves only slashes that mark an applied chord: "vii/o7/V"
        // becomes "vii|7/V". Only a lower-case "o" counts.
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == 'o')
        {
            result += '|';
            ++i;
        }
        else
            result += text[i];
    }
    text.swap (result);
}

std::string expandRomanText (const std::string& text, char firstCharacter)
{
    std::string result;
    if (firstCharacter != 0)
        result += firstCharacter;
    for (const char c : text)
    {
        // This does not restore the exact typing: "Ger65" is compacted to "J65" and comes back as
        // "Gr65".
        switch (c)
        {
            case 'J': result += "Gr"; break;
            case 'K': result += "Fr"; break;
            case 'L': result += "It"; break;
            case 'Z': result += "Sw"; break;
            case '|': result += "/o"; break;
            default:  result += c; break;
        }
    }
    return result;
}

//==============================================================================
bool parseRomanKeyPrefix (std::string& text, KeyCodeValue& key)
{
    key = KeyCode::none;
    const std::size_t colon = text.find (':');
    const std::size_t end = colon == std::string::npos ? text.size() : colon;

    // Either the text is empty or it starts with a colon. A leading colon is dropped and no key is
    // set, so ":V" becomes "V".
    if (end == 0)
    {
        if (! text.empty())
            text.erase (0, 1);
        return true;
    }

    static constexpr std::string_view keyLetters = "CcDdEeFfGgAaBb";
    if (keyLetters.find (text[0]) == std::string_view::npos)
        return true;

    if (text.size() == 1)
    {
        // Alone, these letters are numerals or a bare flat, not keys, and stay in the text for
        // lookUpNumeral. Other single letters are keys: "C" sets the key and leaves the text
        // empty.
        if (text == "F" || text == "f" || text == "G" || text == "g" || text == "b")
            return true;
        key = parseKeyName (text);
        if (key == KeyCode::none)
            return false;
        text.clear();
        return true;
    }

    // Without a colon the entire text was the key, so nothing remains for the numeral.
    const auto keepWhatFollowsColon = [&text, colon]
    {
        text = colon == std::string::npos ? std::string() : text.substr (colon + 1);
    };

    // The colon settles what a lone letter leaves open: "F:V" is in the key of F, although "F" by
    // itself is a numeral.
    if (text[1] == ':')
    {
        key = parseKeyName (std::string_view (text).substr (0, 1));
        if (key == KeyCode::none)
            return false;
        keepWhatFollowsColon();
        return true;
    }

    // Length of the tonic: 2 for "F#" or "Eb", 1 for "C". Neither of the first two characters is a
    // colon here, so end is at least 2 and end - i below cannot go negative.
    const std::size_t i = (text[1] == 'b' || text[1] == '#') ? 2 : 1;
    if (i == end)
    {
        key = parseKeyName (std::string_view (text).substr (0, i));
        if (key == KeyCode::none)
            return false;
        keepWhatFollowsColon();
        return true;
    }

    const PitchClass tonic = parsePitchClassText (std::string_view (text).substr (0, i));
    // In "F#m:V" the tonic is "F#" and the mode name is "m". The text between tonic and colon, or
    // the end of the text, must be a mode name as a whole; otherwise it counts as no key.
    const ModeCode mode = parseModeName (std::string_view (text).substr (i, end - i));
    if (mode != Mode::none)
    {
        key = KeyCode::fromPitchClassAndMode (tonic, mode);
        if (key == KeyCode::none)
            return false;
        keepWhatFollowsColon();
        return true;
    }
    // "bVI", "Cad", "CI": no key, the text is the numeral.
    return colon == std::string::npos;
}

//==============================================================================
bool parseRomanDegree (const std::string& roman, const std::string& figures, std::uint32_t flags,
                       KeyCodeValue key, int& degree, int& size, int& triad, int& seventh,
                       int& inversion, int& function, int& usage)
{
    // Cleared first, so a refused numeral or a bare accidental leaves zeros, which the caller
    // takes as nothing to set.
    degree = size = triad = seventh = inversion = function = usage = 0;

    DegreeReading reading;
    switch (lookUpNumeral (roman, keyMode (key), reading))
    {
        case TableResult::refused:      return false;
        case TableResult::acceptedBare: return true;
        case TableResult::reading:      break;
    }

    degree = reading.degree;
    size = reading.size;
    triad = reading.triad;
    seventh = reading.seventh;
    usage = reading.usage;
    inversion = reading.inversion;

    // The table must be read first, because its size and inversion are the starting values for the
    // figures. "V" has seventh 2 in the table, but as a three-note chord it ends with seventh 0.
    const bool accepted = parseFiguredInversion (figures, flags, size, inversion);
    if (accepted && isThreeNoteSize (size))
        seventh = 0;
    return accepted;
}

//==============================================================================
bool parseRomanNumeral (AnalysisEntry& entry, const juce::String& text, std::uint32_t flags,
                        KeyCodeValue key, juce::String& error)
{
    std::string typed = startEntryText (entry, spellQualityMarks (text));
    if (typed.empty())
        return true;

    // Must precede both the character check and the search for "/". The "t" of "It" and the "w" of
    // "Sw" are in no character class, and the slash of "vii/o" would be taken for an applied
    // chord.
    compactRomanText (typed);

    const juce::String compacted = fromUtf8 (typed);
    const bool allowStar = (flags & ParseFlags::wildcard) != 0;
    for (auto p = compacted.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (! isRomanNumeralChar (c, allowStar))
        {
            error = "Character '" + juce::String::charToString (c) + "' is not valid in a roman numeral.";
            return false;
        }
    }

    // Looked for before "/", so "C:V/V=G:I" is split at the pivot first and the slash is left to
    // the parse of the left side.
    if (const auto equals = typed.find ('='); equals != std::string::npos)
    {
        if ((flags & ParseFlags::inPivot) != 0)
        {
            error = "Improper context for pivot.";
            return false;
        }
        // The sides are parsed into scratch entries, so when either is refused none of its fields
        // reach the caller's entry.
        AnalysisEntry left, right;
        if (! parseBothSides (typed, equals, flags | 0xC00, key, left, right, error))
            return false;

        entry.setScaleDegree (left.getScaleDegree());
        entry.setChordType (left.getChordType());
        entry.setKeyParts (left.getKeyTonic(), left.getKeyMode());
        if (left.getKeyTonic() != PitchClasses::none)
            entry.addTonicization (AnalysisEntry::direct);

        // A right side that names no key gives no second key to record, so the entry keeps just
        // the left reading and the text is accepted.
        if (right.getKeyTonic() == PitchClasses::none)
            return true;

        entry.setSecondKey (right.getKeyTonic(), right.getKeyMode());
        entry.setScaleDegree2 (right.getScaleDegree());
        entry.addTonicization (AnalysisEntry::pivot);
        const ChordCode leftChord = left.getChordType(), rightChord = right.getChordType();
        // The right side may be a key alone, as in "C:IV=G:", and then there is no second chord to
        // store or compare.
        if (rightChord.code() != 0)
        {
            entry.setChordType2 (rightChord);
            // Compares chord code and inversion, not degree: "C:I=G:IV" is the same major triad on
            // both sides, so it is not marked as reinterpreted.
            if (rightChord.code() != leftChord.code() || rightChord.inversion() != leftChord.inversion())
                entry.addTonicization (AnalysisEntry::pivotReinterpreted);
        }
        return true;
    }

    if (const auto slash = typed.find ('/'); slash != std::string::npos)
    {
        if ((flags & ParseFlags::inSecondary) != 0)
        {
            error = "Improper context for secondary.";
            return false;
        }
        AnalysisEntry left, right;
        if (! parseBothSides (typed, slash, flags | 0xC20, key, left, right, error))
            return false;

        entry.setKeyParts (left.getKeyTonic(), left.getKeyMode());
        if (entry.getKeyTonic() != PitchClasses::none)
            entry.setTonicization (AnalysisEntry::direct);
        entry.setScaleDegree (left.getScaleDegree());
        entry.setChordType (left.getChordType());
        entry.setScaleDegree2 (right.getScaleDegree());
        // Only the triad quality of the chord after the slash is kept; in "V7/ii6" the inversion
        // given by the "6" is not stored.
        entry.setChordType2 (ChordCode (right.getChordType().triadQuality(), 0, 0));
        entry.addTonicization (AnalysisEntry::secondary);
        return true;
    }

    KeyCodeValue keyFound = KeyCode::none;
    const std::string beforePrefix = typed;
    if (! parseRomanKeyPrefix (typed, keyFound))
    {
        error += "Not a valid key: '" + fromUtf8 (beforePrefix) + "'.";
        return false;
    }
    // The prefix wins over the caller's key for reading the numeral. keyFound stays separate, so
    // that a key merely in effect is not written to the entry as if it had been typed.
    if (keyFound != KeyCode::none)
        key = keyFound;

    // Separates the numeral from its figures, "V65" into "V" and "65". It follows the prefix step
    // so that only the numeral's own text is split.
    std::string figures;
    splitOctaveSuffix (typed, figures);

    int degree = 0, size = 0, triad = 0, seventh = 0, inversion = 0, function = 0, usage = 0;
    if (! typed.empty())
    {
        if (! parseRomanDegree (typed, figures, flags, key, degree, size, triad, seventh, inversion, function, usage))
        {
            error += "Not a valid roman: '" + fromUtf8 (expandRomanText (typed) + figures) + "'.";
            return false;
        }
        // With this flag a numeral without figures gets inversion 0, whatever the table or
        // parseFiguredInversion had set.
        if ((flags & ParseFlags::unspecifiedInversion) != 0 && figures.empty())
            inversion = 0;
    }
    else if (! figures.empty())
    {
        error += "Not a valid roman: '" + fromUtf8 (figures) + "'.";
        return false;
    }

    // The fields are written only after every check has passed, so a refused numeral leaves no key
    // or chord behind. If both numeral and figures are empty, as after "C:", the key alone is
    // stored.
    if (keyFound != KeyCode::none)
    {
        entry.setKey (keyFound);
        entry.addTonicization (AnalysisEntry::direct);
    }
    if (degree != 0)
        entry.setScaleDegree (static_cast<ScaleDegreeCode> (degree));
    // The chord depends on size, not degree; a size still 0 means no chord was read and the
    // entry's chord type is left as it was.
    if (size != 0)
        entry.setChordType (ChordCode (makeChordCodeValue (size, triad, seventh), inversion, 0));
    if (function != 0)
        entry.setChordFunction (function);
    if (usage != 0)
        entry.setChordUsage (usage);
    return true;
}
