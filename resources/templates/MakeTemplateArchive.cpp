// Zips the four-part template group files in the order of the order list and writes the
// archive both as a file and as a C++ source that embeds its bytes.
//
//     template_archive_maker SOURCE_FOLDER ORDER_LIST OUT.zip OUT.cpp
//
// The order list names a category on a line "[Category]" and, on the lines after it, the
// group files of that category (paths relative to SOURCE_FOLDER/Category). Each category
// becomes a stored folder entry "Category/" followed by its files, deflated, as
// "Category/<file name>". Blank lines and lines starting with "#" are skipped.

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "template_archive_maker: " << message << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && juce::String (argv[1]) == "--help")
    {
        std::cout << "usage: template_archive_maker SOURCE_FOLDER ORDER_LIST OUT.zip OUT.cpp\n";
        return 0;
    }
    if (argc != 5)
        return fail ("usage: template_archive_maker SOURCE_FOLDER ORDER_LIST OUT.zip OUT.cpp");

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File orderList (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File zipFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    const juce::File sourceFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));

    juce::StringArray lines;
    orderList.readLines (lines);
    if (lines.isEmpty())
        return fail (orderList.getFullPathName() + ":0: cannot read the order list");

    // A fixed time, so that the same files give the same archive.
    const juce::Time stamp (2026, 0, 1, 0, 0, 0, 0, false);
    juce::ZipFile::Builder builder;
    juce::String category;
    for (int i = 0; i < lines.size(); ++i)
    {
        const juce::String line = lines[i].trim();
        if (line.isEmpty() || line.startsWith ("#"))
            continue;
        if (line.startsWith ("[") && line.endsWith ("]"))
        {
            category = line.substring (1, line.length() - 1);
            builder.addEntry (new juce::MemoryInputStream (nullptr, 0, false), 0, category + "/", stamp);
            continue;
        }
        if (category.isEmpty())
            return fail (orderList.getFileName() + ":" + juce::String (i + 1) + ": a file before any category");
        const juce::File groupFile = folder.getChildFile (category).getChildFile (line);
        juce::MemoryBlock bytes;
        if (! groupFile.loadFileAsData (bytes))
            return fail (orderList.getFileName() + ":" + juce::String (i + 1) + ": cannot read " + groupFile.getFullPathName());
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, category + "/" + line, stamp);
    }

    juce::MemoryOutputStream zipped;
    if (! builder.writeToStream (zipped, nullptr))
        return fail ("cannot write the archive");
    if (! zipFile.replaceWithData (zipped.getData(), zipped.getDataSize()))
        return fail ("cannot write " + zipFile.getFullPathName());

    juce::MemoryOutputStream source;
    source << "// Made by template_archive_maker from resources/templates: the built-in four-part templates.\n"
              "#include <cstddef>\n\n"
              "extern const unsigned char fourPartTemplateArchiveData[];\n"
              "extern const std::size_t fourPartTemplateArchiveSize;\n\n"
              "const unsigned char fourPartTemplateArchiveData[] = {";
    const auto* data = static_cast<const unsigned char*> (zipped.getData());
    for (size_t i = 0; i < zipped.getDataSize(); ++i)
    {
        if (i % 20 == 0)
            source << "\n    ";
        source << (int) data[i] << ",";
    }
    source << "\n};\n\nconst std::size_t fourPartTemplateArchiveSize = " << (juce::int64) zipped.getDataSize() << ";\n";
    if (! sourceFile.replaceWithText (source.toString()))
        return fail ("cannot write " + sourceFile.getFullPathName());
    return 0;
}
