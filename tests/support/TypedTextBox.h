#pragma once

// A text box of typed characters for the benches of what a character costs: words of five
// letters, each glyph made as typing makes it, with the document's typing attributes.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"

#include <memory>

namespace typedtext
{
// Appends to the document's flow a text box of the given number of typed characters.
inline void typeTextBox (Document& document, int characters)
{
    auto box = TextBoxElement::make();
    auto& glyphs = *Element::getOrCreateTextBoxBuffer (box, true);
    const auto style = document.getTypingAttributes();
    for (int i = 0; i < characters; ++i)
        glyphs.push_back (DocumentBufferElement::makeGlyph (i % 6 == 5 ? ' ' : 'a', style, DocumentBufferElement::noFont));
    glyphs.emplace_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("glyph")));
    document.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (box, true));
}
} // namespace typedtext
