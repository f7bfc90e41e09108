#pragma once

#include "music/ScoreData.h"
#include "musicxml/MusicXmlMeasureItems.h"
#include "musicxml/XercesXmlDocument.h"

#include <map>
#include <memory>
#include <vector>

namespace menc
{
// Reads a loaded and validated partwise MusicXML document into score data: per part a
// PartData whose voices hold the part's notes, rests, barlines and tempo marks aligned
// item by item. Problems become message lines ("Error: MusicXML ..." or "Warning:
// MusicXML ..."); an error fails the part, warnings only drop what they name.
class MusicXmlDocument : public XercesXmlDocument
{
public:
    // Distinct MusicXML voice or staff numbers one part may use: every voice receives a copy
    // of each clef, key, meter, barline and tempo of its part.
    static constexpr int maximumVoicesPerPart = 64;
    static constexpr int maximumStavesPerPart = 64;

    // Parts a score may have: every part is looked up, numbered and walked.
    static constexpr int maximumParts = 64;

    MusicXmlDocument() = default;

    // Reads the whole loaded document: title, number, composer and rights, the part list
    // with names and instruments, and every part's measures, whose first measure must give
    // a clef, a key with its mode and a meter, the key and meter equal in all parts. Null
    // when an error line was added; warnings alone never make it null. The score's beam
    // style is 1.
    std::unique_ptr<Score> parse();
    // The same for a file: what the parts make beyond what the file holds (the copies of each
    // part's clefs, keys, meters, tempi and barlines in each of its voices, the rests that
    // keep its voices in step) is charged to the file's open context, which may refuse it.
    std::unique_ptr<Score> parse (prim::OpenContext& open);

    // Reads one part element: its staves and voices take the numbers from nextStaff and
    // nextVoice on. Null when an error was reported; the part's items are then freed.
    std::unique_ptr<PartData> readPart (const xercesc::DOMElement* partElement, std::int32_t partNumber,
                                        const juce::String& name, std::int16_t instrument,
                                        std::int32_t nextStaff, std::int32_t nextVoice);

    // Reads every part element of the loaded document in order, named by its id, numbering
    // staves and voices on from part to part. Empty (with at least one error line) when
    // any part fails.
    std::vector<std::unique_ptr<PartData>> readParts();

    // "Error: MusicXML[ in part P measure M]: " + text, through addError; likewise warnings.
    void reportError (const juce::String& text);
    void reportWarning (const juce::String& text);

    // The list's first entry is the base; a number equal to the entry at k (k from 1, the
    // first such k) gives base + k - 1, any other number the base. 0 for an empty list.
    static std::int32_t mapToIndex (const std::vector<std::int32_t>& list, std::int32_t number) noexcept;

    // The details of the last misaligned walk over the score read from this document, as an
    // "xmltable" catalog with the columns "part", "voice", "measure" and "item" and one row
    // per item of every voice in the moment that did not line up; null when none failed.
    std::unique_ptr<juce::XmlElement> misalignmentDetails;

    // What the reader took from the document besides the parts: the key, meter and tempo
    // of the first part that gives them (kept for a second parse), the title and so on.
    ScoreInfo info;

    // The clef, key and meter codes of the current part's first measure (0 when not seen).
    ClefCode firstClef = 0;
    KeyCodeValue firstKey = 0;
    MeterKindCode firstMeter = 0;

    //==============================================================================
    // The readers of the elements inside a measure; each answers false when the element
    // is not used (with or without a message).
    struct NoteFields
    {
        Ratio duration;
        PitchWord pitch;
        bool hasPitch = false;
        std::vector<MarkCode> marks;
        std::vector<BeamCode> beams;
        std::vector<TieCode> ties;
        bool chord = false;
        bool invisible = false;
        std::int32_t voice = 0;
        std::int32_t staff = 0;
        NoteRhythm rhythm;
    };
    bool readNote (const xercesc::DOMElement* note, std::int32_t divisions, NoteFields& fields);
    bool readNotations (const xercesc::DOMElement* notations, std::vector<MarkCode>& marks,
                        std::vector<TieCode>& ties, NoteRhythm& rhythm);
    bool readBarline (const xercesc::DOMElement* barline, BarlineCode& type, bool& rightSide);
    bool readBackupOrForward (const xercesc::DOMElement* element, std::int32_t divisions, Ratio& length);
    bool readDirection (const xercesc::DOMElement* direction, int& tempo, juce::String& words);

    // Puts an item into the measure being read. Without a backup in the measure so far it is
    // appended; after a backup it goes after the last note of the measure whose onset is not
    // greater than the position (for a note) or lies before it (for any other item), or
    // before the measure's first note when there is none (see MusicXmlMeasureItems).
    void insertItem (MusicXmlMeasureItems& measure, ScoreData* item, bool afterBackup, Ratio position);
    // Puts a chord tone after its starting note (the last note of its voice in the measure
    // that is not a chord tone) and the chord's earlier tones, with that note's onset.
    // Without a starting note the tone is dropped with a warning.
    // A tone keeps the staff the file gives it (see placeSplitChords).
    void insertChordTone (MusicXmlMeasureItems& measure, NoteData* chordTone);
    // A chord whose tones the file gives to two staves is put, every tone at its own pitch,
    // on its voice's own staff: the staff that holds most of that voice's notes in the
    // measure; one warning per part. Called on a measure's items (from measureStart) when
    // the measure has been read. When the voice's notes are split evenly in the measure,
    // the chord waits for placeEvenlySplitChords.
    void placeSplitChords (ScoreDataList& items, int measureStart);
    // When the part has been read: each chord left by placeSplitChords goes to the staff
    // that holds most of its voice's notes in the part's other measures (the measures where
    // that voice is not split evenly), or to its first tone's staff when none does.
    void placeEvenlySplitChords();
    // In a part's first measure, a staff's first clef goes after the clefs that open the
    // measure (before its key, meter and notes), wherever the measure gives it; true when it
    // was put in so. Any later clef of the staff is left to insertItem (false).
    bool insertOpeningClef (MusicXmlMeasureItems& measure, ScoreData* clef);

    // The steps taken to place the items of every measure read since the document was made
    // (MusicXmlMeasureItems::getSteps): they grow with the items, not with the items passed.
    std::uint64_t getPlacementSteps() const noexcept { return placementSteps; }

    // Reads a decimal integer as the reader reads every number: leading blanks are
    // skipped, the digits up to the first other character are taken (0 when there are
    // none), and the value is held within the 32-bit range.
    static std::int32_t readInteger (const juce::String& text) noexcept;

    // The title, number, composer, rights and analysis kinds of the document (root).
    void readHeader (const xercesc::DOMElement* root, juce::StringArray& analysisNames);
    // The part elements in part-list order with their names and instrument codes; false
    // (with an error line) when a score-part has no part-name or no part of its id.
    bool readPartList (const xercesc::DOMElement* root, std::vector<const xercesc::DOMElement*>& parts,
                       juce::StringArray& names, std::vector<std::int16_t>& instruments);

    // Reads an attributes element: divisions, and the clefs, keys and meters into the lists
    // (owning). False with an error line for a value that cannot be imported.
    bool readAttributes (const xercesc::DOMElement* attributes, std::int32_t partNumber,
                         const std::vector<std::int32_t>& staves, std::int32_t& divisions, Ratio& measureLength,
                         ScoreDataList& clefs, ScoreDataList& keys, ScoreDataList& meters);

private:
    // A tempo mark as read: the part that gives it, its measure (from 0) and position in the
    // measure (with a pick-up's shift), its tempo and words.
    struct TempoMark
    {
        std::int32_t partNumber;
        int measure;
        Ratio position;
        int tempo;
        juce::String words;
    };

    // A part read as far as its flat item list, before the items are split into voices.
    struct PartItems
    {
        std::int32_t number = 0;
        juce::String name;
        std::int16_t instrument = 0;
        std::vector<std::int32_t> staves, voices;
        ScoreDataList items { true };
    };

    bool readPartItems (const xercesc::DOMElement* partElement, PartItems& part, std::int32_t nextStaff,
                        std::int32_t nextVoice);
    std::unique_ptr<PartData> makePart (PartItems& part);
    // Whether the open context can pay for what splitting every part into its voices makes
    // (the copies of clefs, keys, meters, tempi and barlines, and the rests), counted for all
    // parts before any is split; reports the refusal otherwise.
    bool canAffordVoices (const std::vector<std::unique_ptr<PartItems>>& parts);
    // A tempo mark given in some parts only applies to the whole score: every other part
    // receives a copy at the same measure and position, so that the parts stay aligned. The
    // copies of each part are charged to the open context before they are made; false, with
    // the refusal reported, when it refuses them. Takes time in proportion to the marks and
    // the parts' items, and to the copies made.
    bool shareTempoMarks (std::vector<std::unique_ptr<PartItems>>& parts);

    bool collectVoicesAndStaves (const xercesc::DOMElement* part, std::vector<std::int32_t>& staves,
                                 std::vector<std::int32_t>& voices);
    bool readMeasures (const xercesc::DOMElement* part, std::int32_t partNumber, ScoreDataList& items,
                       const std::vector<std::int32_t>& staves, const std::vector<std::int32_t>& voices);
    // The first-measure checks of one part; false when any was reported.
    bool checkFirstMeasure();

    // The part's name as messages show it: a name of a file's length is cut.
    static constexpr int maximumNameInMessages = 100;
    juce::String currentPartName;
    // Set by parse: the first measure of each part must give clef, key and meter.
    bool requireFirstMeasureAttributes = false;
    int measureIndex = 0;
    // Whether the current part's chords across staves were reported (once per part).
    bool crossStaffChordReported = false;
    // The current part's chords split evenly in their measure, tone by tone, and how many of
    // each voice's notes each staff holds in the measures read (voice, staff, count).
    std::vector<std::vector<NoteData*>> evenlySplitChords;
    std::map<std::int32_t, std::map<std::int32_t, int>> partStaffCounts;
    // The staves of the current part whose opening clef was read.
    std::vector<std::int32_t> stavesWithClef;
    // The tempo marks of the parts read since parse began.
    std::vector<TempoMark> tempoMarks;
    std::uint64_t placementSteps = 0;
    // The open context of the file being parsed (none for a text in memory).
    prim::OpenContext* openContext = nullptr;
};
} // namespace menc
