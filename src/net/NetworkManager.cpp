/*
 * Runs the high-score exchange: a worker thread drains queued request events, and each attempt
 * posts the HTTP send to the main queue, then waits on m_wake until a reply, redirect or expiry
 * settles m_outcome or the retry period elapses. Every attempt gets a fresh id stored in
 * m_attempt; callbacks carrying another id are dropped, so late replies from abandoned connections
 * do nothing. Replies are decrypted if enabled, dispatched to a parser by their first byte, and
 * handed to the delegate at once in mode 0 or queued for the worker to deliver. m_mutex guards the
 * shared lists, state and attempt fields.
 */
#include "net/NetworkManager.h"

#include <algorithm>
#include <chrono>

#include "kit/GCDebugLog.h"
#include "net/GCEncryptor.h"
#include "net/NMBinaryParser.h"
#include "platform/MainQueue.h"

namespace {

// Zero or negative intervals become zero, so wait_for returns at once.
std::chrono::duration<double> seconds(double s) {
    return std::chrono::duration<double>(s > 0 ? s : 0);
}

// What a connection that brought no whole 200 reply tells of the server.
ExchangeFailure failureOf(const platform::HttpResponse& response) {
    if (response.received) {
        return ExchangeFailure::ServerFailed;  // an error status, or a 3xx without an address
    }
    switch (response.failure) {
        case platform::HttpFailure::TimedOut:
            return ExchangeFailure::NoAnswer;
        case platform::HttpFailure::CannotConnect:
            return ExchangeFailure::CannotConnect;
        case platform::HttpFailure::None:   // a 200 cut short without a transfer error
        case platform::HttpFailure::Other:  // closed, reset, too large, unreadable
            return ExchangeFailure::ServerFailed;
    }
    // Reached only by a value outside the listed enumerators.
    return ExchangeFailure::ServerFailed;
}

}  // namespace

// Returned as a shared_ptr because attempts capture weak_from_this, which is empty for an object
// not owned by a shared_ptr.
std::shared_ptr<NetworkManager> NetworkManager::create() {
    return std::shared_ptr<NetworkManager>(new NetworkManager());
}

// Codec byte 0 maps to the default binary parser, so replies beginning with 0 are decoded by it
// unless removeParserWithKey(0) is called.
NetworkManager::NetworkManager() : m_defaultParser(std::make_shared<NMBinaryParser>()) {
    m_parserDictionary[0] = m_defaultParser;
}

// The worker is moved out under the lock and joined outside it, since run and attemptOnce take
// m_mutex and check m_destroying to leave their waits; joining while holding the lock would
// deadlock.
NetworkManager::~NetworkManager() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_destroying = true;
        m_currentConnection.reset();
        worker = std::move(m_networkThread);
    }
    m_wake.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
}

void NetworkManager::addRequest(GCEventPtr event) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_currentEvent = event;
        m_requestList.push_back(std::move(event));
    }
    m_wake.notify_all();
}

void NetworkManager::start() {
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // State is 0 while a worker runs, so a second start is ignored. A prior worker has set
        // state 1 and broken out of its loop, so joining it below only waits for it to return.
        if (m_state == 0 || m_destroying) {
            return;
        }
        m_state = 0;
        previous = std::move(m_networkThread);
        m_networkThread = std::thread([this] { run(); });
    }
    if (previous.joinable()) {
        previous.join();  // it has already left its loop
    }
}

void NetworkManager::stop() {
    // Signal 0 is the one run treats as stop; it is acted on at the top of the worker's next loop,
    // after any exchange in progress, retries included, has finished.
    addSignal(0);
}

void NetworkManager::addSignal(int signal) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalList.push_back(signal);
    }
    m_wake.notify_all();
}

void NetworkManager::addHeaderFieldWithValue(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extraHeaders.emplace_back(name, value);
}

void NetworkManager::addParserWithKey(std::shared_ptr<NetworkManagerParser> parser,
                                      std::uint8_t key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parserDictionary[key] = std::move(parser);
}

void NetworkManager::removeParserWithKey(std::uint8_t key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parserDictionary.erase(key);
}

std::vector<GCEventPtr> NetworkManager::flushRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping the list out under the lock hands each event to exactly one caller.
    return std::exchange(m_requestList, {});
}

std::vector<GCEventPtr> NetworkManager::flushResponses() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_receivedDataList, {});
}

std::vector<int> NetworkManager::flushSignals() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_signalList, {});
}

void NetworkManager::setDebugLog(const std::string& text) {
    if (NetworkManagerEventHandler* delegate = m_delegate.load()) {
        delegate->debugLogChanged("Debug: " + text);
    }
}

void NetworkManager::setUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_url = url;
}

std::string NetworkManager::url() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_url;
}

void NetworkManager::setConnectionMethod(const std::string& method) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionMethod = method;
}

std::shared_ptr<NetworkManagerParser> NetworkManager::defaultParser() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_defaultParser;
}

double NetworkManager::retryWait() const {
    // The wait never drops below the platform's least HTTP timeout; e.g. a 0.5 s period with a
    // 2000 ms floor waits 2 s.
    return std::max(m_retryPeriod.load(), double(platform::httpLeastTimeoutMs()) / 1000.0);
}

int NetworkManager::state() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void NetworkManager::run() {
    for (;;) {
        bool stopping = false;
        // All pending signals are drained; any 0 among them stops the worker and the rest are
        // discarded.
        for (int signal : flushSignals()) {
            stopping = stopping || signal == 0;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (stopping || m_destroying) {
                m_state = 1;
                break;
            }
        }
        // In a nonzero mode, replies queued by handleIncomingData are delivered here on the
        // worker, with an empty request list.
        if (m_mode != 0) {
            std::vector<GCEventPtr> received = flushResponses();
            if (!received.empty()) {
                if (NetworkManagerEventHandler* delegate = m_delegate.load()) {
                    delegate->didReceiveData(received, {});
                }
            }
        }
        std::vector<GCEventPtr> message = flushRequests();
        // A nonzero mode exchanges even with no requests, sending a poll with an empty body.
        if (!message.empty() || m_mode != 0) {
            exchange(message, url());
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // The end decision and the state change share the queue's lock, so a request queued
        // meanwhile either is seen here or finds state 1 and starts a new worker.
        if (m_mode == 0 && m_requestList.empty()) {
            m_state = 1;
            break;
        }
        // Waits up to the polling interval; in a nonzero mode new requests do not cut the wait
        // short, so they go out on the next poll.
        m_wake.wait_for(lock, seconds(m_pollingInterval), [this] {
            return m_destroying || !m_signalList.empty() || (m_mode == 0 && !m_requestList.empty());
        });
    }
    setDebugLog("Network Thread Exited ");
}

// Turns the settled outcome into what exchange acts on: a redirect carries its address, and an
// unanswered attempt keeps the failure its connection reported, if any.
NetworkManager::AttemptEnd NetworkManager::endOf(Outcome outcome,
                                                 std::optional<ExchangeFailure> met,
                                                 std::string redirectUrl) {
    switch (outcome) {
        case Outcome::Handled:
            return {AttemptEnd::Handled, ExchangeFailure::NoAnswer, {}};
        case Outcome::RedirectAccepted:
            return {AttemptEnd::RedirectAccepted, ExchangeFailure::Redirected,
                    std::move(redirectUrl)};
        case Outcome::RedirectRefused:
            return {AttemptEnd::RedirectRefused, ExchangeFailure::Redirected,
                    std::move(redirectUrl)};
        case Outcome::Pending:  // the retry period ran out
        case Outcome::Expired:
            // A connection that ended badly says how; else nothing came in time.
            return {AttemptEnd::Unanswered, met.value_or(ExchangeFailure::NoAnswer), {}};
    }
    return {AttemptEnd::Unanswered, ExchangeFailure::ServerFailed, {}};  // not reached
}

std::optional<NetworkManager::AttemptEnd> NetworkManager::attemptOnce(
    const std::vector<GCEventPtr>& message, const std::string& url) {
    std::uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_destroying) {
            return std::nullopt;
        }
        // Ids start at 1 and only grow, so 0 in m_attempt means no attempt is open.
        id = ++m_lastAttempt;
        m_attempt = id;
        m_inFlight = message;
        m_outcome = Outcome::Pending;
        m_unanswered.reset();
        m_redirectUrl.clear();
    }
    std::weak_ptr<NetworkManager> weak = weak_from_this();
    // The send runs on the main queue; the weak pointer lets a destroyed manager skip it.
    platform::MainQueue::shared().post([weak, id, message, url] {
        if (auto self = weak.lock()) {
            self->sendBinaryMessage(id, message, url);
        }
    });

    std::optional<AttemptEnd> end;
    std::shared_ptr<platform::HttpFetch> abandoned;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Wakes early when a callback settles the outcome or destruction begins; otherwise the
        // attempt ends as Pending after retryWait.
        m_wake.wait_for(lock, seconds(retryWait()),
                        [this] { return m_destroying || m_outcome != Outcome::Pending; });
        // During destruction nothing is returned, so exchange stops without reporting a failure.
        if (!m_destroying) {
            end = endOf(m_outcome, m_unanswered, m_redirectUrl);
        }
        m_attempt = 0;  // a reply arriving from now on is stale
        m_inFlight.clear();
        // The connection is moved out and released after unlocking, so its cancellation does not
        // run while m_mutex is held.
        abandoned = std::move(m_currentConnection);
    }
    abandoned.reset();  // cancels a transfer still running
    return end;
}

void NetworkManager::exchange(const std::vector<GCEventPtr>& message, std::string url) {
    int redirects = 0;
    int attempt = 0;
    for (;;) {
        const std::optional<AttemptEnd> end = attemptOnce(message, url);
        if (!end) {
            return;
        }
        switch (end->kind) {
            case AttemptEnd::Handled:
                return;
            case AttemptEnd::RedirectAccepted:
                // Up to kMaxRedirects accepted redirects are followed; one more is reported as a
                // failure of the Redirected kind.
                if (redirects < kMaxRedirects) {
                    ++redirects;
                    url = end->redirectUrl;
                    continue;  // the redirect does not use up an attempt
                }
                setDebugLog("Redirect refused after " + std::to_string(redirects) +
                            " redirects: " + end->redirectUrl);
                return reportFailure(message, end->failure);
            case AttemptEnd::RedirectRefused:
                setDebugLog("Redirect refused: " + end->redirectUrl);
                return reportFailure(message, end->failure);
            case AttemptEnd::Unanswered:
                // With m_maxRetryCount 2, attempts with counter 0 and 1 retry and the third
                // unanswered attempt is reported, so three attempts are made in all.
                if (attempt++ >= m_maxRetryCount) {
                    return reportFailure(message, end->failure);
                }
                setDebugLog("Retry to connect server with url: " + url);
                continue;
        }
    }
}

void NetworkManager::reportFailure(const std::vector<GCEventPtr>& message,
                                   ExchangeFailure failure) {
    if (NetworkManagerEventHandler* delegate = m_delegate.load()) {
        delegate->timeOutWithoutResponse(message, failure);
    }
}

void NetworkManager::sendBinaryMessage(std::uint64_t attempt,
                                       const std::vector<GCEventPtr>& message,
                                       const std::string& url) {
    platform::HttpRequest request;
    std::shared_ptr<NetworkManagerParser> parser;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A different id means the worker has already given up on this attempt, so nothing is
        // sent.
        if (m_attempt != attempt) {
            return;
        }
        request.method = m_connectionMethod;
        parser = m_defaultParser;
        request.headers = {{"User-Agent", "Profile/MIDP-2.0 Configuration/CLDC-1.0"},
                           {"Content-Language", "en-US"},
                           {"Cache-Control", "no-cache"},
                           {"Content-Type", "application/x-www-form-urlencoded"}};
        // Extra headers are appended after the fixed ones; a repeated name is listed twice rather
        // than replaced.
        request.headers.insert(request.headers.end(), m_extraHeaders.begin(), m_extraHeaders.end());
    }
    request.url = url;
    // The transport does not follow redirects so that connectionFinished can let the delegate
    // accept or refuse each one.
    request.followRedirects = false;
    if (!message.empty()) {
        std::optional<platform::Bytes> body = parser->encodeFrom(message);
        // An encoder that returns nothing leaves the body empty, and the request is still sent.
        if (body) {
            request.body = m_usingEncryption ? GCEncryptor::encrypt(*body) : std::move(*body);
        }
    } else {
        setDebugLog("Dummy conenction setup! ");
    }
    platform::HttpLimits limits;
    limits.connectTimeoutMs = 10000;
    limits.timeoutMs = 30000;
    limits.maxBytes = kMaxReplyBytes;
    std::weak_ptr<NetworkManager> weak = weak_from_this();
    // The completion callback re-posts to the main queue with the attempt id, so
    // connectionFinished runs there and can detect a stale attempt.
    auto fetch = platform::HttpFetch::start(std::move(request), limits, [weak, attempt] {
        platform::MainQueue::shared().post([weak, attempt] {
            if (auto self = weak.lock()) {
                self->connectionFinished(attempt);
            }
        });
    });
    // The fetch is stored only while its attempt is still open; otherwise it is released when this
    // function returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_attempt == attempt) {
        m_currentConnection = std::move(fetch);
    }
}

void NetworkManager::connectionFinished(std::uint64_t attempt) {
    std::shared_ptr<platform::HttpFetch> connection;
    std::vector<GCEventPtr> requests;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A completion with no stored connection, e.g. after the attempt was already settled, is
        // ignored.
        if (m_attempt != attempt || !m_currentConnection) {
            return;
        }
        connection = m_currentConnection;
        requests = m_inFlight;
    }
    platform::HttpResponse response = connection->take();
    // A 3xx counts as a redirect only with a target address; without one it falls through to the
    // failure path.
    if (response.status >= 300 && response.status <= 399 && !response.redirectUrl.empty()) {
        NetworkManagerEventHandler* delegate = m_delegate.load();
        const bool accepted =
            delegate && delegate->redirectResponseOfUrlWithRequest(response.redirectUrl, requests);
        finishAttempt(attempt, accepted ? Outcome::RedirectAccepted : Outcome::RedirectRefused,
                      response.redirectUrl);
        return;
    }
    if (response.status != 200 || !response.received) {
        // Nothing usable: the worker waits out the attempt and tries again.
        debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "NetworkManager", "handleIncomingData",
                       "Concated Data is null");
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attempt == attempt) {
            m_currentConnection.reset();
            // m_unanswered records why; the outcome stays Pending, so the worker waits out the
            // rest of retryWait and endOf then reports this failure.
            m_unanswered = failureOf(response);
        }
        return;
    }
    handleIncomingData(attempt, response.body);
}

// Lets a caller end the open attempt early as Expired; returns false when no attempt is open or it
// is already settled.
bool NetworkManager::expireAttempt() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attempt == 0 || m_outcome != Outcome::Pending) {
            return false;
        }
        m_outcome = Outcome::Expired;
    }
    m_wake.notify_all();
    return true;
}

// True when the current attempt's connection failed but the worker has not yet stopped waiting.
bool NetworkManager::attemptEndedUnanswered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_attempt != 0 && m_outcome == Outcome::Pending && m_unanswered.has_value();
}

void NetworkManager::finishAttempt(std::uint64_t attempt, Outcome outcome,
                                   const std::string& redirectUrl) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attempt != attempt || m_outcome != Outcome::Pending) {
            return;
        }
        m_outcome = outcome;
        m_redirectUrl = redirectUrl;
        m_currentConnection.reset();
    }
    m_wake.notify_all();
}

void NetworkManager::handleIncomingData(std::uint64_t attempt, const platform::Bytes& body) {
    std::vector<GCEventPtr> requests;
    std::shared_ptr<NetworkManagerParser> parser;
    // Decryption runs before the lock, so a stale reply is decrypted and then discarded.
    const platform::Bytes reply = m_usingEncryption ? GCEncryptor::decrypt(body) : body;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attempt != attempt || m_outcome != Outcome::Pending) {
            return;
        }
        // Claimed: the worker stops waiting, and no other reply is taken for this attempt.
        m_outcome = Outcome::Handled;
        m_currentConnection.reset();
        requests = m_inFlight;
        if (!reply.empty()) {
            // The reply's first byte names its codec, e.g. 0 for the binary parser.
            auto found = m_parserDictionary.find(reply[0]);
            if (found != m_parserDictionary.end()) {
                parser = found->second;
            }
        }
    }
    m_wake.notify_all();
    NetworkManagerEventHandler* delegate = m_delegate.load();
    // An empty reply skips parsing and delivers an empty event list; a reply whose codec byte has
    // no parser goes to handleUnsupportedDataType instead.
    if (!reply.empty() && !parser) {
        if (delegate) {
            delegate->handleUnsupportedDataType(reply, requests);
        }
        return;
    }
    std::vector<GCEventPtr> events;
    if (parser) {
        // A malformed reply still counts as handled and delivers an empty list, so it is not
        // retried.
        std::optional<std::vector<GCEventPtr>> decoded = parser->decodeFrom(reply);
        if (decoded) {
            events = std::move(*decoded);
        } else {
            setDebugLog("Malformed reply of " + std::to_string(reply.size()) + " bytes refused");
        }
    }
    // In mode 0 the delegate gets the events together with the requests they answer; otherwise
    // they wait in m_receivedDataList for the worker's next loop.
    if (m_mode == 0) {
        if (delegate) {
            delegate->didReceiveData(events, requests);
        }
    } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_receivedDataList.insert(m_receivedDataList.end(), events.begin(), events.end());
    }
}
