// The social-network reply reader (XML to reply values) on arbitrary bytes, then the reads the
// manager makes of each method's reply.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/SNValue.h"

namespace {

const char* const kFields[] = {"uid", "session_key", "secret", "expires", "name", "first_name",
                               "last_name", "profile_url", "pic_square", "proxied_email", "aid",
                               "cover_pid", "owner", "created", "modified", "location",
                               "description", "link", "size", "visible", "pid", "src", "src_big",
                               "src_small", "caption", "story_snid",
                               "feed_publishUserAction_response_elt"};

std::size_t walk(const SNValue& value, int depth) {
    if (depth > 1000) {
        __builtin_trap();
    }
    std::size_t count = 1;
    for (const char* name : kFields) {
        if (auto text = value.fieldText(name)) {
            count += text->size();
        }
    }
    for (const SNValue& entry : value.list) {
        count += walk(entry, depth + 1);
    }
    for (const auto& [name, entry] : value.record) {
        count += name.size() + walk(entry, depth + 1);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SNParseResult result = snParseXMLResponse(data, size, "fuzz.example");
    if (result.value.has_value() == result.error.has_value()) {
        __builtin_trap();  // exactly one of them
    }
    if (result.value) {
        walk(*result.value, 0);
    } else {
        walk(result.error->requestArgs, 0);
    }
    return 0;
}
