#include "engine2d/M2DImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "kit/GCDebugLog.h"
#include "platform/BitmapContext.h"
#include "platform/Files.h"
#include "platform/Jpeg.h"
#include "platform/ReadBounds.h"

namespace {

std::shared_ptr<const platform::Image> decodeBundlePicture(const std::string& name) {
    const std::optional<std::string> path = platform::bundlePath(name);
    if (!path) {
        return nullptr;
    }
    const std::optional<platform::Bytes> bytes =
        platform::readFile(*path, platform::bounds::kTexture);
    if (!bytes || bytes->size() < 3) {
        return nullptr;
    }
    std::optional<platform::Image> image;
    if ((*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8) {
        image = platform::decodeJpeg(bytes->data(), bytes->size(), *path);
    } else {
        image = platform::decodePng(bytes->data(), bytes->size(), *path);
    }
    if (!image || image->empty()) {
        return nullptr;
    }
    return std::make_shared<const platform::Image>(std::move(*image));
}

}  // namespace

std::unique_ptr<M2DImage> M2DImage::initWithPathRowColCache(const std::string& path, int row,
                                                            int col, bool cache) {
    if (row <= 0 || col <= 0) {
        return nullptr;
    }
    static std::map<std::string, std::shared_ptr<const platform::Image>> cached;
    std::shared_ptr<const platform::Image> picture;
    if (cache) {
        auto it = cached.find(path);
        if (it != cached.end()) {
            picture = it->second;
        }
    }
    if (!picture) {
        picture = decodeBundlePicture(path);
        if (!picture) {
            debuglogFormat("DEBUG_LEVEL_SYS_ERROR", "M2DImage",
                           "initWithPath:Row:Col:Cache:", "no picture " + path);
            return nullptr;
        }
        if (cache) {
            cached[path] = picture;
        }
    }
    auto image = std::make_unique<M2DImage>();
    image->m_pImage = picture;
    image->m_nRow = row;
    image->m_nCol = col;
    image->m_nTotalFrame = row * col;
    image->m_fImgWidth = float(picture->width);
    image->m_fImgHeight = float(picture->height);
    image->m_fFrameWidth = image->m_fImgWidth / float(col);
    image->m_fFrameHeight = image->m_fImgHeight / float(row);
    return image;
}

void M2DImage::setFrame(int frame) {
    if (frame >= 0 && frame < m_nTotalFrame) {
        m_nCurrentFrame = frame;
    }
}

void M2DImage::nextFrame() {
    if (m_nTotalFrame > 0) {
        m_nCurrentFrame = (m_nCurrentFrame + 1) % m_nTotalFrame;
    }
}

void M2DImage::previousFrame() {
    if (m_nTotalFrame > 0) {
        m_nCurrentFrame = m_nCurrentFrame == 0 ? m_nTotalFrame - 1 : m_nCurrentFrame - 1;
    }
}

void M2DImage::draw() {
    if (m_nCol <= 0) {
        return;
    }
    const int c = m_nCurrentFrame % m_nCol;
    const int r = m_nCurrentFrame / m_nCol;
    drawRegionWithXYWidthHeightRatio(
        static_cast<int>(float(c) * m_fFrameWidth), static_cast<int>(float(r) * m_fFrameHeight),
        static_cast<int>(m_fFrameWidth), static_cast<int>(m_fFrameHeight), m_fRatio);
}

void M2DImage::drawRegionWithXYWidthHeightRatio(int x, int y, int w, int h, float ratio) {
    if (!m_pImage) {
        return;
    }
    saveGState();
    concatCTM(m_selfMatrix);
    clipToRect({m_fPositionX, m_fPositionY, float(w) * ratio, float(h) * ratio});
    drawImageInRect(*m_pImage,
                    {m_fPositionX - ratio * float(x), m_fPositionY - ratio * float(y),
                     ratio * m_fImgWidth, ratio * m_fImgHeight},
                    1.0f);
    restoreGState();
}

void M2DImage::drawWithAlpha(float alpha) {
    if (!m_pImage || m_nCol <= 0) {
        return;
    }
    const float c = float(m_nCurrentFrame % m_nCol);
    const float r = float(m_nCurrentFrame / m_nCol);
    saveGState();
    clipToRect({m_fPositionX, m_fPositionY, m_fFrameWidth, m_fFrameHeight});
    concatCTM(m_selfMatrix);
    drawImageInRect(*m_pImage,
                    {m_fPositionX - c * m_fFrameWidth, m_fPositionY - r * m_fFrameHeight,
                     m_fImgWidth, m_fImgHeight},
                    alpha);
    restoreGState();
}

void M2DImage::drawWithRatio(float ratio) {
    if (!m_pImage || m_nCol <= 0) {
        return;
    }
    const float c = float(m_nCurrentFrame % m_nCol);
    const float r = float(m_nCurrentFrame / m_nCol);
    saveGState();
    clipToRect({m_fPositionX, m_fPositionY, ratio * m_fFrameWidth, ratio * m_fFrameHeight});
    drawImageInRect(*m_pImage,
                    {m_fPositionX - c * m_fFrameWidth, m_fPositionY - r * m_fFrameHeight,
                     ratio * m_fFrameWidth, ratio * m_fFrameHeight},
                    1.0f);
    restoreGState();
}

void M2DImage::setTransform(int kind) {
    if (kind == 0) {
        m_selfMatrix = platform::AffineTransform::identity();
        return;
    }
    if (kind != 1 && kind != 2) {
        return;
    }
    const float cx = m_fPositionX + m_fRatio * m_fFrameWidth / 2;
    const float cy = m_fPositionY + m_fRatio * m_fFrameHeight / 2;
    // About the centre: x' = 2 cx - x (and y' = 2 cy - y for the half turn).
    platform::AffineTransform about;
    about.a = -1.0f;
    about.tx = 2 * cx;
    if (kind == 2) {
        about.d = -1.0f;
        about.ty = 2 * cy;
    }
    m_selfMatrix = about.then(m_selfMatrix);
}

std::unique_ptr<platform::Image> M2DImage::createCGContextRefWithSize(platform::Size size) {
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    if (w <= 0 || h <= 0) {
        return std::make_unique<platform::Image>();
    }
    return std::make_unique<platform::Image>(w, h);
}

std::shared_ptr<const platform::Image> M2DImage::exportImageFrom(const platform::Image& context) {
    return std::make_shared<const platform::Image>(context);
}

std::shared_ptr<const platform::Image> M2DImage::createDecodedBitmapImageWithFile(
    const std::string& path) {
    std::optional<platform::Image> image = platform::readPng(path);
    if (!image || image->empty()) {
        return nullptr;
    }
    return std::make_shared<const platform::Image>(std::move(*image));
}

void M2DImage::pushContext(platform::Image* target) {
    platform::BitmapContext::push(target);
}

void M2DImage::popContext() {
    platform::BitmapContext::pop();
}

platform::Image* M2DImage::currentContext() {
    platform::BitmapContext* c = platform::BitmapContext::current();
    return c ? c->target() : nullptr;
}

void M2DImage::saveGState() {
    if (platform::BitmapContext* c = platform::BitmapContext::current()) {
        c->saveGState();
    }
}

void M2DImage::restoreGState() {
    if (platform::BitmapContext* c = platform::BitmapContext::current()) {
        c->restoreGState();
    }
}

void M2DImage::concatCTM(const platform::AffineTransform& t) {
    if (platform::BitmapContext* c = platform::BitmapContext::current()) {
        c->concatCTM(t);
    }
}

void M2DImage::clipToRect(platform::Rect rect) {
    if (platform::BitmapContext* c = platform::BitmapContext::current()) {
        c->clipToRect(rect);
    }
}

void M2DImage::drawImageInRect(const platform::Image& image, platform::Rect rect, float alpha) {
    if (platform::BitmapContext* c = platform::BitmapContext::current()) {
        c->drawImageInRect(image, rect, alpha);
    }
}
