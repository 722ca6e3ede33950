#pragma once
// Whether the server host, the internet and the local network can be reached without first
// bringing up a connection. Statuses are read synchronously each time; change notices exist
// in name only (off). One lock covers a gate's host setting and its three readings.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "net/ReachabilityProvider.h"

enum ReachabilityStatus { ReachabilityNone = 0, ReachabilityCarrier = 1, ReachabilityWiFi = 2 };

class Reachability {
  public:
    static Reachability& sharedReachability();
    Reachability();

    // nullptr restores the system provider.
    void setProvider(std::shared_ptr<ReachabilityProvider> provider);

    void setHostName(const std::string& hostName);
    std::string hostName() const;
    void setAddress(const std::string& address);
    std::string address() const;
    // The TCP port the host test connects to (80 unless set).
    void setPort(int port);

    bool networkStatusNotificationsEnabled() const { return false; }

    // No host name nor address: ReachabilityNone (logged), not a stop of the program.
    ReachabilityStatus remoteHostStatus();
    ReachabilityStatus internetConnectionStatus();
    ReachabilityStatus localWiFiConnectionStatus();

    static bool isReachableWithoutRequiringConnection(std::uint32_t flags);

    // The gate of both clients: host and port set, then the three statuses in order, stopping
    // at the first 0; true when all are non-zero.
    bool gate(const std::string& hostName, int port);

    // How many distinct keys have been queried (a second gate for a host reuses its query).
    std::size_t queryCount() const;

  private:
    std::optional<std::uint32_t> flagsForKey(const std::string& key);

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<ReachabilityProvider> m_provider;
    std::string m_hostName;
    std::string m_address;
    int m_port = 80;
    std::map<std::string, int> m_reachabilityQueries;  // key -> port of its reference
};
