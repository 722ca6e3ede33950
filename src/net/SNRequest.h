#pragma once
// One call to the social network's REST interface: fixed parameters and the MD5 signature, a
// multipart POST (or a GET for a plain address), the XML reply turned into values, the outcome
// to the delegate. Made, started and answered on the main thread; the transfer itself runs on a
// worker of the platform HTTP client. A redirect is never followed: the call fails with it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "net/SNValue.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"

class SNSession;
class SNRequest;
namespace platform {
struct Image;
}

class SNRequestDelegate {
  public:
    virtual ~SNRequestDelegate() = default;
    virtual void requestLoading(SNRequest&) {}
    virtual void requestDidReceiveResponse(SNRequest&, long /*status*/) {}
    virtual void requestDidFailWithError(SNRequest&, const SNError&) {}
    virtual void requestDidLoad(SNRequest&, const SNValue&) {}
    virtual void requestWasCancelled(SNRequest&) {}
};

// A picture parameter: the JPEG bytes sent as the body's picture part.
struct SNPicture {
    platform::Bytes jpeg;
    // Encodes an image with the request's JPEG quality.
    static SNPicture fromImage(const platform::Image& image);
};
using SNParamValue = std::variant<std::string, SNPicture>;
using SNParams = std::map<std::string, SNParamValue>;

class SNRequest : public std::enable_shared_from_this<SNRequest> {
  public:
    static constexpr const char* kApiVersion = "1.0";
    static constexpr const char* kFormat = "XML";
    static constexpr const char* kUserAgent = "SocialConnect";
    static constexpr const char* kBoundary = "4j5tsPei0dXRyUvkOnglHtEeDpLIkaUSPfha8v0i";
    static constexpr double kTimeoutSeconds = 180.0;
    static constexpr int kJpegQuality = 75;
    static constexpr int kErrorSessionInvalid = 102;
    // Requests that got no reply fail in this domain with one of these codes.
    static constexpr const char* kTransportErrorDomain = "SNTransportErrorDomain";
    static constexpr int kTransportFailed = -1;  // the connection broke, or the reply was too large
    static constexpr int kTransportTimedOut = -2;
    static constexpr int kTransportCannotConnect = -3;
    // A well-formed reply that is not the service's (a web page) fails in this domain.
    static constexpr const char* kReplyErrorDomain = "SNReplyErrorDomain";
    static constexpr int kNotAServiceReply = 1;
    static constexpr int kErrorStatus = 2;  // a status outside 2xx without the service's error
    static constexpr int kRedirected = 3;   // a 3xx: calls are never carried elsewhere

    static std::shared_ptr<SNRequest> request();
    static std::shared_ptr<SNRequest> requestWithDelegate(SNRequestDelegate* delegate);
    static std::shared_ptr<SNRequest> requestWithSession(SNSession* session);
    static std::shared_ptr<SNRequest> requestWithSession(SNSession* session,
                                                         SNRequestDelegate* delegate);
    explicit SNRequest(SNSession* session);
    ~SNRequest();

    // A signed REST call.
    void call(const std::string& method, const SNParams& params);
    // A GET of any address with the parameters in its query.
    void post(const std::string& url, const SNParams& params);
    void cancel();

    bool loading() const { return m_fetch != nullptr; }
    double timestamp() const { return m_timestamp; }
    const SNParams& params() const { return m_params; }
    const std::optional<std::string>& method() const { return m_method; }
    const std::string& url() const { return m_url; }
    SNRequestDelegate* delegate() const { return m_delegate; }
    void setDelegate(SNRequestDelegate* delegate) { m_delegate = delegate; }
    SNSession* session() const { return m_session; }
    std::string description() const;

    // Internal steps, open for tests.
    static bool isSpecialMethod(const std::string& method);
    // The signature of parameters with one secret appended.
    static std::string generateSig(const SNParams& params, const std::string& secret);
    std::string generateSig() const;
    std::string generateGetURL() const;
    static platform::Bytes generatePostBody(const SNParams& params);
    // Started by the session's throttle.
    void connect();
    // Judges a reply by status and body together. The service's own error reply
    // ("error_response") is read whatever the status (its code, such as 102, counts); any other
    // body with a status outside 2xx fails, as does a web page (root element "html").
    void handleResponseData(long status, const platform::Bytes& data);
    static bool isWebPage(const std::string& rootName);
    // The error domain of replies: the REST host's name.
    std::string errorDomain() const;

  private:
    // Main thread, once the transfer has ended.
    static void takeReply(const std::weak_ptr<SNRequest>& weak);
    void finish(platform::HttpResponse response);
    void failWithError(const SNError& error);

    SNSession* m_session = nullptr;
    SNRequestDelegate* m_delegate = nullptr;
    std::string m_url;
    std::optional<std::string> m_method;
    SNParams m_params;
    double m_timestamp = 0.0;
    std::shared_ptr<platform::HttpFetch> m_fetch;
    std::shared_ptr<SNRequest> m_keepAlive;  // while loading
};
