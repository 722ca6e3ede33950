#pragma once
// The program's command line.

#include <optional>
#include <string>
#include <vector>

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

// Parses argv[1..]; on error, nothing and a message in `error`.
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error);
std::string usage();

}  // namespace platform
