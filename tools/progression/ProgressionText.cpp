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
struct VoiceLine
{
    int lineNumber = 0;
    juce::StringArray tokens;
};

struct Failure
{
    int line;
    juce::String message;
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

void readVoice (menc::Score& score, int voice, int staff, const VoiceLine& line, KeyCodeValue key, MeterKindCode meter,
                std::vector<Ratio>& bars)
{
    menc::PartData& part = *score.parts.front();
    menc::VoiceData& data = *part.voices[std::size_t (voice - 1)];
    data.add (std::make_unique<menc::ClefData> (staff == 1 ? Clef::treble : Clef::bass, part.number, staff));
    if (key != KeyCode::none)
        data.add (std::make_unique<menc::KeyData> (key, part.number, staff));
    data.add (std::make_unique<menc::MeterData> (meter, part.number, staff));

    Ratio beat (0);
    for (const juce::String& token : line.tokens)
    {
        if (token == "|")
        {
            data.add (std::make_unique<menc::BarlineData> (Barline::standard, part.number, staff));
            bars.push_back (beat);
            beat = Ratio (0);
            continue;
        }
        const juce::String name = token.upToFirstOccurrenceOf ("/", false, false);
        juce::String suffix = token.fromFirstOccurrenceOf ("/", false, false);
        if (! token.contains ("/"))
        {
            // Dots may follow the name directly: "C4.".
            suffix = name.fromFirstOccurrenceOf (".", true, false);
        }
        const juce::String pitchName = name.upToFirstOccurrenceOf (".", false, false);
        const auto length = parseValue (suffix);
        if (! length)
            throw Failure { line.lineNumber, "bad note value in \"" + token + "\"" };

        PitchWord pitch = PitchWord::rest();
        if (pitchName != "r" && pitchName != "R")
        {
            const std::string text = pitchName.toStdString();
            if (text.empty() || ! juce::CharacterFunctions::isDigit (text.back()))
                throw Failure { line.lineNumber, "note \"" + token + "\" needs an octave" };
            pitch = PitchWord::parse (text);
            if (pitch.isEmpty() || pitch.isRest() || pitch.letter() > 6)
                throw Failure { line.lineNumber, "unknown pitch \"" + token + "\"" };
        }
        auto note = std::make_unique<menc::NoteData>();
        note->part = part.number;
        note->staff = staff;
        note->voice = voice;
        note->beat = beat;
        note->setDuration (*length);
        note->setPitch (pitch);
        data.add (std::move (note));
        beat = beat + *length;
    }
    bars.push_back (beat);
}
} // namespace

bool read (const juce::String& text, const juce::String& name, menc::Score& score, juce::String& error)
{
    static const char* const voiceNames[] = { "S", "A", "T", "B" };
    std::array<std::optional<VoiceLine>, 4> voices;
    KeyCodeValue key = KeyCode::none;
    MeterKindCode meter = MeterKind::fourFour;

    try
    {
        juce::StringArray lines;
        lines.addLines (text);
        for (int i = 0; i < lines.size(); ++i)
        {
            const int lineNumber = i + 1;
            const juce::String line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();
            if (line.isEmpty())
                continue;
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
            voiceLine.tokens.addTokens (rest.replace ("|", " | "), " \t", "");
            voiceLine.tokens.removeEmptyStrings();
            if (voiceLine.tokens.isEmpty())
                throw Failure { lineNumber, "voice " + label + " has no notes" };
            voices[std::size_t (v)] = voiceLine;
        }
        for (int v = 0; v < 4; ++v)
            if (! voices[std::size_t (v)])
                throw Failure { lines.size(), juce::String ("voice ") + voiceNames[v] + " is missing" };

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
            readVoice (built, v + 1, v < 2 ? 1 : 2, *voices[std::size_t (v)], key, meter, bars);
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
