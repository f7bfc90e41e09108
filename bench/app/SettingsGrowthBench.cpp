// The settings file read as the program starts (support/GrowthBench.h): checked, then read by
// the framework's reader, or set aside; at n and at 8n values, and at n and at 8n references
// in one value.

#include "app/SettingsFileCheck.h"
#include "support/GrowthBench.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

namespace settingsgrowthbench
{
using Bytes = std::vector<std::uint8_t>;

Bytes values (std::uint64_t count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    text.reserve (text.size() + 40 * count + 16);
    for (std::uint64_t i = 0; i < count; ++i)
        text += "  <VALUE name=\"key" + std::to_string (i) + "\" val=\"v\"/>\n";
    text += "</PROPERTIES>\n";
    return Bytes (text.begin(), text.end());
}

Bytes referencesInOneValue (std::uint64_t count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"recentFiles\" val=\"";
    text.reserve (text.size() + 11 * count + 32);
    for (std::uint64_t i = 0; i < count; ++i)
        text += "/a/b&#10;";
    text += "\"/>\n</PROPERTIES>\n";
    return Bytes (text.begin(), text.end());
}

// As the program opens its settings: the check, then the framework's reader.
void read (const Bytes& bytes)
{
    const auto file = juce::File::createTempFile (".xml");
    file.replaceWithData (bytes.data(), bytes.size());
    if (isReadableSettingsFile (file))
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties (file, options);
        benchmark::DoNotOptimize (properties.getAllProperties().size());
    }
    file.deleteFile();
}

const bool growthRegistered = growthbench::registerCases ({
    { "settings_values", 2500, values, read },
    { "settings_references_in_one_value", 10000, referencesInOneValue, read },
});
} // namespace settingsgrowthbench
