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

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>
#include <string>

#include "common/BoundedServer.h"
#include "net/SNSettings.h"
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

}  // namespace

int main(int argc, char** argv) {
    std::string data = "social-data";
    std::string bind = "127.0.0.1";
    int port = 8643;
    std::vector<std::string> newUsers, newFriends, newPictures;
    socialservice::ServiceConfig config;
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
            newUsers.push_back(value);
        } else if (arg == "--friends") {
            newFriends.push_back(value);
        } else if (arg == "--picture") {
            newPictures.push_back(value);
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
    ::mkdir(data.c_str(), 0750);
    std::string error;
    auto store = socialservice::SocialStore::open(data + "/social.sqlite", error);
    if (!store) {
        std::cerr << "qorj5-social-service: " << error << "\n";
        return 1;
    }
    for (const std::string& spec : newUsers) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = spec.find(':', start);
            parts.push_back(spec.substr(start, colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        if (parts.size() != 4) {
            return usage();
        }
        for (std::size_t i : {std::size_t(0), std::size_t(2), std::size_t(3)}) {
            if (parts[i].size() > socialservice::kMaxUserNameBytes) {
                std::cerr << "qorj5-social-service: names are at most "
                          << socialservice::kMaxUserNameBytes << " bytes: " << parts[i] << "\n";
                return 1;
            }
        }
        const auto uid = store->addUser(parts[0], parts[1], parts[2], parts[3]);
        if (!uid) {
            std::cerr << "qorj5-social-service: cannot add user " << parts[0] << "\n";
            return 1;
        }
        std::cout << "user " << parts[0] << " " << *uid << std::endl;
    }
    for (const std::string& pair : newFriends) {
        const std::size_t comma = pair.find(',');
        if (comma == std::string::npos) return usage();
        store->addFriends(std::stoull(pair.substr(0, comma)), std::stoull(pair.substr(comma + 1)));
    }
    servercommon::raiseOpenFileLimit();  // a file for each waiting connection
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
    config.apiKey = SNSettings::apiKey();
    config.apiSecret = SNSettings::apiSecret();
    config.dataDir = data;
    // Picture and photo addresses name the bound port (loopback when bound to every address).
    const std::string host = bind == "0.0.0.0" ? "127.0.0.1" : bind == "::" ? "::1" : bind;
    config.publicBase = "http://" + (host.find(':') == std::string::npos ? host : "[" + host + "]") +
                        ":" + std::to_string(bound);
    socialservice::SocialService service(*store, config);
    for (const std::string& pair : newPictures) {
        const std::size_t colon = pair.find(':');
        if (colon == std::string::npos) return usage();
        std::ifstream file(pair.substr(colon + 1), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file || !service.setPicture(std::stoull(pair.substr(0, colon)), bytes)) {
            std::cerr << "qorj5-social-service: cannot set the picture " << pair << "\n";
            return 1;
        }
    }
    service.mount(server);
    g_server = &server;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::cout << "listening on " << bind << ":" << bound << std::endl;
    server.listen_after_bind();
    return 0;
}
