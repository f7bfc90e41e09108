/*
 * Checks how Type 1 font folders are left out of the font scan when their faces also exist in
 * another format, and how the result reaches JUCE_FONT_PATH. The first two tests use made-up trees
 * of empty files, so only folders, names and extensions can decide the outcome. The last two work
 * on the fonts of the machine they run on: one compares the real faces before and after through
 * FreeType, the other watches the environment variable.
 */
#include "app/FontFolders.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace
{
// A folder tree of empty files named by their paths below a temporary root.
struct FontTree
{
    explicit FontTree (std::initializer_list<const char*> files)
    {
        root.createDirectory();
        for (const auto* path : files)
        {
            const auto file = root.getChildFile (path);
            file.getParentDirectory().createDirectory();
            file.create();
        }
    }
    ~FontTree() { root.deleteRecursively(); }

    // Nothing is looked up on disk, so the path of a folder that does not exist can be asked for
    // as well.
    juce::String path (const char* below = "") const { return *below == 0 ? root.getFullPathName() : root.getChildFile (below).getFullPathName(); }

    // createTempFile only picks an unused name; the constructor has to create the directory
    // itself.
    juce::File root = juce::File::createTempFile ("fonts");
};

struct FolderCase
{
    const char* name;
    std::initializer_list<const char*> files;
    std::initializer_list<const char*> expected;   // below the root; "" is the root itself
};

TEST (FontFolders, LeavesOutOnlyType1FoldersWhoseEveryFaceHasAnotherForm)
{
    // A scan goes down into subfolders, so one folder can only be left out by listing its siblings
    // in place of the root. In the second case A.pfb is matched by A.otf and B.pfb by B.ttf, so
    // X11/Type1 goes, and cmap goes too because it holds no font. In the third case Z.pfb has no
    // partner, which keeps the whole root.
    const FolderCase cases[] = {
        { "no Type 1 folder: the root as given", { "truetype/A.ttf", "opentype/B.otf" }, { "" } },
        { "a duplicate folder: its siblings with fonts",
          { "X11/Type1/A.pfb", "X11/Type1/B.pfb", "X11/misc/fixed.pcf", "opentype/A.otf", "truetype/B.ttf", "cmap/notafont" },
          { "X11/misc", "opentype", "truetype" } },
        { "one face without another form: the root as given", { "type1/A.pfb", "type1/Z.pfb", "opentype/A.otf" }, { "" } },
        { "a Type 1 folder that holds an OpenType file too: the root as given", { "fonts/A.pfb", "fonts/B.otf", "opentype/A.otf" }, { "" } },
        { "a root with files of its own is not split", { "A.ttf", "Type1/B.pfb", "opentype/B.otf" }, { "" } },
        { "the fonts in a duplicate's subfolder stay", { "t1/A.pfb", "t1/extra/D.ttf", "o/A.otf" }, { "o", "t1/extra" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const FontTree tree (c.files);
        juce::StringArray expected;
        for (const auto* below : c.expected)
            expected.add (tree.path (below));
        // String arrays compare in order, so the folders must also come back in the sequence the
        // table gives.
        EXPECT_EQ (withoutDuplicateType1Folders ({ tree.path() }), expected);
    }
}

TEST (FontFolders, FoldersWithoutFontsAndOtherRootsStayAsTheFrameworkScansThem)
{
    // A.pfb is matched by name across the two roots. The first root is then replaced by misc, its
    // only other folder with a font.
    const FontTree first ({ "Type1/A.pfb", "misc/fixed.pcf" });
    const FontTree second ({ "opentype/A.otf" });
    const auto missing = first.path ("nowhere");
    // The duplicate's other form is under the second root.
    EXPECT_EQ (withoutDuplicateType1Folders ({ first.path(), missing, second.path() }),
               juce::StringArray (first.path ("misc"), second.path()));
    // Without a duplicate the folders come back as given, missing ones included.
    EXPECT_EQ (withoutDuplicateType1Folders ({ second.path(), missing }), juce::StringArray (second.path(), missing));
}

// The family and style of every scalable face under the folders, as the framework's scan
// reads them (FreeType's names of each face of each file).
std::multiset<std::pair<std::string, std::string>> facesUnder (const juce::StringArray& folders, FT_Library library)
{
    // A multiset keeps second copies of a face, so the caller can compare the number of faces as
    // well as the distinct ones.
    std::multiset<std::pair<std::string, std::string>> faces;
    for (const auto& folder : folders)
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File::getCurrentWorkingDirectory().getChildFile (folder), true))
        {
            if (! entry.getFile().hasFileExtension ("ttf;pfb;pcf;otf"))
                continue;
            // The number of faces in a file is known only after one is opened. Starting at 1 lets
            // index 0 through, and num_faces then extends the loop: a collection of three faces is
            // read at indexes 0, 1 and 2.
            FT_Long count = 1;
            for (FT_Long index = 0; index < count; ++index)
            {
                FT_Face face = nullptr;
                // A file FreeType cannot open is passed over, and no face was made that would need
                // releasing.
                if (FT_New_Face (library, entry.getFile().getFullPathName().toRawUTF8(), index, &face) != 0)
                    break;
                count = face->num_faces;
                // Bitmap-only faces are not counted. A missing name becomes an empty string
                // because a std::string must not be built from a null pointer.
                if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0)
                    faces.emplace (face->family_name != nullptr ? face->family_name : "", face->style_name != nullptr ? face->style_name : "");
                FT_Done_Face (face);
            }
        }
    return faces;
}

TEST (FontFolders, EveryFamilyAndStyleOfThisSystemIsStillFound)
{
    FT_Library library = nullptr;
    ASSERT_EQ (FT_Init_FreeType (&library), 0);
    const auto defaults = findDefaultFontFolders();
    const auto chosen = withoutDuplicateType1Folders (defaults);
    const auto all = facesUnder (defaults, library);
    const auto kept = facesUnder (chosen, library);
    // The sets hold copies of the names, so the library can be closed before they are compared.
    FT_Done_FreeType (library);
    ASSERT_FALSE (all.empty()) << "no font found under " << defaults.joinIntoString (";");
    // Each distinct face is still there; only second copies are gone.
    EXPECT_EQ (std::set (all.begin(), all.end()), std::set (kept.begin(), kept.end()));
    // The sizes are equal on a system without a duplicate folder, hence no strict comparison.
    EXPECT_LE (kept.size(), all.size());
}

TEST (FontFolders, APersonsOwnFontPathIsKept)
{
    const char* const previous = std::getenv ("JUCE_FONT_PATH");
    // Copied because the pointer from getenv may no longer be valid once the variable is changed.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv ("JUCE_FONT_PATH", "/my/fonts", 1);
    EXPECT_FALSE (leaveDuplicateType1FontsOutOfTheScan());
    EXPECT_STREQ (std::getenv ("JUCE_FONT_PATH"), "/my/fonts");
    // Unset, it is set exactly when this system has a duplicate folder, to the chosen folders.
    ::unsetenv ("JUCE_FONT_PATH");
    const auto defaults = findDefaultFontFolders();
    const auto chosen = withoutDuplicateType1Folders (defaults);
    // The return value tells whether the variable was set, which depends on the fonts installed
    // here, so the expectation is worked out from the same two functions.
    EXPECT_EQ (leaveDuplicateType1FontsOutOfTheScan(), chosen != defaults);
    if (chosen != defaults)
    {
        EXPECT_EQ (juce::String (std::getenv ("JUCE_FONT_PATH")), chosen.joinIntoString (";"));
    }
    // Put back as found, unset included, since the environment is shared with the other tests of
    // this process.
    if (previous != nullptr)
        ::setenv ("JUCE_FONT_PATH", saved.c_str(), 1);
    else
        ::unsetenv ("JUCE_FONT_PATH");
}
} // namespace
