/*
 * Answers each reachability question by probing the system at the moment of the call, with nothing
 * cached or shared between calls. The host check resolves the name for TCP and tries the addresses
 * in turn with a non-blocking connect bounded by poll. The default-route check scans the kernel's
 * IPv4 routing table, and the link-local check walks the interface list. Each returns nothing only
 * when its input is refused or its system source cannot be read; otherwise it returns a flag set,
 * which may be zero.
 */
#include "platform/NetworkReachability.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

bool connectWithin(const addrinfo* info, int timeoutMs) {
    const int fd = socket(info->ai_family, info->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          info->ai_protocol);
    if (fd < 0) {
        return false;
    }
    bool connected = false;
    // A non-blocking connect may succeed at once, for example to a local address. Otherwise
    // EINPROGRESS means it is under way, and any other error leaves `connected` false.
    if (connect(fd, info->ai_addr, info->ai_addrlen) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, timeoutMs) == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            // Writability also signals a failed connect, so SO_ERROR decides which it was; a poll
            // time-out (0) leaves `connected` false.
            connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    close(fd);
    return connected;
}

}  // namespace

std::optional<std::uint32_t> reachabilityFlagsForHost(const std::string& host, int port,
                                                      int timeoutMs) {
    if (host.empty() || port <= 0 || port > 65535) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is the port written as digits, so no service-name look-up is made.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) {
        return std::nullopt;
    }
    std::uint32_t flags = 0;
    // Addresses are tried in resolver order and the first that connects ends the loop; each failed
    // try may wait up to timeoutMs.
    for (const addrinfo* info = list; info; info = info->ai_next) {
        if (connectWithin(info, timeoutMs)) {
            flags = kReachabilityReachable;
            if (isLoopback(info->ai_addr)) {
                flags |= kReachabilityIsDirect;
            }
            break;
        }
        if (isLoopback(info->ai_addr)) {
            // This assigns rather than ORs, so a loopback address that refuses the connection
            // yields direct without reachable.
            flags = kReachabilityIsDirect;  // this machine's own address, nobody listening
        }
    }
    freeaddrinfo(list);
    return flags;
}

std::optional<std::uint32_t> reachabilityFlagsForDefaultRoute() {
    std::ifstream routes("/proc/net/route");
    if (!routes) {
        return std::nullopt;
    }
    std::string line;
    std::getline(routes, line);  // header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway;
        // Columns are interface, destination and gateway in hex. A destination of all zeros is a
        // default route, and it is counted only when it goes through a non-zero gateway.
        if (fields >> interface >> destination >> gateway && destination == "00000000" &&
            gateway != "00000000") {
            return kReachabilityReachable;
        }
    }
    // A readable table with no such route yields 0, not nothing.
    return 0u;
}

std::optional<std::uint32_t> reachabilityFlagsForLinkLocal() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::uint32_t flags = 0;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Some entries carry no address, hence the null check; only IPv4 interfaces that are up
        // and not loopback are counted.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
            (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK)) {
            flags = kReachabilityReachable | kReachabilityIsDirect;
            break;
        }
    }
    freeifaddrs(list);
    return flags;
}

}  // namespace platform
