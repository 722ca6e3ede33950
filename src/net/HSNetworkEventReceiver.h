#pragma once
// The receiver of the high-score client's results. Every request the client accepted ends in
// exactly one of these callbacks, on the main thread; the refusal of the reachability gate
// arrives on the thread that sent. Responses live only for the callback: copy what you keep.

class HighScoreManager;
class HSRegistrationResponse;
class HSRankResponse;
class HSScoreHistoryResponse;
class HSSocialNetworkRankResponse;
class HSRegisterSocialNetworkResponse;
class HSGeneralErrorResponse;

class HSNetworkEventReceiver {
  public:
    virtual ~HSNetworkEventReceiver() = default;
    // The reachability gate refused, or the server took no connection.
    virtual void highScoreManagerNetworkNotAvailable(HighScoreManager& manager) = 0;
    // No reply came in time, or a reply held no response.
    virtual void highScoreManagerConnectionTimeOut(HighScoreManager& manager) = 0;
    // The server answered with an error status or closed the connection without a reply.
    virtual void highScoreManagerServerFailed(HighScoreManager& manager) = 0;
    virtual void highScoreManagerReceiveRregisrationResponse(
        HighScoreManager& manager, const HSRegistrationResponse& response) = 0;
    virtual void highScoreManagerReceiveRankResponse(HighScoreManager& manager,
                                                     const HSRankResponse& response) = 0;
    virtual void highScoreManagerReceiveScoreHistoryResponse(
        HighScoreManager& manager, const HSScoreHistoryResponse& response) = 0;
    virtual void highScoreManagerReceiveSocialNetworkRankResponse(
        HighScoreManager& manager, const HSSocialNetworkRankResponse& response) = 0;
    virtual void highScoreManagerReceiveRegisterSocialNetworkResponse(
        HighScoreManager& manager, const HSRegisterSocialNetworkResponse& response) = 0;
    virtual void highScoreManagerReceiveGeneralErrorResponse(
        HighScoreManager& manager, const HSGeneralErrorResponse& response) = 0;
};
