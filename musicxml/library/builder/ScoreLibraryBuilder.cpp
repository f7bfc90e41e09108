// Builds the built-in score collection at build time: every MusicXML source of the collection
// folders is imported as the import dialog imports it, saved as a score file, listed in its
// folder's catalog, and the lot is zipped and written out as a C++ array.
//
// usage: score_library_builder SOURCE_DIR OUTPUT_CPP
//
// SOURCE_DIR holds one folder per catalog; each has "catalog.txt" (first line the catalog's
// title, second line its column names in order) and its MusicXML sources "*.xml". A source
// that does not import fails the build, naming the file and its first error.

#include "music/ImportNameTables.h"
#include "music/ScoreVocabulary.h"
#include "musicxml/MusicXmlImport.h"

#include <iostream>

namespace
{
// The value of a catalog column for one score.
juce::String columnValue (const juce::String& column, const juce::File& source, const menc::Score& score)
{
    const menc::ScoreInfo& info = score.info;
    if (column == "number")   return source.getFileNameWithoutExtension();
    if (column == "title")    return info.title;
    if (column == "composer") return info.composer;
    if (column == "key")      return juce::String (keyName (info.key, TextStyles::words));
    if (column == "meter")    return juce::String (MeterKind::getName (info.meter, 5));
    return {};
}

int fail (const juce::String& text)
{
    std::cerr << text << "\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
        return fail ("usage: score_library_builder SOURCE_DIR OUTPUT_CPP");
    const juce::File sourceDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    menc::ScopedXercesInitialiser xerces;
    if (! xerces.ok())
        return fail ("The Xerces library could not be initialised.");

    // Every entry gets the same time, so the archive depends only on its contents.
    const juce::Time stamp (2026, 0, 1, 0, 0);
    juce::ZipFile::Builder zip;
    auto addEntry = [&] (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        zip.addEntry (new juce::MemoryInputStream (bytes, true), 9, name, stamp);
    };

    auto folders = sourceDir.findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    for (const juce::File& folder : folders)
    {
        const juce::File catalogText = folder.getChildFile ("catalog.txt");
        juce::StringArray lines;
        lines.addLines (catalogText.loadFileAsString());
        if (lines.size() < 2)
            return fail (catalogText.getFullPathName() + ":1: needs a title line and a columns line");
        juce::StringArray columns;
        columns.addTokens (lines[1], " ", "");
        columns.removeEmptyStrings();

        juce::XmlElement catalog ("xmltable");
        catalog.setAttribute ("title", lines[0].trim());
        auto* columnList = catalog.createNewChildElement ("xmlcolumns");
        for (const auto& column : columns)
        {
            auto* element = columnList->createNewChildElement ("column");
            element->setAttribute ("name", column);
            if (column == "file")
                element->setAttribute ("visible", "no");
        }
        auto* rows = catalog.createNewChildElement ("xmlrows");

        auto sources = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
        sources.sort();
        for (const juce::File& source : sources)
        {
            menc::MusicXmlDocument doc;
            prim::OpenContext open (source.getFileName().toStdString(), std::uint64_t (juce::jmax<juce::int64> (0, source.getSize())));
            const auto score = menc::importMusicXml (doc, source, open);
            if (score == nullptr)
            {
                juce::String first;
                for (const auto& message : doc.getMessages())
                    if (message.startsWith ("Error:") && first.isEmpty())
                        first = message;
                return fail (source.getFullPathName() + ":1: " + first);
            }
            const juce::String name = folder.getFileName() + "/" + source.getFileName();
            juce::MemoryOutputStream scoreBytes;
            if (! menc::writeScoreArchive (*score, scoreBytes))
                return fail (source.getFullPathName() + ":1: the score file could not be written");
            addEntry (name.dropLastCharacters (3) + "mgf", scoreBytes.getMemoryBlock());
            juce::MemoryBlock sourceBytes;
            source.loadFileAsData (sourceBytes);
            addEntry (name, sourceBytes);

            auto* row = rows->createNewChildElement ("row");
            for (const auto& column : columns)
                row->setAttribute (column, column == "file" ? name : columnValue (column, source, *score));
        }
        const juce::String catalogXml = catalog.toString();
        addEntry (folder.getFileName() + "/index.xml", juce::MemoryBlock (catalogXml.toRawUTF8(), catalogXml.getNumBytesAsUTF8()));
    }

    juce::MemoryOutputStream archive;
    if (! zip.writeToStream (archive, nullptr))
        return fail ("the archive could not be made");

    juce::MemoryOutputStream cpp;
    cpp << "// Made at build time by score_library_builder from the collection's MusicXML sources.\n"
        << "#include <cstddef>\n"
        << "extern const unsigned char veltranaScoreLibraryArchive[];\n"
        << "extern const std::size_t veltranaScoreLibraryArchiveSize;\n"
        << "alignas(8) const unsigned char veltranaScoreLibraryArchive[] = {\n";
    const auto* bytes = static_cast<const unsigned char*> (archive.getData());
    for (std::size_t i = 0; i < archive.getDataSize(); ++i)
        cpp << juce::String (static_cast<int> (bytes[i])) << (i % 24 == 23 ? ",\n" : ",");
    cpp << "\n};\nconst std::size_t veltranaScoreLibraryArchiveSize = " << juce::String ((juce::int64) archive.getDataSize())
        << ";\n";
    if (! output.replaceWithData (cpp.getData(), cpp.getDataSize()))
        return fail (output.getFullPathName() + ": cannot be written");
    return 0;
}
