#pragma once
// An HTTP server whose clients cannot hold it: one thread (the room) owns every connection from
// accept to close and does all of its socket work, reading and writing without ever blocking;
// worker threads see only whole requests held in memory and hand back whole replies. The HTTP
// library routes and answers those requests; it never touches a socket.
//
// Why the room and not another front end: the room already read and checked every head and
// body strictly (checkHead, admit) and its refusals are tested byte for byte; what let clients
// hold the server was the library still reading unframed bodies and writing replies with
// blocking sends on the workers. Finishing the room removes both paths without a second HTTP
// parser between the client and the routes, and keeps the library's routing and replies.
//
// Each phase of a connection has a deadline that no trickle of bytes moves:
//
// | phase                  | ends the connection when                                          |
// |------------------------|-------------------------------------------------------------------|
// | idle (kept alive)      | no byte of a next request for the keep-alive time (5 s)           |
// | head                   | not whole `headTime` (2 s) after its first byte; a line past      |
// |                        | `maxLine` (8 KiB, 414 or 400) or a head past `maxHead` (64 KiB)   |
// | body                   | the request not whole `requestTime` (120 s) after its first byte; |
// |                        | or, after `bodyGrace` (2 s), fewer than `minBodyRate` (4 KiB/s)   |
// |                        | bytes came in any 2 s window                                      |
// | on a worker            | never: the server's own work                                      |
// | reply                  | not all taken `replyTime` (120 s), and a second more for each     |
// |                        | `minReplyRate` bytes of it, after it began; or, from 2 s on,      |
// |                        | fewer than `minReplyRate` (4 KiB/s) bytes taken a second on       |
// |                        | average since it began                                            |
// | closing                | 1 s, or 1 MiB read and dropped after the last reply               |
//
// A reply's bytes count as taken once the client's system has acknowledged them, not when the
// server's system accepted them: while any are not, the reply's limits hold, and the idle or
// closing time only runs out once all are. The client's system takes a slow reader's bytes in
// steps that may lie many seconds apart, so a reply's floor is an average, not a window's. A
// connection ended by a deadline or a floor is reset, so that the system drops what it still
// held for it.
//
// A request without Content-Length or Transfer-Encoding has no body (a body-carrying method is
// passed on with "Content-Length: 0"); what follows it is read as the next request.
//
// Memory: every byte the room holds for a connection (request bytes read, a whole request on a
// worker, a reply not yet sent) is counted, in all and per client address:
//
// | bound                    | default | past it                                                 |
// |--------------------------|---------|---------------------------------------------------------|
// | `maxHeldBytes`           | 64 MiB  | in all; an address under its fair share (the bound      |
// |                          |         | shared by the addresses holding bytes) takes bytes from |
// |                          |         | the address holding most (503 and close), others 503    |
// | `maxAddressBytes`        | 16 MiB  | per address, past each connection's first 16 KiB: 503   |
// | `maxWorkers`             | 8       | threads serving whole requests; replies are built there |
// | `maxQueued`              | 512     | whole requests waiting for a worker. They wait per      |
// |                          |         | address, and the addresses take turns; an address past  |
// |                          |         | its share (the bound shared by the addresses waiting)   |
// |                          |         | gets 503; in a full queue, an address under its share   |
// |                          |         | takes a place from the address holding most (503)       |
// | `maxWaiting`             | 16384   | descriptors of connections in all (its socket, and the  |
// |                          |         | file a reply is sent from): the longest idle (or in its |
// |                          |         | head) connection is closed; none such, a new connection |
// |                          |         | is refused (503), and so is a reply from a file         |
// | `maxAddressConnections`  | 1024    | descriptors of one address's connections: the same, in  |
// |                          |         | that address                                            |
//
// Both are lowered, in the same proportion, to what the process's limit on open files leaves
// past a reserve for the listener, the database, the workers' uploads and the connections turned
// away (leastOpenFiles: 82 by default); an address keeps room for a reply from a file (two
// descriptors) all the same. A GET or HEAD takes room for a file before a worker runs it; its
// reply gives it back unless it is sent from one. A connection whose last reply its client has
// not all taken is never closed to make room: its reply's limits end it. A request whose client
// closes while it waits for a worker is dropped. A connection turned away that is owed an answer
// (a newcomer, or one in its head) gets 503 and gives its descriptor back to the room; up to 16
// of them at a time then drain what their clients still send, as a closing connection does, so
// that the answer is read rather than cut off by a reset.
//
// What counts is what is allocated: a buffer emptied is freed. So the process holds at most
// `maxHeldBytes` for its clients, plus what the workers build for the requests they serve (a
// reply and its copies, `maxWorkers` at a time), plus a few hundred bytes per connection. A
// reply whose body is a file (replyWithFile) holds only its head: the body is sent from the file
// as the client takes it. Large blocks are mapped on their own, and after serving, once nothing
// is served and little is held, the freed memory is given back to the system.
//
// A head is admitted before any of its body is read (admit): bad framing or a missing Host
// (400), an expectation other than "100-continue" (417), a body where the route reads none (404)
// or an announced length past the route's limit (413) is refused, and "100 Continue" is sent
// only for a body the route will take. Range survives only on a GET or HEAD asking for one byte
// range. A reply that refuses its request (it says "Connection: close", or its status is 400,
// 413, 414, 417, 431 or 5xx) closes the connection: no byte after the refused head is read as a
// request. An exception in a handler gives a bare 500. A request other than GET or HEAD may store
// something, so it is never refused once served: it takes room for a reply of 16 KiB before a
// worker runs it (or gets 503 then), and a larger reply the budget cannot hold closes the
// connection unanswered.
//
// stop() also ends a listen_after_bind() that has not begun yet; call both through this class.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace servercommon {

struct ConnectionLimits {
    std::size_t maxLine = 8 * 1024;
    std::size_t maxHead = 64 * 1024;
    std::chrono::milliseconds headTime{2000};
    std::chrono::milliseconds requestTime{120000};  // first byte of a request to its last
    std::size_t minBodyRate = 4096;                 // bytes a second, in every window
    std::chrono::milliseconds bodyGrace{2000};
    std::chrono::milliseconds replyTime{120000};  // a reply's first byte sent to its last
    std::size_t minReplyRate = 4096;              // bytes a second taken, in every window
    std::size_t maxWorkers = 8;
    std::size_t maxQueued = 512;
    std::size_t maxWaiting = 16384;
    std::size_t maxAddressConnections = 1024;
    std::size_t maxHeldBytes = 64 << 20;
    std::size_t maxAddressBytes = 16 << 20;
};

// The least limit on open files under which a server with these limits listens: what it leaves
// to the rest of the process, and a connection with a file for its reply.
std::size_t leastOpenFiles(const ConnectionLimits& limits = {});
// Why the process's limit on open files is too low for such a server ("" when it is not).
std::string openFileLimitError(const ConnectionLimits& limits = {});

// Raises this process's soft limit on open files to its hard limit (the room holds a file per
// connection, and one per reply sent from a file).
void raiseOpenFileLimit();

class BoundedServer : public httplib::Server {
  public:
    explicit BoundedServer(ConnectionLimits limits = {});
    ~BoundedServer() override;
    // Before listening.
    void setLimits(const ConnectionLimits& limits) { m_limits = limits; }
    const ConnectionLimits& limits() const { return m_limits; }
    // Before listening: POST requests for `path` read a body of up to `maxBytes`, which the room
    // gathers before a worker takes the request. A body for any other request is refused.
    void gatherBodiesFor(const std::string& path, std::size_t maxBytes) {
        m_bodyPaths[path] = maxBytes;
    }
    // The most body a POST to `path` may carry (0: none).
    std::size_t bodyLimitFor(std::string_view path) const {
        const auto it = m_bodyPaths.find(path);
        return it == m_bodyPaths.end() ? 0 : it->second;
    }

    // Before listening: the clock the room reads for every deadline (the steady clock unless
    // set), so that a test moves time itself.
    void setClock(std::function<std::chrono::steady_clock::time_point()> clock) {
        m_clock = std::move(clock);
    }

    // In a handler of this server for a GET or HEAD: the reply (200, or 206 or 416 for the
    // request's one byte range) carries the file at `path`, sent from the file as the client
    // takes it (Ready). Else the reply is untouched: Missing when there is no such file, Busy
    // when it cannot be opened now (no descriptor left for it).
    enum class FileReply { Ready, Missing, Busy };
    static FileReply replyWithFile(const httplib::Request& request, httplib::Response& response,
                                   const std::string& path, const std::string& contentType);

    // Binding also widens the listen backlog; call through this class. A port another socket
    // listens on is never shared: binding fails, and bindError() says "port N is in use".
    bool bind_to_port(const std::string& host, int port, int socket_flags = 0);
    // Why the last bind_to_port failed (empty after one that did not).
    const std::string& bindError() const { return m_bindError; }
    int bind_to_any_port(const std::string& host, int socket_flags = 0);
    // Binds to `port` on `host` (0: any free port): the port bound, as the socket says, or -1
    // when binding failed (bindError() says why, when it can).
    int bindAt(const std::string& host, int port);
    // After bindAt: the address bound, in numbers as the socket says ("0.0.0.0", "::1").
    const std::string& boundAddress() const { return m_boundAddress; }
    bool listen_after_bind();
    bool listen(const std::string& host, int port, int socket_flags = 0);
    // Closes the listening socket and every connection: a listen running or still to come ends
    // at once.
    void stop();
    // Waits until a listen has begun (true) or ended or been refused (false).
    bool waitUntilListening();

    // What the room holds, as it last looked: its connections, the bytes held for them, the
    // most bytes held at once since listening began, and the requests waiting for a worker; the
    // time on its clock when it last checked their deadlines; and the connections turned away
    // that still drain.
    struct Load {
        std::size_t connections = 0, heldBytes = 0, peakHeldBytes = 0, queued = 0;
        std::chrono::steady_clock::time_point checkedAt{};
        std::size_t turnedAway = 0;
    };
    Load load() const {
        return {m_connections, m_heldBytes, m_peakHeldBytes, m_queued,
                std::chrono::steady_clock::time_point(
                    std::chrono::steady_clock::duration(m_checkedAt.load())),
                m_turnedAway};
    }

    struct Connection;
    class Room;
    // A whole request for a worker, and the reply it gives back.
    struct Job {
        int fd = -1;
        std::uint64_t id = 0;
        std::string request;
        std::string remoteAddress, localAddress;
        int remotePort = 0, localPort = 0;
        bool last = false;  // the connection's last request: the reply closes it
        bool fileRoom = false;  // a descriptor is counted for a file of its reply
    };
    // A reply's body sent from an open file: its bytes [at, end).
    struct FileBody;
    struct Finished {
        int fd = -1;
        std::uint64_t id = 0;
        std::string reply;
        std::shared_ptr<FileBody> file;  // the body after `reply`, if any
        bool close = true;
    };

  private:
    friend class Room;
    // On a worker: runs one whole request through the library and hands its reply to the room.
    void serve(Job job);
    void setListenState(int state);
    void widenBacklog();

    ConnectionLimits m_limits;
    std::atomic<bool> m_stopped{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_listenState = 0;  // 0 not yet, 1 listening, 2 ended
    int m_wake = -1;        // wakes the room: replies handed back, or a stop
    std::vector<Finished> m_finished;
    std::atomic<std::size_t> m_connections{0}, m_heldBytes{0}, m_peakHeldBytes{0}, m_queued{0},
        m_turnedAway{0};
    std::atomic<std::chrono::steady_clock::rep> m_checkedAt{0};
    std::function<std::chrono::steady_clock::time_point()> m_clock;
    std::map<std::string, std::size_t, std::less<>> m_bodyPaths;
    std::string m_bindError;
    std::string m_boundAddress;
};

// "ADDRESS:PORT", an IPv6 address in brackets.
std::string addressAndPort(const std::string& address, int port);

}  // namespace servercommon
