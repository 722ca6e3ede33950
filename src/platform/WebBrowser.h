#pragma once
// Web pages in the system browser. The address goes to `xdg-open` as its one argument, started
// with posix_spawnp (no shell). Headless runs record the address instead of opening it, with
// the console line "web page: recorded <address>", so a run can be checked without a browser.

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Only absolute http and https addresses without spaces or control characters are opened.
bool isOpenableWebAddress(const std::string& address);

// Any thread. Opens the address (or records it when headless). False, with a console line,
// for an address that isOpenableWebAddress refuses or when the browser cannot be started.
bool openWebPage(const std::string& address);

// Any thread: the main thread opens the address, then ends the application in order
// (Application::terminate: the delegate stops the game thread and saves, run() returns 0).
// The caller's frame goes on; nothing exits under it. Without a running application (tests)
// the address is opened at once and nothing ends.
void openWebPageAndQuit(const std::string& address);

// Starts `xdg-open` (found on PATH) with the address as its only argument; the process id, or
// -1 with a console line. The caller reaps it. openWebPage uses it in windowed runs.
int startWebBrowser(const std::string& address);

// Tests: replaces what opens a page (an empty function restores xdg-open / recording).
using WebPageOpener = std::function<bool(const std::string& address)>;
void setWebPageOpener(WebPageOpener opener);

// The addresses recorded by this process (headless runs and refused opens excluded), in order.
std::vector<std::string> recordedWebPages();

}  // namespace platform
