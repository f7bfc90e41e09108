// reader_fuzz_replay: runs each file through one reader of ReaderFuzz.h as its fuzz target
// does. Built with the tests: the seeds named "bad-..." must be refused, every other seed
// accepted, and none may break the reader's promise (that aborts).
//
//   reader_fuzz_replay <graph|notation|glyphfont|progression|templates|picture|sound|cloudreply|opendocument|shortcut|settings|gradereport> <input>...

#include "FuzzReplay.h"
#include "ReaderFuzz.h"

#include <filesystem>

int main (int argc, char** argv)
{
    const std::string usage = "usage: reader_fuzz_replay <graph|notation|glyphfont|progression|templates|picture|sound|cloudreply|opendocument|shortcut|settings|gradereport> <input>...\n"
                              "Reads each input as the reader's fuzz target does; exits 2 when a seed named \"bad-...\"\n"
                              "is accepted or another seed is refused.\n";
    const reader_fuzz::Target* target = argc >= 3 ? reader_fuzz::findTarget (argv[1]) : nullptr;
    if (target == nullptr && ! (argc == 2 && std::string (argv[1]) == "--help"))
    {
        std::cerr << usage;
        return 2;
    }
    return fuzz_replay::replayInputs (
        argc, argv, 2, usage, "inputs read as expected",
        [target] (const std::string& path, const std::uint8_t* data, std::size_t size) -> std::string
        {
            const bool mustRefuse = std::filesystem::path (path).filename().string().rfind ("bad-", 0) == 0;
            const bool accepted = target->run (data, size) == reader_fuzz::Outcome::accepted;
            if (accepted == mustRefuse)
                return mustRefuse ? "accepted, but must be refused" : "refused";
            return "";
        });
}
