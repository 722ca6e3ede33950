// Headless sound on the virtual clock: each game frame's sound is mixed at the frame's end, so
// two runs of the same script mix the same output, block for block.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "TempDir.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The peaks of a level file's 50 ms blocks.
std::vector<int> peaks(const std::string& levels) {
    std::vector<int> out;
    std::istringstream in(levels);
    for (double t; in >> t;) {
        int peak = 0;
        in >> peak;
        out.push_back(peak);
    }
    return out;
}

// Free driving: the engine started at frame 60 (its start sound, then the idle loop and the
// music), the accelerator pressed now and then.
std::string script() {
    std::ostringstream s;
    s << "60 down 240 160\n61 up 240 160\n";
    for (int f = 120; f < 300; f += 40) {
        s << f << " down 407 259 1\n" << f + 20 << " up 407 259 1\n";
    }
    return s.str();
}

std::string levelsOfOneRun(const TempDir& dir, const std::string& name) {
    GameRun run = runGame({"--headless", "--fast", "--bundle", QORJ5_GAME_BUNDLE, "--documents",
                           dir.file(name), "--open", "freedrive", "--script",
                           dir.file("script.txt"), "--frames", "320", "--audio-levels",
                           dir.file(name + ".txt")});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.logged("panel freedrive: state 1")) << run.output;  // the engine runs
    EXPECT_FALSE(run.logged("sound effect not in the bundle")) << run.output;
    return readAll(dir.file(name + ".txt"));
}

TEST(HeadlessSound, TheSameRunMixesTheSameLevels) {
    TempDir dir;
    dir.write("script.txt", script());
    const std::string first = levelsOfOneRun(dir, "first");
    const std::string second = levelsOfOneRun(dir, "second");
    // Sound was playing: most blocks loud, and their peaks vary (engine, pedal, music).
    const std::vector<int> p = peaks(first);
    ASSERT_GT(p.size(), 200u) << first;
    const auto loud = std::count_if(p.begin(), p.end(), [](int peak) { return peak > 1000; });
    EXPECT_GT(loud, std::ptrdiff_t(p.size() / 2)) << first;
    EXPECT_GT(std::set<int>(p.begin(), p.end()).size(), 50u) << first;
    EXPECT_EQ(first, second);
}

}  // namespace
