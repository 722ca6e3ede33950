/*
 * Holds the process-wide settings of the social-network client in one lazily filled State behind a
 * non-recursive mutex. The server URL, API key and secret are taken from the environment or the
 * built-in defaults on first use, and the setters load first so that a later read cannot replace a
 * set value with the environment's. The language and session path start empty and are only set
 * explicitly; the clock can be replaced for tests.
 */
#include "net/SNSettings.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/Files.h"

namespace {

struct State {
    std::mutex mutex;
    bool loaded = false;
    std::string server, key, secret, sessionPath, language;
    std::function<double()> now;
};

State& state() {
    static State s;
    return s;
}

std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An environment variable that is set but empty counts as unset and yields the fallback.
    return value && *value ? value : fallback;
}

void load(State& s) {
    // Runs at most once. Each caller holds state().mutex, so two first uses cannot both load.
    if (!s.loaded) {
        s.loaded = true;
        s.server = envOr("QORJ5_SOCIAL_SERVER", SNSettings::kDefaultServer);
        s.key = envOr("QORJ5_SOCIAL_API_KEY", SNSettings::kDefaultApiKey);
        s.secret = envOr("QORJ5_SOCIAL_API_SECRET", SNSettings::kDefaultApiSecret);
    }
}

}  // namespace

std::string SNSettings::serverBaseUrl() {
    std::lock_guard<std::mutex> lock(state().mutex);
    load(state());
    return state().server;
}

void SNSettings::setServerBaseUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(state().mutex);
    load(state());
    state().server = url;
}

std::string SNSettings::apiKey() {
    std::lock_guard<std::mutex> lock(state().mutex);
    load(state());
    return state().key;
}

std::string SNSettings::apiSecret() {
    std::lock_guard<std::mutex> lock(state().mutex);
    load(state());
    return state().secret;
}

void SNSettings::setApiCredentials(const std::string& key, const std::string& secret) {
    std::lock_guard<std::mutex> lock(state().mutex);
    load(state());
    state().key = key;
    state().secret = secret;
}

std::string SNSettings::language() {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Not loaded from the environment; it stays empty until setLanguage.
    return state().language;
}

void SNSettings::setLanguage(const std::string& code) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().language = code;
}

std::string SNSettings::sessionFilePath() {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().sessionPath.empty()) {
        return state().sessionPath;
    }
    // An empty result means no folder was found; SNSession then neither saves nor unlinks.
    return platform::documentsPath(kSessionFileName).value_or("");
}

void SNSettings::setSessionFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sessionPath = path;
}

double SNSettings::now() {
    // The function is copied under the lock and called after it is released, so a test clock may
    // call other SNSettings members without deadlocking on the non-recursive mutex.
    std::function<double()> fake;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        fake = state().now;
    }
    if (fake) {
        return fake();
    }
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void SNSettings::setNowForTesting(std::function<double()> now) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().now = std::move(now);
}
