// The saved social-network session file on arbitrary bytes: resume takes a session or refuses
// it, and a session it took is saved again and resumes the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ShmDir.h"
#include "net/SNSession.h"
#include "net/SNSettings.h"
#include "platform/Log.h"

namespace {

constexpr double kNow = 1700000000.0;

std::string g_path;

struct Logins : SNSessionDelegate {
    int count = 0;
    void sessionDidLogin(SNSession&, std::uint64_t) override { ++count; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogToStderr(false);
    g_path = fuzzshm::makeFolder() + "/social-session";
    SNSettings::setSessionFilePath(g_path);
    SNSettings::setNowForTesting([] { return kNow; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzshm::writeInput(g_path, data, size)) {
        return 0;
    }
    Logins logins;
    SNSession session("key", std::string("secret"), std::nullopt);
    session.addDelegate(&logins);
    if (!session.resume()) {
        if (logins.count != 0 || session.isConnected() || session.uid() != 0) {
            __builtin_trap();
        }
        return 0;
    }
    const auto expires = session.expirationDate();
    if (logins.count != 1 || session.uid() == 0 || (expires && double(*expires) <= kNow)) {
        __builtin_trap();
    }
    session.save();
    SNSession again("key", std::string("secret"), std::nullopt);
    if (!again.resume() || again.uid() != session.uid() ||
        again.sessionKey() != session.sessionKey() ||
        again.sessionSecret() != session.sessionSecret() || again.expirationDate() != expires) {
        __builtin_trap();
    }
    return 0;
}
