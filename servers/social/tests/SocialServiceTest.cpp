#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "LoopbackService.h"
#include "net/SNRequest.h"
#include "net/SNValue.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"

namespace {

using socialservice::MultipartBody;

struct Reply {
    std::optional<SNValue> value;
    int errorCode = 0;
};

class SocialServiceTest : public ::testing::Test {
  protected:
    // A signed call as the client makes it, sent over HTTP.
    Reply call(const std::string& method, SNParams params, const std::string& sessionKey = "",
               const std::string& sessionSecret = "", const std::string& key = LoopbackService::kKey) {
        params["method"] = method;
        params["api_key"] = key;
        params["v"] = std::string("1.0");
        params["format"] = std::string("XML");
        std::string secret = LoopbackService::kSecret;
        if (!sessionKey.empty()) {
            params["session_key"] = sessionKey;
            params["call_id"] = std::to_string(svc.now.load());
            if (!sessionSecret.empty()) {
                params["ss"] = std::string("1");
                secret = sessionSecret;
            }
        }
        params["sig"] = SNRequest::generateSig(params, secret);
        return send(params);
    }
    Reply send(const SNParams& params) {
        platform::HttpRequest http;
        http.method = "POST";
        http.url = svc.baseUrl() + "/restserver.php";
        http.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") +
                                                      SNRequest::kBoundary);
        http.body = SNRequest::generatePostBody(params);
        platform::HttpResponse response = platform::httpRequest(http);
        EXPECT_TRUE(response.ok) << response.error;
        auto parsed = snParseXMLResponse(response.body.data(), response.body.size(), "127.0.0.1");
        return Reply{parsed.value, parsed.error ? parsed.error->code : 0};
    }
    // Logs in through the pages and turns the token into a session.
    SNValue login(const std::string& name, const std::string& password) {
        platform::HttpRequest post;
        post.method = "POST";
        post.url = svc.baseUrl() + "/login.php";
        post.followRedirects = false;
        post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        const std::string form = "api_key=" + std::string(LoopbackService::kKey) + "&email=" + name +
                                 "&pass=" + password + "&state=S1&next=snconnect%3A%2F%2Fsuccess";
        post.body.assign(form.begin(), form.end());
        const platform::HttpResponse response = platform::httpRequest(post);
        lastRedirect = response.redirectUrl;
        const auto token = snQueryValue(lastRedirect.substr(lastRedirect.find('?') + 1), "auth_token");
        if (!token) return SNValue();
        return call("social.auth.getSession", {{"auth_token", *token}}).value.value_or(SNValue());
    }
    platform::Bytes jpeg(int size) {
        platform::Image image;
        image.width = size;
        image.height = size;
        image.pixels.assign(std::size_t(size) * size * 4, 200);
        return platform::encodeJpeg(image, 75);
    }

    LoopbackService svc;
    std::string lastRedirect;
};

TEST(SocialMultipartTest, ReadsTheClientsBodiesWithoutAClosingDelimiter) {
    SNParams params{{"a", "1"}, {"b", "two\r\nlines"}, {"picture", SNPicture{{1, 2, 3}}}};
    const platform::Bytes bytes = SNRequest::generatePostBody(params);
    MultipartBody body;
    ASSERT_TRUE(socialservice::parseMultipart(std::string(bytes.begin(), bytes.end()),
                                              SNRequest::kBoundary, body));
    EXPECT_EQ(body.fields["a"], "1");
    EXPECT_EQ(body.fields["b"], "two\r\nlines");
    ASSERT_EQ(body.files.size(), 1u);
    EXPECT_EQ(body.files[0], std::string("\x01\x02\x03", 3));
    MultipartBody none;
    EXPECT_FALSE(socialservice::parseMultipart("garbage", SNRequest::kBoundary, none));
}

TEST_F(SocialServiceTest, LoginPageEndsOnTheTokenAndTheTokenBuysOneSession) {
    const auto uid = svc.store->addUser("ann", "pw one", "Ann", "Lee");
    ASSERT_TRUE(uid);
    EXPECT_GT(*uid, 0xffffffffull);

    // Wrong password: the form again, no token.
    EXPECT_EQ(login("ann", "wrong").kind, SNValue::Null);
    EXPECT_TRUE(lastRedirect.empty());

    const SNValue session = login("ann", "pw%20one");
    EXPECT_EQ(lastRedirect.rfind("snconnect://success", 0), 0u) << lastRedirect;
    EXPECT_NE(lastRedirect.find("&state=S1"), std::string::npos);
    EXPECT_EQ(session.fieldText("uid"), std::to_string(*uid));
    EXPECT_EQ(session.fieldText("expires"), std::to_string(svc.now.load() + 3600));
    EXPECT_EQ(session.fieldText("session_key").value_or("").size(), 32u);
    EXPECT_EQ(session.fieldText("secret").value_or("").size(), 32u);

    // The token is spent.
    const std::string token = snQueryValue(lastRedirect.substr(lastRedirect.find('?') + 1), "auth_token").value();
    EXPECT_EQ(call("social.auth.getSession", {{"auth_token", token}}).errorCode, 100);

    // A login page for another application or a non-callback "next" is refused.
    const auto page = platform::httpGet(svc.baseUrl() + "/login.php?api_key=nope&next=snconnect%3Asuccess");
    EXPECT_EQ(page.status, 400);
    const auto hijack = platform::httpGet(svc.baseUrl() + "/login.php?api_key=" +
                                          LoopbackService::kKey + "&next=http%3A%2F%2Fevil.example%2F");
    EXPECT_EQ(hijack.status, 400);
}

TEST_F(SocialServiceTest, SignedCallsAreVerified) {
    const auto uid = svc.store->addUser("bob", "pw", "Bob", "Ray");
    const SNValue session = login("bob", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");
    ASSERT_FALSE(key.empty());

    EXPECT_EQ(call("social.friends.get", {}, key, secret).errorCode, 0);
    EXPECT_EQ(call("social.friends.get", {}, key).errorCode, 0);  // application secret
    EXPECT_EQ(call("social.friends.get", {}, key, "wrongsecret").errorCode, 104);
    EXPECT_EQ(call("social.friends.get", {}, "nosuchkey").errorCode, 102);
    EXPECT_EQ(call("social.friends.get", {}, key, secret, "otherkey").errorCode, 101);
    EXPECT_EQ(call("social.nothing.here", {}, key, secret).errorCode, 3);

    // A changed parameter breaks the signature.
    SNParams params{{"method", "social.friends.get"}, {"api_key", LoopbackService::kKey},
                    {"v", "1.0"}, {"format", "XML"}, {"session_key", key}};
    params["sig"] = SNRequest::generateSig(params, LoopbackService::kSecret);
    params["v"] = std::string("1.1");
    EXPECT_EQ(send(params).errorCode, 104);

    // Expired session.
    svc.now += 3600;
    EXPECT_EQ(call("social.friends.get", {}, key, secret).errorCode, 102);
    (void)uid;
}

TEST_F(SocialServiceTest, FriendsProfilesFeedAndNotifications) {
    const auto ann = svc.store->addUser("ann", "pw", "Ann", "Lee");
    const auto bob = svc.store->addUser("bob", "pw", "Bob", "<Ray>");
    svc.store->addFriends(*ann, *bob);
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");

    const Reply friends = call("social.friends.get", {}, key, secret);
    ASSERT_TRUE(friends.value);
    ASSERT_EQ(friends.value->list.size(), 1u);
    EXPECT_EQ(friends.value->list[0].fieldText("uid"), std::to_string(*bob));

    const std::string query = std::string("select uid,first_name,last_name,name,profile_url,pic_square,"
                                          "proxied_email from user where uid == ") +
                              std::to_string(*ann) + " OR uid == " + std::to_string(*bob);
    const Reply profiles = call("social.profiles.query", {{"query", query}}, key, secret);
    ASSERT_TRUE(profiles.value);
    ASSERT_EQ(profiles.value->list.size(), 2u);
    EXPECT_EQ(profiles.value->list[1].fieldText("last_name"), "<Ray>");
    EXPECT_EQ(call("social.profiles.query", {{"query", query + "; drop table users"}}, key, secret).errorCode,
              601);

    // Publishing needs the permission.
    const SNParams story{{"template_bundle_id", "794428680375"}, {"template_data", "{\"content\":\"x\"}"}};
    EXPECT_EQ(call("social.feed.publishUserAction", story, key, secret).errorCode, 200);
    EXPECT_EQ(call("social.users.hasAppPermission", {{"ext_perm", "status_update"}}, key, secret).value->text, "0");
    svc.store->setPermission(*ann, "status_update", true);
    EXPECT_EQ(call("social.users.hasAppPermission", {{"ext_perm", "status_update"}}, key, secret).value->text, "1");
    const Reply published = call("social.feed.publishUserAction", story, key, secret);
    ASSERT_TRUE(published.value);
    EXPECT_EQ(published.value->list.at(0).fieldText("feed_publishUserAction_response_elt"), "1");
    EXPECT_EQ(svc.store->storyCount(*ann), 1);

    const Reply sent = call("social.notifications.send",
                            {{"to_ids", std::to_string(*bob) + ",12345"}, {"notification", "hi"},
                             {"type", "app_to_user"}},
                            key, secret);
    EXPECT_EQ(sent.value->text, std::to_string(*bob));
}

TEST_F(SocialServiceTest, AlbumsAndCheckedPhotoUploads) {
    const auto ann = svc.store->addUser("ann", "pw", "Ann", "Lee");
    const auto bob = svc.store->addUser("bob", "pw", "Bob", "Ray");
    const SNValue session = login("ann", "pw");
    const std::string key = session.fieldText("session_key").value_or("");
    const std::string secret = session.fieldText("secret").value_or("");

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
    EXPECT_EQ(call("social.photos.createAlbum", {{"name", "x"}, {"visible", "Everyone"}}, key, secret).errorCode,
              100);

    const Reply uploaded = call("social.photos.upload",
                                {{"aid", aid}, {"caption", "cap"}, {"picture", SNPicture{jpeg(16)}}}, key, secret);
    ASSERT_TRUE(uploaded.value) << uploaded.errorCode;
    EXPECT_EQ(uploaded.value->fieldText("aid"), aid);
    EXPECT_EQ(uploaded.value->fieldText("caption"), "cap");
    const auto photos = svc.store->photos(std::stoll(aid));
    ASSERT_EQ(photos.size(), 1u);
    const std::string stored = svc.dir.file("data/photos/" + photos[0].file);
    EXPECT_TRUE(std::filesystem::exists(stored));
    EXPECT_EQ(photos[0].file.find('/'), std::string::npos);

    // Not a JPEG, too large, no picture, someone else's album.
    EXPECT_EQ(call("social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{{'G', 'I', 'F'}}}},
                   key, secret).errorCode, 324);
    platform::Bytes big = jpeg(16);
    big.resize(70 * 1024, 0);
    EXPECT_EQ(call("social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{big}}}, key,
                   secret).errorCode, 324);
    EXPECT_EQ(call("social.photos.upload", {{"aid", aid}, {"caption", "c"}}, key, secret).errorCode, 324);
    const SNValue bobSession = login("bob", "pw");
    EXPECT_EQ(call("social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{jpeg(8)}}},
                   bobSession.fieldText("session_key").value_or(""),
                   bobSession.fieldText("secret").value_or("")).errorCode, 120);
    EXPECT_EQ(svc.store->photos(std::stoll(aid)).size(), 1u);

    const Reply albums = call("social.photos.getAlbums", {}, key, secret);
    ASSERT_EQ(albums.value->list.size(), 1u);
    EXPECT_EQ(albums.value->list[0].fieldText("size"), "1");
    EXPECT_EQ(albums.value->list[0].fieldText("name"), "QOR J5 Experience");
    (void)bob;
}

}  // namespace
