// The social service's connections: refusals end them, connections that send nothing, stall or
// send slowly hold no request back, and no request makes the service build a reply larger than
// what it serves.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "HangGuard.h"
#include "LoopbackService.h"
#include "Memory.h"
#include "RawHttp.h"
#include "Refusals.h"
#include "Stalled.h"

namespace {

const char* const kHidden = "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

void patientAndManyFiles(servercommon::BoundedServer& server) {
    servercommon::raiseOpenFileLimit();
    rawhttp::holdStalledConnections(server);
}

// Each refused request gets its one reply, which says the connection closes, and the connection
// closes: the request hidden in its body is never answered, and no reply shows an exception.
TEST(SocialConnectionTest, ARefusalIsTheLastReplyOnItsConnection) {
    LoopbackService svc;
    for (const rawhttp::Refused& r : rawhttp::refusedRequests(
             "/restserver.php", kHidden, svc.server.bodyLimitFor("/restserver.php"))) {
        rawhttp::expectRefusal(svc.port, r);
    }
    // Two multipart content types on every route that reads a body.
    for (const char* path : {"/restserver.php", "/login.php", "/connect/prompt_feed.php",
                             "/connect/prompt_permission.php"}) {
        const std::string type = "Content-Type: multipart/form-data; boundary=B\r\n";
        const rawhttp::RefusalOutcome o = rawhttp::sendRefused(
            svc.port, {path,
                       std::string("POST ") + path + " HTTP/1.1\r\nHost: x\r\n" + type + type +
                           "Content-Length: 4\r\n\r\n--B\r\n",
                       400});
        EXPECT_EQ(o.status, 400) << path;
        EXPECT_FALSE(o.exceptionText) << path;
    }
}

// 1,000 connections that send nothing (reopened when closed) hold no thread and keep no normal
// request from its answer.
TEST(SocialConnectionTest, IdleConnectionsHoldNoThreadAndNoRequestBack) {
    LoopbackService svc({},
                        [](servercommon::BoundedServer&) { servercommon::raiseOpenFileLimit(); });
    const rawhttp::AmongIdle a = rawhttp::amongIdle(svc.port, 1000, 8, kHidden, 404);
    EXPECT_EQ(a.answered, 8);
    EXPECT_LT(a.mostThreads, 100);
    RecordProperty("normal_request_ms", int(a.longest.count()));
}

// 1,000 connections that stall in their headers or bodies do not keep a normal request from its
// answer: it is answered while every one of them is still held open.
TEST(SocialConnectionTest, AThousandStalledConnectionsDoNotHoldANormalRequestBack) {
    LoopbackService svc({}, patientAndManyFiles);
    const rawhttp::Stalled s = rawhttp::amongStalled(svc.port, 1000, "/restserver.php", kHidden);
    EXPECT_EQ(s.status, 404);
    EXPECT_EQ(s.released, 0);
    RecordProperty("normal_request_ms", int(s.waited.count()));
}

// A public photo of `size` bytes, stored as the upload route stores one: its address.
std::string publicPhoto(LoopbackService& svc, std::size_t size) {
    const auto uid = svc.store->addUser("ann", "pw", "Ann", "Lee");
    const auto album =
        uid ? svc.store->createAlbum(*uid, "a", "", "everyone", svc.now) : std::nullopt;
    const std::string name = std::string(32, 'a') + ".jpg";
    std::filesystem::create_directories(svc.dir.file("data/photos"));
    std::ofstream(svc.dir.file("data/photos/" + name), std::ios::binary) << std::string(size, 'p');
    if (!album || !svc.store->addPhoto(album->aid, *uid, name, "c", svc.now))
        return {};
    return "/photos/" + name;
}

// A range past the photo's end is unsatisfiable: the 416 names only the photo's length.
TEST(SocialConnectionTest, AnUnsatisfiableRangeNamesOnlyTheLength) {
    LoopbackService svc;
    const std::string photo = publicPhoto(svc, 1000);
    ASSERT_FALSE(photo.empty());
    rawhttp::Connection c(svc.port);
    c.write("GET " + photo +
            " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: bytes=999999999-\r\n\r\n");
    const rawhttp::Connection::Received got = c.readToEnd();
    EXPECT_EQ(rawhttp::firstStatus(got.bytes), 416);
    EXPECT_NE(got.bytes.find("\r\nContent-Range: bytes */1000\r\n"), std::string::npos)
        << got.bytes;
    EXPECT_TRUE(got.closed);
}

// One range of a photo: its last byte past the end stops at the end; a malformed one is
// ignored (the whole photo); one that begins past the end is unsatisfiable.
TEST(SocialConnectionTest, ARangeNamesOnlyBytesThatExist) {
    LoopbackService svc;
    const std::string photo = publicPhoto(svc, 1000);
    ASSERT_FALSE(photo.empty());
    struct Case {
        const char* range;
        int status;
        const char* contentRange;  // empty: none
        std::size_t body;
    };
    const Case cases[] = {
        {"bytes=990-1999", 206, "bytes 990-999/1000", 10},
        {"bytes=990-1000", 206, "bytes 990-999/1000", 10},
        {"bytes=990-999", 206, "bytes 990-999/1000", 10},
        {"bytes=-2000", 206, "bytes 0-999/1000", 1000},
        {"bytes=9-0", 200, "", 1000},
        {"bytes=abc", 200, "", 1000},
        {"bytes= 0-9", 200, "", 1000},
        {"bytes=0-9,", 200, "", 1000},
        {"bytes=1000-1000", 416, "bytes */1000", 0},
    };
    for (const Case& c : cases) {
        rawhttp::Connection connection(svc.port);
        connection.write("GET " + photo + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " +
                         c.range + "\r\n\r\n");
        const rawhttp::Connection::Received got = connection.readToEnd();
        EXPECT_EQ(rawhttp::firstStatus(got.bytes), c.status) << c.range;
        const std::size_t at = got.bytes.find("\r\nContent-Range: ");
        const std::string named =
            at == std::string::npos
                ? ""
                : got.bytes.substr(at + 17, got.bytes.find("\r\n", at + 2) - at - 17);
        EXPECT_EQ(named, c.contentRange) << c.range;
        if (c.status != 416) {
            const std::size_t end = got.bytes.find("\r\n\r\n");
            EXPECT_EQ(end == std::string::npos ? 0 : got.bytes.size() - end - 4, c.body) << c.range;
        }
        EXPECT_TRUE(got.closed) << c.range;
    }
}

// The body of a whole reply (after its head).
std::string bodyOf(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// Ranges that repeat or overlap, or come in several headers, get the whole photo, never a reply
// of repeats; a POST's reply ignores Range. 2,000 ranges of a 600 KB photo once made a 1.2 GB
// reply, built in memory.
TEST(SocialConnectionTest, RangesNeverMakeAReplyLargerThanWhatItServes) {
    LoopbackService svc;
    const std::size_t size = 600 * 1000;
    const std::string photo = publicPhoto(svc, size);
    ASSERT_FALSE(photo.empty());
    std::string many = "bytes=0-";
    for (int i = 1; i < 2000; ++i)
        many += ",0-";
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::size_t body;
    };
    const std::string get = "GET " + photo + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    const Case cases[] = {
        {"2,000 ranges, all of the photo", get + "Range: " + many + "\r\n\r\n", 200, size},
        {"two overlapping ranges", get + "Range: bytes=0-99,50-149\r\n\r\n", 200, size},
        {"one range, in two headers", get + "Range: bytes=0-9\r\nRange: bytes=0-9\r\n\r\n", 200,
         size},
        {"one range", get + "Range: bytes=10-19\r\n\r\n", 206, 10},
        {"a range in an unknown unit", get + "Range: items=0-9\r\n\r\n", 200, size},
        {"a range in an upper-case unit", get + "Range: BYTES=0-9\r\n\r\n", 200, size},
        {"a POST",
         "POST /restserver.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: bytes=0-0\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=b",
         200, 0},
    };
    for (const Case& c : cases) {
        std::size_t before = rawhttp::liveHeap(), peak = 0;
        rawhttp::Connection::Received got;
        {
            const rawhttp::PeakHeap heap;
            rawhttp::Connection connection(svc.port);
            connection.write(c.request);
            got = connection.readToEnd();
            peak = heap.peak();
        }
        EXPECT_TRUE(got.closed) << c.what;
        EXPECT_EQ(rawhttp::firstStatus(got.bytes), c.status) << c.what;
        EXPECT_EQ(rawhttp::replyCount(got.bytes), 1) << c.what;
        EXPECT_EQ(got.bytes.find("multipart/byteranges"), std::string::npos) << c.what;
        if (c.body > 0) {
            EXPECT_EQ(bodyOf(got.bytes).size(), c.body) << c.what;
        } else {
            EXPECT_LT(got.bytes.size(), 4096u) << c.what;
        }
        // The photo is held a few times over while it is served, never a thousand times.
        EXPECT_LT(peak - std::min(peak, before), 16 * size) << c.what;
    }
}

// 700 connections from one address announce 4 MB bodies, send 300 KB at once and then 4.5 KB
// a second, above the rate floor: no worker waits for them, what the service holds for them is
// bounded, plain requests from the same address are answered, and the memory goes back once
// they end. (The floor is set well below their rate, and only checked past the hang guard, so
// that a busy machine that sends them late still keeps them.)
TEST(SocialConnectionTest, SlowBodiesFromOneAddressHoldNoWorkerAndLittleMemory) {
    LoopbackService svc(
        [](socialservice::ServiceConfig& config) { config.maxPhotoBytes = 4u << 20; },
        [](servercommon::BoundedServer& server) {
            servercommon::raiseOpenFileLimit();
            servercommon::ConnectionLimits limits = server.limits();
            limits.minBodyRate = 256;
            limits.bodyGrace = 2 * testing_wait::kHangGuard;
            limits.requestTime = 4 * testing_wait::kHangGuard;
            server.setLimits(limits);
        });
    const std::string head =
        "POST /restserver.php HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: 4000000\r\n\r\n";
    const std::string first(300 * 1000, 'a'), step(900, 'a');  // then 900 bytes every 200 ms

    const std::size_t idleHeap = rawhttp::liveHeap(), idleResident = rawhttp::residentBytes();
    std::size_t peak = 0;
    rawhttp::AmongIdle plain;
    int refused = 0, open = 0, served = 0;
    {
        const rawhttp::PeakHeap heap;
        std::vector<std::unique_ptr<rawhttp::Connection>> slow;
        for (int i = 0; i < 700; ++i) {
            slow.push_back(std::make_unique<rawhttp::Connection>(svc.port));
            slow.back()->write(head);
            slow.back()->writeSome(first);
        }
        std::atomic<bool> stop{false};
        std::thread trickle([&] {
            while (!stop) {
                for (auto& c : slow)
                    c->writeSome(step);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        // While the slow bodies go on, once the server has taken in the address's share of them
        // and refuses the next.
        testing_wait::until(
            [&] {
                return std::any_of(slow.begin(), slow.end(),
                                   [](const auto& c) { return c->answered(); });
            },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
        plain = rawhttp::amongIdle(svc.port, 0, 8, kHidden, 404);
        stop = true;
        trickle.join();
        for (auto& c : slow) {
            if (c->answered()) {
                const int status = rawhttp::firstStatus(c->readToEnd().bytes);
                refused += status == 503;
                served += status == 200;
            } else {
                ++open;
            }
        }
        peak = heap.peak();
    }
    EXPECT_EQ(plain.answered, 8);
    // The address's share: 16 MiB of bodies past the first 16 KiB of each connection; the rest
    // are refused, and none is served.
    EXPECT_GT(refused, 0);
    EXPECT_GT(open, 0);
    EXPECT_EQ(served, 0);
    EXPECT_LE(svc.server.load().peakHeldBytes,
              svc.server.limits().maxAddressBytes + 700 * (16u << 10));
    EXPECT_LT(peak - std::min(peak, idleHeap), std::size_t(64) << 20);
    RecordProperty("peak_heap_growth_mib", int((peak - std::min(peak, idleHeap)) >> 20));
    RecordProperty("normal_request_ms", int(plain.longest.count()));

    // Once they are gone, the memory goes back (the server gives it back two seconds after it is
    // quiet; the hang guard only ends a run that hangs).
    const auto settled = [&] {
        return rawhttp::liveHeap() < idleHeap + (std::size_t(8) << 20) &&
               (!rawhttp::kResidentSizeMeaningful ||
                rawhttp::residentBytes() < idleResident + (std::size_t(32) << 20));
    };
    testing_wait::until(settled,
                        [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    EXPECT_TRUE(settled()) << "live heap " << (rawhttp::liveHeap() >> 20) << " MiB, resident "
                           << (rawhttp::residentBytes() >> 20) << " MiB, idle "
                           << (idleResident >> 20) << " MiB";
}

}  // namespace

// A photo that is there but for which no descriptor is left is 503; one that is not there, or
// is a FIFO, is 404 either way; a plain request is answered.
TEST(SocialConnectionTest, APhotoWithoutADescriptorLeftIsBusyNotMissing) {
    struct Case {
        std::size_t descriptors;  // in all: one is the request's socket
        int photo, missing, plain;
    };
    for (const Case& c : {Case{1, 503, 404, 404}, Case{2, 200, 404, 404}}) {
        LoopbackService svc({}, [&](servercommon::BoundedServer& server) {
            servercommon::ConnectionLimits limits;
            limits.maxWaiting = c.descriptors;
            server.setLimits(limits);
        });
        const std::string photo = publicPhoto(svc, 1000);
        ASSERT_FALSE(photo.empty());
        const auto row = svc.store->photoByFile(photo.substr(8));
        const std::string gone = std::string(32, 'b') + ".jpg";
        ASSERT_TRUE(row && svc.store->addPhoto(row->aid, row->owner, gone, "", svc.now));
        // A FIFO where a photo's file should be is no photo: the open never waits for a writer.
        const std::string pipe = std::string(32, 'c') + ".jpg";
        ASSERT_TRUE(svc.store->addPhoto(row->aid, row->owner, pipe, "", svc.now));
        ASSERT_EQ(::mkfifo(svc.dir.file("data/photos/" + pipe).c_str(), 0600), 0);
        for (const auto& [path, status] : {std::pair<std::string, int>{photo, c.photo},
                                           {"/photos/" + gone, c.missing},
                                           {"/photos/" + pipe, c.missing},
                                           {"/nowhere", c.plain}}) {
            // The last request's connection has gone.
            ASSERT_TRUE(testing_wait::until(
                [&] { return svc.server.load().connections == 0; },
                [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }));
            rawhttp::Connection get(svc.port);
            get.write("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            const rawhttp::Connection::Received got = get.readToEnd();
            EXPECT_EQ(rawhttp::firstStatus(got.bytes), status) << c.descriptors << " " << path;
            EXPECT_TRUE(got.closed) << c.descriptors << " " << path;
        }
    }
}

// At the least limit on open files a server listens under, an idle service serves a photo; a
// plain request and a missing photo are answered as ever.
TEST(SocialConnectionTest, AtTheLeastOpenFileLimitAPhotoIsServed) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = servercommon::leastOpenFiles();
    ASSERT_LE(lowered.rlim_cur, before.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{before};
    LoopbackService svc;
    const std::string photo = publicPhoto(svc, 1000);
    ASSERT_FALSE(photo.empty());
    for (const auto& [path, status] : {std::pair<std::string, int>{photo, 200},
                                       {"/photos/" + std::string(32, 'b') + ".jpg", 404},
                                       {"/nowhere", 404}}) {
        rawhttp::Connection get(svc.port);
        get.write("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const rawhttp::Connection::Received got = get.readToEnd();
        EXPECT_EQ(rawhttp::firstStatus(got.bytes), status) << path;
        EXPECT_TRUE(got.closed) << path;
    }
}

// Statuses of requests a client process sent, by what they asked for.
struct OutOfFiles {
    int existing[600] = {}, missing[600] = {}, plain[600] = {};
};

// In a child process with descriptors of its own: from one address after another, a request
// for a photo that is not there and one for a page that is not either, then slow readers of a
// photo until one is refused. Each status is counted; the readers are never read.
void readersUntilFull(int port, const std::string& photo, const std::string& gone,
                      OutOfFiles& out) {
    const auto count = [](int* statuses, int status) { ++statuses[std::clamp(status, 0, 599)]; };
    std::vector<std::unique_ptr<rawhttp::Connection>> readers;
    const auto ask = [&](const std::string& from, const std::string& path, int* statuses) {
        readers.push_back(std::make_unique<rawhttp::Connection>(port, from.c_str(), 4096));
        readers.back()->write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const int status = readers.back()->status();
        count(statuses, status);
        return status;
    };
    // Past a 404 or a connection closed unanswered there is nothing more to learn.
    const auto bad = [](int status) { return status == 0 || status == 404; };
    for (int a = 10; a < 30; ++a) {
        const std::string from = "127.0.0." + std::to_string(a);
        if (ask(from, "/photos/" + gone, out.missing) == 0 || ask(from, "/nowhere", out.plain) == 0)
            return;
        for (int i = 0; i < 40; ++i) {
            const int status = ask(from, photo, out.existing);
            if (bad(status))
                return;
            if (status != 200)
                break;
        }
    }
}

// With few descriptors for the process, slow readers of a photo from many addresses use them
// all: a photo that is there is then 503, never 404; a plain request is answered or refused
// with 503, never closed without a reply. The server's clock stands still, so no reader is let
// go meanwhile; the clients run in a child process, whose descriptors are its own.
TEST(SocialConnectionTest, OutOfDescriptorsAPhotoIsBusyNeverMissing) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_GE(before.rlim_max, rlim_t(1000));
    rlimit lowered = before;
    lowered.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{before};
    OutOfFiles out;
    {
        LoopbackService svc({}, [](servercommon::BoundedServer& server) {
            servercommon::ConnectionLimits limits;
            limits.maxAddressConnections = limits.maxWaiting / 4;
            server.setLimits(limits);
            server.setClock([] { return std::chrono::steady_clock::time_point{}; });
        });
        const std::string photo = publicPhoto(svc, 1 << 20);
        ASSERT_FALSE(photo.empty());
        const auto row = svc.store->photoByFile(photo.substr(8));
        const std::string gone = std::string(32, 'b') + ".jpg";
        ASSERT_TRUE(row && svc.store->addPhoto(row->aid, row->owner, gone, "", svc.now));

        int results[2];
        ASSERT_EQ(::pipe(results), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(results[0]);
            servercommon::raiseOpenFileLimit();
            auto* statuses = new OutOfFiles;
            readersUntilFull(svc.port, photo, gone, *statuses);
            const char* at = reinterpret_cast<const char*>(statuses);
            for (std::size_t done = 0; done < sizeof(OutOfFiles);) {
                const ssize_t n = ::write(results[1], at + done, sizeof(OutOfFiles) - done);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            ::_exit(0);
        }
        ::close(results[1]);
        char* at = reinterpret_cast<char*>(&out);
        std::size_t got = 0;
        pollfd p{results[0], POLLIN, 0};
        while (got < sizeof out && ::poll(&p, 1, int(testing_wait::kHangGuardMs)) == 1) {
            const ssize_t n = ::read(results[0], at + got, sizeof out - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        ::close(results[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_EQ(got, sizeof out);
    }
    RecordProperty("photos_sent", out.existing[200]);
    RecordProperty("photos_busy", out.existing[503]);
    EXPECT_EQ(out.existing[404], 0);
    EXPECT_EQ(out.existing[0], 0) << "closed without a reply";
    EXPECT_GT(out.existing[200], 0);
    EXPECT_GT(out.existing[503], 0);
    EXPECT_EQ(out.existing[200] + out.existing[503],
              std::accumulate(std::begin(out.existing), std::end(out.existing), 0));
    EXPECT_GT(out.missing[404], 0);
    EXPECT_EQ(out.missing[404] + out.missing[503],
              std::accumulate(std::begin(out.missing), std::end(out.missing), 0));
    EXPECT_GT(out.plain[404], 0);
    EXPECT_EQ(out.plain[404] + out.plain[503],
              std::accumulate(std::begin(out.plain), std::end(out.plain), 0));
}
