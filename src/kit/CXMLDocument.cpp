#include "kit/CXMLDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdio>
#include <optional>

#include "kit/CXMLElement.h"
#include "kit/XmlLibrary.h"
#include "kit/XmlMessages.h"
#include "platform/Assert.h"
#include "platform/Files.h"

namespace {

void fail(std::optional<CXMLError>* error, std::string description) {
    if (error) {
        CXMLError e;
        e.description = std::move(description);
        *error = e;
    }
}

// Strict: a document with an error (truncated, not well-formed) is refused, not patched up.
// Never reach the network; messages reach the log through XmlMessages. Without XML_PARSE_HUGE
// the parser refuses nesting past 256 levels, which the model's recursive walks rely on.
constexpr int kXmlOptions = XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NONET;

}  // namespace

CXMLDocument::CXMLDocument(xmlDocPtr doc) : CXMLNode(reinterpret_cast<xmlNodePtr>(doc)) {
    QORJ5_ASSERT(doc != nullptr && doc->_private == nullptr && "TODO");
    doc->_private = this;
}

CXMLDocument::~CXMLDocument() {
    // The wrappers go first, then the library tree; wrappers kept elsewhere are detached.
    m_pool.clear();
    if (_node) {
        detachWrappers(_node, false);
        _node->_private = nullptr;
        xmlFreeDoc(doc());
        _node = nullptr;
    }
}

xmlDocPtr CXMLDocument::doc() const {
    return reinterpret_cast<xmlDocPtr>(_node);
}

std::unique_ptr<CXMLDocument> CXMLDocument::initWithXMLStringOptionsError(
    const std::string& text, unsigned options, std::optional<CXMLError>* error) {
    if (error) {
        error->reset();
    }
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        fail(error, "no text to parse");
        return nullptr;
    }
    initXmlLibrary();
    std::optional<XmlMessages> messages;
    if (!XmlMessages::active()) {
        messages.emplace("(XML text)");
    }
    xmlDocPtr doc = nullptr;
    if (options & kHTMLOption) {
        doc = htmlReadMemory(
            text.data(), static_cast<int>(text.size()), nullptr, nullptr,
            HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    } else {
        doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                            kXmlOptions);
    }
    if (!doc) {
        fail(error, "the text cannot be parsed");
        return nullptr;
    }
    return std::make_unique<CXMLDocument>(doc);
}

std::unique_ptr<CXMLDocument> CXMLDocument::initWithContentsOfURLOptionsError(
    const std::string& path, const platform::ReadBound& bound, unsigned options,
    std::optional<CXMLError>* error) {
    if (error) {
        error->reset();
    }
    platform::ReadFailure failure;
    auto bytes = platform::readFile(path, bound, error ? &failure : nullptr);
    if (!bytes) {
        fail(error, "cannot read " + path + ": " + failure.reason);
        return nullptr;
    }
    XmlMessages messages(path);  // parser messages name the file
    return initWithDataOptionsError(bytes->data(), bytes->size(), options, error);
}

std::unique_ptr<CXMLDocument> CXMLDocument::initWithDataOptionsError(
    const std::uint8_t* data, std::size_t size, unsigned, std::optional<CXMLError>* error) {
    if (error) {
        error->reset();
    }
    if (!data || size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
        fail(error, "no data to parse");
        return nullptr;
    }
    initXmlLibrary();
    std::optional<XmlMessages> messages;
    if (!XmlMessages::active()) {
        messages.emplace("(XML data)");
    }
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size),
                                  nullptr, nullptr, kXmlOptions);
    if (!doc) {
        fail(error, "the data cannot be parsed");
        return nullptr;
    }
    return std::make_unique<CXMLDocument>(doc);
}

CXMLElement* CXMLDocument::rootElement() const {
    requireNode();
    return dynamic_cast<CXMLElement*>(nodeWithLibXMLNode(xmlDocGetRootElement(doc())));
}

std::vector<std::uint8_t> CXMLDocument::XMLData() const {
    requireNode();
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc(), &buffer, &size);
    std::vector<std::uint8_t> out;
    if (buffer) {
        out.assign(buffer, buffer + (size > 0 ? size : 0));
        xmlFree(buffer);
    }
    return out;
}

std::string CXMLDocument::XMLStringWithOptions(unsigned options) const {
    return CXMLNode::XMLStringWithOptions(options);
}

std::string CXMLDocument::description() const {
    QORJ5_ASSERT(_node != nullptr && "TODO");
    char head[96];
    std::snprintf(head, sizeof head, "<%s %p [%p]> ", className(), static_cast<const void*>(this),
                  static_cast<const void*>(_node));
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(doc(), &buffer, &size, 1);
    std::string out(head);
    if (buffer) {
        out.append(reinterpret_cast<const char*>(buffer), size > 0 ? size : 0);
        xmlFree(buffer);
    }
    return out;
}

void CXMLDocument::insertBefore(std::unique_ptr<CXMLNode> node, xmlNodePtr before) {
    requireNode();
    QORJ5_ASSERT(node && node->_node != nullptr && "_node should not be null");
    xmlNodePtr child = node->_node;
    QORJ5_ASSERT(child->doc == nullptr && child->parent == nullptr &&
                 "Cannot addChild with a node that already is part of a document. Copy it first!");
    QORJ5_ASSERT(child->type != XML_DOCUMENT_NODE && child->type != XML_HTML_DOCUMENT_NODE &&
                 child->type != XML_ATTRIBUTE_NODE && "not a child of a document");
    xmlNodePtr added = before ? xmlAddPrevSibling(before, child) : xmlAddChild(_node, child);
    if (added == nullptr) {
        return;  // refused: the wrapper still owns its free node
    }
    if (added != child) {
        node->_node = nullptr;  // merged into a neighbour and freed
    }
    adopt(std::move(node));
}

void CXMLDocument::insertChildAtIndex(std::unique_ptr<CXMLNode> node, std::size_t index) {
    requireNode();
    xmlNodePtr before = _node->children;
    for (std::size_t i = 0; before && i < index; ++i) {
        before = before->next;
    }
    insertBefore(std::move(node), before);
}

void CXMLDocument::addChild(std::unique_ptr<CXMLNode> node) {
    insertBefore(std::move(node), nullptr);
}
