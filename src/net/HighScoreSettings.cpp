/*
 * Keeps the score server's base address and the scramble key in process-wide state guarded by one
 * mutex. Every accessor, setters included, first loads both values from the environment once, so a
 * value set before any read is not later overwritten by the environment. The two URL helpers join
 * the base, stripped of trailing slashes, with a fixed path.
 */
#include "net/HighScoreSettings.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutex;
bool g_loaded = false;
std::string g_server;
std::string g_key;

void loadLocked() {
    if (g_loaded) {
        return;
    }
    g_loaded = true;
    const char* server = std::getenv("QORJ5_SCORE_SERVER");
    // An unset or empty variable falls back to the default, here and for the key below.
    g_server = server && *server ? server : HighScoreSettings::kDefaultServer;
    const char* key = std::getenv("QORJ5_SCORE_KEY");
    g_key = key && *key ? key : "GC_SCRAMBLE_KEY_VALUE1";
}

std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

}  // namespace

std::string HighScoreSettings::serverBaseUrl() {
    std::lock_guard<std::mutex> lock(g_mutex);
    loadLocked();
    return g_server;
}

void HighScoreSettings::setServerBaseUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(g_mutex);
    loadLocked();
    g_server = withoutTrailingSlash(url);
}

std::string HighScoreSettings::scrambleKey() {
    std::lock_guard<std::mutex> lock(g_mutex);
    loadLocked();
    return g_key;
}

void HighScoreSettings::setScrambleKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    loadLocked();
    g_key = key;
}

std::string HighScoreSettings::productionUrl() {
    return withoutTrailingSlash(serverBaseUrl()) + kProductionPath;
}

std::string HighScoreSettings::developmentUrl() {
    return withoutTrailingSlash(serverBaseUrl()) + kDevelopmentPath;
}
