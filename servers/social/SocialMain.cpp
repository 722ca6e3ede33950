// qorj5-social-service: the social network's REST interface and web pages over SQLite.
//   qorj5-social-service [--data DIR] [--port N] [--bind ADDRESS]
//                        [--add-user NAME:PASSWORD:FIRST:LAST] [--friends UID,UID]
//                        [--picture UID:FILE] [--user-quota-mb N] [--min-free-mb N]
// --user-quota-mb: what one user may store (default 256); --min-free-mb: free space the data
// folder keeps, below which user writes are refused (default 64). The API key and secret come from QORJ5_SOCIAL_API_KEY and QORJ5_SOCIAL_API_SECRET (the game's
// defaults otherwise). Port 0 picks a free port; the bound address is printed as
// "listening on ADDRESS:PORT".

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
#include "net/SNSettings.h"
#include "platform/Files.h"
#include "social/SocialService.h"
#include "social/SocialStore.h"

namespace {

servercommon::BoundedServer* g_server = nullptr;

void onSignal(int) {
    if (g_server) {
        g_server->stop();
    }
}

int usage() {
    std::cerr << "usage: qorj5-social-service [--data DIR] [--port N] [--bind ADDRESS] "
                 "[--add-user NAME:PASSWORD:FIRST:LAST] [--friends UID,UID] [--picture UID:FILE] "
                 "[--user-quota-mb N] [--min-free-mb N]\n";
    return 2;
}

// A count of megabytes as bytes: decimal digits only, at most 2^40 MB.
bool parseMegabytes(const std::string& text, std::uint64_t& bytes) {
    if (text.empty() || text.size() > 13 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long long mb = std::strtoull(text.c_str(), nullptr, 10);
    if (mb > (1ull << 40)) {
        return false;
    }
    bytes = std::uint64_t(mb) * 1024 * 1024;
    return true;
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
    std::string data = "social-data";
    std::string bind = "127.0.0.1";
    int port = 8643;
    std::vector<socialservice::SocialStore::NewUser> newUsers;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> newFriends;
    std::vector<std::pair<std::uint64_t, std::string>> newPictures;  // user and file
    socialservice::ServiceConfig config;
    // Every option is checked before anything is written, and all is written at once.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++i];
        if (arg == "--data") {
            data = value;
        } else if (arg == "--port") {
            port = std::atoi(value.c_str());
        } else if (arg == "--bind") {
            bind = value;
        } else if (arg == "--add-user") {
            const std::vector<std::string> parts = split(value, ':');
            if (parts.size() != 4) {
                return usage();
            }
            for (std::size_t name : {std::size_t(0), std::size_t(2), std::size_t(3)}) {
                if (parts[name].size() > socialservice::kMaxUserNameBytes) {
                    std::cerr << "qorj5-social-service: names are at most "
                              << socialservice::kMaxUserNameBytes << " bytes: " << parts[name] << "\n";
                    return 1;
                }
            }
            for (const auto& user : newUsers) {
                if (user.name == parts[0]) {
                    std::cerr << "qorj5-social-service: user " << parts[0] << " is added twice\n";
                    return 1;
                }
            }
            if (parts[0].empty()) return usage();
            newUsers.push_back({parts[0], parts[1], parts[2], parts[3]});
        } else if (arg == "--friends") {
            const std::vector<std::string> parts = split(value, ',');
            const auto a = parts.size() == 2 ? socialservice::parseUid(parts[0]) : std::nullopt;
            const auto b = parts.size() == 2 ? socialservice::parseUid(parts[1]) : std::nullopt;
            if (!a || !b) return usage();
            newFriends.emplace_back(*a, *b);
        } else if (arg == "--picture") {
            const std::size_t colon = value.find(':');
            const auto uid = socialservice::parseUid(value.substr(0, colon));
            if (colon == std::string::npos || !uid) return usage();
            newPictures.emplace_back(*uid, value.substr(colon + 1));
        } else if (arg == "--user-quota-mb") {
            std::uint64_t bytes = 0;
            if (!parseMegabytes(value, bytes)) return usage();
            config.userQuotaBytes = std::int64_t(bytes);
        } else if (arg == "--min-free-mb") {
            if (!parseMegabytes(value, config.minFreeBytes)) return usage();
        } else {
            return usage();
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
    int bound = port;
    if (port == 0) {
        bound = server.bind_to_any_port(bind.c_str());
    } else if (!server.bind_to_port(bind.c_str(), port)) {
        bound = -1;
    }
    if (bound <= 0) {
        std::cerr << "qorj5-social-service: cannot listen on " << bind << ":" << port
                  << (server.bindError().empty() ? "" : ": " + server.bindError()) << "\n";
        return 1;
    }
    // A start that fails takes back the folder and database it created.
    const std::string file = data + "/social.sqlite";
    struct stat st {};
    const bool hadFolder = ::stat(data.c_str(), &st) == 0;
    const bool hadFile = ::stat(file.c_str(), &st) == 0;
    const auto fail = [&](std::unique_ptr<socialservice::SocialStore>& store, const std::string& why) {
        store.reset();
        if (!hadFile) {
            for (const char* end : {"", "-wal", "-shm", "-journal"})
                ::unlink((file + end).c_str());
        }
        if (!hadFolder)
            ::rmdir(data.c_str());
        std::cerr << "qorj5-social-service: " << why << "\n";
        return 1;
    };
    ::mkdir(data.c_str(), 0750);
    std::string error;
    auto store = socialservice::SocialStore::open(file, error);
    if (!store) {
        return fail(store, error);
    }
    const auto uids = store->addAtStart(newUsers, newFriends, pictures, error);
    if (!uids) {
        return fail(store, error);
    }
    for (std::size_t i = 0; i < newUsers.size(); ++i) {
        std::cout << "user " << newUsers[i].name << " " << (*uids)[i] << std::endl;
    }
    config.apiKey = SNSettings::apiKey();
    config.apiSecret = SNSettings::apiSecret();
    config.dataDir = data;
    // Picture and photo addresses name the bound port (loopback when bound to every address).
    const std::string host = bind == "0.0.0.0" ? "127.0.0.1" : bind == "::" ? "::1" : bind;
    config.publicBase = "http://" + (host.find(':') == std::string::npos ? host : "[" + host + "]") +
                        ":" + std::to_string(bound);
    socialservice::SocialService service(*store, config);
    service.mount(server);
    g_server = &server;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::cout << "listening on " << bind << ":" << bound << std::endl;
    server.listen_after_bind();
    return 0;
}
