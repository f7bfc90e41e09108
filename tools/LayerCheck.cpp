// layer_check: fails when a source or header includes a header of a later layer.
//
// Each layer is a folder under the project root; the order on the command line is the
// order in which the libraries may use each other. A file belongs to the deepest layer
// folder that holds it, under the root itself or under tests/ or bench/ (the tests and
// benchmarks of a layer may include that layer and the ones before it). An include is
// resolved as the compiler would with the project root and tests/ on the include path;
// the file it finds, or else the path as written, names the included layer.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int exitBadInput = 2;

const char* const usage =
    "usage: layer_check <project root> <layer folder>...\n"
    "\n"
    "Checks that no source or header of a layer includes a header of a later layer.\n"
    "The layers are folders under the root, lowest first (a nested library such as\n"
    "music/archive comes before the folder that holds it). Files under <root>/<layer>,\n"
    "<root>/tests/<layer> and <root>/bench/<layer> are checked. Every upward include is\n"
    "reported as file:line.\n"
    "\n"
    "Example (the layers of the build, as the test layer_order runs it):\n"
    "  layer_check . primitives music/archive music analysis engraving document layout\n"
    "Prints \"layer_check: N files, no include points up\" and exits 0 when there is none;\n"
    "exits 2 otherwise, and on bad arguments or a missing folder.\n";

struct Layers
{
    std::vector<std::string> folders; // in order, relative to the root, '/'-separated

    // The index of the deepest layer folder that holds the path (relative to the root,
    // with tests/ or bench/ in front already removed); -1 for none.
    int layerOf (const std::string& relative) const
    {
        int best = -1;
        size_t bestLength = 0;
        for (size_t i = 0; i < folders.size(); ++i)
        {
            const std::string& folder = folders[i];
            if (relative.size() > folder.size() && relative.compare (0, folder.size(), folder) == 0
                && relative[folder.size()] == '/' && folder.size() > bestLength)
            {
                best = int (i);
                bestLength = folder.size();
            }
        }
        return best;
    }
};

std::string relativeTo (const fs::path& root, const fs::path& file)
{
    return file.lexically_normal().lexically_relative (root).generic_string();
}

// The layer of a file of the tree, also for the tests and benchmarks of a layer.
int layerOfFile (const Layers& layers, const fs::path& root, const fs::path& file)
{
    std::string relative = relativeTo (root, file);
    for (const char* prefix : { "tests/", "bench/" })
        if (relative.rfind (prefix, 0) == 0)
            return layers.layerOf (relative.substr (std::string (prefix).size()));
    return layers.layerOf (relative);
}

struct Include
{
    int line;
    std::string path;
    bool quoted;
};

std::vector<Include> readIncludes (const fs::path& file, bool& readable)
{
    std::vector<Include> includes;
    std::ifstream in (file);
    readable = bool (in);
    std::string text;
    bool inBlockComment = false;
    for (int lineNumber = 1; std::getline (in, text); ++lineNumber)
    {
        size_t i = 0;
        if (inBlockComment)
        {
            const size_t close = text.find ("*/");
            if (close == std::string::npos)
                continue;
            inBlockComment = false;
            i = close + 2;
        }
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i < text.size() && text[i] == '#')
        {
            size_t k = text.find_first_not_of (" \t", i + 1);
            if (k != std::string::npos && text.compare (k, 7, "include") == 0)
            {
                k = text.find_first_not_of (" \t", k + 7);
                if (k != std::string::npos && (text[k] == '"' || text[k] == '<'))
                {
                    const char close = text[k] == '"' ? '"' : '>';
                    const size_t end = text.find (close, k + 1);
                    if (end != std::string::npos)
                        includes.push_back ({ lineNumber, text.substr (k + 1, end - k - 1), close == '"' });
                }
            }
        }
        // A block comment opened on this line (and not closed on it) hides the next lines.
        for (size_t at = text.find ("/*", i); at != std::string::npos; at = text.find ("/*", at + 2))
        {
            const size_t close = text.find ("*/", at + 2);
            if (close == std::string::npos)
            {
                inBlockComment = true;
                break;
            }
            at = close;
        }
    }
    return includes;
}

// The layer of the file an include names: the file found first along the include path, or
// the layer its path names when no such file exists (a header yet to be written).
int includedLayer (const Layers& layers, const fs::path& root, const fs::path& includingFile, const Include& include)
{
    std::vector<fs::path> candidates;
    if (include.quoted)
        candidates.push_back (includingFile.parent_path() / include.path);
    candidates.push_back (root / include.path);
    candidates.push_back (root / "tests" / include.path);

    for (const fs::path& candidate : candidates)
    {
        std::error_code error;
        if (fs::is_regular_file (candidate, error))
        {
            const std::string relative = relativeTo (root, candidate);
            if (relative.rfind ("../", 0) == 0)
                return -1; // outside the project: a system or framework header
            return layerOfFile (layers, root, candidate);
        }
    }
    return layers.layerOf (fs::path (include.path).lexically_normal().generic_string());
}

bool isSource (const fs::path& file)
{
    const std::string extension = file.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc" || extension == ".mm";
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> arguments (argv + 1, argv + argc);
    if (std::find (arguments.begin(), arguments.end(), "--help") != arguments.end())
    {
        std::cout << usage;
        return 0;
    }
    if (arguments.size() < 2)
    {
        std::cerr << "layer_check: a project root and at least one layer folder are needed\n\n" << usage;
        return exitBadInput;
    }

    std::error_code error;
    const fs::path root = fs::absolute (arguments[0], error).lexically_normal();
    if (error || ! fs::is_directory (root, error))
    {
        std::cerr << "layer_check: " << arguments[0] << ": no such folder\n";
        return exitBadInput;
    }

    Layers layers;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        std::string folder = fs::path (arguments[i]).lexically_normal().generic_string();
        while (! folder.empty() && folder.back() == '/')
            folder.pop_back();
        if (folder.empty() || folder.rfind ("../", 0) == 0 || fs::path (folder).is_absolute())
        {
            std::cerr << "layer_check: " << arguments[i] << ": a layer is a folder under the root\n";
            return exitBadInput;
        }
        layers.folders.push_back (folder);
    }

    std::vector<fs::path> files;
    for (const std::string& folder : layers.folders)
    {
        for (const char* base : { "", "tests/", "bench/" })
        {
            const fs::path top = root / (std::string (base) + folder);
            if (! fs::is_directory (top, error))
                continue;
            for (auto it = fs::recursive_directory_iterator (top, error); ! error && it != fs::recursive_directory_iterator();
                 it.increment (error))
                if (it->is_regular_file (error) && isSource (it->path()))
                    files.push_back (it->path().lexically_normal());
        }
    }
    // Nested layer folders are walked with their parents too: each file once, in a fixed order.
    std::sort (files.begin(), files.end());
    files.erase (std::unique (files.begin(), files.end()), files.end());

    int violations = 0;
    for (const fs::path& file : files)
    {
        const int layer = layerOfFile (layers, root, file);
        if (layer < 0)
            continue;
        bool readable = false;
        const std::vector<Include> includes = readIncludes (file, readable);
        if (! readable)
        {
            std::cerr << relativeTo (root, file) << ":1: cannot be read\n";
            ++violations;
            continue;
        }
        for (const Include& include : includes)
        {
            const int target = includedLayer (layers, root, file, include);
            if (target > layer)
            {
                std::cerr << relativeTo (root, file) << ":" << include.line << ": " << layers.folders[size_t (layer)]
                          << " includes \"" << include.path << "\" of " << layers.folders[size_t (target)]
                          << ", which comes later in the layer order\n";
                ++violations;
            }
        }
    }

    if (violations > 0)
    {
        std::cerr << violations << (violations == 1 ? " include points" : " includes point")
                  << " up the layer order:";
        for (size_t i = 0; i < layers.folders.size(); ++i)
            std::cerr << (i == 0 ? " " : " < ") << layers.folders[i];
        std::cerr << "\n";
        return exitBadInput;
    }
    std::cout << "layer_check: " << files.size() << " files, no include points up the layer order\n";
    return 0;
}
