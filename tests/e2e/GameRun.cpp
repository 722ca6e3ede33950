#include "GameRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace {

std::string quote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

GameRun runGame(const std::vector<std::string>& args) {
    return runGameWith({}, args);
}

GameRun runGameWith(const std::vector<std::string>& wrapper, const std::vector<std::string>& args) {
    std::string command;
    for (const auto& w : wrapper) {
        command += quote(w) + " ";
    }
    command += quote(QORJ5_GAME);
    for (const auto& a : args) {
        command += " " + quote(a);
    }
    command += " 2>&1";
    GameRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), n);
    }
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
