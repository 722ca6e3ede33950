/*
 * Checks XmlRWer's gallery index helpers against fixture files and a temporary documents folder.
 * The helpers build the menu text, add artwork and captured car names, read the lists back, escape
 * or refuse names, set a broken index aside, read car files from the bundle, resolve paths and
 * print indented XML. Each test's fixture points the documents folder at its own TempDir and the
 * bundle folder at the test data's kit folder. It also sends every log line into m_log, so tests
 * can assert on messages with logged().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "TempDir.h"
#include "kit/CXMLDocument.h"
#include "kit/CXMLElement.h"
#include "kit/DataLoader.h"
#include "kit/XmlRWer.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ReadBounds.h"

namespace fs = std::filesystem;

namespace {

// Ends in a slash so file names can be appended directly; PathsAndDocuments expects bundle paths
// to equal this prefix plus the name, so it must match the bundle folder set in SetUp.
const std::string kData = std::string(QORJ5_TEST_DATA) + "/kit/";
const char* kIndex = "artworkMenu.xml";

// A missing fixture yields the placeholder instead of throwing from an empty optional, so it shows
// up as a readable mismatch in the EXPECT_EQ output.
std::string fixture(const std::string& name) {
    return platform::readTextFile(kData + name, platform::bounds::kBundleFile)
        .value_or("<missing fixture>");
}

class XmlRWerTest : public ::testing::Test {
  protected:
    // The folders and log routing are set before any test body runs XmlRWer; stderr logging is
    // turned off so ParserMessagesReachTheLogWithTheFilesName can expect nothing printed.
    void SetUp() override {
        platform::setDocumentsDir(m_docs.path());
        platform::setBundleDir(std::string(QORJ5_TEST_DATA) + "/kit");
        platform::setLogToStderr(false);
        platform::setLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    // The sink's lambda captures this, so it must be cleared before the fixture dies, or later
    // logging would call into a destroyed object.
    void TearDown() override {
        platform::setLogSink(nullptr);
        platform::setLogToStderr(true);
    }
    // Reads the index bytes directly, bypassing XmlRWer, so tests compare exactly what was
    // written; an absent file gives "<missing>".
    std::string index() const {
        return platform::readTextFile(m_docs.file(kIndex), platform::bounds::kBundleFile)
            .value_or("<missing>");
    }
    // True when any captured line contains part as a substring, wherever it appears in the line.
    bool logged(const std::string& part) const {
        for (const auto& line : m_log) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempDir m_docs;
    std::vector<std::string> m_log;
};

using Names = std::vector<std::string>;

}  // namespace

// Null lists and empty lists both give the empty layout; otherwise the generated text must equal
// the fixture byte for byte.
TEST_F(XmlRWerTest, IndexTextIsExactlyTheMenuLayout) {
    Names a = {"a"};
    Names ab = {"a", "b"};
    Names car = {"carImage1"};
    EXPECT_EQ(XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(nullptr, nullptr),
              fixture("artworkMenu_empty.xml"));
    EXPECT_EQ(XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&a, nullptr),
              fixture("artworkMenu_a.xml"));
    EXPECT_EQ(XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&ab, &car),
              fixture("artworkMenu_ab_car1.xml"));
    Names empty;
    EXPECT_EQ(XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&empty, &empty),
              fixture("artworkMenu_empty.xml"));
}

// No index exists yet, so the first read gives an empty list and the first write creates the file.
TEST_F(XmlRWerTest, WritesAndReadsTheIndexBackByteForByte) {
    EXPECT_TRUE(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork").empty());

    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "a"));
    EXPECT_EQ(index(), fixture("artworkMenu_a.xml"));
    ASSERT_TRUE(XmlRWer::writeCapturedCarNameToXMLWithAddFileName(kIndex, "carImage1"));
    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "b"));
    // Adding "a", then a car, then "b" one call at a time must give the same text that building
    // from {"a","b"} and {"carImage1"} at once gives.
    EXPECT_EQ(index(), fixture("artworkMenu_ab_car1.xml"));

    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"),
              (Names{"a", "b"}));
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Captured Car"),
              Names{"carImage1"});
    // "Main Menu" is a title of the layout (Title[2] below) that holds no items, so its list is
    // empty rather than missing.
    EXPECT_TRUE(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Main Menu").empty());
    EXPECT_EQ(XmlRWer::readNumOfItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"), 2);
    EXPECT_TRUE(XmlRWer::isSubMenuNameExistSubMenuSubMenuItem(kIndex, "Artwork", "b"));
    EXPECT_FALSE(XmlRWer::isSubMenuNameExistSubMenuSubMenuItem(kIndex, "Captured Car", "b"));

    // The menu bar's reading of the same file.
    auto data =
        DataLoader(m_docs.file(kIndex), platform::bounds::kXmlFile).createDictionaryWithResults();
    // DataLoader keys are dotted element paths with zero-based bracketed indexes; Title[0]'s
    // second item is "b", the second artwork written.
    EXPECT_EQ(data.at(".Menu.Title[2].Titletext"), "Main Menu");
    EXPECT_EQ(data.at(".Menu.Title[0].Subtitlelevel1[1].Subtitlelevel1text"), "b");
}

// Seeds an index built from lists, then appends one artwork; the three cars and the first artwork
// must keep their order.
TEST_F(XmlRWerTest, AddingKeepsEveryOtherItemInOrder) {
    Names artworks = {"101212_100000"};
    Names cars = {"carImage1", "carImage2", "carImage3"};
    ASSERT_TRUE(platform::writeFileAtomically(
        m_docs.file(kIndex),
        XmlRWer::prepareArtworkMenuStringWithArtwrokFilesCaputuredCarFile(&artworks, &cars)));
    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "101212_110000"));
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Captured Car"), cars);
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"),
              (Names{"101212_100000", "101212_110000"}));
}

// Two Title elements with the same text are read in document order and their items joined: x from
// the first, y and z from the second, count 3.
TEST_F(XmlRWerTest, ATitleThatOccursTwiceContributesBoth) {
    m_docs.write(kIndex,
                 "<Menu><Title index=\"0\"><Titletext>Artwork</Titletext>"
                 "<Subtitlelevel1 index=\"0\"><Subtitlelevel1text>x</Subtitlelevel1text>"
                 "</Subtitlelevel1></Title>"
                 "<Title index=\"1\"><Titletext>Artwork</Titletext>"
                 "<Subtitlelevel1 index=\"0\"><Subtitlelevel1text>y</Subtitlelevel1text>"
                 "</Subtitlelevel1><Subtitlelevel1 index=\"1\"><Subtitlelevel1text>z"
                 "</Subtitlelevel1text></Subtitlelevel1></Title></Menu>");
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"),
              (Names{"x", "y", "z"}));
    EXPECT_EQ(XmlRWer::readNumOfItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"), 3);
}

// Special characters are escaped when written and unescaped when read, so the name round-trips
// unchanged.
TEST_F(XmlRWerTest, NamesAreEscapedAndUnsafeNamesRefused) {
    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "a&b<c>"));
    EXPECT_NE(index().find("<Subtitlelevel1text>a&amp;b&lt;c&gt;</Subtitlelevel1text>"),
              std::string::npos);
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"), Names{"a&b<c>"});

    std::string before = index();
    // Refused names: path separators, "..", empty, a newline and a byte that is never valid UTF-8;
    // each must fail for both lists and leave the file untouched.
    for (const char* name : {"../escape", "dir/name", "..", "", "line\nend", "bad\xFF"}) {
        EXPECT_FALSE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, name)) << name;
        EXPECT_FALSE(XmlRWer::writeCapturedCarNameToXMLWithAddFileName(kIndex, name)) << name;
    }
    EXPECT_EQ(index(), before);
    EXPECT_TRUE(logged("refused"));
    EXPECT_FALSE(XmlRWer::writeArtWorkNameToXMLWithAddFileName("../artworkMenu.xml", "a"));

    // Names of a hand-edited index that would leave the folder are not handed out.
    m_docs.write(kIndex,
                 "<Menu><Title index=\"0\"><Titletext>Artwork</Titletext>"
                 "<Subtitlelevel1 index=\"0\"><Subtitlelevel1text>../../x</Subtitlelevel1text>"
                 "</Subtitlelevel1><Subtitlelevel1 index=\"1\"><Subtitlelevel1text>ok"
                 "</Subtitlelevel1text></Subtitlelevel1></Title></Menu>");
    // On reading, a stored name that would leave the folder is dropped while its neighbour "ok" is
    // still returned.
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"), Names{"ok"});
}

TEST_F(XmlRWerTest, FailedWriteIsReportedToTheCaller) {
    // Puts a directory with a child at the index's path, so no file can be written there; the
    // write must return false and log the failure.
    fs::create_directories(m_docs.file(kIndex) + "/occupied");
    EXPECT_FALSE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "a"));
    EXPECT_TRUE(logged("could not be written"));
}

// An index cut short, or a whole document that is no gallery index, is kept aside, never
// written over with the new name alone.
TEST_F(XmlRWerTest, BrokenIndexIsKeptAsideNotRebuiltFromPart) {
    // Three ways content can be unusable: a truncated menu, a well-formed document of another
    // kind, and a menu without gallery titles.
    const std::pair<const char*, std::string> cases[] = {
        {"cut short",
         "<Menu><Title index=\"0\"><Titletext>Artwork</Titletext>"
         "<Subtitlelevel1 index=\"0\"><Subtitlelevel1text>old</Subtitlelevel1text>"
         "</Subtitlelevel1><Subtitlelevel1 index=\"1\"><Subtitle"},
        {"another document",
         "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>old</key>"
         "<string>x</string></dict></plist>\n"},
        {"a menu of other titles",
         "<Menu><Title index=\"0\"><Titletext>Play</Titletext>"
         "<Subtitlelevel1 index=\"0\"><Subtitlelevel1text>old</Subtitlelevel1text>"
         "</Subtitlelevel1></Title></Menu>"},
    };
    for (const auto& [what, broken] : cases) {
        SCOPED_TRACE(what);
        // Removes the previous case's copy and log lines so this case's checks only see what this
        // write produced.
        fs::remove(m_docs.file(kIndex) + ".bad");
        m_log.clear();
        m_docs.write(kIndex, broken);
        ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "new"));
        EXPECT_EQ(
            platform::readTextFile(m_docs.file(kIndex) + ".bad", platform::bounds::kBundleFile),
            broken);
        EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"),
                  Names{"new"});
        EXPECT_TRUE(logged("kept as"));
    }
    // A sound index with one list only is a gallery index.
    m_docs.write(kIndex,
                 "<Menu><Title index=\"0\"><Titletext>Captured Car</Titletext>"
                 "<Subtitlelevel1 index=\"0\"><Subtitlelevel1text>carImage1</Subtitlelevel1text>"
                 "</Subtitlelevel1></Title></Menu>");
    // A menu holding only "Captured Car" is accepted as it stands: no copy is set aside and the
    // car survives the artwork write.
    fs::remove(m_docs.file(kIndex) + ".bad");
    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "new"));
    EXPECT_FALSE(fs::exists(m_docs.file(kIndex) + ".bad"));
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Captured Car"),
              Names{"carImage1"});
}

// Skipped where xmllint is absent; otherwise the written index, including quotes and apostrophes
// in a name, must be well-formed XML to an outside parser.
TEST_F(XmlRWerTest, StandardToolReadsTheIndex) {
    if (!fs::exists("/usr/bin/xmllint")) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "101212_140600"));
    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "x&y<z>\"'"));
    ASSERT_TRUE(XmlRWer::writeCapturedCarNameToXMLWithAddFileName(kIndex, "carImage1"));
    std::string command = "/usr/bin/xmllint --noout '" + m_docs.file(kIndex) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// carinfo_0 must fill every field; 1 lacks its colour, 2 holds no car and 99 has no file, and each
// failure logs its own message.
TEST_F(XmlRWerTest, CarFilesFromTheBundle) {
    auto car = XmlRWer::readCarFromXML(0);
    ASSERT_TRUE(car);
    CarProperties expected;
    expected.carId = 0;
    expected.topSpeed = 250;
    expected.profileName = "QOR J5";
    expected.acceleration = 7;
    expected.color = "red";
    expected.turningSensitive = 5;
    EXPECT_EQ(*car, expected);

    // A car without its colour, a file without a car, no file at all.
    EXPECT_FALSE(XmlRWer::readCarFromXML(1));
    EXPECT_TRUE(logged("\"color\""));
    EXPECT_FALSE(XmlRWer::readCarFromXML(2));
    EXPECT_TRUE(logged("carinfo_2.xml has no car"));
    EXPECT_FALSE(XmlRWer::readCarFromXML(99));
    EXPECT_TRUE(logged("carinfo_99.xml cannot be read"));
}

// Bundle lookups return a path only for a file that exists, while the documents lookup resolves
// the index although it has not been written yet; "../x" is refused.
TEST_F(XmlRWerTest, PathsAndDocuments) {
    EXPECT_EQ(XmlRWer::getPathFromBundleFile("carinfo_0.xml"), kData + "carinfo_0.xml");
    EXPECT_FALSE(XmlRWer::getPathFromBundleFile("missing.xml"));
    EXPECT_EQ(XmlRWer::getPathFromDomainFile(kIndex), m_docs.file(kIndex));
    EXPECT_FALSE(XmlRWer::getPathFromDomainFile("../x"));
    EXPECT_TRUE(XmlRWer::getCXMLDocumentFromBundleFile("menu"));
    EXPECT_FALSE(XmlRWer::getCXMLDocumentFromDomainFile("menu"));
    EXPECT_FALSE(XmlRWer::readSceneFromXml(1));
}

// Each nesting level adds one tab, each element ends its line, an empty element prints as an open
// and close pair, leaf text stays inline and escapes are kept.
TEST_F(XmlRWerTest, IndentedText) {
    auto doc =
        CXMLDocument::initWithXMLStringOptionsError("<a k=\"v&amp;\"><b>t&lt;</b><c/></a>", 0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(XmlRWer::parseFromXMLNodeToStringIndentation(*doc->rootElement(), "", 0),
              "<a k=\"v&amp;\">\n\t<b>t&lt;</b>\n\t<c></c>\n</a>\n");
}

// Opening fails with the system's symlink-loop error, unlike unreadable content, so the write is
// refused and the link is neither replaced nor copied to ".bad".
TEST_F(XmlRWerTest, IndexThatCannotBeOpenedIsLeftInPlaceAndNotWrittenOver) {
    // A link to itself: no user, root included, can open it.
    fs::create_symlink(m_docs.file(kIndex), m_docs.file(kIndex));
    EXPECT_TRUE(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork").empty());
    EXPECT_TRUE(logged("cannot be opened (Too many levels of symbolic links)"));
    EXPECT_FALSE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "new"));
    EXPECT_TRUE(fs::is_symlink(m_docs.file(kIndex)));
    EXPECT_FALSE(fs::exists(m_docs.file(kIndex) + ".bad"));

    // Once it can be read again, names are added to what it holds.
    fs::remove(m_docs.file(kIndex));
    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "old"));
    ASSERT_TRUE(XmlRWer::writeArtWorkNameToXMLWithAddFileName(kIndex, "new"));
    EXPECT_EQ(XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork"),
              (Names{"old", "new"}));
}

TEST_F(XmlRWerTest, ParserMessagesReachTheLogWithTheFilesName) {
    std::string broken = "<Menu><Title index=\"0\"><Titletext>Artwork</Titletext>\n<Sub";
    m_docs.write(kIndex, broken);
    testing::internal::CaptureStderr();
    XmlRWer::readAllItemInSubMenuWithXmlPathSubMenu(kIndex, "Artwork");
    auto doc = CXMLDocument::initWithContentsOfURLOptionsError(
        m_docs.file(kIndex), platform::bounds::kGalleryIndex, 512);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");  // the log here goes to the sink only
    EXPECT_TRUE(logged("xml " + m_docs.file(kIndex) + ": line 2: ")) << testing::PrintToString(m_log);
    // Counts log lines that mention the file; the two parses, through XmlRWer and directly, must
    // give at least one each.
    int lines = 0;
    for (const auto& line : m_log) {
        lines += line.find("xml " + m_docs.file(kIndex)) != std::string::npos;
    }
    EXPECT_GE(lines, 2);  // one parse each at least
}
