#pragma once
// An XML document: the library tree and every wrapper made for its nodes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/CXMLNode.h"
#include "platform/Files.h"

struct _xmlDoc;
class CXMLElement;

class CXMLDocument : public CXMLNode {
  public:
    // Option bit: parse the text as HTML.
    static constexpr unsigned kHTMLOption = 0x200;

    // Takes over the library document.
    explicit CXMLDocument(_xmlDoc* doc);
    ~CXMLDocument() override;

    // initWithXMLString:options:error: (HTML with kHTMLOption). None and the error on failure.
    static std::unique_ptr<CXMLDocument> initWithXMLStringOptionsError(
        const std::string& text, unsigned options, std::optional<CXMLError>* error = nullptr);
    // initWithContentsOfURL:options:error: the whole file (refused when larger than the bound),
    // then as initWithData.
    static std::unique_ptr<CXMLDocument> initWithContentsOfURLOptionsError(
        const std::string& path, const platform::ReadBound& bound, unsigned options,
        std::optional<CXMLError>* error = nullptr);
    // initWithData:options:error: XML, refused on any error, no warnings; options ignored.
    static std::unique_ptr<CXMLDocument> initWithDataOptionsError(
        const std::uint8_t* data, std::size_t size, unsigned options,
        std::optional<CXMLError>* error = nullptr);

    CXMLElement* rootElement() const;
    // The whole document as the library writes it, with the XML declaration.
    std::vector<std::uint8_t> XMLData() const;
    std::vector<std::uint8_t> XMLDataWithOptions(unsigned) const { return XMLData(); }
    // The serialisation of the root element.
    std::string XMLStringWithOptions(unsigned options) const override;
    std::string description() const override;

    // The node joins the pool; the library inserts it before the child at that index (appends
    // when there is none).
    void insertChildAtIndex(std::unique_ptr<CXMLNode> node, std::size_t index);
    void addChild(std::unique_ptr<CXMLNode> node);

    const std::vector<std::unique_ptr<CXMLNode>>& nodePool() const { return m_pool; }

  protected:
    const char* className() const override { return "CXMLDocument"; }

  private:
    _xmlDoc* doc() const;
    void insertBefore(std::unique_ptr<CXMLNode> node, _xmlNode* before);
};
