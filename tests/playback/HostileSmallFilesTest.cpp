// Dropped sounds whose header claims more than a media link plays: refused by the header,
// before a frame is decoded (what they cost is measured by BM_HostileSmallFiles in
// bench_playback).

#include "playback/DroppedFiles.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

TEST (HostileSmallFiles, DroppedSoundsPastWhatAMediaLinkPlaysAreRefusedByTheHeader)
{
    using hostilefiles::flacClaiming;
    struct Row
    {
        const char* name;
        hostilefiles::Bytes bytes;
        const char* problem; // null: taken
    };
    // The third argument is the claimed frame count, rate times seconds: 8000 * 660 is 5,280,000
    // frames, or 11 minutes. The row of 16 * 4096 = 65,536 frames at 655,350 Hz lasts a tenth of a
    // second, so its refusal rests on the rate and not on the length.
    const Row rows[] = {
        { "5 hours in 800 KB", flacClaiming (44100, 1, 44100ull * 3600 * 5, 66000), "sound too long" },
        { "60 minutes of stereo in 160 KB", flacClaiming (44100, 2, 44100ull * 3600, 11000), "claims" },
        { "655,350 Hz for 600 s in 800 KB", flacClaiming (655350, 1, 655350ull * 600, 72000), "sound rate too high" },
        { "655,350 Hz for 16 blocks", flacClaiming (655350, 1, 16 * 4096, 16), "sound rate too high" },
        { "11 minutes at 8,000 Hz", flacClaiming (8000, 1, 8000ull * 660, 1300), "sound too long" },
        { "16 blocks at 44,100 Hz", flacClaiming (44100, 1, 16 * 4096, 16), nullptr },
        { "16 blocks of stereo at 192,000 Hz", flacClaiming (192000, 2, 16 * 4096, 16), nullptr },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Keeps the inputs small: each must stay under 1 MiB (1,048,576 bytes), whatever length
        // its header claims.
        EXPECT_LT (row.bytes.size(), size_t (1) << 20);
        const auto sound = DroppedFiles::encodeDroppedSound (row.bytes.data(), row.bytes.size());
        if (row.problem == nullptr)
        {
            EXPECT_TRUE (sound.problem.isEmpty()) << sound.problem;
            // Both taken rows claim 65,536 frames, so one number serves; a taken row of another
            // length would need its own.
            EXPECT_EQ (sound.frames, 16 * 4096);
        }
        else
        {
            EXPECT_TRUE (sound.problem.contains (row.problem)) << sound.problem;
            EXPECT_EQ (sound.flac.getSize(), 0u);
        }
    }
}
