/*
 * Picks the reader of a document file by its first four bytes: "VSt2" goes to the converter,
 * anything else to loadDocumentFile, which also words the error for a missing or foreign file.
 */
#include "tools/common/OpenDocumentFile.h"

#include "legacy/Vl2Import.h"
#include "tools/common/ToolInput.h"

#include <cstring>

namespace toolcommon
{
juce::String openDocumentFile (const juce::File& file, const juce::String& name, Document& document,
                               const modern::EngravingContext& engraving)
{
    juce::FileInputStream in (file);
    char magic[4] = {};

    if (! in.openedOk() || in.read (magic, 4) != 4 || std::memcmp (magic, "VSt2", 4) != 0)
        return loadDocumentFile (file, name, document);

    // The probe moved the stream past the magic; the converter gets it from byte 0.
    in.setPosition (0);

    if (auto result = importVl2Document (document, in, engraving, Document::makeOpenContext (name, in.getTotalLength()));
        result.failed())
        return name + ":0: " + result.getErrorMessage();

    return {};
}
} // namespace toolcommon
