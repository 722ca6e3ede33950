// The game's start-up: the order of its steps, the record store it leaves, and suspend and
// resume reaching the canvas while the frame loop runs on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameRun.h"
#include "TempDir.h"

namespace {

const std::string kBundle = std::string(QORJ5_TEST_DATA) + "/game/bundle";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Positions of the lines in the output, in the order given; false when one is missing or out of
// order.
::testing::AssertionResult inOrder(const GameRun& run, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        std::size_t found = run.output.find(line, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "missing or out of order: " << line << "\n"
                                                 << run.output;
        }
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(GameStart, StartUpOrderAndNothingWrittenToAnEmptyStore) {
    TempDir dir;
    setenv("LANGUAGE", "fr_FR", 1);
    GameRun run = runGame({"--headless", "--fast", "--frames", "10", "--bundle", kBundle,
                           "--documents", dir.file("docs")});
    unsetenv("LANGUAGE");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(
        run, {"canvas: record store RMS.txt read, 0 keys",
              "canvas: settings read: sound 100, music 100, sensitivity 5", "canvas: media player",
              "canvas: music list: 2 tracks", "canvas: language en", "canvas: loading screen ready",
              "canvas: first screen presplash"}));
    std::ifstream store(dir.file("docs/RMS.txt"));
    EXPECT_FALSE(store.good()) << "start-up wrote the record store";
}

// A stored language and volume are read back, and the store is left byte for byte as it was.
TEST(GameStart, StoredSettingsAreReadAndTheStoreIsLeftAsItWas) {
    TempDir dir;
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>RMS_LANG</key>\n\t<string>de</string>\n"
        "\t<key>RMS_SV</key>\n\t<integer>40</integer>\n"
        "</dict>\n</plist>\n";
    std::filesystem::create_directories(dir.file("docs"));
    dir.write("docs/RMS.txt", plist);
    GameRun run = runGame({"--headless", "--fast", "--frames", "10", "--bundle", kBundle,
                           "--documents", dir.file("docs")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(
        inOrder(run, {"canvas: record store RMS.txt read, 2 keys",
                      "canvas: settings read: sound 40, music 100", "canvas: language de"}));
    EXPECT_EQ(readAll(dir.file("docs/RMS.txt")), plist);
}

// Suspend and resign-active pause the game through the canvas, resume and become-active resume
// it; the frame loop runs on meanwhile (every frame is run and the late capture is taken).
TEST(GameStart, ScriptedSuspendAndResumePauseAndResumeTheGame) {
    TempDir dir;
    dir.write("life.txt", "5 suspend\n9 resume\n15 resign\n18 activate\n");
    GameRun run = runGame({"--headless", "--fast", "--frames", "30", "--bundle", kBundle,
                           "--documents", dir.file("docs"), "--script", dir.file("life.txt"),
                           "--capture", "25:" + dir.file("after.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(
        run, {"canvas: first screen presplash", "canvas: pauseApp", "canvas: resumeApp", "canvas: pauseApp",
              "canvas: resumeApp", "captured " + dir.file("after.png")}));
}

}  // namespace
