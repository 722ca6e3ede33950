#include "common/BoundedServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace servercommon {

namespace {

// Waits until the socket is ready for `events`; false on time-out, error or hang-up.
bool ready(socket_t sock, short events, time_t sec, time_t usec) {
    const long long ms = static_cast<long long>(sec) * 1000 + usec / 1000;
    pollfd p{sock, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1 << 30)));
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & events) && !(p.revents & (POLLERR | POLLNVAL));
}

void addressOf(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                      service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// A connection's socket with a read buffer. The library reads lines one byte at a time and
// bodies in blocks: one-byte reads are counted per line and, up to the blank line that ends the
// headers, per request; past a limit this read and every later one fail.
class LineBoundedStream : public httplib::Stream {
  public:
    LineBoundedStream(socket_t sock, const LineLimits& limits, time_t readSec, time_t readUsec,
                      time_t writeSec, time_t writeUsec)
        : m_sock(sock),
          m_limits(limits),
          m_readSec(readSec),
          m_readUsec(readUsec),
          m_writeSec(writeSec),
          m_writeUsec(writeUsec) {}

    // A new request begins: its request line and headers are counted afresh.
    void startRequest() {
        m_inHead = true;
        m_head = 0;
        m_line = 0;
    }
    bool failed() const { return m_failed; }
    bool buffered() const { return m_offset < m_filled; }

    bool is_readable() const override {
        return buffered() || ready(m_sock, POLLIN, m_readSec, m_readUsec);
    }
    bool is_writable() const override {
        return ready(m_sock, POLLOUT, m_writeSec, m_writeUsec);
    }

    ssize_t read(char* ptr, size_t size) override {
        if (m_failed) {
            return -1;
        }
        ssize_t n;
        if (buffered()) {
            n = static_cast<ssize_t>(std::min(size, m_filled - m_offset));
            std::memcpy(ptr, m_buffer + m_offset, static_cast<size_t>(n));
            m_offset += static_cast<size_t>(n);
        } else {
            if (!ready(m_sock, POLLIN, m_readSec, m_readUsec)) {
                return -1;
            }
            if (size < sizeof m_buffer) {
                m_offset = m_filled = 0;
                n = receive(m_buffer, sizeof m_buffer);
                if (n <= 0) {
                    return n;
                }
                m_filled = static_cast<size_t>(n);
                n = static_cast<ssize_t>(std::min(size, m_filled));
                std::memcpy(ptr, m_buffer, static_cast<size_t>(n));
                m_offset = static_cast<size_t>(n);
            } else {
                n = receive(ptr, size);
            }
        }
        if (n > 0 && !count(ptr[0], size)) {
            m_failed = true;
            return -1;
        }
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        ssize_t n;
        do {
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            addressOf(address, length, ip, port);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            addressOf(address, length, ip, port);
        }
    }
    socket_t socket() const override { return m_sock; }

  private:
    ssize_t receive(char* into, size_t size) {
        ssize_t n;
        do {
            n = ::recv(m_sock, into, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    // False when a read of `asked` bytes, the first `c`, makes a line or a request's head too
    // long.
    bool count(char c, size_t asked) {
        if (asked != 1) {  // a block of a body
            m_line = 0;
            return true;
        }
        if (m_inHead && ++m_head > m_limits.maxHead) {
            return false;
        }
        if (c != '\n') {
            return ++m_line <= m_limits.maxLine;
        }
        // The blank line ("\r\n" or "\n") ends the headers.
        if (m_inHead && m_line <= 1) {
            m_inHead = false;
        }
        m_line = 0;
        return true;
    }

    socket_t m_sock;
    LineLimits m_limits;
    time_t m_readSec, m_readUsec, m_writeSec, m_writeUsec;
    char m_buffer[4096];
    size_t m_offset = 0, m_filled = 0;
    bool m_inHead = true;
    size_t m_head = 0, m_line = 0;
    bool m_failed = false;
};

}  // namespace

BoundedServer::BoundedServer(LineLimits limits) : m_limits(limits) {}

bool BoundedServer::waitForRequest(socket_t sock) const {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    // In short steps, so that a stopped server lets its connections go at once.
    while (svr_sock_ != INVALID_SOCKET) {
        if (ready(sock, POLLIN, 0, 50000)) {
            return true;
        }
        if (Clock::now() >= end) {
            return false;
        }
    }
    return false;
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    LineBoundedStream stream(sock, m_limits, read_timeout_sec_, read_timeout_usec_,
                             write_timeout_sec_, write_timeout_usec_);
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        if (svr_sock_ == INVALID_SOCKET || (!stream.buffered() && !waitForRequest(sock))) {
            break;
        }
        stream.startRequest();
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed || stream.failed()) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace servercommon
