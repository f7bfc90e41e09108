/*
 * Reads four-part chord exercises written in C major or C minor and turns them into scores in
 * other keys. A template is parsed from JSON into four pitch lists and a rhythm of equal length;
 * prepareTranspositions must then list the keys that fit the voice ranges and the wanted
 * signatures before generate can draw one and build the score. Keys and intervals sit in two
 * parallel lists, and the bag deals out indices into them. A group row filters its templates by
 * mode and gathers the usable ones in a group, which draws a template and lets it draw its own
 * key.
 */
#include "generators/FourPartTemplate.h"

#include "analysis/AnalysisGrammar.h"
#include "generators/ScoreGenerator.h"
#include "music/ImportNameTables.h"
#include "music/Meter.h"

#include <array>
#include <limits>
#include <tuple>

namespace
{
// Runs of spaces and line breaks make no empty tokens, so a token's index equals the number of
// entries parsed before it; build relies on this to name the bad one.
juce::StringArray tokensOf (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " \n\r\t", {});
    tokens.removeEmptyStrings();
    return tokens;
}

// Decimal digits into a non-negative 64-bit value; false when empty, not digits or too big.
bool readDigits (juce::String::CharPointerType& p, std::int64_t& value)
{
    value = 0;
    int count = 0;
    while (*p >= '0' && *p <= '9')
    {
        const int digit = static_cast<int> (*p - '0');
        // Tests before multiplying, so the value cannot overflow. With 922337203685477580 read so
        // far, a further 7 gives exactly the 64-bit maximum and passes, while an 8 is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
        ++p;
        ++count;
    }
    return count > 0;
}

// Takes "3", "3/8" or "-3/8", with the sign only in front. An empty Ratio reports bad text: no
// digits, a zero denominator as in "1/0", or anything left over as in "1/4x".
Ratio readDuration (const juce::String& token)
{
    auto p = token.getCharPointer();
    bool negative = false;
    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    std::int64_t numerator = 0, denominator = 1;
    if (! readDigits (p, numerator))
        return {};
    if (*p == '/')
    {
        ++p;
        if (! readDigits (p, denominator) || denominator == 0)
            return {};
    }
    if (! p.isEmpty())
        return {};
    return Ratio (negative ? -numerator : numerator, denominator);
}

const std::vector<PitchWord> noPitches;

PitchWord pitchOf (const char* text)
{
    return PitchWord::parse (text);
}

// Orders spelled interval sizes: extra octaves, number, quality, then direction (downward
// smaller).
auto sizeKey (const IntervalWord& i)
{
    // Extra octaves come first because the number starts again after an octave: 13 semitones may
    // be number 2 with one extra octave, which has to sort above number 8 with none.
    return std::make_tuple (i.extraOctaves(), i.number(), static_cast<int> (i.quality()), i.isUpward() ? 1 : 0);
}

// One candidate key of a semitone row.
struct RowKey
{
    KeyCodeValue key;
    // Matched against the signatures the caller allows. In both tables it is the key code less a
    // fixed offset, 16 in major and 96 in minor, so keys 24 and 104 share signature 8.
    int signature;
    // Quality and number spell the upward interval from C to this key; transpositionInterval
    // inverts it for a downward shift.
    int quality;
    int number;
};

using Row = std::vector<RowKey>;

// Indexed by the semitones above C, 0 to 11. A row with two entries offers two spellings of the
// same sound, such as row 1, reached by number 1 or by number 2; each is checked and offered
// separately.
const std::array<Row, 12>& majorRows()
{
    static const std::array<Row, 12> rows { {
        { { 24, 8, 6, 1 } },
        { { 31, 15, 8, 1 }, { 19, 3, 5, 2 } },
        { { 26, 10, 7, 2 } },
        { { 21, 5, 5, 3 } },
        { { 28, 12, 7, 3 } },
        { { 23, 7, 6, 4 } },
        { { 30, 14, 8, 4 }, { 18, 2, 4, 5 } },
        { { 25, 9, 6, 5 } },
        { { 20, 4, 5, 6 } },
        { { 27, 11, 7, 6 } },
        { { 22, 6, 5, 7 } },
        { { 17, 1, 4, 8 }, { 29, 13, 7, 7 } },
    } };
    return rows;
}

// Same layout as the major table, for templates in C minor. The rows with two spellings differ:
// here they are 8 and 10.
const std::array<Row, 12>& minorRows()
{
    static const std::array<Row, 12> rows { {
        { { 101, 5, 6, 1 } },
        { { 108, 12, 8, 1 } },
        { { 103, 7, 7, 2 } },
        { { 110, 14, 8, 2 } },
        { { 105, 9, 7, 3 } },
        { { 100, 4, 6, 4 } },
        { { 107, 11, 8, 4 } },
        { { 102, 6, 6, 5 } },
        { { 109, 13, 8, 5 }, { 97, 1, 5, 6 } },
        { { 104, 8, 7, 6 } },
        { { 99, 3, 5, 7 }, { 111, 15, 8, 6 } },
        { { 106, 10, 7, 7 } },
    } };
    return rows;
}
} // namespace

// Appends to the list without clearing it and stops at the first bad token, so a list that was
// empty before ends with its size equal to the index of that token. Rests are accepted; a text
// without tokens succeeds and adds nothing.
bool parsePitchList (std::vector<PitchWord>& list, const juce::String& text)
{
    for (const auto& token : tokensOf (text))
    {
        const PitchWord pitch = PitchWord::parse (token.toStdString());
        if (! pitch.isRest() && pitch.isEmpty())
            return false;
        list.push_back (pitch);
    }
    return true;
}

// Stops like parsePitchList at the first bad token. Negative and zero values are left for build to
// judge, as a leading negative one marks a pick-up.
bool parseRhythmList (std::vector<Ratio>& list, const juce::String& text)
{
    for (const auto& token : tokensOf (text))
    {
        const Ratio duration = readDuration (token);
        if (duration.isEmpty())
            return false;
        list.push_back (duration);
    }
    return true;
}

// Spells a shift in semitones, given the quality and number of the upward interval for the shift
// modulo 12. Whole octaves don't use these two: 24 becomes number 8 with one extra octave.
IntervalWord transpositionInterval (int shift, int quality, int number)
{
    const int size = std::abs (shift);
    const bool upward = shift >= 0;
    if (shift % 12 == 0)
    {
        if (shift == 0)
            return IntervalWord (IntervalQuality::perfect, 1, 0, true);
        return IntervalWord (IntervalQuality::perfect, 8, size / 12 - 1, upward);
    }
    const int extraOctaves = (size - 1) / 12;
    if (upward)
        return IntervalWord (static_cast<IntervalQualityCode> (quality), number, extraOctaves, true);
    // A downward move is the inversion of the upward one. A shift of -3 finds major row 9 with
    // quality 7 and number 6, and becomes quality 5, number 3 downward.
    return IntervalWord (static_cast<IntervalQualityCode> (12 - quality), 9 - number, extraOctaves, false);
}

//==============================================================================
FourPartTemplate::FourPartTemplate (juce::int64 bagSeed) : bag (0, bagSeed) {}

// A failed read leaves a usable but empty object: reset drops what was half read and keeps
// problem, so the reason can still be shown.
FourPartTemplate::FourPartTemplate (const juce::var& json, juce::int64 bagSeed) : bag (0, bagSeed)
{
    if (! readJson (json))
        reset();
}

bool FourPartTemplate::readJson (const juce::var& json)
{
    if (json.getDynamicObject() == nullptr)
    {
        problem = "not an object";
        return false;
    }
    // The lists are taken in the order soprano, alto, tenor, bass; entries after the fourth are
    // ignored.
    const juce::var satb = json["satb"];
    const auto* voices = satb.getArray();
    if (voices == nullptr || voices->size() < 4)
    {
        problem = "\"satb\" is not an array of four pitch lists";
        return false;
    }
    return build (json["meter"].toString(), json["key"].toString(), (*voices)[0].toString(), (*voices)[1].toString(),
                  (*voices)[2].toString(), (*voices)[3].toString(), json["rhythm"].toString());
}

// Expects the pitch lists and the rhythm to be empty, as they are in the constructor, since the
// parsers append to them. Each failure stores its reason in problem and returns at once, leaving
// the lists partly filled until reset clears them.
bool FourPartTemplate::build (const juce::String& meter, const juce::String& key, const juce::String& sopranoText,
                              const juce::String& altoText, const juce::String& tenorText,
                              const juce::String& bassText, const juce::String& rhythmText)
{
    const auto fail = [this] (const juce::String& why)
    {
        problem = why;
        return false;
    };
    problem.clear();
    meterKind = meterKindFromTimeSymbol (meter);
    if (meterKind == 0)
        return fail ("unknown meter \"" + meter + "\"");
    keyCode = parseKeyName (key.toStdString());
    // The transposition tables count from C, so a template in another key would be moved by the
    // wrong interval.
    if (keyCode != 24 && keyCode != 101)
        return fail ("the key \"" + key + "\" is not C major or C minor");
    setVoiceRanges();
    const std::array<std::tuple<std::vector<PitchWord>*, const juce::String*, const char*>, 4> voices { {
        { &sopranoPitches, &sopranoText, "soprano" }, { &altoPitches, &altoText, "alto" },
        { &tenorPitches, &tenorText, "tenor" }, { &bassPitches, &bassText, "bass" } } };
    for (const auto& [list, text, name] : voices)
        if (! parsePitchList (*list, *text))
        {
            const auto tokens = tokensOf (*text);
            return fail (juce::String ("the ") + name + " has \"" + tokens[static_cast<int> (list->size())]
                         + "\", which is not a pitch");
        }
    if (! parseRhythmList (rhythm, rhythmText))
        return fail ("\"" + tokensOf (rhythmText)[static_cast<int> (rhythm.size())] + "\" is not a duration");

    startOffset = Ratio (0);
    const Ratio measure = meterMeasureDuration (meterKind);
    // A minus sign marks a pick-up: the first entry is then no note but the negative distance from
    // the end of the measure to the first chord. With a measure of 1, "-1/4" starts at 3/4. If the
    // sign stands only further on, the first entry is positive or zero, the start falls outside
    // the measure and the text is refused.
    if (rhythmText.containsChar ('-'))
    {
        const Ratio first = rhythm.empty() ? Ratio() : rhythm.front();
        if (! rhythm.empty())
            rhythm.erase (rhythm.begin());
        startOffset = measure + first;
        if (! (startOffset >= Ratio (0) && startOffset < measure))
            return fail ("the pick-up does not start inside the first measure");
    }
    // Runs after the pick-up entry is removed, so a negative value here is an error, as is a zero.
    for (const Ratio& d : rhythm)
        if (! (d > Ratio (0)))
            return fail ("the duration " + juce::String (d.toString()) + " is not positive");

    const size_t n = sopranoPitches.size();
    if (n == 0)
        return fail ("there are no chords");
    // generate reads all five lists with one index, so their sizes must agree. The rhythm is
    // counted without its pick-up entry.
    if (altoPitches.size() != n || tenorPitches.size() != n || bassPitches.size() != n || rhythm.size() != n)
        return fail ("soprano, alto, tenor, bass and rhythm have " + juce::String ((int) n) + ", "
                     + juce::String ((int) altoPitches.size()) + ", " + juce::String ((int) tenorPitches.size()) + ", "
                     + juce::String ((int) bassPitches.size()) + " and " + juce::String ((int) rhythm.size()) + " entries");
    return true;
}

void FourPartTemplate::reset()
{
    // The zero key code and the empty rhythm are what make prepareTranspositions turn this
    // template down.
    meterKind = 0;
    keyCode = 0;
    for (auto* list : { &sopranoPitches, &altoPitches, &tenorPitches, &bassPitches, &sopranoRange, &altoRange,
                        &tenorRange, &bassRange })
        list->clear();
    rhythm.clear();
    startOffset = Ratio (0);
}

void FourPartTemplate::setVoiceRanges()
{
    // Each range holds the lowest pitch first and the highest second; prepareTranspositions reads
    // them by that order.
    sopranoRange = { pitchOf ("C4"), pitchOf ("G5") };
    altoRange = { pitchOf ("G3"), pitchOf ("C5") };
    tenorRange = { pitchOf ("C3"), pitchOf ("G4") };
    bassRange = { pitchOf ("E2"), pitchOf ("C4") };
}

const std::vector<PitchWord>& FourPartTemplate::voicePitches (int index) const noexcept
{
    switch (index)
    {
        case tenor: return tenorPitches;
        case alto: return altoPitches;
        case soprano: return sopranoPitches;
        // Any index other than tenor, alto or soprano gets the bass.
        default: return bassPitches;
    }
}

const std::vector<PitchWord>& FourPartTemplate::voiceRange (int index) const noexcept
{
    switch (index)
    {
        case tenor: return tenorRange;
        case alto: return altoRange;
        case soprano: return sopranoRange;
        default: return bassRange;
    }
}

// Rests are passed over; a list with nothing else returns an empty pitch, which the caller takes
// as a voice without limits. The found flag keeps the empty starting value out of the comparison.
PitchWord FourPartTemplate::highestPitch (const std::vector<PitchWord>& list)
{
    PitchWord best;
    bool found = false;
    for (const PitchWord& p : list)
        if (! p.isRest() && (! found || p > best))
        {
            best = p;
            found = true;
        }
    return best;
}

PitchWord FourPartTemplate::lowestPitch (const std::vector<PitchWord>& list)
{
    PitchWord best;
    bool found = false;
    for (const PitchWord& p : list)
        if (! p.isRest() && (! found || p < best))
        {
            best = p;
            found = true;
        }
    return best;
}

// Finds how far all voices together can move up and down, then collects the keys for each shift in
// between. It starts from cleared lists, so it can be called again with other signatures. False
// means that there is no key to offer.
bool FourPartTemplate::prepareTranspositions (const std::vector<int>& signatures)
{
    allowedKeys.clear();
    allowedIntervals.clear();
    bag.values.clear();
    bag.position = 0;
    // A template that did not read offers nothing.
    if ((keyCode != 24 && keyCode != 101) || rhythm.empty())
        return false;

    const IntervalWord unison (IntervalCode (97));
    bool first = true;
    IntervalWord maxUp = unison, maxDown = unison;
    for (int v = bass; v <= soprano; ++v)
    {
        const auto& pitches = voicePitches (v);
        const auto& range = voiceRange (v);
        const PitchWord highest = highestPitch (pitches);
        const PitchWord lowest = lowestPitch (pitches);
        if (highest.isEmpty() || range.size() < 2)
            continue; // a voice of rests only limits nothing
        IntervalWord up = IntervalWord::between (highest, range[1]);
        // A voice already above its range leaves no room upward, so the limit becomes a unison;
        // the downward limit is treated the same way.
        if (! up.isUpward())
            up = unison;
        IntervalWord down = IntervalWord::between (lowest, range[0]);
        if (down.isUpward())
            down = unison;
        // The voice with the least room decides. If the soprano can rise 5 semitones and the alto
        // 3, the limit is 3. The first voice with notes replaces the starting unison, which would
        // otherwise win each time; if all voices only rest, the unisons remain and only shift 0 is
        // tried.
        if (first || sizeKey (up) < sizeKey (maxUp))
            maxUp = up;
        if (first || sizeKey (down) < sizeKey (maxDown))
            maxDown = down;
        first = false;
    }

    const bool isMajor = keyMode (keyCode) == Mode::major;
    for (int t = maxDown.semitones(); t <= maxUp.semitones(); ++t)
        addTranspositionKeys (t, isMajor, signatures);
    // The bag must have as many entries as allowedKeys, because generate uses what it draws as an
    // index.
    bag.reset (static_cast<int> (allowedKeys.size()));
    return ! allowedIntervals.empty();
}

void FourPartTemplate::addTranspositionKeys (int shift, bool major, const std::vector<int>& signatures)
{
    // The remainder of a negative number is negative in C++, so 12 is added before the second one:
    // -3 gives 9.
    const int r = ((shift % 12) + 12) % 12;
    const Row& row = (major ? majorRows() : minorRows())[static_cast<size_t> (r)];
    for (const RowKey& candidate : row)
    {
        if (std::find (signatures.begin(), signatures.end(), candidate.signature) == signatures.end())
            continue;
        const IntervalWord interval = transpositionInterval (shift, candidate.quality, candidate.number);
        // A key into which some note cannot be spelt (more than a double accidental) is not offered.
        bool spellable = true;
        for (int v = bass; v <= soprano && spellable; ++v)
            for (const PitchWord& p : voicePitches (v))
                if (! p.isRest() && ! transposePitch (p, interval).isValid())
                {
                    spellable = false;
                    break;
                }
        if (! spellable)
            continue;
        // Key and interval are added together to keep the same index. One key can come in twice,
        // as with shifts of -3 and 9, which differ in octave.
        allowedKeys.push_back (candidate.key);
        allowedIntervals.push_back (interval);
    }
}

std::unique_ptr<menc::Score> FourPartTemplate::generate (int index)
{
    if (allowedKeys.empty())
        return nullptr;
    // A negative index draws from the bag; any other picks that entry directly and leaves the bag
    // alone.
    const int i = index < 0 ? bag.draw (true) : index;
    if (i < 0 || i >= static_cast<int> (allowedKeys.size()))
        return nullptr;
    const KeyCodeValue key = allowedKeys[static_cast<size_t> (i)];
    const IntervalWord interval = allowedIntervals[static_cast<size_t> (i)];

    menc::ScoreDataList items (true);
    items.add (new menc::ClefData (Clef::treble, 1, 1));
    items.add (new menc::ClefData (Clef::bass, 1, 2));
    items.add (new menc::KeyData (key, 1, 1));
    items.add (new menc::KeyData (key, 1, 2));
    items.add (new menc::MeterData (meterKind, 1, 1));
    items.add (new menc::MeterData (meterKind, 1, 2));

    const Ratio measure = meterMeasureDuration (meterKind);
    // Position is the time inside the current measure. With a pick-up it starts late, so the first
    // barline comes as soon as the remainder is filled.
    Ratio position = startOffset;
    const size_t count = rhythm.size();
    for (size_t k = 0; k < count; ++k)
    {
        const Ratio d = rhythm[k];
        // Soprano and alto share staff 1, tenor and bass staff 2. The order also sets the voice
        // numbers 1 to 4, which must match the lists given to PartData below.
        const std::array<std::pair<const std::vector<PitchWord>*, std::int32_t>, 4> voices { {
            { &sopranoPitches, 1 }, { &altoPitches, 1 }, { &tenorPitches, 2 }, { &bassPitches, 2 } } };
        for (size_t v = 0; v < voices.size(); ++v)
        {
            const PitchWord written = (*voices[v].first)[k];
            auto* note = new menc::NoteData();
            note->part = 1;
            note->staff = voices[v].second;
            note->voice = static_cast<std::int32_t> (v + 1);
            note->beat = position;
            note->setDuration (d);
            note->chord = false;
            // Rests are not transposed. The other notes all move by the one interval that
            // addTranspositionKeys tested on them.
            note->setPitch (written.isRest() ? written : transposePitch (written, interval));
            items.add (note);
        }
        position = position + d;
        const bool last = k + 1 == count;
        // The comparison is exact, so a barline needs durations that add up to the measure without
        // crossing its end. The last chord gets the final barline wherever it falls.
        if (position == measure || last)
        {
            items.add (new menc::BarlineData (last ? Barline::finalDouble : Barline::standard, 1, 1));
            position = Ratio (0);
        }
    }

    auto part = std::make_unique<menc::PartData> (1, "Piano", std::int16_t (64), std::vector<std::int32_t> { 1, 2 },
                                                  std::vector<std::int32_t> { 1, 2, 3, 4 });
    if (! part->createVoices (items))
        return nullptr;
    auto score = std::make_unique<menc::Score>();
    score->addPart (std::move (part));
    score->beamStyle = 2;
    ScoreGenerator::finishScore (*score, "Exercise", 2, key, meterKind, 120, 1);
    return score;
}

//==============================================================================
std::unique_ptr<menc::Score> FourPartTemplateGroup::generate()
{
    if (templates.empty())
        return nullptr;
    const int i = bag.draw (true);
    if (i < 0 || i >= static_cast<int> (templates.size()))
        return nullptr;
    // The -1 makes the chosen template draw its key from its own bag, so templates and keys are
    // dealt out independently.
    return templates[static_cast<size_t> (i)]->generate (-1);
}

TemplateGroupRow::TemplateGroupRow (const juce::var& groupJson) : group (groupJson)
{
    if (const auto* gens = group["gens"].getArray())
        for (const juce::var& element : *gens)
        {
            // Only the key name is read here; whether the template is usable at all shows later,
            // in createGenerator.
            const ModeCode mode = keyMode (parseKeyName (element["key"].toString().toStdString()));
            holdsMajor = holdsMajor || mode == Mode::major;
            holdsMinor = holdsMinor || mode == Mode::minor;
        }
    // A group that holds one mode only is offered in that mode only.
    if (holdsMajor != holdsMinor)
    {
        major = holdsMajor;
        minor = holdsMinor;
    }
}

// Returns 0 for no filter, 1 for major only and 2 for minor only. Both modes switched off count as
// no filter, the same as both on.
int TemplateGroupRow::modeFilter() const noexcept
{
    if (major == minor)
        return 0;
    return major ? 1 : 2;
}

std::unique_ptr<FourPartTemplateGroup> TemplateGroupRow::createGenerator (const std::vector<int>& signatures,
                                                                          RandomSource& random) const
{
    if (included == 0)
        return nullptr;
    const int filter = modeFilter();
    // The group and each element take a seed from random, including elements that are then left
    // out, so the number of seeds drawn doesn't depend on the mode or the signatures.
    auto result = std::make_unique<FourPartTemplateGroup> (random.nextSeed());
    if (const auto* gens = group["gens"].getArray())
        for (const juce::var& element : *gens)
        {
            // The mode comes from the template's parsed key, whatever spelling the file uses.
            auto candidate = std::make_unique<FourPartTemplate> (element, random.nextSeed());
            const ModeCode mode = keyMode (candidate->keyCode);
            if ((filter == 1 && mode != Mode::major) || (filter == 2 && mode != Mode::minor))
                continue;
            // Templates that failed to read or have no fitting key are dropped here; the others
            // pass into the ownership of the group.
            if (candidate->prepareTranspositions (signatures))
                result->templates.push_back (std::move (candidate));
        }
    if (result->templates.empty())
        return nullptr;
    // The bag is sized only now, as its draws index the templates that were kept and not the
    // elements of the JSON array.
    result->bag.values.clear();
    result->bag.reset (static_cast<int> (result->templates.size()));
    return result;
}
