#pragma once
// Where the reachability flags come from (platform/NetworkReachability.h); tests inject fixed
// flags. Nothing: the flags could not be read.

#include <cstdint>
#include <optional>
#include <string>

class ReachabilityProvider {
  public:
    virtual ~ReachabilityProvider() = default;
    virtual std::optional<std::uint32_t> flagsForHost(const std::string& host, int port) = 0;
    virtual std::optional<std::uint32_t> flagsForDefaultRoute() = 0;
    virtual std::optional<std::uint32_t> flagsForLinkLocal() = 0;
};

// The system's flags. A loopback server needs no outside network: after a loopback host
// (answering or not), the default route and the link-local network read as present.
class SystemReachabilityProvider : public ReachabilityProvider {
  public:
    std::optional<std::uint32_t> flagsForHost(const std::string& host, int port) override;
    std::optional<std::uint32_t> flagsForDefaultRoute() override;
    std::optional<std::uint32_t> flagsForLinkLocal() override;

    static constexpr int kConnectTimeoutMs = 2000;

  private:
    bool m_loopbackHost = false;
};
