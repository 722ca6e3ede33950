/*
 * Implements the developer track recorder and its archive format. trackarchive::write builds a
 * keyed-archive dictionary with libplist and serialises it to binary. trackarchive::read checks
 * that same layout and walks it back into points, following UID references through "$objects". The
 * panel appends one point per touch event under m_trackMutex; an ended touch raises m_isSaveTrack.
 * The next cycle clears that flag and writes a copy of the list. load, at its 20 percent step, and
 * unload both empty the list.
 */
#include "game/modes/TrackBuilderPanel.h"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/canvas/GameCanvas.h"
#include "game/screens/ScreenKit.h"
#include "kit/GCDebugLog.h"
#include "kit/PropertyListCheck.h"
#include "platform/Files.h"
#include "platform/GLES.h"

namespace trackarchive {

namespace {

// Frees the whole tree when a Plist goes out of scope.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// Builds a class-description object holding the class name and its class chain, most specific
// first.
plist_t classObject(const char* name, std::initializer_list<const char*> classes) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$classname", plist_new_string(name));
    plist_t list = plist_new_array();
    for (const char* c : classes) {
        plist_array_append_item(list, plist_new_string(c));
    }
    plist_dict_set_item(dict, "$classes", list);
    return dict;
}

// Only UID nodes count as references; a plain integer in the same place is refused.
bool uidOf(plist_t node, std::uint64_t* out) {
    if (!node || plist_get_node_type(node) != PLIST_UID) {
        return false;
    }
    plist_get_uid_val(node, out);
    return true;
}

bool realOf(plist_t node, double* out) {
    if (!node || plist_get_node_type(node) != PLIST_REAL) {
        return false;
    }
    plist_get_real_val(node, out);
    return true;
}

// Reads the string in place with its explicit length. A missing or non-string node yields an empty
// result, which then fails the comparisons against "NSKeyedArchiver" and the class names.
std::string stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) {
        return {};
    }
    std::uint64_t length = 0;
    const char* s = plist_get_string_ptr(node, &length);
    return s ? std::string(s, length) : std::string();
}

}  // namespace

std::vector<std::uint8_t> write(const std::vector<ArtworkTrackData>& points) {
    // Objects: 0 "$null", 1 the array, 2 .. n+1 the points, n+2 the point class, n+3 the array
    // class.
    const std::uint64_t n = points.size();
    // The objects are appended in this exact order so their positions match the UIDs used. With 3
    // points: 0 "$null", 1 the array, 2..4 the points, 5 the point class, 6 the array class.
    const std::uint64_t pointClass = n + 2, arrayClass = n + 3;
    Plist root(plist_new_dict());
    plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root.get(), "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t array = plist_new_dict();
    plist_t members = plist_new_array();
    for (std::uint64_t i = 0; i < n; ++i) {
        // Member i is a UID reference to object 2 + i, which keeps the points in their recorded
        // order.
        plist_array_append_item(members, plist_new_uid(2 + i));
    }
    plist_dict_set_item(array, "NS.objects", members);
    plist_dict_set_item(array, "$class", plist_new_uid(arrayClass));
    plist_array_append_item(objects, array);
    for (const ArtworkTrackData& p : points) {
        plist_t point = plist_new_dict();
        plist_dict_set_item(point, "pos.x", plist_new_real(p.pos().x));
        plist_dict_set_item(point, "pos.y", plist_new_real(p.pos().y));
        plist_dict_set_item(point, "color",
                            plist_new_uint(static_cast<std::uint64_t>(std::int64_t(p.color()))));
        plist_dict_set_item(point, "$class", plist_new_uid(pointClass));
        plist_array_append_item(objects, point);
    }
    plist_array_append_item(objects, classObject("ArtworkTrackData", {"ArtworkTrackData", "NSObject"}));
    plist_array_append_item(objects,
                            classObject("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}));
    plist_dict_set_item(root.get(), "$objects", objects);
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    std::vector<std::uint8_t> out;
    // When plist_to_bin produces nothing, the result stays empty, and saveTrack treats an empty
    // result as a failed save.
    if (bin) {
        out.assign(bin, bin + length);
        plist_to_bin_free(bin);
    }
    return out;
}

std::optional<std::vector<ArtworkTrackData>> read(const std::vector<std::uint8_t>& bytes,
                                                  std::string* error) {
    auto fail = [error](const std::string& why) -> std::optional<std::vector<ArtworkTrackData>> {
        if (error) {
            *error = "track.bin: " + why;
        }
        return std::nullopt;
    };
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    // The byte count is narrowed to uint32 for libplist, so buffers that would wrap are refused,
    // together with buffers too short to be a binary property list.
    if (bytes.size() < 8 || bytes.size() > 0xffffffffu ||
        !plist_is_binary(data, std::uint32_t(bytes.size()))) {
        return fail("not a binary property list");
    }
    if (auto why = plistcheck::refusal(bytes.data(), bytes.size())) {
        return fail("not read: " + *why);
    }
    plist_t parsed = nullptr;
    plist_from_bin(data, std::uint32_t(bytes.size()), &parsed);
    Plist root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        return fail("damaged or not a property list dictionary");
    }
    if (stringOf(plist_dict_get_item(root.get(), "$archiver")) != "NSKeyedArchiver") {
        return fail("not a keyed archive");
    }
    plist_t objects = plist_dict_get_item(root.get(), "$objects");
    plist_t top = plist_dict_get_item(root.get(), "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top ||
        plist_get_node_type(top) != PLIST_DICT) {
        return fail("no objects or no top");
    }
    const std::uint32_t count = plist_array_get_size(objects);
    auto object = [&](plist_t uidNode) -> plist_t {
        std::uint64_t uid = 0;
        // A UID at or beyond the object count yields null instead of indexing out of range; every
        // caller treats null as damage.
        if (!uidOf(uidNode, &uid) || uid >= count) {
            return nullptr;
        }
        return plist_array_get_item(objects, std::uint32_t(uid));
    };
    // Follows the dictionary's "$class" UID to a class object and answers its "$classname".
    // Anything else yields an empty name, which matches no class.
    auto className = [&](plist_t dict) {
        plist_t cls = object(plist_dict_get_item(dict, "$class"));
        return cls && plist_get_node_type(cls) == PLIST_DICT
                   ? stringOf(plist_dict_get_item(cls, "$classname"))
                   : std::string();
    };
    plist_t list = object(plist_dict_get_item(top, "root"));
    // The root may be either a mutable or an immutable array.
    if (!list || plist_get_node_type(list) != PLIST_DICT ||
        (className(list) != "NSMutableArray" && className(list) != "NSArray")) {
        return fail("the root is not an array");
    }
    plist_t members = plist_dict_get_item(list, "NS.objects");
    if (!members || plist_get_node_type(members) != PLIST_ARRAY) {
        return fail("the array has no members");
    }
    std::vector<ArtworkTrackData> points;
    const std::uint32_t n = plist_array_get_size(members);
    for (std::uint32_t i = 0; i < n; ++i) {
        plist_t point = object(plist_array_get_item(members, i));
        double x = 0, y = 0;
        plist_t color = point && plist_get_node_type(point) == PLIST_DICT
                            ? plist_dict_get_item(point, "color")
                            : nullptr;
        // Each point must be a dictionary of class ArtworkTrackData with real "pos.x" and "pos.y"
        // and an integer "color". The first bad point rejects the whole file, and no partial list
        // is returned.
        if (!color || className(point) != "ArtworkTrackData" ||
            !realOf(plist_dict_get_item(point, "pos.x"), &x) ||
            !realOf(plist_dict_get_item(point, "pos.y"), &y) ||
            plist_get_node_type(color) != PLIST_UINT) {
            return fail("point " + std::to_string(i) + " is damaged");
        }
        std::uint64_t c = 0;
        plist_get_uint_val(color, &c);
        // The coordinates narrow from double to float, and the colour returns to int through
        // int64.
        points.emplace_back(platform::Point{float(x), float(y)},
                            int(static_cast<std::int64_t>(c)));
    }
    return points;
}

}  // namespace trackarchive

TrackBuilderPanel::TrackBuilderPanel(std::string name, GameCanvas* canvas)
    : UIBasePanel(std::move(name), canvas ? canvas->getLoadingPanel() : nullptr, std::nullopt,
                  canvas) {}

void TrackBuilderPanel::load(int percentage) {
    // Only the 20 percent step of the loading sequence acts; every other step returns at once.
    if (percentage != 20) {
        return;
    }
    UIBasePanel::load();
    {
        std::lock_guard lock(m_trackMutex);
        m_trackData.clear();
    }
    // A save requested before this reload is dropped along with the list.
    m_isSaveTrack = false;
}

void TrackBuilderPanel::unload() {
    {
        std::lock_guard lock(m_trackMutex);
        m_trackData.clear();
    }
    UIBasePanel::unload();
}

void TrackBuilderPanel::cycle() {
    UIBasePanel::cycle();
    // exchange reads and clears the flag in one step. A request raised during a save is therefore
    // kept for the next cycle, and one request causes one save.
    if (m_isSaveTrack.exchange(false)) {
        saveTrack();
    }
}

void TrackBuilderPanel::drawRectInView(platform::Rect rect, GCView& view) {
    (void)rect, (void)view;
    // The rect and view are ignored; every frame clears and draws the whole panel.
    beforeDraw();
    draw();
    afterDraw();
}

void TrackBuilderPanel::draw() {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screens::setup2DPass();
    UIBasePanel::draw();
}

std::vector<ArtworkTrackData> TrackBuilderPanel::trackData() const {
    std::lock_guard lock(m_trackMutex);
    // Returns a copy, so saveTrack can serialise it without holding the lock while the touch
    // handlers append.
    return m_trackData;
}

bool TrackBuilderPanel::saveTrack() {
    const std::vector<ArtworkTrackData> points = trackData();
    const auto path = platform::documentsPath(trackarchive::kFileName);
    // Without a documents path, the bare file name is only printed and logged, and nothing is
    // written.
    const std::string shown = path ? *path : std::string(trackarchive::kFileName);
    std::printf("Track FilePath = %s\n", shown.c_str());
    const std::vector<std::uint8_t> bytes = trackarchive::write(points);
    const bool ok =
        path && !bytes.empty() && platform::writeFileAtomically(*path, bytes.data(), bytes.size());
    std::printf("save successful? %d\n", ok ? 1 : 0);
    std::fflush(stdout);
    // The list is kept on success too, so every save writes all points recorded since load.
    if (!ok) {
        debuglog("track builder: cannot write " + shown + "; the points are kept");
    }
    return ok;
}

void TrackBuilderPanel::addTouchAt(platform::Point window, bool ended) {
    {
        std::lock_guard lock(m_trackMutex);
        // Turns the portrait window point into track coordinates: x becomes window.y and y becomes
        // 320 - window.x. For example, window (20, 100) is stored as (100, 300). The colour is
        // always 0.
        m_trackData.emplace_back(platform::Point{window.y, 320 - window.x}, 0);
    }
    if (ended) {
        // The handler only flags the save; the file is written on the next cycle.
        m_isSaveTrack = true;
    }
}

void TrackBuilderPanel::touchesBegan(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    (void)event;
    // Only the first touch in the set is recorded.
    if (!touches.empty() && touches.front()) {
        addTouchAt(touches.front()->locationInView(nullptr), false);
    }
}

void TrackBuilderPanel::touchesMoved(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    (void)event;
    if (!touches.empty() && touches.front()) {
        addTouchAt(touches.front()->locationInView(nullptr), false);
    }
}

void TrackBuilderPanel::touchesEnded(const platform::TouchSet& touches,
                                     const platform::TouchEventInfo& event) {
    (void)event;
    if (!touches.empty() && touches.front()) {
        addTouchAt(touches.front()->locationInView(nullptr), true);
    }
}
