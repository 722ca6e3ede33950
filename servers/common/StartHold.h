#pragma once
// A hold at a named step of a server's start, for tests that send it a signal there. With
// QORJ5_HOLD_AT naming the step, the program writes "holding at STEP" to standard error and waits
// there until its standard input ends; any other step, or no such variable, passes at once.

namespace servercommon {

void holdAt(const char* step);

}  // namespace servercommon
