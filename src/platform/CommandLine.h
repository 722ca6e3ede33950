#pragma once
// The program's command line.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/OutputFile.h"

namespace platform {

struct Capture {
    long frame = 0;
    std::string path;
};

struct Options {
    bool headless = false;
    int scale = 0;       // 0: fit the screen (1 when headless)
    long frames = -1;    // stop after this many game frames; -1: run until closed
    bool fast = false;   // virtual clock
    std::string script;  // timed input file
    std::vector<Capture> captures;
    std::string bundle;     // empty: default
    std::string documents;  // empty: default
    std::string scoreServer;  // high-score server base address; empty: the setting's default
    std::string open;       // a screen event that replaces the start sequence (empty: none)
    std::string audioLevels;  // headless: the mixed output's level, every 50 ms, to this file
    bool recordLayout = false;  // each capture also writes what the 2D layer drew (FILE.layout)
};

// A file the run writes because the command line names it.
struct Output {
    std::string what;  // "capture", "layout record", "audio levels file"
    std::string path;
    OutputUse use = OutputUse::Whole;
};

// Every output of a run with these options: each capture, its layout record with
// --record-layout, and the audio levels file when headless.
std::vector<Output> outputs(const Options& options);
// Where a capture's layout record goes.
std::string layoutRecordPath(const std::string& capturePath);

// Why a --open value names no screen event; nothing when it names one.
using OpenEventCheck = std::function<std::optional<std::string>(const std::string& event)>;

// Reads argv[1..argc) into `options`, each option read and checked as it is declared (see
// OptionParser): no empty value, none but --capture given twice, numbers in their ranges,
// --score-server a whole http address, --open an event `openEvent` takes (any without it).
// Nothing when the run goes on; else the status it ends with, before anything is made: 0 after
// the usage on `out` (--help, -h), 2 after why and the usage on `errors`.
std::optional<int> parseCommandLine(int argc, const char* const* argv, Options& options,
                                    std::ostream& out, std::ostream& errors,
                                    const OpenEventCheck& openEvent = {});

}  // namespace platform
