#pragma once
// The media screen: an animated background or one of the photographs (picked from the bar,
// cross-faded, then paged, dragged and pinched with the viewer), and the films: a black fade,
// the first film, then the full-length film in the player's language, after which the menu
// music comes back and the black fades away.
//
// Threads: menu picks, the cycle and drawing run on the game thread; starting a film and its end
// run on the main thread. The film flags and the black alpha change together under the panel's
// lock, which is never held while one thread waits for the other. A film that is missing from
// the bundle counts as ended at once. The touch handlers (main thread) only record what the
// fingers did in the viewer; the cycle moves and pages the pictures.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/screens/PhotoViewer.h"
#include "game/ui/UIBasePanel.h"

class M2DOpenGLImage;
class M2DSpriteMotion;

namespace platform {
class MoviePlayer;
}

class MediaPanel : public UIBasePanel {
  public:
    enum MediaBackgroundState { BackgroundAnimation = 0, BackgroundPicture = 1 };
    static constexpr const char* kFirstFilm = "qor_j5.m4v";
    static constexpr const char* kFilmEnglish = "full_lenght_eng.m4v";
    static constexpr const char* kFilmGerman = "full_lenght_ger.m4v";

    MediaPanel(std::string name, GameCanvas* canvas);
    ~MediaPanel() override;

    void load(int percentage) override;
    void unload() override;
    void cycle() override;
    void drawRectInView(platform::Rect rect, GCView& view) override;
    void draw() override;
    void selectedTitleIndexWithSubMenuIndexWithMenuName(int title, int item,
                                                        const std::string& name) override;
    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEventInfo& event) override;
    void resumeApp() override;

    // Main thread: the films.
    void playMovie(const std::string& file);
    void myMovieFinishedCallBack();
    void resumeMovie();

    // Game thread: the content's fade step, and the black section of the drawing (which starts
    // the first film once the screen is black); answers the black's alpha to draw, 0 for none.
    void cycleBackgroundFade();
    float cycleBlackFade();
    // Places the current page and its neighbours.
    void resetArtworkPosition();

    // State, for tests.
    int pageCount() const;
    void setPageCountForTest(int n) { m_pageCountOverride = n; }
    bool isMoviePlaying() const { return m_isMoviePlaying.load(); }
    bool isGoingToPlayMovie() const;
    bool isDisplayingLink() const;
    float blackAlpha() const;
    float backgroundAlpha() const { return m_backgroundAlpha; }
    int backgroundState() const { return m_backgroundState; }
    int currentPictureIndex() const { return m_currentPictureIndex.load(); }
    const PhotoViewer& viewer() const { return m_viewer; }
    // The top-left corners of the current, next and previous page sprites.
    platform::Point picturePosition(int which) const;
    int backgroundAnimation() const { return m_backgroundAnimation; }
    bool isBackgroundFadingOut() const { return m_isBackgroundFadingOut; }
    bool isBackgroundFadingIn() const { return m_isBackgroundFadingIn; }
    const std::vector<std::string>& videoPath() const { return m_videoPath; }
    int lastMenuIndex() const { return m_lastMenuIndex; }

  private:
    bool viewerMayAct() const;
    void viewerStep();

    int m_lastMenuIndex = -1;
    bool m_isBackgroundFadingOut = false, m_isBackgroundFadingIn = false;
    float m_backgroundAlpha = 0;
    std::atomic<int> m_currentPictureIndex{-1};  // read by the touch handlers
    int m_nextPictureIndex = 0, m_previousPictureIndex = -2;
    std::vector<std::string> m_videoPath;
    std::unique_ptr<M2DSpriteMotion> mediaPictures, mediaNextPictures, mediaPreviousPictures;
    std::unique_ptr<M2DOpenGLImage> bgImage;
    std::unique_ptr<M2DSpriteMotion> mmBackgroundMW;
    int m_backgroundAnimation = 0;
    int m_nextBackgroundState = BackgroundAnimation, m_backgroundState = BackgroundAnimation;
    platform::Point m_defaultImagePosition{0, 0};
    int m_pageCountOverride = -1;
    // Paging, drag and pinch of the shown photograph.
    PhotoViewer m_viewer{PhotoViewer::kMedia};
    platform::TouchSet m_touchesList;  // main thread only
    // The films: guarded by the panel's lock, except the player (main thread only).
    mutable std::recursive_mutex m_panelMutex;
    bool m_isDisplayingLink = false;
    bool m_isGoingToPlayMovie = false;
    bool m_isStartingMovie = false;  // the first film was asked of the main thread
    float m_blackAlpha = 0;
    std::atomic<bool> m_isMoviePlaying{false};
    std::shared_ptr<platform::MoviePlayer> movie;
};
