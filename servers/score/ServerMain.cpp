// qorj5-score-server: the high-score server over HTTP on one SQLite file.
//   qorj5-score-server [--db FILE] [--port N] [--bind ADDRESS] [--registrations-per-hour N]
// Port 0 picks a free port; the address and port bound are printed as "listening on ADDRESS:PORT"
// (an IPv6 address in brackets). An option unknown, given twice or out of its form or range ends
// the start with the usage line and status 2, before anything is made. The scramble key comes
// from QORJ5_SCORE_KEY (the game's default otherwise). Registrations are limited per address and
// hour (20 unless given; 0: no limit).

#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/BoundedServer.h"
#include "common/Secure.h"
#include "common/StartHold.h"
#include "platform/OptionParser.h"
#include "net/HighScoreSettings.h"
#include "platform/QuitSignals.h"
#include "score/ScoreHttp.h"
#include "score/ScoreService.h"

int main(int argc, char** argv) {
    // Before anything else starts: SIGTERM and SIGINT stop the server from a thread, never from
    // a handler; one that comes during the start stops it as it begins to listen.
    platform::QuitSignals quit;
    std::signal(SIGPIPE, SIG_IGN);
    servercommon::holdAt("start");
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

    servercommon::holdAt("bind");
    const int bound = server.bindAt(bind, port);
    if (bound <= 0) {
        std::cerr << "qorj5-score-server: cannot listen on " << bind << ":" << port
                  << (server.bindError().empty() ? "" : ": " + server.bindError()) << "\n";
        return 1;
    }
    servercommon::holdAt("bound");
    // A start that fails takes back what it made, and only that.
    servercommon::StartFiles made("", db);
    std::string error;
    std::unique_ptr<scoreserver::ScoreStore> store;
    if (made.create(error)) {
        servercommon::holdAt("files");
        store = scoreserver::ScoreStore::open(made.database(), error);
    }
    if (!store) {
        made.takeBack();
        std::cerr << "qorj5-score-server: " << error << "\n";
        return 1;
    }
    servercommon::holdAt("store");
    scoreserver::ScoreService service(*store, HighScoreSettings::scrambleKey(), limits);
    scoreserver::mountScoreRoutes(server, service);
    quit.setAction([&server] { server.stop(); });  // also before the server listens
    std::cout << "listening on " << servercommon::addressAndPort(server.boundAddress(), bound)
              << std::endl;
    servercommon::holdAt("ready");
    server.listen_after_bind();
    quit.setAction({});
    return 0;
}
