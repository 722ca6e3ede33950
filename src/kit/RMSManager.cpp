/*
 * Keeps the record store as an in-memory map of named values behind one mutex, loads it from a
 * property list in the documents folder (or the bundle's default copy), and saves it back whole.
 * Loading runs raw bytes through plistcheck::refusal, has libplist parse them, and converts each
 * top-level key with valueFromPlist, keeping only booleans, integers, reals, strings and arrays of
 * these. Saving builds a libplist tree with plistFromValue, tries XML and then binary, and keeps a
 * form only if reading it back gives an equal dictionary. m_unreadable links the two paths: a file
 * that a load could not take in is never written over by a later save.
 */
#include "kit/RMSManager.h"

#include <plist/plist.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "kit/GCDebugLog.h"
#include "kit/PropertyListCheck.h"
#include "kit/TextUtil.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/ReadBounds.h"
#include "platform/SetAside.h"

// A store the read lets through is one the property-list check may take.
static_assert(platform::bounds::kRecordStore.maxBytes == plistcheck::kMaxBytes);
static_assert(platform::bounds::kDefaultRecordStore.maxBytes == plistcheck::kMaxBytes);

namespace {

// Arrays nested deeper than this are not a store of ours.
constexpr int kMaxDepth = 16;

// Owns a whole libplist tree through its root, so every early return in dictionaryFromPropertyList
// and propertyListFromDictionary releases it.
struct PlistDeleter {
    void operator()(void* node) const {
        if (node) {
            plist_free(node);
        }
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Reals become ints by truncation toward zero, saturated at the int range: 3e10 gives INT_MAX,
// -2.7 gives -2, NaN gives 0.
int clampToInt(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    // The bounds are checked before the cast because converting an out-of-range double to int is
    // undefined behaviour.
    if (d >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (d <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(d);
}

// strtod takes the longest numeric prefix, so "12.5abc" gives 12.5; when nothing is consumed
// ("abc" or empty), end equals begin and the result is 0.0.
double leadingDouble(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    double d = std::strtod(begin, &end);
    return end == begin ? 0.0 : d;
}

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD,
// so that whatever was read can be written again.
std::string wellFormedUtf8(std::string text) {
    std::string out;
    bool changed = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Lead bytes C0, C1 and F5 to FF can never start a well-formed sequence, so need stays 0
        // and the byte is replaced.
        std::size_t need = c < 0x80                 ? 1
                           : c >= 0xC2 && c <= 0xDF ? 2
                           : c >= 0xE0 && c <= 0xEF ? 3
                           : c >= 0xF0 && c <= 0xF4 ? 4
                                                    : 0;
        // The sequence must fit in the text and every continuation byte must be 10xxxxxx. For
        // "\xC3\x28" the second byte fails, so C3 becomes U+FFFD, only one byte is skipped, and
        // '(' is kept as the next character.
        bool ok = need != 0 && i + need <= text.size();
        for (std::size_t k = 1; ok && k < need; ++k) {
            ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        // Second-byte limits reject overlong forms (E0, F0), UTF-16 surrogates (ED A0 and above)
        // and code points above U+10FFFF (F4 90 and above).
        if (ok && need >= 3) {
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d > 0x9F) && !(c == 0xF0 && d < 0x90) &&
                 !(c == 0xF4 && d > 0x8F);
        }
        if (ok) {
            out.append(text, i, need);
            i += need;
        } else {
            out += "\xEF\xBF\xBD";
            changed = true;
            ++i;
        }
    }
    // Unchanged input is returned as the moved-in string, so the common clean case costs no second
    // copy.
    return changed ? out : text;
}

// depth is 0 for a key's own value and grows by one per array level, so a node reached at depth 17
// is refused. A refused child makes the whole enclosing array nullopt, so the caller skips the
// entire key.
std::optional<RMSManager::Value> valueFromPlist(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return RMSManager::Value(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            // The cast pairs with plistFromValue's cast to uint64_t, so -1 is stored as
            // 0xFFFFFFFFFFFFFFFF and reads back as -1.
            plist_get_uint_val(node, &u);
            // Negative integers are stored two's complement.
            return RMSManager::Value(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0.0;
            plist_get_real_val(node, &d);
            return RMSManager::Value(d);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            // The string is copied with its stored length, not up to a NUL, then made well-formed
            // UTF-8 before it enters the store.
            return RMSManager::Value(wellFormedUtf8(s ? std::string(s, length) : std::string()));
        }
        case PLIST_ARRAY: {
            RMSManager::Value::Array items;
            items.reserve(plist_array_get_size(node));
            // Walked in order: the library finds an item by its index from the array's start.
            plist_array_iter iter = nullptr;
            plist_array_new_iter(node, &iter);
            if (!iter) {
                return std::nullopt;
            }
            // The iterator is malloc'd by libplist; tying it to std::free here releases it on
            // every return out of the loop, including a failed child.
            const std::unique_ptr<void, decltype(&std::free)> owned(iter, &std::free);
            for (;;) {
                plist_t child = nullptr;
                plist_array_next_item(node, iter, &child);
                if (!child) {
                    return RMSManager::Value(std::move(items));
                }
                auto item = valueFromPlist(child, depth + 1);
                if (!item) {
                    return std::nullopt;
                }
                items.push_back(std::move(*item));
            }
        }
        default:
            // Dates, data, nested dictionaries and the like are not values of the store.
            return std::nullopt;
    }
}

// Builds a fresh node tree with no depth limit; each array item is handed to its parent array, so
// freeing the root frees everything. Integers go out as the unsigned bit pattern that
// valueFromPlist turns back into int64_t.
plist_t plistFromValue(const RMSManager::Value& value) {
    return std::visit(
        [](const auto& v) -> plist_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return plist_new_bool(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return plist_new_uint(static_cast<std::uint64_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return plist_new_real(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return plist_new_string(v.c_str());
            } else {
                plist_t array = plist_new_array();
                for (const auto& item : v) {
                    plist_array_append_item(array, plistFromValue(item));
                }
                return array;
            }
        },
        value.data);
}

// Bitwise comparison makes NaN equal a NaN with the same bits, and 0.0 differ from -0.0, so a
// save's read-back check only accepts reals that come back with the exact bits written.
bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Text a conforming XML reader gives back unchanged: no control characters but tab and line
// feed (a carriage return would come back as a line feed).
bool xmlKeepsText(const std::string& text) {
    for (unsigned char c : text) {
        // For example "a\rb" fails on 0x0D, which sends the whole store to the binary form; DEL
        // (0x7F) is excluded as well.
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Booleans and numbers always pass; strings are checked directly and arrays item by item at every
// depth.
bool xmlKeepsValue(const RMSManager::Value& value) {
    if (auto s = value.string()) {
        return xmlKeepsText(*s);
    }
    if (auto a = value.array()) {
        for (const auto& item : *a) {
            if (!xmlKeepsValue(item)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<int> RMSManager::Value::intValue() const {
    if (auto b = std::get_if<bool>(&data)) {
        return *b ? 1 : 0;
    }
    if (auto i = std::get_if<std::int64_t>(&data)) {
        // An integer of 5,000,000,000 reads as INT_MAX and -5,000,000,000 as INT_MIN.
        if (*i > INT_MAX) {
            return INT_MAX;
        }
        if (*i < INT_MIN) {
            return INT_MIN;
        }
        return static_cast<int>(*i);
    }
    if (auto d = std::get_if<double>(&data)) {
        return clampToInt(*d);
    }
    if (auto s = std::get_if<std::string>(&data)) {
        return leadingInt(*s);
    }
    return std::nullopt;
}

std::optional<double> RMSManager::Value::doubleValue() const {
    if (auto b = std::get_if<bool>(&data)) {
        return *b ? 1.0 : 0.0;
    }
    if (auto i = std::get_if<std::int64_t>(&data)) {
        return static_cast<double>(*i);
    }
    if (auto d = std::get_if<double>(&data)) {
        return *d;
    }
    if (auto s = std::get_if<std::string>(&data)) {
        return leadingDouble(*s);
    }
    return std::nullopt;
}

bool RMSManager::Value::operator==(const Value& other) const {
    // Kinds are compared first, so std::get<double> on other cannot throw, and an integer 1 never
    // equals a real 1.0.
    if (data.index() != other.data.index()) {
        return false;
    }
    if (auto d = std::get_if<double>(&data)) {
        return sameDouble(*d, std::get<double>(other.data));
    }
    // For arrays this compares the vectors item by item through this same operator, so reals
    // nested in arrays are also compared by bits.
    return data == other.data;
}

RMSManager::RMSManager() : RMSManager("RMS.txt") {}

RMSManager::RMSManager(std::string filename) : m_filename(std::move(filename)) {}

void RMSManager::openRecord() {
    std::lock_guard<std::mutex> lock(m_mutex);
    openRecordLocked();
}

void RMSManager::openRecordLocked() {
    m_docDir = platform::documentsDir();
}

std::string RMSManager::docDir() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_docDir;
}

void RMSManager::loadFromRMS() {
    std::lock_guard<std::mutex> lock(m_mutex);
    openRecordLocked();
    // documentsPath yields nothing for a name that is not a plain file name; m_unreadable keeps
    // its earlier value then, and the store is not cleared before the defaults are tried.
    auto path = platform::documentsPath(m_filename);
    if (!path) {
        debuglog("record store name is not a plain file name: " + m_filename);
        loadDefaultSettingLocked();
        return;
    }
    if (!platform::pathExists(*path)) {
        // With no file there is nothing to protect, so a save may create one.
        m_unreadable = false;
        loadDefaultSettingLocked();
        return;
    }
    platform::ReadFailure failure;
    auto bytes = platform::readFile(*path, platform::bounds::kRecordStore, &failure);
    if (!bytes && failure.kind == platform::ReadFailure::Kind::Unreadable) {
        // Not corrupt, only out of reach (permissions, I/O): left alone, and not saved over.
        debuglog("record store " + *path + " cannot be opened (" + failure.reason +
                 "); starting from the defaults, the file is kept and not saved over");
        m_unreadable = true;
        m_recordStore.clear();
        loadDefaultSettingLocked();
        return;
    }
    m_unreadable = false;
    // Past this point a file that is too large or does not parse is moved aside so a later save
    // can write a fresh store.
    if (bytes) {
        // stopsOnQuit is true here, so a quit during a long read also arrives as nullopt; the
        // quitRequested check below tells that case apart from a damaged file.
        if (auto dict = dictionaryFromPropertyList(bytes->data(), bytes->size(), true)) {
            m_recordStore = std::move(*dict);
            return;
        }
        if (platform::quitRequested()) {
            // Not read to its end: left as it is, and not saved over on the way out.
            debuglog("record store " + *path + " not read: the run is ending; the file is kept "
                     "and not saved over");
            m_unreadable = true;
            m_recordStore.clear();
            loadDefaultSettingLocked();
            return;
        }
    } else {
        // Larger than any record store: damaged, as one that does not parse.
        debuglog("record store " + *path + " is damaged (" + failure.reason + ")");
    }
    // Keep the broken file for the player or a developer; never write over it.
    const platform::SetAside aside = platform::setAside(*path);
    // When the move succeeds the path is free, and m_unreadable stays false so the next save
    // writes a new file there.
    if (aside.path) {
        debuglog("record store " + *path + " cannot be read; kept as " + *aside.path +
                 ", starting from the defaults");
    } else {
        debuglog("record store " + *path + " cannot be read and cannot be set aside (" +
                 aside.reason +
                 "); starting from the defaults, the file is kept and not saved over");
        m_unreadable = true;
    }
    // Cleared first so the result is exactly the defaults, or empty if the bundle copy also fails.
    m_recordStore.clear();
    loadDefaultSettingLocked();
}

void RMSManager::loadDefaultSetting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    loadDefaultSettingLocked();
}

// Every failure returns with m_recordStore left as it was; only a parsed bundle dictionary
// replaces it. The bundle copy is read without stopsOnQuit.
void RMSManager::loadDefaultSettingLocked() {
    auto path = platform::bundlePath(m_filename);
    if (!path) {
        return;
    }
    platform::ReadFailure failure;
    auto bytes = platform::readFile(*path, platform::bounds::kDefaultRecordStore, &failure);
    if (!bytes) {
        debuglog("default record store " + *path + " cannot be read (" + failure.reason + ")");
        return;
    }
    auto dict = dictionaryFromPropertyList(bytes->data(), bytes->size());
    if (!dict) {
        debuglog("default record store " + *path + " is not a property-list dictionary");
        return;
    }
    m_recordStore = std::move(*dict);
}

bool RMSManager::saveIntoRMS() {
    std::lock_guard<std::mutex> lock(m_mutex);
    openRecordLocked();
    auto path = platform::documentsPath(m_filename);
    if (!path) {
        debuglog("record store name is not a plain file name: " + m_filename);
        return false;
    }
    // The path line comes after the write, with its result.
    if (m_unreadable && platform::pathExists(*path)) {
        debuglog("FilePath = " + *path + ": not written");
        debuglog("record store " + *path + " could not be read; not saved over it");
        return false;
    }
    // The encoding already includes a full read-back, so a store that the load path would reject
    // is never written.
    auto text = propertyListFromDictionary(m_recordStore);
    if (!text) {
        debuglog("FilePath = " + *path + ": not written");
        debuglog("record store holds a value that cannot be written; not saved");
        return false;
    }
    // Returning false leaves both the file on disk and the in-memory store unchanged.
    if (!platform::writeFileAtomically(*path, *text)) {
        debuglog("FilePath = " + *path + ": not written");
        debuglog("record store could not be saved to " + *path);
        return false;
    }
    debuglog("FilePath = " + *path + ": written");
    return true;
}

void RMSManager::insertRecordKey(std::optional<Value> value, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!value) {
        m_recordStore.erase(key);
        return;
    }
    // operator[] inserts a missing key or overwrites an existing one, whatever its earlier kind.
    m_recordStore[key] = std::move(*value);
}

bool RMSManager::setRecordKey(Value value, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_recordStore.find(key);
    if (it == m_recordStore.end()) {
        return false;
    }
    it->second = std::move(value);
    return true;
}

std::optional<RMSManager::Value> RMSManager::getRecordByKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_recordStore.find(key);
    if (it == m_recordStore.end()) {
        return std::nullopt;
    }
    return it->second;
}

void RMSManager::removeRecordByKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordStore.erase(key);
}

void RMSManager::removeRecordsByKeys(const std::vector<std::string>& keys) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& key : keys) {
        m_recordStore.erase(key);
    }
}

std::vector<std::string> RMSManager::getAllKeyFromRecord() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> keys;
    keys.reserve(m_recordStore.size());
    for (const auto& entry : m_recordStore) {
        keys.push_back(entry.first);
    }
    return keys;
}

void RMSManager::insertIntKey(int value, const std::string& key) {
    insertRecordKey(Value(value), key);
}

int RMSManager::getIntByKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_recordStore.find(key);
    if (it == m_recordStore.end()) {
        return kAbsent;
    }
    // Arrays give nullopt and so also return kAbsent; every other kind is coerced by intValue.
    auto n = it->second.intValue();
    if (!n) {
        debuglog("record \"" + key + "\" holds no number");
        return kAbsent;
    }
    return *n;
}

// getRecordByKey takes the lock itself, so floatOf must be called without m_mutex held. An absent
// key or an array gives 0.0f.
float RMSManager::floatOf(const std::string& key) const {
    auto value = getRecordByKey(key);
    if (!value) {
        return 0.0f;
    }
    return static_cast<float>(value->doubleValue().value_or(0.0));
}

void RMSManager::insertCGPointKey(Point point, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Key "pos" becomes "pos.x" and "pos.y", stored as reals.
    m_recordStore[key + ".x"] = Value(static_cast<double>(point.x));
    m_recordStore[key + ".y"] = Value(static_cast<double>(point.y));
}

RMSManager::Point RMSManager::getCGPointByKey(const std::string& key) const {
    return Point{floatOf(key + ".x"), floatOf(key + ".y")};
}

void RMSManager::insertCGRectKey(Rect rect, const std::string& key) {
    // Called before the lock is taken because insertCGPointKey locks the non-recursive mutex
    // itself. So key "frame" writes "frame.origin.x" and "frame.origin.y" in one hold, then
    // "frame.size.width" and "frame.size.height" in another, and another thread can see the origin
    // before the size.
    insertCGPointKey(rect.origin, key + ".origin");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordStore[key + ".size.width"] = Value(static_cast<double>(rect.width));
    m_recordStore[key + ".size.height"] = Value(static_cast<double>(rect.height));
}

// Each part is read under its own lock hold, and a missing part reads as 0.
RMSManager::Rect RMSManager::getCGRectByKey(const std::string& key) const {
    Rect rect;
    rect.origin = getCGPointByKey(key + ".origin");
    rect.width = floatOf(key + ".size.width");
    rect.height = floatOf(key + ".size.height");
    return rect;
}

RMSManager::Dictionary RMSManager::recordStore() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordStore;
}

std::optional<RMSManager::Dictionary> RMSManager::dictionaryFromPropertyList(
    const std::uint8_t* data, std::size_t size, bool stopsOnQuit) {
    // plist_from_memory takes a 32-bit length, so larger inputs are refused before any cast.
    if (!data || size == 0 || size > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    // Checked before libplist sees the bytes, because the parser itself cannot be allowed to meet
    // an over-deep, over-shared or NUL-holding list.
    if (auto why = plistcheck::refusal(data, size)) {
        debuglog("record store property list not read: " + *why);
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size), &raw);
    PlistPtr root(raw);
    // A list whose root is an array or a scalar is no store, even if it parses.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        return std::nullopt;
    }
    Dictionary dict;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root.get(), &iter);
    if (!iter) {
        return std::nullopt;
    }
    bool ok = true;
    // n starts at 1, so the first quit check comes at the 4096th key and then every 4096 keys
    // after that.
    for (std::size_t n = 1;; ++n) {
        // A quit stops the reading of a large store at start.
        if (stopsOnQuit && n % 4096 == 0 && platform::quitRequested()) {
            ok = false;
            break;
        }
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(root.get(), iter, &key, &item);
        // The end of the dictionary is reached when no item comes back; any key returned with it
        // is still freed.
        if (!item) {
            std::free(key);
            break;
        }
        // An item with no key aborts the whole read rather than storing it under an invented name.
        if (!key) {
            ok = false;
            break;
        }
        auto value = valueFromPlist(item, 0);
        if (!value) {
            // A date, data, a nested dictionary...: that key alone is left out.
            debuglog("record store key \"" + wellFormedUtf8(key) +
                     "\" holds a value of a kind the store does not keep; skipped");
            std::free(key);
            continue;
        }
        // Keys are made well-formed UTF-8 as values are, so two raw keys that differ only in bad
        // bytes (such as "\xFF" and "\xFE") land on the same key, and the later one wins.
        dict[wellFormedUtf8(key)] = std::move(*value);
        std::free(key);
    }
    std::free(iter);
    if (!ok) {
        return std::nullopt;
    }
    return dict;
}

// The tree is built once and serialised to XML, binary, or both.
std::optional<std::string> RMSManager::propertyListFromDictionary(const Dictionary& dictionary) {
    PlistPtr root(plist_new_dict());
    for (const auto& [key, value] : dictionary) {
        plist_dict_set_item(root.get(), key.c_str(), plistFromValue(value));
    }
    // The read-back runs the full load path, including plistcheck::refusal and UTF-8 repair. Any
    // difference from the dictionary in memory, such as text that comes back altered, rejects that
    // encoding.
    auto readsBack = [&](const std::string& text) {
        auto back = dictionaryFromPropertyList(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size());
        return back && *back == dictionary;
    };

    bool xmlKeepsAll = true;
    for (const auto& [key, value] : dictionary) {
        xmlKeepsAll = xmlKeepsAll && xmlKeepsText(key) && xmlKeepsValue(value);
    }
    char* xml = nullptr;
    std::uint32_t length = 0;
    // When a key or value would not survive XML, xml stays null and control goes straight to the
    // binary attempt.
    if (xmlKeepsAll) {
        plist_to_xml(root.get(), &xml, &length);
    }
    if (xml) {
        std::string text(xml, length);
        plist_to_xml_free(xml);
        if (readsBack(text)) {
            return text;
        }
    }
    // Control characters and the like do not survive XML; the binary form keeps them.
    char* bin = nullptr;
    // Reset because the XML attempt may have left a length behind.
    length = 0;
    plist_to_bin(root.get(), &bin, &length);
    if (bin) {
        std::string bytes(bin, length);
        plist_to_bin_free(bin);
        if (readsBack(bytes)) {
            debuglog("record store encoded as a binary property list");
            return bytes;
        }
    }
    // Reached only when neither encoding reads back equal; saveIntoRMS then writes nothing.
    return std::nullopt;
}
