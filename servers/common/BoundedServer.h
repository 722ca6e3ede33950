#pragma once
// An HTTP server whose connections cannot make it hold a long line, nor hold it long, nor hold a
// thread while they send, nor hold more than their share of memory.
//
// Connections wait in a waiting room, one thread polling them all, while they are new, between
// the requests of a kept-alive connection, while a request line and headers come in and while a
// body comes in. The room reads the request line and headers itself and checks them strictly
// (checkHead): a line past `maxLine` bytes, a head past `maxHead` bytes or a malformed head is
// refused (400, or 414 for a request line too long) and the connection closed; a head that takes
// longer than `headTime` from its first byte, or a connection idle past the keep-alive time, is
// closed. A whole head is then admitted (admit): bad framing (400), an expectation other than
// "100-continue" (417), a body where the route reads none (404) or an announced length past the
// route's limit (413) is refused before any body is read, and "100 Continue" is sent only for a
// body the route will take. Range survives only on a GET or HEAD asking for one range.
//
// Slow bodies: a body is gathered whole in the room, never by a worker, so that no client can
// hold a thread by sending slowly; a body that falls below `minBodyRate` on average after
// `bodyGrace` closes the connection. The bytes the server holds for requests (in the room and
// while a worker serves them) are bounded per client address (`maxAddressBytes`) and in all
// (`maxHeldBytes`); a connection's first few KiB are free, so that small requests from a busy
// address still pass. A connection whose bytes would pass a bound gets 503 and is closed. When
// the server is quiet again after holding much, the freed memory is given back to the system.
//
// Only a whole request goes to a worker thread (up to `maxConnections` at once), which runs it
// through the HTTP library and hands the connection back to the room. Past `maxWaiting`
// connections in the room, the one that has waited longest is closed to make room; past
// `maxQueued` requests waiting for a thread, a new one gets 503 and is closed.
//
// A reply that refuses its request (it says "Connection: close", or its status is 400, 413,
// 414, 417, 431 or 5xx) closes the connection: no byte after the refused head is read as a
// request. An exception in a handler gives a bare 500.
//
// stop() also ends a listen_after_bind() that has not begun yet; call both through this class.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteBudget.h"

namespace servercommon {

struct ConnectionLimits {
    std::size_t maxLine = 8 * 1024;
    std::size_t maxHead = 64 * 1024;
    std::chrono::milliseconds headTime{2000};
    std::size_t minBodyRate = 4096;  // bytes a second
    std::chrono::milliseconds bodyGrace{2000};
    std::size_t maxConnections = 512;  // served by a thread each at once
    std::size_t maxQueued = 512;       // whole heads waiting for a thread
    std::size_t maxWaiting = 4096;     // connections in the waiting room
    std::size_t maxHeldBytes = 64 << 20;     // request bytes held at once, in all
    std::size_t maxAddressBytes = 16 << 20;  // and for one client address
};

// Raises this process's soft limit on open files to its hard limit (the room holds a file per
// waiting connection).
void raiseOpenFileLimit();

class BoundedServer : public httplib::Server {
  public:
    explicit BoundedServer(ConnectionLimits limits = {});
    ~BoundedServer() override;
    // Before listening.
    void setLimits(const ConnectionLimits& limits) { m_limits = limits; }
    // Before listening: POST requests for `path` read a body of up to `maxBytes`, which the room
    // gathers before a thread takes the request. A body for any other request is refused.
    void gatherBodiesFor(const std::string& path, std::size_t maxBytes) { m_bodyPaths[path] = maxBytes; }
    // The most body a POST to `path` may carry (0: none).
    std::size_t bodyLimitFor(std::string_view path) const {
        const auto it = m_bodyPaths.find(path);
        return it == m_bodyPaths.end() ? 0 : it->second;
    }

    // Binding also widens the listen backlog; call through this class.
    bool bind_to_port(const std::string& host, int port, int socket_flags = 0);
    int bind_to_any_port(const std::string& host, int socket_flags = 0);
    bool listen_after_bind();
    bool listen(const std::string& host, int port, int socket_flags = 0);
    // Closes the listening socket and every connection: a listen running or still to come ends
    // at once.
    void stop();
    // Waits until a listen has begun (true) or ended or been refused (false).
    bool waitUntilListening();

    struct Connection;

  private:
    bool serveRoom(socket_t listener, int wake);
    // Runs a connection's requests on a worker thread while their heads are whole.
    void serve(const std::shared_ptr<Connection>& connection);
    // Hands a connection back to the waiting room (closed when the room has ended).
    void giveBack(std::shared_ptr<Connection> connection);
    void setListenState(int state);
    void widenBacklog();

    ConnectionLimits m_limits;
    std::atomic<bool> m_stopped{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_listenState = 0;  // 0 not yet, 1 listening, 2 ended
    int m_wake = -1;        // wakes the room: connections handed back, or a stop
    std::vector<std::shared_ptr<Connection>> m_handedBack;
    std::atomic<std::size_t> m_busy{0};  // connections on or queued for a worker
    std::map<std::string, std::size_t, std::less<>> m_bodyPaths;
    std::unique_ptr<ByteBudget> m_budget;
};

}  // namespace servercommon
