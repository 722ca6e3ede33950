#pragma once
// Whether the server host, the internet and the local network can be reached without first
// bringing up a connection. Statuses are read synchronously each time; change notices exist
// in name only (off). One lock covers a gate's host setting and its three readings.
//
// Every gate keeps its verdict per host and port. Callers that must not wait (drawing) read the
// last verdict and ask for a check on the background thread, which runs at most once every
// kRecheckSeconds (platform clock) per host.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "net/ReachabilityProvider.h"

enum ReachabilityStatus { ReachabilityNone = 0, ReachabilityCarrier = 1, ReachabilityWiFi = 2 };

class Reachability {
  public:
    static constexpr double kRecheckSeconds = 5.0;

    static Reachability& sharedReachability();
    Reachability();
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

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
    // at the first 0; true when all are non-zero. networkPresent (may be null) tells, after a
    // refusal, whether the internet and the local network were there as that host sees them
    // (a loopback host needs neither): if so, only the server took no connection.
    bool gate(const std::string& hostName, int port, bool* networkPresent = nullptr);

    // How many distinct keys have been queried (a second gate for a host reuses its query).
    std::size_t queryCount() const;

    // The verdict of the last gate for the host and port; none before the first. Never blocks.
    std::optional<bool> lastVerdict(const std::string& hostName, int port) const;
    // Queues a gate for the host on the background thread, unless one is queued or running for
    // it or its last verdict is younger than kRecheckSeconds; done (optional) gets the verdict
    // on that thread. True when a check was queued.
    bool checkInBackground(const std::string& hostName, int port,
                           std::function<void(bool)> done = {});
    // Blocks until no background check is queued or running (tests).
    void waitForBackgroundChecks();

  private:
    struct Verdict {
        bool reachable = false;
        double checkedAt = 0;  // platform clock
    };
    struct Check {
        std::string hostName;
        int port = 0;
        std::function<void(bool)> done;
    };

    std::optional<std::uint32_t> flagsForKey(const std::string& key);
    static std::string verdictKey(const std::string& hostName, int port);
    void runChecks();

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<ReachabilityProvider> m_provider;
    std::string m_hostName;
    std::string m_address;
    int m_port = 80;
    std::map<std::string, int> m_reachabilityQueries;  // key -> port of its reference

    // Verdicts and the background checks, apart from m_mutex (held through a whole gate).
    mutable std::mutex m_verdictMutex;
    std::condition_variable m_checksChanged;
    std::map<std::string, Verdict> m_verdicts;
    std::set<std::string> m_checking;  // queued or running
    std::deque<Check> m_checks;
    bool m_stop = false;
    std::thread m_worker;  // started with the first background check
};
