#include "platform/Log.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {
std::mutex g_logMutex;
std::condition_variable g_sinkIdle;
std::shared_ptr<const std::function<void(const std::string&)>> g_sink;
int g_sinkCalls = 0;               // sink calls in progress, all threads
thread_local int t_sinkDepth = 0;  // this thread's calls in progress
bool g_toStderr = true;
}  // namespace

std::string formatLogTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::snprintf(text, sizeof text, "[%02d-%02d %02d:%02d:%02d]", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void log(const std::string& message) {
    std::string line = formatLogTime(std::time(nullptr)) + ": " + message;
    std::shared_ptr<const std::function<void(const std::string&)>> sink;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (g_toStderr) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        sink = g_sink;
        if (sink) {
            ++g_sinkCalls;
        }
    }
    if (!sink) {
        return;
    }
    // Outside the lock: a sink may log or take locks of its own.
    ++t_sinkDepth;
    (*sink)(line);
    --t_sinkDepth;
    std::lock_guard<std::mutex> lock(g_logMutex);
    --g_sinkCalls;
    g_sinkIdle.notify_all();
}

void logf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(size > 0 ? size + 1 : 1, '\0');
    if (size > 0) {
        std::vsnprintf(text.data(), text.size(), format, args);
    }
    va_end(args);
    log(text.data());
}

void setLogSink(std::function<void(const std::string&)> sink) {
    std::unique_lock<std::mutex> lock(g_logMutex);
    g_sink = sink ? std::make_shared<const std::function<void(const std::string&)>>(std::move(sink))
                  : nullptr;
    // The old sink is not called once this returns (calls of this thread's own sink aside).
    g_sinkIdle.wait(lock, [] { return g_sinkCalls <= t_sinkDepth; });
}

void setLogToStderr(bool on) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_toStderr = on;
}

}  // namespace platform
