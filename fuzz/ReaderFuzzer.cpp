// libFuzzer target of one reader of ReaderFuzz.h, chosen at build time by READER_FUZZ_TARGET
// (graph_fuzzer, notation_fuzzer, ..., gradereport_fuzzer: one for each reader there).

#include "ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    reader_fuzz::READER_FUZZ_TARGET (data, size);
    return 0;
}
