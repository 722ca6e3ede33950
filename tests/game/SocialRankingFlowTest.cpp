// The logged-in player's social flows against the social service on loopback, with the
// high-score requests caught at the canvas: registering the social id (sendSNReg), the friends'
// ranking request, and the friends' page built from the ranking with each friend's name and
// profile picture address (the own profile asked for again when the own row follows the list).

#include <gtest/gtest.h>

#ifdef QORJ5_SOCIAL_LOOPBACK

#include <algorithm>
#include <functional>
#include <thread>

#include "GameThread.h"
#include "LoopbackService.h"
#include "game/canvas/GameCanvas.h"
#include "game/pages/LeaderboardObject.h"
#include "net/GCSocialManager.h"
#include "net/HSRegisterSocialNetworkRequest.h"
#include "net/HSSocialNetworkRankRequest.h"
#include "net/HSSocialNetworkRankResponse.h"
#include "net/HighScoreManager.h"
#include "net/Reachability.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace {

class SocialRankingFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setLogToStderr(false);
        platform::MainQueue::shared().bindToCurrentThread();
        ann = *svc.store->addUser("ann", "pw", "Ann", "Lee");
        bea = *svc.store->addUser("bea", "pw", "Bea", "Ray");
        cy = *svc.store->addUser("cy", "pw", "Cy", "Dow");
        svc.store->addFriends(ann, bea);
        svc.store->addFriends(ann, cy);
        const auto session = svc.store->createSession(ann, svc.now + 3600);
        manager = std::make_unique<GCSocialManager>(LoopbackService::kKey, LoopbackService::kSecret);
        manager->session().begin(ann, session->key, session->secret, svc.now + 3600);
        canvas->socialManager = manager.get();
        manager->setDelegate(canvas.get());
        Reachability::sharedReachability().waitForBackgroundChecks();
        platform::MainQueue::shared().runPending();
        canvas->requestSink = [this](const HSBaseRequest& r) {
            requests.push_back(r.requestName);
            if (auto* reg = dynamic_cast<const HSRegisterSocialNetworkRequest*>(&r)) {
                registeredId = reg->socialNetworkUserID;
            } else if (auto* rank = dynamic_cast<const HSSocialNetworkRankRequest*>(&r)) {
                friendIds = rank->friendList;
                ownId = rank->socialNetworkUserID;
            }
            return true;
        };
    }
    void TearDown() override {
        canvas->socialManager = nullptr;
        manager->setDelegate(nullptr);
        manager.reset();
        platform::MainQueue::shared().runPending();
        platform::setLogToStderr(true);
    }

    LoopbackService svc;
    std::shared_ptr<GameCanvas> canvas = GameCanvas::init();
    std::unique_ptr<GCSocialManager> manager;
    HighScoreManager client{canvas.get(), true, false};  // only passed to the callbacks
    std::uint64_t ann = 0, bea = 0, cy = 0;
    std::vector<std::string> requests, friendIds;
    std::string registeredId, ownId;
};

}  // namespace

TEST_F(SocialRankingFlow, TheSocialIdIsRegisteredOnceAndTheFriendsRankingCarriesTheFriends) {
    ASSERT_TRUE(manager->isLogin());
    canvas->userid = 12;
    // After a login the options pages call sendSNReg.
    canvas->socialRegState = 1;
    onGameThread([&] { canvas->sendSNReg(); });
    EXPECT_EQ(requests, std::vector<std::string>{"HS_SOCIALNETWORK_REGISTRATION_REQUEST"});
    EXPECT_EQ(registeredId, std::to_string(ann));
    EXPECT_EQ(canvas->socialRegState, 3);
    EXPECT_EQ(canvas->currentSocialId.load(), std::int64_t(ann));
    EXPECT_TRUE(canvas->isProfileNeedSave);
    // The same id again: nothing to register.
    canvas->networkLoadingState = 0;
    canvas->socialRegState = 1;
    onGameThread([&] { canvas->sendSNReg(); });
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(canvas->socialRegState, 0);

    // The friends' ranking: the friend list and the own id go with it; the social calls are
    // over when it is queued, the high-score request is in flight.
    bool sent = false;
    onGameThread([&] { sent = canvas->sendSNRankPageReqTypeB("cone", "0"); });
    EXPECT_TRUE(sent);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], "HS_SOCIALNETWORK_RANK_REQUEST");
    std::sort(friendIds.begin(), friendIds.end());
    std::vector<std::string> expected{std::to_string(bea), std::to_string(cy)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(friendIds, expected);
    EXPECT_EQ(ownId, std::to_string(ann));
    EXPECT_EQ(canvas->networkLoadingState, 1);
    EXPECT_EQ(canvas->socialNetworkLoadingState, 0);

    // Without a server account nothing goes.
    canvas->networkLoadingState = 0;
    canvas->userid = -1;
    onGameThread([&] { sent = canvas->sendSNRankPageReqTypeB("cone", "0"); });
    EXPECT_FALSE(sent);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(SocialRankingFlow, TheFriendsPageTakesNamesAndPictureAddressesFromTheProfiles) {
    ASSERT_TRUE(manager->isLogin());
    // Bea first, Cy second; the player (time 50.00 s) ranks fourth, after the list.
    canvas->highScoreManagerReceiveSocialNetworkRankResponse(
        client, HSSocialNetworkRankResponse(
                    "cone", "0", "NULL", {"Ann", "5000", 4, "", std::to_string(ann)},
                    {{"b", "3900", 1, "", std::to_string(bea)},
                     {"c", "4500", 2, "", std::to_string(cy)}},
                    -1, ""));
    canvas->userid = 12;
    LeaderboardObject page(canvas.get(), nullptr);
    onGameThread([&] { page.selectedTitleIndexWithSubMenuIndexWithMenuName(1, 0, ""); });
    EXPECT_EQ(page.leaderboardState(), 3);  // friends, level 1: the ranking asked for
    EXPECT_EQ(requests, std::vector<std::string>{"HS_SOCIALNETWORK_RANK_REQUEST"});
    canvas->networkLoadingState = 0;
    canvas->socialNetworkLoadingState = 0;
    onGameThread([&] { page.cycle(); });  // builds the page: blocking profile calls
    ASSERT_EQ(page.leaderboardState(), 4);
    std::vector<std::string> names, pictures;
    for (const auto& item : page.rankList()) {
        if (item->row().type == LeaderboardRow::Friend) {
            names.push_back(*item->row().name);
            pictures.push_back(item->row().pictureAddress);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bea Ray", "Cy Dow", "Ann Lee"}));
    const std::string base = "http://127.0.0.1/pic.php?id=";
    EXPECT_EQ(pictures, (std::vector<std::string>{base + std::to_string(bea),
                                                  base + std::to_string(cy),
                                                  base + std::to_string(ann)}));
    EXPECT_TRUE(LeaderboardObject::ownRowAfterList(
        {{"b", "3900", 1, "", "1"}, {"c", "4500", 2, "", "2"}}, {"Ann", "5000", 4, "", "9"}));
    EXPECT_FALSE(LeaderboardObject::ownRowAfterList(
        {{"b", "3900", 1, "", "1"}, {"c", "4500", 2, "", "2"}}, {"Ann", "5000", 2, "", "9"}));
    EXPECT_FALSE(LeaderboardObject::ownRowAfterList(
        {{"b", "3900", 1, "", "1"}}, {"Ann", "0", 4, "", "9"}));  // no own time
    for (const auto& [address, fetched] :
         std::vector<std::pair<std::string, bool>>{{"http://a.test/p.png", true},
                                                   {"HTTP://a.test/p.png", true},
                                                   {"https://a.test/p.png", false},
                                                   {"file:///etc/passwd", false},
                                                   {"http://", false},
                                                   {"", false}}) {
        EXPECT_EQ(LeaderboardObject::isPictureAddress(address), fetched) << address;
    }
}

#endif
