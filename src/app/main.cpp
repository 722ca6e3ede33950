#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "app/OpenEvent.h"
#include "app/iphone_QORAppDelegate.h"
#include "engine2d/M2DDrawRecorder.h"
#include "kit/GCEAGLPanel.h"
#include "net/HighScoreSettings.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"
#include "platform/HttpClient.h"
#include "platform/QuitSignals.h"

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

}  // namespace

int main(int argc, char** argv) {
    // Before anything else starts: SIGTERM and SIGINT end the run as the window's close does.
    platform::QuitSignals quit;
    platform::Options options;
    if (const std::optional<int> end = platform::parseCommandLine(argc, argv, options, std::cout,
                                                                  std::cerr, openEventProblem)) {
        return *end;
    }
    if (options.bundle.empty()) {
        options.bundle = defaultBundleDir();
    }
    if (!options.scoreServer.empty()) {
        HighScoreSettings::setServerBaseUrl(options.scoreServer);
    }
    if (options.fast) {
        // On the virtual clock a run must not depend on how busy the machine is: a GL panel
        // waits for its surface as long as the main thread needs; the bound only ends a hang
        // (never below the least time limit the run gives its network waits).
        GCEAGLPanel::setSurfaceWaitSeconds(
            std::max(120.0, double(platform::httpLeastTimeoutMs()) / 1000.0));
    }
    platform::Application app(options);
    if (options.recordLayout) {
        M2DDrawRecorder::setEnabled(true);
        app.setLayoutRecorder([](long frame) {
            std::ostringstream out;
            if (M2DDrawRecorder::frame() == frame) {
                M2DDrawRecorder::write(M2DDrawRecorder::records(), out);
            }
            return out.str();
        });
    }
    iphone_QORAppDelegate delegate;
    quit.setAction([&app] { app.terminate(); });
    const int status = app.run(delegate);
    quit.setAction({});
    return status;
}
