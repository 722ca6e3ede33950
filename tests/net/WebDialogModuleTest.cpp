// The web dialogs module in a program that loads it (this one is linked as the game is). WebKit's
// libraries, loaded with the module, call the standard library's shared_ptr code through their
// own exports: neither the program nor the module may export a copy that would run in place of
// theirs (ours carries the sanitizers' checks, whose type checks fail on WebKit's objects, built
// without RTTI). The module still takes the platform symbols it needs from the program.
// WebKit's libraries are not loaded under ThreadSanitizer (their threads are not ours to check).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/Log.h"

#if defined(QORJ5_WEBKIT_MODULE_PATH) && !defined(__SANITIZE_THREAD__)

namespace {

// The file an address belongs to (empty: none).
std::string objectOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) {
        return {};
    }
    return info.dli_fname;
}

TEST(WebDialogModule, NeitherTheProgramNorTheModuleStandsInForWebKitsSharedPtrCode) {
    void* module = dlopen(QORJ5_WEBKIT_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    void* entry = dlsym(module, "qorj5_makeWebKitPlatform");
    ASSERT_NE(entry, nullptr);
    const std::string moduleFile = objectOf(entry);
    const std::string program = objectOf(reinterpret_cast<const void*>(&platform::log));
    ASSERT_FALSE(program.empty());
    ASSERT_NE(moduleFile, program);

    // The control block's code as a library loaded with the module finds it: the program and
    // the libraries it links first, then the module and its own.
    for (const char* name : {"_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE24_M_release_last_use_coldEv",
                             "_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE19_M_release_last_useEv",
                             "_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE10_M_releaseEv",
                             "_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE15_M_add_ref_copyEv",
                             "_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE15_M_weak_releaseEv"}) {
        SCOPED_TRACE(name);
        for (void* found : {dlsym(RTLD_DEFAULT, name), dlsym(module, name)}) {
            if (found) {
                EXPECT_NE(objectOf(found), program);
                EXPECT_NE(objectOf(found), moduleFile);
            }
        }
    }
    // Kept loaded: a library loaded with it may not unload cleanly.
}

}  // namespace

#endif
