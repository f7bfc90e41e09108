#include "OpenContext.h"

#include <limits>
#include <sstream>

namespace prim
{

namespace
{
    constexpr std::uint64_t KiB = 1024;
    constexpr std::uint64_t MiB = KiB * KiB;

    // Each row: the floor, then the amount per KiB of the file.
    constexpr OpenContext::Allowance allowances[(size_t) OpenContext::Cost::count] = {
        // Inflated bytes. Measured on documents the program saved (SavedDocumentsOpenAgain):
        // three 1,000-measure chorales, 8,894,708 bytes, inflate to 141,710,856 (16 a byte,
        // the densest); 3,000 copies of a one-measure score, 16,056,395 bytes, to 150,477,000
        // (9.4 a byte). 32 a byte leaves each twice that; the floor takes one such chorale
        // (45 MiB) in a file of any size.
        { 96 * MiB, 32 * KiB },
        // Objects: the same documents list 1,230,350 (0.14 a byte, nodes included) and
        // 1,287,005 (0.08 a byte); one a byte leaves seven times that. Every element of a
        // document is one, and layout makes a bounded number of areas for each (a page break
        // a page: 55,444 of them, 998 KB, lay out in 0.8 s at 125 MB), so this row bounds
        // the layout of what a file holds as well.
        { MiB, KiB },
        // Sequence memory: the same documents give counted arrays 324 and 324,000 bytes, far
        // below their bodies; the floor and 16 a byte bound what a hostile body may declare.
        { 32 * MiB, 16 * KiB },
        // Characters that become glyphs: converting an older document makes a tree of about
        // 540 bytes for each (1,048,576 characters took 544 MB). Converted and saved again on a
        // loaded machine (BM_HostileSmallFiles in bench_legacy): 65,472 characters in a file of
        // 652 bytes in 0.59 s at 50 MB, 32,704 (this floor) in 0.25 s at 34 MB. Older documents
        // hold a character in a few bytes of their compressed text at the least, so 4,096 a
        // KiB stays far above what their own texts need.
        { 32 * KiB, 4 * KiB },
        // Decoded pixels: what decoding a file's pictures takes, each picture charged once
        // when the file is opened, every pixel and every further pass the decoder makes over
        // them (each scan of a JPEG, an interlaced PNG). Each picture is also held to what its
        // own bytes may take (costs::pictureWorkPerByte, 256 a byte), so this row only bounds what
        // the pictures of a file take together: the same 256 a byte of the file. The program
        // stores the pictures it is given as JPEGs of at most 1,000 x 1,000, about 160
        // pixels a byte when blank and 10-30 for photographs; a scanned page of printed music
        // (1,700 x 2,200 PNG, 66 KB) takes about 60: any number of them opens again. The
        // floor holds 32 pictures of 1,000 x 1,000 whatever their bytes.
        { 32 * MiB, 256 * KiB },
        // Sample values: the program's piano holds 3,901,510 values (16-bit mono WAV) in
        // 7,944,608 bytes of samples and text, 0.5 a byte; the TimGM6mb bank 2,882,168 in
        // 5,969,788 bytes. Two a byte leaves room for 8-bit sound and for FLAC four times smaller than
        // its 16-bit sound. Decoding FLAC here runs at about 22 million values a second, so
        // the floor (8 Mi values, 32 MiB as floats) and a file under 1 MB together stay
        // within half a second and 60 MB of decoded sound.
        { 8 * MiB, 2 * KiB },
        // Tree memory: the parsed tree of a MusicXML file takes about 20 bytes for each byte of
        // its text (the two Bach inventions of the built-in library, 102 and 187 KB, 1.9 and
        // 4.0 MB; a four-part chorale of 100,000 notes, 10.5 MB, 213 MB), and an empty comment
        // or instruction as much: 16 MB of them would take 318 MB. Zipped, the inventions
        // hold a byte of text in 1/37 of a byte (500-800 bytes of tree a byte of the .mxl).
        // The floor takes any score of about 4.5 MB of text however well it is compressed, and
        // half a KiB a byte a .mxl as compressed as the inventions up to about 13 MB of text,
        // and an uncompressed file of any size; a zipped file of 64 KB of comments or
        // attributes stops at 128 MB (BM_HostileSmallFiles in bench_musicxml: at most 180 MB
        // at the peak).
        { 96 * MiB, 512 * KiB },
        // Names: a document holds a few hundred (the program's own names of types and
        // properties), however large it is, so the allowance does not grow with the file. Each
        // name new to the program goes into the framework's one sorted pool of names, moving
        // every name after it there: a document of 24,000 property names took 0.73 s to open,
        // one of 3,000 took 0.025 s (29 times as long for 8 times the names). 4,096 new names
        // take about 40 ms on a loaded machine (NamesReadFromAFile in test_document).
        { 4096, 0 },
        // Property comparisons: setting the k-th property of a node compares its name with the k
        // before it, so a node of n properties takes n (n - 1) / 2. The program's nodes hold at
        // most a dozen (a glyph of eight takes 28 in its 120 bytes, 0.23 a byte); one a byte
        // leaves four times that, and the floor takes a node of 1,448 properties in any file.
        // Comparisons run at about a billion a second: a file under 1 MB takes 2 ms of them.
        { MiB, KiB },
    };

    std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b) noexcept
    {
        return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
    }

}

std::string withSeparators (std::uint64_t n)
{
    const std::string digits = std::to_string (n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

OpenContext::Allowance OpenContext::allowanceOf (Cost cost) noexcept
{
    return allowances[(size_t) cost];
}

std::uint64_t OpenContext::allowanceFor (Cost cost, std::uint64_t fileBytes) noexcept
{
    const Allowance a = allowanceOf (cost);
    const std::uint64_t kib = fileBytes / KiB + (fileBytes % KiB != 0 ? 1 : 0);
    const std::uint64_t grown = a.perKiB != 0 && kib > std::numeric_limits<std::uint64_t>::max() / a.perKiB
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : kib * a.perKiB;
    return saturatingAdd (a.floor, grown);
}

const char* OpenContext::nameOf (Cost cost) noexcept
{
    switch (cost)
    {
        case Cost::inflatedBytes: return "inflated bytes";
        case Cost::objects: return "objects";
        case Cost::elementMemory: return "bytes of sequence memory";
        case Cost::characters: return "characters of text";
        case Cost::decodedPixels: return "decoded pixels";
        case Cost::sampleValues: return "decoded sample values";
        case Cost::treeMemory: return "bytes of tree memory";
        case Cost::names: return "names";
        case Cost::propertyComparisons: return "property comparisons";
        case Cost::count: break;
    }
    return "units";
}

std::string OpenContext::nameOf (Cost cost, std::uint64_t amount)
{
    if (amount != 1)
        return nameOf (cost);
    switch (cost)
    {
        case Cost::inflatedBytes: return "inflated byte";
        case Cost::objects: return "object";
        case Cost::elementMemory: return "byte of sequence memory";
        case Cost::characters: return "character of text";
        case Cost::decodedPixels: return "decoded pixel";
        case Cost::sampleValues: return "decoded sample value";
        case Cost::treeMemory: return "byte of tree memory";
        case Cost::names: return "name";
        case Cost::propertyComparisons: return "property comparison";
        case Cost::count: break;
    }
    return "unit";
}

std::string OpenContext::refusalOf (Cost cost, std::uint64_t amount, const std::string& what) const
{
    std::ostringstream words;
    words << what << " needs " << withSeparators (amount) << ' ' << nameOf (cost, amount) << ", more than the "
          << withSeparators (getLeft (cost)) << " left of the " << withSeparators (getAllowance (cost)) << ' '
          << nameOf (cost) << " that a file of " << withSeparators (fileBytes.load()) << " bytes may have";
    return words.str();
}

OpenContext::OpenContext (std::string fileName, std::uint64_t bytes) : name (std::move (fileName)), fileBytes (bytes)
{
}

void OpenContext::addFileBytes (std::uint64_t bytes) noexcept
{
    std::uint64_t now = fileBytes.load();
    while (! fileBytes.compare_exchange_weak (now, saturatingAdd (now, bytes)))
    {
    }
}

std::uint64_t OpenContext::getSpent (Cost cost) const noexcept
{
    return spent[(size_t) cost].load();
}

std::uint64_t OpenContext::getAllowance (Cost cost) const noexcept
{
    return allowanceFor (cost, fileBytes.load());
}

std::uint64_t OpenContext::getLeft (Cost cost) const noexcept
{
    const std::uint64_t allowance = getAllowance (cost), used = getSpent (cost);
    return used >= allowance ? 0 : allowance - used;
}

void OpenContext::giveBack (Cost cost, std::uint64_t amount) noexcept
{
    auto& counter = spent[(size_t) cost];
    std::uint64_t now = counter.load();
    while (! counter.compare_exchange_weak (now, now > amount ? now - amount : 0))
    {
    }
}

bool OpenContext::canAfford (Cost cost, std::uint64_t amount) const noexcept
{
    return amount <= getLeft (cost);
}

bool OpenContext::charge (Cost cost, std::uint64_t amount, const std::string& what)
{
    return charge (cost, amount, [&what] { return what; });
}

bool OpenContext::chargeItem (Cost cost, std::uint64_t amount) noexcept
{
    auto& counter = spent[(size_t) cost];
    std::uint64_t now = counter.load();
    for (;;)
    {
        const std::uint64_t allowance = getAllowance (cost);
        const std::uint64_t left = now >= allowance ? 0 : allowance - now;
        if (amount > left)
            return false;
        if (counter.compare_exchange_weak (now, now + amount))
            return true;
    }
}

bool OpenContext::charge (Cost cost, std::uint64_t amount, const std::function<std::string()>& what)
{
    if (chargeItem (cost, amount))
        return true;
    if (refused.load())
        return false;
    return refuse (refusalOf (cost, amount, what ? what() : std::string()));
}

bool OpenContext::refuse (const std::string& words)
{
    const std::lock_guard<std::mutex> hold (problemLock);
    if (! refused.load())
    {
        problem = words;
        refused.store (true);
    }
    return false;
}

bool OpenContext::chargeMade (std::uint64_t objects, std::uint64_t memory, const std::function<std::string()>& what)
{
    if (! canAfford (Cost::objects, objects))
        return charge (Cost::objects, objects, what);
    return charge (Cost::elementMemory, memory, what) && charge (Cost::objects, objects, what);
}

bool OpenContext::refuseBeyond (Cost cost, const std::string& what)
{
    const std::uint64_t allowance = getAllowance (cost), left = getLeft (cost);
    std::ostringstream words;
    words << what << " needs more than the " << withSeparators (left) << ' ' << nameOf (cost) << " left of the "
          << withSeparators (allowance) << ' ' << nameOf (cost) << " that a file of " << withSeparators (fileBytes.load())
          << " bytes may have";
    return refuse (words.str());
}

std::string OpenContext::getProblem() const
{
    const std::lock_guard<std::mutex> hold (problemLock);
    return problem;
}

bool OpenContext::chargeOpening (const std::array<std::uint64_t, (size_t) Cost::count>& costs)
{
    for (size_t i = 0; i < costs.size(); ++i)
    {
        const auto cost = (Cost) i;
        const std::uint64_t left = getLeft (cost);
        if (! chargeItem (cost, costs[i]))
            return refuse ("opening it would take " + withSeparators (costs[i]) + ' ' + nameOf (cost) + ", more than the "
                           + withSeparators (left) + " that a file of " + withSeparators (fileBytes.load()) + " bytes may have");
    }
    return true;
}

//==============================================================================
std::shared_ptr<KeptCharge> KeptCharge::of (const std::shared_ptr<OpenContext>& context, std::uint64_t key,
                                            OpenContext::Cost cost)
{
    if (context == nullptr)
        return {};
    const std::pair<std::uint64_t, int> slot (key, (int) cost);
    const std::lock_guard<std::mutex> hold (context->keptLock);
    auto& entry = context->kept[slot];
    if (auto existing = entry.lock())
        return existing;
    std::shared_ptr<KeptCharge> made (new KeptCharge (context, slot));
    entry = made;
    return made;
}

KeptCharge::KeptCharge (std::shared_ptr<OpenContext> c, std::pair<std::uint64_t, int> k) : context (std::move (c)), key (k)
{
}

KeptCharge::~KeptCharge()
{
    context->giveBack ((OpenContext::Cost) key.second, charged);
    const std::lock_guard<std::mutex> hold (context->keptLock);
    // A charge made under the same key since this one's last holder let go stays.
    if (auto found = context->kept.find (key); found != context->kept.end() && found->second.expired())
        context->kept.erase (found);
}

bool KeptCharge::raiseTo (std::uint64_t wanted, std::uint64_t amountEach, const std::function<std::string()>& what)
{
    if (wanted <= units)
        return true;
    if (refused)
        return false;
    const std::uint64_t more = wanted - units;
    const std::uint64_t amount = amountEach != 0 && more > std::numeric_limits<std::uint64_t>::max() / amountEach
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : more * amountEach;
    if (! context->charge ((OpenContext::Cost) key.second, amount, what))
    {
        refused = true;
        return false;
    }
    units = wanted;
    charged += amount;
    return true;
}

} // namespace prim
