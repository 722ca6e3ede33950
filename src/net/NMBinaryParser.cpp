/*
 * Writes and reads the binary high-score message. encodeFrom frames each event's block with its
 * decimal length after the codec byte and delimiter, and decodeFrom walks those frames, handing
 * each block to nsdataToEvent. Both readers take delimiter-ended text with readField and accept a
 * count with parseCount only in the writer's exact form and no larger than the bytes present, so a
 * bad count cannot drive a large allocation or a read past the end.
 */
#include "net/NMBinaryParser.h"

#include <string>

namespace {

void appendText(platform::Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the field starting at pos up to the next delimiter; pos moves past the delimiter.
bool readField(const platform::Bytes& bytes, std::size_t& pos, std::uint8_t delimiter,
               std::size_t end, std::string& field) {
    // With no delimiter before end the call fails and leaves pos and field unchanged.
    for (std::size_t i = pos; i < end; ++i) {
        if (bytes[i] == delimiter) {
            field.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                         bytes.begin() + static_cast<std::ptrdiff_t>(i));
            pos = i + 1;
            return true;
        }
    }
    return false;
}

// Decimal text as the writer makes it: digits only, no leading zero, bounded.
bool parseCount(const std::string& text, std::size_t limit, std::size_t& value) {
    // At most 9 digits keeps v below 10^9, so the sum cannot overflow; "", "007" and "1x" all
    // fail. The limit rejects counts above the buffer size, e.g. 50 against a 40-byte block.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    std::size_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    if (v > limit) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

platform::Bytes NMBinaryParser::eventToNSData(const GCEvent& event) const {
    // A name or target containing the delimiter byte would end its field early when read back;
    // item bytes are exempt because their length is written first.
    const auto d = static_cast<std::uint8_t>(m_delimiter);
    platform::Bytes block;
    auto field = [&](const std::string& text) {
        appendText(block, text);
        block.push_back(d);
    };
    field("1");
    field(event.name());
    field(std::to_string(event.targets().size()));
    for (const std::string& target : event.targets()) {
        field(target);
    }
    // Data that is not HSItems writes an item count of 0.
    const auto* items = std::any_cast<HSItems>(&event.data());
    field(std::to_string(items ? items->size() : 0));
    if (items) {
        for (const platform::Bytes& item : *items) {
            field(std::to_string(item.size()));
            block.insert(block.end(), item.begin(), item.end());
            block.push_back(d);
        }
    }
    return block;
}

std::optional<platform::Bytes> NMBinaryParser::encodeFrom(const std::vector<GCEventPtr>& events) {
    const auto d = static_cast<std::uint8_t>(m_delimiter);
    platform::Bytes message{parserProtocol(), d};
    for (const GCEventPtr& event : events) {
        // Null events are skipped, so the reader may get fewer events than were passed in.
        if (!event) {
            continue;
        }
        const platform::Bytes block = eventToNSData(*event);
        appendText(message, std::to_string(block.size()));
        message.push_back(d);
        message.insert(message.end(), block.begin(), block.end());
    }
    return message;
}

GCEventPtr NMBinaryParser::nsdataToEvent(const platform::Bytes& block) const {
    const auto d = static_cast<std::uint8_t>(m_delimiter);
    const std::size_t end = block.size();
    std::size_t pos = 0;
    std::string version;
    std::string name;
    std::string text;
    std::size_t count = 0;
    // Only version "1" is read. The target count is bounded by the block size because each target
    // takes at least its delimiter byte.
    if (!readField(block, pos, d, end, version) || version != "1" ||
        !readField(block, pos, d, end, name) || !readField(block, pos, d, end, text) ||
        !parseCount(text, end, count)) {
        return nullptr;
    }
    std::vector<std::string> targets;
    for (std::size_t i = 0; i < count; ++i) {
        if (!readField(block, pos, d, end, text)) {
            return nullptr;
        }
        targets.push_back(text);
    }
    if (!readField(block, pos, d, end, text) || !parseCount(text, end, count)) {
        return nullptr;
    }
    HSItems items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = 0;
        // end - pos < length + 1 is checked instead of pos + length so the sum cannot overflow,
        // and the item must be followed by exactly the delimiter: length 3 at pos 10 needs bytes
        // 10 to 12 as data and byte 13 equal to the delimiter.
        if (!readField(block, pos, d, end, text) || !parseCount(text, end, length) ||
            end - pos < length + 1 || block[pos + length] != d) {
            return nullptr;
        }
        items.emplace_back(block.begin() + static_cast<std::ptrdiff_t>(pos),
                           block.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length + 1;
    }
    // Leftover bytes after the last item reject the block.
    if (pos != end) {
        return nullptr;
    }
    return GCEvent::initWithSenderImmediateTypeNameDataTargets(
        "", true, std::nullopt, std::move(name), std::move(items), std::move(targets));
}

std::optional<std::vector<GCEventPtr>> NMBinaryParser::decodeFrom(const platform::Bytes& bytes) {
    const auto d = static_cast<std::uint8_t>(m_delimiter);
    // The codec byte must equal this parser's number and the second byte its current delimiter, so
    // both sides need the same delimiter setting.
    if (bytes.size() < 2 || bytes.size() > kMaxMessageBytes || bytes[0] != parserProtocol() ||
        bytes[1] != d) {
        return std::nullopt;
    }
    std::vector<GCEventPtr> events;
    // A message of just the two header bytes yields an empty event list.
    std::size_t pos = 2;
    const std::size_t end = bytes.size();
    while (pos < end) {
        std::string text;
        std::size_t length = 0;
        // end - pos < length checks that the frame fits; one bad frame discards every event
        // decoded before it.
        if (!readField(bytes, pos, d, end, text) || !parseCount(text, end, length) ||
            end - pos < length) {
            return std::nullopt;
        }
        const platform::Bytes block(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
        GCEventPtr event = nsdataToEvent(block);
        if (!event) {
            return std::nullopt;
        }
        events.push_back(std::move(event));
        pos += length;
    }
    return events;
}
