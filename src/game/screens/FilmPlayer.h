#pragma once
// A panel's film player: the film fills the screen, and when it ends the panel's
// myMovieFinishedCallBack runs while the panel still lives. Main thread; not started.

#include <memory>
#include <string>

#include "kit/GCPanel.h"
#include "platform/Files.h"
#include "platform/MoviePlayer.h"
#include "platform/ReadBounds.h"

namespace screens {

// Why a film of the bundle cannot be played, for its line: "missing", or "is" and what is there
// instead ("is a FIFO (not a regular file)").
inline std::string filmProblem(const std::string& file) {
    if (!platform::isPlainFileName(file)) {
        return "missing";
    }
    const std::string path = platform::bundleDir() + "/" + file;
    const auto failure = platform::readFileFailure(path, platform::bounds::kFilm);
    const auto odd = failure ? platform::describeUnreadable(path, failure->reason) : std::nullopt;
    return odd ? "is " + *odd : "missing";
}

template <class Panel>
std::shared_ptr<platform::MoviePlayer> filmPlayer(Panel& panel, const std::string& path,
                                                  platform::MoviePlayer::ControlMode controls) {
    std::shared_ptr<platform::MoviePlayer> movie = platform::makeMoviePlayer(path);
    movie->setScalingMode(platform::MoviePlayer::ScalingAspectFill);
    movie->setMovieControlMode(controls);
    std::weak_ptr<GCPanel> self = panel.weak_from_this();
    movie->setFinishedHandler([self] {
        if (auto p = self.lock()) {
            static_cast<Panel&>(*p).myMovieFinishedCallBack();
        }
    });
    return movie;
}

}  // namespace screens
