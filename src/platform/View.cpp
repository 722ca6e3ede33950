#include "platform/View.h"

#include <algorithm>
#include <cmath>

namespace platform {

View::View(Rect frame) { View::setFrame(frame); }

View::~View() {
    for (auto& sub : m_subviews) {
        sub->m_superview = nullptr;
    }
}

Rect View::frame() const {
    // Bounding box of the transformed bounds, about the centre.
    float hw = m_size.width / 2.0f;
    float hh = m_size.height / 2.0f;
    Point corners[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (Point c : corners) {
        Point p = m_transform.apply(c);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {m_center.x + minX, m_center.y + minY, maxX - minX, maxY - minY};
}

void View::setFrame(Rect frame) {
    m_center = {frame.x + frame.width / 2.0f, frame.y + frame.height / 2.0f};
    m_size = {frame.width, frame.height};
    noteChange();
}

AffineTransform View::toSuperview() const {
    // Own point -> centred -> transformed -> moved to the centre.
    AffineTransform centre{1, 0, 0, 1, -m_size.width / 2.0f, -m_size.height / 2.0f};
    AffineTransform place{1, 0, 0, 1, m_center.x, m_center.y};
    return centre.then(m_transform).then(place);
}

AffineTransform View::toWindow() const {
    AffineTransform t = toSuperview();
    for (const View* v = m_superview; v; v = v->m_superview) {
        t = t.then(v->toSuperview());
    }
    return t;
}

Point View::convertFromWindow(Point windowPoint) const {
    return toWindow().inverted().apply(windowPoint);
}

Point View::convertToWindow(Point localPoint) const { return toWindow().apply(localPoint); }

void View::setContents(std::shared_ptr<const Image> contents) {
    std::lock_guard<std::mutex> lock(m_contentsMutex);
    m_contents = std::move(contents);
    ++m_contentsVersion;
    noteChange();
}

std::shared_ptr<const Image> View::contents() const {
    std::lock_guard<std::mutex> lock(m_contentsMutex);
    return m_contents;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    if (!view || view.get() == this) {
        return;
    }
    if (view->m_superview == this) {
        bringSubviewToFront(view.get());
        return;
    }
    insertSubviewAt(view, m_subviews.size());
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view || view.get() == this) {
        return;
    }
    std::shared_ptr<View> keep = view;
    if (view->m_superview) {
        view->removeFromSuperview();
    }
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->m_superview = this;
    noteChange();
}

void View::removeFromSuperview() {
    View* parent = m_superview;
    if (!parent) {
        return;
    }
    m_superview = nullptr;
    auto& list = parent->m_subviews;
    auto it = std::find_if(list.begin(), list.end(),
                           [this](const std::shared_ptr<View>& v) { return v.get() == this; });
    if (it != list.end()) {
        std::shared_ptr<View> keepAlive = *it;  // released after the list is consistent
        list.erase(it);
    }
    noteChange();
}

int View::indexOfSubview(const View* view) const {
    for (std::size_t i = 0; i < m_subviews.size(); ++i) {
        if (m_subviews[i].get() == view) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void View::bringSubviewToFront(const View* view) {
    int index = indexOfSubview(view);
    if (index < 0) {
        return;
    }
    auto keep = m_subviews[static_cast<std::size_t>(index)];
    m_subviews.erase(m_subviews.begin() + index);
    m_subviews.push_back(keep);
    noteChange();
}

void View::sendSubviewToBack(const View* view) {
    int index = indexOfSubview(view);
    if (index < 0) {
        return;
    }
    auto keep = m_subviews[static_cast<std::size_t>(index)];
    m_subviews.erase(m_subviews.begin() + index);
    m_subviews.insert(m_subviews.begin(), keep);
    noteChange();
}

void View::updateIfNeeded() {
    std::shared_ptr<View> self = shared_from_this();
    if (m_needsLayout.exchange(false)) {
        if (ViewDelegate* d = delegate()) {
            d->viewLayoutSubviews(*this);
        }
    }
    if (m_needsDisplay.exchange(false)) {
        if (ViewDelegate* d = delegate()) {
            d->viewDrawRect(*this, bounds());
        }
    }
    // The hooks may change the tree: walk a copy.
    auto subviews = m_subviews;
    for (auto& sub : subviews) {
        sub->updateIfNeeded();
    }
}

std::shared_ptr<View> View::hitTest(Point p) {
    if (m_hidden || m_alpha <= 0.01f || !m_userInteraction) {
        return nullptr;
    }
    if (!bounds().contains(p)) {
        return nullptr;
    }
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        Point local = (*it)->toSuperview().inverted().apply(p);
        if (auto hit = (*it)->hitTest(local)) {
            return hit;
        }
    }
    return shared_from_this();
}

void View::touchesBegan(const TouchSet& touches, const TouchEventInfo& event) {
    if (ViewDelegate* d = delegate()) {
        d->viewTouchesBegan(*this, touches, event);
    }
}
void View::touchesMoved(const TouchSet& touches, const TouchEventInfo& event) {
    if (ViewDelegate* d = delegate()) {
        d->viewTouchesMoved(*this, touches, event);
    }
}
void View::touchesEnded(const TouchSet& touches, const TouchEventInfo& event) {
    if (ViewDelegate* d = delegate()) {
        d->viewTouchesEnded(*this, touches, event);
    }
}
void View::touchesCancelled(const TouchSet& touches, const TouchEventInfo& event) {
    if (ViewDelegate* d = delegate()) {
        d->viewTouchesCancelled(*this, touches, event);
    }
}

ImageView::ImageView(Rect frame, std::shared_ptr<const Image> image) : View(frame) {
    setContents(std::move(image));
}

}  // namespace platform
