#include <gtest/gtest.h>

#include "net/Reachability.h"
#include "platform/NetworkReachability.h"

namespace {

using namespace platform;

// Fixed flags per target; counts the host look-ups.
class FakeProvider : public ReachabilityProvider {
  public:
    std::optional<std::uint32_t> host, route, local;
    int hostQueries = 0;
    std::optional<std::uint32_t> flagsForHost(const std::string&, int) override {
        ++hostQueries;
        return host;
    }
    std::optional<std::uint32_t> flagsForDefaultRoute() override { return route; }
    std::optional<std::uint32_t> flagsForLinkLocal() override { return local; }
};

constexpr std::uint32_t R = kReachabilityReachable;

}  // namespace

TEST(Reachability, StatusesAndTheGateFollowTheFlags) {
    // network: what a gate tells of the network (a refusal at the host with the internet and
    // the local network there is a server that took no connection).
    struct Case {
        const char* what;
        std::optional<std::uint32_t> host, route, local;
        int remote, internet, wifi;
        bool gate, network;
    } cases[] = {
        {"wi-fi", R, R, R | kReachabilityIsDirect, 2, 2, 2, true, true},
        {"carrier only", R | kReachabilityTransientConnection | kReachabilityIsWWAN,
         R | kReachabilityIsWWAN, 0u, 1, 2, 0, false, false},
        {"connection required", R | kReachabilityConnectionRequired, R, R | kReachabilityIsDirect,
         0, 2, 2, false, true},
        {"connection required over cellular",
         R | kReachabilityConnectionRequired | kReachabilityIsWWAN, R, R | kReachabilityIsDirect, 2,
         2, 2, true, true},
        {"direct default route is no internet", R, R | kReachabilityIsDirect,
         R | kReachabilityIsDirect, 2, 0, 2, false, false},
        {"flags unreadable", std::nullopt, std::nullopt, std::nullopt, 0, 0, 0, false, false},
        {"link-local not direct", R, R, R, 2, 2, 0, false, false},
        {"server down, network up", 0u, R, R | kReachabilityIsDirect, 0, 2, 2, false, true},
        {"server down, no network", 0u, 0u, 0u, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fake = std::make_shared<FakeProvider>();
        fake->host = c.host;
        fake->route = c.route;
        fake->local = c.local;
        Reachability reachability;
        reachability.setProvider(fake);
        reachability.setHostName("scores.test");
        EXPECT_EQ(reachability.remoteHostStatus(), c.remote);
        EXPECT_EQ(reachability.internetConnectionStatus(), c.internet);
        EXPECT_EQ(reachability.localWiFiConnectionStatus(), c.wifi);
        bool network = !c.network;
        EXPECT_EQ(reachability.gate("scores.test", 80, &network), c.gate);
        EXPECT_EQ(network, c.network);
    }
}

TEST(Reachability, NoHostIsNotReachableAndQueriesAreKeptPerKey) {
    auto fake = std::make_shared<FakeProvider>();
    fake->host = R;
    fake->route = R;
    fake->local = R | kReachabilityIsDirect;
    Reachability reachability;
    reachability.setProvider(fake);
    EXPECT_EQ(reachability.remoteHostStatus(), ReachabilityNone);  // no host, no address
    EXPECT_EQ(fake->hostQueries, 0);
    reachability.setAddress("not an address");
    EXPECT_EQ(reachability.remoteHostStatus(), ReachabilityNone);
    EXPECT_TRUE(reachability.gate("a.test", 80));
    EXPECT_TRUE(reachability.gate("a.test", 80));
    EXPECT_EQ(reachability.queryCount(), 3u);  // a.test, the default route, the link-local net
    EXPECT_TRUE(reachability.gate("b.test", 80));
    EXPECT_EQ(reachability.queryCount(), 4u);
}

TEST(Reachability, SystemFlagsForALoopbackListenerAndAClosedPort) {
    SystemReachabilityProvider provider;
    // Port 1 on loopback is closed on any test machine: resolvable but not reachable.
    const auto closed = provider.flagsForHost("127.0.0.1", 1);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(*closed & kReachabilityReachable);
    // A loopback server needs no network: with nobody listening, the network still reads as
    // there, on a machine without one too.
    EXPECT_EQ(provider.flagsForDefaultRoute(), std::optional<std::uint32_t>(R));
    EXPECT_EQ(provider.flagsForLinkLocal(),
              std::optional<std::uint32_t>(R | kReachabilityIsDirect));
    EXPECT_FALSE(provider.flagsForHost("", 80).has_value());
    Reachability reachability;
    bool network = false;
    EXPECT_FALSE(reachability.gate("127.0.0.1", 1, &network));
    EXPECT_TRUE(network) << "only the server is missing";
}
