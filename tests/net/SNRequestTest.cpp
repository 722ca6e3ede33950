/*
 * Tests the request layer: the MD5 helper, request signing over sorted parameters, the multipart
 * POST body, and the XML reply parser that turns replies into SNValue text, lists, records and
 * null markers, or into an SNError. The session tests freeze the clock so call_id is predictable
 * and swap in a fake HTTP transport that records each request body. A helper then drives the main
 * queue until each request stops loading. Each recorded body is read back by finding a part's
 * header and taking its text up to the next CRLF.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "net/SNRequest.h"
#include "net/SNSession.h"
#include "net/SNSettings.h"
#include "net/SNUtil.h"
#include "net/SNValue.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "DeepDocuments.h"
#include "TempDir.h"

namespace {

// Copies a body's bytes into a string so it can be compared with an expected string in one step.
std::string text(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Parses a reply that must succeed; on a parse error the test fails with the XML shown and a
// default SNValue is returned, so later checks fail instead of dereferencing nothing.
SNValue parse(const std::string& xml) {
    auto result = snParseXMLResponse(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size(),
                                     "example.test");
    EXPECT_FALSE(result.error) << xml;
    return result.value.value_or(SNValue());
}

// Records what a request tells its delegate.
struct Recorder : SNRequestDelegate {
    // Counts failure callbacks; code keeps the error code of the most recent one.
    int failures = 0;
    int code = 0;
    void requestDidFailWithError(SNRequest&, const SNError& error) override {
        ++failures;
        code = error.code;
    }
};

// Checks snMD5Hex as lowercase hex against fixed digests, the empty input included.
TEST(SNUtilTest, MD5MatchesTheReferenceDigests) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) {
        EXPECT_EQ(snMD5Hex(input), digest) << input;
    }
    // Lengths around the padding block edges.
    const std::pair<std::size_t, const char*> lengths[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
        {64, "014842d480b571495a4a0363793f7367"}, {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {120, "5f61c0ccad4cac44c75ff505e1f1e537"}};
    // MD5 appends one padding byte and an 8-byte length inside 64-byte blocks, so 55 bytes is the
    // longest one-block input and 56 needs two; 119 and 120 sit on the same edge between two and
    // three blocks.
    for (const auto& [length, digest] : lengths) {
        EXPECT_EQ(snMD5Hex(std::string(length, 'a')), digest) << length;
    }
}

// Each case gives the exact text that is hashed: name=value pairs with no separators, names sorted
// ignoring case, then the secret.
TEST(SNRequestTest, SignatureSortsNamesWithoutCaseAndAppendsTheSecret) {
    struct Case {
        SNParams params;
        std::string secret;
        std::string signedText;
    };
    const Case cases[] = {
        {{{"method", "social.auth.getSession"}, {"api_key", "testkey"}, {"auth_token", "tok123"},
          {"v", "1.0"}, {"format", "XML"}},
         "testsecret",
         "api_key=testkeyauth_token=tok123format=XMLmethod=social.auth.getSessionv=1.0testsecret"},
        // Letter case does not decide the order; "_" sorts before letters.
        {{{"B", "2"}, {"a", "1"}, {"a_b", "3"}, {"ab", "4"}}, "", "a=1a_b=3ab=4B=2"},
        // A picture is left out, as is an existing "sig".
        {{{"aid", "7"}, {"picture", SNPicture{{1, 2, 3}}}, {"sig", "old"}}, "s", "aid=7s"},
        {{}, "only", "only"},
    };
    // Comparing with snMD5Hex of the expected text tests the ordering and concatenation apart from
    // the hash itself.
    for (const Case& c : cases) {
        EXPECT_EQ(SNRequest::generateSig(c.params, c.secret), snMD5Hex(c.signedText)) << c.signedText;
    }
    // Pins one signature to a fixed digest, so a change to hashing and signing that kept them
    // consistent with each other still fails.
    EXPECT_EQ(SNRequest::generateSig(cases[0].params, cases[0].secret),
              "018e737ba755c7b3d9dd78a4169dde58");
}

// Points the session file into a temporary folder and fixes the time; TearDown restores both
// defaults so later tests see the real clock and path.
class SNRequestSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SNSettings::setSessionFilePath(dir.file("session"));
        // The fraction .4 is dropped: call_id later reads 1300000000.
        SNSettings::setNowForTesting([] { return 1300000000.4; });
    }
    void TearDown() override {
        SNSettings::setNowForTesting({});
        SNSettings::setSessionFilePath("");
    }
    TempDir dir;
};

TEST_F(SNRequestSessionTest, SpecialAndOrdinaryCallsCarryTheirParametersAndSecret) {
    // The transport may run off the test thread, so the recorded bodies are guarded by this mutex.
    std::mutex mutex;
    std::vector<std::string> bodies;
    platform::setHttpRequestTransport(
        [&](const platform::HttpRequest& request, const platform::HttpLimits&,
            const std::atomic<bool>&) {
            std::lock_guard<std::mutex> lock(mutex);
            bodies.emplace_back(request.body.begin(), request.body.end());
            // Every request gets a 200 reply whose XML parses, so each one ends loading normally.
            platform::HttpResponse response;
            response.ok = true;
            response.status = 200;
            const std::string xml = "<r>1</r>";
            response.body.assign(xml.begin(), xml.end());
            return response;
        });
    SNSession session("testkey", std::string("appsecret"), std::nullopt);
    // Returns the value of the part named name, read up to the next CRLF; for example a part
    // 'name="ss"\r\n\r\n1\r\n' yields "1". Returns nullopt when there is no such part.
    auto field = [](const std::string& body, const std::string& name) -> std::optional<std::string> {
        const std::string head = "name=\"" + name + "\"\r\n\r\n";
        const std::size_t at = body.find(head);
        if (at == std::string::npos) return std::nullopt;
        const std::size_t start = at + head.size();
        return body.substr(start, body.find("\r\n", start) - start);
    };

    // One at a time, so the bodies arrive in order.
    auto finish = [](const std::shared_ptr<SNRequest>& request) {
        // Completion is delivered through the main queue, so the loop waits up to 0.05 s for
        // posted work and runs it until the request stops loading.
        while (request->loading()) {
            platform::MainQueue::shared().waitForWork(0.05);
            platform::MainQueue::shared().runPending();
        }
    };
    // getSession is sent before any session has begun.
    auto special = SNRequest::requestWithSession(&session);
    special->call("social.auth.getSession", {{"auth_token", "tok"}});
    finish(special);
    // Starts a session with uid 5, key SK, a session secret and no expiry.
    session.begin(5, std::string("SK"), std::string("sesssecret"), std::nullopt);
    auto ordinary = SNRequest::requestWithSession(&session);
    ordinary->call("social.friends.get", {});
    finish(ordinary);
    // Begins again without a session secret, to check signing falls back to the application
    // secret.
    session.begin(5, std::string("SK"), std::nullopt, std::nullopt);
    auto noSecret = SNRequest::requestWithSession(&session);
    noSecret->call("social.friends.get", {});
    finish(noSecret);
    // The transport captures locals by reference, so it is removed before they go out of scope.
    platform::setHttpRequestTransport({});
    ASSERT_EQ(bodies.size(), 3u);
    // getSession: no session fields, signed with the application secret.
    EXPECT_FALSE(field(bodies[0], "session_key"));
    EXPECT_FALSE(field(bodies[0], "call_id"));
    EXPECT_FALSE(field(bodies[0], "ss"));
    EXPECT_EQ(field(bodies[0], "sig"),
              snMD5Hex("api_key=testkeyauth_token=tokformat=XMLmethod=social.auth.getSessionv=1.0appsecret"));
    // With a session secret: "ss" and the session secret.
    EXPECT_EQ(field(bodies[1], "session_key"), "SK");
    EXPECT_EQ(field(bodies[1], "call_id"), "1300000000");
    EXPECT_EQ(field(bodies[1], "ss"), "1");
    // call_id sorts between api_key and format, and session_key and ss come after method.
    EXPECT_EQ(field(bodies[1], "sig"),
              snMD5Hex("api_key=testkeycall_id=1300000000format=XMLmethod=social.friends.get"
                       "session_key=SKss=1v=1.0sesssecret"));
    // Without one: no "ss", the application secret.
    EXPECT_FALSE(field(bodies[2], "ss"));
    EXPECT_EQ(field(bodies[2], "sig"),
              snMD5Hex("api_key=testkeycall_id=1300000000format=XMLmethod=social.friends.get"
                       "session_key=SKv=1.0appsecret"));

    // No session key: error 102 at once, nothing sent.
    Recorder recorder;
    SNSession empty("testkey", std::string("appsecret"), std::nullopt);
    // Ensures there is no session key, even if a saved session exists at the fixture's path.
    empty.logout();
    auto refused = SNRequest::requestWithSession(&empty, &recorder);
    refused->call("social.friends.get", {});
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.code, 102);
    // The refusal is reported inside call itself, so the request is not loading afterwards.
    EXPECT_FALSE(refused->loading());
}

TEST(SNRequestTest, MultipartBodyHasTextPartsThenTheNamelessPicturePart) {
    // Parameters are given with method first; the expected body lists caption first, since text
    // parts come out sorted by name.
    SNParams params{{"method", "m"}, {"caption", "hi"}, {"picture", SNPicture{{0xff, 0xd8}}}};
    const std::string b = SNRequest::kBoundary;
    // Each part ends with CRLF and a boundary line. The picture part carries filename "photo" and
    // image/jpeg but no name, and its bytes go in raw.
    const std::string expected =
        "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"caption\"\r\n\r\nhi\r\n--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"method\"\r\n\r\nm\r\n--" + b + "\r\n" +
        "Content-Disposition: form-data; filename=\"photo\"\r\nContent-Type: image/jpeg\r\n\r\n" +
        std::string("\xff\xd8") + "\r\n--" + b + "\r\n";
    EXPECT_EQ(text(SNRequest::generatePostBody(params)), expected);
}

TEST(SNXMLHandlerTest, RepliesBecomeTextListsRecordsAndNullMarkers) {
    EXPECT_EQ(parse("<r>1</r>").text, "1");
    // A self-closing element reads as Null, but list="true" turns it into an empty list.
    EXPECT_EQ(parse("<r/>").kind, SNValue::Null);
    const SNValue emptyList = parse("<r list=\"true\"/>");
    EXPECT_EQ(emptyList.kind, SNValue::List);
    EXPECT_TRUE(emptyList.list.empty());

    const SNValue friends = parse("<friends_get_response list=\"true\">\n <uid>7</uid>\n"
                                  " <uid>4294967297</uid>\n</friends_get_response>");
    ASSERT_EQ(friends.list.size(), 2u);
    // 4294967297 is 2^32+1; the uid stays text, so nothing narrows it.
    EXPECT_EQ(friends.list[1].fieldText("uid"), "4294967297");

    const SNValue session = parse(
        "<auth_getSession_response><session_key>k</session_key><uid>12</uid>"
        "<expires>0</expires><secret> s </secret><secret>t</secret><location/></auth_getSession_response>");
    EXPECT_EQ(session.kind, SNValue::Record);
    EXPECT_EQ(session.fieldText("session_key"), "k");
    EXPECT_EQ(session.fieldText("secret"), "t");  // a later element of the same name wins
    EXPECT_FALSE(session.fieldText("location"));  // a null marker reads as absent
    // field still finds the null marker even though fieldText treats it as absent.
    ASSERT_NE(session.field("location"), nullptr);

    // A record inside a list; loose text beside child elements is dropped.
    const SNValue albums = parse("<r list=\"true\"><album>x<aid>3</aid><size>2</size></album></r>");
    ASSERT_EQ(albums.list.size(), 1u);
    EXPECT_EQ(albums.list[0].fieldText("aid"), "3");
    // The record holds only aid and size; the loose "x" adds no entry.
    EXPECT_EQ(albums.list[0].record.size(), 2u);
}

TEST(SNXMLHandlerTest, ErrorRepliesAndBrokenXMLBecomeErrors) {
    const std::string reply =
        "<error_response><error_code>102</error_code><error_msg>Session key invalid</error_msg>"
        "<request_args list=\"true\"><arg><key>method</key></arg></request_args></error_response>";
    auto result = snParseXMLResponse(reinterpret_cast<const std::uint8_t*>(reply.data()),
                                     reply.size(), "rest.example");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, 102);
    EXPECT_EQ(result.error->description, "Session key invalid");
    EXPECT_EQ(result.error->domain, "rest.example");
    // request_args comes back as a list holding its one arg.
    EXPECT_EQ(result.error->requestArgs.list.size(), 1u);

    // Truncated replies too: the parser is strict, no partial value comes out.
    for (const std::string& broken :
         {std::string(), std::string("not xml"), std::string("<<>>"),
          std::string("<friends_get_response list=\"true\"><uid>7</uid><uid>8"),
          std::string("<error_response><error_code>102</error_code>"),
          // Nesting past the parser's bound (256 levels).
          deepdoc::xmlElements(300000, "r")}) {
        auto bad = snParseXMLResponse(reinterpret_cast<const std::uint8_t*>(broken.data()),
                                      broken.size(), "rest.example");
        EXPECT_TRUE(bad.error) << broken.substr(0, 80);
        EXPECT_FALSE(bad.value);
    }
    // Below the bound a deep reply reads: the conversion takes one call per level.
    EXPECT_EQ(parse(deepdoc::xmlElements(250, "r")).kind, SNValue::Record);
}

}  // namespace
