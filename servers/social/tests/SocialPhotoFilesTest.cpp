// Photo files and their rows: an upload ended at any step (as by a killed process) leaves no file
// that a start cannot sweep, a start sweeps those and nothing else, and never the file of an
// upload under way.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "SocialServiceFixture.h"

namespace {

using socialservice::UploadStep;

std::optional<UploadStep> g_stopAt;                 // the step an upload ends at
std::function<void(UploadStep)> g_duringUpload;  // runs at each step

class SocialPhotoFilesTest : public SocialServiceTest {
  protected:
    SocialPhotoFilesTest()
        : SocialServiceTest([](socialservice::ServiceConfig& c) {
              c.uploadGoesOn = [](UploadStep step) {
                  if (g_duringUpload) g_duringUpload(step);
                  return !(g_stopAt && *g_stopAt == step);
              };
          }) {}
    ~SocialPhotoFilesTest() override {
        g_stopAt.reset();
        g_duringUpload = {};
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
        g_stopAt = c.step;
        EXPECT_EQ(upload().errorCode, socialservice::kServerError) << int(c.step);
        g_stopAt.reset();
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
    std::size_t filesDuringUpload = 0;
    g_duringUpload = [&](UploadStep step) {
        if (step == UploadStep::FileWritten) {
            start();
            filesDuringUpload = photoFiles().size();
        }
    };
    const Reply stored = upload();
    g_duringUpload = {};
    ASSERT_TRUE(stored.value) << stored.errorCode;
    EXPECT_EQ(filesDuringUpload, 1u);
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
