/*
 * Thin wrappers that route canvas calls to the 2D engine, the menu bar and the media player, so
 * callers need only forward declarations of those types. The makers pass their results back as
 * they come from the engine factories, and the text-drawer maker checks that result before loading
 * its glyph table. The audio helpers bundle the calls each menu sound step needs.
 */
#include "game/canvas/GameCanvasEngines.h"

#include "game/ui/MenuBar.h"

#include "engine2d/M2DOpenGLImage.h"
#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "sound/MediaPlayer.h"

std::shared_ptr<M2DTextDrawer> canvasMakeTextDrawer(const GameFontInfo& font,
                                                    const GlyphTable& glyphs) {
    std::shared_ptr<M2DTextDrawer> drawer =
        M2DTextDrawer::initWithPathSpacingFontHeightSpaceWidthIsOpenGL(
            font.image, font.spacing, font.height, font.spaceWidth, true);
    if (drawer) {
        // Flattens the 155-by-3 glyph table row by row into one array for setMatrix; for example,
        // glyph 2 column 1 lands at index 2*3+1 = 7.
        int rows[155 * 3];
        for (std::size_t r = 0; r < 155; ++r) {
            for (std::size_t k = 0; k < 3; ++k) {
                rows[r * 3 + k] = glyphs[r][k];
            }
        }
        drawer->setMatrix(rows);
    }
    return drawer;
}

std::shared_ptr<M2DOpenGLImage> canvasMakeImage(const std::string& file, int rows, int cols) {
    return M2DOpenGLImage::initWithPathRowColData(file, rows, cols, {});
}

std::shared_ptr<M2DSpriteMotion> canvasMakeSpriteMotion(const std::string& image,
                                                        const std::string& anu, bool split) {
    return M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(image, anu, split);
}

void canvasSetFontRGB(M2DTextDrawer& drawer, float r, float g, float b) {
    drawer.setFontRGB(r, g, b);
}

void canvasDrawString(M2DTextDrawer& drawer, const std::string& text, int x, int y, float ratio,
                      float alpha) {
    drawer.drawStringWithStringXYRatioAlpha(text, x, y, ratio, alpha);
}

void canvasPlaceAtBottomRight(M2DOpenGLImage& image) {
    // Anchors the frame's bottom-right corner to a 480-by-320 screen; a 64-by-32 frame goes to x
    // 416, y 288.
    image.setPositionWithXY(static_cast<int>(480.0f - image.getFrameWidth()),
                            static_cast<int>(320.0f - image.getFrameHeight()));
}

void canvasPlaceAtBottomRight(M2DSpriteMotion& sprite, int animation, int offset) {
    // Animation and offset are set before the frame size is read below.
    sprite.setAnimationWithIndex(animation);
    sprite.setAnimationOffsetWithIndex(offset);
    sprite.setPositionWithXY(480.0f - static_cast<float>(sprite.getFrameWidth()),
                             320.0f - static_cast<float>(sprite.getFrameHeight()));
}

void canvasDrawImageFrame(M2DOpenGLImage& image, int frame, float x, float y) {
    // Frame and position are set before draw, so this draw uses both.
    image.setFrame(frame);
    image.setPositionWithXY(static_cast<int>(x), static_cast<int>(y));
    image.draw();
}

void canvasDrawImage(M2DOpenGLImage& image) {
    image.draw();
}
void canvasDrawSprite(M2DSpriteMotion& sprite) {
    sprite.draw();
}
float canvasImageFrameHeight(M2DOpenGLImage& image) {
    return image.getFrameHeight();
}

void canvasReloadMenuText(MenuBar& bar) { bar.reloadText(); }

std::shared_ptr<MediaPlayer> canvasMakeMediaPlayer() {
    auto player = std::make_shared<MediaPlayer>();
    // The audio session is acquired and set to playback before the player is handed out.
    player->acquireAudioSession();
    player->setAudioSessionToPlayback();
    return player;
}

void canvasPauseAll(MediaPlayer& player) {
    player.pauseAllTrack();
}
void canvasResumeAll(MediaPlayer& player) {
    player.resumeAllTrack();
}

void canvasSetMasterVolumes(MediaPlayer& player, int music, int effects) {
    player.setBackgroundMusicMasterVolume(music);
    player.setSoundEffectMasterVolume(effects);
}

void canvasAllocMenuSound(MediaPlayer& player, const std::string& file) {
    player.allocSoundEffectTrack(file);
    // Effects get full volume 100 and a replay count of 1.
    player.setTrackVolumeWithVolume(file, 100);
    player.setTrackReplayTimesWithReplayTimes(file, 1);
}

void canvasPlayMenuMusic(MediaPlayer& player, const std::string& file) {
    player.allocBackgroundMusicTrack(file);
    // Music gets volume 30 and a replay count of -1, both set before playTrack starts it.
    player.setTrackVolumeWithVolume(file, 30);
    player.setTrackReplayTimesWithReplayTimes(file, -1);
    player.playTrack(file);
}

void canvasStopMenuMusic(MediaPlayer& player, const std::string& file) {
    // Stops the named track first; the release call takes no file name.
    player.stopTrack(file);
    player.releaseBackgroundMusicTrack();
}
