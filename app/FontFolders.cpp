#include "app/FontFolders.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace
{
const char* const fontPathVariable = "JUCE_FONT_PATH";

// The font files under each folder that holds some, by folder, as the framework's recursive
// scan of the folders meets them.
using FontFilesByFolder = std::map<juce::String, juce::Array<juce::File>>;

FontFilesByFolder findFontFiles (const juce::StringArray& folders)
{
    FontFilesByFolder found;
    for (const auto& file : findScannedFontFiles (folders))
        found[file.getParentDirectory().getFullPathName()].add (file);
    return found;
}

bool isInside (const juce::String& folder, const juce::String& ancestor)
{
    return folder == ancestor || folder.startsWith (ancestor + juce::File::getSeparatorString());
}

// The folders to scan below (and including) folder, leaving out the duplicates; folders
// without fonts below them are not listed.
void coverFolder (const juce::String& folder, const FontFilesByFolder& fonts, const std::set<juce::String>& duplicates,
                  juce::StringArray& result)
{
    const bool anyDuplicateBelow = std::any_of (duplicates.begin(), duplicates.end(),
                                                [&] (const juce::String& d) { return isInside (d, folder); });
    if (! anyDuplicateBelow)
    {
        const bool anyFontBelow = std::any_of (fonts.begin(), fonts.end(), [&] (const auto& f) { return isInside (f.first, folder); });
        if (anyFontBelow)
            result.add (folder);
        return;
    }
    const bool isDuplicate = duplicates.count (folder) != 0;
    if (! isDuplicate && fonts.count (folder) != 0)
    {
        // Its own files cannot be scanned without its subfolders: the whole folder stays.
        result.add (folder);
        return;
    }
    // The child folders on the way to the font folders below.
    std::set<juce::String> children;
    const auto prefix = folder + juce::File::getSeparatorString();
    for (const auto& [path, files] : fonts)
        if (path.startsWith (prefix))
            children.insert (prefix + path.substring (prefix.length()).upToFirstOccurrenceOf (juce::File::getSeparatorString(), false, false));
    for (const auto& child : children)
        coverFolder (child, fonts, duplicates, result);
}
} // namespace

juce::Array<juce::File> findScannedFontFiles (const juce::StringArray& folders)
{
    juce::Array<juce::File> files;
    for (const auto& folder : folders)
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File::getCurrentWorkingDirectory().getChildFile (folder), true))
            if (entry.getFile().hasFileExtension ("ttf;pfb;pcf;otf"))
                files.add (entry.getFile());
    return files;
}

juce::StringArray findDefaultFontFolders()
{
    juce::StringArray folders;
    for (const auto* path : { "/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf", "/usr/local/etc/fonts/fonts.conf",
                              "/usr/share/defaults/fonts/fonts.conf" })
    {
        const auto xml = juce::parseXML (juce::File (path));
        if (xml == nullptr)
            continue;
        for (auto* entry : xml->getChildWithTagNameIterator ("dir"))
        {
            auto folder = entry->getAllSubText().trim();
            if (folder.isEmpty())
                continue;
            if (entry->getStringAttribute ("prefix") == "xdg")
            {
                auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
                if (dataHome.trimStart().isEmpty())
                    dataHome = "~/.local/share";
                folder = juce::File (dataHome).getChildFile (folder).getFullPathName();
            }
            folders.add (folder);
        }
        break;
    }
    if (folders.isEmpty())
        folders.add ("/usr/X11R6/lib/X11/fonts");
    folders.removeDuplicates (false);
    return folders;
}

juce::StringArray frameworkFontFolders()
{
    juce::StringArray folders;
    if (const char* set = std::getenv (fontPathVariable))
        folders.addTokens (juce::String (juce::CharPointer_UTF8 (set)), ";,", "");
    folders.removeEmptyStrings (true);
    if (folders.isEmpty())
        return findDefaultFontFolders();
    folders.removeDuplicates (false);
    return folders;
}

juce::StringArray withoutDuplicateType1Folders (const juce::StringArray& folders)
{
    // Full paths, as the scan reaches them ("~" expanded, relative ones from here).
    juce::StringArray roots;
    for (const auto& folder : folders)
        roots.addIfNotAlreadyThere (juce::File::getCurrentWorkingDirectory().getChildFile (folder).getFullPathName());
    const auto fonts = findFontFiles (roots);

    std::set<juce::String> otherForms;
    for (const auto& [path, files] : fonts)
        for (const auto& file : files)
            if (file.hasFileExtension ("otf;ttf"))
                otherForms.insert (file.getFileNameWithoutExtension());

    std::set<juce::String> duplicates;
    for (const auto& [path, files] : fonts)
    {
        const bool allDuplicateType1 = std::all_of (files.begin(), files.end(), [&] (const juce::File& file)
        {
            return file.hasFileExtension ("pfb") && otherForms.count (file.getFileNameWithoutExtension()) != 0;
        });
        if (allDuplicateType1)
            duplicates.insert (path);
    }
    if (duplicates.empty())
        return folders;

    juce::StringArray result;
    for (const auto& root : roots)
    {
        // A root inside another root is scanned twice by the framework too: kept as it is.
        juce::StringArray cover;
        coverFolder (root, fonts, duplicates, cover);
        result.addArray (cover);
    }
    return result;
}

bool leaveDuplicateType1FontsOutOfTheScan()
{
    if (const char* set = std::getenv (fontPathVariable); set != nullptr && juce::String (juce::CharPointer_UTF8 (set)).trim().isNotEmpty())
        return false;
    const auto defaults = findDefaultFontFolders();
    const auto folders = withoutDuplicateType1Folders (defaults);
    if (folders == defaults)
        return false;
    // The variable's separators cannot be part of a folder's name.
    for (const auto& folder : folders)
        if (folder.containsAnyOf (";,"))
            return false;
    // Never empty: a duplicate has its other form in a folder that stays.
    return ! folders.isEmpty() && ::setenv (fontPathVariable, folders.joinIntoString (";").toRawUTF8(), 1) == 0;
}
