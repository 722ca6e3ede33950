#pragma once
// The gallery's album upload, one step per cycle over the canvas's socialUploadAlbumState
// (AlbumUploadCode): 1 ask for the album list, 3 make the album, 5 upload the shown picture,
// 7 done. The canvas's social-network callbacks move 2 to 3 or 5, 4 to 5 and 6 to 7.
//
// Game thread. The requests block until the reply was handled on the main thread, so the
// caller must hold no lock a main-thread touch handler takes.

#include <optional>
#include <string>

class GameCanvas;

// AlbumUploadCode.
enum AlbumUploadCode {
    AlbumUploadIdle = 0,
    AlbumUploadWanted = 1,
    AlbumUploadListing = 2,
    AlbumUploadNoAlbum = 3,
    AlbumUploadCreating = 4,
    AlbumUploadReady = 5,
    AlbumUploadUploading = 6,
    AlbumUploadDone = 7
};

class AlbumUpload {
  public:
    // What the step needs of the screen.
    class Host {
      public:
        virtual ~Host() = default;
        virtual void setEnableFastMenu(bool on) = 0;
        virtual void showPopupContent(const std::string& title, const std::string& content) = 0;
    };
    static constexpr int kAlbumVisibility = 3;
    static constexpr const char* kUnreadableKey = "Picture Unavailable";
    static constexpr const char* kUnreachableKey = "Social Network Unreachable";

    // One step. shownPicture: the name of the picture shown (none when none is).
    static void step(GameCanvas& canvas, const std::optional<std::string>& shownPicture,
                     Host& host);
};
