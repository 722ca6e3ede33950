// qorj5-score-load: concurrent clients against a fresh qorj5-score-server on loopback.
//   qorj5-score-load [--clients N] [--seconds S] [--db NEW-FILE] [--kill9] [--server PROGRAM]
//                    [--players N] [--friend-clients N] [--timeout S]
// Each client registers, then posts scores and asks for ranks until the time is up; a client
// stops at its first failed transfer. Checks by value that every acknowledged (player, level,
// time) is stored exactly once, that nothing is stored that was not sent or was refused, and
// that no reply is an error; reports scores stored without their acknowledgement (sent, no
// reply), p50/p99 reply times and requests per second. With --kill9 the server is killed
// halfway and restarted on the same file: every acknowledged score must still be there.
// --players seeds the file before the run with that many players, each with a social id and a
// result on level 0; --friend-clients adds clients that, as seeded players, repeat friends'
// rankings of level 0 with the most friends allowed, as many requests as one body may hold.
// Reply times are reported per kind of request, not checked. --db names where the run makes its
// database, a path where nothing is (nor its -wal, -shm or -journal): the tool refuses any other
// and, at the end, removes what it made there, only that (without --db: in a folder of its own
// in the temporary folder). A transfer that takes longer than
// --timeout seconds (30) to connect, send or receive has failed. Counts are whole numbers:
// --clients 1 to 1000, --friend-clients 0 to 1000, --players 0 to 100000; --seconds 0.1 to 86400
// and --timeout 0.001 to 86400 take digits with at most one fraction. Any other option or value
// ends the run with the usage line and status 2, before the database is touched.

#include <httplib.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/OptionParser.h"
#include "common/Secure.h"
#include "net/GCEncryptor.h"
#include "net/HSSocialNetworkRankRequest.h"
#include "net/HighScoreRequestParser.h"
#include "net/HighScoreResponseParser.h"
#include "net/HighScoreSettings.h"
#include "net/NMBinaryParser.h"
#include "platform/Device.h"
#include "score/ScoreService.h"
#include "score/ScoreStore.h"
#include "score/ServerProcess.h"
#include "score/WriteCheck.h"

namespace {

using Clock = std::chrono::steady_clock;
using scoreserver::ScoreKey;

constexpr const char* kGame = "cone";
constexpr double kDefaultTimeout = 30;  // seconds
// Clients of each kind, each a thread with its own connection.
constexpr int kMostClients = 1000;
// Seeded players: the seeds' arithmetic stays within an int.
constexpr int kMostPlayers = 100000;

struct Client {
    int userId = -1;
    std::string device;
    std::vector<ScoreKey> acknowledged;
    std::vector<ScoreKey> unanswered;  // sent, no reply (server killed meanwhile)
    std::vector<double> latencies;     // every reply
    std::vector<double> uploadLatencies, rankLatencies, friendLatencies;
    int errorReplies = 0;
    int failures = 0;
    std::size_t rankingsPerBody = 0;  // friends' rankings
};

// A seeded player: name "seed<N>", device "seed-<N>", social id "sn-<N>".
struct Seeded {
    int userId = -1;
    int index = 0;
};

// One exchange; nothing when the transfer failed.
std::optional<std::vector<GCEventPtr>> exchange(httplib::Client& http,
                                                const std::vector<GCEventPtr>& requests,
                                                double& seconds) {
    NMBinaryParser parser;
    const platform::Bytes body = GCEncryptor::encrypt(*parser.encodeFrom(requests));
    const auto start = Clock::now();
    auto reply =
        http.Post(HighScoreSettings::kProductionPath, std::string(body.begin(), body.end()),
                  "application/x-www-form-urlencoded");
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!reply || reply->status != 200) {
        return std::nullopt;
    }
    const platform::Bytes bytes(reply->body.begin(), reply->body.end());
    return parser.decodeFrom(GCEncryptor::decrypt(bytes));  // a cut-off reply is a failure
}

std::optional<std::vector<GCEventPtr>> exchange(httplib::Client& http, const GCEventPtr& request,
                                                double& seconds) {
    return exchange(http, std::vector<GCEventPtr>{request}, seconds);
}

void configure(httplib::Client& http, std::chrono::milliseconds timeout) {
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_connection_timeout(timeout);
    http.set_read_timeout(timeout);
    http.set_write_timeout(timeout);
}

void runClient(int index, int port, std::chrono::milliseconds timeout,
               Clock::time_point deadline, Client& client) {
    httplib::Client http("127.0.0.1", port);
    configure(http, timeout);
    HighScoreRequestParser requests;
    HighScoreResponseParser responses;
    std::mt19937 random(static_cast<unsigned>(index * 7919 + 17));
    const std::string name = "load" + std::to_string(index);

    HSRegistrationRequest registration(name, "", -1, "qorj5", true, "1.0");
    registration.deviceUniqueIdentifier = client.device;
    double seconds = 0;
    auto reply = exchange(http, requests.getEventFromRegistrationRequest(registration), seconds);
    std::unique_ptr<HSRegistrationResponse> registered;
    if (reply && reply->size() == 1) {
        registered = responses.createHSRegistrationResponseFromGCEvent(*reply->front());
    }
    if (!registered || registered->responseCode != 0) {
        std::cerr << "registration of " << name << " at "
                  << std::chrono::duration<double>(deadline - Clock::now()).count()
                  << " s before the end failed: "
                  << (!reply       ? "no reply"
                      : registered ? std::to_string(registered->responseCode)
                                   : "bad reply")
                  << "\n";
        ++client.errorReplies;
        return;
    }
    client.userId = registered->userID;
    // Each score a client sends is new, so the store can be checked by value.
    std::set<std::pair<int, std::int64_t>> sent;
    while (Clock::now() < deadline) {
        ScoreKey score{client.userId, kGame, 0, 0};
        do {
            score.level = static_cast<int>(random() % 5);
            score.result = 1000 + random() % 90000;
        } while (!sent.emplace(score.level, score.result).second);
        HSScoreHistoryRequest upload(kGame, std::to_string(score.level), "NULL",
                                     std::to_string(score.result), client.userId, "qorj5", name,
                                     "1.0");
        upload.deviceUniqueIdentifier = client.device;
        reply = exchange(http, requests.getEventFromScoreHistoryRequest(upload), seconds);
        if (!reply) {
            ++client.failures;
            client.unanswered.push_back(score);
            return;
        }
        client.latencies.push_back(seconds);
        client.uploadLatencies.push_back(seconds);
        if (reply->size() == 1 && (*reply)[0]->name() == "HS_SCORE_HISTORY_RESPONSE") {
            client.acknowledged.push_back(score);
        } else {
            ++client.errorReplies;
            std::cerr << "upload answered with "
                      << (reply->empty() ? "nothing" : (*reply)[0]->name()) << "\n";
        }
        HSRankRequest rank(1, 20, kGame, std::to_string(score.level), "NULL", client.userId,
                           "qorj5", "NULL", "1.0");
        rank.deviceUniqueIdentifier = client.device;
        reply = exchange(http, requests.getEventFromRankRequest(rank), seconds);
        if (!reply) {
            ++client.failures;
            return;
        }
        client.latencies.push_back(seconds);
        client.rankLatencies.push_back(seconds);
        if (reply->size() != 1 || !responses.createHSRankResponseFromGCEvent(*reply->front())) {
            ++client.errorReplies;
        }
    }
}

// As seeded player `self`: friends' rankings of level 0 among kMaxFriends random seeded players,
// as many as one body may hold.
std::vector<GCEventPtr> friendsBody(int index, const Seeded& self, int seededPlayers) {
    HighScoreRequestParser requests;
    NMBinaryParser parser;
    std::mt19937 random(static_cast<unsigned>(index * 104729 + 3));
    std::vector<GCEventPtr> body;
    for (;;) {
        std::vector<std::string> friends;
        while (friends.size() < scoreserver::ScoreService::kMaxFriends) {
            friends.push_back("sn-" + std::to_string(random() % unsigned(seededPlayers)));
        }
        HSSocialNetworkRankRequest r(1, 20, kGame, "0", "NULL", std::move(friends), self.userId,
                                     "qorj5", "seed" + std::to_string(self.index), 0,
                                     "sn-" + std::to_string(self.index), "1.0");
        r.deviceUniqueIdentifier = "seed-" + std::to_string(self.index);
        body.push_back(requests.getEventFromSocialNetworkRankRequest(r));
        if (body.size() > scoreserver::ScoreService::kMaxEvents ||
            parser.encodeFrom(body)->size() > scoreserver::ScoreService::kMaxBodyBytes) {
            body.pop_back();
            return body;
        }
    }
}

// Sends the body until the time is up.
void runFriendClient(int port, std::chrono::milliseconds timeout, Clock::time_point deadline,
                     const std::vector<GCEventPtr>& body, Client& client) {
    httplib::Client http("127.0.0.1", port);
    configure(http, timeout);
    HighScoreResponseParser responses;
    client.rankingsPerBody = body.size();
    while (Clock::now() < deadline) {
        double seconds = 0;
        const auto reply = exchange(http, body, seconds);
        if (!reply) {
            ++client.failures;
            return;
        }
        client.latencies.push_back(seconds);
        client.friendLatencies.push_back(seconds);
        bool answered = reply->size() == body.size();
        for (std::size_t i = 0; answered && i < reply->size(); ++i) {
            answered =
                responses.createHSSocialNetworkRankResponseFromGCEvent(*(*reply)[i]) != nullptr;
        }
        if (!answered) {
            ++client.errorReplies;
            std::cerr << "friends' ranking answered with "
                      << (reply->empty() ? "nothing" : (*reply)[0]->name()) << "\n";
        }
    }
}

// The run's own database: made where nothing was, and at the end removed with the side files
// SQLite made beside it, each only while it is still the file made (a link or anything else put
// there meanwhile is left).
class OwnDatabase {
  public:
    OwnDatabase() = default;
    OwnDatabase(const OwnDatabase&) = delete;
    OwnDatabase& operator=(const OwnDatabase&) = delete;
    ~OwnDatabase() { remove(); }

    // Makes the file at `path`: false with `error` when anything is there or at a side file's
    // name, or when it cannot be made.
    bool make(const std::string& path, std::string& error) {
        for (const char* side : kSides) {
            struct stat st {};
            if (::lstat((path + side).c_str(), &st) == 0 || errno != ENOENT) {
                error = path + side + " is there already; the database is made new for the run";
                return false;
            }
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0) {
            error = errno == EEXIST
                        ? path + " is there already; the database is made new for the run"
                        : "cannot make " + path + ": " + std::strerror(errno);
            return false;
        }
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        ::close(fd);
        m_path = path;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        if (!known) {
            error = "cannot read what " + path + " is";
            return false;  // the destructor removes it only as the file made: here, never
        }
        m_made = true;
        return true;
    }
    // Makes the file in a new folder of the temporary folder.
    bool makeTemporary(std::string& error) {
        std::error_code tempError;
        std::filesystem::path temp = std::filesystem::temp_directory_path(tempError);
        if (tempError) {
            temp = "/tmp";
        }
        std::string folder = (temp / "qorj5-score-load-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            error = "cannot make a folder in " + temp.string() + ": " + std::strerror(errno);
            return false;
        }
        m_folder = folder;
        return make(folder + "/scores.sqlite", error);
    }
    const std::string& path() const { return m_path; }

  private:
    static constexpr const char* kSides[] = {"-wal", "-shm", "-journal"};

    bool isMade(const std::string& path, bool sameFile) const {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == m_device &&
               (!sameFile || st.st_ino == m_inode);
    }
    void remove() {
        if (m_made && isMade(m_path, true)) {
            for (const char* side : kSides) {
                if (isMade(m_path + side, false)) {
                    ::unlink((m_path + side).c_str());
                }
            }
            ::unlink(m_path.c_str());
        }
        if (!m_folder.empty()) {
            ::rmdir(m_folder.c_str());  // only when empty
        }
    }

    std::string m_path, m_folder;
    bool m_made = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// Seeded players written into the file in one transaction, as the store writes them (through
// the store, one transaction each, 16,000 players take minutes on a busy machine).
std::optional<std::vector<Seeded>> seed(const std::string& db, int players) {
    if (players == 0) {
        return std::vector<Seeded>{};
    }
    std::string error;
    if (!scoreserver::ScoreStore::open(db, error)) {  // makes the file and its tables
        std::cerr << "qorj5-score-load: " << error << "\n";
        return std::nullopt;
    }
    sqlite3* file = nullptr;
    if (sqlite3_open(db.c_str(), &file) != SQLITE_OK) {
        std::cerr << "qorj5-score-load: cannot open " << db << "\n";
        sqlite3_close(file);
        return std::nullopt;
    }
    const char* const sql[] = {
        "INSERT INTO users(name, name_key, device, created) VALUES(?1, ?1, ?2, ?3)",
        "INSERT INTO social(user_id, app, sn_id, screen_name, email, profile_url) "
        "VALUES(?1, 'SocialNetwork', ?2, '', '', '')",
        "INSERT INTO scores(user_id, game, level, result, created) VALUES(?1, 'cone', 0, ?2, ?3)",
        "INSERT INTO best(user_id, game, level, result, score_id, created) "
        "VALUES(?1, 'cone', 0, ?2, last_insert_rowid(), ?3)"};
    sqlite3_stmt* statements[4] = {};
    bool ok = sqlite3_exec(file, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int k = 0; k < 4 && ok; ++k) {
        ok = sqlite3_prepare_v2(file, sql[k], -1, &statements[k], nullptr) == SQLITE_OK;
    }
    const std::string created = "2020-01-01 00:00:00";
    auto text = [](sqlite3_stmt* s, int index, const std::string& value) {
        sqlite3_bind_text(s, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
    };
    std::vector<Seeded> seeded;
    for (int i = 0; i < players && ok; ++i) {
        text(statements[0], 1, "seed" + std::to_string(i));
        text(statements[0], 2, servercommon::sha256Hex("seed-" + std::to_string(i)));
        text(statements[0], 3, created);
        ok = sqlite3_step(statements[0]) == SQLITE_DONE;
        const sqlite3_int64 userId = sqlite3_last_insert_rowid(file);
        sqlite3_bind_int64(statements[1], 1, userId);
        text(statements[1], 2, "sn-" + std::to_string(i));
        ok = ok && sqlite3_step(statements[1]) == SQLITE_DONE;
        for (int k = 2; k < 4 && ok; ++k) {
            sqlite3_bind_int64(statements[k], 1, userId);
            sqlite3_bind_int64(statements[k], 2, 1000 + (i * 7919) % 90000);
            text(statements[k], 3, created);
            ok = sqlite3_step(statements[k]) == SQLITE_DONE;
        }
        for (sqlite3_stmt* s : statements) {
            sqlite3_reset(s);
        }
        seeded.push_back(Seeded{static_cast<int>(userId), i});
    }
    for (sqlite3_stmt* s : statements) {
        sqlite3_finalize(s);
    }
    ok = ok && sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        std::cerr << "qorj5-score-load: cannot seed players: " << sqlite3_errmsg(file) << "\n";
    }
    sqlite3_close(file);
    return ok ? std::optional(seeded) : std::nullopt;
}

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) {
        return 0;
    }
    const auto k = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

void report(const char* what, std::vector<double> values) {
    if (!values.empty()) {
        const double p50 = percentile(values, 0.5);
        const double p99 = percentile(values, 0.99);
        std::printf("  %-18s %6zu replies, p50 %8.2f ms, p99 %8.2f ms, max %8.2f ms\n", what,
                    values.size(), p50 * 1000, p99 * 1000,
                    *std::max_element(values.begin(), values.end()) * 1000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 100;
    double seconds = 10;
    bool kill9 = false;
    int players = 0;
    int friendClients = 0;
    double timeoutSeconds = kDefaultTimeout;
    std::string db;
    std::string program = QORJ5_SCORE_SERVER_PROGRAM;
    platform::OptionParser options("qorj5-score-load");
    options.number("--clients", "N", 1, kMostClients, clients)
        .decimal("--seconds", "S", 0.1, 86400, seconds)
        .path("--db", "NEW-FILE", db)
        .flag("--kill9", kill9)
        .path("--server", "PROGRAM", program)
        .number("--players", "N", 0, kMostPlayers, players)
        .number("--friend-clients", "N", 0, kMostClients, friendClients)
        .decimal("--timeout", "S", 0.001, 86400, timeoutSeconds)
        .note("--db NEW-FILE: a path where nothing is: the run makes its database there and removes")
        .note("  it at the end (without --db: in a folder of its own in the temporary folder)");
    if (const std::optional<int> end = options.parse(argc, argv, std::cout, std::cerr)) {
        return *end;
    }
    const auto timeout = std::chrono::milliseconds(std::llround(timeoutSeconds * 1000));
    if (friendClients > 0 && players == 0) {
        std::cerr << "qorj5-score-load: --friend-clients needs --players\n";
        return 2;
    }
    platform::setDeviceUniqueIdentifier("00000000000000000000000000000000");
    OwnDatabase made;
    std::string error;
    if (db.empty() ? !made.makeTemporary(error) : !made.make(db, error)) {
        std::cerr << "qorj5-score-load: " << error << "\n";
        return db.empty() ? 1 : 2;
    }
    db = made.path();
    const auto seedStart = Clock::now();
    const auto seeded = seed(db, players);
    if (!seeded) {
        return 1;
    }
    if (players > 0) {
        std::printf("seeded %d players in %.1f s\n", players,
                    std::chrono::duration<double>(Clock::now() - seedStart).count());
    }
    std::set<int> seededIds;
    for (const Seeded& s : *seeded) {
        seededIds.insert(s.userId);
    }
    scoreserver::ServerProcess server;
    if (!server.start(program, db, error)) {
        std::cerr << "qorj5-score-load: " << error << "\n";
        return 1;
    }

    std::vector<Client> state(static_cast<std::size_t>(clients + friendClients));
    for (int i = 0; i < clients; ++i) {
        char device[33];
        std::snprintf(device, sizeof device, "%08x%08x%016x", static_cast<unsigned>(getpid()),
                      static_cast<unsigned>(i), 0u);
        state[static_cast<std::size_t>(i)].device = device;
    }
    std::vector<std::vector<GCEventPtr>> friendBodies;
    for (int i = 0; i < friendClients; ++i) {
        friendBodies.push_back(
            friendsBody(i, (*seeded)[static_cast<std::size_t>(i % players)], players));
    }
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back(runClient, i, server.port(), timeout, deadline,
                             std::ref(state[static_cast<std::size_t>(i)]));
    }
    for (int i = 0; i < friendClients; ++i) {
        threads.emplace_back(runFriendClient, server.port(), timeout, deadline,
                             std::cref(friendBodies[static_cast<std::size_t>(i)]),
                             std::ref(state[static_cast<std::size_t>(clients + i)]));
    }
    if (kill9) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
        server.kill9();
        std::cout << "server killed (SIGKILL)\n";
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    server.stop();
    if (kill9 && !server.start(program, db, error)) {
        std::cerr << "qorj5-score-load: restart after kill failed: " << error << "\n";
        return 1;
    }
    server.stop();

    std::unique_ptr<scoreserver::ScoreStore> store = scoreserver::ScoreStore::open(db, error);
    if (!store) {
        std::cerr << "qorj5-score-load: " << error << "\n";
        return 1;
    }
    const auto rows = store->allScores();
    if (!rows) {
        std::cerr << "qorj5-score-load: cannot list the stored scores\n";
        return 1;
    }
    std::vector<ScoreKey> stored;
    for (const scoreserver::StoredScore& row : *rows) {
        if (seededIds.count(row.userId) != 0) {
            continue;
        }
        stored.push_back(ScoreKey{row.userId, row.game, row.level, row.result});
    }
    std::vector<double> latencies, uploadLatencies, rankLatencies, friendLatencies;
    std::vector<ScoreKey> acknowledged;
    std::vector<ScoreKey> unanswered;
    int errorReplies = 0;
    int failures = 0;
    for (Client& c : state) {
        latencies.insert(latencies.end(), c.latencies.begin(), c.latencies.end());
        uploadLatencies.insert(uploadLatencies.end(), c.uploadLatencies.begin(),
                               c.uploadLatencies.end());
        rankLatencies.insert(rankLatencies.end(), c.rankLatencies.begin(), c.rankLatencies.end());
        friendLatencies.insert(friendLatencies.end(), c.friendLatencies.begin(),
                               c.friendLatencies.end());
        acknowledged.insert(acknowledged.end(), c.acknowledged.begin(), c.acknowledged.end());
        unanswered.insert(unanswered.end(), c.unanswered.begin(), c.unanswered.end());
        errorReplies += c.errorReplies;
        failures += c.failures;
    }
    const scoreserver::WriteCheck check =
        scoreserver::checkWrites(acknowledged, unanswered, stored);
    const std::size_t requests = latencies.size();
    std::printf("clients %d, %.1f s: %zu replies, %.0f requests/s, p50 %.2f ms, p99 %.2f ms\n",
                clients, elapsed, requests, static_cast<double>(requests) / elapsed,
                percentile(latencies, 0.5) * 1000, percentile(latencies, 0.99) * 1000);
    if (friendClients > 0) {
        std::printf(
            "%d friends' ranking clients, %d players, %zu rankings of %zu friends a body:\n",
            friendClients, players, state.back().rankingsPerBody,
            scoreserver::ScoreService::kMaxFriends);
    }
    report("upload", uploadLatencies);
    report("rank", rankLatencies);
    report("friends' body", friendLatencies);
    std::printf("acknowledged scores %zu, stored %zu, sent without a reply %zu\n",
                acknowledged.size(), stored.size(), unanswered.size());
    std::printf(
        "lost %zu, duplicated %zu, stored without acknowledgement %zu (reply lost %zu, never "
        "sent or refused %zu)\n",
        check.lost.size(), check.duplicated.size(), check.storedUnacknowledged(),
        check.unacknowledged.size(), check.unexpected.size());
    std::printf("error replies %d, failed transfers %d\n", errorReplies, failures);
    const std::pair<const char*, const std::vector<ScoreKey>*> faults[] = {
        {"lost", &check.lost},
        {"duplicated", &check.duplicated},
        {"unexpected", &check.unexpected}};
    for (const auto& [what, keys] : faults) {
        for (std::size_t i = 0; i < keys->size() && i < 5; ++i) {
            const ScoreKey& k = (*keys)[i];
            std::printf("  %s: player %d, %s level %d, time %lld\n", what, k.userId, k.game.c_str(),
                        k.level, static_cast<long long>(k.result));
        }
    }
    const bool ok =
        check.ok() && errorReplies == 0 && (kill9 || failures == 0) && !acknowledged.empty();
    std::puts(ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
