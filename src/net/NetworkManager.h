#pragma once
// Carries request events to one HTTP server and brings the replies back. Callers queue events;
// a worker thread collects the queue, has the main thread post it as one message (encoded and,
// when asked, scrambled), waits for the reply up to retryPeriod (never less than the HTTP
// client's least time limit), tries again maxRetryCount times and then reports what the last
// attempt met. A redirect the delegate refuses, or more than kMaxRedirects in a row, ends the
// message at once as Redirected. The exchange itself runs on the main thread through the
// platform main queue and the HTTP client. A reply is matched to the attempt that asked for it,
// so a late reply of an abandoned attempt is dropped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/NetworkManagerEventHandler.h"
#include "net/NetworkManagerParser.h"
#include "platform/HttpClient.h"

class NetworkManager : public std::enable_shared_from_this<NetworkManager> {
  public:
    static std::shared_ptr<NetworkManager> create();
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    void addRequest(GCEventPtr event);
    // Starts a worker unless one runs.
    void start();
    void stop();
    void addSignal(int signal);
    void addHeaderFieldWithValue(const std::string& name, const std::string& value);
    void addParserWithKey(std::shared_ptr<NetworkManagerParser> parser, std::uint8_t key);
    void removeParserWithKey(std::uint8_t key);
    std::vector<GCEventPtr> flushRequests();
    std::vector<GCEventPtr> flushResponses();
    std::vector<int> flushSignals();
    void setDebugLog(const std::string& text);

    // Settings; set them before the first start.
    void setUrl(const std::string& url);
    std::string url() const;
    void setConnectionMethod(const std::string& method);
    void setDelegate(NetworkManagerEventHandler* delegate) { m_delegate = delegate; }
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void setPollingInterval(double seconds) { m_pollingInterval = seconds; }
    void setRetryPeriod(double seconds) { m_retryPeriod = seconds; }
    double retryPeriod() const { return m_retryPeriod; }
    // How long an attempt waits: retryPeriod, raised to the HTTP client's least time limit.
    double retryWait() const;
    void setMaxRetryCount(int count) { m_maxRetryCount = count; }
    int maxRetryCount() const { return m_maxRetryCount; }
    void setUsingEncryption(bool on) { m_usingEncryption = on; }
    bool usingEncryption() const { return m_usingEncryption; }
    std::shared_ptr<NetworkManagerParser> defaultParser() const;
    // 0 a worker runs, 1 none.
    int state() const;
    // Ends the attempt in flight as if its retry period had run out (tests drive time-outs with
    // it instead of the wall clock). False when no attempt waits.
    bool expireAttempt();
    // Whether the attempt in flight has ended without a usable reply and waits out its retry
    // period.
    bool attemptEndedUnanswered() const;

    static constexpr int kMaxRedirects = 3;
    static constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

  private:
    enum class Outcome { Pending, Handled, RedirectAccepted, RedirectRefused, Expired };
    // How one attempt ended, as the worker acts on it. `failure` is what the message fails with
    // when this attempt is its last (a handled one never is); every end names one.
    struct AttemptEnd {
        enum Kind { Handled, RedirectAccepted, RedirectRefused, Unanswered } kind;
        ExchangeFailure failure;
        std::string redirectUrl;
    };
    // Of the attempt's outcome and the failure its connection met (none: nothing came).
    static AttemptEnd endOf(Outcome outcome, std::optional<ExchangeFailure> met,
                            std::string redirectUrl);

    NetworkManager();
    void run();
    // Posts one message and waits for its outcome, attempt after attempt.
    void exchange(const std::vector<GCEventPtr>& message, std::string url);
    // One attempt: posted, waited for and ended. None when the manager is going.
    std::optional<AttemptEnd> attemptOnce(const std::vector<GCEventPtr>& message,
                                          const std::string& url);
    void reportFailure(const std::vector<GCEventPtr>& message, ExchangeFailure failure);
    // Main thread.
    void sendBinaryMessage(std::uint64_t attempt, const std::vector<GCEventPtr>& message,
                           const std::string& url);
    void connectionFinished(std::uint64_t attempt);
    void handleIncomingData(std::uint64_t attempt, const platform::Bytes& body);
    void finishAttempt(std::uint64_t attempt, Outcome outcome, const std::string& redirectUrl);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<GCEventPtr> m_requestList;
    std::vector<GCEventPtr> m_receivedDataList;
    std::vector<int> m_signalList;
    GCEventPtr m_currentEvent;
    int m_state = 1;
    bool m_destroying = false;
    std::thread m_networkThread;

    // The attempt in flight (0: none), its message, connection and outcome.
    std::uint64_t m_attempt = 0;
    std::uint64_t m_lastAttempt = 0;
    std::vector<GCEventPtr> m_inFlight;
    std::shared_ptr<platform::HttpFetch> m_currentConnection;
    Outcome m_outcome = Outcome::Pending;
    // The attempt in flight ended without a usable reply: what its connection met.
    std::optional<ExchangeFailure> m_unanswered;
    std::string m_redirectUrl;

    std::string m_url;
    std::string m_connectionMethod = "POST";
    std::vector<std::pair<std::string, std::string>> m_extraHeaders;
    std::map<std::uint8_t, std::shared_ptr<NetworkManagerParser>> m_parserDictionary;
    std::shared_ptr<NetworkManagerParser> m_defaultParser;

    std::atomic<NetworkManagerEventHandler*> m_delegate{nullptr};
    std::atomic<int> m_mode{1};
    std::atomic<double> m_pollingInterval{0.5};
    std::atomic<double> m_retryPeriod{10.0};
    std::atomic<int> m_maxRetryCount{3};
    std::atomic<bool> m_usingEncryption{true};
};
