#pragma once
// An HTTP server whose connections cannot make it hold a long line. The library reads a request
// line, a header line or a chunk-size line whole into memory before it looks at its length, and
// takes any number of header lines; its length settings are compiled into the shared library and
// cannot be changed here. This server reads each connection through a stream that fails once a
// line passes `maxLine` bytes or the request line and headers of one request pass `maxHead`
// bytes: the request is refused (400) or the connection closed, having held at most that much.

#include <httplib.h>

#include <cstddef>

namespace servercommon {

struct LineLimits {
    std::size_t maxLine = 8 * 1024;
    std::size_t maxHead = 64 * 1024;
};

class BoundedServer : public httplib::Server {
  public:
    explicit BoundedServer(LineLimits limits = {});

  private:
    bool process_and_close_socket(socket_t sock) override;
    // Waits for the next request of a kept-alive connection; false when it ends or the server
    // stops.
    bool waitForRequest(socket_t sock) const;

    LineLimits m_limits;
};

}  // namespace servercommon
