/*
 * Drives the canvas's social-network callbacks by hand with the shared manager, without any
 * service behind it, and checks the state fields they leave. The album test feeds one list after
 * another and then the create-album and photo responses, following the upload sequence in order.
 * The login test covers both network outcomes and the canvas's message formatter.
 */
#include <gtest/gtest.h>

#include "game/canvas/GameCanvas.h"
#include "net/GCSocialManager.h"

namespace {

// Only the id, name and size are set; every other field of the album keeps its default.
GCSocialAlbum album(const std::string& aid, const std::string& name, const std::string& size) {
    GCSocialAlbum a;
    a.aid = aid;
    a.name = name;
    a.size = size;
    return a;
}

TEST(GameCanvasSocialTest, AlbumListPicksTheLastAlbumWithRoom) {
    GameCanvas canvas;
    GCSocialManager* shared = GCSocialManager::getInstanceWithApiKeyAndApiSecret("key", "secret");
    ASSERT_NE(shared, nullptr);
    GCSocialManager& manager = *shared;
    struct Case {
        std::vector<GCSocialAlbum> albums;
        int state;
        std::string aid;
    };
    // Each case gives the albums received, the expected upload state and the chosen id. Case one:
    // album 2 holds 60 and is skipped, so album 1 with 10 is chosen. Case two: both have room, so
    // the later one, 2, wins. Case three shows the name match is case-sensitive. Where nothing
    // fits, the state is 3 and no id is set.
    const Case cases[] = {
        {{album("1", "QOR J5 Experience", "10"), album("2", "QOR J5 Experience", "60")}, 5, "1"},
        {{album("1", "QOR J5 Experience", "10"), album("2", "QOR J5 Experience", "20")}, 5, "2"},
        {{album("1", "QOR J5 Experience", "59"), album("2", "qor j5 experience", "0")}, 5, "1"},
        {{album("1", "Other", "0")}, 3, ""},
        // An album without an id could take no upload.
        {{album("1", "QOR J5 Experience", "10"), album("", "QOR J5 Experience", "0")}, 5, "1"},
        {{album("", "QOR J5 Experience", "0")}, 3, ""},
        {{}, 3, ""},
    };
    for (const Case& c : cases) {
        // Clearing the id and setting busy to 1 before each case lets the expectations see only
        // this call's effect.
        canvas.currentAlbumId.clear();
        canvas.socialNetworkLoadingState = 1;
        canvas.socialManagerReceiveAlbumList(manager, c.albums);
        EXPECT_EQ(canvas.socialUploadAlbumState, c.state);
        EXPECT_EQ(canvas.currentAlbumId, c.aid);
        EXPECT_EQ(canvas.socialNetworkLoadingState, 1);  // the upload sequence goes on
    }
    // A created album is chosen at once, with state 5 as for a found album. The photo response
    // that follows gives state 7 and ends the busy state.
    canvas.socialManagerReceiveCreateAlbumResponse(manager, album("9", "QOR J5 Experience", "0"));
    EXPECT_EQ(canvas.socialUploadAlbumState, 5);
    EXPECT_EQ(canvas.currentAlbumId, "9");
    canvas.socialManagerReceiveUploadPhotoResponse(manager, GCSocialAlbumImage{});
    EXPECT_EQ(canvas.socialUploadAlbumState, 7);
    EXPECT_EQ(canvas.socialNetworkLoadingState, 0);
}

TEST(GameCanvasSocialTest, LoginOutcomesAndMessages) {
    GameCanvas canvas;
    GCSocialManager& manager = *GCSocialManager::getInstanceWithApiKeyAndApiSecret("key", "secret");
    canvas.socialNetworkLoadingState = 1;
    canvas.isSocialPopupOn = true;
    // A failed login resets the registration state to 0, ends the busy state and closes the popup.
    // A successful one sets the state to 1.
    canvas.socialManagerTrySocialLoginWithNetworkError(manager, true);
    EXPECT_EQ(canvas.socialRegState, 0);
    EXPECT_EQ(canvas.socialNetworkLoadingState, 0);
    EXPECT_FALSE(canvas.isSocialPopupOn);
    canvas.socialManagerTrySocialLoginWithNetworkError(manager, false);
    EXPECT_EQ(canvas.socialRegState, 1);

    // Only %s, %d (and %%) are filled; other directives stay as text.
    EXPECT_EQ(GameCanvas::formatMessage("Gold in %s: %s (%d%%) %n %x", {"Level 1", "00:05:43", "7"}),
              "Gold in Level 1: 00:05:43 (7%) %n %x");
    // Missing arguments fill in as empty text: one argument for three %s gives "a" and then two
    // single spaces.
    EXPECT_EQ(GameCanvas::formatMessage("%s %s %s", {"a"}), "a  ");
}

}  // namespace
