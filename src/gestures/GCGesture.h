#pragma once
// The templates of one shape, normalised to a size, and the rule that matches a stroke against
// them. Each template's points are cut into numberOfGroup consecutive groups; a stroke matches a
// template when every group has a template point nearest to some stroke point closer than the
// tolerance.
//
// Template files are property-list dictionaries "x0", "y0", "x1", ... of "%f" texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gestures/GesturePoint.h"
#include "platform/Geometry.h"

class GCGesture {
  public:
    explicit GCGesture(platform::Size size);
    virtual ~GCGesture() = default;

    // The bundle file of that full name. False (and a console line) when it cannot be read as a
    // template; nothing is added then.
    bool addGestureMemberFromFile(const std::string& name);
    void addGestureMemberUsingPointsAndNum(const GesturePoint* points, int count);
    // Writes the template to the documents file of that plain name, atomically.
    bool saveGestureMemberWithName(int index, const std::string& name) const;
    int gestureCount() const { return static_cast<int>(m_gestureSet.size()); }
    const GestureShape* getGestureMemberFrom(int index) const;
    const GesturePoint* getPointFromAtIndex(int index, int pointIndex) const;
    // Whether the shape matches any template (each normalised to the size first).
    bool fullyMatchedWithWithTolerancePixel(const GestureShape& shape, int tolerance);
    bool myGestureFullyMatchedWithWithTolerancePixel(const GestureShape& templ,
                                                     const GestureShape& shape,
                                                     int tolerance) const;
    int numberOfGroup() const { return m_numberOfGroup; }
    void setNumberOfGroup(int groups) { m_numberOfGroup = groups; }
    platform::Size size() const { return m_size; }

    // A template from a file's bytes: the points, or nothing when the bytes are no dictionary,
    // hold no point, or hold a coordinate that is no finite number of a sensible size.
    static std::optional<GestureShape> readShapeFile(const std::uint8_t* data, std::size_t size);
    // The file's text for a template.
    static std::optional<std::string> writeShapeFile(const GestureShape& shape);

  private:
    std::vector<GestureShape> m_gestureSet;
    int m_numberOfGroup = 20;
    platform::Size m_size;
};
