#pragma once
// Runs qorj5-score-server as a child process on a free loopback port (tests, load tool).

#include <sys/types.h>

#include <string>

namespace scoreserver {

class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server on the database file; false (with a message) when it does not come up.
    bool start(const std::string& program, const std::string& db, std::string& error);
    // SIGTERM and wait.
    void stop();
    // SIGKILL and wait.
    void kill9();
    int port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace scoreserver
