// What the social service stores and answers stays bounded: field limits, the quoted request of
// an error reply, album lists and pages, each user's quota, the floor of free disk (uploads at
// once included), a full disk, and sessions that have expired.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "HangGuard.h"
#include "SocialServiceFixture.h"

namespace {

using socialservice::StoreError;

// An SQLite file layer over the default one whose writes fail as on a full disk while
// `g_diskFull` is set; reads go on.
std::atomic<bool> g_diskFull{false};
// Registered under this name and used only where named, so other stores in the process keep the
// default layer.
constexpr const char* kFullDiskVfs = "qorj5-test-full-disk";

namespace fulldisk {

// The default layer, found at registration; every call this layer does not change is passed to it.
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
// Slot 0 stays unused: the table in slot v declares version v, so SQLite calls only the entries
// that version defines.
sqlite3_io_methods g_methods[4];  // by the underlying file's method version

// SQLite allocates szOsFile bytes per open file; this header comes first and the default layer's
// file fills the rest.
struct File {
    sqlite3_file base;
    sqlite3_file* real;  // the default layer's file, right after this one
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
const sqlite3_io_methods& io(sqlite3_file* f) { return *real(f)->pMethods; }

int close(sqlite3_file* f) { return io(f).xClose(real(f)); }
int read(sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return io(f).xRead(real(f), b, n, at); }
int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
    // Only writes fail; truncate, sync and locks still pass through, so SQLite meets SQLITE_FULL
    // where it writes a page.
    return g_diskFull ? SQLITE_FULL : io(f).xWrite(real(f), b, n, at);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) { return io(f).xTruncate(real(f), size); }
int sync(sqlite3_file* f, int flags) { return io(f).xSync(real(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return io(f).xFileSize(real(f), size); }
int lock(sqlite3_file* f, int level) { return io(f).xLock(real(f), level); }
int unlock(sqlite3_file* f, int level) { return io(f).xUnlock(real(f), level); }
int reserved(sqlite3_file* f, int* out) { return io(f).xCheckReservedLock(real(f), out); }
int control(sqlite3_file* f, int op, void* arg) { return io(f).xFileControl(real(f), op, arg); }
int sectorSize(sqlite3_file* f) { return io(f).xSectorSize(real(f)); }
int device(sqlite3_file* f) { return io(f).xDeviceCharacteristics(real(f)); }
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return io(f).xShmMap(real(f), region, size, extend, p);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return io(f).xShmLock(real(f), offset, n, flags);
}
void shmBarrier(sqlite3_file* f) { io(f).xShmBarrier(real(f)); }
int shmUnmap(sqlite3_file* f, int remove) { return io(f).xShmUnmap(real(f), remove); }
int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return io(f).xFetch(real(f), at, n, p); }
int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return io(f).xUnfetch(real(f), at, p); }

int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    // The default layer's file sits just past this header, in the same block, whose size includes
    // it through szOsFile.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // Left null until the real open succeeds: SQLite does not call xClose on a file whose pMethods
    // is null, so a failed open is never closed through this layer.
    file->base.pMethods = nullptr;
    const int rc = g_base->xOpen(g_base, name, file->real, flags, outFlags);
    if (file->real->pMethods) {
        // The table matches the real file's version, clamped to 1..3. Example: a real file at
        // version 2 gets g_methods[2], so SQLite does not call xFetch, which version 2 does not
        // define.
        file->base.pMethods = &g_methods[std::clamp(file->real->pMethods->iVersion, 1, 3)];
    }
    return rc;
}

void registerOnce() {
    static std::once_flag once;
    // Once per process: every fixture construction calls this, and the same struct must not be
    // registered twice.
    std::call_once(once, [] {
        g_base = sqlite3_vfs_find(nullptr);
        for (int v = 1; v <= 3; ++v) {
            g_methods[v] = sqlite3_io_methods{v, close, read, write, truncate, sync, fileSize,
                                              lock, unlock, reserved, control, sectorSize, device,
                                              shmMap, shmLock, shmBarrier, shmUnmap, fetch,
                                              unfetch};
        }
        // A copy of the default layer with only xOpen, the file size and the name changed, so
        // deletes, access checks, randomness and time go to the default.
        g_vfs = *g_base;
        g_vfs.szOsFile = int(sizeof(File)) + g_base->szOsFile;
        g_vfs.zName = kFullDiskVfs;
        g_vfs.xOpen = open;
        g_vfs.pNext = nullptr;
        // Passing 0 leaves the default layer as the default.
        sqlite3_vfs_register(&g_vfs, 0);
    });
}

}  // namespace fulldisk

// The free bytes the service is told its data folder has. While readers are awaited, a reading
// is answered once that many have come (the wait only ends a hang): writes that check the free
// space together, in whatever order their threads run.
std::atomic<std::uint64_t> g_freeBytes{std::uint64_t(1) << 40};
std::mutex g_readingMutex;
std::condition_variable g_readingCame;
int g_readersAwaited = 0;

// Example with four awaited: the first three callers count down to 3, 2 and 1 and wait; the fourth
// reaches 0, skips the wait and wakes them, and all four return the same free bytes. With none
// awaited a call returns at once.
std::uint64_t readFreeBytes() {
    std::unique_lock<std::mutex> lock(g_readingMutex);
    if (g_readersAwaited > 0 && --g_readersAwaited > 0) {
        g_readingCame.wait_for(lock, testing_wait::kHangGuard, [] { return g_readersAwaited == 0; });
    }
    // Every call notifies, but waiters recheck the count, so only the call that brings it to zero
    // releases them.
    g_readingCame.notify_all();
    return g_freeBytes.load();
}
// A 1 MiB floor and a 16 KiB quota are small enough for a test to reach with a few writes.
constexpr std::uint64_t kFloor = 1024 * 1024;
constexpr std::int64_t kQuota = 16 * 1024;
// The session test signs in two more times than this.
constexpr int kSessionsKept = 3;

class SocialBoundsTest : public SocialServiceTest {
  protected:
    SocialBoundsTest()
        : SocialServiceTest(
              [](socialservice::ServiceConfig& c) {
                  c.userQuotaBytes = kQuota;
                  c.minFreeBytes = kFloor;
                  // Every free-space check of the service goes through readFreeBytes, so the
                  // test's globals decide what the service sees.
                  c.freeBytes = [](const std::string&) { return readFreeBytes(); };
                  c.maxSessionsPerUser = kSessionsKept;
              },
              (fulldisk::registerOnce(), kFullDiskVfs)) {}
    // The globals outlive each test, so all three are put back: the disk writable, ample free
    // space and no readers awaited.
    ~SocialBoundsTest() override {
        g_diskFull = false;
        g_freeBytes = std::uint64_t(1) << 40;
        std::lock_guard<std::mutex> lock(g_readingMutex);
        g_readersAwaited = 0;
    }

    struct User {
        std::uint64_t uid = 0;
        std::string key, secret;
    };
    // A user logged in through the page, with the permission to publish.
    User signIn(const std::string& name) {
        // The user is added only when the password check fails, so signing in an existing name
        // opens another session for the same user.
        if (!svc.store->checkPassword(name, "pw")) {
            svc.store->addUser(name, "pw", "First", "Last");
        }
        const SNValue s = login(name, "pw");
        // A missing uid reads as 0 and a missing key as empty, which the check below reports
        // against the name.
        User u{std::stoull(s.fieldText("uid").value_or("0")), s.fieldText("session_key").value_or(""),
               s.fieldText("secret").value_or("")};
        EXPECT_FALSE(u.key.empty()) << name;
        // Granted directly in the store, so status and feed writes succeed without going through
        // the permission page.
        svc.store->setPermission(u.uid, "status_update", true);
        return u;
    }
    Reply as(const User& u, const std::string& method, SNParams params = {}) {
        return call(method, std::move(params), u.key, u.secret);
    }
    // The login page's answer to a name and password.
    platform::HttpResponse loginPage(const std::string& name, const std::string& password) {
        platform::HttpRequest post;
        post.method = "POST";
        post.url = svc.baseUrl() + "/login.php";
        // Redirects are not followed so the test can read the reply's redirectUrl; name and
        // password go into the form unescaped, so only plain ones are used.
        post.followRedirects = false;
        post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        const std::string form = "api_key=" + std::string(LoopbackService::kKey) + "&email=" +
                                 name + "&pass=" + password + "&state=S1&next=snconnect%3Asuccess";
        post.body.assign(form.begin(), form.end());
        return platform::httpRequest(post, testing_wait::httpLimits());
    }
    // The feed page's publish step, its answer as a REST call's error code.
    int publishOnPage(const User& u, const std::string& story) {
        platform::HttpRequest post;
        post.method = "POST";
        post.url = svc.baseUrl() + "/connect/prompt_feed.php";
        post.followRedirects = false;
        post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        const std::string form = "action=publish&session_key=" + u.key + "&feed_info=" +
                                 snPercentEscape(story) + "&callback=snconnect%3Asuccess&state=S1";
        post.body.assign(form.begin(), form.end());
        // A 302 is the page's redirect to its callback after a publish; each refusal status maps
        // to the code a REST call would give, and any other status gives -1, which equals none of
        // them.
        switch (platform::httpRequest(post, testing_wait::httpLimits()).status) {
            case 302: return 0;
            case 403: return socialservice::kQuotaExceeded;
            case 503: return socialservice::kServiceUnavailable;
            case 400: return socialservice::kInvalidParameter;
            default: return -1;
        }
    }
    std::size_t photoFiles() {
        std::error_code ec;
        // No photo folder yet means no photos; otherwise every entry in it is counted.
        if (!std::filesystem::exists(svc.dir.file("data/photos"), ec)) return 0;
        return std::size_t(std::distance(std::filesystem::directory_iterator(svc.dir.file("data/photos")),
                                         std::filesystem::directory_iterator()));
    }
    std::string text(const platform::HttpResponse& r) { return std::string(r.body.begin(), r.body.end()); }
};

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(SocialBoundsTest, EveryStoredTextHasALimitInBytes) {
    const User ann = signIn("ann");
    const std::string aid =
        as(ann, "social.photos.createAlbum", {{"name", "a"}}).value->fieldText("aid").value_or("");
    // Two-byte characters: the limit counts bytes, not characters.
    auto utf8Text = [](std::size_t bytes) { return repeated("\xc3\xa9", bytes / 2) + repeated("x", bytes % 2); };
    struct Case {
        const char* what;
        std::string method, field;
        std::size_t limit;
        SNParams others;
    };
    const Case cases[] = {
        {"album name", "social.photos.createAlbum", "name", socialservice::kMaxAlbumNameBytes, {}},
        {"album description", "social.photos.createAlbum", "description",
         socialservice::kMaxAlbumDescriptionBytes, {{"name", "n"}}},
        {"caption", "social.photos.upload", "caption", socialservice::kMaxCaptionBytes,
         {{"aid", aid}, {"picture", SNPicture{jpeg(8)}}}},
        {"status", "social.users.setStatus", "status", socialservice::kMaxStatusBytes, {}},
        {"story", "social.feed.publishUserAction", "template_data", socialservice::kMaxStoryBytes,
         {{"template_bundle_id", "1"}}},
    };
    for (const Case& c : cases) {
        // Over the limit first, then four times it, then exactly at it, so both refusals are
        // checked before anything of that kind has been stored.
        for (const std::size_t bytes : {c.limit + 1, 4 * c.limit, c.limit}) {
            // Read before each call: a refusal must leave usage unchanged and an acceptance must
            // raise it.
            const std::int64_t before = svc.store->usage(ann.uid);
            SNParams params = c.others;
            params[c.field] = utf8Text(bytes);
            const Reply r = as(ann, c.method, params);
            if (bytes > c.limit) {
                EXPECT_EQ(r.errorCode, socialservice::kInvalidParameter) << c.what << " " << bytes;
                EXPECT_EQ(svc.store->usage(ann.uid), before) << c.what << ": nothing stored";
            } else {
                EXPECT_EQ(r.errorCode, 0) << c.what << " at the limit";
                EXPECT_GT(svc.store->usage(ann.uid), before) << c.what;
            }
        }
    }
    EXPECT_EQ(svc.store->albums(ann.uid).size(), 3u) << "the first, one at each limit";
    // Only the at-limit upload stored a file; the refused captions left none.
    EXPECT_EQ(photoFiles(), 1u);

    // The feed page keeps the story's limit too.
    EXPECT_EQ(publishOnPage(ann, std::string(socialservice::kMaxStoryBytes + 1, 's')),
              socialservice::kInvalidParameter);
    // The refused page story leaves only the at-limit story from the loop.
    EXPECT_EQ(svc.store->storyCount(ann.uid), 1);
    // Names given on the command line.
    EXPECT_FALSE(svc.store->addUser(std::string(65, 'n'), "pw", "F", "L"));
    EXPECT_FALSE(svc.store->addUser("cy", "pw", std::string(65, 'f'), "L"));
    // 64 bytes is accepted for both the login name and the first name; 65 is refused.
    EXPECT_TRUE(svc.store->addUser(std::string(64, 'n'), "pw", std::string(64, 'f'), "L"));
}

TEST_F(SocialBoundsTest, AnErrorReplyQuotesAFewBytesOfAFewFields) {
    // 100 KB of quotes would be 600 KB escaped (the test's body limit is 128 KB); 40 more
    // fields than are quoted.
    SNParams params{{"a_huge", std::string(100 * 1024, '"')},
                    {"a_accented", repeated("\xc3\xa9", 200)},
                    {"a_" + std::string(100, 'n'), "long name"},
                    {"a_small", "ok"}};
    // Forty extra fields of 300 bytes, each of which grows when escaped, all beyond what the reply
    // quotes.
    for (int i = 0; i < 40; ++i) params["z" + std::to_string(100 + i)] = std::string(300, '<');
    // The wrong API key turns the call into an error reply, the kind that quotes the request's
    // fields.
    const Reply r = call("social.friends.get", params, "", "", "not the key");
    EXPECT_EQ(r.errorCode, socialservice::kInvalidApiKey);
    EXPECT_LT(r.bytes, 64u * 1024) << "a bounded reply";
    // Exactly kMaxEchoedFields are quoted out of the more than forty sent.
    ASSERT_EQ(r.requestArgs.list.size(), socialservice::kMaxEchoedFields);
    std::map<std::string, std::string> quoted;
    for (const SNValue& arg : r.requestArgs.list) {
        quoted[arg.fieldText("key").value_or("")] = arg.fieldText("value").value_or("");
    }
    struct Case {
        const char* what;
        std::string key, value;
    };
    // Example: 200 two-byte sequences are 400 bytes, and the cut to 256 bytes keeps 128 whole; the
    // name "a_" plus 100 n's is cut to 64 bytes.
    const Case cases[] = {
        {"cut to its head", "a_huge", std::string(256, '"')},
        {"cut before a character that does not fit", "a_accented", repeated("\xc3\xa9", 128)},
        {"a long name cut", "a_" + std::string(62, 'n'), "long name"},
        {"a short value whole", "a_small", "ok"},
        {"the key sent", "api_key", "not the key"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(quoted.count(c.key)) << c.what;
        EXPECT_EQ(quoted[c.key], c.value) << c.what;
    }
    // The cuts are marked.
    const platform::Bytes raw = post(params);
    const std::string xml(raw.begin(), raw.end());
    EXPECT_NE(xml.find("<request_args list=\"true\" cut=\"true\">"), std::string::npos);
    // A cut value's double quotes still appear as six-byte entities, the growth that would have
    // made the 100 KB field far larger uncut.
    EXPECT_NE(xml.find("<value cut=\"true\">&quot;&quot;"), std::string::npos);
    EXPECT_NE(xml.find("<value>ok</value>"), std::string::npos);
}

TEST_F(SocialBoundsTest, AlbumListsAndPagesStayBoundedWithManyLargeAlbums) {
    const User ann = signIn("ann");
    // Largest texts, every character escaped; and rows stored before the limits existed.
    const std::string name(socialservice::kMaxAlbumNameBytes, '"');
    const std::string description(socialservice::kMaxAlbumDescriptionBytes, '\'');
    // Three rows go straight into the store past the limits, with a name 3 bytes over and a
    // 100000-byte description; they are the oldest albums.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(svc.store->createAlbum(ann.uid, name + "old", std::string(100000, '&'),
                                           "everyone", 1));
    }
    // Twenty more albums than one call lists, so the list must leave out the oldest, including the
    // three over-long rows.
    for (int i = 0; i < socialservice::kMaxAlbumsPerCall + 20; ++i) {
        ASSERT_TRUE(svc.store->createAlbum(ann.uid, name, description, "everyone", 2));
    }
    const auto all = svc.store->albums(ann.uid);
    const Reply list = as(ann, "social.photos.getAlbums");
    ASSERT_TRUE(list.value);
    ASSERT_EQ(list.value->list.size(), std::size_t(socialservice::kMaxAlbumsPerCall));
    // The newest, oldest first: the last listed is the last made.
    EXPECT_EQ(list.value->list.back().fieldText("aid"), std::to_string(all.back().aid));
    // Example: with kMaxAlbumsPerCall as N, the list runs from all[size - N] to all[size - 1].
    EXPECT_EQ(list.value->list.front().fieldText("aid"),
              std::to_string(all[all.size() - socialservice::kMaxAlbumsPerCall].aid));
    EXPECT_LT(list.bytes, 400u * 1024);
    // Every field of an album is present in the first entry listed.
    for (const char* field : {"aid", "cover_pid", "owner", "created", "name", "modified",
                              "description", "link", "size", "visible"}) {
        EXPECT_TRUE(list.value->list[0].fieldText(field)) << field;
    }

    // An old row is cut to the limits on the way out.
    const auto old = svc.store->album(all.front().aid);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->name.size(), socialservice::kMaxAlbumNameBytes);
    EXPECT_EQ(old->description.size(), socialservice::kMaxAlbumDescriptionBytes);

    // An album page lists so many photos, each with the longest caption.
    const std::string caption(socialservice::kMaxCaptionBytes, '"');
    // Thirty photos past one page go straight into the store under random file names; no photo
    // files are written.
    for (int i = 0; i < socialservice::kMaxPhotosPerPage + 30; ++i) {
        ASSERT_TRUE(svc.store->addPhoto(all.front().aid, ann.uid, socialservice::randomHex(16) + ".jpg", caption, 2));
    }
    const auto page =
        platform::httpGet(svc.baseUrl() + "/album.php?aid=" + std::to_string(all.front().aid),
                          testing_wait::httpLimits());
    ASSERT_EQ(page.status, 200);
    const std::string html = text(page);
    std::size_t items = 0;
    // Each photo is counted by its <li> tag, so the page must show exactly one page of photos.
    for (std::size_t at = html.find("<li>"); at != std::string::npos; at = html.find("<li>", at + 1)) ++items;
    EXPECT_EQ(items, std::size_t(socialservice::kMaxPhotosPerPage));
    EXPECT_LT(html.size(), 800u * 1024);
    // The profile page lists as many albums as a call does.
    const auto profile = platform::httpGet(
        svc.baseUrl() + "/profile.php?id=" + std::to_string(ann.uid) + "&session_key=" + ann.key,
        testing_wait::httpLimits());
    ASSERT_EQ(profile.status, 200);
    const std::string profileHtml = text(profile);
    items = 0;
    for (std::size_t at = profileHtml.find("<li>"); at != std::string::npos; at = profileHtml.find("<li>", at + 1)) ++items;
    EXPECT_EQ(items, std::size_t(socialservice::kMaxAlbumsPerCall));
}

TEST_F(SocialBoundsTest, TheQuotaAndTheFloorOfFreeDiskRefuseWritesWhileReadsAndLoginsGoOn) {
    const User ann = signIn("ann");
    const std::string aid =
        as(ann, "social.photos.createAlbum", {{"name", "a"}}).value->fieldText("aid").value_or("");
    // One stored photo, so the refused photos below show up as the file count staying at one.
    ASSERT_EQ(as(ann, "social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{jpeg(16)}}})
                  .errorCode, 0);
    struct Write {
        const char* what;
        std::function<int(const User&)> run;  // the error code
    };
    // Each write returns its error code, so the same list runs past the quota, at the floor and
    // with room again.
    const Write writes[] = {
        {"album", [&](const User& u) { return as(u, "social.photos.createAlbum", {{"name", "b"}}).errorCode; }},
        {"photo",
         [&](const User& u) {
             // Ann uploads to her own album; anyone else uses the first album getAlbums lists,
             // which for Bob is the one he makes below.
             const std::string mine = u.uid == ann.uid ? aid
                 : as(u, "social.photos.getAlbums").value->list.at(0).fieldText("aid").value_or("");
             return as(u, "social.photos.upload", {{"aid", mine}, {"caption", "c"}, {"picture", SNPicture{jpeg(8)}}})
                 .errorCode;
         }},
        {"status", [&](const User& u) { return as(u, "social.users.setStatus", {{"status", "s"}}).errorCode; }},
        {"story",
         [&](const User& u) {
             return as(u, "social.feed.publishUserAction", {{"template_bundle_id", "1"}, {"template_data", "{}"}})
                 .errorCode;
         }},
        {"story on the page", [&](const User& u) { return publishOnPage(u, "{}"); }},
    };
    // What goes on past either bound.
    auto readsAndLoginsGoOn = [&](const char* past) {
        EXPECT_EQ(as(ann, "social.photos.getAlbums").errorCode, 0) << past;
        EXPECT_EQ(as(ann, "social.friends.get").errorCode, 0) << past;
        EXPECT_EQ(as(ann, "social.users.hasAppPermission", {{"ext_perm", "status_update"}}).value->text, "1") << past;
        EXPECT_EQ(
            platform::httpGet(svc.baseUrl() + "/album.php?aid=" + aid, testing_wait::httpLimits())
                .status,
            200)
            << past;
        const SNValue again = login("ann", "pw");
        EXPECT_TRUE(again.fieldText("session_key")) << past << ": a login";
    };

    // Ann fills her quota to the byte with stories.
    for (;;) {
        // Each story costs its text plus kRowBytes, so a story of room - kRowBytes bytes fills the
        // quota exactly. Example: with 300 bytes left, the story is 300 - kRowBytes bytes and
        // afterwards 0 is left, so the loop stops.
        const std::int64_t room = kQuota - svc.store->usage(ann.uid);
        if (room < socialservice::kRowBytes) break;
        const std::size_t size = std::min<std::size_t>(socialservice::kMaxStoryBytes,
                                                       std::size_t(room - socialservice::kRowBytes));
        ASSERT_EQ(as(ann, "social.feed.publishUserAction",
                     {{"template_bundle_id", "1"}, {"template_data", std::string(size, 's')}}).errorCode, 0);
    }
    EXPECT_EQ(svc.store->usage(ann.uid), kQuota);
    const std::int64_t stories = svc.store->storyCount(ann.uid);
    // All five writes are refused with the quota code and none changes usage or the story count.
    for (const Write& w : writes) {
        EXPECT_EQ(w.run(ann), socialservice::kQuotaExceeded) << w.what << " past the quota";
    }
    EXPECT_EQ(svc.store->usage(ann.uid), kQuota);
    EXPECT_EQ(svc.store->storyCount(ann.uid), stories);
    EXPECT_EQ(photoFiles(), 1u) << "no file left of a refused photo";
    readsAndLoginsGoOn("the quota");

    // Bob has his own quota; then the data folder reaches its floor for everyone.
    const User bob = signIn("bob");
    ASSERT_EQ(as(bob, "social.photos.createAlbum", {{"name", "b"}}).errorCode, 0);
    // One byte below the floor.
    g_freeBytes = kFloor - 1;
    // The operator is told once while the floor is reached, whatever the writes refused.
    testing::internal::CaptureStderr();
    for (const Write& w : writes) {
        EXPECT_EQ(w.run(bob), socialservice::kServiceUnavailable) << w.what << " at the floor";
    }
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string line = "has " + std::to_string(kFloor - 1) + " bytes free, below the " +
                             std::to_string(kFloor) + " it keeps: writes are refused\n";
    EXPECT_NE(told.find(line), std::string::npos) << told;
    // The first and last matches are one and the same, so the warning is written once although
    // five writes were refused.
    EXPECT_EQ(told.find(line), told.rfind(line)) << told;
    // Only the album made before the floor exists, and none of the refused stories was stored.
    EXPECT_EQ(svc.store->albums(bob.uid).size(), 1u);
    EXPECT_EQ(svc.store->storyCount(bob.uid), 0);
    EXPECT_EQ(photoFiles(), 1u);
    readsAndLoginsGoOn("the floor");

    // Room again: the same writes are taken.
    g_freeBytes = std::uint64_t(1) << 40;
    for (const Write& w : writes) {
        EXPECT_EQ(w.run(bob), 0) << w.what << " with room";
    }
}

TEST_F(SocialBoundsTest, UploadsAtOnceStopAtTheFloorOfFreeDisk) {
    constexpr int kUploads = 4;
    struct Uploader {
        User user;
        std::string aid;
    };
    std::vector<Uploader> uploaders;
    for (int i = 0; i < kUploads; ++i) {
        const User u = signIn("u" + std::to_string(i));
        const Reply album = as(u, "social.photos.createAlbum", {{"name", "a"}});
        ASSERT_TRUE(album.value);
        uploaders.push_back({u, album.value->fieldText("aid").value_or("")});
    }
    const platform::Bytes photo = jpeg(16);
    auto upload = [&](const Uploader& u, const platform::Bytes& bytes) {
        return as(u.user, "social.photos.upload",
                  {{"aid", u.aid}, {"caption", "c"}, {"picture", SNPicture{bytes}}})
            .errorCode;
    };

    // Room above the floor for two photos and a half; all four uploads check it before any of
    // them writes its file.
    const std::uint64_t before = kFloor + photo.size() * 5 / 2;
    g_freeBytes = before;
    {
        std::lock_guard<std::mutex> lock(g_readingMutex);
        // All four threads wait in readFreeBytes until each has read, so every upload checks free
        // space before any writes; only reservations taken at check time keep the count at two.
        g_readersAwaited = kUploads;
    }
    std::vector<int> codes(kUploads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kUploads; ++i) {
        threads.emplace_back([&, i] { codes[std::size_t(i)] = upload(uploaders[std::size_t(i)], photo); });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), int(socialservice::kServiceUnavailable)), 2);
    // Free space as if each stored file took P bytes: 2.5P less 2P leaves 0.5P above the floor.
    const std::uint64_t after = before - photoFiles() * photo.size();
    EXPECT_GE(after, kFloor) << "the uploads together passed the floor";

    // Every upload gave its reservation back, stored or refused, and so does one whose file
    // fails after its bytes were reserved.
    g_freeBytes = after;
    // With 0.5P of room left, one more photo does not fit.
    EXPECT_EQ(upload(uploaders[0], photo), socialservice::kServiceUnavailable) << "half a photo of room";
    // P more gives 1.5P of room. The 'x' bytes are refused as no photo after their space was
    // reserved, and the next upload succeeds only if that reservation was released, since keeping
    // it would leave 0.5P.
    g_freeBytes = after + photo.size();
    EXPECT_EQ(upload(uploaders[0], platform::Bytes(photo.size(), 'x')), socialservice::kInvalidPhoto);
    EXPECT_EQ(upload(uploaders[0], photo), 0) << "room for one more";
}

TEST_F(SocialBoundsTest, AFullDiskIsAServerErrorNeverAWrongPassword) {
    const User ann = signIn("ann");
    // A token taken before the disk filled.
    const auto taken = loginPage("ann", "pw");
    // The token is the auth_token parameter of the redirect's query, the part after its '?'.
    const auto token = snQueryValue(taken.redirectUrl.substr(taken.redirectUrl.find('?') + 1), "auth_token");
    ASSERT_TRUE(token) << taken.redirectUrl;

    // From here every write to the store's file fails as on a full disk, while reads go on.
    g_diskFull = true;
    struct Case {
        const char* what;
        std::string password;
        long status;
        const char* shows;
    };
    // The right password meets the failed write and gets a 503 asking to retry, never the
    // wrong-password page; a wrong password still gets its usual 200 page.
    const Case cases[] = {
        {"the right password", "pw", 503, "Please try again later."},
        {"a wrong password", "nope", 200, "Incorrect user name or password."},
    };
    for (const Case& c : cases) {
        const auto r = loginPage("ann", c.password);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.redirectUrl.empty()) << c.what;
        EXPECT_NE(text(r).find(c.shows), std::string::npos) << c.what << "\n" << text(r);
    }
    // Failures of the store are not counted as failed logins: more of them than the name is
    // allowed, and the right password still logs in afterwards.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(loginPage("ann", "pw").status, 503);
    // Exchanging the token fails as a server error while the disk is full, and the token stays
    // usable.
    const Reply exchange = call("social.auth.getSession", {{"auth_token", *token}});
    EXPECT_EQ(exchange.errorCode, socialservice::kServerError) << "not an invalid token";
    EXPECT_EQ(as(ann, "social.photos.createAlbum", {{"name", "a"}}).errorCode, socialservice::kServerError);
    EXPECT_EQ(as(ann, "social.friends.get").errorCode, 0) << "reads go on";

    // Writes work again, and the same token now exchanges for Ann's uid.
    g_diskFull = false;
    const Reply later = call("social.auth.getSession", {{"auth_token", *token}});
    EXPECT_EQ(later.value ? later.value->fieldText("uid") : std::nullopt, std::to_string(ann.uid))
        << "the token was not spent";
    EXPECT_TRUE(login("ann", "pw").fieldText("session_key"));
    EXPECT_EQ(as(ann, "social.photos.createAlbum", {{"name", "a"}}).errorCode, 0);
}

TEST_F(SocialBoundsTest, ExpiredSessionsAndTokensAreRemoved) {
    const User ann = signIn("ann");
    const User bob = signIn("bob");
    ASSERT_TRUE(loginPage("ann", "pw").redirectUrl.size());  // a token never exchanged
    const std::string file = svc.dir.file("social.sqlite");
    // Counts are read straight from the SQLite file with a query, not through the store.
    auto count = [&](const char* table) {
        return std::stoi(column(file, std::string("SELECT COUNT(*) FROM ") + table).at(0));
    };
    // Ann's and Bob's sessions, and the one token left by the login page.
    EXPECT_EQ(count("sessions"), 2);
    EXPECT_EQ(count("tokens"), 1);

    // An hour later (the sessions' time) a login removes what has expired.
    svc.now += 3600;
    const User cy = signIn("cy");
    // Only Cy's new session is left: sessions exactly sessionSeconds old count as expired, and the
    // unexchanged token is removed with them.
    EXPECT_EQ(count("sessions"), 1);
    EXPECT_EQ(count("tokens"), 0);
    EXPECT_EQ(as(ann, "social.friends.get").errorCode, socialservice::kSessionInvalid);
    EXPECT_EQ(as(cy, "social.friends.get").errorCode, 0);
    (void)bob;

    // A service started later removes them too.
    svc.now += 3600;
    socialservice::ServiceConfig config;
    config.dataDir = svc.dir.file("data");
    config.now = [this] { return svc.now.load(); };
    // With no login at all, building the new service removes Cy's session, now an hour old.
    socialservice::SocialService restarted(*svc.store, config);
    EXPECT_EQ(count("sessions"), 0);

    // A user keeps so many live sessions: the newest.
    std::vector<User> sessions;
    // Five sign-ins for Ann, each a new session; only the newest three are kept.
    for (int i = 0; i < kSessionsKept + 2; ++i) sessions.push_back(signIn("ann"));
    EXPECT_EQ(count("sessions"), kSessionsKept);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        // Example: with 5 sessions and 3 kept, indexes 0 and 1 are invalid and 2 to 4 still
        // answer.
        EXPECT_EQ(as(sessions[i], "social.friends.get").errorCode,
                  i < 2 ? socialservice::kSessionInvalid : 0) << i;
    }
}

TEST(SocialStoreUsage, TheRunningCountMatchesARecountOfAnOlderFile) {
    TempDir dir;
    const std::string file = dir.file("social.sqlite");
    std::string error;
    std::uint64_t ann = 0, bob = 0;
    std::int64_t annBytes = 0, bobBytes = 0;
    {
        auto store = socialservice::SocialStore::open(file, error);
        ASSERT_TRUE(store) << error;
        ann = *store->addUser("ann", "pw", "Ann", "Lee");
        bob = *store->addUser("bob", "pw", "Bob", "Ray");
        const auto album = store->createAlbum(ann, "name", "description", "everyone", 1);
        ASSERT_TRUE(album);
        std::filesystem::create_directories(dir.file("data/photos"));
        // The file on disk is 5000 bytes, the same size passed to addPhoto.
        dir.write("data/photos/p.jpg", std::string(5000, 'j'));
        ASSERT_TRUE(store->addPhoto(album->aid, ann, "p.jpg", "caption", 1, 10, 10, 5000));
        ASSERT_TRUE(store->addStory(ann, 1, "{\"story\":1}", 1));
        ASSERT_TRUE(store->setStatus(ann, "first status"));
        ASSERT_TRUE(store->setStatus(ann, "second"));
        ASSERT_TRUE(store->addStory(bob, 1, "{}", 1));
        annBytes = store->usage(ann);
        bobBytes = store->usage(bob);
        // The texts and the photo's 5000 bytes, plus kRowBytes for each of four rows; Bob's story
        // is counted under his own uid.
        EXPECT_EQ(annBytes, 5000 + 7 + 4 + 11 + 8 + 11 + 6 + 4 * socialservice::kRowBytes);
        // Refused past a quota, and nothing stored.
        StoreError why = StoreError::None;
        // A quota of annBytes + 1 leaves one byte, too little for a 2-byte story plus its
        // kRowBytes, so the add is refused with OverQuota.
        EXPECT_FALSE(store->addStory(ann, 1, "{}", 1, annBytes + 1, &why));
        EXPECT_EQ(why, StoreError::OverQuota);
        EXPECT_EQ(store->storyCount(ann), 1);
    }
    {
        // The file as an older version left it: no count, no photo sizes, no mark.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // Clearing stored_bytes, zeroing photo sizes and resetting the version and application id
        // make the next open count usage again from the rows.
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM stored_bytes; UPDATE photos SET bytes = 0; PRAGMA user_version = 1;"
                               "PRAGMA application_id = 0;",
                               nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = socialservice::SocialStore::open(file, error);
    ASSERT_TRUE(store) << error;
    // Counted from the rows alone, the photo's file size is unknown, so its 5000 bytes are
    // missing.
    EXPECT_EQ(store->usage(ann), annBytes - 5000) << "counted again, the file's size unknown";
    EXPECT_EQ(store->usage(bob), bobBytes);
    socialservice::ServiceConfig config;
    config.dataDir = dir.file("data");
    // Building the service with the data folder measures photos of unknown size from their files,
    // which restores the 5000 bytes.
    socialservice::SocialService service(*store, config);
    EXPECT_EQ(store->usage(ann), annBytes) << "the file's size found";
    EXPECT_TRUE(store->photosOfUnknownSize().empty());
}

TEST_F(SocialBoundsTest, RepliesDoNotGrowWithWhatTheRequestRepeats) {
    const User ann = signIn("ann");
    std::string query = "select uid,first_name,last_name,name,profile_url,pic_square,proxied_email from user where ";
    // 5000 OR clauses, every one naming Ann's uid.
    for (int i = 0; i < 5000; ++i) query += (i ? " OR uid == " : "uid == ") + std::to_string(ann.uid);
    const Reply r = as(ann, "social.profiles.query", {{"query", query}});
    ASSERT_TRUE(r.value);
    EXPECT_EQ(r.value->list.size(), 1u) << "each user once";

    // Pages refuse a parameter too long to carry on rather than quote it.
    // Past the bound in a query (its head stays within the server's limits), far past it in a
    // form.
    const std::string longState(socialservice::kMaxPageParamBytes + 100, '"');
    const std::string hugeState(30 * 1024, '"');  // 90 KB escaped, within the body limit
    const std::string key = LoopbackService::kKey;
    struct Case {
        const char* what;
        std::string path, form;  // a GET without a form
    };
    // A GET carries the parameter in its query, a POST in its form body.
    const Case cases[] = {
        {"login page", "/login.php?api_key=" + key + "&next=snconnect%3Asuccess&state=" + snPercentEscape(longState), ""},
        {"login form", "/login.php",
         "api_key=" + key + "&email=ann&pass=nope&next=snconnect%3Asuccess&state=" + snPercentEscape(hugeState)},
        {"permission page",
         "/connect/prompt_permission.php?api_key=" + key + "&session_key=" + ann.key +
             "&ext_perm=status_update&next=snconnect%3Asuccess&state=" + snPercentEscape(longState),
         ""},
        {"feed page", "/connect/prompt_feed.php",
         "session_key=" + ann.key + "&feed_info=%7B%7D&callback=snconnect%3Asuccess&state=" + snPercentEscape(hugeState)},
    };
    for (const Case& c : cases) {
        platform::HttpRequest request;
        request.url = svc.baseUrl() + c.path;
        request.followRedirects = false;
        if (!c.form.empty()) {
            request.method = "POST";
            request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
            request.body.assign(c.form.begin(), c.form.end());
        }
        const auto response = platform::httpRequest(request, testing_wait::httpLimits());
        // Each page refuses with a 400 and a short body rather than quoting the parameter back.
        EXPECT_EQ(response.status, 400) << c.what;
        EXPECT_LT(response.body.size(), 4096u) << c.what;
    }
}

// A start that cannot write for a full disk says so and stores nothing.
TEST_F(SocialBoundsTest, AStartOnAFullDiskSaysSoAndStoresNothing) {
    socialservice::SocialStore::StartAdditions start;
    start.users.push_back({"zed", "pz", "Zed", "Z"});
    std::string error;
    // The store's file is opened over the failing layer while writes fail, so the start's
    // additions cannot be written.
    g_diskFull = true;
    const auto store =
        socialservice::SocialStore::open(svc.dir.file("social.sqlite"), start, error, kFullDiskVfs);
    // Cleared before the checks so the fixture's store reads and writes normally.
    g_diskFull = false;
    EXPECT_FALSE(store);
    EXPECT_NE(error.find("social.sqlite: the disk is full"), std::string::npos) << error;
    // The fixture's store, on the same file, has no zed: nothing of the start was written.
    EXPECT_FALSE(svc.store->checkPassword("zed", "pz"));
}

}  // namespace
