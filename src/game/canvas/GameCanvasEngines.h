#pragma once
// The canvas's and timer's calls into the 2D engine, the menu bar and the audio facade, in one
// place. Makers return none when the object cannot be made (a missing picture, or a library not
// in the build yet); the canvas then skips the object.

#include <memory>
#include <string>

#include "game/canvas/GameFontTables.h"

class M2DTextDrawer;
class M2DOpenGLImage;
class M2DSpriteMotion;
class MediaPlayer;
class MenuBar;

// Fonts and images; none when the 2D engine is not available.
std::shared_ptr<M2DTextDrawer> canvasMakeTextDrawer(const GameFontInfo& font,
                                                    const GlyphTable& glyphs);
std::shared_ptr<M2DOpenGLImage> canvasMakeImage(const std::string& file, int rows, int cols);
std::shared_ptr<M2DSpriteMotion> canvasMakeSpriteMotion(const std::string& image,
                                                        const std::string& anu, bool split);
void canvasSetFontRGB(M2DTextDrawer& drawer, float r, float g, float b);
void canvasDrawString(M2DTextDrawer& drawer, const std::string& text, int x, int y, float ratio,
                      float alpha);
void canvasPlaceAtBottomRight(M2DOpenGLImage& image);
void canvasPlaceAtBottomRight(M2DSpriteMotion& sprite, int animation, int offset);
void canvasDrawImageFrame(M2DOpenGLImage& image, int frame, float x, float y);
void canvasDrawImage(M2DOpenGLImage& image);
void canvasDrawSprite(M2DSpriteMotion& sprite);
float canvasImageFrameHeight(M2DOpenGLImage& image);
void canvasReloadMenuText(MenuBar& bar);

// Audio; none when the audio facade is not available.
std::shared_ptr<MediaPlayer> canvasMakeMediaPlayer();
void canvasPauseAll(MediaPlayer& player);
void canvasResumeAll(MediaPlayer& player);
void canvasSetMasterVolumes(MediaPlayer& player, int music, int effects);
void canvasAllocMenuSound(MediaPlayer& player, const std::string& file);
void canvasPlayMenuMusic(MediaPlayer& player, const std::string& file);
void canvasStopMenuMusic(MediaPlayer& player, const std::string& file);
