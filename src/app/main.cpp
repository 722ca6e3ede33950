#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/iphone_QORAppDelegate.h"
#include "engine2d/M2DDrawRecorder.h"
#include "net/HighScoreSettings.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"

namespace {

// The bundle folder beside the program.
std::string defaultBundleDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return "bundle";
    }
    return (exe.parent_path() / "bundle").string();
}

// Why the screen event of --open cannot open a screen (the canvas's screen events, "color"
// with its game mode 2 or 3, "tjm" and "cone" with a level number); nothing when it can.
std::optional<std::string> openEventProblem(const std::string& open) {
    const auto colon = open.find(':');
    const std::string name = open.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : open.substr(colon + 1);
    const bool number = !value.empty() && value.size() < 6 &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    static const char* const kScreens[] = {"mainMenu", "videosplash", "customize", "artworkdrive",
                                           "freedrive", "makingof",    "gallery",   "media",
                                           "option",    "about"};
    if (std::find(std::begin(kScreens), std::end(kScreens), name) != std::end(kScreens)) {
        if (colon != std::string::npos) {
            return "--open: " + name + " takes no value, got '" + open + "'";
        }
        return std::nullopt;
    }
    if (name == "color") {
        if (value != "2" && value != "3") {
            return "--open: color needs its game mode, color:2 (time attack) or color:3 "
                   "(survival), got '" + open + "'";
        }
        return std::nullopt;
    }
    if (name == "tjm" || name == "cone") {
        if (!number) {
            return "--open: " + name + " needs a level number (" + name + ":0), got '" + open + "'";
        }
        return std::nullopt;
    }
    return "--open: unknown screen event '" + name +
           "' (mainMenu, videosplash, customize, artworkdrive, freedrive, makingof, gallery, "
           "media, option, about, cone:LEVEL, color:MODE, tjm:LEVEL)";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = platform::parseCommandLine(args, error);
    if (!options) {
        std::fprintf(stderr, "qorj5: %s\n%s", error.c_str(), platform::usage().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(platform::usage().c_str(), stdout);
        return 0;
    }
    if (!options->open.empty()) {
        if (auto problem = openEventProblem(options->open)) {
            std::fprintf(stderr, "qorj5: %s\n", problem->c_str());
            return 2;
        }
    }
    if (options->bundle.empty()) {
        options->bundle = defaultBundleDir();
    }
    if (!options->scoreServer.empty()) {
        HighScoreSettings::setServerBaseUrl(options->scoreServer);
    }
    platform::Application app(*options);
    if (options->recordLayout) {
        M2DDrawRecorder::setEnabled(true);
        app.setCaptureHook([](long frame, const std::string& path) {
            std::ofstream out(path + ".layout");
            if (M2DDrawRecorder::frame() == frame) {
                M2DDrawRecorder::write(M2DDrawRecorder::records(), out);
            }
        });
    }
    iphone_QORAppDelegate delegate;
    return app.run(delegate);
}
