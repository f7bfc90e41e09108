#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Where four-part template groups come from: the built-in collection (a zip archive embedded
// in the program, one folder entry per category followed by its group files) and the user's
// "Score Templates" folder (one category per subfolder that directly holds a ".json" file).
// A group file is a JSON object with "gengroup" (the name), "doc" (a description) and "gens"
// (its templates).

// Parses JSON text strictly (parseStrictJson: no single quotes or comments, nothing after
// the value); void when it is not JSON or nests arrays and objects deeper than maxJsonDepth.
constexpr int maxJsonDepth = 64;
juce::var parseTemplateJson (const juce::String& text);
// The nesting depth of arrays and objects in JSON text, strings skipped.
int jsonNestingDepth (const juce::String& text);

// True when the value is not void, its "gengroup" is a string and its "gens" passes
// isTemplateListJson.
bool isTemplateGroupJson (const juce::var& value);
// True when the value is an array of at least one element, each a template that reads.
bool isTemplateListJson (const juce::var& value);

// The built-in collection, read from memory.
class BuiltInTemplates
{
public:
    // The embedded archive.
    BuiltInTemplates();
    // Another archive, for tests; the bytes are copied.
    BuiltInTemplates (const void* data, size_t size);
    ~BuiltInTemplates();

    // The folder entries in directory order ("Romans/", ...).
    juce::StringArray categoryEntries() const;
    // Appends the valid groups of the folder entry (e.g. "Romans/"): each following ".json"
    // entry up to the next folder entry. A missing entry name adds nothing.
    void loadBuiltInCategory (const juce::String& folderEntryName, juce::Array<juce::var>& groups) const;

private:
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::MemoryInputStream> stream;
    std::unique_ptr<juce::ZipFile> zip;
};

// Appends the valid groups of every "*.json" file under the folder, recursively. A folder
// reached again through a link is not searched twice, and the search stops 32 folders deep.
void loadUserCategory (const juce::File& folder, juce::Array<juce::var>& groups);

// The direct subfolders of the templates folder that directly hold a "*.json" file, sorted
// by name.
juce::Array<juce::File> userCategoryFolders (const juce::File& templatesFolder);
