/*
 * Tests SNSession: saving and resuming the session, expiry, logout, keeping secrets out of the
 * log, the request throttle, and odd files at or beside the session path. The fixture points the
 * session file into a temporary folder and makes the clock return the fixture's now, which tests
 * move to cross an expiry. begin saves the session; a fresh SNSession reads it back through resume
 * and tells its delegates through sessionDidLogin. Throttle tests run on a VirtualClock and drain
 * work by running the main queue. Each test that swaps the clock, transport or log sink restores
 * the default before it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "FileModesHold.h"
#include "HangGuard.h"
#include "OddFiles.h"
#include "TempDir.h"
#include "net/SNRequest.h"
#include "net/SNSession.h"
#include "net/SNSettings.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace {

struct LoginRecorder : SNSessionDelegate {
    // logins keeps the uid of every login in order; the counters count the two logout callbacks.
    std::vector<std::uint64_t> logins;
    int willLogout = 0, didLogout = 0;
    void sessionDidLogin(SNSession&, std::uint64_t uid) override { logins.push_back(uid); }
    void sessionWillLogout(SNSession&, std::uint64_t) override { ++willLogout; }
    void sessionDidLogout(SNSession&) override { ++didLogout; }
};

class SNSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SNSettings::setSessionFilePath(dir.file("session"));
        // Captures this, so changing now later moves the clock with no need to register it again.
        SNSettings::setNowForTesting([this] { return now; });
    }
    void TearDown() override {
        SNSettings::setNowForTesting({});
        SNSettings::setSessionFilePath("");
    }
    TempDir dir;
    double now = 1700000000.0;
};

TEST_F(SNSessionTest, SavedSessionResumesUntilItExpires) {
    LoginRecorder recorder;
    // 2^40+7 does not fit in 32 bits, so the saved uid must keep its full width.
    const std::uint64_t bigUid = (std::uint64_t(1) << 40) + 7;
    {
        SNSession first("key", std::string("secret"), std::nullopt);
        // The secret holds &, = and a newline, the characters the saved line uses as separators,
        // and must come back unchanged. The expiry is 100 s ahead.
        first.begin(bigUid, std::string("sk"), std::string("ss&=\n"),
                    std::int64_t(now) + 100);
        EXPECT_TRUE(first.isConnected());
    }
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("session").c_str(), &info), 0);
    // Only the owner may read or write the saved session.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    SNSession second("key", std::string("secret"), std::nullopt);
    second.addDelegate(&recorder);
    EXPECT_TRUE(second.resume());
    EXPECT_EQ(second.uid(), bigUid);
    EXPECT_EQ(second.sessionKey(), "sk");
    EXPECT_EQ(second.sessionSecret(), "ss&=\n");
    // Resuming tells the delegate exactly once, with the saved uid.
    EXPECT_EQ(recorder.logins, std::vector<std::uint64_t>{bigUid});

    // Expiry equal to the present moment: no resume, the data stays.
    now += 100;
    SNSession third("key", std::string("secret"), std::nullopt);
    EXPECT_FALSE(third.resume());
    EXPECT_FALSE(third.isConnected());
    // Stepping back shows the refused session was kept on disk.
    now -= 100;
    EXPECT_TRUE(third.resume());

    // Without an expiry it always resumes.
    third.begin(9, std::string("k2"), std::nullopt, std::nullopt);
    // A billion seconds on, a session with no expiry still resumes.
    now += 1e9;
    SNSession fourth("key", std::string("secret"), std::nullopt);
    EXPECT_TRUE(fourth.resume());
    EXPECT_FALSE(fourth.expirationDate());
    EXPECT_FALSE(fourth.sessionSecret());
}

// The saved line as another run (or a damaged file) left it: only a readable expiry in the
// future, or none at all, resumes; an expiry that cannot be read counts as passed.
TEST_F(SNSessionTest, SavedExpiryMustBeReadableAndInTheFuture) {
    const struct {
        const char* name;
        std::string expiry;  // the line's tail after the key and secret
        bool resumes;
    } cases[] = {
        {"missing", "", true},
        {"empty", "&SNSessionExpires=", false},
        {"bare key", "&SNSessionExpires", false},
        {"non-numeric", "&SNSessionExpires=soon", false},
        {"trailing text", "&SNSessionExpires=1700000100x", false},
        {"fraction", "&SNSessionExpires=1700000100.5", false},
        {"leading space", "&SNSessionExpires=%201700000100", false},
        {"plus sign", "&SNSessionExpires=%2B1700000100", false},
        {"lone minus", "&SNSessionExpires=-", false},
        {"negative", "&SNSessionExpires=-5", false},
        {"overflowing", "&SNSessionExpires=99999999999999999999", false},
        {"overflowing negative", "&SNSessionExpires=-99999999999999999999", false},
        {"huge but whole", "&SNSessionExpires=9223372036854775807", true},
        {"valid past", "&SNSessionExpires=1699999999", false},
        {"valid now", "&SNSessionExpires=1700000000", false},
        {"valid future", "&SNSessionExpires=1700000001", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case rewrites the file from scratch; the block closes it before the session
            // reads it.
            std::ofstream out(dir.file("session"), std::ios::trunc);
            out << "SNUserId=42&SNSessionKey=sk&SNSessionSecret=ss" << c.expiry << "\n";
        }
        LoginRecorder recorder;
        SNSession session("key", std::string("secret"), std::nullopt);
        session.addDelegate(&recorder);
        EXPECT_EQ(session.resume(), c.resumes);
        EXPECT_EQ(session.isConnected(), c.resumes);
        // A refused line tells no delegate, and an accepted one tells exactly one.
        EXPECT_EQ(recorder.logins.size(), c.resumes ? 1u : 0u);
        // A refused session stays saved, as an expired one does.
        std::ifstream in(dir.file("session"));
        std::string line;
        std::getline(in, line);
        EXPECT_NE(line.find("SNSessionKey=sk"), std::string::npos);
    }
}

TEST_F(SNSessionTest, LogoutTellsDelegatesOnlyWhenConnected) {
    LoginRecorder recorder;
    SNSession session("key", std::string("secret"), std::nullopt);
    session.addDelegate(&recorder);
    session.begin(3, std::string("sk"), std::nullopt, std::nullopt);
    session.logout();
    EXPECT_FALSE(session.isConnected());
    // Logout resets the uid to 0 as well as disconnecting.
    EXPECT_EQ(session.uid(), 0u);
    EXPECT_EQ(recorder.willLogout, 1);
    EXPECT_EQ(recorder.didLogout, 1);
    // Logout also removes the saved session, so nothing resumes.
    EXPECT_FALSE(session.resume());

    // Not connected: the saved keys go, nobody hears of it.
    session.begin(3, std::nullopt, std::nullopt, std::nullopt);
    session.logout();
    EXPECT_EQ(recorder.didLogout, 1);
    EXPECT_FALSE(session.resume());
}

TEST_F(SNSessionTest, SecretsNeverReachTheLog) {
    std::vector<std::string> lines;
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    // A path inside a folder that does not exist makes the save fail, which forces a log line.
    SNSettings::setSessionFilePath(dir.file("missing-folder/session"));
    SNSession session("key", std::string("appsecret-xyz"), std::nullopt);
    session.begin(3, std::string("sessionkey-xyz"), std::string("sessionsecret-xyz"), std::nullopt);
    platform::setLogSink({});
    ASSERT_FALSE(lines.empty());  // the failed save is reported
    for (const std::string& line : lines) {
        // All three secrets end in "xyz", so any line carrying one of them shows up here.
        EXPECT_EQ(line.find("xyz"), std::string::npos) << line;
    }
}

TEST_F(SNSessionTest, ThrottleStartsThreeRequestsPerWindowAndQueuesTheRest) {
    auto clock = std::make_shared<platform::VirtualClock>(50.0);
    platform::setClock(clock);
    // Counted atomically, since the transport may run on other threads.
    std::atomic<int> sent{0};
    platform::setHttpRequestTransport([&](const platform::HttpRequest&, const platform::HttpLimits&,
                                          const std::atomic<bool>&) {
        ++sent;
        platform::HttpResponse response;
        response.ok = true;
        response.status = 200;
        // "<r/>" parses as Null, so each request loads normally.
        response.body = {'<', 'r', '/', '>'};
        return response;
    });
    platform::MainQueue& queue = platform::MainQueue::shared();
    // Binds the shared queue to this thread, so runPending here runs the throttle's posted work.
    queue.bindToCurrentThread();
    SNSession session("key", std::string("secret"), std::nullopt);
    session.begin(1, std::string("sk"), std::nullopt, std::nullopt);
    std::vector<std::shared_ptr<SNRequest>> requests;
    auto issue = [&] {
        requests.push_back(SNRequest::requestWithSession(&session));
        requests.back()->call("social.friends.get", {});
    };
    // At 0.0, 0.5, 1.0 and 1.5 s: three start, the fourth waits until 2.0 s.
    for (int i = 0; i < 4; ++i) {
        issue();
        if (i < 3) clock->advance(0.5);
    }
    // The requests went out at 50.0, 50.5, 51.0 and 51.5; the first three filled the window opened
    // at 50.0, and the fourth waits until 52.0.
    EXPECT_EQ(session.queuedRequestCount(), 1u);
    // At 51.99 the window is still full, so the fourth stays queued.
    clock->advance(0.49);
    queue.runPending();
    EXPECT_EQ(session.queuedRequestCount(), 1u);
    // At 52.0 the fourth is released once the queue runs.
    clock->advance(0.01);
    queue.runPending();
    EXPECT_EQ(session.queuedRequestCount(), 0u);
    // The fourth opened a new window at 2.0 s: two more start, the next one waits.
    issue();
    issue();
    EXPECT_EQ(session.queuedRequestCount(), 0u);
    issue();
    // The fourth and the next two fill the window opened at 52.0, so the seventh waits.
    EXPECT_EQ(session.queuedRequestCount(), 1u);
    // Let the transfers finish before the transport goes away.
    clock->advance(2.0);
    for (auto& request : requests) {
        while (request->loading() || session.queuedRequestCount() > 0) {
            queue.waitForWork(0.01);
            clock->advance(0.01);
            queue.runPending();
        }
    }
    // All seven requests reach the transport in the end.
    EXPECT_EQ(sent.load(), 7);
    platform::setHttpRequestTransport({});
    platform::setClock(nullptr);
}

// Under the fast clock time moves only while the game thread sleeps between frames; while it
// waits for a reply the clock stands still, and the reply must still reach the main thread.
TEST_F(SNSessionTest, RepliesArriveWhileTheVirtualClockStandsStill) {
    struct Loaded : SNRequestDelegate {
        int loaded = 0, failed = 0;
        void requestDidLoad(SNRequest&, const SNValue&) override { ++loaded; }
        void requestDidFailWithError(SNRequest&, const SNError&) override { ++failed; }
    } delegate;
    // The clock starts at 50.0 and the test never advances it.
    auto clock = std::make_shared<platform::VirtualClock>(50.0);
    platform::setClock(clock);
    platform::setHttpRequestTransport([](const platform::HttpRequest&, const platform::HttpLimits&,
                                         const std::atomic<bool>&) {
        platform::HttpResponse response;
        response.ok = true;
        response.status = 200;
        response.body = {'<', 'r', '/', '>'};
        return response;
    });
    platform::MainQueue& queue = platform::MainQueue::shared();
    queue.bindToCurrentThread();
    SNSession session("key", std::string("secret"), std::nullopt);
    session.begin(1, std::string("sk"), std::nullopt, std::nullopt);
    std::vector<std::shared_ptr<SNRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        requests.push_back(SNRequest::requestWithSession(&session));
        requests.back()->setDelegate(&delegate);
        requests.back()->call("social.friends.get", {});
    }
    // The main loop waits for work (a bounded wall-time wait that a post ends at once).
    testing_wait::until([&] { return delegate.loaded + delegate.failed >= 3; },
                        [&] {
                            queue.waitForWork(0.02);
                            queue.runPending();
                        });
    EXPECT_EQ(delegate.loaded, 3);
    EXPECT_EQ(delegate.failed, 0);
    for (const auto& request : requests) {
        EXPECT_FALSE(request->loading());
    }
    // The clock never moved, so the replies were delivered without any virtual time passing.
    EXPECT_EQ(clock->now(), 50.0);
    platform::setHttpRequestTransport({});
    platform::setClock(nullptr);
}

}  // namespace

// Whatever lies at the old temporary name beside the session file (a FIFO nobody reads, a link
// to a file elsewhere) is neither waited on nor written through: the session is saved whole.
TEST_F(SNSessionTest, OddFilesBesideTheSessionFileAreLeftAlone) {
    TempDir elsewhere;
    // A file outside the session folder that a link at the temporary name points to; it must keep
    // its contents.
    elsewhere.write("kept", "the player's");
    const struct {
        const char* what;
        std::function<int(const std::string&)> make;
    } cases[] = {
        {"a FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600); }},
        {"a link", [&](const std::string& at) {
             return ::symlink(elsewhere.file("kept").c_str(), at.c_str());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary name beside the session file; any leftover from the previous case is
        // removed first.
        const std::string odd = dir.file("session.tmp");
        ::unlink(odd.c_str());
        ASSERT_EQ(c.make(odd), 0);
        {
            SNSession session("key", std::string("secret"), std::nullopt);
            // begin saves while the odd thing sits at the temporary name.
            session.begin(5, std::string("sk"), std::nullopt, std::nullopt);
        }
        SNSession resumed("key", std::string("secret"), std::nullopt);
        EXPECT_TRUE(resumed.resume());
        EXPECT_EQ(resumed.uid(), 5u);
        std::ifstream kept(elsewhere.file("kept"));
        // Writing did not go through the link into the other folder.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the player's");
        struct stat info {};
        ASSERT_EQ(::lstat(odd.c_str(), &info), 0);
        // The odd thing is still there and still not a regular file, so the save did not replace
        // it.
        EXPECT_FALSE(S_ISREG(info.st_mode));
        ::unlink(odd.c_str());
    }
}

// Anything odd at the session's name (a file holding no session too) is told once, naming it,
// and the player starts logged out with the thing left as it was. A log-in then saves in its
// place, except over a folder: that save fails, and the session stays as it was.
TEST_F(SNSessionTest, AnOddSessionFileIsToldAndLeftAsItIs) {
    const std::string path = dir.file("session");
    // The unreadable case holds a valid line, so only the lack of read permission makes it fail.
    const std::string valid = "SNUserId=5&SNSessionKey=sk\n";
    struct Case {
        std::string kind;
        std::string told;
        std::function<bool(const std::string&)> make;
    };
    std::vector<Case> cases;
    // Each odd file's message is "cannot be read: it is <kind> (" followed by a reason.
    for (const OddFile& odd : oddFiles()) {
        cases.push_back(
            {odd.kind, std::string("cannot be read: it is ") + odd.kind + " (", odd.make});
    }
    cases.push_back({"an unreadable file", "cannot be read: it is a file (Permission denied)",
                     [&](const std::string& at) {
                         std::ofstream(at) << valid;
                         return ::chmod(at.c_str(), 0) == 0;
                     }});
    cases.push_back({"an empty file", "is empty",
                     [](const std::string& at) { return std::ofstream(at).good(); }});
    // Files that read but hold no session.
    const auto holding = [](std::string bytes) {
        return [bytes](const std::string& at) {
            std::ofstream(at, std::ios::binary) << bytes;
            return true;
        };
    };
    std::string noise(300, '\0');
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    for (char& c : noise)
        c = char(random() & 0xff);
    cases.push_back({"300 random bytes", "holds no session", holding(noise)});
    cases.push_back({"no user id", "holds no session", holding("SNSessionKey=sk\n")});
    cases.push_back({"a user id that is no number", "holds no session",
                     holding("SNUserId=five&SNSessionKey=sk\n")});
    // A uid of 0 counts as no session.
    cases.push_back(
        {"a user id of 0", "holds no session", holding("SNUserId=0&SNSessionKey=sk\n")});
    std::vector<std::string> lines;
    platform::setLogSink([&](const std::string& line) { lines.push_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        lines.clear();
        ASSERT_TRUE(c.make(path));
        // A record of the path's state, compared afterwards to show nothing at the path changed.
        const std::string before = footprint(path);
        {
            const FileModesHold modes;
            ASSERT_TRUE(modes.holds());
            SNSession session("key", std::string("secret"), std::nullopt);
            EXPECT_FALSE(session.hasSavedSession());
            EXPECT_FALSE(session.resume());
            // resume is called twice, yet the message must still appear only once.
            EXPECT_FALSE(session.resume());
            EXPECT_FALSE(session.isConnected());
        }
        const std::string line = "the saved session " + path + " " + c.told;
        // Exactly one line must carry both the message naming the path and the logged-out notice.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) {
                                    return l.find(line) != std::string::npos &&
                                           l.find("logged out, the file is left as it is") !=
                                               std::string::npos;
                                }),
                  1)
            << (lines.empty() ? "nothing told" : lines.back());
        EXPECT_EQ(footprint(path), before);

        SNSession login("key", std::string("secret"), std::nullopt);
        // A folder is the only case where the new save fails.
        const bool replaces = c.kind != "a folder";
        EXPECT_EQ(login.begin(7, std::string("sk7"), std::nullopt, std::nullopt), replaces);
        EXPECT_EQ(login.isConnected(), replaces);
        SNSession later("key", std::string("secret"), std::nullopt);
        EXPECT_EQ(later.resume(), replaces);
        if (!replaces) {
            // The failed save left the folder exactly as it was.
            EXPECT_EQ(footprint(path), before);
        }
        std::error_code ec;
        // Clears the path and the "-target" name beside it so the next case starts with neither.
        std::filesystem::remove_all(path, ec);
        std::filesystem::remove_all(path + "-target", ec);
    }
    platform::setLogSink({});
}
