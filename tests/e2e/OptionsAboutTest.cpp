// The main menu's options and about pages in a headless run: the language page switches the
// whole front end to German (options menu, main menu, about page), the options are saved on
// leaving, and a link on the about page asks first; "yes" records the web page (headless runs
// open no browser) and ends the run in order with status 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "TempDir.h"
#include "platform/Image.h"

namespace {

const std::string kScript =
    "60 down 60 154\n61 up 60 154\n"      // Options
    "120 down 60 110\n121 up 60 110\n"    // Language
    "150 down 410 160\n151 up 410 160\n"  // DE
    "170 down 60 242\n171 up 60 242\n"    // Speichern
    "230 down 60 198\n231 up 60 198\n"    // Info (about)
    "280 down 300 272\n281 up 300 272\n"  // Zur Seite des Spiels
    "340 down 60 22\n341 up 60 22\n";     // Ja

::testing::AssertionResult inOrder(const GameRun& run, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        std::size_t found = run.output.find(line, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "missing or out of order: " << line;
        }
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// Pixels of a box that differ clearly between two captures.
int differing(const platform::Image& a, const platform::Image& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            n += std::abs(int(a.at(x, y)[0]) - int(b.at(x, y)[0])) > 60;
        }
    }
    return n;
}

int darkPixels(const platform::Image& image, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += image.at(x, y)[0] < 80;
    return n;
}

TEST(OptionsAndAbout, GermanFromTheOptionsThenTheAboutLinkAsksOpensAndEnds) {
    TempDir dir;
    dir.write("script.txt", kScript);
    const std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../options-shots";
    std::filesystem::create_directories(shots);
    const std::vector<std::pair<int, std::string>> captures = {
        {140, "options-en"}, {165, "options-de"}, {220, "main-menu-de"},
        {275, "about-de"},   {330, "question-de"}};
    std::vector<std::string> args = {"--headless", "--fast",      "--frames", "500",
                                     "--bundle",   QORJ5_GAME_BUNDLE, "--documents", dir.file("docs"),
                                     "--open",     "mainMenu",    "--script", dir.file("script.txt")};
    for (const auto& [frame, name] : captures) {
        args.push_back("--capture");
        args.push_back(std::to_string(frame) + ":" + shots + "/" + name + ".png");
    }
    GameRun run = runGame(args);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(inOrder(run, {"main menu: mainMenuFULL.xml choice 3, -1", "options: page 5",
                              "options: language de",
                              // The store is written before the page says it saved.
                              "FilePath = " + dir.file("docs/RMS.txt") + ": written",
                              "options: saved, back to the main menu",
                              "main menu: mainMenuFULL.xml choice 4, -1",
                              "about: link https://www.qorj5.example.com/j5, asking",
                              "about: yes, open https://www.qorj5.example.com/j5",
                              "web page: recorded https://www.qorj5.example.com/j5",
                              "web page: the program ends"}))
        << run.output;
    // The run ended on "yes", well before the frame limit.
    EXPECT_FALSE(run.logged("game frames run: 500")) << run.output;

    std::ifstream store(dir.file("docs/RMS.txt"));
    std::stringstream text;
    text << store.rdbuf();
    EXPECT_NE(text.str().find("<key>RMS_LANG</key>\n\t<string>de</string>"), std::string::npos)
        << text.str();

    auto shot = [&](const std::string& name) {
        auto image = platform::readPng(shots + "/" + name + ".png");
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << name;
        return image ? *image : platform::Image(480, 320);
    };
    // The language page's two buttons right of the bar, in both captures.
    for (const char* name : {"options-en", "options-de"}) {
        EXPECT_GT(darkPixels(shot(name), 225, 135, 315, 185), 2000) << name;
        EXPECT_GT(darkPixels(shot(name), 365, 135, 455, 185), 2000) << name;
    }
    // The bar's titles were redrawn in the other language; the buttons stayed.
    EXPECT_GT(differing(shot("options-en"), shot("options-de"), 20, 0, 145, 260), 200);
    EXPECT_LT(differing(shot("options-en"), shot("options-de"), 200, 120, 470, 200), 50);
    // The about page shows its texts right of the bar; the question page shows only the question.
    EXPECT_GT(darkPixels(shot("about-de"), 210, 60, 470, 290), 800);
    EXPECT_GT(darkPixels(shot("question-de"), 160, 140, 470, 185), 300);
    EXPECT_LT(darkPixels(shot("question-de"), 160, 0, 470, 130), 20);
}

}  // namespace
