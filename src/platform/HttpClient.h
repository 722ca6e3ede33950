#pragma once
// HTTP requests (libcurl) with a time-out and a cap on the bytes received, only to http and
// https addresses (redirects included). A fetch runs on a worker thread of its own, so the
// thread that asked never waits for the network.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"

namespace platform {

struct HttpLimits {
    long connectTimeoutMs = 5000;
    long timeoutMs = 20000;                   // the whole transfer
    std::size_t maxBytes = 4u * 1024 * 1024;  // larger replies fail
};

// Why a request got no reply, as curl tells it.
enum class HttpFailure {
    None,
    TimedOut,       // a time-out of the limits ran out (connecting or the whole transfer)
    CannotConnect,  // the name did not resolve, or the host took no connection
    Other,          // the connection broke, the reply was too large or could not be read
};
// The failure a curl result code stands for.
HttpFailure httpFailureOfCurlCode(int code);

struct HttpResponse {
    bool ok = false;        // a 2xx reply received whole
    bool received = false;  // a reply of any status received whole (its body kept)
    long status = 0;        // HTTP status, 0 when none arrived
    Bytes body;
    std::string error;  // why not ok
    HttpFailure failure = HttpFailure::None;  // set when no reply was received
    // A 3xx reply of a request that does not follow redirects: the absolute address it
    // points to (empty when it names none).
    std::string redirectUrl;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    Bytes body;                                               // sent when not empty
    bool followRedirects = true;  // false: a 3xx reply comes back with redirectUrl
};

// Why `url` is no address a request can go to: not http or https, no host, or a host or port
// that curl, which carries the requests, does not read (an IPv6 address not closed by "]", a
// port past 65535 or 0); nothing when it is one.
std::optional<std::string> httpUrlProblem(const std::string& url);

// How a request is carried out: curl by default; tests put a fake in its place. cancel turns
// true when nobody waits for the answer any more.
using HttpTransport = std::function<HttpResponse(const std::string& url, const HttpLimits& limits,
                                                 const std::atomic<bool>& cancel)>;
// Replaces the transport of every later GET; an empty function restores curl.
void setHttpTransport(HttpTransport transport);
// The same for requests of every kind; when set it takes precedence over the GET transport.
using HttpRequestTransport = std::function<HttpResponse(
    const HttpRequest& request, const HttpLimits& limits, const std::atomic<bool>& cancel)>;
void setHttpRequestTransport(HttpRequestTransport transport);

// The least time limits a request carried by curl gets, whatever it asks (0, the default:
// none). Runs whose network waits must only end a hang raise it: tests against loopback
// servers, and a game started with QORJ5_HTTP_LEAST_TIMEOUT_MS (milliseconds) in its
// environment, which also sets it. Values are held to 0 ... kHttpLeastTimeoutMaxMs (a day).
inline constexpr long kHttpLeastTimeoutMaxMs = 24L * 60 * 60 * 1000;
void setHttpLeastTimeoutMs(long ms);
long httpLeastTimeoutMs();

// A GET on the calling thread.
HttpResponse httpGet(const std::string& url, const HttpLimits& limits = {});
// Any request on the calling thread.
HttpResponse httpRequest(const HttpRequest& request, const HttpLimits& limits = {});

// A GET in the background. Dropping the handle cancels the transfer without waiting for it:
// the worker thread ends on its own soon after. At exit the transfers still running are
// cancelled and waited for.
// Blocks until every HttpFetch started so far has finished and run its onDone. A run on the
// virtual clock holds its frames here, so replies arrive at the same frame however fast the
// network and the machine are; a quit ends the wait.
void waitForHttpFetches();

class HttpFetch {
  public:
    static std::shared_ptr<HttpFetch> start(const std::string& url, const HttpLimits& limits = {});
    // Any request; onDone (optional) runs on the fetch's thread once the response can be taken.
    static std::shared_ptr<HttpFetch> start(HttpRequest request, const HttpLimits& limits,
                                            std::function<void()> onDone = {});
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
