/*
 * Tests drive a running social service end to end: its signed REST endpoint, its HTML dialog pages
 * and its photo and picture routes. They also reach into its store directly to seed users,
 * friendships, permissions and pictures, and to check what was written. Most tests log a user in
 * through the login page to get a session key and secret, then sign REST calls with them through
 * the fixture's call helper and check the error code or the parsed reply. Tests share the
 * fixture's adjustable clock svc.now, which they advance to expire sessions or to open a new login
 * window. SocialLimitsTest lowers the photo and login limits so each cap is reached in a few
 * requests. A few tests run without the fixture, against raw sockets, a bare store file or the
 * multipart parser.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <sqlite3.h>

#include "RawHttp.h"
#include "Stalled.h"

#include "SocialServiceFixture.h"
#include "net/SNRequest.h"
#include "net/SNValue.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"

namespace {

using socialservice::MultipartBody;

// The parser must read back exactly what the client's body generator writes. A field whose value
// holds CRLF stays one value rather than being split at that line break. The picture parameter
// lands in files, not in fields. A string with no boundary at all is refused.
TEST(SocialMultipartTest, ReadsTheClientsBodiesWithoutAClosingDelimiter) {
    SNParams params{{"a", "1"}, {"b", "two\r\nlines"}, {"picture", SNPicture{{1, 2, 3}}}};
    const platform::Bytes bytes = SNRequest::generatePostBody(params);
    MultipartBody body;
    ASSERT_TRUE(socialservice::parseMultipart(std::string(bytes.begin(), bytes.end()),
                                              SNRequest::kBoundary, body));
    EXPECT_EQ(body.fields["a"], "1");
    EXPECT_EQ(body.fields["b"], "two\r\nlines");
    ASSERT_EQ(body.files.size(), 1u);
    // The picture's three bytes come back raw, so a part's content is taken byte for byte, with no
    // text decoding and no trailing line end kept.
    EXPECT_EQ(body.files[0], std::string("\x01\x02\x03", 3));
    MultipartBody none;
    EXPECT_FALSE(socialservice::parseMultipart("garbage", SNRequest::kBoundary, none));
}

// Walks a whole login: refusal of a wrong password, success with a redirect that carries a
// one-time token, the token's second use, the form's markup, and refusal of a foreign key or a
// callback of the wrong kind.
TEST_F(SocialServiceTest, LoginPageEndsOnTheTokenAndTheTokenBuysOneSession) {
    const auto uid = svc.store->addUser("ann", "pw one", "Ann", "Lee");
    ASSERT_TRUE(uid);
    // The stored user id is expected above 0xffffffff, so ids must survive every step as 64-bit
    // values; a cut to 32 bits anywhere would break the uid check below.
    EXPECT_GT(*uid, 0xffffffffull);

    // Wrong password: the form again, no token.
    EXPECT_EQ(login("ann", "wrong").kind, SNValue::Null);
    EXPECT_TRUE(lastRedirect.empty());

    // The password is passed in its form-encoded spelling. Login succeeds only if the service
    // decodes %20 to the space in the stored password "pw one".
    const SNValue session = login("ann", "pw%20one");
    // rfind from position 0 matches only at the start, so this checks that the redirect begins
    // with the success callback rather than merely containing it.
    EXPECT_EQ(lastRedirect.rfind("snconnect://success", 0), 0u) << lastRedirect;
    EXPECT_NE(lastRedirect.find("&state=S1"), std::string::npos);
    EXPECT_EQ(session.fieldText("uid"), std::to_string(*uid));
    // The session lasts 3600 seconds from the fixture's clock; with svc.now at 1000, expires would
    // read 4600.
    EXPECT_EQ(session.fieldText("expires"), std::to_string(svc.now.load() + 3600));
    EXPECT_EQ(session.fieldText("session_key").value_or("").size(), 32u);
    EXPECT_EQ(session.fieldText("secret").value_or("").size(), 32u);

    // The token is spent.
    const std::string token = snQueryValue(lastRedirect.substr(lastRedirect.find('?') + 1), "auth_token").value();
    // Exchanging the same token a second time fails with 100, so getSession consumes a token on
    // its first use.
    EXPECT_EQ(call("social.auth.getSession", {{"auth_token", token}}).errorCode, 100);

    // The login page names its two fields for the player (and screen readers).
    const auto form = platform::httpGet(
        svc.baseUrl() + "/login.php?api_key=" + LoopbackService::kKey + "&next=snconnect%3Asuccess",
        testing_wait::httpLimits());
    ASSERT_EQ(form.status, 200);
    const std::string html(form.body.begin(), form.body.end());
    // Each label's for attribute must equal its input's id so the label names that field; both
    // pairs are matched as exact markup strings.
    for (const char* field : {"<label for=\"email\">User name</label><input id=\"email\" name=\"email\"",
                              "<label for=\"pass\">Password</label><input id=\"pass\" name=\"pass\""}) {
        EXPECT_NE(html.find(field), std::string::npos) << field << "\n" << html;
    }
    EXPECT_NE(html.find("<form method=\"post\" action=\"/login.php\">"), std::string::npos) << html;

    // A login page for another application or a non-callback "next" is refused.
    const auto page =
        platform::httpGet(svc.baseUrl() + "/login.php?api_key=nope&next=snconnect%3Asuccess",
                          testing_wait::httpLimits());
    // An unknown api_key makes the page itself answer 400 instead of showing a form.
    EXPECT_EQ(page.status, 400);
    const auto hijack =
        platform::httpGet(svc.baseUrl() + "/login.php?api_key=" + LoopbackService::kKey +
                              "&next=http%3A%2F%2Fevil.example%2F",
                          testing_wait::httpLimits());
    // Here next decodes to an http address instead of the callback scheme; the page answers 400,
    // so a login never ends by redirecting to an outside site.
    EXPECT_EQ(hijack.status, 400);
}

TEST_F(SocialServiceTest, SignedCallsAreVerified) {
    const auto uid = svc.store->addUser("bob", "pw", "Bob", "Ray");
    const SNValue session = login("bob", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");
    ASSERT_FALSE(key.empty());

    // The helper signs with the session secret when one is given. Without one it signs with the
    // application secret, which a user call does not accept.
    EXPECT_EQ(call("social.friends.get", {}, key, secret).errorCode, 0);
    EXPECT_EQ(call("social.friends.get", {}, key).errorCode, 104);  // application secret
    EXPECT_EQ(call("social.friends.get", {}, key, "wrongsecret").errorCode, 104);
    // An unknown session key yields 102, a different application key 101, and a method name the
    // service lacks 3.
    EXPECT_EQ(call("social.friends.get", {}, "nosuchkey").errorCode, 102);
    EXPECT_EQ(call("social.friends.get", {}, key, secret, "otherkey").errorCode, 101);
    EXPECT_EQ(call("social.nothing.here", {}, key, secret).errorCode, 3);

    // A changed parameter breaks the signature.
    SNParams params{{"method", "social.friends.get"}, {"api_key", LoopbackService::kKey},
                    {"v", "1.0"}, {"format", "XML"}, {"session_key", key}};
    // The signature is computed over the parameters as they stand, then v is changed. The sent set
    // no longer matches its sig, so the call gets 104.
    params["sig"] = SNRequest::generateSig(params, LoopbackService::kSecret);
    params["v"] = std::string("1.1");
    EXPECT_EQ(send(params).errorCode, 104);

    // Expired session.
    svc.now += 3600;
    // Advancing the clock by exactly the session's 3600 seconds puts now at the expires value, and
    // the session is already refused with 102. Expiry therefore holds at equality, not only after
    // it.
    EXPECT_EQ(call("social.friends.get", {}, key, secret).errorCode, 102);
    (void)uid;
}

TEST_F(SocialServiceTest, FriendsProfilesFeedAndNotifications) {
    const auto ann = svc.store->addUser("ann", "pw", "Ann", "Lee");
    // Bob's last name holds angle brackets, which the reply must carry as text so the parsed field
    // reads back unchanged.
    const auto bob = svc.store->addUser("bob", "pw", "Bob", "<Ray>");
    svc.store->addFriends(*ann, *bob);
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");

    const Reply friends = call("social.friends.get", {}, key, secret);
    ASSERT_TRUE(friends.value);
    ASSERT_EQ(friends.value->list.size(), 1u);
    // Ann's friend list holds exactly one entry, and it is identified by bob's uid.
    EXPECT_EQ(friends.value->list[0].fieldText("uid"), std::to_string(*bob));

    // The query names both users joined with OR. The reply lists ann, then bob, so index 1 is
    // bob's row.
    const std::string query = std::string("select uid,first_name,last_name,name,profile_url,pic_square,"
                                          "proxied_email from user where uid == ") +
                              std::to_string(*ann) + " OR uid == " + std::to_string(*bob);
    const Reply profiles = call("social.profiles.query", {{"query", query}}, key, secret);
    ASSERT_TRUE(profiles.value);
    ASSERT_EQ(profiles.value->list.size(), 2u);
    EXPECT_EQ(profiles.value->list[1].fieldText("last_name"), "<Ray>");
    // Extra text after the accepted query shape makes the whole query fail with 601; its first
    // part is not run on its own.
    EXPECT_EQ(call("social.profiles.query", {{"query", query + "; drop table users"}}, key, secret).errorCode,
              601);

    // Publishing needs the permission.
    const SNParams story{{"template_bundle_id", "794428680375"}, {"template_data", "{\"content\":\"x\"}"}};
    // Without status_update, publishing fails with 200 and stores nothing. setPermission then
    // grants the permission straight in the store, without the dialog.
    EXPECT_EQ(call("social.feed.publishUserAction", story, key, secret).errorCode, 200);
    EXPECT_EQ(call("social.users.hasAppPermission", {{"ext_perm", "status_update"}}, key, secret).value->text, "0");
    svc.store->setPermission(*ann, "status_update", true);
    EXPECT_EQ(call("social.users.hasAppPermission", {{"ext_perm", "status_update"}}, key, secret).value->text, "1");
    const Reply published = call("social.feed.publishUserAction", story, key, secret);
    ASSERT_TRUE(published.value);
    EXPECT_EQ(published.value->list.at(0).fieldText("feed_publishUserAction_response_elt"), "1");
    EXPECT_EQ(svc.store->storyCount(*ann), 1);

    // The second recipient id belongs to no user. Only bob's id comes back in the reply text, so
    // the unknown id is dropped rather than failing the call.
    const Reply sent = call("social.notifications.send",
                            {{"to_ids", std::to_string(*bob) + ",12345"}, {"notification", "hi"},
                             {"type", "app_to_user"}},
                            key, secret);
    EXPECT_EQ(sent.value->text, std::to_string(*bob));
}

// A friendship is of two users: one user alone is refused, also among a start's additions, which
// then store nothing.
TEST_F(SocialServiceTest, NoUserBecomesTheirOwnFriend) {
    const auto ann = svc.store->addUser("ann", "pw", "Ann", "Lee");
    const auto bob = svc.store->addUser("bob", "pw", "Bob", "Ray");
    ASSERT_TRUE(ann && bob);
    // addFriends refuses a user paired with themselves and reports it by its result.
    EXPECT_FALSE(svc.store->addFriends(*ann, *ann));
    std::string error;
    // The start additions add user cy and two friendships, the second of bob with himself. open
    // fails as a whole, so neither cy nor the valid ann–bob friendship is stored, as the checks
    // through the running store show.
    socialservice::SocialStore::StartAdditions start{
        {{"cy", "pc", "Cy", "Ode"}}, {{*ann, *bob}, {*bob, *bob}}, {}, {}};
    EXPECT_FALSE(socialservice::SocialStore::open(svc.dir.file("social.sqlite"), start, error));
    const std::string said = "user " + std::to_string(*bob) + " cannot be their own friend";
    EXPECT_NE(error.find(said), std::string::npos) << error;
    EXPECT_TRUE(svc.store->friends(*ann).empty());
    EXPECT_TRUE(svc.store->friends(*bob).empty());
    EXPECT_FALSE(svc.store->checkPassword("cy", "pc"));
}

TEST_F(SocialServiceTest, AlbumsAndCheckedPhotoUploads) {
    const auto ann = svc.store->addUser("ann", "pw", "Ann", "Lee");
    const auto bob = svc.store->addUser("bob", "pw", "Bob", "Ray");
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");

    // With no albums the reply is still a List value, only empty.
    const Reply none = call("social.photos.getAlbums", {}, key, secret);
    ASSERT_TRUE(none.value);
    EXPECT_EQ(none.value->kind, SNValue::List);
    EXPECT_TRUE(none.value->list.empty());

    const Reply created = call("social.photos.createAlbum",
                               {{"name", "QOR J5 Experience"}, {"description", "d"}, {"visible", "everyone"}},
                               key, secret);
    ASSERT_TRUE(created.value);
    const std::string aid = created.value->fieldText("aid").value_or("");
    EXPECT_EQ(created.value->fieldText("owner"), std::to_string(*ann));
    EXPECT_EQ(created.value->fieldText("size"), "0");
    // Visibility values are matched exactly: "Everyone" with a capital fails with 100, while
    // "everyone" was accepted above.
    EXPECT_EQ(call("social.photos.createAlbum", {{"name", "x"}, {"visible", "Everyone"}}, key, secret).errorCode,
              100);

    const Reply uploaded = call("social.photos.upload",
                                {{"aid", aid}, {"caption", "cap"}, {"picture", SNPicture{jpeg(16)}}}, key, secret);
    ASSERT_TRUE(uploaded.value) << uploaded.errorCode;
    EXPECT_EQ(uploaded.value->fieldText("aid"), aid);
    EXPECT_EQ(uploaded.value->fieldText("caption"), "cap");
    // The photo is looked up by album id, and its file is checked under data/photos in the test's
    // directory. The stored name holds no slash, so it cannot reach outside that folder.
    const auto photos = svc.store->photos(std::stoll(aid));
    ASSERT_EQ(photos.size(), 1u);
    const std::string stored = svc.dir.file("data/photos/" + photos[0].file);
    EXPECT_TRUE(std::filesystem::exists(stored));
    EXPECT_EQ(photos[0].file.find('/'), std::string::npos);

    // Not a JPEG, too large, no picture, someone else's album.
    EXPECT_EQ(call("social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{{'G', 'I', 'F'}}}},
                   key, secret).errorCode, 324);
    // The valid JPEG padded with zeros to 70 * 1024 = 71680 bytes exceeds the 64 * 1024 = 65536
    // photo limit, so it is refused for its size although its header is intact.
    platform::Bytes big = jpeg(16);
    big.resize(70 * 1024, 0);
    EXPECT_EQ(call("social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{big}}}, key,
                   secret).errorCode, 324);
    // Leaving out the picture parameter also gets 324.
    EXPECT_EQ(call("social.photos.upload", {{"aid", aid}, {"caption", "c"}}, key, secret).errorCode, 324);
    const SNValue bobSession = login("bob", "pw");
    // Bob uploading into Ann's album gets 120, and the album still holds its single photo
    // afterwards.
    EXPECT_EQ(call("social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{jpeg(8)}}},
                   bobSession.fieldText("session_key").value_or(""),
                   bobSession.fieldText("secret").value_or("")).errorCode, 120);
    EXPECT_EQ(svc.store->photos(std::stoll(aid)).size(), 1u);

    const Reply albums = call("social.photos.getAlbums", {}, key, secret);
    ASSERT_EQ(albums.value->list.size(), 1u);
    // The album's size field counts its photos; only the one accepted upload is counted, none of
    // the refused ones.
    EXPECT_EQ(albums.value->list[0].fieldText("size"), "1");
    EXPECT_EQ(albums.value->list[0].fieldText("name"), "QOR J5 Experience");
    (void)bob;
}



TEST_F(SocialServiceTest, BodiesOverTheLimitAreRefusedWhateverTheirEncoding) {
    // 64 KiB of photo plus 64 KiB for the rest of the form gives 131072 bytes. One byte over is
    // 131073, and the largest case sends 64 * 131072 = 8388608 bytes.
    const std::size_t limit = 64 * 1024 + 64 * 1024;  // the test's photo limit and the form room
    struct Case {
        const char* what;
        std::string path;
        std::size_t bytes;
        int status;
    };
    const Case cases[] = {
        {"REST call, chunked, one byte over", "/restserver.php", limit + 1, 413},
        {"REST call, chunked, 64 times the limit", "/restserver.php", 64 * limit, 413},
        {"login form, chunked, over", "/login.php", limit + 1, 413},
        {"feed page, chunked, over", "/connect/prompt_feed.php", 4 * limit, 413},
        {"REST call, chunked, under", "/restserver.php", 1024, 200},
    };
    // Every body goes out chunked, so no Content-Length announces its size. Each oversized body
    // must end in 413, whichever route it targets, while a 1024-byte body to the REST route is
    // answered 200.
    for (const Case& c : cases) {
        EXPECT_EQ(rawhttp::postChunked(svc.port, c.path, c.bytes), c.status) << c.what;
    }
    // A body on a route that reads none is refused before it is read.
    rawhttp::Connection unread(svc.port);
    // Only the headers and one chunk are written, with no closing zero-length chunk, so the 404
    // has to come without waiting for the body to end.
    unread.write("POST /nowhere HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n");
    EXPECT_EQ(unread.status(), 404);
}

TEST_F(SocialServiceTest, OnlyTheSessionExchangeIsSignedWithTheApplicationSecret) {
    svc.store->addUser("ann", "pw", "Ann", "Lee");
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    ASSERT_FALSE(key.empty());
    struct Case {
        const char* what;
        std::string method, sessionKey, secret;
        int error;
    };
    // createToken answers 3, as for an unknown method, however it is signed, so a session begins
    // only through a login page token. A user call signed with the application secret instead of
    // the session's gets 104.
    const Case cases[] = {
        {"token request, application secret", "social.auth.createToken", "", "", 3},
        {"token request with a session key", "social.auth.createToken", key, "", 3},
        {"user call, application secret", "social.friends.get", key, "", 104},
        {"user call, session secret", "social.friends.get", key,
         session.fieldText("secret").value_or(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.method, {}, c.sessionKey, c.secret).errorCode, c.error) << c.what;
    }
}

TEST_F(SocialServiceTest, TextThatIsNotUtf8OrNotXmlIsRefusedAndRepliesStayWellFormed) {
    svc.store->addUser("ann", "pw", "Ann", "Lee");
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");
    // The permission is granted up front, so the status and story cases below are refused for
    // their text, not for a missing permission.
    svc.store->setPermission(std::stoull(session.fieldText("uid").value_or("0")), "status_update", true);
    const std::string bad = "caf\xe9";        // Latin-1
    const std::string cut = "\xe2\x82";       // a sequence cut short
    const std::string overlong = "\xc0\xaf";  // an overlong "/"
    const std::string nonCharacter = "a\xef\xbf\xbe";  // U+FFFE
    const std::string lastNonCharacter = "\xef\xbf\xbf";  // U+FFFF
    // Byte 0x01 is a control character that XML 1.0 cannot carry, even escaped.
    const std::string control = "a\x01b";
    // The album is created with valid multi-byte text first, which gives the later list checks one
    // known good entry to compare against.
    const Reply created = call("social.photos.createAlbum", {{"name", "Caf\xc3\xa9"}}, key, secret);
    ASSERT_TRUE(created.value) << created.errorCode;
    const std::string aid = created.value->fieldText("aid").value_or("");
    struct Case {
        const char* what;
        std::string method;
        SNParams params;
    };
    const Case cases[] = {
        {"album name", "social.photos.createAlbum", {{"name", bad}}},
        {"album description", "social.photos.createAlbum", {{"name", "x"}, {"description", cut}}},
        {"caption", "social.photos.upload", {{"aid", aid}, {"caption", overlong}, {"picture", SNPicture{jpeg(8)}}}},
        {"status", "social.users.setStatus", {{"status", bad}}},
        {"story", "social.feed.publishUserAction", {{"template_bundle_id", "1"}, {"template_data", bad}}},
        {"album name, U+FFFE", "social.photos.createAlbum", {{"name", nonCharacter}}},
        {"album name, U+FFFF", "social.photos.createAlbum", {{"name", lastNonCharacter}}},
        {"album description, a control character", "social.photos.createAlbum", {{"name", "x"}, {"description", control}}},
        {"caption, U+FFFF", "social.photos.upload", {{"aid", aid}, {"caption", lastNonCharacter}, {"picture", SNPicture{jpeg(8)}}}},
        {"status, U+FFFE", "social.users.setStatus", {{"status", nonCharacter}}},
    };
    // Every bad text, whichever method and parameter carries it, is refused with 100 and nothing
    // is stored; the list check below still sees one album with size 0.
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.method, c.params, key, secret).errorCode, 100) << c.what;
    }
    const Reply albums = call("social.photos.getAlbums", {}, key, secret);
    ASSERT_TRUE(albums.value) << "the album list still parses";
    ASSERT_EQ(albums.value->list.size(), 1u);
    EXPECT_EQ(albums.value->list[0].fieldText("name"), "Caf\xc3\xa9");
    EXPECT_EQ(albums.value->list[0].fieldText("size"), "0");
    // Allowed characters past the refused ones still pass.
    const std::string allowed = "tab\tline\n\xef\xbf\xbd\xf0\x9f\x9a\x97\xee\x80\x80";
    // Tab and newline pass although 0x01 does not, and the remaining bytes form characters outside
    // the refused ones.
    EXPECT_TRUE(call("social.photos.createAlbum", {{"name", allowed}}, key, secret).value);

    // A name stored before the check still lists as well-formed XML (the character replaced).
    ASSERT_TRUE(svc.store->createAlbum(std::stoull(session.fieldText("uid").value_or("0")),
                                       "old" + lastNonCharacter, "", "everyone", 1));
    const Reply again = call("social.photos.getAlbums", {}, key, secret);
    ASSERT_TRUE(again.value) << "the album list still parses";
    ASSERT_EQ(again.value->list.size(), 3u);
    EXPECT_EQ(again.value->list[2].fieldText("name"), "old\xef\xbf\xbd");
}

TEST_F(SocialServiceTest, StoredCarriageReturnsComeBackAsCarriageReturns) {
    // An XML reader turns a raw CR or CRLF into LF. These texts come back intact only if the
    // replies escape them, and each case compares what the client's reader got with the text that
    // was stored.
    const auto uid = svc.store->addUser("ann", "pw", "An\rn", "Lee\r\nRay");
    ASSERT_TRUE(uid);
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");
    const Reply created = call("social.photos.createAlbum",
                               {{"name", "two\rlines"}, {"description", "a\r\nb\rc"}}, key, secret);
    ASSERT_TRUE(created.value) << created.errorCode;
    const std::string aid = created.value->fieldText("aid").value_or("");
    const Reply photo = call("social.photos.upload",
                             {{"aid", aid}, {"caption", "\rcaption\r"}, {"picture", SNPicture{jpeg(8)}}},
                             key, secret);
    ASSERT_TRUE(photo.value) << photo.errorCode;
    const Reply albums = call("social.photos.getAlbums", {}, key, secret);
    ASSERT_TRUE(albums.value && albums.value->list.size() == 1u);
    const Reply profiles = call(
        "social.profiles.query",
        {{"query", "select uid,first_name,last_name,name,profile_url,pic_square,proxied_email "
                   "from user where uid == " + std::to_string(*uid)}},
        key, secret);
    ASSERT_TRUE(profiles.value && profiles.value->list.size() == 1u);

    // Each text as the client's reader takes it from the reply.
    struct Case {
        const char* what;
        std::optional<std::string> read;
        std::string stored;
    };
    // The full name is the first and last names joined by one space, and each keeps its own
    // carriage returns.
    const Case cases[] = {
        {"album name, as created", created.value->fieldText("name"), "two\rlines"},
        {"album description, as created", created.value->fieldText("description"), "a\r\nb\rc"},
        {"album name, as listed", albums.value->list[0].fieldText("name"), "two\rlines"},
        {"album description, as listed", albums.value->list[0].fieldText("description"),
         "a\r\nb\rc"},
        {"caption", photo.value->fieldText("caption"), "\rcaption\r"},
        {"first name", profiles.value->list[0].fieldText("first_name"), "An\rn"},
        {"last name", profiles.value->list[0].fieldText("last_name"), "Lee\r\nRay"},
        {"full name", profiles.value->list[0].fieldText("name"), "An\rn Lee\r\nRay"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read, c.stored) << c.what;
    }
}

// Lowers the limits so each cap is reached in a handful of requests. The caps are 4096 pixels per
// photo, two photos per album and three per user. Logins allow three failures per name from one
// address and five per address within a 600-second window.
class SocialLimitsTest : public SocialServiceTest {
  protected:
    SocialLimitsTest()
        : SocialServiceTest([](socialservice::ServiceConfig& c) {
              c.maxPhotoPixels = 64 * 64;
              c.maxPhotosPerAlbum = 2;
              c.maxPhotosPerUser = 3;
              c.loginFailuresPerNameFromAddress = 3;
              c.loginFailuresPerAddress = 5;
              c.loginWindowSeconds = 600;
          }) {}
};

TEST_F(SocialLimitsTest, UploadsAreCappedInPixelsPerAlbumAndPerUser) {
    svc.store->addUser("ann", "pw", "Ann", "Lee");
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");
    auto album = [&] {
        return call("social.photos.createAlbum", {{"name", "a"}}, key, secret).value->fieldText("aid").value_or("");
    };
    auto upload = [&](const std::string& aid, int size) {
        return call("social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{jpeg(size)}}},
                    key, secret).errorCode;
    };
    const std::string first = album();
    const std::string second = album();
    // With the cap at 64 * 64 = 4096 pixels, size 65 is refused although its file is small, so
    // pixels are limited apart from bytes.
    EXPECT_EQ(upload(first, 65), 324) << "more pixels than allowed, small file";
    // A small file whose frame header claims other sizes is refused before any decoding.
    auto claiming = [&](int width, int height) {
        platform::Bytes bytes = jpeg(8);
        for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
            if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
                bytes[i + 5] = std::uint8_t(height >> 8);
                bytes[i + 6] = std::uint8_t(height);
                bytes[i + 7] = std::uint8_t(width >> 8);
                bytes[i + 8] = std::uint8_t(width);
                break;
            }
        }
        return call("social.photos.upload", {{"aid", first}, {"caption", "c"}, {"picture", SNPicture{bytes}}},
                    key, secret).errorCode;
    };
    // 16000 by 16000 claims 256,000,000 pixels, far past 4096, and a zero width claims none; both
    // get 324.
    EXPECT_EQ(claiming(16000, 16000), 324);
    EXPECT_EQ(claiming(0, 8), 324);
    // Twenty bytes end before the frame header, so no size can be read and the upload is refused.
    platform::Bytes cut = jpeg(8);
    cut.resize(20);
    EXPECT_EQ(call("social.photos.upload", {{"aid", first}, {"caption", "c"}, {"picture", SNPicture{cut}}},
                   key, secret).errorCode, 324) << "cut before its frame header";
    // The upload of size 64 and one of size 8 fill the first album's cap of 2, so a third there is
    // refused. The second album then takes the user's third photo, and one more anywhere hits the
    // user cap of 3.
    EXPECT_EQ(upload(first, 64), 0);
    EXPECT_EQ(upload(first, 8), 0);
    EXPECT_EQ(upload(first, 8), 324) << "album full";
    EXPECT_EQ(upload(second, 8), 0);
    EXPECT_EQ(upload(second, 8), 324) << "user's quota used";
    EXPECT_EQ(svc.store->photos(std::stoll(first)).size() + svc.store->photos(std::stoll(second)).size(), 3u);
    // Exactly three files exist in the photo folder, so refused uploads leave no file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(svc.dir.file("data/photos")),
                            std::filesystem::directory_iterator()),
              3);
}

TEST_F(SocialLimitsTest, LoginFailuresHoldTheSendingAddressNotTheNameEverywhere) {
    svc.store->addUser("ann", "pw", "Ann", "Lee");
    svc.store->addUser("bob", "pw", "Bob", "Ray");
    const std::string here = "127.0.0.1";
    const std::string there = "127.0.0.2";
    struct Step {
        const char* what;
        std::string from, name, password;
        bool loggedIn;
        std::int64_t later = 0;  // seconds the clock moves first
    };
    // Ann's three failures from here hold ann at this address only, while bob and the other
    // address still log in. The two unknown names bring this address to five together with ann's
    // three, after which every name is refused here but still logs in from there.
    const Step steps[] = {
        {"a bad password", here, "ann", "wrong", false},
        {"a second one", here, "ann", "wrong", false},
        {"a third one", here, "ann", "wrong", false},
        {"the name is held from the address that failed", here, "ann", "pw", false},
        {"the right password from another address", there, "ann", "pw", true},
        {"another name from the address that failed", here, "bob", "pw", true},
        // Failures under other names use up the address's count (five).
        {"an unknown name", here, "nobody1", "x", false},
        {"another unknown name", here, "nobody2", "x", false},
        {"the address is held for every name", here, "bob", "pw", false},
        {"the flooded names still log in from elsewhere", there, "bob", "pw", true},
        {"and the first name too", there, "ann", "pw", true},
        {"the next window frees the address", here, "ann", "pw", true, 600},
    };
    // Each step first advances the clock by its later seconds. The last step's 600 seconds starts
    // a new window, which frees the address.
    for (const Step& step : steps) {
        svc.now += step.later;
        EXPECT_EQ(loginFrom(step.from, step.name, step.password), step.loggedIn) << step.what;
    }

    // A flood of bad passwords for one name from one address.
    for (int i = 0; i < 50; ++i) {
        // Fifty more refused guesses for ann from here must not lock ann out at the other address,
        // as the check after the loop shows.
        EXPECT_FALSE(loginFrom(here, "ann", "guess" + std::to_string(i)));
    }
    EXPECT_TRUE(loginFrom(there, "ann", "pw")) << "the right password from another address";

    // An unknown name costs the same hashing as a known one.
    const auto before = svc.store->passwordHashCount();
    EXPECT_FALSE(svc.store->checkPassword("nobody", "x"));
    const auto unknown = svc.store->passwordHashCount() - before;
    EXPECT_FALSE(svc.store->checkPassword("ann", "x"));
    EXPECT_EQ(svc.store->passwordHashCount() - before - unknown, unknown);
    EXPECT_EQ(unknown, 1u);
}

TEST_F(SocialServiceTest, PagesPublishAndGrantOnlyWhatTheDialogAskedFor) {
    const auto ann = *svc.store->addUser("ann", "pw", "Ann", "Lee");
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    // A browser that follows every address and stops at the "snconnect:" one.
    struct Browser : platform::WebViewListener {
        // A url with the snconnect: scheme is recorded as the end and answered false, so the view
        // stops there. Any other url is answered true and followed.
        bool webViewShouldStartLoad(const platform::WebNavigation& n) override {
            ended = n.url.rfind("snconnect:", 0) == 0 ? n.url : ended;
            return ended != n.url;
        }
        void webViewDidFinishLoad() override {}
        void webViewDidFailLoad(const platform::WebLoadError&) override {}
        std::string ended;
    } browser;
    LoopbackWebView view;
    view.setListener(&browser);
    // Loads the touch permission dialog for one permission and state, with the session key and
    // both callbacks in its query.
    auto open = [&](const std::string& perm, const std::string& state) {
        view.load({svc.baseUrl() + "/connect/prompt_permission.php?display=touch&api_key=" +
                       LoopbackService::kKey + "&session_key=" + key + "&ext_perm=" + perm +
                       "&next=snconnect%3Asuccess&cancel=snconnect%3Acancel&state=" + state,
                   "GET", {}, {}, {}});
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> changed;
    };
    const Case refused[] = {
        {"another application's key", {{"api_key", "0000"}}},
        {"no key", {{"api_key", ""}}},
        {"another permission than the page's", {{"ext_perm", "offline_access"}}},
        {"another state than the page's", {{"state", "S2"}}},
        {"another session than the page's", {{"session_key", "nosuchkey"}}},
    };
    // Each case reopens the dialog and submits its form with one field changed from what the page
    // was opened with; none may grant the permission.
    for (const Case& c : refused) {
        open("status_update", "S1");
        view.submit("/connect/prompt_permission.php", c.changed);
        EXPECT_FALSE(svc.store->hasPermission(ann, "status_update")) << c.what;
    }
    // A permission the service does not give is not granted, even through the page's own unchanged
    // form.
    open("read_everything", "S1");
    view.submit("/connect/prompt_permission.php", {});
    EXPECT_FALSE(svc.store->hasPermission(ann, "read_everything")) << "a permission the service does not give";

    // The feed page publishes only with the permission the REST call needs.
    auto publish = [&] {
        // Posts the feed form straight to the page without following redirects, so redirectUrl
        // shows whether the page ended on the callback.
        platform::HttpRequest post;
        post.method = "POST";
        post.url = svc.baseUrl() + "/connect/prompt_feed.php";
        post.followRedirects = false;
        post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        const std::string form = "action=publish&api_key=" + std::string(LoopbackService::kKey) +
                                 "&session_key=" + key + "&feed_info=%7B%7D&callback=snconnect%3Asuccess&state=S1";
        post.body.assign(form.begin(), form.end());
        return platform::httpRequest(post, testing_wait::httpLimits());
    };
    // Without status_update the post gets no redirect and stores no story, matching what the REST
    // publish call requires.
    EXPECT_TRUE(publish().redirectUrl.empty());
    EXPECT_EQ(svc.store->storyCount(ann), 0);

    open("status_update", "S1");
    // The opened page must carry the session key as a hidden field. The unchanged submit then
    // grants the permission and the browser stops on the success callback.
    ASSERT_FALSE(view.hiddenField("session_key").empty()) << view.page;
    view.submit("/connect/prompt_permission.php", {});
    EXPECT_TRUE(svc.store->hasPermission(ann, "status_update")) << "the page's own form";
    EXPECT_EQ(browser.ended.rfind("snconnect:success?", 0), 0u) << browser.ended;
    EXPECT_EQ(publish().redirectUrl.rfind("snconnect:success", 0), 0u);
    EXPECT_EQ(svc.store->storyCount(ann), 1);
}

TEST_F(SocialServiceTest, ProfilesAreAnsweredForTheCallerAndFriendsOnly) {
    const auto ann = *svc.store->addUser("ann", "pw", "Ann", "Lee");
    const auto bob = *svc.store->addUser("bob", "pw", "Bob", "Ray");
    const auto cy = *svc.store->addUser("cy", "pw", "Cy", "Stranger");
    svc.store->addFriends(ann, bob);
    const SNValue session = login("ann", "pw");
    const std::string prefix = "select uid,first_name,last_name,name,profile_url,pic_square,proxied_email from user where ";
    // Builds a query naming the given uids joined by OR and returns the first names of the rows in
    // the reply. When the call gives no value, the result is an empty list.
    auto query = [&](std::vector<std::uint64_t> uids) {
        std::string q = prefix;
        for (std::size_t i = 0; i < uids.size(); ++i) q += (i ? " OR uid == " : "uid == ") + std::to_string(uids[i]);
        const Reply r = call("social.profiles.query", {{"query", q}}, session.fieldText("session_key").value_or(""),
                             session.fieldText("secret").value_or(""));
        std::vector<std::string> names;
        for (const SNValue& u : r.value ? r.value->list : std::vector<SNValue>{}) names.push_back(u.fieldText("first_name").value_or(""));
        return names;
    };
    EXPECT_EQ(query({ann}), std::vector<std::string>{"Ann"});
    // Cy is no friend of ann, so cy's row is left out while ann and bob are kept in the order
    // named. Asking for cy alone gives nothing back.
    EXPECT_EQ(query({ann, bob, cy}), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_TRUE(query({cy}).empty());
}

TEST_F(SocialServiceTest, EveryAddressOfAnUploadReplyAnswersUnderTheAlbumsVisibility) {
    const auto ann = *svc.store->addUser("ann", "pw", "Ann", "Lee");
    const auto bob = *svc.store->addUser("bob", "pw", "Bob", "Ray");
    const auto cy = *svc.store->addUser("cy", "pw", "Cy", "Dow");
    ASSERT_TRUE(svc.store->addUser("dee", "pw", "Dee", "Far"));
    svc.store->addFriends(ann, bob);
    svc.store->addFriends(bob, cy);
    const SNValue annSession = login("ann", "pw");
    const std::string key = annSession.fieldText("session_key").value_or("");
    const std::string secret = annSession.fieldText("secret").value_or("");
    // nobody maps to an empty key, so that viewer's requests carry no session parameter at all.
    std::map<std::string, std::string> keys{{"ann", key}, {"nobody", ""}};
    for (const char* name : {"bob", "cy", "dee"}) {
        keys[name] = login(name, "pw").fieldText("session_key").value_or("");
        ASSERT_FALSE(keys[name].empty()) << name;
    }
    const platform::Bytes picture = jpeg(16);

    // The reply's address, fetched from the test's port as `viewer`: status and content type.
    const std::string base = "http://127.0.0.1";
    auto fetch = [&](const std::string& address, const std::string& viewer) {
        EXPECT_EQ(address.rfind(base + "/", 0), 0u) << address;
        std::string url = svc.baseUrl() + address.substr(base.size());
        if (!keys[viewer].empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + std::string("session_key=") + keys[viewer];
        platform::HttpRequest get;
        get.url = url;
        const platform::HttpResponse r = platform::httpRequest(get, testing_wait::httpLimits());
        return std::make_pair(int(r.status), std::string(r.body.begin(), r.body.end()));
    };
    struct Case {
        const char* visible;
        std::set<std::string> seeing;  // the others get 404
    };
    // The friendships are ann–bob and bob–cy. friends reaches bob only; friends-of-friends adds cy
    // through bob. dee is connected to no one, and custom shows to the owner alone.
    const Case cases[] = {
        {"everyone", {"ann", "bob", "cy", "dee", "nobody"}},
        {"friends", {"ann", "bob"}},
        {"friends-of-friends", {"ann", "bob", "cy"}},
        {"custom", {"ann"}},
    };
    for (const Case& c : cases) {
        const Reply album = call("social.photos.createAlbum", {{"name", std::string("A ") + c.visible}, {"visible", c.visible}},
                                 key, secret);
        ASSERT_TRUE(album.value) << c.visible;
        const std::string aid = album.value->fieldText("aid").value_or("");
        const Reply up = call("social.photos.upload",
                              {{"aid", aid}, {"caption", "At <the> lake"}, {"picture", SNPicture{picture}}}, key, secret);
        ASSERT_TRUE(up.value) << c.visible;
        // For each viewer, all three picture addresses, the photo page and the album page must
        // agree. Allowed viewers get 200 and the exact uploaded bytes; all others get 404.
        for (const std::string viewer : {"ann", "bob", "cy", "dee", "nobody"}) {
            const bool sees = c.seeing.count(viewer) > 0;
            for (const char* field : {"src", "src_big", "src_small"}) {
                const auto [status, body] = fetch(up.value->fieldText(field).value_or(""), viewer);
                EXPECT_EQ(status, sees ? 200 : 404) << c.visible << " " << viewer << " " << field;
                if (sees) {
                    EXPECT_EQ(body, std::string(picture.begin(), picture.end())) << field;
                }
            }
            const auto [photoStatus, photoPage] = fetch(up.value->fieldText("link").value_or(""), viewer);
            EXPECT_EQ(photoStatus, sees ? 200 : 404) << c.visible << " " << viewer << " photo page";
            const auto [albumStatus, albumPage] = fetch(album.value->fieldText("link").value_or(""), viewer);
            EXPECT_EQ(albumStatus, sees ? 200 : 404) << c.visible << " " << viewer << " album page";
            // The 404 body for a refused photo page must not show the caption.
            if (!sees) {
                EXPECT_EQ(photoPage.find("lake"), std::string::npos);
                continue;
            }
            // The caption's angle brackets appear escaped in the page.
            EXPECT_NE(photoPage.find("At &lt;the&gt; lake"), std::string::npos) << photoPage;
            // The page's picture is the reply's file, for the same viewer.
            const std::string src = up.value->fieldText("src").value_or("");
            // The photo page must contain the reply's src from its /photos/ segment on, so page
            // and reply name the same file.
            EXPECT_NE(photoPage.find(src.substr(src.find("/photos/"))), std::string::npos) << photoPage;
            EXPECT_NE(albumPage.find("A " + std::string(c.visible)), std::string::npos) << albumPage;
        }
    }
    // The owner's profile: the owner and friends only, as the profile query answers.
    const Reply profiles = call("social.profiles.query",
                                {{"query", "select uid,first_name,last_name,name,profile_url,pic_square,proxied_email "
                                           "from user where uid == " + std::to_string(ann)}},
                                key, secret);
    ASSERT_TRUE(profiles.value && profiles.value->list.size() == 1u);
    const std::string profile = profiles.value->list[0].fieldText("profile_url").value_or("");
    // Only ann and her friend bob see her profile. It lists the everyone album to both, but the
    // custom album to ann alone.
    for (const auto& [viewer, status] : std::vector<std::pair<std::string, int>>{
             {"ann", 200}, {"bob", 200}, {"cy", 404}, {"dee", 404}, {"nobody", 404}}) {
        const auto [got, page] = fetch(profile, viewer);
        EXPECT_EQ(got, status) << viewer;
        if (got != 200) continue;
        EXPECT_NE(page.find("Ann Lee"), std::string::npos);
        EXPECT_NE(page.find("A everyone"), std::string::npos) << viewer;
        EXPECT_EQ(page.find("A custom") != std::string::npos, viewer == "ann") << viewer;
    }
    // Names that are no stored photo file.
    for (const std::string& target : std::vector<std::string>{"/photos/social.sqlite", "/photos/..%2Fsocial.sqlite",
                                     "/photos/" + std::string(32, '0') + ".jpg", "/photo.php?pid=999",
                                     "/photo.php?pid=x", "/album.php?aid=999", "/profile.php?id=999"}) {
        // None of the targets names a stored photo or an existing photo, album or profile. They
        // are the database file, an encoded path escape, an unused 32-character name, and ids that
        // are missing or not numbers. Each gets 404 even with ann's session.
        platform::HttpRequest get;
        get.url = svc.baseUrl() + target + (target.find('?') == std::string::npos ? "?" : "&") +
                  "session_key=" + key;
        EXPECT_EQ(platform::httpRequest(get, testing_wait::httpLimits()).status, 404) << target;
    }
}

// 200 connections that stall in their headers or bodies do not keep a normal request from its
// answer: it is answered while every one of them is still held open.
TEST(SocialSlowClientsTest, StalledConnectionsDoNotHoldANormalRequestBack) {
    LoopbackService svc({}, rawhttp::holdStalledConnections);
    // The test opens 200 stalled connections to the REST route and then sends the one normal
    // request. Its id x is not a number, so the expected answer is 400. released must stay 0:
    // every stalled connection is still open when that answer arrives.
    const rawhttp::Stalled s = rawhttp::amongStalled(
        svc.port, 200, "/restserver.php", "GET /pic.php?id=x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(s.status, 400);
    EXPECT_EQ(s.released, 0);
    // The normal request's wait is recorded as a test property for reports; it is not checked
    // against any bound.
    RecordProperty("normal_request_ms", int(s.waited.count()));
}

TEST(SocialStoreFile, SessionKeysAndTokensAreStoredAsDigestsAndOldRowsStillWork) {
    TempDir dir;
    const std::string file = dir.file("social.sqlite");
    std::string error;
    {
        // The first store lives in its own scope, so it is closed before sqlite rewrites the file
        // directly.
        auto store = socialservice::SocialStore::open(file, error);
        ASSERT_TRUE(store) << error;
        const auto uid = *store->addUser("ann", "pw", "Ann", "Lee");
        const auto token = store->createAuthToken(uid, 100, 600);
        const auto session = store->createSession(uid, 0);
        ASSERT_TRUE(token && session);
        EXPECT_TRUE(store->session(session->key, 100));
        // Reading the raw columns, no stored token or session key equals the value handed out, so
        // only a digest reaches the file. Lookups by the plain value still succeed.
        for (const std::string& stored : column(file, "SELECT token FROM tokens") ) EXPECT_NE(stored, *token);
        for (const std::string& stored : column(file, "SELECT session_key FROM sessions")) EXPECT_NE(stored, session->key);
        EXPECT_EQ(store->consumeAuthToken(*token, 100), uid);
    }
    {
        // Rows written in the clear by the earlier schema (whose files had no mark).
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // Setting user_version and application_id back to 0 gives the file the earlier schema's
        // marks. The inserted rows hold a plain key and token for uid 4294967297, a value above 32
        // bits.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 0; PRAGMA application_id = 0; INSERT INTO sessions VALUES('oldkey', 4294967297, 'sec', 0);"
                               "INSERT INTO tokens VALUES('oldtoken', 4294967297, 1000);",
                               nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = socialservice::SocialStore::open(file, error);
    ASSERT_TRUE(store) << error;
    // On reopening, the plain session key and token are still accepted, and afterwards no row
    // holds 'oldkey' in the clear.
    const auto old = store->session("oldkey", 100);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->secret, "sec");
    EXPECT_EQ(store->consumeAuthToken("oldtoken", 100), 4294967297ull);
    EXPECT_TRUE(column(file, "SELECT session_key FROM sessions WHERE session_key = 'oldkey'").empty());
}

}  // namespace

TEST_F(SocialServiceTest, ProfilePicturesAreServedByUserIdOnly) {
    const auto ann = *svc.store->addUser("ann", "pw", "Ann", "Lee");
    const auto bob = *svc.store->addUser("bob", "pw", "Bob", "Ray");
    const auto cy = *svc.store->addUser("cy", "pw", "Cy", "Dow");
    const auto dan = *svc.store->addUser("dan", "pw", "Dan", "Orr");
    svc.store->addFriends(ann, bob);
    platform::Image magenta(48, 48);
    magenta.fill(255, 0, 255, 255);
    const platform::Bytes png = platform::encodePng(magenta);
    const platform::Bytes photo = jpeg(40);
    const std::string annPicture(png.begin(), png.end()), bobPicture(photo.begin(), photo.end());

    // Only a PNG or JPEG within the limits that decodes is stored, and only for a user.
    EXPECT_TRUE(svc.service->setPicture(ann, annPicture));
    EXPECT_TRUE(svc.service->setPicture(bob, bobPicture));
    // Refused are an unknown id, text starting GIF89a, half a PNG, a PNG followed by 256 KiB of
    // zeros and a 2000-by-1 PNG. Cy is left with no picture.
    EXPECT_FALSE(svc.service->setPicture(424242, annPicture));
    EXPECT_FALSE(svc.service->setPicture(cy, "GIF89a not a picture"));
    EXPECT_FALSE(svc.service->setPicture(cy, annPicture.substr(0, annPicture.size() / 2)));
    EXPECT_FALSE(svc.service->setPicture(cy, annPicture + std::string(256 * 1024, '\0')));
    const platform::Bytes wide = platform::encodePng(platform::Image(2000, 1));
    EXPECT_FALSE(svc.service->setPicture(cy, std::string(wide.begin(), wide.end())));
    EXPECT_EQ(svc.store->picture(cy), "");
    // A stored file that is no picture (an older or damaged row) is not served as it is.
    ASSERT_TRUE(svc.store->setPicture(dan, "<html>not a picture</html>"));

    // The profile query points at the route.
    const SNValue session = login("ann", "pw");
    const Reply profiles = call(
        "social.profiles.query",
        {{"query", "select uid,first_name,last_name,name,profile_url,pic_square,proxied_email "
                   "from user where uid == " + std::to_string(bob)}},
        session.fieldText("session_key").value_or(""), session.fieldText("secret").value_or(""));
    ASSERT_TRUE(profiles.value && profiles.value->list.size() == 1u);
    // pic_square must end with /pic.php?id= and bob's uid, so profiles point at the route keyed by
    // user id.
    const std::string square = profiles.value->list[0].fieldText("pic_square").value_or("");
    const std::string path = "/pic.php?id=" + std::to_string(bob);
    ASSERT_GE(square.size(), path.size());
    EXPECT_EQ(square.substr(square.size() - path.size()), path) << square;

    // Each timeout is kHangGuard, so a route that never answers fails the test instead of hanging
    // it.
    httplib::Client client("127.0.0.1", svc.port);
    client.set_connection_timeout(testing_wait::kHangGuard);
    client.set_read_timeout(testing_wait::kHangGuard);
    client.set_write_timeout(testing_wait::kHangGuard);
    auto get = [&](const std::string& target) { return client.Get(target.c_str()); };
    auto drawn = [&](const std::string& body) {
        return platform::decodePng(reinterpret_cast<const std::uint8_t*>(body.data()), body.size(),
                                   "drawn");
    };
    // Cases with an empty body expect a picture the service draws, decoded as PNG and checked to
    // be 50 by 50. Cy has no picture, and dan's row was written through the store with HTML, so
    // neither stored value is served.
    struct Case {
        std::string target;
        int status;
        std::string type;
        std::string body;  // empty: a drawn picture
    } cases[] = {
        {"/pic.php?id=" + std::to_string(ann), 200, "image/png", annPicture},
        {path, 200, "image/jpeg", bobPicture},
        {"/pic.php?id=" + std::to_string(cy), 200, "image/png", ""},
        {"/pic.php?id=" + std::to_string(dan), 200, "image/png", ""},
        {"/pic.php?id=424242", 404, "", ""},
        {"/pic.php?id=0", 404, "", ""},
        {"/pic.php?id=18446744073709551615", 404, "", ""},
        {"/pic.php?id=18446744073709551616", 400, "", ""},
        {"/pic.php?id=-1", 400, "", ""},
        {"/pic.php?id=", 400, "", ""},
        {"/pic.php", 400, "", ""},
        {"/pic.php?id=abc", 400, "", ""},
        {"/pic.php?id=" + std::to_string(ann) + "%20OR%201", 400, "", ""},
        {"/pic.php?id=..%2Fsocial.sqlite", 400, "", ""},
        {"/pic.php?file=social.sqlite", 400, "", ""},
    };
    // 0, 424242 and 2^64 - 1 = 18446744073709551615 are well-formed ids of no user and give 404.
    // 18446744073709551616 overflows 64 bits and gives 400. So do a minus sign, an empty or
    // missing id, letters, trailing text, a path and another parameter name.
    for (const Case& c : cases) {
        const auto res = get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
        if (c.status != 200) continue;
        // Each 200 answer carries the image type and nosniff, so a browser keeps to the declared
        // type instead of guessing from the bytes.
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.target;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.target;
        if (!c.body.empty()) {
            EXPECT_EQ(res->body, c.body) << c.target;
            continue;
        }
        const auto image = drawn(res->body);
        ASSERT_TRUE(image) << c.target;
        EXPECT_EQ(image->width, 50);
        EXPECT_EQ(image->height, 50);
    }
    // A drawn picture is the same for the same user on every request and differs between users.
    EXPECT_EQ(get("/pic.php?id=" + std::to_string(cy))->body,
              get("/pic.php?id=" + std::to_string(cy))->body);
    EXPECT_NE(get("/pic.php?id=" + std::to_string(cy))->body,
              get("/pic.php?id=" + std::to_string(dan))->body);
}

// The pages of the game's dialogs answer in the language the dialog names, English by default;
// the forms carry the language on to the page that answers them.
TEST_F(SocialServiceTest, DialogPagesSpeakTheGamesLanguage) {
    ASSERT_TRUE(svc.store->addUser("ann", "pw", "Ann", "Lee"));
    const std::string key = login("ann", "pw").fieldText("session_key").value_or("");
    ASSERT_FALSE(key.empty());
    // The login page, the permission dialog and the feed page are each requested with and without
    // a language, and the refused login is posted with and without one.
    const std::string apiKey = LoopbackService::kKey;
    auto get = [&](const std::string& path) {
        const auto r = platform::httpGet(svc.baseUrl() + path, testing_wait::httpLimits());
        return std::string(r.body.begin(), r.body.end());
    };
    auto post = [&](const std::string& path, const std::string& form) {
        platform::HttpRequest request;
        request.method = "POST";
        request.url = svc.baseUrl() + path;
        request.followRedirects = false;
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        request.body.assign(form.begin(), form.end());
        const auto r = platform::httpRequest(request, testing_wait::httpLimits());
        return std::string(r.body.begin(), r.body.end());
    };
    // The permission page is opened for status_update, and the refused login posts a wrong
    // password, so that page shows its error text.
    const std::string loginPage = "/login.php?api_key=" + apiKey + "&next=snconnect%3Asuccess";
    const std::string permissionPage = "/connect/prompt_permission.php?display=touch&api_key=" +
                                       apiKey + "&session_key=" + key +
                                       "&ext_perm=status_update&next=snconnect%3Asuccess&state=S1";
    const std::string wrongLogin =
        "api_key=" + apiKey + "&email=ann&pass=nope&state=S1&next=snconnect%3A%2F%2Fsuccess";
    // The feed form carries no locale field; the German case passes locale in the POST's URL query
    // instead, while the refused login passes it in the form body.
    const std::string feedForm =
        "session_key=" + key + "&feed_info=%7B%7D&callback=snconnect%3Asuccess";
    const std::vector<std::string> english = {">Log in<", ">User name<", ">Password<", ">Cancel<",
                                              "Incorrect", ">Permission<", ">Don't allow<",
                                              "\"Allow\"", ">Publish story<", ">Skip<"};
    // Every page is fetched while the array is built, in the order listed, before any check runs.
    const struct {
        const char* what;
        std::string html;
        std::vector<std::string> shows;
        bool german;
    } cases[] = {
        {"login page", get(loginPage + "&locale=de"),
         {"<title>Anmelden</title>", ">Benutzername<", ">Passwort<", ">Abbrechen<",
          "value=\"Anmelden\"", "name=\"locale\" value=\"de\""},
         true},
        {"refused login", post("/login.php", wrongLogin + "&locale=de"),
         {"Benutzername oder Passwort ist falsch.", "name=\"locale\" value=\"de\""}, true},
        {"permission page", get(permissionPage + "&locale=de"),
         {">Berechtigung<", "<p>Darf das Spiel Statusmeldungen veröffentlichen?</p>",
          "value=\"Erlauben\"", ">Nicht erlauben<", "name=\"locale\" value=\"de\""},
         true},
        {"feed page", post("/connect/prompt_feed.php?locale=de", feedForm),
         {">Beitrag veröffentlichen<", "value=\"Veröffentlichen\"", ">Überspringen<"}, true},
        {"login page, no language", get(loginPage),
         {"<title>Log in</title>", ">User name<", ">Password<", ">Cancel<"}, false},
        {"login page, another language", get(loginPage + "&locale=fr"), {">User name<"}, false},
        {"refused login, no language", post("/login.php", wrongLogin),
         {"Incorrect user name or password."}, false},
        {"permission page, no language", get(permissionPage),
         {"<p>Allow the game to post status updates?</p>", ">Don't allow<"}, false},
    };
    // Every expected text must be present on its page. German pages must contain none of the
    // English labels. Pages with no language or an unsupported one carry no hidden locale field,
    // so only a language the pages speak is passed on.
    for (const auto& c : cases) {
        for (const std::string& text : c.shows) {
            EXPECT_NE(c.html.find(text), std::string::npos)
                << c.what << ": " << text << "\n" << c.html;
        }
        if (c.german) {
            for (const std::string& text : english) {
                EXPECT_EQ(c.html.find(text), std::string::npos) << c.what << ": " << text;
            }
        } else {
            EXPECT_EQ(c.html.find("name=\"locale\""), std::string::npos) << c.what;
        }
    }
}
