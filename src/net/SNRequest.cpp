/*
 * Builds, signs and sends calls to the social network's REST interface and hands each outcome to
 * the request's delegate. call() fills the fixed parameters, checks for a session key, signs
 * everything and gives the request to its session, while post() sets only the address and
 * parameters. connect() starts the HTTP transfer and holds the request alive through m_keepAlive.
 * The worker's completion only posts to the main queue, where takeReply, finish and
 * handleResponseData sort the reply into success or an error. cancel() drops the transfer, so any
 * reply that arrives later is ignored.
 */
#include "net/SNRequest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "net/SNSession.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "platform/Clock.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"
#include "platform/MainQueue.h"

namespace {

// Casts to unsigned char because std::tolower is undefined for negative char values; bytes outside
// ASCII pass through unchanged.
std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

void append(platform::Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

SNPicture SNPicture::fromImage(const platform::Image& image) {
    return SNPicture{platform::encodeJpeg(image, SNRequest::kJpegQuality)};
}

std::shared_ptr<SNRequest> SNRequest::request() {
    return std::make_shared<SNRequest>(SNSession::session());
}
std::shared_ptr<SNRequest> SNRequest::requestWithDelegate(SNRequestDelegate* delegate) {
    auto r = request();
    r->m_delegate = delegate;
    return r;
}
std::shared_ptr<SNRequest> SNRequest::requestWithSession(SNSession* session) {
    return std::make_shared<SNRequest>(session);
}
std::shared_ptr<SNRequest> SNRequest::requestWithSession(SNSession* session,
                                                         SNRequestDelegate* delegate) {
    auto r = requestWithSession(session);
    r->m_delegate = delegate;
    return r;
}

SNRequest::SNRequest(SNSession* session) : m_session(session) {}

SNRequest::~SNRequest() = default;

std::string SNRequest::description() const {
    // Shows the method name for a REST call, or the address for a plain request.
    return "<SNRequest " + (m_method ? *m_method : m_url) + ">";
}

bool SNRequest::isSpecialMethod(const std::string& method) {
    return method == "social.auth.getSession" || method == "social.auth.createToken";
}

std::string SNRequest::errorDomain() const {
    // Falls back to "social" when the address does not parse, for example when it is empty because
    // there is no session.
    const auto parts = snParseUrl(m_url);
    return parts ? parts->host : std::string("social");
}

void SNRequest::call(const std::string& method, const SNParams& params) {
    // Without a session the address is empty and nothing is sent (see the check before send
    // below).
    m_url = m_session ? m_session->apiURL() : std::string();
    m_method = method;
    m_params = params;
    // These fixed entries overwrite any caller parameters with the same names.
    m_params["method"] = method;
    m_params["api_key"] = m_session ? m_session->apiKey() : std::string();
    m_params["v"] = std::string(kApiVersion);
    m_params["format"] = std::string(kFormat);
    // Token creation and session fetching are how a session key is obtained, so they run without
    // one.
    if (!isSpecialMethod(method)) {
        const auto key = m_session ? m_session->sessionKey() : std::nullopt;
        // The failure reaches the delegate before call() returns, and no transfer is started.
        if (!key) {
            SNError error;
            error.domain = errorDomain();
            error.code = kErrorSessionInvalid;
            error.description = "no session";
            if (m_delegate) {
                m_delegate->requestDidFailWithError(*this, error);
            }
            return;
        }
        m_params["session_key"] = *key;
        char callId[32];
        // The call id is the current time in whole seconds: 1234.7 is floored and printed as
        // "1234".
        std::snprintf(callId, sizeof callId, "%.0f", std::floor(SNSettings::now()));
        m_params["call_id"] = std::string(callId);
        if (m_session->sessionSecret()) {
            m_params["ss"] = std::string("1");
        }
    }
    // Signed last so that the signature covers every other parameter; generateSig skips any
    // existing "sig" entry.
    m_params["sig"] = generateSig();
    if (m_session) {
        // shared_from_this needs the request to be owned by a shared_ptr, which the factory
        // functions provide.
        m_session->send(shared_from_this());
    }
}

// Leaves the method unset, so connect() sends a GET with the parameters in the query and no
// signature is made.
void SNRequest::post(const std::string& url, const SNParams& params) {
    m_url = url;
    m_method.reset();
    m_params = params;
    if (m_session) {
        m_session->send(shared_from_this());
    }
}

// Only text parameters are signed, and pictures are left out. Names are sorted ignoring case, and
// stable_sort keeps the map's order for names that differ only in case. Pairs are joined without
// separators and the secret is appended before MD5. Example: {b:"2", A:"1"} gives MD5hex("A=1b=2"
// + secret).
std::string SNRequest::generateSig(const SNParams& params, const std::string& secret) {
    std::vector<std::pair<std::string, const std::string*>> texts;
    for (const auto& [name, value] : params) {
        if (name == "sig") {
            continue;
        }
        if (const auto* text = std::get_if<std::string>(&value)) {
            texts.emplace_back(name, text);
        }
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
    std::string joined;
    for (const auto& [name, value] : texts) {
        joined += name + "=" + *value;
    }
    return snMD5Hex(joined + secret);
}

std::string SNRequest::generateSig() const {
    std::string secret;
    if (m_session) {
        const auto appSecret = m_session->apiSecret();
        // The special methods always use the application secret. Other calls use the session
        // secret when there is one, otherwise the application secret. With no session the secret
        // is empty.
        if (m_method && isSpecialMethod(*m_method)) {
            secret = appSecret.value_or("");
        } else if (const auto sessionSecret = m_session->sessionSecret()) {
            secret = *sessionSecret;
        } else {
            secret = appSecret.value_or("");
        }
    }
    return generateSig(m_params, secret);
}

std::string SNRequest::generateGetURL() const {
    std::string url = m_url;
    bool first = url.find('?') == std::string::npos;
    for (const auto& [name, value] : m_params) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            url += first ? "?" : "&";
            first = false;
            url += name + "=" + *text;
        }
    }
    return url;
}

// All text parts come first, each followed by a boundary line, then all picture parts in the same
// form.
platform::Bytes SNRequest::generatePostBody(const SNParams& params) {
    const std::string boundary = kBoundary;
    platform::Bytes body;
    append(body, "--" + boundary + "\r\n");
    for (const auto& [name, value] : params) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            append(body, "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n");
            append(body, *text);
            append(body, "\r\n--" + boundary + "\r\n");
        }
    }
    for (const auto& [name, value] : params) {
        if (const auto* picture = std::get_if<SNPicture>(&value)) {
            append(body, "Content-Disposition: form-data; filename=\"photo\"\r\n");
            append(body, "Content-Type: image/jpeg\r\n\r\n");
            body.insert(body.end(), picture->jpeg.begin(), picture->jpeg.end());
            append(body, "\r\n--" + boundary + "\r\n");
        }
    }
    return body;
}

void SNRequest::connect() {
    if (m_delegate) {
        m_delegate->requestLoading(*this);
    }
    platform::HttpRequest http;
    // A REST call posts its parameters in the multipart body to the bare address; a plain request
    // carries them in the URL.
    http.url = m_method ? m_url : generateGetURL();
    http.followRedirects = false;  // a redirect is the service's failure, told as one
    http.headers.emplace_back("User-Agent", kUserAgent);
    http.headers.emplace_back("Cache-Control", "no-cache");
    if (m_method) {
        http.method = "POST";
        http.headers.emplace_back("Content-Type",
                                  std::string("multipart/form-data; boundary=") + kBoundary);
        http.body = generatePostBody(m_params);
    }
    platform::HttpLimits limits;
    limits.connectTimeoutMs = long(kTimeoutSeconds * 1000);
    limits.timeoutMs = long(kTimeoutSeconds * 1000);
    m_timestamp = platform::clock().now();
    // Holds the request until finish or cancel, so callers may drop their own pointer while it
    // loads.
    m_keepAlive = shared_from_this();
    // The fetch's thread only posts; the main thread takes the reply. No timer: the platform
    // clock may be virtual and stand still while the game thread waits for this reply.
    std::weak_ptr<SNRequest> weak = weak_from_this();
    // Captures only a weak pointer, so the worker never keeps a finished or abandoned request
    // alive.
    m_fetch = platform::HttpFetch::start(std::move(http), limits, [weak] {
        platform::MainQueue::shared().post([weak] { takeReply(weak); });
    });
}

void SNRequest::takeReply(const std::weak_ptr<SNRequest>& weak) {
    auto self = weak.lock();
    // A reply of an earlier, cancelled transfer finds none or one still running.
    if (!self || !self->m_fetch || !self->m_fetch->done()) {
        return;
    }
    self->finish(self->m_fetch->take());
}

void SNRequest::finish(platform::HttpResponse response) {
    // Moved into a local so the request stays alive through the delegate calls below, even if
    // m_keepAlive was its last owner.
    auto keep = std::move(m_keepAlive);
    m_fetch.reset();
    // A status of 0, or a reply neither ok nor received, counts as no reply; the failure kind
    // chooses the timed-out, cannot-connect or general code.
    if (response.status == 0 || !(response.ok || response.received)) {
        SNError error;
        error.domain = kTransportErrorDomain;
        error.code = response.failure == platform::HttpFailure::TimedOut ? kTransportTimedOut
                     : response.failure == platform::HttpFailure::CannotConnect
                         ? kTransportCannotConnect
                         : kTransportFailed;
        error.description = response.error.empty() ? "no reply" : response.error;
        failWithError(error);
        return;
    }
    if (m_delegate) {
        m_delegate->requestDidReceiveResponse(*this, response.status);
    }
    // Redirects are not followed (followRedirects is false), so any 3xx ends here as a failure.
    if (response.status >= 300 && response.status <= 399) {
        const std::string to =
            response.redirectUrl.empty() ? "no address" : "\"" + response.redirectUrl + "\"";
        failWithError(
            SNError{kReplyErrorDomain,
                    kRedirected,
                    "HTTP status " + std::to_string(response.status) + ": redirected to " + to,
                    {}});
        return;
    }
    handleResponseData(response.status, response.body);
}

void SNRequest::handleResponseData(long status, const platform::Bytes& data) {
    SNParseResult result = snParseXMLResponse(data.data(), data.size(), errorDomain());
    // The service's own error reply wins whatever the status, so codes such as 102 reach the
    // delegate. Example: a 502 with an HTML body fails with kErrorStatus, while a 200 whose root
    // is "html" fails with kNotAServiceReply.
    const bool serviceError = result.error && result.rootName == "error_response";
    if (!serviceError && (status < 200 || status > 299)) {
        // Not the service's answer: a gateway's or a storage front's, whatever its body.
        result.value.reset();
        result.error = SNError{kReplyErrorDomain, kErrorStatus,
                               "HTTP status " + std::to_string(status) + " without the service's "
                               "error reply", {}};
    } else if (!result.error && isWebPage(result.rootName)) {
        // Well-formed, but not the service's: a proxy's or a web server's page.
        result.error = SNError{kReplyErrorDomain, kNotAServiceReply,
                               "the reply is a web page, not the service's", {}};
    }
    if (result.error) {
        failWithError(*result.error);
    } else if (m_delegate) {
        m_delegate->requestDidLoad(*this, *result.value);
    }
}

bool SNRequest::isWebPage(const std::string& rootName) {
    return lower(rootName) == "html";
}

void SNRequest::failWithError(const SNError& error) {
    if (m_delegate) {
        m_delegate->requestDidFailWithError(*this, error);
    }
}

// Does nothing when no transfer is running. The keep-alive is moved into a local so
// requestWasCancelled runs on a living request, and a reply posted afterwards finds m_fetch empty
// and is dropped.
void SNRequest::cancel() {
    if (!m_fetch) {
        return;
    }
    auto keep = std::move(m_keepAlive);
    m_fetch.reset();
    if (m_delegate) {
        m_delegate->requestWasCancelled(*this);
    }
}
