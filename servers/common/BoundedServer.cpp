#include "common/BoundedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>
#include <unordered_map>

#include "common/ByteBudget.h"
#include "common/ConnectionThreads.h"
#include "common/HttpHead.h"
#include "common/StartHold.h"

namespace servercommon {

using Clock = std::chrono::steady_clock;

struct BoundedServer::FileBody {
    explicit FileBody(int f) : fd(f) {}
    ~FileBody() { ::close(fd); }
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    const int fd;
    std::uint64_t at = 0, end = 0;
};

namespace {

// The bytes a connection may hold without drawing on its address's share: a plain request from
// a busy address still passes.
constexpr std::size_t kFreeBytes = 16 * 1024;
// The window over which a body's rate is checked, and how often a reply's is.
constexpr auto kRateWindow = std::chrono::seconds(2);
// A closing connection's bytes are read and dropped for a while, so that its last reply is not
// cut off by a reset.
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr std::size_t kDrainBytes = 1 << 20;
constexpr auto kTrimEvery = std::chrono::seconds(2);
// Below this much held, the server counts as quiet.
constexpr std::size_t kQuietBytes = 1 << 20;
// Reads of bodies and drains in one turn of the room, after every new connection and head.
constexpr int kBulkReadsPerTurn = 32;
// The system's send buffer of a connection (which it doubles).
constexpr std::size_t kSendBuffer = 128 * 1024;
// The most one connection sends in one turn.
constexpr std::size_t kSendStep = 256 * 1024;
// The reply a request that may store something is sure to have room for, held from the moment
// it goes to a worker.
constexpr std::size_t kReplyRoom = kFreeBytes;
// The most one connection reads in one turn.
constexpr std::size_t kReadStep = 16 * 1024;

// replyWithFile's mark on a reply whose body is the file it opened; the mark never leaves.
constexpr std::string_view kFileMark = "X-Qorj5-File-Body";
// The file replyWithFile opened for the reply this thread builds.
thread_local std::shared_ptr<BoundedServer::FileBody> t_fileBody;
// Whether the room counted a descriptor for a file of the request this thread serves.
thread_local bool t_fileRoom = false;
// Descriptors the room leaves to the rest of the process, besides a file for each worker's
// upload and one a worker may hold for a connection that closed meanwhile: the listener, poller
// and wake, the standard streams, the database and its journals, and the connections turned
// away that still drain (kLingering).
constexpr std::size_t kKeptDescriptors = 64;
// Connections turned away (503) that drain what their clients still send, outside the
// connections' descriptors: past these, a refusal closes at once.
constexpr std::size_t kLingering = 16;
// What a reply from a file holds: its socket and the file.
constexpr std::size_t kFileReplyDescriptors = 2;

// The descriptors the room leaves to the rest of the process.
std::size_t reservedDescriptors(const ConnectionLimits& limits) {
    return kKeptDescriptors + 2 * limits.maxWorkers;
}

// The bytes a string has allocated (none while it holds its bytes within itself).
std::size_t allocated(const std::string& s) {
    return s.capacity() > std::string().capacity() ? s.capacity() : 0;
}

void addressOf(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                      service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// The statuses with which a reply refuses its request.
bool refusal(int status) {
    return status == 400 || status == 413 || status == 414 || status == 417 || status == 431 ||
           status >= 500;
}

// A whole request held in memory, read by the library; what it writes is kept as the reply.
// A reply that refuses its request is marked "Connection: close" and closes the connection.
class RequestStream : public httplib::Stream {
  public:
    explicit RequestStream(BoundedServer::Job& job) : m_job(job) {}

    bool closing() const { return m_closing; }
    std::string takeReply() { return std::move(m_reply); }
    std::shared_ptr<BoundedServer::FileBody> takeFile() { return std::move(m_file); }

    bool is_readable() const override { return m_offset < m_job.request.size(); }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, m_job.request.size() - m_offset);
        std::memcpy(ptr, m_job.request.data() + m_offset, n);
        m_offset += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        std::string_view data(ptr, size);
        if (m_awaitingReply) {
            // The library writes a reply's status line and headers in one piece.
            const int status = replyStatus(data);
            if (status >= 200 && data.size() >= 4 && data.find("\r\n\r\n") == data.size() - 4) {
                m_awaitingReply = false;
                std::string head = fixedReplyHead(unmarked(data));
                if (refusal(status) || saysClose(head)) {
                    m_closing = true;
                    head = closingHead(head);
                }
                m_reply += head;
                return static_cast<ssize_t>(size);
            }
        }
        m_reply.append(data);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_job.remoteAddress;
        port = m_job.remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = m_job.localAddress;
        port = m_job.localPort;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

  private:
    // The head without replyWithFile's mark; with the mark, the body is the file it opened.
    std::string unmarked(std::string_view head) {
        const std::string mark = "\r\n" + std::string(kFileMark) + ": 1\r\n";
        const std::size_t at = head.find(mark);
        if (at == std::string_view::npos)
            return std::string(head);
        m_file = std::move(t_fileBody);
        return std::string(head.substr(0, at + 2)).append(head.substr(at + mark.size()));
    }

    BoundedServer::Job& m_job;
    std::size_t m_offset = 0;
    std::string m_reply;
    std::shared_ptr<BoundedServer::FileBody> m_file;
    bool m_awaitingReply = true;
    bool m_closing = false;
};

// Why `host`:`port` cannot be bound, as binding it again tells.
std::string bindErrorOf(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int e =
            ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
        e != 0) {
        return host + ": " + ::gai_strerror(e);
    }
    int error = 0;
    const int sock =
        ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (sock < 0) {
        error = errno;
    } else {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(sock, found->ai_addr, found->ai_addrlen) != 0 || ::listen(sock, 1) != 0)
            error = errno;
        ::close(sock);
    }
    ::freeaddrinfo(found);
    if (error == EADDRINUSE)
        return "port " + service + " is in use";
    return error != 0 ? std::strerror(error) : "cannot bind";
}

}  // namespace

struct BoundedServer::Connection {
    enum State { Idle, Head, Body, Serving, Reply, Closing };

    Connection(socket_t s, std::uint64_t n, std::string from, int fromPort, std::size_t requests)
        : sock(s), id(n), address(std::move(from)), port(fromPort), requestsLeft(requests) {}
    ~Connection() { ::close(sock); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // May the room close it to make room for others: nothing of a request begun past its head,
    // and all of its last reply taken.
    bool evictable() const { return (state == Idle && !owing) || state == Head; }
    // The descriptors it holds: its socket, and a file for its reply.
    std::size_t descriptors() const { return fileRoom ? 2 : 1; }
    // The bytes it holds: what its buffers have allocated.
    std::size_t held() const { return allocated(in) + onWorker + allocated(out); }
    // The bytes of its replies the client has taken: written, less what the system still holds
    // (not sent, or not acknowledged).
    std::size_t taken() const {
        int queued = 0;
        if (::ioctl(sock, SIOCOUTQ, &queued) != 0 || queued < 0)
            queued = 0;
        return written - std::min(written, std::size_t(queued));
    }
    // The bytes that count for its rate: of the body come in, or of the reply taken.
    std::size_t progress() const { return state == Reply || owing ? taken() : in.size(); }

    const socket_t sock;
    const std::uint64_t id;
    const std::string address;
    const int port;
    std::string localAddress;
    int localPort = 0;
    std::size_t requestsLeft;
    State state = Idle;
    std::uint32_t events = 0;  // watched for

    std::string in;           // bytes read and not served yet
    std::size_t checked = 0;  // where the head's next check resumes
    std::size_t headLength = 0;
    Framing framing;
    std::size_t bodyLimit = 0;
    ChunkScan chunks;
    std::size_t onWorker = 0;  // the bytes of the request a worker serves (and its reply's room)
    bool writes = false;       // that request may store something: neither GET nor HEAD
    std::size_t continueLeft = 0;  // bytes of "100 Continue" not sent yet

    std::string out;  // the reply
    std::size_t sent = 0;
    std::shared_ptr<BoundedServer::FileBody> file;  // the reply's body after `out`
    std::size_t written = 0;  // bytes of replies written, over the connection's life
    bool owing = false;       // idle or closing with a reply not all taken
    bool listed = false;      // among the evictable
    bool fileRoom = false;    // a descriptor counted for a file of its reply
    bool queued = false;      // its request waits for a worker
    bool closeAfter = false;
    bool lingering = false;   // turned away: draining outside the connections' descriptors
    std::size_t drained = 0;  // bytes thrown away while closing

    Clock::time_point deadline;    // the phase's end
    Clock::time_point requestEnd;  // the whole request's end
    Clock::time_point replyEnd;    // the reply's end, to its last byte taken
    Clock::time_point windowEnd;   // the rate's next check
    std::size_t windowStart = 0;   // progress at the window's start (a reply's: at its start)
    Clock::time_point rateSince;   // the first window's start
    bool rated = false;            // the rate is checked

    std::size_t chargedAll = 0, chargedOwn = 0;  // taken from the budget
};

// The one thread that owns the connections.
class BoundedServer::Room {
  public:
    Room(BoundedServer& server, socket_t listener, int wake)
        : m_server(server),
          m_limits(server.m_limits),
          m_listener(listener),
          m_wake(wake),
          m_budget(server.m_limits.maxHeldBytes, server.m_limits.maxAddressBytes),
          m_workers(server.m_limits.maxWorkers),
          m_idleTime(std::chrono::seconds(std::max<time_t>(server.keep_alive_timeout_sec_, 1))),
          m_requestsPerConnection(std::max<std::size_t>(server.keep_alive_max_count_, 1)) {
        m_poller = ::epoll_create1(EPOLL_CLOEXEC);
        // The caps in all and per address, lowered in the same proportion to what the
        // process's limit on open files leaves.
        const std::size_t waiting = std::max<std::size_t>(m_limits.maxWaiting, 1);
        m_maxDescriptors = waiting;
        rlimit files{};
        const std::size_t kept = reservedDescriptors(m_limits);
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
            const std::size_t usable = files.rlim_cur > kept ? std::size_t(files.rlim_cur) - kept : 1;
            m_maxDescriptors = std::min(m_maxDescriptors, usable);
        }
        const std::size_t perAddress =
            std::min(std::max<std::size_t>(m_limits.maxAddressConnections, 1), waiting);
        // Each address has room for a reply from a file, where there is room for one at all.
        m_maxAddressDescriptors = std::min(
            std::max(std::size_t(static_cast<long double>(m_maxDescriptors) * perAddress / waiting),
                     kFileReplyDescriptors),
            m_maxDescriptors);
    }
    ~Room() {
        m_room.clear();
        m_workers.shutdown();
        ::close(m_poller);
    }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    void run();

  private:
    using Ptr = std::unique_ptr<Connection>;
    struct AddressCount {
        std::size_t descriptors = 0;
        std::map<std::uint64_t, int> evictable;  // by age
    };

    void watch(Connection& c, std::uint32_t events);
    void setState(Connection& c, Connection::State state);
    // Lists the connection among the evictable, or takes it off, as it now is.
    void relist(Connection& c);
    // A reset drops what the system holds for the connection.
    void close(Connection& c, bool reset = false);
    void giveBackDescriptors(Connection& c);
    // `readFirst`: a connection whose bytes have come is read first (else passed over);
    // `linger`: one owed an answer may drain after it (else it closes at once).
    bool evictOldest(const std::string* address, bool readFirst = true, bool linger = true);
    void turnAway(Connection& c, bool linger);
    bool fileRoomFor(Connection& c);
    void dropFile(Connection& c);
    void dropJob(Connection& c);
    void pauseAccepting();
    void resumeAccepting();
    bool charge(Connection& c, std::size_t held);
    bool chargeFairly(Connection& c, std::size_t held);

    void accept();
    void readable(Connection& c);
    bool makeRoom(Connection& c, std::size_t more);
    void examine(Connection& c);
    void gather(Connection& c);
    void dispatch(Connection& c, std::size_t length);
    bool queueRoom(const std::string& address);
    void startWork();
    void finished(BoundedServer::Finished f);
    void reply(Connection& c, std::string bytes, bool close);
    void refuse(Connection& c, int status);
    void send(Connection& c);
    void sendContinue(Connection& c);
    void replied(Connection& c);
    void startRate(Connection& c, Clock::time_point now, Clock::duration grace);
    void sweep(Clock::time_point now);
    Clock::time_point now() const { return m_server.m_clock ? m_server.m_clock() : Clock::now(); }
    Connection* find(int fd) {
        const auto it = m_room.find(fd);
        return it == m_room.end() ? nullptr : it->second.get();
    }

    BoundedServer& m_server;
    const ConnectionLimits& m_limits;
    const socket_t m_listener;
    const int m_wake;
    int m_poller = -1;
    ByteBudget m_budget;
    ConnectionThreads m_workers;
    const Clock::duration m_idleTime;
    const std::size_t m_requestsPerConnection;
    std::size_t m_maxDescriptors = 1, m_maxAddressDescriptors = 1;
    std::size_t m_descriptors = 0;
    std::uint64_t m_entries = 0;
    std::unordered_map<int, Ptr> m_room;
    std::unordered_map<std::string, AddressCount> m_addresses;
    std::map<std::uint64_t, int> m_evictable;  // idle or in their heads, oldest first
    // Whole requests waiting for a worker, per address; the addresses take turns.
    std::unordered_map<std::string, std::deque<BoundedServer::Job>> m_waiting;
    std::deque<std::string> m_turns;
    std::size_t m_queued = 0, m_running = 0;
    bool m_freedSinceTrim = false;
    bool m_acceptPaused = false;  // out of descriptors: the listener is not watched
    std::size_t m_lingering = 0;  // connections turned away, draining
};

void BoundedServer::Room::watch(Connection& c, std::uint32_t events) {
    if (events == c.events)
        return;
    epoll_event e{};
    e.events = events;
    e.data.fd = c.sock;
    if (c.events == 0) {
        ::epoll_ctl(m_poller, EPOLL_CTL_ADD, c.sock, &e);
    } else if (events == 0) {
        ::epoll_ctl(m_poller, EPOLL_CTL_DEL, c.sock, nullptr);
    } else {
        ::epoll_ctl(m_poller, EPOLL_CTL_MOD, c.sock, &e);
    }
    c.events = events;
}

void BoundedServer::Room::setState(Connection& c, Connection::State state) {
    c.state = state;
    relist(c);
}

void BoundedServer::Room::relist(Connection& c) {
    const bool is = c.evictable();
    if (c.listed == is)
        return;
    c.listed = is;
    AddressCount& a = m_addresses[c.address];
    if (is) {
        m_evictable.emplace(c.id, c.sock);
        a.evictable.emplace(c.id, c.sock);
    } else {
        m_evictable.erase(c.id);
        a.evictable.erase(c.id);
    }
}

void BoundedServer::Room::close(Connection& c, bool reset) {
    const int fd = c.sock;
    if (reset) {
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    // Even a connection that held no bytes leaves its own state to give back.
    m_freedSinceTrim = true;
    if (c.queued)
        dropJob(c);
    m_evictable.erase(c.id);
    if (c.lingering) {
        --m_lingering;  // its descriptors were given back as it was turned away
    } else {
        giveBackDescriptors(c);
    }
    m_budget.give(c.address, c.chargedAll, c.chargedOwn);
    watch(c, 0);
    m_room.erase(fd);  // closes the socket
    resumeAccepting();
}

// The connection's descriptors go back to the room and to its address's share.
void BoundedServer::Room::giveBackDescriptors(Connection& c) {
    m_descriptors -= c.descriptors();
    const auto a = m_addresses.find(c.address);
    if (a != m_addresses.end()) {
        a->second.evictable.erase(c.id);
        a->second.descriptors -= c.descriptors();
        if (a->second.descriptors == 0)
            m_addresses.erase(a);
    }
}

// Out of descriptors with none to take back: new connections wait in the backlog until a
// connection closes or a worker ends its request.
void BoundedServer::Room::pauseAccepting() {
    if (m_acceptPaused)
        return;
    ::epoll_ctl(m_poller, EPOLL_CTL_DEL, m_listener, nullptr);
    m_acceptPaused = true;
}

void BoundedServer::Room::resumeAccepting() {
    if (!m_acceptPaused)
        return;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = m_listener;
    ::epoll_ctl(m_poller, EPOLL_CTL_ADD, m_listener, &e);
    m_acceptPaused = false;
}

// Answers 503 to a connection turned away for want of descriptors, and gives its descriptors
// back. While few others do, it drains what its client still sends (as a closing connection
// does), so that the client reads the answer rather than a reset; else it closes at once.
void BoundedServer::Room::turnAway(Connection& c, bool linger) {
    m_evictable.erase(c.id);
    c.listed = false;
    dropFile(c);
    giveBackDescriptors(c);
    c.lingering = true;
    ++m_lingering;
    c.in.clear();
    c.in.shrink_to_fit();
    charge(c, 0);
    const std::string busy = refusalReply(503);
    [[maybe_unused]] const ssize_t n =
        ::send(c.sock, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(c.sock, SHUT_WR);
    if (!linger || m_lingering > kLingering) {
        // What the client sent is read, so that closing sends the refusal, not a reset.
        char dropped[4096];
        [[maybe_unused]] const ssize_t r = ::recv(c.sock, dropped, sizeof dropped, MSG_DONTWAIT);
        close(c);
        return;
    }
    c.owing = false;
    c.rated = false;
    c.drained = 0;
    setState(c, Connection::Closing);
    c.deadline = now() + kDrainTime;
    watch(c, EPOLLIN | EPOLLRDHUP);
}

// Closes the connection that waited longest without a request under way, of one address or of
// all: false when there is none. One whose bytes have come but not been read yet is read
// first (or passed over), so that a request that has begun is not taken for an idle connection.
// One owed an answer (its request begun, or none answered yet) is turned away with 503.
bool BoundedServer::Room::evictOldest(const std::string* address, bool readFirst, bool linger) {
    int tries = 0;
    for (bool again = true; again;) {
        again = false;
        const std::map<std::uint64_t, int>* ages = &m_evictable;
        if (address) {
            const auto it = m_addresses.find(*address);
            if (it == m_addresses.end())
                return false;
            ages = &it->second.evictable;
        }
        for (auto it = ages->begin(); it != ages->end() && tries < 64; ++it, ++tries) {
            Connection* c = find(it->second);
            if (!c)
                return false;
            int waiting = 0;
            if (::ioctl(c->sock, FIONREAD, &waiting) == 0 && waiting > 0) {
                if (!readFirst)
                    continue;
                readable(*c);
                again = true;
                break;
            }
            if (c->state == Connection::Head || c->written == 0) {
                turnAway(*c, linger);
            } else {
                close(*c);
            }
            return true;
        }
    }
    return false;
}

// Counts a descriptor for a file of the connection's reply, the longest idle connection of its
// address, or of all, making way as for a newcomer: false when none can.
bool BoundedServer::Room::fileRoomFor(Connection& c) {
    if (c.fileRoom)
        return true;
    for (;;) {
        AddressCount& a = m_addresses[c.address];
        if (a.descriptors >= m_maxAddressDescriptors) {
            if (!evictOldest(&c.address, false))
                return false;
            continue;
        }
        if (m_descriptors >= m_maxDescriptors) {
            if (!evictOldest(nullptr, false))
                return false;
            continue;
        }
        c.fileRoom = true;
        ++a.descriptors;
        ++m_descriptors;
        return true;
    }
}

// The reply's file, if any, is closed and no longer counted.
void BoundedServer::Room::dropFile(Connection& c) {
    c.file.reset();
    if (!c.fileRoom)
        return;
    c.fileRoom = false;
    --m_descriptors;
    --m_addresses[c.address].descriptors;
}

// The connection's request leaves the queue unserved.
void BoundedServer::Room::dropJob(Connection& c) {
    c.queued = false;
    const auto it = m_waiting.find(c.address);
    if (it == m_waiting.end())
        return;
    auto& jobs = it->second;
    const auto job = std::find_if(jobs.begin(), jobs.end(),
                                  [&](const BoundedServer::Job& j) { return j.id == c.id; });
    if (job == jobs.end())
        return;
    jobs.erase(job);
    --m_queued;
    if (jobs.empty()) {
        m_waiting.erase(it);
        m_turns.erase(std::find(m_turns.begin(), m_turns.end(), c.address));
    }
}

// The connection now holds `held` bytes: false, with nothing changed, when the budget cannot
// take them.
bool BoundedServer::Room::charge(Connection& c, std::size_t held) {
    const std::size_t own = held > kFreeBytes ? held - kFreeBytes : 0;
    if (held > c.chargedAll || own > c.chargedOwn) {
        if (!m_budget.take(c.address, held > c.chargedAll ? held - c.chargedAll : 0,
                           own > c.chargedOwn ? own - c.chargedOwn : 0)) {
            return false;
        }
    }
    m_budget.give(c.address, c.chargedAll > held ? c.chargedAll - held : 0,
                  c.chargedOwn > own ? c.chargedOwn - own : 0);
    c.chargedAll = held;
    c.chargedOwn = own;
    return true;
}

// As charge; when only the bound in all stands in the way and the connection's address holds
// less than its fair share of it, the address holding most gives up connections for it.
bool BoundedServer::Room::chargeFairly(Connection& c, std::size_t held) {
    for (;;) {
        if (charge(c, held))
            return true;
        const std::size_t own = held > kFreeBytes ? held - kFreeBytes : 0;
        const std::size_t mineOwn = m_budget.ownBy(c.address) - c.chargedOwn + own;
        if (mineOwn > m_budget.perAddress())
            return false;
        const std::size_t holders =
            m_budget.addresses() + (m_budget.usedBy(c.address) == 0 ? 1 : 0);
        const std::size_t fair = m_budget.total() / std::max<std::size_t>(holders, 1);
        const std::size_t mine = m_budget.usedBy(c.address) - c.chargedAll + held;
        if (mine > fair)
            return false;
        const std::string largest = m_budget.largest();
        if (largest.empty() || largest == c.address || m_budget.usedBy(largest) <= fair)
            return false;
        // Its connection holding most, of those the room can let go.
        Connection* victim = nullptr;
        for (const auto& [fd, other] : m_room) {
            if (other->address == largest && other->state != Connection::Serving &&
                other->chargedAll > 0 && (!victim || other->chargedAll > victim->chargedAll)) {
                victim = other.get();
            }
        }
        if (!victim)
            return false;
        if (victim->state == Connection::Reply || victim->state == Connection::Closing) {
            close(*victim, true);
        } else {
            refuse(*victim, 503);
        }
    }
}

void BoundedServer::Room::accept() {
    for (int i = 0; i < 64; ++i) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const socket_t sock = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&from), &fromLength,
                                        SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (sock == INVALID_SOCKET) {
            // Only a connection closed at once gives a descriptor back.
            if ((errno == EMFILE || errno == ENFILE) && !evictOldest(nullptr, true, false))
                pauseAccepting();
            return;
        }
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // What the system holds of a reply not yet taken is bounded too.
        const int sendBuffer = int(kSendBuffer);
        ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        std::string address;
        int port = 0;
        addressOf(from, fromLength, address, port);
        // Room for it: the longest idle connection of its address, or of all, makes way.
        const bool full = (m_addresses[address].descriptors >= m_maxAddressDescriptors &&
                           !evictOldest(&address)) ||
                          (m_descriptors >= m_maxDescriptors && !evictOldest(nullptr));
        // Turned away, it is counted as it enters and given back as it leaves.
        auto c =
            std::make_unique<Connection>(sock, ++m_entries, address, port, m_requestsPerConnection);
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        if (::getsockname(sock, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
            addressOf(local, localLength, c->localAddress, c->localPort);
        }
        Connection& entered = *c;
        m_room.emplace(sock, std::move(c));
        ++m_addresses[address].descriptors;
        ++m_descriptors;
        if (full) {
            turnAway(entered, true);
            continue;
        }
        setState(entered, Connection::Idle);
        entered.deadline = now() + m_idleTime;
        watch(entered, EPOLLIN | EPOLLRDHUP);
    }
}

void BoundedServer::Room::readable(Connection& c) {
    char buffer[kReadStep];
    const ssize_t n = ::recv(c.sock, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        close(c);
    } else if (c.state == Connection::Closing) {
        c.drained += static_cast<std::size_t>(n);
        if (c.drained > kDrainBytes)
            close(c);
    } else if (!makeRoom(c, static_cast<std::size_t>(n))) {
        refuse(c, 503);
    } else {
        c.in.append(buffer, static_cast<std::size_t>(n));
        examine(c);
    }
}

// Makes room in the connection's input for `more` bytes, charged as allocated before they come:
// false when the budget cannot hold it. The input doubles as it grows, never past the end of a
// body of known length.
bool BoundedServer::Room::makeRoom(Connection& c, std::size_t more) {
    const std::size_t need = c.in.size() + more;
    if (need <= c.in.capacity())
        return true;
    std::size_t room = std::max({need, 2 * c.in.capacity(), kReadStep});
    if (c.state == Connection::Body && c.framing.kind == Framing::Length) {
        room = std::max(need, std::min(room, c.headLength + c.framing.length));
    }
    if (!chargeFairly(c, c.held() - allocated(c.in) + room))
        return false;
    std::string larger;
    larger.reserve(room);
    larger.append(c.in);
    c.in.swap(larger);
    charge(c, c.held());
    return true;
}

void BoundedServer::Room::startRate(Connection& c, Clock::time_point now, Clock::duration grace) {
    c.rated = true;
    c.windowStart = c.progress();
    c.rateSince = now;
    c.windowEnd = now + grace + kRateWindow;
}

// A head that came whole goes on with its body, or to a worker; a bad one is refused.
void BoundedServer::Room::examine(Connection& c) {
    if (c.state == Connection::Body) {
        gather(c);
        return;
    }
    if (c.state != Connection::Idle && c.state != Connection::Head)
        return;
    if (c.state == Connection::Idle) {
        if (c.in.empty())
            return;
        setState(c, Connection::Head);
        const Clock::time_point now = this->now();
        c.deadline = now + m_limits.headTime;
        c.requestEnd = now + m_limits.requestTime;
        c.rated = false;
        c.owing = false;  // the next reply's limits hold what is left of the last
    }
    const HeadCheck head = checkHead(c.in, m_limits.maxLine, m_limits.maxHead, &c.checked);
    if (head.kind == HeadCheck::Refused) {
        refuse(c, head.status);
        return;
    }
    if (head.kind != HeadCheck::Complete)
        return;
    const auto bodyLimit = [this](std::string_view path) { return m_server.bodyLimitFor(path); };
    Admission a = admit(std::string_view(c.in).substr(0, head.length), bodyLimit);
    if (a.kind == Admission::Refuse) {
        refuse(c, a.status);
        return;
    }
    c.in.replace(0, head.length, a.head);
    c.headLength = a.head.size();
    c.checked = 0;
    if (!chargeFairly(c, c.held())) {
        refuse(c, 503);
        return;
    }
    c.framing = a.framing;
    c.bodyLimit = a.limit;
    c.chunks = {};
    if (a.kind == Admission::Serve) {
        dispatch(c, c.headLength);
        return;
    }
    setState(c, Connection::Body);
    c.deadline = c.requestEnd;
    startRate(c, now(), m_limits.bodyGrace);
    if (a.sendContinue && c.in.size() == c.headLength) {
        c.continueLeft = kContinueReply.size();
        sendContinue(c);
    }
    gather(c);
}

// Sends what is left of "100 Continue"; the rest once the connection is writable again.
void BoundedServer::Room::sendContinue(Connection& c) {
    while (c.continueLeft > 0) {
        const ssize_t n =
            ::send(c.sock, kContinueReply.data() + (kContinueReply.size() - c.continueLeft),
                   c.continueLeft, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            c.continueLeft = 0;  // reading ends it
        if (n <= 0)
            break;
        c.continueLeft -= static_cast<std::size_t>(n);
    }
    if (c.state == Connection::Body)
        watch(c, EPOLLIN | EPOLLRDHUP | (c.continueLeft > 0 ? EPOLLOUT : 0u));
}

// A body goes to a worker once it is whole; one past its route's limit is refused.
void BoundedServer::Room::gather(Connection& c) {
    const std::string_view body = std::string_view(c.in).substr(c.headLength);
    if (c.framing.kind == Framing::Length) {
        if (body.size() >= c.framing.length)
            dispatch(c, c.headLength + c.framing.length);
        return;
    }
    const HeadCheck scan = checkChunked(body, m_limits.maxLine, c.chunks);
    if (scan.kind == HeadCheck::Refused) {
        refuse(c, scan.status);
        return;
    }
    // The chunks' data within the limit, their framing within a quarter more.
    if (c.chunks.announced > c.bodyLimit ||
        (scan.kind != HeadCheck::Complete &&
         body.size() > c.bodyLimit + c.bodyLimit / 4 + kFreeBytes)) {
        refuse(c, 413);
        return;
    }
    if (scan.kind == HeadCheck::Complete)
        dispatch(c, c.headLength + scan.length);
}

void BoundedServer::Room::dispatch(Connection& c, std::size_t length) {
    if (m_running >= std::max<std::size_t>(m_limits.maxWorkers, 1) && !queueRoom(c.address)) {
        refuse(c, 503);
        return;
    }
    const std::string_view method = std::string_view(c.in).substr(0, c.in.find(' '));
    c.writes = method != "GET" && method != "HEAD";
    BoundedServer::Job job;
    job.fd = c.sock;
    job.id = c.id;
    if (length == c.in.size()) {
        job.request = std::move(c.in);
        c.in = std::string();
    } else {
        job.request = c.in.substr(0, length);
        c.in.erase(0, length);
        c.in.shrink_to_fit();
    }
    c.onWorker = allocated(job.request);
    job.remoteAddress = c.address;
    job.remotePort = c.port;
    job.localAddress = c.localAddress;
    job.localPort = c.localPort;
    job.last = c.requestsLeft <= 1;
    setState(c, Connection::Serving);
    c.rated = false;
    // While it waits, a client that closes takes its request with it.
    c.queued = true;
    watch(c, EPOLLRDHUP);
    std::deque<BoundedServer::Job>& mine = m_waiting[c.address];
    if (mine.empty())
        m_turns.push_back(c.address);
    mine.push_back(std::move(job));
    ++m_queued;
    startWork();
}

// Room for one more waiting request of `address`: none once the address has its share of the
// queue (shared by the addresses with requests in it, its own counted); in a full queue, the
// address holding most gives up its newest request (503) to one holding fewer.
bool BoundedServer::Room::queueRoom(const std::string& address) {
    if (m_limits.maxQueued == 0)
        return false;
    const auto mine = m_waiting.find(address);
    const std::size_t queued = mine == m_waiting.end() ? 0 : mine->second.size();
    const std::size_t holders = m_waiting.size() + (queued == 0 ? 1 : 0);
    if (queued >= std::max<std::size_t>(m_limits.maxQueued / holders, 1))
        return false;
    if (m_queued < m_limits.maxQueued)
        return true;
    auto most = m_waiting.begin();
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->second.size() > most->second.size())
            most = it;
    }
    if (most == m_waiting.end() || most->second.size() <= queued + 1)
        return false;
    const BoundedServer::Job dropped = std::move(most->second.back());
    most->second.pop_back();
    --m_queued;
    Connection* c = find(dropped.fd);
    if (c && c->id == dropped.id && c->state == Connection::Serving) {
        c->queued = false;
        c->onWorker = 0;
        refuse(*c, 503);
    }
    return true;
}

// Free workers take waiting requests, one address after another, so that many requests from
// one address do not keep another's waiting.
void BoundedServer::Room::startWork() {
    while (m_running < std::max<std::size_t>(m_limits.maxWorkers, 1) && !m_turns.empty()) {
        const std::string address = std::move(m_turns.front());
        m_turns.pop_front();
        const auto it = m_waiting.find(address);
        BoundedServer::Job job = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) {
            m_waiting.erase(it);
        } else {
            m_turns.push_back(address);
        }
        --m_queued;
        Connection* c = find(job.fd);
        if (!c || c->id != job.id)
            continue;
        c->queued = false;
        watch(*c, 0);
        // A request that may store something has room for its reply before it runs: refused
        // later, its client would send it again.
        if (c->writes) {
            c->onWorker = std::max(c->onWorker, kReplyRoom);
            if (!chargeFairly(*c, c->held())) {
                c->onWorker = 0;
                refuse(*c, 503);
                continue;
            }
        } else {
            job.fileRoom = fileRoomFor(*c);
        }
        ++m_running;
        m_workers.enqueue([server = &m_server, job = std::move(job)]() mutable {
            server->serve(std::move(job));
        });
    }
}

void BoundedServer::Room::finished(BoundedServer::Finished f) {
    --m_running;
    Connection* c = find(f.fd);
    if (c && c->id == f.id && c->state == Connection::Serving && !f.file)
        dropFile(*c);
    resumeAccepting();  // the request may have given back descriptors
    startWork();
    c = find(f.fd);
    if (!c || c->id != f.id || c->state != Connection::Serving)
        return;
    c->onWorker = 0;
    --c->requestsLeft;
    if (f.reply.empty()) {
        close(*c);
        return;
    }
    m_freedSinceTrim = true;
    c->file = std::move(f.file);
    c->out = std::move(f.reply);
    // A request that may have stored something is not refused once served (its client would
    // send it again): a reply past its room and what the budget holds closes it unanswered.
    if (c->writes && !chargeFairly(*c, c->held() + c->continueLeft)) {
        close(*c);
        return;
    }
    reply(*c, std::move(c->out), f.close);
}

// Sends `bytes` as the connection's reply (503 when the budget cannot hold them).
void BoundedServer::Room::reply(Connection& c, std::string bytes, bool close) {
    c.out = std::move(bytes);
    if (!chargeFairly(c, c.held() + c.continueLeft)) {
        c.in.clear();
        c.out = refusalReply(503);
        dropFile(c);
        close = true;
        if (!charge(c, c.held() + c.continueLeft)) {
            Room::close(c);
            return;
        }
    }
    // What is left of a "100 Continue" goes first.
    if (c.continueLeft > 0) {
        c.out.insert(0, kContinueReply.substr(kContinueReply.size() - c.continueLeft));
        c.continueLeft = 0;
    }
    c.sent = 0;
    c.closeAfter = close;
    c.owing = false;
    setState(c, Connection::Reply);
    const Clock::time_point now = this->now();
    // A second more for each `minReplyRate` bytes: a reply taken at the floor's rate fits.
    const std::size_t size = c.out.size() + (c.file ? std::size_t(c.file->end - c.file->at) : 0);
    const auto seconds =
        std::chrono::seconds::rep(size / std::max<std::size_t>(m_limits.minReplyRate, 1));
    c.deadline = c.replyEnd = now + m_limits.replyTime + std::chrono::seconds(seconds);
    startRate(c, now, Clock::duration::zero());
    watch(c, EPOLLOUT);
    send(c);
}

void BoundedServer::Room::refuse(Connection& c, int status) {
    c.in.clear();
    c.in.shrink_to_fit();
    reply(c, refusalReply(status), true);
}

void BoundedServer::Room::send(Connection& c) {
    while (c.sent < c.out.size()) {
        const std::size_t step = std::min(c.out.size() - c.sent, kSendStep);
        const ssize_t n = ::send(c.sock, c.out.data() + c.sent, step, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;  // when writable again
        if (n <= 0) {
            close(c);
            return;
        }
        c.sent += static_cast<std::size_t>(n);
        c.written += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) == step && c.sent < c.out.size())
            return;  // next turn
    }
    // The file's bytes go from the file to the socket as it takes them.
    while (c.file && c.file->at < c.file->end) {
        const std::size_t step =
            std::size_t(std::min<std::uint64_t>(c.file->end - c.file->at, kSendStep));
        off_t at = off_t(c.file->at);
        const ssize_t n = ::sendfile(c.sock, c.file->fd, &at, step);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;  // when writable again
        if (n <= 0) {
            close(c, true);  // the file ended short of its length, or the client is gone
            return;
        }
        c.file->at += static_cast<std::size_t>(n);
        c.written += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) == step && c.file->at < c.file->end)
            return;  // next turn
    }
    replied(c);
}

// The reply is sent: the connection closes, or waits for its next request.
void BoundedServer::Room::replied(Connection& c) {
    c.out.clear();
    c.out.shrink_to_fit();
    dropFile(c);
    c.sent = 0;
    const Clock::time_point now = this->now();
    const bool closing = c.closeAfter || c.requestsLeft == 0 || m_server.m_stopped;
    if (closing)
        ::shutdown(c.sock, SHUT_WR);
    // What the client has not taken yet is still held to the reply's limits.
    c.owing = c.taken() < c.written;
    c.rated = c.owing;
    if (closing) {
        c.in.clear();
        c.in.shrink_to_fit();
        charge(c, 0);
        setState(c, Connection::Closing);
        c.deadline = now + kDrainTime;
        watch(c, EPOLLIN | EPOLLRDHUP);
        return;
    }
    charge(c, c.held());
    setState(c, Connection::Idle);
    c.deadline = now + m_idleTime;
    watch(c, EPOLLIN | EPOLLRDHUP);
    // What came after the last request is checked as every head is.
    if (!c.in.empty())
        examine(c);
}

// Connections past their time, or below their rate, are closed; reset unless idle or closing
// with all taken.
void BoundedServer::Room::sweep(Clock::time_point now) {
    std::vector<std::pair<int, bool>> expired;
    for (auto& [fd, c] : m_room) {
        if (c->state == Connection::Serving)
            continue;
        // Idle or closing with a reply not all taken: the reply's limits hold, and the phase's
        // own time runs out only once all is taken.
        bool owing = c->owing;
        if (owing && c->taken() >= c->written) {
            c->owing = owing = c->rated = false;
            relist(*c);
            if (c->deadline <= now) {
                c->deadline =
                    now + (c->state == Connection::Idle ? m_idleTime : Clock::duration(kDrainTime));
            }
        }
        bool out = owing ? c->replyEnd <= now : c->deadline <= now;
        if (!out && c->rated && c->windowEnd <= now && (c->state == Connection::Reply || owing)) {
            // A reply is held to its floor on average since it began: a client's system takes
            // the bytes of a slow reader in steps that may lie far apart.
            const auto since =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - c->rateSince).count();
            const std::size_t taken = std::max(c->progress(), c->windowStart) - c->windowStart;
            out = taken < m_limits.minReplyRate * std::size_t(since) / 1000;
            c->windowEnd = now + kRateWindow;
        } else if (!out && c->rated && c->windowEnd <= now) {
            const std::size_t rate = m_limits.minBodyRate;
            const auto window =
                std::chrono::duration_cast<std::chrono::milliseconds>(kRateWindow).count();
            out = c->progress() - c->windowStart < rate * std::size_t(window) / 1000;
            c->windowStart = c->progress();
            c->windowEnd = now + kRateWindow;
        }
        if (out) {
            expired.emplace_back(
                fd, owing || (c->state != Connection::Idle && c->state != Connection::Closing));
        }
    }
    for (const auto& [fd, reset] : expired) {
        if (Connection* c = find(fd))
            close(*c, reset);
    }
}

void BoundedServer::Room::run() {
    ::fcntl(m_listener, F_SETFL, ::fcntl(m_listener, F_GETFL) | O_NONBLOCK);
    for (const int fd : {static_cast<int>(m_listener), m_wake}) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        ::epoll_ctl(m_poller, EPOLL_CTL_ADD, fd, &e);
    }
    Clock::time_point nextSweep = now(), nextTrim = nextSweep + kTrimEvery;
    epoll_event events[256];
    while (!m_server.m_stopped) {
        const int n = ::epoll_wait(m_poller, events, 256, 100);
        if (m_server.m_stopped)
            break;
        // New connections, replies and heads first; bodies and drains then, a few reads a turn,
        // so that a plain request is not kept waiting behind the bytes of many large bodies.
        bool bulk[256] = {};
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_listener) {
                accept();
            } else if (fd == m_wake) {
                std::uint64_t count;
                [[maybe_unused]] const ssize_t r = ::read(m_wake, &count, sizeof count);
                std::vector<BoundedServer::Finished> done;
                {
                    std::lock_guard<std::mutex> lock(m_server.m_mutex);
                    done.swap(m_server.m_finished);
                }
                for (auto& f : done)
                    finished(std::move(f));
            } else if (Connection* c = find(fd)) {
                if (c->continueLeft > 0 && (events[i].events & EPOLLOUT))
                    sendContinue(*c);
                if (c->queued) {
                    // Its client left while its request waited.
                    if (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))
                        close(*c);
                } else if (c->state == Connection::Reply) {
                    send(*c);
                } else if (c->state == Connection::Body || c->state == Connection::Closing) {
                    bulk[i] = true;
                } else if (c->state != Connection::Serving) {
                    readable(*c);
                }
            }
        }
        int bulkReads = 0;
        for (int i = 0; i < n && bulkReads < kBulkReadsPerTurn; ++i) {
            if (!bulk[i])
                continue;
            if (Connection* c = find(events[i].data.fd);
                c && (c->state == Connection::Body || c->state == Connection::Closing)) {
                readable(*c);
                ++bulkReads;
            }
        }
        m_server.m_connections = m_room.size() - m_lingering;
        m_server.m_turnedAway = m_lingering;
        m_server.m_queued = m_queued;
        m_server.m_heldBytes = m_budget.used();
        m_server.m_peakHeldBytes =
            std::max<std::size_t>(m_server.m_peakHeldBytes, m_budget.takePeak());
        const Clock::time_point now = this->now();
        if (now >= nextSweep) {
            nextSweep = now + std::chrono::milliseconds(100);
            sweep(now);
            m_server.m_checkedAt = now.time_since_epoch().count();
        }
        // After serving, the memory goes back to the system once nothing is served and little
        // is held.
        if (now >= nextTrim) {
            nextTrim = now + kTrimEvery;
            if (m_freedSinceTrim && m_running == 0 && m_budget.used() < kQuietBytes) {
                ::malloc_trim(0);
                m_freedSinceTrim = false;
            }
        }
    }
}

std::size_t leastOpenFiles(const ConnectionLimits& limits) {
    return reservedDescriptors(limits) + kFileReplyDescriptors;
}

std::string openFileLimitError(const ConnectionLimits& limits) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY ||
        files.rlim_cur >= leastOpenFiles(limits)) {
        return "";
    }
    return "the limit on open files (" + std::to_string(files.rlim_cur) + ") is below the " +
           std::to_string(leastOpenFiles(limits)) + " the server needs";
}

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

BoundedServer::BoundedServer(ConnectionLimits limits) : m_limits(limits) {
    // A port another socket listens on is refused, never shared (the library's default shares
    // it); a restart still binds while the last run's connections linger.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Whatever a handler throws, the reply shows none of it.
    set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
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
        m_listenState = 1;
        holdAt("listen");
    }
    // Large blocks (a body, a reply) are mapped on their own, so that freeing one gives it back.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    m_changed.notify_all();
    {
        Room room(*this, listener, wake);
        room.run();
        ::close(listener);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listenState = 2;
    }
    // The room has closed every connection and its workers have ended.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished.clear();
        ::close(m_wake);
        m_wake = -1;
    }
    m_changed.notify_all();
    return true;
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
    m_bindError = ok ? std::string() : bindErrorOf(host, port);
    widenBacklog();
    return ok;
}

int BoundedServer::bind_to_any_port(const std::string& host, int socket_flags) {
    const int port = httplib::Server::bind_to_any_port(host, socket_flags);
    widenBacklog();
    return port;
}

int BoundedServer::bindAt(const std::string& host, int port) {
    if (port < 0 || port > 65535) {
        m_bindError = "no port " + std::to_string(port);
        return -1;
    }
    m_bindError.clear();
    if (port == 0 ? bind_to_any_port(host) <= 0 : !bind_to_port(host, port))
        return -1;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(svr_sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        m_bindError = std::strerror(errno);
        return -1;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        m_boundAddress = ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) ? text : "";
        return ntohs(v4.sin_port);
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        m_boundAddress = ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) ? text : "";
        return ntohs(v6.sin6_port);
    }
    return -1;
}

std::string addressAndPort(const std::string& address, int port) {
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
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

void BoundedServer::serve(Job job) {
    Finished f;
    f.fd = job.fd;
    f.id = job.id;
    if (!m_stopped) {
        t_fileBody.reset();
        t_fileRoom = job.fileRoom;
        RequestStream stream(job);
        bool closed = false;
        const bool ok = process_request(stream, job.last, closed, nullptr);
        f.close = !ok || closed || job.last || stream.closing();
        f.reply = stream.takeReply();
        f.file = stream.takeFile();
        t_fileBody.reset();
        // The reply is held as allocated: no more than a quarter more than it needs.
        if (f.reply.capacity() > f.reply.size() + f.reply.size() / 4)
            f.reply.shrink_to_fit();
    }
    job.request.clear();
    job.request.shrink_to_fit();
    // Every job hands back its reply while the room runs, so that it counts its workers.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_wake >= 0 && m_listenState == 1) {
            m_finished.push_back(std::move(f));
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        }
    }
}

BoundedServer::FileReply BoundedServer::replyWithFile(const httplib::Request& request,
                                                      httplib::Response& response,
                                                      const std::string& path,
                                                      const std::string& contentType) {
    // Only a file that is not there is missing; one that cannot be opened now is busy.
    const auto failed = [](int error) {
        return error == ENOENT || error == ENOTDIR ? FileReply::Missing : FileReply::Busy;
    };
    struct stat st {};
    if (!t_fileRoom) {
        if (::stat(path.c_str(), &st) != 0)
            return failed(errno);
        return S_ISREG(st.st_mode) ? FileReply::Busy : FileReply::Missing;
    }
    // Never waits on the open (a FIFO in the data folder): only a regular file is served.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failed(errno);
    auto file = std::make_shared<FileBody>(fd);
    if (::fstat(fd, &st) != 0)
        return FileReply::Busy;
    if (!S_ISREG(st.st_mode))
        return FileReply::Missing;
    const std::uint64_t size = std::uint64_t(st.st_size);
    std::uint64_t first = 0, end = size;
    response.status = 200;
    // One byte range (-1: an end not given), its last byte within the file; one that is no
    // range is ignored.
    if (request.ranges.size() == 1) {
        const auto [from, to] = request.ranges.front();
        const bool suffix = from < 0 && to >= 0, span = from >= 0 && (to < 0 || to >= from);
        if (suffix)
            first = size - std::min<std::uint64_t>(std::uint64_t(to), size);
        if (span) {
            first = std::uint64_t(from);
            end = to < 0 ? size : std::min<std::uint64_t>(size, std::uint64_t(to) + 1);
        }
        if ((suffix || span) && first >= size) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            first = end = 0;
        } else if (suffix || span) {
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                     std::to_string(end - 1) + "/" +
                                                     std::to_string(size));
        }
    }
    response.set_header("Content-Type", contentType);
    response.set_header("Content-Length", std::to_string(end - first));
    if (request.method != "HEAD" && end > first) {
        file->at = first;
        file->end = end;
        t_fileBody = std::move(file);
        t_fileRoom = false;
        response.set_header(std::string(kFileMark), "1");
    }
    return FileReply::Ready;
}

}  // namespace servercommon
