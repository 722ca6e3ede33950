/*
 * Sends high-score requests and turns the network manager's callbacks into receiver calls. A
 * request passes the reachability gate on the shared stored path, is converted by
 * HighScoreRequestParser and is counted in m_awaited before the network manager queues it. Reply
 * events are paired with the request events of their message, parsed by HighScoreResponseParser
 * and dispatched; each finished request settles one count, and the counter is clamped at zero.
 * Failures without any reply are posted to the main queue behind a weak copy of m_alive. A
 * redirect is accepted only when its parsed host matches the stored path's.
 */
#include "net/HighScoreManager.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "kit/GCDebugLog.h"
#include "net/HighScoreSettings.h"
#include "net/NMBinaryParser.h"
#include "net/Reachability.h"
#include "platform/MainQueue.h"

namespace {

// Process-wide: every HighScoreManager gates on this one address, so the last setUrl with a value
// wins for all of them.
std::mutex g_storedPathMutex;
std::string g_storedPath;

struct UrlParts {
    std::string scheme;
    std::string host;
    int port = 0;
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// http(s)://host[:port][/...]; nothing for anything else or a URL without a host.
std::optional<UrlParts> parseUrl(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = lower(url.substr(0, schemeEnd));
    if (parts.scheme != "http" && parts.scheme != "https") {
        return std::nullopt;
    }
    const std::size_t hostStart = schemeEnd + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) {
        hostEnd = url.size();
    }
    std::string authority = url.substr(hostStart, hostEnd - hostStart);
    if (authority.find('@') != std::string::npos) {
        return std::nullopt;  // no credentials in addresses
    }
    parts.port = parts.scheme == "https" ? 443 : 80;
    std::string host = authority;
    // Bracketed IPv6 literal: "[::1]:8080" gives host "::1" and leaves ":8080". Anything after the
    // bracket other than a port is refused.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        host = authority.substr(1, close - 1);
        authority = authority.substr(close + 1);
        if (!authority.empty() && authority[0] != ':') {
            return std::nullopt;
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        authority = colon == std::string::npos ? "" : authority.substr(colon);
    }
    if (!authority.empty()) {
        const std::string digits = authority.substr(1);
        // Allowing at most five digits keeps stoi from overflowing, and the range check then
        // refuses values like 0 or 99999. A bare trailing colon is refused as well.
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), ::isdigit)) {
            return std::nullopt;
        }
        parts.port = std::stoi(digits);
        if (parts.port < 1 || parts.port > 65535) {
            return std::nullopt;
        }
    }
    if (host.empty()) {
        return std::nullopt;
    }
    parts.host = lower(host);
    return parts;
}

void setStoredPath(const std::string& url) {
    std::lock_guard<std::mutex> lock(g_storedPathMutex);
    g_storedPath = url;
}

// For example, "HS_RANK_REQUEST" gives "HS_RANK_RESPONSE". A name that does not end in "_REQUEST",
// or is "_REQUEST" alone, gives "".
std::string expectedReplyName(const std::string& requestName) {
    const std::string suffix = "_REQUEST";
    if (requestName.size() > suffix.size() &&
        requestName.compare(requestName.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return requestName.substr(0, requestName.size() - suffix.size()) + "_RESPONSE";
    }
    return "";
}

bool isLevelIndex(const std::string& text) {
    return text.size() == 1 && text[0] >= '0' && text[0] <= '4';
}

}  // namespace

HighScoreManager::HighScoreManager(HSNetworkEventReceiver* receiver, bool encryption,
                                   bool development)
    : m_receiver(receiver), m_manager(NetworkManager::create()) {
    setUrl(development ? HighScoreSettings::developmentUrl() : HighScoreSettings::productionUrl());
    m_manager->setMaxRetryCount(1);
    m_manager->setUsingEncryption(encryption);
    m_manager->setMode(0);
    m_manager->addParserWithKey(std::make_shared<NMBinaryParser>(), 0);
    m_manager->setConnectionMethod("POST");
    m_manager->setDelegate(this);
}

HighScoreManager::~HighScoreManager() {
    // Cleared before the reset, which joins the worker, so while the worker is joined the network
    // manager holds no handler pointing at this object.
    m_manager->setDelegate(nullptr);
    m_manager.reset();  // joins a running worker
}

std::string HighScoreManager::storedPath() {
    std::lock_guard<std::mutex> lock(g_storedPathMutex);
    return g_storedPath;
}

void HighScoreManager::setUrl(const std::optional<std::string>& url) {
    if (url) {
        setStoredPath(*url);
        m_manager->setUrl(*url);
    } else {
        // The stored path keeps its old value here, so the gate still tests the previous host.
        m_manager->setUrl(HighScoreSettings::productionUrl());
    }
}

bool HighScoreManager::checkReachibility() {
    // An unparsable stored path fails the gate without asking Reachability and leaves network
    // false, so refusedWithNetworkPresent then reads false.
    const std::optional<UrlParts> parts = parseUrl(storedPath());
    bool network = false;
    const bool reachable =
        parts && Reachability::sharedReachability().gate(parts->host, parts->port, &network);
    // Written before the receiver callback so that the callback can read
    // refusedWithNetworkPresent; each refusal makes one callback.
    m_refusedWithNetwork = !reachable && network;
    if (!reachable && m_receiver) {
        m_receiver->highScoreManagerNetworkNotAvailable(*this);
    }
    return reachable;
}

GCEventPtr HighScoreManager::eventFromRequest(const HSBaseRequest& request) const {
    // The name chooses the branch and the dynamic_cast confirms the type. An unknown name, or a
    // request whose type does not match its name, gives nullptr and is not sent.
    const std::string& name = request.requestName;
    if (name == "HS_REGISTRATION_REQUEST") {
        if (auto* r = dynamic_cast<const HSRegistrationRequest*>(&request)) {
            return m_requestParser.getEventFromRegistrationRequest(*r);
        }
    } else if (name == "HS_RANK_REQUEST") {
        if (auto* r = dynamic_cast<const HSRankRequest*>(&request)) {
            return m_requestParser.getEventFromRankRequest(*r);
        }
    } else if (name == "HS_SCORE_HISTORY_REQUEST") {
        if (auto* r = dynamic_cast<const HSScoreHistoryRequest*>(&request)) {
            return m_requestParser.getEventFromScoreHistoryRequest(*r);
        }
    } else if (name == "HS_SOCIALNETWORK_RANK_REQUEST") {
        if (auto* r = dynamic_cast<const HSSocialNetworkRankRequest*>(&request)) {
            return m_requestParser.getEventFromSocialNetworkRankRequest(*r);
        }
    } else if (name == "HS_SOCIALNETWORK_REGISTRATION_REQUEST") {
        if (auto* r = dynamic_cast<const HSRegisterSocialNetworkRequest*>(&request)) {
            return m_requestParser.getEventFromRegisterSocialNetworkRequest(*r);
        }
    }
    return nullptr;
}

bool HighScoreManager::sendRequest(const HSBaseRequest& request) {
    if (!checkReachibility()) {
        return false;
    }
    GCEventPtr event = eventFromRequest(request);
    if (!event) {
        return false;
    }
    // Counted before the network manager receives the event, so awaitingReply is already true by
    // the time a reply could come back.
    ++m_awaited;
    m_manager->addRequest(std::move(event));
    m_manager->start();
    return true;
}

bool HighScoreManager::sendRequests(const std::vector<const HSBaseRequest*>& requests) {
    for (const HSBaseRequest* request : requests) {
        // Null entries and requests that do not convert are skipped without notice. start runs
        // even when nothing was queued, and true is returned regardless.
        if (GCEventPtr event = request ? eventFromRequest(*request) : nullptr) {
            ++m_awaited;
            m_manager->addRequest(std::move(event));
        }
    }
    m_manager->start();
    return true;
}

void HighScoreManager::stopConnection() {
    if (m_manager->state() != 1) {
        m_manager->stop();
    }
}

void HighScoreManager::reportTimeOuts(std::size_t count, bool replyCame) {
    // Set before the callbacks so that each can read replyHeldNoResponse; a count of zero leaves
    // the flag as it was.
    if (count > 0) {
        m_replyHeldNoResponse = replyCame;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (m_receiver) {
            m_receiver->highScoreManagerConnectionTimeOut(*this);
        }
    }
    settle(count);
}

void HighScoreManager::settle(std::size_t count) {
    // compare_exchange_weak reloads awaited on failure, so the loop retries with the current
    // value. The result is clamped at zero: awaited 1 and count 3 give 0.
    int awaited = m_awaited.load();
    while (!m_awaited.compare_exchange_weak(awaited, std::max(0, awaited - int(count)))) {
    }
}

void HighScoreManager::didReceiveData(const std::vector<GCEventPtr>& events,
                                      const std::vector<GCEventPtr>& requests) {
    // Each event claims the first open request whose reply name matches, or, for a general error,
    // the first open request of any kind. Example: requests HS_RANK_REQUEST and
    // HS_REGISTRATION_REQUEST with events HS_REGISTRATION_RESPONSE then GENERAL_ERROR_RESPONSE
    // pair the first event with the second request and the error with the first, leaving no
    // request open.
    std::vector<bool> answered(requests.size(), false);
    for (const GCEventPtr& event : events) {
        std::size_t match = requests.size();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (!answered[i] && (event->name() == expectedReplyName(requests[i]->name()) ||
                                 event->name() == "GENERAL_ERROR_RESPONSE")) {
                match = i;
                break;
            }
        }
        if (match == requests.size()) {
            debuglog("High-score reply event without a request: " + event->name());
            continue;
        }
        m_answeredRequest = requests[match]->name();
        const bool handled = handleReceivedEvent(*event);
        m_answeredRequest.clear();
        // An unhandled event leaves its request open, so a later event of the same message can
        // still claim it; otherwise the request ends in a time-out.
        if (handled) {
            answered[match] = true;
            settle(1);
        }
    }
    const std::size_t open =
        static_cast<std::size_t>(std::count(answered.begin(), answered.end(), false));
    // A message with neither requests nor events still reports one time-out, while events with no
    // requests report none.
    reportTimeOuts(requests.empty() && events.empty() ? 1 : open, true);
}

bool HighScoreManager::handleReceivedEvent(const GCEvent& event) {
    // Without a receiver every event counts as handled, so its request is settled without a
    // callback.
    if (!m_receiver) {
        return true;
    }
    const std::string& name = event.name();
    if (name == "HS_REGISTRATION_RESPONSE") {
        if (auto r = m_responseParser.createHSRegistrationResponseFromGCEvent(event)) {
            m_receiver->highScoreManagerReceiveRregisrationResponse(*this, *r);
            return true;
        }
    } else if (name == "HS_RANK_RESPONSE") {
        if (auto r = m_responseParser.createHSRankResponseFromGCEvent(event)) {
            // The rank callback is made only for levels 0 to 4. Any other level reaches the
            // receiver as general error -1, and the request still counts as answered.
            if (!isLevelIndex(r->x_type_2)) {
                debuglog("Rank reply for level \"" + r->x_type_2 + "\" refused");
                m_receiver->highScoreManagerReceiveGeneralErrorResponse(
                    *this, HSGeneralErrorResponse(-1, "level out of range"));
                return true;
            }
            m_receiver->highScoreManagerReceiveRankResponse(*this, *r);
            return true;
        }
    } else if (name == "HS_SCORE_HISTORY_RESPONSE") {
        if (auto r = m_responseParser.createHSScoreHistoryResponseFromGCEvent(event)) {
            m_receiver->highScoreManagerReceiveScoreHistoryResponse(*this, *r);
            return true;
        }
    } else if (name == "HS_SOCIALNETWORK_RANK_RESPONSE") {
        if (auto r = m_responseParser.createHSSocialNetworkRankResponseFromGCEvent(event)) {
            m_receiver->highScoreManagerReceiveSocialNetworkRankResponse(*this, *r);
            return true;
        }
    } else if (name == "HS_SOCIALNETWORK_REGISTRATION_RESPONSE") {
        if (auto r = m_responseParser.createHSRegisterSocialNetworkResponseFromGCEvent(event)) {
            m_receiver->highScoreManagerReceiveRegisterSocialNetworkResponse(*this, *r);
            return true;
        }
    } else if (name == "GENERAL_ERROR_RESPONSE") {
        if (auto r = m_responseParser.createHSGeneralErrorResponseFromGCEvent(event)) {
            m_receiver->highScoreManagerReceiveGeneralErrorResponse(*this, *r);
            return true;
        }
    } else {
        return false;  // unknown: dropped without a word
    }
    debuglog("Malformed high-score reply refused: " + name);
    return false;
}

void HighScoreManager::reportFailures(std::size_t count, ExchangeFailure failure) {
    // The loop stops at once when there is no receiver, but all count requests are still settled.
    for (std::size_t i = 0; i < count && m_receiver; ++i) {
        switch (failure) {
            case ExchangeFailure::NoAnswer:
                m_replyHeldNoResponse = false;
                m_receiver->highScoreManagerConnectionTimeOut(*this);
                break;
            case ExchangeFailure::CannotConnect:
                m_refusedWithNetwork = true;  // the gate had found the network
                m_receiver->highScoreManagerNetworkNotAvailable(*this);
                break;
            case ExchangeFailure::ServerFailed:
            case ExchangeFailure::Redirected:
                m_receiver->highScoreManagerServerFailed(*this);
                break;
        }
    }
    settle(count);
}

void HighScoreManager::timeOutWithoutResponse(const std::vector<GCEventPtr>& requests,
                                              ExchangeFailure failure) {
    debuglog("timeOutWithoutResponse");
    const std::size_t count = std::max<std::size_t>(requests.size(), 1);
    // The weak copy expires when the manager is destroyed, so a failure posted before that and run
    // after it is dropped instead of touching this.
    std::weak_ptr<int> alive = m_alive;
    platform::MainQueue::shared().post([this, alive, count, failure] {
        if (alive.lock()) {
            reportFailures(count, failure);
        }
    });
}

void HighScoreManager::handleUnsupportedDataType(const platform::Bytes& reply,
                                                 const std::vector<GCEventPtr>& requests) {
    debuglog("handleUnsupportedDataType");
    NMBinaryParser parser;
    std::vector<GCEventPtr> events;
    // Replies above kMaxMessageBytes are not parsed. They reach didReceiveData with no events, as
    // replies the parser rejects do, so every request of the message times out with
    // replyHeldNoResponse true.
    if (reply.size() <= NMBinaryParser::kMaxMessageBytes) {
        if (GCEventPtr event = parser.nsdataToEvent(reply)) {
            events.push_back(std::move(event));
        }
    }
    didReceiveData(events, requests);
}

void HighScoreManager::didReceiveResponse() {
    debuglog("didReceiveResponse");
}

void HighScoreManager::debugLogChanged(const std::string& text) {
    debuglog(text);
}

bool HighScoreManager::redirectResponseOfUrlWithRequest(const std::string& url,
                                                        const std::vector<GCEventPtr>&) {
    const std::optional<UrlParts> target = parseUrl(url);
    const std::optional<UrlParts> current = parseUrl(storedPath());
    if (!target || !current || target->host != current->host) {
        debuglog("Redirect to another host refused: " + url);
        return false;
    }
    return true;
}
