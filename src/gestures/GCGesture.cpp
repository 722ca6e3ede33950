#include "gestures/GCGesture.h"

#include <cmath>
#include <cstdio>

#include "gestures/ControlUtil.h"
#include "kit/GCDebugLog.h"
#include "kit/RMSManager.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"

namespace {

// Coordinates beyond this are no drawing of a screen; they would not even fit a float.
constexpr double kLargestCoordinate = 1.0e6;

std::string key(char axis, std::size_t index) {
    std::string text(1, axis);
    text += std::to_string(index);
    return text;
}

}  // namespace

GCGesture::GCGesture(platform::Size size) : m_size(size) {}

std::optional<GestureShape> GCGesture::readShapeFile(const std::uint8_t* data, std::size_t size) {
    auto dict = RMSManager::dictionaryFromPropertyList(data, size);
    if (!dict) {
        return std::nullopt;
    }
    const std::size_t count = dict->size() / 2;
    if (count == 0) {
        return std::nullopt;
    }
    auto coordinate = [&](char axis, std::size_t i) -> std::optional<float> {
        auto it = dict->find(key(axis, i));
        if (it == dict->end()) {
            return 0.0f;  // a missing entry reads as 0
        }
        const double v = it->second.doubleValue().value_or(0.0);
        if (!std::isfinite(v) || std::fabs(v) > kLargestCoordinate) {
            return std::nullopt;
        }
        return static_cast<float>(v);
    };
    GestureShape shape;
    shape.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto x = coordinate('x', i), y = coordinate('y', i);
        if (!x || !y) {
            return std::nullopt;
        }
        shape.emplace_back(*x, *y);
    }
    return shape;
}

std::optional<std::string> GCGesture::writeShapeFile(const GestureShape& shape) {
    RMSManager::Dictionary dict;
    char text[64];
    for (std::size_t i = 0; i < shape.size(); ++i) {
        std::snprintf(text, sizeof text, "%f", shape[i].x);
        dict[key('x', i)] = std::string(text);
        std::snprintf(text, sizeof text, "%f", shape[i].y);
        dict[key('y', i)] = std::string(text);
    }
    return RMSManager::propertyListFromDictionary(dict);
}

bool GCGesture::addGestureMemberFromFile(const std::string& name) {
    auto fail = [&](const char* why) {
        debuglogFormat("DEBUG_LEVEL_SYS_WARN", "GCGesture", "addGestureMemberFromFile",
                       "shape \"" + name + "\" " + why);
        return false;
    };
    auto path = platform::bundlePath(name);
    if (!path) {
        return fail("not found");
    }
    platform::ReadFailure failure;
    auto bytes = platform::readFile(*path, platform::bounds::kGesture, &failure);
    if (!bytes) {
        return fail(("cannot be read: " + failure.reason).c_str());
    }
    auto shape = readShapeFile(bytes->data(), bytes->size());
    if (!shape) {
        return fail("is no shape file");
    }
    ControlUtil::transformShapeUsingWidthAndHeight(*shape, m_size.width, m_size.height);
    m_gestureSet.push_back(std::move(*shape));
    return true;
}

void GCGesture::addGestureMemberUsingPointsAndNum(const GesturePoint* points, int count) {
    GestureShape shape;
    for (int i = 0; points && i < count; ++i) {
        shape.push_back(points[i]);
    }
    ControlUtil::transformShapeUsingWidthAndHeight(shape, m_size.width, m_size.height);
    m_gestureSet.push_back(std::move(shape));
}

bool GCGesture::saveGestureMemberWithName(int index, const std::string& name) const {
    const GestureShape* shape = getGestureMemberFrom(index);
    if (!shape) {
        return false;
    }
    auto path = platform::documentsPath(name);  // plain names only
    auto text = writeShapeFile(*shape);
    return path && text && platform::writeFileAtomically(*path, *text);
}

const GestureShape* GCGesture::getGestureMemberFrom(int index) const {
    if (index < 0 || index >= gestureCount()) {
        return nullptr;
    }
    return &m_gestureSet[static_cast<std::size_t>(index)];
}

const GesturePoint* GCGesture::getPointFromAtIndex(int index, int pointIndex) const {
    const GestureShape* shape = getGestureMemberFrom(index);
    if (!shape || pointIndex < 0 || pointIndex >= static_cast<int>(shape->size())) {
        return nullptr;
    }
    return &(*shape)[static_cast<std::size_t>(pointIndex)];
}

bool GCGesture::fullyMatchedWithWithTolerancePixel(const GestureShape& shape, int tolerance) {
    for (GestureShape& templ : m_gestureSet) {
        ControlUtil::transformShapeUsingWidthAndHeight(templ, m_size.width, m_size.height);
        if (myGestureFullyMatchedWithWithTolerancePixel(templ, shape, tolerance)) {
            return true;
        }
    }
    return false;
}

bool GCGesture::myGestureFullyMatchedWithWithTolerancePixel(const GestureShape& templ,
                                                            const GestureShape& shape,
                                                            int tolerance) const {
    const int groups = m_numberOfGroup;
    const int n = static_cast<int>(templ.size());
    // A template with fewer points than groups cannot cover them all.
    if (groups <= 0 || n < groups) {
        return false;
    }
    const int s = n / groups;
    std::vector<bool> flags(static_cast<std::size_t>(groups), false);
    int matched = 0, unmatched = 0;
    for (const GesturePoint& p : shape) {
        int best = 10000;
        int group = 0;
        for (int j = 0; j < n; ++j) {
            const GesturePoint& t = templ[static_cast<std::size_t>(j)];
            const float d = ControlUtil::distanceBwtPtsAAndB({t.x, t.y}, {p.x, p.y});
            if (d < static_cast<float>(best)) {
                best = static_cast<int>(d);
                group = j / s;
            }
        }
        if (tolerance > best) {
            // Points past the last whole group belong to the last group.
            flags[static_cast<std::size_t>(std::min(group, groups - 1))] = true;
            ++matched;
        } else {
            ++unmatched;
        }
    }
    for (bool f : flags) {
        if (!f) {
            return false;
        }
    }
    const int ratio = unmatched / (unmatched + matched);
    const int limit = tolerance / 100;
    return ratio <= limit;
}
