#include "document/DocumentNotation.h"

#include "document/ElementTrees.h"

DocumentNotation::Ptr Element::getNotation (const juce::ValueTree& tree)
{
    if (auto* wrapper = dynamic_cast<Veltrana2Notation*> (tree.getProperty (DocumentKeys::notation).getDynamicObject()))
        return wrapper->getNotation();

    return nullptr;
}
