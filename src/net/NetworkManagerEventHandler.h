#pragma once
// What a network manager reports to its client. `requests` is always the message the report
// is about, so the client can answer each of its requests exactly once.

#include <string>
#include <vector>

#include "kit/GCEvent.h"
#include "platform/Files.h"

// What ended a message that got no usable reply: what its last attempt met, or a redirect.
enum class ExchangeFailure {
    NoAnswer,       // nothing came before the retry period ran out
    ServerFailed,   // an error status (a 3xx without an address too), or the connection broke
    CannotConnect,  // the host took no connection
    Redirected,     // a redirect the client refused, or one redirect after another
};

class NetworkManagerEventHandler {
  public:
    virtual ~NetworkManagerEventHandler() = default;
    // Decoded reply events (empty when the reply held none or was malformed). Main thread in
    // mode 0, the worker otherwise.
    virtual void didReceiveData(const std::vector<GCEventPtr>& events,
                                const std::vector<GCEventPtr>& requests) = 0;
    // No usable reply: `failure` says what ended the message. Worker thread.
    virtual void timeOutWithoutResponse(const std::vector<GCEventPtr>& requests,
                                        ExchangeFailure failure) = 0;
    virtual void didReceiveResponse() {}
    // A reply whose first byte names no codec (unscrambled). Main thread.
    virtual void handleUnsupportedDataType(const platform::Bytes& reply,
                                           const std::vector<GCEventPtr>& requests) = 0;
    virtual void debugLogChanged(const std::string& text) = 0;
    // The server redirected the message. Main thread. true: post this message again to the
    // new address (later messages keep the manager's url); false: the message fails as
    // Redirected, at once.
    virtual bool redirectResponseOfUrlWithRequest(const std::string& url,
                                                  const std::vector<GCEventPtr>& requests) = 0;
};
