// The score server's connections: refusals end them, and connections that send nothing or
// stall hold no request back.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "RawHttp.h"
#include "Refusals.h"
#include "Stalled.h"
#include "TempDir.h"
#include "common/BoundedServer.h"
#include "net/HighScoreSettings.h"
#include "score/ScoreHttp.h"
#include "score/ScoreService.h"
#include "score/ScoreStore.h"

namespace {

const char* const kHidden = "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

class ScoreConnectionTest : public ::testing::Test {
  protected:
    void serve(void (*setUp)(servercommon::BoundedServer&) = nullptr) {
        servercommon::raiseOpenFileLimit();
        std::string error;
        store = scoreserver::ScoreStore::open(dir.file("scores.sqlite"), error);
        ASSERT_TRUE(store) << error;
        service =
            std::make_unique<scoreserver::ScoreService>(*store, HighScoreSettings::scrambleKey());
        scoreserver::mountScoreRoutes(server, *service);
        if (setUp)
            setUp(server);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        server.waitUntilListening();
    }
    void TearDown() override {
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }

    TempDir dir;
    std::unique_ptr<scoreserver::ScoreStore> store;
    std::unique_ptr<scoreserver::ScoreService> service;
    servercommon::BoundedServer server;
    int port = 0;
    std::thread thread;
};

// Each refused request gets its one reply, which says the connection closes, and the connection
// closes: the request hidden in its body is never answered, and no reply shows an exception.
TEST_F(ScoreConnectionTest, ARefusalIsTheLastReplyOnItsConnection) {
    serve();
    for (const rawhttp::Refused& r :
         rawhttp::refusedRequests(HighScoreSettings::kProductionPath, kHidden,
                                  scoreserver::ScoreService::kMaxBodyBytes)) {
        rawhttp::expectRefusal(port, r);
    }
}

// 1,000 connections that send nothing (reopened when closed) hold no thread and keep no normal
// request from its answer.
TEST_F(ScoreConnectionTest, IdleConnectionsHoldNoThreadAndNoRequestBack) {
    serve();
    const rawhttp::AmongIdle a = rawhttp::amongIdle(port, 1000, 8, kHidden, 404);
    EXPECT_EQ(a.answered, 8);
    EXPECT_LT(a.mostThreads, 100);
    RecordProperty("normal_request_ms", int(a.longest.count()));
}

// 1,000 connections that stall in their headers or bodies do not keep a normal request from its
// answer: it is answered while every one of them is still held open.
TEST_F(ScoreConnectionTest, AThousandStalledConnectionsDoNotHoldANormalRequestBack) {
    serve(rawhttp::holdStalledConnections);
    const rawhttp::Stalled s =
        rawhttp::amongStalled(port, 1000, HighScoreSettings::kProductionPath, kHidden);
    EXPECT_EQ(s.status, 404);
    EXPECT_EQ(s.released, 0);
    RecordProperty("normal_request_ms", int(s.waited.count()));
}

}  // namespace
