#include "net/Reachability.h"

#include <arpa/inet.h>

#include "kit/GCDebugLog.h"
#include "platform/NetworkReachability.h"

std::optional<std::uint32_t> SystemReachabilityProvider::flagsForHost(const std::string& host,
                                                                      int port) {
    auto flags = platform::reachabilityFlagsForHost(host, port, kConnectTimeoutMs);
    m_loopbackHost = flags && (*flags & platform::kReachabilityReachable) &&
                     (*flags & platform::kReachabilityIsDirect);
    if (flags) {
        *flags &= ~platform::kReachabilityIsDirect;  // a server counts as reached, not attached
    }
    return flags;
}

std::optional<std::uint32_t> SystemReachabilityProvider::flagsForDefaultRoute() {
    if (m_loopbackHost) {
        return platform::kReachabilityReachable;
    }
    return platform::reachabilityFlagsForDefaultRoute();
}

std::optional<std::uint32_t> SystemReachabilityProvider::flagsForLinkLocal() {
    if (m_loopbackHost) {
        return platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    }
    return platform::reachabilityFlagsForLinkLocal();
}

Reachability& Reachability::sharedReachability() {
    static Reachability shared;
    return shared;
}

Reachability::Reachability() : m_provider(std::make_shared<SystemReachabilityProvider>()) {}

void Reachability::setProvider(std::shared_ptr<ReachabilityProvider> provider) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_provider = provider ? std::move(provider) : std::make_shared<SystemReachabilityProvider>();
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
    return reachable && (noConnectionRequired || wwan);
}

std::optional<std::uint32_t> Reachability::flagsForKey(const std::string& key) {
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
    return (*flags & platform::kReachabilityTransientConnection) ? ReachabilityCarrier
                                                                 : ReachabilityWiFi;
}

ReachabilityStatus Reachability::internetConnectionStatus() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto flags = flagsForKey("0.0.0.0");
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

bool Reachability::gate(const std::string& hostName, int port) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_hostName = hostName;
    m_port = port;
    return remoteHostStatus() != ReachabilityNone &&
           internetConnectionStatus() != ReachabilityNone &&
           localWiFiConnectionStatus() != ReachabilityNone;
}

std::size_t Reachability::queryCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_reachabilityQueries.size();
}
