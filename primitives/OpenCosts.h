#pragma once

#include <cstdint>

// What each kind of thing a file makes when it is opened costs the file (prim::OpenContext),
// in one table: the readers charge these amounts as they make each thing, and the save of a
// document counts what it wrote with the same amounts, so that what is saved opens again.
// What a reader measures itself (the bytes a body inflates to, the elements of a counted
// sequence, the pixels a picture's decoder does) is charged as measured, in the kinds of
// prim::OpenContext::Cost.
namespace prim::costs
{
// A thing made: the objects it is, and the memory it holds beyond them.
struct Made
{
    std::uint64_t objects = 0;
    std::uint64_t memory = 0;
};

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
