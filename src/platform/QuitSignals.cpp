#include "platform/QuitSignals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace platform {

namespace {

std::atomic<bool> g_received{false};
// Written by the handler; made once and never closed, so a late signal still has it.
std::atomic<int> g_quitFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

extern "C" void onQuitSignal(int) {
    const int saved = errno;
    g_received.store(true);
    const int fd = g_quitFd.load();
    if (fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
    if (g_quitFd.load() < 0) {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        int none = -1;
        if (fd >= 0 && !g_quitFd.compare_exchange_strong(none, fd)) {
            ::close(fd);  // another object made it first
        }
    }
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_quitFd.load() < 0 || m_stop < 0) {
        // Without its descriptors nothing could act on a quit: the signals keep what they do by
        // default and end the process.
        if (m_stop >= 0) {
            ::close(m_stop);
            m_stop = -1;
        }
        return;
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    m_thread = std::thread([this] { run(); });
}

QuitSignals::~QuitSignals() {
    if (!m_thread.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    ::close(m_stop);
}

void QuitSignals::run() {
    pollfd fds[2] = {{g_quitFd.load(), POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents != 0) {
            // The quit descriptor stays readable: from now on only the stop is waited for, and
            // an action set later runs in setAction.
            fds[0].fd = -1;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_acted && m_action) {
                m_action();
                m_acted = true;
            }
        }
    }
}

void QuitSignals::setAction(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_action = std::move(action);
    // A quit that came before there was an action is acted on now, on the caller's thread.
    if (g_received.load() && !m_acted && m_action) {
        m_action();
        m_acted = true;
    }
}

bool QuitSignals::received() {
    return g_received.load();
}

int QuitSignals::descriptor() {
    return g_quitFd.load();
}

}  // namespace platform
