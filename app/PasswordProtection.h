#pragma once

#include <juce_core/juce_core.h>

// The reversible protection of a password stored in the settings file by earlier versions:
// textbook RSA with a key pair that ships with the program, then Base64. It hides the text
// from a casual look and nothing more, so passwords now live in the desktop's secret store
// (PasswordStore); decryptPassword reads a stored one once to move it there.

// The stored text of a password; empty for the empty password.
juce::String encryptPassword (const juce::String& password);
// The password of a stored text; empty when the text yields nothing or is longer than
// maxStoredPasswordChars (the stored text of a password of about 3000 bytes).
juce::String decryptPassword (const juce::String& stored);
constexpr size_t maxStoredPasswordChars = 4096;

// The standard Base64 alphabet (RFC 4648).
extern const char* const base64Alphabet;

// RFC 4648 Base64 with "=" padding and no line breaks.
juce::String encodeBase64 (const void* bytes, size_t count);
// The bytes of Base64 text. Reading stops at the first "=" or the first character outside the
// alphabet; a final group of n characters (1 to 3) gives n - 1 bytes.
juce::MemoryBlock decodeBase64 (const juce::String& text);
// Base64 of the text's UTF-8 bytes.
juce::String toBase64 (const juce::String& text);
