// make-exercise: builds a generated exercise score and writes its music graph as an ".mgf"
// file, the form render-score and check-progression read.

#include "analysis/graph/AnalysisToken.h"
#include "generators/FourPartTemplate.h"
#include "generators/RomanScalePanels.h"
#include "generators/SATBGeneratorPanel.h"
#include "generators/ScoreGenerator.h"
#include "generators/TemplateCollection.h"
#include "music/Music.h"
#include "primitives/TextBytes.h"

#include <iostream>
#include <map>
#include <optional>

namespace
{
// The names, ranges and defaults in this text repeat those in Options, the lookup tables and
// parseArguments, so a change to one of them has to be made here as well.
const char* const usage =
    "usage: make-exercise pitch|interval|chord|roman|scale|satb [options] OUT.mgf\n"
    "\n"
    "Builds an exercise as the generators of the application do and writes its music graph\n"
    "to OUT.mgf.\n"
    "\n"
    "  --items N             measures (pitch, interval, chord) or scores (satb), 1 to 100; 4\n"
    "  --clefs LIST          treble,bass,alto,tenor; default treble,bass,alto\n"
    "  --clefs-each-measure  draw a clef for every measure\n"
    "  --staffs N            interval: 1 or 2 staves; default 1\n"
    "  --accidentals N       0 none (pitch only), 1 sharps and flats, 2 also doubles; default 1\n"
    "  --intervals LIST      interval: quality (d m M P A) and size 1 to 12, as P5,M9,A4\n"
    "  --chords LIST         chord: chord (d m M + dd dm mm Mm MM It Gr Fr Sw) and inversion\n"
    "                        (root 1st 2nd 3rd), as M:root,Mm:3rd\n"
    "  --romans LIST         roman: row (I II III IV V VI VII N6 It Gr Fr) and column\n"
    "                        (53 63 64 7 65 43 42), as V:7,Gr:65\n"
    "  --mixed               roman: with one mode, chords of the other mode's tables\n"
    "  --scales LIST         scale: Major Nat.Minor Mel.Minor Har.Minor Dorian Phrygian\n"
    "                        Lydian Mixolydian Locrian; default Major,Nat.Minor,Mel.Minor\n"
    "  --no-octave           scale: seven notes, without the octave\n"
    "  --hide-keysigs        scale: key signatures of C, the notes carry accidentals\n"
    "  --directions N        scale: 1 ascending, 2 descending, 3 both; default 1\n"
    "  --group NAME          satb: a built-in template group by name, as EPM1, or the groups\n"
    "                        of a built-in category by its name, as Modulations\n"
    "  --templates FILE      satb: a template group file\n"
    "  --modes LIST          roman, satb: major, minor or major,minor (the default)\n"
    "  --signatures LIST     roman, scale, satb: allowed key signatures in accidentals, -7 to 7 (sharps\n"
    "                        positive), as -3,0,2; default 0\n"
    "  --seed N              the random seed; the same seed gives the same file. Without it\n"
    "                        a seed is drawn and printed on standard error.\n"
    "\n"
    "With --items above 1, roman and satb write OUT-1.mgf, OUT-2.mgf and so on.\n"
    "\n"
    "Examples:\n"
    "  make-exercise chord --chords Mm:3rd,M:root --seed 5 chords.mgf\n"
    "  make-exercise satb --group EPM1 --modes minor --signatures -1 --seed 2 epm.mgf\n"
    "  graph-dump chords.mgf           (prints what was written)\n"
    "Exits 0 on success and 2 on bad arguments or an invalid template file, naming the\n"
    "argument or the file, the \"gens\" index and the reason.\n";

// Returns the exit code so that main can report and leave in one statement. Errors in the
// arguments take another path there, which prints the usage too.
int fail (const juce::String& message)
{
    std::cerr << "make-exercise: " << message << std::endl;
    return 2;
}

// The initial values are the defaults for options that are not given. parseArguments fills the
// rest in and checks the combinations, after which main reads the settings without checking them
// again.
struct Options
{
    // Empty means not given yet: the first plain argument becomes the kind and the second the
    // output file.
    juce::String kind, out;
    int items = 4, staffs = 1, accidentals = 1;
    std::vector<ClefCode> clefs { Clef::treble, Clef::bass, Clef::alto };
    bool clefsEachMeasure = false;
    std::vector<IntervalWord> intervals;
    std::vector<ChordCode> chords;
    juce::String group, templates;
    bool major = true, minor = true;
    // Key signatures are kept as 8 plus the number of accidentals, so the range -7 to 7 becomes 1
    // to 15 and the default 8 is the signature without accidentals.
    std::vector<int> signatures { 8 };
    // Stays empty without --seed, which tells main to draw a seed and print it. A value of 0 would
    // not do as the mark, since 0 is a seed the user may give.
    std::optional<juce::int64> seed;
    std::vector<std::pair<int, int>> romans; // grid row and column
    bool mixed = false;
    // Held in the form GenScaleTypesPanel::scaleCodeOf returns, because --scales replaces these
    // defaults with its results.
    std::vector<int> scales { 256, 512, 513 };
    bool octave = true, hideKeySignatures = false;
    int directions = 1;
};

// "V:7": a row and a column of the roman grid, when the cell holds a chord.
std::optional<std::pair<int, int>> romanNamed (const juce::String& text)
{
    // The positions in these two lists are the row and column numbers of the grid, so their order
    // must not change: "V:7" gives row 4 and column 3.
    const juce::StringArray rows ("I", "II", "III", "IV", "V", "VI", "VII", "N6", "It", "Gr", "Fr");
    const juce::StringArray columns ("53", "63", "64", "7", "65", "43", "42");
    const int row = rows.indexOf (text.upToFirstOccurrenceOf (":", false, false));
    const int column = columns.indexOf (text.fromFirstOccurrenceOf (":", false, false));
    // A name missing from either list gives -1, and a chord code of 0 marks a cell without a
    // chord. The cell is tried with mode 6, the one main uses for minor, and without mixing,
    // whatever --modes and --mixed say.
    if (row < 0 || column < 0 || ! text.containsChar (':')
        || RomanSelectionPanel::choiceFor (row, column, 6, false).chord.code() == 0)
        return std::nullopt;
    return std::pair<int, int> (row, column);
}

std::optional<int> scaleNamed (const juce::String& text)
{
    // The position in this list is the index handed to scaleCodeOf, so the names must keep its
    // order. Case counts: "major" is not found.
    const juce::StringArray names ("Major", "Nat.Minor", "Mel.Minor", "Har.Minor", "Dorian", "Phrygian", "Lydian",
                                   "Mixolydian", "Locrian");
    const int index = names.indexOf (text);
    return index < 0 ? std::nullopt : std::optional<int> (GenScaleTypesPanel::scaleCodeOf (index));
}

// Reads a whole number from low to high, both included. Text that is no number leaves value alone,
// but a number out of range is stored before false is returned, so callers give up on false.
bool readInt (const juce::String& text, int low, int high, int& value)
{
    const juce::String t = text.trim();
    // The characters are checked first because getIntValue would read "4x" as 4. A lone "-" needs
    // the length test, since containsOnly is true for the empty rest. At most 9 characters always
    // fit an int, the largest being 999999999.
    if (t.isEmpty() || ! (t.containsOnly ("0123456789") || (t.startsWithChar ('-') && t.substring (1).containsOnly ("0123456789") && t.length() > 1))
        || t.length() > 9)
        return false;
    value = t.getIntValue();
    return value >= low && value <= high;
}

std::optional<ClefCode> clefNamed (const juce::String& name)
{
    static const std::map<juce::String, ClefCode> clefs { { "treble", Clef::treble }, { "bass", Clef::bass },
                                                          { "alto", Clef::alto }, { "tenor", Clef::tenor } };
    // The name must match exactly, in lower case; anything else gives no clef, which readList
    // turns into an error.
    const auto found = clefs.find (name);
    return found == clefs.end() ? std::nullopt : std::optional<ClefCode> (found->second);
}

// "P5", "M9": a quality and a size as the interval grid offers them.
std::optional<IntervalWord> intervalNamed (const juce::String& text)
{
    // The case of the letter matters here: "m" is minor and "M" is major.
    static const std::map<juce::String, IntervalQualityCode> qualities {
        { "d", IntervalQuality::diminished }, { "m", IntervalQuality::minor }, { "P", IntervalQuality::perfect },
        { "M", IntervalQuality::major }, { "A", IntervalQuality::augmented } };
    const auto quality = qualities.find (text.substring (0, 1));
    int size = 0;
    // The first character is the quality and all the rest must be the size, so "P" alone and "P5x"
    // are both refused.
    if (quality == qualities.end() || ! readInt (text.substring (1), 1, 12, size))
        return std::nullopt;
    // Splits the size into an interval within the octave and the octaves added to it. M9 gives
    // number 2 and extra 1, and a size of 12 gives 5 and 1. An octave stays 8 with extra 0; the
    // formula alone would turn it into a unison.
    const int number = size == 8 ? 8 : ((size - 1) % 7) + 1;
    const int extra = size <= 8 ? 0 : (size - 2) / 7;
    // Refuses qualities that do not go with the number, and separately the diminished unison "d1".
    if (! isIntervalQualityCompatible (quality->second, number) || (size == 1 && quality->second == IntervalQuality::diminished))
        return std::nullopt;
    return IntervalWord (quality->second, number, extra, true);
}

std::optional<ChordCode> chordNamed (const juce::String& text)
{
    // Several keys differ only in case, such as "mm", "Mm" and "MM", so the lookup must stay
    // case-sensitive.
    static const std::map<juce::String, int> chords {
        { "d", ChordType::diminishedTriad }, { "m", ChordType::minorTriad }, { "M", ChordType::majorTriad },
        { "+", ChordType::augmentedTriad }, { "dd", ChordType::diminishedSeventh }, { "dm", ChordType::halfDiminishedSeventh },
        { "mm", ChordType::minorSeventh }, { "Mm", ChordType::dominantSeventh }, { "MM", ChordType::majorSeventh },
        { "It", ChordType::italianSixth }, { "Gr", ChordType::germanSixth }, { "Fr", ChordType::frenchSixth },
        { "Sw", ChordType::swissSixth } };
    static const std::map<juce::String, int> inversions { { "root", 1 }, { "1st", 2 }, { "2nd", 3 }, { "3rd", 4 } };
    // Without a colon the second part is empty and matches no inversion, so a bare "M" is refused
    // and not read as root position.
    const auto chord = chords.find (text.upToFirstOccurrenceOf (":", false, false));
    const auto inversion = inversions.find (text.fromFirstOccurrenceOf (":", false, false));
    if (chord == chords.end() || inversion == inversions.end() || ! text.containsChar (':'))
        return std::nullopt;
    // Triads and the Italian sixth have no third inversion.
    const bool threeNotes = (chord->second >> 8) == 6 || chord->second == ChordType::italianSixth;
    // Inversion 4 is the "3rd" of the table above, so "It:3rd" is refused while "It:2nd" passes.
    if (threeNotes && inversion->second == 4)
        return std::nullopt;
    return ChordCode (chord->second, inversion->second, 0);
}

// Splits the text at commas and hands each trimmed item to parse, which both checks it and stores
// it in the options. The first refused item ends the reading and leaves the earlier ones stored,
// so a caller must give up on false.
template <class Parse>
bool readList (const juce::String& option, const juce::String& text, Parse parse, juce::String& error)
{
    juce::StringArray items;
    items.addTokens (text, ",", {});
    // Only an empty text gives no items. A doubled or trailing comma gives an empty item, which
    // then fails in parse.
    if (items.isEmpty())
    {
        error = option + " wants a list";
        return false;
    }
    for (const auto& item : items)
        if (! parse (item.trim()))
        {
            error = option + ": \"" + item.trim() + "\" is not allowed here";
            return false;
        }
    return true;
}

// Fills o from the command line in one pass, then checks what the options need from each other.
// Every failure returns false with a message in error, often through a comma expression that sets
// the message and yields false. When an option is repeated, intervals, chords and romans add up,
// while the other lists start afresh.
bool parseArguments (int argc, char** argv, Options& o, juce::String& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        // Moves i on to the next argument, so it may be called only once for an option, and only
        // for one that takes a value. The argument is taken whatever it looks like, which lets
        // "-3,0,2" follow --signatures.
        const auto value = [&] () -> std::optional<juce::String>
        {
            if (i + 1 >= argc)
                return std::nullopt;
            return juce::String::fromUTF8 (argv[++i]);
        };
        if (! arg.startsWith ("--"))
        {
            if (o.kind.isEmpty())
                o.kind = arg;
            else if (o.out.isEmpty())
                o.out = arg;
            else
                return (error = "unexpected argument \"" + arg + "\"", false);
            continue;
        }
        // Options without a value must be dealt with before value() is called, or they would
        // swallow the argument after them. The conditional picks the member to set; all are set to
        // true except octave, which --no-octave turns off.
        if (arg == "--clefs-each-measure" || arg == "--mixed" || arg == "--no-octave" || arg == "--hide-keysigs")
        {
            (arg == "--mixed" ? o.mixed : arg == "--no-octave" ? o.octave : arg == "--hide-keysigs" ? o.hideKeySignatures
                                                                                                  : o.clefsEachMeasure)
                = arg != "--no-octave";
            continue;
        }
        // The value is fetched before the name of the option is looked at, so an unknown option at
        // the very end is reported as wanting a value.
        const auto v = value();
        if (! v.has_value())
            return (error = arg + " wants a value", false);
        if (arg == "--items")
        {
            if (! readInt (*v, 1, 100, o.items))
                return (error = "--items wants a number from 1 to 100, not \"" + *v + "\"", false);
        }
        else if (arg == "--staffs")
        {
            if (! readInt (*v, 1, 2, o.staffs))
                return (error = "--staffs wants 1 or 2, not \"" + *v + "\"", false);
        }
        else if (arg == "--accidentals")
        {
            if (! readInt (*v, 0, 2, o.accidentals))
                return (error = "--accidentals wants 0, 1 or 2, not \"" + *v + "\"", false);
        }
        else if (arg == "--seed")
        {
            const juce::String t = v->trim();
            // 18 digits stay below the largest int64, about 9.2e18, so the conversion cannot
            // overflow. A minus sign is refused, which leaves seeds of 0 and up.
            if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 18)
                return (error = "--seed wants a number, not \"" + *v + "\"", false);
            o.seed = t.getLargeIntValue();
        }
        else if (arg == "--clefs")
        {
            // The list replaces the default clefs and is not added to them.
            o.clefs.clear();
            if (! readList (arg, *v, [&o] (const juce::String& s) { auto c = clefNamed (s); if (c) o.clefs.push_back (*c); return c.has_value(); }, error))
                return false;
        }
        else if (arg == "--intervals")
        {
            // There is no default to clear here; an interval exercise without any --intervals is
            // refused at the end.
            if (! readList (arg, *v, [&o] (const juce::String& s) { auto c = intervalNamed (s); if (c) o.intervals.push_back (*c); return c.has_value(); }, error))
                return false;
        }
        else if (arg == "--chords")
        {
            if (! readList (arg, *v, [&o] (const juce::String& s) { auto c = chordNamed (s); if (c) o.chords.push_back (*c); return c.has_value(); }, error))
                return false;
        }
        else if (arg == "--signatures")
        {
            // Clears the default so that only the given keys count: "-3,0,2" is stored as 5, 8 and
            // 10.
            o.signatures.clear();
            if (! readList (arg, *v, [&o] (const juce::String& s) { int n = 0; if (! readInt (s, -7, 7, n)) return false; o.signatures.push_back (8 + n); return true; }, error))
                return false;
        }
        else if (arg == "--modes")
        {
            // Both modes start switched off, so "minor" alone leaves major off. An empty list is
            // refused by readList, which means at least one mode is on after a success.
            o.major = o.minor = false;
            if (! readList (arg, *v, [&o] (const juce::String& s)
                            {
                                if (s == "major") o.major = true;
                                else if (s == "minor") o.minor = true;
                                else return false;
                                return true;
                            }, error))
                return false;
        }
        else if (arg == "--romans")
        {
            if (! readList (arg, *v, [&o] (const juce::String& s) { auto c = romanNamed (s); if (c) o.romans.push_back (*c); return c.has_value(); }, error))
                return false;
        }
        else if (arg == "--scales")
        {
            // Drops the three default scales, so that the exercise holds just the named ones.
            o.scales.clear();
            if (! readList (arg, *v, [&o] (const juce::String& s) { auto c = scaleNamed (s); if (c) o.scales.push_back (*c); return c.has_value(); }, error))
                return false;
        }
        else if (arg == "--directions")
        {
            if (! readInt (*v, 1, 3, o.directions))
                return (error = "--directions wants 1, 2 or 3, not \"" + *v + "\"", false);
        }
        else if (arg == "--group")
            o.group = *v;
        else if (arg == "--templates")
            o.templates = *v;
        else
            return (error = "unknown option \"" + arg + "\"", false);
    }
    // The checks from here on wait until every argument has been read, because the options may
    // stand before the kind they belong to.
    if (o.kind.isEmpty() || o.out.isEmpty())
        return (error = "a kind and an output file are needed", false);
    if (! juce::StringArray ("pitch", "interval", "chord", "roman", "scale", "satb").contains (o.kind))
        return (error = "unknown kind \"" + o.kind + "\"", false);
    // The default is 1, so the other kinds get here only when the user wrote --accidentals 0.
    if (o.kind != "pitch" && o.accidentals == 0)
        return (error = "--accidentals 0 is for pitch exercises only", false);
    if (o.kind == "interval" && o.intervals.empty())
        return (error = "--intervals is needed for an interval exercise", false);
    if (o.kind == "chord" && o.chords.empty())
        return (error = "--chords is needed for a chord exercise", false);
    if (o.kind == "roman" && o.romans.empty())
        return (error = "--romans is needed for a roman-numeral exercise", false);
    // Both modes are on by default, so --mixed without a --modes option is refused as well.
    if (o.kind == "roman" && o.mixed && o.major && o.minor)
        return (error = "--mixed wants one mode in --modes", false);
    // The two sides are equal when both options are given and when neither is, so exactly one of
    // them gets through.
    if (o.kind == "satb" && o.group.isEmpty() == o.templates.isEmpty())
        return (error = "satb needs one of --group and --templates", false);
    return true;
}

// The reason a group file is refused: the file, the "gens" index and what is wrong.
juce::String groupProblem (const juce::String& name, const juce::var& group)
{
    // A text that could not be parsed into an object ends here too, since any var that holds no
    // object gives null.
    if (group.getDynamicObject() == nullptr)
        return name + ": not a JSON object";
    if (! group["gengroup"].isString())
        return name + ": \"gengroup\" is not a text";
    // Null when "gens" is missing or is no array; an empty array is refused as well, as there
    // would be nothing to draw from.
    const auto* gens = group["gens"].getArray();
    if (gens == nullptr || gens->isEmpty())
        return name + ": \"gens\" is not a list of templates";
    for (int i = 0; i < gens->size(); ++i)
    {
        // Each template is read into a fresh object that is then thrown away: only the verdict and
        // its problem text are wanted. The index in the message counts from 0, so the second
        // template is gens[1].
        FourPartTemplate scratch (0);
        if (! scratch.readJson ((*gens)[i]))
            return name + ": gens[" + juce::String (i) + "]: " + scratch.problem;
    }
    // An empty text tells the caller that the group can be used.
    return {};
}

bool writeScore (const menc::Score& score, const juce::File& file, juce::String& error)
{
    // The music is built before the file is touched, so a score that cannot be built leaves an
    // existing file as it was.
    auto music = ScoreGenerator::buildMusic (score, graph::analysisNodeFactory());
    if (music == nullptr)
        return (error = "the score could not be built", false);
    // A FileOutputStream opens an existing file at its end, so without this the new archive would
    // be appended to the old bytes.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! writeMusicGraphArchive (stream, *music))
        return (error = file.getFullPathName() + ": cannot be written", false);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Looks through all arguments before any are parsed, so asking for help works even beside
    // wrong or incomplete ones.
    for (int i = 1; i < argc; ++i)
        if (juce::String::fromUTF8 (argv[i]) == "--help" || juce::String::fromUTF8 (argv[i]) == "-h")
        {
            std::cout << usage;
            return 0;
        }
    Options o;
    juce::String error;
    if (! parseArguments (argc, argv, o, error))
    {
        std::cerr << "make-exercise: " << error << "\n" << usage;
        return 2;
    }
    // The drawn seed is printed before anything is built, so that a run can be repeated with
    // --seed even if it fails later.
    if (! o.seed.has_value())
    {
        // The mask keeps the seed from being negative and short enough for --seed, which takes at
        // most 18 digits.
        o.seed = juce::Random().nextInt64() & 0x7fffffffffffffLL;
        std::cerr << "make-exercise: seed " << *o.seed << std::endl;
    }
    // All generators draw from this one source, so the same seed and options repeat the exercise.
    // Adding, dropping or reordering a draw changes what an existing seed produces.
    RandomSource random (*o.seed);
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (o.out);

    std::vector<std::unique_ptr<menc::Score>> scores;
    // Stays void until a group has been found, which the search by name below relies on.
    juce::var group; // satb: the one group to draw from
    if (o.kind == "pitch")
        scores.push_back (ScoreGenerator::generatePitches (0, o.items, o.accidentals, o.clefs, o.clefsEachMeasure, random));
    else if (o.kind == "interval")
        scores.push_back (ScoreGenerator::generateIntervals (o.staffs, o.items, o.accidentals, o.clefs, o.clefsEachMeasure,
                                                             o.intervals, random));
    else if (o.kind == "chord")
        scores.push_back (ScoreGenerator::generateChords (0, o.items, o.accidentals, o.clefs, o.clefsEachMeasure, o.chords, random));
    else if (o.kind == "roman")
    {
        // The numbers used for the modes are 1 for major and 6 for minor; parseArguments has made
        // sure that at least one is on.
        std::vector<int> modes;
        if (o.major)
            modes.push_back (1);
        if (o.minor)
            modes.push_back (6);
        // Every cell is combined with every mode, so "V:7,Gr:65" with both modes gives four
        // choices, in the order the cells were written.
        std::vector<ScoreGenerator::RomanChoice> choices;
        for (const auto& [row, column] : o.romans)
            for (int mode : modes)
                choices.push_back (RomanSelectionPanel::choiceFor (row, column, mode, o.mixed));
        scores = ScoreGenerator::generateRomans (o.items, o.clefs, o.signatures, choices, random);
        // Without this check the writing loop at the end would have nothing to do, and the program
        // would report success without a file.
        if (scores.empty())
            return fail ("no chord of --romans could be placed on these clefs");
    }
    else if (o.kind == "scale")
    {
        // The scale generator is given plain counts of accidentals, so the offset of 8 is taken
        // off again: position 5 becomes -3. The roman and satb generators get the positions as
        // they are.
        std::vector<int> counts;
        for (int position : o.signatures)
            counts.push_back (position - 8);
        scores.push_back (ScoreGenerator::generateScales (0, o.items, o.clefsEachMeasure, o.octave, o.hideKeySignatures,
                                                          o.directions, o.clefs, counts, o.scales, random));
    }
    else
    {
        if (o.templates.isNotEmpty())
        {
            const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (o.templates);
            // The file passes four gates in order: it must decode as UTF-8 text, stay within the
            // nesting limit, parse as JSON and hold readable templates. Each one names the file
            // when it fails.
            const prim::TextFromBytes text = prim::readUtf8TextFile (file);
            if (! text.valid)
                return fail (o.templates + ":" + juce::String (text.invalidLine) + ": " + text.error);
            // Measured on the text itself, before the parser is given it.
            if (jsonNestingDepth (text.text) > maxJsonDepth)
                return fail (o.templates + ": nests deeper than " + juce::String (maxJsonDepth) + " levels");
            group = parseTemplateJson (text.text);
            const juce::String problem = groupProblem (o.templates, group);
            if (problem.isNotEmpty())
                return fail (problem);
        }
        else
        {
            // One pass over the categories looks for the name in two ways, as a group and as a
            // whole category. The loop does not stop at a match, so of several groups with the
            // same name the last one is used.
            const BuiltInTemplates collection;
            juce::Array<juce::var> categoryGroups;
            for (const auto& category : collection.categoryEntries())
            {
                juce::Array<juce::var> groups;
                collection.loadBuiltInCategory (category, groups);
                for (const auto& g : groups)
                    if (g["gengroup"].toString() == o.group)
                        group = g;
                // The entries carry one more character at the end than the name the user types, so
                // it is dropped before the comparison.
                if (category.dropLastCharacters (1) == o.group)
                    categoryGroups = groups;
            }
            // A category's name: its groups, drawn as the SATB generator draws the groups
            // included in its list.
            if (group.isVoid() && categoryGroups.size() == 1)
                group = categoryGroups.getFirst();
            else if (group.isVoid() && categoryGroups.size() > 1)
            {
                // With several groups each gets a row with the chosen modes, and the scores are
                // drawn across all the rows. A name that also matched a group does not get here,
                // since group is then no longer void.
                std::vector<std::unique_ptr<TemplateGroupRow>> rows;
                for (const auto& g : categoryGroups)
                {
                    auto& row = *rows.emplace_back (std::make_unique<TemplateGroupRow> (g));
                    row.included = 1;
                    row.major = o.major;
                    row.minor = o.minor;
                }
                auto generated = SATBGeneratorControls::generateFromRows (rows, o.signatures, o.items, random);
                // The message names the option the user can change and does not pass on the
                // generator's own text.
                if (generated.problem.isNotEmpty())
                    return fail ("--signatures: no template of the category fits these keys within the voice ranges");
                // The row a score was drawn from is not needed any more; only the score is moved
                // out. Filling scores here also makes the single-group step below pass over this
                // case.
                for (auto& [row, score] : generated.scores)
                    scores.push_back (std::move (score));
            }
            // Reached with nothing found when the name fits neither a group nor a category, or
            // when the category gave no scores.
            if (group.isVoid() && scores.empty())
                return fail ("--group: no usable built-in group \"" + o.group + "\"");
        }
    }
    // Handles a single group, whether it came from a file, by name or from a category holding just
    // one. Every way here leaves group set, because the failures above have already returned.
    if (o.kind == "satb" && scores.empty())
    {
        TemplateGroupRow row (group);
        row.included = 1;
        row.major = o.major;
        row.minor = o.minor;
        // The generator is made once, for the allowed keys, and used for all the scores. Null
        // means that no template could be placed.
        auto generator = row.createGenerator (o.signatures, random);
        if (generator == nullptr)
            return fail ("--signatures: no template of the group fits these keys within the voice ranges");
        // One score is made per item, each taking further draws from the shared random source, so
        // the scores can differ.
        for (int i = 0; i < o.items; ++i)
            scores.push_back (generator->generate());
    }

    for (size_t i = 0; i < scores.size(); ++i)
    {
        // The pitch, interval, chord and scale results are stored above without a check, so a null
        // score is caught here. Files already written for earlier scores stay on disk.
        if (scores[i] == nullptr)
            return fail ("no score was generated (no chord of the list is known)");
        // A single score goes to the given name. Several are numbered from 1 before the extension,
        // so three scores for epm.mgf become epm-1.mgf, epm-2.mgf and epm-3.mgf in the same
        // folder.
        const juce::File file = scores.size() == 1 ? out
                                                   : out.getSiblingFile (out.getFileNameWithoutExtension() + "-" + juce::String ((int) i + 1)
                                                                         + out.getFileExtension());
        if (! writeScore (*scores[i], file, error))
            return fail (error);
    }
    return 0;
}
