#include "common/BoundedServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/ConnectionThreads.h"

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

using Clock = std::chrono::steady_clock;

// Waits until the socket is readable, the time is up, or the server stops listening (in short
// steps, so that a stopped server lets its connections go at once).
bool readableBy(socket_t sock, Clock::time_point end, const std::atomic<socket_t>& listening) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || listening == INVALID_SOCKET) {
            return false;
        }
        const long long step = std::min<long long>(left.count(), 100);
        if (ready(sock, POLLIN, 0, step * 1000)) {
            return true;
        }
    }
}

// A connection's socket with a read buffer. The library reads lines one byte at a time and
// bodies in blocks: one-byte reads are counted per line and, up to the blank line that ends the
// headers, per request; past a limit this read and every later one fail. Reads wait no longer
// than the read time-out, the end of the head's time, or the time the body's minimum rate allows
// for the bytes so far.
class LineBoundedStream : public httplib::Stream {
  public:
    LineBoundedStream(socket_t sock, const ConnectionLimits& limits,
                      const std::atomic<socket_t>& listening, Clock::duration readTimeout,
                      time_t writeSec, time_t writeUsec)
        : m_sock(sock),
          m_limits(limits),
          m_listening(listening),
          m_readTimeout(readTimeout),
          m_writeSec(writeSec),
          m_writeUsec(writeUsec) {}

    // A new request begins: its request line and headers are counted and timed afresh.
    void startRequest() {
        m_inHead = true;
        m_head = 0;
        m_line = 0;
        m_headEnd = Clock::now() + m_limits.headTime;
    }
    bool failed() const { return m_failed; }
    bool buffered() const { return m_offset < m_filled; }

    bool is_readable() const override { return buffered() || waitReadable(); }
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
            if (!waitReadable()) {
                m_failed = true;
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
        if (n > 0 && !count(ptr[0], size, static_cast<size_t>(n))) {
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
    bool waitReadable() const {
        Clock::time_point end = Clock::now() + m_readTimeout;
        if (m_inHead) {
            end = std::min(end, m_headEnd);
        } else {
            const auto allowed = std::chrono::milliseconds(
                m_bodyBytes * 1000 / std::max<std::size_t>(m_limits.minBodyRate, 1));
            end = std::min(end, m_bodyStart + m_limits.bodyGrace + allowed);
        }
        return readableBy(m_sock, end, m_listening);
    }

    ssize_t receive(char* into, size_t size) {
        ssize_t n;
        do {
            n = ::recv(m_sock, into, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    // False when a read of `asked` bytes that gave `got`, the first `c`, makes a line or a
    // request's head too long.
    bool count(char c, size_t asked, size_t got) {
        if (!m_inHead) {
            m_bodyBytes += got;
        }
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
            m_bodyStart = Clock::now();
            m_bodyBytes = 0;
        }
        m_line = 0;
        return true;
    }

    socket_t m_sock;
    const ConnectionLimits& m_limits;
    const std::atomic<socket_t>& m_listening;
    Clock::duration m_readTimeout;
    time_t m_writeSec, m_writeUsec;
    Clock::time_point m_headEnd, m_bodyStart;
    size_t m_bodyBytes = 0;
    char m_buffer[4096];
    size_t m_offset = 0, m_filled = 0;
    bool m_inHead = true;
    size_t m_head = 0, m_line = 0;
    bool m_failed = false;
};

}  // namespace

BoundedServer::BoundedServer(ConnectionLimits limits) : m_limits(limits) {
    new_task_queue = [this] { return new ConnectionThreads(m_limits.maxConnections); };
}

void BoundedServer::setListenState(int state) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listenState = state;
    }
    m_changed.notify_all();
}

bool BoundedServer::listen_after_bind() {
    if (m_stopped) {
        const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
        if (sock != INVALID_SOCKET) {
            ::close(sock);
        }
        setListenState(2);
        return false;
    }
    setListenState(1);
    const bool ok = httplib::Server::listen_after_bind();
    setListenState(2);
    return ok;
}

void BoundedServer::widenBacklog() {
    // The library listens with a backlog of 5: many clients connecting at once would wait for
    // SYN retries.
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET) {
        ::listen(sock, SOMAXCONN);
    }
}

bool BoundedServer::bind_to_port(const std::string& host, int port, int socket_flags) {
    const bool ok = httplib::Server::bind_to_port(host, port, socket_flags);
    widenBacklog();
    return ok;
}

int BoundedServer::bind_to_any_port(const std::string& host, int socket_flags) {
    const int port = httplib::Server::bind_to_any_port(host, socket_flags);
    widenBacklog();
    return port;
}

bool BoundedServer::listen(const std::string& host, int port, int socket_flags) {
    return bind_to_port(host, port, socket_flags) && listen_after_bind();
}

void BoundedServer::stop() {
    m_stopped = true;
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }
}

bool BoundedServer::waitUntilListening() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_listenState != 0; });
    return m_listenState == 1;
}

bool BoundedServer::waitForRequest(socket_t sock) const {
    return readableBy(sock, Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_), svr_sock_);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    const auto readTimeout =
        std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_);
    LineBoundedStream stream(sock, m_limits, svr_sock_,
                             std::chrono::duration_cast<Clock::duration>(readTimeout),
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
