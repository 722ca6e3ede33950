#pragma once
// The record store: the game's settings, records and player profile as one dictionary of named
// values, kept in the property list "RMS.txt" in the documents folder (default copy in the bundle).
// Values live in memory until saveIntoRMS. Every operation takes the store's lock: the main thread
// and the game thread both write.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class RMSManager {
  public:
    // One property-list value: boolean, integer, real, string or array of values.
    struct Value {
        using Array = std::vector<Value>;
        std::variant<bool, std::int64_t, double, std::string, Array> data;

        Value() : data(std::int64_t{0}) {}
        Value(bool b) : data(b) {}
        Value(int i) : data(std::int64_t{i}) {}
        Value(std::int64_t i) : data(i) {}
        Value(double d) : data(d) {}
        Value(std::string s) : data(std::move(s)) {}
        Value(const char* s) : data(std::string(s ? s : "")) {}
        Value(Array a) : data(std::move(a)) {}

        bool isBool() const { return std::holds_alternative<bool>(data); }
        bool isInt() const { return std::holds_alternative<std::int64_t>(data); }
        bool isReal() const { return std::holds_alternative<double>(data); }
        bool isString() const { return std::holds_alternative<std::string>(data); }
        bool isArray() const { return std::holds_alternative<Array>(data); }
        const std::string* string() const { return std::get_if<std::string>(&data); }
        const Array* array() const { return std::get_if<Array>(&data); }

        // The number read from the value the way a number or a text answers it: booleans 0 or
        // 1, reals truncated, texts by their leading integer (0 when there is none), clamped to
        // the int range. Nothing for an array.
        std::optional<int> intValue() const;
        // Same for reals (texts by their leading decimal number).
        std::optional<double> doubleValue() const;

        // Equal kind and value; reals compare by bits, so NaN equals itself.
        bool operator==(const Value& other) const;
    };
    using Dictionary = std::map<std::string, Value>;

    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    struct Rect {
        Point origin;
        float width = 0.0f;
        float height = 0.0f;
    };

    // The mark of an absent key in getIntByKey.
    static constexpr int kAbsent = -1000;

    // init: file "RMS.txt", empty dictionary.
    RMSManager();
    // initWithName:
    explicit RMSManager(std::string filename);
    RMSManager(const RMSManager&) = delete;
    RMSManager& operator=(const RMSManager&) = delete;

    // Reads the documents folder's file; without one, the bundle's default. A file that cannot be
    // opened (permissions, I/O) stays where it is, the defaults are used and saves refuse to
    // write over it until a later load reads it. A file that is no store (or too large for one)
    // is set aside (kept) and the defaults are used; one that cannot be set aside stays and is
    // not saved over, as one that cannot be opened. A key whose value is of a kind the store does
    // not keep (date, data, dictionary) is skipped; the others load.
    void loadFromRMS();
    // The bundle's copy of the file, when there is a readable one.
    void loadDefaultSetting();
    // Writes the whole dictionary atomically. False (and a console line) when it was not written.
    bool saveIntoRMS();
    // Refreshes the documents folder path.
    void openRecord();

    // No value (nullopt) removes the key.
    void insertRecordKey(std::optional<Value> value, const std::string& key);
    // Replaces an existing key's value; false and no change when the key is absent.
    bool setRecordKey(Value value, const std::string& key);
    // A copy of the stored value (the store is shared between threads).
    std::optional<Value> getRecordByKey(const std::string& key) const;
    void removeRecordByKey(const std::string& key);
    void removeRecordsByKeys(const std::vector<std::string>& keys);
    std::vector<std::string> getAllKeyFromRecord() const;

    void insertIntKey(int value, const std::string& key);
    // kAbsent (-1000) when the key is absent or holds no number.
    int getIntByKey(const std::string& key) const;

    void insertCGPointKey(Point point, const std::string& key);
    Point getCGPointByKey(const std::string& key) const;
    void insertCGRectKey(Rect rect, const std::string& key);
    Rect getCGRectByKey(const std::string& key) const;

    const std::string& filename() const { return m_filename; }
    std::string docDir() const;
    // A copy of the whole dictionary.
    Dictionary recordStore() const;

    // Property-list bytes (XML or binary) to a dictionary; nothing when they are not a
    // dictionary. Keys holding other kinds than the above are left out with a console line.
    // stopsOnQuit: nothing either once a quit comes while the keys are taken.
    static std::optional<Dictionary> dictionaryFromPropertyList(const std::uint8_t* data,
                                                                std::size_t size,
                                                                bool stopsOnQuit = false);
    // The XML property list of a dictionary, or the binary one when a value cannot be kept by
    // XML; nothing when neither reads back equal.
    static std::optional<std::string> propertyListFromDictionary(const Dictionary& dictionary);

  private:
    void openRecordLocked();
    void loadDefaultSettingLocked();
    float floatOf(const std::string& key) const;

    mutable std::mutex m_mutex;
    std::string m_docDir;
    Dictionary m_recordStore;
    std::string m_filename;
    bool m_unreadable = false;  // the file there is kept where it is: not saved over
};
