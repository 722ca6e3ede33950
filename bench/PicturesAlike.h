#pragma once
// The check of benchmarks that time two ways of drawing one picture: when the pictures differ,
// the times compare different work, and the run stops with an error.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// QORJ5_BENCH_SPOIL_RAW set: the raw or plain side of each such benchmark draws another picture
// (another clear colour, a part left out), so the check fails (to see that a failed check
// fails the run).
inline bool spoilRawPictures() {
    return std::getenv("QORJ5_BENCH_SPOIL_RAW") != nullptr;
}

// Pixels of two RGBA pictures of `count` pixels whose colours differ by more than 8 in a
// channel (alpha not compared).
inline int differingPixels(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    int differing = 0;
    for (std::size_t i = 0; i < count * 4; i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 8) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

// False (the run stopped with an error) when `differing` pixels differ, or the pictures could
// not be read (negative).
inline bool picturesAlike(benchmark::State& state, int differing, const char* what) {
    if (differing == 0) {
        return true;
    }
    const std::string message =
        differing < 0 ? std::string(what) + ": the pictures could not be read"
                      : std::string(what) + " differ in " + std::to_string(differing) + " pixels";
    state.SkipWithError(message.c_str());
    return false;
}
