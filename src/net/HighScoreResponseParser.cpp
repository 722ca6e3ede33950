/*
 * Turns reply events back into response objects and response objects into events, using the same
 * item layouts the request parser writes: 4-byte big-endian integers and raw string bytes in fixed
 * positions. Each create method first checks that the event's data is an HSItems list of the exact
 * or minimum length its kind needs, and it returns nullptr on any malformed item, which
 * HighScoreManager then logs and refuses. The eventFromResponse overloads write each layout in the
 * order its create method reads it. A response therefore survives the round trip, apart from
 * fields the events do not carry, which parsing fills with -1 or empty.
 */
#include "net/HighScoreResponseParser.h"

#include "net/HighScoreRequestParser.h"

namespace {

// Given a pointer, any_cast returns null when the event's data is not an HSItems, so such events
// are rejected instead of throwing.
const HSItems* itemsOf(const GCEvent& event) {
    return std::any_cast<HSItems>(&event.data());
}

// Reads rows of the given width from items[first..]; false when a value is malformed.
template <typename Row, typename ReadRow>
bool readRows(const HSItems& items, std::size_t first, std::size_t width, ReadRow readRow,
              std::vector<Row>& rows) {
    // The items after the header must fill whole rows. With first 3 and width 4, 11 items give two
    // rows and 10 items fail. One bad row fails the whole read.
    if (items.size() < first || (items.size() - first) % width != 0) {
        return false;
    }
    for (std::size_t i = first; i < items.size(); i += width) {
        std::optional<Row> row = readRow(items, i);
        if (!row) {
            return false;
        }
        rows.push_back(std::move(*row));
    }
    return true;
}

// The wire order of a row is name, index, result, time, so the integer sits second.
std::optional<RankTable> readRankRow(const HSItems& items, std::size_t i) {
    const auto name = HighScoreResponseParser::getStringFromByteDataArrayAtIndex(items, i);
    const auto index = HighScoreResponseParser::getIntFromByteDataArrayAtIndex(items, i + 1);
    const auto result = HighScoreResponseParser::getStringFromByteDataArrayAtIndex(items, i + 2);
    const auto time = HighScoreResponseParser::getStringFromByteDataArrayAtIndex(items, i + 3);
    if (!name || !index || !result || !time) {
        return std::nullopt;
    }
    // RankTable's member order differs from the wire order: result comes before index.
    return RankTable{*name, *result, *index, *time};
}

std::optional<SocialNetworkRankTable> readSocialRow(const HSItems& items, std::size_t i) {
    const auto row = readRankRow(items, i);
    // A social row is a rank row plus the network user ID as a fifth item.
    const auto id = HighScoreResponseParser::getStringFromByteDataArrayAtIndex(items, i + 4);
    if (!row || !id) {
        return std::nullopt;
    }
    return SocialNetworkRankTable{row->userName, row->rankResult, row->rankIndex,
                                  row->historyCreateTime, *id};
}

// Replies are encoded with the request parser's own item encoders, so both directions share one
// byte format.
platform::Bytes intItem(std::int32_t v) {
    return HighScoreRequestParser::initMutableDataFromInt(v);
}
platform::Bytes textItem(const std::string& s) {
    return HighScoreRequestParser::initMutableDataFromString(s);
}

GCEventPtr replyEvent(const std::string& name, HSItems items) {
    // Reply events built here carry an empty sender.
    return GCEvent::initWithSenderImmediateTypeNameDataTargets("", true, std::nullopt, name,
                                                               std::move(items), {});
}

void appendRankRow(HSItems& items, const RankTable& row) {
    items.push_back(textItem(row.userName));
    items.push_back(intItem(row.rankIndex));
    items.push_back(textItem(row.rankResult));
    items.push_back(textItem(row.historyCreateTime));
}

}  // namespace

std::optional<std::int32_t> HighScoreResponseParser::getIntFromByteDataArrayAtIndex(
    const HSItems& items, std::size_t index) {
    // Exactly four bytes are required, so a 3-byte or 5-byte item fails. FF FF FF FE reads as -2.
    if (index >= items.size() || items[index].size() != 4) {
        return std::nullopt;
    }
    const platform::Bytes& b = items[index];
    const std::uint32_t v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                            (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
    return static_cast<std::int32_t>(v);
}

std::optional<std::string> HighScoreResponseParser::getStringFromByteDataArrayAtIndex(
    const HSItems& items, std::size_t index) {
    // A string of any length, empty included, is valid; only a missing index fails.
    if (index >= items.size()) {
        return std::nullopt;
    }
    return std::string(items[index].begin(), items[index].end());
}

std::unique_ptr<HSRegistrationResponse>
HighScoreResponseParser::createHSRegistrationResponseFromGCEvent(const GCEvent& event) const {
    const HSItems* items = itemsOf(event);
    // Exactly three items are required, code, user ID and user name; more or fewer are malformed.
    if (!items || items->size() != 3) {
        return nullptr;
    }
    const auto code = getIntFromByteDataArrayAtIndex(*items, 0);
    const auto user = getIntFromByteDataArrayAtIndex(*items, 1);
    const auto name = getStringFromByteDataArrayAtIndex(*items, 2);
    if (!code || !user || !name) {
        return nullptr;
    }
    // The event carries no game name, so it is left empty.
    return std::make_unique<HSRegistrationResponse>(*code, *user, *name, "");
}

std::unique_ptr<HSScoreHistoryResponse>
HighScoreResponseParser::createHSScoreHistoryResponseFromGCEvent(const GCEvent& event) const {
    const HSItems* items = itemsOf(event);
    // One integer item and nothing else is accepted; a missing list, a wrong count or an item that
    // is not 4 bytes gives nullptr.
    const auto code =
        items && items->size() == 1 ? getIntFromByteDataArrayAtIndex(*items, 0) : std::nullopt;
    if (!code) {
        return nullptr;
    }
    // The user ID is not in the reply and is set to -1.
    return std::make_unique<HSScoreHistoryResponse>(*code, -1, "");
}

std::unique_ptr<HSRegisterSocialNetworkResponse>
HighScoreResponseParser::createHSRegisterSocialNetworkResponseFromGCEvent(
    const GCEvent& event) const {
    const HSItems* items = itemsOf(event);
    const auto code =
        items && items->size() == 1 ? getIntFromByteDataArrayAtIndex(*items, 0) : std::nullopt;
    if (!code) {
        return nullptr;
    }
    return std::make_unique<HSRegisterSocialNetworkResponse>(*code, -1, "");
}

std::unique_ptr<HSGeneralErrorResponse>
HighScoreResponseParser::createHSGeneralErrorResponseFromGCEvent(const GCEvent& event) const {
    const HSItems* items = itemsOf(event);
    // The items are code then message; a general error with any other item count is malformed.
    if (!items || items->size() != 2) {
        return nullptr;
    }
    const auto code = getIntFromByteDataArrayAtIndex(*items, 0);
    const auto message = getStringFromByteDataArrayAtIndex(*items, 1);
    if (!code || !message) {
        return nullptr;
    }
    return std::make_unique<HSGeneralErrorResponse>(*code, *message);
}

std::unique_ptr<HSRankResponse> HighScoreResponseParser::createHSRankResponseFromGCEvent(
    const GCEvent& event) const {
    const HSItems* items = itemsOf(event);
    // Seven is the three x_type items plus one row of four, so the own row always exists once
    // readRows succeeds.
    if (!items || items->size() < 7) {
        return nullptr;
    }
    std::vector<RankTable> rows;
    if (!readRows<RankTable>(*items, 3, 4, readRankRow, rows)) {
        return nullptr;
    }
    // The first row is the player's own; the rest keep their order as the other rows.
    RankTable own = rows.front();
    rows.erase(rows.begin());
    // Indices 0 to 2 exist after the size check, so these optionals always hold a value.
    return std::make_unique<HSRankResponse>(*getStringFromByteDataArrayAtIndex(*items, 0),
                                            *getStringFromByteDataArrayAtIndex(*items, 1),
                                            *getStringFromByteDataArrayAtIndex(*items, 2),
                                            std::move(own), std::move(rows), -1, "");
}

std::unique_ptr<HSSocialNetworkRankResponse>
HighScoreResponseParser::createHSSocialNetworkRankResponseFromGCEvent(const GCEvent& event) const {
    const HSItems* items = itemsOf(event);
    // Eight is three x_type items plus one five-item row: 13 items give the own row and one other,
    // while 12 fail.
    if (!items || items->size() < 8) {
        return nullptr;
    }
    std::vector<SocialNetworkRankTable> rows;
    if (!readRows<SocialNetworkRankTable>(*items, 3, 5, readSocialRow, rows)) {
        return nullptr;
    }
    SocialNetworkRankTable own = rows.front();
    rows.erase(rows.begin());
    return std::make_unique<HSSocialNetworkRankResponse>(
        *getStringFromByteDataArrayAtIndex(*items, 0),
        *getStringFromByteDataArrayAtIndex(*items, 1),
        *getStringFromByteDataArrayAtIndex(*items, 2), std::move(own), std::move(rows), -1, "");
}

GCEventPtr HighScoreResponseParser::eventFromResponse(const HSRegistrationResponse& r) {
    // Writes code, user ID and name, the layout that createHSRegistrationResponseFromGCEvent
    // reads.
    return replyEvent(r.responseName,
                      {intItem(r.responseCode), intItem(r.userID), textItem(r.userName)});
}

GCEventPtr HighScoreResponseParser::eventFromResponse(const HSScoreHistoryResponse& r) {
    return replyEvent(r.responseName, {intItem(r.responseCode)});
}

GCEventPtr HighScoreResponseParser::eventFromResponse(const HSRegisterSocialNetworkResponse& r) {
    return replyEvent(r.responseName, {intItem(r.responseCode)});
}

GCEventPtr HighScoreResponseParser::eventFromResponse(const HSGeneralErrorResponse& r) {
    return replyEvent(r.responseName, {intItem(r.errorCode), textItem(r.message)});
}

GCEventPtr HighScoreResponseParser::eventFromResponse(const HSRankResponse& r) {
    // Writes the header, then the own row, then the others, matching
    // createHSRankResponseFromGCEvent; an empty otherUserTable still gives the seven-item minimum.
    HSItems items{textItem(r.x_type_1), textItem(r.x_type_2), textItem(r.x_type_3)};
    appendRankRow(items, r.userTable);
    for (const RankTable& row : r.otherUserTable) {
        appendRankRow(items, row);
    }
    return replyEvent(r.responseName, std::move(items));
}

GCEventPtr HighScoreResponseParser::eventFromResponse(const HSSocialNetworkRankResponse& r) {
    HSItems items{textItem(r.x_type_1), textItem(r.x_type_2), textItem(r.x_type_3)};
    // Each social row is written as a rank row followed by the network user ID, the five-item
    // width that readSocialRow expects.
    auto append = [&](const SocialNetworkRankTable& row) {
        appendRankRow(
            items, RankTable{row.userName, row.rankResult, row.rankIndex, row.historyCreateTime});
        items.push_back(textItem(row.socialNetworkUserID));
    };
    append(r.userTable);
    for (const SocialNetworkRankTable& row : r.otherUserTable) {
        append(row);
    }
    return replyEvent(r.responseName, std::move(items));
}
