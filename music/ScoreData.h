#pragma once

#include "music/MusicCode.h"
#include "music/ScoreVocabulary.h"
#include "music/TheoryVocabulary.h"
#include "primitives/OpenContext.h"
#include "primitives/Ratio.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

class TwoWayArchive;

namespace graph
{
class Node;
}

// Score data: the flat, timed description of a score (notes, rests, clefs, keys, meters,
// barlines and tempi of every voice of every part) from which a music graph is built. Times
// are Ratio values in whole notes; part, staff and voice numbers are score-wide, counted
// from 1, 0 meaning unset.
namespace menc
{
//==============================================================================
// The written rhythm of a note as read from its source file.
struct NoteRhythm
{
    std::int32_t divisions = 0;      // time units per quarter note of the source
    std::int32_t sourceDuration = 0; // the note's duration in those units
    std::int32_t dots = 0;
    juce::String type;               // "quarter", "eighth", ...
    std::int32_t actualNotes = 0;    // time modification
    std::int32_t normalNotes = 0;
    juce::String normalType;
    std::int32_t tupletActualNumber = 0; // tuplet bracket
    juce::String tupletActualType;
    std::int32_t tupletNormalNumber = 0;
    juce::String tupletNormalType;
    bool tupletStart = false;
    bool tupletStop = false;
    bool tupletBracket = false;

    // The tuplet's actual count: the bracket number, else the time modification's actual
    // notes, else 1 (as n/1). tupletNormal likewise with the normal numbers.
    Ratio tupletActual() const noexcept;
    Ratio tupletNormal() const noexcept;

    // The length the notation asks for, in whole notes: the type's value (or, without a
    // type, the duration in divisions rounded to a fraction of denominator up to 31), made
    // longer by the dots and shortened by the tuplet's actual over normal units. Empty when
    // the record gives no length (no type and no divisions).
    Ratio notatedDuration() const noexcept;
};

// The value of a note type name in whole notes ("quarter" 1/4, "breve" 2, "256th" 1/256),
// compared without regard to case; empty for any other text.
Ratio noteTypeFromName (const juce::String& name);

// The fraction with a denominator from 1 to maxDenominator nearest to r taken as a float
// (0 for the empty value); among equally near candidates the smallest denominator wins.
Ratio bestFraction (Ratio r, int maxDenominator = 31);

//==============================================================================
// The six item classes as a code each item carries, so that the builders tell them apart
// without asking the class hierarchy. A class derived from one of them carries its code,
// any other class `other`: itemAs below answers as a dynamic_cast would.
enum class ItemClass : std::uint8_t
{
    other,
    note,
    clef,
    key,
    meter,
    barline,
    tempo
};

// Base of every score-data item. Items are made on the heap by their producers.
class ScoreData
{
public:
    virtual ~ScoreData() = default;

    ItemClass itemClass() const noexcept { return itemClassCode; }

    // A heap copy with the item's exact class.
    virtual std::unique_ptr<ScoreData> clone() const = 0;
    // One-line text form, e.g. "<Clef type: treble-clef part: 1 staff: 1>".
    virtual juce::String toString() const = 0;
    // The time the item occupies: 0/1 except for notes.
    virtual Ratio duration() const { return Ratio (0); }

    std::int32_t part = 0;
    std::int32_t staff = 0; // the graph builder ignores items with staff 0

protected:
    ScoreData() = default;
    ScoreData (std::int32_t partNumber, std::int32_t staffNumber) noexcept
        : part (partNumber), staff (staffNumber) {}
    ScoreData (ItemClass code, std::int32_t partNumber, std::int32_t staffNumber) noexcept
        : part (partNumber), staff (staffNumber), itemClassCode (code) {}
    ScoreData (const ScoreData&) = default;
    ScoreData& operator= (const ScoreData&) = default;

    // " part: P staff: S", the tail of every text form.
    juce::String partAndStaffText() const;
    // "<Label type: name part: P staff: S>", the text form of the coded items.
    juce::String codedText (const char* label, const std::string& name) const;

private:
    ItemClass itemClassCode = ItemClass::other;
};

// One note or rest (a rest has the rest flag of its pitch set). The duration, pitch and
// beams are reached through accessors, since duration() is also the item's virtual length.
class NoteData : public ScoreData
{
public:
    static constexpr ItemClass itemClassTag = ItemClass::note;
    NoteData() : ScoreData (itemClassTag, 0, 0) {}
    NoteData (const NoteData&) = default;
    NoteData& operator= (const NoteData&) = default;

    std::unique_ptr<ScoreData> clone() const override;
    juce::String toString() const override;
    Ratio duration() const override { return noteDuration; }
    void setDuration (Ratio d) noexcept { noteDuration = d; }

    PitchWord pitch() const noexcept { return notePitch; }
    void setPitch (PitchWord p) noexcept { notePitch = p; }

    // One code per beam level.
    const std::vector<BeamCode>& beams() const noexcept { return beamCodes; }
    std::vector<BeamCode>& beams() noexcept { return beamCodes; }

    int markCount() const noexcept { return static_cast<int> (marks.size()); }
    // The mark at i, or 0 (no mark) when i is outside the marks.
    MarkCode markAt (int i) const noexcept
    {
        return (i >= 0 && i < markCount()) ? marks[static_cast<std::size_t> (i)] : MarkCode (0);
    }
    // True when the ties hold a tie end.
    bool hasTieEnd() const noexcept;

    Ratio beat { 0 };              // onset
    std::vector<MarkCode> marks;   // dynamics, hairpins, articulations, ornaments, pedal
    std::vector<TieCode> ties;     // tie and slur ends
    bool chord = false;            // a further note of the previous note's chord
    std::int32_t voice = 0;
    NoteRhythm rhythm;
    graph::Node* node = nullptr;   // the graph node this note was read from; not owned

private:
    Ratio noteDuration { 0 };      // 0 for a note that takes no time
    PitchWord notePitch { PitchClass (-1), 4 };
    std::vector<BeamCode> beamCodes;
};

// An item that carries one 16-bit code in its type field.
template <class Item, class Code>
class CodedScoreData : public ScoreData
{
public:
    CodedScoreData (Code code, std::int32_t partNumber, std::int32_t staffNumber) noexcept
        : ScoreData (Item::itemClassTag, partNumber, staffNumber), type (code) {}

    std::unique_ptr<ScoreData> clone() const override
    {
        return std::make_unique<Item> (static_cast<const Item&> (*this));
    }

    Code type;
};

class ClefData : public CodedScoreData<ClefData, ClefCode>
{
public:
    static constexpr ItemClass itemClassTag = ItemClass::clef;
    using CodedScoreData::CodedScoreData;
    juce::String toString() const override;
};

class KeyData : public CodedScoreData<KeyData, KeyCodeValue>
{
public:
    static constexpr ItemClass itemClassTag = ItemClass::key;
    using CodedScoreData::CodedScoreData;
    juce::String toString() const override;
};

// The type is a meter kind, 1 to 26.
class MeterData : public CodedScoreData<MeterData, MeterKindCode>
{
public:
    static constexpr ItemClass itemClassTag = ItemClass::meter;
    using CodedScoreData::CodedScoreData;
    juce::String toString() const override;
};

class BarlineData : public CodedScoreData<BarlineData, BarlineCode>
{
public:
    static constexpr ItemClass itemClassTag = ItemClass::barline;
    using CodedScoreData::CodedScoreData;
    juce::String toString() const override;
};

class TempoData : public ScoreData
{
public:
    static constexpr ItemClass itemClassTag = ItemClass::tempo;
    TempoData (double tempoValue, const juce::String& markingText, std::int32_t partNumber,
               std::int32_t staffNumber)
        : ScoreData (itemClassTag, partNumber, staffNumber), tempo (tempoValue), marking (markingText) {}
    std::unique_ptr<ScoreData> clone() const override;
    juce::String toString() const override;

    double tempo;         // the tempo value read by the producer
    juce::String marking; // the tempo text
};

// item as a T (one of the six item classes), or null: what dynamic_cast answers, from the
// item's class code.
template <class T>
const T* itemAs (const ScoreData* item) noexcept
{
    return item != nullptr && item->itemClass() == T::itemClassTag ? static_cast<const T*> (item) : nullptr;
}

//==============================================================================
// An ordered list of item pointers; entries may be null. A list either borrows its items
// (the default: they belong to a voice or to some other list) or owns them; copyFrom makes
// it an owning list of copies. An owning list deletes its items when cleared or destroyed;
// take an item out with set (i, nullptr) or removeAt before handing it to another owner.
class ScoreDataList
{
public:
    ScoreDataList() = default;
    explicit ScoreDataList (bool ownsItems) noexcept : owning (ownsItems) {}
    ~ScoreDataList() { clear(); }

    ScoreDataList (ScoreDataList&& other) noexcept;
    ScoreDataList& operator= (ScoreDataList&& other) noexcept;
    ScoreDataList (const ScoreDataList&) = delete;
    ScoreDataList& operator= (const ScoreDataList&) = delete;

    bool ownsItems() const noexcept { return owning; }
    int size() const noexcept       { return static_cast<int> (items.size()); }
    bool isEmpty() const noexcept   { return items.empty(); }

    // The item at i, or null when i is out of range.
    ScoreData* at (int i) const noexcept;
    ScoreData* operator[] (int i) const noexcept { return at (i); }
    // Index of the item (by address), or -1.
    int indexOf (const ScoreData* item) const noexcept;

    void add (ScoreData* item) { items.push_back (item); }
    void insert (int index, ScoreData* item);
    // Replaces the entry at i and answers the previous one, which the list no longer holds.
    ScoreData* set (int i, ScoreData* item) noexcept;
    // Takes the entry at i out of the list and answers it; null when i is out of range.
    ScoreData* removeAt (int i);

    // Empties the list, deleting the items when the list owns them.
    void clear();
    // Makes this list an owning deep copy of the source; null entries stay null.
    void copyFrom (const ScoreDataList& source);
    // Whether copyFrom copies an item of this class (the six item classes exactly).
    static bool isCopyable (const ScoreData& item) noexcept;

    using iterator = std::vector<ScoreData*>::iterator;
    using const_iterator = std::vector<ScoreData*>::const_iterator;
    iterator begin() noexcept             { return items.begin(); }
    iterator end() noexcept               { return items.end(); }
    const_iterator begin() const noexcept { return items.begin(); }
    const_iterator end() const noexcept   { return items.end(); }

private:
    std::vector<ScoreData*> items;
    bool owning = false;
};

//==============================================================================
// One voice of a part: its items in time order, with clefs, keys, meters, barlines and
// tempi interleaved where they occur. The voice owns its items.
class VoiceData
{
public:
    explicit VoiceData (std::int32_t number) noexcept : voiceNumber (number) {}

    int itemCount() const noexcept          { return items.size(); }
    ScoreData* itemAt (int i) const noexcept { return items.at (i); }
    // Appends an item; the voice takes it over.
    void add (std::unique_ptr<ScoreData> item) { items.add (item.release()); }

    // 1 plus the number of barlines before the item, or 0 when the item is not in the voice.
    int measureOf (const ScoreData* item) const noexcept;

    // True when the voice holds a note that is a further tone of a chord.
    bool hasChordTones() const noexcept;

    // The first clef, key and meter among the voice's leading clefs, keys and meters (the
    // search stops at the first other item); true only when all three were found.
    struct InitialAttributes
    {
        const ClefData* clef = nullptr;
        const KeyData* key = nullptr;
        const MeterData* meter = nullptr;
    };
    bool findInitialClefKeyMeter (InitialAttributes& found) const noexcept;

    std::int32_t voiceNumber;
    ScoreDataList items { true };
};

// One part: its score-wide staff and voice numbers (ascending) and one voice per voice
// number, in the same order, made by the part's producer.
class PartData
{
public:
    PartData (std::int32_t partNumber, const juce::String& partName, std::int16_t instrumentCode,
              std::vector<std::int32_t> staves, std::vector<std::int32_t> voiceList);

    int staffCount() const noexcept { return static_cast<int> (staffNumbers.size()); }
    std::int32_t staffNumber (int i) const noexcept;
    int voiceCount() const noexcept { return static_cast<int> (voiceNumbers.size()); }
    std::int32_t voiceNumber (int i) const noexcept;
    // The voice at i, or null when the part has no voice there (yet).
    VoiceData* voiceAt (int i) const noexcept;

    // Distributes a flat item list of the part (ordered by measure, each measure closed by
    // a barline, notes inside a measure ordered by onset, onsets inside the measure) into
    // one voice per voice number: a note goes to its own voice, every other item to every
    // voice (the first voice takes the item, the others copies with staff 0), and a voice
    // that has not sounded up to a non-note item, or that entered a measure late, is
    // filled with rests so that the voices stay aligned item by item. The items pass from
    // the list to the voices (their entries in the list become null).
    //
    // Call once, on a part without voices. False, with the list and the part unchanged,
    // when the part already has voices or a note names a voice the part does not have.
    bool createVoices (ScoreDataList& items);
    // The same for a part read from a file: every copy and every rest the voices receive
    // beyond the list's own items is an object made (a part of 64 voices makes 63 copies of
    // each clef, key, meter, tempo and barline), all of them charged to the file's open
    // context before any is made. False, with the list and the part unchanged, when the
    // context refuses them (the context then says why).
    bool createVoices (ScoreDataList& items, prim::OpenContext& open);

    // How many objects createVoices would make for items beyond the items themselves: the
    // copies of the non-note items and the rests. Reads the list only, so that a reader of
    // several parts can charge all of them before making any.
    std::uint64_t objectsToMake (const ScoreDataList& items) const;

    // True when any voice holds a chord tone.
    bool hasChordTones() const noexcept;

    std::int32_t number;      // position of the part in the score, from 1
    juce::String name;
    std::int16_t instrument;  // instrument code
    std::vector<std::int32_t> staffNumbers;
    std::vector<std::int32_t> voiceNumbers;
    std::vector<std::unique_ptr<VoiceData>> voices;

private:
    bool distributeIntoVoices (ScoreDataList& items, prim::OpenContext* open);
};

//==============================================================================
// Information about a score, archived with its music graph.
class ScoreInfo
{
public:
    // Binds every field by key; one operation for loading and saving.
    void serialize (TwoWayArchive& archive);

    juce::String title;
    juce::String number;    // work or movement number
    juce::String composer;
    juce::String rights;    // stored under "copyright"
    KeyCodeValue key = 0;
    MeterKindCode meter = 0;
    std::int32_t tempo = 0;
    juce::StringArray partNames;                // in part order
    std::vector<std::int32_t> instruments;      // instrument code per part
    std::vector<std::int32_t> analyses;         // analysis types named by the source
    std::vector<std::int32_t> stemDirectionByVoiceIndex;
};

// The sum of the parts' voice counts.
int countVoices (const std::vector<std::unique_ptr<PartData>>& parts) noexcept;
// True when no part holds a chord tone.
bool noPartHasChordTones (const std::vector<std::unique_ptr<PartData>>& parts) noexcept;

// A whole score: its parts (owned, in score order), information and beam style.
class Score
{
public:
    Score() = default;
    Score (std::vector<std::unique_ptr<PartData>> partList, const ScoreInfo& scoreInfo);

    // Appends a part; the score takes it over. A null part is ignored.
    void addPart (std::unique_ptr<PartData> part);

    // Sum of the parts' staff counts.
    int staffCount() const noexcept;
    // Every part's voice numbers, part after part.
    std::vector<std::int32_t> voiceNumbers() const;
    // Every part's voices, part after part, as many per part as it has voice numbers; a
    // voice the part has not made is null.
    std::vector<VoiceData*> voices() const;

    std::vector<std::unique_ptr<PartData>> parts;
    ScoreInfo info;
    std::int32_t beamStyle = 1;
};
} // namespace menc
