/*
 * Tests httpGet and HttpFetch against a loopback server that accepts one connection at a time on
 * its own thread, reads the request headers, answers according to the path prefix, and closes the
 * connection. One test runs through success, a body over the size cap, a timeout, a dropped
 * connection, a refused connection, redirect and non-HTTP addresses, and a 500 reply that keeps
 * its body. For each case it checks ok, received, status, body, error text and failure kind.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "ClosedPort.h"
#include "HangGuard.h"
#include "platform/HttpClient.h"

namespace {

// A loopback HTTP server: /ok answers "hello", /missing 404, /error 500 with a body, /big 2000
// bytes, /redirect
// points to a file address, /silent never answers (until the client gives up), /drop closes the
// connection unanswered.
class LoopbackServer {
  public:
    // The address's port is left 0, so bind takes any free port and getsockname reads it back. On
    // any failure the port stays 0 and no thread starts, which the test asserts against.
    LoopbackServer() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_socket, 8) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // shutdown comes first so the accept blocked in serve fails and the loop returns; join can
    // then finish, and close comes only after the thread is done with the socket.
    ~LoopbackServer() {
        shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        close(m_socket);
    }
    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

  private:
    // Connections are served one after another; a silent client holds up every later request until
    // the client gives up.
    void serve() {
        for (;;) {
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string request;
            char buffer[1024];
            // Reads until the blank line that ends the headers, or until the peer closes or fails;
            // any request body is ignored.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string reply;
            // rfind at position 0 is a prefix test; the trailing space keeps "/ok" from matching a
            // longer path.
            if (request.rfind("GET /ok ", 0) == 0) {
                reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
            } else if (request.rfind("GET /error ", 0) == 0) {
                reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 8\r\n"
                        "Connection: close\r\n\r\n<e>1</e>";
            } else if (request.rfind("GET /big ", 0) == 0) {
                // No Content-Length: the 2000 bytes end when the connection closes, and they
                // exceed the test's 1000-byte cap.
                reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(2000, 'x');
            } else if (request.rfind("GET /redirect ", 0) == 0) {
                reply =
                    "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\n"
                    "Content-Length: 0\r\nConnection: close\r\n\r\n";
            } else if (request.rfind("GET /silent ", 0) == 0) {
                // Drains the connection until the client closes it and sends nothing, so the
                // client's timeout is the only way out.
                while (recv(client, buffer, sizeof buffer, 0) > 0) {
                }
            } else if (request.rfind("GET /drop ", 0) == 0) {
            } else {
                // Any other path, including /missing, gets an empty 404.
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            }
            if (!reply.empty()) {
                // MSG_NOSIGNAL turns a write to a client that has already gone away into an error
                // rather than a SIGPIPE that would end the test process.
                send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace

TEST(HttpClientTest, RepliesTimeOutsSizeCapAndAddresses) {
    LoopbackServer server;
    ASSERT_NE(server.port(), 0);
    platform::HttpLimits limits;
    // The hang guard, so that only the silent server's own short limit below ever runs out
    // (that server never answers: its time-out is the one outcome, however slow the machine).
    limits.connectTimeoutMs = testing_wait::kHangGuardMs;
    limits.timeoutMs = testing_wait::kHangGuardMs;
    // 1000 sits between the 5-byte /ok reply and the 2000-byte /big reply.
    limits.maxBytes = 1000;

    const platform::HttpResponse ok = platform::httpGet(server.url("/ok"), limits);
    EXPECT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), "hello");

    // A port bound but not listening refuses connections.
    const ClosedPort closed;
    ASSERT_GT(closed.port, 0);
    const std::string refusing = closed.baseUrl() + "/ok";

    using F = platform::HttpFailure;
    // An empty error string matches any text (find returns 0), so those cases only require some
    // error, as checked below. The redirect to a file address and the ftp address are expected to
    // fail as Other.
    struct Case {
        std::string url;
        const char* error;
        F failure;
        long timeoutMs = 0;  // 0: the shared limits
    } cases[] = {
        {server.url("/missing"), "HTTP status 404", F::None},
        {server.url("/big"), "reply larger than 1000 bytes", F::Other},
        {server.url("/silent"), "", F::TimedOut, 300},
        {server.url("/drop"), "", F::Other},
        {refusing, "", F::CannotConnect},
        {server.url("/redirect"), "", F::Other},
        {"file:///etc/hostname", "", F::Other},
        {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/ok", "", F::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A copy per case, so the silent server's 300 ms limit does not carry into later cases.
        platform::HttpLimits caseLimits = limits;
        if (c.timeoutMs != 0) {
            caseLimits.timeoutMs = c.timeoutMs;
        }
        const platform::HttpResponse response = platform::httpGet(c.url, caseLimits);
        EXPECT_FALSE(response.ok);
        EXPECT_TRUE(response.body.empty());
        EXPECT_FALSE(response.error.empty());
        EXPECT_NE(response.error.find(c.error), std::string::npos) << response.error;
        // Only a whole reply of another status counts as received.
        EXPECT_EQ(response.received, c.url == server.url("/missing"));
        // Compared as int so a mismatch prints as a number.
        EXPECT_EQ(int(response.failure), int(c.failure)) << response.error;
    }

    // A reply of any status keeps its body for callers whose protocol answers in it.
    const platform::HttpResponse failed = platform::httpGet(server.url("/error"), limits);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.received);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(std::string(failed.body.begin(), failed.body.end()), "<e>1</e>");

    // In the background: the answer waits in the handle.
    auto fetch = platform::HttpFetch::start(server.url("/ok"), limits);
    fetch->wait();
    EXPECT_TRUE(fetch->done());
    const platform::HttpResponse later = fetch->take();
    EXPECT_TRUE(later.ok) << later.error;
    EXPECT_EQ(later.body.size(), 5u);
}
