// The cone challenge from the main menu: the Play list, the cone sub-menu, level 1, the
// objective popup closed by a tap, the engine start, the course driven with the pedals and tilt
// (the drive a test of the scene wrote), the finish in the bay and the result page with its
// medal. The record is stored, and with the score server on loopback the time is uploaded.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "PixelBox.h"
#include "TempDir.h"
#include "platform/Image.h"

#ifdef QORJ5_SCORE_SERVER_PROGRAM
#include "score/ScoreStore.h"
#include "score/ServerProcess.h"
#endif

namespace {

namespace fs = std::filesystem;

// To the first cone level, the objective popup's tap and the engine start; play begins in
// frame 481, the frame the drive's lines count from.
const std::string kToLevelOne =
    "30 down 240 160\n31 up 240 160\n80 down 240 160\n81 up 240 160\n"  // tap to start
    "110 down 240 160\n111 up 240 160\n125 down 240 160\n126 up 240 160\n"  // both films
    "150 down 320 160\n151 up 320 160\n"                                  // sound on
    "215 down 60 22\n216 up 60 22\n"                                      // Play
    "240 down 80 300\n241 move 80 270\n242 move 80 240\n243 move 80 210\n244 up 80 200\n"
    "270 down 70 266\n271 up 70 266\n"  // Cone Challenge
    "320 down 60 22\n321 up 60 22\n"    // the levels
    "350 down 70 90\n351 up 70 90\n"    // level 1
    "430 down 240 160\n431 up 240 160\n"  // close the objective popup
    "460 down 240 160\n461 up 240 160\n";  // start the engine
const int kPlayFrame = 481;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The drive, moved to the game's frames.
std::string driveScript() {
    std::istringstream in(readAll(std::string(QORJ5_TEST_DATA) + "/e2e/cone-level1-drive.txt"));
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t space = line.find(' ');
        out += std::to_string(std::stoi(line.substr(0, space)) + kPlayFrame) +
               line.substr(space) + "\n";
    }
    return out;
}

std::array<int, 3> mean(const platform::Image& img, int x0, int y0, int x1, int y1) {
    long sum[3] = {0, 0, 0}, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum[c] += img.at(x, y)[c];
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

int darkPixels(const platform::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += img.at(x, y)[0] < 80 && img.at(x, y)[1] < 80;
    return n;
}

struct ConeRun {
    GameRun run;
    std::string shots;
};

ConeRun driveLevelOne(TempDir& dir, const std::vector<std::string>& wrapper) {
    dir.write("cone.txt", kToLevelOne + driveScript());
    ConeRun r;
    r.shots = std::string(QORJ5_GAME_BUNDLE) + "/../cone-shots";
    fs::create_directories(r.shots);
    std::vector<std::string> args = {"--headless", "--fast",   "--frames",
                                     "1250",       "--bundle", QORJ5_GAME_BUNDLE,
                                     "--documents", dir.file("docs"), "--script",
                                     dir.file("cone.txt")};
    for (const auto& [frame, name] : std::vector<std::pair<int, std::string>>{
             {420, "objective"}, {600, "driving"}, {1150, "result"}}) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + r.shots + "/" + name + ".png");
    }
    r.run = runGameWith(wrapper, args);
    return r;
}

// The stored records of level 1: five numbers, medal x 100000 + seconds, -1 when empty.
std::vector<double> levelOneRecords(const std::string& store) {
    std::vector<double> out;
    const std::size_t at = store.find("<key>RMS_CR</key>");
    if (at == std::string::npos)
        return out;
    std::regex number("<real>([-0-9.e+]+)</real>");
    auto it = std::sregex_iterator(store.begin() + long(at), store.end(), number);
    for (; it != std::sregex_iterator() && out.size() < 5; ++it)
        out.push_back(std::stod((*it)[1].str()));
    return out;
}

void seedStore(TempDir& dir, int userId) {
    fs::create_directories(dir.file("docs"));
    dir.write("docs/device-id", "0123456789abcdef0123456789abcdef\n");
    dir.write("docs/RMS.txt",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>RMS_AUS</key><integer>1</integer>\n<key>RMS_SUI</key><integer>" +
                  std::to_string(userId) +
                  "</integer>\n<key>RMS_PN</key><string>Tester</string>\n</dict>\n</plist>\n");
}

// Checks the run, the stored record and the captures; the uploaded finish time (hundredths).
long checkRun(const ConeRun& r, const std::string& docs) {
    const GameRun& run = r.run;
    EXPECT_EQ(run.status, 0) << run.output;
    const std::size_t result = run.output.find(": state 5");
    EXPECT_NE(result, std::string::npos) << "the course was not finished\n" << run.output;
    EXPECT_LT(run.output.find(": state 1"), result);
    std::smatch m;
    const std::regex post("social post \\(([A-Za-z ]+), level 1, ([0-9:]+)\\)");
    const bool medalled = std::regex_search(run.output, m, post);
    EXPECT_TRUE(medalled) << run.output;

    const std::vector<double> records = levelOneRecords(readAll(docs + "/RMS.txt"));
    EXPECT_EQ(records.size(), 5u) << readAll(docs + "/RMS.txt");
    long hundredths = -1;
    if (!records.empty()) {
        const int medal = int(records[0] / 100000);
        const double seconds = records[0] - medal * 100000.0;
        EXPECT_GE(medal, 1) << records[0];
        EXPECT_GT(seconds, 10.0);
        EXPECT_LT(seconds, 100.0);
        for (std::size_t i = 1; i < records.size(); ++i)
            EXPECT_EQ(records[i], -1.0);
        hundredths = long(std::floor(seconds * 100 + 0.5));  // the upload rounds
        if (medalled) {
            char text[40];
            // Shown as uploaded: to the nearest hundredth.
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(hundredths / 6000),
                          int(hundredths / 100 % 60), int(hundredths % 100));
            EXPECT_EQ(m[2].str(), text) << "the post and the record show one time";
        }
    }

    auto shot = [&](const std::string& n) {
        auto image = platform::readPng(r.shots + "/" + n + ".png");
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << n;
        return image ? *image : platform::Image(480, 320);
    };
    // The objective popup: dark texts on the light strip across the middle, black above.
    const auto objective = shot("objective");
    EXPECT_LT(mean(objective, 0, 0, 480, 60)[0], 30);
    EXPECT_GT(mean(objective, 0, 140, 480, 150)[0], 150);
    EXPECT_GT(darkPixels(objective, 40, 90, 440, 230), 300) << "the texts";
    // The three half-size medals whole, each clear of the limit texts, the last text whole.
    const std::function<bool(int, int, int)> metals[3] = {goldPixel, silverPixel, bronzePixel};
    int previousRight = 0;
    for (int k = 0; k < 3; ++k) {
        const PixelBox m = pixelBox(objective, 0, 80, 480, 240, metals[k]);
        EXPECT_GT(m.count, 100) << "medal " << k << ": " << m;
        EXPECT_GT(m.x0, previousRight) << "medal " << k << ": " << m;
        EXPECT_EQ(darkPixels(objective, m.x0, m.y0, m.x1 + 1, m.y1 + 1), 0)
            << "a limit text runs into medal " << k << ": " << m;
        previousRight = m.x1;
    }
    EXPECT_EQ(darkPixels(objective, 470, 80, 480, 240), 0) << "a text at the right edge";
    // Driving: the speed bar at the top, the grey course round the car.
    EXPECT_LT(mean(shot("driving"), 200, 2, 300, 26)[0], 90);
    // The result page: the title and the rows right of the menu, the total row clear of the
    // brand bar, and the medal when the bundle has the medal pictures.
    const auto page = shot("result");
    EXPECT_GT(darkPixels(page, 160, 15, 240, 40), 30) << "the title";
    // The time row: light under its black label, dark under its white time.
    EXPECT_GT(mean(page, 210, 56, 250, 72)[0], 150) << "the time row's label part";
    EXPECT_LT(mean(page, 352, 56, 384, 72)[0], 90) << "the time row's value part";
    EXPECT_GT(mean(page, 160, 275, 240, 300)[0], 150) << "nothing low under the brand bar";
    if (fs::exists(std::string(QORJ5_GAME_BUNDLE) + "/tutorial.png")) {
        EXPECT_GT(mean(page, 400, 150, 470, 230)[0] - mean(page, 400, 150, 470, 230)[2], 40)
            << "a gold medal beside the rows";
        // The medal whole and on screen, right of the red penalty lines.
        const PixelBox gold = pixelBox(page, 380, 100, 480, 280, goldPixel);
        const PixelBox red = pixelBox(page, 150, 120, 480, 240, penaltyRedPixel);
        EXPECT_GT(gold.width(), 30) << gold;
        EXPECT_LT(gold.x1, 476) << "the medal at the screen's edge: " << gold;
        EXPECT_GT(red.count, 100) << red;
        EXPECT_LT(red.x1 + 4, gold.x0) << "penalty texts " << red << " against the medal " << gold;
    }
    return hundredths;
}

TEST(ConeChallenge, LevelOneDrivenToTheBayShowsTheMedalAndStoresTheRecord) {
    TempDir dir;
    ConeRun r = driveLevelOne(dir, {});
    checkRun(r, dir.file("docs"));
}

// In play, the menu tab opens the in-game menu; "Retry" asks its question, "No" brings the menu
// back, "Exit" asks the exit question. Each question shows its own text beside the bar, in
// English and in German (the stored language).
TEST(ConeChallenge, RetryAndExitQuestionsShowTheirTexts) {
    const std::string questions =
        "500 down 20 20\n501 up 20 20\n"    // the menu tab
        "530 down 80 66\n531 up 80 66\n"    // Retry
        "600 down 80 66\n601 up 80 66\n"    // No
        "650 down 80 110\n651 up 80 110\n"  // Exit
        "720 down 80 66\n721 up 80 66\n";   // No
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../cone-shots";
    fs::create_directories(shots);
    for (const std::string lang : {"en", "de"}) {
        SCOPED_TRACE(lang);
        TempDir dir;
        fs::create_directories(dir.file("docs"));
        dir.write("docs/RMS.txt",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "<key>RMS_LANG</key><string>" +
                      lang + "</string>\n</dict>\n</plist>\n");
        dir.write("cone.txt", kToLevelOne + questions);
        std::vector<std::string> args = {"--headless", "--fast", "--frames", "760",
                                         "--bundle", QORJ5_GAME_BUNDLE, "--documents",
                                         dir.file("docs"), "--script", dir.file("cone.txt")};
        for (const auto& [frame, name] :
             std::vector<std::pair<int, std::string>>{{590, "retry"}, {710, "exit"}}) {
            args.push_back("--capture");
            args.push_back(std::to_string(frame) + ":" + shots + "/question-" + name + "-" + lang +
                           ".png");
        }
        const GameRun run = runGame(args);
        ASSERT_EQ(run.status, 0) << run.output;
        std::size_t at = run.output.find(": state 1\n");
        for (const char* state : {": state 9", ": state 12", ": state 9", ": state 12", ": state 9"}) {
            at = at == std::string::npos ? at : run.output.find(state, at + 1);
            EXPECT_NE(at, std::string::npos) << state << "\n" << run.output;
        }
        auto shot = [&](const std::string& n) {
            auto image = platform::readPng(shots + "/question-" + n + "-" + lang + ".png");
            EXPECT_TRUE(image && image->width == 480 && image->height == 320) << n;
            return image ? *image : platform::Image(480, 320);
        };
        const auto retry = shot("retry"), exit = shot("exit");
        // The question: dark text on the white veil right of the bar.
        for (const auto* img : {&retry, &exit}) {
            EXPECT_GT(mean(*img, 250, 20, 470, 60)[0], 200) << "the veil";
            EXPECT_GT(darkPixels(*img, 200, 60, 475, 260), 150) << "the question's text";
        }
        // Two different texts.
        int differ = 0;
        for (int y = 60; y < 260; ++y)
            for (int x = 200; x < 475; ++x)
                differ += std::abs(int(retry.at(x, y)[0]) - int(exit.at(x, y)[0])) > 100;
        EXPECT_GT(differ, 100) << "the retry and the exit question show one text";
    }
}

#ifdef QORJ5_SCORE_SERVER_PROGRAM

// With an account on our score server (loopback) and automatic upload on, the finish time
// reaches the server.
TEST(ConeChallenge, TheFinishTimeReachesTheScoreServer) {
    TempDir dir;
    const std::string db = dir.file("scores.sqlite");
    int userId = -1;
    {
        std::string error;
        auto store = scoreserver::ScoreStore::open(db, error);
        ASSERT_TRUE(store) << error;
        auto account = store->registerUser("Tester", "0123456789abcdef0123456789abcdef");
        ASSERT_TRUE(account);
        userId = account->userId;
    }
    seedStore(dir, userId);
    scoreserver::ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.start(QORJ5_SCORE_SERVER_PROGRAM, db, error)) << error;
    ConeRun r = driveLevelOne(dir, {"env", "QORJ5_SCORE_SERVER=" + server.baseUrl()});
    server.stop();
    const long hundredths = checkRun(r, dir.file("docs"));

    auto store = scoreserver::ScoreStore::open(db, error);
    ASSERT_TRUE(store) << error;
    scoreserver::RankRow own;
    std::vector<scoreserver::RankRow> rows;
    ASSERT_TRUE(store->ranks("cone", 0, 1, 5, userId, own, rows));
    EXPECT_EQ(own.rankIndex, 1) << r.run.output;
    EXPECT_EQ(own.result, hundredths) << r.run.output;
    EXPECT_EQ(store->scoreCount(userId), 1) << "uploaded once";
}

#endif

}  // namespace
