// Clients that try to hold the server: bodies without a length, replies nobody reads, bytes sent
// up front, endless idle connections, bodies that trickle above the rate floor, replies larger
// than what the server may hold. Each case checks outcomes (what was answered, refused or
// closed, and what the server held), never how long anything took; waits end only at the hang
// guard, far above what any machine needs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "Memory.h"
#include "RawHttp.h"
#include "SmallServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using rawhttp::Connection;

const char* const kPlain = "GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// Plain requests on new connections from `from`: how many got their whole 200 reply.
int plainAnswered(int port, int count, const char* from = nullptr) {
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        Connection c(port, from);
        c.write(kPlain);
        const Connection::Received got = c.readToEnd();
        answered += got.closed && rawhttp::replyCount(got.bytes) == 1 &&
                    rawhttp::firstStatus(got.bytes) == 200;
    }
    return answered;
}

// Waits (up to the hang guard) until the server holds no more than `connections` connections
// and no bytes.
bool settlesTo(SmallServer& s, std::size_t connections) {
    return testing_wait::until(
        [&] {
            const auto load = s.server.load();
            return load.connections <= connections && load.heldBytes == 0;
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
}

// Waits (up to the hang guard) until `done` holds.
template <typename Done>
bool waitsFor(Done done) {
    return testing_wait::until(done,
                               [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

// A POST with neither Content-Length nor Transfer-Encoding has no body: it is answered at once,
// and what the client sent after its head is read as the next request, refused as one. No worker
// ever waits for such a body, even with one worker in all.
TEST(HostileClientsTest, ABodyWithoutALengthIsNoBody) {
    servercommon::ConnectionLimits limits;
    limits.maxWorkers = 1;
    SmallServer s(limits, kKeptAliveSeconds);
    std::vector<std::unique_ptr<Connection>> unframed;
    for (int i = 0; i < 50; ++i) {
        unframed.push_back(std::make_unique<Connection>(s.port));
        unframed.back()->write("POST /echo HTTP/1.1\r\nHost: x\r\n\r\n");
        unframed.back()->writeSome(std::string(400 * 1000, 'a'));
    }
    EXPECT_EQ(plainAnswered(s.port, 8), 8);
    for (const auto& c : unframed) {
        const Connection::Received got = c->readToEnd();
        EXPECT_EQ(rawhttp::firstStatus(got.bytes), 200);
        EXPECT_NE(got.bytes.find("Content-Length: 0\r\n"), std::string::npos);
        // The bytes after the head: a request line past every limit.
        EXPECT_EQ(rawhttp::replyCount(got.bytes), 2);
        EXPECT_NE(got.bytes.find("HTTP/1.1 400 "), std::string::npos);
        EXPECT_TRUE(got.closed);
    }
    EXPECT_EQ(s.echoed, 50);
}

// Replies that are never read hold no worker: they are sent without blocking, counted in what
// the server holds for their address and in all, and closed by the reply's rate floor.
TEST(HostileClientsTest, RepliesNobodyReadsHoldNoWorkerAndOnlyTheirShare) {
    servercommon::ConnectionLimits limits;
    limits.maxWorkers = 1;
    limits.maxHeldBytes = 8 << 20;
    limits.maxAddressBytes = 4 << 20;
    SmallServer s(limits, kKeptAliveSeconds);
    const std::size_t idleHeap = rawhttp::liveHeap();
    std::size_t peakHeap = 0;
    int answered = 0;
    {
        const rawhttp::PeakHeap heap;
        std::vector<std::unique_ptr<Connection>> unread;
        for (int i = 0; i < 100; ++i) {
            unread.push_back(std::make_unique<Connection>(s.port, "127.0.0.2", 4096));
            unread.back()->write("GET /bytes/1000000 HTTP/1.1\r\nHost: x\r\n\r\n");
        }
        answered = plainAnswered(s.port, 8);
        // Every one of them is closed, or refused, while its client still holds it open.
        EXPECT_TRUE(settlesTo(s, 0));
        peakHeap = heap.peak();
    }
    EXPECT_EQ(answered, 8);
    EXPECT_GT(s.server.load().peakHeldBytes, 0u);
    EXPECT_LE(s.server.load().peakHeldBytes, limits.maxHeldBytes);
    // The replies the server held, plus the one a worker builds (and its copies), never a
    // reply per connection.
    EXPECT_LT(peakHeap - std::min(peakHeap, idleHeap),
              limits.maxHeldBytes + (std::size_t(16) << 20));
    RecordProperty("peak_heap_growth_mib", int((peakHeap - std::min(peakHeap, idleHeap)) >> 20));
}

// Bytes sent up front buy no time: bodies that stop coming are closed by the rate floor however
// much of them came at once, and meanwhile an honest upload from another address takes its
// fair share of what the attackers held, and completes.
TEST(HostileClientsTest, BytesSentUpFrontBuyNoTimeAndAnHonestUploadCompletes) {
    servercommon::ConnectionLimits limits;
    limits.maxHeldBytes = 8 << 20;
    limits.maxAddressBytes = 4 << 20;
    limits.bodyGrace = std::chrono::milliseconds(500);
    SmallServer s(limits, kKeptAliveSeconds, 4 << 20);
    const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\n";
    std::vector<std::unique_ptr<Connection>> stopped;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        for (int i = 0; i < 4; ++i) {
            stopped.push_back(std::make_unique<Connection>(s.port, from));
            stopped.back()->write(head);
            stopped.back()->writeSome(std::string(1000 * 1000, 'a'));
        }
    }
    // The attackers hold what they may before the honest upload comes.
    ASSERT_TRUE(testing_wait::until(
        [&] { return s.server.load().heldBytes >= limits.maxHeldBytes - (1 << 20); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }));

    const std::string body(1000 * 1000, 'h');
    Connection honest(s.port, "127.0.0.4");
    ASSERT_TRUE(
        honest.write("POST /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body));
    const Connection::Received got = honest.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(got.bytes), 200);
    EXPECT_NE(got.bytes.find(body), std::string::npos);

    // Every stopped body ends, refused or closed, while its client holds it open.
    EXPECT_TRUE(settlesTo(s, 0));
    for (const auto& c : stopped)
        EXPECT_TRUE(c->answered());
    EXPECT_EQ(s.echoed, 1);
    EXPECT_LE(s.server.load().peakHeldBytes, limits.maxHeldBytes);
}

// Endless idle connections, from the uploader's address and another, close the longest idle
// ones: an upload under way is never cut to make room.
TEST(HostileClientsTest, IdleConnectionsNeverCutAnUploadUnderWay) {
    servercommon::ConnectionLimits limits;
    limits.maxWaiting = 100;
    limits.maxAddressConnections = 60;
    SmallServer s(limits, kKeptAliveSeconds);
    const std::string body(200 * 1000, 'u');
    Connection upload(s.port, "127.0.0.1");
    ASSERT_TRUE(
        upload.write("POST /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 1000)));
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<Connection>(s.port, i % 2 ? "127.0.0.1" : "127.0.0.2"));
        if (i % 50 == 49) {
            ASSERT_TRUE(upload.write(body.substr(1000 + std::size_t(i / 50) * 1000, 1000)));
        }
    }
    ASSERT_TRUE(upload.write(body.substr(7000)));
    const Connection::Received got = upload.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(got.bytes), 200);
    EXPECT_NE(got.bytes.find(body), std::string::npos);
    EXPECT_EQ(plainAnswered(s.port, 4, "127.0.0.1"), 4);
    EXPECT_LE(s.server.load().connections, limits.maxWaiting);
    // The first idle connections made room for the later ones.
    int closed = 0;
    for (int i = 0; i < 100; ++i)
        closed += idle[std::size_t(i)]->answered() ? 1 : 0;
    EXPECT_GT(closed, 0);
}

// A body that keeps coming above the rate floor still ends at the request's time limit, unserved.
TEST(HostileClientsTest, ATrickleAboveTheFloorEndsAtTheRequestsTimeLimit) {
    servercommon::ConnectionLimits limits;
    limits.minBodyRate = 256;
    limits.bodyGrace = std::chrono::milliseconds(0);
    limits.requestTime = std::chrono::seconds(3);
    SmallServer s(limits, kKeptAliveSeconds, 4 << 20);
    Connection slow(s.port);
    ASSERT_TRUE(slow.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\n"));
    // A step every 100 ms (well above the floor): the whole body would take longer than the hang
    // guard lasts, so only the server's limit ends it.
    const std::string step(4000000 / std::size_t(testing_wait::kHangGuardMs / 100 + 1), 't');
    std::size_t sent = 0;
    const bool ended =
        testing_wait::until([&] { return slow.answered(); },
                            [&] {
                                sent += slow.writeSome(step);
                                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            });
    EXPECT_TRUE(ended);
    EXPECT_LT(sent, 4000000u);
    EXPECT_EQ(s.echoed, 0);
    EXPECT_TRUE(slow.readToEnd().closed);
}

// A reply larger than what the server may hold for its address is refused (503) rather than
// built up beside others; one within it is sent whole.
TEST(HostileClientsTest, ARepliesBytesCountLikeARequests) {
    servercommon::ConnectionLimits limits;
    limits.maxHeldBytes = 4 << 20;
    limits.maxAddressBytes = 2 << 20;
    SmallServer s(limits, kKeptAliveSeconds);
    struct Case {
        std::size_t size;
        int status;
    };
    for (const Case c : {Case{1 << 20, 200}, Case{3 << 20, 503}, Case{5 << 20, 503}}) {
        Connection get(s.port);
        get.write("GET /bytes/" + std::to_string(c.size) +
                  " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const Connection::Received got = get.readToEnd();
        EXPECT_EQ(rawhttp::firstStatus(got.bytes), c.status) << c.size;
        EXPECT_TRUE(got.closed) << c.size;
        if (c.status == 200) {
            EXPECT_GT(got.bytes.size(), c.size) << c.size;
        }
    }
    EXPECT_TRUE(settlesTo(s, 0));
}

// A request that may store something is answered with what it did, never refused once served:
// its reply has room before the request runs, and one larger than that room, which the server
// cannot hold, closes the connection unanswered (a 503 would have its client send it again).
TEST(HostileClientsTest, AServedWriteIsNeverRefused) {
    struct Case {
        std::size_t reply;
        int status;
        int replies;
    };
    for (const Case c : {Case{8000, 200, 1}, Case{100000, 0, 0}}) {
        servercommon::ConnectionLimits limits;
        limits.maxHeldBytes = 1 << 20;
        limits.maxAddressBytes = 1 << 20;
        limits.bodyGrace = std::chrono::minutes(2);
        SmallServer s(limits, kKeptAliveSeconds, 2 << 20);
        const std::string asked = std::to_string(c.reply);
        Connection keep(s.port);
        ASSERT_TRUE(
            keep.write("POST /keep HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(asked.size()) + "\r\n\r\n" + asked));
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            ASSERT_TRUE(
                s.changed.wait_for(lock, testing_wait::kHangGuard, [&] { return s.held == 1; }));
        }
        // While it runs, a body from the same address fills what the server may hold but 2,000
        // bytes.
        const auto heldReaches = [&](auto done) {
            return testing_wait::until(
                [&] { return done(s.server.load().heldBytes); },
                [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
        };
        // The filler's input grows to its head and declared body and no further, so its body is
        // sized for the server to hold `full` once all but its last byte has come.
        const std::size_t before = s.server.load().heldBytes;
        const std::size_t full = limits.maxHeldBytes - 2000;
        const auto headFor = [](std::size_t length) {
            return "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) +
                   "\r\n\r\n";
        };
        const std::size_t length = full - before - headFor(1000000).size();
        ASSERT_EQ(headFor(length).size(), headFor(1000000).size());
        Connection filler(s.port);
        ASSERT_TRUE(filler.write(headFor(length) + std::string(length - 1, 'f')));
        ASSERT_TRUE(heldReaches([&](std::size_t held) { return held >= full; }));
        EXPECT_EQ(s.server.load().heldBytes, full);

        s.release();
        const Connection::Received got = keep.readToEnd();
        EXPECT_EQ(rawhttp::firstStatus(got.bytes), c.status) << c.reply;
        EXPECT_EQ(rawhttp::replyCount(got.bytes), c.replies) << c.reply;
        if (c.status == 200) {
            EXPECT_NE(got.bytes.find(std::string(c.reply, 'k')), std::string::npos) << c.reply;
        }
        EXPECT_TRUE(got.closed) << c.reply;
        EXPECT_EQ(s.kept, 1) << c.reply;
    }
}

// Connections kept alive after a large request hold only what they still use: the buffer the
// request came in is freed once it is served, and what the server holds is counted.
TEST(HostileClientsTest, KeptAliveConnectionsGiveBackWhatTheirLastRequestTook) {
    SmallServer s({}, kKeptAliveSeconds, 2 << 20);
    const std::string body(1 << 20, 'k');
    const std::string post =
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    const std::string plain = "GET /ok HTTP/1.1\r\nHost: x\r\n\r\n";
    // A large request and a plain one on a connection kept open: false unless both are answered
    // whole.
    const auto both = [&](Connection& c) {
        std::string got;
        return c.write(post) && c.readReply(got) && got.find(body) != std::string::npos &&
               c.write(plain) && c.readReply(got, got.size()) &&
               got.compare(got.size() - 2, 2, "ok") == 0;
    };
    {
        Connection warm(s.port);
        ASSERT_TRUE(both(warm));
    }
    ASSERT_TRUE(settlesTo(s, 0));
    const std::size_t idleHeap = rawhttp::liveHeap(), idleResident = rawhttp::residentBytes();
    constexpr int kKept = 16;
    std::vector<std::unique_ptr<Connection>> kept;
    for (int i = 0; i < kKept; ++i) {
        kept.push_back(std::make_unique<Connection>(s.port));
        ASSERT_TRUE(both(*kept.back())) << i;
    }
    // Each still open, past its second request; none holds its first.
    EXPECT_TRUE(
        testing_wait::until([&] { return s.server.load().heldBytes <= kKept * 1024; },
                            [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }));
    const std::size_t heap = rawhttp::liveHeap();
    EXPECT_LT(heap - std::min(heap, idleHeap), body.size() * kKept / 4);
    RecordProperty("heap_growth_kib", int((heap - std::min(heap, idleHeap)) >> 10));
    if (rawhttp::kResidentSizeMeaningful) {
        const std::size_t resident = rawhttp::residentBytes();
        EXPECT_LT(resident - std::min(resident, idleResident), body.size() * kKept / 4);
    }
    EXPECT_EQ(s.server.load().connections, std::size_t(kKept));
}

// A reply its client does not take is reset once it falls below the floor, even when the whole
// of it fits in the system's buffers: the system keeps none of it for a client that never reads.
TEST(HostileClientsTest, AReplyNobodyTakesIsResetNotLeftToTheSystem) {
    std::atomic<Clock::rep> now{1};
    SmallServer s({}, kKeptAliveSeconds, 1 << 20, [&](servercommon::BoundedServer& server) {
        server.setClock([&] { return Clock::time_point(Clock::duration(now.load())); });
    });
    Connection unread(s.port, nullptr, 4096);
    ASSERT_TRUE(unread.write("GET /bytes/100000 HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(unread.status(), 200);
    // Two seconds of the server's time at a turn, each checked, until it lets the connection go.
    EXPECT_TRUE(testing_wait::until(
        [&] { return s.server.load().connections == 0; },
        [&] {
            const Clock::time_point to = Clock::time_point(
                Clock::duration(now += Clock::duration(std::chrono::seconds(2)).count()));
            testing_wait::until([&] { return s.server.load().checkedAt >= to; },
                                [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        }));
    const Connection::Received got = unread.readToEnd();
    EXPECT_TRUE(got.reset);
    EXPECT_LT(got.bytes.size(), 100000u);
}

}  // namespace

// A reader just above the reply's floor, whose last bytes the server has handed to its system,
// keeps its whole reply while idle connections keep coming, from its own address and from
// others: only connections that owe nothing make way, among them one whose reply was all taken.
// A reply nobody reads is still reset by the floor.
TEST(HostileClientsTest, AReplyStillBeingTakenIsNeverClosedForANewcomer) {
    struct Case {
        const char* what;
        std::vector<const char*> newcomers;  // their addresses, in turn
    };
    const Case cases[] = {
        {"from its own address", {"127.0.0.2"}},
        {"from other addresses", {"127.0.0.3", "127.0.0.4", "127.0.0.5"}},
    };
    constexpr int kGuard = int(testing_wait::kHangGuardMs);
    for (const Case& c : cases) {
        std::atomic<Clock::rep> now{1};
        servercommon::ConnectionLimits limits;
        limits.maxWaiting = 12;
        limits.maxAddressConnections = 6;
        SmallServer s(limits, kKeptAliveSeconds, 1 << 20, [&](servercommon::BoundedServer& server) {
            server.setClock([&] { return Clock::time_point(Clock::duration(now.load())); });
        });
        // Two seconds of the server's time, checked.
        const auto advance = [&] {
            const Clock::time_point to = Clock::time_point(
                Clock::duration(now += Clock::duration(std::chrono::seconds(2)).count()));
            return waitsFor([&] { return s.server.load().checkedAt >= to; });
        };
        // Whole replies handed to the system: the server holds no byte of them.
        const auto handedOver = [&] { return waitsFor([&] { return s.server.load().heldBytes == 0; }); };
        constexpr std::size_t kSize = 100000;
        const std::string get = "GET /bytes/" + std::to_string(kSize) + " HTTP/1.1\r\nHost: x\r\n\r\n";
        Connection reader(s.port, "127.0.0.2", 4096);
        ASSERT_TRUE(reader.write(get));
        std::string got;
        ASSERT_TRUE(reader.readUpTo(got, 16 * 1024, kGuard));
        ASSERT_TRUE(handedOver());
        const std::size_t end = got.find("\r\n\r\n") + 4 + kSize;
        // Twice the floor: 16 KiB for every 2 s of the server's time.
        const auto readOn = [&] {
            return got.size() >= end ||
                   reader.readUpTo(got, std::min(end, got.size() + 16 * 1024), kGuard);
        };
        Connection done(s.port, "127.0.0.2");
        ASSERT_TRUE(done.write("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n"));
        std::string ok;
        ASSERT_TRUE(done.readReply(ok, 0, kGuard));
        ASSERT_TRUE(advance());
        ASSERT_TRUE(readOn());
        Connection unread(s.port, "127.0.0.2", 4096);
        ASSERT_TRUE(unread.write(get));
        ASSERT_EQ(unread.status(), 200);
        ASSERT_TRUE(handedOver());

        // Three times the room's size in idle newcomers, then a request.
        std::vector<std::unique_ptr<Connection>> newcomers;
        for (std::size_t i = 0; i < 3 * limits.maxWaiting; ++i) {
            newcomers.push_back(
                std::make_unique<Connection>(s.port, c.newcomers[i % c.newcomers.size()]));
        }
        Connection last(s.port, c.newcomers[0]);
        ASSERT_TRUE(last.write("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n"));
        std::string lastReply;
        EXPECT_TRUE(last.readReply(lastReply, 0, kGuard)) << c.what;
        EXPECT_EQ(rawhttp::firstStatus(lastReply), 200) << c.what;
        // Made way: unanswered, the connection that had taken its reply; with 503, the first
        // newcomers.
        const Connection::Received doneEnd = done.readToEnd();
        EXPECT_TRUE(doneEnd.closed && doneEnd.bytes.empty()) << c.what;
        for (std::size_t i = 0; i < limits.maxWaiting; ++i) {
            const Connection::Received end = newcomers[i]->readToEnd();
            EXPECT_TRUE(end.closed && rawhttp::firstStatus(end.bytes) == 503) << c.what << " " << i;
        }

        // The reader takes the rest at twice the floor; the one that never reads is reset.
        for (int turn = 0; turn < 1000 && (got.size() < end || !unread.ended()); ++turn) {
            if (!readOn() || !advance()) {
                ADD_FAILURE() << c.what << ": " << got.size() << " of " << end;
                break;
            }
        }
        EXPECT_EQ(rawhttp::firstStatus(got), 200) << c.what;
        EXPECT_EQ(got.size(), end) << c.what;
        EXPECT_EQ(got.compare(got.size() - 16, 16, std::string(16, 'p')), 0) << c.what;
        EXPECT_FALSE(reader.ended()) << c.what << ": the reader's connection was closed";
        const Connection::Received left = unread.readToEnd();
        EXPECT_TRUE(left.reset) << c.what;
        EXPECT_LT(left.bytes.size(), kSize) << c.what;
    }
}

// When every descriptor is held, a connection turned away reads its 503: a newcomer closed to
// make way for the next, and an upload refused as it comes, whose client sends all of its
// 400 KB before it reads. Those turned away drain outside the room's descriptors.
TEST(HostileClientsTest, EveryConnectionTurnedAwayReadsIts503) {
    servercommon::ConnectionLimits limits;
    limits.maxWaiting = 3;
    SmallServer s(limits, kKeptAliveSeconds, 1 << 20, [](servercommon::BoundedServer& server) {
        server.setClock([] { return Clock::time_point{}; });  // nothing runs out
    });
    const std::string stalled = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nabc";
    Connection first(s.port), second(s.port);
    ASSERT_TRUE(first.write(stalled));
    ASSERT_TRUE(second.write(stalled));
    Connection newcomer(s.port);
    ASSERT_TRUE(waitsFor([&] { return s.server.load().connections == 3; }));
    // The newcomer is the only connection the room can close: the next one turns it away.
    Connection next(s.port);
    const Connection::Received turnedAway = newcomer.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(turnedAway.bytes), 503);
    EXPECT_TRUE(turnedAway.closed && !turnedAway.reset);
    ASSERT_TRUE(next.write(stalled));
    ASSERT_TRUE(waitsFor([&] { return s.server.load().connections == 3; }));

    const std::string body(400 * 1000, 'u');
    Connection upload(s.port, nullptr, 0, 4096);
    EXPECT_TRUE(upload.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body));
    const Connection::Received refused = upload.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(refused.bytes), 503);
    EXPECT_TRUE(refused.closed && !refused.reset);
    EXPECT_TRUE(waitsFor([&] {
        const auto load = s.server.load();
        return load.connections == 3 && load.turnedAway == 2;
    }));
    EXPECT_EQ(s.echoed, 0);
}

// Requests whose clients close while they wait for a worker are dropped, never run.
TEST(HostileClientsTest, RequestsOfClientsThatLeftWhileWaitingNeverRun) {
    servercommon::ConnectionLimits limits;
    limits.maxWorkers = 1;
    SmallServer s(limits, kKeptAliveSeconds);
    Connection hold(s.port);
    ASSERT_TRUE(hold.write("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n"));
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        ASSERT_TRUE(s.changed.wait_for(lock, testing_wait::kHangGuard, [&] { return s.held == 1; }));
    }
    constexpr int kLeft = 20;
    {
        std::vector<std::unique_ptr<Connection>> left;
        for (int i = 0; i < kLeft; ++i) {
            left.push_back(std::make_unique<Connection>(s.port));
            ASSERT_TRUE(left.back()->write(
                "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\ne"));
        }
        ASSERT_TRUE(waitsFor([&] { return s.server.load().queued == std::size_t(kLeft); }));
    }
    EXPECT_TRUE(waitsFor([&] {
        const auto load = s.server.load();
        return load.queued == 0 && load.connections == 1;
    }));
    // A request that waits behind them in the same queue runs once they would have.
    Connection after(s.port);
    ASSERT_TRUE(after.write("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    s.release();
    EXPECT_EQ(hold.status(), 200);
    EXPECT_EQ(rawhttp::firstStatus(after.readToEnd().bytes), 200);
    EXPECT_EQ(s.echoed, 0);
}
