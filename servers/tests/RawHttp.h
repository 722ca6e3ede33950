#pragma once
// Requests written byte by byte to a loopback server, for bodies an ordinary client does not
// send: chunked bodies of any length, compressed bodies, bodies on routes that read none, lines
// without end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "HangGuard.h"

namespace rawhttp {

class Connection {
  public:
    // From `from` (a loopback address such as "127.0.0.2"; the system's choice when null), with
    // a receive buffer of `receiveBuffer` bytes when given (a client that reads nothing then
    // takes little), and a send buffer of `sendBuffer` bytes when given (a write then lasts
    // until the server has read most of it).
    explicit Connection(int port, const char* from = nullptr, int receiveBuffer = 0,
                        int sendBuffer = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        if (sendBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        }
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // False when the peer no longer takes bytes.
    bool write(const std::string& bytes) {
        std::size_t done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return m_fd >= 0;
    }
    // Sends what the socket takes now, without waiting: the bytes sent (0 when closed or full).
    std::size_t writeSome(const std::string& bytes) {
        if (m_fd < 0) return 0;
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 ? std::size_t(n) : 0;
    }
    // True when the server has begun to answer (or closed), within `ms`.
    bool answered(int ms = 0) {
        pollfd p{m_fd, POLLIN, 0};
        return m_fd < 0 || ::poll(&p, 1, ms) == 1;
    }
    // The status of the reply (0 when none comes within `ms`).
    int status(int ms = int(testing_wait::kHangGuardMs)) {
        std::string head;
        pollfd p{m_fd, POLLIN, 0};
        while (m_fd >= 0 && head.find("\r\n") == std::string::npos && ::poll(&p, 1, ms) == 1) {
            char buffer[512];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, std::size_t(n));
        }
        int code = 0;
        return std::sscanf(head.c_str(), "HTTP/1.%*d %d", &code) == 1 ? code : 0;
    }

    // Everything the server sends until it closes the connection, waiting at most `ms` in all.
    struct Received {
        std::string bytes;
        bool closed = false;  // the server closed the connection within the time
        bool reset = false;   // by a reset (read as EPIPE once the server's end had come)
    };
    Received readToEnd(int ms = int(testing_wait::kHangGuardMs)) {
        Received r;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_fd >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != 1) break;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                r.closed = true;
                r.reset = n < 0 && (errno == ECONNRESET || errno == EPIPE);
                break;
            }
            r.bytes.append(buffer, std::size_t(n));
        }
        return r;
    }
    // Reads into `bytes` until it holds `size` bytes, waiting at most `ms` for each piece: false
    // when the server closed or nothing came.
    bool readUpTo(std::string& bytes, std::size_t size, int ms = 10000) {
        while (m_fd >= 0 && bytes.size() < size) {
            pollfd p{m_fd, POLLIN, 0};
            char buffer[4096];
            if (::poll(&p, 1, ms) != 1)
                return false;
            const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, size - bytes.size()), 0);
            if (n <= 0)
                return false;
            bytes.append(buffer, std::size_t(n));
        }
        return m_fd >= 0;
    }
    // Reads until `bytes` holds the whole reply that begins at `start`, framed by its
    // Content-Length: false when the server closed first or nothing came within `ms`.
    bool readReply(std::string& bytes, std::size_t start = 0, int ms = 10000) {
        for (;;) {
            const std::size_t head = bytes.find("\r\n\r\n", start);
            if (head == std::string::npos) {
                if (!readUpTo(bytes, bytes.size() + 1, ms))
                    return false;
                continue;
            }
            const std::size_t at = bytes.find("\r\nContent-Length: ", start);
            const std::size_t end =
                head + 4 +
                (at < head ? std::size_t(std::strtoull(bytes.c_str() + at + 18, nullptr, 10)) : 0);
            return readUpTo(bytes, end, ms);
        }
    }
    bool open() const { return m_fd >= 0; }
    // True when the server has closed or reset the connection, whatever of its bytes is still
    // unread.
    bool ended() {
        pollfd p{m_fd, POLLRDHUP, 0};
        return m_fd < 0 || (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)));
    }

  private:
    int m_fd = -1;
};

// How many replies (status lines) the bytes hold.
inline int replyCount(const std::string& bytes) {
    int count = 0;
    for (std::size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos; at = bytes.find("HTTP/1.1 ", at + 1)) {
        ++count;
    }
    return count;
}

// The status of the first reply in the bytes (0 when none).
inline int firstStatus(const std::string& bytes) {
    int code = 0;
    return std::sscanf(bytes.c_str(), "HTTP/1.%*d %d", &code) == 1 ? code : 0;
}

// A chunked POST of `total` bytes ('a') in chunks of up to 16 KiB; stops sending once the
// server answers. The status of the reply.
inline int postChunked(int port, const std::string& path, std::size_t total,
                       const std::string& headers = "") {
    Connection c(port);
    if (!c.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                 "Transfer-Encoding: chunked\r\n\r\n")) {
        return 0;
    }
    const std::string block(16 * 1024, 'a');
    std::size_t sent = 0;
    while (sent < total && !c.answered()) {
        const std::size_t n = std::min(block.size(), total - sent);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        if (!c.write(size + block.substr(0, n) + "\r\n")) break;
        sent += n;
    }
    if (sent == total) c.write("0\r\n\r\n");
    return c.status();
}

// A POST with the body as it is and the given headers (Content-Length added).
inline int post(int port, const std::string& method, const std::string& path,
                const std::string& body, const std::string& headers = "") {
    Connection c(port);
    c.write(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    c.write(body);
    return c.status();
}

// Sends `head`, then `unit` over and over while the server takes them, up to `total` bytes: the
// bytes sent after the head and the reply's status (0 when the server closed without one).
struct Flood {
    std::size_t sent = 0;
    int status = 0;
};
inline Flood flood(int port, const std::string& head, const std::string& unit, std::size_t total) {
    Connection c(port);
    Flood f;
    if (!c.write(head)) return f;
    std::string block;
    while (block.size() < 64 * 1024) block += unit;
    while (f.sent < total && !c.answered() && c.write(block)) {
        f.sent += block.size();
    }
    f.status = c.status();
    return f;
}

// Sends `head`, then the bytes of `rest` one at a time, `pauseMs` apart, until the server answers
// or closes: how many bytes of `rest` it took by then (all of them when it never did).
inline std::size_t trickle(int port, const std::string& head, const std::string& rest, int pauseMs) {
    Connection c(port);
    if (!c.write(head)) return 0;
    for (std::size_t sent = 0; sent < rest.size(); ++sent) {
        if (c.answered(pauseMs) || !c.write(rest.substr(sent, 1))) return sent;
    }
    return rest.size();
}

}  // namespace rawhttp
