// qorj5-score-server: the high-score server over HTTP on one SQLite file.
//   qorj5-score-server [--db FILE] [--port N] [--bind ADDRESS] [--registrations-per-hour N]
// Port 0 picks a free port; the bound address is printed as "listening on ADDRESS:PORT". An
// option unknown, given twice or out of its form or range ends the start with the usage line and
// status 2, before anything is made. The scramble key comes from QORJ5_SCORE_KEY (the game's
// default otherwise). Registrations are limited per address and hour (20 unless given; 0: no
// limit).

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
#include "platform/OptionParser.h"
#include "net/HighScoreSettings.h"
#include "score/ScoreHttp.h"
#include "score/ScoreService.h"

int main(int argc, char** argv) {
    std::string db = "qorj5-scores.sqlite";
    std::string bind = "127.0.0.1";
    int port = 8642;
    scoreserver::ScoreService::Limits limits;
    platform::OptionParser options("qorj5-score-server");
    options.path("--db", "FILE", db)
        .number("--port", "N", 0, 65535, port)
        .text("--bind", "ADDRESS", bind)
        .number("--registrations-per-hour", "N", 0, 1000000, limits.registrationsPerHour);
    if (const std::optional<int> end = options.parse(argc, argv, std::cout, std::cerr)) {
        return *end;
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

    const int bound = server.bindAt(bind, port);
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
