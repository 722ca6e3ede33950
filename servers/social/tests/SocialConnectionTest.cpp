// The social service's connections: refusals end them, and connections that send nothing or
// stall hold no request back.

#include <gtest/gtest.h>

#include "LoopbackService.h"
#include "RawHttp.h"
#include "Refusals.h"
#include "Stalled.h"

namespace {

const char* const kHidden = "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

void patientAndManyFiles(servercommon::BoundedServer& server) {
    servercommon::raiseOpenFileLimit();
    rawhttp::holdStalledConnections(server);
}

// Each refused request gets its one reply, which says the connection closes, and the connection
// closes: the request hidden in its body is never answered, and no reply shows an exception.
TEST(SocialConnectionTest, ARefusalIsTheLastReplyOnItsConnection) {
    LoopbackService svc;
    for (const rawhttp::Refused& r : rawhttp::refusedRequests("/restserver.php", kHidden)) {
        rawhttp::expectRefusal(svc.port, r);
    }
    // Two multipart content types on every route that reads a body.
    for (const char* path : {"/restserver.php", "/login.php", "/connect/prompt_feed.php", "/connect/prompt_permission.php"}) {
        const std::string type = "Content-Type: multipart/form-data; boundary=B\r\n";
        const rawhttp::RefusalOutcome o = rawhttp::sendRefused(
            svc.port, {path, std::string("POST ") + path + " HTTP/1.1\r\nHost: x\r\n" + type + type +
                                 "Content-Length: 4\r\n\r\n--B\r\n", 400});
        EXPECT_EQ(o.status, 400) << path;
        EXPECT_FALSE(o.exceptionText) << path;
    }
}

// 1,000 connections that send nothing (reopened when closed) hold no thread and keep no normal
// request from its answer.
TEST(SocialConnectionTest, IdleConnectionsHoldNoThreadAndNoRequestBack) {
    LoopbackService svc({}, [](servercommon::BoundedServer&) { servercommon::raiseOpenFileLimit(); });
    const rawhttp::AmongIdle a = rawhttp::amongIdle(svc.port, 1000, 8, kHidden, 404);
    EXPECT_EQ(a.answered, 8);
    EXPECT_LT(a.longest.count(), 1000);
    EXPECT_LT(a.mostThreads, 100);
    RecordProperty("normal_request_ms", int(a.longest.count()));
}

// 1,000 connections that stall in their headers or bodies do not keep a normal request from its
// answer: it is answered while every one of them is still held open.
TEST(SocialConnectionTest, AThousandStalledConnectionsDoNotHoldANormalRequestBack) {
    LoopbackService svc({}, patientAndManyFiles);
    const rawhttp::Stalled s = rawhttp::amongStalled(svc.port, 1000, "/restserver.php", kHidden);
    EXPECT_EQ(s.status, 404);
    EXPECT_EQ(s.released, 0);
    EXPECT_LT(s.waited.count(), 1000);
    RecordProperty("normal_request_ms", int(s.waited.count()));
}

}  // namespace
