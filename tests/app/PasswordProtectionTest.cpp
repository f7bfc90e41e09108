/*
 * Checks the Base64 coding and the reversible form in which a password is stored, in cases that
 * share no state. The Base64 cases compare against fixed texts, including input that breaks off
 * early or holds foreign characters. The password cases run encryptPassword and decryptPassword as
 * a pair, then look for the empty result where the stored text holds no password or is too long.
 */
#include "app/PasswordProtection.h"

#include <gtest/gtest.h>

TEST (Base64, EncodesAndDecodesTheStandardVectors)
{
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> vectors[] {
        { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [plain, coded] : vectors)
    {
        EXPECT_EQ (encodeBase64 (plain, std::strlen (plain)), coded) << plain;
        EXPECT_EQ (decodeBase64 (coded).toString(), plain) << coded;
    }
    // These bytes reach the two code characters that are neither letters nor digits: the first six
    // bits of fb are 62, "+", and the next six are 63, "/". The zero byte shows that the given
    // length, not a terminator, ends the input.
    const unsigned char high[] { 0xfb, 0xff, 0x00, 0x3e };
    EXPECT_EQ (encodeBase64 (high, sizeof (high)), "+/8APg==");
    EXPECT_EQ (decodeBase64 ("+/8APg=="), juce::MemoryBlock (high, sizeof (high)));
}

TEST (Base64, StopsAtPaddingOrAForeignCharacter)
{
    const std::pair<const char*, const char*> cases[] {
        { "Zm9vYg", "foob" },        // no closing "=" characters
        { "Zm9vYmE", "fooba" },
        { "Zm9v Ymfy", "foo" },      // a space ends the decoding
        { "Zm9vY!mFy", "foo" },      // a final group of one character gives no byte
        { "Zm9vYm*Fy", "foob" },     // of two characters one byte
        { "Zm=9vYmFy", "f" },
        { "", "" },
    };
    for (const auto& [coded, plain] : cases)
        EXPECT_EQ (decodeBase64 (coded).toString(), plain) << coded;
}

TEST (Base64, CountsTheTextsUtf8Bytes)
{
    // Each accented letter takes two bytes in UTF-8, so three characters make five bytes and the
    // code has eight characters, the last a "=".
    EXPECT_EQ (toBase64 (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9")), "w6l0w6k=");
    EXPECT_EQ (toBase64 ("hello"), "aGVsbG8=");
}

TEST (StoredPassword, RoundTripsEveryTextShorterThanTheModulus)
{
    const juce::String passwords[] {
        "a", "secret", "correct horse battery staple", juce::String::fromUTF8 ("p\xc3\xa4ss w\xc3\xb6rd \xe2\x82\xac"),
        juce::String::repeatedString ("x", 31), "\x7f\x01",
    };
    for (const auto& password : passwords)
    {
        const auto stored = encryptPassword (password);
        EXPECT_TRUE (stored.isNotEmpty()) << password;
        EXPECT_FALSE (stored.contains (password)) << password;
        EXPECT_EQ (stored, encryptPassword (password)) << "same text each time: " << password;
        EXPECT_EQ (decryptPassword (stored), password);
    }
    EXPECT_NE (encryptPassword ("secret"), encryptPassword ("secreT"));
}

TEST (StoredPassword, NothingStoredGivesTheEmptyPassword)
{
    EXPECT_EQ (encryptPassword (""), "");
    // "====" and the space stop the decoding at their first character, so no bytes are left to
    // decrypt.
    for (const char* stored : { "", "AAAA", "====", " " })
        EXPECT_EQ (decryptPassword (stored), "") << stored;
}

// The stored text comes from the settings file: a long one is not decrypted at all.
TEST (StoredPassword, ATextLongerThanAnyStoredPasswordIsNotDecrypted)
{
    const auto longPassword = juce::String::repeatedString ("x", 1000);
    EXPECT_EQ (decryptPassword (encryptPassword (longPassword)), longPassword);

    const auto tooLong = encryptPassword (juce::String::repeatedString ("y", 4000));
    // Makes sure the text really passes the limit; otherwise the empty result below would prove
    // nothing about it.
    ASSERT_GT ((size_t) tooLong.length(), maxStoredPasswordChars);
    EXPECT_EQ (decryptPassword (tooLong), "");
    EXPECT_EQ (decryptPassword (juce::String::repeatedString ("QUJD", 250000)), "");
}
