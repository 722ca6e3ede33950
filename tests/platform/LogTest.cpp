/*
 * Tests the log's time prefix and its sink. Lines go to the sink with a "[MM-DD HH:MM:SS]: "
 * prefix, a sink may log from inside itself, and once setLogSink returns a replaced sink is never
 * called, even with another thread logging.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

TEST(Log, TimePrefixIsMonthDayHourMinuteSecond) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;  // March
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    // -1 lets mktime work out daylight saving, so the local wall-clock fields come back unchanged.
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    // Month, day, hour, minute and second, each zero-padded to two digits, with no year.
    EXPECT_EQ(platform::formatLogTime(when), "[03-07 09:05:03]");
}

TEST(Log, LinesReachTheSinkWithThePrefix) {
    std::vector<std::string> lines;
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    // Turned off so the sink is the only output, and restored afterwards.
    platform::setLogToStderr(false);
    platform::logf("value=%d name=%s", 42, "cone");
    platform::setLogToStderr(true);
    platform::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[\d\d-\d\d \d\d:\d\d:\d\d\]: value=42 name=cone)")))
        << lines[0];
}

// A sink may log itself (its line comes back to it) and may be replaced from another thread
// while lines are logged; once setLogSink returns, the old sink is not called again.
TEST(Log, SinkRunsOutsideTheLogLock) {
    std::vector<std::string> lines;
    platform::setLogToStderr(false);
    platform::setLogSink([&](const std::string& line) {
        lines.push_back(line);
        // The nested log must return rather than block, which needs the sink to be called with no
        // log lock held. The inner line contains no "outer", so the recursion stops after one
        // level.
        if (line.find("outer") != std::string::npos) platform::log("inner");
    });
    platform::log("outer");
    platform::setLogSink({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("outer"), std::string::npos);
    EXPECT_NE(lines[1].find("inner"), std::string::npos);

    std::atomic<bool> stop{false};
    std::atomic<int> afterRemoval{0};
    std::atomic<bool> removed{false};
    std::thread writer([&] {
        while (!stop.load()) platform::log("busy");
    });
    platform::setLogSink([&](const std::string&) {
        if (removed.load()) afterRemoval.fetch_add(1);
    });
    for (int i = 0; i < 1000; ++i) platform::log("main");
    platform::setLogSink({});
    // Set only after setLogSink returns, so any call counted after this point breaks the
    // guarantee.
    removed.store(true);
    for (int i = 0; i < 1000; ++i) platform::log("main");
    stop.store(true);
    writer.join();
    platform::setLogToStderr(true);
    EXPECT_EQ(afterRemoval.load(), 0);
}
