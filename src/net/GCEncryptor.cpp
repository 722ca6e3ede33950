#include "net/GCEncryptor.h"

#include "net/HighScoreSettings.h"

platform::Bytes GCEncryptor::XORUsingValueAndKey(const platform::Bytes& value,
                                                 const std::string& key) {
    platform::Bytes out(value);
    if (key.empty()) {
        return out;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] =
            static_cast<std::uint8_t>(value[i] ^ static_cast<std::uint8_t>(key[i % key.size()]));
    }
    return out;
}

platform::Bytes GCEncryptor::encrypt(const platform::Bytes& value) {
    return XORUsingValueAndKey(value, HighScoreSettings::scrambleKey());
}

platform::Bytes GCEncryptor::decrypt(const platform::Bytes& value) {
    return XORUsingValueAndKey(value, HighScoreSettings::scrambleKey());
}
