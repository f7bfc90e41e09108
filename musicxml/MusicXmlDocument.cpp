/*
 * Turns a MusicXML element tree into a Score. parse reads the header and part list, then reads
 * each part into a flat list of score items, shares the tempo marks among the parts, and builds
 * the voices last. Within a part, the voices and staves are counted first, because the numbers in
 * the file are mapped to numbers that run on through the whole score. Much state is shared through
 * members: the part name and measure index for messages, the first clef, key and meter, and the
 * tempo marks. Reported errors make parse return null, while warnings let it go on.
 */
#include "musicxml/MusicXmlDocument.h"

#include "music/ImportNameTables.h"
#include "primitives/TextBytes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace xercesc;

namespace menc
{
namespace
{
// Whether the element's tag name is the ASCII name, compared without building a string.
bool is (const DOMElement* element, const char* name)
{
    // Null matches no name, so callers can test the result of a sibling step without checking it
    // first.
    if (element == nullptr)
        return false;
    const XMLCh* tag = element->getTagName();
    // The tag's closing zero differs from every letter still left in name, so a shorter tag ends
    // the loop before anything past its end is read.
    for (; *name != 0; ++name, ++tag)
        if (*tag != static_cast<XMLCh> (*name))
            return false;
    // The name has run out, and the tag matches only if it ends here too: "notehead" starts like
    // "note" but still has an "h".
    return *tag == 0;
}

// The alteration letters of a whole alteration from -2 to 2; false for anything else
// (a quarter tone, a fraction, a larger alteration, a text that is no number).
bool alterationLetters (const juce::String& text, juce::String& letters)
{
    // from_chars does not skip leading blanks, so they have to go first.
    const std::string trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return false;
    double value = 0.0;
    const auto* end = trimmed.data() + trimmed.size();
    const auto parsed = std::from_chars (trimmed.data(), end, value);
    // The whole text must be a number: "1x" parses as 1 but stops before its end and is refused.
    // from_chars also accepts "inf" and "nan", hence the test for a finite value.
    if (parsed.ec != std::errc() || parsed.ptr != end || ! std::isfinite (value))
        return false;
    // Indexed by the alteration plus 2, so -1 gives names[1], "f". An alteration of 0 succeeds
    // with no letters, and "1.0" counts as 1, while 0.5 matches none of them.
    static const char* const names[] = { "ff", "f", "", "s", "ss" };
    for (int alter = -2; alter <= 2; ++alter)
    {
        if (value == static_cast<double> (alter))
        {
            letters = names[alter + 2];
            return true;
        }
    }
    return false;
}

BeamCode beamStyle (const juce::String& text)
{
    // An unknown style gives 0, which readNote takes as a reason to drop the note.
    const juce::String style = text.trim();
    if (style.equalsIgnoreCase ("begin"))         return static_cast<BeamCode> (Beam::begin);
    if (style.equalsIgnoreCase ("continue"))      return static_cast<BeamCode> (Beam::continues);
    if (style.equalsIgnoreCase ("end"))           return static_cast<BeamCode> (Beam::end);
    if (style.equalsIgnoreCase ("forward hook"))  return static_cast<BeamCode> (Beam::partialForward);
    if (style.equalsIgnoreCase ("backward hook")) return static_cast<BeamCode> (Beam::partialBackward);
    return 0;
}

constexpr MarkCode fermataMark = 769;

// The clef code of a sign and line; 0 when the pair is not in the table.
ClefCode clefFromSignAndLine (const juce::String& sign, std::int32_t line)
{
    struct Row
    {
        const char* sign;
        std::int32_t line;
        ClefCode code;
    };
    static constexpr Row rows[] = {
        { "G", 1, 15 }, { "G", 2, 1 }, { "G", 5, 14 }, { "F", 3, 13 }, { "F", 4, 2 }, { "F", 5, 14 },
        { "C", 1, 7 },  { "C", 2, 8 }, { "C", 3, 9 },  { "C", 4, 11 }, { "C", 5, 12 },
    };
    for (const Row& row : rows)
        if (sign.equalsIgnoreCase (row.sign) && line == row.line)
            return row.code;
    return 0;
}

// The mode code of a key's mode text (any case); 0 for a text that is not a mode.
ModeCode modeFromName (const juce::String& text)
{
    struct Row
    {
        const char* name;
        ModeCode mode;
    };
    // Two names may share a mode: "ionian" gives the same code as "major", and "aeolian" the same
    // as "minor", so the original wording is not kept.
    static constexpr Row rows[] = {
        { "major", Mode::major }, { "minor", Mode::minor }, { "dorian", Mode::dorian },
        { "phrygian", Mode::phrygian }, { "lydian", Mode::lydian }, { "mixolydian", Mode::mixolydian },
        { "aeolian", Mode::minor }, { "ionian", Mode::major }, { "locrian", Mode::locrian },
    };
    for (const Row& row : rows)
        if (text.equalsIgnoreCase (row.name))
            return row.mode;
    return Mode::none;
}

// "no accidentals", "1 flat", "3 sharps".
juce::String accidentalsText (std::int32_t fifths)
{
    if (fifths == 0)
        return "no accidentals";
    const std::int32_t count = std::abs (fifths);
    return juce::String (count) + (fifths < 0 ? " flat" : " sharp") + (count > 1 ? "s" : "");
}

// Whether a text is a decimal integer (an optional sign and digits, blanks around).
bool isIntegerText (const juce::String& text)
{
    const juce::String trimmed = text.trim();
    // Used beside readInteger, which cannot tell an unreadable text from a real 0 and takes the
    // leading 2 of "2.5" as a number.
    const int start = (trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+')) ? 1 : 0;
    // The length test refuses an empty text and a lone sign, which would otherwise pass for having
    // no wrong characters.
    return trimmed.length() > start && trimmed.substring (start).containsOnly ("0123456789");
}

// The first element below (any depth, document order) with the tag name; null if none.
const DOMElement* firstDescendant (const DOMElement* element, const char* name)
{
    for (const DOMElement* child = firstChildElement (element); child != nullptr; child = nextSiblingElement (child))
    {
        if (is (child, name))
            return child;
        if (const DOMElement* found = firstDescendant (child, name))
            return found;
    }
    return nullptr;
}

// From the item's class code: the scans of a measure's items ask this of every item they
// pass, and a dynamic_cast costs them several times more.
const NoteData* asNote (const ScoreData* item) noexcept
{
    return itemAs<NoteData> (item);
}
} // namespace

//==============================================================================
std::int32_t MusicXmlDocument::readInteger (const juce::String& text) noexcept
{
    // Accepts text that merely starts with a number: "480.5" gives 480. Text without leading
    // digits gives 0, so callers that need to tell the two apart use isIntegerText or reject
    // values below 1.
    const juce::String trimmed = text.trimStart();
    const auto* p = trimmed.toRawUTF8();
    const auto* end = p + std::strlen (p);
    // from_chars understands a minus sign but not a plus.
    if (p != end && *p == '+')
        ++p;
    long long value = 0;
    const auto parsed = std::from_chars (p, end, value);
    // On overflow from_chars leaves value untouched, so the sign of the text decides which limit
    // is returned.
    if (parsed.ec == std::errc::result_out_of_range)
        return (p != end && *p == '-') ? std::numeric_limits<std::int32_t>::min()
                                       : std::numeric_limits<std::int32_t>::max();
    if (parsed.ec != std::errc())
        return 0;
    // A number may fit into 64 bits but not into 32: 3000000000 becomes 2147483647 instead of
    // wrapping to a negative number.
    return static_cast<std::int32_t> (std::clamp<long long> (value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// The front of the list is the score-wide number of the first entry, and the rest are the numbers
// used in the file. With {4, 1, 2}, number 1 gives 4 and number 2 gives 4 + 2 - 1 = 5; a number
// not listed gives 4.
std::int32_t MusicXmlDocument::mapToIndex (const std::vector<std::int32_t>& list, std::int32_t number) noexcept
{
    if (list.empty())
        return 0;
    const std::int32_t base = list.front();
    for (std::size_t k = 1; k < list.size(); ++k)
        if (list[k] == number)
            return base + static_cast<std::int32_t> (k) - 1;
    return base;
}

void MusicXmlDocument::reportError (const juce::String& text)
{
    juce::String line = "Error: MusicXML";
    // The name is empty outside the reading of a part, and the message then gives no place.
    // Measures are counted from 0 inside and from 1 in messages.
    if (currentPartName.isNotEmpty())
        line << " in part " << currentPartName << " measure " << (measureIndex + 1);
    addError (line + ": " + text);
}

void MusicXmlDocument::reportWarning (const juce::String& text)
{
    juce::String line = "Warning: MusicXML";
    if (currentPartName.isNotEmpty())
        line << " in part " << currentPartName << " measure " << (measureIndex + 1);
    addWarning (line + ": " + text);
}

//==============================================================================
std::unique_ptr<Score> MusicXmlDocument::parse (prim::OpenContext& open)
{
    // The context is borrowed for this one call. While the pointer is null, tempo copies and
    // voices are made without being charged to any budget.
    openContext = &open;
    auto score = parse();
    openContext = nullptr;
    return score;
}

// Reads the items of all parts before building a single voice, since a tempo given in one part may
// have to be copied into the others first. Returns null after any reported error.
std::unique_ptr<Score> MusicXmlDocument::parse()
{
    currentPartName = {};
    measureIndex = 0;
    firstMeter = 0;
    const DOMElement* root = getRootElement();
    if (root == nullptr)
    {
        reportError ("No root XML node, this should not happen!");
        return nullptr;
    }
    juce::StringArray analysisNames;
    readHeader (root, analysisNames);

    // Filled in step by readPartList: index i in the three lists belongs to the same part.
    std::vector<const DOMElement*> partElements;
    juce::StringArray names;
    std::vector<std::int16_t> instruments;
    if (! readPartList (root, partElements, names, instruments))
        return nullptr;

    std::vector<std::unique_ptr<PartItems>> read;
    std::int32_t nextStaff = 1, nextVoice = 1;
    // Makes readMeasures check the clef, key and meter of the first measure. The check compares
    // parts with one another through info, which suits the reading of a whole score.
    requireFirstMeasureAttributes = true;
    tempoMarks.clear();
    for (std::size_t i = 0; i < partElements.size(); ++i)
    {
        auto part = std::make_unique<PartItems>();
        part->number = static_cast<std::int32_t> (i) + 1;
        part->name = names[static_cast<int> (i)];
        part->instrument = instruments[i];
        // Leaves the loop rather than the method, so that the flag and the part name are still
        // reset below. The failure itself is picked up by hasErrors.
        if (! readPartItems (partElements[i], *part, nextStaff, nextVoice))
            break;
        // Numbers run on through the score: after a first part with two staves and three voices,
        // the next part starts at staff 3 and voice 4.
        nextStaff += static_cast<std::int32_t> (part->staves.size());
        nextVoice += static_cast<std::int32_t> (part->voices.size());
        read.push_back (std::move (part));
    }
    requireFirstMeasureAttributes = false;
    currentPartName = {};
    // Needed even when each part was read to its end, because some errors, such as an unknown note
    // type or a barline in mid-measure, are recorded while the reading goes on.
    if (hasErrors())
        return nullptr;

    // The order matters: the shared tempo marks join the items that canAffordVoices then counts.
    if (! shareTempoMarks (read) || ! canAffordVoices (read))
        return nullptr;
    std::vector<std::unique_ptr<PartData>> parts;
    for (auto& items : read)
    {
        auto part = makePart (*items);
        if (part == nullptr)
            break;
        parts.push_back (std::move (part));
    }
    // Cleared again because makePart sets it for its own messages.
    currentPartName = {};
    if (hasErrors())
        return nullptr;

    info.partNames = names;
    info.instruments.assign (instruments.begin(), instruments.end());
    // A name that is not recognized gives 0 and is left out without a message.
    for (const auto& name : analysisNames)
        if (const std::int16_t kind = analysisKindFromPartName (name); kind != 0)
            info.analyses.push_back (kind);
    auto score = std::make_unique<Score> (std::move (parts), info);
    score->beamStyle = 1;
    return score;
}

// Fills the title, number, composer and rights in info and collects the analysis names for parse.
// Nothing here fails: a score without these elements is still read.
void MusicXmlDocument::readHeader (const DOMElement* root, juce::StringArray& analysisNames)
{
    juce::String note;
    // The movement title wins over the work title, and printed credit words serve when there is
    // neither. A title element that is present but empty still counts as found and gives no
    // warning.
    if (const DOMElement* movementTitle = findChildElement (root, "movement-title"))
    {
        info.title = getElementText (movementTitle);
    }
    else if (const DOMElement* workTitle = findChildElement (root, "work/work-title"))
    {
        info.title = getElementText (workTitle);
    }
    else
    {
        // Credits without words are passed over, so the title comes from the first credit that has
        // some.
        const DOMElement* creditWords = nullptr;
        for (const DOMElement* child = firstChildElement (root); child != nullptr && creditWords == nullptr;
             child = nextSiblingElement (child))
            if (is (child, "credit"))
                creditWords = findChildElement (child, "credit-words");
        if (creditWords != nullptr)
        {
            info.title = getElementText (creditWords);
            note = "Used first credit-word element as the title.";
        }
        else
        {
            note = "Did not find a work-title or movement-title element.";
        }
    }
    // A note exists just when neither title element was found. With credit words that turn out to
    // be empty, "Title is empty. " is put in front of it.
    if (note.isNotEmpty())
    {
        if (info.title.isEmpty())
            note = "Title is empty. " + note;
        reportWarning (note + " Titles should be provided using the work-title or movement-title elements"
                              " before importing the score into Veltrana.");
    }

    if (const DOMElement* movementNumber = findChildElement (root, "movement-number"))
        info.number = getElementText (movementNumber);
    else if (const DOMElement* workNumber = findChildElement (root, "work/work-number"))
        info.number = getElementText (workNumber);

    const DOMElement* identification = findChildElement (root, "identification");
    // A later composer or rights element replaces an earlier one, whereas the analysis-type fields
    // add up.
    for (const DOMElement* child = firstChildElement (identification); child != nullptr; child = nextSiblingElement (child))
    {
        if (is (child, "creator") && getElementAttribute (child, "type").equalsIgnoreCase ("composer"))
            info.composer = getElementText (child);
        else if (is (child, "rights"))
            info.rights = getElementText (child);
        else if (is (child, "miscellaneous"))
            for (const DOMElement* field = firstChildElement (child); field != nullptr; field = nextSiblingElement (field))
                if (is (field, "miscellaneous-field") && getElementAttribute (field, "name").equalsIgnoreCase ("analysis-type"))
                    analysisNames.add (getElementText (field));
    }
}

// Pairs each score-part entry with the part element of the same id. The three output lists grow
// together, one entry per score-part, until something is missing; then the method fails and the
// caller must not use them.
bool MusicXmlDocument::readPartList (const DOMElement* root, std::vector<const DOMElement*>& parts,
                                     juce::StringArray& names, std::vector<std::int16_t>& instruments)
{
    // Every score-part and every part element, at any depth, in document order; the parts
    // are indexed by id once (the first of an id wins).
    std::vector<const DOMElement*> scoreParts;
    std::map<juce::String, const DOMElement*> partsById;
    // Held in a std::function so that the lambda can call itself by name.
    std::function<void (const DOMElement*)> visit;
    bool tooMany = false;
    visit = [&] (const DOMElement* element)
    {
        for (const DOMElement* child = firstChildElement (element); child != nullptr && ! tooMany;
             child = nextSiblingElement (child))
        {
            if (is (child, "score-part"))
            {
                scoreParts.push_back (child);
                // Once set, the flag ends the loops at all depths of the recursion, so a huge list
                // is not walked to its end.
                tooMany = static_cast<int> (scoreParts.size()) > maximumParts;
            }
            else if (is (child, "part"))
            {
                const juce::String id = getElementAttribute (child, "id");
                // emplace keeps an entry that is already there, which is how the first part of an
                // id wins. Parts without an id cannot be referred to and are not stored.
                if (id.isNotEmpty())
                    partsById.emplace (id, child);
                continue; // measures hold no parts
            }
            visit (child);
        }
    };
    visit (root);
    if (tooMany)
    {
        reportError ("Found more than " + juce::String (maximumParts)
                     + " parts. Veltrana will not import scores with more parts.");
        return false;
    }

    for (const DOMElement* scorePart : scoreParts)
    {
        const DOMElement* partName = findChildElement (scorePart, "part-name");
        if (partName == nullptr)
        {
            reportError ("Missing part-name element, this should not happen!");
            return false;
        }
        const juce::String id = getElementAttribute (scorePart, "id");
        juce::String name = getElementText (partName);
        // An empty name falls back to the id, which may itself be empty.
        if (name.isEmpty())
            name = id;
        names.add (name);

        std::int16_t instrument = 0;
        // When a score-instrument element exists, its name alone decides, and the part name is not
        // tried even if that name is not recognized.
        if (const DOMElement* scoreInstrument = findChildElement (scorePart, "score-instrument"))
            instrument = partKindFromInstrumentName (getElementText (findChildElement (scoreInstrument, "instrument-name")));
        else
            instrument = partKindFromInstrumentName (name);
        // A result of 0 means not recognized, and 64 takes its place, the same value readParts
        // gives to its parts.
        instruments.push_back (instrument == 0 ? std::int16_t (64) : instrument);

        // An empty id goes straight to the error, in line with the index, which holds none.
        const auto found = id.isEmpty() ? partsById.end() : partsById.find (id);
        if (found == partsById.end())
        {
            reportError ("No part element found for part id " + id + ". This should not happen!");
            return false;
        }
        parts.push_back (found->second);
    }
    return true;
}

//==============================================================================
std::vector<std::unique_ptr<PartData>> MusicXmlDocument::readParts()
{
    // Reads the part elements directly under the root without a part list, so the id serves as the
    // name. Tempo marks are not shared among the parts here. The result is complete or empty,
    // never a part of the score.
    std::vector<std::unique_ptr<PartData>> parts;
    tempoMarks.clear();
    const DOMElement* root = getRootElement();
    if (root == nullptr)
    {
        reportError ("No root XML node, this should not happen!");
        return parts;
    }
    std::int32_t nextStaff = 1, nextVoice = 1, partNumber = 1;
    for (const DOMElement* child = firstChildElement (root); child != nullptr; child = nextSiblingElement (child))
    {
        if (! is (child, "part"))
            continue;
        auto part = readPart (child, partNumber, getElementAttribute (child, "id"), 64, nextStaff, nextVoice);
        if (part == nullptr)
        {
            parts.clear();
            break;
        }
        nextStaff += part->staffCount();
        nextVoice += part->voiceCount();
        ++partNumber;
        parts.push_back (std::move (part));
    }
    currentPartName = {};
    // Catches errors that were recorded without stopping readPart.
    if (hasErrors())
        parts.clear();
    return parts;
}

std::unique_ptr<PartData> MusicXmlDocument::readPart (const DOMElement* partElement, std::int32_t partNumber,
                                                      const juce::String& name, std::int16_t instrument,
                                                      std::int32_t nextStaff, std::int32_t nextVoice)
{
    // Reads and builds a single part in one go. The items live in the local variable just long
    // enough for makePart to use them.
    PartItems part;
    part.number = partNumber;
    part.name = name;
    part.instrument = instrument;
    if (! readPartItems (partElement, part, nextStaff, nextVoice))
        return nullptr;
    return makePart (part);
}

// On success part.staves and part.voices hold the final score-wide numbers. During the reading
// they have another form, with a base number in front, which mapToIndex expects.
bool MusicXmlDocument::readPartItems (const DOMElement* partElement, PartItems& part, std::int32_t nextStaff,
                                      std::int32_t nextVoice)
{
    currentPartName = prim::shortenedText (part.name, maximumNameInMessages);
    measureIndex = 0;
    auto& staves = part.staves;
    auto& voices = part.voices;
    if (! collectVoicesAndStaves (partElement, staves, voices))
        return false;
    // Puts the base in front of the file's own numbers: staves 1 and 2 of a part that starts at
    // staff 3 become {3, 1, 2}.
    staves.insert (staves.begin(), nextStaff);
    voices.insert (voices.begin(), nextVoice);

    if (! readMeasures (partElement, part.number, part.items, staves, voices))
        return false;

    // Replaces the file's numbers by the score's and drops the base: {3, 1, 2} becomes {3, 3, 4}
    // and then {3, 4}. This has to wait until readMeasures has finished its lookups.
    for (auto* list : { &staves, &voices })
    {
        for (std::size_t k = 1; k < list->size(); ++k)
            (*list)[k] = list->front() + static_cast<std::int32_t> (k) - 1;
        // A part without notes has the base as its single entry. It is kept, so the part still has
        // one staff and one voice.
        if (list->size() > 1)
            list->erase (list->begin());
    }
    return true;
}

// Builds the part and distributes its items over the voices. Returns null with an error recorded
// when that fails.
std::unique_ptr<PartData> MusicXmlDocument::makePart (PartItems& items)
{
    currentPartName = prim::shortenedText (items.name, maximumNameInMessages);
    auto part = std::make_unique<PartData> (items.number, items.name, items.instrument, items.staves, items.voices);
    if (! (openContext != nullptr ? part->createVoices (items.items, *openContext) : part->createVoices (items.items)))
    {
        // Two causes need two messages: the context refused the cost and says why, or a note has a
        // voice number outside the part's list.
        if (openContext != nullptr && openContext->wasRefused())
            addError ("Error: MusicXML in part " + currentPartName + ": " + juce::String (openContext->getProblem()) + ".");
        else
            reportError ("A note names a voice that the part does not have. This should not happen!");
        return nullptr;
    }
    return part;
}

// Adds up the cost of all parts before the voices of the first are built, so that a score too
// large for the budget is refused before that work starts.
bool MusicXmlDocument::canAffordVoices (const std::vector<std::unique_ptr<PartItems>>& parts)
{
    if (openContext == nullptr)
        return true;
    std::uint64_t made = 0;
    // This PartData is a throwaway, made just to ask how many objects its voices would need.
    for (const auto& items : parts)
        made += PartData (items->number, items->name, items->instrument, items->staves, items->voices).objectsToMake (items->items);
    using Cost = prim::OpenContext::Cost;
    if (openContext->canAfford (Cost::objects, made))
        return true;
    // Reached when the sum does not fit. The charge is made for its refusal, which gives
    // getProblem the text for the error below.
    openContext->charge (Cost::objects, made,
                         "giving the voices of the score's " + std::to_string (parts.size())
                             + " parts their clefs, keys, meters, tempi and barlines, and the rests that keep the voices in step,");
    addError ("Error: MusicXML: " + juce::String (openContext->getProblem()) + ".");
    return false;
}

// Gives each part the tempo marks that it lacks and another part has. It works in two rounds over
// the same rule, lackingOf: the first counts the copies so that their cost can be charged, the
// second inserts them. The items must still be in reading order, one barline per measure.
bool MusicXmlDocument::shareTempoMarks (std::vector<std::unique_ptr<PartItems>>& parts)
{
    // With a single part, or without marks, there is nothing to copy.
    if (tempoMarks.empty() || parts.size() < 2)
        return true;
    // The places of the marks, each once, in the order of the score: a place is a measure and
    // a position in it. Marks read at one place form a run, in reading order.
    const auto earlier = [] (const TempoMark& a, const TempoMark& b)
    {
        if (a.measure != b.measure)
            return a.measure < b.measure;
        // An empty position is the result of a sum that did not fit and has no place among
        // numbers, so it is sorted before the others of its measure. Two empty ones count as the
        // same place, which keeps the ordering consistent.
        if (a.position.isEmpty() || b.position.isEmpty())
            return a.position.isEmpty() && ! b.position.isEmpty();
        return a.position < b.position;
    };
    // Sorts indices and leaves tempoMarks as it is, since places and inserts refer to marks by
    // index.
    std::vector<std::size_t> order (tempoMarks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Parts are read one after another, so a stable sort leaves the mark of the earliest part
    // first in each run.
    std::stable_sort (order.begin(), order.end(),
                      [&] (std::size_t a, std::size_t b) { return earlier (tempoMarks[a], tempoMarks[b]); });
    // For each place, the first mark read there (the first part that gives a tempo at a
    // place gives it for the score), and for each part the places it gives itself.
    std::vector<std::size_t> places;
    std::map<std::int32_t, std::vector<std::size_t>> givenBy;
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const TempoMark& mark = tempoMarks[order[i]];
        // A mark opens a new place if it is truly later than the one before it. Say parts 1 and 2
        // both mark measure 0 at 0, and part 2 marks measure 4 as well: there are two places, and
        // part 1 lacks the second.
        if (i == 0 || earlier (tempoMarks[order[i - 1]], mark))
            places.push_back (order[i]);
        auto& given = givenBy[mark.partNumber];
        // Two marks of one part at the same place are noted once. The list comes out ascending, as
        // the walk in lackingOf requires.
        if (given.empty() || given.back() != places.size() - 1)
            given.push_back (places.size() - 1);
    }

    // For each part, the closing barline of each of its measures, and the places it lacks in
    // the order of the score (a part with fewer measures gets nothing past its last). All the
    // copies are counted and charged before any is made.
    std::vector<std::vector<int>> barlinesOf (parts.size());
    // Calls take with the mark of each place that part k does not give itself. It reads
    // barlinesOf[k], which must therefore be filled before the call.
    const auto lackingOf = [&] (std::size_t k, auto&& take)
    {
        const auto& own = givenBy[parts[k]->number];
        auto next = own.begin();
        for (std::size_t p = 0; p < places.size(); ++p)
        {
            // Both lists ascend, so next moves forward through the part's own places and no search
            // is needed.
            while (next != own.end() && *next < p)
                ++next;
            if (next != own.end() && *next == p)
                continue;
            const int measure = tempoMarks[places[p]].measure;
            if (measure >= 0 && measure < static_cast<int> (barlinesOf[k].size()))
                take (places[p]);
        }
    };
    std::uint64_t copies = 0;
    for (std::size_t k = 0; k < parts.size(); ++k)
    {
        const ScoreDataList& items = parts[k]->items;
        // readMeasures closes each measure with exactly one barline, so the barline numbered m in
        // this list is the end of measure m.
        for (int i = 0; i < items.size(); ++i)
            if (itemAs<BarlineData> (items[i]) != nullptr)
                barlinesOf[k].push_back (i);
        lackingOf (k, [&copies] (std::size_t) { ++copies; });
    }
    // The text is passed as a function, so it need not be built unless the context asks for it.
    // Without a context nothing is charged.
    if (copies > 0 && openContext != nullptr
        && ! openContext->charge (prim::OpenContext::Cost::objects, copies, [&]
                                  {
                                      return "giving the score's " + std::to_string (parts.size()) + " parts "
                                             + prim::withSeparators (copies)
                                             + " copies of the tempo marks that other parts give,";
                                  }))
    {
        addError ("Error: MusicXML: " + juce::String (openContext->getProblem()) + ".");
        return false;
    }

    for (std::size_t partIndex = 0; partIndex < parts.size(); ++partIndex)
    {
        auto& part = parts[partIndex];
        ScoreDataList& items = part->items;
        const auto& barlines = barlinesOf[partIndex];
        std::vector<std::size_t> lacking;
        lackingOf (partIndex, [&lacking] (std::size_t mark) { lacking.push_back (mark); });
        if (lacking.empty())
            continue;

        // Where each copy goes in its measure: after the notes that begin before the mark,
        // before those that begin with or after it, as the reader places a tempo among the
        // notes of its own part; copies that meet at one place of the list go in the order
        // of their positions. The list is built again once, with the copies in it.
        std::vector<std::pair<int, std::size_t>> inserts; // (index of the item it goes before, mark)
        inserts.reserve (lacking.size());
        for (std::size_t k = 0; k < lacking.size();)
        {
            const int measure = tempoMarks[lacking[k]].measure;
            // With barlines at indices 5 and 11, measure 1 runs from item 6 up to the barline at
            // 11.
            const int measureStart = measure == 0 ? 0 : barlines[static_cast<std::size_t> (measure - 1)] + 1;
            const int measureEnd = barlines[static_cast<std::size_t> (measure)];
            // Stays at the barline if the measure has no notes, and a copy then goes directly
            // before that barline.
            int firstNote = measureEnd;
            for (int i = measureStart; i < measureEnd && firstNote == measureEnd; ++i)
                if (asNote (items[i]) != nullptr)
                    firstNote = i;
            // notesFrom[i - measureStart]: the earliest of the notes at i or later. Whether a
            // note at i or later begins before a position is whether that one does, which
            // holds up to the last such note and no further: with the marks in the order of
            // their positions, that note is found walking forward once through the measure.
            std::vector<const NoteData*> notesFrom (static_cast<std::size_t> (measureEnd - measureStart + 1), nullptr);
            // Filled from the back, so each entry needs just its own item and the entry after it.
            // The extra last entry is null and stands for no notes left.
            for (int i = measureEnd - 1; i >= measureStart; --i)
            {
                const NoteData* note = asNote (items[i]);
                const NoteData* later = notesFrom[static_cast<std::size_t> (i - measureStart + 1)];
                notesFrom[static_cast<std::size_t> (i - measureStart)]
                    = note == nullptr || (later != nullptr && ! (note->beat < later->beat)) ? later : note;
            }
            int last = measureStart; // the first index whose notes from there on all begin at or after the position
            // The marks of one measure are handled together, so notesFrom is built once for them.
            // k advances here and not in the outer loop.
            for (; k < lacking.size() && tempoMarks[lacking[k]].measure == measure; ++k)
            {
                const Ratio position = tempoMarks[lacking[k]].position;
                // With notes at 0, 1/4 and 1/2 and a mark at 1/4, last steps over the first note
                // and stops at the second, because no note from there on begins before 1/4.
                while (last < measureEnd)
                {
                    const NoteData* earliest = notesFrom[static_cast<std::size_t> (last - measureStart)];
                    if (earliest == nullptr || ! (earliest->beat < position))
                        break;
                    ++last;
                }
                // If last has not moved, no note begins before the mark, and the copy goes before
                // the first note, behind the clefs, keys and meters that open the measure.
                inserts.emplace_back (last > measureStart ? last : firstNote, lacking[k]);
            }
        }
        std::stable_sort (inserts.begin(), inserts.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        // Building the list anew takes one pass, whereas inserting into the old one would shift
        // the items behind it for each copy.
        ScoreDataList rebuilt (true);
        auto insert = inserts.begin();
        for (int i = 0; i <= items.size(); ++i)
        {
            for (; insert != inserts.end() && insert->first == i; ++insert)
            {
                const TempoMark& mark = tempoMarks[insert->second];
                // Copies go on the part's first staff, as readMeasures does with the marks it
                // reads itself.
                rebuilt.add (new TempoData (mark.tempo, mark.words, part->number, part->staves.front()));
            }
            // Moves the item over: set puts null in the old slot and hands back what was there, so
            // the two lists do not both hold it.
            if (i < items.size())
                rebuilt.add (items.set (i, nullptr));
        }
        items = std::move (rebuilt);
    }
    return true;
}

// Runs over the whole part before any measure is read, because mapToIndex needs the complete
// lists. The order of first appearance decides: if voice 5 is met before voice 1, it becomes the
// part's first voice.
bool MusicXmlDocument::collectVoicesAndStaves (const DOMElement* part, std::vector<std::int32_t>& staves,
                                               std::vector<std::int32_t>& voices)
{
    for (const DOMElement* measure = firstChildElement (part); measure != nullptr; measure = nextSiblingElement (measure))
    {
        for (const DOMElement* child = firstChildElement (measure); child != nullptr; child = nextSiblingElement (child))
        {
            if (! is (child, "note"))
                continue;
            const DOMElement* voice = findChildElement (child, "voice");
            const DOMElement* staff = findChildElement (child, "staff");
            // A note without a voice or staff element counts under number 0, which takes its own
            // place in the list.
            const std::int32_t voiceNumber = voice != nullptr ? readInteger (getElementText (voice)) : 0;
            const std::int32_t staffNumber = staff != nullptr ? readInteger (getElementText (staff)) : 0;
            if (std::find (voices.begin(), voices.end(), voiceNumber) == voices.end())
            {
                // Tested before adding, so a part with exactly the maximum passes and the next new
                // number stops the reading.
                if (static_cast<int> (voices.size()) >= maximumVoicesPerPart)
                {
                    reportError ("Found more than " + juce::String (maximumVoicesPerPart)
                                 + " voices in one part. Veltrana will not import parts with more voices.");
                    return false;
                }
                voices.push_back (voiceNumber);
            }
            if (std::find (staves.begin(), staves.end(), staffNumber) == staves.end())
            {
                if (static_cast<int> (staves.size()) >= maximumStavesPerPart)
                {
                    reportError ("Found more than " + juce::String (maximumStavesPerPart)
                                 + " staves in one part. Veltrana will not import parts with more staves.");
                    return false;
                }
                staves.push_back (staffNumber);
            }
        }
    }
    return true;
}

// Reads one attributes element. Divisions and measure length go straight to the caller's running
// values and stay in force for later measures, while clefs, keys and meters are returned in lists
// for the caller to place. False means that an error was reported.
bool MusicXmlDocument::readAttributes (const DOMElement* attributes, std::int32_t partNumber,
                                       const std::vector<std::int32_t>& staves, std::int32_t& divisions,
                                       Ratio& measureLength, ScoreDataList& clefs, ScoreDataList& keys,
                                       ScoreDataList& meters)
{
    for (const DOMElement* child = firstChildElement (attributes); child != nullptr; child = nextSiblingElement (child))
    {
        if (is (child, "divisions"))
        {
            const juce::String text = getElementText (child);
            const std::int32_t value = readInteger (text);
            // Durations are divided by this value later, so 0 must not get through, and unreadable
            // text arrives here as 0.
            if (value < 1)
            {
                reportError ("Unrecognized divisions value " + text + ".");
                return false;
            }
            divisions = value;
        }
        else if (is (child, "key"))
        {
            const DOMElement* fifthsElement = findChildElement (child, "fifths");
            if (fifthsElement == nullptr)
            {
                reportError ("A key-signature element without a fifths element cannot be imported.");
                return false;
            }
            const juce::String fifthsText = getElementText (fifthsElement);
            const std::int32_t fifths = readInteger (fifthsText);
            // The text is tested as well as the number, since "abc" would read as 0 and pass for a
            // key without accidentals.
            if (! isIntegerText (fifthsText) || fifths < -7 || fifths > 7)
            {
                reportError ("Unrecognized key signature fifths " + fifthsText.trim() + ".");
                return false;
            }
            // Major stands in for an absent mode, with a warning. A mode that is given but unknown
            // is an error instead.
            ModeCode mode = Mode::major;
            if (const DOMElement* modeElement = findChildElement (child, "mode"))
            {
                const juce::String modeText = getElementText (modeElement);
                mode = modeFromName (modeText.trim());
                if (mode == Mode::none)
                {
                    reportError ("Unrecognized key signature mode " + modeText + ".");
                    return false;
                }
            }
            else
            {
                reportWarning ("A key-signature element with " + accidentalsText (fifths) + " does not have a mode."
                               + " You must assign modes to all key-signature elements.");
            }
            // The key code counts its signatures from an offset, so fifths of 0 lands on
            // noSignatureIndex and -2 lies two below it.
            const KeyCodeValue key = makeKeyCode (fifths + KeyCode::noSignatureIndex, mode);
            // The attribute holds the file's staff number. A number that no note of the part uses
            // leads to the part's first staff.
            const std::int32_t staff = mapToIndex (staves, readInteger (getElementAttribute (child, "number")));
            keys.add (new KeyData (key, partNumber, staff));
            // Remembers the first key of the part for checkFirstMeasure; 0 means that none has
            // been seen.
            if (firstKey == 0)
                firstKey = key;
        }
        else if (is (child, "time"))
        {
            const DOMElement* beats = findChildElement (child, "beats");
            const DOMElement* beatType = findChildElement (child, "beat-type");
            juce::String text;
            // Without beats the tag of the first child goes into the error message, so the user
            // sees what kind of time element it was.
            if (beats == nullptr)
                text = tagName (firstChildElement (child));
            else
                text = getElementText (beats) + (beatType != nullptr ? "/" + getElementText (beatType) : juce::String());
            // Beats 3 and beat-type 4 are looked up as "3/4". A lone number is not tried, although
            // its text still appears in the message.
            const MeterKindCode kind = (beats != nullptr && beatType != nullptr) ? meterKindFromTimeSymbol (text) : 0;
            if (kind == 0)
            {
                reportError ("Failed to import meter element " + text + ".");
                return false;
            }
            // readMeasures compares each measure's content with this length to find the incomplete
            // ones.
            measureLength = meterMeasureDuration (kind);
            const std::int32_t staff = mapToIndex (staves, readInteger (getElementAttribute (child, "number")));
            meters.add (new MeterData (kind, partNumber, staff));
            if (firstMeter == 0)
                firstMeter = kind;
        }
        else if (is (child, "clef"))
        {
            const juce::String sign = getElementText (findChildElement (child, "sign")).trim();
            const DOMElement* lineElement = findChildElement (child, "line");
            const juce::String lineText = getElementText (lineElement);
            // A clef element without a line, or with a line that is no integer, gives 0 and so
            // ends in the error below.
            const ClefCode clef = lineElement != nullptr && isIntegerText (lineText)
                                      ? clefFromSignAndLine (sign, readInteger (lineText)) : ClefCode (0);
            if (clef == 0)
            {
                // If the sign is a known one, the line must be at fault and is named; otherwise
                // the sign itself is.
                if (sign.equalsIgnoreCase ("G") || sign.equalsIgnoreCase ("F") || sign.equalsIgnoreCase ("C"))
                    reportError ("Failed to import " + sign.toUpperCase() + " clef element on staff line " + lineText);
                else
                    reportError ("Failed to import clef element sign " + sign);
                return false;
            }
            const std::int32_t staff = mapToIndex (staves, readInteger (getElementAttribute (child, "number")));
            clefs.add (new ClefData (clef, partNumber, staff));
            if (firstClef == 0)
                firstClef = clef;
        }
    }
    return true;
}

// Runs through all the checks before it returns, so a single attempt reports everything the first
// measure lacks. The first part that has a key or meter sets it in info, and the parts after it
// must agree. Clefs need only be present.
bool MusicXmlDocument::checkFirstMeasure()
{
    bool ok = true;
    if (firstClef == 0)
    {
        reportError ("First measure does not provide a clef element.");
        ok = false;
    }
    if (firstKey == 0)
    {
        reportError ("First measure does not provide a key-signature with mode element.");
        ok = false;
    }
    else if (info.key == 0)
    {
        info.key = firstKey;
    }
    else if (info.key != firstKey)
    {
        reportError ("Parts use different key signatures " + juce::String (keyName (info.key, TextStyles::words))
                     + " and " + juce::String (keyName (firstKey, TextStyles::words))
                     + ". Veltrana will only import scores with the same key signature in all parts.");
        ok = false;
    }
    if (firstMeter == 0)
    {
        reportError ("First measure does not provide a meter element.");
        ok = false;
    }
    else if (info.meter == 0)
    {
        info.meter = firstMeter;
    }
    else if (info.meter != firstMeter)
    {
        reportError ("Found non-identical meters " + juce::String (MeterKind::getName (info.meter, TextStyles::words))
                     + " and " + juce::String (MeterKind::getName (firstMeter, TextStyles::words))
                     + ". Veltrana only imports scores with the same meter in all parts.");
        ok = false;
    }
    return ok;
}

// Reads the measures into items in time order, with the voices interleaved. position is the
// reading point: notes and forward elements move it on, and backup moves it back so that another
// voice can be written over the same time. A measure is gathered in placed and joins items when it
// is complete; then its barline follows. Requires staves and voices with the base number in front.
bool MusicXmlDocument::readMeasures (const DOMElement* part, std::int32_t partNumber, ScoreDataList& items,
                                     const std::vector<std::int32_t>& staves, const std::vector<std::int32_t>& voices)
{
    // The values hold until an attributes element changes them. A measure length of 0 means no
    // meter yet, and no measure then counts as incomplete.
    std::int32_t divisions = 1;
    Ratio measureLength (0);
    BarlineData* previousBarline = nullptr;
    measureIndex = 0;
    crossStaffChordReported = false;
    // State of the previous part is dropped here. Without that, a part lacking a clef would pass
    // the first-measure check on the clef of the part before it.
    evenlySplitChords.clear();
    partStaffCounts.clear();
    stavesWithClef.clear();
    firstClef = 0;
    firstKey = 0;
    firstMeter = 0;
    const std::int32_t firstStaff = staves.front();

    for (const DOMElement* measure = firstChildElement (part); measure != nullptr;
         measure = nextSiblingElement (measure), ++measureIndex)
    {
        BarlineCode measureBarline = Barline::standard;
        Ratio position (0);
        Ratio furthest (0); // the furthest position any voice reached in the measure
        bool afterBackup = false;
        const int measureStart = items.size();
        // Items of the measure are collected here first, because after a backup they have to be
        // slotted in by position rather than added at the end.
        MusicXmlMeasureItems placed;
        // The tempo marks read from here on are the measure's.
        const std::size_t measureMarks = tempoMarks.size();
        std::int32_t lastVoice = voices.front();
        // The onset of the chord being read, and whether its first tone was invisible and
        // no visible tone of it has gone in yet: the first visible tone then starts it.
        Ratio chordOnset (0);
        bool chordStartPending = false;

        for (const DOMElement* child = firstChildElement (measure); child != nullptr; child = nextSiblingElement (child))
        {
            if (is (child, "attributes"))
            {
                ScoreDataList clefs (true), keys (true), meters (true);
                if (! readAttributes (child, partNumber, staves, divisions, measureLength, clefs, keys, meters))
                    return false;
                // Clefs go in before keys and keys before meters, whatever their order inside the
                // element.
                for (ScoreDataList* list : { &clefs, &keys, &meters })
                    for (int i = 0; i < list->size(); ++i)
                    {
                        // Takes the item out of its list, leaving null there, before it is handed
                        // to the measure.
                        ScoreData* item = list->set (i, nullptr);
                        // In the first measure, a staff's first clef goes to the front of the
                        // part. A second clef for the same staff is a change and falls through to
                        // its position.
                        if (list == &clefs && measureIndex == 0)
                            if (insertOpeningClef (placed, item))
                                continue;
                        insertItem (placed, item, afterBackup, position);
                    }
            }
            else if (is (child, "note"))
            {
                NoteFields fields;
                // A refused note is passed over and the reading goes on, so one run can report
                // several bad notes. If the refusal was an error, the score is given up later
                // through hasErrors.
                if (! readNote (child, divisions, fields))
                    continue;
                if (fields.duration < Ratio (0))
                {
                    reportError ("Note element with a duration less than zero: "
                                 + juce::String (fields.duration.toString()) + ".  This should not happen!");
                    return false;
                }
                auto note = std::make_unique<NoteData>();
                note->part = partNumber;
                note->staff = mapToIndex (staves, fields.staff);
                note->setDuration (fields.duration);
                note->setPitch (fields.pitch);
                note->marks = fields.marks;
                note->beams() = fields.beams;
                note->ties = fields.ties;
                note->rhythm = fields.rhythm;
                // A chord tone sounds with the note before it: it takes that note's voice,
                // whatever its own voice element says, and does not move position.
                if (fields.chord)
                {
                    if (fields.invisible)
                        continue;
                    note->voice = lastVoice;
                    // The first tone was invisible and not placed, so this one starts the chord as
                    // an ordinary note at the onset kept from it. Later tones of the chord then
                    // join this one.
                    if (chordStartPending)
                    {
                        // The chord keeps its place in time without its invisible first tone.
                        note->beat = chordOnset;
                        chordStartPending = false;
                        insertItem (placed, note.release(), afterBackup, chordOnset);
                        continue;
                    }
                    note->chord = true;
                    note->beat = Ratio (0);
                    insertChordTone (placed, note.release());
                    continue;
                }
                // Set for each note that is not a chord tone, since following chord elements refer
                // back to it.
                chordOnset = position;
                chordStartPending = fields.invisible;
                lastVoice = mapToIndex (voices, fields.voice);
                // An invisible note is not placed but still takes its time: after an invisible
                // quarter at 0, the next note stands at 1/4.
                if (! fields.invisible)
                {
                    note->beat = position;
                    note->voice = lastVoice;
                    insertItem (placed, note.release(), afterBackup, position);
                }
                position = position + fields.duration;
                // An empty Ratio is how a sum that does not fit shows itself. Going on with it
                // would make the later comparisons meaningless.
                if (position.isEmpty())
                {
                    reportError ("The notes of the measure are too long to be counted.");
                    return false;
                }
                furthest = std::max (furthest, position);
            }
            else if (is (child, "sound") || is (child, "direction"))
            {
                int tempo = 0;
                juce::String words;
                // A sound element directly in the measure gives a tempo without words, while a
                // direction can supply both.
                if (is (child, "sound"))
                    tempo = readInteger (getElementAttribute (child, "tempo"));
                else
                    readDirection (child, tempo, words);
                // A tempo of 0 means none was given, and the words of such a direction are then
                // dropped.
                if (tempo > 0)
                {
                    // info keeps the first tempo found in the whole reading, not one per part.
                    if (info.tempo == 0)
                        info.tempo = tempo;
                    insertItem (placed, new TempoData (tempo, words, partNumber, firstStaff), afterBackup, position);
                    // Recorded besides the item itself, so that shareTempoMarks can copy the mark
                    // into parts that lack it.
                    tempoMarks.push_back ({ partNumber, measureIndex, position, tempo, words });
                }
            }
            else if (is (child, "forward") || is (child, "backup"))
            {
                Ratio length;
                if (! readBackupOrForward (child, divisions, length))
                    return false;
                // Only moves the reading point and leaves the gap empty; no rest is added here.
                if (is (child, "forward"))
                {
                    position = position + length;
                    if (position.isEmpty())
                    {
                        reportError ("The notes of the measure are too long to be counted.");
                        return false;
                    }
                    furthest = std::max (furthest, position);
                    continue;
                }
                // Tested before the comparison with 0 below, which has no meaning for a difference
                // that does not fit.
                if ((position - length).isEmpty())
                {
                    // (a position and a length of unrelated divisions whose difference does not fit)
                    reportError ("The notes of the measure are too long to be counted.");
                    return false;
                }
                // A backup may not lead to before the measure: at position 3/4, a length of 1 is
                // refused and a length of 3/4 leads back to its start.
                if (position - length < Ratio (0))
                {
                    reportError ("Backup element rhythm " + juce::String (length.toString()) + " is larger than "
                                 + juce::String (position.toString())
                                 + ", the maximum amount of rhythm available to backup in the measure."
                                 + " This should not happen!");
                    return false;
                }
                // From the first backup to the end of the measure, items are inserted by position,
                // because later notes may belong before ones already placed.
                afterBackup = true;
                position = position - length;
            }
            else if (is (child, "barline"))
            {
                BarlineCode type = Barline::standard;
                bool rightSide = true;
                if (! readBarline (child, type, rightSide))
                    continue;
                // A measure stores just its closing barline, so a left-side one has to be merged
                // into the barline that closed the measure before.
                if (rightSide)
                {
                    measureBarline = type;
                }
                else if (previousBarline == nullptr)
                {
                    reportError ("Explicit left-side barlines in first measures are unsupported.");
                    return false;
                }
                else if (previousBarline->type == Barline::standard)
                {
                    // A standard barline carries no meaning of its own and can be replaced
                    // outright.
                    previousBarline->type = type;
                }
                else if (previousBarline->type == Barline::endRepeat && type == Barline::beginRepeat)
                {
                    // A repeat ending in one measure and another starting in the next share a
                    // single barline, so both are combined in one code.
                    previousBarline->type = Barline::beginAndEndRepeat;
                }
                else
                {
                    reportError ("Unknown adjacent barline combination encountered.");
                    return false;
                }
            }
        }

        // The items have to be in the final list before placeSplitChords runs over them from
        // measureStart.
        placed.takeInto (items);
        placementSteps += placed.getSteps();
        placeSplitChords (items, measureStart);
        // The barline closes the measure, after everything in it.
        auto* barline = new BarlineData (measureBarline, partNumber, firstStaff);
        items.add (barline);
        // Kept for a left-side barline at the start of the next measure, which changes its type
        // afterwards.
        previousBarline = barline;

        // An incomplete measure (a pick-up) is aligned to the right: its notes move by what
        // the furthest voice lacks of the full measure.
        if (furthest < measureLength && measureBarline == Barline::standard)
        {
            const Ratio shift = measureLength - furthest;
            for (int i = measureStart; i < items.size(); ++i)
                if (auto* note = dynamic_cast<NoteData*> (items[i]))
                    note->beat = note->beat + shift;
            // The marks move with the notes; otherwise shareTempoMarks would compare old positions
            // with the shifted beats.
            for (std::size_t m = measureMarks; m < tempoMarks.size(); ++m)
                tempoMarks[m].position = tempoMarks[m].position + shift;
        }

        // Checked at the end of the measure, so a clef, key or meter counts wherever in the first
        // measure it stands.
        if (requireFirstMeasureAttributes && measureIndex == 0 && ! checkFirstMeasure())
            return false;
    }
    if (requireFirstMeasureAttributes && measureIndex == 0 && ! checkFirstMeasure())
        return false; // a part without measures
    // Must wait for the last measure, because it needs the note counts of the whole part.
    placeEvenlySplitChords();
    return true;
}

//==============================================================================
bool MusicXmlDocument::readNote (const DOMElement* noteElement, std::int32_t divisions, NoteFields& fields)
{
    // Collects the fields of one note and leaves placing it to readMeasures. False means the note
    // is not to be used, either without a message for kinds that are not imported or after a
    // warning or error. A warning costs just the note, whereas an error costs the whole score.
    fields.rhythm.divisions = divisions;
    bool hasPitchOrRest = false;
    bool measureRest = false;
    for (const DOMElement* child = firstChildElement (noteElement); child != nullptr; child = nextSiblingElement (child))
    {
        if (is (child, "grace") || is (child, "cue") || is (child, "unpitched"))
            return false;
        if (is (child, "chord"))
        {
            fields.chord = true;
        }
        else if (is (child, "rest"))
        {
            // Remembered until the end, where the length of a measure rest is worked out
            // differently.
            measureRest = getElementAttribute (child, "measure").equalsIgnoreCase ("yes");
            fields.pitch = PitchWord::rest();
            hasPitchOrRest = true;
        }
        else if (is (child, "pitch"))
        {
            // Relies on the order step, optional alter, octave, and steps through the children by
            // position rather than by name.
            const DOMElement* step = firstChildElement (child);
            const DOMElement* next = nextSiblingElement (step);
            juce::String letters;
            if (is (next, "alter"))
            {
                const juce::String alterText = getElementText (next);
                if (! alterationLetters (alterText, letters))
                {
                    reportWarning ("Failed to parse note alter element " + alterText + ".");
                    return false;
                }
                next = nextSiblingElement (next);
            }
            // Step B, alter -1 and octave 4 make the text "Bf4". The step is put in upper case,
            // while the alteration letters stay in lower case.
            const juce::String text = getElementText (step).trim().toUpperCase() + letters + getElementText (next).trim();
            const PitchWord pitch = (step != nullptr && next != nullptr) ? PitchWord::parse (text.toStdString())
                                                                         : PitchWord();
            // A pitch element has to name a real pitch, so text that parses as a rest is refused
            // like text that does not parse.
            if (pitch.isEmpty() || pitch.isRest())
            {
                reportWarning ("Unrecognized note name " + text + ".");
                return false;
            }
            fields.pitch = pitch;
            hasPitchOrRest = true;
        }
        else if (is (child, "duration"))
        {
            const juce::String text = getElementText (child);
            fields.rhythm.sourceDuration = readInteger (text);
            if (fields.rhythm.sourceDuration < 1)
            {
                reportWarning ("Unrecognized note duration element " + text + ".");
                return false;
            }
        }
        else if (is (child, "type"))
        {
            fields.rhythm.type = getElementText (child);
            // An unknown type is an error and not a warning, so it makes the whole import fail.
            if (noteTypeFromName (fields.rhythm.type).isEmpty())
            {
                reportError ("Unrecognized note type element " + fields.rhythm.type + ".");
                return false;
            }
        }
        else if (is (child, "dot"))
        {
            fields.rhythm.dots += 1;
        }
        else if (is (child, "beam"))
        {
            const juce::String numberText = getElementAttribute (child, "number");
            const std::int32_t number = readInteger (numberText);
            // An absent or unreadable number reads as 0 and is refused too.
            if (number < 1 || number > 6)
            {
                reportWarning ("Unrecognized beam number " + numberText + ".");
                return false;
            }
            const juce::String styleText = getElementText (child);
            const BeamCode style = beamStyle (styleText);
            if (style == 0)
            {
                reportWarning ("Failed to parse beam style " + styleText + ".");
                return false;
            }
            // Beam number 1 stands for the eighth-note level, and each higher number is one level
            // further: number 3 gives Beam::eighth + 2.
            fields.beams.push_back (Beam::make (Beam::eighth + number - 1, style));
        }
        else if (is (child, "notations"))
        {
            if (! readNotations (child, fields.marks, fields.ties, fields.rhythm))
                return false;
        }
        else if (is (child, "voice"))
        {
            fields.voice = readInteger (getElementText (child));
        }
        else if (is (child, "staff"))
        {
            fields.staff = readInteger (getElementText (child));
        }
        else if (is (child, "time-modification"))
        {
            // Absent elements leave the defaults in place, so a partial time-modification changes
            // just what it names.
            if (const DOMElement* actual = findChildElement (child, "actual-notes"))
                fields.rhythm.actualNotes = readInteger (getElementText (actual));
            if (const DOMElement* normal = findChildElement (child, "normal-notes"))
                fields.rhythm.normalNotes = readInteger (getElementText (normal));
            if (const DOMElement* normalType = findChildElement (child, "normal-type"))
            {
                fields.rhythm.normalType = getElementText (normalType);
                if (findChildElement (child, "normal-dot") != nullptr)
                {
                    reportError ("Found normal-dot element. Veltrana will not import scores tuplets with dotted types.");
                    return false;
                }
            }
        }
    }

    if (! hasPitchOrRest)
    {
        reportWarning ("Note element without a pitch or rest element.");
        return false;
    }
    fields.hasPitch = ! fields.pitch.isRest();
    // Worked out after the loop, when the type, dots and tuplet ratio are known in whatever order
    // they came. Whole and measure rests then take the length the file gives instead: duration 6
    // with 2 divisions to the quarter is 6/8, which fills a 3/4 measure.
    fields.duration = fields.rhythm.notatedDuration();
    // A whole rest (or one marked as the measure's rest) fills its measure, whatever the
    // meter: its length is the duration it gives.
    if (! fields.hasPitch && fields.rhythm.sourceDuration > 0 && fields.rhythm.divisions > 0
        && (measureRest || fields.rhythm.type.trim().equalsIgnoreCase ("whole")))
        fields.duration = Ratio (fields.rhythm.sourceDuration, 4 * static_cast<std::int64_t> (fields.rhythm.divisions));
    if (fields.duration.isEmpty())
    {
        reportWarning ("Note element without a duration or type element.");
        return false;
    }
    // The note is still returned as usable, since readMeasures needs its duration to move on in
    // time.
    fields.invisible = getElementAttribute (noteElement, "print-object").equalsIgnoreCase ("no");
    return true;
}

// Adds marks and ties to the caller's lists and writes tuplet details into rhythm. One tuplet
// level is accepted; a sign of a second one makes the method fail.
bool MusicXmlDocument::readNotations (const DOMElement* notations, std::vector<MarkCode>& marks,
                                      std::vector<TieCode>& ties, NoteRhythm& rhythm)
{
    int tupletCount = 0;
    for (const DOMElement* child = firstChildElement (notations); child != nullptr; child = nextSiblingElement (child))
    {
        if (is (child, "tied"))
        {
            ties.push_back (getElementAttribute (child, "type") == "start" ? Tie::tieBegin : Tie::tieEnd);
        }
        else if (is (child, "fermata"))
        {
            marks.push_back (fermataMark);
        }
        else if (is (child, "tuplet"))
        {
            tupletCount += 1;
            // A second tuplet element in the same notations means that two tuplets begin or end on
            // this note, so they are nested.
            if (tupletCount > 1)
                break;
            const std::int32_t number = readInteger (getElementAttribute (child, "number"));
            // Nested tuplets may also show by their number alone. The count takes that number, so
            // number 2 is reported as 2 levels.
            if (number > 1)
            {
                tupletCount = number;
                break;
            }
            if (getElementAttribute (child, "type").equalsIgnoreCase ("start"))
                rhythm.tupletStart = true;
            else if (getElementAttribute (child, "type").equalsIgnoreCase ("stop"))
                rhythm.tupletStop = true;
            else if (getElementAttribute (child, "bracket").equalsIgnoreCase ("yes"))
                rhythm.tupletBracket = true;

            // The actual and normal sides have the same children, so one loop reads both, with the
            // paths built from the side's name.
            for (const char* side : { "tuplet-actual", "tuplet-normal" })
            {
                const juce::String prefix = juce::String (side) + "/";
                const bool actual = juce::String (side) == "tuplet-actual";
                // The conditional picks the field itself, not a copy, and the value is assigned to
                // it.
                if (const DOMElement* number = findChildElement (child, prefix + "tuplet-number"))
                    (actual ? rhythm.tupletActualNumber : rhythm.tupletNormalNumber) = readInteger (getElementText (number));
                if (const DOMElement* type = findChildElement (child, prefix + "tuplet-type"))
                    (actual ? rhythm.tupletActualType : rhythm.tupletNormalType) = getElementText (type);
                if (findChildElement (child, prefix + "tuplet-dot") != nullptr)
                {
                    reportError ("Found tuplet-dot element. Veltrana will not import scores tuplets with dotted types.");
                    return false;
                }
            }
        }
    }
    if (tupletCount >= 2)
    {
        reportError ("Found " + juce::String (tupletCount)
                     + " levels of tuplet elements. Veltrana will not import scores that include nested tuplets.");
        return false;
    }
    return true;
}

// False tells the caller to ignore the barline. A middle barline is recorded as an error and so
// fails the import, while the other refusals are warnings and the measure keeps the type it had.
bool MusicXmlDocument::readBarline (const DOMElement* barline, BarlineCode& type, bool& rightSide)
{
    const juce::String location = getElementAttribute (barline, "location");
    if (location == "middle")
    {
        reportError ("Barlines inside measures (middle) are not supported.");
        return false;
    }
    // A barline without a location counts as the right side.
    rightSide = location != "left";
    type = Barline::standard;
    // A later child overrides an earlier one: a light-heavy style followed by a backward repeat
    // ends as Barline::endRepeat.
    for (const DOMElement* child = firstChildElement (barline); child != nullptr; child = nextSiblingElement (child))
    {
        if (is (child, "bar-style"))
        {
            const juce::String text = getElementText (child);
            const juce::String style = text.trim();
            if (style.equalsIgnoreCase ("regular") || style.equalsIgnoreCase ("none"))
                type = Barline::standard;
            else if (style.equalsIgnoreCase ("light-light"))
                type = Barline::interiorDouble;
            else if (style.equalsIgnoreCase ("light-heavy"))
                type = Barline::finalDouble;
            else if (style.equalsIgnoreCase ("heavy-heavy"))
                type = Barline::heavyHeavy;
            else if (style.equalsIgnoreCase ("heavy-light"))
                type = Barline::heavyLight;
            else
            {
                reportWarning ("Failed to parse barstyle " + text + ".");
                return false;
            }
        }
        else if (is (child, "ending"))
        {
            reportWarning ("Failed to parse barline ending " + getElementText (child) + ".");
            return false;
        }
        else if (is (child, "repeat"))
        {
            const juce::String direction = getElementAttribute (child, "direction");
            if (direction == "forward")
                type = Barline::beginRepeat;
            else if (direction == "backward")
                type = Barline::endRepeat;
            else
            {
                reportWarning ("Failed to parse barline repeat " + getElementText (child) + ".");
                return false;
            }
        }
    }
    return true;
}

// Gives the length in whole notes. False means that an error was reported, and length is then
// unchanged.
bool MusicXmlDocument::readBackupOrForward (const DOMElement* element, std::int32_t divisions, Ratio& length)
{
    const DOMElement* duration = findChildElement (element, "duration");
    if (duration == nullptr)
    {
        reportError ("Missing a duration element inside a backup or forward element. This should not happen!");
        return false;
    }
    const juce::String text = getElementText (duration);
    const std::int32_t value = readInteger (text);
    // Also catches unreadable text, which reads as 0. A negative length would turn a backup into a
    // forward.
    if (value < 1)
    {
        reportError ("Invalid duration inside a backup or forward element " + text + ".");
        return false;
    }
    // Divisions count parts of a quarter note, hence the factor 1/4: a value of 6 with 4 divisions
    // is 6/4 of a quarter, or 3/8.
    length = Ratio (value, divisions) * Ratio (1, 4);
    return true;
}

bool MusicXmlDocument::readDirection (const DOMElement* direction, int& tempo, juce::String& words)
{
    // Stays 0 if the direction has no sound element, and the caller then adds no tempo.
    tempo = 0;
    juce::StringArray texts;
    for (const DOMElement* child = firstChildElement (direction); child != nullptr; child = nextSiblingElement (child))
    {
        if (is (child, "direction-type"))
        {
            // Words may be spread over several elements, and they are collected in document order:
            // "Allegro" and "vivace" become "Allegro vivace".
            for (const DOMElement* part = firstChildElement (child); part != nullptr; part = nextSiblingElement (part))
                if (is (part, "words"))
                    texts.add (getElementText (part));
        }
        else if (is (child, "sound"))
        {
            tempo = readInteger (getElementAttribute (child, "tempo"));
        }
    }
    words = texts.joinIntoString (" ");
    return true;
}

//==============================================================================
void MusicXmlDocument::insertItem (MusicXmlMeasureItems& measure, ScoreData* item, bool afterBackup, Ratio position)
{
    // Passes the item on to the measure. Appending is enough until the first backup, because the
    // reading point has just moved forward and the end of the list is the right place. The
    // negative beat is reported and the note still goes in.
    if (const NoteData* note = asNote (item); note != nullptr && note->beat < Ratio (0))
        reportWarning (juce::String ("Warning: ") + (afterBackup ? "inserted " : "added ")
                       + " backup data with negative beat " + note->toString());

    // A note goes after the notes that begin with it (later voices after earlier ones); any
    // other item (a clef, key, meter or tempo for a later staff) goes before them, so that it
    // stands at its moment in every voice and not after the first voice's note.
    if (afterBackup)
        measure.insertAt (item, position);
    else
        measure.append (item);
}

bool MusicXmlDocument::insertOpeningClef (MusicXmlMeasureItems& measure, ScoreData* clef)
{
    // False leaves the clef with the caller, who then inserts it at its position as a change of
    // clef.
    if (std::find (stavesWithClef.begin(), stavesWithClef.end(), clef->staff) != stavesWithClef.end())
        return false;
    stavesWithClef.push_back (clef->staff);
    // The first clef of a staff opens it, wherever the first measure gives it (after the
    // first notes of another staff, or of its own): it joins the clefs that open the part,
    // before the key and meter, so that every system of the staff begins with it and the
    // key signature is written under it.
    measure.insertAfterLeadingClefs (clef);
    return true;
}

void MusicXmlDocument::insertChordTone (MusicXmlMeasureItems& measure, NoteData* chordTone)
{
    // A tone on another staff keeps that staff here; placeSplitChords puts the whole chord
    // on one staff when the measure is read.
    if (measure.insertChordTone (chordTone))
        return;
    reportWarning ("Can't find starting note for chord tone "
                   + juce::String (chordTone->pitch().toString (TextStyles::letters)) + "(voice "
                   + juce::String (chordTone->voice) + " note " + chordTone->toString() + ")");
    // The measure took nothing, so the tone is still owned here and has to be freed.
    delete chordTone;
}
// Puts chords with tones on two staves onto one staff, judged by where the voice's other notes of
// this measure lie. Runs on one measure, before its barline is added, and leaves undecided chords
// to placeEvenlySplitChords.
void MusicXmlDocument::placeSplitChords (ScoreDataList& items, int measureStart)
{
    measureStart = std::clamp (measureStart, 0, items.size());
    // How many of each voice's pitched notes (every chord tone counted) each staff holds.
    std::map<std::int32_t, std::map<std::int32_t, int>> counts;
    // Rests are left out, as they say nothing about where the voice is written. The counts are
    // taken before any tone moves, so all chords of a voice in the measure are judged alike.
    for (int i = measureStart; i < items.size(); ++i)
        if (const NoteData* note = asNote (items[i]); note != nullptr && ! note->pitch().isRest())
            ++counts[note->voice][note->staff];

    // The staff holding more of a voice's notes than any other, or 0 when two hold as many.
    const auto mostHeld = [] (const std::map<std::int32_t, int>& staves)
    {
        // Staff 0 can mean undecided because the score's staves are numbered from 1. Counts of 3
        // and 5 give the second staff, and 4 and 4 give 0.
        std::int32_t staff = 0;
        int most = 0;
        bool even = false;
        // A larger count clears an earlier tie: with 2, 2 and 3 notes on staves 1, 2 and 3, the
        // result is staff 3.
        for (const auto& [candidate, count] : staves)
        {
            if (count > most)
                staff = candidate, most = count, even = false;
            else if (count == most)
                even = true;
        }
        return even ? 0 : staff;
    };

    std::set<std::int32_t> evenVoices;
    for (int i = measureStart; i < items.size(); ++i)
    {
        auto* first = dynamic_cast<NoteData*> (items[i]);
        if (first == nullptr || first->chord)
            continue;
        int end = i + 1;
        bool split = false;
        // The tones of a chord follow its first note directly in the list, so the first item that
        // is no tone of this voice ends it.
        for (; end < items.size(); ++end)
        {
            const NoteData* tone = asNote (items[end]);
            if (tone == nullptr || ! tone->chord || tone->voice != first->voice)
                break;
            split = split || tone->staff != first->staff;
        }
        if (split)
        {
            // One warning per part is enough; readMeasures clears the flag when a part begins.
            if (! crossStaffChordReported)
                reportWarning ("A chord has tones on two staves (the first at beat " + juce::String (first->beat.toString())
                               + "); each such chord is written on the staff of its voice, every tone at its own pitch.");
            crossStaffChordReported = true;
            // A chord is one stem on one staff: its voice's own staff, the one that holds
            // most of the voice's notes in the measure. When no staff holds most, the part
            // decides when it has been read (placeEvenlySplitChords).
            std::vector<NoteData*> tones;
            for (int k = i; k < end; ++k)
                tones.push_back (static_cast<NoteData*> (items[k]));
            // Moves the whole chord, including its first note, to the staff that holds most.
            // Pitches are not touched.
            if (const std::int32_t staff = mostHeld (counts[first->voice]); staff != 0)
                for (NoteData* tone : tones)
                    tone->staff = staff;
            else
            {
                evenVoices.insert (first->voice);
                // Keeps pointers to notes that stay in the part's items, so they can still be
                // moved after the last measure.
                evenlySplitChords.push_back (std::move (tones));
            }
        }
        // Continues after the chord, since the loop's own step leads from end - 1 to end.
        i = end - 1;
    }
    // The voice's notes in this measure count towards its staff in the part unless they
    // were split evenly here.
    for (const auto& [voice, staves] : counts)
        if (evenVoices.count (voice) == 0)
            for (const auto& [staff, count] : staves)
                partStaffCounts[voice][staff] += count;
}

// Settles the chords that their own measure left undecided, using the counts gathered over the
// part. Must run while the notes are still in the part's items, as it writes through stored
// pointers.
void MusicXmlDocument::placeEvenlySplitChords()
{
    for (const std::vector<NoteData*>& tones : evenlySplitChords)
    {
        const NoteData* first = tones.front();
        // The staff that holds most of the voice's notes in its other measures; the first
        // tone's when none does.
        std::int32_t staff = first->staff;
        // A voice split evenly in each of its measures has no entry here, and its chords stay on
        // the staff of their first tone.
        if (const auto found = partStaffCounts.find (first->voice); found != partStaffCounts.end())
        {
            int most = 0;
            bool even = false;
            std::int32_t best = 0;
            // The same rule as in a single measure: with 20 notes on staff 1 and 6 on staff 2 the
            // chord goes to staff 1, and with a tie for the most it keeps the first tone's staff.
            for (const auto& [candidate, count] : found->second)
            {
                if (count > most)
                    best = candidate, most = count, even = false;
                else if (count == most)
                    even = true;
            }
            if (best != 0 && ! even)
                staff = best;
        }
        for (NoteData* tone : tones)
            tone->staff = staff;
    }
    // The pointers and counts belong to this part alone and must not reach the next one.
    evenlySplitChords.clear();
    partStaffCounts.clear();
}
} // namespace menc
