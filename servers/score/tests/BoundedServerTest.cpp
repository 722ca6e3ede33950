#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "RawHttp.h"
#include "SmallServer.h"
#include "Stalled.h"
#include "common/BoundedBody.h"
#include "common/BoundedServer.h"
#include "common/ConnectionThreads.h"
#include "common/HttpHead.h"

namespace {

// A stop that comes before the listen, while it starts or while it runs ends it.
TEST(BoundedServerTest, StopEndsTheListenWheneverItComes) {
    enum When { BeforeTheThread, WithTheThread, WhileListening };
    for (When when : {BeforeTheThread, WithTheThread, WhileListening}) {
        servercommon::BoundedServer server;
        ASSERT_GT(server.bind_to_any_port("127.0.0.1"), 0);
        if (when == BeforeTheThread)
            server.stop();
        auto listening = std::async(std::launch::async, [&] { return server.listen_after_bind(); });
        if (when == WhileListening) {
            EXPECT_TRUE(server.waitUntilListening());
        }
        if (when != BeforeTheThread)
            server.stop();
        const bool ended =
            listening.wait_for(testing_wait::kHangGuard) == std::future_status::ready;
        EXPECT_TRUE(ended) << when;
        if (!ended)
            static_cast<httplib::Server&>(server).stop();  // let the listen end
        const bool listened = listening.get();
        if (when == BeforeTheThread) {
            EXPECT_FALSE(listened);
        }
        EXPECT_FALSE(server.is_running()) << when;
    }
}

// Tasks run at once on threads of their own up to the limit; past it they wait their turn, and
// a shutdown runs the waiting ones before it ends.
TEST(ConnectionThreadsTest, TasksPastTheLimitWaitTheirTurn) {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0, most = 0, done = 0;
    bool release = false;
    servercommon::ConnectionThreads threads(3);
    for (int i = 0; i < 5; ++i) {
        threads.enqueue([&] {
            std::unique_lock<std::mutex> lock(mutex);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            --running;
            ++done;
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, testing_wait::kHangGuard, [&] { return running == 3; }));
        EXPECT_EQ(done, 0);
        release = true;
    }
    changed.notify_all();
    threads.shutdown();
    EXPECT_EQ(done, 5);
    EXPECT_EQ(most, 3);
    EXPECT_EQ(threads.threadCount(), 0u);
}

// The strict check of a request's line and headers, whole and cut short.
TEST(HeadCheckTest, OnlyWellFormedHeadsPass) {
    using servercommon::HeadCheck;
    const std::string good =
        "POST /p?q=1 HTTP/1.1\r\nHost: x\r\nX-Text: a \t\xc3\xa9 b\r\nX-Empty:\r\n\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        HeadCheck::Kind kind;
        int status;
    };
    const Case cases[] = {
        {"a whole head", good + "body", HeadCheck::Complete, 0},
        {"a head without headers", "GET / HTTP/1.0\r\n\r\n", HeadCheck::Complete, 0},
        {"a head cut short", good.substr(0, good.size() - 1), HeadCheck::Incomplete, 0},
        {"nothing yet", "", HeadCheck::Incomplete, 0},
        {"a space before a colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", HeadCheck::Refused, 400},
        {"a name with no colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", HeadCheck::Refused, 400},
        {"an empty name", "GET / HTTP/1.1\r\n: x\r\n\r\n", HeadCheck::Refused, 400},
        {"a folded line", "GET / HTTP/1.1\r\nX-A: a\r\n\tb\r\n\r\n", HeadCheck::Refused, 400},
        {"a NUL byte", std::string("GET / HTTP/1.1\r\nX-A: \0\r\n\r\n", 26), HeadCheck::Refused,
         400},
        {"a DEL byte", "GET / HTTP/1.1\r\nX-A: \x7f\r\n\r\n", HeadCheck::Refused, 400},
        {"a bare carriage return", "GET / HTTP/1.1\r\nX-A: a\rb\r\n\r\n", HeadCheck::Refused, 400},
        {"a bare line feed", "GET / HTTP/1.1\r\nX-A: a\n\r\n", HeadCheck::Refused, 400},
        {"a bare line feed at the end", "GET / HTTP/1.1\r\n\n", HeadCheck::Refused, 400},
        {"two spaces in the request line", "GET  / HTTP/1.1\r\n\r\n", HeadCheck::Refused, 400},
        {"no version", "GET /\r\n\r\n", HeadCheck::Refused, 400},
        {"another version", "GET / HTTP/2.0\r\n\r\n", HeadCheck::Refused, 400},
        {"a leading blank line", "\r\nGET / HTTP/1.1\r\n\r\n", HeadCheck::Refused, 400},
        {"a control byte in the target", "GET /\x1b HTTP/1.1\r\n\r\n", HeadCheck::Refused, 400},
        {"a target past the line limit", "GET /" + std::string(100, 'a') + " HTTP/1.1\r\n\r\n",
         HeadCheck::Refused, 414},
        {"a target past the limit, unfinished", "GET /" + std::string(100, 'a'), HeadCheck::Refused,
         414},
        {"a method past the limit", std::string(101, 'G'), HeadCheck::Refused, 400},
        {"a header line past the limit", "GET / HTTP/1.1\r\nX: " + std::string(100, 'a'),
         HeadCheck::Refused, 400},
        {"headers past the head limit",
         "GET / HTTP/1.1\r\n" + std::string(60, 'a') + ":\r\n" + std::string(60, 'b') + ":\r\n" +
             std::string(60, 'c') + ":\r\n",
         HeadCheck::Refused, 400},
    };
    for (const Case& c : cases) {
        const HeadCheck whole = servercommon::checkHead(c.bytes, 80, 160);
        EXPECT_EQ(whole.kind, c.kind) << c.what;
        EXPECT_EQ(whole.status, c.status) << c.what;
        if (c.kind == HeadCheck::Complete) {
            EXPECT_EQ(whole.length, c.bytes.find("\r\n\r\n") + 4) << c.what;
        }
        // Fed a byte at a time with the check resumed, the head ends the same way.
        std::size_t resume = 0;
        HeadCheck fed;
        for (std::size_t n = 1; n <= c.bytes.size() && fed.kind == HeadCheck::Incomplete; ++n) {
            fed = servercommon::checkHead(std::string_view(c.bytes).substr(0, n), 80, 160, &resume);
        }
        EXPECT_EQ(fed.kind, c.kind) << c.what;
        EXPECT_EQ(fed.status, c.status) << c.what;
        EXPECT_EQ(fed.length, whole.length) << c.what;
    }
}

// A closing reply keeps its headers but Connection and Keep-Alive, and says it closes once.
TEST(HeadCheckTest, AClosingReplyHeadSaysCloseOnce) {
    const std::string head =
        "HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\nContent-Length: 5\r\n"
        "keep-alive: timeout=5, max=5\r\nCONNECTION: close\r\n\r\n";
    EXPECT_EQ(servercommon::closingHead(head),
              "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(servercommon::replyStatus(head), 413);
    EXPECT_TRUE(servercommon::saysClose(head));
    EXPECT_FALSE(servercommon::saysClose("HTTP/1.1 200 OK\r\nKeep-Alive: close\r\n\r\n"));
}

// A 206's range ends at most at the last byte; a 416's range names only the length.
TEST(HeadCheckTest, AReplysRangeNamesOnlyBytesThatExist) {
    struct Case {
        const char* range;
        int status;
        const char* fixed;
    };
    const Case cases[] = {
        {"bytes 15-30/20", 206, "bytes 15-19/20"}, {"bytes 15-20/20", 206, "bytes 15-19/20"},
        {"bytes 15-19/20", 206, "bytes 15-19/20"}, {"bytes 0-0/1", 206, "bytes 0-0/1"},
        {"bytes 25-19/20", 416, "bytes */20"},
    };
    for (const Case& c : cases) {
        const std::string head = "HTTP/1.1 " + std::to_string(c.status) +
                                 " X\r\nContent-Range: " + c.range +
                                 "\r\nContent-Length: 5\r\n\r\n";
        EXPECT_EQ(servercommon::fixedReplyHead(head), "HTTP/1.1 " + std::to_string(c.status) +
                                                          " X\r\nContent-Range: " + c.fixed +
                                                          "\r\nContent-Length: 5\r\n\r\n")
            << c.range;
    }
}

// A second server on a port in use is refused with a clear word, and the first keeps serving;
// once the first has ended, its port binds again though its connections linger.
TEST(BoundedServerTest, APortInUseIsNeverShared) {
    int port = 0;
    {
        SmallServer first({}, 120);
        port = first.port;
        servercommon::BoundedServer second;
        EXPECT_FALSE(second.bind_to_port("127.0.0.1", port));
        EXPECT_EQ(second.bindError(), "port " + std::to_string(port) + " is in use");
        second.stop();
        int answered = 0;
        for (int i = 0; i < 20; ++i) {
            rawhttp::Connection c(port);
            c.write("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            answered += rawhttp::firstStatus(c.readToEnd().bytes) == 200;
        }
        EXPECT_EQ(answered, 20);
    }
    servercommon::BoundedServer again;
    EXPECT_TRUE(again.bind_to_port("127.0.0.1", port)) << again.bindError();
    EXPECT_EQ(again.bindError(), "");
}

// Past the waiting room's size, the connections that waited longest are closed to make room;
// a normal request still gets its answer.
TEST(WaitingRoomTest, AFullRoomClosesItsOldestConnections) {
    servercommon::ConnectionLimits limits;
    limits.maxWaiting = 50;
    SmallServer s(limits, kKeptAliveSeconds);
    std::vector<std::unique_ptr<rawhttp::Connection>> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(std::make_unique<rawhttp::Connection>(s.port));
    rawhttp::Connection normal(s.port);
    normal.write("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const rawhttp::Connection::Received got = normal.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(got.bytes), 200);
    EXPECT_TRUE(got.closed);
    for (int i = 0; i < 150; ++i)
        EXPECT_TRUE(idle[std::size_t(i)]->answered(int(testing_wait::kHangGuardMs))) << i;
    int open = 0;
    for (int i = 160; i < 200; ++i)
        open += idle[std::size_t(i)]->answered() ? 0 : 1;
    EXPECT_EQ(open, 40);
}

// Past the requests that wait for a thread, a new request is refused with 503 and its
// connection closed.
TEST(WaitingRoomTest, RequestsPastTheQueueAreRefused) {
    servercommon::ConnectionLimits limits;
    limits.maxWorkers = 1;
    limits.maxQueued = 1;
    SmallServer s(limits, kKeptAliveSeconds);
    // One request holds the thread, one waits for it, the third is refused.
    std::vector<std::unique_ptr<rawhttp::Connection>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<rawhttp::Connection>(s.port));
        held.back()->write("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
        if (i == 0) {
            std::unique_lock<std::mutex> lock(s.mutex);
            ASSERT_TRUE(
                s.changed.wait_for(lock, testing_wait::kHangGuard, [&] { return s.held == 1; }));
        }
    }
    rawhttp::Connection third(s.port);
    third.write("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n");
    const rawhttp::Connection::Received got = third.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(got.bytes), 503);
    EXPECT_EQ(rawhttp::replyCount(got.bytes), 1);
    EXPECT_TRUE(got.closed);
    for (const auto& c : held)
        EXPECT_FALSE(c->answered());
    // Released, the two held requests are answered in turn.
    s.release();
    for (const auto& c : held)
        EXPECT_EQ(c->status(), 200);
}

// One address with more requests than the queue holds takes no other address's turn: past its
// share of the queue it is refused, and in a full queue a request from another address takes the
// place of its newest.
TEST(WaitingRoomTest, OneAddressFillingTheQueueLeavesOthersAnswered) {
    servercommon::ConnectionLimits limits;
    limits.maxWorkers = 1;
    limits.maxQueued = 4;
    SmallServer s(limits, kKeptAliveSeconds);
    const std::string hold = "GET /hold HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string plain = "GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::vector<std::unique_ptr<rawhttp::Connection>> flood;
    const auto send = [&](const std::string& request) {
        flood.push_back(std::make_unique<rawhttp::Connection>(s.port, "127.0.0.2"));
        flood.back()->write(request);
    };
    const auto refused = [&] {
        int n = 0;
        for (const auto& c : flood)
            n += c->answered() ? 1 : 0;
        return n;
    };
    const auto until = [](auto done) {
        return testing_wait::until(
            done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    };
    // One request holds the worker, four fill the queue, six more are refused.
    send(hold);
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        ASSERT_TRUE(
            s.changed.wait_for(lock, testing_wait::kHangGuard, [&] { return s.held == 1; }));
    }
    for (int i = 0; i < 10; ++i)
        send(hold);
    ASSERT_TRUE(until([&] { return refused() >= 6; }));

    // Requests from two other addresses each take a place of the flood's.
    rawhttp::Connection other(s.port, "127.0.0.3"), third(s.port, "127.0.0.4");
    other.write(plain);
    ASSERT_TRUE(until([&] { return other.answered() || refused() >= 7; }));
    EXPECT_FALSE(other.answered());
    third.write(plain);
    ASSERT_TRUE(until([&] { return third.answered() || refused() >= 8; }));
    EXPECT_FALSE(third.answered());
    // The queue holds two of the flood's, past its share of three addresses: the next is refused.
    send(plain);
    ASSERT_TRUE(until([&] { return flood.back()->answered(); }));
    EXPECT_EQ(refused(), 9);
    for (const auto& c : flood) {
        if (c->answered()) {
            EXPECT_EQ(c->status(), 503);
        }
    }

    s.release();
    EXPECT_EQ(other.status(), 200);
    EXPECT_EQ(third.status(), 200);
    int served = 0;
    for (const auto& c : flood)
        served += rawhttp::firstStatus(c->readToEnd().bytes) == 200;
    EXPECT_EQ(served, 3);  // the one on the worker and two waiting
}

// Bodies are gathered off the workers: a body that comes slowly holds no thread, even with one
// thread in all.
TEST(WaitingRoomTest, ASlowBodyHoldsNoThread) {
    servercommon::ConnectionLimits limits;
    limits.maxWorkers = 1;
    limits.maxQueued = 1;
    limits.bodyGrace = std::chrono::minutes(2);
    SmallServer s(limits, kKeptAliveSeconds);
    std::vector<std::unique_ptr<rawhttp::Connection>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<rawhttp::Connection>(s.port));
        slow.back()->write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" +
                           std::string(300 * 1000, 'a'));
    }
    for (int i = 0; i < 3; ++i) {
        rawhttp::Connection plain(s.port);
        plain.write("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const rawhttp::Connection::Received got = plain.readToEnd();
        EXPECT_EQ(rawhttp::firstStatus(got.bytes), 200) << i;
        EXPECT_TRUE(got.closed) << i;
    }
    // Finished, a slow body is served.
    ASSERT_TRUE(slow[0]->write(std::string(700 * 1000, 'b')));
    EXPECT_EQ(slow[0]->status(), 200);
}

// What one address may make the server hold is bounded: past its share a connection gets 503,
// while small requests from it and bodies from another address still pass.
TEST(WaitingRoomTest, EachAddressHoldsOnlyItsShare) {
    servercommon::ConnectionLimits limits;
    limits.maxAddressBytes = 1536 * 1024;
    limits.maxHeldBytes = 4 << 20;
    limits.bodyGrace = std::chrono::minutes(2);
    SmallServer s(limits, kKeptAliveSeconds);
    const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n";
    const std::string part(900 * 1000, 'a');
    rawhttp::Connection first(s.port, "127.0.0.1");
    ASSERT_TRUE(first.write(head + part));
    rawhttp::Connection second(s.port, "127.0.0.1");
    second.write(head + part);
    const rawhttp::Connection::Received got = second.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(got.bytes), 503);
    EXPECT_TRUE(got.closed);
    EXPECT_FALSE(first.answered());

    rawhttp::Connection other(s.port, "127.0.0.2");
    ASSERT_TRUE(other.write(head + part));
    // A small body from the full address passes, and the first body, finished, is served.
    EXPECT_EQ(rawhttp::post(s.port, "POST", "/echo", "small"), 200);
    ASSERT_TRUE(first.write(std::string(100 * 1000, 'b')));
    EXPECT_EQ(first.status(), 200);
    // The other address's body, held beside the first, was taken: finished, it is served too.
    ASSERT_TRUE(other.write(std::string(100 * 1000, 'b')));
    EXPECT_EQ(other.status(), 200);
}

// "100 Continue" is sent only for a body the route will take, before the body comes.
TEST(WaitingRoomTest, ContinueOnlyForABodyTheRouteTakes) {
    SmallServer s({}, kKeptAliveSeconds);
    rawhttp::Connection taken(s.port);
    taken.write(
        "POST /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: "
        "100-continue\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(taken.status(), 100);
    taken.write("hello");
    const rawhttp::Connection::Received echoed = taken.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(echoed.bytes), 200);
    EXPECT_NE(echoed.bytes.find("\r\n\r\nhello"), std::string::npos);

    for (const std::string& request :
         {std::string("POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: "
                      "2000000\r\n\r\n"),
          std::string("POST /ok HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: "
                      "5\r\n\r\n")}) {
        rawhttp::Connection refused(s.port);
        refused.write(request);
        const rawhttp::Connection::Received got = refused.readToEnd();
        EXPECT_EQ(rawhttp::replyCount(got.bytes), 1) << request;
        EXPECT_NE(rawhttp::firstStatus(got.bytes), 100) << request;
        EXPECT_TRUE(got.closed) << request;
    }
}

// What the server does with a whole head before its body: refused, served or gathered, and the
// head the routes see.
TEST(HeadCheckTest, HeadsAreAdmittedBeforeTheirBodies) {
    using servercommon::Admission;
    const auto limit = [](std::string_view path) -> std::size_t { return path == "/in" ? 100 : 0; };
    const std::string host = "Host: x\r\n";
    struct Case {
        const char* what;
        std::string head;
        Admission::Kind kind;
        int status;
        bool sendContinue;
        std::string passed;  // the head passed on (Serve and Gather)
    };
    const std::string get = "GET /a HTTP/1.1\r\n" + host;
    const std::string in = "POST /in HTTP/1.1\r\n" + host;
    const Case cases[] = {
        {"a plain GET", get + "\r\n", Admission::Serve, 0, false, get + "\r\n"},
        {"one range of a GET", get + "Range: bytes=0-9\r\n\r\n", Admission::Serve, 0, false,
         get + "Range: bytes=0-9\r\n\r\n"},
        {"several ranges", "GET /a HTTP/1.1\r\nRange: bytes=0-,0-\r\n" + host + "\r\n",
         Admission::Serve, 0, false, get + "\r\n"},
        {"two Range headers", get + "Range: bytes=0-1\r\nrange: bytes=0-1\r\n\r\n",
         Admission::Serve, 0, false, get + "\r\n"},
        {"an unknown range unit", get + "Range: items=0-1\r\n\r\n", Admission::Serve, 0, false,
         get + "\r\n"},
        {"an upper-case range unit", get + "Range: BYTES=0-1\r\n\r\n", Admission::Serve, 0, false,
         get + "\r\n"},
        {"an open range", get + "Range: bytes=10-\r\n\r\n", Admission::Serve, 0, false,
         get + "Range: bytes=10-\r\n\r\n"},
        {"a suffix range", get + "Range: bytes=-5\r\n\r\n", Admission::Serve, 0, false,
         get + "Range: bytes=-5\r\n\r\n"},
        {"a range past any end", get + "Range: bytes=5-99999\r\n\r\n", Admission::Serve, 0, false,
         get + "Range: bytes=5-99999\r\n\r\n"},
        {"a range ending before it begins", get + "Range: bytes=9-0\r\n\r\n", Admission::Serve, 0,
         false, get + "\r\n"},
        {"a range of no numbers", get + "Range: bytes=abc\r\n\r\n", Admission::Serve, 0, false,
         get + "\r\n"},
        {"a space in a range", get + "Range: bytes= 0-9\r\n\r\n", Admission::Serve, 0, false,
         get + "\r\n"},
        {"a bare dash", get + "Range: bytes=-\r\n\r\n", Admission::Serve, 0, false, get + "\r\n"},
        {"two dashes", get + "Range: bytes=1-2-3\r\n\r\n", Admission::Serve, 0, false,
         get + "\r\n"},
        {"a range on a POST", in + "Range: bytes=0-1\r\nContent-Length: 4\r\n\r\n",
         Admission::Gather, 0, false, in + "Content-Length: 4\r\n\r\n"},
        {"100-continue within the limit",
         "POST /in?x=1 HTTP/1.1\r\n" + host + "Expect: 100-Continue\r\nContent-Length: 100\r\n\r\n",
         Admission::Gather, 0, true,
         "POST /in?x=1 HTTP/1.1\r\n" + host + "Content-Length: 100\r\n\r\n"},
        {"100-continue, chunked", in + "Expect: 100-continue\r\nTransfer-Encoding: Chunked\r\n\r\n",
         Admission::Gather, 0, true, in + "Transfer-Encoding: Chunked\r\n\r\n"},
        {"100-continue without a body", get + "Expect: 100-continue\r\n\r\n", Admission::Serve, 0,
         false, get + "\r\n"},
        {"an expectation in HTTP/1.0",
         "POST /in HTTP/1.0\r\nExpect: x\r\nContent-Length: 1\r\n\r\n", Admission::Gather, 0, false,
         "POST /in HTTP/1.0\r\nContent-Length: 1\r\n\r\n"},
        {"a length past the limit", in + "Content-Length: 101\r\n\r\n", Admission::Refuse, 413,
         false, ""},
        {"100-continue past the limit", in + "Expect: 100-continue\r\nContent-Length: 101\r\n\r\n",
         Admission::Refuse, 413, false, ""},
        {"a length past every number", in + "Content-Length: 999999999999999999999999\r\n\r\n",
         Admission::Refuse, 413, false, ""},
        {"another expectation", in + "Expect: 100-continue, x\r\nContent-Length: 1\r\n\r\n",
         Admission::Refuse, 417, false, ""},
        {"a body on a route that reads none",
         "POST /out HTTP/1.1\r\n" + host + "Content-Length: 1\r\n\r\n", Admission::Refuse, 404,
         false, ""},
        {"a body on a GET", "GET /in HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
         Admission::Refuse, 404, false, ""},
        {"two coding lines",
         in + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n",
         Admission::Refuse, 400, false, ""},
        {"a list of codings", in + "Transfer-Encoding: chunked, identity\r\n\r\n",
         Admission::Refuse, 400, false, ""},
        {"an unknown coding", in + "Transfer-Encoding: compress\r\n\r\n", Admission::Refuse, 400,
         false, ""},
        {"a length and a coding", in + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
         Admission::Refuse, 400, false, ""},
        {"lengths that differ", in + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n",
         Admission::Refuse, 400, false, ""},
        {"a zero length on a GET", get + "Content-Length: 0\r\n\r\n", Admission::Serve, 0, false,
         get + "Content-Length: 0\r\n\r\n"},
        // Without a length or coding a request has no body, whatever follows its head.
        {"a POST with neither length nor coding", in + "\r\n", Admission::Serve, 0, false,
         in + "Content-Length: 0\r\n\r\n"},
        {"a POST with a zero length", in + "Content-Length: 0\r\n\r\n", Admission::Serve, 0, false,
         in + "Content-Length: 0\r\n\r\n"},
        {"HTTP/1.1 without Host", "GET /a HTTP/1.1\r\n\r\n", Admission::Refuse, 400, false, ""},
        {"two Host lines", get + host + "\r\n", Admission::Refuse, 400, false, ""},
        {"HTTP/1.0 without Host", "GET /a HTTP/1.0\r\n\r\n", Admission::Serve, 0, false,
         "GET /a HTTP/1.0\r\n\r\n"},
        {"an absolute-form target", "GET http://x:8643/a?b=1 HTTP/1.1\r\n" + host + "\r\n",
         Admission::Serve, 0, false, "GET /a?b=1 HTTP/1.1\r\n" + host + "\r\n"},
        {"an absolute-form target without a path", "GET HTTP://x HTTP/1.1\r\n" + host + "\r\n",
         Admission::Serve, 0, false, "GET / HTTP/1.1\r\n" + host + "\r\n"},
        {"an absolute-form POST to a route with a body",
         "POST http://x/in HTTP/1.1\r\n" + host + "Content-Length: 4\r\n\r\n", Admission::Gather, 0,
         false, in + "Content-Length: 4\r\n\r\n"},
    };
    for (const Case& c : cases) {
        const Admission a = servercommon::admit(c.head, limit);
        EXPECT_EQ(a.kind, c.kind) << c.what;
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_EQ(a.sendContinue, c.sendContinue) << c.what;
        if (c.kind != Admission::Refuse) {
            EXPECT_EQ(a.head, c.passed) << c.what;
        }
    }
}

// A chunked body's data is counted as its sizes are announced, before the data comes.
TEST(HeadCheckTest, ChunkedDataIsCountedAsAnnounced) {
    servercommon::ChunkScan scan;
    const std::string body = "5\r\nhello\r\n1000\r\nabc";
    EXPECT_EQ(servercommon::checkChunked(body, 80, scan).kind, servercommon::HeadCheck::Incomplete);
    EXPECT_EQ(scan.data, 5u);
    EXPECT_EQ(scan.announced, 5u + 0x1000);
}

}  // namespace
