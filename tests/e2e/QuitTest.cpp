// A quit (SIGTERM, SIGINT, the window's close) ends the run at every moment, whatever the main
// thread waits for or reads: the run ends with status 0 and nothing it saves is left half
// written. Each run is first seen in its wait (its log line), then quit.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FailingService.h"
#include "GameRun.h"
#include "SavedPictures.h"
#include "TempDir.h"
#include "platform/Jpeg.h"

namespace {

namespace fs = std::filesystem;

enum class Quit { Term, Int, Close };

struct Wait {
    const char* what;
    std::string script;  // frame lines; the wait's own
    const char* inWait;  // the log line the run gives once in the wait
    bool galleryIndex = false;  // the documents folder holds a gallery index at its bound
    bool upload = false;        // the gallery opens on a saved picture of a logged-in player
};

// A gallery index of pictures that are gone, as large as an index may be: the start reads it,
// then drops every entry and writes it anew.
std::string galleryIndexAtItsBound() {
    const std::size_t bound = 64u << 20;
    const std::string tail =
        "\t</Title>\n\t<Title index=\"1\">\n\t\t<Titletext>Captured Car</Titletext>\n\t</Title>\n"
        "</Menu>";
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Menu>\n\t<Title index=\"0\">\n"
        "\t\t<Titletext>Artwork</Titletext>\n";
    for (int i = 0;; ++i) {
        const std::string entry = "\t\t<Subtitlelevel1 index=\"" + std::to_string(i) +
                                  "\">\n\t\t<Subtitlelevel1text>100101_" +
                                  std::to_string(100000 + i % 900000) + "_" + std::to_string(i) +
                                  "</Subtitlelevel1text>\n\t\t</Subtitlelevel1>\n";
        if (text.size() + entry.size() + tail.size() > bound)
            break;
        text += entry;
    }
    return text + tail;
}

// No temporary file of a save is left in the folder.
std::vector<std::string> halfWritten(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos)
            left.push_back(name);
    }
    return left;
}

}  // namespace

TEST(Quit, EndsEveryWaitAndLongReadOfTheMainThread) {
    const Wait holdLine{"a hold line", "5 hold NEVER\n", "holding until"};
    // The start's last line before it reads the documents folder's files (a leftover is laid).
    const Wait galleryIndex{"a gallery index at its bound", "", "left by an interrupted save",
                            true};
    // The upload icon tapped: the game's call waits for a service that never answers.
    const Wait upload{"a social call to a silent service",
                      "40 down 60 22\n41 up 60 22\n"      // Artwork
                      "60 down 70 90\n61 up 70 90\n"      // the picture
                      "90 down 300 300\n91 up 300 300\n"  // menu away
                      "130 down 240 15\n131 up 240 15\n", // the upload icon
                      "gallery upload: album list", false, true};
    FailingService silent(FailingService::Silent);
    ASSERT_GT(silent.port, 0);
    struct Row {
        const Wait& wait;
        Quit quit;
    };
    // The window's close comes from the script, so only to a wait the script reaches.
    const Row rows[] = {
        {holdLine, Quit::Term},     {holdLine, Quit::Int},     {holdLine, Quit::Close},
        {galleryIndex, Quit::Term}, {galleryIndex, Quit::Int},
        {upload, Quit::Term},       {upload, Quit::Int},
    };
    const std::string index = galleryIndexAtItsBound();
    for (const Row& row : rows) {
        const char* quitName = row.quit == Quit::Term  ? "SIGTERM"
                               : row.quit == Quit::Int ? "SIGINT"
                                                       : "window close";
        SCOPED_TRACE(std::string(row.wait.what) + ", " + quitName);
        TempDir dir;
        fs::create_directories(dir.file("docs"));
        if (row.wait.galleryIndex) {
            dir.write("docs/artworkMenu.xml", index);
            dir.write("docs/RMS.txt.tmp-Ab12Cd", "<plist>half a store");
        }
        if (row.wait.upload) {
            const auto jpeg = platform::encodeJpeg(platform::Image(256, 128), 85);
            dir.write("docs/251224_101010.jpg", std::string(jpeg.begin(), jpeg.end()));
            dir.write("docs/artworkMenu.xml", artworkIndexNaming("251224_101010"));
            dir.write("docs/social-session", "SNUserId=5&SNSessionKey=SK&SNSessionSecret=SS\n");
            fs::permissions(dir.file("docs/social-session"),
                            fs::perms::owner_read | fs::perms::owner_write);
        }
        std::string script = row.wait.script;
        const std::string never = dir.file("never");
        if (const auto at = script.find("NEVER"); at != std::string::npos)
            script.replace(at, 5, never);
        if (row.quit == Quit::Close)
            script = "5 close\n" + script;
        dir.write("script.txt", script);
        const std::string log = dir.file("run.log");
        std::vector<std::string> args = {"--headless", "--fast", "--frames", "200", "--bundle",
                                         QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"),
                                         "--script", dir.file("script.txt")};
        if (row.wait.upload) {
            args.push_back("--open");
            args.push_back("gallery");
        }
        const pid_t pid = startGame(
            args, log, {"QORJ5_SOCIAL_SERVER=http://127.0.0.1:" + std::to_string(silent.port)});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForLine(pid, log, row.wait.inWait));
        if (row.quit != Quit::Close)
            kill(pid, row.quit == Quit::Term ? SIGTERM : SIGINT);
        const GameRun run = waitForEnd(pid, log);
        EXPECT_FALSE(run.hung);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(fs::exists(never));
        // Nothing is written on the way out: the index is as it was, or written whole.
        if (row.wait.galleryIndex) {
            EXPECT_TRUE(readAll(dir.file("docs/artworkMenu.xml")) == index) << run.output;
        }
        EXPECT_EQ(halfWritten(dir.file("docs")), std::vector<std::string>{});
    }
}

// The script's web line waits for a web dialog, which only a window has (CTest runs this under
// Xvfb): none opens here, and a quit ends the wait.
TEST(QuitInAWindow, EndsTheWebLinesWaitForADialog) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        GTEST_SKIP() << "no display for the game's window (CTest runs this under Xvfb)";
    }
    for (const Quit quit : {Quit::Term, Quit::Int, Quit::Close}) {
        SCOPED_TRACE(quit == Quit::Term ? "SIGTERM" : quit == Quit::Int ? "SIGINT" : "close");
        TempDir dir;
        fs::create_directories(dir.file("docs"));
        // Held until the test has seen the run there; then the web line follows at once.
        const std::string go = dir.file("go");
        dir.write("script.txt", quit == Quit::Close ? "5 close\n5 web close\n"
                                                    : "5 hold " + go + "\n5 web close\n");
        const std::string log = dir.file("run.log");
        const pid_t pid = startGame({"--scale", "1", "--frames", "200", "--bundle",
                                     QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"),
                                     "--script", dir.file("script.txt")},
                                    log);
        ASSERT_GT(pid, 0);
        if (quit != Quit::Close) {
            ASSERT_TRUE(waitForLine(pid, log, "holding until"));
            dir.write("go", "");
            ASSERT_TRUE(waitForLine(pid, log, "held until"));
            kill(pid, quit == Quit::Term ? SIGTERM : SIGINT);
        }
        const GameRun run = waitForEnd(pid, log);
        EXPECT_FALSE(run.hung);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.logged("web close ended by a quit")) << run.output;
        EXPECT_EQ(halfWritten(dir.file("docs")), std::vector<std::string>{});
    }
}
