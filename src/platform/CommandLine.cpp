#include "platform/CommandLine.h"

#include <algorithm>

#include "platform/HttpClient.h"
#include "platform/OptionParser.h"

namespace platform {
namespace {

constexpr long kMostFrames = 1000000000;
// Larger scales are taken as the largest.
constexpr int kMostScale = 16;

}  // namespace

std::optional<int> parseCommandLine(int argc, const char* const* argv, Options& options,
                                    std::ostream& out, std::ostream& errors,
                                    const OpenEventCheck& openEvent) {
    using Reason = std::optional<std::string>;
    OptionParser parser("qorj5");
    parser.flag("--headless", options.headless)
        .number("--scale", "N", 1, int(kMostFrames), options.scale)
        .number("--frames", "N", 0L, kMostFrames, options.frames)
        .flag("--fast", options.fast)
        .path("--script", "FILE", options.script)
        .value(
            "--capture", "FRAME:FILE.png",
            [&options](const std::string& text) -> Reason {
                const std::size_t colon = text.find(':');
                const auto frame = colon == std::string::npos
                                       ? std::nullopt
                                       : OptionParser::wholeNumber(text.substr(0, colon), 1,
                                                                   std::uint64_t(kMostFrames));
                if (!frame || colon + 1 == text.size()) {
                    return "expected FRAME:FILE.png (frames count from 1 to " +
                           std::to_string(kMostFrames) + "), got '" + text + "'";
                }
                options.captures.push_back({long(*frame), text.substr(colon + 1)});
                return std::nullopt;
            },
            OptionParser::Times::Repeated)
        .path("--bundle", "DIR", options.bundle)
        .path("--documents", "DIR", options.documents)
        .value("--score-server", "URL",
               [&options](const std::string& text) -> Reason {
                   if (const Reason problem = httpUrlProblem(text)) {
                       return "expected an http(s) address, got '" + text + "': " + *problem;
                   }
                   options.scoreServer = text;
                   return std::nullopt;
               })
        .value("--open", "EVENT[:N]",
               [&options, &openEvent](const std::string& text) -> Reason {
                   if (Reason problem = openEvent ? openEvent(text) : std::nullopt) {
                       return problem;
                   }
                   options.open = text;
                   return std::nullopt;
               })
        .path("--audio-levels", "FILE", options.audioLevels)
        .flag("--record-layout", options.recordLayout);
    const std::optional<int> end = parser.parse(argc, argv, out, errors);
    options.scale = std::min(options.scale, kMostScale);
    return end;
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
