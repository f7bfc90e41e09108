/*
 * Writes records into memory with TwoWayArchive and reads them back, to pin down how ScoreInfo is
 * stored. Saving and loading are templates, so a test can write one type and read the bytes as
 * another. That works because fields are found by key: one small struct reads selected keys of a
 * full record, and another writes a record with a single key.
 */
#include "music/ScoreData.h"
#include "support/FileContext.h"
#include "music/archive/TwoWayArchive.h"

#include <gtest/gtest.h>

namespace music_score_info_archive_test
{

using menc::ScoreInfo;

namespace
{
template <class Root>
juce::MemoryBlock save (Root& root)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope matters: the stream trims the block to the bytes written when it is
        // destroyed, so it must be gone before the block is returned.
        juce::MemoryOutputStream out (bytes, false);
        TwoWayArchive archive (out);
        EXPECT_TRUE (archive.writeToStream (root));
    }
    return bytes;
}

template <class Root>
bool load (const juce::MemoryBlock& bytes, Root& root)
{
    // With false the stream reads the caller's block in place and makes no copy, so the block must
    // outlive it.
    juce::MemoryInputStream in (bytes, false);
    auto archiveContext = fileContext (in);
    TwoWayArchive archive (in, nullptr, *archiveContext);
    return archive.readFromStream (root);
}

// Reads a few fields by the keys other readers of the record use.
struct KeyProbe
{
    juce::String copyright;
    juce::StringArray parts;
    std::int16_t key = 0;
    std::vector<std::int32_t> stems;

    void serialize (TwoWayArchive& archive)
    {
        archive.bind ("copyright", copyright);
        archive.bind ("parts", parts);
        archive.bind ("key", key);
        archive.bind ("stemDirectionByVoiceIndex", stems);
    }
};

// Holds only a title, so that loading it leaves the other fields alone.
struct TitleOnly
{
    juce::String title;
    void serialize (TwoWayArchive& archive) { archive.bind ("title", title); }
};
} // namespace

TEST (ScoreInfo, RoundTripsThroughTheArchive)
{
    ScoreInfo info;
    // The bytes c3 a9 are the UTF-8 form of é, so the title also tests text outside ASCII.
    info.title = juce::String::fromUTF8 ("Pr\xc3\xa9lude");
    info.number = "BWV 846";
    info.composer = "J. S. Bach";
    info.rights = "Public domain";
    info.key = 104;
    info.meter = 8;
    info.tempo = 72;
    // The empty name in the middle must keep its place, or later names would shift to the wrong
    // part.
    info.partNames = { "Right hand", "", "Left hand" };
    info.instruments = { 1, 1, -3 };
    info.analyses = { 1, 6 };
    info.stemDirectionByVoiceIndex = { 0, 1, -1 };

    const auto bytes = save (info);
    ScoreInfo loaded;
    // Five entries against the three stored: leftovers from either appending or overwriting in
    // place would show.
    loaded.instruments = { 9, 9, 9, 9, 9 }; // replaced, not appended to
    ASSERT_TRUE (load (bytes, loaded));
    EXPECT_EQ (loaded.title, info.title);
    EXPECT_EQ (loaded.number, info.number);
    EXPECT_EQ (loaded.composer, info.composer);
    EXPECT_EQ (loaded.rights, info.rights);
    EXPECT_EQ (loaded.key, 104);
    EXPECT_EQ (loaded.meter, 8);
    EXPECT_EQ (loaded.tempo, 72);
    EXPECT_EQ (loaded.partNames, info.partNames);
    EXPECT_EQ (loaded.instruments, info.instruments);
    EXPECT_EQ (loaded.analyses, info.analyses);
    EXPECT_EQ (loaded.stemDirectionByVoiceIndex, info.stemDirectionByVoiceIndex);

    KeyProbe probe;
    ASSERT_TRUE (load (bytes, probe));
    EXPECT_EQ (probe.copyright, "Public domain");
    EXPECT_EQ (probe.parts, info.partNames);
    EXPECT_EQ (probe.key, 104);
    EXPECT_EQ (probe.stems, info.stemDirectionByVoiceIndex);
}

TEST (ScoreInfo, AbsentKeysLeaveFieldsUnchanged)
{
    TitleOnly titleOnly { "Chorale" };
    const auto bytes = save (titleOnly);

    // The fields set here are not in the record, so loading must change the title alone.
    ScoreInfo loaded;
    loaded.composer = "kept";
    loaded.key = 24;
    loaded.partNames = { "Soprano" };
    ASSERT_TRUE (load (bytes, loaded));
    EXPECT_EQ (loaded.title, "Chorale");
    EXPECT_EQ (loaded.composer, "kept");
    EXPECT_EQ (loaded.key, 24);
    EXPECT_EQ (loaded.partNames, juce::StringArray { "Soprano" });

    // An empty record round-trips to the defaults.
    ScoreInfo empty, reloaded;
    ASSERT_TRUE (load (save (empty), reloaded));
    EXPECT_TRUE (reloaded.title.isEmpty());
    EXPECT_TRUE (reloaded.partNames.isEmpty());
    EXPECT_TRUE (reloaded.analyses.empty());
}

} // namespace music_score_info_archive_test
