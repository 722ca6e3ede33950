#pragma once
// The game's high-score client: gates each request on reachability, converts it to an event,
// queues it on its network manager and turns the reply events into receiver callbacks.
//
// Every accepted request gets exactly one callback: reply events are matched to the requests
// of their message (by reply name; a general error answers the first open request), and a
// request left without a usable reply event gets highScoreManagerConnectionTimeOut. When no
// reply came at all, the last attempt decides: no answer is the time-out, an error status or a
// connection closed without a reply highScoreManagerServerFailed, a host that took no connection
// highScoreManagerNetworkNotAvailable (with the network present). A redirect refused, or one
// redirect after another, is highScoreManagerServerFailed at once. A reply that came but held no
// usable response also ends in the time-out; replyHeldNoResponse tells it apart. Replies
// and time-outs reach the receiver on the main thread. Redirects are followed only to http(s)
// on the same host, for the redirected message only. A rank reply whose level is not 0..4 is
// reported as a general error instead of a rank table.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/HSNetworkEventReceiver.h"
#include "net/HighScoreRequestParser.h"
#include "net/HighScoreResponseParser.h"
#include "net/NetworkManager.h"

class HighScoreManager : public NetworkManagerEventHandler {
  public:
    // initWithReceiverDelegate:andWithEncryption:forDevelopment:
    HighScoreManager(HSNetworkEventReceiver* receiver, bool encryption, bool development);
    ~HighScoreManager() override;
    HighScoreManager(const HighScoreManager&) = delete;
    HighScoreManager& operator=(const HighScoreManager&) = delete;

    // Gate, convert, queue and start; true when queued.
    bool sendRequest(const HSBaseRequest& request);
    // Queues every convertible request and starts once; no gate.
    bool sendRequests(const std::vector<const HSBaseRequest*>& requests);
    // A URL becomes the stored path and the sending address; nothing sends to the production
    // address again and leaves the stored path.
    void setUrl(const std::optional<std::string>& url);
    bool checkReachibility();
    // After a refused gate: the network was there and only the server took no connection.
    bool refusedWithNetworkPresent() const { return m_refusedWithNetwork.load(); }
    // In highScoreManagerConnectionTimeOut: a reply came, but held no usable response (else
    // none came in time).
    bool replyHeldNoResponse() const { return m_replyHeldNoResponse.load(); }
    // In a reply's callback: the name of the request event it answers (empty for none).
    const std::string& answeredRequest() const { return m_answeredRequest; }
    // Requests accepted whose callback has not been made yet (any thread).
    bool awaitingReply() const { return m_awaited.load() > 0; }
    void stopConnection();
    HSNetworkEventReceiver* hsNetworkEventReceiver() const { return m_receiver; }
    void setHsNetworkEventReceiver(HSNetworkEventReceiver* receiver) { m_receiver = receiver; }
    NetworkManager& networkManager() { return *m_manager; }

    // The address whose host the gate tests (guarded: written and read on different threads).
    static std::string storedPath();

    // NetworkManagerEventHandler
    void didReceiveData(const std::vector<GCEventPtr>& events,
                        const std::vector<GCEventPtr>& requests) override;
    void timeOutWithoutResponse(const std::vector<GCEventPtr>& requests,
                                ExchangeFailure failure) override;
    void handleUnsupportedDataType(const platform::Bytes& reply,
                                   const std::vector<GCEventPtr>& requests) override;
    void didReceiveResponse() override;
    void debugLogChanged(const std::string& text) override;
    bool redirectResponseOfUrlWithRequest(const std::string& url,
                                          const std::vector<GCEventPtr>& requests) override;

  private:
    // Dispatches one reply event; false when its name is unknown or its items are malformed.
    bool handleReceivedEvent(const GCEvent& event);
    GCEventPtr eventFromRequest(const HSBaseRequest& request) const;
    void reportTimeOuts(std::size_t count, bool replyCame);
    // `count` callbacks made: their requests are no longer awaited.
    void settle(std::size_t count);
    void reportFailures(std::size_t count, ExchangeFailure failure);

    HSNetworkEventReceiver* m_receiver;
    std::shared_ptr<NetworkManager> m_manager;
    HighScoreRequestParser m_requestParser;
    HighScoreResponseParser m_responseParser;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::atomic<bool> m_refusedWithNetwork{false};  // gates run on the game and main threads
    std::atomic<bool> m_replyHeldNoResponse{false};
    std::atomic<int> m_awaited{0};  // queued on the sending thread, settled on the main thread
    std::string m_answeredRequest;  // main thread
};
