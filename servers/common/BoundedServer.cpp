#include "common/BoundedServer.h"

#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "common/ConnectionThreads.h"
#include "common/HttpHead.h"

namespace servercommon {

using Clock = std::chrono::steady_clock;

namespace {
// The bytes a connection may hold without drawing on the budget: a plain request from a busy
// address still passes.
constexpr std::size_t kFreeBytes = 16 * 1024;
}  // namespace

struct BoundedServer::Connection {
    enum State { Idle, Head, Body, Closing };

    Connection(socket_t s, std::size_t requests, ByteBudget& b, std::string from)
        : sock(s), requestsLeft(requests), budget(b), address(std::move(from)) {}
    ~Connection() {
        budget.give(address, charged);
        ::close(sock);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection now holds `held` bytes of requests: false, with nothing changed, when the
    // budget cannot take them.
    bool charge(std::size_t held) {
        const std::size_t want = held > kFreeBytes ? held - kFreeBytes : 0;
        if (want > charged && !budget.take(address, want - charged)) {
            return false;
        }
        if (want < charged) {
            budget.give(address, charged - want);
        }
        charged = want;
        return true;
    }

    const socket_t sock;
    std::size_t requestsLeft;
    ByteBudget& budget;
    const std::string address;
    std::size_t charged = 0;  // taken from the budget
    State state = Idle;
    std::string in;           // bytes read and not served yet
    std::size_t checked = 0;  // where the head's next check resumes
    std::size_t headLength = 0;
    Framing framing;
    std::size_t bodyLimit = 0;
    ChunkScan chunks;
    Clock::time_point bodyStart;
    std::size_t drained = 0;  // bytes thrown away while closing
    Clock::time_point deadline;
    std::uint64_t age = 0;  // order of entry into the room
};

namespace {

// A closing connection's bytes are read and dropped for a while, so that its last reply is not
// cut off by a reset.
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr std::size_t kDrainBytes = 1 << 20;
// After holding this much at once, the server gives freed memory back once it is quiet.
constexpr std::size_t kTrimAfterBytes = 8 << 20;
constexpr auto kTrimEvery = std::chrono::seconds(2);
// Reads of bodies and drains in one turn of the room, after every new connection and head.
constexpr int kBulkReadsPerTurn = 32;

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

// The statuses with which the library refuses a request whose body it may not have read.
bool refusal(int status) {
    return status == 400 || status == 413 || status == 414 || status == 417 || status == 431 ||
           status >= 500;
}

// A connection's socket with a read buffer, which starts with the bytes the waiting room read.
// The library reads lines one byte at a time and bodies in blocks: one-byte reads are counted
// per line and, up to the blank line that ends the headers, per request; past a limit this read
// and every later one fail. Reads wait no longer than the read time-out, the end of the head's
// time, or the time the body's minimum rate allows for the bytes so far. A reply that refuses
// its request is sent with "Connection: close" and marks the connection for closing.
class LineBoundedStream : public httplib::Stream {
  public:
    LineBoundedStream(socket_t sock, const ConnectionLimits& limits,
                      const std::atomic<socket_t>& listening, Clock::duration readTimeout,
                      time_t writeSec, time_t writeUsec, std::string buffered)
        : m_sock(sock),
          m_limits(limits),
          m_listening(listening),
          m_readTimeout(readTimeout),
          m_writeSec(writeSec),
          m_writeUsec(writeUsec),
          m_buffer(std::move(buffered)) {}

    // A new request begins: its request line and headers are counted and timed afresh.
    void startRequest() {
        m_inHead = true;
        m_head = 0;
        m_line = 0;
        m_headEnd = Clock::now() + m_limits.headTime;
        m_awaitingReply = true;
    }
    bool failed() const { return m_failed; }
    // A reply that closes the connection has been sent.
    bool closing() const { return m_closing; }
    bool buffered() const { return m_offset < m_buffer.size(); }
    // The bytes read past the last request.
    std::string takeBuffered() {
        std::string rest = m_buffer.substr(std::min(m_offset, m_buffer.size()));
        m_buffer.clear();
        m_offset = 0;
        return rest;
    }
    void putBack(std::string bytes) {
        m_buffer = std::move(bytes);
        m_offset = 0;
    }
    bool writeAll(std::string_view data) {
        while (!data.empty()) {
            if (!is_writable()) {
                return false;
            }
            ssize_t n;
            do {
                n = ::send(m_sock, data.data(), data.size(), MSG_NOSIGNAL);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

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
            n = static_cast<ssize_t>(std::min(size, m_buffer.size() - m_offset));
            std::memcpy(ptr, m_buffer.data() + m_offset, static_cast<size_t>(n));
            m_offset += static_cast<size_t>(n);
        } else {
            if (!waitReadable()) {
                m_failed = true;
                return -1;
            }
            if (size < kBlock) {
                m_buffer.resize(kBlock);
                m_offset = 0;
                n = receive(m_buffer.data(), kBlock);
                m_buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
                if (n <= 0) {
                    return n;
                }
                n = static_cast<ssize_t>(std::min(size, m_buffer.size()));
                std::memcpy(ptr, m_buffer.data(), static_cast<size_t>(n));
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
        std::string_view data(ptr, size);
        std::string closed;
        if (m_awaitingReply) {
            // The library writes a reply's status line and headers in one piece.
            const int status = replyStatus(data);
            if (status >= 200) {
                m_awaitingReply = false;
                if (refusal(status) || saysClose(data)) {
                    m_closing = true;
                    if (data.size() >= 4 && data.find("\r\n\r\n") == data.size() - 4) {
                        closed = closingHead(data);
                        data = closed;
                    }
                }
            }
        }
        return writeAll(data) ? static_cast<ssize_t>(size) : -1;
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
    static constexpr std::size_t kBlock = 4096;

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
    std::string m_buffer;
    size_t m_offset = 0;
    bool m_inHead = true;
    size_t m_head = 0, m_line = 0;
    bool m_failed = false;
    bool m_awaitingReply = false;
    bool m_closing = false;
};

}  // namespace

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

BoundedServer::BoundedServer(ConnectionLimits limits) : m_limits(limits) {
    // Whatever a handler throws, the reply shows none of it.
    set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.headers.clear();
        response.set_header("Connection", "close");
        response.set_content("Internal error\n", "text/plain");
    });
}

BoundedServer::~BoundedServer() = default;

void BoundedServer::setListenState(int state) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listenState = state;
    }
    m_changed.notify_all();
}

bool BoundedServer::listen_after_bind() {
    socket_t listener;
    int wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listener = svr_sock_;
        if (m_listenState == 1) {
            return false;  // listening already
        }
        if (m_stopped || listener == INVALID_SOCKET || m_listenState != 0) {
            const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
            if (sock != INVALID_SOCKET) {
                ::close(sock);
            }
            m_listenState = 2;
            m_changed.notify_all();
            return false;
        }
        wake = m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_budget = std::make_unique<ByteBudget>(m_limits.maxHeldBytes, m_limits.maxAddressBytes);
        m_listenState = 1;
    }
    m_changed.notify_all();
    return serveRoom(listener, wake);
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (m_listenState == 1) {
        // The room owns the listening socket: it closes it as it ends.
        if (sock != INVALID_SOCKET) {
            ::shutdown(sock, SHUT_RDWR);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    } else if (sock != INVALID_SOCKET) {
        ::close(sock);
    }
}

bool BoundedServer::waitUntilListening() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_listenState != 0; });
    return m_listenState == 1;
}

void BoundedServer::giveBack(std::shared_ptr<Connection> connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_listenState != 1 || m_stopped) {
        return;  // closed as it goes
    }
    m_handedBack.push_back(std::move(connection));
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

bool BoundedServer::serveRoom(socket_t listener, int wake) {
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    const auto watch = [poller](int fd) {
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP;
        e.data.fd = fd;
        return ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &e) == 0;
    };
    watch(listener);
    watch(wake);

    std::unordered_map<int, std::shared_ptr<Connection>> room;
    std::map<std::uint64_t, int> byAge;  // oldest first
    std::uint64_t entries = 0;
    const auto idleTime = std::chrono::seconds(keep_alive_timeout_sec_);
    ConnectionThreads workers(m_limits.maxConnections);

    const auto leave = [&](int fd) {
        const auto it = room.find(fd);
        std::shared_ptr<Connection> c = std::move(it->second);
        room.erase(it);
        byAge.erase(c->age);
        ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
        return c;
    };
    const auto startClosing = [&](Connection& c) {
        ::shutdown(c.sock, SHUT_WR);
        c.state = Connection::Closing;
        c.in.clear();
        c.in.shrink_to_fit();
        c.charge(0);
        c.deadline = Clock::now() + kDrainTime;
    };
    const auto sendNow = [](Connection& c, std::string_view bytes) {
        [[maybe_unused]] const ssize_t n =
            ::send(c.sock, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    };
    const auto refuse = [&](Connection& c, int status) {
        sendNow(c, refusalReply(status));
        startClosing(c);
    };
    const auto dispatch = [&](int fd) {
        Connection& c = *room.at(fd);
        if (m_busy >= m_limits.maxConnections + m_limits.maxQueued) {
            refuse(c, 503);
            return;
        }
        std::shared_ptr<Connection> taken = leave(fd);
        taken->checked = 0;
        taken->chunks = {};
        ++m_busy;
        workers.enqueue([this, taken] { serve(taken); });
    };
    // A body goes to a worker once it is whole; one past its route's limit is refused.
    const auto gather = [&](int fd) {
        Connection& c = *room.at(fd);
        const std::string_view body = std::string_view(c.in).substr(c.headLength);
        bool whole;
        if (c.framing.kind == Framing::Length) {
            whole = body.size() >= c.framing.length;
        } else {
            const HeadCheck scan = checkChunked(body, m_limits.maxLine, c.chunks);
            if (scan.kind == HeadCheck::Refused) {
                refuse(c, scan.status);
                return;
            }
            // The chunks' data within the limit, their framing within a quarter more.
            if (c.chunks.announced > c.bodyLimit ||
                (scan.kind != HeadCheck::Complete && body.size() > c.bodyLimit + c.bodyLimit / 4 + kFreeBytes)) {
                refuse(c, 413);
                return;
            }
            whole = scan.kind == HeadCheck::Complete;
        }
        if (whole) {
            dispatch(fd);
            return;
        }
        const auto allowed = std::chrono::milliseconds(
            body.size() * 1000 / std::max<std::size_t>(m_limits.minBodyRate, 1));
        c.deadline = c.bodyStart + m_limits.bodyGrace + allowed;
    };
    const auto bodyLimit = [this](std::string_view path) { return bodyLimitFor(path); };
    // A head that came whole goes on with its body, or to a worker; a bad one is refused.
    const auto examine = [&](int fd) {
        Connection& c = *room.at(fd);
        if (c.state == Connection::Body) {
            gather(fd);
            return;
        }
        if (c.state == Connection::Idle && !c.in.empty()) {
            c.state = Connection::Head;
            c.deadline = Clock::now() + m_limits.headTime;
        }
        const HeadCheck head = checkHead(c.in, m_limits.maxLine, m_limits.maxHead, &c.checked);
        if (head.kind == HeadCheck::Refused) {
            refuse(c, head.status);
        } else if (head.kind == HeadCheck::Complete) {
            Admission a = admit(std::string_view(c.in).substr(0, head.length), bodyLimit);
            if (a.kind == Admission::Refuse) {
                refuse(c, a.status);
                return;
            }
            c.in.replace(0, head.length, a.head);
            c.headLength = a.head.size();
            c.charge(c.in.size());  // no larger than before
            c.framing = a.framing;
            c.bodyLimit = a.limit;
            if (a.kind == Admission::Serve) {
                dispatch(fd);
                return;
            }
            c.state = Connection::Body;
            c.bodyStart = Clock::now();
            if (a.sendContinue && c.in.size() == c.headLength) {
                sendNow(c, kContinueReply);
            }
            gather(fd);
        }
    };
    const auto enter = [&](std::shared_ptr<Connection> c) {
        if (room.size() >= std::max<std::size_t>(m_limits.maxWaiting, 1)) {
            leave(byAge.begin()->second);  // the longest waiting makes room
        }
        const int fd = c->sock;
        if (!watch(fd)) {
            return;
        }
        c->age = ++entries;
        if (c->state == Connection::Idle) {
            c->deadline = Clock::now() + idleTime;
        }
        byAge.emplace(c->age, fd);
        Connection& entered = *c;
        room.emplace(fd, std::move(c));
        if (entered.state == Connection::Closing || entered.in.empty()) {
            return;
        }
        if (!entered.charge(entered.in.size())) {
            refuse(entered, 503);
            return;
        }
        examine(fd);
    };
    const auto accept = [&] {
        for (int i = 0; i < 64; ++i) {
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const socket_t sock =
                ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
            if (sock == INVALID_SOCKET) {
                if (errno == EMFILE || errno == ENFILE) {
                    if (!byAge.empty()) {
                        leave(byAge.begin()->second);
                    } else {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
                return;
            }
            const int one = 1;
            ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string address;
            int port = 0;
            addressOf(from, fromLength, address, port);
            enter(std::make_shared<Connection>(sock, std::max<std::size_t>(keep_alive_max_count_, 1),
                                               *m_budget, std::move(address)));
        }
    };
    const auto readable = [&](int fd) {
        Connection& c = *room.at(fd);
        char buffer[16 * 1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        if (n <= 0) {
            leave(fd);
        } else if (c.state == Connection::Closing) {
            c.drained += static_cast<std::size_t>(n);
            if (c.drained > kDrainBytes) {
                leave(fd);
            }
        } else if (!c.charge(c.in.size() + static_cast<std::size_t>(n))) {
            refuse(c, 503);
        } else {
            c.in.append(buffer, static_cast<std::size_t>(n));
            examine(fd);
        }
    };

    Clock::time_point nextSweep = Clock::now(), nextTrim = nextSweep + kTrimEvery;
    bool trimDue = false;
    epoll_event events[256];
    while (!m_stopped) {
        const int n = ::epoll_wait(poller, events, 256, 100);
        if (m_stopped) {
            break;
        }
        // New connections and heads first; bodies and drains then, a few reads a turn, so that
        // a plain request is not kept waiting behind the bytes of many large bodies.
        bool bulk[256] = {};
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listener) {
                accept();
            } else if (fd == wake) {
                std::uint64_t count;
                [[maybe_unused]] const ssize_t r = ::read(wake, &count, sizeof count);
                std::vector<std::shared_ptr<Connection>> back;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    back.swap(m_handedBack);
                }
                for (auto& c : back) {
                    enter(std::move(c));
                }
            } else if (const auto it = room.find(fd); it != room.end()) {
                const Connection::State state = it->second->state;
                if (state == Connection::Body || state == Connection::Closing) {
                    bulk[i] = true;
                } else {
                    readable(fd);
                }
            }
        }
        int bulkReads = 0;
        for (int i = 0; i < n && bulkReads < kBulkReadsPerTurn; ++i) {
            if (bulk[i] && room.count(events[i].data.fd)) {
                readable(events[i].data.fd);
                ++bulkReads;
            }
        }
        // Connections past their time are closed.
        const Clock::time_point now = Clock::now();
        if (now >= nextSweep) {
            nextSweep = now + std::chrono::milliseconds(100);
            std::vector<int> expired;
            for (const auto& [fd, c] : room) {
                if (c->deadline <= now) expired.push_back(fd);
            }
            for (const int fd : expired) {
                leave(fd);
            }
        }
        // Much held and now let go: the memory goes back to the system once nothing is served.
        if (now >= nextTrim) {
            nextTrim = now + kTrimEvery;
            trimDue = trimDue || m_budget->takePeak() >= kTrimAfterBytes;
            if (trimDue && m_busy == 0 && m_budget->used() < kTrimAfterBytes / 8) {
                ::malloc_trim(0);
                trimDue = false;
            }
        }
    }

    ::close(listener);
    std::vector<std::shared_ptr<Connection>> back;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listenState = 2;
        back.swap(m_handedBack);
    }
    back.clear();
    room.clear();
    workers.shutdown();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ::close(m_wake);
        m_wake = -1;
    }
    ::close(poller);
    m_changed.notify_all();
    return true;
}

void BoundedServer::serve(const std::shared_ptr<Connection>& connection) {
    struct Done {
        std::atomic<std::size_t>& busy;
        ~Done() { --busy; }
    } done{m_busy};
    Connection& c = *connection;
    const auto readTimeout =
        std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_);
    LineBoundedStream stream(c.sock, m_limits, svr_sock_,
                             std::chrono::duration_cast<Clock::duration>(readTimeout),
                             write_timeout_sec_, write_timeout_usec_, std::move(c.in));
    c.in.clear();
    const auto closeGently = [&] {
        ::shutdown(c.sock, SHUT_WR);
        c.state = Connection::Closing;
        c.deadline = Clock::now() + kDrainTime;
        giveBack(connection);
    };
    // One request: whole when it comes here, so the worker never waits for the client's bytes.
    stream.startRequest();
    bool closed = false;
    const bool last = c.requestsLeft <= 1;
    const bool ok = process_request(stream, last, closed, nullptr);
    --c.requestsLeft;
    c.charge(0);
    if (stream.closing()) {
        closeGently();
        return;
    }
    if (!ok || closed || last || stream.failed() || m_stopped) {
        return;  // closed with its last holder
    }
    // What came after it is checked in the room, as every head is.
    c.in = stream.takeBuffered();
    c.state = Connection::Idle;
    giveBack(connection);
}

}  // namespace servercommon
