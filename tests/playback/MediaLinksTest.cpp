/*
 * Checks how a video link becomes an embed address and how a link is read out of a shortcut file.
 * Both functions answer with a juce::URL, and the tests compare its full text, query included, so
 * an empty text stands for a refused or missing link. The address tests go from tables of fixed
 * results to a comparison with the framework's own parsing and to very long links. The shortcut
 * tests write temporary files, read them back, and end by checking that the processor time grows
 * in step with the link's length.
 */
#include "playback/MediaLinks.h"
#include "support/CpuGrowth.h"
#include "support/PlaybackGrowthInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace medialinkstest
{
TEST (MediaLinks, VideoLinksBecomeEmbedAddressesOrAreRefused)
{
    const struct
    {
        const char* link;
        const char* embed; // empty: refused
    } cases[] = {
        { "https://www.youtube.com/watch?v=abc&t=9", "https://youtube.com/embed/abc?rel=0&autoplay=1" },
        { "https://youtube.com/watch?t=9&v=abc", "https://youtube.com/embed/abc?rel=0&autoplay=1" },
        { "http://youtu.be/abc", "http://youtube.com/embed/abc?rel=0&autoplay=1" },
        { "https://www.youtube.com/embed/xyz", "https://youtube.com/embed/xyz?rel=0&autoplay=1" },
        { "https://youtube.com/v/xyz", "https://youtube.com/embed/xyz?rel=0&autoplay=1" },
        { "https://vimeo.com/123", "https://player.vimeo.com/video/123?title=0&byline=0&portrait=0&autoplay=1" },
        { "https://player.vimeo.com/video/77", "https://player.vimeo.com/video/77?title=0&byline=0&portrait=0&autoplay=1" },
        { "http://vimeo.com/channels/5", "http://player.vimeo.com/video/channels%2F5?title=0&byline=0&portrait=0&autoplay=1" },
        // Refused: no "v", a host that is not one of the exact names, other paths, other
        // services, other schemes, no scheme.
        { "https://www.youtube.com/watch?t=9", "" },
        { "https://m.youtube.com/watch?v=abc", "" },
        { "https://www.youtube.com/user/someone", "" },
        { "https://www.example.com/watch?v=abc", "" },
        { "https://vimeo.example.com/123", "" },
        { "javascript://www.youtube.com/embed/x%0Aalert(1)", "" },
        { "file://www.youtube.com/embed/abc", "" },
        { "www.youtube.com/watch?v=abc", "" },
        { "", "" },
        { "Youtube.com/watch?v=abc", "" },
    };
    // A refused link gives an empty URL, whose text is empty too, so the one comparison covers
    // both kinds of row.
    for (const auto& c : cases)
        EXPECT_EQ (makeVideoEmbedUrl (c.link).toString (true), juce::String (c.embed)) << c.link;
}

TEST (MediaLinks, AVideoIdCannotAddAQueryAFragmentOrAHost)
{
    // An id taken from the path is not decoded first: the % of ..%2F is itself encoded, which
    // gives ..%252F, while the %26 in a "v" value is decoded to & and encoded back to %26.
    const struct
    {
        const char* link;
        const char* embed;
    } cases[] = {
        // The "v" value arrives decoded and is encoded again as one path step.
        { "https://www.youtube.com/watch?v=a%26autoplay%3D0%23x", "https://youtube.com/embed/a%26autoplay%3D0%23x?rel=0&autoplay=1" },
        { "https://youtu.be/abc#t=3", "https://youtube.com/embed/abc?rel=0&autoplay=1" }, // the fragment stays behind
        { "https://youtube.com/embed/..%2F..%2Fevil", "https://youtube.com/embed/..%252F..%252Fevil?rel=0&autoplay=1" },
        { "https://youtube.com/embed/a/b", "https://youtube.com/embed/a%2Fb?rel=0&autoplay=1" },
    };
    for (const auto& c : cases)
    {
        const auto embed = makeVideoEmbedUrl (c.link);
        EXPECT_EQ (embed.toString (true), juce::String (c.embed)) << c.link;
        // The address is also read back by its parts: whatever the id holds, the host must still
        // be youtube.com and the parameters just rel and autoplay, in that order.
        EXPECT_EQ (embed.getDomain(), "youtube.com") << c.link;
        EXPECT_EQ (embed.getParameterNames(), (juce::StringArray { "rel", "autoplay" })) << c.link;
    }
}

TEST (MediaLinks, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ (MediaLinks::percentEncode ("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ (MediaLinks::percentEncode ("a b/c?d#e&f=g%"), "a%20b%2Fc%3Fd%23e%26f%3Dg%25");
    // This letter is the two UTF-8 bytes C3 and A9, and each byte gets an escape of its own, with
    // upper-case digits.
    EXPECT_EQ (MediaLinks::percentEncode (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))), "%C3%A9");
    EXPECT_EQ (MediaLinks::percentEncode (""), "");
}

// The parameters of a link are read as the framework's URL reads them (a parameter without
// "=" is kept only when no "=" follows, names and values decoded, the first "v" wins, the
// fragment cut first), in one pass: the address is the one the framework's reading gives.
TEST (MediaLinks, ParametersAreReadAsTheFrameworkReadsThem)
{
    for (const char* link : { "https://youtube.com/watch?a&v=x", "https://youtube.com/watch?a=1&b&v=x", "https://youtube.com/watch?v",
                              "https://youtube.com/watch?v&a=1", "https://youtube.com/watch?b&c&v", "https://youtube.com/watch?%76=abc",
                              "https://youtube.com/watch?v=a+b%20c", "https://youtube.com/watch?x=1#?v=2", "https://youtube.com/watch#x?v=2",
                              "https://youtube.com/watch?v=1&v=2", "https://youtube.com/watch?&v=3", "https://youtube.com/watch?a=b=c&v=d",
                              "https://youtube.com/watch?v=d=e", "https://youtube.com/watch?==&v=f", "https://youtube.com/watch?&&v=&",
                              "https://youtube.com/watch?a=&v=g&", "https://youtube.com/watch?a&b=&v=h", "https://youtube.com/watch?",
                              "https://youtube.com/watch?v=%C3%A9", "https://vimeo.com/12?v=3&x", "https://youtube.com/embed/k?v=z" })
    {
        SCOPED_TRACE (link);
        const juce::URL framework (link);
        // No row holds its expected address: the builder for the host makes it from the
        // framework's parse of the same link. The builder is picked by the text "youtube", which
        // youtu.be does not contain, so a short link added here would go to the Vimeo builder.
        const auto expected = juce::String (link).contains ("youtube") ? makeYouTubeEmbedUrl (framework) : makeVimeoEmbedUrl (framework);
        EXPECT_EQ (makeVideoEmbedUrl (link).toString (true), expected.toString (true));
    }
}

// Long texts are encoded whole, each byte once.
TEST (MediaLinks, LongIdsAreEncodedWhole)
{
    // 200,000 characters go in and 400,000 come out, as each "!" grows to the three characters
    // %21.
    const auto id = juce::String::repeatedString ("a!", 100000);
    EXPECT_EQ (MediaLinks::percentEncode (id), juce::String::repeatedString ("a%21", 100000));
    const auto embed = makeVideoEmbedUrl ("https://youtu.be/" + id);
    EXPECT_EQ (embed.toString (true), "https://youtube.com/embed/" + juce::String::repeatedString ("a%21", 100000) + "?rel=0&autoplay=1");
    juce::String parameters;
    {
        juce::MemoryOutputStream text;
        // The "v" stands behind 100,000 parameters named "a" (a=0 to a=99999), so the reader has
        // to get through them all to find it.
        for (int i = 0; i < 100000; ++i)
            text << "a=" << i << "&";
        text << "v=last";
        parameters = text.toUTF8();
    }
    EXPECT_EQ (makeVideoEmbedUrl ("https://www.youtube.com/watch?" + parameters).toString (true),
               "https://youtube.com/embed/last?rel=0&autoplay=1");
}

// Writes the text to a temporary file, which holder deletes when the object goes, so the object
// has to live as long as the file is read. holder is declared before file because file is
// initialised from it.
struct ShortcutFile
{
    explicit ShortcutFile (const juce::String& text, const juce::String& extension = ".url")
        : holder (extension), file (holder.getFile())
    {
        file.replaceWithText (text);
    }
    juce::TemporaryFile holder;
    juce::File file;
};

// Spaces around a URL line are trimmed and the first such line wins, as the second row shows. The
// key is matched in upper case, so url= gives no link.
TEST (MediaLinks, ShortcutsGiveTheirFirstUrlLine)
{
    const struct
    {
        const char* text;
        const char* link;
    } cases[] = {
        { "[InternetShortcut]\r\nURL=https://vimeo.com/123\r\n", "https://vimeo.com/123" },
        { "[InternetShortcut]\n\n   URL=https://youtu.be/abc  \nURL=https://vimeo.com/1\n", "https://youtu.be/abc" },
        { "<plist><dict><key>URL</key><string>https://vimeo.com/1</string></dict></plist>", "" },
        { "url=https://vimeo.com/1\n", "" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        ShortcutFile shortcut (c.text);
        EXPECT_EQ (readInternetShortcut (shortcut.file).toString (true), juce::String (c.link)) << c.text;
    }
    EXPECT_TRUE (readInternetShortcut (juce::File ("/nonexistent/link.url")).isEmpty());
}

// The link is kept as written, whatever its query and fragment hold; a link without anything
// before its query or fragment is none, as the framework's reading of a link has it.
TEST (MediaLinks, ShortcutLinksAreKeptAsWritten)
{
    const struct
    {
        const char* line;
        bool link;
    } cases[] = {
        { "https://www.youtube.com/watch?v=abc&t=1m2s", true },
        { "https://www.youtube.com/watch?feature=share&&v=a%2Db&list", true },
        { "https://vimeo.com/12?a=%41%20b&b=c d&=e", true },
        { "https://youtu.be/abc?si=x#t=5", true },
        { "https://example.com/a b/#frag?ment", true },
        { "https://www.youtube.com/watch?v=x&v=y&empty=", true },
        { "x?", true },
        { "?v=abc", false },
        { "#v=abc", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        ShortcutFile shortcut ("[InternetShortcut]\r\nURL=" + juce::String (c.line) + "\r\n");
        const auto link = readInternetShortcut (shortcut.file);
        EXPECT_EQ (! link.isEmpty(), c.link) << c.line;
        // The URL has to print the line back character for character, so nothing may be decoded,
        // reordered or dropped: "x?" keeps its question mark and "b=c d" its space.
        EXPECT_EQ (link.toString (true), c.link ? juce::String (c.line) : juce::String()) << c.line;
    }
}

TEST (MediaLinks, OnlyTheFirst64KiBOfAShortcutAreRead)
{
    // About 1,000 characters of filler stand before this link, well inside the limit. In the
    // second file the filler alone is maxShortcutBytes long, so its URL line starts past the limit
    // whatever the header adds.
    juce::String early = "[InternetShortcut]\n" + juce::String::repeatedString ("x", 1000) + "\nURL=https://vimeo.com/1\n";
    ShortcutFile near (early);
    EXPECT_EQ (readInternetShortcut (near.file).toString (true), "https://vimeo.com/1");
    // A link line past the first 64 KiB is never reached.
    ShortcutFile far ("[InternetShortcut]\n" + juce::String::repeatedString ("x", MediaLinks::maxShortcutBytes) + "\nURL=https://vimeo.com/1\n");
    EXPECT_TRUE (readInternetShortcut (far.file).isEmpty());
}

// Reading a dropped shortcut costs about 8 times as much for 8 times the parameters in its
// link, measured by the processor time of this thread.
TEST (MediaLinks, ReadingAShortcutGrowsAsItsParameters)
{
    // The larger link has 8 * 4000 = 32,000 parameters and 2 * 32,000 + 33 = 64,033 characters,
    // which leaves about 1,500 of the 65,536 bytes for the rest of the file. A noticeably higher
    // number fails the size check below.
    constexpr std::uint64_t parameters = 4000; // the larger file, 8x, within the 64 KiB read
    const auto text = [] (std::uint64_t count) { return juce::String (playbackgrowth::internetShortcutWithParameters (count)); };
    juce::TemporaryFile small (".url"), large (".url");
    ASSERT_TRUE (small.getFile().replaceWithText (text (parameters)));
    ASSERT_TRUE (large.getFile().replaceWithText (text (8 * parameters)));
    ASSERT_LE (large.getFile().getSize(), (juce::int64) MediaLinks::maxShortcutBytes);

    const auto read = [] (const juce::File& file, std::uint64_t count)
    {
        const auto link = readInternetShortcut (file);
        // A link cut short would cost less and make the growth look better than it is, so the
        // length is checked on each read. A failed ASSERT leaves this lambda, not the whole test.
        ASSERT_EQ (link.toString (true).length(), (int) (2 * count + 33)) << "the link was not read whole";
    };
    read (small.getFile(), parameters);
    read (large.getFile(), 8 * parameters);
    // Both files are written beforehand, so the input step just picks one by its count. Any count
    // but 4000 gets the large file, whose length then passes the check in read only if the count
    // is 32,000.
    const auto growth = cpugrowth::measure (
        parameters, [&] (std::uint64_t count) { return std::make_pair (count == parameters ? small.getFile() : large.getFile(), count); },
        [&] (const std::pair<juce::File, std::uint64_t>& input) { read (input.first, input.second); });
    EXPECT_LE (growth.ratio(), cpugrowth::growthLimit) << growth.describe();
}
} // namespace medialinkstest
