#pragma once
// Request bodies with a hard size limit, whatever their transfer or content encoding. An
// announced length past the limit is refused (413) before the body is read; chunked or
// compressed bodies are read here through a counting receiver and refused with 413 past the
// limit. A body sent to a route that reads none is refused (404) without reading it, and so is
// (400) a request with two different lengths, a length and a transfer coding, or more than one
// content type. Each refusal closes the connection.

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>

namespace servercommon {

// A multipart request's content type is moved to this header before routing: the handlers read
// such bodies themselves (the game's bodies carry no closing delimiter).
constexpr const char* kMultipartHeader = "X-Qorj5-Multipart";

class BoundedRoutes {
  public:
    // Installs the server's pre-routing handler; the routes stay valid after this object ends.
    BoundedRoutes(httplib::Server& server, std::size_t maxBytes);

    // A POST route on an exact path. The handler sees the body in `body` and, for a form body,
    // its fields in `params`.
    void post(const std::string& path, httplib::Server::Handler handler);

  private:
    httplib::Server& m_server;
    std::size_t m_maxBytes;
    std::shared_ptr<std::set<std::string>> m_paths = std::make_shared<std::set<std::string>>();
};

}  // namespace servercommon
