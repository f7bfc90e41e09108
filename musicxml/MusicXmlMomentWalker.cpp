/*
 * Checks each moment of a score walk by comparing its first item with the others, and sends
 * disagreements to the document as error lines. The measure index ties the steps together: it
 * starts at zero, moves on at moments led by a barline, and is cleared when the walk ends. If the
 * walk failed, the text logged since its start is read back line by line into voices and their
 * items. From these come a readable sentence, lines in the walker's own wording and a table of
 * every item read.
 */
#include "musicxml/MusicXmlMomentWalker.h"

#include "musicxml/MusicXmlDocument.h"

#include <algorithm>

namespace menc
{
namespace
{
juce::String clefText (ClefCode clef) { return juce::String (clefName (clef)); }
juce::String keyText (KeyCodeValue key) { return juce::String (keyName (key, TextStyles::words)); }
juce::String meterText (MeterKindCode meter) { return juce::String (MeterKind::getName (meter, TextStyles::letters)); }
juce::String barlineText (BarlineCode barline) { return juce::String (barlineName (barline)); }
} // namespace

void MusicXmlMomentWalker::reportError (const juce::String& text)
{
    juce::String line = "Error: Xml Score Walker: ";
    // The index counts from zero, so 0 is written as measure 1; -1 leaves the measure out.
    if (measureIndex >= 0)
        line << "In measure " << (measureIndex + 1) << ": ";
    document.addError (line + text);
}

void MusicXmlMomentWalker::begin (const Score&)
{
    measureIndex = 0;
    // Marks where this walk's text begins in the log, so that scoreWalkerFinalize skips anything
    // logged earlier.
    errorLogStart = errorLog.length();
}

void MusicXmlMomentWalker::moment (const Score&, Ratio, const ScoreDataList& items)
{
    const ScoreData* first = nullptr;
    int at = 0;
    // The step after the find still runs, so at ends just past the first item that is not null:
    // null, clef, key leaves it at 2, and the checks below compare from there.
    for (; at < items.size() && first == nullptr; ++at)
        first = items[at];
    if (first == nullptr)
    {
        reportError ("Score moment has no data. This should not happen!");
        return;
    }

    // The first item decides which check runs; a moment led by another kind, such as a note, gets
    // none. Each check stops at its first disagreement, so a moment gives at most one error.
    if (const auto* clef = dynamic_cast<const ClefData*> (first))
    {
        // Only the kind is compared: voices may hold different clefs at the same moment, while
        // keys, meters and barlines must also agree in type.
        for (int i = at; i < items.size(); ++i)
            if (items[i] != nullptr && dynamic_cast<const ClefData*> (items[i]) == nullptr)
            {
                reportError ("Clef " + clefText (clef->type) + " is aligned with non-clef data.");
                break;
            }
    }
    else if (const auto* key = dynamic_cast<const KeyData*> (first))
    {
        for (int i = at; i < items.size(); ++i)
        {
            if (items[i] == nullptr)
                continue;
            const auto* other = dynamic_cast<const KeyData*> (items[i]);
            if (other == nullptr)
            {
                reportError ("Key " + keyText (key->type) + " is aligned with non-key data.");
                break;
            }
            if (other->type != key->type)
            {
                reportError ("Key " + keyText (key->type) + " is aligned with the different key " + keyText (other->type) + ".");
                break;
            }
        }
    }
    else if (const auto* meter = dynamic_cast<const MeterData*> (first))
    {
        for (int i = at; i < items.size(); ++i)
        {
            if (items[i] == nullptr)
                continue;
            const auto* other = dynamic_cast<const MeterData*> (items[i]);
            if (other == nullptr)
            {
                reportError ("Meter " + meterText (meter->type) + " is aligned with non-meter data.");
                break;
            }
            if (other->type != meter->type)
            {
                reportError ("Meter " + meterText (meter->type) + " is aligned with the different meter "
                             + meterText (other->type) + ".");
                break;
            }
        }
    }
    else if (const auto* barline = dynamic_cast<const BarlineData*> (first))
    {
        for (int i = at; i < items.size(); ++i)
        {
            if (items[i] == nullptr)
                continue;
            const auto* other = dynamic_cast<const BarlineData*> (items[i]);
            if (other == nullptr)
            {
                reportError ("Barline " + barlineText (barline->type) + " is aligned with non-barline data.");
                break;
            }
            if (other->type != barline->type)
            {
                reportError ("Barline " + barlineText (barline->type) + " is aligned with the different barline "
                             + barlineText (other->type) + ".");
                break;
            }
        }
        // Moves on after the checks, so an error at a barline still names the measure it closes.
        // The count goes up even when the barlines disagree, which keeps later measure numbers
        // right.
        measureIndex += 1;
    }
}

namespace
{
// What an item of a walk's report is, in words ("<Key type: ..." gives "key signature").
juce::String itemKind (const juce::String& item)
{
    // An item without a space, such as "<Note>", comes through whole as "Note>", hence the
    // trimming.
    const auto word = item.substring (1).upToFirstOccurrenceOf (" ", false, false).trimCharactersAtEnd (">");
    if (word == "Note")
        return "notes";
    if (word == "Key")
        return "a key signature";
    if (word == "Meter")
        return "a time signature";
    if (word == "Clef")
        return "a clef";
    if (word == "Barline")
        return "a barline";
    if (word == "Tempo")
        return "a tempo mark";
    return "other data";
}
} // namespace

void MusicXmlMomentWalker::scoreWalkerFinalize (const Score& score, bool failed)
{
    // Cleared first, so that the errors below get no measure prefix from reportError; they name
    // the measure taken from the report instead.
    measureIndex = -1;
    if (! failed)
        return;

    // The walk's report: "Misaligned score data: In measure M:", then per voice "Voice N:"
    // and its items, one per line.
    struct Voice
    {
        std::int32_t part = 0, number = 0;
        juce::StringArray items;
    };
    juce::StringArray lines;
    lines.addLines (errorLog.substring (errorLogStart));
    // Trimming each line lets the tests on line starts below work whatever the indentation.
    lines.trim();
    lines.removeEmptyStrings();
    int measure = 0;
    std::vector<Voice> voices;
    for (const auto& line : lines)
    {
        if (line.startsWith ("Misaligned score data: In measure "))
        {
            // A measure number or a voice already read means that this heading opens a second
            // report.
            if (measure != 0 || ! voices.empty())
                break; // only the first report
            measure = line.fromFirstOccurrenceOf ("In measure ", false, false).getIntValue();
        }
        else if (line.startsWith ("Voice ") && line.endsWithChar (':'))
        {
            Voice voice;
            // The number is read up to the first character that is no digit: "Voice 3:" leaves
            // "3:", which gives 3.
            voice.number = line.substring (6).getIntValue();
            // The part stays 0 when no part of the score lists the voice.
            for (const auto& part : score.parts)
                if (part != nullptr && std::find (part->voiceNumbers.begin(), part->voiceNumbers.end(), voice.number) != part->voiceNumbers.end())
                    voice.part = part->number;
            voices.push_back (std::move (voice));
        }
        else if (line.startsWithChar ('<') && ! voices.empty())
        {
            voices.back().items.add (line);
        }
    }

    // One sentence: where, and which voices disagree.
    const auto holdsNotes = [] (const Voice& v) { return ! v.items.isEmpty() && itemKind (v.items[0]) == "notes"; };
    const auto name = [] (const Voice& v) { return "part " + juce::String (v.part) + ", voice " + juce::String (v.number); };
    // These point into voices, which must not grow or shrink from here on.
    const Voice* withNotes = nullptr;
    const Voice* withOther = nullptr;
    for (const auto& v : voices)
    {
        // Skipping empty voices guarantees that a voice chosen here has an items[0] to read below.
        // The first voice of each sort wins, and a voice is judged by its first item alone.
        if (v.items.isEmpty())
            continue;
        if (holdsNotes (v) && withNotes == nullptr)
            withNotes = &v;
        else if (! holdsNotes (v) && withOther == nullptr)
            withOther = &v;
    }
    juce::String sentence = "The parts do not line up in measure " + juce::String (measure);
    // Gives, for example, "in measure 4: part 1, voice 1 has notes where part 2, voice 3 has a key
    // signature". Unless both sorts of voice were found, the sentence names the measure only.
    if (withNotes != nullptr && withOther != nullptr)
        sentence << ": " << name (*withNotes) << " has notes where " << name (*withOther) << " has "
                 << itemKind (withOther->items[0]);
    sentence << " (the details list every item there).";
    reportError (sentence);

    // The same in the walker's own words: the item that stands beside data of another kind,
    // and the walk's failure heading.
    if (withOther != nullptr)
    {
        const auto& item = withOther->items[0];
        const auto word = item.substring (1).upToFirstOccurrenceOf (" ", false, false);
        // Takes the word after "type: ", up to the next space or the closing bracket; without
        // "type: " the name is empty.
        const auto name = item.fromFirstOccurrenceOf ("type: ", false, false).upToFirstOccurrenceOf (" ", false, false)
                              .trimCharactersAtEnd (">");
        if (word == "Clef" || word == "Key" || word == "Meter" || word == "Barline")
        {
            // Set for this one line so that reportError adds its usual prefix: measure 4 needs
            // index 3. It goes back to -1 at once, as the next error names the measure itself.
            measureIndex = measure - 1;
            reportError (word + " " + name + " is aligned with non-" + word.toLowerCase() + " data.");
            measureIndex = -1;
        }
    }
    reportError ("Misaligned score data: In measure " + juce::String (measure)
                 + ": the voices hold different kinds of data there.");

    auto table = std::make_unique<juce::XmlElement> ("xmltable");
    table->setAttribute ("title", "Measure " + juce::String (measure));
    auto* columns = table->createNewChildElement ("xmlcolumns");
    // The rows below use these same names for their attributes.
    for (const char* column : { "part", "voice", "measure", "item" })
        columns->createNewChildElement ("column")->setAttribute ("name", column);
    auto* rows = table->createNewChildElement ("xmlrows");
    // Put in from the last, each at the front: the framework appends a child by walking all
    // those before it.
    for (auto v = voices.rbegin(); v != voices.rend(); ++v)
        for (int i = v->items.size(); --i >= 0;)
        {
            // Both loops run backwards to match: for voices holding a, b and c, the rows go in as
            // c, b, a, each at the front, and end up as a, b, c. The parent element owns the row
            // once it is added.
            auto* row = new juce::XmlElement ("row");
            row->setAttribute ("part", v->part);
            row->setAttribute ("voice", v->number);
            row->setAttribute ("measure", measure);
            row->setAttribute ("item", v->items[i]);
            rows->prependChildElement (row);
        }
    // Replaces the table of an earlier failed walk; a walk that succeeds returns above and leaves
    // it as it was.
    document.misalignmentDetails = std::move (table);
}
} // namespace menc
