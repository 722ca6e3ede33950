// The social service's multipart body reader on arbitrary bytes: the first byte gives the
// boundary's length, the boundary follows, then the body. Every part it returns is a piece of
// the body, and it reports a part exactly when it returns one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "social/SocialService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t length = std::min<std::size_t>(data[0] % 72, size - 1);
    const std::string boundary(reinterpret_cast<const char*>(data + 1), length);
    const std::string body(reinterpret_cast<const char*>(data + 1 + length), size - 1 - length);
    socialservice::MultipartBody parts;
    const bool any = socialservice::parseMultipart(body, boundary, parts);
    if (any != (!parts.fields.empty() || !parts.files.empty())) __builtin_trap();
    for (const auto& [name, value] : parts.fields) {
        if (body.find(value) == std::string::npos || body.find(name) == std::string::npos) __builtin_trap();
    }
    for (const std::string& file : parts.files) {
        if (body.find(file) == std::string::npos) __builtin_trap();
    }
    return 0;
}
