#pragma once
// The social-network session: the application's credentials, the logged-in user's session (user
// id, session key and secret, expiry), the objects told of login and logout, and the request
// throttle (at most 3 requests started per 2 s window). The session is saved in a file only the
// player can read (mode 0600). One lock guards the fields: resume may run on the game thread
// while requests read the session on the main thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SNSession;
class SNRequest;

class SNSessionDelegate {
  public:
    virtual ~SNSessionDelegate() = default;
    virtual void sessionDidLogin(SNSession& session, std::uint64_t uid) = 0;
    virtual void sessionWillLogout(SNSession&, std::uint64_t) {}
    virtual void sessionDidLogout(SNSession&) {}
};

class SNSession {
  public:
    static constexpr double kBurstWindow = 2.0;
    static constexpr int kMaxBurstRequests = 3;

    // The shared session: the first one made, until it is destroyed.
    static SNSession* session();
    static void setSession(SNSession* session);
    static std::unique_ptr<SNSession> sessionForApplication(const std::string& key,
                                                            const std::string& secret,
                                                            SNSessionDelegate* delegate);
    static std::unique_ptr<SNSession> sessionForApplicationWithProxy(const std::string& key,
                                                                     const std::string& proxy,
                                                                     SNSessionDelegate* delegate);

    // initWithKey:secret:getSessionProxy:
    SNSession(const std::string& key, std::optional<std::string> secret,
              std::optional<std::string> proxy);
    ~SNSession();
    SNSession(const SNSession&) = delete;
    SNSession& operator=(const SNSession&) = delete;

    // The REST endpoint "/restserver.php" on the service (http, and https).
    std::string apiURL() const;
    std::string apiSecureURL() const;

    bool isConnected() const;
    // Takes the session and saves it; no delegate message (resume announces the login).
    // expires: seconds since 1970; none: no end. False, and the session as it was, when it
    // cannot be saved.
    bool begin(std::uint64_t uid, std::optional<std::string> sessionKey,
               std::optional<std::string> sessionSecret, std::optional<std::int64_t> expires);
    // Restores the saved session; true when restored (delegates hear sessionDidLogin on the
    // calling thread).
    bool resume();
    // A saved session with a key that resume would restore (the file is read, nothing taken).
    bool hasSavedSession() const;
    void logout();
    // Hands a request to the throttle.
    void send(const std::shared_ptr<SNRequest>& request);

    void addDelegate(SNSessionDelegate* delegate);
    void removeDelegate(SNSessionDelegate* delegate);

    std::string apiKey() const;
    std::optional<std::string> apiSecret() const;
    std::optional<std::string> getSessionProxy() const;
    std::uint64_t uid() const;
    std::optional<std::string> sessionKey() const;
    std::optional<std::string> sessionSecret() const;
    std::optional<std::int64_t> expirationDate() const;

    // Internal steps, open for tests.
    bool save();  // false when the session could not be saved (told in the log)
    void unsave();
    bool performRequest(const std::shared_ptr<SNRequest>& request, bool enqueue);
    void flushRequestQueue();
    std::size_t queuedRequestCount() const;

  private:
    std::vector<SNSessionDelegate*> delegatesCopy() const;
    void startFlushTimer();

    mutable std::recursive_mutex m_mutex;
    std::vector<SNSessionDelegate*> m_delegates;  // not owned
    std::string m_apiKey;
    std::optional<std::string> m_apiSecret;
    std::optional<std::string> m_getSessionProxy;
    std::uint64_t m_uid = 0;
    std::optional<std::string> m_sessionKey;
    std::optional<std::string> m_sessionSecret;
    std::optional<std::int64_t> m_expirationDate;
    std::deque<std::shared_ptr<SNRequest>> m_requestQueue;
    bool m_windowOpen = false;
    double m_lastRequestTime = 0.0;  // platform clock
    int m_requestBurstCount = 0;
    std::uint64_t m_requestTimer = 0;
    mutable std::string m_toldOddFile;  // the last line that told of an odd session file
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
