/*
 * Implements the score items' copying and text forms, the item lists' ownership handling, and the
 * lookups that parts and scores offer. A deep copy runs from ScoreDataList::copyFrom through
 * isCopyable to each item's clone, and reaches the target list by move assignment. Whether a list
 * deletes its items hangs on one flag, which moves with the items. In a part, voice numbers and
 * voices are matched by index, but the numbers exist from construction while the voices may still
 * be absent, so voice lookups can answer null.
 */
#include "music/ScoreData.h"

#include "music/archive/TwoWayArchive.h"

#include <algorithm>
#include <iostream>
#include <typeinfo>
#include <utility>

namespace menc
{
namespace
{
// Zero and negative counts both pass for absent, so the result is at least 1 and can serve as a
// divisor. With no bracket number and a time modification of 3, (0, 3) gives 3/1; (0, 0) gives the
// neutral 1/1.
Ratio positiveOrOne (std::int32_t first, std::int32_t second) noexcept
{
    if (first > 0)
        return Ratio (first);
    if (second > 0)
        return Ratio (second);
    return Ratio (1);
}

juce::String ratioText (Ratio r)
{
    return juce::String (r.toString());
}

// "[a,b,c]" of the names of the codes.
template <typename Code, typename Namer>
juce::String joinedNames (const std::vector<Code>& codes, Namer name)
{
    // Joining through an array puts commas between names only. No codes would give "[]", which
    // NoteData::toString avoids by testing for empty first.
    juce::StringArray names;
    for (auto code : codes)
        names.add (juce::String (name (code)));
    return "[" + names.joinIntoString (",") + "]";
}
} // namespace

//==============================================================================
Ratio NoteRhythm::tupletActual() const noexcept
{
    return positiveOrOne (tupletActualNumber, actualNotes);
}

Ratio NoteRhythm::tupletNormal() const noexcept
{
    return positiveOrOne (tupletNormalNumber, normalNotes);
}

//==============================================================================
juce::String ScoreData::partAndStaffText() const
{
    return " part: " + juce::String (part) + " staff: " + juce::String (staff);
}

juce::String ScoreData::codedText (const char* label, const std::string& name) const
{
    return "<" + juce::String (label) + " type: " + juce::String (name) + partAndStaffText() + ">";
}

// The copy constructor copies the node pointer as it stands, so a cloned note refers to the same
// graph node as its source.
std::unique_ptr<ScoreData> NoteData::clone() const    { return std::make_unique<NoteData> (*this); }
std::unique_ptr<ScoreData> TempoData::clone() const   { return std::make_unique<TempoData> (*this); }

bool NoteData::hasTieEnd() const noexcept
{
    return std::find (ties.begin(), ties.end(), Tie::tieEnd) != ties.end();
}

juce::String NoteData::toString() const
{
    juce::String text = "<Note beat: " + ratioText (beat) + " dur: " + ratioText (noteDuration);
    text << (chord ? " chord: " : " note: ") << juce::String (notePitch.toString (TextStyles::letters));
    if (! marks.empty())
        text << " marks: " << joinedNames (marks, [] (int c) { return markName (c); });
    if (! beamCodes.empty())
        text << " beams: " << joinedNames (beamCodes, [] (int c) { return beamCodeName (c); });
    // The ties vector holds slur ends as well as tie ends, and both are printed under this one
    // label.
    if (! ties.empty())
        text << " slurs: " << joinedNames (ties, [] (int c) { return tieName (c); });
    return text + partAndStaffText() + " voice: " + juce::String (voice) + ">";
}

juce::String ClefData::toString() const
{
    return codedText ("Clef", clefName (type));
}

juce::String KeyData::toString() const
{
    return codedText ("Key", keyName (type, TextStyles::words));
}

juce::String MeterData::toString() const
{
    return codedText ("Meter", MeterKind::getName (type, TextStyles::letters));
}

juce::String BarlineData::toString() const
{
    return codedText ("Barline", barlineName (type));
}

juce::String TempoData::toString() const
{
    return "<Tempo type: " + juce::String (tempo) + " marking: '" + marking + "'" + partAndStaffText() + ">";
}

//==============================================================================
ScoreDataList::ScoreDataList (ScoreDataList&& other) noexcept
    : items (std::move (other.items)), owning (other.owning)
{
    // Empties the vector without deleting anything, since the items now belong here. Entries left
    // in both lists would be deleted twice when the lists own them.
    other.items.clear();
}

ScoreDataList& ScoreDataList::operator= (ScoreDataList&& other) noexcept
{
    if (this != &other)
    {
        // Must run before the flag is overwritten: the old flag decides whether the old items are
        // deleted. The self-assignment test above keeps a list from deleting its own items here.
        clear();
        items = std::move (other.items);
        owning = other.owning;
        other.items.clear();
    }
    return *this;
}

ScoreData* ScoreDataList::at (int i) const noexcept
{
    return (i >= 0 && i < size()) ? items[static_cast<std::size_t> (i)] : nullptr;
}

int ScoreDataList::indexOf (const ScoreData* item) const noexcept
{
    // Searching for null finds the first null entry, if there is one.
    const auto found = std::find (items.begin(), items.end(), item);
    return found == items.end() ? -1 : static_cast<int> (found - items.begin());
}

void ScoreDataList::insert (int index, ScoreData* item)
{
    // Out-of-range positions move to the nearest end: in a list of 4, index 9 appends and index -3
    // inserts at the front.
    index = std::clamp (index, 0, size());
    items.insert (items.begin() + index, item);
}

ScoreData* ScoreDataList::set (int i, ScoreData* item) noexcept
{
    // Here the item is not stored and stays with the caller. Null can also mean that the replaced
    // entry was null.
    if (i < 0 || i >= size())
        return nullptr;
    return std::exchange (items[static_cast<std::size_t> (i)], item);
}

ScoreData* ScoreDataList::removeAt (int i)
{
    if (i < 0 || i >= size())
        return nullptr;
    // Nothing is deleted, even in an owning list, so the caller takes over that duty. Later
    // entries move down by one index.
    ScoreData* item = items[static_cast<std::size_t> (i)];
    items.erase (items.begin() + i);
    return item;
}

void ScoreDataList::clear()
{
    // Null entries need no test, because deleting null does nothing.
    if (owning)
        for (auto* item : items)
            delete item;
    items.clear();
}

bool ScoreDataList::isCopyable (const ScoreData& item) noexcept
{
    // Compares the exact dynamic class, so a class derived from NoteData is refused here although
    // itemAs accepts it. An inherited clone would keep only the base portion of such an item.
    const auto& type = typeid (item);
    return type == typeid (NoteData) || type == typeid (ClefData) || type == typeid (MeterData)
           || type == typeid (KeyData) || type == typeid (BarlineData) || type == typeid (TempoData);
}

void ScoreDataList::copyFrom (const ScoreDataList& source)
{
    // The copies are made before this list lets go of its entries: the source may be this
    // list itself or refer to items that this list owns.
    ScoreDataList copies (true);
    // With the room reserved, no push_back below has to allocate, so a pointer just released from
    // its unique_ptr cannot be lost to a failed allocation.
    copies.items.reserve (source.items.size());
    for (const ScoreData* item : source.items)
    {
        if (item == nullptr)
        {
            // Keeping a slot for null lets index i mean the same entry in source and copy.
            copies.items.push_back (nullptr);
            continue;
        }
        // Only the known item classes are copied; anything else becomes null.
        if (isCopyable (*item))
        {
            copies.items.push_back (item->clone().release());
        }
        else
        {
            std::cout << "Error: ScoreData variant not recognized during copy" << std::endl;
            copies.items.push_back (nullptr);
        }
    }
    *this = std::move (copies);
}

//==============================================================================
int VoiceData::measureOf (const ScoreData* item) const noexcept
{
    int measure = 1;
    for (const ScoreData* entry : items)
    {
        // Tested before counting, so a barline belongs to the measure it closes: note, barline,
        // note answer 1, 1, 2.
        if (entry == item)
            return measure;
        if (dynamic_cast<const BarlineData*> (entry) != nullptr)
            ++measure;
    }
    return 0;
}

//==============================================================================
PartData::PartData (std::int32_t partNumber, const juce::String& partName, std::int16_t instrumentCode,
                    std::vector<std::int32_t> staves, std::vector<std::int32_t> voiceList)
    : number (partNumber), name (partName), instrument (instrumentCode),
      staffNumbers (std::move (staves)), voiceNumbers (std::move (voiceList))
{
    // Sorts the members, as the parameters have been moved from. Voices must later be made in this
    // sorted order: a list of 3, 1, 2 puts voice 1 at index 0.
    std::sort (staffNumbers.begin(), staffNumbers.end());
    std::sort (voiceNumbers.begin(), voiceNumbers.end());
}

std::int32_t PartData::staffNumber (int i) const noexcept
{
    return (i >= 0 && i < staffCount()) ? staffNumbers[static_cast<std::size_t> (i)] : 0;
}

std::int32_t PartData::voiceNumber (int i) const noexcept
{
    return (i >= 0 && i < voiceCount()) ? voiceNumbers[static_cast<std::size_t> (i)] : 0;
}

VoiceData* PartData::voiceAt (int i) const noexcept
{
    // Checks the voices themselves rather than voiceCount(), which already counts numbers whose
    // voices have not been made.
    return (i >= 0 && i < static_cast<int> (voices.size())) ? voices[static_cast<std::size_t> (i)].get() : nullptr;
}

//==============================================================================
void ScoreInfo::serialize (TwoWayArchive& archive)
{
    // The strings are the archive's keys and can differ from the field names: partNames is bound
    // as "parts".
    archive.bind ("title", title);
    archive.bind ("number", number);
    archive.bind ("composer", composer);
    archive.bind ("copyright", rights);
    archive.bind ("key", key);
    archive.bind ("meter", meter);
    archive.bind ("tempo", tempo);
    archive.bind ("parts", partNames);
    archive.bind ("instruments", instruments);
    archive.bind ("analyses", analyses);
    archive.bind ("stemDirectionByVoiceIndex", stemDirectionByVoiceIndex);
}

//==============================================================================
Score::Score (std::vector<std::unique_ptr<PartData>> partList, const ScoreInfo& scoreInfo)
    : info (scoreInfo)
{
    for (auto& part : partList)
        addPart (std::move (part));
}

void Score::addPart (std::unique_ptr<PartData> part)
{
    // The loops below use each part without a null test, so code that changes the public parts
    // vector directly must keep nulls out too.
    if (part != nullptr)
        parts.push_back (std::move (part));
}

int Score::staffCount() const noexcept
{
    int count = 0;
    for (const auto& part : parts)
        count += part->staffCount();
    return count;
}

std::vector<std::int32_t> Score::voiceNumbers() const
{
    std::vector<std::int32_t> numbers;
    // Numbers ascend within a part as constructed, but the joined list is not sorted again.
    for (const auto& part : parts)
        numbers.insert (numbers.end(), part->voiceNumbers.begin(), part->voiceNumbers.end());
    return numbers;
}

std::vector<VoiceData*> Score::voices() const
{
    // Running to voiceCount() keeps this list level with voiceNumbers(), index by index. Two parts
    // with 2 and 1 voice numbers but no voices yet give three nulls, so callers must test each
    // entry.
    std::vector<VoiceData*> list;
    for (const auto& part : parts)
        for (int i = 0; i < part->voiceCount(); ++i)
            list.push_back (part->voiceAt (i));
    return list;
}
} // namespace menc
