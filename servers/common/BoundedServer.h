#pragma once
// An HTTP server whose connections cannot make it hold a long line, nor hold it long. The library
// reads a request line, a header line or a chunk-size line whole into memory before it looks at
// its length, and takes any number of header lines; its length settings are compiled into the
// shared library and cannot be changed here. This server reads each connection through a stream
// that fails once a line passes `maxLine` bytes or the request line and headers of one request
// pass `maxHead` bytes: the request is refused (400) or the connection closed, having held at
// most that much. The stream also fails when the request line and headers take longer than
// `headTime` from their first byte, or a body falls below `minBodyRate` on average after
// `bodyGrace`; such a connection is closed. Each connection has a thread of its own, up to
// `maxConnections`: slow clients cannot hold the others back.
//
// stop() also ends a listen_after_bind() that has not begun yet; call both through this class.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace servercommon {

struct ConnectionLimits {
    std::size_t maxLine = 8 * 1024;
    std::size_t maxHead = 64 * 1024;
    std::chrono::milliseconds headTime{2000};
    std::size_t minBodyRate = 4096;  // bytes a second
    std::chrono::milliseconds bodyGrace{2000};
    std::size_t maxConnections = 512;  // served at once; more wait their turn
};

class BoundedServer : public httplib::Server {
  public:
    explicit BoundedServer(ConnectionLimits limits = {});
    // Before listening.
    void setLimits(const ConnectionLimits& limits) { m_limits = limits; }

    // Binding also widens the listen backlog; call through this class.
    bool bind_to_port(const std::string& host, int port, int socket_flags = 0);
    int bind_to_any_port(const std::string& host, int socket_flags = 0);
    bool listen_after_bind();
    bool listen(const std::string& host, int port, int socket_flags = 0);
    // Closes the listening socket: a listen running or still to come ends at once.
    void stop();
    // Waits until a listen has begun (true) or ended or been refused (false).
    bool waitUntilListening();

  private:
    bool process_and_close_socket(socket_t sock) override;
    // Waits for the next request of a kept-alive connection; false when it ends or the server
    // stops.
    bool waitForRequest(socket_t sock) const;
    void setListenState(int state);
    void widenBacklog();

    ConnectionLimits m_limits;
    std::atomic<bool> m_stopped{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_listenState = 0;  // 0 not yet, 1 listening, 2 ended
};

}  // namespace servercommon
