// Large photos reach honest readers whole: one that reads slowly through a small receive buffer,
// several at once from one address, and one byte range. The server's clock is the test's: it
// moves only when the test moves it, so no verdict depends on how fast anything runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "LoopbackService.h"
#include "RawHttp.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGuardMs = int(std::chrono::milliseconds(testing_wait::kHangGuard).count());

// Where a whole reply in `bytes` ends, by its Content-Length (npos while its head is not whole).
std::size_t replyEnd(const std::string& bytes) {
    const std::size_t head = bytes.find("\r\n\r\n");
    const std::size_t at = bytes.find("\r\nContent-Length: ");
    if (head == std::string::npos || at == std::string::npos || at > head)
        return std::string::npos;
    return head + 4 + std::stoul(bytes.substr(at + 18));
}

// A header's value in the reply's head (empty when it has none).
std::string header(const std::string& bytes, const std::string& name) {
    const std::size_t head = bytes.find("\r\n\r\n");
    const std::size_t at = bytes.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > head)
        return {};
    const std::size_t start = at + name.size() + 4;
    return bytes.substr(start, bytes.find("\r\n", start) - start);
}

std::string body(const std::string& bytes) {
    const std::size_t head = bytes.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : bytes.substr(head + 4);
}

class SocialDownloadsTest : public ::testing::Test {
  protected:
    SocialDownloadsTest()
        : svc({}, [this](servercommon::BoundedServer& server) {
              server.setClock([this] { return Clock::time_point(Clock::duration(m_now.load())); });
          }) {
        // A public photo of 4 MB, of bytes that differ from place to place.
        const std::uint64_t owner = *svc.store->addUser("ann", "pw", "Ann", "Lee");
        const auto album = svc.store->createAlbum(owner, "Trips", "", "everyone", svc.now);
        photo.resize(4000000);
        std::uint32_t x = 1;
        for (char& c : photo) {
            x = x * 1664525u + 1013904223u;
            c = char(x >> 24);
        }
        const std::string name = std::string(32, 'a') + ".jpg";
        std::filesystem::create_directories(svc.dir.file("data/photos"));
        std::ofstream(svc.dir.file("data/photos/" + name), std::ios::binary) << photo;
        EXPECT_TRUE(album && svc.store->addPhoto(album->aid, owner, name, "", svc.now));
        path = "/photos/" + name;
    }

    // Moves the server's clock on, and waits until the server has checked its connections at
    // the new time.
    void advance(Clock::duration by) {
        const Clock::time_point to = Clock::time_point(Clock::duration(m_now += by.count()));
        EXPECT_TRUE(
            testing_wait::until([&] { return svc.server.load().checkedAt >= to; },
                                [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }));
    }

    std::atomic<Clock::rep> m_now{
        std::chrono::duration_cast<Clock::duration>(std::chrono::hours(1)).count()};
    LoopbackService svc;
    std::string photo, path;
};

// Readers that take the photo slowly, in small steps: four times the floor (32 KiB for every 2 s
// of the server's time) through a small receive buffer, far longer than the least time a reply
// has; and twice the floor for a while through a large one, whose system takes the bytes in
// steps many seconds apart. Each gets every byte.
TEST_F(SocialDownloadsTest, SlowReadersGetTheWholePhoto) {
    struct Case {
        const char* what;
        int receiveBuffer;
        std::size_t step;  // read for every 2 s
        int slowTurns;     // then 256 KiB a turn
    };
    const Case cases[] = {
        {"a small receive buffer", 4096, 32 * 1024, 1 << 20},
        {"a large receive buffer", 1 << 20, 16 * 1024, 40},
    };
    for (const Case& c : cases) {
        rawhttp::Connection reader(svc.port, nullptr, c.receiveBuffer);
        ASSERT_TRUE(reader.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        std::string got;
        for (int turn = 0; got.size() < replyEnd(got); ++turn) {
            const std::size_t step = turn < c.slowTurns ? c.step : 256 * 1024;
            if (!reader.readUpTo(got, std::min(replyEnd(got), got.size() + step), kGuardMs))
                break;
            advance(std::chrono::seconds(2));
        }
        EXPECT_EQ(rawhttp::firstStatus(got), 200) << c.what;
        EXPECT_EQ(got.size(), replyEnd(got)) << c.what;
        EXPECT_TRUE(body(got) == photo)
            << c.what << ": " << body(got).size() << " of " << photo.size();
    }
}

// Players behind one address download at once: five 4 MB photos are all answered before any
// is read, and each comes whole.
TEST_F(SocialDownloadsTest, FiveLargeDownloadsAtOnceFromOneAddressAllComplete) {
    std::vector<std::unique_ptr<rawhttp::Connection>> readers;
    std::vector<std::string> got(5);
    for (std::size_t i = 0; i < got.size(); ++i) {
        readers.push_back(std::make_unique<rawhttp::Connection>(svc.port, "127.0.0.1", 65536));
        ASSERT_TRUE(readers.back()->write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(readers[i]->readUpTo(got[i], 12, kGuardMs)) << i;
        EXPECT_EQ(rawhttp::firstStatus(got[i]), 200) << i;
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(readers[i]->readReply(got[i], 0, kGuardMs)) << i;
        EXPECT_TRUE(body(got[i]) == photo) << i << ": " << body(got[i]).size() << " bytes";
    }
}

// One byte range of a photo: its last byte at most the file's, and one past the end refused.
TEST_F(SocialDownloadsTest, OneByteRangeOfAPhotoIsSentWithinTheFile) {
    const std::size_t n = photo.size();
    const std::string size = std::to_string(n);
    struct Case {
        std::string method, range;
        int status;
        std::string contentRange;
        std::size_t from, to;  // the body: the photo's bytes [from, to)
    };
    const Case cases[] = {
        {"GET", "", 200, "", 0, n},
        {"HEAD", "", 200, "", 0, 0},
        {"GET", "bytes=0-9", 206, "bytes 0-9/" + size, 0, 10},
        {"GET", "bytes=-10", 206,
         "bytes " + std::to_string(n - 10) + "-" + std::to_string(n - 1) + "/" + size, n - 10, n},
        {"GET", "bytes=100-", 206, "bytes 100-" + std::to_string(n - 1) + "/" + size, 100, n},
        {"GET", "bytes=" + std::to_string(n - 3) + "-" + std::to_string(n + 100), 206,
         "bytes " + std::to_string(n - 3) + "-" + std::to_string(n - 1) + "/" + size, n - 3, n},
        {"GET", "bytes=" + size + "-", 416, "bytes */" + size, 0, 0},
    };
    for (const Case& c : cases) {
        rawhttp::Connection get(svc.port);
        get.write(c.method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                  (c.range.empty() ? "" : "Range: " + c.range + "\r\n") + "\r\n");
        const rawhttp::Connection::Received got = get.readToEnd(kGuardMs);
        EXPECT_TRUE(got.closed) << c.range;
        EXPECT_EQ(rawhttp::firstStatus(got.bytes), c.status) << c.range;
        EXPECT_EQ(header(got.bytes, "Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(header(got.bytes, "Content-Length"),
                  std::to_string(c.method == "HEAD" ? n : c.to - c.from))
            << c.range;
        EXPECT_TRUE(body(got.bytes) == photo.substr(c.from, c.to - c.from))
            << c.method << " " << c.range << ": " << body(got.bytes).size() << " bytes";
    }
}

}  // namespace
