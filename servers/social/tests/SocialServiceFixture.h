/*
 * A LoopbackService reached as the client reaches it: call fills in and signs the parameters, send
 * posts them as multipart form data to restserver.php and parses the XML into a Reply, login posts
 * the login form and trades the redirect's auth_token for a session, and loginFrom does the same
 * over a raw socket bound to a chosen loopback source address. column reads the service's SQLite
 * file directly so tests can compare rows with files on disk. The constructor hands a config hook
 * and an optional VFS name to the service.
 */
#pragma once
// The social service's REST and page tests' fixture: signed calls as the client makes them over
// HTTP, logins through the page, and a look into the database file.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "LoopbackService.h"
#include "net/SNRequest.h"
#include "net/SNValue.h"
#include "platform/Image.h"
#include "platform/Jpeg.h"

// value is set on success; on an error errorCode and the echoed requestArgs are, and bytes holds
// the body size either way.
struct Reply {
    std::optional<SNValue> value;
    int errorCode = 0;
    SNValue requestArgs;    // of an error reply
    std::size_t bytes = 0;  // the reply's size
};

class SocialServiceTest : public ::testing::Test {
  protected:
    // `vfs`: the SQLite file layer of the service's store (the default when null).
    explicit SocialServiceTest(std::function<void(socialservice::ServiceConfig&)> adjust = {},
                               const char* vfs = nullptr)
        : svc(std::move(adjust), {}, vfs) {}

    // A signed call as the client makes it, sent over HTTP.
    Reply call(const std::string& method, SNParams params, const std::string& sessionKey = "",
               const std::string& sessionSecret = "", const std::string& key = LoopbackService::kKey) {
        // These overwrite any same-named parameters the caller passed.
        params["method"] = method;
        params["api_key"] = key;
        params["v"] = std::string("1.0");
        params["format"] = std::string("XML");
        // The application secret signs calls without a session and calls with a session key but no
        // session secret; a session secret switches signing to it and adds ss=1.
        std::string secret = LoopbackService::kSecret;
        if (!sessionKey.empty()) {
            params["session_key"] = sessionKey;
            // call_id comes from svc.now, so two session calls at the same svc.now carry the same
            // call_id.
            params["call_id"] = std::to_string(svc.now.load());
            if (!sessionSecret.empty()) {
                params["ss"] = std::string("1");
                secret = sessionSecret;
            }
        }
        // Signed last, over every parameter including call_id and ss.
        params["sig"] = SNRequest::generateSig(params, secret);
        return send(params);
    }
    Reply send(const SNParams& params) {
        const platform::Bytes body = post(params);
        auto parsed = snParseXMLResponse(body.data(), body.size(), "127.0.0.1");
        // errorCode is 0 and requestArgs empty when the reply parsed without an error.
        return Reply{parsed.value, parsed.error ? parsed.error->code : 0,
                     parsed.error ? parsed.error->requestArgs : SNValue(), body.size()};
    }
    // The reply's bytes to the parameters as they are.
    platform::Bytes post(const SNParams& params) {
        platform::HttpRequest http;
        http.method = "POST";
        http.url = svc.baseUrl() + "/restserver.php";
        // The boundary must be the one generatePostBody writes between parts; both come from
        // SNRequest::kBoundary.
        http.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") +
                                                      SNRequest::kBoundary);
        http.body = SNRequest::generatePostBody(params);
        platform::HttpResponse response = platform::httpRequest(http, testing_wait::httpLimits());
        // A transport failure fails the test but its body is still returned and parsed.
        EXPECT_TRUE(response.ok) << response.error;
        return response.body;
    }
    // Logs in through the pages and turns the token into a session.
    SNValue login(const std::string& name, const std::string& password) {
        platform::HttpRequest post;
        post.method = "POST";
        post.url = svc.baseUrl() + "/login.php";
        // Not followed, so the Location carrying auth_token stays readable in redirectUrl.
        post.followRedirects = false;
        post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        // Name and password go into the form unescaped, so they should hold no characters form
        // encoding treats specially.
        const std::string form = "api_key=" + std::string(LoopbackService::kKey) + "&email=" + name +
                                 "&pass=" + password + "&state=S1&next=snconnect%3A%2F%2Fsuccess";
        post.body.assign(form.begin(), form.end());
        const platform::HttpResponse response =
            platform::httpRequest(post, testing_wait::httpLimits());
        lastRedirect = response.redirectUrl;
        // With no '?' find gives npos and the +1 wraps to 0, so the whole redirect is searched.
        const auto token = snQueryValue(lastRedirect.substr(lastRedirect.find('?') + 1), "auth_token");
        if (!token) return SNValue();
        // Called without a session key, so it is signed with the application secret.
        return call("social.auth.getSession", {{"auth_token", *token}}).value.value_or(SNValue());
    }
    // Logs in through the login page from a loopback address (127.0.0.1, 127.0.0.2, ...) and
    // turns the token into a session: whether a session for the name came back.
    bool loginFrom(const std::string& source, const std::string& name,
                   const std::string& password) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        EXPECT_EQ(::inet_pton(AF_INET, source.c_str(), &from.sin_addr), 1) << source;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(svc.port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding before connecting makes the service see the chosen 127.0.0.x address as the
        // peer.
        const bool connected =
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        EXPECT_TRUE(connected) << "from " << source;
        const std::string form = "api_key=" + std::string(LoopbackService::kKey) + "&email=" +
                                 name + "&pass=" + password +
                                 "&state=S1&next=snconnect%3A%2F%2Fsuccess";
        // Connection: close makes the server end the stream, which ends the read loop below.
        const std::string request =
            "POST /login.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(form.size()) + "\r\n\r\n" + form;
        std::string reply;
        if (connected && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                             static_cast<ssize_t>(request.size())) {
            pollfd p{fd, POLLIN, 0};
            char buffer[4096];
            ssize_t n = 0;
            // Stops at end of stream, on a receive error, or when nothing arrives within the hang
            // guard.
            while (::poll(&p, 1, int(testing_wait::kHangGuardMs)) == 1 &&
                   (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                reply.append(buffer, std::size_t(n));
            }
        }
        ::close(fd);
        const std::size_t at = reply.find("\r\nLocation: ");
        const std::string location =
            at == std::string::npos ? "" : reply.substr(at + 12, reply.find("\r\n", at + 2) - at - 12);
        const auto token = snQueryValue(location.substr(location.find('?') + 1), "auth_token");
        if (!token) return false;
        const Reply session = call("social.auth.getSession", {{"auth_token", *token}});
        // A reply with no uid looks up uid 0.
        const auto users = session.value ? svc.store->users({std::stoull(
                                               session.value->fieldText("uid").value_or("0"))})
                                         : std::vector<socialservice::UserRow>();
        // True only when exactly one user has the session's uid and that user's name is the one
        // that logged in.
        return users.size() == 1 && users[0].name == name;
    }
    platform::Bytes jpeg(int size) {
        platform::Image image;
        image.width = size;
        image.height = size;
        // Four bytes per pixel, all 200: a 16 by 16 image is 1024 bytes of the same input each
        // time, so stored photos can be compared with a fresh jpeg(16).
        image.pixels.assign(std::size_t(size) * size * 4, 200);
        return platform::encodeJpeg(image, 75);
    }

    LoopbackService svc;
    std::string lastRedirect;
};

// Rows of one column of the service's database file.
inline std::vector<std::string> column(const std::string& file, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    // If the open or the prepare fails, out is returned empty.
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                const auto* t = sqlite3_column_text(s, 0);
                // A NULL value becomes an empty string; only the first column is read.
                out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
        }
        sqlite3_finalize(s);
    }
    // Closed even when the open failed, since sqlite3_open can still hand back a handle.
    sqlite3_close(db);
    return out;
}
