/*
 * Checks the buffer that holds a container's elements: what it accepts, how elements go in and
 * out, who is told, and how undo brings a former state back. Insertions and erasures run as
 * actions that take over the affected elements while these are outside the buffer, so undo and
 * redo return the same objects and listeners can stay attached. Many tests therefore compare
 * element addresses and not just characters. Positions are half-open ranges, and a text buffer
 * normally ends with a terminator element, which counts towards its size. Recording listeners
 * capture the messages in the order they arrive.
 */
#include "document/DocumentBuffer.h"
#include "document/DocumentBufferActions.h"
#include "document/ElementTrees.h"
#include "primitives/ElementStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <string>
#include <vector>

namespace K = DocumentKeys;

namespace
{
// Records what its element tells it, in order.
class RecordingListener : public DocumentBufferListener
{
public:
    // One message. Fields that do not belong to its kind keep their defaults, so an index of -1
    // means that the message carried none.
    struct Event
    {
        std::string kind;
        // Not owned; compared by address only.
        const DocumentBufferElement* inserted = nullptr;
        // Compared with the buffer's begin() or end() before the buffer changes again, since a
        // later change may invalidate it.
        DocumentBufferStorage::iterator position {};
        int index = -1;
    };

    void elementInsertedBefore (DocumentBufferElement* inserted) override { events.push_back ({ "inserted", inserted, {}, -1 }); }
    void elementErased (DocumentBufferStorage::iterator position) override { events.push_back ({ "erased", nullptr, position, -1 }); }
    void indexChanged (int newIndex) override { events.push_back ({ "index", nullptr, {}, newIndex }); }
    void elementTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        // The property's name becomes part of the kind, so a test can match both in one
        // comparison, for example "property bold".
        events.push_back ({ "property " + property.toString().toStdString(), nullptr, {}, -1 });
    }

    std::vector<Event> events;
};

juce::ValueTree glyphTree (juce::juce_wchar c)
{
    auto glyph = makeGlyphTree();
    // No undo manager is passed, so preparing a tree never adds to the history under test.
    Glyph::setCharacter (glyph, c, nullptr);
    return glyph;
}

// The buffer's characters, one per element (10 for a terminator, 0 for a non-glyph).
std::vector<int> charactersOf (const DocumentBuffer& buffer)
{
    std::vector<int> chars;
    for (const auto& element : static_cast<const DocumentBufferStorage&> (buffer))
        chars.push_back (element->getCharacter());
    return chars;
}

// Addresses tell whether the very same objects are back in the same order; two lists with equal
// characters could still differ here.
std::vector<const DocumentBufferElement*> elementsOf (const DocumentBuffer& buffer)
{
    std::vector<const DocumentBufferElement*> elements;
    for (const auto& element : static_cast<const DocumentBufferStorage&> (buffer))
        elements.push_back (element.get());
    return elements;
}

std::vector<juce::String> typesOf (const DocumentBuffer& buffer)
{
    std::vector<juce::String> types;
    for (const auto& element : static_cast<const DocumentBufferStorage&> (buffer))
        types.push_back (element->getType().toString());
    return types;
}

// A text buffer "abc" followed by its terminator.
DocumentBuffer::Ptr textBuffer (const char* text = "abc")
{
    // The buffer starts with its terminator, and inserting at 0 puts the text in front of it:
    // "abc" gives four elements with the terminator at index 3. An empty text leaves the
    // terminator alone.
    DocumentBuffer::Ptr buffer = new DocumentBuffer (K::textBoxType, true);
    juce::UndoManager undo;
    // This undo manager ends with the function, so the tests cannot undo the initial text.
    buffer->insertText (text, {}, 0, undo);
    undo.clearUndoHistory();
    return buffer;
}
} // namespace

TEST (DocumentBuffer, TerminatedBufferReadsAsOneLineFeed)
{
    // The terminator is a glyph without a character property; the 10 comes from how such a glyph
    // is read, not from a stored value.
    DocumentBuffer terminated (K::textBoxType, true);
    ASSERT_EQ (terminated.size(), 1u);
    EXPECT_EQ (terminated.getElement (0)->getCharacter(), 10);
    EXPECT_EQ (terminated.getElementTree (0).getType(), K::glyphType);
    EXPECT_FALSE (terminated.getElementTree (0).hasProperty (K::character));

    DocumentBuffer empty (K::documentType, false);
    EXPECT_EQ (empty.size(), 0u);
    // An index outside the buffer gives a null element or an invalid tree, so callers can walk
    // forward until they get null.
    EXPECT_EQ (empty.getElement (0), nullptr);
    EXPECT_FALSE (empty.getElementTree (-1).isValid());
}

TEST (DocumentBuffer, CharacterOfATree)
{
    auto withZero = makeGlyphTree();
    withZero.setProperty (K::character, static_cast<juce::int64> (0), nullptr);
    auto image = ImageElement::make();
    image.setProperty (K::character, 65, nullptr);

    // The type decides first: an image reads as 0 although it has a character property of 65. A
    // glyph whose character is absent or 0 reads as a line feed, and 0x1F600 shows that characters
    // above 16 bits survive.
    const std::pair<juce::ValueTree, int> cases[] = {
        { makeGlyphTree(), 10 }, { withZero, 10 },           { glyphTree ('A'), 'A' },
        { glyphTree (0x1F600), 0x1F600 }, { image, 0 },     { juce::ValueTree(), 0 },
    };

    for (const auto& [tree, expected] : cases)
        EXPECT_EQ (DocumentBufferElement::getCharacter (tree), expected) << tree.toXmlString();
}

TEST (DocumentBuffer, AcceptedAndWrappedTypesByOwner)
{
    const juce::Identifier elementTypes[] = { K::glyphType, K::textBoxType, K::imageType, K::multipleChoiceType,
                                              K::notationType, K::lineBreakType, K::pageBreakType, K::marginIconType };
    struct Row
    {
        juce::Identifier owner;
        std::vector<juce::Identifier> accepted;
        bool wrapsGlyphs;
    };
    // A document takes neither bare glyphs nor margin icons. Glyphs can still get in through the
    // wrapper type, a text box, whereas a margin icon has no wrapper and is left out.
    const Row rows[] = {
        { K::documentType,
          { K::textBoxType, K::imageType, K::multipleChoiceType, K::notationType, K::lineBreakType, K::pageBreakType },
          true },
        { K::textBoxType, { K::glyphType }, false },
        { K::multipleChoiceType, { K::glyphType }, false },
        { K::multipleChoiceAnswerType, { K::glyphType }, false },
        { K::headerFooterType, {}, false },
        { K::studentIDType, {}, false },
    };

    for (const auto& row : rows)
    {
        DocumentBuffer buffer (row.owner, false);

        for (const auto& type : elementTypes)
        {
            const bool expected = std::find (row.accepted.begin(), row.accepted.end(), type) != row.accepted.end();
            EXPECT_EQ (buffer.accepts (type), expected) << row.owner.toString() << " / " << type.toString();

            const auto wrapper = buffer.getWrapperTypeFor (type);
            if (row.wrapsGlyphs && type == K::glyphType)
                EXPECT_EQ (wrapper, K::textBoxType);
            else
                EXPECT_TRUE (wrapper.isNull()) << row.owner.toString() << " / " << type.toString();
        }
    }
}

TEST (DocumentBuffer, GlyphsPastedIntoTheDocumentGetOneTextBoxAndTheImageIsKept)
{
    for (bool withUndo : { false, true })
    {
        SCOPED_TRACE (withUndo);
        DocumentBuffer::Ptr buffer = new DocumentBuffer (K::documentType, false);
        // Null serves as both start and end here, which makes an empty range: nothing is inserted
        // and nothing fails.
        const juce::ValueTree* nothing = nullptr;
        EXPECT_EQ (buffer->insertElements (nothing, nullptr, 0, nullptr), 0);
        ASSERT_EQ (buffer->size(), 0u);

        // The expected result is four elements: a box with x and y, the image, a box with z and
        // the line break. The margin icon is dropped and does not count, and the image between the
        // glyphs is why z gets a box of its own.
        const juce::ValueTree trees[] = { glyphTree ('x'), glyphTree ('y'), ImageElement::make(),
                                          MarginIconElement::make(), glyphTree ('z'), LineBreakElement::make() };
        // Taken by reference and moved along by insertElements; afterwards it shows how far the
        // trees were consumed.
        const juce::ValueTree* position = trees;
        juce::UndoManager undo;

        const int inserted = buffer->insertElements (position, std::end (trees), 0, withUndo ? &undo : nullptr);

        EXPECT_EQ (position, std::end (trees));
        EXPECT_EQ (inserted, 4);
        EXPECT_EQ (typesOf (*buffer), (std::vector<juce::String> { "vl2textBox", "vl2image", "vl2textBox", "lineBreak" }));

        auto* firstBox = Element::getBuffer (buffer->getElementTree (0));
        ASSERT_NE (firstBox, nullptr);
        EXPECT_EQ (firstBox->getOwnerType(), K::textBoxType);
        // The new box brings its own terminator, so two pasted glyphs make three elements.
        EXPECT_EQ (charactersOf (*firstBox), (std::vector<int> { 'x', 'y', 10 }));
        EXPECT_EQ (charactersOf (*Element::getBuffer (buffer->getElementTree (2))), (std::vector<int> { 'z', 10 }));

        if (withUndo)
        {
            // Text box, run [image], text box, run [lineBreak]: four separate actions.
            EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 4);
            // All four actions lie in one transaction, so a single undo empties the buffer.
            undo.undo();
            EXPECT_EQ (buffer->size(), 0u);
        }
    }
}

TEST (DocumentBuffer, InsertedTreesAreCopiesWithoutMarginIcons)
{
    auto buffer = textBuffer ("ab");
    auto source = glyphTree ('Q');
    source.setProperty (K::marginIcons, juce::Array<juce::var> { "0123" }, nullptr);
    source.setProperty (K::bold, true, nullptr);
    // The same tree twice, to show that each insertion makes its own copy; one shared tree would
    // let an edit of one glyph change the other.
    const juce::ValueTree trees[] = { source, source };
    const juce::ValueTree* position = trees;

    EXPECT_EQ (buffer->insertElements (position, std::end (trees), 1, nullptr), 2);
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'a', 'Q', 'Q', 'b', 10 }));

    const auto copy = buffer->getElementTree (1);
    // ValueTree compares by identity here, so trees with equal contents still count as different.
    EXPECT_NE (copy, source);
    EXPECT_NE (copy, buffer->getElementTree (2));
    EXPECT_FALSE (copy.hasProperty (K::marginIcons));
    EXPECT_TRUE (GlyphElement::isBold (copy));
    EXPECT_TRUE (source.hasProperty (K::marginIcons)); // the given trees stay as they were
}

TEST (DocumentBuffer, BuffersWithoutAcceptedTypesSkipEverything)
{
    DocumentBuffer headerFooter (K::headerFooterType, true);
    const juce::ValueTree trees[] = { glyphTree ('a'), TextBoxElement::make() };
    const juce::ValueTree* position = trees;
    // Trees that are not accepted are passed over rather than stopping the call, so position
    // reaches the end although the result is 0.
    EXPECT_EQ (headerFooter.insertElements (position, std::end (trees), 0, nullptr), 0);
    EXPECT_EQ (position, std::end (trees));
    EXPECT_EQ (headerFooter.size(), 1u);

    // An index outside the buffer inserts nothing.
    position = trees;
    auto box = textBuffer();
    EXPECT_EQ (box->insertElements (position, std::end (trees), 9, nullptr), 0);
    EXPECT_EQ (box->size(), 4u);
}

TEST (DocumentBuffer, InsertTextMakesStyledGlyphsAsOneAction)
{
    DocumentBuffer::Ptr buffer = new DocumentBuffer (K::textBoxType, true);
    juce::UndoManager undo;

    // Inserting nothing answers false and leaves no action behind, so the user gets no undo step
    // without an effect.
    EXPECT_FALSE (buffer->insertText ("", {}, 0, undo));
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0);

    auto style = makeGlyphTree();
    GlyphElement::setFontSize (style, 18.0f, nullptr);
    GlyphElement::setItalic (style, true, nullptr);
    style.setProperty (K::marginIcons, juce::Array<juce::var> { "x" }, nullptr);

    // Seven bytes of UTF-8 but three characters: h, one of two bytes and one of four. The buffer
    // gets one element per character, so the terminator ends up at index 3.
    const auto text = juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9\xf0\x9f\x98\x80"));
    ASSERT_TRUE (buffer->insertText (text, style, 0, undo));
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'h', 0xE9, 0x1F600, 10 }));

    // Checks the last typed glyph, so the style has to reach beyond the first character.
    const auto glyph = buffer->getElementTree (2);
    EXPECT_EQ (Element::getFontSize (glyph), 18.0f);
    EXPECT_TRUE (GlyphElement::isItalic (glyph));
    EXPECT_FALSE (glyph.hasProperty (K::marginIcons));
    EXPECT_FALSE (glyph.hasProperty (K::font)); // typed text leaves the font to the style
    // Margin icons were left off the glyphs only; the caller's style tree keeps them.
    EXPECT_TRUE (style.hasProperty (K::marginIcons));

    undo.undo();
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 10 }));
}

TEST (DocumentBuffer, MakeGlyphSetsTheFontUnlessNoFont)
{
    auto style = makeGlyphTree();
    GlyphElement::setFont (style, 2, nullptr);

    // An explicit font wins over the style's, so 7 replaces 2. With noFont the style's 2 remains,
    // and without a style there is no font property at all.
    EXPECT_EQ (GlyphElement::getFont (DocumentBufferElement::makeGlyph ('a', style, 7)->getTree()), 7);
    EXPECT_EQ (GlyphElement::getFont (DocumentBufferElement::makeGlyph ('a', style, DocumentBufferElement::noFont)->getTree()), 2);
    EXPECT_FALSE (DocumentBufferElement::makeGlyph ('a', {}, DocumentBufferElement::noFont)->getTree().hasProperty (K::font));
    EXPECT_EQ (DocumentBufferElement::makeGlyph ('a', {}, 0)->getTree()[K::character], juce::var (juce::int64 ('a')));
}

TEST (DocumentBuffer, InsertingAtTheEndTellsNoListener)
{
    auto buffer = textBuffer ("ab");
    // With the terminator gone, index 2 is the true end of the buffer. Otherwise the terminator
    // would follow each insertion and be the one to tell.
    buffer->erase (buffer->begin() + 2, buffer->end()); // drop the terminator: "ab"
    RecordingListener first, last;
    first.attachTo (buffer->getElement (0));
    last.attachTo (buffer->getElement (1));

    juce::UndoManager undo;
    buffer->insertText ("cd", {}, 2, undo);

    // Messages go to the element behind the change, and here there is none. The elements in front
    // keep their indices and have nothing to learn.
    EXPECT_TRUE (first.events.empty());
    EXPECT_TRUE (last.events.empty());
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'a', 'b', 'c', 'd' }));
}

TEST (DocumentBuffer, InsertingInFrontTellsTheFollowingElementOncePerElementThenItsIndex)
{
    auto buffer = textBuffer ("ab");
    RecordingListener behind, before;
    behind.attachTo (buffer->getElement (1));
    before.attachTo (buffer->getElement (0));

    juce::UndoManager undo;
    buffer->insertText ("xyz", {}, 1, undo);

    // Three insertions and then one index message. The listener's element moves from 1 to 4, and
    // the messages arrive in buffer order, so the i-th names the element now at 1 + i.
    ASSERT_EQ (behind.events.size(), 4u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (behind.events[(size_t) i].kind, "inserted");
        EXPECT_EQ (behind.events[(size_t) i].inserted, buffer->getElement (1 + i));
    }
    EXPECT_EQ (behind.events[3].kind, "index");
    EXPECT_EQ (behind.events[3].index, 4);
    EXPECT_TRUE (before.events.empty());
}

TEST (DocumentBuffer, UndoingAnEraseRestoresTheSameObjectsAndTellsTheirIndex)
{
    auto buffer = textBuffer ("abcdef"); // + terminator at 6
    // Taken before the erase, to prove later that undo puts back these objects and not copies.
    const auto before = elementsOf (*buffer);
    RecordingListener erasedFirst, erasedSecond, behind;
    erasedFirst.attachTo (buffer->getElement (2));
    erasedSecond.attachTo (buffer->getElement (3));
    behind.attachTo (buffer->getElement (4));

    juce::UndoManager undo;
    // The range is half-open: 2 to 4 removes c and d. The undo manager owns the action from here
    // on.
    ASSERT_TRUE (undo.perform (new DocumentBufferEraseElementsAction (buffer, 2, 4)));
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'a', 'b', 'e', 'f', 10 }));

    for (auto* listener : { &erasedFirst, &erasedSecond })
    {
        ASSERT_EQ (listener->events.size(), 1u);
        EXPECT_EQ (listener->events[0].kind, "erased");
        // Both erased elements get the same position, the place where the first element after the
        // gap now stands, and not their own former indices.
        EXPECT_EQ (listener->events[0].position - buffer->begin(), 2);
        EXPECT_NE (listener->getElement(), nullptr); // the action keeps the element alive
    }
    ASSERT_EQ (behind.events.size(), 1u);
    // The e moved from 4 to 2 and hears of it once, not once per erased element.
    EXPECT_EQ (behind.events[0].index, 2);

    behind.events.clear();
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (elementsOf (*buffer), before);
    // Undo speaks like an insertion: one message for each returning element and then the index,
    // back at 4.
    ASSERT_EQ (behind.events.size(), 3u);
    EXPECT_EQ (behind.events[0].inserted, before[2]);
    EXPECT_EQ (behind.events[1].inserted, before[3]);
    EXPECT_EQ (behind.events[2].index, 4);

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'a', 'b', 'e', 'f', 10 }));
}

TEST (DocumentBuffer, ErasingTheLastElementsTellsNoIndex)
{
    auto buffer = textBuffer ("abc");
    RecordingListener erased, front;
    // Index 3 is the terminator of "abc"; it can be erased and watched like other elements.
    erased.attachTo (buffer->getElement (3));
    front.attachTo (buffer->getElement (0));

    // Performed directly, without an undo manager, so the test can look at the elements the action
    // holds.
    DocumentBufferEraseElementsAction action (buffer, 2, 4);
    ASSERT_TRUE (action.perform());
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'a', 'b' }));
    ASSERT_EQ (erased.events.size(), 1u);
    // Nothing follows the erased run, so the position is the end of the buffer and no index
    // message is due.
    EXPECT_TRUE (erased.events[0].position == buffer->end());
    EXPECT_TRUE (front.events.empty());
    EXPECT_EQ (action.getElements().size(), 2u);
}

TEST (DocumentBuffer, InsertActionKeepsTheSameElementWhileUndone)
{
    auto buffer = textBuffer ("ab");
    auto element = DocumentBufferElement::makeGlyph ('N', {}, DocumentBufferElement::noFont);
    // Remembered before the pointer is moved away; afterwards the local unique pointer is empty.
    auto* object = element.get();

    juce::UndoManager undo;
    ASSERT_TRUE (buffer->insertElement (1, std::move (element), &undo));
    EXPECT_EQ (buffer->getElement (1), object);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'a', 'b', 10 }));
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (buffer->getElement (1), object);
}

TEST (DocumentBuffer, ActionsHoldTheirRunExactlyWhileOutsideTheBuffer)
{
    auto buffer = textBuffer ("ab");
    std::vector<std::unique_ptr<DocumentBufferElement>> run;
    run.push_back (DocumentBufferElement::makeGlyph ('x', {}, 0));
    run.push_back (DocumentBufferElement::makeGlyph ('y', {}, 0));
    // Read before the action is built, because the action moves the elements out of run.
    const auto* x = run[0].get();

    // Nothing enters the buffer yet. The constructor takes the two elements over and covers the
    // indices 2 to 4, just ahead of the terminator.
    DocumentBufferInsertElementsAction insert (buffer, 2, run.begin(), run.end());
    EXPECT_EQ (insert.getFirst(), 2);
    EXPECT_EQ (insert.getEnd(), 4);
    EXPECT_EQ (insert.getElements().size(), 2u);
    // Actions answer false when asked for a step that does not fit their state: undo before
    // perform, or perform twice. Otherwise a run could be inserted or taken out a second time.
    EXPECT_FALSE (insert.undo()); // not in effect yet

    ASSERT_TRUE (insert.perform());
    EXPECT_TRUE (insert.getElements().empty());
    EXPECT_FALSE (insert.perform()); // already in effect
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'a', 'b', 'x', 'y', 10 }));

    ASSERT_TRUE (insert.undo());
    EXPECT_EQ (insert.getElements()[0].get(), x);
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'a', 'b', 10 }));

    // Given a single index, the action covers one element, here 0 to 1.
    DocumentBufferEraseElementsAction erase (buffer, 0);
    EXPECT_EQ (erase.getEnd(), 1);
    EXPECT_FALSE (erase.undo()); // nothing taken out yet
    ASSERT_TRUE (erase.perform());
    EXPECT_EQ (erase.getElements().size(), 1u);
    EXPECT_FALSE (erase.perform());
}

TEST (DocumentBuffer, TwoInsertionsStayTwoActionsOfTenUnits)
{
    auto buffer = textBuffer ("");
    juce::UndoManager undo (30000, 30);
    // Puts both insertions into one transaction, so that the count below shows whether they were
    // merged.
    undo.beginNewTransaction();
    buffer->insertText ("a", {}, 0, undo);
    buffer->insertText ("b", {}, 1, undo);

    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 2);
    DocumentBufferInsertElementsAction probe (buffer, 0, DocumentBufferElement::makeGlyph ('c', {}, 0));
    EXPECT_EQ (probe.getSizeInUnits(), 10);
    // A null result tells the undo manager not to merge the action with its neighbour, so each
    // insertion keeps its own run of elements.
    EXPECT_EQ (probe.createCoalescedAction (&probe), nullptr);
    DocumentBufferEraseElementsAction erase (buffer, 0);
    EXPECT_EQ (erase.getSizeInUnits(), 10);
    EXPECT_EQ (erase.createCoalescedAction (&erase), nullptr);

    undo.undo(); // the whole transaction
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 10 }));
}

TEST (DocumentBuffer, RangesOutsideTheBufferChangeNothing)
{
    auto buffer = textBuffer ("ab"); // size 3
    const auto before = elementsOf (*buffer);

    struct Range
    {
        int first, end;
    };
    // With a size of 3 these are a negative start, a reversed range, an end past the buffer, an
    // empty range that starts past it and one that begins at the end and runs over. None may be
    // cut down to a part that fits.
    for (const auto& r : { Range { -1, 1 }, Range { 2, 1 }, Range { 0, 4 }, Range { 4, 4 }, Range { 3, 5 } })
    {
        DocumentBuffer::ElementList list;
        // One element is already in the list, to show that a refused erase neither adds to it nor
        // clears it.
        list.push_back (DocumentBufferElement::makeGlyph ('k', {}, 0));
        EXPECT_FALSE (buffer->eraseRange (r.first, r.end, list)) << r.first << ".." << r.end;
        EXPECT_EQ (list.size(), 1u);

        juce::UndoManager undo;
        EXPECT_FALSE (undo.perform (new DocumentBufferEraseElementsAction (buffer, r.first, r.end)));
        // An action whose perform fails is not kept, so there is no step to undo.
        EXPECT_FALSE (undo.canUndo());
        EXPECT_EQ (elementsOf (*buffer), before);
    }

    // Index 3 would be valid and append, so 4 is the first one too large.
    for (int index : { -1, 4, 100 })
    {
        DocumentBuffer::ElementList list;
        list.push_back (DocumentBufferElement::makeGlyph ('k', {}, 0));
        EXPECT_FALSE (buffer->insertRange (index, list)) << index;
        // The refused element stays with the caller; taking it out of the list would destroy or
        // lose it.
        EXPECT_EQ (list.size(), 1u);

        juce::UndoManager undo;
        EXPECT_FALSE (buffer->insertElement (index, DocumentBufferElement::makeGlyph ('k', {}, 0), &undo));
        EXPECT_FALSE (buffer->insertText ("k", {}, index, undo));
        EXPECT_FALSE (undo.canUndo());
        EXPECT_EQ (elementsOf (*buffer), before);
    }

    // An action whose range no longer fits the buffer answers false on undo, and the undo
    // manager then drops its history.
    juce::UndoManager undo;
    // Appends at 3, so this action covers 3 to 5. Once the buffer has been emptied and refilled
    // with one element, that range no longer exists.
    ASSERT_TRUE (buffer->insertText ("xy", {}, 3, undo));
    buffer->erase (buffer->begin(), buffer->end()); // changed behind the undo manager's back
    DocumentBufferInsertElementsAction direct (buffer, 0, DocumentBufferElement::makeGlyph ('k', {}, 0));
    ASSERT_TRUE (direct.perform());
    undo.undo();
    EXPECT_FALSE (undo.canUndo());
    // The failed undo leaves the single new element where it is.
    EXPECT_EQ (buffer->size(), 1u);
}

TEST (DocumentBuffer, UndoingAChainOfEditsRestoresEveryEarlierState)
{
    // The fixed seed makes the same chain of edits on each run with the same standard library, so
    // a failure can be repeated.
    std::mt19937 random (7);
    auto buffer = textBuffer ("0123456789");
    // Sixty actions of 10 units make 600, well under the limit of 30000, so no early step is
    // dropped before it is undone.
    juce::UndoManager undo (30000, 1000);
    std::vector<std::vector<const DocumentBufferElement*>> states { elementsOf (*buffer) };

    for (int step = 0; step < 60; ++step)
    {
        // Gives each edit its own transaction, so one undo goes back exactly one state.
        undo.beginNewTransaction();
        const auto size = static_cast<int> (buffer->size());
        // The upper bound is included, since inserting at the end is allowed.
        const int at = std::uniform_int_distribution<int> (0, size) (random);

        if (size > 0 && random() % 2 == 0)
        {
            // Removes one to four elements. When at equals size, the start is pulled back by one
            // and the range still holds an element: size 5 and at 5 give 4 to 5. The terminator
            // may be erased as well.
            const int end = std::min (size, at + 1 + static_cast<int> (random() % 4));
            ASSERT_TRUE (undo.perform (new DocumentBufferEraseElementsAction (buffer, std::min (at, size - 1), end)));
        }
        else
        {
            ASSERT_TRUE (buffer->insertText ("pq", {}, at, undo));
        }

        // With the starting state this makes 61 entries. The stored addresses remain meaningful
        // because the actions keep erased elements alive.
        states.push_back (elementsOf (*buffer));
    }

    // Goes from the last state down to the first; stopping at i = 1 also keeps the unsigned index
    // from wrapping below 0.
    for (auto i = states.size() - 1; i > 0; --i)
    {
        ASSERT_TRUE (undo.undo());
        ASSERT_EQ (elementsOf (*buffer), states[i - 1]) << i;
    }

    // The way forward again: redo has to bring back the same objects, including the inserted
    // glyphs that undo had taken out.
    for (std::size_t i = 1; i < states.size(); ++i)
    {
        ASSERT_TRUE (undo.redo());
        ASSERT_EQ (elementsOf (*buffer), states[i]) << i;
    }
}

TEST (DocumentBuffer, IndexOfSearchesFromTheHint)
{
    auto buffer = textBuffer ("abcdefghij"); // 11 elements
    const auto elements = elementsOf (*buffer);
    const int count = static_cast<int> (elements.size());

    // An in-order visit under one key: after each hit the stored hint is the next index,
    // so the first look finds the next element whatever hint the caller passes.
    for (int i = 0; i < count; ++i)
    {
        // Only the first call needs a real hint. The later 1000 is ignored because key 5 is
        // already the stored key.
        EXPECT_EQ (buffer->indexOf (elements[(size_t) i], 5, i == 0 ? 0 : 1000), i);
        EXPECT_EQ (buffer->getSearchHint(), i + 1);
        EXPECT_EQ (buffer->getSearchKey(), 5);
    }

    // A new key takes the given hint; hints beyond either end are clamped.
    struct Case
    {
        // The key names a series of searches; a key other than the stored one makes the buffer
        // take the given hint. The sweep at the end uses a new key for each search, so hint 2 and
        // target 3 give 303 and no earlier hint carries over.
        int key, hint, target;
    };
    // The targets lie at, ahead of and behind the hint, so the search has to work in both
    // directions. The hint 1000 is clamped to the end and -5 to the start.
    for (const auto& c : { Case { 6, 1000, 10 }, Case { 7, 1000, 0 }, Case { 8, -5, 10 }, Case { 9, 4, 9 },
                           Case { 10, 4, 0 }, Case { 11, 10, 3 } })
    {
        EXPECT_EQ (buffer->indexOf (elements[(size_t) c.target], c.key, c.hint), c.target) << c.key;
        EXPECT_EQ (buffer->getSearchHint(), c.target + 1);
    }

    // Every element from every hint.
    for (int hint = -1; hint <= count + 1; ++hint)
        for (int target = 0; target < count; ++target)
            ASSERT_EQ (buffer->indexOf (elements[(size_t) target], 100 + hint * 100 + target, hint), target);
}

TEST (DocumentBuffer, IndexOfAnElementNotInTheBufferIsMinusOne)
{
    auto buffer = textBuffer ("abcd");
    const auto stranger = DocumentBufferElement::makeGlyph ('z', {}, 0);

    // The hint also serves as the key, so each search is a new one. It has to end after covering
    // the whole buffer, whichever side it starts from.
    for (int hint : { -3, 0, 2, 4, 50 })
        EXPECT_EQ (buffer->indexOf (stranger.get(), hint, hint), -1) << hint;

    DocumentBuffer empty (K::documentType, false);
    EXPECT_EQ (empty.indexOf (stranger.get(), 1, 0), -1);
    // A null element is simply not found.
    EXPECT_EQ (empty.indexOf (nullptr, 2, 0), -1);
}

TEST (DocumentBuffer, CloneCopiesEveryTreeAndKeepsOneTerminator)
{
    auto buffer = textBuffer ("ab");
    // Set on the original only to show that the clone leaves margin icons out.
    buffer->getElementTree (0).setProperty (K::marginIcons, juce::Array<juce::var> { "id" }, nullptr);

    // Held by a counting pointer, which deletes the clone at the end of the test.
    juce::DynamicObject::Ptr copyObject = buffer->clone();
    auto* copy = dynamic_cast<DocumentBuffer*> (copyObject.get());
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getOwnerType(), K::textBoxType);
    // A single terminator: the new buffer must not begin with its own and then receive the copied
    // one as well.
    EXPECT_EQ (charactersOf (*copy), (std::vector<int> { 'a', 'b', 10 }));

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE (copy->getElement (i), buffer->getElement (i));
        EXPECT_NE (copy->getElementTree (i), buffer->getElementTree (i));
        // The expected tree is the original's without margin icons, compared by content because
        // the clone holds trees of its own.
        auto expected = buffer->getElementTree (i).createCopy();
        expected.removeProperty (K::marginIcons, nullptr);
        EXPECT_TRUE (copy->getElementTree (i).isEquivalentTo (expected)) << i;
    }
    EXPECT_FALSE (copy->getElementTree (0).hasProperty (K::marginIcons));

    // A var holding a buffer clones through the buffer.
    juce::var held (buffer.get());
    auto cloned = held.clone();
    EXPECT_NE (cloned.getDynamicObject(), buffer.get());
    EXPECT_NE (dynamic_cast<DocumentBuffer*> (cloned.getDynamicObject()), nullptr);
}

TEST (DocumentBuffer, ListenersAndElementsDetachOnDestruction)
{
    auto element = std::make_unique<DocumentBufferElement> (K::glyphType);
    RecordingListener a;
    {
        RecordingListener b;
        a.attachTo (element.get());
        b.attachTo (element.get());
        // The inner scope ends after this, and the destruction of b has to take it off the
        // element's list; otherwise the element would later call a dead listener.
        EXPECT_EQ (element->getListeners().size(), 2u);
    }
    ASSERT_EQ (element->getListeners().size(), 1u);
    EXPECT_EQ (element->getListeners()[0], &a);

    // A copy follows the same element and leaves with its own destruction.
    {
        // Copying a listener attaches the copy too, so the element has two entries until this
        // scope ends.
        RecordingListener copy (a);
        EXPECT_EQ (copy.getElement(), element.get());
        EXPECT_EQ (element->getListeners().size(), 2u);
    }
    EXPECT_EQ (element->getListeners().size(), 1u);

    // Re-attaching moves the listener.
    DocumentBufferElement other (K::glyphType);
    a.attachTo (&other);
    EXPECT_TRUE (element->getListeners().empty());
    // Moving back also has to remove the listener from other, which is checked at the end.
    a.attachTo (element.get());

    element.reset();
    // The dying element clears its listeners' pointers, so a listener can be asked for its element
    // afterwards and gets null.
    EXPECT_EQ (a.getElement(), nullptr);
    EXPECT_TRUE (other.getListeners().empty());
}

TEST (DocumentBuffer, AListenerMayDetachAnotherWhileBeingTold)
{
    // Removes another listener in the middle of a notification, which changes the list while the
    // element goes through it.
    struct Detacher : RecordingListener
    {
        DocumentBufferListener* victim = nullptr;
        void indexChanged (int i) override
        {
            RecordingListener::indexChanged (i);
            victim->detach();
        }
    };

    DocumentBufferElement element (K::glyphType);
    Detacher first;
    RecordingListener second;
    first.victim = &second;
    // The order matters: first is attached before second and is told before it, so second is gone
    // by the time its turn would come.
    first.attachTo (&element);
    second.attachTo (&element);

    element.notifyIndexChanged (3);
    EXPECT_EQ (first.events.size(), 1u);
    EXPECT_TRUE (second.events.empty());
    EXPECT_EQ (element.getListeners().size(), 1u);
}

// An element tells its listeners of every change of its tree's properties, however the
// change is made (directly, through an undo manager, by undoing it, on another handle of the
// tree); a listener that leaves meanwhile, or one that leaves while another is told, is not
// told afterwards, and one that joins meanwhile is told only of later changes.
TEST (DocumentBuffer, AnElementTellsItsListenersOfItsTreesPropertyChanges)
{
    DocumentBufferElement element (K::glyphType);
    RecordingListener first, second;
    first.attachTo (&element);
    second.attachTo (&element);

    // The second change goes through this manager and is then undone, so it accounts for two of
    // the three messages.
    juce::UndoManager undo;
    auto other = element.getTree(); // another handle of the same tree
    other.setProperty (K::bold, true, nullptr);
    GlyphElement::setFontSize (other, 20.0f, &undo);
    undo.undo();
    other.setProperty (K::bold, true, nullptr); // the same value: no change
    for (const auto* listener : { &first, &second })
    {
        // Bold, the font size being set and the font size being undone. Setting bold to the value
        // it already has adds no fourth message.
        ASSERT_EQ (listener->events.size(), 3u);
        EXPECT_EQ (listener->events[0].kind, "property bold");
        EXPECT_EQ (listener->events[1].kind, "property fontSize");
        EXPECT_EQ (listener->events[2].kind, "property fontSize");
    }

    // On its first message it detaches the victim, attaches the joiner and then leaves itself,
    // which brings all three changes of the list into one notification.
    struct Leaver : RecordingListener
    {
        DocumentBufferListener* victim = nullptr;
        RecordingListener* joiner = nullptr;
        DocumentBufferElement* at = nullptr;
        void elementTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            RecordingListener::elementTreePropertyChanged (tree, property);
            if (victim != nullptr)
                victim->detach();
            if (joiner != nullptr)
                joiner->attachTo (at);
            detach();
        }
    };
    Leaver leaver;
    RecordingListener joiner;
    // With second gone, the list is now first, leaver, last. The victim therefore stands behind
    // the leaver and has not been told yet when it is detached.
    leaver.attachTo (&element);
    second.detach();
    RecordingListener last;
    last.attachTo (&element);
    leaver.victim = &last;
    leaver.joiner = &joiner;
    leaver.at = &element;
    first.events.clear();
    // first is told, then leaver, which changes the list. Neither last, removed just before its
    // turn, nor joiner, added during the round, may receive this change.
    other.setProperty (K::italic, true, nullptr);
    EXPECT_EQ (first.events.size(), 1u);
    EXPECT_EQ (leaver.events.size(), 1u);
    EXPECT_TRUE (last.events.empty()) << "left while another was told";
    EXPECT_TRUE (joiner.events.empty()) << "joined while the change was told";
    ASSERT_EQ (element.getListeners().size(), 2u);
    EXPECT_EQ (element.getListeners()[0], &first);
    EXPECT_EQ (element.getListeners()[1], &joiner);

    // With no listener left the element hears nothing more; a new one is told again.
    first.detach();
    joiner.detach();
    // Nobody is attached, so this change is lost; a later listener does not hear of it afterwards.
    other.setProperty (K::color, 1, nullptr);
    first.attachTo (&element);
    other.setProperty (K::color, 2, nullptr);
    // One message for italic after the list was cleared, and one for the colour set after
    // attaching again.
    EXPECT_EQ (first.events.size(), 2u);
    EXPECT_EQ (first.events.back().kind, "property color");
    EXPECT_TRUE (joiner.events.empty());
}

TEST (DocumentBuffer, ContainerTreesCreateTheirBufferOnce)
{
    using Getter = DocumentBuffer* (*) (juce::ValueTree, bool);
    // Each row names the function, the type of the tree it is called with and the owner type its
    // buffer should get.
    const std::tuple<Getter, juce::Identifier, juce::Identifier> rows[] = {
        { Element::getOrCreateBuffer, K::multipleChoiceType, K::multipleChoiceType },
        { Element::getOrCreateAnswerBuffer, K::multipleChoiceAnswerType, K::multipleChoiceAnswerType },
        { Element::getOrCreateTextBoxBuffer, K::textBoxType, K::textBoxType },
        { Element::getOrCreateHeaderFooterBuffer, K::headerFooterType, K::headerFooterType },
    };

    for (const auto& [get, treeType, ownerType] : rows)
    {
        for (bool empty : { false, true })
        {
            juce::ValueTree tree (treeType);
            // A true flag creates the buffer without a terminator, so its size is 0 instead of 1.
            auto* buffer = get (tree, empty);
            ASSERT_NE (buffer, nullptr);
            EXPECT_EQ (buffer->getOwnerType(), ownerType);
            EXPECT_EQ (buffer->size(), empty ? 0u : 1u);
            // The flag counts only on creation. Asking again with the opposite value returns the
            // same buffer and neither adds nor removes a terminator.
            EXPECT_EQ (get (tree, ! empty), buffer);
            EXPECT_EQ (Element::getBuffer (tree), buffer);
        }
    }

    // A "buffer" value that holds no buffer is replaced; an invalid tree gets none.
    juce::ValueTree box (K::textBoxType);
    // The property exists but holds a text, so the check has to look at the kind of value and not
    // just at its presence.
    box.setProperty (K::buffer, "not a buffer", nullptr);
    auto* replaced = Element::getOrCreateTextBoxBuffer (box, false);
    ASSERT_NE (replaced, nullptr);
    EXPECT_EQ (Element::getBuffer (box), replaced);
    EXPECT_EQ (Element::getOrCreateTextBoxBuffer (juce::ValueTree(), false), nullptr);
}

TEST (DocumentBuffer, QuestionAndAnswerTextEndWithATerminator)
{
    auto question = MultipleChoiceElement::make();
    // Sets the text on a new question and creates the buffer along the way, with the question's
    // type as owner.
    MultipleChoice::setQuestionText (question, "Why?");
    auto* buffer = Element::getBuffer (question);
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->getOwnerType(), K::multipleChoiceType);
    EXPECT_EQ (charactersOf (*buffer), (std::vector<int> { 'W', 'h', 'y', '?', 10 }));

    auto answer = MultipleChoiceAnswerElement::make();
    // An empty answer still gets a buffer holding its terminator, so code that reads it finds a
    // line end instead of nothing.
    MultipleChoiceAnswer::setText (answer, "");
    EXPECT_EQ (charactersOf (*Element::getBuffer (answer)), (std::vector<int> { 10 }));
    EXPECT_EQ (Element::getBuffer (answer)->getOwnerType(), K::multipleChoiceAnswerType);
}
