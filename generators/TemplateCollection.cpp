/*
 * Loads groups of four-part templates from JSON, either out of a zip archive built into the
 * program or from the user's folders. Both routes pass a file's bytes through groupFromBytes,
 * which checks the UTF-8, parses the text under a depth limit and tests the shape of the group.
 * Files that fail a step are left out silently, and the rest are appended to the caller's array.
 * The list check reads each element into a real template, so an accepted group has elements that
 * readJson takes.
 */
#include "generators/TemplateCollection.h"

#include "generators/FourPartTemplate.h"
#include "primitives/StrictJson.h"
#include "primitives/TextBytes.h"

#include <filesystem>
#include <set>
#include <string>

extern const unsigned char fourPartTemplateArchiveData[];
extern const std::size_t fourPartTemplateArchiveSize;

// Counts open brackets and braces outside strings and keeps the highest count. {"a":[1]} gives 2,
// while {"a":"[["} gives 1. Surplus closing brackets stop at zero, so they cannot hide later
// nesting.
int jsonNestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (inString)
        {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max (deepest, ++depth);
        else if (c == ']' || c == '}')
            depth = std::max (0, depth - 1);
    }
    return deepest;
}

juce::var parseTemplateJson (const juce::String& text)
{
    juce::var value;
    StrictJsonLimits limits;
    limits.maxDepth = maxJsonDepth;
    // Failure is reported as a void value, which isTemplateGroupJson rejects.
    if (parseStrictJson (text, value, limits).failed())
        return {};
    return value;
}

bool isTemplateListJson (const juce::var& value)
{
    const auto* list = value.getArray();
    if (list == nullptr || list->isEmpty())
        return false;
    FourPartTemplate scratch (0);
    for (const juce::var& element : *list)
    {
        const bool read = scratch.readJson (element);
        // One scratch template serves all elements, so it is cleared after each read, also a
        // failed one, before the result is examined.
        scratch.reset();
        if (! read)
            return false;
    }
    return true;
}

bool isTemplateGroupJson (const juce::var& value)
{
    return ! value.isVoid() && value.getDynamicObject() != nullptr && value["gengroup"].isString() && isTemplateListJson (value["gens"]);
}

namespace
{
// The group in the bytes, or void.
juce::var groupFromBytes (const void* data, size_t size)
{
    const prim::TextFromBytes text = prim::textFromUtf8 (data, size);
    if (! text.valid)
        return {};
    juce::var value = parseTemplateJson (text.text);
    return isTemplateGroupJson (value) ? value : juce::var();
}
} // namespace

BuiltInTemplates::BuiltInTemplates() : BuiltInTemplates (fourPartTemplateArchiveData, fourPartTemplateArchiveSize) {}

// The zip reads from the stream, and the stream reads from bytes without a copy of its own. All
// three must therefore live together, and bytes and stream must be constructed before what uses
// them.
BuiltInTemplates::BuiltInTemplates (const void* data, size_t size)
    : bytes (data, size),
      stream (std::make_unique<juce::MemoryInputStream> (bytes, false)),
      zip (std::make_unique<juce::ZipFile> (*stream))
{
}

BuiltInTemplates::~BuiltInTemplates() = default;

juce::StringArray BuiltInTemplates::categoryEntries() const
{
    juce::StringArray names;
    for (int i = 0; i < zip->getNumEntries(); ++i)
        if (const auto* entry = zip->getEntry (i); entry != nullptr && entry->filename.endsWith ("/"))
            names.add (entry->filename);
    return names;
}

void BuiltInTemplates::loadBuiltInCategory (const juce::String& folderEntryName, juce::Array<juce::var>& groups) const
{
    const int count = zip->getNumEntries();
    int i = 0;
    while (i < count && zip->getEntry (i)->filename != folderEntryName)
        ++i;
    if (i >= count)
        return;
    // Relies on the archive listing a folder entry before its files. With A/, A/x.json, B/, asking
    // for A/ reads x.json and stops at B/. An entry for a subfolder ends the scan as well. An
    // unknown folder name has already returned with groups unchanged.
    for (++i; i < count; ++i)
    {
        const juce::String name = zip->getEntry (i)->filename;
        if (name.endsWith ("/"))
            break;
        if (! name.endsWith (".json"))
            continue;
        std::unique_ptr<juce::InputStream> entryStream (zip->createStreamForEntry (i));
        if (entryStream == nullptr)
            continue;
        juce::MemoryBlock data;
        entryStream->readIntoMemoryBlock (data);
        const juce::var group = groupFromBytes (data.getData(), data.getSize());
        if (! group.isVoid())
            groups.add (group);
    }
}

namespace
{
// Goes through subfolders depth first. The canonical path is remembered, so a folder reached again
// through a link is read once and a cycle of links ends. The starting folder has depth 0 and
// folders deeper than 32 are ignored.
void searchFolder (const juce::File& folder, juce::Array<juce::var>& groups, std::set<std::string>& visited, int depth)
{
    if (depth > 32)
        return;
    std::error_code error;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    if (error || ! visited.insert (real.string()).second)
        return;
    juce::Array<juce::File> entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        entries.add (entry.getFile());
    // Directory iteration has no fixed order, so sorting makes the order of the groups repeatable.
    entries.sort();
    for (const juce::File& file : entries)
    {
        if (file.isDirectory())
            searchFolder (file, groups, visited, depth + 1);
        else if (file.getFileName().endsWith (".json"))
        {
            juce::MemoryBlock data;
            if (file.loadFileAsData (data))
            {
                const juce::var group = groupFromBytes (data.getData(), data.getSize());
                if (! group.isVoid())
                    groups.add (group);
            }
        }
    }
}
} // namespace

void loadUserCategory (const juce::File& folder, juce::Array<juce::var>& groups)
{
    std::set<std::string> visited;
    searchFolder (folder, groups, visited, 0);
}

juce::Array<juce::File> userCategoryFolders (const juce::File& templatesFolder)
{
    juce::Array<juce::File> folders;
    // A folder counts when a .json file lies directly in it; files further down do not qualify it,
    // although loadUserCategory would read them.
    for (const auto& entry : juce::RangedDirectoryIterator (templatesFolder, false, "*", juce::File::findDirectories))
        if (entry.getFile().getNumberOfChildFiles (juce::File::findFiles, "*.json") > 0)
            folders.add (entry.getFile());
    folders.sort();
    return folders;
}
