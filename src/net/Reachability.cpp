/*
 * Answers whether one configured host, the internet and the local network can be reached, by
 * turning provider flags into statuses, and keeps each gate's verdict per host and port. Statuses
 * read the provider under the recursive m_mutex. gate sets host and port, chains the three
 * statuses and then records the verdict under m_verdictMutex. No path holds m_verdictMutex while
 * it waits for m_mutex. Background checks go into a queue that a worker, started on first use,
 * drains while running each gate with the verdict lock released. The system provider remembers
 * whether the last host it read was direct and answers both network readings from that.
 */
#include "net/Reachability.h"

#include <arpa/inet.h>

#include "kit/GCDebugLog.h"
#include "platform/Clock.h"
#include "platform/NetworkReachability.h"

std::optional<std::uint32_t> SystemReachabilityProvider::flagsForHost(const std::string& host,
                                                                      int port) {
    // The platform call is bounded by kConnectTimeoutMs (2000 ms). A direct host sets
    // m_loopbackHost. A later host read without the bit, or with no flags at all, clears it again,
    // so the flag follows only the most recent host.
    auto flags = platform::reachabilityFlagsForHost(host, port, kConnectTimeoutMs);
    m_loopbackHost = flags && (*flags & platform::kReachabilityIsDirect);
    if (flags) {
        *flags &= ~platform::kReachabilityIsDirect;  // a server counts as reached, not attached
    }
    return flags;
}

std::optional<std::uint32_t> SystemReachabilityProvider::flagsForDefaultRoute() {
    // Reachable alone, without the direct bit, so internetConnectionStatus, which refuses direct
    // flags, reports ReachabilityWiFi after a loopback host.
    if (m_loopbackHost) {
        return platform::kReachabilityReachable;
    }
    return platform::reachabilityFlagsForDefaultRoute();
}

std::optional<std::uint32_t> SystemReachabilityProvider::flagsForLinkLocal() {
    // Reachable plus direct is the combination localWiFiConnectionStatus requires, so it reports
    // ReachabilityWiFi after a loopback host.
    if (m_loopbackHost) {
        return platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    }
    return platform::reachabilityFlagsForLinkLocal();
}

Reachability& Reachability::sharedReachability() {
    // A function-local static is built once on first use, thread-safely, and destroyed at exit,
    // where the destructor stops and joins the worker.
    static Reachability shared;
    return shared;
}

Reachability::Reachability() : m_provider(std::make_shared<SystemReachabilityProvider>()) {}

Reachability::~Reachability() {
    {
        // Queued checks are dropped, and m_stop wakes both the worker and any
        // waitForBackgroundChecks caller. A check already running finishes its gate and callback
        // before the worker sees m_stop, so the join waits for it.
        std::lock_guard<std::mutex> lock(m_verdictMutex);
        m_stop = true;
        m_checks.clear();
    }
    m_checksChanged.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void Reachability::setProvider(std::shared_ptr<ReachabilityProvider> provider) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_provider = provider ? std::move(provider) : std::make_shared<SystemReachabilityProvider>();
    // Taken after m_mutex, the same order gate uses, so neither can hold one lock while waiting
    // for the other.
    std::lock_guard<std::mutex> verdictLock(m_verdictMutex);
    m_verdicts.clear();  // they came from the old provider
}

void Reachability::setHostName(const std::string& hostName) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_hostName = hostName;
}

std::string Reachability::hostName() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_hostName;
}

void Reachability::setAddress(const std::string& address) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_address = address;
}

std::string Reachability::address() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_address;
}

void Reachability::setPort(int port) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_port = port;
}

bool Reachability::isReachableWithoutRequiringConnection(std::uint32_t flags) {
    const bool reachable = flags & platform::kReachabilityReachable;
    const bool noConnectionRequired = !(flags & platform::kReachabilityConnectionRequired);
    const bool wwan = flags & platform::kReachabilityIsWWAN;
    // Example: Reachable|ConnectionRequired gives false, while Reachable|ConnectionRequired|IsWWAN
    // gives true, since the WWAN bit lifts the connection requirement.
    return reachable && (noConnectionRequired || wwan);
}

std::optional<std::uint32_t> Reachability::flagsForKey(const std::string& key) {
    // Callers hold m_mutex. emplace leaves an existing key untouched, so the map keeps the port of
    // the first query for a key, and queryCount counts distinct keys, not calls. The two fixed
    // addresses route to the network readings, so a host set to either of them reads those instead
    // of a host.
    m_reachabilityQueries.emplace(key, m_port);
    if (key == "0.0.0.0") {
        return m_provider->flagsForDefaultRoute();
    }
    if (key == "169.254.0.0") {
        return m_provider->flagsForLinkLocal();
    }
    return m_provider->flagsForHost(key, m_port);
}

ReachabilityStatus Reachability::remoteHostStatus() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string key = m_hostName;
    // A host name wins over the address. The address is used only when it parses as dotted IPv4,
    // so an empty or IPv6 address gives ReachabilityNone.
    if (key.empty()) {
        in_addr parsed{};
        if (m_address.empty() || inet_pton(AF_INET, m_address.c_str(), &parsed) != 1) {
            debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "Reachability", "remoteHostStatus",
                           "No hostName or address specified. Cannot determine reachability.");
            return ReachabilityNone;
        }
        key = m_address;
    }
    const auto flags = flagsForKey(key);
    if (!flags || !isReachableWithoutRequiringConnection(*flags)) {
        return ReachabilityNone;
    }
    // Among usable flags, a transient connection reads as carrier and anything else as Wi-Fi.
    return (*flags & platform::kReachabilityTransientConnection) ? ReachabilityCarrier
                                                                 : ReachabilityWiFi;
}

ReachabilityStatus Reachability::internetConnectionStatus() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto flags = flagsForKey("0.0.0.0");
    // Usable flags that carry the direct bit still give ReachabilityNone here, the opposite of
    // localWiFiConnectionStatus, which requires that bit.
    if (!flags || !isReachableWithoutRequiringConnection(*flags) ||
        (*flags & platform::kReachabilityIsDirect)) {
        return ReachabilityNone;
    }
    return (*flags & platform::kReachabilityTransientConnection) ? ReachabilityCarrier
                                                                 : ReachabilityWiFi;
}

ReachabilityStatus Reachability::localWiFiConnectionStatus() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto flags = flagsForKey("169.254.0.0");
    if (flags && isReachableWithoutRequiringConnection(*flags) &&
        (*flags & platform::kReachabilityIsDirect)) {
        return ReachabilityWiFi;
    }
    return ReachabilityNone;
}

bool Reachability::gate(const std::string& hostName, int port, bool* networkPresent) {
    // A recursive mutex, because each status locks it again. Holding it across all three readings
    // keeps another thread from changing host or port between them. The host and port set here
    // stay in place after the gate.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_hostName = hostName;
    m_port = port;
    // && stops at the first ReachabilityNone, so a refused host costs no further provider reads.
    const bool reachable = remoteHostStatus() != ReachabilityNone &&
                           internetConnectionStatus() != ReachabilityNone &&
                           localWiFiConnectionStatus() != ReachabilityNone;
    if (networkPresent) {
        *networkPresent = reachable || (internetConnectionStatus() != ReachabilityNone &&
                                        localWiFiConnectionStatus() != ReachabilityNone);
    }
    std::lock_guard<std::mutex> verdictLock(m_verdictMutex);
    // Stored while m_mutex is still held and stamped with the platform clock that
    // checkInBackground measures against.
    m_verdicts[verdictKey(hostName, port)] = Verdict{reachable, platform::clock().now()};
    return reachable;
}

// Example: host h and port 443 give h:443.
std::string Reachability::verdictKey(const std::string& hostName, int port) {
    return hostName + ":" + std::to_string(port);
}

std::optional<bool> Reachability::lastVerdict(const std::string& hostName, int port) const {
    // Takes only m_verdictMutex, which gate holds just while storing, so this does not wait out a
    // gate's provider reads.
    std::lock_guard<std::mutex> lock(m_verdictMutex);
    const auto found = m_verdicts.find(verdictKey(hostName, port));
    if (found == m_verdicts.end()) {
        return std::nullopt;
    }
    return found->second.reachable;
}

bool Reachability::checkInBackground(const std::string& hostName, int port,
                                     std::function<void(bool)> done) {
    const std::string key = verdictKey(hostName, port);
    {
        std::lock_guard<std::mutex> lock(m_verdictMutex);
        // Refused when stopping, when the key is already in m_checking, or when the last verdict
        // is younger than kRecheckSeconds. A verdict stamped at 100.0 refuses a call at 103.0 (3 <
        // 5) and queues one at 105.0.
        if (m_stop || m_checking.count(key)) {
            return false;
        }
        const auto found = m_verdicts.find(key);
        if (found != m_verdicts.end() &&
            platform::clock().now() - found->second.checkedAt < kRecheckSeconds) {
            return false;
        }
        m_checking.insert(key);
        m_checks.push_back(Check{hostName, port, std::move(done)});
        // The worker starts with the first accepted check and runs until the destructor stops it.
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { runChecks(); });
        }
    }
    m_checksChanged.notify_all();
    return true;
}

void Reachability::runChecks() {
    std::unique_lock<std::mutex> lock(m_verdictMutex);
    for (;;) {
        m_checksChanged.wait(lock, [this] { return m_stop || !m_checks.empty(); });
        if (m_stop) {
            return;
        }
        Check check = std::move(m_checks.front());
        m_checks.pop_front();
        // Released before gate, which locks m_verdictMutex itself and would deadlock on this
        // non-recursive mutex. This also keeps lastVerdict and checkInBackground from waiting on
        // the reads or the callback.
        lock.unlock();
        const bool reachable = gate(check.hostName, check.port);
        if (check.done) {
            check.done(reachable);
        }
        lock.lock();
        // The key leaves m_checking only after the callback, so a check for the same host
        // requested from inside the callback is refused. The notify wakes waitForBackgroundChecks.
        m_checking.erase(verdictKey(check.hostName, check.port));
        m_checksChanged.notify_all();
    }
}

void Reachability::waitForBackgroundChecks() {
    std::unique_lock<std::mutex> lock(m_verdictMutex);
    // Returns at once when nothing is queued or running, and also when the manager is stopping.
    m_checksChanged.wait(lock, [this] { return m_stop || m_checking.empty(); });
}

std::size_t Reachability::queryCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_reachabilityQueries.size();
}
