/*
 * Checks NMBinaryParser's message framing and GCEncryptor's XOR scrambling. A message is a
 * two-byte header followed by one frame per event: the block's length in decimal bytes, a newline,
 * then the block that eventToNSData produces. The tests fix one encoding to stored bytes,
 * round-trip a mixed list, feed malformed messages that decodeFrom must refuse whole, and check
 * that scrambling twice gives the input back.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/GCEncryptor.h"
#include "net/NMBinaryParser.h"

namespace {

// The exact bytes the first test's one-event message must encode to, so any change in the wire
// format fails here.
const platform::Bytes kGolden = {0x00, 0x0a, 0x33, 0x39, 0x0a, 0x31, 0x0a, 0x48, 0x53, 0x5f, 0x53,
                                 0x43, 0x4f, 0x52, 0x45, 0x5f, 0x48, 0x49, 0x53, 0x54, 0x4f, 0x52,
                                 0x59, 0x5f, 0x52, 0x45, 0x53, 0x50, 0x4f, 0x4e, 0x53, 0x45, 0x0a,
                                 0x30, 0x0a, 0x31, 0x0a, 0x34, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x0a};
// kGolden XORed with kKey; XOR with the same key twice gives the input back, and both directions
// are checked against these bytes.
const platform::Bytes kGoldenScrambled = {
    0x47, 0x49, 0x6c, 0x6a, 0x49, 0x63, 0x4b, 0x05, 0x11, 0x13, 0x16, 0x1c, 0x04, 0x17, 0x1c,
    0x00, 0x1e, 0x08, 0x1f, 0x01, 0x0a, 0x63, 0x1e, 0x1c, 0x0d, 0x16, 0x10, 0x02, 0x0e, 0x03,
    0x11, 0x09, 0x4f, 0x6f, 0x41, 0x74, 0x53, 0x6b, 0x5c, 0x41, 0x4c, 0x55, 0x45, 0x3b};
const std::string kKey = "GC_SCRAMBLE_KEY_VALUE1";

// Events with an empty sender, immediate set and no type, so only the name, items and targets
// reach the wire.
GCEventPtr event(const std::string& name, HSItems items, std::vector<std::string> targets = {}) {
    return GCEvent::initWithSenderImmediateTypeNameDataTargets(
        "", true, std::nullopt, name, std::move(items), std::move(targets));
}

platform::Bytes bytes(const std::string& text) {
    return platform::Bytes(text.begin(), text.end());
}

const HSItems& itemsOf(const GCEventPtr& e) {
    return *std::any_cast<HSItems>(&e->data());
}

}  // namespace

TEST(NMBinaryParser, WorkedExampleEncodesToTheGoldenBytesAndBack) {
    NMBinaryParser parser;
    const auto message =
        parser.encodeFrom({event("HS_SCORE_HISTORY_RESPONSE", {platform::Bytes(4, 0)})});
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, kGolden);
    EXPECT_EQ(GCEncryptor::XORUsingValueAndKey(kGolden, kKey), kGoldenScrambled);
    EXPECT_EQ(GCEncryptor::XORUsingValueAndKey(kGoldenScrambled, kKey), kGolden);

    const auto events = parser.decodeFrom(kGolden);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0]->name(), "HS_SCORE_HISTORY_RESPONSE");
    EXPECT_TRUE((*events)[0]->targets().empty());
    EXPECT_EQ(itemsOf((*events)[0]), HSItems{platform::Bytes(4, 0)});
}

TEST(NMBinaryParser, EventListsRoundTripInOrder) {
    NMBinaryParser parser;
    // FIRST has an item holding the newline byte and a zero byte, so items must be read by their
    // length and not split on newlines; it also has two targets, while EMPTY has no items.
    const std::vector<GCEventPtr> list = {
        event("FIRST", {bytes("ab"), platform::Bytes{0x0a, 0x00, 0x0a}}, {"panel", "other"}),
        event("EMPTY", {}),
        event("UTF8", {bytes("K\xc3\xa4se \xe2\x82\xac")}),
    };
    const auto message = parser.encodeFrom(list);
    ASSERT_TRUE(message);
    // Frames back to back: each length follows the previous block at once.
    platform::Bytes expected{0x00, 0x0a};
    for (const GCEventPtr& e : list) {
        const platform::Bytes block = parser.eventToNSData(*e);
        const std::string length = std::to_string(block.size()) + "\n";
        expected.insert(expected.end(), length.begin(), length.end());
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_EQ(*message, expected);
    const std::string text(message->begin(), message->end());
    // A block with no items is just the marker 1, the name and two zero counts.
    EXPECT_NE(text.find("1\nEMPTY\n0\n0\n"), std::string::npos);
    // The item's length line counts 9 bytes for 6 characters, since the umlaut takes two bytes and
    // the euro sign three.
    EXPECT_NE(text.find("\n9\nK\xc3\xa4se"), std::string::npos);  // bytes, not characters

    const auto decoded = parser.decodeFrom(*message);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ((*decoded)[i]->name(), list[i]->name());
        EXPECT_EQ((*decoded)[i]->targets(), list[i]->targets());
        EXPECT_EQ(itemsOf((*decoded)[i]), itemsOf(list[i]));
    }
    // The header alone is an empty list.
    const auto none = parser.decodeFrom(platform::Bytes{0x00, 0x0a});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(NMBinaryParser, MalformedMessagesAreRefusedWhole) {
    using namespace std::string_literals;
    NMBinaryParser parser;
    const std::string good(kGolden.begin(), kGolden.end());
    struct Case {
        const char* what;
        // Each message must make decodeFrom return no value, never a partial list; the length
        // cases reuse the golden message from byte 5 on under a bad length line, and a length must
        // be plain decimal digits with no sign and no leading zero.
        std::string message;
    } cases[] = {
        {"empty", ""},
        {"one byte", std::string(1, '\0')},
        {"other codec", "\x01\n"},
        {"frame longer than the message", "\0\n"s + "40\n" + good.substr(5)},
        {"frame length without delimiter", "\0\n"s + "39"},
        {"length with a sign", "\0\n"s + "+39\n" + good.substr(5)},
        {"length with a leading zero", "\0\n"s + "039\n" + good.substr(5)},
        {"length overflowing", "\0\n"s + "99999999999\n" + good.substr(5)},
        {"trailing bytes", good + "7"},
        {"trailing frame that is cut", good + "3\n1\n"},
        {"three-byte item length past the block", "\0\n"s + "14\n1\nX\n0\n1\n4\n\0\0\0\n"s},
        {"item not closed by the delimiter", "\0\n"s + "15\n1\nX\n0\n1\n4\n\0\0\0\0Z"s},
        {"block not starting with 1", "\0\n"s + "8\n2\nX\n0\n0\n"},
        {"more targets than fields", "\0\n"s + "8\n1\nX\n5\n0\n"},
        {"block with bytes after its items", "\0\n"s + "9\n1\nX\n0\n0\nQ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Bytes message(c.message.begin(), c.message.end());
        EXPECT_FALSE(parser.decodeFrom(message).has_value());
    }
    // A message one byte over kMaxMessageBytes with a valid header must be refused on its size
    // alone.
    platform::Bytes huge(NMBinaryParser::kMaxMessageBytes + 1, '1');
    huge[0] = 0;
    huge[1] = '\n';
    EXPECT_FALSE(parser.decodeFrom(huge).has_value());
}

TEST(GCEncryptor, ScramblingTwiceGivesTheBytesBack) {
    const platform::Bytes text = bytes("any bytes at all, longer than the twenty-two key bytes");
    const platform::Bytes once = GCEncryptor::encrypt(text);
    EXPECT_NE(once, text);
    EXPECT_EQ(GCEncryptor::decrypt(once), text);
    // Empty input stays empty.
    EXPECT_TRUE(GCEncryptor::encrypt({}).empty());
    // Each piece ends at a delimiter, two delimiters in a row give an empty piece, and "rest" is
    // dropped because no delimiter follows it.
    EXPECT_EQ(NMParser::splitNSDataWithDelimiter(bytes("a\nbc\n\nrest"), '\n'),
              (std::vector<platform::Bytes>{bytes("a"), bytes("bc"), {}}));
}
