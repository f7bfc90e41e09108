/*
 * Parses the text form of a four-voice progression into a score. read takes the text line by line:
 * key, meter and pick-up lines set values, and each voice line becomes a list of items through
 * parseVoice. Once all four voices are present, addVoice writes them into a new score one by one,
 * and the soprano serves as the measure for the others. Errors on the way are thrown as Failure
 * with a line number, and read turns them into its error text and a false result. readFile and
 * readBytes end in read after loading and decoding.
 */
#include "tools/progression/ProgressionText.h"

#include "music/Meter.h"
#include "music/TheoryVocabulary.h"
#include "primitives/TextBytes.h"

#include <array>
#include <memory>
#include <optional>

namespace progression
{
namespace
{
// Thrown by the parsing steps and caught in read, so that helpers deep in a voice line need no
// error parameter.
struct Failure
{
    int line;
    juce::String message;
};

// One note, rest or bar line of a voice line.
struct Item
{
    // When set, pitch, length and tie carry no meaning.
    bool barline = false;
    PitchWord pitch;
    // In whole notes, so a quarter is 1/4.
    Ratio length;
    bool tie = false; // tied to the voice's next note
};

// Keeps its line number because ties to the meter and to the other voices are checked after the
// whole text has been read.
struct VoiceLine
{
    int lineNumber = 0;
    std::vector<Item> items;
};

// Reads a note value with its dots. Without digits the value is a quarter, so "." is 1/4 + 1/8 =
// 3/8. Each dot adds half of what was added before: "2.." is 1/2 + 1/4 + 1/8 = 7/8.
std::optional<Ratio> parseValue (const juce::String& suffix)
{
    juce::String digits = suffix.upToFirstOccurrenceOf (".", false, false);
    const int dots = suffix.length() - digits.length();
    // Digits or a slash after the first dot are refused, as are more than three dots.
    if (suffix.substring (digits.length()).containsAnyOf ("0123456789/") || dots > 3)
        return std::nullopt;
    int value = 4;
    if (digits.isNotEmpty())
    {
        if (! digits.containsOnly ("0123456789") || digits.length() > 2)
            return std::nullopt;
        value = digits.getIntValue();
    }
    if (value != 1 && value != 2 && value != 4 && value != 8 && value != 16 && value != 32)
        return std::nullopt;
    Ratio length (1, value);
    Ratio add = length;
    for (int d = 0; d < dots; ++d)
    {
        add = add / Ratio (2);
        length = length + add;
    }
    return length;
}

// A length in whole notes: "1/4", "3/8", "1"; nothing for anything else or a length of 0.
std::optional<Ratio> parseLength (const juce::String& text)
{
    const juce::String top = text.upToFirstOccurrenceOf ("/", false, false);
    // Without a slash the number counts whole notes, so "1" becomes 1/1.
    const juce::String bottom = text.contains ("/") ? text.fromFirstOccurrenceOf ("/", false, false) : juce::String ("1");
    // Three digits at most keep getIntValue far from overflow. The digit test also refuses a
    // second slash: "1/2/4" leaves "2/4" as the bottom.
    if (top.isEmpty() || bottom.isEmpty() || ! top.containsOnly ("0123456789") || ! bottom.containsOnly ("0123456789")
        || top.length() > 3 || bottom.length() > 3)
        return std::nullopt;
    const int n = top.getIntValue(), d = bottom.getIntValue();
    // A zero on top would make a note without length, and one below a division by zero.
    if (n <= 0 || d <= 0)
        return std::nullopt;
    return Ratio (n, d);
}

// The table is asked first, so its eight texts get exactly these codes, even if another code in
// the range shares the fraction. Other texts are compared with the fraction of each code from
// first to last; no match gives MeterKind::none, which read reports.
MeterKindCode parseMeter (const juce::String& text)
{
    static const std::array<std::pair<const char*, MeterKindCode>, 8> meters { {
        { "2/4", MeterKind::twoFour }, { "3/4", MeterKind::threeFour }, { "4/4", MeterKind::fourFour },
        { "2/2", MeterKind::twoTwo }, { "3/2", MeterKind::threeTwo }, { "6/8", MeterKind::sixEight },
        { "9/8", MeterKind::nineEight }, { "12/8", MeterKind::twelveEight } } };
    for (const auto& [name, code] : meters)
        if (text == name)
            return code;
    for (MeterKindCode code = MeterKind::first; code <= MeterKind::last; ++code)
        if (text == juce::String (meterNumerator (code)) + "/" + juce::String (meterDenominator (code)))
            return code;
    return MeterKind::none;
}

// Wants exactly two words, a tonic and a mode, and returns KeyCode::none for anything it cannot
// read. The mode may be in either case.
KeyCodeValue parseKey (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text, " \t", "");
    words.removeEmptyStrings();
    if (words.size() != 2)
        return KeyCode::none;
    // "a minor" and "f# minor" name their tonic in lower case.
    const juce::String tonicName = words[0].substring (0, 1).toUpperCase() + words[0].substring (1);
    const PitchClass tonic = parsePitchClassText (tonicName.toStdString());
    if (tonic < 0 || tonic == 63)
        return KeyCode::none;
    const juce::String mode = words[1].toLowerCase();
    if (mode != "major" && mode != "minor")
        return KeyCode::none;
    return KeyCode::fromPitchClassAndMode (tonic, mode == "major" ? ModeCode (1) : ModeCode (6));
}

// The length of a meter's bar.
Ratio barLength (MeterKindCode meter)
{
    return Ratio (meterNumerator (meter), meterDenominator (meter));
}


// The items of a voice line; bad tokens throw with the line's number.
std::vector<Item> parseVoice (const juce::String& text, int lineNumber)
{
    // Split at white space, and around every "|", in one pass.
    juce::StringArray tokens;
    {
        juce::String::CharPointerType start = text.getCharPointer(), p = start;
        // Adds the text between start and end unless it is empty, so runs of blanks make no
        // tokens. It sees start by reference, which is why start is moved on after each separator.
        const auto flush = [&] (juce::String::CharPointerType end)
        {
            if (end != start)
                tokens.add (juce::String (start, end));
        };
        while (! p.isEmpty())
        {
            const juce::juce_wchar c = *p;
            if (c == ' ' || c == '\t' || c == '|')
            {
                flush (p);
                // The bar line is a token of its own even without blanks around it: "C4|D4" gives
                // "C4", "|" and "D4".
                if (c == '|')
                    tokens.add ("|");
                ++p;
                start = p;
            }
            else
                ++p;
        }
        // The last word has no separator after it and would be lost without this call.
        flush (p);
    }
    std::vector<Item> items;
    Ratio current (1, 4); // the line's length, changed by ":"
    for (const juce::String& token : tokens)
    {
        if (token == "|")
        {
            items.push_back ({ true, PitchWord(), Ratio (0) });
            continue;
        }
        // The tie sign comes last, after any length, as in "C4/2~", so it is taken off before the
        // rest is read.
        const bool tie = token.endsWithChar ('~');
        const juce::String body = tie ? token.dropLastCharacters (1) : token;
        juce::String pitchName;
        Ratio length = current;
        // Tested before "/", because the length after the colon has a slash of its own.
        if (body.contains (":"))
        {
            pitchName = body.upToFirstOccurrenceOf (":", false, false);
            const auto given = parseLength (body.fromFirstOccurrenceOf (":", false, false));
            if (! given)
                throw Failure { lineNumber, "bad length in \"" + token + "\" (whole notes, like 1/4 or 3/8)" };
            // A colon length lasts for the notes after it; a slash value holds for its own note.
            // "C4 D4:1/8 E4 F4/2 G4" gives 1/4, 1/8, 1/8, 1/2 and 1/8.
            length = current = *given;
        }
        else
        {
            const juce::String name = body.upToFirstOccurrenceOf ("/", false, false);
            // Dots may follow the name directly ("C4.") or the value ("C4/2.").
            const juce::String suffix = body.contains ("/") ? body.fromFirstOccurrenceOf ("/", false, false)
                                                            : name.fromFirstOccurrenceOf (".", true, false);
            pitchName = name.upToFirstOccurrenceOf (".", false, false);
            // A plain name such as "C4" has no suffix and keeps the line's current length.
            if (suffix.isNotEmpty())
            {
                const auto value = parseValue (suffix);
                if (! value)
                    throw Failure { lineNumber, "bad note value in \"" + token + "\"" };
                length = *value;
            }
        }

        // Stays a rest when the name is "r" or "R"; other names have to parse as a pitch.
        PitchWord pitch = PitchWord::rest();
        if (pitchName != "r" && pitchName != "R")
        {
            // "x" is the double sharp's other spelling.
            const juce::String spelled = pitchName.replace ("x", "##");
            const std::string name8 = spelled.toStdString();
            // The empty test has to come first, as back() on an empty string is undefined. A token
            // like ":1/4" gets here with no name.
            if (name8.empty() || ! juce::CharacterFunctions::isDigit (name8.back()))
                throw Failure { lineNumber, "note \"" + token + "\" needs an octave" };
            if (! juce::CharacterFunctions::isUpperCase (spelled[0]))
                throw Failure { lineNumber, "unknown pitch \"" + token + "\": a pitch begins with an upper-case letter" };
            pitch = PitchWord::parse (name8);
            // The letter has to be one of seven, numbered 0 to 6.
            if (pitch.isEmpty() || pitch.isRest() || pitch.letter() > 6)
                throw Failure { lineNumber, "unknown pitch \"" + token + "\"" };
        }
        else if (tie)
            throw Failure { lineNumber, "a rest cannot be tied: \"" + token + "\"" };
        items.push_back ({ false, pitch, length, tie });
    }
    // Ties are checked in a second pass because the partner is a later token. Bar lines between
    // the two are skipped, so "G4~ | G4" is one tie across the bar. In a chain each tied note is
    // compared with its own successor; lengths may differ.
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (! items[i].tie)
            continue;
        std::size_t j = i + 1;
        while (j < items.size() && items[j].barline)
            ++j;
        if (j == items.size())
            throw Failure { lineNumber, "the last note is tied to nothing" };
        if (items[j].pitch != items[i].pitch || items[j].pitch.isRest())
            throw Failure { lineNumber, "a tie joins " + juce::String (items[i].pitch.toString (TextStyles::symbols))
                                        + " to another pitch" };
    }
    return items;
}

// The voice's notes (and, by default, its written bar lines) into the score. The first note
// starts at the measure length minus the pick-up. bars receives the lengths between written
// bar lines; the return value is the voice's whole length.
Ratio addVoice (menc::Score& score, int voice, int staff, const VoiceLine& line, KeyCodeValue key, MeterKindCode meter,
                Ratio pickup, const Options& options, std::vector<Ratio>& bars)
{
    // The score must already hold its part, with the voices in order, as voice 1 is found at index
    // 0.
    menc::PartData& part = *score.parts.front();
    menc::VoiceData& data = *part.voices[std::size_t (voice - 1)];
    // Clef, key and meter go in before the first note; the key is left out when none was given.
    data.add (std::make_unique<menc::ClefData> (staff == 1 ? Clef::treble : Clef::bass, part.number, staff));
    if (key != KeyCode::none)
        data.add (std::make_unique<menc::KeyData> (key, part.number, staff));
    data.add (std::make_unique<menc::MeterData> (meter, part.number, staff));

    const Ratio bar = barLength (meter);
    // A pick-up of 1/4 in 4/4 starts at 3/4, so it ends exactly where the first full measure
    // begins.
    const Ratio start = pickup > Ratio (0) ? bar - pickup : Ratio (0);
    // beat is the position inside the measure, segment the length since the last written bar line,
    // and total the length of the voice. With barlinesByMeter segment is not reset, so it ends
    // equal to total.
    Ratio beat = start, segment (0), total (0);
    bool tiedFromBefore = false;
    int measure = pickup > Ratio (0) ? 0 : 1;
    for (const Item& item : line.items)
    {
        if (item.barline)
        {
            // Here a written bar line is just checked, not stored. beat still equals bar at this
            // point because it is set back to 0 when the next note arrives.
            if (options.barlinesByMeter)
            {
                if (beat != bar)
                    throw Failure { line.lineNumber, "the bar line in measure " + juce::String (measure)
                                                         + " does not end a measure of the meter" };
                continue;
            }
            data.add (std::make_unique<menc::BarlineData> (Barline::standard, part.number, staff));
            bars.push_back (segment);
            segment = Ratio (0);
            beat = Ratio (0);
            continue;
        }
        if (options.barlinesByMeter)
        {
            // The bar line waits for the next note, so the last full measure gets the final double
            // bar alone and not a standard one before it.
            if (beat == bar)
            {
                data.add (std::make_unique<menc::BarlineData> (Barline::standard, part.number, staff));
                beat = Ratio (0);
                ++measure;
            }
            // In 4/4, a half note at beat 3/4 would end at 5/4 and is refused; the text has to
            // write it as two tied quarters.
            if (beat + item.length > bar)
                throw Failure { line.lineNumber, "a note of measure " + juce::String (measure)
                                                     + " crosses the bar line: split it and tie it with \"~\"" };
        }
        auto note = std::make_unique<menc::NoteData>();
        note->part = part.number;
        note->staff = staff;
        note->voice = voice;
        note->beat = beat;
        note->setDuration (item.length);
        note->setPitch (item.pitch);
        // A note in the middle of a tied chain gets both marks, the end first and then the
        // beginning.
        if (tiedFromBefore)
            note->ties.push_back (Tie::tieEnd);
        if (item.tie)
            note->ties.push_back (Tie::tieBegin);
        tiedFromBefore = item.tie;
        data.add (std::move (note));
        beat = beat + item.length;
        segment = segment + item.length;
        total = total + item.length;
    }
    if (options.barlinesByMeter)
        data.add (std::make_unique<menc::BarlineData> (Barline::finalDouble, part.number, staff));
    // The last stretch is added without a bar line after it. When the text ends with a written bar
    // line in the other mode, this entry is 0.
    bars.push_back (segment);
    return total;
}

// A comment starts with a "#" at the start of the line or after white space; a "#" inside
// a word is a sharp.
juce::String withoutComment (const juce::String& line)
{
    // Walked by character pointer: indexing a string counts from its start every time.
    const juce::String::CharPointerType start = line.getCharPointer();
    // Starting with a blank makes a "#" in the first column count as a comment. In "F#4 # text"
    // the first "#" follows a letter and stays, and the second cuts the line.
    juce::juce_wchar previous = ' ';
    for (juce::String::CharPointerType p = start; ! p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '#' && juce::CharacterFunctions::isWhitespace (previous))
            return juce::String (start, p);
        previous = c;
    }
    return line;
}
} // namespace

bool read (const juce::String& text, const juce::String& name, menc::Score& score, juce::String& error,
           const Options& options)
{
    static const char* const voiceNames[] = { "S", "A", "T", "B" };
    std::array<std::optional<VoiceLine>, 4> voices;
    KeyCodeValue key = KeyCode::none;
    MeterKindCode meter = MeterKind::fourFour;
    Ratio pickup (0);
    int pickupLine = 0;
    int lastLine = 1;

    try
    {
        juce::StringArray lines;
        lines.addLines (text);
        for (int i = 0; i < lines.size(); ++i)
        {
            const int lineNumber = i + 1;
            const juce::String line = withoutComment (lines[i]).trim();
            if (line.isEmpty())
                continue;
            lastLine = lineNumber;
            if (! line.contains (":"))
                throw Failure { lineNumber, "expected \"S:\", \"A:\", \"T:\", \"B:\", \"key:\" or \"meter:\"" };
            const juce::String label = line.upToFirstOccurrenceOf (":", false, false).trim();
            const juce::String rest = line.fromFirstOccurrenceOf (":", false, false).trim();
            if (label == "key")
            {
                // Takes effect after all lines are read, so key, pick-up and meter lines may stand
                // before or after the voices, and a repeated one replaces the earlier value.
                key = parseKey (rest);
                if (key == KeyCode::none)
                    throw Failure { lineNumber, "unknown key \"" + rest + "\"" };
                continue;
            }
            if (label == "pickup")
            {
                const auto length = parseLength (rest);
                if (! length)
                    throw Failure { lineNumber, "bad pick-up \"" + rest + "\" (whole notes, like 1/4)" };
                pickup = *length;
                pickupLine = lineNumber;
                continue;
            }
            if (label == "meter")
            {
                meter = parseMeter (rest);
                if (meter == MeterKind::none)
                    throw Failure { lineNumber, "unknown meter \"" + rest + "\"" };
                continue;
            }
            int v = 0;
            // Labels are compared exactly, so a lower-case "s:" is an unknown label.
            while (v < 4 && label != voiceNames[v])
                ++v;
            if (v == 4)
                throw Failure { lineNumber, "unknown line label \"" + label + "\"" };
            if (voices[std::size_t (v)])
                throw Failure { lineNumber, "voice " + label + " given twice" };
            VoiceLine voiceLine;
            voiceLine.lineNumber = lineNumber;
            voiceLine.items = parseVoice (rest, lineNumber);
            if (voiceLine.items.empty())
                throw Failure { lineNumber, "voice " + label + " has no notes" };
            voices[std::size_t (v)] = voiceLine;
        }
        // Checked after the loop because the voices may come in any order; the first one missing
        // from soprano to bass is named.
        for (int v = 0; v < 4; ++v)
            if (! voices[std::size_t (v)])
                throw Failure { lastLine, juce::String ("voice ") + voiceNames[v] + " is missing" };

        // Built apart from the caller's score, which stays untouched when a later step throws.
        menc::Score built;
        auto part = std::make_unique<menc::PartData> (1, "Chorale", std::int16_t (1), std::vector<std::int32_t> { 1, 2 },
                                                      std::vector<std::int32_t> { 1, 2, 3, 4 });
        for (std::int32_t v = 1; v <= 4; ++v)
            part->voices.push_back (std::make_unique<menc::VoiceData> (v));
        // The part with its four voices has to be in place before addVoice, which writes into the
        // score's first part.
        built.addPart (std::move (part));
        built.info.key = key;
        built.info.meter = meter;
        built.beamStyle = 2;

        // Waits until here because the meter line may follow the pick-up line. It also keeps the
        // starting beat in addVoice above 0.
        if (pickup >= barLength (meter))
            throw Failure { pickupLine, "the pick-up must be shorter than a measure" };

        std::vector<Ratio> reference;
        Ratio referenceLength;
        for (int v = 0; v < 4; ++v)
        {
            std::vector<Ratio> bars;
            const VoiceLine& line = *voices[std::size_t (v)];
            // Soprano and alto go on staff 1, tenor and bass on staff 2.
            const Ratio length = addVoice (built, v + 1, v < 2 ? 1 : 2, line, key, meter, pickup, options, bars);
            if (v == 0)
            {
                reference = bars;
                referenceLength = length;
                // Checks the bars closed by a written line; the last entry is exempt, so the final
                // bar may be short. In 4/4 with a pick-up of 1/4 the lengths must be 1/4, 1, 1 and
                // so on, and the error counts from bar 0. With barlinesByMeter there is one entry,
                // so nothing is compared here.
                for (std::size_t b = 0; b + 1 < bars.size(); ++b)
                    if (bars[b] != (b == 0 && pickup > Ratio (0) ? pickup : barLength (meter)))
                        throw Failure { line.lineNumber, "bar " + juce::String (int (b) + (pickup > Ratio (0) ? 0 : 1))
                                                             + " does not fill the meter" };
            }
            else if (! options.barlinesByMeter && bars != reference)
                throw Failure { line.lineNumber,
                                juce::String ("voice ") + voiceNames[v] + " does not match the soprano's bars" };
            else if (length != referenceLength)
                throw Failure { line.lineNumber, juce::String ("voice ") + voiceNames[v] + " lasts "
                                                     + juce::String (length.toString()) + ", the soprano "
                                                     + juce::String (referenceLength.toString()) };
        }
        // Reached when all four voices have passed, so the caller gets a complete score or none.
        score = std::move (built);
        return true;
    }
    catch (const Failure& failure)
    {
        error = name + ":" + juce::String (failure.line) + ": " + failure.message;
        return false;
    }
}

bool readBytes (const void* data, size_t size, const juce::String& name, menc::Score& score, juce::String& error,
                const Options& options)
{
    // Bytes that are not valid UTF-8 are reported with the line they stand in, before any parsing.
    const prim::TextFromBytes text = prim::textFromUtf8 (data, size);
    if (! text.valid)
    {
        error = name + ":" + juce::String (text.invalidLine) + ": " + text.error;
        return false;
    }
    return read (text.text, name, score, error, options);
}

bool readFile (const juce::File& file, menc::Score& score, juce::String& error, const Options& options)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        error = file.getFullPathName() + ":0: cannot read the file";
        return false;
    }
    return readBytes (bytes.getData(), bytes.getSize(), file.getFullPathName(), score, error, options);
}
} // namespace progression
