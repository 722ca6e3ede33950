// A picture saved from the free drive's end screen, and the run ended on the frame after
// "Save Complete" shows: by kill -9 (the run is held on that frame, then killed) or by a quit.
// Either way the gallery copy (documents folder, named in the gallery index) and the photo
// album copy are both there, whole, and the next start keeps both.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameRun.h"
#include "SavedPictures.h"
#include "TempDir.h"
#include "platform/Jpeg.h"

namespace {

namespace fs = std::filesystem;

// Free drive: the engine start, the menu tab, "Finish"; on the end screen the menu tab again,
// "Save". The save runs a few frames after the pick; "Save Complete" (in English "Artwork
// saved!") shows on the frame of the save, then the gallery loads.
const std::string kScript =
    "40 down 240 160\n41 up 240 160\n"  // engine start
    "100 down 20 20\n101 up 20 20\n"    // menu tab
    "120 down 80 22\n121 up 80 22\n"    // Finish
    "160 down 20 20\n161 up 20 20\n"    // menu tab
    "180 down 80 22\n181 up 80 22\n";   // Save
const int kSaveCompleteFrame = 189;
const char* const kSaveComplete = "\tArtwork saved!\n";

// The environment variable for the runs of one test, put back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::vector<std::string> saveArgs(const TempDir& dir, const std::string& script, long frames) {
    return {"--headless",  "--fast",           "--frames", std::to_string(frames),
            "--bundle",    QORJ5_GAME_BUNDLE,  "--documents", dir.file("docs"),
            "--open",      "freedrive",        "--script", script};
}

std::optional<platform::Image> decode(const std::string& path) {
    const std::string jpeg = readAll(path);
    return platform::decodeJpeg(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(),
                                path);
}

// One picture in the gallery, named in its index, and its copy in the album: the same
// picture, upright in the album and turned a right angle in the gallery.
::testing::AssertionResult bothCopies(const std::string& docs, const std::string& album) {
    if (auto indexed = oneIndexedPicture(docs); !indexed)
        return indexed;
    const auto inAlbum = pictures(album);
    if (inAlbum.size() != 1)
        return ::testing::AssertionFailure() << inAlbum.size() << " pictures in " << album;
    const auto gallery = decode(docs + "/" + pictures(docs)[0]);
    const auto copy = decode(album + "/" + inAlbum[0]);
    if (!gallery || !copy)
        return ::testing::AssertionFailure() << "a copy does not decode";
    if (gallery->width != copy->height || gallery->height != copy->width)
        return ::testing::AssertionFailure()
               << "gallery " << gallery->width << "x" << gallery->height << ", album "
               << copy->width << "x" << copy->height;
    return ::testing::AssertionSuccess();
}

// The next start: the gallery opened on the same documents.
GameRun restart(const TempDir& dir) {
    return runGame({"--headless", "--fast", "--frames", "60", "--bundle", QORJ5_GAME_BUNDLE,
                    "--documents", dir.file("docs"), "--open", "gallery"});
}

// Runs the game with its output in a file, waits (bounded) until the output holds `line`,
// then kills it with SIGKILL. False, with the output, when the run ended or the wait ran out.
::testing::AssertionResult killWhenLogged(const std::vector<std::string>& args,
                                          const std::string& logPath, const std::string& line) {
    const pid_t pid = fork();
    if (pid < 0)
        return ::testing::AssertionFailure() << "fork failed";
    if (pid == 0) {
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0)
            _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(QORJ5_GAME)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QORJ5_GAME, argv.data());
        _exit(127);
    }
    // Generous: a loaded machine under ASan takes well under a minute for these frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (readAll(logPath).find(line) == std::string::npos) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return ::testing::AssertionFailure() << "the run ended before \"" << line << "\":\n"
                                                 << readAll(logPath);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return ::testing::AssertionFailure() << "no \"" << line << "\" in 10 minutes:\n"
                                                 << readAll(logPath);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return ::testing::AssertionFailure() << "the run was not the one killed";
    return ::testing::AssertionSuccess();
}

}  // namespace

// The run is held on the frame after "Save Complete": that frame's capture is written, then
// its layout file, a named pipe nobody reads, stops the run there until the kill.
TEST(PictureSaveEnd, KilledOnTheFrameAfterSaveCompleteKeepsBothCopies) {
    TempDir dir;
    TempDir pictures;
    ScopedEnv album("XDG_PICTURES_DIR", pictures.path());
    dir.write("script.txt", kScript);
    const std::string shown = dir.file("save-complete.png");
    const std::string after = dir.file("after.png");
    ASSERT_EQ(mkfifo((after + ".layout").c_str(), 0600), 0);
    auto args = saveArgs(dir, dir.file("script.txt"), kSaveCompleteFrame + 100);
    for (const std::string& a :
         {std::string("--record-layout"), std::string("--capture"),
          std::to_string(kSaveCompleteFrame) + ":" + shown, std::string("--capture"),
          std::to_string(kSaveCompleteFrame + 1) + ":" + after})
        args.push_back(a);

    ASSERT_TRUE(killWhenLogged(args, dir.file("run.log"), "captured " + after));
    const std::string log = readAll(dir.file("run.log"));
    EXPECT_TRUE(inOrder(GameRun{0, log}, {"race: picture ", ".jpg saved", "captured " + shown}))
        << log;
    EXPECT_NE(readAll(shown + ".layout").find(kSaveComplete), std::string::npos)
        << readAll(shown + ".layout");
    EXPECT_TRUE(bothCopies(dir.file("docs"), pictures.file("QOR J5")));

    const GameRun next = restart(dir);
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_FALSE(next.logged("did not finish")) << next.output;
    EXPECT_FALSE(next.logged("unreadable")) << next.output;
    EXPECT_TRUE(bothCopies(dir.file("docs"), pictures.file("QOR J5")));
}

// The quit on the frame after "Save Complete" ends the run the ordinary way.
TEST(PictureSaveEnd, QuitOnTheFrameAfterSaveCompleteKeepsBothCopies) {
    TempDir dir;
    ScopedEnv album("XDG_PICTURES_DIR", std::nullopt);  // the album in the documents folder
    dir.write("script.txt", kScript + std::to_string(kSaveCompleteFrame + 1) + " quit\n");
    auto args = saveArgs(dir, dir.file("script.txt"), kSaveCompleteFrame + 100);
    args.push_back("--capture");
    args.push_back(std::to_string(kSaveCompleteFrame) + ":" + dir.file("save-complete.png"));
    const GameRun run = runGame(args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"race: picture ", ".jpg saved", "captured "})) << run.output;
    EXPECT_NE(readAll(dir.file("save-complete.png.layout")).find(kSaveComplete),
              std::string::npos);
    EXPECT_TRUE(run.logged("game frames run: " + std::to_string(kSaveCompleteFrame + 1)))
        << run.output;
    EXPECT_TRUE(bothCopies(dir.file("docs"), dir.file("docs/Photo Album")));

    const GameRun next = restart(dir);
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_FALSE(next.logged("did not finish")) << next.output;
    EXPECT_TRUE(bothCopies(dir.file("docs"), dir.file("docs/Photo Album")));
}
