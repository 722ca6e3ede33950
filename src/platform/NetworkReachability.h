#pragma once
// Reachability flags read from the system at the moment of asking: name resolution and a
// bounded TCP connect for a host, the routing table for the default route, the interfaces for
// the link-local network. Each call blocks for at most its time-out (name look-up aside).

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum ReachabilityFlag : std::uint32_t {
    kReachabilityTransientConnection = 1u << 0,
    kReachabilityReachable = 1u << 1,
    kReachabilityConnectionRequired = 1u << 2,
    kReachabilityIsDirect = 1u << 17,
    kReachabilityIsWWAN = 1u << 18,
};

// Nothing when the name does not resolve. Reachable when a TCP connect to the port succeeds
// within the time-out; direct when the address connected to (or, with none connected, one of
// the addresses) is a loopback one.
std::optional<std::uint32_t> reachabilityFlagsForHost(const std::string& host, int port,
                                                      int timeoutMs);
// Reachable when the routing table has a default route through a gateway.
std::optional<std::uint32_t> reachabilityFlagsForDefaultRoute();
// Reachable and direct when a non-loopback IPv4 interface is up.
std::optional<std::uint32_t> reachabilityFlagsForLinkLocal();

}  // namespace platform
