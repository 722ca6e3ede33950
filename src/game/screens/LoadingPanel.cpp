/*
 * Builds the loading screen's pictures, fonts and texts on the game thread and draws them on the
 * main thread. load makes every picture and text outside the lock and swaps them in under m_mutex.
 * unload drops them under it, and drawCurrentLook draws under it, so drawing never sees a
 * half-built set. The canvas's loadingCount picks the look: 0 gives the splash picture. Any other
 * value gives the backdrop with a tip, the word, the percentage digits and the progress picture,
 * laid out by digitPlaces and progressFrame.
 */
#include "game/screens/LoadingPanel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine2d/M2DImage.h"
#include "game/canvas/GameCanvas.h"
#include "game/screens/ScreenKit.h"
#include "kit/GCView.h"
#include "platform/BitmapContext.h"
#include "platform/SystemFont.h"

LoadingPanel::LoadingPanel(std::string name, GameCanvas* canvas) : m_gCanvas(canvas) {
    (void)name;
}

LoadingPanel::~LoadingPanel() = default;

void LoadingPanel::load() {
    // Without a canvas the splash look is used, the same test drawCurrentLook makes; the backdrop
    // look builds no loadingTextImage, so that stays null.
    const bool splashLook = !m_gCanvas || m_gCanvas->loadingCount == 0;
    std::unique_ptr<M2DImage> bg, text;
    if (splashLook) {
        bg = M2DImage::initWithPathRowColCache("splash.jpg", 1, 1, true);
        text = M2DImage::initWithPathRowColCache("loading_splash.png", 1, 1, true);
        if (text) {
            text->setPositionWithXY(71, 179);
        }
    } else {
        bg = M2DImage::initWithPathRowColCache("QOR_loading_bg.jpg", 1, 1, true);
    }
    // Eleven frames in one row: digitPlaces uses frames 0-9 for the digit values and frame 10
    // after them.
    auto num = M2DImage::initWithPathRowColCache("loading_nos.png", 1, 11, true);
    auto gra = M2DImage::initWithPathRowColCache("loading_gra.png", 2, 4, true);
    if (gra) {
        // Centred across the 480-point width with its bottom at y 290; e.g. a 100-wide, 40-high
        // frame lands at (190, 250).
        gra->setPositionWithXY(static_cast<int>((480 - gra->frameWidth()) * 0.5f),
                               static_cast<int>(290 - gra->frameHeight()));
        gra->setFrame(0);
    }
    std::vector<std::string> claims;
    // Tip keys run from "Loading 01" to "Loading 08"; without a canvas the key itself is used as
    // the text.
    for (int i = 1; i <= 8; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Loading %02d", i);
        claims.push_back(m_gCanvas ? m_gCanvas->getPlainString(key) : key);
    }
    std::string word = m_gCanvas ? m_gCanvas->getPlainString("Loading") : "LOADING";
    // Reseeded with the current second on each load, so two loads in the same second draw the same
    // tip.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::string claim = claims[static_cast<std::size_t>(std::rand() % 8)];
    std::lock_guard<std::mutex> lock(m_mutex);
    // Fonts are made on the first load only; unload keeps them, and it keeps m_claim and m_word
    // too.
    if (!m_font) {
        m_font = platform::SystemFont::fontWithNameSize("Arial", 20);
    }
    if (!m_wordFont) {
        m_wordFont = platform::SystemFont::fontWithNameSize("Arial", kWordSize);
    }
    bgImage = std::move(bg);
    loadingTextImage = std::move(text);
    m_word = std::move(word);
    loadingNumImage = std::move(num);
    loadingGra = std::move(gra);
    claimList = std::move(claims);
    m_claim = std::move(claim);
}

void LoadingPanel::cycle() {
    // Each game frame only asks for a redraw; the drawing itself happens on the main thread in
    // drawRectInView.
    setNeedsDisplay();
}

void LoadingPanel::unload() {
    {
        // After this hasPictures is false and drawCurrentLook draws nothing until the next load.
        std::lock_guard<std::mutex> lock(m_mutex);
        bgImage.reset();
        loadingTextImage.reset();
        loadingNumImage.reset();
        loadingGra.reset();
        claimList.clear();
    }
    setNode(nullptr);
}

bool LoadingPanel::hasPictures() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return bgImage != nullptr;
}

void LoadingPanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect;
    screens::drawCpuView(view, [this] { drawCurrentLook(); });
}

void LoadingPanel::drawCurrentLook() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!bgImage) {
        return;  // unloaded: nothing to draw
    }
    bgImage->draw();
    // Splash look: only the splash picture and its text, with no tip, word or digits.
    if (!m_gCanvas || m_gCanvas->loadingCount == 0) {
        if (loadingTextImage) {
            loadingTextImage->draw();
        }
        return;
    }
    if (m_font) {
        // The tip is centred on the 320-point height: a 24-high line starts at y 148, in a
        // 400-wide box from x 40.
        const float h = m_font->sizeWithString(m_claim).height;
        if (platform::BitmapContext* context = platform::BitmapContext::current()) {
            context->drawTextInRect(*m_font, m_claim, {40, (320 - h) * 0.5f, 400, 200},
                                    {0, 0, 0, 1});
        }
    }
    // Called with m_mutex still held; drawLoadingWord takes no lock of its own.
    drawLoadingWord();
}

std::vector<LoadingPanel::DigitPlace> LoadingPanel::digitPlaces(int percentage, float wordWidth,
                                                                float digitWidth) {
    std::vector<DigitPlace> out;
    // Digit slots start right after the word: the hundreds slot is at 130 + wordWidth, and each
    // next slot is digitWidth further. Slots stay fixed and leading ones are left empty. With
    // wordWidth 60 and digitWidth 10, 45% puts frame 4 at 200, frame 5 at 210 and frame 10 at 220.
    // 7% fills only 210 and 220, and 100% also puts a 1 at 190.
    const float base = 130 + wordWidth;
    if (percentage >= 100) {
        out.push_back({1, static_cast<int>(base)});
    }
    if (percentage >= 10) {
        out.push_back({(percentage / 10) % 10, static_cast<int>(base + digitWidth)});
    }
    out.push_back({percentage % 10, static_cast<int>(base + 2 * digitWidth)});
    out.push_back({10, static_cast<int>(base + 3 * digitWidth)});
    return out;
}

int LoadingPanel::progressFrame(int percentage, int current, int frameCount) {
    // Eight steps over 0-100: 50% gives frame 4. 100% gives 8, past the last of eight frames, so
    // the frame shown before is kept.
    const int f = percentage * 8 / 100;
    return f >= 0 && f < frameCount ? f : current;
}

void LoadingPanel::drawLoadingWord() {
    if (!m_wordFont || !loadingNumImage || !loadingGra) {
        return;
    }
    const int percentage = loadingPercentage();
    // The language's word in the digits' colour, 4 points clear on each side.
    const float wordWidth = std::ceil(m_wordFont->sizeWithString(m_word).width) + 8;
    if (platform::BitmapContext* context = platform::BitmapContext::current()) {
        // The word box starts at x 130, the same base digitPlaces adds wordWidth to, so the digits
        // follow the word.
        context->drawTextInRect(*m_wordFont, m_word, {130, kWordTop, wordWidth, 24},
                                {0.11f, 0.13f, 0.18f, 1});
    }
    for (const DigitPlace& d :
         digitPlaces(percentage, wordWidth, loadingNumImage->frameWidth())) {
        loadingNumImage->setFrame(d.frame);
        // All digits share y 300, one point above the word's top at kWordTop.
        loadingNumImage->setPositionWithXY(d.x, 300);
        loadingNumImage->draw();
    }
    loadingGra->setFrame(
        progressFrame(percentage, loadingGra->getFrame(), loadingGra->totalFrame()));
    loadingGra->draw();
}
