#include "music/archive/ArchiveBodyCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#if defined(__linux__)
 #include <sched.h>
#endif

namespace archive_body_compressor
{
namespace
{
    // The settings of every deflate run: the default level, the largest window, zlib's
    // default memory level and strategy.
    constexpr int level = Z_DEFAULT_COMPRESSION;
    constexpr int windowBits = 15;
    constexpr int memoryLevel = 8;

    int encodeVarint (std::uint32_t value, std::uint8_t* out) noexcept
    {
        int n = 0;

        for (; value >= 0x80; value >>= 7)
            out[n++] = std::uint8_t (value | 0x80);

        out[n++] = std::uint8_t (value);
        return n;
    }

    int runPrefixSize (const ArchiveBodyRun& run) noexcept
    {
        std::uint8_t scratch[5];
        return run.hasPrefix ? encodeVarint (run.prefix, scratch) : 0;
    }

    // Where each run starts in the body, with the body's size at the end.
    void runStarts (const std::vector<ArchiveBodyRun>& runs, std::vector<std::uint64_t>& starts)
    {
        starts.clear();
        starts.reserve (runs.size() + 1);
        std::uint64_t at = 0;

        for (auto& run : runs)
        {
            starts.push_back (at);
            at += std::uint64_t (runPrefixSize (run)) + run.size;
        }

        starts.push_back (at);
    }

    // Copies count body bytes from offset from.
    void copyBody (const std::vector<ArchiveBodyRun>& runs, const std::vector<std::uint64_t>& starts,
                   std::uint64_t from, size_t count, std::uint8_t* destination)
    {
        auto i = size_t (std::upper_bound (starts.begin(), starts.end() - 1, from) - starts.begin()) - 1;

        while (count > 0 && i < runs.size())
        {
            const ArchiveBodyRun& run = runs[i];
            std::uint8_t prefix[5];
            const auto prefixSize = size_t (run.hasPrefix ? encodeVarint (run.prefix, prefix) : 0);
            const auto within = size_t (from - starts[i]);

            if (within >= prefixSize + run.size)
            {
                ++i;
                continue;
            }

            size_t take = 0;

            if (within < prefixSize)
            {
                take = std::min (prefixSize - within, count);
                std::memcpy (destination, prefix + within, take);
            }
            else
            {
                take = std::min (run.size - (within - prefixSize), count);
                std::memcpy (destination, run.data + (within - prefixSize), take);
            }

            destination += take;
            from += take;
            count -= take;
        }
    }

    // Runs deflate over input until it is all consumed and flushed, appending to out through
    // the thread's output buffer (so out grows by what deflate makes, not by its bound).
    bool deflateAll (z_stream& stream, const std::uint8_t* input, size_t size, int flush, std::vector<std::uint8_t>& out)
    {
        constexpr size_t chunk = size_t (64) << 10;
        thread_local std::unique_ptr<std::uint8_t[]> buffer (new std::uint8_t[chunk]);
        stream.next_in = const_cast<Bytef*> (input);
        stream.avail_in = uInt (size);

        for (;;)
        {
            stream.next_out = buffer.get();
            stream.avail_out = uInt (chunk);
            const int result = deflate (&stream, flush);
            const size_t made = chunk - stream.avail_out;
            out.insert (out.end(), buffer.get(), buffer.get() + made);

            if (result == Z_STREAM_END)
                return true;

            if (result != Z_OK && ! (result == Z_BUF_ERROR && made > 0))
                return false;

            // A sync flush is complete when deflate left output space unused.
            if (flush != Z_FINISH && stream.avail_in == 0 && stream.avail_out != 0)
                return true;
        }
    }

    //==========================================================================
    // Helper threads made once, shared by every save. Work posted to them is taken by the
    // helpers and by the thread that waits for it, which also does all of it itself when
    // the helpers are busy or absent.
    class Work
    {
    public:
        virtual ~Work() = default;

        // Whether every piece of the work has been taken.
        virtual bool exhausted() const noexcept = 0;

        // Takes and does pieces of the work until none is left to take.
        virtual void take() = 0;
    };

    class HelperThreads
    {
    public:
        static HelperThreads& shared()
        {
            static HelperThreads helpers;
            return helpers;
        }

        int size() const noexcept { return int (workers.size()); }

        // Work posted first is taken first, unless it is posted as urgent: a batch that its
        // poster waits for goes before the blocks a save streamed earlier, so that every
        // thread takes a piece of it at once.
        void post (const std::shared_ptr<Work>& work, bool urgent = false)
        {
            if (workers.empty())
                return;

            const std::lock_guard<std::mutex> lock (mutex);

            // A batch is for every helper; one streamed block is for one, and waking them
            // all for it would cost the writing thread a wake-up call per helper.
            if (urgent)
            {
                queue.push_front (work);
                wake.notify_all();
            }
            else
            {
                queue.push_back (work);
                wake.notify_one();
            }
        }

        // Removes posted work that is no longer wanted (its pieces are all taken).
        void retract (const std::vector<std::shared_ptr<Work>>& done)
        {
            if (workers.empty() || done.empty())
                return;

            const std::lock_guard<std::mutex> lock (mutex);
            queue.erase (std::remove_if (queue.begin(), queue.end(), [&] (const std::shared_ptr<Work>& w)
                                         { return std::find (done.begin(), done.end(), w) != done.end(); }),
                         queue.end());
        }

        ~HelperThreads()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
                wake.notify_all();
            }

            for (auto& w : workers)
                w.join();
        }

    private:
        HelperThreads()
        {
            const int helpers = std::min (usableCpus(), 8) - 1;

            for (int i = 0; i < helpers; ++i)
                workers.emplace_back ([this] { loop(); });
        }

        void loop()
        {
            for (;;)
            {
                std::shared_ptr<Work> work;

                {
                    std::unique_lock<std::mutex> lock (mutex);
                    wake.wait (lock, [&] { return stopping || ! queue.empty(); });

                    if (stopping)
                        return;

                    work = queue.front();

                    // Every piece is taken: the next work is for the others.
                    if (work->exhausted())
                    {
                        queue.pop_front();
                        continue;
                    }
                }

                work->take();
            }
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<Work>> queue;
        std::vector<std::thread> workers;
        bool stopping = false;
    };

    // count jobs, each taken once. A job that throws still counts as done: its exception
    // (the first one, when several throw) is kept for the thread that waits, and never
    // leaves a helper thread, which it would end with the process.
    class Batch : public Work
    {
    public:
        Batch (size_t n, const std::function<void (size_t)>& j) : count (n), job (j) {}

        bool exhausted() const noexcept override { return next >= count; }

        void take() override
        {
            for (size_t i = next++; i < count; i = next++)
            {
                std::exception_ptr thrown;

                try
                {
                    job (i);
                }
                catch (...)
                {
                    thrown = std::current_exception();
                }

                const std::lock_guard<std::mutex> lock (mutex);

                if (thrown != nullptr && firstThrown == nullptr)
                    firstThrown = thrown;

                if (++done == count)
                    finished.notify_all();
            }
        }

        // Returns when every job has ended (the caller's state is no longer used), then
        // throws the first exception of a job, if any.
        void wait()
        {
            take();
            std::unique_lock<std::mutex> lock (mutex);
            finished.wait (lock, [&] { return done == count; });

            if (firstThrown != nullptr)
                std::rethrow_exception (firstThrown);
        }

    private:
        const size_t count;
        const std::function<void (size_t)>& job;
        std::atomic<size_t> next { 0 };
        size_t done = 0;
        std::exception_ptr firstThrown;
        std::mutex mutex;
        std::condition_variable finished;
    };

    void runJobs (size_t count, const std::function<void (size_t)>& job, bool useThreads)
    {
        auto& helpers = HelperThreads::shared();

        if (! useThreads || helpers.size() == 0 || count < 2)
        {
            for (size_t i = 0; i < count; ++i)
                job (i);

            return;
        }

        auto batch = std::make_shared<Batch> (count, job);
        const std::shared_ptr<Work> work = batch;
        helpers.post (work, true);

        // The batch leaves the queue whether or not a job threw.
        struct Retract
        {
            HelperThreads& helpers;
            const std::shared_ptr<Work>& work;
            ~Retract() { helpers.retract ({ work }); }
        } retract { helpers, work };

        batch->wait();
    }

    //==========================================================================
    // Each thread keeps the buffer it assembles its blocks in.
    std::vector<std::uint8_t>& stagingBuffer()
    {
        thread_local std::vector<std::uint8_t> staging;
        return staging;
    }

    // Deflates the body bytes [start, end) with the bytes [dictionaryStart, start) as preset
    // dictionary, ended by the stream's end when last, else by a sync flush.
    void compressRange (const std::vector<ArchiveBodyRun>& runs, const std::vector<std::uint64_t>& starts,
                        std::uint64_t dictionaryStart, std::uint64_t start, std::uint64_t end, bool last, Block& result)
    {
        auto& staging = stagingBuffer();

        if (staging.size() < blockSize + dictionarySize)
            staging.resize (blockSize + dictionarySize);

        copyBody (runs, starts, dictionaryStart, size_t (end - dictionaryStart), staging.data());
        const auto dictionary = size_t (start - dictionaryStart);
        const std::uint8_t* input = staging.data() + dictionary;
        result.size = size_t (end - start);
        result.adler = adler32 (adler32 (0, nullptr, 0), input, uInt (result.size));
        result.bytes.clear();

        z_stream stream {};

        if (deflateInit2 (&stream, level, Z_DEFLATED, -windowBits, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            return;

        bool ok = dictionary == 0 || deflateSetDictionary (&stream, staging.data(), uInt (dictionary)) == Z_OK;
        result.bytes.reserve (result.size / 8);
        ok = ok && deflateAll (stream, input, result.size, last ? Z_FINISH : Z_SYNC_FLUSH, result.bytes);
        deflateEnd (&stream);
        result.ok = ok;
    }

    bool compressWhole (const std::vector<ArchiveBodyRun>& runs, const std::vector<std::uint64_t>& starts,
                        std::vector<std::uint8_t>& out)
    {
        const auto total = size_t (starts.back());
        const std::uint8_t* input = nullptr;

        if (runs.size() == 1 && ! runs[0].hasPrefix)
            input = runs[0].data;
        else
        {
            auto& staging = stagingBuffer();

            if (staging.size() < total)
                staging.resize (std::max (total, blockSize + dictionarySize));

            copyBody (runs, starts, 0, total, staging.data());
            input = staging.data();
        }

        static const std::uint8_t nothing = 0;
        z_stream stream {};

        if (deflateInit2 (&stream, level, Z_DEFLATED, windowBits, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;

        const bool ok = deflateAll (stream, total > 0 ? input : &nothing, total, Z_FINISH, out);
        deflateEnd (&stream);
        return ok;
    }

    bool readVarint (const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t& value) noexcept
    {
        value = 0;

        for (int shift = 0; shift <= 28; shift += 7)
        {
            if (cursor >= end)
                return false;

            const std::uint8_t byte = *cursor++;
            value |= std::uint32_t (byte & 0x7f) << shift;

            if ((byte & 0x80) == 0)
                return true;
        }

        return false;
    }
}

namespace
{
    // The first line of a file, empty when it cannot be read.
    std::string firstLine (const std::string& path)
    {
        std::ifstream in (path);
        std::string line;
        std::getline (in, line);
        return line;
    }

    // The quota texts of the process's control group and of each group above it, as
    // usableCpus (int, int, quotas) takes them.
    std::vector<std::string> controlGroupQuotas()
    {
        std::vector<std::string> quotas;
       #if defined(__linux__)
        std::ifstream groups ("/proc/self/cgroup");
        std::string line;

        // Lines "ID:CONTROLLERS:PATH": version 2 has the one line "0::PATH", version 1 a
        // line whose controllers include "cpu".
        for (int lines = 0; lines < 64 && std::getline (groups, line); ++lines)
        {
            const auto first = line.find (':');
            const auto second = first == std::string::npos ? first : line.find (':', first + 1);

            if (second == std::string::npos)
                continue;

            const std::string controllers = line.substr (first + 1, second - first - 1);
            std::string path = line.substr (second + 1);
            std::vector<std::string> mounts;
            bool versionTwo = false;

            if (controllers.empty())
            {
                mounts = { "/sys/fs/cgroup", "/sys/fs/cgroup/unified" };
                versionTwo = true;
            }
            else if (("," + controllers + ",").find (",cpu,") != std::string::npos)
                mounts = { "/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpuacct,cpu" };
            else
                continue;

            // The group and every group above it, up to the mount's root (which is also
            // where a container sees its own group).
            for (int depth = 0; depth < 64; ++depth)
            {
                for (const auto& mount : mounts)
                {
                    const std::string folder = mount + (path == "/" ? std::string() : path);

                    if (versionTwo)
                    {
                        if (auto text = firstLine (folder + "/cpu.max"); ! text.empty())
                            quotas.push_back (text);
                    }
                    else if (auto quota = firstLine (folder + "/cpu.cfs_quota_us"); ! quota.empty())
                        quotas.push_back (quota + " " + firstLine (folder + "/cpu.cfs_period_us"));
                }

                if (path.empty() || path == "/")
                    break;

                const auto slash = path.find_last_of ('/');
                path = slash == 0 || slash == std::string::npos ? "/" : path.substr (0, slash);
            }
        }
       #endif
        return quotas;
    }
}

int usableCpus (int affinityCount, int hardwareThreads, const std::vector<std::string>& quotas)
{
    int cpus = affinityCount > 0 ? affinityCount : std::max (1, hardwareThreads);

    for (const auto& text : quotas)
    {
        std::istringstream in (text);
        std::string quotaText;
        long long period = 0;

        if (! (in >> quotaText >> period) || period <= 0)
            continue;

        // "max" or a negative quota: no limit.
        char* end = nullptr;
        const long long quota = std::strtoll (quotaText.c_str(), &end, 10);

        if (end == quotaText.c_str() || *end != '\0' || quota <= 0)
            continue;

        const long long allowed = std::max (1LL, (quota + period - 1) / period);

        if (allowed < cpus)
            cpus = int (allowed);
    }

    return std::max (1, cpus);
}

int usableCpus()
{
    int affinity = 0;
   #if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO (&set);

    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        affinity = CPU_COUNT (&set);
   #endif
    return usableCpus (affinity, int (std::thread::hardware_concurrency()), controlGroupQuotas());
}

int threadCount()
{
    return HelperThreads::shared().size() + 1;
}

namespace
{
    std::atomic<size_t> aheadBlocksConfirmed { 0 };
}

size_t confirmedAheadBlocks() noexcept
{
    return aheadBlocksConfirmed.load();
}

void runEach (size_t count, const std::function<void (size_t)>& job)
{
    // On the calling thread alone the jobs run one after the other, and the first exception
    // ends the rest; with helpers every job runs, and the first exception comes after.
    runJobs (count, job, true);
}

void runBoth (const std::function<void()>& first, const std::function<void()>& second)
{
    // An exception leaves neither job: one thrown on a helper thread would end the process,
    // and one thrown here would leave while the other job still uses the caller's state.
    std::exception_ptr thrown[2];
    const std::function<void (size_t)> job = [&] (size_t i)
    {
        try
        {
            (i == 0 ? first : second)();
        }
        catch (...)
        {
            thrown[i] = std::current_exception();
        }
    };
    runJobs (2, job, true);
    for (const auto& e : thrown)
        if (e != nullptr)
            std::rethrow_exception (e);
}

std::vector<std::uint64_t> segmentStarts (const std::uint8_t* body, size_t size)
{
    std::vector<std::uint64_t> starts { 0 };
    const std::uint8_t* cursor = body;
    const std::uint8_t* const end = body + size;
    std::uint32_t tableSize = 0;

    if (size == 0 || ! readVarint (cursor, end, tableSize) || tableSize > size_t (end - cursor))
        return starts;

    const std::uint8_t* const tableEnd = cursor + tableSize;

    while (cursor < tableEnd)
    {
        std::uint32_t length = 0;

        if (! readVarint (cursor, tableEnd, length) || length > size_t (tableEnd - cursor))
            return { 0 };

        // The root fields' length always follows the table, so a cut never ends the body.
        if (length >= largeEntrySize)
        {
            starts.push_back (std::uint64_t (cursor - body));
            starts.push_back (std::uint64_t (cursor - body) + length);
        }

        cursor += length;
    }

    return starts;
}

bool firstLargeEntry (const std::uint8_t* body, size_t available, std::uint64_t& end, size_t& blocksBefore)
{
    const std::uint8_t* cursor = body;
    const std::uint8_t* const known = body + available;
    std::uint32_t tableSize = 0;

    if (! readVarint (cursor, known, tableSize))
        return false;

    const std::uint64_t tableEnd = std::uint64_t (cursor - body) + tableSize;

    for (;;)
    {
        std::uint32_t length = 0;

        if (std::uint64_t (cursor - body) >= tableEnd || ! readVarint (cursor, known, length))
            return false;

        const auto start = std::uint64_t (cursor - body);

        if (length >= largeEntrySize)
        {
            // Segment 0 runs from the body's start to the entry's bytes, segment 1 is them.
            const auto blocksOf = [] (std::uint64_t bytes, size_t segment)
            {
                const size_t size = blockSizeOfSegment (segment);
                return size_t ((bytes + size - 1) / size);
            };
            end = start + length;
            blocksBefore = blocksOf (start, 0) + blocksOf (length, 1);
            return end <= tableEnd;
        }

        if (length >= size_t (known - cursor))
            return false;

        cursor += length;
    }
}

bool compress (const std::vector<ArchiveBodyRun>& runs, std::vector<std::uint8_t>& out, bool useThreads)
{
    return compress (runs, { 0 }, out, useThreads);
}

bool compress (const std::vector<ArchiveBodyRun>& runs, const std::vector<std::uint64_t>& segmentStarts,
               std::vector<std::uint8_t>& out, bool useThreads, const std::vector<ReadyBlocks>& ready,
               const std::function<void()>& untilReady)
{
    // Kept by each thread for its next body: fresh pages for a large body's run table cost
    // as much as compressing a block.
    thread_local std::vector<std::uint64_t> keptStarts;
    std::vector<std::uint64_t>& starts = keptStarts;
    runStarts (runs, starts);
    const std::uint64_t total = starts.back();

    if (total <= blockSize)
        return compressWhole (runs, starts, out);

    if (total > std::numeric_limits<std::uint32_t>::max())
        return false;

    // Every block of every segment: its range, its dictionary, and the block made in
    // advance when there is one.
    struct Planned
    {
        std::uint64_t dictionaryStart, start, end;
        size_t fullSize;   // of a full block of its segment
        const Block* made = nullptr;
    };

    std::vector<Planned> plan;
    plan.reserve (size_t (total / entryBlockSize) + segmentStarts.size() + 1);

    for (size_t s = 0; s < segmentStarts.size(); ++s)
    {
        const std::uint64_t segmentStart = segmentStarts[s];
        const std::uint64_t segmentEnd = s + 1 < segmentStarts.size() ? segmentStarts[s + 1] : total;

        if ((s == 0 && segmentStart != 0) || segmentEnd <= segmentStart || segmentEnd > total)
            return false;

        const std::vector<const Block*>* made = nullptr;

        for (auto& r : ready)
            if (r.start == segmentStart)
                made = &r.blocks;

        const size_t size = blockSizeOfSegment (s);

        for (std::uint64_t at = segmentStart; at < segmentEnd; at += size)
        {
            const std::uint64_t end = std::min (at + size, segmentEnd);
            const auto k = size_t ((at - segmentStart) / size);
            Planned p { at > segmentStart ? at - dictionarySize : at, at, end, size };

            // A block made in advance is a full block that is not its segment's last (it may
            // still be in the making: it is read after untilReady has returned).
            if (made != nullptr && k < made->size() && end < segmentEnd && end - at == size
                && (*made)[k] != nullptr)
                p.made = (*made)[k];

            plan.push_back (p);
        }
    }

    std::vector<Block> results (plan.size());
    std::vector<size_t> missing;

    for (size_t b = 0; b < plan.size(); ++b)
        if (plan[b].made == nullptr)
            missing.push_back (b);

    const std::function<void (size_t)> job = [&] (size_t i)
    {
        const size_t b = missing[i];
        compressRange (runs, starts, plan[b].dictionaryStart, plan[b].start, plan[b].end, b + 1 == plan.size(), results[b]);
    };

    runJobs (missing.size(), job, useThreads);

    if (untilReady)
        untilReady();

    // A block made in advance that failed is made again here.
    missing.clear();

    for (size_t b = 0; b < plan.size(); ++b)
    {
        if (plan[b].made != nullptr && ! (plan[b].made->ok && plan[b].made->size == plan[b].fullSize))
        {
            plan[b].made = nullptr;
            missing.push_back (b);
        }
    }

    runJobs (missing.size(), job, useThreads);

    // The zlib header of the default level and a 32 KiB window, the blocks, and the
    // Adler-32 of the whole body, most significant byte first.
    size_t compressedSize = 6;

    for (size_t b = 0; b < plan.size(); ++b)
    {
        const Block& r = plan[b].made != nullptr ? *plan[b].made : results[b];

        if (! r.ok)
            return false;

        compressedSize += r.bytes.size();
    }

    out.reserve (out.size() + compressedSize);
    out.push_back (0x78);
    out.push_back (0x9C);
    uLong adler = adler32 (0, nullptr, 0);

    for (size_t b = 0; b < plan.size(); ++b)
    {
        const Block& r = plan[b].made != nullptr ? *plan[b].made : results[b];
        out.insert (out.end(), r.bytes.begin(), r.bytes.end());
        adler = b == 0 ? r.adler : adler32_combine (adler, r.adler, z_off_t (r.size));
    }

    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (std::uint8_t (adler >> shift));

    return true;
}

//==============================================================================
namespace
{
    // Buffers that offered blocks are copied into, kept for the next blocks: each is a
    // block and its dictionary, and fresh pages for it would cost a good share of
    // compressing it.
    class CopyBuffers
    {
    public:
        static std::vector<std::uint8_t> take()
        {
            auto& c = shared();
            const std::lock_guard<std::mutex> lock (c.mutex);

            if (c.kept.empty())
                return {};

            auto buffer = std::move (c.kept.back());
            c.kept.pop_back();
            return buffer;
        }

        static void give (std::vector<std::uint8_t>&& buffer)
        {
            auto& c = shared();
            const std::lock_guard<std::mutex> lock (c.mutex);

            if (c.kept.size() < maximumKept)
                c.kept.push_back (std::move (buffer));
        }

    private:
        static constexpr size_t maximumKept = 16;

        static CopyBuffers& shared()
        {
            static CopyBuffers buffers;
            return buffers;
        }

        std::mutex mutex;
        std::vector<std::vector<std::uint8_t>> kept;
    };

    // One full block of a segment, made by whichever thread takes it first.
    class BlockJob : public Work
    {
    public:
        BlockJob (std::vector<ArchiveBodyRun> r, std::vector<std::uint64_t> s, std::uint64_t dictionary, std::uint64_t from,
                  size_t blockBytes)
            : runs (std::move (r)), starts (std::move (s)), dictionaryStart (dictionary), start (from), size (blockBytes)
        {
        }

        // A block of bytes copied from [from, from + count), its dictionary included.
        BlockJob (const std::uint8_t* from, size_t count, size_t dictionary)
            : owned (CopyBuffers::take()), dictionaryStart (0), start (dictionary), size (count - dictionary)
        {
            owned.assign (from, from + count);
            runs.push_back ({ owned.data(), owned.size(), 0, false });
            starts = { 0, owned.size() };
        }

        // A block of the bytes [start, start + blockBytes) of a buffer shared with the job,
        // with the bytes from dictionary on before it.
        BlockJob (std::shared_ptr<const std::vector<std::uint8_t>> buffer, size_t dictionary, size_t from, size_t blockBytes)
            : shared (std::move (buffer)), dictionaryStart (dictionary), start (from), size (blockBytes)
        {
            runs.push_back ({ shared->data(), shared->size(), 0, false });
            starts = { 0, shared->size() };
        }

        bool exhausted() const noexcept override { return taken.load(); }

        void take() override
        {
            if (taken.exchange (true))
                return;

            // An exception (memory running out) fails the block, which the save then makes
            // again on its own thread, where a second one reaches its caller; it never leaves
            // a helper thread.
            try
            {
                compressRange (runs, starts, dictionaryStart, start, start + size, false, block);
            }
            catch (...)
            {
                block.ok = false;
            }

            runs = {};
            starts = {};
            shared.reset();

            if (owned.capacity() > 0)
                CopyBuffers::give (std::move (owned));
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
            finished.notify_all();
        }

        void wait()
        {
            take();
            std::unique_lock<std::mutex> lock (mutex);
            finished.wait (lock, [&] { return done; });
        }

        // The block is no longer wanted: unless a thread has taken it, none will.
        void cancel()
        {
            if (taken.exchange (true))
                return;

            runs = {};
            starts = {};
            shared.reset();
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        Block block;

    private:
        std::vector<std::uint8_t> owned;
        std::shared_ptr<const std::vector<std::uint8_t>> shared;
        std::vector<ArchiveBodyRun> runs;
        std::vector<std::uint64_t> starts;   // of the runs within their segment, and their end
        const std::uint64_t dictionaryStart, start;
        const size_t size;
        std::atomic<bool> taken { false };
        bool done = false;
        std::mutex mutex;
        std::condition_variable finished;
    };
}

struct BlockStream::Segment
{
    std::uint64_t key = 0;
    size_t blockSize = archive_body_compressor::blockSize;
    std::vector<ArchiveBodyRun> runs;
    std::vector<std::uint64_t> starts;      // of each run within the segment
    std::uint64_t size = 0;
    size_t firstUnsent = 0;                 // the first run the next block may need
    // By block number; a block made ahead may stand after blocks not yet handed on (none).
    std::vector<std::shared_ptr<BlockJob>> jobs;
    size_t offeredBlocks = 0;               // the blocks an offer has passed
    std::vector<size_t> unconfirmed;        // blocks made ahead, not yet confirmed
    std::vector<std::shared_ptr<BlockJob>> dropped;   // blocks made ahead for nothing
};

BlockStream::BlockStream() = default;

BlockStream::~BlockStream()
{
    finish();
}

BlockStream::Segment& BlockStream::newSegment (std::uint64_t key, size_t segmentBlockSize)
{
    segments.push_back (std::make_unique<Segment>());
    segments.back()->key = key;
    segments.back()->blockSize = std::clamp<size_t> (segmentBlockSize, dictionarySize, blockSize);
    return *segments.back();
}

void BlockStream::beginSegment (std::uint64_t key, size_t segmentBlockSize)
{
    current = &newSegment (key, segmentBlockSize);
}

void BlockStream::beginOfferedSegment (std::uint64_t key, size_t segmentBlockSize)
{
    dropUnconfirmed();
    offered = &newSegment (key, segmentBlockSize);
}

void BlockStream::endOfferedSegment() noexcept
{
    dropUnconfirmed();
    offered = nullptr;
}

size_t BlockStream::offer (const std::uint8_t* bytes, size_t size)
{
    if (offered == nullptr)
        return std::numeric_limits<size_t>::max();

    Segment& s = *offered;
    s.size = size;

    for (; s.size > (s.offeredBlocks + 1) * std::uint64_t (s.blockSize); ++s.offeredBlocks)
    {
        if (s.offeredBlocks < s.jobs.size() && s.jobs[s.offeredBlocks] != nullptr)
            continue;

        const auto start = size_t (s.offeredBlocks * s.blockSize);
        const size_t dictionaryStart = start > 0 ? start - dictionarySize : 0;
        auto job = std::make_shared<BlockJob> (bytes + dictionaryStart, start + s.blockSize - dictionaryStart, start - dictionaryStart);

        if (s.jobs.size() <= s.offeredBlocks)
            s.jobs.resize (s.offeredBlocks + 1);

        s.jobs[s.offeredBlocks] = job;
        HelperThreads::shared().post (job);
    }

    return size_t (s.offeredBlocks + 1) * s.blockSize;
}

void BlockStream::offerAhead (std::uint64_t at, std::shared_ptr<const std::vector<std::uint8_t>> bytes)
{
    if (offered == nullptr || bytes == nullptr)
        return;

    Segment& s = *offered;
    dropUnconfirmed();
    const std::uint64_t end = at + bytes->size();

    // The first block whose dictionary starts within the bytes.
    std::uint64_t first = at == 0 ? 0 : (at + dictionarySize + s.blockSize - 1) / s.blockSize;
    first = std::max<std::uint64_t> (first, s.offeredBlocks);

    // Blocks that end before the bytes do: the block that ends them may be the segment's last.
    for (std::uint64_t k = first; (k + 1) * s.blockSize < end; ++k)
    {
        if (k < s.jobs.size() && s.jobs[size_t (k)] != nullptr)
            continue;

        const std::uint64_t start = k * s.blockSize;
        const std::uint64_t dictionaryStart = start > 0 ? start - dictionarySize : 0;
        auto job = std::make_shared<BlockJob> (bytes, size_t (dictionaryStart - at), size_t (start - at), s.blockSize);

        if (s.jobs.size() <= k)
            s.jobs.resize (size_t (k) + 1);

        s.jobs[size_t (k)] = job;
        s.unconfirmed.push_back (size_t (k));
        HelperThreads::shared().post (job);
    }
}

void BlockStream::confirmAhead (bool stands) noexcept
{
    if (offered == nullptr)
        return;

    if (stands)
    {
        aheadBlocksConfirmed += offered->unconfirmed.size();
        offered->unconfirmed.clear();
    }
    else
        dropUnconfirmed();
}

void BlockStream::dropUnconfirmed() noexcept
{
    if (offered == nullptr)
        return;

    // A dropped block that a thread is making is kept until the stream finishes.
    for (const size_t k : offered->unconfirmed)
    {
        offered->jobs[k]->cancel();
        offered->dropped.push_back (std::move (offered->jobs[k]));
        offered->jobs[k] = nullptr;
    }

    offered->unconfirmed.clear();

    while (! offered->jobs.empty() && offered->jobs.back() == nullptr)
        offered->jobs.pop_back();
}

void BlockStream::append (const ArchiveBodyRun& run)
{
    if (current == nullptr)
        return;

    current->starts.push_back (current->size);
    current->runs.push_back (run);
    std::uint8_t prefix[5];
    current->size += std::uint64_t (run.hasPrefix ? encodeVarint (run.prefix, prefix) : 0) + run.size;

    if (current->size > (current->jobs.size() + 1) * std::uint64_t (current->blockSize))
        handOutBlocks();
}

void BlockStream::handOutBlocks()
{
    Segment& s = *current;

    // Every block with bytes after it: a block needs the runs from its dictionary's start
    // to its end.
    while (s.size > (s.jobs.size() + 1) * std::uint64_t (s.blockSize))
    {
        const std::uint64_t start = s.jobs.size() * std::uint64_t (s.blockSize);
        const std::uint64_t end = start + s.blockSize;
        const std::uint64_t dictionaryStart = start > 0 ? start - dictionarySize : 0;

        size_t first = s.firstUnsent;

        while (first + 1 < s.runs.size() && s.starts[first + 1] <= dictionaryStart)
            ++first;

        size_t last = first;

        while (last < s.runs.size() && s.starts[last] < end)
            ++last;

        std::vector<ArchiveBodyRun> runs (s.runs.begin() + std::ptrdiff_t (first), s.runs.begin() + std::ptrdiff_t (last));
        std::vector<std::uint64_t> starts (s.starts.begin() + std::ptrdiff_t (first), s.starts.begin() + std::ptrdiff_t (last));
        starts.push_back (last < s.runs.size() ? s.starts[last] : s.size);

        // Offsets within the slice: the slice starts at the first run's start.
        const std::uint64_t base = starts.front();

        for (auto& at : starts)
            at -= base;

        auto job = std::make_shared<BlockJob> (std::move (runs), std::move (starts), dictionaryStart - base, start - base, s.blockSize);
        s.jobs.push_back (job);
        s.firstUnsent = first;
        HelperThreads::shared().post (job);
    }

    // Runs before the next block's dictionary are not needed again.
    if (s.firstUnsent >= 4096)
    {
        s.runs.erase (s.runs.begin(), s.runs.begin() + std::ptrdiff_t (s.firstUnsent));
        s.starts.erase (s.starts.begin(), s.starts.begin() + std::ptrdiff_t (s.firstUnsent));
        s.firstUnsent = 0;
    }
}

void BlockStream::close() noexcept
{
    dropUnconfirmed();
    current = nullptr;
    offered = nullptr;
}

void BlockStream::finish()
{
    close();
    std::vector<std::shared_ptr<Work>> posted;

    // Every block no helper has taken yet is made here, from the last one back (the helpers
    // take them from the first one on), before this thread waits for any: waiting for a
    // block in the making while others are left untaken would idle a core.
    for (auto s = segments.rbegin(); s != segments.rend(); ++s)
        for (auto job = (*s)->jobs.rbegin(); job != (*s)->jobs.rend(); ++job)
            if (*job != nullptr)
                (*job)->take();

    for (auto& s : segments)
    {
        for (auto& job : s->dropped)
        {
            job->wait();
            posted.push_back (job);
        }

        for (auto& job : s->jobs)
        {
            if (job == nullptr)
                continue;

            job->wait();
            posted.push_back (job);
        }

        // The runs are no longer needed; the blocks stay until the stream goes.
        s->runs = {};
        s->starts = {};
    }

    HelperThreads::shared().retract (posted);
}

std::vector<const Block*> BlockStream::blocksOf (std::uint64_t key) const
{
    std::vector<const Block*> blocks;

    for (auto& s : segments)
    {
        if (s->key != key)
            continue;

        blocks.clear();

        for (auto& job : s->jobs)
            blocks.push_back (job != nullptr ? &job->block : nullptr);
    }

    return blocks;
}

std::vector<std::uint64_t> BlockStream::keys() const
{
    std::vector<std::uint64_t> result;

    for (auto& s : segments)
        if (! s->jobs.empty())
            result.push_back (s->key);

    std::sort (result.begin(), result.end());
    result.erase (std::unique (result.begin(), result.end()), result.end());
    return result;
}
}
