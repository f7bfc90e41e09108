#pragma once

#include "music/MusicCode.h"
#include "music/ScoreVocabulary.h"
#include "music/TheoryVocabulary.h"
#include "music/graph/Graph.h"
#include "primitives/Array.h"
#include "primitives/Colour.h"
#include "primitives/Pointer.h"
#include "primitives/Ratio.h"

#include <map>
#include <memory>

namespace graph
{
// The kind codes of the music-graph node classes. Markup tokens and their containers share
// the last code.
namespace NodeKind
{
constexpr std::int32_t Island = 1000, Note = 1001, Property = 1002, Token = 1003, BarlineToken = 1004,
                       ChordToken = 1005, ClefToken = 1006, KeySignatureToken = 1007, MeterToken = 1008,
                       Float = 1009, MarkFloat = 1010, TieSpan = 1011, Marking = 1012,
                       ArticulationMarking = 1013, AnalysisToken = 1014, MarkupToken = 1015;
}

// "Island", "Note", ... "AnalysisToken" for the codes 1000 to 1014; "unknown node" otherwise.
juce::String nodeKindName (std::int32_t kind);

class Island;
class ChordToken;

// The named settings of a node: a map from name to text, which most nodes leave empty. An
// empty set takes one pointer in the node rather than a whole map, so that the nodes of a
// score lie closer together (a walk over a long score reads them from memory); the map is
// made when the first name is added. Reads as the map it holds (empty when none).
class NodeProperties
{
public:
    using Map = std::map<juce::String, juce::String>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    NodeProperties() noexcept = default;
    NodeProperties (const NodeProperties& other) : entries (copyOf (other.entries.get())) {}
    NodeProperties (NodeProperties&&) noexcept = default;
    NodeProperties& operator= (const NodeProperties& other)
    {
        if (this != &other)
            entries = copyOf (other.entries.get());
        return *this;
    }
    NodeProperties& operator= (NodeProperties&&) noexcept = default;
    NodeProperties& operator= (const Map& map)
    {
        entries = copyOf (&map);
        return *this;
    }
    NodeProperties& operator= (Map&& map)
    {
        entries = map.empty() ? nullptr : std::make_unique<Map> (std::move (map));
        return *this;
    }

    // The map held, or an empty one.
    const Map& map() const noexcept { return entries != nullptr ? *entries : none(); }
    operator const Map&() const noexcept { return map(); }

    // The value of key; a missing key is added with the empty value.
    juce::String& operator[] (const juce::String& key) { return held()[key]; }

    iterator begin() noexcept { return entries != nullptr ? entries->begin() : none().begin(); }
    iterator end() noexcept { return entries != nullptr ? entries->end() : none().end(); }
    const_iterator begin() const noexcept { return map().begin(); }
    const_iterator end() const noexcept { return map().end(); }
    iterator find (const juce::String& key) { return entries != nullptr ? entries->find (key) : end(); }
    const_iterator find (const juce::String& key) const { return map().find (key); }

    std::size_t size() const noexcept { return map().size(); }
    bool empty() const noexcept { return map().empty(); }
    std::size_t count (const juce::String& key) const { return map().count (key); }
    std::size_t erase (const juce::String& key) { return entries != nullptr ? entries->erase (key) : 0; }
    void clear() noexcept { entries.reset(); }

private:
    // The empty map that a set without a map answers, and whose iterators it hands out;
    // nothing is ever added to it.
    static Map& none() noexcept
    {
        static Map empty;
        return empty;
    }
    static std::unique_ptr<Map> copyOf (const Map* map)
    {
        return map == nullptr || map->empty() ? nullptr : std::make_unique<Map> (*map);
    }
    Map& held()
    {
        if (entries == nullptr)
            entries = std::make_unique<Map>();
        return *entries;
    }

    std::unique_ptr<Map> entries;
};

// A node of a music graph: named properties, the typesetting record engraving attaches, and
// a colour.
class MusicNode : public Node
{
public:
    // The place of an island in the part-by-instant grid, written by IslandGrid::build.
    // Engraving's stamps derive from it.
    class TypesettingInfo
    {
    public:
        virtual ~TypesettingInfo() = default;
        std::int32_t part = -1;
        std::int32_t instant = -1;
    };

    explicit MusicNode (std::int32_t kind) : Node (kind) {}
    ~MusicNode() override;

    // true for the nine exact pairs (Float, Float), (Island, Float), (Island, Token),
    // (Token, Float), (Token, Note), (Token, Marking), (Note, Float), (Note, Marking),
    // (Marking, Float).
    bool ownsNeighbour (std::int32_t kind, std::int32_t neighbourKind) const override;
    // Kind name, ":" and the text, with "Token" and "Node" removed and "KeySignature"
    // shortened to "Key".
    virtual juce::String label() const;
    virtual juce::String describe() const;
    // Binds "Properties"; every node class first calls its base class, then binds its own
    // fields.
    virtual void serialize (TwoWayArchive& archive);

    // The value of a named setting; a missing key is added with the empty value.
    juce::String& property (const juce::String& key) { return properties[key]; }

    NodeProperties properties;
    prim::Pointer<TypesettingInfo> typesettingInfo;
    ColourRGBA colour;
};

class Island : public MusicNode
{
public:
    static constexpr std::int32_t exactKind = NodeKind::Island;
    Island() : MusicNode (NodeKind::Island) {}
    ~Island() override = default;
    // "Island:" part "," instant when the island has a typesetting record.
    juce::String label() const override;

    // Moves node up its column over InstantWiseLink to music nodes as far as it goes; false
    // (and node null) when node is not an island.
    static bool topIsland (Node*& node);
};

class Property : public MusicNode
{
public:
    static constexpr std::int32_t exactKind = NodeKind::Property;
    Property() : MusicNode (NodeKind::Property) {}
    // Also links owner to the new property with PropertyLink.
    Property (Node* owner, std::int32_t value);
    ~Property() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    std::int32_t value = 0;
};

class NoteNode : public MusicNode
{
public:
    static constexpr std::int32_t exactKind = NodeKind::Note;
    NoteNode() : MusicNode (NodeKind::Note) {}
    ~NoteNode() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    // The chord token over NoteLink backwards, and its island; null with a message when
    // either is missing.
    ChordToken* chordToken() const;
    Island* island() const;

    // Staff position of the pitch word, 0 when the word is not set.
    int staffPosition() const noexcept;
    // The accidental of the word; natural when it is not set or a rest.
    AccidentalCode accidental() const noexcept;
    bool isRest() const noexcept;
    // A rest that is not locked: a note whose pitch the student has still to write.
    bool isIncomplete() const noexcept { return isRest() && ! locked; }

    NoteNode* previousTiedNote() const;
    NoteNode* nextTiedNote() const;
    // The articulation marks of the chord tokens of this note and the notes tied on from it.
    void collectTiedArticulations (prim::Array<MarkCode>& marks) const;
    // The sounding length of the tie chain from this note on.
    Ratio tiedDuration() const;

    StaffPitchWord pitch;
    bool locked = false;
    std::int32_t restPosition = 0;
};

class Token : public MusicNode
{
public:
    Token() : MusicNode (NodeKind::Token) {}
    explicit Token (std::int32_t kind) : MusicNode (kind) {}
    ~Token() override = default;
    juce::String describe() const override;

    // The island that holds the token over TokenLink.
    Island* island() const;

    float engravingOffset = 0.0f;
};

class BarlineToken : public Token
{
public:
    static constexpr std::int32_t exactKind = NodeKind::BarlineToken;
    BarlineToken() : Token (NodeKind::BarlineToken) {}
    ~BarlineToken() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    BarlineCode barline = 0;
};

// One chord or rest of one voice at one instant.
class ChordToken : public Token
{
public:
    static constexpr std::int32_t exactKind = NodeKind::ChordToken;
    ChordToken() : Token (NodeKind::ChordToken) {}
    ~ChordToken() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    // The note nodes over NoteLink in link order.
    std::vector<NoteNode*> noteNodes() const;
    // The notes ordered from the lowest by compareNotes.
    std::vector<NoteNode*> sortedNoteNodes() const;
    // -1, 0 or 1: by the staves of the notes' chord tokens (a higher staff index sorts
    // first), then by position, then by voice (a higher voice sorts first).
    static int compareNotes (const NoteNode* a, const NoteNode* b) noexcept;
    // Position (the rest position for a rest) of the lowest or highest note; 0 without notes.
    int lowestNotePosition() const;
    int highestNotePosition() const;
    // The mean of the highest and lowest staff position, skipping rests when asked; 0 and
    // both outputs 0 when no note counts.
    double middlePosition (int& maximum, int& minimum, bool skipRests) const;

    // What beam assignment reads and writes comes first, side by side: a walk over a long
    // score reads each chord from memory, and fields that lie together take fewer cache
    // lines. The order leaves no hole: the whole token takes 256 bytes.
    std::int32_t cachedVoiceId = 0;
    bool startTuplet = false;
    bool endTuplet = false;
    std::int32_t tupletNum1 = 0;
    std::int32_t tupletNum2a = 0;
    std::int32_t tupletNum2 = 0;
    Ratio duration;
    Ratio beat;
    prim::Array<BeamCode> beams;
    prim::Array<BeamCode> workBeams;
    std::int32_t workField1 = 0;
    std::int32_t workField2 = 0;
    std::int32_t staffIndexId = 0;
    std::int32_t measure = 0;
    Ratio instantDuration;
};

class ClefToken : public Token
{
public:
    static constexpr std::int32_t exactKind = NodeKind::ClefToken;
    ClefToken() : Token (NodeKind::ClefToken) {}
    ~ClefToken() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    ClefCode clef = 0;
};

class KeySignatureToken : public Token
{
public:
    static constexpr std::int32_t exactKind = NodeKind::KeySignatureToken;
    KeySignatureToken() : Token (NodeKind::KeySignatureToken) {}
    ~KeySignatureToken() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    // key when set, else the key of mode with the signature's tonic index.
    KeyCodeValue effectiveKey (ModeCode mode) const noexcept;
    // The tonic index of key when set, else keySignature.
    std::int32_t signatureIndex() const noexcept;

    KeyCodeValue key = 0;
    std::int16_t keySignature = 0;
};

class MeterToken : public Token
{
public:
    static constexpr std::int32_t exactKind = NodeKind::MeterToken;
    MeterToken() : Token (NodeKind::MeterToken) {}
    ~MeterToken() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    std::int16_t meter = 0;
};

class Float : public MusicNode
{
public:
    Float() : MusicNode (NodeKind::Float) {}
    explicit Float (std::int32_t kind) : MusicNode (kind) {}
    ~Float() override = default;
    juce::String describe() const override;
};

class MarkFloat : public Float
{
public:
    static constexpr std::int32_t exactKind = NodeKind::MarkFloat;
    MarkFloat() : Float (NodeKind::MarkFloat) {}
    ~MarkFloat() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    MarkCode mark = 0;
};

// A tie: both tied note nodes link to it with FloatLink.
class TieSpan : public Float
{
public:
    static constexpr std::int32_t exactKind = NodeKind::TieSpan;
    TieSpan() : Float (NodeKind::TieSpan) {}
    ~TieSpan() override = default;
    juce::String describe() const override;

    // The tied notes in time order, told apart by the ContinuityLink between their chord
    // tokens; false (both null) unless the span joins exactly two such chord tokens.
    virtual bool spanEnds (NoteNode*& start, NoteNode*& end) const;
};

class Marking : public MusicNode
{
public:
    Marking() : MusicNode (NodeKind::Marking) {}
    explicit Marking (std::int32_t kind) : MusicNode (kind) {}
    ~Marking() override = default;
    juce::String describe() const override;
};

class ArticulationMarking : public Marking
{
public:
    static constexpr std::int32_t exactKind = NodeKind::ArticulationMarking;
    ArticulationMarking() : Marking (NodeKind::ArticulationMarking) {}
    ~ArticulationMarking() override = default;
    void serialize (TwoWayArchive& archive) override;
    juce::String describe() const override;

    MarkCode mark = 0;
};
} // namespace graph
