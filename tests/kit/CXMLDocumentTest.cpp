#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "DeepDocuments.h"
#include "TempDir.h"
#include "kit/CXMLDocument.h"
#include "kit/CXMLElement.h"
#include "platform/ReadBounds.h"

namespace {

const std::string kData = std::string(QORJ5_TEST_DATA) + "/kit/";

std::unique_ptr<CXMLDocument> parse(const std::string& text) {
    return CXMLDocument::initWithXMLStringOptionsError(text, 0);
}

}  // namespace

TEST(CXMLDocument, MissingOrEmptyInputGivesNoDocumentAndTheError) {
    std::optional<CXMLError> error;
    EXPECT_FALSE(CXMLDocument::initWithContentsOfURLOptionsError(
        kData + "missing.xml", platform::bounds::kXmlFile, 512, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "CXMLErrorDomain");
    EXPECT_EQ(error->code, 1);

    error.reset();
    EXPECT_FALSE(CXMLDocument::initWithDataOptionsError(nullptr, 0, 0, &error));
    EXPECT_TRUE(error);

    // A later success clears the error.
    EXPECT_TRUE(CXMLDocument::initWithXMLStringOptionsError("<a/>", 0, &error));
    EXPECT_FALSE(error);
    // Without an error result nothing is reported.
    EXPECT_FALSE(CXMLDocument::initWithXMLStringOptionsError("", 0));
}

TEST(CXMLDocument, BrokenDocumentsAreRefusedAndTheirErrorsReachOnlyTheLog) {
    testing::internal::CaptureStderr();
    std::optional<CXMLError> error;
    // An unclosed element, and a document cut short: no partial document comes back.
    auto doc = CXMLDocument::initWithXMLStringOptionsError("<cars><car><id>3</id></cars>", 0, &error);
    auto cut = CXMLDocument::initWithXMLStringOptionsError("<r list=\"true\"><uid>7</uid><ui", 0);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(doc);
    EXPECT_FALSE(cut);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "the text cannot be parsed");
    // Only log lines ("[time]: xml ...: ..."), nothing the library printed by itself.
    EXPECT_NE(printed.find("xml (XML text): line 1: "), std::string::npos) << printed;
    std::size_t start = 0;
    while (start < printed.size()) {
        std::size_t end = printed.find('\n', start);
        std::string line = printed.substr(start, end - start);
        EXPECT_EQ(line.rfind("[", 0), 0u) << line;
        EXPECT_NE(line.find("]: xml "), std::string::npos) << line;
        start = end == std::string::npos ? printed.size() : end + 1;
    }
}

TEST(CXMLDocument, CarFileThroughXPath) {
    auto doc = CXMLDocument::initWithContentsOfURLOptionsError(kData + "carinfo_0.xml",
                                                               platform::bounds::kXmlFile, 512);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement()->name(), "cars");
    auto cars = doc->nodesForXPathError(".//car");
    ASSERT_EQ(cars.size(), 2u);
    auto first = dynamic_cast<CXMLElement*>(cars[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->elementsForName("profile_name")[0]->stringValue(), "QOR J5");
    EXPECT_EQ(dynamic_cast<CXMLElement*>(cars[1])->elementsForName("id")[0]->stringValue(), "1");
    // The same wrappers come back on a second query.
    EXPECT_EQ(doc->nodesForXPathError(".//car"), cars);
    // An expression the library cannot evaluate gives an empty list.
    std::optional<CXMLError> error;
    EXPECT_TRUE(doc->nodesForXPathError("//car[", &error).empty());
    EXPECT_FALSE(error);
    EXPECT_TRUE(doc->nodesForXPathError("count(//car)").empty());
}

TEST(CXMLDocument, SerialisationAndDump) {
    auto doc = parse("<?xml version=\"1.0\"?><root a=\"1\"><b/>t<!--c--></root>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->XMLStringWithOptions(0), "<root a=\"1\"><b/>t</root>");
    std::vector<std::uint8_t> data = doc->XMLData();
    std::string text(data.begin(), data.end());
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<root a=\"1\"><b/>t<!--c--></root>\n");
    EXPECT_TRUE(
        std::regex_match(doc->description(),
                         std::regex(R"(<CXMLDocument 0x[0-9a-f]+ \[0x[0-9a-f]+\]> <\?xml(.|\n)*)")))
        << doc->description();
}

TEST(CXMLDocument, HtmlOption) {
    auto doc =
        CXMLDocument::initWithXMLStringOptionsError("<p>one<br>two", CXMLDocument::kHTMLOption);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->rootElement()->name(), "html");
    EXPECT_EQ(doc->nodesForXPathError("//p").size(), 1u);
}

// The parser refuses nesting past its own bound (256 levels): the model's recursive walks
// (serialisation, copies) never meet a deeper tree from a file or a reply.
TEST(CXMLDocument, NestingPastTheParsersBoundIsRefused) {
    std::optional<CXMLError> error;
    const std::string deep = deepdoc::xmlElements(300000);
    EXPECT_FALSE(CXMLDocument::initWithXMLStringOptionsError(deep, 0, &error));
    EXPECT_TRUE(error);
    error.reset();
    EXPECT_FALSE(CXMLDocument::initWithDataOptionsError(
        reinterpret_cast<const std::uint8_t*>(deep.data()), deep.size(), 0, &error));
    EXPECT_TRUE(error);

    // HTML is recovered, and cut at the same depth.
    std::string divs;
    for (int i = 0; i < 300000; ++i) {
        divs += "<div>";
    }
    auto doc = CXMLDocument::initWithXMLStringOptionsError(divs, CXMLDocument::kHTMLOption);
    ASSERT_TRUE(doc);
    auto levels = [](const CXMLDocument& d) {
        int n = 0;
        for (CXMLNode* e = d.rootElement(); e; e = e->childCount() ? e->childAtIndex(0) : nullptr) {
            ++n;
        }
        return n;
    };
    EXPECT_LT(levels(*doc), 300);
    EXPECT_FALSE(doc->XMLString().empty());
    EXPECT_TRUE(doc->copy());

    auto within = parse(deepdoc::xmlElements(250));
    ASSERT_TRUE(within);
    EXPECT_EQ(levels(*within), 250);
    EXPECT_EQ(parse(within->XMLString())->XMLString(), within->XMLString());
    EXPECT_TRUE(within->copy());
}

TEST(CXMLDocument, NodesJoinThePoolWhenAdded) {
    auto doc = CXMLNode::document();
    auto root = CXMLNode::elementWithName("root");
    CXMLElement* rootRaw = root.get();
    doc->addChild(std::move(root));
    doc->insertChildAtIndex(CXMLNode::processingInstructionWithNameStringValue("pi", "x"), 0);
    EXPECT_EQ(doc->nodePool().size(), 2u);
    EXPECT_EQ(doc->rootElement(), rootRaw);
    EXPECT_EQ(doc->childAtIndex(0)->kind(), CXMLNode::kProcessingInstruction);
    EXPECT_EQ(rootRaw->rootDocument(), doc.get());
    EXPECT_EQ(rootRaw->parent(), doc.get());

    auto made = CXMLNode::documentWithRootElement(CXMLNode::elementWithName("top"));
    EXPECT_EQ(made->rootElement()->name(), "top");
    EXPECT_EQ(made->nodePool().size(), 1u);
}

TEST(CXMLDocument, CopyIsIndependent) {
    auto doc = parse("<a><b>x</b></a>");
    auto copied = doc->copy();
    auto* copiedDoc = dynamic_cast<CXMLDocument*>(copied.get());
    ASSERT_TRUE(copiedDoc);
    copiedDoc->rootElement()->subelement("c");
    EXPECT_EQ(doc->XMLString(), "<a><b>x</b></a>");
    EXPECT_EQ(copiedDoc->XMLString(), "<a><b>x</b><c/></a>");
    EXPECT_NE(copiedDoc->rootElement(), doc->rootElement());
}

// The parser is strict: every XML file of the bundle must be well formed to load at all.
TEST(CXMLDocument, EveryBundleXMLFileParsesStrictly) {
    const std::filesystem::path assets = std::filesystem::path(QORJ5_TEST_DATA) / ".." / ".." / "assets";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assets)) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
            ++files;
            std::optional<CXMLError> error;
            EXPECT_TRUE(CXMLDocument::initWithContentsOfURLOptionsError(
                entry.path().string(), platform::bounds::kXmlFile, 512, &error))
                << entry.path() << ": " << (error ? error->description : "");
        }
    }
    EXPECT_GT(files, 20);
}
