/*
 * Undoes the key XOR on a request, decodes it into events, and answers each event through a
 * handler chosen by its name. The encoded replies are then scrambled with the same key. Each
 * handler first checks its positional items through shared helpers: the eight common items,
 * bounded printable text, tokens, levels, results and rank ranges. Any failed check becomes a
 * general error carrying one of the local codes. Only then does a handler call the store;
 * registration also consults the per-address rate limiter that the constructor sizes per hour.
 */
#include "score/ScoreService.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "common/Secure.h"
#include "net/GCEncryptor.h"
#include "net/HighScoreResponseParser.h"
#include "net/NMBinaryParser.h"

namespace scoreserver {

namespace {

using Parser = HighScoreResponseParser;

// Every malformed or unanswerable request below ends here, with one of the ErrorCode values as its
// code.
GCEventPtr generalError(int code, const std::string& message) {
    return Parser::eventFromResponse(HSGeneralErrorResponse(code, message));
}

// These codes travel only in general errors. Registration replies carry their own codes instead: 2
// and 3 from checkName, and 4 when the address is paced or the store makes no account.
enum ErrorCode {
    kBadRequest = 1,
    kUnknownPlayer = 2,
    kStorage = 3,
    kUnknownRequest = 4,
    kSocialIdTaken = 5,
};

// Rejects control bytes below 0x20 and DEL. Bytes from 0x80 up pass, so multi-byte UTF-8 text gets
// through here. An empty string passes too.
bool isPrintable(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c >= 0x20 && c != 0x7f; });
}

// Accepts a non-empty string of at most maxLength bytes, each alphanumeric or listed in extra. The
// explicit zero test is needed because std::strchr counts the terminating zero of extra as a
// match.
bool isToken(const std::string& text, std::size_t maxLength, const char* extra) {
    if (text.empty() || text.size() > maxLength) {
        return false;
    }
    for (unsigned char c : text) {
        if (c == 0 || (!std::isalnum(c) && !std::strchr(extra, c))) {
            return false;
        }
    }
    return true;
}

// Returns the string item at index, bounded and printable. It returns nullopt when the parser
// yields no string there, or when the string is too long or holds a control byte.
std::optional<std::string> text(const HSItems& items, std::size_t index, std::size_t maxLength) {
    auto value = Parser::getStringFromByteDataArrayAtIndex(items, index);
    if (!value || value->size() > maxLength || !isPrintable(*value)) {
        return std::nullopt;
    }
    return value;
}

// The eight common items: protocol 1, user id, game name, user name, system version, system
// name, device id, game version.
struct Common {
    int userId = -1;
    std::string gameName;
    std::string userName;
    std::string device;
};

// User ids from -1 up are accepted. Items 4, 5 and 7 are checked for length and printability but
// not kept. The game name must be a token of letters, digits, '_' and '-', and the device id a
// token of letters, digits and '-'.
std::optional<Common> common(const HSItems& items) {
    const auto protocol = Parser::getIntFromByteDataArrayAtIndex(items, 0);
    const auto user = Parser::getIntFromByteDataArrayAtIndex(items, 1);
    const auto game = text(items, 2, 32);
    const auto name = text(items, 3, 64);
    const auto device = text(items, 6, 64);
    if (!protocol || *protocol != 1 || !user || *user < -1 || !game || !isToken(*game, 32, "_-") ||
        !name || !text(items, 4, 64) || !text(items, 5, 64) || !device ||
        !isToken(*device, 64, "-") || !text(items, 7, 32)) {
        return std::nullopt;
    }
    return Common{*user, *game, *name, *device};
}

// Accepts a single digit from 0 to 4: "3" gives 3, while "5" fails the range test and "03" fails
// the one-byte limit in text.
std::optional<int> level(const HSItems& items, std::size_t index) {
    const auto value = text(items, index, 1);
    if (!value || value->size() != 1 || (*value)[0] < '0' || (*value)[0] > '4') {
        return std::nullopt;
    }
    return (*value)[0] - '0';
}

// 1 to 9 digits without a leading zero.
std::optional<std::int64_t> result(const HSItems& items, std::size_t index) {
    // Nine digits at most keeps the value at or below 999999999, so std::stoll cannot overflow.
    // "0" and "007" are refused by the leading-zero test.
    const auto value = text(items, index, 9);
    if (!value || value->empty() || (*value)[0] == '0' ||
        !std::all_of(value->begin(), value->end(), ::isdigit)) {
        return std::nullopt;
    }
    return std::stoll(*value);
}

// Reads from at index and to at index + 1. Ranks start at 1 and a span holds at most kMaxRows
// rows: 1..100 passes, 1..101 fails. On failure, from and to are left untouched.
bool rankRange(const HSItems& items, std::size_t index, int& from, int& to) {
    const auto a = Parser::getIntFromByteDataArrayAtIndex(items, index);
    const auto b = Parser::getIntFromByteDataArrayAtIndex(items, index + 1);
    if (!a || !b || *a < 1 || *b < *a || *b - *a >= ScoreService::kMaxRows) {
        return false;
    }
    from = *a;
    to = *b;
    return true;
}

// A row with a negative rank index reports its result as "0" instead of the stored value. The
// name, index and time pass through unchanged.
RankTable toTable(const RankRow& row) {
    return RankTable{row.userName, row.rankIndex < 0 ? "0" : std::to_string(row.result),
                     row.rankIndex, row.createTime};
}

}  // namespace

// isToken gets the name's own length as its limit, so it checks characters only. Length is judged
// afterwards, so a valid 21-character name gives 2, and an invalid name gives 3 whatever its
// length.
int ScoreService::checkName(const std::string& name) {
    if (name.empty() || name == "NULL" || !isToken(name, name.size(), "-_")) {
        return 3;
    }
    return name.size() > static_cast<std::size_t>(kNameLimit) ? 2 : 0;
}

// Uses default Limits: 20 registrations per address per hour, timed by the system clock.
ScoreService::ScoreService(ScoreStore& store, std::string key)
    : ScoreService(store, std::move(key), Limits{}) {}

// m_registrations is built from m_limits, so m_limits must stay declared before it. The limiter's
// window is 3600 seconds.
ScoreService::ScoreService(ScoreStore& store, std::string key, Limits limits)
    : m_store(store),
      m_key(std::move(key)),
      m_limits(std::move(limits)),
      m_registrations(m_limits.registrationsPerHour, 3600) {}

// An oversized body is never decoded. It gets the same single bad-request error as an undecodable
// message, an empty one, or one with more than kMaxEvents events. Otherwise replies keep the order
// of the request events.
platform::Bytes ScoreService::handleBody(const platform::Bytes& body, const std::string& address) {
    NMBinaryParser parser;
    std::vector<GCEventPtr> replies;
    std::optional<std::vector<GCEventPtr>> events;
    if (body.size() <= kMaxBodyBytes) {
        events = parser.decodeFrom(GCEncryptor::XORUsingValueAndKey(body, m_key));
    }
    if (!events || events->empty() || events->size() > kMaxEvents) {
        replies.push_back(generalError(kBadRequest, "malformed message"));
    } else {
        for (const GCEventPtr& event : *events) {
            replies.push_back(handleEvent(*event, address));
        }
    }
    // The error path is encoded and scrambled with the key as well, so a client always receives a
    // message it can decode.
    return GCEncryptor::XORUsingValueAndKey(*parser.encodeFrom(replies), m_key);
}

GCEventPtr ScoreService::handleEvent(const GCEvent& event, const std::string& address) {
    // The payload must be an HSItems list and the event must carry no targets. Names not listed
    // below get kUnknownRequest rather than kBadRequest.
    const auto* items = std::any_cast<HSItems>(&event.data());
    if (!items || !event.targets().empty()) {
        return generalError(kBadRequest, "malformed request");
    }
    const std::string& name = event.name();
    if (name == "HS_REGISTRATION_REQUEST") {
        return registration(*items, address);
    }
    if (name == "HS_SCORE_HISTORY_REQUEST") {
        return scoreHistory(*items);
    }
    if (name == "HS_RANK_REQUEST") {
        return rank(*items);
    }
    if (name == "HS_SOCIALNETWORK_RANK_REQUEST") {
        return socialRank(*items);
    }
    if (name == "HS_SOCIALNETWORK_REGISTRATION_REQUEST") {
        return socialRegistration(*items);
    }
    return generalError(kUnknownRequest, "unknown request");
}

// Needs nine items: the common eight plus a flag at 8 that must read TRUE or FALSE but is
// otherwise unused. A bad name is answered with the checkName code inside a registration response,
// not with a general error.
GCEventPtr ScoreService::registration(const HSItems& items, const std::string& address) {
    const auto base = common(items);
    const auto flag = text(items, 8, 5);
    if (items.size() != 9 || !base || !flag || (*flag != "TRUE" && *flag != "FALSE")) {
        return generalError(kBadRequest, "malformed registration");
    }
    const int code = checkName(base->userName);
    if (code != 0) {
        return Parser::eventFromResponse(HSRegistrationResponse(code, -1, base->userName, ""));
    }
    // When Limits::now is set, it replaces the system clock for pacing.
    const std::int64_t now = m_limits.now ? m_limits.now() : std::int64_t(std::time(nullptr));
    if (!m_registrations.allowed(address, now)) {
        return Parser::eventFromResponse(HSRegistrationResponse(4, -1, base->userName, ""));
    }
    // The attempt is recorded before the store is asked, so a failed insert still counts against
    // the address's hourly allowance.
    m_registrations.record(address, now);
    // The store may hand back an earlier account of the same device or a numbered variant of the
    // name, so the reply carries the stored id and name rather than the requested one.
    const auto made = m_store.registerUser(base->userName, base->device);
    if (!made) {
        return Parser::eventFromResponse(HSRegistrationResponse(4, -1, base->userName, ""));
    }
    return Parser::eventFromResponse(HSRegistrationResponse(0, made->userId, made->userName, ""));
}

// Needs twelve items: the common eight, the result at 8, a game token at 9, the level at 10, and
// item 11, which is checked only. The store refuses when the user id does not belong to the
// device's digest, and that refusal is reported as an unknown player.
GCEventPtr ScoreService::scoreHistory(const HSItems& items) {
    const auto base = common(items);
    const auto value = result(items, 8);
    const auto game = text(items, 9, 32);
    const auto lv = level(items, 10);
    if (items.size() != 12 || !base || !value || !game || !isToken(*game, 32, "_-") || !lv ||
        !text(items, 11, 32)) {
        return generalError(kBadRequest, "malformed score");
    }
    if (!m_store.addScore(base->userId, base->device, *game, *lv, *value)) {
        return generalError(kUnknownPlayer, "score not stored");
    }
    return Parser::eventFromResponse(HSScoreHistoryResponse(0, -1, ""));
}

// Needs thirteen items: the rank range at 8 and 9, the game at 10, the level at 11, and item 12,
// which is echoed back unchanged. A user id of -1 leaves the store's own row at its default.
GCEventPtr ScoreService::rank(const HSItems& items) {
    const auto base = common(items);
    int from = 0;
    int to = 0;
    const auto game = text(items, 10, 32);
    const auto lv = level(items, 11);
    const auto x3 = text(items, 12, 32);
    if (items.size() != 13 || !base || !rankRange(items, 8, from, to) || !game ||
        !isToken(*game, 32, "_-") || !lv || !x3) {
        return generalError(kBadRequest, "malformed rank request");
    }
    RankRow own;
    std::vector<RankRow> rows;
    if (!m_store.ranks(*game, *lv, from, to, base->userId, own, rows)) {
        return generalError(kStorage, "ranking not available");
    }
    std::vector<RankTable> tables;
    for (const RankRow& row : rows) {
        tables.push_back(toTable(row));
    }
    return Parser::eventFromResponse(
        HSRankResponse(*game, std::to_string(*lv), *x3, toTable(own), std::move(tables), -1, ""));
}

// Needs at least fifteen items, with the friends' social ids from index 15 on. With kMaxFriends at
// 500, 515 items pass and 516 are refused. Item 8 is the application, 9 the caller's own social
// id, and 10 and 11 the rank range.
GCEventPtr ScoreService::socialRank(const HSItems& items) {
    const auto base = common(items);
    const auto app = text(items, 8, 32);
    const auto ownId = text(items, 9, 64);
    int from = 0;
    int to = 0;
    const auto game = text(items, 12, 32);
    const auto lv = level(items, 13);
    const auto x3 = text(items, 14, 32);
    if (items.size() < 15 || items.size() - 15 > kMaxFriends || !base || !app || !ownId ||
        !rankRange(items, 10, from, to) || !game || !isToken(*game, 32, "_-") || !lv || !x3) {
        return generalError(kBadRequest, "malformed friends' rank request");
    }
    // Only the device's own account is answered for: its row carries its own social id.
    if (!m_store.ownsAccount(base->userId, base->device)) {
        return generalError(kUnknownPlayer, "unknown player");
    }
    std::vector<std::string> friends;
    // Any malformed friend id fails the whole request rather than being skipped.
    for (std::size_t i = 15; i < items.size(); ++i) {
        const auto id = text(items, i, 64);
        if (!id || !isToken(*id, 64, "_.-")) {
            return generalError(kBadRequest, "malformed friend id");
        }
        friends.push_back(*id);
    }
    RankRow own;
    std::vector<RankRow> rows;
    if (!m_store.friendRanks(*game, *lv, from, to, base->userId, *app, friends, own, rows)) {
        return generalError(kStorage, "ranking not available");
    }
    // Converts through toTable, so the result text follows the same rule as in rank, then adds the
    // row's social id.
    auto social = [](const RankRow& row) {
        const RankTable t = toTable(row);
        return SocialNetworkRankTable{t.userName, t.rankResult, t.rankIndex, t.historyCreateTime,
                                      row.socialId};
    };
    std::vector<SocialNetworkRankTable> tables;
    for (const RankRow& row : rows) {
        tables.push_back(social(row));
    }
    SocialNetworkRankTable mine = social(own);
    // When the player's row has no stored social id, the id the client sent at item 9 is reported
    // instead.
    if (mine.socialNetworkUserID.empty()) {
        mine.socialNetworkUserID = *ownId;
    }
    return Parser::eventFromResponse(HSSocialNetworkRankResponse(
        *game, std::to_string(*lv), *x3, std::move(mine), std::move(tables), -1, ""));
}

// Needs fourteen items: the application at 8, the social id at 9 (a token with '_', '.' and '-'),
// a screen name of up to 100 bytes, an email of up to 254, a profile address of up to 1024, and
// item 13, which is checked only.
GCEventPtr ScoreService::socialRegistration(const HSItems& items) {
    const auto base = common(items);
    const auto app = text(items, 8, 32);
    const auto id = text(items, 9, 64);
    const auto screenName = text(items, 10, 100);
    const auto email = text(items, 11, 254);
    const auto profile = text(items, 12, 1024);
    if (items.size() != 14 || !base || !app || !id || !isToken(*id, 64, "_.-") || !screenName ||
        !email || !profile || !text(items, 13, 64)) {
        return generalError(kBadRequest, "malformed social registration");
    }
    // Stored texts are UTF-8 of characters XML allows.
    if (!servercommon::isXmlText(*screenName) || !servercommon::isXmlText(*email) ||
        !servercommon::isXmlText(*profile)) {
        return generalError(kBadRequest, "social profile text is not UTF-8");
    }
    // kRefused covers an account the device does not own as well as any storage failure. It falls
    // through to the unknown-player error after the switch.
    switch (m_store
                .registerSocial(base->userId, base->device, *app, *id, *screenName, *email,
                                *profile)
                .outcome) {
        case SocialClaim::kStored:
            return Parser::eventFromResponse(HSRegisterSocialNetworkResponse(0, -1, ""));
        case SocialClaim::kTaken:
            return generalError(kSocialIdTaken, "social id registered by another player");
        case SocialClaim::kRefused:
            break;
    }
    return generalError(kUnknownPlayer, "social id not stored");
}

}  // namespace scoreserver
