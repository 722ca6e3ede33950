#pragma once
// Settings of the social-network client: the REST and web hosts, the application's API key and
// secret, and where the session is kept. Read from the environment on first use
// (QORJ5_SOCIAL_SERVER, QORJ5_SOCIAL_API_KEY, QORJ5_SOCIAL_API_SECRET); thread-safe. The key and
// secret are never logged.

#include <functional>
#include <string>

class SNSettings {
  public:
    static constexpr const char* kDefaultServer = "http://127.0.0.1:8643";
    static constexpr const char* kDefaultApiKey = "7c1e94a0d25b3f86e0a47d9b21c5f3e8";
    static constexpr const char* kDefaultApiSecret = "a93d5e07c1b84f26d7e09a3c5b18f4d2";
    static constexpr const char* kSessionFileName = "social-session";

    // scheme://host[:port] of the REST host and of the web host (one service serves both).
    static std::string serverBaseUrl();
    static void setServerBaseUrl(const std::string& url);
    static std::string apiKey();
    static std::string apiSecret();
    static void setApiCredentials(const std::string& key, const std::string& secret);

    // The game's language ("en", "de"; empty: none): the web pages answer in it.
    static std::string language();
    static void setLanguage(const std::string& code);

    // The saved session's file (in the documents folder unless set).
    static std::string sessionFilePath();
    static void setSessionFilePath(const std::string& path);

    // Seconds since 1 January 1970 (replaceable for tests; empty restores the system's).
    static double now();
    static void setNowForTesting(std::function<double()> now);
};
