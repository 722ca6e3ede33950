/*
 * Tests the score server at two levels: raw HTTP sent to a BoundedServer that carries the score
 * routes on a local port, and event exchanges that skip HTTP by encrypting an encoded request
 * event and passing it straight to ScoreService::handleBody. The fixture opens a ScoreStore in a
 * temporary directory and builds the service over it before every test. serve() then mounts the
 * routes, applies any extra setup, binds a port and listens on its own thread, while TearDown
 * stops and joins that thread only if it was started. The helpers turn replies into plain numbers
 * or strings that table-driven cases compare. The ScoreStoreFile tests write first-schema files
 * with sqlite directly and open them twice through ScoreStore, so a migration and the open after
 * it are both checked.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "HangGuard.h"
#include "RawHttp.h"
#include "ScoreFirstFormat.h"
#include "Stalled.h"
#include "TempDir.h"
#include "common/BoundedServer.h"
#include "common/Secure.h"
#include "net/GCEncryptor.h"
#include "net/HSRegisterSocialNetworkRequest.h"
#include "net/HSRegistrationRequest.h"
#include "net/HSSocialNetworkRankRequest.h"
#include "net/HighScoreRequestParser.h"
#include "net/HighScoreResponseParser.h"
#include "net/HighScoreSettings.h"
#include "net/NMBinaryParser.h"
#include "score/ScoreHttp.h"
#include "score/ScoreService.h"
#include "score/ScoreStore.h"

namespace {

using scoreserver::ScoreService;
using scoreserver::ScoreStore;

// Builds a gzip stream at level 9; window bits 15 + 16 select the gzip wrapper rather than the
// zlib one, which a Content-Encoding: gzip body needs.
std::string gzip(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sized to deflateBound plus a margin so that the single Z_FINISH call below can write the
    // whole stream; the buffer is then cut to total_out.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Shared by the HTTP tests, which call serve(), and the exchange tests, which never start a server
// and so leave TearDown nothing to stop.
class ScoreServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        store = ScoreStore::open(dir.file("scores.sqlite"), error);
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // with a null store or service.
        ASSERT_TRUE(store) << error;
        service = std::make_unique<ScoreService>(*store, HighScoreSettings::scrambleKey());
    }
    // setUp runs after the routes are mounted but before the bind, so limits it sets are in place
    // before the first connection is accepted.
    void serve(const std::function<void(servercommon::BoundedServer&)>& setUp = {}) {
        scoreserver::mountScoreRoutes(server, *service);
        if (setUp)
            setUp(server);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waiting here keeps a test's first connection from racing the listener thread's start.
        server.waitUntilListening();
    }
    void TearDown() override {
        // joinable only when serve() ran; stop() must come before join() because listen_after_bind
        // blocks until the server stops.
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }
    // One request event through the service; the reply events.
    std::vector<GCEventPtr> exchange(const GCEventPtr& request, const std::string& address = "") {
        // Encodes, encrypts, hands over and decrypts in the same order the HTTP route would; a
        // reply that fails to decode becomes an empty vector, so callers see a size of 0 rather
        // than an error.
        NMBinaryParser parser;
        const platform::Bytes body = GCEncryptor::encrypt(*parser.encodeFrom({request}));
        const platform::Bytes reply = service->handleBody(body, address);
        return parser.decodeFrom(GCEncryptor::decrypt(reply)).value_or(std::vector<GCEventPtr>{});
    }
    // Returns the new user id, -1 when the single reply is not a successful registration, and -2
    // when the service does not answer with exactly one event; RegistrationsArePacedPerAddress
    // relies on the -1 for a paced refusal.
    int registerPlayer(const std::string& name, const std::string& device,
                       const std::string& address = "10.0.0.1") {
        HSRegistrationRequest r(name, "", -1, "qorj5", true, "1.0");
        r.deviceUniqueIdentifier = device;
        const auto reply = exchange(requests.getEventFromRegistrationRequest(r), address);
        // Zero events or several both count as no answer here.
        if (reply.size() != 1)
            return -2;
        const auto registered = responses.createHSRegistrationResponseFromGCEvent(*reply[0]);
        return registered && registered->responseCode == 0 ? registered->userID : -1;
    }

    // A social registration through the service: 0 when registered, else the general error's
    // code (-1 for any other reply).
    int registerSocialId(int userId, const std::string& device, const std::string& id,
                         const std::string& screenName = "Ann Lee",
                         const std::string& email = "ann@example.com",
                         const std::string& profile = "http://127.0.0.1/profile.php?id=7") {
        // Sent with no client address, unlike registerPlayer; the device is set after construction
        // because it is a field of the request rather than a constructor argument.
        HSRegisterSocialNetworkRequest r(id, screenName, email, profile, userId, "qorj5", "NULL", 0,
                                         "1.0");
        r.deviceUniqueIdentifier = device;
        const auto reply = exchange(requests.getEventFromRegisterSocialNetworkRequest(r));
        if (reply.size() != 1)
            return -1;
        // Success is recognised by the event's name alone; any other single reply is read as a
        // general error.
        if (reply[0]->name() == "HS_SOCIALNETWORK_REGISTRATION_RESPONSE")
            return 0;
        const auto error = responses.createHSGeneralErrorResponseFromGCEvent(*reply[0]);
        return error ? error->errorCode : -1;
    }
    // The friends' rows of a friends' ranking (cone level 0) as "name=id" in ranking order.
    std::string friendsTable(int userId, const std::string& device,
                             const std::vector<std::string>& friends) {
        // The viewer's own social id is the fixed "sn-viewer", which none of the tests register,
        // so only the listed friends can fill the other-user rows.
        HSSocialNetworkRankRequest r(1, 20, "cone", "0", "NULL", friends, userId, "qorj5", "NULL",
                                     0, "sn-viewer", "1.0");
        r.deviceUniqueIdentifier = device;
        const auto reply = exchange(requests.getEventFromSocialNetworkRankRequest(r));
        const auto ranks = reply.size() == 1
                               ? responses.createHSSocialNetworkRankResponseFromGCEvent(*reply[0])
                               : nullptr;
        // The "no ranking" marker differs from an empty string, which means a ranking came back
        // with no friend rows, as in SocialProfileTextsAreCheckedLikePlayerNames.
        if (!ranks)
            return "no ranking";
        std::string out;
        for (const SocialNetworkRankTable& row : ranks->otherUserTable) {
            // Rows are joined with single spaces in the order the reply lists them, for example
            // "bob=sn-2 ann=sn-1".
            out += (out.empty() ? "" : " ") + row.userName + "=" + row.socialNetworkUserID;
        }
        return out;
    }

    // Members are destroyed in reverse order: the server goes before the service it routes to, the
    // service before the store it uses, and the store before the directory that holds its file.
    TempDir dir;
    std::unique_ptr<ScoreStore> store;
    std::unique_ptr<ScoreService> service;
    HighScoreRequestParser requests;
    HighScoreResponseParser responses;
    servercommon::BoundedServer server;
    int port = 0;
    std::thread thread;
};

TEST_F(ScoreServerTest, BodiesOverTheLimitAreRefusedWhateverTheirEncoding) {
    // Each case returns the status it reads, so every kind of oversized body is checked against
    // the same limit.
    serve();
    const std::string path = HighScoreSettings::kProductionPath;
    const std::size_t limit = ScoreService::kMaxBodyBytes;
    struct Case {
        const char* what;
        // Captureless lambdas, so they convert to this plain function pointer; each takes the
        // port, the path and the limit.
        int (*send)(int port, const std::string& path, std::size_t limit);
        int status;
    };
    const Case cases[] = {
        {"chunked, under the limit",
         [](int p, const std::string& at, std::size_t n) {
             // 16 bytes under the limit, so chunk framing alone cannot make the body pass as over
             // the limit.
             return rawhttp::postChunked(p, at, n - 16);
         },
         200},
        {"chunked, one byte over",
         [](int p, const std::string& at, std::size_t n) {
             return rawhttp::postChunked(p, at, n + 1);
         },
         413},
        {"chunked, 64 times the limit",
         [](int p, const std::string& at, std::size_t n) {
             // 64 times the limit: the refusal must come without the whole stream being accepted.
             return rawhttp::postChunked(p, at, 64 * n);
         },
         413},
        {"announced length over the limit",
         [](int p, const std::string& at, std::size_t n) {
             return rawhttp::post(p, "POST", at, std::string(n + 1, 'a'));
         },
         413},
        {"gzip that expands past the limit",
         [](int p, const std::string& at, std::size_t n) {
             // 16 times the limit in repeated 'a' compresses far below the limit, so only the
             // decoded size can exceed it.
             return rawhttp::post(p, "POST", at, gzip(std::string(16 * n, 'a')),
                                  "Content-Encoding: gzip\r\n");
         },
         413},
        {"chunked body on another path, never finished",
         [](int p, const std::string&, std::size_t n) {
             // An unknown path gets 404 after a single 0x4000-byte (16,384) chunk with no final
             // chunk, so the answer cannot depend on the body ending; the limit is unused here.
             rawhttp::Connection c(p);
             c.write("PUT /elsewhere HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
             c.write("4000\r\n" + std::string(0x4000, 'a') + "\r\n");
             (void)n;
             return c.status();
         },
         404},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.send(port, path, limit), c.status) << c.what;
    }
}

// A line without end (request line, header, chunk size, trailer) or headers without end are
// refused or cut off once past their limit: the server stops taking bytes long before the
// sender's 64 MiB, and answers the next connection.
TEST_F(ScoreServerTest, EndlessLinesAndHeadersAreCutOff) {
    serve();
    // A chunked POST head, which the chunk-size, extension and trailer cases build on.
    const std::string post = "POST " + std::string(HighScoreSettings::kProductionPath) +
                             " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 64u << 20 is 67,108,864 bytes; the check below wants the server to stop taking bytes before
    // half of that.
    const std::size_t total = 64u << 20;
    struct Case {
        const char* what;
        std::string head, unit;
        int status;  // 400 also allows a close without a reply
    } cases[] = {
        {"request line", "GET /", "a", 414},
        {"header line", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: ", "a", 400},
        {"header lines without end", "GET / HTTP/1.1\r\nHost: x\r\n", "X-Many: aaaaaaaaaaaa\r\n",
         400},
        {"chunk-size line", post, "0", 400},
        {"chunk extension", post + "1;", "a", 400},
        {"trailer line", post + "1\r\na\r\n0\r\nX-Trailer: ", "a", 400},
    };
    for (const Case& c : cases) {
        // flood sends the head and then repeats the unit up to total; sent counts what the server
        // accepted before it replied or closed.
        const rawhttp::Flood f = rawhttp::flood(port, c.head, c.unit, total);
        EXPECT_LT(f.sent, total / 2) << c.what;
        // Status 0 means the connection closed without a reply, which is accepted only where 400
        // is expected.
        EXPECT_TRUE(f.status == c.status || (c.status == 400 && f.status == 0))
            << c.what << ": " << f.status;
    }
    // Lines and headers within the limits still pass.
    rawhttp::Connection fine(port);
    // One 6,000-byte header plus 40 headers of about 1,000 bytes each, roughly 46 KB in all, must
    // still fit within the limits and reach routing, which answers 404 for the unknown path.
    std::string head =
        "GET /elsewhere HTTP/1.1\r\nHost: x\r\nX-Fine: " + std::string(6000, 'a') + "\r\n";
    for (int i = 0; i < 40; ++i)
        head += "X-Other-" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
    ASSERT_TRUE(fine.write(head + "\r\n"));
    EXPECT_EQ(fine.status(), 404);
    // Run after the floods, this shows the server still answers a normal chunked POST.
    EXPECT_EQ(rawhttp::postChunked(port, HighScoreSettings::kProductionPath, 1000), 200);
}

// An announced length past the limit is refused before its body is read; a request whose length
// is not one number is refused.
TEST_F(ScoreServerTest, LengthsPastTheLimitOrAmbiguousAreRefusedBeforeTheBody) {
    serve();
    const std::string path = HighScoreSettings::kProductionPath;
    const std::size_t total = 64u << 20;
    // The announced 64 MiB is over the limit, so the 413 must come before most of the flood is
    // sent.
    const rawhttp::Flood f = rawhttp::flood(
        port,
        "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(total) +
            "\r\n\r\n",
        "a", total);
    EXPECT_EQ(f.status, 413);
    EXPECT_LT(f.sent, total / 2);

    struct Case {
        const char* what;
        std::string headers;
        int status;
    };
    // Two equal lengths pass, but differing lengths, a length together with chunked encoding, or a
    // length that is not a plain non-negative number are all 400; a number too large to hold at
    // all is 413.
    const Case cases[] = {
        {"two different lengths", "Content-Length: 4\r\nContent-Length: 40\r\n", 400},
        {"a length and chunks", "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n", 400},
        {"chunks and a length", "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n", 400},
        {"a length that is no number", "Content-Length: 4x\r\n", 400},
        {"a negative length", "Content-Length: -4\r\n", 400},
        {"a length past every number", "Content-Length: 99999999999999999999999\r\n", 413},
        {"the same length twice", "Content-Length: 4\r\nContent-Length: 4\r\n", 200},
        {"one length", "Content-Length: 4\r\n", 200},
    };
    for (const Case& c : cases) {
        rawhttp::Connection connection(port);
        // Every case sends the same chunked-looking bytes; with Content-Length 4 alone, the body
        // is just the first four bytes, "4\r\na".
        connection.write("POST " + path + " HTTP/1.1\r\nHost: x\r\n" + c.headers +
                         "\r\n4\r\nabcd\r\n0\r\n\r\n");
        EXPECT_EQ(connection.status(), c.status) << c.what;
    }
}

// A request line and headers past their time, or a body below its rate, close the connection
// although bytes keep coming.
TEST_F(ScoreServerTest, SlowHeadsAndBodiesAreCutOff) {
    // Set before the bind so each case below meets the shortened times.
    serve([](servercommon::BoundedServer& server) {
        servercommon::ConnectionLimits quick;
        quick.headTime = std::chrono::milliseconds(300);
        quick.minBodyRate = 1000;
        quick.bodyGrace = std::chrono::milliseconds(300);
        server.setLimits(quick);
    });
    const std::string path = HighScoreSettings::kProductionPath;
    // At one byte per 50 ms, more than the hang guard lasts: only the server's cut ends a case.
    const std::string bytes(std::size_t(testing_wait::kHangGuardMs / 50 + 1), 'a');
    char chunk[32];
    // The chunk-size line is the hex of bytes.size(), for example "c9\r\n" for 201, so the chunked
    // case declares exactly the bytes it trickles.
    std::snprintf(chunk, sizeof chunk, "%zx\r\n", bytes.size());
    struct Case {
        const char* what;
        std::string head;
    } cases[] = {
        {"request line", "GET /"},
        {"header", "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: "},
        {"body", "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                     std::to_string(bytes.size()) + "\r\n\r\n"},
        {"chunked body",
         "POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk},
    };
    for (const Case& c : cases) {
        // trickle returns how many bytes went out before the connection ended; anything short of
        // all of them means the server cut it.
        EXPECT_LT(rawhttp::trickle(port, c.head, bytes, 50), bytes.size()) << c.what;
    }
    // A prompt request still passes.
    EXPECT_EQ(rawhttp::postChunked(port, path, 1000), 200);
}

// 200 connections that stall in their headers or bodies do not keep a normal request from its
// answer: it is answered while every one of them is still held open.
TEST_F(ScoreServerTest, StalledConnectionsDoNotHoldANormalRequestBack) {
    // holdStalledConnections is applied as the setup step; released == 0 checks that no stalled
    // connection had been let go by the time the normal request was answered.
    serve(rawhttp::holdStalledConnections);
    const rawhttp::Stalled s =
        rawhttp::amongStalled(port, 200, HighScoreSettings::kProductionPath,
                              "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(s.status, 404);
    EXPECT_EQ(s.released, 0);
    RecordProperty("normal_request_ms", int(s.waited.count()));
}

TEST_F(ScoreServerTest, FriendsRanksAnswerOnlyTheDevicesOwnAccount) {
    // Scores of 4000 for ann and 3000 for bob give a ranking in which both appear.
    const int ann = registerPlayer("ann", "device-ann");
    const int bob = registerPlayer("bob", "device-bob");
    ASSERT_GT(ann, 0);
    ASSERT_GT(bob, 0);
    ASSERT_TRUE(
        store->registerSocial(ann, "device-ann", "SocialNetwork", "sn-ann", "Ann", "a@x", "u"));
    ASSERT_TRUE(
        store->registerSocial(bob, "device-bob", "SocialNetwork", "sn-bob", "Bob", "b@x", "u"));
    ASSERT_TRUE(store->addScore(ann, "device-ann", "cone", 0, 4000));
    ASSERT_TRUE(store->addScore(bob, "device-bob", "cone", 0, 3000));

    struct Case {
        const char* what;
        int userId;
        std::string device, ownId;
        bool answered;
    };
    // Only the first case pairs an account with its own device; a mismatched device, -1 and an
    // unknown id 9999 must all be refused.
    const Case cases[] = {
        {"own account", ann, "device-ann", "sn-ann", true},
        {"another player's account", bob, "device-ann", "sn-ann", false},
        {"another player's account, claiming the id", bob, "device-ann", "sn-bob", false},
        {"no account", -1, "device-ann", "sn-ann", false},
        {"unknown account", 9999, "device-ann", "sn-ann", false},
    };
    for (const Case& c : cases) {
        HSSocialNetworkRankRequest r(1, 20, "cone", "0", "NULL", {"sn-bob", "sn-ann"}, c.userId,
                                     "qorj5", "NULL", 0, c.ownId, "1.0");
        r.deviceUniqueIdentifier = c.device;
        const auto reply = exchange(requests.getEventFromSocialNetworkRankRequest(r));
        // A refusal still arrives as exactly one event, just not a ranking response.
        ASSERT_EQ(reply.size(), 1u) << c.what;
        const auto ranks = responses.createHSSocialNetworkRankResponseFromGCEvent(*reply[0]);
        EXPECT_EQ(bool(ranks), c.answered) << c.what << ": " << reply[0]->name();
        if (!ranks || !c.answered)
            continue;
        EXPECT_EQ(ranks->userTable.userName, "ann");
        EXPECT_EQ(ranks->userTable.rankIndex, 2);
        EXPECT_EQ(ranks->userTable.socialNetworkUserID, "sn-ann");
        // The viewer's own row sits in userTable, so the other-user table holds bob alone.
        ASSERT_EQ(ranks->otherUserTable.size(), 1u);
        EXPECT_EQ(ranks->otherUserTable[0].userName, "bob");
        EXPECT_EQ(ranks->otherUserTable[0].socialNetworkUserID, "sn-bob");
    }
}

TEST_F(ScoreServerTest, RegistrationsArePacedPerAddress) {
    std::int64_t now = 1700000000;
    // Replaces the service made in SetUp over the same store: three registrations per address,
    // with a clock that reads now by reference so the test can move time forward.
    service = std::make_unique<ScoreService>(*store, HighScoreSettings::scrambleKey(),
                                             ScoreService::Limits{3, [&now] { return now; }});
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(
            registerPlayer("p" + std::to_string(i), "device-" + std::to_string(i), "10.0.0.1"), 0);
    }
    EXPECT_EQ(registerPlayer("p9", "device-9", "10.0.0.1"), -1) << "fourth in the hour";
    EXPECT_GT(registerPlayer("p9", "device-9", "10.0.0.2"), 0) << "another address";
    // Moving the clock forward 3,600 s opens a new hour, and the first address may register again.
    now += 3600;
    EXPECT_GT(registerPlayer("p10", "device-10", "10.0.0.1"), 0) << "a new hour";
}

TEST_F(ScoreServerTest, NameSearchTriesABoundedListAndFindsTheDevicesOwnName) {
    // The list is bounded by kNameCandidates, starts with the name itself and then adds "bob2".
    const auto candidates = ScoreStore::nameCandidates("bob", "device-x");
    ASSERT_LE(candidates.size(), std::size_t(ScoreStore::kNameCandidates));
    EXPECT_EQ(candidates.front(), "bob");
    EXPECT_EQ(candidates[1], "bob2");
    // Every candidate taken by other devices: refused, although other numbers are free.
    int other = 0;
    for (const std::string& name : candidates) {
        // Each candidate is taken by a different device, so none of them is free for device-x.
        ASSERT_TRUE(store->registerUser(name, "other-" + std::to_string(other++)));
    }
    EXPECT_FALSE(store->registerUser("bob", "device-x"));
    // Another device probes other numbers; asking again returns its own account.
    const auto first = store->registerUser("bob", "device-y");
    ASSERT_TRUE(first);
    // rfind("bob", 0) == 0 checks only that the name begins with "bob", whatever number follows
    // it.
    EXPECT_EQ(first->userName.rfind("bob", 0), 0u);
    const auto again = store->registerUser("bob", "device-y");
    ASSERT_TRUE(again);
    // The same device asking for the same name again gets its existing account back, not a new
    // one.
    EXPECT_EQ(again->userId, first->userId);
}

TEST_F(ScoreServerTest, ASocialIdBelongsToItsFirstAccountOrAnotherAccountOfItsDevice) {
    const int ann = registerPlayer("ann", "device-a");
    const int annie = registerPlayer("annie", "device-a");  // a new profile on the same device
    const int bob = registerPlayer("bob", "device-b");
    const int carl = registerPlayer("carl", "device-c");
    ASSERT_GT(ann, 0);
    ASSERT_GT(annie, 0);
    ASSERT_NE(annie, ann);
    ASSERT_GT(bob, 0);
    ASSERT_GT(carl, 0);
    // Scores are 3000 for bob, 3500 for annie, 4000 for ann and 5000 for carl, so all four appear
    // in rankings; carl is the viewer for every table below.
    ASSERT_TRUE(store->addScore(bob, "device-b", "cone", 0, 3000));
    ASSERT_TRUE(store->addScore(annie, "device-a", "cone", 0, 3500));
    ASSERT_TRUE(store->addScore(ann, "device-a", "cone", 0, 4000));
    ASSERT_TRUE(store->addScore(carl, "device-c", "cone", 0, 5000));

    // The general-error codes the service returns for an id held by another account and for an
    // account that does not match its device.
    constexpr int kTaken = 5;
    constexpr int kUnknownPlayer = 2;
    struct Step {
        const char* what;
        int userId;
        std::string device, id;
        int code;
        std::string table;  // carl's friends' rows afterwards
    };
    // Each step's table is what carl sees afterwards. A device's newer account can take an id from
    // its older one (step 6), an account keeps one id at a time (steps 9 and 10 move annie to sn-4
    // and bob from sn-2 to sn-1), and moving to an unlisted id frees the old one.
    const Step steps[] = {
        {"first claim", ann, "device-a", "sn-1", 0, "ann=sn-1"},
        {"the same account again", ann, "device-a", "sn-1", 0, "ann=sn-1"},
        {"another device's account", bob, "device-b", "sn-1", kTaken, "ann=sn-1"},
        {"another device's account, a free id", bob, "device-b", "sn-2", 0, "bob=sn-2 ann=sn-1"},
        {"another account sent with the holder's device", bob, "device-a", "sn-1", kUnknownPlayer,
         "bob=sn-2 ann=sn-1"},
        {"a new account of the holder's device takes it over", annie, "device-a", "sn-1", 0,
         "bob=sn-2 annie=sn-1"},
        {"the old account takes another id", ann, "device-a", "sn-3", 0,
         "bob=sn-2 annie=sn-1 ann=sn-3"},
        {"another device's account, the other id", bob, "device-b", "sn-3", kTaken,
         "bob=sn-2 annie=sn-1 ann=sn-3"},
        {"the holder moves on", annie, "device-a", "sn-4", 0, "bob=sn-2 ann=sn-3"},
        {"the freed id", bob, "device-b", "sn-1", 0, "bob=sn-1 ann=sn-3"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(registerSocialId(step.userId, step.device, step.id), step.code) << step.what;
        EXPECT_EQ(friendsTable(carl, "device-c", {"sn-1", "sn-2", "sn-3"}), step.table)
            << step.what;
    }
}

TEST_F(ScoreServerTest, SocialProfileTextsAreCheckedLikePlayerNames) {
    const int ann = registerPlayer("ann", "device-a");
    const int carl = registerPlayer("carl", "device-c");
    ASSERT_GT(ann, 0);
    ASSERT_GT(carl, 0);
    ASSERT_TRUE(store->addScore(ann, "device-a", "cone", 0, 4000));
    constexpr int kBadRequest = 1;
    // A player name and all three profile fields must refuse each text; checkName returning 3 is
    // compared directly.
    const std::string refused[] = {
        "caf\xe9",        // Latin-1
        "\xe2\x82",       // a sequence cut short
        "\xc0\xaf",       // an overlong "/"
        "\xed\xa0\x80",   // a surrogate
        "a\xef\xbf\xbe",  // U+FFFE
        "\xef\xbf\xbfz",  // U+FFFF
    };
    const char* fields[] = {"screen name", "e-mail", "profile address"};
    for (const std::string& text : refused) {
        EXPECT_EQ(ScoreService::checkName(text), 3) << "a player name refuses it";
        for (int field = 0; field < 3; ++field) {
            // Only one field carries the text in each call, so each field's check is tested on its
            // own.
            const int code =
                registerSocialId(ann, "device-a", "sn-ann", field == 0 ? "Ann " + text : "Ann Lee",
                                 field == 1 ? "ann" + text + "@example.com" : "a@x.org",
                                 field == 2 ? "http://x/" + text : "http://x/");
            EXPECT_EQ(code, kBadRequest) << fields[field] << " " << ::testing::PrintToString(text);
        }
    }
    // Empty rather than "no ranking": the ranking is answered, but no refused registration left a
    // row for sn-ann.
    EXPECT_EQ(friendsTable(carl, "device-c", {"sn-ann"}), "") << "nothing stored";
    // Texts of other scripts, as real profiles hold them.
    EXPECT_EQ(
        registerSocialId(ann, "device-a", "sn-ann", "J\xc3\xb6rg \xe6\x9d\x8e \xf0\x9f\x9a\x97",
                         "j\xc3\xb6rg@example.com", "http://x/profile.php?id=7&l=\xc3\xa9"),
        0);
    EXPECT_EQ(friendsTable(carl, "device-c", {"sn-ann"}), "ann=sn-ann");
}

// The SQL of the first schema, which both file tests run to build an old file.
const std::string& kFirstSchema = kScoreFirstFormat;

TEST(ScoreStoreFile, OldFilesWithASharedSocialIdKeepItForTheOldestAccount) {
    TempDir dir;
    const std::string path = dir.file("shared.sqlite");
    auto device = [](int n) { return "device-" + std::to_string(n); };
    {
        // A file of the previous schema: one social id under accounts 1 and 2.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string sql = kFirstSchema;
        // Devices are written already hashed with sha256Hex and the file is marked user_version 1;
        // the addScore calls below with the plain names must then match them.
        for (int n = 1; n <= 4; ++n) {
            sql += "INSERT INTO users(name, name_key, device, created) VALUES('p" +
                   std::to_string(n) + "','p" + std::to_string(n) + "','" +
                   servercommon::sha256Hex(device(n)) + "','2020-01-01 00:00:00');";
        }
        // sn-x is inserted for account 2 before account 1, so keeping it for account 1 shows the
        // oldest account wins, not the first row.
        sql +=
            "INSERT INTO social VALUES(2,'SocialNetwork','sn-x','','','');"
            "INSERT INTO social VALUES(1,'SocialNetwork','sn-x','','','');"
            "INSERT INTO social VALUES(3,'SocialNetwork','sn-y','','','');"
            "PRAGMA user_version = 1;";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // The second round reopens a file the first round already migrated and expects the same
    // rankings and claims.
    for (int round = 0; round < 2; ++round) {  // the second open finds nothing to migrate
        std::string error;
        auto store = ScoreStore::open(path, error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->addScore(1, device(1), "cone", 0, 4000));
        ASSERT_TRUE(store->addScore(2, device(2), "cone", 0, 3000));
        ASSERT_TRUE(store->addScore(3, device(3), "cone", 0, 5000));
        scoreserver::RankRow own;
        std::vector<scoreserver::RankRow> rows;
        ASSERT_TRUE(
            store->friendRanks("cone", 0, 1, 20, 4, "SocialNetwork", {"sn-x", "sn-y"}, own, rows));
        ASSERT_EQ(rows.size(), 2u) << round;
        EXPECT_EQ(rows[0].userName, "p1") << round;
        EXPECT_EQ(rows[0].socialId, "sn-x") << round;
        EXPECT_EQ(rows[1].userName, "p3") << round;
        // Even in the second round, after account 2 has moved to sn-z, its claim to sn-x is
        // refused.
        EXPECT_EQ(store->registerSocial(2, device(2), "SocialNetwork", "sn-x", "", "", "").outcome,
                  scoreserver::SocialClaim::kTaken)
            << round;
        EXPECT_TRUE(store->registerSocial(1, device(1), "SocialNetwork", "sn-x", "", "", ""))
            << round;
        EXPECT_TRUE(store->registerSocial(2, device(2), "SocialNetwork", "sn-z", "", "", ""))
            << round;
    }
}

TEST(ScoreStoreFile, DeviceIdsAreStoredHashedAndOldFilesMigrateKeepingTheirRows) {
    TempDir dir;
    const std::string path = dir.file("old.sqlite");
    {
        // A file of the previous schema: device ids in the clear.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               (kFirstSchema +
                                "INSERT INTO users(name, name_key, device, created) VALUES "
                                "('Ann','ann','device-ann','2020-01-01 00:00:00'),"
                                "('Bob','bob','device-bob','2020-01-01 00:00:00');")
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Each round adds one score for account 1 (100, then 101), so scoreCount equals round + 1.
    for (int round = 0; round < 2; ++round) {  // the second open finds nothing to migrate
        std::string error;
        auto store = ScoreStore::open(path, error);
        ASSERT_TRUE(store) << error;
        EXPECT_TRUE(store->addScore(1, "device-ann", "cone", 0, 100 + round)) << round;
        // Account 1 does not accept another account's device, which shows the migrated hash is
        // still compared per account.
        EXPECT_FALSE(store->addScore(1, "device-bob", "cone", 0, 100)) << round;
        // Bob's old row is found by name and device after migration, keeping id 2 rather than
        // creating a new account.
        const auto back = store->registerUser("Bob", "device-bob");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->userId, 2);
        EXPECT_EQ(store->scoreCount(1), round + 1);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT device FROM users ORDER BY id", -1, &s, nullptr),
              SQLITE_OK);
    // Each stored device must be 64 characters, the length of a SHA-256 hex digest, and none may
    // still contain the plain "device" text.
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string stored = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        EXPECT_EQ(stored.size(), 64u) << stored;
        EXPECT_EQ(stored.find("device"), std::string::npos);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);

    // A new file is the owner's alone.
    std::string error;
    auto fresh = ScoreStore::open(dir.file("new.sqlite"), error);
    ASSERT_TRUE(fresh) << error;
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("new.sqlite").c_str(), &info), 0);
    // Masking with 0077 leaves the group and other permission bits, which must all be clear on a
    // newly created file.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

}  // namespace
