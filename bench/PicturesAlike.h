#pragma once
// The check of benchmarks that time two ways of drawing one picture: when the pictures differ,
// the times compare different work, and the run stops with an error.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

// QORJ5_BENCH_SPOIL_RAW set: the raw side clears to another colour and leaves out the sky, so
// the check fails (to see that a failed check fails the run).
inline bool spoilRawPictures() {
    return std::getenv("QORJ5_BENCH_SPOIL_RAW") != nullptr;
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
