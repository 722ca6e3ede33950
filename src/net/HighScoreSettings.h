#pragma once
// Settings of the high-score service: the server's base address (scheme, host and port) and the
// body scramble key. Read from the environment on first use (QORJ5_SCORE_SERVER,
// QORJ5_SCORE_KEY); the command line may override the address. Thread-safe.

#include <string>

class HighScoreSettings {
  public:
    static constexpr const char* kDefaultServer = "http://127.0.0.1:8642";
    static constexpr const char* kProductionPath = "/gameslist/leaderboard";
    static constexpr const char* kDevelopmentPath = "/trelkgamehighscore/leaderboard";

    static std::string serverBaseUrl();
    static void setServerBaseUrl(const std::string& url);
    static std::string scrambleKey();
    static void setScrambleKey(const std::string& key);
    // Base address + the production or development path.
    static std::string productionUrl();
    static std::string developmentUrl();
};
