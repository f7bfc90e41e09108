/*
 * Builds element trees ready for insertion and resolves a media index to an item of the user's
 * media tree. The make functions work on trees that belong to no document yet, so their changes
 * are made with a null undo manager and leave no undo steps behind. attachMarginIcon differs: it
 * changes a document in place and passes the caller's undo manager to both changes.
 */
#include "app/ElementInsertion.h"

#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"

namespace ElementInsertion
{
juce::ValueTree makeTextBox()
{
    auto textBox = TextBoxElement::make();
    auto* buffer = Element::getOrCreateTextBoxBuffer (textBox, true);
    const juce::String text ("Text...");
    // Ends as the position after the last glyph: "Text..." has 7 characters, which take 0 to 6,
    // and the empty glyph goes in at 7.
    int index = 0;
    for (auto character : text)
        buffer->insertElement (index++, DocumentBufferElement::makeGlyph (character, {}, DocumentBufferElement::noFont), nullptr);
    buffer->insertElement (index, makeBufferElement (juce::ValueTree (DocumentKeys::glyphType)), nullptr);
    return textBox;
}

juce::ValueTree makeMultipleChoice()
{
    auto question = MultipleChoiceElement::make();
    MultipleChoiceElement::setPointsAllowed (question, 1.0f, nullptr);
    MultipleChoice::setQuestionText (question, juce::String ("Multiple choice question") + "...");
    auto answers = MultipleChoice::getAnswersTree (question);
    // Counts from 1 because the number also appears in the answer's text; number 1 is the one
    // marked correct.
    for (int number = 1; number <= 3; ++number)
    {
        auto answer = MultipleChoiceAnswerElement::make();
        MultipleChoiceAnswer::setText (answer, "Answer " + juce::String (number) + "...");
        MultipleChoiceAnswerElement::setIsCorrect (answer, number == 1, nullptr);
        answers.appendChild (answer, nullptr);
    }
    return question;
}

// With media index 5, a "collectionIndex" entry of 1 at position 5 and an "indexOffset" of 3 in
// collection 1, the result is that collection's child 5 - 3 = 2. Without an offset it would be
// child 5 + 1 = 6.
juce::ValueTree findUserMediaItem (const juce::ValueTree& userMedia, int mediaIndex)
{
    const auto* collections = userMedia.getProperty (CloudKeys::collectionIndex).getArray();
    if (collections == nullptr || mediaIndex < 0 || mediaIndex >= collections->size())
        return {};
    const auto& number = collections->getReference (mediaIndex);
    // The type is checked before the cast because juce::var converts text that is no number to 0,
    // which would pass for the first collection.
    if (! (number.isInt() || number.isInt64() || number.isDouble()))
        return {};
    const auto collectionNumber = (juce::int64) number;
    // The range is tested in 64 bits, before the cast to int, so a huge number cannot wrap round
    // into a valid child index.
    if (collectionNumber < 0 || collectionNumber >= userMedia.getNumChildren())
        return {};
    const auto collection = userMedia.getChild ((int) collectionNumber);
    const auto& offsetValue = collection.getProperty (CloudKeys::indexOffset, -1);
    if (! (offsetValue.isInt() || offsetValue.isInt64() || offsetValue.isDouble()))
        return {};
    const auto itemIndex = (juce::int64) mediaIndex - (juce::int64) offsetValue;
    if (itemIndex < 0 || itemIndex >= collection.getNumChildren())
        return {};
    return collection.getChild ((int) itemIndex);
}

juce::ValueTree makeStreamingAudioLink (const juce::ValueTree& mediaItem)
{
    juce::ValueTree link (DocumentKeys::streamingAudioLinkType);
    link.setProperty (DocumentKeys::mediaID, mediaItem.getProperty (DocumentKeys::mediaID), nullptr);
    link.setProperty (DocumentKeys::fileName, mediaItem.getProperty (DocumentKeys::title), nullptr);
    return link;
}

void attachMarginIcon (juce::ValueTree target, juce::ValueTree documentTree, const juce::ValueTree& icon,
                       juce::UndoManager* undoManager)
{
    // The ids are copied and set again as a whole: adding to the stored array directly would
    // bypass setProperty, and with it the undo manager and the tree's listeners. A target without
    // icons starts from an empty list.
    juce::Array<juce::var> ids;
    if (const auto* existing = target.getProperty (DocumentKeys::marginIcons).getArray())
        ids = *existing;
    ids.add (MarginIconElement::getAttachmentID (icon));
    target.setProperty (DocumentKeys::marginIcons, ids, undoManager);
    Element::getLeftMarginTree (documentTree).appendChild (icon, undoManager);
}
} // namespace ElementInsertion
