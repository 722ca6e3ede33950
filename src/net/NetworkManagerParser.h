#pragma once
// A message codec: an event list to message bytes and back.

#include <optional>
#include <vector>

#include "kit/GCEvent.h"
#include "platform/Files.h"

// The byte items an event of the high-score protocol carries as its data.
using HSItems = std::vector<platform::Bytes>;

class NetworkManagerParser {
  public:
    virtual ~NetworkManagerParser() = default;
    // The message, or nothing when this codec writes none.
    virtual std::optional<platform::Bytes> encodeFrom(const std::vector<GCEventPtr>& events) = 0;
    // The events, or nothing when the bytes are not a whole, well-formed message.
    virtual std::optional<std::vector<GCEventPtr>> decodeFrom(const platform::Bytes& bytes) = 0;
};
