#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The element trees that the main window inserts at the caret, and the pieces of the
// margin-icon attachment, apart from any window so that they can be checked alone.
namespace ElementInsertion
{
// A text box holding the glyphs of "Text..." followed by one empty "glyph" element.
juce::ValueTree makeTextBox();
// A multiple-choice question worth 1 point, "Multiple choice question..." with the answers
// "Answer 1..." (correct), "Answer 2..." and "Answer 3...".
juce::ValueTree makeMultipleChoice();

// The media item of the signed-in user's media tree at the media index: "collectionIndex"
// names, at the media index, the collection child; that collection's "indexOffset"
// (default -1) taken from the media index gives the item's child index. Each step is
// checked: an invalid tree when the index leads nowhere.
juce::ValueTree findUserMediaItem (const juce::ValueTree& userMedia, int mediaIndex);
// A streaming audio link with the item's "mediaID" and, as "fileName", its "title".
juce::ValueTree makeStreamingAudioLink (const juce::ValueTree& mediaItem);

// Attaches the icon to the target element: the icon's id joins the ids already in the
// target's "marginIcons", and the icon joins the document's left margin; both changes go
// through the undo manager (the caller opens the transaction).
void attachMarginIcon (juce::ValueTree target, juce::ValueTree documentTree, const juce::ValueTree& icon,
                       juce::UndoManager* undoManager);
} // namespace ElementInsertion
