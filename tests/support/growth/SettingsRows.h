#pragma once

// Growth rows (support/GrowthCase.h) of the settings file read as the program starts: checked,
// then read by the framework's reader; at n and at 8n values, and at n and at 8n references
// in one value (8n within the check's bounds: a file past them is set aside at once).

#include "app/SettingsFileCheck.h"
#include "support/GrowthCase.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
inline growth::Bytes settingsOfValues (std::uint64_t count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    text.reserve (text.size() + 40 * count + 16);
    for (std::uint64_t i = 0; i < count; ++i)
        text += "  <VALUE name=\"key" + std::to_string (i) + "\" val=\"v\"/>\n";
    text += "</PROPERTIES>\n";
    return growth::bytesOf (text);
}

inline growth::Bytes settingsOfReferencesInOneValue (std::uint64_t count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"recentFiles\" val=\"";
    text.reserve (text.size() + 11 * count + 32);
    for (std::uint64_t i = 0; i < count; ++i)
        text += "/a/b&#10;";
    text += "\"/>\n</PROPERTIES>\n";
    return growth::bytesOf (text);
}

// As the program opens its settings: the check, then the framework's reader. False when the
// check sets the file aside.
inline bool readSettingsFile (const growth::Bytes& bytes)
{
    const auto file = juce::File::createTempFile (".xml");
    file.replaceWithData (bytes.data(), bytes.size());
    const bool readable = isReadableSettingsFile (file);
    if (readable)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties (file, options);
        growth::keep (properties.getAllProperties().size());
    }
    file.deleteFile();
    return readable;
}

// The growth rows read files the check takes (one it sets aside ends the process with 2).
inline void readWholeSettings (const growth::Bytes& bytes)
{
    if (! readSettingsFile (bytes))
        _exit (2);
}

inline std::vector<growth::Case> settingsRows()
{
    return {
        // 8n within the check's bounds of elements and references.
        { "settings_values", maxSettingsElements / 8 - 2, settingsOfValues, readWholeSettings },
        { "settings_references_in_one_value", maxSettingsReferences / 8, settingsOfReferencesInOneValue, readWholeSettings },
    };
}
} // namespace growthrows
