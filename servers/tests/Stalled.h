#pragma once
// Many connections that stall part way through their requests, and a normal request among them.

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RawHttp.h"
#include "common/BoundedServer.h"

namespace rawhttp {

// Limits under which a stalled connection is held past any wait of the test (twice the hang
// guard): set before the server starts.
inline void holdStalledConnections(servercommon::BoundedServer& server) {
    servercommon::ConnectionLimits patient;
    patient.headTime = 2 * testing_wait::kHangGuard;
    patient.bodyGrace = 2 * testing_wait::kHangGuard;
    patient.requestTime = 4 * testing_wait::kHangGuard;
    server.setLimits(patient);
}

// `count` connections stall part way (half in their headers, half in a body for `bodyPath`),
// then a normal request comes on a new connection. Its reply's status and how many of the
// stalled connections the server had answered or closed by then; every connection is closed on
// return.
struct Stalled {
    int status = 0;
    int released = 0;
    std::chrono::milliseconds waited{0};
};
inline Stalled amongStalled(int port, int count, const std::string& bodyPath,
                            const std::string& normalRequest) {
    std::vector<std::unique_ptr<Connection>> stalled;
    for (int i = 0; i < count; ++i) {
        stalled.push_back(std::make_unique<Connection>(port));
        stalled.back()->write(i % 2 ? "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: a"
                                    : "POST " + bodyPath +
                                          " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nabc");
    }
    Stalled s;
    Connection normal(port);
    const auto start = std::chrono::steady_clock::now();
    normal.write(normalRequest);
    s.status = normal.status();
    s.waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    for (const auto& c : stalled) s.released += c->answered() ? 1 : 0;
    return s;
}

// `count` connections that send nothing, each reopened as soon as the server closes it, while
// `requests` normal requests come one after another on new connections. How many got
// `status` and the whole of their reply, the longest any took, and the most threads the process
// ran meanwhile.
struct AmongIdle {
    int answered = 0;
    std::chrono::milliseconds longest{0};
    int mostThreads = 0;
};
inline int threadCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}
inline AmongIdle amongIdle(int port, int count, int requests, const std::string& normalRequest, int status) {
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < count; ++i) idle.push_back(std::make_unique<Connection>(port));
    AmongIdle a;
    for (int r = 0; r < requests; ++r) {
        for (auto& c : idle) {
            if (!c->open() || c->answered()) c = std::make_unique<Connection>(port);
        }
        a.mostThreads = std::max(a.mostThreads, threadCount());
        Connection normal(port);
        const auto start = std::chrono::steady_clock::now();
        normal.write(normalRequest);
        const Connection::Received got = normal.readToEnd();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        a.longest = std::max(a.longest, took);
        a.answered += got.closed && replyCount(got.bytes) == 1 && firstStatus(got.bytes) == status;
        a.mostThreads = std::max(a.mostThreads, threadCount());
    }
    return a;
}

}  // namespace rawhttp
