#pragma once

// The MD5 digest an archive's header carries over its body, for hostilefiles::archiveDeclaring
// in the tests and benchmarks (HostileSmallFiles.h itself stays free of JUCE).

#include "support/HostileSmallFiles.h"

#include <juce_cryptography/juce_cryptography.h>

namespace hostilefiles
{
inline Bytes md5Of (const Bytes& bytes)
{
    const auto digest = juce::MD5 (bytes.data(), bytes.size()).getRawChecksumData();
    auto* d = static_cast<const std::uint8_t*> (digest.getData());
    return Bytes (d, d + 16);
}
} // namespace hostilefiles
