#pragma once
// Runs the game binary with arguments and collects its exit status and console output. Each
// screen captured with --capture is also checked by the layout check (a test failure a fault),
// and a German one (NAME-de.png) for English of the game's own texts.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct GameRun {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string output;  // standard output and standard error together
    bool hung = false;   // ended by the hang guard (status -1)

    bool logged(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// A run that has not ended within twice the hang guard is ended (hung).
GameRun runGame(const std::vector<std::string>& args);
// The checks runGame makes of each capture (the PNG paths given to --capture), for a run
// started otherwise.
void checkCaptures(const std::vector<std::string>& captures);
// The same, started through a wrapper command (e.g. one that drops privileges).
GameRun runGameWith(const std::vector<std::string>& wrapper, const std::vector<std::string>& args);
// A wrapper for runGameWith: run as root, the game loses the capabilities that let the
// superuser pass over file modes, so read-only files and folders are read-only to it too (and
// it still reads what root owns, wherever the checkout is). Nothing for other users.
std::vector<std::string> keepingFileModes();
// The texts a capture's layout record shows (CAPTURE.layout), each followed by a space.
std::string shownText(const std::string& capture);

// The game started in the background with its output in a file, and `environment`'s
// "NAME=VALUE" entries added to its own; its process id, or -1.
pid_t startGame(const std::vector<std::string>& args, const std::string& logPath,
                const std::vector<std::string>& environment = {});
// Waits until the started run has logged `line` while it is alive. The bound only ends a hung
// run (then killed): it is far above what a loaded machine takes.
::testing::AssertionResult waitForLine(pid_t pid, const std::string& logPath,
                                       const std::string& line);
// Waits until the started run ends (killed and hung past the same bound); its status and output.
GameRun waitForEnd(pid_t pid, const std::string& logPath);
