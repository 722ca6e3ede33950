#include "platform/HttpClient.h"

#include "platform/Application.h"
#include "platform/BackgroundThreads.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

std::mutex g_transportMutex;
HttpTransport g_transport;
HttpRequestTransport g_requestTransport;

// Waits built on the limit add it to a clock reading: a day keeps them far from overflowing.
long boundedLeastTimeoutMs(long ms) {
    return std::clamp(ms, 0L, kHttpLeastTimeoutMaxMs);
}

std::atomic<long>& leastTimeoutMs() {
    static std::atomic<long> least{[] {
        const char* value = std::getenv("QORJ5_HTTP_LEAST_TIMEOUT_MS");
        return boundedLeastTimeoutMs(value ? std::strtol(value, nullptr, 10) : 0);
    }()};
    return least;
}

struct Transfer {
    HttpResponse* response;
    std::size_t maxBytes;
    const std::atomic<bool>* cancel;
    bool tooLarge = false;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->response->body.size() + bytes > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;  // aborts the transfer
    }
    transfer->response->body.insert(transfer->response->body.end(), data, data + bytes);
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

HttpResponse curlPerform(const HttpRequest& request, const HttpLimits& limits,
                         const std::atomic<bool>& cancel) {
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        // OpenSSL cleans itself up at exit unless told not to, and would then do so while a
        // transfer still running uses it, before the exit has waited for that transfer.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
    HttpResponse response;
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "cannot start a request";
        response.failure = HttpFailure::Other;
        return response;
    }
    Transfer transfer{&response, limits.maxBytes, &cancel};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.method != "GET" || !request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const long least = httpLeastTimeoutMs();
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::max(limits.connectTimeoutMs, least));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(limits.timeoutMs, least));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (!request.followRedirects && response.status >= 300 && response.status <= 399) {
        char* location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            response.redirectUrl = location;
        }
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.error = "reply larger than " + std::to_string(limits.maxBytes) + " bytes";
        response.failure = HttpFailure::Other;
    } else if (code != CURLE_OK) {
        response.error = curl_easy_strerror(code);
        response.failure = httpFailureOfCurlCode(code);
    } else if (response.status < 200 || response.status > 299) {
        // The body stays: callers whose protocol answers errors in it read it.
        response.received = true;
        response.error = "HTTP status " + std::to_string(response.status);
        return response;
    } else {
        response.ok = true;
        response.received = true;
        return response;
    }
    response.body.clear();
    return response;
}

HttpResponse perform(const HttpRequest& request, const HttpLimits& limits,
                     const std::atomic<bool>& cancel) {
    HttpTransport transport;
    HttpRequestTransport requestTransport;
    {
        std::lock_guard<std::mutex> lock(g_transportMutex);
        transport = g_transport;
        requestTransport = g_requestTransport;
    }
    if (requestTransport) {
        return requestTransport(request, limits, cancel);
    }
    if (transport && request.method == "GET") {
        return transport(request.url, limits, cancel);
    }
    return curlPerform(request, limits, cancel);
}

HttpRequest getRequest(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

}  // namespace

HttpFailure httpFailureOfCurlCode(int code) {
    switch (code) {
        case CURLE_OK:
            return HttpFailure::None;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TimedOut;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return HttpFailure::CannotConnect;
        default:
            return HttpFailure::Other;
    }
}

std::optional<std::string> httpUrlProblem(const std::string& url) {
    const std::size_t authority = url.starts_with("http://")    ? 7
                                  : url.starts_with("https://") ? 8
                                                                : 0;
    if (authority == 0) {
        return std::string("not an http or https address");
    }
    if (authority == url.size() || url[authority] == '/' || url[authority] == '?' ||
        url[authority] == '#') {
        return std::string("no host");
    }
    CURLU* parts = curl_url();
    if (!parts) {
        return std::string("out of memory");
    }
    std::optional<std::string> problem;
    if (const CURLUcode code = curl_url_set(parts, CURLUPART_URL, url.c_str(), 0)) {
        problem = curl_url_strerror(code);  // "Bad IPv6 address"
        if (!problem->empty()) {
            (*problem)[0] = char(std::tolower(static_cast<unsigned char>((*problem)[0])));
        }
    } else {
        char* port = nullptr;
        if (curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) != CURLUE_OK || !port ||
            std::strtol(port, nullptr, 10) < 1) {
            problem = "the port is not a number from 1 to 65535";
        }
        curl_free(port);
    }
    curl_url_cleanup(parts);
    return problem;
}

void setHttpTransport(HttpTransport transport) {
    std::lock_guard<std::mutex> lock(g_transportMutex);
    g_transport = std::move(transport);
}

void setHttpRequestTransport(HttpRequestTransport transport) {
    std::lock_guard<std::mutex> lock(g_transportMutex);
    g_requestTransport = std::move(transport);
}

void setHttpLeastTimeoutMs(long ms) {
    leastTimeoutMs().store(boundedLeastTimeoutMs(ms));
}

long httpLeastTimeoutMs() {
    return leastTimeoutMs().load();
}

HttpResponse httpGet(const std::string& url, const HttpLimits& limits) {
    const std::atomic<bool> never{false};
    return perform(getRequest(url), limits, never);
}

HttpResponse httpRequest(const HttpRequest& request, const HttpLimits& limits) {
    const std::atomic<bool> never{false};
    return perform(request, limits, never);
}

namespace {

// Never destroyed: a transfer left running at exit may still finish.
struct FetchCount {
    std::mutex mutex;
    std::condition_variable idle;
    int inFlight = 0;
};
FetchCount& fetchCount() {
    static FetchCount* count = new FetchCount();
    return *count;
}

}  // namespace

void waitForHttpFetches() {
    FetchCount& count = fetchCount();
    std::unique_lock<std::mutex> lock(count.mutex);
    waitUnlessQuit(count.idle, lock, -1.0, [&count] { return count.inFlight == 0; });
}

std::shared_ptr<HttpFetch> HttpFetch::start(const std::string& url, const HttpLimits& limits) {
    return start(getRequest(url), limits);
}

std::shared_ptr<HttpFetch> HttpFetch::start(HttpRequest request, const HttpLimits& limits,
                                            std::function<void()> onDone) {
    std::shared_ptr<HttpFetch> fetch(new HttpFetch());
    auto state = std::make_shared<State>();
    fetch->m_state = state;
    {
        FetchCount& count = fetchCount();
        std::lock_guard<std::mutex> lock(count.mutex);
        ++count.inFlight;
    }
    // Hands the response over, then lets a waitForHttpFetches go on.
    auto finish = [state, onDone = std::move(onDone)](HttpResponse response) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->response = std::move(response);
            state->done.store(true, std::memory_order_release);
        }
        state->finished.notify_all();
        if (onDone) {
            onDone();
        }
        FetchCount& count = fetchCount();
        std::lock_guard<std::mutex> lock(count.mutex);
        if (--count.inFlight == 0) {
            count.idle.notify_all();
        }
    };
    auto body = [state, request = std::move(request), limits, finish] {
        finish(perform(request, limits, state->cancel));
    };
    try {
        // At exit nobody waits for the answer any more: the transfer is cancelled and ends.
        startBackgroundThread(std::move(body), [state] { state->cancel.store(true); });
    } catch (const std::system_error& e) {
        HttpResponse failed;
        failed.error = std::string("cannot start a transfer: ") + e.what();
        failed.failure = HttpFailure::Other;
        finish(std::move(failed));
    }
    return fetch;
}

HttpFetch::~HttpFetch() {
    m_state->cancel.store(true);
}

bool HttpFetch::done() const {
    return m_state->done.load(std::memory_order_acquire);
}

void HttpFetch::wait() {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->finished.wait(lock, [this] { return m_state->done.load(std::memory_order_acquire); });
}

HttpResponse HttpFetch::take() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->done.load(std::memory_order_acquire)) {
        HttpResponse none;
        none.error = "not finished";
        return none;
    }
    return std::move(m_state->response);
}

}  // namespace platform
