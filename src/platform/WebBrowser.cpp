/*
 * Opens web pages in the system browser, or records them, after checking that each address is an
 * http or https address. openWebPage validates the address, then uses the opener set by tests or
 * falls back to defaultOpen. defaultOpen records the address when there is no application or the
 * run is headless, and otherwise spawns xdg-open and reaps it on a background thread. g_mutex
 * guards the shared opener and the record list.
 */
#include "platform/WebBrowser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/Application.h"
#include "platform/BackgroundThreads.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

extern char** environ;

namespace platform {

namespace {

// Guards both g_opener and g_recorded, which any thread may reach.
std::mutex g_mutex;
WebPageOpener g_opener;             // tests
std::vector<std::string> g_recorded;  // headless runs

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool spawnBrowser(const std::string& address) {
    const int pid = startWebBrowser(address);
    if (pid < 0) {
        return false;
    }
    // xdg-open hands the page to the browser and ends; reap it without holding anyone up.
    try {
        // The thread only waits for the child; a pid of -1 never gets this far.
        startBackgroundThread([pid] {
            int status = 0;
            // Retries waitpid when a signal interrupts it, so the child is still reaped.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        });
    } catch (const std::system_error&) {
        // No thread to reap it: it stays a zombie until the game ends.
    }
    logf("web page: opened %s", address.c_str());
    return true;
}

bool defaultOpen(const std::string& address) {
    Application* app = Application::current();
    if (!app || app->options().headless) {
        std::lock_guard lock(g_mutex);
        g_recorded.push_back(address);
        logf("web page: recorded %s", address.c_str());
        return true;
    }
    return spawnBrowser(address);
}

}  // namespace

int startWebBrowser(const std::string& address) {
    std::string program = "xdg-open";
    std::string argument = address;
    // posix_spawnp takes non-const char*, so the literal and the address are first copied into
    // strings that own writable buffers.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) {
        logf("web page: cannot start xdg-open: %s", std::strerror(error));
        return -1;
    }
    return pid;
}

bool isOpenableWebAddress(const std::string& address) {
    std::string rest;
    if (startsWith(address, "https://")) {
        rest = address.substr(8);
    } else if (startsWith(address, "http://")) {
        rest = address.substr(7);
    } else {
        return false;
    }
    if (rest.empty() || rest[0] == '/') {
        return false;  // no host
    }
    // Scans the whole address, scheme included, rejecting space, control bytes and DEL.
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

bool openWebPage(const std::string& address) {
    if (!isOpenableWebAddress(address)) {
        logf("web page: refused to open \"%s\" (not an http or https address)", address.c_str());
        return false;
    }
    // The opener is copied under the lock and called after the lock is released, so an opener may
    // call setWebPageOpener or recordedWebPages without deadlocking.
    WebPageOpener opener;
    {
        std::lock_guard lock(g_mutex);
        opener = g_opener;
    }
    return opener ? opener(address) : defaultOpen(address);
}

void openWebPageAndQuit(const std::string& address) {
    Application* app = Application::current();
    MainQueue& queue = MainQueue::shared();
    if (!app || queue.isClosed()) {
        openWebPage(address);
        return;
    }
    // Captures the address by value because the caller's string may be gone before the main queue
    // runs this task.
    queue.post([address] {
        openWebPage(address);
        if (Application* running = Application::current()) {
            logf("web page: the program ends");
            running->terminate();
        }
    });
}

void setWebPageOpener(WebPageOpener opener) {
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}

std::vector<std::string> recordedWebPages() {
    std::lock_guard lock(g_mutex);
    return g_recorded;
}

}  // namespace platform
