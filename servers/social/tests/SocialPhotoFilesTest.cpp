// Photo files and their rows: an upload ended at any step (as by a killed process) leaves no file
// that a start cannot sweep, a start sweeps those and nothing else, and never the file of an
// upload under way.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include "SocialServiceFixture.h"

namespace {

using socialservice::UploadStep;

// Set by a test, read by the service's threads: the step an upload ends at (-1: none), and
// the step at which a start runs beside the upload (-1: none) with the photo files it left.
std::atomic<int> g_stopAt{-1};
std::atomic<int> g_startAt{-1};
std::atomic<std::size_t> g_filesAfterStart{0};

class SocialPhotoFilesTest : public SocialServiceTest {
  protected:
    SocialPhotoFilesTest()
        : SocialServiceTest([this](socialservice::ServiceConfig& c) {
              c.uploadGoesOn = [this](UploadStep step) {
                  if (g_startAt == int(step)) {
                      start();
                      g_filesAfterStart = photoFiles().size();
                  }
                  return g_stopAt != int(step);
              };
          }) {}
    ~SocialPhotoFilesTest() override {
        g_stopAt = -1;
        g_startAt = -1;
    }

    // Signs ann in with an album: her session key and secret, and the album.
    void signInWithAnAlbum() {
        svc.store->addUser("ann", "pw", "Ann", "A");
        const SNValue s = login("ann", "pw");
        key = s.fieldText("session_key").value_or("");
        secret = s.fieldText("secret").value_or("");
        const auto uid = std::stoull(s.fieldText("uid").value_or("0"));
        svc.store->setPermission(uid, "status_update", true);
        const Reply album = call("social.photos.createAlbum", {{"name", "a"}}, key, secret);
        ASSERT_TRUE(album.value) << album.errorCode;
        aid = album.value->fieldText("aid").value_or("");
    }
    Reply upload() {
        ++svc.now;  // a call of its own
        return call("social.photos.upload", {{"aid", aid}, {"caption", "c"}, {"picture", SNPicture{jpeg(16)}}},
                    key, secret);
    }
    // What a start of the service on the same folder does.
    void start() {
        socialservice::ServiceConfig config;
        config.dataDir = svc.dir.file("data");
        config.now = [this] { return svc.now.load(); };
        socialservice::SocialService started(*svc.store, config);
    }
    std::string photos() const { return svc.dir.file("data/photos"); }
    std::set<std::string> photoFiles() const {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(photos()))
            files.insert(entry.path().filename().string());
        return files;
    }
    std::set<std::string> namedFiles() const {
        const auto rows = column(svc.dir.file("social.sqlite"), "SELECT file FROM photos");
        return {rows.begin(), rows.end()};
    }

    std::string key, secret, aid;
};

TEST_F(SocialPhotoFilesTest, AnUploadEndedAtAnyStepLeavesNoFileWithoutItsRowAfterAStart) {
    signInWithAnAlbum();
    ASSERT_EQ(upload().errorCode, 0);  // a photo stored before, which every start keeps
    // Files a start does not take for photo files stay whatever they are.
    const std::string outside = svc.dir.file("outside.jpg");
    svc.dir.write("outside.jpg", "not ours");
    const std::string link = std::string(32, 'a') + ".jpg", other = "notes.txt",
                      upper = std::string(32, 'A') + ".jpg";
    ASSERT_EQ(::symlink(outside.c_str(), (photos() + "/" + link).c_str()), 0);
    for (const std::string& name : {other, upper}) svc.dir.write("data/photos/" + name, "x");
    const std::set<std::string> strangers{link, other, upper};

    struct Case {
        UploadStep step;
        std::size_t stored;  // photos stored once the upload ended there
    };
    const Case cases[] = {
        {UploadStep::FileMade, 1}, {UploadStep::FileWritten, 1}, {UploadStep::RowStored, 2}};
    for (const Case& c : cases) {
        g_stopAt = int(c.step);
        EXPECT_EQ(upload().errorCode, socialservice::kServerError) << int(c.step);
        g_stopAt = -1;
        start();
        std::set<std::string> expected = namedFiles();
        expected.insert(strangers.begin(), strangers.end());
        EXPECT_EQ(photoFiles(), expected) << int(c.step);
        EXPECT_EQ(namedFiles().size(), c.stored) << int(c.step);
        for (const std::string& file : namedFiles()) {
            EXPECT_EQ(std::filesystem::file_size(photos() + "/" + file), jpeg(16).size()) << file;
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(photos() + "/" + link));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(SocialPhotoFilesTest, AStartBesideAnUploadUnderWayLeavesItsFile) {
    signInWithAnAlbum();
    g_startAt = int(UploadStep::FileWritten);
    const Reply stored = upload();
    g_startAt = -1;
    ASSERT_TRUE(stored.value) << stored.errorCode;
    EXPECT_EQ(g_filesAfterStart.load(), 1u);
    EXPECT_EQ(photoFiles(), namedFiles());
    const std::string src = stored.value->fieldText("src").value_or("");
    ASSERT_NE(src.find("/photos/"), std::string::npos) << src;
    platform::HttpRequest get;
    get.url = svc.baseUrl() + src.substr(src.find("/photos/"));
    const platform::HttpResponse photo = platform::httpRequest(get, testing_wait::httpLimits());
    EXPECT_EQ(photo.status, 200) << src;
    EXPECT_EQ(photo.body, jpeg(16));
}

}  // namespace
