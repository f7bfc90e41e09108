#include "music/archive/ArchiveBodyCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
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
    std::vector<std::uint64_t> runStarts (const std::vector<ArchiveBodyRun>& runs)
    {
        std::vector<std::uint64_t> starts;
        starts.reserve (runs.size() + 1);
        std::uint64_t at = 0;

        for (auto& run : runs)
        {
            starts.push_back (at);
            at += std::uint64_t (runPrefixSize (run)) + run.size;
        }

        starts.push_back (at);
        return starts;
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
    // Helper threads made once, shared by every save. A batch of jobs is taken by the
    // helpers and by the thread that posts it, which also runs every job itself when the
    // helpers are busy or absent.
    class HelperThreads
    {
    public:
        static HelperThreads& shared()
        {
            static HelperThreads helpers;
            return helpers;
        }

        int size() const noexcept { return int (workers.size()); }

        void run (size_t count, const std::function<void (size_t)>& job)
        {
            auto batch = std::make_shared<Batch> (count, job);

            if (! workers.empty() && count > 1)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                queue.push_back (batch);
                wake.notify_all();
            }

            work (*batch);

            {
                std::unique_lock<std::mutex> lock (batch->mutex);
                batch->finished.wait (lock, [&] { return batch->done == batch->count; });
            }

            const std::lock_guard<std::mutex> lock (mutex);
            queue.erase (std::remove (queue.begin(), queue.end(), batch), queue.end());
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
        struct Batch
        {
            Batch (size_t n, const std::function<void (size_t)>& j) : count (n), job (j) {}

            const size_t count;
            const std::function<void (size_t)>& job;
            std::atomic<size_t> next { 0 };
            size_t done = 0;
            std::mutex mutex;
            std::condition_variable finished;
        };

        HelperThreads()
        {
            const int helpers = std::min (availableCores(), 8) - 1;

            for (int i = 0; i < helpers; ++i)
                workers.emplace_back ([this] { loop(); });
        }

        static int availableCores()
        {
           #if defined(__linux__)
            cpu_set_t set;
            CPU_ZERO (&set);

            if (sched_getaffinity (0, sizeof (set), &set) == 0)
                return std::max (1, CPU_COUNT (&set));
           #endif
            return std::max (1, int (std::thread::hardware_concurrency()));
        }

        static void work (Batch& batch)
        {
            for (size_t i = batch.next++; i < batch.count; i = batch.next++)
            {
                batch.job (i);
                const std::lock_guard<std::mutex> lock (batch.mutex);

                if (++batch.done == batch.count)
                    batch.finished.notify_all();
            }
        }

        void loop()
        {
            for (;;)
            {
                std::shared_ptr<Batch> batch;

                {
                    std::unique_lock<std::mutex> lock (mutex);
                    wake.wait (lock, [&] { return stopping || ! queue.empty(); });

                    if (stopping)
                        return;

                    batch = queue.front();

                    // Every job of the batch is taken: the next batch is for the others.
                    if (batch->next >= batch->count)
                    {
                        queue.pop_front();
                        continue;
                    }
                }

                work (*batch);
            }
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<Batch>> queue;
        std::vector<std::thread> workers;
        bool stopping = false;
    };

    //==========================================================================
    struct BlockResult
    {
        std::vector<std::uint8_t> bytes;
        uLong adler = 0;
        size_t size = 0;
        bool ok = false;
    };

    // Each thread keeps the buffer it assembles its blocks in.
    std::vector<std::uint8_t>& stagingBuffer()
    {
        thread_local std::vector<std::uint8_t> staging;
        return staging;
    }

    void compressBlock (const std::vector<ArchiveBodyRun>& runs, const std::vector<std::uint64_t>& starts,
                        size_t block, size_t blockCount, BlockResult& result)
    {
        const std::uint64_t total = starts.back();
        const std::uint64_t start = std::uint64_t (block) * blockSize;
        const std::uint64_t end = std::min (start + blockSize, total);
        const std::uint64_t dictionaryStart = block > 0 ? start - dictionarySize : start;
        auto& staging = stagingBuffer();

        if (staging.size() < blockSize + dictionarySize)
            staging.resize (blockSize + dictionarySize);

        copyBody (runs, starts, dictionaryStart, size_t (end - dictionaryStart), staging.data());
        const std::uint8_t* input = staging.data() + (start - dictionaryStart);
        result.size = size_t (end - start);
        result.adler = adler32 (adler32 (0, nullptr, 0), input, uInt (result.size));

        z_stream stream {};

        if (deflateInit2 (&stream, level, Z_DEFLATED, -windowBits, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            return;

        bool ok = block == 0 || deflateSetDictionary (&stream, staging.data(), uInt (dictionarySize)) == Z_OK;
        result.bytes.reserve (result.size / 8);
        ok = ok && deflateAll (stream, input, result.size, block + 1 == blockCount ? Z_FINISH : Z_SYNC_FLUSH, result.bytes);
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
}

int threadCount()
{
    return HelperThreads::shared().size() + 1;
}

bool compress (const std::vector<ArchiveBodyRun>& runs, std::vector<std::uint8_t>& out, bool useThreads)
{
    const std::vector<std::uint64_t> starts = runStarts (runs);
    const std::uint64_t total = starts.back();

    if (total <= blockSize)
        return compressWhole (runs, starts, out);

    if (total > std::numeric_limits<std::uint32_t>::max())
        return false;

    const auto blockCount = size_t ((total + blockSize - 1) / blockSize);
    std::vector<BlockResult> results (blockCount);
    const std::function<void (size_t)> job = [&] (size_t block)
    {
        compressBlock (runs, starts, block, blockCount, results[block]);
    };

    if (useThreads)
        HelperThreads::shared().run (blockCount, job);
    else
        for (size_t block = 0; block < blockCount; ++block)
            job (block);

    // The zlib header of the default level and a 32 KiB window, the blocks, and the
    // Adler-32 of the whole body, most significant byte first.
    size_t compressedSize = 6;

    for (auto& r : results)
    {
        if (! r.ok)
            return false;

        compressedSize += r.bytes.size();
    }

    out.reserve (out.size() + compressedSize);
    out.push_back (0x78);
    out.push_back (0x9C);
    uLong adler = results[0].adler;

    for (size_t block = 0; block < blockCount; ++block)
    {
        out.insert (out.end(), results[block].bytes.begin(), results[block].bytes.end());

        if (block > 0)
            adler = adler32_combine (adler, results[block].adler, z_off_t (results[block].size));
    }

    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (std::uint8_t (adler >> shift));

    return true;
}
}
