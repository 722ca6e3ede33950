/*
 * Starts the service program as a child process with its standard output on a pipe, reads its
 * first line to learn the port it was given, and stops it with SIGTERM on destruction. Call start
 * once; port stays 0 unless start succeeds.
 */
#pragma once
// The social-network service program as a child process on a free loopback port.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "HangGuard.h"

#ifdef QORJ5_SOCIAL_SERVICE_PROGRAM

class SocialProcess {
  public:
    // m_pid is -1 before start and negative if fork failed, so nothing is signalled then; waitpid
    // reaps the child.
    ~SocialProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool start(const std::string& data) {
        int out[2];
        if (pipe(out) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(QORJ5_SOCIAL_SERVICE_PROGRAM, QORJ5_SOCIAL_SERVICE_PROGRAM, "--data",
                  data.c_str(), "--port", "0", static_cast<char*>(nullptr));
            // Reached only if execl fails: the pipe closes, so the parent reads nothing and start
            // returns false.
            _exit(127);
        }
        close(out[1]);
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        // The wait only ends a service that never starts: far above any machine's start time.
        const int guard = int(std::chrono::milliseconds(testing_wait::kHangGuard).count());
        // Reads until a newline arrives, the pipe ends or poll times out.
        while (line.find('\n') == std::string::npos && poll(&p, 1, guard) == 1) {
            char buffer[128];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, std::size_t(n));
        }
        close(out[0]);
        const std::string prefix = "listening on 127.0.0.1:";
        if (line.rfind(prefix, 0) != 0)
            return false;
        port = std::atoi(line.c_str() + prefix.size());
        return port > 0;
    }
    int port = 0;

  private:
    pid_t m_pid = -1;
};

#endif
