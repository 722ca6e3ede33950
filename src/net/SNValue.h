#pragma once
// Reply values of the social-network REST interface (text, list, record, null marker) and the
// reader that turns an XML reply into them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SNField;

struct SNValue {
    enum Kind { Null, Text, List, Record };
    Kind kind = Null;
    std::string text;
    std::vector<SNValue> list;
    std::vector<SNField> record;  // in document order, names unique

    static SNValue makeText(std::string t);
    static SNValue makeList();
    static SNValue makeRecord();
    bool isText() const { return kind == Text; }
    // A record's field; none when missing or when this is not a record.
    const SNValue* field(const std::string& name) const;
    // A record's field as text; none when missing, a null marker or not text.
    std::optional<std::string> fieldText(const std::string& name) const;
    // Sets a record field, replacing one of the same name.
    void setField(const std::string& name, SNValue value);
};

struct SNField {
    SNField(std::string name, SNValue value) : first(std::move(name)), second(std::move(value)) {}
    std::string first;
    SNValue second;
};

inline SNValue SNValue::makeText(std::string t) {
    SNValue v;
    v.kind = Text;
    v.text = std::move(t);
    return v;
}
inline SNValue SNValue::makeList() {
    SNValue v;
    v.kind = List;
    return v;
}
inline SNValue SNValue::makeRecord() {
    SNValue v;
    v.kind = Record;
    return v;
}

struct SNError {
    std::string domain;
    int code = 0;
    std::string description;
    SNValue requestArgs;  // "request_args" of an error reply
};

// SNXMLHandler: XML bytes to a reply value. A parse failure or an "error_response" root gives an
// error (the latter with its code and message, in the given domain).
struct SNParseResult {
    std::optional<SNValue> value;
    std::string rootName;
    std::optional<SNError> error;
};
SNParseResult snParseXMLResponse(const std::uint8_t* data, std::size_t size,
                                 const std::string& errorDomain);
