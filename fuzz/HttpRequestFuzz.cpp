// Requests as the servers read them, on arbitrary bytes: the first byte picks the score server or
// the social service (their real routes, on stores in a scratch folder), the rest is what a
// connection sends. Each head is checked as the waiting room checks it (whole and in two pieces,
// which must agree) and admitted, its body framed, and a request that passes is run through the
// HTTP library and the routes as a worker runs it. No reply may be a 500 or a "100 Continue",
// show an exception in its head, or be a multipart of ranges.

#include <httplib.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/BoundedServer.h"
#include "common/HttpHead.h"
#include "net/HighScoreSettings.h"
#include "score/ScoreHttp.h"
#include "score/ScoreService.h"
#include "score/ScoreStore.h"
#include "social/SocialService.h"
#include "social/SocialStore.h"

namespace {

using servercommon::HeadCheck;

constexpr std::size_t kMaxLine = 8 * 1024, kMaxHead = 64 * 1024;

class Server : public servercommon::BoundedServer {
  public:
    using httplib::Server::process_request;
};

// The bytes of one connection; what the server writes is kept.
class MemoryStream : public httplib::Stream {
  public:
    explicit MemoryStream(std::string_view in) : m_in(in) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, m_in.size() - m_at);
        std::memcpy(ptr, m_in.data() + m_at, n);
        m_at += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        out.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 8642;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::size_t consumed() const { return m_at; }
    std::string out;

  private:
    std::string_view m_in;
    std::size_t m_at = 0;
};

struct Servers {
    Servers() {
        char pattern[] = "/tmp/qorj5-fuzz-http-XXXXXX";
        dir = ::mkdtemp(pattern) ? pattern : "/tmp";
        std::string error;
        scoreStore = scoreserver::ScoreStore::open(dir + "/scores.sqlite", error);
        socialStore = socialservice::SocialStore::open(dir + "/social.sqlite", error);
        if (!scoreStore || !socialStore) __builtin_trap();
        scoreService = std::make_unique<scoreserver::ScoreService>(*scoreStore, HighScoreSettings::scrambleKey());
        scoreserver::mountScoreRoutes(score, *scoreService);
        socialservice::ServiceConfig config;
        config.apiKey = "0123456789abcdef0123456789abcdef";
        config.apiSecret = "fedcba9876543210fedcba9876543210";
        config.dataDir = dir + "/data";
        config.maxPhotoBytes = 64 * 1024;
        socialService = std::make_unique<socialservice::SocialService>(*socialStore, config);
        socialService->mount(social);
    }
    ~Servers() {
        std::error_code ec;
        if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    std::unique_ptr<scoreserver::ScoreStore> scoreStore;
    std::unique_ptr<socialservice::SocialStore> socialStore;
    std::unique_ptr<scoreserver::ScoreService> scoreService;
    std::unique_ptr<socialservice::SocialService> socialService;
    Server score, social;
};

void same(const HeadCheck& a, const HeadCheck& b) {
    if (a.kind != b.kind || a.length != b.length || a.status != b.status) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Servers servers;
    if (size < 2) return 0;
    Server& server = data[0] & 1 ? servers.social : servers.score;
    const std::size_t split = data[1];
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    for (int request = 0; request < 4 && !bytes.empty(); ++request) {
        const HeadCheck head = servercommon::checkHead(bytes, kMaxLine, kMaxHead);
        // Checked in two pieces, resumed, the head ends the same way.
        std::size_t resume = 0;
        const HeadCheck first = servercommon::checkHead(bytes.substr(0, std::min(split, bytes.size())),
                                                        kMaxLine, kMaxHead, &resume);
        if (first.kind == HeadCheck::Incomplete) {
            same(servercommon::checkHead(bytes, kMaxLine, kMaxHead, &resume), head);
        } else if (first.kind == HeadCheck::Refused) {
            if (head.kind != HeadCheck::Refused) __builtin_trap();
        } else {
            same(first, head);
        }
        if (head.kind != HeadCheck::Complete) break;
        if (head.length > bytes.size()) __builtin_trap();

        // Admitted as the room admits it: refused, or passed on with its head tidied.
        const servercommon::Admission admitted = servercommon::admit(
            bytes.substr(0, head.length), [&](std::string_view path) { return server.bodyLimitFor(path); });
        if (admitted.kind == servercommon::Admission::Refuse) break;
        // Tidied, a head grows by no more than the zero length it may be given.
        if (admitted.head.size() > head.length + std::strlen("Content-Length: 0\r\n")) __builtin_trap();
        std::string passed = admitted.head;
        passed.append(bytes.substr(head.length));
        if (admitted.framing.kind == servercommon::Framing::Chunked) {
            servercommon::ChunkScan scan;
            const HeadCheck body = servercommon::checkChunked(std::string_view(passed).substr(admitted.head.size()),
                                                              kMaxLine, scan);
            if (body.kind == HeadCheck::Complete && body.length > passed.size() - admitted.head.size()) {
                __builtin_trap();
            }
            if (scan.data > scan.announced) __builtin_trap();
        }

        MemoryStream stream(passed);
        bool closed = false;
        server.process_request(stream, false, closed, nullptr);
        const int status = servercommon::replyStatus(stream.out);
        const std::string_view replyHead = std::string_view(stream.out).substr(0, stream.out.find("\r\n\r\n"));
        if (status == 500 || status == 100 || replyHead.find("EXCEPTION") != std::string_view::npos) {
            __builtin_trap();
        }
        // No reply is a multipart of ranges.
        if (replyHead.find("multipart/byteranges") != std::string_view::npos) __builtin_trap();
        // An unsatisfiable range names only the whole length, as the room sends it.
        if (status == 416) {
            const std::string fixed = servercommon::fixedReplyHead(std::string(replyHead) + "\r\n\r\n");
            const std::size_t range = fixed.find("Content-Range: ");
            if (range != std::string::npos && fixed.compare(range, std::strlen("Content-Range: bytes */"), "Content-Range: bytes */") != 0) __builtin_trap();
        }
        if (closed || servercommon::saysClose(stream.out)) break;
        const std::size_t used = stream.consumed() - std::min(stream.consumed(), admitted.head.size());
        bytes.remove_prefix(std::min(head.length + used, bytes.size()));
    }
    return 0;
}
