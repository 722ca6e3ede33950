#include "platform/CommandLine.h"

#include <charconv>

namespace platform {
namespace {

bool toLong(const std::string& text, long& out) {
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

std::string usage() {
    return "usage: qorj5 [--headless] [--scale N] [--frames N] [--fast] [--script FILE]\n"
           "             [--capture FRAME:FILE.png]... [--bundle DIR] [--documents DIR]\n"
           "             [--score-server URL] [--open EVENT] [--audio-levels FILE]\n"
           "             [--record-layout]\n";
}

std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--record-layout") {
            options.recordLayout = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--scale" || arg == "--frames") {
            long number = 0;
            if (!value(text)) {
                return std::nullopt;
            }
            if (!toLong(text, number) || number < (arg == "--scale" ? 1 : 0) || number > 1000000000) {
                error = arg + ": bad number '" + text + "'";
                return std::nullopt;
            }
            if (arg == "--scale") {
                options.scale = static_cast<int>(std::min(number, 16L));
            } else {
                options.frames = number;
            }
        } else if (arg == "--script") {
            if (!value(options.script)) {
                return std::nullopt;
            }
        } else if (arg == "--bundle") {
            if (!value(options.bundle)) {
                return std::nullopt;
            }
        } else if (arg == "--open") {
            if (!value(options.open)) {
                return std::nullopt;
            }
        } else if (arg == "--audio-levels") {
            if (!value(options.audioLevels)) {
                return std::nullopt;
            }
        } else if (arg == "--documents") {
            if (!value(options.documents)) {
                return std::nullopt;
            }
        } else if (arg == "--score-server") {
            if (!value(options.scoreServer)) {
                return std::nullopt;
            }
            if (options.scoreServer.rfind("http://", 0) != 0 &&
                options.scoreServer.rfind("https://", 0) != 0) {
                error = "--score-server: expected an http(s) address, got '" +
                        options.scoreServer + "'";
                return std::nullopt;
            }
        } else if (arg == "--capture") {
            if (!value(text)) {
                return std::nullopt;
            }
            auto colon = text.find(':');
            Capture capture;
            if (colon == std::string::npos || !toLong(text.substr(0, colon), capture.frame) ||
                capture.frame < 1 || colon + 1 >= text.size()) {
                error = "--capture: expected FRAME:FILE.png (frames count from 1), got '" + text + "'";
                return std::nullopt;
            }
            capture.path = text.substr(colon + 1);
            options.captures.push_back(capture);
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

std::vector<Output> outputs(const Options& options) {
    std::vector<Output> all;
    for (const auto& capture : options.captures) {
        all.push_back({"capture", capture.path, OutputUse::Whole});
        if (options.recordLayout) {
            all.push_back({"layout record", layoutRecordPath(capture.path), OutputUse::Whole});
        }
    }
    if (options.headless && !options.audioLevels.empty()) {
        all.push_back({"audio levels file", options.audioLevels, OutputUse::Appended});
    }
    return all;
}

std::string layoutRecordPath(const std::string& capturePath) { return capturePath + ".layout"; }

}  // namespace platform
