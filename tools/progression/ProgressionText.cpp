#include "tools/progression/ProgressionText.h"

#include "music/Meter.h"
#include "music/TheoryVocabulary.h"

#include <array>
#include <memory>
#include <optional>

namespace progression
{
namespace
{
struct Failure
{
    int line;
    juce::String message;
};

// One note, rest or bar line of a voice line.
struct Item
{
    bool barline = false;
    PitchWord pitch;
    Ratio length;
};

struct VoiceLine
{
    int lineNumber = 0;
    std::vector<Item> items;
};

std::optional<Ratio> parseValue (const juce::String& suffix)
{
    juce::String digits = suffix.upToFirstOccurrenceOf (".", false, false);
    const int dots = suffix.length() - digits.length();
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

MeterKindCode parseMeter (const juce::String& text)
{
    static const std::array<std::pair<const char*, MeterKindCode>, 8> meters { {
        { "2/4", MeterKind::twoFour }, { "3/4", MeterKind::threeFour }, { "4/4", MeterKind::fourFour },
        { "2/2", MeterKind::twoTwo }, { "3/2", MeterKind::threeTwo }, { "6/8", MeterKind::sixEight },
        { "9/8", MeterKind::nineEight }, { "12/8", MeterKind::twelveEight } } };
    for (const auto& [name, code] : meters)
        if (text == name)
            return code;
    return MeterKind::none;
}

KeyCodeValue parseKey (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text, " \t", "");
    words.removeEmptyStrings();
    if (words.size() != 2)
        return KeyCode::none;
    const PitchClass tonic = parsePitchClassText (words[0].toStdString());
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
    juce::StringArray tokens;
    tokens.addTokens (text.replace ("|", " | "), " \t", "");
    tokens.removeEmptyStrings();
    std::vector<Item> items;
    for (const juce::String& token : tokens)
    {
        if (token == "|")
        {
            items.push_back ({ true, PitchWord(), Ratio (0) });
            continue;
        }
        const juce::String name = token.upToFirstOccurrenceOf ("/", false, false);
        // Dots may follow the name directly ("C4.") or the value ("C4/2.").
        const juce::String suffix = token.contains ("/") ? token.fromFirstOccurrenceOf ("/", false, false)
                                                         : name.fromFirstOccurrenceOf (".", true, false);
        const juce::String pitchName = name.upToFirstOccurrenceOf (".", false, false);
        const auto length = parseValue (suffix);
        if (! length)
            throw Failure { lineNumber, "bad note value in \"" + token + "\"" };

        PitchWord pitch = PitchWord::rest();
        if (pitchName != "r" && pitchName != "R")
        {
            const std::string name8 = pitchName.toStdString();
            if (name8.empty() || ! juce::CharacterFunctions::isDigit (name8.back()))
                throw Failure { lineNumber, "note \"" + token + "\" needs an octave" };
            pitch = PitchWord::parse (name8);
            if (pitch.isEmpty() || pitch.isRest() || pitch.letter() > 6)
                throw Failure { lineNumber, "unknown pitch \"" + token + "\"" };
        }
        items.push_back ({ false, pitch, *length });
    }
    return items;
}

void addVoice (menc::Score& score, int voice, int staff, const VoiceLine& line, KeyCodeValue key, MeterKindCode meter,
               std::vector<Ratio>& bars)
{
    menc::PartData& part = *score.parts.front();
    menc::VoiceData& data = *part.voices[std::size_t (voice - 1)];
    data.add (std::make_unique<menc::ClefData> (staff == 1 ? Clef::treble : Clef::bass, part.number, staff));
    if (key != KeyCode::none)
        data.add (std::make_unique<menc::KeyData> (key, part.number, staff));
    data.add (std::make_unique<menc::MeterData> (meter, part.number, staff));

    Ratio beat (0);
    for (const Item& item : line.items)
    {
        if (item.barline)
        {
            data.add (std::make_unique<menc::BarlineData> (Barline::standard, part.number, staff));
            bars.push_back (beat);
            beat = Ratio (0);
            continue;
        }
        auto note = std::make_unique<menc::NoteData>();
        note->part = part.number;
        note->staff = staff;
        note->voice = voice;
        note->beat = beat;
        note->setDuration (item.length);
        note->setPitch (item.pitch);
        data.add (std::move (note));
        beat = beat + item.length;
    }
    bars.push_back (beat);
}
// A comment starts with a "#" at the start of the line or after white space; a "#" inside
// a word is a sharp.
juce::String withoutComment (const juce::String& line)
{
    for (int i = 0; i < line.length(); ++i)
        if (line[i] == '#' && (i == 0 || juce::CharacterFunctions::isWhitespace (line[i - 1])))
            return line.substring (0, i);
    return line;
}
} // namespace

bool read (const juce::String& text, const juce::String& name, menc::Score& score, juce::String& error)
{
    static const char* const voiceNames[] = { "S", "A", "T", "B" };
    std::array<std::optional<VoiceLine>, 4> voices;
    KeyCodeValue key = KeyCode::none;
    MeterKindCode meter = MeterKind::fourFour;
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
                key = parseKey (rest);
                if (key == KeyCode::none)
                    throw Failure { lineNumber, "unknown key \"" + rest + "\"" };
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
        for (int v = 0; v < 4; ++v)
            if (! voices[std::size_t (v)])
                throw Failure { lastLine, juce::String ("voice ") + voiceNames[v] + " is missing" };

        menc::Score built;
        auto part = std::make_unique<menc::PartData> (1, "Chorale", std::int16_t (1), std::vector<std::int32_t> { 1, 2 },
                                                      std::vector<std::int32_t> { 1, 2, 3, 4 });
        for (std::int32_t v = 1; v <= 4; ++v)
            part->voices.push_back (std::make_unique<menc::VoiceData> (v));
        built.addPart (std::move (part));
        built.info.key = key;
        built.info.meter = meter;
        built.beamStyle = 2;

        std::vector<Ratio> reference;
        for (int v = 0; v < 4; ++v)
        {
            std::vector<Ratio> bars;
            addVoice (built, v + 1, v < 2 ? 1 : 2, *voices[std::size_t (v)], key, meter, bars);
            if (v == 0)
            {
                reference = bars;
                for (std::size_t b = 0; b + 1 < bars.size(); ++b)
                    if (bars[b] != barLength (meter))
                        throw Failure { voices[0]->lineNumber, "bar " + juce::String (int (b) + 1)
                                                                 + " does not fill the meter" };
            }
            else if (bars != reference)
                throw Failure { voices[std::size_t (v)]->lineNumber,
                                juce::String ("voice ") + voiceNames[v] + " does not match the soprano's bars" };
        }
        score = std::move (built);
        return true;
    }
    catch (const Failure& failure)
    {
        error = name + ":" + juce::String (failure.line) + ": " + failure.message;
        return false;
    }
}

bool readFile (const juce::File& file, menc::Score& score, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = file.getFullPathName() + ":0: cannot read the file";
        return false;
    }
    return read (file.loadFileAsString(), file.getFullPathName(), score, error);
}
} // namespace progression
