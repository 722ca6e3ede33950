#pragma once
// The program's command line.

#include <optional>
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
    bool help = false;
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

// Parses argv[1..]; on error, nothing and a message in `error`.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error);
std::string usage();

}  // namespace platform
