/*
 * Keeps one social-network login session in memory, mirrors it to a one-line file and paces
 * outgoing requests. begin and resume fill the session fields under m_mutex. save writes them as
 * an escaped name=value line that parseSaved reads back, and logout clears both the memory and the
 * file. Delegates are copied out under the lock and called after it is released, so a delegate may
 * call back into the session. send goes through performRequest, which starts up to
 * kMaxBurstRequests per kBurstWindow and queues the rest; a main-queue timer then drains the queue
 * through flushRequestQueue.
 */
#include "net/SNSession.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "net/SNRequest.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ReadBounds.h"
#include "platform/WebDialog.h"

namespace {

// The shared session. The constructor sets it only while it is null, the destructor clears it only
// while it still points at that object, and setSession overwrites it unconditionally.
std::atomic<SNSession*> g_shared{nullptr};

// The fields read back from the session file. Each stays empty when its name is absent; uid and
// expires are also empty when their text does not parse.
struct SavedSession {
    std::optional<std::uint64_t> uid;
    std::optional<std::string> key, secret;
    std::optional<std::int64_t> expires;
    bool expiresUnreadable = false;  // the key is there without a whole number of seconds
};

// Accepts only plain decimal digits, so "+5", " 5" and "-1" are refused rather than being accepted
// or wrapped by strtoull.
std::optional<std::uint64_t> parseU64(const std::string& text) {
    // Twenty digits can still exceed 2^64-1 (for example "99999999999999999999"); strtoull then
    // sets errno to ERANGE, and the check below rejects it.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return std::nullopt;
    }
    return std::uint64_t(value);
}

// An optional "-" and decimal digits only; nothing else, and nothing out of range.
std::optional<std::int64_t> parseI64(const std::string& text) {
    // Skips one leading '-' before the digit check. A lone "-" leaves no digits and is refused
    // because its size equals the offset.
    const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.size() > 20 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return std::nullopt;
    }
    return std::int64_t(value);
}

// What is odd about the saved session's file, for its line, or nothing when it is missing or reads.
// A link to a session file reads as that file (a save then puts a file in the link's place).
std::optional<std::string> oddSavedFile(const std::string& path,
                                        const std::optional<std::string>& text,
                                        const platform::ReadFailure& failure) {
    // A file that reads but is empty is odd. A file that does not read is odd only when
    // describeUnreadable gives a description for it.
    if (text) {
        return text->empty() ? std::optional<std::string>("is empty") : std::nullopt;
    }
    const auto odd =
        platform::describeUnreadable(path, failure.reason);
    return odd ? std::optional<std::string>("cannot be read: it is " + *odd) : std::nullopt;
}

// Later occurrences of a name overwrite earlier ones. Names and values arrive already
// percent-unescaped from snParseQuery.
SavedSession parseSaved(std::string line) {
    SavedSession saved;
    // Strips the "\n" that save appends, and any "\r", so it does not end up in the last value.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    for (const auto& [name, trimmed] : snParseQuery(line)) {
        if (name == "SNUserId") {
            saved.uid = parseU64(trimmed);
        } else if (name == "SNSessionKey") {
            saved.key = trimmed;
        } else if (name == "SNSessionSecret") {
            saved.secret = trimmed;
        } else if (name == "SNSessionExpires") {
            saved.expires = parseI64(trimmed);
            // Distinguishes an SNSessionExpires that is present but bad, such as "12.5" or "soon",
            // from one that is absent. resumable refuses the first and treats the second as never
            // expiring.
            saved.expiresUnreadable = !saved.expires;
        }
    }
    return saved;
}

// The saved session; an odd file there is told once (until it changes) and left as it is.
SavedSession readSaved(std::string& toldOdd) {
    SavedSession saved;
    const std::string path = SNSettings::sessionFilePath();
    platform::ReadFailure failure;
    const auto text = platform::readTextFile(path, platform::bounds::kSocialSession, &failure);
    auto odd = oddSavedFile(path, text, failure);
    if (text) {
        saved = parseSaved(*text);
        // A file that reads but lacks a usable SNUserId, or holds 0, is reported; an unparseable
        // id becomes empty through parseU64.
        if (!odd && (!saved.uid || *saved.uid == 0)) {
            odd = "holds no session";  // e.g. bytes that were never a saved session
        }
    }
    const std::string oddLine = odd ? "[ERROR] [SNSession] the saved session " + path + " " + *odd +
                                          "; logged out, the file is left as it is"
                                    : std::string();
    // Logs only when the message differs from the last one told. toldOdd is reset to empty
    // whenever the file is fine, so the same problem returning later is logged again.
    if (oddLine != toldOdd && !oddLine.empty()) {
        platform::log(oddLine);
    }
    toldOdd = oddLine;
    return saved;
}

// A saved session that names a user and has not expired.
bool resumable(const SavedSession& saved, bool logRefusal) {
    if (!saved.uid || *saved.uid == 0) {
        return false;
    }
    // An expiry that cannot be read counts as passed: the player logs in again.
    if (saved.expiresUnreadable) {
        if (logRefusal) {
            platform::log("[ERROR] [SNSession] saved session expiry unreadable; not resumed");
        }
        return false;
    }
    // No expiry means no end. Otherwise, with expires 1000, a now of 999.5 resumes and a now of
    // 1000 does not.
    return !saved.expires || double(*saved.expires) - SNSettings::now() > 0.0;
}

}  // namespace

SNSession* SNSession::session() { return g_shared.load(); }

// Replaces the shared session without checking the current one, including with null.
void SNSession::setSession(SNSession* session) { g_shared.store(session); }

std::unique_ptr<SNSession> SNSession::sessionForApplication(const std::string& key,
                                                            const std::string& secret,
                                                            SNSessionDelegate* delegate) {
    // A secret with no proxy.
    auto session = std::make_unique<SNSession>(key, secret, std::nullopt);
    if (delegate) {
        session->addDelegate(delegate);
    }
    return session;
}

std::unique_ptr<SNSession> SNSession::sessionForApplicationWithProxy(const std::string& key,
                                                                     const std::string& proxy,
                                                                     SNSessionDelegate* delegate) {
    // A proxy with no secret.
    auto session = std::make_unique<SNSession>(key, std::nullopt, proxy);
    if (delegate) {
        session->addDelegate(delegate);
    }
    return session;
}

SNSession::SNSession(const std::string& key, std::optional<std::string> secret,
                     std::optional<std::string> proxy)
    : m_apiKey(key), m_apiSecret(std::move(secret)), m_getSessionProxy(std::move(proxy)) {
    SNSession* none = nullptr;
    // Becomes the shared session only if none is set yet.
    g_shared.compare_exchange_strong(none, this);
}

SNSession::~SNSession() {
    *m_alive = false;
    if (m_requestTimer) {
        platform::MainQueue::shared().cancelTimer(m_requestTimer);
    }
    SNSession* self = this;
    // Leaves the shared pointer alone if setSession has pointed it elsewhere.
    g_shared.compare_exchange_strong(self, nullptr);
}

std::string SNSession::apiURL() const {
    std::string base = SNSettings::serverBaseUrl();
    return base + "/restserver.php";
}

std::string SNSession::apiSecureURL() const {
    std::string url = apiURL();
    if (url.rfind("http://", 0) == 0) {
        url = "https://" + url.substr(7);
    }
    return url;
}

bool SNSession::isConnected() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_sessionKey.has_value();
}

bool SNSession::begin(std::uint64_t uid, std::optional<std::string> sessionKey,
                      std::optional<std::string> sessionSecret,
                      std::optional<std::int64_t> expires) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The swaps install the new values and leave the previous ones in the parameters, which is
    // what the restore after a failed save uses.
    std::swap(m_uid, uid);
    std::swap(m_sessionKey, sessionKey);
    std::swap(m_sessionSecret, sessionSecret);
    std::swap(m_expirationDate, expires);
    if (save()) {
        return true;
    }
    // Not kept: the session in memory stays as it was.
    m_uid = uid;
    m_sessionKey = std::move(sessionKey);
    m_sessionSecret = std::move(sessionSecret);
    m_expirationDate = expires;
    return false;
}

bool SNSession::hasSavedSession() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const SavedSession saved = readSaved(m_toldOddFile);
    // Unlike resume, a saved session without SNSessionKey does not count here.
    return resumable(saved, false) && saved.key;
}

bool SNSession::resume() {
    std::uint64_t uid = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const SavedSession saved = readSaved(m_toldOddFile);
        // A refused expiry is logged here, while hasSavedSession stays quiet.
        if (!resumable(saved, true)) {
            return false;
        }
        // The key and secret are copied as saved, possibly empty.
        m_uid = *saved.uid;
        m_sessionKey = saved.key;
        m_sessionSecret = saved.secret;
        m_expirationDate = saved.expires;
        uid = m_uid;
    }
    // Delegates run outside the lock on a copy, so one may add or remove delegates or call back
    // into the session.
    for (SNSessionDelegate* delegate : delegatesCopy()) {
        delegate->sessionDidLogin(*this, uid);
    }
    return true;
}

void SNSession::logout() {
    std::uint64_t uid = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Without a session key no delegate is told; any session file still present is removed.
        if (!m_sessionKey) {
            unsave();
            return;
        }
        uid = m_uid;
    }
    for (SNSessionDelegate* delegate : delegatesCopy()) {
        // Delegates still see the user id and session before anything is cleared.
        delegate->sessionWillLogout(*this, uid);
    }
    // Removes the web cookies of the server's host; an unparseable server URL skips this step.
    if (const auto parts = snParseUrl(SNSettings::serverBaseUrl())) {
        platform::webPlatform().deleteCookiesForHost(parts->host);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_uid = 0;
        m_sessionKey.reset();
        m_sessionSecret.reset();
        m_expirationDate.reset();
        // Runs under the lock, while the file is removed, so a concurrent begin or resume cannot
        // interleave with the clearing.
        unsave();
    }
    for (SNSessionDelegate* delegate : delegatesCopy()) {
        delegate->sessionDidLogout(*this);
    }
}

bool SNSession::save() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // One line of name=value pairs, values escaped.
    std::string text;
    // A zero uid writes no SNUserId, so the file starts with "&", which snParseQuery skips;
    // readSaved then reports such a file as holding no session.
    if (m_uid != 0) {
        text += "SNUserId=" + std::to_string(m_uid);
    }
    if (m_sessionKey) {
        text += "&SNSessionKey=" + snPercentEscape(*m_sessionKey);
    }
    if (m_sessionSecret) {
        text += "&SNSessionSecret=" + snPercentEscape(*m_sessionSecret);
    }
    if (m_expirationDate) {
        text += "&SNSessionExpires=" + std::to_string(*m_expirationDate);
    }
    // For uid 42, key "a b" and expiry 1700 this writes
    // "SNUserId=42&SNSessionKey=a%20b&SNSessionExpires=1700\n".
    text += "\n";
    const std::string path = SNSettings::sessionFilePath();
    // An empty path means there is no documents folder and no set path, which counts as a failed
    // save.
    if (path.empty() || !platform::writeFileAtomically(path, text, 0600)) {
        platform::log("[ERROR] [SNSession] cannot save the session");
        return false;
    }
    return true;
}

void SNSession::unsave() {
    const std::string path = SNSettings::sessionFilePath();
    // The result of unlink is ignored, so a missing file is not an error.
    if (!path.empty()) {
        ::unlink(path.c_str());
    }
}

void SNSession::send(const std::shared_ptr<SNRequest>& request) { performRequest(request, true); }

void SNSession::addDelegate(SNSessionDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_delegates.push_back(delegate);
}

void SNSession::removeDelegate(SNSessionDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::erase(m_delegates, delegate);
}

std::vector<SNSessionDelegate*> SNSession::delegatesCopy() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_delegates;
}

std::string SNSession::apiKey() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_apiKey;
}
std::optional<std::string> SNSession::apiSecret() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_apiSecret;
}
std::optional<std::string> SNSession::getSessionProxy() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_getSessionProxy;
}
std::uint64_t SNSession::uid() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_uid;
}
std::optional<std::string> SNSession::sessionKey() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_sessionKey;
}
std::optional<std::string> SNSession::sessionSecret() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_sessionSecret;
}
std::optional<std::int64_t> SNSession::expirationDate() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_expirationDate;
}

bool SNSession::performRequest(const std::shared_ptr<SNRequest>& request, bool enqueue) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const double now = platform::clock().now();
        // t is zero or negative: the number of seconds since the current window opened, negated.
        const double t = m_lastRequestTime - now;
        // With a window opened at 10.0, a request at 11.5 gives t = -1.5 and counts toward the
        // burst, while one at 12.0 gives t = -2.0 and opens a new window.
        const bool inBurst = m_windowOpen && t > -kBurstWindow;
        if (inBurst) {
            ++m_requestBurstCount;
            // The count keeps rising on refused calls, but the window start does not move, so the
            // limit lifts exactly kBurstWindow after the window opened.
            if (m_requestBurstCount > kMaxBurstRequests) {
                if (enqueue) {
                    m_requestQueue.push_back(request);
                    startFlushTimer();
                }
                // With enqueue false, the request is neither queued nor started; the caller keeps
                // it.
                return false;
            }
        } else {
            m_windowOpen = true;
            m_requestBurstCount = 1;
            m_lastRequestTime = now;
        }
    }
    // Called outside the lock, so whatever connect does cannot hold up other session calls.
    request->connect();
    return true;
}

void SNSession::startFlushTimer() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only one timer is pending at a time, and later queued requests share it.
    if (m_requestTimer) {
        return;
    }
    // The delay kBurstWindow + t is the time left in the current window; a window opened 0.5 s ago
    // gives 1.5 s.
    const double t = m_lastRequestTime - platform::clock().now();
    std::weak_ptr<bool> alive = m_alive;
    m_requestTimer = platform::MainQueue::shared().postAfter(kBurstWindow + t, [this, alive] {
        // The lambda holds only a weak reference to m_alive; once the session is destroyed the
        // reference is gone and the callback does nothing.
        if (!alive.lock()) {
            return;
        }
        {
            std::lock_guard<std::recursive_mutex> inner(m_mutex);
            // Cleared before flushing so that a flush stopped again by the throttle can post a
            // fresh timer.
            m_requestTimer = 0;
        }
        flushRequestQueue();
    });
}

void SNSession::flushRequestQueue() {
    for (;;) {
        std::shared_ptr<SNRequest> head;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (m_requestQueue.empty()) {
                return;
            }
            // The head stays queued until it has started, so a throttled head keeps its place.
            head = m_requestQueue.front();
        }
        // Passes enqueue false so a throttled head is not queued a second time.
        if (!performRequest(head, false)) {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            startFlushTimer();
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_requestQueue.pop_front();
    }
}

std::size_t SNSession::queuedRequestCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_requestQueue.size();
}
