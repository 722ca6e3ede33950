// qorj5-social-service: the social network's REST interface and web pages over SQLite.
//   qorj5-social-service [--data DIR] [--port N] [--bind ADDRESS]
//                        [--add-user NAME:PASSWORD:FIRST:LAST] [--friends UID,UID]
//                        [--picture UID:FILE] [--user-quota-mb N] [--min-free-mb N]
// --user-quota-mb: what one user may store (default 256); --min-free-mb: free space the data
// folder keeps, below which user writes are refused (default 64); each 0 to 2^40. The API key and
// secret come from QORJ5_SOCIAL_API_KEY and QORJ5_SOCIAL_API_SECRET (the game's defaults
// otherwise). Port 0 picks a free port; the address and port bound are printed as "listening on
// ADDRESS:PORT" (an IPv6 address in brackets). An option unknown, given twice (--add-user,
// --friends and --picture may repeat) or out of its form or range ends the start with the usage
// line and status 2, before anything is made; a user added twice or made their own friend ends
// it with status 1.

#include <httplib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/BoundedServer.h"
#include "common/Secure.h"
#include "common/StartHold.h"
#include "platform/OptionParser.h"
#include "net/SNSettings.h"
#include "platform/Files.h"
#include "platform/QuitSignals.h"
#include "social/SocialService.h"
#include "social/SocialStore.h"

namespace {

// The most megabytes --user-quota-mb and --min-free-mb take: their bytes fit 64 bits with room.
constexpr std::uint64_t kMaxMegabytes = 1ull << 40;

// A user id as the store keeps them: 1 to 2^63 - 1.
std::optional<std::uint64_t> uid(const std::string& text) {
    return platform::OptionParser::wholeNumber(text, 1, std::uint64_t(INT64_MAX));
}

// The parts of `text` between the separators.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else starts: SIGTERM and SIGINT stop the service from a thread, never from
    // a handler; one that comes during the start stops it as it begins to listen.
    platform::QuitSignals quit;
    // A reply sent from a file goes by sendfile, which cannot be told not to raise SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    servercommon::holdAt("start");
    std::string data = "social-data";
    std::string bind = "127.0.0.1";
    int port = 8643;
    std::vector<socialservice::SocialStore::NewUser> newUsers;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> newFriends;
    std::vector<std::pair<std::uint64_t, std::string>> newPictures;  // user and file
    socialservice::ServiceConfig config;
    std::uint64_t quotaMb = std::uint64_t(config.userQuotaBytes) >> 20;
    std::uint64_t minFreeMb = config.minFreeBytes >> 20;
    // Every option is checked before anything is written, and all is written at once.
    platform::OptionParser options("qorj5-social-service");
    options.path("--data", "DIR", data)
        .number("--port", "N", 0, 65535, port)
        .text("--bind", "ADDRESS", bind)
        .repeated("--add-user", "NAME:PASSWORD:FIRST:LAST",
                  [&](const std::string& value) {
                      const std::vector<std::string> parts = split(value, ':');
                      if (parts.size() != 4 || parts[0].empty())
                          return false;
                      newUsers.push_back({parts[0], parts[1], parts[2], parts[3]});
                      return true;
                  })
        .repeated("--friends", "UID,UID",
                  [&](const std::string& value) {
                      const std::vector<std::string> parts = split(value, ',');
                      const auto a = parts.size() == 2 ? uid(parts[0]) : std::nullopt;
                      const auto b = parts.size() == 2 ? uid(parts[1]) : std::nullopt;
                      if (a && b)
                          newFriends.emplace_back(*a, *b);
                      return a && b;
                  })
        .repeated("--picture", "UID:FILE",
                  [&](const std::string& value) {
                      const std::size_t colon = value.find(':');
                      const auto user = uid(value.substr(0, colon));
                      if (colon == std::string::npos || !user || colon + 1 == value.size())
                          return false;
                      newPictures.emplace_back(*user, value.substr(colon + 1));
                      return true;
                  })
        .number("--user-quota-mb", "N", std::uint64_t(0), kMaxMegabytes, quotaMb)
        .number("--min-free-mb", "N", std::uint64_t(0), kMaxMegabytes, minFreeMb);
    if (const std::optional<int> end = options.parse(argc, argv, std::cout, std::cerr)) {
        return *end;
    }
    config.userQuotaBytes = std::int64_t(quotaMb << 20);
    config.minFreeBytes = minFreeMb << 20;
    // Well-formed options that cannot hold together.
    for (std::size_t i = 0; i < newUsers.size(); ++i) {
        const auto& user = newUsers[i];
        for (const std::string* name : {&user.name, &user.firstName, &user.lastName}) {
            if (name->size() > socialservice::kMaxUserNameBytes) {
                std::cerr << "qorj5-social-service: names are at most "
                          << socialservice::kMaxUserNameBytes << " bytes: " << *name << "\n";
                return 1;
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (newUsers[j].name == user.name) {
                std::cerr << "qorj5-social-service: user " << user.name << " is added twice\n";
                return 1;
            }
        }
    }
    for (const auto& [a, b] : newFriends) {
        if (a == b) {
            std::cerr << "qorj5-social-service: user " << a << " cannot be their own friend\n";
            return 1;
        }
    }
    // The pictures' bytes, read and checked before anything is written.
    std::vector<std::pair<std::uint64_t, std::string>> pictures;
    for (const auto& [uid, path] : newPictures) {
        // A regular file no larger than the service takes: the read never waits (a FIFO is
        // refused) and never holds more than a picture may be.
        const platform::ReadBound bound{config.maxPictureBytes, "a picture"};
        std::optional<std::string> read = platform::readTextFile(path, bound);
        std::string bytes = read ? std::move(*read) : std::string();
        if (!read || !socialservice::SocialService::isPicture(config, bytes)) {
            std::cerr << "qorj5-social-service: cannot set the picture " << uid << ":" << path << "\n";
            return 1;
        }
        pictures.emplace_back(uid, std::move(bytes));
    }
    servercommon::raiseOpenFileLimit();  // a file for each waiting connection
    if (const std::string error = servercommon::openFileLimitError(); !error.empty()) {
        std::cerr << "qorj5-social-service: " << error << " (ulimit -n)\n";
        return 1;
    }
    // The port first: a copy that cannot serve leaves the data as it was.
    servercommon::BoundedServer server;
    servercommon::holdAt("bind");
    const int bound = server.bindAt(bind, port);
    if (bound <= 0) {
        std::cerr << "qorj5-social-service: cannot listen on " << bind << ":" << port
                  << (server.bindError().empty() ? "" : ": " + server.bindError()) << "\n";
        return 1;
    }
    servercommon::holdAt("bound");
    // A start that fails takes back what it made, and only that.
    const std::string file = data + "/social.sqlite";
    servercommon::StartFiles made(data, file);
    socialservice::SocialStore::StartAdditions additions{newUsers, newFriends, pictures, {}};
    std::string error;
    std::unique_ptr<socialservice::SocialStore> store;
    if (made.create(error)) {
        servercommon::holdAt("files");
        store = socialservice::SocialStore::open(made.database(), additions, error);
    }
    if (!store) {
        made.takeBack();
        std::cerr << "qorj5-social-service: " << error << "\n";
        return 1;
    }
    servercommon::holdAt("store");
    const std::vector<std::uint64_t>& uids = additions.uids;
    for (std::size_t i = 0; i < newUsers.size(); ++i) {
        std::cout << "user " << newUsers[i].name << " " << uids[i] << std::endl;
    }
    config.apiKey = SNSettings::apiKey();
    config.apiSecret = SNSettings::apiSecret();
    config.dataDir = data;
    // Picture and photo addresses name the address and port bound (loopback when bound to every
    // address).
    const std::string& address = server.boundAddress();
    const std::string host = address == "0.0.0.0" ? "127.0.0.1" : address == "::" ? "::1" : address;
    config.publicBase = "http://" + servercommon::addressAndPort(host, bound);
    socialservice::SocialService service(*store, config);
    service.mount(server);
    quit.setAction([&server] { server.stop(); });  // also before the service listens
    std::cout << "listening on " << servercommon::addressAndPort(server.boundAddress(), bound)
              << std::endl;
    servercommon::holdAt("ready");
    server.listen_after_bind();
    quit.setAction({});
    return 0;
}
