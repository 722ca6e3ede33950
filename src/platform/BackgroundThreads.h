#pragma once
// Threads that no owner joins (transfers, reapers, sound replays). Each is joined once it has
// ended: at the next start, or when the program exits. At exit the threads still running are
// asked to stop (those given a way to) and waited for, so that no such thread is still running
// its body or ending while the program's statics are torn down.

#include <cstddef>
#include <functional>
#include <thread>

namespace platform {

// Runs body on a thread of its own. stopAtExit, when given, makes the body return soon; it is
// called at exit if the body is still running, and the thread is then waited for. A thread
// without one that still runs at exit is left running. Throws std::system_error when no
// thread can be made. Once the program has begun to exit, body runs on a thread nobody waits
// for.
void startBackgroundThread(std::function<void()> body, std::function<void()> stopAtExit = {});

// Threads started above that have not been joined yet (running or ended).
std::size_t backgroundThreadCount();

// Tests: whether the thread (started above, not joined yet) has left its body, and how many
// threads have been joined so far. Neither joins anything.
bool backgroundThreadEndedForTesting(std::thread::id id);
std::size_t backgroundThreadJoinsForTesting();

}  // namespace platform
