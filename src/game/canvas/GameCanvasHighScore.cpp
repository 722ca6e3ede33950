// GameCanvas: the high-score requests, their codes, the receiver callbacks and the ranking
// tables. Callbacks run on the main thread (the client delivers time-outs there too).

#include <cmath>

#include "game/canvas/CanvasScreen.h"
#include "game/canvas/GameCanvas.h"
#include "game/modes/ConeRules.h"
#include "kit/GCDebugLog.h"
#include "kit/GCPanel.h"
#include "kit/TextUtil.h"
#include "net/HSSocialNetworkRankRequest.h"
#include "net/HighScoreManager.h"
#include "platform/MainQueue.h"

namespace {

const char* const kGameName = "qorj5";

void showPopup(const std::shared_ptr<GCPanel>& panel, const std::string& content) {
    if (auto* screen = dynamic_cast<CanvasScreen*>(panel.get())) {
        screen->showPopupContent("", content);
    }
}

// A ranking page holds at most 20 rows; a longer reply is cut.
template <typename Row>
std::vector<Row> boundedRows(const std::vector<Row>& rows) {
    constexpr std::size_t kMaxRows = 20;
    if (rows.size() <= kMaxRows) {
        return rows;
    }
    debuglog("canvas: ranking reply with " + std::to_string(rows.size()) + " rows cut to 20");
    return std::vector<Row>(rows.begin(), rows.begin() + kMaxRows);
}

}  // namespace

int GameCanvas::coneUploadScore(double record) {
    return cone::timeHundredths(cone::recordTime(record));
}

const char* GameCanvas::failureTextKey(RequestFailure failure) {
    switch (failure) {
        case RequestFailure::TimedOut:
            return "Connection Time Out";
        case RequestFailure::ServerFailed:
            return "Ranking Server Failed";
        case RequestFailure::NoNetwork:
            return "WiFi Fail";
        case RequestFailure::SocialUnreachable:
            return "Social Network Unreachable";
        case RequestFailure::SocialFailed:
            return "Social Network Failed";
        case RequestFailure::NoDisplay:
            return "Web Dialog No Display";
        case RequestFailure::LoggedOut:
            return "Social Login Ended";
        default:
            return "Connection failed";
    }
}

void GameCanvas::noteSocialFailure(RequestFailure failure) {
    m_socialFailure = failure;
    ++m_socialFailures;
}

bool GameCanvas::highScoreReplyAwaited() const {
    return highScoreManager && highScoreManager->awaitingReply();
}

static void failed(GameCanvas& canvas, GameCanvas::RequestFailure failure) {
    canvas.networkFailure = failure;
    canvas.networkLoadingState = 3;
}

// A request the client refused (no network: it already said so) or could not take ends as a
// failure at once, so no page waits for a reply that never comes.
static bool sent(GameCanvas& canvas, bool queued) {
    if (!queued && canvas.networkLoadingState != 3) {
        failed(canvas, GameCanvas::RequestFailure::Unreachable);
    }
    return queued;
}

bool GameCanvas::submitRequest(const HSBaseRequest& request) {
    if (requestSink) {
        return requestSink(request);
    }
    return highScoreManager && highScoreManager->sendRequest(request);
}

bool GameCanvas::sendRegRequest(const std::string& name) {
    networkLoadingState = 1;
    return sent(*this, submitRequest(HSRegistrationRequest(
                               name, "", -1, kGameName, true, gameVersion)));
}

bool GameCanvas::sendRankRequestTypeB(const std::string& xType1, const std::string& xType2) {
    networkLoadingState = 1;
    return sent(*this, submitRequest(HSRankRequest(
                               1, 20, xType1, xType2, "NULL", userid, kGameName, "NULL",
                               gameVersion)));
}

bool GameCanvas::sendSHRRequestLevelBlocking(const std::string& xType1, int level, bool blocking) {
    if (level < 0 || level > 4 || !uploadFlag[level]) {
        return false;
    }
    networkLoadingState = blocking ? 1 : 2;
    const int score = coneUploadScore(coneChallengeTimeRecords[level * 5]);
    if (score < 1) {
        networkLoadingState = 0;
        return false;
    }
    uploadFlagIndex = level;
    const std::optional<std::string> name = profileName();
    // A refused upload is over (code 3); the caller asks for the ranking as after no upload.
    return sent(*this, submitRequest(HSScoreHistoryRequest(
                               xType1, std::to_string(level), "NULL", std::to_string(score),
                               userid, kGameName, name ? *name : "NULL", gameVersion)));
}

bool GameCanvas::sendSNRankPageReqTypeB(const std::string& xType1, const std::string& xType2) {
    // Needs a social-network login and a server account; both codes stay idle otherwise.
    if (!socialManager || !socialManager->isLogin() || userid == -1) {
        return false;
    }
    networkLoadingState = 1;
    socialNetworkLoadingState = 1;
    const int told = m_socialFailures.load();
    // A call that failed has told the player why: the request ends there, failed as told.
    auto socialCallFailed = [&] {
        if (m_socialFailures.load() == told && !platform::MainQueue::shared().isMainThread()) {
            // A reply's failure wakes the call before its main-thread task tells the delegate:
            // let that task end.
            platform::MainQueue::shared().postAndWait([] {});
        }
        socialNetworkLoadingState = 0;
        failed(*this, m_socialFailures.load() != told ? m_socialFailure.load()
                                                      : RequestFailure::SocialFailed);
        return false;
    };
    const std::optional<std::vector<std::string>> friends = socialManager->getUserFriendList();
    if (!friends) {
        return socialCallFailed();
    }
    const std::optional<GCSocialAccount> profile = socialManager->getSelfUserProfile();
    if (!profile && m_socialFailures.load() != told) {
        return socialCallFailed();
    }
    const std::optional<std::string> name = profileName();
    const bool queued =
        submitRequest(HSSocialNetworkRankRequest(
            1, 20, xType1, xType2, "NULL", *friends, userid, kGameName, name ? *name : "NULL", 0,
            profile ? profile->userID : std::string(), gameVersion));
    socialNetworkLoadingState = 0;  // the social calls above are over
    return sent(*this, queued);
}

void GameCanvas::highScoreManagerNetworkNotAvailable(HighScoreManager& client) {
    // The gate also refuses a server that takes no connection: with the network present, no
    // advice to check it.
    const bool server = client.refusedWithNetworkPresent();
    showPopup(currentpanel(), server ? serverFailString : wifiFailString);
    failed(*this, server ? RequestFailure::Unreachable : RequestFailure::NoNetwork);
}

void GameCanvas::highScoreManagerConnectionTimeOut(HighScoreManager& client) {
    // A reply that is not the server's is told as its failure, not as a time-out.
    if (client.replyHeldNoResponse()) {
        highScoreManagerServerFailed(client);
        return;
    }
    showPopup(currentpanel(), timeoutString);
    failed(*this, RequestFailure::TimedOut);
}

void GameCanvas::highScoreManagerServerFailed(HighScoreManager&) {
    showPopup(currentpanel(), rankingFailString);
    failed(*this, RequestFailure::ServerFailed);
}

void GameCanvas::highScoreManagerReceiveRregisrationResponse(HighScoreManager&,
                                                             const HSRegistrationResponse& r) {
    const std::shared_ptr<GCPanel> panel = currentpanel();
    switch (r.responseCode) {
        case 0:
            userid = r.userID;
            setProfileName(r.userName);
            isProfileNeedSave = true;
            if (playerInputName == r.userName) {
                showPopup(panel, successRegString);
            } else {
                showPopup(panel, nameExistString + " " + printableAscii(r.userName) + ".");
            }
            break;
        case 2:
            showPopup(panel, nameTooLongString);
            break;
        case 3:
            showPopup(panel, invalidNameString);
            break;
        case 4:
            showPopup(panel, systemErrorString);
            break;
        default:
            break;
    }
    socialRegState = 0;
    networkLoadingState = 0;
}

void GameCanvas::highScoreManagerReceiveRankResponse(HighScoreManager&, const HSRankResponse& r) {
    // The client passes only levels 0..4 on.
    const int level = r.x_type_2.size() == 1 ? r.x_type_2[0] - '0' : -1;
    if (level >= 0 && level <= 4) {
        std::lock_guard<std::mutex> lock(m_rankTableMutex);
        selfRank = r.userTable;
        allLevelRankTalbeVector.resize(5);
        allLevelRankTalbeVector[static_cast<std::size_t>(level)] = boundedRows(r.otherUserTable);
    } else {
        debuglog("canvas: rank reply for level \"" + r.x_type_2 + "\" ignored");
    }
    networkLoadingState = 0;
}

void GameCanvas::highScoreManagerReceiveScoreHistoryResponse(HighScoreManager&,
                                                             const HSScoreHistoryResponse&) {
    if (uploadFlagIndex >= 0 && uploadFlagIndex <= 4) {
        uploadFlag[uploadFlagIndex] = false;
        m_isSaveUploadFlag = true;
    }
    networkLoadingState = 0;
}

void GameCanvas::highScoreManagerReceiveSocialNetworkRankResponse(
    HighScoreManager&, const HSSocialNetworkRankResponse& r) {
    {
        std::lock_guard<std::mutex> lock(m_rankTableMutex);
        snAllRankTBVector = boundedRows(r.otherUserTable);
        snRankTable = r.userTable;
    }
    networkLoadingState = 0;
}

void GameCanvas::highScoreManagerReceiveRegisterSocialNetworkResponse(
    HighScoreManager&, const HSRegisterSocialNetworkResponse&) {
    networkLoadingState = 0;
}

void GameCanvas::highScoreManagerReceiveGeneralErrorResponse(HighScoreManager& client,
                                                             const HSGeneralErrorResponse&) {
    // The server's own error ends the request as its failure; but it also refuses the score and
    // the social id of a player it has no account of, in a normal run: those end unsaid.
    const std::string& request = client.answeredRequest();
    if (request == "HS_SCORE_HISTORY_REQUEST" ||
        request == "HS_SOCIALNETWORK_REGISTRATION_REQUEST") {
        networkLoadingState = 0;
        return;
    }
    highScoreManagerServerFailed(client);
}
