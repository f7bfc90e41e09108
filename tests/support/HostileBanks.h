#pragma once

// SF2 banks of a few kilobytes whose tables name one another many times: a preset that names
// its instrument n times and an instrument that names its sample n times describe n x n
// regions in 8n bytes of generators. Built in a millisecond for the tests, the benchmarks and
// the fuzz seeds (sampler/SamplerFixtures.h writes the bank).

#include "sampler/SamplerFixtures.h"

#include <cstdint>
#include <vector>

namespace hostilebanks
{
// One preset "Square" whose zones name instrument 0 n times and one instrument whose zones
// name sample 0 n times (each list in one zone, or one zone a name when zoned), over a short
// sample: n x n regions (n up to 65,535, what the tables' 16-bit indices reach).
inline std::vector<std::uint8_t> squareBank (int n, bool zoned = false)
{
    samplertest::Bank bank;
    bank.data.assign (64, 1000);
    bank.samples.push_back ({ "s", 0, 32, 8, 24, 44100, 60, 0 });
    auto namesOf = [&] (std::uint16_t generator)
    {
        std::vector<samplertest::Zone> zones;
        if (zoned)
            zones.assign ((size_t) n, samplertest::Zone { { { generator, 0 } } });
        else
            zones.push_back (samplertest::Zone { std::vector<samplertest::Gen> ((size_t) n, { generator, 0 }) });
        return zones;
    };
    bank.instruments.push_back ({ "I", namesOf (53) });
    bank.presets.push_back ({ "Square", 0, 0, namesOf (41) });
    return bank.bytes();
}

// The same preset over an instrument of n generators that name no sample (modulation
// generators the sampler does not play): n x n generators to apply, and no region at all.
inline std::vector<std::uint8_t> squareBankOfNoSamples (int n)
{
    samplertest::Bank bank;
    bank.data.assign (64, 1000);
    bank.samples.push_back ({ "s", 0, 32, 8, 24, 44100, 60, 0 });
    bank.instruments.push_back ({ "I", { samplertest::Zone { std::vector<samplertest::Gen> ((size_t) n, { 5, 100 }) } } });
    bank.presets.push_back ({ "Square", 0, 0, { samplertest::Zone { std::vector<samplertest::Gen> ((size_t) n, { 41, 0 }) } } });
    return bank.bytes();
}
} // namespace hostilebanks
