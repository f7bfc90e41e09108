#pragma once

#include <string_view>

// What the archive checks in XML text before it hands the text to the framework's XML
// parser. That parser recurses once per nested element, and expands the entities that a
// DOCTYPE declares without any limit (an entity that refers to itself never ends), so text
// from a file must be bounded first.
enum class XmlTextRisk
{
    none,
    nestedTooDeep,      // elements nest deeper than the limit
    declaresEntities    // a DOCTYPE declares entities (the framework's "<!ENTITY")
};

// One linear pass over UTF-8 (or any ASCII-compatible) text. It counts element nesting as
// the parser does, never less: comments, processing instructions and CDATA sections hold no
// elements, closing tags and "/>" end them, quoted attribute values are skipped. Text the
// parser would reject may be counted deeper than the parser gets; that only refuses text
// that would not load anyway.
XmlTextRisk scanXmlText (std::string_view text, int depthLimit) noexcept;
