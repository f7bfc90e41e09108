#pragma once

#include "document/DocumentErrors.h"
#include "document/DocumentNotation.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

// The "Q3s1" document file: a 4-byte magic, then the root tree node by node. A node is its
// type name, its properties (less "buffer" and "notation") with values in the var
// encoding, the elements of its buffer, its notation payload and its children; numbers are
// little-endian fixed-width integers, texts UTF-8 ending in a zero byte.
namespace DocumentStorage
{
extern const juce::Identifier vst2Magic; // "VSt2", a previous-generation document
extern const juce::Identifier q3s1Magic; // "Q3s1", this format

// Nodes nested deeper than this (children or buffer elements) are refused.
inline constexpr int maxNodeDepth = 64;

// Writes the four bytes of "Q3s1"; false when a write failed.
bool writeMagic (juce::OutputStream& out);
// Reads up to four bytes: "VSt2" or "Q3s1" for those magics, else the null identifier.
juce::Identifier readMagic (juce::InputStream& in);

// The most properties, or children, one node can have in a stored document: each count is
// stored in 16 signed bits.
constexpr size_t maximumStoredCount = 32767;

// Writes one node and its subtree. Throws DocumentSaveError naming the field whose write
// failed, or that cannot be stored (a count over 32767, a value without an encoding, a
// "buffer" or "notation" property that holds something else).
void writeToStorage (const juce::ValueTree& node, juce::OutputStream& out);

// A node and its subtree serialised up to the notation payloads, which are prepared (see
// DocumentNotation::preparePayload) but not yet written. writeTo then produces exactly the
// bytes writeToStorage would have written when the node was prepared, reading nothing of
// the document: it may run on another thread, after the trees have changed or gone.
class PreparedStorage
{
public:
    PreparedStorage();
    ~PreparedStorage();
    PreparedStorage (PreparedStorage&&) noexcept;
    PreparedStorage& operator= (PreparedStorage&&) noexcept;

    // Throws DocumentSaveError naming the field whose write failed.
    void writeTo (juce::OutputStream& out) const;

    // For the writer: the bytes up to the next payload, then that payload.
    struct Piece
    {
        juce::MemoryOutputStream bytes;
        std::unique_ptr<DocumentNotation::PreparedPayload> payload;
    };
    std::vector<std::unique_ptr<Piece>> pieces;
};

// What reading the node and its subtree as writeToStorage last wrote them costs: a node is
// an object, each name (type or property) the first time it is met a name, the properties of
// a node of n properties n (n - 1) / 2 property comparisons, and each score what its
// payload's archive holds (getPayloadCost of the payload last written). The save checks it against what a file of the size written may
// cost.
DocumentNotation::Costs openingCost (const juce::ValueTree& node);

// Prepares one node and its subtree on the thread that owns the trees. Throws
// DocumentSaveError as writeToStorage does.
PreparedStorage prepareStorage (const juce::ValueTree& node);

// Makes a new, empty notation element for a payload to be read into; null when the
// program cannot read scores.
using NotationMaker = std::function<DocumentNotation::Ptr()>;

// Reads one node and its subtree from the rest of the stream, which must end with it,
// charging its nodes, its names, the comparisons of its properties and its scores to the open
// context of the file. Throws
// DocumentLoadError naming the field that is short, malformed or out of bounds, or with the
// context's words as its reason when a charge is refused.
juce::ValueTree readFromStorage (juce::InputStream& in, const NotationMaker& makeNotation, prim::OpenContext& open);
// The same from a block of bytes (the node data without the magic).
juce::ValueTree readFromStorage (const void* data, size_t size, const NotationMaker& makeNotation,
                                 prim::OpenContext& open);
} // namespace DocumentStorage
