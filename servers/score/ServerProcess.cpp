#include "score/ServerProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace scoreserver {

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::start(const std::string& program, const std::string& db, std::string& error) {
    stop();
    int out[2];
    if (pipe(out) != 0) {
        error = "pipe failed";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // Test and load runs register many players from the one loopback address.
        execl(program.c_str(), program.c_str(), "--db", db.c_str(), "--port", "0",
              "--registrations-per-hour", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    m_pid = pid;
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // Until the line or the server's end (the pipe closes): a server that hangs before either is
    // ended by the caller's own guard.
    while (line.find('\n') == std::string::npos && poll(&p, 1, -1) == 1) {
        char buffer[128];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        error = "server did not start: " + line;
        kill9();
        return false;
    }
    m_port = std::atoi(line.c_str() + prefix.size());
    return m_port > 0;
}

void ServerProcess::stop() {
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    // Up to 10 s to end on its own, then killed.
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        usleep(10000);
    }
    kill9();
}

void ServerProcess::kill9() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

}  // namespace scoreserver
