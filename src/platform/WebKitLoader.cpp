// Loads the WebKitGTK web dialogs module beside the program on the first web dialog.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Log.h"
#include "platform/WebDialog.h"

namespace platform {

namespace {

#ifdef QORJ5_WEBKIT_MODULE
std::string programDir() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}
#endif

}  // namespace

std::shared_ptr<WebPlatform> makeWebKitPlatform() {
    const char* choice = std::getenv("QORJ5_WEB_DIALOGS");
    if (choice && std::string(choice) == "headless") {
        return nullptr;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        return nullptr;
    }
#ifdef QORJ5_WEBKIT_MODULE
    // The module beside the program, else the one in the build folder (programs run from
    // elsewhere in the build); never one found on a search path.
    std::string module = programDir() + "/" QORJ5_WEBKIT_MODULE;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && ::access(module.c_str(), F_OK) != 0) {
        module = QORJ5_WEBKIT_MODULE_DIR "/" QORJ5_WEBKIT_MODULE;
        handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) {
        const char* why = ::dlerror();
        log("Web dialogs: " + module + " cannot be loaded: " + (why ? why : "unknown error"));
        return nullptr;
    }
    // Kept loaded for the rest of the run: the platform's code lives in it.
    using Make = WebPlatform* (*)();
    auto make = reinterpret_cast<Make>(::dlsym(handle, "qorj5_makeWebKitPlatform"));
    if (!make) {
        log("Web dialogs: " + module + " is not the web dialogs module");
        return nullptr;
    }
    return std::shared_ptr<WebPlatform>(make());
#else
    return nullptr;
#endif
}

}  // namespace platform
