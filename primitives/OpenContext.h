#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace prim
{

class KeptCharge;

// A count as refusals write it, a comma between each three digits: "24,000,000".
std::string withSeparators (std::uint64_t n);

//==============================================================================
// What opening one file may cost, and what it has cost so far. One context is made for each
// file a person or a tool opens (a document, a document of the previous generation, a
// MusicXML or .mxl file, an instrument with its samples) and handed to every reader that
// file reaches: the archive and its payloads, the inner document of an older file, the
// pictures it holds, the samples an instrument names. Each reader charges the work it does
// (bytes inflated or decoded, objects made, characters, pixels, sample values) as
// it does it, refused work included, and stops when a charge is refused.
//
// The allowance grows with the file: for each kind of cost a fixed floor plus a multiple of
// the file's own size in bytes, so that what a file may cost stays proportional to what it
// holds, and a file the program saved itself opens again (the save checks the same rule,
// with fits()).
//
// What each kind of thing a reader makes costs is one table (primitives/OpenCosts.h), used by
// the readers and by the save's check alike.
//
// Charges may come from several threads (a document's pictures are decoded while it is
// drawn): the counters are atomic and the first refusal's words are kept under a lock.
class OpenContext
{
public:
    enum class Cost
    {
        inflatedBytes,  // bytes a compressed body or member inflates to
        objects,        // objects made from a table or tree (archive objects, nodes, elements)
        elementMemory,  // memory of counted sequences read from a body, or kept for what a file repeats (a header line on every page)
        characters,     // characters of text that become glyphs or rows
        decodedPixels,  // pixels of decoded pictures, kept or not
        sampleValues,   // decoded sample values (frames times channels decoded), kept or not
        treeMemory,     // memory of a parsed MusicXML tree, as its parser's allocator hands it out
        names,          // names a file makes that it had not made before (types and properties of nodes)
        propertyComparisons, // comparisons of a property's name with those its node already holds
        count
    };

    struct Allowance
    {
        std::uint64_t floor;     // what any file may cost
        std::uint64_t perKiB;    // and this much more for each 1,024 bytes of the file
    };

    // The allowance of each kind of cost. Sized so that the largest documents and scores the
    // program saves (three 1,000-measure chorales in one document; 3,000 copies of a course
    // score) open again, and so that a file under 1 MB costs no more than about 200 MB.
    static Allowance allowanceOf (Cost) noexcept;

    // What a file of fileBytes bytes may cost of one kind.
    static std::uint64_t allowanceFor (Cost, std::uint64_t fileBytes) noexcept;

    // name is what refusals call the file (its name or path); fileBytes is its size, the
    // sum of its files' sizes for a file that names others (an instrument and its samples).
    OpenContext (std::string name, std::uint64_t fileBytes);

    OpenContext (const OpenContext&) = delete;
    OpenContext& operator= (const OpenContext&) = delete;

    const std::string& getName() const noexcept { return name; }
    std::uint64_t getFileBytes() const noexcept { return fileBytes; }

    // A file that turns out to name more bytes (the samples of an instrument, found as it
    // is read) grows its allowance with them.
    void addFileBytes (std::uint64_t bytes) noexcept;

    // A refusal comes back one way: the charge answers false, and the caller reads why from
    // getProblem, the words of the first refusal (a reader stops at its first). Only a thing
    // the file can do without is charged otherwise (chargeItem).

    // Charges amount of a kind of cost for what (such as "the body of score 3" or
    // "picture \"a.png\""). Returns false, charging nothing, when the amount would take the
    // file past its allowance, and keeps the first refusal's words (see getProblem).
    bool charge (Cost, std::uint64_t amount, const std::string& what);
    // The same, with the words of what made only when the charge is refused (and no refusal
    // was kept before): most charges are small and many, and their words would cost more than
    // what they pay for.
    bool charge (Cost, std::uint64_t amount, const std::function<std::string()>& what);

    // Charges what a reader made: objects, and the memory they hold. The kind that cannot pay
    // is the one refused (objects first), and a refusal charges neither. The words of what are
    // made only when the charge is refused, as for charge.
    bool chargeMade (std::uint64_t objects, std::uint64_t memory, const std::function<std::string()>& what);

    // Charges amount for one thing the file can do without (a picture, which then shows why
    // it is not shown): false, charging nothing, when it would take the file past its
    // allowance. Such a refusal stops nothing else, so it is not the file's problem: the file
    // goes on opening, and the thing is worded by refusalOf.
    bool chargeItem (Cost, std::uint64_t amount) noexcept;

    // Keeps a reader's own refusal, one that no charge made (a count past what a stored
    // document can hold), as charge keeps its first: the words become the problem unless one
    // was kept before. Returns false.
    bool refuse (const std::string& words);

    // Refuses work of a kind whose amount is not known beyond being more than what is left
    // (a body that goes on inflating past the allowance): keeps the refusal's words, "what
    // needs more than the 1,024 inflated bytes left of ...", as charge does, and returns false.
    bool refuseBeyond (Cost, const std::string& what);

    // Gives back amount of a kind charged for work that is gone again (what was kept for
    // something a person removed): what is spent goes down by it, never below nothing. A
    // refusal made before stays told.
    void giveBack (Cost, std::uint64_t amount) noexcept;

    // Whether amount more of a kind would still fit, without charging it.
    bool canAfford (Cost, std::uint64_t amount) const noexcept;

    std::uint64_t getSpent (Cost) const noexcept;
    std::uint64_t getAllowance (Cost) const noexcept;
    std::uint64_t getLeft (Cost) const noexcept;

    // Whether a charge was refused, and the first refusal in words that name what exceeded
    // what: "picture \"a.png\" needs 96,000,000 more pixels than the 64,000,000 left of the
    // 150,000,000 decoded pixels a file of 3,021 bytes may have" (empty while none was).
    bool wasRefused() const noexcept { return refused.load(); }
    std::string getProblem() const;

    // Charges what opening the file will cost, known before it is opened, one amount per kind:
    // the save of a document charges what it wrote to a context made for the file written, so
    // that what is saved opens again. False at the first kind past what is left, charging
    // nothing more; the problem then names it: "opening it would take 40,000,000 objects, more
    // than the 2,097,152 that a file of 1,048,576 bytes may have" (for a context charged nothing
    // before, what is left is the whole allowance).
    bool chargeOpening (const std::array<std::uint64_t, (size_t) Cost::count>& costs);

    // The name of a kind of cost in refusals ("inflated bytes", "objects", ...).
    static const char* nameOf (Cost) noexcept;
    // The same name for an amount: the singular for one ("needs 1 object").
    static std::string nameOf (Cost, std::uint64_t amount);

    // The words a refused charge of amount for what has now, as charge keeps them for the
    // first refusal: the things charged by chargeItem (the pictures of a document), each with
    // a reason of its own, take them from here.
    std::string refusalOf (Cost, std::uint64_t amount, const std::string& what) const;

private:
    friend class KeptCharge;

    std::string name;
    std::atomic<std::uint64_t> fileBytes;
    std::array<std::atomic<std::uint64_t>, (size_t) Cost::count> spent {};
    std::atomic<bool> refused { false };
    mutable std::mutex problemLock;
    std::string problem;
    // The charges kept for what is shown, by the id of what they are kept for and kind
    // (KeptCharge).
    std::mutex keptLock;
    std::map<std::pair<std::uint64_t, int>, std::weak_ptr<KeptCharge>> kept;
};

//==============================================================================
// A charge for what is kept in memory while a part of a file is shown (the copies of a header
// line, one on each page), taken once for that part of the file however many times its work
// is made: by each view of the document, and again each time the part is removed and put back
// (by undo and redo). Everything that makes the work shares the charge kept under the part's
// key: it is raised only when more is needed than any of them needed before, and given back
// to the file when the last of them lets go of it (the part was removed, its views closed),
// so that work made again costs the file nothing more. Finding a charge is safe from any
// thread; its holders raise it under one lock of their own (layout runs under the layout lock).
class KeptCharge
{
public:
    // The charge kept under key for a kind of cost of the context's file, made (holding
    // nothing) when none is kept. The key is an id that names the part for as long as the
    // program runs, never given to another part (not an address, whose room another part
    // may take once the first is gone, and find the first's charge still held).
    static std::shared_ptr<KeptCharge> of (const std::shared_ptr<OpenContext>& context, std::uint64_t key,
                                           OpenContext::Cost cost);

    ~KeptCharge();
    KeptCharge (const KeptCharge&) = delete;
    KeptCharge& operator= (const KeptCharge&) = delete;

    // Makes sure units units (copies) are paid for, charging amountEach for each unit beyond
    // those paid before. False, charging nothing, when the file's allowance refuses them (the
    // context's problem then says why). The answer then stays false for every later ask of
    // more units, even one the file could now pay (the line was made shorter, another line's
    // charge was given back): the units paid stay shown, none is added, so that what a person
    // sees of a refused file does not change as it is edited.
    bool raiseTo (std::uint64_t units, std::uint64_t amountEach, const std::function<std::string()>& what);

    std::uint64_t getUnits() const noexcept { return units; }
    std::uint64_t getCharged() const noexcept { return charged; }

private:
    KeptCharge (std::shared_ptr<OpenContext> context, std::pair<std::uint64_t, int> key);

    std::shared_ptr<OpenContext> context;
    std::pair<std::uint64_t, int> key;
    std::uint64_t units = 0, charged = 0;
    bool refused = false;
};

} // namespace prim
