#pragma once
// The screen event of the --open option, checked before the game starts.

#include <optional>
#include <string>

// Why "name[:number]" cannot open a screen (an unknown event, a value where none is taken, a
// number missing or outside the event's range); nothing when it can. The command line reads
// --open with it.
std::optional<std::string> openEventProblem(const std::string& open);
