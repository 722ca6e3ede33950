#pragma once
// Requests a server refuses, each with a whole request hidden after its head: the refusal must be
// the one reply on its connection, which then closes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RawHttp.h"

namespace rawhttp {

struct Refused {
    const char* what;
    std::string request;
    int status;
    int replies = 1;  // on the connection, to its end
};

// `postPath` reads a body of up to `limit` bytes; `hidden` is a whole request the server would
// answer.
inline std::vector<Refused> refusedRequests(const std::string& postPath, const std::string& hidden,
                                            std::size_t limit) {
    const std::string post = "POST " + postPath + " HTTP/1.1\r\nHost: x\r\n";
    const std::string length = "Content-Length: " + std::to_string(hidden.size()) + "\r\n";
    const std::string multipart = "Content-Type: multipart/form-data; boundary=B\r\n";
    return {
        {"an answered request (the hidden one answered too)",
         "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n" + hidden, 404, 2},
        {"an announced length over the limit",
         post + "Content-Length: 5000000\r\n\r\n" + hidden, 413},
        {"a length one byte over the limit, no body yet",
         post + "Content-Length: " + std::to_string(limit + 1) + "\r\n\r\n", 413},
        {"100-continue with a length over the limit (no 100 Continue first)",
         post + "Expect: 100-continue\r\nContent-Length: " + std::to_string(limit + 1) + "\r\n\r\n", 413},
        {"an expectation other than 100-continue", post + "Expect: 200-ok\r\n" + length + "\r\n" + hidden, 417},
        {"two expectations", post + "Expect: 100-continue\r\nExpect: 100-continue\r\n" + length + "\r\n" + hidden,
         417},
        {"a length and chunks", post + length + "Transfer-Encoding: chunked\r\n\r\n" + hidden, 400},
        {"two coding lines, chunked then identity",
         post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + hidden, 400},
        {"two coding lines, both chunked",
         post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + hidden, 400},
        {"a list of codings", post + "Transfer-Encoding: chunked, identity\r\n\r\n" + hidden, 400},
        {"an unknown coding", post + "Transfer-Encoding: gzip\r\n\r\n" + hidden, 400},
        {"two different lengths",
         post + length + "Content-Length: " + std::to_string(hidden.size() + 1) + "\r\n\r\n" + hidden, 400},
        {"a body where none belongs", "GET /nowhere HTTP/1.1\r\nHost: x\r\n" + length + "\r\n" + hidden, 404},
        {"a chunked body where none belongs",
         "GET /nowhere HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + hidden, 404},
        {"two content types", post + multipart + multipart + length + "\r\n" + hidden, 400},
        {"a space before a colon", post + length + "Transfer-Encoding : chunked\r\n\r\n" + hidden, 400},
        {"a folded header line", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n" + hidden, 400},
        {"a NUL byte in a header", std::string("GET / HTTP/1.1\r\nHost: x\r\nX-A: a\0b\r\n\r\n", 37) + hidden,
         400},
        {"a bare carriage return in a header", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\rb\r\n\r\n" + hidden, 400},
        {"a line ended by a bare line feed", "GET / HTTP/1.1\nHost: x\r\n\r\n" + hidden, 400},
        {"a control byte in the target", "GET /a\x01 HTTP/1.1\r\nHost: x\r\n\r\n" + hidden, 400},
        {"an unknown version", "GET / HTTP/1.2\r\nHost: x\r\n\r\n" + hidden, 400},
        {"a target over the limit", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n" + hidden,
         414},
    };
}

// What came back on each refused request's connection, up to its end.
struct RefusalOutcome {
    int status = 0;
    int replies = 0;
    bool closed = false, saysClose = false, keepAlive = false, exceptionText = false;
};
inline RefusalOutcome sendRefused(int port, const Refused& r) {
    Connection c(port);
    c.write(r.request);
    const Connection::Received got = c.readToEnd();
    RefusalOutcome o;
    o.status = firstStatus(got.bytes);
    o.replies = replyCount(got.bytes);
    o.closed = got.closed;
    o.saysClose = got.bytes.find("\r\nConnection: close\r\n") != std::string::npos;
    o.keepAlive = got.bytes.find("Keep-Alive") != std::string::npos;
    o.exceptionText = got.bytes.find("EXCEPTION") != std::string::npos;
    return o;
}

// Sends the refused request and checks that its reply was the last on the connection.
inline void expectRefusal(int port, const Refused& r) {
    const RefusalOutcome o = sendRefused(port, r);
    EXPECT_EQ(o.status, r.status) << r.what;
    EXPECT_EQ(o.replies, r.replies) << r.what;
    EXPECT_TRUE(o.closed) << r.what;
    EXPECT_TRUE(o.saysClose) << r.what;
    EXPECT_FALSE(o.keepAlive && r.replies == 1) << r.what;
    EXPECT_FALSE(o.exceptionText) << r.what;
}

}  // namespace rawhttp
