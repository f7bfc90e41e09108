#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>
#include <vector>

class Document;

// An object of a previous-generation document that a flow object refers to (an image, a
// sound, a video link): its identifier, a comment and an optional block of data. The
// importer of such documents derives its resource classes from it.
class Vl2Resource
{
public:
    // Objects of the resource classes are identified by their address as a Vl2Resource
    // when an archive resolves references to them.
    using ArchiveRoot = Vl2Resource;

    virtual ~Vl2Resource() = default;

    juce::Uuid uuid;                               // a new resource has a new random one
    juce::String comment;
    std::unique_ptr<juce::MemoryBlock> data;       // null when the resource has none
};

// What importing attachments needs of a previous-generation document: finding the object
// an attachment refers to, and having that object import itself into the new document for
// one element.
class Vl2AttachmentLookup
{
public:
    virtual ~Vl2AttachmentLookup() = default;
    // The object with the identifier, or null when the document has none.
    virtual Vl2Resource* findResource (const juce::Uuid& id) = 0;
    // The object's own import into document, attached to the element tree.
    virtual void importResource (Vl2Resource& resource, Document& document, const juce::ValueTree& elementTree) = 0;
};

// Base of the flow objects that documents of the previous generation were made of; the
// notation element still is one. It keeps the identifiers of its attachments, which matter
// only when such a document is imported.
class Vl2FlowObject
{
public:
    // Objects of the flow classes are identified by their address as a Vl2FlowObject when
    // an archive resolves references to them.
    using ArchiveRoot = Vl2FlowObject;

    virtual ~Vl2FlowObject();

    // Whether the object is graded.
    virtual bool isAssessment() const { return false; }

    // For each attachment in order: the object it refers to, when the legacy document has
    // it, imports itself into document for the element tree. Missing objects are skipped.
    void importVl2Attachments (Vl2AttachmentLookup& legacyDocument, Document& document,
                               const juce::ValueTree& elementTree) const;

    // Stored under "Attachments"; entries a file leaves unfilled are the null identifier.
    std::vector<juce::Uuid> attachments;
};
