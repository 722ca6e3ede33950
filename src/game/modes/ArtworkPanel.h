#pragma once
// What the game screens with a painted floor share: the painting and captures, the corner map,
// the end screen that shows the captured floor on its board and saves it (a JPEG in the
// documents folder, then its photo-album copy and its gallery entry), the saved screen with its
// banner ("saved" only when every copy was written) held long enough to read before the gallery
// opens, and the artwork preview beside the open menu.
//
// Game thread, except touchesReachMenu (main thread).

#include <atomic>
#include <memory>
#include <string>

#include "game/modes/InGamePanel.h"
#include "game/modes/RaceArtwork.h"

class ArtworkPanel : public InGamePanel {
  public:
    static constexpr const char* kEndMenu = "ingameArtwork.xml";
    static constexpr const char* kGalleryIndex = "artworkMenu.xml";
    // Frames the saved screen shows the save's result before the gallery opens: 2 s of the
    // game's 20 frames a second. A tap opens the gallery sooner.
    static constexpr int kSavedResultCycles = 40;

    ArtworkPanel(std::string name, GameCanvas* canvas, Traits traits);
    ~ArtworkPanel() override;

    // The painting and captures; the scene's binding replaces the default after the car exists.
    void setArtwork(std::unique_ptr<RaceArtwork> art) { artwork = std::move(art); }
    RaceArtwork* getArtwork() const { return artwork.get(); }

    // A free picture name for now: "yymmdd_HHMMSS", with "_1", "_2"... when that file exists.
    static std::string getDate();
    // The picture's file, then (once it is written) its album copy and its gallery entry, with
    // the result logged; true only when all three were written. What was written is kept. Any
    // thread.
    static bool writeArtwork(RaceArtwork& art, const std::string& name, const std::string& who);

    bool isDrawMap = false;
    bool isPerpareArtComplete = false;
    bool isSaving = false;
    bool saveFailed = false;
    float imageAlphaValue = 0;
    std::string savedName;  // the last picture written
    int savedResultCycles = 0;  // frames the save's result still shows

  protected:
    // A player of the in-game atlas on that animation and frame; a one-frame picture.
    static std::unique_ptr<M2DSpriteMotion> atlas(int animation, int frame = 0);
    static std::unique_ptr<M2DOpenGLImage> picture(const char* name);

    // Load step 20: the end screen's pictures and the corner map at (mapX, 57).
    void loadArtworkPictures(float mapX);
    // Load step 40: the preview board, its sample picture and the saving banner.
    void loadArtworkSprites();
    void loadArtworkTexts();
    void unloadArtwork();

    // Entry actions of the end screen (6) and the preview (11).
    void enterArtworkState(int state);
    // The end screen's first-frame capture, banner and save; the preview's capture and fade.
    void cycleArtworkState();
    // The end screen's save, once per frame while it shows.
    virtual void cycleSave() {}
    // The end screen's "save" item.
    void pickSave();
    // The save is done: the saved screen with its result; the gallery follows.
    void showSaveResult(bool failed);
    // A tap on the saved screen opens the gallery at the next frame.
    void touchDown(platform::Point p) override;
    void refreshCornerMap();
    void drawEndScreen(const std::string* banner);
    bool drawOwnClosing() override;
    bool touchesReachMenu() const override { return !m_savingForTouches.load(); }

    std::unique_ptr<RaceArtwork> artwork;
    std::unique_ptr<M2DSpriteMotion> artworkViewBoardMW, bannerMW;
    std::unique_ptr<M2DOpenGLImage> cornerMapImage, artworkImg, artBoardImage, artworkFollowImage;
    std::string savingString, saveCompleteString, saveFailedString;

  private:
    std::atomic<bool> m_savingForTouches{false};
    bool m_savedResultTapped = false;
};
