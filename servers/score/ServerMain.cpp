// qorj5-score-server: the high-score server over HTTP on one SQLite file.
//   qorj5-score-server [--db FILE] [--port N] [--bind ADDRESS] [--registrations-per-hour N]
// Port 0 picks a free port; the bound address is printed as "listening on ADDRESS:PORT".
// The scramble key comes from QORJ5_SCORE_KEY (the game's default otherwise). Registrations are
// limited per address and hour (20 unless given; 0: no limit).

#include <httplib.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "common/BoundedServer.h"
#include "common/Secure.h"
#include "net/HighScoreSettings.h"
#include "score/ScoreHttp.h"
#include "score/ScoreService.h"

namespace {

int usage() {
    std::cerr << "usage: qorj5-score-server [--db FILE] [--port N] [--bind ADDRESS] "
                 "[--registrations-per-hour N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db = "qorj5-scores.sqlite";
    std::string bind = "127.0.0.1";
    int port = 8642;
    scoreserver::ScoreService::Limits limits;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++i];
        if (arg == "--db") {
            db = value;
        } else if (arg == "--bind") {
            bind = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            const long p = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || p < 0 || p > 65535) {
                return usage();
            }
            port = static_cast<int>(p);
        } else if (arg == "--registrations-per-hour") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 0 || n > 1000000) {
                return usage();
            }
            limits.registrationsPerHour = static_cast<int>(n);
        } else {
            return usage();
        }
    }
    servercommon::raiseOpenFileLimit();  // a file for each waiting connection
    if (const std::string error = servercommon::openFileLimitError(); !error.empty()) {
        std::cerr << "qorj5-score-server: " << error << " (ulimit -n)\n";
        return 1;
    }
    // The port first: a copy that cannot serve leaves the database as it was.
    servercommon::BoundedServer server;
    server.set_keep_alive_max_count(100);
    server.set_tcp_nodelay(true);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);

    int bound = port;
    if (port == 0) {
        bound = server.bind_to_any_port(bind.c_str());
    } else if (!server.bind_to_port(bind.c_str(), port)) {
        bound = -1;
    }
    if (bound <= 0) {
        std::cerr << "qorj5-score-server: cannot listen on " << bind << ":" << port
                  << (server.bindError().empty() ? "" : ": " + server.bindError()) << "\n";
        return 1;
    }
    // A start that fails takes back what it made, and only that.
    servercommon::StartFiles made("", db);
    std::string error;
    std::unique_ptr<scoreserver::ScoreStore> store;
    if (made.create(error)) {
        store = scoreserver::ScoreStore::open(db, error);
    }
    if (!store) {
        made.takeBack();
        std::cerr << "qorj5-score-server: " << error << "\n";
        return 1;
    }
    scoreserver::ScoreService service(*store, HighScoreSettings::scrambleKey(), limits);
    scoreserver::mountScoreRoutes(server, service);
    // SIGTERM and SIGINT stop the server from a thread of their own (not from a handler).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::thread stopper([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();  // also before the server listens
    });
    std::cout << "listening on " << bind << ":" << bound << std::endl;
    server.listen_after_bind();
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM);  // released when the server ended otherwise
        stopper.join();
    }
    return 0;
}
