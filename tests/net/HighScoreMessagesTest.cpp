/*
 * Checks the high-score request and response parsers by turning requests and responses into
 * events, passing each through an NMBinaryParser encode and decode, and reading the decoded item
 * lists. Request checks compare the item count, one chosen item per case, and the items at
 * positions 0, 2, 6 and 7 that every request in the table carries. Response checks rebuild
 * response objects from decoded events and compare their fields, with rank tables of zero and of
 * three rows. The last test hands the response parsers events whose items do not fit the layout
 * and expects a refusal. SetUp fixes the device identifier before each test, because requests copy
 * it into item 6.
 */
#include <gtest/gtest.h>

#include "net/HighScoreRequestParser.h"
#include "net/HighScoreResponseParser.h"
#include "net/NMBinaryParser.h"
#include "platform/Device.h"
#include "platform/Log.h"

namespace {

// Copies an item's raw bytes into a string so text items can be compared with string literals.
std::string textOf(const platform::Bytes& item) {
    return std::string(item.begin(), item.end());
}

// Encodes and decodes the event, as it travels.
GCEventPtr travel(const GCEventPtr& event) {
    // A fresh parser encodes a one-event list and decodes it again, so the event's name and items
    // must survive the wire format.
    NMBinaryParser parser;
    auto decoded = parser.decodeFrom(*parser.encodeFrom({event}));
    EXPECT_TRUE(decoded && decoded->size() == 1);
    // Returns null when nothing decodes, so the caller's ASSERT_TRUE stops the case; if more than
    // one event came back, the EXPECT above has already failed and the first one is returned.
    return decoded && !decoded->empty() ? decoded->front() : nullptr;
}

// Callers use this only on events whose data holds HSItems; any_cast on a pointer gives null for
// any other type.
const HSItems& itemsOf(const GCEventPtr& e) {
    return *std::any_cast<HSItems>(&e->data());
}

class HighScoreMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        // A 32-character identifier, expected verbatim as item 6 of every request below.
        platform::setDeviceUniqueIdentifier("0123456789abcdef0123456789abcdef");
    }
    HighScoreRequestParser requests;
    HighScoreResponseParser responses;
};

}  // namespace

TEST_F(HighScoreMessages, RequestsCarryTheirItemsInOrder) {
    const HSRegistrationRequest yes("Ann", "", -1, "qorj5", true, "1.2");
    const HSRegistrationRequest no("Ann", "", -1, "qorj5", false, "1.2");
    const HSRankRequest rank(1, 20, "cone", "3", "NULL", 7, "qorj5", "NULL", "1.2");
    const HSScoreHistoryRequest upload("cone", "2", "NULL", "4321", 7, "qorj5", "Ann", "1.2");
    const HSSocialNetworkRankRequest friends0(1, 20, "cone", "1", "NULL", {}, 7, "qorj5", "Ann", 0,
                                              "900", "1.2");
    const HSSocialNetworkRankRequest friends3(1, 20, "cone", "1", "NULL", {"1", "22", "333"}, 7,
                                              "qorj5", "Ann", 0, "900", "1.2");
    const HSRegisterSocialNetworkRequest social(
        "900", "Ann B", "ann@example.org", "http://example.org/ann", 7, "qorj5", "Ann", 0, "1.2");
    // count is the full item count after the round trip, and index and item pick one item to
    // compare byte for byte: the registration flag as TRUE or FALSE text at 8, the rank count 20
    // as four big-endian bytes at 9, and the last friend id at 17 once three ids have been added.
    struct Case {
        GCEventPtr event;
        const char* name;
        std::size_t count;
        std::size_t index;  // an item to look at
        platform::Bytes item;
    } cases[] = {
        {requests.getEventFromRegistrationRequest(yes),
         "HS_REGISTRATION_REQUEST",
         9,
         8,
         {'T', 'R', 'U', 'E'}},
        {requests.getEventFromRegistrationRequest(no),
         "HS_REGISTRATION_REQUEST",
         9,
         8,
         {'F', 'A', 'L', 'S', 'E'}},
        {requests.getEventFromRankRequest(rank), "HS_RANK_REQUEST", 13, 9, {0, 0, 0, 20}},
        {requests.getEventFromScoreHistoryRequest(upload),
         "HS_SCORE_HISTORY_REQUEST",
         12,
         8,
         {'4', '3', '2', '1'}},
        {requests.getEventFromSocialNetworkRankRequest(friends0),
         "HS_SOCIALNETWORK_RANK_REQUEST",
         15,
         8,
         {'S', 'o', 'c', 'i', 'a', 'l', 'N', 'e', 't', 'w', 'o', 'r', 'k'}},
        {requests.getEventFromSocialNetworkRankRequest(friends3),
         "HS_SOCIALNETWORK_RANK_REQUEST",
         18,
         17,
         {'3', '3', '3'}},
        {requests.getEventFromRegisterSocialNetworkRequest(social),
         "HS_SOCIALNETWORK_REGISTRATION_REQUEST",
         14,
         13,
         {}},
    };
    // friends0 gives 15 items and friends3 gives 18, so each friend id adds one item after the
    // fixed ones: 15 + 3 = 18, with "333" at index 17.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GCEventPtr back = travel(c.event);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name(), c.name);
        // The sender is checked on the event the parser built, not on the decoded copy.
        EXPECT_EQ(c.event->sender(), "HighScoreRequestParser");
        const HSItems& items = itemsOf(back);
        ASSERT_EQ(items.size(), c.count);
        EXPECT_EQ(items[c.index], c.item);
        // Item 0 is the integer 1 as four big-endian bytes for every request kind in the table.
        EXPECT_EQ(items[0], (platform::Bytes{0, 0, 0, 1}));
        EXPECT_EQ(textOf(items[2]), "qorj5");
        EXPECT_EQ(textOf(items[6]), "0123456789abcdef0123456789abcdef");
        EXPECT_EQ(textOf(items[7]), "1.2");
    }
    // A user id of -1 becomes four 0xff bytes in two's complement; this is checked on an event
    // that has not travelled.
    EXPECT_EQ(itemsOf(requests.getEventFromRegistrationRequest(yes))[1],
              (platform::Bytes{0xff, 0xff, 0xff, 0xff}));  // -1 before registration
}

TEST_F(HighScoreMessages, AnUnknownNetworkTypeLeavesTheApplicationNameEmpty) {
    std::vector<std::string> lines;
    // Captures log lines so the one warning from the constructor below can be counted.
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    // Network type 1, where the cases above use 0; the constructor logs one line and leaves
    // appName empty.
    const HSSocialNetworkRankRequest request(1, 20, "cone", "1", "NULL", {}, 7, "qorj5", "Ann", 1,
                                             "900", "1.2");
    platform::setLogSink(nullptr);
    EXPECT_EQ(request.appName, "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Social Network type unrecognized"), std::string::npos);
}

TEST_F(HighScoreMessages, EveryResponseKindRoundTrips) {
    // eventFromResponse is static, and each create method reads the decoded event back into a
    // response object, or null when the items do not fit.
    const auto registration = responses.createHSRegistrationResponseFromGCEvent(*travel(
        HighScoreResponseParser::eventFromResponse(HSRegistrationResponse(0, 42, "Ann2", ""))));
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->responseCode, 0);
    EXPECT_EQ(registration->userID, 42);
    EXPECT_EQ(registration->userName, "Ann2");

    const auto history = responses.createHSScoreHistoryResponseFromGCEvent(
        *travel(HighScoreResponseParser::eventFromResponse(HSScoreHistoryResponse(5, -1, ""))));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->responseCode, 5);
    EXPECT_EQ(history->userID, -1);

    const auto social = responses.createHSRegisterSocialNetworkResponseFromGCEvent(*travel(
        HighScoreResponseParser::eventFromResponse(HSRegisterSocialNetworkResponse(0, -1, ""))));
    ASSERT_TRUE(social);
    EXPECT_EQ(social->responseName, "HS_SOCIALNETWORK_REGISTRATION_RESPONSE");

    const auto error = responses.createHSGeneralErrorResponseFromGCEvent(
        *travel(HighScoreResponseParser::eventFromResponse(HSGeneralErrorResponse(9, "no"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode, 9);
    EXPECT_EQ(error->message, "no");

    // Zero rows checks that empty tables survive the round trip, and three rows checks that row
    // order is kept.
    for (std::size_t n : {0u, 3u}) {
        SCOPED_TRACE(n);
        std::vector<RankTable> rows;
        std::vector<SocialNetworkRankTable> friends;
        for (std::size_t i = 0; i < n; ++i) {
            // Row i gets rank i + 1 and a timestamp ending in i, so every row differs in each
            // field that is checked.
            rows.push_back({"p" + std::to_string(i), std::to_string(100 + i),
                            static_cast<int>(i + 1), "2026-01-01 00:00:0" + std::to_string(i)});
            friends.push_back({"f" + std::to_string(i), "7", static_cast<int>(i + 2), "t",
                               "sn" + std::to_string(i)});
        }
        const GCEventPtr rankEvent = travel(HighScoreResponseParser::eventFromResponse(
            HSRankResponse("cone", "2", "NULL", {"Ann", "555", 7, "t"}, rows, -1, "")));
        // 7 fixed items plus 4 per row: n = 3 gives 19.
        EXPECT_EQ(itemsOf(rankEvent).size(), 7 + 4 * n);
        const auto rank = responses.createHSRankResponseFromGCEvent(*rankEvent);
        ASSERT_TRUE(rank);
        EXPECT_EQ(rank->x_type_2, "2");
        EXPECT_EQ(rank->userTable.rankIndex, 7);
        EXPECT_EQ(rank->userTable.rankResult, "555");
        ASSERT_EQ(rank->otherUserTable.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(rank->otherUserTable[i].userName, rows[i].userName);
            EXPECT_EQ(rank->otherUserTable[i].rankIndex, rows[i].rankIndex);
            EXPECT_EQ(rank->otherUserTable[i].historyCreateTime, rows[i].historyCreateTime);
        }

        const GCEventPtr friendEvent =
            travel(HighScoreResponseParser::eventFromResponse(HSSocialNetworkRankResponse(
                "cone", "1", "NULL", {"Ann", "9", 1, "t", "900"}, friends, -1, "")));
        // 8 fixed items plus 5 per friend row, one more per row than the plain rank table: n = 3
        // gives 23.
        EXPECT_EQ(itemsOf(friendEvent).size(), 8 + 5 * n);
        const auto ranked = responses.createHSSocialNetworkRankResponseFromGCEvent(*friendEvent);
        ASSERT_TRUE(ranked);
        EXPECT_EQ(ranked->userTable.socialNetworkUserID, "900");
        ASSERT_EQ(ranked->otherUserTable.size(), n);
        if (n > 0) {
            // Row 2 was built with i = 2, so its id is "sn2" and its rank is i + 2 = 4.
            EXPECT_EQ(ranked->otherUserTable[2].socialNetworkUserID, "sn2");
            EXPECT_EQ(ranked->otherUserTable[2].rankIndex, 4);
        }
    }
}

TEST_F(HighScoreMessages, RepliesThatDoNotMatchTheirKindAreRefused) {
    // Builds a reply with arbitrary items, an empty sender, no type and no targets, so only the
    // item layout decides whether it is accepted.
    auto reply = [](HSItems items) {
        return GCEvent::initWithSenderImmediateTypeNameDataTargets("", true, std::nullopt, "R",
                                                                   std::move(items), {});
    };
    // i4 is a four-byte integer, i3 a three-byte item of the wrong width, and t a one-byte text
    // item.
    const platform::Bytes i4{0, 0, 0, 1};
    const platform::Bytes i3{0, 0, 1};
    const platform::Bytes t{'x'};
    EXPECT_FALSE(responses.createHSRegistrationResponseFromGCEvent(*reply({i4, i4})));
    EXPECT_FALSE(responses.createHSRegistrationResponseFromGCEvent(*reply({i4, i3, t})));
    EXPECT_FALSE(responses.createHSScoreHistoryResponseFromGCEvent(*reply({})));
    EXPECT_FALSE(responses.createHSScoreHistoryResponseFromGCEvent(*reply({i3})));
    EXPECT_FALSE(responses.createHSGeneralErrorResponseFromGCEvent(*reply({i4})));
    // A rank reply with no rows has 7 items, so 6 are too few, 9 is not 7 + 4n, and 7 items with a
    // three-byte item at position 4 fail on width.
    EXPECT_FALSE(responses.createHSRankResponseFromGCEvent(*reply({t, t, t, t, i4, t})));
    EXPECT_FALSE(responses.createHSRankResponseFromGCEvent(*reply({t, t, t, t, i4, t, t, t, i4})));
    EXPECT_FALSE(responses.createHSRankResponseFromGCEvent(*reply({t, t, t, t, i3, t, t})));
    // A social-network rank reply needs at least 8 items, so 7 are refused.
    EXPECT_FALSE(
        responses.createHSSocialNetworkRankResponseFromGCEvent(*reply({t, t, t, t, i4, t, t})));
    // Data that is not HSItems at all must also give a refusal rather than an exception.
    EXPECT_FALSE(responses.createHSRankResponseFromGCEvent(
        *GCEvent::initWithSenderImmediateTypeNameDataTargets("", true, std::nullopt, "R",
                                                             std::string("not items"), {})));
}
