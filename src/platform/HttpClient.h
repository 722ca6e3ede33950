#pragma once
// HTTP GET requests (libcurl) with a time-out and a cap on the bytes received, only to http and
// https addresses (redirects included). A fetch runs on a worker thread of its own, so the
// thread that asked never waits for the network.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Files.h"

namespace platform {

struct HttpLimits {
    long connectTimeoutMs = 5000;
    long timeoutMs = 20000;                    // the whole transfer
    std::size_t maxBytes = 4u * 1024 * 1024;  // larger replies fail
};

struct HttpResponse {
    bool ok = false;  // a 2xx reply received whole
    long status = 0;  // HTTP status, 0 when none arrived
    Bytes body;
    std::string error;  // why not ok
};

// How a request is carried out: curl by default; tests put a fake in its place. cancel turns
// true when nobody waits for the answer any more.
using HttpTransport = std::function<HttpResponse(const std::string& url, const HttpLimits& limits,
                                                 const std::atomic<bool>& cancel)>;
// Replaces the transport of every later request; an empty function restores curl.
void setHttpTransport(HttpTransport transport);

// A GET on the calling thread.
HttpResponse httpGet(const std::string& url, const HttpLimits& limits = {});

// A GET in the background. Dropping the handle cancels the transfer without waiting for it:
// the worker thread ends on its own soon after.
class HttpFetch {
  public:
    static std::shared_ptr<HttpFetch> start(const std::string& url,
                                            const HttpLimits& limits = {});
    ~HttpFetch();
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    bool done() const;
    // Blocks until done.
    void wait();
    // The response once done (the body moved out); an empty failure before.
    HttpResponse take();

  private:
    struct State {
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        std::mutex mutex;
        std::condition_variable finished;
        HttpResponse response;
    };

    HttpFetch() = default;
    std::shared_ptr<State> m_state;
};

}  // namespace platform
