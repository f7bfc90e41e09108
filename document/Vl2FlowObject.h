#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

class Document;

// An object of a previous-generation document that a flow object refers to (an image, a
// sound, a text note). The importer of such documents derives its resource classes from it.
class Vl2Resource
{
public:
    virtual ~Vl2Resource() = default;
};

// What importing attachments needs of a previous-generation document: finding the object
// an attachment refers to, and having that object import itself into the new document for
// one element.
class Vl2AttachmentLookup
{
public:
    virtual ~Vl2AttachmentLookup() = default;
    // The object with the id, or null when the document has none.
    virtual Vl2Resource* findResource (std::int32_t id) = 0;
    // The object's own import into document, attached to the element tree.
    virtual void importResource (Vl2Resource& resource, Document& document, const juce::ValueTree& elementTree) = 0;
};

// Base of the flow objects that documents of the previous generation were made of; the
// notation element still is one. It keeps the ids of its attachments, which matter only
// when such a document is imported.
class Vl2FlowObject
{
public:
    virtual ~Vl2FlowObject();

    // Whether the object is graded.
    virtual bool isAssessment() const { return false; }

    // For each attachment in order: the object it refers to, when the legacy document has
    // it, imports itself into document for the element tree. Missing objects are skipped.
    void importVl2Attachments (Vl2AttachmentLookup& legacyDocument, Document& document,
                               const juce::ValueTree& elementTree) const;

    std::vector<std::int32_t> attachments;
};
