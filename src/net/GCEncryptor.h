#pragma once
// The body scrambler of the high-score protocol: a repeating-key XOR (obfuscation, not
// secrecy). The key is a setting (see HighScoreSettings).

#include <string>

#include "platform/Files.h"

class GCEncryptor {
  public:
    // Each byte XOR the key byte at (i mod key length); an empty key copies the bytes.
    static platform::Bytes XORUsingValueAndKey(const platform::Bytes& value,
                                               const std::string& key);
    // Both with the configured key; the same operation.
    static platform::Bytes encrypt(const platform::Bytes& value);
    static platform::Bytes decrypt(const platform::Bytes& value);
};
