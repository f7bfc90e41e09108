/*
 * Lets a legacy flow object hand its attachments to the importer, one lookup per identifier, so a
 * repeated identifier imports again.
 */
#include "document/Vl2FlowObject.h"

Vl2FlowObject::~Vl2FlowObject() = default;

void Vl2FlowObject::importVl2Attachments (Vl2AttachmentLookup& legacyDocument, Document& document,
                                          const juce::ValueTree& elementTree) const
{
    for (auto id : attachments)
        if (auto* resource = legacyDocument.findResource (id))
            legacyDocument.importResource (*resource, document, elementTree);
}
