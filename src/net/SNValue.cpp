/*
 * Turns an XML reply of the REST interface into an SNValue tree and looks up fields of record
 * values. snParseXMLResponse parses the bytes with CXMLDocument and converts the root element
 * recursively through convert. It then either returns the value, or, for an "error_response" root,
 * builds an SNError from the root's error_code, error_msg and request_args fields. Records keep
 * their fields in insertion order; setField keeps names unique by replacing in place, so field
 * finds a name by a linear scan.
 */
#include "net/SNValue.h"

#include <cstdlib>
#include <limits>

#include "kit/CXMLDocument.h"
#include "kit/CXMLElement.h"

// Scans in document order; setField keeps names unique, so the first match is the only one.
const SNValue* SNValue::field(const std::string& name) const {
    if (kind != Record) {
        return nullptr;
    }
    for (const auto& [key, value] : record) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<std::string> SNValue::fieldText(const std::string& name) const {
    const SNValue* value = field(name);
    if (!value || value->kind != Text) {
        return std::nullopt;
    }
    return value->text;
}

// Replacing in place keeps the field's first position; for example setting "a" on [a, b] gives
// [a', b], not [b, a'].
void SNValue::setField(const std::string& name, SNValue value) {
    for (auto& [key, existing] : record) {
        if (key == name) {
            existing = std::move(value);
            return;
        }
    }
    record.emplace_back(name, std::move(value));
}

namespace {

// Text made only of spaces, tabs, CR and LF, such as the indentation between elements, counts as
// no content.
bool hasContent(const std::string& chars) {
    return chars.find_first_not_of(" \t\r\n") != std::string::npos;
}

// One element: list="true" starts a list, anything else a null marker; child elements make it
// a record (loose text beside them is dropped); text alone makes it text, or a one-entry record
// when its container is a list.
SNValue convert(CXMLNode& element, bool parentIsList, bool hasParent) {
    auto* asElement = dynamic_cast<CXMLElement*>(&element);
    CXMLNode* listAttribute = asElement ? asElement->attributeForName("list") : nullptr;
    const bool isList = listAttribute && listAttribute->stringValue().value_or("") == "true";
    SNValue value = isList ? SNValue::makeList() : SNValue();
    bool hasChildren = false;
    std::string chars;
    for (CXMLNode* child : element.children()) {
        const int kind = child->kind();
        if (kind == CXMLNode::kText || kind == CXMLNode::kCDATASection) {
            chars += child->stringValue().value_or("");
        } else if (kind == CXMLNode::kElement) {
            // Text seen before a child element is discarded, and hasChildren keeps any later text
            // from being used.
            chars.clear();
            hasChildren = true;
            // A child learns that its container is a list only when this element carries
            // list="true".
            SNValue childValue = convert(*child, value.kind == SNValue::List, true);
            if (value.kind == SNValue::List) {
                value.list.push_back(std::move(childValue));
            } else {
                // The first child element turns the null marker into a record. Repeated child
                // names collapse: <a><b>1</b><b>2</b></a> gives the record {b: "2"}.
                if (value.kind != SNValue::Record) {
                    value = SNValue::makeRecord();
                }
                value.setField(child->name().value_or(""), std::move(childValue));
            }
        }
    }
    // An element with neither child elements nor visible text stays as built: a null marker, or an
    // empty list for list="true".
    if (!hasChildren && hasContent(chars)) {
        // Text inside a list is wrapped under its own element name, so <ids
        // list="true"><id>5</id></ids> gives the list [{id: "5"}] rather than ["5"].
        if (hasParent && parentIsList) {
            SNValue entry = SNValue::makeRecord();
            entry.setField(element.name().value_or(""), SNValue::makeText(chars));
            return entry;
        }
        return SNValue::makeText(chars);
    }
    return value;
}

// Empty or non-numeric text yields 0 through strtol, and so does a number outside the int range.
int errorCodeOf(const SNValue& root) {
    const std::string text = root.fieldText("error_code").value_or("");
    char* end = nullptr;
    const long code = std::strtol(text.c_str(), &end, 10);
    if (code > std::numeric_limits<int>::max() || code < std::numeric_limits<int>::min()) {
        return 0;
    }
    return static_cast<int>(code);
}

}  // namespace

SNParseResult snParseXMLResponse(const std::uint8_t* data, std::size_t size,
                                 const std::string& errorDomain) {
    SNParseResult result;
    std::optional<CXMLError> xmlError;
    auto document = CXMLDocument::initWithDataOptionsError(data, size, 0, &xmlError);
    CXMLElement* root = document ? document->rootElement() : nullptr;
    // With no root element, the error has domain "SNXMLErrorDomain" and code 1. The parser's
    // description is used when it has one.
    if (!root) {
        SNError error;
        error.domain = "SNXMLErrorDomain";
        error.code = 1;
        error.description = xmlError ? xmlError->description : "the reply holds no XML element";
        result.error = error;
        return result;
    }
    result.rootName = root->name().value_or("");
    SNValue value = convert(*root, false, false);
    // An error reply sets rootName and error but leaves value empty.
    if (result.rootName == "error_response") {
        SNError error;
        error.domain = errorDomain;
        error.code = errorCodeOf(value);
        error.description = value.fieldText("error_msg").value_or("");
        if (const SNValue* args = value.field("request_args")) {
            error.requestArgs = *args;
        }
        result.error = error;
        return result;
    }
    result.value = std::move(value);
    return result;
}
