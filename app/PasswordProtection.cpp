/*
 * Turns bytes into Base64 and back, and lays an RSA step over it for passwords. encryptPassword
 * reads the password's bytes as one large integer, applies the public key and encodes the result;
 * decryptPassword goes the same way back with the private key. The functions share constants but
 * no changing state.
 */
#include "app/PasswordProtection.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>

namespace
{
// RSAKey reads each text as exponent, comma and modulus in hexadecimal. Both keys hold the same
// modulus, and changing either key makes texts already stored unreadable.
const char* const publicKey = "7,ce8cf07cc4770fa87250dca023f00c89bfaa7865a38ab54e6251862356974d3b";
const char* const privateKey = "93893e0ffa0be69ce3f09d96f5192d85ae1dedaf1451a790b026951c541cf9ef,"
                               "ce8cf07cc4770fa87250dca023f00c89bfaa7865a38ab54e6251862356974d3b";

// The inverse of base64Alphabet, so the two must keep the same order: 'a' gives 26, '0' gives 52.
// The -1 for other characters, "=" included, is what stops decodeBase64.
int alphabetIndex (char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

const char* const base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

juce::String encodeBase64 (const void* bytes, size_t count)
{
    const auto* in = static_cast<const unsigned char*> (bytes);
    juce::String out;
    out.preallocateBytes ((count + 2) / 3 * 4 + 1);
    for (size_t i = 0; i < count; i += 3)
    {
        const size_t left = count - i;
        // Bytes past the end count as zero and are not read.
        const unsigned b0 = in[i], b1 = left > 1 ? in[i + 1] : 0u, b2 = left > 2 ? in[i + 2] : 0u;
        const char group[4] { base64Alphabet[b0 >> 2], base64Alphabet[((b0 & 3u) << 4) | (b1 >> 4)],
                              base64Alphabet[((b1 & 15u) << 2) | (b2 >> 6)], base64Alphabet[b2 & 63u] };
        // One byte left gives two characters, two give three, and "=" fills the group: the single
        // byte 65 becomes "QQ==".
        const size_t written = left >= 3 ? 4 : left + 1;
        for (size_t k = 0; k < 4; ++k)
            out += k < written ? group[k] : '=';
    }
    return out;
}

juce::MemoryBlock decodeBase64 (const juce::String& text)
{
    juce::MemoryBlock out;
    const char* utf8 = text.toRawUTF8();
    const size_t length = std::strlen (utf8);
    int values[4] {};
    int collected = 0;
    auto flush = [&] (int count)
    {
        const unsigned char bytes[3] { (unsigned char) ((values[0] << 2) | (values[1] >> 4)),
                                       (unsigned char) (((values[1] & 15) << 4) | (values[2] >> 2)),
                                       (unsigned char) (((values[2] & 3) << 6) | values[3]) };
        out.append (bytes, size_t (count));
    };
    for (size_t i = 0; i < length; ++i)
    {
        const int value = alphabetIndex (utf8[i]);
        if (value < 0)
            break;
        values[collected++] = value;
        if (collected == 4)
        {
            flush (3);
            collected = 0;
        }
    }
    // A cut-off group: zeros replace what the previous group left in values. "QQ" holds 16 and 16,
    // which flush joins to the byte 65; a lone character carries only six bits and gives no byte.
    if (collected > 0)
    {
        for (int k = collected; k < 4; ++k)
            values[k] = 0;
        flush (collected - 1);
    }
    return out;
}

juce::String toBase64 (const juce::String& text)
{
    return encodeBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String encryptPassword (const juce::String& password)
{
    const juce::RSAKey key (publicKey);
    // The UTF-8 bytes with their terminating zero, least significant byte first.
    const juce::MemoryBlock bytes (password.toRawUTF8(), password.getNumBytesAsUTF8() + 1);
    juce::BigInteger value;
    value.loadFromMemoryBlock (bytes);
    // An empty password is only its terminating zero, so its number is zero.
    if (value.isZero())
        return {};

    juce::BigInteger encrypted (value);
    key.applyToValue (encrypted);
    const auto block = encrypted.toMemoryBlock();
    return encodeBase64 (block.getData(), block.getSize());
}

juce::String decryptPassword (const juce::String& stored)
{
    // The settings file is outside bytes: a longer text is no password an earlier version
    // stored, and its decryption would take time in proportion to its length squared.
    if (stored.getNumBytesAsUTF8() > maxStoredPasswordChars)
        return {};
    const juce::RSAKey key (privateKey);
    const auto bytes = decodeBase64 (stored);
    juce::BigInteger value;
    value.loadFromMemoryBlock (bytes);
    if (value.isZero())
        return {};

    juce::BigInteger decrypted (value);
    key.applyToValue (decrypted);
    // The terminating zero was the number's highest byte and so is not written back; toString
    // takes the length from the block instead.
    return decrypted.toMemoryBlock().toString();
}
