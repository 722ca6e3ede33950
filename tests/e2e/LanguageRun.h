#pragma once
// One headless run of the game in a language: the documents folder holds the stored language
// (and what a test adds), a script drives it, each capture lands in the shots folder as
// NAME-LANG.png (and goes through the layout check, as every capture of runGame does).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GameRun.h"
#include "TempDir.h"
#include "platform/Image.h"

using Captures = std::vector<std::pair<int, std::string>>;

// A text the player is told, in each language.
struct ToldIn {
    const char* lang;
    const char* told;
};
// The social network cannot be reached.
inline constexpr ToldIn kSocialUnreachable[] = {
    {"en", "Could not reach the social network."},
    {"de", "Das soziale Netzwerk ist nicht erreichbar."}};

struct LanguageRun {
    TempDir dir;
    std::string shots = std::string(QORJ5_GAME_BUNDLE) + "/../fit-shots";
    std::vector<std::string> extraArgs;  // e.g. the score server's address
    std::string records;                 // more record-store entries, e.g. a profile name

    GameRun run(const std::string& lang, const std::string& open, int frames,
                const std::string& script, const Captures& captures) {
        std::filesystem::create_directories(dir.file("docs"));
        std::filesystem::create_directories(shots);
        dir.write("docs/RMS.txt",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "<key>RMS_LANG</key><string>" +
                      lang + "</string>\n" + records + "</dict>\n</plist>\n");
        dir.write("script.txt", script);
        std::vector<std::string> args = {"--headless", "--fast", "--frames", std::to_string(frames),
                                         "--bundle", QORJ5_GAME_BUNDLE, "--documents",
                                         dir.file("docs"), "--open", open, "--script",
                                         dir.file("script.txt")};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        for (const auto& [frame, name] : captures) {
            args.push_back("--capture");
            args.push_back(std::to_string(frame) + ":" + path(name, lang));
        }
        return runGame(args);
    }

    std::string path(const std::string& name, const std::string& lang) const {
        return shots + "/" + name + "-" + lang + ".png";
    }

    platform::Image shot(const std::string& name, const std::string& lang) const {
        auto image = platform::readPng(path(name, lang));
        EXPECT_TRUE(image && image->width == 480 && image->height == 320) << name;
        return image ? *image : platform::Image(480, 320);
    }
};

const char* const kLanguages[] = {"en", "de"};

// Pixels of a box whose colour passes a test.
template <typename Test>
int count(const platform::Image& image, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += test(image.at(x, y)) ? 1 : 0;
    return n;
}

