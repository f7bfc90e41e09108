// Saving keeps the resources that pictures and margin icons name in one walk of the resources:
// the same file as looking each one up among all the resources, in time linear in the
// document.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/storage/DocumentStorage.h"
#include "support/CpuGrowth.h"
#include "support/SaveGrowthInputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace savegrowthtest
{
namespace K = DocumentKeys;
using savegrowth::numberedId;

// What saving did before: every resource marked, then each picture's and each margin icon's
// resource looked up among all the resources in turn (the first of its id kept); the file
// written from that.
juce::MemoryBlock bytesKeepingEachInTurn (Document& document)
{
    auto manager = document.getResourceManagerTree();
    ResourceManager::markAllDiscardable (manager);
    if (auto* buffer = document.getDocumentBuffer())
        for (auto& element : *buffer)
            if (element->getTree().hasType (K::imageType))
                ResourceManager::keepResource (manager, ImageElement::getResourceHash (element->getTree()));
    for (const auto& icon : document.getDocumentTree().getChildWithName (K::leftMarginType))
        if (icon.hasType (K::marginIconType))
            ResourceManager::keepResource (manager, Resource::getId (MarginIcon::getClickDataTree (icon)));

    juce::MemoryOutputStream out;
    DocumentStorage::writeMagic (out);
    DocumentStorage::writeToStorage (document.getRoot(), out);
    return out.getMemoryBlock();
}

juce::MemoryBlock savedBytes (Document& document)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (document.saveToStream (out).wasOk());
    return out.getMemoryBlock();
}

juce::ValueTree addPicture (Document& document, const juce::String& resourceId)
{
    auto element = ImageElement::make();
    if (resourceId.isNotEmpty())
        ImageElement::setResourceHash (element, juce::Uuid (resourceId), nullptr);
    auto* buffer = document.getDocumentBuffer();
    buffer->insertElement (buffer->size() - 1, std::make_unique<DocumentBufferElement> (element, true), nullptr);
    return element;
}

juce::ValueTree addResource (Document& document, const juce::Identifier& type, const juce::var& id, const juce::String& comment = {})
{
    auto resource = ResourceElement::make (type);
    resource.setProperty (K::id, id, nullptr);
    resource.setProperty (K::comment, comment, nullptr);
    document.getResourceManagerTree().appendChild (resource, nullptr);
    return resource;
}

void addIcon (Document& document, const juce::ValueTree& element, juce::ValueTree target, std::uint64_t number)
{
    auto icon = MarginIconElement::make();
    icon.setProperty (K::attachmentID, numberedId (4, number), nullptr);
    if (target.isValid())
        MarginIconElement::setClickData (icon, target);
    Element::attachMarginIcon (element, document.getDocumentTree(), icon);
}

juce::ValueTree soundTarget (const juce::String& id)
{
    juce::ValueTree target (K::audioResourceType);
    target.setProperty (K::id, id, nullptr);
    return target;
}
} // namespace savegrowthtest

using namespace savegrowthtest;

TEST (SaveGrowth, TheFileIsThatOfKeepingEachResourceInTurn)
{
    const auto a = numberedId (1, 1), b = numberedId (1, 2), sound = numberedId (2, 3), nullId = juce::Uuid::null().toString();
    const struct
    {
        const char* name;
        std::function<void (Document&)> fill;
    } cases[] = {
        { "pictures, sounds and unused resources", [] (Document& d) { d.getRoot().appendChild (juce::ValueTree ("unused"), nullptr); } },
        { "two resources of one id: the first is kept",
          [&] (Document& d)
          {
              addResource (d, K::imageResourceType, a, "first");
              addResource (d, K::imageResourceType, a, "second");
              addPicture (d, a);
          } },
        { "pictures sharing a resource, in any order of the resources",
          [&] (Document& d)
          {
              addResource (d, K::imageResourceType, b);
              addResource (d, K::imageResourceType, a);
              addPicture (d, a);
              addPicture (d, b);
              addPicture (d, a);
          } },
        { "a picture whose resource is missing, and one without an id, beside a resource of the null id",
          [&] (Document& d)
          {
              addResource (d, K::imageResourceType, nullId, "null");
              addResource (d, K::imageResourceType, a);
              addPicture (d, b);
              addPicture (d, {});
          } },
        { "an id in capitals is another id",
          [&] (Document& d)
          {
              addResource (d, K::imageResourceType, a.toUpperCase(), "capitals");
              addResource (d, K::imageResourceType, b);
              addPicture (d, a);
          } },
        { "margin icons: a sound, a link without an id, no target, and a child that is no icon",
          [&] (Document& d)
          {
              addResource (d, K::audioResourceType, sound, "sound");
              addResource (d, K::audioResourceType, a, "kept by the picture");
              auto element = addPicture (d, a);
              addIcon (d, element, soundTarget (sound), 1);
              addIcon (d, element, juce::ValueTree (K::streamingAudioLinkType), 2);
              addIcon (d, element, {}, 3);
              auto stray = soundTarget (b);
              Element::getLeftMarginTree (d.getDocumentTree()).appendChild (stray, nullptr);
              addResource (d, K::audioResourceType, b, "named by no icon");
          } },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        auto document = savegrowth::documentOfPictures (3);
        row.fill (*document);
        const auto expected = bytesKeepingEachInTurn (*document);
        ResourceManager::clearDiscardMarks (document->getResourceManagerTree());
        const auto saved = savedBytes (*document);
        EXPECT_EQ (saved.getSize(), expected.getSize());
        EXPECT_TRUE (saved == expected);
    }
}

// A resource whose "id" is no text names nothing; the framework takes a flag false as equal to
// any text that does not start with a number, and a number as equal to a text that starts with
// it: such a resource in front of a picture's own must not be kept in its place, losing the
// picture from the file.
TEST (SaveGrowth, AResourceOfANumberOrFlagIdDoesNotTakeAPicturesPlace)
{
    Document document;
    const juce::String letterId ("a0000000000000000000000000000001"), digitId ("7a000000000000000000000000000002");
    addResource (document, K::imageResourceType, false, "flag");
    addResource (document, K::imageResourceType, 7.0, "number");
    addResource (document, K::imageResourceType, letterId, "picture one");
    addResource (document, K::imageResourceType, digitId, "picture two");
    addPicture (document, letterId);
    addPicture (document, digitId);

    const auto saved = savedBytes (document);
    Document reopened;
    juce::MemoryInputStream in (saved, false);
    DocumentStorage::readMagic (in);
    ASSERT_TRUE (reopened.loadFromStream (in, Document::makeOpenContext ("saved", in.getTotalLength())).wasOk());
    juce::StringArray kept;
    for (const auto& resource : reopened.getResourceManagerTree())
        kept.add (resource.getProperty (K::comment).toString());
    EXPECT_EQ (kept, juce::StringArray ({ "picture one", "picture two" }));
}

// 8 times the pictures, icons and resources cost about 8 times as much to save; looking up
// each picture's resource among all of them cost 64 times as much. Both counts are past the
// processor's caches (500 pictures fit in them, 4,000 do not).
TEST (SaveGrowth, SavingGrowsLinearlyWithPicturesAndResources)
{
    const auto growth = cpugrowth::measure (2000,
                                            [] (std::uint64_t count)
                                            {
                                                std::shared_ptr<Document> document = savegrowth::documentOfPictures (count);
                                                return [document]
                                                {
                                                    juce::MemoryOutputStream out;
                                                    EXPECT_TRUE (document->saveToStream (out).wasOk());
                                                };
                                            });
    EXPECT_LT (growth.ratio(), cpugrowth::growthLimit) << growth.describe();
}
