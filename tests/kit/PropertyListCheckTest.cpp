// The look at a property list before the library reads it: what the library reads is let
// through, and nothing can hide nesting from the count.

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <string>

#include "DeepDocuments.h"
#include "kit/PropertyListCheck.h"

namespace {

std::optional<std::string> refusal(const std::string& bytes) {
    return plistcheck::refusal(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool libraryReads(const std::string& bytes) {
    plist_t node = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    if (!node) {
        return false;
    }
    plist_free(node);
    return true;
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::string inPlist(const std::string& body) {
    return "<plist version=\"1.0\">" + body + "</plist>";
}

}  // namespace

TEST(PropertyListCheck, WhatTheLibraryReadsWithinTheBoundsIsLetThrough) {
    const int levels = plistcheck::kMaxDepth - 1;  // the plist element and the number add two
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"store as the library writes it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
         "\"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n" +
             inPlist("<dict><key>a</key><array/></dict>")},
        {"markup inside a comment", inPlist("<dict><!-- <array> </dict> --></dict>")},
        {"markup inside CDATA", inPlist("<string><![CDATA[<array></plist>]]></string>")},
        {"processing instruction", "<?xml version='1.0'?>" + inPlist("<true/>")},
        {"end tag with blanks", inPlist("<array></array >")},
        {"XML at the bound", inPlist(deepdoc::xmlArrays(levels))},
        {"binary at the bound", deepdoc::binaryStore(plistcheck::kMaxDepth - 2)},
        {"sets at the bound", deepdoc::binaryStore(plistcheck::kMaxDepth - 2, 1, 0xC0)},
        {"binary shared within the bound", deepdoc::binaryStore(18, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.bytes), std::nullopt);
        EXPECT_TRUE(libraryReads(c.bytes));
    }
}

TEST(PropertyListCheck, DeepLargeSharedOrAmbiguousListsAreRefused) {
    const int levels = plistcheck::kMaxDepth;
    // Markup whose end a reader honouring quotes places elsewhere than one that does not: the
    // part one of them skips could close or open elements for the other.
    const std::string quotedEnd = repeated("<?x \"?></array><array>\"?>", 300);
    const std::string quotedTag = repeated("<array a=\"></array>\">", 300);
    // An array holding itself; an array referring past the object table.
    const std::string cycle = deepdoc::binaryList({"\xA1" + deepdoc::ref(0, 1)}, 1);
    const std::string noObject = deepdoc::binaryList({"\xA1" + deepdoc::ref(5, 1)}, 1);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"XML one level deeper", inPlist(deepdoc::xmlArrays(levels))},
        {"XML 300,000 deep", inPlist(deepdoc::xmlArrays(300000))},
        {"unclosed XML 300,000 deep", "<plist>" + repeated("<array>", 300000)},
        {"binary one level deeper", deepdoc::binaryStore(levels - 1)},
        {"binary 300,000 deep", deepdoc::binaryStore(300000)},
        // Sets are read as arrays.
        {"sets one level deeper", deepdoc::binaryStore(levels - 1, 1, 0xC0)},
        {"binary shared 2^21 times", deepdoc::binaryStore(20, 2)},
        {"binary shared 2^60 times", deepdoc::binaryStore(59, 2)},
        {"too many values",
         inPlist("<array>" + repeated("<true/>", int(plistcheck::kMaxNodes)) + "</array>")},
        {"too large", inPlist("<string>" + std::string(plistcheck::kMaxBytes, 'x') + "</string>")},
        {"quotes around a processing instruction's end", inPlist("<array>" + quotedEnd)},
        {"quotes around a tag's end", inPlist(quotedTag)},
        {"markup inside a tag", inPlist("<array <array>></array></plist>")},
        {"internal document type subset",
         "<!DOCTYPE plist [ <!ENTITY e \"x\"> ]>" + inPlist("<true/>")},
        {"other declaration", "<!ENTITY e \"x\">" + inPlist("<true/>")},
        {"end tag that does not match", inPlist("<array></dict>")},
        {"unterminated comment", inPlist("<array><!-- </array>")},
        {"unterminated tag", "<plist"},
        {"binary cycle", cycle},
        {"binary reference to no object", noObject},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(refusal(c.bytes), std::nullopt);
    }
    EXPECT_EQ(refusal(inPlist(deepdoc::xmlArrays(300000))),
              "nested deeper than " + std::to_string(plistcheck::kMaxDepth) + " levels");
}

// The bound of values is the same for both formats: a store of exactly that many is let
// through, one more is refused. The XML plist element around the values is no value. (The
// library reads the binary one here; it reads a million XML values in seconds, but not under
// the address sanitizer's allocator.)
TEST(PropertyListCheck, ExactlyTheBoundOfValuesIsLetThroughInBothFormats) {
    for (const std::uint64_t values : {plistcheck::kMaxNodes, plistcheck::kMaxNodes + 1}) {
        const bool within = values == plistcheck::kMaxNodes;
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(binary ? "binary, " : "XML, ") + std::to_string(values) +
                         " values");
            const std::string bytes = binary ? deepdoc::binaryStoreOfValues(values)
                                             : deepdoc::xmlStoreOfValues(values);
            EXPECT_EQ(refusal(bytes).has_value(), !within);
            if (within && binary) {
                EXPECT_TRUE(libraryReads(bytes));
            } else if (!within) {
                EXPECT_EQ(refusal(bytes),
                          "more than " + std::to_string(plistcheck::kMaxNodes) + " values");
            }
        }
    }
}
