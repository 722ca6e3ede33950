#pragma once
// A small retained view tree, drawn by the compositor on the main thread. Views are made and
// changed on the main thread only. Geometry follows the handheld's view system: a view has a
// centre, a size (bounds) and an affine transform about its centre; `frame` is the bounding box
// of the transformed bounds in the superview.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/Touch.h"

namespace platform {

class View;

// The owner's side of a view: drawing, layout and touches reach it on the main thread.
class ViewDelegate {
public:
    virtual ~ViewDelegate() = default;
    // The view needs its contents (after setNeedsDisplay); rect is the view's bounds.
    virtual void viewDrawRect(View& view, Rect rect) { (void)view, (void)rect; }
    virtual void viewLayoutSubviews(View& view) { (void)view; }
    virtual void viewTouchesBegan(View& view, const TouchSet& touches, const TouchEventInfo& event) {
        (void)view, (void)touches, (void)event;
    }
    virtual void viewTouchesMoved(View& view, const TouchSet& touches, const TouchEventInfo& event) {
        (void)view, (void)touches, (void)event;
    }
    virtual void viewTouchesEnded(View& view, const TouchSet& touches, const TouchEventInfo& event) {
        (void)view, (void)touches, (void)event;
    }
    virtual void viewTouchesCancelled(View& view, const TouchSet& touches,
                                      const TouchEventInfo& event) {
        (void)view, (void)touches, (void)event;
    }
};

class View : public std::enable_shared_from_this<View> {
public:
    enum class Kind { Plain, Image, GL };

    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    virtual Kind kind() const { return Kind::Plain; }

    // Geometry.
    Rect frame() const;
    virtual void setFrame(Rect frame);  // sets centre and size; keeps the transform
    Size size() const { return m_size; }
    Rect bounds() const { return {0.0f, 0.0f, m_size.width, m_size.height}; }
    Point center() const { return m_center; }
    void setCenter(Point center) {
        m_center = center;
        noteChange();
    }
    AffineTransform transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform) {
        m_transform = transform;
        noteChange();
    }
    // Own coordinates -> superview coordinates, and the transform down to the window.
    AffineTransform toSuperview() const;
    AffineTransform toWindow() const;
    Point convertFromWindow(Point windowPoint) const;
    Point convertToWindow(Point localPoint) const;

    // Appearance.
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden) {
        m_hidden = hidden;
        noteChange();
    }
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha) {
        m_alpha = alpha;
        noteChange();
    }
    Color backgroundColor() const { return m_background; }
    void setBackgroundColor(Color color) {
        m_background = color;
        noteChange();
    }
    bool opaque() const { return m_opaque; }
    void setOpaque(bool opaque) {
        m_opaque = opaque;
        noteChange();
    }
    // The view's drawn contents, stretched over its bounds (none: only the background).
    void setContents(std::shared_ptr<const Image> contents);
    std::shared_ptr<const Image> contents() const;
    // Bumped on every setContents (the compositor re-uploads when it changes).
    unsigned contentsVersion() const { return m_contentsVersion; }

    // Input.
    bool userInteractionEnabled() const { return m_userInteraction; }
    void setUserInteractionEnabled(bool on) { m_userInteraction = on; }
    bool multipleTouchEnabled() const { return m_multipleTouch; }
    void setMultipleTouchEnabled(bool on) { m_multipleTouch = on; }

    // The delegate is not owned. Any thread may clear it; the main thread reads it.
    ViewDelegate* delegate() const { return m_delegate.load(); }
    void setDelegate(ViewDelegate* delegate) { m_delegate.store(delegate); }

    // Tree. Subviews are in back-to-front order; the view holds them.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(const std::shared_ptr<View>& view);  // topmost; leaves any old superview
    void insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    // Index of a subview, or -1.
    int indexOfSubview(const View* view) const;

    // Redraw and relayout requests; the compositor serves them on the main thread.
    void setNeedsDisplay() {
        m_needsDisplay = true;
        noteChange();
    }
    void setNeedsLayout() {
        m_needsLayout = true;
        noteChange();
    }
    bool needsDisplay() const { return m_needsDisplay; }
    bool needsLayout() const { return m_needsLayout; }
    // Runs the delegate's layout and draw hooks for pending requests, then the subviews'.
    void updateIfNeeded();

    // What the window shows changed (any view's geometry, look, contents or tree, or a GL
    // view's new frame): bumps a process-wide count the compositor compares. Any thread.
    static void noteChange() { s_changes.fetch_add(1, std::memory_order_relaxed); }
    static std::uint64_t changeCount() { return s_changes.load(std::memory_order_relaxed); }

    // The deepest visible, interactive view under a point in this view's coordinates.
    std::shared_ptr<View> hitTest(Point localPoint);

    // Touch delivery: forwards to the delegate.
    virtual void touchesBegan(const TouchSet& touches, const TouchEventInfo& event);
    virtual void touchesMoved(const TouchSet& touches, const TouchEventInfo& event);
    virtual void touchesEnded(const TouchSet& touches, const TouchEventInfo& event);
    virtual void touchesCancelled(const TouchSet& touches, const TouchEventInfo& event);

private:
    static inline std::atomic<std::uint64_t> s_changes{0};
    Point m_center;
    Size m_size;
    AffineTransform m_transform;
    bool m_hidden = false;
    float m_alpha = 1.0f;
    Color m_background;
    bool m_opaque = false;
    bool m_userInteraction = true;
    bool m_multipleTouch = false;
    std::atomic<bool> m_needsDisplay{false};
    std::atomic<bool> m_needsLayout{false};
    std::atomic<ViewDelegate*> m_delegate{nullptr};
    mutable std::mutex m_contentsMutex;
    std::shared_ptr<const Image> m_contents;
    unsigned m_contentsVersion = 0;
    View* m_superview = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
};

// A view that shows a picture stretched over its bounds.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {}, std::shared_ptr<const Image> image = nullptr);
    Kind kind() const override { return Kind::Image; }
    void setImage(std::shared_ptr<const Image> image) { setContents(std::move(image)); }
    std::shared_ptr<const Image> image() const { return contents(); }
};

}  // namespace platform
