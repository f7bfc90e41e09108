// reader_fuzz_replay: runs each file through one reader of ReaderFuzz.h as its fuzz target
// does. Built with the tests: the seeds named "bad-..." must be refused, every other seed
// accepted, and none may break the reader's promise (that aborts).
//
//   reader_fuzz_replay <graph|notation|glyphfont|progression|templates> <input>...

#include "ReaderFuzz.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main (int argc, char** argv)
{
    const std::string usage = "usage: reader_fuzz_replay <graph|notation|glyphfont|progression|templates> <input>...\n"
                              "Reads each input as the reader's fuzz target does; exits 2 when a seed named \"bad-...\"\n"
                              "is accepted or another seed is refused.\n";
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    const reader_fuzz::Target* target = argc >= 3 ? reader_fuzz::findTarget (argv[1]) : nullptr;
    if (target == nullptr)
    {
        std::cerr << usage;
        return 2;
    }

    int failures = 0;
    for (int i = 2; i < argc; ++i)
    {
        std::ifstream in (argv[i], std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (! in.good() && ! in.eof())
        {
            std::cerr << argv[i] << ": cannot be read\n";
            ++failures;
            continue;
        }
        const bool mustRefuse = std::filesystem::path (argv[i]).filename().string().rfind ("bad-", 0) == 0;
        const bool accepted = target->run (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size())
                              == reader_fuzz::Outcome::accepted;
        if (accepted == mustRefuse)
        {
            std::cerr << argv[i] << (mustRefuse ? ": accepted, but must be refused\n" : ": refused\n");
            ++failures;
        }
    }
    if (failures == 0)
        std::cout << argc - 2 << " inputs read as expected\n";
    return failures == 0 ? 0 : 2;
}
