#pragma once
// A loopback address that fails one way, for clients' failure paths. Down: a bound socket that
// does not listen refuses every connection. Stopped: the request is read and the connection
// closed unanswered. Refusing: every request is answered with the social service's error reply.
// ErrorStatus: every request is answered at once with HTTP 500 and an HTML page. Silent: the
// request is read and the connection held open, unanswered, until the service goes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

class FailingService {
  public:
    enum Mode { Down, Stopped, Refusing, ErrorStatus, Silent };

    explicit FailingService(Mode mode) : m_mode(mode) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port = ntohs(address.sin_port);
        if (mode != Down && listen(m_fd, 16) == 0 && pipe(m_wake) == 0) {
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
        close(m_fd);
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    int port = 0;
    std::atomic<int> requests{0};  // read whole

  private:
    void serve() {
        for (;;) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 || (p[1].revents & POLLIN)) {
                return;
            }
            const int client = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            const bool read = readRequest(client);
            if (read && m_mode == Silent) {
                m_held.push_back(client);
                ++requests;
                continue;
            }
            if (read && (m_mode == Refusing || m_mode == ErrorStatus)) {
                const std::string reply = m_mode == Refusing ? errorReply() : serverError();
                (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            close(client);
            requests += read ? 1 : 0;
        }
    }
    static std::string serverError() {
        const std::string body = "<html><body>Internal Server Error</body></html>";
        return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
               "Connection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string errorReply() {
        const std::string body =
            "<error_response><error_code>1</error_code>"
            "<error_msg>An unknown error occurred</error_msg></error_response>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
               "Connection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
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
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::vector<int> m_held;
    std::thread m_thread;
};
