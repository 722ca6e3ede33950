#include "game/screens/AlbumUpload.h"

#include "game/canvas/GameCanvas.h"
#include "kit/GCDebugLog.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"

namespace {

bool loggedIn(GameCanvas& canvas) {
    return canvas.socialManager && canvas.socialManager->isLogin();
}

// Ends the upload: idle, requests idle (the busy overlay goes and touches work again).
void stop(GameCanvas& canvas, const std::string& why) {
    debuglog("gallery upload stopped: " + why);
    canvas.socialUploadAlbumState = AlbumUploadIdle;
    canvas.socialNetworkLoadingState = 0;
}

}  // namespace

void AlbumUpload::step(GameCanvas& canvas, const std::optional<std::string>& shownPicture,
                       Host& host) {
    const int state = canvas.socialUploadAlbumState;
    // Logged out on the way: stop rather than ask again every cycle.
    if ((state == AlbumUploadWanted || state == AlbumUploadNoAlbum || state == AlbumUploadReady) &&
        !loggedIn(canvas)) {
        // A player with a session whose service is down is told so, not left guessing.
        const bool unreachable = canvas.socialManager && canvas.socialManager->hasSession();
        stop(canvas, unreachable ? "the service cannot be reached" : "not logged in");
        host.setEnableFastMenu(true);
        if (unreachable) {
            host.showPopupContent("", canvas.getString(kUnreachableKey));
        }
        return;
    }
    switch (state) {
        case AlbumUploadWanted:
            debuglog("gallery upload: album list");
            canvas.sendSNRequestToGetAlbumList();
            host.setEnableFastMenu(true);
            break;
        case AlbumUploadNoAlbum:
            debuglog("gallery upload: new album");
            canvas.sendSNRequestToCreateAlbum(
                GameCanvas::kAlbumName, canvas.getPlainString("Album Desciption"), kAlbumVisibility);
            break;
        case AlbumUploadReady: {
            // The picture is read again: it must still be a readable JPEG of the documents
            // folder, else nothing would ever answer the request.
            std::optional<platform::Bytes> jpeg;
            if (shownPicture) {
                if (auto path = XmlRWer::picturePathForName(*shownPicture)) {
                    jpeg = platform::readFile(*path, platform::bounds::kGalleryPicture);
                }
            }
            if (!jpeg || jpeg->empty() ||
                !platform::decodeJpeg(jpeg->data(), jpeg->size(), "upload picture")) {
                stop(canvas, "the picture cannot be read");
                host.showPopupContent("", canvas.getString(kUnreadableKey));
                return;
            }
            debuglog("gallery upload: " + *shownPicture + ".jpg into album " +
                     canvas.currentAlbumId);
            canvas.sendSNRequestToUploadCapture(*jpeg, canvas.currentAlbumId,
                                                canvas.getPlainString("Caption"));
            break;
        }
        case AlbumUploadDone:
            debuglog("gallery upload: done");
            canvas.socialUploadAlbumState = AlbumUploadIdle;
            break;
        default:
            break;
    }
}
