// cloudstore_fuzz_replay: runs each file as cloudstore_fuzzer does. Built with the tests:
// the seeds must pass the reply's first check and be stored, the ones named "bad-..." must
// be refused by it.
//
//   cloudstore_fuzz_replay <input>...

#include "CloudStoreFuzzInput.h"
#include "FuzzReplay.h"

int main (int argc, char** argv)
{
    return fuzz_replay::replayInputs (
        argc, argv, 1,
        "usage: cloudstore_fuzz_replay <input>...\n"
        "Runs each input as cloudstore_fuzzer does; exits 2 when a seed is refused by the reply's\n"
        "first check, or when one named \"bad-...\" passes it.\n",
        "inputs stored or refused as they should",
        [] (const std::string& path, const std::uint8_t* data, std::size_t size) -> std::string
        { return fuzz_replay::namedOutcome (path, cloudstore_fuzz::readInput (data, size), "is refused by the first check"); });
}
