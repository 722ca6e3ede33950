// How long a plain request to the bounded server takes while clients try to hold it: idle
// connections, bodies that stall part way, bodies sent without a length, replies nobody reads.
// Each iteration is one plain GET on a new connection, timed from its first byte sent to its
// reply's end (manual time); the worst is reported as "worst_ms". Reported, never asserted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "HangGuard.h"
#include "RawHttp.h"
#include "SmallServer.h"

namespace {

enum Attack { Idle, StalledBodies, Unframed, Unread };

void BM_PlainRequestDuringAttack(benchmark::State& state) {
    const auto attack = static_cast<Attack>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    servercommon::ConnectionLimits limits;
    limits.bodyGrace = 2 * testing_wait::kHangGuard;
    SmallServer s(limits, kKeptAliveSeconds, 4 << 20);
    std::vector<std::unique_ptr<rawhttp::Connection>> attackers;
    for (int i = 0; i < count; ++i) {
        attackers.push_back(std::make_unique<rawhttp::Connection>(s.port, "127.0.0.2", 4096));
        rawhttp::Connection& c = *attackers.back();
        switch (attack) {
            case Idle:
                break;
            case StalledBodies:
                c.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\n");
                c.writeSome(std::string(64 * 1024, 'a'));
                break;
            case Unframed:
                c.write("POST /echo HTTP/1.1\r\nHost: x\r\n\r\n");
                c.writeSome(std::string(64 * 1024, 'a'));
                break;
            case Unread:
                c.write("GET /bytes/4000000 HTTP/1.1\r\nHost: x\r\n\r\n");
                break;
        }
    }
    double worst = 0;
    for (auto _ : state) {
        rawhttp::Connection plain(s.port);
        const auto start = std::chrono::steady_clock::now();
        plain.write("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const rawhttp::Connection::Received got = plain.readToEnd();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        if (rawhttp::firstStatus(got.bytes) != 200) {
            state.SkipWithError("a plain request was not answered");
            break;
        }
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["held_mib"] = double(s.server.load().peakHeldBytes) / (1 << 20);
}

BENCHMARK(BM_PlainRequestDuringAttack)
    ->ArgNames({"attack", "connections"})
    ->Args({Idle, 1000})
    ->Args({StalledBodies, 200})
    ->Args({Unframed, 200})
    ->Args({Unread, 100})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
