/*
 * Holds the calling thread at the step named by QORJ5_HOLD_AT, announcing it on standard error and
 * discarding standard input until it ends.
 */
#include "common/StartHold.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace servercommon {

void holdAt(const char* step) {
    const char* wanted = std::getenv("QORJ5_HOLD_AT");
    if (wanted == nullptr || std::strcmp(wanted, step) != 0) {
        return;
    }
    const std::string line = "holding at " + std::string(step) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    char bytes[64];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        // A read interrupted by a signal (EINTR) keeps holding; only end of input or another read
        // error lets the start go on.
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return;
        }
    }
}

}  // namespace servercommon
