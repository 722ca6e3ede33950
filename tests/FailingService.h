#pragma once
// A loopback address that fails one way, for clients' failure paths. Down: a bound socket that
// does not listen refuses every connection. Stopped: the request is read and the connection
// closed unanswered. Refusing: every request is answered with the social service's error reply.
// ErrorStatus: every request is answered at once with HTTP 500 and an HTML page. Silent: the
// request is read and the connection held open, unanswered, until the service goes. Answering:
// request n (from 0) gets replies[n], the last one again after the end. CutShort: as Answering,
// but the connection closes halfway through the reply's body. Reset: the request is read and the
// connection reset. Redirects answer with 302: RedirectHere sends the first request to another
// path of its own address and answers the rest as Answering does (request n gets
// replies[n - 1]); RedirectElsewhere sends every request to another host, RedirectLoop every
// request back to its own address, RedirectBare names no address.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ClosedPort.h"

class FailingService {
  public:
    enum Mode {
        Down,
        Stopped,
        Refusing,
        ErrorStatus,
        Silent,
        Answering,
        CutShort,
        Reset,
        RedirectHere,
        RedirectElsewhere,
        RedirectLoop,
        RedirectBare,
    };
    // Where RedirectElsewhere sends requests: a host of its own name.
    static constexpr const char* kElsewhere = "http://elsewhere.invalid/moved";
    struct Reply {
        int status;
        std::string body;
    };
    static constexpr const char* kErrorReply =
        "<error_response><error_code>1</error_code>"
        "<error_msg>An unknown error occurred</error_msg></error_response>";
    static constexpr const char* kErrorPage = "<html><body>Internal Server Error</body></html>";

    explicit FailingService(Mode mode, std::vector<Reply> replies = {})
        : m_mode(mode), m_replies(std::move(replies)) {
        port = m_port.port;
        if (mode == Refusing) {
            m_replies = {{200, kErrorReply}};
        } else if (mode == ErrorStatus) {
            m_replies = {{500, kErrorPage}};
        }
        if (port > 0 && mode != Down && listen(m_port.fd(), 16) == 0 && pipe(m_wake) == 0) {
            m_thread = std::thread([this] { serve(); });
        }
    }
    ~FailingService() {
        if (m_thread.joinable()) {
            const char stop = 0;
            (void)!write(m_wake[1], &stop, 1);
            m_thread.join();
            close(m_wake[0]);
            close(m_wake[1]);
        }
        for (int held : m_held) {
            close(held);
        }
    }
    FailingService(const FailingService&) = delete;
    FailingService& operator=(const FailingService&) = delete;

    std::string baseUrl() const { return m_port.baseUrl(); }
    // The requests read whole so far.
    int calls() const { return requests.load(); }

    int port = 0;
    std::atomic<int> requests{0};  // read whole, counted before any reply goes

  private:
    void serve() {
        for (;;) {
            pollfd p[2] = {{m_port.fd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) {
                return;
            }
            const int client = accept4(m_port.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            if (!readRequest(client)) {
                close(client);
                continue;
            }
            const int call = requests++;
            if (m_mode == Silent) {
                m_held.push_back(client);
                continue;
            }
            if (m_mode == Reset) {
                const linger abort{1, 0};
                setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                close(client);
                continue;
            }
            if (const std::optional<std::string> location = redirectOf(call)) {
                const std::string reply =
                    "HTTP/1.1 302 Found\r\n" +
                    (location->empty() ? std::string() : "Location: " + *location + "\r\n") +
                    "Connection: close\r\nContent-Length: 0\r\n\r\n";
                (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
                close(client);
                continue;
            }
            const int answer = m_mode == RedirectHere ? call - 1 : call;
            if (!m_replies.empty()) {
                const Reply& r =
                    m_replies[std::min<std::size_t>(std::size_t(answer), m_replies.size() - 1)];
                const bool xml = r.body.rfind("<html", 0) != 0;
                const std::string reply =
                    "HTTP/1.1 " + std::to_string(r.status) +
                    (r.status == 200 ? " OK" : " Internal Server Error") +
                    "\r\nContent-Type: " + (xml ? "text/xml" : "text/html") +
                    "\r\nConnection: close\r\nContent-Length: " + std::to_string(r.body.size()) +
                    "\r\n\r\n" + r.body;
                const std::size_t sent =
                    m_mode == CutShort ? reply.size() - (r.body.size() + 1) / 2 : reply.size();
                (void)!send(client, reply.data(), sent, MSG_NOSIGNAL);
            }
            close(client);
        }
    }
    // The address request `call` is redirected to ("" for none); nothing when it is answered.
    std::optional<std::string> redirectOf(int call) const {
        switch (m_mode) {
            case RedirectHere:
                return call == 0 ? std::optional<std::string>(baseUrl() + "/moved") : std::nullopt;
            case RedirectElsewhere:
                return std::string(kElsewhere);
            case RedirectLoop:
                return baseUrl() + "/again" + std::to_string(call);
            case RedirectBare:
                return std::string();
            default:
                return std::nullopt;
        }
    }
    // Reads one request whole (head and body); false when the peer went first.
    static bool readRequest(int client) {
        std::string data;
        std::size_t wanted = std::string::npos;
        char buffer[4096];
        while (wanted == std::string::npos || data.size() < wanted) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return false;
            }
            data.append(buffer, std::size_t(n));
            const std::size_t head = data.find("\r\n\r\n");
            if (wanted == std::string::npos && head != std::string::npos) {
                std::string lower = data.substr(0, head);
                for (char& c : lower)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                const std::size_t at = lower.find("content-length:");
                wanted =
                    head + 4 + (at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15)));
            }
        }
        return true;
    }

    Mode m_mode;
    std::vector<Reply> m_replies;
    ClosedPort m_port;
    int m_wake[2] = {-1, -1};
    std::vector<int> m_held;  // Silent: connections kept open, unanswered
    std::thread m_thread;
};
