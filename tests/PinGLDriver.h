#pragma once
// Keeps the GL driver's libraries loaded for the rest of the test process. Shutting a display
// down may unload them; what they never freed would then be reported as leaks from an unknown
// module, which no suppression (cmake/lsan.supp) can name.

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace testing_gl {

inline void pinDriverLibraries() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            for (const char* part : {"/dri/", "mesa", "gallium", "LLVM", "glapi", "libEGL"}) {
                if (path.find(part) != std::string::npos) {
                    static_cast<std::vector<std::string>*>(data)->push_back(path);
                    break;
                }
            }
            return 0;
        },
        &paths);
    for (const std::string& path : paths) {
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

}  // namespace testing_gl
