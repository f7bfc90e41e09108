#pragma once

#include <cstdint>

// What each kind of thing a file makes when it is opened costs the file (prim::OpenContext),
// in one table: the readers charge these amounts as they make each thing, and the save of a
// document counts what it wrote with the same amounts, so that what is saved opens again.
// What a reader measures itself (the bytes a body inflates to, the elements of a counted
// sequence, the pixels a picture's decoder does) is charged as measured, in the kinds of
// prim::OpenContext::Cost.
//
// Every amount here is a fixed number, the same in every build: what a thing takes was
// measured once on a 64-bit build (the framework's and our own types, and the C library's
// allocator), and the tests check that the amounts still cover what the build's types take.
namespace prim::costs
{
// A thing made: the objects it is, and the memory it holds beyond them.
struct Made
{
    std::uint64_t objects = 0;
    std::uint64_t memory = 0;
};

//==============================================================================
// The blocks of the C library's allocator on a 64-bit system, which the amounts below are
// made of where a thing holds a block whose size depends on what the file says.

// A block of `requested` bytes: the allocator adds a header of one word (8 bytes) and rounds
// up to two words, and gives no block under four words.
constexpr std::uint64_t heapBlockBytes (std::uint64_t requested) noexcept
{
    const std::uint64_t rounded = (requested + 8 + 15) & ~std::uint64_t (15);
    return rounded < 32 ? 32 : rounded;
}

// The block of a framework string holding utf8Bytes bytes of text: a count of references and
// a size (23 bytes), then the text with its terminator, rounded up to four bytes. An empty
// string holds no block of its own.
constexpr std::uint64_t keptTextBytes (std::uint64_t utf8Bytes) noexcept
{
    return utf8Bytes == 0 ? 0 : heapBlockBytes (23 + ((utf8Bytes + 1 + 3) & ~std::uint64_t (3)));
}

//==============================================================================
// XML read from a file (the XML fields of an archive, of documents and of older documents
// alike), in memory: each element, attribute and text element is also one object.

// An element (its block of 32 bytes).
inline constexpr std::uint64_t xmlElementMemory = 48;
// An attribute with a value of valueBytes bytes: a node of the element's list holding its name
// and its value (24 bytes), and the value's text.
constexpr std::uint64_t xmlAttributeMemory (std::uint64_t valueBytes) noexcept
{
    return 32 + keptTextBytes (valueBytes);
}
// A text element: an element without a tag, holding its text as one attribute.
constexpr std::uint64_t xmlTextElementMemory (std::uint64_t textBytes) noexcept
{
    return xmlElementMemory + xmlAttributeMemory (textBytes);
}
// A tag or attribute name met for the first time in a text: its text, and its place in the
// framework's pool of names (one string).
constexpr std::uint64_t xmlPooledNameMemory (std::uint64_t nameBytes) noexcept
{
    return keptTextBytes (nameBytes) + 8;
}

//==============================================================================
// Archives.

// A record passed over on the way to a field asked for, kept as a slice in case a later field
// asks for it.
inline constexpr std::uint64_t passedRecordMemory = 40;

// An element of a counted sequence, once loaded, as sequence memory: a value of a fixed width
// takes its width, and these kinds these amounts (a class of the program's own names its own,
// from this table).
// A reference to an object.
inline constexpr std::uint64_t sequenceReferenceMemory = 8;
// An identifier.
inline constexpr std::uint64_t sequenceIdMemory = 16;
// A sequence within a sequence, apart from its own elements (charged as it is read).
inline constexpr std::uint64_t nestedSequenceMemory = 24;
// An error the analysis found in a score: its concept, severity, arguments and flag, and its
// three texts (a word each).
inline constexpr std::uint64_t analysisErrorMemory = 40;

//==============================================================================
// Grade data (the grade report of an older document), one tree for an assessment, an item or
// a deduction.

// A tree, in memory apart from its properties: the framework's shared object (a counted object
// with its type, properties, children, listeners and parent: 80 bytes), and its place in its
// parent's list of children (two words).
inline constexpr std::uint64_t gradeTreeMemory = 96 + 16;
// Its table of properties holding properties entries (of 24 bytes each): room for eight at the
// least, growing by half when full, rounded down to eight. Each text property's text is kept
// besides (keptTextBytes).
constexpr std::uint64_t gradePropertiesMemory (std::uint64_t properties) noexcept
{
    if (properties == 0)
        return 0;
    const std::uint64_t grown = (properties + properties / 2 + 8) & ~std::uint64_t (7);
    return heapBlockBytes ((grown < 8 ? 8 : grown) * 24);
}

//==============================================================================
// Instruments and sound banks, as they are read.

// A region of an instrument: the region and the two pointers that hold it.
inline constexpr Made samplerRegion { 1, 192 };
// While a bank is read: the state of an instrument zone, and a region an instrument makes.
inline constexpr Made bankInstrumentZone { 1, 184 };
inline constexpr Made bankInstrumentRegion { 1, 8 };
// A new text of a sample path of textBytes bytes: the sample it may make and its entry (80
// bytes), and the names held for it (the text, the path it spells, the path resolved, its
// folder's, each up to the instrument folder's path, the default path and the text together).
constexpr Made samplePath (std::uint64_t textBytes) noexcept
{
    return { 1, 80 + 6 * textBytes };
}

//==============================================================================
// Documents.

// A node of a document's tree, as it is read, and as the save counts what it wrote.
inline constexpr Made documentNode { 1, 0 };

//==============================================================================
// Older documents, as they are converted. Measured as the heap a converted document holds
// for each (OldObjectsBecomingElementsAreChargedAsTheyAreMade, after a first conversion in
// the process).

// An element of the document buffer with its tree (184 bytes for a page break).
inline constexpr Made convertedElement { 1, 208 };
// An answer of a question: its tree, its glyph buffer and the buffer's terminator (1,929
// bytes for an empty one: a buffer keeps two blocks of room for its elements).
inline constexpr Made convertedAnswer { 3, 2048 };
// A margin icon made for an attachment, with its link, its id and its place in its element's
// list (20,000 icons converted and saved again take about 22 MB more than one icon does).
inline constexpr Made attachmentIcon { 2, 1024 };
// The sound of an attachment, made once however often the old file names it.
inline constexpr Made attachmentSound { 1, 0 };
// The font of a character of an older text, an element of a counted sequence: its code, style,
// size and colour.
inline constexpr std::uint64_t oldCharacterFontMemory = 28;

//==============================================================================
// Layout.

// Each glyph of each copy of a header or footer line beyond the first, in memory: the memory
// a glyph area takes (2,000,000 of them took 1.4 GB).
inline constexpr std::uint64_t copiedGlyphMemory = 768;

//==============================================================================
// Pictures, in decoded pixels (units of work). A picture may cost no more than the floor
// plus this much for each of its own bytes, whatever its headers say.
inline constexpr std::uint64_t pictureWorkFloor = 4 * 1024 * 1024;
inline constexpr std::uint64_t pictureWorkPerByte = 256;

} // namespace prim::costs
