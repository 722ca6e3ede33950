/*
 * Draws the high-score page: a title, then rows of cone times with medals (mode 2) or of scores,
 * with survival times on level 2 (mode 1), read from the canvas's record lists.
 * setRecordModeWithLevel only stores the wanted mode and level and starts a fade. cycle fades
 * alpha out by 0.1 per step, switches the shown mode and level once it reaches zero, then fades
 * back in, so the table changes while it is invisible. The constructor runs load and the
 * destructor runs unload.
 */
#include "game/screens/RecordObject.h"

#include "engine2d/M2DSpriteMotion.h"
#include "engine2d/M2DTextDrawer.h"
#include "game/canvas/GameCanvas.h"
#include "game/canvas/Timer.h"
#include "game/modes/ConeRules.h"
#include "game/screens/ScreenKit.h"

RecordObject::RecordObject(const std::string& name, GameCanvas* canvas, GCPanel* panel)
    : gCanvas(canvas), currentPanel(panel) {
    (void)name;
    load();
}

RecordObject::~RecordObject() {
    unload();
}

void RecordObject::load() {
    if (gCanvas) {
        gCanvas->loadTextDrawer();
        // Text drawers 0 and 4 are borrowed from the canvas; without a canvas they are not set,
        // and draw skips the title and table while they are null.
        titleTextDrawer = gCanvas->getTextDrawerWithIndex(0).get();
        resultTextDrawer = gCanvas->getTextDrawerWithIndex(4).get();
    }
    reloadText();
    recordBg = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage("QOR_res_menu_v01.png",
                                                                            "QOR_menu.anu", true);
    if (recordBg) {
        recordBg->setAnimationWithIndex(42);
    }
    mwMedal = M2DSpriteMotion::initSpriteMotionWithImageNameDataSplitImage(
        "tutorial.png", "tutorial_ingame.anu", true);
    if (mwMedal) {
        mwMedal->setScaleXScaleY(0.25f, 0.25f);
    }
    isFadeOut = isFadeIn = false;
}

void RecordObject::unload() {
    highScoreString.clear();
    // Each sprite is unloaded before it is released; a second unload finds both null and does
    // nothing.
    for (auto* s : {&recordBg, &mwMedal}) {
        if (*s) {
            (*s)->unload();
            s->reset();
        }
    }
}

void RecordObject::reloadText() {
    highScoreString = gCanvas ? gCanvas->getString("Highest Scores") : "Highest Scores";
}

void RecordObject::setRecordModeWithLevel(int mode, int level) {
    preRecordMode = mode;
    preRecordLevel = level;
    isFadeOut = isFadeIn = true;
}

void RecordObject::resetRecordObject() {
    // Unlike setRecordModeWithLevel, alpha starts at 0, so the fade-out ends on the next cycle and
    // the stored mode and level appear as it fades in.
    isFadeOut = isFadeIn = true;
    alphaValue = 0;
}

void RecordObject::cycle() {
    // The page's x follows the menu bar on every step.
    currentPosX = pagePosX(menuBarPosX);
    if (isFadeOut) {
        if (alphaValue <= 0) {
            alphaValue = 0;
            isFadeOut = false;
            recordMode = preRecordMode;
            recordLevel = preRecordLevel;
        } else {
            // A fade from 1 takes about ten steps; alpha can dip just below 0 and is clamped on
            // the following step.
            alphaValue -= 0.1f;
        }
    } else if (isFadeIn) {
        if (alphaValue >= 1) {
            alphaValue = 1;
            isFadeIn = false;
        } else {
            alphaValue += 0.1f;
        }
    }
}

std::string RecordObject::coneTimeText(double r) {
    if (r < 0) {
        return " --:--:--";
    }
    return cone::timeText(cone::recordTime(r));
}

int RecordObject::medalAnimation(double r, int current) {
    // The hundred-thousands digit picks the medal: 3 gives animation 11, 2 gives 12 and 1 gives
    // 13, so 250000 gives 12; a negative record or one under 100000 gives -1 (no medal), and 4 or
    // more keeps the current animation.
    const int m = static_cast<int>(r / 100000);
    if (r < 0 || m <= 0) {
        return -1;
    }
    switch (m) {
        case 3:
            return 11;
        case 2:
            return 12;
        case 1:
            return 13;
        default:
            return current;
    }
}

std::string RecordObject::survivalTimeText(double t) {
    // The negated test also sends NaN, zero and negative times to the dashes.
    if (!(t > 0)) {
        return " --:--:--";
    }
    // Rounded as the result page showed it.
    return Timer::minutesText(t);
}

void RecordObject::draw() {
    screens::setup2DPass();
    if (titleTextDrawer) {
        titleTextDrawer->setFontRGB(0, 0, 0);
        titleTextDrawer->drawStringWithStringXYRatioAlpha(highScoreString, currentPosX, 28, 1.0f,
                                                          alphaValue);
    }
    if (recordBg && resultTextDrawer && titleTextDrawer && gCanvas &&
        (recordMode == 1 || recordMode == 2)) {
        // Rows are one and a half background frames apart, starting half a frame plus the title's
        // font height below y 28; each row's text is centred in the frame height.
        const int fh = recordBg->getFrameHeight();
        const int step = fh * 3 / 2;
        int y = titleTextDrawer->fontHeight() + fh / 2 + 28;
        auto text = [&](const std::string& s, int x, int rowY, float r, float g, float b) {
            resultTextDrawer->setFontRGB(r, g, b);
            const int ty = static_cast<int>(rowY + (fh - resultTextDrawer->fontHeight()) / 2);
            resultTextDrawer->drawStringWithStringXYRatioAlpha(s, x, ty, 1.0f, alphaValue);
        };
        if (recordMode == 2) {
            for (int k = 1; k <= 5; ++k, y += step) {
                // Cone records are kept five per level, so row 1 of level 2 reads record 10.
                const double r = gCanvas->getConeRecord(recordLevel * 5 + k - 1);
                recordBg->setFrameWithIndex(0);
                recordBg->setAlpha(alphaValue);
                recordBg->setPositionWithXY(float(currentPosX), float(y));
                recordBg->draw();
                text(std::to_string(k) + ".", currentPosX + 10, y, 0, 0, 0);
                text(coneTimeText(r), currentPosX + 55, y, 1, 1, 1);
                const int anim = mwMedal ? medalAnimation(r, mwMedal->getAnimation()) : -1;
                if (anim >= 0) {
                    mwMedal->setAnimationWithIndex(anim);
                    mwMedal->setAlpha(alphaValue);
                    mwMedal->setScaleXScaleY(0.25f, 0.25f);
                    mwMedal->setPositionWithXY(float(currentPosX + 185),
                                               float(y + (fh - mwMedal->getFrameHeight()) / 2));
                    mwMedal->draw();
                }
            }
        } else {
            // Only levels 0 to 2 have score lists; any other level draws no rows.
            const std::vector<int>* list = recordLevel == 0   ? &gCanvas->normalScoreRecord
                                           : recordLevel == 1 ? &gCanvas->advancedScoreRecord
                                           : recordLevel == 2 ? &gCanvas->survivalScoreRecord
                                                              : nullptr;
            for (std::size_t i = 0; list && i < list->size(); ++i, y += step) {
                recordBg->setFrameWithIndex(recordLevel == 2 ? 1 : 4);
                recordBg->setAlpha(alphaValue);
                recordBg->setPositionWithXY(float(currentPosX), float(y));
                recordBg->draw();
                text(std::to_string(i + 1) + ".", currentPosX + 10, y, 0, 0, 0);
                // An empty place (no score yet) shows dashes, as the empty times do.
                text((*list)[i] > 0 ? std::to_string((*list)[i]) : std::string("--"),
                     currentPosX + 60, y, 0, 0, 0);
                if (recordLevel == 2) {
                    // A survival time beyond its list reads as -1, which shows dashes.
                    const double t = i < gCanvas->survivalTimeRecord.size()
                                         ? gCanvas->survivalTimeRecord[i]
                                         : -1.0;
                    text(survivalTimeText(t), currentPosX + 155, y, 1, 1, 1);
                }
            }
        }
    }
    if (gCanvas) {
        // The slogan is drawn in every mode, with or without the table.
        gCanvas->drawQORSlogan();
    }
}
