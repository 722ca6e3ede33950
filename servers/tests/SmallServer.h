#pragma once
// A bounded server with a few pages on a loopback port, for tests of what clients can make it
// do: a short page, a page that waits until released, a page of any size, a route that echoes
// the body it reads, and one that stores a write and answers, once released, with as many bytes
// as its body asks. `setUp` changes the server before it listens.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "HangGuard.h"
#include "common/BoundedBody.h"
#include "common/BoundedServer.h"

// A keep-alive time that holds idle connections past any wait of a test.
inline constexpr int kKeptAliveSeconds = int(2 * testing_wait::kHangGuard.count());

class SmallServer {
  public:
    SmallServer(const servercommon::ConnectionLimits& limits, int keepAliveSec,
                std::size_t maxBody = 1 << 20,
                const std::function<void(servercommon::BoundedServer&)>& setUp = {})
        : server(limits) {
        servercommon::raiseOpenFileLimit();
        server.set_keep_alive_timeout(keepAliveSec);
        server.Get("/ok", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        server.Get("/hold", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock<std::mutex> lock(mutex);
            ++held;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            response.set_content("held", "text/plain");
        });
        // GET /bytes/N: N bytes.
        server.Get(R"(/bytes/(\d{1,9}))",
                   [](const httplib::Request& request, httplib::Response& response) {
                       response.set_content(std::string(std::stoul(request.matches[1]), 'p'),
                                            "application/octet-stream");
                   });
        servercommon::BoundedRoutes routes(server, maxBody);
        routes.post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            ++echoed;
            response.set_content(request.body, "text/plain");
        });
        routes.post("/keep", [this](const httplib::Request& request, httplib::Response& response) {
            ++kept;
            std::unique_lock<std::mutex> lock(mutex);
            ++held;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            response.set_content(std::string(std::stoul(request.body), 'k'), "text/plain");
        });
        if (setUp)
            setUp(server);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        server.waitUntilListening();
    }
    ~SmallServer() {
        release();
        server.stop();
        thread.join();
    }
    SmallServer(const SmallServer&) = delete;
    SmallServer& operator=(const SmallServer&) = delete;

    // Lets every request on /hold go on.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool released = false;
    std::atomic<int> echoed{0}, kept{0};
    servercommon::BoundedServer server;
    int port = 0;
    std::thread thread;
};
